// The generated files keep the formats and properties the game relies on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "levelfiles.h"
#include "mediacheck.h"

namespace mediacheck {
namespace {

const fs::path kMedia = ABISALIA_MEDIA_DIR;

// Throws rather than asserting so that it can hand the mesh back by value; gtest reports an
// exception escaping a test body as that test's failure, and the rest of that test does not run.
XMesh Load(const std::string& name) {
    auto path = Resolve(kMedia, name);
    if (!path) throw std::runtime_error("missing " + name);
    std::string error;
    auto mesh = ReadXFile(*path, error);
    if (!mesh) throw std::runtime_error(name + ": " + error);
    return *mesh;
}

// A positive power of two has one set bit, and v & (v - 1) clears the lowest set bit, so only
// powers of two give zero: 64 & 63 is 0, but 48 & 47 is 32. The v > 0 test rejects zero and
// negative sides.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The overlay meshes are gathered first as path strings, in the same form the directory walk below
// produces, so that each .x file can be sorted by a set lookup into a screen-space mesh or a
// closed world mesh.
TEST(MeshFiles, AreWellFormedAndWindClockwiseSeenFromOutside) {
    std::set<std::string> overlay;
    for (const Level& l : ReadAllLevels(kMedia))
        for (const auto& pair : l.overlay) overlay.insert(fs::path(*Resolve(kMedia, l.folder + pair[0])).string());
    int meshes = 0;
    for (const auto& e : fs::recursive_directory_iterator(kMedia)) {
        if (e.path().extension() != ".x") continue;
        ++meshes;
        SCOPED_TRACE(e.path().string());
        std::string error;
        auto mesh = ReadXFile(e.path(), error);
        ASSERT_TRUE(mesh) << error;
        const size_t n = mesh->positions.size();
        EXPECT_GT(n, 0u);
        // Fewer than 65536 vertices means every vertex index fits in 16 bits.
        EXPECT_LT(n, 65536u);
        EXPECT_EQ(mesh->uvs.size(), n) << "texture coordinates per vertex";
        EXPECT_GE(mesh->materialCount, 1);
        EXPECT_EQ(mesh->faceMaterials.size(), mesh->faces.size());
        EXPECT_EQ(mesh->textures.size(), static_cast<size_t>(mesh->materialCount));
        // ASSERT inside these loops ends the whole test at the first out-of-range index, since the
        // winding checks below index positions with these values.
        for (const auto& f : mesh->faces)
            for (int v : f) ASSERT_TRUE(v >= 0 && static_cast<size_t>(v) < n);
        if (overlay.count(e.path().string())) {
            // Screen-space meshes near z 0 face the viewer, who looks along +z.
            for (const auto& f : mesh->faces) {
                // For an overlay face, (b - a) × (c - a) has this z component, with y up. It must
                // not be positive. For example, a (0,0), b (0,1), c (1,0) gives 0·0 − 1·1 = −1 and
                // passes. A degenerate face gives 0 and also passes.
                const Vec3 &a = mesh->positions[static_cast<size_t>(f[0])],
                           &b = mesh->positions[static_cast<size_t>(f[1])],
                           &c = mesh->positions[static_cast<size_t>(f[2])];
                EXPECT_LE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f);
                EXPECT_LT(std::fabs(a.z), 0.05f);
            }
        } else {
            // An empty string is the pass; any other text CheckClosed returns is printed by the
            // failed expectation.
            EXPECT_EQ(CheckClosed(*mesh), "");
            // Only SkyBox2.x is expected to have a negative signed volume; every other closed mesh
            // must be positive.
            if (e.path().filename() == "SkyBox2.x")
                EXPECT_LT(SignedVolume(*mesh), 0) << "a sky box faces inward";
            else
                EXPECT_GT(SignedVolume(*mesh), 0) << "faces point out";
        }
    }
    EXPECT_GT(meshes, 0);
}

// Each fish and moving record names three pose meshes. Because the poses are compared vertex by
// vertex, they must agree in vertex count, faces and texture coordinates. Meshes reused across
// levels are checked again for each level.
TEST(MeshFiles, KeyPosesShareVerticesFacesAndTextureCoordinates) {
    for (const Level& l : ReadAllLevels(kMedia)) {
        std::vector<std::array<std::string, 3>> sets;
        for (const FishRecord& f : l.fish) sets.push_back({f.meshes[0], f.meshes[1], f.meshes[2]});
        for (const MovingRecord& m : l.moving) sets.push_back({m.meshes[0], m.meshes[1], m.meshes[2]});
        for (const auto& names : sets) {
            SCOPED_TRACE(l.folder + names[0]);
            XMesh p0 = Load(l.folder + names[0]), p1 = Load(l.folder + names[1]), p2 = Load(l.folder + names[2]);
            // The size checks are ASSERTs because the loop below indexes all three poses with the
            // same i.
            ASSERT_EQ(p0.positions.size(), p1.positions.size());
            ASSERT_EQ(p0.positions.size(), p2.positions.size());
            EXPECT_EQ(p0.faces, p1.faces);
            EXPECT_EQ(p0.faces, p2.faces);
            EXPECT_EQ(p0.uvs, p1.uvs);
            EXPECT_EQ(p0.uvs, p2.uvs);
            // Pose 1 is the middle shape: the other two sway to opposite sides of it.
            double d0 = 0, d2 = 0;
            // d0 and d2 sum the x offsets of poses 0 and 2 from pose 1. Their product is negative
            // only when the sums have opposite signs: d0 −3.2 and d2 +2.9 give −9.28. A pose
            // identical to pose 1 gives 0 and fails.
            for (size_t i = 0; i < p1.positions.size(); ++i) {
                d0 += p0.positions[i].x - p1.positions[i].x;
                d2 += p2.positions[i].x - p1.positions[i].x;
            }
            EXPECT_LT(d0 * d2, 0);
        }
    }
}

TEST(MeshFiles, FishFaceMinusZWithTheTailStraightInPoseOne) {
    std::set<std::string> done;
    for (const Level& l : ReadAllLevels(kMedia))
        for (const FishRecord& f : l.fish) {
            // A pose-0 mesh shared by several levels or records is checked once; insert's second
            // is false for a repeat.
            if (!done.insert(l.folder + f.meshes[0]).second) continue;
            SCOPED_TRACE(l.folder + f.meshes[0]);
            XMesh p0 = Load(l.folder + f.meshes[0]), p1 = Load(l.folder + f.meshes[1]);
            auto b = Bounds(p1);
            const float length = b[1].z - b[0].z;
            EXPECT_GE(length, 1.0f);
            EXPECT_LE(length, 3.0f);
            // b[0] and b[1] are used as the low and high corners. Their x values summing to about
            // 0 puts the straight pose's x extent evenly about x 0.
            EXPECT_NEAR(b[0].x + b[1].x, 0, 1e-3) << "straight, symmetric tail";
            float head = 0, tail = 0;
            for (size_t i = 0; i < p1.positions.size(); ++i) {
                float dx = std::fabs(p0.positions[i].x - p1.positions[i].x);
                // The head is the front 30% of the length from low z, and the tail is the last 20%
                // before high z. Each keeps the largest x shift between pose 0 and pose 1. With a
                // length of 2, head vertices lie below b[0].z + 0.6, and the tail must move more
                // than 0.2.
                if (p1.positions[i].z < b[0].z + 0.3f * length) head = std::max(head, dx);
                if (p1.positions[i].z > b[1].z - 0.2f * length) tail = std::max(tail, dx);
            }
            EXPECT_LT(head, 1e-4f) << "the nose (at -z) stays put";
            EXPECT_GT(tail, 0.1f * length) << "the tail (at +z) bends";
        }
}

// The overlay slots are used as chart (0), two markers (1 and 2) and depth sounder (3), each by
// its first name. The chart's x and y span is fixed to within 1e-4. Each marker must be centred on
// x 0 and y 0 to within 0.01, and must not reach past the chart's low z.
TEST(MeshFiles, OverlayLaysOutChartMarkersAndDepthSounder) {
    for (const Level& l : ReadAllLevels(kMedia)) {
        SCOPED_TRACE(l.folder);
        auto chart = Bounds(Load(l.folder + l.overlay[0][0]));
        EXPECT_NEAR(chart[0].x, 0.2f, 1e-4);
        EXPECT_NEAR(chart[1].x, 0.44f, 1e-4);
        EXPECT_NEAR(chart[0].y, 0.25f, 1e-4);
        EXPECT_NEAR(chart[1].y, 0.54f, 1e-4);
        for (int marker : {1, 2}) {
            auto m = Bounds(Load(l.folder + l.overlay[marker][0]));
            EXPECT_LT(std::fabs(m[0].x + m[1].x), 0.01f);
            EXPECT_LT(std::fabs(m[0].y + m[1].y), 0.01f);
            EXPECT_LE(m[1].z, chart[0].z) << "markers in front of the chart";
        }
        XMesh sounder = Load(l.folder + l.overlay[3][0]);
        // The sounder has exactly 53 vertices. Vertices 0 and 1 share a y, and x rises from 0 to
        // 1. From vertex 2 through 52, x rises strictly. Vertex 2 is not compared with vertex 1.
        ASSERT_EQ(sounder.positions.size(), 53u);
        EXPECT_FLOAT_EQ(sounder.positions[0].y, sounder.positions[1].y);
        EXPECT_LT(sounder.positions[0].x, sounder.positions[1].x);
        for (size_t i = 3; i < 53; ++i) EXPECT_GT(sounder.positions[i].x, sounder.positions[i - 1].x);
        // Map points must fall in the same 3000 by 2000 span that the height-map test treats as
        // the chart.
        for (const Vec3& p : l.mapPoints) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 3000 && p.z >= 0 && p.z <= 2000) << "map point off the chart";
        }
    }
}

