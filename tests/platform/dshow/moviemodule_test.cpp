// The movie decoder module's boundary: the module folder named by ABISALIA_MODULE_DIR is the one
// loaded, a module of another interface version there is refused, not called, and nothing is
// loaded from the folder the program starts in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dshow/moviemodule.h"
#include "dshow/moviereader.h"
#include "test_clip.h"

namespace {

namespace fs = std::filesystem;

// Points the module lookup at a folder (none: unset) for the test's length, and back at what it
// was after.
class ModuleFolder {
public:
    explicit ModuleFolder(const char* folder) {
        if (const char* was = std::getenv("ABISALIA_MODULE_DIR")) was_ = was, had_ = true;
        if (folder)
            ::setenv("ABISALIA_MODULE_DIR", folder, 1);
        else
            ::unsetenv("ABISALIA_MODULE_DIR");
        dshow::SetMovieModulePath("");
    }
    ~ModuleFolder() {
        if (had_)
            ::setenv("ABISALIA_MODULE_DIR", was_.c_str(), 1);
        else
            ::unsetenv("ABISALIA_MODULE_DIR");
        dshow::SetMovieModulePath("");
    }

private:
    std::string was_;
    bool had_ = false;
};

TEST(MovieModuleTest, AModuleOfAnotherInterfaceVersionIsRefused) {
    const fs::path clip = fs::temp_directory_path() / ("abisalia-module-" + std::to_string(::getpid()) + ".avi");
    struct Removed {
        fs::path path;
        ~Removed() {
            std::error_code error;
            fs::remove(path, error);
        }
    } removed{clip};
    testclip::Write(clip, 16, 16, 25, 2);
    struct Case {
        const char* folder;
        const char* why;
    } cases[] = {
        {"stale-other", "interface version "},
        {"stale-unversioned", "interface version none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = fs::path(ABISALIA_STALE_MODULE_DIR) / c.folder;
        ModuleFolder override(folder.c_str());
        testing::internal::CaptureStderr();
        dshow::MovieReader reader;
        EXPECT_EQ(reader.Open(clip.string()), VFW_E_UNSUPPORTED_STREAM);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("video: no movie decoder (" + (folder / "libabisalia_movie.so").string() + "): " + c.why),
                  std::string::npos)
            << err;
    }
    dshow::MovieReader reader;
    EXPECT_EQ(reader.Open(clip.string()), S_OK) << "the build's own module again";
}

// A level pack can drop files into the folder the game starts in: a module there, and a library
// list naming code of its own, must never be loaded, however the module folder is named, when the
// module is in none of the program's folders (this test program's folder has none).
TEST(MovieModuleTest, NothingIsLoadedFromTheStartFolder) {
    const fs::path root = fs::temp_directory_path() / ("abisalia-planted-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "empty");
    struct Restored {
        fs::path root, was = fs::current_path();
        ~Restored() {
            fs::current_path(was);
            ::unsetenv("ABISALIA_TEST_MARK");
            std::error_code error;
            fs::remove_all(root, error);
        }
    } restored{root};
    const fs::path mark = root / "mark";
    ::setenv("ABISALIA_TEST_MARK", mark.c_str(), 1);

    struct Case {
        const char* name;
        const char* folder;  // ABISALIA_MODULE_DIR; null: unset
    } cases[] = {
        {"unset", nullptr},
        {"empty-folder", nullptr},  // set below to a folder without the module
        {"start-folder", "."},
        {"relative", "start-relative"},
    };
    const std::string empty = (root / "empty").string();
    cases[1].folder = empty.c_str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start folder of its own: each planted library is a file never loaded before.
        const fs::path start = root / c.name;
        fs::create_directories(start / "start-relative");
        for (const fs::path& module :
             {start / "libabisalia_movie.so", start / "start-relative" / "libabisalia_movie.so"})
            fs::copy_file(ABISALIA_MARK_MODULE, module);
        fs::copy_file(ABISALIA_MARK_MODULE, start / "libplanted.so");
        // As the build writes the list (ldd's lines), naming the planted library by absolute path.
        for (const fs::path& list :
             {start / "libabisalia_movie.so.deps", start / "start-relative" / "libabisalia_movie.so.deps"})
            std::ofstream(list) << "\tlibplanted.so => " << (start / "libplanted.so").string()
                                << " (0x00007f0000000000)\n";
        fs::current_path(start);

        ModuleFolder override(c.folder);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dshow::MovieDecoderFactory(), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists(mark)) << "code from the start folder ran";
        EXPECT_NE(err.find("video: no movie decoder (libabisalia_movie.so): in none of its folders"), std::string::npos)
            << err;
        fs::remove(mark);
        fs::current_path(restored.was);
    }
}

}  // namespace
