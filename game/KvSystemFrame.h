// The parts of the game system's presentation steps that work on what they
// are handed: the lighting the rules read, the shouts of non-player
// characters, the strategic map's fog-of-war circles and the characters the
// highlighting is given.
#pragma once

#include "game/FogOfWar.h"
#include "logic/tactical/LevelLighting.h"
#include "math/MatColor.h"
#include "math/MatRect.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

class CUIDisplay;

namespace Logic::Kv {
class CPlayer;
class CWorldObjectLocation;
class CWorldObjectPlayerSquad;
}  // namespace Logic::Kv

namespace Visual {
class CLightScene;
}

namespace Game::Kv {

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

// The first event, in order, whose shout starts plays it; nothing while the
// character's last shout still plays. The kind that started, or -1.
int32_t ShoutFirstEvent(CAudioShouting& shouting, const CMatVector3& position, std::span<const int32_t> events);

// The circles the strategic map's fog clears: one per player squad and one
// per location the player owns, each of the object's sight range plus
// the margin, at its map position.
std::vector<SFogCircle> CollectFogCircles(
    const std::vector<std::unique_ptr<Logic::Kv::CWorldObjectPlayerSquad>>& squads,
    const std::map<int32_t, std::unique_ptr<Logic::Kv::CWorldObjectLocation>>& locations, float margin);

// The living characters the highlighting is given, by id; in plan mode only
// those whose presentation is shown.
std::map<int32_t, Logic::Kv::CPlayer*> SelectHighlightedPlayers(const std::vector<Logic::Kv::CPlayer*>& alive,
                                                              const std::map<int32_t, CPlayer*>& presentations,
                                                              bool planMode);

// The drag box's colour (0xAARRGGBB): its green full, its red, blue and
// alpha pulsing with the running time.
uint32_t DragBoxColour(float runningTime);
// The box's four edges as lines of the UI display.
void DrawDragBox(CUIDisplay& display, const CMatRect& box, uint32_t colour);

}  // namespace Game::Kv
