// The mouse control on the yard entered through the real rules, physics and
// navigation, driven by scripted input polled each frame as the game reads
// it: selecting by number keys, clicks and drag boxes, right-button orders
// with their cursors, markers and the acknowledgement, the throw arc, and
// presses cut short by an overlay.
#include "display/DspView.h"
#include "game/CameraCuts.h"
#include "game/Combat.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/Previews.h"
#include "game/StrategyCamera.h"
#include "game/TargetContext.h"
#include "game/WorldView.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/interface/DesktopTestSupport.h"
#include "tests/logic/tactical/CommandListTestSupport.h"
#include "tools/navigation/ToolYardParty.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/support/ClipPoint.h"
#include "tools/sound/ToolSoundFiles.h"
#include "game/AudioManager.h"
#include "game/PlayerFeedback.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplay.h"
#include "ui/UITemplates.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisEntity.h"
#include "visual/VisGroups.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Game::Kv::CPlayerControlMouse;
using Logic::Kv::CPlayerCommand;
using Logic::Kv::CPlayerControl;
using ControlTest::Commands;
using ControlTest::Kinds;

constexpr float kFrame = 0.05f;
// The acknowledgement's length tells it from any other sound.
constexpr float kAcknowledgedSeconds = 1.25f;
// The voice types of Viktor, Mara and Dusan, in that order.
constexpr int32_t kFirstVoiceType = 121;

struct SPixel {
    int32_t x = 0;
    int32_t y = 0;
};

class CRecordingListener : public Game::Kv::CPlayerControlListener {
public:
    void OnPlayerControlNotify(int32_t value, float duration) override { told.emplace_back(value, duration); }
    std::vector<std::pair<int32_t, float>> told;
};

class MouseControlTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        // A screen of real size to point at: the windowless device's back
        // buffer is a few pixels wide.
        ASSERT_TRUE(systemtest::RestartWindowlessDisplay(display, 640, 480));
        ASSERT_NO_FATAL_FAILURE(StartSilentGame());
        // The yard's mercenaries get voice types of their own, which the
        // level makes their voices under; only the acknowledgement speaks,
        // so that no other line holds the voice.
        int32_t voice = kFirstVoiceType;
        for (const char* name : {"Viktor", "Mara", "Dusan"}) {
            const auto found = rules->GetCharacterDatabase().GetTemplates().find(name);
            ASSERT_NE(found, rules->GetCharacterDatabase().GetTemplates().end()) << name;
            found->second->values[Logic::Kv::SCharacterTemplate::VALUE_VOICE] = voice;
            char file[96];
            std::snprintf(file, sizeof(file), "sounds/voices/pc%03d/pc_%03d_acknowledged_01.wav", voice, voice);
            Write(file, ToolWriteWav(ToolMakeConstantPcm(1, 8000, uint32_t(kAcknowledgedSeconds * 8000), 1000)));
            ++voice;
        }
        ASSERT_NO_FATAL_FAILURE(AddMercenaries());
        ASSERT_NO_FATAL_FAILURE(EnterYard());
        ASSERT_EQ(game->planMode, 0);
        mouse = game->GetMouseControl();
        ASSERT_NE(mouse, nullptr);
        mouse->AddListener(&listener);
        squad = mouse->GetCurrentSquad();
        ASSERT_NE(squad, nullptr);
        ASSERT_GE(squad->members.size(), 3u);
        game->pointerAllowed = 1;
        game->keysAllowed = 1;
        // Paused, so that nobody walks off while the test aims at them.
        game->SetPaused(true);
        Frame();
    }
    void TearDown() override
    {
        if (mouse != nullptr)
            mouse->RemoveListener(&listener);
        KvYardSystemTest::TearDown();
    }
    std::unique_ptr<Game::Kv::CSystem> MakeGame(Game::Kv::CNetwork* network) override
    {
        return std::make_unique<Game::Kv::CSystem>(root, root + "saves/", &cursor, network);
    }

    // Hired into the world before the yard is entered.
    virtual void AddMercenaries() {}

    void Frame(float dt = kFrame)
    {
        // The client resets the cursor's kind at the start of every frame.
        cursor.kind = 0;
        scope.input->Update();
        if (desktop != nullptr) {
            // As the client: the desktop takes the input first, and the game
            // sees the pointer only where no window is under it.
            desktop->Update(dt);
            game->pointerAllowed = desktop->HasFlag(WF_MOUSE_OVER) || desktop->HasFlag(0x1000) ? 0 : 1;
        }
        game->Tick(dt, 100000.0f, frame++, 0);
    }
    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += kFrame)
            Frame();
    }
    const CDspViewCamera& Camera() const { return game->GetWorldView()->GetView()->camera; }
    SPixel PixelOf(const CMatVector3& point) const
    {
        const CDspViewCamera& camera = Camera();
        const testsupport::SClipPoint clip = testsupport::ClipPoint(camera.viewProjection, point);
        EXPECT_TRUE(clip.inFront);
        SPixel pixel;
        testsupport::FramePixel(clip, uint32_t(camera.width), uint32_t(camera.height), pixel.x, pixel.y);
        return pixel;
    }
    void Pointer(const SPixel& at, bool left = false, bool right = false)
    {
        scope.input->Pointer(at.x, at.y, left, right);
    }
    void Key(int32_t key, bool down) { scope.input->keyDown[key] = down; }
    // A key pressed for a frame and let go in the next.
    void Tap(int32_t key)
    {
        Key(key, true);
        Frame();
        Key(key, false);
        Frame();
    }
    // The left button pressed at one pixel, held, dragged to another and let
    // go there.
    void LeftDrag(const SPixel& from, const SPixel& to, float seconds)
    {
        Pointer(from, true);
        Frame();
        Pointer(to, true);
        Frames(seconds);
        Pointer(to, false);
        Frame();
    }
    void LeftClick(const SPixel& at)
    {
        Pointer(at, true);
        Frame();
        Pointer(at, false);
        Frame();
    }

    CPlayerControl& Member(size_t index) const { return *squad->GetMember(index); }
    const Logic::Kv::PlayerControlList& Selection() const { return squad->secondList; }
    CMatVector3 PositionOf(size_t index) const { return Member(index).GetPlayer().GetPosition(); }
    // The body's middle, which the pick ray meets.
    CMatVector3 BodyOf(size_t index) const
    {
        const CMatVector3 at = PositionOf(index);
        return CMatVector3(at.x, at.y + 8.0f, at.z);
    }
    bool Shown(int32_t kind) const
    {
        return std::find(cursor.shapes.begin(), cursor.shapes.end(), kind) != cursor.shapes.end();
    }
    int32_t VisibleMarkers(int32_t index) const
    {
        int32_t count = 0;
        for (int32_t set = 0; set < CPlayerControlMouse::kMarkerSets; ++set)
            if (mouse->GetMarkerSet(set) != nullptr && mouse->GetMarkerSet(set)->GetMarker(index).IsVisible())
                ++count;
        return count;
    }
    int32_t Acknowledgements() const
    {
        int32_t count = 0;
        for (const auto& [value, duration] : listener.told)
            if (value == 6 && std::fabs(duration - kAcknowledgedSeconds) < 0.01f)
                ++count;
        return count;
    }
    void SelectOnly(size_t index)
    {
        Tap(CPlayerControlMouse::kKeyFirstNumber + int32_t(index));
        ASSERT_EQ(Selection().size(), 1u);
        ASSERT_EQ(Selection()[0], &Member(index));
    }
    // Open ground south of the squad, in the frame and clear of everyone.
    CMatVector3 OpenGround(float dx) const
    {
        const CMatVector3 at = PositionOf(0);
        return CMatVector3(at.x + dx, 0.0f, at.z - 45.0f);
    }

    cameratest::SInputScope scope;
    // Set by the tests that go through the game desktop.
    std::unique_ptr<Client::Interface::CDesktop> desktop;
    cameratest::CRecordingCursor cursor;
    CRecordingListener listener;
    CPlayerControlMouse* mouse = nullptr;
    Logic::Kv::CPlayerSquad* squad = nullptr;
    int32_t frame = 0;
};

