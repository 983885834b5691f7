// The game system's frame steps on the yard entered through the real rules,
// physics and visual system: the lights handed to the rules' lighting, the
// fog of war over the strategic map and the strategic frame's clock.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseExit.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "filesystem/FsFileSystem.h"
#include "game/Combat.h"
#include "game/AudioManager.h"
#include "game/Dynamics.h"
#include "game/EntityManager.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalDefinitions.h"
#include "game/GroundManager.h"
#include "game/Player.h"
#include "game/PlayerAnimator.h"
#include "game/SightCones.h"
#include "game/Vehicle.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/System.h"
#include "logic/tactical/Vehicle.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "visual/VisEntity.h"
#include "game/FogOfWar.h"
#include "game/WorldMarker.h"
#include "game/KvSystem.h"
#include "game/KvSystemFrame.h"
#include "game/Level.h"
#include "game/WorldView.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/LevelLighting.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolYardGame.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainWorld.h"

#include <cmath>
#include <vector>

namespace {

// The tests drive two halves of one game: rules, where fighting, doors and damage happen, and
// game, which presents them. A test usually enters the yard, changes the rules or calls a listener
// method directly, lets Tick run where the result arrives with a frame, and then reads the
// presentation. SetUp only starts the game; the level is entered by the tests that need it,
// because some check the state without one.
class KvSystemFrameYardTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so it has to be
        // asked for here; otherwise the game would be started on a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(StartSilentGame());
    }
};

// The ground's own record of a laid mark: the height range it was laid in.
const PatchGround::CDynamicDecal* Placed(const Game::Ground::IManager& ground,
                                         const Game::Ground::DynamicDecal::CDecal& decal)
{
    // Null while there is no terrain world or it has no store of dynamic decals, so callers assert
    // on the result before reading it.
    if (ground.GetWorld() == nullptr || ground.GetWorld()->GetDynamicDecals() == nullptr)
        return nullptr;
    // The decal's current instance is the key under which the terrain keeps the mark, which makes
    // it possible to check the height range that was really laid and not only the decal's
    // template.
    return ground.GetWorld()->GetDynamicDecals()->Find(uint32_t(decal.GetCurrentInstance()));
}

TEST_F(KvSystemFrameYardTest, AFrameHandsTheYardsLightsToTheRulesAtTheGameClock)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    const Visual::CLightScene* scene = game->GetVisualSystem()->GetLevel()->GetLightScene();
    ASSERT_NE(scene, nullptr);
    // With no lights the comparison below would pass without checking anything.
    ASSERT_FALSE(scene->Instances().empty());
    const Logic::Kv::CLevelLighting& lighting = rules->GetLevelInstance()->GetCombat().GetLighting();
    for (int32_t frame = 0; frame < 3; ++frame) {
        // The late update sees the clock before the frame moves it on.
        const float clock = game->GetWorldView()->GetGameClock();
        game->Tick(0.25f, 100000.0f, frame, 0);
        // The expected values come from the same builder that KvSystemFrameTest checks against
        // worked numbers. What is tested here is the handing over: that it happens in each frame,
        // with the right scene and the right clock.
        const Game::Kv::SLevelLightingRecord expected = Game::Kv::BuildLevelLighting(*scene, clock);
        ASSERT_EQ(lighting.GetLights().size(), expected.lights.size()) << frame;
        for (size_t i = 0; i < expected.lights.size(); ++i) {
            EXPECT_EQ(lighting.GetLights()[i].position.x, expected.lights[i].position.x) << frame;
            EXPECT_FLOAT_EQ(lighting.GetLights()[i].range, expected.lights[i].range) << frame;
            EXPECT_FLOAT_EQ(lighting.GetLights()[i].coneAngle, expected.lights[i].coneAngle) << frame;
        }
    }
    // If the clock stood still, the loop would have compared the same sample three times.
    EXPECT_GT(game->GetWorldView()->GetGameClock(), 0.0f) << "the clock moved, so the lights were sampled anew";
}

