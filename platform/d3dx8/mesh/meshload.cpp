// X-file meshes from disk into ID3DXMesh, each file read once in a load and every mesh made from
// files counted against the load's budget; meshes from data objects; normals from faces.
#include "d3dx8/mesh/meshload.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "d3dx8/image/filebytes.h"
#include "d3dx8/mesh/fvflayout.h"
#include "d3dx8/mesh/meshbuild.h"
#include "d3dx8/xfile/xfilebytes.h"
#include "win32/codepage.h"
#include "win32/loadsession.h"

namespace d3dx {
namespace {

// The purpose a load tallies mesh elements under, per device.
constexpr char kTally[] = "mesh elements";

std::atomic<std::uint64_t>& Budget() {
    static std::atomic<std::uint64_t> budget{kMeshElementBudget};
    return budget;
}

std::atomic<std::uint64_t>& FilesRead() {
    static std::atomic<std::uint64_t> read{0};
    return read;
}

HRESULT Fail(std::string* error, const std::string& what, HRESULT hr = D3DXERR_INVALIDDATA) {
    if (error) *error = what;
    return hr;
}

// What one file gave, for every object of a load that names it.
struct MeshFile {
    HRESULT hr = E_FAIL;
    std::string error;     // why it failed, said when it was first looked at
    bool refusal = false;  // refused for its size: the load stops
    MeshContent content;
};

std::string TooMany(std::uint64_t elements, std::uint64_t total, std::uint64_t budget) {
    return "mesh refused: its " + std::to_string(elements) +
           " vertices, triangles and materials would bring the meshes loaded from files to " + std::to_string(total) +
           ", beyond the " + std::to_string(budget) + " a level may hold";
}

std::shared_ptr<const MeshFile> ReadMeshFile(std::FILE* file) {
    auto out = std::make_shared<MeshFile>();
    std::vector<BYTE> bytes;
    out->hr = xfile::ReadXFileBytes(file, &bytes);
    if (out->hr == xfile::kXFileTooLarge) {
        out->refusal = true;
        out->error = "mesh refused: the file is larger than the " + std::to_string(xfile::kMaxXFileBytes) +
                     " bytes a mesh file may take";
        return out;
    }
    if (FAILED(out->hr)) {
        out->error = xfile::DescribeXFileError(out->hr);
        return out;
    }
    ++FilesRead();
    std::vector<xfile::XMeshInFile> meshes;
    out->hr = xfile::ReadXMeshesFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()), &meshes, &out->error);
    std::vector<BYTE>().swap(bytes);
    if (FAILED(out->hr)) return out;
    // A mesh that alone passes the budget is refused before its faces are fanned.
    const std::uint64_t elements = ElementsBeforeAssembly(meshes), budget = Budget();
    if (elements > budget) {
        out->hr = E_OUTOFMEMORY;
        out->refusal = true;
        out->error = TooMany(elements, elements, budget);
        return out;
    }
    out->hr = AssembleMesh(meshes, &out->content, &out->error);
    return out;
}

}  // namespace

std::uint64_t MeshElementBudget() { return Budget(); }
std::uint64_t SetMeshElementBudget(std::uint64_t elements) { return Budget().exchange(elements); }
std::uint64_t MeshFilesRead() { return FilesRead(); }

HRESULT LoadMeshFromX(const char* fileName, DWORD options, IDirect3DDevice8* device, LPD3DXBUFFER* materials,
                      DWORD* materialCount, LPD3DXMESH* mesh, std::string* error) {
    if (error) error->clear();
    if (!fileName || !device || !mesh) return Fail(error, "missing argument", D3DERR_INVALIDCALL);
    *mesh = nullptr;
    if (materials) *materials = nullptr;
    if (materialCount) *materialCount = 0;
    if (win32::LoadStopped()) return E_FAIL;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenLoaderFile(fileName), &std::fclose);
    if (!file) return DXFILEERR_FILENOTFOUND;

    // One look per file in a load, whichever object names it; its failure is said once.
    win32::LoadState* const load = win32::CurrentLoad();
    win32::FileIdentity identity;
    const std::string key = load && win32::IdentifyFile(file.get(), &identity) ? win32::KeyOf(identity) : "";
    std::shared_ptr<const MeshFile> read = key.empty() ? nullptr : load->Recall<MeshFile>(key);
    if (read) {
        file.reset();
        if (FAILED(read->hr)) return read->hr;
    } else {
        read = ReadMeshFile(file.get());
        file.reset();
        if (!key.empty()) load->Remember<MeshFile>(key, read);
        if (FAILED(read->hr)) {
            if (read->refusal) win32::NoteLoadRefusal();
            return Fail(error, read->error, read->hr);
        }
    }

    // Each object's copy counts against what the load's meshes may hold on this device.
    std::uint64_t alone = 0;
    std::uint64_t& held = load ? load->Tally(device, kTally) : alone;
    const std::uint64_t elements = read->content.Elements(), budget = Budget();
    if (elements > budget || held > budget - elements) {
        win32::NoteLoadRefusal();
        return Fail(error, TooMany(elements, held + elements, budget), E_OUTOFMEMORY);
    }
    const HRESULT hr = CreateMesh(read->content, options, device, materials, materialCount, mesh, error);
    if (SUCCEEDED(hr)) held += elements;
    return hr;
}

}  // namespace d3dx

