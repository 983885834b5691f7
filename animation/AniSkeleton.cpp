/*
 * Loads a bone hierarchy from a stream, or cuts a smaller one out of an existing skeleton, and
 * finds bones by name hash. Bones and records are two arrays in different orders that point at
 * each other: a bone matrix hides its parent and record indices in its fourth column, and a record
 * holds its bone index. Both ways of filling a skeleton end in BuildDerived, which works out child
 * lists, the hash array and the bind matrices, and which needs the indices to be valid already.
 */
#include "animation/AniSkeleton.h"

#include "base/BaseChecksum.h"

#include <bit>

namespace {

// A 4-byte field of a raw block: little-endian whatever the stream's marking.
bool ReadRawMatrix(CBaseStreamIn& stream, CMatMatrix44& matrix)
{
    if (!BaseReadCheckedSpace(stream, 64))
        return false;
    uint8_t bytes[64];
    stream.Read(bytes, 64);
    for (int i = 0; i < 16; ++i) {
        // Shifting the bytes together gives the same value on any host. The bits are then kept
        // unconverted, because some fields are integers: four FF bytes must still read back as -1.
        const uint8_t* p = bytes + 4 * i;
        const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        matrix.m[i / 4][i % 4] = std::bit_cast<float>(bits);
    }
    return true;
}

}  // namespace

uint32_t AniHashBoneName(const std::string& name)
{
    return CBaseChecksum32::Update(0, name.data(), name.size());
}

bool AniReadU32List(CBaseStreamIn& stream, std::vector<uint32_t>& list)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, 4))
        return false;
    // Reached only once the count is accepted, so a refused count leaves the caller's list as it
    // was.
    list.resize(count);
    for (uint32_t& value : list)
        stream.ReadUInt32(value);
    return true;
}

int32_t AniGetParentIndex(const CMatMatrix44& boneMatrix)
{
    // The index is the float's bit pattern, not its value. Parent -1 is a NaN when seen as a
    // float, so this column must be copied and never calculated with.
    return std::bit_cast<int32_t>(boneMatrix.m[0][3]);
}

int32_t AniGetRecordIndex(const CMatMatrix44& boneMatrix)
{
    return std::bit_cast<int32_t>(boneMatrix.m[1][3]);
}

void AniSetParentIndex(CMatMatrix44& boneMatrix, int32_t parent)
{
    boneMatrix.m[0][3] = std::bit_cast<float>(parent);
}

void AniSetRecordIndex(CMatMatrix44& boneMatrix, int32_t record)
{
    boneMatrix.m[1][3] = std::bit_cast<float>(record);
}

CAniSkeleton::CAniSkeleton() = default;

CAniSkeleton::CAniSkeleton(CBaseStreamIn& stream)
{
    // The result is dropped here; callers learn of a refusal through IsLoaded.
    Read(stream);
}

void CAniSkeleton::Reset()
{
    flags = 1;
    boneCount = 0;
    boneMatrices.Clear();
    records.clear();
    nameHashes.Clear();
    bindMatrices.Clear();
    rootMatrix = CMatMatrix44::Identity;
    loaded = false;
}

void CAniSkeleton::DestroyBones()
{
    records.clear();
    records.shrink_to_fit();
}

bool CAniSkeleton::Read(CBaseStreamIn& stream)
{
    // Clearing first means that even the earliest refusal leaves an empty skeleton, whatever was
    // held before.
    Reset();
    uint32_t leading = 0;
    uint32_t n = 0;
    if (!BaseReadChecked(stream, leading) || !BaseReadCheckedCount(stream, n, 64))
        return false;
    boneMatrices.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!ReadRawMatrix(stream, boneMatrices[i])) {
            Reset();
            return false;
        }
    }
    uint32_t r = 0;
    // A record holds at least its hash, bone index, name length and child count.
    if (!BaseReadCheckedCount(stream, r, 16) || r != n) {
        Reset();
        return false;
    }
    records.resize(r);
    // The stored child lists are read to move past them and then discarded; BuildDerived makes
    // them again from the parent indices.
    std::vector<uint32_t> fileChildren;
    for (SAniBoneRecord& record : records) {
        if (!BaseReadChecked(stream, record.nameHash) || !BaseReadChecked(stream, record.boneIndex) ||
            !BaseReadCheckedString(stream, record.name) || !AniReadU32List(stream, fileChildren)) {
            Reset();
            return false;
        }
    }
    uint8_t flagByte = 0;
    if (!ReadRawMatrix(stream, rootMatrix) || !BaseReadChecked(stream, flagByte)) {
        Reset();
        return false;
    }
    // Parents come before their children, and each bone and its record name
    // each other, so that every index below stays inside the arrays.
    for (uint32_t i = 0; i < n; ++i) {
        // Bone 0 can therefore only have parent -1, and bone 3 one of -1 to 2. As each bone's
        // record must name that bone, no two bones share a record, and with equal counts every
        // record is used.
        const int32_t parent = AniGetParentIndex(boneMatrices[i]);
        const int32_t record = AniGetRecordIndex(boneMatrices[i]);
        if (parent < -1 || parent >= int32_t(i) || record < 0 || uint32_t(record) >= n ||
            records[uint32_t(record)].boneIndex != int32_t(i)) {
            Reset();
            return false;
        }
    }
    flags = flagByte;
    boneCount = n;
    BuildDerived();
    loaded = true;
    return true;
}

