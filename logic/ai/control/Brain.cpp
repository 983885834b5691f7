/*
 * Turns an alert state into a stream of player commands, one thought at a time. A thought lets the
 * alert manager settle the state, drops an order made at a lower state, and runs the reaction for
 * the state. That reaction offers plans through TryBehaviour, and one command at most then goes to
 * the control. The brain information is the shared state: planners read and change it, and its
 * order holds the commands not yet handed over. Priority and alert stamp of that order decide what
 * may replace it, so the sequence of tries within a reaction matters: of two plans with equal
 * priority, the earlier one wins.
 */
#include "logic/ai/control/Brain.h"

#include "base/BaseRandom.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/BehaviourPlans.h"
#include "logic/ai/control/PatrolPlans.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Player.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

#include <utility>

namespace Logic::Kv {

// --- CBrainInfo ---------------------------------------------------------------

CBrainInfo::CBrainInfo(const SBrainBehaviour& assignment, CPlayerControlAI& control,
                       const SBrainBehaviourTarget& target)
    : CFileObject(BRAIN_INFO_TAG, BRAIN_INFO_VERSION), assignment(assignment), target(target), control(&control)
{
}

CPlayer& CBrainInfo::GetPlayer() const
{
    return control->GetPlayer();
}

// Reads the fields in the sequence Save writes them. Everything goes into locals first and is
// committed in the last lines, so a failure halfway leaves the brain as it was.
bool CBrainInfo::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (version < 1 || version > BRAIN_INFO_VERSION)
        return false;
    int32_t index = 0;
    SBrainOrder loaded;
    // Version 1 data has no alert stamp, so its order counts as made at state 0 and yields to any
    // higher state at the next thought.
    loaded.alertStamp = 0;
    if (!BaseReadChecked(stream, index))
        return false;
    if (version >= 2 && !BaseReadChecked(stream, loaded.alertStamp))
        return false;
    // The count is checked against the smallest chunk, 73 bytes, before the loop trusts it: with
    // 730 bytes left, 11 commands are refused.
    uint32_t count = 0;
    if (!BaseReadChecked(stream, loaded.behaviour) || !BaseReadChecked(stream, loaded.priority) ||
        !BaseReadCheckedCount(stream, count, COMMAND_CHUNK_MIN_SIZE))
        return false;
    // Values no order is ever made with.
    if (loaded.alertStamp < 0 || loaded.alertStamp >= CAlertManager::STATE_COUNT || loaded.behaviour < 0 ||
        loaded.behaviour > BEHAVIOUR_IDLE || loaded.priority < 0 || loaded.priority > ORDER_PRIORITY_TOP)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag = 0;
        uint16_t commandVersion = 0;
        if (!BaseReadChecked(stream, tag) || !BaseReadChecked(stream, commandVersion))
            return false;
        // The chunk header is read by hand here, so tag and version must be checked before the
        // body is interpreted. Only the current command version is accepted.
        if (tag != CPlayerCommand::TAG || commandVersion != CPlayerCommand::VERSION)
            return false;
        // A placeholder that Load fills in.
        CPlayerCommand command(-1, CPlayerCommand::None);
        if (!command.Load(stream, commandVersion))
            return false;
        loaded.commands.push_back(command);
    }
    patrolIndex = index;
    order = std::move(loaded);
    return true;
}

// Writes the newest layout, with the alert stamp that Load expects from version 2 on. A field
// added here needs a new version and a matching branch in Load.
bool CBrainInfo::Save(CBaseStreamOut& stream) const
{
    stream.WriteInt32(patrolIndex);
    stream.WriteInt32(order.alertStamp);
    stream.WriteInt32(order.behaviour);
    stream.WriteInt32(order.priority);
    stream.WriteUInt32(uint32_t(order.commands.size()));
    // WriteChunk stands before the && so that it runs for each command even after one has failed.
    // The count is already written, and a single failure still makes the result false.
    bool saved = true;
    for (const CPlayerCommand& command : order.commands)
        saved = WriteChunk(stream, command) && saved;
    return saved;
}

