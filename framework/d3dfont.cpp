// The texture font: glyphs rasterised once into a texture, text drawn as batches of quads.
#include "framework/d3dfont.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "win32/windows.h"

namespace {

// The vertex buffer's size in bytes. The flush limits below keep every batch inside it.
constexpr UINT kVertexBufferBytes = 8400;
// Pre-transformed screen vertices carry a position with rhw, a colour and one set of texture
// coordinates.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Batches end once they hold more than this many vertices: 50 characters of screen text; world
// text is flushed earlier so that its larger vertices stay inside the buffer.
constexpr DWORD kScreenFlushVertices = 294;

// Two clockwise triangles covering one glyph cell on the screen, at Direct3D's pixel centres.
FontScreenVertex* fntPutGlyphQuad(FontScreenVertex* pVertices, float sx, float sy, float w, float h, float z,
                                  D3DCOLOR dwColor, float tx1, float ty1, float tx2, float ty2) {
    *pVertices++ = fntMakeScreenVertex(D3DXVECTOR4(sx + 0 - 0.5f, sy + h - 0.5f, z, 1.0f), dwColor, tx1, ty2);
    *pVertices++ = fntMakeScreenVertex(D3DXVECTOR4(sx + 0 - 0.5f, sy + 0 - 0.5f, z, 1.0f), dwColor, tx1, ty1);
    *pVertices++ = fntMakeScreenVertex(D3DXVECTOR4(sx + w - 0.5f, sy + h - 0.5f, z, 1.0f), dwColor, tx2, ty2);
    *pVertices++ = fntMakeScreenVertex(D3DXVECTOR4(sx + w - 0.5f, sy + 0 - 0.5f, z, 1.0f), dwColor, tx2, ty1);
    *pVertices++ = fntMakeScreenVertex(D3DXVECTOR4(sx + w - 0.5f, sy + h - 0.5f, z, 1.0f), dwColor, tx2, ty2);
    *pVertices++ = fntMakeScreenVertex(D3DXVECTOR4(sx + 0 - 0.5f, sy + 0 - 0.5f, z, 1.0f), dwColor, tx1, ty1);
    // Returns the pointer past the six vertices written, so the calls chain.
    return pVertices;
}

// Draws the batch once it holds more than the flush limit and locks the buffer afresh; false when
// the buffer cannot be locked again.
template <class Vertex> bool fntFlushWhenFull(IDirect3DDevice8* pDevice, IDirect3DVertexBuffer8* pVertexBuffer,
                                              DWORD dwFlushVertices, Vertex** ppVertices, DWORD* pdwNumTriangles) {
    // With the screen limit of 294, 49 glyphs give 98 triangles, which is 294 vertices and not
    // above the limit. The 50th glyph makes 300 vertices, and those 100 triangles are drawn before
    // the batch restarts.
    if (*pdwNumTriangles * 3 <= dwFlushVertices) return true;
    pVertexBuffer->Unlock();
    pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, *pdwNumTriangles);
    *ppVertices = nullptr;
    // DISCARD gives fresh memory, so the draw just issued keeps its vertices. A failed lock leaves
    // *ppVertices null, and false is returned.
    pVertexBuffer->Lock(0, 0, reinterpret_cast<BYTE**>(ppVertices), D3DLOCK_DISCARD);
    *pdwNumTriangles = 0;
    return *ppVertices != nullptr;
}
// One quad's six vertices below the buffer's capacity in world vertices. A batch that has not
// passed this limit always has room for the next glyph.
constexpr DWORD kWorldFlushVertices = kVertexBufferBytes / sizeof(FontWorldVertex) - 6;

