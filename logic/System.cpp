/*
 * Drives a game from its strategic world into a running tactical level and back.
 * CreateLevelInstance builds an empty level; StartLevel then fills it from the world and the level
 * data, or StartLevelFromSavegame fills it from a stream whose first part Load has read. Both
 * starts share LayOutLevel and FinishLevelStart, after which Update ticks the level until
 * ReleaseLevel. The world, the level instance and the controls draw on one random generator, so
 * the order of draws is part of the game's state. Wherever a level is dropped, the controls go
 * first, then the instance.
 */
#include "logic/System.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "base/BaseLog.h"
#include "logic/LevelSide.h"
#include "logic/ai/BrainRecords.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicPath.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/World.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldMapSetting.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "navigation/NavMoveEntities.h"

namespace Logic::Kv {
namespace {

// The militia's assignment modes, and the order the change of outfit runs
// under.
constexpr int32_t kMilitiaJoinedMode = 1;
constexpr int32_t kMilitiaLeftMode = 5;
constexpr int32_t kMilitiaOrderBehaviour = 22;
constexpr float kFullMagazine = 0.999f;

}  // namespace

SSavegameSummary MakeSavegameSummary(const CWorld& world)
{
    SSavegameSummary summary;
    // The conversion cuts off the fraction, so the day counts whole days passed: two and a half
    // days of game time give 2.
    summary.gameDay = int32_t(world.GetGameTime() / CWorld::SECONDS_PER_DAY);
    summary.money = world.GetFinancesConst().GetMoney();
    summary.dailyIncome = world.GetDailyIncome();
    summary.troopCount = int32_t(world.GetTroopManager().GetEntries().size());
    summary.deadMercenaries = world.CountDeadMercenaries();
    summary.ownedLocationPercent = world.GetOwnedLocationPercent();
    return summary;
}

// Members are initialised in the order the class declares them, whatever the order here. The data
// path must therefore stay declared before the character database, and both the path and the
// generator before the controls, which are built from them.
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

// The order is spelled out because the members would otherwise go in reverse order of declaration:
// the world and the character database are declared after the level instance, and would be gone
// before it although it was given pointers and references into them.
CSystem::~CSystem()
{
    // The controls point at the combat's players: they go before the level.
    controls.ReleaseLevelControls();
    // The instance reads the level information to its end.
    levelInstance.reset();
    levelInfo.reset();
    // The world draws on the database and the generator to its end.
    replacedGame.reset();
    world.reset();
    characterDatabase.reset();
    perceptionTable.reset();
}

// One tick runs in a fixed order: the combat's preparation, the controls' decisions, movement, the
// combat itself, and last the level side, which so synchronises with the outcome of this tick and
// not of the one before. A paused tick ends after the controls.
void CSystem::Update(float dt, bool paused, int step)
{
    if (levelInstance == nullptr)
        return;
    CCombat& combat = levelInstance->GetCombat();
    combat.PreUpdate();
    // The controls run paused or not: they mark themselves paused and
    // decide what still runs.
    controls.Update(paused, dt, combat);
    if (paused)
        return;
    if (CNavMoveEntities* mover = GetMover())
        mover->Update(dt, float(step));
    combat.Update(dt);
    // There is no level side before FinishLevelStart has run, nor in a level without a world.
    if (CLevelSide* side = levelInstance->GetLevelSide())
        side->Synchronise();
}

Logic::CLevel* CSystem::CreateLevel(CBaseProgress& /*progress*/)
{
    return new Logic::CLevel(GetNavMesh(), LEVEL_CATEGORIES);
}

void CSystem::ReleaseLevel()
{
    // The controls steer the combat's players: they go first.
    controls.ReleaseLevelControls();
    // The combat's players were built on world characters, so the instance has to be gone before
    // the world removes the characters that lived only for the level.
    levelInstance.reset();
    levelInfo.reset();
    if (world != nullptr)
        world->RemoveLevelCharacters();
}

void CSystem::NewGame(bool mode)
{
    // A game set aside by Load is given up here, so that a later failed level start cannot bring
    // it back over the new game.
    replacedGame.reset();
    newGameMode = mode;
    controls.ReleaseLevelControls();
    levelInstance.reset();
    world.reset();
    // The seed is set before the world is built, because the world's constructor may already draw;
    // seeded afterwards, the new world would depend on what was played before.
    random.Seed(NEW_GAME_SEED);
    // The null stream asks for a fresh world; Load passes its stream in the same place.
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
    stream.WriteUInt32(SaveSeed());
    const bool withLevel = levelInstance != nullptr && levelInfo != nullptr;
    if (withLevel) {
        // The capture comes before the first chunk is written, so that whatever is written from
        // the setting holds the level as it stands now.
        if (CWorldMapSetting* setting = levelInstance->GetMapSetting())
            setting->Capture(levelInstance->GetCombat());
    }
    bool saved = CFileObject::WriteChunk(stream, *world);
    stream.WriteUInt8(withLevel ? 1 : 0);
    if (withLevel) {
        // The write stands to the left of && so that it runs even when an earlier chunk failed;
        // the other way round, the short circuit would skip it. The result stays false once one
        // chunk has failed.
        saved = CFileObject::WriteChunk(stream, *levelInfo) && saved;
        saved = WriteLevelState(stream) && saved;
    }
    return saved;
}

uint32_t CSystem::SaveSeed() const
{
    // A generator still standing on its seed (a game loaded and not played
    // on) stores that seed: the loaded game then goes on exactly as this
    // one, and the save of a loaded game gives back its own bytes.
    uint32_t seed = 0;
    if (random.IsFreshlySeeded(seed))
        return seed;
    // Two saves with no draw between them store the same seed, as neither moves the real generator
    // on.
    CBaseRandom next = random;
    return next.NextUInt32();
}

// Everything is read into locals first, and the members change only after the last check has
// passed. That is why a refusal needs no more than dropping the loaded objects and putting the
// generator back.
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
    // The has-level byte must be 0 or 1; a 2, for example, is taken as damage and refuses the
    // savegame.
    if (!loadedWorld->IsLoaded() || !BaseReadChecked(stream, hasLevel) || hasLevel > 1) {
        // The loaded world goes before the generator is restored, since a world may draw on the
        // generator to its end and would disturb a state restored earlier.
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

    // A savegame with a level is whole only once its level state is read.
    std::unique_ptr<SReplacedGame> replaced;
    if (hasLevel == 1) {
        replaced = std::make_unique<SReplacedGame>();
        replaced->world = std::move(world);
        replaced->levelInfo = std::move(levelInfo);
        // The bytes are those taken before the loaded world was built, copied because the buffer
        // they stand in ends with this call.
        replaced->randomState.assign(kept.GetBuffer(), kept.GetBuffer() + kept.Tell());
        replaced->newGameMode = newGameMode;
        replaced->seed = seed;
    }
    // For a savegame without a level this assigns null, which also drops a game kept by an earlier
    // Load. The running world is then destroyed by the assignment below instead of being set
    // aside.
    replacedGame = std::move(replaced);
    newGameMode = false;
    world = std::move(loadedWorld);
    // Seeded after the loaded world is built, so that draws made while building it do not shift
    // the sequence the game goes on with.
    random.Seed(seed);
    if (loadedLevelInfo != nullptr)
        levelInfo = std::move(loadedLevelInfo);
    return true;
}

bool CSystem::StartLevelFromSavegame(CBaseStreamIn& stream)
{
    // Moved into a local, the kept game is used up by this one call: it is either moved back below
    // or destroyed on return.
    std::unique_ptr<SReplacedGame> replaced = std::move(replacedGame);
    bool read = false;
    // Without a level instance, as after CreateLevelInstance refused the name, nothing is read and
    // the call takes the same way back as for a damaged level state.
    if (levelInstance != nullptr) {
        LayOutLevel();
        read = ReadLevelState(stream);
    }
    if (!read) {
        BaseLog("savegame: the level state is refused");
        // The half-built level goes; the game the savegame replaced comes
        // back whole.
        controls.ReleaseLevelControls();
        // The instance holds a pointer to the loaded world and reads the level information, so it
        // goes before either of them is replaced.
        levelInstance.reset();
        levelInfo.reset();
        if (replaced != nullptr) {
            world = std::move(replaced->world);
            levelInfo = std::move(replaced->levelInfo);
            newGameMode = replaced->newGameMode;
            CBaseMemoryStreamIn in(replaced->randomState.data(), uint32_t(replaced->randomState.size()), false,
                                   false);
            // The generator comes last, after the move above has destroyed the loaded world, which
            // could still have drawn from it.
            random.LoadState(in);
        } else if (world != nullptr) {
            world->RemoveLevelCharacters();
        }
        return false;
    }
    // This has to follow the reading of the level state, so that the controls and the level side
    // are finished over the characters it brought back.
    FinishLevelStart();
    // The build drew from the generator since Load seeded it: it starts
    // again from the stored seed.
    StartUnsaved(replaced != nullptr ? replaced->seed : SaveSeed());
    return true;
}

// Leaves a level with nobody placed in it: StartLevel or StartLevelFromSavegame has to follow. On
// a refused name a level that is already running stays untouched, as the check comes before
// anything is dropped.
bool CSystem::CreateLevelInstance(const std::string& levelName)
{
    Logic::CLevel* level = GetLevel();
    // The grid file is found by the name: only a bare one under the
    // system's own data path.
    if (level == nullptr || level->GetNavMesh() == nullptr || !CSystemLevelInstance::IsBareLevelName(levelName)) {
        BaseLog("level: refused level name \"" + levelName + "\"");
        return false;
    }
    // A level still running goes with its controls, which steer its players.
    if (levelInstance != nullptr) {
        controls.ReleaseLevelControls();
        levelInstance.reset();
    }
    // Assigned only once the old instance is gone, because an instance reads its level information
    // to its end.
    levelInfo = std::make_unique<CLevelInfo>(dataPath, levelName, level);
    levelInstance = std::make_unique<CSystemLevelInstance>(network, *levelInfo, dataPath,
                                                           characterDatabase->GetItemTable(), newGameMode, *level,
                                                           world.get(), *perceptionTable, random);
    CCombat& combat = levelInstance->GetCombat();
    CAIArmyController& army = controls.GetArmy();
    // The army controller belongs to the controls, which outlast a level, so it has to be tied to
    // the new combat, the shared command groups and the navigation mesh again for every level.
    combat.AddListener(&army);
    army.BeginLevel(combat);
    army.SetSharedCommandGroups(&controls.GetSharedCommands());
    controls.GetSquadManager().SetNavMesh(level->GetNavMesh());
    return true;
}

bool CSystem::StartLevel()
{
    if (levelInstance == nullptr)
        return false;
    LayOutLevel();
    CSystemLevelInstance& instance = *levelInstance;
    std::vector<SLevelSquad> squads;
    // A sector index of -1 stands for no sector: the squad list then stays empty, and the placing
    // below works from the level's own data.
    if (world != nullptr && instance.GetMapPlacement().sectorIndex != -1) {
        for (const SLevelParty& party : world->CollectLevelParties())
            squads.emplace_back(party);
    }
    // The squads get their paths before anyone is placed, as the template and patrol placing take
    // the same list. This system is passed along as the factory whose CreatePlayerForCharacter
    // makes the players.
    instance.MapSquadPaths(squads);
    instance.PlaceSpecialCharacters(*this);
    instance.PlaceTemplateCharacters(squads, *this);
    instance.PlacePatrolCharacters(squads, *this);
    instance.PlaceVehicles();
    FinishLevelStart();
    return true;
}

// Needs a level instance, which both callers check beforehand. The route network has to be built
// before the army is given a pointer to it for its guards.
void CSystem::LayOutLevel()
{
    SlowTimeToOne();
    CSystemLevelInstance& instance = *levelInstance;
    instance.BuildLevelItems();
    instance.MarkSpawnRegions();
    instance.BuildRouteNetwork();
    controls.GetArmy().SetGuardPaths(&instance.GetCombat().GetRouteNetwork());
}

void CSystem::SlowTimeToOne()
{
    if (world != nullptr) {
        // The compression is halved step by step and not set at once: from 8 it goes to 4, 2 and 1
        // in three calls.
        while (world->GetTimeCompression() > 1)
            world->SetTimeCompression(world->GetTimeCompression() / 2);
    }
}

void CSystem::FinishLevelStart()
{
    // The controls are finished first because the level side is created over them; the army gets
    // its pointer last, once the side exists.
    controls.FinishLevel();
    if (world != nullptr) {
        levelInstance->CreateLevelSide(*world, controls);
        controls.GetArmy().SetLevelSide(levelInstance->GetLevelSide());
    }
}

CPlayer* CSystem::CreatePlayerForCharacter(const std::string& name, int32_t& side,
                                           const SCharacterPlacement& placement, int32_t faction)
{
    if (levelInstance == nullptr || world == nullptr)
        return nullptr;
    CWorldCharacter* character = world->GetOrCreateCharacter(name, faction, side == 5);
    if (character == nullptr || character->HasFlag(CWorldCharacter::FLAG_DEAD))
        return nullptr;
    if (placement.behaviour == 1) {
        const SCharacterTemplate& characterTemplate = character->GetTemplate();
        // A mercenary by template who has no troop entry yet is hired on the spot, at the current
        // game time. The faction is read only after that, in the switch below.
        if (characterTemplate.faction == FACTION_MERCENARIES &&
            world->GetTroopManager().FindEntryByCharacterName(*character) == nullptr)
            world->GetTroopManager().HireCharacter(*character, world->GetGameTime());
        // Turns the faction into the side code handed back to the caller. A neutral character
        // leaves with 7 when the template's gender is 2 and with 6 otherwise; one of faction 4
        // gets 6 whatever the gender and is neutral from then on. Other factions keep the side
        // passed in.
        switch (character->GetFaction()) {
        case FACTION_MERCENARIES:
            if (characterTemplate.faction != FACTION_MERCENARIES)
                return nullptr;
            break;
        case FACTION_ARMY: side = 3; break;
        case 4:
            side = 6;
            character->SetFaction(FACTION_NEUTRAL);
            break;
        case FACTION_NEUTRAL: side = characterTemplate.gender == 2 ? 7 : 6; break;
        default: break;
        }
    }
    CCombat& combat = levelInstance->GetCombat();
    SPlayerPlacement where;
    where.position = placement.position;
    where.angle = placement.heading;
    auto* player = new CPlayer(GetMover(), where, combat, *character, nullptr);
    // The combat takes the player over only when it accepts him; a refused one is still owned here
    // and has to be deleted.
    if (!combat.AddPlayer(player)) {
        delete player;
        return nullptr;
    }
    SBrainBehaviour assignment;
    assignment.role = placement.behaviour;
    assignment.secondValue = placement.squadId;
    assignment.areaId = placement.locationId;
    assignment.points = placement.points;
    // The path's points serve only as a fallback: points given in the placement itself win.
    if (placement.path != nullptr && assignment.points.empty())
        assignment.points = placement.path->points;
    SBrainBehaviourTarget target(placement.post != nullptr ? placement.post->role : BRAIN_PLACE_NONE);
    target.position = placement.position;
    target.facing = placement.heading;
    target.guardPoint = placement.area;
    target.place = placement.post;
    CPlayerControl* control = controls.AddControl(*player, combat, assignment, target);
    // An AI character of a strategic squad keeps the squad's index, by
    // which the level side groups it.
    if (auto* ai = dynamic_cast<CPlayerControlAI*>(control); ai != nullptr && placement.squadId >= 0)
        ai->SetWorldSquadIndex(placement.squadId);
    return player;
}

bool CSystem::RecruitCharacter(CWorldCharacter& character, const std::string& memberName)
{
    if (levelInstance == nullptr || world == nullptr)
        return false;
    CCombat& combat = levelInstance->GetCombat();
    CPlayer* player = combat.FindPlayerByName(character.GetName());
    if (player == nullptr)
        return false;
    // Stays -1 when no squad has a member of that name; the hiring and the new control are still
    // given that value.
    int32_t squadIndex = -1;
    for (const auto& squad : world->GetTroopManager().GetPlayerSquads()) {
        if (squad->HasMemberNamed(memberName)) {
            squadIndex = squad->GetId();
            break;
        }
    }
    // Hiring refuses only a character with a troop entry: checked first, so
    // that the level side may let the character go from its old squad
    // while its old control still tells which.
    if (world->GetTroopManager().FindEntryByCharacterName(character) != nullptr)
        return false;
    CLevelSide* levelSide = levelInstance->GetLevelSide();
    if (const CPlayerControl* old = controls.FindAnyControl(player->GetId()); old != nullptr && levelSide != nullptr)
        levelSide->RemovePlayer(*old);
    if (!world->HireCharacter(character, squadIndex))
        return false;
    // The level side gave up the old control above and takes the new one here, so that it does not
    // hold the character under both.
    CPlayerControl* control = controls.AddLocalControl(*player, combat, squadIndex);
    if (levelSide != nullptr && control != nullptr)
        levelSide->AddPlayer(*control);
    return true;
}

// Finds the squad by identity, not by id: the result is its position in the troop manager's list,
// so the third squad gives 2. An unknown location, one without a stationed squad and a squad not
// in the list all give -1. The world must exist; the caller checks it.
int32_t CSystem::StationedSquadIndex(int32_t locationId) const
{
    const CWorldObjectLocation* location = world->GetWorldMap().GetLocations().FindLocation(locationId);
    const CWorldObjectNPCSquad* squad = location != nullptr ? location->GetStationedSquad() : nullptr;
    const auto& squads = world->GetTroopManager().GetNPCSquads();
    for (size_t i = 0; squad != nullptr && i < squads.size(); ++i) {
        if (squads[i].get() == squad)
            return int32_t(i);
    }
    return -1;
}

bool CSystem::UpdateMilitiaMembership(CWorldCharacter& character)
{
    if (levelInstance == nullptr || world == nullptr)
        return false;
    CCombat& combat = levelInstance->GetCombat();
    CPlayer* player = combat.FindPlayerByName(character.GetName());
    if (player == nullptr || controls.FindAnyControl(player->GetId()) == nullptr)
        return false;
    CAIArmyController& army = controls.GetArmy();
    CPlayerControlAI* control = army.FindControl(player->GetId());
    if (control == nullptr)
        return false;
    const SItemDefinition* held =
        character.GetInventory().GetSlotItemDescription(CWorldCharacterInventory::SLOT_WEAPON, 0);
    const bool armed = held != nullptr && held->kind == ITEM_KIND_WEAPON;
    const bool isMilitia = character.GetFaction() == FACTION_MILITIA;
    // Membership changes only when weapon and faction disagree: an armed outsider joins and an
    // unarmed militiaman leaves, while an armed militiaman or an unarmed outsider just gets the
    // new orders.
    const bool changes = armed != isMilitia;
    CLevelSide* side = levelInstance->GetLevelSide();
    // Every condition before the first change: a refusal leaves the brain
    // and the character's side as they were.
    if (changes && side == nullptr)
        return false;

    if (CBrain* brain = control->GetBrain())
        brain->GetInfo().ResetOrder();
    if (changes) {
        SBrainBehaviour assignment;
        // The current assignment is copied so that the area and the other values survive; only the
        // role is replaced before the brain is set up again.
        if (const SBrainBehaviour* current = control->GetBehaviour())
            assignment = *current;
        const int32_t locationId = assignment.areaId;
        if (armed) {
            world->JoinLocationMilitia(locationId, character);
            // Grouped with the garrison he joined, so the level side follows him.
            control->SetWorldSquadIndex(StationedSquadIndex(locationId));
            side->AddPlayer(*control);
        } else {
            // Ungrouped while he is still militia: the level side keys him by that side.
            side->RemovePlayer(*control);
            control->SetWorldSquadIndex(-1);
            world->LeaveLocationMilitia(locationId, character);
        }
        assignment.role = armed ? kMilitiaJoinedMode : kMilitiaLeftMode;
        army.SetupBrain(assignment, *control, SBrainBehaviourTarget());
    }

    std::deque<CPlayerCommand> commands;
    // Read after the brain has been set up again, so that the commands of the new assignment are
    // kept and the outfit commands are wrapped around them.
    if (CBrain* brain = control->GetBrain())
        commands = brain->GetInfo().order.commands;
    commands.push_front(CPlayerCommand::ConstructChangeOutfit());
    // Pushed to the front after the outfit, the armament comes out ahead of it. A militiaman
    // leaving with a part-empty magazine so gets armament, outfit, the brain's own commands, wait,
    // reload; one who just joined starts with the outfit.
    if (!(changes && armed))
        commands.push_front(CPlayerCommand::ConstructChangeArmament());
    if (character.GetInventory().GetMagazineFillRatio() < kFullMagazine) {
        // The random wait keeps characters ordered at the same moment from all reloading at once.
        // It draws from the game's generator, and only when a reload is due.
        commands.push_back(CPlayerCommand::ConstructWait(float(random.NextFloat())));
        commands.push_back(CPlayerCommand::ConstructReload());
    }
    control->IssueCommands(kMilitiaOrderBehaviour, commands);
    return true;
}

void CSystem::LeaveLevel()
{
    if (levelInstance != nullptr) {
        if (CLevelSide* side = levelInstance->GetLevelSide())
            side->Finish();
    }
}

int32_t CSystem::WriteSavegame(int32_t key, int32_t slot, const CSavegames::SavegameWriter& write)
{
    if (world == nullptr)
        return -1;
    // The summary is complete before the register is called, so it shows the world as it stood
    // before write runs.
    return savegames.WriteSavegame(key, slot, MakeSavegameSummary(*world), write);
}

}  // namespace Logic::Kv
