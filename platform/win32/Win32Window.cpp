#include "platform/win32/Win32Window.h"

#include "platform/win32/Win32Unicode.h"
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Sdl.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Queues

struct SReply {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    LRESULT result = 0;
};

// What a sent entry does when the owner's thread delivers it.
enum class ESent { None, Plain, WindowPos, MouseHit };

struct SEntry {
    SEntry() = default;
    explicit SEntry(const MSG& message) : msg(message) {}

    MSG msg{};
    ESent sent = ESent::None;
    bool fromKeyboard = false;
    bool textAttached = false;
    std::u16string text;
    WINDOWPOS pos{};
    std::shared_ptr<SReply> reply;
};

struct CQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<SEntry> entries;
    bool quit = false;
    int quitCode = 0;
    // The key down taken last, with the text SDL typed with it, for
    // TranslateMessage.
    MSG takenKey{};
    std::u16string takenText;
};

thread_local std::shared_ptr<CQueue> threadQueue;

// A termination signal: the handler may only set the flag; the message is
// posted by the next peek on any thread. The signal lands on whichever
// thread it finds (SDL's, the mixer's, the driver's), so the flag is an
// atomic that needs no lock, which a signal handler may touch.
std::atomic<int> terminationRaised{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<HWND> terminationWindow{nullptr};

void OnTerminationSignal(int)
{
    terminationRaised.store(1);
}

void PostPendingTermination()
{
    if (terminationRaised.load() == 0)
        return;
    const HWND window = terminationWindow.load();
    if (window == nullptr)
        return;
    // One close however many threads peek at once.
    if (terminationRaised.exchange(0) != 0)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

std::shared_ptr<CQueue> CurrentQueue()
{
    if (!threadQueue)
        threadQueue = std::make_shared<CQueue>();
    return threadQueue;
}

DWORD TickCount()
{
    static const auto start = std::chrono::steady_clock::now();
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                     .count());
}

POINT CursorPoint()
{
    POINT point{0, 0};
    GetCursorPos(&point);
    return point;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return MSG{window, message, wParam, lParam, TickCount(), CursorPoint()};
}

void Push(const std::shared_ptr<CQueue>& queue, SEntry entry)
{
    {
        std::lock_guard<std::mutex> guard(queue->mutex);
        queue->entries.push_back(std::move(entry));
    }
    queue->arrived.notify_all();
}

// ---------------------------------------------------------------------------
// Classes, windows, brushes

struct SClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

struct CWindow {
    HWND handle = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    HCURSOR classCursor = nullptr;
    HICON classIcon = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    RECT rect{};  // outer rectangle, screen coordinates
    bool visible = false;
    bool shown = false;
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    std::shared_ptr<CQueue> queue;
};

struct SBrush {
    COLORREF color;
};

HWND const kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));

struct SWindowState {
    std::recursive_mutex mutex;
    std::map<std::string, SClass> classes;  // by lower-case name
    std::map<HWND, std::unique_ptr<CWindow>> windows;
    std::set<SBrush*> brushes;
    uintptr_t nextHandle = 0x20000;
    ATOM nextAtom = 0xC000;
    HWND foreground = nullptr;
    bool active = false;
    int screenWidth = 0;
    int screenHeight = 0;
    SDL_Keymod modifiers = KMOD_NONE;
};

SWindowState& State()
{
    static SWindowState state;
    return state;
}

std::string Lower(const char* text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

// Under the state lock.
CWindow* Find(HWND handle)
{
    auto found = State().windows.find(handle);
    return found != State().windows.end() ? found->second.get() : nullptr;
}

CWindow* FindBySdlId(uint32_t id)
{
    for (auto& [handle, window] : State().windows) {
        if (window->sdlId == id && id != 0)
            return window.get();
    }
    return nullptr;
}

// The frame this layer draws around a client area for a style.
RECT FrameInsets(DWORD style)
{
    LONG edge = 0;
    LONG caption = 0;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        edge = 3;
        caption = 20;
    } else if ((style & WS_DLGFRAME) != 0) {
        edge = 3;
    } else if ((style & WS_BORDER) != 0) {
        edge = 1;
    }
    if ((style & WS_THICKFRAME) != 0)
        edge += 4;
    return RECT{edge, edge + caption, edge, edge};
}

