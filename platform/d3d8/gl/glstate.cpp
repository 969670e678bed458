// What each draw of the gl backend sets up: render states, programs, uniforms, textures and vertex
// inputs, each sent to GL only when it changed (see glbackend.h).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "d3d8/formats.h"
#include "d3d8/gl/glbackend.h"
#include "d3d8/gl/glenums.h"

namespace d3d8::gl {

namespace {

// Compiles one shader stage and returns its name, or 0 after printing the info log (cut to 2048
// bytes) and deleting the shader; every caller treats 0 as failure.
GLuint Compile(GLenum type, const std::string& source) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof(log), nullptr, log);
        std::fprintf(stderr, "d3d8 gl: shader compile failed: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Whether `values` differ from what the program was last given in `slot`; remembers them if so.
bool Changed(Program& p, UniformSlot slot, const float* values, size_t count) {
    std::vector<float>& last = p.last[slot];
    // A size mismatch counts as a change, so the first call for a slot, when the remembered vector
    // is still empty, always reports a change and sends the values.
    if (last.size() == count && std::memcmp(last.data(), values, count * sizeof(float)) == 0) return false;
    last.assign(values, values + count);
    return true;
}

// D3DCOLOR packs ARGB with alpha in the top byte, while the output is in RGBA order: for example,
// 0x80FF0000 gives 1, 0, 0 and 128/255 ≈ 0.502.
void ColorFloats(D3DCOLOR c, float* out) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

}  // namespace

void GlBackend::ApplyState(const DeviceState& s) {
    const auto& rs = s.renderStates;
    // Each render state keeps its last sent value in `applied_`, and GL is called only when the
    // new value differs, so redundant state changes never reach the driver.
    auto set = [](int& cache, int value, auto&& apply) {
        if (cache != value) {
            cache = value;
            apply(value);
        }
    };
    set(applied_.depthTest, targets_.HasDepth() && rs[D3DRS_ZENABLE] != D3DZB_FALSE,
        [](int on) { on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); });
    set(applied_.depthMask, rs[D3DRS_ZWRITEENABLE] != 0, [](int on) { glDepthMask(on ? GL_TRUE : GL_FALSE); });
    set(applied_.depthFunc, static_cast<int>(rs[D3DRS_ZFUNC]), [](int f) { glDepthFunc(CompareFunc(f)); });
    // Winding as seen on screen is kept by the y flip, so Direct3D clockwise is GL clockwise;
    // CCW culling culls GL back faces.
    set(applied_.cull, static_cast<int>(rs[D3DRS_CULLMODE]), [](int c) {
        // Front faces are fixed as clockwise, and D3DCULL_CW culls GL front faces while
        // D3DCULL_CCW culls GL back faces.
        if (c == D3DCULL_NONE) {
            glDisable(GL_CULL_FACE);
            return;
        }
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(c == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    });
    set(applied_.fill, static_cast<int>(rs[D3DRS_FILLMODE]), [](int f) {
        glPolygonMode(GL_FRONT_AND_BACK, f == D3DFILL_POINT ? GL_POINT : f == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    });
    set(applied_.blend, rs[D3DRS_ALPHABLENDENABLE] != 0, [](int on) { on ? glEnable(GL_BLEND) : glDisable(GL_BLEND); });
    // Blend factors and the blend op are consulted only while blending is on; while it is off
    // their cached values stay, so turning it back on with the same factors sends nothing.
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        int src = static_cast<int>(rs[D3DRS_SRCBLEND]), dst = static_cast<int>(rs[D3DRS_DESTBLEND]);
        if (applied_.srcBlend != src || applied_.dstBlend != dst) {
            applied_.srcBlend = src;
            applied_.dstBlend = dst;
            GLenum s = BlendFactor(src, true), d = BlendFactor(dst, false);
            // The BOTHSRCALPHA modes set both factors from the source value alone, so the
            // destination factor is derived from `src` and the D3DRS_DESTBLEND value is ignored.
            if (src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA) d = BlendFactor(src, false);
            glBlendFunc(s, d);
        }
        set(applied_.blendOp, static_cast<int>(rs[D3DRS_BLENDOP]), [](int op) {
            GLenum e = op == D3DBLENDOP_SUBTRACT      ? GL_FUNC_SUBTRACT
                       : op == D3DBLENDOP_REVSUBTRACT ? GL_FUNC_REVERSE_SUBTRACT
                       : op == D3DBLENDOP_MIN         ? GL_MIN
                       : op == D3DBLENDOP_MAX         ? GL_MAX
                                                      : GL_FUNC_ADD;
            glBlendEquation(e);
        });
    }
    set(applied_.colorMask, static_cast<int>(rs[D3DRS_COLORWRITEENABLE] & 0xF),
        [](int m) { glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0); });
    // Stencil testing needs a stencil buffer on the current target. While it is on, the func, ops
    // and write mask are sent on every call, with no cache.
    bool stencil = targets_.HasStencil() && rs[D3DRS_STENCILENABLE];
    set(applied_.stencil, stencil, [](int on) { on ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST); });
    if (stencil) {
        glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF]),
                      rs[D3DRS_STENCILMASK]);
        glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                    StencilOp(rs[D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    const D3DVIEWPORT8& vp = s.viewport;
    // The whole viewport struct is compared byte for byte, so any field change re-sends both the
    // rectangle and the depth range.
    if (std::memcmp(&vp, &applied_.viewport, sizeof(vp)) != 0) {
        applied_.viewport = vp;
        // GL's viewport origin is the bottom-left corner and Direct3D's is the top-left, so y is
        // flipped: with a 600-high target, Y=100 and Height=200 give a GL y of 600 - 300 = 300.
        glViewport(vp.X, static_cast<GLint>(targets_.Height()) - static_cast<GLint>(vp.Y + vp.Height), vp.Width,
                   vp.Height);
        glDepthRange(vp.MinZ, vp.MaxZ);
    }
}

GLuint GlBackend::VertexStage(const DeviceState& s) {
    // A shader with a function gets its own translated stage, cached by shader pointer. A failed
    // decode or compile is cached as 0 too, so it is not retried on every draw.
    if (s.shader && !s.shader->function.empty()) {
        auto it = shaderStages_.find(s.shader.get());
        if (it != shaderStages_.end()) return it->second;
        VsProgram program;
        const auto& fn = s.shader->function;
        GLuint stage = 0;
        if (DecodeVertexShader(fn.data(), fn.size(), &program)) {
            DWORD inputs = 0;
            // Each declared input register sets its bit: registers 0 and 3 give 0b1001 = 9.
            for (const auto& e : s.shader->elements) inputs |= 1u << e.reg;
            stage = Compile(GL_VERTEX_SHADER, TranslateVertexShader(program, inputs));
        }
        shaderStages_[s.shader.get()] = stage;
        return stage;
    }
    // Fixed-function stages are cached by the key built from the device state, so draws with the
    // same key share one compiled stage.
    FixedKey key = MakeFixedKey(s);
    if (s.shader) key.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // declaration-only shader
    auto it = fixedStages_.find(key);
    if (it != fixedStages_.end()) return it->second;
    GLuint stage = Compile(GL_VERTEX_SHADER, FixedVertexShader(key));
    fixedStages_[key] = stage;
    return stage;
}

// Returns the linked program for the current vertex stage and pixel key, or null when either stage
// or the link failed.
Program* GlBackend::ProgramFor(const DeviceState& s) {
    GLuint vs = VertexStage(s);
    if (!vs) return nullptr;
    PixelKey pk = MakePixelKey(s);
    auto key = std::make_pair(vs, pk);
    auto it = programs_.find(key);
    // Failed links are stored with name 0, so a key that failed once returns null at once and is
    // never relinked.
    if (it != programs_.end()) return it->second.name ? &it->second : nullptr;
    Program p;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, PixelShader(pk));
    if (fs) {
        p.name = glCreateProgram();
        glAttachShader(p.name, vs);
        glAttachShader(p.name, fs);
        glLinkProgram(p.name);
        // The shaders can be detached once the program is linked. The vertex stage stays alive
        // because its caches and other programs share it, while this fragment stage belongs only
        // to this program and is deleted.
        glDetachShader(p.name, vs);
        glDetachShader(p.name, fs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetProgramInfoLog(p.name, sizeof(log), nullptr, log);
            std::fprintf(stderr, "d3d8 gl: program link failed: %s\n", log);
            glDeleteProgram(p.name);
            p.name = 0;
        }
    }
    if (p.name) {
        // The token shaders' constant block is read from uniform buffer binding point 0. Programs
        // without the block are left as they are.
        GLuint block = glGetUniformBlockIndex(p.name, "Constants");
        if (block != GL_INVALID_INDEX) glUniformBlockBinding(p.name, block, 0);
        // Names the program lacks give -1, which SetUniform and SetUniforms use to skip what a
        // program doesn't have.
        auto loc = [&](const char* n) { return glGetUniformLocation(p.name, n); };
        p.pixel = loc("uPixel");
        p.viewport = loc("uViewport");
        p.depthRange = loc("uDepthRange");
        p.world = loc("uWorld");
        p.view = loc("uView");
        p.proj = loc("uProj");
        p.matDiffuse = loc("uMatDiffuse");
        p.matAmbient = loc("uMatAmbient");
        p.matSpecular = loc("uMatSpecular");
        p.matEmissive = loc("uMatEmissive");
        p.matPower = loc("uMatPower");
        p.ambient = loc("uAmbient");
        p.fog = loc("uFog");
        p.lightDiffuse = loc("uLightDiffuse");
        p.lightSpecular = loc("uLightSpecular");
        p.lightAmbient = loc("uLightAmbient");
        p.lightPos = loc("uLightPos");
        p.lightDir = loc("uLightDir");
        p.lightAtt = loc("uLightAtt");
        p.lightSpot = loc("uLightSpot");
        p.tfactor = loc("uTFactor");
        p.fogColor = loc("uFogColor");
        p.alphaRef = loc("uAlphaRef");
        // glUniform affects the program in use, so the program is bound before the two samplers
        // are pointed at texture units 0 and 1.
        UseProgram(p.name);
        glUniform1i(loc("uTex0"), 0);
        glUniform1i(loc("uTex1"), 1);
    }
    // Assigning through the map stores a copy, and the pointer returned refers to that stored
    // entry, never to the local `p`.
    auto& stored = programs_[key] = p;
    return stored.name ? &stored : nullptr;
}