TEST(MeshFiles, DiverAndSpearSitInTheEyeFrame) {
    // The level folder is named with a trailing backslash, as the level files use it.
    const Level l = ReadLevel(kMedia, "nivel1\\");
    XMesh diver = Load(l.diver.mesh), spear = Load(l.spear.mesh);
    auto box = Bounds(diver);
    for (float lo : {box[0].x, box[0].y, box[0].z}) EXPECT_LT(lo, -1.0f) << "collision box margin around the eye";
    for (float hi : {box[1].x, box[1].y, box[1].z}) EXPECT_GT(hi, 1.0f) << "collision box margin around the eye";
    // A point at depth z counts as in view when |y| < z·tan 22.5° and |x| < 4/3 of that bound. At
    // z 2 these bounds are about 0.83 and 1.10.
    const float slope = std::tan(22.5f * 3.14159265f / 180);
    int visible = 0;
    for (const Vec3& p : diver.positions) {
        if (p.z <= 0) continue;  // the unseen body behind the eye
        if (std::fabs(p.y) >= p.z * slope || std::fabs(p.x) >= p.z * slope * 4 / 3)
            continue;  // arms reaching out of view
        EXPECT_GT(p.z, 1.0f) << "what is in view lies beyond the near plane";
        ++visible;
    }
    EXPECT_GT(visible, 20) << "hands and gun in view";
    auto s = Bounds(spear);
    EXPECT_GT(s[0].z, 1.0f);
    EXPECT_GT(s[1].z - s[0].z, 2.0f) << "along +z";
    EXPECT_LT(s[1].x - s[0].x, 0.2f);
    EXPECT_LT(s[1].y - s[0].y, 0.2f);
    // The spear must start beyond z 1, run more than 2 along z, and be under 0.2 across in x and
    // y, with at most 20 faces.
    EXPECT_LE(spear.faces.size(), 20u);
    // The spear flies along the eye's line (the shot's ray starts at the eye): the drawn spear's axis,
    // from the middle of its back end through its tip, stays within 0.3 of that line
    // where fish are shot, 3 to 15 units ahead, so what it points at is what it hits.
    Vec3 back{0, 0, 0}, tip = spear.positions[0];
    int nBack = 0;
    for (const Vec3& p : spear.positions) {
        if (p.z > tip.z) tip = p;
        if (p.z < s[0].z + 0.01f) back = {back.x + p.x, back.y + p.y, back.z + p.z}, ++nBack;
    }
    ASSERT_GT(nBack, 0);
    back = {back.x / static_cast<float>(nBack), back.y / static_cast<float>(nBack), back.z / static_cast<float>(nBack)};
    // The axis is sampled at 25 depths from 3 to 15. t places each depth between back and tip:
    // with back.z 1.5 and tip.z 4.5, z 3 gives t 0.5, the midpoint. The axis there must lie within
    // 0.3 of the line x = y = 0.
    for (float z = 3; z <= 15; z += 0.5f) {
        const float t = (z - back.z) / (tip.z - back.z);
        const float x = back.x + (tip.x - back.x) * t, y = back.y + (tip.y - back.y) * t;
        EXPECT_LT(std::hypot(x, y), 0.3f) << "the spear's axis " << z << " units ahead";
    }
}

