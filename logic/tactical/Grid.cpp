/*
 * Builds, stores and queries cover points, kept in a map by nav-mesh polygon. The map is filled
 * either by Read from a stream or by VisitPolygon, which lays lattice points over a polygon and
 * passes those inside it to AddPoint; there ComputeCoverRanges, fed by IsDirectionCovered, decides
 * whether a point is kept. FindPointsWithinPathDistance joins the mesh's path search with that
 * map. The grid owns its points, so pointers handed out last only until the next Read or the
 * grid's destruction.
 */
#include "logic/tactical/Grid.h"

#include "base/BaseStream.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "math/MatScalar.h"

#include <cmath>

namespace Logic::Kv {
namespace {

constexpr float kStep = MatTwoPi / float(CGrid::kDirections);
// Compared with squared distances, so it stands for a gap of about 0.00035 units.
constexpr float kInsideEpsilon = 1.1920929e-7f;

// Smallest records: a polygon (reference, point count); a point (flags,
// position, three empty stance blocks); an interval.
constexpr uint32_t kPolygonRecordSize = 8;
constexpr uint32_t kPointRecordSize = 4 + 12 + 3;
constexpr uint32_t kRangeRecordSize = 8;

// On failure the point may be left half filled; Read then drops it together with everything read
// so far.
bool ReadPoint(CBaseStreamIn& stream, std::unique_ptr<CGridPoint>& point)
{
    uint32_t flags = 0;
    CMatVector3 position;
    if (!BaseReadChecked(stream, flags) || !BaseReadChecked(stream, position.x) ||
        !BaseReadChecked(stream, position.y) || !BaseReadChecked(stream, position.z))
        return false;
    point = std::make_unique<CGridPoint>(flags, position);
    for (std::vector<SCoverRange>& ranges : point->ranges) {
        uint8_t count = 0;
        // Checking the count against the stream first keeps the resize below from making room for
        // intervals that are not there.
        if (!BaseReadCheckedCount(stream, count, kRangeRecordSize))
            return false;
        ranges.resize(count);
        for (SCoverRange& range : ranges) {
            if (!BaseReadChecked(stream, range.start) || !BaseReadChecked(stream, range.end))
                return false;
        }
    }
    return true;
}

}  // namespace

CGrid::CGrid(CNavMesh& navMesh) : navMesh(&navMesh) {}

CGrid::CGrid(CNavMesh& navMesh, CBaseStreamIn& stream) : navMesh(&navMesh)
{
    Read(stream);
}

CGrid::~CGrid() = default;

bool CGrid::Read(CBaseStreamIn& stream)
{
    polygons.clear();
    loaded = false;
    uint32_t polygonCount = 0;
    if (!BaseReadCheckedCount(stream, polygonCount, kPolygonRecordSize))
        return false;
    // Everything goes into a local map that replaces the member only after the last record has
    // been read, so an early return leaves the member as cleared above.
    PolygonMap read;
    for (uint32_t i = 0; i < polygonCount; ++i) {
        auto list = std::make_unique<SPolygonPoints>();
        uint32_t pointCount = 0;
        if (!BaseReadChecked(stream, list->polygon) || !BaseReadCheckedCount(stream, pointCount, kPointRecordSize))
            return false;
        list->points.reserve(pointCount);
        for (uint32_t j = 0; j < pointCount; ++j) {
            std::unique_ptr<CGridPoint> point;
            if (!ReadPoint(stream, point))
                return false;
            list->points.push_back(std::move(point));
        }
        const uint32_t ref = list->polygon;
        read[ref] = std::move(list);
    }
    polygons = std::move(read);
    loaded = true;
    return true;
}

// Must keep the field order and widths that Read and ReadPoint expect. The distance of a point is
// left out, since it belongs to the last query and not to the grid.
void CGrid::Write(CBaseStreamOut& stream) const
{
    stream.WriteScalar(uint32_t(polygons.size()));
    for (const auto& [ref, list] : polygons) {
        stream.WriteScalar(ref);
        stream.WriteScalar(uint32_t(list->points.size()));
        for (const std::unique_ptr<CGridPoint>& point : list->points) {
            stream.WriteScalar(point->flags);
            stream.WriteScalar(point->position.x);
            stream.WriteScalar(point->position.y);
            stream.WriteScalar(point->position.z);
            for (const std::vector<SCoverRange>& ranges : point->ranges) {
                // The count is a byte: a stance holds at most 36 runs.
                stream.WriteUInt8(uint8_t(ranges.size()));
                for (const SCoverRange& range : ranges) {
                    stream.WriteScalar(range.start);
                    stream.WriteScalar(range.end);
                }
            }
        }
    }
}

// The output list is not cleared first. The distance is stored in the shared point itself, so a
// later query that returns the same point overwrites what an earlier caller may still want to
// read.
void CGrid::FindPointsWithinPathDistance(const CMatVector3& position, float radius, std::vector<CGridPoint*>& out,
                                         int filter)
{
    std::vector<SNavPolyHit> hits;
    navMesh->FindPolysAroundCircle(hits, position, radius, filter, false);
    for (const SNavPolyHit& hit : hits) {
        // A reached polygon may well have no entry, because AddPoint makes one only for a point
        // with cover.
        const auto it = polygons.find(hit.ref);
        if (it == polygons.end())
            continue;
        for (const std::unique_ptr<CGridPoint>& point : it->second->points) {
            const float d = hit.cost + hit.entry.Distance(point->position);
            // With a radius of 30 and a cost of 18, a point 10 from the entry is kept at 28, while
            // one 12 away comes to exactly 30 and is left out.
            if (d < radius) {
                point->distance = d;
                out.push_back(point.get());
            }
        }
    }
}

const CGrid::SPolygonPoints* CGrid::GetPolygonPoints(uint32_t polygon) const
{
    const auto it = polygons.find(polygon);
    return it != polygons.end() ? it->second.get() : nullptr;
}

// Takes the signed angle under which the point sees each edge and demands that none is positive.
// This needs a convex polygon wound so that the cross product below is negative from inside. For
// the square (0,0), (0,10), (10,10), (10,0) in x and z, the point (5,5) sees every edge at -90
// degrees; the point (15,5) sees the edge from (10,10) to (10,0) at a positive angle and is
// outside.
bool CGrid::IsInsidePolygon(const CMatVector3& point, const std::vector<CMatVector3>& vertices)
{
    const size_t count = vertices.size();
    for (size_t i = 0; i < count; ++i) {
        const CMatVector3& v0 = vertices[i];
        const CMatVector3& v1 = vertices[(i + 1) % count];
        const float ax = v0.x - point.x;
        const float az = v0.z - point.z;
        const float bx = v1.x - point.x;
        const float bz = v1.z - point.z;
        const float aa = ax * ax + az * az;
        const float bb = bx * bx + bz * bz;
        // A point on a vertex has no angle to measure, and the division below would be by zero or
        // nearly so.
        if (aa < kInsideEpsilon || bb < kInsideEpsilon)
            return true;
        float cosine = (ax * bx + az * bz) / (std::sqrt(aa) * std::sqrt(bb));
        // Rounding can push the cosine just past 1 or -1, where acos gives NaN. A NaN fails both
        // comparisons below, so the edge would count as passed.
        cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
        float angle = std::acos(cosine);
        if (ax * bz - az * bx < 0.0f)
            angle = -angle;
        if (angle > 0.0f || angle < -MatPi)
            return false;
    }
    return true;
}

bool CGrid::ComputeCoverRanges(const std::function<bool(float)>& isCovered, std::vector<SCoverRange>& ranges)
{
    // First pass over the front half, -90 up to (not including) +90 degrees.
    constexpr int32_t kFrontDirections = kDirections / 2;
    int32_t uncovered = -1;
    for (int32_t i = 0; i < kFrontDirections; ++i) {
        if (!isCovered(-MatHalfPi + float(i) * kStep)) {
            uncovered = i;
            break;
        }
    }
    if (uncovered < 0) {
        // The directions behind are not tested in this case. The end is given as +90 degrees
        // although the last direction tested was +85.
        ranges.push_back({-MatHalfPi, MatHalfPi});
        return true;
    }
    // Once round from the direction after the uncovered one; the last
    // direction is the uncovered one again, which closes a run reaching it.
    const float start = -MatHalfPi + float(uncovered) * kStep;
    // Starting from a direction known to be uncovered means that no run can be cut in two by the
    // starting point.
    bool added = false;
    int32_t run = 0;
    for (int32_t i = 1; i <= kDirections; ++i) {
        const float b = MatWrapAngle(start + float(i) * kStep);
        if (i < kDirections && isCovered(b)) {
            ++run;
            continue;
        }
        if (run >= kMinRun) {
            // b is the first direction after the run. A run of 6 closed at 60 degrees gives 30 to
            // 55; closed at -170 degrees it gives 160 to -175, an interval through pi. The ends
            // are the first and last covered directions themselves.
            ranges.push_back({MatWrapAngle(b - kStep * float(run)), MatWrapAngle(b - kStep)});
            added = true;
        }
        run = 0;
    }
    return added;
}

bool CGrid::IsDirectionCovered(const CMatVector3& position, int32_t stance, float angle)
{
    // Angle 0 points along +x and 90 degrees along +z; the ray is level.
    const CMatVector3 direction(MatCos(angle), 0.0f, MatSin(angle));
    for (int32_t t = 0; t <= stance; ++t) {
        const SPlayerState pose(-1, position, direction, t);
        const CMatVector3 head = pose.GetBodyPoint(SPlayerState::POINT_HEAD_TOP, false);
        const CPskRaycastHit hit = CRaycast::TypedRaycast(CRaycast::TYPE_VISIBILITY,
                                                          CRaycast::CSender{-1, CRaycast::SENDER_NONE}, head,
                                                          direction, kRayLength);
        // A hit at 2.0 fails and one at exactly 2.5 counts. One failing stance settles the result,
        // so a taller stance is never covered where a lower one is not.
        if (!hit.hit || hit.distance < kMinCoverDistance)
            return false;
    }
    return true;
}

void CGrid::VisitPolygon(uint32_t ref, const CMatVector3& centroid, const std::vector<CMatVector3>& vertices,
                         uint8_t /*area*/, uint8_t /*type*/, uint16_t /*flags*/)
{
    if (vertices.empty())
        return;
    float minX = vertices[0].x;
    float maxX = minX;
    float minZ = vertices[0].z;
    float maxZ = minZ;
    for (const CMatVector3& v : vertices) {
        minX = std::fmin(minX, v.x);
        maxX = std::fmax(maxX, v.x);
        minZ = std::fmin(minZ, v.z);
        maxZ = std::fmax(maxZ, v.z);
    }
    // The lattice is anchored at world multiples of the spacing and not at the polygon, so
    // neighbouring polygons share one lattice. A polygon from x = 12 to 27 gets 15, 20 and 25.
    const float x0 = std::ceil(minX / kSpacing) * kSpacing;
    const float z0 = std::ceil(minZ / kSpacing) * kSpacing;
    for (int32_t i = 0; x0 + float(i) * kSpacing <= maxX; ++i) {
        // Computed from the index each time, so rounding errors do not add up along the row.
        const float x = x0 + float(i) * kSpacing;
        for (int32_t j = 0; z0 + float(j) * kSpacing <= maxZ; ++j) {
            const float z = z0 + float(j) * kSpacing;
            const CMatVector3 lattice(x, centroid.y, z);
            if (!IsInsidePolygon(lattice, vertices))
                continue;
            float height = centroid.y;
            if (!navMesh->GetPolyHeight(ref, lattice, height, 0))
                height = centroid.y;
            AddPoint(ref, CMatVector3(x, height, z));
        }
    }
}

// Appends without looking for an equal point, so visiting the same polygon twice stores its points
// twice.
void CGrid::AddPoint(uint32_t ref, const CMatVector3& position)
{
    auto point = std::make_unique<CGridPoint>(0u, position);
    for (int32_t stance = 0; stance < CGridPoint::STANCE_COUNT; ++stance) {
        const auto covered = [&](float angle) { return IsDirectionCovered(position, stance, angle); };
        if (ComputeCoverRanges(covered, point->ranges[stance]))
            point->flags |= CGridPoint::FLAG_COVER;
    }
    // All three stances have been tried by now, so a kept point may have empty range lists for
    // some of them. Leaving before the map is touched avoids entries without points.
    if ((point->flags & CGridPoint::FLAG_COVER) == 0)
        return;
    std::unique_ptr<SPolygonPoints>& list = polygons[ref];
    if (list == nullptr) {
        list = std::make_unique<SPolygonPoints>();
        list->polygon = ref;
    }
    list->points.push_back(std::move(point));
}

}  // namespace Logic::Kv
