// The yard as a tutorial level: the rules run the tutorial with the four
// mercenaries of the tutorial squad, and the yard carries the lessons'
// areas, target dummies and passage doors where the squad stands after the
// level's start. Frames run on the scripted input service.
#pragma once

#include "game/KvSystem.h"
#include "game/Tutorial.h"
#include "game/TutorialNames.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/game/ToolGameSection.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolYardParty.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/visual/ToolYardVisual.h"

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
        Tools::SGameSection section = ToolYardGame::Section(2, true);
        SToolLogicSection logic = ToolLevelFixture::LogicSection();
        // No hostile tank shells the squad during the lessons.
        std::erase_if(logic.objects, [](const SToolLogicObject& object) { return object.name == "tank_north"; });
        AddLessonObjects(logic.objects);
        section.logicPart = ToolMakeLogicSection(logic);
        Write("levels/yard.lvl", Tools::GameLevelBytes(section, ToolYardVisual::Level()));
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
        rules->NewGame(true);
        Logic::Kv::CWorld& world = *rules->GetWorld();
        namespace Names = Game::Kv::TutorialNames;
        ASSERT_TRUE(ToolBringSquadToSouthFarm(world, world.GetTroopManager().GetFreePlayerSquad(),
                                              {Names::kMercenary1, Names::kMercenary2, Names::kMercenary3,
                                               Names::kMercenary4}));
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
                     {"backyard_shoot_d", {60, -10, 60}}, {"backyard_grenadethrow", {20, -10, 120}}};
        for (const auto& r : rooms)
            objects.push_back(Area(id++, r.name, r.corner, room));
        float z = 90.0f;
        for (const char* dummy :
             {"targetdummy_shoot_a", "targetdummy_shoot_b", "targetdummy_shoot_c", "targetdummy_shoot_d"}) {
            objects.push_back(
                ToolLevelFixture::LogicBox(id++, dummy, 6, 3, 0, CMatVector3(100, 0, z), CMatVector3(1, 9, 1)));
            z += 10.0f;
        }
        objects.push_back(ToolLevelFixture::LogicBox(id++, "100 passage", 6, 0, 0, CMatVector3(170, 0, 80),
                                                     CMatVector3(1, 10, 5)));
        objects.push_back(ToolLevelFixture::LogicBox(id++, "101 passage", 6, 0, 1, CMatVector3(185, 0, 80),
                                                     CMatVector3(1, 10, 5)));
        objects.push_back(ToolLevelFixture::LogicBox(id++, Game::Kv::TutorialNames::kRepairContainer, 8, 0, 0,
                                                     CMatVector3(40, 0, 90), CMatVector3(2, 2, 2)));
    }
    static constexpr CMatVector3 kViktorRoom{110.0f, -10.0f, 18.0f};
    static constexpr CMatVector3 kMaraRoom{159.0f, -10.0f, 39.0f};

    void Enter()
    {
        ASSERT_NO_FATAL_FAILURE(EnterYard());
        tutorial = game->GetTutorial();
        ASSERT_NE(tutorial, nullptr);
    }
    void Frame(float dt = kDt)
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
    cameratest::SInputScope scope;
    Game::Kv::CTutorial* tutorial = nullptr;
    int32_t frame = 0;
};

}  // namespace tutorialtest