TEST_F(MouseControlTest, ARightDragOfOneMercenaryGoesToThePressPointAndTurnsToTheRelease)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    const CMatVector3 press = OpenGround(-20.0f);
    const CMatVector3 release = OpenGround(20.0f);
    Pointer(PixelOf(press), false, true);
    Frame();
    EXPECT_TRUE(Kinds(Member(0)).empty()) << "a goto waits for the release";
    Pointer(PixelOf(release), false, true);
    cursor.shapes.clear();
    Frames(0.3f);
    EXPECT_TRUE(Shown(CPlayerControlMouse::CURSOR_MOVE_TURN));
    ASSERT_NE(mouse->GetTargetContext(), nullptr);
    EXPECT_EQ(mouse->GetTargetContext()->kind, Game::Kv::CPlayerTargetContext::KIND_MOVE_AND_TURN);
    EXPECT_NE(mouse->GetArrowPreview().visible, 0);

    Pointer(PixelOf(release), false, false);
    Frame();
    const std::vector<CPlayerCommand> commands = Commands(Member(0));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, CPlayerCommand::Goto);
    EXPECT_EQ(commands[1].kind, CPlayerCommand::RotateTo);
    // The goal is the formation's point by the press point; the turn faces
    // the release point from there.
    const CMatVector3 goal = commands[0].points[0];
    EXPECT_LT(std::hypot(goal.x - press.x, goal.z - press.z), 3.0f);
    EXPECT_LT(std::hypot(commands[1].points[0].x - release.x, commands[1].points[0].z - release.z), 1.0f);
    EXPECT_EQ(commands[1].points[1].x, goal.x);
    EXPECT_EQ(commands[1].points[1].z, goal.z);
    EXPECT_FALSE(Member(0).IsQueueMode());
    // One confirmation, a unit above the goal.
    ASSERT_EQ(VisibleMarkers(2), 1);
    const CMatMatrix43& placed = mouse->GetMarkerSet(0)->GetMarker(2).GetTransform();
    EXPECT_FLOAT_EQ(placed.row3.x, goal.x);
    EXPECT_FLOAT_EQ(placed.row3.y, goal.y + 1.0f);
    EXPECT_FLOAT_EQ(placed.row3.z, goal.z);
    EXPECT_EQ(Acknowledgements(), 1);
}

TEST_F(MouseControlTest, AShortRightClickIsAPlainGotoWithTheGotoCursor)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(1));
    const CMatVector3 point = OpenGround(0.0f);
    Pointer(PixelOf(point), false, true);
    cursor.shapes.clear();
    Frames(0.1f);
    EXPECT_TRUE(Shown(CPlayerControlMouse::CURSOR_GOTO));
    EXPECT_FALSE(Shown(CPlayerControlMouse::CURSOR_MOVE_TURN));
    Pointer(PixelOf(point), false, false);
    Frame();
    EXPECT_EQ(Kinds(Member(1)), std::vector<int32_t>{CPlayerCommand::Goto});
    EXPECT_TRUE(Kinds(Member(0)).empty());
    EXPECT_EQ(VisibleMarkers(2), 1);
}

