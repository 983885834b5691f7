// Plan mode's command lines, command stacks and order previews over the yard
// entered through the real rules, game system and presentation, under the
// game desktop built from the demo set. Clicks and drags go through the
// desktop's input path.
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/Previews.h"
#include "game/WorldView.h"
#include "interface/CombatHUD.h"
#include "interface/PlayerCommandLines.h"
#include "interface/PlayerCommandStack.h"
#include "logic/System.h"
#include "materials/DspStdMaterials.h"
#include "display/DspView.h"
#include "display/DspViewCamera.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/interface/CombatHUDTestSupport.h"
#include "tests/interface/DesktopTestSupport.h"
#include "tests/logic/tactical/TacticalTestSupport.h"
#include "tools/navigation/ToolYardParty.h"
#include "ui/UIDisplay.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;
using Client::Interface::CPlayerCommandLine;
using Client::Interface::CPlayerCommandLineElement;
using Client::Interface::CPlayerCommandLines;
using Client::Interface::CPlayerCommandStack;
using Client::Interface::CPlayerCommandStackElement;
using Logic::Kv::CPlayerControl;
using LogicCommand = Logic::Kv::CPlayerCommand;

// Drives plan mode's three views of queued orders from one fixture: the icon lines, the stacks
// standing in the world and the previews. Tests push commands straight onto the squad's controls,
// run a frame and read the views back, and clicks and drags take the opposite way from the pointer
// to the queues. The game stays paused, so a pushed order remains in its queue until a test takes
// it back or lets time run. A view is refreshed during a frame, so reading it right after a push
// still gives the earlier state.
class CommandViewsTest : public hudtest::CombatHUDTest {
protected:
    // Both values must be set before SetUp, because the base SetUp already moves the pointer to
    // the rest point and runs a frame with them. With followWorldCamera on, every Frame copies the
    // world view's camera to the desktop, and the anchors expected by Anchor depend on that
    // projection.
    CommandViewsTest()
    {
        rest = SUIPoint{kRestX, kRestY};
        followWorldCamera = true;
    }
    // Plan mode on with the first mercenary current, every magazine full.
    void SetUp() override
    {
        hudtest::CombatHUDTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the loop below would go through a squad pointer that may still be null.
        if (HasFatalFailure())
            return;
        // Queue mode makes a pushed command wait behind the others, which the tests on queue sizes
        // and icon counts need for all four members.
        for (CPlayerControl* member : squad->members) {
            member->SetQueueMode(true);
            ASSERT_NO_FATAL_FAILURE(FillMagazine(*member));
        }
        scope.input->Pointer(kRestX, kRestY);
        mouse->SelectPlayer(0, false, false);
        Frame();
        // This is a toggle, not a setter. The assertion after the frame shows that it went on, and
        // it would fail if plan mode had already been on here.
        game->TogglePlanMode();
        Frame();
        ASSERT_TRUE(hud->IsPlanModeShown());
    }

    // Integer division rounds the middle towards zero: edges 100 and 133 give 116.
    static SUIPoint Centre(const SUIRect& r) { return {int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)}; }
    // Pressed on one rectangle, moved with the button held onto the other,
    // released there.
    void Drag(const SUIRect& from, const SUIRect& to)
    {
        // The two centres are worked out before the first frame. The arguments are references to
        // live icon rectangles, which a refresh during the drag may move, so reading them later
        // could change the path halfway.
        const SUIPoint a = Centre(from), b = Centre(to);
        scope.input->Pointer(a.x, a.y);
        Frame();
        scope.input->Pointer(a.x, a.y, true);
        Frame();
        // A stop halfway gives the desktop a movement with the button held before the pointer
        // reaches the target, as in a real drag.
        scope.input->Pointer(int16_t((a.x + b.x) / 2), int16_t((a.y + b.y) / 2), true);
        Frame();
        scope.input->Pointer(b.x, b.y, true);
        Frame();
        // The pointer stays on the target for a second frame with the button still down, so that
        // the release below comes from a settled position.
        Frame();
        scope.input->Pointer(b.x, b.y);
        Frame();
        scope.input->Pointer(kRestX, kRestY);
        Frame();
    }
    // Quietly does nothing for a member with no loaded stack, an empty one or no weapon, so an
    // unarmed mercenary does not fail SetUp. SetRounds of the base fixture asserts in the same
    // situation.
    void FillMagazine(CPlayerControl& control)
    {
        auto& inventory = control.GetPlayer().GetCharacter().GetInventory();
        Logic::Kv::CItemStack* loaded = inventory.GetSlot(Logic::Kv::CWorldCharacterInventory::SLOT_AMMUNITION, 0);
        const Logic::Kv::SItemWeaponData* weapon = inventory.GetWeaponData();
        if (loaded != nullptr && loaded->id != Logic::Kv::CItemStack::EMPTY_ID && weapon != nullptr)
            loaded->count = int16_t(weapon->clipSize);
    }
    // The control starts walking to the point and keeps at it while paused.
    void StartWalking(CPlayerControl& control, const CMatVector3& to)
    {
        // The goto is pushed while paused, then time runs just until the player has an action. The
        // assertions at the end return from this helper only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        control.PushGotoCommand(to);
        game->SetPaused(false);
        // At most 40 frames of 0.05 s, thus two seconds of game time. The loop stops at the first
        // action, so that the walk has barely begun when the game is paused again. If no action
        // comes up, the assertions below report it.
        for (int i = 0; i < 40 && control.GetPlayer().GetAction() == nullptr; ++i)
            Frame();
        game->SetPaused(true);
        // The running control let go of queueing when its side step ended.
        control.SetQueueMode(true);
        // Once running, the goto is the control's current command and no longer part of its queue.
        // Tests that count both must add one to the queue's size.
        ASSERT_EQ(control.GetCurrentCommand().kind, LogicCommand::Goto);
        ASSERT_NE(control.GetPlayer().GetAction(), nullptr);
    }
    // Attack commands name their target by character id, not by place in the squad, so tests
    // convert the index here.
    int32_t Id(size_t member) const { return Member(member).GetCharacterId(); }
    // An offset across the ground, x and z, at the member's own height. Goals are taken relative
    // to the member, so the tests need no fixed yard coordinates for them.
    CMatVector3 Near(size_t member, float dx, float dz) const
    {
        const CMatVector3 at = Member(member).GetPlayer().GetPosition();
        return CMatVector3(at.x + dx, at.y, at.z + dz);
    }
    CPlayerCommandLines& Lines() const { return *hud->GetCommandLines(); }
    CPlayerCommandLine& Line(uint32_t i) const { return *Lines().GetLine(i); }
    CPlayerCommandLineElement& Icon(uint32_t line, uint32_t j) const { return *Line(line).GetElement(j); }
    // The shown icons of a line: their command kinds and counts.
    std::vector<std::pair<int32_t, int32_t>> Icons(uint32_t line) const
    {
        // Reading stops at the first hidden icon, so the result is the unbroken run from the left.
        // An icon shown after a gap would be missing from it, and a comparison with the expected
        // list would fail.
        std::vector<std::pair<int32_t, int32_t>> shown;
        for (uint32_t j = 0; j < CPlayerCommandLine::kElements && Icon(line, j).IsVisible(); ++j)
            shown.emplace_back(Icon(line, j).shown.kind, Icon(line, j).count);
        return shown;
    }
    std::vector<CPlayerCommandStackElement*> Stacks() const
    {
        // Hidden elements stay in the stack view's list and are left out here. An index into the
        // result therefore counts visible stacks and can mean another element after a rebuild.
        std::vector<CPlayerCommandStackElement*> shown;
        for (CPlayerCommandStackElement* element : hud->GetCommandStack()->GetElements())
            if (element->IsVisible())
                shown.push_back(element);
        return shown;
    }
    std::vector<int32_t> Entries(const CPlayerCommandStackElement& stack) const
    {
        // Kinds come in the order of the entries, from the bottom icon of the stack to the top
        // one.
        std::vector<int32_t> kinds;
        for (const auto& entry : stack.entries)
            kinds.push_back(entry.command.kind);
        return kinds;
    }
    SUIPoint Anchor(const CMatVector3& at) const
    {
        // The expected anchor lies 16 pixels left of and 32 above the projected point: a place
        // seen at (400, 300) gives (384, 268). The desktop's present camera and rectangle are
        // used, so this must be called before another frame changes them.
        const SUIPoint p = desktop->WorldToScreenClamped(at);
        return {int16_t(p.x - 16), int16_t(p.y - 32)};
    }
    Client::Interface::CPlayerCommandPreviews& Previews() const { return hud->GetCommandStack()->GetPreviews(); }
    // A template because paths, aimings, throws, arrows and sights are lists of different entry
    // types that share an inUse flag. The lists keep entries that are out of use, so their size is
    // not the number shown.
    template <typename Entries>
    static int32_t InUse(const Entries& entries)
    {
        return int32_t(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e->inUse; }));
    }
    // What the world view draws this frame, as the game's render pass takes
    // it (which also empties the frame's list).
    std::vector<Game::CWorldViewItem*> Drawn()
    {
        std::vector<Game::CWorldViewItem*> items;
        // Taking the items is not a plain read: a second call without a frame between them does
        // not give the same list again.
        game->CollectWorldViewItems(CDspViewCamera(), items);
        return items;
    }
    // Compares addresses, so it tells whether this very preview object is drawn and not merely one
    // like it.
    static bool Has(const std::vector<Game::CWorldViewItem*>& items, const Game::CWorldViewItem* item)
    {
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    // The constructor, SetUp and Drag share this point, so that the pointer comes back to the same
    // spot whichever of them moved it.
    static constexpr int16_t kRestX = 640, kRestY = 200;
};

