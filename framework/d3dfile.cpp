// X-file mesh objects and the frame tree.
#include "framework/d3dfile.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <map>
#include <new>
#include <vector>

#include "framework/sysutil.h"
#include "win32/loadsession.h"

namespace {

// Names are cut to the buffer, never overrun it.
void CopyName(char (&dest)[512], const char* src) { std::snprintf(dest, sizeof dest, "%s", src ? src : ""); }

// The object's name into a 512-character buffer, cut when longer; "" when unnamed.
void ReadObjectName(IDirectXFileData* pData, char (&strName)[512]) {
    // Cleared first, so every early return leaves an empty name.
    strName[0] = '\0';
    DWORD dwLength = 0;
    // The first call passes no buffer and asks only for the length. A failure, or a length of
    // zero, leaves the name empty.
    if (FAILED(pData->GetName(nullptr, &dwLength)) || dwLength == 0) return;
    std::vector<char> buffer(dwLength, '\0');
    if (FAILED(pData->GetName(buffer.data(), &dwLength))) return;
    char strAnsi[512];
    // Copying through strAnsi cuts the name to 511 characters and its terminator.
    std::snprintf(strAnsi, sizeof strAnsi, "%s", buffer.data());
    sysAnsiToGeneric(strName, strAnsi, sizeof strName);
}

}  // namespace

//-----------------------------------------------------------------------------
// CD3DFileMesh

CD3DFileMesh::CD3DFileMesh(const char* strName)
    : m_pSystemMesh(nullptr), m_pDeviceMesh(nullptr), m_dwMaterialCount(0), m_pMaterialArray(nullptr),
      m_ppTextureArray(nullptr), m_bApplyMaterials(TRUE) {
    CopyName(m_szName, strName);
}

CD3DFileMesh::~CD3DFileMesh() { Destroy(); }

// Takes ownership of pMtrlBuffer and releases it on every path, out of memory included, so callers
// must not release it. Materials are copied with their ambient taken from their diffuse. Textures
// are loaded by file name, and one that fails to load leaves a null slot rather than an error.
HRESULT CD3DFileMesh::TakeMaterials(IDirect3DDevice8* pd3dDevice, ID3DXBuffer* pMtrlBuffer) {
    if (pMtrlBuffer && m_dwMaterialCount > 0) {
        auto* d3dxMtrls = static_cast<D3DXMATERIAL*>(pMtrlBuffer->GetBufferPointer());
        // Allocated without exceptions, so running out of memory comes back as E_OUTOFMEMORY.
        m_pMaterialArray = new (std::nothrow) D3DMATERIAL8[m_dwMaterialCount];
        // Zeroed, so that Destroy after a failed allocation releases no pointer that was never set.
        m_ppTextureArray = new (std::nothrow) IDirect3DTexture8*[m_dwMaterialCount]();
        if (!m_pMaterialArray || !m_ppTextureArray) {
            pMtrlBuffer->Release();
            // Destroy also releases the system mesh and zeroes the material count, so running out
            // of memory leaves the whole mesh empty.
            Destroy();
            return E_OUTOFMEMORY;
        }
        // Records of one material share its name, and so its texture: looked up once.
        std::map<const char*, DWORD> firstNaming;
        // The map compares the pointers themselves, so two records share an entry only when their
        // pTextureFilename is the same pointer, not merely the same text.
        for (DWORD i = 0; i < m_dwMaterialCount; i++) {
            m_pMaterialArray[i] = d3dxMtrls[i].MatD3D;
            m_pMaterialArray[i].Ambient = m_pMaterialArray[i].Diffuse;
            m_ppTextureArray[i] = nullptr;
            const char* strTexture = d3dxMtrls[i].pTextureFilename;
            if (strTexture) {
                // The first record keeps its own slot. Later ones take that slot's texture and
                // AddRef it, so the one Release per slot in Destroy balances. If the first load
                // failed, the later slots stay null as well.
                const auto [it, bFirst] = firstNaming.try_emplace(strTexture, i);
                if (!bFirst) {
                    m_ppTextureArray[i] = m_ppTextureArray[it->second];
                    if (m_ppTextureArray[i]) m_ppTextureArray[i]->AddRef();
                    continue;
                }
            }
            // A name that does not fit the path buffer is treated as a texture that failed to load.
            if (strTexture && strTexture[0] && std::strlen(strTexture) < MAX_PATH) {
                char strName[MAX_PATH];
                char strPath[MAX_PATH];
                sysGenericToAnsi(strName, strTexture, MAX_PATH);
                sysFindMediaFile(strPath, strName);
                // The slot is set back to null on failure, so Destroy and Render never see what
                // the call left in it.
                if (FAILED(D3DXCreateTextureFromFileA(pd3dDevice, strPath, &m_ppTextureArray[i])))
                    m_ppTextureArray[i] = nullptr;
            }
        }
    }
    // Released too when there are no materials, so the buffer never outlives the load.
    if (pMtrlBuffer) pMtrlBuffer->Release();
    return S_OK;
}

