#include "navigation/NavPath.h"

#include "navigation/NavMesh.h"

#include <cstddef>

namespace {

// Below this horizontal length a direction has no heading.
constexpr float kHorizontalEpsilon = 1.1920929e-7f;
// Corners are rounded within this distance of the corner point.
constexpr float kCornerDistance = 7.5f;
// A turn smaller than this (radians) is no corner.
constexpr float kStraightTurn = 0.01f;

CMatVector3 Difference(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

float HorizontalLength(const CMatVector3& v)
{
    return MatSqrt(v.x * v.x + v.z * v.z);
}

// Rounds the pose at corner C (from P towards N) onto an arc tangent to both
// segments; the pose arrives with its linear position.
void RoundCorner(const CMatVector3& previous, const CMatVector3& corner, const CMatVector3& next,
                 SNavPathPose& pose)
{
    const CMatVector3 toPrevious = Difference(previous, corner);
    const CMatVector3 toNext = Difference(next, corner);
    // A corner under or over a neighbour (or on it) has no turn to round.
    if (HorizontalLength(toPrevious) <= kHorizontalEpsilon || HorizontalLength(toNext) <= kHorizontalEpsilon)
        return;
    const CMatVector3 back = toPrevious.GetNormalized();
    const CMatVector3 forward = toNext.GetNormalized();
    const float angle = NavSignedAngle2D(CMatVector2(back.x, back.z), CMatVector2(forward.x, forward.z));
    if (MatAbs(MatWrapAngle(angle + MatPi)) < kStraightTurn) {
        pose.direction = forward;
        return;
    }
    // The arc meets the segments no further out than half the shorter one,
    // so that it stays on both; beyond its tangent points the pose stays on
    // the segment, so that walking on never jumps.
    const float tangentDistance =
        MatMin(kCornerDistance, 0.5f * MatMin(toPrevious.Length(), toNext.Length()));
    if (pose.position.Distance(corner) > tangentDistance)
        return;
    const float sign = angle < 0.0f ? -1.0f : 1.0f;
    const CMatVector3 tangentPoint(corner.x + back.x * tangentDistance, corner.y + back.y * tangentDistance,
                                   corner.z + back.z * tangentDistance);
    const CMatVector3 side = back.Cross(CMatVector3::UnitY).GetNormalized();
    const float radius = tangentDistance * MatTan(MatAbs(angle) * 0.5f);
    const CMatVector3 centre(tangentPoint.x + side.x * radius * sign, tangentPoint.y + side.y * radius * sign,
                             tangentPoint.z + side.z * radius * sign);
    const CMatVector3 u = Difference(pose.position, centre).GetNormalized();
    pose.position.Set(centre.x + u.x * radius, centre.y + u.y * radius, centre.z + u.z * radius);
    MatScaleVector3(pose.direction, u.Cross(CMatVector3::UnitY), -sign);
}

}  // namespace

float NavSignedAngle2D(const CMatVector2& a, const CMatVector2& b)
{
    CMatVector2 na = a;
    CMatVector2 nb = b;
    na.Normalize();
    nb.Normalize();
    const float angle = MatAcos(MatClamp(na.x * nb.x + na.y * nb.y, -1.0f, 1.0f));
    return na.x * nb.y - na.y * nb.x < 0.0f ? -angle : angle;
}

CNavPath::CNavPath(const CMatVector3& start, const CMatVector3& end)
{
    PushBack(start, 0);
    PushBack(end, 0);
}

void CNavPath::PushBack(const CMatVector3& position, uint32_t flags)
{
    points.push_back(SNavPathPoint{position, flags});
}

void CNavPath::Resize(uint32_t n, const SNavPathPoint& point)
{
    points.resize(n, point);
}

void CNavPath::Clear()
{
    Resize(0, SNavPathPoint());
}

float CNavPath::GetLength() const
{
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
        length += points[i].position.Distance(points[i - 1].position);
    return length;
}

bool CNavPath::GetPointAtDistance(float distance, CMatVector3& position) const
{
    if (points.empty())
        return false;
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CMatVector3& from = points[i].position;
        const CMatVector3& to = points[i + 1].position;
        const float length = from.Distance(to);
        if (distance <= walked + length) {
            // A segment of length 0 is only reached at its start.
            const float t = length > 0.0f ? (distance - walked) / length : 0.0f;
            MatVector3Lerp(position, from, to, t);
            return true;
        }
        walked += length;
    }
    position = points.back().position;
    return distance <= walked;
}

bool CNavPath::GetPoseAtDistance(float distance, SNavPathPose& pose) const
{
    pose = SNavPathPose();
    if (points.empty())
        return true;
    const size_t count = points.size();
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < count; ++i) {
        const CMatVector3& from = points[i].position;
        const CMatVector3& to = points[i + 1].position;
        const CMatVector3 segment = Difference(to, from);
        const float length = segment.Length();
        if (distance > walked + length) {
            walked += length;
            continue;
        }
        const float along = distance - walked;
        pose.direction = segment;
        pose.flags = points[i].flags;
        if (points[i].flags & kNavPathOffMesh) {
            // A ladder: up or down at the foot of the climb.
            const CMatVector3& foot = to.y < from.y ? to : from;
            const float height = to.y > from.y ? from.y + along : from.y - along;
            pose.position.Set(foot.x, height, foot.z);
            return true;
        }
        const float t = length > 0.0f ? along / length : 0.0f;
        MatVector3Lerp(pose.position, from, to, t);
        if (along < kCornerDistance && i > 0 && t < 0.5f)
            RoundCorner(points[i - 1].position, from, to, pose);
        else if (length - along < kCornerDistance && i + 2 < count && t >= 0.5f)
            RoundCorner(from, to, points[i + 2].position, pose);
        return true;
    }

    pose.position = points.back().position;
    pose.flags = points.back().flags;
    if (count >= 2) {
        const CMatVector3 last = Difference(points[count - 1].position, points[count - 2].position);
        pose.direction.Set(last.x, 0.0f, last.z);
        if (HorizontalLength(pose.direction) > kHorizontalEpsilon)
            pose.direction = pose.direction.GetNormalized();
    }
    return true;
}

void CNavPath::Straighten(CNavMesh& mesh, int filter)
{
    for (size_t anchor = 0; anchor < points.size(); ++anchor) {
        while (anchor + 2 < points.size() &&
               mesh.IsLineWalkable(points[anchor].position, points[anchor + 2].position, filter))
            points.erase(points.begin() + std::ptrdiff_t(anchor + 1));
    }
}

void CNavPath::AppendPositions2D(std::vector<CMatVector2>& out) const
{
    for (const SNavPathPoint& point : points)
        out.push_back(CMatVector2(point.position.x, point.position.z));
}