// The interrupt comes first because it is the only step that can be refused; after it, queue and
// order are cleared together. The idle order has priority 0, so a try of priority 1 or more can
// follow at once.
bool CBrainInfo::ResetOrder()
{
    CPlayer& player = GetPlayer();
    if (!player.InterruptAction(CPlayer::INTERRUPT_COMMAND))
        return false;
    control->ClearQueueKeepEquipment();
    order = MakeOrder(BEHAVIOUR_IDLE);
    return true;
}

// When it returns false, the caller's command is left untouched.
bool SBrainOrder::PopCommand(CPlayerCommand& out)
{
    if (commands.empty())
        return false;
    out = commands.front();
    commands.pop_front();
    return true;
}

bool CBrainInfo::PopCommand(CPlayerCommand& out)
{
    return order.PopCommand(out);
}

bool CBrainInfo::EquipUsableItem()
{
    constexpr int32_t kMedicalKit = 0;
    return GetPlayer().GetCharacter().GetInventory().EquipItemOfType(kMedicalKit, ITEM_KIND_ITEM);
}

// Changes what the character holds, so ask only when a throw is really intended. Lower types are
// preferred: a character with types 2 and 4 gets 2 in hand.
int32_t CBrainInfo::EquipFirstGrenade()
{
    CWorldCharacterInventory& inventory = GetPlayer().GetCharacter().GetInventory();
    for (int32_t type = 1; type <= 4; ++type)
        if (inventory.EquipItemOfType(type, ITEM_KIND_ITEM))
            return type;
    return GRENADE_NONE;
}

// Having no weapon data counts as melee, which sends FightRoutine to the charge instead of a shot.
int32_t CBrainInfo::GetHeldWeaponClass() const
{
    const SItemWeaponData* weapon = GetPlayer().GetCharacter().GetInventory().GetWeaponData();
    return weapon != nullptr ? weapon->category : kWeaponClassMelee;
}

// The cleared cooldown lets the character call for help again right away. Role, target, waypoint
// index and order stay.
void CBrainInfo::ForgetUnkept()
{
    assignment.followedGroups.clear();
    grenadeThrown = false;
    helpRequest = SBrainHelpRequest();
    helpCooldown = 0.0f;
}

// The stamp comes from the player's alert level, whereas TryBehaviour compares it with the alert
// manager's state, so the two have to agree. Priority 0 is provisional; TryBehaviour sets the real
// one.
SBrainOrder CBrainInfo::MakeOrder(int32_t behaviour) const
{
    SBrainOrder made;
    made.alertStamp = GetPlayer().GetAlertLevel();
    made.behaviour = behaviour;
    made.priority = 0;
    return made;
}

// --- CBrain -------------------------------------------------------------------

CBrain::CBrain(const CBrainInfo& info, std::unique_ptr<CAlertManager> alertManager)
    : info(info), alertManager(std::move(alertManager))
{
    // The parameter hides the member of the same name and has been moved from, so this-> is needed
    // to test the pointer that was kept. The fallback guarantees a manager, which the other
    // methods use without a null check.
    if (this->alertManager == nullptr)
        this->alertManager = std::make_unique<CAlertManager>();
}

// The alert manager runs before the state is read, so a change it makes is acted on in the same
// thought.
void CBrain::Update(float dt)
{
    info.helpCooldown -= dt;
    alertManager->Update(info, dt);
    CPlayer& player = info.GetPlayer();
    // An empty command list is not enough, since the last command may still be under way; the
    // player must be free too. Without this reset a finished order would keep its priority and
    // block new plans.
    if (player.IsFree() && info.order.commands.empty()) {
        info.order = SBrainOrder();
        info.order.alertStamp = 0;
    }
    const int32_t state = alertManager->GetState();
    // An order stamped 3 is interrupted when the state rises to 4; if the player refuses, there is
    // no reaction and the next thought tries again. An order stamped 4 at state 3 is left alone,
    // and TryBehaviour then refuses replacements until it ends.
    if (info.order.alertStamp >= state)
        React(state);
    else if (info.ResetOrder())
        React(state);
    // Comes after the reaction so that a new order's first command can go out in the same thought.
    IssueNextCommand();
}

