#include "input/CntrlDirectXMain.h"

#include "base/BaseTimer.h"
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Window.h"

#include <cstring>

namespace {

// DirectInput answers DIERR_INPUTLOST only while the device was taken from
// under it; a retry that keeps getting it must not hang the poll.
constexpr int32_t kMaxAcquireRetries = 8;

// The next counter of a key or button.
int32_t NextCounter(int32_t counter, bool down)
{
    if (down)
        return counter > 0 ? counter + 1 : 1;
    return counter > 0 ? -1 : 0;
}

float TimerTotal()
{
    return CBaseTimer::GetInstance()->GetTotalTime();
}

}  // namespace

const uint8_t CCntrlDirectXMain::kKeyScanCodes[kKeyCount] = {
    // 0-9: digits 0 to 9
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
    // 10-35: letters
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x2C, 0x15,
    // 36-47: F1 to F12
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,
    // 48-62: escape, tab, space, backspace, comma, period, the extra key, slash,
    // return, application, delete, insert, pause, home, end
    0x01, 0x0F, 0x39, 0x0E, 0x33, 0x34, 0x56, 0x35, 0x1C, 0xDD, 0xD3, 0xD2, 0xC5, 0xC7, 0xCF,
    // 63-71: minus, numeric-pad plus, equals, semicolon, apostrophe, grave,
    // backslash, brackets
    0x0C, 0x4E, 0x0D, 0x27, 0x28, 0x29, 0x2B, 0x1A, 0x1B,
    // 72-77: control, alt and shift, right before left
    0x9D, 0x1D, 0xB8, 0x38, 0x36, 0x2A,
    // 78-83: up, down, left, right, page up, page down
    0xC8, 0xD0, 0xCB, 0xCD, 0xC9, 0xD1,
    // 84-93: numeric pad 0 to 9
    0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49,
    // 94-100: numeric-pad plus, minus, multiply, divide, num lock, enter, comma
    0x4E, 0x4A, 0x37, 0xB5, 0x45, 0x9C, 0xB3,
};

CCntrlDirectXMain::CCntrlDirectXMain(HINSTANCE instance, HWND window, int32_t width, int32_t height,
                                     uint32_t flags)
    : flags(flags), window(window), instance(instance), clientWidth(width), clientHeight(height)
{
    screenCursor = (flags & kFlagScreenCursor) != 0;
    const float now = TimerTotal();
    for (float& time : releaseTime)
        time = now;
    CreateDevices(instance, window);
}

CCntrlDirectXMain::~CCntrlDirectXMain()
{
    ReleaseDevices();
}

void CCntrlDirectXMain::CreateDevices(HINSTANCE moduleInstance, HWND deviceWindow)
{
    // The results are not checked: a missing device leaves its pointer null
    // and the polls skip it.
    void* created = nullptr;
    if (FAILED(DirectInput8Create(moduleInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &created, nullptr)))
        return;
    directInput = static_cast<IDirectInput8A*>(created);

    DIPROPDWORD bufferSize{};
    bufferSize.diph.dwSize = sizeof(DIPROPDWORD);
    bufferSize.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    bufferSize.diph.dwObj = 0;
    bufferSize.diph.dwHow = DIPH_DEVICE;
    bufferSize.dwData = 256;

    const HWND parent = GetAncestor(deviceWindow, GA_PARENT);
    if ((flags & kFlagMouse) != 0 && SUCCEEDED(directInput->CreateDevice(GUID_SysMouse, &mouse, nullptr))) {
        mouse->SetDataFormat(&c_dfDIMouse2);
        if (parent == nullptr)
            mouse->SetCooperativeLevel(deviceWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        mouse->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph);
    }
    if ((flags & kFlagKeyboard) != 0 &&
        SUCCEEDED(directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr))) {
        keyboard->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph);
        keyboard->SetDataFormat(&c_dfDIKeyboard);
        if (parent == nullptr)
            keyboard->SetCooperativeLevel(deviceWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
        AcquireKeyboard(true);
    }
}

void CCntrlDirectXMain::ReleaseDevices()
{
    if (keyboard != nullptr) {
        keyboard->Release();
        keyboard = nullptr;
    }
    if (mouse != nullptr) {
        mouse->Unacquire();
        mouse->Release();
        mouse = nullptr;
    }
    if (directInput != nullptr) {
        directInput->Release();
        directInput = nullptr;
    }
}

void CCntrlDirectXMain::AcquireKeyboard(bool acquire)
{
    if ((flags & kFlagKeyboard) == 0 || keyboard == nullptr)
        return;
    if (!acquire) {
        --acquireCount;
        if (acquireCount >= 0)
            keyboard->Unacquire();
        return;
    }
    HRESULT result = keyboard->Acquire();
    if (result == DI_OK)
        ++acquireCount;
    for (int32_t retry = 0; acquireCount < 1 && result == DIERR_INPUTLOST && retry < kMaxAcquireRetries; ++retry) {
        result = keyboard->Acquire();
        if (result == DI_OK)
            ++acquireCount;
    }
}