// Removes the cached vertex stage of a shader that is going away, along with every linked program
// built on it.
void GlBackend::ForgetShader(const VertexShader* s) {
    auto it = shaderStages_.find(s);
    if (it == shaderStages_.end()) return;
    // GL objects can only be deleted with a current context. Without one, only the map entry is
    // dropped.
    if (MakeCurrent()) {
        for (auto p = programs_.begin(); p != programs_.end();) {
            if (p->first.first == it->second) {
                // The cached current-program name is reset because GL may hand out the deleted
                // name again, and a stale match would skip binding the new program.
                if (currentProgram_ == p->second.name) currentProgram_ = 0;
                glDeleteProgram(p->second.name);
                p = programs_.erase(p);
            } else {
                ++p;
            }
        }
        glDeleteShader(it->second);
    }
    shaderStages_.erase(it);
}

namespace {

// Sends `n` floats (one to four, or 16 for a matrix) to the uniform at `loc` when the program has it
// and they differ from what it was last given.
void SetUniform(Program& p, GLint loc, UniformSlot slot, const float* v, size_t n) {
    // Missing uniforms (loc -1) are skipped before the cache is touched, so their slots never
    // record values.
    if (loc < 0 || !Changed(p, slot, v, n)) return;
    switch (n) {
        case 1: glUniform1f(loc, v[0]); break;
        case 2: glUniform2fv(loc, 1, v); break;
        case 3: glUniform3fv(loc, 1, v); break;
        case 4: glUniform4fv(loc, 1, v); break;
        // Any other count is taken as a 4x4 matrix, sent untransposed in the array order that
        // D3DMATRIX stores.
        default: glUniformMatrix4fv(loc, 1, GL_FALSE, v); break;
    }
}

// What a token shader's program has as well as a fixed one's: the pixel size, viewport and depth
// range the position is converted with, and the pixel stage's fog colour, alpha reference and
// texture factor.
void SetViewportAndPixelStageUniforms(Program& p, const DeviceState& s) {
    const D3DVIEWPORT8& vp = s.viewport;
    const auto& rs = s.renderStates;
    float v[4];
    // The reciprocal of the viewport size, the size of one pixel in normalized units: a 640x480
    // viewport gives 1/640 and 1/480.
    v[0] = 1.0f / vp.Width, v[1] = 1.0f / vp.Height;
    SetUniform(p, p.pixel, kUPixel, v, 2);
    if (p.fogColor >= 0) {
        ColorFloats(rs[D3DRS_FOGCOLOR], v);
        SetUniform(p, p.fogColor, kUFogColor, v, 3);
    }
    // Only the low byte of the reference is used, kept on the 0–255 scale: 0x80 becomes 128.0.
    v[0] = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
    SetUniform(p, p.alphaRef, kUAlphaRef, v, 1);
    if (p.tfactor >= 0) {
        ColorFloats(rs[D3DRS_TEXTUREFACTOR], v);
        SetUniform(p, p.tfactor, kUTFactor, v, 4);
    }
    // The viewport rectangle is sent in its Direct3D top-left form.
    v[0] = static_cast<float>(vp.X), v[1] = static_cast<float>(vp.Y), v[2] = static_cast<float>(vp.Width),
    v[3] = static_cast<float>(vp.Height);
    SetUniform(p, p.viewport, kUViewport, v, 4);
    v[0] = vp.MinZ, v[1] = vp.MaxZ;
    SetUniform(p, p.depthRange, kUDepthRange, v, 2);
}

// The three matrices are compared and sent separately, so moving only the world matrix sends one
// matrix.
void SetTransformUniforms(Program& p, const DeviceState& s) {
    SetUniform(p, p.world, kUWorld, &s.transforms[D3DTS_WORLD].m[0][0], 16);
    SetUniform(p, p.view, kUView, &s.transforms[D3DTS_VIEW].m[0][0], 16);
    SetUniform(p, p.proj, kUProj, &s.transforms[D3DTS_PROJECTION].m[0][0], 16);
}

// The material, the ambient light and the vertex fog's start, end and density.
void SetMaterialAndFogUniforms(Program& p, const DeviceState& s) {
    // Each material colour is read as four consecutive floats starting at its r member, which
    // relies on D3DCOLORVALUE holding r, g, b, a in that order.
    const D3DMATERIAL8& m = s.material;
    const auto& rs = s.renderStates;
    SetUniform(p, p.matDiffuse, kUMatDiffuse, &m.Diffuse.r, 4);
    SetUniform(p, p.matAmbient, kUMatAmbient, &m.Ambient.r, 4);
    SetUniform(p, p.matSpecular, kUMatSpecular, &m.Specular.r, 4);
    SetUniform(p, p.matEmissive, kUMatEmissive, &m.Emissive.r, 4);
    SetUniform(p, p.matPower, kUMatPower, &m.Power, 1);
    float v[4];
    if (p.ambient >= 0) {
        ColorFloats(rs[D3DRS_AMBIENT], v);
        SetUniform(p, p.ambient, kUAmbient, v, 4);
    }
    if (p.fog >= 0) {
        // Fog start, end and density are stored in render states as raw float bits, so they are
        // reinterpreted rather than converted. The fourth component is padding.
        v[0] = BitsFloat(rs[D3DRS_FOGSTART]), v[1] = BitsFloat(rs[D3DRS_FOGEND]),
        v[2] = BitsFloat(rs[D3DRS_FOGDENSITY]);
        v[3] = 0.0f;
        SetUniform(p, p.fog, kUFog, v, 4);
    }
}

// The enabled lights, at most 8, as the fixed stage's light arrays, in one block so that one
// comparison tells whether any changed: diffuse, specular, ambient, attenuation (4 floats each),
// position, direction, spot (3 each).
struct LightArrays {
    // Eight lights times 25 floats (four 4-float arrays and three 3-float arrays). The 4-float
    // arrays start at 0, 32, 64 and 96, and the 3-float ones at 128, 152 and 176. Unused entries
    // stay zero, so a light going away still changes the block.
    float block[8 * 25] = {};
    int count = 0;
    float* Diffuse() { return block; }
    float* Specular() { return block + 32; }
    float* Ambient() { return block + 64; }
    float* Attenuation() { return block + 96; }
    float* Position() { return block + 128; }
    float* Direction() { return block + 152; }
    float* Spot() { return block + 176; }
};

LightArrays PackLights(const DeviceState& s) {
    LightArrays a;
    const D3DMATRIX& view = s.transforms[D3DTS_VIEW];
    int& n = a.count;
    // Lights are taken in the container's iteration order. Disabled lights are skipped, and every
    // enabled light past the eighth is dropped.
    for (const auto& [index, slot] : s.lights) {
        if (!slot.enabled || n >= 8) continue;
        const D3DLIGHT8& l = slot.light;
        std::memcpy(a.Diffuse() + 4 * n, &l.Diffuse, 16);
        std::memcpy(a.Specular() + 4 * n, &l.Specular, 16);
        std::memcpy(a.Ambient() + 4 * n, &l.Ambient, 16);
        // Lights live in world space; lighting runs in view space.
        const float P[3] = {l.Position.x, l.Position.y, l.Position.z},
                    D[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
        for (int j = 0; j < 3; ++j) {
            // Row vector times the view matrix, as Direct3D does it: positions add the translation
            // row m[3], while directions leave it out.
            a.Position()[3 * n + j] = P[0] * view.m[0][j] + P[1] * view.m[1][j] + P[2] * view.m[2][j] + view.m[3][j];
            a.Direction()[3 * n + j] = D[0] * view.m[0][j] + D[1] * view.m[1][j] + D[2] * view.m[2][j];
        }
        float* att = a.Attenuation() + 4 * n;
        att[0] = l.Range;
        att[1] = l.Attenuation0;
        att[2] = l.Attenuation1;
        att[3] = l.Attenuation2;
        float* spot = a.Spot() + 3 * n;
        // Theta and Phi are full cone angles, so the cosine of half of each is what the shader can
        // compare against a dot product.
        spot[0] = std::cos(l.Theta / 2);
        spot[1] = std::cos(l.Phi / 2);
        spot[2] = l.Falloff;
        ++n;
    }
    return a;
}

void SetLightUniforms(Program& p, const DeviceState& s) {
    LightArrays a = PackLights(s);
    const int n = a.count;
    // With no enabled light nothing is sent. Otherwise one comparison over the whole 200-float
    // block decides whether all seven arrays are re-sent, each with `n` elements.
    if (n == 0 || !Changed(p, kULights, a.block, std::size(a.block))) return;
    glUniform4fv(p.lightDiffuse, n, a.Diffuse());
    glUniform4fv(p.lightSpecular, n, a.Specular());
    glUniform4fv(p.lightAmbient, n, a.Ambient());
    glUniform3fv(p.lightPos, n, a.Position());
    glUniform3fv(p.lightDir, n, a.Direction());
    glUniform4fv(p.lightAtt, n, a.Attenuation());
    glUniform3fv(p.lightSpot, n, a.Spot());
}

}  // namespace

// Called with the program already chosen by ProgramFor. The pixel-stage and viewport uniforms go
// to every program, and the fixed-function ones only to programs that declare them.
void GlBackend::SetUniforms(Program& p, const DeviceState& s) {
    SetViewportAndPixelStageUniforms(p, s);
    if (p.world < 0) return;  // a token shader reads only the constant block
    SetTransformUniforms(p, s);
    SetMaterialAndFogUniforms(p, s);
    // Programs without light arrays skip packing the lights, which would otherwise run a view
    // transform for each enabled light.
    if (p.lightDiffuse < 0 && p.lightAmbient < 0) return;
    SetLightUniforms(p, s);
}

void GlBackend::BindTextures(const DeviceState& s) {
    // Only stages 0 and 1 are handled, matching the uTex0 and uTex1 units set in ProgramFor.
    for (int st = 0; st < 2; ++st) {
        TextureImpl* t = s.textures[st].get();
        // An absent texture, or one whose format has no GL mapping, samples the white texture
        // instead.
        GLuint name = white_;
        TexFormat f{};
        if (t && (TextureFormatOf(t->Format(), f) || IsCompressedFormat(t->Format()))) {
            GlTexture& g = textures_[t];
            if (!g.name) glGenTextures(1, &g.name);
            // The GL copy is keyed by texture pointer and rebuilt only when the texture's version
            // moved; every level is then re-specified.
            if (g.version != t->Version()) {
                BindTexture(st, g.name);
                auto guard = t->Guard();  // the streaming thread may be writing a frame
                g.version = t->Version();
                const auto& levels = t->Levels();
                // The max level is capped at the last uploaded level so that mipmapped filtering
                // stays complete: one level gives 0.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size()) - 1);
                for (size_t i = 0; i < levels.size(); ++i) {
                    const auto& l = levels[i];
                    if (IsCompressedFormat(t->Format())) {
                        // DXT1 maps to the DXT1 RGBA format, DXT2 and DXT3 map to DXT3, and any
                        // other compressed format maps to DXT5.
                        GLenum cf = t->Format() == D3DFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                    : (t->Format() == D3DFMT_DXT2 || t->Format() == D3DFMT_DXT3)
                                        ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                        : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
                        glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), cf, l.width, l.height, 0,
                                               static_cast<GLsizei>(l.data.size()), l.data.data());
                    } else {
                        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), f.internal, l.width, l.height, 0, f.format,
                                     f.type, l.data.data());
                    }
                }
                // Swizzles make GL's channels read like the Direct3D format: opaque formats force
                // alpha to 1, L8 spreads red over RGB, A8L8 also takes alpha from green, and A8
                // gives black with alpha from red.
                GLint swz[4] = {GL_RED, GL_GREEN, GL_BLUE, f.opaque ? GL_ONE : GL_ALPHA};
                if (t->Format() == D3DFMT_L8) swz[0] = swz[1] = swz[2] = GL_RED;
                if (t->Format() == D3DFMT_A8L8) swz[0] = swz[1] = swz[2] = GL_RED, swz[3] = GL_GREEN;
                if (t->Format() == D3DFMT_A8) swz[0] = swz[1] = swz[2] = GL_ZERO, swz[3] = GL_RED;
                glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
            }
            name = g.name;
        }
        BindTexture(st, name);
        const auto& tss = s.stageStates[st];
        // Sampler state is cached per stage as these five stage-state values, and the sampler
        // object is changed only when one of them differs.
        DWORD want[5] = {tss[D3DTSS_ADDRESSU], tss[D3DTSS_ADDRESSV], tss[D3DTSS_MINFILTER], tss[D3DTSS_MAGFILTER],
                         tss[D3DTSS_MIPFILTER]};
        if (std::memcmp(want, samplerState_[st], sizeof(want)) != 0) {
            std::memcpy(samplerState_[st], want, sizeof(want));
            GLuint sm = samplers_[st];
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, Address(want[0]));
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, Address(want[1]));
            // Any MINFILTER at or above linear counts as linear. MIPFILTER picks between no
            // mipmaps, nearest level and blending levels: LINEAR with POINT gives
            // GL_LINEAR_MIPMAP_NEAREST.
            bool linear = want[2] >= D3DTEXF_LINEAR;
            GLenum min = want[4] == D3DTEXF_NONE    ? (linear ? GL_LINEAR : GL_NEAREST)
                         : want[4] == D3DTEXF_POINT ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                    : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
            glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, min);
            glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, want[3] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        }
        // The sampler objects are bound to their units once. Later changes edit those objects in
        // place, so the bindings never need repeating.
        if (!samplersBound_) glBindSampler(st, samplers_[st]);
    }
    samplersBound_ = true;
}

