// The vertex-shader assembler, the token checker and the CPU interpreter.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "d3d8/shaderinterp.h"
#include "d3dx8/d3dx8.h"
#include "shader_cases.h"
#include "scratch_file.h"

namespace {

// The version token the assembler emits for a "vs.1.1" line; every expected stream in these tests
// starts with it, and a vs.1.0 line gives a value that differs only in the last byte.
constexpr DWORD kVs11 = 0xFFFE0101u;
// The closing token of every assembled stream; the decoder refuses a stream whose given length
// stops before it.
constexpr DWORD kEnd = 0x0000FFFFu;

// Everything one D3DXAssembleShader call hands back, copied out so its buffers can be released at
// once; a buffer the call did not return leaves its field empty.
struct Assembled {
    HRESULT hr = E_FAIL;
    std::vector<DWORD> tokens;
    std::vector<DWORD> constants;
    std::string errors;
};

// Integer division keeps whole DWORDs only, so a 10-byte buffer yields two words and its last two
// bytes are dropped.
std::vector<DWORD> Dwords(LPD3DXBUFFER buffer) {
    const DWORD* p = static_cast<const DWORD*>(buffer->GetBufferPointer());
    return std::vector<DWORD>(p, p + buffer->GetBufferSize() / sizeof(DWORD));
}

// Passes the text with an explicit length, so no terminating NUL is needed. Each returned buffer
// is released and must reach a count of zero, which shows the caller held its only reference.
Assembled Assemble(const std::string& text) {
    Assembled a;
    LPD3DXBUFFER code = nullptr, constants = nullptr, errors = nullptr;
    // The constants buffer comes before the code buffer in this call; def lines land there, not
    // among the tokens.
    a.hr = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, &constants, &code, &errors);
    if (code) {
        a.tokens = Dwords(code);
        EXPECT_EQ(code->Release(), 0u);
    }
    if (constants) {
        a.constants = Dwords(constants);
        EXPECT_EQ(constants->Release(), 0u);
    }
    if (errors) {
        // Copying as a C string stops at the first NUL. The size check on the next line therefore
        // proves the text has no embedded NUL and exactly one terminator.
        a.errors = static_cast<const char*>(errors->GetBufferPointer());
        EXPECT_EQ(errors->GetBufferSize(), a.errors.size() + 1) << "error text ends in one NUL";
        EXPECT_EQ(errors->Release(), 0u);
    }
    return a;
}

// The program runs even when decoding fails. The failure is recorded with the decoder's reason
// instead of ending the test.
d3d8::VsOutputs RunShader(const std::vector<DWORD>& tokens, const d3d8::VsInputs& in) {
    d3d8::VsProgram program;
    std::string why;
    EXPECT_TRUE(d3d8::DecodeVertexShader(tokens.data(), tokens.size(), &program, &why)) << why;
    return d3d8::RunVertexShader(program, in);
}

// Each case body is wrapped in a version line and a newline. Its expected tokens are the case's
// own tokens between kVs11 and kEnd. The shader is then run, and only the output register the case
// names is compared.
TEST(VertexShader, TableAssemblesAndRuns) {
    const d3d8::VsInputs in = shadercases::Inputs();
    for (const shadercases::Case& c : shadercases::Cases()) {
        SCOPED_TRACE(c.name);
        Assembled a = Assemble(std::string("vs.1.1\n") + c.text + "\n");
        ASSERT_EQ(a.hr, S_OK) << a.errors;
        std::vector<DWORD> want{kVs11};
        want.insert(want.end(), c.tokens.begin(), c.tokens.end());
        want.push_back(kEnd);
        EXPECT_EQ(a.tokens, want);

        const d3d8::VsOutputs out = RunShader(a.tokens, in);
        std::array<float, 4> got{};
        // The fog output is a single float, so only its first component is compared; every other
        // output compares all four.
        int components = 4;
        switch (c.output) {
            case shadercases::Output::T0: got = out.tex[0]; break;
            case shadercases::Output::D0: got = out.color[0]; break;
            case shadercases::Output::D1: got = out.color[1]; break;
            case shadercases::Output::Pos: got = out.pos; break;
            case shadercases::Output::Fog:
                got[0] = out.fog;
                components = 1;
                break;
        }
        for (int i = 0; i < components; ++i)
            EXPECT_TRUE(shadercases::Matches(got[i], c.want[i], c.tolerance))
                << "component " << i << ": got " << got[i] << ", want " << c.want[i];
    }
}

