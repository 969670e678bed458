// Texture creation and loading: probe, charge, decode, size for the device, resample, key, mip
// chain, pack.
#include "d3dx8/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "d3d8/formats.h"
#include "d3dx8/image/filebytes.h"
#include "d3dx8/image/imagecommon.h"
#include "d3dx8/image/imagedecode.h"
#include "d3dx8/image/imageprobe.h"
#include "d3dx8/mipchain.h"
#include "d3dx8/texturecache.h"
#include "win32/codepage.h"
#include "win32/loadsession.h"

namespace {

using Level = d3dx::ImageLevel;

// The smallest power of two not below v, with the loop stopping at 2^30 so the shift cannot
// overflow. 0 and 1 give 1; 300 gives 512.
UINT NextPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v && p < (1u << 30)) p <<= 1;
    return p;
}

// Each side halves with floor and never drops below 1. Counting goes on until both sides reach 1,
// so 256x64 gives 9 levels.
UINT FullChainLength(UINT w, UINT h) {
    UINT levels = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++levels;
    }
    return levels;
}

// Sizes and level count the device will accept for a request.
void FitToDevice(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* levels) {
    // The caps start zeroed. If they stay that way, no rounding, squaring or clamping below
    // applies.
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        *width = NextPowerOfTwo(*width);
        *height = NextPowerOfTwo(*height);
    }
    // Squaring comes after the power-of-two step, so both sides stay powers of two.
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) *width = *height = std::max(*width, *height);
    // A zero maximum means no limit on that side.
    if (caps.MaxTextureWidth) *width = std::min<UINT>(*width, caps.MaxTextureWidth);
    if (caps.MaxTextureHeight) *height = std::min<UINT>(*height, caps.MaxTextureHeight);
    const UINT full = FullChainLength(*width, *height);
    // Levels are counted from the final sizes. 300x200 on a POW2 device becomes 512x256 and 10
    // levels; a request above that count is cut to it.
    if (*levels == 0 || *levels == D3DX_DEFAULT || *levels > full) *levels = full;
}

// The top `bits` of one channel. For a green byte of 0x80 with bits = 5 this is 0x80 >> 3 = 16.
DWORD Bits(DWORD argb, int shift, int bits) { return ((argb >> shift) & 0xFF) >> (8 - bits); }

// Writes one texel in the texture's format; false for a format this loader cannot fill.
bool Pack(D3DFORMAT format, DWORD c, BYTE* p) {
    const DWORD a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    auto put16 = [p](DWORD v) { std::memcpy(p, &v, 2); };
    switch (format) {
        // The DWORD is copied in host byte order, which on a little-endian host is B, G, R, A in
        // memory.
        case D3DFMT_A8R8G8B8: std::memcpy(p, &c, 4); return true;
        case D3DFMT_X8R8G8B8: {
            const DWORD v = c | 0xFF000000u;
            std::memcpy(p, &v, 4);
            return true;
        }
        case D3DFMT_R8G8B8:
            p[0] = static_cast<BYTE>(b);
            p[1] = static_cast<BYTE>(g);
            p[2] = static_cast<BYTE>(r);
            return true;
        // Channels are cut, not rounded; opaque white packs to 0xFFFF.
        case D3DFMT_R5G6B5: put16(Bits(c, 16, 5) << 11 | Bits(c, 8, 6) << 5 | Bits(c, 0, 5)); return true;
        // The unused top bit is set to 1.
        case D3DFMT_X1R5G5B5: put16(0x8000 | Bits(c, 16, 5) << 10 | Bits(c, 8, 5) << 5 | Bits(c, 0, 5)); return true;
        case D3DFMT_A1R5G5B5:
            // The 1-bit alpha is on for alpha 0x80 and above.
            put16((a >= 0x80 ? 0x8000 : 0) | Bits(c, 16, 5) << 10 | Bits(c, 8, 5) << 5 | Bits(c, 0, 5));
            return true;
        case D3DFMT_A4R4G4B4:
            put16(Bits(c, 24, 4) << 12 | Bits(c, 16, 4) << 8 | Bits(c, 8, 4) << 4 | Bits(c, 0, 4));
            return true;
        case D3DFMT_X4R4G4B4: put16(0xF000 | Bits(c, 16, 4) << 8 | Bits(c, 8, 4) << 4 | Bits(c, 0, 4)); return true;
        case D3DFMT_R3G3B2:
            p[0] = static_cast<BYTE>(Bits(c, 16, 3) << 5 | Bits(c, 8, 3) << 2 | Bits(c, 0, 2));
            return true;
        case D3DFMT_A8: p[0] = static_cast<BYTE>(a); return true;
        // The weights sum to 256 and +128 rounds, so white gives (255 * 256 + 128) >> 8 = 255.
        case D3DFMT_L8: p[0] = static_cast<BYTE>((r * 77 + g * 150 + b * 29 + 128) >> 8); return true;
        case D3DFMT_A8L8:
            p[0] = static_cast<BYTE>((r * 77 + g * 150 + b * 29 + 128) >> 8);
            p[1] = static_cast<BYTE>(a);
            return true;
        // Unknown formats write nothing.
        default: return false;
    }
}

