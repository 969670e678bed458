// Level folders whose cost is far beyond their size, each as the first level of the real program
// (the gl backend on llvmpipe, SDL's offscreen driver, headless): a mesh that names one material
// a hundred thousand times, a polygon of half a million corners named by thousands of rocks,
// thousands of small images of millions of texels, an image charged once whatever loads it,
// sparse gigabyte files, names in another letter case in a folder of fifty thousand files, and a
// folder moved out of the game's folder and back while the level loads again and again. Each
// run's wall time and peak memory are measured, under a bound on its address space and its time
// so that a regression fails its case instead of taking the machine.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile_folders.h"
#include "measured_child.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Under the sanitizers the program is several times slower and its memory is not measured: the
// cases that scale with the rock count run with fewer rocks, and the time bounds stretch.
constexpr bool kSanitized = measured::kSanitized;
constexpr int kManyRocks = kSanitized ? 1000 : 10000;
constexpr double kSlower = kSanitized ? 8.0 : 1.0;
// A run past these is ended and fails its case: a level folder must never cost this much.
constexpr double kKillSeconds = kSanitized ? 120.0 : 60.0;
constexpr rlim_t kAddressSpace = rlim_t{2} << 30;
// The moved folder: its mesh's spellings (all 1,024 of its ten letters), and the loads of the
// level while it moves.
constexpr int kSpellings = 1024;
constexpr int kLoads = 12;

// What one run of the program did.
struct Outcome {
    bool bExited = false;  // it ended by itself (no signal, not past the kill bound)
    int nStatus = -1;      // its exit status when it exited
    int nSignal = 0;       // the signal that ended it, when one did
    bool bKilled = false;  // past the kill bound
    double fSeconds = 0;   // wall time
    long nPeakMb = -1;     // its peak resident memory; -1 under the sanitizers
    bool bFramed = false;  // it drew and captured a frame of the level
    std::string strErr;    // its standard error
};

// The game's folder (a copy of the generated media) and a folder beside it, outside the game's.
class HostileFoldersTest : public ::testing::TestWithParam<int> {
public:
    const fs::path& Level() const { return level_; }
    const fs::path& Outside() const { return outside_; }

protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("abisalia-hostile-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
        fs::remove_all(root_);
        game_ = root_ / "game";
        outside_ = root_ / "outside";
        fs::create_directories(outside_);
        fs::copy(ABISALIA_MEDIA_DIR, game_, fs::copy_options::recursive);
        level_ = game_ / "nivel1";
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Runs the program in the game's folder on the script, with the game's folder as its media
    // folder too, so that no generated file outside it stands in for one the level lacks.
    Outcome Run(const std::string& strScript);

    fs::path root_, game_, outside_, level_;
};

Outcome HostileFoldersTest::Run(const std::string& strScript) {
    hostile::WriteFile(game_ / "run.script", strScript);
    fs::remove(game_ / "frame.png");
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) env.emplace_back(*p);
    for (const std::string& strSet :
         {std::string("SDL_VIDEODRIVER=offscreen"), std::string("ABISALIA_HEADLESS=1"),
          std::string("ABISALIA_FIXED_STEP=0.02"), std::string("ABISALIA_SCRIPT=run.script"),
          "ABISALIA_MEDIA_DIR=" + game_.string()}) {
        const std::string strName = strSet.substr(0, strSet.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.rfind(strName, 0) == 0; });
        env.push_back(strSet);
    }
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string strErr = (root_ / "stderr.txt").string(), strOut = (root_ / "stdout.txt").string();
    const std::string strDir = game_.string();

    Outcome o;
    const auto start = std::chrono::steady_clock::now();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after a fork of a threaded program, up to the exec.
        const int err = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || out < 0 || ::dup2(err, 2) < 0 || ::dup2(out, 1) < 0 || ::chdir(strDir.c_str()) != 0)
            ::_exit(126);
        if (!kSanitized) {
            const rlimit space{kAddressSpace, kAddressSpace};
            ::setrlimit(RLIMIT_AS, &space);
        }
        char* argv[] = {const_cast<char*>(ABISALIA_GAME_PATH), nullptr};
        ::execve(ABISALIA_GAME_PATH, argv, envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "no fork";
        return o;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid || done < 0) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(kKillSeconds)) {
            o.bKilled = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    o.fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.bExited = !o.bKilled && WIFEXITED(status);
    if (o.bExited) o.nStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.nSignal = WTERMSIG(status);
    if (!kSanitized) o.nPeakMb = usage.ru_maxrss / 1024;
    o.bFramed = fs::exists(game_ / "frame.png");
    std::ostringstream text;
    text << std::ifstream(strErr).rdbuf();
    o.strErr = text.str();
    return o;
}