TEST_F(MouseControlTest, TwoSelectedGoAsAGroupFromThePressPointWithoutTurning)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    Key(CPlayerControlMouse::kKeyShiftLeft, true);
    Tap(CPlayerControlMouse::kKeyFirstNumber + 1);
    Key(CPlayerControlMouse::kKeyShiftLeft, false);
    ASSERT_EQ(Selection().size(), 2u);
    const CMatVector3 press = OpenGround(-10.0f);
    Pointer(PixelOf(press), false, true);
    Frame();
    Pointer(PixelOf(OpenGround(30.0f)), false, true);
    Frames(0.3f);
    Pointer(PixelOf(OpenGround(30.0f)), false, false);
    Frame();
    const int32_t move = Member(0).GetGroupMoveId();
    EXPECT_NE(move, -1) << "a group move of the squad manager";
    for (size_t i : {size_t(0), size_t(1)}) {
        const std::vector<CPlayerCommand> commands = Commands(Member(i));
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                                [](const CPlayerCommand& c) { return c.kind == CPlayerCommand::RotateTo; }),
                  0)
            << i;
        EXPECT_EQ(Member(i).GetGroupMoveId(), move) << i;
    }
    EXPECT_TRUE(Kinds(Member(2)).empty());
    EXPECT_EQ(Member(2).GetGroupMoveId(), -1);
    // The confirmations stand at the formation around the press point, far
    // from where the button came up.
    ASSERT_EQ(VisibleMarkers(2), 2);
    const CMatVector3 release = OpenGround(30.0f);
    for (int32_t set = 0; set < 2; ++set) {
        const CMatVector3& at = mouse->GetMarkerSet(set)->GetMarker(2).GetTransform().row3;
        EXPECT_LT(std::hypot(at.x - press.x, at.z - press.z), 16.0f) << set;
        EXPECT_GT(std::hypot(at.x - release.x, at.z - release.z), 24.0f) << set;
    }
    EXPECT_EQ(Acknowledgements(), 1);
}

TEST_F(MouseControlTest, ALeftPressThatHardlyMovesIsAClickAndALargerOneABox)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    // Held long, moved 5 pixels: a click on the member under the cursor.
    const SPixel on = PixelOf(BodyOf(2));
    LeftDrag(on, SPixel{on.x + 5, on.y}, 0.3f);
    ASSERT_EQ(Selection().size(), 1u);
    EXPECT_EQ(Selection()[0], &Member(2));
    EXPECT_EQ(mouse->GetFocusedControl(), &Member(2));

    // A box around members 0 and 1 only, drawn from one corner to the other.
    const SPixel a = PixelOf(BodyOf(0));
    const SPixel b = PixelOf(BodyOf(1));
    const SPixel c = PixelOf(BodyOf(2));
    SPixel from{std::min(a.x, b.x) - 20, std::min(a.y, b.y) - 30};
    SPixel to{std::max(a.x, b.x) + 20, std::max(a.y, b.y) + 30};
    ASSERT_FALSE(c.x > from.x - 25 && c.x < to.x + 25 && c.y > from.y - 25 && c.y < to.y + 25)
        << "the third member stands apart on the screen";
    cursor.shapes.clear();
    Pointer(to, true);
    Frame();
    Pointer(from, true);
    Frames(0.3f);
    EXPECT_TRUE(mouse->IsDragBoxActive());
    EXPECT_TRUE(Shown(CPlayerControlMouse::CURSOR_BOX));
    EXPECT_EQ(mouse->GetDragBox().left, float(from.x));
    EXPECT_EQ(mouse->GetDragBox().bottom, float(to.y));
    Pointer(from, false);
    Frame();
    EXPECT_FALSE(mouse->IsDragBoxActive());
    ASSERT_EQ(Selection().size(), 2u) << "the box replaces the selection";
    EXPECT_TRUE(Logic::Kv::ControlListContainsPlayer(Selection(), Member(0).GetPlayer()));
    EXPECT_TRUE(Logic::Kv::ControlListContainsPlayer(Selection(), Member(1).GetPlayer()));
    EXPECT_EQ(mouse->GetFocusedControl(), &Member(0));

    // With Shift a box toggles what it catches: member 1 leaves, 2 joins.
    const SPixel d = PixelOf(BodyOf(1));
    const SPixel from2{std::min(c.x, d.x) - 20, std::min(c.y, d.y) - 30};
    const SPixel to2{std::max(c.x, d.x) + 20, std::max(c.y, d.y) + 30};
    Key(CPlayerControlMouse::kKeyShiftRight, true);
    LeftDrag(from2, to2, 0.3f);
    Key(CPlayerControlMouse::kKeyShiftRight, false);
    Frame();
    const bool boxHoldsFirst = a.x > from2.x - 10 && a.x < to2.x + 10 && a.y > from2.y - 20 && a.y < to2.y + 20;
    ASSERT_FALSE(boxHoldsFirst) << "the second box leaves member 0 out";
    ASSERT_EQ(Selection().size(), 2u);
    EXPECT_TRUE(Logic::Kv::ControlListContainsPlayer(Selection(), Member(0).GetPlayer()));
    EXPECT_TRUE(Logic::Kv::ControlListContainsPlayer(Selection(), Member(2).GetPlayer()));
}

