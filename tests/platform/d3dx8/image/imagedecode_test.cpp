/*
 * Tests the BMP, TGA, PNG and JPEG decoders and the header probe. Each case builds a file with the
 * fixtures from a known layout, decodes it with DecodeImage, and compares the size, alpha flag and
 * texels with values worked out by hand or computed alongside the file. The same cases are then
 * cut short, randomly damaged, or given oversized headers; these must fail without leaving texels
 * behind. A replaced global operator new records the largest single allocation, so tests can check
 * that refused files reserved little. ProbeImage reads through a counting ByteSource, so the bytes
 * it reads can be bounded.
 */
#include "d3dx8/image/imagedecode.h"
#include "d3dx8/image/imageprobe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <random>
#include <string>

#include "imagefixtures.h"
#include "measured_child.h"
#include "scratch_file.h"

// The largest single allocation through operator new since it was last cleared: the decoders'
// texel buffers go through it, so a test can see what a file made them reserve.
std::atomic<std::size_t> g_largestAllocation{0};

// Raises g_largestAllocation to size with a compare-exchange loop. A failed exchange reloads seen,
// so the loop ends once the recorded value is at least size. A zero-byte request asks malloc for
// one byte, so a null result always means out of memory.
void* operator new(std::size_t size) {
    std::size_t seen = g_largestAllocation.load();
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is its match (the compiler cannot see that).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form ignores the size and frees exactly as the unsized one does.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using d3dx::DecodedImage;
using fixtures::Bytes;

// Opaque ARGB texels as the decoders produce them: red, green, blue, white and black.
constexpr DWORD R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;

// One expected decode: the file's bytes, its size, its texels in row-major order, and whether the
// decoder must report alpha.
struct Case {
    std::string name;
    Bytes file;
    UINT width, height;
    std::vector<DWORD> texels;  // row 0 first
    bool hasAlpha;
};

// The texel count is asserted before the loop, so the loop never indexes past image.texels.
void ExpectDecodes(const Case& c) {
    SCOPED_TRACE(c.name);
    DecodedImage image;
    ASSERT_EQ(d3dx::DecodeImage(c.file.data(), c.file.size(), &image), S_OK);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    ASSERT_EQ(image.texels.size(), c.texels.size());
    for (std::size_t i = 0; i < c.texels.size(); ++i) EXPECT_EQ(image.texels[i], c.texels[i]) << "texel " << i;
}

// 2 x 2 images: top row red, green; bottom row blue, white. Bottom-up files store the bottom first.
std::vector<Case> BmpCases() {
    // Palette entries are 0x00RRGGBB: index 0 black, 1 red, 2 green, 3 blue, 4 white.
    const std::vector<DWORD> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const std::vector<DWORD> rgbw = {R, G, B, W};
    using fixtures::BmpLayout;
    std::vector<Case> cases;
    // An empty texels argument selects rgbw, so most cases expect the 2 x 2 red, green, blue,
    // white image without alpha.
    auto add = [&](std::string name, BmpLayout layout, std::vector<DWORD> texels = {}, bool alpha = false, UINT w = 2,
                   UINT h = 2) {
        cases.push_back({std::move(name), fixtures::MakeBmp(layout), w, h, texels.empty() ? rgbw : texels, alpha});
    };
    // Rows are padded to 4 bytes. The bottom row 0x40 has bits 0,1 (blue, white), and the top row
    // 0x80 has bits 1,0 (white, blue), so from the top the image reads W, B, B, W.
    add("1-bit", {.bpp = 1, .palette = {0x0000FF, 0xFFFFFF}, .pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0}}, {W, B, B, W});
    // The bottom byte 0x34 holds indices 3 and 4 (blue, white), and the top byte 0x12 holds 1 and
    // 2 (red, green).
    add("4-bit", {.bpp = 4, .palette = pal, .pixels = {0x34, 0, 0, 0, 0x12, 0, 0, 0}});
    add("8-bit", {.bpp = 8, .palette = pal, .pixels = {3, 4, 0, 0, 1, 2, 0, 0}});
    // A 12-byte header selects the core header layout; the pixels match the 8-bit case.
    add("8-bit core header", {.headerSize = 12, .bpp = 8, .palette = pal, .pixels = {3, 4, 0, 0, 1, 2, 0, 0}});
    // Index 200 lies past the five palette entries, so the bottom row's second texel decodes as
    // black.
    add("8-bit index past the palette reads black", {.bpp = 8, .palette = pal, .pixels = {3, 200, 0, 0, 1, 2, 0, 0}},
        {R, G, B, K});
    // Little-endian 5-5-5 words: 0x001F blue, 0x7FFF white (bottom row), then 0x7C00 red, 0x03E0
    // green.
    add("16-bit 555", {.bpp = 16, .pixels = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}});
    // Compression 3 takes 5-6-5 masks: 0x001F blue, 0xFFFF white, 0xF800 red, 0x07E0 green.
    add("16-bit 565 bit fields", {.bpp = 16,
                                  .compression = 3,
                                  .masks = {0xF800, 0x07E0, 0x001F},
                                  .pixels = {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}});
    // Three BGR bytes per texel and two padding bytes per row: bottom row blue, white; top row
    // red, green.
    add("24-bit", {.bpp = 24, .pixels = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}});
    // A negative height stores the rows top-down, so red and green come first.
    add("24-bit top-down",
        {.height = -2, .bpp = 24, .pixels = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}});
    // The fourth bytes (0x12 to 0x78) are ignored and every texel stays opaque.
    add("32-bit BI_RGB ignores the fourth byte",
        {.bpp = 32, .pixels = {0xFF, 0, 0, 0x12, 0xFF, 0xFF, 0xFF, 0x34, 0, 0, 0xFF, 0x56, 0, 0xFF, 0, 0x78}});
    // Compression 6 reads masks that include alpha in the top byte. The bottom row is blue at 0x80
    // and opaque white; the top row is red at alpha 0 and green at 0x40.
    add("32-bit alpha bit fields after the header",
        {.bpp = 32,
         .compression = 6,
         .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         .pixels = {0xFF, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0x00, 0, 0xFF, 0, 0x40}},
        {0x00FF0000, 0x4000FF00, 0x800000FF, W}, true);
    // Gives the same texels as the case above, with the alpha mask carried in a 124-byte header
    // under compression 3.
    add("32-bit alpha mask in a version 5 header",
        {.headerSize = 124,
         .bpp = 32,
         .compression = 3,
         .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         .pixels = {0xFF, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0x00, 0, 0xFF, 0, 0x40}},
        {0x00FF0000, 0x4000FF00, 0x800000FF, W}, true);
    // The red mask is the low byte, so each texel's bytes read R, G, B. There is no alpha mask, so
    // the stray 9s leave the texels opaque.
    add("32-bit bit fields without alpha mask",
        {.headerSize = 56,
         .bpp = 32,
         .compression = 3,
         .masks = {0xFF, 0xFF00, 0xFF0000, 0},
         .pixels = {0, 0, 0xFF, 9, 0xFF, 0xFF, 0xFF, 9, 0xFF, 0, 0, 9, 0, 0xFF, 0, 9}});
    // Count and index pairs. The bottom row is 1 x blue, 1 x white, then end of line (0 0). The
    // top row is 2 x red, then end of bitmap (0 1).
    add("RLE8 runs", {.bpp = 8, .compression = 1, .palette = pal, .pixels = {1, 3, 1, 4, 0, 0, 2, 1, 0, 1}},
        {R, R, B, W});
    // In the 3-wide image, an absolute run of 3 (0 3) writes blue, white, blue and is padded to an
    // even length. After end of line, 1 x red is followed by a delta of one texel right (0 2 1 0)
    // and end of bitmap. The skipped top texels read black.
    add("RLE8 absolute run and delta",
        {.width = 3,
         .bpp = 8,
         .compression = 1,
         .palette = pal,
         .pixels = {0, 3, 3, 4, 3, 0, 0, 0, 1, 1, 0, 2, 1, 0, 0, 1}},
        {R, K, K, B, W, B}, false, 3, 2);
    // An absolute run of three nibbles (3, 4, 3) leaves the 2-wide bottom row blue, white. After
    // end of line, 2 texels alternate indices 1 and 2 for red, green.
    add("RLE4 runs and absolute",
        {.bpp = 4, .compression = 2, .palette = pal, .pixels = {0, 3, 0x34, 0x30, 0, 0, 2, 0x12, 0, 1}}, {R, G, B, W});
    // Runs longer than what is left of the row: the row takes its part, the rest is dropped.
    add("RLE8 runs past the row's end",
        {.bpp = 8, .compression = 1, .palette = pal, .pixels = {255, 1, 0, 0, 0, 5, 3, 3, 3, 3, 3, 0, 0, 1}},
        {B, B, R, R});
    // A run of 255 alternating 3 and 4 fills the bottom row with blue, white. After end of line,
    // an absolute run of five nibbles 1,2,1,2,1 gives red, green for the top row.
    add("RLE4 runs past the row's end",
        {.bpp = 4, .compression = 2, .palette = pal, .pixels = {255, 0x34, 0, 0, 0, 5, 0x12, 0x12, 0x10, 0, 0, 1}},
        {R, G, B, W});
    return cases;
}

