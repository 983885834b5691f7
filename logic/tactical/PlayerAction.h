// What a tactical character does over time: the base of every action, with
// the tick driver that runs an action's sub-actions before (pre-queue) and
// after (post-queue) its own work, in time scaled by the character's
// agility. The hit reaction and the forward dying fall, which the player's
// own rules start, live here too.
#pragma once

#include "base/BaseSmallObject.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Logic::Kv {

class CCharacterEventQueue;
class CCombat;
class CPlayer;
class CPlayerCommand;
class CPlayerListener;

using PlayerListenerList = std::vector<CPlayerListener*>;

class CPlayerAction : public CBaseSmallObject<> {
public:
    // Results of Begin, Update and Tick.
    enum : int32_t { RESULT_FAILED = 0, RESULT_RUNNING = 1, RESULT_DONE = 2 };
    // Action types the driver and the player treat specially.
    enum : int32_t {
        TYPE_GOTO = 0,
        TYPE_LADDER_CLIMB = 1,
        TYPE_LADDER_ENTER = 2,
        TYPE_GUARD = 23,
        TYPE_DYING_FALL_FORWARD = 24,
        TYPE_DYING_FALL_LADDER = 25,
        TYPE_STAGGER = 29,
    };

    CPlayerAction(CCombat& combat, CPlayer& player, float duration, int32_t type);
    // Deletes the sub-actions of both queues.
    ~CPlayerAction() override;
    CPlayerAction(const CPlayerAction&) = delete;
    CPlayerAction& operator=(const CPlayerAction&) = delete;

    virtual int32_t GetActionDetail() const { return 0; }
    virtual int32_t GetTargetId() const { return -1; }
    // Ends and deletes every sub-action, pre-queue first, and marks the own
    // work as past its duration.
    virtual void End(CCharacterEventQueue& events);
    virtual bool TryAbsorbCommand(const CPlayerCommand& command);
    virtual int32_t GetInterruptPriority() const { return 0; }
    virtual bool IsSpecialState() const { return false; }
    // 0 failed, 1 running, 2 done.
    virtual int32_t Begin(CCharacterEventQueue& events);
    virtual int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) = 0;
    virtual void Reset();
    virtual void NotifyListener(CPlayerListener& listener) = 0;

    // The tick driver: 0 failed, 1 running, 2 finished.
    int32_t Tick(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners);
    // The action doing the work now: down the front of the pre-queue, or of
    // the post-queue once the own work is done.
    CPlayerAction* GetInnermostAction();
    // Calls NotifyListener once per action for every listener.
    void NotifyListeners(const PlayerListenerList& listeners);
    // The hit reaction: a stagger before the action's work, which starts
    // over; nothing for the types that may not be disturbed.
    static void AddStagger(CCharacterEventQueue& events, CPlayerAction& action);

    // The queues take ownership.
    void PushPre(CPlayerAction* action) { preQueue.push_back(action); }
    void PushPost(CPlayerAction* action) { postQueue.push_back(action); }

    int32_t GetType() const { return type; }
    float GetDuration() const { return duration; }
    float GetElapsed() const { return elapsed; }
    bool IsDurationReached() const { return durationReached; }
    bool IsFirstTick() const { return firstTick; }
    // Still within its own time, or with sub-actions left after it.
    bool IsBusy() const { return elapsed < duration || !postQueue.empty(); }
    const std::deque<CPlayerAction*>& GetPreQueue() const { return preQueue; }
    const std::deque<CPlayerAction*>& GetPostQueue() const { return postQueue; }
    CPlayer& GetPlayer() const { return *player; }
    CCombat& GetCombat() const { return *combat; }
    void SetExperienceReward(int32_t value) { experienceReward = value; }

protected:
    CCombat* combat;
    CPlayer* player;
    int32_t type;
    float duration;
    float elapsed = 0.0f;
    bool durationReached = false;
    bool firstTick = true;
    bool notified = false;
    int32_t experienceReward = 0;
    std::deque<CPlayerAction*> preQueue;
    std::deque<CPlayerAction*> postQueue;

private:
    // Ticks the front of a queue: its result unless done; done removes it
    // and gives 1.
    static int32_t TickFront(std::deque<CPlayerAction*>& queue, float dt, CCharacterEventQueue& events,
                             const PlayerListenerList& listeners);
};

// The short hit reaction: 0.5 s, hard to interrupt.
class CPlayerActionStagger : public CPlayerAction {
public:
    CPlayerActionStagger(CCombat& combat, CPlayer& player);
    int32_t GetInterruptPriority() const override { return 2; }
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

// A dying character sinks to the ground.
class CPlayerActionDyingFallForward : public CPlayerAction {
public:
    CPlayerActionDyingFallForward(CCombat& combat, CPlayer& player);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

}  // namespace Logic::Kv