TEST_F(MouseControlTest, InPlanModeTheSameBoxIsAClick)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    game->TogglePlanMode();
    ASSERT_EQ(mouse->planMode, 1);
    const SPixel a = PixelOf(BodyOf(1));
    const SPixel b = PixelOf(BodyOf(2));
    // 80 x 60 pixels, from member 1 outward so that the release lands on
    // no one and the press on member 1.
    const SPixel end{a.x + (b.x > a.x ? -80 : 80), a.y + 60};
    cursor.shapes.clear();
    Pointer(a, true);
    Frame();
    Pointer(end, true);
    Frames(0.3f);
    EXPECT_FALSE(mouse->IsDragBoxActive());
    EXPECT_FALSE(Shown(CPlayerControlMouse::CURSOR_BOX));
    Pointer(end, false);
    Frame();
    // A click where the button came up: nobody there, so the selection stays.
    ASSERT_EQ(Selection().size(), 1u);
    EXPECT_EQ(Selection()[0], &Member(0));

    // Released on member 1 instead: it is clicked.
    Pointer(end, true);
    Frame();
    Pointer(a, true);
    Frames(0.3f);
    Pointer(a, false);
    Frame();
    ASSERT_EQ(Selection().size(), 1u);
    EXPECT_EQ(Selection()[0], &Member(1));
}

TEST_F(MouseControlTest, TheOnlySelectedMercenarysNumberKeyGlidesTheCameraToIt)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(2));
    const Game::Kv::CStrategyCamera& camera = game->GetStrategyCamera();
    listener.told.clear();
    Key(CPlayerControlMouse::kKeyFirstNumber + 2, true);
    Frame();
    EXPECT_EQ(Selection().size(), 1u);
    EXPECT_EQ(Selection()[0], &Member(2));
    EXPECT_EQ(camera.focusPoint.x, PositionOf(2).x);
    EXPECT_EQ(camera.focusPoint.z, PositionOf(2).z);
    // Gliding: the target has not jumped there.
    EXPECT_NE(camera.logical.target.x, PositionOf(2).x);
    EXPECT_TRUE(listener.told.empty());
    Key(CPlayerControlMouse::kKeyFirstNumber + 2, false);
    // Its answer: no change.
    EXPECT_FALSE(mouse->SelectPlayer(2, false, true));
    EXPECT_TRUE(mouse->SelectPlayer(0, false, true));
    EXPECT_EQ(Selection()[0], &Member(0));
}

TEST_F(MouseControlTest, AnotherSquadsMercenaryIsTakenByAPlainClickOnly)
{
    // Dusan leaves for a squad of his own.
    Logic::Kv::CPlayerSquadManager& squads = rules->GetControls().GetSquadManager();
    CPlayerControl* dusan = &Member(2);
    Logic::Kv::CPlayerSquad* other = squads.GetOrCreateSquad(squad->id + 1);
    squad->members.erase(squad->members.begin() + 2);
    other->members.push_back(dusan);
    dusan->SetSquadId(other->id);
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));

    const CMatVector3 body = dusan->GetPlayer().GetPosition();
    const SPixel at = PixelOf(CMatVector3(body.x, body.y + 8.0f, body.z));
    Key(CPlayerControlMouse::kKeyShiftLeft, true);
    LeftClick(at);
    Key(CPlayerControlMouse::kKeyShiftLeft, false);
    Frame();
    EXPECT_EQ(mouse->GetCurrentSquad(), squad);
    ASSERT_EQ(Selection().size(), 1u);
    EXPECT_EQ(Selection()[0], &Member(0));
    EXPECT_TRUE(other->secondList.empty());

    LeftClick(at);
    EXPECT_EQ(mouse->GetCurrentSquad(), other);
    EXPECT_EQ(mouse->GetCurrentSquadIndex(), squads.IndexOfSquad(other));
    ASSERT_EQ(other->secondList.size(), 1u);
    EXPECT_EQ(other->secondList[0], dusan);
    EXPECT_EQ(mouse->GetFocusedControl(), dusan);
}

TEST_F(MouseControlTest, EscapeClearsTheSelectionWhenItIsLetGo)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(1));
    Key(CPlayerControlMouse::kKeyEscape, true);
    Frame();
    Frame();
    EXPECT_EQ(Selection().size(), 1u);
    EXPECT_EQ(mouse->GetFocusedControl(), &Member(1));
    Key(CPlayerControlMouse::kKeyEscape, false);
    Frame();
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(mouse->GetFocusedControl(), nullptr);
}

