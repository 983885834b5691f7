// DirectInput 8 over SDL's events: the system keyboard by scan code, the
// mouse's buttons, motion and wheel, acquisition and lost input.
#include "platform/dinput/dinput.h"
#include "tests/support/SdlEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every message goes on to DefWindowProcA, so the test window adds no input handling of its own.
// The tests take their results from what the devices report, not from window messages.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each test its own shown window and its own DirectInput object. A test then calls Make to
// create the one device the fixture keeps, pushes SDL events at Handle() and reads the device
// state back.
class DInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<CTestWindow>("QxInputClass", &Procedure, WS_POPUP, 0, 0, 640, 480);
        ASSERT_NE(nullptr, window->Handle());
        ShowWindow(window->Handle(), SW_SHOW);
        // Showing the window can queue events of its own. They are drained before any device
        // exists, so that a test starts with only the events it pushes itself.
        TestDrainMessages();
        // The create call returns its interface through a void pointer, so a local takes the
        // result and is then cast, rather than passing the address of the typed member.
        void* created = nullptr;
        ASSERT_EQ(DI_OK, DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                            &created, nullptr));
        input = static_cast<IDirectInput8A*>(created);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so either pointer can
        // still be null here. The device goes before the object that created it, and the window
        // last, since a device may have been given its handle.
        if (device != nullptr)
            device->Release();
        if (input != nullptr)
            input->Release();
        window.reset();
        // Destroying the window can queue messages too. They are drained here so that the next
        // test does not receive them.
        TestDrainMessages();
    }

    // Creates the device and sets its data format, but leaves it unacquired, so that a test can
    // still set a cooperative level or a property first. The returned pointer is the fixture's
    // own, released in TearDown. Call it once per test: a second call would overwrite the first
    // pointer, which would then never be released. It uses EXPECT because ASSERT needs a function
    // returning void.
    IDirectInputDevice8A* Make(const GUID& kind, const DIDATAFORMAT& format)
    {
        EXPECT_EQ(DI_OK, input->CreateDevice(kind, &device, nullptr));
        EXPECT_EQ(DI_OK, device->SetDataFormat(&format));
        return device;
    }

    HWND Handle() const { return window->Handle(); }

    std::unique_ptr<CTestWindow> window;
    IDirectInput8A* input = nullptr;
    IDirectInputDevice8A* device = nullptr;
};

TEST(DInputCreate, OnlyVersionEightAndItsInterface)
{
    // Starts as a non-null value, so that finding null after the refused call proves the call
    // cleared it. The device pointer below uses the same trick.
    void* created = reinterpret_cast<void*>(1);
    EXPECT_EQ(DIERR_OLDDIRECTINPUTVERSION,
              DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &created, nullptr));
    EXPECT_EQ(nullptr, created);
    EXPECT_EQ(DIERR_NOINTERFACE, DirectInput8Create(nullptr, 0x0800, IID_IUnknown, &created, nullptr));
    ASSERT_EQ(DI_OK, DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &created, nullptr));
    IDirectInput8A* input = static_cast<IDirectInput8A*>(created);
    IDirectInputDevice8A* device = reinterpret_cast<IDirectInputDevice8A*>(1);
    // An interface id stands in for a device id that matches no device.
    EXPECT_EQ(DIERR_DEVICENOTREG, input->CreateDevice(IID_IDirectInput8A, &device, nullptr));
    EXPECT_EQ(nullptr, device);
    // Release returns the references left. Zero shows that the failed CreateDevice did not keep
    // one on the object.
    EXPECT_EQ(0u, input->Release());
}

TEST_F(DInputTest, TheKeyboardReadsKeysByScanCode)
{
    Make(GUID_SysKeyboard, c_dfDIKeyboard);
    BYTE keys[256];
    EXPECT_EQ(DIERR_NOTACQUIRED, device->GetDeviceState(sizeof(keys), keys));
    EXPECT_EQ(DI_OK, device->Acquire());
    EXPECT_EQ(S_FALSE, device->Acquire()) << "already acquired";
    // The keyboard format is 256 bytes, one per key code, so a buffer size of 20 is refused even
    // though the device is acquired.
    EXPECT_EQ(DIERR_INVALIDPARAM, device->GetDeviceState(20, keys));

    struct SCase {
        SDL_Scancode key;
        BYTE code;
    };
    // Covers plain keys and extended ones, whose code has the high bit set: keypad Enter is 0x9C,
    // the main Enter's 0x1C plus 0x80.
    const SCase cases[] = {
        {SDL_SCANCODE_A, DIK_A},         {SDL_SCANCODE_Z, DIK_Z},     {SDL_SCANCODE_Y, DIK_Y},
        {SDL_SCANCODE_RCTRL, DIK_RCONTROL}, {SDL_SCANCODE_UP, DIK_UP}, {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_KP_ENTER, 0x9C},   {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    };
    for (const SCase& c : cases) {
        TestPushKey(Handle(), c.key, true);
        ASSERT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));
        // Checks all 256 entries, so a key that also set a second code would fail. This depends on
        // the release at the end of each round, or the previous key would still read 0x80.
        for (int code = 0; code < 256; ++code)
            EXPECT_EQ(code == c.code ? 0x80 : 0x00, keys[code]) << SDL_GetScancodeName(c.key) << " " << code;
        TestPushKey(Handle(), c.key, false);
        ASSERT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));
        EXPECT_EQ(0x00, keys[c.code]);
    }
    EXPECT_EQ(DI_OK, device->Unacquire());
    // S_FALSE is a success code, so a caller testing with SUCCEEDED sees no error when it
    // unacquires twice.
    EXPECT_EQ(S_FALSE, device->Unacquire());
}

