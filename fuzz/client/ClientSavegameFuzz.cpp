// Whole savegame files through the game's load: the file of a slot the
// savegame register lists, opened optional and checked for the client's
// format byte, then its visual and logic parts, as the client's LoadGame
// reads them. The running game holds a played world. A file refused at
// its start must not have touched it; a logic part the rules refuse must
// leave the same world with the same bytes; an accepted file must play on
// and save again. Seeds are files the game's save wrote.
// fuzz slow: every accepted run loads a whole world and goes back to the
// baseline savegame.
// fuzz max_len: 2097152
#include "base/BaseMemoryStream.h"
#include "client/savegame/ClientSavegameFile.h"
#include "filesystem/FsFileInput.h"
#include "fuzz/logic/FuzzChunkHeaders.h"
#include "fuzz/logic/FuzzLogic.h"
#include "fuzz/logic/FuzzYardKit.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/ToolWorldFiles.h"
#include "tools/navigation/ToolWorldNavMesh.h"
#include "visual/world/VisKvSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

constexpr int32_t kSlot = 0;

SFuzzDataRoot& Folders()
{
    static SFuzzDataRoot folders("dunmarch-client-savegame-fuzz-", +[](const std::string& root) {
        return ToolWriteWorldFixture(root) && ToolWriteWorldNavMesh(root);
    });
    return folders;
}

// The items the fixture's characters carry.
std::unique_ptr<CSystem> MakeSystem()
{
    return FuzzYardKitSystem(Folders());
}

// The slot file the game's save writes now.
std::vector<uint8_t> SaveGame(CSystem& rules, const Visual::Kv::CSystem& visual)
{
    const int32_t slot = rules.WriteSavegame(
        0, -1, [&](CBaseStreamOut& stream) { return Client::WriteSavegameParts(stream, &visual, rules); });
    FuzzCheck(slot >= 0);
    return TestReadDiskFile(rules.GetSavegames().GetSavegamePath(slot));
}

enum class ELoad { kRefusedAtStart, kRefused, kLoaded };

// The game's load of the slot holding the bytes.
ELoad LoadGame(CSystem& rules, Visual::Kv::CSystem& visual, const std::vector<uint8_t>& bytes)
{
    const std::string path = rules.GetSavegames().GetSavegamePath(kSlot);
    FuzzCheck(ToolWriteFile(path, bytes));
    std::unique_ptr<CFsFileInput> file = Client::OpenSavegameFile(path);
    if (file == nullptr)
        return ELoad::kRefusedAtStart;
    return Client::ReadSavegameParts(*file, &visual, rules) ? ELoad::kLoaded : ELoad::kRefused;
}

struct SRunning {
    std::unique_ptr<CSystem> rules = MakeSystem();
    Visual::Kv::CSystem visual{Folders().root, false};
    std::vector<uint8_t> baseline;

    SRunning()
    {
        FuzzQuietLog();
        FuzzPlayANewGame(*rules);
        baseline = SaveGame(*rules, visual);
        FuzzCheck(LoadGame(*rules, visual, baseline) == ELoad::kLoaded);
    }
};

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    FuzzQuietLog();
    std::unique_ptr<CSystem> rules = MakeSystem();
    Visual::Kv::CSystem visual(Folders().root, false);
    rules->NewGame(true);
    seeds.Add("new_game.sav", SaveGame(*rules, visual));
    FuzzPlayANewGame(*rules);
    seeds.Add("played.sav", SaveGame(*rules, visual));
    for (int32_t i = 0; i < 50; ++i)
        rules->GetWorld()->CreateGenericCharacter("Gunman");
    seeds.Add("crowded.sav", SaveGame(*rules, visual));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SRunning running;
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    CSystem& rules = *running.rules;
    const CWorld* world = rules.GetWorld();
    const std::vector<uint8_t> worldBytes = FuzzChunk(*world, false);

    switch (LoadGame(rules, running.visual, std::vector<uint8_t>(data, data + size))) {
    case ELoad::kRefusedAtStart:
        FuzzCheck(size < 2 || data[0] != Client::kSavegameFormat);
        [[fallthrough]];
    case ELoad::kRefused:
        FuzzCheck(rules.GetWorld() == world && FuzzChunk(*world, false) == worldBytes);
        return 0;
    case ELoad::kLoaded:
        FuzzCheck(rules.GetWorld() != nullptr);
        rules.GetWorld()->Update(2.0f);
        {
            CBaseMemoryStreamOut out;
            FuzzCheck(rules.Save(out));
        }
        rules.ReleaseLevel();
        FuzzCheck(LoadGame(rules, running.visual, running.baseline) == ELoad::kLoaded);
        return 0;
    }
    return 0;
}