// The buffer's GL twin, bound to `target` and uploaded when the buffer's version moved.
template <class Buffer> GLuint GlBackend::Upload(const Buffer* b, GLenum target) {
    // The buffer's GL copy is keyed by buffer pointer.
    GlBuffer& g = buffers_[b];
    if (!g.name) glGenBuffers(1, &g.name);
    // The buffer is bound on every call, even when nothing is uploaded, because the caller's next
    // GL call works on the bound buffer.
    if (target == GL_ARRAY_BUFFER)
        BindArrayBuffer(g.name);
    else
        BindElementBuffer(g.name);
    if (g.version != b->Version()) {
        g.version = b->Version();
        // A version change re-specifies the whole buffer from the buffer's bytes.
        glBufferData(target, b->Length(), b->Data().data(), GL_DYNAMIC_DRAW);
    }
    return g.name;
}

GLuint GlBackend::BufferFor(const VertexBufferImpl* b) { return Upload(b, GL_ARRAY_BUFFER); }

GLuint GlBackend::IndexBufferFor(const IndexBufferImpl* b) { return Upload(b, GL_ELEMENT_ARRAY_BUFFER); }

namespace {

using Attributes = AttribSource[16];

// The attributes of a shader's declaration, by register; a declaration-only shader feeds the fixed
// stage by register meaning. `source(stream, stride)` gives a stream's buffer (0 for none).
template <class Source> void DeclaredAttributes(const VertexShader& shader, Source&& source, Attributes& want) {
    // A shader with a function reads attribute locations equal to its declared registers. A
    // declaration-only shader's registers are mapped onto the fixed stage's locations.
    const bool fixed = shader.function.empty();
    for (const auto& e : shader.elements) {
        UINT stride = 0;
        GLuint buffer = source(e.stream, stride);
        // Elements whose stream has no buffer are left out, so their locations keep whatever
        // `want` already held.
        if (!buffer) continue;
        GLint loc = static_cast<GLint>(e.reg);
        if (fixed) {
            loc = e.reg == D3DVSDE_POSITION   ? kAttrPosition
                  : e.reg == D3DVSDE_NORMAL   ? kAttrNormal
                  : e.reg == D3DVSDE_DIFFUSE  ? kAttrDiffuse
                  : e.reg == D3DVSDE_SPECULAR ? kAttrSpecular
                  : e.reg >= D3DVSDE_TEXCOORD0 && e.reg < D3DVSDE_TEXCOORD0 + 4
                      ? kAttrTex0 + static_cast<GLint>(e.reg - D3DVSDE_TEXCOORD0)
                      : -1;
            if (loc < 0) continue;
        }
        // Registers of 16 or more have no attribute slot and are dropped.
        if (loc < 16) want[loc] = AttribSource{buffer, e.type, stride, e.offset};
    }
}

// The fixed stage's attributes within one FVF vertex in `buffer`, in the FVF's order.
void FvfAttributes(DWORD fvf, GLuint buffer, UINT stride, Attributes& want) {
    // Every attribute found here shares the one buffer and stride, and `offset` tracks the byte
    // position of the next field within the vertex.
    auto attrib = [&](int loc, DWORD type, UINT offset) { want[loc] = AttribSource{buffer, type, stride, offset}; };
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZRHW:
            attrib(kAttrPosition, D3DVSDT_FLOAT4, 0);
            offset = 16;
            break;
        case D3DFVF_XYZ:
            attrib(kAttrPosition, D3DVSDT_FLOAT3, 0);
            offset = 12;
            break;
        default:  // blend weights are skipped: no vertex blending here
            attrib(kAttrPosition, D3DVSDT_FLOAT3, 0);
            // Blend weights are one float each and the XYZBn values step by 2, so the formula
            // counts the weights: D3DFVF_XYZB3 gives 3 weights and an offset of 12 + 12 = 24.
            offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1);
            break;
    }
    if (fvf & D3DFVF_NORMAL) attrib(kAttrNormal, D3DVSDT_FLOAT3, offset), offset += 12;
    // Point size takes 4 bytes in the vertex but feeds no attribute.
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) attrib(kAttrDiffuse, D3DVSDT_D3DCOLOR, offset), offset += 4;
    if (fvf & D3DFVF_SPECULAR) attrib(kAttrSpecular, D3DVSDT_D3DCOLOR, offset), offset += 4;
    for (int i = 0; i < FvfTexCoordCount(fvf); ++i) {
        int size = FvfTexCoordSize(fvf, i);
        // The FLOAT1 to FLOAT4 type values are taken as consecutive, so a 2-float set becomes
        // FLOAT2. Sets past kTexSets get no attribute but still advance the offset.
        // XYZ|NORMAL|DIFFUSE|TEX1 with 2D coordinates puts tex0 at byte 28.
        if (i < kTexSets) attrib(kAttrTex0 + i, D3DVSDT_FLOAT1 + size - 1, offset);
        offset += 4 * size;
    }
}

