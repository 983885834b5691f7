// Test support: input and window events fed through SDL's own event queue,
// the way the platform layers take them, and a window of a class of the
// test's own.
#pragma once

#include "platform/win32/Win32Sdl.h"
#include "platform/win32/Win32Window.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Tests run headless (SDL's offscreen driver), also on a desktop, unless a
// case asks for a real X server itself.
inline const bool testVideoHeadless = [] {
    if (std::getenv("DUNMARCH_TEST_X11") == nullptr) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    return true;
}();

inline void TestPushKey(HWND window, SDL_Scancode scancode, bool down, Uint16 modifiers = KMOD_NONE)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = Win32::GetSdlWindowId(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

inline void TestPushText(HWND window, const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = Win32::GetSdlWindowId(window);
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

inline void TestPushWindowEvent(HWND window, SDL_WindowEventID id, Sint32 data1 = 0, Sint32 data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = Win32::GetSdlWindowId(window);
    event.window.event = Uint8(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    SDL_PushEvent(&event);
}

inline void TestPushButton(HWND window, Uint8 button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = Win32::GetSdlWindowId(window);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    SDL_PushEvent(&event);
}

// Position in client coordinates, motion relative to the last event.
inline void TestPushMotion(HWND window, Sint32 x, Sint32 y, Sint32 dx, Sint32 dy)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = Win32::GetSdlWindowId(window);
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    SDL_PushEvent(&event);
}

// The wheel in units of 120 per notch, as a smooth wheel reports fractions.
inline void TestPushWheel(HWND window, int units, bool flipped = false)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = Win32::GetSdlWindowId(window);
    event.wheel.preciseY = float(units) / 120.0f;
    event.wheel.y = units / 120;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

// A window class registered for one test and a window of it, both gone
// with the object.
class CTestWindow {
public:
    CTestWindow(const char* className, WNDPROC procedure, DWORD style, int x, int y, int width, int height)
        : className(className)
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_CLASSDC;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        atom = RegisterClassExA(&windowClass);
        window = CreateWindowExA(0, className, "Test", style, x, y, width, height, GetDesktopWindow(), nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    }
    ~CTestWindow()
    {
        if (window != nullptr)
            DestroyWindow(window);
        UnregisterClassA(className.c_str(), GetModuleHandleA(nullptr));
    }
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    HWND Handle() const { return window; }
    ATOM Atom() const { return atom; }

private:
    std::string className;
    ATOM atom = 0;
    HWND window = nullptr;
};

// Takes every posted message off the calling thread's queue.
inline void TestDrainMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}
