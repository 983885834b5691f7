// What a right click on the point under the cursor would do for the focused
// mercenary: built once a frame from the pick ray, it casts against the
// ground and against items, characters and vehicles, applies the factions'
// relations, the tool the mercenary holds and the action armed on the combat
// HUD, and leaves the order's kind and target in its fields, which the mouse
// control and the tutorial read directly.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Logic::Kv {
class CCombat;
class CPlayer;
class CSystemLevelInstance;
}  // namespace Logic::Kv

namespace Visual {
struct SGroup;
}  // namespace Visual

namespace Game::Kv {

class CPlayer;

class CPlayerTargetContext
    : public CBaseSmallObject<CBaseClassLevelLockable, 16384, 256, 4, CBaseDefaultLifetime> {
public:
    // Context kinds; the same numbers name the actions armed on the HUD.
    enum EKind : int32_t {
        KIND_NONE = 0,
        KIND_ATTACK = 1,
        KIND_MELEE = 2,
        KIND_EXPLOSIVES_1 = 3,
        KIND_EXPLOSIVES_2 = 4,
        KIND_PLANT_MINE = 5,
        KIND_THROW_FIRST = 6,
        KIND_THROW_LAST = 9,
        KIND_MOVE = 10,
        KIND_MOVE_AND_TURN = 11,
        KIND_ANY_ITEM = 12,
        KIND_DISARM_MINE = 13,
        KIND_OPEN_CONTAINER = 14,
        KIND_TRADE = 15,
        KIND_HEAL = 16,
        KIND_REPAIR = 17,
        KIND_USE_DOOR = 18,
        KIND_LOCKED_DOOR_1 = 19,
        KIND_LOCKED_DOOR_2 = 20,
        KIND_LOCKED_DOOR_3 = 21,
        KIND_LADDER = 22,
        KIND_TALK = 23,
    };

    // Collision groups of the pick rays, by group bit: scenery (0),
    // buildings (8) and terrain (9) for the ground, combat items (6),
    // living bodies (3) and vehicles (4) for the objects. A ground ray that
    // meets a hidden group is cast again past that group's bodies only, so
    // that the floor and walls under a hidden roof are still found.
    static constexpr uint32_t kGroundMask = 0x301;
    static constexpr uint32_t kItemMask = 0x40;
    static constexpr uint32_t kCharacterMask = 0x18;
    static constexpr float kRayLength = 1000.0f;
    // Containers and mines are found this far from the point under the cursor.
    static constexpr float kItemSearchRadius = 5.0f;

    using HiddenGroups = std::vector<Visual::SGroup*>;
    using PlayerMap = std::map<int32_t, Game::Kv::CPlayer*>;

    // Classifies at once. The hidden groups, the player map and the level
    // may be null; nothing is owned. The ray direction need not be of unit
    // length.
    CPlayerTargetContext(const HiddenGroups* hiddenGroups, Logic::Kv::CPlayer* player, const PlayerMap* playerMap,
                         Logic::Kv::CSystemLevelInstance* logicLevel, const CMatVector3& rayDirection,
                         const CMatVector3& rayOrigin, bool groupHidingEnabled, int32_t armedAction);
    // The same over a combat given directly.
    CPlayerTargetContext(const HiddenGroups* hiddenGroups, Logic::Kv::CPlayer* player, const PlayerMap* playerMap,
                         Logic::Kv::CCombat* combat, const CMatVector3& rayDirection, const CMatVector3& rayOrigin,
                         bool groupHidingEnabled, int32_t armedAction);
    ~CPlayerTargetContext() override;
    CPlayerTargetContext(const CPlayerTargetContext&) = delete;
    CPlayerTargetContext& operator=(const CPlayerTargetContext&) = delete;

    const HiddenGroups* hiddenGroups;
    Logic::Kv::CPlayer* player;
    uint8_t valid = 0;
    int32_t kind;
    CMatVector3 targetPoint{0.0f, 0.0f, 0.0f};
    int32_t targetCharacterId = -1;
    int32_t targetVehicleId = -1;
    // The upper 8 bits of the id of the body hit.
    int32_t bodyPart = 0;
    int32_t combatItemId = -1;
    // The ground ray passed through a hidden level group.
    uint8_t throughHidden = 0;
};

}  // namespace Game::Kv
