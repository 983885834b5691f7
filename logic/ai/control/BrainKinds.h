// The seven kinds of brain the AI roles get. A kind is nothing but its
// reactions: for each alert state an ordered list of behaviour tries with
// fixed priorities and parameters. The first try that installs an order
// holds it against every later try of the same or a lower priority.
#pragma once

#include "logic/ai/control/Brain.h"

#include <cstdint>
#include <memory>

namespace Logic::Kv {

// Goes for the hostile guard point it was sent to and fights its way there.
class CBrainBuildingAttacker : public CBrain {
public:
    using CBrain::CBrain;
    void OnUnalerted() override;
    void OnHeardSomething() override;
    void OnNoticedSomething() override;
    void OnHadEnemyContact() override;
    void OnSeenDeadAlly() override;
    void OnSeenMerc() override;
    void OnNearCombat() override;
    void OnKnowsEnemyOutOfRange() override;
    void OnKnowsEnemyInRange() override;
    void OnEnemyContact() override;
};

// Holds a post in a building: takes cover and watches rather than chases.
class CBrainBuildingDefender : public CBrain {
public:
    using CBrain::CBrain;
    void OnUnalerted() override;
    void OnHeardSomething() override;
    void OnNoticedSomething() override;
    void OnHadEnemyContact() override;
    void OnSeenDeadAlly() override;
    void OnSeenMerc() override;
    void OnNearCombat() override;
    void OnKnowsEnemyOutOfRange() override;
    void OnKnowsEnemyInRange() override;
    void OnEnemyContact() override;
};

// Defends an area: patrols it, goes looking and moves on the enemy.
class CBrainDefaultDefender : public CBrain {
public:
    using CBrain::CBrain;
    void OnUnalerted() override;
    void OnHeardSomething() override;
    void OnNoticedSomething() override;
    void OnHadEnemyContact() override;
    void OnSeenDeadAlly() override;
    void OnSeenMerc() override;
    void OnNearCombat() override;
    void OnKnowsEnemyOutOfRange() override;
    void OnKnowsEnemyInRange() override;
    void OnEnemyContact() override;
};

// Defends the spot it was given, nothing more.
class CBrainSelfDefender : public CBrain {
public:
    using CBrain::CBrain;
    void OnUnalerted() override;
    void OnHeardSomething() override;
    void OnNoticedSomething() override;
    void OnHadEnemyContact() override;
    void OnSeenDeadAlly() override;
    void OnSeenMerc() override;
    void OnNearCombat() override;
    void OnKnowsEnemyOutOfRange() override;
    void OnKnowsEnemyInRange() override;
    void OnEnemyContact() override;
};

// Walks its points once, in order, then leaves the level.
class CBrainWanderer : public CBrain {
public:
    using CBrain::CBrain;
    void OnUnalerted() override;
    void OnHeardSomething() override;
    void OnNoticedSomething() override;
    void OnHadEnemyContact() override;
    void OnSeenDeadAlly() override;
    void OnSeenMerc() override;
    void OnNearCombat() override;
    void OnKnowsEnemyOutOfRange() override;
    void OnKnowsEnemyInRange() override;
    void OnEnemyContact() override;
};

// Civilians and militia: they stroll and beg, and never fight; when it gets
// dangerous they hide, crouch or flee.
class CBrainCivilian : public CBrain {
public:
    using CBrain::CBrain;
    void OnUnalerted() override;
    void OnHeardSomething() override;
    void OnNoticedSomething() override;
    void OnHadEnemyContact() override;
    void OnSeenDeadAlly() override;
    void OnSeenMerc() override;
    void OnNearCombat() override;
    void OnKnowsEnemyOutOfRange() override;
    void OnKnowsEnemyInRange() override;
    void OnEnemyContact() override;
};

// A child: begs from mercenaries and keeps near them, and runs away from a
// fight with nothing to call it back.
class CBrainChild : public CBrain {
public:
    using CBrain::CBrain;
    void OnUnalerted() override;
    void OnHeardSomething() override;
    void OnNoticedSomething() override;
    void OnHadEnemyContact() override;
    void OnSeenDeadAlly() override;
    void OnSeenMerc() override;
    void OnNearCombat() override;
    void OnKnowsEnemyOutOfRange() override;
    void OnKnowsEnemyInRange() override;
    void OnEnemyContact() override;
};

// The brain of the role with a copy of the information and a new alert
// manager of the role's kind; none for a role outside 0-7.
std::unique_ptr<CBrain> CreateBrain(int32_t role, const CBrainInfo& info);

}  // namespace Logic::Kv
