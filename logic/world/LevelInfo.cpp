#include "logic/world/LevelInfo.h"

#include "filesystem/FsSplitPath.h"
#include "logic/level/LogicLevel.h"

namespace Logic::Kv {

CLevelInfo::CLevelInfo(const std::string& dataPath, const std::string& levelName, const Logic::CLevel* level)
    : CFileObject(kTag, kVersion), dataPath(dataPath), levelName(levelName)
{
    if (level != nullptr)
        origin = level->GetBounds().minimum;
    loaded = true;
}

CLevelInfo::CLevelInfo(CBaseStreamIn& stream) : CFileObject(kTag, kVersion)
{
    loaded = ReadChunk(stream, *this);
}

bool CLevelInfo::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    std::string path;
    std::string name;
    CMatVector3 point;
    if (!BaseReadCheckedString(stream, path) || !BaseReadCheckedString(stream, name) || !BaseReadChecked(stream, point.x) ||
        !BaseReadChecked(stream, point.y) || !BaseReadChecked(stream, point.z))
        return false;
    dataPath = std::move(path);
    levelName = std::move(name);
    origin = point;
    return true;
}

bool CLevelInfo::Save(CBaseStreamOut& stream) const
{
    stream.WriteString(dataPath);
    stream.WriteString(levelName);
    stream.WriteFloat(origin.x).WriteFloat(origin.y).WriteFloat(origin.z);
    return true;
}

std::string CLevelInfo::GetLevelName() const
{
    return CFsSplitPath(levelName).fileName;
}

}  // namespace Logic::Kv
