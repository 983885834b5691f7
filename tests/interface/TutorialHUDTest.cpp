// The tutorial's lessons that ask for the player's orders, given through the
// combat HUD of the game desktop as the player gives them: the action bar's
// stance and fire mode buttons, the reload key and the plan mode key. The yard made a tutorial level and
// entered through the real rules, physics, navigation and game system; each
// frame runs the desktop's input pass, then the game, as the client does.
#include "tests/game/TutorialYardTestSupport.h"

#include "display/DspView.h"
#include "game/WorldView.h"
#include "game/Combat.h"
#include "game/Player.h"
#include "game/PlayerDisplay.h"
#include "logic/tactical/PlayerEvent.h"
#include "tools/game/ToolCharacterSet.h"
#include "interface/CombatHUD.h"
#include "interface/MiniMap.h"
#include "logic/SystemLevelInstance.h"
#include "ui/UITemplates.h"
#include "interface/InventorySlots.h"
#include "interface/PlayerCharacter.h"
#include "interface/PlayerCommand.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "tests/support/ClipPoint.h"
#include "tests/interface/DesktopTestSupport.h"
#include "tests/interface/MiniMapTestSupport.h"
#include "tests/logic/tactical/CommandListTestSupport.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;
using Client::Interface::CPlayerCommand;
using Game::Kv::CTutorial;
using tutorialtest::NumberKey;
namespace Names = Game::Kv::TutorialNames;

// The HUD's reload and character sheet keys on the input service.
constexpr int32_t kKeyR = 27, kKeyI = 18, kKeyE = 14;
// What the client reads of the desktop: the pointer over a window.
constexpr uint32_t kPointerOverInterface = 0x4, kPointerWithinInterface = 0x1000;
// A frame of a quick click: press to release well short of a right drag.
constexpr float kClickDt = 0.05f;