// Points attribute `loc` at where `w` says, in the layout of its declared type.
void AttribPointer(GLuint loc, const AttribSource& w) {
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is a byte offset into that
    // buffer.
    const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(w.offset));
    switch (w.type) {
        case D3DVSDT_FLOAT1: glVertexAttribPointer(loc, 1, GL_FLOAT, GL_FALSE, w.stride, p); break;
        case D3DVSDT_FLOAT2: glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, w.stride, p); break;
        case D3DVSDT_FLOAT3: glVertexAttribPointer(loc, 3, GL_FLOAT, GL_FALSE, w.stride, p); break;
        case D3DVSDT_FLOAT4: glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, w.stride, p); break;
        // GL_BGRA as the size reads the colour bytes in memory order B, G, R, A and presents them
        // as RGBA, normalized to 0–1.
        case D3DVSDT_D3DCOLOR: glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, w.stride, p); break;
        // UBYTE4 is not normalized, so shaders see 0–255.
        case D3DVSDT_UBYTE4: glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, w.stride, p); break;
        case D3DVSDT_SHORT2: glVertexAttribPointer(loc, 2, GL_SHORT, GL_FALSE, w.stride, p); break;
        case D3DVSDT_SHORT4: glVertexAttribPointer(loc, 4, GL_SHORT, GL_FALSE, w.stride, p); break;
        default: break;
    }
}

}  // namespace

