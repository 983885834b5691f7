/*
 * Turns each alert state of each AI role into a run of Try calls on the brain. The small helpers
 * at the top read weapon, stance, position and target out of the brain's info and pack them into
 * request structs; the reactions pass these on with a priority. Since an order already held wins
 * against a later try of equal priority, the sequence of lines matters as much as the numbers:
 * equal numbers make the later line a fallback. Chances are drawn from the combat's own generator.
 * CreateBrain picks the class for a role number and gives it an alert manager made for the same
 * role.
 */
#include "logic/ai/control/BrainKinds.h"

#include "base/BaseRandom.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/PatrolPlans.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "math/MatScalar.h"

#include <cmath>

namespace Logic::Kv {

namespace {

constexpr int32_t kSearchTries = 15;
constexpr float kCoverRadius = 90.0f;
constexpr float kLookOutRadius = 100.0f;
// Rolled anew on each LookOut call that gets to it, so a random direction comes up about once in
// 20 such calls.
constexpr float kLookOutDrawChance = 0.05f;
constexpr float kLookOutWatchChance = 0.85f;

// The brain is const but the generator is not: each draw advances the state held by the combat,
// which its other users share.
CBaseRandom& RandomOf(const CBrain& brain)
{
    return brain.GetInfo().GetControl().GetCombat().GetRandom();
}

// A character with anything but a hand weapon in hand counts as armed.
bool IsArmed(const CBrain& brain)
{
    // Besides its plain meaning this feeds the open bonus of cover requests: an armed character
    // then favours points that have no cover sectors for stance 2.
    return brain.GetInfo().GetHeldWeaponClass() != kWeaponClassMelee;
}

// An intruder has stood inside the guard point's area: the alarm is raised
// before anything else is tried.
void CallHelpOnAlarm(CBrain& brain)
{
    const SRouteArea* point = brain.GetInfo().target.guardPoint;
    // Without a guard point, or with one not intruded on, nothing is tried and the caller's next
    // lines decide. None of the priorities that follow in the callers is above this 3.
    if (point != nullptr && point->intruded)
        brain.TryCallHelpWithAlarm(3);
}

int32_t StanceNow(const CBrain& brain)
{
    return brain.GetInfo().GetPlayer().GetStance();
}

const CMatVector3& OwnPosition(const CBrain& brain)
{
    return brain.GetInfo().GetPlayer().GetPosition();
}

// The guard point it was sent to, else where it stands.
CMatVector3 TargetPointOrOwn(const CBrain& brain)
{
    const SRouteArea* point = brain.GetInfo().target.guardPoint;
    return point != nullptr ? point->centre : OwnPosition(brain);
}

// Fields not named here keep the defaults of CBrainTargetParams. LookOut is the one caller that
// passes a position; the others leave the default one.
CBrainTargetParams Noise(int32_t source, bool approach, float chance, float wait,
                         const CMatVector3& position = CMatVector3())
{
    CBrainTargetParams params;
    params.source = source;
    params.position = position;
    params.approach = approach;
    params.chance = chance;
    params.wait = wait;
    return params;
}

// The mode selects a weight in FindBestCover: 0 gives 0.1, 1 gives 1, 2 and 3 both give 3. At
// weight 3 a cover value of 0.5 counts 1.5, more than closeness, which ends at 1.
SCoverRequest Cover(int32_t mode, bool openBonus, bool allowProne)
{
    return SCoverRequest{kCoverRadius, mode, openBonus, allowProne};
}

// The radius belongs to the search for a free spot around the point and is separate from the stop
// value.
STacticalMove MoveTo(const CMatVector3& point, float stop, float radius, int32_t stance)
{
    return MakeTacticalMoveTo(point, stop, SSpotSearch{0, radius, kSearchTries}, 0, stance);
}

STacticalMove MoveAtThreat(const CBrain& brain, float radius, int32_t stance)
{
    return MakeTacticalMoveAtThreat(brain.GetInfo(), SSpotSearch{0, radius, kSearchTries}, stance);
}

// The character's own position is the centre of the search and also one of the places rated, so
// staying put stays possible. The true asks for attacks on positions to be weighed too.
SAttackPositionRequest AttackPosition(const CBrain& brain, float radius)
{
    return SAttackPositionRequest{OwnPosition(brain), radius, true};
}

// The x axis turned about the up axis by the angle.
CMatVector3 Heading(float angle)
{
    // Angle 0 gives (1, 0, 0) and a quarter turn gives (0, 0, 1), which matches the bearings taken
    // as atan2(z, x) in the cover code.
    return CMatVector3(std::cos(angle), 0.0f, std::sin(angle));
}

CMatVector3 RandomHeading(CBaseRandom& random)
{
    return Heading(random.NextFloatRange(-MatPi, MatPi));
}

bool IsZero(const CMatVector3& v)
{
    // Compared exactly, because LookOut reads an all-zero help position as no help call at all.
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The waypoint reached gives way to the next, and the walk to the old one
// is dropped.
void AdvancePatrol(CBrain& brain)
{
    // Callers run this before TryWanderOverMap(1): the walk to the old waypoint would otherwise
    // still be held and block a new one of the same priority.
    if (AdvancePatrolWaypoint(brain.GetInfo()))
        brain.GetInfo().ResetOrder();
}

// Defenders at rest: their post, their patrol, the way back, and cover
// against whatever may come from where the post faces.
void DefenderAtRest(CBrain& brain)
{
    brain.TryDefendLocation(2);
    AdvancePatrol(brain);
    // Wandering and returning share priority 1, so the way back gets its turn only when wandering
    // produced no order.
    brain.TryWanderOverMap(1);
    brain.TryReturnToGuardPos(1);
    const SBrainBehaviourTarget& target = brain.GetInfo().target;
    // The search is centred on the post, not on the character, and reaches 20 along the path. The
    // threat is an imagined one straight ahead of the post's facing.
    brain.TryTakeCoverPreCombat(MakeThreatCoverRequest(target.position, Heading(target.facing), 20.0f, IsArmed(brain)));
}

// After contact, cover against where help was called from (or a direction
// drawn now and then), then a look out.
void LookOut(CBrain& brain, bool building)
{
    CBaseRandom& random = RandomOf(brain);
    const CMatVector3 help = brain.GetInfo().helpRequest.targetPosition;
    const bool armed = IsArmed(brain);
    // Keeps its default value when no branch below sets it, and goes to the look at the end all
    // the same.
    CMatVector3 direction;
    if (IsZero(help)) {
        if (random.NextFloat() < kLookOutDrawChance) {
            direction = RandomHeading(random);
            brain.TryTakeCoverPreCombat(MakeThreatCoverRequest(OwnPosition(brain), direction, kLookOutRadius, armed));
        }
    } else if (!building) {
        // The awaited threat lies on from the help spot towards the character's side: with help at
        // x = 10 and the character at x = 40 the direction is (30, 0, 0), which the request
        // shortens to +x. The cover is searched around the help spot.
        const CMatVector3& own = OwnPosition(brain);
        direction = CMatVector3(own.x - help.x, own.y - help.y, own.z - help.z);
        brain.TryTakeCoverPreCombat(MakeThreatCoverRequest(help, direction, kLookOutRadius, armed));
    } else if (random.NextFloat() < kLookOutDrawChance) {
        direction = RandomHeading(random);
        // In a building the search is moved 30 to 80 away from the help spot on a random heading.
        // The same heading is the threat direction, so the threat is awaited farther out on that
        // line.
        const float distance = random.NextFloatRange(30.0f, 80.0f);
        const CMatVector3 from(help.x + direction.x * distance, help.y + direction.y * distance,
                               help.z + direction.z * distance);
        brain.TryTakeCoverPreCombat(MakeThreatCoverRequest(from, direction, kLookOutRadius, armed));
    }
    // Rolled whichever branch ran, so about 15 calls in 100 end without the watch.
    if (random.NextFloat() < kLookOutWatchChance)
        brain.TryLookAtNoise(1, Noise(1, true, 0.0f, 3.0f, direction));
}

// Whether the player behind the knowledge entry, still in the combat, sees
// any part of the character.
bool IsSeenBy(const CBrain& brain, const CKnowledgePlayer& known)
{
    const CPlayer& player = brain.GetInfo().GetPlayer();
    const CPlayer* other = brain.GetInfo().GetControl().GetCombat().FindPlayer(known.GetId());
    // The knowledge may outlive the player it tells of; one no longer found in the combat sees
    // nobody.
    if (other == nullptr)
        return false;
    float fraction = 0.0f;
    CMatVector3 mean;
    // Traced from the other player to this one with both current poses, not with the pose
    // remembered in the knowledge entry.
    CRaycast::ComputeVisibleFraction(SPlayerState(*other), CRaycast::TYPE_VISIBILITY, SPlayerState(player),
                                     SPlayerState::SET_WHOLE_BODY, fraction, mean);
    return fraction > 0.0f;
}

}  // namespace

// --- BuildingAttacker -----------------------------------------------------------

void CBrainBuildingAttacker::OnUnalerted()
{
    // An attacker without a guard point tries nothing in this state.
    if (const SRouteArea* point = info.target.guardPoint)
        TryTacticalMove(2, MoveTo(point->centre, 0.0f, 50.0f, 2));
}

void CBrainBuildingAttacker::OnHeardSomething()
{
    // One call in five investigates. The move below has the same priority, so it is the usual
    // choice and otherwise a fallback.
    if (RandomOf(*this).NextFloat() < 0.2)
        TryInvestigate(1, 0.2f, 100.0f, 1.0f);
    TryTacticalMove(1, MoveTo(TargetPointOrOwn(*this), 0.0f, 25.0f, 2));
}

void CBrainBuildingAttacker::OnNoticedSomething()
{
    OnHeardSomething();
}

void CBrainBuildingAttacker::OnHadEnemyContact() {}
void CBrainBuildingAttacker::OnSeenDeadAlly() {}
void CBrainBuildingAttacker::OnSeenMerc() {}

void CBrainBuildingAttacker::OnNearCombat()
{
    TryTakeAttackPosition(2, AttackPosition(*this, 50.0f));
    TryTacticalMove(2, MoveAtThreat(*this, 50.0f, 2));
    // Placed last but with the highest number of the three, so it can take over from an attack
    // position or move found above.
    TryLookAtNoise(3, Noise(1, false, 0.0f, 1.0f));
}

void CBrainBuildingAttacker::OnKnowsEnemyOutOfRange()
{
    OnNearCombat();
}

void CBrainBuildingAttacker::OnKnowsEnemyInRange()
{
    TryTakeAttackPosition(2, AttackPosition(*this, 50.0f));
    // Same routine as near combat, with the spot search around the threat narrowed from 50 to 30.
    TryTacticalMove(2, MoveAtThreat(*this, 30.0f, 2));
    TryLookAtNoise(3, Noise(1, false, 0.0f, 1.0f));
}

void CBrainBuildingAttacker::OnEnemyContact()
{
    FightRoutine(true);
    TryTakeAttackPosition(3, AttackPosition(*this, 100.0f));
    // Read after the fight routine and used for both moves, which keep the present stance where
    // the calmer states ask for stance 2.
    const int32_t stance = StanceNow(*this);
    TryTacticalMove(2, MoveAtThreat(*this, 20.0f, stance));
    // Equal priority to the move at the threat, so it counts only when that one gave no order.
    TryTacticalMove(2, MoveTo(TargetPointOrOwn(*this), 70.0f, 50.0f, stance));
}

// --- DefaultDefender ------------------------------------------------------------

void CBrainDefaultDefender::OnUnalerted()
{
    DefenderAtRest(*this);
}

void CBrainDefaultDefender::OnHeardSomething()
{
    TryDefendLocation(2);
    // This look at 1 gives way to the cover at 2. The one at 2 further down gets in only if
    // neither the defence nor the cover gave an order.
    TryLookAtNoise(1, Noise(1, false, 0.0f, 1.0f));
    TryTakeCover(2, Cover(2, IsArmed(*this), false));
    TryLookAtNoise(2, Noise(0, true, 0.1f, 5.0f));
}

void CBrainDefaultDefender::OnNoticedSomething()
{
    TryDefendLocation(2);
    TryInvestigate(2, 0.1f, 500.0f, 6.0f);
    TryLookAtNoise(2, Noise(0, true, 0.1f, 3.0f));
}

void CBrainDefaultDefender::OnHadEnemyContact()
{
    TryDefendLocation(2);
    // Passing false makes LookOut search cover around the place help was called for on each call
    // that has one, rather than at a random offset now and then.
    LookOut(*this, false);
}

void CBrainDefaultDefender::OnSeenDeadAlly()
{
    TryCallHelpAtDeadAlly(3);
}

void CBrainDefaultDefender::OnSeenMerc() {}

void CBrainDefaultDefender::OnNearCombat()
{
    CallHelpOnAlarm(*this);
    TryDefendLocation(2);
    TryInvestigate(2, 0.1f, 300.0f, 1.0f);
    TryLookAtNoise(2, Noise(1, true, 0.0f, 4.0f));
}

void CBrainDefaultDefender::OnKnowsEnemyOutOfRange()
{
    CallHelpOnAlarm(*this);
    // Stands before the cover and the move and ranks above both, so an order to call for help is
    // not displaced by them.
    TryCallHelpAtThreat(3);
    TryTakeCover(2, Cover(2, false, true));
    TryTacticalMove(2, MoveAtThreat(*this, 10.0f, 2));
}

void CBrainDefaultDefender::OnKnowsEnemyInRange()
{
    CallHelpOnAlarm(*this);
    // Mode 3 weighs like the mode 2 used at long range; the real difference is that lying down is
    // no longer allowed.
    TryTakeCover(2, Cover(3, false, false));
    TryTacticalMove(2, MoveAtThreat(*this, 50.0f, 2));
    TryLookAtNoise(3, Noise(1, false, 0.0f, 1.0f));
}

void CBrainDefaultDefender::OnEnemyContact()
{
    FightRoutine(true);
    TryTacticalMove(2, MoveAtThreat(*this, 50.0f, StanceNow(*this)));
}

// --- BuildingDefender -----------------------------------------------------------

void CBrainBuildingDefender::OnUnalerted()
{
    DefenderAtRest(*this);
}

void CBrainBuildingDefender::OnHeardSomething()
{
    TryDefendLocation(2);
    TryTakeCover(1, Cover(2, IsArmed(*this), false));
    TryLookAtNoise(1, Noise(0, true, 0.1f, 7.0f));
}

void CBrainBuildingDefender::OnNoticedSomething()
{
    TryDefendLocation(2);
    // Unlike the default defender's, this cover is at 1, so the look at 2 below can displace it.
    TryTakeCover(1, Cover(2, IsArmed(*this), false));
    TryLookAtNoise(2, Noise(1, true, 0.1f, 3.0f));
}

void CBrainBuildingDefender::OnHadEnemyContact()
{
    TryDefendLocation(2);
    LookOut(*this, true);
}

void CBrainBuildingDefender::OnSeenDeadAlly()
{
    TryCallHelpAtDeadAlly(3);
}

void CBrainBuildingDefender::OnSeenMerc() {}

void CBrainBuildingDefender::OnNearCombat()
{
    CallHelpOnAlarm(*this);
    TryDefendLocation(2);
    TryTakeCover(1, Cover(3, IsArmed(*this), false));
    TryLookAtNoise(2, Noise(1, true, 0.0f, 5.0f));
}

void CBrainBuildingDefender::OnKnowsEnemyOutOfRange()
{
    CallHelpOnAlarm(*this);
    // Now and then a prone defender rises to a crouch and lies down again.
    if (RandomOf(*this).NextFloat() < 0.05 && StanceNow(*this) == CPlayer::STANCE_PRONE)
        TryStanceSequence({CPlayer::STANCE_DUCKED, CPlayer::STANCE_PRONE}, 1.5f);
    // Fetched once for two uses. Without a threat both the cover and the help call are skipped,
    // while the stance sequence between them still runs.
    const CKnowledgePlayer* threat = info.GetControl().GetKnowledge().GetMostThreatening();
    if (threat != nullptr)
        TryTakeCover(3, Cover(0, false, true));
    // PlanStanceSequence empties this order where a wall is too near for lying down.
    TryStanceSequence({CPlayer::STANCE_PRONE}, 1.5f);
    // The null test must come first, as IsSeenBy reads the entry. Help is called only if the
    // threat can see some part of the character right now.
    if (threat != nullptr && IsSeenBy(*this, *threat))
        TryCallHelpAtThreat(3);
}

void CBrainBuildingDefender::OnKnowsEnemyInRange()
{
    CallHelpOnAlarm(*this);
    TryTakeCover(1, Cover(2, IsArmed(*this), false));
    TryLookAtNoise(2, Noise(1, false, 0.0f, 1.0f));
}

void CBrainBuildingDefender::OnEnemyContact()
{
    FightRoutine(false);
    // Cover takes the place of the moves the other fighting kinds make here; no line of this
    // reaction goes towards the enemy.
    TryTakeCover(3, Cover(3, IsArmed(*this), false));
    TryLookAtNoise(3, Noise(1, true, 0.0f, 1.0f));
}

// --- SelfDefender ---------------------------------------------------------------

void CBrainSelfDefender::OnUnalerted()
{
    AdvancePatrol(*this);
    TryWanderOverMap(1);
    TryReturnToGuardPos(1);
    // Last of three tries at priority 1, so it runs only for a character with nowhere to walk.
    TryLookAtNoise(1, Noise(0, true, 0.2f, 5.0f));
}

void CBrainSelfDefender::OnHeardSomething()
{
    TryLookAtNoise(2, Noise(0, true, 0.2f, 5.0f));
}

void CBrainSelfDefender::OnNoticedSomething()
{
    TryLookAtNoise(2, Noise(1, true, 0.2f, 5.0f));
}

void CBrainSelfDefender::OnHadEnemyContact() {}
void CBrainSelfDefender::OnSeenDeadAlly() {}
void CBrainSelfDefender::OnSeenMerc() {}

void CBrainSelfDefender::OnNearCombat()
{
    TryLookAtNoise(2, Noise(1, true, 0.1f, 1.0f));
}

void CBrainSelfDefender::OnKnowsEnemyOutOfRange()
{
    TryTakeCover(2, Cover(2, IsArmed(*this), true));
}

void CBrainSelfDefender::OnKnowsEnemyInRange()
{
    TryTakeCover(2, Cover(3, false, false));
}

void CBrainSelfDefender::OnEnemyContact()
{
    FightRoutine(true);
    TryTakeAttackPosition(3, AttackPosition(*this, 80.0f));
    TryTacticalMove(2, MoveAtThreat(*this, 10.0f, StanceNow(*this)));
}

// --- Wanderer -------------------------------------------------------------------

void CBrainWanderer::OnUnalerted()
{
    AdvancePatrol(*this);
    TryWanderOverMap(1);
    // Past its last point (or without any) it leaves, once it can be
    // stopped.
    if (info.patrolIndex > GetLastWaypointIndex(info) && info.ResetOrder())
        TryLeaveLevel(1);
}

void CBrainWanderer::OnHeardSomething()
{
    TryLookAtNoise(2, Noise(0, true, 0.1f, 1.0f));
}

void CBrainWanderer::OnNoticedSomething()
{
    TryInvestigate(2, 0.3f, 500.0f, 4.0f);
    // Fallback to the investigation at the same priority; at 2 the walk can also replace one
    // started at 1 while unalerted.
    TryWanderOverMap(2);
}

void CBrainWanderer::OnHadEnemyContact() {}

void CBrainWanderer::OnSeenDeadAlly()
{
    TryCallHelpAtDeadAlly(3);
}

void CBrainWanderer::OnSeenMerc() {}

void CBrainWanderer::OnNearCombat()
{
    OnNoticedSomething();
}

void CBrainWanderer::OnKnowsEnemyOutOfRange()
{
    TryTacticalMove(2, MoveAtThreat(*this, 20.0f, 2));
}

void CBrainWanderer::OnKnowsEnemyInRange()
{
    OnKnowsEnemyOutOfRange();
}

void CBrainWanderer::OnEnemyContact()
{
    FightRoutine(true);
    TryTacticalMove(2, MoveAtThreat(*this, 20.0f, StanceNow(*this)));
}

// --- Civilian -------------------------------------------------------------------

void CBrainCivilian::OnUnalerted()
{
    AdvancePatrol(*this);
    TryWanderOverMap(1);
    TryBeg(1);
    // With a crouch chance of 0 the stroll never ends in a crouch. The child's 0.9 below makes it
    // crouch nine times in ten.
    TryStrollAround(SStrollRequest{30.0f, 0.0f, 3.0f, 12.0f});
}

void CBrainCivilian::OnHeardSomething()
{
    TryLookAtNoise(1, Noise(0, false, 0.1f, 5.0f));
}

void CBrainCivilian::OnNoticedSomething()
{
    TryLookAtNoise(2, Noise(0, false, 0.1f, 5.0f));
}

void CBrainCivilian::OnHadEnemyContact() {}
void CBrainCivilian::OnSeenDeadAlly() {}
void CBrainCivilian::OnSeenMerc() {}

void CBrainCivilian::OnNearCombat()
{
    TryTakeCover(3, Cover(3, true, false));
    // Same priority as the cover, so it crouches on the spot only when no cover was found.
    TryCrouchFrightened(3);
}

void CBrainCivilian::OnKnowsEnemyOutOfRange()
{
    // At 4 fleeing can replace a cover or crouch order held at 3 from the near combat state.
    TryFlee(4);
}

void CBrainCivilian::OnKnowsEnemyInRange()
{
    TryFlee(2);
}

void CBrainCivilian::OnEnemyContact()
{
    TryFlee(2);
}

// --- Child ----------------------------------------------------------------------

void CBrainChild::OnUnalerted()
{
    AdvancePatrol(*this);
    TryWanderOverMap(1);
    TryBeg(1);
    TryStrollAround(SStrollRequest{30.0f, 0.9f, 3.0f, 7.0f});
}

void CBrainChild::OnHeardSomething()
{
    TryLookAtNoise(1, Noise(0, false, 0.1f, 7.0f));
}

void CBrainChild::OnNoticedSomething()
{
    TryInvestigate(1, 1.0f, 300.0f, 5.0f);
}

void CBrainChild::OnHadEnemyContact() {}
void CBrainChild::OnSeenDeadAlly() {}

void CBrainChild::OnSeenMerc()
{
    TryBeg(3);
    TryRunToFrom(SRunToFromRequest{0.0f, 50.0f, 100.0f});
}

void CBrainChild::OnNearCombat()
{
    TryTakeCover(4, Cover(3, true, false));
    TryCrouchFrightened(4);
}

void CBrainChild::OnKnowsEnemyOutOfRange()
{
    // One above the 4 of the child's cover and crouch, so that running away can break either off.
    TryFlee(5);
}

void CBrainChild::OnKnowsEnemyInRange()
{
    TryFlee(2);
}

void CBrainChild::OnEnemyContact()
{
    TryFlee(2);
}

// --- The factory ----------------------------------------------------------------

std::unique_ptr<CBrain> CreateBrain(int32_t role, const CBrainInfo& info)
{
    // Made before the role is looked at; for a role with no case below it is simply released on
    // return.
    std::unique_ptr<CAlertManager> manager = CreateAlertManager(role);
    switch (role) {
    case 0: return std::make_unique<CBrainBuildingAttacker>(info, std::move(manager));
    case 1: return std::make_unique<CBrainBuildingDefender>(info, std::move(manager));
    case 2: return std::make_unique<CBrainDefaultDefender>(info, std::move(manager));
    case 3: return std::make_unique<CBrainSelfDefender>(info, std::move(manager));
    case 4: return std::make_unique<CBrainWanderer>(info, std::move(manager));
    // Both roles share the class, but the alert manager was made from the exact role and may
    // differ.
    case 5:
    case 6: return std::make_unique<CBrainCivilian>(info, std::move(manager));
    case 7: return std::make_unique<CBrainChild>(info, std::move(manager));
    // Callers must be ready for null here.
    default: return nullptr;
    }
}

}  // namespace Logic::Kv
