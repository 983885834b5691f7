#include "game/KvSystemFrame.h"

#include "game/AudioManager.h"
#include "game/AudioShouting.h"
#include "game/Player.h"
#include "logic/tactical/Player.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "sound/SndObjects.h"
#include "visual/LightScene.h"

namespace Game::Kv {

const std::array<SNpcShoutRow, NPC_SHOUT_ROWS> NPC_SHOUT_TABLE = {{
    {74, 0, "backup"},
    {17, 1, "critical_on_enemy"},
    {1, 2, "critical_condition"},
    {9, 3, "hear_enemy"},
    {0, 4, "hit_by_enemy"},
    {3, 5, "is_dying"},
    {73, 6, "prevent_alert"},
    {8, 7, "spot_enemy"},
    {75, 8, "throw_grenade"},
    {51, 9, "recruited"},
}};

float LightIntensity(const CMatColor& colour)
{
    return (colour.r + colour.g + colour.b) * 0.33333334f;
}

SLevelLightingRecord BuildLevelLighting(const Visual::CLightScene& scene, float gameClock)
{
    SLevelLightingRecord record;
    for (const auto& [name, instance] : scene.Instances()) {
        const Visual::SLightState state = instance->parameter->Evaluate(instance->timeOffset + gameClock);
        Logic::Kv::SSpotLight light;
        light.position = instance->translation;
        // Straight down, turned by the light's orientation.
        const CMatVector3& down = instance->rotation.row1;
        const CMatVector3 direction(-down.x, -down.y, -down.z);
        const float length = direction.Length();
        light.direction = length > 0.0f ? CMatVector3(direction.x / length, direction.y / length, direction.z / length)
                                        : CMatVector3(0.0f, 0.0f, 0.0f);
        light.coneAngle = state.coneAngle;
        light.falloffAngle = state.coneInner;
        light.range = instance->range * state.rangeFactor;
        record.lights.push_back(light);
    }
    const int32_t set = scene.CurrentSet();
    if (set >= 0 && uint32_t(set) < Visual::CLightScene::kSets) {
        const Visual::SLightEnvironment& environment = scene.Environment(uint32_t(set));
        record.sunDirection = environment.vectors[Visual::SLightEnvironment::SunDirection];
        record.sunIntensity = LightIntensity(environment.colours[Visual::SLightEnvironment::Sun]);
        record.ambient = LightIntensity(environment.colours[Visual::SLightEnvironment::Ambient0]);
    }
    return record;
}

void ApplyLevelLighting(const SLevelLightingRecord& record, Logic::Kv::CLevelLighting& lighting)
{
    lighting.ClearLights();
    for (const Logic::Kv::SSpotLight& light : record.lights)
        lighting.AddLight(light);
    lighting.SetSunDirection(record.sunDirection);
    lighting.SetSunIntensity(record.sunIntensity);
    lighting.SetAmbient(record.ambient);
}

CAudioShouting* FindShoutingVoice(const CAudioManager& audio, int32_t characterId)
{
    const auto found = audio.Shoutings().find(characterId);
    return found != audio.Shoutings().end() ? found->second : nullptr;
}

int32_t PlayNpcShout(const CAudioManager& audio, int32_t characterId, const CMatVector3& position,
                     std::span<const int32_t> events)
{
    CAudioShouting* shouting = FindShoutingVoice(audio, characterId);
    if (shouting == nullptr)
        return -1;
    if (shouting->CurrentSound() != nullptr && shouting->CurrentSound()->IsPlaying())
        return -1;
    for (const int32_t event : events) {
        for (const SNpcShoutRow& row : NPC_SHOUT_TABLE) {
            if (row.event == event && shouting->Shout(row.kind, position) > 0.0f)
                return row.kind;
        }
    }
    return -1;
}

std::vector<SFogCircle> CollectFogCircles(
    const std::vector<std::unique_ptr<Logic::Kv::CWorldObjectPlayerSquad>>& squads,
    const std::map<int32_t, std::unique_ptr<Logic::Kv::CWorldObjectLocation>>& locations)
{
    std::vector<SFogCircle> circles;
    auto add = [&circles](const Logic::Kv::CWorldObject& object) {
        const CMatVector2& at = object.GetPosition();
        circles.push_back(SFogCircle{at.x, at.y, object.GetVisibilityRadius() + FOG_CIRCLE_MARGIN});
    };
    for (const auto& squad : squads)
        add(*squad);
    for (const auto& [id, location] : locations) {
        if (location->GetOwner() == 0)
            add(*location);
    }
    return circles;
}

std::map<int32_t, Logic::Kv::CPlayer*> SelectHighlightedPlayers(const std::vector<Logic::Kv::CPlayer*>& alive,
                                                              const std::map<int32_t, CPlayer*>& presentations,
                                                              bool planMode)
{
    std::map<int32_t, Logic::Kv::CPlayer*> selected;
    for (Logic::Kv::CPlayer* player : alive) {
        const int32_t id = player->GetId();
        if (planMode) {
            // A character without a presentation is not shown either.
            const auto found = presentations.find(id);
            if (found == presentations.end() || found->second == nullptr ||
                (found->second->GetStateFlags() & CPlayer::kShown) == 0)
                continue;
        }
        selected[id] = player;
    }
    return selected;
}

}  // namespace Game::Kv
