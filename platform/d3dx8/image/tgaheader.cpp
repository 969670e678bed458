/*
 * Reads the 18-byte Targa header into a TgaHeader, refusing any type, depth or map combination no
 * decoder takes, and records where the colour map and the pixels begin; TgaPixelsCovered then
 * weighs the file's size against the least its pixels need, so a short file is refused before
 * anything is allocated.
 */
#include "d3dx8/image/tgaheader.h"

#include "d3dx8/image/imagecommon.h"

namespace d3dx {

using detail::ReadU16;

bool ParseTgaHeader(const BYTE* data, std::size_t size, TgaHeader* out) {
    *out = TgaHeader{};
    if (!data || size < kTgaHeaderBytes) return false;
    const unsigned mapType = data[1], type = data[2];
    const bool rle = type >= 9;
    const unsigned base = rle ? type - 8 : type;
    // Only types 1 to 3 and 9 to 11 pass; base folds a run-length type onto its raw kind, so type
    // 10 gives base 2, true-colour.
    if (base < 1 || base > 3 || (type > 3 && type < 9) || type > 11) return false;
    // A colour-mapped image must declare a map; other kinds may carry one, and dataOffset still
    // steps over it.
    if (mapType > 1 || (base == 1 && mapType != 1)) return false;

    TgaHeader h;
    h.idLength = data[0];
    h.hasMap = mapType == 1;
    h.kind = static_cast<TgaKind>(base);
    h.rle = rle;
    h.mapFirst = ReadU16(data + 3);
    h.mapLength = ReadU16(data + 5);
    h.mapEntryBits = data[7];
    h.width = ReadU16(data + 12);
    h.height = ReadU16(data + 14);
    h.depth = data[16];
    h.descriptor = data[17];
    const unsigned depth = h.depth, mapBits = h.mapEntryBits;
    switch (h.kind) {
        case TgaKind::ColourMapped:
            if (depth != 8 && depth != 16) return false;
            if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
            break;
        case TgaKind::TrueColour:
            if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
            break;
        case TgaKind::Grey:
            if (depth != 8 && depth != 16) return false;
            break;
    }
    if (h.width == 0 || h.height == 0) return false;
    h.mapOffset = kTgaHeaderBytes + h.idLength;
    h.dataOffset = h.mapOffset + (h.hasMap ? std::uint64_t{h.MapEntryBytes()} * h.mapLength : 0);
    *out = h;
    return true;
}

bool TgaPixelsCovered(const TgaHeader& header, std::uint64_t fileSize) {
    if (header.dataOffset > fileSize) return false;
    const std::uint64_t bytes = header.PixelBytes(), total = std::uint64_t{header.width} * header.height;
    // One packet covers at most 128 pixels, so 1000 three-byte pixels need at least 8 packets of a
    // header and one pixel: 32 bytes.
    const std::uint64_t least = header.rle ? (total + 127) / 128 * (1 + bytes) : total * bytes;
    // dataOffset was checked against fileSize first, so this subtraction cannot wrap.
    return least <= fileSize - header.dataOffset;
}

}  // namespace d3dx
