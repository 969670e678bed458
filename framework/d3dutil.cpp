// Direct3D helper functions.
#include "framework/d3dutil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/sysutil.h"

// Diffuse and ambient get the same colour, and ZeroMemory leaves specular, emissive and power at
// zero, so the material has no highlight.
void gfxInitMaterial(D3DMATERIAL8& mtrl, float r, float g, float b, float a) {
    ZeroMemory(&mtrl, sizeof(D3DMATERIAL8));
    mtrl.Diffuse.r = mtrl.Ambient.r = r;
    mtrl.Diffuse.g = mtrl.Ambient.g = g;
    mtrl.Diffuse.b = mtrl.Ambient.b = b;
    mtrl.Diffuse.a = mtrl.Ambient.a = a;
}

// The light is white diffuse with no specular or ambient part. The same x, y, z feed both its
// direction and its position, so one call can set up any light type.
void gfxInitLight(D3DLIGHT8& light, D3DLIGHTTYPE ltType, float x, float y, float z) {
    ZeroMemory(&light, sizeof(D3DLIGHT8));
    light.Type = ltType;
    light.Diffuse.r = 1.0f;
    light.Diffuse.g = 1.0f;
    light.Diffuse.b = 1.0f;
    D3DXVECTOR3 vecLightDir(x, y, z);
    // A zero vector has no direction: it stays zero instead of becoming NaN.
    if (D3DXVec3LengthSq(&vecLightDir) > 0.0f) D3DXVec3Normalize(&vecLightDir, &vecLightDir);
    light.Direction = vecLightDir;
    // Position keeps the raw values while Direction was normalized: (0, -2, 0) gives direction (0,
    // -1, 0) but position (0, -2, 0).
    light.Position.x = x;
    light.Position.y = y;
    light.Position.z = z;
    light.Range = 1000.0f;
}

HRESULT gfxCreateTexture(IDirect3DDevice8* pd3dDevice, const char* strTexture, IDirect3DTexture8** ppTexture,
                         D3DFORMAT d3dFormat) {
    char strPath[MAX_PATH];
    // The name goes through the media search first. D3DX_DEFAULT takes width, height and mip count
    // from the file, and the managed pool keeps the texture across device resets.
    sysFindMediaFile(strPath, strTexture);
    return D3DXCreateTextureFromFileExA(pd3dDevice, strPath, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, d3dFormat,
                                        D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR,
                                        D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, 0, nullptr, nullptr, ppTexture);
}

HRESULT gfxCreateVertexShader(IDirect3DDevice8* pd3dDevice, const char* strFilename, const DWORD* pdwVertexDecl,
                              DWORD* pdwVertexShader) {
    char strPath[MAX_PATH];
    sysFindMediaFile(strPath, strFilename);
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    HRESULT hr = D3DXAssembleShaderFromFileA(strPath, 0, nullptr, &pCode, &pErrors);
    if (FAILED(hr)) {
        // The assembler's messages would otherwise be lost.
        if (pErrors) {
            sysTrace(__FILE__, __LINE__, hr, static_cast<const char*>(pErrors->GetBufferPointer()));
            pErrors->Release();
        }
        return hr;
    }
    // Even on success the assembler may hand back a message buffer, which is released unread.
    if (pErrors) pErrors->Release();
    hr = pd3dDevice->CreateVertexShader(pdwVertexDecl, static_cast<const DWORD*>(pCode->GetBufferPointer()),
                                        pdwVertexShader, 0);
    // The assembled tokens serve only CreateVertexShader, so the buffer is released whatever that
    // call returned.
    pCode->Release();
    return hr;
}

