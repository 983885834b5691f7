// The navigation mesh interface: every question the rules ask about where a
// character can stand or walk (nearest walkable point, paths, reachability,
// free lines, wall distance, polygons around a point) and the marking of
// polygons with flags (doors, mines, reachable regions). Queries name their
// filter by preset number (navigation/NavQueryFilter.h).
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseProgress;
class CBaseStreamIn;
class CNavMoveEntities;
class CNavPath;

// A level object whose floor rectangle covers polygons (a door, an
// explosives spot, a blocked vehicle place). The level's objects implement it.
class CNavAreaObject {
public:
    // The box the object spans: from the position (one corner) along the
    // axes turned by yaw about the vertical, to twice the extents. False
    // when the object is not a box (a sphere), which covers no polygons.
    virtual bool GetNavAreaBox(CMatVector3& position, float& yaw, CMatVector3& extents) const = 0;

protected:
    ~CNavAreaObject() = default;
};

// The floor rectangle of an object: four corners and the heights of its
// bottom and top.
struct SNavObjectAreaShape {
    CMatVector3 corners[4];
    float bottom = 0.0f;
    float top = 0.0f;
};

// Corners p, p + R(0, 0, 2ez), p + R(2ex, 0, 2ez), p + R(2ex, 0, 0) with R the
// turn by the yaw (heading convention: +x turns toward +z); false (no shape)
// for an object that is not a box.
bool NavBuildObjectAreaShape(const CNavAreaObject& object, SNavObjectAreaShape& shape);

class CNavMeshListener {
public:
    // Called before the flags of the polygons under the object change.
    virtual void OnObjectAreaFlagsChanged(const CNavAreaObject& object, uint16_t flags) = 0;

protected:
    ~CNavMeshListener() = default;
};

class CNavMeshVisitor {
public:
    virtual void VisitPolygon(uint32_t ref, const CMatVector3& centroid,
                              const std::vector<CMatVector3>& vertices, uint8_t area, uint8_t type,
                              uint16_t flags) = 0;

protected:
    ~CNavMeshVisitor() = default;
};

// A polygon found by a circle search.
struct SNavPolyHit {
    uint32_t ref = 0;
    float cost = 0.0f;  // from the search centre
    // The middle of the edge the search came in through; the centre for the
    // polygon the search started in.
    CMatVector3 entry;
};

class CNavMesh {
public:
    // Null for a nonzero kind; else an empty mesh, usable after Init.
    static CNavMesh* Create(int kind, const std::string& name);
    static void Release(CNavMesh* mesh);

    virtual ~CNavMesh() = default;

    // Reads the navigation data: a u32 that means nothing here, the blob
    // size, then one Detour tile of data version 6 or 7. A tile that fails
    // its checks leaves the mesh empty, and every query on it fails.
    virtual bool Init(CBaseStreamIn& stream, CBaseProgress& progress) = 0;
    virtual void VisitPolygons(CNavMeshVisitor& visitor) const = 0;
    virtual void GetBounds(CMatVector3& min, CMatVector3& max) const = 0;
    virtual CMatVector2 GetMinXZ() const = 0;
    virtual CMatVector2 GetMaxXZ() const = 0;

    // The object-area operations search at most maxPolys polygons; with
    // sameArea set they keep only the polygons of the start polygon's area
    // reached through polygons of that area.
    virtual bool IsPolyInObjectArea(uint32_t ref, const CNavAreaObject& object, int maxPolys,
                                    bool sameArea) = 0;
    virtual void ToggleObjectAreaFlags(const CNavAreaObject& object, uint16_t flags, int maxPolys,
                                       bool sameArea) = 0;
    // Setting adds the flags to polygons that have none of them; clearing
    // removes them from polygons that have all of them.
    virtual void SetObjectAreaFlags(const CNavAreaObject& object, uint16_t flags, bool set,
                                    int maxPolys, bool sameArea) = 0;

    // 0 for a reference that names no polygon.
    virtual uint16_t GetPolyFlags(uint32_t ref) const = 0;
    // 7 for a reference that names no polygon, the same as a real area 7.
    virtual uint8_t GetPolyArea(uint32_t ref) const = 0;
    // The user id of the off-mesh connection the reference names, else 0.
    virtual uint32_t GetOffMeshConnectionId(uint32_t ref) const = 0;
    // Appends the start and end of the first connection with the user id.
    virtual bool GetOffMeshConnectionEnds(uint32_t userId, std::vector<CMatVector3>& ends) const = 0;

    virtual bool IsReachable(const CMatVector3& start, const CMatVector3& end, int filter) = 0;
    // In: the path's first and last point. Out: the straight path with its
    // Detour flags. A path that cannot reach the last point fails and, when it
    // fails before the straight path is made, leaves the path as it was.
    virtual bool FindPath(CNavPath& path, int filter) = 0;
    // Moves the position onto the nearest polygon within the half-size.
    virtual bool FindNearestPoly(CMatVector3& position, uint32_t& ref, int filter,
                                 const CMatVector3& halfSize) = 0;
    // Polygons around a circle, at most 32768 when large is set, else 512.
    // When there are more, the first ones found are returned.
    virtual std::vector<SNavPolyHit>& FindPolysAroundCircle(std::vector<SNavPolyHit>& hits,
                                                            const CMatVector3& centre, float radius,
                                                            int filter, bool large) = 0;
    virtual bool IsLineWalkable(const CMatVector3& start, const CMatVector3& end, int filter) = 0;
    virtual bool FindDistanceToWall(const CMatVector3& position, float& distance,
                                    CMatVector3& hitPoint, CMatVector3& hitNormal, float maxRadius,
                                    int filter) = 0;
    virtual bool FindDistanceToWall(const CMatVector3& position, float& distance, float maxRadius,
                                    int filter) = 0;
    // The filter is not used.
    virtual bool GetPolyHeight(uint32_t ref, const CMatVector3& position, float& height,
                               int filter) = 0;
    // True when nothing is hit; fraction is the hit parameter, at most 1
    // (unset when a query fails).
    virtual bool Raycast(const CMatVector3& start, const CMatVector3& end, float& fraction,
                         int filter) = 0;
    // Adds flags | walkable to every polygon the filter reaches from the
    // position; the flags they carried stay.
    virtual bool MarkConnectedPolys(const CMatVector3& position, int filter, uint16_t flags) = 0;
    // A new crowd mover over this mesh, owned by the caller; it must not
    // outlive the mesh.
    virtual CNavMoveEntities* CreateEntityMover() = 0;

    void AddListener(CNavMeshListener* listener);
    // Removes the first entry of the listener.
    void RemoveListener(CNavMeshListener* listener);
    void NotifyListeners(const CNavAreaObject& object, uint16_t flags);

    // FindNearestPoly with a half-size from NavSearchExtents; false for an
    // index outside the table.
    bool FindNearestPolyWithExtents(CMatVector3& position, uint32_t& ref, int filter, int extents);
    // True when the position was moved onto the mesh.
    bool SnapToMesh(CMatVector3& position, int filter, int extents);
    // The area under the position (preset 0); 7 when there is no polygon.
    uint8_t GetAreaAt(const CMatVector3& position, int extents);

private:
    // Not owned; one listener may be entered twice. Notified in this order.
    std::vector<CNavMeshListener*> listeners;
};