std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// `strName` with the letters that the bits of `nBits` pick (the first letter by the lowest bit)
// in capitals.
std::string Spelled(std::string strName, unsigned nBits) {
    for (char& ch : strName)
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            if (nBits & 1) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            nBits >>= 1;
        }
    return strName;
}

// Lines of the text that name the file (by its name in the level folder, in any letter case,
// whatever path leads there) and say `strWhat`.
int LinesNaming(const std::string& strText, const std::string& strFile, const std::string& strWhat = "") {
    std::istringstream in(strText);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (Lower(line).find(Lower(strFile)) != std::string::npos && line.find(strWhat) != std::string::npos) ++n;
    return n;
}

std::string Shown(const std::string& strText) {
    return strText.size() <= 3000 ? strText
                                  : strText.substr(0, 1500) + "\n...\n" + strText.substr(strText.size() - 1500);
}

// A frame of the level once it is up, then the end; a level refused at start-up draws none.
constexpr const char* kFrameScript = "10 capture frame.png\n+1 end\n";

// How each case is expected to end.
enum class Ends {
    Playing,  // the level loads and a frame is drawn
    Refused,  // the level is refused at start-up: the media box, exit 0, no frame
};

struct Case {
    std::string strName;
    std::function<void(HostileFoldersTest&)> fnBuild;  // rewrites the game's first level
    Ends ends;
    std::string strNamed;   // a file no line may name saying strSaying, or just one when refused
    std::string strSaying;  // what the line says
    double fSeconds;        // wall time bound, normal build
    long nPeakMb;           // peak resident memory bound (the program alone holds about 170 MB)
    std::string strScript = kFrameScript;
    // Runs beside the program, until the flag is set.
    std::function<void(HostileFoldersTest&, const std::atomic<bool>&)> fnMeanwhile = {};
    std::string strFirst = {};  // the file that the one line names, when strNamed names several
};

std::vector<Case> Cases();

TEST_P(HostileFoldersTest, CostsWhatItHoldsNotHowOftenItIsNamed) {
    const Case c = Cases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(c.strName);
    c.fnBuild(*this);
    if (HasFatalFailure()) return;
    std::atomic<bool> bStop{false};
    std::thread meanwhile;
    if (c.fnMeanwhile) meanwhile = std::thread([&] { c.fnMeanwhile(*this, bStop); });
    const Outcome o = Run(c.strScript);
    bStop = true;
    if (meanwhile.joinable()) meanwhile.join();

    const int nNamed = c.strNamed.empty() ? 0 : LinesNaming(o.strErr, c.strNamed, c.strSaying);
    std::printf("%s: %s, status %d, %.2f s, peak %ld MB, frame %s, %d line(s) naming %s\n", c.strName.c_str(),
                o.bKilled   ? "killed past the bound"
                : o.bExited ? "exited"
                            : "ended by a signal",
                o.nStatus, o.fSeconds, o.nPeakMb, o.bFramed ? "drawn" : "none", nNamed, c.strNamed.c_str());
    EXPECT_FALSE(o.bKilled) << "past " << kKillSeconds << " s";
    EXPECT_TRUE(o.bExited) << "signal " << o.nSignal << "\n" << Shown(o.strErr);
    EXPECT_EQ(o.nStatus, 0) << Shown(o.strErr);
    EXPECT_LT(o.fSeconds, c.fSeconds * kSlower) << Shown(o.strErr);
    if (o.nPeakMb >= 0) {
        EXPECT_LT(o.nPeakMb, c.nPeakMb) << Shown(o.strErr);
    }
    EXPECT_EQ(o.bFramed, c.ends == Ends::Playing) << Shown(o.strErr);
    if (c.ends == Ends::Refused) {
        EXPECT_NE(o.strErr.find("Could not load required media."), std::string::npos) << Shown(o.strErr);
    }
    if (!c.strNamed.empty()) {
        EXPECT_EQ(nNamed, c.ends == Ends::Refused ? 1 : 0) << Shown(o.strErr);
    }
    if (!c.strFirst.empty()) {
        EXPECT_EQ(LinesNaming(o.strErr, c.strFirst, c.strSaying), 1) << Shown(o.strErr);
    }
}