// Works on the state passed in. A state set during the reaction is dispatched at the next thought,
// not here.
void CBrain::React(int32_t alertState)
{
    // Tried before the state's own reaction, in every state. At priority 4 it replaces orders up
    // to 3, while those at 4 or 5 carry on.
    TryBehaviour(BEHAVIOUR_EVADE_GRENADE, 4,
                 [](CBrainInfo& brainInfo, SBrainOrder& candidate) { candidate = PlanEvadeGrenade(brainInfo); });
    // Once the grenade is no longer a threat, the rest of the flight is dropped; otherwise its
    // priority 4 would hold off the reactions below. If the player refuses the interrupt, the
    // flight goes on.
    if (info.order.behaviour == BEHAVIOUR_EVADE_GRENADE &&
        info.GetControl().GetKnowledge().FindThreateningGrenade() == nullptr)
        info.ResetOrder();
    switch (alertState) {
    case ALERT_UNALERTED:
        // A ratio of 1 includes allies with any loss of health. Placed before the reaction, a
        // treatment at priority 3 can be displaced only by a try at 4 or 5.
        TryHeal(3, 400.0f, 1.0f);
        OnUnalerted();
        break;
    case ALERT_HEARD_STH: OnHeardSomething(); break;
    case ALERT_NOTICED_STH: OnNoticedSomething(); break;
    case ALERT_HAS_HAD_ENEMY_CONTACT:
        if (info.GetPlayer().GetFaction() == FACTION_MILITIA && !info.GetControl().GetArmy().AreEnemiesPresent()) {
            alertManager->SetState(ALERT_NOTICED_STH, info);
            return;
        }
        // After contact the search is narrower: allies within 200 and below 0.8 of their health,
        // so one at 0.9 is passed over.
        TryHeal(3, 200.0f, 0.8f);
        OnHadEnemyContact();
        break;
    case ALERT_SEEN_DEAD_ALLY: OnSeenDeadAlly(); break;
    case ALERT_SEEN_MERC: OnSeenMerc(); break;
    case ALERT_NEAR_COMBAT: OnNearCombat(); break;
    case ALERT_KNOWS_ENEMY_IN_RANGE: OnKnowsEnemyInRange(); break;
    case ALERT_KNOWS_ENEMY_OUT_RANGE: OnKnowsEnemyOutOfRange(); break;
    case ALERT_FOLLOWING_SHARED_COMMAND: FollowHelpRequest(); break;
    case ALERT_ENEMY_CONTACT: OnEnemyContact(); break;
    default: break;
    }
}

// The gate through which the tries install an order. Equal priority is refused, so a running order
// at 4 is replaced only by one at 5, and a try at 0 never succeeds.
bool CBrain::TryBehaviour(int32_t behaviour, int32_t priority, const Planner& planner)
{
    if (alertManager->GetState() < info.order.alertStamp || info.order.priority >= priority)
        return false;
    SBrainOrder candidate = info.MakeOrder(behaviour);
    // Planning happens before the interrupt, so a plan without commands leaves the running order
    // undisturbed. Whatever the planner changes in the brain information stays, even when the plan
    // is then rejected.
    planner(info, candidate);
    if (candidate.commands.empty() || !info.ResetOrder())
        return false;
    // Set after planning because the planners used here overwrite the whole candidate, including
    // its priority.
    candidate.priority = priority;
    info.order = std::move(candidate);
    return true;
}

// The lambda may capture the arguments by reference because TryBehaviour runs the planner before
// it returns and does not store it. The other tries rely on the same.
bool CBrain::TryHeal(int32_t priority, float radius, float healthRatio)
{
    return TryBehaviour(BEHAVIOUR_HEAL, priority, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanHeal(brainInfo, radius, healthRatio);
    });
}

bool CBrain::TryTacticalMove(int32_t priority, const STacticalMove& move)
{
    return TryBehaviour(BEHAVIOUR_TACTICAL_MOVE, priority, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanTacticalMove(brainInfo, move);
    });
}

