// The combat HUD over the yard entered through the real rules, game system
// and presentation, under the game desktop built from the demo set, every
// order sent by the action bar's buttons or the HUD's hot keys through the
// desktop's input path.
#include "tests/interface/CombatHUDTestSupport.h"

#include "base/BaseFormat.h"
#include "interface/TutorialWindows.h"
#include "tests/ui/UIDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace hudtest;

TEST_F(CombatHUDTest, TheHudIsModuleOneWithItsChildrenInDrawingOrderOverTheScreen)
{
    const std::vector<CUIWindow*>& children = hud->Children();
    ASSERT_GE(children.size(), 17u);
    EXPECT_EQ(children[0], static_cast<CUIWindow*>(hud->GetStatusBar()));
    EXPECT_EQ(children[1], hud->GetActionBar());
    EXPECT_EQ(children[2], static_cast<CUIWindow*>(hud->GetCommandStack()));
    EXPECT_EQ(children[3], static_cast<CUIWindow*>(hud->GetTargetInfo()));
    for (uint32_t i = 0; i < CCombatHUD::kSlots; ++i) {
        EXPECT_EQ(children[4 + i], static_cast<CUIWindow*>(hud->GetQuickbar(i)));
        EXPECT_EQ(hud->GetQuickbar(i)->rect.top, 40 + 86 * int32_t(i));
        EXPECT_EQ(hud->GetQuickbar(i)->rect.right, 262);
    }
    EXPECT_EQ(children[10], static_cast<CUIWindow*>(hud->GetCommandLines()));
    EXPECT_EQ(hud->GetCommandLines()->rect.top, 720 - 240);
    EXPECT_EQ(hud->GetCommandLines()->rect.right, 1280 - 48);
    EXPECT_EQ(hud->GetMiniMap()->rect.top, 720 - 188);
    // After the command lines: minimap, squad selector, markers, the panels,
    // the event log last.
    const auto at = [&children](const CUIWindow* child) {
        return std::find(children.begin(), children.end(), child) - children.begin();
    };
    const std::vector<const CUIWindow*> tail = {hud->GetMiniMap(),  hud->GetSquadSelector(), hud->GetMarkerWindow(),
                                                hud->GetLeftPanel(), hud->GetRightPanel(),    hud->GetEventLog()};
    EXPECT_EQ(at(tail[0]), 11);
    for (size_t i = 1; i < tail.size(); ++i)
        EXPECT_EQ(at(tail[i]), at(tail[i - 1]) + 1) << i;
    EXPECT_EQ(children.back(), static_cast<CUIWindow*>(hud->GetEventLog()));
    EXPECT_EQ(hud->GetMarkerWindow()->rect.left, 262);
    EXPECT_EQ(hud->GetMarkerWindow()->rect.right, 1280 - 48);
    EXPECT_EQ(hud->GetMarkerWindow()->rect.bottom, 720);
    EXPECT_EQ(hud->GetRightPanel()->rect.left, 1280 - 48);
    // Every state of the panels shows image 158 in colour 12.
    ASSERT_NE(hud->GetTextOutput(), nullptr);
    for (int32_t slot : {0, 1, 2, 3}) {
        SUIRect rect;
        EXPECT_NE(hud->GetTextOutput()->FindImage(slot, rect), nullptr) << slot;
    }
}

// The lowest and highest layer a window's tree draws quads or glyphs on, -1
// for both when it draws nothing.
std::pair<int32_t, int32_t> DrawnLayers(CUIDisplay& display, CUIWindow& window)
{
    display.BeginFrame();
    display.SetLayer(0);
    window.DrawTree(display, 0);
    int32_t lowest = 256, highest = -1;
    for (const std::vector<SUIQuadBatch>* batches : {&display.QuadBatches(), &display.FontBatches()})
        for (const SUIQuadBatch& batch : *batches)
            if (batch.count > 0) {
                lowest = std::min<int32_t>(lowest, batch.layer);
                highest = std::max<int32_t>(highest, batch.layer);
            }
    display.ClearBatches();
    return highest < 0 ? std::pair<int32_t, int32_t>{-1, -1} : std::pair<int32_t, int32_t>{lowest, highest};
}

TEST_F(CombatHUDTest, TheQuickBarsDrawOverTheLeftPanelAndUnderTheirSelectionFrame)
{
    // The panel spans the bars' column; whatever of a bar lies under it is
    // not seen.
    const SUIRect& panel = hud->GetLeftPanel()->rect;
    ASSERT_TRUE(hud->GetQuickbar(0)->IsVisible());
    ASSERT_LE(panel.top, hud->GetQuickbar(0)->rect.top);
    ASSERT_GE(panel.bottom, hud->GetQuickbar(3)->rect.bottom);
    const auto [panelLow, panelHigh] = DrawnLayers(desktop->Display(), *hud->GetLeftPanel());
    ASSERT_GE(panelHigh, 0);
    hud->GetQuickbar(0)->ShowSelectionFrame(false);
    const auto [barLow, barHigh] = DrawnLayers(desktop->Display(), *hud->GetQuickbar(0));
    ASSERT_GE(barLow, 0);
    EXPECT_GT(barLow, panelHigh);
    hud->GetQuickbar(0)->ShowSelectionFrame(true);
    const auto [framedLow, framedHigh] = DrawnLayers(desktop->Display(), *hud->GetQuickbar(0));
    EXPECT_GT(framedHigh, barHigh);
}

// The selection frame over the selected mercenary's quick bar alone, and
// the target box's rows over a background picture of their own, so that
// they read over a bright yard.
TEST_F(CombatHUDTest, OnlyTheSelectedMercenarysQuickBarIsFramedAndTheTargetBoxHasABackground)
{
    TapAndShow(Game::Kv::CPlayerControlMouse::kKeyFirstNumber + 1);
    ASSERT_EQ(mouse->GetFocusedControl(), &Member(1));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(hud->GetQuickbar(i)->GetSelectionFrame()->IsVisible(), i == 1) << i;

    const CUIWindowImageView* background = hud->GetTargetInfo()->Background();
    ASSERT_NE(background, nullptr);
    EXPECT_NE(background->image, nullptr) << "no picture: the rows stand on the yard itself";
}

