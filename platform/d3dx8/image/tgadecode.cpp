// Targa images: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11), raw or run-length
// encoded, 8 to 32 bits per pixel, either origin and either horizontal order.
#include <vector>

#include "d3dx8/image/imagecommon.h"
#include "d3dx8/image/tgaheader.h"

namespace d3dx {
namespace {

using detail::Argb;
using detail::ReadU16;

// A 15/16-bit pixel is A1R5G5B5; the alpha bit counts only when the file declares alpha bits.
DWORD From16(DWORD v, bool alpha) {
    const DWORD a = alpha ? ((v & 0x8000) ? 0xFF : 0) : 0xFF;
    return Argb(a, detail::ExpandBits((v >> 10) & 31, 5), detail::ExpandBits((v >> 5) & 31, 5),
                detail::ExpandBits(v & 31, 5));
}

DWORD FromBytes(const BYTE* p, unsigned bytes, bool alpha) {
    switch (bytes) {
        case 2: return From16(ReadU16(p), alpha);
        case 3: return Argb(0xFF, p[2], p[1], p[0]);
        default: return Argb(alpha ? p[3] : 0xFF, p[2], p[1], p[0]);
    }
}

// Whether the pixels, or the colour map they index, carry alpha the file declares bits for.
bool HasAlpha(const TgaHeader& header) {
    if ((header.descriptor & 0x0F) == 0) return false;
    switch (header.kind) {
        case TgaKind::ColourMapped: return header.mapEntryBits == 32 || header.mapEntryBits == 16;
        case TgaKind::TrueColour: return header.depth == 32 || header.depth == 16;
        case TgaKind::Grey: return header.depth == 16;
    }
    return false;
}

// Entries below the first one the file stores stay opaque black.
std::vector<DWORD> ReadColourMap(const BYTE* data, const TgaHeader& header, bool alpha) {
    const unsigned entryBytes = header.MapEntryBytes();
    std::vector<DWORD> map(header.mapFirst + header.mapLength, 0xFF000000u);
    for (unsigned i = 0; i < header.mapLength; ++i)
        map[header.mapFirst + i] = FromBytes(data + header.mapOffset + entryBytes * i, entryBytes, alpha);
    return map;
}

// How a stored pixel becomes a texel.
struct PixelReader {
    TgaKind kind;
    unsigned bytes;  // per stored pixel
    bool alpha;
    std::vector<DWORD> map;  // colour-mapped images only: the map is skipped for the others

    DWORD ColourOf(const BYTE* px) const {
        switch (kind) {
            case TgaKind::ColourMapped: {
                const unsigned index = bytes == 1 ? px[0] : ReadU16(px);
                return index < map.size() ? map[index] : 0xFF000000u;
            }
            case TgaKind::TrueColour: return FromBytes(px, bytes, alpha);
            default: return Argb(bytes == 2 && alpha ? px[1] : 0xFF, px[0], px[0], px[0]);
        }
    }
};

PixelReader ReaderFor(const BYTE* data, const TgaHeader& header) {
    PixelReader reader{header.kind, header.PixelBytes(), HasAlpha(header), {}};
    if (header.kind == TgaKind::ColourMapped) reader.map = ReadColourMap(data, header, reader.alpha);
    return reader;
}

// Where the i-th stored pixel goes, by the descriptor's horizontal and vertical order.
struct Placement {
    DecodedImage* image;
    bool rightToLeft, topOrigin;

    void Put(std::size_t i, DWORD colour) const {
        const std::size_t width = image->width, height = image->height;
        std::size_t x = i % width, row = i / width;
        if (rightToLeft) x = width - 1 - x;
        const std::size_t y = topOrigin ? row : height - 1 - row;
        image->texels[y * width + x] = colour;
    }
};

void DecodeRawPixels(const BYTE* pixels, const PixelReader& reader, const Placement& placement) {
    const std::size_t total = placement.image->texels.size();
    for (std::size_t i = 0; i < total; ++i) placement.Put(i, reader.ColourOf(pixels + i * reader.bytes));
}

// Packets may run across rows.
HRESULT DecodePackets(const BYTE* data, std::size_t size, std::size_t p, const PixelReader& reader,
                      const Placement& placement) {
    const std::size_t total = placement.image->texels.size(), bytes = reader.bytes;
    std::size_t i = 0;
    while (i < total) {
        if (p >= size) return kImageInvalidData;
        const BYTE packet = data[p++];
        const std::size_t count = (packet & 0x7F) + 1u;
        if (i + count > total) return kImageInvalidData;
        if (packet & 0x80) {
            if (p + bytes > size) return kImageInvalidData;
            const DWORD colour = reader.ColourOf(data + p);
            p += bytes;
            for (std::size_t k = 0; k < count; ++k) placement.Put(i++, colour);
        } else {
            if (p + count * bytes > size) return kImageInvalidData;
            for (std::size_t k = 0; k < count; ++k, p += bytes) placement.Put(i++, reader.ColourOf(data + p));
        }
    }
    return S_OK;
}

}  // namespace

HRESULT DecodeTga(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits) {
    *out = DecodedImage{};
    TgaHeader header;
    if (!ParseTgaHeader(data, size, &header)) return kImageInvalidData;
    // The data must be able to cover the image before the image is allocated.
    if (!TgaPixelsCovered(header, size)) return kImageInvalidData;
    const PixelReader reader = ReaderFor(data, header);

    DecodedImage image;
    if (const HRESULT hr = detail::AllocateImage(header.width, header.height, ImageFileFormat::Tga, limits, &image);
        FAILED(hr))
        return hr;
    image.hasAlpha = reader.alpha;
    const Placement placement{&image, (header.descriptor & 0x10) != 0, (header.descriptor & 0x20) != 0};
    const std::size_t pixels = static_cast<std::size_t>(header.dataOffset);
    if (!header.rle) {
        DecodeRawPixels(data + pixels, reader, placement);
    } else if (const HRESULT hr = DecodePackets(data, size, pixels, reader, placement); FAILED(hr)) {
        return hr;
    }
    *out = std::move(image);
    return S_OK;
}

}  // namespace d3dx