std::vector<Case> Cases() {
    using T = HostileFoldersTest;
    std::vector<Case> cases;

    // 131,060 references to one material with a 32,700-letter texture name: 557 KB of file that
    // would be 4 GB if every reference were a copy.
    cases.push_back({"one material referenced 131060 times",
                     [](T& t) {
                         hostile::WriteFile(t.Level() / "muchas.x", hostile::ManyReferenceMesh(131060, 32700));
                         hostile::WriteRocks(t.Level(), 1, [](int) { return std::string("muchas.x roca.bmp"); });
                     },
                     Ends::Playing, "muchas.x", "", 10, 500});

    // One polygon of 500,000 corners (a megabyte), named by 10 and by thousands of rocks: past
    // the level's budget of mesh elements, the level is refused with one line naming the mesh.
    for (const int nRocks : {10, kManyRocks})
        cases.push_back({nRocks == 10 ? "a 500000-corner polygon named by 10 rocks"
                                      : "a 500000-corner polygon named by thousands of rocks",
                         [nRocks](T& t) {
                             hostile::WriteFile(t.Level() / "poligono.x", hostile::PolygonMesh(500000));
                             hostile::WriteRocks(t.Level(), nRocks,
                                                 [](int) { return std::string("poligono.x roca.bmp"); });
                         },
                         Ends::Refused, "poligono.x", "", 10, 600});

    // Distinct 2048 x 2048 images of about 600 bytes each: six fill the texel budget, the seventh
    // is refused and with it the level; no further image is decoded or named.
    Case distinct{"thousands of distinct 2048 x 2048 images",
                  [](T& t) {
                      const std::string png = hostile::Png(2048, 2048);
                      const int nImages = kManyRocks / 2;
                      for (int i = 0; i < nImages; ++i)
                          hostile::WriteFile(t.Level() / ("img" + std::to_string(i) + ".png"), png);
                      hostile::WriteRocks(t.Level(), kManyRocks, [nImages](int i) {
                          return "tri.x img" + std::to_string(i % nImages) + ".png";
                      });
                      hostile::WriteFile(t.Level() / "tri.x", hostile::TriangleMesh());
                  },
                  Ends::Refused,
                  "img",
                  "texture refused",
                  10,
                  600};
    distinct.strFirst = "img6.png";
    cases.push_back(distinct);

    // A 4096 x 4096 image (two megabytes of noise, so that its size allows its texels), two
    // thirds of the budget: named by a rock and by its mesh's material, it is one texture
    // charged once.
    cases.push_back({"one 4096 x 4096 image as a rock's texture and its mesh's material",
                     [](T& t) {
                         hostile::WriteFile(t.Level() / "grande.png", hostile::Png(4096, 4096, true));
                         hostile::WriteFile(
                             t.Level() / "conmaterial.x",
                             hostile::XMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}},
                                            " MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n"
                                            " MeshMaterialList { 1; 1; 0;;\n"
                                            "  Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; "
                                            "0.0;0.0;0.0;; TextureFilename { \"nivel1/grande.png\"; } }\n"
                                            " }\n"));
                         hostile::WriteRocks(t.Level(), 1, [](int) { return std::string("conmaterial.x grande.png"); });
                     },
                     Ends::Playing, "grande.png", "texture refused", 10, 700});

    // A gigabyte of zeros that takes no disk, as the texture or the mesh of 100 and of thousands
    // of rocks: refused from its size before a byte is read.
    for (const bool bMesh : {false, true})
        for (const int nRocks : {100, kManyRocks}) {
            const std::string strName = std::string("a sparse 1 GB ") + (bMesh ? "mesh" : "texture") + " of " +
                                        (nRocks == 100 ? "100" : "thousands of") + " rocks";
            cases.push_back({strName,
                             [bMesh, nRocks](T& t) {
                                 hostile::WriteFile(t.Level() / "tri.x", hostile::TriangleMesh());
                                 ASSERT_TRUE(hostile::WriteSparse(t.Level() / (bMesh ? "ceros.x" : "ceros.png"),
                                                                  std::uintmax_t{1} << 30));
                                 hostile::WriteRocks(t.Level(), nRocks, [bMesh](int) {
                                     return std::string(bMesh ? "ceros.x roca.bmp" : "tri.x ceros.png");
                                 });
                             },
                             Ends::Refused, bMesh ? "ceros.x" : "ceros.png", "", 5, 400});
        }

    // 50,000 files in the level's folder and every rock naming its mesh and texture in capitals:
    // the folder is listed once per load, not once per name.
    cases.push_back({"names in other letters in a folder of 50000 files",
                     [](T& t) {
                         hostile::WriteFile(t.Level() / "tri.x", hostile::TriangleMesh());
                         for (int i = 0; i < 50000; ++i) {
                             const int fd = ::open((t.Level() / ("relleno" + std::to_string(i))).c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                             if (fd >= 0) ::close(fd);
                         }
                         hostile::WriteRocks(t.Level(), kManyRocks, [](int) { return std::string("TRI.X ROCA.BMP"); });
                     },
                     Ends::Playing, "", "", 10, 600});

    // A folder of the level that another thread keeps moving out of the game's folder and back
    // while the level loads again and again ('N', the level being its own next). Only while the
    // folder is out does its rock mesh name a file of the outside folder, one that holds no mesh
    // and has no name inside the game's folder at any time: a line saying that the mesh holds
    // none means that a file outside the game's folder was read. The rocks name the mesh in every
    // spelling of its letters, each opened in every load.
    Case moved{"a folder moved out and back while the level loads",
               [](T& t) {
                   const fs::path folder = t.Level() / "lejos";
                   fs::create_directories(folder);
                   hostile::WriteFile(folder / "bueno.x", hostile::TriangleMesh());
                   fs::create_hard_link(folder / "bueno.x", folder / "roca.x");
                   hostile::WriteFile(t.Outside() / "malo.x", "xof 0303txt 0032\n");
                   hostile::WriteRocks(t.Level(), kSpellings, [](int i) {
                       return Spelled("lejos\\roca.x", static_cast<unsigned>(i)) + " roca.bmp";
                   });
                   std::vector<std::string> words;
                   std::ifstream in(t.Level() / "nivel.plt");
                   for (std::string w; in >> w;) words.push_back(w);
                   in.close();
                   words[0] = "nivel1";
                   std::string text;
                   for (const std::string& w : words) text += w + "\n";
                   hostile::WriteFile(t.Level() / "nivel.plt", text);
               },
               Ends::Playing,
               "roca.x",
               "holds no mesh",
               30,
               600};
    moved.strScript = "10 capture frame.png\n";
    for (int i = 0; i < kLoads; ++i) moved.strScript += "+4 press n\n";
    moved.strScript += "+4 end\n";
    moved.fnMeanwhile = [](T& t, const std::atomic<bool>& bStop) {
        // Renames only, so that whatever reads the mesh sees one whole file or the other; and no
        // pause, so that the folder often moves between a file's open and the check after it.
        const fs::path in = t.Level() / "lejos", out = t.Outside() / "lejos";
        auto point = [&](const fs::path& to) {
            ::link(to.c_str(), (out / "nuevo").c_str());
            ::rename((out / "nuevo").c_str(), (out / "roca.x").c_str());
        };
        int nCycles = 0;
        while (!bStop) {
            if (::rename(in.c_str(), out.c_str()) != 0) break;
            point(t.Outside() / "malo.x");
            point(out / "bueno.x");
            if (::rename(out.c_str(), in.c_str()) != 0) break;
            ++nCycles;
        }
        EXPECT_GT(nCycles, 1000) << "the folder kept moving while the program ran";
    };
    cases.push_back(moved);

    return cases;
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileFoldersTest, ::testing::Range(0, static_cast<int>(Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string s = Cases()[static_cast<std::size_t>(info.param)].strName;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

}  // namespace
