#include "physics/PskRagdollInstance.h"

#include "animation/AniPose.h"
#include "base/BaseStream.h"
#include "filesystem/FsFileInput.h"
#include "physics/PskActor.h"
#include "physics/PskJoint.h"
#include "physics/PskRagdoll.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Ignored value, item count, then the tail: flag, two values, a float.
constexpr uint32_t kBoneRecordBytes = 4 + 4 + 1 + 4 + 4 + 4;
constexpr uint32_t kBoneItemBytes = 4 * 4;
// Version, flag, item count: the least a body record of version 1 takes.
constexpr uint32_t kBodyRecordBytes = 4 + 1 + 4;
// Version, bone, two values; the weight only from item version 2.
constexpr uint32_t kBodyItemBytes = 4 * 4;

bool ReadBoneRecord(CBaseStreamIn& stream, SPskBoneWeightRecord& record)
{
    uint32_t count = 0;
    if (!BaseReadChecked(stream, record.ignored) || !BaseReadCheckedCount(stream, count, kBoneItemBytes))
        return false;
    record.items.resize(count);
    for (SPskBoneWeightItem& item : record.items) {
        if (!BaseReadChecked(stream, item.ignored) || !BaseReadChecked(stream, item.key) ||
            !BaseReadChecked(stream, item.weight) || !BaseReadChecked(stream, item.value))
            return false;
    }
    return BaseReadChecked(stream, record.flag) && BaseReadChecked(stream, record.value0) &&
           BaseReadChecked(stream, record.value1) && BaseReadChecked(stream, record.factor);
}

bool ReadBodyRecord(CBaseStreamIn& stream, SPskBodyWeightRecord& record)
{
    if (!BaseReadChecked(stream, record.version) || !BaseReadChecked(stream, record.flag))
        return false;
    if (record.version > 1 && !BaseReadChecked(stream, record.value))
        return false;
    if (record.version > 2 && (!BaseReadChecked(stream, record.limit) || !BaseReadChecked(stream, record.extra)))
        return false;
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kBodyItemBytes))
        return false;
    record.items.resize(count);
    for (SPskBodyWeightItem& item : record.items) {
        if (!BaseReadChecked(stream, item.version) || !BaseReadChecked(stream, item.bone) ||
            !BaseReadChecked(stream, item.value0) || !BaseReadChecked(stream, item.value1))
            return false;
        if (item.version > 1 && !BaseReadChecked(stream, item.weight))
            return false;
    }
    return true;
}

bool IsFinite(const CMatVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const CMatMatrix43& m)
{
    return IsFinite(m.row0) && IsFinite(m.row1) && IsFinite(m.row2) && IsFinite(m.row3);
}

CMatVector3 Scaled(const CMatVector3& v, float s)
{
    return CMatVector3(v.x * s, v.y * s, v.z * s);
}

