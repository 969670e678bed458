// What an image costs the texture loader: its size and header are judged before a byte more of
// it is read, its texels are charged to the device's budget before it is decoded, once per file
// whichever requests name it, and within a load the first refusal stops every further load.
// Memory and processor time are read in forked children.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "../../d3d8/record_fixture.h"
#include "../image/imagefixtures.h"
#include "d3dx8/d3dx8.h"
#include "d3dx8/image/imagedecode.h"
#include "d3dx8/texturecache.h"
#include "measured_child.h"
#include "scratch_file.h"
#include "win32/loadsession.h"

namespace {

using fixtures::Bytes;

std::string Write(const std::string& name, const Bytes& bytes) {
    const auto path = testscratch::Path("budget-" + name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// `start`, then zeros to `size` bytes that take no room on the disk.
std::string WriteSparse(const std::string& name, const Bytes& start, std::uint64_t size) {
    const std::string path = Write(name, start);
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
}

// What a load gave, sent back from the child that ran it.
struct Outcome {
    HRESULT result = E_FAIL;
    UINT width = 0, height = 0;
    int lines = 0;  // "texture refused" lines
};

// Runs `load` in a forked child whose high-water mark starts at what it holds, and returns its
// outcome with the peak resident memory it added and its processor time (-1 where not measured:
// sanitizer shadow memory and quarantine swamp the peak, so there the load runs here).
Outcome RunMeasured(const std::function<Outcome()>& load, long* peakMb, double* cpuSeconds = nullptr) {
    *peakMb = -1;
    if (measured::kSanitized) return load();
    const measured::Child<Outcome> child = measured::RunInChild(load);
    if (!child.reported) return Outcome{};
    *peakMb = child.peakMb;
    if (cpuSeconds) *cpuSeconds = child.cpuSeconds;
    return child.value;
}

int RefusalLines(const std::string& said) {
    int lines = 0;
    for (std::size_t at = said.find("texture refused"); at != std::string::npos;
         at = said.find("texture refused", at + 1))
        ++lines;
    return lines;
}

// A PNG of grey (or grey and alpha) rows, each made by `row(y, bytes)`.
Bytes GreyPng(unsigned w, unsigned h, int colourType, int bitDepth, const std::function<void(unsigned, BYTE*)>& row) {
    fixtures::PngLayout s;
    s.width = w;
    s.height = h;
    s.colourType = colourType;
    s.bitDepth = bitDepth;
    const std::size_t stride = (std::size_t{w} * (colourType == PNG_COLOR_TYPE_RGB ? 3 : 1) * bitDepth + 7) / 8;
    s.rows.assign(stride * h, 0);
    for (unsigned y = 0; y < h; ++y) row(y, &s.rows[stride * y]);
    return fixtures::MakePng(s);
}

Bytes FlatPng(unsigned w, unsigned h) {
    return GreyPng(w, h, PNG_COLOR_TYPE_GRAY, 1, [](unsigned, BYTE*) {});
}

// Runs of 255 texels of index 1 across every row, then the end of the bitmap.
Bytes Rle8Bmp(LONG w, LONG h) {
    Bytes runs;
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; x += 255) runs.insert(runs.end(), {BYTE(std::min<LONG>(255, w - x)), 1});
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    return fixtures::MakeBmp(
        {.width = w, .height = h, .bpp = 8, .compression = 1, .palette = {0, 0xFFFFFF}, .pixels = runs});
}

// Grey run-length TGA: 128-texel packets of one value.
Bytes RleTga(unsigned w, unsigned h) {
    fixtures::TgaLayout s{.type = 11, .width = w, .height = h, .depth = 8};
    for (std::size_t n = std::size_t{w} * h; n > 0; n -= std::min<std::size_t>(n, 128))
        s.pixels.insert(s.pixels.end(), {BYTE(0x80 | (std::min<std::size_t>(n, 128) - 1)), 0x40});
    return fixtures::MakeTga(s);
}

// Texels of a texture with its whole chain.
std::uint64_t Chain(std::uint64_t w, std::uint64_t h) {
    std::uint64_t texels = 0;
    for (;; w = std::max<std::uint64_t>(1, w / 2), h = std::max<std::uint64_t>(1, h / 2)) {
        texels += w * h;
        if (w == 1 && h == 1) return texels;
    }
}

class TextureBudgetTest : public d3d8test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The gl device's limit; the record device's own is 2048.
        D3DCAPS8 caps{};
        d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
        caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
        script_->adapters[0].halCaps = caps;
        d3d8::SetRecordScenario(script_);
        d3d_->Release();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        CreateDevice();
    }
    HRESULT Load(const std::string& path, IDirect3DTexture8** t, D3DXIMAGE_INFO* info = nullptr,
                 DWORD filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, UINT levels = D3DX_DEFAULT) {
        return D3DXCreateTextureFromFileExA(dev_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, filter, filter, 0, info, nullptr, t);
    }
    // Loads `path` in a child with its error output caught; the texture's size when one is made.
    Outcome LoadMeasured(const std::string& path, long* peakMb) {
        return RunMeasured(
            [&] {
                IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(0x1);
                Outcome o;
                testing::internal::CaptureStderr();
                o.result = Load(path, &t);
                o.lines = RefusalLines(testing::internal::GetCapturedStderr());
                if (SUCCEEDED(o.result)) {
                    D3DSURFACE_DESC d{};
                    t->GetLevelDesc(0, &d);
                    o.width = d.Width;
                    o.height = d.Height;
                    t->Release();
                } else if (t != nullptr) {
                    o.result = E_UNEXPECTED;  // a failure must leave no texture
                }
                return o;
            },
            peakMb);
    }
};

