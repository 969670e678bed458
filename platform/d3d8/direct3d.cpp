/*
 * Implements the IDirect3D8 object over a fixed adapter list and a backend profile given at
 * construction. Each capability check first validates the adapter and device type. It then asks
 * the scripted AdapterAnswers, whose answer wins when present, and only then applies built-in
 * format rules. CreateDevice validates its arguments, lets the answers fail the call, and then
 * builds a DeviceImpl and runs its Init. A process-wide list also holds callbacks until
 * DriverLoaded runs them.
 */
#include "d3d8/direct3d.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "d3d8/backends.h"
#include "d3d8/device.h"
#include "d3d8/formats.h"

namespace d3d8 {

namespace {

// Always terminates and truncates to size - 1 characters, so size must be at least 1. For example,
// size 4 with "abcdef" copies "abc" and a terminator.
void CopyText(char* dst, size_t size, const std::string& src) {
    size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Guarded by `mutex`. Once `loaded` becomes true it is never cleared, and after that `pending` is
// no longer added to.
struct DriverHooks {
    std::mutex mutex;
    bool loaded = false;
    std::vector<void (*)()> pending;
};

// A function-local static is constructed on first use, and the language makes that construction
// thread-safe, so hooks can be queued during static initialization of other files.
DriverHooks& Hooks() {
    static DriverHooks hooks;
    return hooks;
}

}  // namespace

// Takes the queue under the lock and runs it after unlocking. A callback that calls
// WhenDriverLoaded then runs immediately instead of deadlocking. A second call finds the queue
// empty.
void DriverLoaded() {
    std::vector<void (*)()> run;
    {
        std::lock_guard lock(Hooks().mutex);
        Hooks().loaded = true;
        run.swap(Hooks().pending);
    }
    for (auto fn : run) fn();
}

// Checking `loaded` and pushing share one lock, so a callback cannot land in `pending` just after
// DriverLoaded emptied it and be lost. When the driver is already loaded, fn runs at once on the
// caller's thread, outside the lock.
void WhenDriverLoaded(void (*fn)()) {
    {
        std::lock_guard lock(Hooks().mutex);
        if (!Hooks().loaded) {
            Hooks().pending.push_back(fn);
            return;
        }
    }
    fn();
}

// Fallback capabilities used when an adapter has no scripted caps; DeviceType and AdapterOrdinal
// are set from the arguments.
D3DCAPS8 BuiltinCaps(UINT adapter, D3DDEVTYPE type, int maxTextureSize) {
    D3DCAPS8 c{};
    c.DeviceType = type;
    c.AdapterOrdinal = adapter;
    c.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_FULLSCREENGAMMA;
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                   D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZFOG;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                  D3DPSHADECAPS_FOGGOURAUD;
    c.TextureCaps =
        D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PROJECTED;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_INDEPENDENTUV;
    c.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    // Clamped to 4096, so a backend reporting 8192 yields 4096 while 2048 stays 2048. The
    // aspect-ratio limit below copies the clamped value.
    c.MaxTextureWidth = c.MaxTextureHeight = static_cast<DWORD>(std::min(maxTextureSize, 4096));
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = c.MaxTextureWidth;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -32768.0f;
    c.GuardBandRight = c.GuardBandBottom = 32767.0f;
    c.StencilCaps = 0xFF;
    c.FVFCaps = 8;
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE |
                      D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD;
    c.MaxTextureBlendStages = 2;
    c.MaxSimultaneousTextures = 2;
    c.VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                             D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 0;
    c.MaxVertexBlendMatrices = 1;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = 96;
    // Zero declares no pixel shader support, and the pixel shader value range is zero to match.
    c.PixelShaderVersion = 0;
    c.MaxPixelShaderValue = 0.0f;
    return c;
}

// fullscreenModes_ is sized from adapters_ after the move. Members are initialized in declaration
// order, so this relies on adapters_ being declared before it. Every slot starts empty, which
// means desktop mode is reported.
Direct3D8Impl::Direct3D8Impl(BackendProfile backend, std::vector<AdapterInfo> adapters)
    : backend_(std::move(backend)), adapters_(std::move(adapters)), fullscreenModes_(adapters_.size()) {
    // A missing answer set is replaced by an empty one, so later checks can consult Answers()
    // without testing for null.
    if (!backend_.answers) backend_.answers = std::make_shared<const AdapterAnswers>();  // the built-in rules'
}

// Only IUnknown and IDirect3D8 are recognized. Success adds a reference that the caller must
// release, and failure writes null.
HRESULT Direct3D8Impl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D8) {
        *ppv = static_cast<IDirect3D8*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT Direct3D8Impl::RegisterSoftwareDevice(void*) { return D3DERR_NOTAVAILABLE; }

UINT Direct3D8Impl::GetAdapterCount() { return static_cast<UINT>(adapters_.size()); }

// Rejects any flag other than D3DENUM_NO_WHQL_LEVEL. The structure is zeroed first, so fields not
// set below read as zero. Data1 is offset by the adapter index, so identifiers differ per adapter.
HRESULT Direct3D8Impl::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* id) {
    if (adapter >= adapters_.size() || !id || (flags & ~D3DENUM_NO_WHQL_LEVEL)) return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof(*id));
    CopyText(id->Driver, sizeof(id->Driver), adapters_[adapter].driver);
    CopyText(id->Description, sizeof(id->Description), adapters_[adapter].description);
    id->DriverVersion.QuadPart = 0x0001000000000000LL;
    id->DeviceIdentifier.Data1 = 0xab150000u + adapter;
    return D3D_OK;
}

