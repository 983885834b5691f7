// The ragdoll animation skeleton: the elements of a live ragdoll (its bodies,
// then its joints) as transforms a character's bones are driven from. The
// layout, the last part of a character's ".bom" file, gives each element its
// bind offset and bind rotation; the skeleton fetches the elements' current
// world transforms from the physics objects on every update.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <vector>

class CBaseStreamIn;
class CPskRagdoll;

// One element of the layout. The pairs are carried along; nothing blends
// with them.
struct SPskRagdollAniLayoutRecord {
    CMatVector3 offset;
    CMatMatrix33 bindRotation = CMatMatrix33::Zero;
    std::map<int32_t, int32_t> pairs;
};

class CPskRagdollAniSkeletonLayout {
public:
    virtual ~CPskRagdollAniSkeletonLayout() = default;

    // Reads the layout. A count the bytes left cannot hold, or a record cut
    // short, refuses the whole layout: false, and the layout is left empty.
    bool Read(CBaseStreamIn& stream);

    // The whole record, pairs copied, and true; false with out as it was.
    bool GetEntry(int32_t key, SPskRagdollAniLayoutRecord& out) const;

    // A repeated key replaces the earlier record.
    void SetRecord(int32_t key, const SPskRagdollAniLayoutRecord& record) { records[key] = record; }
    const std::map<int32_t, SPskRagdollAniLayoutRecord>& GetRecords() const { return records; }
    uint32_t GetRecordCount() const { return uint32_t(records.size()); }

private:
    std::map<int32_t, SPskRagdollAniLayoutRecord> records;
};

struct SPskRagdollAniSubEntry {
    int32_t value = 0;
    CMatMatrix33 first = CMatMatrix33::Zero;
    CMatMatrix33 second = CMatMatrix33::Zero;
};

// Rotations in row-vector convention, as the actors' caches hold them.
struct SPskRagdollAniEntry {
    CMatVector3 offset;
    CMatMatrix33 bindRotation = CMatMatrix33::Zero;
    // The identity where the bind rotation has no finite inverse.
    CMatMatrix33 inverseBindRotation = CMatMatrix33::Zero;
    CMatMatrix33 currentRotation = CMatMatrix33::Zero;
    // Inverse bind rotation, then current rotation.
    CMatMatrix33 relativeRotation = CMatMatrix33::Zero;
    CMatVector3 currentPosition;
    std::map<int32_t, SPskRagdollAniSubEntry> subEntries;
};

// The inverse by cofactors; false, with out the identity, when the
// determinant is 0 or anything is not finite.
bool PskInvertBindRotation(const CMatMatrix33& rotation, CMatMatrix33& out);

class CPskRagdollAniSkeleton {
public:
    // Entries for keys 0 to (layout record count - 1); a key the layout
    // lacks gets a cleared record.
    CPskRagdollAniSkeleton(const CPskRagdoll& ragdoll, const CPskRagdollAniSkeletonLayout& layout);
    virtual ~CPskRagdollAniSkeleton() = default;
    CPskRagdollAniSkeleton(const CPskRagdollAniSkeleton&) = delete;
    CPskRagdollAniSkeleton& operator=(const CPskRagdollAniSkeleton&) = delete;

    // Keys below the body count follow their body's cached pose; a key k
    // above follows joint k - body count: its global anchor and its second
    // body's cached rotation. An element without a live object keeps what
    // it had.
    void Update();

    // A copy and true, or false with out cleared.
    bool GetEntry(int32_t key, SPskRagdollAniEntry& out) const;
    // The entry in place, or null; keys run from 0 without gaps.
    const SPskRagdollAniEntry* FindEntry(int32_t key) const
    {
        return key >= 0 && uint32_t(key) < entries.size() ? &entries[size_t(key)] : nullptr;
    }
    uint32_t GetEntryCount() const { return uint32_t(entries.size()); }

private:
    const CPskRagdoll& ragdoll;
    std::vector<SPskRagdollAniEntry> entries;  // index = key
};
