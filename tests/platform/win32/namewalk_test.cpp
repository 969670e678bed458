// What a name costs and where it may lead when folders are large, deep, looped or moving: the
// real file layer against hostile level folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../support/measured_child.h"
#include "win32/fileio.h"
#include "win32/folderlisting.h"
#include "win32/loadsession.h"
#include "win32/pathwalk.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using win32test::Scratch;

// The whole of what the name opens; "" when nothing opens.
std::string Read(const std::string& name) {
    std::FILE* f = win32::OpenFile(name.c_str(), "rb");
    if (!f) return "";
    std::string text;
    char buffer[64];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
    std::fclose(f);
    return text;
}

std::string Repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

}  // namespace

// A level folder of 50,000 files whose 10,000 rocks name their meshes in another letter case: the
// folder is read once for the whole load, and read again once it changed.
TEST(NameWalk, ALargeFolderIsReadOncePerLoadForCaselessNames) {
    Scratch dir("names-large");
    fs::create_directories("nivel1");
    for (int i = 0; i < 50000; ++i) Scratch::Write(fs::path("nivel1") / ("roca" + std::to_string(i) + ".x"), "x");
    win32::SetFileRoots({"."});

    struct Seen {
        unsigned long long listings;
        int opened;
    };
    const auto child = measured::RunInChild<Seen>(
        [] {
            Seen seen{win32::FolderListingsRead(), 0};
            win32::LoadSession load;
            for (int i = 0; i < 10000; ++i) {
                const std::string name = "NIVEL1\\ROCA" + std::to_string(i * 5) + ".X";
                if (std::FILE* f = win32::OpenFile(name.c_str(), "rb")) {
                    ++seen.opened;
                    std::fclose(f);
                }
            }
            seen.listings = win32::FolderListingsRead() - seen.listings;
            return seen;
        },
        {0, 60});
    ASSERT_TRUE(child.reported) << "the load did not finish within its processor time";
    EXPECT_EQ(child.value.opened, 10000);
    EXPECT_EQ(child.value.listings, 2u) << "the game's folder and the level folder, once each";
    std::printf("[ figures ] 10,000 caseless names in a folder of 50,000: %.2f s of processor time\n",
                child.cpuSeconds);

    // A file added during the load changes the folder: it is read again and the file is found.
    win32::LoadSession load;
    EXPECT_EQ(Read("nivel1\\ROCA7.X"), "x");
    const unsigned long long before = win32::FolderListingsRead();
    EXPECT_EQ(Read("nivel1\\ROCA8.X"), "x");
    EXPECT_EQ(win32::FolderListingsRead(), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's resolution
    Scratch::Write(fs::path("nivel1") / "Nueva.x", "nueva");
    EXPECT_EQ(Read("nivel1\\NUEVA.X"), "nueva");
    EXPECT_EQ(win32::FolderListingsRead(), before + 1);
}

// Outside a load a name reads each folder it passes once, however often it passes.
TEST(NameWalk, OutsideALoadANameReadsEachFolderOnce) {
    Scratch dir("names-once");
    fs::create_directories("nivel1/sub");
    Scratch::Write("nivel1/Roca.x", "roca");
    const unsigned long long before = win32::FolderListingsRead();
    EXPECT_EQ(Read(Repeat("NIVEL1\\SUB\\..\\..\\", 50) + "NIVEL1\\ROCA.X"), "roca");
    EXPECT_EQ(win32::FolderListingsRead() - before, 2u);  // the current folder and nivel1
}

// Names that grow without end through links or "..": refused at once, not walked.
TEST(NameWalk, LongLinkChainsAndClimbsAreRefusedFast) {
    Scratch dir("names-long");
    fs::create_directories("a");
    Scratch::Write("file.txt", "f");
    // 40 links, each 817 times "A/../" on to the next: over 65,000 components in all.
    const std::string climb = Repeat("A/../", 817);
    for (int i = 0; i < 40; ++i)
        fs::create_symlink(climb + (i == 39 ? "file.txt" : "l" + std::to_string(i + 1)), "l" + std::to_string(i));
    // 41 short links: one more than the system follows.
    for (int i = 0; i < 41; ++i)
        fs::create_symlink(i == 40 ? "file.txt" : "s" + std::to_string(i + 1), "s" + std::to_string(i));
    // 40 short links, as many as the system follows.
    for (int i = 0; i < 40; ++i)
        fs::create_symlink(i == 39 ? "file.txt" : "t" + std::to_string(i + 1), "t" + std::to_string(i));
    win32::SetFileRoots({"."});

    struct Case {
        std::string name;
        int error;  // 0: opens
    } cases[] = {
        {"l0", ENAMETOOLONG},
        {climb + "file.txt", ENAMETOOLONG},
        {Repeat("A\\..\\", 127) + "file.txt", 0},  // 255 components
        {Repeat("A\\..\\", 128) + "file.txt", ENAMETOOLONG},
        {"s0", ELOOP},
        {"t0", 0},
    };
    for (const Case& c : cases) {
        struct Seen {
            bool opened;
            int error;
        };
        const auto child = measured::RunInChild<Seen>(
            [&] {
                errno = 0;
                std::FILE* f = win32::OpenFile(c.name.c_str(), "rb");
                Seen seen{f != nullptr, errno};
                if (f) std::fclose(f);
                return seen;
            },
            {0, 2});
        ASSERT_TRUE(child.reported) << c.name.substr(0, 40) << ": not refused within its processor time";
        EXPECT_EQ(child.value.opened, c.error == 0) << c.name.substr(0, 40);
        if (c.error) {
            EXPECT_EQ(child.value.error, c.error) << c.name.substr(0, 40);
        }
        EXPECT_LT(child.cpuSeconds, 0.5) << c.name.substr(0, 40);
    }
}

// A walk holds a few descriptors however deep it goes: 4,096 nested folders, and a process with
// few descriptors left.
TEST(NameWalk, DeepFoldersOpenWithFewDescriptors) {
    Scratch dir("names-deep");
    {
        // Deeper than any path the system can write out: made one folder at a time.
        int fd = ::open(".", O_PATH | O_DIRECTORY);
        for (int depth = 0; depth < 4096; ++depth) {
            ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
            const int next = ::openat(fd, "d", O_PATH | O_DIRECTORY);
            ::close(fd);
            fd = next;
            if (depth == 4096 - 201) {
                // Where the deep walk starts.
                const int start = ::openat(fd, ".", O_PATH | O_DIRECTORY);
                ::dup2(start, 900);
                ::close(start);
            }
        }
        const int file = ::openat(fd, "Fondo.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(file, "fondo", 5), 5);
        ::close(file);
        ::close(fd);
    }
    fs::create_directories(Repeat("e/", 200));
    Scratch::Write(Repeat("e/", 200) + "Fondo.txt", "fondo");

    struct Case {
        const char* what;
        bool confined;
        int startFd;  // the folder to start in; -1: the scratch folder
        std::string name;
    } cases[] = {
        {"200 of 4,096 nested folders", false, 900, Repeat("D\\", 200) + "FONDO.TXT"},
        {"200 nested folders, confined", true, -1, Repeat("E\\", 200) + "FONDO.TXT"},
    };
    for (const Case& c : cases) {
        const auto child = measured::RunInChild<int>(
            [&] {
                if (c.startFd >= 0 && ::fchdir(c.startFd) != 0) return -1;
                if (c.startFd >= 0) ::close(c.startFd);
                win32::SetFileRoots(c.confined ? std::vector<std::string>{"."} : std::vector<std::string>{});
                // Sixteen descriptors left: the table filled, then sixteen freed.
                const rlimit few{1024, 1024};
                ::setrlimit(RLIMIT_NOFILE, &few);
                std::vector<int> filler;
                for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) filler.push_back(fd);
                for (int i = 0; i < 16 && !filler.empty(); ++i) {
                    ::close(filler.back());
                    filler.pop_back();
                }
                std::FILE* f = win32::OpenFile(c.name.c_str(), "rb");
                if (!f) return errno;
                char text[8] = {};
                const int got = std::fread(text, 1, 5, f) == 5 && std::string(text) == "fondo" ? 0 : -2;
                std::fclose(f);
                return got;
            },
            {0, 5});
        ASSERT_TRUE(child.reported) << c.what;
        EXPECT_EQ(child.value, 0) << c.what << ": " << std::strerror(child.value > 0 ? child.value : 0);
    }
    ::close(900);
}

// A level folder moved out of the game's folder and back while the game opens files through it,
// with a file from outside standing in its mesh's place meanwhile: whatever the timing, what lay
// outside is never handed out to a reader, nor written or cut short by a writer.
TEST(NameWalk, AFolderMovedOutDuringOpensNeverHandsOutWhatLayOutside) {
    for (const char* mode : {"rb", "wb"}) {
        Scratch dir("names-race");
        fs::create_directories("game/nivel1/sub");
        fs::create_directories("outside");
        Scratch::Write("game/nivel1/mesh.x", "inside");
        Scratch::Write("outside/secret.x", "secret");
        const fs::path game = dir.Base() / "game", outside = dir.Base() / "outside";
        fs::current_path(game);
        win32::SetFileRoots({"."});
        const int secretFd = ::open((outside / "secret.x").c_str(), O_RDONLY);  // wherever it goes

        std::atomic<bool> done{false};
        std::atomic<long> moves{0};
        std::thread mover([&] {
            const fs::path in = game / "nivel1", out = outside / "nivel1";
            std::error_code error;  // a writer may have made or removed a file in between
            while (!done) {
                fs::rename(in, out, error);
                fs::rename(out / "mesh.x", outside / "kept.x", error);
                fs::rename(outside / "secret.x", out / "mesh.x", error);
                std::this_thread::yield();
                fs::rename(out / "mesh.x", outside / "secret.x", error);
                fs::rename(outside / "kept.x", out / "mesh.x", error);
                fs::rename(out, in, error);
                ++moves;
                std::this_thread::yield();
            }
        });
        const bool reading = mode[0] == 'r';
        int opened = 0, leaked = 0, refused = 0;
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3) && leaked < 100) {
            // A writer names the mesh as it is written, or else it makes a file of its own name.
            std::FILE* f = win32::OpenFile(reading ? "NIVEL1\\SUB\\..\\Mesh.x" : "NIVEL1\\SUB\\..\\mesh.x", mode);
            if (!f) {
                ++refused;
                continue;
            }
            ++opened;
            char text[8] = {};
            if (reading) {
                leaked += std::fread(text, 1, 6, f) == 6 && std::string(text) == "secret";
            } else {
                std::fputs("written", f);
            }
            std::fclose(f);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        done = true;
        mover.join();
        char secret[8] = {};
        leaked += !reading && (::pread(secretFd, secret, 7, 0) != 6 || std::string(secret) != "secret");
        ::close(secretFd);
        std::printf("[ figures ] %s: %ld moves; %d opened, %d refused or missing, %d outside\n", mode, moves.load(),
                    opened, refused, leaked);
        EXPECT_EQ(leaked, 0) << mode;
        EXPECT_GT(opened, 0) << mode;
        EXPECT_GT(moves.load(), 100) << mode;
        if (said.find("refused") != std::string::npos) {
            EXPECT_NE(said.find("\\SUB\\..\\"s + (reading ? "Mesh.x" : "mesh.x") +
                                ": refused: the name leads outside the game's folder"),
                      std::string::npos)
                << mode;
        }
    }
}

