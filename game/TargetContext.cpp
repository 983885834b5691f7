/*
 * Works out what the cursor ray points at and which action fits there, all inside the constructor,
 * which leaves the answer in the object's fields. SearchFor turns the armed action into the sorts
 * of target to look for, and up to three ray casts then yield one hit, the nearer of ground and
 * object. That hit passes through the item, character and vehicle steps, and last through the
 * ground step unless an earlier one has closed it off. Later steps read the kind and valid left by
 * earlier ones, so their order is part of the result.
 */
#include "game/TargetContext.h"

#include "logic/SystemLevelInstance.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "terrain/TerrainPatch.h"
#include "visual/VisEntity.h"
#include "visual/VisGroups.h"
#include "visual/VisInstances.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game::Kv {

namespace {

using Logic::Kv::CCombatItem;

// Hit kinds: the collision group of the shape hit.
constexpr uint16_t kHitCharacter = Logic::Kv::TACTICAL_GROUP_BODY;
constexpr uint16_t kHitVehicle = Logic::Kv::TACTICAL_GROUP_VEHICLE;
// For this group the ownerId of the body hit is the combat item's id.
constexpr uint16_t kHitCombatItem = 6;
// Whatever a mask's group bits cannot reach: ground hits, not objects.
constexpr uint32_t kGroundOnlyBits = 0x001 | 0x100 | 0x200;

constexpr int32_t kToolMedical = 0;
constexpr int32_t kToolMineClearing = 3;
constexpr int32_t kToolExplosives = 4;
constexpr int32_t kToolDoor = 5;
// Differs from every tool type compared below, so an empty slot passes none of the tool tests.
constexpr int32_t kNoTool = 7;

enum ERelation { RELATION_FRIENDLY, RELATION_NEUTRAL, RELATION_HOSTILE };

// As the focused mercenary sees a character's faction.
ERelation RelationOfFaction(int32_t faction)
{
    if (faction == 0 || faction == 1)
        return RELATION_FRIENDLY;
    if (faction == Logic::Kv::FACTION_NEUTRAL)
        return RELATION_NEUTRAL;
    // Whatever is not named above is hostile, so a new faction counts as an enemy until it is
    // added here.
    return RELATION_HOSTILE;
}

// What the armed action looks for under the cursor.
struct SSearch {
    int32_t itemType = -1;  // -1 none, COMBAT_ITEM_ANY any
    bool friendly = false;
    bool hostile = false;  // and vehicles
    bool neutral = false;
    // Pointing at oneself is still a hit, but one that makes the result invalid; the ray does not
    // look past the player.
    bool notSelf = false;
    // Refuses everybody outside FACTION_MERCENARIES, even if friendly.
    bool tradeRule = false;
    // False leaves out the ground cast as well as the ground step, so ground in front of a
    // character does not hide it from the search.
    bool groundFallback = true;
};

SSearch SearchFor(int32_t armedAction)
{
    using K = CPlayerTargetContext;
    SSearch s;
    switch (armedAction) {
    // With nothing armed every sort of target counts, and the constructor derives the action from
    // what it finds.
    case K::KIND_NONE:
        s.itemType = Logic::Kv::COMBAT_ITEM_ANY;
        s.friendly = s.hostile = s.neutral = true;
        break;
    // An armed attack may be aimed at neutrals; armed melee, below, leaves them out.
    case K::KIND_ATTACK:
        s.hostile = s.neutral = s.notSelf = true;
        break;
    case K::KIND_MELEE:
        s.hostile = s.notSelf = true;
        break;
    case K::KIND_EXPLOSIVES_1:
    case K::KIND_EXPLOSIVES_2:
        s.itemType = Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT;
        break;
    // A move looks for containers too, so an activated one at or near the point hit turns the move
    // into KIND_OPEN_CONTAINER.
    case K::KIND_MOVE:
        s.itemType = Logic::Kv::COMBAT_ITEM_CONTAINER;
        break;
    case K::KIND_ANY_ITEM:
        s.itemType = Logic::Kv::COMBAT_ITEM_ANY;
        break;
    case K::KIND_DISARM_MINE:
        s.itemType = Logic::Kv::COMBAT_ITEM_MINE;
        break;
    case K::KIND_TRADE:
        s.friendly = s.neutral = s.notSelf = s.tradeRule = true;
        s.groundFallback = false;
        break;
    case K::KIND_HEAL:
    case K::KIND_REPAIR:
        s.friendly = s.neutral = true;
        s.groundFallback = false;
        break;
    case K::KIND_LOCKED_DOOR_1:
    case K::KIND_LOCKED_DOOR_2:
    case K::KIND_LOCKED_DOOR_3:
        s.itemType = Logic::Kv::COMBAT_ITEM_DOOR;
        break;
    case K::KIND_TALK:
        s.friendly = s.neutral = s.notSelf = true;
        s.groundFallback = false;
        break;
    // Kinds not listed look for no objects, which leaves the decision to the ground cast alone.
    default:
        break;
    }
    return s;
}

// Whether the actor is a physics body of one of the groups' entities or
// terrain patches.
bool IsInGroups(const CPskActor* actor, const CPlayerTargetContext::HiddenGroups& groups)
{
    // Without this test a null actor would equal the null body of a patch that has none, and a hit
    // on nothing would count as hidden.
    if (actor == nullptr)
        return false;
    for (const Visual::SGroup* group : groups) {
        if (group == nullptr)
            continue;
        for (const Visual::CStaticEntity* entity : group->entities) {
            const Visual::CPhysic* physic = entity != nullptr ? entity->GetPhysic() : nullptr;
            if (physic != nullptr && physic->GetActor() == actor)
                return true;
        }
        for (const PatchGround::CPatch* patch : group->patches)
            if (patch != nullptr && patch->GetActor() == actor)
                return true;
    }
    return false;
}

// Passes the hidden groups' bodies, so that the ground behind them is found
// (and the buildings under a hidden roof still are).
class CHiddenGroupsFilter final : public CPskRayFilter {
public:
    explicit CHiddenGroupsFilter(const CPlayerTargetContext::HiddenGroups& groups) : groups_(groups) {}
    bool IsHitAccepted(uint16_t, uint32_t) override { return true; }
    bool IsActorAccepted(const CPskActor& actor) override { return !IsInGroups(&actor, groups_); }

private:
    // Borrowed, so the groups must outlive the filter; the constructor keeps it on the stack
    // around a single cast.
    const CPlayerTargetContext::HiddenGroups& groups_;
};

bool HasAmmunition(const Logic::Kv::CPlayer& player)
{
    return player.GetCharacter().GetInventory().CountAmmoForWeapon() > 0;
}

}  // namespace

