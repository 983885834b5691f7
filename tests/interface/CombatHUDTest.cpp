// The combat HUD over the yard entered through the real rules, game system
// and presentation, under the game desktop built from the demo set, every
// order sent by the action bar's buttons or the HUD's hot keys through the
// desktop's input path.
#include "tests/interface/CombatHUDTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace hudtest;

TEST_F(CombatHUDTest, TheHudIsModuleOneWithItsChildrenInDrawingOrderOverTheScreen)
{
    const std::vector<CUIWindow*>& children = hud->Children();
    ASSERT_GE(children.size(), 12u);
    EXPECT_EQ(children[0], static_cast<CUIWindow*>(hud->GetStatusBar()));
    EXPECT_EQ(children[1], hud->GetActionBar());
    EXPECT_EQ(children[2], static_cast<CUIWindow*>(hud->GetTargetInfo()));
    for (uint32_t i = 0; i < CCombatHUD::kSlots; ++i) {
        EXPECT_EQ(children[3 + i], static_cast<CUIWindow*>(hud->GetQuickbar(i)));
        EXPECT_EQ(hud->GetQuickbar(i)->rect.top, 40 + 86 * int32_t(i));
        EXPECT_EQ(hud->GetQuickbar(i)->rect.right, 262);
    }
    EXPECT_EQ(hud->GetMiniMap()->rect.top, 720 - 188);
    // After the quick bars: minimap, squad selector, markers, the panels,
    // the event log last.
    const auto at = [&children](const CUIWindow* child) {
        return std::find(children.begin(), children.end(), child) - children.begin();
    };
    const std::vector<const CUIWindow*> tail = {hud->GetMiniMap(),  hud->GetSquadSelector(), hud->GetMarkerWindow(),
                                                hud->GetLeftPanel(), hud->GetRightPanel(),    hud->GetEventLog()};
    EXPECT_GT(at(tail[0]), at(hud->GetQuickbar(CCombatHUD::kSlots - 1)));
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

TEST_F(CombatHUDTest, TheActionBarsCaptionsFitTheirButtons)
{
    for (uint32_t slot = 0; slot < CPlayerCommand::kSlotCount; ++slot) {
        CUIWindowButtonElement* button = Button(slot);
        ASSERT_NE(button, nullptr) << slot;
        ASSERT_NE(button->fontOutput, nullptr) << slot;
        ASSERT_FALSE(button->text.empty()) << slot;
        EXPECT_LE(int32_t(button->fontOutput->GetLineWidth(button->text)), button->rect.right - button->rect.left)
            << CPlayerCommand::kElementNames[slot];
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
    // A reload runs for a while: the running command to cut short.
    ASSERT_NO_FATAL_FAILURE(SetRounds(viktor, 0));
    viktor.PushReloadCommand();
    game->SetPaused(false);
    for (int i = 0; i < 40 && viktor.GetPlayer().GetAction() == nullptr; ++i)
        Frame();
    game->SetPaused(true);
    ASSERT_EQ(viktor.GetCurrentCommand().kind, LogicCommand::Reload);
    ASSERT_NE(viktor.GetPlayer().GetAction(), nullptr);
    ASSERT_TRUE(viktor.GetQueue().empty());
    Tap(kKeyDelete);
    EXPECT_EQ(viktor.GetCurrentCommand().kind, LogicCommand::None);
    EXPECT_EQ(viktor.GetPlayer().GetAction(), nullptr);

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
    ASSERT_FALSE(hud->IsStackMarked());

    // Entering: marked though nothing changed.
    game->TogglePlanMode();
    Frame();
    EXPECT_TRUE(hud->IsStackMarked());
    hud->ClearStackMark();
    const uint32_t before = hud->GetCommandHash();
    Frame();
    EXPECT_FALSE(hud->IsStackMarked());
    EXPECT_EQ(hud->GetCommandHash(), before);

    ASSERT_EQ(viktor.GetQueue().size(), 1u);
    LogicCommand* goTo = viktor.FindQueuedCommand(viktor.GetQueue().front().id);
    ASSERT_NE(goTo, nullptr);
    goTo->points[0].z -= 5.0f;
    Frame();
    EXPECT_NE(hud->GetCommandHash(), before);
    EXPECT_TRUE(hud->IsStackMarked());
    EXPECT_TRUE(hud->DidCommandsChange());

    // Leaving marks nothing.
    hud->ClearStackMark();
    game->TogglePlanMode();
    Frame();
    EXPECT_FALSE(hud->IsPlanModeShown());
    EXPECT_FALSE(hud->IsStackMarked());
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
    desktop.reset();
    hud = nullptr;
    EXPECT_TRUE(mouse->GetListeners().empty());
    // The next frame's notifications reach nobody.
    for (Game::Kv::CPlayerControlListener* listener : mouse->GetListeners())
        listener->OnPlayerControlNotify(6, 1.0f);
}

}  // namespace