bool HasFrame(DWORD style)
{
    return (style & (WS_CAPTION | WS_THICKFRAME)) != 0;
}

RECT ClientScreenRect(const CWindow& window)
{
    const RECT insets = FrameInsets(window.style);
    RECT client{window.rect.left + insets.left, window.rect.top + insets.top, window.rect.right - insets.right,
                window.rect.bottom - insets.bottom};
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

void ScreenSize(int& width, int& height)
{
    SWindowState& state = State();
    if (state.screenWidth > 0 && state.screenHeight > 0) {
        width = state.screenWidth;
        height = state.screenHeight;
        return;
    }
    SDL_DisplayMode mode;
    if (Win32::StartSdl() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = mode.w;
        height = mode.h;
        return;
    }
    width = 1024;
    height = 768;
}

// Moves and sizes the SDL window onto the client rectangle.
void PlaceSdlWindow(const CWindow& window)
{
    if (window.sdl == nullptr)
        return;
    const RECT client = ClientScreenRect(window);
    SDL_SetWindowPosition(window.sdl, client.left, client.top);
    SDL_SetWindowSize(window.sdl, std::max<int>(1, client.right - client.left),
                      std::max<int>(1, client.bottom - client.top));
}

bool IsTopLevel(const CWindow& window)
{
    return (window.style & WS_CHILD) == 0;
}

// Under the state lock.
void PostToAll(UINT message, WPARAM wParam)
{
    for (auto& [handle, window] : State().windows) {
        if (IsTopLevel(*window))
            Push(window->queue, SEntry{MakeMessage(handle, message, wParam, 0)});
    }
}

void Activate(HWND handle)
{
    SWindowState& state = State();
    state.foreground = handle;
    if (!state.active) {
        state.active = true;
        PostToAll(WM_ACTIVATEAPP, TRUE);
    }
}

void Deactivate()
{
    SWindowState& state = State();
    state.foreground = nullptr;
    if (state.active) {
        state.active = false;
        PostToAll(WM_ACTIVATEAPP, FALSE);
    }
}

LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(State().mutex);
        CWindow* window = Find(handle);
        if (window != nullptr)
            proc = window->proc;
    }
    return proc != nullptr ? proc(handle, message, wParam, lParam) : 0;
}

