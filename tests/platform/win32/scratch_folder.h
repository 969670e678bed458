// A scratch folder that is the current folder while a test runs; removed, and the file layer
// unconfined again, however the test ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "win32/fileio.h"

namespace win32test {

class Scratch {
public:
    explicit Scratch(const std::string& tag) {
        base_ = std::filesystem::temp_directory_path() / ("abisalia-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(base_);
    }
    ~Scratch() {
        win32::SetFileRoots({});
        std::filesystem::current_path(old_);
        std::error_code error;
        std::filesystem::remove_all(base_, error);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& Base() const { return base_; }
    static void Write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

private:
    std::filesystem::path base_, old_;
};

}  // namespace win32test
