#include "logic/ai/BodySamplePoints.h"

#include "logic/tactical/BodyPointTable.h"
#include "physics/PskActor.h"
#include "physics/PskRagdoll.h"

namespace Logic::Kv {

namespace {

struct SPointPart {
    const char* part;
    CMatVector3 offset;
};

const SPointPart kPointParts[SBodySamplePoints::POINT_COUNT] = {
    {"head", CMatVector3(0.0f, 0.0f, 0.0f)},       {"head", CMatVector3(0.0f, -0.7f, 0.0f)},
    {"torso", CMatVector3(0.0f, 1.0f, 0.3f)},      {"torso", CMatVector3(-1.0f, -0.6f, 0.0f)},
    {"torso", CMatVector3(0.0f, -1.5f, 0.0f)},     {"torso", CMatVector3(1.0f, -0.6f, 0.0f)},
    {"torso", CMatVector3(0.0f, -2.9f, -0.3f)},    {"upleg_lf", CMatVector3(0.0f, -1.15f, 0.0f)},
    {"upleg_rt", CMatVector3(0.0f, -1.15f, 0.0f)},
};

}  // namespace

SBodySamplePoints::SBodySamplePoints(const CMatMatrix43& transform) : transform(transform)
{
    Update();
}

void SBodySamplePoints::BindRagdoll(CPskRagdoll* boundRagdoll)
{
    ragdoll = boundRagdoll;
    for (int32_t k = 0; k < POINT_COUNT; ++k)
        partIndices[k] = ragdoll != nullptr ? PskFindRagdollPartIndex(kPointParts[k].part, ragdoll->description) : 0;
    Update();
}

void SBodySamplePoints::UpdateFromStance(int32_t point)
{
    if (const SBodyPointOffset* offset = FindBodyPointOffset(point, stance))
        points[point] = transform.TransformPoint(CMatVector3(0.0f, offset->height, 0.0f));
}

void SBodySamplePoints::Update()
{
    for (int32_t k = 0; k < POINT_COUNT; ++k) {
        const int32_t index = partIndices[k];
        const CPskActor* actor = nullptr;
        if (ragdoll != nullptr && index >= 0 && size_t(index) < ragdoll->actors.size())
            actor = ragdoll->actors[size_t(index)];
        if (actor == nullptr) {
            UpdateFromStance(k);
            continue;
        }
        const CMatVector3 turned = actor->rotation.TransformVector(kPointParts[k].offset);
        points[k] = CMatVector3(actor->position.x + turned.x, actor->position.y + turned.y,
                                actor->position.z + turned.z);
    }
}

CMatVector3 SBodySamplePoints::GetBodyPosition() const
{
    return ragdoll != nullptr ? points[POINT_BODY] : transform.row3;
}

}  // namespace Logic::Kv
