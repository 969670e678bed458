#include "win32/pathwalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/fd.h"
#include "win32/fileroots.h"
#include "win32/folderlisting.h"

namespace win32 {
namespace {

std::atomic<unsigned long long> g_walks{0}, g_files{0};

// The system's root, held for the life of the process.
int SystemRoot() {
    static const Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return root.Get();
}

// The folder the walk stands in: one descriptor at a time, so a deep name holds no more than a
// shallow one. ".." is asked of the folder itself, which the kernel answers as the folder is now.
class Here {
public:
    explicit Here(int borrowed) : fd_(borrowed) {}
    int Get() const { return fd_; }
    // Steps into the folder `component` names here, when it is one and not a link; false with
    // errno otherwise (ENOTDIR for a link or a file, ENOENT when missing).
    bool Enter(const std::string& component) {
        Fd next(::openat(fd_, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) return false;
        owned_ = std::move(next);
        fd_ = owned_.Get();
        return true;
    }
    void Restart(int borrowed) {
        owned_.Reset();
        fd_ = borrowed;
    }

private:
    Fd owned_;
    int fd_;
};

// The components still to walk, front first. '\' and '/' both separate; empty components
// (doubled or trailing separators) are kept, so that a trailing one still names a folder. Every
// component ever queued counts against the bound, so a name that grows through its links is
// refused before it is walked.
class Pending {
public:
    bool Push(std::string_view path) {
        std::vector<std::string> parts;
        std::size_t pos = 0;
        for (;;) {
            const std::size_t end = path.find_first_of("/\\", pos);
            parts.emplace_back(path.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
            if (end == std::string_view::npos) break;
            pos = end + 1;
            if (queued_ + static_cast<int>(parts.size()) > kMaxNameComponents) break;
        }
        queued_ += static_cast<int>(parts.size());
        if (queued_ > kMaxNameComponents) {
            errno = ENAMETOOLONG;
            return false;
        }
        parts_.insert(parts_.begin(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
        return true;
    }
    bool Empty() const { return parts_.empty(); }
    std::string Pop() {
        std::string front = std::move(parts_.front());
        parts_.pop_front();
        return front;
    }

private:
    std::deque<std::string> parts_;
    int queued_ = 0;
};

// Looks the component up in the folder without following a link: as written, else by letter
// case, in which case `component` becomes the entry's own name.
bool Lookup(int folder, std::string& component, CaselessLookup& caseless, struct stat* st) {
    if (::fstatat(folder, component.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    std::string match = caseless.Find(folder, component);
    if (match.empty() || ::fstatat(folder, match.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
        errno = ENOENT;
        return false;
    }
    component = std::move(match);
    return true;
}

bool ReadLink(int folder, const std::string& component, std::string* target) {
    target->assign(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(folder, component.c_str(), target->data(), target->size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= target->size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target->resize(static_cast<std::size_t>(n));
    if (target->empty()) {
        errno = ENOENT;
        return false;
    }
    return true;
}

// Opens a regular file for reading. Reads never block: a FIFO with no writer would hold the
// caller for good. Checked again on what was opened: the entry may have been swapped since the
// first look.
int OpenToRead(int folder, const std::string& component, int flags) {
    Fd fd(::openat(folder, component.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) return -1;
    struct stat st {};
    const int fileFlags = ::fcntl(fd.Get(), F_GETFL);
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || fileFlags < 0 ||
        ::fcntl(fd.Get(), F_SETFL, fileFlags & ~O_NONBLOCK) < 0) {
        errno = EINVAL;
        return -1;
    }
    return fd.Release();
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens (or creates) a file to write. Nothing is created or cut short outside the folders: the
// folder is asked first, the file after, and a file this call created where it must not stay is
// removed again. Truncation waits until the file is known to be inside.
int OpenToWrite(int folder, const std::string& component, int flags, bool exists, const RootSet* within,
                bool* outside) {
    if (within && !within->Holds(folder)) {
        *outside = true;
        errno = EACCES;
        return -1;
    }
    const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | (exists ? 0 : O_EXCL);
    Fd fd(::openat(folder, component.c_str(), openFlags, 0666));
    if (fd.Get() < 0) return -1;
    if (within && !within->Holds(fd.Get())) {
        struct stat opened {
        }, named{};
        if (!exists && ::fstat(fd.Get(), &opened) == 0 &&
            ::fstatat(folder, component.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
            ::unlinkat(folder, component.c_str(), 0);
        *outside = true;
        errno = EACCES;
        return -1;
    }
    if ((flags & O_TRUNC) && ::ftruncate(fd.Get(), 0) != 0) return -1;
    return fd.Release();
}

// Puts a link's target in the link's place among the components still to walk; an absolute
// target starts again from the system's root.
bool FollowLink(Here& here, Pending& pending, const std::string& component, int* links) {
    if (++*links > kMaxNameLinks) {
        errno = ELOOP;
        return false;
    }
    std::string target;
    if (!ReadLink(here.Get(), component, &target)) return false;
    if (target[0] == '/') {
        here.Restart(SystemRoot());
        target.erase(0, 1);
    }
    return pending.Push(target);
}

// Opens the name's last component in `folder`: to write with O_CREAT (`st` null when it does not
// exist yet), else a regular file to read, which `st` describes.
int OpenLast(int folder, const std::string& component, int flags, const struct stat* st, const RootSet* within,
             bool* outside) {
    if (flags & O_CREAT) return OpenToWrite(folder, component, flags, st != nullptr, within, outside);
    if (!S_ISREG(st->st_mode)) {
        errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    Fd fd(OpenToRead(folder, component, flags));
    if (fd.Get() < 0) return -1;
    // Asked after the open: whatever was renamed on the way, this is where the file is.
    if (within && !within->Holds(fd.Get())) {
        *outside = true;
        errno = EACCES;
        return -1;
    }
    return fd.Release();
}

}  // namespace

int OpenName(const char* name, int flags, const RootSet* within, bool* outside) {
    bool ignored = false;
    if (!outside) outside = &ignored;
    *outside = false;
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    ++g_walks;
    const bool absolute = name[0] == '/' || name[0] == '\\';
    Here here(absolute ? SystemRoot() : AT_FDCWD);
    if (here.Get() == -1) return -1;
    Pending pending;
    if (!pending.Push(absolute ? std::string_view(name + 1) : std::string_view(name))) return -1;
    CaselessLookup caseless;

    int links = 0;
    while (!pending.Empty()) {
        std::string component = pending.Pop();
        const bool last = pending.Empty();
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!here.Enter("..")) return -1;
            continue;
        }
        // Most components are folders written as they are: one call finds and enters them.
        if (!last && here.Enter(component)) continue;
        if (!last && errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return -1;
        struct stat st {};
        const bool found = Lookup(here.Get(), component, caseless, &st);
        if (!found && (errno != ENOENT || !last || !(flags & O_CREAT))) return -1;
        if (found && S_ISLNK(st.st_mode)) {
            if (!FollowLink(here, pending, component, &links)) return -1;
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return -1;
            }
            if (!here.Enter(component)) return -1;
            continue;
        }
        const int fd = OpenLast(here.Get(), component, flags, found ? &st : nullptr, within, outside);
        if (fd >= 0) ++g_files;
        return fd;
    }
    // The name ends in a separator, "." or "..": it names a folder.
    errno = EISDIR;
    return -1;
}

NameWalkCounts NameWalkTotals() { return {g_walks.load(), g_files.load()}; }

}  // namespace win32
