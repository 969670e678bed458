// The registry store under several writers at once, and a store file that cannot be read whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "win32/registry.h"
#include "win32/registryfile.h"

namespace fs = std::filesystem;

namespace {

// A folder of the test's own holding the store ABISALIA_REGISTRY names; both go when it ends.
class ScratchStore {
public:
    ScratchStore() {
        folder_ = fs::temp_directory_path() / ("abisalia-registry-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        path_ = (folder_ / "registry").string();
        ::setenv("ABISALIA_REGISTRY", path_.c_str(), 1);
    }
    ~ScratchStore() {
        ::unsetenv("ABISALIA_REGISTRY");
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    const std::string& path() const { return path_; }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    std::string path_;
};

HKEY CreateKey(const char* subKey) {
    HKEY key = nullptr;
    return RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
                   ERROR_SUCCESS
               ? key
               : nullptr;
}

std::string ValueName(int writer, int i) { return "w" + std::to_string(writer) + "-" + std::to_string(i); }

constexpr int kWriters = 3;
constexpr int kValuesEach = 150;

// A child's work: once released, kValuesEach values of its own, each of which must be reported
// written. Its exit status says how many were not.
[[noreturn]] void WriteValues(int writer, int startFd) {
    char go;
    const bool released = ::read(startFd, &go, 1) == 0;  // the parent closes its end: all start at once
    int failures = released ? 0 : 1;
    HKEY key = CreateKey("Software\\Race");
    if (!key) ::_exit(100);
    for (int i = 0; i < kValuesEach; ++i) {
        const DWORD value = static_cast<DWORD>(writer * 100000 + i);
        if (RegSetValueExA(key, ValueName(writer, i).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value) != ERROR_SUCCESS)
            ++failures;
    }
    RegCloseKey(key);
    ::_exit(failures > 99 ? 99 : failures);
}

}  // namespace

TEST(RegistryStore, WritersInSeveralProcessesAtOnceLoseNothing) {
    ScratchStore store;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            ::close(start[1]);
            WriteValues(w, start[0]);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (int w = 0; w < kWriters; ++w) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[w], &status, 0), children[w]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writer " << w << ": values not written";
    }

    HKEY key = CreateKey("Software\\Race");
    ASSERT_NE(key, nullptr);
    int missing = 0;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValuesEach; ++i) {
            DWORD value = 0, size = sizeof value;
            if (RegQueryValueExA(key, ValueName(w, i).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                 &size) != ERROR_SUCCESS ||
                value != static_cast<DWORD>(w * 100000 + i))
                ++missing;
        }
    }
    RegCloseKey(key);
    EXPECT_EQ(missing, 0) << "of " << kWriters * kValuesEach << " values reported written";
    // Nothing is left beside the store but the lock.
    for (const auto& entry : fs::directory_iterator(store.folder()))
        EXPECT_TRUE(entry.path().filename() == "registry" || entry.path().filename() == "registry.lock")
            << entry.path();
}

namespace {

// read(2) that gives one chunk and then fails, or ends early.
int g_calls = 0;
ssize_t FailsAfterOneChunk(int fd, void* buffer, size_t size) {
    if (g_calls++ == 0) return ::read(fd, buffer, size < 10 ? size : 10);
    errno = EIO;
    return -1;
}
ssize_t EndsAfterOneChunk(int fd, void* buffer, size_t size) {
    return g_calls++ == 0 ? ::read(fd, buffer, size < 10 ? size : 10) : 0;
}

}  // namespace

