/*
 * Keeps one process-wide cursor state behind the Win32 cursor calls and mirrors it to SDL.
 * Position, clip rectangle, show count and current handle change under one mutex, while SDL calls
 * are made after the lock is released and only on SDL's thread. Pointer motion enters through
 * OnMouseMoved and is confined to the clip rectangle, or to the screen when none is set. Handles
 * are addresses of entries in the shared state, and their pictures are decoded from the module's
 * resources on request, as SetCursor does before giving one to SDL.
 */
#include "platform/win32/Win32Cursor.h"

#include "platform/win32/Win32Resource.h"
#include "platform/win32/Win32Sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kFirstCursorId = 102;
constexpr int kLastCursorId = 130;
constexpr int kIconId = 101;
constexpr int kSystemArrowId = 32512;

// A handle is the address of one of these. The id alone does not tell the system arrow from the
// application icon, since both carry -1.
struct SResource {
    int id;  // -1 for the system arrow
};

struct SCursorState {
    std::mutex mutex;
    int displayCount = 0;
    bool positioned = false;
    POINT position{0, 0};
    bool clipped = false;
    RECT clip{};
    HCURSOR current = nullptr;
    SResource arrow{-1};
    SResource applicationIcon{-1};
    // One entry per id from 102 to 130, 29 in all; id 105 sits at index 3.
    SResource cursors[kLastCursorId - kFirstCursorId + 1];
    SResource icon{kIconId};
    // The cursor whose picture SDL shows (SDL's thread only).
    HCURSOR shownPicture = nullptr;

    SCursorState()
    {
        for (int i = 0; i <= kLastCursorId - kFirstCursorId; ++i)
            cursors[i].id = kFirstCursorId + i;
    }
};

SCursorState& State()
{
    // Built on first use and never moved, so the handles pointing into it stay valid while the
    // program runs.
    static SCursorState state;
    return state;
}

HICON Handle(SResource& resource)
{
    return reinterpret_cast<HICON>(&resource);
}

