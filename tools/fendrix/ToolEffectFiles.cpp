/*
 * Turns plain structs into the byte layout of effect files, sound records and point-light records.
 * The Make functions pass a write step to ToolWrittenBytes, which runs it on a memory stream and
 * returns the bytes; an effect file takes such byte vectors as the ready-made records of its
 * entries. Version numbers choose which fields are written, and values a version has no field for
 * are dropped silently. Count overrides change the stored number but not the items that follow.
 */
#include "tools/fendrix/ToolEffectFiles.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"

namespace {

void WriteVector(CBaseStreamOut& out, const CMatVector3& v)
{
    out.WriteFloat(v.x).WriteFloat(v.y).WriteFloat(v.z);
}

}  // namespace

std::vector<uint8_t> ToolWrittenBytes(const std::function<void(CBaseStreamOut&)>& write)
{
    CBaseMemoryStreamOut out;
    write(out);
    // The stream position after the callback is taken as the length, and the bytes are copied out
    // before the stream goes away.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

uint32_t ToolEffectCount(int64_t override, size_t count)
{
    // An override of 0 counts as set: with 3 items, -1 stores 3, 0 stores 0 and 7 stores 7.
    return override >= 0 ? uint32_t(override) : uint32_t(count);
}

void ToolWriteColorKeys(CBaseStreamOut& out, const std::vector<SToolColorKey>& keys, int64_t countOverride)
{
    out.WriteUInt32(ToolEffectCount(countOverride, keys.size()));
    for (const SToolColorKey& key : keys)
        out.WriteFloat(key.r).WriteFloat(key.g).WriteFloat(key.b).WriteFloat(key.t);
}

void ToolWriteScalarKeys(CBaseStreamOut& out, const std::vector<SToolScalarKey>& keys, int64_t countOverride)
{
    out.WriteUInt32(ToolEffectCount(countOverride, keys.size()));
    for (const SToolScalarKey& key : keys)
        out.WriteFloat(key.value).WriteFloat(key.t);
}

void ToolWriteEffectFile(CBaseStreamOut& out, const SToolEffectFile& file)
{
    const uint8_t v = file.version;
    out.WriteUInt8(v);
    if (v >= 2)
        out.WriteFloat(file.duration).WriteFloat(file.scale);
    if (v >= 7)
        out.WriteUInt32(file.effectFlags);
    if (v >= 8)
        out.WriteUInt32(file.reserved);
    out.WriteUInt32(ToolEffectCount(file.elementCountOverride, file.entries.size()));
    for (const SToolEffectEntry& entry : file.entries) {
        out.WriteString(entry.name);
        // From version 6 an entry carries no placement, so position, rotation, startTime and
        // repeatFlag are ignored and the tag comes right after the name.
        if (v <= 5) {
            if (v < 2) {
                // Translation, then an identity 3 x 3 matrix by rows.
                WriteVector(out, entry.position);
                const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                out.WriteArray(identity, 9);
            } else {
                out.WriteFloat(entry.startTime);
                WriteVector(out, entry.position);
            }
            WriteVector(out, entry.rotation);
            if (v >= 4)
                out.WriteUInt8(entry.repeatFlag);
        }
        // Version 5 is the one that has both the placement and the 32-bit tag.
        if (v <= 4)
            out.WriteScalar<int16_t>(entry.type16);
        else
            out.WriteUInt32(entry.tag);
        // The data() of an empty vector may be null, so an empty record makes no call.
        if (!entry.record.empty())
            out.Write(entry.record.data(), uint32_t(entry.record.size()));
        if (v < 2) {
            // The override alters just the stored count; the bytes follow extraCount, 20 per item,
            // in a 0 to 255 pattern that wraps, so 13 items end in 0, 1, 2, 3.
            out.WriteUInt32(ToolEffectCount(entry.extraCountOverride, entry.extraCount));
            for (uint32_t i = 0; i < entry.extraCount * 20; ++i)
                out.WriteUInt8(uint8_t(i));
        }
    }
}

std::vector<uint8_t> ToolMakeEffectFile(const SToolEffectFile& file)
{
    return ToolWrittenBytes([&file](CBaseStreamOut& out) { ToolWriteEffectFile(out, file); });
}

void ToolWriteElementCommon(CBaseStreamOut& out, const SToolElementCommon& common)
{
    out.WriteUInt32(common.version);
    // From version 2 the part takes 36 bytes: two words, two vectors of 12 bytes and a float.
    if (common.version < 2)
        return;
    WriteVector(out, common.rotation);
    WriteVector(out, common.position);
    out.WriteUInt32(common.flags);
    out.WriteFloat(common.startTime);
}

std::vector<uint8_t> ToolMakeSoundRecord(const SToolSoundRecord& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) {
        out.WriteUInt16(record.recordVersion);
        ToolWriteElementCommon(out, record.common);
        out.WriteUInt32(record.listVersion);
        out.WriteFloat(record.minDistance).WriteFloat(record.maxDistance);
        out.WriteUInt32(record.reserved).WriteUInt32(record.selectionMode);
        out.WriteFloat(record.pitchVariation).WriteFloat(record.volumeVariation);
        out.WriteUInt32(ToolEffectCount(record.soundCountOverride, record.sounds.size()));
        for (const SToolSoundEntry& sound : record.sounds) {
            out.WriteFloat(sound.volume);
            // List version 1 stores volume and file, version 2 adds the length between them and
            // version 3 the flags after them.
            if (record.listVersion >= 2)
                out.WriteFloat(sound.length);
            out.WriteString(sound.file);
            if (record.listVersion >= 3)
                out.WriteUInt32(sound.flags);
        }
    });
}

std::vector<uint8_t> ToolMakePointLightRecord(const SToolPointLightRecord& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) {
        out.WriteUInt16(record.recordVersion);
        ToolWriteElementCommon(out, record.common);
        // lookVersion is stored but selects no fields here.
        out.WriteUInt32(record.lookVersion);
        out.WriteFloat(record.duration);
        ToolWriteColorKeys(out, record.colorKeys, record.colorKeyCountOverride);
        ToolWriteScalarKeys(out, record.rangeKeys, record.rangeKeyCountOverride);
    });
}
