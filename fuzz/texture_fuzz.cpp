// The texture pipeline after decoding: an image file loaded into a texture on the record device,
// with the request (size, mip levels, format, pool, filters, colour key) picked by the input's
// first eight bytes and the image file in the rest. The file is loaded from memory, then within
// a load from a scratch file under the same request and under another mip filter: the file's
// size and header are judged and its texels charged before it is decoded, so the file loads
// exactly when the memory does, and it is charged once.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "d3d8/testhooks.h"
#include "d3dx8/d3dx8.h"
#include "d3dx8/texturecache.h"
#include "fuzz.h"
#include "recorddevice.h"
#include "win32/loadsession.h"

namespace {

// Requested sizes stay small so that a run spends its time in the pipeline, not in one big resample.
UINT Size(std::uint8_t b) { return b == 0 ? D3DX_DEFAULT : b == 1 ? 0 : b % 129; }

constexpr std::array<D3DFORMAT, 14> kFormats = {
    D3DFMT_UNKNOWN,  D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8,     D3DFMT_L8,     D3DFMT_A8L8,     D3DFMT_DXT1};
constexpr std::array<D3DPOOL, 3> kPools = {D3DPOOL_MANAGED, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM};
constexpr std::array<DWORD, 6> kFilters = {D3DX_DEFAULT,       D3DX_FILTER_NONE,     D3DX_FILTER_POINT,
                                           D3DX_FILTER_LINEAR, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX};
constexpr std::array<D3DCOLOR, 4> kKeys = {0, 0xFF000000, 0xFFFFFFFF, 0xFFFF00FF};

// Every level the loader filled reads back whole.
void ReadBack(IDirect3DTexture8* texture, D3DPOOL pool, DWORD usage) {
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        texture->GetLevelDesc(level, &desc);
        if (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) break;  // not lockable
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) __builtin_trap();
        volatile BYTE sink = 0;
        for (UINT y = 0; y < desc.Height; ++y)
            sink = sink + static_cast<const BYTE*>(locked.pBits)[std::size_t{y} * locked.Pitch];
        texture->UnlockRect(level);
    }
}

// The image file's bytes, written afresh for each input.
const std::string& WriteScratch(const std::uint8_t* data, std::size_t size) {
    static const std::string path = (fuzz::ScratchFolder("texture") / "image").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) __builtin_trap();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) __builtin_trap();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static IDirect3DDevice8* const pDevice = fuzz::CreateRecordDevice(D3DCREATE_HARDWARE_VERTEXPROCESSING);
    if (!pDevice || size < 8) return 0;
    d3d8::RecordLog(pDevice)->clear();  // the device lives for the whole run
    const std::uint8_t* p = data;
    const UINT width = Size(p[0]), height = Size(p[1]);
    const UINT levels = p[2] == 0 ? D3DX_DEFAULT : p[2] % 16;
    const DWORD usage = (p[3] & 0x80) ? D3DUSAGE_DYNAMIC : 0;
    const D3DFORMAT format = kFormats[p[3] % kFormats.size()];
    const D3DPOOL pool = kPools[p[4] % kPools.size()];
    const DWORD filter =
        kFilters[p[5] % kFilters.size()] | ((p[5] & 0x80) ? D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER : 0);
    const DWORD mipFilter = kFilters[p[6] % kFilters.size()] | ((p[6] & 0x80) ? D3DX_FILTER_MIRROR : 0);
    const D3DCOLOR key = kKeys[p[7] % kKeys.size()];

    fuzz::QuietTraces();
    // One load per input: what it remembers of the file goes with it.
    win32::LoadSession load;
    const std::string& path = WriteScratch(data + 8, size - 8);
    IDirect3DTexture8 *texture = nullptr, *fromFile = nullptr, *other = nullptr;
    D3DXIMAGE_INFO info{};
    const HRESULT hr =
        D3DXCreateTextureFromFileInMemoryEx(pDevice, data + 8, static_cast<UINT>(size - 8), width, height, levels,
                                            usage, format, pool, filter, mipFilter, key, &info, nullptr, &texture);
    if (SUCCEEDED(hr) != (texture != nullptr)) __builtin_trap();
    const HRESULT fileHr = D3DXCreateTextureFromFileExA(pDevice, path.c_str(), width, height, levels, usage, format,
                                                        pool, filter, mipFilter, key, nullptr, nullptr, &fromFile);
    if (SUCCEEDED(fileHr) != (fromFile != nullptr) || SUCCEEDED(fileHr) != SUCCEEDED(hr)) __builtin_trap();
    const DWORD otherMip = mipFilter == D3DX_FILTER_POINT ? D3DX_FILTER_BOX : D3DX_FILTER_POINT;
    const HRESULT otherHr = D3DXCreateTextureFromFileExA(pDevice, path.c_str(), width, height, levels, usage, format,
                                                         pool, filter, otherMip, key, nullptr, nullptr, &other);
    if (SUCCEEDED(otherHr) != (other != nullptr) || SUCCEEDED(otherHr) != SUCCEEDED(fileHr)) __builtin_trap();
    if (fromFile && other && other == fromFile) __builtin_trap();  // another request, another texture
    if (d3dx::FileTexelsHeld(pDevice) > d3dx::FileTextureTexelBudget()) __builtin_trap();
    for (IDirect3DTexture8* t : {texture, fromFile, other}) {
        if (!t) continue;
        ReadBack(t, pool, usage);
        if (t->Release() != 0) __builtin_trap();
    }
    if (d3dx::FileTexelsHeld(pDevice) != 0) __builtin_trap();
    return 0;
}
