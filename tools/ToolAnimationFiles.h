// Writers of animation data for tests: clips (".caf") and the "skeleton"
// section of mesh descriptors, in the animation runtime's formats. A writer
// marked for swapping writes the scalars byte-swapped and the raw blocks
// (track and key records, matrices) little-endian, as a swapped file holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The checksum that names a bone in clips and skeletons.
uint32_t ToolBoneHash(const std::string& name);

class CToolClipWriter {
public:
    // Returns the track's index. Channel kind 0 translation, 1 rotation.
    uint32_t AddTrack(const std::string& bone, uint32_t channelKind);
    uint32_t AddTrackByHash(uint32_t boneHash, uint32_t channelKind);
    // Keys go in time order; the track's keys lie back to back in the file.
    void AddKey(uint32_t track, float time, const float (&value)[4], const float (&tangent)[4]);

    void SetDuration(float seconds) { duration = seconds; }
    void SetWrapMode(uint32_t mode) { wrapMode = mode; }
    void SetSwapped(bool swap) { swapped = swap; }
    // The first key and key count stored for a track instead of its own.
    void OverrideTrack(uint32_t track, uint32_t firstKey, uint32_t keyCount);
    // The key count stored instead of the real one.
    void OverrideKeyCount(uint32_t count) { keyCountOverride = int64_t(count); }

    std::vector<uint8_t> Build() const;

private:
    struct SKey {
        float time;
        float value[4];
        float tangent[4];
    };
    struct STrack {
        uint32_t boneHash;
        uint32_t channelKind;
        std::vector<SKey> keys;
        int64_t firstKeyOverride = -1;
        int64_t keyCountOverride = -1;
    };
    std::vector<STrack> tracks;
    float duration = 1.0f;
    uint32_t wrapMode = 0;
    bool swapped = false;
    int64_t keyCountOverride = -1;
};

class CToolSkeletonWriter {
public:
    // A rigid bind transform (bone space to model space): three rotation rows
    // and a translation row. The file stores its inverse.
    using Transform = float[4][3];

    // Returns the bone's index; parents go first (-1 for the root's children).
    uint32_t AddBone(const std::string& name, int32_t parent, const Transform& bind);

    void SetSwapped(bool swap) { swapped = swap; }
    void SetFlags(uint8_t value) { flags = value; }
    void SetRootMatrix(const float (&matrix)[4][4]);
    // Stored values instead of the bone's own, for tests of the reader.
    void OverrideParent(uint32_t bone, int32_t parent) { bones[bone].parent = parent; }
    void OverrideRecordIndex(uint32_t bone, int32_t record) { bones[bone].recordOverride = record; }
    void OverrideRecordCount(uint32_t count) { recordCountOverride = int64_t(count); }

    std::vector<uint8_t> Build() const;

private:
    struct SBone {
        std::string name;
        int32_t parent;
        float inverseBind[4][3];
        int64_t recordOverride = -1;
    };
    std::vector<SBone> bones;
    float rootMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    uint8_t flags = 1;
    bool swapped = false;
    int64_t recordCountOverride = -1;
};
