#include "logic/System.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "logic/level/LogicLevel.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/World.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldTroopManager.h"

namespace Logic::Kv {

SSavegameSummary MakeSavegameSummary(const CWorld& world)
{
    SSavegameSummary summary;
    summary.gameDay = int32_t(world.GetGameTime() / CWorld::SECONDS_PER_DAY);
    summary.money = world.GetFinancesConst().GetMoney();
    summary.dailyIncome = world.GetDailyIncome();
    summary.troopCount = int32_t(world.GetTroopManager().GetEntries().size());
    summary.deadMercenaries = world.CountDeadMercenaries();
    summary.ownedLocationPercent = world.GetOwnedLocationPercent();
    return summary;
}

CSystem::CSystem(const std::string& rootPath, const std::string& savegameFolder, bool startKit, CNetwork* network)
    : Logic::CSystem(rootPath),
      startKit(startKit),
      dataPath(rootPath),
      network(network),
      random(NEW_GAME_SEED),
      savegames(savegameFolder),
      characterDatabase(std::make_unique<CCharacterDatabase>(dataPath)),
      perceptionTable(std::make_unique<SNoiseTable>()),
      controls(random, dataPath)
{
    ReadPerceptionNoise(dataPath, *perceptionTable);
}

CSystem::~CSystem()
{
    levelInfo.reset();
    // The world draws on the database and the generator to its end.
    world.reset();
    characterDatabase.reset();
    perceptionTable.reset();
}

void CSystem::Update(float /*dt*/, bool /*paused*/, int /*step*/)
{
    // The tactical tick belongs to the level instance; without one there is
    // nothing to run.
}

Logic::CLevel* CSystem::CreateLevel(CBaseProgress& /*progress*/)
{
    return new Logic::CLevel(GetNavMesh(), LEVEL_CATEGORIES);
}

void CSystem::ReleaseLevel()
{
    levelInfo.reset();
    controls.ReleaseLevelControls();
    if (world != nullptr)
        world->RemoveLevelCharacters();
}

void CSystem::NewGame(bool mode)
{
    newGameMode = mode;
    controls.ReleaseLevelControls();
    world.reset();
    random.Seed(NEW_GAME_SEED);
    world = std::make_unique<CWorld>(dataPath, *characterDatabase, random, network, nullptr);
    if (startKit)
        world->GiveStartKit();
}

bool CSystem::Save(CBaseStreamOut& stream)
{
    if (world == nullptr)
        return false;
    const uint8_t format = 1;
    stream.Write(&format, 1);
    // The saved game and the running one continue from the same seed.
    const uint32_t seed = random.NextUInt32();
    stream.WriteUInt32(seed);
    random.Seed(seed);
    const bool saved = CFileObject::WriteChunk(stream, *world);
    // No level instance runs here, so no level follows.
    stream.WriteUInt8(0);
    return saved;
}

bool CSystem::Load(CBaseStreamIn& stream)
{
    uint8_t format = 0;
    uint32_t seed = 0;
    if (!BaseReadChecked(stream, format) || !BaseReadChecked(stream, seed))
        return false;

    // Building the world may draw from the generator; a refused savegame
    // must leave the running game's sequence as it was.
    CBaseMemoryStreamOut kept;
    random.SaveState(kept);
    auto restoreRandom = [&] {
        CBaseMemoryStreamIn in(kept.GetBuffer(), kept.Tell(), false, false);
        random.LoadState(in);
    };

    auto loadedWorld = std::make_unique<CWorld>(dataPath, *characterDatabase, random, network, &stream);
    uint8_t hasLevel = 0;
    if (!loadedWorld->IsLoaded() || !BaseReadChecked(stream, hasLevel) || hasLevel > 1) {
        loadedWorld.reset();
        restoreRandom();
        return false;
    }
    std::unique_ptr<CLevelInfo> loadedLevelInfo;
    if (hasLevel == 1) {
        loadedLevelInfo = std::make_unique<CLevelInfo>(stream);
        if (!loadedLevelInfo->IsLoaded()) {
            loadedWorld.reset();
            restoreRandom();
            return false;
        }
    }

    newGameMode = false;
    world = std::move(loadedWorld);
    random.Seed(seed);
    if (loadedLevelInfo != nullptr)
        levelInfo = std::move(loadedLevelInfo);
    return true;
}

int32_t CSystem::WriteSavegame(int32_t key, int32_t slot, const CSavegames::SavegameWriter& write)
{
    if (world == nullptr)
        return -1;
    return savegames.WriteSavegame(key, slot, MakeSavegameSummary(*world), write);
}

}  // namespace Logic::Kv
