// Textures loaded from files: one per file and request on a device, with exact reference counts,
// and a bound on the texels a device's file textures hold together.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "../../d3d8/record_fixture.h"
#include "../image/imagefixtures.h"
#include "d3d8/object.h"
#include "d3dx8/d3dx8.h"
#include "d3dx8/texturecache.h"
#include "scratch_file.h"

namespace {

using fixtures::Bytes;

// A flat 1-bit grey PNG: a few hundred bytes for any size the decoder's floor admits.
Bytes FlatPng(unsigned w, unsigned h, BYTE value = 0) {
    // A 1-bit row takes (w + 7) / 8 bytes, so 64 x 32 gives 8 bytes a row and 256 in all, every
    // byte set to value, so all rows are alike.
    fixtures::PngLayout s;
    s.width = w;
    s.height = h;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    s.bitDepth = 1;
    s.rows.assign(std::size_t{(w + 7) / 8} * h, value);
    return fixtures::MakePng(s);
}

// Files go to the scratch folder under a "share-" prefix; the full path returned is what Load
// opens and what the budget refusal message names.
std::string Write(const std::string& name, const Bytes& bytes) {
    const auto path = testscratch::Path("share-" + name);
    // trunc rewrites an existing file in place rather than making a new one, so the second Write
    // of b.png below keeps the path, and the file the hard link also names, while its contents and
    // size change.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Texels of a 2048 x 2048 texture with its whole chain.
constexpr std::uint64_t kChain2048 = 5592405;

class TextureShareTest : public d3d8test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        CreateDevice();
    }
    // Every load uses D3DX_DEFAULT size and levels, the managed pool and the same filters, so two
    // calls differ only in path, format and device, the things the sharing tests vary; a null
    // device means dev_.
    HRESULT Load(const std::string& path, IDirect3DTexture8** t, D3DFORMAT format = D3DFMT_UNKNOWN,
                 IDirect3DDevice8* device = nullptr, D3DXIMAGE_INFO* info = nullptr) {
        return D3DXCreateTextureFromFileExA(
            device ? device : dev_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, format, D3DPOOL_MANAGED,
            D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, 0, info, nullptr, t);
    }
    // EXPECT rather than ASSERT because ASSERT can only return from a void function; on failure
    // the caller gets null and its own ASSERT_NE stops the test.
    IDirect3DDevice8* SecondDevice() {
        D3DPRESENT_PARAMETERS pp = d3d8test::WindowedParams();
        IDirect3DDevice8* second = nullptr;
        EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, d3d8test::FakeWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &pp, &second),
                  D3D_OK);
        return second;
    }
};

TEST_F(TextureShareTest, OneFileAndRequestIsOneTextureWithAReferencePerUser) {
    const std::string path = Write("a.png", FlatPng(64, 32));
    IDirect3DTexture8 *first = nullptr, *second = nullptr, *third = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(path, &first), D3D_OK);
    // The second load also asks for the image info, so the test can see that a cache hit still
    // fills it.
    ASSERT_EQ(Load(path, &second, D3DFMT_UNKNOWN, nullptr, &info), D3D_OK);
    EXPECT_EQ(second, first);
    EXPECT_EQ(info.Width, 64u) << "a shared load still says what the file held";
    EXPECT_EQ(info.Height, 32u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    // 64 x 32 halves to 1 x 1 in seven levels, each side stopping at 1: 2048 + 512 + 128 + 32 + 8
    // + 2 + 1 = 2731 texels, counted once though two pointers name the texture.
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 64u * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 * 1 + 1)
        << "a shared texture counts once";
    // 1 is left, held through second, since both loads returned the same object.
    EXPECT_EQ(first->Release(), 1u);
    ASSERT_EQ(Load(path, &third), D3D_OK);
    EXPECT_EQ(third, second) << "the texture lives while any user holds it";
    EXPECT_EQ(third->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u) << "the cache holds no reference of its own";
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 0u) << "the last Release gives the texels back";

    // Still bound to a stage when its last reference goes: gone for the program all the same.
    IDirect3DTexture8 *bound = nullptr, *fresh = nullptr;
    ASSERT_EQ(Load(path, &bound), D3D_OK);
    dev_->SetTexture(0, bound);
    // The stage's hold is not a public reference, so Release reports 0, and the cache drops the
    // entry and its texels although the stage still keeps the object.
    EXPECT_EQ(bound->Release(), 0u);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 0u);
    ASSERT_EQ(Load(path, &fresh), D3D_OK);
    // A count of 0 shows fresh has no other public holder, so it was not handed the object still
    // bound to stage 0.
    EXPECT_EQ(fresh->Release(), 0u) << "a new texture, not the one the stage keeps";
    dev_->SetTexture(0, nullptr);
}

// Private data whose last Release runs a step: a window inside a texture's last Release.
class ReleaseHook final : public IUnknown {
public:
    // The hook starts with one reference, its creator's.
    explicit ReleaseHook(std::function<void()> step) : step_(std::move(step)) {}
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    // On the last Release, step_ runs while the hook is still whole, then the hook deletes itself;
    // any other Release just returns the lowered count.
    ULONG Release() override {
        if (--count_ != 0) return count_;
        step_();
        delete this;
        return 0;
    }

private:
    std::function<void()> step_;
    ULONG count_ = 1;
};