// The same two triangles in world space, facing -z, with y growing upwards.
FontWorldVertex* fntPutWorldGlyphQuad(FontWorldVertex* pVertices, float x, float y, float w, float h, float tx1,
                                      float ty1, float tx2, float ty2) {
    // A normal of -z faces a viewer looking down +z.
    const D3DXVECTOR3 n(0, 0, -1);
    *pVertices++ = fntMakeWorldVertex(D3DXVECTOR3(x + 0, y + 0, 0), n, tx1, ty2);
    *pVertices++ = fntMakeWorldVertex(D3DXVECTOR3(x + 0, y + h, 0), n, tx1, ty1);
    *pVertices++ = fntMakeWorldVertex(D3DXVECTOR3(x + w, y + 0, 0), n, tx2, ty2);
    *pVertices++ = fntMakeWorldVertex(D3DXVECTOR3(x + w, y + h, 0), n, tx2, ty1);
    *pVertices++ = fntMakeWorldVertex(D3DXVECTOR3(x + w, y + 0, 0), n, tx2, ty2);
    *pVertices++ = fntMakeWorldVertex(D3DXVECTOR3(x + 0, y + h, 0), n, tx1, ty1);
    return pVertices;
}

// Records every state the text draws with. Restore records it twice, because capturing a state
// block updates only the states it recorded, so the saved block covers exactly what the text block
// changes.
void RecordTextStates(IDirect3DDevice8* dev, IDirect3DTexture8* texture) {
    dev->SetTexture(0, texture);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The texture's four-bit alpha maps a nibble n to n × 17 of 255. Only alpha 0 falls below 8
    // here, unless the diffuse alpha scales a texel down further.
    dev->SetRenderState(D3DRS_ALPHAREF, 0x08);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Depth testing is off, so text is drawn over the scene whatever its depth.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dev->SetRenderState(D3DRS_CLIPPING, TRUE);
    dev->SetRenderState(D3DRS_EDGEANTIALIAS, FALSE);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    dev->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    dev->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Point filtering by default. BeginText switches to linear when D3DFONT_FILTERED is asked for.
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

}  // namespace

// Takes no device. Load builds the glyph texture, and Restore makes the vertex buffer and state
// blocks.
CTextureFont::CTextureFont(const char* strFontName, DWORD dwHeight, DWORD dwFlags)
    : m_dwPointSize(dwHeight), m_dwStyleFlags(dwFlags), m_pDevice(nullptr), m_pGlyphTexture(nullptr),
      m_pVertexBuffer(nullptr), m_dwTexW(0), m_dwTexH(0), m_fTexScale(1.0f), m_dwStateBlockSaved(0),
      m_dwStateBlockText(0) {
    // Cut, never overrun, the face name.
    std::snprintf(m_szFace, sizeof m_szFace, "%s", strFontName ? strFontName : "");
    // The glyph cells start zeroed, so measuring before Load gives zero sizes.
    std::memset(m_afGlyphRect, 0, sizeof m_afGlyphRect);
}

CTextureFont::~CTextureFont() {
    Invalidate();
    // Invalidate comes first because it needs m_pDevice to delete the state blocks, and Destroy
    // clears m_pDevice.
    Destroy();
}

namespace {

// The glyph texture's size by the point size, shrunk to what the device takes.
void fntChooseTextureSize(IDirect3DDevice8* pd3dDevice, DWORD dwPointSize, DWORD* pdwTexW, DWORD* pdwTexH,
                          float* pfTexScale) {
    // A 30-point font asks for 512 square and a 12-point one for 256. On a device whose widest
    // texture is 256, a 512 request becomes 256 with a scale of 0.5, and the font is then made at
    // half height to fit.
    if (dwPointSize > 40)
        *pdwTexW = *pdwTexH = 1024;
    else if (dwPointSize > 20)
        *pdwTexW = *pdwTexH = 512;
    else
        *pdwTexW = *pdwTexH = 256;
    D3DCAPS8 d3dCaps;
    pd3dDevice->GetDeviceCaps(&d3dCaps);
    // Only the width is checked, and the height is set equal to it.
    if (*pdwTexW > d3dCaps.MaxTextureWidth) {
        *pfTexScale = static_cast<float>(d3dCaps.MaxTextureWidth) / static_cast<float>(*pdwTexW);
        *pdwTexW = *pdwTexH = d3dCaps.MaxTextureWidth;
    }
}

// What the glyphs are drawn with: a memory context over a top-down 32-bit section, and the font.
// Whatever it holds is deselected and deleted when it goes, the context before what was in it.
struct FontRasterizer {
    HDC hDC = nullptr;
    HBITMAP hbmBitmap = nullptr;
    DWORD* pBitmapBits = nullptr;
    HFONT hFont = nullptr;
    HGDIOBJ hOldBitmap = nullptr;
    HGDIOBJ hOldFont = nullptr;

