/*
 * Moves characters by walking, turning and climbing, with Begin and Update reporting whether the
 * move is running, done or failed. Walking leaves the motion to the crowd entity: it requests a
 * target, renews the request when the target drifts, and judges arrival by braking distance. When
 * the path runs onto a ladder link or nears a closed door, the walk queues a climb or door action
 * ahead of itself. A climb in turn queues phases before and after its own vertical movement; they
 * point at its end points and hold the ladder from TryEnter to Leave. On a ladder the code sets
 * the entity's position directly instead of requesting moves. Walking and climbing also add to the
 * player's pending noise.
 */
#include "logic/tactical/PlayerActionMove.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemLadder.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionDoor.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {
namespace {

// Lengths and accelerations up to about this size are treated as zero, which keeps them out of
// divisions and heading calculations.
constexpr float kTiny = 1.1920929e-7f;
constexpr float kOneDegree = 0.017453292f;
// Stands for a distance that is unknown or without limit, so that ordinary comparisons still work.
constexpr float kLargest = 3.4028235e38f;

// Rows: stance prone, ducked, standing, aiming; columns: movement mode.
constexpr int32_t kNoiseEntries[4][7] = {
    {17, 17, 17, 17, 17, 17, 17},
    {16, 16, 16, 16, 16, 17, 17},
    {11, 15, 13, 12, 12, 17, 17},
    {14, 14, 14, 14, 14, 17, 17},
};

// Noise is added to what is already pending, so several sources sum up. An entry outside the table
// adds nothing.
void AddNoise(CPlayer& player, int32_t entry, float share)
{
    if (entry >= 0 && entry < SNoiseTable::ENTRY_COUNT)
        player.pendingNoise += share * player.GetLoudnessTable().noise[entry];
}

// t is not clamped: a value above 1 would run past b, so callers must keep it within 0..1.
CMatVector3 Lerp(const CMatVector3& a, const CMatVector3& b, float t)
{
    return CMatVector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

}  // namespace

// --- Goto -------------------------------------------------------------------

CPlayerActionGoto::CPlayerActionGoto(CCombat& combat, CPlayer& player, const CMatVector3& target,
                                     int32_t movementMode, float tolerance)
    : CPlayerAction(combat, player, DURATION, TYPE_GOTO),
      target(target),
      movementMode(movementMode),
      tolerance(tolerance),
      requestedTarget(target),
      requestedGoal(target)
{
}

bool CPlayerActionGoto::RequestMoveToTarget(CNavMoveEntity& entity)
{
    CMatVector3 goal = target;
    if (!entity.RequestMove(goal))
        return false;
    // The pair is stored only after the crowd accepted the request. Update measures drift against
    // both points, so they must belong to the same request.
    requestedTarget = target;
    requestedGoal = goal;
    return true;
}

int32_t CPlayerActionGoto::GetNoiseEntry(int32_t stance, int32_t mode)
{
    // Out-of-range arguments use the nearest row or column: stance 5 with mode 0 reads the aiming
    // row and gives 14.
    return kNoiseEntries[std::clamp(stance, 0, 3)][std::clamp(mode, 0, 6)];
}

float CPlayerActionGoto::GetQuietness(const CPlayer& player)
{
    const CWorldCharacter& character = player.GetCharacter();
    const uint32_t sum = uint32_t(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY)) +
                         uint32_t(character.GetSkill(CWorldCharacter::SKILL_SNEAK));
    // The halving drops the remainder: 61 + 40 = 101 gives 50, which is a quietness of 0.5 if
    // morale leaves it unchanged. The walk then makes half of the table's noise.
    int32_t value = int32_t(sum / 2u);
    character.ApplyMoraleModifier(value);
    return float(value) / 100.0f;
}

