// The life-cycle workers: each visits every object kind in a fixed order and calls that kind's
// operation of the same phase.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>

#include "pathsearch/pathrocks.h"
#include "framework/apperrors.h"
#include "framework/d3dfile.h"
#include "framework/d3dfont.h"
#include "framework/d3dutil.h"
#include "game/gameapp.h"
#include "game/vsconsts.h"
#include "win32/loadsession.h"

// Drives every object of the level through one phase of the device and level life cycle: each
// method walks the object arrays and the single members in its own fixed order and calls that
// phase's operation, testing the terrain and sea-sky pointers for null first. LoadObjects reads
// meshes, the font and the caustic frames, and turns any load refusal or stop seen during the call
// into AppErrMediaNotFound. RestoreObjects and InvalidateObjects bring device data back and drop
// it around a reset, vertex shaders being created last on restore and deleted on invalidate.
// DestroyObjects releases device data and FreeLevel deletes the level's own data.
int CGameApp::ResetObjects() {
    // Each object returns to the position kept in its m_vStartPosition; fish, the boat and the
    // sea-sky are not part of this pass.
    for (int i = 0; i < m_nRocks; ++i) m_ppRocks[i]->Reset(m_ppRocks[i]->m_vStartPosition);
    for (int i = 0; i < m_nMovingRocks; ++i) m_ppMovingRocks[i]->Reset(m_ppMovingRocks[i]->m_vStartPosition);
    for (int i = 0; i < m_nBoatGui; ++i) m_ppBoatGui[i]->Reset(m_ppBoatGui[i]->m_vStartPosition);
    for (int i = 0; i < m_nSpears; ++i) m_ppSpears[i]->Reset(m_ppSpears[i]->m_vStartPosition);
    for (int i = 0; i < m_nDivers; ++i) m_ppDivers[i]->Reset(m_ppDivers[i]->m_vStartPosition);
    if (m_pTerrain) m_pTerrain->Reset(m_pTerrain->m_vStartPosition);
    m_SurfacePlane.Reset(m_SurfacePlane.m_vStartPosition);
    m_Hud.Reset(m_Hud.m_vStartPosition);
    m_VideoScreen.Reset(m_VideoScreen.m_vStartPosition);
    return 0;
}

int CGameApp::StartObjects() {
    for (int i = 0; i < m_nRocks; ++i) m_ppRocks[i]->Start();
    for (int i = 0; i < m_nSpears; ++i) m_ppSpears[i]->Start();
    for (int i = 0; i < m_nDivers; ++i) m_ppDivers[i]->Start();
    for (int i = 0; i < m_nFish; ++i) m_ppFish[i]->Start();
    for (int i = 0; i < m_nMovingRocks; ++i) m_ppMovingRocks[i]->Start();
    for (int i = 0; i < m_nBoatGui; ++i) m_ppBoatGui[i]->Start();
    m_Boat.Start();
    if (m_pSeaSky) m_pSeaSky->Start();
    if (m_pTerrain) m_pTerrain->Start();
    m_SurfacePlane.Start();
    m_Hud.Start();
    m_VideoScreen.Start();
    m_WaypointGraph.Start();
    return 0;
}

