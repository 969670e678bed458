// An image file judged by its size and its header before its data is read or decoded.
//
// A level folder may hold a gigabyte of zeros under an image's name, or a few hundred bytes that
// declare a picture of thousands of texels a side; the texture loader charges an image's texels
// against the device's budget before decoding it. Both need the image's size, which every format
// we read states in its first bytes (a JPEG after its leading segments, which are skipped by
// their lengths): the probe reads only those.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3dx8/image/imagedecode.h"

namespace d3dx {

// What an image file's header says.
struct ImageHeader {
    ImageFileFormat format = ImageFileFormat::Unknown;
    UINT width = 0, height = 0;
};

// Random access to an image file's bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // The `n` bytes at `offset`; false when they are not all there.
    virtual bool Read(std::uint64_t offset, std::size_t n, BYTE* out) const = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const BYTE* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::size_t n, BYTE* out) const override;

private:
    const BYTE* data_;
    std::size_t size_;
};

// An open file of `size` bytes (as fstat gave it), read with pread: the file's own position
// is left alone.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::size_t n, BYTE* out) const override;

private:
    int fd_;
    std::uint64_t size_;
};

// The format and size of the image in `source`, judged from the file's size and its header:
// - kImageTooLarge, with the reason in limits.refusal: a file larger than any image file may be
//   (kMaxImageFileBytes), an image wider or taller than the limits allow, or a file larger than
//   its image can need (MaxImageFileBytes);
// - kImageInvalidData: no image we read, a header no decoder takes, or a file too short for
//   the image its header declares.
// At most a few kilobytes are read, in a few reads (a JPEG's leading segments cost one each,
// and more than kMaxJpegSegmentsBeforeFrame of them make it invalid).
HRESULT ProbeImage(const ByteSource& source, ImageHeader* out, const DecodeLimits& limits = {});

constexpr unsigned kMaxJpegSegmentsBeforeFrame = 1024;

}  // namespace d3dx
