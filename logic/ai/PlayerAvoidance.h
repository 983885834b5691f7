// The avoidance record of one tactical player. A walker that makes no
// headway finds the character standing in its way and, once blocked for a
// while, asks that character to make way: the request (the walker's id and
// the way it was going) lands in the blocker's record, where its control
// reads it and steps aside (FindEvadePosition). Requests are saved with the
// player.
#pragma once

#include "logic/ai/CommandPlanning.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CNavMesh;

namespace Logic::Kv {

class CCombat;
class CPlayer;

struct SPlayerAvoidance {
    // A walker's request to make way, newest last.
    struct SRequest {
        int32_t requesterId;
        CMatVector3 push;  // the way the requester was going
        float value = 0.0f;
    };
    // A character found standing in the way while stuck.
    struct SBlocker {
        int32_t id;
        float blockingTime;  // seconds in the way
        int32_t age;         // ticks since last in the way
    };

    static constexpr float kSearchRadius = 10.0f;
    static constexpr float kRequestTime = 0.2f;
    static constexpr float kLongBlockTime = 1.5f;
    static constexpr int32_t kBlockerTicks = 11;

    // Once per player tick: samples a walking player's motion and, while it
    // is stuck, finds who blocks it and passes requests on.
    void Update(float dt, CPlayer& player, CCombat& combat);
    // Whether some character has blocked the walker for more than 1.5 s;
    // the Goto action gives up then.
    bool HasLongBlocker() const;

    // Updates the requester's request, or appends one.
    void SetRequest(int32_t requesterId, const CMatVector3& push);
    void ClearRequests() { requests.clear(); }
    void RemoveRequests(int32_t requesterId);
    bool HasRequestFrom(int32_t requesterId) const;

    CMotionHistory history;
    std::vector<SBlocker> blockers;
    std::vector<SRequest> requests;
};

// Where a character at position M steps aside for a requester at O that was
// going along the push direction: the first walkable of seven candidates
// (filter preset 4). False when none is.
bool FindEvadePosition(CNavMesh& navMesh, const CMatVector3& position, const CMatVector3& requesterPosition,
                       const CMatVector3& push, CMatVector3& out);

}  // namespace Logic::Kv