int CGameApp::LoadObjects() {
    // A level whose meshes or textures pass what a device may hold (the refusal names its file)
    // is refused as a whole, as one without a required file is, and so is a load stopped by a
    // request to end.
    const std::uint64_t nRefusedBefore = win32::LoadRefusals();
    // Each Load gets its object's first mesh file name and its result is not checked here: a
    // refused or stopped load shows up only through win32::LoadRefusals and win32::LoadStopped,
    // tested at the end, so every object is still attempted.
    for (int i = 0; i < m_nRocks; ++i) m_ppRocks[i]->Load(m_ppRocks[i]->m_szMeshFile[0]);
    for (int i = 0; i < m_nSpears; ++i) m_ppSpears[i]->Load(m_ppSpears[i]->m_szMeshFile[0]);
    for (int i = 0; i < m_nDivers; ++i) m_ppDivers[i]->Load(m_ppDivers[i]->m_szMeshFile[0]);
    for (int i = 0; i < m_nFish; ++i) m_ppFish[i]->Load(m_ppFish[i]->m_szMeshFile[0]);
    for (int i = 0; i < m_nMovingRocks; ++i) m_ppMovingRocks[i]->Load(m_ppMovingRocks[i]->m_szMeshFile[0]);
    for (int i = 0; i < m_nBoatGui; ++i) m_ppBoatGui[i]->Load(m_ppBoatGui[i]->m_szMeshFile[0]);
    m_Boat.Load(m_Boat.m_szMeshFile[0]);
    if (m_pSeaSky) m_pSeaSky->Load(m_pSeaSky->m_szMeshFile[0]);
    if (m_pTerrain) m_pTerrain->Load(m_pTerrain->m_szMeshFile[0]);
    m_SurfacePlane.Load(m_SurfacePlane.m_szMeshFile[0]);
    m_Hud.Load(m_Hud.m_szMeshFile[0]);
    m_VideoScreen.Load(m_VideoScreen.m_szMeshFile[0]);
    PublishRocks();

    // A re-created device brings a new font: the old one goes first.
    delete m_pFont;
    // The font is rebuilt on every load, after the old one is deleted, so one font object exists
    // per device.
    m_pFont = new CTextureFont("Arial", 11, 1);
    m_pFont->Load(m_pDevice);

    // Frame names run Caust00.tga, Caust01.tga and so on (i = 7 gives "Caust07.tga"). Slots
    // already filled are skipped, so a repeated load only creates the missing frames. The first
    // frame that fails leaves its slot null and ends the load at once, keeping the frames made
    // before it.
    for (int i = 0; i < kCausticFrames; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof szName, "Caust%02d.tga", i);
        if (m_apCausticTex[i]) continue;
        if (FAILED(gfxCreateTexture(m_pDevice, szName, &m_apCausticTex[i], D3DFMT_UNKNOWN))) {
            m_apCausticTex[i] = nullptr;
            return AppErrMediaNotFound;
        }
    }
    // A re-created device may draw before the next world step picks a frame.
    m_pCausticTex = m_apCausticTex[scnCausticFrame(m_fAppTime)];
    // The refusal count taken on entry is compared, so only refusals made during this call count:
    // 3 before and 4 after gives AppErrMediaNotFound even though every Load above returned.
    if (win32::LoadRefusals() != nRefusedBefore || win32::LoadStopped()) return AppErrMediaNotFound;
    return 0;
}

int CGameApp::RestoreObjects() {
    if (m_pFont) m_pFont->Restore();
    m_Lights.Restore();
    // ForEachMeshHolder hands over each mesh pointer slot; empty slots are skipped.
    ForEachMeshHolder([this](CD3DFileMesh*& pMesh) {
        if (pMesh) pMesh->Restore(m_pDevice);
    });
    m_UnderwaterScene.Enter();
    // The underwater scene is always entered first; surface mode 1 then enters the surface on top
    // of it.
    if (m_bSurfaceMode == 1) scnEnterSurface();
    // A reset clears the constants; the lamp keeps its state.
    m_Lamp.Resend();
    int hr;
    // The first nonzero result is returned at once, so later objects and the vertex shaders stay
    // unrestored.
    if (m_pTerrain && (hr = m_pTerrain->Restore()) != 0) return hr;
    if ((hr = m_SurfacePlane.Restore()) != 0) return hr;
    if ((hr = m_Hud.Restore()) != 0) return hr;
    if ((hr = m_VideoScreen.Restore()) != 0) return hr;
    if (m_pSeaSky && (hr = m_pSeaSky->Restore()) != 0) return hr;
    return SetupVertexShaders();
}

int CGameApp::InvalidateObjects() {
    if (m_pFont) m_pFont->Invalidate();
    ForEachMeshHolder([](CD3DFileMesh*& pMesh) {
        if (pMesh) pMesh->Invalidate();
    });
    if (m_pSeaSky) m_pSeaSky->Invalidate();
    if (m_pTerrain) m_pTerrain->Invalidate();
    m_SurfacePlane.Invalidate();
    m_Hud.Invalidate();
    m_VideoScreen.Invalidate();
    // Every nonzero handle of the eight is deleted and set to 0, zero meaning no shader, so a
    // second invalidate deletes nothing twice; the handle is zeroed even without a device.
    for (DWORD* pdwHandle : {&m_dwVSFish, &m_dwVSFish2, &m_dwVSSeafloor, &m_dwVSSeafloor2, &m_dwVSObjects,
                             &m_dwVSObjects2, &m_dwVSSea, &m_dwVSSea2})
        if (*pdwHandle) {
            if (m_pDevice) m_pDevice->DeleteVertexShader(*pdwHandle);
            *pdwHandle = 0;
        }
    return 0;
}

