// ID3DXMesh over a device vertex buffer, a 16-bit index buffer and attribute ids in memory.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "d3dx8/mesh/d3dx8mesh.h"
#include "d3dx8/mesh/fvflayout.h"

namespace {

// The system-memory bit wins over the managed bit when both are set, and neither gives the default
// pool; the vertex and index buffers each pass their own pair of option bits.
D3DPOOL PoolFor(DWORD options, DWORD systemBit, DWORD managedBit) {
    if (options & systemBit) return D3DPOOL_SYSTEMMEM;
    if (options & managedBit) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

// Each bit adds its usage flag on its own, so both write-only and dynamic can be set together, and
// neither gives a usage of 0.
DWORD UsageFor(DWORD options, DWORD writeOnlyBit, DWORD dynamicBit) {
    DWORD usage = 0;
    if (options & writeOnlyBit) usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamicBit) usage |= D3DUSAGE_DYNAMIC;
    return usage;
}

// The device is referenced for the mesh's life. Attribute ids live in a vector beside the buffers,
// and their runs are cached in runs_ until the attribute buffer is locked or copied into.
class Mesh final : public win32::ComObject<ID3DXMesh, IID_ID3DXMesh> {
public:
    // attributes_ gets one zero per face here, so a count too large for memory throws from this
    // constructor, which D3DXCreateMeshFVF catches.
    Mesh(IDirect3DDevice8* device, DWORD options, DWORD fvf, DWORD faces, DWORD vertices)
        : device_(device), options_(options), fvf_(fvf), faces_(faces), vertices_(vertices), attributes_(faces, 0) {
        device_->AddRef();
    }

    // Must run before any other method, since vb_ and ib_ stay null until it succeeds. The vertex
    // buffer takes vertices * stride bytes and the index buffer 6 bytes per face; the face limit
    // in D3DXCreateMeshFVF keeps that product under 2^31.
    HRESULT Init() {
        const d3dx::FvfLayout layout = d3dx::LayoutOf(fvf_);
        stride_ = layout.stride;
        HRESULT hr = device_->CreateVertexBuffer(vertices_ * stride_,
                                                 UsageFor(options_, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC), fvf_,
                                                 PoolFor(options_, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &vb_);
        if (FAILED(hr)) return hr;
        hr = device_->CreateIndexBuffer(faces_ * 3 * sizeof(WORD),
                                        UsageFor(options_, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC), D3DFMT_INDEX16,
                                        PoolFor(options_, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED), &ib_);
        if (FAILED(hr)) return hr;
        BYTE* p = nullptr;
        // Zeroing makes every index point at vertex 0, which lies within range of any vertex
        // count, until the caller writes real data.
        if (SUCCEEDED(vb_->Lock(0, 0, &p, 0))) {
            std::memset(p, 0, std::size_t{vertices_} * stride_);
            vb_->Unlock();
        }
        if (SUCCEEDED(ib_->Lock(0, 0, &p, 0))) {
            std::memset(p, 0, std::size_t{faces_} * 3 * sizeof(WORD));
            ib_->Unlock();
        }
        return D3D_OK;
    }

    // An attribute no face carries draws nothing and still succeeds. For attributes 0,0,1,0,
    // subset 0 has runs (0,2) and (3,1), giving two draws that start at indices 0 and 9. The first
    // failing draw ends the call.
    HRESULT DrawSubset(DWORD attribId) override {
        // By the runs of each attribute, found once: a mesh of many materials draws each subset
        // in the time of its own faces, not of all of them.
        const auto subset = Runs().find(attribId);
        if (subset == runs_.end()) return D3D_OK;
        device_->SetVertexShader(fvf_);
        device_->SetStreamSource(0, vb_, stride_);
        device_->SetIndices(ib_, 0);
        for (const auto& [first, count] : subset->second)
            if (const HRESULT hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices_, first * 3, count);
                FAILED(hr))
                return hr;
        return D3D_OK;
    }
    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override {
        if (!ppDevice) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *ppDevice = device_;
        return D3D_OK;
    }

