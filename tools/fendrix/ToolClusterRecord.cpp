/*
 * Serialises an emitter cluster as a run of parts in fixed order; the shared writers branch on the
 * version inside their own part, not on the record version.
 */
#include "tools/fendrix/ToolClusterRecord.h"

#include "base/BaseStream.h"

void ToolWriteClusterRecord(CBaseStreamOut& out, const SToolClusterRecord& record)
{
    out.WriteUInt16(record.version);
    ToolWriteElementCommon(out, record.common);
    ToolWriteParticleCount(out, record.count);
    ToolWriteParticleLook(out, record.look);
    ToolWriteColorSizeRamp(out, record.ramp);
    ToolWriteParticleMotion(out, record.motion);
    ToolWriteLightingLayer(out, record.layer);
    // Four words and three floats make 28 bytes, and shape.version is stored without changing this
    // layout.
    out.WriteUInt32(record.shape.version).WriteUInt32(record.shape.memberCount).WriteUInt32(record.shape.flags);
    out.WriteUInt32(record.shape.shape);
    for (float extent : record.shape.extents)
        out.WriteFloat(extent);
}

std::vector<uint8_t> ToolMakeClusterRecord(const SToolClusterRecord& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) { ToolWriteClusterRecord(out, record); });
}