// Pictures that every common tool reads, far larger in texels than in bytes: with the budget
// charged first, they load whenever it has room.
TEST_F(TextureBudgetTest, LargeSimplePicturesLoadAtTheirSize) {
    // A sky: RGB rows from deep blue at the top to pale at the horizon.
    const Bytes sky = GreyPng(4096, 2048, PNG_COLOR_TYPE_RGB, 8, [](unsigned y, BYTE* row) {
        for (unsigned x = 0; x < 4096; ++x)
            row[3 * x] = BYTE(20 + y / 16), row[3 * x + 1] = BYTE(60 + y / 12), row[3 * x + 2] = BYTE(140 + y / 20);
    });
    const Bytes fill =
        GreyPng(2049, 2049, PNG_COLOR_TYPE_GRAY, 8, [](unsigned, BYTE* row) { std::memset(row, 0x5A, 2049); });
    // A soft-edged disc of alpha.
    const Bytes mask = GreyPng(4096, 4096, PNG_COLOR_TYPE_GRAY, 8, [](unsigned y, BYTE* row) {
        for (unsigned x = 0; x < 4096; ++x) {
            const double d = std::hypot(x - 2047.5, y - 2047.5);
            row[x] = BYTE(std::clamp(1800.0 - d, 0.0, 255.0));
        }
    });
    const Bytes flatJpeg = fixtures::MakeJpeg(4096, 4096, 1, Bytes(std::size_t{4096} * 4096, 0x80), 50);
    struct Case {
        const char* name;
        Bytes file;
        std::size_t under;  // bytes the file stays below
        HRESULT result;
        UINT width, height;  // of the texture made, when one is
    } cases[] = {
        {"sky gradient PNG of 4096 x 2048", sky, 100000, D3D_OK, 4096, 2048},
        {"flat PNG of 2049 x 2049", fill, 16000, D3D_OK, 2049, 2049},
        {"circle mask PNG of 4096 x 4096", mask, 200000, D3D_OK, 4096, 4096},
        {"flat JPEG of 4096 x 4096, at its full size", flatJpeg, 300000, D3D_OK, 4096, 4096},
        {"flat 1-bit PNG of 4096 x 4096", FlatPng(4096, 4096), 4000, D3D_OK, 4096, 4096},
        {"RLE8 BMP of 4096 x 1536", Rle8Bmp(4096, 1536), 65536, D3D_OK, 4096, 1536},
        {"RLE TGA of 4096 x 4096", RleTga(4096, 4096), 300000, D3D_OK, 4096, 4096},
        {"1-bit PNG of 8192 x 4096", FlatPng(8192, 4096), 8000, E_OUTOFMEMORY, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), c.under);
        long peakMb = -1;
        const Outcome o = LoadMeasured(Write("picture", c.file), &peakMb);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.lines, FAILED(c.result) ? 1 : 0);
        std::printf("%s: %zu bytes, peak %ld MB\n", c.name, c.file.size(), peakMb);
        // The file, the decoded image, the texture with its chain and one level being made.
        if (peakMb >= 0) {
            EXPECT_LT(peakMb, 300);
        }
    }
}

