/*
 * Serialises the five parts that particle element records are put together from. A part starts
 * with its own 32-bit version, which decides the optional fields and whether a flag takes one byte
 * or four, so its length depends on that version. ToolMakeParticleRecord gives one part alone as
 * bytes, going through the WriteRecord overloads to the matching writer.
 */
#include "tools/fendrix/ToolParticleRecords.h"

#include "base/BaseStream.h"

#include <cstring>

namespace {

constexpr uint32_t kTextureNameSize = 256;

void WriteFour(CBaseStreamOut& out, const std::array<float, 4>& values)
{
    for (float value : values)
        out.WriteFloat(value);
}

// One overloaded name for the five writers lets the template below pick the right one by record
// type.
void WriteRecord(CBaseStreamOut& out, const SToolParticleCount& record) { ToolWriteParticleCount(out, record); }
void WriteRecord(CBaseStreamOut& out, const SToolParticleLook& record) { ToolWriteParticleLook(out, record); }
void WriteRecord(CBaseStreamOut& out, const SToolColorSizeRamp& record) { ToolWriteColorSizeRamp(out, record); }
void WriteRecord(CBaseStreamOut& out, const SToolLightingLayer& record) { ToolWriteLightingLayer(out, record); }
void WriteRecord(CBaseStreamOut& out, const SToolParticleMotion& record) { ToolWriteParticleMotion(out, record); }

}  // namespace

void ToolWriteParticleCount(CBaseStreamOut& out, const SToolParticleCount& record)
{
    out.WriteUInt32(record.version).WriteUInt32(record.maxCount).WriteFloat(record.lifetime);
    // The flag shrinks from four bytes to one at version 3, taking the part from 16 to 13 bytes.
    if (record.version >= 3)
        out.WriteUInt8(uint8_t(record.flag));
    else
        out.WriteUInt32(record.flag);
}

void ToolWriteParticleLook(CBaseStreamOut& out, const SToolParticleLook& record)
{
    out.WriteUInt32(record.version);
    WriteFour(out, record.varianceHeader);
    out.WriteFloat(record.spinSpeed);
    out.WriteUInt32(ToolEffectCount(record.frameCountOverride, record.frames.size()));
    for (const std::array<float, 4>& frame : record.frames)
        WriteFour(out, frame);
    // The name field has a fixed 256 bytes: a shorter name is padded with zeros, and one of 256 or
    // more is cut and has no zero at its end.
    char name[kTextureNameSize] = {};
    std::memcpy(name, record.textureName.data(),
                record.textureName.size() < kTextureNameSize ? record.textureName.size() : kTextureNameSize);
    out.Write(name, kTextureNameSize);
    out.WriteUInt32(record.blendMode);
    // Version 1 stores no animated field, versions 2 to 4 a word, later ones a byte.
    if (record.version >= 5)
        out.WriteUInt8(uint8_t(record.animated));
    else if (record.version >= 2)
        out.WriteUInt32(record.animated);
    if (record.version >= 3)
        out.WriteUInt32(record.shape);
    if (record.version >= 4)
        out.WriteFloat(record.frameRate);
}

void ToolWriteColorSizeRamp(CBaseStreamOut& out, const SToolColorSizeRamp& record)
{
    out.WriteUInt32(record.version);
    ToolWriteColorKeys(out, record.colorKeys, record.colorKeyCountOverride);
    ToolWriteScalarKeys(out, record.sizeKeys, record.sizeKeyCountOverride);
    WriteFour(out, record.alphaPair);
    WriteFour(out, record.fadeEnvelope);
    // Below version 2 the part ends with the fade envelope.
    if (record.version >= 3)
        out.WriteUInt8(uint8_t(record.ignoreFadeRange));
    else if (record.version == 2)
        out.WriteUInt32(record.ignoreFadeRange);
}

void ToolWriteLightingLayer(CBaseStreamOut& out, const SToolLightingLayer& record)
{
    out.WriteUInt32(record.version);
    // From version 3 two bytes replace two words, so the name starts 6 bytes earlier.
    if (record.version >= 3)
        out.WriteUInt8(uint8_t(record.lit)).WriteUInt8(uint8_t(record.normalMapped));
    else
        out.WriteUInt32(record.lit).WriteUInt32(record.normalMapped);
    out.WriteString(record.normalMapName);
    if (record.version >= 2)
        out.WriteFloat(record.lightValue1).WriteFloat(record.lightValue2);
}

void ToolWriteParticleMotion(CBaseStreamOut& out, const SToolParticleMotion& record)
{
    out.WriteUInt32(record.version);
    for (uint32_t i = 0; i <= 19; ++i)
        out.WriteFloat(record.words[i]);
    // Words 24 to 27 come before 20 to 23, which are left out below version 5. Version 5 takes 4 +
    // 28 x 4 + 4 = 120 bytes, version 1 takes 4 + 24 x 4 + 1 = 101.
    for (uint32_t i = 24; i <= 27; ++i)
        out.WriteFloat(record.words[i]);
    if (record.version >= 5)
        for (uint32_t i = 20; i <= 23; ++i)
            out.WriteFloat(record.words[i]);
    // Here the later versions have the wider flags, the reverse of the other parts.
    if (record.version >= 2)
        out.WriteUInt32(record.flags);
    else
        out.WriteUInt8(uint8_t(record.flags));
}

template <typename Record>
std::vector<uint8_t> ToolMakeParticleRecord(const Record& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) { WriteRecord(out, record); });
}

// The template body is visible in this unit alone, so other units link to these instantiations; a
// new record type needs a WriteRecord overload and a line here.
template std::vector<uint8_t> ToolMakeParticleRecord(const SToolParticleCount&);
template std::vector<uint8_t> ToolMakeParticleRecord(const SToolParticleLook&);
template std::vector<uint8_t> ToolMakeParticleRecord(const SToolColorSizeRamp&);
template std::vector<uint8_t> ToolMakeParticleRecord(const SToolLightingLayer&);
template std::vector<uint8_t> ToolMakeParticleRecord(const SToolParticleMotion&);
