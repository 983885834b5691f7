/*
 * Serialises the logic section of a level: version, navigation data, objects and paths, in that
 * order. The section version decides which parts are written and whether a path has a label, while
 * each object carries a record version of its own. Parts that the version leaves out are dropped
 * without notice, even when the section holds them.
 */
#include "tools/ToolLogicSectionWriter.h"

#include "base/BaseMemoryStream.h"

namespace {

void WriteVector(CBaseStreamOut& out, const CMatVector3& v)
{
    out.WriteFloat(v.x).WriteFloat(v.y).WriteFloat(v.z);
}

void WriteObject(CBaseStreamOut& out, const SToolLogicObject& object)
{
    out.WriteUInt8(object.recordVersion);
    // The version byte is already out, so a record below 7 ends after one byte and the next object
    // follows directly.
    if (object.recordVersion < 7)
        return;
    out.WriteUInt32(object.id);
    out.WriteString(object.label);
    out.WriteUInt8(object.volume);
    WriteVector(out, object.position);
    WriteVector(out, object.rotation.row0);
    WriteVector(out, object.rotation.row1);
    WriteVector(out, object.rotation.row2);
    WriteVector(out, object.extents);
    out.WriteString(object.name);
    out.WriteUInt16(object.category).WriteUInt16(object.kind).WriteUInt16(object.value);
    // The six lists are written even when empty, each as a 16-bit count of 0, because nothing else
    // in the record says how many lists there are.
    for (const std::vector<uint32_t>& list : object.idLists) {
        out.WriteUInt16(uint16_t(list.size()));
        for (uint32_t id : list)
            out.WriteUInt32(id);
    }
}

void WritePath(CBaseStreamOut& out, const SToolLogicPath& path, uint32_t version)
{
    out.WriteUInt32(path.value).WriteUInt32(path.id);
    out.WriteString(path.name);
    if (version >= 4)
        out.WriteString(path.label);
    // Both counts come before both arrays, so the points cannot be written until the number of
    // values is known.
    out.WriteUInt32(uint32_t(path.points.size())).WriteUInt32(uint32_t(path.values.size()));
    for (const CMatVector3& point : path.points)
        WriteVector(out, point);
    for (const auto& entry : path.values) {
        out.WriteString(entry.first);
        out.WriteUInt32(entry.second);
    }
}

}  // namespace

void ToolWriteLogicSection(CBaseStreamOut& out, const SToolLogicSection& section)
{
    out.WriteUInt32(section.version);
    // One byte tells whether navigation data follows. No length is written for it, so the end of
    // the block has to be found from the data itself.
    out.WriteUInt8(section.navigationData.empty() ? 0 : 1);
    if (!section.navigationData.empty())
        out.Write(section.navigationData.data(), uint32_t(section.navigationData.size()));
    // Version 1 ends after the navigation data, 2 adds the objects and 3 the paths. Within a
    // version that has them, an empty list still writes its count of 0.
    if (section.version >= 2) {
        out.WriteUInt32(uint32_t(section.objects.size()));
        for (const SToolLogicObject& object : section.objects)
            WriteObject(out, object);
    }
    if (section.version >= 3) {
        out.WriteUInt32(uint32_t(section.paths.size()));
        for (const SToolLogicPath& path : section.paths)
            WritePath(out, path, section.version);
    }
}

std::vector<uint8_t> ToolMakeLogicSection(const SToolLogicSection& section)
{
    CBaseMemoryStreamOut out;
    ToolWriteLogicSection(out, section);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}
