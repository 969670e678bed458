// Device creation with the fall-back to the reference device, reset, and the switches between
// the window and full screen.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/apperrors.h"
#include "framework/d3dapp.h"
#include "framework/d3dutil.h"
#include "framework/systimer.h"
#include "win32/loadsession.h"

namespace {

void FillBackBufferSize(D3DPRESENT_PARAMETERS& pp, BOOL bWindowed, const RECT& rcClient, const D3DAppAdapter* pAdapter,
                        const D3DAppMode* pMode) {
    if (bWindowed) {
        pp.BackBufferWidth = static_cast<UINT>(rcClient.right - rcClient.left);
        pp.BackBufferHeight = static_cast<UINT>(rcClient.bottom - rcClient.top);
        pp.BackBufferFormat = pAdapter->DesktopMode.Format;
    } else {
        pp.BackBufferWidth = pMode->dwWidth;
        pp.BackBufferHeight = pMode->dwHeight;
        pp.BackBufferFormat = pMode->Format;
    }
}

void ReadBackBufferDesc(IDirect3DDevice8* pDevice, D3DSURFACE_DESC* pDesc) {
    IDirect3DSurface8* pBackBuffer = nullptr;
    if (SUCCEEDED(pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)) && pBackBuffer) {
        pBackBuffer->GetDesc(pDesc);
        pBackBuffer->Release();
    }
}

}  // namespace

// Always returns S_OK. The style follows m_bWindowedMode, so callers flip that flag before
// calling, as SwitchFullscreen and FallBackToWindowed do.
HRESULT CD3DApp::ApplyWindowStyle() {
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(m_bWindowedMode ? m_dwWindowedStyle : kFullscreenStyle));
    return S_OK;
}