TEST_F(CombatHUDTest, TheActionBarsCaptionsFitTheirButtons)
{
    for (uint32_t slot = 0; slot < CPlayerCommand::kSlotCount; ++slot) {
        CUIWindowButtonElement* button = Button(slot);
        ASSERT_NE(button, nullptr) << slot;
        ASSERT_NE(button->fontOutput, nullptr) << slot;
        ASSERT_FALSE(button->text.empty()) << slot;
        // Every line of it, where the caption takes more than one.
        for (size_t start = 0; start < button->text.size();) {
            const size_t end = std::min(button->text.find(u'\n', start), button->text.size());
            EXPECT_LE(int32_t(button->fontOutput->GetLineWidth(button->text.substr(start, end - start))),
                      button->rect.right - button->rect.left)
                << CPlayerCommand::kElementNames[slot] << ", the line from " << start;
            start = end + 1;
        }
    }
}

TEST_F(CombatHUDTest, QuickBarsPastTheSquadHideAndKeepTheirLastCharacter)
{
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(hud->GetQuickbar(i)->IsVisible()) << i;
        EXPECT_EQ(hud->GetQuickbar(i)->GetCharacterId(), Member(i).GetCharacterId()) << i;
    }
    for (uint32_t i : {4u, 5u})
        EXPECT_FALSE(hud->GetQuickbar(i)->IsVisible()) << i;
    const int32_t mara = Member(1).GetCharacterId();
    // Doc's squad of one: the second bar hides and keeps Mara.
    TapAndShow(kKeyPeriod);
    ASSERT_NE(mouse->GetCurrentSquad(), squad);
    EXPECT_TRUE(hud->GetQuickbar(0)->IsVisible());
    EXPECT_FALSE(hud->GetQuickbar(1)->IsVisible());
    EXPECT_EQ(hud->GetQuickbar(1)->GetCharacterId(), mara);
    // No squad at all: every bar hides and forgets its mercenary.
    game->GetKvLogicSystem()->GetControls().GetSquadManager().Clear();
    Frame();
    ASSERT_EQ(mouse->GetCurrentSquad(), nullptr);
    for (uint32_t i = 0; i < CCombatHUD::kSlots; ++i) {
        EXPECT_FALSE(hud->GetQuickbar(i)->IsVisible()) << i;
        EXPECT_EQ(hud->GetQuickbar(i)->GetCharacterId(), -1) << i;
    }
}

TEST_F(CombatHUDTest, AStanceButtonOrdersTheAvailableSelectedInRealTimeAndTheCurrentAloneInPlanMode)
{
    Select({0, 1, 2});
    ASSERT_EQ(mouse->GetFocusedControl(), &Member(0));
    // Dusan is dying: he takes no order.
    Logic::Kv::CWorldCharacter& dusan = Member(2).GetPlayer().GetCharacter();
    dusan.SetFlags(dusan.GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DYING);
    Frame();
    ASSERT_TRUE(Enabled(CPlayerCommand::kStanceDucked));
    Click(Button(CPlayerCommand::kStanceDucked)->rect);
    for (size_t i : {0u, 1u}) {
        const std::vector<LogicCommand> commands = Commands(Member(i));
        ASSERT_EQ(commands.size(), 1u) << i;
        EXPECT_EQ(commands[0].kind, LogicCommand::TakeStance) << i;
        EXPECT_EQ(commands[0].target, 1) << i;
    }
    EXPECT_TRUE(Commands(Member(2)).empty());
    EXPECT_TRUE(Commands(Member(3)).empty());

    dusan.SetFlags(dusan.GetFlags() & ~uint32_t(Logic::Kv::CWorldCharacter::FLAG_DYING));
    for (size_t i = 0; i < 4; ++i)
        Member(i).ClearQueueKeepEquipment();
    Select({0, 1, 2});
    game->TogglePlanMode();
    Frame();
    ASSERT_TRUE(hud->IsPlanModeShown());
    Click(Button(CPlayerCommand::kStanceProne)->rect);
    EXPECT_EQ(Kinds(*mouse->GetFocusedControl()), std::vector<int32_t>{LogicCommand::TakeStance});
    size_t ordered = 0;
    for (size_t i = 0; i < 4; ++i)
        ordered += Commands(Member(i)).size();
    EXPECT_EQ(ordered, 1u);
}

// A quick bar is disabled while its mercenary is down, its status icons
// excepted; the others keep theirs. Each step keeps the state the steps
// before it left, one frame after the change.
TEST_F(CombatHUDTest, AQuickBarFollowsItsMercenaryGoingDownAndGettingUpFrameByFrame)
{
    using Logic::Kv::CWorldCharacter;
    const auto character = [this](size_t i) -> CWorldCharacter& { return Member(i).GetPlayer().GetCharacter(); };
    const auto setDying = [&](size_t i, bool dying) {
        const uint32_t flags = character(i).GetFlags();
        character(i).SetFlags(dying ? flags | CWorldCharacter::FLAG_DYING
                                    : flags & ~uint32_t(CWorldCharacter::FLAG_DYING));
    };
    struct SStep {
        const char* what;
        std::function<void()> change;
        std::array<bool, 3> down;
    };
    const std::vector<SStep> steps = {
        {"all standing", [] {}, {false, false, false}},
        {"the second goes down", [&] { setDying(1, true); }, {false, true, false}},
        {"a frame later", [] {}, {false, true, false}},
        {"the first goes down too", [&] { setDying(0, true); }, {true, true, false}},
        {"the second gets up", [&] { setDying(1, false); }, {true, false, false}},
        {"the first gets up", [&] { setDying(0, false); }, {false, false, false}},
        {"the third goes down", [&] { setDying(2, true); }, {false, false, true}},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Frame();
        for (uint32_t i = 0; i < 3; ++i) {
            const Client::Interface::CPlayerQuickbar& bar = *hud->GetQuickbar(i);
            ASSERT_TRUE(bar.IsVisible()) << i;
            EXPECT_EQ(bar.HasFlag(WF_DISABLED), step.down[i]) << i;
            EXPECT_EQ(bar.GetPortraitButton()->HasFlag(WF_DISABLED), step.down[i]) << i;
            for (uint32_t s = 0; s < Client::Interface::CPlayerQuickbar::kItemSlotCount; ++s) {
                ASSERT_NE(bar.GetItemSlot(s), nullptr) << i;
                EXPECT_EQ(bar.GetItemSlot(s)->HasFlag(WF_DISABLED), step.down[i]) << i << " slot " << s;
            }
            for (const CUIWindow* icon : bar.statusIcons) {
                ASSERT_NE(icon, nullptr) << i;
                EXPECT_FALSE(icon->HasFlag(WF_DISABLED)) << i;
            }
        }
    }
}

