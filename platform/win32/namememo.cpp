#include "win32/namememo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "win32/loadsession.h"

namespace win32 {
namespace {

// Files held at once: a test of existence is followed by its open at once, so a few suffice, and
// a level naming thousands of files holds no more descriptors than a small one.
constexpr std::size_t kHeldFiles = 32;
// Names remembered as giving nothing, beyond which they are walked again.
constexpr std::size_t kNamesKept = 65536;

// Failures that the same name gives again within the load; others (out of descriptors) may pass.
bool Lasting(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case EINVAL:
        case ELOOP:
        case ENAMETOOLONG:
        case EACCES: return true;
        default: return false;
    }
}

int Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

}  // namespace

NameMemo* NameMemo::OfCurrentLoad() {
    LoadState* load = CurrentLoad();
    if (!load) return nullptr;
    if (auto known = load->Recall<NameMemo>("")) return std::const_pointer_cast<NameMemo>(known).get();
    auto memo = std::make_shared<NameMemo>();
    load->Remember<NameMemo>("", memo);
    return memo.get();
}

void NameMemo::ForgetInCurrentLoad() {
    if (LoadState* load = CurrentLoad(); load && load->Recall<NameMemo>(""))
        load->Remember<NameMemo>("", std::make_shared<NameMemo>());
}

std::optional<int> NameMemo::Reuse(const std::string& key, NameUse use, bool* outside) {
    const auto it = names_.find(key);
    if (it == names_.end()) return std::nullopt;
    Outcome& known = it->second;
    if (known.file.Get() < 0) {
        *outside = known.outside;
        errno = known.error;
        return -1;
    }
    if (use == NameUse::kTest) return Duplicate(known.file.Get());
    if (!known.readerHolds) {
        // The first reader takes the held file itself, rewound; tests never moved it.
        const int fd = Duplicate(known.file.Get());
        if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
            known.readerHolds = true;
            return fd;
        }
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    // Another reader gets a file of its own, with its own offset: the same file, found again
    // without a walk.
    const std::string self = "/proc/self/fd/" + std::to_string(known.file.Get());
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return fd;
    return std::nullopt;
}

int NameMemo::Keep(const std::string& key, int fd, int error, bool outside, NameUse use) {
    if (fd < 0) {
        if (Lasting(error) && names_.size() < kNamesKept) names_[key] = Outcome{Fd(), error, outside, false};
        errno = error;
        return -1;
    }
    Fd held(Duplicate(fd));
    if (held.Get() < 0) return fd;
    if (held_.size() >= kHeldFiles) {
        names_.erase(held_.front());
        held_.pop_front();
    }
    const auto previous = names_.find(key);
    if (previous != names_.end() && previous->second.file.Get() >= 0)
        held_.erase(std::find(held_.begin(), held_.end(), key));
    names_[key] = Outcome{std::move(held), 0, false, use == NameUse::kRead};
    held_.push_back(key);
    return fd;
}

}  // namespace win32
