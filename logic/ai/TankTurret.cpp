#include "logic/ai/TankTurret.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemGrenade.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/world/WorldCharacter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Logic::Kv {

namespace {

constexpr int32_t kHostile = 2;

float Bearing(const CMatVector3& from, const CMatVector3& to)
{
    return std::atan2(to.z - from.z, to.x - from.x);
}

bool IsInRange(float distance)
{
    return distance > STankTurret::kMinRange && distance < STankTurret::kMaxRange;
}

// Nothing on the line, or the target itself first.
bool IsLineClearTo(const CMatVector3& from, const CMatVector3& to, int32_t targetId)
{
    int32_t hitId = -1;
    return !CRaycast::RaycastPlayer(from, to, CRaycast::TYPE_VISIBILITY, -1, CRaycast::SENDER_NONE, hitId) ||
           hitId == targetId;
}

}  // namespace

float MatSign(float x)
{
    return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
}

CMatVector3 STankTurret::GetMuzzlePoint(float bearing) const
{
    const float c = std::cos(bearing);
    const float s = std::sin(bearing);
    return CMatVector3(position.x + kMuzzleForward * c - kMuzzleSide * s, position.y + kMuzzleHeight,
                       position.z + kMuzzleForward * s + kMuzzleSide * c);
}

int32_t STankTurret::FindTarget(CCombat& combat) const
{
    std::vector<CPlayer*> candidates;
    combat.CollectPlayersByRelation(candidates, faction, kHostile);
    int32_t best = -1;
    float bestScore = 0.0f;
    for (const CPlayer* candidate : candidates) {
        const CMatVector3& at = candidate->GetGroundPosition();
        const float distance = position.Distance(at);
        if (!IsInRange(distance) || (candidate->GetCharacter().GetFlags() & CWorldCharacter::FLAG_DYING) != 0)
            continue;
        const CMatVector3 muzzle = GetMuzzlePoint(Bearing(position, at));
        const SPlayerState pose(*candidate);
        float visibility = 0.0f;
        for (int32_t kind = 0; kind < SPlayerState::TRACKED_POINT_COUNT; ++kind) {
            if (IsLineClearTo(muzzle, pose.GetBodyPoint(kind, false), candidate->GetId()))
                visibility += kPointVisibility;
        }
        const float score = visibility / distance;
        if (score > bestScore) {
            bestScore = score;
            best = candidate->GetId();
        }
    }
    return best;
}

void STankTurret::Update(CCombat& combat, float dt)
{
    switch (state) {
    case STATE_SEARCH:
        UpdateSearch(combat, dt);
        break;
    case STATE_AIMED: {
        timer -= dt;
        if (timer >= 0.0f)
            break;
        const CMatVector3 muzzle = GetMuzzlePoint(heading);
        // An unreachable point has the largest float as its speed, upward:
        // that is no shot.
        const bool reaches = IsThrowReachable(muzzle, targetPoint, kLaunchAngle) &&
                             ComputeThrowVelocity(muzzle, targetPoint, kLaunchAngle).y > 0.0f;
        state = reaches ? STATE_FIRE : STATE_SEARCH;
        break;
    }
    case STATE_FIRE:
        Fire(combat);
        break;
    case STATE_RELOAD:
        timer -= dt;
        if (timer < 0.0f)
            state = STATE_SEARCH;
        break;
    case STATE_SWITCHING_OFF:
        state = STATE_OFF;
        break;
    default:
        break;
    }
}

void STankTurret::UpdateSearch(CCombat& combat, float dt)
{
    if (targetId == -1)
        targetId = FindTarget(combat);
    const CPlayer* target = combat.FindPlayer(targetId);
    if (target == nullptr) {
        targetId = -1;
        return;
    }
    const CMatVector3 at = target->GetGroundPosition();
    bool seen = false;
    if (IsInRange(position.Distance(at))) {
        const CMatVector3 muzzle = GetMuzzlePoint(Bearing(position, at));
        std::vector<CMatVector3> points;
        SPlayerState(*target).CollectBodyPoints(SPlayerState::SET_WHOLE_BODY, points);
        seen = std::any_of(points.begin(), points.end(),
                           [&](const CMatVector3& point) { return IsLineClearTo(muzzle, point, targetId); });
    }
    if (seen) {
        timer = 0.0f;
    } else {
        timer += dt;
        if (timer > kLostSightTime) {
            targetId = -1;
            return;
        }
    }
    const float difference = MatWrapAngle(Bearing(position, at) - heading);
    if (std::fabs(difference) > kAimTolerance) {
        // Never past the bearing: a long frame would swing across the
        // narrow window and back for ever.
        heading += MatSign(difference) * std::min(kTurnRate * dt, std::fabs(difference));
        return;
    }
    targetId = -1;
    targetPoint = at;
    timer = kAimedDelay;
    state = STATE_AIMED;
}

void STankTurret::Fire(CCombat& combat)
{
    const CMatVector3 muzzle = GetMuzzlePoint(heading);
    if (!IsThrowReachable(muzzle, targetPoint, kLaunchAngle)) {
        state = STATE_SEARCH;
        return;
    }
    const CMatVector3 velocity = ComputeThrowVelocity(muzzle, targetPoint, kLaunchAngle);
    CCombatItemGrenade* shell = CreateGrenadeItem(combat, kShellKind, faction, -1, -1, muzzle);
    shell->SetLaunchVector(CMatVector3(velocity.x * kLaunchScale, velocity.y * kLaunchScale,
                                       velocity.z * kLaunchScale));
    timer = kReloadTime;
    state = STATE_RELOAD;
}

}  // namespace Logic::Kv
