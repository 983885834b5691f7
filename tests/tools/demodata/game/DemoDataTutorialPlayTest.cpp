// The whole tutorial played on the demo set's own yard as the player plays
// it: the game desktop over the game entered on the set's archives, every
// order given through the input service (keys, clicks and drags on the
// combat HUD, the character sheet and the world), each frame the desktop's
// input pass and then the game's, as the client runs them.
#include "tests/tools/demodata/game/DemoDataGameTestSupport.h"

#include "base/BaseRandom.h"
#include "display/DspView.h"
#include "display/DspViewCamera.h"
#include "game/MouseControl.h"
#include "game/TargetContext.h"
#include "game/StrategyCamera.h"
#include "game/Tutorial.h"
#include "game/TutorialConditions.h"
#include "game/TutorialNames.h"
#include "game/WorldView.h"
#include "interface/CombatHUD.h"
#include "interface/Desktop.h"
#include "interface/InventorySlots.h"
#include "interface/InventoryPanel.h"
#include "interface/ItemWindows.h"
#include "interface/PlayerCharacter.h"
#include "interface/PlayerCommand.h"
#include "interface/PlayerCommandLines.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "tests/support/ClipPoint.h"
#include "tests/support/ScriptedInput.h"
#include "tools/visual/ToolYardVisual.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;
using Client::Interface::CPlayerCommand;
using Game::Kv::CStrategyCamera;
using Game::Kv::CTutorial;
using Inventory = Logic::Kv::CWorldCharacterInventory;
namespace Names = Game::Kv::TutorialNames;

constexpr int32_t kScreenWidth = 1280, kScreenHeight = 1024;
// The pointer's rest over the world between orders.
constexpr int32_t kRestX = 640, kRestY = 300;
// The HUD's reload, character sheet, second hand and trade keys on the
// input service.
constexpr int32_t kKeyR = 27, kKeyI = 18, kKeyE = 14, kKeyT = 29;
constexpr int32_t kKeyShift = Game::Kv::CPlayerControlMouse::kKeyShiftLeft;
// What the client reads of the desktop: the pointer over a window.
constexpr uint32_t kPointerOverInterface = 0x4, kPointerWithinInterface = 0x1000;
constexpr float kDt = 0.25f;
// Frames at most for the camera to come to a stop over a mercenary.
constexpr int32_t kSettleFrames = 40;
constexpr uint32_t kSeed = 1;

int32_t NumberKey(size_t member)
{
    return Game::Kv::CPlayerControlMouse::kKeyFirstNumber + int32_t(member);
}

// The lessons' table plays through the fixture's input helpers.
class DemoDataTutorialPlayTest : public demodatagame::DemoDataKvGameTest {
public:
    // A screen of the desktop's size, so that a world point's pixel is where
    // the mouse control's pick ray starts.
    void PrepareDisplay() override
    {
        if (display_ != nullptr)
            display_->Release();
        display_ = nullptr;
        DspClearEngine();
        config_ = platform::d3d9::Config{};
        SDspDeviceSettings screen;
        screen.fullScreen = true;
        screen.width = kScreenWidth;
        screen.height = kScreenHeight;
        MakeDevice(screen);
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
    }
    void SetUp() override
    {
        DemoDataKvGameTest::SetUp();
        if (HasFatalFailure())
            return;
        input = new testinput::CScriptedInput;
        // The game's generators seeded, and the clock the shots seed their
        // spread from read per frame from the seed, so that a run is the
        // same each time.
        BaseSRand(kSeed);
        game->GetKvLogicSystem()->GetRandom().Seed(kSeed);
        ASSERT_NO_FATAL_FAILURE(EnterTheTutorial());
        ASSERT_TRUE(systemtest::FileErrors().empty());
        tutorial = game->GetTutorial();
        ASSERT_NE(tutorial, nullptr);
        desktop = std::make_unique<CDesktop>(game.get(), nullptr, root, SUIRect{0, 0, kScreenWidth, kScreenHeight});
        desktop->creators = Client::Interface::GameWindowCreators();
        CBaseProgress built;
        desktop->BuildWindows(built);
        desktop->SwitchModule(CDesktop::kCombatHUD, true);
        hud = dynamic_cast<CCombatHUD*>(desktop->GetModule(CDesktop::kCombatHUD));
        ASSERT_NE(hud, nullptr);
        input->Pointer(kRestX, kRestY);
    }
    void TearDown() override
    {
        desktop.reset();
        game.reset();
        if (input != nullptr)
            input->Release();
        BaseUnfixClockSeed();
        DemoDataKvGameTest::TearDown();
    }

