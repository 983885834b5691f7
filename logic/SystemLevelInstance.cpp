/*
 * Builds a tactical level and then runs its setup: it turns the level data's objects, and what the
 * strategic map has stored about the level, into combat items, route posts, characters and
 * vehicles. Data flows from the level objects and the map setting into the combat, which most
 * steps reach through the same placement, nav mesh and route network. The order matters: trigger
 * areas look up items already made, the spawn search reads the mines, and posts and tank places
 * depend on the finished route network. Without a world there is no map setting, so nothing stored
 * is restored and the level data alone decides the contents. Once built, the level answers the
 * quest rules through cached player handles.
 */
#include "logic/SystemLevelInstance.h"

#include "base/BaseLog.h"
#include "base/BaseRandom.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "logic/LevelSide.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/TriggerAreas.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/CombatItemLadder.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectSquad.h"
#include "navigation/NavMesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace Logic::Kv {
namespace {

constexpr int32_t kGroundRayType = 11;
constexpr int32_t kMineFaction = 2;
// How far a spot is pulled back from the surface its ray hit, towards the start of the ray; a
// shorter ray limits it.
constexpr float kSpotBackOff = 0.8f;
// The snap and the wall query of the spawn search share this filter, so a candidate is measured on
// the same polygons it was snapped to.
constexpr int kSpawnFilter = 5;
constexpr int kSpawnExtents = 2;
constexpr int kVehicleFilter = 0;
constexpr int kVehicleExtents = 2;
constexpr int kBlockedPlaceMaxPolys = 100;
// Added to the clearance of a search pass to get the distance mines must exceed: a pass with
// clearance 25 needs every mine more than 55 away.
constexpr float kMineMargin = 30.0f;
// The step of the lattice members stand on, and also the smallest clearance a fallback spawn point
// is given.
constexpr float kMemberSpacing = 7.0f;
// A route point that had to be moved further than this to lie inside the level is the last one
// used.
constexpr float kPathCutDistance = 50.0f;
// The owner a post carries between being taken and its holder's creation.
constexpr int32_t kPendingOwner = -2;
constexpr float kPi = 3.14159265358979f;

// A point of the lattice around a centre: ring k holds the points at a
// Chebyshev distance of exactly k steps.
void AppendRing(const CMatVector3& centre, int32_t ring, float spacing, std::vector<CMatVector3>& out)
{
    for (int32_t a = -ring; a <= ring; ++a) {
        for (int32_t b = -ring; b <= ring; ++b) {
            // The loops visit the whole square and skip its inside, so rings do not repeat each
            // other's points. Ring 0 is the centre alone; ring 2 visits 25 points, skips the inner
            // 9 and adds 16.
            if (std::max(std::abs(a), std::abs(b)) != ring)
                continue;
            out.emplace_back(centre.x + spacing * float(a), centre.y, centre.z + spacing * float(b));
        }
    }
}

float HorizontalDistance(const CMatVector3& a, const CMatVector3& b)
{
    // Height is left out on purpose of the measure: a route point clamped only in y counts as not
    // moved.
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

CMatVector3 Add(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

CMatVector3 Sub(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CMatVector3 Scale(const CMatVector3& v, float s)
{
    return CMatVector3(v.x * s, v.y * s, v.z * s);
}

// The level's name without folder and extension.
std::string LevelFileName(const CLevelInfo& levelInfo)
{
    std::string name = levelInfo.GetLevelNamePath();
    // The folder goes first, so that a dot in a folder name cannot be taken for the start of the
    // extension.
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    const size_t dot = name.rfind('.');
    // A dot in first place is kept, as cutting there would leave an empty name. Only the last
    // extension goes: "a.b.c" becomes "a.b".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

bool IsFinite(const CMatVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool HasFinitePoints(const Logic::CPath& path)
{
    // An empty path passes this test, so a caller that needs points has to check for them itself.
    return std::all_of(path.points.begin(), path.points.end(), IsFinite);
}

}  // namespace

// How a character of the level looks to the quest rules.
class CLevelQuestPlayer final : public CQuestPlayer {
public:
    explicit CLevelQuestPlayer(CPlayer& player) : player(&player) {}
    CWorldCharacter& GetWorldCharacter() override { return player->GetCharacter(); }
    CMatVector3 GetPosition() const override { return player->GetPosition(); }
    void PostEvent(std::unique_ptr<CPlayerEvent> event) override
    {
        // Events go to the world character's queue, not to the level's player object.
        player->GetCharacter().GetEvents().PostEvent(std::move(event));
    }

    // Not owned. It is a pointer rather than a reference so that FindPlayer can aim an existing
    // handle at another player object.
    CPlayer* player;
};

int32_t LeadingNumber(const std::string& name)
{
    int64_t value = 0;
    for (char c : name) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        // The value sticks at the largest int32_t instead of overflowing, and the 64-bit type
        // leaves room for the multiplication before the clamp. For "12_a" it goes 1, 12 and stops
        // at the underscore; a leading sign or space gives 0.
        value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
    }
    return int32_t(value);
}

bool CSystemLevelInstance::IsBareLevelName(const std::string& name)
{
    // The colon is refused too, since on Windows it would introduce a drive. The test for two dots
    // matches anywhere, so "a..b" is refused as well.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

CSystemLevelInstance::CSystemLevelInstance(CNetwork* network, const CLevelInfo& levelInfo, const std::string& dataPath,
                                           const CItemDefinitionTable& itemTable, bool newGameMode,
                                           Logic::CLevel& level, CWorld* world, const SNoiseTable& perceptionTable,
                                           CBaseRandom& random)
    : levelInfo(&levelInfo), level(&level), world(world), random(&random), network(network)
{
    // The level's place on the strategic map.
    placement.origin = levelInfo.GetOrigin();
    // Without a world the placement keeps just the origin set above and mapSetting stays null,
    // which the build steps read as a level with no stored state.
    if (world != nullptr) {
        CWorldMap& map = world->GetWorldMap();
        placement = map.PlaceLevel(levelInfo, world->GetGameTime());
        // This has to follow PlaceLevel, whose result replaces the whole placement.
        placement.worldNavMesh = map.GetNavMesh();
        mapSetting = &map.GetMapSettingForLevel(levelInfo);
    }

    CNavMesh& navMesh = *level.GetNavMesh();
    // The grid file of the level's bare name under the system's own data
    // path; a level without one has no cover points.
    const std::string fileName = LevelFileName(levelInfo);
    const std::string gridPath = dataPath + "levels\\" + fileName + ".ngrid";
    // The name is tested first, so the file system is not asked about a path built from a name
    // that is not bare.
    if (IsBareLevelName(fileName) && CFsFileSystem::GetInstance()->FileExists(gridPath, false)) {
        CFsFileInput file(gridPath, true);
        grid = std::make_unique<CGrid>(navMesh, file);
    } else {
        grid = std::make_unique<CGrid>(navMesh);
    }

    // The combat is built over the grid by reference, so the grid has to exist before it and be
    // destroyed after it.
    combat = std::make_unique<CCombat>(itemTable, *grid, navMesh, random, world, &level.GetPaths(), newGameMode,
                                       perceptionTable, world != nullptr ? &world->GetClock() : nullptr, network);
    // The combat gets the address of a member, so the placement has to stay where it is; the
    // deleted copy operations help to keep it there.
    combat->SetMapPlacement(&placement);
    navMesh.AddListener(combat.get());
}

CSystemLevelInstance::~CSystemLevelInstance()
{
    // Teardown runs against the order of construction: the quest handles point at the combat's
    // players, the level side was built over the combat, and the combat over the grid. The nav
    // mesh must still be alive when the combat goes.
    questPlayers.clear();
    levelSide.reset();
    // The combat leaves the nav mesh's listeners itself.
    combat.reset();
    grid.reset();
}

CMatVector3 CSystemLevelInstance::ObjectCentre(const Logic::CObject& object) const
{
    // The position acts as a corner and the extents as half sizes, turned with the object.
    // Unrotated, position (10, 0, 10) with extents (2, 1, 3) gives the centre (12, 1, 13).
    return Add(object.position, object.rotation.TransformVector(object.extents));
}

std::vector<Logic::CObject*> CSystemLevelInstance::Objects(uint32_t category, uint16_t kind) const
{
    std::vector<Logic::CObject*> out;
    level->CollectObjectsOfKind(category, kind, out);
    // An object placed nowhere makes nothing: every step would carry the
    // fault into the level.
    std::erase_if(out, [](const Logic::CObject* object) { return !object->IsPlaced(); });
    // The filter keeps the order of collection, which the numbering of explosives spots relies on.
    // The pointers still belong to the level.
    return out;
}

void CSystemLevelInstance::BuildLevelItems()
{
    // The contents the files list become stacks on the first visit only.
    bool firstVisit = true;
    // The call both fills the setting and reports whether this is the first visit. It has to come
    // before BuildContainers, which reads the records it fills.
    if (mapSetting != nullptr)
        firstVisit = mapSetting->InitialiseContents(combat->GetItemTable());

    // The level data's own items first, in object order, so that their ids
    // do not shift with what the player left behind: a savegame's planted
    // charges name them by id.
    std::vector<std::pair<CCombatItemExplosivesSpot*, bool>> spots;
    BuildExplosivesSpots(spots);
    BuildDoors();
    BuildContainers();
    BuildLadders();
    BuildMines(firstVisit);
    if (mapSetting != nullptr) {
        for (const SWorldItemPile& pile : mapSetting->GetItemPiles())
            CCombatItemContainer::Create(*combat, pile.position, CCombatItemContainer::KIND_PILE, pile.stacks,
                                         pile.known, pile.state, -1, -1, nullptr);
    }
    // Spots blown on an earlier visit go last: the blast makes items of its
    // own.
    for (const auto& [spot, used] : spots) {
        if (!used)
            continue;
        // The spot is taken through planted to detonated rather than put straight into its final
        // state.
        spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, -1);
        spot->SetState(CCombatItemExplosivesSpot::STATE_DETONATED, -1);
    }
    // Last, because an area finds its linked item among the combat items that exist by now.
    BuildTriggerAreas();
}

void CSystemLevelInstance::BuildMines(bool firstVisit)
{
    // The setting keeps every mine that lay in the level when it was left,
    // the level data's among them: those come from the data only the first
    // time, or disarmed mines would come back and the others double.
    if (!firstVisit && mapSetting != nullptr) {
        // The faction comes from the record here, while mines from the level data all get
        // kMineFaction. A mine that was known is entered into the human knowledge again, as the
        // new item starts without that.
        for (const SWorldMineState& stored : mapSetting->GetMines()) {
            CCombatItemMine* mine = CCombatItemMine::Create(*combat, stored.faction, -1, kMineDefinition,
                                                            stored.position);
            if (stored.known)
                combat->GetHumanKnowledge().NoticeItem(CKnowledgeItem(-1, *mine, 0.0f));
        }
        return;
    }
    for (Logic::CObject* object : Objects(5, 0))
        CCombatItemMine::Create(*combat, kMineFaction, -1, kMineDefinition, object->position);
}

void CSystemLevelInstance::BuildExplosivesSpots(std::vector<std::pair<CCombatItemExplosivesSpot*, bool>>& spots)
{
    int32_t number = 0;
    for (Logic::CObject* object : Objects(6, 1)) {
        // The number advances before the insertion is tried, so a refused spot does not shift the
        // numbers of those after it. The map setting keys its records by this number.
        ++number;
        const CMatVector3& e = object->extents;
        // The ray runs through the middle of the object along its own z axis, from one face at
        // depth 0 to the opposite one at twice the half size.
        const CMatVector3 a = Add(object->position, object->rotation.TransformVector(CMatVector3(e.x, e.y, 0.0f)));
        const CMatVector3 b =
            Add(object->position, object->rotation.TransformVector(CMatVector3(e.x, e.y, 2.0f * e.z)));
        // When the ray hits nothing, the spot stays at the start of the ray.
        CMatVector3 hit = a;
        CMatVector3 point;
        if (CRaycast::RaycastPoint(a, b, kGroundRayType, -1, CRaycast::SENDER_NONE, point))
            hit = point;
        const CMatVector3 back = Sub(a, hit);
        const float length = back.Length();
        // The zero test avoids a division by zero and covers the case without a hit. A hit 3 away
        // from the start is moved back 0.8; one 0.5 away is moved 0.5, to the start and not past
        // it.
        if (length > 0.0f)
            hit = Add(hit, Scale(back, std::min(kSpotBackOff, length) / length));
        auto* spot = new CCombatItemExplosivesSpot(*combat, hit, object, number, object->rotation);
        // The combat owns the spot once the insertion succeeds. A refused one is still ours, so it
        // is deleted and neither announced nor listed.
        if (!combat->InsertCombatItem(spot)) {
            delete spot;
            continue;
        }
        combat->NotifyCombatItemCreated(*spot);
        // Every spot of the level gets its entry, so that leaving the level
        // can record it as blown.
        const bool used = mapSetting != nullptr && mapSetting->GetExplosivesSpot(number) != 0;
        spots.emplace_back(spot, used);
    }
}

void CSystemLevelInstance::BuildDoors()
{
    // Every object of the level by id (the first of an id), for the door's
    // linked objects.
    std::unordered_map<uint32_t, const Logic::CObject*> byId;
    for (uint32_t category = 0; category < level->GetCategoryCount(); ++category) {
        std::vector<Logic::CObject*> objects;
        level->CollectObjects(category, objects);
        for (const Logic::CObject* object : objects)
            byId.emplace(object->id, object);
    }

    for (Logic::CObject* object : Objects(6, 0)) {
        // This number is the key of the door's record in the map setting; a door whose name does
        // not start with a digit gets key 0.
        const int32_t number = LeadingNumber(object->name);
        SWorldDoorState state;
        if (mapSetting != nullptr)
            state = mapSetting->GetDoor(number);
        CCombatItemDoor* door = CCombatItemDoor::Create(*combat, object->value, ObjectCentre(*object), object, number,
                                                        state.startOpen, state.lockValue, state.extraValue);
        // The sides of the objects the template links, in link order; a
        // link the level does not hold ends the list.
        std::vector<CMatMatrix33> linked;
        // Only the rotations are passed on. With links 7, 9, 4 and no object 9, the door gets the
        // rotation of 7 alone; 4 is not looked at.
        for (uint32_t id : object->idLists[0]) {
            const auto found = byId.find(id);
            if (found == byId.end())
                break;
            linked.push_back(found->second->rotation);
        }
        door->BindSides(linked);
        if (state.known)
            combat->GetHumanKnowledge().NoticeItem(CKnowledgeItem(-1, *door, 0.0f));
    }
}

void CSystemLevelInstance::BuildContainers()
{
    std::vector<Logic::CObject*> objects;
    level->CollectObjects(8, objects);
    for (Logic::CObject* object : objects) {
        // CollectObjects does not filter as Objects does, so unplaced objects have to be dropped
        // here.
        if (!object->IsPlaced())
            continue;
        const int32_t key = object->name == "container_airmail" ? kAirmailKey : LeadingNumber(object->name);
        // A name without a positive leading number gives no key for a record, so such an object
        // makes no container.
        if (key <= 0 || object->kind == 2)
            continue;
        // Only kind 1 takes its capacity from the object's value; the other kinds pass -1.
        const int32_t capacity = object->kind == 1 ? int32_t(object->value) : -1;
        SWorldContainerState state;
        // This points into the setting itself, so goods added through it stay there. Without a
        // setting the container starts from a default state and is not known.
        SWorldContainerState* record = mapSetting != nullptr ? &mapSetting->GetContainer(key) : nullptr;
        bool known = false;
        if (record != nullptr) {
            // The goods delivered since the last level join the record, so
            // that they stay in the level's setting whatever happens next.
            if (key == kAirmailKey && world != nullptr && world->GetFinances() != nullptr)
                world->GetFinances()->TakeDeliveredItems(record->stacks);
            // The copy is taken after the delivery, so the container made below holds the new
            // goods as well.
            state = *record;
            known = record->known || key == kAirmailKey;
        }
        // A crate keeps its object's kind; only dropped items make piles.
        CCombatItemContainer::Create(*combat, ObjectCentre(*object), int32_t(object->kind), state.stacks, known,
                                     state.state, key, capacity, object);
    }
}

void CSystemLevelInstance::BuildLadders()
{
    for (Logic::CObject* object : Objects(4, 0))
        CCombatItemLadder::Create(*combat, ObjectCentre(*object), object);
}

void CSystemLevelInstance::BuildTriggerAreas()
{
    for (Logic::CObject* object : Objects(1, 0)) {
        // Stays -1 when the area links no item or the linked object made none; the area is added
        // all the same. Only the first id of the list is used.
        int32_t itemId = -1;
        if (!object->idLists[5].empty()) {
            if (CCombatItem* item = combat->FindCombatItemByTemplateId(object->idLists[5][0]))
                itemId = item->GetId();
        }
        combat->GetTriggerAreas().AddArea(*object, itemId);
    }
}

void CSystemLevelInstance::MarkSpawnRegions()
{
    CNavMesh& navMesh = combat->GetNavMesh();
    for (Logic::CObject* object : Objects(2, 1))
        navMesh.MarkConnectedPolys(object->position, 3, kSpawnRegionFlag);
}

void CSystemLevelInstance::BuildRouteNetwork()
{
    SLevelRouteNetwork& network = combat->GetRouteNetwork();
    // Nodes and areas need a sector of the strategic map. The entries below come from the level
    // data alone and are added with or without one.
    if (placement.sectorIndex != -1 && world != nullptr) {
        for (CWorldObjectLocation* location :
             world->GetWorldMap().GetLocations().GetLocationsInSector(placement.sectorIndex))
            network.AddNode(placement, *location);
        for (Logic::CObject* object : Objects(7, 0))
            network.AddArea(placement, *object);
    }
    for (Logic::CObject* object : Objects(2, 0))
        network.AddObjectEntry(*object);
    for (const auto& [name, path] : level->GetPaths()) {
        // One coordinate that is not finite drops the whole path, not just the point.
        if (!path->points.empty() && HasFinitePoints(*path))
            network.AddPathEntry(*path);
    }
    // Has to stay behind the last node, area and entry, so that the linking sees them all.
    network.FinishLinks();
}

void CSystemLevelInstance::MapSquadPaths(std::vector<SLevelSquad>& squads)
{
    if (world == nullptr)
        return;
    // Either pair of opposite corners makes the same box.
    const CMatBox& given = level->GetBounds();
    CMatBox bounds(given.minimum, given.maximum);
    // Both lines read the untouched corners in given, so the first cannot disturb the second.
    // Corners (100, 0, 0) and (0, 0, 100) become the minimum (0, 0, 0) and the maximum (100, 0,
    // 100).
    bounds.minimum.Minimize(given.maximum);
    bounds.maximum.Maximize(given.minimum);
    CNavMesh& navMesh = combat->GetNavMesh();
    for (SLevelSquad& squad : squads) {
        // Points are appended to the squad, and PlaceTemplateCharacters copies them into each
        // placement, so this step has to run once and before that one.
        if (squad.kind != 4)
            continue;
        const CWorldObjectSquad* found = nullptr;
        for (const auto& npc : world->GetTroopManager().GetNPCSquads()) {
            if (npc->GetId() == squad.squadId) {
                found = npc.get();
                break;
            }
        }
        if (found == nullptr)
            continue;
        std::vector<CMatVector2> route;
        found->GetRoutePoints(route);
        for (const CMatVector2& mapPoint : route) {
            const CMatVector3 mapped = WorldMapToLevelPosition(mapPoint, placement);
            CMatVector3 point;
            bounds.ClampPoint(mapped, point);
            // Measured before the snap, so that only the clamping counts. A point 30 outside the
            // box is pulled to the edge and the route goes on; one 60 outside is still used at the
            // edge, then the route ends.
            const bool cut = HorizontalDistance(point, mapped) > kPathCutDistance;
            // The wider search is tried only after the narrow one fails. A point that fails both
            // is skipped without ending the route.
            if (navMesh.SnapToMesh(point, kSpawnFilter, 2) || navMesh.SnapToMesh(point, kSpawnFilter, 4))
                squad.points.push_back(point);
            if (cut)
                break;
        }
    }
}

void CSystemLevelInstance::PlaceSpecialCharacters(CLevelCharacterFactory& factory)
{
    for (const SRouteFreePlace& place : combat->GetRouteNetwork().freePlaces) {
        if (place.name.empty())
            continue;
        SCharacterPlacement where;
        where.behaviour = 1;
        where.position = place.placement.position;
        where.heading = place.placement.value;
        where.path = place.path.points.empty() ? nullptr : &place.path;
        // The factory takes the side by reference and may change it, so each call gets a fresh
        // local variable.
        int32_t side = 6;
        factory.CreatePlayerForCharacter(place.name, side, where, 6);
    }
}

bool CSystemLevelInstance::FindSpawnPoint(const CMatVector3& centre, int32_t members,
                                          const std::vector<CMatVector3>& mines, SSpawnPoint& out,
                                          SSpawnPoint& best, float& bestScore)
{
    CNavMesh& navMesh = combat->GetNavMesh();
    // The wanted clearance grows with the party from 25 to 80 and stops growing at 18 members: 9
    // members give 25 + 55 * 0.5 = 52.5.
    const float r = 25.0f + (80.0f - 25.0f) * std::min(1.0f, float(members) / 18.0f);
    struct SPass {
        float clearance;
        float spacing;
        int32_t rings;
    };
    std::vector<SPass> passes;
    for (int32_t i = 0; i < 4; ++i) {
        // Four passes step the clearance down towards 25 without reaching it: for 18 members 80,
        // 66.25, 52.5 and 38.75. With half the clearance as spacing and 5 rings, each lattice
        // reaches 2.5 clearances from the centre along an axis.
        const float c = 25.0f + (r - 25.0f) * (1.0f - 0.25f * float(i));
        passes.push_back({c, c * 0.5f, 5});
    }
    // The last passes ask for less but look further: 14 rings of 15 reach 210 along each axis.
    for (float c : {25.0f, 15.0f, 10.0f})
        passes.push_back({c, 15.0f, 14});

    std::vector<CMatVector3> candidates;
    for (const SPass& pass : passes) {
        candidates.clear();
        // Rings are added from the inside out, so the first valid candidate comes from the
        // innermost ring that has one.
        for (int32_t ring = 0; ring <= pass.rings; ++ring)
            AppendRing(centre, ring, pass.spacing, candidates);
        // Taken by value, because the snap moves the candidate onto the mesh.
        for (CMatVector3 candidate : candidates) {
            if (!navMesh.SnapToMesh(candidate, kSpawnFilter, kSpawnExtents))
                continue;
            // Without mines this stays at the largest float, and the mine test passes for every
            // candidate.
            float nearestMine = std::numeric_limits<float>::max();
            for (const CMatVector3& mine : mines)
                nearestMine = std::min(nearestMine, candidate.Distance(mine));
            float wall = 0.0f;
            // A failed query counts as no clearance at all: the candidate cannot be accepted but
            // can still be scored.
            if (!navMesh.FindDistanceToWall(candidate, wall, pass.clearance, kSpawnFilter))
                wall = 0.0f;
            const float mineNeed = pass.clearance + kMineMargin;
            if (wall >= pass.clearance && nearestMine > mineNeed) {
                out = {candidate, pass.clearance};
                return true;
            }
            // How much of what a spawn point needs the candidate has.
            const float score = std::min(wall / pass.clearance, std::min(1.0f, nearestMine / mineNeed));
            // Equal scores keep the earlier candidate. The caller holds best and bestScore, so the
            // comparison runs on over several centres.
            if (score > bestScore) {
                bestScore = score;
                best = {candidate, std::max(wall, kMemberSpacing)};
            }
        }
    }
    return false;
}

void CSystemLevelInstance::PlaceTemplateCharacters(const std::vector<SLevelSquad>& squads,
                                                   CLevelCharacterFactory& factory)
{
    // The mines are read from the combat, so BuildLevelItems has to run first; mines restored from
    // an earlier visit count too.
    std::vector<CMatVector3> mines;
    std::vector<CCombatItem*> items;
    combat->CollectCombatItemsOfType(items, COMBAT_ITEM_MINE);
    for (const CCombatItem* item : items)
        mines.push_back(item->GetPosition());

    const CMatBox& bounds = level->GetBounds();
    for (const SLevelSquad& squad : squads) {
        // Kinds 1 and 5 hold posts of the route network and are left to PlacePatrolCharacters.
        if (squad.kind == 1 || squad.kind == 5 || squad.members.empty())
            continue;
        const int32_t count = int32_t(squad.members.size());
        CMatVector3 centre = WorldMapToLevelPosition(squad.mapPosition, placement);
        SSpawnPoint spawn;
        SSpawnPoint best;
        // Lies below the lowest possible score of 0, so a negative value after the search means
        // that no candidate could be snapped to the mesh.
        float bestScore = -1.0f;
        bool found = false;
        // A blocked level has no valid point anywhere: the search stops
        // after a fixed number of centres and settles for the best seen.
        for (int32_t attempt = 0; attempt < kSpawnCentreAttempts && !found; ++attempt) {
            // The first try uses the party's own place on the map; later ones draw a random centre
            // within the level bounds, at the height of the origin.
            if (attempt > 0) {
                const float x = random->NextFloatRange(bounds.minimum.x, bounds.maximum.x);
                const float z = random->NextFloatRange(bounds.minimum.z, bounds.maximum.z);
                centre = CMatVector3(x, placement.origin.y, z);
            }
            found = FindSpawnPoint(centre, count, mines, spawn, best, bestScore);
        }
        if (!found) {
            if (bestScore < 0.0f) {
                BaseLog("level: no spawn point for a party of " + std::to_string(count) + " on side " +
                        std::to_string(squad.side));
                // The whole party is left out, and no spawn point is recorded for it.
                continue;
            }
            spawn = best;
        }
        spawnPoints.push_back(spawn);

        // A lattice over the clearance circle; every member takes a point.
        std::vector<CMatVector3> lattice;
        // A clearance of 25 gives int(25 / 7) = 3 rings, numbered 0 to 2, which makes 25 points.
        // At least one ring is kept, so the centre is there even for the smallest clearance.
        const int32_t rings = std::max(1, int32_t(spawn.clearance / kMemberSpacing));
        for (int32_t ring = 0; ring < rings; ++ring)
            AppendRing(spawn.position, ring, kMemberSpacing, lattice);
        // The rings form a square, whose corners can lie outside the circle: with clearance 80 the
        // outermost corner is about 99 from the centre and is removed.
        lattice.erase(std::remove_if(lattice.begin(), lattice.end(),
                                     [&](const CMatVector3& p) {
                                         return p.Distance(spawn.position) > spawn.clearance;
                                     }),
                      lattice.end());
        for (const std::string& member : squad.members) {
            CMatVector3 point = spawn.position;
            // When there are more members than lattice points, the rest stand at the centre.
            if (!lattice.empty()) {
                // The limit keeps the index valid if the product comes out as the full size. The
                // chosen point is erased below, so no two members share one.
                const size_t pick =
                    std::min(size_t(random->NextFloat() * double(lattice.size())), lattice.size() - 1);
                point = lattice[pick];
                lattice.erase(lattice.begin() + std::ptrdiff_t(pick));
            }
            const float dx = point.x - spawn.position.x;
            const float dz = point.z - spawn.position.z;
            // Members face away from the centre, with the angle taken from x towards z: a point 7
            // further along z gives pi / 2. The centre itself has no direction and gets 0.
            float heading = std::sqrt(dx * dx + dz * dz) < 1.1920929e-7f ? 0.0f : std::atan2(dz, dx);
            // Turns each member by up to 18 degrees either way, so that the party does not look
            // perfectly arranged.
            heading += random->NextFloatRange(-0.1f * kPi, 0.1f * kPi);
            SCharacterPlacement where;
            where.behaviour = 3;
            where.position = point;
            where.heading = heading;
            where.squadId = squad.squadId;
            where.locationId = squad.locationId;
            where.points = squad.points;
            int32_t side = squad.side;
            factory.CreatePlayerForCharacter(member, side, where, squad.side);
        }
    }
}

void CSystemLevelInstance::PlacePatrolCharacters(const std::vector<SLevelSquad>& squads,
                                                 CLevelCharacterFactory& factory)
{
    SLevelRouteNetwork& network = combat->GetRouteNetwork();
    for (const SLevelSquad& squad : squads) {
        if (squad.kind != 1 && squad.kind != 5)
            continue;
        const int32_t role = squad.kind == 1 ? 0 : 2;
        for (const std::string& member : squad.members) {
            SRouteNode* node = network.FindNodeById(squad.locationId);
            // The post is claimed before its holder exists, so it carries the pending owner until
            // the id is known below.
            SRouteEntry* post = node != nullptr ? network.TakeEntry(*node, kPendingOwner, role) : nullptr;
            // An unknown location or one with no post to give leaves this member out; the loop
            // still tries the next.
            if (post == nullptr)
                continue;
            std::string name = member;
            // For kind 5 a post can name who stands there, and that name replaces the member's. An
            // empty name or "patrol" keeps the member's own.
            if (squad.kind == 5 && !post->name.empty() && post->name != "patrol")
                name = post->name;
            // Path, area and post in the placement point into the route network and are not
            // copies.
            SCharacterPlacement where;
            where.behaviour = post->role;
            where.position = post->placement.position;
            where.heading = post->placement.value;
            where.path = post->path.points.empty() ? nullptr : &post->path;
            where.area = post->area;
            where.post = post;
            where.squadId = squad.squadId;
            where.locationId = squad.locationId;
            int32_t side = squad.side;
            CPlayer* player = factory.CreatePlayerForCharacter(name, side, where, squad.side);
            // The post stays its holder's, so that the next member is not
            // put on it too; a member that was not placed frees it.
            SLevelRouteNetwork::SetEntryOwner(*post, player != nullptr ? player->GetId() : ROUTE_NO_OWNER);
        }
    }
}

void CSystemLevelInstance::PlaceVehicles()
{
    CNavMesh& navMesh = combat->GetNavMesh();
    SLevelRouteNetwork& network = combat->GetRouteNetwork();
    for (Logic::CObject* object : Objects(6, 2)) {
        CMatVector3 centre = ObjectCentre(*object);
        navMesh.SnapToMesh(centre, kVehicleFilter, kVehicleExtents);
        float distance = 0.0f;
        // The areas come from BuildRouteNetwork, so that step has to be done by now.
        const SRouteArea* area = network.FindNearestArea(centre, distance);
        // A place in an area the player's side or the neutrals hold gets no
        // tank; one with no area to decide gets its tank.
        if (area != nullptr && (area->faction == 0 || area->faction == 1 || area->faction == 5)) {
            navMesh.ToggleObjectAreaFlags(*object, kBlockedPlaceFlag, kBlockedPlaceMaxPolys, true);
            continue;
        }
        // The id is used up even if the combat refuses the tank.
        auto* tank = new CVehicleTank(nextVehicleId++, centre, object->GetYaw());
        // An accepted vehicle belongs to the combat; a refused one is deleted here.
        if (!combat->AddVehicle(tank))
            delete tank;
    }
    for (Logic::CObject* object : Objects(6, 3)) {
        // The offset is turned with the object, so it lies behind it whichever way it faces.
        // Unrotated, a centre at (10, 0, 10) gives (10, 0, 7) before the snap.
        const CMatVector3 behind = object->rotation.TransformVector(CMatVector3(0.0f, 0.0f, -3.0f));
        CMatVector3 point = Add(ObjectCentre(*object), behind);
        navMesh.SnapToMesh(point, kVehicleFilter, kVehicleExtents);
        auto* dummy = new CVehicleTargetDummy(int32_t(object->id), point, object->GetYaw());
        if (!combat->AddVehicle(dummy))
            delete dummy;
    }
}

void CSystemLevelInstance::CreateLevelSide(CWorld& owner, CPlayerControlSet& controls)
{
    // Drops the old side before the new one is constructed; the assignment alone would have both
    // alive for a moment.
    levelSide.reset();
    levelSide = std::make_unique<CLevelSide>(owner, controls, *combat, placement, *levelInfo);
}

void CSystemLevelInstance::DropLevelSide()
{
    levelSide.reset();
}

int32_t CSystemLevelInstance::CountKilledNamed(const std::string& name) const
{
    return combat->CountKilledNamed(name);
}

void CSystemLevelInstance::CollectPlayerPositions(std::vector<CMatVector3>& out) const
{
    // Adds to the list without clearing it, and takes the players of all sides.
    for (const auto& [id, player] : combat->GetPlayers())
        out.push_back(player->GetPosition());
}

CQuestPlayer* CSystemLevelInstance::FindPlayer(int32_t characterId)
{
    CPlayer* player = combat->FindPlayer(characterId);
    if (player == nullptr)
        return nullptr;
    // The handle is kept by character id, so repeated lookups return the same object, which
    // belongs to this instance. Its player is set anew each time, in case the combat holds another
    // object for that id by now.
    auto& view = questPlayers[characterId];
    if (view == nullptr)
        view = std::make_unique<CLevelQuestPlayer>(*player);
    else
        view->player = player;
    return view.get();
}

void CSystemLevelInstance::DropItems(const CMatVector3& position, const std::vector<CItemStack>& stacks)
{
    combat->DropItems(position, stacks, true, true);
}

}  // namespace Logic::Kv