// Upper case, CRLF endings, ";" and "//" comments, tabs, spacing, a missing final newline and "3 +
// a0.x" written in either order must all give the same tokens as the plain text.
TEST(VertexShader, SyntaxVariantsGiveTheSameTokens) {
    const std::string plain = "vs.1.1\nmov oT0, -c[a0.x + 3].yzxw\nm4x4 oPos, v0, c4\n";
    const std::string variants[] = {
        "VS.1.1\r\nMOV OT0, -C[A0.X + 3].YZXW\r\nM4X4 OPOS, V0, C4\r\n",
        "; header comment\n  vs.1.1   // version\n\nmov\toT0 ,-c[ 3 + a0.x ].yzxw ; swizzled\nm4x4 oPos, v0, c4",
    };
    const Assembled want = Assemble(plain);
    ASSERT_EQ(want.hr, S_OK) << want.errors;
    for (const std::string& v : variants) EXPECT_EQ(Assemble(v).tokens, want.tokens) << v;
    EXPECT_EQ(Assemble("vs.1.0\nmov oPos, v0").tokens.front(), 0xFFFE0100u);
}

// Each def becomes one header word followed by the bit patterns of its four floats. A shader with
// no def gets an empty constants buffer.
TEST(VertexShader, DefIsReportedAsDeclarationConstants) {
    Assembled a = Assemble("vs.1.1\ndef c1, 1, 2, 3, 4\ndef c95, -0.5, 0, 0, 1e3\nmov oPos, c1\n");
    ASSERT_EQ(a.hr, S_OK) << a.errors;
    // The headers for c1 and c95 differ only in their low bits, which hold 1 and 0x5F (95). "1e3"
    // is stored as 1000.0f.
    const std::vector<DWORD> want{0x82000001u,
                                  std::bit_cast<DWORD>(1.0f),
                                  std::bit_cast<DWORD>(2.0f),
                                  std::bit_cast<DWORD>(3.0f),
                                  std::bit_cast<DWORD>(4.0f),
                                  0x8200005Fu,
                                  std::bit_cast<DWORD>(-0.5f),
                                  0u,
                                  0u,
                                  std::bit_cast<DWORD>(1000.0f)};
    EXPECT_EQ(a.constants, want);
    EXPECT_TRUE(Assemble("vs.1.1\nmov oPos, c1\n").constants.empty());
}

