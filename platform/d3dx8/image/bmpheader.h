// A Windows bitmap's file and info headers, read and judged once for the header probe and the
// decoder alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3dx8/image/imagedecode.h"

namespace d3dx {

constexpr DWORD kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// The file header, then the OS/2 core header (12 bytes) or a Windows info header (40 to 124).
constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::size_t kBmpMostHeaderBytes = kBmpFileHeaderBytes + 124;

struct BmpHeader {
    DWORD pixelOffset = 0;
    DWORD infoSize = 0;  // 12 for the core header
    std::uint64_t width = 0, height = 0;
    bool topDown = false;  // the height was stored negative
    unsigned bpp = 0;
    DWORD compression = kBiRgb;
    DWORD colorsUsed = 0;  // 0: as many as the depth allows

    bool Rle() const { return compression == kBiRle8 || compression == kBiRle4; }
};

// Reads the headers from the first `size` bytes of a file; false when they are cut short or
// declare an image no decoder takes (an empty one, or a depth its compression does not allow).
// At most kBmpMostHeaderBytes are looked at.
bool ParseBmpHeader(const BYTE* data, std::size_t size, BmpHeader* out);

// Whether a file of `fileSize` bytes can hold the pixels: the rows whole, or for a run-length
// coded image the codes of every pixel at the most a run can cover.
bool BmpPixelsCovered(const BmpHeader& header, std::uint64_t fileSize);

}  // namespace d3dx