int32_t CPlayerActionGoto::Begin(CCharacterEventQueue& /*events*/)
{
    CNavMoveEntity* entity = player->GetEntity();
    if (entity == nullptr)
        return RESULT_FAILED;
    CMatVector3 position;
    entity->GetPosition(position);
    // A character already within tolerance finishes without any request to the crowd.
    if (position.Distance(target) <= tolerance)
        return RESULT_DONE;
    if (!entity->CanReach(target))
        return RESULT_FAILED;
    return RequestMoveToTarget(*entity) ? RESULT_RUNNING : RESULT_FAILED;
}

int32_t CPlayerActionGoto::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                  const PlayerListenerList& /*listeners*/)
{
    CNavMoveEntity* entity = player->GetEntity();
    if (entity == nullptr)
        return RESULT_FAILED;
    // Someone has stood in the way too long: the brain plans anew.
    if (player->GetAvoidance().HasLongBlocker())
        return RESULT_FAILED;

    AddNoise(*player, GetNoiseEntry(player->GetStance(), movementMode), 1.0f - GetQuietness(*player));

    // Drift is the crowd's target leaving the point it took for the request,
    // or the target moving on from the one requested.
    CMatVector3 moveTarget;
    entity->GetMoveTarget(moveTarget);
    // Both distances are measured from the last request, not from the last update, so small
    // movements add up. A target moving 0.4 units per update causes a new request at the third
    // one, when it is 1.2 away. The limit avoids replanning the path for every small movement.
    if (moveTarget.Distance(requestedGoal) > kRetargetDistance ||
        target.Distance(requestedTarget) > kRetargetDistance) {
        if (!RequestMoveToTarget(*entity))
            return RESULT_FAILED;
        // The crowd plans the new corridor in its next step; until then the
        // remaining distance is the old corridor's.
        return RESULT_RUNNING;
    }

    // The climb and door actions below are queued only when nothing is pending; otherwise repeated
    // updates on the same link or near the same door could queue them again.
    const bool idle = preQueue.empty() && postQueue.empty();
    if (const uint32_t link = entity->GetOffMeshLink(); link != 0) {
        if (idle) {
            // Ladders are found by connection id, so the link the entity is on has to be
            // translated first.
            const uint32_t connection = combat->GetNavMesh().GetOffMeshConnectionId(link);
            if (CCombatItemLadder* ladder = combat->FindLadderOnLink(connection))
                PushPre(new CPlayerActionClimb(*combat, *player, ladder->GetId()));
        }
        // On a link the walk keeps running whether or not a ladder was found, so the arrival test
        // below is not applied there.
        return RESULT_RUNNING;
    }
    if (idle) {
        const uint32_t polygon = entity->FindCorridorPoly(kDoorArea, kDoorFlag, kDoorLookAhead);
        if (polygon != 0) {
            const CCombatItemDoor* door = combat->FindDoorOnPolygon(polygon);
            // Only a closed door needs handling; in any other state the walk goes on through the
            // doorway.
            if (door != nullptr && door->GetState() == CCombatItemDoor::STATE_CLOSED) {
                PushPre(new CPlayerActionHandleDoor(*combat, *player, 0, door->GetId()));
                return RESULT_RUNNING;
            }
        }
    }

    CMatVector3 velocity;
    entity->GetVelocity(velocity);
    const float speed = velocity.Length();
    const float acceleration = player->GetMaxAcceleration();
    // Stopping from speed v takes v * v / (2 * a). With speed 4, acceleration 8 and tolerance 0.5
    // that is 1 + 0.5 = 1.5, so the walk ends once 1.5 units of path remain. With almost no
    // acceleration the division is skipped and the limit is the largest float, which ends the walk
    // at once.
    const float braking = acceleration > kTiny ? speed * speed / (2.0f * acceleration) + tolerance : kLargest;
    if (braking < entity->GetRemainingDistance())
        return RESULT_RUNNING;
    CMatVector3 position;
    entity->GetPosition(position);
    // A path can end short of the target, so a short remaining distance alone proves nothing. The
    // straight distance must also fit: in the example above, up to 2.5 units is done and anything
    // more is failed.
    return position.Distance(target) <= braking + kArrivalSlack ? RESULT_DONE : RESULT_FAILED;
}