class TutorialHUDTest : public tutorialtest::TutorialPlayTest {
protected:
    void TearDown() override
    {
        desktop.reset();
        TutorialPlayTest::TearDown();
    }
    // The desktop's size, so that a world point's pixel is where the mouse
    // control's pick ray starts: the windowless device's back buffer is a
    // few pixels wide.
    void PrepareDisplay() override
    {
        ASSERT_TRUE(systemtest::RestartWindowlessDisplay(display, 1280, 1024));
    }
    void Enter() override
    {
        ASSERT_NO_FATAL_FAILURE(TutorialPlayTest::Enter());
        Client::Interface::SDesktopCreators creators;
        creators.overlays[CDesktop::kCharacter] = Client::Interface::GameWindowCreators().overlays[CDesktop::kCharacter];
        desktop = dtest::StartHudDesktop(game.get(), creators, SUIRect{0, 0, 1280, 1024});
        hud = dynamic_cast<CCombatHUD*>(desktop->GetModule(CDesktop::kCombatHUD));
        ASSERT_NE(hud, nullptr);
        scope.input->Pointer(640, 300);
    }
    // As the client: the desktop's input pass with Escape offered while no
    // menu holds the game, the game told whether the pointer and keys are
    // its own, then the game's frame.
    void Frame(float dt = kDt) override
    {
        scope.input->Update();
        desktop->Controls().backKeyArmed = game->menuOpen == 0 ? 1 : 0;
        desktop->Update(dt);
        const bool interfacePointer = desktop->HasFlag(kPointerOverInterface) ||
                                      desktop->HasFlag(kPointerWithinInterface) ||
                                      desktop->Controls().backKeyArmed == 0;
        game->pointerAllowed = interfacePointer ? 0 : 1;
        game->keysAllowed = desktop->Controls().backKeyArmed;
        game->Tick(dt, 100000.0f, frame++, 0);
    }
    void Click(uint32_t button)
    {
        auto* element = dynamic_cast<CUIWindowButtonElement*>(hud->GetActionBar()->elements.Element(button));
        ASSERT_NE(element, nullptr) << button;
        ASSERT_FALSE(element->HasFlag(WF_DISABLED)) << button;
        dtest::ScriptClick(*scope.input, element->rect, SUIPoint{640, 300}, [this] { Frame(); });
    }
    int32_t Stance(const char* name) { return Character(name)->GetStance(); }
    // The mercenary selected alone with the number key of its squad place.
    void SelectAlone(const char* name)
    {
        const auto at = std::find_if(Names::kMercenaries.begin(), Names::kMercenaries.end(),
                                     [name](const char* member) { return std::string(member) == name; });
        ASSERT_NE(at, Names::kMercenaries.end()) << name;
        Tap(NumberKey(int32_t(at - Names::kMercenaries.begin())));
    }
    // The lessons' orders through the HUD: the mercenary selected alone,
    // then the action bar's stance or fire mode button, or the reload key.
    void OrderStance(const char* name, int32_t stance) override
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Click(uint32_t(CPlayerCommand::kStanceAiming + (3 - stance)));
    }
    void OrderFireMode(const char* name, int32_t mode) override
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Click(mode == 0 ? CPlayerCommand::kFireModeSingle : CPlayerCommand::kFireModeBurst);
    }
    void OrderReload(const char* name) override
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Tap(kKeyR);
    }

    // A drag with the primary button from the middle of one rectangle to
    // the middle of another.
    void Drag(const SUIRect& from, const SUIRect& to)
    {
        const int32_t x0 = (from.left + from.right) / 2, y0 = (from.top + from.bottom) / 2;
        const int32_t x1 = (to.left + to.right) / 2, y1 = (to.top + to.bottom) / 2;
        scope.input->Pointer(x0, y0);
        Frame();
        scope.input->Pointer(x0, y0, true);
        Frame();
        for (int32_t step = 1; step <= 4; ++step) {
            scope.input->Pointer(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, true);
            Frame();
        }
        scope.input->Pointer(x1, y1);
        Frame();
        scope.input->Pointer(640, 300);
        Frame();
    }
    // The character sheet's slot of a kind; backpack places (kind 10) by
    // index.
    SUIRect SheetSlot(const Client::Interface::CPlayerCharacter& sheet, int32_t kind, int32_t index = -1)
    {
        for (const auto& pair : sheet.Slots())
            if (pair.slot->slotKind == kind && (kind != 10 || pair.slot->slotIndex == index))
                return pair.slot->rect;
        ADD_FAILURE() << "no slot " << kind << " " << index;
        return SUIRect{0, 0, 1, 1};
    }
    // Where a world point shows on the screen.
    std::pair<int32_t, int32_t> PixelOf(const CMatVector3& point)
    {
        const CDspViewCamera& camera = game->GetWorldView()->GetView()->camera;
        const testsupport::SClipPoint clip = testsupport::ClipPoint(camera.viewProjection, point);
        EXPECT_TRUE(clip.inFront);
        int32_t x = 0, y = 0;
        testsupport::FramePixel(clip, uint32_t(camera.width), uint32_t(camera.height), x, y);
        return {x, y};
    }

    // A click of the primary or the secondary button at a pixel; the
    // pointer goes back over the world's middle after it.
    void ClickAt(int32_t x, int32_t y, bool secondary = false)
    {
        scope.input->Pointer(x, y);
        Frame();
        scope.input->Pointer(x, y, !secondary, secondary);
        Frame();
        scope.input->Pointer(x, y);
        Frame();
        scope.input->Pointer(640, 300);
    }
    void ClickAt(const std::pair<int32_t, int32_t>& at, bool secondary = false)
    {
        ClickAt(at.first, at.second, secondary);
    }
    // The camera brought to the mercenary: its number key pressed again
    // while it is selected alone, and time for the glide.
    void LookAt(const char* name)
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        for (int32_t i = 0; i < 8; ++i)
            Frame();
    }
    // An item taken from the backpack's place into an equipment slot on
    // the character sheet, opened with its key for the mercenary selected
    // alone and closed with its own button (it pauses the game, so Escape
    // is its own to handle).
    void Equip(const char* name, int32_t place, int32_t slot)
    {
        using Inventory = Logic::Kv::CWorldCharacterInventory;
        const Inventory& kit = Character(name)->GetCharacter().GetInventory();
        const int16_t id = kit.GetBackpack(place).id;
        ASSERT_FALSE(kit.GetBackpack(place).IsEmpty()) << name << " " << place;
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Tap(kKeyI);
        auto* sheet = dynamic_cast<Client::Interface::CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kCharacter);
        for (int32_t i = 0; i < 10; ++i)
            Frame();
        Drag(SheetSlot(*sheet, 10, place), SheetSlot(*sheet, slot));
        ASSERT_EQ(kit.GetEquipment(slot).id, id) << name;
        CUIWindowElement* close = sheet->elements.Element(Client::Interface::CPlayerCharacter::kCloseButton);
        ASSERT_NE(close, nullptr);
        ClickAt((close->rect.left + close->rect.right) / 2, (close->rect.top + close->rect.bottom) / 2);
        ASSERT_GT(RunUntil([this] { return desktop->GetOpenOverlay() == nullptr; }, 20), 0) << "the sheet closes";
    }
    // The squad lesson's plans, then plan mode left with its key (step
    // 26); step 27 asks for the squad in the second backyard, which is the
    // whole yard here.
    void PlayToMeleeLesson()
    {
        ASSERT_NO_FATAL_FAILURE(PlayToPlanMode());
        Tap(CCombatHUD::kPlanModeKey);
        ASSERT_TRUE(RunToStep(23));
        ASSERT_NO_FATAL_FAILURE(PlanTheSquadLesson());
        // Step 26 waits for plan mode to end; the squad lesson's plans run
        // then.
        ASSERT_TRUE(RunUntil([this] { return tutorial->pauseTimer <= 0.0f; }, 8) > 0);
        Frame();
        ASSERT_EQ(Step(), 26);
        Tap(CCombatHUD::kPlanModeKey);
        ASSERT_EQ(game->planMode, 0);
        ASSERT_TRUE(RunToStep(28));
    }
    // Step 28: the knife into Dusan's hand; step 29: a right click on the
    // melee dummy, to which he walks up and strikes it.
    void PlayMeleeLesson()
    {
        using Inventory = Logic::Kv::CWorldCharacterInventory;
        // Past its pause step 28 still waits for the knife.
        for (int32_t i = 0; i < 8; ++i)
            Frame();
        ASSERT_EQ(Step(), 28);
        ASSERT_NO_FATAL_FAILURE(Equip(Names::kMercenary3, kKnifePlace, Inventory::SLOT_WEAPON));
        ASSERT_TRUE(RunToStep(29));
        Logic::Kv::CVehicle* dummy = tutorial->FindDamageTarget("targetdummy_melee");
        ASSERT_NE(dummy, nullptr);
        ASSERT_NO_FATAL_FAILURE(LookAt(Names::kMercenary3));
        ClickAt(PixelOf(dummy->GetAimPoint()), true);
        ASSERT_TRUE(RunToStep(30, 240));
        EXPECT_TRUE(dummy->GetAttackers().empty()) << "the strike counted once";
    }

    std::unique_ptr<dtest::CTestDesktop> desktop;
    CCombatHUD* hud = nullptr;
};

