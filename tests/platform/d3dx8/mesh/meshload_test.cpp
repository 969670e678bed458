// Mesh files that cost out of proportion to their size, and levels that name them many times:
// a material named from a hundred thousand list entries, one file named by many objects of a
// load, meshes past what a load may hold, and files too large to be a mesh. The costly ones run
// in a forked child whose peak memory and bytes read are measured.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "../../d3d8/record_fixture.h"
#include "d3dx8/d3dx8.h"
#include "d3dx8/mesh/meshload.h"
#include "d3dx8/xfile/xfilebytes.h"
#include "d3dx8/xfile/xmeshdata.h"
#include "measured_child.h"
#include "meshfixtures.h"
#include "win32/loadsession.h"

namespace {

// Bytes this process has asked the kernel to read so far.
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string field;
    long long value = -1;
    while (io >> field >> value)
        if (field == "rchar:") return value;
    return -1;
}

// One triangle whose list names one material `references` times; the material's texture name
// is `nameLength` bytes of 'n'.
std::string SharedMaterialMesh(int references, std::size_t nameLength) {
    std::string s = "xof 0303txt 0032\nMaterial M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" +
                    std::string(nameLength, 'n') + "\"; } }\n";
    s += "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;\n MeshMaterialList { " + std::to_string(references) +
         "; 1; 0;;\n";
    s.reserve(s.size() + std::size_t(references) * 4 + 16);
    for (int i = 0; i < references; ++i) s += "{M}\n";
    return s + " }\n}\n";
}

// Puts the mesh budget back however the test ends.
struct BudgetScope {
    explicit BudgetScope(std::uint64_t elements) : before(d3dx::SetMeshElementBudget(elements)) {}
    ~BudgetScope() { d3dx::SetMeshElementBudget(before); }
    std::uint64_t before;
};

class MeshLoadTest : public d3d8test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        CreateDevice();
    }
    // Loads as the framework does, with the line a failure prints; the mesh is released.
    HRESULT LoadOnce(const std::string& path, DWORD* faces = nullptr, ID3DXMesh** kept = nullptr) {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        const HRESULT hr =
            D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, dev_, nullptr, &materials, nullptr, &mesh);
        if (materials) materials->Release();
        if (faces) *faces = mesh ? mesh->GetNumFaces() : 0;
        if (kept)
            *kept = mesh;
        else if (mesh)
            mesh->Release();
        return hr;
    }
};

// The review's file: 131,060 entries naming one material with a 32,700-byte texture name. Copied
// per entry it took 4.3 GB of names, and their sum wrapped in 32 bits into a 1.3 MB buffer.
TEST_F(MeshLoadTest, AMaterialNamedByEveryEntryOfAListIsHeldOnce) {
    constexpr int kReferences = 131060;
    constexpr std::size_t kNameLength = 32700;
    const std::string path = meshfixtures::WriteFile("shared.x", SharedMaterialMesh(kReferences, kNameLength));
    ASSERT_LT(std::filesystem::file_size(path), 600000u);
    struct Seen {
        bool readerShares = false, loaded = false, recordsShare = false, nameWhole = false;
        DWORD count = 0;
    };
    const measured::Child<Seen> child = measured::RunInChild<Seen>(
        [&] {
            Seen seen;
            {
                std::vector<xfile::XMeshInFile> meshes;
                if (SUCCEEDED(xfile::ReadXMeshesFromFile(path.c_str(), &meshes)) && meshes.size() == 1) {
                    const auto& materials = meshes[0].mesh.materials;
                    seen.readerShares = materials.size() == kReferences;
                    for (const auto& m : materials) seen.readerShares &= m.get() == materials[0].get();
                }
            }
            ID3DXMesh* mesh = nullptr;
            ID3DXBuffer* buffer = nullptr;
            std::string error;
            seen.loaded = SUCCEEDED(
                d3dx::LoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, dev_, &buffer, &seen.count, &mesh, &error));
            if (!seen.loaded) return seen;
            const auto* records = static_cast<const D3DXMATERIAL*>(buffer->GetBufferPointer());
            const char* name = records[0].pTextureFilename;
            seen.recordsShare = name != nullptr;
            for (DWORD i = 0; i < seen.count; ++i) seen.recordsShare &= records[i].pTextureFilename == name;
            seen.nameWhole = name && std::strlen(name) == kNameLength && name[kNameLength - 1] == 'n';
            buffer->Release();
            mesh->Release();
            return seen;
        },
        {.addressBytesBeyondNow = rlim_t{1} << 30});
    ASSERT_TRUE(child.reported) << "the child ended without a report (status " << child.status << ")";
    EXPECT_TRUE(child.value.readerShares) << "every entry holds the one material the file has";
    ASSERT_TRUE(child.value.loaded);
    EXPECT_EQ(child.value.count, DWORD(kReferences));
    EXPECT_TRUE(child.value.recordsShare) << "the records point at one copy of the name";
    EXPECT_TRUE(child.value.nameWhole);
    std::printf("131,060 references to one material: peak %ld MB, %.2f s\n", child.peakMb, child.cpuSeconds);
    if (child.peakMb >= 0) {
        EXPECT_LT(child.peakMb, 64) << "the memory follows the file's size";
    }
}

