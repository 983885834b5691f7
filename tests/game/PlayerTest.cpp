// The character presentation over the rules' players in a small tactical
// level, on the character set, clips and weapons of the tools' writers: the
// listener's animations, sounds and feedback, the locomotion, the bodies
// the rules' rays hit, death and the highlight pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "base/BaseMemoryStream.h"
#include "game/Dynamics.h"
#include "game/ItemDescriptionSets.h"
#include "game/MoveEffects.h"
#include "game/WaterEffects.h"
#include "game/Player.h"
#include "game/PlayerAnimator.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"
#include "materials/DspStdMaterials.h"
#include "materials/DspMeshFile.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "display/DspViewCamera.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "visual/VisViewContext.h"
#include "tests/game/FrustumTestSupport.h"
#include "tests/game/CharacterSetTestSupport.h"
#include "tests/game/EffectManagerTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/logic/tactical/TacticalTestSupport.h"
#include "tests/logic/world/CharacterTestSupport.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolWater.h"
#include "visual/VisAssetCache.h"
#include "visual/VisEntity.h"
#include "visual/VisGroups.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"
#include "visual/VisWaterTemplates.h"
#include "visual/WaterScene.h"

namespace {

namespace kv = Game::Kv;
using Game::Kv::CPlayer;
using Game::Kv::CPlayerFeedbackDisplay;

// Two kinds of number stand together here. The rifle and scope values are item ids, under which
// the fixture registers its weapon descriptions. The no-weapon value is a weapon class, passed as
// the first argument of OnShowWeapon, where it wins over whatever item ids come with it.
constexpr int32_t kRifle = 3;
constexpr int32_t kScope = 9;
constexpr int32_t kNoWeapon = 4;

// Builds what a presentation needs: a clip library, a weapon set with loaded models and a tactical
// level. Tests then call Make once per character and drive the returned presentation directly,
// either through the listener calls of the rules or through its update methods. MakeDynamics is
// optional and has to run before Make, because Make passes on whatever dynamics exists at that
// moment, which is null otherwise.
class PlayerTest : public gametest::CharacterSetTest {
protected:
    // The base fixture comes first because Root, the resources and the physics used below belong
    // to it. A failed assertion in here stops the setup before the level exists.
    void SetUp() override
    {
        CharacterSetTest::SetUp();
        ASSERT_TRUE(Tools::WriteDataFiles(Root(), Tools::CharacterAnimationFiles()));
        // Runs once the animation files are in the data folder. It can be called again after a
        // file has changed, as the test of the creature without a ragdoll does.
        Load();
        // The clips of the animation library.
        {
            const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::CharacterAnimationTemplateFile());
            CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
            ASSERT_TRUE(clipTemplates.ReadTemplateFile(stream, progress));
            library = std::make_unique<kv::CPlayerAnimationLibrary>(clipTemplates);
            clipAssets = std::make_unique<Visual::CAssetManager>(Root() + "animations/");
            // The order is request, load, request again: the load works on what the first pass
            // asked the asset manager for, and the second pass runs with those assets present. The
            // weapon templates below go through the same three steps.
            clipTemplates.UpdateRequests(*clipAssets);
            clipAssets->LoadRequested(progress);
            clipTemplates.UpdateRequests(*clipAssets);
        }
        // The rifle and its scope, their models loaded through a pair of
        // nodes kept for the test's length.
        {
            const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::WeaponTemplateFile());
            CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
            ASSERT_TRUE(templates.ReadTemplateFile(stream, progress));
            assets = std::make_unique<Visual::CAssetManager>(Root());
            weapons = std::make_unique<kv::CWeaponSet>(&templates);
            // With the constants filled in, the text reads "Weapon(3, Rifle)" and "Attachment(9,
            // Rifle)", each with a ResourceId naming its template. These are the only two items
            // described, so any other id, such as the 77 used in a later test, has no description.
            weapons->ReadText("Weapon(" + std::to_string(kRifle) + ", Rifle) { ResourceId " +
                                  std::to_string(Tools::kRifleTemplateId) + " }\nAttachment(" + std::to_string(kScope) +
                                  ", Rifle) { ResourceId " + std::to_string(Tools::kAttachmentTemplateId) + " }\n",
                              "weapons", table);
            // The pair has to exist before the requests are updated, because it is what makes the
            // templates ask for their models. No character ever shows these two nodes, so the
            // rifle also serves as the unchanged reference for material flags in the roof test.
            keptRifle = weapons->CreateWeapon(kRifle);
            keptScope = weapons->CreateAttachment(kScope);
            templates.UpdateRequests(*assets);
            assets->LoadRequested(progress);
            templates.UpdateRequests(*assets);
        }
        level = std::make_unique<TacticalTest::CTacticalLevel>();
    }
    void TearDown() override
    {
        // Presentations go first: they were given the library, the resources, the weapon set, the
        // dynamics and a rules' player by reference or pointer, so all of those must still be
        // alive while they are destroyed. The rest follows from user to used: dynamics before its
        // managers, managers before their definitions and the water scene, weapons before their
        // assets.
        presentations.clear();
        dynamics.reset();
        moveManager.reset();
        waterManager.reset();
        moveDefinitions.reset();
        waterDefinitions.reset();
        water.Reset();
        level.reset();
        // The kept nodes were made by the weapon set, so they are given up before the set and
        // before the assets behind their models.
        keptRifle.reset();
        keptScope.reset();
        weapons.reset();
        assets.reset();
        library.reset();
        clipAssets.reset();
        CharacterSetTest::TearDown();
    }

    // Flat water of type 1 at y = 5 over x and z 0 to 100, a water manager
    // and a move-effect manager whose triggers (of "HumanStanding" for both
    // feet) store their records on every call, handed over by the dynamics.
    void MakeDynamics()
    {
        // A fatal assertion inside a helper only leaves that helper, so the failure is checked
        // here before the scene is used. Callers of MakeDynamics need the same check after it
        // returns, for the same reason.
        water.Make({{1, "Flat", "flat.txt"}}, {gametest::FlatWaterInstance(1, 1, 0.0f)});
        if (HasFatalFailure())
            return;

        // One condition, left at its defaults apart from the name, leads to one action. The row
        // for water type 1 has the same number as the type of the flat water made above; without
        // that match the manager would have no effect to look up.
        Tools::SWaterEffectRows waterRows;
        Tools::SWaterConditionRow anyWater;
        anyWater.name = "Any";
        waterRows.conditions = {anyWater};
        waterRows.actions = {{"Splash", 999u}};
        waterRows.waterTypes = {{1, {{"Any", "Splash"}}}};
        waterDefinitions = std::make_unique<Game::CWaterEffectDefinitions>(nullptr);
        waterDefinitions->ReadText(Tools::WaterEffectsText(waterRows));
        waterManager = std::make_unique<Game::CWaterManager>(water.Scene(), *waterDefinitions);

        Tools::SMoveEffectRows moveRows;
        Tools::SMoveConditionRow anyMove;
        anyMove.name = "Any";
        moveRows.conditions = {anyMove};
        moveRows.actions = {{"Step", 999u, std::nullopt}};
        // "HumanStanding" gets one row for trigger 0 and one for trigger 1, so that each foot has
        // an effect of its own. The footstep test looks this name up again to check the move type
        // the character picked.
        moveRows.moveTypes = {{"Other", {{0, "Any", "Step"}}},
                              {"HumanStanding", {{0, "Any", "Step"}, {1, "Any", "Step"}}}};
        moveDefinitions = std::make_unique<Game::CMoveEffectDefinitions>(nullptr, nullptr);
        moveDefinitions->ReadText(Tools::MoveEffectsText(moveRows));
        moveManager = std::make_unique<Game::CMoveEffectManager>(water.Scene(), *moveDefinitions, nullptr);
        dynamics = std::make_unique<kv::CDynamics>(templates);
        // The dynamics receives plain pointers and owns neither manager. The fixture keeps both,
        // and TearDown resets the dynamics before them.
        dynamics->Load(waterManager.get(), moveManager.get());
    }

    // A character of the rules and its presentation; gender 2 is a creature.
    CPlayer& Make(int32_t faction, const CMatVector3& at = CMatVector3(0.0f, CPskTestWorld::kFloorHeight, 0.0f),
                  int32_t gender = 0, bool dead = false)
    {
        // The name comes from the number of presentations so far: "c0" for the first, "c1" for the
        // second. The list only grows during a test, so no name repeats.
        auto characterTemplate = LogicTest::MakeTemplate("c" + std::to_string(presentations.size()), faction);
        characterTemplate->gender = gender;
        Logic::Kv::CWorldCharacter& character = level->characters.Make(std::move(characterTemplate));
        // The flag has to be set before the rules' player and the presentation are built, since
        // both start from the character's state. Setting it later would give a living character
        // that was then marked dead, not one dead at the start.
        if (dead)
            character.SetFlags(character.GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DEAD);
        auto* rules = new Logic::Kv::CPlayer(*level->combat, character, at, 0.0f);
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns a reference. The fixture never deletes the rules' player
        // itself after handing it to the combat.
        EXPECT_TRUE(level->combat->AddPlayer(rules));
        presentations.push_back(std::make_unique<CPlayer>(
            *rules, *rules, CPlayerFeedbackDisplay::KindOfFaction(faction), *library, *resources, weapons.get(),
            dynamics.get()));
        CPlayer& player = *presentations.back();
        // Registering replays the current state to the listener, so this call already changes the
        // new presentation, for instance by reporting weapon class 4. Tests that count sounds
        // therefore clear the queue after Make.
        rules->AddListener(&player);
        return player;
    }

    // Whether every drawn node of the model shows the material on every
    // sub-mesh (null: the model's own materials, no override).
    static void ExpectModelShows(const kv::CWeaponModelNode& node, CDspMaterial* material, const std::string& what)
    {
        const Visual::CResource& model = *node.GetModel();
        // The flag must be set exactly when an override is expected, so a null material also
        // proves that an earlier override was taken back.
        EXPECT_EQ((model.GetMaterialFlags() & Visual::CResource::kOverrideMaterial) != 0, material != nullptr)
            << what;
        size_t shown = 0;
        for (CScnMeshNode* meshNode : model.GetAllNodes()) {
            // Nodes that are not drawn or have no material set are passed over, as they show
            // nothing.
            if (!(meshNode->flags & kScnNodeDrawn) || !meshNode->MaterialSet())
                continue;
            const uint32_t count = uint32_t(meshNode->Resource().GetMeshFile()->subMeshes.size());
            for (uint32_t c = 0; c < count; ++c) {
                // With an override, each sub-mesh must hold that very object. Without one the test
                // can only ask that a material is there, because the model's own materials are not
                // known here.
                if (material)
                    EXPECT_EQ(meshNode->MaterialSet()[c], material) << what << " sub-mesh " << c;
                else
                    EXPECT_NE(meshNode->MaterialSet()[c], nullptr) << what;
                ++shown;
            }
        }
        // Without this count the helper would pass on a model where the loop skipped each node.
        EXPECT_GT(shown, 0u) << what;
    }

    // The clip templates and the weapon templates have a manager each, and each is paired with its
    // own asset manager and root folder. Both template managers are plain members, so they outlive
    // everything TearDown resets, including the library, the weapon set and the dynamics built on
    // them.
    Visual::CTemplateManager clipTemplates{false};
    std::unique_ptr<Visual::CAssetManager> clipAssets;
    std::unique_ptr<kv::CPlayerAnimationLibrary> library;
    Visual::CTemplateManager templates{false};
    std::unique_ptr<Visual::CAssetManager> assets;
    Logic::Kv::CItemDefinitionTable table;
    std::unique_ptr<kv::CWeaponSet> weapons;
    std::unique_ptr<kv::CWeapon> keptRifle;
    std::unique_ptr<kv::CWeaponAttachment> keptScope;
    std::unique_ptr<TacticalTest::CTacticalLevel> level;
    gametest::SFlatWater water;
    std::unique_ptr<Game::CWaterEffectDefinitions> waterDefinitions;
    std::unique_ptr<Game::CWaterManager> waterManager;
    std::unique_ptr<Game::CMoveEffectDefinitions> moveDefinitions;
    std::unique_ptr<Game::CMoveEffectManager> moveManager;
    // Null unless the test called MakeDynamics. Characters made without it have no water or move
    // effects, so their near-water flag stays clear.
    std::unique_ptr<kv::CDynamics> dynamics;
    std::vector<std::unique_ptr<CPlayer>> presentations;
};

