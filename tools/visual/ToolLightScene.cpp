/*
 * Serialises a light scene: environments, then light parameters, then instances, then tagged
 * light-map blocks. WriteLightScene drives the small writers for each record, while
 * LightMapBlockBytes builds a block in memory first so that its size can be written ahead of it.
 * Counts and sizes can be made to disagree with the data that follows.
 */
#include "tools/visual/ToolLightScene.h"

#include "base/BaseMemoryStream.h"
#include "tools/visual/ToolLightMapImages.h"

namespace Tools {

namespace {

void WriteFloats(CBaseStreamOut& out, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        out.WriteFloat(values[i]);
}

void WriteEnvironment(CBaseStreamOut& out, const SLightEnvironmentRecord& environment)
{
    for (const auto& colour : environment.colours)
        WriteFloats(out, colour, 3);
    for (const auto& vector : environment.vectors)
        WriteFloats(out, vector, 3);
    for (const std::string& name : environment.textureNames)
        out.WriteString(name);
    out.WriteUInt32(environment.flags);
}

void WriteParameter(CBaseStreamOut& out, const SLightParameterRecord& parameter)
{
    out.WriteUInt8(parameter.kind).WriteUInt8(parameter.coneFlag).WriteUInt32(parameter.setMask);
    out.WriteString(parameter.name);
    // Three sets follow one another, each complete with its colour, range and cone values, rather
    // than all colours first. All three are written whatever setMask holds.
    for (uint32_t s = 0; s < 3; ++s) {
        WriteFloats(out, parameter.colours[s], 3);
        out.WriteFloat(parameter.rangeFactors[s]).WriteFloat(parameter.coneAngles[s]);
        out.WriteFloat(parameter.coneInner[s]).WriteFloat(-7.5f);  // read and dropped
    }
    out.WriteFloat(parameter.speed).WriteFloat(parameter.amplitude);
}

void WriteInstance(CBaseStreamOut& out, const SLightInstanceRecord& instance)
{
    out.WriteUInt16(instance.parameter).WriteUInt16(instance.value).WriteFloat(instance.timeOffset);
    out.WriteString(instance.name);
    WriteFloats(out, instance.translation, 3);
    WriteFloats(out, instance.rotation, 9);
    out.WriteFloat(instance.range).WriteFloat(instance.falloff);
}

std::vector<uint8_t> Bytes(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace

// The layout depends on the version: the flag byte appears from version 3, while the extra data
// and its length appear in version 2 alone.
std::vector<uint8_t> LightMapBlockBytes(const SLightMapBlockRecord& block, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    out.WriteUInt8(block.version).WriteUInt32(uint32_t(block.entries.size()));
    for (const SLightMapRecord& entry : block.entries) {
        out.WriteUInt32(entry.id);
        WriteFloats(out, entry.minimum, 3);
        WriteFloats(out, entry.maximum, 3);
        if (block.version >= 3)
            out.WriteUInt8(entry.flag);
        out.WriteUInt32(uint32_t(entry.image.size()));
        // Both lengths come before both payloads, so this cannot be merged with the write of the
        // extra bytes below.
        if (block.version == 2)
            out.WriteUInt32(uint32_t(entry.extra.size()));
        out.Write(entry.image.data(), uint32_t(entry.image.size()));
        if (block.version == 2)
            out.Write(entry.extra.data(), uint32_t(entry.extra.size()));
    }
    // Trailing bytes beyond the last entry, which the entry count does not cover; they run A5, A4,
    // A7 and so on.
    for (uint32_t i = 0; i < block.spareBytes; ++i)
        out.WriteUInt8(uint8_t(0xA5 ^ i));
    return Bytes(out);
}

void WriteLightScene(CBaseStreamOut& out, const SLightSceneRecord& scene)
{
    // Blocks are built in a separate stream, so the byte order has to be carried over. It can be
    // read only from a memory stream; for other streams the blocks are written unswapped.
    const bool swap = dynamic_cast<CBaseMemoryStreamOut*>(&out) &&
                      static_cast<CBaseMemoryStreamOut&>(out).IsSwapping();
    // A negative override means the real count. The value is stored in one byte, and all
    // environments are written whatever it says.
    out.WriteUInt8(uint8_t(scene.setCountOverride >= 0 ? scene.setCountOverride : int32_t(scene.environments.size())));
    for (const SLightEnvironmentRecord& environment : scene.environments) {
        out.WriteUInt8(environment.slot);
        WriteEnvironment(out, environment);
    }
    out.WriteUInt32(uint32_t(scene.parameters.size()));
    for (const SLightParameterRecord& parameter : scene.parameters)
        WriteParameter(out, parameter);
    out.WriteUInt32(uint32_t(scene.instances.size()));
    for (const SLightInstanceRecord& instance : scene.instances)
        WriteInstance(out, instance);
    for (const SLightMapBlockRecord& block : scene.blocks) {
        const std::vector<uint8_t> bytes = LightMapBlockBytes(block, swap);
        // sizeError shifts only the stated size: a block of 100 bytes with -4 states 96 and still
        // writes 100. The sum is done in 64 signed bits so a negative error works.
        out.WriteUInt8(block.tag).WriteUInt32(uint32_t(int64_t(bytes.size()) + block.sizeError));
        out.Write(bytes.data(), uint32_t(bytes.size()));
    }
}

std::vector<uint8_t> LightSceneBytes(const SLightSceneRecord& scene, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    WriteLightScene(out, scene);
    return Bytes(out);
}

// Four channels at quality 0, so the encoding loses nothing; empty if WriteLightMapImage fails.
std::vector<uint8_t> LightMapRecordImage(uint32_t width, uint32_t height, uint32_t seed)
{
    return WriteLightMapImage(LightMapPixels(ELightMapPattern::HueSweep, width, height, 4, seed), width, height, 4, 0);
}

}  // namespace Tools