// Arrival is measured before a move is planned. The stop distances of 15 and 50 lie inside the
// arrival distances of 20 and 70, so a walk that ends at its stop distance counts as arrived. With
// no alarm, a character 80 away keeps moving and one 60 away switches state. While a move runs,
// further tries at priority 2 are refused, so the path is planned again only once it ends.
void CBrain::FollowHelpRequest()
{
    const SBrainHelpRequest& request = info.helpRequest;
    const bool alarm = request.kind == 2;
    const float arrival = alarm ? 20.0f : 70.0f;
    if (info.GetPlayer().GetPosition().Distance(request.targetPosition) < arrival) {
        alertManager->SetState(ALERT_HAS_HAD_ENEMY_CONTACT, info);
        return;
    }
    const SSpotSearch search{0, alarm ? 15.0f : 100.0f, 10};
    TryTacticalMove(2, MakeTacticalMoveTo(request.targetPosition, alarm ? 15.0f : 50.0f, search, TACTICAL_MOVE_PLAIN,
                                          alarm ? 3 : 2));
}

bool CBrain::TryDefendLocation(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_DEFEND_LOCATION, priority,
                        [](CBrainInfo& brainInfo, SBrainOrder& candidate) { candidate = PlanDefendLocation(brainInfo); });
}

bool CBrain::TryInvestigate(int32_t priority, float chance, float range, float wait)
{
    return TryBehaviour(BEHAVIOUR_INVESTIGATE, priority, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanInvestigate(brainInfo, chance, range, wait);
    });
}

bool CBrain::TryLookAtNoise(int32_t priority, const CBrainTargetParams& params)
{
    return TryBehaviour(BEHAVIOUR_LOOK_AT_NOISE, priority, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanLookAtNoise(brainInfo, params);
    });
}

bool CBrain::TryTakeCover(int32_t priority, const SCoverRequest& request)
{
    return TryBehaviour(BEHAVIOUR_TAKE_COVER, priority, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanTakeCover(brainInfo, request);
    });
}

// At top priority this replaces any order below 5, and no other try can displace it until it ends
// or is reset.
bool CBrain::TryMelee(float maxDistance)
{
    return TryBehaviour(BEHAVIOUR_MELEE, ORDER_PRIORITY_TOP, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanMelee(brainInfo, maxDistance);
    });
}

bool CBrain::TryGrenade()
{
    return TryBehaviour(BEHAVIOUR_GRENADE, 4,
                        [&](CBrainInfo& brainInfo, SBrainOrder& candidate) { candidate = PlanGrenade(brainInfo); });
}

bool CBrain::TryBerserk(float maxDistance)
{
    return TryBehaviour(BEHAVIOUR_BERSERK, 4, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanBerserk(brainInfo, maxDistance);
    });
}

bool CBrain::TryTakeAttackPosition(int32_t priority, const SAttackPositionRequest& request)
{
    return TryBehaviour(BEHAVIOUR_TAKE_ATTACK_POSITION, priority,
                        [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
                            candidate = PlanTakeAttackPosition(brainInfo, request);
                        });
}

bool CBrain::TryAttack(bool rangeCheck)
{
    return TryBehaviour(BEHAVIOUR_ATTACK, 4, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanAttack(brainInfo, rangeCheck);
    });
}

bool CBrain::TryTakeCoverPreCombat(const SThreatCoverRequest& request)
{
    return TryBehaviour(BEHAVIOUR_TAKE_COVER_PRE_COMBAT, 1, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanTakeCoverPreCombat(brainInfo, request);
    });
}

bool CBrain::TryStrollAround(const SStrollRequest& request)
{
    return TryBehaviour(BEHAVIOUR_STROLL_AROUND, 1, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanStrollAround(brainInfo, request);
    });
}

// Shares priority 3 with the stance sequence, so whichever of the two is running keeps the other
// out.
bool CBrain::TryRunToFrom(const SRunToFromRequest& request)
{
    return TryBehaviour(BEHAVIOUR_RUN_TO_FROM, 3, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanRunToFrom(brainInfo, request);
    });
}

bool CBrain::TryStanceSequence(const std::vector<int32_t>& stances, float wait)
{
    return TryBehaviour(BEHAVIOUR_TAKE_COVER, 3, [&](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanStanceSequence(brainInfo, stances, wait);
    });
}