// The formats Pack can write: one texel packed to scratch tells.
bool CanPack(D3DFORMAT format) {
    BYTE scratch[4];
    // An unsupported format returns before writing, and 4 bytes cover the widest write.
    return Pack(format, 0, scratch);
}

// Locks the whole level and writes it row by row, stepping by Pitch, which may exceed width times
// bytes per texel.
HRESULT FillLevel(IDirect3DTexture8* texture, UINT index, D3DFORMAT format, const Level& level) {
    D3DLOCKED_RECT locked{};
    // A failed lock returns before anything is written and needs no unlock.
    if (const HRESULT hr = texture->LockRect(index, &locked, nullptr, 0); FAILED(hr)) return hr;
    const UINT bytes = d3d8::BytesPerPixel(format);
    for (UINT y = 0; y < level.height; ++y) {
        BYTE* row = static_cast<BYTE*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        const DWORD* texels = &level.texels[std::size_t{y} * level.width];
        // A8R8G8B8 rows are copied straight from the level.
        if (format == D3DFMT_A8R8G8B8) {  // the level's own layout
            std::memcpy(row, texels, std::size_t{level.width} * 4);
            continue;
        }
        // X8R8G8B8 forces the alpha byte to 0xFF, as Pack does.
        if (format == D3DFMT_X8R8G8B8) {
            for (UINT x = 0; x < level.width; ++x) {
                const DWORD v = texels[x] | 0xFF000000u;
                std::memcpy(row + std::size_t{x} * 4, &v, 4);
            }
            continue;
        }
        // Pack's result is not checked here: CreateFromImage refused any format that CanPack
        // rejects before any texture was made.
        for (UINT x = 0; x < level.width; ++x) Pack(format, texels[x], row + x * bytes);
    }
    // The unlock's result becomes the level's result.
    return texture->UnlockRect(index);
}

// Fills every level of `texture` from `top` (already of the texture's size).
HRESULT FillChain(IDirect3DTexture8* texture, D3DFORMAT format, Level top, DWORD mipFilter) {
    // The count the texture was made with, which may be the full chain.
    const DWORD levels = texture->GetLevelCount();
    const DWORD kind = mipFilter & 0xFFFF;
    Level next;
    for (DWORD i = 0; i < levels; ++i) {
        if (i > 0) {
            D3DSURFACE_DESC desc{};
            // Level sizes come from the texture itself. Each level is built from the one before
            // it, not from the top.
            texture->GetLevelDesc(i, &desc);
            // NONE is turned into POINT because every level must shrink; NONE would keep only the
            // top-left corner.
            d3dx::NextMipLevel(top, desc.Width, desc.Height, kind == D3DX_FILTER_NONE ? D3DX_FILTER_POINT : mipFilter,
                               &next);
            // After the swap the new level is `top`, and the old buffer sits in `next` for the
            // following level.
            std::swap(top, next);
        }
        // The first failed lock or unlock stops the chain.
        if (const HRESULT hr = FillLevel(texture, i, format, top); FAILED(hr)) return hr;
    }
    return D3D_OK;
}

