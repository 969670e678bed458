// Image files decoded into one record that the texture loaders turn into surfaces.
//
// Every decoder works from a memory buffer, checks each read against it, and refuses images
// whose size would not fit the limits below, so a damaged file yields a failing result and
// never a read or write outside the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/wintypes.h"

namespace d3dx {

// Failure codes: the file's content is not an image we can read / the image is too large.
// The first has the value D3DX reports for invalid data.
constexpr HRESULT kImageInvalidData = MAKE_HRESULT(1, 0x876, 2905);
constexpr HRESULT kImageTooLarge = E_OUTOFMEMORY;

// Largest accepted width or height: the largest texture any of our devices makes. An image
// within it is at most 64 MB of texels; what a level's images hold together is bounded by the
// device's texel budget (texturecache.h), which the texture loader charges before it decodes.
constexpr UINT kMaxImageDimension = 4096;

// The largest file an image of width x height can come in: its texels at 8 bytes (a 16-bit RGBA
// PNG stored raw, or a TGA of single-pixel runs, comes close) and 16 MB of palettes, profiles,
// thumbnails and text. A file past this for the image its header declares, or past it for the
// largest image, is refused from its size and header alone.
constexpr std::uint64_t kImageFileSlackBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kMaxImageFileBytesPerTexel = 8;
constexpr std::uint64_t MaxImageFileBytes(std::uint64_t width, std::uint64_t height) {
    return width * height * kMaxImageFileBytesPerTexel + kImageFileSlackBytes;
}
constexpr std::uint64_t kMaxImageFileBytes = MaxImageFileBytes(kMaxImageDimension, kMaxImageDimension);

struct DecodeLimits {
    // No side beyond this (nor beyond kMaxImageDimension): the device's largest texture.
    UINT maxSide = kMaxImageDimension;
    // Receives why an image was refused as too large, for the caller's message.
    std::string* refusal = nullptr;
};

enum class ImageFileFormat { Unknown, Bmp, Tga, Png, Jpeg };

struct DecodedImage {
    UINT width = 0;
    UINT height = 0;
    // width x height texels 0xAARRGGBB, row 0 the image's top. Alpha is 0xFF throughout
    // when hasAlpha is false.
    std::vector<DWORD> texels;
    // The file carries alpha (PNG alpha channel or tRNS, TGA alpha bits, BMP alpha mask):
    // only such images become A8R8G8B8 textures, every other one X8R8G8B8.
    bool hasAlpha = false;
    ImageFileFormat format = ImageFileFormat::Unknown;

    DWORD At(UINT x, UINT y) const { return texels[std::size_t{y} * width + x]; }
};

// The format by content: BMP, PNG and JPEG by their signatures; TGA, which has none, when its
// header is plausible.
ImageFileFormat DetectImageFormat(const BYTE* data, std::size_t size);

HRESULT DecodeBmp(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits = {});
HRESULT DecodeTga(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits = {});
HRESULT DecodePng(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits = {});
HRESULT DecodeJpeg(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits = {});

// Probes the header (imageprobe.h), then decodes: every bound a header or a file's size can
// break is judged before anything is allocated for the image. `out` is left empty on failure.
HRESULT DecodeImage(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits = {});

// Through the platform's file layer: probes the file's size and header, then reads it whole and
// decodes it. A file that cannot be opened or read gives E_FAIL.
HRESULT DecodeImageFile(const char* fileName, DecodedImage* out, const DecodeLimits& limits = {});

}  // namespace d3dx
