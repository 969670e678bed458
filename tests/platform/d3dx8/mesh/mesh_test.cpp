/*
 * Tests X-file mesh loading and the mesh object on a recording device. MeshTest creates a device
 * in SetUp. Load calls the loader, checks that a failure leaves null outputs, copies vertices,
 * indices, attributes and materials into a Loaded through Read, then releases everything and
 * expects the mesh's count to fall to zero. Fixture files come from meshfixtures::WriteFile. Draw
 * calls are inspected through the recorded Log(), which each check clears first. The subset-cost
 * test runs in a child process under a CPU limit and reports its draw count back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../d3d8/record_fixture.h"
#include "d3dx8/d3dx8.h"
#include "d3dx8/mesh/meshload.h"
#include "measured_child.h"
#include "meshfixtures.h"

namespace {

// Matches D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1: eight floats, 32 bytes, the stride the draw
// test expects.
struct Vertex {
    float p[3], n[3], uv[2];
};

// Plain copy of a mesh's contents, so results can be compared after the mesh is released.
struct Loaded {
    DWORD fvf = 0, vertices = 0, faces = 0;
    std::vector<Vertex> vb;
    std::vector<WORD> ib;
    std::vector<DWORD> attributes;
    std::vector<D3DXMATERIAL> materials;
    std::vector<std::string> textures;
};

class MeshTest : public d3d8test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        CreateDevice();
    }
    // Loads, reads everything back and releases.
    HRESULT Load(const std::string& path, Loaded* out, std::string* error = nullptr) {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        const HRESULT hr =
            d3dx::LoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, dev_, &materials, &count, &mesh, error);
        // A failed load must leave both outputs null.
        if (FAILED(hr)) {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(materials, nullptr);
            return hr;
        }
        Read(mesh, out);
        auto* m = static_cast<D3DXMATERIAL*>(materials->GetBufferPointer());
        for (DWORD i = 0; i < count; ++i) {
            out->materials.push_back(m[i]);
            // A null texture name becomes an empty string so texture lists compare with ==.
            out->textures.push_back(m[i].pTextureFilename ? m[i].pTextureFilename : "");
        }
        materials->Release();
        // Zero here shows the loaded mesh had no holder other than Load.
        EXPECT_EQ(mesh->Release(), 0u);
        return hr;
    }
    // ASSERT_ failures return from Read only. The vertex copy is made only for the Vertex layout,
    // since any other stride would be misread; other formats leave vb empty. Indices are read as
    // WORDs, three per face, and attributes one per face.
    static void Read(ID3DXMesh* mesh, Loaded* out) {
        out->fvf = mesh->GetFVF();
        out->vertices = mesh->GetNumVertices();
        out->faces = mesh->GetNumFaces();
        BYTE* p = nullptr;
        if (out->fvf == (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1)) {
            ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
            out->vb.resize(out->vertices);
            std::memcpy(out->vb.data(), p, out->vertices * sizeof(Vertex));
            mesh->UnlockVertexBuffer();
        }
        ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        out->ib.assign(reinterpret_cast<WORD*>(p), reinterpret_cast<WORD*>(p) + out->faces * 3);
        mesh->UnlockIndexBuffer();
        DWORD* a = nullptr;
        mesh->LockAttributeBuffer(0, &a);
        out->attributes.assign(a, a + out->faces);
        mesh->UnlockAttributeBuffer();
    }
};

TEST_F(MeshTest, TextAndBinaryFilesLoadToTheSameMesh) {
    Loaded text;
    ASSERT_EQ(Load(meshfixtures::WriteFile("quad.x", std::string(meshfixtures::kTextMesh)), &text), D3D_OK);
    EXPECT_EQ(text.fvf, DWORD{D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1});
    // The file's five vertices in order, then vertices 0 and 1 again with the triangle's normal.
    ASSERT_EQ(text.vertices, 7u);
    // The quad is triangles 0,1,2 and 0,2,3; the triangle uses copies 5 and 6 in place of 0 and 1.
    EXPECT_EQ(text.ib, (std::vector<WORD>{0, 1, 2, 0, 2, 3, 5, 4, 6}));
    // The quad's two faces use material 1 and the triangle uses material 0, which the DrawSubset
    // test relies on.
    EXPECT_EQ(text.attributes, (std::vector<DWORD>{1, 1, 0}));
    EXPECT_FLOAT_EQ(text.vb[4].p[0], 10.5f);
    EXPECT_FLOAT_EQ(text.vb[4].p[1], 21.0f);
    EXPECT_FLOAT_EQ(text.vb[4].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(text.vb[5].p[0], text.vb[0].p[0]);
    EXPECT_FLOAT_EQ(text.vb[0].n[1], 1.0f);
    // Vertex 0 has a +y normal and its copy 5 has -z, which is why it was split off.
    EXPECT_FLOAT_EQ(text.vb[5].n[2], -1.0f);
    EXPECT_FLOAT_EQ(text.vb[6].uv[0], 1.0f);
    ASSERT_EQ(text.materials.size(), 2u);
    EXPECT_EQ(text.textures, (std::vector<std::string>{"roca.bmp", ""}));
    const D3DMATERIAL8& shiny = text.materials[0].MatD3D;
    EXPECT_FLOAT_EQ(shiny.Diffuse.g, 0.6f);
    EXPECT_FLOAT_EQ(shiny.Ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(shiny.Power, 12.5f);
    EXPECT_FLOAT_EQ(shiny.Emissive.b, 0.5f);
    EXPECT_FLOAT_EQ(text.materials[1].MatD3D.Diffuse.a, 0.5f);

    // Both binary variants must match the text mesh bit for bit in vertices and in the first
    // material.
    for (bool doubles : {false, true}) {
        Loaded binary;
        ASSERT_EQ(Load(meshfixtures::WriteFile("quad-bin.x", meshfixtures::BinaryMesh(doubles)), &binary), D3D_OK);
        EXPECT_EQ(binary.fvf, text.fvf);
        ASSERT_EQ(binary.vertices, text.vertices);
        EXPECT_EQ(std::memcmp(binary.vb.data(), text.vb.data(), text.vb.size() * sizeof(Vertex)), 0);
        EXPECT_EQ(binary.ib, text.ib);
        EXPECT_EQ(binary.attributes, text.attributes);
        EXPECT_EQ(binary.textures, text.textures);
        EXPECT_EQ(std::memcmp(&binary.materials[0].MatD3D, &shiny, sizeof shiny), 0);
    }
}

TEST_F(MeshTest, MalformedFilesFailCleanlyAndUnknownObjectsAreSkipped) {
    const std::string head = "xof 0303txt 0032\n";
    const std::string tri = "Mesh { 3; 0;0;0;, 1;0;0;, 0;0;1;; 1; 3; 0, 1, 2;; ";
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"plain triangle", head + tri + "}", true},
        {"unknown object inside and outside", head + "Odd { 1; 2; } " + tri + "Odd2 { \"x\"; } }", true},
        {"unbalanced braces", head + tri, false},
        {"face index past the vertices", head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;0;1;; 1; 3; 0, 1, 3;; }", false},
        {"counts past the data", head + "Mesh { 9; 0;0;0;, 1;0;0;, 0;0;1;; 1; 3; 0, 1, 2;; }", false},
        {"material index out of range",
         head + tri + "MeshMaterialList { 1; 1; 4;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }", false},
        {"no mesh at all", head + "Frame F { }", false},
        {"not an X file", "hello", false},
        {"compressed", "xof 0303tzip0032xxxxxxxx", false},
    };
    // Every case reuses bad.x, overwriting the last, and each failure must also give a non-empty
    // error message.
    for (const Case& c : cases) {
        Loaded out;
        std::string error;
        const HRESULT hr = Load(meshfixtures::WriteFile("bad.x", c.text), &out, &error);
        EXPECT_EQ(SUCCEEDED(hr), c.loads) << c.what << ": " << error;
        if (!c.loads) {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
    Loaded none;
    // A missing file reports DXFILEERR_FILENOTFOUND rather than a parse error.
    EXPECT_EQ(Load("/nonexistent/none.x", &none), DXFILEERR_FILENOTFOUND);
}

TEST_F(MeshTest, VerticesPastTheSixteenBitLimitAreRefused) {
    // 65,535 vertices must load and 65,536 must fail; the one face ends on vertex count - 1.
    for (int count : {65535, 65536}) {
        std::string s = "xof 0303txt 0032\nMesh {" + std::to_string(count) + ";\n";
        // Every vertex but the last ends with a comma; the last ends the array with ";;".
        for (int i = 0; i < count; ++i) s += i + 1 == count ? "0;0;0;;\n" : "0;0;0;,\n";
        s += "1; 3; 0, 1, " + std::to_string(count - 1) + ";; }";
        Loaded out;
        std::string error;
        EXPECT_EQ(SUCCEEDED(Load(meshfixtures::WriteFile("big.x", s), &out, &error)), count == 65535) << error;
    }
}

TEST_F(MeshTest, DrawSubsetBindsTheMeshAndDrawsOnlyItsFaces) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromX(meshfixtures::WriteFile("quad.x", std::string(meshfixtures::kTextMesh)).c_str(),
                                D3DXMESH_MANAGED, dev_, nullptr, nullptr, nullptr, &mesh),
              D3D_OK);
    struct Case {
        DWORD subset;
        std::vector<std::pair<UINT, UINT>> draws;  // start index, triangles
    } cases[] = {{1, {{0, 2}}}, {0, {{6, 1}}}, {7, {}}};
    dev_->BeginScene();
    for (const Case& c : cases) {
        Log().clear();
        ASSERT_EQ(mesh->DrawSubset(c.subset), D3D_OK);
        std::vector<std::pair<UINT, UINT>> draws;
        bool fvf = false, stream = false, indices = false;
        for (const auto& call : Log()) {
            if (call.method == "SetVertexShader") fvf = call.args[0] == mesh->GetFVF();
            // Stream 0 must be bound with the 32-byte Vertex stride.
            if (call.method == "SetStreamSource") stream = call.args[0] == 0 && call.args[1] == 32;
            if (call.method == "SetIndices") indices = call.object != nullptr;
            if (call.draw) {
                EXPECT_TRUE(call.draw->indexed);
                EXPECT_EQ(call.draw->vertexShader, mesh->GetFVF());
                draws.emplace_back(call.draw->startIndex, call.draw->primitiveCount);
            }
        }
        EXPECT_EQ(draws, c.draws) << "subset " << c.subset;
        if (!c.draws.empty()) {
            // State binding is required only when something was drawn.
            EXPECT_TRUE(fvf && stream && indices) << "subset " << c.subset;
        }
    }
    dev_->EndScene();
    // Buffers handed out carry their own reference and outlive the mesh.
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);
    // Clears the device's stream and index bindings so that the releases below count only the
    // references GetVertexBuffer and GetIndexBuffer returned.
    dev_->SetStreamSource(0, nullptr, 0);
    dev_->SetIndices(nullptr, 0);
    EXPECT_EQ(mesh->Release(), 0u);
    BYTE* p = nullptr;
    // The vertex buffer must still lock after the mesh's last release.
    EXPECT_EQ(vb->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
    vb->Unlock();
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

// A sky box is drawn subset by subset, one per material: with 20,000 materials over 400,000 faces,
// scanning every face for each subset took 8 billion steps a pass.
TEST_F(MeshTest, DrawingEverySubsetOfAManyMaterialMeshCostsItsFacesOnce) {
    constexpr DWORD kFaces = 400000, kSubsets = 20000;
    const measured::Child<int> child = measured::RunInChild<int>(
        [&] {
            ID3DXMesh* mesh = nullptr;
            if (FAILED(D3DXCreateMeshFVF(kFaces, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, dev_, &mesh))) return -1;
            DWORD* attributes = nullptr;
            mesh->LockAttributeBuffer(0, &attributes);
            // 400,000 / 20,000 = 20, so face f gets attribute f / 20 and subset i is the
            // contiguous faces 20i to 20i + 19.
            for (DWORD f = 0; f < kFaces; ++f) attributes[f] = f / (kFaces / kSubsets);
            mesh->UnlockAttributeBuffer();
            int draws = 0;
            dev_->BeginScene();
            for (int pass = 0; pass < 2; ++pass)
                for (DWORD i = 0; i < kSubsets; ++i) {
                    Log().clear();
                    mesh->DrawSubset(i);
                    // Each subset should issue exactly one draw, so two passes give 40,000.
                    for (const auto& call : Log()) draws += call.draw ? 1 : 0;
                }
            dev_->EndScene();
            mesh->Release();
            return draws;
        },
        {.cpuSeconds = 60});
    ASSERT_TRUE(child.reported) << "status " << child.status;
    EXPECT_EQ(child.value, int(2 * kSubsets));
    std::printf("20,000 subsets of 400,000 faces drawn twice: %.2f s\n", child.cpuSeconds);
    // The limit is looser under sanitizers, which slow the child.
    EXPECT_LT(child.cpuSeconds, measured::kSanitized ? 6.0 : 2.0) << "each subset costs its own faces";
}

TEST_F(MeshTest, CloneKeepsVertexOrderAndComputedNormalsComeFromTheFaces) {
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromX(meshfixtures::WriteFile("quad.x", std::string(meshfixtures::kTextMesh)).c_str(),
                                D3DXMESH_SYSTEMMEM, dev_, nullptr, nullptr, nullptr, &mesh),
              D3D_OK);
    // Into a format without normals but with a colour: positions and order kept, colour zero.
    ID3DXMesh* coloured = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_DIFFUSE, dev_, &coloured), D3D_OK);
    BYTE *a = nullptr, *b = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &a);
    coloured->LockVertexBuffer(D3DLOCK_READONLY, &b);
    for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
        // Positions are the first 12 bytes at both strides: 32 in the source and 16 in the clone,
        // whose colour follows at byte 12.
        EXPECT_EQ(std::memcmp(a + v * 32, b + v * 16, 12), 0) << v;
        DWORD colour;
        std::memcpy(&colour, b + v * 16 + 12, 4);
        EXPECT_EQ(colour, 0u);
    }
    mesh->UnlockVertexBuffer();
    coloured->UnlockVertexBuffer();
    // Computing normals must fail when the format has no normal.
    EXPECT_EQ(D3DXComputeNormals(coloured, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(coloured->Release(), 0u);

    // The file says +y for the quad; (v1 - v0) x (v2 - v0) of its faces says -y.
    ID3DXMesh* clone = nullptr;
    // 0x112 is D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 (0x002 | 0x010 | 0x100), so Read copies
    // the vertices.
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x112, dev_, &clone), D3D_OK);
    ASSERT_EQ(D3DXComputeNormals(clone, nullptr), D3D_OK);
    Loaded out;
    Read(clone, &out);
    for (int v : {0, 1, 2, 3}) EXPECT_NEAR(out.vb[v].n[1], -1.0f, 1e-6) << v;
    // Vertex 4 only belongs to the triangle (0, 0, 0) (0.5, 1, 0.5) (1, 0, 0): normal (0, 0.447, -0.894).
    EXPECT_NEAR(out.vb[4].n[1], 0.4472136f, 1e-5);
    // (0.5, 1, 0.5) x (1, 0, 0) = (0, 0.5, -1), and dividing by its length sqrt(1.25) gives these
    // values.
    EXPECT_NEAR(out.vb[4].n[2], -0.8944272f, 1e-5);
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

}  // namespace
