#include "win32/fileroots.h"

#include <fcntl.h>
#include <limits.h>

#include <string_view>

namespace win32 {
namespace {

// The path the kernel knows the open file by, read in one piece under its own rename lock, so it
// is where the file lay at one moment; renamed or not, it is never pieced together from two.
bool CurrentPath(int fd, std::string* out) {
    const std::string link = fd == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(fd);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || buffer[0] != '/') return false;
    out->assign(buffer, static_cast<std::size_t>(n));
    // A name that was replaced or removed since the open: the path says where it was, not where
    // the file lies now (it may have been reached through a folder that was outside then).
    static constexpr std::string_view kGone = " (deleted)";
    return !(out->size() >= kGone.size() && out->compare(out->size() - kGone.size(), kGone.size(), kGone) == 0);
}

bool AtOrUnder(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return path.substr(0, folder.size()) == folder && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

RootSet::RootSet(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        Fd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (fd.Get() >= 0) folders_.push_back(std::move(fd));
    }
}

bool RootSet::Holds(int fd) const {
    std::string path, folder;
    if (!CurrentPath(fd, &path)) return false;
    for (const Fd& root : folders_)
        if (CurrentPath(root.Get(), &folder) && AtOrUnder(path, folder)) return true;
    return false;
}

}  // namespace win32