HRESULT D3DXLoadMeshFromX(LPCSTR pFilename, DWORD options, IDirect3DDevice8* pDevice, LPD3DXBUFFER* ppAdjacency,
                          LPD3DXBUFFER* ppMaterials, DWORD* pNumMaterials, LPD3DXMESH* ppMesh) {
    if (ppAdjacency) *ppAdjacency = nullptr;
    std::string error;
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = d3dx::LoadMeshFromX(pFilename, options, pDevice, ppMaterials, pNumMaterials, ppMesh, &error);
    } catch (const std::bad_alloc&) {
        // A file that needs more than there is is refused like any other it cannot hold.
        error = "not enough memory to load the mesh";
    }
    if (FAILED(hr) && !error.empty()) {
        // A missing file is the caller's to report, and a stopped load says nothing; a file that
        // is there and refused says why, once in a load.
        const std::string line = std::string(pFilename ? pFilename : "") + ": " + error + "\n";
        OutputDebugStringA(line.c_str());
    }
    return hr;
}

HRESULT D3DXLoadMeshFromXof(IDirectXFileData* pXofObjMesh, DWORD options, IDirect3DDevice8* pDevice,
                            LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials, DWORD* pNumMaterials,
                            LPD3DXMESH* ppMesh) {
    if (ppAdjacency) *ppAdjacency = nullptr;
    if (!pXofObjMesh || !pDevice || !ppMesh) return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    if (ppMaterials) *ppMaterials = nullptr;
    if (pNumMaterials) *pNumMaterials = 0;
    try {
        std::vector<xfile::XMeshInFile> meshes(1);
        if (const HRESULT hr = xfile::ReadXMesh(pXofObjMesh, &meshes[0].mesh); FAILED(hr)) return hr;
        D3DMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1;
        meshes[0].world = identity;
        return d3dx::BuildMesh(meshes, options, pDevice, ppMaterials, pNumMaterials, ppMesh, nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXComputeNormals(LPD3DXMESH pMesh, const DWORD*) {
    if (!pMesh) return D3DERR_INVALIDCALL;
    const d3dx::FvfLayout layout = d3dx::LayoutOf(pMesh->GetFVF());
    if (layout.normal < 0 || layout.positionSize < 12) return D3DERR_INVALIDCALL;
    BYTE* vb = nullptr;
    BYTE* ib = nullptr;
    if (FAILED(pMesh->LockVertexBuffer(0, &vb))) return E_FAIL;
    if (FAILED(pMesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
        pMesh->UnlockVertexBuffer();
        return E_FAIL;
    }
    const DWORD vertices = pMesh->GetNumVertices(), faces = pMesh->GetNumFaces();
    std::vector<D3DVECTOR> sums(vertices, D3DVECTOR{0, 0, 0});
    auto position = [&](WORD i) {
        D3DVECTOR p;
        std::memcpy(&p, vb + std::size_t{i} * layout.stride, 12);
        return p;
    };
    const WORD* indices = reinterpret_cast<const WORD*>(ib);
    for (DWORD f = 0; f < faces; ++f) {
        const WORD i[3] = {indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]};
        if (i[0] >= vertices || i[1] >= vertices || i[2] >= vertices) continue;
        const D3DVECTOR a = position(i[0]), b = position(i[1]), c = position(i[2]);
        const D3DVECTOR e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        D3DVECTOR n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(len > 0)) continue;
        for (WORD k : i) {
            sums[k].x += n.x / len;
            sums[k].y += n.y / len;
            sums[k].z += n.z / len;
        }
    }
    for (DWORD v = 0; v < vertices; ++v) {
        D3DVECTOR n = sums[v];
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = len > 0 ? D3DVECTOR{n.x / len, n.y / len, n.z / len} : D3DVECTOR{0, 0, 0};
        std::memcpy(vb + std::size_t{v} * layout.stride + layout.normal, &n, 12);
    }
    pMesh->UnlockIndexBuffer();
    pMesh->UnlockVertexBuffer();
    return D3D_OK;
}