namespace {

// What turning a cursor into the device's cursor image makes on its way. Whatever it holds is
// given back when it goes, on every path.
struct CursorImage {
    ICONINFO iconinfo{};
    BOOL bBWCursor = FALSE;  // monochrome: AND mask above, XOR image below, in the mask bitmap
    DWORD dwWidth = 0;
    // dwHeightSrc is the mask bitmap's full height, and dwHeightDest is the cursor's height: half
    // of dwHeightSrc for a monochrome cursor, equal to it otherwise.
    DWORD dwHeightSrc = 0;
    DWORD dwHeightDest = 0;
    IDirect3DSurface8* pCursorBitmap = nullptr;
    BITMAPINFO bmi{};
    HDC hdcScreen = nullptr;
    HDC hdcMask = nullptr;
    HDC hdcColor = nullptr;
    // Each array holds dwWidth-wide rows, bottom row first, as GetDIBits wrote them.
    COLORREF* pcrArrayMask = nullptr;
    COLORREF* pcrArrayColor = nullptr;

    CursorImage() = default;
    CursorImage(const CursorImage&) = delete;
    CursorImage& operator=(const CursorImage&) = delete;
    // Every member starts null, so whatever a failed step never reached is skipped here; free on a
    // null pointer does nothing.
    ~CursorImage() {
        // The icon information hands both bitmaps to the caller.
        if (iconinfo.hbmMask != nullptr) DeleteObject(iconinfo.hbmMask);
        if (iconinfo.hbmColor != nullptr) DeleteObject(iconinfo.hbmColor);
        if (hdcScreen != nullptr) ReleaseDC(nullptr, hdcScreen);
        if (hdcColor != nullptr) DeleteDC(hdcColor);
        if (hdcMask != nullptr) DeleteDC(hdcMask);
        std::free(pcrArrayColor);
        std::free(pcrArrayMask);
        if (pCursorBitmap) pCursorBitmap->Release();
    }
};

// The cursor's bitmaps and hotspot, and the size of its image.
HRESULT ReadCursorIcon(HCURSOR hCursor, CursorImage& ci) {
    if (!GetIconInfo(hCursor, &ci.iconinfo)) return E_FAIL;
    BITMAP bm;
    if (0 == GetObjectA(ci.iconinfo.hbmMask, sizeof(BITMAP), &bm)) return E_FAIL;
    ci.dwWidth = static_cast<DWORD>(bm.bmWidth);
    ci.dwHeightSrc = static_cast<DWORD>(bm.bmHeight);
    ci.bBWCursor = ci.iconinfo.hbmColor == nullptr ? TRUE : FALSE;
    // A monochrome 32 x 64 mask gives a 32 x 32 cursor.
    ci.dwHeightDest = ci.bBWCursor ? ci.dwHeightSrc / 2 : ci.dwHeightSrc;
    // A monochrome mask one row high halves to 0 and is refused here, before any allocation or
    // surface exists.
    if (ci.dwWidth == 0 || ci.dwHeightDest == 0) return E_FAIL;
    return S_OK;
}

COLORREF* AllocPixels(DWORD dwWidth, DWORD dwRows) {
    // Widening to size_t before multiplying keeps the count from wrapping in 32 bits. calloc
    // zeroes the pixels and returns null on failure, which each caller checks.
    return static_cast<COLORREF*>(std::calloc(std::size_t{dwWidth} * dwRows, sizeof(COLORREF)));
}

// The mask's pixels and the description of a bottom-up 32-bit bitmap of the source's size.
HRESULT PrepareMaskPixels(CursorImage& ci) {
    ci.pcrArrayMask = AllocPixels(ci.dwWidth, ci.dwHeightSrc);
    if (!ci.pcrArrayMask) return E_FAIL;
    ci.bmi.bmiHeader.biSize = sizeof(ci.bmi.bmiHeader);
    ci.bmi.bmiHeader.biWidth = static_cast<LONG>(ci.dwWidth);
    // A positive height asks for bottom-up rows. The same header later serves the colour read,
    // whose height equals the source's for a colour cursor.
    ci.bmi.bmiHeader.biHeight = static_cast<LONG>(ci.dwHeightSrc);
    ci.bmi.bmiHeader.biPlanes = 1;
    ci.bmi.bmiHeader.biBitCount = 32;
    ci.bmi.bmiHeader.biCompression = BI_RGB;
    return S_OK;
}

// `dwRows` rows of `hbm` as 32-bit pixels, through a memory context of its own, which gives the
// bitmap back before it goes.
HRESULT ReadBitmapRows(CursorImage& ci, HBITMAP hbm, DWORD dwRows, HDC* phdc, COLORREF* pcrArray) {
    *phdc = CreateCompatibleDC(ci.hdcScreen);
    // The context is stored in the caller's CursorImage, so the destructor deletes it even when a
    // later step fails.
    if (*phdc == nullptr) return E_FAIL;
    HGDIOBJ hgdiobjOld = SelectObject(*phdc, hbm);
    GetDIBits(*phdc, hbm, 0, dwRows, pcrArray, &ci.bmi, DIB_RGB_COLORS);
    SelectObject(*phdc, hgdiobjOld);
    return S_OK;
}

// All source rows of the mask bitmap: for a monochrome cursor, both its halves.
HRESULT ReadMaskPixels(CursorImage& ci) {
    // The screen context is the base from which ReadBitmapRows makes compatible contexts, so it
    // must exist before the mask read. The colour read reuses it.
    ci.hdcScreen = GetDC(nullptr);
    return ReadBitmapRows(ci, ci.iconinfo.hbmMask, ci.dwHeightSrc, &ci.hdcMask, ci.pcrArrayMask);
}

HRESULT ReadColorPixels(CursorImage& ci) {
    // Only dwHeightDest rows are read; for a colour cursor that is dwHeightSrc, matching bmi.
    ci.pcrArrayColor = AllocPixels(ci.dwWidth, ci.dwHeightDest);
    if (!ci.pcrArrayColor) return E_FAIL;
    return ReadBitmapRows(ci, ci.iconinfo.hbmColor, ci.dwHeightDest, &ci.hdcColor, ci.pcrArrayColor);
}

// Each pixel opaque in its colour where the mask is clear, fully transparent elsewhere.
HRESULT FillCursorSurface(const CursorImage& ci) {
    D3DLOCKED_RECT lr;
    if (FAILED(ci.pCursorBitmap->LockRect(&lr, nullptr, 0))) return E_FAIL;
    BYTE* pBits = static_cast<BYTE*>(lr.pBits);
    const DWORD dwWidth = ci.dwWidth;
    for (DWORD y = 0; y < ci.dwHeightDest; y++) {
        // Pitch may exceed four bytes times the width, so each row start comes from Pitch.
        DWORD* pRow = reinterpret_cast<DWORD*>(pBits + static_cast<std::ptrdiff_t>(y) * lr.Pitch);
        for (DWORD x = 0; x < dwWidth; x++) {
            COLORREF crColor, crMask;
            if (ci.bBWCursor) {
                // Both halves live in one bottom-up array. Row y of the colour half sits at array
                // row dwHeightDest-1-y and the mask's at dwHeightSrc-1-y. For 32 x 64, y = 0 reads
                // rows 31 and 63.
                crColor = ci.pcrArrayMask[dwWidth * (ci.dwHeightDest - 1 - y) + x];
                crMask = ci.pcrArrayMask[dwWidth * (ci.dwHeightSrc - 1 - y) + x];
            } else {
                crColor = ci.pcrArrayColor[dwWidth * (ci.dwHeightDest - 1 - y) + x];
                crMask = ci.pcrArrayMask[dwWidth * (ci.dwHeightDest - 1 - y) + x];
            }
            // 32-bit DIB pixels keep blue in the low byte, the same order as A8R8G8B8, so only the
            // alpha byte needs setting.
            pRow[x] = crMask == 0 ? (0xFF000000 | crColor) : 0x00000000;
        }
    }
    ci.pCursorBitmap->UnlockRect();
    return S_OK;
}

}  // namespace