TEST_F(MouseControlTest, AThrowOutOfReachShowsTheBrownArcAndIsOrderedOnThePress)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    // A weak arm: its throws land a few units away.
    Logic::Kv::CWorldCharacter& thrower = Member(0).GetPlayer().GetCharacter();
    thrower.SetAttribute(Logic::Kv::CWorldCharacter::ATTRIBUTE_STRENGTH, 1);
    thrower.SetAttribute(Logic::Kv::CWorldCharacter::ATTRIBUTE_AGILITY, 1);
    mouse->armedAction = 6;
    const CMatVector3 far = OpenGround(10.0f);
    Pointer(PixelOf(far), false, true);
    Frame();
    ASSERT_NE(mouse->GetTargetContext(), nullptr);
    EXPECT_EQ(mouse->GetTargetContext()->kind, 6);
    const std::vector<CPlayerCommand> commands = Commands(Member(0));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, CPlayerCommand::ThrowGrenade);
    EXPECT_EQ(Acknowledgements(), 1);
    const Game::Kv::CPlayerCurvePreview& arc = mouse->GetCurvePreview();
    EXPECT_NE(arc.visible, 0);
    EXPECT_GT(arc.GetPointCount(), 1);
    // Brown and faint, not the preview colour of a throw that can be made.
    EXPECT_FLOAT_EQ(arc.GetColour()[0], 0.35f);
    EXPECT_FLOAT_EQ(arc.GetColour()[1], 0.3f);
    EXPECT_FLOAT_EQ(arc.GetColour()[2], 0.1f);
    EXPECT_FLOAT_EQ(arc.GetColour()[3], 80.0f / 255.0f);
    EXPECT_EQ(cursor.kind, CPlayerControlMouse::CURSOR_THROW);
    // The arc was pulled in short of the point: it lands before it.
    const CMatVector3 end = mouse->GetThrowArc().back();
    EXPECT_LT(std::hypot(end.x - PositionOf(0).x, end.z - PositionOf(0).z),
              std::hypot(far.x - PositionOf(0).x, far.z - PositionOf(0).z) - 10.0f);
    Pointer(PixelOf(far), false, false);
    Frame();
    EXPECT_EQ(mouse->armedAction, 0) << "the release disarms";
}

TEST_F(MouseControlTest, AnOverlayOpenedBetweenPressAndReleaseGivesNoOrder)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    const CMatVector3 point = OpenGround(0.0f);
    Pointer(PixelOf(point), false, true);
    Frame();
    mouse->CancelPendingActions();
    Frames(0.1f);
    Pointer(PixelOf(point), false, false);
    Frame();
    EXPECT_TRUE(Kinds(Member(0)).empty());
    EXPECT_EQ(VisibleMarkers(2), 0);
    // The next press orders as usual.
    Pointer(PixelOf(point), false, true);
    Frame();
    Pointer(PixelOf(point), false, false);
    Frame();
    EXPECT_EQ(Kinds(Member(0)), std::vector<int32_t>{CPlayerCommand::Goto});

    // A left press cut short selects nobody when it comes up on a member.
    const SPixel on = PixelOf(BodyOf(2));
    Pointer(on, true);
    Frame();
    mouse->CancelPendingActions();
    Pointer(on, false);
    Frame();
    ASSERT_EQ(Selection().size(), 1u);
    EXPECT_EQ(Selection()[0], &Member(0));
}

TEST_F(MouseControlTest, PortraitIndicesOutsideTheSquadDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    mouse->armedAction = 16;
    for (int32_t index : {-1, -7, int32_t(squad->members.size()), 99}) {
        EXPECT_FALSE(mouse->SelectPlayer(index, false, true)) << index;
        EXPECT_FALSE(mouse->ApplyArmedActionToMember(index)) << index;
    }
    EXPECT_EQ(Selection().size(), 1u);
    EXPECT_TRUE(Kinds(Member(0)).empty());
    // A member in range is healed.
    mouse->armedAction = 16;
    EXPECT_TRUE(mouse->ApplyArmedActionToMember(1));
    EXPECT_EQ(Kinds(Member(0)), std::vector<int32_t>{CPlayerCommand::Heal});
    EXPECT_EQ(mouse->armedAction, 0);
}

}  // namespace

namespace {

TEST_F(MouseControlTest, TheHouseRoofIsHiddenEachFrameWhileGroupHidingIsOn)
{
    const std::vector<std::string>& names = rules->GetLevelInstance()->GetCombat().GetHideableGroupNames();
    ASSERT_EQ(names, std::vector<std::string>{ToolYardVisual::kRoofGroup});
    std::vector<Visual::SGroup*> roof;
    game->GetVisualSystem()->GetLevel()->GetGroups()->FindByNames(names, roof);
    ASSERT_EQ(roof.size(), 1u);
    ASSERT_FALSE(roof[0]->entities.empty());
    const auto hidden = [&roof] {
        for (const Visual::CStaticEntity* entity : roof[0]->entities)
            if (!entity->HasStateFlags(Visual::kEntityNotDrawn))
                return false;
        return true;
    };
    Frame();
    EXPECT_EQ(mouse->GetHiddenGroups(), roof);
    EXPECT_TRUE(hidden());
    // The other groups stay as they are.
    for (const auto& group : game->GetVisualSystem()->GetLevel()->GetGroups()->GetGroups()) {
        if (group.get() == roof[0])
            continue;
        for (const Visual::CStaticEntity* entity : group->entities)
            EXPECT_FALSE(entity->HasStateFlags(Visual::kEntityNotDrawn)) << group->name;
    }

    // The HUD's button turns hiding off: the roof is shown in the next frame.
    mouse->groupHiding = 0;
    Frame();
    EXPECT_TRUE(mouse->GetHiddenGroups().empty());
    EXPECT_FALSE(hidden());
    mouse->groupHiding = 1;
    Frame();
    EXPECT_TRUE(hidden());
}

}  // namespace

