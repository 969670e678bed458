// A level folder whose cost is in how often it names an image, not in what it holds: one small
// picture named by every material of a mesh or by every rock decodes once, an image counts once
// whichever loads name it, and the first image past what a device may hold (or too large a file)
// refuses the level with one line naming it, after which nothing more is read or decoded. Each
// level loads in a child, within a load as the framework opens one around device creation, whose
// peak resident memory and processor time are measured.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "../platform/d3dx8/image/imagefixtures.h"
#include "d3dx8/texturecache.h"
#include "framework/d3dfile.h"
#include "game/hud.h"
#include "game_fixture.h"
#include "measured_child.h"
#include "win32/loadsession.h"

namespace {

// A flat 1-bit grey PNG: 2048 x 2048 texels in about 600 bytes.
std::string FlatPng(unsigned nWidth = 2048, unsigned nHeight = 2048) {
    fixtures::PngLayout s;
    s.width = nWidth;
    s.height = nHeight;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    s.bitDepth = 1;
    s.rows.assign(std::size_t{(nWidth + 7) / 8} * nHeight, 0);
    const fixtures::Bytes png = fixtures::MakePng(s);
    return std::string(png.begin(), png.end());
}

// One triangle per material, each material a little different and naming `strTexture(i)`.
std::string ManyMaterialMesh(int nMaterials, const std::function<std::string(int)>& strTexture) {
    std::ostringstream x;
    x << "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n " << nMaterials << ";\n";
    for (int i = 0; i < nMaterials; ++i) x << " 3; 0, 1, 2;" << (i + 1 < nMaterials ? "," : ";") << "\n";
    x << " MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n MeshMaterialList { " << nMaterials << "; " << nMaterials << ";";
    for (int i = 0; i < nMaterials; ++i) x << " " << i << (i + 1 < nMaterials ? "," : ";;") << "\n";
    for (int i = 0; i < nMaterials; ++i)
        x << "  Material { " << (i + 1) / float(nMaterials) << "; 1.0; 1.0; 1.0;; 0.0; 0.0; 0.0; 0.0;; 0.0; 0.0; 0.0;;"
          << " TextureFilename { \"" << strTexture(i) << "\"; } }\n";
    x << " }\n}\n";
    return x.str();
}

// Which textures of the loaded level a case counts.
enum class Slots { Rocks, FirstMeshMaterials, FirstRockAndItsMaterials };

// What a child saw of the level it loaded.
struct Seen {
    bool started = false;
    bool framed = false;    // a frame of the level ran after the load
    int nSlots = 0;         // textures asked for
    int nDistinct = 0;      // distinct textures among them
    int nMissing = 0;       // refused ones
    int nRefusalLines = 0;  // "texture refused" lines on the error output
    bool bFirstNamed = false;
    long peakMb = -1;  // -1: not measured (sanitizer builds)
    double cpuSeconds = -1;
};

class LevelBudgetTest : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The gl device's largest texture; the record device's own is 2048.
        IDirect3D8* pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(pD3D, nullptr);
        D3DCAPS8 caps{};
        pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
        pD3D->Release();
        caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
        auto scenario = std::make_shared<d3d8::RecordScenario>();
        scenario->adapters[0].halCaps = caps;
        d3d8::SetRecordScenario(scenario);
    }

    // Loads the level in a forked child (its standard error into a file) and reports on it;
    // `strFirstRefused` is the file the one refusal line must name.
    Seen LoadInChild(Slots slots, const std::string& strFirstRefused = "") {
        const std::string strErr = (dir_ / "stderr.txt").string();
        // Should sharing break, the child fails its loads instead of taking the machine.
        const measured::Child<Seen> child = measured::RunInChild<Seen>(
            [&] {
                Seen seen;
                const int err = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(err, 2);
                D3DPRESENT_PARAMETERS pp;
                {
                    win32::LoadSession load;
                    seen.started =
                        gametest::StartGameOnDevice(App(), d3d_, gametest::RecordWindow(), TRUE, 1024, 768, pp) == "";
                }
                std::fflush(stderr);
                std::ifstream in(strErr);
                const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                for (std::size_t at = said.find("texture refused"); at != std::string::npos;
                     at = said.find("texture refused", at + 1))
                    ++seen.nRefusalLines;
                seen.bFirstNamed =
                    !strFirstRefused.empty() && said.find(strFirstRefused + ": texture refused") != std::string::npos;
                std::set<IDirect3DTexture8*> distinct;
                auto count = [&](IDirect3DTexture8* pTexture) {
                    ++seen.nSlots;
                    if (pTexture)
                        distinct.insert(pTexture);
                    else
                        ++seen.nMissing;
                };
                CGameApp& app = App();
                if (slots == Slots::Rocks) {
                    for (int i = 0; i < app.m_nRocks; ++i) count(app.m_ppRocks[i]->m_pTexture);
                } else if (app.m_nRocks > 0 && app.m_ppRocks[0]->m_pMesh[0]) {
                    if (slots == Slots::FirstRockAndItsMaterials) count(app.m_ppRocks[0]->m_pTexture);
                    const CD3DFileMesh& mesh = *app.m_ppRocks[0]->m_pMesh[0];
                    for (DWORD i = 0; i < mesh.m_dwMaterialCount; ++i) count(mesh.m_ppTextureArray[i]);
                }
                seen.nDistinct = static_cast<int>(distinct.size());
                seen.framed = seen.started && SUCCEEDED(Frame(0.1f)) && SUCCEEDED(Frame(0.2f));
                return seen;
            },
            {.addressBytesBeyondNow = rlim_t{2} << 30});
        EXPECT_TRUE(child.reported && WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
            << "the child ended by signal or early";
        Seen seen = child.value;
        seen.peakMb = child.peakMb;
        seen.cpuSeconds = child.cpuSeconds;
        return seen;
    }

    // The small level with its rock file replaced: `nRocks` records of `strRecord(i)`.
    void WriteRocks(int nRocks, const std::function<std::string(int)>& strRecord,
                    const std::string& strFolder = "nivel1") {
        auto files = gametest::SmallLevel("nivel1");
        std::string rocks = std::to_string(nRocks) + "\n";
        for (int i = 0; i < nRocks; ++i) rocks += strRecord(i) + " 1 " + std::to_string(1500 + i % 20) + " 20 1000\n";
        files["ladrillos.plt"] = rocks + "tri.x notextura 1 1500 30 1000\ntri.x notextura 1 1500 30 1000\n";
        WriteLevel(strFolder, files);
    }
    // Rocks that each name an image of their own, all 2048 x 2048 (5,592,405 texels with the
    // chain) but the sixth, of half the height: the first six leave room for the caustic frames
    // and the HUD, which load after them, and the seventh is refused.
    void WriteDistinctRocks(const std::string& strFolder, int nRocks) {
        WriteRocks(
            nRocks, [](int i) { return "tri.x big" + std::to_string(i) + ".png"; }, strFolder);
        for (int i = 0; i < nRocks; ++i)
            Write(strFolder, "big" + std::to_string(i) + ".png", FlatPng(2048, i == 5 ? 1024 : 2048));
    }
    // A file of `nBytes` that holds `strStart` and then zeros, taking no room on the disk.
    void WriteSparse(const std::string& strPath, const std::string& strStart, std::uint64_t nBytes) {
        Write("", strPath, strStart);
        ASSERT_EQ(::truncate((dir_ / strPath).c_str(), static_cast<off_t>(nBytes)), 0);
    }
};