// Portrait clicks from Viktor alone selected: with Shift they add to or take
// from the selection in real time; plan mode works on one mercenary at a
// time, so there a Shift-click selects the clicked one alone. The frames
// show what is selected, in plan mode the current mercenary.
TEST_F(CombatHUDTest, ShiftClickedPortraitsAddToTheSelectionInRealTimeAndPickOneInPlanMode)
{
    struct SCase {
        const char* name;
        bool plan;
        bool shift;
        std::vector<size_t> clicked;
        std::vector<size_t> selected;
    };
    const std::vector<SCase> cases = {
        {"real time, Shift", false, true, {1, 2, 3}, {0, 1, 2, 3}},
        {"real time, Shift on the selected ones", false, true, {2, 0, 3, 2}, {3}},
        {"real time, no Shift", false, false, {1, 3, 2}, {2}},
        {"plan mode, Shift", true, true, {1, 2, 3}, {3}},
        {"plan mode, Shift, the last one first", true, true, {3, 1, 0, 2}, {2}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (hud->IsPlanModeShown() != c.plan)
            TapAndShow(kKeySpace);
        ASSERT_EQ(hud->IsPlanModeShown(), c.plan);
        Select({0});
        scope.input->keyDown[CDesktop::kLeftShiftKey] = c.shift;
        for (size_t member : c.clicked) {
            CUIWindowElement* portrait = hud->GetQuickbar(uint32_t(member))->GetPortraitButton();
            ASSERT_NE(portrait, nullptr);
            Click(portrait->rect);
        }
        scope.input->keyDown[CDesktop::kLeftShiftKey] = false;
        Frame();
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(hud->GetQuickbar(uint32_t(i))->GetCharacterId(), Member(i).GetCharacterId());
            const bool wanted = std::count(c.selected.begin(), c.selected.end(), i) != 0;
            EXPECT_EQ(std::count(squad->secondList.begin(), squad->secondList.end(), &Member(i)) != 0, wanted) << i;
            EXPECT_EQ(hud->GetQuickbar(uint32_t(i))->GetSelectionFrame()->IsVisible(), wanted) << i;
        }
        EXPECT_EQ(squad->secondList.size(), c.selected.size());
        // A toggle leaves the focus where it was.
        if (c.plan || !c.shift) {
            EXPECT_EQ(mouse->GetFocusedControl(), &Member(c.selected.back()));
        }
    }
}

TEST_F(CombatHUDTest, StanceUpSkipsAnAimingMercenaryAndReloadOnlyFillsAMagazineThatIsNotFull)
{
    Select({0});
    CPlayerControl& viktor = Member(0);
    viktor.GetPlayer().SetStance(Logic::Kv::CPlayer::STANCE_AIMING);
    Tap(kKeyPageUp);
    EXPECT_TRUE(Commands(viktor).empty());

    ASSERT_GT(Capacity(viktor), 0);
    ASSERT_NO_FATAL_FAILURE(SetRounds(viktor, Capacity(viktor)));
    desktop->sounds.clear();
    Tap(kKeyR);
    EXPECT_TRUE(Commands(viktor).empty());
    EXPECT_EQ(desktop->sounds, std::vector<int32_t>{71});

    ASSERT_NO_FATAL_FAILURE(SetRounds(viktor, 0));
    desktop->sounds.clear();
    Tap(kKeyR);
    EXPECT_EQ(Kinds(viktor), std::vector<int32_t>{LogicCommand::Reload});
    ASSERT_EQ(desktop->sounds.size(), 1u);
    EXPECT_TRUE(desktop->sounds[0] == 50 || desktop->sounds[0] == 51) << desktop->sounds[0];
}

TEST_F(CombatHUDTest, CancellingTheLastCommandInterruptsARunningOneButNeverDropsAnEquipmentChange)
{
    Select({0});
    CPlayerControl& viktor = Member(0);
    ASSERT_NO_FATAL_FAILURE(SetRounds(viktor, 0));
    // A walk and a reload run for a while: the running command to cut short,
    // with nothing queued behind it.
    struct SCase {
        const char* what;
        int32_t kind;
    };
    for (const SCase& c : {SCase{"reload", LogicCommand::Reload}, SCase{"move", LogicCommand::Goto}}) {
        SCOPED_TRACE(c.what);
        const CMatVector3 start = viktor.GetPlayer().GetPosition();
        if (c.kind == LogicCommand::Goto)
            viktor.PushGotoCommand(CMatVector3(start.x + 30.0f, start.y, start.z + 10.0f));
        else
            viktor.PushReloadCommand();
        game->SetPaused(false);
        for (int i = 0; i < 40 && viktor.GetPlayer().GetAction() == nullptr; ++i)
            Frame();
        game->SetPaused(true);
        ASSERT_EQ(viktor.GetCurrentCommand().kind, c.kind);
        ASSERT_NE(viktor.GetPlayer().GetAction(), nullptr);
        ASSERT_TRUE(viktor.GetQueue().empty());
        Tap(kKeyDelete);
        EXPECT_EQ(viktor.GetCurrentCommand().kind, LogicCommand::None);
        EXPECT_EQ(viktor.GetPlayer().GetAction(), nullptr);
        // Run on: he stays where the order was cut short, though the walk
        // had only just been asked of his body.
        const CMatVector3 stopped = viktor.GetPlayer().GetPosition();
        game->SetPaused(false);
        for (int i = 0; i < 20; ++i)
            Frame();
        game->SetPaused(true);
        EXPECT_LT(viktor.GetPlayer().GetPosition().Distance(stopped), 0.5f);
        EXPECT_TRUE(Commands(viktor).empty());
    }

    viktor.PushChangeArmamentCommand();
    ASSERT_EQ(Kinds(viktor), std::vector<int32_t>{LogicCommand::ChangeArmament});
    Tap(kKeyDelete);
    EXPECT_EQ(Kinds(viktor), std::vector<int32_t>{LogicCommand::ChangeArmament});
}

TEST_F(CombatHUDTest, PreviousSquadFromTheFirstWrapsToTheLast)
{
    ASSERT_EQ(mouse->GetCurrentSquadIndex(), 0);
    const int32_t count = int32_t(rules->GetControls().GetSquadManager().GetSquadCount());
    ASSERT_GE(count, 2);
    Tap(kKeyComma);
    EXPECT_EQ(mouse->GetCurrentSquadIndex(), count - 1);
    Tap(kKeyPeriod);
    EXPECT_EQ(mouse->GetCurrentSquadIndex(), 0);
}

