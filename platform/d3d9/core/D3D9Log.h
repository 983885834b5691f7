// The layer's records: one line per call, validation errors and warnings,
// and a snapshot of what each draw would use. Tests read them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

// One argument of a call record. Only the first `argc` of a record's
// arguments are set, so building a record costs nothing when calls are not kept.
struct LogArg {
    enum Kind : uint8_t { Unsigned, Signed, Hex, Float, Object, Rect, NullPointer };
    Kind kind;
    union {
        uint64_t u;
        int64_t i;
        float f;
        int32_t r[4];
    };
    const char* text;  // the object kind
};

// One call with its arguments and result; the text form is made on demand.
struct CallRecord {
    static constexpr int kMaxArgs = 8;

    explicit CallRecord(const char* callName) : name(callName) {}
    CallRecord(const CallRecord& other) { *this = other; }
    CallRecord& operator=(const CallRecord& other)
    {
        name = other.name;
        result = other.result;
        hasResult = other.hasResult;
        argc = other.argc;
        std::copy_n(other.args, other.argc, args);
        return *this;
    }

    CallRecord& U(uint64_t v)
    {
        Add(LogArg::Unsigned).u = v;
        return *this;
    }
    CallRecord& I(int64_t v)
    {
        Add(LogArg::Signed).i = v;
        return *this;
    }
    CallRecord& X(uint32_t v)
    {
        Add(LogArg::Hex).u = v;
        return *this;
    }
    CallRecord& F(float v)
    {
        Add(LogArg::Float).f = v;
        return *this;
    }
    CallRecord& Obj(const char* kind, uint32_t id)  // id 0 is NULL
    {
        LogArg& a = Add(id ? LogArg::Object : LogArg::NullPointer);
        a.u = id;
        a.text = kind;
        return *this;
    }
    CallRecord& R(const RECT* rect);
    std::string Text() const;

    const char* name;
    HRESULT result = S_OK;
    bool hasResult = true;
    uint8_t argc = 0;
    LogArg args[kMaxArgs];

private:
    // The next argument; past the last one, a scratch slot that is not shown.
    LogArg& Add(LogArg::Kind kind)
    {
        LogArg& a = argc < kMaxArgs ? args[argc++] : spare_;
        a.kind = kind;
        return a;
    }
    LogArg spare_;
};

struct ValidationEntry {
    bool error;  // false: a warning
    std::string text;
};

struct StreamSnapshot {
    uint32_t buffer = 0;  // object id, 0 when none
    UINT offset = 0;
    UINT stride = 0;
};

struct SamplerSnapshot {
    DWORD sampler = 0;
    uint32_t texture = 0;
    std::array<DWORD, 14> states{};  // indexed by D3DSAMPLERSTATETYPE, 0 unused
};

// What a draw would use.
struct DrawSnapshot {
    static constexpr int kStreams = 16;
    // Render states recorded with every draw, in this order.
    static const std::array<D3DRENDERSTATETYPE, 29> kStates;

    bool indexed = false;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    INT baseVertex = 0;
    UINT minIndex = 0;
    UINT numVertices = 0;
    UINT start = 0;  // start vertex, or start index
    UINT primitiveCount = 0;
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    uint32_t declaration = 0;
    uint32_t indices = 0;
    uint32_t renderTarget = 0;
    uint32_t depthStencil = 0;
    std::array<StreamSnapshot, kStreams> streams{};
    uint32_t samplerCount = 0;
    std::array<SamplerSnapshot, 16> samplers{};  // the pixel shader's samplers with what is bound
    std::array<DWORD, kStates.size()> renderStates{};
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    uint64_t vertexConstantHash = 0;
    uint64_t pixelConstantHash = 0;

    DWORD RenderState(D3DRENDERSTATETYPE state) const;  // 0 for a state not recorded
};

// A fixed-capacity record of the newest entries; allocates only while it fills.
template <class T>
class TRing {
public:
    explicit TRing(size_t capacity) : capacity_(capacity ? capacity : 1) {}
    T& Push(const T& value)
    {
        if (items_.size() < capacity_) {
            items_.push_back(value);
            return items_.back();
        }
        T& slot = items_[start_];
        slot = value;
        start_ = (start_ + 1) % capacity_;
        return slot;
    }
    size_t Size() const { return items_.size(); }
    const T& At(size_t i) const { return items_[(start_ + i) % items_.size()]; }  // 0 is the oldest
    void Clear()
    {
        items_.clear();
        start_ = 0;
    }

private:
    size_t capacity_;
    size_t start_ = 0;
    std::vector<T> items_;
};

class CD3D9Log {
public:
    // A log with a file name writes its call lines there when it goes (the
    // last device or factory sharing it is released).
    CD3D9Log(size_t capacity, size_t drawCapacity, bool calls, std::string file = std::string());
    ~CD3D9Log();
    CD3D9Log(const CD3D9Log&) = delete;
    CD3D9Log& operator=(const CD3D9Log&) = delete;

    // Whether calls and draw snapshots are kept (validation entries always are).
    bool KeepsCalls() const { return calls_; }
    void Call(const CallRecord& record, HRESULT result);
    void CallNoResult(const CallRecord& record);
    void Validation(bool error, std::string text);
    void Draw(const DrawSnapshot& draw);

    std::vector<std::string> CallLines() const;
    const std::deque<ValidationEntry>& ValidationEntries() const { return validation_; }
    std::vector<DrawSnapshot> Draws() const;
    void Clear();

private:
    size_t capacity_;
    bool calls_;
    std::string file_;
    TRing<CallRecord> records_;
    std::deque<ValidationEntry> validation_;
    TRing<DrawSnapshot> draws_;
};

}  // namespace platform::d3d9