    FontRasterizer() = default;
    FontRasterizer(const FontRasterizer&) = delete;
    FontRasterizer& operator=(const FontRasterizer&) = delete;
    ~FontRasterizer() {
        // The old objects go back into the context before it is deleted. The bitmap and font are
        // deleted after it, since neither may be deleted while selected.
        if (hOldFont) SelectObject(hDC, hOldFont);
        if (hOldBitmap) SelectObject(hDC, hOldBitmap);
        if (hDC) DeleteDC(hDC);
        if (hbmBitmap) DeleteObject(hbmBitmap);
        if (hFont) DeleteObject(hFont);
    }
};

HRESULT fntCreateRasterizer(DWORD dwTexW, DWORD dwTexH, FontRasterizer* pRasterizer) {
    BITMAPINFO bmi;
    ZeroMemory(&bmi.bmiHeader, sizeof(BITMAPINFOHEADER));
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = static_cast<int>(dwTexW);
    // A negative height makes the section top-down, so row 0 is the top row, the order
    // fntCopyGlyphAlpha reads in.
    bmi.bmiHeader.biHeight = -static_cast<int>(dwTexH);
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biBitCount = 32;
    pRasterizer->hDC = CreateCompatibleDC(nullptr);
    if (!pRasterizer->hDC) return E_FAIL;
    // pBitmapBits points at the section's pixels, which belong to hbmBitmap and go with it.
    pRasterizer->hbmBitmap = CreateDIBSection(pRasterizer->hDC, &bmi, DIB_RGB_COLORS,
                                              reinterpret_cast<void**>(&pRasterizer->pBitmapBits), nullptr, 0);
    if (!pRasterizer->hbmBitmap) return E_FAIL;
    SetMapMode(pRasterizer->hDC, MM_TEXT);
    return S_OK;
}

// The face at the point size, scaled as the texture was; null when the system gives none.
HFONT fntCreateFont(HDC hDC, const char* strFace, DWORD dwPointSize, DWORD dwStyleFlags, float fTexScale) {
    // The height is in pixels as -points × dpi × scale / 72. For example, 12 points at 96 dpi and
    // scale 1 give -16, where the negative sign asks for character height rather than cell height.
    INT nHeight =
        -MulDiv(static_cast<int>(dwPointSize), static_cast<INT>(GetDeviceCaps(hDC, LOGPIXELSY) * fTexScale), 72);
    DWORD dwBold = (dwStyleFlags & D3DFONT_BOLD) ? FW_BOLD : FW_NORMAL;
    DWORD dwItalic = (dwStyleFlags & D3DFONT_ITALIC) ? TRUE : FALSE;
    return CreateFontA(nHeight, 0, 0, 0, static_cast<int>(dwBold), dwItalic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, strFace);
}

// White text on black from the top left of each cell.
void fntSelectInto(FontRasterizer* pRasterizer) {
    // The objects that were selected before are kept so the destructor can put them back.
    pRasterizer->hOldBitmap = SelectObject(pRasterizer->hDC, pRasterizer->hbmBitmap);
    pRasterizer->hOldFont = SelectObject(pRasterizer->hDC, pRasterizer->hFont);
    SetTextColor(pRasterizer->hDC, RGB(255, 255, 255));
    SetBkColor(pRasterizer->hDC, 0x00000000);
    SetTextAlign(pRasterizer->hDC, TA_TOP);
}

// Characters 32 to 126 in rows, cells a texel apart; each one's cell in texture coordinates.
void fntPackGlyphs(HDC hDC, DWORD dwTexW, DWORD dwTexH, float afGlyphRect[][4]) {
    // Each glyph is drawn at the pen and its cell recorded. The pen then moves right by the
    // glyph's width plus a one-texel gap.
    DWORD x = 0, y = 0;
    char str[2] = "x";
    SIZE size;
    for (int c = 32; c < 127; c++) {
        str[0] = static_cast<char>(c);
        GetTextExtentPoint32A(hDC, str, 1, &size);
        // A glyph that would not fit starts a new row. In a 256-wide texture at x 250, an 8-wide
        // glyph needs 250 + 8 + 1 = 259 and wraps. The row steps down by this glyph's height plus
        // one.
        if (static_cast<DWORD>(x + size.cx + 1) > dwTexW) {
            x = 0;
            y += size.cy + 1;
        }
        // ETO_OPAQUE fills the glyph's background with the black background colour.
        ExtTextOutA(hDC, static_cast<int>(x), static_cast<int>(y), ETO_OPAQUE, nullptr, str, 1, nullptr);
        // Cells are stored as fractions of the texture. For example, x 64 in a 256-wide texture
        // gives 0.25.
        afGlyphRect[c - 32][0] = static_cast<float>(x) / dwTexW;
        afGlyphRect[c - 32][1] = static_cast<float>(y) / dwTexH;
        afGlyphRect[c - 32][2] = static_cast<float>(x + size.cx) / dwTexW;
        afGlyphRect[c - 32][3] = static_cast<float>(y + size.cy) / dwTexH;
        x += size.cx + 1;
    }
}

// The drawn glyphs into the texture as white with four bits of alpha, taken from their blue.
HRESULT fntCopyGlyphAlpha(IDirect3DTexture8* pTexture, const DWORD* pBitmapBits, DWORD dwTexW, DWORD dwTexH) {
    D3DLOCKED_RECT d3dlr;
    HRESULT hr = pTexture->LockRect(0, &d3dlr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* pDstRow = static_cast<BYTE*>(d3dlr.pBits);
    for (DWORD y = 0; y < dwTexH; y++) {
        WORD* pDst16 = reinterpret_cast<WORD*>(pDstRow);
        for (DWORD x = 0; x < dwTexW; x++) {
            // The top four bits of blue become the alpha. Blue 0xC8 gives 0xC and the texel
            // 0xCFFF, while anything under 16 gives a fully transparent texel. The colour is
            // always white, so the diffuse colour tints the text.
            BYTE bAlpha = static_cast<BYTE>((pBitmapBits[dwTexW * y + x] & 0xff) >> 4);
            *pDst16++ = bAlpha > 0 ? static_cast<WORD>((bAlpha << 12) | 0x0fff) : 0x0000;
        }
        // Steps by Pitch, since a locked row can be wider than dwTexW texels.
        pDstRow += d3dlr.Pitch;
    }
    pTexture->UnlockRect(0);
    return S_OK;
}

}  // namespace

// Builds the managed glyph texture, which survives device resets. Only Load and Destroy handle it,
// while Restore and Invalidate handle the per-device parts.
HRESULT CTextureFont::Load(IDirect3DDevice8* pd3dDevice) {
    // A second load starts from nothing rather than leaking the first texture.
    Destroy();
    // Reset to 1 because fntChooseTextureSize writes the scale only when it shrinks the texture.
    m_fTexScale = 1.0f;
    fntChooseTextureSize(pd3dDevice, m_dwPointSize, &m_dwTexW, &m_dwTexH, &m_fTexScale);
    HRESULT hr =
        pd3dDevice->CreateTexture(m_dwTexW, m_dwTexH, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_pGlyphTexture);
    if (FAILED(hr)) return hr;
    {
        FontRasterizer rasterizer;
        hr = fntCreateRasterizer(m_dwTexW, m_dwTexH, &rasterizer);
        if (SUCCEEDED(hr)) {
            rasterizer.hFont = fntCreateFont(rasterizer.hDC, m_szFace, m_dwPointSize, m_dwStyleFlags, m_fTexScale);
            if (rasterizer.hFont == nullptr) hr = E_FAIL;
        }
        if (SUCCEEDED(hr)) {
            fntSelectInto(&rasterizer);
            fntPackGlyphs(rasterizer.hDC, m_dwTexW, m_dwTexH, m_afGlyphRect);
            hr = fntCopyGlyphAlpha(m_pGlyphTexture, rasterizer.pBitmapBits, m_dwTexW, m_dwTexH);
        }
    }  // the rasterizer is deleted here, whatever came of it
    // Destroy releases the texture and leaves m_pDevice null, so the font stays unusable.
    if (FAILED(hr)) {
        Destroy();
        return hr;
    }
    // Only a complete load makes the font usable.
    m_pDevice = pd3dDevice;
    return S_OK;
}

// Needs a prior successful Load. Makes the dynamic default-pool vertex buffer and two state
// blocks, and runs again after each device reset.
HRESULT CTextureFont::Restore() {
    if (!m_pDevice) return E_FAIL;
    Invalidate();
    HRESULT hr = m_pDevice->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                               D3DPOOL_DEFAULT, &m_pVertexBuffer);
    if (FAILED(hr)) {
        m_pVertexBuffer = nullptr;
        return hr;
    }
    // Both blocks record the same states. The text block is applied before drawing. The saved
    // block is filled by CaptureStateBlock with the caller's values of those states and applied
    // afterwards to restore them.
    for (UINT which = 0; which < 2; which++) {
        m_pDevice->BeginStateBlock();
        RecordTextStates(m_pDevice, m_pGlyphTexture);
        if (which == 0)
            m_pDevice->EndStateBlock(&m_dwStateBlockSaved);
        else
            m_pDevice->EndStateBlock(&m_dwStateBlockText);
    }
    return S_OK;
}

