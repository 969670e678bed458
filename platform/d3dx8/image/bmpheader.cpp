/*
 * Parses a bitmap's file and info headers into a BmpHeader and judges whether a file of a given
 * length can hold the pixels they declare. The header probe and DecodeBmp both call ParseBmpHeader
 * on the same leading bytes, so they accept and refuse the same files. BmpPixelsCovered then lets
 * them refuse a short file before anything is allocated for its image.
 */
#include "d3dx8/image/bmpheader.h"

#include "d3dx8/image/imagecommon.h"

namespace d3dx {

using detail::ReadU16;
using detail::ReadU32;

bool ParseBmpHeader(const BYTE* data, std::size_t size, BmpHeader* out) {
    *out = BmpHeader{};
    // Eighteen bytes are the least needed to read the pixel offset at 10 and the info size at 14.
    if (!data || size < kBmpFileHeaderBytes + 4 || data[0] != 'B' || data[1] != 'M') return false;
    BmpHeader h;
    h.pixelOffset = ReadU32(data + 10);
    h.infoSize = ReadU32(data + 14);
    // Refusing every other size, together with the next check, keeps each fixed-offset read of the
    // info header inside the buffer.
    if (h.infoSize != 12 && (h.infoSize < 40 || h.infoSize > 124)) return false;
    if (kBmpFileHeaderBytes + h.infoSize > size) return false;
    const BYTE* info = data + kBmpFileHeaderBytes;

    std::int64_t width, height;
    if (h.infoSize == 12) {
        width = ReadU16(info + 4);
        // The core header stores the width unsigned but the height signed, so a top-down core
        // bitmap is also possible.
        height = static_cast<std::int16_t>(ReadU16(info + 6));
        h.bpp = ReadU16(info + 10);
    } else {
        width = static_cast<std::int32_t>(ReadU32(info + 4));
        height = static_cast<std::int32_t>(ReadU32(info + 8));
        h.bpp = ReadU16(info + 14);
        h.compression = ReadU32(info + 16);
        h.colorsUsed = ReadU32(info + 32);
    }
    h.topDown = height < 0;
    // Negating in 64 bits keeps a stored height of INT32_MIN from overflowing.
    if (h.topDown) height = -height;
    if (width <= 0 || height <= 0) return false;
    h.width = static_cast<std::uint64_t>(width);
    h.height = static_cast<std::uint64_t>(height);

    const unsigned bpp = h.bpp;
    // A core header leaves compression at kBiRgb, so only its depth is checked.
    switch (h.compression) {
        case kBiRgb:
            if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
            break;
        case kBiRle8:
            if (bpp != 8) return false;
            break;
        case kBiRle4:
            if (bpp != 4) return false;
            break;
        case kBiBitfields:
        case kBiAlphaBitfields:
            if (bpp != 16 && bpp != 32) return false;
            break;
        default: return false;
    }
    *out = h;
    return true;
}

bool BmpPixelsCovered(const BmpHeader& header, std::uint64_t fileSize) {
    // This also keeps the subtraction below from wrapping.
    if (header.pixelOffset >= fileSize) return false;
    const std::uint64_t available = fileSize - header.pixelOffset;
    // A run codes at most 255 pixels in two bytes; rows are stored whole, padded to four bytes.
    if (header.Rle()) return header.width * header.height / 128 <= available;
    // A 3-texel, 24-bit row is 72 bits, and (72 + 31) / 32 * 4 gives 12 bytes.
    const std::uint64_t stride = (header.width * header.bpp + 31) / 32 * 4;
    return stride * header.height <= available;
}

}  // namespace d3dx