// Within a load a name walks once: a test of existence and the opens that follow reuse its file,
// each reader from the start with an offset of its own; a name that gave nothing gives nothing
// again without a walk; a refusal is said at every open; a write forgets.
TEST(NameWalk, ALoadWalksEachNameOnce) {
    Scratch dir("names-memo");
    fs::create_directories("game/nivel1");
    fs::create_directories("outside");
    Scratch::Write("game/nivel1/roca.x", "0123456789");
    Scratch::Write("outside/secret.x", "secret");
    fs::create_symlink("../../outside/secret.x", "game/nivel1/fuera.x");
    fs::current_path("game");
    win32::SetFileRoots({"."});

    win32::LoadSession load;
    const win32::NameWalkCounts before = win32::NameWalkTotals();
    EXPECT_TRUE(win32::FileReadable("nivel1\\roca.x"));
    std::FILE* first = win32::OpenFile("nivel1\\roca.x", "rb");
    std::FILE* second = win32::OpenFile("nivel1\\roca.x", "rb");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    char a[4] = {}, b[4] = {};
    ASSERT_EQ(std::fread(a, 1, 3, first), 3u);
    ASSERT_EQ(std::fread(b, 1, 3, second), 3u);
    EXPECT_STREQ(a, "012");
    EXPECT_STREQ(b, "012");
    std::fclose(first);
    std::fclose(second);
    EXPECT_FALSE(win32::FileReadable("nivel1\\missing.x"));
    EXPECT_EQ(win32::OpenFile("nivel1\\missing.x", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(win32::FileReadable("nivel1\\fuera.x"));
    EXPECT_EQ(win32::OpenFile("nivel1\\fuera.x", "rb"), nullptr);
    EXPECT_EQ(win32::OpenFile("nivel1\\fuera.x", "rb"), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    const win32::NameWalkCounts after = win32::NameWalkTotals();
    EXPECT_EQ(after.walks - before.walks, 3u);
    EXPECT_EQ(after.files - before.files, 1u);
    const std::string line = "nivel1\\fuera.x: refused: the name leads outside the game's folder\n";
    EXPECT_EQ(said, line + line);

    // Written, the name is walked again and gives what was written.
    std::FILE* out = win32::OpenFile("nivel1\\roca.x", "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("nueva", out);
    std::fclose(out);
    Scratch::Write("nivel1/missing.x", "ya");
    EXPECT_EQ(Read("nivel1\\roca.x"), "nueva");
    EXPECT_EQ(Read("nivel1\\missing.x"), "ya");
}