// Releases only what a device reset loses. The glyph texture and m_pDevice stay for the next
// Restore.
HRESULT CTextureFont::Invalidate() {
    if (m_pVertexBuffer) m_pVertexBuffer->Release();
    m_pVertexBuffer = nullptr;
    if (m_pDevice) {
        if (m_dwStateBlockSaved) m_pDevice->DeleteStateBlock(m_dwStateBlockSaved);
        if (m_dwStateBlockText) m_pDevice->DeleteStateBlock(m_dwStateBlockText);
    }
    m_dwStateBlockSaved = 0;
    m_dwStateBlockText = 0;
    return S_OK;
}

// Leaves the vertex buffer and state blocks alone, so Invalidate must run first, as the destructor
// does.
HRESULT CTextureFont::Destroy() {
    if (m_pGlyphTexture) m_pGlyphTexture->Release();
    m_pGlyphTexture = nullptr;
    m_pDevice = nullptr;
    return S_OK;
}

// Drawing needs the vertex buffer and both state blocks, not only a device.
bool CTextureFont::Ready() const { return m_pDevice && m_pVertexBuffer && m_dwStateBlockSaved && m_dwStateBlockText; }

// Sizes are in texels and are not divided by m_fTexScale. The width is the widest row, and the
// height is one row plus one per line feed, so "ab\ncd" measures two rows high. Characters outside
// 32 to 126 add nothing, and E_FAIL comes back only for a null argument.
HRESULT CTextureFont::MeasureText(const char* strText, SIZE* pSize) {
    if (strText == nullptr || pSize == nullptr) return E_FAIL;
    float fRowWidth = 0.0f;
    // The space glyph's cell height stands for every row.
    float fRowHeight = (m_afGlyphRect[0][3] - m_afGlyphRect[0][1]) * m_dwTexH;
    float fWidth = 0.0f;
    float fHeight = fRowHeight;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(strText); *p; ++p) {
        const unsigned char c = *p;
        if (c == '\n') {
            fRowWidth = 0.0f;
            fHeight += fRowHeight;
        }
        if (c < ' ' || c > '~') continue;
        fRowWidth += (m_afGlyphRect[c - 32][2] - m_afGlyphRect[c - 32][0]) * m_dwTexW;
        if (fRowWidth > fWidth) fWidth = fRowWidth;
    }
    pSize->cx = static_cast<int>(fWidth);
    pSize->cy = static_cast<int>(fHeight);
    return S_OK;
}