TEST(VertexShader, AssemblerErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;  // expected within the error text, line included
    };
    const Case cases[] = {
        {"", "(1): error: no vs.1.0 or vs.1.1 version line"},
        {"; only a comment\n", "no vs.1.0 or vs.1.1 version line"},
        {"vs.2.0\nmov oPos, v0", "(1): error: expected vs.1.0 or vs.1.1"},
        {"mov oPos, v0\nvs.1.1", "(1): error: expected vs.1.0 or vs.1.1"},
        {"vs.1.1\nvs.1.1", "(2): error: second version line"},
        {"vs.1.1\n\nfoo r0, v0", "(3): error: unknown instruction 'foo'"},
        {"vs.1.1\ntex t0", "unknown instruction 'tex'"},
        {"vs.1.1\nadd r0, v0", "add takes 3 operands, not 2"},
        {"vs.1.1\nmov r12, v0", "register out of range 'r12'"},
        {"vs.1.1\nmov r0, v16", "register out of range 'v16'"},
        {"vs.1.1\nmov r0, c96", "register out of range 'c96'"},
        {"vs.1.1\nmov r0, c[a0.x + 96]", "register out of range"},
        {"vs.1.1\nmov oT8, v0", "register out of range 'oT8'"},
        {"vs.1.1\nmov oD2, v0", "register out of range 'oD2'"},
        {"vs.1.1\nmov r0, q0", "unknown register 'q0'"},
        {"vs.1.1\nmov r0, rx", "bad register 'rx'"},
        {"vs.1.1\nmov r0, c[a0.y]", "bad constant index"},
        {"vs.1.1\nmov r0, c[a0.x + a0.x]", "bad constant index"},
        {"vs.1.1\nmov r0, c[a0.x", "bad constant index"},
        {"vs.1.1\nmov v0, r0", "'v0' cannot be written"},
        {"vs.1.1\nmov c0, r0", "'c0' cannot be written"},
        {"vs.1.1\nmov r0.yx, v0", "bad write mask '.yx'"},
        {"vs.1.1\nmov r0.xx, v0", "bad write mask '.xx'"},
        {"vs.1.1\nmov r0., v0", "empty write mask"},
        {"vs.1.1\nmov r0, v0.xyzwx", "bad swizzle '.xyzwx'"},
        {"vs.1.1\nmov r0, v0.q", "bad swizzle '.q'"},
        {"vs.1.1\nmov r0, a0.x", "a0 cannot be read"},
        {"vs.1.1\nmov r0, r1[a0.x]", "bad register"},
        {"vs.1.1\nadd a0.x, c0, c0", "a0.x is written only by mov"},
        {"vs.1.1\nmov a0, c0", "a0.x is written only by mov"},
        {"vs.1.1\nm4x4 r0, v0, c93", "c93 out of range"},
        {"vs.1.1\nm3x3 r0, v0, v14", "v14 out of range"},
        {"vs.1.1\nfrc r0, v0", "frc writes .y or .xy"},
        {"vs.1.1\nmov oFog.y, v0", "oFog and oPts are written through .x"},
        {"vs.1.1\ndef c0, 1, 2, 3", "def takes a constant register and four numbers"},
        {"vs.1.1\ndef c0, 1, x, 3, 4", "'x' is not a number"},
        {"vs.1.1\ndef r0, 1, 2, 3, 4", "def needs a constant register"},
        {"vs.1.1\ndef c96, 1, 2, 3, 4", "register out of range"},
        {"vs.1.1\nmad r0, c1, v0, c2", "(2): error: reads two constant registers"},
        {"vs.1.1\nm4x4 r0, c0, c4", "reads two constant registers"},
        {"vs.1.1\nadd r0, c[a0.x], c3", "reads two constant registers"},
        {"vs.1.0\nmov a0.x, v0.x", "vs.1.0 has no address register a0"},
        {"vs.1.0\nmov r0, c[a0.x + 2]", "vs.1.0 has no address register a0"},
    };
    // Every case must fail with INVALIDDATA and return no tokens. Its text must contain the case's
    // message and begin with "memory(", the name under which text assembled from memory is
    // reported.
    for (const Case& c : cases) {
        Assembled a = Assemble(c.text);
        EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA) << c.text;
        EXPECT_TRUE(a.tokens.empty()) << c.text;
        EXPECT_NE(a.errors.find(c.message), std::string::npos) << c.text << "\ngave: " << a.errors;
        // rfind with a start position of 0 acts as a starts-with test.
        EXPECT_EQ(a.errors.rfind("memory(", 0), 0u) << a.errors;
    }
    // Every faulty line is reported, not just the first.
    Assembled two = Assemble("vs.1.1\nmov r0, v99\nmov oPos, v0\nfoo\n");
    EXPECT_NE(two.errors.find("(2): error"), std::string::npos) << two.errors;
    EXPECT_NE(two.errors.find("(4): error"), std::string::npos) << two.errors;
    EXPECT_EQ(two.errors.find("(3)"), std::string::npos) << two.errors;
}

