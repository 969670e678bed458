/*
 * Joins the Mesh objects of an X file into one device mesh. AssembleMesh bounds the totals, then
 * Append places each mesh's vertices by its world matrix, fans its polygons into 16-bit indexed
 * triangles and copies a vertex for each further normal it is used with. CreateMesh creates the
 * device mesh, fills its vertex, index and attribute buffers and, when asked, a material buffer;
 * BuildMesh runs the two in that order. ElementsBeforeAssembly counts positions, triangles and
 * materials before any of this is built.
 */
#include "d3dx8/mesh/meshbuild.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "d3dx8/mesh/fvflayout.h"

namespace d3dx {
namespace {

// The most faces a device mesh takes (D3DXCreateMeshFVF's bound: their indices stay under 2 GB).
constexpr std::size_t kMaxFaces = 0x7FFFFFFF / 6;

// Both return false on overflow; the output then holds the wrapped value and must not be used.
bool Add(std::size_t* total, std::size_t n) { return !__builtin_add_overflow(*total, n, total); }
bool Multiply(std::size_t a, std::size_t b, std::size_t* product) { return !__builtin_mul_overflow(a, b, product); }

// Row-vector convention: the point times the matrix, with the fourth row as translation.
D3DVECTOR TransformPoint(const D3DMATRIX& m, const D3DVECTOR& p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// Only the upper 3x3 applies, with no translation; the result is renormalised, and a zero-length
// result is returned as it is.
D3DVECTOR TransformNormal(const D3DMATRIX& m, const D3DVECTOR& n) {
    D3DVECTOR r{n.x * m._11 + n.y * m._21 + n.z * m._31, n.x * m._12 + n.y * m._22 + n.z * m._32,
                n.x * m._13 + n.y * m._23 + n.z * m._33};
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (len > 0) r = {r.x / len, r.y / len, r.z / len};
    return r;
}

// Exact comparison: only a matrix of exact ones and zeros skips the transforms.
bool IsIdentity(const D3DMATRIX& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

// Stores the message only when the caller gave somewhere to put it; the code passes through,
// invalid data by default.
HRESULT Fail(std::string* error, const std::string& what, HRESULT hr = D3DXERR_INVALIDDATA) {
    if (error) *error = what;
    return hr;
}

// A polygon of n corners fans into n - 2 triangles, so a quad gives 2; faces of fewer than three
// corners give none.
std::size_t Triangles(const xfile::XMeshData& m) {
    std::size_t triangles = 0;
    for (std::size_t f = 0; f < m.faces.size(); ++f)
        if (m.faces[f].size() >= 3) triangles += m.faces[f].size() - 2;
    return triangles;
}

// The mesh's file vertices go at base onward, copies for extra normals after them; face attributes
// are offset by the materials already appended, so each mesh's ids stay distinct in the joined
// mesh.
HRESULT Append(const xfile::XMeshInFile& in, bool materialsExpected, MeshContent* out, std::string* error) {
    const xfile::XMeshData& m = in.mesh;
    const bool identity = IsIdentity(in.world);
    const std::size_t base = out->vertices.size();
    const bool hasNormals = !m.normals.empty();
    // Once any mesh has normals or texture coordinates, the joined format carries them for every
    // vertex.
    out->normals |= hasNormals;
    out->texCoords |= !m.texCoords.empty();
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        MeshVertex v;
        v.position = identity ? m.positions[i] : TransformPoint(in.world, m.positions[i]);
        // Texture coordinates are indexed by position, one pair per file vertex.
        if (!m.texCoords.empty()) {
            v.uv[0] = m.texCoords[i][0];
            v.uv[1] = m.texCoords[i][1];
        }
        out->vertices.push_back(v);
    }
    // The normal each file vertex took first, and the copies made for other normals.
    std::vector<long> firstNormal(m.positions.size(), -1);
    std::map<std::pair<DWORD, DWORD>, std::size_t> copies;
    // Maps a face corner to an output vertex. With normals, a file vertex keeps the first normal
    // index it is used with; another index gets one appended copy per position and normal pair.
    // Position 3 used with normals 0, then 5, then 5 again: the first sets normal 0, the second
    // appends a copy, the third reuses it.
    auto corner = [&](std::size_t face, std::size_t k) -> std::size_t {
        const DWORD p = m.faces[face][k];
        if (!hasNormals) return base + p;
        const DWORD n = m.normalFaces[face][k];
        const D3DVECTOR normal = identity ? m.normals[n] : TransformNormal(in.world, m.normals[n]);
        // Normals are told apart by their index, not their value.
        if (firstNormal[p] < 0 || static_cast<DWORD>(firstNormal[p]) == n) {
            firstNormal[p] = n;
            out->vertices[base + p].normal = normal;
            return base + p;
        }
        auto [it, made] = copies.try_emplace({p, n}, out->vertices.size());
        if (made) {
            MeshVertex v = out->vertices[base + p];
            v.normal = normal;
            out->vertices.push_back(v);
        }
        return it->second;
    };

    const std::size_t materialBase = out->materials.size();
    // When any mesh of the file has materials, one without gets a grey material, so its faces
    // still index a real record.
    if (m.materials.empty() && materialsExpected) {
        auto grey = std::make_shared<xfile::XMaterial>();
        grey->diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
        grey->specular = grey->emissive = {0, 0, 0, 1};
        out->materials.push_back(std::move(grey));
    } else {
        out->materials.insert(out->materials.end(), m.materials.begin(), m.materials.end());
    }
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        const std::size_t attribute = m.materials.empty() ? materialBase : materialBase + m.faceMaterials[f];
        const std::size_t first = corner(f, 0);
        for (std::size_t k = 1; k + 1 < m.faces[f].size(); ++k) {
            const std::size_t b = corner(f, k), c = corner(f, k + 1);
            // Checked after every corner lookup because copies grow the vertex list past the
            // positions counted up front; this keeps every WORD cast exact.
            if (out->vertices.size() > 0xFFFF)
                return Fail(error, "mesh has more than 65535 vertices, past the 16-bit index limit");
            out->indices.push_back(static_cast<WORD>(first));
            out->indices.push_back(static_cast<WORD>(b));
            out->indices.push_back(static_cast<WORD>(c));
            out->attributes.push_back(static_cast<DWORD>(attribute));
        }
    }
    if (out->vertices.size() > 0xFFFF)
        return Fail(error, "mesh has more than 65535 vertices, past the 16-bit index limit");
    return D3D_OK;
}

// The records, then one copy of each material's name: the records of a material named many times
// point at the same copy. Sizes are counted in size_t and refused past what a buffer takes.
HRESULT MaterialBuffer(const std::vector<std::shared_ptr<const xfile::XMaterial>>& materials, LPD3DXBUFFER* out,
                       std::string* error) {
    // Records come first; each name's offset is the running size after them.
    std::size_t size = 0;
    if (!Multiply(materials.size(), sizeof(D3DXMATERIAL), &size))
        return Fail(error, "the mesh's material records pass any buffer", E_OUTOFMEMORY);
    std::unordered_map<const xfile::XMaterial*, std::size_t> nameAt;
    for (const auto& m : materials) {
        // Names are shared by material object, not by text: two materials with equal names get two
        // copies.
        if (m->textureFilename.empty() || nameAt.count(m.get())) continue;
        nameAt.emplace(m.get(), size);
        if (!Add(&size, m->textureFilename.size()) || !Add(&size, 1))
            return Fail(error, "the mesh's material names pass any buffer", E_OUTOFMEMORY);
    }
    // D3DXCreateBuffer takes a DWORD size.
    if (size > std::numeric_limits<DWORD>::max())
        return Fail(error, "the mesh's materials take more than a buffer holds", E_OUTOFMEMORY);
    if (const HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(size), out); FAILED(hr))
        return Fail(error, "no memory for the mesh's materials", hr);
    BYTE* const base = static_cast<BYTE*>((*out)->GetBufferPointer());
    auto* records = reinterpret_cast<D3DXMATERIAL*>(base);
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const xfile::XMaterial& m = *materials[i];
        D3DXMATERIAL& r = records[i];
        // Zeroed first, so ambient and every field not copied stays 0.
        r.MatD3D = D3DMATERIAL8{};
        r.MatD3D.Diffuse = m.diffuse;
        r.MatD3D.Specular = m.specular;
        r.MatD3D.Emissive = m.emissive;
        r.MatD3D.Power = m.power;
        const auto at = nameAt.find(&m);
        r.pTextureFilename = at == nameAt.end() ? nullptr : reinterpret_cast<char*>(base + at->second);
    }
    // Each copy includes its terminating zero, counted by the Add of 1 above.
    for (const auto& [m, offset] : nameAt)
        std::memcpy(base + offset, m->textureFilename.c_str(), m->textureFilename.size() + 1);
    return D3D_OK;
}

}  // namespace

