// The X-file mesh loader with the reason for a failure, for tools that report it, and the bound
// on what a load's meshes hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3dx8/mesh/d3dx8mesh.h"
#include "d3dx8/xfile/xmeshdata.h"

namespace d3dx {

// The vertices, triangles and materials that the meshes loaded from files for one device may
// hold together within one load, each object's own copy counted: every copy also costs the
// game a second vertex format, a device copy and a collision model. The shipped levels use
// about 4% of it; a level at the bound loads in seconds and well under 1 GB.
constexpr std::uint64_t kMeshElementBudget = std::uint64_t{1} << 20;

// D3DXLoadMeshFromX, with a message in `error` (when given) on failure; empty when the file is
// missing, when the load has stopped, and when the load looked at the file before (its message
// was given then). Within a load (win32::LoadSession) each file is read and parsed once. A file
// too large for any mesh, or a mesh past the budget, is a refusal that stops the load.
HRESULT LoadMeshFromX(const char* fileName, DWORD options, IDirect3DDevice8* device, LPD3DXBUFFER* materials,
                      DWORD* materialCount, LPD3DXMESH* mesh, std::string* error);

// Builds one mesh from parsed meshes (joined in order, each placed by its matrix).
HRESULT BuildMesh(const std::vector<xfile::XMeshInFile>& meshes, DWORD options, IDirect3DDevice8* device,
                  LPD3DXBUFFER* materials, DWORD* materialCount, LPD3DXMESH* mesh, std::string* error);

// The budget in force, and a replacement that returns the one before: for harnesses that reach
// the bound with small meshes.
std::uint64_t MeshElementBudget();
std::uint64_t SetMeshElementBudget(std::uint64_t elements);

// X files the loader has read and parsed so far, on any thread.
std::uint64_t MeshFilesRead();

}  // namespace d3dx
