// Test support: an input service whose keys, buttons, pointer, motion and
// wheel a test scripts poll by poll, as the game and the interface read them.
#pragma once

#include "input/CntrlMain.h"

#include <cstdint>

namespace testinput {

// One poll of a key state: 1 in the poll it went down, counting up while
// held, -1 in the poll it went up, 0 while up.
inline int32_t NextKeyState(int32_t state, bool down)
{
    if (down)
        return state > 0 ? state + 1 : 1;
    return state > 0 ? -1 : 0;
}

class CScriptedInput : public CCntrlMain {
public:
    void Update() override
    {
        for (int32_t i = 0; i < kKeyCount; ++i)
            state[kStateKeys + i] = NextKeyState(state[kStateKeys + i], keyDown[i]);
        for (int32_t i = 0; i < kButtonCount; ++i)
            state[kStateButtons + i] = NextKeyState(state[kStateButtons + i], buttonDown[i]);
        state[kStateCursorX] = cursorX;
        state[kStateCursorY] = cursorY;
        state[kStateMotionX] = motionX;
        state[kStateMotionY] = motionY;
        state[kStateWheel] = wheel;
        UpdateControllers();
    }
    void SetMouseScale(float) override {}
    void SetActive(bool) override {}
    void SetClientSize(int32_t, int32_t) override {}
    void SetCursorOffset(int32_t, int32_t) override {}
    void SetScreenCursor(bool) override {}
    bool IsActive() const override { return true; }
    void SetDoubleClickTime(float) override {}
    void SetIntegerSetting(int32_t) override {}

    // The pointer at (x, y) with the first and second mouse buttons.
    void Pointer(int32_t x, int32_t y, bool primary = false, bool secondary = false)
    {
        cursorX = x;
        cursorY = y;
        buttonDown[0] = primary;
        buttonDown[1] = secondary;
    }

    bool keyDown[kKeyCount] = {};
    bool buttonDown[kButtonCount] = {};
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t motionX = 0;
    int32_t motionY = 0;
    int32_t wheel = 0;
};

}  // namespace testinput
