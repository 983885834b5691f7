/*
 * Serialises a trail record field by field, or returns one record's bytes. The order of the writes
 * is the layout, so moving one shifts what follows.
 */
#include "tools/fendrix/ToolTrailRecord.h"

#include "base/BaseStream.h"

void ToolWriteTrailRecord(CBaseStreamOut& out, const SToolTrailRecord& record)
{
    out.WriteUInt16(record.version);
    ToolWriteElementCommon(out, record.common);
    ToolWriteColorSizeRamp(out, record.ramp);
    ToolWriteLightingLayer(out, record.layer);
    const SToolTrailLook& look = record.look;
    // The look's version is a u32, while the record's own version above is a u16.
    out.WriteUInt32(look.version).WriteUInt32(look.blendMode).WriteString(look.textureName);
    out.WriteUInt32(look.pointCount).WriteFloat(look.pointLifetime);
    for (float v : look.mapping)
        out.WriteFloat(v);
    for (float v : look.offset)
        out.WriteFloat(v);
    out.WriteUInt32(look.flags).WriteFloat(look.widthVariation);
}

std::vector<uint8_t> ToolMakeTrailRecord(const SToolTrailRecord& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) { ToolWriteTrailRecord(out, record); });
}