CMatVector3 Sum(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

CMatVector3 Difference(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Gram-Schmidt over the rows in order; the third row is the cross product of
// the first two. False for a sum that holds no rotation: a row that
// vanishes, something not finite, or a mirror.
bool Orthonormalise(const CMatMatrix33& m, CMatMatrix33& out)
{
    constexpr float kLeast = 1e-6f;
    const float length0 = m.row0.Length();
    if (!(length0 > kLeast) || !std::isfinite(length0))
        return false;
    const CMatVector3 r0 = Scaled(m.row0, 1.0f / length0);
    const CMatVector3 rest1 = Difference(m.row1, Scaled(r0, m.row1.Dot(r0)));
    const float length1 = rest1.Length();
    if (!(length1 > kLeast * length0) || !std::isfinite(length1))
        return false;
    const CMatVector3 r1 = Scaled(rest1, 1.0f / length1);
    const CMatVector3 r2 = r0.Cross(r1);
    const float handedness = m.row2.Dot(r2);
    if (!(handedness > kLeast * length0) || !std::isfinite(handedness))
        return false;
    out = CMatMatrix33(r0, r1, r2);
    return true;
}

}  // namespace

bool PskReadBoneWeights(CBaseStreamIn& stream, SPskBoneWeights& weights)
{
    weights = SPskBoneWeights();
    uint32_t boneCount = 0;
    uint32_t bodyCount = 0;
    if (!BaseReadChecked(stream, weights.ignored) || !BaseReadCheckedCount(stream, boneCount, kBoneRecordBytes) ||
        !BaseReadCheckedCount(stream, bodyCount, kBodyRecordBytes) ||
        !BaseReadCheckedSpace(stream, uint64_t(boneCount) * kBoneRecordBytes + uint64_t(bodyCount) * kBodyRecordBytes))
        return false;
    weights.bones.resize(boneCount);
    weights.bodies.resize(bodyCount);
    bool good = true;
    for (uint32_t i = 0; i < boneCount && good; ++i)
        good = ReadBoneRecord(stream, weights.bones[i]);
    for (uint32_t i = 0; i < bodyCount && good; ++i)
        good = ReadBodyRecord(stream, weights.bodies[i]);
    if (!good)
        weights = SPskBoneWeights();
    return good;
}

SPskRagdollSet::SPskRagdollSet() = default;
SPskRagdollSet::~SPskRagdollSet() = default;

bool PskReadRagdollSetData(CBaseStreamIn& stream, SPskRagdollSet& set)
{
    if (PskReadBoneWeights(stream, set.weights) && set.layout.Read(stream))
        return true;
    set.weights = SPskBoneWeights();
    set.layout = CPskRagdollAniSkeletonLayout();
    return false;
}

std::unique_ptr<SPskRagdollSet> PskLoadRagdollSet(CPskMain& main, const std::string& name, const std::string& folder)
{
    const std::string base = folder + name;
    std::string text;
    {
        CFsFileInput file(base + ".txt", true);
        if (file.IsOpen()) {
            text.resize(file.GetSize());
            if (!text.empty())
                file.Read(text.data(), uint32_t(text.size()));
            if (!file.IsOpen())
                text.clear();
            // A text ends at its first zero byte.
            text.resize(std::min(text.size(), text.find('\0')));
        }
    }
    CFsFileInput bom(base + ".bom", false);
    if (!bom.IsOpen())
        return nullptr;
    std::unique_ptr<SPskRagdollSet> set(new (std::nothrow) SPskRagdollSet);
    if (set == nullptr || !PskReadRagdollSetData(bom, *set))
        return nullptr;
    set->description = PskReadRagdollDescription(main, text);
    if (set->description == nullptr)
        return nullptr;
    return set;
}

CPskRagdollInstance::CPskRagdollInstance(CAniPose& animationPose, const SPskBoneWeights& boneWeights,
                                         const CPskRagdollDescription& ragdollDescription,
                                         const CPskRagdollAniSkeletonLayout& layout,
                                         const CMatMatrix43& worldTransform, float blendSeconds, bool physical)
    : pose(animationPose),
      weights(boneWeights),
      description(ragdollDescription),
      transform(worldTransform),
      ragdoll(new CPskRagdoll(ragdollDescription, CMatMatrix43::Identity)),
      skeleton(new CPskRagdollAniSkeleton(*ragdoll, layout)),
      blendTime(blendSeconds),
      blendFactor(blendSeconds != 0.0f ? 0.0f : 1.0f)
{
    SyncBodiesToPose(worldTransform);
    if (physical)
        SetPhysical();
    else
        SetAnimated();
}

CPskRagdollInstance::~CPskRagdollInstance()
{
    skeleton.reset();
    ragdoll.reset();
}

void CPskRagdollInstance::SetPhysical()
{
    if (state == PSK_RAGDOLL_PHYSICAL)
        return;
    for (CPskActor* body : ragdoll->actors) {
        if (body != nullptr)
            body->SetKinematic(false);
    }
    for (CPskJoint* joint : ragdoll->joints) {
        if (joint != nullptr)
            joint->SetEnabled(true);
    }
    state = PSK_RAGDOLL_PHYSICAL;
}

void CPskRagdollInstance::SetAnimated()
{
    if (state == PSK_RAGDOLL_ANIMATED)
        return;
    for (CPskActor* body : ragdoll->actors) {
        if (body != nullptr)
            body->SetKinematic(true);
    }
    for (CPskJoint* joint : ragdoll->joints) {
        if (joint != nullptr)
            joint->SetEnabled(false);
    }
    state = PSK_RAGDOLL_ANIMATED;
}

void CPskRagdollInstance::Update(const CMatMatrix43& worldTransform, float dt, bool writePalette, bool writeBones)
{
    if (state == PSK_RAGDOLL_ANIMATED) {
        if (following)
            SyncBodiesToPose(worldTransform);
        return;
    }
    // A blend time of 0 (or less) has the bodies drive the bones at once.
    if (!(blendTime > 0.0f))
        blendFactor = 1.0f;
    else if (dt > 0.0f)
        blendFactor = std::min(blendFactor + dt / blendTime, 1.0f);
    skeleton->Update();
    ApplyToPose(writePalette, writeBones);
}

void CPskRagdollInstance::SyncBodiesToPose(const CMatMatrix43& worldTransform)
{
    transform = worldTransform;
    const size_t bodyCount = ragdoll->actors.size();
    const uint32_t boneCount = pose.GetBoneCount();
    for (size_t i = 0; i < bodyCount && i < weights.bodies.size() && i < description.bodies.size(); ++i) {
        CPskActor* body = ragdoll->actors[i];
        if (body == nullptr)
            continue;
        CMatMatrix33 sum = CMatMatrix33::Zero;
        CMatVector3 translation;
        for (const SPskBodyWeightItem& item : weights.bodies[i].items) {
            CMatMatrix43 bone;
            if (item.bone >= boneCount || !pose.GetBoneTransform(item.bone, bone))
                continue;
            const float w = item.weight;
            sum.row0 = Sum(sum.row0, Scaled(bone.row0, w));
            sum.row1 = Sum(sum.row1, Scaled(bone.row1, w));
            sum.row2 = Sum(sum.row2, Scaled(bone.row2, w));
            translation = Sum(translation, Scaled(bone.row3, w));
        }
        // The engine holds only rotations: a blend of bone rotations is
        // made one first, and a sum that holds none leaves the body alone.
        CMatMatrix33 blended;
        if (!Orthonormalise(sum, blended))
            continue;
        const CMatMatrix43& bodyPose = description.bodies[i].pose;
        CMatMatrix33 model;
        MatMatrix33Multiply(model, bodyPose.GetRotation(), blended);
        const CMatVector3 modelPosition = Sum(blended.TransformVector(bodyPose.row3), translation);
        CMatMatrix33 scaledWorld;
        MatMatrix33Multiply(scaledWorld, model, worldTransform.GetRotation());
        // A transform with a uniform scale moves the bodies, never sizes them.
        CMatMatrix33 world;
        const CMatVector3 position = worldTransform.TransformPoint(modelPosition);
        if (!Orthonormalise(scaledWorld, world) || !IsFinite(position))
            continue;
        if ((body->flags & PSK_ACTOR_KINEMATIC) != 0) {
            body->MovePosition(position);
            body->MoveOrientation(world);
        } else {
            body->SetPosition(position);
            body->SetOrientation(world);
        }
    }
}

void CPskRagdollInstance::ApplyToPose(bool writePalette, bool writeBones)
{
    const CMatMatrix33 frame = transform.GetRotation();
    const float scaleSquared = frame.row0.Dot(frame.row0);
    // Without a usable frame the bones keep the pose's transforms.
    if (scaleSquared == 0.0f || !std::isfinite(scaleSquared))
        return;
    const float inverseScale = 1.0f / scaleSquared;
    // v x transposed frame / |row0|^2: the frame's inverse for a rotation
    // with one uniform scale.
    const auto toModel = [&frame, inverseScale](const CMatVector3& v) {
        return CMatVector3(v.Dot(frame.row0) * inverseScale, v.Dot(frame.row1) * inverseScale,
                           v.Dot(frame.row2) * inverseScale);
    };
    // Each element once: minus the offset, the inverse bind rotation, then
    // the current transform, so the rotation is the relative one; already
    // taken into the frame, which is linear, so the weighted sums of the
    // bones need only subtract the frame's own translation.
    const uint32_t elementCount = skeleton->GetEntryCount();
    elements.resize(elementCount);
    for (uint32_t key = 0; key < elementCount; ++key) {
        const SPskRagdollAniEntry& entry = *skeleton->FindEntry(int32_t(key));
        const CMatMatrix33& r = entry.relativeRotation;
        elements[key] = CMatMatrix43(toModel(r.row0), toModel(r.row1), toModel(r.row2),
                                     toModel(Difference(entry.currentPosition, r.TransformVector(entry.offset))));
    }
    const CMatVector3 frameTranslation = toModel(transform.row3);
    const float f = blendFactor;
    const uint32_t boneCount = std::min<uint32_t>(pose.GetBoneCount(), uint32_t(weights.bones.size()));
    for (uint32_t b = 0; b < boneCount; ++b) {
        CMatMatrix43 sum(CMatMatrix33::Zero, CMatVector3());
        for (const SPskBoneWeightItem& item : weights.bones[b].items) {
            if (item.key < 0 || uint32_t(item.key) >= elementCount)
                continue;
            const CMatMatrix43& e = elements[size_t(item.key)];
            const float w = item.weight;
            sum.row0 = Sum(sum.row0, Scaled(e.row0, w));
            sum.row1 = Sum(sum.row1, Scaled(e.row1, w));
            sum.row2 = Sum(sum.row2, Scaled(e.row2, w));
            sum.row3 = Sum(sum.row3, Scaled(e.row3, w));
        }
        const CMatMatrix43 model(sum.row0, sum.row1, sum.row2, Difference(sum.row3, frameTranslation));
        CMatMatrix43 current;
        pose.GetBoneTransform(b, current);
        const CMatMatrix43 blended(Sum(Scaled(current.row0, 1.0f - f), Scaled(model.row0, f)),
                                   Sum(Scaled(current.row1, 1.0f - f), Scaled(model.row1, f)),
                                   Sum(Scaled(current.row2, 1.0f - f), Scaled(model.row2, f)),
                                   Sum(Scaled(current.row3, 1.0f - f), Scaled(model.row3, f)));
        if (!IsFinite(blended))
            continue;
        if (writeBones)
            pose.SetBoneTransform(b, blended);
        else if (writePalette)
            pose.SetSkinMatrix(b, blended);
    }
    if (writePalette && writeBones)
        pose.Skin();
}