// A 24-bit bottom-up BMP's texel at (u, v) as red, green, blue.
std::array<int, 3> Texel(const fs::path& path, float u, float v) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads a little-endian 32-bit field. bytes.at throws std::out_of_range past the file's end,
    // so a short or wrong file fails the test rather than reading stray memory.
    const auto word = [&](size_t at) {
        return static_cast<int>(static_cast<uint8_t>(bytes.at(at)) | static_cast<uint8_t>(bytes.at(at + 1)) << 8 |
                                static_cast<uint8_t>(bytes.at(at + 2)) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at + 3))) << 24);
    };
    // In the BMP header, width is at 18, height at 22 and the pixel offset at 10. Rows are stored
    // bottom-up, so v is flipped: on a 256 by 256 image, u 0.5 and v 0.25 give x 128 and y 191.
    const int w = word(18), h = word(22), x = static_cast<int>(u * static_cast<float>(w)),
              y = h - 1 - static_cast<int>(v * static_cast<float>(h));
    // Each row is padded to a multiple of 4 bytes: a width of 10 gives 30 + 3 = 33, rounded down
    // to 32. Texels are stored blue, green, red, which is why the return reverses them.
    const size_t at = static_cast<size_t>(word(10)) +
                      static_cast<size_t>(y) * ((static_cast<size_t>(w) * 3 + 3) & ~3u) + static_cast<size_t>(x) * 3;
    return {static_cast<uint8_t>(bytes.at(at + 2)), static_cast<uint8_t>(bytes.at(at + 1)),
            static_cast<uint8_t>(bytes.at(at))};
}

