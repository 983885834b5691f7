// One character inside a tactical level: the living body over the persistent
// world character, owned by the combat and updated once per logic tick. It
// runs its action, keeps its place in step with its crowd entity and the
// floor, turns toward where it goes, takes hits, dies and shares the
// experience of its death, and tells the presentation through its
// listeners. A savegame object (tag 'cply').
#pragma once

#include "logic/ai/BodySamplePoints.h"
#include "logic/ai/PlayerAvoidance.h"
#include "logic/tactical/PerceptionAttractor.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/world/FileObject.h"
#include "math/MatVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class CNavMoveEntities;
class CNavMoveEntity;

namespace Logic::Kv {

class CCombat;
class CPlayerListener;
class CPlayerSensor;
class CWorldCharacter;

// A facing: where it points now and where it turns to (radians).
struct SHeadingRecord {
    float current = 0.0f;
    float target = 0.0f;
};

// Where a character is placed in a level.
struct SPlayerPlacement {
    CMatVector3 position;
    float angle = 0.0f;
};

// What a character sees and hears with.
struct SSightParameters {
    CMatVector3 eye;
    int32_t id = -1;
    float heading = 0.0f;
    float range = 0.0f;
    float fieldOfView = 0.0f;  // degrees
    float nearRange = 0.0f;    // hearing range
    CMatVector3 lookDirection;
    float verticalFactor = 0.75f;
    bool glasses = false;  // the observer's weapon flag of the visibility
};

// What the combat deletes players through.
class IPlayer {
public:
    virtual void SetSensorScale(float scale) = 0;
    virtual ~IPlayer() = default;
};

class CPlayer : public CPerceptionAttractor, public CFileObject, public IPlayer {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("cply");
    static constexpr uint16_t VERSION = 3;

    // Bits of the state flags.
    enum : uint32_t { STATE_ALIVE = 0x1 };
    enum : int32_t { STANCE_PRONE = 0, STANCE_DUCKED = 1, STANCE_STANDING = 2, STANCE_AIMING = 3 };
    static constexpr int32_t STANCE_COUNT = 4;
    static constexpr int32_t MOVEMENT_MODE_COUNT = 7;
    enum : int32_t {
        BODY_NORMAL = 0,
        BODY_CALM = 1,
        BODY_ALARMED = 2,
        BODY_CHOKING = 3,
        BODY_DYING = 4,
    };
    static constexpr int32_t WEAPON_CATEGORY_LAUNCHER = 0;
    static constexpr int32_t WEAPON_CATEGORY_NONE = 4;
    static constexpr int32_t COMMAND_NONE = 31;
    // Interrupt levels.
    enum : int32_t { INTERRUPT_COMMAND = 0, INTERRUPT_CHOKING = 1, INTERRUPT_DYING = 2, INTERRUPT_DEATH = 3 };

    // As a level builds it: the crowd entity comes from the factory (none
    // for a dead character or without a factory) and the ground position
    // from the floor below it; with a stream the chunk is read into the
    // player (check IsLoadFailed).
    CPlayer(CNavMoveEntities* entityFactory, const SPlayerPlacement& placement, CCombat& combat,
            CWorldCharacter& character, CBaseStreamIn* stream);
    // With an entity made by the caller (it becomes the player's).
    CPlayer(CCombat& combat, CWorldCharacter& character, const CMatVector3& position, float angle,
            CNavMoveEntity* entity = nullptr);
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    void SetSensorScale(float scale) override;
    void Update(float dt, CCombat& combat);

    // Actions. SetAction ends and deletes the running one and installs the
    // new one (may be null). InterruptAction fails when the innermost action
    // has a priority above the level.
    void SetAction(CPlayerAction* newAction);
    bool InterruptAction(int32_t level);
    CPlayerAction* GetAction() const { return action; }
    bool IsFree() const;
    bool HasBusyAction() const;

    // Alive bit set and the character neither dying nor dead.
    bool IsActive() const;
    bool IsAlive() const { return (stateFlags & STATE_ALIVE) != 0; }
    bool IsBadlyHurt() const;
    int32_t GetWeaponCategory() const;
    // The weapon category the character shows in hand (4 while it holds
    // none); the armament actions change it.
    int32_t GetArmament() const { return weaponCategory; }
    void SetArmament(int32_t value) { weaponCategory = value; }

    float GetAngle() const { return heading.current; }
    float GetTargetAngle() const { return heading.target; }
    void SetTargetAngle(float a);
    void SetAngle(float a);
    static float WrapAngle(float a);
    CMatVector3 GetLookDirection() const;
    void GetSightParameters(SSightParameters& out, bool narrow) const;
    // The smaller of the sight range and the held weapon's best range x 20
    // (5.0 with no weapon in hand).
    float GetEngagementRange() const;

    void AddListener(CPlayerListener* listener);
    const std::vector<CPlayerListener*>& GetListeners() const { return listeners; }
    void AddTreater(CPlayerAction* treater) { treaters.push_back(treater); }
    void RemoveTreater(CPlayerAction* treater);
    bool IsBeingTreated() const { return !treaters.empty(); }

