// Header probes: each format's size and the bounds its header and its file's size can break,
// with the same acceptance rules as the decoders' own header checks.
#include "d3dx8/image/imageprobe.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "d3dx8/image/bmpheader.h"
#include "d3dx8/image/imagecommon.h"
#include "d3dx8/image/tgaheader.h"

namespace d3dx {

bool MemoryByteSource::Read(std::uint64_t offset, std::size_t n, BYTE* out) const {
    if (offset > size_ || n > size_ - offset) return false;
    if (n > 0) std::memcpy(out, data_ + offset, n);
    return true;
}

bool FileByteSource::Read(std::uint64_t offset, std::size_t n, BYTE* out) const {
    if (offset > size_ || n > size_ - offset) return false;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file shrank
        done += static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

// Reads through a window, so that a probe that steps a byte at a time costs one read a window.
class Window {
public:
    explicit Window(const ByteSource& source) : source_(source) {}
    std::uint64_t Size() const { return source_.Size(); }
    // Up to kBytes bytes at `offset`.
    bool Get(std::uint64_t offset, std::size_t n, BYTE* out) {
        const std::uint64_t size = source_.Size();
        if (n > kBytes || offset > size || n > size - offset) return false;
        if (offset < start_ || offset + n > start_ + length_) {
            length_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBytes, size - offset));
            if (!source_.Read(offset, length_, buffer_)) {
                length_ = 0;
                return false;
            }
            start_ = offset;
        }
        std::memcpy(out, buffer_ + (offset - start_), n);
        return true;
    }

private:
    static constexpr std::size_t kBytes = 4096;
    const ByteSource& source_;
    BYTE buffer_[kBytes];
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
};

// What a format's probe found: the size, and whether the file is long enough for that image.
struct Found {
    HRESULT result = kImageInvalidData;
    std::uint64_t width = 0, height = 0;
    bool covered = false;
};

Found Sized(std::uint64_t width, std::uint64_t height, bool covered) { return {S_OK, width, height, covered}; }

Found ProbeBmp(Window& w) {
    const std::uint64_t size = w.Size();
    BYTE b[kBmpMostHeaderBytes];
    const auto prefix = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof b));
    BmpHeader h;
    if (!w.Get(0, prefix, b) || !ParseBmpHeader(b, prefix, &h) || h.pixelOffset >= size) return {};
    return Sized(h.width, h.height, BmpPixelsCovered(h, size));
}

Found ProbeTga(Window& w) {
    BYTE b[kTgaHeaderBytes];
    TgaHeader h;
    if (!w.Get(0, sizeof b, b) || !ParseTgaHeader(b, sizeof b, &h) || h.dataOffset > w.Size()) return {};
    return Sized(h.width, h.height, TgaPixelsCovered(h, w.Size()));
}

