// Windows bitmaps: core and info headers (up to the fifth version), 1/4/8-bit palettes,
// 16/24/32-bit direct colour with default or explicit bit fields, RLE8 and RLE4, both row orders.
#include <algorithm>
#include <array>
#include <bit>

#include "d3dx8/image/bmpheader.h"
#include "d3dx8/image/imagecommon.h"

namespace d3dx {
namespace {

using detail::ReadU16;
using detail::ReadU32;

// One colour channel as a mask of a packed pixel.
struct Channel {
    DWORD mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;

    explicit Channel(DWORD m = 0) : mask(m) {
        if (m == 0) return;
        shift = static_cast<unsigned>(std::countr_zero(m));
        bits = static_cast<unsigned>(std::popcount(m));
    }
    DWORD Extract(DWORD pixel) const {
        if (mask == 0) return 0;
        const DWORD value = (pixel & mask) >> shift;
        if (bits > 8) return (value >> (bits - 8)) & 0xFF;
        return detail::ExpandBits(value, bits);
    }
};

// Where decoded pixels go: file rows are counted from the first stored row, which is the
// bottom one unless the height was negative.
struct Target {
    DecodedImage* image;
    bool topDown;
    void Put(std::uint64_t x, std::uint64_t fileRow, DWORD colour) const {
        if (x >= image->width || fileRow >= image->height) return;
        const std::uint64_t y = topDown ? fileRow : image->height - 1 - fileRow;
        image->texels[static_cast<std::size_t>(y * image->width + x)] = colour;
    }
    // How many of `count` texels from column x land inside the row: the rest are clipped
    // unvisited, so a file of long runs costs no more than its bytes and the image.
    unsigned InRow(std::uint64_t x, unsigned count) const {
        return x >= image->width ? 0u : static_cast<unsigned>(std::min<std::uint64_t>(count, image->width - x));
    }
};

using Palette = std::array<DWORD, 256>;

// The high nibble holds the first of two 4-bit pixels.
BYTE Nibble(BYTE b, std::uint64_t i) { return static_cast<BYTE>((i & 1) ? (b & 0x0F) : (b >> 4)); }

HRESULT DecodeRle(const BYTE* data, std::size_t size, std::size_t offset, bool four, const Palette& palette,
                  const Target& target) {
    std::uint64_t x = 0, row = 0;
    std::size_t p = offset;
    auto need = [&](std::size_t n) { return p + n <= size; };
    while (true) {
        if (!need(2)) return kImageInvalidData;  // ran out before the end-of-bitmap code
        const BYTE count = data[p], value = data[p + 1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0, n = target.InRow(x, count); i < n; ++i)
                target.Put(x + i, row, palette[four ? Nibble(value, i) : value]);
            x += count;
            continue;
        }
        switch (value) {
            case 0:
                x = 0;
                ++row;
                break;
            case 1: return S_OK;
            case 2:
                if (!need(2)) return kImageInvalidData;
                x += data[p];
                row += data[p + 1];
                p += 2;
                break;
            default: {
                const std::size_t bytes = four ? (value + 1u) / 2u : value;
                const std::size_t padded = (bytes + 1u) & ~std::size_t{1};
                if (!need(bytes)) return kImageInvalidData;
                for (unsigned i = 0, n = target.InRow(x, value); i < n; ++i)
                    target.Put(x + i, row, palette[four ? Nibble(data[p + i / 2], i) : data[p + i]]);
                x += value;
                p += need(padded) ? padded : bytes;
                break;
            }
        }
        if (row > target.image->height) return S_OK;  // everything further would be clipped
    }
}

// The channels of 16- and 32-bit pixels: five bits each, or a byte each, unless the file
// gives bit fields.
struct Channels {
    Channel red, green, blue, alpha;
};

Channels DefaultChannels(unsigned bpp) {
    if (bpp == 16) return {Channel(0x7C00u), Channel(0x03E0u), Channel(0x001Fu), Channel()};
    return {Channel(0x00FF0000u), Channel(0x0000FF00u), Channel(0x000000FFu), Channel()};
}

// Bit fields sit inside the longer headers, or right after the 40-byte one, where they push
// the palette back.
HRESULT ReadBitFields(const BYTE* data, std::size_t size, const BmpHeader& header, Channels* channels,
                      std::size_t* paletteOffset) {
    const DWORD compression = header.compression;
    if (compression != kBiBitfields && compression != kBiAlphaBitfields) return S_OK;
    const BYTE* masks = data + kBmpFileHeaderBytes + 40;
    if (header.infoSize == 40) {
        const std::size_t count = compression == kBiAlphaBitfields ? 4 : 3;
        if (*paletteOffset + 4 * count > size) return kImageInvalidData;
        masks = data + *paletteOffset;
        *paletteOffset += 4 * count;
        if (count == 4) channels->alpha = Channel(ReadU32(masks + 12));
    } else if (header.infoSize < 52) {
        return kImageInvalidData;
    } else if (header.infoSize >= 56) {
        channels->alpha = Channel(ReadU32(masks + 12));
    }
    channels->red = Channel(ReadU32(masks));
    channels->green = Channel(ReadU32(masks + 4));
    channels->blue = Channel(ReadU32(masks + 8));
    return S_OK;
}

// Entries past those the file stores stay opaque black.
HRESULT ReadPalette(const BYTE* data, std::size_t size, const BmpHeader& header, std::size_t paletteOffset,
                    Palette* palette) {
    palette->fill(0xFF000000u);
    if (header.bpp > 8) return S_OK;
    const std::size_t entrySize = header.infoSize == 12 ? 3 : 4;
    std::size_t count = std::size_t{1} << header.bpp;
    if (header.colorsUsed != 0 && header.colorsUsed < count) count = header.colorsUsed;
    // Writers that store fewer entries than the depth allows still put the pixels after them.
    const DWORD pixelOffset = header.pixelOffset;
    if (pixelOffset > paletteOffset && (pixelOffset - paletteOffset) / entrySize < count)
        count = (pixelOffset - paletteOffset) / entrySize;
    if (paletteOffset + entrySize * count > size) return kImageInvalidData;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* e = data + paletteOffset + entrySize * i;
        (*palette)[i] = detail::Argb(0xFF, e[2], e[1], e[0]);
    }
    return S_OK;
}