TEST(BmpDecoder, DecodesEveryDepthAndEncoding) {
    for (const Case& c : BmpCases()) ExpectDecodes(c);
}

// Unlike BmpCases, the expected width and height are taken from each layout.
std::vector<Case> TgaCases() {
    using fixtures::TgaLayout;
    std::vector<Case> cases;
    const std::vector<DWORD> rgbw = {R, G, B, W};
    auto add = [&](std::string name, TgaLayout layout, std::vector<DWORD> texels = {}, bool alpha = false) {
        cases.push_back({std::move(name), fixtures::MakeTga(layout), layout.width, layout.height,
                         texels.empty() ? rgbw : texels, alpha});
    };
    // BGR triples with the bottom row first: blue, white, then red, green.
    const Bytes bgr24Bottom = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0};
    add("type 2, 24-bit, bottom origin", {.pixels = bgr24Bottom});
    // Descriptor bit 0x20 puts the origin at the top, and the two id bytes must be skipped before
    // the pixels.
    add("type 2, 24-bit, top origin, with id",
        {.descriptor = 0x20, .id = {'i', 'd'}, .pixels = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF}});
    // Adds the right-to-left bit 0x10: each stored row runs right to left (green, red, then white,
    // blue).
    add("type 2, right to left",
        {.descriptor = 0x30, .pixels = {0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}});
    // Descriptor 0x08 declares 8 alpha bits with a bottom origin: blue at 0x80, opaque white, red
    // at 0, green at 0x40.
    add("type 2, 32-bit with alpha bits",
        {.depth = 32,
         .descriptor = 0x08,
         .pixels = {0xFF, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0x00, 0, 0xFF, 0, 0x40}},
        {0x00FF0000, 0x4000FF00, 0x800000FF, W}, true);
    // Declares no alpha bits, so the zero fourth bytes still give opaque texels.
    add("type 2, 32-bit without alpha bits",
        {.depth = 32,
         .descriptor = 0x20,
         .pixels = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}});
    // Little-endian 1-5-5-5 words with the top bit as alpha: 0x7C00 is transparent red, while
    // 0x83E0, 0x801F and 0xFFFF are opaque green, blue and white.
    add("type 2, 16-bit with an alpha bit",
        {.depth = 16, .descriptor = 0x21, .pixels = {0x00, 0x7C, 0xE0, 0x83, 0x1F, 0x80, 0xFF, 0xFF}},
        {0x00FF0000, G, B, W}, true);
    // The map starts at index 1, so index 1 reads its first entry (red) and index 4 its last
    // (white).
    add("type 1, 8-bit indices into a 24-bit map starting at 1",
        {.type = 1,
         .depth = 8,
         .descriptor = 0x20,
         .mapFirst = 1,
         .mapEntryBits = 24,
         .map = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF},
         .pixels = {1, 2, 3, 4},
         .mapLength = 4});
    // Index 0 lies below mapFirst, so it reads black.
    add("type 1, index outside the map reads black",
        {.type = 1,
         .depth = 8,
         .descriptor = 0x20,
         .mapFirst = 1,
         .mapEntryBits = 24,
         .map = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF},
         .pixels = {1, 2, 3, 0},
         .mapLength = 4},
        {R, G, B, K});
    // A grey sample g expands to the opaque texel 0xFFgggggg.
    add("type 3, grey", {.type = 3, .depth = 8, .descriptor = 0x20, .pixels = {0, 0x40, 0x80, 0xFF}},
        {K, 0xFF404040, 0xFF808080, W});
    // Each texel is a grey and alpha pair, so (0x10, 0x80) becomes 0x80101010.
    add("type 3, grey with alpha",
        {.type = 3, .depth = 16, .descriptor = 0x28, .pixels = {0x10, 0x80, 0x20, 0xFF, 0x30, 0, 0x40, 0x01}},
        {0x80101010, 0xFF202020, 0x00303030, 0x01404040}, true);
    // Bottom row (B, W) then top row (R, G) in one stream: the run crosses the row boundary.
    add("type 10, packets across rows",
        {.type = 10, .pixels = {0x00, 0xFF, 0, 0, 0x81, 0xFF, 0xFF, 0xFF, 0x00, 0, 0xFF, 0}}, {W, G, B, W});
    // Header byte 0x81 repeats the next index twice: two texels of index 0 and two of index 1. The
    // map's fourth byte is not used as alpha because the descriptor declares no alpha bits.
    add("type 9, colour-mapped runs",
        {.type = 9,
         .depth = 8,
         .descriptor = 0x20,
         .mapEntryBits = 32,
         .map = {0, 0, 0xFF, 0x10, 0xFF, 0xFF, 0xFF, 0xFF},
         .pixels = {0x81, 0, 0x81, 1},
         .mapLength = 2},
        {R, R, W, W});
    // Descriptor 0x28 declares 8 alpha bits, so the red entry's 0x10 becomes its alpha.
    add("type 9, colour map with alpha bits",
        {.type = 9,
         .depth = 8,
         .descriptor = 0x28,
         .mapEntryBits = 32,
         .map = {0, 0, 0xFF, 0x10, 0xFF, 0xFF, 0xFF, 0xFF},
         .pixels = {0x81, 0, 0x81, 1},
         .mapLength = 2},
        {0x10FF0000, 0x10FF0000, W, W}, true);
    // Header byte 0x83 repeats the grey 0x55 four times.
    add("type 11, grey runs", {.type = 11, .depth = 8, .descriptor = 0x20, .pixels = {0x83, 0x55}},
        {0xFF555555, 0xFF555555, 0xFF555555, 0xFF555555});
    return cases;
}