TEST_F(DInputTest, AForegroundDeviceLosesItsInputWithTheKeyboardFocus)
{
    Make(GUID_SysKeyboard, c_dfDIKeyboard);
    ASSERT_EQ(DI_OK, device->SetCooperativeLevel(Handle(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY));
    // Foreground and background exclude each other. The refused call must leave the earlier level
    // in force, since the lost input checked below depends on the device still being a foreground
    // one.
    EXPECT_EQ(DIERR_INVALIDPARAM, device->SetCooperativeLevel(Handle(), DISCL_FOREGROUND | DISCL_BACKGROUND));
    ASSERT_EQ(DI_OK, device->Acquire());
    BYTE keys[256];
    EXPECT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));

    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_LOST);
    // The order of these three calls matters. The loss is reported by one read only, the next says
    // the device is not acquired, and Acquire is refused while the focus is away.
    EXPECT_EQ(DIERR_INPUTLOST, device->GetDeviceState(sizeof(keys), keys));
    EXPECT_EQ(DIERR_NOTACQUIRED, device->GetDeviceState(sizeof(keys), keys)) << "a lost device is no longer held";
    EXPECT_EQ(DIERR_OTHERAPPHASPRIO, device->Acquire()) << "a retry loop on lost input ends";

    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_GAINED);
    // DI_OK rather than S_FALSE shows that the returning focus did not acquire the device by
    // itself. The program has to call Acquire again.
    EXPECT_EQ(DI_OK, device->Acquire());
    EXPECT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));
}

TEST_F(DInputTest, ABackgroundDeviceReadsWithoutTheFocus)
{
    Make(GUID_SysKeyboard, c_dfDIKeyboard);
    // No cooperative level was set, and the device then behaves as a background one: the focus
    // loss below neither loses it nor stops new key presses.
    ASSERT_EQ(DI_OK, device->Acquire());
    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_LOST);
    TestPushKey(Handle(), SDL_SCANCODE_Q, true);
    BYTE keys[256];
    ASSERT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));
    EXPECT_EQ(0x80, keys[DIK_Q]);
    TestPushKey(Handle(), SDL_SCANCODE_Q, false);
}

TEST_F(DInputTest, TheMouseReportsButtonsMotionAndWheelSinceTheLastRead)
{
    Make(GUID_SysMouse, c_dfDIMouse2);
    // The inner braces fill the header: its two sizes, object 0 and the whole device as the
    // target. The 256 is the value being set.
    DIPROPDWORD bufferSize{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 256};
    EXPECT_EQ(DI_OK, device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph));
    // The buffer size belongs to the whole device, so addressing it by object id is refused.
    bufferSize.diph.dwHow = DIPH_BYID;
    EXPECT_EQ(DIERR_INVALIDPARAM, device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph));
    ASSERT_EQ(DI_OK, device->Acquire());

    // The last two arguments are the relative motion, and these are what add up: 3 + 2 = 5 and -4
    // - 1 = -5. The wheel gives 240 + 100 = 340, so an amount that is not a multiple of 120 is
    // kept unrounded.
    TestPushMotion(Handle(), 10, 10, 3, -4);
    TestPushMotion(Handle(), 12, 9, 2, -1);
    TestPushWheel(Handle(), 240);
    TestPushWheel(Handle(), 100);
    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (Uint8 button : buttons)
        TestPushButton(Handle(), button, true);
    DIMOUSESTATE2 state{};
    ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
    EXPECT_EQ(5, state.lX);
    EXPECT_EQ(-5, state.lY);
    EXPECT_EQ(340, state.lZ);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0x80, state.rgbButtons[i]) << "button " << i;
    EXPECT_EQ(0x00, state.rgbButtons[5]);

    TestPushButton(Handle(), SDL_BUTTON_RIGHT, false);
    TestPushWheel(Handle(), -120, true);  // a flipped wheel turns the other way
    ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
    EXPECT_EQ(0, state.lX) << "motion counts from the last read";
    // Only the new turn counts: -120 flipped gives 120, not 340 + 120 = 460. Buttons differ from
    // the axes here, as the left one still reads down without a new event.
    EXPECT_EQ(120, state.lZ);
    EXPECT_EQ(0x80, state.rgbButtons[0]);
    EXPECT_EQ(0x00, state.rgbButtons[1]);
    for (Uint8 button : buttons)
        TestPushButton(Handle(), button, false);
    ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
}