bool CBrain::TryWanderOverMap(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_WANDER_OVER_MAP, priority,
                        [](CBrainInfo& brainInfo, SBrainOrder& candidate) { candidate = BuildWanderStep(brainInfo); });
}

// The planner marks the control for removal, and it runs before the check for an empty plan; that
// is why false here does not mean nothing happened.
bool CBrain::TryLeaveLevel(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_WANDER_OVER_MAP, priority,
                        [](CBrainInfo& brainInfo, SBrainOrder& candidate) { candidate = BuildWanderEnd(brainInfo); });
}

bool CBrain::TryReturnToGuardPos(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_RETURN_TO_GUARD_POS, priority, [](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = BuildReturnToGuardPos(brainInfo);
    });
}

bool CBrain::TryBeg(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_BEG, priority,
                        [](CBrainInfo& brainInfo, SBrainOrder& candidate) { candidate = BuildBeg(brainInfo); });
}

bool CBrain::TryFlee(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_FLEE, priority,
                        [](CBrainInfo& brainInfo, SBrainOrder& candidate) { candidate = PlanFlee(brainInfo); });
}

bool CBrain::TryCrouchFrightened(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_CROUCH_FRIGHTENED, priority, [](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanCrouchFrightened(brainInfo);
    });
}

// The three calls for help share one behaviour number and differ in their planner, so the
// behaviour in the order does not tell which one was made.
bool CBrain::TryCallHelpAtDeadAlly(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_CALL_HELP, priority, [](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanCallHelpAtDeadAlly(brainInfo);
    });
}

bool CBrain::TryCallHelpAtThreat(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_CALL_HELP, priority, [](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanCallHelpAtThreat(brainInfo);
    });
}

bool CBrain::TryCallHelpWithAlarm(int32_t priority)
{
    return TryBehaviour(BEHAVIOUR_CALL_HELP, priority, [](CBrainInfo& brainInfo, SBrainOrder& candidate) {
        candidate = PlanCallHelpWithAlarm(brainInfo);
    });
}

// The sequence sets the preference: melee ranks at 5, and the rest share 4, so the first of those
// to succeed shuts out the later ones in this thought.
void CBrain::FightRoutine(bool rangeCheck)
{
    CBaseRandom& random = info.GetControl().GetCombat().GetRandom();
    TryMelee(20.0f);
    // Equipping stands last in the condition, so the hands change only after the draw has
    // succeeded and no grenade has been thrown yet.
    if (random.NextFloat() < 0.05 && !info.grenadeThrown && info.EquipFirstGrenade() != GRENADE_NONE)
        TryGrenade();
    if (random.NextFloat() < 0.05)
        TryHeal(4, 100.0f, 0.8f);
    if (info.GetHeldWeaponClass() == kWeaponClassMelee) {
        TryBerserk(250.0f);
        return;
    }
    // When this succeeds, the attack below is refused at equal priority. The plain attack is thus
    // left for draws of 0.9 and above, or for when no position was found.
    if (random.NextFloat() < 0.9)
        TryTakeAttackPosition(4, SAttackPositionRequest{info.GetPlayer().GetPosition(), 0.0f, true});
    TryAttack(rangeCheck);
}

// Commands are handed over one at a time, so the rest stay in the order, where ResetOrder can
// still discard them.
void CBrain::IssueNextCommand()
{
    CPlayerControlAI& control = info.GetControl();
    if (!control.GetQueue().empty())
        return;
    CPlayerCommand command;
    if (info.PopCommand(command))
        control.PushCommand(command);
}

// A brain already following a request is at state 10 and refuses a second one, so its destination
// does not change midway. The request is stored before the state changes, so it is in place when
// the next thought reacts.
bool CBrain::ReceiveHelpRequest(const SBrainHelpRequest& request)
{
    if (alertManager->GetState() >= ALERT_FOLLOWING_SHARED_COMMAND)
        return false;
    info.helpRequest = request;
    alertManager->SetState(ALERT_FOLLOWING_SHARED_COMMAND, info);
    return true;
}

}  // namespace Logic::Kv