void DeliverSent(const std::shared_ptr<CQueue>& queue)
{
    for (;;) {
        SEntry entry;
        {
            std::lock_guard<std::mutex> guard(queue->mutex);
            auto sent = std::find_if(queue->entries.begin(), queue->entries.end(),
                                     [](const SEntry& e) { return e.sent != ESent::None; });
            if (sent == queue->entries.end())
                return;
            entry = std::move(*sent);
            queue->entries.erase(sent);
        }
        LRESULT result = 0;
        const MSG& msg = entry.msg;
        switch (entry.sent) {
        case ESent::WindowPos:
            result = CallProcedure(msg.hwnd, msg.message, 0, reinterpret_cast<LPARAM>(&entry.pos));
            break;
        case ESent::MouseHit: {
            const LRESULT hit = CallProcedure(msg.hwnd, WM_NCHITTEST, 0, msg.lParam);
            result = CallProcedure(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                                   MAKELPARAM(WORD(hit), WORD(WM_MOUSEMOVE)));
            break;
        }
        default:
            result = CallProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            break;
        }
        if (entry.reply) {
            {
                std::lock_guard<std::mutex> guard(entry.reply->mutex);
                entry.reply->result = result;
                entry.reply->answered = true;
            }
            entry.reply->done.notify_all();
        }
    }
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (msg.hwnd != nullptr)
            return false;
    } else if (window != nullptr && msg.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool IsKeyDown(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

bool SameMessage(const MSG& a, const MSG& b)
{
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

// ---------------------------------------------------------------------------
// Keys

WPARAM VirtualKeyFromSdl(const SDL_Keysym& key)
{
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return WPARAM('A' + (key.sym - SDLK_a));
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9)
        return WPARAM('0' + (key.sym - SDLK_0));
    const SDL_Scancode code = key.scancode;
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return WPARAM('A' + (code - SDL_SCANCODE_A));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return WPARAM('1' + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return VK_F1 + WPARAM(code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + WPARAM(code - SDL_SCANCODE_KP_1);
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
    }
}

// The character a key types on a US layout, for key downs that came
// without SDL text (posted by the program, or keys SDL types nothing for).
char16_t CharacterOfKey(WPARAM key, SDL_Keymod modifiers)
{
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool control = (modifiers & KMOD_CTRL) != 0;
    const bool caps = (modifiers & KMOD_CAPS) != 0;
    switch (key) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return 32;
    default: break;
    }
    if (key >= 'A' && key <= 'Z') {
        if (control)
            return char16_t(key - 'A' + 1);
        return char16_t(shift != caps ? key : key + ('a' - 'A'));
    }
    if (control)
        return 0;
    if (key >= '0' && key <= '9')
        return shift ? char16_t(")!@#$%^&*("[key - '0']) : char16_t(key);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return char16_t('0' + (key - VK_NUMPAD0));
    struct SOem {
        WPARAM key;
        char plain;
        char shifted;
    };
    static const SOem oem[] = {
        {VK_MULTIPLY, '*', '*'}, {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},   {VK_DIVIDE, '/', '/'},
        {VK_DECIMAL, '.', '.'},  {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},
        {VK_OEM_4, '[', '{'},    {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'},
        {VK_OEM_102, '<', '>'},
    };
    for (const SOem& entry : oem) {
        if (entry.key == key)
            return char16_t(shift ? entry.shifted : entry.plain);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// SDL events

// Under the state lock. The window that gets the keyboard.
CWindow* KeyboardWindow(uint32_t sdlId)
{
    CWindow* window = FindBySdlId(sdlId);
    if (window == nullptr)
        window = Find(State().foreground);
    return window;
}

void OnKey(const SDL_KeyboardEvent& key)
{
    SWindowState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    state.modifiers = SDL_Keymod(key.keysym.mod);
    CWindow* window = KeyboardWindow(key.windowID);
    const WPARAM virtualKey = VirtualKeyFromSdl(key.keysym);
    if (window == nullptr || virtualKey == 0)
        return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || virtualKey == VK_MENU;
    const uint8_t scanCode = Win32::ScanCodeFromSdl(key.keysym.scancode);
    DWORD lParam = 1u | (DWORD(scanCode & 0x7F) << 16);
    if ((scanCode & 0x80) != 0)
        lParam |= 1u << 24;
    if (alt)
        lParam |= 1u << 29;
    if (!down || key.repeat != 0)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;
    UINT message = down ? WM_KEYDOWN : WM_KEYUP;
    if (alt)
        message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    SEntry entry{MakeMessage(window->handle, message, virtualKey, LPARAM(lParam))};
    entry.fromKeyboard = true;
    Push(window->queue, std::move(entry));
}

void OnText(const SDL_TextInputEvent& input)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = KeyboardWindow(input.windowID);
    if (window == nullptr)
        return;
    const std::u16string text = Win32Utf8ToUtf16(input.text);
    if (text.empty())
        return;
    const std::shared_ptr<CQueue>& queue = window->queue;
    {
        // Text belongs to the key down it was typed with, while that waits.
        std::lock_guard<std::mutex> queueGuard(queue->mutex);
        for (auto entry = queue->entries.rbegin(); entry != queue->entries.rend(); ++entry) {
            if (!entry->fromKeyboard)
                continue;
            if (IsKeyDown(entry->msg.message) && !entry->textAttached && entry->msg.hwnd == window->handle) {
                entry->text = text;
                entry->textAttached = true;
                return;
            }
            break;
        }
    }
    for (char16_t unit : text)
        Push(queue, SEntry{MakeMessage(window->handle, WM_CHAR, WPARAM(unit), 1)});
}

void QueueWindowPos(CWindow& window, UINT flags)
{
    SEntry entry{MakeMessage(window.handle, WM_WINDOWPOSCHANGED, 0, 0)};
    entry.sent = ESent::WindowPos;
    entry.pos = WINDOWPOS{window.handle,
                          nullptr,
                          window.rect.left,
                          window.rect.top,
                          window.rect.right - window.rect.left,
                          window.rect.bottom - window.rect.top,
                          flags | SWP_NOZORDER | SWP_NOACTIVATE};
    Push(window.queue, std::move(entry));
}

void OnWindowEvent(const SDL_WindowEvent& event)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = FindBySdlId(event.windowID);
    if (window == nullptr)
        return;
    const RECT client = ClientScreenRect(*window);
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED: {
        const LONG dx = event.data1 - client.left;
        const LONG dy = event.data2 - client.top;
        if (dx == 0 && dy == 0)
            return;
        window->rect.left += dx;
        window->rect.right += dx;
        window->rect.top += dy;
        window->rect.bottom += dy;
        QueueWindowPos(*window, SWP_NOSIZE);
        return;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const LONG dw = event.data1 - (client.right - client.left);
        const LONG dh = event.data2 - (client.bottom - client.top);
        if (dw == 0 && dh == 0)
            return;
        window->rect.right += dw;
        window->rect.bottom += dh;
        QueueWindowPos(*window, SWP_NOMOVE);
        return;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Activate(window->handle);
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (State().foreground == window->handle)
            Deactivate();
        return;
    case SDL_WINDOWEVENT_CLOSE: {
        SEntry entry{MakeMessage(window->handle, WM_CLOSE, 0, 0)};
        entry.sent = ESent::Plain;
        Push(window->queue, std::move(entry));
        return;
    }
    default:
        return;
    }
}

void OnMouseMotion(const SDL_MouseMotionEvent& motion)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = FindBySdlId(motion.windowID);
    if (window == nullptr)
        return;
    const RECT client = ClientScreenRect(*window);
    const int x = client.left + motion.x;
    const int y = client.top + motion.y;
    Win32::OnMouseMoved(x, y);
    POINT held{};
    if (window->sdl != nullptr && Win32::HoldsPointerAt(held) && (held.x != x || held.y != y))
        SDL_WarpMouseInWindow(window->sdl, held.x - client.left, held.y - client.top);
    SEntry entry{MakeMessage(window->handle, WM_NCHITTEST, 0, MAKELPARAM(WORD(x), WORD(y)))};
    entry.sent = ESent::MouseHit;
    Push(window->queue, std::move(entry));
}

// Both conversions move the point by the client origin, only the sign differs.
BOOL MoveByClientOrigin(HWND handle, LPPOINT point, LONG sign)
{
    if (point == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    if (handle == kDesktop)
        return TRUE;
    CWindow* window = Find(handle);
    if (window == nullptr)
        return FALSE;
    const RECT client = ClientScreenRect(*window);
    point->x += sign * client.left;
    point->y += sign * client.top;
    return TRUE;
}

}  // namespace

namespace Win32 {

void OnSdlEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(event.key); break;
    case SDL_TEXTINPUT: OnText(event.text); break;
    case SDL_WINDOWEVENT: OnWindowEvent(event.window); break;
    case SDL_MOUSEMOTION: OnMouseMotion(event.motion); break;
    default: break;
    }
}

SDL_Window* GetSdlWindow(HWND handle)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = Find(handle);
    return window != nullptr ? window->sdl : nullptr;
}

