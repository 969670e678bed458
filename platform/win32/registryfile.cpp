#include "win32/registryfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "win32/fd.h"

namespace win32::registry {

namespace {

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(int fd, std::string* text, ReadFn readFn) {
    if (!readFn) readFn = &::read;
    text->clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = readFn(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        text->append(chunk, static_cast<std::size_t>(n));
        // Writers replace the file rather than change it, so a file that grows was changed in
        // place by something else: what was read is no store.
        if (text->size() > static_cast<std::size_t>(st.st_size)) return false;
    }
    return text->size() == static_cast<std::size_t>(st.st_size);
}

StoreText ReadStoreFile(const std::string& path) {
    StoreText result;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return result;  // absent: empty
    result.state = FileState::Unreadable;
    // Only a regular file is opened: a pipe or a device under the name would block or never end.
    if (!S_ISREG(st.st_mode)) return result;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0 || !ReadWholeFile(fd.Get(), &result.text)) {
        result.text.clear();
        return result;
    }
    result.state = FileState::Read;
    return result;
}

bool ReplaceStoreFile(const std::string& path, const std::string& text, const ReplaceCalls& calls) {
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminator
    Fd fd(::mkstemp(name.data()));
    if (fd.Get() < 0) return false;
    // The store keeps its permissions; a new one gets those of an ordinary file.
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    const bool written = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), text) && calls.fsync(fd.Get()) == 0 &&
                         ::close(fd.Release()) == 0;
    if (!written || calls.rename(name.data(), path.c_str()) != 0) {
        std::remove(name.data());
        return false;
    }
    // The rename is durable only once the folder's entry is. A file system that cannot sync a
    // folder (EINVAL) has nothing more to offer; any other failure is reported.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.Get() >= 0 && (calls.fsync(dir.Get()) == 0 || errno == EINVAL);
}

StoreLock::StoreLock(const std::string& storePath) {
    if (storePath.empty()) return;
    Fd fd(::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd.Get() < 0) return;
    int r;
    while ((r = ::flock(fd.Get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r == 0) fd_ = std::move(fd);
}

}  // namespace win32::registry
