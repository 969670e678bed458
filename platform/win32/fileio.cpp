#include "win32/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "win32/codepage.h"
#include "win32/fileroots.h"
#include "win32/namememo.h"
#include "win32/pathwalk.h"

namespace win32 {
namespace {

// The roots as last set; a walk keeps the set it began with, whatever is set meanwhile.
struct Roots {
    std::mutex mutex;
    std::shared_ptr<const RootSet> set;  // null: nothing confined
    unsigned long generation = 0;
};

Roots& FileRoots() {
    static Roots roots;
    return roots;
}

// open(2) flags of an fopen mode; none for a mode fopen would refuse.
std::optional<int> ModeFlags(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    const int access = plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    switch (mode[0]) {
        case 'r': return access;
        case 'w': return access | O_CREAT | O_TRUNC | (std::strchr(mode, 'x') ? O_EXCL : 0);
        case 'a': return access | O_CREAT | O_APPEND;
        default: return std::nullopt;
    }
}

void SayRefused(const char* name) {
    const int saved = errno;
    const std::string line = std::string(name) + ": refused: the name leads outside the game's folder\n";
    OutputDebugStringA(line.c_str());
    errno = saved;
}

// A descriptor for `name`: within a load, what the name gave before (a test of existence and the
// loader's open that follows cost one walk); otherwise a walk of its own.
int OpenDescriptor(const char* name, int flags, NameUse use, bool* outside) {
    std::shared_ptr<const RootSet> within;
    unsigned long generation;
    {
        Roots& roots = FileRoots();
        const std::lock_guard<std::mutex> lock(roots.mutex);
        within = roots.set;
        generation = roots.generation;
    }
    NameMemo* memo = flags == O_RDONLY ? NameMemo::OfCurrentLoad() : nullptr;
    if (!memo) {
        if (flags != O_RDONLY) NameMemo::ForgetInCurrentLoad();
        return OpenName(name, flags, within.get(), outside);
    }
    const std::string key = std::to_string(generation) + '\0' + name;
    if (const std::optional<int> known = memo->Reuse(key, use, outside)) return *known;
    const int fd = OpenName(name, flags, within.get(), outside);
    return memo->Keep(key, fd, errno, *outside, use);
}

std::FILE* Open(const char* name, const char* mode, NameUse use) {
    if (!name || !mode) return nullptr;
    const std::optional<int> flags = ModeFlags(mode);
    if (!flags) {
        errno = EINVAL;
        return nullptr;
    }
    bool outside = false;
    const int fd = OpenDescriptor(name, *flags, use, &outside);
    if (fd < 0) {
        if (outside && use == NameUse::kRead) SayRefused(name);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

}  // namespace

void SetFileRoots(const std::vector<std::string>& folders) {
    auto set = folders.empty() ? nullptr : std::make_shared<const RootSet>(folders);
    Roots& roots = FileRoots();
    const std::lock_guard<std::mutex> lock(roots.mutex);
    roots.set = std::move(set);
    ++roots.generation;
}

std::FILE* OpenFile(const char* name, const char* mode) { return Open(name, mode, NameUse::kRead); }

bool FileReadable(const char* name) {
    std::FILE* f = Open(name, "rb", NameUse::kTest);
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace win32

namespace {
// Handles from CreateFileA are the FILE* of an open stream.
struct FileHandle {
    std::FILE* file;
};
}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*share*/, void* /*security*/, DWORD disposition, DWORD /*flags*/,
                   HANDLE /*templateFile*/) {
    if (!name || access != GENERIC_READ || disposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
    std::FILE* f = win32::Open(name, "rb", win32::NameUse::kTest);
    if (!f) return INVALID_HANDLE_VALUE;
    return new FileHandle{f};
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return FALSE;
    auto* h = static_cast<FileHandle*>(handle);
    std::fclose(h->file);
    delete h;
    return TRUE;
}