// The gun's sight is what the player aims with: its ring round the eye's line near the muzzle is
// painted orange, to stand out from the blue water.
TEST(MeshFiles, TheGunsSightIsOrange) {
    const Level l = ReadLevel(kMedia, "nivel1\\");
    const XMesh diver = Load(l.diver.mesh);
    const auto texture = Resolve(kMedia, l.diver.texture);
    ASSERT_TRUE(texture);
    int nRing = 0;
    for (size_t i = 0; i < diver.positions.size(); ++i) {
        const Vec3& p = diver.positions[i];
        // A sight-ring vertex lies within 0.02 of z 4.3, at 0.045 to 0.075 from the eye's line.
        // Its texel must be orange: red above 220, green 91 to 139, blue below 50. At least 16
        // such vertices must exist.
        if (std::fabs(p.z - 4.3f) > 0.02f || std::fabs(std::hypot(p.x, p.y) - 0.06f) > 0.015f) continue;
        ++nRing;
        const auto [r, g, b] = Texel(*texture, diver.uvs.at(i)[0], diver.uvs.at(i)[1]);
        EXPECT_TRUE(r > 220 && g > 90 && g < 140 && b < 50) << "texel " << r << " " << g << " " << b;
    }
    EXPECT_GE(nRing, 16) << "the sight's ring";
}

TEST(MeshFiles, BoatIsThirtyLongWithTheBowAlongPlusZ) {
    // The boat is looked up from the media root, without a level folder.
    XMesh boat = Load("barca.x");
    auto b = Bounds(boat);
    EXPECT_NEAR(b[1].z - b[0].z, 30.0f, 2.0f);
    // The nested conditionals pick each axis's low and high bound in turn, and each axis must be
    // centred on 0 to within 1e-3.
    for (int axis = 0; axis < 3; ++axis) {
        float lo = axis == 0   ? b[0].x
                   : axis == 1 ? b[0].y
                               : b[0].z,
              hi = axis == 0   ? b[1].x
                   : axis == 1 ? b[1].y
                               : b[1].z;
        EXPECT_NEAR(lo + hi, 0, 1e-3) << "centred, so the game's centring moves nothing";
    }
    float bowWidth = 0, sternWidth = 0;
    for (const Vec3& p : boat.positions) {
        // Widths are the largest |x| within 3 units of each end. The narrower end must be the
        // high-z one.
        if (p.z > b[1].z - 3) bowWidth = std::max(bowWidth, std::fabs(p.x));
        if (p.z < b[0].z + 3) sternWidth = std::max(sternWidth, std::fabs(p.x));
    }
    EXPECT_LT(bowWidth, sternWidth) << "the pointed bow is at +z";
}