// An out-of-range adapter reports 0 modes instead of failing.
UINT Direct3D8Impl::GetAdapterModeCount(UINT adapter) {
    return adapter < adapters_.size() ? static_cast<UINT>(adapters_[adapter].modes.size()) : 0;
}

HRESULT Direct3D8Impl::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
    if (adapter >= adapters_.size() || !out || mode >= adapters_[adapter].modes.size()) return D3DERR_INVALIDCALL;
    *out = adapters_[adapter].modes[mode];
    return D3D_OK;
}

// While SetFullscreenMode holds a mode for the adapter, that mode is reported instead of the
// desktop mode.
HRESULT Direct3D8Impl::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
    if (adapter >= adapters_.size() || !out) return D3DERR_INVALIDCALL;
    *out = fullscreenModes_[adapter] ? *fullscreenModes_[adapter] : adapters_[adapter].desktop;
    return D3D_OK;
}

// An out-of-range adapter is ignored without an error; a null mode returns the adapter to its
// desktop mode.
void Direct3D8Impl::SetFullscreenMode(UINT adapter, const D3DDISPLAYMODE* mode) {
    if (adapter >= fullscreenModes_.size()) return;
    if (mode)
        fullscreenModes_[adapter] = *mode;
    else
        fullscreenModes_[adapter].reset();
}