TEST_F(KvSystemFrameYardTest, TheDynamicsAndTheTutorialMarkerComeWithTheConfigsAndGoBeforeTheFrameItems)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Game::Kv::CDynamics* dynamics = game->GetDynamics();
    ASSERT_NE(dynamics, nullptr);
    // Compared by address: the dynamics must work with the managers of the level that was entered,
    // not with separate ones.
    EXPECT_EQ(dynamics->GetWaterManager(), &game->GetLevel()->GetWaterManager());
    EXPECT_EQ(dynamics->GetMoveEffectManager(), &game->GetLevel()->GetMoveEffectManager());
    ASSERT_EQ(game->GetTutorialMarkers().size(), 1u);
    EXPECT_EQ(game->GetTutorialMarkers()[0]->GetKind(), Game::Kv::CWorldMarker::KIND_TUTORIAL);

    // The marker is queued as a frame item, which gives the collection below something that
    // belongs at its very end.
    game->AddWorldViewItems({game->GetTutorialMarkers()[0]});
    // The combat presentation's characters, vehicles and items go first.
    ASSERT_NE(game->GetCombat(), nullptr);
    std::vector<Game::CWorldViewItem*> combatItems;
    // The combat's items are gathered separately and serve as the head of the expected list, so
    // the test does not depend on how many the yard has.
    game->GetCombat()->CollectWorldViewItems(combatItems);
    EXPECT_FALSE(combatItems.empty());
    std::vector<Game::CWorldViewItem*> expected = combatItems;
    ASSERT_NE(game->GetSightCones(), nullptr);
    // The order is part of the contract and is compared exactly: combat items, sight cones,
    // dynamics, then the frame items.
    expected.push_back(game->GetSightCones());
    expected.push_back(dynamics);
    expected.push_back(game->GetTutorialMarkers()[0]);
    std::vector<Game::CWorldViewItem*> items;
    game->CollectWorldViewItems(CDspViewCamera(), items);
    EXPECT_EQ(items, expected);
    items.clear();
    game->CollectWorldViewItems(CDspViewCamera(), items);
    // Only the marker disappears at the second collection. Frame items are handed out once, while
    // the combat, the sight cones and the dynamics add themselves again at each call.
    expected.pop_back();
    EXPECT_EQ(items, expected) << "the frame items were emptied";
    game->Tick(0.25f, 100000.0f, 1, 0);
}

TEST_F(KvSystemFrameYardTest, TheHudEffectFlagIsSetWhileTheLevelsCombatIsNotOutOfCombat)
{
    game->Tick(0.25f, 100000.0f, 0, 0);
    EXPECT_EQ(game->hudEffect, 0) << "no level";
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Logic::Kv::CCombat& combat = rules->GetLevelInstance()->GetCombat();
    // A combat that is always quiet would never count as fighting, and the expectations after it
    // would mean nothing.
    ASSERT_FALSE(combat.IsAlwaysQuiet());
    // Restarting the quiet timer is what puts the combat back into the fighting state without a
    // shot having to be fired.
    combat.ResetQuietTimer();
    game->Tick(0.25f, 100000.0f, 1, 0);
    ASSERT_FALSE(combat.IsOutOfCombat());
    EXPECT_EQ(game->hudEffect, 1);
    int32_t frame = 2;
    // The bound keeps the test from hanging if the combat never becomes quiet: 398 frames of 0.25
    // s are 99.5 s of play. The assertion after the loop tells the two ways out apart.
    while (!combat.IsOutOfCombat() && frame < 400)
        game->Tick(0.25f, 100000.0f, frame++, 0);
    ASSERT_TRUE(combat.IsOutOfCombat());
    // The loop ends as soon as the rules are quiet, which may be after the flag was set in that
    // same frame. One more frame begins with the quiet state, so the flag must follow it.
    game->Tick(0.25f, 100000.0f, frame++, 0);
    EXPECT_EQ(game->hudEffect, 0) << "out of combat";

    // The flag is raised again first; otherwise the 0 after unloading could simply be left over
    // from the quiet phase.
    combat.ResetQuietTimer();
    game->Tick(0.25f, 100000.0f, frame++, 0);
    ASSERT_EQ(game->hudEffect, 1);
    game->UnloadLevel();
    EXPECT_EQ(game->hudEffect, 0) << "the level is gone";
}