// Adds each mesh's positions, triangles and materials, plus one grey material for each mesh
// without materials when any mesh has them; normal copies are not counted, being known only while
// faces are fanned.
std::uint64_t ElementsBeforeAssembly(const std::vector<xfile::XMeshInFile>& meshes) {
    std::uint64_t elements = 0;
    bool anyMaterials = false;
    for (const auto& m : meshes) {
        elements += m.mesh.positions.size() + Triangles(m.mesh) + m.mesh.materials.size();
        anyMaterials |= !m.mesh.materials.empty();
    }
    if (anyMaterials)
        for (const auto& m : meshes) elements += m.mesh.materials.empty() ? 1 : 0;  // the grey stand-in
    return elements;
}

HRESULT AssembleMesh(const std::vector<xfile::XMeshInFile>& meshes, MeshContent* out, std::string* error) {
    *out = MeshContent{};
    bool anyMaterials = false;
    std::size_t triangles = 0, positions = 0;
    for (const auto& m : meshes) {
        anyMaterials |= !m.mesh.materials.empty();
        if (!Add(&triangles, Triangles(m.mesh)) || !Add(&positions, m.mesh.positions.size()))
            return Fail(error, "mesh counts overflow");
    }
    // Positions alone are bounded here; the normal copies Append makes can only add to them and
    // are checked there.
    if (positions > 0xFFFF) return Fail(error, "mesh has more than 65535 vertices, past the 16-bit index limit");
    if (triangles > kMaxFaces) return Fail(error, "mesh has more triangles than a device mesh holds");
    // Exact sizes up front: the triangles are known before the polygons are fanned.
    out->indices.reserve(triangles * 3);
    out->attributes.reserve(triangles);
    out->vertices.reserve(positions);
    for (const auto& m : meshes)
        if (const HRESULT hr = Append(m, anyMaterials, out, error); FAILED(hr)) return hr;
    // A file whose faces all have fewer than three corners yields no indices and is refused.
    if (out->indices.empty() || out->vertices.empty())
        return Fail(error, "file holds no mesh with faces", D3DXERR_LOADEDMESHASNODATA);
    return D3D_OK;
}