TEST(TgaDecoder, DecodesEveryTypeAndOrigin) {
    for (const Case& c : TgaCases()) ExpectDecodes(c);
}

// Sample s of a bit depth as libpng expands it to 8 bits.
BYTE To8(unsigned s, int depth) { return depth == 16 ? BYTE(s >> 8) : BYTE(s * 255 / ((1u << depth) - 1)); }

// A 5 x 3 image whose samples run through every value of small depths.
Case PngCase(int colourType, int depth, bool trns, bool interlaced = false) {
    // Every PNG case is 5 x 3, so rows of depths below 8 end in a partly filled byte.
    fixtures::PngLayout layout{
        .width = 5, .height = 3, .colourType = colourType, .bitDepth = depth, .interlaced = interlaced};
    // Palette images carry one index per texel, so they fall to the default of 1 channel.
    const int channels = colourType == PNG_COLOR_TYPE_GRAY         ? 1
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : colourType == PNG_COLOR_TYPE_RGB        ? 3
                         : colourType == PNG_COLOR_TYPE_RGBA       ? 4
                                                                   : 1;
    const unsigned maxValue = (1u << depth) - 1;
    // Deterministic samples that wrap at the depth; for example, at depth 2, sample(1,0,0) = 7 % 4
    // = 3. A 16-bit sample is v * 257, which has v in both bytes, so To8 gives back exactly v.
    auto sample = [&](unsigned x, unsigned y, int c) -> unsigned {
        const unsigned v = (x * 7 + y * 13 + c * 5) % (depth == 16 ? 256 : maxValue + 1);
        return depth == 16 ? v * 257 : v;  // 16-bit samples that any rounding maps to v
    };
    // The palette has maxValue + 1 entries, so every index the pattern can yield is in range. With
    // tRNS, only indices 0 and 1 get alpha (0 and 0x80).
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (unsigned i = 0; i <= maxValue; ++i)
            layout.palette.push_back({BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 3)});
        if (trns) layout.paletteAlpha = {0, 0x80};
    }
    // The transparent grey or RGB key is the sample at (1, 0), so at least that texel must decode
    // with alpha 0.
    if (trns && colourType == PNG_COLOR_TYPE_GRAY) layout.trnsGrey = int(sample(1, 0, 0));
    if (trns && colourType == PNG_COLOR_TYPE_RGB)
        for (int c = 0; c < 3; ++c) layout.trnsRgb[c] = int(sample(1, 0, c));

    // The decoder must report alpha for tRNS cases and for colour types with the alpha bit
    // (grey-alpha, RGBA).
    Case result{"colour type " + std::to_string(colourType) + " depth " + std::to_string(depth) +
                    (trns ? " tRNS" : "") + (interlaced ? " interlaced" : ""),
                {},
                layout.width,
                layout.height,
                {},
                trns || (colourType & PNG_COLOR_MASK_ALPHA) != 0};
    // Each row is written as raw samples, big-endian for 16 bits and packed high bits first below
    // 8 bits, while its expected texels are computed.
    for (unsigned y = 0; y < layout.height; ++y) {
        Bytes row;
        unsigned acc = 0, bits = 0;
        for (unsigned x = 0; x < layout.width; ++x) {
            unsigned s[4];
            for (int c = 0; c < channels; ++c) {
                s[c] = sample(x, y, c);
                if (depth == 16) {
                    row.push_back(BYTE(s[c] >> 8));
                    row.push_back(BYTE(s[c]));
                } else {
                    // Samples fill the byte from its high end; at depth 2, samples 3, 2, 1, 0 pack
                    // to 0b11100100.
                    acc = (acc << depth) | s[c];
                    bits += depth;
                    // Depths below 8 divide 8, so bits reaches exactly 8 before a flush; at depth
                    // 8 each sample is flushed at once.
                    if (bits == 8) row.push_back(BYTE(acc)), acc = 0, bits = 0;
                }
            }
            DWORD a = 0xFF, r, g, b;
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                const png_color& e = layout.palette[s[0]];
                r = e.red, g = e.green, b = e.blue;
                // Palette entries beyond paletteAlpha stay opaque.
                if (s[0] < layout.paletteAlpha.size()) a = layout.paletteAlpha[s[0]];
            } else if (channels <= 2) {
                r = g = b = To8(s[0], depth);
                if (channels == 2) a = To8(s[1], depth);
                // The key is compared with the raw sample before expansion to 8 bits.
                if (int(s[0]) == layout.trnsGrey) a = 0;
            } else {
                r = To8(s[0], depth), g = To8(s[1], depth), b = To8(s[2], depth);
                if (channels == 4) a = To8(s[3], depth);
                if (int(s[0]) == layout.trnsRgb[0] && int(s[1]) == layout.trnsRgb[1] && int(s[2]) == layout.trnsRgb[2])
                    a = 0;
            }
            result.texels.push_back((a << 24) | (r << 16) | (g << 8) | b);
        }
        // Pads the row's last byte with zero low bits. At depth 1, the five leftover bits are
        // shifted left by 3.
        if (bits) row.push_back(BYTE(acc << (8 - bits)));
        layout.rows.insert(layout.rows.end(), row.begin(), row.end());
    }
    result.file = fixtures::MakePng(layout);
    return result;
}