uint32_t GetSdlWindowId(HWND handle)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = Find(handle);
    return window != nullptr ? window->sdlId : 0;
}

}  // namespace Win32

// ---------------------------------------------------------------------------
// Module and GDI

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    return moduleName == nullptr ? kModule : nullptr;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    SBrush* brush = new SBrush{color};
    State().brushes.insert(brush);
    return reinterpret_cast<HBRUSH>(brush);
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    SBrush* brush = static_cast<SBrush*>(object);
    if (State().brushes.erase(brush) == 0)
        return FALSE;
    delete brush;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Classes and windows

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
        IS_INTRESOURCE(windowClass->lpszClassName))
        return 0;
    SWindowState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    const std::string key = Lower(windowClass->lpszClassName);
    if (state.classes.count(key) != 0)
        return 0;
    SClass entry;
    entry.name = windowClass->lpszClassName;
    entry.style = windowClass->style;
    entry.proc = windowClass->lpfnWndProc;
    entry.instance = windowClass->hInstance;
    entry.icon = windowClass->hIcon;
    entry.cursor = windowClass->hCursor;
    entry.background = windowClass->hbrBackground;
    state.classes.emplace(key, entry);
    return state.nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE)
{
    if (className == nullptr || IS_INTRESOURCE(className))
        return FALSE;
    SWindowState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    const std::string key = Lower(className);
    for (const auto& [handle, window] : state.windows) {
        if (Lower(window->className.c_str()) == key)
            return FALSE;  // still in use
    }
    return state.classes.erase(key) != 0 ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (className == nullptr || IS_INTRESOURCE(className))
        return nullptr;
    SWindowState& state = State();
    const std::string title = windowName != nullptr ? windowName : "";
    HWND handle = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(state.mutex);
        auto found = state.classes.find(Lower(className));
        if (found == state.classes.end())
            return nullptr;
        if ((style & WS_CHILD) != 0 && parent != kDesktop && Find(parent) == nullptr)
            return nullptr;
        if (x == CW_USEDEFAULT) {
            x = 0;
            y = 0;
        }
        if (width == CW_USEDEFAULT) {
            width = 640;
            height = 480;
        }
        auto window = std::make_unique<CWindow>();
        handle = reinterpret_cast<HWND>(state.nextHandle);
        state.nextHandle += 0x10;
        window->handle = handle;
        window->className = found->second.name;
        window->proc = found->second.proc;
        window->classCursor = found->second.cursor;
        window->classIcon = found->second.icon;
        window->style = style & ~WS_VISIBLE;
        window->exStyle = exStyle;
        window->parent = parent != nullptr ? parent : kDesktop;
        window->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
        window->queue = CurrentQueue();
        if (Win32::StartSdl() && Win32::IsSdlThread()) {
            Uint32 flags = SDL_WINDOW_HIDDEN;
            if (!HasFrame(window->style))
                flags |= SDL_WINDOW_BORDERLESS;
            if ((window->style & WS_THICKFRAME) != 0)
                flags |= SDL_WINDOW_RESIZABLE;
            const RECT client = ClientScreenRect(*window);
            const int w = std::max<int>(1, client.right - client.left);
            const int h = std::max<int>(1, client.bottom - client.top);
            // Direct3D's OpenGL back end draws on the window itself.
            if (Win32::SdlOffersOpenGL())
                window->sdl = SDL_CreateWindow(title.c_str(), client.left, client.top, w, h, flags | SDL_WINDOW_OPENGL);
            if (window->sdl == nullptr)
                window->sdl = SDL_CreateWindow(title.c_str(), client.left, client.top, w, h, flags);
            if (window->sdl != nullptr)
                window->sdlId = SDL_GetWindowID(window->sdl);
            SWin32Picture icon;
            if (window->sdl != nullptr && Win32GetPicture(window->classIcon, icon))
                Win32::SetSdlWindowIcon(window->sdl, icon.bgra.data(), icon.width, icon.height, icon.width * 4);
        }
        state.windows.emplace(handle, std::move(window));
    }

    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className,
                         exStyle};
    if (CallProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL WINAPI DestroyWindow(HWND handle)
{
    SWindowState& state = State();
    {
        std::lock_guard<std::recursive_mutex> guard(state.mutex);
        if (Find(handle) == nullptr)
            return FALSE;
    }
    CallProcedure(handle, WM_DESTROY, 0, 0);
    std::unique_ptr<CWindow> window;
    {
        std::lock_guard<std::recursive_mutex> guard(state.mutex);
        auto found = state.windows.find(handle);
        if (found == state.windows.end())
            return TRUE;  // the procedure destroyed it already
        window = std::move(found->second);
        state.windows.erase(found);
        if (state.foreground == handle)
            state.foreground = nullptr;
        const bool anyVisible = std::any_of(state.windows.begin(), state.windows.end(),
                                            [](const auto& entry) { return entry.second->visible; });
        if (!anyVisible)
            state.active = false;
    }
    {
        std::lock_guard<std::mutex> guard(window->queue->mutex);
        auto& entries = window->queue->entries;
        for (auto entry = entries.begin(); entry != entries.end();) {
            if (entry->msg.hwnd == handle && !entry->reply)
                entry = entries.erase(entry);
            else
                ++entry;
        }
    }
    if (window->sdl != nullptr)
        SDL_DestroyWindow(window->sdl);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    return handle == kDesktop || Find(handle) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND handle, int command)
{
    bool wasVisible = false;
    bool sendShow = false;
    {
        std::lock_guard<std::recursive_mutex> guard(State().mutex);
        CWindow* window = Find(handle);
        if (window == nullptr)
            return FALSE;
        wasVisible = window->visible;
        if (command == SW_HIDE) {
            window->visible = false;
            if (window->sdl != nullptr)
                SDL_HideWindow(window->sdl);
            if (State().foreground == handle)
                State().foreground = nullptr;
            sendShow = wasVisible;
        } else {
            window->visible = true;
            if (window->sdl != nullptr) {
                SDL_ShowWindow(window->sdl);
                if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
                    SDL_MinimizeWindow(window->sdl);
                else if (command == SW_RESTORE)
                    SDL_RestoreWindow(window->sdl);
            }
            const bool activates = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA &&
                                   command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
            // As a desktop does, a window shown for the first time gets the keyboard.
            if (activates && (!window->shown || State().foreground != handle)) {
                if (window->sdl != nullptr)
                    SDL_RaiseWindow(window->sdl);
                Activate(handle);
            }
            window->shown = true;
            sendShow = !wasVisible;
        }
    }
    if (sendShow)
        CallProcedure(handle, WM_SHOWWINDOW, command != SW_HIDE ? TRUE : FALSE, 0);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND handle)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = Find(handle);
    return window != nullptr && window->visible ? TRUE : FALSE;
}