// A data object as the component hands it out, with the bytes and children a test gives it.
class FakeData final : public win32::ComObject<IDirectXFileData, IID_IDirectXFileData, IID_IDirectXFileObject> {
public:
    FakeData(const GUID& type, std::vector<DWORD> words, std::vector<FakeData*> children = {})
        : type_(type), words_(std::move(words)), children_(std::move(children)) {}
    HRESULT GetName(LPSTR, LPDWORD length) override {
        *length = 0;
        return DXFILE_OK;
    }
    HRESULT GetId(GUID* id) override {
        *id = GUID{};
        return DXFILE_OK;
    }
    HRESULT GetData(LPCSTR, DWORD* size, void** data) override {
        *size = static_cast<DWORD>(words_.size() * 4);
        *data = words_.data();
        return DXFILE_OK;
    }
    HRESULT GetType(const GUID** type) override {
        *type = &type_;
        return DXFILE_OK;
    }
    HRESULT GetNextObject(LPDIRECTXFILEOBJECT* child) override {
        if (next_ >= children_.size()) return DXFILEERR_NOMOREOBJECTS;
        *child = children_[next_++];
        (*child)->AddRef();
        return DXFILE_OK;
    }
    HRESULT AddDataObject(LPDIRECTXFILEDATA) override { return E_NOTIMPL; }
    HRESULT AddDataReference(LPCSTR, const GUID*) override { return E_NOTIMPL; }
    HRESULT AddBinaryObject(LPCSTR, const GUID*, LPCSTR, LPVOID, DWORD) override { return E_NOTIMPL; }

private:
    ~FakeData() override {
        for (FakeData* child : children_) child->Release();
    }
    GUID type_;
    std::vector<DWORD> words_;
    std::vector<FakeData*> children_;
    std::size_t next_ = 0;
};