std::vector<Case> PngCases() {
    std::vector<Case> cases;
    for (int d : {1, 2, 4, 8, 16}) cases.push_back(PngCase(PNG_COLOR_TYPE_GRAY, d, false));
    for (int d : {1, 2, 4, 8}) cases.push_back(PngCase(PNG_COLOR_TYPE_PALETTE, d, false));
    for (int d : {8, 16}) {
        cases.push_back(PngCase(PNG_COLOR_TYPE_GRAY_ALPHA, d, false));
        cases.push_back(PngCase(PNG_COLOR_TYPE_RGB, d, false));
        cases.push_back(PngCase(PNG_COLOR_TYPE_RGB_ALPHA, d, false));
        cases.push_back(PngCase(PNG_COLOR_TYPE_RGB, d, true));
        cases.push_back(PngCase(PNG_COLOR_TYPE_GRAY, d, true));
    }
    // Adds tRNS at a sub-byte grey depth and on a palette, plus one interlaced RGBA image.
    cases.push_back(PngCase(PNG_COLOR_TYPE_GRAY, 4, true));
    cases.push_back(PngCase(PNG_COLOR_TYPE_PALETTE, 2, true));
    cases.push_back(PngCase(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true));
    return cases;
}

TEST(PngDecoder, DecodesEveryColourTypeAndDepth) {
    for (const Case& c : PngCases()) ExpectDecodes(c);
}

