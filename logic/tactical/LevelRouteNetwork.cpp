/*
 * Builds a network of nodes, areas and posts for a level and then runs the ownership of areas and
 * posts. Setup has a fixed order: nodes first, then areas, which look for their node, then objects
 * and paths, which look for their nearest area, and last FinishLinks, which numbers the posts. In
 * play, TakeEntry and ReleaseEntriesOf hand posts out and back through SetEntryOwner, which keeps
 * a count of taken posts per area and role. UpdateAreas reads those counts to decide when areas,
 * and through them nodes, change faction.
 */
#include "logic/tactical/LevelRouteNetwork.h"

#include "base/BaseRandom.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldObjectLocation.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Logic::Kv {

namespace {

constexpr int kPostFilter = 1;
constexpr int kAreaFilter = 4;
constexpr int kNearNodeFilter = 5;

bool StartsWithPatrol(const std::string& label)
{
    static const char kPatrol[] = "patrol";
    // sizeof counts the terminating zero, hence the minus one: the label needs at least six
    // characters. "Patrol_3" matches in either case, "patro" does not.
    if (label.size() < sizeof(kPatrol) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(kPatrol); ++i) {
        if (std::tolower(static_cast<unsigned char>(label[i])) != kPatrol[i])
            return false;
    }
    return true;
}

// A point given along the object's own x and z axes, on its floor.
CMatVector3 ObjectFloorPoint(const Logic::CObject& object, float x, float z)
{
    const float yaw = object.GetYaw();
    const float c = MatCos(yaw);
    const float s = MatSin(yaw);
    return CMatVector3(object.position.x + x * c - z * s, object.position.y, object.position.z + x * s + z * c);
}

}  // namespace

CMatVector3 SLevelRouteNetwork::GetObjectFloorCentre(const Logic::CObject& object)
{
    // One extent along each axis is the centre because the object's position is a corner and its
    // floor runs two extents from there, as RandomPointInArea also assumes.
    return ObjectFloorPoint(object, object.extents.x, object.extents.z);
}

// The returned reference stays good while more nodes are added, because the list holds pointers
// and the nodes themselves do not move. The location is kept by address and has to outlive the
// network.
SRouteNode& SLevelRouteNetwork::AddNode(const SLevelMapPlacement& placement, const CWorldObjectLocation& location)
{
    auto node = std::make_unique<SRouteNode>();
    node->id = location.GetId();
    node->location = &location;
    node->mapPosition = location.GetPosition();
    node->levelPosition = WorldMapToLevelPosition(node->mapPosition, placement);
    node->faction = location.GetOwner();
    nodes.push_back(std::move(node));
    return *nodes.back();
}

// The first node in filing order whose location contains the point gets the area, so the order of
// AddNode calls matters where locations overlap. Null when no location contains it.
SRouteArea* SLevelRouteNetwork::AddArea(const SLevelMapPlacement& placement, const Logic::CObject& object)
{
    // The same rotated centre that the area itself keeps decides its node.
    const CMatVector3 floorCentre = GetObjectFloorCentre(object);
    const CMatVector2 mapPoint = LevelToWorldMapPosition(floorCentre, placement);
    for (const auto& node : nodes) {
        if (node->location == nullptr || !node->location->ContainsPosition(mapPoint))
            continue;
        auto area = std::make_unique<SRouteArea>();
        area->index = int32_t(node->areas.size());
        area->object = &object;
        area->centre = floorCentre;
        // Snapped only after the node has been chosen, so the mesh cannot shift an area into
        // another node. A failed snap is not reported.
        navMesh->SnapToMesh(area->centre, kAreaFilter, 10);
        area->radius = object.extents.Length();
        area->node = node.get();
        area->faction = node->faction;
        node->areas.push_back(std::move(area));
        return node->areas.back().get();
    }
    return nullptr;
}

// Straight distance over the areas of all nodes; the first of equally near ones wins. Without any
// area the result is null and the distance stays at kNoDistance.
SRouteArea* SLevelRouteNetwork::FindNearestArea(const CMatVector3& position, float& outDistance) const
{
    SRouteArea* best = nullptr;
    outDistance = kNoDistance;
    for (const auto& node : nodes) {
        for (const auto& area : node->areas) {
            const float distance = position.Distance(area->centre);
            if (distance < outDistance) {
                outDistance = distance;
                best = area.get();
            }
        }
    }
    return best;
}

