// IDirect3D8: adapters (SDL displays, or those a backend is given), their modes, the Check*
// answers, caps and device creation. Which backend an object is made with is chosen in choose.cpp.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d3d8/d3d8.h"

namespace d3d8 {

struct AdapterInfo {
    std::string description;
    std::string driver;
    int display = 0;  // SDL display index
    D3DDISPLAYMODE desktop{};
    std::vector<D3DDISPLAYMODE> modes;
    std::optional<D3DCAPS8> halCaps, refCaps;
};

// Runs `fn` once a backend has loaded its driver (at once when one has; never on a backend without
// one). For loading other large modules in the background without holding up the driver's own
// loading: both take the dynamic loader's lock.
void WhenDriverLoaded(void (*fn)());

D3DCAPS8 BuiltinCaps(UINT adapter, D3DDEVTYPE type, int maxTextureSize);

class Backend;
class DeviceImpl;

// Answers a backend gives in place of the built-in rules (the record backend's scripted ones). A
// Check answer of nullopt, the default, leaves the answer to the built-in rule.
class AdapterAnswers {
public:
    virtual ~AdapterAnswers() = default;
    virtual std::optional<HRESULT> CheckDeviceType(UINT /*adapter*/, D3DDEVTYPE, D3DFORMAT /*display*/,
                                                   D3DFORMAT /*backBuffer*/, BOOL /*windowed*/) const {
        return std::nullopt;
    }
    virtual std::optional<HRESULT> CheckDeviceFormat(UINT /*adapter*/, D3DDEVTYPE, D3DFORMAT /*adapterFormat*/,
                                                     DWORD /*usage*/, D3DRESOURCETYPE, D3DFORMAT /*check*/) const {
        return std::nullopt;
    }
    virtual std::optional<HRESULT> CheckDeviceMultiSampleType(UINT /*adapter*/, D3DDEVTYPE, D3DFORMAT,
                                                              BOOL /*windowed*/, D3DMULTISAMPLE_TYPE) const {
        return std::nullopt;
    }
    virtual std::optional<HRESULT> CheckDepthStencilMatch(UINT /*adapter*/, D3DDEVTYPE, D3DFORMAT /*adapterFormat*/,
                                                          D3DFORMAT /*target*/, D3DFORMAT /*depth*/) const {
        return std::nullopt;
    }
    // Asked before the named call (CreateDevice, Reset, a Create* of the device...) does anything: a
    // failing code is the call's result.
    virtual HRESULT BeforeCall(const char* /*call*/) const { return D3D_OK; }
};

// What a Direct3D object knows of the backend its devices draw with.
struct BackendProfile {
    std::unique_ptr<Backend> (*make)(DeviceImpl& device) = nullptr;
    int maxSamples = 4;         // the most samples CheckDeviceMultiSampleType allows
    int maxTextureSize = 2048;  // for the built-in caps
    std::string renderer;       // what the display's adapters are named after
    // What the backend keeps loaded while the object lives (the gl backend: the display and its
    // GL library), released with the object.
    std::shared_ptr<const void> hold;
    std::shared_ptr<const AdapterAnswers> answers;  // none: the built-in rules answer everything
};

class Direct3D8Impl final : public win32::RefCounted<IDirect3D8> {
public:
    Direct3D8Impl(BackendProfile backend, std::vector<AdapterInfo> adapters);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT RegisterSoftwareDevice(void*) override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER8* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter) override;
    HRESULT EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat, D3DFORMAT BackBufferFormat,
                            BOOL Windowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
                                       D3DMULTISAMPLE_TYPE MultiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) override;
    HMONITOR GetAdapterMonitor(UINT Adapter) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override;

    const BackendProfile& Profile() const { return backend_; }
    // The backend's answers; the built-in rules' when it has none.
    const AdapterAnswers& Answers() const { return *backend_.answers; }
    const AdapterInfo& Adapter(UINT i) const { return adapters_[i]; }
    // The mode a full-screen device shows (GetAdapterDisplayMode answers it while set).
    void SetFullscreenMode(UINT adapter, const D3DDISPLAYMODE* mode);

private:
    ~Direct3D8Impl() = default;
    bool ValidType(D3DDEVTYPE t) const { return t == D3DDEVTYPE_HAL || t == D3DDEVTYPE_REF; }

    BackendProfile backend_;
    std::vector<AdapterInfo> adapters_;
    std::vector<std::optional<D3DDISPLAYMODE>> fullscreenModes_;
};

}  // namespace d3d8