// Built-in rule: the back buffer must match the display format or be its alpha variant. An
// X8R8G8B8 display with an A8R8G8B8 back buffer gives D3D_OK, while with R5G6B5 it gives
// D3DERR_NOTAVAILABLE.
HRESULT Direct3D8Impl::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                                       BOOL windowed) {
    if (adapter >= adapters_.size() || !ValidType(type)) return D3DERR_INVALIDCALL;
    // A present answer, including D3D_OK, replaces every built-in rule below.
    if (auto hr = Answers().CheckDeviceType(adapter, type, display, backBuffer, windowed)) return *hr;
    if (!IsDisplayFormat(display)) return D3DERR_NOTAVAILABLE;
    if (backBuffer == display) return D3D_OK;
    if (display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8) return D3D_OK;
    if (display == D3DFMT_X1R5G5B5 && backBuffer == D3DFMT_A1R5G5B5) return D3D_OK;
    return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8Impl::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                         D3DRESOURCETYPE rtype, D3DFORMAT check) {
    if (adapter >= adapters_.size() || !ValidType(type)) return D3DERR_INVALIDCALL;
    if (auto hr = Answers().CheckDeviceFormat(adapter, type, adapterFormat, usage, rtype, check)) return *hr;
    if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    // Depth-stencil usage is tested before render-target usage and is only available for plain
    // surfaces, never for textures.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        bool ok = check == D3DFMT_D16 || check == D3DFMT_D24X8 || check == D3DFMT_D24S8 || check == D3DFMT_D32;
        return ok && rtype == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Render-target usage accepts three formats whatever the resource type.
    if (usage & D3DUSAGE_RENDERTARGET)
        return (check == D3DFMT_X8R8G8B8 || check == D3DFMT_A8R8G8B8 || check == D3DFMT_R5G6B5) ? D3D_OK
                                                                                                : D3DERR_NOTAVAILABLE;
    // Resource types other than texture and surface, such as volume or cube textures, fall through
    // to D3DERR_NOTAVAILABLE.
    if (rtype == D3DRTYPE_TEXTURE || rtype == D3DRTYPE_SURFACE)
        return IsTextureFormat(check) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8Impl::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                                  D3DMULTISAMPLE_TYPE samples) {
    if (adapter >= adapters_.size() || !ValidType(type)) return D3DERR_INVALIDCALL;
    if (auto hr = Answers().CheckDeviceMultiSampleType(adapter, type, format, windowed, samples)) return *hr;
    // D3DMULTISAMPLE_NONE always succeeds. Each other value equals its sample count, so with
    // maxSamples 4, D3DMULTISAMPLE_4_SAMPLES passes and D3DMULTISAMPLE_8_SAMPLES gives
    // D3DERR_NOTAVAILABLE.
    if (samples == D3DMULTISAMPLE_NONE) return D3D_OK;
    if (samples < D3DMULTISAMPLE_2_SAMPLES || samples > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
    return static_cast<int>(samples) <= backend_.maxSamples ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8Impl::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT target,
                                              D3DFORMAT depth) {
    if (adapter >= adapters_.size() || !ValidType(type)) return D3DERR_INVALIDCALL;
    if (auto hr = Answers().CheckDepthStencilMatch(adapter, type, adapterFormat, target, depth)) return *hr;
    // The built-in rule checks only the depth format; the render-target format is not consulted.
    return IsDepthFormat(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// An unknown device type gives D3DERR_INVALIDDEVICE here, while the checks above return
// D3DERR_INVALIDCALL.
HRESULT Direct3D8Impl::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (adapter >= adapters_.size() || !caps) return D3DERR_INVALIDCALL;
    if (!ValidType(type)) return D3DERR_INVALIDDEVICE;
    // HAL reads halCaps; every other valid type reads refCaps.
    const auto& scripted = type == D3DDEVTYPE_HAL ? adapters_[adapter].halCaps : adapters_[adapter].refCaps;
    *caps = scripted ? *scripted : BuiltinCaps(adapter, type, backend_.maxTextureSize);
    // Overwritten after the copy, so scripted caps always report the requested type and adapter.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HMONITOR Direct3D8Impl::GetAdapterMonitor(UINT adapter) {
    // Derived from the adapter index plus one, so adapter 0 gives 1 and a valid adapter never
    // yields null.
    return adapter < adapters_.size() ? reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(adapter + 1)) : nullptr;
}

HRESULT Direct3D8Impl::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                                    D3DPRESENT_PARAMETERS* pp, IDirect3DDevice8** out) {
    // Cleared before the other checks, so every failure below leaves the caller's pointer null.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter >= adapters_.size() || !pp) return D3DERR_INVALIDCALL;
    // A software device is reported as unavailable rather than invalid.
    if (type == D3DDEVTYPE_SW) return D3DERR_NOTAVAILABLE;
    if (!ValidType(type)) return D3DERR_INVALIDCALL;
    if (!focus && !pp->hDeviceWindow) return D3DERR_INVALIDCALL;
    // Exactly one vertex-processing flag is allowed. Zero flags, or SOFTWARE together with
    // HARDWARE, match none of the three values and fail.
    DWORD vp = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                           D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // A pure device is only accepted with hardware vertex processing.
    if ((behavior & D3DCREATE_PUREDEVICE) && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING) return D3DERR_INVALIDCALL;
    // The scripted answers can fail creation before any device object exists.
    HRESULT hr = Answers().BeforeCall("CreateDevice");
    if (FAILED(hr)) return hr;
    auto* device = new DeviceImpl(this, adapter, type, focus, behavior);
    hr = device->Init(pp);
    if (FAILED(hr)) {
        // Release rather than delete, because the device's destructor is private.
        device->Release();
        return hr;
    }
    *out = device;
    return D3D_OK;
}

}  // namespace d3d8