// Mara selected alone with her number key; the stance buttons duck her in
// step 9, and standing her up while step 10 must keep her ducked sends the
// tutorial back to step 9 for one frame of state 0 and a 1.0 s pause.
TEST_F(TutorialHUDTest, StandingUpInStepTenWithTheStanceButtonGoesBackToStepNine)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(PlayCameraLessons());
    ASSERT_NO_FATAL_FAILURE(PlaySelectionLessons());
    ASSERT_TRUE(RunToStep(9));
    Tap(NumberKey(1));
    ASSERT_NO_FATAL_FAILURE(Click(CPlayerCommand::kStanceDucked));
    ASSERT_GT(RunUntil([this] { return Stance(Names::kMercenary2) == 1; }, 40), 0);
    EXPECT_NE(Stance(Names::kMercenary1), 1) << "only the selected mercenary ducks";
    ASSERT_TRUE(RunToStep(10));

    ASSERT_NO_FATAL_FAILURE(Click(CPlayerCommand::kStanceStanding));
    ASSERT_GT(RunUntil([this] { return Step() != 10; }, 40), 0);
    EXPECT_EQ(Step(), 9);
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED);
    EXPECT_EQ(tutorial->failedStep, 10);
    EXPECT_FLOAT_EQ(tutorial->pauseTimer, 1.0f);
    EXPECT_EQ(Stance(Names::kMercenary2), 2);
}