// Flat quadrants survive JPEG well enough to check each one's colour at its centre.
TEST(JpegDecoder, DecodesGreyAndColour) {
    const unsigned size = 32;
    const BYTE quadrant[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        Bytes samples;
        for (unsigned y = 0; y < size; ++y)
            for (unsigned x = 0; x < size; ++x) {
                // Quadrant 0 is top-left, 1 top-right, 2 bottom-left, 3 bottom-right; grey levels
                // run 40, 100, 160, 220.
                const int q = (y >= size / 2) * 2 + (x >= size / 2);
                if (components == 1)
                    samples.push_back(BYTE(40 + 60 * q));
                else
                    samples.insert(samples.end(), quadrant[q], quadrant[q] + 3);
            }
        const Bytes file = fixtures::MakeJpeg(size, size, components, samples);
        DecodedImage image;
        ASSERT_EQ(d3dx::DecodeImage(file.data(), file.size(), &image), S_OK);
        ASSERT_EQ(image.width, size);
        ASSERT_EQ(image.height, size);
        EXPECT_FALSE(image.hasAlpha);
        for (int q = 0; q < 4; ++q) {
            // Samples at 8 or 24, the centre of each 16 x 16 quadrant and away from the edges that
            // compression blurs.
            const DWORD texel = image.At((q & 1) ? 24 : 8, (q & 2) ? 24 : 8);
            EXPECT_EQ(texel >> 24, 0xFFu);
            for (int c = 0; c < 3; ++c) {
                const int want = components == 1 ? 40 + 60 * q : quadrant[q][c];
                // c = 0 reads bits 16 to 23 (red), c = 1 green and c = 2 blue, each within 6 of
                // the source value.
                const int got = int((texel >> (16 - 8 * c)) & 0xFF);
                EXPECT_NEAR(got, want, 6) << "quadrant " << q << " channel " << c;
            }
        }
    }
}

// Every case above plus a 16 x 16 grey JPEG whose texels are left empty, so only the tests that do
// not compare texels use it.
std::vector<Case> AllCases() {
    std::vector<Case> all = BmpCases();
    for (auto* more : {&TgaCases, &PngCases})
        for (Case& c : more()) all.push_back(std::move(c));
    Bytes grey(16 * 16, 0x80);
    all.push_back({"jpeg", fixtures::MakeJpeg(16, 16, 1, grey), 16, 16, {}, false});
    return all;
}

// Every proper prefix, including the empty one, must fail and leave texels empty.
TEST(ImageDecoders, EveryCutOffFileFails) {
    for (const Case& c : AllCases()) {
        SCOPED_TRACE(c.name);
        for (std::size_t length = 0; length < c.file.size(); ++length) {
            // A copy of exactly the prefix, so that the sanitizers see any read past it.
            const Bytes prefix(c.file.begin(), c.file.begin() + length);
            DecodedImage image;
            EXPECT_TRUE(FAILED(d3dx::DecodeImage(prefix.data(), prefix.size(), &image))) << "length " << length;
            EXPECT_TRUE(image.texels.empty());
        }
    }
}

TEST(ImageDecoders, DamagedFilesNeverReachOutsideTheirBuffers) {
    // A fixed seed makes the damage repeatable from run to run.
    std::mt19937 random(1234);
    for (const Case& c : AllCases()) {
        for (int round = 0; round < 200; ++round) {
            Bytes damaged = c.file;
            // Overwrites one to four random bytes per round. Failure is acceptable, but a success
            // must still give width * height texels.
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = BYTE(random());
            DecodedImage image;
            if (SUCCEEDED(d3dx::DecodeImage(damaged.data(), damaged.size(), &image))) {
                EXPECT_EQ(image.texels.size(), std::size_t{image.width} * image.height) << c.name;
            }
        }
    }
}