// --- icons and tool tips -----------------------------------------------------------

TEST(CommandIconsTest, EachCommandPicksItsCellAndToolTip)
{
    // A cell is a column and a row in the icon atlas, and a help value of -1 stands for no tool
    // tip.
    struct SCase {
        LogicCommand command;
        SUIPoint cell;
        int32_t help;
    };
    // The 7 is just a door id; the action is what selects the icon. The fire mode helper below
    // carries its mode in the command's target field instead.
    const auto door = [](int32_t action) { return LogicCommand::ConstructHandleDoor(7, action); };
    const auto fire = [](int32_t mode) { return LogicCommand::ConstructWithTarget(LogicCommand::SetFireMode, mode); };
    // Cell (0, 0) does not by itself mean that an icon is lacking: stance 7 has it together with
    // help text 32. Door action 9 lies outside the known 0 to 4 and falls back to cell (0, 0)
    // while keeping help text 48, and a wait gets that cell without any text.
    const SCase cases[] = {
        {LogicCommand::ConstructTakeStance(0), {5, 0}, 27},
        {LogicCommand::ConstructTakeStance(3), {3, 0}, 24},
        {LogicCommand::ConstructTakeStance(7), {0, 0}, 32},
        {door(0), {0, 3}, 48},
        {door(1), {0, 3}, 48},
        {door(2), {1, 3}, 49},
        {door(3), {6, 4}, 50},
        {door(4), {5, 4}, 51},
        {door(9), {0, 0}, 48},
        {fire(2), {3, 6}, -1},
        {fire(5), {0, 6}, -1},
        {LogicCommand::ConstructWithTarget(LogicCommand::Repair, 3), {5, 3}, 54},
        {LogicCommand::ConstructAttackPlayer(3, 0), {1, 5}, 39},
        {LogicCommand::ConstructWait(1.0f), {0, 0}, -1},
    };
    for (const SCase& c : cases) {
        const SUIPoint cell = Client::Interface::GetCommandIconCell(c.command);
        EXPECT_EQ(cell.x, c.cell.x) << c.command.kind << " " << c.command.target << " " << c.command.param;
        EXPECT_EQ(cell.y, c.cell.y) << c.command.kind << " " << c.command.target << " " << c.command.param;
        EXPECT_EQ(Client::Interface::GetCommandToolTip(c.command), c.help) << c.command.kind;
    }
    // The inset square of cell (6, 4).
    const SUIRect icon = Client::Interface::GetCommandIcon(door(3));
    // Cells are 48 pixels wide and the icon is inset by 8 on each side, which leaves 32: cell (6,
    // 4) gives 296 to 328 across and 200 to 232 down.
    EXPECT_EQ(icon.left, 6 * 48 + 8);
    EXPECT_EQ(icon.top, 4 * 48 + 8);
    EXPECT_EQ(icon.right, 6 * 48 + 40);
    EXPECT_EQ(icon.bottom, 4 * 48 + 40);
}