// The lessons up to the squad's plan mode with every stance, the single
// fire and the reloads ordered through the HUD; plan mode turned on and off
// with its key: on, step 22 is met; off while step 23 must have it, steps 23
// to 21 unwind and step 20 is current.
TEST_F(TutorialHUDTest, ThePlanModeKeyMeetsStepTwentyTwoAndLeavingItUnwindsToStepTwenty)
{
    ASSERT_NO_FATAL_FAILURE(PlayToPlanMode());
    ASSERT_EQ(game->planMode, 0);
    Tap(CCombatHUD::kPlanModeKey);
    ASSERT_NE(game->planMode, 0);
    ASSERT_TRUE(RunToStep(23));
    ASSERT_TRUE(RunUntil([this] { return tutorial->pauseTimer <= 0.0f; }, 8) > 0);
    Frame();
    ASSERT_EQ(Step(), 23);
    Key(CCombatHUD::kPlanModeKey, true);
    Frame();
    Key(CCombatHUD::kPlanModeKey, false);
    ASSERT_GT(RunUntil([this] { return Step() != 23; }, 4), 0);
    EXPECT_EQ(game->planMode, 0);
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED);
    EXPECT_EQ(tutorial->failedStep, 23);
    EXPECT_FLOAT_EQ(tutorial->pauseTimer, 1.0f);
}

// The melee lesson played as the player plays it: plan mode left with its
// key, the knife taken into Dusan's hand on the character sheet opened with
// its key, and the dummy struck after a right click on it.
TEST_F(TutorialHUDTest, TheMeleeLessonIsPlayedWithTheCharacterSheetAndARightClickOnTheDummy)
{
    ASSERT_NO_FATAL_FAILURE(PlayToMeleeLesson());
    ASSERT_NO_FATAL_FAILURE(PlayMeleeLesson());
    EXPECT_EQ(tutorial->failedStep, 0) << "no lesson failed on the way";
}

// The throwing lesson: the grenade into Lena's hand on the character sheet,
// a right click sends her to the throw stand, the hand slot's key arms the
// throw (the lesson waits for the armed throw under the pointer), and a
// right press on the landing area throws the grenade there.
TEST_F(TutorialHUDTest, TheThrowingLessonArmsTheGrenadeWithTheHandSlotKeyAndThrowsItIntoTheLandingArea)
{
    using Inventory = Logic::Kv::CWorldCharacterInventory;
    ASSERT_NO_FATAL_FAILURE(PlayToMeleeLesson());
    ASSERT_NO_FATAL_FAILURE(PlayMeleeLesson());
    ASSERT_NO_FATAL_FAILURE(Equip(Names::kMercenary4, kGrenadePlace, Inventory::SLOT_HAND));
    ASSERT_TRUE(RunToStep(31));

    const Logic::CObject* stand = tutorial->FindArea("backyard_grenadethrow");
    const Logic::CObject* landing = tutorial->FindArea("backyard_grenadeland");
    ASSERT_NE(stand, nullptr);
    ASSERT_NE(landing, nullptr);
    ASSERT_NO_FATAL_FAILURE(LookAt(Names::kMercenary4));
    CMatVector3 standPoint = Game::Kv::TutorialAreaPoint(*stand);
    standPoint.y = 0.0f;
    ClickAt(PixelOf(standPoint), true);
    ASSERT_TRUE(RunToStep(32, 160));

    // Armed with the hand slot's key, the pointer over open ground.
    ASSERT_NO_FATAL_FAILURE(LookAt(Names::kMercenary4));
    CMatVector3 landingPoint = Game::Kv::TutorialAreaPoint(*landing);
    landingPoint.y = 0.0f;
    const std::pair<int32_t, int32_t> target = PixelOf(landingPoint);
    scope.input->Pointer(target.first, target.second);
    // Past its pause the open ground under the pointer is only a move.
    for (int32_t i = 0; i < 8; ++i)
        Frame();
    ASSERT_EQ(Step(), 32) << "the throw is not armed yet";
    Tap(kKeyE);
    ASSERT_TRUE(RunToStep(33));
    for (int32_t i = 0; i < 8; ++i)
        Frame();
    ASSERT_EQ(Step(), 33) << "no grenade thrown yet";
    scope.input->Pointer(target.first, target.second, false, true);
    Frame();
    scope.input->Pointer(target.first, target.second);
    Frame();
    scope.input->Pointer(640, 300);
    ASSERT_TRUE(RunToStep(34, 80));
    EXPECT_EQ(tutorial->failedStep, 0) << "no lesson failed on the way";
}