HRESULT gfxSetDeviceCursor(IDirect3DDevice8* pd3dDevice, HCURSOR hCursor) {
    // Every early return below leaves releasing whatever was made to the CursorImage destructor.
    CursorImage ci;
    HRESULT hr = ReadCursorIcon(hCursor, ci);
    if (FAILED(hr)) return hr;
    // The surface takes its size from ReadCursorIcon, which must run first.
    hr = pd3dDevice->CreateImageSurface(ci.dwWidth, ci.dwHeightDest, D3DFMT_A8R8G8B8, &ci.pCursorBitmap);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = PrepareMaskPixels(ci))) return hr;
    if (FAILED(hr = ReadMaskPixels(ci))) return hr;
    // A monochrome cursor has no colour bitmap; FillCursorSurface takes its colour from the mask's
    // lower half.
    if (!ci.bBWCursor && FAILED(hr = ReadColorPixels(ci))) return hr;
    if (FAILED(hr = FillCursorSurface(ci))) return hr;
    hr = pd3dDevice->SetCursorProperties(ci.iconinfo.xHotspot, ci.iconinfo.yHotspot, ci.pCursorBitmap);
    // Any success code the device returns is reported as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT gfxSetColorKey(IDirect3DTexture8* pTexture, DWORD dwColorKey) {
    // The key is read as 0x00RRGGBB; any bits above those 24 are kept only for the A8R8G8B8
    // comparison.
    DWORD r = ((dwColorKey & 0x00ff0000) >> 16);
    DWORD g = ((dwColorKey & 0x0000ff00) >> 8);
    DWORD b = ((dwColorKey & 0x000000ff) >> 0);
    D3DSURFACE_DESC d3dsd;
    pTexture->GetLevelDesc(0, &d3dsd);
    // Each channel keeps its top bits, with alpha set full. Key 0x00FF00FF gives 0xFF0F for
    // A4R4G4B4 and 0xFC1F for A1R5G5B5.
    if (d3dsd.Format == D3DFMT_A4R4G4B4)
        dwColorKey = 0xf000 + ((r >> 4) << 8) + ((g >> 4) << 4) + (b >> 4);
    else if (d3dsd.Format == D3DFMT_A1R5G5B5)
        dwColorKey = 0x8000 + ((r >> 3) << 10) + ((g >> 3) << 5) + (b >> 3);
    else if (d3dsd.Format != D3DFMT_A8R8G8B8)
        return E_FAIL;

    D3DLOCKED_RECT d3dlr;
    if (FAILED(pTexture->LockRect(0, &d3dlr, nullptr, 0))) return E_FAIL;
    for (DWORD y = 0; y < d3dsd.Height; y++) {
        BYTE* pRow = static_cast<BYTE*>(d3dlr.pBits) + static_cast<std::ptrdiff_t>(y) * d3dlr.Pitch;
        for (DWORD x = 0; x < d3dsd.Width; x++) {
            // For A8R8G8B8 the whole texel is compared, alpha included, so the key must carry the
            // alpha the texels hold.
            if (d3dsd.Format == D3DFMT_A8R8G8B8) {
                DWORD* p = reinterpret_cast<DWORD*>(pRow) + x;
                // Matching texels become transparent black.
                if (*p == dwColorKey) *p = 0x00000000;
            } else {
                WORD* p = reinterpret_cast<WORD*>(pRow) + x;
                if (*p == static_cast<WORD>(dwColorKey)) *p = 0x0000;
            }
        }
    }
    pTexture->UnlockRect(0);
    return S_OK;
}

