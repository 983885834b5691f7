// Typed ray casts of the tactical rules through the physics service: each
// ray type has its collision group mask and a surface flag, whose surfaces
// the ray passes through; a caster's own body never blocks its rays. On top:
// blocked tests, the character a ray hits, clear lines and the visible
// fraction of a body.
#pragma once

#include "math/MatVector.h"
#include "physics/PskMain.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CCombat;
struct SPlayerState;

// The collision groups the tactical bodies are put in, chosen so that the
// ray types' masks block and pass what the rules ask: living characters'
// bodies are in a group that the blocked-test and lighting rays pass, dead
// bodies in none of the masks, vehicles in every mask. A hit's group is
// its hit kind.
enum ETacticalGroup : uint16_t {
    TACTICAL_GROUP_SCENERY = 0,
    TACTICAL_GROUP_DYNAMIC = 1,    // grenades
    TACTICAL_GROUP_DEAD_BODY = 2,  // ragdolls of the killed
    TACTICAL_GROUP_BODY = 3,       // living characters' bodies
    TACTICAL_GROUP_VEHICLE = 4,
    TACTICAL_GROUP_SMOKE = 5,
    TACTICAL_GROUP_TERRAIN = 9,
};

class CRaycast {
public:
    enum EType : int32_t {
        TYPE_BLOCKED = 0,
        TYPE_1 = 1,
        TYPE_FRIENDLY_FIRE = 2,
        TYPE_VISIBILITY = 3,
        TYPE_SHOT = 4,
        TYPE_MUZZLE = 5,  // also throw arcs
        TYPE_6 = 6,       // lighting
        TYPE_COUNT = 7,
    };
    // Sender kinds: a character casts (its body's group), or nobody does.
    enum : int32_t { SENDER_CHARACTER = TACTICAL_GROUP_BODY, SENDER_NONE = 11 };

    struct CSender {
        int32_t id;
        int32_t kind;
    };

    // The group mask, surface flag and view point kind of a ray type; the
    // muzzle row outside the table.
    static uint32_t GetGroupMask(int32_t type);
    static uint32_t GetSurfaceFlag(int32_t type);
    static int32_t GetViewPointKind(int32_t type);

    // A miss when there is no physics service. Without a sender (id below 1
    // or kind 11) a ray type without surface flag is the closest hit of any
    // surface in its groups.
    static CPskRaycastHit TypedRaycast(int32_t type, const CSender& sender, const CMatVector3& origin,
                                       const CMatVector3& direction, float length);
    // The character id of a hit on a character's body, else -1.
    static int32_t GetHitCharacterId(const CPskRaycastHit& hit);

    // Whether anything lies between; false for points closer than 1e-9.
    static bool IsRayBlocked(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                             int32_t senderKind);
    // Whether anything lies between, and the id of the character hit (-1
    // for none or anything else).
    static bool RaycastPlayer(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                              int32_t senderKind, int32_t& hitId);
    // True and the hit position when something lies between; false and `to`
    // otherwise; false and nothing when the points are closer than 1e-9.
    static bool RaycastPoint(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                             int32_t senderKind, CMatVector3& point);
    // No blocked-test obstacle from b back to a, and no character but the
    // sender on the typed ray from a to b.
    static bool IsLineClear(const CMatVector3& a, int32_t type, const CMatVector3& b, int32_t senderId,
                            int32_t senderKind);
    // False only when the ray hits a character other than the allowed one.
    static bool IsPlayerLineFree(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t allowedId,
                                 int32_t senderId, int32_t senderKind);
    // The line between the ray type's view point with and without its
    // forward offset is clear for the snapshot's owner.
    static bool IsMuzzleClear(const SPlayerState& state, int32_t type);
    // Whether the friendly-fire ray hits a character friendly to the faction.
    static bool IsFriendInLine(const CMatVector3& from, const CMatVector3& to, const CCombat& combat,
                               int32_t faction, int32_t senderId, int32_t senderKind);

    // The fraction of the target's set points the viewer sees, and their mean
    // point. Result 0 when the viewer's own view is blocked, else 2. The
    // blocked-test types count a point whose ray is not blocked; the
    // visibility and muzzle types a point whose ray hits nothing or the
    // target itself, so that the target's own body does not hide its
    // points; other types count nothing.
    static int32_t ComputeVisibleFraction(const SPlayerState& viewer, int32_t type, const SPlayerState& target,
                                          int32_t set, float& fraction, CMatVector3& meanPoint);
    static int32_t ComputeVisibleFractionFrom(const CMatVector3& eye, const CMatVector3& body, int32_t viewerId,
                                              int32_t type, const SPlayerState& target, int32_t set,
                                              float& fraction, CMatVector3& meanPoint);
    // The same once the viewer's own view is known to be clear: the
    // target's points seen from the eye.
    static void ComputeVisiblePointsFraction(const CMatVector3& eye, int32_t viewerId, int32_t type,
                                             const SPlayerState& target, int32_t set, float& fraction,
                                             CMatVector3& meanPoint);
    // The share of five shots around the target point (the point itself and
    // four at the edge of the shooter's first-shot spread, 30 units out)
    // that pass no friend of the shooter; only the point itself when the aim
    // is straight up or down. Result 0 with fraction 0 when the shooter's
    // muzzle is covered, else 2.
    static int32_t ComputeFriendlyFreeFraction(const SPlayerState& shooter, const CMatVector3& target,
                                               const CCombat& combat, float& fraction);
    // The hit positions of the visibility rays to the set's points that are
    // blocked by anything but the target itself.
    static void CollectBlockedPoints(const SPlayerState& viewer, const SPlayerState& target, int32_t set,
                                     std::vector<CMatVector3>& out);
};

}  // namespace Logic::Kv
