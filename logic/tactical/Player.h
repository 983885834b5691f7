// One character inside a tactical level: the living body over the persistent
// world character, owned by the combat and updated once per logic tick. So
// far it holds what the combat reads of it (position, stance, alert level,
// the alive bit, its crowd entity and body tracker) and ticks its noise; the
// actions, movement, damage and death arrive with the tactical player.
#pragma once

#include "logic/ai/PlayerBodyTracker.h"
#include "logic/tactical/PerceptionAttractor.h"
#include "math/MatVector.h"

#include <cstdint>

class CNavMoveEntity;

namespace Logic::Kv {

class CCombat;
class CWorldCharacter;

// What the combat deletes players through.
class IPlayer {
public:
    virtual void SetSensorScale(float scale) = 0;
    virtual ~IPlayer() = default;
};

class CPlayer : public CPerceptionAttractor, public IPlayer {
public:
    // Bits of the state flags.
    enum : uint32_t { STATE_ALIVE = 0x1 };
    enum : int32_t { STANCE_PRONE = 0, STANCE_DUCKED = 1, STANCE_STANDING = 2, STANCE_AIMING = 3 };

    // The character must outlive the player; the entity, when given, is the
    // player's and is released with it. A faction-0 character starts at
    // alert level 8, any other at 1.
    CPlayer(CCombat& combat, CWorldCharacter& character, const CMatVector3& position, float angle,
            CNavMoveEntity* entity = nullptr);
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    void SetSensorScale(float scale) override;
    void Update(float dt, CCombat& combat);

    // Alive bit set and the character neither dying nor dead.
    bool IsActive() const;
    bool IsAlive() const { return (stateFlags & STATE_ALIVE) != 0; }

    CWorldCharacter& GetCharacter() const { return *character; }
    int32_t GetId() const;
    int32_t GetFaction() const;
    CPlayerBodyTracker& GetBodyTracker() { return bodyTracker; }
    CNavMoveEntity* GetEntity() const { return entity; }
    const CMatVector3& GetPosition() const { return position; }
    // The point the rules use for bodies, aiming and the grids.
    const CMatVector3& GetGroundPosition() const { return groundPosition; }
    void SetGroundPosition(const CMatVector3& value) { groundPosition = value; }
    float GetAngle() const { return angle; }
    int32_t GetStance() const { return stance; }
    void SetStance(int32_t value) { stance = value; }
    int32_t GetAlertLevel() const { return alertLevel; }
    void SetAlertLevel(int32_t value) { alertLevel = value; }
    uint32_t GetStateFlags() const { return stateFlags; }
    void SetStateFlags(uint32_t value) { stateFlags = value; }

private:
    CWorldCharacter* character;
    CPlayerBodyTracker bodyTracker;
    CNavMoveEntity* entity;
    float angle;
    CMatVector3 position;
    CMatVector3 groundPosition;
    int32_t stance = STANCE_STANDING;
    int32_t alertLevel;
    uint32_t stateFlags = STATE_ALIVE;
    float sensorScale = 1.0f;
};

}  // namespace Logic::Kv