void CPlayerActionGoto::End(CCharacterEventQueue& events)
{
    // The entity carries out its last request on its own, so it has to be told to stop when the
    // action ends.
    if (player->GetEntity() != nullptr)
        player->GetEntity()->Stop();
    player->SetTurnToPlayer(-1);
    CPlayerAction::End(events);
}

void CPlayerActionGoto::NotifyListener(CPlayerListener& /*listener*/) {}

// --- Intercept --------------------------------------------------------------

CPlayerActionIntercept::CPlayerActionIntercept(CCombat& combat, CPlayer& player, int32_t targetId,
                                               int32_t movementMode, float tolerance)
    : CPlayerActionGoto(combat, player, CMatVector3(), movementMode, tolerance), targetId(targetId)
{
}

// Writes the other character's position into the inherited target, where the drift test of the
// walk picks it up. Returns false when the character can't be found, and the intercept then fails.
bool CPlayerActionIntercept::RefreshTarget()
{
    const CPlayer* other = combat->FindPlayer(targetId);
    if (other == nullptr)
        return false;
    target = other->GetPosition();
    return true;
}

int32_t CPlayerActionIntercept::Begin(CCharacterEventQueue& events)
{
    // The refresh must come first: the constructor passes only a placeholder target, and the base
    // class would test reach and distance against it.
    return RefreshTarget() ? CPlayerActionGoto::Begin(events) : RESULT_FAILED;
}

int32_t CPlayerActionIntercept::Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    return RefreshTarget() ? CPlayerActionGoto::Update(dt, events, listeners) : RESULT_FAILED;
}

// --- RotateTo ---------------------------------------------------------------

CPlayerActionRotateTo::CPlayerActionRotateTo(CCombat& combat, CPlayer& player, const CMatVector3& target)
    : CPlayerAction(combat, player, 10.0f, TYPE), target(target), mode(MODE_POINT)
{
}

CPlayerActionRotateTo::CPlayerActionRotateTo(CCombat& combat, CPlayer& player, int32_t targetPlayerId)
    : CPlayerAction(combat, player, 100.0f, TYPE), targetPlayerId(targetPlayerId), mode(MODE_PLAYER)
{
}

bool CPlayerActionRotateTo::IsFacing(float current, float wanted)
{
    return std::fabs(MatAngleDifference(current, wanted)) < kOneDegree;
}

int32_t CPlayerActionRotateTo::Begin(CCharacterEventQueue& events)
{
    // A character has no direction toward itself. Face would see a zero offset and report a
    // failure, so this case is done beforehand.
    if (mode == MODE_PLAYER && targetPlayerId == player->GetId())
        return RESULT_DONE;
    // Begin only tests the heading, so a character that already faces the target finishes without
    // a turn. Steering starts with the first Update.
    return Face(events, false);
}

int32_t CPlayerActionRotateTo::Update(float /*dt*/, CCharacterEventQueue& events,
                                      const PlayerListenerList& /*listeners*/)
{
    return Face(events, true);
}

int32_t CPlayerActionRotateTo::Face(CCharacterEventQueue& events, bool steer)
{
    if (mode == MODE_PLAYER) {
        const CPlayer* other = combat->FindPlayer(targetPlayerId);
        if (other == nullptr)
            return RESULT_FAILED;
        // Looked up on each call, so the wanted heading follows a character that moves during the
        // turn.
        target = other->GetGroundPosition();
    }
    const CMatVector3& from = player->GetGroundPosition();
    const float dx = target.x - from.x;
    const float dz = target.z - from.z;
    // With no horizontal offset atan2 would still return a heading, and the character would turn
    // in an arbitrary direction.
    if (CMatVector3(dx, 0.0f, dz).Length() < kTiny)
        return RESULT_FAILED;
    // Headings are measured from +x toward +z: a target straight along +z gives a quarter turn,
    // about 1.57.
    const float wanted = std::atan2(dz, dx);
    if (!steer)
        return IsFacing(player->GetAngle(), wanted) ? RESULT_DONE : RESULT_RUNNING;
    player->SetTargetAngle(wanted);
    if (!IsFacing(player->GetAngle(), wanted))
        return RESULT_RUNNING;
    End(events);
    return RESULT_DONE;
}