using gametest::TopDown;

TEST_F(PlayerTest, ConstructionSetsTheFlagsBonesShadowAndBodies)
{
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
    // Compares the whole word, so no other state, such as in view or killed, may be set before the
    // first update.
    EXPECT_EQ(player.GetStateFlags(), uint32_t(CPlayer::kShown));
    EXPECT_EQ(player.GetFeedback().GetKind(), CPlayerFeedbackDisplay::kKindOwnSide);
    EXPECT_TRUE(player.GetFeedback().IsMercenary());
    // The listener's replay on registration: no weapon class 4 at first.
    EXPECT_EQ(player.GetWeaponClass(), kNoWeapon);
    ASSERT_EQ(player.GetTrackedBones().size(), size_t(CPlayer::kTrackedBoneCount));
    for (int32_t bone : player.GetTrackedBones())
        EXPECT_GE(bone, 0);
    ASSERT_NE(player.GetShadowNode(), nullptr);
    const uint32_t shadowFlags = player.GetShadowNode()->flags;
    // The mask includes the drawn bit but the expected value does not: the node casts a shadow and
    // must not itself be drawn.
    EXPECT_EQ(shadowFlags & (kScnNodeAfterShadows | kScnNodeShadowCaster | kScnNodeDrawn),
              kScnNodeAfterShadows | kScnNodeShadowCaster);
    EXPECT_EQ(player.GetShadowNode()->shadowExtent, 25.0f);
    ASSERT_NE(player.GetAliveRagdoll(), nullptr);
    for (CPskActor* actor : player.GetAliveRagdoll()->GetRagdoll().actors) {
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->GetGroup(), Logic::Kv::TACTICAL_GROUP_BODY);
        // The low 24 bits of the owner id carry the character's id. The byte above is masked off
        // here because it holds something else, which the shot test checks for the torso.
        EXPECT_EQ(actor->ownerId & 0xFFFFFFu, uint32_t(player.GetId()));
    }

    struct SCase {
        int32_t faction;
        int32_t kind;
    };
    // The kind depends on the faction, and different factions may share one: 2 and 4 both give
    // kind 2. Being a mercenary is a separate answer that holds for none of these four.
    for (const SCase& c : {SCase{1, 0}, SCase{5, 1}, SCase{2, 2}, SCase{4, 2}}) {
        CPlayer& other = Make(c.faction);
        EXPECT_EQ(other.GetFeedback().GetKind(), c.kind) << c.faction;
        EXPECT_FALSE(other.GetFeedback().IsMercenary()) << c.faction;
    }
}

TEST_F(PlayerTest, ACreatureWithoutAnAliveRagdollHasNoBodies)
{
    // The file has to be gone before the second load, which then leaves the child body without a
    // ragdoll. Gender 2 in Make is what selects that body.
    RemoveFile("configs/ragdollalive03.bom");
    Load();
    ASSERT_EQ(resources->GetAliveRagdoll(kv::kBodyChild), nullptr);
    CPlayer& creature = Make(Logic::Kv::FACTION_NEUTRAL, CMatVector3(0.0f, CPskTestWorld::kFloorHeight, 0.0f), 2);
    EXPECT_EQ(creature.GetAliveRagdoll(), nullptr);
    // Every ragdoll step passes it by.
    creature.UpdateMotion(CMatVector3(5.0f, CPskTestWorld::kFloorHeight, 0.0f), CMatVector3(), 0.0f, 0.0f, 6);
    creature.UpdateBody(0.1f, 0);
    // Being killed is tried as well, since it would normally hand the bodies over to a death
    // ragdoll. The updates after it show that neither the call nor the frames that follow rely on
    // bodies being there.
    creature.OnKilledRagdoll(CMatVector3(), 1);
    for (int i = 0; i < 5; ++i)
        creature.UpdateBody(0.1f, uint32_t(i));
    // The rules' rays find nothing of it.
    const CPskRaycastHit hit = Logic::Kv::CRaycast::TypedRaycast(
        Logic::Kv::CRaycast::TYPE_SHOT, {-1, Logic::Kv::CRaycast::SENDER_NONE},
        CMatVector3(-30.0f, CPskTestWorld::kFloorHeight + 5.0f, 0.0f), CMatVector3(1.0f, 0.0f, 0.0f), 60.0f);
    EXPECT_EQ(Logic::Kv::CRaycast::GetHitCharacterId(hit), -1);
}

