// Skeletons: the shared, read-only bone hierarchy of a skinned mesh, read
// from the "skeleton" section of a mesh descriptor or reduced from another
// skeleton to some named bones and their ancestors. Bones are found by the
// checksum of their name.
#pragma once

#include "animation/AniArray.h"
#include "base/BaseStream.h"
#include "math/MatMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

struct SAniBoneRecord {
    uint32_t nameHash;  // CBaseChecksum32 of the name's bytes, no case folding
    std::string name;
    int32_t boneIndex;
    std::vector<uint32_t> children;  // in bone order
};

// The checksum that names a bone.
uint32_t AniHashBoneName(const std::string& name);

// A u32 count, then that many u32 values; the count is checked against what
// the stream holds.
bool AniReadU32List(CBaseStreamIn& stream, std::vector<uint32_t>& list);

// A bone matrix carries two integers in its fourth column.
int32_t AniGetParentIndex(const CMatMatrix44& boneMatrix);
int32_t AniGetRecordIndex(const CMatMatrix44& boneMatrix);
void AniSetParentIndex(CMatMatrix44& boneMatrix, int32_t parent);
void AniSetRecordIndex(CMatMatrix44& boneMatrix, int32_t record);

class CAniSkeleton {
public:
    // An empty skeleton.
    CAniSkeleton();
    // Reads a skeleton section; a refused one leaves an empty skeleton.
    explicit CAniSkeleton(CBaseStreamIn& stream);
    // The named bones of the source (names it lacks are skipped) and every
    // ancestor of theirs, each once, parents before children.
    CAniSkeleton(const CAniSkeleton& source, const std::vector<std::string>& boneNames);

    // Reads a skeleton section. Counts, the record count (equal to the bone
    // count), parent indices (each before its bone), and the bone and record
    // indices, which must point at each other, are checked; a refused section
    // leaves an empty skeleton and gives false.
    bool Read(CBaseStreamIn& stream);
    bool IsLoaded() const { return loaded; }

    // The bone index for a name hash, or -1.
    int32_t FindBone(uint32_t hash) const;
    int32_t FindBoneByName(const std::string& name) const;
    void DestroyBones();

    uint32_t GetBoneCount() const { return boneCount; }
    uint8_t GetFlags() const { return flags; }
    // Inverse bind transforms, with the parent and record indices.
    const CMatMatrix44& GetBoneMatrix(uint32_t bone) const { return boneMatrices[bone]; }
    int32_t GetParent(uint32_t bone) const { return AniGetParentIndex(boneMatrices[bone]); }
    const CMatMatrix44& GetBindMatrix(uint32_t bone) const { return bindMatrices[bone]; }
    const CMatMatrix44& GetRootMatrix() const { return rootMatrix; }
    const SAniBoneRecord& GetRecord(uint32_t i) const { return records[i]; }
    const CMatMatrix44* GetBoneMatrices() const { return boneMatrices.Data(); }
    const CMatMatrix44* GetBindMatrices() const { return bindMatrices.Data(); }

private:
    void Reset();
    // Children, name hashes and bind matrices from the bones and records.
    void BuildDerived();

    uint8_t flags = 1;
    uint32_t boneCount = 0;
    CAniArray<CMatMatrix44> boneMatrices;
    std::vector<SAniBoneRecord> records;  // sorted by name hash
    CAniArray<uint32_t> nameHashes;
    CAniArray<CMatMatrix44> bindMatrices;
    CMatMatrix44 rootMatrix;
    bool loaded = false;
};

// Deletes a skeleton made by its loader; null is allowed.
void AniDeleteSkeleton(CAniSkeleton* skeleton);