// What vs.1.x allows at its limits is taken; one more slot is refused.
TEST(VertexShader, InstructionSlotsAndReadPortsAtTheirLimits) {
    // Builds a vs.1.0 shader from n copies of one line.
    auto repeat = [](const char* line, int n) {
        std::string text = "vs.1.0\n";
        for (int i = 0; i < n; ++i) text += std::string(line) + "\n";
        return text;
    };
    // 128 movs fit and 129 do not, so the limit is 128 slots. 32 m4x4 reach it exactly, and one
    // nop more is refused, so each m4x4 costs 4. For exp, 10 of them plus 8 movs fit while 11 do
    // not, so 10e + 8 ≤ 128 and 11e > 128 force e = 12. substr(7) strips the "vs.1.0\n" header
    // from the mov block. The last two cases show that a constant named twice counts as one read.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {repeat("mov r0, v0", 128), true},
        {repeat("mov r0, v0", 129), false},
        {repeat("m4x4 r0, v0, c4", 32), true},
        {repeat("m4x4 r0, v0, c4", 32) + "nop\n", false},
        {repeat("exp r0, v0.x", 10) + repeat("mov r0, v0", 8).substr(7), true},
        {repeat("exp r0, v0.x", 11), false},
        {"vs.1.0\nmad r0, c1, v0, c1\nadd r0, c2.x, -c2.y", true},  // one register named twice
        {"vs.1.1\nmov a0.x, v0.x\nadd r0, c[a0.x + 1], c[a0.x + 1]", true},
    };
    // Only the first 40 characters of the text are printed, to keep failure messages short.
    for (const auto& c : cases) {
        const std::string head = c.text.substr(0, 40);
        Assembled a = Assemble(c.text.c_str());
        EXPECT_EQ(SUCCEEDED(a.hr), c.ok) << head << "\n" << a.errors;
        if (!c.ok) {
            // Every refused case here overflows the slot count, so its message must mention slots.
            EXPECT_NE(a.errors.find("instruction slots"), std::string::npos) << a.errors;
        }
    }
}