TEST_F(PlayerTest, AShotAtAStandingCharactersChestNamesItAndItsTorso)
{
    const CMatVector3 at(10.0f, CPskTestWorld::kFloorHeight, -20.0f);
    CPlayer& player = Make(Logic::Kv::FACTION_ARMY, at);
    // Kind 6 places the character without choosing a locomotion, so the idle asked for next is
    // what poses the body.
    player.UpdateMotion(at, CMatVector3(), 0.0f, 0.0f, 6);
    player.RefreshIdleAnimation();
    // Each round first lets the presentation update the bodies and then steps the physics, so the
    // actors get several rounds to reach the standing pose before their positions are read. The
    // time step of zero keeps the animation where it is.
    for (uint32_t frame = 0; frame < 6; ++frame) {
        player.UpdateBody(0.0f, frame);
        physics->Step();
    }
    const CPskRagdoll& ragdoll = player.GetAliveRagdoll()->GetRagdoll();
    const int32_t torso = PskFindRagdollPartIndex("torso", ragdoll.description);
    ASSERT_GE(torso, 0);
    // The target is read from the torso's own actor and not assumed, so the shot meets the chest
    // whatever pose the idle gives. The three checks below make sure the actor did follow the
    // character and stands above its feet.
    const CMatVector3 chest = ragdoll.actors[size_t(torso)]->position;
    EXPECT_NEAR(chest.x, at.x, 2.0f);
    EXPECT_NEAR(chest.z, at.z, 2.0f);
    EXPECT_GT(chest.y, at.y);
    // Starting 30 units to the side with a length of 60, the ray has the chest half way along it.
    const CPskRaycastHit hit = Logic::Kv::CRaycast::TypedRaycast(
        Logic::Kv::CRaycast::TYPE_SHOT, {-1, Logic::Kv::CRaycast::SENDER_NONE},
        CMatVector3(chest.x - 30.0f, chest.y, chest.z), CMatVector3(1.0f, 0.0f, 0.0f), 60.0f);
    ASSERT_TRUE(hit.hit);
    ASSERT_NE(hit.entity, nullptr);
    // The id is packed as the character id in the low 24 bits and, for this torso hit, a 1 in the
    // byte above: character 5 would give 0x01000005. GetHitCharacterId has to undo this packing
    // and return the plain id.
    EXPECT_EQ(hit.entity->ownerId, (1u << 24) | uint32_t(player.GetId()));
    EXPECT_EQ(Logic::Kv::CRaycast::GetHitCharacterId(hit), player.GetId());
}

TEST_F(PlayerTest, TheDoorTablePlaysQueuesAndMarks)
{
    struct SCase {
        const char* name;
        int32_t idleVariant;
        int32_t action;
        int32_t doorKind;
        bool otherSide;
        int32_t animation;  // 0: nothing played
        int32_t sound;      // -1: none queued
        int32_t mark;       // -1: none started
    };
    // Actions 0 to 4 are open, close, key, crowbar and pick lock, and door kinds 0 to 2 are
    // hinged, lifting and sliding. For sliding doors, closing from one side plays the clip of
    // opening from the other: 38 opens from this side and closes from the far one, 39 the reverse.
    // The idle variant matters when opening a hinged door from this side, where variant 0 kicks
    // (33, sound 4) and variant 2 pushes (34, sound 3).
    const SCase cases[] = {
        {"open hinged, alert: kick", 0, 0, 0, false, 33, 4, -1},
        {"open hinged, scared: push", 2, 0, 0, false, 34, 3, -1},
        {"open hinged from the other side", 0, 0, 0, true, 35, 3, -1},
        {"open lifting", 1, 0, 1, true, 40, 5, -1},
        {"open sliding", 0, 0, 2, false, 38, 0, -1},
        {"open sliding from the other side", 0, 0, 2, true, 39, 0, -1},
        {"close hinged", 0, 1, 0, false, 37, 7, -1},
        {"close hinged from the other side", 0, 1, 0, true, 36, 7, -1},
        {"close lifting", 0, 1, 1, false, 41, 8, -1},
        {"close sliding", 0, 1, 2, false, 39, 1, -1},
        {"close sliding from the other side", 0, 1, 2, true, 38, 1, -1},
        {"key", 0, 2, 1, false, 42, 16, 7},
        {"crowbar", 0, 3, 0, true, 43, 10, 6},
        {"pick lock: the second entry of the name", 3, 4, 2, false, 44, 13, 3},
        {"an unknown action", 0, 5, 0, false, 0, -1, -1},
        {"an unknown door kind", 0, 0, 3, false, 0, -1, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a character of its own, so no mark, sound or animation of an earlier row
        // is left over.
        CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
        player.SetIdleVariant(c.idleVariant);
        player.GetSoundQueue().clear();
        // Kept for the rows with an unknown action or door kind, which must leave the animation
        // running as it was.
        const int32_t before = player.GetAnimator().GetCurrentAnimation();
        player.OnHandleDoor(2.5f, c.action, c.doorKind, c.otherSide);
        EXPECT_EQ(player.GetAnimator().GetCurrentAnimation(), c.animation ? c.animation : before);
        if (c.animation) {
            EXPECT_EQ(player.GetAnimator().GetPlayMode(), kv::kPlayOnce);
        }
        EXPECT_EQ(player.GetSoundQueue(), c.sound < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.sound});
        const auto& marks = player.GetFeedback().GetProgressMarks();
        // Fatal, since the code below reads the first mark and must not do so on an empty list.
        ASSERT_EQ(marks.size(), c.mark < 0 ? 0u : 1u);
        if (c.mark >= 0) {
            EXPECT_EQ(marks.front().kind, c.mark);
            // The mark runs for the time the rules passed in as the first argument, so it fills up
            // just as the work on the door ends.
            EXPECT_EQ(marks.front().duration, 2.5f);
        }
    }
    EXPECT_STREQ(kv::kAnimationNames[44], "pick_lock");
}

TEST_F(PlayerTest, DoorEventsFlashQueueAndEndTheDoorMarks)
{
    struct SCase {
        const char* name;
        int32_t event;
        int32_t value;
        int32_t flash;
        int32_t sound;  // -1: none
    };
    // The value is the door action of OnHandleDoor: 2 key, 3 crowbar, 4 pick lock. Event 38
    // reports success and 37 failure, so a crowbar that gets through is event 38 with value 3 and
    // queues sound 11. Only the turned key stays silent.
    const SCase cases[] = {
        {"lock picked", 38, 4, CPlayerFeedbackDisplay::kFlashSuccess, 14},
        {"crowbar through", 38, 3, CPlayerFeedbackDisplay::kFlashSuccess, 11},
        {"key turned: no sound", 38, 2, CPlayerFeedbackDisplay::kFlashSuccess, -1},
        {"crowbar failed", 37, 3, CPlayerFeedbackDisplay::kFlashFailure, 12},
        {"key failed", 37, 2, CPlayerFeedbackDisplay::kFlashFailure, 17},
        {"lock pick failed", 37, 4, CPlayerFeedbackDisplay::kFlashFailure, 15},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
        player.GetSoundQueue().clear();
        const Logic::Kv::CPlayerEvent event(c.event, CMatVector3(1.0f, 2.0f, 3.0f), c.value);
        player.OnEvent(event);
        EXPECT_EQ(player.GetFeedback().GetFlash(), c.flash);
        EXPECT_EQ(player.GetFeedback().GetFlashTime(), 2.5f);
        EXPECT_EQ(player.GetSoundQueue(), c.sound < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.sound});
        // The event is also queued with its id and value unchanged, in addition to the immediate
        // flash and sound.
        ASSERT_EQ(player.GetEventQueue().size(), 1u);
        EXPECT_EQ(player.GetEventQueue()[0].id, c.event);
        EXPECT_EQ(player.GetEventQueue()[0].valueA, c.value);
    }

    // Event 39 ends whichever of the key, crowbar and lock-pick marks runs.
    for (int32_t action : {2, 3, 4}) {
        SCOPED_TRACE(action);
        CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
        player.OnHandleDoor(4.0f, action, 0, false);
        ASSERT_EQ(player.GetFeedback().GetProgressMarks().size(), 1u);
        player.OnEvent(Logic::Kv::CPlayerEvent(39, 0));
        const auto& mark = player.GetFeedback().GetProgressMarks().front();
        // The mark is ended by moving its elapsed time up to the duration, here 4 seconds, and not
        // by removing it: it is still the first in the list right after the event.
        EXPECT_EQ(mark.elapsed, mark.duration);
        EXPECT_EQ(player.GetFeedback().GetFlash(), CPlayerFeedbackDisplay::kFlashFailure);
    }
}