void CPlayerActionRotateTo::NotifyListener(CPlayerListener& /*listener*/) {}

// --- Climb ------------------------------------------------------------------

CPlayerActionClimb::CPlayerActionClimb(CCombat& combat, CPlayer& player, int32_t ladderId)
    : CPlayerAction(combat, player, 3600.0f, TYPE), ladderId(ladderId), ladder(combat.FindLadder(ladderId))
{
    if (ladder == nullptr)
        return;
    bottom = ladder->GetBottom();
    top = ladder->GetTop();
    CNavMoveEntity* entity = player.GetEntity();
    // Without an entity both lengths are equal, and so the direction stays undecided, as it does
    // for a real tie. Begin then refuses the climb.
    const float toBottom = entity != nullptr ? entity->GetPathLengthTo(bottom) : kLargest;
    const float toTop = entity != nullptr ? entity->GetPathLengthTo(top) : kLargest;
    if (toBottom < toTop)
        direction = DIRECTION_UP;
    else if (toTop < toBottom)
        direction = DIRECTION_DOWN;
}

int32_t CPlayerActionClimb::Begin(CCharacterEventQueue& /*events*/)
{
    // Checked before anything is queued, so a climb without a ladder or direction leaves no phases
    // behind.
    if (direction == DIRECTION_UNDECIDED || ladder == nullptr)
        return RESULT_FAILED;
    const bool up = direction == DIRECTION_UP;
    using Access = CPlayerActionAccessLadder;
    PushPre(new CPlayerActionChangeArmament(*combat, *player, true));
    PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_STANDING));
    // The phase keeps pointers to top and bottom, so these must be the members of this action and
    // not local copies.
    PushPre(new Access(*combat, *player, ladderId, top, bottom, up ? Access::PHASE_ON_BOTTOM : Access::PHASE_ON_TOP));
    PushPost(new Access(*combat, *player, ladderId, top, bottom, up ? Access::PHASE_OFF_TOP : Access::PHASE_OFF_BOTTOM));
    PushPost(new CPlayerActionChangeArmament(*combat, *player, false));
    return player->GetEntity() != nullptr ? RESULT_RUNNING : RESULT_FAILED;
}

int32_t CPlayerActionClimb::Update(float dt, CCharacterEventQueue& /*events*/, const PlayerListenerList& listeners)
{
    CNavMoveEntity* entity = player->GetEntity();
    if (entity == nullptr)
        return RESULT_FAILED;
    AddNoise(*player, kNoiseEntry, 1.0f);
    // Only the height changes during the climb: an update of 0.05 seconds moves the character 0.5
    // units.
    const float step = kClimbSpeed * dt;
    CMatVector3 position;
    entity->GetPosition(position);
    if (direction == DIRECTION_UP) {
        position.y += step;
        if (position.y > top.y) {
            // The height is set to the top exactly, so a long step can't overshoot: from 29.8 with
            // a step of 0.5 and a top of 30, the character ends at 30 and not 30.3. The point lies
            // above the bottom end, where the arc of the get-off phase starts.
            entity->SetPosition(CMatVector3(bottom.x, top.y, bottom.z));
            return RESULT_DONE;
        }
    } else {
        position.y -= step;
        if (position.y < bottom.y) {
            entity->SetPosition(bottom);
            return RESULT_DONE;
        }
    }
    entity->SetPosition(position);
    NotifyListeners(listeners);
    return RESULT_RUNNING;
}