// Only fetches the combat from the level instance. A null instance is passed on as a null combat,
// on which the other constructor returns early.
CPlayerTargetContext::CPlayerTargetContext(const HiddenGroups* hiddenGroups, Logic::Kv::CPlayer* player,
                                           const PlayerMap* playerMap, Logic::Kv::CSystemLevelInstance* logicLevel,
                                           const CMatVector3& rayDirection, const CMatVector3& rayOrigin,
                                           bool groupHidingEnabled, int32_t armedAction)
    : CPlayerTargetContext(hiddenGroups, player, playerMap, logicLevel != nullptr ? &logicLevel->GetCombat() : nullptr,
                           rayDirection, rayOrigin, groupHidingEnabled, armedAction)
{
}

CPlayerTargetContext::CPlayerTargetContext(const HiddenGroups* hiddenGroups, Logic::Kv::CPlayer* player,
                                           const PlayerMap* playerMap, Logic::Kv::CCombat* level,
                                           const CMatVector3& rayDirection, const CMatVector3& rayOrigin,
                                           bool groupHidingEnabled, int32_t armedAction)
    : hiddenGroups(hiddenGroups), player(player), kind(armedAction)
{
    // Without a player or a combat no ray is cast, and kind simply holds the armed action.
    if (player == nullptr || level == nullptr)
        return;
    Logic::Kv::CCombat& combat = *level;
    const Logic::Kv::CWorldCharacterInventory& inventory = player->GetCharacter().GetInventory();

    const Logic::Kv::SItemDefinition* weapon =
        inventory.GetSlotItemDescription(Logic::Kv::CWorldCharacterInventory::SLOT_WEAPON, 0);
    // An attack without ammunition becomes melee, but only when the weapon slot holds an item of
    // ITEM_KIND_WEAPON.
    if (armedAction == KIND_ATTACK && weapon != nullptr && weapon->kind == Logic::Kv::ITEM_KIND_WEAPON &&
        inventory.CountAmmoForWeapon() == 0)
        kind = KIND_MELEE;

    int32_t toolType = kNoTool;
    int32_t toolVariant = -1;
    if (const Logic::Kv::SItemToolData* tool = inventory.GetSlotOneItemData()) {
        toolType = tool->type;
        toolVariant = tool->subType;
    }

    // Goes by armedAction, not kind: an attack just turned into melee still searches as an attack
    // and so still finds neutrals.
    const SSearch search = SearchFor(armedAction);
    bool groundFallback = search.groundFallback;
    uint32_t objectMask = 0;
    if (search.itemType >= 0)
        objectMask |= kItemMask;
    // Neutral needs no test of its own, because each search above that wants neutrals also wants
    // friends or enemies. One that wanted neutrals alone would not have characters in its mask.
    if (search.friendly || search.hostile)
        objectMask |= kCharacterMask;

    CPskMain* physics = CPskMain::GetInstance();
    if (physics == nullptr)
        return;

    // The engine measures along the direction: a unit one keeps lengths in
    // world units.
    const CMatVector3 direction = rayDirection.GetNormalized();
    CPskRaycastHit hit;
    // The greatest float stands for no ground, so an object at any distance wins when the ground
    // cast misses or is not made.
    float groundDistance = std::numeric_limits<float>::max();
    if (groundFallback) {
        hit = physics->RaycastClosest(rayOrigin, direction, kGroundMask, kRayLength, false);
        // The filtered cast is needed only when the first one stops at a hidden body.
        // throughHidden is set even if the second then finds nothing.
        if (hit.hit && groupHidingEnabled && hiddenGroups != nullptr && IsInGroups(hit.entity, *hiddenGroups)) {
            CHiddenGroupsFilter filter(*hiddenGroups);
            hit = physics->RaycastAll(rayOrigin, direction, kGroundMask, kRayLength, false, 0, 0, true, &filter);
            throughHidden = 1;
        }
        if (hit.hit)
            groundDistance = rayOrigin.Distance(hit.position);
    }
    // The three ground bits together are 0x301. A mask of 0, or one with nothing beyond those
    // bits, makes no object cast.
    if ((objectMask & ~kGroundOnlyBits) != 0) {
        const CPskRaycastHit object = physics->RaycastClosest(rayOrigin, direction, objectMask, kRayLength, false);
        // A tie goes to the object: with both at 12.0 the object is taken. An object at 12.5
        // behind ground at 12.0 is dropped, and the ground hit stays.
        if (object.hit && rayOrigin.Distance(object.position) <= groundDistance)
            hit = object;
    }
    if (!hit.hit)
        return;
    targetPoint = hit.position;
    const uint32_t ownerId = hit.entity != nullptr ? hit.entity->ownerId : 0;

    if (search.itemType >= 0) {
        CCombatItem* item = nullptr;
        // An item hit directly is looked up by its id and may be of any type the search allows.
        if (hit.group == kHitCombatItem) {
            item = combat.FindCombatItem(int32_t(ownerId));
            if (item != nullptr && search.itemType != Logic::Kv::COMBAT_ITEM_ANY &&
                item->GetType() != search.itemType)
                item = nullptr;
        } else {
            // Any other hit, on ground or on a body, can still stand for an item close by, but
            // only for a container or a mine. Doors, ladders and explosives spots have to be hit
            // themselves.
            item = combat.FindNearestCombatItem(hit.position, kItemSearchRadius, search.itemType);
            if (item != nullptr && item->GetType() != Logic::Kv::COMBAT_ITEM_CONTAINER &&
                item->GetType() != Logic::Kv::COMBAT_ITEM_MINE)
                item = nullptr;
        }
        // An item not yet activated has not shown itself to anybody.
        if (item != nullptr && item->IsActivated()) {
            // Kept even when no action comes of it. A mine without the mine-clearing tool leaves
            // set false; with nothing armed, the ground step can then make the result a move while
            // the mine's id stays here.
            combatItemId = item->GetId();
            bool set = false;
            switch (item->GetType()) {
            case Logic::Kv::COMBAT_ITEM_CONTAINER:
                kind = KIND_OPEN_CONTAINER;
                set = true;
                break;
            case Logic::Kv::COMBAT_ITEM_MINE:
                if (toolType == kToolMineClearing) {
                    kind = KIND_DISARM_MINE;
                    set = true;
                }
                break;
            case Logic::Kv::COMBAT_ITEM_DOOR: {
                if (kind == KIND_NONE)
                    kind = KIND_USE_DOOR;
                const auto* door = dynamic_cast<const Logic::Kv::CCombatItemDoor*>(item);
                // A locked door takes a lock kind only if the humans know of it and the door tool
                // is of variant 1 to 3. Variant 2 gives KIND_LOCKED_DOOR_1 + 1, so the three kinds
                // must stay consecutive. Otherwise kind stays KIND_USE_DOOR or what was armed.
                if (door != nullptr && door->IsLocked() && combat.GetHumanKnowledge().KnowsItem(item->GetId()) &&
                    toolType == kToolDoor && toolVariant >= 1 && toolVariant <= 3)
                    kind = KIND_LOCKED_DOOR_1 + toolVariant - 1;
                set = true;
                break;
            }
            case Logic::Kv::COMBAT_ITEM_LADDER:
                kind = KIND_LADDER;
                set = true;
                break;
            case Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT:
                if (toolType == kToolExplosives && (toolVariant == 1 || toolVariant == 2)) {
                    kind = toolVariant == 1 ? KIND_EXPLOSIVES_1 : KIND_EXPLOSIVES_2;
                    set = true;
                }
                break;
            default:
                break;
            }
            if (set)
                valid = 1;
        }
    }

    // Vehicles are not asked for a faction; they go with the hostile targets.
    bool vehicleStep = search.hostile;
    if ((search.friendly || search.hostile) && hit.group == kHitCharacter) {
        // The top 8 bits are the body part and the lower 24 the character's id: 0x03000012 is part
        // 3 of character 18.
        bodyPart = int32_t(ownerId >> 24);
        const int32_t id = int32_t(ownerId & 0xFFFFFFu);
        Logic::Kv::CPlayer* target = combat.FindPlayer(id);
        // Without a map this iterator is only a placeholder. The next line tests the map first, so
        // the placeholder is neither compared nor followed.
        const auto presentation = playerMap != nullptr ? playerMap->find(id) : PlayerMap::const_iterator();
        const bool presented = playerMap != nullptr && presentation != playerMap->end() && presentation->second != nullptr;
        // A dead character, or one without a presentation, is passed over rather than refused:
        // with nothing armed, the ground step can still make the hit a move.
        if (target != nullptr && target->IsAlive() && presented) {
            const ERelation relation = RelationOfFaction(target->GetFaction());
            const bool taken = (relation == RELATION_NEUTRAL && search.neutral) ||
                               (relation == RELATION_FRIENDLY && search.friendly) ||
                               (relation == RELATION_HOSTILE && search.hostile);
            if (relation == RELATION_HOSTILE && !search.hostile)
                vehicleStep = false;
            if (taken) {
                // Set ahead of the refusals below, so a refused character's id stays in the result
                // beside a valid of 0.
                targetCharacterId = id;
                valid = 1;
                const int32_t attackClass = target->GetCharacter().GetTargetCategory();
                // The refusals return at once, because the ground step would set valid back to 1
                // for KIND_ATTACK.
                if (kind == KIND_ATTACK && attackClass != 0 && attackClass != 1) {
                    valid = 0;
                    return;
                }
                if (search.notSelf && target == player) {
                    valid = 0;
                    return;
                }
                if (search.tradeRule && target->GetFaction() != Logic::Kv::FACTION_MERCENARIES) {
                    valid = 0;
                    return;
                }
                if ((armedAction == KIND_TRADE || armedAction == KIND_REPAIR) && relation == RELATION_FRIENDLY &&
                    target->IsActive())
                    kind = armedAction;
                else if (armedAction == KIND_HEAL && relation != RELATION_HOSTILE)
                    kind = KIND_HEAL;
                // Still KIND_NONE here means that nothing was armed and the item step chose no
                // action, so the relation decides.
                if (kind == KIND_NONE) {
                    valid = 0;
                    const Logic::Kv::CWorldCharacter& character = target->GetCharacter();
                    if (relation == RELATION_FRIENDLY) {
                        // A friend is a valid target even when no action fits, in which case kind
                        // stays KIND_NONE.
                        valid = 1;
                        if (target->GetFaction() == Logic::Kv::FACTION_MILITIA)
                            kind = KIND_TALK;
                        // Comes after the talk and replaces it: a militia member with 60 of 80
                        // health gives KIND_HEAL. At full health, bleeding counts only for a tool
                        // variant above 1.
                        if (toolType == kToolMedical) {
                            const int32_t health = int32_t(character.GetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH));
                            if (health < character.GetCurrentMaximum(Logic::Kv::CWorldCharacter::POINTS_HEALTH) ||
                                (toolVariant > 1 && character.GetBleeding() > 0))
                                kind = KIND_HEAL;
                        }
                    } else if (relation == RELATION_NEUTRAL) {
                        kind = KIND_TALK;
                        valid = 1;
                    } else {
                        kind = HasAmmunition(*player) ? KIND_ATTACK : KIND_MELEE;
                        valid = 1;
                    }
                }
                // Keeps the ground step from turning a KIND_NONE on a friend into a move.
                if (valid != 0)
                    groundFallback = false;
            }
        }
    }

    if (vehicleStep && hit.group == kHitVehicle) {
        // A vehicle's id is the whole ownerId, with no body part split off.
        if (const Logic::Kv::CVehicle* vehicle = combat.FindVehicle(int32_t(ownerId))) {
            valid = 1;
            if (kind == KIND_NONE)
                kind = HasAmmunition(*player) ? KIND_ATTACK : KIND_MELEE;
            // Melee works only on target dummies. With nothing armed and no ammunition, any other
            // vehicle leaves this step with KIND_MELEE, a valid of 0 and no targetVehicleId.
            if (kind == KIND_MELEE && !vehicle->IsTargetDummy())
                valid = 0;
            if (valid != 0) {
                targetVehicleId = vehicle->GetId();
                // The aim point replaces the spot the ray struck, and the return keeps the ground
                // step from touching the result.
                targetPoint = vehicle->GetAimPoint();
                return;
            }
        }
    }

    if (groundFallback) {
        // Nothing armed and an armed move end alike, as a move to targetPoint, whatever kind of
        // body the ray met there.
        if (kind == KIND_NONE || kind == KIND_MOVE) {
            kind = KIND_MOVE;
            valid = 1;
        } else if (kind == KIND_ATTACK || (kind >= KIND_PLANT_MINE && kind <= KIND_THROW_LAST)) {
            // These kinds may be aimed at bare ground. The range test relies on the enum keeping
            // them together from KIND_PLANT_MINE to KIND_THROW_LAST; a kind outside it keeps the
            // valid it came with.
            valid = 1;
        }
    }
}

CPlayerTargetContext::~CPlayerTargetContext() = default;

}  // namespace Game::Kv
