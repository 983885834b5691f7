#include "client/savegame/ClientSavegameFile.h"

#include "base/BaseLog.h"
#include "filesystem/FsFileInput.h"
#include "logic/System.h"
#include "visual/world/VisKvSystem.h"

namespace Client {

std::unique_ptr<CFsFileInput> OpenSavegameFile(const std::string& path)
{
    std::unique_ptr<CFsFileInput> file = CFsFileInput::OpenIfPresent(path);
    if (file == nullptr) {
        BaseLog("Game: no savegame " + path + ", the game goes on");
        return nullptr;
    }
    uint8_t format = 0;
    if (file->Available() >= 2)
        file->ReadUInt8(format);
    if (!file->IsOpen() || format != kSavegameFormat) {
        BaseLog("Game: " + path + " is no savegame of this game, the game goes on");
        return nullptr;
    }
    return file;
}

bool ReadSavegameParts(CBaseStreamIn& stream, Visual::Kv::CSystem* visual, Logic::Kv::CSystem& rules)
{
    if (visual != nullptr) {
        visual->Load(stream);
    } else {
        uint8_t ignored = 0;
        stream.ReadUInt8(ignored);
    }
    return rules.Load(stream);
}

bool WriteSavegameParts(CBaseStreamOut& stream, const Visual::Kv::CSystem* visual, Logic::Kv::CSystem& rules)
{
    stream.WriteUInt8(kSavegameFormat);
    if (visual != nullptr)
        visual->Save(stream);
    else
        stream.WriteUInt8(Visual::Kv::CSystem::kSaveVersion);
    return rules.Save(stream);
}

}  // namespace Client