// Sets what all three drawing operations share: the caller's states saved, the text states, the
// vertex format and buffer, and linear filtering when asked for.
void CTextureFont::BeginText(DWORD dwFvf, UINT uStride, DWORD dwFlags) {
    // The caller's values are captured before the text block overrides them.
    m_pDevice->CaptureStateBlock(m_dwStateBlockSaved);
    m_pDevice->ApplyStateBlock(m_dwStateBlockText);
    m_pDevice->SetVertexShader(dwFvf);
    m_pDevice->SetStreamSource(0, m_pVertexBuffer, uStride);
    // The filter changes are among the recorded states, so applying the saved block afterwards
    // undoes them too.
    if (dwFlags & D3DFONT_FILTERED) {
        m_pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        m_pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
}

// The batching walk of the drawing operations, from the first lock to the restored states. The pen
// starts at (x, y); a line feed sets x back and adds fLineStep to y. GlyphSize gives a glyph's
// width and height from its cell rectangle; PutQuad writes its six vertices and returns the next.
template <class Vertex, class GlyphSize, class PutQuad>
HRESULT CTextureFont::DrawGlyphs(const char* strText, float x, float y, float fLineStep, DWORD dwFlushVertices,
                                 GlyphSize glyphSize, PutQuad putQuad) {
    const float fStartX = x;
    Vertex* pVertices = nullptr;
    DWORD dwNumTriangles = 0;
    // On a failed lock the caller's states are restored here, as at the normal end.
    if (FAILED(m_pVertexBuffer->Lock(0, 0, reinterpret_cast<BYTE**>(&pVertices), D3DLOCK_DISCARD))) {
        m_pDevice->ApplyStateBlock(m_dwStateBlockSaved);
        return E_FAIL;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(strText); *p; ++p) {
        const unsigned char c = *p;
        // A line feed moves the pen, and the range test below then skips it as a character.
        if (c == '\n') {
            x = fStartX;
            y += fLineStep;
        }
        if (c < ' ' || c > '~') continue;
        const float tx1 = m_afGlyphRect[c - 32][0], ty1 = m_afGlyphRect[c - 32][1];
        const float tx2 = m_afGlyphRect[c - 32][2], ty2 = m_afGlyphRect[c - 32][3];
        const auto [w, h] = glyphSize(tx1, ty1, tx2, ty2);
        pVertices = putQuad(pVertices, x, y, w, h, tx1, ty1, tx2, ty2);
        dwNumTriangles += 2;
        // A failed relock stops the walk and clears the count, so nothing more is drawn, yet S_OK
        // is still returned.
        if (!fntFlushWhenFull(m_pDevice, m_pVertexBuffer, dwFlushVertices, &pVertices, &dwNumTriangles)) break;
        // The pen advances by the glyph's width only, with no extra spacing.
        x += w;
    }
    m_pVertexBuffer->Unlock();
    // Draws the last, partly filled batch.
    if (dwNumTriangles > 0) m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, dwNumTriangles);
    m_pDevice->ApplyStateBlock(m_dwStateBlockSaved);
    return S_OK;
}