// The path is resolved through sysFindMediaFile and loaded into system memory only. The device
// copy that Render needs is made later by Restore.
HRESULT CD3DFileMesh::LoadFromFile(IDirect3DDevice8* pd3dDevice, const char* strFilename) {
    // A second load replaces the first instead of leaking it.
    Destroy();
    // A stopped load session returns E_FAIL after Destroy has run, so the mesh is left empty.
    if (win32::LoadStopped()) return E_FAIL;
    char strPath[MAX_PATH];
    char strAnsi[MAX_PATH];
    sysFindMediaFile(strPath, strFilename);
    sysGenericToAnsi(strAnsi, strPath, MAX_PATH);

    ID3DXBuffer* pMtrlBuffer = nullptr;
    HRESULT hr = D3DXLoadMeshFromX(strAnsi, D3DXMESH_SYSTEMMEM, pd3dDevice, nullptr, &pMtrlBuffer, &m_dwMaterialCount,
                                   &m_pSystemMesh);
    // The count is zeroed so that Destroy and Render loop over no materials.
    if (FAILED(hr)) {
        m_dwMaterialCount = 0;
        return hr;
    }
    return TakeMaterials(pd3dDevice, pMtrlBuffer);
}

HRESULT CD3DFileMesh::LoadFromXof(IDirect3DDevice8* pd3dDevice, IDirectXFileData* pFileData) {
    Destroy();
    ID3DXBuffer* pMtrlBuffer = nullptr;
    HRESULT hr = D3DXLoadMeshFromXof(pFileData, D3DXMESH_SYSTEMMEM, pd3dDevice, nullptr, &pMtrlBuffer,
                                     &m_dwMaterialCount, &m_pSystemMesh);
    if (FAILED(hr)) {
        m_dwMaterialCount = 0;
        return hr;
    }
    return TakeMaterials(pd3dDevice, pMtrlBuffer);
}

// Both copies are cloned to dwFVF before either is replaced. If any clone fails, the old meshes
// stay as they were and the new clone is released. Normals are recomputed for the new layout, and
// the return of D3DXComputeNormals is not checked.
HRESULT CD3DFileMesh::ConvertFVF(IDirect3DDevice8* pd3dDevice, DWORD dwFVF) {
    ID3DXMesh* pTempSysMesh = nullptr;
    ID3DXMesh* pTempDevMesh = nullptr;
    if (m_pSystemMesh) {
        if (FAILED(m_pSystemMesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, dwFVF, pd3dDevice, &pTempSysMesh))) return E_FAIL;
    }
    if (m_pDeviceMesh) {
        if (FAILED(m_pDeviceMesh->CloneMeshFVF(0L, dwFVF, pd3dDevice, &pTempDevMesh))) {
            if (pTempSysMesh) pTempSysMesh->Release();
            return E_FAIL;
        }
    }
    if (m_pSystemMesh) m_pSystemMesh->Release();
    if (m_pDeviceMesh) m_pDeviceMesh->Release();
    m_pSystemMesh = pTempSysMesh;
    m_pDeviceMesh = pTempDevMesh;
    if (m_pSystemMesh) D3DXComputeNormals(m_pSystemMesh, nullptr);
    if (m_pDeviceMesh) D3DXComputeNormals(m_pDeviceMesh, nullptr);
    return S_OK;
}

