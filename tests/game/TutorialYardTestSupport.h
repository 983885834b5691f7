// The yard as a tutorial level: the rules run the tutorial with the four
// mercenaries of the tutorial squad, and the yard carries the lessons'
// areas, target dummies and passage doors where the squad stands after the
// level's start. Frames run on the scripted input service.
#pragma once

#include "game/AudioEvents.h"
#include "game/AudioManager.h"
#include "game/AudioVoice.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/StrategyCamera.h"
#include "game/Tutorial.h"
#include "game/Vehicle.h"
#include "game/WorldMarker.h"
#include "game/TutorialNames.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "sound/SndObjects.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolGameSection.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolYardParty.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/sound/ToolVoiceFolder.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisTemplates.h"

#include <functional>
#include <string>
#include <vector>

namespace tutorialtest {

// A box area from its corner and extents (the box spans twice them).
inline SToolLogicObject Area(uint32_t id, const std::string& name, const CMatVector3& corner,
                             const CMatVector3& extents)
{
    return ToolLevelFixture::LogicBox(id, name, 9, 0, 0, corner, extents);
}

class TutorialYardTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(PrepareDisplay());
        Tools::SGameSection section = ToolYardGame::Section(2, true);
        SToolLogicSection logic = ToolLevelFixture::LogicSection();
        // No hostile tank shells the squad during the lessons.
        std::erase_if(logic.objects, [](const SToolLogicObject& object) { return object.name == "tank_north"; });
        AddLessonObjects(logic.objects);
        section.logicPart = ToolMakeLogicSection(logic);
        Write("levels/yard.lvl", Tools::GameLevelBytes(section, ToolYardVisual::Level()));
        // The target dummies' body, so that shots and the pick ray meet them
        // as they meet the demo set's.
        Tools::STemplateRecord body;
        body.id = Game::Kv::CVehicle::kTypes[Game::Kv::CVehicle::TYPE_TARGET_DUMMY].physics;
        body.name = "targetdummy";
        Tools::STemplateShapeRecord box;
        box.material = "wall";
        box.position[1] = 9.0f;
        box.size[0] = 1.0f;
        box.size[1] = 9.0f;
        box.size[2] = 1.0f;
        body.shapes = {box};
        Tools::STemplateFile templates{1, {Tools::STemplateBlock{Visual::kTemplatePhysic, {body}}}};
        if (WithCharacterClips()) {
            // The character clips under "animations\", as the demo set
            // keeps them, measured as the yard's character set.
            for (Tools::STemplateBlock block : Tools::CharacterAnimationTemplateFile().blocks) {
                for (Tools::STemplateRecord& record : block.records)
                    for (Tools::STemplateStateRecord& state : record.states)
                        for (std::string& asset : state.assets)
                            asset = "animations\\" + asset;
                templates.blocks.push_back(block);
            }
            ASSERT_TRUE(Tools::WriteDataFiles(root, Tools::CharacterAnimationFiles(Tools::kWorldUnitsPerMetre)));
        }
        Write("main.vtp", Tools::WriteTemplateFile(templates));
        StartSound(kSndMainFMODEx, [](HWND) -> CSndMain* { return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT); });
        // The doors' sound events, each long enough to be playing still when
        // a test looks.
        for (const char* name :
             {"door_open_standard", "door_open_metal", "door_close_standard_01", "door_close_standard_02",
              "door_close_metal"})
            Write(std::string("sounds/events/") + name + ".wav",
                  ToolWriteWav(ToolMakeConstantPcm(1, 8000, 8000 * 30, 1000)));
        CSndMain::GetInstance()->searchFolders.push_back(root + "sounds/events/");
        for (const char* file : {"weapons", "clothings", "items", "ammunition", "consumables", "collectibles"})
            Write(std::string("configs/") + file + ".txt", systemtest::Bytes(""));
        game = MakeGame(nullptr);
        game->CreateWorld(0);
        rules = game->GetKvLogicSystem();
        ASSERT_NE(rules, nullptr);
        ArmRules(*rules);
        namespace Names = Game::Kv::TutorialNames;
        // The melee lesson's knife.
        rules->GetCharacterDatabase().GetItemTable().Register(
            Names::kItemKnife, Logic::Kv::CreateWeaponDefinition(Names::kItemKnife, 0,
                                                                 Logic::Kv::SItemWeaponData::Defaults(kKnifeCategory)));
        // The throwing lesson's hand grenade.
        Logic::Kv::SItemToolData grenade = Logic::Kv::SItemToolData::Defaults(kGrenadeType);
        grenade.subType = kHandGrenade;
        rules->GetCharacterDatabase().GetItemTable().Register(
            Names::kItemGrenade, Logic::Kv::CreateToolDefinition(Names::kItemGrenade, 0, grenade));
        rules->NewGame(true);
        Logic::Kv::CWorld& world = *rules->GetWorld();
        ASSERT_TRUE(ToolBringSquadToSouthFarm(world, world.GetTroopManager().GetFreePlayerSquad(),
                                              {Names::kMercenary1, Names::kMercenary2, Names::kMercenary3,
                                               Names::kMercenary4}));
        // Dusan carries the knife in his backpack's last weapon place.
        Logic::Kv::CWorldCharacter* dusan = world.FindCharacterByName(Names::kMercenary3);
        ASSERT_NE(dusan, nullptr);
        Logic::Kv::CWorldCharacterInventory& kit = dusan->GetInventory();
        Logic::Kv::CItemStack* place =
            kit.GetSlot(Logic::Kv::CWorldCharacterInventory::SLOT_BACKPACK, kKnifePlace);
        ASSERT_NE(place, nullptr);
        ASSERT_TRUE(place->IsEmpty());
        *place = Logic::Kv::CItemStack(Names::kItemKnife, 1, 100, 0);
        kit.UpdateTotalWeight();
        // Lena the grenade in her backpack's first place for other items.
        Logic::Kv::CWorldCharacter* lena = world.FindCharacterByName(Names::kMercenary4);
        ASSERT_NE(lena, nullptr);
        Logic::Kv::CItemStack* pocket =
            lena->GetInventory().GetSlot(Logic::Kv::CWorldCharacterInventory::SLOT_BACKPACK, kGrenadePlace);
        ASSERT_NE(pocket, nullptr);
        ASSERT_TRUE(pocket->IsEmpty());
        *pocket = Logic::Kv::CItemStack(Names::kItemGrenade, 1, 100, int16_t(grenade.charges));
        lena->GetInventory().UpdateTotalWeight();
        world.UpdateLevelSite();
        ASSERT_NE(world.GetLevelSite(), nullptr);
        game->pointerAllowed = 1;
        game->keysAllowed = 1;
    }

    // Where the squad stands after the yard's start: Viktor (115, 22.6),
    // Mara (164, 43.6), Dusan (136, 22.6), Lena (115, 57.6). Each warehouse
    // holds one of them, the stance lessons' rooms hold Mara, the first
    // three shooting stands Viktor, the fourth (the plan lesson's) nobody;
    // the squad-wide areas cover the whole yard. Door
    // 100 is a standard door, 101 a metal one.
    static void AddLessonObjects(std::vector<SToolLogicObject>& objects)
    {
        uint32_t id = 1000;
        const CMatVector3 whole(100.0f, 40.0f, 100.0f);
        for (const char* name : {"junkyard_1", "backyard_1", "backyard_2", "bunker_1", "training_1", "training_2",
                                 "hut_1"})
            objects.push_back(Area(id++, name, CMatVector3(0.0f, -10.0f, 0.0f), whole));
        const CMatVector3 room(5.0f, 20.0f, 5.0f);
        const struct {
            const char* name;
            CMatVector3 corner;
        } rooms[] = {{"warehouse_1", kViktorRoom}, {"warehouse_2", kMaraRoom},        {"warehouse_3", {131, -10, 18}},
                     {"warehouse_4", {110, -10, 53}}, {"warehouse_a", kMaraRoom},     {"warehouse_b", kMaraRoom},
                     {"warehouse_c", kMaraRoom},      {"backyard_shoot_a", kViktorRoom},
                     {"backyard_shoot_b", kViktorRoom},   {"backyard_shoot_c", kViktorRoom},
                     {"backyard_shoot_d", {60, -10, 60}},
                     // The throw stand a few steps north of Lena, the
                     // landing area 20 m beyond it.
                     {"backyard_grenadethrow", {120, -10, 66}},   {"backyard_grenadeland", {120, -10, 86}}};
        for (const auto& r : rooms)
            objects.push_back(Area(id++, r.name, r.corner, room));
        float z = 90.0f;
        for (const char* dummy :
             {"targetdummy_shoot_a", "targetdummy_shoot_b", "targetdummy_shoot_c", "targetdummy_shoot_d"}) {
            objects.push_back(
                ToolLevelFixture::LogicBox(id++, dummy, 6, 3, 0, CMatVector3(100, 0, z), CMatVector3(1, 9, 1)));
            z += 10.0f;
        }
        // The melee dummy a few steps south-east of Dusan.
        objects.push_back(ToolLevelFixture::LogicBox(id++, "targetdummy_melee", 6, 3, 0, CMatVector3(140, 0, 12),
                                                     CMatVector3(1, 9, 1)));
        objects.push_back(ToolLevelFixture::LogicBox(id++, "100 passage", 6, 0, 0, CMatVector3(170, 0, 80),
                                                     CMatVector3(1, 10, 5)));
        objects.push_back(ToolLevelFixture::LogicBox(id++, "101 passage", 6, 0, 1, CMatVector3(185, 0, 80),
                                                     CMatVector3(1, 10, 5)));
        // A second explosives spot beside the yard's own, so the explosives
        // lesson marks more than one.
        objects.push_back(ToolLevelFixture::LogicBox(id++, "5 spot", 6, 1, 0, CMatVector3(60, 2, 150),
                                                     CMatVector3(2, 2, 4)));
        objects.push_back(ToolLevelFixture::LogicBox(id++, Game::Kv::TutorialNames::kRepairContainer, 8, 0, 0,
                                                     CMatVector3(40, 0, 90), CMatVector3(2, 2, 2)));
    }
    static constexpr int32_t kKnifeCategory = 3;
    static constexpr int32_t kKnifePlace = 2;
    static constexpr int32_t kGrenadeType = 1, kHandGrenade = 1;
    static constexpr int32_t kGrenadePlace = 3;
    static constexpr CMatVector3 kViktorRoom{110.0f, -10.0f, 18.0f};
    static constexpr CMatVector3 kMaraRoom{159.0f, -10.0f, 39.0f};

    // Before the game is made: a test that points at the world asks for a
    // screen of real size here.
    virtual void PrepareDisplay() {}
    // Whether the characters' bodies move: the character clips in the
    // yard's templates.
    virtual bool WithCharacterClips() const { return false; }

    // Before Enter, which makes the voices: the mercenaries' voice types and
    // their voice folders, a line for each event named, the line of the
    // mercenary in squad place i lasting VoiceSeconds(i). Rotated, each
    // speaks with the voice type that is the next one's character id, so a
    // voice found by character id is another's; else the voice types are
    // 150 and up, no character's id.
    void GiveVoices(const std::vector<const char*>& events, bool rotated)
    {
        Logic::Kv::CWorld& world = *rules->GetWorld();
        std::vector<SToolVoiceFiles> rows;
        const auto& mercenaries = Game::Kv::TutorialNames::kMercenaries;
        const size_t count = mercenaries.size();
        for (size_t i = 0; i < count; ++i) {
            const Logic::Kv::CWorldCharacter* next = world.FindCharacterByName(mercenaries[(i + 1) % count]);
            ASSERT_NE(next, nullptr);
            const int32_t voice = rotated ? next->GetId() : 150 + int32_t(i);
            ASSERT_LT(voice, Game::Kv::CAudioManager::FIRST_SHOUTING_ID);
            ASSERT_NE(voice, world.FindCharacterByName(mercenaries[i])->GetId());
            if (!rotated) {
                ASSERT_EQ(world.FindCharacterById(voice), nullptr);
            }
            voiceTypes[i] = voice;
            const auto& templates = rules->GetCharacterDatabase().GetTemplates();
            const auto found = templates.find(mercenaries[i]);
            ASSERT_NE(found, templates.end()) << mercenaries[i];
            found->second->values[Logic::Kv::SCharacterTemplate::VALUE_VOICE] = voice;
            for (const char* event : events)
                rows.push_back({EToolVoicePlayer::Mercenary, voice, event, 1, VoiceSeconds(i)});
        }
        ASSERT_TRUE(ToolWriteVoiceFolder(root + "sounds/voices/", rows));
    }
    static float VoiceSeconds(size_t member) { return 20.0f + 2.0f * float(member); }
    // The length of the line the voice of the type is speaking; 0 when it
    // is silent or there is no such voice.
    float Speaking(int32_t voiceType) const
    {
        const Game::Kv::CAudioVoice* voice = game->GetAudioManager()->FindVoice(voiceType);
        CSndSound* sound = voice != nullptr ? voice->CurrentSound() : nullptr;
        return sound != nullptr && sound->IsPlaying() ? sound->GetLength() : 0.0f;
    }
    // The level entered; the interface's tests build the desktop over it.
    virtual void Enter()
    {
        ASSERT_NO_FATAL_FAILURE(EnterYard());
        tutorial = game->GetTutorial();
        ASSERT_NE(tutorial, nullptr);
    }
    virtual ~TutorialYardTest() = default;
    // One frame of the game; the interface's tests add the desktop's.
    virtual void Frame(float dt = kDt)
    {
        scope.input->Update();
        game->Tick(dt, 100000.0f, frame++, 0);
    }
    // Frames until the predicate holds, at most the count; the frames run.
    int32_t RunUntil(const std::function<bool()>& done, int32_t most)
    {
        for (int32_t run = 1; run <= most; ++run) {
            Frame();
            if (done())
                return run;
        }
        return -1;
    }
    void Key(int32_t key, bool down) { scope.input->keyDown[key] = down; }
    // A key pressed for one frame and let go in the next.
    void Tap(int32_t key)
    {
        Key(key, true);
        Frame();
        Key(key, false);
        Frame();
    }
    Logic::Kv::CPlayer* Character(const char* name)
    {
        return rules->GetLevelInstance()->GetCombat().FindPlayerByName(name);
    }

    static constexpr float kDt = 0.25f;
    int32_t voiceTypes[4] = {-1, -1, -1, -1};
    cameratest::SInputScope scope;
    Game::Kv::CTutorial* tutorial = nullptr;
    int32_t frame = 0;
};

