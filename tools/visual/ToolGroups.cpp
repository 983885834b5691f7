/*
 * Serialises a groups section field by field into a stream; GroupsBytes does the same into memory
 * and returns the bytes written.
 */
#include "tools/visual/ToolGroups.h"

#include "base/BaseMemoryStream.h"

namespace Tools {

namespace {

void WriteIds(CBaseStreamOut& out, const std::vector<uint32_t>& ids)
{
    out.WriteUInt32(uint32_t(ids.size()));
    for (uint32_t id : ids)
        out.WriteUInt32(id);
}

}  // namespace

void WriteGroups(CBaseStreamOut& out, const SGroupsSection& section)
{
    out.WriteUInt32(section.version);
    // An override changes only the stated number; the loop still writes every group.
    out.WriteUInt32(section.count.value_or(uint32_t(section.groups.size())));
    for (const SGroupWriteRecord& group : section.groups) {
        out.WriteUInt32(group.value);
        out.WriteString(group.name);
        WriteIds(out, group.entityIds);
        WriteIds(out, group.patchIds);
        // This list has no version condition, so version 1 writes three id lists a group, version
        // 2 four and version 3 five.
        WriteIds(out, group.spare[0]);
        if (section.version > 1)
            WriteIds(out, group.spare[1]);
        if (section.version > 2)
            WriteIds(out, group.spare[2]);
    }
}

std::vector<uint8_t> GroupsBytes(const SGroupsSection& section, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    WriteGroups(out, section);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace Tools
