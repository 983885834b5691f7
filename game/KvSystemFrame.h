// The presentation steps of the tactical frame that stand apart from the game
// system's members: the lighting the rules read, the shouts of non-player
// characters, the fog-of-war circles of the strategic map and the characters
// the highlighting is given. The game system's frame calls them with its own
// objects; each works on what it is handed.
#pragma once

#include "game/FogOfWar.h"
#include "logic/tactical/LevelLighting.h"
#include "math/MatColor.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace Logic::Kv {
class CPlayer;
class CWorldObjectLocation;
class CWorldObjectPlayerSquad;
}  // namespace Logic::Kv

namespace Visual {
class CLightScene;
}

namespace Game::Kv {

class CAudioManager;
class CAudioShouting;
class CPlayer;

// What the rules' lighting of a level is filled with every frame.
struct SLevelLightingRecord {
    std::vector<Logic::Kv::SSpotLight> lights;
    CMatVector3 sunDirection;
    float sunIntensity = 0.0f;
    float ambient = 0.0f;
};

// The mean of the three channels, as the rules weigh a colour.
float LightIntensity(const CMatColor& colour);

// Every light of the scene, in the scene's order, sampled at its own time
// offset plus the game clock (a light that is not a spot shines all round),
// then the sun and the ambient light of the scene's current environment.
SLevelLightingRecord BuildLevelLighting(const Visual::CLightScene& scene, float gameClock);
// Replaces what the lighting held.
void ApplyLevelLighting(const SLevelLightingRecord& record, Logic::Kv::CLevelLighting& lighting);

// One row of the shouts: a character event and the shout kind it asks for.
struct SNpcShoutRow {
    int32_t event;
    int32_t kind;
    const char* name;
};
inline constexpr size_t NPC_SHOUT_ROWS = 10;
extern const std::array<SNpcShoutRow, NPC_SHOUT_ROWS> NPC_SHOUT_TABLE;

// The shouting voice of a character id, or null.
CAudioShouting* FindShoutingVoice(const CAudioManager& audio, int32_t characterId);
// The first event, in order, whose shout starts plays it; nothing while the
// character's last shout still plays. The kind that started, or -1.
int32_t PlayNpcShout(const CAudioManager& audio, int32_t characterId, const CMatVector3& position,
                     std::span<const int32_t> events);

// The circles the strategic map's fog clears: one per player squad and one
// per location the player owns, each of the object's sight range plus
// FOG_CIRCLE_MARGIN, at its map position.
inline constexpr float FOG_CIRCLE_MARGIN = 80.0f;
std::vector<SFogCircle> CollectFogCircles(
    const std::vector<std::unique_ptr<Logic::Kv::CWorldObjectPlayerSquad>>& squads,
    const std::map<int32_t, std::unique_ptr<Logic::Kv::CWorldObjectLocation>>& locations);

// The living characters the highlighting is given, by id; in plan mode only
// those whose presentation is shown.
std::map<int32_t, Logic::Kv::CPlayer*> SelectHighlightedPlayers(const std::vector<Logic::Kv::CPlayer*>& alive,
                                                              const std::map<int32_t, CPlayer*>& presentations,
                                                              bool planMode);

}  // namespace Game::Kv
