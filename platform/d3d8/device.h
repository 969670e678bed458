// The device core: every IDirect3DDevice8 call checked and kept as data; drawing, clearing and
// presenting go to a backend that reads the state at that moment. The core knows no backend by
// name: the Direct3D object hands it the one it was made with.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d8/resources.h"
#include "d3d8/state.h"
#include "d3d8/vshader.h"

namespace d3d8 {

// Forward declarations only; DeviceImpl is defined below, and Direct3D8Impl is used here only
// through a pointer.
class Direct3D8Impl;
class DeviceImpl;

// One draw as the core hands it over: ranges checked, pointers valid for the call.
struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    // Decides which fields matter. An indexed draw reads startVertex and vertexCount as the min
    // index and span, and startIndex and indexCount as the index range. A non-indexed draw reads
    // startVertex and vertexTotal.
    bool indexed = false;
    UINT startVertex = 0;  // first vertex (non-indexed) or minIndex (indexed)
    UINT vertexCount = 0;  // vertices spanned
    // Only read for indexed draws; it is the first index taken from the index buffer, or from
    // upIndices for a UP draw.
    UINT startIndex = 0;
    UINT indexCount = 0;   // indices drawn (indexed)
    UINT vertexTotal = 0;  // vertices drawn (non-indexed)
    // The program's primitive count as passed, carried next to the vertex and index counts above.
    UINT primitiveCount = 0;
    // UP draws: the program's memory instead of stream 0 and the index buffer.
    const BYTE* upVertices = nullptr;
    // Byte distance between consecutive vertices in upVertices; it only matters when upVertices is
    // non-null.
    UINT upStride = 0;
    // Null for non-indexed UP draws and for every draw that uses stream 0 and the bound index
    // buffer.
    const void* upIndices = nullptr;
    // Defaults to 16-bit indices and is only read when upIndices is set.
    D3DFORMAT upIndexFormat = D3DFMT_INDEX16;
};

// The device core calls a backend for all output. The five pure methods are the minimum a backend
// must supply. The forget, cursor, focus and trace hooks default to doing nothing or succeeding,
// and ReadBack defaults to D3DERR_INVALIDCALL.
class Backend {
public:
    // Virtual, so the device's unique_ptr<Backend> destroys the derived backend correctly.
    virtual ~Backend() = default;
    // Sets up the back buffer for `pp` (already completed by the core).
    virtual HRESULT Create(const D3DPRESENT_PARAMETERS& pp) = 0;
    virtual HRESULT Reset(const D3DPRESENT_PARAMETERS& pp) = 0;
    // Arguments mirror IDirect3DDevice8::Clear as the program passed them.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    // The pointers in `call` are only valid during this call, so a backend that needs vertex or
    // index data afterwards must copy it before returning.
    virtual HRESULT Draw(const DrawCall& call) = 0;
    virtual HRESULT Present() = 0;
    // Hooks let a backend drop whatever it keyed on these objects; the defaults keep nothing, so
    // they have nothing to drop.
    virtual void ForgetTexture(const TextureImpl*) {}
    virtual void ForgetVertexBuffer(const VertexBufferImpl*) {}
    virtual void ForgetIndexBuffer(const IndexBufferImpl*) {}
    virtual void ForgetShader(const VertexShader*) {}
    // The defaults ignore visibility and accept any cursor image with D3D_OK, so a backend without
    // a cursor still reports success.
    virtual void SetCursorVisible(bool) {}
    virtual HRESULT SetCursorImage(UINT, UINT, SurfaceImpl*) { return D3D_OK; }
    // Reads the back buffer into `surface` (same size, X8R8G8B8 / A8R8G8B8), top row first.
    virtual HRESULT ReadBack(SurfaceImpl* /*surface*/) { return D3DERR_INVALIDCALL; }
    // Whether the output a full-screen device shows on still has the user's focus; without it the
    // device is lost until the focus returns. A backend with no real output never loses it.
    virtual bool OutputFocused() const { return true; }
    // Every call the core takes, before it acts, for a backend that keeps a trace of them.
    virtual void Trace(const char* /*method*/, std::initializer_list<DWORD> /*args*/, const void* /*object*/) {}
};