constexpr int32_t kShift = Game::Kv::CPlayerControlMouse::kKeyShiftLeft;

inline int32_t NumberKey(int32_t member)
{
    return Game::Kv::CPlayerControlMouse::kKeyFirstNumber + member;
}

namespace Names = Game::Kv::TutorialNames;

// The lessons played on the scripted input, lesson by lesson.
class TutorialPlayTest : public TutorialYardTest {
protected:
    int32_t Step() const { return tutorial->currentStep; }
    // Runs until the tutorial stands at the step; false when it does not
    // get there in the frames given.
    bool RunToStep(int32_t step, int32_t most = 40)
    {
        const bool reached = RunUntil([this, step] { return Step() == step; }, most) > 0;
        if (!reached)
            ADD_FAILURE() << "at step " << Step() << " state " << tutorial->state << " plan mode "
                          << int(game->planMode) << ", not " << step;
        return reached;
    }
    // A key held until the tutorial leaves the step.
    bool HoldThrough(int32_t key, int32_t step)
    {
        Key(key, true);
        const bool left = RunToStep(step + 1);
        Key(key, false);
        return left;
    }
    // The camera lessons: pan, turn, zoom and reset.
    void PlayCameraLessons()
    {
        ASSERT_GT(RunUntil([this] { return tutorial->stepBegun; }, 10), 0);
        ASSERT_TRUE(HoldThrough(Game::Kv::CStrategyCamera::kKeyUp, 0));
        ASSERT_TRUE(HoldThrough(Game::Kv::CStrategyCamera::kKeyAltLeft, 1));
        ASSERT_TRUE(HoldThrough(Game::Kv::CStrategyCamera::kKeyControlLeft, 2));
        Tap(Game::Kv::CStrategyCamera::kKeyX);
        ASSERT_TRUE(RunToStep(4));
    }
    // Selecting Mara, following Viktor and selecting the whole squad.
    void PlaySelectionLessons()
    {
        Tap(NumberKey(1));
        ASSERT_TRUE(RunToStep(5));
        Tap(NumberKey(0));
        Tap(NumberKey(0));
        ASSERT_TRUE(RunToStep(6));
        Tap(NumberKey(1));
        Key(kShift, true);
        for (int32_t member : {2, 3, 0})
            Tap(NumberKey(member));
        Key(kShift, false);
        ASSERT_TRUE(RunToStep(7));
    }
    Logic::Kv::CPlayerControl& Control(const char* name)
    {
        Logic::Kv::CPlayer* player = Character(name);
        EXPECT_NE(player, nullptr);
        Logic::Kv::CPlayerControl* control =
            rules->GetControls().FindControlByCharacterId(player->GetCharacter().GetId());
        EXPECT_NE(control, nullptr);
        return *control;
    }
    // The orders the lessons ask of the player: the rules' control calls
    // the combat HUD makes here, its buttons and keys in the interface's
    // tests.
    virtual void OrderStance(const char* name, int32_t stance) { Control(name).PushTakeStanceCommand(stance); }
    virtual void OrderFireMode(const char* name, int32_t mode) { Control(name).PushSetFireModeCommand(mode); }
    virtual void OrderReload(const char* name) { Control(name).PushReloadCommand(); }
    // The stance ordered, then frames until it is taken.
    bool TakeStance(const char* name, int32_t stance)
    {
        OrderStance(name, stance);
        return RunUntil([this, name, stance] { return Character(name)->GetStance() == stance; }, 40) > 0;
    }
    bool Playing(int32_t row)
    {
        const std::vector<CSndSound*>& sounds = game->GetAudioManager()->SoundEvents().Sounds(row);
        EXPECT_FALSE(sounds.empty()) << "row " << row;
        for (CSndSound* sound : sounds) {
            if (sound->IsPlaying())
                return true;
        }
        return false;
    }
    // The lessons up to the first shooting stand: camera, selection and
    // Mara's stances; step 14 waits for Viktor's hit.
    void PlayToShootingLesson()
    {
        ASSERT_NO_FATAL_FAILURE(Enter());
        ASSERT_NO_FATAL_FAILURE(PlayCameraLessons());
        ASSERT_NO_FATAL_FAILURE(PlaySelectionLessons());
        ASSERT_TRUE(RunToStep(9));
        ASSERT_TRUE(TakeStance(Names::kMercenary2, 1));
        ASSERT_TRUE(RunToStep(11));
        ASSERT_TRUE(TakeStance(Names::kMercenary2, 0));
        ASSERT_TRUE(RunToStep(14));
    }
    // Then the three shooting stands, the squad standing and reloaded in
    // the backyard; step 22 waits for plan mode.
    void PlayToPlanMode()
    {
        ASSERT_NO_FATAL_FAILURE(PlayToShootingLesson());
        const int32_t viktor = Character(Names::kMercenary1)->GetCharacter().GetId();
        // Each shooting stand's hit as the rules record it, made while the
        // step before it pauses.
        const struct {
            int32_t before;
            const char* dummy;
            int32_t stance;
        } stands[] = {{14, "targetdummy_shoot_a", 2}, {16, "targetdummy_shoot_b", 3}, {18, "targetdummy_shoot_c", 0}};
        for (const auto& stand : stands) {
            ASSERT_EQ(Step(), stand.before) << stand.dummy;
            // The second stand asks for single shots: set before the hit, since
            // the hit counts at the step's first test only.
            if (stand.stance == 3) {
                OrderFireMode(Names::kMercenary1, 0);
                ASSERT_GT(RunUntil([this] { return Character(Names::kMercenary1)->GetCharacter().GetFireMode() == 0; },
                                   20),
                          0);
            }
            ASSERT_TRUE(TakeStance(Names::kMercenary1, stand.stance)) << stand.dummy;
            tutorial->FindDamageTarget(stand.dummy)->ApplyDamage(1000, viktor, 0);
            ASSERT_TRUE(RunToStep(stand.before + 2)) << stand.dummy;
        }
        // The squad stands in the backyard and reloads: steps 20 and 21 pass;
        // step 22 waits for plan mode.
        for (const char* name : Names::kMercenaries)
            ASSERT_TRUE(TakeStance(name, 2)) << name;
        ASSERT_TRUE(RunToStep(21));
        for (const char* name : Names::kMercenaries)
            OrderReload(name);
        ASSERT_TRUE(RunToStep(22, 80));
    }
    // Steps 23 and 24 in plan mode: Mara's and then Viktor's goto to their
    // stands and attack on their dummies queued; the attacks' command ids,
    // Mara's first. Step 25 waits for the joint attack.
    void QueueTheSquadPlans(int32_t (&attacks)[2])
    {
        ASSERT_EQ(Step(), 23);
        const struct {
            const char* mercenary;
            const char* stand;
            const char* dummy;
            int32_t next;
        } plans[] = {{Names::kMercenary2, "backyard_shoot_a", "targetdummy_shoot_a", 24},
                     {Names::kMercenary1, "backyard_shoot_d", "targetdummy_shoot_d", 25}};
        for (size_t i = 0; i < std::size(plans); ++i) {
            SCOPED_TRACE(plans[i].mercenary);
            const Logic::CObject* stand = tutorial->FindArea(plans[i].stand);
            const Logic::Kv::CVehicle* dummy = tutorial->FindDamageTarget(plans[i].dummy);
            ASSERT_NE(stand, nullptr);
            ASSERT_NE(dummy, nullptr);
            Logic::Kv::CPlayerControl& control = Control(plans[i].mercenary);
            ASSERT_TRUE(control.IsQueueMode()) << "plan mode queues the orders";
            control.PushGotoCommand(Game::Kv::TutorialAreaPoint(*stand));
            control.PushAttackCommand(dummy->GetPosition());
            ASSERT_FALSE(control.GetQueue().empty());
            attacks[i] = control.GetQueue().back().id;
            ASSERT_TRUE(RunToStep(plans[i].next));
        }
    }
    // The squad's plans, then both attacks joined as one through the rules'
    // shared commands (the player joins them in the command lines).
    void PlanTheSquadLesson()
    {
        int32_t attacks[2] = {-1, -1};
        ASSERT_NO_FATAL_FAILURE(QueueTheSquadPlans(attacks));
        rules->GetControls().GetSharedCommands().Link(Character(Names::kMercenary2)->GetCharacter().GetId(),
                                                      attacks[0],
                                                      Character(Names::kMercenary1)->GetCharacter().GetId(),
                                                      attacks[1]);
        ASSERT_TRUE(RunToStep(26));
    }
    Logic::Kv::CCombatItemDoor* Door(int32_t number) { return tutorial->FindDoor(number); }
    std::vector<CMatVector3> ShownMarkers() const
    {
        std::vector<CMatVector3> shown;
        for (const Game::Kv::CWorldMarker* marker : game->GetTutorialMarkers()) {
            if (marker->IsVisible())
                shown.push_back(marker->GetTransform().row3);
        }
        return shown;
    }
};


}  // namespace tutorialtest
