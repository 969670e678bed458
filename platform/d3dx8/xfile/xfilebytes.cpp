/*
 * Reads an X file into memory only after it passes two checks: its size from fstat and its 16-byte
 * header through CheckXHeader. Only then is the buffer sized and the rest of the file read.
 */
#include "d3dx8/xfile/xfilebytes.h"

#include <sys/stat.h>

#include <cstring>

namespace xfile {

HRESULT CheckXHeader(const BYTE* data, std::size_t size) {
    // The header is four 4-byte fields: the magic, the format version, the encoding and the float
    // size.
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) return DXFILEERR_BADFILETYPE;
    if (std::memcmp(data + 4, "0302", 4) != 0 && std::memcmp(data + 4, "0303", 4) != 0) return DXFILEERR_BADFILEVERSION;
    const bool text = std::memcmp(data + 8, "txt ", 4) == 0, binary = std::memcmp(data + 8, "bin ", 4) == 0;
    if (!text && !binary) {
        // Compressed encodings are known but not read, so they get their own error.
        const bool compressed = std::memcmp(data + 8, "tzip", 4) == 0 || std::memcmp(data + 8, "bzip", 4) == 0;
        return compressed ? DXFILEERR_BADFILECOMPRESSIONTYPE : DXFILEERR_BADFILETYPE;
    }
    if (std::memcmp(data + 12, "0064", 4) != 0 && std::memcmp(data + 12, "0032", 4) != 0)
        return DXFILEERR_BADFILEFLOATSIZE;
    return DXFILE_OK;
}

HRESULT ReadXFileBytes(std::FILE* file, std::vector<BYTE>* bytes) {
    bytes->clear();
    struct stat st {};
    // A non-regular file, such as a pipe or a directory, has no size to check first, so it is
    // refused.
    if (!file || ::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return DXFILEERR_FILENOTFOUND;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxXFileBytes) return kXFileTooLarge;
    const auto size = static_cast<std::size_t>(st.st_size);
    BYTE header[16];
    if (size < sizeof header) return DXFILEERR_BADFILETYPE;
    if (std::fseek(file, 0, SEEK_SET) != 0) return DXFILEERR_FILENOTFOUND;
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    // If the file shrank, fewer than 16 bytes arrive and CheckXHeader refuses them by size.
    if (const HRESULT hr = CheckXHeader(header, got); FAILED(hr)) return hr;
    bytes->resize(size);
    std::memcpy(bytes->data(), header, sizeof header);
    // A file that grew since its size was taken is read only as far as that size.
    if (std::fread(bytes->data() + sizeof header, 1, size - sizeof header, file) != size - sizeof header) {
        // Cleared so that a failed read never leaves a partial buffer.
        bytes->clear();
        return DXFILEERR_FILENOTFOUND;
    }
    return DXFILE_OK;
}

}  // namespace xfile