int CGameApp::DestroyObjects() {
    if (m_pFont) m_pFont->Destroy();
    // Destroys the first nMeshes meshes of an object, then releases its device data; fish and
    // moving rocks pass 3, every other kind 1.
    auto destroy = [](CSceneObject* pObject, int nMeshes) {
        for (int k = 0; k < nMeshes; ++k)
            if (pObject->m_pMesh[k]) pObject->m_pMesh[k]->Destroy();
        pObject->ReleaseDeviceData(nMeshes);
    };
    for (int i = 0; i < m_nRocks; ++i) destroy(m_ppRocks[i], 1);
    for (int i = 0; i < m_nSpears; ++i) destroy(m_ppSpears[i], 1);
    for (int i = 0; i < m_nDivers; ++i) destroy(m_ppDivers[i], 1);
    for (int i = 0; i < m_nFish; ++i) destroy(m_ppFish[i], 3);
    for (int i = 0; i < m_nMovingRocks; ++i) destroy(m_ppMovingRocks[i], 3);
    for (int i = 0; i < m_nBoatGui; ++i) destroy(m_ppBoatGui[i], 1);
    destroy(&m_Boat, 1);
    // Released textures are nulled so that the next LoadObjects, which skips filled slots, creates
    // all of them again.
    for (IDirect3DTexture8*& pTex : m_apCausticTex)
        if (pTex) {
            pTex->Release();
            pTex = nullptr;
        }
    // Only points at one of the array's textures, released above, so it is just cleared.
    m_pCausticTex = nullptr;
    if (m_pTerrain) m_pTerrain->Destroy();
    m_Hud.Destroy();
    m_VideoScreen.Destroy();
    if (m_pSeaSky) m_pSeaSky->Destroy();
    return 0;
}

int CGameApp::FreeLevel() {
    delete m_pFont;
    m_pFont = nullptr;
    // The global rock list used by path search is emptied before the rocks themselves are freed.
    g_pPathRocks = nullptr;
    g_nPathRocks = 0;
    FreeRocks();
    FreeSingles();
    FreeFish();
    FreeMovingRocks();
    FreeBoatGui();
    m_WaypointGraph.FreeData();
    // The boat is a member, so only its mesh is deleted; the pointer is nulled for the next level.
    delete m_Boat.m_pMesh[0];
    m_Boat.m_pMesh[0] = nullptr;
    if (m_pTerrain) m_pTerrain->FreeData();
    delete m_pTerrain;
    m_pTerrain = nullptr;
    delete m_pSeaSky;
    m_pSeaSky = nullptr;
    return 0;
}

int CGameApp::SetupVertexShaders() { return CreateVertexShaders(); }

int CGameApp::CreateVertexShaders() {
    struct ShaderFile {
        const char* szName;
        const DWORD* pdwDecl;
        DWORD* pdwHandle;
    };
    // adwDeclSea holds the same values as g_adwVSDeclOneStream, copied into local storage, and the
    // two sea shaders are created with it.
    DWORD adwDeclSea[sizeof g_adwVSDeclOneStream / sizeof(DWORD)];
    std::copy(std::begin(g_adwVSDeclOneStream), std::end(g_adwVSDeclOneStream), adwDeclSea);
    const ShaderFile aFiles[8] = {
        {"peces.vsh", g_adwVSDeclThreeStreams, &m_dwVSFish},
        {"peces2.vsh", g_adwVSDeclThreeStreams, &m_dwVSFish2},
        {"suelo1.vsh", g_adwVSDeclOneStream, &m_dwVSSeafloor},
        {"suelo2.vsh", g_adwVSDeclOneStream, &m_dwVSSeafloor2},
        {"objetos.vsh", g_adwVSDeclOneStream, &m_dwVSObjects},
        {"objetos2.vsh", g_adwVSDeclOneStream, &m_dwVSObjects2},
        {"mar.vsh", adwDeclSea, &m_dwVSSea},
        {"mar2.vsh", adwDeclSea, &m_dwVSSea2},
    };
    // Shaders are made in table order; the first failure returns its HRESULT, and any handle an
    // earlier shader set stays for InvalidateObjects to delete.
    for (const ShaderFile& f : aFiles) {
        const HRESULT hr = gfxCreateVertexShader(m_pDevice, f.szName, f.pdwDecl, f.pdwHandle);
        if (FAILED(hr)) return hr;
    }
    return 0;
}
