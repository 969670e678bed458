// The real program ends on SIGTERM and on SIGINT (Ctrl+C) during a level's long load as it does
// while playing: promptly, with the same exit status, without a message box, and without reading
// the rest of the level. The load is a level of the largest rock count, each rock naming a mesh
// file of its own, which takes seconds to read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRocks = 10000;

std::string RockName(int i) {
    char szName[16];
    std::snprintf(szName, sizeof szName, "r%05d.x", i);
    return szName;
}

std::string Read(const fs::path& path) {
    std::ostringstream out;
    out << std::ifstream(path).rdbuf();
    return out.str();
}

// The names of the files opened in one folder, as the kernel reports them.
class OpenedFiles {
public:
    explicit OpenedFiles(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~OpenedFiles() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // Takes in what the kernel has reported so far.
    void Drain() {
        alignas(inotify_event) char buf[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len) names_.insert(event->name);
                p += sizeof(inotify_event) + event->len;
            }
    }
    bool Opened(const std::string& name) const { return names_.count(name) != 0; }
    const std::set<std::string>& Names() const { return names_; }
    void Clear() { names_.clear(); }

private:
    int fd_;
    std::set<std::string> names_;
};

// The program in `folder` with the extra environment, standard signal dispositions (a shell's
// background job would ignore SIGINT) and its output in run.log.
pid_t Start(const fs::path& folder, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> env(extraEnvironment);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string log = (folder / "run.log").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(out, 2);
        char* argv[] = {const_cast<char*>(ABISALIA_GAME_PATH), nullptr};
        ::execve(ABISALIA_GAME_PATH, argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

// The program's wait status once it ends within `limit`; none (and the program killed) when not.
std::optional<int> WaitFor(pid_t pid, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Waits until `ready` holds or the program ends (false then); a minute at most.
bool WaitUntil(pid_t pid, const std::function<bool()>& ready) {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        siginfo_t info{};
        if (Clock::now() > deadline || (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class QuitSignalProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("abisalia-quit-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::copy(ABISALIA_MEDIA_DIR, folder_, fs::copy_options::recursive);
        // The long level, a copy of the second with every rock's mesh a file of its own.
        const fs::path level = folder_ / "long";
        fs::copy(folder_ / "nivel2", level, fs::copy_options::recursive);
        std::istringstream rocks(Read(level / "ladrillos.plt"));
        int nRocks = 0;
        rocks >> nRocks;
        std::vector<std::string> words(nRocks * 6);
        for (std::string& strWord : words) rocks >> strWord;
        ASSERT_GT(nRocks, 0);
        const std::string strTexture = words[1], strRest(std::istreambuf_iterator<char>(rocks), {});
        std::ofstream out(level / "ladrillos.plt", std::ios::trunc);
        out << kRocks << '\n';
        for (int i = 0; i < kRocks; ++i) {
            fs::copy_file(level / "roca1.x", level / RockName(i));
            out << RockName(i) << ' ' << strTexture << " 1.0 " << 100 + (i % 100) * 8 << " 7.0 " << 100 + (i / 100) * 8
                << '\n';
        }
        out << strRest;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(QuitSignalProgramTest, SigtermAndCtrlCEndALongLoadAsTheyEndPlay) {
    const std::vector<std::string> headless = {"SDL_VIDEODRIVER=offscreen", "ABISALIA_HEADLESS=1"};

    // While playing: the status every other case must end with.
    std::ofstream(folder_ / "play.script") << "30 capture up.png\n+100000 end\n";
    pid_t pid = Start(folder_, {"SDL_VIDEODRIVER=offscreen", "ABISALIA_SCRIPT=play.script"});
    ASSERT_TRUE(WaitUntil(pid, [&] { return fs::exists(folder_ / "up.png"); })) << Read(folder_ / "run.log");
    ::kill(pid, SIGTERM);
    const std::optional<int> playing = WaitFor(pid, std::chrono::seconds(10));
    ASSERT_TRUE(playing) << "SIGTERM did not end play";
    ASSERT_TRUE(WIFEXITED(*playing)) << *playing;
    EXPECT_EQ(WEXITSTATUS(*playing), 0);

    // The long level loads at start-up as the first level, or after 'N' on the first level.
    std::ofstream(folder_ / "next.script") << "10 press n\n+100000 end\n";
    struct Case {
        const char* name;
        int signal;
        bool levelChange;
    } cases[] = {
        {"SIGTERM at start-up", SIGTERM, false},
        {"SIGINT at start-up", SIGINT, false},
        {"SIGTERM at a level change", SIGTERM, true},
        {"SIGINT at a level change", SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path level = folder_ / (c.levelChange ? "nivel2" : "nivel1");
        fs::rename(level, folder_ / "short");
        fs::rename(folder_ / "long", level);
        // The long level's folder, and the game's folder and other level, where a level read after
        // the signal would be (the one played before the change, read again in its place).
        OpenedFiles opened(level), root(folder_), other(folder_ / (c.levelChange ? "nivel1" : "nivel2"));
        ASSERT_TRUE(opened.Ok() && root.Ok() && other.Ok());
        pid = Start(folder_, c.levelChange
                                 ? std::vector<std::string>{"SDL_VIDEODRIVER=offscreen", "ABISALIA_SCRIPT=next.script"}
                                 : headless);
        // Well into the rocks' meshes, with most of them still to read.
        const bool bLoading = WaitUntil(pid, [&] {
            opened.Drain();
            return opened.Opened(RockName(100));
        });
        for (OpenedFiles* o : {&root, &other}) o->Drain(), o->Clear();
        const auto signalled = Clock::now();
        if (bLoading) ::kill(pid, c.signal);
        const std::optional<int> status = WaitFor(pid, std::chrono::seconds(5));
        const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
        std::string strReadAfter;
        opened.Drain();
        for (OpenedFiles* o : {&root, &other}) {
            o->Drain();
            for (const std::string& strName : o->Names()) {
                const std::string ext = fs::path(strName).extension().string();
                if (ext == ".plt" || ext == ".x" || ext == ".raw" || ext == ".avi") strReadAfter += strName + ' ';
            }
        }
        fs::rename(level, folder_ / "long");
        fs::rename(folder_ / "short", level);

        const std::string log = Read(folder_ / "run.log");
        ASSERT_TRUE(bLoading) << "the program ended before the long load\n" << log;
        ASSERT_TRUE(status) << "still running 5 s after the signal\n" << log;
        std::printf("%s: ended %.3f s after the signal\n", c.name, seconds);
        EXPECT_EQ(*status, *playing) << log;
        EXPECT_FALSE(opened.Opened(RockName(kRocks - 1))) << "the load went on to its last rock";
        // Nor is any other level file, mesh, height map or video read once the signal is in.
        EXPECT_EQ(strReadAfter, "");
        // Neither a box (on standard error when headless) nor a word about the level's files.
        EXPECT_EQ(log.find("] Abisalia:"), std::string::npos) << log;
        EXPECT_EQ(log.find("nivel"), std::string::npos) << log;
    }
}

}  // namespace
