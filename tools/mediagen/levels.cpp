#include "levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/buoyancy.h"
#include "models.h"
#include "textures.h"
#include "video.h"
#include "xfile.h"

namespace mediagen {
namespace {

struct FishSpecies {
    const char* name;
    FishShape shape;
    FishPattern pattern;
    Rgb back, belly, mark;
};

const FishSpecies kSpecies[] = {
    {"sargo",
     {1.6f, 0.75f, 0.28f},
     FishPattern::Bands,
     {0.55f, 0.58f, 0.6f},
     {0.88f, 0.9f, 0.9f},
     {0.12f, 0.12f, 0.14f}},
    {"mero",
     {2.8f, 1.0f, 0.6f},
     FishPattern::Blotches,
     {0.35f, 0.25f, 0.16f},
     {0.6f, 0.48f, 0.32f},
     {0.8f, 0.75f, 0.55f}},
    {"dorada",
     {1.8f, 0.7f, 0.28f},
     FishPattern::GoldBrow,
     {0.45f, 0.5f, 0.55f},
     {0.9f, 0.9f, 0.88f},
     {0.95f, 0.75f, 0.2f}},
    {"salema",
     {1.5f, 0.5f, 0.25f},
     FishPattern::Stripes,
     {0.5f, 0.55f, 0.55f},
     {0.85f, 0.85f, 0.8f},
     {0.9f, 0.75f, 0.25f}},
    {"doncella",
     {1.0f, 0.3f, 0.15f},
     FishPattern::Bright,
     {0.2f, 0.5f, 0.35f},
     {0.95f, 0.55f, 0.2f},
     {0.2f, 0.35f, 0.9f}},
};

const FishSpecies& Species(const std::string& name) {
    for (const FishSpecies& s : kSpecies)
        if (name == s.name) return s;
    throw std::runtime_error("unknown species " + name);
}

// Reaction traits: fearlessness (trait 1) and attraction (trait 2), 0 to 9, and the range (the
// scaled diver distance, about a third of the units, up to which the fish reacts at all).
struct Temper {
    int trait1, trait2;
    float range;
};
// Drawn to a still diver from afar, and even to a restless one unless he is within about 3 units.
constexpr Temper kCurious{9, 9, 25};
// Keeps to its way near a calm diver; only a restless one at arm's length startles it.
constexpr Temper kIndifferent{9, 1, 12};
// Flees a diver who moves, comes close to one who keeps still.
constexpr Temper kWary{7, 8, 18};
// Keeps away from any diver: the fish of the far ring.
constexpr Temper kShy{1, 1, 30};

// A ring of waypoints that fish follow one way, centred (dx, dy, dz) from the start, with its
// half-widths along x and z, its number of waypoints and the angle of its first one (from +x).
struct Loop {
    float dx, dy, dz, rx, rz;
    int points = 8;
    float phase = 0;
};

// `count` fish of a species with one temper and size, starting spread round ring `loop`.
struct FishGroup {
    const char* species;
    int count;
    Temper temper;
    float scale;
    int loop;
};

// A level's goal, as the level file gives it: catch `goalValue` fish, or hit fish number
// `goalValue` (counted from 1 in the fish file).
enum class Goal { CatchCount = 0, GivenFish = 1 };

// One wave of the sea's surface.
struct Wave {
    float period, amplitude, wavelength;
};

struct LevelDesign {
    int number;
    std::string name;
    std::string goalText;  // the intro's line, in the game's Spanish
    std::string next;
    float startX, startY, startZ;
    int water[3];
    Rgb colourA, colourB;
    // The ballast is not designed: it makes the diver float still at his start depth.
    float fogStart, fogEnd, maxAir, currentX, currentZ;
    Goal goalType;
    int goalValue;
    std::vector<Loop> loops;
    std::vector<FishGroup> fish;
    float pillarDx, pillarDz;  // the pillar, a landmark beside the start
    const char* rockTexture;
    Rgb rockBase, rockTint;
    SkyStyle sky;
    Palette palette;
    Wave waves[4];
};

// Fish to find wherever a newcomer looks or swims: a wide ring round the start at his depth, and
// one above it on the way up (fish ride below their waypoints, so it sits high). The wide ring's
// fish start clear of the way in from +x, which a fish drawn to the diver from afar may take.
constexpr Loop kAroundStart{.dx = 0, .dy = -1, .dz = 2, .rx = 17, .rz = 17, .points = 12, .phase = -kPi / 4};
constexpr Loop kAboveStart{.dx = 4, .dy = 11, .dz = 14, .rx = 9, .rz = 9};

// Every level opens the same way: the diver hangs in mid-water with a rock to hold on to just below
// and behind him, and the first ring of fish lies along his line of sight 6 to 14 units ahead, just
// above his eye (fish ride somewhat below their waypoints and circle them when slow). Fish rise
// freely only below y 20, so the starts are at about that depth. The fog ends well inside the sea
// floor's drawn window (about 80 units each way), so the floor fades out instead of ending in an edge.
std::vector<LevelDesign> Designs() {
    return {
        {.number = 1,
         .name = "La Caleta",
         .goalText = "PESCA TRES PECES",
         .next = "nivel2",
         .startX = 900,
         .startY = 18,
         .startZ = 600,
         .water = {40, 110, 120},
         .colourA = {0.8f, 0.85f, 0.85f},
         .colourB = {0.4f, 0.45f, 0.47f},
         .fogStart = 8,
         .fogEnd = 62,
         .maxAir = 200,
         .currentX = 0,
         .currentZ = 0,
         .goalType = Goal::CatchCount,
         .goalValue = 3,
         .loops = {{.dx = 0, .dy = 0.5f, .dz = 10, .rx = 1.5f, .rz = 4},
                   {.dx = -20, .dy = -2, .dz = 40, .rx = 12, .rz = 12},
                   kAroundStart,
                   kAboveStart},
         .fish = {{.species = "dorada", .count = 3, .temper = kCurious, .scale = 2.5f, .loop = 0},
                  {.species = "sargo", .count = 3, .temper = kIndifferent, .scale = 2.5f, .loop = 0},
                  {.species = "salema", .count = 3, .temper = kShy, .scale = 1.8f, .loop = 1},
                  {.species = "sargo", .count = 3, .temper = kIndifferent, .scale = 2.2f, .loop = 2},
                  {.species = "doncella", .count = 2, .temper = kIndifferent, .scale = 2.0f, .loop = 2},
                  {.species = "dorada", .count = 3, .temper = kIndifferent, .scale = 2.2f, .loop = 3}},
         .pillarDx = -24,
         .pillarDz = 30,
         .rockTexture = "roca.bmp",
         .rockBase = {0.55f, 0.52f, 0.46f},
         .rockTint = {0.3f, 0.45f, 0.2f},
         .sky = {.zenith = {0.25f, 0.45f, 0.85f},
                 .horizon = {0.75f, 0.85f, 0.95f},
                 .sea = {0.1f, 0.3f, 0.45f},
                 .sun = {0.4f, 0.5f, 0.7f},
                 .clouds = 0.2f},
         .palette = {.top = {0.1f, 0.45f, 0.55f}, .bottom = {0.02f, 0.12f, 0.2f}},
         .waves = {{.period = 6.0f, .amplitude = 0.12f, .wavelength = 60},
                   {.period = 4.5f, .amplitude = 0.08f, .wavelength = 40},
                   {.period = 3.2f, .amplitude = 0.05f, .wavelength = 25},
                   {.period = 8.0f, .amplitude = 0.15f, .wavelength = 110}}},
        {.number = 2,
         .name = "El Arrecife",
         .goalText = "PESCA EL MERO",
         .next = "nivel3",
         .startX = 1900,
         .startY = 18,
         .startZ = 1150,
         .water = {20, 60, 130},
         .colourA = {0.7f, 0.75f, 0.85f},
         .colourB = {0.3f, 0.35f, 0.45f},
         .fogStart = 6,
         .fogEnd = 58,
         .maxAir = 200,
         .currentX = 0.0005f,
         .currentZ = 0,
         .goalType = Goal::GivenFish,
         .goalValue = 1,
         // The rings around and above keep beyond the spear's reach along the start lane, so that
         // nothing but the grouper is hit from the start.
         .loops = {{.dx = 0, .dy = 0.5f, .dz = 10, .rx = 1.5f, .rz = 4},
                   {.dx = 24, .dy = -1, .dz = 36, .rx = 10, .rz = 10},
                   {.dx = 0, .dy = -1, .dz = 2, .rx = 27, .rz = 27, .points = 12},
                   {.dx = 0, .dy = 12, .dz = -2, .rx = 9, .rz = 9}},
         .fish = {{.species = "mero", .count = 1, .temper = kIndifferent, .scale = 2.6f, .loop = 0},
                  {.species = "sargo", .count = 2, .temper = kIndifferent, .scale = 1.8f, .loop = 1},
                  {.species = "doncella", .count = 3, .temper = kWary, .scale = 2.0f, .loop = 1},
                  {.species = "salema", .count = 2, .temper = kShy, .scale = 1.6f, .loop = 1},
                  {.species = "sargo", .count = 3, .temper = kIndifferent, .scale = 2.0f, .loop = 2},
                  {.species = "doncella", .count = 2, .temper = kIndifferent, .scale = 2.0f, .loop = 2},
                  {.species = "salema", .count = 3, .temper = kIndifferent, .scale = 1.8f, .loop = 3}},
         .pillarDx = -24,
         .pillarDz = 34,
         .rockTexture = "roca2.bmp",
         .rockBase = {0.6f, 0.42f, 0.38f},
         .rockTint = {0.75f, 0.5f, 0.6f},
         .sky = {.zenith = {0.3f, 0.45f, 0.8f},
                 .horizon = {0.95f, 0.8f, 0.6f},
                 .sea = {0.08f, 0.25f, 0.4f},
                 .sun = {-0.6f, 0.25f, 0.5f},
                 .clouds = 0.4f},
         .palette = {.top = {0.05f, 0.35f, 0.6f}, .bottom = {0.01f, 0.08f, 0.2f}},
         .waves = {{.period = 5.5f, .amplitude = 0.15f, .wavelength = 55},
                   {.period = 4.0f, .amplitude = 0.1f, .wavelength = 35},
                   {.period = 3.0f, .amplitude = 0.07f, .wavelength = 22},
                   {.period = 7.5f, .amplitude = 0.18f, .wavelength = 100}}},
        {.number = 3,
         .name = "La Fosa",
         .goalText = "PESCA CINCO PECES",
         .next = "nivel1",
         .startX = 2200,
         .startY = 13,
         .startZ = 420,
         .water = {8, 30, 62},
         .colourA = {0.55f, 0.6f, 0.75f},
         .colourB = {0.2f, 0.25f, 0.35f},
         .fogStart = 4,
         .fogEnd = 50,
         .maxAir = 220,
         .currentX = -0.0004f,
         .currentZ = 0.0004f,
         .goalType = Goal::CatchCount,
         .goalValue = 5,
         .loops = {{.dx = 0, .dy = 0.5f, .dz = 10, .rx = 1.5f, .rz = 4},
                   {.dx = -22, .dy = 0, .dz = 38, .rx = 12, .rz = 12},
                   kAroundStart,
                   kAboveStart},
         .fish = {{.species = "dorada", .count = 2, .temper = kWary, .scale = 2.2f, .loop = 0},
                  {.species = "mero", .count = 2, .temper = kCurious, .scale = 2.0f, .loop = 0},
                  {.species = "sargo", .count = 2, .temper = kIndifferent, .scale = 2.0f, .loop = 0},
                  {.species = "doncella", .count = 2, .temper = kShy, .scale = 1.8f, .loop = 1},
                  {.species = "sargo", .count = 3, .temper = kIndifferent, .scale = 2.0f, .loop = 2},
                  {.species = "dorada", .count = 2, .temper = kIndifferent, .scale = 2.0f, .loop = 2},
                  {.species = "doncella", .count = 3, .temper = kIndifferent, .scale = 1.8f, .loop = 3}},
         .pillarDx = 24,
         .pillarDz = 32,
         .rockTexture = "roca.bmp",
         .rockBase = {0.42f, 0.42f, 0.44f},
         .rockTint = {0.25f, 0.35f, 0.3f},
         .sky = {.zenith = {0.45f, 0.5f, 0.58f},
                 .horizon = {0.7f, 0.72f, 0.75f},
                 .sea = {0.12f, 0.18f, 0.22f},
                 .sun = {0.2f, 0.6f, -0.5f},
                 .clouds = 0.9f},
         .palette = {.top = {0.03f, 0.15f, 0.28f}, .bottom = {0.0f, 0.03f, 0.08f}},
         .waves = {{.period = 5.0f, .amplitude = 0.22f, .wavelength = 50},
                   {.period = 3.6f, .amplitude = 0.16f, .wavelength = 32},
                   {.period = 2.6f, .amplitude = 0.1f, .wavelength = 20},
                   {.period = 7.0f, .amplitude = 0.28f, .wavelength = 95}}},
    };
}

struct Waypoint {
    Vec3 pos;
    std::vector<int> next;
};

struct Rock {
    std::string mesh;
    float x, y, z, radius;
};

struct MovingRock {
    std::string prefix, texture;
    int frequency;
    float x, y, z;
};

float Horizontal(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

// The rock to hold on to: a stack beside and behind the start, its top 6 units below the eye.
constexpr float kHoldDx = 3, kHoldDz = -4;

// True inside the lane the diver looks and shoots along from the start (straight ahead along +z);
// nothing solid may stand in it.
bool InStartLane(const LevelDesign& d, float x, float z, float r) {
    return std::fabs(x - d.startX) < r + 5 && z > d.startZ - r - 6 && z < d.startZ + 70 + r;
}

// One ring per loop, each waypoint leading to the next only, so every fish keeps to its ring.
std::vector<Waypoint> MakeWaypoints(const LevelDesign& d, const HeightMap& map) {
    std::vector<Waypoint> wps;
    for (size_t l = 0; l < d.loops.size(); ++l) {
        const Loop& loop = d.loops[l];
        const int first = static_cast<int>(wps.size());
        for (int k = 0; k < loop.points; ++k) {
            float a = loop.phase + 2 * kPi * static_cast<float>(k) / static_cast<float>(loop.points);
            float x = d.startX + loop.dx + loop.rx * std::cos(a), z = d.startZ + loop.dz + loop.rz * std::sin(a);
            float floor = map.MaxAround(x, z, 8);
            float y = d.startY + loop.dy + 0.3f * std::sin(2 * a);
            if (y < floor + 4.0f)
                throw std::runtime_error(
                    Format("level %d: waypoint at (%.0f, %.0f) too near the floor (%.1f)", d.number, x, z, floor));
            wps.push_back({{x, y, z}, {first + (k + 1) % loop.points}});
        }
    }
    return wps;
}

// The hold boulder right below and behind the start (within the 10 units that 'Q' reaches), the
// pillar beside the start, then boulders around the rings, none in the start lane.
std::vector<Rock> PlaceRocks(const LevelDesign& d, const HeightMap& map, const std::vector<Waypoint>& wps,
                             const std::array<float, 4>& radii) {
    std::vector<Rock> rocks;
    const float hx = d.startX + kHoldDx, hz = d.startZ + kHoldDz;
    rocks.push_back({"roca5.x", hx, map.MinAround(hx, hz, 4) - 0.3f, hz, 4});
    const float px = d.startX + d.pillarDx, pz = d.startZ + d.pillarDz;
    rocks.push_back({"pilar.x", px, map.MinAround(px, pz, 6) - 0.3f, pz, 6});
    Rng rng(1000 + static_cast<uint32_t>(d.number));
    int attempts = 0;
    while (rocks.size() < 12 && attempts++ < 4000) {
        int kind = static_cast<int>(rng.Next() * 4) % 4;
        float r = radii[static_cast<size_t>(kind)];
        float x, z;
        if (rocks.size() < 7) {  // beside the fish rings
            const Loop& loop = d.loops[rocks.size() % d.loops.size()];
            float a = rng.Range(0, 2 * kPi);
            float off = r + 6 + rng.Range(0, 8);
            x = d.startX + loop.dx + (loop.rx + off) * std::cos(a);
            z = d.startZ + loop.dz + (loop.rz + off) * std::sin(a);
        } else {
            x = d.startX + rng.Range(-80, 80);
            z = d.startZ + rng.Range(-30, 90);
        }
        bool ok = Horizontal(x, z, d.startX, d.startZ) > r + 14 && Horizontal(x, z, d.startX, d.startZ) < 120;
        ok = ok && !InStartLane(d, x, z, r);
        for (const Waypoint& w : wps) ok = ok && Horizontal(x, z, w.pos.x, w.pos.z) > r + 5;
        for (const Rock& o : rocks) ok = ok && Horizontal(x, z, o.x, o.z) > r + o.radius + 2;
        ok = ok && map.MaxAround(x, z, r) < 30;
        if (!ok) continue;
        rocks.push_back({Format("roca%d.x", kind + 1), x, map.MinAround(x, z, r) - 0.3f, z, r});
    }
    return rocks;
}

std::vector<MovingRock> PlaceMovingRocks(const LevelDesign& d, const HeightMap& map, const std::vector<Rock>& rocks) {
    // The first kelp stands beside the start lane, in view from the start.
    const float kx = d.startX - 10, kz = d.startZ + 24;
    std::vector<MovingRock> out{{"alga", "alga.bmp", 1, kx, map.MinAround(kx, kz, 3) - 0.2f, kz}};
    Rng rng(2000 + static_cast<uint32_t>(d.number));
    int attempts = 0;
    while (out.size() < 9 && attempts++ < 4000) {
        float x = d.startX + rng.Range(-70, 70), z = d.startZ + rng.Range(-20, 100);
        bool ok = Horizontal(x, z, d.startX, d.startZ) > 10 && !InStartLane(d, x, z, 3);
        for (const Rock& r : rocks) ok = ok && Horizontal(x, z, r.x, r.z) > r.radius + 3;
        for (const MovingRock& m : out) ok = ok && Horizontal(x, z, m.x, m.z) > 6;
        if (!ok) continue;
        bool kelp = out.size() % 3 != 2;
        out.push_back({kelp ? "alga" : "anemona", kelp ? "alga.bmp" : "anemona.bmp",
                       1 + static_cast<int>(out.size() % 2), x, map.MinAround(x, z, 3) - 0.2f, z});
    }
    return out;
}

// The ballast that cancels the game's lift at the start depth: a still diver neither rises nor sinks
// there. The balance is unstable (the lift grows with height), but what is left of it after the
// file's five decimals moves him by well under a unit in a minute.
float NeutralBallast(float y) { return divBuoyancy(y) / kBallastSink; }

// The species of the fish a given-fish goal names (its place in the fish file counts from 1).
std::string TargetSpecies(const LevelDesign& d) {
    int n = 0;
    for (const FishGroup& g : d.fish)
        if ((n += g.count) >= d.goalValue) return g.species;
    throw std::runtime_error(Format("level %d: the goal names fish %d of %d", d.number, d.goalValue, n));
}

std::string LevelFile(const LevelDesign& d) {
    std::string s = d.next + "\n";
    s += "intro.avi ahogado.avi captura.avi\n";
    s += Format("%d %d %d\n", d.water[0], d.water[1], d.water[2]);
    s += Format("%.2f %.2f %.2f\n", d.colourA.r, d.colourA.g, d.colourA.b);
    s += Format("%.2f %.2f %.2f\n", d.colourB.r, d.colourB.g, d.colourB.b);
    s += Format("%.1f %.1f\n", d.fogStart, d.fogEnd);
    s += Format("%.1f\n", d.maxAir);
    s += Format("%.5f %.4f %.4f\n", NeutralBallast(d.startY), d.currentX, d.currentZ);
    s += Format("%d %d\n", static_cast<int>(d.goalType), d.goalValue);
    return s;
}

std::string SeaFile(const LevelDesign& d) {
    static const float dirs[4][2] = {{1.0f, 0.0f}, {0.6f, 0.8f}, {-0.7071f, 0.7071f}, {0.2f, -0.98f}};
    std::string s;
    for (const auto& w : dirs) s += Format("%.4f %.4f 0.0\n", w[0], w[1]);
    // One line per property, one figure per wave.
    for (float Wave::*property : {&Wave::period, &Wave::amplitude, &Wave::wavelength}) {
        for (int w = 0; w < 4; ++w) s += Format(w ? " %.2f" : "%.2f", d.waves[w].*property);
        s += "\n";
    }
    s += "400.0\n80\n";
    return s;
}

// roca1.x to roca4.x, the pillar, the hold boulder and the rock texture; the boulders' x radii,
// by which placement keeps rocks apart.
std::array<float, 4> WriteRockModels(const std::filesystem::path& dir, const LevelDesign& d, const HeightMap& map,
                                     uint32_t seed) {
    static const float kBoulderRadii[4][3] = {
        {3.0f, 2.5f, 2.6f}, {4.5f, 3.5f, 3.8f}, {6.0f, 2.8f, 5.0f}, {2.2f, 3.8f, 2.0f}};
    std::array<float, 4> radii;
    for (int i = 0; i < 4; ++i) {
        const float* r = kBoulderRadii[i];
        WriteXFile(dir / Format("roca%d.x", i + 1), Boulder(seed + 1 + static_cast<uint32_t>(i), r[0], r[1], r[2]));
        radii[static_cast<size_t>(i)] = r[0];
    }
    const float pillarFloor = map.MinAround(d.startX + d.pillarDx, d.startZ + d.pillarDz, 6) - 0.3f;
    WriteXFile(dir / "pilar.x", Pillar(seed + 5, 4.0f, d.startY + 6 - pillarFloor));
    const float holdFloor = map.MinAround(d.startX + kHoldDx, d.startZ + kHoldDz, 4) - 0.3f;
    WriteXFile(dir / "roca5.x", Pillar(seed + 9, 3.0f, d.startY - 6 - 1.2f - holdFloor));
    WriteBmp24(dir / d.rockTexture, RockTexture(seed + 6, d.rockBase, d.rockTint));
    return radii;
}

// The rocks, then the spear and the diver at the start.
void WriteRockList(const std::filesystem::path& dir, const LevelDesign& d, const std::vector<Rock>& rocks) {
    std::string s = Format("%zu\n", rocks.size());
    for (const Rock& r : rocks) s += Format("%s %s 1.0 %.2f %.2f %.2f\n", r.mesh.c_str(), d.rockTexture, r.x, r.y, r.z);
    s += Format("arpon.x arpon.bmp 1.0 %.2f %.2f %.2f\n", d.startX, d.startY, d.startZ);
    s += Format("buzo.x buzo.bmp 1.0 %.2f %.2f %.2f\n", d.startX, d.startY, d.startZ);
    WriteTextFile(dir / "ladrillos.plt", s);
}

// The start must leave the diver's box (about 4 units ahead and 2 around the eye) clear.
void CheckStartIsClear(const LevelDesign& d, const HeightMap& map) {
    if (d.startY - map.MaxAround(d.startX, d.startZ, 12) < 7 || d.startY > 44)
        throw std::runtime_error(Format("level %d: start too near the floor (%.1f) or the surface", d.number,
                                        map.MaxAround(d.startX, d.startZ, 12)));
}

// The fish's poses and textures, the fish file's one line per fish and its waypoints.
void WriteFish(const std::filesystem::path& dir, const LevelDesign& d, const std::vector<Waypoint>& wps) {
    int fishCount = 0;
    for (const FishGroup& g : d.fish) fishCount += g.count;
    if (fishCount > static_cast<int>(wps.size())) throw std::runtime_error("more fish than waypoints");
    std::string s = Format("%d\n", fishCount);
    std::vector<int> onLoop(d.loops.size(), 0), loopFirst(d.loops.size(), 0);
    for (size_t l = 1; l < d.loops.size(); ++l) loopFirst[l] = loopFirst[l - 1] + d.loops[l - 1].points;
    for (const FishGroup& g : d.fish) {
        const FishSpecies& sp = Species(g.species);
        auto poses = FishPoses(sp.shape);
        for (int p = 0; p < 3; ++p) WriteXFile(dir / Format("%s%d.x", sp.name, p), poses[static_cast<size_t>(p)]);
        WriteBmp24(dir / Format("%s.bmp", sp.name), FishTexture(sp.pattern, sp.back, sp.belly, sp.mark));
        for (int k = 0; k < g.count; ++k) {
            // Start waypoints spread round the fish's ring.
            const size_t l = static_cast<size_t>(g.loop);
            const int points = d.loops[l].points;
            const int wp = loopFirst[l] + (onLoop[l]++ * (points == 8 ? 3 : 5)) % points;
            s += Format("%s0.x %s1.x %s2.x %s.bmp %.2f %d %.1f %d %d\n", sp.name, sp.name, sp.name, sp.name, g.scale,
                        wp, g.temper.range, g.temper.trait1, g.temper.trait2);
        }
    }
    s += Format("%zu\n", wps.size());
    for (const Waypoint& w : wps) {
        s += Format("%.2f %.2f %.2f %zu", w.pos.x, w.pos.y, w.pos.z, w.next.size());
        for (int n : w.next) s += Format(" %d", n);
        s += "\n";
    }
    WriteTextFile(dir / "peces.plt", s);
}

// Kelp and anemones: their poses and textures, placed clear of the rocks.
void WriteMovingRocks(const std::filesystem::path& dir, const LevelDesign& d, const HeightMap& map,
                      const std::vector<Rock>& rocks, uint32_t seed) {
    auto kelp = KelpPoses(seed + 7, 10.0f);
    auto anemone = AnemonePoses(seed + 8);
    for (int p = 0; p < 3; ++p) {
        WriteXFile(dir / Format("alga%d.x", p), kelp[static_cast<size_t>(p)]);
        WriteXFile(dir / Format("anemona%d.x", p), anemone[static_cast<size_t>(p)]);
    }
    WriteBmp24(dir / "alga.bmp", KelpTexture());
    WriteBmp24(dir / "anemona.bmp", AnemoneTexture(d.number == 2 ? Rgb{0.85f, 0.35f, 0.5f} : Rgb{0.8f, 0.5f, 0.2f},
                                                   d.number == 2 ? Rgb{1.0f, 0.8f, 0.9f} : Rgb{1.0f, 0.9f, 0.6f}));
    const std::vector<MovingRock> moving = PlaceMovingRocks(d, map, rocks);
    std::string s = Format("%zu\n", moving.size());
    for (const MovingRock& m : moving)
        s += Format("%s0.x %s1.x %s2.x %s 1.0 %d %.2f %.2f %.2f\n", m.prefix.c_str(), m.prefix.c_str(),
                    m.prefix.c_str(), m.texture.c_str(), m.frequency, m.x, m.y, m.z);
    WriteTextFile(dir / "ladrillosmv.plt", s);
}

// The surface overlay: chart, boat marker, point marker, depth sounder; the map points mark
// where each level starts.
void WriteSurfaceOverlay(const std::filesystem::path& dir, const HeightMap& map, const std::vector<LevelDesign>& all) {
    WriteXFile(dir / "carta.x", ChartMesh());
    WriteXFile(dir / "marca_barca.x", BoatMarkerMesh());
    WriteXFile(dir / "marca_punto.x", PointMarkerMesh());
    WriteXFile(dir / "sonda.x", DepthSounderMesh());
    WriteBmp24(dir / "carta.bmp", ChartTexture(map));
    WriteBmp24(dir / "marca_barca.bmp", SolidTexture({1.0f, 0.9f, 0.1f}, {0.3f, 0.2f, 0.0f}));
    WriteBmp24(dir / "marca_punto.bmp", SolidTexture({0.9f, 0.1f, 0.1f}, {0.3f, 0.0f, 0.0f}));
    WriteBmp24(dir / "sonda.bmp", SounderTexture());
    std::string s =
        "carta.x carta.bmp\nmarca_barca.x marca_barca.bmp\nmarca_punto.x marca_punto.bmp\nsonda.x sonda.bmp\n";
    s += Format("%zu\n", all.size());
    for (const LevelDesign& o : all) s += Format("%.1f %.1f %.1f\n", o.startX, 45.0f, o.startZ);
    WriteTextFile(dir / "guibarca.plt", s);
}

// Sky box; its textures sit in the current folder under the names the X file gives.
void WriteSkyBox(const std::filesystem::path& root, const std::filesystem::path& dir, const LevelDesign& d) {
    std::array<std::string, 6> names;
    for (int f = 0; f < 6; ++f) {
        names[static_cast<size_t>(f)] = Format("cielo%d_%s.bmp", d.number, SkyFaces()[static_cast<size_t>(f)].suffix);
        WriteBmp24(root / names[static_cast<size_t>(f)], SkyTexture(f, d.sky));
    }
    WriteXFile(dir / "SkyBox2.x", SkyBoxMesh(names, 100.0f));
}

// The intro, catch and drowning videos.
void WriteVideos(const std::filesystem::path& dir, const LevelDesign& d) {
    const int frames = 3 * kVideoFps;
    IntroCard card{d.number, d.name, d.goalText, {}, std::nullopt};
    if (d.goalType == Goal::GivenFish) {
        const FishSpecies& target = Species(TargetSpecies(d));
        card.rules = {"EL ULTIMO PEZ QUE ARPONEES", "HA DE SER EL MERO", "Y SUBE A LA SUPERFICIE"};
        card.target = IntroCard::Fish{"EL MERO", target.back, target.belly, target.mark};
    } else {
        card.rules = {"Y SUBE A LA SUPERFICIE"};
    }
    EncodeVideo(dir / "intro.avi", frames, [&](int i) { return IntroFrame(i, frames, card, d.palette); });
    EncodeVideo(dir / "captura.avi", frames, [&](int i) { return CatchFrame(i, frames, d.palette); });
    EncodeVideo(dir / "ahogado.avi", frames, [&](int i) { return DrownFrame(i, frames, d.palette); });
}

void WriteLevel(const std::filesystem::path& root, const LevelDesign& d, const HeightMap& map,
                const std::vector<LevelDesign>& all) {
    const std::filesystem::path dir = root / Format("nivel%d", d.number);
    const uint32_t seed = 100 * static_cast<uint32_t>(d.number);
    const std::array<float, 4> radii = WriteRockModels(dir, d, map, seed);
    const std::vector<Waypoint> wps = MakeWaypoints(d, map);
    const std::vector<Rock> rocks = PlaceRocks(d, map, wps, radii);
    WriteRockList(dir, d, rocks);
    CheckStartIsClear(d, map);
    WriteFish(dir, d, wps);
    WriteMovingRocks(dir, d, map, rocks, seed);
    WriteSurfaceOverlay(dir, map, all);
    WriteTextFile(dir / "nivel.plt", LevelFile(d));
    WriteTextFile(dir / "mar.plt", SeaFile(d));
    WriteSkyBox(root, dir, d);
    WriteVideos(dir, d);
}

}  // namespace

void WriteLevels(const std::filesystem::path& root, const HeightMap& map) {
    const std::vector<LevelDesign> designs = Designs();
    for (const LevelDesign& d : designs) WriteLevel(root, d, map, designs);
}

}  // namespace mediagen