// An image larger than its rows or codes could fill is refused before the allocation, so a
// huge header on a short file costs nothing; the size limit of the allocation still applies
// to files that really are this big.
HRESULT CheckPixelsCovered(const BmpHeader& header, std::size_t size) {
    if (header.pixelOffset >= size) return kImageInvalidData;
    if (BmpPixelsCovered(header, size)) return S_OK;
    if (header.width > kMaxImageDimension || header.height > kMaxImageDimension) return kImageTooLarge;
    return kImageInvalidData;
}

DWORD PixelAt(const BYTE* row, std::uint64_t x, unsigned bpp, const Palette& palette, const Channels& channels) {
    switch (bpp) {
        case 1: return palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        case 4: return palette[Nibble(row[x >> 1], x)];
        case 8: return palette[row[x]];
        case 24: return detail::Argb(0xFF, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        default: {
            const DWORD pixel = bpp == 16 ? ReadU16(row + 2 * x) : ReadU32(row + 4 * x);
            const DWORD a = channels.alpha.mask ? channels.alpha.Extract(pixel) : 0xFF;
            return detail::Argb(a, channels.red.Extract(pixel), channels.green.Extract(pixel),
                                channels.blue.Extract(pixel));
        }
    }
}

// Uncompressed rows, each padded to four bytes.
void DecodeRows(const BYTE* data, const BmpHeader& header, const Palette& palette, const Channels& channels,
                const Target& target) {
    const std::uint64_t stride = (header.width * header.bpp + 31) / 32 * 4;
    for (std::uint64_t r = 0; r < header.height; ++r) {
        const BYTE* row = data + header.pixelOffset + stride * r;
        for (std::uint64_t x = 0; x < header.width; ++x)
            target.Put(x, r, PixelAt(row, x, header.bpp, palette, channels));
    }
}

}  // namespace

HRESULT DecodeBmp(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits) {
    *out = DecodedImage{};
    BmpHeader header;
    if (!ParseBmpHeader(data, size, &header)) return kImageInvalidData;
    Channels channels = DefaultChannels(header.bpp);
    std::size_t paletteOffset = kBmpFileHeaderBytes + header.infoSize;
    if (const HRESULT hr = ReadBitFields(data, size, header, &channels, &paletteOffset); FAILED(hr)) return hr;
    Palette palette;
    if (const HRESULT hr = ReadPalette(data, size, header, paletteOffset, &palette); FAILED(hr)) return hr;
    if (const HRESULT hr = CheckPixelsCovered(header, size); FAILED(hr)) return hr;

    DecodedImage image;
    if (const HRESULT hr = detail::AllocateImage(header.width, header.height, ImageFileFormat::Bmp, limits, &image);
        FAILED(hr))
        return hr;
    image.hasAlpha = channels.alpha.mask != 0;
    const Target target{&image, header.topDown};
    if (!header.Rle()) {
        DecodeRows(data, header, palette, channels, target);
    } else if (const HRESULT hr =
                   DecodeRle(data, size, header.pixelOffset, header.compression == kBiRle4, palette, target);
               FAILED(hr)) {
        return hr;
    }
    *out = std::move(image);
    return S_OK;
}

}  // namespace d3dx
