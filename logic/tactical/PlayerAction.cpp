/*
 * Runs a character's actions as a tree, in which an action can hold others to play before its own
 * work and after it. Tick carries this out: Begin on the first tick, then the pre-queue until it
 * is empty, then Update until the work is done, then the post-queue. The queues own their entries,
 * so ending or destroying an action deletes what it still holds. Elapsed time moves only on ticks
 * that reach Update. AddStagger uses the same queues to put a hit reaction in front of an action
 * already under way.
 */
#include "logic/tactical/PlayerAction.h"

#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/WorldCharacter.h"

#include <algorithm>

namespace Logic::Kv {

CPlayerAction::CPlayerAction(CCombat& combat, CPlayer& player, float duration, int32_t type)
    : combat(&combat), player(&player), type(type), duration(duration)
{
}

CPlayerAction::~CPlayerAction()
{
    for (CPlayerAction* action : preQueue)
        delete action;
    for (CPlayerAction* action : postQueue)
        delete action;
}

void CPlayerAction::End(CCharacterEventQueue& events)
{
    for (std::deque<CPlayerAction*>* queue : {&preQueue, &postQueue}) {
        while (!queue->empty()) {
            CPlayerAction* front = queue->front();
            // Taken off before its End runs, so the queue never lists an action that is being
            // deleted.
            queue->pop_front();
            front->End(events);
            delete front;
        }
    }
    // Just beyond the duration, so IsBusy is false once both queues are empty: a 0.5 s stagger
    // ends at 0.51.
    elapsed = duration + 0.01f;
}

bool CPlayerAction::TryAbsorbCommand(const CPlayerCommand& /*command*/)
{
    return false;
}

int32_t CPlayerAction::Begin(CCharacterEventQueue& /*events*/)
{
    return RESULT_RUNNING;
}

void CPlayerAction::Reset()
{
    // firstTick stays as it is, so an action already begun restarts its clock and its notification
    // without a second Begin.
    elapsed = 0.0f;
    durationReached = false;
    notified = false;
}

int32_t CPlayerAction::TickFront(std::deque<CPlayerAction*>& queue, float dt, CCharacterEventQueue& events,
                                 const PlayerListenerList& listeners)
{
    CPlayerAction* front = queue.front();
    const int32_t result = front->Tick(dt, events, listeners);
    // A failure goes up unchanged and leaves the sub-action queued; the owner's End or destructor
    // deletes it.
    if (result != RESULT_DONE)
        return result;
    // The sub-action may have changed the queue; remove it where it is.
    const auto found = std::find(queue.begin(), queue.end(), front);
    if (found != queue.end())
        queue.erase(found);
    delete front;
    return RESULT_RUNNING;
}

int32_t CPlayerAction::Tick(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    if (firstTick) {
        firstTick = false;
        const int32_t begun = Begin(events);
        if (begun != RESULT_RUNNING) {
            // Begin may have queued sub-actions before it failed or finished, so they are ended
            // here.
            End(events);
            return begun;
        }
        // A move starts walking only from its next tick.
        if (!preQueue.empty() || type == TYPE_GOTO)
            return RESULT_RUNNING;
    }
    if (!preQueue.empty())
        return TickFront(preQueue, dt, events, listeners);
    if (!durationReached) {
        const CWorldCharacter& character = player->GetCharacter();
        // Agility 100 gives speed 1.0 and agility 50 gives 0.85, at which a 0.5 s action takes
        // about 0.59 s.
        const float speed =
            float(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY)) * 0.003f + 0.7f;
        for (CPlayerListener* listener : listeners) {
            if (listener != nullptr)
                listener->SetAnimationSpeed(speed);
        }
        elapsed += speed * dt;
        // Set before Update so that Update can finish on this very tick; if it returns running
        // although this is true, the next tick goes on to the post-queue without calling it again.
        durationReached = duration < elapsed;
        const int32_t result = Update(dt, events, listeners);
        if (result != RESULT_DONE)
            return result;
        // Work that finishes early counts as having reached its duration, which opens the
        // post-queue on the next tick.
        durationReached = true;
        if (experienceReward >= 1)
            AwardExperience(*player, experienceReward, *combat);
        return RESULT_RUNNING;
    }
    if (postQueue.empty())
        return RESULT_DONE;
    return TickFront(postQueue, dt, events, listeners);
}

CPlayerAction* CPlayerAction::GetInnermostAction()
{
    CPlayerAction* action = this;
    for (;;) {
        if (!action->preQueue.empty())
            action = action->preQueue.front();
        else if (action->durationReached && !action->postQueue.empty())
            action = action->postQueue.front();
        else
            return action;
    }
}

void CPlayerAction::NotifyListeners(const PlayerListenerList& listeners)
{
    if (notified)
        return;
    for (CPlayerListener* listener : listeners) {
        if (listener != nullptr)
            NotifyListener(*listener);
    }
    notified = true;
}

void CPlayerAction::AddStagger(CCharacterEventQueue& /*events*/, CPlayerAction& action)
{
    // These types, and those above 28 such as the stagger itself, go on undisturbed.
    switch (action.type) {
    case 1: case 2: case 3: case 6: case 9: case 10: case 11: case 12: case 18: case 22: case 24: case 25:
        return;
    default:
        if (action.type > 28)
            return;
        break;
    }
    action.Reset();
    // Goes behind whatever still waits in the pre-queue, and ahead of the next Update.
    action.preQueue.push_back(new CPlayerActionStagger(*action.combat, *action.player));
}

CPlayerActionStagger::CPlayerActionStagger(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, 0.5f, TYPE_STAGGER)
{
}

int32_t CPlayerActionStagger::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                     const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionStagger::NotifyListener(CPlayerListener& listener)
{
    listener.OnHitReaction();
}

CPlayerActionDyingFallForward::CPlayerActionDyingFallForward(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, 1.17f, TYPE_DYING_FALL_FORWARD)
{
}

int32_t CPlayerActionDyingFallForward::Begin(CCharacterEventQueue& /*events*/)
{
    // Begin runs before the first Update, so the stance is already set when listeners hear of the
    // death.
    player->SetStance(CPlayer::STANCE_PRONE);
    return RESULT_RUNNING;
}

int32_t CPlayerActionDyingFallForward::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                              const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionDyingFallForward::NotifyListener(CPlayerListener& listener)
{
    listener.OnDeath();
}

}  // namespace Logic::Kv
