// Whole savegame files, loaded the way the game loads one: the bytes are
// the file of a slot the savegame register lists; it is opened optional (a
// short file is refused, not fatal) and the logic system reads its logic
// part. The running game holds a played world with a level. A refused file
// must leave it as it was: the same world with the same bytes, the same
// generator state and the same level information. An accepted file must
// save a logic part that a second system loads and saves again to the
// same bytes; the loaded world then plays on.
// A long campaign's savegame holds some 1,800 characters, 1.2 MB: max_len
// 2 MiB. The largest seed holds 400 generic characters more than the played
// world (making the whole 1,800 takes the seed writer minutes).
// fuzz slow: every run loads a whole savegame into the running game, loads
// what it saves into a second system and goes back to the baseline
// savegame; near max_len that is a world of thousands of characters.
// fuzz max_len: 2097152
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileInput.h"
#include "fuzz/logic/FuzzChunkHeaders.h"
#include "fuzz/logic/FuzzLogic.h"
#include "fuzz/logic/FuzzYardKit.h"
#include "logic/System.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/World.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/ToolWorldFiles.h"
#include "tools/navigation/ToolWorldNavMesh.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

constexpr int32_t kSlot = 0;

// A world's files and a savegame folder, written once per run into a
// folder of the run's own.
SFuzzDataRoot& Folders()
{
    static SFuzzDataRoot folders("dunmarch-savegame-fuzz-", +[](const std::string& root) {
        return ToolWriteWorldFixture(root) && ToolWriteWorldNavMesh(root);
    });
    return folders;
}

// The items the fixture's characters and the start kit carry.
std::unique_ptr<CSystem> MakeSystem()
{
    return FuzzYardKitSystem(Folders(), [](CItemDefinitionTable& table) {
        SItemWeaponData pistol = SItemWeaponData::Defaults(2);
        pistol.calibre = 9;
        pistol.clipSize = 12;
        table.Register(33, CreateWeaponDefinition(33, 0, pistol));
    });
}

std::vector<uint8_t> Saved(CSystem& system)
{
    CBaseMemoryStreamOut out;
    FuzzCheck(system.Save(out));
    return FuzzStreamBytes(out);
}

std::vector<uint8_t> RandomState(const CBaseRandom& random)
{
    CBaseMemoryStreamOut out;
    random.SaveState(out);
    return FuzzStreamBytes(out);
}

// The savegame file of slot 0 as the system writes it, with the level
// information and level state appended when a level is meant.
std::vector<uint8_t> WriteSavegame(CSystem& system, bool withLevel)
{
    const int32_t slot = system.WriteSavegame(0, -1, [&](CBaseStreamOut& stream) { return system.Save(stream); });
    FuzzCheck(slot >= 0);
    std::vector<uint8_t> bytes = TestReadDiskFile(system.GetSavegames().GetSavegamePath(slot));
    if (withLevel) {
        bytes.back() = 1;
        const std::vector<uint8_t> info =
            FuzzChunk(CLevelInfo(system.GetDataPath(), "levels\\harbour\\harbour.lvl", nullptr), false);
        bytes.insert(bytes.end(), info.begin(), info.end());
        bytes.push_back(0xAB);  // the level state, read by the level's build
    }
    return bytes;
}

bool LoadFile(CSystem& system, const std::vector<uint8_t>& bytes)
{
    const std::string path = system.GetSavegames().GetSavegamePath(kSlot);
    FuzzCheck(ToolWriteFile(path, bytes));
    CFsFileInput file(path, true);
    return file.IsOpen() && system.Load(file);
}

// The running game and the savegame it goes back to after each input.
struct SRunning {
    std::unique_ptr<CSystem> system = MakeSystem();
    std::vector<uint8_t> baseline;

    SRunning()
    {
        FuzzQuietLog();
        FuzzPlayANewGame(*system);
        baseline = WriteSavegame(*system, true);
        system->GetSavegames().UpdateEntry(kSlot, MakeSavegameSummary(*system->GetWorld()));
        FuzzCheck(LoadFile(*system, baseline) && system->GetLevelInfo() != nullptr);
    }
};

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    FuzzQuietLog();
    std::unique_ptr<CSystem> system = MakeSystem();
    system->NewGame(true);
    seeds.Add("new_game.dat", WriteSavegame(*system, false));
    FuzzPlayANewGame(*system);
    seeds.Add("played.dat", WriteSavegame(*system, false));
    seeds.Add("played_in_level.dat", WriteSavegame(*system, true));
    for (int32_t i = 0; i < 400; ++i)
        system->GetWorld()->CreateGenericCharacter("Gunman");
    seeds.Add("long_campaign.dat", WriteSavegame(*system, false));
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
    CSystem& system = *running.system;
    const CWorld* world = system.GetWorld();
    const CLevelInfo* levelInfo = system.GetLevelInfo();
    const std::vector<uint8_t> worldBytes = FuzzChunk(*world, false);
    const std::vector<uint8_t> random = RandomState(system.GetRandom());

    if (!LoadFile(system, std::vector<uint8_t>(data, data + size))) {
        FuzzCheck(system.GetWorld() == world && system.GetLevelInfo() == levelInfo);
        FuzzCheck(FuzzChunk(*world, false) == worldBytes && RandomState(system.GetRandom()) == random);
        return 0;
    }
    FuzzCheck(system.GetWorld() != nullptr && !system.IsNewGameMode());
    const std::vector<uint8_t> saved = Saved(system);
    static std::unique_ptr<CSystem> second = MakeSystem();
    CBaseMemoryStreamIn in(saved.data(), uint32_t(saved.size()), false, false);
    FuzzCheck(second->Load(in) && in.IsEnd());
    FuzzCheck(Saved(*second) == Saved(system));
    system.GetWorld()->Update(2.0f);

    // Back to the running game, as the shell releases a level before it loads.
    system.ReleaseLevel();
    FuzzCheck(LoadFile(system, running.baseline));
    return 0;
}