HRESULT CreateMesh(const MeshContent& content, DWORD options, IDirect3DDevice8* device, LPD3DXBUFFER* materials,
                   DWORD* materialCount, LPD3DXMESH* mesh, std::string* error) {
    // Only position, an optional normal and one optional texture-coordinate pair are written.
    const DWORD fvf = D3DFVF_XYZ | (content.normals ? D3DFVF_NORMAL : 0u) | (content.texCoords ? D3DFVF_TEX1 : 0u);
    // The DWORD casts and 16-bit indices below are exact only within these bounds, and the index
    // count must be three for every face's attribute.
    if (content.vertices.size() > 0xFFFF || content.attributes.size() > kMaxFaces ||
        content.indices.size() != content.attributes.size() * 3 ||
        content.materials.size() > std::numeric_limits<DWORD>::max())
        return Fail(error, "mesh larger than a device mesh holds");
    const auto faces = static_cast<DWORD>(content.attributes.size());
    const auto vertices = static_cast<DWORD>(content.vertices.size());
    ID3DXMesh* out = nullptr;
    if (const HRESULT hr = D3DXCreateMeshFVF(faces, vertices, options, fvf, device, &out); FAILED(hr))
        return Fail(error, "the device cannot hold the mesh", hr);
    const FvfLayout layout = LayoutOf(fvf);
    BYTE* p = nullptr;
    HRESULT hr = out->LockVertexBuffer(0, &p);
    if (SUCCEEDED(hr)) {
        for (DWORD v = 0; v < vertices; ++v) {
            // Offsets within each vertex come from the FVF's layout; position takes the first 12
            // bytes.
            BYTE* d = p + std::size_t{v} * layout.stride;
            std::memcpy(d, &content.vertices[v].position, 12);
            if (layout.normal >= 0) std::memcpy(d + layout.normal, &content.vertices[v].normal, 12);
            if (layout.texCoordCount > 0) std::memcpy(d + layout.texCoord[0], content.vertices[v].uv, 8);
        }
        out->UnlockVertexBuffer();
        // The index buffer is locked only once the vertices are written.
        hr = out->LockIndexBuffer(0, &p);
    }
    if (SUCCEEDED(hr)) {
        std::memcpy(p, content.indices.data(), content.indices.size() * sizeof(WORD));
        out->UnlockIndexBuffer();
        DWORD* attributes = nullptr;
        out->LockAttributeBuffer(0, &attributes);
        std::memcpy(attributes, content.attributes.data(), content.attributes.size() * sizeof(DWORD));
        out->UnlockAttributeBuffer();
    }
    // On any lock failure the mesh is released, so the caller gets none.
    if (FAILED(hr)) {
        out->Release();
        return Fail(error, "the mesh's buffers could not be filled", hr);
    }
    // A failed material buffer also releases the mesh and leaves the caller's buffer pointer null.
    if (materials)
        if (const HRESULT made = MaterialBuffer(content.materials, materials, error); FAILED(made)) {
            *materials = nullptr;
            out->Release();
            return made;
        }
    // The count is set even when no material buffer was asked for.
    if (materialCount) *materialCount = static_cast<DWORD>(content.materials.size());
    *mesh = out;
    return D3D_OK;
}

// The device mesh is created only after the whole content has been assembled and bounded.
HRESULT BuildMesh(const std::vector<xfile::XMeshInFile>& meshes, DWORD options, IDirect3DDevice8* device,
                  LPD3DXBUFFER* materials, DWORD* materialCount, LPD3DXMESH* mesh, std::string* error) {
    MeshContent content;
    if (const HRESULT hr = AssembleMesh(meshes, &content, error); FAILED(hr)) return hr;
    return CreateMesh(content, options, device, materials, materialCount, mesh, error);
}

}  // namespace d3dx
