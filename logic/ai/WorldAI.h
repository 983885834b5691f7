// The strategic enemy: keeps the army's garrisons filled, sends attack
// waves at the player's locations at intervals that shorten and with
// strength that grows as the player holds more of the map, and answers the
// loss of a location with a counterattack. Its squads are the troop
// manager's NPC squads, its soldiers templates of a level that rises with
// every wave. Its chance comes from the game generator only, so a game
// replays from its seed. A savegame object (tag 'wdai').
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/WorldTroopManager.h"
#include "math/MatVector.h"

#include <cstdint>

class CBaseRandom;

namespace Logic::Kv {

class CWorldLocations;
class CWorldMap;
class CWorldObjectLocation;

class CWorldAI : public CFileObject, public CWorldAIServices {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wdai");
    static constexpr uint16_t VERSION = 3;
    static constexpr int32_t LEVEL_ROWS = 20;
    static constexpr int32_t LEVEL_COLUMNS = 10;
    // Game minutes an attack wave adds to the timer.
    static constexpr uint32_t WAVE_DELAY = 540;

    // The map, generator and troop manager must outlive the AI.
    CWorldAI(CWorldMap& worldMap, CBaseRandom& random, CWorldTroopManager& troopManager);

    // The first location (by id) of function EnemyBase; (0, 0) without one.
    static CMatVector2 FindBasePosition(const CWorldMap& worldMap);
    // The soldier level of a wave row (by waves sent) and column.
    static int32_t GetLevel(uint32_t wavesSent, uint32_t column);

    // Scores the player's locations by income less their defence and the
    // attacks already heading there, over the distance; null when the
    // player holds none.
    CWorldObjectLocation* ChooseTarget(const CMatVector2& start) override;
    // A counterattack sized by the taken location's base income.
    void ReactToConquest(CWorldObjectLocation& location) override;
    // One squad of n soldiers from the base against the best target.
    void SpawnAttackWave(uint32_t soldiers);
    // Once per game minute: the wave timer, and maybe a wave.
    void UpdateMinute();
    // Once per game day: one more soldier, maybe, for each short garrison.
    void UpdateDay();

    const CMatVector2& GetBasePosition() const { return basePosition; }
    uint32_t GetWaveTimer() const { return waveTimer; }
    void SetWaveTimer(uint32_t value) { waveTimer = value; }
    uint32_t GetWaveCount() const { return waveCount; }
    void SetWaveCount(uint32_t value) { waveCount = value; }

    // Version 3: u32 wave count, u32 wave timer; version 2 the count only;
    // version 1 a u32 count of u32 values that are skipped. Both start at 0.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    // r(n): the upper word of n times the generator's next value.
    uint32_t Draw(uint32_t n);

    CMatVector2 basePosition;
    CBaseRandom* random;
    CWorldMap* worldMap;
    CWorldTroopManager* troopManager;
    uint32_t waveTimer = 0;
    uint32_t waveCount = 0;
};

}  // namespace Logic::Kv
