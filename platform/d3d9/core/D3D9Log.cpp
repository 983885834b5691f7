/*
 * Keeps calls, validation messages and draw snapshots in bounded stores, and turns call records
 * into text. Records are stored with raw arguments and formatted only when CallLines or the
 * destructor asks for lines. Calls and draws are dropped when call keeping is off, while
 * validation messages are stored either way. When a store is full, the newest entry displaces the
 * oldest.
 */
#include "platform/d3d9/core/D3D9Log.h"

#include <cstdio>
#include <utility>

#include "platform/win32/Win32Log.h"

#include "platform/dxerr/dxerr.h"

namespace platform::d3d9 {

// The position here is the index into DrawSnapshot::renderStates, so code that fills a snapshot
// must follow this order.
const std::array<D3DRENDERSTATETYPE, 29> DrawSnapshot::kStates = {
    D3DRS_ZENABLE,          D3DRS_FILLMODE,         D3DRS_ZWRITEENABLE,     D3DRS_ALPHATESTENABLE,
    D3DRS_SRCBLEND,         D3DRS_DESTBLEND,        D3DRS_CULLMODE,         D3DRS_ZFUNC,
    D3DRS_ALPHAREF,         D3DRS_ALPHAFUNC,        D3DRS_ALPHABLENDENABLE, D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,      D3DRS_STENCILZFAIL,     D3DRS_STENCILPASS,      D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,       D3DRS_STENCILMASK,      D3DRS_STENCILWRITEMASK, D3DRS_CLIPPLANEENABLE,
    D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,          D3DRS_SCISSORTESTENABLE, D3DRS_SLOPESCALEDEPTHBIAS,
    D3DRS_BLENDFACTOR,      D3DRS_DEPTHBIAS,        D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA,
    D3DRS_DESTBLENDALPHA,
};

// D3DRS_FILLMODE, for example, is found at index 1 and gives renderStates[1]. A recorded value of
// 0 looks the same as a state that is not listed.
DWORD DrawSnapshot::RenderState(D3DRENDERSTATETYPE state) const
{
    for (size_t i = 0; i < kStates.size(); ++i) {
        if (kStates[i] == state) {
            return renderStates[i];
        }
    }
    return 0;
}

CallRecord& CallRecord::R(const RECT* rect)
{
    LogArg& a = Add(rect ? LogArg::Rect : LogArg::NullPointer);
    if (rect) {
        a.r[0] = rect->left;
        a.r[1] = rect->top;
        a.r[2] = rect->right;
        a.r[3] = rect->bottom;
    }
    return *this;
}

// A lock of surface 5 with no rectangle and no flags reads "Surface::LockRect(Surface#5, NULL,
// 0x00000000) = D3D_OK".
std::string CallRecord::Text() const
{
    std::string line = name;
    line += '(';
    // The longest rectangle takes 52 characters: four numbers of up to 11, plus braces and
    // separators. snprintf cuts off an object name that is too long.
    char buffer[96];
    for (int i = 0; i < argc; ++i) {
        const LogArg& a = args[i];
        switch (a.kind) {
        case LogArg::Unsigned:
            std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(a.u));
            break;
        case LogArg::Signed:
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(a.i));
            break;
        case LogArg::Hex:
            std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(a.u));
            break;
        case LogArg::Float:
            std::snprintf(buffer, sizeof buffer, "%g", double(a.f));
            break;
        case LogArg::Object:
            std::snprintf(buffer, sizeof buffer, "%s#%u", a.text, static_cast<unsigned>(a.u));
            break;
        case LogArg::Rect:
            std::snprintf(buffer, sizeof buffer, "{%d, %d, %d, %d}", a.r[0], a.r[1], a.r[2], a.r[3]);
            break;
        case LogArg::NullPointer:
            std::snprintf(buffer, sizeof buffer, "NULL");
            break;
        }
        if (i) {
            line += ", ";
        }
        line += buffer;
    }
    line += ')';
    if (hasResult) {
        line += " = ";
        line += result == D3D_OK ? "D3D_OK" : DXGetErrorString(result);
    }
    return line;
}

// A capacity of 0 becomes 1, since Validation would otherwise call pop_front on an empty deque.
// The rings raise their own capacity likewise.
CD3D9Log::CD3D9Log(size_t capacity, size_t drawCapacity, bool calls, std::string file)
    : capacity_(capacity ? capacity : 1), calls_(calls), file_(std::move(file)), records_(capacity),
      draws_(drawCapacity)
{
}

CD3D9Log::~CD3D9Log()
{
    // Leaving before fopen matters: mode "w" would empty an existing file.
    if (file_.empty() || !calls_) {
        return;
    }
    // Standard error takes the lines when the file cannot be written.
    std::FILE* out = std::fopen(file_.c_str(), "w");
    const bool toFile = out != nullptr;
    if (!toFile) {
        out = stderr;
    }
    for (size_t i = 0; i < records_.Size(); ++i) {
        std::fprintf(out, "%s\n", records_.At(i).Text().c_str());
    }
    if (toFile) {
        std::fclose(out);
        Win32Log("Direct3D 9: call log of " + std::to_string(records_.Size()) + " calls written to " + file_);
    }
}

void CD3D9Log::Call(const CallRecord& record, HRESULT result)
{
    if (calls_) {
        // Push returns the stored copy, so the result is set there and the caller's record stays
        // unchanged.
        records_.Push(record).result = result;
    }
}

void CD3D9Log::CallNoResult(const CallRecord& record)
{
    if (calls_) {
        // Makes Text leave out the " = " part.
        records_.Push(record).hasResult = false;
    }
}

void CD3D9Log::Validation(bool error, std::string text)
{
    if (validation_.size() >= capacity_) {
        validation_.pop_front();
    }
    validation_.push_back({error, std::move(text)});
}

void CD3D9Log::Draw(const DrawSnapshot& draw)
{
    if (calls_) {
        draws_.Push(draw);
    }
}

std::vector<std::string> CD3D9Log::CallLines() const
{
    std::vector<std::string> lines;
    lines.reserve(records_.Size());
    for (size_t i = 0; i < records_.Size(); ++i) {
        lines.push_back(records_.At(i).Text());
    }
    return lines;
}

std::vector<DrawSnapshot> CD3D9Log::Draws() const
{
    std::vector<DrawSnapshot> draws;
    draws.reserve(draws_.Size());
    for (size_t i = 0; i < draws_.Size(); ++i) {
        draws.push_back(draws_.At(i));
    }
    return draws;
}

// The settings stay, so the file written at destruction holds only calls made after the last
// Clear.
void CD3D9Log::Clear()
{
    records_.Clear();
    validation_.clear();
    draws_.Clear();
}

}  // namespace platform::d3d9