TEST_F(TextureBudgetTest, ALargeNoisyPictureLoadsAtItsSize) {
    std::mt19937 random(7);
    Bytes samples(std::size_t{4096} * 4096 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = BYTE((i / 3 % 4096) / 16 + random() % 64);
    const Bytes jpeg = fixtures::MakeJpeg(4096, 4096, 3, samples, 85);
    ASSERT_GT(jpeg.size(), 65536u);
    const std::string path = Write("noisy.jpg", jpeg);
    IDirect3DTexture8* t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(path, &t, &info), D3D_OK);
    EXPECT_EQ(info.Width, 4096u);
    EXPECT_EQ(info.Height, 4096u);
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 4096u);
    EXPECT_EQ(d.Height, 4096u);
    EXPECT_EQ(t->GetLevelCount(), 13u);
    EXPECT_EQ(t->Release(), 0u);
}

TEST_F(TextureBudgetTest, ARefusalSaysWhy) {
    const std::string path = Write("wide.png", FlatPng(16384, 4096));
    IDirect3DTexture8* t = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(path, &t), E_OUTOFMEMORY);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path + ": texture refused: the image is 16384 x 4096, larger than the 4096"), std::string::npos)
        << said;
}

// A JPEG whose frame header comes after `segments` comment segments of 60,000 bytes.
Bytes JpegAfterSegments(unsigned segments, unsigned w, unsigned h) {
    Bytes jpeg = fixtures::MakeJpeg(16, 16, 1, Bytes(256, 0x80));
    Bytes lead = {0xFF, 0xD8};
    for (unsigned i = 0; i < segments; ++i) {
        lead.insert(lead.end(), {0xFF, 0xFE, 60000 >> 8, 60000 & 0xFF});
        lead.resize(lead.size() + 59998, ' ');
    }
    jpeg.insert(jpeg.begin() + 2, lead.begin() + 2, lead.end());
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // frame header: height, width at +5
            jpeg[i + 5] = BYTE(h >> 8), jpeg[i + 6] = BYTE(h), jpeg[i + 7] = BYTE(w >> 8), jpeg[i + 8] = BYTE(w);
            break;
        }
    return jpeg;
}

// Files whose size, or whose header with their size, already says they cannot be loaded: refused
// (with a line naming them when they are too large) without the rest being read, which the
// child's peak shows (each file is tens of megabytes or more).
TEST_F(TextureBudgetTest, FilesTheirSizeOrHeaderRulesOutAreRefusedUnread) {
    const Bytes png = FlatPng(2048, 2048);
    const Bytes pngHeader(png.begin(), png.begin() + 33);
    Bytes widePng = FlatPng(8192, 16);
    widePng.resize(33);
    const Bytes bmp = fixtures::MakeBmp({.width = 2, .height = 2, .bpp = 24, .pixels = Bytes(16, 0x80)});
    const Bytes tga = fixtures::MakeTga({.type = 2, .width = 4096, .height = 4096, .depth = 32});
    constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
    struct Case {
        const char* name;
        Bytes start;
        std::uint64_t size;
        HRESULT result;
        const char* says;  // in the one refusal line; null: no line
    } cases[] = {
        {"PNG of 1 GB", pngHeader, 1024 * kMB, E_OUTOFMEMORY,
         "the file is 1073741824 bytes, larger than any image file"},
        {"PNG of 4 GB", pngHeader, 4096 * kMB, E_OUTOFMEMORY, "the file is 4294967296 bytes, larger than any"},
        {"PNG of 8192 x 16 in 40 MB", widePng, 40 * kMB, E_OUTOFMEMORY, "the image is 8192 x 16, larger than the 4096"},
        {"BMP of 2 x 2 in 40 MB", bmp, 40 * kMB, E_OUTOFMEMORY,
         "the file is 41943040 bytes, more than an image of 2 x 2 texels can take"},
        {"JPEG of 8000 x 8000 after 100 segments, in 100 MB", JpegAfterSegments(100, 8000, 8000), 100 * kMB,
         E_OUTOFMEMORY, "the image is 8000 x 8000"},
        {"TGA of 4096 x 4096 at 32 bits in 40 MB of the 64 it needs", tga, 40 * kMB, d3dx::kImageInvalidData, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteSparse("sparse", c.start, c.size);
        long peakMb = -1;
        double cpuSeconds = -1;
        const Outcome o = RunMeasured(
            [&] {
                Outcome out;
                IDirect3DTexture8* t = nullptr;
                testing::internal::CaptureStderr();
                out.result = Load(path, &t);
                const std::string said = testing::internal::GetCapturedStderr();
                out.lines = RefusalLines(said);
                if (c.says && said.find(path + ": texture refused: " + c.says) == std::string::npos) out.lines = -1;
                if (t) t->Release();
                return out;
            },
            &peakMb, &cpuSeconds);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.lines, c.says ? 1 : 0) << "-1: the line does not say why";
        std::printf("%s: peak %ld MB, %.3f s\n", c.name, peakMb, cpuSeconds);
        if (peakMb >= 0) {
            EXPECT_LT(peakMb, 8) << "read no further than the header";
        }
        std::filesystem::remove(path);
    }
}