// A store read only in part is no store: reading it gives nothing, and no write replaces it with
// the part.
TEST(RegistryStore, AStoreReadOnlyInPartIsNeverTakenForTheWhole) {
    ScratchStore store;
    HKEY key = CreateKey("Software\\Kept");
    ASSERT_NE(key, nullptr);
    const DWORD one = 1;
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);

    const win32::registry::StoreText whole = win32::registry::ReadStoreFile(store.path());
    ASSERT_EQ(whole.state, win32::registry::FileState::Read);
    ASSERT_GT(whole.text.size(), 20u);
    for (const auto reader : {&FailsAfterOneChunk, &EndsAfterOneChunk}) {
        const int fd = ::open(store.path().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        g_calls = 0;
        std::string text;
        EXPECT_FALSE(win32::registry::ReadWholeFile(fd, &text, reader));
        ::close(fd);
    }
    const int fd = ::open(store.path().c_str(), O_RDONLY);
    std::string text;
    EXPECT_TRUE(win32::registry::ReadWholeFile(fd, &text));
    ::close(fd);
    EXPECT_EQ(text, whole.text);

    // A file that grows while it is read was changed in place by something else.
    {
        const int grow = ::open(store.path().c_str(), O_RDONLY);
        g_calls = 0;
        static int s_appendFd = -1;
        s_appendFd = ::open(store.path().c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(s_appendFd, 0);
        const auto appendsWhileReading = [](int f, void* buffer, size_t size) -> ssize_t {
            if (g_calls++ == 0) (void)!::write(s_appendFd, "\"d\"=dword:00000001\n", 19);
            return ::read(f, buffer, size);
        };
        EXPECT_FALSE(win32::registry::ReadWholeFile(grow, &text, appendsWhileReading));
        ::close(s_appendFd);
        ::close(grow);
    }

    // Through the registry, with the store's name on kernel files whose reads end before their
    // size or go past it: no value is read from them, and a write is refused rather than
    // replacing the store with what was read (the link would become a file).
    key = CreateKey("Software\\Kept");
    ASSERT_NE(key, nullptr);
    int seen = 0;
    for (const char* target : {"/sys/devices/system/cpu/online", "/proc/version"}) {
        struct stat st {};
        if (::stat(target, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        SCOPED_TRACE(target);
        ++seen;
        fs::remove(store.path());
        fs::create_symlink(target, store.path());
        DWORD value = 0, size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(key, "a", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_NE(RegSetValueExA(key, "d", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(store.path(), error), fs::path(target)) << "the store was replaced";
    }
    RegCloseKey(key);
    EXPECT_GT(seen, 0) << "no kernel file to stand for a store read in part";
}

namespace {

// The replacement's system calls, logged: which file each sync reached and when the rename came.
std::vector<std::string> g_steps;
ino_t g_folderInode = 0;
int g_failFileSync = 0;  // errno the sync of the new file fails with, or 0
int g_failFolderSync = 0;

int LoggedFsync(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    const bool folder = S_ISDIR(st.st_mode);
    g_steps.push_back(!folder                      ? "sync file of " + std::to_string(st.st_size) + " bytes"
                      : st.st_ino == g_folderInode ? "sync folder"
                                                   : "sync another folder");
    const int fail = folder ? g_failFolderSync : g_failFileSync;
    if (fail) {
        errno = fail;
        return -1;
    }
    return ::fsync(fd);
}
int LoggedRename(const char* from, const char* to) {
    g_steps.push_back("rename");
    return ::rename(from, to);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A power loss at any moment leaves the old store or the new one: the new file is on the disk
// before its rename, and the rename is before the call returns. A failed sync is reported, and
// before the rename it leaves the old store as it was.
TEST(RegistryStore, AReplacementReachesTheDiskBeforeAndAfterItsRename) {
    ScratchStore store;
    ASSERT_TRUE(win32::registry::ReplaceStoreFile(store.path(), "old\n"));
    struct stat folder {};
    ASSERT_EQ(::stat(store.folder().c_str(), &folder), 0);
    g_folderInode = folder.st_ino;
    win32::registry::ReplaceCalls calls;
    calls.fsync = &LoggedFsync;
    calls.rename = &LoggedRename;

    struct Case {
        int failFileSync, failFolderSync;
        bool reported;
        const char* left;
    } const cases[] = {
        {0, 0, true, "new\n"},
        {EIO, 0, false, "old\n"},
        {0, EIO, false, "new\n"},
        {0, EINVAL, true, "new\n"},  // a file system that cannot sync a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "file sync errno " << c.failFileSync << ", folder sync errno " << c.failFolderSync);
        ASSERT_TRUE(win32::registry::ReplaceStoreFile(store.path(), "old\n"));
        g_steps.clear();
        g_failFileSync = c.failFileSync;
        g_failFolderSync = c.failFolderSync;
        EXPECT_EQ(win32::registry::ReplaceStoreFile(store.path(), "new\n", calls), c.reported);
        const std::vector<std::string> all = {"sync file of 4 bytes", "rename", "sync folder"};
        EXPECT_EQ(g_steps, c.failFileSync ? std::vector<std::string>(all.begin(), all.begin() + 1) : all);
        EXPECT_EQ(ReadAll(store.path()), c.left);
        for (const auto& entry : fs::directory_iterator(store.folder())) EXPECT_EQ(entry.path().filename(), "registry");
    }
}

// A write keeps the store's permissions, whatever they are (a new file alone would be 0600).
TEST(RegistryStore, AWriteKeepsTheStoresPermissions) {
    ScratchStore store;
    ASSERT_TRUE(win32::registry::ReplaceStoreFile(store.path(), "first\n"));
    for (const mode_t mode : {0600, 0640, 0644}) {
        ASSERT_EQ(::chmod(store.path().c_str(), mode), 0);
        ASSERT_TRUE(win32::registry::ReplaceStoreFile(store.path(), "next\n"));
        struct stat st {};
        ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
}
