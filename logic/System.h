// The root of the game rules: the strategic world, the savegame register,
// the character database, the perception table, the player controls and the
// game's random generator, and while a tactical level is loaded its level
// information and level instance. The presentation creates one at start-up,
// has it build, tick, leave and release levels; the application shell saves
// and loads the logic part of a savegame through it.
#pragma once

#include "base/BaseRandom.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicSystem.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/Savegames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseStreamIn;
class CBaseStreamOut;

namespace Logic::Kv {

class CCharacterDatabase;
class CLevelInfo;
class CNetwork;
class CWorld;

// The summary values of a world as the savegame register keeps them.
SSavegameSummary MakeSavegameSummary(const CWorld& world);

class CSystem : public Logic::CSystem, public CLevelCharacterFactory {
public:
    // Every new game starts the generator here, so new games are identical.
    static constexpr uint32_t NEW_GAME_SEED = 0xDEADBEEFu;
    // Objects a level of the rules sorts by category.
    static constexpr uint32_t LEVEL_CATEGORIES = 10;
    static constexpr uint8_t LEVEL_STATE_FORMAT = 4;

    // rootPath ends with a separator (or is empty); so does savegameFolder.
    // Reads the savegame register, the character templates and the
    // perception table; no world exists until NewGame or Load. The network
    // may be null and must outlive the system.
    CSystem(const std::string& rootPath, const std::string& savegameFolder, bool startKit, CNetwork* network);
    ~CSystem() override;

    // The tactical tick; nothing happens while no level instance runs.
    void Update(float dt, bool paused, int step) override;
    Logic::CLevel* CreateLevel(CBaseProgress& progress) override;
    // Drops the level instance, the level information and the level's
    // controls, and the world's characters that lived only for the level.
    void ReleaseLevel() override;

    // A fresh world on the generator reseeded with NEW_GAME_SEED; the start
    // kit is handed out when the system was built with it. A running level
    // is dropped first.
    void NewGame(bool mode);

    // The level instance of the loaded engine level under the name. The
    // name must be bare (no separator, no ".."), as the grid file is read
    // under the system's data path by it: false, and no level, otherwise,
    // and without an engine level.
    bool CreateLevelInstance(const std::string& levelName);
    // Builds a level entered from the strategic map: the time compression
    // comes down to 1, the level's items, regions and route network are
    // laid out and the parties at the level site placed.
    bool StartLevel();

    // Puts the world character of the name into the running level; the
    // side code may change with the character's faction. Null when no
    // player is made (no level or world, a dead character, a character of
    // the player's that is no mercenary).
    CPlayer* CreatePlayerForCharacter(const std::string& name, int32_t& side,
                                      const SCharacterPlacement& placement, int32_t faction) override;
    // A character of the level who accepts an offer joins the player's
    // squad that has a member of the name. False, nothing changed, without
    // a level, a player of the character or a world, or when hiring fails.
    bool RecruitCharacter(CWorldCharacter& character, const std::string& memberName);
    // A character of the level joins (armed) or leaves (unarmed) the
    // militia of the location its AI guards, and is told to change outfit
    // and, unless it just joined, armament, then to reload a part-empty
    // magazine. Every condition is checked before anything changes: false,
    // nothing changed, without a level, a player and an AI control of the
    // character, or without a level side when the membership changes.
    bool UpdateMilitiaMembership(CWorldCharacter& character);
    // The level is left for the strategic map: its level side finishes
    // (the sector's setting captures the level). ReleaseLevel follows; a
    // release without this (a savegame being loaded) captures nothing.
    void LeaveLevel();

    // The logic part of a savegame: a format byte 1, the seed a loaded game
    // continues from (SaveSeed), the world, a has-level byte and, while a
    // level instance runs, its level information and level state (the
    // sector's setting captures the level first). Saving is no move in the
    // game: the running game goes on exactly as it would have unsaved.
    // False without a world.
    bool Save(CBaseStreamOut& stream);
    // The seed Save stores now: the generator's next draw, taken from a
    // copy, so that the generator itself goes on unchanged; the seed it was
    // last seeded with while nothing has been drawn since.
    uint32_t SaveSeed() const;
    // Reads what Save wrote up to the level information; the level state
    // that may follow is left in the stream for StartLevelFromSavegame. A
    // part that is short or damaged refuses the savegame whole: the running
    // world, generator and level information stay as they were. With a
    // level they are kept aside until StartLevelFromSavegame has read the
    // level state, and come back if it fails. A savegame file is best opened
    // optional, so that a short one is refused, not fatal.
    bool Load(CBaseStreamIn& stream);
    // Builds the level instance made by CreateLevelInstance from its data,
    // then reads the level state in place of placing anyone, and finishes
    // it as StartLevel does; what the savegame does not hold then starts
    // as StartUnsaved starts it, from the seed the savegame stored. False
    // when the level state is refused: the level is released and what Load
    // replaced is back.
    bool StartLevelFromSavegame(CBaseStreamIn& stream);

