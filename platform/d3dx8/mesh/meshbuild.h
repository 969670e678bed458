// X-file meshes assembled for the device once, then copied into as many device meshes as ask:
// vertex order kept, corners with their own normals split off, polygons fanned.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "d3dx8/mesh/d3dx8mesh.h"
#include "d3dx8/xfile/xmeshdata.h"

namespace d3dx {

struct MeshVertex {
    D3DVECTOR position{};
    D3DVECTOR normal{};
    float uv[2] = {};
};

// What every device mesh made from one file holds. Materials are shared: a material the file
// names many times is held once, however many faces and meshes use it.
struct MeshContent {
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;
    std::vector<DWORD> attributes;  // one per triangle
    std::vector<std::shared_ptr<const xfile::XMaterial>> materials;
    bool normals = false, texCoords = false;

    // What a device copy of it costs, in the units of the mesh budget.
    std::uint64_t Elements() const { return vertices.size() + attributes.size() + materials.size(); }
};

// The elements the meshes will take once assembled, not counting the vertices that corners with
// their own normals add (at most 65,535 in all): known before anything is allocated for them.
std::uint64_t ElementsBeforeAssembly(const std::vector<xfile::XMeshInFile>& meshes);

// Joins the meshes in order, each placed by its matrix.
HRESULT AssembleMesh(const std::vector<xfile::XMeshInFile>& meshes, MeshContent* out, std::string* error);

// A device mesh with the content, and its materials as a D3DXMATERIAL buffer when asked for.
HRESULT CreateMesh(const MeshContent& content, DWORD options, IDirect3DDevice8* device, LPD3DXBUFFER* materials,
                   DWORD* materialCount, LPD3DXMESH* mesh, std::string* error);

}  // namespace d3dx
