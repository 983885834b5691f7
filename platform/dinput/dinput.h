// DirectInput 8: the system mouse and keyboard as polled devices, fed by
// SDL2's events through the Win32 window layer. The keyboard state is indexed
// by DirectInput scan code; the mouse reports relative motion since the last
// read, the wheel in units of 120 per notch and buttons 0 to 7. A press and
// release that both come between two reads show as held for one read. When
// a window of the program loses the focus every key and button reads
// released; on an X server the left, right and middle buttons follow the
// server's own pointer state, also on acquiring.
// Main thread only, like the window layer's SDL side.
#pragma once

#include "platform/win32/Unknwn.h"
#include "platform/win32/Win32Types.h"

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_PROPNOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x00000001u;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x00000002u;
constexpr DWORD DISCL_FOREGROUND = 0x00000004u;
constexpr DWORD DISCL_BACKGROUND = 0x00000008u;
constexpr DWORD DISCL_NOWINKEY = 0x00000010u;

// Property headers.
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
using LPCDIPROPHEADER = const DIPROPHEADER*;

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

// A data format: which state block GetDeviceState fills.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
};
using LPCDIDATAFORMAT = const DIDATAFORMAT*;

extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 bytes, 0x80 for a key that is down
extern const DIDATAFORMAT c_dfDIMouse2;    // DIMOUSESTATE2

struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};
// The size GetDeviceState takes for c_dfDIMouse2: three LONGs and eight bytes.
constexpr DWORD kDIMouseState2Size = 20;

extern const GUID GUID_SysMouse;
extern const GUID GUID_SysKeyboard;
extern const GUID DIPROP_BUFFERSIZE;
extern const IID IID_IDirectInput8A;
extern const IID IID_IDirectInputDevice8A;

// Scan codes of the keys the system names.
constexpr BYTE DIK_ESCAPE = 0x01;
constexpr BYTE DIK_1 = 0x02;
constexpr BYTE DIK_0 = 0x0B;
constexpr BYTE DIK_Q = 0x10;
constexpr BYTE DIK_A = 0x1E;
constexpr BYTE DIK_Y = 0x15;
constexpr BYTE DIK_Z = 0x2C;
constexpr BYTE DIK_RETURN = 0x1C;
constexpr BYTE DIK_LCONTROL = 0x1D;
constexpr BYTE DIK_LSHIFT = 0x2A;
constexpr BYTE DIK_SPACE = 0x39;
constexpr BYTE DIK_F1 = 0x3B;
constexpr BYTE DIK_RCONTROL = 0x9D;
constexpr BYTE DIK_UP = 0xC8;

struct IDirectInputDevice8A : IUnknown {
    // Must come before Acquire; not while acquired.
    virtual HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT format) = 0;
    // Without a call the device reads in the background: its input counts
    // whichever window has the keyboard. A foreground device reads only while
    // its window is the foreground window.
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // DIPROP_BUFFERSIZE on the whole device; kept, the buffered reads are not offered.
    virtual HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) = 0;
    // DI_OK, or S_FALSE when already acquired; DIERR_OTHERAPPHASPRIO for a
    // foreground device whose window is not in front.
    virtual HRESULT STDMETHODCALLTYPE Acquire() = 0;
    // DI_OK, or S_FALSE when not acquired.
    virtual HRESULT STDMETHODCALLTYPE Unacquire() = 0;
    // DIERR_NOTACQUIRED when not acquired; DIERR_INPUTLOST (and the device is
    // no longer acquired) when a foreground device's window lost the keyboard.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) = 0;
};
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;

struct IDirectInput8A : IUnknown {
    // GUID_SysMouse or GUID_SysKeyboard; DIERR_DEVICENOTREG for others.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8A* result,
                                                   LPUNKNOWN outer) = 0;
};
using LPDIRECTINPUT8A = IDirectInput8A*;

// Version 0x0800 and IID_IDirectInput8A only; aggregation is not offered.
HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID riid, LPVOID* result,
                                  LPUNKNOWN outer);
