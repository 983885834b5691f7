#include "physics/PskRagdollAniSkeleton.h"

#include "base/BaseStream.h"
#include "physics/PskActor.h"
#include "physics/PskJoint.h"
#include "physics/PskRagdoll.h"

#include <cmath>

namespace {

// Key, ignored value, offset, bind rotation, pair count.
constexpr uint32_t kRecordBytes = 4 + 4 + 3 * 4 + 9 * 4 + 4;
// Ignored value, key, value.
constexpr uint32_t kPairBytes = 3 * 4;

bool ReadVector(CBaseStreamIn& stream, CMatVector3& v)
{
    return BaseReadChecked(stream, v.x) && BaseReadChecked(stream, v.y) && BaseReadChecked(stream, v.z);
}

bool ReadRecord(CBaseStreamIn& stream, int32_t& key, SPskRagdollAniLayoutRecord& record)
{
    uint32_t ignored = 0;
    if (!BaseReadChecked(stream, key) || !BaseReadChecked(stream, ignored) || !ReadVector(stream, record.offset) ||
        !ReadVector(stream, record.bindRotation.row0) || !ReadVector(stream, record.bindRotation.row1) ||
        !ReadVector(stream, record.bindRotation.row2))
        return false;
    uint32_t pairCount = 0;
    if (!BaseReadCheckedCount(stream, pairCount, kPairBytes))
        return false;
    for (uint32_t i = 0; i < pairCount; ++i) {
        int32_t pairKey = 0;
        int32_t value = 0;
        if (!BaseReadChecked(stream, ignored) || !BaseReadChecked(stream, pairKey) || !BaseReadChecked(stream, value))
            return false;
        // The first pair of a key stays.
        record.pairs.emplace(pairKey, value);
    }
    return true;
}

bool IsFinite(const CMatMatrix33& m)
{
    const float values[9] = {m.row0.x, m.row0.y, m.row0.z, m.row1.x, m.row1.y,
                             m.row1.z, m.row2.x, m.row2.y, m.row2.z};
    for (float v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

}  // namespace

bool CPskRagdollAniSkeletonLayout::Read(CBaseStreamIn& stream)
{
    records.clear();
    uint32_t ignored = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, ignored) || !BaseReadCheckedCount(stream, count, kRecordBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        SPskRagdollAniLayoutRecord record;
        if (!ReadRecord(stream, key, record)) {
            records.clear();
            return false;
        }
        records[key] = std::move(record);
    }
    return true;
}

bool CPskRagdollAniSkeletonLayout::GetEntry(int32_t key, SPskRagdollAniLayoutRecord& out) const
{
    const auto found = records.find(key);
    if (found == records.end())
        return false;
    out = found->second;
    return true;
}

bool PskInvertBindRotation(const CMatMatrix33& m, CMatMatrix33& out)
{
    const CMatVector3& a = m.row0;
    const CMatVector3& b = m.row1;
    const CMatVector3& c = m.row2;
    // Columns of the adjugate are the cross products of the rows.
    const CMatVector3 bc = b.Cross(c);
    const CMatVector3 ca = c.Cross(a);
    const CMatVector3 ab = a.Cross(b);
    const float determinant = a.Dot(bc);
    if (determinant == 0.0f || !std::isfinite(determinant)) {
        out = CMatMatrix33::Identity;
        return false;
    }
    const float s = 1.0f / determinant;
    const CMatMatrix33 inverse(CMatVector3(bc.x * s, ca.x * s, ab.x * s), CMatVector3(bc.y * s, ca.y * s, ab.y * s),
                               CMatVector3(bc.z * s, ca.z * s, ab.z * s));
    // A determinant near the smallest floats still overflows.
    if (!IsFinite(inverse)) {
        out = CMatMatrix33::Identity;
        return false;
    }
    out = inverse;
    return true;
}

CPskRagdollAniSkeleton::CPskRagdollAniSkeleton(const CPskRagdoll& ragdollToRead,
                                               const CPskRagdollAniSkeletonLayout& layout)
    : ragdoll(ragdollToRead)
{
    const uint32_t count = layout.GetRecordCount();
    entries.resize(count);
    for (uint32_t key = 0; key < count; ++key) {
        SPskRagdollAniLayoutRecord record;
        layout.GetEntry(int32_t(key), record);
        SPskRagdollAniEntry& entry = entries[key];
        entry.offset = record.offset;
        entry.bindRotation = record.bindRotation;
        PskInvertBindRotation(record.bindRotation, entry.inverseBindRotation);
        for (const auto& [pairKey, value] : record.pairs)
            entry.subEntries[pairKey].value = value;
    }
}

void CPskRagdollAniSkeleton::Update()
{
    const size_t bodyCount = ragdoll.actors.size();
    for (size_t key = 0; key < entries.size(); ++key) {
        SPskRagdollAniEntry& entry = entries[key];
        if (key < bodyCount) {
            const CPskActor* body = ragdoll.actors[key];
            if (body == nullptr)
                continue;
            entry.currentPosition = body->position;
            entry.currentRotation = body->rotation;
        } else {
            const size_t index = key - bodyCount;
            if (index >= ragdoll.joints.size() || ragdoll.joints[index] == nullptr)
                continue;
            // The second body's cached rotation rather than the joint's world
            // frame, which holds the engine's (transposed) form: bones bound
            // to a joint then turn the same way as bones bound to a body.
            const int32_t second = ragdoll.description.joints[index].bodyB;
            const CPskActor* body = second >= 0 && size_t(second) < bodyCount ? ragdoll.actors[size_t(second)] : nullptr;
            if (body == nullptr)
                continue;
            entry.currentPosition = ragdoll.joints[index]->GetGlobalAnchor();
            entry.currentRotation = body->rotation;
        }
        MatMatrix33Multiply(entry.relativeRotation, entry.inverseBindRotation, entry.currentRotation);
    }
}

bool CPskRagdollAniSkeleton::GetEntry(int32_t key, SPskRagdollAniEntry& out) const
{
    const SPskRagdollAniEntry* entry = FindEntry(key);
    if (entry == nullptr) {
        out = SPskRagdollAniEntry();
        return false;
    }
    out = *entry;
    return true;
}
