/*
 * Turns a navigation path into evenly spaced floor marks, the first from the path's start and the
 * rest sampled by distance along it.
 */
#include "logic/tactical/PathMarks.h"

#include "logic/tactical/ThrowGeometry.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"

#include <cmath>

namespace Logic::Kv {

CPathMarks::CPathMarks()
{
    entries.reserve(RESERVED);
}

void CPathMarks::Build(const CNavPath& path, CNavMesh& mesh)
{
    entries.clear();
    SEntry first;
    if (!path.IsEmpty()) {
        first.point = path.GetPoint(0).position;
        first.flags = path.GetPoint(0).flags;
    }
    first.point.y = GetFloorHeight(first.point);
    first.index = 1;
    entries.push_back(first);

    const float length = path.GetLength();
    // An infinite length would keep the loop below running for ever, so only mark 1 remains.
    if (!std::isfinite(length)) {
        count = 0;
        return;
    }
    count = int32_t(std::ceil(length / SPACING));
    // Length 20 gives count 3 and marks at 0, 7 and 14. Length 0 gives count 0, yet mark 1 is
    // still there.
    for (int32_t step = 1; SPACING * float(step) < length; ++step) {
        const float distance = SPACING * float(step);
        SNavPathPose pose;
        path.GetPoseAtDistance(distance, pose);
        SEntry entry;
        entry.point = pose.position;
        entry.heading = std::atan2(pose.direction.z, pose.direction.x);
        entry.index = step + 1;
        entry.flags = pose.flags;
        if ((pose.flags & kNavPathOffMesh) == 0) {
            mesh.SnapToMesh(entry.point, 0, 0);
            entry.point.y = GetFloorHeight(entry.point);
        }
        entries.push_back(entry);
    }
}

}  // namespace Logic::Kv