// The outputs start as the sentinel pointer 1. A call with null text must still set all three to
// null.
TEST(VertexShader, EntryPointsCheckTheirArguments) {
    LPD3DXBUFFER code = reinterpret_cast<LPD3DXBUFFER>(1), constants = code, errors = code;
    EXPECT_EQ(D3DXAssembleShader(nullptr, 4, 0, &constants, &code, &errors), D3DERR_INVALIDCALL);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(constants, nullptr);
    EXPECT_EQ(errors, nullptr);
    const char text[] = "vs.1.1\nmov oPos, v0\n";
    // Asking for no code output is refused even with valid text; sizeof here includes the NUL.
    EXPECT_EQ(D3DXAssembleShader(text, sizeof text, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The terminating NUL may be passed along; nothing after it is read.
    const char withTail[] = "vs.1.1\nmov oPos, v0\n\0garbage";
    // sizeof withTail counts the garbage after the NUL. Success shows the assembler stops at the
    // first NUL.
    EXPECT_EQ(D3DXAssembleShader(withTail, sizeof withTail, 0, nullptr, &code, nullptr), S_OK);
    EXPECT_EQ(code->Release(), 0u);
    EXPECT_EQ(D3DXAssembleShaderFromFileA(nullptr, 0, nullptr, &code, nullptr), D3DERR_INVALIDCALL);
}

// The file on disk is Media/Objetos.vsh, but it is named with backslashes and with different case
// in the folder, the file and the extension.
TEST(VertexShader, AssemblesFromFilesByWindowsName) {
    namespace fs = std::filesystem;
    const testscratch::ScratchFolder scratch("vsasm_");
    const fs::path& dir = scratch.Path();
    fs::create_directories(dir / "Media");
    {
        std::ofstream(dir / "Media" / "Objetos.vsh", std::ios::binary)
            << "vs.1.1\r\n; a base pass\r\nm4x4 oPos, v0, c4\r\nmov oT0, v6\r\n";
        std::ofstream(dir / "Media" / "bad.vsh", std::ios::binary) << "vs.1.1\nmov oPos, v0\nmul r0, v0\n";
    }
    const std::string good = dir.string() + "\\media\\objetos.VSH";
    LPD3DXBUFFER code = nullptr, errors = nullptr;
    ASSERT_EQ(D3DXAssembleShaderFromFileA(good.c_str(), 0, nullptr, &code, &errors), S_OK);
    EXPECT_EQ(errors, nullptr);
    // Four source lines give two instructions: the version line and the comment yield no
    // instruction, the m4x4 line gives four tokens and the mov line three.
    EXPECT_EQ(Dwords(code), (std::vector<DWORD>{kVs11, 0x14, 0xC00F0000u, 0x90E40000u, 0xA0E40004u, 0x1, 0xE00F0000u,
                                                0x90E40006u, kEnd}));
    EXPECT_EQ(code->Release(), 0u);

    const std::string bad = (dir / "Media" / "bad.vsh").string();
    EXPECT_EQ(D3DXAssembleShaderFromFileA(bad.c_str(), 0, nullptr, &code, &errors), D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())),
              bad + "(3): error: mul takes 3 operands, not 2\n");
    EXPECT_EQ(errors->Release(), 0u);

    const std::string missing = (dir / "none.vsh").string();
    // A file that cannot be opened returns E_FAIL rather than INVALIDDATA, yet an error text
    // naming the path is still returned.
    EXPECT_EQ(D3DXAssembleShaderFromFileA(missing.c_str(), 0, nullptr, &code, &errors), E_FAIL);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find(missing), std::string::npos);
    EXPECT_EQ(errors->Release(), 0u);
}

// A file of faults yields its first 32 lines and a count of the rest; 32 faults need no count.
TEST(VertexShader, ErrorTextKeepsThirtyTwoFaultsAndCountsTheRest) {
    const struct {
        int faults;
        const char* tail;
    } cases[] = {{32, nullptr}, {33, "memory: 1 more errors\n"}, {40, "memory: 8 more errors\n"}};
    for (const auto& c : cases) {
        std::string text = "vs.1.1\n";
        for (int i = 0; i < c.faults; ++i) text += "foo r0, v0\n";
        const Assembled a = Assemble(text);
        EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA);
        std::size_t shown = 0;
        // Counts each occurrence of "): error: ", stepping one past every hit so no occurrence is
        // counted twice.
        for (std::size_t at = 0; (at = a.errors.find("): error: ", at)) != std::string::npos; ++at) ++shown;
        EXPECT_EQ(shown, 32u) << c.faults;
        EXPECT_NE(a.errors.find("(33): error"), std::string::npos) << "the 32nd fault, on line 33, is shown";
        // Searching from size - 2 skips the final newline, so last holds the closing line together
        // with its newline.
        const std::string last = a.errors.substr(a.errors.rfind('\n', a.errors.size() - 2) + 1);
        if (c.tail)
            EXPECT_EQ(last, c.tail) << a.errors;
        else
            EXPECT_EQ(a.errors.find("more errors"), std::string::npos) << a.errors;
    }
}

