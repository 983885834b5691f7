// The keyboard and mouse on a real X server started by xvfb-run, driven by
// the server's own test input: motion under a locked cursor, taps shorter
// than a poll, and buttons that change while another window has the focus.
// Skipped when no X server can be started or it has no test input.
#include "platform/dinput/dinput.h"
#include "platform/win32/Win32Cursor.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/XServerRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#ifdef DUNMARCH_TEST_XTEST
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace {

#ifdef DUNMARCH_TEST_XTEST

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Takes window messages (and with them SDL's events) until the predicate
// holds or two seconds have passed.
bool PumpUntil(const std::function<bool()>& predicate)
{
    // Steady, so a change of the wall clock can neither shorten nor stretch the two seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        // Tested only once the queue is empty, so it sees what all messages so far have led to. A
        // predicate may run many times, and the ones below that add up motion depend on each call
        // seeing only what is new.
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last try, since the deadline can pass during the sleep, just after the awaited state came
    // about.
    return predicate();
}

// Waits until SDL's queue holds an event of the type, without taking it.
bool WaitForQueued(Uint32 type)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        // Pumping brings events from the X connection into SDL's queue and the peek leaves them
        // there. PumpUntil would not do here: it takes the events, and a device read would already
        // use up the tap under test.
        SDL_PumpEvents();
        SDL_Event event;
        if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, type, type) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Plays the part of the user, over a second connection to the X server beside SDL's own. Requests
// gather in Xlib's buffer until Sync, or a call that needs an answer, sends them. Check Usable()
// first: the other methods use the connection and the window without looking.
class CXInput {
public:
    CXInput(HWND handle) : handle(handle)
    {
        display = XOpenDisplay(nullptr);
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        // Closed and cleared at once without the extension, so that Usable() says no and the
        // destructor does not close it again.
        if (display != nullptr && !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
            XCloseDisplay(display);
            display = nullptr;
        }
        SDL_SysWMinfo info;
        // SDL reads the version from the structure before filling it and refuses the call when it
        // is not set. The subsystem is checked too, as the X11 member of the union means nothing
        // under another video driver.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(Win32::GetSdlWindow(handle), &info) && info.subsystem == SDL_SYSWM_X11)
            own = info.info.x11.window;
    }
    ~CXInput()
    {
        if (display == nullptr)
            return;
        // Only the window made here is destroyed; `own` belongs to SDL. It has to go before the
        // connection it was made on.
        if (other != 0)
            XDestroyWindow(display, other);
        XCloseDisplay(display);
    }
    // A copy would destroy the window and close the connection a second time.
    CXInput(const CXInput&) = delete;
    CXInput& operator=(const CXInput&) = delete;

    bool Usable() const { return display != nullptr && own != 0; }

    // The keyboard focus to the program's window or to a window of another
    // client beside it, with the pointer moved over that window.
    void FocusOwn() { Focus(own, 260, 220); }
    void FocusOther()
    {
        // Made at the first call and kept for later ones. It spans x 600 to 700 and y 100 to 200,
        // clear of the test window at 100 to 420, so (650, 150) is its middle as (260, 220) is the
        // test window's.
        if (other == 0) {
            other = XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 100, 100, 100, 0, 0, 0);
            SetMapped(other, true);
        }
        Focus(other, 650, 150);
    }

    void Hide() { SetMapped(own, false); }
    void Show() { SetMapped(own, true); }

    void Move(int dx, int dy) { XTestFakeRelativeMotionEvent(display, dx, dy, 0); }
    void Button(unsigned int button, bool down) { XTestFakeButtonEvent(display, button, down ? True : False, 0); }
    void Key(KeySym key, bool down)
    {
        // The server takes key codes, not symbols, so the symbol is looked up in the current
        // keyboard mapping.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, 0);
    }
    // Returns once the server has handled every request sent so far. The events they cause travel
    // to SDL on its own connection and may arrive later, which is why callers still poll.
    void Sync() { XSync(display, False); }

    // Where the X server has the pointer.
    POINT Pointer()
    {
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
        return POINT{rootX, rootY};
    }

private:
    void SetMapped(Window window, bool mapped)
    {
        if (mapped)
            XMapWindow(display, window);
        else
            XUnmapWindow(display, window);
        // Mapping can go through a window manager and finish later than the request, so the server
        // is asked until it agrees. Callers count on this: giving the focus to a window that is
        // not viewable is an X error.
        XWindowAttributes attributes{};
        do {
            XSync(display, False);
            XGetWindowAttributes(display, window, &attributes);
        } while ((attributes.map_state == IsViewable) != mapped);
    }

    void Focus(Window window, int x, int y)
    {
        // The pointer moves as well as the focus, because button events go to the window under the
        // pointer, whatever has the keyboard. Screen -1 means the one the pointer is on.
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }

    HWND handle;
    Display* display = nullptr;
    // The X window behind SDL's, borrowed; 0 when SDL does not run on X11.
    Window own = 0;
    // 0 until FocusOther first needs it.
    Window other = 0;
};

