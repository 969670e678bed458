/*
 * Decodes a vs.1.0 or vs.1.1 token stream into a VsProgram and runs the program for one vertex.
 * Decoder reads the tokens once through a cursor, checking each instruction's parameters, register
 * ranges, constant read port and slot budget. On the first failure it empties the program and
 * reports the token position. Machine copies the input constants, lays the program's defs over
 * them, executes the decoded instructions in order against temporaries, a0 and the outputs, then
 * clamps the colour outputs. Running expects a program that decoded successfully, because
 * temporaries and inputs are indexed with the numbers the decoder bounded.
 */
#include "d3d8/shaderinterp.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace d3d8 {

namespace {

constexpr DWORD kDestReservedBits = 0x0FF0F000u;  // shift, modifier and high register-number bits
constexpr DWORD kSrcReservedBits = 0x0000D000u;   // register-number bits around the address-mode bit

// Used only to build error messages. An unlisted type prints its numeric type value.
std::string RegName(DWORD type, DWORD num) {
    switch (type) {
        case D3DSPR_TEMP: return "r" + std::to_string(num);
        case D3DSPR_INPUT: return "v" + std::to_string(num);
        case D3DSPR_CONST: return "c" + std::to_string(num);
        case D3DSPR_ADDR: return "a" + std::to_string(num);
        case D3DSPR_RASTOUT: return "rasterizer output " + std::to_string(num);
        case D3DSPR_ATTROUT: return "oD" + std::to_string(num);
        case D3DSPR_TEXCRDOUT: return "oT" + std::to_string(num);
        default: return "register type " + std::to_string(type);
    }
}

// pos_ and error_ are never reset, so each Decoder serves a single Run.
class Decoder {
public:
    Decoder(const DWORD* tokens, std::size_t count) : tokens_(tokens), count_(count) {}

    // On failure the program is reset so that no partial code or defs remain. error may be null,
    // and on success it is cleared.
    bool Run(VsProgram* program, std::string* error) {
        bool ok = Decode(program);
        if (!ok) {
            *program = VsProgram{};
            if (error) *error = error_;
        } else if (error) {
            error->clear();
        }
        return ok;
    }

private:
    // pos_ already points past the token just read. A bad destination read from tokens_[2] is
    // therefore reported as "token 3".
    bool Fail(std::string message) {
        error_ = "token " + std::to_string(pos_) + ": " + std::move(message);
        return false;
    }

    // Every decoding path continues until an end token, so running out of tokens is always
    // reported as a missing end.
    bool Next(DWORD* token) {
        if (pos_ >= count_) return Fail("shader ends without an end token");
        *token = tokens_[pos_++];
        return true;
    }

    bool Decode(VsProgram* program) {
        if (!tokens_ || count_ == 0) return Fail("no tokens");
        DWORD version = 0;
        // count_ is nonzero here, so this read cannot fail.
        Next(&version);
        if (version != D3DVS_VERSION(1, 0) && version != D3DVS_VERSION(1, 1))
            return Fail("not a vs.1.0 or vs.1.1 version token");
        program->version = version;
        // Only decoded instructions add slots. Comments, defs and the end token add none.
        int slots = 0;
        for (;;) {
            DWORD token = 0;
            if (!Next(&token)) return false;
            const DWORD opcode = TokenOpcode(token);
            if (opcode == D3DSIO_END) {
                if (token != D3DVS_END()) return Fail("malformed end token");
                break;
            }
            if (opcode == D3DSIO_COMMENT) {
                if (token & D3DSP_PARAM_BIT) return Fail("malformed comment token");
                const DWORD length = CommentLength(token);
                // pos_ never exceeds count_, so the subtraction cannot wrap. With 10 tokens, pos_
                // at 4 and a length of 7, decoding fails because 7 > 6.
                if (length > count_ - pos_) return Fail("comment runs past the end of the shader");
                pos_ += length;
                continue;
            }
            // Apart from comments, whose length lives in the token, an instruction token must
            // carry its opcode and nothing else.
            if (token & ~D3DSI_OPCODE_MASK) return Fail("instruction token with stray bits");
            if (opcode == D3DSIO_DEF) {
                if (!DecodeDef(program)) return false;
                continue;
            }
            const VsOpcodeInfo* info = FindVsOpcode(opcode);
            if (!info) return Fail("unknown opcode " + std::to_string(opcode));
            VsInstruction ins;
            ins.opcode = opcode;
            ins.sourceCount = info->sources;
            // Parameter tokens follow the instruction in order, destination first, so the two
            // decoders consume them in that order.
            if (info->hasDest && !DecodeDest(opcode, &ins.dest)) return false;
            for (int i = 0; i < info->sources; ++i)
                if (!DecodeSrc(opcode, i, &ins.src[i])) return false;
            if (!CheckReadPorts(version, ins)) return false;
            slots += InstructionSlots(opcode);
            if (slots > kVsMaxInstructionSlots)
                return Fail("more than " + std::to_string(kVsMaxInstructionSlots) + " instruction slots");
            program->code.push_back(ins);
        }
        // Counts every token consumed, including the version and end tokens. A shader holding only
        // those two reports 2.
        program->tokenCount = pos_;
        return true;
    }