TEST_F(CombatHUDTest, TheCurrentMercenarysHandKeysArmSlotOneAndSlotZeroTheReverseOfThePortraitSlots)
{
    // A medikit of subtype 2 in Viktor's free hand, his rifle in the other.
    constexpr int16_t kMedikit = 3201;
    Logic::Kv::SItemToolData medikit = Logic::Kv::SItemToolData::Defaults(0);
    medikit.subType = 2;
    rules->GetCharacterDatabase().GetItemTable().Register(kMedikit,
                                                          Logic::Kv::CreateToolDefinition(kMedikit, 0, medikit));
    Select({0});
    CPlayerControl& viktor = Member(0);
    *viktor.GetPlayer().GetCharacter().GetInventory().GetSlot(Logic::Kv::CWorldCharacterInventory::SLOT_HAND, 0) =
        Logic::Kv::CItemStack(kMedikit, 1, 100, 3);
    const Logic::Kv::SItemDefinition* held = viktor.GetPlayer().GetCharacter().GetInventory().GetSlotItemDescription(
        Logic::Kv::CWorldCharacterInventory::SLOT_WEAPON, 0);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->kind, Logic::Kv::ITEM_KIND_WEAPON);
    ASSERT_NE(held->data.weapon.category, 3);

    desktop->sounds.clear();
    Tap(kKeyE);
    EXPECT_EQ(mouse->armedAction, 16);
    EXPECT_EQ(desktop->sounds, std::vector<int32_t>{62});

    desktop->sounds.clear();
    Tap(kKeyQ);
    EXPECT_EQ(mouse->armedAction, 1);
    ASSERT_EQ(desktop->sounds.size(), 1u);
    EXPECT_GE(desktop->sounds[0], 32);
    EXPECT_LE(desktop->sounds[0], 35);
}

TEST_F(CombatHUDTest, WithoutACurrentMercenaryOnlyOneOfEachLeaveAndRoofPairIsEnabled)
{
    squad->secondList.clear();
    Frame();
    ASSERT_EQ(mouse->GetFocusedControl(), nullptr);
    int32_t leave = 0, roof = 0;
    for (uint32_t slot = 0; slot < CPlayerCommand::kSlotCount; ++slot) {
        if (!Enabled(slot))
            continue;
        if (slot == CPlayerCommand::kLeaveLevel || slot == CPlayerCommand::kLeaveLevelUnavailable)
            ++leave;
        else if (slot == CPlayerCommand::kToggleRoof || slot == CPlayerCommand::kToggleRoofUnavailable)
            ++roof;
        else
            ADD_FAILURE() << "slot " << slot << " enabled";
    }
    EXPECT_EQ(leave, 1);
    EXPECT_EQ(roof, 1);
}

// How many vertices a window's tree draws that are not wholly see-through.
int32_t SeenVertices(CUIDisplay& display, CUIWindow& window)
{
    display.BeginFrame();
    display.SetLayer(0);
    window.DrawTree(display, 0);
    display.ClearBatches();
    int32_t seen = 0;
    for (const CUIVertexStream* stream : {&display.QuadStream(), &display.FontStream()}) {
        const std::vector<uint8_t> bytes = uitest::Bytes(*stream, display.GetBufferIndex());
        for (uint32_t k = 0; k < stream->Count() && stream->Stride() * (k + 1) <= bytes.size(); ++k)
            seen += uitest::Get32(bytes.data() + stream->Stride() * k + 4) >> 24 != 0 ? 1 : 0;
    }
    return seen;
}

// A pair shows one of its two buttons at a time, in one place: the enabled
// one, with or without a current mercenary.
TEST_F(CombatHUDTest, EachLeaveAndRoofPairShowsOnlyItsEnabledButtonInOnePlace)
{
    const std::pair<uint32_t, uint32_t> pairs[] = {
        {CPlayerCommand::kLeaveLevel, CPlayerCommand::kLeaveLevelUnavailable},
        {CPlayerCommand::kToggleRoof, CPlayerCommand::kToggleRoofUnavailable}};
    const struct {
        const char* what;
        bool mercenary;
    } states[] = {{"a current mercenary", true}, {"no current mercenary", false}};
    for (const auto& state : states) {
        if (state.mercenary)
            Select({0});
        else
            squad->secondList.clear();
        Frame();
        ASSERT_EQ(mouse->GetFocusedControl() != nullptr, state.mercenary) << state.what;
        for (const auto& [first, second] : pairs) {
            CUIWindowButtonElement* a = Button(first);
            CUIWindowButtonElement* b = Button(second);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            ASSERT_NE(Enabled(first), Enabled(second)) << state.what << ", slot " << first;
            const auto corners = [](const SUIRect& r) { return std::tie(r.left, r.top, r.right, r.bottom); };
            EXPECT_TRUE(corners(a->rect) == corners(b->rect)) << state.what << ", slots " << first << " and " << second
                                            << " stand side by side";
            for (uint32_t slot : {first, second}) {
                ASSERT_TRUE(Button(slot)->IsVisible()) << state.what << ", slot " << slot;
                const int32_t seen = SeenVertices(desktop->Display(), *Button(slot));
                if (Enabled(slot))
                    EXPECT_GT(seen, 0) << state.what << ", slot " << slot;
                else
                    EXPECT_EQ(seen, 0) << state.what << ", slot " << slot << " shows while disabled";
            }
        }
    }
}

