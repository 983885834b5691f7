/*
 * Serialises an orbiter element, whose path record sits where a cluster has its motion record,
 * between the ramp and the lighting layer.
 */
#include "tools/fendrix/ToolOrbiterRecord.h"

#include "base/BaseStream.h"

void ToolWriteOrbiterRecord(CBaseStreamOut& out, const SToolOrbiterRecord& record)
{
    out.WriteUInt16(record.version);
    ToolWriteElementCommon(out, record.common);
    ToolWriteParticleCount(out, record.count);
    ToolWriteParticleLook(out, record.look);
    ToolWriteColorSizeRamp(out, record.ramp);
    out.WriteUInt32(record.orbit.version);
    // Ten vectors of 16 bytes plus version and flags make 168 bytes, whatever orbit.version says.
    for (const std::array<float, 4>& vector : record.orbit.vectors)
        for (float value : vector)
            out.WriteFloat(value);
    out.WriteUInt32(record.orbit.flags);
    ToolWriteLightingLayer(out, record.layer);
}

std::vector<uint8_t> ToolMakeOrbiterRecord(const SToolOrbiterRecord& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) { ToolWriteOrbiterRecord(out, record); });
}