Found ProbePng(Window& w) {
    Found f;
    // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type,
    // compression, filter, interlace.
    BYTE b[8 + 8 + 13];
    if (!w.Get(0, sizeof b, b)) return f;
    auto be32 = [&](std::size_t at) {
        return (DWORD{b[at]} << 24) | (DWORD{b[at + 1]} << 16) | (DWORD{b[at + 2]} << 8) | b[at + 3];
    };
    if (be32(8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0) return f;
    const std::uint64_t width = be32(16), height = be32(20);
    const unsigned depth = b[24], type = b[25];
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return f;
    if (b[26] != 0 || b[27] != 0 || b[28] > 1) return f;
    // Samples per pixel by colour type (grey, -, RGB, palette, grey and alpha, -, RGBA), and the
    // depths each type allows.
    static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned channels = type < 7 ? kChannels[type] : 0;
    const bool anyDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    const bool depthOk =
        channels != 0 && anyDepth && (type == 0 || (type == 3 && depth <= 8) || (type != 3 && depth >= 8));
    if (!depthOk) return f;
    f.result = S_OK;
    f.width = width;
    f.height = height;
    // The filtered rows the image data must inflate to, at most kMaxPngExpansion times its size.
    const std::uint64_t rowBytes = (width * channels * depth + 7) / 8 + 1;
    f.covered = rowBytes * height / detail::kMaxPngExpansion <= w.Size();
    return f;
}

constexpr std::uint64_t kMaxJpegSkippedBytes = 65536;

Found ProbeJpeg(Window& w) {
    Found f;
    const std::uint64_t size = w.Size();
    std::uint64_t at = 2;  // after the start-of-image marker
    std::uint64_t skipped = 0;
    BYTE b[8];
    for (unsigned segment = 0; segment < kMaxJpegSegmentsBeforeFrame; ++segment) {
        // The next marker: as libjpeg does, stray bytes before it and fill bytes (0xFF) are passed
        // over, and so is a stuffed 0xFF 0x00. A real file has a few; past 64 KB the file is
        // not read further.
        BYTE marker = 0;
        while (marker == 0) {
            do {
                if (!w.Get(at++, 1, b) || ++skipped > kMaxJpegSkippedBytes) return f;
            } while (b[0] != 0xFF);
            do {
                if (!w.Get(at++, 1, b) || ++skipped > kMaxJpegSkippedBytes) return f;
            } while (b[0] == 0xFF);
            marker = b[0];
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // standalone
        // A scan, the image's end or a second start before any frame: no image we can size.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return f;
        if (!w.Get(at, 2, b)) return f;
        const unsigned length = (unsigned{b[0]} << 8) | b[1];
        if (length < 2) return f;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length, precision, height, width, components.
            if (length < 8 || !w.Get(at, 8, b)) return f;
            f.height = (unsigned{b[3]} << 8) | b[4];
            f.width = (unsigned{b[5]} << 8) | b[6];
            if (f.width == 0 || f.height == 0 || b[7] == 0) return f;  // a height given later is not read
            f.result = S_OK;
            f.covered = f.width * f.height <= size * detail::kMaxJpegPixelsPerByte;
            return f;
        }
        at += length;
    }
    return f;
}

std::string Bytes(std::uint64_t n) { return std::to_string(n) + " bytes"; }

}  // namespace

HRESULT ProbeImage(const ByteSource& source, ImageHeader* out, const DecodeLimits& limits) {
    *out = ImageHeader{};
    const std::uint64_t size = source.Size();
    if (size > kMaxImageFileBytes) {
        if (limits.refusal) {
            *limits.refusal = "the file is " + Bytes(size) + ", larger than any image file of at most " +
                              std::to_string(kMaxImageDimension) + " x " + std::to_string(kMaxImageDimension) +
                              " texels (" + Bytes(kMaxImageFileBytes) + ")";
        }
        return kImageTooLarge;
    }
    Window window(source);
    BYTE start[18];
    const std::size_t prefix = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof start));
    if (!window.Get(0, prefix, start)) return kImageInvalidData;
    const ImageFileFormat format = DetectImageFormat(start, prefix);
    Found found;
    switch (format) {
        case ImageFileFormat::Bmp: found = ProbeBmp(window); break;
        case ImageFileFormat::Tga: found = ProbeTga(window); break;
        case ImageFileFormat::Png: found = ProbePng(window); break;
        case ImageFileFormat::Jpeg: found = ProbeJpeg(window); break;
        default: return kImageInvalidData;
    }
    if (FAILED(found.result)) return found.result;
    if (const HRESULT hr = detail::CheckImageSide(found.width, found.height, limits); FAILED(hr)) return hr;
    if (size > MaxImageFileBytes(found.width, found.height)) {
        if (limits.refusal) {
            *limits.refusal = "the file is " + Bytes(size) + ", more than an image of " + std::to_string(found.width) +
                              " x " + std::to_string(found.height) + " texels can take (" +
                              Bytes(MaxImageFileBytes(found.width, found.height)) + ")";
        }
        return kImageTooLarge;
    }
    if (!found.covered) return kImageInvalidData;
    *out = ImageHeader{format, static_cast<UINT>(found.width), static_cast<UINT>(found.height)};
    return S_OK;
}

}  // namespace d3dx
