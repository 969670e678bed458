/*
 * Recognises an image file by its leading bytes and decodes it in two passes. The header probe
 * runs first, and only then the format's decoder. DecodeImageFile probes the open file by
 * descriptor before reading it whole, so an oversized file is refused without buffering it.
 */
#include "d3dx8/image/imagedecode.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "d3dx8/image/filebytes.h"
#include "d3dx8/image/imageprobe.h"

namespace d3dx {

ImageFileFormat DetectImageFormat(const BYTE* data, std::size_t size) {
    static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data) return ImageFileFormat::Unknown;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFileFormat::Bmp;
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFileFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFileFormat::Jpeg;
    // TGA is tried last, so a file beginning with another format's signature never counts as TGA.
    if (size >= 18) {
        const unsigned mapType = data[1], type = data[2], depth = data[16];
        const bool knownType = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
        const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
        // The colour map type must be 0 or 1, the image type one of the uncompressed (1 to 3) or
        // run-length (9 to 11) kinds, and the depth one of the listed sizes.
        if (mapType <= 1 && knownType && knownDepth) return ImageFileFormat::Tga;
    }
    return ImageFileFormat::Unknown;
}

HRESULT DecodeImage(const BYTE* data, std::size_t size, DecodedImage* out, const DecodeLimits& limits) {
    if (!out) return E_POINTER;
    *out = DecodedImage{};
    ImageHeader header;
    // The probe judges the file size and declared dimensions against the limits, so a decoder
    // never allocates for a refused header.
    if (const HRESULT hr = ProbeImage(MemoryByteSource(data, size), &header, limits); FAILED(hr)) return hr;
    HRESULT hr = kImageInvalidData;
    switch (header.format) {
        case ImageFileFormat::Bmp: hr = DecodeBmp(data, size, out, limits); break;
        case ImageFileFormat::Tga: hr = DecodeTga(data, size, out, limits); break;
        case ImageFileFormat::Png: hr = DecodePng(data, size, out, limits); break;
        case ImageFileFormat::Jpeg: hr = DecodeJpeg(data, size, out, limits); break;
        default: break;
    }
    // What the header promised is what was charged for it: anything else is a damaged file.
    if (SUCCEEDED(hr) && (out->width != header.width || out->height != header.height)) hr = kImageInvalidData;
    // Partial output from a failed decoder or a size mismatch is dropped here, so `out` stays
    // empty.
    if (FAILED(hr)) *out = DecodedImage{};
    return hr;
}

HRESULT DecodeImageFile(const char* fileName, DecodedImage* out, const DecodeLimits& limits) {
    if (!out) return E_POINTER;
    *out = DecodedImage{};
    // The unique_ptr closes the file on every return, and its deleter is not called when opening
    // failed.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenLoaderFile(fileName), &std::fclose);
    struct stat st {};
    if (!file || ::fstat(::fileno(file.get()), &st) != 0) return E_FAIL;
    const FileByteSource source(::fileno(file.get()), static_cast<std::uint64_t>(st.st_size));
    ImageHeader header;
    // Only the header is read here, through pread, before any buffer the size of the file exists.
    if (const HRESULT hr = ProbeImage(source, &header, limits); FAILED(hr)) return hr;
    std::vector<BYTE> bytes(static_cast<std::size_t>(source.Size()));
    if (!source.Read(0, bytes.size(), bytes.data())) return E_FAIL;
    // The in-memory bytes are probed again, and the decoded size is checked against the header
    // read from them.
    return DecodeImage(bytes.data(), bytes.size(), out, limits);
}

}  // namespace d3dx
