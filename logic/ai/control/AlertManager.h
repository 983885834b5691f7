// How alarmed an AI character is: one of the twelve alert states, held for
// a while once reached and let fall back one step at a time. The manager
// turns what the character knows into the state it wants, writes the state
// into the player, where other characters' knowledge reads it, and has the
// character call out when the state changes to one with a voice. Each brain
// owns one; the kinds differ in their table of hold times and fall-back
// states, and the child's in how it judges the characters it knows.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <memory>

namespace Logic::Kv {

class CBrainInfo;
class CKnowledgeItem;
class CKnowledgePlayer;

// What a state falls back to once its hold time has run out.
struct SAlertStateEntry {
    int32_t fallBack;
    float holdTime;  // seconds
};

class CAlertManager {
public:
    static constexpr int32_t STATE_COUNT = 12;
    // Ages of the knowledge record younger than this propose their state.
    static constexpr float RECENT_AGE = 1.5f;
    // A known player or a noise this old or older no longer counts.
    static constexpr float FRESH_AGE = 1.0f;
    // A noise of fighting nearer than this draws the character in.
    static constexpr float NEAR_NOISE_DISTANCE = 40.0f;
    // How far a character without a firearm takes on an enemy.
    static constexpr float UNARMED_ENGAGEMENT_RANGE = 250.0f;

    virtual ~CAlertManager() = default;

    // The state the character wants now; a lower one only once the current
    // state's hold time is over, and then only one step down the table.
    virtual void Update(CBrainInfo& info, float dt);
    // What a known character gives: nothing for the fallen and for what is
    // a second old, an enemy by how sure the knowledge is and whether it is
    // within reach, a friend in a fight draws the character in.
    virtual int32_t EvaluateKnownPlayer(const CBrainInfo& info, const CKnowledgePlayer& known) const;
    // The base table; a state outside 0-11 reads as state 0.
    virtual SAlertStateEntry GetStateEntry(int32_t state) const;

    // A noise of fighting just now: near, by whether its maker is within
    // reach; farther, a fight nearby. A mine of another side makes the
    // character wary.
    int32_t EvaluateKnownItem(const CBrainInfo& info, const CKnowledgeItem& known) const;
    // The largest state the knowledge proposes, at least 1.
    int32_t EvaluateKnowledge(const CBrainInfo& info) const;

    // Takes the state and restarts its hold time, writes it into the player
    // and, on a change to a state with a voice, posts its event. True when
    // the state rose.
    bool SetState(int32_t newState, CBrainInfo& info);

    // Takes up a state kept elsewhere, the player's alert level of a loaded
    // game, with its whole hold time, as on entering it; posts nothing.
    void ResumeState(int32_t value);
    int32_t GetState() const { return state; }
    float GetHoldTimer() const { return holdTimer; }

    // The event a change to the state posts; -1 for none.
    static int32_t GetStateEvent(int32_t state);
    // The state a recent age of the knowledge record proposes: categories
    // 0-11 by item type, 12-23 by the alert state of an ally, 24 a fallen
    // ally. 1 outside.
    static int32_t GetAgeState(int32_t category);
    // How far the character takes on an enemy: the held firearm's reach
    // within its sight, else 250.
    static float GetEngagementRange(const CBrainInfo& info);
    static bool IsWithinEngagementRange(const CBrainInfo& info, const CMatVector3& position);

protected:
    int32_t state = 1;
    float holdTimer = 0.0f;
};

class CAlertManagerBuildingAttacker : public CAlertManager {
public:
    SAlertStateEntry GetStateEntry(int32_t state) const override;
};

class CAlertManagerBuildingDefender : public CAlertManager {
public:
    SAlertStateEntry GetStateEntry(int32_t state) const override;
};

class CAlertManagerWanderer : public CAlertManager {
public:
    SAlertStateEntry GetStateEntry(int32_t state) const override;
};

class CAlertManagerCivilian : public CAlertManager {
public:
    SAlertStateEntry GetStateEntry(int32_t state) const override;
};

// A child never takes on anyone: an enemy it is sure of only makes it
// wary, and a mercenary near it is someone to beg from or run from.
class CAlertManagerChild : public CAlertManager {
public:
    static constexpr float MERCENARY_NEAR = 150.0f;

    int32_t EvaluateKnownPlayer(const CBrainInfo& info, const CKnowledgePlayer& known) const override;
    SAlertStateEntry GetStateEntry(int32_t state) const override;
};

// The manager of a role (0-7); none for any other.
std::unique_ptr<CAlertManager> CreateAlertManager(int32_t role);

}  // namespace Logic::Kv
