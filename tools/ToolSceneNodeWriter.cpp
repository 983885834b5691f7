/*
 * Writes a scene node record field by field to a stream, or through a memory stream to a byte
 * vector.
 */
#include "tools/ToolSceneNodeWriter.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"

namespace tool {

void WriteSceneNodeRecord(CBaseStreamOut& out, const SSceneNodeRecord& record)
{
    out.Write(&record.version, 1);
    out.WriteArray(record.translation, 3);
    out.WriteArray(record.rotation, 9);
    out.WriteArray(record.bounds, 6);
    out.WriteUInt32(record.flags);
    // A version 1 record ends after the flags, and its shadowExtent is dropped.
    if (record.version >= 2) {
        out.WriteFloat(record.shadowExtent);
    }
}

std::vector<uint8_t> SceneNodeRecordBytes(const SSceneNodeRecord& record, bool swapped)
{
    CBaseMemoryStreamOut out;
    // Set before writing, since it affects only later writes.
    out.SetSwapBytes(swapped);
    WriteSceneNodeRecord(out, record);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace tool