// The decoder's format for D3DXIMAGE_INFO; anything not listed is reported as BMP.
D3DXIMAGE_FILEFORMAT FileFormatOf(d3dx::ImageFileFormat f) {
    switch (f) {
        case d3dx::ImageFileFormat::Jpeg: return D3DXIFF_JPG;
        case d3dx::ImageFileFormat::Tga: return D3DXIFF_TGA;
        case d3dx::ImageFileFormat::Png: return D3DXIFF_PNG;
        default: return D3DXIFF_BMP;
    }
}

// What a texture made from an image will be: the device's sizes, the full format, the filters.
struct TexturePlan {
    // Sizes and level count after FitToDevice.
    UINT width, height, levels;
    D3DFORMAT format;  // D3DFMT_UNKNOWN until the image's content says whether it has alpha
    // D3DX_DEFAULT already resolved to the loader's choices.
    DWORD filter, mipFilter;
};

// From the image's size alone, as its header gives it: what the texture will hold is known
// before the image is decoded.
TexturePlan PlanTexture(IDirect3DDevice8* device, const d3dx::ImageHeader& header, UINT width, UINT height, UINT levels,
                        D3DFORMAT format, DWORD filter, DWORD mipFilter) {
    // 0 or D3DX_DEFAULT takes the size from the header.
    if (width == 0 || width == D3DX_DEFAULT) width = header.width;
    if (height == 0 || height == D3DX_DEFAULT) height = header.height;
    FitToDevice(device, &width, &height, &levels);
    // The default filter is TRIANGLE with the DITHER flag; the default mip filter is BOX.
    if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;
    if (mipFilter == D3DX_DEFAULT) mipFilter = D3DX_FILTER_BOX;
    return TexturePlan{width, height, levels, format, filter, mipFilter};
}

// Acts only when the caller left the format unknown. A colour key needs alpha because keyed texels
// become zero alpha: an opaque image with key 0xFFFF00FF gets A8R8G8B8.
void SettleFormat(TexturePlan* plan, const d3dx::DecodedImage& image, D3DCOLOR colorKey) {
    if (plan->format == D3DFMT_UNKNOWN)
        plan->format = image.hasAlpha || colorKey != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

// Texels of every level of the chain.
std::uint64_t ChainTexels(const TexturePlan& plan) {
    // Halves each side as FullChainLength does. 256x256 with 9 levels sums 65536 + 16384 + ... + 1
    // = 87381. The 64-bit sum keeps large chains from overflowing.
    std::uint64_t texels = 0;
    UINT w = plan.width, h = plan.height;
    for (UINT i = 0; i < plan.levels; ++i) {
        texels += std::uint64_t{w} * h;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return texels;
}

// Describes the source image as decoded: its size, one level, and a format chosen by alpha alone,
// whatever the plan says.
D3DXIMAGE_INFO InfoOf(const d3dx::DecodedImage& image) {
    return D3DXIMAGE_INFO{image.width,
                          image.height,
                          1,
                          1,
                          image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                          D3DRTYPE_TEXTURE,
                          FileFormatOf(image.format)};
}

// Takes the decoded texels, keys and resamples them, creates the texture (through a system-memory
// copy for default-pool, non-dynamic textures), and fills every level. On failure it releases what
// it made and leaves *out untouched.
HRESULT CreateFromImage(IDirect3DDevice8* device, d3dx::DecodedImage&& image, const TexturePlan& plan, DWORD usage,
                        D3DPOOL pool, D3DCOLOR colorKey, IDirect3DTexture8** out) {
    const UINT width = plan.width, height = plan.height;
    // An unsupported format is refused before any texture exists.
    if (!CanPack(plan.format)) return D3DERR_INVALIDCALL;

    // The decoded texels become the top level itself; only a change of size makes a second image.
    Level top{image.width, image.height, std::move(image.texels)};
    // The match compares all 32 bits, alpha included. Keying before resampling lets the filter
    // blend keyed texels as transparent black.
    if (colorKey != 0)
        for (DWORD& t : top.texels)
            if (t == colorKey) t = 0;
    if (top.width != width || top.height != height) top = d3dx::Resample(top, width, height, plan.filter);

    // Default-pool textures cannot be locked: fill a system-memory copy and hand it over.
    const bool staged = pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC);
    IDirect3DTexture8* texture = nullptr;
    if (const HRESULT hr = device->CreateTexture(width, height, plan.levels, usage, plan.format, pool, &texture);
        FAILED(hr))
        return hr;
    IDirect3DTexture8* fill = texture;
    // The staging copy has the same sizes, levels and format, usage 0, in system memory. If it
    // cannot be made, the first texture is released.
    if (staged) {
        if (const HRESULT hr =
                device->CreateTexture(width, height, plan.levels, 0, plan.format, D3DPOOL_SYSTEMMEM, &fill);
            FAILED(hr)) {
            texture->Release();
            return hr;
        }
    }
    // Starts as E_OUTOFMEMORY, so an allocation failure inside FillChain is reported as that.
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = FillChain(fill, plan.format, std::move(top), plan.mipFilter);
    } catch (const std::bad_alloc&) {
    }
    // Copies to the device texture only after every level filled.
    if (SUCCEEDED(hr) && staged) hr = device->UpdateTexture(fill, texture);
    // The staging copy is released whether or not the copy succeeded.
    if (staged) fill->Release();
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *out = texture;
    return D3D_OK;
}