TEST_F(KvSystemFrameYardTest, TheStrategicFrameRunsTheWorldClockAndTheFogRenders)
{
    // The strategic world exists without a level, so this test does not enter the yard.
    Logic::Kv::CWorld& world = *rules->GetWorld();
    world.SetTimeCompression(1);
    const uint32_t before = world.GetGameTime();
    // One real second is a game minute at compression 1.
    game->UpdateStrategic(0.5f);
    EXPECT_EQ(world.GetGameTime(), before + 30);
    // A step of zero must leave the clock exactly where it is, with no smallest step added.
    game->UpdateStrategic(0.0f);
    EXPECT_EQ(world.GetGameTime(), before + 30) << "an open overlay window holds the map";

    ASSERT_NE(game->GetFogOfWar(), nullptr);
    game->RenderFogOfWar();
    // The clear of the fog that was pending has to be carried out by a single render.
    EXPECT_FALSE(game->GetFogOfWar()->IsClearPending());
}

}  // namespace

// ---- the combat presentation on the yard ----

TEST_F(KvSystemFrameYardTest, TheYardEnteredPresentsEveryCharacterWithItsListenerAndPlacesItsVehicles)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Game::Kv::CCombat* combat = game->GetCombat();
    ASSERT_NE(combat, nullptr);
    const Logic::Kv::CCombat& logic = rules->GetLevelInstance()->GetCombat();
    // The loop further down would prove nothing on an empty map. Equal sizes together with a find
    // for every id mean that there is one presentation for each character and no spare one.
    ASSERT_FALSE(logic.GetPlayers().empty());
    ASSERT_EQ(combat->GetCharacters().size(), logic.GetPlayers().size());
    for (const auto& [id, player] : logic.GetPlayers()) {
        Game::Kv::CPlayer* shown = combat->FindCharacter(id);
        ASSERT_NE(shown, nullptr) << id;
        EXPECT_EQ(&shown->GetLogicPlayer(), player);
        const auto& listeners = player->GetListeners();
        // Exactly one entry: with none the presentation would hear nothing from the rules, and
        // with two it would be told of each event twice.
        EXPECT_EQ(std::count(listeners.begin(), listeners.end(), shown), 1) << id;
        // The replayed motion put the presentation where the rules stand it.
        EXPECT_FLOAT_EQ(shown->GetPosition().x, player->GetPosition().x) << id;
        EXPECT_FLOAT_EQ(shown->GetPosition().z, player->GetPosition().z) << id;
        EXPECT_FALSE(shown->GetAnimator().HasDeathRagdoll()) << "settled before play: " << id;
    }
    EXPECT_EQ(combat->FindCharacter(-1), nullptr);

    ASSERT_FALSE(logic.GetVehicles().empty());
    ASSERT_EQ(combat->GetVehicles().size(), logic.GetVehicles().size());
    int32_t tanks = 0;
    for (const auto& [id, vehicle] : logic.GetVehicles()) {
        const auto found = combat->GetVehicles().find(id);
        ASSERT_NE(found, combat->GetVehicles().end()) << id;
        // The kind is chosen by the rules' vehicle and shows in the class of the presentation, so
        // the comparison goes both ways: a tank must be a CVehicleTank and another vehicle must
        // not.
        const bool tank = dynamic_cast<Game::Kv::CVehicleTank*>(found->second) != nullptr;
        EXPECT_EQ(tank, vehicle->GetKind() == Logic::Kv::CVehicle::KIND_TANK) << id;
        tanks += tank ? 1 : 0;
        // Placed at the rules' position.
        EXPECT_FLOAT_EQ(found->second->GetHullTransform().row3.x, vehicle->GetPosition().x) << id;
        EXPECT_FLOAT_EQ(found->second->GetHullTransform().row3.z, vehicle->GetPosition().z) << id;
    }
    // Makes sure the tank side of the check above was reached at least once.
    EXPECT_GT(tanks, 0);

    // A frame: the own characters show the number of their squad, except
    // those of the mouse control's current squad (the first), the others
    // none; the queues the characters filled are drained. The last member
    // of the first squad leaves for a second squad of its own.
    Logic::Kv::CPlayerSquadManager& squadManager = rules->GetControls().GetSquadManager();
    ASSERT_GT(squadManager.GetSquadCount(), 0u);
    Logic::Kv::CPlayerSquad* current = squadManager.GetSquadByIndex(0);
    ASSERT_GE(current->members.size(), 2u);
    // Kept before the pop, since the same member is put into the second squad below.
    Logic::Kv::CPlayerControl* leaving = current->members.back();
    current->members.pop_back();
    Logic::Kv::CPlayerSquad* second = squadManager.GetOrCreateSquad(current->id + 1);
    second->members.push_back(leaving);
    // Membership is recorded in two places, the squad's member list and the squad id of the
    // control. Both are changed, so that the rules see one consistent squad whichever they read.
    leaving->SetSquadId(second->id);
    for (const auto& [id, shown] : combat->GetCharacters()) {
        // A number that no squad here should give. It must be overwritten for every character,
        // including those expected to end at -1, so a frame that merely skips them is noticed.
        shown->GetFeedback().SetSquadNumber(99);
        // One entry in each queue, so that finding them empty after the frame shows they were
        // drained and not that they were never filled.
        shown->GetSoundQueue().push_back(0);
        shown->GetEventQueue().push_back(Logic::Kv::CPlayerEvent(8, 0.0f));
    }
    game->Tick(0.1f, 100000.0f, 1, 0);
    const Logic::Kv::CPlayerSquadManager& squads = rules->GetControls().GetSquadManager();
    int32_t numbered = 0;
    for (const auto& [id, shown] : combat->GetCharacters()) {
        const Logic::Kv::CPlayer& player = shown->GetLogicPlayer();
        const Logic::Kv::CPlayerSquad* squad = squads.FindSquadOfPlayer(player);
        // Worked through: the member who left gets current->id + 1, those still in the first squad
        // get -1 because it is the current one, and characters of another faction or without a
        // squad get -1 as well.
        const int32_t expected = player.GetFaction() == 0 && squad != nullptr && squad != current ? squad->id : -1;
        EXPECT_EQ(shown->GetFeedback().GetSquadNumber(), expected) << id;
        numbered += expected >= 0 ? 1 : 0;
        EXPECT_TRUE(shown->GetSoundQueue().empty()) << id;
        EXPECT_TRUE(shown->GetEventQueue().empty()) << id;
    }
    EXPECT_EQ(numbered, 1) << "the member of the second squad";
    EXPECT_LT(numbered, int32_t(combat->GetCharacters().size())) << "and the others";

    // The rules tell of a removed character (once they have deleted it):
    // its presentation goes; an id without one changes nothing.
    const int32_t first = logic.GetPlayers().begin()->first;
    const size_t count = combat->GetCharacters().size();
    combat->OnPlayerRemoved(first);
    EXPECT_EQ(combat->FindCharacter(first), nullptr);
    EXPECT_EQ(combat->GetCharacters().size(), count - 1);
    // The same id a second time and an id that never existed are both harmless, so the caller need
    // not know whether a presentation is there.
    combat->OnPlayerRemoved(first);
    combat->OnPlayerRemoved(-7);
    EXPECT_EQ(combat->GetCharacters().size(), count - 1);
    game->UnloadLevel();
    // Asked through the game, because the local combat pointer must not be used once the level is
    // unloaded.
    EXPECT_EQ(game->GetCombat(), nullptr);
}