TEST(CommandIconsTest, RepeatedAttacksShareAnIconOnlyOnTheSameTargetAndForShotsTheSamePart)
{
    struct SCase {
        const char* what;
        LogicCommand previous, next;
        bool merges;
    };
    // The rows fix the rule from both sides. Shots need the same target and the same part, melee
    // attacks just the same target, and the kinds must agree. Repeated fire and stances stay apart
    // even when the two commands are identical, so equality alone is not enough to merge.
    const SCase cases[] = {
        {"shot, same target and part", LogicCommand::ConstructAttackPlayer(3, 1), LogicCommand::ConstructAttackPlayer(3, 1), true},
        {"shot, another part", LogicCommand::ConstructAttackPlayer(3, 1), LogicCommand::ConstructAttackPlayer(3, 2), false},
        {"shot, another target", LogicCommand::ConstructAttackPlayer(3, 1), LogicCommand::ConstructAttackPlayer(4, 1), false},
        {"melee, same target, other value", LogicCommand::ConstructMeleeAttack(3, 1), LogicCommand::ConstructMeleeAttack(3, 2), true},
        {"melee, another target", LogicCommand::ConstructMeleeAttack(3, 1), LogicCommand::ConstructMeleeAttack(4, 1), false},
        {"shot then melee", LogicCommand::ConstructAttackPlayer(3, 1), LogicCommand::ConstructMeleeAttack(3, 1), false},
        {"repeated fire", LogicCommand::ConstructAttackRepeated(3, 1), LogicCommand::ConstructAttackRepeated(3, 1), false},
        {"two stances", LogicCommand::ConstructTakeStance(1), LogicCommand::ConstructTakeStance(1), false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Client::Interface::CommandsMerge(c.previous, c.next), c.merges) << c.what;
}

TEST_F(CommandViewsTest, AQueuedCommandsIconShowsItsCellAndHelpTextAndTheCurrentLineIsMarked)
{
    // Two members get one order each, so that the marked line can be compared with an unmarked one
    // in the same frame.
    Member(0).PushTakeStanceCommand(0);
    Member(1).PushSetFireModeCommand(2);
    Frame();
    ASSERT_TRUE(Lines().IsVisible());
    const CPlayerCommandLineElement& stance = Icon(0, 0);
    ASSERT_TRUE(stance.IsVisible());
    // Stance 0 has cell (5, 0), so its image starts at 5 * 48 + 8 = 248 across and 8 down. Fire
    // mode 2 below has cell (3, 6), which gives 152 and 296.
    EXPECT_EQ(stance.imageRect.left, 5 * 48 + 8);
    EXPECT_EQ(stance.imageRect.top, 8);
    EXPECT_EQ(stance.toolTip, desktop->GetText(CDesktop::kHelpText, 27));
    // The comparison above would also hold if both texts were missing, so the text must be there
    // as well.
    EXPECT_FALSE(stance.toolTip.empty());
    const CPlayerCommandLineElement& fire = Icon(1, 0);
    EXPECT_EQ(fire.imageRect.left, 3 * 48 + 8);
    EXPECT_EQ(fire.imageRect.top, 6 * 48 + 8);
    EXPECT_TRUE(fire.toolTip.empty());
    // Viktor is the current mercenary: his line is marked and drawn in the
    // highlight colour, Mara's in the base colour.
    EXPECT_TRUE(Line(0).GetMarker()->IsVisible());
    EXPECT_FALSE(Line(1).GetMarker()->IsVisible());
    EXPECT_NE(stance.IconColour(), fire.IconColour());
    for (uint32_t i : {4u, 5u})
        EXPECT_FALSE(Icon(i, 0).IsVisible()) << i;
}

TEST_F(CommandViewsTest, ADyingMercenarysLineIsDisabledAndLinesPastTheSquadAreCleared)
{
    // The flag is added to those already set, so the character differs from before in nothing but
    // dying.
    Logic::Kv::CWorldCharacter& dusan = Member(2).GetPlayer().GetCharacter();
    dusan.SetFlags(dusan.GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DYING);
    // The dying member gets an order too, since otherwise there would be no icon on the line whose
    // disabled state could be checked.
    Member(2).PushTakeStanceCommand(1);
    Member(0).PushTakeStanceCommand(2);
    Frame();
    EXPECT_TRUE(Line(2).HasFlag(WF_DISABLED));
    EXPECT_TRUE(Icon(2, 0).HasFlag(WF_DISABLED));
    EXPECT_FALSE(Line(0).HasFlag(WF_DISABLED));
    EXPECT_FALSE(Icon(0, 0).HasFlag(WF_DISABLED));
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_NE(Line(i).GetPortraitButton(), nullptr);
        EXPECT_TRUE(Line(i).GetPortraitButton()->IsVisible()) << i;
        // A portrait carries its member's place in the squad, which ties the button to the right
        // mercenary.
        EXPECT_EQ(Line(i).GetPortraitButton()->parameter, i) << i;
    }
    for (uint32_t i : {4u, 5u}) {
        EXPECT_FALSE(Line(i).GetPortraitButton()->IsVisible()) << i;
        EXPECT_FALSE(Line(i).elements.Element(CPlayerCommandLine::kName)->IsVisible()) << i;
    }
}

// --- merging and the icon cap ------------------------------------------------------

TEST_F(CommandViewsTest, RepeatedAttacksOnOneTargetShareAnIconAndAnotherTargetStartsANewOne)
{
    CPlayerControl& viktor = Member(0);
    for (int i = 0; i < 3; ++i)
        viktor.PushAttackPlayerCommand(Id(1), 0);
    Frame();
    // Each pair is a command kind and the number of commands behind the icon: three queued attacks
    // become one icon with count 3.
    EXPECT_EQ(Icons(0), (std::vector<std::pair<int32_t, int32_t>>{{LogicCommand::AttackPlayer, 3}}));
    // One place: one stack with one entry of count 3.
    ASSERT_EQ(Stacks().size(), 1u);
    ASSERT_EQ(Stacks()[0]->entries.size(), 1u);
    EXPECT_EQ(Stacks()[0]->entries[0].count, 3);

    // The queue now holds four attacks. The new target differs from the previous one, so the
    // fourth opens a second icon with count 1 and the first keeps its 3.
    viktor.PushAttackPlayerCommand(Id(2), 0);
    Frame();
    EXPECT_EQ(Icons(0), (std::vector<std::pair<int32_t, int32_t>>{{LogicCommand::AttackPlayer, 3},
                                                                  {LogicCommand::AttackPlayer, 1}}));
    // Both icons have the same kind, so the target is what proves that the second stands for the
    // new attack.
    EXPECT_EQ(Icon(0, 1).shown.target, Id(2));
}

TEST_F(CommandViewsTest, ARunningGotoShowsDisabledAndTheAttacksAfterItMerge)
{
    CPlayerControl& viktor = Member(0);
    ASSERT_NO_FATAL_FAILURE(StartWalking(viktor, Near(0, 30.0f, 10.0f)));
    viktor.PushAttackPlayerCommand(Id(1), 0);
    viktor.PushAttackPlayerCommand(Id(1), 0);
    Frame();
    // The running goto is shown ahead of the queue, at icon 0. The queued commands thus start at
    // icon 1, and a queue index is not an icon index while something runs.
    EXPECT_EQ(Icons(0), (std::vector<std::pair<int32_t, int32_t>>{{LogicCommand::Goto, 1},
                                                                  {LogicCommand::AttackPlayer, 2}}));
    EXPECT_TRUE(Icon(0, 0).HasFlag(WF_DISABLED));
    EXPECT_FALSE(Icon(0, 1).HasFlag(WF_DISABLED));
    // Viktor is the current mercenary, whose icons otherwise have the highlight colour; for a
    // disabled icon the disabled colour takes precedence.
    EXPECT_EQ(Icon(0, 0).IconColour(), CPlayerCommandLineElement::kDisabledColour);
}

TEST_F(CommandViewsTest, ALongQueueShowsEightIconsWithTheCancelButtonAfterTheEighth)
{
    CPlayerControl& viktor = Member(0);
    ASSERT_NO_FATAL_FAILURE(StartWalking(viktor, Near(0, 30.0f, 10.0f)));
    // Eight more, each different: nine in all.
    viktor.PushTakeStanceCommand(1);
    viktor.PushReloadCommand();
    viktor.PushSetFireModeCommand(1);
    viktor.PushAttackPlayerCommand(Id(1), 0);
    viktor.PushTakeStanceCommand(2);
    viktor.PushAttackPlayerCommand(Id(2), 0);
    viktor.PushSetFireModeCommand(0);
    viktor.PushCommand(LogicCommand::ConstructRotateTo(Near(0, 0.0f, 20.0f), Near(0, 30.0f, 10.0f)));
    // Eight and not nine, because the running goto has left the queue while still taking up the
    // first icon.
    ASSERT_EQ(viktor.GetQueue().size(), 8u);
    Frame();
    ASSERT_EQ(Icons(0).size(), 8u);
    // The order is goto, stance, reload, fire mode, attack, stance, attack, fire mode and turn.
    // The eighth is the second fire mode, so it is the turn at the end that gets no icon. No two
    // neighbours merge, which would otherwise free a place for it.
    EXPECT_EQ(Icons(0).back().first, LogicCommand::SetFireMode);
    CUIWindowElement* cancel = Line(0).elements.Element(CPlayerCommandLine::kCancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->IsVisible());
    // Icons stand 36 pixels apart, so the button takes the place that a ninth icon would have.
    EXPECT_EQ(cancel->rect.left, Icon(0, 7).rect.left + 36);
    EXPECT_EQ(cancel->rect.top, Line(0).rect.top + 5);
}

