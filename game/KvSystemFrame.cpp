/*
 * Carries out the game system's per-frame presentation steps. The free functions compute from
 * their arguments alone, while the CSystem methods fetch the live objects and return early or use
 * a fallback when one is null. Lighting runs from the visual scene through an SLevelLightingRecord
 * into the rules' lighting, and shouts run from event ids through kShoutTable to a character's
 * voice. Items queued by AddWorldViewItems wait in frameItems until CollectWorldViewItems hands
 * them over, so they must be queued before that call to be part of it.
 */
#include "game/KvSystemFrame.h"

#include "display/DspView.h"
#include "game/AudioManager.h"
#include "game/AudioShouting.h"
#include "game/Combat.h"
#include "game/PlayerHighlighter.h"
#include "game/SightCones.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "game/Dynamics.h"
#include "game/FogOfWar.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/Network.h"
#include "game/Player.h"
#include "game/PlayerFeedback.h"
#include "game/WorldView.h"
#include "logic/System.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplay.h"
#include "logic/world/World.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldQuestManager.h"
#include "sound/SndObjects.h"
#include "visual/LightScene.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

namespace Game::Kv {

// Neither number column repeats a value, so a lookup by event id matches one row at most. An event
// without a row makes ShoutFirstEvent move on to the next event.
const CSystem::SShoutRow CSystem::kShoutTable[10] = {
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
};

// The channels weigh the same, so pure green counts no more than pure blue: (0.9, 0.6, 0.3) gives
// 0.6. Nothing is clamped, and channels above 1 carry through to the result.
float LightIntensity(const CMatColor& colour)
{
    return (colour.r + colour.g + colour.b) * 0.33333334f;
}

SLevelLightingRecord BuildLevelLighting(const Visual::CLightScene& scene, float gameClock)
{
    SLevelLightingRecord record;
    for (const auto& [name, instance] : scene.Instances()) {
        // The offset keeps lights that share a parameter out of step: at clock 10, offsets 0 and 2
        // are sampled at 10 and 12.
        const Visual::SLightState state = instance->parameter->Evaluate(instance->timeOffset + gameClock);
        Logic::Kv::SSpotLight light;
        light.position = instance->translation;
        // Straight down, turned by the light's orientation.
        const CMatVector3& down = instance->rotation.row1;
        // An unrotated light has row1 (0, 1, 0) and so points to (0, -1, 0). Normalizing keeps the
        // direction at unit length even if the row carries a scale.
        light.direction = CMatVector3(-down.x, -down.y, -down.z).GetNormalized();
        light.coneAngle = state.coneAngle;
        light.falloffAngle = state.coneInner;
        // The sampled factor scales the placed range, so a range of 10 with a factor of 0.5
        // reaches 5.
        light.range = instance->range * state.rangeFactor;
        record.lights.push_back(light);
    }
    const int32_t set = scene.CurrentSet();
    // With a set out of range the sun intensity and ambient keep their zero defaults, and
    // ApplyLevelLighting then writes those zeros. That differs from a missing scene, where
    // UpdateLightEnvironment leaves both untouched.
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
    // The lights are added one by one, so without this clear those of the previous frame would
    // pile up under the new ones.
    lighting.ClearLights();
    for (const Logic::Kv::SSpotLight& light : record.lights)
        lighting.AddLight(light);
    lighting.SetSunDirection(record.sunDirection);
    lighting.SetSunIntensity(record.sunIntensity);
    lighting.SetAmbient(record.ambient);
}

int32_t ShoutFirstEvent(CAudioShouting& shouting, const CMatVector3& position, std::span<const int32_t> events)
{
    // A character does not talk over itself: while its current sound plays, no event is tried and
    // the caller gets the same -1 as when nothing matched.
    if (shouting.CurrentSound() != nullptr && shouting.CurrentSound()->IsPlaying())
        return -1;
    // The events form the outer loop, so the caller's order sets the priority and the table's
    // order does not.
    for (const int32_t event : events) {
        for (const CSystem::SShoutRow& row : CSystem::kShoutTable) {
            // The id is compared first because Shout has the side effect of starting a sound. A
            // result of 0 or less means it did not start, and the search goes on.
            if (row.eventId == event && shouting.Shout(row.shoutKind, position) > 0.0f)
                return row.shoutKind;
        }
    }
    return -1;
}

std::vector<SFogCircle> CollectFogCircles(
    const std::vector<std::unique_ptr<Logic::Kv::CWorldObjectPlayerSquad>>& squads,
    const std::map<int32_t, std::unique_ptr<Logic::Kv::CWorldObjectLocation>>& locations, float margin)
{
    std::vector<SFogCircle> circles;
    // Squads and locations share this through their common base. An object with radius 30 and a
    // margin of 5 clears 35, and one with radius 0 still clears the margin.
    auto add = [&circles, margin](const Logic::Kv::CWorldObject& object) {
        const CMatVector2& at = object.GetPosition();
        circles.push_back(SFogCircle{at.x, at.y, object.GetVisibilityRadius() + margin});
    };
    for (const auto& squad : squads)
        add(*squad);
    for (const auto& [id, location] : locations) {
        // Owner 0 is the player; locations of other owners clear no fog.
        if (location->GetOwner() == 0)
            add(*location);
    }
    return circles;
}

// The result holds borrowed pointers ordered by id, and if an id came twice the later player would
// win. Outside plan mode the presentations are not consulted at all.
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

// ---- the game system's steps ----

void CSystem::UpdateLightEnvironment(Logic::Kv::CLevelLighting& record)
{
    Visual::CSystem* visual = GetVisualSystem();
    const Visual::CLevel* level = visual != nullptr ? visual->GetLevel() : nullptr;
    const Visual::CLightScene* scene = level != nullptr ? level->GetLightScene() : nullptr;
    if (scene == nullptr) {
        // No lights to hand on; the sun and ambient stay as they were.
        record.ClearLights();
        return;
    }
    // Without a world view the clock is 0, so each light is sampled at its own offset alone.
    const float clock = GetWorldView() != nullptr ? GetWorldView()->GetGameClock() : 0.0f;
    ApplyLevelLighting(BuildLevelLighting(*scene, clock), record);
}

// Needs both the combat presentation and a running level instance of the rules; if either is
// absent, the highlighter is not updated and keeps what it last had.
void CSystem::UpdateHighlights()
{
    if (combat == nullptr || highlighter == nullptr)
        return;
    Logic::Kv::CSystem* rules = GetKvLogicSystem();
    Logic::Kv::CSystemLevelInstance* instance = rules != nullptr ? rules->GetLevelInstance() : nullptr;
    if (instance == nullptr)
        return;
    std::vector<Logic::Kv::CPlayer*> alive;
    instance->GetCombat().CollectAlivePlayers(alive);
    const Logic::Kv::CPlayerControl* focused = mouseControl != nullptr ? mouseControl->GetFocusedControl() : nullptr;
    // The cones and the highlighter below both work from this one selection, so a character
    // filtered out here gets neither.
    const std::map<int32_t, Logic::Kv::CPlayer*> highlighted =
        SelectHighlightedPlayers(alive, combat->GetCharacters(), planMode != 0);
    const CDspView* view = GetWorldView() != nullptr ? GetWorldView()->GetView() : nullptr;
    // Cones are requested in plan mode only, and only for selected characters whose cone is
    // switched on. The request goes out even when that list is empty.
    if (planMode != 0 && sightCones != nullptr && view != nullptr) {
        std::vector<Logic::Kv::CPlayer*> watching;
        for (const auto& [id, player] : highlighted)
            if (sightCones->IsConeShownFor(id))
                watching.push_back(player);
        sightCones->RequestCones(watching, view->frustum);
    }
    // An id of -1 tells the highlighter that no character is focused.
    highlighter->Update(combat->GetCharacters(), highlighted, focused != nullptr ? focused->GetCharacterId() : -1,
                      planMode != 0);
}

// Null covers both a missing audio manager and a character without a voice, so callers need a
// single check.
CAudioShouting* CSystem::FindShoutingVoice(int32_t characterId) const
{
    if (audioManager == nullptr)
        return nullptr;
    const auto found = audioManager->Shoutings().find(characterId);
    return found != audioManager->Shoutings().end() ? found->second : nullptr;
}

// Does nothing when the character has no voice. The kind that started is dropped, so the caller
// cannot tell whether a shout was heard.
void CSystem::PlayNpcShout(int32_t characterId, const CMatVector3& position, const std::vector<int32_t>& events)
{
    if (CAudioShouting* shouting = FindShoutingVoice(characterId))
        ShoutFirstEvent(*shouting, position, events);
}

void CSystem::CollectWorldViewItems(const CDspViewCamera& /*camera*/, std::vector<CWorldViewItem*>& list)
{
    if (combat != nullptr)
        combat->CollectWorldViewItems(list);
    if (sightCones != nullptr)
        list.push_back(sightCones);
    if (dynamics != nullptr)
        list.push_back(dynamics);
    list.insert(list.end(), frameItems.begin(), frameItems.end());
    // Each queued item is handed over once; without the clear it would appear again in the next
    // collection.
    frameItems.clear();
    // Mouse control adds its items last, and in plan mode not at all.
    if (planMode == 0 && mouseControl != nullptr)
        mouseControl->CollectWorldViewItems(list);
}

// The sine is mapped from -1..1 to 0..120, and a full pulse takes about 2.1 units of running time.
// At time 0, b is 60, which gives alpha 220, red and blue 180 and green 255: 0xDCB4FFB4.
uint32_t DragBoxColour(float runningTime)
{
    const uint32_t b = uint32_t((std::sin(runningTime * 3.0f) + 1.0f) * 0.5f * 120.0f);
    // Alpha stays within 200 to 240 and red and blue within 120 to 240, so no channel spills into
    // its neighbour when shifted.
    return ((200u + b / 3u) << 24) | ((120u + b) << 16) | (255u << 8) | (120u + b);
}

void DrawDragBox(CUIDisplay& display, const CMatRect& box, uint32_t colour)
{
    const int16_t w = int16_t(box.GetWidth());
    const int16_t h = int16_t(box.GetHeight());
    const SUIPoint offset{int16_t(box.GetLeft()), int16_t(box.GetTop())};
    // Corners are relative to the box, and the offset moves them into place. The far edges lie at
    // size minus one: a 40 by 20 box at (100, 50) has its bottom edge from (0, 19) to (39, 19),
    // drawn at offset (100, 50).
    const SUIPoint edges[4][2] = {{{0, 0}, {int16_t(w - 1), 0}},
                                  {{0, int16_t(h - 1)}, {int16_t(w - 1), int16_t(h - 1)}},
                                  {{0, 0}, {0, int16_t(h - 1)}},
                                  {{int16_t(w - 1), 0}, {int16_t(w - 1), int16_t(h - 1)}}};
    for (const auto& edge : edges) {
        const SUILineVertex line[2] = {{edge[0], colour}, {edge[1], colour}};
        display.AddLine(0, line, offset);
    }
}

void CSystem::DrawOverlays(const SFeedbackDrawing& drawing)
{
    // This comes before the checks below, so the drag box is drawn even without a combat or a
    // view.
    if (mouseControl != nullptr && mouseControl->IsDragBoxActive())
        DrawDragBox(drawing.desktop.Display(), mouseControl->GetDragBox(), DragBoxColour(runningTime));
    if (combat == nullptr || GetWorldView() == nullptr || GetWorldView()->GetView() == nullptr)
        return;
    const CDspViewCamera& camera = GetWorldView()->GetView()->camera;
    const bool planView = GetWorldView()->IsPlanMode();
    for (const auto& [id, character] : combat->GetCharacters())
        if ((character->GetStateFlags() & CPlayer::kShown) != 0)
            character->GetFeedback().Render(drawing, camera, planView);
}

void CSystem::RenderFogOfWar()
{
    if (fogOfWar == nullptr)
        return;
    const Logic::Kv::CSystem* rules = GetKvLogicSystem();
    const Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    // Before a game exists the fog only grows back.
    std::vector<SFogCircle> circles;
    if (world != nullptr) {
        circles = CollectFogCircles(world->GetTroopManager().GetPlayerSquads(),
                                    world->GetWorldMap().GetLocations().GetLocations(), kFogCircleMargin);
    }
    fogOfWar->Render(circles);
}

// Appends plain pointers without taking ownership or dropping duplicates, so the items must stay
// alive until the collected list has been used.
void CSystem::AddWorldViewItems(const std::vector<CWorldViewItem*>& items)
{
    frameItems.insert(frameItems.end(), items.begin(), items.end());
}

void CSystem::UpdateStrategic(float dt)
{
    Logic::Kv::CSystem* rules = GetKvLogicSystem();
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    if (world == nullptr)
        return;
    world->Update(dt);
    // Runs after the world's update, so events which that update leaves pending are handled in the
    // same step.
    world->GetQuestManager().ProcessPendingEvents(*world, nullptr, nullptr, network);
}

}  // namespace Game::Kv
