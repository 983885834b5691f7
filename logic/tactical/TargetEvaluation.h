// Which known enemy is worth a shot and how likely a burst is to hit whom:
// the shooter's record, the evaluation of one known enemy (which zones can
// be hit without endangering friends), the choice of the best target, the
// line past cover and the sampled hit chances of a burst.
#pragma once

#include "logic/tactical/PlayerState.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Logic::Kv {

class CCombat;
class CKnowledgePlayer;
class CPlayer;
class CWorldCharacter;

class CShooterInfo {
public:
    explicit CShooterInfo(const CPlayer& player);

    SPlayerState state;
    int32_t faction;
    float engagementRange;
};

struct STargetEvaluation {
    static constexpr int32_t ZONE_COUNT = 4;

    const CKnowledgePlayer* target = nullptr;
    // -1 not evaluated, 0 nothing hittable.
    float hitValue = -1.0f;
    bool indirect = false;
    bool zones[ZONE_COUNT] = {};
};

// Known enemies seen longer ago than this are not evaluated.
constexpr float kTargetMemorySeconds = 2.0f;
// A zone counts as hittable when more of the line of fire than this is free
// of friends.
constexpr float kSafeFireFraction = 0.99f;
// The score of a target reachable only past its cover, per unit of threat.
constexpr float kIndirectScore = 0.01f;

// The body point a shot at a zone (0 head, 1 torso, 2, 3 legs) aims at.
int32_t GetZoneReferencePoint(int32_t zone);

STargetEvaluation EvaluateTarget(const CKnowledgePlayer& known, const CShooterInfo& shooter, const CCombat& combat,
                                 bool indirectAllowed);
// The first strictly best score of threat x hit value (0.01 x threat for an
// indirect line); null target and hit value 0 when nobody qualifies.
STargetEvaluation SelectBestTarget(const CShooterInfo& shooter, const std::vector<CKnowledgePlayer>& known,
                                   const CCombat& combat, bool indirectAllowed);
// Whether a shot can pass the cover near the target, over its head or
// beside it.
bool CanHitPastCover(const CShooterInfo& shooter, const SPlayerState& target);
// Whether a shot at the point passes no friend.
bool IsTargetPointSafe(const CMatVector3& point, const SPlayerState& shooter, const CCombat& combat);
// Adds to each character a burst's rays would hit (of the hit kind, a
// collision group) its share of 120 rays spread over the burst's mean cone.
void SampleHitChances(const SPlayerState& shooter, std::map<int32_t, float>& chances,
                      const CWorldCharacter& character, int32_t fireMode, const CMatVector3& aimPoint,
                      int32_t hitKind);

}  // namespace Logic::Kv