void SLevelRouteNetwork::SnapPlace(CMatVector3& position) const
{
    // The second, larger value is tried only when the first fails. Callers are not told if both
    // fail and go on with the position as it is.
    if (!navMesh->SnapToMesh(position, kPostFilter, 2))
        navMesh->SnapToMesh(position, kPostFilter, 4);
}

// Keeps each role's list sorted by distance, which TakeEntry relies on to favour near posts. The
// role is used as an index without a check, so callers must pass a valid one.
void SLevelRouteNetwork::AddPost(int32_t role, const CPlace& placement, const std::string& name,
                                 const Logic::CPath* path, SRouteArea& area, float distance)
{
    auto entry = std::make_unique<SRouteEntry>();
    entry->role = role;
    entry->distance = distance;
    entry->placement = placement;
    entry->name = name;
    if (path != nullptr)
        entry->path = *path;
    entry->area = &area;
    auto& list = area.posts[size_t(role)];
    // After the equal ones: the first filed stays first.
    const auto at = std::upper_bound(list.begin(), list.end(), distance,
                                     [](float d, const std::unique_ptr<SRouteEntry>& e) { return d < e->distance; });
    list.insert(at, std::move(entry));
}

bool SLevelRouteNetwork::AddObjectEntry(const Logic::CObject& object)
{
    if (object.value > 2)
        return false;
    CPlace placement(object.position, object.GetYaw());
    SnapPlace(placement.position);
    // Value 1 becomes a free place that belongs to no area; the other accepted values serve
    // directly as the role of a post.
    if (object.value == 1) {
        freePlaces.push_back(SRouteFreePlace{placement, object.name, Logic::CPath()});
        return true;
    }
    float distance = 0.0f;
    SRouteArea* area = FindNearestArea(placement.position, distance);
    if (area == nullptr)
        return false;
    AddPost(int32_t(object.value), placement, object.name, nullptr, *area, distance);
    return true;
}

bool SLevelRouteNetwork::AddPathEntry(const Logic::CPath& path)
{
    // The first point is used as the placement below, so an empty path has to be turned away here.
    if (path.points.empty())
        return false;
    // Works on a copy, so the caller's path keeps its own points.
    Logic::CPath snapped = path;
    for (CMatVector3& point : snapped.points)
        SnapPlace(point);
    const CPlace placement(snapped.points.front(), 0.0f);
    if (!StartsWithPatrol(path.label)) {
        freePlaces.push_back(SRouteFreePlace{placement, path.label, std::move(snapped)});
        return true;
    }
    float distance = 0.0f;
    SRouteArea* area = FindNearestArea(placement.position, distance);
    if (area == nullptr)
        return false;
    // A patrol is filed as a post of role 0, the role whose holders guard an area in UpdateArea.
    // Only its first point decides which area it belongs to.
    AddPost(0, placement, path.label, &snapped, *area, distance);
    return true;
}

// Has to run after the last post is filed, since AddPost inserts in the middle and shifts the
// later positions.
void SLevelRouteNetwork::FinishLinks()
{
    for (const auto& node : nodes) {
        for (const auto& area : node->areas) {
            for (auto& list : area->posts) {
                for (size_t i = 0; i < list.size(); ++i)
                    list[i]->index = int32_t(i);
            }
        }
    }
}

SRouteNode* SLevelRouteNetwork::FindNodeById(int32_t id) const
{
    for (const auto& node : nodes) {
        if (node->id == id)
            return node.get();
    }
    return nullptr;
}

// Tries the node's areas in random order, each at most once, until one has a free post of the
// role. Null when the role is out of range or nothing is free.
SRouteEntry* SLevelRouteNetwork::TakeEntry(SRouteNode& node, int32_t owner, int32_t role)
{
    if (role < 0 || role >= ROUTE_ROLE_COUNT)
        return nullptr;
    std::vector<SRouteArea*> candidates;
    candidates.reserve(node.areas.size());
    for (const auto& area : node.areas)
        candidates.push_back(area.get());
    while (!candidates.empty()) {
        const size_t pick = std::min(size_t(random->NextFloat() * double(candidates.size())), candidates.size() - 1);
        SRouteArea* area = candidates[pick];
        candidates.erase(candidates.begin() + std::ptrdiff_t(pick));
        auto& list = area->posts[size_t(role)];
        // Relies on the counter instead of walking the list, so it is right only as long as owners
        // change through SetEntryOwner alone.
        const int32_t free = int32_t(list.size()) - area->taken[size_t(role)];
        if (free <= 0)
            continue;
        const double u = random->NextFloat();
        // u to the fourth: the entries nearest the area are taken far more often.
        const int32_t k = std::min(int32_t(u * u * u * u * double(free - 1)), free - 1);
        int32_t seen = 0;
        for (const auto& entry : list) {
            if (entry->owner != ROUTE_NO_OWNER)
                continue;
            // Only free posts are counted, so k = 2 means the third free one, wherever it stands
            // in the list.
            if (seen++ == k) {
                SetEntryOwner(*entry, owner);
                return entry.get();
            }
        }
    }
    return nullptr;
}

