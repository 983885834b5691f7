#include "logic/ai/PlayerAvoidance.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

constexpr float kMinSquaredLength = 1.4210855e-14f;
constexpr float kMinLength = 1.1920929e-7f;
constexpr int32_t kEvadeFilter = 4;

float Heading(const CMatVector3& v)
{
    return std::atan2(v.z, v.x);
}

CMatVector3 Flat(const CMatVector3& v)
{
    return CMatVector3(v.x, 0.0f, v.z);
}

CMatVector3 Along(const CMatVector3& from, const CMatVector3& a, float ka, const CMatVector3& b, float kb)
{
    return CMatVector3(from.x + a.x * ka + b.x * kb, from.y + a.y * ka + b.y * kb, from.z + a.z * ka + b.z * kb);
}

}  // namespace

void SPlayerAvoidance::Update(float dt, CPlayer& player, CCombat& combat)
{
    const CPlayerAction* action = player.GetAction();
    if (action == nullptr ||
        const_cast<CPlayerAction*>(action)->GetInnermostAction()->GetType() != CPlayerAction::TYPE_GOTO) {
        history.Clear();
        return;
    }
    const CMatVector3 position = player.GetGroundPosition();
    // The speed the crowd was asked to keep; without an entity nothing moves
    // and nothing is expected.
    CNavMoveEntity* entity = player.GetEntity();
    history.AddSample(position, dt, entity != nullptr ? entity->GetMaxSpeed() : 0.0f);
    if (!history.IsStuck()) {
        blockers.clear();
        return;
    }

    std::vector<CPlayer*> near;
    combat.FindPlayersInRadius(position, kSearchRadius, near, player.GetId(), kAnyPlayer,
                               CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD);
    CMatVector3 moving;
    if (entity != nullptr)
        entity->GetVelocity(moving);
    moving = Flat(moving);
    if (moving.x * moving.x + moving.z * moving.z >= kMinSquaredLength)
        moving = moving.GetNormalized();
    const float movingHeading = Heading(moving);

    const CPlayer* blocker = nullptr;
    float bestDifference = MatPi;
    for (const CPlayer* other : near) {
        const CMatVector3 offset(other->GetGroundPosition().x - position.x, 0.0f,
                                 other->GetGroundPosition().z - position.z);
        if (offset.x == 0.0f && offset.z == 0.0f)
            continue;
        const float difference = std::fabs(MatWrapAngle(Heading(offset) - movingHeading));
        if (difference < bestDifference) {
            bestDifference = difference;
            blocker = other;
        }
    }
    if (blocker != nullptr && bestDifference < MatPi / 2.0f) {
        auto found = std::find_if(blockers.begin(), blockers.end(),
                                  [&](const SBlocker& entry) { return entry.id == blocker->GetId(); });
        if (found != blockers.end()) {
            found->blockingTime += dt;
            found->age = 0;
        } else {
            blockers.push_back(SBlocker{blocker->GetId(), dt, 0});
        }
    }

    for (auto it = blockers.begin(); it != blockers.end();) {
        ++it->age;
        if (it->age >= kBlockerTicks) {
            it = blockers.erase(it);
            continue;
        }
        if (it->blockingTime > kRequestTime) {
            if (CPlayer* inTheWay = combat.FindPlayer(it->id))
                inTheWay->GetAvoidance().SetRequest(player.GetId(), moving);
        }
        ++it;
    }
}

bool SPlayerAvoidance::HasLongBlocker() const
{
    return std::any_of(blockers.begin(), blockers.end(),
                       [](const SBlocker& entry) { return entry.blockingTime > kLongBlockTime; });
}

void SPlayerAvoidance::SetRequest(int32_t requesterId, const CMatVector3& push)
{
    for (SRequest& request : requests) {
        if (request.requesterId == requesterId) {
            request.push = push;
            return;
        }
    }
    requests.push_back(SRequest{requesterId, push});
}

void SPlayerAvoidance::RemoveRequests(int32_t requesterId)
{
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [&](const SRequest& request) { return request.requesterId == requesterId; }),
                   requests.end());
}

bool SPlayerAvoidance::HasRequestFrom(int32_t requesterId) const
{
    return std::any_of(requests.begin(), requests.end(),
                       [&](const SRequest& request) { return request.requesterId == requesterId; });
}

bool FindEvadePosition(CNavMesh& navMesh, const CMatVector3& position, const CMatVector3& requesterPosition,
                       const CMatVector3& push, CMatVector3& out)
{
    const CMatVector3 m = Flat(position);
    const CMatVector3 o = Flat(requesterPosition);
    const CMatVector3 d = Flat(push);
    const float side =
        MatWrapAngle(Heading(d) - Heading(CMatVector3(m.x - o.x, 0.0f, m.z - o.z))) > 0.0f ? 1.0f : -1.0f;
    // D turned a quarter about the up axis.
    CMatVector3 p(-d.z, 0.0f, d.x);
    if (p.Length() > kMinLength)
        p = p.GetNormalized();
    p = CMatVector3(p.x * side, 0.0f, p.z * side);
    const CMatVector3 u = d.Length() > kMinLength ? d.GetNormalized() : d;
    const CMatVector3 candidates[] = {
        Along(position, p, -10.0f, u, 0.0f),   Along(position, p, 10.0f, u, 0.0f),
        Along(position, u, 10.0f, p, 0.0f),    Along(position, u, 0.75f, p, 0.75f),
        Along(position, u, 0.75f, p, -0.75f),  Along(position, u, -0.75f, p, 0.75f),
        Along(position, u, -10.0f, p, -10.0f),
    };
    for (const CMatVector3& candidate : candidates) {
        if (navMesh.IsLineWalkable(position, candidate, kEvadeFilter)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace Logic::Kv