TEST(ImageDecoders, RefuseOversizedAndUnknownFiles) {
    // The BMP header claims 100000 x 100000 with only 64 bytes of pixels.
    Bytes hugeBmp = fixtures::MakeBmp({.width = 100000, .height = 100000, .bpp = 24, .pixels = Bytes(64, 0)});
    Bytes hugeTga = fixtures::MakeTga({.type = 10, .width = 65535, .height = 65535, .pixels = {0xFF, 1, 2, 3}});
    Bytes hugePng = PngCase(PNG_COLOR_TYPE_RGB, 8, false).file;
    hugePng[16] = 0x7F;  // IHDR width: about 2 billion
    Bytes hugeJpeg = fixtures::MakeJpeg(16, 16, 1, Bytes(256, 0x80));
    // Finds the baseline frame marker. Setting the high bytes of height and width to 0xFD makes
    // each at least 64768.
    for (std::size_t i = 0; i + 8 < hugeJpeg.size(); ++i)
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {  // frame header: height, width at +5
            hugeJpeg[i + 5] = 0xFD, hugeJpeg[i + 7] = 0xFD;
            break;
        }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"bmp", hugeBmp},
        {"tga", hugeTga},
        {"png", hugePng},
        {"jpeg", hugeJpeg},
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"zero-size bmp", fixtures::MakeBmp({.width = 0, .pixels = {}})},
    };
    // Each file must fail and leave no texels.
    for (const auto& c : cases) {
        DecodedImage image;
        EXPECT_TRUE(FAILED(d3dx::DecodeImage(c.file.data(), c.file.size(), &image))) << c.name;
        EXPECT_TRUE(image.texels.empty()) << c.name;
    }
    DecodedImage image;
    // The IHDR checksum is left stale, yet DecodePng must still report kImageTooLarge for the huge
    // width.
    EXPECT_EQ(d3dx::DecodePng(hugePng.data(), hugePng.size(), &image), d3dx::kImageTooLarge);
}