TEST(ImageFiles, AreOpaqueTwentyFourBitWithPowerOfTwoSides) {
    int images = 0;
    for (const auto& e : fs::recursive_directory_iterator(kMedia)) {
        const auto ext = e.path().extension();
        if (ext != ".bmp" && ext != ".tga") continue;
        ++images;
        auto info = ReadImageInfo(e.path());
        ASSERT_TRUE(info) << e.path();
        EXPECT_EQ(info->bits, 24) << e.path() << ": no alpha to fail the alpha test";
        // The height goes through std::abs because a height can come negative, as a BMP's does for
        // top-down rows.
        EXPECT_TRUE(IsPowerOfTwo(info->width) && IsPowerOfTwo(std::abs(info->height))) << e.path();
    }
    // Requiring more than 40 images guards against the walk passing on an empty or wrong folder.
    EXPECT_GT(images, 40);
}

// Pixels of the top-left-origin 24-bit TGA the caustic frames use, as brightness 0..255.
std::vector<int> Brightness(const fs::path& path, int& size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The TGA header is 18 bytes, with the width as a little-endian 16-bit value at byte 12.
    // Pixels are read from byte 18 on, with no image ID or colour map skipped. Brightness is the
    // integer mean of the three bytes: 30, 60, 90 gives 60. A trailing partial triple is dropped.
    size = d[12] | d[13] << 8;
    std::vector<int> out;
    for (size_t i = 18; i + 2 < d.size(); i += 3) out.push_back((d[i] + d[i + 1] + d[i + 2]) / 3);
    return out;
}

TEST(ImageFiles, CausticFramesTileLoopAndAreMostlyDark) {
    std::vector<std::vector<int>> frames;
    int size = 0;
    // The frames Caust00 to Caust31 are loaded. size keeps the last frame's width and is used as
    // every frame's width and height.
    for (int k = 0; k < 32; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Caust%02d.tga", k);
        auto path = Resolve(kMedia, name);
        ASSERT_TRUE(path) << name;
        frames.push_back(Brightness(*path, size));
    }
    auto at = [&](const std::vector<int>& f, int x, int y) { return f[static_cast<size_t>(y * size + x)]; };
    auto frameStep = [&](const std::vector<int>& a, const std::vector<int>& b) {
        double s = 0;
        for (size_t i = 0; i < a.size(); ++i) s += std::abs(a[i] - b[i]);
        return s / static_cast<double>(a.size());
    };
    // inner sums the differences between edge texels and their inward neighbours. seam sums the
    // differences between opposite edges. Tiled frames make the seam no rougher than about twice
    // the inner differences. The + 1 lets perfectly flat edges, with both sums 0, pass.
    double inner = 0, seam = 0, mean = 0;
    for (const auto& f : frames) {
        for (int i = 0; i < size; ++i) {
            inner += std::abs(at(f, 0, i) - at(f, 1, i)) + std::abs(at(f, i, 0) - at(f, i, 1));
            seam += std::abs(at(f, 0, i) - at(f, size - 1, i)) + std::abs(at(f, i, 0) - at(f, i, size - 1));
        }
        for (int v : f) mean += v;
    }
    EXPECT_LT(seam, 2 * inner + 1) << "the edges meet like neighbouring texels";
    // The mean is taken over every pixel of all 32 frames.
    EXPECT_LT(mean / (32.0 * size * size), 48) << "added over the scene, so mostly dark";
    int brightest = 0;
    for (const auto& f : frames) brightest = std::max(brightest, *std::max_element(f.begin(), f.end()));
    EXPECT_LT(brightest, 128) << "soft light: added over lit sand it stays short of white";
    // The wrap step from frame 31 to frame 0 must stay under twice the mean of the 31 ordinary
    // steps, plus 0.5.
    double steps = 0;
    for (int k = 0; k + 1 < 32; ++k)
        steps += frameStep(frames[static_cast<size_t>(k)], frames[static_cast<size_t>(k + 1)]);
    EXPECT_LT(frameStep(frames[31], frames[0]), 2 * steps / 31 + 0.5) << "frame 31 runs on into frame 0";
}

