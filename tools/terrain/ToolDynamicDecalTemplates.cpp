/*
 * Writes a record count and then each decal template field by field into a memory stream, and
 * returns the bytes.
 */
#include "tools/terrain/ToolDynamicDecalTemplates.h"

#include "base/BaseMemoryStream.h"

namespace Tools {

std::vector<uint8_t> DynamicDecalTemplateBytes(const std::vector<SDynamicDecalTemplateRecord>& records, bool swap,
                                               const uint32_t* count)
{
    CBaseMemoryStreamOut out;
    // Set before the first write so that the count follows the chosen byte order too.
    out.SetSwapBytes(swap);
    // The loop ignores the override: a count of 5 with two records still writes two.
    out.WriteUInt32(count ? *count : uint32_t(records.size()));
    for (const SDynamicDecalTemplateRecord& r : records) {
        out.WriteUInt32(r.pass);
        out.WriteString(r.name).WriteString(r.colourTexture).WriteString(r.normalTexture);
        for (const uint32_t value : r.sprite)
            out.WriteUInt32(value);
        out.WriteFloat(r.worldWidth).WriteFloat(r.worldDepth);
        out.WriteUInt8(r.normalFlag);
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace Tools
