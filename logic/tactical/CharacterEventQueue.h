// The feedback events of one character waiting for delivery. Posting
// filters by a fixed table of priorities and cool-downs (a second hit
// within three seconds says nothing new; a dying character's event pushes
// out the chatter before it); Update hands the due events to the
// character's listeners. Every world character owns one, so strategic
// code can post events too.
#pragma once

#include "logic/tactical/PlayerEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Logic::Kv {

class CPlayerListener;

// How the queue treats an event id.
struct SCharacterEventRule {
    int32_t id;
    int32_t priority;
    float coolDown;  // seconds; -1 for none
    bool alwaysAccept;
};

// The rule of an id; ids without a row get priority 0, no cool-down, always
// accepted.
SCharacterEventRule GetCharacterEventRule(int32_t id);

class CCharacterEventQueue {
public:
    // The shot-missed remark, withdrawn when a later shot hits.
    static constexpr int32_t EVENT_SHOT_MISSED = 12;

    struct SCoolDown {
        int32_t id;
        float remaining;  // seconds
    };

    CCharacterEventQueue() = default;
    // A copy starts empty: the pending events belong to the original's
    // listeners (the game-over screen keeps copies of characters).
    CCharacterEventQueue(const CCharacterEventQueue&) {}
    CCharacterEventQueue& operator=(const CCharacterEventQueue& other);
    ~CCharacterEventQueue() = default;

    // Frees every pending event and forgets the cool-downs.
    void Clear();
    // Takes the event: drops it while its id cools down or while a pending
    // event outranks it; an event of priority above 0 first removes the
    // pending events of lower priority that are not always accepted.
    void PostEvent(std::unique_ptr<CPlayerEvent> event);
    // Posts an event at the position after the usual delay.
    void PostEventAt(int32_t id, const CMatVector3& position, int32_t valueA = -1);
    // Removes the pending shot-missed remarks and starts that remark's
    // cool-down.
    void CancelEvent12();
    // Counts the cool-downs and delays down by dt; events whose delay had
    // already run out go to OnEvent of every listener in order (null
    // entries skipped) and are freed.
    void Update(float dt, const std::vector<CPlayerListener*>& listeners);

    const std::vector<std::unique_ptr<CPlayerEvent>>& GetPending() const { return pending; }
    const std::vector<SCoolDown>& GetCoolDowns() const { return coolDowns; }

private:
    std::vector<std::unique_ptr<CPlayerEvent>> pending;  // in posting order
    std::vector<SCoolDown> coolDowns;
};

}  // namespace Logic::Kv