bool Overlap(const SUIRect& a, const SUIRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What a window's elements cover together.
SUIRect Extent(const CUIWindow& window)
{
    SUIRect box{32767, 32767, -32768, -32768};
    for (const CUIWindow* child : window.Children()) {
        box.left = std::min(box.left, child->rect.left);
        box.top = std::min(box.top, child->rect.top);
        box.right = std::max(box.right, child->rect.right);
        box.bottom = std::max(box.bottom, child->rect.bottom);
    }
    return box;
}

// The tutorial's message and result windows, as the set's templates build
// them over the screen, leave the middle of the world to the camera's
// subject and cover none of the HUD's windows, nor each other: both show
// at once while a step's result overlaps the next step's message.
TEST_F(CombatHUDTest, TheTutorialsWindowsStandClearOfTheWorldsMiddleOfTheHudAndOfEachOther)
{
    const SUIRect screen = desktop->rect;
    Client::Interface::CTutorialMainWindow message(*desktop, screen, game.get());
    Client::Interface::CTutorialResultWindow result(*desktop, screen, game.get());
    const SUIRect boxes[] = {Extent(message), Extent(result)};
    for (const SUIRect& box : boxes)
        ASSERT_TRUE(box.right > box.left && box.bottom > box.top) << "the window has no elements";
    EXPECT_FALSE(Overlap(boxes[0], boxes[1])) << "the result covers the message";

    const int16_t w = int16_t(screen.right - screen.left), h = int16_t(screen.bottom - screen.top);
    std::vector<std::pair<std::string, SUIRect>> clear = {
        {"the middle third of the world", {int16_t(w / 3), int16_t(h / 3), int16_t(2 * w / 3), int16_t(2 * h / 3)}},
        {"the event log", hud->GetEventLog()->rect},
        {"the left panel", hud->GetLeftPanel()->rect},
        {"the right panel", hud->GetRightPanel()->rect},
        {"the minimap", hud->GetMiniMap()->rect},
        {"the command lines", hud->GetCommandLines()->rect}};
    for (uint32_t slot = 0; slot < CPlayerCommand::kSlotCount; ++slot)
        if (Button(slot) != nullptr)
            clear.emplace_back("action bar slot " + std::to_string(slot), Button(slot)->rect);
    for (uint32_t slot = 0; slot < 4; ++slot)
        if (hud->GetSquadSelector()->elements.Element(slot) != nullptr)
            clear.emplace_back("squad selector slot " + std::to_string(slot),
                               hud->GetSquadSelector()->elements.GetRect(slot));
    const char* const names[] = {"message", "result"};
    for (size_t i = 0; i < std::size(boxes); ++i)
        for (const auto& [what, rect] : clear)
            EXPECT_FALSE(Overlap(boxes[i], rect))
                << "the " << names[i] << " {" << boxes[i].left << ", " << boxes[i].top << ", " << boxes[i].right
                << ", " << boxes[i].bottom << "} covers " << what;
}

// The edge markers sit on the inner border of their window, drawn over
// whatever lies under it: the action bar's buttons lie outside it, in real
// time as in plan mode.
TEST_F(CombatHUDTest, NoActionBarButtonLiesWhereTheEdgeMarkersAreDrawn)
{
    for (const bool plan : {false, true}) {
        if ((game->planMode != 0) != plan)
            Tap(kKeySpace);
        Frame();
        ASSERT_EQ(game->planMode != 0, plan);
        const SUIRect& markers = hud->GetMarkerWindow()->rect;
        for (uint32_t slot = 0; slot < CPlayerCommand::kSlotCount; ++slot) {
            ASSERT_NE(Button(slot), nullptr) << slot;
            const SUIRect& r = Button(slot)->rect;
            EXPECT_FALSE(Overlap(r, markers))
                << (plan ? "plan mode" : "real time") << ": slot " << slot << " {" << r.left << ", " << r.top << ", "
                << r.right << ", " << r.bottom << "} lies under the markers' window {" << markers.left << ", "
                << markers.top << ", " << markers.right << ", " << markers.bottom << "}";
        }
    }
}

TEST_F(CombatHUDTest, ReleasingSpaceTogglesPlanModeUnlessEscapeClosesAnOverlayInThatFrame)
{
    Tap(kKeySpace);
    EXPECT_EQ(game->planMode, 1);
    Tap(kKeySpace);
    EXPECT_EQ(game->planMode, 0);

    // An overlay that leaves the game running, so that Escape may close it.
    options->pausesGame = false;
    desktop->OpenOverlay(CDesktop::kOptions);
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_NE(desktop->GetOpenOverlay(), nullptr);
    scope.input->keyDown[kKeySpace] = true;
    scope.input->keyDown[kKeyEscape] = true;
    Frame();
    scope.input->keyDown[kKeySpace] = false;
    scope.input->keyDown[kKeyEscape] = false;
    Frame();
    EXPECT_EQ(desktop->GetOpenOverlay(), nullptr);
    EXPECT_EQ(game->planMode, 0);
}

TEST_F(CombatHUDTest, TheCommandHashFollowsAQueuedTargetAndEnteringPlanModeMarksTheStack)
{
    Select({0});
    CPlayerControl& viktor = Member(0);
    const CMatVector3 at = viktor.GetPlayer().GetPosition();
    viktor.PushGotoCommand(CMatVector3(at.x + 20.0f, at.y, at.z));
    Frame();
    Client::Interface::CPlayerCommandStack& stack = *hud->GetCommandStack();
    // The entries of Viktor's one stack, which only a rebuild fills again
    // once a test has emptied them.
    const auto built = [&stack]() {
        std::vector<int32_t> kinds;
        for (const auto* element : stack.GetElements())
            if (element->IsVisible())
                for (const auto& entry : element->entries)
                    kinds.push_back(entry.command.kind);
        return kinds;
    };
    const auto empty = [&stack]() {
        for (auto* element : stack.GetElements())
            element->entries.clear();
    };
    const std::vector<int32_t> goTo{LogicCommand::Goto};

    // Entering: marked though nothing changed, and built at once.
    game->TogglePlanMode();
    Frame();
    EXPECT_FALSE(stack.IsRebuildMarked());
    EXPECT_EQ(built(), goTo);
    const uint32_t before = hud->GetCommandHash();
    empty();
    Frame();
    EXPECT_FALSE(stack.IsRebuildMarked());
    EXPECT_TRUE(built().empty()) << "built again though nothing changed";
    EXPECT_EQ(hud->GetCommandHash(), before);

    ASSERT_EQ(viktor.GetQueue().size(), 1u);
    LogicCommand* queued = viktor.FindQueuedCommand(viktor.GetQueue().front().id);
    ASSERT_NE(queued, nullptr);
    queued->points[0].z -= 5.0f;
    Frame();
    EXPECT_NE(hud->GetCommandHash(), before);
    EXPECT_EQ(built(), goTo) << "the moved target's stack built again";
    EXPECT_TRUE(hud->DidCommandsChange());

    // Leaving marks nothing.
    empty();
    game->TogglePlanMode();
    Frame();
    EXPECT_FALSE(hud->IsPlanModeShown());
    EXPECT_FALSE(stack.IsRebuildMarked());
    EXPECT_FALSE(stack.IsVisible());
    for (const auto* element : stack.GetElements())
        EXPECT_TRUE(element->entries.empty());
}

// The hash is kept from frame to frame: each stored field of a queued
// command changed in place, with the queue as long as before, is a change
// of the same frame, and so is a new order; the link flag, which is never
// stored, is none.
TEST_F(CombatHUDTest, EveryStoredFieldOfAQueuedCommandChangedInPlaceChangesTheCommandHash)
{
    Select({0});
    CPlayerControl& viktor = Member(0);
    const CMatVector3 at = viktor.GetPlayer().GetPosition();
    viktor.SetQueueMode(true);
    viktor.PushGotoCommand(CMatVector3(at.x + 20.0f, at.y, at.z));
    viktor.PushTakeStanceCommand(1);
    viktor.SetQueueMode(false);
    game->TogglePlanMode();
    Frame();
    ASSERT_TRUE(hud->IsPlanModeShown());
    ASSERT_EQ(viktor.GetQueue().size(), 2u);
    Client::Interface::CPlayerCommandStack& stack = *hud->GetCommandStack();
    const auto empty = [&stack]() {
        for (auto* element : stack.GetElements())
            element->entries.clear();
    };
    const auto entries = [&stack]() {
        size_t n = 0;
        for (const auto* element : stack.GetElements())
            if (element->IsVisible())
                n += element->entries.size();
        return n;
    };
    const uint32_t before = hud->GetCommandHash();
    LogicCommand& first = *viktor.FindQueuedCommand(viktor.GetQueue()[0].id);
    LogicCommand& second = *viktor.FindQueuedCommand(viktor.GetQueue()[1].id);
    ASSERT_EQ(second.value, 0.0f);
    ASSERT_FALSE(std::signbit(second.value));

    struct SCase {
        const char* what;
        std::function<void()> change;
        bool changesHash;
    };
    const std::vector<SCase> cases = {
        {"id", [&] { first.id += 100; }, true},
        {"kind", [&] { second.kind = LogicCommand::Reload; }, true},
        {"target", [&] { second.target = 7; }, true},
        {"param3", [&] { first.param3 = -3; }, true},
        {"value's sign alone", [&] { second.value = -0.0f; }, true},
        {"value2", [&] { second.value2 = 0.25f; }, true},
        {"flagB", [&] { first.flagB = 1; }, true},
        {"the last point", [&] { first.points[2].y += 1.0f; }, true},
        {"the order", [&] { std::swap(first, second); }, true},
        {"the link flag", [&] { first.linked = 1; }, false},
    };
    for (const SCase& c : cases) {
        const LogicCommand keptFirst = first, keptSecond = second;
        c.change();
        empty();
        Frame();
        if (c.changesHash) {
            EXPECT_NE(hud->GetCommandHash(), before) << c.what;
            EXPECT_EQ(entries(), 2u) << c.what << ": the stack was not built again";
        } else {
            EXPECT_EQ(hud->GetCommandHash(), before) << c.what;
            EXPECT_EQ(entries(), 0u) << c.what << ": built again though nothing stored changed";
        }
        first = keptFirst;
        second = keptSecond;
        Frame();
        EXPECT_EQ(hud->GetCommandHash(), before) << c.what << " undone";
    }

    // A third order, and then the same three again: the same hash.
    viktor.SetQueueMode(true);
    viktor.PushTakeStanceCommand(2);
    viktor.SetQueueMode(false);
    Frame();
    const uint32_t three = hud->GetCommandHash();
    EXPECT_NE(three, before);
    empty();
    Frame();
    EXPECT_EQ(hud->GetCommandHash(), three);
    EXPECT_EQ(entries(), 0u) << "built again though nothing changed";
}

TEST_F(CombatHUDTest, AnOpenOverlayFreezesThePlanLayoutButNotTheActionBar)
{
    Select({0});
    // Not modal, so that the desktop goes on updating the HUD beneath it.
    options->flags &= ~WF_MODAL;
    desktop->OpenOverlay(CDesktop::kOptions);
    Frame();
    ASSERT_NE(desktop->GetOpenOverlay(), nullptr);
    const bool shown = hud->IsPlanModeShown();
    game->TogglePlanMode();
    Member(0).GetPlayer().SetStance(Logic::Kv::CPlayer::STANCE_PRONE);
    Frame();
    EXPECT_EQ(hud->IsPlanModeShown(), shown);
    EXPECT_FALSE(hud->GetTargetInfo()->IsVisible());
    EXPECT_TRUE(Button(CPlayerCommand::kStanceProne)->HasFlag(WF_SELECTED));
    EXPECT_FALSE(Button(CPlayerCommand::kStanceStanding)->HasFlag(WF_SELECTED));
    EXPECT_TRUE(hud->GetQuickbar(0)->IsVisible());
}

TEST_F(CombatHUDTest, ClosingTheSheetQueuesItsChangesWithoutASecondReload)
{
    using Client::Interface::CPlayerCharacter;
    using Inventory = Logic::Kv::CWorldCharacterInventory;
    using Logic::Kv::CItemStack;
    CPlayerControl& viktor = Member(0);
    CPlayerControl& mara = Member(1);
    ASSERT_EQ(mara.GetPlayer().GetCharacter().GetName(), "Mara");
    Logic::Kv::CWorldCharacter& viktorCharacter = viktor.GetPlayer().GetCharacter();
    Logic::Kv::CWorldCharacter& maraCharacter = mara.GetPlayer().GetCharacter();
    // Viktor holds his rifle with a few rounds loaded and has a spare one and
    // more rounds in his backpack; Mara has the same in her backpack and
    // empty hands.
    const CItemStack rifle = viktorCharacter.GetInventory().GetEquipment(Inventory::SLOT_WEAPON);
    const CItemStack rounds = viktorCharacter.GetInventory().GetEquipment(Inventory::SLOT_AMMUNITION);
    ASSERT_FALSE(rifle.IsEmpty());
    ASSERT_FALSE(rounds.IsEmpty());
    ASSERT_GT(Capacity(viktor), 3);
    const CItemStack few(rounds.id, 3, rounds.condition, rounds.charges);
    const CItemStack box(rounds.id, 40, rounds.condition, rounds.charges);
    dtest::Outfit(viktorCharacter, {{3, rifle}, {6, box}},
                  {{Inventory::SLOT_WEAPON, rifle}, {Inventory::SLOT_AMMUNITION, few}});
    dtest::Outfit(maraCharacter, {{3, rifle}, {6, box}});
    // Viktor's last order is a reload; Mara walks off.
    viktor.PushReloadCommand();
    const CMatVector3 at = mara.GetPlayer().GetPosition();
    mara.PushGotoCommand(CMatVector3(at.x + 20.0f, at.y, at.z));
    ASSERT_EQ(Kinds(viktor), std::vector<int32_t>{LogicCommand::Reload});
    ASSERT_EQ(Kinds(mara), std::vector<int32_t>{LogicCommand::Goto});

    Select({0});
    TapAndShow(kKeyI);
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kCharacter);
    // The sheet takes clicks once it has come up.
    for (int i = 0; i < 10; ++i)
        Frame();
    auto* sheet = dynamic_cast<CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->GetCharacter(), &viktorCharacter);
    const auto slotRect = [sheet](int32_t kind, int32_t index = -1) {
        for (const auto& pair : sheet->Slots())
            if (pair.slot->slotKind == kind && (kind != 10 || pair.slot->slotIndex == index))
                return pair.slot->rect;
        ADD_FAILURE() << "no slot " << kind << " " << index;
        return SUIRect{0, 0, 1, 1};
    };
    // Viktor takes up his spare rifle, the same as the one in his hands: his
    // magazine changed, his weapon did not.
    RightClick(slotRect(10, 3));
    ASSERT_TRUE(sheet->HasChangeFlag("Viktor", CPlayerCharacter::kChangedAmmunition));
    ASSERT_FALSE(sheet->HasChangeFlag("Viktor", CCombatHUD::kWeaponChanged | CCombatHUD::kOutfitChanged));
    // Mara takes the rifle from her backpack, loaded from her rounds.
    CUIWindowElement* next = sheet->elements.Element(CPlayerCharacter::kNextMerc);
    ASSERT_NE(next, nullptr);
    for (int i = 0; i < 6 && sheet->GetCharacter() != &maraCharacter; ++i)
        Click(next->rect);
    ASSERT_EQ(sheet->GetCharacter(), &maraCharacter);
    RightClick(slotRect(10, 3));
    ASSERT_EQ(maraCharacter.GetInventory().GetEquipment(Inventory::SLOT_WEAPON).id, rifle.id);
    ASSERT_TRUE(sheet->HasChangeFlag("Mara", CPlayerCharacter::kChangedWeapon));
    ASSERT_TRUE(sheet->HasChangeFlag("Mara", CPlayerCharacter::kChangedAmmunition));

    // Escape closes the sheet, offered as the interface manager offers it;
    // the game is not run on, so that the orders stay as queued.
    for (bool down : {true, false}) {
        scope.input->keyDown[kKeyEscape] = down;
        scope.input->Update();
        desktop->Controls().backKeyArmed = 1;
        desktop->Update(kFrame);
    }
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    EXPECT_EQ(Kinds(viktor), std::vector<int32_t>{LogicCommand::Reload});
    EXPECT_EQ(Kinds(mara), (std::vector<int32_t>{LogicCommand::ChangeArmament, LogicCommand::Reload}));
    // Nobody else was touched.
    EXPECT_TRUE(Commands(Member(2)).empty());
    EXPECT_TRUE(Commands(Member(3)).empty());
}

