// The sight and hearing of one tactical character: once per second, at a
// phase of its own, it looks at the characters and combat items within its
// reach and enters what it sees (certainty 100) or notices (a rolled
// certainty) into the character's knowledge. A guard's second sensor looks
// narrower and does not hear. The reaction timer delays the AI's decisions
// by the character's agility.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

class CCombat;
class CCombatItem;
class CKnowledge;
class CPerceptionAttractor;
class CPlayer;
class CWorldCharacter;
struct SPlayerState;
struct SSightParameters;

class CPlayerSensor {
public:
    static constexpr float kLookInterval = 1.0f;
    // An AI character sees a mercenary for certain only this near.
    static constexpr float kSureSightDistance = 15.0f;

    CPlayerSensor(bool guard, CCombat& combat, CPlayer& player);
    ~CPlayerSensor();
    CPlayerSensor(const CPlayerSensor&) = delete;
    CPlayerSensor& operator=(const CPlayerSensor&) = delete;

    // The next look comes after a fresh random part of the interval.
    void RestartPhase();
    // False while waiting; true after a look.
    bool Update(float dt, const SPlayerState& own, CCombat& combat);
    // The player as seen, known by the owner (or by nobody).
    void AddPlayerKnowledge(bool useOwnId, const CPlayer& player);
    void AddItemKnowledge(const CCombatItem& item);

    // The part of the character seen from the eye: a quarter for each of
    // its head, torso and thighs in view (0 outside the horizontal sight).
    float ComputeVisibleFraction(const SSightParameters& sight, const CPlayer& target, bool lookCone) const;
    // 100 when seen and a check succeeds; else the margin of a hearing check
    // (never for a guard sensor).
    float ComputeNoticeScore(const SSightParameters& sight, const CPerceptionAttractor& attractor,
                             const CMatVector3& ownPosition, const CMatVector3& position, float visibility);
    static bool PassesHorizontalSight(const SSightParameters& sight, const CMatVector3& point);
    static bool PassesLookCone(const SSightParameters& sight, const CMatVector3& point);

    CKnowledge& GetKnowledge() const { return *knowledge; }
    bool IsGuard() const { return guard; }
    const uint8_t (&GetItemTypeFlags() const)[12] { return itemTypeFlags; }

    float timer;
    float rate = 1.0f;

private:
    bool guard;
    CCombat* combat;
    int32_t ownerId;
    CPlayer* player;
    CWorldCharacter* character;
    std::unique_ptr<CKnowledge> knowledge;
    uint8_t itemTypeFlags[12];
    std::vector<CPlayer*> seenPlayers;
    std::vector<CCombatItem*> seenItems;
};

// The AI control's delay before its decisions (seconds).
struct SReactionTimer {
    float remaining = 0.0f;
    float current = 0.0f;
    float previous = 0.0f;
};

void InitReactionTimer(CBaseRandom& random, SReactionTimer& timer, const CWorldCharacter& character);
// True when the delay ran out; a new, shorter delay starts then.
bool UpdateReactionTimer(CBaseRandom& random, SReactionTimer& timer, const CWorldCharacter& character, float dt);

}  // namespace Logic::Kv