// Counts whose sizes in bytes wrap in 32 bits to a few bytes, in data that holds those few: the
// reader refuses them, instead of allocating what the count says or reading past the data.
TEST_F(MeshLoadTest, CountsWhoseSizesWrapInThirtyTwoBitsAreRefused) {
    constexpr DWORD kWrapsTwelve = 0x15555556, kWrapsFour = 0x40000002;  // x 12 and x 4 give 2^32 + 8
    const std::vector<DWORD> triangle = {3, 0, 0, 0, 0x3f800000, 0, 0, 0, 0x3f800000, 0, 1, 3, 0, 1, 2};
    const std::vector<DWORD> material(11, 0x3f800000);
    struct Case {
        const char* what;
        std::function<FakeData*()> make;
    } cases[] = {
        {"vertices",
         [] {
             return new FakeData(TID_D3DRMMesh, {kWrapsTwelve, 0, 0, 0, 0, 0, 0, 1, 3, 0, 1, 2});
         }},
        {"normals",
         [&] {
             return new FakeData(TID_D3DRMMesh, triangle,
                                 {new FakeData(TID_D3DRMMeshNormals, {kWrapsTwelve, 0, 0, 0x3f800000, 1, 3, 0, 0, 0})});
         }},
        {"face material indices",
         [&] {
             return new FakeData(TID_D3DRMMesh, triangle,
                                 {new FakeData(TID_D3DRMMeshMaterialList, {1, kWrapsFour, 0, 0},
                                               {new FakeData(TID_D3DRMMaterial, material)})});
         }},
    };
    for (const Case& c : cases) {
        struct Seen {
            bool refused = false, threw = false;
            char error[120] = {};
        };
        // A reader that believed the count would ask for gigabytes: the child fails rather than the machine.
        const measured::Child<Seen> child = measured::RunInChild<Seen>(
            [&] {
                Seen seen;
                FakeData* data = c.make();
                xfile::XMeshData mesh;
                std::string error;
                try {
                    seen.refused = FAILED(xfile::ReadXMesh(data, &mesh, &error));
                } catch (const std::bad_alloc&) {
                    seen.threw = true;
                }
                std::snprintf(seen.error, sizeof seen.error, "%s", error.c_str());
                data->Release();
                return seen;
            },
            {.addressBytesBeyondNow = rlim_t{512} << 20});
        ASSERT_TRUE(child.reported) << c.what;
        EXPECT_TRUE(child.value.refused) << c.what;
        EXPECT_FALSE(child.value.threw) << c.what << ": the count was believed";
        EXPECT_NE(child.value.error[0], '\0') << c.what;
    }
}

// One big mesh named by many objects, under two names of one file: read and parsed once in a
// load, each object still getting its own mesh; outside a load every call reads the file.
TEST_F(MeshLoadTest, AFileNamedManyTimesInALoadIsReadOnce) {
    const std::string path = meshfixtures::WriteFile("grid.x", meshfixtures::TextGrid(100));
    const std::string link = meshfixtures::WriteFile("grid-link.x", std::string());
    std::filesystem::remove(link);
    std::filesystem::create_hard_link(path, link);
    const std::string damaged = meshfixtures::WriteFile("damaged.x", std::string("xof 0303txt 0032\nMesh { 3;"));

    constexpr int kObjects = 40;
    const BudgetScope budget(kObjects * 30201);  // 10,201 vertices and 20,000 triangles each
    std::uint64_t read = d3dx::MeshFilesRead();
    testing::internal::CaptureStderr();
    {
        win32::LoadSession load;
        std::set<ID3DXMesh*> meshes;
        for (int i = 0; i < kObjects; ++i) {
            DWORD faces = 0;
            ID3DXMesh* mesh = nullptr;
            ASSERT_EQ(LoadOnce(i % 2 ? link : path, &faces, &mesh), D3D_OK);
            EXPECT_EQ(faces, 20000u);
            meshes.insert(mesh);
        }
        EXPECT_EQ(meshes.size(), std::size_t{kObjects}) << "each object has a mesh of its own";
        for (ID3DXMesh* mesh : meshes) EXPECT_EQ(mesh->Release(), 0u);
        EXPECT_EQ(d3dx::MeshFilesRead() - read, 1u) << "one read for both names of the file";
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(FAILED(LoadOnce(damaged)));
        EXPECT_EQ(d3dx::MeshFilesRead() - read, 2u) << "a damaged file is remembered as well";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(damaged + ": "), std::string::npos) << said;
    EXPECT_EQ(said.find(damaged + ": "), said.rfind(damaged + ": ")) << "one line for five objects: " << said;

    read = d3dx::MeshFilesRead();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadOnce(path), D3D_OK);
    EXPECT_EQ(d3dx::MeshFilesRead() - read, 3u) << "outside a load each call stands alone";
}

