// A navigation path: the polyline that path queries fill and that the rules
// measure, sample and walk (with rounded corners for the move preview, and
// straightened for squad legs on the strategic map).
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CNavMesh;

// Detour's straight-path flags, kept on the points FindPath makes.
enum : uint32_t {
    kNavPathStart = 1,
    kNavPathEnd = 2,
    kNavPathOffMesh = 4,  // the segment that starts here is an off-mesh connection
};

struct SNavPathPoint {
    CMatVector3 position;
    uint32_t flags = 0;
};

struct SNavPathPose {
    CMatVector3 position;
    CMatVector3 direction;
    uint32_t flags = 0;  // of the point the segment starts at
};

class CNavPath {
public:
    CNavPath() = default;
    // Two points with flags 0.
    CNavPath(const CMatVector3& start, const CMatVector3& end);

    void PushBack(const CMatVector3& position, uint32_t flags);
    // Grows with copies of the point or cuts to n points.
    void Resize(uint32_t n, const SNavPathPoint& point);
    void Clear();

    uint32_t GetCount() const { return uint32_t(points.size()); }
    bool IsEmpty() const { return points.empty(); }
    const SNavPathPoint& GetPoint(uint32_t index) const { return points[index]; }
    // The path must not be empty.
    const SNavPathPoint& GetLastPoint() const { return points.back(); }
    const std::vector<SNavPathPoint>& GetPoints() const { return points; }

    // Sum of the 3D segment lengths; 0 for one point or none.
    float GetLength() const;
    // Linear along the segments; beyond the end the last point and false.
    bool GetPointAtDistance(float distance, CMatVector3& position) const;
    // Walks the path with corners rounded within 7.5 units of a corner, and
    // only vertically along an off-mesh segment. Always true.
    bool GetPoseAtDistance(float distance, SNavPathPose& pose) const;
    // Drops every point that the line between its neighbours makes
    // unnecessary (IsLineWalkable); the end points always stay.
    void Straighten(CNavMesh& mesh, int filter);
    // Appends (x, z) of every point.
    void AppendPositions2D(std::vector<CMatVector2>& out) const;

private:
    std::vector<SNavPathPoint> points;
};

// The signed angle from a to b after normalising both; negative when
// a.x b.y - a.y b.x is negative.
float NavSignedAngle2D(const CMatVector2& a, const CMatVector2& b);