    // As the client: the desktop's input pass with Escape offered while no
    // menu holds the game, the game told whether the pointer and keys are
    // its own, then the game's frame.
    void Frame(float dt = kDt)
    {
        BaseFixClockSeed(FrameClock(frame));
        input->Update();
        desktop->Controls().backKeyArmed = game->menuOpen == 0 ? 1 : 0;
        desktop->Update(dt);
        const bool interfacePointer = desktop->HasFlag(kPointerOverInterface) ||
                                      desktop->HasFlag(kPointerWithinInterface) ||
                                      desktop->Controls().backKeyArmed == 0;
        game->pointerAllowed = interfacePointer ? 0 : 1;
        game->keysAllowed = desktop->Controls().backKeyArmed;
        game->Tick(dt, 100000.0f, frame++, 0);
    }
    // A clock reading for the frame: the same within a frame, as the
    // processor clock is within one, and scattered from frame to frame.
    static uint32_t FrameClock(int32_t frame)
    {
        uint32_t x = kSeed * 0x9E3779B9u ^ uint32_t(frame) * 0x85EBCA6Bu;
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        return x ^ (x >> 16);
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
    int32_t Step() const { return tutorial->currentStep; }
    bool RunToStep(int32_t step, int32_t most = 40)
    {
        const bool reached = RunUntil([this, step] { return Step() == step; }, most) > 0;
        if (!reached)
            ADD_FAILURE() << "at step " << Step() << " state " << tutorial->state << " failed step "
                          << tutorial->failedStep << " plan mode " << int(game->planMode) << ", not " << step;
        return reached;
    }
    // The frames of a step's pause, so that what follows is tested.
    void PastThePause() { RunUntil([this] { return tutorial->pauseTimer <= 0.0f; }, 20); }
    void Key(int32_t key, bool down) { input->keyDown[key] = down; }
    void Tap(int32_t key)
    {
        Key(key, true);
        Frame();
        Key(key, false);
        Frame();
    }
    bool HoldThrough(int32_t key, int32_t step)
    {
        Key(key, true);
        const bool left = RunToStep(step + 1);
        Key(key, false);
        return left;
    }

    Logic::Kv::CCombat& Combat() { return game->GetKvLogicSystem()->GetLevelInstance()->GetCombat(); }
    Logic::Kv::CPlayer* Character(const char* name) { return Combat().FindPlayerByName(name); }
    Logic::Kv::CPlayerControl& Control(const char* name)
    {
        return *game->GetKvLogicSystem()->GetControls().FindControlByCharacterId(
            Character(name)->GetCharacter().GetId());
    }
    int32_t Stance(const char* name) { return Character(name)->GetStance(); }
    const Logic::CObject* Area(const char* name)
    {
        const Logic::CObject* area = tutorial->FindArea(name);
        EXPECT_NE(area, nullptr) << name;
        return area;
    }
    // The area's middle on the ground.
    CMatVector3 Middle(const char* name)
    {
        const Logic::CObject* area = Area(name);
        if (area == nullptr)
            return CMatVector3(0.0f, 0.0f, 0.0f);
        CMatVector3 point = Game::Kv::TutorialAreaPoint(*area);
        point.y = 0.0f;
        return point;
    }
    bool InArea(const char* name, const char* area) { return Area(area)->Contains(Character(name)->GetPosition()); }

    // The mercenary selected alone with the number key of its squad place.
    void SelectAlone(const char* name)
    {
        const auto at = std::find_if(Names::kMercenaries.begin(), Names::kMercenaries.end(),
                                     [name](const char* member) { return std::string(member) == name; });
        ASSERT_NE(at, Names::kMercenaries.end()) << name;
        Tap(NumberKey(size_t(at - Names::kMercenaries.begin())));
    }
    // The whole squad selected: the first number key, the others with shift.
    void SelectSquad()
    {
        Tap(NumberKey(0));
        Key(kKeyShift, true);
        for (size_t member = 1; member < Names::kMercenaries.size(); ++member)
            Tap(NumberKey(member));
        Key(kKeyShift, false);
        Frame();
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
    // An action bar button clicked.
    void Click(uint32_t button)
    {
        auto* element = dynamic_cast<CUIWindowButtonElement*>(hud->GetActionBar()->elements.Element(button));
        ASSERT_NE(element, nullptr) << button;
        ASSERT_FALSE(element->HasFlag(WF_DISABLED)) << button;
        ClickAt((element->rect.left + element->rect.right) / 2, (element->rect.top + element->rect.bottom) / 2);
    }
    void OrderStance(const char* name, int32_t stance)
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        ASSERT_NO_FATAL_FAILURE(Click(uint32_t(CPlayerCommand::kStanceAiming + (3 - stance))));
    }
    bool TakeStance(const char* name, int32_t stance)
    {
        OrderStance(name, stance);
        return RunUntil([this, name, stance] { return Stance(name) == stance; }, 40) > 0;
    }

    // Where a world point shows on the screen; false when it is behind
    // the camera or off the screen.
    bool PixelOf(const CMatVector3& point, int32_t& x, int32_t& y)
    {
        const CDspViewCamera& camera = game->GetWorldView()->GetView()->camera;
        const testsupport::SClipPoint clip = testsupport::ClipPoint(camera.viewProjection, point);
        if (!clip.inFront)
            return false;
        testsupport::FramePixel(clip, uint32_t(camera.width), uint32_t(camera.height), x, y);
        return x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight;
    }
    // A click of the primary or the secondary button at a pixel; the
    // pointer goes back over the world's middle after it.
    void ClickAt(int32_t x, int32_t y, bool secondary = false)
    {
        input->Pointer(x, y);
        Frame();
        input->Pointer(x, y, !secondary, secondary);
        Frame();
        input->Pointer(x, y);
        Frame();
        input->Pointer(kRestX, kRestY);
    }
    // The pointer over a world point with the mercenary selected alone and
    // the camera over it; false when the point is off the screen or under a
    // window.
    bool PointAt(const char* name, const CMatVector3& point, int32_t& x, int32_t& y)
    {
        LookAt(name);
        if (!PixelOf(point, x, y))
            return false;
        input->Pointer(x, y);
        Frame();
        Frame();
        // Not over a window of the interface (the tutorial's text box among
        // them), which keeps the pointer from the world.
        return game->pointerAllowed != 0;
    }
    static float GroundDistance(const CMatVector3& a, const CMatVector3& b)
    {
        return std::hypot(a.x - b.x, a.z - b.z);
    }
    // Frames until the camera easing over to the mercenary comes to a stop:
    // its body no longer moves on the screen.
    void SettleCamera(const char* name)
    {
        int32_t lastX = -1, lastY = -1;
        for (int32_t settle = 0; settle < kSettleFrames; ++settle) {
            int32_t x = -1, y = -1;
            if (PixelOf(Character(name)->GetPosition(), x, y) && std::abs(x - lastX) <= 1 &&
                std::abs(y - lastY) <= 1)
                return;
            lastX = x;
            lastY = y;
            Frame();
        }
    }
    // A point of the yard's plan as the level holds it, turned half round.
    static CMatVector3 Plan(float x, float z)
    {
        return CMatVector3(ToolYardVisual::kSize - x, 0.0f, ToolYardVisual::kSize - z);
    }
    // The camera turned a quarter round with Alt and the mouse.
    void TurnCamera()
    {
        Key(CStrategyCamera::kKeyAltLeft, true);
        for (int32_t i = 0; i < 4; ++i) {
            input->motionX = int32_t(3.14159265f / 8.0f / CStrategyCamera::kMouseTurn);
            Frame();
        }
        input->motionX = 0;
        Key(CStrategyCamera::kKeyAltLeft, false);
        Frame();
    }
    // The pointer over the point meets the floor near it, not a wall before
    // it (the camera may still glide a little).
    bool PointerOnFloor(const CMatVector3& point)
    {
        const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
        return context != nullptr && context->targetPoint.y < 1.0f &&
               GroundDistance(context->targetPoint, point) < 6.0f;
    }
    // The pointer over the floor point, the camera over the mercenary and
    // turned until no wall stands before the point.
    bool ShowOnFloor(const char* name, const CMatVector3& point, int32_t& x, int32_t& y)
    {
        bool shown = PointAt(name, point, x, y) && PointerOnFloor(point);
        // The camera may not have come over the mercenary yet: once it has,
        // the point may show where it did not.
        if (!shown) {
            SettleCamera(name);
            shown = PointAt(name, point, x, y) && PointerOnFloor(point);
        }
        for (int32_t turn = 0; turn < 3 && !shown; ++turn) {
            TurnCamera();
            shown = PointAt(name, point, x, y) && PointerOnFloor(point);
        }
        return shown;
    }
    // In plan mode: a goto to the floor point queued with a right click.
    void QueueGoto(const char* name, const CMatVector3& point)
    {
        int32_t x = 0, y = 0;
        ASSERT_TRUE(ShowOnFloor(name, point, x, y)) << name << " to " << point.x << ", " << point.z;
        ClickAt(x, y, true);
    }
    // The icon of the mercenary's command line that shows its attack.
    Client::Interface::CPlayerCommandLineElement* AttackIcon(size_t member)
    {
        Client::Interface::CPlayerCommandLine* line = hud->GetCommandLines()->GetLine(uint32_t(member));
        if (line == nullptr)
            return nullptr;
        for (uint32_t j = 0; j < Client::Interface::CPlayerCommandLine::kElements; ++j) {
            Client::Interface::CPlayerCommandLineElement* icon = line->GetElement(j);
            if (icon != nullptr && icon->IsVisible() && icon->shown.kind == Logic::Kv::CPlayerCommand::Attack)
                return icon;
        }
        return nullptr;
    }
    // The mercenary walked through the points one right click each, the
    // camera over it and turned until the point shows under the pointer
    // (no wall before it); the mercenary gets there before the next, and
    // into the area with the last one when it is given.
    void Walk(const char* name, const std::vector<CMatVector3>& points, int32_t most = 200,
              const char* area = nullptr)
    {
        for (const CMatVector3& point : points) {
            int32_t x = 0, y = 0;
            const bool shown = ShowOnFloor(name, point, x, y);
            const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
            ASSERT_NE(context, nullptr);
            ASSERT_TRUE(shown)
                << name << ": the pointer over " << point.x << ", " << point.z << " meets " << context->targetPoint.x
                << ", " << context->targetPoint.y << ", " << context->targetPoint.z;
            const CMatVector3 target = context->targetPoint;
            const int32_t kind = context->kind;
            // The camera may still be easing over to the mercenary: a click
            // that the moving view put on a wall or a door leaf orders
            // nothing, and the point is aimed at again.
            const int32_t ordered = Control(name).GetCommandCounter();
            ClickAt(x, y, true);
            for (int32_t again = 0; again < 3 && Control(name).GetCommandCounter() == ordered; ++again) {
                if (ShowOnFloor(name, point, x, y))
                    ClickAt(x, y, true);
            }
            const bool last = &point == &points.back();
            const auto there = [&] {
                return last && area != nullptr ? InArea(name, area)
                                               : GroundDistance(Character(name)->GetPosition(), target) < 6.0f;
            };
            ASSERT_GT(RunUntil(there, most), 0)
                << name << " does not reach " << point.x << ", " << point.z << " (pointer kind " << kind
                << ", armed " << game->GetMouseControl()->armedAction << ", command "
                << Control(name).GetCurrentCommand().kind << ", stance " << Stance(name) << "), at "
                << Character(name)->GetPosition().x << ", " << Character(name)->GetPosition().z;
        }
    }
    // Walked through the points, the last the area's middle (moved along
    // x by the amount given), and in the area at the end.
    void SendTo(const char* name, const char* area, std::vector<CMatVector3> via = {}, float along = 0.0f,
                int32_t most = 200)
    {
        CMatVector3 point = Middle(area);
        point.x += along;
        via.push_back(point);
        ASSERT_NO_FATAL_FAILURE(Walk(name, via, most, area));
        ASSERT_TRUE(InArea(name, area)) << name << " not in " << area;
    }
    // The pointer over the dummy's aim point with the mercenary selected
    // alone, the camera come to rest and turned until the pointer takes
    // that dummy: a board seen from its edge is a thin mark, which a
    // gliding camera's pixel misses.
    bool PointAtDummy(const char* name, const Logic::Kv::CVehicle& dummy, int32_t& x, int32_t& y)
    {
        const auto onDummy = [&] {
            const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
            return context != nullptr && context->valid != 0 && context->targetVehicleId == dummy.GetId();
        };
        LookAt(name);
        SettleCamera(name);
        bool shown = PointAt(name, dummy.GetAimPoint(), x, y) && onDummy();
        for (int32_t turn = 0; turn < 3 && !shown; ++turn) {
            TurnCamera();
            SettleCamera(name);
            shown = PointAt(name, dummy.GetAimPoint(), x, y) && onDummy();
        }
        return shown;
    }
    // A right click on the dummy once the pointer takes it.
    void RightClickOnDummy(const char* name, const Logic::Kv::CVehicle& dummy)
    {
        int32_t x = 0, y = 0;
        ASSERT_TRUE(PointAtDummy(name, dummy, x, y))
            << "the pointer does not take dummy " << dummy.GetId() << ": " << PointerReport();
        ClickAt(x, y, true);
    }
    // Right clicks on the dummy with the mercenary selected alone, one
    // more after each attack that missed (the shots spread), until the
    // tutorial leaves its step; in plan mode one, which is queued.
    void Shoot(const char* name, const char* dummy, bool untilHit = true)
    {
        const Logic::Kv::CVehicle* target = tutorial->FindDamageTarget(dummy);
        ASSERT_NE(target, nullptr) << dummy;
        if (!untilHit) {
            ASSERT_NO_FATAL_FAILURE(RightClickOnDummy(name, *target));
            return;
        }
        const int32_t step = Step();
        for (int32_t attack = 0; attack < 40 && Step() == step; ++attack) {
            ASSERT_NO_FATAL_FAILURE(RightClickOnDummy(name, *target));
            RunUntil([&] { return Step() != step || Idle(name); }, 60);
        }
    }
    // The pointer over the other character's body with the mercenary
    // selected alone, the camera turned until the pointer meets that
    // character (standing, crouching or lying).
    bool PointAtCharacter(const char* name, const Logic::Kv::CPlayer& other, int32_t& x, int32_t& y)
    {
        const auto onTarget = [&] {
            const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
            return context != nullptr && context->valid != 0 && context->targetCharacterId == other.GetId();
        };
        const auto find = [&] {
            for (const float height : {12.0f, 7.0f, 2.5f}) {
                CMatVector3 body = other.GetPosition();
                body.y += height;
                if (PointAt(name, body, x, y) && onTarget())
                    return true;
            }
            return false;
        };
        bool shown = find();
        for (int32_t turn = 0; turn < 3 && !shown; ++turn) {
            TurnCamera();
            shown = find();
        }
        return shown;
    }
    std::string PointerReport() const
    {
        const Game::Kv::CPlayerTargetContext* c = game->GetMouseControl()->GetTargetContext();
        if (c == nullptr)
            return "no context";
        return "kind " + std::to_string(c->kind) + " valid " + std::to_string(c->valid) + " character " +
               std::to_string(c->targetCharacterId) + " item " + std::to_string(c->combatItemId) + " at " +
               std::to_string(c->targetPoint.x) + ", " + std::to_string(c->targetPoint.y) + ", " +
               std::to_string(c->targetPoint.z);
    }
    // Right clicks on the character's chest with the mercenary selected
    // alone, the camera turned until the pointer meets that character, one
    // more after each order done, until the tutorial leaves its step.
    void ActOn(const char* name, const char* target, int32_t most = 8)
    {
        Logic::Kv::CPlayer* other = Character(target);
        ASSERT_NE(other, nullptr) << target;
        const int32_t step = Step();
        for (int32_t order = 0; order < most && Step() == step; ++order) {
            int32_t x = 0, y = 0;
            ASSERT_TRUE(PointAtCharacter(name, *other, x, y))
                << "the pointer does not meet " << target << " (id " << other->GetId() << "): " << PointerReport();
            ClickAt(x, y, true);
            RunUntil([&] { return Step() != step || Idle(name); }, 120);
        }
    }
    // An action armed with its key for the mercenary selected alone, then a
    // right click on the other character, one more after each order done,
    // until the tutorial leaves its step.
    void ArmedOn(const char* name, const char* target, int32_t key, int32_t kind, int32_t most = 8)
    {
        Logic::Kv::CPlayer* other = Character(target);
        ASSERT_NE(other, nullptr) << target;
        const int32_t step = Step();
        for (int32_t order = 0; order < most && Step() == step; ++order) {
            // Both standing still, so that the other stays under the pointer.
            ASSERT_GT(RunUntil([this, name, target] { return Idle(name) && Idle(target); }, 60), 0);
            int32_t x = 0, y = 0;
            ASSERT_TRUE(PointAtCharacter(name, *other, x, y)) << "the pointer does not meet " << target;
            // Selecting disarms: the key after the camera's keys.
            Tap(key);
            const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
            ASSERT_TRUE(context != nullptr && context->kind == kind) << PointerReport();
            ClickAt(x, y, true);
            RunUntil([&] { return Step() != step || Idle(name); }, 200);
        }
    }
    // The trade action armed with its key for the first mercenary, the
    // second right-clicked; once they meet, the item moved across with a
    // right click on its slot in the exchange window, which is then closed
    // with its own button.
    void Hand(const char* from, const char* to, int16_t item)
    {
        Logic::Kv::CPlayer* other = Character(to);
        ASSERT_NE(other, nullptr) << to;
        // Both standing still, so that the other stays under the pointer.
        // In a narrow room the squad may first make way for one another.
        ASSERT_GT(RunUntil([this, from, to] { return Idle(from) && Idle(to); }, 200), 0)
            << from << " command " << Control(from).GetCurrentCommand().kind << "; " << to << " command "
            << Control(to).GetCurrentCommand().kind;
        int32_t x = 0, y = 0;
        ASSERT_TRUE(PointAtCharacter(from, *other, x, y)) << "the pointer does not meet " << to;
        Tap(kKeyT);
        // A body sways about its stand: the pointer follows it again when
        // it has slipped off.
        const auto onTrade = [&] {
            const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
            return context != nullptr && context->valid != 0 &&
                   context->kind == Game::Kv::CPlayerTargetContext::KIND_TRADE &&
                   context->targetCharacterId == other->GetId();
        };
        for (int32_t again = 0; again < 8 && !onTrade(); ++again) {
            CMatVector3 body = other->GetPosition();
            body.y += again % 2 == 0 ? 7.0f : 12.0f;
            if (PixelOf(body, x, y)) {
                input->Pointer(x, y);
                Frame();
            }
        }
        ASSERT_TRUE(onTrade()) << PointerReport();
        ClickAt(x, y, true);
        ASSERT_GT(RunUntil([this] { return desktop->GetOpenOverlayIndex() == CDesktop::kExchange; }, 200), 0)
            << "the exchange window opens; " << from << " command " << Control(from).GetCurrentCommand().kind << " queue "
            << Control(from).GetQueue().size() << " at " << Character(from)->GetPosition().x << ", "
            << Character(from)->GetPosition().z << "; " << to << " at " << other->GetPosition().x << ", "
            << other->GetPosition().z << " overlay " << desktop->GetOpenOverlayIndex();
        for (int32_t i = 0; i < 10; ++i)
            Frame();
        auto* exchange = dynamic_cast<Client::Interface::CPlayerExchange*>(desktop->GetOverlay(CDesktop::kExchange));
        ASSERT_NE(exchange, nullptr);
        ASSERT_NE(exchange->panel, nullptr);
        const SUIRect* slot = nullptr;
        for (const auto& pair : exchange->panel->slots)
            if (pair.first->IsVisible() && pair.first->shownStack.id == item)
                slot = &pair.first->rect;
        ASSERT_NE(slot, nullptr) << from << "'s side shows no item " << item;
        ClickAt(MidX(*slot), MidY(*slot), true);
        CUIWindowElement* close = exchange->elements.Element(Client::Interface::CPlayerExchange::kCloseButton);
        ASSERT_NE(close, nullptr);
        ClickAt(MidX(close->rect), MidY(close->rect));
        ASSERT_GT(RunUntil([this] { return desktop->GetOpenOverlay() == nullptr; }, 20), 0) << "the window closes";
    }
    // Right clicks on the door's leaf with the mercenary selected alone,
    // the camera turned until the pointer takes that door, one more after
    // each try done (a tool may fail), until the tutorial leaves its step.
    void UseDoor(const char* name, int32_t number, int32_t most = 10)
    {
        const Logic::Kv::CCombatItemDoor* door = tutorial->FindDoor(number);
        ASSERT_NE(door, nullptr) << number;
        CMatVector3 leaf, normal;
        ASSERT_TRUE(door->GetFloorCentre(leaf, normal));
        leaf.y = 12.0f;
        const int32_t step = Step();
        for (int32_t order = 0; order < most && Step() == step; ++order) {
            int32_t x = 0, y = 0;
            const auto onDoor = [&] {
                const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
                return PixelOf(leaf, x, y) && context != nullptr && context->valid != 0 &&
                       context->combatItemId == door->GetId();
            };
            bool shown = PointAt(name, leaf, x, y) && onDoor();
            for (int32_t turn = 0; turn < 3 && !shown; ++turn) {
                TurnCamera();
                shown = PointAt(name, leaf, x, y) && onDoor();
            }
            ASSERT_TRUE(shown) << "the pointer does not take door " << number;
            ClickAt(x, y, true);
            RunUntil([&] { return Step() != step || Idle(name); }, 120);
        }
    }
    // The container opened with a right click, the item taken from it with
    // a right click on its slot in the looting window, and the window
    // closed with its own button.
    void Loot(const char* name, const char* container, int16_t item)
    {
        std::vector<Logic::Kv::CCombatItem*> containers;
        Combat().CollectCombatItemsOfType(containers, Logic::Kv::COMBAT_ITEM_CONTAINER);
        const auto found = std::find_if(containers.begin(), containers.end(), [container](Logic::Kv::CCombatItem* c) {
            return c->GetTemplate() != nullptr && c->GetTemplate()->name == container;
        });
        ASSERT_NE(found, containers.end()) << container;
        const Logic::Kv::CCombatItem* crate = *found;
        CMatVector3 point = crate->GetPosition();
        point.y = 2.0f;
        int32_t x = 0, y = 0;
        const auto onCrate = [&] {
            const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
            return context != nullptr && context->valid != 0 &&
                   context->kind == Game::Kv::CPlayerTargetContext::KIND_OPEN_CONTAINER &&
                   context->combatItemId == crate->GetId();
        };
        bool shown = PointAt(name, point, x, y) && onCrate();
        for (int32_t turn = 0; turn < 3 && !shown; ++turn) {
            TurnCamera();
            shown = PointAt(name, point, x, y) && onCrate();
        }
        ASSERT_TRUE(shown) << "the pointer does not take " << container;
        ClickAt(x, y, true);
        ASSERT_GT(RunUntil([this] { return desktop->GetOpenOverlayIndex() == CDesktop::kLooting; }, 120), 0)
            << "the looting window opens";
        for (int32_t i = 0; i < 10; ++i)
            Frame();
        auto* looting = dynamic_cast<Client::Interface::CPlayerLooting*>(desktop->GetOverlay(CDesktop::kLooting));
        ASSERT_NE(looting, nullptr);
        const SUIRect* slot = nullptr;
        for (const auto& pair : looting->pages.slots)
            if (pair.first->IsVisible() && pair.first->shownStack.id == item)
                slot = &pair.first->rect;
        ASSERT_NE(slot, nullptr) << "no slot shows item " << item;
        ClickAt(MidX(*slot), MidY(*slot), true);
        CUIWindowElement* close = looting->elements.Element(Client::Interface::CPlayerLooting::kCloseButton);
        ASSERT_NE(close, nullptr);
        ClickAt(MidX(close->rect), MidY(close->rect));
        ASSERT_GT(RunUntil([this] { return desktop->GetOpenOverlay() == nullptr; }, 20), 0) << "the window closes";
    }
    // A right click on the combat item with the mercenary selected alone,
    // the camera turned until the pointer takes it with the kind given.
    void ActOnItem(const char* name, const Logic::Kv::CCombatItem& item, int32_t kind)
    {
        CMatVector3 point = item.GetPosition();
        int32_t x = 0, y = 0;
        const auto onItem = [&] {
            const Game::Kv::CPlayerTargetContext* context = game->GetMouseControl()->GetTargetContext();
            return context != nullptr && context->valid != 0 && context->kind == kind &&
                   context->combatItemId == item.GetId();
        };
        bool shown = PointAt(name, point, x, y) && onItem();
        for (int32_t turn = 0; turn < 3 && !shown; ++turn) {
            TurnCamera();
            shown = PointAt(name, point, x, y) && onItem();
        }
        const Game::Kv::CPlayerTargetContext* c = game->GetMouseControl()->GetTargetContext();
        ASSERT_TRUE(shown) << "the pointer does not take item " << item.GetId() << ": kind " << (c ? c->kind : -1)
                           << " item " << (c ? c->combatItemId : -1);
        ClickAt(x, y, true);
    }
    std::vector<Logic::Kv::CCombatItem*> Items(int32_t type)
    {
        std::vector<Logic::Kv::CCombatItem*> items;
        Combat().CollectCombatItemsOfType(items, type);
        return items;
    }
    // No command running or waiting.
    bool Idle(const char* name)
    {
        Logic::Kv::CPlayerControl& control = Control(name);
        return control.GetQueue().empty() && control.GetCurrentCommand().kind == Logic::Kv::CPlayerCommand::None;
    }
    // A drag with the primary button from one pixel to another.
    void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        input->Pointer(x0, y0);
        Frame();
        input->Pointer(x0, y0, true);
        Frame();
        for (int32_t step = 1; step <= 4; ++step) {
            input->Pointer(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, true);
            Frame();
        }
        input->Pointer(x1, y1);
        Frame();
        input->Pointer(kRestX, kRestY);
        Frame();
    }
    static int32_t MidX(const SUIRect& r) { return (r.left + r.right) / 2; }
    static int32_t MidY(const SUIRect& r) { return (r.top + r.bottom) / 2; }
    void Drag(const SUIRect& from, const SUIRect& to) { Drag(MidX(from), MidY(from), MidX(to), MidY(to)); }
    // The character sheet's slot of a kind; backpack places by index.
    static const SUIRect* SheetSlot(const Client::Interface::CPlayerCharacter& sheet, int32_t kind, int32_t index = -1)
    {
        for (const auto& pair : sheet.Slots())
            if (pair.slot->slotKind == kind && (kind != Inventory::SLOT_BACKPACK || pair.slot->slotIndex == index))
                return &pair.slot->rect;
        return nullptr;
    }
    static int32_t BackpackPlace(const Inventory& kit, int16_t item)
    {
        for (int32_t place = 0; place < Inventory::BACKPACK_COUNT; ++place)
            if (kit.GetBackpack(place).id == item)
                return place;
        return -1;
    }
    // An item taken from the backpack into an equipment slot on the
    // character sheet, opened with its key for the mercenary selected alone
    // and closed with its own button.
    void Equip(const char* name, int16_t item, int32_t slot)
    {
        const Inventory& kit = Character(name)->GetCharacter().GetInventory();
        const int32_t place = BackpackPlace(kit, item);
        ASSERT_GE(place, 0) << name << " carries no item " << item;
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Tap(kKeyI);
        auto* sheet = dynamic_cast<Client::Interface::CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kCharacter);
        for (int32_t i = 0; i < 10; ++i)
            Frame();
        const SUIRect* from = SheetSlot(*sheet, Inventory::SLOT_BACKPACK, place);
        const SUIRect* to = SheetSlot(*sheet, slot);
        ASSERT_NE(from, nullptr) << "backpack place " << place;
        ASSERT_NE(to, nullptr) << "slot " << slot;
        Drag(*from, *to);
        EXPECT_EQ(kit.GetEquipment(slot).id, item) << name;
        CUIWindowElement* close = sheet->elements.Element(Client::Interface::CPlayerCharacter::kCloseButton);
        ASSERT_NE(close, nullptr);
        ClickAt(MidX(close->rect), MidY(close->rect));
        ASSERT_GT(RunUntil([this] { return desktop->GetOpenOverlay() == nullptr; }, 20), 0) << "the sheet closes";
    }

    std::unique_ptr<CDesktop> desktop;
    CCombatHUD* hud = nullptr;
    testinput::CScriptedInput* input = nullptr;
    CTutorial* tutorial = nullptr;
    int32_t frame = 0;
};