TEST_F(KvSystemFrameYardTest, ADoorOpeningTurnsItsLeafOverTheMotionAndBlendsItsGroundMarkToTheCap)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Logic::Kv::CCombat& logic = rules->GetLevelInstance()->GetCombat();
    std::vector<Logic::Kv::CCombatItemDoor*> doors;
    logic.CollectDoors(doors);
    ASSERT_EQ(doors.size(), 1u);
    Logic::Kv::CCombatItemDoor& door = *doors[0];
    ASSERT_EQ(door.GetState(), Logic::Kv::CCombatItemDoor::STATE_CLOSED);
    Game::CEntity* leafEntity = game->GetLevel()->FindEntity(ToolYardGame::kDoorLeafKey);
    ASSERT_NE(leafEntity, nullptr);
    Visual::CStaticEntity* leaf = leafEntity->GetVisual();
    ASSERT_NE(leaf, nullptr);
    // The rules' own motion for leaving the closed state gives the turn and the duration, and
    // everything expected below is derived from it and not from fixed numbers.
    const Logic::Kv::SCombatItemMotion motion =
        door.GetMotion(Logic::Kv::CCombatItemDoor::STATE_CLOSED, Logic::Kv::CCombatItemDoor::STATE_MOVING,
                       int32_t(ToolLevelFixture::kDoorLeafObjectId));
    // A turn of more than 1 radian puts the halfway point above 0.5, far outside the tolerance of
    // 0.05, so a leaf that has not moved or has already arrived would fail there.
    ASSERT_GT(std::fabs(motion.rotation.y), 1.0f);
    ASSERT_GT(motion.duration, 0.3f);
    // Taken before the state changes; later angles are measured from here, because the leaf need
    // not stand at zero when closed.
    const float start = leaf->GetPose().rotation.y;

    door.SetState(Logic::Kv::CCombatItemDoor::STATE_OPEN, -1);
    EXPECT_EQ(leaf->GetQueuedActionCount(), 1u);
    // Read before a frame runs, while the blend still has its full duration.
    const auto& blends = game->GetLevel()->GetGroundManager().GetBlends();
    ASSERT_EQ(blends.size(), 1u) << "the door's ground mark; level decals " << game->GetLevel()->GetGroundManager().GetLevelDecals().size()
                                  << " links " << door.GetGroundLinks().size();
    // Opening aims at 1, but the blend is held at 0.97, and it runs as long as the leaf's motion,
    // so the mark on the ground and the leaf finish together.
    EXPECT_FLOAT_EQ(blends.front().target, 0.97f) << "an opening (1) capped";
    EXPECT_FLOAT_EQ(blends.front().duration, motion.duration);
    EXPECT_EQ(blends.front().flag, 1);

    // Halfway through the motion the leaf has turned half its way.
    const float half = motion.duration * 0.5f;
    game->Tick(half, 100000.0f, 1, 0);
    // The remainder brings the difference into -pi to pi, so an angle that wrapped does not spoil
    // it. From 3.0 to -2.5 the plain difference is -5.5, and the remainder gives 0.783. This holds
    // for turns of up to half a circle.
    const float turned = std::remainder(leaf->GetPose().rotation.y - start, 6.2831855f);
    EXPECT_NEAR(turned, motion.rotation.y * 0.5f, 0.05f);
    // Four more halves after the first make 2.5 durations, well past the end. The leaf must stop
    // at the full turn and not go on, and its queue must be empty.
    for (int32_t frame = 2; frame < 6; ++frame)
        game->Tick(half, 100000.0f, frame, 0);
    EXPECT_NEAR(std::remainder(leaf->GetPose().rotation.y - start, 6.2831855f), motion.rotation.y, 1e-4f);
    EXPECT_EQ(leaf->GetQueuedActionCount(), 0u);
    EXPECT_EQ(door.GetState(), Logic::Kv::CCombatItemDoor::STATE_OPEN);
}