// A reference-counted IDirect3DDevice8 that keeps all state as data in state_. While a state block
// is being recorded, writes are routed into that block instead. The destructor is private, so only
// Release can end the device's life.
class DeviceImpl final : public win32::RefCounted<IDirect3DDevice8> {
public:
    // Direct3D8Impl::CreateDevice constructs the device and then calls Init. If Init fails it
    // calls Release, so a device is never returned to the program without having passed Init.
    DeviceImpl(Direct3D8Impl* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior);
    // Completes the parameters and starts the backend.
    HRESULT Init(D3DPRESENT_PARAMETERS* pp);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IDirect3DDevice8
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD Bytes) override;
    HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface8* pCursorBitmap) override;
    void SetCursorPosition(int X, int Y, DWORD Flags) override;
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain8**) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) override;
    void SetGammaRamp(DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture8** ppTexture) override;
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture8**) override;
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture8**) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer8** ppIndexBuffer) override;
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, BOOL, IDirect3DSurface8**) override;
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, IDirect3DSurface8**) override;
    HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) override;
    HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                      IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* pSourceTexture, IDirect3DBaseTexture8* pDestinationTexture) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* pDestSurface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetClipPlane(DWORD Index, const float* pPlane) override;
    HRESULT GetClipPlane(DWORD Index, float* pPlane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* pToken) override;
    HRESULT ApplyStateBlock(DWORD Token) override;
    HRESULT CaptureStateBlock(DWORD Token) override;
    HRESULT DeleteStateBlock(DWORD Token) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE Type, DWORD* pToken) override;
    HRESULT SetClipStatus(const D3DCLIPSTATUS8* pClipStatus) override;
    HRESULT GetClipStatus(D3DCLIPSTATUS8* pClipStatus) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT GetInfo(DWORD, void*, DWORD) override;
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override;
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override;
    HRESULT SetCurrentTexturePalette(UINT) override;
    HRESULT GetCurrentTexturePalette(UINT*) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT minIndex, UINT NumVertices, UINT startIndex,
                                 UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8*, DWORD) override;
    HRESULT CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle, DWORD Usage) override;
    HRESULT SetVertexShader(DWORD Handle) override;
    HRESULT GetVertexShader(DWORD* pHandle) override;
    HRESULT DeleteVertexShader(DWORD Handle) override;
    HRESULT SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
    HRESULT GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override;
    HRESULT GetVertexShaderDeclaration(DWORD Handle, void* pData, DWORD* pSizeOfData) override;
    HRESULT GetVertexShaderFunction(DWORD Handle, void* pData, DWORD* pSizeOfData) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD*, DWORD*) override;
    HRESULT SetPixelShader(DWORD Handle) override;
    HRESULT GetPixelShader(DWORD* pHandle) override;
    HRESULT DeletePixelShader(DWORD) override;
    HRESULT SetPixelShaderConstant(DWORD, const void*, DWORD) override;
    HRESULT GetPixelShaderConstant(DWORD, void*, DWORD) override;
    HRESULT GetPixelShaderFunction(DWORD, void*, DWORD*) override;
    HRESULT DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override;
    HRESULT DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override;
    HRESULT DeletePatch(UINT) override;

    // For resources and backends.
    const DeviceState& State() const { return state_; }
    const D3DPRESENT_PARAMETERS& PresentParams() const { return params_; }
    // Prefers hDeviceWindow and falls back to the focus window. CreateDevice rejects the case
    // where both are null, so at creation this is never null.
    HWND Window() const { return params_.hDeviceWindow ? params_.hDeviceWindow : focus_; }
    const D3DCAPS8& Caps() const { return caps_; }
    // Dereferences backend_ without a check, so it may only be called once Init has started the
    // backend.
    Backend& GetBackend() { return *backend_; }
    Direct3D8Impl* D3D() const { return d3d_; }
    // Keyed by pool so that liveDefault_ can count resources per pool kind. Calls must pair with
    // ResourceReleased for the count to stay balanced.
    void ResourceCreated(D3DPOOL pool);
    void ResourceReleased(D3DPOOL pool);  // public count reached zero
    int LiveDefaultPoolResources() const { return liveDefault_; }
    // Moves loss_ between its phases; loss_ is what TestCooperativeLevel and Present report from.
    void SetLost(bool lost);
    HRESULT Inject(const char* call) const;
    void LogCall(const char* method, std::initializer_list<DWORD> args, const void* object = nullptr);

