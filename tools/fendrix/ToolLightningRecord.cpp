/*
 * Serialises a lightning element from the shared common part and ramp plus a look of its own, with
 * no particle count or motion part.
 */
#include "tools/fendrix/ToolLightningRecord.h"

#include "base/BaseStream.h"

void ToolWriteLightningRecord(CBaseStreamOut& out, const SToolLightningRecord& record)
{
    out.WriteUInt16(record.version);
    ToolWriteElementCommon(out, record.common);
    ToolWriteColorSizeRamp(out, record.ramp);
    const SToolLightningLook& look = record.look;
    // look.version is stored but does not change which fields follow; pointCount takes one byte
    // where count takes four.
    out.WriteUInt32(look.version).WriteUInt32(look.blendMode).WriteString(look.textureName);
    out.WriteUInt8(look.pointCount);
    out.WriteFloat(look.duration).WriteFloat(look.strikeInterval).WriteFloat(look.travelTime);
    out.WriteUInt32(look.flags).WriteFloat(look.columnWidth).WriteUInt32(look.count);
}

std::vector<uint8_t> ToolMakeLightningRecord(const SToolLightningRecord& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) { ToolWriteLightningRecord(out, record); });
}