TEST_F(CommandViewsTest, AGuardCommandBetweenTwoMeleeAttacksIsNotShownAndDoesNotBreakTheMerge)
{
    CPlayerControl& viktor = Member(0);
    viktor.PushMeleeAttackCommand(Id(1), 0);
    // The guard command is built directly and pushed like any other, so it really is in the queue,
    // as the size of 3 below confirms.
    viktor.PushCommand(LogicCommand(-1, LogicCommand::Guard));
    viktor.PushMeleeAttackCommand(Id(1), 0);
    ASSERT_EQ(viktor.GetQueue().size(), 3u);
    Frame();
    // Two melee attacks on the same target merge across the hidden guard. Three queued commands
    // become a single icon with count 2, so neither the icons nor the sum of their counts need
    // match the queue's size.
    EXPECT_EQ(Icons(0), (std::vector<std::pair<int32_t, int32_t>>{{LogicCommand::MeleeAttack, 2}}));
}

TEST_F(CommandViewsTest, ALinesCancelButtonsTakeBackThatMercenarysCommandsOnly)
{
    CPlayerControl& viktor = Member(0);
    CPlayerControl& mara = Member(1);
    viktor.PushTakeStanceCommand(1);
    mara.PushGotoCommand(Near(1, 10.0f, 10.0f));
    mara.PushTakeStanceCommand(2);
    mara.PushReloadCommand();
    Frame();
    // Mara is not the current mercenary: a line's buttons act on the line's own member, whoever is
    // selected.
    CUIWindowButtonElement* cancel = Line(1).elements.Button(CPlayerCommandLine::kCancel);
    CUIWindowButtonElement* clear = Line(1).elements.Button(CPlayerCommandLine::kRemoveAll);
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(cancel->IsVisible());
    Click(cancel->rect);
    // The click changes the queue after that frame's refresh, so one more frame is run before the
    // icons are compared with it.
    Frame();
    EXPECT_EQ(mara.GetQueue().size(), 2u);
    EXPECT_EQ(Icons(1).size(), 2u);
    // From three commands the cancel button left two, which shows that it takes one at a time.
    // This button empties the rest at once, and with no command left the cancel button disappears.
    Click(clear->rect);
    Frame();
    EXPECT_TRUE(mara.GetQueue().empty());
    EXPECT_TRUE(Icons(1).empty());
    EXPECT_FALSE(cancel->IsVisible());
    // Viktor's single stance is there to catch a button that reaches past its own line.
    EXPECT_EQ(viktor.GetQueue().size(), 1u);
}

// --- linking by drag and drop ------------------------------------------------------

TEST_F(CommandViewsTest, DraggingAnIconOntoAnotherMercenarysLinksThemIntoOneColumn)
{
    CPlayerControl& viktor = Member(0);
    CPlayerControl& mara = Member(1);
    viktor.PushTakeStanceCommand(1);
    viktor.PushReloadCommand();
    viktor.PushGotoCommand(Near(0, 20.0f, 0.0f));
    mara.PushGotoCommand(Near(1, 10.0f, 10.0f));
    mara.PushTakeStanceCommand(2);
    mara.PushReloadCommand();
    Frame();
    ASSERT_EQ(Icons(0).size(), 3u);
    ASSERT_EQ(Icons(1).size(), 3u);
    // Viktor's positions are kept from before the drag, since linking may shift only the other
    // line.
    std::vector<int16_t> viktorLefts;
    for (uint32_t j = 0; j < 3; ++j)
        viktorLefts.push_back(Icon(0, j).rect.left);
    const int16_t left = Line(1).rect.left;

    Drag(Icon(0, 2).rect, Icon(1, 0).rect);
    const Logic::Kv::CSharedCommands& shared = rules->GetControls().GetSharedCommands();
    // Required before the comparison of the two groups, because two unlinked characters would both
    // give -1 and compare equal.
    ASSERT_GE(shared.FindGroupOfCharacter(viktor.GetCharacterId()), 0);
    EXPECT_EQ(shared.FindGroupOfCharacter(viktor.GetCharacterId()), shared.FindGroupOfCharacter(mara.GetCharacterId()));
    // The shared commands remember ids and not positions. Here nothing runs and nothing merges, so
    // icon j is queue entry j, and dragging icon 2 must link the command at index 2.
    EXPECT_EQ(shared.FindCommandOfCharacter(viktor.GetCharacterId()), viktor.GetQueue()[2].id);
    EXPECT_EQ(shared.FindCommandOfCharacter(mara.GetCharacterId()), mara.GetQueue()[0].id);
    EXPECT_EQ(Line(0).GetLinkedIndex(), 2);
    EXPECT_EQ(Line(1).GetLinkedIndex(), 0);
    EXPECT_TRUE(Icon(0, 2).linked);
    EXPECT_TRUE(Icon(1, 0).linked);
    EXPECT_FALSE(Icon(1, 1).linked);
    EXPECT_FALSE(Icon(0, 2).beingDragged);
    // Viktor's icons stay; Mara's linked one and those after it go two
    // columns right.
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(Icon(0, j).rect.left, viktorLefts[j]) << j;
    // Viktor's linked icon is in column 2, so Mara's first one moves there from column 0: her
    // three stand at 146, 182 and 218 from the line's left edge instead of 74, 110 and 146. Linked
    // commands thus line up in one column.
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(Icon(1, j).rect.left, left + 74 + 36 * (2 + int32_t(j))) << j;
    // The group's tint at half its alpha.
    const SUIColorRecord tint = desktop->GetTemplates()->GetColor(21 + uint32_t(shared.FindGroupOfCharacter(mara.GetCharacterId())));
    // The alpha is the top byte and is halved with integer division, so 255 would give 127. The
    // lower three bytes, the colour itself, must be unchanged.
    EXPECT_EQ(Icon(1, 0).linkColour.colorA >> 24, (tint.colorA >> 24) / 2);
    EXPECT_EQ(Icon(1, 0).linkColour.colorA & 0xFFFFFFu, tint.colorA & 0xFFFFFFu);
}

TEST_F(CommandViewsTest, DroppingAnIconOnAnotherOfTheSameMercenaryUnlinksHerCommand)
{
    CPlayerControl& viktor = Member(0);
    CPlayerControl& mara = Member(1);
    viktor.PushTakeStanceCommand(1);
    mara.PushGotoCommand(Near(1, 10.0f, 10.0f));
    mara.PushReloadCommand();
    Frame();
    // Links Viktor's stance with Mara's goto. Both are in column 0, so no icon has to move, and
    // the link is what the assertions below establish before it is undone.
    Drag(Icon(0, 0).rect, Icon(1, 0).rect);
    const Logic::Kv::CSharedCommands& shared = rules->GetControls().GetSharedCommands();
    ASSERT_GE(shared.FindGroupOfCharacter(mara.GetCharacterId()), 0);
    ASSERT_EQ(Line(1).GetLinkedIndex(), 0);

    // Source and target belong to the same line, and the target is the linked goto. The drop
    // breaks the link instead of making one or changing the order of her queue.
    Drag(Icon(1, 1).rect, Icon(1, 0).rect);
    EXPECT_EQ(shared.FindGroupOfCharacter(mara.GetCharacterId()), -1);
    // The link is recorded in two places, the shared group and the command's own field, and both
    // must be cleared together.
    EXPECT_EQ(mara.GetQueue()[0].linked, 0);
    EXPECT_EQ(Line(1).GetLinkedIndex(), -1);
    EXPECT_FALSE(Icon(1, 0).linked);
    EXPECT_EQ(Icon(1, 0).rect.left, Line(1).rect.left + 74);
}

// --- the stacks --------------------------------------------------------------------

