// The textures loaded from files, per device: one texture for each file and request, however
// many times a level names it, and a bound on the texels they hold together.
//
// A level folder can name one small image from hundreds of materials and objects; decoded once
// per use, a 600-byte picture of 2048 x 2048 costs gigabytes. So each load is keyed by the file
// it opened (its identity: device and inode, size, modification and change times, so that a file
// rewritten in its place loads again) and by everything the request asks for, and a second load
// of the same key hands out the live texture with a reference of its own.
//
// The budget is charged per image file, before the image is decoded: a file counts once on a
// device while any texture made from it lives, at the largest chain among them, whatever the
// requests that name it (a rock's texture and its mesh's material ask for other filters).
//
// An entry lives exactly as long as its texture has public references: the texture holds the
// entry's token as private data (D3DSPD_IUNKNOWN) and frees it with its last Release, which
// takes the entry out and gives its texels back. Every texture holds its device, so no entry
// outlives its device, and nothing is kept across level changes or device re-creations.
// Loads and releases of one device's textures come from one thread, as its other calls do.
// A look-up never revives a texture whose last reference is going (a Release reaching back in).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "d3d8/d3d8.h"
#include "d3dx8/image/imageprobe.h"
#include "d3dx8/texture.h"
#include "win32/loadsession.h"

namespace d3dx {

// The texels, mip levels included, that the live file textures of one device may hold: 2^25,
// 128 MB at 32 bits (one 4096 x 4096 image with its chain, or six of 2048 x 2048). The
// shipped levels hold about a million.
constexpr std::uint64_t kFileTextureTexelBudget = std::uint64_t{1} << 25;

// A file and a request, as a key.
struct FileTextureKey {
    IDirect3DDevice8* device = nullptr;
    win32::FileIdentity file;
    UINT width = 0, height = 0, levels = 0;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD filter = 0, mipFilter = 0;
    D3DCOLOR colorKey = 0;

    bool operator<(const FileTextureKey& o) const;
};

// The live texture for `key` with a reference added for the caller, and what the file held;
// null when there is none.
IDirect3DTexture8* FindFileTexture(const FileTextureKey& key, D3DXIMAGE_INFO* info);

// Charges a texture of `texels` made from `file` to `device`'s budget: only what it adds to the
// largest texture of that file the device already holds, or is about to. False, with the
// texels already held and those it would add, when that passes the budget.
bool ChargeFileTexels(IDirect3DDevice8* device, const win32::FileIdentity& file, std::uint64_t texels,
                      std::uint64_t* held, std::uint64_t* added);
// Takes back a charge whose texture was not made (or has gone).
void DischargeFileTexels(IDirect3DDevice8* device, const win32::FileIdentity& file, std::uint64_t texels);

// Enters a texture just made under a charge of `texels`; the charge goes with its last Release.
// A texture that cannot carry the entry's token is discharged at once and simply not shared.
void AddFileTexture(const FileTextureKey& key, IDirect3DTexture8* texture, std::uint64_t texels,
                    const D3DXIMAGE_INFO& info);

// What an image file's header said, or why it failed (its decode included): looked at once per
// load. Within a load (win32::CurrentLoad) it is kept until the load ends; outside one, for up
// to 1,024 files (then forgotten all together: a file forgotten only costs its header again).
struct ImageFileVerdict {
    HRESULT failure = S_OK;
    std::string refusal;  // why, for a file refused as too large
    ImageHeader header;
};
std::shared_ptr<const ImageFileVerdict> RecallImageFile(const win32::FileIdentity& file);
void RememberImageFile(const win32::FileIdentity& file, std::shared_ptr<const ImageFileVerdict> verdict);

// The texels the live file textures of a device hold.
std::uint64_t FileTexelsHeld(IDirect3DDevice8* device);

// The budget in force, and a replacement (for every device) that returns the one before: for
// harnesses that reach the bound with small images.
std::uint64_t FileTextureTexelBudget();
std::uint64_t SetFileTextureTexelBudget(std::uint64_t texels);

}  // namespace d3dx