TEST_F(PlayerTest, TheEventTableOfTheRules)
{
    struct SCase {
        const char* name;
        int32_t event;
        int32_t value;
        int32_t flash;
        std::vector<int32_t> sounds;
    };
    // The third number is the flash: in these rows 0 goes with success, 1 with failure and 2 with
    // events that report neither. Event 35 also looks at its value: 0 plants in silence, 1 adds
    // sound 33.
    const SCase cases[] = {
        {"loot", 19, -1, 2, {35}},
        {"defuse failed", 22, -1, 1, {20}},
        {"defused", 23, -1, 0, {19}},
        {"heal failed", 25, -1, 1, {26}},
        {"healed", 26, -1, 0, {25}},
        {"repair failed", 28, -1, 1, {23}},
        {"repaired", 29, -1, 0, {22}},
        {"31", 31, -1, 1, {}},
        {"34", 34, -1, 1, {}},
        {"mine planted", 32, -1, 0, {30}},
        {"explosives planted", 35, 0, 0, {}},
        {"explosives planted with the alarm", 35, 1, 0, {33}},
        {"something else", 50, 1, 2, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
        player.GetSoundQueue().clear();
        player.OnEvent(Logic::Kv::CPlayerEvent(c.event, c.value));
        EXPECT_EQ(player.GetFeedback().GetFlash(), c.flash);
        EXPECT_EQ(player.GetSoundQueue(), c.sounds);
        // Even an event with no row of its own, such as 50, is queued once.
        EXPECT_EQ(player.GetEventQueue().size(), 1u);
    }

    // Event 13 shows the character; 12 pushes the word, 42 experience on
    // mercenaries only.
    CPlayer& merc = Make(Logic::Kv::FACTION_MERCENARIES);
    CPlayer& militia = Make(Logic::Kv::FACTION_MILITIA);
    // Clears the shown flag first, as a new character already has it and the check would otherwise
    // prove nothing.
    merc.SetStateFlags(0);
    merc.OnEvent(Logic::Kv::CPlayerEvent(13, 0));
    EXPECT_EQ(merc.GetStateFlags(), uint32_t(CPlayer::kShown));
    merc.OnEvent(Logic::Kv::CPlayerEvent(42, 150));
    // The militia gets the experience event before the word on purpose. Since the word then lands
    // in slot 0 and slot 1 is still free, event 42 cannot have taken a slot.
    militia.OnEvent(Logic::Kv::CPlayerEvent(42, 150));
    militia.OnEvent(Logic::Kv::CPlayerEvent(12, 7));
    EXPECT_EQ(merc.GetFeedback().GetValueSlots()[0].kind, 5);
    EXPECT_EQ(merc.GetFeedback().GetValueSlots()[0].value, 150);
    EXPECT_EQ(militia.GetFeedback().GetValueSlots()[0].kind, 4);
    // The word carries no number: the slot holds -1 and not the 7 that came with the event.
    EXPECT_EQ(militia.GetFeedback().GetValueSlots()[0].value, -1);
    EXPECT_EQ(militia.GetFeedback().GetValueSlots()[1].kind, CPlayerFeedbackDisplay::kValueFree);

    // The placeholder of the drained queue.
    const Logic::Kv::CPlayerEvent empty = CPlayer::EmptyEvent();
    // An event that can be told from a real one by its fields: both values and the delay are -1.
    EXPECT_EQ(empty.id, 76);
    EXPECT_EQ(empty.valueA, -1);
    EXPECT_EQ(empty.valueB, -1);
    EXPECT_EQ(empty.delay, -1.0f);
}

TEST_F(PlayerTest, ShowingAWeaponMakesItsNodesUnlessTheClassIsNone)
{
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
    // Gives the character both nodes, so that the next call has something to take away.
    player.OnShowWeapon(1, kRifle, kScope, true);
    ASSERT_NE(player.GetWeapon(), nullptr);
    ASSERT_NE(player.GetAttachment(), nullptr);

    player.GetSoundQueue().clear();
    // The item ids are valid, yet class 4 alone decides that no nodes are made and no pull sound
    // is queued. The animation still plays, now for the empty-handed class.
    player.OnShowWeapon(kNoWeapon, kRifle, kScope, false);
    EXPECT_EQ(player.GetWeapon(), nullptr);
    EXPECT_EQ(player.GetAttachment(), nullptr);
    // The display keeps pointers to nodes the character owns, so they have to be cleared together
    // with the nodes. Otherwise the display would go on drawing a destroyed weapon.
    EXPECT_EQ(player.GetDisplay().Weapon(), nullptr);
    EXPECT_EQ(player.GetDisplay().Attachment(), nullptr);
    EXPECT_TRUE(player.GetSoundQueue().empty());
    EXPECT_EQ(player.GetAnimator().GetWeaponClass(), kNoWeapon);
    EXPECT_EQ(player.GetAnimator().GetCurrentAnimation(), kv::kAnimShowWeapon);

    // An attachment id of -1 stands for none. The weapon node is made again from scratch, and this
    // time the pull sound follows.
    player.OnShowWeapon(1, kRifle, -1, false);
    ASSERT_NE(player.GetWeapon(), nullptr);
    EXPECT_EQ(player.GetAttachment(), nullptr);
    EXPECT_EQ(player.GetDisplay().Weapon(), player.GetWeapon());
    EXPECT_EQ(player.GetDisplay().Attachment(), nullptr);
    EXPECT_EQ(player.GetSoundQueue(), std::vector<int32_t>{CPlayer::kSoundWeaponPull});
    EXPECT_EQ(player.GetWeaponClass(), 1);
    EXPECT_EQ(player.GetAnimator().GetWeaponClass(), 1);

    // An item without a weapon description leaves the node empty.
    player.OnShowWeapon(1, 77, -1, true);
    EXPECT_EQ(player.GetWeapon(), nullptr);
    EXPECT_EQ(player.GetDisplay().Weapon(), nullptr);
}

TEST_F(PlayerTest, MotionReportsMoveTheNodesAndPickTheLocomotion)
{
    CPlayer& player = Make(Logic::Kv::FACTION_ARMY);
    const CMatVector3 start(3.0f, CPskTestWorld::kFloorHeight, 4.0f);
    // Kind 6 only moves: the speed average, mode and playback speed stay.
    player.UpdateMotion(start, CMatVector3(2.0f, 0.0f, 0.0f), 0.0f, 0.0f, 1);
    const float average = player.GetAverageSpeed();
    const int32_t mode = player.GetLocomotionMode();
    const float speed = player.GetAnimator().GetPlayback().speed;
    const int32_t animation = player.GetAnimator().GetCurrentAnimation();
    const CMatVector3 moved(-7.0f, CPskTestWorld::kFloorHeight, 12.0f);
    player.UpdateMotion(moved, CMatVector3(90.0f, 0.0f, 0.0f), 1.0f, 3.0f, 6);
    EXPECT_EQ(player.GetAverageSpeed(), average);
    EXPECT_EQ(player.GetLocomotionMode(), mode);
    EXPECT_EQ(player.GetAnimator().GetPlayback().speed, speed);
    EXPECT_EQ(player.GetAnimator().GetCurrentAnimation(), animation);
    EXPECT_EQ(player.GetDisplay().transform.row3.x, moved.x);
    EXPECT_EQ(player.GetDisplay().transform.row3.z, moved.z);
    EXPECT_EQ(player.GetShadowNode()->transform.row3.z, moved.z);
    EXPECT_EQ(player.GetFeedback().GetAnchor().x, moved.x);
    // The heading comes from the third argument, 1.0, and not from the target heading of 3.0. It
    // is kept with a quarter turn added, about 2.57 radians in all.
    EXPECT_FLOAT_EQ(player.GetHeading(), 1.0f + MatHalfPi);

    struct SCase {
        const char* name;
        int32_t kind;
        float speed;
        float turn;  // degrees from the heading to the target heading
        int32_t mode;
        int32_t animation;
    };
    // The first four rows map kinds 0 to 3 directly to a mode. For an unknown kind at rest the
    // turn decides: 40 degrees is enough for a walk on the spot, 20 degrees is not and leaves no
    // locomotion, so the limit lies between the two.
    const SCase cases[] = {
        {"run", 0, 20.0f, 0.0f, CPlayer::kMotionRun, kv::kAnimRun},
        {"walk", 1, 8.0f, 0.0f, CPlayer::kMotionWalk, kv::kAnimWalk},
        {"patrol", 2, 3.0f, 0.0f, CPlayer::kMotionPatrol, kv::kAnimPatrol},
        {"wounded", 3, 3.0f, 0.0f, CPlayer::kMotionWounded, kv::kAnimWalkWounded},
        {"unknown kind turning 40 degrees at rest", 5, 0.0f, 40.0f, CPlayer::kMotionWalk, kv::kAnimWalk},
        {"unknown kind turning 20 degrees at rest: nothing", 5, 0.0f, 20.0f, CPlayer::kMotionNone, kv::kAnimNone},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new character for each row, because the average speed is carried from one report to
        // the next and would mix the rows.
        CPlayer& fresh = Make(Logic::Kv::FACTION_ARMY);
        // Class 1 without item ids sets the weapon class for the choice of clips without making
        // any model nodes.
        fresh.OnShowWeapon(1, -1, -1, true);
        // The target heading is the heading of 0.5 plus the turn: 40 degrees is about 0.698
        // radians, so the target is about 1.198.
        fresh.UpdateMotion(start, CMatVector3(c.speed, 0.0f, 0.0f), 0.5f, 0.5f + MatDegreesToRadians(c.turn),
                           c.kind);
        EXPECT_EQ(fresh.GetLocomotionMode(), c.mode);
        EXPECT_EQ(fresh.GetAnimator().GetCurrentAnimation(), c.animation);
    }
}

TEST_F(PlayerTest, HealthChangesKeepTheRatioInRangeAndShowTheBar)
{
    CPlayer& merc = Make(Logic::Kv::FACTION_MERCENARIES);
    CPlayer& enemy = Make(Logic::Kv::FACTION_ARMY);
    struct SCase {
        const char* name;
        CPlayer* player;
        uint32_t current;
        uint32_t maximum;
        float ratio;
        float barTarget;
    };
    // The rows share two characters and depend on their order. The bar target of -1 stands for a
    // bar that has not been shown yet, so the enemy's row with zero health must come before the
    // one with health 1, which brings the bar up to 4.8. The ratio is current over maximum kept
    // within 0 and 1: 130 of 100 gives 1, and a maximum of 0 gives 0 without dividing.
    const SCase cases[] = {
        {"no maximum: an empty bar, not a NaN", &merc, 30, 0, 0.0f, -1.0f},
        {"above the maximum: a full bar", &merc, 130, 100, 1.0f, -1.0f},
        {"own side: the bar waits for a hit", &merc, 40, 100, 0.4f, -1.0f},
        {"others: zero health keeps the bar as it was", &enemy, 0, 100, 0.0f, -1.0f},
        {"others: any health shows the bar", &enemy, 1, 100, 0.01f, 4.8f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.player->OnHealthChanged(c.current, c.maximum);
        EXPECT_FLOAT_EQ(c.player->GetFeedback().GetHealthRatio(), c.ratio);
        EXPECT_FLOAT_EQ(c.player->GetFeedback().GetBarTargetTime(), c.barTarget);
    }
    // Zero health leaves a bar that is up as it was too.
    enemy.OnHealthChanged(0, 100);
    EXPECT_FLOAT_EQ(enemy.GetFeedback().GetHealthRatio(), 0.0f);
    EXPECT_FLOAT_EQ(enemy.GetFeedback().GetBarTargetTime(), 4.8f);

    // Heal and damage values by feedback kind.
    merc.OnDamaged(12, 0x2);
    merc.OnHealed(5, 0x1);
    enemy.OnDamaged(12, 0x8);
    enemy.OnHealed(5, 0);
    const auto& own = merc.GetFeedback().GetValueSlots();
    const auto& other = enemy.GetFeedback().GetValueSlots();
    EXPECT_EQ(own[0].kind, 1);
    EXPECT_EQ(own[0].flags, 0x2);
    EXPECT_EQ(own[1].kind, 3);
    EXPECT_EQ(other[0].kind, 0);
    EXPECT_EQ(other[0].value, 12);
    EXPECT_EQ(other[1].kind, 2);
    // The mercenary's bar was still at -1 after its health changes, so it was the hit that raised
    // it.
    EXPECT_FLOAT_EQ(merc.GetFeedback().GetBarTargetTime(), 4.8f);

    // Killed: the bar empties.
    merc.OnKilledRagdoll(CMatVector3(), 1);
    EXPECT_EQ(merc.GetFeedback().GetHealthRatio(), 0.0f);
}

TEST_F(PlayerTest, ACharacterDeadAtStartSettlesBeforeTheLevelAndTellsItsObservers)
{
    // Placed one unit above the floor, so the body has to fall and come to rest before it can
    // freeze.
    CPlayer& player = Make(Logic::Kv::FACTION_ARMY, CMatVector3(-20.0f, CPskTestWorld::kFloorHeight + 1.0f, 10.0f),
                           0, true);
    ASSERT_NE(player.GetStateFlags() & CPlayer::kDeadAtStart, 0u);
    struct SHeard {
        int calls = 0;
        CPlayer* player = nullptr;
        bool deadAtStart = false;
    } heard;
    // The observer is a plain function with a user pointer, so the lambda may not capture anything
    // and reaches its record through that pointer.
    player.AddDeathObserver(
        [](void* userData, CPlayer& told, bool deadAtStart) {
            auto& h = *static_cast<SHeard*>(userData);
            ++h.calls;
            h.player = &told;
            h.deadAtStart = deadAtStart;
        },
        &heard);

    // What the game system does for a character flagged dead.
    player.OnKilledRagdoll(CMatVector3(), 0);
    ASSERT_TRUE(player.GetAnimator().HasDeathRagdoll());
    // All bodies change group at once when the ragdoll takes over, so no part of a corpse is left
    // in the group of the living.
    for (CPskActor* actor : player.GetAliveRagdoll()->GetRagdoll().actors)
        EXPECT_EQ(actor->GetGroup(), Logic::Kv::TACTICAL_GROUP_DEAD_BODY);
    float settled = 0.0f;
    int passes = 0;
    // Settling has to end within 20 seconds of body time, at 0.1 a pass. The loop stops early once
    // the ragdoll has been dropped, and the limit on passes keeps a body that never rests from
    // hanging the test.
    while (settled < 20.0f && passes < 200 && player.GetAnimator().HasDeathRagdoll()) {
        physics->Step(6);
        // The frame number stays 0 throughout, which marks this as the time before the level runs.
        player.UpdateBody(0.1f, 0);
        settled += 0.1f;
        ++passes;
    }
    EXPECT_FALSE(player.GetAnimator().HasDeathRagdoll());
    EXPECT_TRUE(player.GetAnimator().IsFrozen());
    // Settling alone must not report the death.
    EXPECT_EQ(heard.calls, 0);
    // The first update of the level tells the observers, once.
    player.UpdateBody(0.1f, 1);
    player.UpdateBody(0.1f, 2);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.player, &player);
    EXPECT_TRUE(heard.deadAtStart);
    EXPECT_EQ(player.GetStateFlags() & (CPlayer::kKilled | CPlayer::kObserversTold),
              CPlayer::kKilled | CPlayer::kObserversTold);
}

TEST_F(PlayerTest, TheListenersAnimationsAndSounds)
{
    struct SCase {
        const char* name;
        void (*call)(CPlayer&);
        int32_t animation;
        int32_t playMode;
        std::vector<int32_t> sounds;
    };
    // Each entry holds one listener call as a function without captures, so that it fits a plain
    // function pointer. The table lists the clip, how it plays and the sounds queued; an empty
    // list means the call itself queues none. Only climbing and the death loop repeat.
    const SCase cases[] = {
        {"climb up", [](CPlayer& p) { p.OnClimbLadder(true); }, kv::kAnimClimbUp, kv::kPlayLooping, {37}},
        {"climb down", [](CPlayer& p) { p.OnClimbLadder(false); }, kv::kAnimClimbDown, kv::kPlayLooping, {37}},
        {"onto the ladder", [](CPlayer& p) { p.OnLadderTransition(true); }, 50, kv::kPlayOnce, {37}},
        {"off the ladder", [](CPlayer& p) { p.OnLadderTransition(false); }, 49, kv::kPlayOnce, {37}},
        {"hide the weapon", [](CPlayer& p) { p.OnHideWeapon(); }, kv::kAnimHideWeapon, kv::kPlayOnce, {27}},
        {"jammed", [](CPlayer& p) { p.OnWeaponJammed(); }, kv::kAnimWeaponJam, kv::kPlayOnce, {29}},
        {"reload", [](CPlayer& p) { p.OnReload(); }, kv::kAnimReload, kv::kPlayOnce, {36}},
        {"melee high", [](CPlayer& p) { p.OnMeleeAttack(2); }, 45, kv::kPlayOnce, {}},
        {"melee low", [](CPlayer& p) { p.OnMeleeAttack(1); }, 46, kv::kPlayOnce, {}},
        {"burst", [](CPlayer& p) { p.OnFire(1); }, kv::kAnimAutoShoot, kv::kPlayOnce, {}},
        {"throw far", [](CPlayer& p) { p.OnThrow(true); }, kv::kAnimThrowFar, kv::kPlayOnce, {34}},
        {"throw close", [](CPlayer& p) { p.OnThrow(false); }, kv::kAnimThrowClose, kv::kPlayOnce, {34}},
        {"command", [](CPlayer& p) { p.OnCommandAcknowledged(); }, kv::kAnimCommandGo, kv::kPlayOnce, {}},
        {"death", [](CPlayer& p) { p.OnDeath(); }, kv::kAnimDeath, kv::kPlayOnce, {39}},
        {"death loop", [](CPlayer& p) { p.OnDeathLoop(); }, kv::kAnimDeathLoop, kv::kPlayLooping, {}},
        {"ladder fall", [](CPlayer& p) { p.OnLadderFall(0); }, kv::kAnimLadderFall, kv::kPlayOnce, {38}},
        {"ladder fall impact", [](CPlayer& p) { p.OnLadderFall(1); }, kv::kAnimLadderFallImpact, kv::kPlayOnce, {38}},
        {"ladder fall, stunned", [](CPlayer& p) { p.OnLadderFall(2); }, kv::kAnimLadderFallToStunned, kv::kPlayOnce,
         {38}},
        {"ladder fall, dying",
         [](CPlayer& p) {
             // The same ladder fall phase ends in the dying clip for idle variant 4 and in the
             // stunned clip for the variant a new character has.
             p.SetIdleVariant(4);
             p.OnLadderFall(2);
         },
         kv::kAnimLadderFallToDying, kv::kPlayOnce, {38}},
        {"disarm", [](CPlayer& p) { p.OnDisarmMine(3.0f); }, 29, kv::kPlayOnce, {18}},
        {"heal self", [](CPlayer& p) { p.OnHealStarted(3.0f, true); }, 31, kv::kPlayOnce, {24}},
        {"heal", [](CPlayer& p) { p.OnHealStarted(3.0f, false); }, 32, kv::kPlayOnce, {24}},
        {"repair", [](CPlayer& p) { p.OnRepairStarted(3.0f, false); }, 32, kv::kPlayOnce, {21}},
        {"treat", [](CPlayer& p) { p.OnTreatPlayer(3.0f, 1); }, 32, kv::kPlayOnce, {32}},
        {"hit", [](CPlayer& p) { p.OnHitReaction(); }, kv::kAnimIdleHit, kv::kPlayOnce, {}},
        {"beg", [](CPlayer& p) { p.OnBeg(); }, kv::kAnimBegging, kv::kPlayOnce, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
        // Gives the character weapon class 1 without a model, since clips are picked by weapon
        // class. The queue is cleared right after, so that only the call under test counts.
        player.OnShowWeapon(1, -1, -1, true);
        player.GetSoundQueue().clear();
        c.call(player);
        EXPECT_EQ(player.GetAnimator().GetCurrentAnimation(), c.animation);
        // The play mode is compared only when a clip is waiting. The animation number is checked
        // in either case.
        if (player.GetAnimator().GetPendingClip()) {
            EXPECT_EQ(player.GetAnimator().GetPlayMode(), c.playMode);
        }
        EXPECT_EQ(player.GetSoundQueue(), c.sounds);
    }

    // Death lays the character down; a stance change re-picks the clips.
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
    player.OnDeath();
    // Stance 0 is lying. The character and its animator each keep a stance, and the two must
    // agree.
    EXPECT_EQ(player.GetStance(), 0);
    EXPECT_EQ(player.GetAnimator().GetStance(), 0);
    EXPECT_TRUE(player.GetAnimator().IsRepick());
    struct SStance {
        int32_t from;
        int32_t to;
        int32_t animation;
    };
    // Between lying (0), crouched (1) and standing (2) a change plays a clip chosen by the
    // direction: 1 to 2 comes from the lower stance, 2 to 0 from the higher. A change to or from
    // stance 3 has no such clip and goes straight to the idle.
    for (const SStance& s : {SStance{1, 2, kv::kAnimFromLowerStance}, SStance{2, 0, kv::kAnimFromHigherStance},
                             SStance{2, 3, kv::kAnimIdle}, SStance{3, 1, kv::kAnimIdle}}) {
        CPlayer& changing = Make(Logic::Kv::FACTION_MERCENARIES);
        // The first change is instant, so it only sets the starting stance and the second one
        // starts from there.
        changing.OnStanceChanged(s.from, true);
        changing.OnStanceChanged(s.to, false);
        EXPECT_EQ(changing.GetAnimator().GetCurrentAnimation(), s.animation) << s.from << " to " << s.to;
        EXPECT_EQ(changing.GetStance(), s.to);
        EXPECT_EQ(changing.GetAnimator().GetStance(), s.to);
    }
}

// The head's height over the pose's origin: the body's height on the ground.
float HeadHeight(CPlayer& player)
{
    const CMatMatrix44* world = player.GetDisplay().Pose().GetWorldMatrices();
    // Entry 0 is the pose's origin and the bones follow it, hence the one added to the bone index.
    // The height is the second number of the translation row, and subtracting the origin's height
    // removes the floor's own level.
    return world[Tools::kBoneHead + 1].m[3][1] - world[0].m[3][1];
}

// Going down from standing as the rules report it: the stance change (not
// instant) brings the head to the new stance's height, and the idles the
// rules ask for every frame keep it there. Lying lays the body on the
// ground; crouching keeps the head lower than standing yet well above lying.
// The lying and crouched clips of a weapon class are templates of their own
// (the launcher shares one with lying and keeps standing clips), so each
// class is tried, with both genders.
TEST_F(PlayerTest, GoingDownFromStandingBringsTheHeadToTheStancesHeightAndKeepsItThere)
{
    struct SCase {
        const char* name;
        int32_t stance;
        int32_t weaponClass;
        int32_t gender;
        float below, above;
    };
    // The mannequin's head stands 1.6 m high (a woman's 0.94 of that);
    // crouched about 1.1 m; lying, nothing rises far above the pelvis.
    constexpr float kLyingBelow = 0.5f, kCrouchedBelow = 1.25f, kCrouchedAbove = 0.8f;
    const SCase cases[] = {
        {"lying, rifle, man", 0, 1, 0, kLyingBelow, 0.0f},
        {"lying, hand gun, woman", 0, 2, 1, kLyingBelow, 0.0f},
        {"lying, no weapon, man", 0, kNoWeapon, 0, kLyingBelow, 0.0f},
        {"crouched, rifle, woman", 1, 1, 1, kCrouchedBelow, kCrouchedAbove},
        {"crouched, hand gun, man", 1, 2, 0, kCrouchedBelow, kCrouchedAbove},
        {"crouched, knife, woman", 1, 3, 1, kCrouchedBelow, kCrouchedAbove},
        {"crouched, no weapon, man", 1, kNoWeapon, 0, kCrouchedBelow, kCrouchedAbove},
    };
    // A standing woman's head is at about 0.94 times 1.6, or 1.5 m, so both genders clear this
    // limit, while the crouched limit of 1.25 stays below it.
    constexpr float kStandingAbove = 1.3f;
    // Shared by all the cases and raised before every update, so no two updates carry the same
    // frame number.
    uint32_t frame = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES, CMatVector3(0.0f, CPskTestWorld::kFloorHeight, 0.0f),
                               c.gender);
        player.OnShowWeapon(c.weaponClass, -1, -1, true);
        // Standing is set at once, and the second of idle updates that follows brings the body
        // fully upright. Without this start, a head that is low later would prove nothing about
        // going down.
        player.OnStanceChanged(2, true);
        player.RefreshIdleAnimation();
        for (int32_t i = 0; i < 30; ++i)
            player.UpdateBody(1.0f / 30.0f, ++frame);
        // The head is measured only after one more update that adds no time. The loop below does
        // the same before each reading.
        player.UpdateBody(0.0f, ++frame);
        ASSERT_GT(HeadHeight(player), kStandingAbove) << "standing first";

        player.OnStanceChanged(c.stance, false);
        ASSERT_EQ(player.GetAnimator().GetCurrentAnimation(), kv::kAnimFromHigherStance);
        // The going down, then the idles the rules ask for every frame.
        float lowest = 10.0f, highest = 0.0f;
        // The 150 steps make five seconds. At step 40, about 1.37 seconds in, the body must
        // already be down. From step 45 the idle is asked for on every frame, as the rules do, and
        // this must not lift the head again. The range is recorded from step 41, so it also covers
        // the moment when the going-down clip hands over to the idle.
        for (int32_t i = 0; i < 150; ++i) {
            if (i >= 45)
                player.RefreshIdleAnimation();
            player.UpdateBody(1.0f / 30.0f, ++frame);
            player.UpdateBody(0.0f, ++frame);
            if (i == 40) {
                EXPECT_LT(HeadHeight(player), c.below) << "down when the going down has run";
            }
            if (i > 40) {
                lowest = std::min(lowest, HeadHeight(player));
                highest = std::max(highest, HeadHeight(player));
            }
        }
        EXPECT_LT(highest, c.below) << "and it stays down";
        EXPECT_GT(lowest, c.above) << "never lower than the stance";
        // A character still on this clip at the end would pass the height checks without the idle
        // ever having been tried.
        EXPECT_NE(player.GetAnimator().GetCurrentAnimation(), kv::kAnimFromHigherStance);
    }
}