BOOL WINAPI SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WINDOWPOS pos{};
    {
        std::lock_guard<std::recursive_mutex> guard(State().mutex);
        CWindow* window = Find(handle);
        if (window == nullptr)
            return FALSE;
        const RECT oldClient = ClientScreenRect(*window);
        RECT rect = window->rect;
        if ((flags & SWP_NOMOVE) == 0) {
            rect.right = x + (rect.right - rect.left);
            rect.bottom = y + (rect.bottom - rect.top);
            rect.left = x;
            rect.top = y;
        }
        if ((flags & SWP_NOSIZE) == 0) {
            rect.right = rect.left + std::max(0, cx);
            rect.bottom = rect.top + std::max(0, cy);
        }
        window->rect = rect;
        const RECT client = ClientScreenRect(*window);
        PlaceSdlWindow(*window);
        if (window->sdl != nullptr && (flags & SWP_NOZORDER) == 0) {
            if (insertAfter == HWND_TOPMOST)
                SDL_SetWindowAlwaysOnTop(window->sdl, SDL_TRUE);
            else if (insertAfter == HWND_NOTOPMOST)
                SDL_SetWindowAlwaysOnTop(window->sdl, SDL_FALSE);
        }
        UINT changed = flags;
        if (client.left == oldClient.left && client.top == oldClient.top)
            changed |= SWP_NOMOVE;
        if (client.right - client.left == oldClient.right - oldClient.left &&
            client.bottom - client.top == oldClient.bottom - oldClient.top)
            changed |= SWP_NOSIZE;
        pos = WINDOWPOS{handle, insertAfter, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        changed};
    }
    if ((flags & SWP_SHOWWINDOW) != 0)
        ShowWindow(handle, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    if ((flags & SWP_HIDEWINDOW) != 0)
        ShowWindow(handle, SW_HIDE);
    SendMessageA(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND handle, const RECT*, BOOL)
{
    // Nothing is drawn through GDI; only the handle is checked.
    return handle == nullptr || IsWindow(handle) ? TRUE : FALSE;
}

LONG WINAPI GetWindowLongA(HWND handle, int index)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = Find(handle);
    if (window == nullptr)
        return 0;
    if (index == GWL_STYLE)
        return LONG(window->style | (window->visible ? WS_VISIBLE : 0));
    if (index == GWL_EXSTYLE)
        return LONG(window->exStyle);
    return 0;
}