TEST_F(KvSystemFrameYardTest, AGrenadeScorchesTheGroundAndTheEndOfFightingSwitchesToTheNeutralTrack)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Game::Kv::CCombat* combat = game->GetCombat();
    ASSERT_NE(combat, nullptr);
    Logic::Kv::CCombat& logic = rules->GetLevelInstance()->GetCombat();
    const Game::Ground::IManager& ground = game->GetLevel()->GetGroundManager();
    // Counted beforehand, as the yard may already have marks of its own.
    const size_t before = ground.GetActiveDecals().size();
    auto* blast = Logic::Kv::CCombatItemExplosion::Create(logic, 0, -1, CMatVector3(100.0f, 0.0f, 60.0f), 10.0f, 0,
                                                           Logic::Kv::CCombatItemExplosion::MODE_GRENADE);
    blast->Activate();
    ASSERT_EQ(ground.GetActiveDecals().size(), before + 1);
    EXPECT_EQ(ground.GetActiveDecals().back()->GetTemplate()->name, "GrenadeExplosion");
    // A decal can be listed and still be dead, so the count alone does not show that the mark
    // found ground.
    EXPECT_NE(ground.GetActiveDecals().back()->GetState(), Game::Ground::DynamicDecal::CDecal::Dead)
        << "laid on the ground within 20 of the blast's height";

    // The fighting dies down: the rules say so once.
    Game::Kv::CAudioManager& audio = *game->GetAudioManager();
    audio.musicSetBase = 2;
    // Emptied so that the list compared at the end holds only what the dying down of the fighting
    // adds.
    combat->GetNotifications().clear();
    logic.ResetQuietTimer();
    int32_t frame = 1;
    while (!logic.IsOutOfCombat() && frame < 400)
        game->Tick(0.25f, 100000.0f, frame++, 0);
    // An extra frame after the combat has become quiet. If the rules repeated the message in each
    // quiet frame, the list would hold 19 more than once and the exact comparison would fail.
    game->Tick(0.25f, 100000.0f, frame++, 0);
    EXPECT_EQ(combat->GetNotifications(), std::vector<int32_t>{19});
    EXPECT_EQ(audio.MusicPlayer().CurrentTrack(), 7);
}