// Bitwise CRC-32 with the reflected polynomial. 0u - (crc & 1) is all ones only when the low bit
// is set, so the polynomial is XORed in just then.
DWORD Crc32(const BYTE* p, std::size_t n) {
    DWORD crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Headers within the side limit on files far too small to hold such images: refused before
// the texels are allocated.
TEST(ImageDecoders, TinyFilesWithLargeHeadersAllocateNothingLarge) {
    // 500 pairs (255, 1) and an end-of-bitmap pair make 1002 bytes. As RLE, these cover 127500
    // texels, far short of 4096 x 4096.
    Bytes runs;
    for (int i = 0; i < 500; ++i) runs.insert(runs.end(), {255, 1});
    runs.insert(runs.end(), {0, 1});
    const std::vector<DWORD> pal = {0xFF0000, 0x00FF00};
    Bytes png = PngCase(PNG_COLOR_TYPE_RGB, 8, false).file;
    // Width and height are big-endian at offsets 16 and 20. Setting their third bytes to 0x10 and
    // their fourth to 0 gives 0x1000 = 4096 for both.
    png[18] = png[22] = 0x10;  // IHDR width and height 4096, checksum made good again
    png[19] = png[23] = 0;
    // The CRC covers the chunk type and 13 data bytes from offset 12, and is stored big-endian
    // right after them.
    const DWORD crc = Crc32(png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = BYTE(crc >> (24 - 8 * i));
    Bytes jpeg = fixtures::MakeJpeg(16, 16, 1, Bytes(256, 0x80));
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {                            // frame header: height, width at +5
            jpeg[i + 5] = jpeg[i + 7] = 0x0F, jpeg[i + 6] = jpeg[i + 8] = 0xA0;  // 4000 x 4000
            break;
        }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"RLE8 bmp", fixtures::MakeBmp(
                         {.width = 4096, .height = 4096, .bpp = 8, .compression = 1, .palette = pal, .pixels = runs})},
        {"RLE4 bmp", fixtures::MakeBmp(
                         {.width = 4096, .height = 4096, .bpp = 4, .compression = 2, .palette = pal, .pixels = runs})},
        {"tga", fixtures::MakeTga({.type = 10, .width = 4096, .height = 4096, .depth = 32, .pixels = runs})},
        {"png", png},
        {"jpeg", jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each file stays under 1100 bytes while its header claims millions of texels.
        ASSERT_LT(c.file.size(), 1100u);
        DecodedImage image;
        // Reset just before the decode, so the measurement covers only this call.
        g_largestAllocation = 0;
        EXPECT_EQ(d3dx::DecodeImage(c.file.data(), c.file.size(), &image), d3dx::kImageInvalidData);
        // Must stay under 1 MiB, whereas 4096 x 4096 DWORD texels would take 64 MiB.
        EXPECT_LT(g_largestAllocation.load(), std::size_t{1} << 20);
        EXPECT_TRUE(image.texels.empty());
    }
}

// Side chunks are skipped unread: 24 text chunks, each inflating to 6 MB (under libpng's own
// chunk size and count limits), leave nothing held beside the image.
TEST(PngDecoder, SkipsTextChunksUnread) {
    // Peak memory is not measured under sanitizers, so the test is skipped there.
    if (measured::kSanitized) GTEST_SKIP() << "peak memory is not measured under sanitizers";
    // A 1 x 1 grey PNG with one zTXt chunk; the chunk is then repeated after IHDR.
    Bytes one;
    {
        // Writes a 1 x 1 grey PNG with libpng; a libpng error longjmps back and fails the
        // assertion.
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        ASSERT_FALSE(setjmp(png_jmpbuf(png)));
        png_set_write_fn(png, &one, &fixtures::WriteToBytes, nullptr);
        png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // 6 MiB of spaces deflates to a small zTXt chunk.
        std::string text(6u << 20, ' ');
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
        chunk.key = const_cast<char*>("Comment");
        chunk.text = text.data();
        chunk.text_length = text.size();
        png_set_text(png, info, &chunk, 1);
        png_write_info(png, info);
        png_byte row = 0x80;
        png_write_row(png, &row);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    // The 8-byte signature and the 25-byte IHDR chunk (length, type, 13 data bytes, CRC) put the
    // zTXt chunk here.
    constexpr std::size_t kAfterHeader = 8 + 25;
    ASSERT_EQ(std::string(one.begin() + kAfterHeader + 4, one.begin() + kAfterHeader + 8), "zTXt");
    // The big-endian chunk length counts only the data, so the whole chunk is 12 + length bytes.
    const std::size_t length = (std::size_t{one[kAfterHeader]} << 24) | (one[kAfterHeader + 1] << 16) |
                               (one[kAfterHeader + 2] << 8) | one[kAfterHeader + 3];
    const Bytes chunk(one.begin() + kAfterHeader, one.begin() + kAfterHeader + 12 + length);
    Bytes file = one;
    // Inserts 23 more whole copies, CRC included, for 24 zTXt chunks.
    for (int i = 1; i < 24; ++i) file.insert(file.begin() + kAfterHeader, chunk.begin(), chunk.end());
    ASSERT_LT(file.size(), 1u << 20);

    // Decodes in a child process that reports peak memory. The value is true only for a 1 x 1
    // opaque grey 0x80 texel.
    const auto child = measured::RunInChild<int>([&] {
        DecodedImage image;
        const bool decoded = d3dx::DecodeImage(file.data(), file.size(), &image) == S_OK;
        return decoded && image.width == 1 && image.texels.size() == 1 && image.texels[0] == 0xFF808080u;
    });
    ASSERT_TRUE(child.reported);
    EXPECT_TRUE(child.value) << "the image decodes";
    // Keeping all 24 inflated chunks would take about 144 MB.
    EXPECT_LT(child.peakMb, 16) << "text chunks were inflated and kept";
}

TEST(ImageDecoders, ReadFilesThroughTheFileLayer) {
    // The file is written as Sub/Tile.BMP and read back as sub\tile.bmp, so the file layer must
    // accept backslashes and other letter case.
    const testscratch::ScratchFolder scratch("abisalia_image_");
    const std::filesystem::path& folder = scratch.Path();
    std::filesystem::create_directories(folder / "Sub");
    // Index 2 is the 8-bit case.
    const Case c = BmpCases()[2];
    {
        std::FILE* f = std::fopen((folder / "Sub" / "Tile.BMP").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.file.data(), 1, c.file.size(), f);
        std::fclose(f);
    }
    DecodedImage image;
    const std::string windowsName = folder.string() + "\\sub\\tile.bmp";
    EXPECT_EQ(d3dx::DecodeImageFile(windowsName.c_str(), &image), S_OK);
    EXPECT_EQ(image.texels, c.texels);
    EXPECT_EQ(d3dx::DecodeImageFile((folder / "missing.bmp").c_str(), &image), E_FAIL);
}

// Counts what a probe reads.
class CountingSource final : public d3dx::ByteSource {
public:
    explicit CountingSource(const Bytes& bytes) : memory_(bytes.data(), bytes.size()) {}
    std::uint64_t Size() const override { return memory_.Size(); }
    // Counts every requested byte, even for reads that fail; read_ is mutable because Read is
    // const.
    bool Read(std::uint64_t offset, std::size_t n, BYTE* out) const override {
        read_ += n;
        return memory_.Read(offset, n, out);
    }
    mutable std::uint64_t read_ = 0;

private:
    d3dx::MemoryByteSource memory_;
};

// A JPEG of 16 x 16 whose frame header comes after `segments` comment segments of 60,000 bytes.
Bytes JpegAfterSegments(unsigned segments) {
    // The comment segments go right after the 2-byte start marker.
    Bytes jpeg = fixtures::MakeJpeg(16, 16, 1, Bytes(256, 0x80));
    Bytes lead;
    for (unsigned i = 0; i < segments; ++i) {
        // A comment marker whose big-endian length 60000 includes its two length bytes, so 59998
        // payload bytes follow.
        lead.insert(lead.end(), {0xFF, 0xFE, 60000 >> 8, 60000 & 0xFF});
        lead.resize(lead.size() + 59998, ' ');
    }
    jpeg.insert(jpeg.begin() + 2, lead.begin(), lead.end());
    return jpeg;
}

// Every image the decoders take is sized by its header alone, from a few kilobytes of it.
TEST(ImageProbe, SizesEveryFormatFromItsHeader) {
    std::vector<Case> all = AllCases();
    all.push_back({"jpeg after 40 segments", JpegAfterSegments(40), 16, 16, {}, false});
    // Stray bytes and a stuffed 0xFF 0x00 after the first segment, which libjpeg passes over.
    Bytes stray = fixtures::MakeJpeg(16, 16, 1, Bytes(256, 0x80));
    // The first segment's length sits at bytes 4 and 5, so the next marker begins 4 bytes plus
    // that length in.
    const std::size_t next = 4 + ((std::size_t{stray[4]} << 8) | stray[5]);
    stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(next), {0x00, 0x12, 0xFF, 0x00, 0xFF});
    all.push_back({"jpeg with stray bytes before a marker", stray, 16, 16, {}, false});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const CountingSource source(c.file);
        d3dx::ImageHeader header;
        ASSERT_EQ(d3dx::ProbeImage(source, &header), S_OK);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.format, d3dx::DetectImageFormat(c.file.data(), c.file.size()));
        // Forty 60 KB segments lie before the frame, yet the probe may read at most 45 windows of
        // 4096 bytes.
        EXPECT_LE(source.read_, 4096u * 45) << "a window for the start and one for each segment at most";
        DecodedImage image;
        ASSERT_EQ(d3dx::DecodeImage(c.file.data(), c.file.size(), &image), S_OK);
        EXPECT_EQ(image.width, header.width);
    }
}

