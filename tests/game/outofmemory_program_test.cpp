// A std::bad_alloc that escapes in the middle of play, where no loader refuses a file for it,
// ends the real program with the framework's out-of-memory box and exit status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "measured_child.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file through its stream buffer, so the run's log can be attached to a failing
// assertion.
std::string Read(const fs::path& path) {
    std::ostringstream out;
    out << std::ifstream(path).rdbuf();
    return out.str();
}

TEST(OutOfMemoryProgram, BadAllocDuringPlayShowsTheBoxAndExitsWithZero) {
    if (measured::kSanitized) GTEST_SKIP() << "the sanitizers' own operator new cannot be replaced by a preload";
    const fs::path folder = fs::temp_directory_path() / ("abisalia-oom-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(ABISALIA_MEDIA_DIR, folder, fs::copy_options::recursive);
    // The capture of up.png is the test's only sign that the level is up and frames are being
    // presented.
    std::ofstream(folder / "play.script") << "30 capture up.png\n+6000 end\n";
    const std::string log = (folder / "run.log").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard output and standard error both go to run.log, where the box's text is searched
        // for afterwards.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 127 marks a child that could not set itself up, which the exit-status check then
        // reports as a failure.
        if (out < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("ABISALIA_SCRIPT", "play.script", 1);
        ::setenv("LD_PRELOAD", ABISALIA_FAILNEW_PATH, 1);
        ::execl(ABISALIA_GAME_PATH, ABISALIA_GAME_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Once the level is up and frames are presented, the next allocation fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so the wait also stops if the program
    // ends before the capture.
    while (!fs::exists(folder / "up.png") && ::waitpid(pid, &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(folder / "up.png")) << Read(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGUSR1);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string said = Read(log);
    // An end by signal, such as an abort from an uncaught exception, fails here before the exit
    // status is read.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("Not enough memory.\n\nThis sample will now exit."), std::string::npos) << said;
    // Reached only when no ASSERT returned early, so a failed run leaves the folder and its
    // run.log in place.
    fs::remove_all(folder);
}

}  // namespace