// Experience from kills reaches the mercenaries' feedback through the
// rules' event queue: one rising "+N XP" value for every award, each
// carrying what the award added, and none for a mercenary who took no part.
TEST_F(KvSystemFrameYardTest, EveryKillsExperienceRisesOnceOverEachMercenaryWhoHurtTheFallen)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Game::Kv::CCombat* combat = game->GetCombat();
    ASSERT_NE(combat, nullptr);
    Logic::Kv::CCombat& logic = rules->GetLevelInstance()->GetCombat();
    std::vector<Logic::Kv::CPlayer*> mercs, others;
    // Split by faction, 0 being the mercenaries, with the dead left out because they can neither
    // hurt nor fall. The order is that of the ids in the map, so the indices used below are stable
    // within a run.
    for (const auto& [id, player] : logic.GetPlayers())
        if (player->IsAlive())
            (player->GetFaction() == 0 ? mercs : others).push_back(player);
    ASSERT_GE(mercs.size(), 3u);
    ASSERT_GE(others.size(), 2u);

    // The first falls to two mercenaries, the second to the first of them
    // alone; the third mercenary fires at nobody.
    const std::vector<std::vector<size_t>> hurtBy = {{0, 1}, {0}};
    std::vector<int32_t> before;
    // Points gained earlier must not count, so the sums are compared with the difference and not
    // with the total.
    for (size_t m = 0; m < 3; ++m)
        before.push_back(mercs[m]->GetCharacter().GetExperience().GetPoints());
    for (size_t v = 0; v < hurtBy.size(); ++v) {
        for (size_t m : hurtBy[v]) {
            int32_t amount = 1;
            uint32_t flags = 0;
            // One point of damage is enough to have taken part. The death itself is brought about
            // by Die, so the outcome does not depend on how much health the victim had.
            others[v]->ReceiveDamage(logic, 1, amount, flags, 1.0f, mercs[m]->GetId(), false,
                                     Logic::Kv::CWorldCharacter::DAMAGE_PLAIN);
        }
        others[v]->Die(CMatVector3(), 1, logic);
    }
    // The awards wait in the event queue until frames carry them to the feedback. Four frames of
    // 0.05 s make 0.2 s in all.
    for (int32_t i = 0; i < 4; ++i)
        game->Tick(0.05f, 100000.0f, 1 + i, 0);

    const std::vector<size_t> awards = {2, 1, 0};
    for (size_t m = 0; m < 3; ++m) {
        const Game::Kv::CPlayer* shown = combat->FindCharacter(mercs[m]->GetId());
        ASSERT_NE(shown, nullptr) << m;
        std::vector<int32_t> values;
        for (const auto& slot : shown->GetFeedback().GetValueSlots())
            if (slot.kind == 5)
                values.push_back(slot.value);
        EXPECT_EQ(values.size(), awards[m]) << m;
        int32_t sum = 0;
        for (int32_t value : values) {
            EXPECT_GT(value, 0) << m;
            sum += value;
        }
        // Count and sum check different things: two awards merged into one value would keep the
        // sum but fail the count, and a wrong amount would pass the count but fail here. For the
        // third mercenary both sides are 0.
        EXPECT_EQ(sum, mercs[m]->GetCharacter().GetExperience().GetPoints() - before[m]) << m;
    }
}