// No image larger than the device's largest texture is decoded: it could only be shrunk.
d3dx::DecodeLimits LimitsFor(IDirect3DDevice8* device, std::string* refusal) {
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    // The larger of the two maxima; if the caps give none, the decoder's own maximum applies.
    const UINT side = std::max<UINT>(caps.MaxTextureWidth, caps.MaxTextureHeight);
    // The decoder can write its reason for a refusal through `refusal`.
    return d3dx::DecodeLimits{side ? side : d3dx::kMaxImageDimension, refusal};
}

// An image refused as too large says why, as a refused mesh does; missing and damaged files
// are the caller's to report.
HRESULT ReportRefusal(HRESULT hr, const char* what, const std::string& refusal) {
    // Only kImageTooLarge writes a line; every other result passes back silently.
    if (hr == d3dx::kImageTooLarge) {
        const std::string line = std::string(what) + ": texture refused: " +
                                 (refusal.empty() ? std::string("the image is too large") : refusal) + "\n";
        OutputDebugStringA(line.c_str());
    }
    return hr;
}

// A file of a load refused for its size or the budget: its line, and the load stops (every
// further load of it fails at once, without a word).
HRESULT RefuseFile(const char* file, const std::string& refusal) {
    ReportRefusal(d3dx::kImageTooLarge, file, refusal);
    // Marks the current load as refused, so later calls see LoadStopped.
    win32::NoteLoadRefusal();
    return d3dx::kImageTooLarge;
}

HRESULT ReportOutOfMemory(const char* what) {
    const std::string line = std::string(what) + ": texture refused: not enough memory to load it\n";
    OutputDebugStringA(line.c_str());
    return E_OUTOFMEMORY;
}

// Uses the request as given, before defaults are resolved: D3DX_DEFAULT and an explicit equal size
// make different keys.
d3dx::FileTextureKey KeyOf(IDirect3DDevice8* device, const win32::FileIdentity& file, UINT width, UINT height,
                           UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                           D3DCOLOR colorKey) {
    return d3dx::FileTextureKey{device, file, width, height, levels, usage, format, pool, filter, mipFilter, colorKey};
}

// A file's texels charged to a device, taken back unless handed to the texture made.
class FileCharge {
public:
    FileCharge(IDirect3DDevice8* device, const win32::FileIdentity& file, std::uint64_t texels)
        : device_(device), file_(file), texels_(texels) {
        // held_ and added_ are filled even when the charge is refused, so Refusal can state the
        // numbers.
        made_ = d3dx::ChargeFileTexels(device, file, texels, &held_, &added_);
    }
    ~FileCharge() {
        // An early return or exception gives the texels back unless Hand was called.
        if (made_) d3dx::DischargeFileTexels(device_, file_, texels_);
    }
    FileCharge(const FileCharge&) = delete;
    FileCharge& operator=(const FileCharge&) = delete;

