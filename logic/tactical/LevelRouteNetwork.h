// The sector's locations laid onto a tactical level: one node per location,
// the level's area boxes on the nodes whose ground they lie on, and posts
// (places and patrol paths) filed under the nearest area. Every tick the
// areas watch who stands in them and change hands when their holders are
// driven out. Owned by the combat; the level instance fills it.
#pragma once

#include "logic/level/LogicPath.h"
#include "logic/tactical/Place.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CBaseRandom;
class CNavMesh;

namespace Logic {
class CObject;
}

namespace Logic::Kv {

class CCombat;
class CPlayer;
class CWorldObjectLocation;
struct SLevelMapPlacement;
struct SRouteArea;
struct SRouteNode;

constexpr int32_t ROUTE_ROLE_COUNT = 3;
constexpr int32_t ROUTE_NO_OWNER = -1;

// A post: a place or a patrol path that one character holds.
struct SRouteEntry {
    int32_t role = 0;
    float distance = 0.0f;  // to the area's centre; the sort key
    CPlace placement{CMatVector3(), 0.0f};
    std::string name;
    Logic::CPath path;  // empty for an object
    int32_t owner = ROUTE_NO_OWNER;
    int32_t index = 0;  // in its role list
    SRouteArea* area = nullptr;
};

struct SRouteArea {
    int32_t index = 0;
    // Per role, nearest first.
    std::array<std::vector<std::unique_ptr<SRouteEntry>>, ROUTE_ROLE_COUNT> posts;
    std::array<int32_t, ROUTE_ROLE_COUNT> taken{};
    bool defended = false;
    bool intruded = false;
    const Logic::CObject* object = nullptr;
    CMatVector3 centre;
    float radius = 0.0f;
    SRouteNode* node = nullptr;
    int32_t faction = 0;
    float timer = -1.0f;
    // Whether the condition for changing hands held at the last update or at
    // the last change: an area changes hands only when it arises anew.
    bool changeConditionHeld = false;
};

struct SRouteNode {
    int32_t id = -1;
    const CWorldObjectLocation* location = nullptr;
    CMatVector2 mapPosition;
    CMatVector3 levelPosition;
    int32_t faction = 0;
    std::vector<std::unique_ptr<SRouteArea>> areas;
};

// A named place not tied to any node.
struct SRouteFreePlace {
    CPlace placement{CMatVector3(), 0.0f};
    std::string name;
    Logic::CPath path;  // empty for an object
};

// 0 quiet, 1 contested, 2 held by another faction than 0.
struct SRouteAreaMarker {
    CMatVector3 centre;
    int32_t state = 0;
};

struct SLevelRouteNetwork {
    static constexpr float kNoDistance = 3.4028235e38f;
    // An area of faction 0 with nobody on its role 0 posts falls after this
    // long with intruders; with defenders on them, after the long time.
    static constexpr float kShortHoldSeconds = 2.0f;
    static constexpr float kLongHoldSeconds = 120.0f;

    // Both must outlive the network.
    SLevelRouteNetwork(CBaseRandom& random, CNavMesh& navMesh) : random(&random), navMesh(&navMesh) {}
    SLevelRouteNetwork(const SLevelRouteNetwork&) = delete;
    SLevelRouteNetwork& operator=(const SLevelRouteNetwork&) = delete;

    SRouteNode& AddNode(const SLevelMapPlacement& placement, const CWorldObjectLocation& location);
    // Null when no node's location holds the object's floor centre.
    SRouteArea* AddArea(const SLevelMapPlacement& placement, const Logic::CObject& object);
    SRouteArea* FindNearestArea(const CMatVector3& position, float& outDistance) const;
    static CMatVector3 GetAreaCentre(const SRouteArea& area) { return area.centre; }
    // Values 0 and 2 make posts, 1 a free place. A post with no area to be
    // filed under is dropped; false then and for other values.
    bool AddObjectEntry(const Logic::CObject& object);
    // A "patrol" path makes a role 0 post, any other a free place; a path
    // without points, or a post with no area, makes nothing (false).
    bool AddPathEntry(const Logic::CPath& path);
    void FinishLinks();
    SRouteNode* FindNodeById(int32_t id) const;

    SRouteEntry* TakeEntry(SRouteNode& node, int32_t owner, int32_t role);
    static void SetEntryOwner(SRouteEntry& entry, int32_t owner);
    static void ReleaseEntriesOf(SRouteArea& area, int32_t role, int32_t owner);

    void UpdateAreas(float dt, CCombat& combat);
    void CollectAreaMarkers(std::vector<SRouteAreaMarker>& out) const;
    // A point 150 to 450 from one of the node's areas, else that area's
    // centre; false when the node has no areas.
    bool RandomPointNearNode(const SRouteNode& node, CPlace& outPlace);
    bool RandomPointInArea(const SRouteArea& area, CMatVector3& outPoint);

    // The rotated floor centre of a box object: its position plus the
    // extents x and z turned by its yaw.
    static CMatVector3 GetObjectFloorCentre(const Logic::CObject& object);

    std::vector<std::unique_ptr<SRouteNode>> nodes;
    std::list<SRouteFreePlace> freePlaces;
    CBaseRandom* random;
    CNavMesh* navMesh;

private:
    // Whether the area changed hands.
    bool UpdateArea(SRouteArea& area, float dt, CCombat& combat);
    void SnapPlace(CMatVector3& position) const;
    void AddPost(int32_t role, const CPlace& placement, const std::string& name, const Logic::CPath* path,
                 SRouteArea& area, float distance);

    std::vector<CPlayer*> nearScratch;
};

// The path with the id, or null.
Logic::CPath* FindPathById(const std::vector<Logic::CPath*>& paths, uint32_t id);

}  // namespace Logic::Kv
