// The input service over DirectInput 8: the system keyboard and mouse, the
// cursor position from the window layer, double clicks timed against the
// base timer.
#pragma once

#include "input/CntrlMain.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

class CCntrlDirectXMain : public CCntrlMain {
public:
    static constexpr uint32_t kFlagMouse = 0x1;
    static constexpr uint32_t kFlagKeyboard = 0x2;
    static constexpr uint32_t kFlagControllers = 0x4;
    static constexpr uint32_t kFlagScreenCursor = 0x8;

    // The DirectInput scan code each engine key reads. The letters follow
    // the alphabetical order of a German layout, so 'y' (index 34) reads the
    // key at 0x2C and 'z' (index 35) the key at 0x15.
    static const uint8_t kKeyScanCodes[kKeyCount];

    CCntrlDirectXMain(HINSTANCE instance, HWND window, int32_t width, int32_t height, uint32_t flags);
    ~CCntrlDirectXMain() override;

    void Update() override;
    void SetMouseScale(float scale) override { mouseScale = scale; }
    void SetActive(bool active) override;
    void SetClientSize(int32_t width, int32_t height) override;
    void SetCursorOffset(int32_t x, int32_t y) override;
    void SetScreenCursor(bool on) override { screenCursor = on; }
    bool IsActive() const override { return active; }
    void SetDoubleClickTime(float seconds) override { doubleClickTime = seconds; }
    void SetIntegerSetting(int32_t value) override { integerSetting = value; }

    void CreateDevices(HINSTANCE instance, HWND window);
    void ReleaseDevices();
    void AcquireKeyboard(bool acquire);

    HWND GetWindow() const { return window; }
    HINSTANCE GetModuleInstance() const { return instance; }
    int32_t GetAcquireCount() const { return acquireCount; }
    float GetMouseScale() const { return mouseScale; }
    float GetDoubleClickTime() const { return doubleClickTime; }
    bool IsScreenCursor() const { return screenCursor; }

private:
    void UpdateKeyboard();
    void UpdateMouse();

    uint32_t flags;
    HWND window;
    HINSTANCE instance;
    float mouseScale = 1.0f;
    uint8_t keyboardBuffer[256] = {};
    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    int32_t acquireCount = 0;
    uint8_t clickPending[kButtonCount] = {};
    float releaseTime[kButtonCount] = {};
    // Buttons held when the input was lost (the focus went or the mouse
    // could not be read): released once then, and read as still held, not
    // pressed again, when the input returns with them down.
    bool heldAtLoss[kButtonCount] = {};
    bool focusLost = false;
    float doubleClickTime = 0.3f;
    int32_t integerSetting = 20;
    bool active = true;
    bool screenCursor = false;
    int32_t clientWidth;
    int32_t clientHeight;
    int32_t cursorOffsetX = 0;
    int32_t cursorOffsetY = 0;
};

// Makes the input service when none exists; otherwise does nothing.
void CntrlCreateMain(HINSTANCE instance, HWND window, int32_t width, int32_t height, uint32_t flags);
