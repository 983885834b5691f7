#include "logic/world/FileObject.h"

#include <utility>

namespace Logic::Kv {

bool CFileObject::ReadChunk(CBaseStreamIn& stream, CFileObject& object)
{
    uint32_t storedTag = 0;
    uint16_t storedVersion = 0;
    if (!ReadChunkValue(stream, storedTag) || !ReadChunkValue(stream, storedVersion))
        return false;
    if (storedTag != object.tag)
        return false;
    return object.Load(stream, storedVersion);
}

bool CFileObject::WriteChunk(CBaseStreamOut& stream, const CFileObject& child)
{
    stream.WriteScalar(child.tag);
    stream.WriteScalar(child.version);
    return child.Save(stream);
}

bool ReadChunkCount(CBaseStreamIn& stream, uint32_t& count, uint32_t minElementSize)
{
    uint32_t stored = 0;
    if (!ReadChunkValue(stream, stored))
        return false;
    const uint64_t least = minElementSize == 0 ? 1 : minElementSize;
    if (uint64_t(stored) * least > stream.Available())
        return false;
    count = stored;
    return true;
}

bool ReadChunkString(CBaseStreamIn& stream, std::string& value)
{
    uint32_t length = 0;
    if (!ReadChunkCount(stream, length, 1))
        return false;
    std::string text(length, '\0');
    if (length > 0)
        stream.Read(text.data(), length);
    value = std::move(text);
    return true;
}

}  // namespace Logic::Kv