TEST_F(KvSystemFrameYardTest, AShotBleedsUnderAShownTargetAndADeathShownLaysItsPoolFadedInWhenDeadAtStart)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Game::Kv::CCombat* combat = game->GetCombat();
    ASSERT_NE(combat, nullptr);
    ASSERT_FALSE(combat->GetCharacters().empty());
    Game::Kv::CPlayer& shown = *combat->GetCharacters().begin()->second;
    // The marks are laid only for a shown character, so the rest of the test rests on this flag.
    ASSERT_NE(shown.GetStateFlags() & Game::Kv::CPlayer::kShown, 0u);
    const Game::Ground::IManager& ground = game->GetLevel()->GetGroundManager();
    // Checks that exactly one decal was added since the given count and returns it, or null if the
    // count is off. It uses EXPECT and an explicit return because the fatal assertions of gtest
    // need a function returning void.
    const auto laid = [&ground](size_t before, const char* name) -> const Game::Ground::DynamicDecal::CDecal* {
        EXPECT_EQ(ground.GetActiveDecals().size(), before + 1) << name;
        if (ground.GetActiveDecals().size() != before + 1)
            return nullptr;
        const Game::Ground::DynamicDecal::CDecal* decal = ground.GetActiveDecals().back();
        EXPECT_EQ(decal->GetTemplate()->name, name);
        EXPECT_NE(decal->GetState(), Game::Ground::DynamicDecal::CDecal::Dead) << name << ": on the yard's ground";
        return decal;
    };

    const float y = shown.GetPosition().y;
    // The mark lies under the centre of the character's bounds, while its height range is measured
    // from the character's position; the two are therefore kept apart.
    const CMatVector3 centre = shown.GetDisplay().worldBounds.GetCenter();
    const auto range = [&ground, &centre](const Game::Ground::DynamicDecal::CDecal& decal, float bottom, float top) {
        const PatchGround::CDynamicDecal* placed = Placed(ground, decal);
        ASSERT_NE(placed, nullptr);
        EXPECT_FLOAT_EQ(placed->positionX, centre.x);
        EXPECT_FLOAT_EQ(placed->positionZ, centre.z);
        EXPECT_FLOAT_EQ(placed->bottomY, bottom);
        EXPECT_FLOAT_EQ(placed->topY, top);
    };

    size_t before = ground.GetActiveDecals().size();
    combat->OnShot(nullptr, &shown.GetLogicPlayer(), Logic::Kv::SShotData{});
    const Game::Ground::DynamicDecal::CDecal* splash = laid(before, "BloodPreDeath");
    ASSERT_NE(splash, nullptr);
    // The splash of a hit reaches equally far up and down, 20 each way.
    range(*splash, y - 20.0f, y + 20.0f);

    before = ground.GetActiveDecals().size();
    // The second argument tells whether the character was already dead at the start. With false
    // the pool fades in; with true, further down, it must be there at once.
    combat->OnCharacterDeathShown(shown, false);
    const Game::Ground::DynamicDecal::CDecal* fresh = laid(before, "BloodDeath");
    ASSERT_NE(fresh, nullptr);
    EXPECT_GT(fresh->GetFadeInDuration(), 0.0f);
    // The pool reaches only 5 above the character's position, against 20 for the splash, but the
    // same 20 below.
    range(*fresh, y - 20.0f, y + 5.0f);
    before = ground.GetActiveDecals().size();
    combat->OnCharacterDeathShown(shown, true);
    const Game::Ground::DynamicDecal::CDecal* old = laid(before, "BloodDeath");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetFadeInDuration(), 0.0f) << "dead at the start: no fade-in";

    // A character not shown leaves no mark.
    shown.SetStateFlags(shown.GetStateFlags() & ~uint32_t(Game::Kv::CPlayer::kShown));
    before = ground.GetActiveDecals().size();
    combat->OnShot(nullptr, &shown.GetLogicPlayer(), Logic::Kv::SShotData{});
    combat->OnCharacterDeathShown(shown, false);
    // A single count covers the shot and the death: neither may have added a mark.
    EXPECT_EQ(ground.GetActiveDecals().size(), before);
}