// A shader file of exactly 1 MB loads; one byte more is refused.
TEST(VertexShader, ShaderFileOfOneMegabyteLoads) {
    const testscratch::ScratchFolder scratch("vsasm_");
    const std::string head = "vs.1.1\nmov oPos, v0\n";
    const std::size_t kMB = std::size_t{1} << 20;
    // The head is 20 bytes. 64-byte comment lines are added while a whole one fits: for 1 MB that
    // is 16,383 lines, reaching 1,048,532 bytes. A last comment without a newline then pads to the
    // exact size, 44 bytes here and 45 for one byte more.
    for (const std::size_t size : {kMB, kMB + 1}) {
        std::string text = head;
        while (text.size() + 64 <= size) text += ";" + std::string(62, '-') + "\n";
        text += ";" + std::string(size - text.size() - 1, '-');
        ASSERT_EQ(text.size(), size);
        const std::string path = (scratch.Path() / "big.vsh").string();
        std::ofstream(path, std::ios::binary) << text;
        LPD3DXBUFFER code = nullptr, errors = nullptr;
        const HRESULT hr = D3DXAssembleShaderFromFileA(path.c_str(), 0, nullptr, &code, &errors);
        const std::string said = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (size == kMB) {
            EXPECT_EQ(hr, S_OK) << said;
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(code->Release(), 0u);
        } else {
            // One byte over the limit fails the read, yields no code, and names the 1 MB limit in
            // the message.
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(code, nullptr);
            EXPECT_NE(said.find("larger than 1 MB"), std::string::npos) << said;
        }
        if (errors) errors->Release();
    }
}

// A new buffer is zero-filled and has a count of 1. Each successful QueryInterface adds a
// reference to the same object.
TEST(VertexShader, BuffersCountReferences) {
    LPD3DXBUFFER buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(16, &buffer), S_OK);
    EXPECT_EQ(buffer->GetBufferSize(), 16u);
    const BYTE* bytes = static_cast<const BYTE*>(buffer->GetBufferPointer());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(buffer->AddRef(), 2u);
    void* same = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_ID3DXBuffer, &same), S_OK);
    EXPECT_EQ(same, buffer);
    // QueryInterface raised the count to 3, so this release returns 2.
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(buffer->QueryInterface(IID_IUnknown, &same), S_OK);
    EXPECT_EQ(same, buffer);
    EXPECT_EQ(buffer->Release(), 2u);
    const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    void* none = buffer;
    // An unknown interface returns E_NOINTERFACE and overwrites the output with null; a null
    // output pointer gives E_POINTER.
    EXPECT_EQ(buffer->QueryInterface(other, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(buffer->QueryInterface(IID_ID3DXBuffer, nullptr), E_POINTER);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);

    ASSERT_EQ(D3DXCreateBuffer(0, &buffer), S_OK);
    EXPECT_EQ(buffer->GetBufferSize(), 0u);
    // A zero-byte buffer still hands out a non-null pointer.
    EXPECT_NE(buffer->GetBufferPointer(), nullptr);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(D3DXCreateBuffer(4, nullptr), D3DERR_INVALIDCALL);
}