    // vs.1.x reads one constant register per instruction (the same one may be named more than
    // once), and vs.1.0 has no address register.
    bool CheckReadPorts(DWORD version, const VsInstruction& ins) {
        const bool addressed = ins.dest && ParamRegType(ins.dest) == D3DSPR_ADDR;
        bool haveConstant = false;
        DWORD constant = 0;
        for (int i = 0; i < ins.sourceCount; ++i) {
            const DWORD t = ins.src[i];
            if (ParamRegType(t) != D3DSPR_CONST) continue;
            if (version == D3DVS_VERSION(1, 0) && SrcIsRelative(t)) return Fail("vs.1.0 has no address register a0");
            // A relative read names a different register than any absolute one.
            const DWORD key = ParamRegNum(t) | (SrcIsRelative(t) ? 0x80000000u : 0u);
            if (haveConstant && key != constant)
                return Fail("reads two constant registers; vs.1.x reads one per instruction");
            haveConstant = true;
            constant = key;
        }
        if (version == D3DVS_VERSION(1, 0) && addressed) return Fail("vs.1.0 has no address register a0");
        return true;
    }

    // A def contributes a constant value rather than an instruction. Its four value tokens follow
    // the register token and are taken bit for bit as floats.
    bool DecodeDef(VsProgram* program) {
        DWORD dest = 0;
        if (!Next(&dest)) return false;
        if (!IsParamToken(dest) || ParamRegType(dest) != D3DSPR_CONST || (dest & kDestReservedBits) ||
            (dest & D3DVS_ADDRESSMODE_MASK) || DestWriteMask(dest) != 0xF)
            return Fail("def needs a whole constant register");
        if (ParamRegNum(dest) >= kVsConstRegisters) return Fail("def register out of range");
        VsConstantDef def;
        def.reg = ParamRegNum(dest);
        for (float& f : def.value) {
            DWORD bits = 0;
            if (!Next(&bits)) return false;
            f = std::bit_cast<float>(bits);
        }
        program->defs.push_back(def);
        return true;
    }

    // Besides decoding the token, this enforces the write rules: each register type's range, a0.x
    // written only by mov, scalar outputs written only through .x, and frc limited to .y or .xy.
    bool DecodeDest(DWORD opcode, DWORD* out) {
        DWORD t = 0;
        if (!Next(&t)) return false;
        if (!IsParamToken(t)) return Fail("missing destination parameter");
        if (t & (kDestReservedBits | D3DVS_ADDRESSMODE_MASK)) return Fail("destination with modifiers");
        const DWORD type = ParamRegType(t), num = ParamRegNum(t), mask = DestWriteMask(t);
        if (mask == 0) return Fail("empty write mask");
        bool inRange = false;
        switch (type) {
            case D3DSPR_TEMP: inRange = num < kVsTempRegisters; break;
            case D3DSPR_RASTOUT: inRange = num <= D3DSRO_POINT_SIZE; break;
            case D3DSPR_ATTROUT: inRange = num < kVsColorOutputs; break;
            case D3DSPR_TEXCRDOUT: inRange = num < kVsTexCoordOutputs; break;
            case D3DSPR_ADDR:
                if (num != 0 || mask != 0x1 || opcode != D3DSIO_MOV) return Fail("a0.x is written only by mov");
                inRange = true;
                break;
            default: return Fail(RegName(type, num) + " cannot be written");
        }
        if (!inRange) return Fail(RegName(type, num) + " out of range");
        // DestRegister returns a single float for oFog and oPts, so any mask other than .x would
        // make Write step past it. oPos accepts any nonempty mask.
        if (type == D3DSPR_RASTOUT && num != D3DSRO_POSITION && mask != 0x1)
            return Fail("oFog and oPts are written through .x");
        if (opcode == D3DSIO_FRC && mask != 0x2 && mask != 0x3) return Fail("frc writes .y or .xy");
        *out = t;
        return true;
    }