// What the header or the file's size rules out, the probe refuses, as DecodeImage then does.
TEST(ImageProbe, RefusesWhatTheHeaderAndTheSizeRuleOut) {
    using d3dx::kImageInvalidData;
    using d3dx::kImageTooLarge;
    Bytes png = PngCase(PNG_COLOR_TYPE_RGB, 8, false).file;
    auto withPng = [&](std::size_t at, BYTE value) {
        Bytes changed = png;
        changed[at] = value;
        return changed;
    };
    const Bytes bmp = BmpCases()[2].file;
    auto padded = [](Bytes file, std::size_t size) {
        file.resize(size, 0);
        return file;
    };
    // A file may be at most 8 bytes per texel plus kImageFileSlackBytes. A 2 x 2 BMP padded to
    // exactly 32 + slack bytes probes OK, and one more byte is too large.
    const std::size_t slack = static_cast<std::size_t>(d3dx::kImageFileSlackBytes);
    struct {
        const char* name;
        Bytes file;
        HRESULT result;
        const char* says;
    } cases[] = {
        {"png 4101 wide", withPng(18, 0x10), kImageTooLarge, "the image is 4101 x 3, larger than the 4096"},
        {"png 0 wide", withPng(19, 0), kImageInvalidData, ""},
        {"png of bit depth 3", withPng(24, 3), kImageInvalidData, ""},
        {"png palette of 16 bits",
         [&] {
             // Bit depth 16 is set with colour type 3, a palette, which only allows 8 bits or
             // fewer.
             Bytes p = withPng(24, 16);
             p[25] = 3;
             return p;
         }(),
         kImageInvalidData, ""},
        {"png interlace method 2", withPng(28, 2), kImageInvalidData, ""},
        {"png 65541 wide", withPng(17, 1), kImageTooLarge, "the image is 65541 x 3"},
        {"bmp of 2 x 2 in 8 bytes a texel and the slack", padded(bmp, 2 * 2 * 8 + slack), S_OK, ""},
        {"bmp a byte past it", padded(bmp, 2 * 2 * 8 + slack + 1), kImageTooLarge, "more than an image of 2 x 2"},
        {"run-length tga of 256 texels with one packet's bytes",
         fixtures::MakeTga({.type = 10, .width = 256, .height = 1, .pixels = {0xFF, 1, 2, 3, 0}}), kImageInvalidData,
         ""},
        {"jpeg frame after more segments than allowed", JpegAfterSegments(d3dx::kMaxJpegSegmentsBeforeFrame),
         kImageInvalidData, ""},
        {"jpeg of 8 MB of fill bytes",
         [] {
             // 8 MiB of 0xFF follow the start marker with no marker ever completed.
             Bytes fill(8 << 20, 0xFF);
             fill[1] = 0xD8;
             return fill;
         }(),
         kImageInvalidData, ""},
        {"jpeg scan before its frame", {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9}, kImageInvalidData, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CountingSource source(c.file);
        d3dx::ImageHeader header;
        std::string refusal;
        // Passes the dimension limit and a string for the refusal's reason, which must contain the
        // case's says text.
        EXPECT_EQ(d3dx::ProbeImage(source, &header, {d3dx::kMaxImageDimension, &refusal}), c.result);
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        // Probe reads stay bounded even for the 8 MiB fill file.
        EXPECT_LE(source.read_, 4096u * 1025);
        DecodedImage image;
        // Only the failing cases are also decoded, and DecodeImage must refuse them with the same
        // code.
        if (FAILED(c.result)) {
            EXPECT_EQ(d3dx::DecodeImage(c.file.data(), c.file.size(), &image), c.result);
        }
    }
}

}  // namespace