TEST_F(CommandViewsTest, AStanceAfterAGotoStandsOnTheGotosStackAndASecondGotoStartsAnother)
{
    CPlayerControl& viktor = Member(0);
    const CMatVector3 first = Near(0, 20.0f, 5.0f);
    viktor.PushGotoCommand(first);
    viktor.PushTakeStanceCommand(1);
    Frame();
    ASSERT_EQ(Stacks().size(), 1u);
    // A stance has no place of its own, so it joins the stack of the goto before it, at the point
    // where the walk ends.
    EXPECT_EQ(Entries(*Stacks()[0]), (std::vector<int32_t>{LogicCommand::Goto, LogicCommand::TakeStance}));
    EXPECT_EQ(Stacks()[0]->anchor.x, Anchor(first).x);
    EXPECT_EQ(Stacks()[0]->anchor.y, Anchor(first).y);
    // The goto at the bottom, the stance above it.
    EXPECT_LT(Stacks()[0]->EntryRect(1).top, Stacks()[0]->EntryRect(0).top);

    viktor.ClearQueueKeepEquipment();
    const CMatVector3 second = Near(0, -10.0f, 25.0f);
    viktor.PushGotoCommand(first);
    viktor.PushGotoCommand(second);
    Frame();
    // Two gotos end at two places and need a stack each, in queue order. The x positions are also
    // required to differ, since otherwise the comparisons of x above could not tell the stacks
    // apart.
    ASSERT_EQ(Stacks().size(), 2u);
    EXPECT_EQ(Stacks()[0]->anchor.x, Anchor(first).x);
    EXPECT_EQ(Stacks()[1]->anchor.x, Anchor(second).x);
    EXPECT_EQ(Stacks()[1]->anchor.y, Anchor(second).y);
    EXPECT_NE(Stacks()[0]->anchor.x, Stacks()[1]->anchor.x);
    // Only the current mercenary's last stack takes clicks.
    EXPECT_TRUE(Stacks()[0]->HasFlag(WF_DISABLED));
    EXPECT_FALSE(Stacks()[1]->HasFlag(WF_DISABLED));
}

TEST_F(CommandViewsTest, ClickingTheCurrentMercenarysLastStackTakesBackItsLastCommand)
{
    CPlayerControl& viktor = Member(0);
    CPlayerControl& mara = Member(1);
    viktor.PushGotoCommand(Near(0, 20.0f, 5.0f));
    viktor.PushTakeStanceCommand(1);
    mara.PushGotoCommand(Near(1, -15.0f, 10.0f));
    Frame();
    ASSERT_EQ(Stacks().size(), 2u);
    // Visible stacks come in squad order, so index 0 is Viktor's and index 1 Mara's. The parameter
    // holds the member's place in the squad.
    CPlayerCommandStackElement* last = Stacks()[0];
    ASSERT_TRUE(last->currentLast);
    ASSERT_EQ(last->parameter, 0u);
    // Mara's stack is not clickable.
    CPlayerCommandStackElement* other = Stacks()[1];
    EXPECT_TRUE(other->HasFlag(WF_DISABLED));
    // Her queue must keep its one command: a stack of anyone but the current mercenary is there to
    // be seen, not clicked.
    Click(other->rect);
    EXPECT_EQ(mara.GetQueue().size(), 1u);

    // The button covers the top icon.
    EXPECT_EQ(last->rect.top, last->EntryRect(1).top);
    // The click on Mara's stack must not have moved the focus either, since the next click depends
    // on Viktor still being the current mercenary.
    ASSERT_EQ(mouse->GetFocusedControl(), &viktor);
    ASSERT_FALSE(last->HasFlag(WF_DISABLED));
    Click(last->rect);
    ASSERT_EQ(viktor.GetQueue().size(), 1u);
    // The command comes after the frame's refresh: the next one shows it.
    Frame();
    EXPECT_EQ(viktor.GetQueue()[0].kind, LogicCommand::Goto);
    EXPECT_EQ(mara.GetQueue().size(), 1u);
    // The goto is left and still needs its stack, so the number of stacks stays at two and just
    // the stance is gone from the first.
    ASSERT_EQ(Stacks().size(), 2u);
    EXPECT_EQ(Entries(*Stacks()[0]), std::vector<int32_t>{LogicCommand::Goto});
    EXPECT_EQ(Icons(0), (std::vector<std::pair<int32_t, int32_t>>{{LogicCommand::Goto, 1}}));
}

TEST_F(CommandViewsTest, TheLastStacksPulseRunsOnWhenARebuildShowsItsStackAgain)
{
    CPlayerControl& viktor = Member(0);
    viktor.PushGotoCommand(Near(0, 20.0f, 5.0f));
    Frame();
    ASSERT_EQ(Stacks().size(), 1u);
    CPlayerCommandStackElement* stack = Stacks()[0];
    ASSERT_TRUE(stack->currentLast);
    // The two steps add 0.25 and 0.5 s to the time the stack has been visible, hence at least 0.75
    // below.
    Frame(0.25f);
    Frame(0.5f);
    const float before = stack->VisibleTime();
    ASSERT_GE(before, 0.75f);
    // A new order rebuilds the stacks: each is hidden and shown again.
    viktor.PushTakeStanceCommand(1);
    Frame(0.125f);
    ASSERT_EQ(Stacks().size(), 1u);
    // The rebuild must bring back the same element, as the pointer is used for the rest of the
    // test.
    ASSERT_EQ(Stacks()[0], stack);
    ASSERT_EQ(stack->entries.size(), 2u);
    // The time goes on across the rebuild. Had it started again when the stack was hidden and
    // shown, it would be no more than 0.125 s, and the pulse would jump with each new order.
    EXPECT_FLOAT_EQ(stack->VisibleTime(), before + 0.125f);
    // The button covers the new top icon at once.
    EXPECT_EQ(stack->rect.top, stack->EntryRect(1).top);
}

TEST_F(CommandViewsTest, AStackReachingPastTheDesktopDrawsOnlyItsIconsInside)
{
    CPlayerControl& viktor = Member(0);
    viktor.PushGotoCommand(Near(0, 20.0f, 5.0f));
    viktor.PushTakeStanceCommand(1);
    viktor.PushReloadCommand();
    Frame();
    ASSERT_EQ(Stacks().size(), 1u);
    CPlayerCommandStackElement& stack = *Stacks()[0];
    // Not pulsing: one background and one icon an entry.
    stack.currentLast = false;
    // Quads are counted by this texture, so whatever else the stack draws with other textures does
    // not enter the count.
    CDspTexture* atlas = desktop->FindTexture("ui_ingame_actions");
    ASSERT_NE(atlas, nullptr);
    const auto iconsDrawn = [&](int16_t y) {
        stack.anchor = {200, y};
        CUIDisplay& display = desktop->Display();
        // The stack is drawn on its own into an empty display frame, outside the desktop's normal
        // drawing, so that no other window adds quads from the same atlas.
        display.BeginFrame();
        display.SetLayer(0);
        stack.DrawTree(display, 0);
        // A quad has four vertices, so a batch's count is divided by 4. The batches are cleared
        // before returning, which lets every call start from zero.
        uint32_t quads = 0;
        for (const SUIQuadBatch& batch : display.QuadBatches())
            if (batch.texture == atlas)
                quads += batch.count / 4;
        display.ClearBatches();
        return quads;
    };
    // Three entries, the goto, the stance and the reload, with a background and an icon each: 3 *
    // 2 = 6. Each entry that is left out lowers the number by 2.
    EXPECT_EQ(iconsDrawn(300), 6u);
    // The lowest entry below the bottom edge: the two above it are drawn.
    EXPECT_EQ(iconsDrawn(700), 4u);
    // All three off the top.
    EXPECT_EQ(iconsDrawn(-40), 0u);
}