    // For the second source of a matrix macro, span covers every row read. If MatrixMacroRows
    // gives 4, base n passes only when n + 4 fits within the register file.
    bool DecodeSrc(DWORD opcode, int index, DWORD* out) {
        DWORD t = 0;
        if (!Next(&t)) return false;
        if (!IsParamToken(t)) return Fail("missing source parameter");
        if (t & kSrcReservedBits) return Fail("source with reserved bits set");
        const DWORD mod = t & D3DSP_SRCMOD_MASK;
        // Only plain and negated sources are accepted, which are the two cases Read applies.
        if (mod != D3DSPSM_NONE && mod != D3DSPSM_NEG) return Fail("unsupported source modifier");
        const DWORD type = ParamRegType(t), num = ParamRegNum(t);
        const int rows = index == 1 ? MatrixMacroRows(opcode) : 0;
        const DWORD span = rows > 0 ? static_cast<DWORD>(rows) : 1u;
        if (SrcIsRelative(t) && type != D3DSPR_CONST) return Fail("only constants are addressed through a0");
        switch (type) {
            case D3DSPR_TEMP:
                if (num + span > kVsTempRegisters) return Fail(RegName(type, num) + " out of range");
                break;
            case D3DSPR_INPUT:
                if (num + span > kVsInputRegisters) return Fail(RegName(type, num) + " out of range");
                break;
            case D3DSPR_CONST:
                // A relative base may lie anywhere in the file; the run reads zero outside it.
                if (num >= kVsConstRegisters || (!SrcIsRelative(t) && num + span > kVsConstRegisters))
                    return Fail(RegName(type, num) + " out of range");
                break;
            default: return Fail(RegName(type, num) + " cannot be read");
        }
        *out = t;
        return true;
    }

    const DWORD* tokens_;
    std::size_t count_;
    // Index of the next unread token.
    std::size_t pos_ = 0;
    std::string error_;
};

// Keeps the top 15 of 23 mantissa bits: the partial precision of expp and logp.
float Partial(float f) { return std::bit_cast<float>(std::bit_cast<DWORD>(f) & 0xFFFFFF00u); }

// Holds references to the program and the inputs, so both must outlive Run. Constants are copied
// so that defs can override them without touching the inputs.
class Machine {
public:
    Machine(const VsProgram& program, const VsInputs& inputs) : program_(program), in_(inputs) {
        constants_ = inputs.c;
        // Defs are applied in order, so a later def of the same register wins. Defs also override
        // inputs.c.
        for (const VsConstantDef& def : program.defs) constants_[def.reg] = def.value;
    }

    // Temporaries start at zero and a0 at 0. Outputs the program never writes keep VsOutputs'
    // defaults, and out_.written tells which were written.
    VsOutputs Run() {
        for (const VsInstruction& ins : program_.code) Execute(ins);
        for (VsVec4& c : out_.color)
            for (float& f : c) f = std::clamp(f, 0.0f, 1.0f);  // NaN stays NaN, as std::clamp gives
        return out_;
    }

private:
    // offset selects a matrix row. A constant index outside the file reads as zeros: with a0 at
    // -1, c[a0.x+0] looks up index -1 and gets (0,0,0,0).
    VsVec4 Register(DWORD type, DWORD num, bool relative, int offset) const {
        switch (type) {
            case D3DSPR_TEMP: return temps_[num + offset];
            case D3DSPR_INPUT: return in_.v[num + offset];
            case D3DSPR_CONST: {
                long index = static_cast<long>(num) + offset + (relative ? a0_ : 0);
                if (index < 0 || index >= static_cast<long>(kVsConstRegisters)) return {0.0f, 0.0f, 0.0f, 0.0f};
                return constants_[static_cast<std::size_t>(index)];
            }
            default: return {0.0f, 0.0f, 0.0f, 0.0f};
        }
    }

    // The source as the instruction sees it: swizzled and negated; offset picks a matrix row.
    VsVec4 Read(DWORD token, int offset = 0) const {
        const VsVec4 r = Register(ParamRegType(token), ParamRegNum(token), SrcIsRelative(token), offset);
        VsVec4 v;
        // Output component i takes whichever register component the swizzle names for slot i.
        for (DWORD i = 0; i < 4; ++i) v[i] = r[SrcSwizzle(token, i)];
        if (SrcIsNegated(token))
            for (float& f : v) f = -f;
        return v;
    }