TEST_F(PlayerTest, RepeatedOutfitChangesDrawNoDuplicateAttachments)
{
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
    // The array has one entry for each of eight places, and -1 leaves a place empty, which the
    // empty glasses slot below confirms.
    const int32_t outfit[8] = {Tools::kItemCap,  Tools::kItemHead, -1, Tools::kItemTorsoShirt,
                               Tools::kItemVest, Tools::kItemLegs, Tools::kItemFeet, Tools::kItemPouch};
    // The same outfit is applied three times. If a change added to the slots without clearing them
    // first, the counts below would be 3 and not 1.
    for (int i = 0; i < 3; ++i)
        player.OnOutfitChanged(outfit);
    EXPECT_EQ(player.GetDisplay().Parts(kv::kSlotAttachment).size(), 1u);
    EXPECT_EQ(player.GetDisplay().Parts(kv::kSlotCap).size(), 1u);
    EXPECT_TRUE(player.GetDisplay().Parts(kv::kSlotGlasses).empty());
}

TEST_F(PlayerTest, FootstepsReachTheManagersNearTheCameraWhileShownAndAlive)
{
    // Must come before the characters are made, because Make hands each one the dynamics that
    // exists at that moment.
    MakeDynamics();
    if (HasFatalFailure())
        return;
    struct SCase {
        const char* name;
        float eyeX;  // the camera's reference point, over z = 50
        bool killed;
        bool hidden;
        bool reported;
    };
    // The character stands at x = 50, so the camera positions are 10, 499 and 501 units away: 549
    // - 50 = 499 still reports and 551 - 50 = 501 does not. The killed and hidden rows use the
    // close camera, so distance cannot be the reason for their silence.
    const SCase cases[] = {
        {"camera close by", 60.0f, false, false, true},
        {"camera 499 away", 549.0f, false, false, true},
        {"camera 501 away", 551.0f, false, false, false},
        {"killed", 60.0f, true, false, false},
        {"not shown", 60.0f, false, true, false},
    };
    const CMatVector3 at(50.0f, CPskTestWorld::kFloorHeight, 50.0f);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The characters of all rows share the same managers, but the records are kept by mover
        // key and each character has its own keys. An earlier row's footsteps therefore cannot
        // satisfy a later check.
        CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES, at);
        // One key stands for the body, which the water manager records, and one for each foot,
        // which the move-effect manager records.
        const uint32_t body = player.GetFootsteps().GetBodyMoverKey();
        const uint32_t left = player.GetFootsteps().GetFootMoverKey(0);
        const uint32_t right = player.GetFootsteps().GetFootMoverKey(1);
        EXPECT_EQ(player.GetFootsteps().GetMoveType(), moveDefinitions->FindMoveType("HumanStanding"));
        EXPECT_EQ(right, left + 1);
        EXPECT_GE(player.GetFootsteps().GetToeBone(0), 0);
        EXPECT_GE(player.GetFootsteps().GetToeBone(1), 0);
        if (c.killed)
            player.OnKilledRagdoll(CMatVector3(), 1);
        // Removes the shown flag alone and leaves the rest of the state as it was.
        if (c.hidden)
            player.SetStateFlags(player.GetStateFlags() & ~CPlayer::kShown);
        player.UpdateMotion(at, CMatVector3(8.0f, 0.0f, 0.0f), 0.0f, 0.0f, 1);
        // The scale of 1/1000, against 1/50 in the other tests, gives a far wider view, as the
        // camera here stands up to 501 units from the character.
        const CMatFrustum view = TopDown(c.eyeX, 50.0f, 1.0f / 1000.0f);
        for (uint32_t frame = 0; frame < 3; ++frame)
            player.Update(1.0f / 30.0f, 1.0f / 30.0f, view, view, {}, frame);
        EXPECT_EQ(waterManager->FindCooldown(body, 1) != nullptr, c.reported);
        EXPECT_EQ(moveManager->FindCooldown(left, 2) != nullptr, c.reported);
        EXPECT_EQ(moveManager->FindCooldown(right, 3) != nullptr, c.reported);
        // The near-water flag follows the water scene.
        EXPECT_NE(player.GetStateFlags() & CPlayer::kNearWater, 0u);
    }
}

