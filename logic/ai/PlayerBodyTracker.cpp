#include "logic/ai/PlayerBodyTracker.h"

#include "logic/tactical/BodyPointTable.h"

namespace Logic::Kv {

void CPlayerBodyTracker::Update()
{
    if (ragdollAttached)
        return;
    for (int32_t kind = 0; kind < POINT_COUNT; ++kind) {
        const SBodyPointOffset* offset = FindBodyPointOffset(kind, stance);
        if (offset == nullptr)
            return;
        points[kind] = transform.TransformPoint(CMatVector3(0.0f, offset->height, 0.0f));
    }
}

CMatVector3 CPlayerBodyTracker::GetBodyPosition() const
{
    return ragdollAttached ? points[POINT_BODY] : transform.row3;
}

}  // namespace Logic::Kv
