// The game system: the object through which the client drives a tactical
// level. These are its first members, the pause state that overlay windows
// drive while they are open; the rest of the game system grows this class.
#pragma once

#include <cstdint>

namespace Game {

class CSystem {
public:
    CSystem() = default;
    virtual ~CSystem() = default;
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    void SetPaused(bool value);
    bool IsPaused() const { return paused != 0; }

    uint8_t paused = 0;
};

namespace Kv {

class CSystem : public Game::CSystem {
public:
    // Set while an overlay window (a menu) is open over the tactical module.
    uint8_t menuOpen = 0;
    // The state the pause returns to when an overlay closes.
    uint8_t planMode = 0;
};

}  // namespace Kv

}  // namespace Game