TEST_F(LevelBudgetTest, AnImageCostsOnceAndTheFirstRefusalRefusesTheLevelWithoutReadingFurther) {
    const std::string png = FlatPng();
    ASSERT_LT(png.size(), 1000u);
    // Two thousand files in the test; the figures for ten thousand are in the report of the change.
    constexpr int kMany = 2000;
    struct Case {
        const char* what;
        std::function<void()> write;
        Slots slots;
        int nSlots, nDistinct, nMissing;
        bool bRefused;  // the level is refused: its device creation fails, with one line
        const char* firstRefused;
    } cases[] = {
        {"one PNG named by the 200 materials of a rock's mesh",
         [&] {
             WriteRocks(1, [](int) { return "many.x notextura"; });
             Write("nivel1", "many.x", ManyMaterialMesh(200, [](int) { return "nivel1/big.png"; }));
             Write("nivel1", "big.png", png);
         },
         Slots::FirstMeshMaterials, 200, 1, 0, false, ""},
        {"200 rocks naming one PNG",
         [&] {
             WriteRocks(200, [](int) { return "tri.x big.png"; });
             Write("nivel1", "big.png", png);
         },
         Slots::Rocks, 200, 1, 0, false, ""},
        // 4096 x 4096 with its chain is two thirds of the budget: charged twice, the level would
        // not fit.
        {"one 4096 x 4096 PNG named by a rock and by its mesh's material, with other filters",
         [&] {
             WriteRocks(1, [](int) { return "one.x big.png"; });
             Write("nivel1", "one.x", ManyMaterialMesh(1, [](int) { return "nivel1/big.png"; }));
             Write("nivel1", "big.png", FlatPng(4096, 4096));
         },
         Slots::FirstRockAndItsMaterials, 2, 2, 0, false, ""},
        // Six fit; the seventh is refused and the eighth is not even opened.
        {"eight distinct PNGs of 2048 x 2048 (one of 2048 x 1024)", [&] { WriteDistinctRocks("nivel1", 8); },
         Slots::Rocks, 8, 6, 2, true, "nivel1\\big6.png"},
        {"2,000 rocks each naming a PNG of its own", [&] { WriteDistinctRocks("nivel1", kMany); }, Slots::Rocks, kMany,
         6, kMany - 6, true, "nivel1\\big6.png"},
        {"2,000 materials of one mesh each naming a PNG of its own",
         [&] {
             WriteRocks(1, [](int) { return "many.x notextura"; });
             Write("nivel1", "many.x",
                   ManyMaterialMesh(kMany, [](int i) { return "nivel1/m" + std::to_string(i) + ".png"; }));
             for (int i = 0; i < kMany; ++i) Write("nivel1", "m" + std::to_string(i) + ".png", png);
         },
         Slots::FirstMeshMaterials, kMany, 6, kMany - 6, true, "nivel1/m6.png"},
        {"100 rocks naming a sparse file of 1 GB",
         [&] {
             WriteRocks(100, [](int) { return "tri.x zeros.png"; });
             WriteSparse("nivel1/zeros.png", png.substr(0, 33), std::uint64_t{1} << 30);
         },
         Slots::Rocks, 100, 0, 100, true, "nivel1\\zeros.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ / "nivel1");
        c.write();
        const Seen seen = LoadInChild(c.slots, c.firstRefused);
        EXPECT_EQ(seen.started, !c.bRefused);
        EXPECT_EQ(seen.framed, !c.bRefused) << "a level that is not refused plays";
        EXPECT_EQ(seen.nSlots, c.nSlots);
        EXPECT_EQ(seen.nDistinct, c.nDistinct);
        EXPECT_EQ(seen.nMissing, c.nMissing);
        EXPECT_EQ(seen.nRefusalLines, c.bRefused ? 1 : 0) << "one line, for the first refused file";
        EXPECT_EQ(seen.bFirstNamed, c.bRefused);
        std::printf("%s: peak %ld MB, %.2f s of processor time\n", c.what, seen.peakMb, seen.cpuSeconds);
        if (seen.peakMb >= 0) {
            EXPECT_LT(seen.peakMb, 400) << "well under 1 GB";
        }
        // Six decodes of 2048 x 2048 and a few thousand objects: a decode (or a read of the
        // gigabyte) for each file named after the refusal would take a minute.
        EXPECT_LT(seen.cpuSeconds, measured::kSanitized ? 60.0 : 15.0);
    }
}

// At a level change the refused level gives way to the one that was playing, which plays on
// with a line that says why; nothing of the refused level stays on the device.
TEST_F(LevelBudgetTest, ALevelChangeToALevelBeyondTheBudgetKeepsTheLevelThatWasPlaying) {
    WriteLevel("nivel1", gametest::SmallLevel("nivel2"));
    WriteDistinctRocks("nivel2", 7);
    StartDevice();
    const std::uint64_t nHeld = d3dx::FileTexelsHeld(App().m_pDevice);
    ASSERT_GT(nHeld, 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(App().ChangeLevel(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(App().m_szLevelDir, "nivel1\\");
    EXPECT_NE(said.find("nivel2\\big6.png: texture refused"), std::string::npos) << said;
    EXPECT_STREQ(g_szMessage, "No se pudo cargar el nivel nivel2\\");
    EXPECT_EQ(d3dx::FileTexelsHeld(App().m_pDevice), nHeld) << "the first level's textures again, and only those";
    EXPECT_EQ(Frame(0.1f), S_OK);
}

}  // namespace