void GlBackend::SetupAttributes(const DeviceState& s, const DrawCall& call, GLuint upBuffer) {
    // Where a stream's vertices are: the program's memory for an UP draw (stream 0 only), else the
    // bound buffer, uploaded when it changed; 0 for none.
    auto source = [&](UINT stream, UINT& stride) -> GLuint {
        // An UP draw has its vertices in `upBuffer` with the call's stride; every other stream
        // reads as having no buffer.
        if (call.upVertices) {
            stride = call.upStride;
            return stream == 0 ? upBuffer : 0;
        }
        const StreamBinding& b = s.streams[stream];
        if (!b.buffer) return 0;
        stride = b.stride;
        return BufferFor(b.buffer.get());
    };
    Attributes want;
    // With no shader, `s.vertexShader` holds the FVF, and only stream 0 is read.
    if (s.shader)
        DeclaredAttributes(*s.shader, source, want);
    else if (UINT stride = 0; GLuint buffer = source(0, stride))
        FvfAttributes(s.vertexShader, buffer, stride, want);
    ApplyAttributes(want);
}

// Only what differs from the vertex array's present layout reaches GL.
void GlBackend::ApplyAttributes(const AttribSource (&want)[16]) {
    // `attribs_` mirrors the vertex array's current layout. Arrays are enabled or disabled only on
    // a change of state, never on every draw.
    for (GLuint loc = 0; loc < 16; ++loc) {
        const AttribSource& w = want[loc];
        AttribSource& have = attribs_[loc];
        if (w == have) continue;
        if (w.type == kUnknown) {
            glDisableVertexAttribArray(loc);
            have = w;
            continue;
        }
        if (have.type == kUnknown) glEnableVertexAttribArray(loc);
        have = w;
        // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at the time of the
        // call, so the attribute's buffer is bound first.
        BindArrayBuffer(w.buffer);
        AttribPointer(loc, w);
    }
}