// Gives a device that is set up but not yet acquired, since the data format has to be set before
// Acquire. The foreground level is what makes input get lost when the focus leaves. The caller
// releases it.
IDirectInputDevice8A* MakeDevice(IDirectInput8A* input, const GUID& kind, const DIDATAFORMAT& format, HWND window)
{
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(DI_OK, input->CreateDevice(kind, &device, nullptr));
    if (device == nullptr)
        return nullptr;
    EXPECT_EQ(DI_OK, device->SetDataFormat(&format));
    EXPECT_EQ(DI_OK, device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
    return device;
}

// Motion is relative: each read gives what came since the one before and uses it up, so callers
// add the reads together.
DIMOUSESTATE2 ReadMouse(IDirectInputDevice8A* mouse)
{
    DIMOUSESTATE2 state{};
    EXPECT_EQ(DI_OK, mouse->GetDeviceState(kDIMouseState2Size, &state));
    return state;
}

void CheckOnTheServer()
{
    CTestWindow window("QxInputClass", &Procedure, WS_POPUP, 100, 100, 320, 240);
    const HWND handle = window.Handle();
    if (!Win32::HasDisplay() || Win32::GetSdlWindow(handle) == nullptr)
        GTEST_SKIP() << "SDL found no X display";
    ShowWindow(handle, SW_SHOW);
    CXInput x(handle);
    if (!x.Usable())
        GTEST_SKIP() << "the X server has no test input extension";
    x.FocusOwn();
    // A foreground device can only be acquired while its window is in front, so the focus must
    // have arrived first.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == handle; }));

    void* created = nullptr;
    ASSERT_EQ(DI_OK, DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &created,
                                        nullptr));
    IDirectInput8A* input = static_cast<IDirectInput8A*>(created);
    IDirectInputDevice8A* mouse = MakeDevice(input, GUID_SysMouse, c_dfDIMouse2, handle);
    IDirectInputDevice8A* keyboard = MakeDevice(input, GUID_SysKeyboard, c_dfDIKeyboard, handle);
    ASSERT_NE(nullptr, mouse);
    ASSERT_NE(nullptr, keyboard);
    ASSERT_EQ(DI_OK, mouse->Acquire());
    ASSERT_EQ(DI_OK, keyboard->Acquire());

    {
        SCOPED_TRACE("a cursor locked at one point still reports every unit of motion");
        POINT at{};
        GetCursorPos(&at);
        // The right and bottom edges of a RECT lie outside it, so this one holds a single point.
        const RECT lock{at.x, at.y, at.x + 1, at.y + 1};
        ClipCursor(&lock);
        // Thrown away: it clears motion left from moving the pointer onto the window, so the sums
        // start from nothing.
        ReadMouse(mouse);
        // Apart in time: SDL takes equal raw moves with one time stamp for
        // one move reported twice.
        for (int i = 0; i < 3; ++i) {
            x.Move(30, 0);
            x.Sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        LONG totalX = 0;
        LONG totalY = 0;
        PumpUntil([&] {
            const DIMOUSESTATE2 state = ReadMouse(mouse);
            totalX += state.lX;
            totalY += state.lY;
            // Three moves of 30 make 90. Stopping at "at least" lets an excess end the wait too,
            // and the exact check below then reports it.
            return totalX >= 90;
        });
        // Anything late would come within a few more polls.
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const DIMOUSESTATE2 state = ReadMouse(mouse);
            totalX += state.lX;
            totalY += state.lY;
        }
        EXPECT_EQ(90, totalX);
        EXPECT_EQ(0, totalY);
        POINT still{};
        GetCursorPos(&still);
        EXPECT_EQ(at.x, still.x);
        EXPECT_EQ(at.y, still.y);
        // The held pointer stays visible at its point.
        EXPECT_EQ(SDL_FALSE, SDL_GetRelativeMouseMode());
        EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
        // Asked of the server over the other connection, to show that the real pointer is held and
        // not just the position the program is told.
        const POINT held = x.Pointer();
        EXPECT_EQ(at.x, held.x);
        EXPECT_EQ(at.y, held.y);
        // Let go, the cursor stays where it was held, and nothing moved it.
        ClipCursor(nullptr);
        totalX = totalY = 0;
        for (int i = 0; i < 10; ++i) {
            // One round of messages without a wait, since the predicate holds at once.
            PumpUntil([] { return true; });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const DIMOUSESTATE2 state = ReadMouse(mouse);
            totalX += state.lX;
            totalY += state.lY;
        }
        EXPECT_EQ(0, totalX);
        EXPECT_EQ(0, totalY);
        GetCursorPos(&still);
        EXPECT_EQ(at.x, still.x);
        EXPECT_EQ(at.y, still.y);
        const POINT pointer = x.Pointer();
        EXPECT_EQ(at.x, pointer.x);
        EXPECT_EQ(at.y, pointer.y);
    }

    {
        SCOPED_TRACE("a click and a key tap that both fall between two polls read as one press");
        x.Button(1, true);
        x.Button(1, false);
        x.Key(XK_a, true);
        x.Key(XK_a, false);
        x.Sync();
        // The releases are sent after the presses, so once both are queued the whole tap is there,
        // and no device read has come between.
        ASSERT_TRUE(WaitForQueued(SDL_MOUSEBUTTONUP));
        ASSERT_TRUE(WaitForQueued(SDL_KEYUP));
        // The first read must still show the press although the button is already up; the second
        // shows the release.
        EXPECT_EQ(0x80, ReadMouse(mouse).rgbButtons[0]);
        EXPECT_EQ(0x00, ReadMouse(mouse).rgbButtons[0]);
        BYTE keys[256];
        ASSERT_EQ(DI_OK, keyboard->GetDeviceState(sizeof(keys), keys));
        EXPECT_EQ(0x80, keys[DIK_A]);
        ASSERT_EQ(DI_OK, keyboard->GetDeviceState(sizeof(keys), keys));
        EXPECT_EQ(0x00, keys[DIK_A]);
    }

    // The focus goes to the other window; the device finds its input lost.
    const auto leave = [&] {
        x.FocusOther();
        EXPECT_TRUE(PumpUntil([&] {
            DIMOUSESTATE2 state{};
            // Read directly, as ReadMouse would record a failure for the very result awaited here.
            return mouse->GetDeviceState(kDIMouseState2Size, &state) != DI_OK;
        }));
    };
    const auto comeBack = [&] {
        x.FocusOwn();
        EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == handle; }));
        // A device that lost its input stays lost until it is acquired again.
        EXPECT_EQ(DI_OK, mouse->Acquire());
    };

    {
        SCOPED_TRACE("a button pressed in the window and let go elsewhere reads released after the focus returns");
        // X counts left, middle, right from 1, while DirectInput has left, right, middle from 0,
        // so X button 3 is rgbButtons[1].
        x.Button(3, true);
        x.Sync();
        EXPECT_TRUE(PumpUntil([&] { return ReadMouse(mouse).rgbButtons[1] == 0x80; }));
        leave();
        // Hidden, the window loses the pointer, so the release goes elsewhere.
        x.Hide();
        x.Button(3, false);
        // Shown before the focus is given back, because only a viewable window can take it.
        x.Show();
        comeBack();
        // One read with no polling: the old press must be gone by the first read after Acquire.
        EXPECT_EQ(0x00, ReadMouse(mouse).rgbButtons[1]);
    }

    {
        SCOPED_TRACE("a button pressed in another window and held reads down after the focus returns, then up");
        leave();
        // The pointer is over the other client's window, so the press is not made in the test
        // window; the device has to find the held button when the focus returns.
        x.Button(1, true);
        x.Sync();
        comeBack();
        EXPECT_EQ(0x80, ReadMouse(mouse).rgbButtons[0]);
        x.Button(1, false);
        x.Sync();
        EXPECT_TRUE(PumpUntil([&] { return ReadMouse(mouse).rgbButtons[0] == 0x00; }));
    }

    keyboard->Release();
    mouse->Release();
    input->Release();
}

#endif

TEST(DInputX11, RealInputUnderALockedCursorShortTapsAndFocusChanges)
{
#ifdef DUNMARCH_TEST_XTEST
    TestRunOnXServer(&CheckOnTheServer);
#else
    GTEST_SKIP() << "built without the X test input library";
#endif
}

}  // namespace
