/*
 * Builds animation clips and skeletons as byte arrays. Tracks, keys and bones are gathered first
 * through the Add calls, and Build then lays them out without changing the writer. Counts and
 * names go through the stream, whose byte order `swapped` selects, while key tables and matrices
 * are raw little-endian blocks. Overrides replace only written counts and indexes, so a file can
 * disagree with its own data. Clips and skeletons hash bone names alike, which lets a track's hash
 * match a skeleton's record.
 */
#include "tools/ToolAnimationFiles.h"

#include "base/BaseChecksum.h"
#include "base/BaseMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// A field of a raw block: little-endian whatever the stream's order.
void WriteRaw32(CBaseMemoryStreamOut& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    out.Write(bytes, 4);
}

void WriteRawFloat(CBaseMemoryStreamOut& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    WriteRaw32(out, bits);
}

std::vector<uint8_t> Bytes(const CBaseMemoryStreamOut& out)
{
    // Tell() gives the length, so the stream must still be positioned at its end here.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace

uint32_t ToolBoneHash(const std::string& name)
{
    return CBaseChecksum32::Update(0, name.data(), name.size());
}

uint32_t CToolClipWriter::AddTrack(const std::string& bone, uint32_t channelKind)
{
    return AddTrackByHash(ToolBoneHash(bone), channelKind);
}

uint32_t CToolClipWriter::AddTrackByHash(uint32_t boneHash, uint32_t channelKind)
{
    tracks.push_back(STrack{boneHash, channelKind, {}});
    return uint32_t(tracks.size() - 1);
}

// `track` must be an index that an add call returned; keys keep the order of the calls and are not
// sorted by time.
void CToolClipWriter::AddKey(uint32_t track, float time, const float (&value)[4], const float (&tangent)[4])
{
    SKey key{time, {}, {}};
    std::copy(value, value + 4, key.value);
    std::copy(tangent, tangent + 4, key.tangent);
    tracks[track].keys.push_back(key);
}

void CToolClipWriter::OverrideTrack(uint32_t track, uint32_t firstKey, uint32_t keyCount)
{
    tracks[track].firstKeyOverride = firstKey;
    tracks[track].keyCountOverride = keyCount;
}

std::vector<uint8_t> CToolClipWriter::Build() const
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swapped);
    out.WriteUInt32(uint32_t(tracks.size()));
    uint32_t first = 0;
    for (const STrack& track : tracks) {
        const uint32_t count = uint32_t(track.keys.size());
        WriteRaw32(out, track.firstKeyOverride >= 0 ? uint32_t(track.firstKeyOverride) : first);
        WriteRaw32(out, track.keyCountOverride >= 0 ? uint32_t(track.keyCountOverride) : count);
        WriteRaw32(out, track.channelKind);
        WriteRaw32(out, track.boneHash);
        // Advances by the keys really held, so an override in one track leaves the others' ranges
        // alone: tracks of 2 and 3 keys start at 0 and 2, and the total is 5.
        first += count;
    }
    out.WriteUInt32(keyCountOverride >= 0 ? uint32_t(keyCountOverride) : first);
    // All times come before all values, both in track order, so one key index serves both arrays:
    // key 3 has its time at byte 12 of the first and its eight floats at byte 96 of the second.
    for (const STrack& track : tracks) {
        for (const SKey& key : track.keys)
            WriteRawFloat(out, key.time);
    }
    for (const STrack& track : tracks) {
        for (const SKey& key : track.keys) {
            for (float v : key.value)
                WriteRawFloat(out, v);
            for (float v : key.tangent)
                WriteRawFloat(out, v);
        }
    }
    out.WriteFloat(duration);
    out.WriteUInt32(wrapMode);
    return Bytes(out);
}

uint32_t CToolSkeletonWriter::AddBone(const std::string& name, int32_t parent, const Transform& bind)
{
    SBone bone{name, parent, {}};
    // The inverse of a rigid transform: transposed rotation, -t x R^T.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            bone.inverseBind[i][j] = bind[j][i];
    }
    // Holds only for a rotation without scale. With no rotation, a translation of (1, 2, 3)
    // becomes (-1, -2, -3).
    for (int j = 0; j < 3; ++j)
        bone.inverseBind[3][j] = -(bind[3][0] * bind[j][0] + bind[3][1] * bind[j][1] + bind[3][2] * bind[j][2]);
    bones.push_back(bone);
    return uint32_t(bones.size() - 1);
}

void CToolSkeletonWriter::SetRootMatrix(const float (&matrix)[4][4])
{
    std::memcpy(rootMatrix, matrix, sizeof rootMatrix);
}

std::vector<uint8_t> CToolSkeletonWriter::Build() const
{
    // Records sorted by name hash; each bone carries its record's index.
    std::vector<uint32_t> order(bones.size());
    std::iota(order.begin(), order.end(), 0u);
    // Bones hashing to 30, 10 and 20 give order {1, 2, 0} and recordOf {2, 0, 1}; equal hashes
    // keep the order of adding.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return ToolBoneHash(bones[a].name) < ToolBoneHash(bones[b].name); });
    std::vector<uint32_t> recordOf(bones.size());
    for (uint32_t r = 0; r < order.size(); ++r)
        recordOf[order[r]] = r;

    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swapped);
    out.WriteUInt32(0x00010000);
    out.WriteUInt32(uint32_t(bones.size()));
    for (uint32_t i = 0; i < bones.size(); ++i) {
        const SBone& bone = bones[i];
        const int32_t record = bone.recordOverride >= 0 ? int32_t(bone.recordOverride) : int32_t(recordOf[i]);
        for (int row = 0; row < 4; ++row) {
            for (int c = 0; c < 3; ++c)
                WriteRawFloat(out, bone.inverseBind[row][c]);
            // The fourth column of the first two rows holds integers, the parent and the record
            // index, in place of the matrix's 0; a parent of -1 is written as 0xFFFFFFFF.
            if (row == 0)
                WriteRaw32(out, uint32_t(bone.parent));
            else if (row == 1)
                WriteRaw32(out, uint32_t(record));
            else
                WriteRawFloat(out, row == 3 ? 1.0f : 0.0f);
        }
    }
    out.WriteUInt32(recordCountOverride >= 0 ? uint32_t(recordCountOverride) : uint32_t(bones.size()));
    for (uint32_t r = 0; r < order.size(); ++r) {
        const uint32_t b = order[r];
        out.WriteUInt32(ToolBoneHash(bones[b].name));
        out.WriteInt32(int32_t(b));
        out.WriteString(bones[b].name);
        // Children are listed by bone index, not record index; a bone with a negative parent lands
        // in no list.
        std::vector<uint32_t> children;
        for (uint32_t c = 0; c < bones.size(); ++c) {
            if (bones[c].parent == int32_t(b))
                children.push_back(c);
        }
        out.WriteUInt32(uint32_t(children.size()));
        for (uint32_t child : children)
            out.WriteUInt32(child);
    }
    for (const auto& row : rootMatrix) {
        for (float v : row)
            WriteRawFloat(out, v);
    }
    out.WriteUInt8(flags);
    return Bytes(out);
}
