// How alarmed an AI character is: one of the twelve alert states, held for
// a while once reached and let fall back one step at a time. The manager
// writes the state into the player, where other characters' knowledge reads
// it, and has the character call out when the state changes to one with a
// voice. Each brain owns one; the kinds differ in their table of hold times
// and fall-back states.
#pragma once

#include <cstdint>

namespace Logic::Kv {

class CBrainInfo;

// What a state falls back to once its hold time has run out.
struct SAlertStateEntry {
    int32_t fallBack;
    float holdTime;  // seconds
};

class CAlertManager {
public:
    static constexpr int32_t STATE_COUNT = 12;

    virtual ~CAlertManager() = default;

    // Turns what the character knows into a state; the evaluation belongs
    // to the manager kinds, the base keeps its state.
    virtual void Update(CBrainInfo& info, float dt);
    // The base table; a state outside 0-11 reads as state 0.
    virtual SAlertStateEntry GetStateEntry(int32_t state) const;

    // Takes the state and restarts its hold time, writes it into the player
    // and, on a change to a state with a voice, posts its event. True when
    // the state rose.
    bool SetState(int32_t newState, CBrainInfo& info);

    int32_t GetState() const { return state; }
    float GetHoldTimer() const { return holdTimer; }

    // The event a change to the state posts; -1 for none.
    static int32_t GetStateEvent(int32_t state);

protected:
    int32_t state = 1;
    float holdTimer = 0.0f;
};

}  // namespace Logic::Kv