// A key or a button changed between two reads: what each of the next reads
// shows for it.
struct SSwitchCase {
    const char* rule;
    bool heldBefore;
    std::vector<bool> changes;
    std::vector<BYTE> reads;
};

// The first read shows a change even if it was undone before the read, and later reads show the
// present state. In the third row the key is held, let go and pressed again: the first read gives
// 0x00 although the key is down, the second 0x80.
const SSwitchCase kSwitchCases[] = {
    {"a tap shorter than a poll reads held once", false, {true, false}, {0x80, 0x00, 0x00}},
    {"two taps between two reads read as one", false, {true, false, true, false}, {0x80, 0x00}},
    {"a let-go and press again reads released once", true, {false, true}, {0x00, 0x80, 0x80}},
    {"a press held on reads held", false, {true}, {0x80, 0x80}},
    {"a release reads released", true, {false}, {0x00, 0x00}},
};

TEST_F(DInputTest, AKeyChangedAndChangedBackBetweenReadsShowsForOneRead)
{
    Make(GUID_SysKeyboard, c_dfDIKeyboard);
    ASSERT_EQ(DI_OK, device->Acquire());
    BYTE keys[256];
    for (const SSwitchCase& c : kSwitchCases) {
        TestPushKey(Handle(), SDL_SCANCODE_Z, c.heldBefore);
        // Two reads settle the state. The first may still show a change left from this push or the
        // previous row, and the second must show heldBefore, or the row's expected reads would
        // mean nothing.
        ASSERT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));
        ASSERT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));
        ASSERT_EQ(c.heldBefore ? 0x80 : 0x00, keys[DIK_Z]) << c.rule;
        for (bool down : c.changes)
            TestPushKey(Handle(), SDL_SCANCODE_Z, down);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            ASSERT_EQ(DI_OK, device->GetDeviceState(sizeof(keys), keys));
            EXPECT_EQ(c.reads[i], keys[DIK_Z]) << c.rule << ", read " << i;
            // The remembered change belongs to one key, so a neighbour that was never pressed
            // stays up throughout.
            EXPECT_EQ(0x00, keys[DIK_A]) << c.rule;
        }
    }
}

// Runs the same table against a mouse button. The right button is entry 1 of rgbButtons, and entry
// 0, the left one, must stay untouched.
TEST_F(DInputTest, AButtonChangedAndChangedBackBetweenReadsShowsForOneRead)
{
    Make(GUID_SysMouse, c_dfDIMouse2);
    ASSERT_EQ(DI_OK, device->Acquire());
    DIMOUSESTATE2 state{};
    for (const SSwitchCase& c : kSwitchCases) {
        TestPushButton(Handle(), SDL_BUTTON_RIGHT, c.heldBefore);
        ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
        ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
        ASSERT_EQ(c.heldBefore ? 0x80 : 0x00, state.rgbButtons[1]) << c.rule;
        for (bool down : c.changes)
            TestPushButton(Handle(), SDL_BUTTON_RIGHT, down);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
            EXPECT_EQ(c.reads[i], state.rgbButtons[1]) << c.rule << ", read " << i;
            EXPECT_EQ(0x00, state.rgbButtons[0]) << c.rule;
        }
    }
}

