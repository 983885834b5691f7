/*
 * Turns pairs of points into typed physics casts and builds the sight and fire tests on top of
 * them. The segment tests go through CastBetween, which measures the segment and hands it to
 * TypedRaycast; there the type's table row and the sender decide which physics query runs and what
 * it ignores. The yes-or-no tests read the resulting hit, and the fraction methods repeat them
 * over several points. Before scoring, the fraction methods that return a result code check that
 * the viewer's or shooter's own forward point is not covered. No state is kept between calls.
 */
#include "logic/tactical/Raycast.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/ShotSpread.h"
#include "logic/world/WorldCharacter.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"

#include <cmath>

namespace Logic::Kv {
namespace {

struct SRayType {
    uint32_t groupMask;
    uint32_t surfaceFlag;
    int32_t viewPointKind;
};

// Rows are indexed by EType, so their order must follow the enum. With bit n of the mask standing
// for group n, 0x379 holds bit 3 (living bodies) and bit 5 (smoke), while 0x359 lacks bit 5: shot
// and muzzle rays ignore the smoke group that friendly-fire and visibility rays include. 0x351 and
// 0x371 lack bit 3, so those rays pass living characters.
constexpr SRayType kRayTypes[CRaycast::TYPE_COUNT] = {
    {0x351, 8, 13}, {0x371, 2, 0}, {0x379, 8, 9}, {0x379, 10, 9}, {0x359, 8, 9}, {0x359, 0, 9}, {0x371, 4, 0},
};

constexpr float kMinRayLength = 1e-9f;
constexpr float kTiny = 1.1920929e-7f;  // 2^-23

// Rejects the caster's own body: its id in the low 24 bits of the owner id,
// in the group its sender kind names.
class CFilter : public CPskRayFilter {
public:
    CFilter(int32_t senderId, int32_t senderKind) : senderId(senderId), senderKind(senderKind) {}
    bool IsHitAccepted(uint16_t group, uint32_t ownerId) override
    {
        // Both parts must match before a hit is dropped. A body in another group that happens to
        // carry the same low 24 bits still blocks the ray.
        return !(int32_t(group) == senderKind && int32_t(ownerId & 0xFFFFFFu) == senderId);
    }

private:
    int32_t senderId;
    int32_t senderKind;
};

const SRayType& RayType(int32_t type)
{
    // The range check keeps a bad type from reading outside the table.
    if (type < 0 || type >= CRaycast::TYPE_COUNT)
        return kRayTypes[CRaycast::TYPE_MUZZLE];
    return kRayTypes[type];
}

bool HasSender(int32_t senderId, int32_t senderKind)
{
    // Ids start at 1, so a snapshot without an owner (-1) casts with no filter, even when the kind
    // says character.
    return senderKind != CRaycast::SENDER_NONE && senderId >= 1;
}

// Casts from one point to another; false (a miss) below the shortest ray.
bool CastBetween(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId, int32_t senderKind,
                 CPskRaycastHit& hit)
{
    CMatVector3 delta;
    to.Subtract(from, delta);
    const float distance = delta.Length();
    // Guards the division below against coinciding points. The hit is left untouched here, so
    // callers must test the result before they read it.
    if (distance < kMinRayLength)
        return false;
    const CMatVector3 direction(delta.x / distance, delta.y / distance, delta.z / distance);
    // The ray is exactly as long as the segment, so nothing behind the end point can be reported.
    hit = CRaycast::TypedRaycast(type, CRaycast::CSender{senderId, senderKind}, from, direction, distance);
    return true;
}

bool IsCharacterGroup(uint16_t group)
{
    return group == TACTICAL_GROUP_DEAD_BODY || group == TACTICAL_GROUP_BODY;
}

}  // namespace

uint32_t CRaycast::GetGroupMask(int32_t type)
{
    return RayType(type).groupMask;
}

uint32_t CRaycast::GetSurfaceFlag(int32_t type)
{
    return RayType(type).surfaceFlag;
}

int32_t CRaycast::GetViewPointKind(int32_t type)
{
    return RayType(type).viewPointKind;
}

CPskRaycastHit CRaycast::TypedRaycast(int32_t type, const CSender& sender, const CMatVector3& origin,
                                      const CMatVector3& direction, float length)
{
    CPskMain* main = CPskMain::GetInstance();
    if (main == nullptr)
        return CPskRaycastHit();
    const SRayType& ray = RayType(type);
    const bool hasSender = HasSender(sender.id, sender.kind);
    // The plain closest-hit query has neither a surface flag to pass nor a filter, so it serves
    // only when neither is needed. In the table that means a muzzle ray without a sender; with
    // one, even the muzzle type takes the query below.
    if (ray.surfaceFlag == 0 && !hasSender)
        return main->RaycastClosest(origin, direction, ray.groupMask, length, false);
    CFilter filter(sender.id, sender.kind);
    return main->RaycastAll(origin, direction, ray.groupMask, length, false, ray.surfaceFlag, ray.surfaceFlag,
                            ray.surfaceFlag == 0, hasSender ? &filter : nullptr);
}

int32_t CRaycast::GetHitCharacterId(const CPskRaycastHit& hit)
{
    // The group is checked before the id is read, because owner ids of scenery or vehicles must
    // not be taken for character ids. The mask below matches the one in CFilter, so both compare
    // the same part of the owner id.
    if (!hit.hit || !IsCharacterGroup(hit.group) || hit.entity == nullptr)
        return -1;
    return int32_t(hit.entity->ownerId & 0xFFFFFFu);
}

bool CRaycast::IsRayBlocked(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                            int32_t senderKind)
{
    CPskRaycastHit hit;
    return CastBetween(from, to, type, senderId, senderKind, hit) && hit.hit;
}

bool CRaycast::RaycastPlayer(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                             int32_t senderKind, int32_t& hitId)
{
    hitId = -1;
    CPskRaycastHit hit;
    if (!CastBetween(from, to, type, senderId, senderKind, hit) || !hit.hit)
        return false;
    hitId = GetHitCharacterId(hit);
    return true;
}

bool CRaycast::RaycastPoint(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                            int32_t senderKind, CMatVector3& point)
{
    CPskRaycastHit hit;
    if (!CastBetween(from, to, type, senderId, senderKind, hit))
        return false;
    // A miss still writes the end point, so the caller has a usable position whenever the points
    // are far enough apart to cast.
    point = hit.hit ? hit.position : to;
    return hit.hit;
}

bool CRaycast::IsLineClear(const CMatVector3& a, int32_t type, const CMatVector3& b, int32_t senderId,
                           int32_t senderKind)
{
    // The two casts answer different questions. This one runs back from b to a and finds
    // obstacles, with the sender filtered out. The next runs from a to b for characters only,
    // since a wall there yields -1 and counts as clear.
    if (IsRayBlocked(b, a, TYPE_BLOCKED, senderId, senderKind))
        return false;
    int32_t hitId = -1;
    // Cast without a sender, so the caster's own body can be hit; the return line accepts that id.
    // The result can be ignored because RaycastPlayer sets the id to -1 on every path that finds
    // no character.
    RaycastPlayer(a, b, type, -1, SENDER_NONE, hitId);
    return hitId == -1 || hitId == senderId;
}

bool CRaycast::IsPlayerLineFree(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t allowedId,
                                int32_t senderId, int32_t senderKind)
{
    int32_t hitId = -1;
    RaycastPlayer(from, to, type, senderId, senderKind, hitId);
    // Scenery or a vehicle in the way also leaves -1 and so counts as free. Callers that care
    // about walls need IsRayBlocked or IsLineClear as well.
    return hitId == -1 || hitId == allowedId;
}

bool CRaycast::IsMuzzleClear(const SPlayerState& state, int32_t type)
{
    const int32_t kind = GetViewPointKind(type);
    return IsLineClear(state.GetBodyPoint(kind, true), type, state.GetBodyPoint(kind, false), state.ownerId,
                       SENDER_CHARACTER);
}

bool CRaycast::IsFriendInLine(const CMatVector3& from, const CMatVector3& to, const CCombat& combat,
                              int32_t faction, int32_t senderId, int32_t senderKind)
{
    int32_t hitId = -1;
    // Just the hit returned by the cast matters: a friend standing behind a wall is not in the
    // line, as the wall gives -1.
    if (!RaycastPlayer(from, to, TYPE_FRIENDLY_FIRE, senderId, senderKind, hitId) || hitId == -1)
        return false;
    const CPlayer* player = combat.FindPlayer(hitId);
    return player != nullptr && GetFactionRelation(faction, player->GetFaction()) == RELATION_FRIENDLY;
}

int32_t CRaycast::ComputeFriendlyFreeFraction(const SPlayerState& shooter, const CMatVector3& target,
                                              const CCombat& combat, float& fraction)
{
    fraction = 0.0f;
    if (!IsMuzzleClear(shooter, TYPE_FRIENDLY_FIRE))
        return 0;
    const CPlayer* player = combat.FindPlayer(shooter.ownerId);
    const int32_t faction = player != nullptr ? player->GetFaction() : -1;
    const float spread = player != nullptr ? ComputeShotSpread(player->GetCharacter(), shooter.stance, 1) : -1.0f;

    // The friendly-fire row names view point kind 9, the eye, so this is the same forward point
    // that IsMuzzleClear has just tested.
    const CMatVector3 muzzle = shooter.GetBodyPoint(SPlayerState::POINT_EYE, true);
    CMatVector3 aim;
    const CMatVector3 d = target.Subtract(muzzle, aim).GetNormalized();
    CMatVector3 samples[5] = {target};
    int count = 1;
    // An aim with no horizontal part gives no horizontal vector to build the offsets from, so the
    // target stays the only sample.
    if (!(std::fabs(d.x) < kTiny && std::fabs(d.z) < kTiny)) {
        // Quarter turns about the aim of a vector across it.
        const CMatVector3 r = MatMultiplyVector3(CMatVector3(d.z, 0.0f, -d.x).GetNormalized(), std::tan(spread));
        // r is at right angles to d and tan(spread) long, and since d is a unit vector the cross
        // product has the same length. Each sum d + offset therefore leans from d by the spread
        // angle: for 0.1 radians the offset is about 0.1003 long.
        const CMatVector3 across = d.Cross(r);
        const CMatVector3 offsets[4] = {r, across, MatMultiplyVector3(r, -1.0f), MatMultiplyVector3(across, -1.0f)};
        for (const CMatVector3& offset : offsets) {
            CMatVector3 direction;
            d.Add(offset, direction);
            // The four edge samples lie 30 units from the muzzle whatever the distance to the
            // target, so they can reach past it or stop short of it.
            muzzle.Add(MatMultiplyVector3(direction.GetNormalized(), 30.0f), samples[count++]);
        }
    }
    int clear = 0;
    for (int i = 0; i < count; ++i) {
        if (!IsFriendInLine(muzzle, samples[i], combat, faction, shooter.ownerId, SENDER_CHARACTER))
            ++clear;
    }
    // Divided by the samples really made: one friend in the way of five gives 4 / 5 = 0.8, while a
    // vertical aim gives 0 or 1.
    fraction = float(clear) / float(count);
    return 2;
}

int32_t CRaycast::ComputeVisibleFraction(const SPlayerState& viewer, int32_t type, const SPlayerState& target,
                                         int32_t set, float& fraction, CMatVector3& meanPoint)
{
    const int32_t kind = GetViewPointKind(type);
    return ComputeVisibleFractionFrom(viewer.GetBodyPoint(kind, true), viewer.GetBodyPoint(kind, false),
                                      viewer.ownerId, type, target, set, fraction, meanPoint);
}

int32_t CRaycast::ComputeVisibleFractionFrom(const CMatVector3& eye, const CMatVector3& body, int32_t viewerId,
                                             int32_t type, const SPlayerState& target, int32_t set,
                                             float& fraction, CMatVector3& meanPoint)
{
    fraction = 0.0f;
    meanPoint = CMatVector3();
    // On a covered view the fraction and mean point have already been reset, so the caller reads
    // zeros along with result 0.
    if (!IsLineClear(eye, type, body, viewerId, SENDER_CHARACTER))
        return 0;
    ComputeVisiblePointsFraction(eye, viewerId, type, target, set, fraction, meanPoint);
    return 2;
}

void CRaycast::ComputeVisiblePointsFraction(const CMatVector3& eye, int32_t viewerId, int32_t type,
                                            const SPlayerState& target, int32_t set, float& fraction,
                                            CMatVector3& meanPoint)
{
    fraction = 0.0f;
    meanPoint = CMatVector3();
    std::vector<CMatVector3> points;
    target.CollectBodyPoints(set, points);
    if (points.empty())
        return;
    const float weight = 1.0f / float(points.size());
    CMatVector3 sum;
    int32_t counted = 0;
    for (const CMatVector3& point : points) {
        bool seen = false;
        if (type == TYPE_BLOCKED || type == TYPE_1) {
            seen = !IsRayBlocked(eye, point, type, viewerId, SENDER_CHARACTER);
        } else if (type == TYPE_VISIBILITY || type == TYPE_MUZZLE) {
            int32_t hitId = -1;
            const bool hit = RaycastPlayer(eye, point, type, viewerId, SENDER_CHARACTER, hitId);
            // The test against -1 matters for a target without an owner: its id is -1 too, and a
            // wall hit would otherwise pass as the target itself.
            seen = !hit || (hitId != -1 && hitId == target.ownerId);
        }
        if (!seen)
            continue;
        // The fraction is weighted by all points of the set, the mean by the seen ones alone. With
        // 3 of 4 points seen the fraction is 0.75 and the mean is the sum of those three divided
        // by 3.
        fraction += weight;
        sum.Add(point, sum);
        ++counted;
    }
    if (counted > 0)
        sum.Scale(1.0f / float(counted), meanPoint);
}

void CRaycast::CollectBlockedPoints(const SPlayerState& viewer, const SPlayerState& target, int32_t set,
                                    std::vector<CMatVector3>& out)
{
    const CMatVector3 eye = viewer.GetBodyPoint(GetViewPointKind(TYPE_VISIBILITY), true);
    std::vector<CMatVector3> points;
    target.CollectBodyPoints(set, points);
    for (const CMatVector3& point : points) {
        // The target's own body does not count as what blocks the way.
        CPskRaycastHit hit;
        // A target without an owner has no body to exempt, so every hit counts. Without that first
        // test a wall hit, which also gives -1, would be dropped for such a target.
        if (CastBetween(eye, point, TYPE_VISIBILITY, viewer.ownerId, SENDER_CHARACTER, hit) && hit.hit &&
            (target.ownerId == -1 || GetHitCharacterId(hit) != target.ownerId))
            out.push_back(hit.position);
    }
}

}  // namespace Logic::Kv