    bool Made() const { return made_; }
    // Passes the charge on, here to AddFileTexture, so the destructor does nothing.
    std::uint64_t Hand() {
        made_ = false;
        return texels_;
    }
    // Says, for example, "its 87381 texels would bring the textures loaded from files to …"
    // followed by the held total and the budget.
    std::string Refusal() const {
        return "its " + std::to_string(added_) + " texels would bring the textures loaded from files to " +
               std::to_string(held_ + added_) + ", beyond the " + std::to_string(d3dx::FileTextureTexelBudget()) +
               " a device may hold";
    }

private:
    IDirect3DDevice8* device_;
    win32::FileIdentity file_;
    std::uint64_t texels_;
    std::uint64_t held_ = 0, added_ = 0;
    bool made_ = false;
};

// The file's header as probed once per load: from the load's memory, or read now and remembered.
std::shared_ptr<const d3dx::ImageFileVerdict> LookAt(std::FILE* file, const win32::FileIdentity& identity) {
    // A remembered verdict is reused, so the header is not read again.
    if (auto known = d3dx::RecallImageFile(identity)) return known;
    auto verdict = std::make_shared<d3dx::ImageFileVerdict>();
    // The device's own limit on the sides is judged apart: what is remembered holds for any device.
    verdict->failure = d3dx::ProbeImage(d3dx::FileByteSource(::fileno(file), identity.size), &verdict->header,
                                        d3dx::DecodeLimits{d3dx::kMaxImageDimension, &verdict->refusal});
    // Remembered even when the probe failed, so later loads of the file fail here without reading
    // it.
    d3dx::RememberImageFile(identity, verdict);
    return verdict;
}