// A rock's texture and its mesh's material ask for the same file with other filters: two
// textures, one charge, at the largest chain among the live ones.
TEST_F(TextureBudgetTest, AnImageCountsOnceWhicheverRequestsNameIt) {
    const std::string path = Write("twice.png", FlatPng(4096, 4096));
    const std::uint64_t full = Chain(4096, 4096);
    ASSERT_GT(2 * full, d3dx::FileTextureTexelBudget()) << "charged twice, it would not fit";
    IDirect3DTexture8 *rock = nullptr, *material = nullptr, *top = nullptr, *other = nullptr;
    ASSERT_EQ(Load(path, &top, nullptr, D3DX_DEFAULT, 1), D3D_OK);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 4096u * 4096);
    ASSERT_EQ(Load(path, &rock, nullptr, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR), D3D_OK);
    ASSERT_EQ(Load(path, &material, nullptr, D3DX_DEFAULT), D3D_OK);
    EXPECT_NE(rock, material);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), full) << "the largest chain, once";
    // Another file of the same bytes is another image.
    const std::string copy = Write("twice-copy.png", FlatPng(4096, 4096));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(copy, &other), E_OUTOFMEMORY);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rock->Release(), 0u);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), full) << "the material's texture still holds the full chain";
    EXPECT_EQ(material->Release(), 0u);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 4096u * 4096) << "what is left is the one-level texture";
    EXPECT_EQ(top->Release(), 0u);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 0u);
}

// Thousands of distinct small files of 2048 x 2048 in one load: six fit, the seventh is refused
// with one line, and every load after it fails at once without opening, reading or decoding its
// file (a decode each would take tens of seconds); the next load starts afresh.
TEST_F(TextureBudgetTest, WithinALoadTheFirstRefusalStopsEveryFurtherLoad) {
    constexpr int kFiles = 2000;
    const Bytes png = FlatPng(2048, 2048);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back(Write("many" + std::to_string(i) + ".png", png));
    const std::string tiny = Write("tiny.png", FlatPng(8, 8));
    struct Report {
        HRESULT results[8];
        HRESULT tinyResult;
        int failedAfter, lines;
        std::uint64_t refusals;
        HRESULT nextLoad;
    };
    const measured::Child<Report> child = measured::RunInChild<Report>([&] {
        Report r{};
        std::vector<IDirect3DTexture8*> held;
        const std::uint64_t before = win32::LoadRefusals();
        testing::internal::CaptureStderr();
        {
            win32::LoadSession load;
            for (int i = 0; i < kFiles; ++i) {
                IDirect3DTexture8* t = nullptr;
                const HRESULT hr = Load(paths[i], &t);
                if (i < 8) r.results[i] = hr;
                if (i >= 6 && FAILED(hr)) ++r.failedAfter;
                if (t) held.push_back(t);
            }
            IDirect3DTexture8* t = nullptr;
            r.tinyResult = Load(tiny, &t);
            if (t) held.push_back(t);
        }
        r.lines = RefusalLines(testing::internal::GetCapturedStderr());
        r.refusals = win32::LoadRefusals() - before;
        for (IDirect3DTexture8* t : held) t->Release();
        {
            win32::LoadSession next;
            IDirect3DTexture8* t = nullptr;
            r.nextLoad = Load(tiny, &t);
            if (t) t->Release();
        }
        return r;
    });
    ASSERT_TRUE(child.reported);
    const Report& r = child.value;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.results[i], D3D_OK) << i;
    EXPECT_EQ(r.results[6], E_OUTOFMEMORY);
    EXPECT_EQ(r.results[7], E_FAIL);
    EXPECT_EQ(r.failedAfter, kFiles - 6);
    EXPECT_EQ(r.tinyResult, E_FAIL) << "even a file that fits";
    EXPECT_EQ(r.lines, 1);
    EXPECT_EQ(r.refusals, 1u);
    EXPECT_EQ(r.nextLoad, D3D_OK);
    std::printf("%d files of 2048 x 2048: %.2f s of processor time, peak %ld MB\n", kFiles, child.cpuSeconds,
                child.peakMb);
    EXPECT_LT(child.cpuSeconds, measured::kSanitized ? 30.0 : 5.0);
}

