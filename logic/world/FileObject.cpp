#include "logic/world/FileObject.h"

#include <utility>

namespace Logic::Kv {

bool CFileObject::ReadChunk(CBaseStreamIn& stream, CFileObject& object)
{
    uint32_t storedTag = 0;
    uint16_t storedVersion = 0;
    if (!BaseReadChecked(stream, storedTag) || !BaseReadChecked(stream, storedVersion))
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

}  // namespace Logic::Kv