// --- the previews ------------------------------------------------------------------

TEST_F(CommandViewsTest, PreviewEntriesAreReusedFromFrameToFrameAndUnusedOnesAreNotDrawn)
{
    CPlayerControl& viktor = Member(0);
    CPlayerControl& mara = Member(1);
    viktor.PushGotoCommand(Near(0, 20.0f, 5.0f));
    viktor.PushAttackPlayerCommand(Id(2), 0);
    mara.PushGotoCommand(Near(1, -15.0f, 10.0f));
    mara.PushAttackPlayerCommand(Id(3), 0);
    // Empties the list of what earlier frames put in, so that the next call holds the items of the
    // one frame that follows.
    Drawn();
    Frame();
    std::vector<Game::CWorldViewItem*> drawn = Drawn();
    EXPECT_EQ(InUse(Previews().GetPaths()), 2);
    EXPECT_EQ(InUse(Previews().GetAimings()), 2);
    ASSERT_EQ(Previews().GetPaths().size(), 2u);
    // These pointers are kept past the next refresh on purpose: comparing them later shows whether
    // the entries were reused or made again.
    Game::Kv::CPlayerPathPreview* first = Previews().GetPaths()[0]->preview.get();
    Game::Kv::CPlayerPathPreview* second = Previews().GetPaths()[1]->preview.get();
    EXPECT_TRUE(Has(drawn, first));
    EXPECT_TRUE(Has(drawn, second));
    for (const auto& aiming : Previews().GetAimings())
        EXPECT_TRUE(Has(drawn, aiming->preview.get()));
    // Viktor's own in the highlight colour and stronger.
    EXPECT_EQ(first->alpha, 190);
    EXPECT_EQ(second->alpha, 100);
    EXPECT_EQ(first->colour, Previews().GetHighlightColour());
    EXPECT_EQ(second->colour, Previews().GetBaseColour());

    // After this a single walk is left, and it is Mara's. It has to take over entry 0, which was
    // Viktor's until now.
    viktor.ClearQueueKeepEquipment();
    mara.ClearQueueKeepEquipment();
    mara.PushGotoCommand(Near(1, 15.0f, -5.0f));
    Frame();
    drawn = Drawn();
    // The second entry is put out of use but not removed, so the list keeps its size of 2.
    ASSERT_EQ(Previews().GetPaths().size(), 2u);
    EXPECT_TRUE(Previews().GetPaths()[0]->inUse);
    EXPECT_FALSE(Previews().GetPaths()[1]->inUse);
    EXPECT_EQ(Previews().GetPaths()[0]->preview.get(), first);
    EXPECT_EQ(InUse(Previews().GetAimings()), 0);
    EXPECT_TRUE(Has(drawn, first));
    EXPECT_FALSE(Has(drawn, second));
    // The entry had alpha 190 while it was Viktor's. Its look has to be set anew on each use, or
    // Mara's path would keep the stronger one.
    EXPECT_EQ(first->alpha, 100);
    for (const auto& aiming : Previews().GetAimings())
        EXPECT_FALSE(Has(drawn, aiming->preview.get()));
}

TEST_F(CommandViewsTest, APathEntryTakenByAnotherWalkShowsThatWalksRouteNotTheLastOne)
{
    CPlayerControl& viktor = Member(0);
    // How far the route's last mark (the marks stand a few units apart)
    // lies from a point, across the ground.
    const auto fromRouteEnd = [this](const CMatVector3& p) {
        const auto& marks = Previews().GetPaths()[0]->polyline.GetEntries();
        // With no marks there is no last one to read. The huge distance makes the checks for being
        // near the goal fail instead.
        if (marks.empty())
            return 1e9f;
        const CMatVector3& end = marks.back().point;
        return std::hypot(end.x - p.x, end.z - p.z);
    };
    // Two walks 20 units out, one along x, the other along z.
    const CMatVector3 first = Near(0, 20.0f, 0.0f), second = Near(0, 0.0f, 20.0f);
    // The two goals are about 28 units apart (20 times the root of 2). A route ending within 8 of
    // one is therefore more than 20 from the other, so the limits of 8 and 12 cannot both be met
    // by the wrong route.
    viktor.PushGotoCommand(first);
    Frame();
    Frame();
    ASSERT_EQ(InUse(Previews().GetPaths()), 1);
    // The same walk a frame later keeps its route.
    EXPECT_LT(fromRouteEnd(first), 8.0f);
    EXPECT_GT(fromRouteEnd(second), 12.0f);

    // The new walk gets the entry that still holds the old route. The entry must notice that its
    // goal has changed and search again, not show what it has.
    viktor.ClearQueueKeepEquipment();
    viktor.PushGotoCommand(second);
    Frame();
    ASSERT_EQ(Previews().GetPaths().size(), 1u);
    ASSERT_TRUE(Previews().GetPaths()[0]->inUse);
    EXPECT_LT(fromRouteEnd(second), 8.0f);
    EXPECT_GT(fromRouteEnd(first), 12.0f);
}

// A nav mesh that counts the searches made on it.
class CCountingMesh : public CNavMeshRECAST {
public:
    CCountingMesh() : CNavMeshRECAST("counting") {}
    bool Load(const std::vector<uint8_t>& tile)
    {
        // The tile is first turned into the form that Init reads. The buffer is a local that lives
        // until Init has returned, as the stream reads from it.
        const std::vector<uint8_t> data = ToolNavMakeData(tile);
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        CBaseProgress progress;
        return Init(in, progress);
    }
    bool FindPath(CNavPath& path, int filter) override
    {
        // Counted before the search is made, so a search that finds no route counts as well; the
        // test below depends on that.
        ++searches;
        return CNavMeshRECAST::FindPath(path, filter);
    }
    int32_t searches = 0;
};

TEST_F(CommandViewsTest, WalksAreSearchedOnlyWhenTheyChangeAlsoThoseWithoutARoute)
{
    // The test uses a mesh and previews of its own. Searches for the HUD's previews go elsewhere
    // and cannot disturb the count.
    CCountingMesh mesh;
    ASSERT_TRUE(mesh.Load(TacticalTest::LevelFloorTile()));
    const float y = CPskTestWorld::kFloorHeight;
    TacticalTest::CStillEntity walker(CMatVector3(-40.0f, y, -30.0f), &mesh);
    Client::Interface::CPlayerCommandPreviews previews(*desktop);
    struct SWalk {
        CMatVector3 from, to;
    };
    // Two walks across the floor around one that ends far beyond its edge.
    const CMatVector3 a(-40.0f, y, -30.0f), b(35.0f, y, -10.0f), c(10.0f, y, 45.0f);
    // Both points are far outside the floor, so a walk to either has no route. There are two of
    // them so that one failing walk can be replaced by another.
    const CMatVector3 off(300.0f, y, 250.0f), otherOff(-260.0f, y, 310.0f);
    struct SCase {
        const char* what;
        std::vector<SWalk> walks;
        size_t shown;
        int32_t searches;
    };
    // The searches add up over all rows while the routes shown are those of the row alone. Three
    // walks cost 3 searches, and the unchanged rows add none: if a failure were not remembered,
    // the second row would already read 4. Replacing the failing walk adds one, and so does
    // changing a to b into a to c, which ends at 5.
    const SCase cases[] = {
        {"the first frame searches every walk", {{a, b}, {b, off}, {b, c}}, 2, 3},
        {"the same walks a frame later", {{a, b}, {b, off}, {b, c}}, 2, 3},
        {"and again", {{a, b}, {b, off}, {b, c}}, 2, 3},
        {"another walk without a route in its place", {{a, b}, {b, otherOff}, {b, c}}, 2, 4},
        {"that walk kept", {{a, b}, {b, otherOff}, {b, c}}, 2, 4},
        {"a walk with a route changed", {{a, c}, {b, otherOff}, {b, c}}, 2, 5},
    };
    // Each case is a frame: its walks in order, the routes it shows and the
    // searches made so far.
    for (const SCase& k : cases) {
        // Puts the entries out of use without forgetting their routes. The walks are then shown in
        // the same order as before, so each one meets the entry it had in the previous frame.
        previews.ReleaseAll();
        for (const SWalk& walk : k.walks)
            previews.ShowPath(walk.from, walk.to, walker, false, 1.0f, mesh);
        std::vector<Game::CWorldViewItem*> items;
        // The walk without a route is not collected, which is why three walks give two items in
        // every row.
        previews.CollectInUse(items);
        EXPECT_EQ(items.size(), k.shown) << k.what;
        EXPECT_EQ(mesh.searches, k.searches) << k.what;
    }
}

