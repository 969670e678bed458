// Image files: BMP, TGA, PNG and JPEG by their content, as the texture loaders read them. The
// header probe must take every file a decoder takes, at the size the decoder gives: the texture
// loader charges that size before it decodes.
#include "d3dx8/image/imagedecode.h"
#include "d3dx8/image/imageprobe.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    d3dx::ImageHeader header;
    const HRESULT probed = d3dx::ProbeImage(d3dx::MemoryByteSource(data, size), &header);
    d3dx::DecodedImage image;
    if (SUCCEEDED(d3dx::DecodeImage(data, size, &image))) {
        if (image.texels.size() != std::size_t{image.width} * image.height) __builtin_trap();
        if (FAILED(probed) || header.width != image.width || header.height != image.height) __builtin_trap();
    }
    // Each decoder also meets what another format's signature would send elsewhere.
    d3dx::DecodeBmp(data, size, &image);
    d3dx::DecodeTga(data, size, &image);
    return 0;
}
