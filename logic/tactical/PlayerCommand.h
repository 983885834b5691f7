// One order to one tactical character: go somewhere, heal someone, throw a
// grenade at a point. A plain value record, copied into and out of the
// character's command queue, that names characters and items only by id. A
// savegame object (tag 'pcmd').
#pragma once

#include "logic/world/FileObject.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CCombat;
struct SPlayerState;

class CPlayerCommand : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("pcmd");
    static constexpr uint16_t VERSION = 1;

    enum EKind : int32_t {
        RaiseStance = 0,
        LowerStance = 1,
        TakeStance = 2,
        Guard = 3,
        ChangeArmament = 4,
        ChangeOutfit = 5,
        CallHelp = 6,
        Goto = 7,
        Intercept = 8,
        Heal = 9,
        Repair = 10,
        Disarm = 11,
        AccessContainer = 12,
        Trade = 13,
        Communicate = 14,
        HandleDoor = 15,
        UseLadder = 16,
        RotateTo = 17,
        Attack = 18,
        AttackPlayer = 19,
        AttackRepeated = 20,
        Reload = 21,
        ThrowGrenade = 22,
        MeleeAttack = 23,
        PlantExplosives = 24,
        TriggerRemote = 25,
        PlantMine = 26,
        Kill = 27,
        Wait = 28,
        Beg = 29,
        SetFireMode = 30,
        None = 31,
    };
    static constexpr int32_t KIND_COUNT = 32;
    // What a Goto built by its constructor accepts as arrived.
    static constexpr float GOTO_TOLERANCE = 1.5f;
    // Where predicting an approach to a character stops short of it.
    static constexpr float APPROACH_DISTANCE = 10.0f;

    // The empty command: kind None, id 0.
    CPlayerCommand();
    // The id and kind, everything else cleared.
    CPlayerCommand(int32_t id, int32_t kind);
    CPlayerCommand(const CPlayerCommand&) = default;
    CPlayerCommand& operator=(const CPlayerCommand&) = default;
    void Swap(CPlayerCommand& other);

    // The kinds' constructors; each gives id -1.
    static CPlayerCommand ConstructGoto(const CMatVector3& point, int32_t movementMode);
    static CPlayerCommand ConstructIntercept(int32_t playerId, float tolerance);
    static CPlayerCommand ConstructRotateTo(const CMatVector3& lookPoint, const CMatVector3& standPoint);
    static CPlayerCommand ConstructTakeStance(int32_t stance);
    static CPlayerCommand ConstructChangeArmament();
    static CPlayerCommand ConstructChangeOutfit();
    static CPlayerCommand ConstructReload();
    static CPlayerCommand ConstructMeleeAttack(int32_t playerId, int32_t param);
    static CPlayerCommand ConstructAttack(const CMatVector3& aimPoint);
    static CPlayerCommand ConstructAttackPlayer(int32_t playerId, int32_t param);
    static CPlayerCommand ConstructAttackRepeated(int32_t playerId, int32_t param);
    static CPlayerCommand ConstructThrowGrenade(const CMatVector3& standPoint, const CMatVector3& targetPoint,
                                               float value);
    static CPlayerCommand ConstructPlantExplosives(int32_t itemId, int32_t param);
    static CPlayerCommand ConstructPlantMine(const CMatVector3& point);
    static CPlayerCommand ConstructHeal(int32_t playerId);
    static CPlayerCommand ConstructHandleDoor(int32_t itemId, int32_t doorAction);
    static CPlayerCommand ConstructCallHelp(const CMatVector3& point, int32_t playerId);
    static CPlayerCommand ConstructWait(float seconds);
    static CPlayerCommand ConstructBeg(float seconds);
    // The kinds that carry nothing but a target id (or nothing at all).
    static CPlayerCommand ConstructWithTarget(int32_t kind, int32_t target);

    void SetPoint(int32_t index, const CMatVector3& point);

    // Advances the predicted state by the command's effect; true when the
    // predicted position changed.
    static bool ApplyToState(CCombat& combat, const CPlayerCommand& command, SPlayerState& state);

    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    // Every member but linked, which is never stored.
    bool IsSameStored(const CPlayerCommand& other) const;

    int32_t id;
    int32_t kind;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    int32_t target = 0;
    int32_t param = 0;
    int32_t param2 = 0;
    int32_t param3 = 0;
    float value = 0.0f;
    float value2 = 0.0f;
    CMatVector3 points[3];
    // Set while the command waits for the partners of its shared group.
    uint8_t linked = 0;
};

}  // namespace Logic::Kv