void CAniSkeleton::BuildDerived()
{
    for (SAniBoneRecord& record : records)
        record.children.clear();
    // Children are kept in the parent's record, not at its bone index, hence the step through the
    // parent's record index. Walking bones upwards leaves each list in ascending order.
    for (uint32_t i = 0; i < boneCount; ++i) {
        const int32_t parent = AniGetParentIndex(boneMatrices[i]);
        if (parent >= 0)
            records[uint32_t(AniGetRecordIndex(boneMatrices[uint32_t(parent)]))].children.push_back(i);
    }
    nameHashes.Resize(uint32_t(records.size()));
    for (uint32_t i = 0; i < records.size(); ++i)
        nameHashes[i] = records[i].nameHash;

    bindMatrices.Resize(boneCount);
    for (uint32_t b = 0; b < boneCount; ++b) {
        const float(&m)[4][4] = boneMatrices[b].m;
        const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                          m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                          m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        CMatMatrix44& out = bindMatrices[b];
        for (int j = 0; j < 3; ++j) {
            // The transposed 3x3 part is the inverse of a rotation, whose determinant is 1. The
            // last row is the old translation, negated and projected on each row: with no
            // rotation, (0, -2, 0) becomes (0, 2, 0).
            out.m[j][0] = m[0][j] / det;
            out.m[j][1] = m[1][j] / det;
            out.m[j][2] = m[2][j] / det;
            out.m[j][3] = 0.0f;
            out.m[3][j] = -(m[3][0] * m[j][0] + m[3][1] * m[j][1] + m[3][2] * m[j][2]) / det;
        }
        out.m[3][3] = 1.0f;
    }
}

int32_t CAniSkeleton::FindBone(uint32_t hash) const
{
    uint32_t lo = 0;
    uint32_t hi = nameHashes.Size();
    // A binary search that needs ascending hashes. Looking for 40 in 10, 20, 30, 40, 50 tries
    // index 2, then 4, then 3. The position found is a record's, so its bone index is returned
    // instead.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (nameHashes[mid] == hash)
            return records[mid].boneIndex;
        if (hash < nameHashes[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    return -1;
}

int32_t CAniSkeleton::FindBoneByName(const std::string& name) const
{
    return FindBone(AniHashBoneName(name));
}

CAniSkeleton::CAniSkeleton(const CAniSkeleton& source, const std::vector<std::string>& boneNames)
{
    flags = source.flags;
    rootMatrix = source.rootMatrix;
    const uint32_t n = source.boneCount;
    std::vector<bool> boneMarked(n, false);
    std::vector<bool> recordMarked(n, false);
    uint32_t count = 0;
    for (const std::string& name : boneNames) {
        // Climbs from the named bone to its root. It stops at a marked bone because that bone's
        // ancestors were marked on an earlier climb, so repeated names and shared ancestors count
        // once.
        for (int32_t b = source.FindBoneByName(name); b >= 0 && !boneMarked[uint32_t(b)];
             b = AniGetParentIndex(source.boneMatrices[uint32_t(b)])) {
            boneMarked[uint32_t(b)] = true;
            recordMarked[uint32_t(AniGetRecordIndex(source.boneMatrices[uint32_t(b)]))] = true;
            ++count;
        }
    }
    boneMatrices.Resize(count);
    records.clear();
    records.reserve(count);
    // Marked records keep their order, so the hashes stay sorted.
    std::vector<int32_t> recordMap(n, -1);
    for (uint32_t i = 0; i < n; ++i) {
        if (!recordMarked[i])
            continue;
        recordMap[i] = int32_t(records.size());
        // The bone index stays -1 until the bone loop below assigns the new one.
        records.push_back(SAniBoneRecord{source.records[i].nameHash, source.records[i].name, -1, {}});
    }
    std::vector<int32_t> boneMap(n, -1);
    uint32_t k = 0;
    for (uint32_t j = 0; j < n; ++j) {
        if (!boneMarked[j])
            continue;
        CMatMatrix44& matrix = boneMatrices[k];
        matrix = source.boneMatrices[j];
        const int32_t record = recordMap[uint32_t(AniGetRecordIndex(matrix))];
        AniSetRecordIndex(matrix, record);
        const int32_t parent = AniGetParentIndex(matrix);
        // Ancestors are marked too and come earlier, so the parent's new index is already known.
        // If bones 0, 2 and 5 are kept they become 0, 1 and 2, and a parent of 2 turns into 1.
        // Roots keep -1.
        if (parent >= 0)
            AniSetParentIndex(matrix, boneMap[uint32_t(parent)]);
        records[uint32_t(record)].boneIndex = int32_t(k);
        boneMap[j] = int32_t(k);
        ++k;
    }
    boneCount = count;
    BuildDerived();
    // Set even when no name matched, which gives a loaded skeleton with no bones.
    loaded = true;
}

void AniDeleteSkeleton(CAniSkeleton* skeleton)
{
    delete skeleton;
}