// Outside a load every refusal stands alone, with its line, but none costs a decode: an image is
// charged from its header, so a full budget refuses hundreds of large pictures at once.
TEST_F(TextureBudgetTest, TheBudgetRefusesAnImageBeforeDecodingIt) {
    constexpr int kFiles = 300;
    const Bytes png = FlatPng(4096, 4096);
    std::vector<std::string> paths;
    for (int i = 0; i <= kFiles; ++i) paths.push_back(Write("full" + std::to_string(i) + ".png", png));
    struct Report {
        HRESULT first;
        int refused, lines;
    };
    const measured::Child<Report> child = measured::RunInChild<Report>([&] {
        Report r{};
        IDirect3DTexture8* first = nullptr;
        r.first = Load(paths[0], &first);
        testing::internal::CaptureStderr();
        for (int i = 1; i <= kFiles; ++i) {
            IDirect3DTexture8* t = nullptr;
            if (Load(paths[i], &t) == E_OUTOFMEMORY) ++r.refused;
            if (t) t->Release();
        }
        r.lines = RefusalLines(testing::internal::GetCapturedStderr());
        if (first) first->Release();
        return r;
    });
    ASSERT_TRUE(child.reported);
    EXPECT_EQ(child.value.first, D3D_OK);
    EXPECT_EQ(child.value.refused, kFiles);
    EXPECT_EQ(child.value.lines, kFiles);
    std::printf("%d pictures of 4096 x 4096 past the budget: %.2f s of processor time\n", kFiles, child.cpuSeconds);
    EXPECT_LT(child.cpuSeconds, measured::kSanitized ? 10.0 : 2.0) << "a decode each would take half a minute";
}

// A file named again within a load costs no look at it: a damaged PNG, whose decode fails only
// at its end, is decoded once, and a JPEG whose header never comes (a thousand segments of 8 KB,
// then a scan) is probed once, however many requests name them.
TEST_F(TextureBudgetTest, WithinALoadAFileIsLookedAtOnce) {
    Bytes cut = FlatPng(4096, 4096);
    cut.resize(cut.size() - 12);  // no end chunk: the image's rows are all read before the failure
    Bytes endless = {0xFF, 0xD8};
    for (int i = 0; i < 1000; ++i) {
        endless.insert(endless.end(), {0xFF, 0xFE, 8192 >> 8, 8192 & 0xFF});
        endless.resize(endless.size() + 8190, ' ');
    }
    endless.insert(endless.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
    struct Case {
        const char* name;
        Bytes file;
        int names;
    } cases[] = {
        {"a damaged 4096 x 4096 PNG", cut, 200},
        {"a JPEG without a frame after 1,000 segments", endless, 5000},
    };
    struct Report {
        HRESULT first, again;
        int failed;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("again", c.file);
        const measured::Child<Report> child = measured::RunInChild<Report>([&] {
            Report r{};
            win32::LoadSession load;
            for (int i = 0; i < c.names; ++i) {
                IDirect3DTexture8* t = nullptr;
                // Each with a request of its own, so that no shared texture could answer.
                const HRESULT hr = Load(path, &t, nullptr, D3DX_DEFAULT, 1 + i % 13);
                if (i == 0) r.first = hr;
                if (i == 1) r.again = hr;
                if (FAILED(hr)) ++r.failed;
                if (t) t->Release();
            }
            return r;
        });
        ASSERT_TRUE(child.reported);
        EXPECT_EQ(child.value.first, d3dx::kImageInvalidData);
        EXPECT_EQ(child.value.again, d3dx::kImageInvalidData);
        EXPECT_EQ(child.value.failed, c.names);
        std::printf("%s named %d times: %.2f s of processor time\n", c.name, c.names, child.cpuSeconds);
        EXPECT_LT(child.cpuSeconds, measured::kSanitized ? 5.0 : 1.0);
    }
}

}  // namespace
