/*
 * Changes a character's stance, keeps it on guard, lets it wait or beg, and plays out a death on a
 * ladder. An action prepares in Begin, where it may fail or queue helper actions with PushPre, and
 * then works in Update until that returns something other than RESULT_RUNNING. Reaching a stance
 * is split into single steps: one action does the counting and queues step actions that change the
 * player. Guarding likewise hands its turning and shooting to queued actions and goes on watching.
 * Listeners are told through NotifyListeners, which leads to the action's own NotifyListener.
 */
#include "logic/tactical/PlayerActionStance.h"

#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionAttack.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/tactical/PlayerListener.h"
#include "math/MatScalar.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Logic::Kv {
namespace {

// Seconds of one step by stance (prone, ducked, standing, aiming); 0 where
// the step cannot be made.
constexpr float kStepDown[CPlayer::STANCE_COUNT] = {0.0f, 0.6f, 0.42f, 0.3f};
// Rising from prone takes 0.63 seconds and from standing to aiming 0.3; the last entry is 0
// because nothing lies above aiming.
constexpr float kStepUp[CPlayer::STANCE_COUNT] = {0.63f, 0.6f, 0.3f, 0.0f};

}  // namespace

float CPlayerActionChangeStance::GetStepDuration(int32_t stance, bool up)
{
    // An unknown stance gets 0 seconds instead of reading outside the tables.
    if (stance < 0 || stance >= CPlayer::STANCE_COUNT)
        return 0.0f;
    return up ? kStepUp[stance] : kStepDown[stance];
}

CPlayerActionChangeStance::CPlayerActionChangeStance(CCombat& combat, CPlayer& player, bool up)
    : CPlayerAction(combat, player, GetStepDuration(player.GetStance(), up), TYPE), up(up)
{
}

// The direction is checked against the stance the player has now, which may differ from the one at
// construction. Rising from aiming or sinking from prone fails and leaves the stance alone.
int32_t CPlayerActionChangeStance::Begin(CCharacterEventQueue& /*events*/)
{
    const int32_t stance = player->GetStance();
    if (up ? stance >= CPlayer::STANCE_AIMING : stance <= CPlayer::STANCE_PRONE)
        return RESULT_FAILED;
    // The stance is written before the time of the step has passed, so an action cut short still
    // leaves the player in the new stance. Update only waits.
    player->SetStance(stance + (up ? 1 : -1));
    return RESULT_RUNNING;
}

int32_t CPlayerActionChangeStance::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                          const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionChangeStance::NotifyListener(CPlayerListener& listener)
{
    listener.OnStanceChanged(player->GetStance(), false);
}

CPlayerActionTakeStance::CPlayerActionTakeStance(CCombat& combat, CPlayer& player, int32_t wantedStance)
    : CPlayerAction(combat, player, 3600.0f, TYPE), wantedStance(wantedStance)
{
}

// Turns the distance to the wanted stance into single steps. From prone (0) to standing (2) steps
// is -2, so two upward steps are queued; with a launcher standing becomes aiming (3) and three are
// queued. If the stance already fits, steps is 0 and nothing is queued.
int32_t CPlayerActionTakeStance::Begin(CCharacterEventQueue& /*events*/)
{
    int32_t wanted = wantedStance;
    // The launcher swap comes before the range check and the count, so both work on the stance
    // that will really be taken.
    if (player->GetArmament() == CPlayer::WEAPON_CATEGORY_LAUNCHER) {
        if (wanted == CPlayer::STANCE_PRONE)
            wanted = CPlayer::STANCE_DUCKED;
        else if (wanted == CPlayer::STANCE_STANDING)
            wanted = CPlayer::STANCE_AIMING;
    }
    // A stance past the table cannot be reached (and a stored command's
    // number never sets how many steps are made).
    if (wanted < CPlayer::STANCE_PRONE || wanted > CPlayer::STANCE_AIMING)
        return RESULT_FAILED;
    const int32_t steps = player->GetStance() - wanted;
    for (int32_t i = 0; i < std::abs(steps); ++i)
        PushPre(new CPlayerActionChangeStance(*combat, *player, steps < 0));
    return RESULT_RUNNING;
}

// The queued steps do the work and tell the listeners, so the action itself ends on its first
// update.
int32_t CPlayerActionTakeStance::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                        const PlayerListenerList& /*listeners*/)
{
    return RESULT_DONE;
}