    // Also marks the register in out_.written. oD0 sets kVsWroteD0, any other colour number sets
    // kVsWroteD1, and oT3 sets kVsWroteT0 << 3.
    float* DestRegister(DWORD token) {
        const DWORD num = ParamRegNum(token);
        switch (ParamRegType(token)) {
            case D3DSPR_TEMP: return temps_[num].data();
            case D3DSPR_ATTROUT: out_.written |= num == 0 ? kVsWroteD0 : kVsWroteD1; return out_.color[num].data();
            case D3DSPR_TEXCRDOUT: out_.written |= kVsWroteT0 << num; return out_.tex[num].data();
            case D3DSPR_RASTOUT:
                if (num == D3DSRO_POSITION) {
                    out_.written |= kVsWrotePos;
                    return out_.pos.data();
                }
                out_.written |= num == D3DSRO_FOG ? kVsWroteFog : kVsWrotePts;
                return num == D3DSRO_FOG ? &out_.fog : &out_.pointSize;  // written through .x only
            default: return nullptr;
        }
    }

    void Write(DWORD token, const VsVec4& value) {
        if (ParamRegType(token) == D3DSPR_ADDR) {
            // Far-off values only need to stay out of range; NaN addresses nothing.
            a0_ = std::isnan(value[0]) ? -1 : static_cast<int>(std::clamp(std::floor(value[0]), -1.0e6f, 1.0e6f));
            return;
        }
        float* dst = DestRegister(token);
        const DWORD mask = DestWriteMask(token);
        // Bit i of the mask guards component i, so unmasked components keep their old values.
        for (int i = 0; i < 4; ++i)
            if (mask & (1u << i)) dst[i] = value[i];
    }

    static VsVec4 Splat(float f) { return {f, f, f, f}; }
    static float Dot(const VsVec4& a, const VsVec4& b, int n) {
        float s = 0.0f;
        for (int i = 0; i < n; ++i) s += a[i] * b[i];
        return s;
    }
    // Zero gives -FLT_MAX rather than negative infinity.
    static float Log2Abs(float f) {
        const float a = std::fabs(f);
        return a == 0.0f ? -FLT_MAX : std::log2(a);
    }

    // logp: exponent, mantissa and partial-precision log2 of |s|.
    static VsVec4 LogP(float s) {
        const float m = std::fabs(s);
        if (m == 0.0f) return {-FLT_MAX, 1.0f, -FLT_MAX, 1.0f};
        // Infinity and NaN pass through unchanged in x and z.
        if (!std::isfinite(m)) return {m, 1.0f, m, 1.0f};
        int e = 0;
        const float mant = std::frexp(m, &e);  // m = mant * 2^e, mant in [0.5, 1)
        return {static_cast<float>(e - 1), mant * 2.0f, Partial(std::log2(m)), 1.0f};
    }

    // For a = (0.5, 0.25, any, 2) the result is (1, 0.5, 0.0625, 1). y stays 0 unless a.x > 0, and
    // z stays 0 unless a.y > 0 as well.
    static VsVec4 Lit(const VsVec4& a) {
        const float power = std::clamp(a[3], -127.9961f, 127.9961f);
        VsVec4 r = {1.0f, 0.0f, 0.0f, 1.0f};
        if (a[0] > 0.0f) {
            r[1] = a[0];
            if (a[1] > 0.0f) r[2] = std::pow(a[1], power);
        }
        return r;
    }

    // A matrix macro: one dot product of `a` with each of the matrix's consecutive registers.
    void MatrixMacro(const VsInstruction& ins, const VsVec4& a) {
        const int rows = MatrixMacroRows(ins.opcode), cols = MatrixMacroColumns(ins.opcode);
        VsVec4 r{};
        // Row i is the register i past the second source's base, read with that source's swizzle
        // and negation. A macro with 3 columns uses only x, y and z.
        for (int i = 0; i < rows; ++i) r[i] = Dot(a, Read(ins.src[1], i), cols);
        // Only the rows the macro computes are written, whatever the mask says.
        const DWORD rowMask = (1u << rows) - 1u;
        const DWORD dest =
            (ins.dest & ~D3DSP_WRITEMASK_ALL) | ((DestWriteMask(ins.dest) & rowMask) << D3DSP_WRITEMASK_SHIFT);
        Write(dest, r);
    }