TEST_F(CombatHUDTest, EnteringAMapByNightLightsThePortraitsForTheNightAndTintsTheMinimapBlue)
{
    const CMatRect area(100.0f, 200.0f, 340.0f, 380.0f);
    hud->SetMiniMap("map_tutorial_rekindled", area);
    EXPECT_EQ(hud->GetMiniMapRect().left, 100.0f);
    EXPECT_EQ(hud->GetMiniMapRect().bottom, 380.0f);
    struct SCase {
        bool night;
        int32_t preset;
        bool tinted;
    };
    for (const SCase& c : {SCase{true, 1, true}, SCase{false, 0, false}, SCase{true, 1, true}}) {
        hud->OnEnterMap(c.night);
        for (uint32_t i = 0; i < CCombatHUD::kSlots; ++i)
            EXPECT_EQ(hud->GetPreview(i)->preset, c.preset) << c.night << " " << i;
        const uint32_t config = hud->GetMiniMap()->GetView().config;
        EXPECT_EQ((config & CCombatHUD::kNightTint) != 0, c.tinted) << c.night;
        // The minimap's own bits stay.
        EXPECT_EQ(config & Client::Interface::CMiniMap::kViewBits, Client::Interface::CMiniMap::kViewBits);
    }
}

TEST_F(CombatHUDTest, TheHudLeavesTheMouseControlsListenersWhenDestroyed)
{
    const auto& listeners = mouse->GetListeners();
    ASSERT_EQ(std::count(listeners.begin(), listeners.end(), static_cast<Game::Kv::CPlayerControlListener*>(hud)),
              1);
    // The yard's mercenaries have no voice of their own: each gets a voice
    // type, and its voice under it as the level makes a speaking one's.
    for (size_t i = 0; i < squad->members.size(); ++i) {
        const auto& templates = rules->GetCharacterDatabase().GetTemplates();
        const auto found = templates.find(Member(i).GetPlayer().GetCharacter().GetName());
        ASSERT_NE(found, templates.end());
        found->second->values[Logic::Kv::SCharacterTemplate::VALUE_VOICE] = 130 + int32_t(i);
        game->GetAudioManager()->GetVoice(130 + int32_t(i));
    }
    // Selecting a mercenary speaks and tells the listeners: the HUD's
    // portrait of him takes the talk.
    hud->GetPreview(1)->requestedKind = Client::Interface::CCharacterPreview::kNoKind;
    ASSERT_TRUE(mouse->SelectPlayer(1, false, false));
    EXPECT_NE(hud->GetPreview(1)->requestedKind, Client::Interface::CCharacterPreview::kNoKind);
    desktop.reset();
    hud = nullptr;
    EXPECT_TRUE(mouse->GetListeners().empty());
    // The mouse control speaks and tells its listeners again: nobody is
    // called, and the sanitizers see no freed HUD.
    ASSERT_TRUE(mouse->SelectPlayer(2, false, false));
    ASSERT_TRUE(mouse->SelectPlayer(0, false, false));
}

}  // namespace