TEST_F(TutorialHUDTest, TheMinimapMarksTheShootingStandTheLessonPointsAtAndDropsItWithTheMarkersBit)
{
    ASSERT_NO_FATAL_FAILURE(PlayToShootingLesson());
    Frame();
    ASSERT_EQ(Step(), 14);
    const std::vector<CMatVector3> shown = ShownMarkers();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(rules->IsNewGameMode());

    Client::Interface::CStrategicMapSatellite& view = hud->GetMiniMap()->GetView();
    minimaptest::Settle(view);
    const SUIPoint stand = minimaptest::OnMap(view, rules->GetLevelInstance()->GetMapPlacement(), shown[0]);
    ASSERT_TRUE(minimaptest::Inside(view, stand)) << stand.x << ", " << stand.y;
    // At running time 0 the marker bobs 25 / 10 pixels below its place.
    const std::vector<minimaptest::SIcon> marks =
        minimaptest::WithPicture(view, minimaptest::Draw(view, 0.0f), 8, 0);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_NEAR(marks[0].x, float(stand.x), 1.0f);
    EXPECT_NEAR(marks[0].y, float(stand.y + 2), 1.0f);
    EXPECT_EQ(marks[0].colour, desktop->GetTemplates()->GetColor(17).colorA);

    view.config &= ~Client::Interface::CStrategicMapSatellite::kTacticalMarkers;
    EXPECT_TRUE(minimaptest::WithPicture(view, minimaptest::Draw(view, 0.0f), 8, 0).empty());
}

// ---- the mercenaries' voices ----

// Each number key selects its mercenary alone, who answers in the voice of
// the profile's voice type; the yard's voice types are the next one's
// character ids, so a voice found by id would be another mercenary's.
TEST_F(TutorialHUDTest, EachNumberKeyIsAnsweredInTheSelectedMercenarysOwnVoice)
{
    ASSERT_NO_FATAL_FAILURE(GiveVoices({"clicked"}, true));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Game::Kv::CAudioManager& audio = *game->GetAudioManager();
    // Keys "2", "3" and "1": each picks someone not alone selected.
    for (const size_t member : {1u, 2u, 0u}) {
        SCOPED_TRACE(Names::kMercenaries[member]);
        audio.StopAll();
        Tap(NumberKey(int32_t(member)));
        ASSERT_EQ(game->GetMouseControl()->GetFocusedControl(), &Control(Names::kMercenaries[member]));
        EXPECT_FLOAT_EQ(Speaking(voiceTypes[member]), VoiceSeconds(member));
        for (const auto& entry : audio.Voices()) {
            if (entry.first != voiceTypes[member]) {
                EXPECT_EQ(Speaking(entry.first), 0.0f) << "voice " << entry.first;
            }
        }
    }
}

// A right click on open ground sends the selected mercenary there and is
// acknowledged in the mercenary's own voice.
TEST_F(TutorialHUDTest, ARightClickOnTheGroundIsAcknowledgedInTheSelectedMercenarysOwnVoice)
{
    ASSERT_NO_FATAL_FAILURE(GiveVoices({"acknowledged"}, true));
    ASSERT_NO_FATAL_FAILURE(Enter());
    constexpr size_t kLena = 3;
    ASSERT_NO_FATAL_FAILURE(LookAt(Names::kMercenary4));
    game->GetAudioManager()->StopAll();
    const CMatVector3 from = Character(Names::kMercenary4)->GetPosition();
    // The throwing lesson's stand, a few steps north of her.
    const Logic::CObject* stand = tutorial->FindArea("backyard_grenadethrow");
    ASSERT_NE(stand, nullptr);
    CMatVector3 to = Game::Kv::TutorialAreaPoint(*stand);
    to.y = 0.0f;
    ClickAt(PixelOf(to), true);
    const std::vector<Logic::Kv::CPlayerCommand> commands = ControlTest::Commands(Control(Names::kMercenary4));
    const bool sent = !commands.empty() || Character(Names::kMercenary4)->GetPosition().Distance(from) > 1.0f;
    EXPECT_TRUE(sent) << "the goto was given";
    EXPECT_FLOAT_EQ(Speaking(voiceTypes[kLena]), VoiceSeconds(kLena));
    for (const auto& entry : game->GetAudioManager()->Voices()) {
        if (entry.first != voiceTypes[kLena]) {
            EXPECT_EQ(Speaking(entry.first), 0.0f) << "voice " << entry.first;
        }
    }
}