LONG WINAPI SetWindowLongA(HWND handle, int index, LONG value)
{
    bool show = false;
    LONG previous = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(State().mutex);
        CWindow* window = Find(handle);
        if (window == nullptr)
            return 0;
        if (index == GWL_EXSTYLE) {
            previous = LONG(window->exStyle);
            window->exStyle = DWORD(value);
            return previous;
        }
        if (index != GWL_STYLE)
            return 0;
        previous = LONG(window->style | (window->visible ? WS_VISIBLE : 0));
        window->style = DWORD(value) & ~WS_VISIBLE;
        show = (DWORD(value) & WS_VISIBLE) != 0 && !window->visible;
        if (window->sdl != nullptr) {
            SDL_SetWindowBordered(window->sdl, HasFrame(window->style) ? SDL_TRUE : SDL_FALSE);
            PlaceSdlWindow(*window);
        }
    }
    if (show)
        ShowWindow(handle, SW_SHOWNA);
    return previous;
}

HWND WINAPI GetDesktopWindow()
{
    return kDesktop;
}

HWND WINAPI GetAncestor(HWND handle, UINT flags)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    CWindow* window = Find(handle);
    if (window == nullptr)
        return nullptr;
    if (flags == GA_PARENT)
        return (window->style & WS_CHILD) != 0 ? window->parent : kDesktop;
    while ((window->style & WS_CHILD) != 0) {
        CWindow* parent = Find(window->parent);
        if (parent == nullptr)
            break;
        window = parent;
    }
    return window->handle;
}

