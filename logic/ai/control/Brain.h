// The brain of an AI character: its brain information (the assignment, the
// target set-up derived from it, the help request it follows and the order
// it carries out) and its alert manager. Each tick the brain thinks, the
// alert state picks the reaction of the brain kind, a newly planned
// behaviour replaces the running one only at a higher priority, and the
// order's commands are fed one by one into the character's control.
#pragma once

#include "logic/ai/AIServices.h"
#include "logic/ai/BrainRecords.h"
#include "logic/ai/control/AlertManager.h"
#include "logic/ai/control/BehaviourPlans.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/world/FileObject.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace Logic::Kv {

class CPlayer;
class CPlayerControlAI;

constexpr int32_t BEHAVIOUR_IDLE = 26;
constexpr int32_t BEHAVIOUR_RELOAD = 22;
constexpr int32_t BEHAVIOUR_CHANGE_ARMAMENT = 23;
// The first order of a control and melee attacks; no order ranks higher.
constexpr int32_t ORDER_PRIORITY_TOP = 5;
constexpr int32_t GRENADE_NONE = 6;

// A behaviour with the commands that carry it out.
struct SBrainOrder {
    int32_t alertStamp = ALERT_UNALERTED;  // the alert state it was made at
    int32_t behaviour = BEHAVIOUR_IDLE;
    std::deque<CPlayerCommand> commands;  // front first
    int32_t priority = 0;                 // 0 idle to 5

    // Takes the front command out; false when none is left.
    bool PopCommand(CPlayerCommand& out);
};

class CBrainInfo : public CFileObject {
public:
    // Commands a stored order may hold are bounded by the bytes left.
    static constexpr uint32_t COMMAND_CHUNK_MIN_SIZE = 6 + 67;

    // The assignment and target are copied; the control must outlive the
    // brain.
    CBrainInfo(const SBrainBehaviour& assignment, CPlayerControlAI& control, const SBrainBehaviourTarget& target);
    CBrainInfo(const CBrainInfo&) = default;
    CBrainInfo& operator=(const CBrainInfo&) = default;
    ~CBrainInfo() override = default;

    // The waypoint index and the current order. A wrong tag or version of a
    // command, a short body or a count the bytes left cannot hold fails the
    // chunk and changes nothing.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    // Interrupts the player at level 0; when it lets itself be stopped the
    // control keeps only its equipment commands and the order becomes idle
    // at the alert state now. False, changing nothing, when it refuses.
    bool ResetOrder();
    // Takes the order's front command; false when none is left.
    bool PopCommand(CPlayerCommand& out);
    // A medical kit in item slot 1, moved there from the backpack when
    // needed; false when the character carries none.
    bool EquipUsableItem();
    // The first grenade type (1 to 4) the character can take in hand, taken
    // in hand; GRENADE_NONE when it carries none.
    int32_t EquipFirstGrenade();
    // The class of the weapon held; the knife's class when it holds none.
    int32_t GetHeldWeaponClass() const;
    // An empty order of the behaviour at the player's alert state now.
    SBrainOrder MakeOrder(int32_t behaviour) const;
    // What a savegame does not keep of the brain, as built: the followed
    // groups, the grenade flag, the help request and its cooldown.
    void ForgetUnkept();

    CPlayerControlAI& GetControl() const { return *control; }
    CPlayer& GetPlayer() const;

    int32_t patrolIndex = 0;
    SBrainOrder order;
    SBrainBehaviour assignment;
    SBrainBehaviourTarget target;
    bool grenadeThrown = false;
    SBrainHelpRequest helpRequest;
    float helpCooldown = 0.0f;  // seconds

private:
    CPlayerControlAI* control;
};

class CBrain {
public:
    // Builds a candidate order for a try; the order comes with its behaviour
    // and the alert stamp of now.
    using Planner = std::function<void(CBrainInfo& info, SBrainOrder& candidate)>;

    CBrain(const CBrainInfo& info, std::unique_ptr<CAlertManager> alertManager);
    virtual ~CBrain() = default;
    CBrain(const CBrain&) = delete;
    CBrain& operator=(const CBrain&) = delete;

