// The SDL side of the Win32 window layer, for the other platform layers
// (DirectInput, Direct3D) and for tests. Not for game code.
// SDL runs on the thread that first needed it; only that thread takes SDL's
// events. Every event taken goes to the window side (messages) and then to
// each listener.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>

union SDL_Event;
struct SDL_Window;

namespace Win32 {

// Starts SDL's video and events once. Without a display (no DISPLAY and no
// WAYLAND_DISPLAY, and no SDL_VIDEODRIVER chosen) it uses the offscreen
// driver, then the dummy driver. False when SDL cannot start at all.
bool StartSdl();
bool IsSdlThread();
// True when SDL draws to a real display (not the offscreen or dummy driver).
bool HasDisplay();

// Takes every pending SDL event; nothing on another thread than SDL's.
void PumpSdlEvents();

using SdlEventListener = void (*)(const SDL_Event& event, void* context);
void AddSdlEventListener(SdlEventListener listener, void* context);
void RemoveSdlEventListener(SdlEventListener listener, void* context);

// Whether SDL's video driver can make OpenGL contexts (not the dummy
// driver); windows are then made for OpenGL.
bool SdlOffersOpenGL();

// The window's mouse cursor as a colour image: rows of bytes B, G, R, A,
// `pitch` bytes apart; or the system's arrow. False when SDL cannot make it.
bool SetSdlColorCursor(const uint8_t* bgra, int width, int height, int pitch, int hotX, int hotY);
bool SetSdlArrowCursor();
// The Direct3D device's own cursor, from the same rows: shown in place of
// the window's cursor while the device shows it, and hiding it gives the
// window's cursor back, never hiding that one.
bool SetSdlDeviceCursor(const uint8_t* bgra, int width, int height, int pitch, int hotX, int hotY);
void ShowSdlDeviceCursor(bool show);
// The window's icon from the same rows; nothing for no window or picture.
void SetSdlWindowIcon(SDL_Window* window, const uint8_t* bgra, int width, int height, int pitch);

// Null (or 0) for a window without an SDL window.
SDL_Window* GetSdlWindow(HWND window);
uint32_t GetSdlWindowId(HWND window);

}  // namespace Win32

namespace Win32 {

// The set-1 scan code of an SDL scancode, with 0x80 marking the extended
// keys: the code DirectInput names its keys by. 0 for keys without one.
uint8_t ScanCodeFromSdl(int sdlScancode);

}  // namespace Win32