TEST_F(PlayerTest, InViewTheRulesPerceiveTheCharacterMoreOften)
{
    const CMatVector3 at(20.0f, CPskTestWorld::kFloorHeight, -30.0f);
    CPlayer& player = Make(Logic::Kv::FACTION_ARMY, at);
    player.UpdateMotion(at, CMatVector3(), 0.0f, 0.0f, 6);
    auto& rules = player.GetLogicPlayer();
    struct SCase {
        const char* name;
        CMatFrustum a;
        CMatFrustum b;
        bool inView;
        float rate;
    };
    // Being in either view is enough for the higher rate of 1.35. The last row comes after two in
    // view, so it also shows that the rate falls back to 1.0.
    const SCase cases[] = {
        {"in the camera's view", TopDown(20.0f, -30.0f, 1.0f / 50.0f), TopDown(900.0f, 0.0f, 1.0f / 50.0f), true, 1.35f},
        {"in the second view", TopDown(900.0f, 0.0f, 1.0f / 50.0f), TopDown(20.0f, -30.0f, 1.0f / 50.0f), true, 1.35f},
        {"in neither", TopDown(900.0f, 0.0f, 1.0f / 50.0f), TopDown(-900.0f, 0.0f, 1.0f / 50.0f), false, 1.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float age = player.GetLastEventAge();
        // The two times differ on purpose: the age of the last event grows by the second one,
        // 0.25, and not by 0.05. The same character goes through all the rows, so each compares
        // with the age read just before.
        player.Update(0.05f, 0.25f, c.a, c.b, {}, 0);
        EXPECT_EQ((player.GetStateFlags() & CPlayer::kInView) != 0, c.inView);
        EXPECT_FLOAT_EQ(rules.GetSensorScale(), c.rate);
        EXPECT_FLOAT_EQ(player.GetLastEventAge(), age + 0.25f);
        EXPECT_EQ(player.GetStateFlags() & CPlayer::kNearWater, 0u);
    }
}

TEST_F(PlayerTest, UnderAHiddenGroupTheCharacterAndItsWeaponTakeTheRoofLook)
{
    // A low ceiling, within the ten units above the feet the test looks
    // down from, in the hidden groups' collision group; its shape is owned
    // by the level entity 77 (owner kind 1: a static entity).
    CPskMain& main = physics->GetMain();
    CPskActorLayout* layout = main.CreateActorLayout("roof", true, false, PSK_GROUP_CODE_DEFAULT);
    ASSERT_NE(layout, nullptr);
    layout->AddBox(physics->GetMaterial("wall"), CMatVector3(10.0f, 0.5f, 10.0f), CMatMatrix43());
    // The box is centred six units above the character's feet and straight over the place where it
    // will stand.
    CPskActor* roof = main.CreateActor(layout, CMatMatrix43(CMatMatrix33(), CMatVector3(-80.0f, CPskTestWorld::kFloorHeight + 6.0f, 60.0f)));
    ASSERT_NE(roof, nullptr);
    roof->SetGroup(8);
    roof->SetOwnerKind(1);
    // The entity in the "upstairs" group has the same id, 77, and this is how a hit on the roof is
    // traced back to a hidden group. The one in the "cellar" group has 78 and must not match.
    roof->ownerId = 77;
    Visual::SGroup upstairs("upstairs");
    Visual::SGroup other("cellar");
    {
        // The group keeps a reference of its own, so the one from creation is released right after
        // adding.
        auto* entity = new Visual::CStaticEntity(Visual::CEntityTemplateSet(), CMatMatrix43(), 77, 0, true);
        upstairs.AddEntity(entity);
        entity->Release();
        auto* stranger = new Visual::CStaticEntity(Visual::CEntityTemplateSet(), CMatMatrix43(), 78, 0, true);
        other.AddEntity(stranger);
        stranger->Release();
    }

    const CMatVector3 at(-80.0f, CPskTestWorld::kFloorHeight, 60.0f);
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES, at);
    player.OnShowWeapon(1, kRifle, kScope, true);
    player.UpdateMotion(at, CMatVector3(), 0.0f, 0.0f, 6);
    const CMatFrustum view = TopDown(-80.0f, 60.0f, 1.0f / 50.0f);
    const CMatFrustum away = TopDown(900.0f, 0.0f, 1.0f / 50.0f);
    // Only the address is compared: the display must point at the shared roof parameters, not at a
    // copy.
    const SMtlModifierParameters* look = &resources->GetRoofParameters();
    struct SCase {
        const char* name;
        std::vector<Visual::SGroup*> hidden;
        bool inView;
        bool under;
    };
    // The rows build on each other. The second hides no group, yet the look stays, because the
    // test is skipped out of view and the result of the first row is kept. Back in view, the third
    // row runs it again and clears the look.
    const SCase cases[] = {
        {"its group hidden", {&other, &upstairs}, true, true},
        {"out of view the test waits", {}, false, true},
        {"another group hidden", {&other}, true, false},
        {"hidden again", {&upstairs}, true, true},
        {"nothing hidden", {}, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        player.Update(0.05f, 0.05f, c.inView ? view : away, away, c.hidden, 0);
        EXPECT_EQ((player.GetStateFlags() & CPlayer::kUnderHiddenGroup) != 0, c.under);
        EXPECT_EQ(player.GetDisplay().RoofLook(), c.under ? look : nullptr);
        // The character's rifle and the kept one come from the same template, so their material
        // flags differ only while the roof look is applied to the weapon.
        EXPECT_EQ(player.GetWeapon()->GetModel()->GetMaterialFlags() != keptRifle->GetModel()->GetMaterialFlags(),
                  c.under);
    }
    // A weapon drawn while under the roof takes the look at once.
    player.Update(0.05f, 0.05f, view, away, {&upstairs}, 1);
    player.OnShowWeapon(1, kRifle, -1, true);
    EXPECT_NE(player.GetWeapon()->GetModel()->GetMaterialFlags(), keptRifle->GetModel()->GetMaterialFlags());
    roof->Release();
    layout->Release();
}

TEST_F(PlayerTest, AddedToAScenePassWithItsLightContextOnlyInViewAndNearWaterForTheReflection)
{
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES, CMatVector3(0.0f, 0.0f, 0.0f));
    player.UpdateMotion(CMatVector3(), CMatVector3(), 0.0f, 0.0f, 6);
    player.RefreshIdleAnimation();
    // The idle needs these updates to give the skeleton a pose, which the bone positions checked
    // further down are read from.
    player.UpdateBody(0.0f, 0);
    player.UpdateBody(0.0f, 1);
    CDspViewCamera camera;
    CDspContext environment;
    struct SCase {
        const char* name;
        uint32_t flags;
        bool reflection;
        uint32_t items;
    };
    // The flags are set directly in place of an update, so each row tests only the decision to
    // add. The main pass needs the character in view; the reflection also needs it near water.
    const SCase cases[] = {
        {"out of view", CPlayer::kShown, false, 0},
        {"in view", CPlayer::kShown | CPlayer::kInView, false, 1},
        {"reflection away from water", CPlayer::kShown | CPlayer::kInView, true, 0},
        {"reflection near water", CPlayer::kShown | CPlayer::kInView | CPlayer::kNearWater, true, 1},
        {"under a hidden group", CPlayer::kShown | CPlayer::kInView | CPlayer::kUnderHiddenGroup, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        player.SetStateFlags(c.flags);
        CScnList list(8, nullptr, nullptr, 0);
        const uint32_t updates = player.GetLightContext().GetUpdateCount();
        player.AddToScene(camera, list, 0, Visual::SViewContext(environment, c.reflection));
        ASSERT_EQ(list.ItemCount(), c.items);
        // The count rises by exactly the number of items added: a pass that leaves the character
        // out must not spend an update on its light context.
        EXPECT_EQ(player.GetLightContext().GetUpdateCount(), updates + c.items);
        if (c.items) {
            EXPECT_EQ(list.Item(0).node, &player.GetDisplay());
            EXPECT_EQ(list.Item(0).lightContext, &player.GetLightContext());
        }
    }
    // The tracked bones were read from the pose: the calves below the spine.
    const auto& bones = player.GetTrackedBonePositions();
    // Entries 4 and 5 must lie below 0 and 1, and entries 2 and 3 must differ to the side.
    // Positions that had never been filled in would all be equal and fail each of these.
    EXPECT_GT(bones[0].y, bones[4].y);
    EXPECT_GT(bones[1].y, bones[5].y);
    EXPECT_NE(bones[2].x, bones[3].x);

    // The highlight pass: the display alone, with the list's environment.
    for (uint32_t flags : {uint32_t(CPlayer::kShown), uint32_t(CPlayer::kShown | CPlayer::kInView)}) {
        player.SetStateFlags(flags);
        CScnList list(8, nullptr, nullptr, 0);
        player.AddToHighlightPass(list);
        ASSERT_EQ(list.ItemCount(), (flags & CPlayer::kInView) ? 1u : 0u);
        if (list.ItemCount()) {
            // Here the item takes the list's shared light and not the character's own light
            // context, unlike in the passes above.
            EXPECT_EQ(list.Item(0).lightContext, &list.Environment());
        }
    }
}

TEST_F(PlayerTest, ARifleIsHeldWithBothHandsOnlyByTheAnimationsThatAskOnceTheirFadeHasRun)
{
    const CMatVector3 at(-40.0f, CPskTestWorld::kFloorHeight, -40.0f);
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES, at);
    // Class 1 with the rifle and no attachment; the hold is a state of the weapon node, so a node
    // has to exist.
    player.OnShowWeapon(1, kRifle, -1, true);
    ASSERT_NE(player.GetWeapon(), nullptr);
    const CMatFrustum view = TopDown(-40.0f, -40.0f, 1.0f / 50.0f);
    // Walking asks for both hands, once the cross-fade delay has run out.
    player.UpdateMotion(at, CMatVector3(8.0f, 0.0f, 0.0f), 0.0f, 0.0f, 1);
    ASSERT_EQ(player.GetAnimator().GetCurrentAnimation(), kv::kAnimWalk);
    // The walk is already the current animation but still waits out its start delay. An update of
    // zero length does not shorten the delay, so the hold must not change yet.
    player.Update(0.0f, 0.0f, view, view, {}, 0);
    EXPECT_FALSE(player.GetWeapon()->IsTwoHanded()) << "the walk has not started";
    // Runs until the delay is used up, within a limit of 29 frames. The update after the loop is
    // the first to begin with no delay left, and it is there that the second hand takes hold.
    for (uint32_t frame = 1; frame < 30 && player.GetAnimator().GetStartDelay() > 0.0f; ++frame)
        player.Update(1.0f / 30.0f, 1.0f / 30.0f, view, view, {}, frame);
    player.Update(1.0f / 30.0f, 1.0f / 30.0f, view, view, {}, 40);
    EXPECT_TRUE(player.GetWeapon()->IsTwoHanded());
    // A reload lets go at once.
    player.OnReload();
    player.Update(1.0f / 30.0f, 1.0f / 30.0f, view, view, {}, 41);
    EXPECT_FALSE(player.GetWeapon()->IsTwoHanded());
    // A hand gun keeps whatever the rifle last had.
    player.OnShowWeapon(2, kRifle, -1, true);
    player.GetWeapon()->SetTwoHanded(true);
    player.Update(1.0f / 30.0f, 1.0f / 30.0f, view, view, {}, 42);
    EXPECT_TRUE(player.GetWeapon()->IsTwoHanded());
}