namespace {

// Rings over the selected, one set each; none when nothing is selected. A
// camera cut holds the keys and the pointer from the control.
TEST_F(MouseControlTest, RingsStandOverTheSelectedAndACameraCutHoldsTheInput)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(2));
    Key(CPlayerControlMouse::kKeyShiftLeft, true);
    Tap(CPlayerControlMouse::kKeyFirstNumber + 0);
    Key(CPlayerControlMouse::kKeyShiftLeft, false);
    Frame();
    ASSERT_EQ(Selection().size(), 2u);
    ASSERT_EQ(VisibleMarkers(0), 2);
    for (int32_t set = 0; set < 2; ++set) {
        const CMatVector3 ring = mouse->GetMarkerSet(set)->GetMarker(0).GetTransform().row3;
        const CMatVector3 expected = PositionOf(set == 0 ? 2 : 0);
        EXPECT_FLOAT_EQ(ring.x, expected.x) << set;
        EXPECT_FLOAT_EQ(ring.y, expected.y + 1.0f) << set;
        EXPECT_FLOAT_EQ(ring.z, expected.z) << set;
    }
    // The world view draws them with the frame's items.
    std::vector<Game::CWorldViewItem*> items;
    game->CollectWorldViewItems(Camera(), items);
    EXPECT_NE(std::find(items.begin(), items.end(), &mouse->GetMarkerSet(1)->GetMarker(0)), items.end());

    game->GetCameraCuts()->StartShot(PositionOf(0), PositionOf(1));
    ASSERT_TRUE(game->GetCameraCuts()->IsShotActive());
    Tap(CPlayerControlMouse::kKeyEscape);
    EXPECT_EQ(Selection().size(), 2u) << "the cut holds the keys";

    game->TogglePlanMode();
    ASSERT_FALSE(game->GetCameraCuts()->IsShotActive());
    Tap(CPlayerControlMouse::kKeyEscape);
    EXPECT_TRUE(Selection().empty());
    // Plan mode leaves the rings as they were and draws none of them.
    EXPECT_EQ(VisibleMarkers(0), 2);
    items.clear();
    game->CollectWorldViewItems(Camera(), items);
    EXPECT_EQ(std::find(items.begin(), items.end(), &mouse->GetMarkerSet(0)->GetMarker(0)), items.end());
    game->TogglePlanMode();
    Frame();
    EXPECT_EQ(VisibleMarkers(0), 0);
}

