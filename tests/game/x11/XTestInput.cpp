/*
 * Sends pointer, button and key input to the X server over one connection of its own, separate
 * from SDL's. Open has to succeed first, because the other calls except Close use the shared
 * display unchecked. Fake events may wait in that connection's buffer until Sync flushes them and
 * waits for the server.
 */
#include "tests/game/x11/XTestInput.h"

#include "platform/win32/Win32Sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xtestinput {

namespace {
Display* display = nullptr;
}

bool Open(HWND window)
{
    display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        Close();
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(Win32::GetSdlWindow(window), &info) || info.subsystem != SDL_SYSWM_X11) {
        Close();
        return false;
    }
    // For the camera test's 320 by 240 window at 100, 100 this is the middle: 100 + 160 and 100 +
    // 120.
    XTestFakeMotionEvent(display, -1, 260, 220, 0);
    XSetInputFocus(display, info.info.x11.window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return true;
}

void Close()
{
    if (display != nullptr)
        XCloseDisplay(display);
    display = nullptr;
}

void Button(unsigned int button, bool down)
{
    XTestFakeButtonEvent(display, button, down ? True : False, 0);
}

void Move(int dx, int dy)
{
    XTestFakeRelativeMotionEvent(display, dx, dy, 0);
}

void Letter(char letter, bool down)
{
    const char name[2] = {letter, '\0'};
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(name)), down ? True : False, 0);
}

void Sync()
{
    XSync(display, False);
}

}  // namespace xtestinput