TEST_F(TextureShareTest, ATextureOnItsWayOutIsNeitherRevivedNorKeptFromTheNextOne) {
    // The key is filled by hand, so the test drives FindFileTexture and AddFileTexture directly
    // with no file behind them; old and next are both entered under it.
    d3dx::FileTextureKey key;
    key.device = dev_;
    key.file.inode = 4242;
    key.width = key.height = 4;
    const D3DXIMAGE_INFO info{};
    IDirect3DTexture8 *old = nullptr, *next = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &old), D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &next), D3D_OK);

    // Released before the cache's token: the entry still names `old` while its count is zero.
    IDirect3DTexture8* found = reinterpret_cast<IDirect3DTexture8*>(1);
    ULONG countAfterFind = 99;
    // Runs inside old's last Release: a look-up on the key, old's public count right after it,
    // then next entered under the same key while old's entry is still on its way out.
    auto* hook = new ReleaseHook([&] {
        found = d3dx::FindFileTexture(key, nullptr);
        countAfterFind = dynamic_cast<d3d8::RefObject*>(old)->PublicCount();
        d3dx::AddFileTexture(key, next, 16, info);
    });
    constexpr GUID kHook = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // With D3DSPD_IUNKNOWN the data is the interface pointer itself, sizeof(IUnknown*) bytes, and
    // the texture's private data takes a reference on the hook.
    ASSERT_EQ(old->SetPrivateData(kHook, static_cast<IUnknown*>(hook), sizeof(IUnknown*), D3DSPD_IUNKNOWN), D3D_OK);
    // Drops the creator's reference, leaving the texture's private data as the hook's holder, so
    // the step runs when the texture gives up its private data.
    hook->Release();
    d3dx::AddFileTexture(key, old, 16, info);
    dev_->SetTexture(0, old);  // the binding keeps the object after its last public reference

    // The checks that follow need the hook to have run within this call.
    EXPECT_EQ(old->Release(), 0u);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(countAfterFind, 0u) << "a look-up revived a texture on its way out";
    IDirect3DTexture8* again = d3dx::FindFileTexture(key, nullptr);
    // next was entered during old's Release, and old's departure must not remove that entry; Find
    // adds a reference, which the next line gives back.
    EXPECT_EQ(again, next) << "the texture entered while the old one left is the one shared";
    // The guard keeps a failed look-up from dereferencing null.
    if (again) again->Release();
    dev_->SetTexture(0, nullptr);
    // With next's last public reference gone its entry goes too, so the key finds nothing
    // afterwards.
    EXPECT_EQ(next->Release(), 0u);
    EXPECT_EQ(d3dx::FindFileTexture(key, nullptr), nullptr);
}

TEST_F(TextureShareTest, WhatMakesTwoLoadsTheSameTexture) {
    const std::string path = Write("b.png", FlatPng(16, 16));
    const std::string link = testscratch::Path("share-b-link.png").string();
    // create_hard_link throws if the link already exists, as it would after an earlier run, so it
    // is removed first.
    std::filesystem::remove(link);
    std::filesystem::create_hard_link(path, link);
    // The same bytes as b.png in a separate file, so only file identity, not content, could make a
    // match.
    const std::string copy = Write("b-copy.png", FlatPng(16, 16));
    IDirect3DDevice8* other = SecondDevice();
    ASSERT_NE(other, nullptr);

    IDirect3DTexture8* base = nullptr;
    ASSERT_EQ(Load(path, &base), D3D_OK);
    struct Case {
        const char* what;
        std::string path;
        D3DFORMAT format;
        IDirect3DDevice8* device;
        bool same;
    } cases[] = {
        {"the same file under another name", link, D3DFMT_UNKNOWN, nullptr, true},
        {"the same file through a longer path", testscratch::Folder().string() + "/./share-b.png", D3DFMT_UNKNOWN,
         nullptr, true},
        {"another file of the same bytes", copy, D3DFMT_UNKNOWN, nullptr, false},
        {"the same file in another format", path, D3DFMT_R5G6B5, nullptr, false},
        {"the same file on another device", path, D3DFMT_UNKNOWN, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(Load(c.path, &t, c.format, c.device), D3D_OK);
        // A shared load returns base with one more reference, so its Release leaves 1; an unshared
        // one is a new texture that its Release destroys.
        EXPECT_EQ(t == base, c.same);
        EXPECT_EQ(t->Release(), c.same ? 1u : 0u);
    }
    // A file rewritten in its place is read again.
    Write("b.png", FlatPng(16, 8));
    IDirect3DTexture8* rewritten = nullptr;
    ASSERT_EQ(Load(path, &rewritten), D3D_OK);
    // base is still alive here, so a different pointer means a different texture.
    EXPECT_NE(rewritten, base);
    D3DSURFACE_DESC desc{};
    rewritten->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(rewritten->Release(), 0u);
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 0u);
    EXPECT_EQ(d3dx::FileTexelsHeld(other), 0u);
    // Reaching 0 shows that no texture from this test kept a reference on the second device.
    EXPECT_EQ(other->Release(), 0u) << "no shared texture keeps its device";
}