// The desktop's second cone colour becomes the arrow's and the arc's.
TEST_F(MouseControlTest, TheSecondConeColourColoursThePreviews)
{
    game->SetSightConeColours(0xFF102030u, 0x80336699u, 0xFF000000u, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(mouse->previewColour[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(mouse->previewColour[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(mouse->previewColour[2], 0x99 / 255.0f);
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    mouse->armedAction = 6;
    Pointer(PixelOf(OpenGround(0.0f)));
    Frame();
    const std::array<float, 4>& arc = mouse->GetCurvePreview().GetColour();
    EXPECT_FLOAT_EQ(arc[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(arc[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(arc[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(arc[3], 0.75f);
}

}  // namespace

namespace {

// While a box is drawn, the overlay pass draws its four edges, green with
// red, blue and alpha pulsing on the running time.
TEST_F(MouseControlTest, TheOverlayPassDrawsTheDragBoxsFourEdges)
{
    CUIDesktop desktop(SUIRect{0, 0, 640, 480}, 64, 64, 16, 8);
    CUITemplates templates;
    const std::u16string word = u"Hit";
    const auto lines = [&]() {
        CUIDisplay& display = desktop.Display();
        display.BeginFrame();
        game->DrawOverlays(Game::Kv::SFeedbackDrawing{desktop, templates, nullptr, word});
        display.ClearBatches();
        const std::vector<uint8_t> bytes = uitest::Bytes(display.LineStream(), display.GetBufferIndex());
        std::vector<std::pair<SUIPoint, uint32_t>> out;
        for (uint32_t k = 0; k < display.LineStream().Count() && 8 * (k + 1) <= bytes.size(); ++k)
            out.push_back({{uitest::Get16(&bytes[8 * k]), uitest::Get16(&bytes[8 * k + 2])},
                           uitest::Get32(&bytes[8 * k + 4])});
        return out;
    };
    EXPECT_TRUE(lines().empty()) << "no box, no edges";

    Pointer(SPixel{400, 300}, true);
    Frame();
    Pointer(SPixel{310, 340}, true);
    Frames(0.2f);
    ASSERT_TRUE(mouse->IsDragBoxActive());
    const std::vector<std::pair<SUIPoint, uint32_t>> drawn = lines();
    ASSERT_EQ(drawn.size(), 8u);
    // The box runs from x 310 to 400 and y 300 to 340: 90 x 40.
    const int16_t expected[8][2] = {{310, 300}, {399, 300}, {310, 339}, {399, 339},
                                    {310, 300}, {310, 339}, {399, 300}, {399, 339}};
    const uint32_t b = uint32_t((std::sin(game->GetRunningTime() * 3.0f) + 1.0f) * 0.5f * 120.0f);
    const uint32_t colour = ((200u + b / 3u) << 24) | ((120u + b) << 16) | 0xFF00u | (120u + b);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].first.x, expected[i][0]) << i;
        EXPECT_EQ(drawn[i].first.y, expected[i][1]) << i;
        EXPECT_EQ(drawn[i].second, colour) << i;
    }
    Pointer(SPixel{310, 340}, false);
    Frame();
    EXPECT_TRUE(lines().empty());
}

}  // namespace

namespace {

// A squad portrait's two buttons: the first sends 400 for the member (its
// secondary click too), the second 401.
constexpr SUIRect kPortraitRect{20, 20, 120, 60};
constexpr SUIRect kQuietPortraitRect{20, 80, 120, 120};
constexpr SUIRect kOverlayRect{440, 0, 640, 120};

class CPortraitModule : public Client::Interface::CModule, public Client::Interface::CCombatHUDRole {
public:
    // Passive, so that the yard around the buttons stays the game's.
    CPortraitModule(Client::Interface::CDesktop& desktop, const SUIRect& rect) : CModule(rect, WF_PASSIVE)
    {
        CUIFontOutput* font = desktop.GetFontOutput("ButtonPlayerStatus");
        portrait = new CUIWindowTextButton(kPortraitRect, font, 400, u"P");
        portrait->flags |= WF_SECONDARY_ENABLED;
        AddChild(portrait);
        quiet = new CUIWindowTextButton(kQuietPortraitRect, font, 401, u"Q");
        AddChild(quiet);
    }
    void AddEventLogEntry(int32_t /*type*/, const std::u16string& /*text*/) override {}
    void SetMinimap(const std::string& /*picture*/, const CMatRect& /*mapRect*/) override {}

    CUIWindowTextButton* portrait;
    CUIWindowTextButton* quiet;
};

// The mouse control under the game desktop, the commands sent by the
// desktop's own buttons as the combat HUD's portraits send them.
class MouseControlDesktopTest : public MouseControlTest {
protected:
    void SetUp() override
    {
        MouseControlTest::SetUp();
        if (HasFatalFailure())
            return;
        Client::Interface::SDesktopCreators creators;
        creators.modules[Client::Interface::CDesktop::kCombatHUD] =
            [this](Client::Interface::CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
                hud = new CPortraitModule(d, rect);
                return hud;
            };
        creators.overlays[Client::Interface::CDesktop::kOptions] =
            [this](Client::Interface::CDesktop& d, const SUIRect&, Game::Kv::CSystem* g) {
                options = new dtest::CTestOverlay(d, kOverlayRect, g, 416);
                return options;
            };
        desktop = std::make_unique<dtest::CTestDesktop>(game.get(), nullptr, dtest::DemoFolder().DataFolder(),
                                                        SUIRect{0, 0, 640, 480});
        desktop->creators = creators;
        CBaseProgress progress;
        desktop->BuildWindows(progress);
        desktop->SwitchModule(Client::Interface::CDesktop::kCombatHUD, true);
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(options, nullptr);
        game->SetPaused(true);
        Pointer(Away());
        Frame();
    }
    void TearDown() override
    {
        desktop.reset();
        MouseControlTest::TearDown();
    }
    static SPixel Middle(const SUIRect& r) { return SPixel{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Over the yard, clear of every window.
    static SPixel Away() { return SPixel{600, 450}; }
    void Press(CUIWindowTextButton* button, int32_t member, bool secondary = false)
    {
        button->parameter = uint32_t(member);
        const SPixel at = Middle(button->rect);
        Pointer(at);
        Frame();
        Pointer(at, !secondary, secondary);
        Frame();
        Pointer(at);
        Frame();
        Pointer(Away());
        Frame();
    }
    void ShiftPress(CUIWindowTextButton* button, int32_t member)
    {
        Key(int32_t(Client::Interface::CDesktop::kLeftShiftKey), true);
        Press(button, member);
        Key(int32_t(Client::Interface::CDesktop::kLeftShiftKey), false);
        Frame();
    }
    std::vector<const CPlayerControl*> Selected() const
    {
        return std::vector<const CPlayerControl*>(Selection().begin(), Selection().end());
    }

    CPortraitModule* hud = nullptr;
    dtest::CTestOverlay* options = nullptr;
};

TEST_F(MouseControlDesktopTest, APortraitClickSelectsItsMemberAndShiftAddsOrTakesAway)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    Press(hud->portrait, 2);
    EXPECT_EQ(Selected(), std::vector<const CPlayerControl*>{&Member(2)});
    EXPECT_EQ(mouse->GetFocusedControl(), &Member(2));
    ShiftPress(hud->portrait, 1);
    EXPECT_EQ(Selected(), (std::vector<const CPlayerControl*>{&Member(2), &Member(1)}));
    ShiftPress(hud->portrait, 2);
    EXPECT_EQ(Selected(), std::vector<const CPlayerControl*>{&Member(1)}) << "Shift takes a selected one away";
    // Pressing a portrait gives no order on the ground under the pointer.
    for (size_t i = 0; i < squad->members.size(); ++i)
        EXPECT_TRUE(Kinds(Member(i)).empty()) << i;
}

TEST_F(MouseControlDesktopTest, TheQuietPortraitSelectsWithoutMovingTheCamera)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    const Game::Kv::CStrategyCamera& camera = game->GetStrategyCamera();
    const CMatVector3 focus = camera.focusPoint;
    // The second press finds it the only one selected, where the loud
    // portrait would turn the camera to it.
    for (int round = 0; round < 2; ++round) {
        Press(hud->quiet, 2);
        EXPECT_EQ(Selected(), std::vector<const CPlayerControl*>{&Member(2)}) << round;
        EXPECT_EQ(camera.focusPoint.x, focus.x) << round;
        EXPECT_EQ(camera.focusPoint.z, focus.z) << round;
    }
    Press(hud->portrait, 2);
    EXPECT_EQ(Selected(), std::vector<const CPlayerControl*>{&Member(2)});
    EXPECT_EQ(camera.focusPoint.x, PositionOf(2).x);
    EXPECT_EQ(camera.focusPoint.z, PositionOf(2).z);
}

TEST_F(MouseControlDesktopTest, APortraitsSecondaryClickAppliesTheArmedAction)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    mouse->armedAction = 16;
    Press(hud->portrait, 1, true);
    EXPECT_EQ(Kinds(Member(0)), std::vector<int32_t>{CPlayerCommand::Heal});
    EXPECT_EQ(Commands(Member(0)).front().target, Member(1).GetCharacterId());
    EXPECT_EQ(mouse->armedAction, 0);
    EXPECT_EQ(Selected(), std::vector<const CPlayerControl*>{&Member(0)}) << "the secondary click selects nobody";
}

TEST_F(MouseControlDesktopTest, PortraitCommandsForMembersOutsideTheSquadDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    const int32_t count = int32_t(squad->members.size());
    for (int32_t index : {-1, count, count + 5}) {
        Press(hud->portrait, index);
        Press(hud->quiet, index);
        mouse->armedAction = 16;
        Press(hud->portrait, index, true);
        EXPECT_EQ(Selected(), std::vector<const CPlayerControl*>{&Member(0)}) << index;
        EXPECT_TRUE(Kinds(Member(0)).empty()) << index;
    }
}

TEST_F(MouseControlDesktopTest, AnOverlayOpenedBetweenPressAndReleaseGivesNoOrder)
{
    ASSERT_NO_FATAL_FAILURE(SelectOnly(0));
    const CMatVector3 point = OpenGround(0.0f);
    Pointer(PixelOf(point), false, true);
    Frame();
    // A window opens on its own, as a conversation does, and is gone again
    // before the button comes up.
    desktop->OpenOverlay(Client::Interface::CDesktop::kOptions);
    ASSERT_EQ(desktop->GetOpenOverlay(), options);
    Frames(0.1f);
    desktop->CloseOverlay();
    Frame();
    Pointer(PixelOf(point), false, false);
    Frame();
    EXPECT_EQ(game->pointerAllowed, 1) << "the release is the game's to see";
    EXPECT_TRUE(Kinds(Member(0)).empty());
    EXPECT_EQ(VisibleMarkers(2), 0);
    // The next right click orders as usual.
    Pointer(PixelOf(point), false, true);
    Frame();
    Pointer(PixelOf(point), false, false);
    Frame();
    EXPECT_EQ(Kinds(Member(0)), std::vector<int32_t>{CPlayerCommand::Goto});

    // A left press on a member cut short by an overlay selects nobody.
    const SPixel on = PixelOf(BodyOf(2));
    Pointer(on, true);
    Frame();
    desktop->OpenOverlay(Client::Interface::CDesktop::kOptions);
    desktop->CloseOverlay();
    Pointer(on, false);
    Frame();
    EXPECT_EQ(Selected(), std::vector<const CPlayerControl*>{&Member(0)});
}

}  // namespace

namespace {

// Seven mercenaries in the yard: the rules' squads hold six, so the seventh
// stands in a squad of its own.
class MouseControlSevenTest : public MouseControlTest {
protected:
    void AddMercenaries() override
    {
        Logic::Kv::CWorld& world = *rules->GetWorld();
        Logic::Kv::CWorldTroopManager& troops = world.GetTroopManager();
        const Logic::Kv::CWorldObjectPlayer* viktor =
            troops.FindEntryByCharacterName(*world.FindCharacterByName("Viktor"));
        ASSERT_NE(viktor, nullptr);
        Logic::Kv::CWorldObjectPlayerSquad* first = troops.GetPlayerSquad(viktor->GetSquadIndex());
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(ToolBringSquadToSouthFarm(world, *first, {"Lena", "Scout", "Guide"}));
        ASSERT_EQ(first->GetMemberCount(), 6);
        ASSERT_TRUE(ToolBringSquadToSouthFarm(world, troops.GetFreePlayerSquad(), {"Doc"}));
        world.UpdateLevelSite();
    }
};

TEST_F(MouseControlSevenTest, ASeventhSelectionIsRefused)
{
    ASSERT_EQ(squad->members.size(), 6u);
    const Logic::Kv::CPlayer* doc = rules->GetLevelInstance()->GetCombat().FindPlayerByName("Doc");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(std::find_if(squad->members.begin(), squad->members.end(),
                           [doc](const CPlayerControl* c) { return &c->GetPlayer() == doc; }),
              squad->members.end());
    // A box around all seven selects the six of the current squad.
    std::vector<CMatVector3> bodies;
    for (size_t i = 0; i < squad->members.size(); ++i)
        bodies.push_back(BodyOf(i));
    const CMatVector3 docBody(doc->GetPosition().x, doc->GetPosition().y + 8.0f, doc->GetPosition().z);
    bodies.push_back(docBody);
    SPixel low{100000, 100000}, high{-100000, -100000};
    for (const CMatVector3& body : bodies) {
        const SPixel at = PixelOf(body);
        low = SPixel{std::min(low.x, at.x), std::min(low.y, at.y)};
        high = SPixel{std::max(high.x, at.x), std::max(high.y, at.y)};
    }
    const SPixel from{std::max(1, low.x - 30), std::max(1, low.y - 40)};
    const SPixel to{std::min(638, high.x + 30), std::min(478, high.y + 40)};
    LeftDrag(from, to, 0.3f);
    ASSERT_EQ(Selection().size(), 6u);
    // The seventh, Shift-clicked on top of the six, is refused.
    Key(int32_t(Client::Interface::CDesktop::kLeftShiftKey), true);
    LeftClick(PixelOf(docBody));
    Key(int32_t(Client::Interface::CDesktop::kLeftShiftKey), false);
    Frame();
    EXPECT_EQ(mouse->GetCurrentSquad(), squad);
    ASSERT_EQ(Selection().size(), 6u);
    for (const CPlayerControl* selected : Selection())
        EXPECT_NE(&selected->GetPlayer(), doc);
}

}  // namespace
