// Which tactical level is loaded: the logic system's data path, the level's
// name and the origin of its logic level. A savegame holds it (chunk "linf")
// to know which level to rebuild.
#pragma once

#include "logic/world/FileObject.h"
#include "math/MatVector.h"

#include <string>

namespace Logic {
class CLevel;
}

namespace Logic::Kv {

class CLevelInfo : public CFileObject {
public:
    static constexpr uint32_t kTag = MakeFileObjectTag("linf");
    static constexpr uint16_t kVersion = 1;

    // The origin is the minimum corner of the level's bounds; zero without a level.
    CLevelInfo(const std::string& dataPath, const std::string& levelName, const Logic::CLevel* level);
    // Empty, then the chunk; IsLoaded tells whether it was read.
    explicit CLevelInfo(CBaseStreamIn& stream);

    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    bool IsLoaded() const { return loaded; }
    const std::string& GetDataPath() const { return dataPath; }
    const std::string& GetLevelNamePath() const { return levelName; }
    // The file-name part of the level: no directory, no extension.
    std::string GetLevelName() const;
    const CMatVector3& GetOrigin() const { return origin; }

private:
    std::string dataPath;
    std::string levelName;
    CMatVector3 origin;
    bool loaded = false;
};

}  // namespace Logic::Kv
