// The record backend: no GL. Each draw is logged with a copy of everything it saw.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "d3d8/backends.h"
#include "d3d8/device.h"
#include "d3d8/testhooks.h"

namespace d3d8 {

namespace {

// Stands in for the GL backend. Create, Reset and Present succeed without doing anything. Clear
// only remembers the target colour, which ReadBack later paints into surfaces. Trace appends every
// call to the log. Draw snapshots the device state and attaches it to the most recent logged call.
class RecordBackend final : public Backend {
public:
    explicit RecordBackend(DeviceImpl& device) : device_(device) {}

    HRESULT Create(const D3DPRESENT_PARAMETERS&) override { return D3D_OK; }
    HRESULT Reset(const D3DPRESENT_PARAMETERS&) override { return D3D_OK; }
    // The rectangles, z and stencil values are ignored. A Clear without D3DCLEAR_TARGET keeps the
    // colour of the previous target clear.
    HRESULT Clear(DWORD, const D3DRECT*, DWORD flags, D3DCOLOR color, float, DWORD) override {
        if (flags & D3DCLEAR_TARGET) clearColor_ = color;
        return D3D_OK;
    }
    HRESULT Present() override { return D3D_OK; }
    // frameCalls_ counts the entries appended since the last Present, and the Present itself is
    // included. For example, with 10 entries in the log and frameCalls_ at 4 when a Present
    // arrives, the first 6 entries are erased. What stays is the 3 calls after the previous
    // Present plus this Present.
    void Trace(const char* method, std::initializer_list<DWORD> args, const void* object) override {
        Call c;
        c.method = method;
        c.args.assign(args.begin(), args.end());
        c.object = object;
        log_.push_back(std::move(c));
        ++frameCalls_;
        // A long run keeps its log bounded: each Present, failed ones too, ends a frame, and only
        // that frame's calls stay (fewer when the owner cut the log short meanwhile).
        if (std::strcmp(method, "Present") == 0) {
            // When the owner has cleared or cut the log so that it holds no more than frameCalls_
            // entries, nothing is erased. The check also keeps the subtraction from reaching
            // before begin().
            if (log_.size() > frameCalls_)
                log_.erase(log_.begin(), log_.end() - static_cast<std::ptrdiff_t>(frameCalls_));
            frameCalls_ = 0;
        }
    }
    // Hands out the live vector, so a caller's edits change what the next Present trims.
    std::vector<Call>& Log() { return log_; }

    // Copies the 4 bytes of clearColor_, in host byte order, into each whole 4-byte group of the
    // surface. A 10-byte buffer gets bytes 0–7 written, and bytes 8–9 are left as they were.
    HRESULT ReadBack(SurfaceImpl* surface) override {
        auto& px = surface->Pixels();
        for (size_t i = 0; i + 4 <= px.size(); i += 4) std::memcpy(&px[i], &clearColor_, 4);
        return D3D_OK;
    }

    // The state is copied before vertices because CopyVertices reads r.baseVertexIndex and
    // r.vertexCount, which CopyCallAndState fills.
    HRESULT Draw(const DrawCall& call) override {
        const DeviceState& s = device_.State();
        auto r = std::make_shared<DrawRecord>();
        CopyCallAndState(call, s, *r);
        CopyVertices(call, s, *r);
        if (call.indexed) CopyIndices(call, s, *r);
        // The record goes on the last logged call, the trace of this draw when the device traces
        // before drawing. If the owner emptied the log, the record is dropped.
        if (!log_.empty()) log_.back().draw = std::move(r);
        return D3D_OK;
    }

private:
    static void CopyCallAndState(const DrawCall& call, const DeviceState& s, DrawRecord& r) {
        r.type = call.type;
        r.indexed = call.indexed;
        r.startVertex = call.startVertex;
        // An indexed draw spans vertexCount vertices from its minimum index. A plain draw records
        // its vertexTotal.
        r.vertexCount = call.indexed ? call.vertexCount : call.vertexTotal;
        r.startIndex = call.startIndex;
        r.primitiveCount = call.primitiveCount;
        // Non-indexed draws and indexed UP draws record a base of 0, because only an indexed draw
        // from an index buffer applies the device's base vertex index.
        r.baseVertexIndex = call.indexed && !call.upIndices ? s.baseVertexIndex : 0;
        r.vertexShader = s.vertexShader;
        r.renderStates.assign(s.renderStates.begin(), s.renderStates.end());
        for (const auto& stage : s.stageStates) r.stageStates.emplace_back(stage.begin(), stage.end());
        // Only the pointers are stored. No binding or public reference is taken, so the record
        // does not keep the textures alive.
        for (int i = 0; i < kStages; ++i) r.textures[i] = static_cast<IDirect3DBaseTexture8*>(s.textures[i].get());
        for (int i = 0; i < kConstants; ++i)
            for (int c = 0; c < 4; ++c) r.constants[i][c] = s.constants[i][c];
        r.world = s.transforms[D3DTS_WORLD];
        r.view = s.transforms[D3DTS_VIEW];
        r.projection = s.transforms[D3DTS_PROJECTION];
        r.material = s.material;
    }