TEST_F(CommandViewsTest, AThrowWhoseArcHitsTheHouseWallShowsTheDimBrownArc)
{
    CPlayerControl& viktor = Member(0);
    CPlayerControl& mara = Member(1);
    // Mara throws in the open; Viktor from beside the house over its wall
    // (x = 80, 30 high) to a point inside.
    const CMatVector3 maraAt = mara.GetPlayer().GetPosition();
    mara.PushThrowGrenadeCommand(maraAt, CMatVector3(maraAt.x - 30.0f, maraAt.y, maraAt.z + 10.0f), 0.0f);
    // The throw goes from x = 92 to x = 60 at the same z, so it has to cross the wall at x = 80.
    viktor.PushThrowGrenadeCommand(CMatVector3(92.0f, 0.0f, 35.0f), CMatVector3(60.0f, 0.0f, 35.0f), 0.0f);
    Frame();
    ASSERT_EQ(InUse(Previews().GetThrows()), 2);
    // Viktor's arc starts outside the house and meets its wall.
    const std::vector<CMatVector3>& arc = Previews().GetThrows()[0]->points;
    ASSERT_GE(arc.size(), 2u);
    EXPECT_GT(arc.front().x, 80.0f);
    // Mara walks after Viktor in the squad: Viktor's arc is the first entry.
    const std::array<float, 4>& blocked = Previews().GetThrows()[0]->preview->GetColour();
    // A blocked arc has a fixed colour that does not depend on whose throw it is. Viktor is the
    // current mercenary, yet his arc is not in the highlight colour.
    EXPECT_FLOAT_EQ(blocked[0], 0.35f);
    EXPECT_FLOAT_EQ(blocked[1], 0.3f);
    EXPECT_FLOAT_EQ(blocked[2], 0.1f);
    EXPECT_FLOAT_EQ(blocked[3], 80.0f / 255.0f);
    const std::array<float, 4>& open = Previews().GetThrows()[1]->preview->GetColour();
    // The open arc is tinted from the base colour at three quarters of its strength. Its alpha of
    // 0.6 is about twice that of the blocked one, 80 / 255 or roughly 0.31.
    EXPECT_FLOAT_EQ(open[3], 0.6f);
    EXPECT_FLOAT_EQ(open[0], Previews().GetBaseColour()[0] * 0.75f);
}

TEST_F(CommandViewsTest, ATurnShowsItsArrowOnlyAsTheLastFacingAndItsConeOnlyWhenGuarding)
{
    struct SCase {
        const char* what;
        int32_t after;  // kind queued after the turn, None for nothing
        bool guard;
        bool arrow, cone;
    };
    // A later goto hides the arrow, since the turn is then no longer the facing the mercenary ends
    // with, while a reload or a stance leaves it. The cone needs both the arrow's condition and
    // guarding, as the last row shows: guarding alone is not enough.
    const SCase cases[] = {
        {"turn, then goto", LogicCommand::Goto, false, false, false},
        {"turn, then reload", LogicCommand::Reload, false, true, false},
        {"turn, then stance", LogicCommand::TakeStance, false, true, false},
        {"guarding turn", LogicCommand::None, true, true, true},
        {"guarding turn, then goto", LogicCommand::Goto, true, false, false},
    };
    CPlayerControl& viktor = Member(0);
    for (const SCase& c : cases) {
        // One mercenary serves all rows, so the orders of the row before are cleared first.
        viktor.ClearQueueKeepEquipment();
        // Guarding can only be flipped here, so it is compared with the wanted state first. The
        // assertion makes sure that the flip took effect.
        if (viktor.GetPlayer().GetGuardWhenIdle() != c.guard)
            viktor.ToggleGuard();
        ASSERT_EQ(viktor.GetPlayer().GetGuardWhenIdle(), c.guard);
        viktor.PushCommand(LogicCommand::ConstructRotateTo(Near(0, 0.0f, 30.0f), Near(0, 5.0f, 0.0f)));
        // For None no branch applies, and the turn stays the last command.
        if (c.after == LogicCommand::Goto)
            viktor.PushGotoCommand(Near(0, 20.0f, 5.0f));
        else if (c.after == LogicCommand::Reload)
            viktor.PushReloadCommand();
        else if (c.after == LogicCommand::TakeStance)
            viktor.PushTakeStanceCommand(1);
        Frame();
        EXPECT_EQ(InUse(Previews().GetArrows()), c.arrow ? 1 : 0) << c.what;
        EXPECT_EQ(InUse(Previews().GetSights()), c.cone ? 1 : 0) << c.what;
        if (c.cone) {
            const auto& sight = *Previews().GetSights()[0]->preview;
            ASSERT_NE(sight.material, nullptr);
            EXPECT_FLOAT_EQ(sight.material->alpha, 0.15f) << c.what;
        }
    }
}

}  // namespace