// Only the registers from the first to the last changed one go to the driver: a draw typically
// moves a matrix or two of the 96 registers.
void GlBackend::UploadConstants(const DeviceState& s) {
    // `uploadedConstants_` is a shadow of the 96 registers as last sent. Until `constantsValid_`
    // is set, all 96 are uploaded.
    constexpr size_t kRegister = sizeof(uploadedConstants_[0]);
    auto same = [&](size_t i) { return std::memcmp(uploadedConstants_[i], s.constants[i].data(), kRegister) == 0; };
    size_t first = 0, last = 96;
    if (constantsValid_) {
        while (first < 96 && same(first)) ++first;
        // The backward scan needs no bound, because register `first` is known to differ and stops
        // it there at the latest. Registers 4–7 changing gives first 4 and last 8, and four
        // registers are sent.
        if (first == 96) return;
        while (same(last - 1)) --last;
    }
    // The shadow is updated before the upload because the upload reads from it.
    for (size_t i = first; i < last; ++i) std::memcpy(uploadedConstants_[i], s.constants[i].data(), kRegister);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
    glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(first * kRegister),
                    static_cast<GLsizeiptr>((last - first) * kRegister), uploadedConstants_[first]);
    constantsValid_ = true;
}

}  // namespace d3d8::gl
