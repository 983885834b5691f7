// The cover-point grid of a level: points on a 5-unit lattice over the
// walkable nav-mesh polygons, each with the angle ranges, per stance, from
// which an obstacle shields it. Loaded from the level's grid file ("levels\"
// + level name + ".ngrid"); the same class computes the points from the nav
// mesh and the physics scene, which is how the file's contents are defined.
// The AI asks it for the cover points within a path distance.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatVector.h"
#include "navigation/NavMesh.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CBaseStreamIn;
class CBaseStreamOut;

namespace Logic::Kv {

// An angle interval in radians, both ends in [-pi, pi); start > end passes
// through pi.
struct SCoverRange {
    float start;
    float end;
};

class CGridPoint : public CBaseSmallObject<> {
public:
    static constexpr int32_t STANCE_COUNT = 3;  // prone, ducked, standing
    // Bit 0: cover in some direction for some stance. Other bits are kept.
    static constexpr uint32_t FLAG_COVER = 0x1;

    CGridPoint(uint32_t flags, const CMatVector3& position) : flags(flags), position(position) {}
    ~CGridPoint() override = default;

    uint32_t flags;
    CMatVector3 position;
    std::vector<SCoverRange> ranges[STANCE_COUNT];
    // Path distance of the last query that returned the point.
    float distance = 1000000.0f;
};

class CGrid : public CNavMeshVisitor {
public:
    // Spacing of the lattice, and the cover test's step (5 degrees).
    static constexpr float kSpacing = 5.0f;
    static constexpr int32_t kDirections = 72;
    static constexpr float kRayLength = 15.0f;
    // A closer hit is the obstacle the point is in, not cover.
    static constexpr float kMinCoverDistance = 2.5f;
    // Fewer covered directions in a row than this are no cover.
    static constexpr int32_t kMinRun = 5;

    struct SPolygonPoints {
        uint32_t polygon = 0;
        std::vector<std::unique_ptr<CGridPoint>> points;
    };
    using PolygonMap = std::map<uint32_t, std::unique_ptr<SPolygonPoints>>;

    // An empty grid, to be filled by Read or by visiting the mesh's polygons.
    explicit CGrid(CNavMesh& navMesh);
    // Reads the grid file body; a bad file leaves the grid empty (IsLoaded
    // tells).
    CGrid(CNavMesh& navMesh, CBaseStreamIn& stream);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    // Reads the file body into an empty grid. Every count is checked against
    // what the stream holds; a short or bad body fails and leaves the grid
    // empty. A polygon read twice keeps its last record.
    bool Read(CBaseStreamIn& stream);
    // Writes the file body: the polygons in reference order, points in order.
    void Write(CBaseStreamOut& stream) const;
    bool IsLoaded() const { return loaded; }

    // Appends the points whose path distance (the polygon's path distance
    // plus the straight distance from where the path enters it) is strictly
    // below the radius, and stores that distance in them.
    void FindPointsWithinPathDistance(const CMatVector3& position, float radius, std::vector<CGridPoint*>& out,
                                      int filter);
    const SPolygonPoints* GetPolygonPoints(uint32_t polygon) const;
    const PolygonMap& GetPolygons() const { return polygons; }

    // Generation of one polygon: lattice points inside it, each kept only
    // when it has cover. Cover is tested with the visibility ray through the
    // physics service.
    void VisitPolygon(uint32_t ref, const CMatVector3& centroid, const std::vector<CMatVector3>& vertices,
                      uint8_t area, uint8_t type, uint16_t flags) override;

    // Inside test in the x-z plane: a point on a vertex is inside; a polygon
    // without vertices holds every point.
    static bool IsInsidePolygon(const CMatVector3& point, const std::vector<CMatVector3>& vertices);
    // The cover ranges of one stance from a test of single directions: the
    // whole front half [-pi/2, pi/2] when every direction in it is covered,
    // else every run of at least five covered directions around the circle.
    // True when a range was added.
    static bool ComputeCoverRanges(const std::function<bool(float)>& isCovered, std::vector<SCoverRange>& ranges);
    // Whether the direction at the angle is covered for the stance at the
    // position: for every stance up to it, the visibility ray from the head
    // point of a free pose hits something within 15.0 but not closer than 2.5.
    static bool IsDirectionCovered(const CMatVector3& position, int32_t stance, float angle);

private:
    void AddPoint(uint32_t ref, const CMatVector3& position);

    CNavMesh* navMesh;
    PolygonMap polygons;
    bool loaded = false;
};

}  // namespace Logic::Kv