    // One thought, dt being the reaction period that just ended.
    virtual void Update(float dt);
    // The reactions of the brain kinds, by alert state.
    virtual void OnUnalerted() {}
    virtual void OnHeardSomething() {}
    virtual void OnNoticedSomething() {}
    virtual void OnHadEnemyContact() {}
    virtual void OnSeenDeadAlly() {}
    virtual void OnSeenMerc() {}
    virtual void OnNearCombat() {}
    virtual void OnKnowsEnemyOutOfRange() {}
    virtual void OnKnowsEnemyInRange() {}
    virtual void OnEnemyContact() {}

    // Dispatches to the reaction of the alert state. A character allied
    // with the mercenaries calms down from state 4 to 3 once nobody hostile
    // to it is left.
    void React(int32_t alertState);
    // Replaces the running order with the planned one of the behaviour when
    // the alert state has not fallen below the order's stamp, the priority
    // is higher than the running one's, the plan has commands and the player
    // lets itself be stopped.
    bool TryBehaviour(int32_t behaviour, int32_t priority, const Planner& planner);
    // The tries of the planners, under the rule above.
    bool TryHeal(int32_t priority, float radius, float healthRatio);
    bool TryTacticalMove(int32_t priority, const STacticalMove& move);
    bool TryDefendLocation(int32_t priority);
    bool TryInvestigate(int32_t priority, float chance, float range, float wait);
    bool TryLookAtNoise(int32_t priority, const CBrainTargetParams& params);
    bool TryTakeCover(int32_t priority, const SCoverRequest& request);
    bool TryMelee(float maxDistance);
    bool TryGrenade();
    bool TryBerserk(float maxDistance);
    bool TryTakeAttackPosition(int32_t priority, const SAttackPositionRequest& request);
    bool TryAttack(bool rangeCheck);
    // Cover against an awaited threat, at priority 1 and only while idle.
    bool TryTakeCoverPreCombat(const SThreatCoverRequest& request);
    // A stroll near home, at priority 1 and only while idle.
    bool TryStrollAround(const SStrollRequest& request);
    // Keeping the distance to a mercenary, at priority 3: it replaces orders
    // up to priority 2.
    bool TryRunToFrom(const SRunToFromRequest& request);
    // Stances in order with waits between, at priority 3.
    bool TryStanceSequence(const std::vector<int32_t>& stances, float wait);
    // A walk to the current waypoint.
    bool TryWanderOverMap(int32_t priority);
    // Leaving the level once the route is walked: the control is marked for
    // removal whenever the try is not refused, though no order results.
    bool TryLeaveLevel(int32_t priority);
    bool TryReturnToGuardPos(int32_t priority);
    bool TryBeg(int32_t priority);
    bool TryFlee(int32_t priority);
    bool TryCrouchFrightened(int32_t priority);
    bool TryCallHelpAtDeadAlly(int32_t priority);
    bool TryCallHelpAtThreat(int32_t priority);
    bool TryCallHelpWithAlarm(int32_t priority);
    // Goes where help is called for; there, it has had enemy contact.
    void FollowHelpRequest();
    // What a fighting brain does on enemy contact: melee when someone is
    // close, now and then a grenade or a treatment, then a charge with a
    // knife or a shot from the best place near.
    void FightRoutine(bool rangeCheck);
    // Hands the order's front command to the control when its queue is
    // empty.
    void IssueNextCommand();
    // A request reaches only a brain below alert state 10, which then
    // follows it.
    bool ReceiveHelpRequest(const SBrainHelpRequest& request);

    CBrainInfo& GetInfo() { return info; }
    const CBrainInfo& GetInfo() const { return info; }
    CAlertManager& GetAlertManager() const { return *alertManager; }
    int32_t GetRole() const { return info.assignment.role; }

protected:
    CBrainInfo info;
    std::unique_ptr<CAlertManager> alertManager;
};


}  // namespace Logic::Kv
