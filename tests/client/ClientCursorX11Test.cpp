// The program's cursors and icon on a real X server started by xvfb-run.
#include <gtest/gtest.h>

#include "client/ClientResources.h"
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Sdl.h"
#include "platform/win32/Win32Window.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/XServerRun.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// Leaves all messages to the default handling; the window only has to exist and carry the icon and
// the cursors.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Empties the queue without blocking, since PeekMessageA returns at once when no message is left.
void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

// The X server's current cursor as 0xAARRGGBB pixels (premultiplied), with
// its hot spot; waits for a shape of the size.
struct SServerCursor {
    // Zeros and an empty pixel list stand for a cursor that couldn't be read; a width of 0 then
    // fails the caller's test for 32 and it reads again.
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels;
};

SServerCursor ReadCursor(Display* display)
{
    SServerCursor cursor;
    // Waits until the server has handled this connection's earlier requests, so the image isn't
    // older than they are.
    XSync(display, False);
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        cursor.width = image->width;
        cursor.height = image->height;
        cursor.hotX = image->xhot;
        cursor.hotY = image->yhot;
        // XFixes delivers each pixel in an unsigned long, which is 64 bits wide on common 64-bit
        // systems, so the pixels are narrowed one by one instead of copied as a block.
        for (int i = 0; i < image->width * image->height; ++i)
            cursor.pixels.push_back(uint32_t(image->pixels[i]));
        XFree(image);
    }
    return cursor;
}

// Returns void because the fatal assertions and the skip macro leave the function with a plain
// return.
void CheckOnTheServer()
{
    DunmarchRegisterCompiledResources();
    HINSTANCE program = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = program;
    windowClass.hIcon = LoadIconA(program, MAKEINTRESOURCEA(101));
    windowClass.lpszClassName = "QxCursorClass";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND handle = CreateWindowExA(0, "QxCursorClass", "Cursors", WS_POPUP, 100, 100, 320, 240, GetDesktopWindow(),
                                  nullptr, program, nullptr);
    ASSERT_NE(handle, nullptr);
    SDL_Window* sdl = Win32::GetSdlWindow(handle);
    if (!Win32::HasDisplay() || sdl == nullptr)
        GTEST_SKIP() << "SDL found no X display";
    ShowWindow(handle, SW_SHOW);
    // A connection of its own beside SDL's, so the test sees what the server holds and not what
    // SDL believes it has set.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        GTEST_SKIP() << "the X server has no fixes extension";
    }
    EXPECT_EQ(Win32GetResourceId(Win32GetWindowIcon(handle)), 101);

    // The window's icon as the window manager reads it: width, height, pixels.
    SDL_SysWMinfo info;
    // SDL reads the version from the structure, so it must be filled in before the call.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(display, info.info.x11.window, iconAtom, 0, 4096, False, XA_CARDINAL, &type,
                                          &format, &count, &after, &data));
    ASSERT_NE(data, nullptr);
    // Xlib hands out 32-bit property data as an array of long, even where long has 64 bits, so the
    // data is read through that type.
    const long* icon = reinterpret_cast<const long*>(data);
    ASSERT_GE(count, 2u + 32u * 32u);
    EXPECT_EQ(icon[0], 32);
    EXPECT_EQ(icon[1], 32);
    SWin32Picture iconPicture;
    ASSERT_TRUE(Win32GetPicture(LoadIconA(program, MAKEINTRESOURCEA(101)), iconPicture));
    // Pixel 528, from row 16 and column 16. In the property it stands at index 530, after width
    // and height; in the picture its bytes start at 2112.
    const size_t middle = 16 * 32 + 16;
    EXPECT_EQ(uint32_t(icon[2 + middle]) & 0xFFFFFFu,
              uint32_t(iconPicture.bgra[4 * middle] | iconPicture.bgra[4 * middle + 1] << 8 |
                       iconPicture.bgra[4 * middle + 2] << 16));
    XFree(data);

    // The pointer over the window shows each cursor as drawn.
    SetCursorPos(200, 200);
    // Moves the server's pointer in root coordinates; 200, 200 lies inside the window, which
    // covers 100 to 420 across and 100 to 340 down.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 200, 200);
    XSync(display, False);
    // Remembers the shapes already seen. The change reaches the server with a delay, and the
    // previous cursor may have the same size and hot spot, so only a new shape ends the wait
    // early.
    std::set<std::vector<uint32_t>> shown;
    for (int id = 102; id <= 130; ++id) {
        SCOPED_TRACE(id);
        HCURSOR cursor = LoadCursorA(program, MAKEINTRESOURCEA(id));
        SWin32Picture picture;
        ASSERT_TRUE(Win32GetPicture(cursor, picture));
        SetCursor(cursor);
        Pump();
        SServerCursor onServer;
        // After two seconds the wait gives up and the checks below judge the last image read.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            SDL_PumpEvents();
            onServer = ReadCursor(display);
            if (onServer.width == 32 && onServer.hotX == picture.hotX && onServer.hotY == picture.hotY &&
                shown.count(onServer.pixels) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        EXPECT_EQ(onServer.width, 32);
        EXPECT_EQ(onServer.height, 32);
        EXPECT_EQ(onServer.hotX, picture.hotX);
        EXPECT_EQ(onServer.hotY, picture.hotY);
        // A fully solid pixel keeps its colour.
        for (size_t i = 0; i < onServer.pixels.size(); ++i) {
            // The server's pixels are multiplied by their alpha, which changes nothing at 0xFF.
            // Only the first such pixel is compared.
            if (picture.bgra[4 * i + 3] == 0xFF) {
                // Puts the bytes blue, green, red together as 0xAARRGGBB: 0x10, 0x20, 0x30 give
                // 0xFF302010.
                EXPECT_EQ(onServer.pixels[i], 0xFF000000u | picture.bgra[4 * i] | picture.bgra[4 * i + 1] << 8 |
                                                  picture.bgra[4 * i + 2] << 16);
                break;
            }
        }
        shown.insert(onServer.pixels);
    }
    // The ids 102 to 130 are 29 cursors, so this also demands that no two of them look alike.
    EXPECT_EQ(shown.size(), 29u);
    XCloseDisplay(display);
    // The window goes before its class, as a class can't be unregistered while a window of it
    // exists.
    DestroyWindow(handle);
    UnregisterClassA("QxCursorClass", program);
}

TEST(ClientCursorX11, TheProgramsCursorsAndIconShowOnTheServer)
{
    TestRunOnXServer(&CheckOnTheServer);
}

}  // namespace