    // The static_cast holds because D3DXCreateMeshFVF below always makes a Mesh. The clone has the
    // same face and vertex counts, which CopyInto relies on; a failed copy releases the clone so
    // nothing leaks.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* pDevice, ID3DXMesh** ppCloneMesh) override {
        if (!ppCloneMesh) return D3DERR_INVALIDCALL;
        *ppCloneMesh = nullptr;
        if (!pDevice) pDevice = device_;
        ID3DXMesh* clone = nullptr;
        if (const HRESULT hr = D3DXCreateMeshFVF(faces_, vertices_, options, fvf, pDevice, &clone); FAILED(hr))
            return hr;
        HRESULT hr = CopyInto(static_cast<Mesh*>(clone));
        if (FAILED(hr)) {
            clone->Release();
            return hr;
        }
        *ppCloneMesh = clone;
        return D3D_OK;
    }

    HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** ppVB) override {
        if (!ppVB) return D3DERR_INVALIDCALL;
        vb_->AddRef();
        *ppVB = vb_;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** ppIB) override {
        if (!ppIB) return D3DERR_INVALIDCALL;
        ib_->AddRef();
        *ppIB = ib_;
        return D3D_OK;
    }
    HRESULT LockVertexBuffer(DWORD flags, BYTE** ppData) override { return vb_->Lock(0, 0, ppData, flags); }
    HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, BYTE** ppData) override { return ib_->Lock(0, 0, ppData, flags); }
    HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }
    // The lock flags are ignored. The caller writes through the returned pointer, so the cached
    // runs are dropped and rebuilt on the next draw.
    HRESULT LockAttributeBuffer(DWORD, DWORD** ppData) override {
        if (!ppData) return D3DERR_INVALIDCALL;
        *ppData = attributes_.empty() ? &emptyAttribute_ : attributes_.data();
        runsKnown_ = false;  // the caller may change them
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override {
        runsKnown_ = false;
        return D3D_OK;
    }
    // With no table, only the count is returned, so callers can size a table first; a table
    // shorter than the runs fails. Each entry is one run of consecutive faces and spans every
    // vertex, so attributes 0,0,1,0 give three entries.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) override {
        if (!pAttribTableSize) return D3DERR_INVALIDCALL;
        DWORD runs = 0;
        for (DWORD f = 0; f < faces_;) {
            DWORD end = f;
            while (end < faces_ && attributes_[end] == attributes_[f]) ++end;
            if (pAttribTable) {
                if (runs >= *pAttribTableSize) return D3DERR_INVALIDCALL;
                pAttribTable[runs] = {attributes_[f], f, end - f, 0, vertices_};
            }
            ++runs;
            f = end;
        }
        *pAttribTableSize = runs;
        return D3D_OK;
    }