// One lesson: what the player does, and the step the tutorial then stands
// at.
struct SLesson {
    const char* what;
    std::function<void(DemoDataTutorialPlayTest&)> play;
    int32_t reached;
};

TEST_F(DemoDataTutorialPlayTest, TheWholeTutorialIsPlayedThroughThePlayersInputLessonByLesson)
{
    using T = DemoDataTutorialPlayTest;
    const std::vector<SLesson> lessons = {
        {"the camera panned", [](T& t) { ASSERT_TRUE(t.HoldThrough(CStrategyCamera::kKeyUp, 0)); }, 1},
        {"the camera turned", [](T& t) { ASSERT_TRUE(t.HoldThrough(CStrategyCamera::kKeyAltLeft, 1)); }, 2},
        {"the camera zoomed", [](T& t) { ASSERT_TRUE(t.HoldThrough(CStrategyCamera::kKeyControlLeft, 2)); }, 3},
        {"the camera reset", [](T& t) { t.Tap(CStrategyCamera::kKeyX); }, 4},
        {"Mara selected", [](T& t) { t.Tap(NumberKey(1)); }, 5},
        {"Viktor followed",
         [](T& t) {
             t.Tap(NumberKey(0));
             t.Tap(NumberKey(0));
         },
         6},
        {"the squad selected",
         [](T& t) {
             t.Tap(NumberKey(1));
             t.Key(kKeyShift, true);
             for (size_t member : {2u, 3u, 0u})
                 t.Tap(NumberKey(member));
             t.Key(kKeyShift, false);
         },
         8},
        {"one mercenary into each warehouse room",
         [](T& t) {
             // Through door 100; the rooms beyond the first through the
             // passages between them.
             const std::vector<CMatVector3> door = {T::Plan(52.0f, 155.0f), T::Plan(67.0f, 152.0f)};
             const struct {
                 const char* room;
                 std::vector<CMatVector3> via;
             } rooms[] = {{"warehouse_1", {}},
                          {"warehouse_2", {T::Plan(75.0f, 160.0f)}},
                          {"warehouse_3", {T::Plan(95.0f, 140.0f), T::Plan(113.0f, 150.0f), T::Plan(113.0f, 160.0f)}},
                          {"warehouse_4", {T::Plan(95.0f, 140.0f)}}};
             for (size_t i = 0; i < 4; ++i) {
                 std::vector<CMatVector3> via = door;
                 via.insert(via.end(), rooms[i].via.begin(), rooms[i].via.end());
                 ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenaries[i], rooms[i].room, via));
             }
         },
         9},
        {"Mara ducked into the low passage",
         [](T& t) {
             ASSERT_TRUE(t.TakeStance(Names::kMercenary2, 1));
             ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenary2, "warehouse_a", {T::Plan(95.0f, 180.0f)}));
         },
         10},
        {"Mara on along it ducked", [](T& t) { ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenary2, "warehouse_b")); },
         11},
        {"Mara down on the ground", [](T& t) { ASSERT_TRUE(t.TakeStance(Names::kMercenary2, 0)); }, 12},
        {"Mara crawling to its end",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(
                 t.SendTo(Names::kMercenary2, "warehouse_c", {T::Plan(113.0f, 160.0f)}, 0.0f, 600));
         },
         13},
        {"the squad into the backyard",
         [](T& t) {
             ASSERT_TRUE(t.TakeStance(Names::kMercenary2, 2));
             const std::vector<CMatVector3> door = {T::Plan(122.0f, 138.0f), T::Plan(138.0f, 135.0f)};
             const std::vector<CMatVector3> via[] = {{T::Plan(95.0f, 140.0f)}, {}, {T::Plan(113.0f, 160.0f)}, {}};
             for (size_t i = 0; i < 4; ++i) {
                 std::vector<CMatVector3> route = via[i];
                 route.insert(route.end(), door.begin(), door.end());
                 ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenaries[i], "backyard_1", route, 8.0f * float(i)));
             }
         },
         14},
        {"Viktor to the first stand standing",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenary1, "backyard_shoot_a")); }, 15},
        {"its dummy shot", [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Shoot(Names::kMercenary1, "targetdummy_shoot_a")); },
         16},
        {"Viktor to the second stand aiming",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenary1, "backyard_shoot_b"));
             ASSERT_TRUE(t.TakeStance(Names::kMercenary1, 3));
         },
         17},
        {"single shots at its dummy",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.SelectAlone(Names::kMercenary1));
             ASSERT_NO_FATAL_FAILURE(t.Click(CPlayerCommand::kFireModeSingle));
             ASSERT_NO_FATAL_FAILURE(t.Shoot(Names::kMercenary1, "targetdummy_shoot_b"));
         },
         18},
        {"Viktor to the third stand lying",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenary1, "backyard_shoot_c"));
             ASSERT_TRUE(t.TakeStance(Names::kMercenary1, 0));
         },
         19},
        {"its dummy shot lying",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Shoot(Names::kMercenary1, "targetdummy_shoot_c")); }, 20},
        {"the squad standing", [](T& t) { ASSERT_TRUE(t.TakeStance(Names::kMercenary1, 2)); }, 21},
        {"every magazine reloaded",
         [](T& t) {
             for (const char* name : Names::kMercenaries) {
                 ASSERT_NO_FATAL_FAILURE(t.SelectAlone(name));
                 t.Tap(kKeyR);
             }
         },
         22},
        {"plan mode on", [](T& t) { t.Tap(CCombatHUD::kPlanModeKey); }, 23},
        {"Mara's plan: to the first stand and at its dummy",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.QueueGoto(Names::kMercenary2, t.Middle("backyard_shoot_a")));
             ASSERT_NO_FATAL_FAILURE(t.Shoot(Names::kMercenary2, "targetdummy_shoot_a", false));
         },
         24},
        {"Viktor's plan: to the fourth stand and at its dummy",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.QueueGoto(Names::kMercenary1, t.Middle("backyard_shoot_d")));
             ASSERT_NO_FATAL_FAILURE(t.Shoot(Names::kMercenary1, "targetdummy_shoot_d", false));
         },
         25},
        {"the two attacks joined on the command lines",
         [](T& t) {
             Client::Interface::CPlayerCommandLineElement* mara = t.AttackIcon(1);
             Client::Interface::CPlayerCommandLineElement* viktor = t.AttackIcon(0);
             ASSERT_NE(mara, nullptr);
             ASSERT_NE(viktor, nullptr);
             t.Drag(mara->rect, viktor->rect);
         },
         26},
        {"plan mode off", [](T& t) { t.Tap(CCombatHUD::kPlanModeKey); }, 27},
        {"the squad into the second backyard",
         [](T& t) {
             const std::vector<CMatVector3> door = {T::Plan(165.0f, 108.0f), T::Plan(165.0f, 92.0f)};
             for (size_t i = 0; i < 4; ++i)
                 ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenaries[i], "backyard_2", door, 8.0f * float(i) - 12.0f));
         },
         // The knife the next lesson asks Dusan to take in hand is there
         // from the start kit: that lesson is met at once.
         29},
        {"the melee dummy struck",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Shoot(Names::kMercenary3, "targetdummy_melee")); }, 30},
        {"the grenade into Lena's hand",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Equip(Names::kMercenary4, Names::kItemGrenade, Inventory::SLOT_HAND)); },
         31},
        {"Lena to the throw stand",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenary4, "backyard_grenadethrow")); }, 32},
        {"the throw armed over the landing area",
         [](T& t) {
             int32_t x = 0, y = 0;
             ASSERT_TRUE(t.ShowOnFloor(Names::kMercenary4, t.Middle("backyard_grenadeland"), x, y));
             t.Tap(kKeyE);
         },
         33},
        {"the grenade thrown there",
         [](T& t) {
             int32_t x = 0, y = 0;
             // The camera may have turned on since the throw was armed: the
             // pointer over the landing area's floor, not a roof before it.
             const CMatVector3 landing = t.Middle("backyard_grenadeland");
             bool shown = false;
             for (int32_t turn = 0; turn < 4 && !shown; ++turn) {
                 if (turn > 0)
                     t.TurnCamera();
                 t.SettleCamera(Names::kMercenary4);
                 if (t.PixelOf(landing, x, y)) {
                     t.input->Pointer(x, y);
                     t.Frame();
                     shown = t.PointerOnFloor(landing);
                 }
             }
             ASSERT_TRUE(shown) << t.PointerReport();
             t.input->Pointer(x, y, false, true);
             t.Frame();
             t.input->Pointer(x, y);
             t.Frame();
             t.input->Pointer(kRestX, kRestY);
         },
         34},
        {"the squad into the bunker",
         [](T& t) {
             const std::vector<CMatVector3> door = {T::Plan(138.0f, 75.0f), T::Plan(122.0f, 75.0f)};
             for (size_t i = 0; i < 4; ++i)
                 ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenaries[i], "bunker_1", door, 6.0f * float(i) - 9.0f));
         },
         // Viktor holds his medical kit from the start kit: the lesson that
         // asks for it in his hand is met at once, as is Dusan's later.
         36},
        {"the first patient healed by Viktor",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.ActOn(Names::kMercenary1, Names::kPatient1)); }, 37},
        {"the second patient healed by Dusan",
         [](T& t) {
             // Through door 104, which the lesson before opened, into the
             // back room first: from the hall the order ends at once.
             ASSERT_NO_FATAL_FAILURE(t.Walk(Names::kMercenary3,
                                            {T::Plan(97.0f, 85.0f), T::Plan(84.0f, 85.0f), T::Plan(80.0f, 92.0f)}));
             ASSERT_NO_FATAL_FAILURE(t.ActOn(Names::kMercenary3, Names::kPatient2));
         },
         39},
        {"the squad into the training ground",
         [](T& t) {
             const std::vector<CMatVector3> door = {T::Plan(110.0f, 57.0f), T::Plan(110.0f, 43.0f)};
             for (size_t i = 0; i < 4; ++i) {
                 std::vector<CMatVector3> route = door;
                 // Dusan back out of the patients' room first.
                 if (i == 2)
                     route.insert(route.begin(), T::Plan(97.0f, 85.0f));
                 ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenaries[i], "training_1", route, 6.0f * float(i) - 9.0f));
             }
         },
         // Mara holds her crowbar from the start: the lesson that asks for
         // it in her hand is met at once.
         41},
        {"door 1 forced with Mara's crowbar", [](T& t) { ASSERT_NO_FATAL_FAILURE(t.UseDoor(Names::kMercenary2, 1)); },
         42},
        {"the pick lock into Lena's hand",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Equip(Names::kMercenary4, Names::kItemPickLock, Inventory::SLOT_HAND)); },
         43},
        {"door 3 picked by Lena", [](T& t) { ASSERT_NO_FATAL_FAILURE(t.UseDoor(Names::kMercenary4, 3)); }, 44},
        {"the key taken from the training ground's container",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Loot(Names::kMercenary4, "03", Names::kItemKey)); }, 45},
        {"door 2 unlocked with the key in Lena's hand",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.Equip(Names::kMercenary4, Names::kItemKey, Inventory::SLOT_HAND));
             ASSERT_NO_FATAL_FAILURE(t.UseDoor(Names::kMercenary4, 2));
         },
         46},
        {"the explosives into Lena's hand",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Equip(Names::kMercenary4, Names::kItemExplosives, Inventory::SLOT_HAND)); },
         47},
        {"the charge planted on the first spot",
         [](T& t) {
             const std::vector<Logic::Kv::CCombatItem*> spots = t.Items(Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT);
             ASSERT_FALSE(spots.empty());
             ASSERT_NO_FATAL_FAILURE(t.ActOnItem(Names::kMercenary4, *spots.front(),
                                                 Game::Kv::CPlayerTargetContext::KIND_EXPLOSIVES_1));
         },
         48},
        {"the second charge taken in hand and planted on the other spot",
         [](T& t) {
             // The first charge blows its spot; the second from the backpack.
             ASSERT_GT(t.RunUntil([&t] { return t.Items(Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT).size() == 1; }, 120), 0);
             ASSERT_NO_FATAL_FAILURE(
                 t.Equip(Names::kMercenary4, Names::kItemExplosives, Inventory::SLOT_HAND));
             const std::vector<Logic::Kv::CCombatItem*> spots = t.Items(Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT);
             ASSERT_EQ(spots.size(), 1u);
             ASSERT_NO_FATAL_FAILURE(t.ActOnItem(Names::kMercenary4, *spots.front(),
                                                 Game::Kv::CPlayerTargetContext::KIND_EXPLOSIVES_1));
         },
         49},
        {"the squad into the training ground's east end",
         [](T& t) {
             // Spread along the ground, none level with the nearer mine:
             // a body sways a few paces about its stand, and within the
             // mines' trigger radius that sets one off. Lena stands nearest
             // the nearer mine.
             const float along[] = {-23.0f, 23.0f, 17.0f, 10.0f};
             for (size_t i = 0; i < 4; ++i)
                 ASSERT_NO_FATAL_FAILURE(
                     t.SendTo(Names::kMercenaries[i], "training_2", {T::Plan(128.0f, 36.0f), T::Plan(148.0f, 40.0f)},
                              along[i]));
         },
         50},
        {"the mine tool into Lena's hand",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Equip(Names::kMercenary4, Names::kItemMineTool, Inventory::SLOT_HAND)); },
         51},
        {"both mines cleared by Lena",
         [](T& t) {
             // The nearer first, so that her walk keeps clear of the other.
             for (size_t left = 2; left > 0; --left) {
                 std::vector<Logic::Kv::CCombatItem*> mines = t.Items(Logic::Kv::COMBAT_ITEM_MINE);
                 ASSERT_EQ(mines.size(), left);
                 const CMatVector3 lena = t.Character(Names::kMercenary4)->GetPosition();
                 std::sort(mines.begin(), mines.end(), [&lena](const auto* a, const auto* b) {
                     return GroundDistance(a->GetPosition(), lena) < GroundDistance(b->GetPosition(), lena);
                 });
                 Logic::Kv::CCombatItem* mine = mines.front();
                 const int32_t id = mine->GetId();
                 // A mine shows itself to the pointer once the squad has
                 // seen it.
                 ASSERT_GT(t.RunUntil([mine] { return mine->IsActivated(); }, 40), 0) << "mine " << id << " unseen";
                 ASSERT_NO_FATAL_FAILURE(
                     t.ActOnItem(Names::kMercenary4, *mine, Game::Kv::CPlayerTargetContext::KIND_DISARM_MINE));
                 ASSERT_GT(t.RunUntil([&t, id] { return t.Combat().FindCombatItem(id) == nullptr; }, 200), 0)
                     << "mine " << id << " stays";
             }
         },
         52},
        {"the squad into the hut",
         [](T& t) {
             // Through door 106, which the lesson opens.
             const std::vector<CMatVector3> door = {T::Plan(160.0f, 15.0f), T::Plan(180.0f, 15.0f)};
             for (size_t i = 0; i < 4; ++i)
                 ASSERT_NO_FATAL_FAILURE(t.SendTo(Names::kMercenaries[i], "hut_1", door, 6.0f * float(i) - 9.0f));
         },
         53},
        {"the rifle taken from the hut's container by Lena",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.Loot(Names::kMercenary4, Names::kRepairContainer, Names::kItemRepairRifle));
         },
         54},
        {"the rifle handed over to Mara",
         [](T& t) { ASSERT_NO_FATAL_FAILURE(t.Hand(Names::kMercenary4, Names::kMercenary2, Names::kItemRepairRifle)); },
         55},
        {"the rifle and the repair kit into Mara's hands",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.Equip(Names::kMercenary2, Names::kItemRepairRifle, Inventory::SLOT_WEAPON));
             ASSERT_NO_FATAL_FAILURE(t.Equip(Names::kMercenary2, Names::kItemRepairTool, Inventory::SLOT_HAND));
         },
         56},
        {"the rifle repaired by Mara",
         [](T& t) {
             ASSERT_NO_FATAL_FAILURE(t.ArmedOn(Names::kMercenary2, Names::kMercenary2, kKeyE,
                                               Game::Kv::CPlayerTargetContext::KIND_REPAIR));
         },
         57},
    };
    ASSERT_GT(RunUntil([this] { return tutorial->stepBegun; }, 10), 0);
    for (const SLesson& lesson : lessons) {
        SCOPED_TRACE(lesson.what);
        ASSERT_NO_FATAL_FAILURE(lesson.play(*this));
        ASSERT_TRUE(RunToStep(lesson.reached, 80));
        EXPECT_EQ(tutorial->failedStep, 0) << "no lesson failed on the way";
    }
    // The last step is met at once; the doors the lessons closed open.
    ASSERT_GT(RunUntil([this] { return tutorial->finished; }, 20), 0);
    EXPECT_EQ(tutorial->failedStep, 0);
    for (const int32_t number : {100, 101, 102, 103, 105}) {
        const Logic::Kv::CCombatItemDoor* door = tutorial->FindDoor(number);
        ASSERT_NE(door, nullptr) << number;
        EXPECT_GT(RunUntil([door] { return door->GetState() == Logic::Kv::CCombatItemDoor::STATE_OPEN; }, 40), 0)
            << "door " << number;
    }
}

}  // namespace