private:
    // Private so that code outside the class cannot delete the device directly; it goes through
    // RefCounted's Release.
    ~DeviceImpl();
    // Works on the caller's copy and is const, so it fills in values and rejects parameters
    // without touching params_.
    HRESULT CompleteParams(D3DPRESENT_PARAMETERS& pp) const;
    // Checks the bound state against the call before anything reaches the backend; it is const, so
    // a failed check changes nothing.
    HRESULT CheckDrawState(const DrawCall& call) const;
    // Takes the DrawCall by non-const reference, so it may adjust fields before the call is handed
    // to Backend::Draw.
    HRESULT Draw(DrawCall& call);
    // While recording_ is set, every Set call writes into the block's values and the live state_
    // is left unchanged until the block is applied.
    DeviceState& Target() { return recording_ ? recording_->values : state_; }
    // Null outside recording, so callers can skip marking which states a block touched.
    StateMask* RecordMask() { return recording_ ? &recording_->mask : nullptr; }
    void ResetState();

    // Raw pointer; the device does not own the Direct3D object that created it.
    Direct3D8Impl* d3d_;
    UINT adapter_;
    D3DDEVTYPE type_;
    HWND focus_;
    DWORD behavior_;
    // Value-initialized, so Window() sees a null hDeviceWindow until Init fills the parameters.
    D3DPRESENT_PARAMETERS params_{};
    D3DCAPS8 caps_{};
    // The device owns the backend, which is destroyed with the device.
    std::unique_ptr<Backend> backend_;
    DeviceState state_;
    // Non-null only between BeginStateBlock and EndStateBlock; Target() and RecordMask() switch on
    // it.
    std::unique_ptr<StateBlock> recording_;
    // Tokens come from nextStateBlock_, which starts at 1, so token 0 never names a block.
    std::map<DWORD, std::unique_ptr<StateBlock>> stateBlocks_;
    DWORD nextStateBlock_ = 1;
    // Handles come from nextShader_ starting at 1. shared_ptr lets another holder keep a shader
    // alive after its map entry is erased.
    std::map<DWORD, std::shared_ptr<VertexShader>> shaders_;
    DWORD nextShader_ = 1;
    // Raw pointers to the implicit back buffer and depth surface; they are not unique_ptr-owned
    // here.
    SurfaceImpl* backBuffer_ = nullptr;
    SurfaceImpl* depthSurface_ = nullptr;
    // Tracks the BeginScene/EndScene pairing.
    bool inScene_ = false;
    bool cursorVisible_ = false;
    // Read by LiveDefaultPoolResources; kept up to date by ResourceCreated and ResourceReleased.
    int liveDefault_ = 0;
    // Three phases, matching the Direct3D 8 cycle: working, lost, and then lost but ready for
    // Reset.
    enum class Loss { None, Lost, NotReset } loss_ = Loss::None;
    // Records whether the current loss came from the output losing focus rather than from a
    // SetLost call.
    bool lostByFocus_ = false;
    // Stored so GetGammaRamp can return exactly what SetGammaRamp last received.
    D3DGAMMARAMP gamma_{};
    D3DCLIPSTATUS8 clipStatus_{};
};

}  // namespace d3d8
