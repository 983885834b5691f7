// The input service: keyboard and mouse turned into one block of polled
// state that the game reads directly. One instance at a time (the input
// singleton), made by CntrlCreateMain and polled once per pass of the main
// loop. Main thread only.
//
// A key or button state is a counter: 0 up; n > 0 down for n polls (1 in the
// poll it went down); -1 released in this poll (0 from the next poll on).
#pragma once

#include "base/BaseSingleton.h"
#include "input/CntrlSystemCursor.h"

#include <cstdint>

// A controller source: fills its own 24-integer block of the state once per
// poll. The game places none; the slots stay empty.
class CCntrlController {
public:
    virtual ~CCntrlController() = default;
    virtual void Update(int32_t* block) = 0;

    // Connected (not 0); read by the online layer's local profile for its
    // controller slot.
    uint8_t flag = 0;
};

// Controller settings; only swapConfirmCancel is read (by the desktop's
// controls, which then swap a controller's confirm and cancel buttons).
struct SCntrlControllerSettings {
    uint16_t value = 7849;
    float scale = 1.315f;
    bool flag0 = true;
    bool swapConfirmCancel = false;
    bool flag2 = false;
    int32_t index = -1;
};

class CCntrlMain : public CBaseSingleton {
public:
    static constexpr int32_t kKeyCount = 101;
    static constexpr int32_t kButtonCount = 6;
    static constexpr int32_t kControllerCount = 4;
    static constexpr int32_t kControllerBlockSize = 24;

    // Indices into the state block.
    static constexpr int32_t kStateKeys = 0;  // 101 keys, then one integer nothing writes
    static constexpr int32_t kStateButtons = 102;
    static constexpr int32_t kStateDoubleClicks = 108;
    static constexpr int32_t kStateWheel = 114;          // notches of this poll, + away from the user
    static constexpr int32_t kStateWheelDownRun = 115;   // polls in a row with notches < 0
    static constexpr int32_t kStateWheelUpRun = 116;     // polls in a row with notches > 0
    static constexpr int32_t kStateCursorX = 117;
    static constexpr int32_t kStateCursorY = 118;
    static constexpr int32_t kStateMotionX = 119;
    static constexpr int32_t kStateMotionY = 120;
    static constexpr int32_t kStateControllers = 121;    // four blocks of 24
    static constexpr int32_t kStateSize = kStateControllers + kControllerCount * kControllerBlockSize;

    // Null while no input service exists.
    static CCntrlMain* GetInstance() { return instance; }

    // Deletes the instance and clears the singleton.
    virtual void Release();
    ~CCntrlMain() override;

    // Polls the devices.
    virtual void Update() = 0;
    virtual void SetMouseScale(float scale) = 0;
    // Takes (true) or gives up (false) the keyboard.
    virtual void SetActive(bool active) = 0;
    // The client rectangle of the inside test.
    virtual void SetClientSize(int32_t width, int32_t height) = 0;
    // Added to the client cursor position.
    virtual void SetCursorOffset(int32_t x, int32_t y) = 0;
    // Screen coordinates instead of client ones (full screen).
    virtual void SetScreenCursor(bool on) = 0;
    virtual bool IsActive() const = 0;
    virtual void SetDoubleClickTime(float seconds) = 0;
    // Stored; nothing reads it.
    virtual void SetIntegerSetting(int32_t value) = 0;

    void DestroyInstance() override;

    // Each present controller source fills its block.
    void UpdateControllers();

    const int32_t* GetState() const { return state; }
    int32_t GetKey(int32_t index) const { return state[kStateKeys + index]; }
    int32_t GetButton(int32_t index) const { return state[kStateButtons + index]; }
    int32_t GetDoubleClick(int32_t index) const { return state[kStateDoubleClicks + index]; }
    int32_t GetWheel() const { return state[kStateWheel]; }
    int32_t GetWheelDownRun() const { return state[kStateWheelDownRun]; }
    int32_t GetWheelUpRun() const { return state[kStateWheelUpRun]; }
    int32_t GetCursorX() const { return state[kStateCursorX]; }
    int32_t GetCursorY() const { return state[kStateCursorY]; }
    int32_t GetMotionX() const { return state[kStateMotionX]; }
    int32_t GetMotionY() const { return state[kStateMotionY]; }
    const int32_t* GetControllerBlock(int32_t index) const
    {
        return state + kStateControllers + index * kControllerBlockSize;
    }
    CCntrlController* GetController(int32_t index) const { return controllers[index]; }
    // Places a controller source in a slot; the service owns it and deletes
    // the one it replaces. False, and the source not taken, for a slot
    // outside 0 to 3.
    bool SetController(int32_t index, CCntrlController* controller);

    CCntrlSystemCursor* GetSystemCursor() const { return systemCursor; }
    void SetSystemCursor(CCntrlSystemCursor* cursor) { systemCursor = cursor; }

    SCntrlControllerSettings controllerSettings;

protected:
    // Registers with the singleton registry and becomes the instance.
    CCntrlMain();

    int32_t state[kStateSize];
    CCntrlController* controllers[kControllerCount];
    CCntrlSystemCursor* systemCursor = nullptr;

private:
    static CCntrlMain* instance;
};