// Sizes are in screen pixels at depth 0.9, starting from the pen's top left at (sx, sy).
HRESULT CTextureFont::Draw2DText(float sx, float sy, D3DCOLOR dwColor, const char* strText, DWORD dwFlags) {
    if (!Ready() || !strText) return E_FAIL;
    BeginText(kScreenFvf, sizeof(FontScreenVertex), dwFlags);
    const float fLineHeight = (m_afGlyphRect[0][3] - m_afGlyphRect[0][1]) * m_dwTexH;
    return DrawGlyphs<FontScreenVertex>(
        strText, sx, sy, fLineHeight, kScreenFlushVertices,
        [this](float tx1, float ty1, float tx2, float ty2) {
            // Glyph sizes are divided by the texture scale, so a shrunken texture still draws at
            // the requested size. An 8-texel cell at scale 0.5 draws 16 pixels wide.
            return std::pair{(tx2 - tx1) * m_dwTexW / m_fTexScale, (ty2 - ty1) * m_dwTexH / m_fTexScale};
        },
        [dwColor](FontScreenVertex* pVertices, float x, float y, float w, float h, float tx1, float ty1, float tx2,
                  float ty2) { return fntPutGlyphQuad(pVertices, x, y, w, h, 0.9f, dwColor, tx1, ty1, tx2, ty2); });
}