    // Hits and healing.
    void RecordHitImpulse(const CMatVector3& impulse, int32_t zone);
    void ReceiveDamage(CCombat& combat, int32_t bodyPart, int32_t& amount, uint32_t& flags, float armorFactor,
                       int32_t sourceId, bool showFeedback, int32_t damageKind);
    void ShowDamage(int32_t amount, uint32_t newFlags);
    // A hit that nobody dealt (no attacker, no armour, no bleeding): the
    // points drop by the amount and the character may stagger.
    void TakeHit(CCombat& combat, int32_t bodyZone, int32_t amount);
    void ReceiveHealing(uint32_t amount);
    // Kind 0 (explosion) makes the character choke, kind 1 (gas) exposes it
    // unless it wears a gas mask.
    void ExposeToEmission(int32_t kind, int32_t sourceId, float seconds);
    void Die(const CMatVector3& hitImpulse, int32_t hitZone, CCombat& combat);

    // Slots 2 and 3 of the savegame object: what the crowd entity may reach.
    virtual float GetMaxSpeed() const;
    // The movement-speed table's value by stance and movement mode (0 run,
    // 1 walk, 2 patrol, 3 wounded, ...), before the x 36 and the agility
    // factor; 0 outside the table.
    static float GetTableSpeed(int32_t stance, int32_t movementMode);
    virtual float GetMaxAcceleration() const;
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;
    bool IsLoadFailed() const { return loadFailed; }

    CWorldCharacter& GetCharacter() const { return *character; }
    int32_t GetId() const;
    int32_t GetFaction() const;
    SBodySamplePoints& GetBodySamplePoints() { return bodySamplePoints; }
    const SBodySamplePoints& GetBodySamplePoints() const { return bodySamplePoints; }
    SPlayerAvoidance& GetAvoidance() { return avoidance; }
    const SPlayerAvoidance& GetAvoidance() const { return avoidance; }
    CPlayerSensor* GetSensor() const { return sensor.get(); }
    CNavMoveEntity* GetEntity() const { return entity; }
    const CMatVector3& GetPosition() const { return position; }
    // The point the rules use for bodies, aiming and the grids.
    const CMatVector3& GetGroundPosition() const { return groundPosition; }
    void SetGroundPosition(const CMatVector3& value) { groundPosition = value; }
    int32_t GetStance() const { return stance; }
    void SetStance(int32_t value) { stance = value; }
    int32_t GetAlertLevel() const { return alertLevel; }
    void SetAlertLevel(int32_t value) { alertLevel = value; }
    int32_t GetBodyState() const { return bodyState; }
    int32_t GetMovementMode() const { return movementMode; }
    uint32_t GetStateFlags() const { return stateFlags; }
    void SetStateFlags(uint32_t value) { stateFlags = value; }
    bool GetGuardWhenIdle() const { return guardWhenIdle; }
    void SetGuardWhenIdle(bool value) { guardWhenIdle = value; }
    int32_t GetNextCommandKind() const { return nextCommandKind; }
    void SetNextCommandKind(int32_t value) { nextCommandKind = value; }
    int32_t GetTurnToPlayer() const { return turnToPlayer; }
    void SetTurnToPlayer(int32_t id) { turnToPlayer = id; }
    const std::vector<int32_t>& GetDamageSources() const { return damageSources; }
    std::vector<int32_t>& GetPlantedCharges() { return plantedCharges; }
    uint32_t GetDamageTotal() const { return damageTotal; }
    const CMatVector3& GetHitImpulse() const { return hitImpulse; }
    int32_t GetHitZone() const { return hitZone; }
    float GetSensorScale() const { return sensorScale; }

    // The median height of five downward probes around the point (no hit:
    // the point itself).
    static CMatVector3 ProbeFloor(const CMatVector3& point);

private:
    void Init(CCombat& combat);
    void AddDamageSource(int32_t id);
    void UpdateBodyState();
    void UpdateFacing(float dt, CCombat& combat);
    void UpdateMovementMode();
    // The body stands where it is with the walking values of its present
    // state, however it came to stand: the same after a walk, when placed,
    // and when loaded.
    void ComeToRest();
    // The clothing's concealment for the terrain under the player; kept as
    // it is while the level has no place on the strategic map.
    float ComputeConcealment(const CCombat& owner) const;
    int32_t GetInnermostType() const;

    CWorldCharacter* character;
    SBodySamplePoints bodySamplePoints;
    CNavMoveEntity* entity = nullptr;
    std::unique_ptr<CPlayerSensor> sensor;
    SHeadingRecord heading;
    CMatVector3 position;
    CMatVector3 groundPosition;
    int32_t stance = STANCE_STANDING;
    int32_t alertLevel = 1;
    int32_t bodyState = BODY_NORMAL;
    int32_t movementMode = 5;
    int32_t weaponCategory = WEAPON_CATEGORY_NONE;
    bool guardWhenIdle = false;
    uint32_t stateFlags = STATE_ALIVE;
    CPlayerAction* action = nullptr;
    int32_t nextCommandKind = COMMAND_NONE;
    int32_t turnToPlayer = -1;
    std::vector<CPlayerAction*> treaters;
    std::vector<int32_t> damageSources;
    std::vector<int32_t> plantedCharges;
    std::vector<CPlayerListener*> listeners;
    SPlayerAvoidance avoidance;
    CMatVector3 hitImpulse;
    int32_t hitZone = 1;
    uint32_t damageTotal = 0;
    float sensorScale = 1.0f;
    CCombat* combat;
    bool loadFailed = false;
};

// Scales the base amount by the character's Wisdom and adds it, then posts
// the amount gained (event 42) and, on a new level, event 43 after 0.2 s.
// True when a level was gained.
bool AwardExperience(CPlayer& player, int32_t base, CCombat& combat);

}  // namespace Logic::Kv