HWND WINAPI GetForegroundWindow()
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    return State().foreground;
}

int WINAPI GetSystemMetrics(int index)
{
    int width = 0;
    int height = 0;
    if (index == SM_CXICON || index == SM_CYICON)
        return 32;
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    ScreenSize(width, height);
    return index == SM_CXSCREEN ? width : height;
}

void Win32CloseOnTerminationSignal(HWND window)
{
    // A flag raised for no window or an earlier one closes nothing new.
    terminationRaised.store(0);
    terminationWindow.store(window);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = window != nullptr ? &OnTerminationSignal : SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void Win32RaiseTerminationFlag()
{
    terminationRaised.store(1);
}

void Win32SetScreenSize(int width, int height)
{
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    State().screenWidth = width;
    State().screenHeight = height;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD)
{
    if (rect == nullptr)
        return FALSE;
    const RECT insets = FrameInsets(style);
    rect->left -= insets.left;
    rect->top -= insets.top + (menu ? 20 : 0);
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect)
{
    if (rect == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    if (handle == kDesktop) {
        int width = 0;
        int height = 0;
        ScreenSize(width, height);
        *rect = RECT{0, 0, width, height};
        return TRUE;
    }
    CWindow* window = Find(handle);
    if (window == nullptr)
        return FALSE;
    *rect = window->rect;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect)
{
    if (rect == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    if (handle == kDesktop)
        return GetWindowRect(handle, rect);
    CWindow* window = Find(handle);
    if (window == nullptr)
        return FALSE;
    const RECT client = ClientScreenRect(*window);
    *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) { return MoveByClientOrigin(handle, point, 1); }

BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point) { return MoveByClientOrigin(handle, point, -1); }

// ---------------------------------------------------------------------------
// Messages

BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CQueue> queue;
    if (handle == nullptr) {
        queue = CurrentQueue();
    } else {
        std::lock_guard<std::recursive_mutex> guard(State().mutex);
        CWindow* window = Find(handle);
        if (window == nullptr)
            return FALSE;
        queue = window->queue;
    }
    Push(queue, SEntry{MakeMessage(handle, message, wParam, lParam)});
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CQueue> queue;
    {
        std::lock_guard<std::recursive_mutex> guard(State().mutex);
        CWindow* window = Find(handle);
        if (window == nullptr)
            return 0;
        queue = window->queue;
    }
    if (queue == threadQueue)
        return CallProcedure(handle, message, wParam, lParam);
    SEntry entry{MakeMessage(handle, message, wParam, lParam)};
    entry.sent = ESent::Plain;
    entry.reply = std::make_shared<SReply>();
    std::shared_ptr<SReply> reply = entry.reply;
    Push(queue, std::move(entry));
    std::unique_lock<std::mutex> lock(reply->mutex);
    reply->done.wait(lock, [&] { return reply->answered; });
    return reply->result;
}

BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    if (message == nullptr)
        return FALSE;
    const std::shared_ptr<CQueue> queue = CurrentQueue();
    PostPendingTermination();
    Win32::PumpSdlEvents();
    DeliverSent(queue);
    // Made before the queue is locked: a message's cursor point takes other locks.
    MSG quit = MakeMessage(nullptr, WM_QUIT, 0, 0);
    std::lock_guard<std::mutex> guard(queue->mutex);
    for (auto entry = queue->entries.begin(); entry != queue->entries.end(); ++entry) {
        if (entry->sent != ESent::None || !Matches(entry->msg, window, filterMin, filterMax))
            continue;
        *message = entry->msg;
        if ((removeMessage & PM_REMOVE) != 0) {
            if (IsKeyDown(entry->msg.message)) {
                queue->takenKey = entry->msg;
                queue->takenText = entry->text;
            }
            queue->entries.erase(entry);
        }
        return TRUE;
    }
    if (queue->quit) {
        quit.wParam = WPARAM(queue->quitCode);
        *message = quit;
        if ((removeMessage & PM_REMOVE) != 0)
            queue->quit = false;
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    if (message == nullptr)
        return -1;
    if (window != nullptr && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(window))
        return -1;
    const std::shared_ptr<CQueue> queue = CurrentQueue();
    for (;;) {
        if (PeekMessageA(message, window, filterMin, filterMax, PM_REMOVE))
            return message->message == WM_QUIT ? FALSE : TRUE;
        std::unique_lock<std::mutex> lock(queue->mutex);
        const size_t seen = queue->entries.size();
        const auto changed = [&] { return queue->entries.size() != seen || queue->quit; };
        if (changed())
            continue;
        // SDL has no way to wake this wait, so its thread looks at SDL's
        // queue now and then; any other thread sleeps until a post.
        if (Win32::IsSdlThread() || terminationWindow.load() != nullptr)
            queue->arrived.wait_for(lock, std::chrono::milliseconds(10), changed);
        else
            queue->arrived.wait(lock, changed);
    }
}

BOOL WINAPI TranslateMessage(const MSG* message)
{
    if (message == nullptr || !IsKeyDown(message->message))
        return FALSE;
    const std::shared_ptr<CQueue> queue = CurrentQueue();
    std::u16string text;
    {
        std::lock_guard<std::mutex> guard(queue->mutex);
        if (SameMessage(queue->takenKey, *message)) {
            text = std::move(queue->takenText);
            queue->takenText.clear();
        }
    }
    if (text.empty()) {
        SDL_Keymod modifiers;
        {
            std::lock_guard<std::recursive_mutex> guard(State().mutex);
            modifiers = State().modifiers;
        }
        const char16_t character = CharacterOfKey(message->wParam, modifiers);
        if (character != 0)
            text.push_back(character);
    }
    const UINT charMessage = WM_CHAR;
    for (char16_t unit : text) {
        SEntry entry{MakeMessage(message->hwnd, charMessage, WPARAM(unit), message->lParam & 0xFFFFFF)};
        Push(queue, std::move(entry));
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message)
{
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos == nullptr)
            return 0;
        RECT client{};
        POINT origin{0, 0};
        if (!GetClientRect(handle, &client) || !ClientToScreen(handle, &origin))
            return 0;
        if ((pos->flags & SWP_NOMOVE) == 0)
            SendMessageA(handle, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
        if ((pos->flags & SWP_NOSIZE) == 0)
            SendMessageA(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
        return 0;
    }
    case WM_NCHITTEST: {
        RECT rect{};
        if (!GetWindowRect(handle, &rect))
            return HTNOWHERE;
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
            return HTNOWHERE;
        POINT point{x, y};
        RECT client{};
        ScreenToClient(handle, &point);
        GetClientRect(handle, &client);
        if (point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom)
            return HTCLIENT;
        return point.y < 0 ? HTCAPTION : HTNOWHERE;
    }
    case WM_SETCURSOR: {
        HCURSOR cursor = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(State().mutex);
            CWindow* window = Find(handle);
            if (window != nullptr)
                cursor = window->classCursor;
        }
        if (LOWORD(DWORD_PTR(lParam)) == HTCLIENT && cursor != nullptr) {
            SetCursor(cursor);
            return TRUE;
        }
        (void)wParam;
        return FALSE;
    }
    default:
        return 0;
    }
}

void WINAPI PostQuitMessage(int exitCode)
{
    const std::shared_ptr<CQueue> queue = CurrentQueue();
    {
        std::lock_guard<std::mutex> guard(queue->mutex);
        queue->quit = true;
        queue->quitCode = exitCode;
    }
    queue->arrived.notify_all();
}

HICON Win32GetWindowIcon(HWND handle)
{
    SWindowState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    const CWindow* window = Find(handle);
    return window != nullptr ? window->classIcon : nullptr;
}

bool Win32::IsPointerReturn(uint32_t sdlWindowId, int x, int y)
{
    POINT held{};
    if (!HoldsPointerAt(held))
        return false;
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    const CWindow* window = FindBySdlId(sdlWindowId);
    if (window == nullptr)
        return false;
    const RECT client = ClientScreenRect(*window);
    return client.left + x == held.x && client.top + y == held.y;
}