// Builds text such as "HAL (pure hw vp): " followed by the adapter description, or "REF (simulated
// hw vp)". Only a HAL device gets the description, and the non-HAL vertex-processing labels say
// "simulated". The hardware test is checked before the mixed one, so hardware wins when both bits
// are set.
void CD3DApp::BuildDeviceText(const D3DAppAdapter* pAdapter, const D3DAppDevice* pDevice, DWORD dwBehavior) {
    const BOOL bHal = pDevice->DeviceType == D3DDEVTYPE_HAL;
    const char* pszType = bHal ? "HAL" : pDevice->DeviceType == D3DDEVTYPE_REF ? "REF" : "SW";

    const char* pszVp = "";
    if ((dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (dwBehavior & D3DCREATE_PUREDEVICE))
        pszVp = bHal ? " (pure hw vp)" : " (simulated pure hw vp)";
    else if (dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        pszVp = bHal ? " (hw vp)" : " (simulated hw vp)";
    else if (dwBehavior & D3DCREATE_MIXED_VERTEXPROCESSING)
        pszVp = bHal ? " (mixed vp)" : " (simulated mixed vp)";
    else if (dwBehavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        pszVp = " (sw vp)";

    // The adapter's description may be far longer than the text holds; it is cut to fit.
    char szText[sizeof pAdapter->Identifier.Description + 64];
    std::snprintf(szText, sizeof szText, "%s%s%s%.*s", pszType, pszVp, bHal ? ": " : "",
                  static_cast<int>(sizeof pAdapter->Identifier.Description),
                  bHal ? pAdapter->Identifier.Description : "");
    // The copy stops one byte short of m_szDeviceText's size, so the terminator written after it
    // always fits, however long szText came out.
    const size_t uLength = std::min(std::strlen(szText), sizeof m_szDeviceText - 1);
    std::memcpy(m_szDeviceText, szText, uLength);
    m_szDeviceText[uLength] = '\0';
}

// Creates the device for the current adapter, device entry and mode. If a HAL device fails at any
// step, it warns and retries once through recursion with adapter 0's reference device. A failure
// of that retry is returned, since a REF entry does not take the HAL branch again.
HRESULT CD3DApp::InitDevice() {
    // The level's files are read once for this creation and the reference device's second try.
    win32::LoadSession load;
    D3DAppAdapter* pAdapter = CurrentAdapter();
    D3DAppDevice* pDevice = CurrentDevice();
    D3DAppMode* pMode = CurrentMode();

    // The window gets the style of the mode being created before the device is made on it.
    ApplyWindowStyle();

    // Zeroing leaves every field that is not set below, such as the refresh rate and presentation
    // interval, at zero.
    std::memset(&m_presentParams, 0, sizeof m_presentParams);
    FillBackBufferSize(m_presentParams, m_bWindowedMode, m_rcClient, pAdapter, pMode);
    m_presentParams.BackBufferCount = 1;
    m_presentParams.MultiSampleType = pDevice->MultiSampleType;
    m_presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_presentParams.hDeviceWindow = m_hWnd;
    // Windowed comes from the device entry, not from m_bWindowedMode. In this file
    // SwitchFullscreen and FallBackToWindowed set both, and the reference retry copies the entry's
    // flag into m_bWindowedMode.
    m_presentParams.Windowed = pDevice->bWindowed;
    m_presentParams.EnableAutoDepthStencil = m_bNeedDepthBuffer;
    m_presentParams.AutoDepthStencilFormat = pMode->DepthStencilFormat;

    // The device is created on the focus window, while presentation goes to m_hWnd through
    // hDeviceWindow.
    HRESULT hr = m_pDirect3D->CreateDevice(pAdapter->uOrdinal, pDevice->DeviceType, m_hFocusWnd, pMode->dwBehavior,
                                           &m_presentParams, &m_pDevice);
    if (SUCCEEDED(hr)) {
        if (m_bWindowedMode)
            SetWindowPos(m_hWnd, HWND_NOTOPMOST, m_rcWindow.left, m_rcWindow.top, m_rcWindow.right - m_rcWindow.left,
                         m_rcWindow.bottom - m_rcWindow.top, SWP_SHOWWINDOW);

        // Caps, behaviour flags, device text and back buffer description are recorded only after a
        // successful creation, so they keep their old values when creation fails.
        m_pDevice->GetDeviceCaps(&m_deviceCaps);
        m_dwBehaviorFlags = pMode->dwBehavior;
        BuildDeviceText(pAdapter, pDevice, pMode->dwBehavior);
        ReadBackBufferDesc(m_pDevice, &m_backBufferDesc);

        // In full screen with m_bFullscreenCursor set, the window class's cursor is handed to the
        // device as its hardware cursor. ResetDevice repeats this after every reset.
        if (m_bFullscreenCursor && !m_bWindowedMode) {
            gfxSetDeviceCursor(m_pDevice,
                               reinterpret_cast<HCURSOR>(static_cast<UINT_PTR>(GetClassLongA(m_hWnd, GCL_HCURSOR))));
            m_pDevice->ShowCursor(TRUE);
        }

        // OnDeviceCreated runs before OnDeviceReset. If either fails, OnDeviceLost and
        // OnDeviceDestroyed undo them in reverse order and the device is released. The fall-back
        // below then starts with m_pDevice null.
        hr = OnDeviceCreated();
        if (SUCCEEDED(hr)) hr = OnDeviceReset();
        if (SUCCEEDED(hr)) {
            m_bWindowActive = TRUE;
            return S_OK;
        }

        OnDeviceLost();
        OnDeviceDestroyed();
        m_pDevice->Release();
        m_pDevice = nullptr;
    }

    // Only a failing HAL device falls back. A failed reference or software device returns its
    // error unchanged.
    if (pDevice->DeviceType == D3DDEVTYPE_HAL) {
        ShowError(hr, ErrorBoxReferenceWarning);

        // Adapter 0's reference device; without one the choice stays as it was.
        D3DAppAdapter* pFirst = &m_aAdapters[0];
        // The first REF entry of adapter 0 is taken. If adapter 0 has none, the loop ends and the
        // HAL failure's code is returned.
        for (DWORD d = 0; d < pFirst->dwDeviceCount; ++d) {
            if (pFirst->aDevices[d].DeviceType != D3DDEVTYPE_REF) continue;
            m_dwCurAdapter = 0;
            pFirst->dwCurDevice = d;
            m_bWindowedMode = pFirst->aDevices[d].bWindowed;
            return InitDevice();
        }
    }
    return hr;
}

// OnDeviceLost runs before Reset and OnDeviceReset after it. A failure at any step returns at
// once, and the steps after it are not run.
HRESULT CD3DApp::ResetDevice() {
    HRESULT hr = OnDeviceLost();
    if (FAILED(hr)) return hr;

    hr = m_pDevice->Reset(&m_presentParams);
    if (FAILED(hr)) return hr;

    // The description is read again because a reset can change the back buffer's size or format,
    // as a switch between window and full screen does.
    ReadBackBufferDesc(m_pDevice, &m_backBufferDesc);

    if (m_bFullscreenCursor && !m_bWindowedMode) {
        gfxSetDeviceCursor(m_pDevice,
                           reinterpret_cast<HCURSOR>(static_cast<UINT_PTR>(GetClassLongA(m_hWnd, GCL_HCURSOR))));
        m_pDevice->ShowCursor(TRUE);
    }

    hr = OnDeviceReset();
    if (FAILED(hr)) return hr;

    // Reached only after every step succeeded.
    StepOnceIfStopped();
    return S_OK;
}

HRESULT CD3DApp::SwitchFullscreen() {
    D3DAppAdapter* pAdapter = CurrentAdapter();
    D3DAppDevice* pDevice = CurrentDevice();
    D3DAppMode* pMode = CurrentMode();

    // A full-screen device entry that cannot run in a window is not reset into one. The device is
    // re-created on a windowable entry instead.
    if (!m_bWindowedMode && !pDevice->bCanWindow) return FallBackToWindowed();

    // m_bDeviceReady stays FALSE through the switch. It becomes TRUE again only at the end, or
    // inside a successful FallBackToWindowed.
    m_bDeviceReady = FALSE;
    m_bWindowedMode = !m_bWindowedMode;
    pDevice->bWindowed = m_bWindowedMode;

    ApplyWindowStyle();

    // Only the fields that differ between window and full screen are refreshed. The back buffer
    // count, swap effect and depth flag stay as InitDevice set them.
    m_presentParams.Windowed = pDevice->bWindowed;
    m_presentParams.MultiSampleType = pDevice->MultiSampleType;
    m_presentParams.AutoDepthStencilFormat = pMode->DepthStencilFormat;
    m_presentParams.hDeviceWindow = m_hWnd;
    FillBackBufferSize(m_presentParams, m_bWindowedMode, m_rcClient, pAdapter, pMode);

    // A failed reset into a window tries a full re-creation. A failed reset into full screen
    // returns E_FAIL with both flags already flipped.
    if (FAILED(ResetDevice())) {
        if (m_bWindowedMode) return FallBackToWindowed();
        return E_FAIL;
    }

    if (m_bWindowedMode)
        SetWindowPos(m_hWnd, HWND_NOTOPMOST, m_rcWindow.left, m_rcWindow.top, m_rcWindow.right - m_rcWindow.left,
                     m_rcWindow.bottom - m_rcWindow.top, SWP_SHOWWINDOW);

    m_bDeviceReady = TRUE;
    return S_OK;
}

// If the current device entry cannot run in a window, the first one that can is chosen, in adapter
// order. When there is none, E_FAIL is returned with nothing changed.
HRESULT CD3DApp::FallBackToWindowed() {
    if (!CurrentDevice()->bCanWindow) {
        BOOL bFound = FALSE;
        // The outer loop's !bFound test stops at the first adapter with a match, because break
        // leaves only the inner loop.
        for (DWORD a = 0; a < m_dwAdapterCount && !bFound; ++a) {
            for (DWORD d = 0; d < m_aAdapters[a].dwDeviceCount; ++d) {
                if (!m_aAdapters[a].aDevices[d].bCanWindow) continue;
                m_dwCurAdapter = a;
                m_aAdapters[a].dwCurDevice = d;
                bFound = TRUE;
                break;
            }
        }
        if (!bFound) return E_FAIL;
    }

    CurrentDevice()->bWindowed = TRUE;
    m_bWindowedMode = TRUE;

    m_bDeviceReady = FALSE;
    HRESULT hr = ReleaseAndRecreateDevice();
    if (FAILED(hr)) return hr;

    m_bDeviceReady = TRUE;
    return S_OK;
}

HRESULT CD3DApp::ReleaseAndRecreateDevice() {
    OnDeviceLost();
    OnDeviceDestroyed();

    // The count left after Release is checked. A device still referenced elsewhere is reported as
    // fatal, and no second device is created beside it.
    ULONG ulRefs = m_pDevice ? m_pDevice->Release() : 0;
    m_pDevice = nullptr;
    if (ulRefs > 0) return ShowError(AppErrNonZeroRefCount, ErrorBoxFatal);

    HRESULT hr = InitDevice();
    if (FAILED(hr)) return ShowError(hr, ErrorBoxFatal);
    return S_OK;
}

// After a reset or a re-creation while stopped: one update with the new device, the application
// time left where it stands.
void CD3DApp::StepOnceIfStopped() {
    // Has no effect while m_bAnimating is set. The Start and Stop pair leaves the timer stopped.
    if (!m_bAnimating) {
        m_bStepOnce = TRUE;
        sysTimer(TimerCommand::Start);
        sysTimer(TimerCommand::Stop);
    }
}