namespace {

TEST_F(CommandViewsTest, AStackTheLastRebuildDidNotMakeIsBuiltTheNextFrameWithoutDisturbingTheOthers)
{
    CPlayerControl& mara = Member(1);
    CPlayerControl& dusan = Member(2);
    const CMatVector3 maraFirst = Near(1, 10.0f, 10.0f), maraSecond = Near(1, -10.0f, 20.0f);
    const CMatVector3 dusanGoal = Near(2, 15.0f, -5.0f);
    // Viktor's order changes his hash: the views are built with all three.
    Member(0).PushTakeStanceCommand(1);
    mara.PushGotoCommand(maraFirst);
    dusan.PushGotoCommand(dusanGoal);
    Frame();
    // One each: Viktor's stance stands on a stack of its own although he has no goto, and Mara and
    // Dusan have their walks.
    ASSERT_EQ(Stacks().size(), 3u);
    // Mara is not the current mercenary: her new order changes no hash and
    // marks no rebuild, so her walk now needs a stack that was not built.
    mara.PushGotoCommand(maraSecond);
    Frame();
    CPlayerCommandStack& stacks = *hud->GetCommandStack();
    EXPECT_TRUE(stacks.IsRebuildMarked());
    // For this one frame the new walk has no stack. It must not take the next one in line, which
    // is Dusan's: that would put his stack at Mara's goal until the rebuild.
    ASSERT_EQ(Stacks().size(), 3u);
    EXPECT_EQ(Stacks()[1]->anchor.x, Anchor(maraFirst).x);
    EXPECT_EQ(Stacks()[2]->parameter, 2u);
    EXPECT_EQ(Stacks()[2]->anchor.x, Anchor(dusanGoal).x);
    EXPECT_EQ(Stacks()[2]->anchor.y, Anchor(dusanGoal).y);

    Frame();
    EXPECT_FALSE(stacks.IsRebuildMarked());
    // The rebuild puts Mara's second stack in its squad order, between her first and Dusan's, so
    // his moves from index 2 to index 3.
    ASSERT_EQ(Stacks().size(), 4u);
    EXPECT_EQ(Stacks()[2]->parameter, 1u);
    EXPECT_EQ(Stacks()[2]->anchor.x, Anchor(maraSecond).x);
    EXPECT_EQ(Stacks()[3]->anchor.x, Anchor(dusanGoal).x);
}

TEST_F(CommandViewsTest, AStacksAnchorFollowsTheViewTheDesktopAndItsPlaceWithinTheFrame)
{
    CPlayerControl& viktor = Member(0);
    const CMatVector3 first = Near(0, 20.0f, 5.0f), moved = Near(0, -15.0f, 25.0f);
    viktor.PushGotoCommand(first);
    Frame();
    ASSERT_EQ(Stacks().size(), 1u);
    CPlayerCommandStackElement& stack = *Stacks()[0];
    CPlayerCommandStack& stacks = *hud->GetCommandStack();
    // Kept because one case narrows the desktop itself. Frame brings the camera back from the
    // world view but does not restore this rectangle.
    const SUIRect screen = desktop->rect;
    struct SCase {
        const char* what;
        std::function<void()> change;
        CMatVector3 at;
    };
    // Each change is followed at once by the stacks' placing, before any
    // other frame: the anchor is the projection of the stack's place.
    const SCase cases[] = {
        {"the view turned", [this] { desktop->camera.viewProjection.m[0][0] *= 0.5f; }, first},
        // A fifth of the screen's half height upward.
        {"the view moved",
         [this] {
             // Adding 0.2 times the w column to the y column raises y by 0.2 w, which is 0.2 after
             // the division by w. On a desktop 720 high that is 0.2 * 360 = 72 pixels, whatever
             // the depth of the point.
             CMatMatrix44& m = desktop->camera.viewProjection;
             for (int r = 0; r < 4; ++r)
                 m.m[r][1] += 0.2f * m.m[r][3];
         },
         first},
        {"the desktop narrowed", [this] { desktop->rect.right = int16_t(desktop->rect.right - 300); }, first},
        {"the walk goes elsewhere",
         [&] {
             // The stack element stays the same while its place changes, so the placing has to
             // take the place from the queue again and not from the last frame.
             viktor.ClearQueueKeepEquipment();
             viktor.PushGotoCommand(moved);
         },
         moved},
    };
    // The changes pile up, each case starting from the view the one before left behind. That is
    // why the old anchor is read anew each time.
    for (const SCase& k : cases) {
        const SUIPoint before = stack.anchor;
        k.change();
        Logic::Kv::SPlayerState end;
        // Place is called directly because a Frame would first copy the world view's camera over
        // the altered matrix, and the change would be lost.
        stacks.Place(end, 1.0f, squad, game.get(), true);
        EXPECT_EQ(stack.anchor.x, Anchor(k.at).x) << k.what;
        EXPECT_EQ(stack.anchor.y, Anchor(k.at).y) << k.what;
        // Else the case shows nothing.
        EXPECT_TRUE(stack.anchor.x != before.x || stack.anchor.y != before.y) << k.what;
    }
    desktop->rect = screen;
}

// Eight mercenaries in the yard: enough for four shared groups at once.
class CommandViewsCrowdTest : public CommandViewsTest {
protected:
    void BringMore(Logic::Kv::CWorld& world) override
    {
        // The base SetUp calls this before the yard is entered. The three form a separate squad,
        // so with the current squad of four and Doc there are eight, and the HUD still shows four
        // lines.
        ASSERT_TRUE(ToolBringSquadToSouthFarm(world, world.GetTroopManager().GetFreePlayerSquad(),
                                              {"Scout", "Guide", "Rookie"}));
    }
};

TEST_F(CommandViewsCrowdTest, ALineInAGroupPastTheThirdIsDrawnUnlinked)
{
    Logic::Kv::CCombat& combat = Member(0).GetCombat();
    std::vector<CPlayerControl*> everyone;
    // The order of the names decides the group numbers, as neighbours are linked in pairs: Doc and
    // Scout 0, Guide and Rookie 1, Dusan and Lena 2, Viktor and Mara 3. The current mercenary thus
    // ends up in the fourth group.
    for (const char* name : {"Doc", "Scout", "Guide", "Rookie", "Dusan", "Lena", "Viktor", "Mara"}) {
        Logic::Kv::CPlayer* player = combat.FindPlayerByName(name);
        ASSERT_NE(player, nullptr) << name;
        CPlayerControl* control = rules->GetControls().FindControlByCharacterId(player->GetCharacter().GetId());
        ASSERT_NE(control, nullptr) << name;
        // SetUp put just the current squad in queue mode, so the others need it here for their
        // stance to stay in the queue.
        control->SetQueueMode(true);
        control->PushTakeStanceCommand(1);
        everyone.push_back(control);
    }
    Logic::Kv::CSharedCommands& shared = rules->GetControls().GetSharedCommands();
    // Steps over pairs, so the list must have an even length. Each link names a character and the
    // id of the command just queued for that character.
    for (size_t i = 0; i < everyone.size(); i += 2)
        shared.Link(everyone[i]->GetCharacterId(), everyone[i]->GetQueue().back().id,
                    everyone[i + 1]->GetCharacterId(), everyone[i + 1]->GetQueue().back().id);
    // Checked first, since the rest has meaning only if Viktor's group really is number 3 and
    // Dusan's number 2.
    ASSERT_EQ(shared.FindGroupOfCharacter(Id(0)), 3);
    ASSERT_EQ(shared.FindGroupOfCharacter(Id(2)), 2);
    Frame();
    // Viktor and Mara: unlinked, tinted with colour 21, in their own places.
    const SUIColorRecord plain = desktop->GetTemplates()->GetColor(21);
    for (uint32_t line : {0u, 1u}) {
        EXPECT_EQ(Line(line).GetLinkGroup(), -1) << line;
        EXPECT_EQ(Line(line).GetLinkedIndex(), -1) << line;
        EXPECT_FALSE(Icon(line, 0).linked) << line;
        // The alpha is masked out, so the comparison is of the colour alone.
        EXPECT_EQ(Icon(line, 0).linkColour.colorA & 0xFFFFFFu, plain.colorA & 0xFFFFFFu) << line;
        EXPECT_EQ(Icon(line, 0).rect.left, Line(line).rect.left + 74) << line;
    }
    // Dusan's group is the third: linked in colour 23.
    EXPECT_EQ(Line(2).GetLinkGroup(), 2);
    EXPECT_TRUE(Icon(2, 0).linked);
    // The colour index is 21 plus the group, here 21 + 2 = 23, the last one a shown group can
    // have.
    EXPECT_EQ(Icon(2, 0).linkColour.colorA & 0xFFFFFFu, desktop->GetTemplates()->GetColor(23).colorA & 0xFFFFFFu);
}

}  // namespace
