#include "platform/win32/Win32Sdl.h"

#include "platform/win32/Win32Log.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Win32 {
// The window side's share of every event (Win32Window.cpp).
void OnSdlEvent(const SDL_Event& event);
}  // namespace Win32

namespace {

struct SSdlState {
    std::once_flag started;
    bool running = false;
    bool display = false;
    int opengl = -1;  // unknown until asked
    // The window's cursor (the Win32 layer's SetCursor: a colour cursor or
    // the shared arrow) and the Direct3D device's own cursor, which covers
    // it while the device shows it.
    SDL_Cursor* arrow = nullptr;
    SDL_Cursor* windowCursor = nullptr;
    SDL_Cursor* deviceCursor = nullptr;
    bool deviceCursorShown = false;
    std::thread::id thread;
    std::vector<std::pair<Win32::SdlEventListener, void*>> listeners;
};

SSdlState& State()
{
    static SSdlState state;
    return state;
}

bool HasEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool TryStart(const char* driver)
{
    if (driver != nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0)
        return true;
    Win32Log(std::string("SDL video") + (driver != nullptr ? std::string(" (") + driver + ")" : std::string()) +
            " did not start: " + SDL_GetError());
    return false;
}

void Start()
{
    SSdlState& state = State();
    // The window layer's own loop stays in charge: no SDL signal handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetMainReady();
    bool started = false;
    if (HasEnvironment("SDL_VIDEODRIVER") || HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY"))
        started = TryStart(nullptr);
    if (!started)
        started = TryStart("offscreen") || TryStart("dummy");
    if (!started) {
        // Windows then live without SDL; posted messages still work.
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    state.display = driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    // Windows on a real screen are worth a line; the headless drivers are the quiet default.
    if (state.display)
        Win32Log(std::string("SDL video driver: ") + driver);
    state.thread = std::this_thread::get_id();
    state.running = true;
}

// A surface over rows of bytes B, G, R, A; null for no picture.
SDL_Surface* BgraSurface(const uint8_t* bgra, int width, int height, int pitch)
{
    if (bgra == nullptr || width <= 0 || height <= 0)
        return nullptr;
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bgra), width, height, 32, pitch,
                                              SDL_PIXELFORMAT_ARGB8888);
}

SDL_Cursor* ColorCursor(const uint8_t* bgra, int width, int height, int pitch, int hotX, int hotY)
{
    // SDL copies the pixels: the surface may go right after.
    SDL_Surface* image = BgraSurface(bgra, width, height, pitch);
    if (image == nullptr)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    return cursor;
}

void ShowChosenCursor(SSdlState& state)
{
    SDL_Cursor* shown = state.deviceCursorShown && state.deviceCursor != nullptr ? state.deviceCursor
                                                                                 : state.windowCursor;
    SDL_SetCursor(shown != nullptr ? shown : SDL_GetDefaultCursor());
}

// The cursor into its place; the one it replaces is freed once the cursor
// to show is set, unless it is the shared arrow.
void PutCursor(SDL_Cursor* SSdlState::*place, SDL_Cursor* cursor)
{
    SSdlState& state = State();
    SDL_Cursor* previous = std::exchange(state.*place, cursor);
    ShowChosenCursor(state);
    if (previous != nullptr && previous != cursor && previous != state.arrow)
        SDL_FreeCursor(previous);
}

bool PutColorCursor(SDL_Cursor* SSdlState::*place, const uint8_t* bgra, int width, int height, int pitch, int hotX,
                    int hotY)
{
    if (!Win32::IsSdlThread())
        return false;
    SDL_Cursor* cursor = ColorCursor(bgra, width, height, pitch, hotX, hotY);
    if (cursor == nullptr)
        return false;
    PutCursor(place, cursor);
    return true;
}

}  // namespace

namespace Win32 {

bool StartSdl()
{
    SSdlState& state = State();
    std::call_once(state.started, &Start);
    return state.running;
}

bool IsSdlThread()
{
    SSdlState& state = State();
    return state.running && state.thread == std::this_thread::get_id();
}

bool HasDisplay()
{
    return StartSdl() && State().display;
}

bool SdlOffersOpenGL()
{
    SSdlState& state = State();
    if (!IsSdlThread())
        return false;
    if (state.opengl < 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        state.opengl = driver != nullptr && std::strcmp(driver, "dummy") != 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    }
    return state.opengl == 1;
}

bool SetSdlColorCursor(const uint8_t* bgra, int width, int height, int pitch, int hotX, int hotY)
{
    return PutColorCursor(&SSdlState::windowCursor, bgra, width, height, pitch, hotX, hotY);
}

bool SetSdlArrowCursor()
{
    if (!IsSdlThread())
        return false;
    SSdlState& state = State();
    if (state.arrow == nullptr)
        state.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (state.arrow == nullptr)
        return false;
    PutCursor(&SSdlState::windowCursor, state.arrow);
    return true;
}

bool SetSdlDeviceCursor(const uint8_t* bgra, int width, int height, int pitch, int hotX, int hotY)
{
    return PutColorCursor(&SSdlState::deviceCursor, bgra, width, height, pitch, hotX, hotY);
}

void SetSdlWindowIcon(SDL_Window* window, const uint8_t* bgra, int width, int height, int pitch)
{
    if (window == nullptr)
        return;
    // SDL copies the pixels.
    if (SDL_Surface* image = BgraSurface(bgra, width, height, pitch)) {
        SDL_SetWindowIcon(window, image);
        SDL_FreeSurface(image);
    }
}

void ShowSdlDeviceCursor(bool show)
{
    if (!IsSdlThread())
        return;
    SSdlState& state = State();
    if (state.deviceCursorShown == show)
        return;
    state.deviceCursorShown = show;
    ShowChosenCursor(state);
}

void PumpSdlEvents()
{
    if (!IsSdlThread())
        return;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        OnSdlEvent(event);
        // A listener may remove itself while it runs.
        const std::vector<std::pair<SdlEventListener, void*>> listeners = State().listeners;
        for (const auto& [listener, context] : listeners)
            listener(event, context);
    }
}

void AddSdlEventListener(SdlEventListener listener, void* context)
{
    State().listeners.emplace_back(listener, context);
}

void RemoveSdlEventListener(SdlEventListener listener, void* context)
{
    auto& listeners = State().listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), std::make_pair(listener, context)),
                    listeners.end());
}

}  // namespace Win32

namespace Win32 {

uint8_t ScanCodeFromSdl(int sdlScancode)
{
    static const std::pair<int, uint8_t> table[] = {
        {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
        {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
        {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
        {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
        {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
        {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
        {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
        {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
        {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
        {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_RGUI, 0xDC},
    };
    for (const auto& [sdl, code] : table) {
        if (sdl == sdlScancode)
            return code;
    }
    return 0;
}

}  // namespace Win32