private:
    // Private, so the mesh is destroyed only through Release. Buffers are released only when Init
    // created them, which lets a failed Init be released.
    ~Mesh() override {
        if (ib_) ib_->Release();
        if (vb_) vb_->Release();
        device_->Release();
    }

    // Needs dst to have at least this mesh's vertex and face counts. Each vertex element is copied
    // only when both formats have it; the rest stays as Init zeroed it. Every lock taken is
    // released, including when the second lock fails.
    HRESULT CopyInto(Mesh* dst) {
        BYTE *from = nullptr, *to = nullptr;
        if (FAILED(vb_->Lock(0, 0, &from, D3DLOCK_READONLY))) return E_FAIL;
        if (FAILED(dst->vb_->Lock(0, 0, &to, 0))) {
            vb_->Unlock();
            return E_FAIL;
        }
        const d3dx::FvfLayout a = d3dx::LayoutOf(fvf_), b = d3dx::LayoutOf(dst->fvf_);
        for (DWORD v = 0; v < vertices_; ++v) {
            const BYTE* s = from + std::size_t{v} * a.stride;
            BYTE* d = to + std::size_t{v} * b.stride;
            // Only the shorter position is copied, so for a 16-byte position into a 12-byte one,
            // 12 bytes move.
            std::memcpy(d, s, std::min(a.positionSize, b.positionSize));
            auto copy = [&](int so, int dof, UINT n) {
                if (so >= 0 && dof >= 0) std::memcpy(d + dof, s + so, n);
            };
            copy(a.normal, b.normal, 12);
            copy(a.pointSize, b.pointSize, 4);
            copy(a.diffuse, b.diffuse, 4);
            copy(a.specular, b.specular, 4);
            // Texture sets are copied up to the fewer of the two formats, each at the smaller of
            // its two sizes.
            for (int t = 0; t < std::min(a.texCoordCount, b.texCoordCount); ++t)
                copy(a.texCoord[t], b.texCoord[t], std::min(a.texCoordSize[t], b.texCoordSize[t]));
        }
        dst->vb_->Unlock();
        vb_->Unlock();
        if (FAILED(ib_->Lock(0, 0, &from, D3DLOCK_READONLY))) return E_FAIL;
        if (FAILED(dst->ib_->Lock(0, 0, &to, 0))) {
            ib_->Unlock();
            return E_FAIL;
        }
        std::memcpy(to, from, std::size_t{faces_} * 3 * sizeof(WORD));
        dst->ib_->Unlock();
        ib_->Unlock();
        // dst's cached runs describe its old attributes, so they are marked stale.
        dst->attributes_ = attributes_;
        dst->runsKnown_ = false;
        return D3D_OK;
    }

    IDirect3DDevice8* device_;
    DWORD options_, fvf_, faces_, vertices_;
    UINT stride_ = 0;
    IDirect3DVertexBuffer8* vb_ = nullptr;
    IDirect3DIndexBuffer8* ib_ = nullptr;
    // The runs of consecutive faces of each attribute (first face, count), in face order.
    const std::unordered_map<DWORD, std::vector<std::pair<DWORD, DWORD>>>& Runs() {
        if (runsKnown_) return runs_;
        runs_.clear();
        for (DWORD f = 0; f < faces_;) {
            DWORD end = f;
            while (end < faces_ && attributes_[end] == attributes_[f]) ++end;
            runs_[attributes_[f]].emplace_back(f, end - f);
            f = end;
        }
        runsKnown_ = true;
        return runs_;
    }

    std::vector<DWORD> attributes_;
    std::unordered_map<DWORD, std::vector<std::pair<DWORD, DWORD>>> runs_;
    bool runsKnown_ = false;
    DWORD emptyAttribute_ = 0;
};

}  // namespace

// Only 16-bit indices are made, so the 32-bit option and more than 65,535 vertices are refused.
// The face bound 0x7FFFFFFF / 6 = 357,913,941 keeps the index buffer's 6 bytes per face within
// 2,147,483,646.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* pDevice,
                          LPD3DXMESH* ppMesh) {
    if (!ppMesh) return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    const d3dx::FvfLayout layout = d3dx::LayoutOf(fvf);
    if (!pDevice || numFaces == 0 || numVertices == 0 || numVertices > 0xFFFF || (options & D3DXMESH_32BIT) ||
        !layout.valid || layout.positionSize == 0 || numFaces > 0x7FFFFFFF / 6)
        return D3DERR_INVALIDCALL;
    // The attribute table is allocated with the object: a count beyond memory fails here.
    Mesh* mesh = nullptr;
    try {
        mesh = new Mesh(pDevice, options, fvf, numFaces, numVertices);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // On failure Release destroys the mesh and whichever buffers Init had already created.
    if (const HRESULT hr = mesh->Init(); FAILED(hr)) {
        mesh->Release();
        return hr;
    }
    *ppMesh = mesh;
    return D3D_OK;
}
