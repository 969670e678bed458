// How a Direct3D object chooses its backend. Game code never calls these: a tool or a test picks
// one. The backend is taken from SetBackendOverride when set, else from the environment
// (ABISALIA_D3D_BACKEND=record|gl), else gl. What tests may arrange and read is in testhooks.h.
#pragma once

#include <optional>

namespace d3d8 {

enum class BackendKind { Gl, Record };

void SetBackendOverride(std::optional<BackendKind> kind);
BackendKind ChosenBackend();

}  // namespace d3d8