TEST_F(PlayerTest, StartsShownWithoutHighlightOrWeapons)
{
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
    EXPECT_EQ(player.GetStateFlags(), uint32_t(CPlayer::kShown));
    EXPECT_EQ(player.GetDisplay().OverrideMaterial(), nullptr);
    EXPECT_EQ(player.GetDisplay().ExtraPassMaterial(), nullptr);
    // Without weapon nodes the pair reaches the display alone.
    CDspDepthOnlyMaterial depth;
    // There is no weapon or attachment node at this point, so the call has to cope with both being
    // absent.
    player.SetHighlight(nullptr, &depth);
    EXPECT_EQ(player.GetDisplay().ExtraPassMaterial(), &depth);
    EXPECT_EQ(player.GetDisplay().Weapon(), nullptr);
}

TEST_F(PlayerTest, TheHighlightPairReachesTheDisplayTheWeaponNodesAndTheirModels)
{
    CPlayer& player = Make(Logic::Kv::FACTION_MERCENARIES);
    player.OnShowWeapon(1, kRifle, kScope, true);
    ASSERT_NE(player.GetWeapon(), nullptr);
    ASSERT_NE(player.GetAttachment(), nullptr);
    // The references stay valid through the whole loop because no weapon is shown again, which
    // would replace the nodes.
    kv::CWeapon& rifle = *player.GetWeapon();
    kv::CWeaponAttachment& scope = *player.GetAttachment();
    EXPECT_EQ(player.GetDisplay().Weapon(), &rifle);
    EXPECT_EQ(player.GetDisplay().Attachment(), &scope);

    CDspMonoColorMaterial paint(SDspRgb{0.9f, 0.6f, 0.1f}, 1.0f);
    CDspDepthOnlyMaterial depth;
    struct SCase {
        const char* name;
        CDspMaterial* override;
        CDspMaterial* extraPass;
    };
    // The rows run in order on the same nodes, so each must also undo the one before. Row two
    // takes the override away while keeping the extra pass, and the last row clears both, which
    // has to bring back the models' own materials.
    const SCase cases[] = {
        {"override and extra pass", &paint, &depth},
        {"extra pass only", nullptr, &depth},
        {"override only", &depth, nullptr},
        {"none", nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        player.SetHighlight(c.override, c.extraPass);
        EXPECT_EQ(player.GetDisplay().OverrideMaterial(), c.override) << c.name;
        EXPECT_EQ(player.GetDisplay().ExtraPassMaterial(), c.extraPass) << c.name;
        // The casts give both entries the common base type, which the list in the loop needs in
        // order to have a single element type.
        for (const kv::CWeaponModelNode* node :
             {static_cast<kv::CWeaponModelNode*>(&rifle), static_cast<kv::CWeaponModelNode*>(&scope)}) {
            EXPECT_EQ(node->GetOverrideMaterial(), c.override) << c.name;
            EXPECT_EQ(node->GetExtraPassMaterial(), c.extraPass) << c.name;
            // Only the override is looked for in the model's materials. The extra pass is checked
            // on the node alone, since it does not replace what the sub-meshes show.
            ExpectModelShows(*node, c.override, c.name);
        }
    }
}

}  // namespace