TEST(HeightMap, IsTwoMillionBytesWithNoWaterPathOffTheChart) {
    auto path = Resolve(kMedia, "height.raw");
    ASSERT_TRUE(path);
    // The map is read as rows of 2000 bytes, one byte per 20-unit cell: byte(i, j) is at j·2000 +
    // i.
    ASSERT_EQ(fs::file_size(*path), 2000000u);
    std::ifstream in(*path, std::ios::binary);
    std::vector<uint8_t> map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto byte = [&](int i, int j) { return map[static_cast<size_t>(j) * 2000 + static_cast<size_t>(i)]; };
    for (const Level& l : ReadAllLevels(kMedia)) {
        SCOPED_TRACE(l.folder);
        // The water reachable from the start (bytes under 225, below the surface at 45) stays on
        // the chart, far from the map's edges.
        std::vector<uint8_t> seen(map.size(), 0);
        // The flood fill starts at the diver's cell: x 1000 and z 500 give cell (50, 25). It runs
        // depth-first on an explicit stack.
        std::vector<std::pair<int, int>> todo{{static_cast<int>(l.diver.x / 20), static_cast<int>(l.diver.z / 20)}};
        ASSERT_LT(byte(todo[0].first, todo[0].second), 225);
        bool off = false;
        while (!todo.empty() && !off) {
            auto [i, j] = todo.back();
            todo.pop_back();
            // The chart check comes before the height check. So a water cell on the chart's last
            // row or column pushes a neighbour that is off the chart, and that neighbour flags off
            // even if it is land. The fill must therefore stay strictly inside cells 0 to 150 by 0
            // to 100.
            if (i * 20 < 0 || i * 20 > 3000 || j * 20 < 0 || j * 20 > 2000) {
                off = true;
                break;
            }
            size_t k = static_cast<size_t>(j) * 2000 + static_cast<size_t>(i);
            // Cells of 225 or more stop the fill. seen keeps a cell from being expanded twice.
            if (seen[k] || byte(i, j) >= 225) continue;
            seen[k] = 1;
            todo.insert(todo.end(), {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}});
        }
        EXPECT_FALSE(off) << "open water leads off the chart";
        // Everything placed lies over that water.
        auto wet = [&](float x, float z) {
            // A world position maps to its cell by dividing by 20. It counts as wet only if the
            // fill reached that cell.
            return seen[static_cast<size_t>(z / 20) * 2000 + static_cast<size_t>(x / 20)] != 0;
        };
        for (const Placed& r : l.rocks) EXPECT_TRUE(wet(r.x, r.z)) << r.mesh;
        for (const WaypointRow& w : l.waypoints) EXPECT_TRUE(wet(w.pos.x, w.pos.z));
        for (const MovingRecord& m : l.moving) EXPECT_TRUE(wet(m.x, m.z));
    }
}

TEST(VideoFiles, AreShortClipsAtThreeTwentyByTwoForty) {
    for (const Level& l : ReadAllLevels(kMedia))
        for (const std::string& name : {l.intro, l.drown, l.caught}) {
            SCOPED_TRACE(name);
            auto path = Resolve(kMedia, name);
            ASSERT_TRUE(path);
            AVFormatContext* format = nullptr;
            ASSERT_EQ(avformat_open_input(&format, path->c_str(), nullptr, nullptr), 0);
            ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
            int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            ASSERT_GE(stream, 0);
            const AVCodecParameters* par = format->streams[stream]->codecpar;
            const AVCodec* codec = avcodec_find_decoder(par->codec_id);
            ASSERT_TRUE(codec);
            AVCodecContext* ctx = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(ctx, par);
            ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            int frames = 0;
            // Drains every frame the decoder has ready; it is called after each packet, since one
            // packet can yield none or several frames.
            auto receive = [&] {
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    EXPECT_EQ(frame->width, 320);
                    EXPECT_EQ(frame->height, 240);
                    ++frames;
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream) avcodec_send_packet(ctx, packet);
                av_packet_unref(packet);
                receive();
            }
            // A null packet puts the decoder into draining, so the frames it still holds come out
            // in the final receive.
            avcodec_send_packet(ctx, nullptr);
            receive();
            // Seconds per frame is the inverse of the average frame rate: 75 frames at 25 fps make
            // 3 seconds, inside the 1.5 to 8 second range.
            double seconds = frames * av_q2d(av_inv_q(format->streams[stream]->avg_frame_rate));
            EXPECT_GE(seconds, 1.5);
            EXPECT_LE(seconds, 8.0);
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&ctx);
            avformat_close_input(&format);
        }
}

}  // namespace
}  // namespace mediacheck