void CPlayerActionTakeStance::NotifyListener(CPlayerListener& /*listener*/) {}

// The fall velocity is built from heading, which works because heading is declared before
// fallVelocity in the class. A heading of 0 gives a start of -20 along x and nothing along z. The
// 3600 seconds are only a ceiling; the phases in Update end the action.
CPlayerActionDyingFallLadder::CPlayerActionDyingFallLadder(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, 3600.0f, TYPE_DYING_FALL_LADDER),
      heading(player.GetAngle()),
      // Backwards, away from the rungs.
      fallVelocity(-20.0f * std::cos(heading), -0.0f, -20.0f * std::sin(heading))
{
}

int32_t CPlayerActionDyingFallLadder::Begin(CCharacterEventQueue& /*events*/)
{
    player->SetStance(CPlayer::STANCE_PRONE);
    return RESULT_RUNNING;
}

int32_t CPlayerActionDyingFallLadder::Update(float dt, CCharacterEventQueue& /*events*/,
                                             const PlayerListenerList& listeners)
{
    // The saved heading is used, not the player's current angle: adding half a turn to an angle
    // this line has already changed would flip the body on every update.
    player->SetAngle(heading + MatPi);
    switch (phase) {
    case PHASE_FALLING: {
        NotifyListeners(listeners);
        // Gravity is added before the move, and the speed is capped: starting from 0, the limit of
        // 150 is reached after 150 / 80 = 1.875 seconds.
        fallVelocity.y = std::max(fallVelocity.y - GRAVITY * dt, -MAX_FALL_SPEED);
        // The power of dt makes the drag independent of the update rate. After one second 12
        // percent of the sideways speed is left, so 20 becomes 2.4.
        const float drag = std::pow(0.12f, dt);
        fallVelocity.x *= drag;
        fallVelocity.z *= drag;
        CNavMoveEntity* entity = player->GetEntity();
        CMatVector3 position = player->GetPosition();
        // Where there is a navigation entity, its position replaces the player's as the start of
        // the step.
        if (entity != nullptr)
            entity->GetPosition(position);
        CMatVector3 next;
        position.Add(MatMultiplyVector3(fallVelocity, dt), next);
        // The floor is probed from the position before the step, and the landing is found by
        // comparing it with the height after the step. A fast step that would end below the floor
        // is therefore still caught.
        CMatVector3 ground = CPlayer::ProbeFloor(position);
        if (ground.y > next.y) {
            if (entity != nullptr) {
                // A second try with the larger value follows when the first finds nothing. The
                // entity is put at ground whatever the outcome.
                if (!entity->SnapToMesh(ground, 2))
                    entity->SnapToMesh(ground, 8);
                entity->SetPosition(ground);
                entity->SetOffMeshTraversal(0, false);
            }
            phase = PHASE_IMPACT;
            // Clearing notified lets NotifyListeners report the new phase, and elapsed restarts so
            // that the impact is timed from the landing. The change to lying below does the same.
            notified = false;
            elapsed = 0.0f;
        } else if (entity != nullptr) {
            entity->SetPosition(next);
        }
        return RESULT_RUNNING;
    }
    case PHASE_IMPACT:
        NotifyListeners(listeners);
        if (elapsed > IMPACT_SECONDS) {
            phase = PHASE_LYING;
            notified = false;
            elapsed = 0.0f;
        }
        return RESULT_RUNNING;
    // This is the lying phase. It ends the action after more than 2.4 seconds of its own, so at
    // least 3.3 seconds after the landing.
    default:
        NotifyListeners(listeners);
        return elapsed > LYING_SECONDS ? RESULT_DONE : RESULT_RUNNING;
    }
}

void CPlayerActionDyingFallLadder::NotifyListener(CPlayerListener& listener)
{
    listener.OnStanceChanged(CPlayer::STANCE_PRONE, true);
    listener.OnLadderFall(phase);
}

// --- Guard ------------------------------------------------------------------

CPlayerActionGuard::CPlayerActionGuard(CCombat& combat, CPlayer& player, CWorld* worldContext)
    : CPlayerAction(combat, player, DURATION, TYPE_GUARD),
      guardHeading(player.GetTargetAngle()),
      sensor(std::make_unique<CPlayerSensor>(true, combat, player)),
      worldContext(worldContext)
{
}

// Defined here because the unique_ptr needs the complete CPlayerSensor to delete it, and the
// header only declares that class.
CPlayerActionGuard::~CPlayerActionGuard() = default;