void SLevelRouteNetwork::SetEntryOwner(SRouteEntry& entry, int32_t owner)
{
    const bool wasTaken = entry.owner != ROUTE_NO_OWNER;
    const bool isTaken = owner != ROUTE_NO_OWNER;
    entry.owner = owner;
    // Passing a post from one owner straight to another leaves the number of taken posts as it
    // was. Entries without an area have no counter.
    if (entry.area == nullptr || wasTaken == isTaken)
        return;
    entry.area->taken[size_t(entry.role)] += isTaken ? 1 : -1;
}

void SLevelRouteNetwork::ReleaseEntriesOf(SRouteArea& area, int32_t role, int32_t owner)
{
    // The "no owner" value is refused because it would match the free posts.
    if (role < 0 || role >= ROUTE_ROLE_COUNT || owner == ROUTE_NO_OWNER)
        return;
    for (const auto& entry : area.posts[size_t(role)]) {
        if (entry->owner == owner)
            SetEntryOwner(*entry, ROUTE_NO_OWNER);
    }
}

// Returns true only in the tick in which the area changes faction. Posts of missing, inactive or
// dead holders are released first, because the guard test further down reads the taken count.
bool SLevelRouteNetwork::UpdateArea(SRouteArea& area, float dt, CCombat& combat)
{
    for (auto& list : area.posts) {
        for (const auto& entry : list) {
            if (entry->owner == ROUTE_NO_OWNER)
                continue;
            const CPlayer* holder = combat.FindPlayer(entry->owner);
            if (holder == nullptr || !holder->IsActive() ||
                holder->GetCharacter().HasFlag(CWorldCharacter::FLAG_DEAD))
                SetEntryOwner(*entry, ROUTE_NO_OWNER);
        }
    }
    // An area that has already changed waits here until its node has followed. In a node of
    // faction 2 with two areas, the first to fall to 0 rests until the second falls as well and
    // UpdateAreas turns the node.
    if (area.node->faction != area.faction)
        return false;

    // The flags are only ever raised here: once both stand, nobody standing
    // in the area can change them.
    if (area.object != nullptr && !(area.defended && area.intruded)) {
        nearScratch.clear();
        // The circle is only a rough selection around the centre; Contains below tests the
        // object's real shape.
        combat.FindPlayersInRadius(area.centre, area.radius, nearScratch, -1, kAnyPlayer,
                                   CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD);
        for (const CPlayer* player : nearScratch) {
            const int32_t relation = GetFactionRelation(player->GetFaction(), area.faction);
            bool* flag = relation == RELATION_FRIENDLY ? &area.defended
                         : relation == RELATION_HOSTILE ? &area.intruded
                                                        : nullptr;
            // The cheap tests come first, so the shape test is skipped for players who are neither
            // friendly nor hostile or whose flag is already up.
            if (flag == nullptr || *flag || !player->IsActive() ||
                !area.object->Contains(player->GetGroundPosition()))
                continue;
            *flag = true;
            if (area.defended && area.intruded)
                break;
        }
    }

    if (area.intruded) {
        // The idle value is -1, so the maximum makes counting start from 0: a first tick of 0.1
        // gives 0.1 and not -0.9.
        area.timer = std::max(0.0f, area.timer) + dt;
        if (area.defended)
            area.timer = 0.1f;
    } else {
        area.timer = -1.0f;
    }

    const bool unguarded = area.taken[0] == 0;
    bool condition = false;
    int32_t newFaction = area.faction;
    if (area.faction == 0) {
        // An intruder needs the short hold when no role 0 post is held and the long one when some
        // still are.
        condition = (area.timer > kShortHoldSeconds && unguarded) || area.timer > kLongHoldSeconds;
        newFaction = 2;
    } else if (area.faction == 2 || area.faction == 3) {
        // Here no intruder is needed: the area falls as soon as nobody holds a role 0 post.
        // Factions other than 0, 2 and 3 never meet a condition.
        condition = unguarded;
        newFaction = 0;
    }
    // A condition that still holds from before does not hand the area back:
    // it must arise anew, or areas would flip every tick.
    const bool arisen = condition && !area.changeConditionHeld;
    // Stored before the early return, so a lapse is noticed too. An area that went from 0 to 2
    // while unguarded still meets the new condition at once, but can fall only after a role 0 post
    // has been taken and lost again.
    area.changeConditionHeld = condition;
    if (!arisen)
        return false;
    area.faction = newFaction;
    // The flags and the timer belong to the old faction's fight; left standing, they would count
    // for the new one.
    area.defended = false;
    area.intruded = false;
    area.timer = -1.0f;
    return true;
}

