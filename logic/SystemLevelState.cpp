// The running level's part of a savegame: the characters with their
// controls, the AI side's assignments, the vehicles and the open doors. The
// level itself is rebuilt from its data; only what play changed is kept.
#include "logic/System.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "logic/ai/BrainRecords.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatCommentary.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"

#include <memory>
#include <vector>

namespace Logic::Kv {
namespace {

// The least bytes an entry of each section takes, so that a count the
// block cannot hold is refused before anything is built.
constexpr uint32_t kChunkHeaderSize = 6;
constexpr uint32_t kPoseSize = 4 + 12 + 4;
constexpr uint32_t kHumanEntryMinSize = kPoseSize + kChunkHeaderSize + 4;
constexpr uint32_t kAIEntryMinSize = kPoseSize + kChunkHeaderSize + 16 + 20 + 1;
constexpr uint32_t kVehicleEntryMinSize = 4 + 4 + 12 + 4 + kChunkHeaderSize;
// Chargeable spots take this value before they are armed again.
constexpr int32_t kReplantedCharge = 2;

struct SPose {
    uint32_t id = 0;
    CMatVector3 position;
    float heading = 0.0f;
};

void WritePose(CBaseStreamOut& stream, int32_t id, const CMatVector3& position, float heading)
{
    stream.WriteScalar(uint32_t(id));
    stream.WriteScalar(position.x);
    stream.WriteScalar(position.y);
    stream.WriteScalar(position.z);
    stream.WriteScalar(heading);
}

bool ReadPose(CBaseStreamIn& stream, SPose& pose)
{
    return BaseReadChecked(stream, pose.id) && BaseReadChecked(stream, pose.position.x) &&
           BaseReadChecked(stream, pose.position.y) && BaseReadChecked(stream, pose.position.z) &&
           BaseReadChecked(stream, pose.heading);
}

// The post list of the target's kind in the area; null for kinds that hold
// no post.
std::vector<std::unique_ptr<SRouteEntry>>* PostList(SRouteArea& area, int32_t placeKind)
{
    if (placeKind < 0 || placeKind >= ROUTE_ROLE_COUNT)
        return nullptr;
    return &area.posts[size_t(placeKind)];
}

// The area's index among its node's areas, -1 when the node does not list
// it.
int32_t AreaIndex(const SRouteArea& area)
{
    if (area.node == nullptr)
        return -1;
    for (size_t i = 0; i < area.node->areas.size(); ++i) {
        if (area.node->areas[i].get() == &area)
            return int32_t(i);
    }
    return -1;
}

}  // namespace

bool CSystem::WriteLevelState(CBaseStreamOut& stream)
{
    if (levelInstance == nullptr)
        return false;
    CCombat& combat = levelInstance->GetCombat();
    bool saved = true;
    const uint8_t format = LEVEL_STATE_FORMAT;
    stream.Write(&format, 1);

    // Copies: writing must not depend on the lists staying put.
    const std::vector<CPlayerControlLocal*> locals = controls.GetLocalControls();
    stream.WriteScalar(uint32_t(locals.size()));
    for (const CPlayerControlLocal* control : locals) {
        const CPlayer& player = control->GetPlayer();
        WritePose(stream, player.GetCharacter().GetId(), player.GetPosition(), player.GetAngle());
        saved = CFileObject::WriteChunk(stream, player) && saved;
        stream.WriteScalar(uint32_t(control->GetSquadId()));
    }

    std::vector<CPlayerControlAI*> ais;
    for (const auto& [id, control] : controls.GetArmy().GetControls())
        ais.push_back(control.get());
    stream.WriteScalar(uint32_t(ais.size()));
    for (CPlayerControlAI* control : ais) {
        const CPlayer& player = control->GetPlayer();
        const int32_t characterId = player.GetCharacter().GetId();
        WritePose(stream, characterId, player.GetPosition(), player.GetAngle());
        saved = CFileObject::WriteChunk(stream, player) && saved;

        // A control without a brain is stored with an empty assignment.
        const CBrainInfo info = control->GetBrain() != nullptr
                                    ? control->GetBrain()->GetInfo()
                                    : CBrainInfo(SBrainBehaviour(), *control, SBrainBehaviourTarget());
        WriteBrainBehaviour(stream, info.assignment);
        WriteBrainBehaviourTarget(stream, info.target);
        const SRouteArea* area = info.target.guardPoint;
        const int32_t areaIndex = area != nullptr ? AreaIndex(*area) : -1;
        if (area == nullptr || areaIndex < 0) {
            stream.WriteUInt8(0);
        } else {
            stream.WriteUInt8(1);
            stream.WriteScalar(uint32_t(area->node->id));
            stream.WriteScalar(uint32_t(areaIndex));
            int32_t slot = -1;
            if (auto* list = PostList(*const_cast<SRouteArea*>(area), info.target.placeKind)) {
                for (size_t i = 0; i < list->size(); ++i) {
                    if ((*list)[i]->owner == characterId) {
                        slot = int32_t(i);
                        break;
                    }
                }
            }
            stream.WriteScalar(slot);
        }
        saved = CFileObject::WriteChunk(stream, *control) && saved;
        saved = CFileObject::WriteChunk(stream, info) && saved;
        saved = CFileObject::WriteChunk(stream, control->GetKnowledge()) && saved;
    }

    stream.WriteScalar(uint32_t(combat.GetVehicles().size()));
    for (const auto& [id, vehicle] : combat.GetVehicles()) {
        stream.WriteScalar(uint32_t(vehicle->GetKind()));
        WritePose(stream, vehicle->GetId(), vehicle->GetPosition(), vehicle->GetHeading());
        saved = CFileObject::WriteChunk(stream, *vehicle) && saved;
    }

    std::vector<CCombatItemDoor*> doors;
    combat.CollectDoors(doors);
    stream.WriteScalar(uint32_t(doors.size()));
    for (const CCombatItemDoor* door : doors)
        stream.WriteUInt8(door->GetState() != CCombatItemDoor::STATE_CLOSED ? 1 : 0);
    return saved;
}

bool CSystem::ReadLevelState(CBaseStreamIn& stream)
{
    if (levelInstance == nullptr || world == nullptr)
        return false;
    CCombat& combat = levelInstance->GetCombat();

    uint8_t format = 0;
    if (!BaseReadChecked(stream, format) || format < 1 || format > LEVEL_STATE_FORMAT)
        return false;

    // The character of an entry, and its player read from the block and
    // entered in the combat. Null refuses the block: an id the world does
    // not know, one already in the level, or a damaged player chunk.
    auto readPlayer = [&](const SPose& pose) -> std::unique_ptr<CPlayer> {
        CWorldCharacter* character = world->FindCharacterById(int32_t(pose.id));
        if (character == nullptr || combat.FindPlayer(int32_t(pose.id)) != nullptr)
            return nullptr;
        SPlayerPlacement where;
        where.position = pose.position;
        where.angle = pose.heading;
        auto player = std::make_unique<CPlayer>(GetMover(), where, combat, *character, &stream);
        if (player->IsLoadFailed() || player->GetId() != int32_t(pose.id))
            return nullptr;
        return player;
    };
    // The combat takes the player only once it is read whole.
    auto enter = [&](CPlayer* player) { return combat.AddPlayer(player); };

    uint32_t humanCount = 0;
    if (!BaseReadCheckedCount(stream, humanCount, kHumanEntryMinSize))
        return false;
    for (uint32_t i = 0; i < humanCount; ++i) {
        SPose pose;
        if (!ReadPose(stream, pose))
            return false;
        std::unique_ptr<CPlayer> player = readPlayer(pose);
        uint32_t squadId = 0;
        if (player == nullptr || !BaseReadChecked(stream, squadId) || !enter(player.get()))
            return false;
        CPlayer& entered = *player.release();
        controls.CreateLocalControl(combat, entered, int32_t(squadId));
        RearmPlantedCharges(entered);
    }

    uint32_t aiCount = 0;
    if (!BaseReadCheckedCount(stream, aiCount, kAIEntryMinSize))
        return false;
    for (uint32_t i = 0; i < aiCount; ++i) {
        SPose pose;
        if (!ReadPose(stream, pose))
            return false;
        std::unique_ptr<CPlayer> player = readPlayer(pose);
        if (player == nullptr)
            return false;
        SBrainBehaviour behaviour;
        SBrainBehaviourTarget target;
        uint8_t hasRoute = 0;
        if (!ReadBrainBehaviour(stream, behaviour) || !ReadBrainBehaviourTarget(stream, target) ||
            !BaseReadChecked(stream, hasRoute) || hasRoute > 1)
            return false;
        target.guardPoint = nullptr;
        target.place = nullptr;
        if (hasRoute == 1) {
            uint32_t pathId = 0;
            uint32_t routeIndex = 0;
            int32_t slot = -1;
            if (!BaseReadChecked(stream, pathId) || !BaseReadChecked(stream, routeIndex) ||
                !BaseReadChecked(stream, slot))
                return false;
            SRouteNode* path = combat.GetRouteNetwork().FindNodeById(int32_t(pathId));
            SRouteArea* route =
                path != nullptr && routeIndex < path->areas.size() ? path->areas[routeIndex].get() : nullptr;
            if (route != nullptr) {
                target.guardPoint = route;
                if (slot != -1) {
                    auto* list = PostList(*route, target.placeKind);
                    if (list == nullptr || slot < 0 || size_t(slot) >= list->size())
                        return false;
                    SRouteEntry& entry = *(*list)[size_t(slot)];
                    // A post is held by one character only.
                    if (entry.owner != ROUTE_NO_OWNER && entry.owner != int32_t(pose.id))
                        return false;
                    SLevelRouteNetwork::SetEntryOwner(entry, int32_t(pose.id));
                    target.place = &entry;
                }
            }
        }
        if (!enter(player.get()))
            return false;
        CPlayer& entered = *player.release();
        CPlayerControl* control = controls.AddControl(entered, combat, behaviour, target);
        if (control == nullptr)
            return false;
        if (format < 3)
            continue;
        if (auto* ai = dynamic_cast<CPlayerControlAI*>(control)) {
            CBrainInfo scratchInfo(behaviour, *ai, target);
            CBrainInfo& info = ai->GetBrain() != nullptr ? ai->GetBrain()->GetInfo() : scratchInfo;
            if (!CFileObject::ReadChunk(stream, *ai) || !CFileObject::ReadChunk(stream, info) ||
                !CFileObject::ReadChunk(stream, ai->GetKnowledge()))
                return false;
            continue;
        }
        // A character of the human side in an AI entry: its three chunks
        // are read and dropped, so the entries after it read right. The
        // scratch AI control must not move the game's generator.
        CBaseMemoryStreamOut kept;
        combat.GetRandom().SaveState(kept);
        auto scratch = std::make_unique<CPlayerControlAI>(entered, combat, controls.GetArmy());
        CBaseMemoryStreamIn keptIn(kept.GetBuffer(), kept.Tell(), false, false);
        combat.GetRandom().LoadState(keptIn);
        CBrainInfo scratchInfo(behaviour, *scratch, target);
        if (!CFileObject::ReadChunk(stream, *scratch) || !CFileObject::ReadChunk(stream, scratchInfo) ||
            !CFileObject::ReadChunk(stream, scratch->GetKnowledge()))
            return false;
    }

    if (format >= 2) {
        uint32_t vehicleCount = 0;
        if (!BaseReadCheckedCount(stream, vehicleCount, kVehicleEntryMinSize))
            return false;
        for (uint32_t i = 0; i < vehicleCount; ++i) {
            uint32_t kind = 0;
            SPose pose;
            if (!BaseReadChecked(stream, kind) || !ReadPose(stream, pose))
                return false;
            const int32_t id = int32_t(pose.id);
            std::unique_ptr<CVehicle> vehicle;
            if (kind == uint32_t(CVehicle::KIND_TANK))
                vehicle = std::make_unique<CVehicleTank>(id, pose.position, pose.heading);
            else if (kind == uint32_t(CVehicle::KIND_TARGET_DUMMY))
                vehicle = std::make_unique<CVehicleTargetDummy>(id, pose.position, pose.heading);
            else
                vehicle = std::make_unique<CVehicle>(id, pose.position, pose.heading, 0, 0, 0u, CVehicle::KIND_PLAIN);
            if (!CFileObject::ReadChunk(stream, *vehicle) || !combat.AddVehicle(vehicle.get()))
                return false;
            vehicle.release();
        }
    }

    if (format >= 4) {
        std::vector<CCombatItemDoor*> doors;
        combat.CollectDoors(doors);
        uint32_t doorCount = 0;
        if (!BaseReadCheckedCount(stream, doorCount, 1))
            return false;
        std::vector<uint8_t> open(doorCount);
        for (uint8_t& value : open) {
            if (!BaseReadChecked(stream, value))
                return false;
        }
        // Doors the level data no longer matches keep their data state.
        if (doorCount == doors.size()) {
            for (size_t i = 0; i < doors.size(); ++i) {
                if (open[i] != 0)
                    doors[i]->OpenAtOnce();
            }
        }
    }
    return true;
}

void CSystem::StartUnsaved(uint32_t seed)
{
    random.Seed(seed);
    if (levelInstance == nullptr)
        return;
    CCombat& combat = levelInstance->GetCombat();
    combat.RestartItemIds();
    // Before the human side hears of them again: its entries name the
    // mines' planters.
    for (const auto& [id, item] : combat.GetItems()) {
        if (auto* mine = dynamic_cast<CCombatItemMine*>(item))
            mine->Restart();
    }
    // The human side knows again, as new, the doors, containers, piles and
    // mines the sector's setting marks known (Save had it capture them),
    // in the order a level built from the setting makes them, and nothing
    // else.
    CKnowledgeHuman& human = combat.GetHumanKnowledge();
    std::vector<CCombatItem*> known;
    for (const auto& [id, item] : combat.GetItems()) {
        const int32_t type = item->GetType();
        if ((type == COMBAT_ITEM_DOOR || type == COMBAT_ITEM_CONTAINER || type == COMBAT_ITEM_MINE) &&
            human.KnowsItem(id))
            known.push_back(item);
    }
    human.Reset();
    for (const CCombatItem* item : known)
        human.NoticeItem(CKnowledgeItem(-1, *item, 0.0f));
    combat.GetCommentary().Restart();
    for (const auto& [id, player] : combat.GetPlayers())
        player->GetCharacter().GetEvents().Clear();
    for (CPlayerControlLocal* control : controls.GetLocalControls()) {
        if (CPlayerSensor* sensor = control->GetPlayer().GetSensor())
            sensor->RestartPhase();
    }
    for (const auto& [id, control] : controls.GetArmy().GetControls()) {
        CPlayer& player = control->GetPlayer();
        if (CPlayerSensor* sensor = player.GetSensor()) {
            sensor->RestartPhase();
            // What the sensor saw since the character last thought is not
            // kept either: the next look sees it again.
            sensor->GetKnowledge().Reset();
        }
        InitReactionTimer(combat.GetRandom(), control->GetReactionTimer(), player.GetCharacter());
        if (CBrain* brain = control->GetBrain()) {
            brain->GetAlertManager().ResumeState(player.GetAlertLevel());
            brain->GetInfo().ForgetUnkept();
        }
    }
    for (const auto& [id, vehicle] : combat.GetVehicles()) {
        if (auto* tank = dynamic_cast<CVehicleTank*>(vehicle))
            tank->RestartTurret();
    }
}

void CSystem::RearmPlantedCharges(CPlayer& player)
{
    CCombat& combat = levelInstance->GetCombat();
    const int32_t characterId = player.GetId();
    for (int32_t itemId : player.GetPlantedCharges()) {
        // Another item under a planted charge's id is none of the player's.
        auto* spot = dynamic_cast<CCombatItemExplosivesSpot*>(combat.FindCombatItem(itemId));
        if (spot == nullptr)
            continue;
        spot->SetExplosiveKind(kReplantedCharge);
        spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, characterId);
    }
}

}  // namespace Logic::Kv