// Keeps the probed header and refusal but replaces the failure, so the next LookAt of this
// identity returns it at once.
void RememberFailure(const win32::FileIdentity& identity, const d3dx::ImageFileVerdict& probed, HRESULT failure) {
    auto verdict = std::make_shared<d3dx::ImageFileVerdict>(probed);
    verdict->failure = failure;
    d3dx::RememberImageFile(identity, std::move(verdict));
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice8* pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
    if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // 0 or D3DX_DEFAULT gives 256 on each side before the device's rules apply.
    if (Width == 0 || Width == D3DX_DEFAULT) Width = 256;
    if (Height == 0 || Height == D3DX_DEFAULT) Height = 256;
    // MipLevels 0 or D3DX_DEFAULT becomes the full chain for the fitted size.
    FitToDevice(pDevice, &Width, &Height, &MipLevels);
    if (Format == D3DFMT_UNKNOWN) Format = D3DFMT_A8R8G8B8;
    // Creates the texture without filling it.
    return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* pDevice, LPCVOID pSrcData, UINT SrcDataSize, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                            DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY* /*pPalette*/, IDirect3DTexture8** ppTexture) {
    if (!pDevice || !pSrcData || !ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // A stopped load refuses memory images too, though they never stop one.
    if (win32::LoadStopped()) return E_FAIL;
    try {
        d3dx::DecodedImage image;
        std::string refusal;
        // Decodes in full with no budget charge; the device's largest side is the only size limit.
        const HRESULT hr =
            d3dx::DecodeImage(static_cast<const BYTE*>(pSrcData), SrcDataSize, &image, LimitsFor(pDevice, &refusal));
        if (FAILED(hr)) return ReportRefusal(hr, "image in memory", refusal);
        if (pSrcInfo) *pSrcInfo = InfoOf(image);
        // The header is taken from the decoded image itself, since no probe came first.
        TexturePlan plan = PlanTexture(pDevice, d3dx::ImageHeader{image.format, image.width, image.height}, Width,
                                       Height, MipLevels, Format, Filter, MipFilter);
        SettleFormat(&plan, image, ColorKey);
        return CreateFromImage(pDevice, std::move(image), plan, Usage, Pool, ColorKey, ppTexture);
    } catch (const std::bad_alloc&) {
        return ReportOutOfMemory("image in memory");
    }
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* /*pPalette*/, IDirect3DTexture8** ppTexture) {
    if (!pDevice || !pSrcFile || !ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // A load that refused a file has stopped: the level is refused as a whole, so nothing after
    // the refusal is worth opening.
    if (win32::LoadStopped()) return E_FAIL;
    try {
        // fclose runs on every return and on every exception.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(d3dx::OpenLoaderFile(pSrcFile), &std::fclose);
        if (!file) return E_FAIL;
        win32::FileIdentity identity;
        // The identity serves as the cache key, the verdict key and the budget key.
        if (!win32::IdentifyFile(file.get(), &identity)) return E_FAIL;
        // A file and a request already loaded on this device are the same texture.
        const d3dx::FileTextureKey key =
            KeyOf(pDevice, identity, Width, Height, MipLevels, Usage, Format, Pool, Filter, MipFilter, ColorKey);
        // Reuses a live texture already made for the same key; pSrcInfo gets the info stored with
        // it.
        if (IDirect3DTexture8* texture = d3dx::FindFileTexture(key, pSrcInfo)) {
            *ppTexture = texture;
            return D3D_OK;
        }

        // Its size and header first: a file refused there is never read.
        const auto verdict = LookAt(file.get(), identity);
        // A refusal remembered from an earlier probe still stops the load, and still logs its
        // line.
        if (verdict->failure == d3dx::kImageTooLarge) return RefuseFile(pSrcFile, verdict->refusal);
        if (FAILED(verdict->failure)) return verdict->failure;
        std::string refusal;
        // The remembered verdict holds for any device, so this device's largest side is checked
        // here.
        if (FAILED(d3dx::detail::CheckImageSide(verdict->header.width, verdict->header.height,
                                                LimitsFor(pDevice, &refusal))))
            return RefuseFile(pSrcFile, refusal);

        // Then its texels against the device's budget, still without decoding it.
        TexturePlan plan = PlanTexture(pDevice, verdict->header, Width, Height, MipLevels, Format, Filter, MipFilter);
        // Charges the planned chain before decoding. The destructor gives it back on any failure
        // below.
        FileCharge charge(pDevice, identity, ChainTexels(plan));
        if (!charge.Made()) return RefuseFile(pSrcFile, charge.Refusal());

        d3dx::DecodedImage image;
        {
            // Reads the whole file, sized from its identity.
            std::vector<BYTE> bytes(static_cast<std::size_t>(identity.size));
            if (!d3dx::FileByteSource(::fileno(file.get()), identity.size).Read(0, bytes.size(), bytes.data()))
                return E_FAIL;
            if (const HRESULT hr = d3dx::DecodeImage(bytes.data(), bytes.size(), &image, LimitsFor(pDevice, &refusal));
                FAILED(hr)) {
                // A too-large decode refuses the file but is not remembered as damaged.
                if (hr == d3dx::kImageTooLarge) return RefuseFile(pSrcFile, refusal);
                RememberFailure(identity, *verdict, hr);  // a damaged file is not decoded again
                return hr;
            }
        }
        // The file changed after the probe; remembering the failure keeps later loads from
        // decoding it again.
        if (image.width != verdict->header.width || image.height != verdict->header.height) {
            RememberFailure(identity, *verdict, d3dx::kImageInvalidData);  // changed since it was probed
            return d3dx::kImageInvalidData;
        }
        const D3DXIMAGE_INFO info = InfoOf(image);
        if (pSrcInfo) *pSrcInfo = info;
        SettleFormat(&plan, image, ColorKey);
        IDirect3DTexture8* texture = nullptr;
        if (const HRESULT hr = CreateFromImage(pDevice, std::move(image), plan, Usage, Pool, ColorKey, &texture);
            FAILED(hr))
            return hr;
        // The cache now holds the charge and gives it back when the texture's last reference goes.
        d3dx::AddFileTexture(key, texture, charge.Hand(), info);
        *ppTexture = texture;
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return ReportOutOfMemory(pSrcFile);
    }
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, IDirect3DTexture8** ppTexture) {
    // Default sizes, levels and filters, format from the file, managed pool, no colour key.
    return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}
