/*
 * Serialises an ambient section into a byte vector through one memory stream: both counts, then
 * the templates with their nested channels and entries, then the instances. The loops follow the
 * real vectors, while the counts pass through ToolStoredCount, so a claimed count changes the
 * number stored but not the data after it.
 */
#include "tools/sound/ToolAmbientWriter.h"

#include "base/BaseMemoryStream.h"
#include "tools/sound/ToolStoredCount.h"

std::vector<uint8_t> ToolWriteAmbientSection(const SToolAmbientSection& section, bool swapBytes)
{
    CBaseMemoryStreamOut out;
    // Set before the first write so that the two leading counts follow the chosen byte order too.
    out.SetSwapBytes(swapBytes);
    out.WriteUInt32(uint32_t(ToolStoredCount(section.claimedTemplates, section.templates.size())));
    out.WriteUInt32(uint32_t(ToolStoredCount(section.claimedInstances, section.instances.size())));
    for (const SToolAmbientTemplate& t : section.templates) {
        out.WriteUInt8(t.version);
        out.WriteFloat(t.radius);
        out.WriteString(t.name);
        // A version 0 template has no such field, so its channel count directly follows the name.
        if (t.version >= 1)
            out.WriteInt32(t.extraValue);
        // The count is narrowed to one byte: 258 would be stored as 2.
        out.WriteUInt8(uint8_t(ToolStoredCount(t.claimedChannels, t.channels.size())));
        for (const SToolAmbientChannel& c : t.channels) {
            out.WriteUInt8(0);
            out.WriteUInt32(c.flags);
            out.WriteFloat(c.volume);
            out.WriteFloat(c.minDistance);
            out.WriteFloat(c.maxDistance);
            out.WriteFloat(c.minPause);
            out.WriteFloat(c.maxPause);
            out.WriteUInt8(c.selectionMode);
            out.WriteUInt8(c.positionMode);
            out.WriteUInt8(uint8_t(ToolStoredCount(c.claimedEntries, c.entries.size())));
            for (const SToolAmbientEntry& e : c.entries) {
                out.WriteFloat(e.weight);
                out.WriteString(e.fileName);
            }
        }
    }
    for (const SToolAmbientInstance& i : section.instances) {
        out.WriteUInt32(i.id);
        out.WriteString(i.name);
        out.WriteString(i.templateName);
        out.WriteFloat(i.x);
        out.WriteFloat(i.y);
        out.WriteFloat(i.z);
        out.WriteFloat(i.scale);
    }
    // Copies the bytes written so far, since the stream is local and ends with this call.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}