// Needs a loaded system mesh. The device copy is cloned from it with the same vertex format.
HRESULT CD3DFileMesh::Restore(IDirect3DDevice8* pd3dDevice) {
    if (m_pSystemMesh == nullptr) return E_FAIL;
    // A restore without the invalidate before it replaces the device copy instead of leaking it.
    Invalidate();
    if (FAILED(m_pSystemMesh->CloneMeshFVF(0L, m_pSystemMesh->GetFVF(), pd3dDevice, &m_pDeviceMesh))) {
        // Left null on failure, so Render returns E_FAIL until a Restore succeeds.
        m_pDeviceMesh = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

// Releases only the device copy. The system mesh, materials and textures remain for the next
// Restore.
HRESULT CD3DFileMesh::Invalidate() {
    if (m_pDeviceMesh) m_pDeviceMesh->Release();
    m_pDeviceMesh = nullptr;
    return S_OK;
}

// Every pointer is nulled and the count zeroed. A second Destroy, such as the destructor's after
// an explicit one, therefore releases nothing twice.
HRESULT CD3DFileMesh::Destroy() {
    Invalidate();
    if (m_ppTextureArray) {
        // The loop uses m_dwMaterialCount, so the count must still match the arrays here. It is
        // zeroed only at the end.
        for (DWORD i = 0; i < m_dwMaterialCount; i++) {
            if (m_ppTextureArray[i]) m_ppTextureArray[i]->Release();
            m_ppTextureArray[i] = nullptr;
        }
    }
    delete[] m_ppTextureArray;
    m_ppTextureArray = nullptr;
    delete[] m_pMaterialArray;
    m_pMaterialArray = nullptr;
    if (m_pSystemMesh) m_pSystemMesh->Release();
    m_pSystemMesh = nullptr;
    m_dwMaterialCount = 0;
    return S_OK;
}

// Opaque subsets are those with diffuse alpha of at least 1, the others the alpha pass's, so that
// every subset is drawn exactly once when both passes are asked for.
HRESULT CD3DFileMesh::Render(IDirect3DDevice8* pd3dDevice, BOOL bDrawOpaqueSubsets, BOOL bDrawAlphaSubsets) {
    // Before Restore, or after Invalidate, nothing is drawn.
    if (m_pDeviceMesh == nullptr) return E_FAIL;
    if (bDrawOpaqueSubsets) {
        for (DWORD i = 0; i < m_dwMaterialCount; i++) {
            // With m_bApplyMaterials off, the opaque pass draws every subset with whatever
            // material and texture are already set, and the alpha pass draws nothing.
            if (m_bApplyMaterials) {
                // A diffuse alpha of 0.5, for example, is skipped here and drawn in the alpha
                // pass.
                if (m_pMaterialArray[i].Diffuse.a < 1.0f) continue;
                pd3dDevice->SetMaterial(&m_pMaterialArray[i]);
                pd3dDevice->SetTexture(0, m_ppTextureArray[i]);
            }
            m_pDeviceMesh->DrawSubset(i);
        }
    }
    if (bDrawAlphaSubsets && m_bApplyMaterials) {
        for (DWORD i = 0; i < m_dwMaterialCount; i++) {
            if (m_pMaterialArray[i].Diffuse.a == 1.0f) continue;  // above 1.0 draws in both passes
            pd3dDevice->SetMaterial(&m_pMaterialArray[i]);
            pd3dDevice->SetTexture(0, m_ppTextureArray[i]);
            m_pDeviceMesh->DrawSubset(i);
        }
    }
    return S_OK;
}

//-----------------------------------------------------------------------------
// CD3DFileFrame
//
// Walks go frame, children, then siblings. Sibling chains are followed in a loop rather than by
// recursion, so a long chain cannot exhaust the stack.

CD3DFileFrame::CD3DFileFrame(const char* strName) : m_pMesh(nullptr), m_pNext(nullptr), m_pChild(nullptr) {
    CopyName(m_szName, strName);
    D3DXMatrixIdentity(&m_matLocal);
}

// The tree owns its meshes: destroying it releases them too.
CD3DFileFrame::~CD3DFileFrame() { Destroy(); }

// Matches case-insensitively. Each frame is checked before its children, and its children before
// the next sibling. The first match wins, and null is returned when none is found.
CD3DFileMesh* CD3DFileFrame::FindMesh(const char* strMeshName) {
    for (CD3DFileFrame* pFrame = this; pFrame; pFrame = pFrame->m_pNext) {
        if (pFrame->m_pMesh && strcasecmp(pFrame->m_pMesh->m_szName, strMeshName) == 0) return pFrame->m_pMesh;
        if (pFrame->m_pChild)
            if (CD3DFileMesh* pMesh = pFrame->m_pChild->FindMesh(strMeshName)) return pMesh;
    }
    return nullptr;
}

// Searches in the same order as FindMesh, over frame names. A frame read without a name has the
// name "".
CD3DFileFrame* CD3DFileFrame::FindFrame(const char* strFrameName) {
    for (CD3DFileFrame* pFrame = this; pFrame; pFrame = pFrame->m_pNext) {
        if (strcasecmp(pFrame->m_szName, strFrameName) == 0) return pFrame;
        if (pFrame->m_pChild)
            if (CD3DFileFrame* pFound = pFrame->m_pChild->FindFrame(strFrameName)) return pFound;
    }
    return nullptr;
}

// The callback's result is ignored, so a walk cannot be stopped early, and TRUE is always
// returned.
BOOL CD3DFileFrame::ForEachMesh(BOOL (*fnCallback)(CD3DFileMesh*, void*), void* pContext) {
    for (CD3DFileFrame* pFrame = this; pFrame; pFrame = pFrame->m_pNext) {
        if (pFrame->m_pMesh) fnCallback(pFrame->m_pMesh, pContext);
        if (pFrame->m_pChild) pFrame->m_pChild->ForEachMesh(fnCallback, pContext);
    }
    return TRUE;
}

// Each mesh's own Restore result is ignored, so S_OK is returned even when one of them fails.
HRESULT CD3DFileFrame::Restore(IDirect3DDevice8* pd3dDevice) {
    for (CD3DFileFrame* pFrame = this; pFrame; pFrame = pFrame->m_pNext) {
        if (pFrame->m_pMesh) pFrame->m_pMesh->Restore(pd3dDevice);
        if (pFrame->m_pChild) pFrame->m_pChild->Restore(pd3dDevice);
    }
    return S_OK;
}

HRESULT CD3DFileFrame::Invalidate() {
    for (CD3DFileFrame* pFrame = this; pFrame; pFrame = pFrame->m_pNext) {
        if (pFrame->m_pMesh) pFrame->m_pMesh->Invalidate();
        if (pFrame->m_pChild) pFrame->m_pChild->Invalidate();
    }
    return S_OK;
}

HRESULT CD3DFileFrame::Destroy() {
    if (m_pMesh) m_pMesh->Destroy();
    delete m_pMesh;
    m_pMesh = nullptr;
    // Unlink the sibling chain first, then delete it one frame at a time.
    CD3DFileFrame* pNext = m_pNext;
    m_pNext = nullptr;
    // Each sibling is unlinked before it is deleted, so its own Destroy does not walk the rest of
    // the chain. The chain is freed one frame per loop.
    while (pNext) {
        CD3DFileFrame* pAfter = pNext->m_pNext;
        pNext->m_pNext = nullptr;
        delete pNext;
        pNext = pAfter;
    }
    // Children are freed through recursion, one level per depth of the tree.
    delete m_pChild;
    m_pChild = nullptr;
    return S_OK;
}

// For each sibling, the world becomes its local matrix times the world it was given, and is put
// back after its children. Siblings therefore never inherit each other's transforms.
HRESULT CD3DFileFrame::Render(IDirect3DDevice8* pd3dDevice, BOOL bDrawOpaqueSubsets, BOOL bDrawAlphaSubsets) {
    for (CD3DFileFrame* pFrame = this; pFrame; pFrame = pFrame->m_pNext) {
        D3DXMATRIX matSavedWorld, matWorld;
        pd3dDevice->GetTransform(D3DTS_WORLD, &matSavedWorld);
        // With D3DX's row vectors, this applies the frame's local matrix first and the parent's
        // world after it.
        D3DXMatrixMultiply(&matWorld, &pFrame->m_matLocal, &matSavedWorld);
        pd3dDevice->SetTransform(D3DTS_WORLD, &matWorld);
        if (pFrame->m_pMesh) pFrame->m_pMesh->Render(pd3dDevice, bDrawOpaqueSubsets, bDrawAlphaSubsets);
        if (pFrame->m_pChild) pFrame->m_pChild->Render(pd3dDevice, bDrawOpaqueSubsets, bDrawAlphaSubsets);
        pd3dDevice->SetTransform(D3DTS_WORLD, &matSavedWorld);
    }
    return S_OK;
}

//-----------------------------------------------------------------------------
// CD3DFileScene

HRESULT CD3DFileScene::LoadFromFile(IDirect3DDevice8* pd3dDevice, const char* strFilename) {
    // Reads the file's top-level objects one by one, each through LoadFrame with this scene as the
    // parent. Every interface it creates is released on every path.
    IDirectXFile* pDXFile = nullptr;
    IDirectXFileEnumObject* pEnumObj = nullptr;
    IDirectXFileData* pFileData = nullptr;
    HRESULT hr;

    if (FAILED(DirectXFileCreate(&pDXFile))) return E_FAIL;
    // The standard templates are registered before enumeration, so mesh, frame and matrix objects
    // can be parsed.
    if (FAILED(pDXFile->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES))) {
        pDXFile->Release();
        return E_FAIL;
    }

    char strPath[MAX_PATH];
    char strAnsi[MAX_PATH];
    sysFindMediaFile(strPath, strFilename);
    sysGenericToAnsi(strAnsi, strPath, MAX_PATH);
    hr = pDXFile->CreateEnumObject(strAnsi, DXFILELOAD_FROMFILE, &pEnumObj);
    if (FAILED(hr)) {
        pDXFile->Release();
        return hr;
    }

    // The loop ends when GetNextDataObject fails, which is also how the end of the file shows. A
    // LoadFrame failure gives E_FAIL, but frames already linked stay in the tree.
    while (SUCCEEDED(pEnumObj->GetNextDataObject(&pFileData))) {
        hr = LoadFrame(pd3dDevice, pFileData, this);
        pFileData->Release();
        if (FAILED(hr)) {
            pEnumObj->Release();
            pDXFile->Release();
            return E_FAIL;
        }
    }
    pEnumObj->Release();
    pDXFile->Release();
    return S_OK;
}

// Dispatches on the object's type. Meshes attach to the parent, matrices set the parent's local
// transform, and frames become new children. Any other type is ignored with S_OK.
HRESULT CD3DFileScene::LoadFrame(IDirect3DDevice8* pd3dDevice, IDirectXFileData* pFileData,
                                 CD3DFileFrame* pParentFrame) {
    const GUID* pGUID;
    HRESULT hr = pFileData->GetType(&pGUID);
    if (FAILED(hr)) return hr;

    if (*pGUID == TID_D3DRMMesh) {
        hr = LoadMesh(pd3dDevice, pFileData, pParentFrame);
        if (FAILED(hr)) return hr;
    }
    if (*pGUID == TID_D3DRMFrameTransformMatrix) {
        D3DXMATRIX* pmatMatrix;
        DWORD dwSize = 0;
        hr = pFileData->GetData(nullptr, &dwSize, reinterpret_cast<void**>(&pmatMatrix));
        if (FAILED(hr)) return hr;
        // Short matrix data would be read past its end.
        if (dwSize < sizeof(D3DMATRIX)) return E_FAIL;
        // A later matrix in the same frame replaces an earlier one.
        pParentFrame->SetMatrix(pmatMatrix);
    }
    if (*pGUID == TID_D3DRMFrame) {
        char strName[512];
        ReadObjectName(pFileData, strName);
        CD3DFileFrame* pFrame = new (std::nothrow) CD3DFileFrame(strName);
        if (!pFrame) return E_OUTOFMEMORY;
        // New frames go at the head of the parent's child list, so children end up in reverse file
        // order.
        pFrame->m_pNext = pParentFrame->m_pChild;
        pParentFrame->m_pChild = pFrame;

        IDirectXFileObject* pChildObj;
        // A child that is not a data object fails QueryInterface, and that failure ends this
        // frame's load with its error code.
        while (SUCCEEDED(pFileData->GetNextObject(&pChildObj))) {
            IDirectXFileData* pChildData;
            hr = pChildObj->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&pChildData));
            if (SUCCEEDED(hr)) {
                hr = LoadFrame(pd3dDevice, pChildData, pFrame);
                pChildData->Release();
            }
            pChildObj->Release();
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

HRESULT CD3DFileScene::LoadMesh(IDirect3DDevice8* pd3dDevice, IDirectXFileData* pFileData,
                                CD3DFileFrame* pParentFrame) {
    // A frame holds at most one mesh. A second mesh object in the same frame fails the load.
    if (pParentFrame->m_pMesh) return E_FAIL;
    char strName[512];
    ReadObjectName(pFileData, strName);
    pParentFrame->m_pMesh = new (std::nothrow) CD3DFileMesh(strName);
    if (!pParentFrame->m_pMesh) return E_OUTOFMEMORY;
    // The load result is ignored. A mesh that fails to load stays in the tree as an empty, named
    // mesh, and loading continues.
    pParentFrame->m_pMesh->LoadFromXof(pd3dDevice, pFileData);
    return S_OK;
}

// Draws opaque subsets first with blending off, then alpha subsets with source-alpha blending,
// then turns blending off again. The scene's matrix multiplies on the right of the saved world,
// the reverse of the frames' order.
HRESULT CD3DFileScene::Render(IDirect3DDevice8* pd3dDevice) {
    D3DXMATRIX matSavedWorld, matWorld;
    pd3dDevice->GetTransform(D3DTS_WORLD, &matSavedWorld);
    D3DXMatrixMultiply(&matWorld, &matSavedWorld, &m_matLocal);
    pd3dDevice->SetTransform(D3DTS_WORLD, &matWorld);

    if (m_pChild) m_pChild->Render(pd3dDevice, TRUE, FALSE);

    pd3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pd3dDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pd3dDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (m_pChild) m_pChild->Render(pd3dDevice, FALSE, TRUE);
    pd3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    pd3dDevice->SetTransform(D3DTS_WORLD, &matSavedWorld);
    return S_OK;
}