void CCntrlDirectXMain::SetActive(bool newActive)
{
    AcquireKeyboard(newActive);
    active = newActive;
    focusLost = !newActive;
    if (newActive && mouse != nullptr)
        mouse->Acquire();
}

void CCntrlDirectXMain::SetClientSize(int32_t width, int32_t height)
{
    clientWidth = width;
    clientHeight = height;
}

void CCntrlDirectXMain::SetCursorOffset(int32_t x, int32_t y)
{
    cursorOffsetX = x;
    cursorOffsetY = y;
}

void CCntrlDirectXMain::Update()
{
    if ((flags & kFlagKeyboard) != 0)
        UpdateKeyboard();
    if ((flags & kFlagMouse) != 0 && mouse != nullptr)
        UpdateMouse();
    if ((flags & kFlagControllers) != 0)
        UpdateControllers();
}

void CCntrlDirectXMain::UpdateKeyboard()
{
    std::memset(keyboardBuffer, 0, sizeof(keyboardBuffer));
    if (acquireCount <= 0) {
        // While the keyboard cannot be had, no key reads as held.
        AcquireKeyboard(true);
        for (int32_t i = 0; i < kKeyCount; ++i)
            state[kStateKeys + i] = 0;
        return;
    }
    if (keyboard == nullptr)
        return;
    const HRESULT result = keyboard->GetDeviceState(sizeof(keyboardBuffer), keyboardBuffer);
    if (result == DI_OK) {
        for (int32_t i = 0; i < kKeyCount; ++i) {
            const bool down = (keyboardBuffer[kKeyScanCodes[i]] & 0x80) != 0;
            state[kStateKeys + i] = NextCounter(state[kStateKeys + i], down);
        }
    } else if (result == DIERR_INPUTLOST) {
        --acquireCount;
        AcquireKeyboard(true);
    }
}

void CCntrlDirectXMain::UpdateMouse()
{
    DIMOUSESTATE2 mouseState{};
    const HRESULT result = mouse->GetDeviceState(kDIMouseState2Size, &mouseState);
    if (result != DI_OK) {
        HRESULT acquired = mouse->Acquire();
        for (int32_t retry = 0; acquired == DIERR_INPUTLOST && retry < kMaxAcquireRetries; ++retry)
            acquired = mouse->Acquire();
        mouseState = DIMOUSESTATE2{};
    }

    const bool lost = result != DI_OK || focusLost;
    const float now = TimerTotal();
    for (int32_t i = 0; i < kButtonCount; ++i) {
        const bool down = (mouseState.rgbButtons[i] & 0x80) != 0;
        int32_t& counter = state[kStateButtons + i];
        state[kStateDoubleClicks + i] = 0;
        if (lost) {
            // Let go once, as no click: its release is not the first half of
            // a double click.
            if (counter > 0)
                heldAtLoss[i] = true;
            clickPending[i] = 0;
            counter = NextCounter(counter, false);
            continue;
        }
        if (heldAtLoss[i]) {
            heldAtLoss[i] = false;
            if (down && counter <= 0) {
                counter = 2;  // held on, not pressed again
                continue;
            }
        }
        counter = NextCounter(counter, down);
        if (counter == -1) {
            if (clickPending[i] == 0) {
                releaseTime[i] = now;
                clickPending[i] = 1;
            }
        } else if (down && clickPending[i] != 0) {
            if (doubleClickTime > now - releaseTime[i])
                state[kStateDoubleClicks + i] = 1;
            clickPending[i] = 0;
        }
    }

    state[kStateMotionX] = int32_t(float(mouseState.lX) * mouseScale);
    state[kStateMotionY] = int32_t(float(mouseState.lY) * mouseScale);
    const int32_t notches = mouseState.lZ / 120;
    state[kStateWheel] = notches;
    if (notches > 0) {
        state[kStateWheelUpRun] += 1;
        state[kStateWheelDownRun] = 0;
    } else if (notches == 0) {
        state[kStateWheelUpRun] = 0;
        state[kStateWheelDownRun] = 0;
    } else {
        state[kStateWheelUpRun] = 0;
        state[kStateWheelDownRun] += 1;
    }

    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    if (screenCursor) {
        state[kStateCursorX] = cursor.x;
        state[kStateCursorY] = cursor.y;
        active = true;
        return;
    }
    ScreenToClient(window, &cursor);
    cursor.x += cursorOffsetX;
    cursor.y += cursorOffsetY;
    state[kStateCursorX] = cursor.x;
    state[kStateCursorY] = cursor.y;
    active = cursor.x >= 0 && cursor.x <= clientWidth && cursor.y >= 0 && cursor.y <= clientHeight;
}

void CntrlCreateMain(HINSTANCE instance, HWND window, int32_t width, int32_t height, uint32_t flags)
{
    if (CCntrlMain::GetInstance() != nullptr)
        return;
    new CCntrlDirectXMain(instance, window, width, height, flags);
}