// An event the rules report for a mercenary is spoken by the HUD's
// portrait in the voice of the profile's voice type, which is no
// character's id here.
TEST_F(TutorialHUDTest, TheHudSpeaksAReportedEventInTheMercenarysOwnVoice)
{
    ASSERT_NO_FATAL_FAILURE(GiveVoices({"enemy_spotted"}, false));
    ASSERT_NO_FATAL_FAILURE(Enter());
    constexpr size_t kLena = 3;
    constexpr int32_t kEnemySeen = 8;
    Frame();
    game->GetAudioManager()->StopAll();
    Character(Names::kMercenary4)
        ->GetCharacter()
        .GetEvents()
        .PostEvent(std::make_unique<Logic::Kv::CPlayerEvent>(kEnemySeen, 0.0f));
    EXPECT_GT(RunUntil([this] { return Speaking(voiceTypes[kLena]) > 0.0f; }, 8), 0);
    EXPECT_FLOAT_EQ(Speaking(voiceTypes[kLena]), VoiceSeconds(kLena));
}

// ---- orders queued in plan mode ----

// Right clicks on open ground, each pressed and released a short frame
// apart as the player clicks: in plan mode the game is paused and the
// second goto queues behind the first; once time runs again, a right click
// takes the place of everything planned.
TEST_F(TutorialHUDTest, InPlanModeASecondRightClickQueuesBehindTheFirstAndInRealTimeReplacesThePlan)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    Tap(CCombatHUD::kPlanModeKey);
    ASSERT_NE(game->planMode, 0);
    ASSERT_NO_FATAL_FAILURE(LookAt(Names::kMercenary4));
    CMatVector3 points[2];
    const char* stands[] = {"backyard_grenadethrow", "backyard_grenadeland"};
    for (size_t i = 0; i < 2; ++i) {
        const Logic::CObject* stand = tutorial->FindArea(stands[i]);
        ASSERT_NE(stand, nullptr) << stands[i];
        points[i] = Game::Kv::TutorialAreaPoint(*stand);
        points[i].y = 0.0f;
    }
    const auto rightClick = [this](const CMatVector3& point) {
        const std::pair<int32_t, int32_t> at = PixelOf(point);
        scope.input->Pointer(at.first, at.second);
        Frame(kClickDt);
        scope.input->Pointer(at.first, at.second, false, true);
        Frame(kClickDt);
        scope.input->Pointer(at.first, at.second);
        Frame(kClickDt);
    };
    // The stands Lena's gotos lead to, the one under way first.
    const auto plannedStands = [this, &points] {
        const Logic::Kv::CPlayerControl& lena = Control(Names::kMercenary4);
        std::vector<Logic::Kv::CPlayerCommand> gotos;
        if (lena.GetCurrentCommand().kind == Logic::Kv::CPlayerCommand::Goto && lena.GetPlayer().GetAction() != nullptr)
            gotos.push_back(lena.GetCurrentCommand());
        for (const Logic::Kv::CPlayerCommand& command : lena.GetQueue())
            if (command.kind == Logic::Kv::CPlayerCommand::Goto)
                gotos.push_back(command);
        std::vector<int32_t> ends;
        for (const Logic::Kv::CPlayerCommand& command : gotos) {
            int32_t end = -1;
            for (int32_t i = 0; i < 2; ++i)
                if (std::hypot(command.points[0].x - points[i].x, command.points[0].z - points[i].z) < 8.0f)
                    end = i;
            ends.push_back(end);
        }
        return ends;
    };

    rightClick(points[0]);
    rightClick(points[1]);
    EXPECT_EQ(plannedStands(), (std::vector<int32_t>{0, 1})) << "both gotos planned, in the order given";

    Tap(CCombatHUD::kPlanModeKey);
    ASSERT_EQ(game->planMode, 0);
    ASSERT_EQ(plannedStands(), (std::vector<int32_t>{0, 1})) << "the plan under way";
    rightClick(points[1]);
    EXPECT_EQ(plannedStands(), (std::vector<int32_t>{1})) << "the new goto alone";
}

