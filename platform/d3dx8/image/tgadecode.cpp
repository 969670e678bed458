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

}  // namespace

HRESULT DecodeTga(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits) {
    *out = DecodedImage{};
    TgaHeader header;
    if (!ParseTgaHeader(data, size, &header)) return kImageInvalidData;
    // The data must be able to cover the image before the image is allocated.
    if (!TgaPixelsCovered(header, size)) return kImageInvalidData;
    const unsigned width = header.width, height = header.height, depth = header.depth;
    const unsigned alphaBits = header.descriptor & 0x0F;
    const bool rightToLeft = (header.descriptor & 0x10) != 0, topOrigin = (header.descriptor & 0x20) != 0;

    // The colour map, when present, is skipped for images that do not index into it.
    std::vector<DWORD> map;
    bool alpha = false;
    if (header.kind == TgaKind::ColourMapped) {
        const unsigned entryBytes = header.MapEntryBytes(), mapBits = header.mapEntryBits;
        const bool mapAlpha = alphaBits > 0 && (mapBits == 32 || mapBits == 16);
        map.assign(header.mapFirst + header.mapLength, 0xFF000000u);
        for (unsigned i = 0; i < header.mapLength; ++i)
            map[header.mapFirst + i] = FromBytes(data + header.mapOffset + entryBytes * i, entryBytes, mapAlpha);
        alpha = mapAlpha;
    }
    if (header.kind == TgaKind::TrueColour) alpha = alphaBits > 0 && (depth == 32 || depth == 16);
    if (header.kind == TgaKind::Grey) alpha = depth == 16 && alphaBits > 0;
    const unsigned bytes = header.PixelBytes();
    const std::size_t total = std::size_t{width} * height;
    std::size_t p = static_cast<std::size_t>(header.dataOffset);

    DecodedImage image;
    HRESULT hr = detail::AllocateImage(width, height, ImageFileFormat::Tga, limits, &image);
    if (FAILED(hr)) return hr;
    image.hasAlpha = alpha;

    auto colourOf = [&](const BYTE* px) -> DWORD {
        switch (header.kind) {
            case TgaKind::ColourMapped: {
                const unsigned index = bytes == 1 ? px[0] : ReadU16(px);
                return index < map.size() ? map[index] : 0xFF000000u;
            }
            case TgaKind::TrueColour: return FromBytes(px, bytes, alpha);
            default: return Argb(bytes == 2 && alpha ? px[1] : 0xFF, px[0], px[0], px[0]);
        }
    };

    auto place = [&](std::size_t i, DWORD colour) {
        std::size_t x = i % width, row = i / width;
        if (rightToLeft) x = width - 1 - x;
        const std::size_t y = topOrigin ? row : height - 1 - row;
        image.texels[y * width + x] = colour;
    };
    if (!header.rle) {
        for (std::size_t i = 0; i < total; ++i) place(i, colourOf(data + p + i * bytes));
    } else {
        // Packets may run across rows.
        std::size_t i = 0;
        while (i < total) {
            if (p >= size) return kImageInvalidData;
            const BYTE packet = data[p++];
            const std::size_t count = (packet & 0x7F) + 1u;
            if (i + count > total) return kImageInvalidData;
            if (packet & 0x80) {
                if (p + bytes > size) return kImageInvalidData;
                const DWORD colour = colourOf(data + p);
                p += bytes;
                for (std::size_t k = 0; k < count; ++k) place(i++, colour);
            } else {
                if (p + count * bytes > size) return kImageInvalidData;
                for (std::size_t k = 0; k < count; ++k, p += bytes) place(i++, colourOf(data + p));
            }
        }
    }
    *out = std::move(image);
    return S_OK;
}

}  // namespace d3dx