TEST_F(KvSystemFrameYardTest, AGrenadesScorchIsLaidTwentyAboveAndBelowTheBlast)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Logic::Kv::CCombat& logic = rules->GetLevelInstance()->GetCombat();
    const Game::Ground::IManager& ground = game->GetLevel()->GetGroundManager();
    // Heights other than 0, one on each side, show that the range follows the blast and is not
    // fixed in the world: 3.5 gives -16.5 to 23.5, and -7.25 gives -27.25 to 12.75.
    for (const float y : {3.5f, -7.25f}) {
        SCOPED_TRACE(y);
        // Counted anew in each pass, because the first scorch may still be active when the second
        // is laid.
        const size_t before = ground.GetActiveDecals().size();
        auto* blast = Logic::Kv::CCombatItemExplosion::Create(logic, 0, -1, CMatVector3(100.0f, y, 60.0f), 10.0f, 0,
                                                               Logic::Kv::CCombatItemExplosion::MODE_GRENADE);
        blast->Activate();
        ASSERT_EQ(ground.GetActiveDecals().size(), before + 1);
        const PatchGround::CDynamicDecal* placed = Placed(ground, *ground.GetActiveDecals().back());
        ASSERT_NE(placed, nullptr);
        EXPECT_FLOAT_EQ(placed->positionX, 100.0f);
        EXPECT_FLOAT_EQ(placed->positionZ, 60.0f);
        EXPECT_FLOAT_EQ(placed->bottomY, y - 20.0f);
        EXPECT_FLOAT_EQ(placed->topY, y + 20.0f);
    }
}