RECT Screen()
{
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Under the lock: the rectangle the cursor must stay in (right and bottom
// exclusive).
RECT Bounds(const SCursorState& state, const RECT& screen)
{
    return state.clipped ? state.clip : screen;
}

// Right and bottom are exclusive, so in a rectangle from 0 to 1920 an x of 2500 becomes 1919. The
// inner max keeps the upper limit from falling below the lower one, which std::clamp requires.
POINT Confine(const POINT& point, const RECT& bounds)
{
    POINT result = point;
    result.x = std::clamp<LONG>(result.x, bounds.left, std::max(bounds.left, bounds.right - 1));
    result.y = std::clamp<LONG>(result.y, bounds.top, std::max(bounds.top, bounds.bottom - 1));
    return result;
}

// Under the lock: the first read of the position starts in the middle of
// the screen.
void EnsurePosition(SCursorState& state, const RECT& screen)
{
    if (state.positioned)
        return;
    state.position = POINT{(screen.right - screen.left) / 2, (screen.bottom - screen.top) / 2};
    state.positioned = true;
}

// A 1 x 1 clip rectangle holds the cursor at one point.
bool HeldAtOnePoint(bool clipped, const RECT& clip)
{
    return clipped && clip.right - clip.left == 1 && clip.bottom - clip.top == 1;
}

// Holds a real mouse inside the clip rectangle of the window that has it.
// A cursor held at one point stays visible there: each move of the real
// pointer is reported and then warped back (see Win32::HoldsPointerAt), so
// its motion still reaches SDL's events (and DirectInput).
void ApplySdlClip(bool clipped, const RECT& clip)
{
    if (!Win32::IsSdlThread())
        return;
    HWND window = GetForegroundWindow();
    SDL_Window* sdl = Win32::GetSdlWindow(window);
    if (sdl == nullptr)
        return;
    if (!clipped || HeldAtOnePoint(clipped, clip)) {
        SDL_SetWindowMouseRect(sdl, nullptr);
        return;
    }
    // The clip is in screen coordinates but SDL wants it relative to the window: with the client
    // area at 100, 50, a clip left of 300 becomes 200.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const SDL_Rect rect{clip.left - origin.x, clip.top - origin.y, std::max<int>(1, clip.right - clip.left),
                        std::max<int>(1, clip.bottom - clip.top)};
    SDL_SetWindowMouseRect(sdl, &rect);
}

uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint16_t ReadU16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

// A BMP of 32 bits per pixel, uncompressed, at most 256 a side.
bool DecodeBmp(const uint8_t* data, size_t size, SWin32Picture& picture)
{
    constexpr size_t kHeaders = 14 + 40;
    // The size test comes before any header read: the reads below reach byte 33 and rely on all 54
    // bytes being present.
    if (data == nullptr || size < kHeaders || data[0] != 'B' || data[1] != 'M')
        return false;
    const uint32_t offset = ReadU32(data + 10);
    const int32_t width = int32_t(ReadU32(data + 18));
    const int32_t rawHeight = int32_t(ReadU32(data + 22));
    if (ReadU16(data + 28) != 32 || ReadU32(data + 30) != 0 || width <= 0 || width > 256 || rawHeight == 0 ||
        rawHeight < -256 || rawHeight > 256)
        return false;
    // A negative height marks rows stored top first. The range test above has already excluded the
    // value whose negation would overflow.
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Testing offset against size first keeps the unsigned subtraction from wrapping around.
    if (offset < kHeaders || offset > size || size - offset < bytes)
        return false;
    picture.width = width;
    picture.height = height;
    picture.bgra.resize(bytes);
    const size_t row = size_t(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        // The output is top row first: for a bottom-up image 32 high, output row 0 comes from
        // stored row 31.
        const int32_t source = rawHeight > 0 ? height - 1 - y : y;
        std::memcpy(picture.bgra.data() + size_t(y) * row, data + offset + size_t(source) * row, row);
    }
    return true;
}

bool DecodeResource(int id, bool cursor, SWin32Picture& picture)
{
    const std::string name = "#" + std::to_string(id);
    HRSRC found = FindResourceA(nullptr, name.c_str(), cursor ? "CURSOR" : "ICON");
    if (found == nullptr)
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    size_t size = SizeofResource(nullptr, found);
    if (data == nullptr)
        return false;
    int hotX = 0, hotY = 0;
    if (cursor) {
        // A cursor resource starts with two 16-bit hotspot coordinates and its bitmap follows at
        // byte 4; an icon has no such prefix.
        if (size < 4)
            return false;
        hotX = ReadU16(data);
        hotY = ReadU16(data + 2);
        data += 4;
        size -= 4;
    }
    if (!DecodeBmp(data, size, picture))
        return false;
    // Decoding guarantees at least one pixel a side, so the limit is never negative; a hotspot of
    // 40 in a 32-wide picture becomes 31.
    picture.hotX = std::min(hotX, picture.width - 1);
    picture.hotY = std::min(hotY, picture.height - 1);
    return true;
}

}  // namespace

namespace Win32 {

bool HoldsPointerAt(POINT& point)
{
    SCursorState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    const bool held = HeldAtOnePoint(state.clipped, state.clip);
    if (held)
        point = POINT{state.clip.left, state.clip.top};
    return held;
}

// The position is confined before it is stored, so a real pointer that strays past the clip is
// still recorded at its edge.
void OnMouseMoved(int x, int y)
{
    const RECT screen = Screen();
    SCursorState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.position = Confine(POINT{x, y}, Bounds(state, screen));
    state.positioned = true;
}

}  // namespace Win32

int WINAPI ShowCursor(BOOL show)
{
    SCursorState& state = State();
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        // Calls nest: the count starts at 0, which shows the cursor, so two hides need two shows
        // before it is visible again.
        state.displayCount += show ? 1 : -1;
        count = state.displayCount;
    }
    if (Win32::IsSdlThread())
        SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

