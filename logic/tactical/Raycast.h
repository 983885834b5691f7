// Typed ray casts of the tactical rules through the physics service: each
// ray type has its collision group mask and a surface flag, whose surfaces
// the ray passes through; a caster's own body never blocks its rays.
#pragma once

#include "math/MatVector.h"
#include "physics/PskMain.h"

#include <cstdint>

namespace Logic::Kv {

class CRaycast {
public:
    enum EType : int32_t {
        TYPE_BLOCKED = 0,
        TYPE_1 = 1,
        TYPE_FRIENDLY_FIRE = 2,
        TYPE_VISIBILITY = 3,
        TYPE_SHOT = 4,
        TYPE_MUZZLE = 5,  // also throw arcs
        TYPE_6 = 6,
        TYPE_COUNT = 7,
    };
    // Sender kinds: a character casts, or nobody does.
    enum : int32_t { SENDER_CHARACTER = 3, SENDER_NONE = 11 };

    struct CSender {
        int32_t id;
        int32_t kind;
    };

    // The group mask and surface flag of a ray type; the muzzle row outside
    // the table.
    static uint32_t GetGroupMask(int32_t type);
    static uint32_t GetSurfaceFlag(int32_t type);

    // A miss when there is no physics service. The muzzle ray without a
    // sender is the closest hit of any surface in its groups.
    static CPskRaycastHit TypedRaycast(int32_t type, const CSender& sender, const CMatVector3& origin,
                                       const CMatVector3& direction, float length);
    // True and the hit position when something lies between; false and `to`
    // otherwise; false and nothing when the points are closer than 1e-9.
    static bool RaycastPoint(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                             int32_t senderKind, CMatVector3& point);
};

}  // namespace Logic::Kv
