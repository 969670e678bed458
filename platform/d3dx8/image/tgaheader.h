// A Targa file's header, read and judged once for the header probe and the decoder alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3dx8/image/imagedecode.h"

namespace d3dx {

constexpr std::size_t kTgaHeaderBytes = 18;

// Image types: colour-mapped (1), true-colour (2) and grey (3), each also run-length encoded
// (9, 10, 11).
enum class TgaKind : unsigned { ColourMapped = 1, TrueColour = 2, Grey = 3 };

struct TgaHeader {
    unsigned idLength = 0;
    bool hasMap = false;
    TgaKind kind = TgaKind::TrueColour;
    bool rle = false;
    unsigned mapFirst = 0, mapLength = 0, mapEntryBits = 0;
    unsigned width = 0, height = 0;
    unsigned depth = 0;            // bits per pixel
    unsigned descriptor = 0;       // alpha bits, horizontal and vertical order
    std::uint64_t mapOffset = 0;   // after the header and the image's id
    std::uint64_t dataOffset = 0;  // after the colour map

    unsigned MapEntryBytes() const { return (mapEntryBits + 7) / 8; }
    unsigned PixelBytes() const { return (depth + 7) / 8; }
};

// Reads the header from the first `size` bytes of a file; false when it is cut short or
// declares an image no decoder takes (an unknown type, a depth the type does not allow, a
// colour-mapped image without its map, or an empty image).
bool ParseTgaHeader(const BYTE* data, std::size_t size, TgaHeader* out);

// Whether a file of `fileSize` bytes can hold the colour map and the pixels: every pixel raw,
// or for a run-length coded image one packet header at the least for every 128 pixels.
bool TgaPixelsCovered(const TgaHeader& header, std::uint64_t fileSize);

}  // namespace d3dx