// x maps -1 to the viewport's left edge and 1 to its width. For a width of 640, x 0 starts at 320.
HRESULT CTextureFont::DrawScaledText(float x, float y, float z, float fXScale, float fYScale, D3DCOLOR dwColor,
                                     const char* strText, DWORD dwFlags) {
    if (!Ready() || !strText) return E_FAIL;
    BeginText(kScreenFvf, sizeof(FontScreenVertex), dwFlags);
    D3DVIEWPORT8 vp;
    m_pDevice->GetViewport(&vp);
    const float fLineHeight = (m_afGlyphRect[0][3] - m_afGlyphRect[0][1]) * m_dwTexH;
    const float sx = (x + 1.0f) * vp.Width / 2;
    const float sy = (y - 1.0f) * vp.Height / 2;
    // Scaled this way, the space glyph's cell comes out fYScale × vp.Height pixels tall. For
    // example, 0.05 on a 480-high viewport gives 24 pixels, which is also the line step passed
    // below. A zero cell height, as before Load, gives zero-sized glyphs.
    const float fXScaleNow = fLineHeight > 0 ? fXScale * vp.Height / fLineHeight : 0;
    const float fYScaleNow = fLineHeight > 0 ? fYScale * vp.Height / fLineHeight : 0;
    return DrawGlyphs<FontScreenVertex>(
        strText, sx, sy, fYScale * vp.Height, kScreenFlushVertices,
        [this, fXScaleNow, fYScaleNow](float tx1, float ty1, float tx2, float ty2) {
            return std::pair{(tx2 - tx1) * m_dwTexW * fXScaleNow, (ty2 - ty1) * m_dwTexH * fYScaleNow};
        },
        [z, dwColor](FontScreenVertex* pVertices, float x, float y, float w, float h, float tx1, float ty1, float tx2,
                     float ty2) { return fntPutGlyphQuad(pVertices, x, y, w, h, z, dwColor, tx1, ty1, tx2, ty2); });
}

HRESULT CTextureFont::Draw3DText(const char* strText, DWORD dwFlags) {
    if (!Ready() || !strText) return E_FAIL;
    BeginText(kWorldFvf, sizeof(FontWorldVertex), dwFlags);
    // Culling is turned off so the back of the text shows too.
    if (dwFlags & D3DFONT_TWOSIDED) m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    float x = 0.0f, y = 0.0f;
    if (dwFlags & D3DFONT_CENTERED) {
        SIZE sz;
        MeasureText(strText, &sz);
        // Centring converts MeasureText's texels to world units. A 200 by 32 texel block starts at
        // (-10, -1.6).
        x = -((static_cast<float>(sz.cx)) / 10.0f) / 2.0f;
        y = -((static_cast<float>(sz.cy)) / 10.0f) / 2.0f;
    }
    // Ten texels a world unit; lines go down the world's y axis.
    const float fLineStep = -((m_afGlyphRect[0][3] - m_afGlyphRect[0][1]) * m_dwTexH / 10.0f);
    // fntPutWorldGlyphQuad serves as PutQuad directly, since its parameters match.
    return DrawGlyphs<FontWorldVertex>(
        strText, x, y, fLineStep, kWorldFlushVertices,
        [this](float tx1, float ty1, float tx2, float ty2) {
            // World size is texels over 10 × scale, so a 20-texel cell at scale 1 is 2 units wide.
            return std::pair{(tx2 - tx1) * m_dwTexW / (10.0f * m_fTexScale),
                             (ty2 - ty1) * m_dwTexH / (10.0f * m_fTexScale)};
        },
        fntPutWorldGlyphQuad);
}
