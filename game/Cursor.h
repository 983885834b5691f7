// The mouse cursor as the game's presentation sees it: the kind the mouse
// control chooses each frame (the client resets it to 0, the default
// pointer, at the start of every frame), the shape shown for a kind, and the
// pointer capture of the camera's mouse-look drags.
#pragma once

#include <cstdint>

namespace Game::Kv {

class CCursor {
public:
    CCursor() = default;
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    // Shows one of the 31 kinds; other values leave the shape as it is.
    virtual void SetCursor(int32_t kind) = 0;
    // Holds the pointer at the point where it is.
    virtual void SetLocked(bool locked) = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual ~CCursor() = default;

    // The capture of a mouse-look drag: the pointer held in place while set.
    bool IsCaptured() const { return captured != 0; }
    void SetCaptured(bool on)
    {
        captured = on ? 1 : 0;
        SetLocked(on);
    }

    // Written by the mouse control; nonzero asks the client for a reset.
    int32_t kind = 0;

private:
    uint8_t captured = 0;
};

}  // namespace Game::Kv