// The point lies at the height of the player's ground position; a heading of 0 puts it 10 units
// further along x.
CMatVector3 CPlayerActionGuard::LookPoint() const
{
    const CMatVector3& from = player->GetGroundPosition();
    return CMatVector3(from.x + std::cos(guardHeading) * kLookAhead, from.y,
                       from.z + std::sin(guardHeading) * kLookAhead);
}

int32_t CPlayerActionGuard::Begin(CCharacterEventQueue& /*events*/)
{
    PushPre(new CPlayerActionRotateTo(*combat, *player, LookPoint()));
    return RESULT_RUNNING;
}

int32_t CPlayerActionGuard::Update(float dt, CCharacterEventQueue& /*events*/, const PlayerListenerList& listeners)
{
    // Until the sensor reports a result there is nothing new to judge, and the guard simply keeps
    // running.
    if (!sensor->Update(dt, SPlayerState(*player), *combat))
        return RESULT_RUNNING;
    // What the side knows and what the guard's own eyes just saw.
    CKnowledgeAI known(*combat, *player);
    known.Merge(combat->GetHumanKnowledge(), false);
    known.Merge(sensor->GetKnowledge(), false);
    // Scoring comes after both merges, so that enemies from either source are weighed together.
    known.ComputeThreatScores();
    known.ComputeAttackScores();
    if (!known.GetPlayers().empty()) {
        const CShooterInfo shooter(*player);
        const STargetEvaluation best = SelectBestTarget(shooter, known.GetPlayers(), *combat, true);
        // Knowledge can name a character that the combat no longer holds; such a target is passed
        // over.
        if (best.target == nullptr || combat->FindPlayer(best.target->GetId()) == nullptr) {
            NotifyListeners(listeners);
            return RESULT_RUNNING;
        }
        // The attack action outlives this call while known does not, so the target is handed on by
        // its id.
        const int32_t targetId = best.target->GetId();
        // Direct fire goes first. A hit value at or below this tiny threshold counts as no chance
        // to hit, and then only indirect fire is considered.
        if (best.hitValue > 1.1920929e-7f) {
            // Torso first, then head, then the legs.
            int32_t zone = -1;
            for (const int32_t candidate : {1, 0, 2, 3}) {
                if (best.zones[candidate]) {
                    zone = candidate;
                    break;
                }
            }
            if (zone < 0) {
                NotifyListeners(listeners);
                return RESULT_RUNNING;
            }
            PushPre(new CPlayerActionAttackPlayer(*combat, *player, targetId, zone));
        } else if (best.indirect) {
            // Indirect fire aims at a point of the target's pose, not at its id.
            PushPre(new CPlayerActionAttack(*combat, *player, best.target->pose.GetBodyPoint(2, true), false));
        } else {
            NotifyListeners(listeners);
            return RESULT_RUNNING;
        }
    } else if (std::fabs(MatAngleDifference(player->GetAngle(), guardHeading)) > kHeadingSlack) {
        // Turning back happens only while no players are known. With a known but unreachable
        // target the guard keeps its present facing.
        PushPre(new CPlayerActionRotateTo(*combat, *player, LookPoint()));
    } else {
        NotifyListeners(listeners);
        return RESULT_RUNNING;
    }
    NotifyListeners(listeners);
    return RESULT_RUNNING;
}

void CPlayerActionGuard::NotifyListener(CPlayerListener& /*listener*/) {}

// --- Wait and Beg -----------------------------------------------------------

CPlayerActionWait::CPlayerActionWait(CCombat& combat, CPlayer& player, float duration)
    : CPlayerAction(combat, player, duration, TYPE)
{
}

int32_t CPlayerActionWait::Update(float /*dt*/, CCharacterEventQueue& /*events*/, const PlayerListenerList& listeners)
{
    // The idle animation is asked for through the listeners; apart from that the action just lets
    // its time run out.
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionWait::NotifyListener(CPlayerListener& listener)
{
    listener.RefreshIdleAnimation();
}

CPlayerActionBeg::CPlayerActionBeg(CCombat& combat, CPlayer& player, float duration)
    : CPlayerAction(combat, player, duration, TYPE)
{
}

int32_t CPlayerActionBeg::Update(float /*dt*/, CCharacterEventQueue& /*events*/, const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionBeg::NotifyListener(CPlayerListener& listener)
{
    listener.OnBeg();
}

}  // namespace Logic::Kv