// ---- lying down ----

// The yard with the character clips, so that the bodies take the stances.
class TutorialHUDBodiesTest : public TutorialHUDTest {
protected:
    bool WithCharacterClips() const override { return true; }

    // How far the mercenary's head shows above the ground under it, in
    // pixels of the world view.
    float HeadOverGroundOnScreen(const char* name)
    {
        Game::Kv::CPlayer* body = game->GetCombat()->FindCharacter(Character(name)->GetCharacter().GetId());
        EXPECT_NE(body, nullptr);
        if (body == nullptr)
            return 0.0f;
        Game::Kv::CPlayerDisplay& display = body->GetDisplay();
        const CMatMatrix44& head = display.Pose().GetWorldMatrices()[Tools::kBoneHead + 1];
        const CMatMatrix43& place = display.transform;
        const CMatVector3 at = place.TransformPoint(CMatVector3(head.m[3][0], head.m[3][1], head.m[3][2]));
        const auto top = PixelOf(at);
        const auto ground = PixelOf(CMatVector3(at.x, place.row3.y, at.z));
        return std::hypot(float(top.first - ground.first), float(top.second - ground.second));
    }
};

// The action bar's Lie button brings the selected mercenary down in the
// rules, and the body lies on the ground on screen and stays there.
TEST_F(TutorialHUDBodiesTest, TheLieButtonLaysTheSelectedMercenaryOnTheGroundOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(LookAt(Names::kMercenary2));
    ASSERT_EQ(Stance(Names::kMercenary2), 2);
    const float standing = HeadOverGroundOnScreen(Names::kMercenary2);
    ASSERT_GT(standing, 20.0f) << "a standing body shows tall";

    ASSERT_NO_FATAL_FAILURE(Click(CPlayerCommand::kStanceProne));
    ASSERT_GT(RunUntil([this] { return Stance(Names::kMercenary2) == 0; }, 40), 0);
    EXPECT_NE(Stance(Names::kMercenary1), 0) << "only the selected mercenary lies down";
    for (int32_t i = 0; i < 8; ++i)
        Frame();
    EXPECT_LT(HeadOverGroundOnScreen(Names::kMercenary2), 0.4f * standing) << "down on the ground";
    for (int32_t i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Stance(Names::kMercenary2), 0);
    EXPECT_LT(HeadOverGroundOnScreen(Names::kMercenary2), 0.4f * standing) << "and still there";
}

// The Crouch button ducks the selected mercenary in the rules, and the body
// shows crouched on screen: lower than standing, well above lying.
TEST_F(TutorialHUDBodiesTest, TheCrouchButtonShowsTheSelectedMercenaryCrouchedOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(LookAt(Names::kMercenary2));
    ASSERT_EQ(Stance(Names::kMercenary2), 2);
    const float standing = HeadOverGroundOnScreen(Names::kMercenary2);
    ASSERT_GT(standing, 20.0f) << "a standing body shows tall";

    ASSERT_NO_FATAL_FAILURE(Click(CPlayerCommand::kStanceDucked));
    ASSERT_GT(RunUntil([this] { return Stance(Names::kMercenary2) == 1; }, 40), 0);
    EXPECT_EQ(Stance(Names::kMercenary1), 2) << "only the selected mercenary crouches";
    for (int32_t i = 0; i < 28; ++i) {
        Frame();
        if (i == 8 || i == 27) {
            SCOPED_TRACE(i);
            const float crouched = HeadOverGroundOnScreen(Names::kMercenary2);
            EXPECT_LT(crouched, 0.85f * standing) << "lower than standing";
            EXPECT_GT(crouched, 0.5f * standing) << "higher than lying";
        }
    }
    EXPECT_EQ(Stance(Names::kMercenary2), 1);
}

}  // namespace