void CPlayerActionClimb::End(CCharacterEventQueue& events)
{
    // Looked up by id again, because the stored pointer may no longer be valid at the end. The
    // get-off phases call Leave too; this call covers a climb that ends before they run.
    if (CCombatItemLadder* still = combat->FindLadder(ladderId))
        still->Leave(player->GetId());
    CPlayerAction::End(events);
}

bool CPlayerActionClimb::TryAbsorbCommand(const CPlayerCommand& command)
{
    if (command.kind != CPlayerCommand::UseLadder || command.target != ladderId)
        return false;
    if (direction == DIRECTION_UP)
        direction = DIRECTION_DOWN;
    else if (direction == DIRECTION_DOWN)
        direction = DIRECTION_UP;
    return true;
}

void CPlayerActionClimb::NotifyListener(CPlayerListener& listener)
{
    listener.OnClimbLadder(direction == DIRECTION_UP);
}

// --- AccessLadder -------------------------------------------------------------

CPlayerActionAccessLadder::CPlayerActionAccessLadder(CCombat& combat, CPlayer& player, int32_t ladderId,
                                                     const CMatVector3& top, const CMatVector3& bottom, int32_t phase)
    : CPlayerAction(combat, player, 3600.0f, TYPE),
      ladderId(ladderId),
      top(&top),
      bottom(&bottom),
      ladder(combat.FindLadder(ladderId)),
      phase(phase)
{
    // The id is copied so that getting off can report the connection without needing the ladder
    // itself.
    if (ladder != nullptr)
        connectionId = ladder->GetConnectionId();
}

int32_t CPlayerActionAccessLadder::GetInterruptPriority() const
{
    // Waiting for the ladder has priority 0. Once the character has entered it or is getting off,
    // the phase has priority 4, since it may then be between the floor and the rungs.
    return phase == PHASE_OFF_TOP || phase == PHASE_OFF_BOTTOM || state != STATE_WAITING ? 4 : 0;
}

void CPlayerActionAccessLadder::NotifyListener(CPlayerListener& listener)
{
    listener.OnLadderTransition(phase == PHASE_ON_TOP);
}

float CPlayerActionAccessLadder::ArcHeight(float t)
{
    // Half an ellipse over t: 0 at both ends, 5 at t = 0.5 and about 4.33 at t = 0.25. The min
    // keeps rounding from passing acos a value above 1, which would give NaN.
    return kArcHeight * std::sin(std::acos(std::min(1.0f, 2.0f * std::fabs(t - 0.5f))));
}

// Uses the entity without a test; Update has already checked it before calling GetOn.
void CPlayerActionAccessLadder::SetPose(const CMatVector3& position, float heading)
{
    player->GetEntity()->SetPosition(position);
    player->SetAngle(heading);
}