D3DXMATRIX gfxCubeMapViewMatrix(DWORD dwFace) {
    D3DXVECTOR3 vEyePt(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 vLookDir;
    D3DXVECTOR3 vUpDir;
    switch (dwFace) {
        // Face indices run +X, -X, +Y, -Y, +Z, -Z. The two Y faces need a Z up vector, since a Y
        // up vector would be parallel to the look direction.
        case 0:
            vLookDir = D3DXVECTOR3(1, 0, 0);
            vUpDir = D3DXVECTOR3(0, 1, 0);
            break;
        case 1:
            vLookDir = D3DXVECTOR3(-1, 0, 0);
            vUpDir = D3DXVECTOR3(0, 1, 0);
            break;
        case 2:
            vLookDir = D3DXVECTOR3(0, 1, 0);
            vUpDir = D3DXVECTOR3(0, 0, -1);
            break;
        case 3:
            vLookDir = D3DXVECTOR3(0, -1, 0);
            vUpDir = D3DXVECTOR3(0, 0, 1);
            break;
        case 4:
            vLookDir = D3DXVECTOR3(0, 0, 1);
            vUpDir = D3DXVECTOR3(0, 1, 0);
            break;
        case 5:
            vLookDir = D3DXVECTOR3(0, 0, -1);
            vUpDir = D3DXVECTOR3(0, 1, 0);
            break;
        // An index above 5 gives the identity matrix rather than failing.
        default: {
            D3DXMATRIX matIdentity;
            D3DXMatrixIdentity(&matIdentity);
            return matIdentity;
        }
    }
    D3DXMATRIX matView;
    D3DXMatrixLookAtLH(&matView, &vEyePt, &vLookDir, &vUpDir);
    return matView;
}

D3DXQUATERNION gfxRotationFromCursor(HWND hWnd, float fTrackBallRadius) {
    POINT pt{};
    RECT rc{};
    GetCursorPos(&pt);
    GetClientRect(hWnd, &rc);
    ScreenToClient(hWnd, &pt);
    const D3DXQUATERNION qIdentity(0, 0, 0, 1);
    // An empty client area would make the divisions below divide by zero, so it yields no
    // rotation.
    if (rc.right <= 0 || rc.bottom <= 0) return qIdentity;
    // The client area maps to -1..1 on each axis, with y growing downward. In an 800-wide window,
    // x = 600 gives 2*600/800 - 1 = 0.5.
    FLOAT sx = (((2.0f * pt.x) / (rc.right - rc.left)) - 1);
    FLOAT sy = (((2.0f * pt.y) / (rc.bottom - rc.top)) - 1);
    FLOAT sz;
    // At the centre p1 equals p2, so the cross product would be a zero axis.
    if (sx == 0.0f && sy == 0.0f) return qIdentity;
    FLOAT d2 = std::sqrt(sx * sx + sy * sy);
    // Inside radius times 0.7071 the point lies on the sphere, and beyond it on r²/(2d). The two
    // meet there: for d = 0.7071r, both give 0.7071r.
    if (d2 < fTrackBallRadius * 0.70710678118654752440)
        sz = std::sqrt(fTrackBallRadius * fTrackBallRadius - d2 * d2);
    else
        sz = (fTrackBallRadius * fTrackBallRadius) / (2.0f * d2);
    D3DXVECTOR3 p1(sx, sy, sz);
    D3DXVECTOR3 p2(0.0f, 0.0f, fTrackBallRadius);
    D3DXVECTOR3 vAxis;
    D3DXVec3Cross(&vAxis, &p1, &p2);
    D3DXVECTOR3 vecDiff = p2 - p1;
    // Half the chord between p1 and p2 over the radius is the sine of half the rotation angle,
    // hence the 2 * asin below.
    FLOAT t = D3DXVec3Length(&vecDiff) / (2.0f * fTrackBallRadius);
    // asin accepts only -1..1, so t is clamped to that range.
    if (t > +1.0f) t = +1.0f;
    if (t < -1.0f) t = -1.0f;
    FLOAT fAngle = 2.0f * std::asin(t);
    D3DXQUATERNION quat;
    D3DXQuaternionRotationAxis(&quat, &vAxis, fAngle);
    return quat;
}