namespace {

// As the client runs a frame: the windows' own update outside the display's
// frame, then the pre-render pass inside it. The quick bars' portraits are
// drawn there, since a view cannot begin outside the display's frame.
TEST_F(CombatHUDTest, TheQuickBarsPortraitsAreDrawnInThePreRenderPass)
{
    // The yard's mercenaries get the character set's head and portrait
    // model under their own names, which the quick bars keep showing.
    ASSERT_NE(game->GetPlayerResources(), nullptr);
    for (uint32_t i = 0; i < 4; ++i) {
        const Logic::Kv::CWorldCharacter& character = Member(i).GetPlayer().GetCharacter();
        Client::Interface::SPortraitCharacter portrait;
        portrait.name = character.GetName();
        portrait.portraitModel = Tools::kResourcePortrait;
        portrait.defaultItems[Game::Kv::kSlotHead] = Tools::kItemHead;
        portrait.items = &character.GetInventory().GetItemTable();
        hud->GetPreview(i)->SetCharacter(*game->GetPlayerResources(), portrait, true);
    }
    Frame();
    desktop->UpdateActiveWindows();
    ASSERT_TRUE(display->BeginFrame());
    const uint32_t before = DspStatistics().drawCalls;
    hud->PreRender();
    const uint32_t drawn = DspStatistics().drawCalls - before;
    display->EndFrame();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(hud->GetQuickbar(i)->GetPortraitButton()->image, hud->GetPreview(i)->GetTexture()) << i;
    // Each of the four heads is at least one draw.
    EXPECT_GE(drawn, 4u);
}

// The quick bars write a text only when what it states changed. A change in
// the game, or a text written over by another, shows in the frame that
// follows it; each case keeps the state the cases before it left.
TEST_F(CombatHUDTest, AChangeInTheGameReachesTheQuickBarsTextsInTheSameFrame)
{
    using Client::Interface::CPlayerQuickbar;
    using Logic::Kv::CWorldCharacter;
    using Inventory = Logic::Kv::CWorldCharacterInventory;
    CPlayerQuickbar& bar = *hud->GetQuickbar(0);
    ASSERT_NE(bar.healthBar, nullptr);
    ASSERT_NE(bar.staminaBar, nullptr);
    ASSERT_NE(bar.GetPortraitButton(), nullptr);
    ASSERT_NE(bar.GetItemSlot(0), nullptr);
    ASSERT_NE(bar.GetItemSlot(2), nullptr);
    const auto text = [&bar](CPlayerQuickbar::EElement element) {
        const CUIWindowElement* shown = bar.Element(element);
        return shown != nullptr ? shown->text : u"<none>";
    };
    const auto number = [](int32_t n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    };
    // "Name 55% (55/100)" of a bar: the figures after the label.
    const auto figures = [](const std::u16string& tip) {
        const size_t space = tip.rfind(u' ', tip.rfind(u'%'));
        return space == std::u16string::npos ? tip : tip.substr(space + 1);
    };
    const auto member = [this](size_t i) -> CWorldCharacter& { return Member(i).GetPlayer().GetCharacter(); };
    Inventory& inventory = member(0).GetInventory();
    ASSERT_FALSE(inventory.GetSlot(Inventory::SLOT_WEAPON, 0)->IsEmpty());
    const Logic::Kv::CItemStack weapon = *inventory.GetSlot(Inventory::SLOT_WEAPON, 0);
    const std::u16string weaponTip = bar.GetItemSlot(0)->toolTip;
    const std::u16string noneTip = desktop->GetText(CDesktop::kEquipmentText, 0);
    ASSERT_NE(weaponTip, noneTip);

    struct SCase {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };
    const std::vector<SCase> cases = {
        {"health down by three", [&] { member(0).SetPoints(CWorldCharacter::POINTS_HEALTH, 52.0f); },
         [&] {
             const int32_t maximum = member(0).GetBaseMaximum(CWorldCharacter::POINTS_HEALTH);
             EXPECT_EQ(bar.healthBar->value, 52);
             EXPECT_EQ(figures(bar.healthBar->toolTip),
                       BaseFormat(u"%d%% (%d/%d)", 52 * 100 / maximum, 52, maximum));
         }},
        {"stamina down", [&] { member(0).SetPoints(CWorldCharacter::POINTS_STAMINA, 17.0f); },
         [&] { EXPECT_EQ(bar.staminaBar->value, 17); }},
        {"loud", [&] { Member(0).GetPlayer().noiseLevel = 0.9f; },
         [&] {
             EXPECT_GT(bar.GetShownLoudness(), 0);
             EXPECT_EQ(text(CPlayerQuickbar::kLoudness), number(bar.GetShownLoudness()));
             EXPECT_EQ(figures(bar.GetLoudnessBar()->toolTip),
                       BaseFormat(u"%d%% (%d/100)", bar.GetShownLoudness(), bar.GetShownLoudness()));
         }},
        {"quiet again", [&] { Member(0).GetPlayer().noiseLevel = 0.0f; },
         [&] { EXPECT_EQ(text(CPlayerQuickbar::kLoudness), number(bar.GetShownLoudness())); }},
        {"weapon put away", [&] { inventory.GetSlot(Inventory::SLOT_WEAPON, 0)->Clear(); },
         [&] {
             EXPECT_EQ(bar.GetItemSlot(0)->definition, nullptr);
             EXPECT_EQ(bar.GetItemSlot(0)->toolTip, noneTip);
         }},
        {"weapon taken up", [&] { *inventory.GetSlot(Inventory::SLOT_WEAPON, 0) = weapon; },
         [&] {
             EXPECT_NE(bar.GetItemSlot(0)->definition, nullptr);
             EXPECT_EQ(bar.GetItemSlot(0)->toolTip, weaponTip);
         }},
        {"a round fired", [&] { SetRounds(Member(0), 3); },
         [&] { EXPECT_EQ(bar.GetItemSlot(2)->shownStack.count, 3); }},
        {"first two members swapped", [&] { std::swap(squad->members[0], squad->members[1]); },
         [&] {
             const std::string& name = member(0).GetName();
             EXPECT_EQ(text(CPlayerQuickbar::kName), std::u16string(name.begin(), name.end()));
             EXPECT_NE(bar.GetPortraitButton()->toolTip.find(std::u16string(name.begin(), name.end())),
                       std::u16string::npos);
             EXPECT_EQ(bar.healthBar->value,
                       int32_t(std::lround(member(0).GetPoints(CWorldCharacter::POINTS_HEALTH))));
         }},
        {"name written over", [&] { bar.Element(CPlayerQuickbar::kName)->text = u"x"; },
         [&] {
             const std::string& name = member(0).GetName();
             EXPECT_EQ(text(CPlayerQuickbar::kName), std::u16string(name.begin(), name.end()));
         }},
        {"loudness written over", [&] { bar.Element(CPlayerQuickbar::kLoudness)->text = u"x"; },
         [&] { EXPECT_EQ(text(CPlayerQuickbar::kLoudness), number(bar.GetShownLoudness())); }},
        {"portrait tip written over", [&] { bar.GetPortraitButton()->toolTip = u"x"; },
         [&] {
             const std::string& name = member(0).GetName();
             EXPECT_NE(bar.GetPortraitButton()->toolTip.find(std::u16string(name.begin(), name.end())),
                       std::u16string::npos);
         }},
        {"health tip written over", [&] { bar.healthBar->toolTip = u"x"; },
         [&] { EXPECT_NE(bar.healthBar->toolTip.find(u"%"), std::u16string::npos); }},
        {"item tip written over", [&] { bar.GetItemSlot(0)->toolTip = u"x"; },
         [&] { EXPECT_NE(bar.GetItemSlot(0)->toolTip, u"x"); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        Frame();
        c.check();
    }
}

}  // namespace