BOOL WINAPI ClipCursor(const RECT* rect)
{
    const RECT screen = Screen();
    SCursorState& state = State();
    RECT clip{};
    bool clipped = false;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        EnsurePosition(state, screen);
        if (rect == nullptr) {
            state.clipped = false;
        } else {
            // An empty or inverted rectangle still holds the cursor at its corner.
            RECT cut{std::max(rect->left, screen.left), std::max(rect->top, screen.top),
                     std::min(rect->right, screen.right), std::min(rect->bottom, screen.bottom)};
            // A rectangle with left and right both 100 ends up as 100 to 101, one pixel wide;
            // HeldAtOnePoint recognises it when the height is one as well.
            cut.right = std::max(cut.right, cut.left + 1);
            cut.bottom = std::max(cut.bottom, cut.top + 1);
            state.clip = cut;
            state.clipped = true;
            state.position = Confine(state.position, cut);
        }
        // Copied out so that ApplySdlClip runs without the mutex, which is not recursive; a call
        // that came back into this state under the lock would deadlock.
        clip = state.clip;
        clipped = state.clipped;
    }
    ApplySdlClip(clipped, clip);
    return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT rect)
{
    if (rect == nullptr)
        return FALSE;
    const RECT screen = Screen();
    SCursorState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    *rect = Bounds(state, screen);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point)
{
    if (point == nullptr)
        return FALSE;
    const RECT screen = Screen();
    SCursorState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    EnsurePosition(state, screen);
    *point = state.position;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    const RECT screen = Screen();
    SCursorState& state = State();
    POINT position;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        state.position = Confine(POINT{x, y}, Bounds(state, screen));
        state.positioned = true;
        position = state.position;
    }
    // The warp uses the confined copy. The stored position is already updated, so GetCursorPos
    // returns the new point even without a display or when called from another thread.
    if (Win32::HasDisplay() && Win32::IsSdlThread())
        SDL_WarpMouseGlobal(position.x, position.y);
    return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    // The name must be an integer id packed in the pointer; real strings are refused before the
    // cast would treat an address as an id.
    if (name == nullptr || !IS_INTRESOURCE(name))
        return nullptr;
    const int id = int(reinterpret_cast<uintptr_t>(name));
    SCursorState& state = State();
    if (instance == nullptr)
        return id == kSystemArrowId ? Handle(state.arrow) : nullptr;
    if (instance != GetModuleHandleA(nullptr) || id < kFirstCursorId || id > kLastCursorId)
        return nullptr;
    return Handle(state.cursors[id - kFirstCursorId]);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (name == nullptr || !IS_INTRESOURCE(name))
        return nullptr;
    const int id = int(reinterpret_cast<uintptr_t>(name));
    SCursorState& state = State();
    if (instance == nullptr)
        return id == kSystemArrowId ? Handle(state.applicationIcon) : nullptr;
    if (instance != GetModuleHandleA(nullptr) || id != kIconId)
        return nullptr;
    return Handle(state.icon);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    SCursorState& state = State();
    HCURSOR previous;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        previous = state.current;
        state.current = cursor;
    }
    // The window asks for its cursor on every move: a picture already shown
    // is not made again. The shown picture is SDL's thread's alone, so other
    // threads do not even read it.
    if (cursor != nullptr && Win32::IsSdlThread() && cursor != state.shownPicture) {
        SWin32Picture picture;
        if (Win32GetPicture(cursor, picture) &&
            Win32::SetSdlColorCursor(picture.bgra.data(), picture.width, picture.height, picture.width * 4,
                                     picture.hotX, picture.hotY)) {
            state.shownPicture = cursor;
            return previous;
        }
        // Cleared so that the next SetCursor with a drawable handle sets its picture again, even
        // if it is the one shown before the arrow.
        state.shownPicture = nullptr;
        // A cursor without a picture shows the plain arrow.
        Win32::SetSdlArrowCursor();
    }
    return previous;
}

HCURSOR WINAPI GetCursor()
{
    SCursorState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    return state.current;
}

int Win32GetResourceId(HICON handle)
{
    return handle != nullptr ? reinterpret_cast<const SResource*>(handle)->id : -1;
}

bool Win32GetPicture(HICON handle, SWin32Picture& picture)
{
    if (handle == nullptr)
        return false;
    SCursorState& state = State();
    const SResource* resource = reinterpret_cast<const SResource*>(handle);
    // The icon is matched by address and decoded without a hotspot prefix. The system entries
    // match neither test, so the caller gets false.
    if (resource == &state.icon)
        return DecodeResource(kIconId, false, picture);
    if (resource->id >= kFirstCursorId && resource->id <= kLastCursorId)
        return DecodeResource(resource->id, true, picture);
    return false;
}