    void Execute(const VsInstruction& ins) {
        const DWORD op = ins.opcode;
        // Returned early because nop has no sources to read.
        if (op == D3DSIO_NOP) return;
        VsVec4 a = Read(ins.src[0]);
        // Every source is read before anything is written, so a destination may also be a source,
        // as in add r0, r0, r1. A matrix macro's second source is read row by row in MatrixMacro
        // instead.
        VsVec4 b = ins.sourceCount > 1 && MatrixMacroRows(op) == 0 ? Read(ins.src[1]) : VsVec4{};
        VsVec4 c = ins.sourceCount > 2 ? Read(ins.src[2]) : VsVec4{};
        // Comes after swizzling, so with a source swizzle of .x every component is x and s holds
        // x.
        const float s = a[3];  // the scalar operand
        VsVec4 r{};
        switch (op) {
            case D3DSIO_MOV: r = a; break;
            case D3DSIO_ADD:
                for (int i = 0; i < 4; ++i) r[i] = a[i] + b[i];
                break;
            case D3DSIO_SUB:
                for (int i = 0; i < 4; ++i) r[i] = a[i] - b[i];
                break;
            case D3DSIO_MUL:
                for (int i = 0; i < 4; ++i) r[i] = a[i] * b[i];
                break;
            case D3DSIO_MAD:
                for (int i = 0; i < 4; ++i) r[i] = a[i] * b[i] + c[i];
                break;
            case D3DSIO_MIN:
                // With equal values or a NaN, the comparison is false and b is taken. The same
                // holds for max below.
                for (int i = 0; i < 4; ++i) r[i] = a[i] < b[i] ? a[i] : b[i];
                break;
            case D3DSIO_MAX:
                for (int i = 0; i < 4; ++i) r[i] = a[i] >= b[i] ? a[i] : b[i];
                break;
            case D3DSIO_SLT:
                for (int i = 0; i < 4; ++i) r[i] = a[i] < b[i] ? 1.0f : 0.0f;
                break;
            case D3DSIO_SGE:
                for (int i = 0; i < 4; ++i) r[i] = a[i] >= b[i] ? 1.0f : 0.0f;
                break;
            case D3DSIO_DP3: r = Splat(Dot(a, b, 3)); break;
            case D3DSIO_DP4: r = Splat(Dot(a, b, 4)); break;
            case D3DSIO_RCP:
                // 1 maps to exactly 1. Both +0 and -0 compare equal to zero and give +infinity.
                r = Splat(s == 1.0f ? 1.0f : s == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / s);
                break;
            case D3DSIO_RSQ: {
                const float m = std::fabs(s);
                // Takes the magnitude first, so negative inputs are handled the same as positive
                // ones.
                r = Splat(m == 1.0f ? 1.0f : m == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / std::sqrt(m));
                break;
            }
            case D3DSIO_EXP: r = Splat(std::exp2(s)); break;
            case D3DSIO_LOG: r = Splat(Log2Abs(s)); break;
            // For s = 2.5 the result is (4, 0.5, Partial(2^2.5), 1).
            case D3DSIO_EXPP: {
                const float whole = std::floor(s);
                r = {std::exp2(whole), s - whole, Partial(std::exp2(s)), 1.0f};
                break;
            }
            case D3DSIO_LOGP: r = LogP(s); break;
            case D3DSIO_LIT: r = Lit(a); break;
            // Builds (1, a.y·b.y, a.z, b.w).
            case D3DSIO_DST: r = {1.0f, a[1] * b[1], a[2], b[3]}; break;
            case D3DSIO_FRC:
                // All four components are computed, but the decoder limits the write mask to .y or
                // .xy.
                for (int i = 0; i < 4; ++i) r[i] = a[i] - std::floor(a[i]);
                break;
            case D3DSIO_M4x4:
            case D3DSIO_M4x3:
            case D3DSIO_M3x4:
            case D3DSIO_M3x3:
            case D3DSIO_M3x2: MatrixMacro(ins, a); return;
            // Any other opcode leaves its destination unchanged.
            default: return;
        }
        Write(ins.dest, r);
    }

    const VsProgram& program_;
    const VsInputs& in_;
    std::array<VsVec4, kVsConstRegisters> constants_;
    std::array<VsVec4, kVsTempRegisters> temps_{};
    int a0_ = 0;
    VsOutputs out_;
};

}  // namespace

// maxTokens only bounds reading: decoding stops at the end token, and program->tokenCount reports
// how many tokens were used.
bool DecodeVertexShader(const DWORD* tokens, std::size_t maxTokens, VsProgram* program, std::string* error) {
    Decoder decoder(tokens, maxTokens);
    return decoder.Run(program, error);
}

// Builds a fresh Machine for each call, so no state carries over from one vertex to the next.
VsOutputs RunVertexShader(const VsProgram& program, const VsInputs& inputs) { return Machine(program, inputs).Run(); }

}  // namespace d3d8