    // The vertices the draw may read: of the program's memory for an UP draw, else of each bound
    // stream (as much of the range as its buffer holds).
    static void CopyVertices(const DrawCall& call, const DeviceState& s, DrawRecord& r) {
        // For an indexed draw with base 100 and minimum index 5, copying starts at vertex 105. A
        // plain draw starts at its startVertex.
        UINT first = call.indexed ? r.baseVertexIndex + call.startVertex : call.startVertex;
        UINT count = r.vertexCount;
        if (call.upVertices) {
            StreamCopy sc;
            sc.stride = call.upStride;
            sc.firstVertex = first;
            // The UP copy reads count × stride bytes from the program's memory with no bound to
            // clamp against.
            const BYTE* begin = call.upVertices + static_cast<size_t>(first) * call.upStride;
            sc.data.assign(begin, begin + static_cast<size_t>(count) * call.upStride);
            r.streams.push_back(std::move(sc));
            return;
        }
        for (int i = 0; i < kStreams; ++i) {
            const StreamBinding& b = s.streams[i];
            if (!b.buffer) continue;
            StreamCopy sc;
            // Kept only to identify the buffer. Like the textures, no reference is held.
            sc.buffer = static_cast<IDirect3DVertexBuffer8*>(b.buffer.get());
            sc.stride = b.stride;
            sc.firstVertex = first;
            const auto& data = b.buffer->Data();
            // Both ends are clamped to the buffer. For example, with 1000 bytes, stride 32, first
            // vertex 30 and count 5: from = 960 and to = min(1000, 1120) = 1000, so 40 bytes are
            // copied. That is one whole vertex and 8 bytes of the next.
            size_t from = std::min(data.size(), static_cast<size_t>(first) * b.stride);
            size_t to = std::min(data.size(), from + static_cast<size_t>(count) * b.stride);
            sc.data.assign(data.begin() + from, data.begin() + to);
            r.streams.push_back(std::move(sc));
        }
    }

    // The indices drawn, as 16-bit values, from the program's memory or the index buffer.
    static void CopyIndices(const DrawCall& call, const DeviceState& s, DrawRecord& r) {
        // A buffer draw takes its indices and index format from the device's bound index buffer.
        // An UP draw takes them from the pointer and format it passed.
        const BYTE* p;
        bool wide;
        if (call.upIndices) {
            p = static_cast<const BYTE*>(call.upIndices);
            wide = call.upIndexFormat == D3DFMT_INDEX32;
        } else {
            p = s.indices->Data().data();
            wide = s.indices->FvfOrFormat() == D3DFMT_INDEX32;
        }
        // startIndex counts indices, not bytes. Index 6 starts 12 bytes in for 16-bit indices and
        // 24 bytes in for 32-bit indices.
        p += static_cast<size_t>(call.startIndex) * (wide ? 4 : 2);
        r.indices.resize(call.indexCount);
        for (UINT i = 0; i < call.indexCount; ++i) {
            if (wide) {
                DWORD d;
                std::memcpy(&d, p + 4 * i, 4);
                // A 32-bit index keeps only its low 16 bits, so 70000 is recorded as 4464. memcpy
                // reads the value without requiring alignment.
                r.indices[i] = static_cast<WORD>(d);
            } else {
                std::memcpy(&r.indices[i], p + 2 * i, 2);
            }
        }
    }

    // Held by reference so that each draw reads the device state as it is at that call.
    DeviceImpl& device_;
    std::vector<Call> log_;
    size_t frameCalls_ = 0;  // calls since the last Present
    // Stays 0 until a Clear names the target, so an earlier ReadBack fills zeros.
    D3DCOLOR clearColor_ = 0;
};

// The scenario's hooks, each where it has one.
class ScenarioAnswers final : public AdapterAnswers {
public:
    // Shares the scenario, so every hook answers from the one copy the Direct3D object keeps.
    explicit ScenarioAnswers(std::shared_ptr<const RecordScenario> scenario) : scenario_(std::move(scenario)) {}

    std::optional<HRESULT> CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                                           BOOL windowed) const override {
        return Ask(scenario_->checkDeviceType, adapter, type, display, backBuffer, windowed);
    }
    std::optional<HRESULT> CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                             D3DRESOURCETYPE rtype, D3DFORMAT check) const override {
        return Ask(scenario_->checkDeviceFormat, adapter, type, adapterFormat, usage, rtype, check);
    }
    std::optional<HRESULT> CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                                      D3DMULTISAMPLE_TYPE samples) const override {
        return Ask(scenario_->checkMultiSample, adapter, type, format, windowed, samples);
    }
    std::optional<HRESULT> CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                  D3DFORMAT target, D3DFORMAT depth) const override {
        return Ask(scenario_->checkDepthStencilMatch, adapter, type, adapterFormat, target, depth);
    }
    // With no inject hook, every call is allowed to proceed with D3D_OK.
    HRESULT BeforeCall(const char* call) const override { return Ask(scenario_->inject, call).value_or(D3D_OK); }

private:
    // An empty hook gives nullopt, which tells the caller to use its built-in rules. Arguments are
    // taken by value and passed on unchanged.
    template <class Hook, class... Args> static std::optional<HRESULT> Ask(const Hook& hook, Args... args) {
        if (!hook) return std::nullopt;
        return hook(args...);
    }

    std::shared_ptr<const RecordScenario> scenario_;
};

}  // namespace

// Each device made from this profile gets its own RecordBackend, and all of them share one
// ScenarioAnswers.
BackendProfile RecordProfile(std::shared_ptr<const RecordScenario> scenario) {
    BackendProfile p;  // the default limits
    p.make = [](DeviceImpl& device) -> std::unique_ptr<Backend> { return std::make_unique<RecordBackend>(device); };
    p.answers = std::make_shared<ScenarioAnswers>(std::move(scenario));
    return p;
}

std::vector<Call>* RecordLog(IDirect3DDevice8* device) {
    auto* d = dynamic_cast<DeviceImpl*>(device);
    // A device that is not a DeviceImpl, or whose backend is not the record backend, gives
    // nullptr.
    auto* record = d ? dynamic_cast<RecordBackend*>(&d->GetBackend()) : nullptr;
    return record ? &record->Log() : nullptr;
}

}  // namespace d3d8
