#include "platform/dinput/dinput.h"

#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Sdl.h"
#include "platform/win32/Win32Window.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstring>

const DIDATAFORMAT c_dfDIKeyboard = {24, 16, 0x2, 256, 256};
const DIDATAFORMAT c_dfDIMouse2 = {24, 16, 0x2, kDIMouseState2Size, 11};

// {6F1D2B60-D5A0-11CF-BFC7-444553540000}
const GUID GUID_SysMouse = {0x6F1D2B60u, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {6F1D2B61-D5A0-11CF-BFC7-444553540000}
const GUID GUID_SysKeyboard = {0x6F1D2B61u, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Property 1 of the device properties.
const GUID DIPROP_BUFFERSIZE = {0x00000001u, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
// {BF798030-483A-4DA2-AA99-5D64ED369700}
const IID IID_IDirectInput8A = {0xBF798030u, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
// {54D41080-DC15-4833-A41B-748F73A38179}
const IID IID_IDirectInputDevice8A = {0x54D41080u, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};

static_assert(sizeof(DIMOUSESTATE2) == kDIMouseState2Size, "DIMOUSESTATE2 is three LONGs and eight bytes");

namespace {

constexpr LONG kWheelDelta = 120;

// The device's button index of an SDL mouse button: left, right, middle,
// then the further buttons.
int ButtonIndex(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return button >= SDL_BUTTON_X1 && button < SDL_BUTTON_X1 + 5 ? 3 + (button - SDL_BUTTON_X1) : -1;
    }
}

// SDL's masks of the device's buttons 0 to 2 (left, right, middle), the
// buttons an X server reports in its pointer state.
constexpr Uint32 kServerButtonMasks[3] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};

// A key or button: held or not by the events taken, and what the last read
// reported. A change that was undone before the next read (a click or a key
// tap shorter than a poll, or a let-go and press again) still shows for one
// read, so no press is lost between two polls.
struct SSwitch {
    bool down = false;
    bool shown = false;
    bool changed = false;

    void Set(bool now)
    {
        if (now != down) {
            down = now;
            changed = true;
        }
    }

    BYTE Read()
    {
        shown = changed && down == shown ? !shown : down;
        changed = false;
        return shown ? 0x80 : 0x00;
    }

    // Acquiring starts from the state as it is: the next read reports it,
    // not a change from what a read before the loss showed.
    void Forget()
    {
        changed = false;
        shown = down;
    }
};

// Only on an X server does SDL ask the server for the buttons; elsewhere its
// answer is its own record of the events, which may hold a release that never
// came.
bool ServerKnowsButtons()
{
    if (!Win32::HasDisplay())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

class CDevice final : public IDirectInputDevice8A {
public:
    explicit CDevice(bool mouse) : mouse(mouse) { Win32::AddSdlEventListener(&CDevice::OnEvent, this); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOwnInterface(static_cast<IDirectInputDevice8A*>(this), IID_IDirectInputDevice8A, riid, object);
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT newFormat) override
    {
        if (acquired)
            return DIERR_ACQUIRED;
        const LPCDIDATAFORMAT expected = mouse ? &c_dfDIMouse2 : &c_dfDIKeyboard;
        if (newFormat == nullptr || newFormat->dwDataSize != expected->dwDataSize)
            return DIERR_INVALIDPARAM;
        format = newFormat;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND newWindow, DWORD flags) override
    {
        const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0;
        const bool nonExclusive = (flags & DISCL_NONEXCLUSIVE) != 0;
        const bool front = (flags & DISCL_FOREGROUND) != 0;
        const bool back = (flags & DISCL_BACKGROUND) != 0;
        if (exclusive == nonExclusive || front == back || !IsWindow(newWindow))
            return DIERR_INVALIDPARAM;
        if (acquired)
            return DIERR_ACQUIRED;
        window = newWindow;
        foreground = front;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) override
    {
        if (header == nullptr || !(property == DIPROP_BUFFERSIZE))
            return DIERR_INVALIDPARAM;
        if (header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (acquired)
            return DIERR_ACQUIRED;
        bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE Acquire() override
    {
        if (format == nullptr)
            return DIERR_INVALIDPARAM;
        Win32::PumpSdlEvents();
        if (acquired)
            return DI_NOEFFECT;
        if (foreground && !InFront())
            return DIERR_OTHERAPPHASPRIO;
        acquired = true;
        motionX = motionY = wheel = 0;
        for (SSwitch& key : keys)
            key.Forget();
        for (SSwitch& button : buttons)
            button.Forget();
        ReadServerButtons();
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE Unacquire() override
    {
        if (!acquired)
            return DI_NOEFFECT;
        acquired = false;
        return DI_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) override
    {
        if (data == nullptr || format == nullptr || size != format->dwDataSize)
            return DIERR_INVALIDPARAM;
        Win32::PumpSdlEvents();
        if (!acquired)
            return DIERR_NOTACQUIRED;
        if (foreground && !InFront()) {
            acquired = false;
            return DIERR_INPUTLOST;
        }
        if (!mouse) {
            BYTE* state = static_cast<BYTE*>(data);
            for (int code = 0; code < 256; ++code)
                state[code] = keys[code].Read();
            return DI_OK;
        }
        ReadServerButtons();
        DIMOUSESTATE2* state = static_cast<DIMOUSESTATE2*>(data);
        state->lX = motionX;
        state->lY = motionY;
        state->lZ = wheel;
        for (int i = 0; i < 8; ++i)
            state->rgbButtons[i] = buttons[i].Read();
        motionX = motionY = wheel = 0;
        return DI_OK;
    }

private:
    ~CDevice() override { Win32::RemoveSdlEventListener(&CDevice::OnEvent, this); }

    bool InFront() const
    {
        const HWND front = GetForegroundWindow();
        return front != nullptr && front == GetAncestor(window, GA_ROOT);
    }

    // A release can go to another program's window (one that took the
    // pointer, or after ours was hidden); the X server still knows the truth.
    // Without the focus the server's buttons are another window's business.
    void ReadServerButtons()
    {
        if (!mouse || !ServerKnowsButtons() || !InFront())
            return;
        const Uint32 held = SDL_GetGlobalMouseState(nullptr, nullptr);
        for (int i = 0; i < 3; ++i)
            buttons[i].Set((held & kServerButtonMasks[i]) != 0);
    }

    static void OnEvent(const SDL_Event& event, void* context) { static_cast<CDevice*>(context)->Take(event); }

    void Take(const SDL_Event& event)
    {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Without the focus no release arrives: let go of everything, as
            // a device does that loses its input.
            for (SSwitch& key : keys)
                key.Set(false);
            for (SSwitch& button : buttons)
                button.Set(false);
            return;
        }
        if (!mouse) {
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                const uint8_t code = Win32::ScanCodeFromSdl(event.key.keysym.scancode);
                if (code != 0)
                    keys[code].Set(event.type == SDL_KEYDOWN);
            }
            return;
        }
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int index = ButtonIndex(event.button.button);
            if (index >= 0)
                buttons[index].Set(event.type == SDL_MOUSEBUTTONDOWN);
            return;
        }
        case SDL_MOUSEMOTION:
            // The warp that holds a locked pointer in place is no motion.
            if (acquired && !Win32::IsPointerReturn(event.motion.windowID, event.motion.x, event.motion.y)) {
                motionX += event.motion.xrel;
                motionY += event.motion.yrel;
            }
            return;
        case SDL_MOUSEWHEEL: {
            if (!acquired)
                return;
            // Fractions of a notch come from smooth wheels and touch pads.
            LONG amount = event.wheel.preciseY != 0.0f ? LONG(std::lround(event.wheel.preciseY * kWheelDelta))
                                                       : LONG(event.wheel.y) * kWheelDelta;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                amount = -amount;
            wheel += amount;
            return;
        }
        default:
            return;
        }
    }

    std::atomic<ULONG> references{1};
    const bool mouse;
    LPCDIDATAFORMAT format = nullptr;
    HWND window = nullptr;
    bool foreground = false;
    bool acquired = false;
    DWORD bufferSize = 0;
    SSwitch keys[256];
    SSwitch buttons[8];
    LONG motionX = 0;
    LONG motionY = 0;
    LONG wheel = 0;
};

class CDirectInput final : public IDirectInput8A {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOwnInterface(static_cast<IDirectInput8A*>(this), IID_IDirectInput8A, riid, object);
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8A* result, LPUNKNOWN outer) override
    {
        if (result == nullptr)
            return E_POINTER;
        *result = nullptr;
        if (outer != nullptr)
            return DIERR_NOINTERFACE;
        if (device == GUID_SysMouse)
            *result = new CDevice(true);
        else if (device == GUID_SysKeyboard)
            *result = new CDevice(false);
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }

private:
    ~CDirectInput() override = default;

    std::atomic<ULONG> references{1};
};

}  // namespace

HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* result, LPUNKNOWN outer)
{
    if (result == nullptr)
        return E_POINTER;
    *result = nullptr;
    if (version < DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (!(riid == IID_IDirectInput8A))
        return DIERR_NOINTERFACE;
    if (outer != nullptr)
        return DIERR_NOINTERFACE;
    // Input comes from SDL's events; they start with the window layer.
    Win32::StartSdl();
    *result = static_cast<IDirectInput8A*>(new CDirectInput());
    return DI_OK;
}