void SLevelRouteNetwork::UpdateAreas(float dt, CCombat& combat)
{
    for (const auto& node : nodes) {
        if (node->areas.empty())
            continue;
        for (const auto& area : node->areas)
            UpdateArea(*area, dt, combat);
        const bool held = std::any_of(node->areas.begin(), node->areas.end(),
                                      [&](const std::unique_ptr<SRouteArea>& a) { return a->faction == node->faction; });
        // The node follows only when none of its areas has its faction any more. Nodes without
        // areas were skipped above and keep theirs.
        if (!held)
            node->faction = node->faction == 0 ? 2 : 0;
    }
}

void SLevelRouteNetwork::CollectAreaMarkers(std::vector<SRouteAreaMarker>& out) const
{
    for (const auto& node : nodes) {
        for (const auto& area : node->areas) {
            SRouteAreaMarker marker;
            marker.centre = area->centre;
            // A running intrusion timer takes precedence over the faction, so a contested area
            // shows 1 whoever holds it.
            marker.state = area->timer > 0.0f ? 1 : (area->faction != 0 ? 2 : 0);
            out.push_back(marker);
        }
    }
}

// False only for a node without areas. If 30 tries, each 150 to 450 units from the centre of one
// random area, find no mesh, that area's centre is used instead.
bool SLevelRouteNetwork::RandomPointNearNode(const SRouteNode& node, CPlace& outPlace)
{
    if (node.areas.empty())
        return false;
    const size_t pick =
        std::min(size_t(random->NextFloat() * double(node.areas.size())), node.areas.size() - 1);
    const SRouteArea& area = *node.areas[pick];
    for (int attempt = 0; attempt < 30; ++attempt) {
        const float distance = 150.0f + 300.0f * float(random->NextFloat());
        const float angle = float(random->NextFloat()) * 2.0f * MatPi;
        CMatVector3 point(area.centre.x + distance * MatCos(angle), area.centre.y,
                          area.centre.z + distance * MatSin(angle));
        if (navMesh->SnapToMesh(point, kNearNodeFilter, 4)) {
            outPlace = CPlace(point, 0.0f);
            return true;
        }
    }
    outPlace = CPlace(area.centre, 0.0f);
    return true;
}

bool SLevelRouteNetwork::RandomPointInArea(const SRouteArea& area, CMatVector3& outPoint)
{
    if (area.object == nullptr)
        return false;
    const Logic::CObject& object = *area.object;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Runs from 0 to two extents because the offsets start at the object's corner: an extent
        // of 4 gives 0 to 8.
        const float x = 2.0f * float(random->NextFloat()) * object.extents.x;
        const float z = 2.0f * float(random->NextFloat()) * object.extents.z;
        CMatVector3 point = ObjectFloorPoint(object, x, z);
        if (navMesh->SnapToMesh(point, kAreaFilter, 3)) {
            outPoint = point;
            return true;
        }
    }
    // After ten failed tries the output point is left untouched.
    return false;
}

Logic::CPath* FindPathById(const std::vector<Logic::CPath*>& paths, uint32_t id)
{
    for (Logic::CPath* path : paths) {
        // Null pointers in the list are skipped, and the first path with the id wins.
        if (path != nullptr && path->id == id)
            return path;
    }
    return nullptr;
}

}  // namespace Logic::Kv