// Every case must be refused with a reason and must leave no partial program behind.
TEST(VertexShader, MalformedTokensAreRefused) {
    struct Case {
        const char* name;
        std::vector<DWORD> tokens;
    };
    const Case cases[] = {
        {"no tokens", {}},
        {"pixel-shader version", {0xFFFF0101u, kEnd}},
        {"vs.2.0 version", {0xFFFE0200u, kEnd}},
        {"no end token", {kVs11, 0x1, 0xE00F0000u, 0x90E40000u}},
        {"unknown opcode", {kVs11, 0x30, kEnd}},
        {"stray bits in an instruction", {kVs11, 0x00010001u, 0xE00F0000u, 0x90E40000u, kEnd}},
        {"missing source", {kVs11, 0x1, 0xE00F0000u, kEnd}},
        {"missing destination", {kVs11, 0x1, kEnd}},
        {"input as destination", {kVs11, 0x1, 0x900F0000u, 0x90E40000u, kEnd}},
        {"r12 as destination", {kVs11, 0x1, 0x800F000Cu, 0x90E40000u, kEnd}},
        {"empty write mask", {kVs11, 0x1, 0xE0000000u, 0x90E40000u, kEnd}},
        {"saturated destination", {kVs11, 0x1, 0xE01F0000u, 0x90E40000u, kEnd}},
        {"c96 as source", {kVs11, 0x1, 0xE00F0000u, 0xA0E40060u, kEnd}},
        {"relative temporary", {kVs11, 0x1, 0xE00F0000u, 0x80E42000u, kEnd}},
        {"unknown source modifier", {kVs11, 0x1, 0xE00F0000u, 0x92E40000u, kEnd}},
        {"output as source", {kVs11, 0x1, 0xE00F0000u, 0xE0E40000u, kEnd}},
        {"matrix past c95", {kVs11, 0x14, 0xE00F0000u, 0x90E40000u, 0xA0E4005Du, kEnd}},
        {"comment past the end", {kVs11, 0x000AFFFEu, kEnd}},
        {"truncated def", {kVs11, 0x51, 0xA00F0000u, 0x3F800000u}},
        {"def of a temporary", {kVs11, 0x51, 0x800F0000u, 0, 0, 0, 0, kEnd}},
    };
    for (const Case& c : cases) {
        d3d8::VsProgram program;
        // The version is preset so that a decode failure can be seen resetting it to 0.
        program.version = 1;
        std::string why;
        EXPECT_FALSE(d3d8::DecodeVertexShader(c.tokens.data(), c.tokens.size(), &program, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_EQ(program.version, 0u) << c.name;
        EXPECT_TRUE(program.code.empty()) << c.name;
    }
    // A length given short of the end token is honoured even when the end is in memory.
    const std::vector<DWORD> ok{kVs11, 0x0002FFFEu, 0xDEADBEEFu, 0x8BADF00Du, 0x1, 0xE00F0000u, 0x90E40000u, kEnd};
    d3d8::VsProgram program;
    EXPECT_FALSE(d3d8::DecodeVertexShader(ok.data(), ok.size() - 1, &program));
    ASSERT_TRUE(d3d8::DecodeVertexShader(ok.data(), ok.size(), &program));
    EXPECT_EQ(program.code.size(), 1u);
    // tokenCount counts every token of the stream, including the ones that yield no instruction
    // and the end token.
    EXPECT_EQ(program.tokenCount, ok.size());
}

// Random streams built from plausible pieces: whatever decodes must also run.
TEST(VertexShader, RandomTokensNeverCrash) {
    const DWORD pieces[] = {kVs11,       kEnd,        0x1,         0x4,         0x14,
                            0x18,        0x4E,        0x4F,        0x51,        0x13,
                            0x0001FFFEu, 0xE00F0000u, 0xE0030000u, 0xB0010000u, 0xC0010001u,
                            0x800F000Bu, 0x90E4000Fu, 0xA0E4205Fu, 0xA0E42000u, 0xA0E4005Cu,
                            0x80E4000Bu, 0x91FF0003u, 0x7F800000u, 0xFFFFFFFFu, 0};
    // A fixed seed makes every run try the same 4000 streams.
    std::mt19937 rng(1234);
    const d3d8::VsInputs in = shadercases::Inputs();
    int decoded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<DWORD> tokens{kVs11};
        const int n = static_cast<int>(rng() % 12);
        // Each round adds 0 to 11 words. About a quarter are raw random values; the rest come from
        // the pieces list.
        for (int i = 0; i < n; ++i) tokens.push_back(rng() % 4 == 0 ? rng() : pieces[rng() % std::size(pieces)]);
        // About half the streams lack an end token, and the decoder must refuse those.
        if (rng() % 2) tokens.push_back(kEnd);
        d3d8::VsProgram program;
        if (d3d8::DecodeVertexShader(tokens.data(), tokens.size(), &program)) {
            ++decoded;
            d3d8::RunVertexShader(program, in);
        }
    }
    // At least one stream must decode, so the interpreter's path is exercised too.
    EXPECT_GT(decoded, 0);
}

}  // namespace
