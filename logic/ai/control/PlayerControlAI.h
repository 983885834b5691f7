// The control of one computer-controlled character. Its commands run through
// the same queue and action factory as a mercenary's; on top it owns the
// character's AI knowledge, its brain and a reaction timer. Each tick the
// army controller updates it: followed groups are learnt of, the knowledge
// ages, the character steps aside for a blocked ally, the brain thinks when
// the reaction timer fires, and the base control starts queued commands.
// Its withdrawn flag marks it for removal; it is saved with the base's chunk.
#pragma once

#include "logic/ai/BrainRecords.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSensor.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Logic::Kv {

class CAIArmyController;
class CBrain;
struct SPlayerAvoidance;
struct SBrainOrder;

class CPlayerControlAI : public CPlayerControl {
public:
    static constexpr float HELP_COOLDOWN = 15.0f;
    static constexpr float HELP_SCORE_NEVER = 3.4028235e38f;
    static constexpr float GROUP_TIME_EPSILON = 1.1920929e-7f;

    // Knowledge of the character's faction, no brain, the reaction timer
    // started from the combat's generator.
    CPlayerControlAI(CPlayer& player, CCombat& combat, CAIArmyController& army);
    ~CPlayerControlAI() override;

    void Update(float dt, CCombat& combat) override;
    bool IsReserved() const override { return false; }
    // A call for help becomes the player's action at once; every command
    // then goes through the base factory.
    void CreateAction(CPlayerCommand command) override;

    // Installs the brain (nothing for none), deleting the old one, and gives
    // it its first order: arming or stowing for characters described as
    // type 4, a reload for a part-empty magazine.
    void SetBrain(std::unique_ptr<CBrain> newBrain);
    // Deletes the brain: the character stops thinking.
    void DropBrain();
    // The brain's order becomes the behaviour with the commands, at the
    // alert state now and priority 5. Nothing without a brain.
    void SetOrder(int32_t behaviour, const std::deque<CPlayerCommand>& commands);
    void IssueCommands(int32_t behaviour, const std::deque<CPlayerCommand>& commands)
    {
        SetOrder(behaviour, commands);
    }
    // How badly the character is placed to answer the request: lower is
    // better. Starts the help cooldown and raises the alert state to 4 as a
    // side effect; a character at state 10 or 11 scores the largest float.
    float ComputeHelpScore(const SBrainHelpRequest& request);

    CAIArmyController& GetArmy() const { return *army; }
    CKnowledgeAI& GetKnowledge() { return knowledge; }
    const CKnowledgeAI& GetKnowledge() const { return knowledge; }
    CBrain* GetBrain() const { return brain.get(); }
    SReactionTimer& GetReactionTimer() { return reactionTimer; }
    const SReactionTimer& GetReactionTimer() const { return reactionTimer; }
    // The assignment the brain runs, or null without a brain.
    const SBrainBehaviour* GetBehaviour() const;
    // The role the last set-up was asked for, before set-up turned a
    // building defender into an area or self defender (8 until then).
    int32_t GetAssignedRole() const { return assignedRole; }
    void SetAssignedRole(int32_t role) { assignedRole = role; }
    // The world squad of the AI squad the character belongs to; -1 none.
    int32_t GetWorldSquadIndex() const { return worldSquadIndex; }
    void SetWorldSquadIndex(int32_t index) { worldSquadIndex = index; }

private:
    // Steps 2 to 4 of the tick.
    void UpdateFollowedGroups(float dt);
    void UpdateGivingWay();
    bool ShouldGiveWay(const CPlayer& requester, const SPlayerAvoidance& theirs) const;

    CAIArmyController* army;
    CKnowledgeAI knowledge;
    std::unique_ptr<CBrain> brain;
    SReactionTimer reactionTimer;
    int32_t assignedRole = BRAIN_ROLE_NONE;
    int32_t worldSquadIndex = -1;
};

}  // namespace Logic::Kv