TEST_F(TextureShareTest, ADeviceResetAndReleaseWorkAsWithoutSharing) {
    const std::string path = Write("c.png", FlatPng(32, 32));
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    ASSERT_EQ(Load(path, &a), D3D_OK);
    ASSERT_EQ(Load(path, &b), D3D_OK);
    D3DPRESENT_PARAMETERS pp = d3d8test::WindowedParams();
    EXPECT_EQ(dev_->Reset(&pp), D3D_OK) << "managed textures survive a reset, shared or not";
    IDirect3DTexture8* again = nullptr;
    ASSERT_EQ(Load(path, &again), D3D_OK);
    // The cache entry outlives the reset: a load after it still returns a.
    EXPECT_EQ(again, a);
    for (IDirect3DTexture8* t : {a, b, again}) t->Release();
    // Default-pool textures hold a reset back until every user has let go, as each would alone.
    IDirect3DTexture8 *d1 = nullptr, *d2 = nullptr;
    // Creates one level in the default pool, whose textures must all be released before Reset can
    // succeed.
    auto loadDefault = [&](IDirect3DTexture8** t) {
        return D3DXCreateTextureFromFileExA(dev_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, t);
    };
    ASSERT_EQ(loadDefault(&d1), D3D_OK);
    ASSERT_EQ(loadDefault(&d2), D3D_OK);
    // Sharing makes d1 and d2 one object with two references. After d1's Release the texture still
    // exists and Reset fails; after d2's Release it succeeds.
    EXPECT_EQ(d1, d2);
    d1->Release();
    EXPECT_NE(dev_->Reset(&pp), D3D_OK);
    d2->Release();
    EXPECT_EQ(dev_->Reset(&pp), D3D_OK);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 0u);
}

TEST_F(TextureShareTest, BeyondTheDeviceBudgetALoadIsRefusedWithTheFileNamed) {
    // 1 << 25 = 33554432 texels; 6 x 5592405 = 33554430, leaving 2.
    ASSERT_EQ(d3dx::FileTextureTexelBudget(), std::uint64_t{1} << 25);
    const std::uint64_t fit = d3dx::kFileTextureTexelBudget / kChain2048;
    ASSERT_EQ(fit, 6u) << "six 2048 x 2048 images with their chains fit, a seventh does not";
    std::vector<IDirect3DTexture8*> held;
    for (std::uint64_t i = 0; i < fit; ++i) {
        IDirect3DTexture8* t = nullptr;
        // Each image is its own file, big0 to big5, so none shares with another and each adds a
        // full chain.
        ASSERT_EQ(Load(Write("big" + std::to_string(i) + ".png", FlatPng(2048, 2048)), &t), D3D_OK) << i;
        held.push_back(t);
    }
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), fit * kChain2048);
    // The same file again costs nothing.
    IDirect3DTexture8* shared = nullptr;
    // share-big0.png is the path Write gave for "big0.png"; sharing adds no texels, so the total
    // stays at six chains.
    ASSERT_EQ(Load(testscratch::Path("share-big0.png").string(), &shared), D3D_OK);
    EXPECT_EQ(shared, held[0]);
    shared->Release();

    const std::string over = Write("over.png", FlatPng(2048, 2048));
    // Starts non-null so the test sees the refused load clear it.
    IDirect3DTexture8* refused = reinterpret_cast<IDirect3DTexture8*>(0x1);
    // The refusal is reported on stderr; capturing it lets the test check the message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(over, &refused), E_OUTOFMEMORY);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, nullptr);
    // The message starts with the file's path and its own chain of 5592405 texels, the same number
    // as kChain2048.
    EXPECT_NE(said.find(over + ": texture refused: its 5592405 texels would bring the textures loaded from files to "),
              std::string::npos)
        << said;
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), fit * kChain2048) << "a refusal holds nothing";

    // A small one still fits in what is left; the big one once another has gone.
    IDirect3DTexture8* small = nullptr;
    // A 2 x 1 image also carries a 1 x 1 level, 3 texels against the 2 left, so it is refused.
    EXPECT_NE(Load(Write("small.png", FlatPng(2, 1)), &small), D3D_OK) << "2 texels are all that is left";
    // Freeing one chain leaves 5592407 texels of room, enough for the image refused before, whose
    // refusal left nothing behind.
    held.back()->Release();
    held.pop_back();
    ASSERT_EQ(Load(over, &refused), D3D_OK);
    held.push_back(refused);
    // Each held texture, the one just loaded among them, has a single reference, so every Release
    // ends it and the count returns to 0.
    for (IDirect3DTexture8* t : held) EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(d3dx::FileTexelsHeld(dev_), 0u);
}

}  // namespace