TEST_F(DInputTest, LosingTheFocusLetsGoOfEveryKeyAndButton)
{
    struct SCase {
        const char* rule;
        DWORD level;  // 0: none set
    };
    const SCase cases[] = {
        {"a foreground device, read again after the focus returned", DISCL_NONEXCLUSIVE | DISCL_FOREGROUND},
        {"a background device", 0},
    };
    for (const SCase& c : cases) {
        // Both devices are needed at once and the fixture holds only one, so they are created here
        // and released at the end of each round.
        IDirectInputDevice8A* keyboard = nullptr;
        IDirectInputDevice8A* mouse = nullptr;
        ASSERT_EQ(DI_OK, input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr));
        ASSERT_EQ(DI_OK, input->CreateDevice(GUID_SysMouse, &mouse, nullptr));
        ASSERT_EQ(DI_OK, keyboard->SetDataFormat(&c_dfDIKeyboard));
        ASSERT_EQ(DI_OK, mouse->SetDataFormat(&c_dfDIMouse2));
        if (c.level != 0) {
            ASSERT_EQ(DI_OK, keyboard->SetCooperativeLevel(Handle(), c.level));
            ASSERT_EQ(DI_OK, mouse->SetCooperativeLevel(Handle(), c.level));
        }
        ASSERT_EQ(DI_OK, keyboard->Acquire());
        ASSERT_EQ(DI_OK, mouse->Acquire());
        TestPushKey(Handle(), SDL_SCANCODE_LSHIFT, true);
        TestPushButton(Handle(), SDL_BUTTON_LEFT, true);
        TestPushButton(Handle(), SDL_BUTTON_X2, true);
        BYTE keys[256];
        DIMOUSESTATE2 state{};
        ASSERT_EQ(DI_OK, keyboard->GetDeviceState(sizeof(keys), keys));
        ASSERT_EQ(DI_OK, mouse->GetDeviceState(kDIMouseState2Size, &state));
        ASSERT_EQ(0x80, keys[DIK_LSHIFT]) << c.rule;
        ASSERT_EQ(0x80, state.rgbButtons[0]) << c.rule;
        ASSERT_EQ(0x80, state.rgbButtons[4]) << c.rule;

        // The releases go to another program.
        TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_LOST);
        // Each foreground device reports its own loss and must be acquired again after the focus
        // returns. The background devices skip this and are read while the focus is still away.
        if (c.level != 0) {
            EXPECT_EQ(DIERR_INPUTLOST, keyboard->GetDeviceState(sizeof(keys), keys)) << c.rule;
            EXPECT_EQ(DIERR_INPUTLOST, mouse->GetDeviceState(kDIMouseState2Size, &state)) << c.rule;
            TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_GAINED);
            EXPECT_EQ(DI_OK, keyboard->Acquire()) << c.rule;
            EXPECT_EQ(DI_OK, mouse->Acquire()) << c.rule;
        }
        ASSERT_EQ(DI_OK, keyboard->GetDeviceState(sizeof(keys), keys)) << c.rule;
        ASSERT_EQ(DI_OK, mouse->GetDeviceState(kDIMouseState2Size, &state)) << c.rule;
        // No release was pushed for the key or the buttons, so these zeros can only come from the
        // focus loss.
        EXPECT_EQ(0x00, keys[DIK_LSHIFT]) << c.rule;
        EXPECT_EQ(0x00, state.rgbButtons[0]) << c.rule;
        EXPECT_EQ(0x00, state.rgbButtons[4]) << c.rule;

        // Returns the focus after the background round, which never did so itself.
        TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_GAINED);
        mouse->Release();
        keyboard->Release();
        TestDrainMessages();
    }
}

TEST_F(DInputTest, AButtonStillHeldWhenTheFocusReturnsReadsDownAtOnce)
{
    Make(GUID_SysMouse, c_dfDIMouse2);
    ASSERT_EQ(DI_OK, device->SetCooperativeLevel(Handle(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
    ASSERT_EQ(DI_OK, device->Acquire());
    TestPushButton(Handle(), SDL_BUTTON_LEFT, true);
    DIMOUSESTATE2 state{};
    ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
    ASSERT_EQ(0x80, state.rgbButtons[0]);
    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(DIERR_INPUTLOST, device->GetDeviceState(kDIMouseState2Size, &state));
    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(DI_OK, device->Acquire());
    // Found down again (on an X server from its pointer state): no read
    // says up in between.
    TestPushButton(Handle(), SDL_BUTTON_LEFT, true);
    // A let-go and press between two reads would normally read released once, as in kSwitchCases.
    // Here the first read must already say down, so the release caused by the focus loss must not
    // be carried past Acquire. The second read checks that the state holds.
    for (int read = 0; read < 2; ++read) {
        ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
        EXPECT_EQ(0x80, state.rgbButtons[0]) << "read " << read;
    }
    TestPushButton(Handle(), SDL_BUTTON_LEFT, false);
}

TEST_F(DInputTest, MotionWhileNotAcquiredIsNotReported)
{
    Make(GUID_SysMouse, c_dfDIMouse2);
    TestPushMotion(Handle(), 10, 10, 30, 30);
    // Handles the queued motion while the device is still unacquired. Otherwise the event could
    // wait in the queue until the read after Acquire and be counted there as new motion.
    Win32::PumpSdlEvents();
    ASSERT_EQ(DI_OK, device->Acquire());
    DIMOUSESTATE2 state{};
    ASSERT_EQ(DI_OK, device->GetDeviceState(kDIMouseState2Size, &state));
    EXPECT_EQ(0, state.lX);
    EXPECT_EQ(0, state.lY);
}

}  // namespace
