// An X file's bytes from disk, looked at before they are read: a file larger than any mesh is
// refused from its size alone, and one whose 16-byte header is not an X file's from those bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "d3dx8/xfile/dxfile.h"

namespace xfile {

// The largest X file read from disk: a text mesh that fills the whole mesh budget of a load
// (d3dx8/mesh/meshload.h) takes about 23 MB, and the shipped ones are under 64 KB.
constexpr std::size_t kMaxXFileBytes = std::size_t{32} << 20;

// A file past kMaxXFileBytes.
constexpr HRESULT kXFileTooLarge = MAKE_HRESULT(1, 0x876, 880);

// DXFILE_OK when the first 16 bytes are an X file header this reader takes (text or binary,
// 32- or 64-bit reals, format 0302 or 0303), else the reason it is refused.
HRESULT CheckXHeader(const BYTE* data, std::size_t size);

// The whole of an open file, from its start: its size is checked first, then its header, and
// only then is the rest read. DXFILEERR_FILENOTFOUND when it cannot be read.
HRESULT ReadXFileBytes(std::FILE* file, std::vector<BYTE>* bytes);

}  // namespace xfile