// A 10 x 10 grid: 121 vertices and 200 triangles. With room for three in a load, the fourth is
// refused with one line and stops the load: what follows is refused at once, unread and unsaid.
TEST_F(MeshLoadTest, MeshesPastTheBudgetOfALoadAreRefusedAndStopIt) {
    const std::string grid = meshfixtures::WriteFile("grid10.x", meshfixtures::TextGrid(10));
    const std::string other = meshfixtures::WriteFile("other.x", meshfixtures::TextGrid(2));
    constexpr std::uint64_t kGrid = 121 + 200;
    struct Case {
        const char* what;
        std::uint64_t budget;
        int objects;  // each loads the grid, then one loads the other mesh
        int loaded;   // grids loaded
    } cases[] = {
        {"room for every grid", 3 * kGrid + 20, 3, 3},
        {"exactly at the budget", 3 * kGrid + 9 + 8, 3, 3},
        {"the fourth grid passes it", 3 * kGrid + 20, 6, 3},
        {"one grid alone passes it", kGrid - 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BudgetScope budget(c.budget);
        const std::uint64_t refusals = win32::LoadRefusals(), reads = d3dx::MeshFilesRead();
        const bool refused = c.loaded < c.objects;
        int loaded = 0;
        testing::internal::CaptureStderr();
        {
            win32::LoadSession load;
            for (int i = 0; i < c.objects; ++i) loaded += SUCCEEDED(LoadOnce(grid)) ? 1 : 0;
            EXPECT_EQ(SUCCEEDED(LoadOnce(other)), !refused);
            EXPECT_EQ(win32::LoadStopped(), refused);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(win32::LoadRefusals() - refusals, refused ? 1u : 0u);
        EXPECT_EQ(d3dx::MeshFilesRead() - reads, refused ? 1u : 2u) << "nothing is read once the load stops";
        if (refused) {
            EXPECT_EQ(said.rfind(grid + ": mesh refused: its ", 0), 0u) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        } else {
            EXPECT_EQ(said, "");
        }
        EXPECT_FALSE(win32::LoadStopped()) << "the next load starts afresh";
    }
}

// Files larger than any mesh are refused from their size, and files that are not X files from
// their first 16 bytes, however often a load names them: nothing more of them is read.
TEST_F(MeshLoadTest, AFileIsSizedAndItsHeaderReadBeforeItsBytes) {
    struct Case {
        const char* what;
        std::uint64_t size;  // bytes of zeros, sparse
        const char* said;    // the start of the line
        bool refusal;        // counted as a refusal that stops the load
    } cases[] = {
        {"a sparse gigabyte", std::uint64_t{1} << 30, "mesh refused: the file is larger than", true},
        {"zeros at the bound", xfile::kMaxXFileBytes, "not an X file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = meshfixtures::WriteFile("zeros.x", std::string());
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        struct Seen {
            int failed = 0, refusals = 0;
            long long bytesRead = -1;
            char error[160] = {};
        };
        const measured::Child<Seen> child = measured::RunInChild<Seen>(
            [&] {
                Seen seen;
                const std::uint64_t refusals = win32::LoadRefusals();
                const long long before = BytesRead();
                auto load = [&](std::string* error) {
                    ID3DXMesh* mesh = nullptr;
                    const HRESULT hr =
                        d3dx::LoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, dev_, nullptr, nullptr, &mesh, error);
                    seen.failed += FAILED(hr) ? 1 : 0;
                    if (mesh) mesh->Release();
                };
                std::string error;
                load(&error);
                std::snprintf(seen.error, sizeof seen.error, "%s", error.c_str());
                for (int i = 0; i < 99; ++i) load(&error);  // each a load of its own
                {
                    win32::LoadSession session;
                    for (int i = 0; i < 100; ++i) load(&error);
                }
                seen.bytesRead = BytesRead() - before;
                seen.refusals = static_cast<int>(win32::LoadRefusals() - refusals);
                return seen;
            },
            {.addressBytesBeyondNow = rlim_t{512} << 20});
        std::filesystem::remove(path);
        ASSERT_TRUE(child.reported) << "the child ended without a report (status " << child.status << ")";
        EXPECT_EQ(child.value.failed, 200);
        EXPECT_EQ(std::string(child.value.error).rfind(c.said, 0), 0u) << child.value.error;
        EXPECT_EQ(child.value.refusals, c.refusal ? 101 : 0) << "a load stops at its first refusal";
        EXPECT_GE(child.value.bytesRead, 0);
        EXPECT_LT(child.value.bytesRead, 200 * 4096) << "no more than a header's page per look";
        std::printf("%s named 200 times: %lld bytes read, peak %ld MB, %.3f s\n", c.what, child.value.bytesRead,
                    child.peakMb, child.cpuSeconds);
    }
}

}  // namespace