    // Every value of a running level that a savegame does not hold, in one
    // place: a loaded game starts them here, and a game that goes on after
    // a save differs from the loaded one in these alone (applied to it too,
    // the two go on alike):
    // - the generator: seeded with the stored seed (its whole state is not
    //   kept);
    // - the ids of items made from now on: numbered on after the items in
    //   play (a loaded game numbers the items made in play anew, so these
    //   numbers may differ between the two; an item's number only names
    //   it);
    // - a mine's planter and whether it is armed: nobody's, and unarmed
    //   until no character of its side is near, as the sector's setting
    //   brings a mine back;
    // - when each character next looks about, and when each AI character
    //   next decides: drawn again from the generator, in the order of the
    //   controls;
    // - what an AI character's sensor saw since it last thought: dropped;
    // - an AI character's alert state: taken from the player's alert level
    //   and held for its whole time;
    // - its brain's followed groups, grenade flag and call for help: as
    //   built;
    // - what the human side knows: only the doors, containers, piles and
    //   mines the sector's setting marks known, as new;
    // - the combat's commentary and every character's pending events and
    //   remark cool-downs: as a new combat has them;
    // - a tank's turret: searching as at a level's start.
    void StartUnsaved(uint32_t seed);

    // The running level's part of a savegame: the human side with its
    // squads, the AI side with its assignments and posts, the vehicles and
    // the open doors. False without a level instance or when a chunk could
    // not be written.
    bool WriteLevelState(CBaseStreamOut& stream);
    // Reads that part (formats 1 to LEVEL_STATE_FORMAT) into a level
    // instance rebuilt from its data. A damaged block, an id the world does
    // not know, a character or vehicle entered twice, a count beyond the
    // bytes left or a post slot out of range fail; what was read so far
    // stays in the level, which the caller then releases.
    bool ReadLevelState(CBaseStreamIn& stream);

    // A savegame file filled by write (which calls Save for the logic part),
    // entered in the register under the world's summary once it is written
    // whole (CSavegames::WriteSavegame). The slot, or -1 without a world or
    // when the savegame could not be written.
    int32_t WriteSavegame(int32_t key, int32_t slot, const CSavegames::SavegameWriter& write);

    bool GetStartKit() const { return startKit; }
    bool IsNewGameMode() const { return newGameMode; }
    const std::string& GetDataPath() const { return dataPath; }
    CNetwork* GetNetwork() const { return network; }
    CBaseRandom& GetRandom() { return random; }
    CSavegames& GetSavegames() { return savegames; }
    const CSavegames& GetSavegames() const { return savegames; }
    CLevelInfo* GetLevelInfo() const { return levelInfo.get(); }
    CSystemLevelInstance* GetLevelInstance() const { return levelInstance.get(); }
    CCharacterDatabase& GetCharacterDatabase() { return *characterDatabase; }
    const CCharacterDatabase& GetCharacterDatabase() const { return *characterDatabase; }
    CWorld* GetWorld() const { return world.get(); }
    const SNoiseTable& GetPerceptionTable() const { return *perceptionTable; }
    CPlayerControlSet& GetControls() { return controls; }

private:
    // The troop manager's index of the squad stationed at the location, or -1.
    int32_t StationedSquadIndex(int32_t locationId) const;
    // The explosives spots the player had charged are charged again.
    void RearmPlantedCharges(CPlayer& player);
    // The time compression comes down to 1.
    void SlowTimeToOne();
    // The first steps of either level start: time at 1, the level's items,
    // spawn regions and route network, and the army's guards on its paths.
    void LayOutLevel();
    // The last step of either level start: squads, and the level side over the world.
    void FinishLevelStart();

    // What a Load of a savegame with a level replaced, until its level
    // state is read.
    struct SReplacedGame {
        std::unique_ptr<CWorld> world;
        std::unique_ptr<CLevelInfo> levelInfo;
        std::vector<uint8_t> randomState;
        bool newGameMode = false;
        uint32_t seed = 0;
    };
    std::unique_ptr<SReplacedGame> replacedGame;

    bool startKit;
    std::string dataPath;
    CNetwork* network;
    bool newGameMode = false;
    CBaseRandom random;
    CSavegames savegames;
    std::unique_ptr<CLevelInfo> levelInfo;
    std::unique_ptr<CSystemLevelInstance> levelInstance;
    std::unique_ptr<CCharacterDatabase> characterDatabase;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<SNoiseTable> perceptionTable;
    CPlayerControlSet controls;
};

}  // namespace Logic::Kv