// Runs through the states waiting, stepping on and, only when going down, over the edge. Each
// change of state returns RUNNING, so the next state starts with the following update.
int32_t CPlayerActionAccessLadder::GetOn(bool goingUp, const PlayerListenerList& listeners)
{
    const CMatVector3& end = goingUp ? *bottom : *top;
    if (state == STATE_WAITING) {
        // The stored pointer is compared with a new lookup before it is used, so a ladder that was
        // removed or replaced is not entered. If TryEnter refuses, the phase stays waiting and
        // asks again at the next update.
        if (ladder == nullptr || combat->FindLadder(ladderId) != ladder || !ladder->TryEnter(player->GetId(), goingUp))
            return RESULT_RUNNING;
        state = STATE_STEPPING_ON;
        player->GetEntity()->GetPosition(start);
        startHeading = player->GetAngle();
        const float facing = goingUp ? ladder->GetHeading() : ladder->GetHeading() + MatPi;
        // The end is the start plus the wrapped difference, not the facing itself, because the
        // heading is blended linearly. Two headings close together on either side of the wrap
        // would otherwise cause nearly a full turn.
        endHeading = startHeading + MatWrapAngle(facing - startHeading);
        elapsed = 0.0f;
        return RESULT_RUNNING;
    }
    if (state == STATE_STEPPING_ON) {
        const bool stepping = goingUp ? elapsed < kStepOnSeconds : elapsed <= kStepOnSeconds;
        if (stepping) {
            // This is elapsed divided by kStepOnSeconds, written out for 0.5; changing that
            // constant means changing this factor too.
            const float t = 2.0f * elapsed;
            SetPose(Lerp(start, end, t), startHeading + (endHeading - startHeading) * t);
            return RESULT_RUNNING;
        }
        // The last blended step usually falls short of t = 1, so the exact end pose is set here.
        SetPose(end, endHeading);
        if (goingUp)
            return RESULT_DONE;
        NotifyListeners(listeners);
        state = STATE_OVER_EDGE;
        // The arc is timed from its own start, so the time spent stepping on must not count.
        elapsed = 0.0f;
        return RESULT_RUNNING;
    }
    // Down over the top edge onto the rungs.
    const CMatVector3 onRungs(bottom->x, top->y, bottom->z);
    if (elapsed >= kEdgeSeconds) {
        player->GetEntity()->SetPosition(onRungs);
        return RESULT_DONE;
    }
    const float t = elapsed / kEdgeSeconds;
    CMatVector3 position = Lerp(*top, onRungs, t);
    position.y += ArcHeight(t);
    player->GetEntity()->SetPosition(position);
    // Going down, the character stepped on facing away from the ladder's heading by half a turn.
    // It now turns to that heading, the same one used for climbing up.
    player->SetTargetAngle(ladder->GetHeading());
    return RESULT_RUNNING;
}

int32_t CPlayerActionAccessLadder::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                          const PlayerListenerList& listeners)
{
    CNavMoveEntity* entity = player->GetEntity();
    if (entity == nullptr)
        return RESULT_FAILED;
    AddNoise(*player, CPlayerActionClimb::kNoiseEntry, 1.0f);
    switch (phase) {
    case PHASE_ON_BOTTOM: return GetOn(true, listeners);
    case PHASE_ON_TOP: return GetOn(false, listeners);
    case PHASE_OFF_TOP: {
        if (state == STATE_WAITING) {
            NotifyListeners(listeners);
            state = STATE_OVER_EDGE;
            // The first update only notifies the listeners and restarts the clock, so time counted
            // before it doesn't shorten the arc.
            elapsed = 0.0f;
            return RESULT_RUNNING;
        }
        if (elapsed > kEdgeSeconds) {
            // Leave comes at the end of the arc, so the ladder stays taken while the character is
            // still crossing the edge.
            if (CCombatItemLadder* still = combat->FindLadder(ladderId))
                still->Leave(player->GetId());
            entity->SetPosition(*top);
            entity->SetOffMeshTraversal(connectionId, false);
            return RESULT_DONE;
        }
        float t = elapsed / kEdgeSeconds;
        // Slow over the edge, quick onto the floor.
        if (t > 0.5f)
            t = std::min(1.0f, (t - 0.5f) * 3.0f + 0.5f);
        const CMatVector3 onRungs(bottom->x, top->y, bottom->z);
        CMatVector3 position = Lerp(onRungs, *top, t);
        position.y += ArcHeight(t);
        entity->SetPosition(position);
        return RESULT_RUNNING;
    }
    // No movement is needed here, because the climb down already ended at the bottom point; the
    // phase finishes in a single update.
    case PHASE_OFF_BOTTOM:
        if (CCombatItemLadder* still = combat->FindLadder(ladderId))
            still->Leave(player->GetId());
        entity->SetPosition(*bottom);
        entity->SetOffMeshTraversal(connectionId, false);
        return RESULT_DONE;
    default: return RESULT_RUNNING;
    }
}

}  // namespace Logic::Kv
