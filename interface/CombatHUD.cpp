/*
 * Builds the combat screen's child windows, refreshes them from the game every update and turns
 * their commands into orders for the squad. Update runs RefreshState, which pushes the current
 * squad, focused control and target into the windows; PreRender later draws the minimap and the
 * portraits. Squad and control are fetched through the mouse control at each use, and each may be
 * null. Slot i ties together quickbars[i], previews[i], voiceBindings[i] and the squad's member i.
 * HandleCommand takes the button and key commands; the mouse control's armedAction carries a
 * chosen quickbar item from there to the mouse.
 */
#include "interface/CombatHUD.h"

#include "base/BaseChecksum.h"
#include "base/BaseFormat.h"
#include "base/BaseRandom.h"
#include "game/Combat.h"
#include "game/KvSystem.h"
#include "game/Player.h"
#include "game/TargetContext.h"
#include "interface/CharacterPreview.h"
#include "interface/CombatHUDWindows.h"
#include "interface/EventLog.h"
#include "interface/GlobalStatusBar.h"
#include "interface/MiniMap.h"
#include "interface/PlayerCharacter.h"
#include "interface/PlayerCommand.h"
#include "interface/PlayerCommandLines.h"
#include "interface/PlayerCommandStack.h"
#include "interface/PlayerQuickbar.h"
#include "interface/PlayerTargetInfo.h"
#include "interface/ReplyTextSelector.h"
#include "interface/StrategicMap.h"
#include "interface/StrategicMapSatellite.h"
#include "logic/LevelSide.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerActionWeapon.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <deque>

namespace Client::Interface {

namespace {

using LogicCommand = Logic::Kv::CPlayerCommand;
using Logic::Kv::CPlayerControl;
using Logic::Kv::CWorldCharacterInventory;

// CancelCommands leaves a character's shared-command link alone for these kinds.
bool IsEquipmentKind(int32_t kind)
{
    return kind == LogicCommand::ChangeArmament || kind == LogicCommand::ChangeOutfit;
}

// The definition of what hand slot a holds; null when empty or unknown.
const Logic::Kv::SItemDefinition* HandItem(const CPlayerControl& control, int32_t handSlot)
{
    return control.GetPlayer().GetCharacter().GetInventory().GetSlotItemDescription(handSlot, 0);
}

// Tests the running action and the innermost one, so a reload or jam wrapped in another action is
// found too; levels between the two are not tested.
bool RunsActionOf(const Logic::Kv::CPlayer& player, bool (*test)(Logic::Kv::CPlayerAction*))
{
    Logic::Kv::CPlayerAction* action = player.GetAction();
    if (action == nullptr)
        return false;
    return test(action) || test(action->GetInnermostAction());
}

// A null pointer gives false, because dynamic_cast of null is null; RunsActionOf can therefore
// pass on the innermost action without a check of its own. The same holds for IsJamAction.
bool IsReloadAction(Logic::Kv::CPlayerAction* action)
{
    return dynamic_cast<Logic::Kv::CPlayerActionReload*>(action) != nullptr;
}

bool IsJamAction(Logic::Kv::CPlayerAction* action)
{
    return dynamic_cast<Logic::Kv::CPlayerActionJamming*>(action) != nullptr;
}

// The last command of the control: the last queued one, else the running one.
const LogicCommand& LastCommand(const CPlayerControl& control)
{
    return control.GetQueue().empty() ? control.GetCurrentCommand() : control.GetQueue().back();
}

}  // namespace

// The order of creation matters in places: textOutput must exist before the two side panels take
// its pointer, and the portraits before the quickbars, the command lines and the voice bindings
// that point at them.
CCombatHUD::CCombatHUD(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CModule(rect, WF_PASSIVE), desktop(desktop), game(game)
{
    const int16_t w = rect.right, h = rect.bottom;
    // The minimap is placed from the desktop's height, the left panel above it from the module's
    // own height h. The panel ends at h - kMinimapHeight and the map begins at hd -
    // kMinimapHeight, so they meet without gap or overlap when both heights are equal.
    const int16_t hd = desktop.rect.bottom;

    // Every state of a button drawn with it shows image 158 in colour 12.
    if (CUIFont* font = desktop.FindFont("universe"))
        textOutput = CUIFontOutput::CreateForFont(&desktop.Display(), font);
    // A missing font, template set, colour or image is passed over; without a font output the side
    // panels simply receive a null pointer.
    if (textOutput != nullptr && desktop.GetTemplates() != nullptr) {
        const CUITemplates& templates = *desktop.GetTemplates();
        if (auto colour = templates.colors.find(kTemplateColour); colour != templates.colors.end())
            for (int32_t slot : {9, 11, 10, 12})
                textOutput->SetColor(slot, colour->second);
        if (const SUITemplateImage* image = templates.FindImage(kTemplateImage))
            for (int32_t slot : {1, 0, 3, 2})
                textOutput->images[slot] = SUIFontImage{image->texture, image->rect};
    }
    replies = std::make_unique<CReplyTextSelector>(desktop);

    statusBar = new CGlobal(desktop);
    AddChild(statusBar);
    actionBar = new CPlayerCommand(desktop, rect);
    AddChild(actionBar);
    commandStack = new CPlayerCommandStack(desktop, rect);
    AddChild(commandStack);
    SetVisible(commandStack, false);
    targetInfo = new CPlayerTargetInfo(desktop, SUIRect{0, 0, 240, 80});
    AddChild(targetInfo);
    SetVisible(targetInfo, false);
    for (uint32_t i = 0; i < kSlots; ++i)
        previews[i] = std::make_unique<CCharacterPreview>(kPreviewSize, kPreviewSize);
    for (uint32_t i = 0; i < kSlots; ++i) {
        // Bar i starts i pitches below kQuickbarTop: bar 0 at kQuickbarTop itself, bar 2 at
        // kQuickbarTop + 2 * kQuickbarPitch.
        const int16_t top = int16_t(kQuickbarTop + kQuickbarPitch * int16_t(i));
        quickbars[i] = new CPlayerQuickbar(desktop, SUIRect{0, top, kLeftWidth, int16_t(top + kQuickbarHeight)},
                                           int32_t(i), previews[i].get());
        AddChild(quickbars[i]);
        SetVisible(quickbars[i], false);
    }
    {
        // The rules may not exist yet, in which case the command lines start with null shared
        // commands. RefreshCommandLines hands over the current ones at every refresh that shows
        // the lines.
        Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
        std::array<CCharacterPreview*, kSlots> portraits{};
        for (uint32_t i = 0; i < kSlots; ++i)
            portraits[i] = previews[i].get();
        commandLines = new CPlayerCommandLines(
            desktop, SUIRect{kLeftWidth, int16_t(h - kCommandLinesHeight), int16_t(w - kRightWidth), h},
            rules != nullptr ? &rules->GetControls().GetSharedCommands() : nullptr, portraits);
        AddChild(commandLines);
        SetVisible(commandLines, false);
    }
    miniMap = new CMiniMap(desktop, SUIRect{0, int16_t(hd - kMinimapHeight), kLeftWidth, hd}, game);
    AddChild(miniMap);
    squadSelector = new CCombatHUDWindow(desktop, rect, game);
    AddChild(squadSelector);
    markerWindow = new CCombatMarkerWindow(desktop, SUIRect{kLeftWidth, 0, int16_t(w - kRightWidth), h});
    AddChild(markerWindow);
    leftPanel = new CUIWindowImageButton(SUIRect{0, 0, kLeftWidth, int16_t(h - kMinimapHeight)}, textOutput.get(),
                                         kPanelCommand);
    leftPanel->layer = kPanelLayer;
    AddChild(leftPanel);
    rightPanel = new CUIWindowImageButton(SUIRect{int16_t(w - kRightWidth), 0, w, h}, textOutput.get(),
                                          kPanelCommand);
    rightPanel->layer = kPanelLayer;
    AddChild(rightPanel);
    eventLog = new CEventLog(desktop, SUIRect{int16_t(w - kRightWidth - kEventLogWidth), 0,
                                              int16_t(w - kRightWidth), kEventLogHeight});
    AddChild(eventLog);

    voices = std::make_unique<CAudioManagerVoices>(desktop.GetAudioManager());
    // One voices object serves every slot; the binding tells PlayPortraitVoice which portrait
    // belongs to the speaker.
    for (uint32_t i = 0; i < kSlots; ++i)
        voiceBindings[i] = SVoiceBinding{previews[i].get(), voices.get()};

    // The control is remembered because the game may hold another one, or none, by the time the
    // HUD is destroyed.
    listenedTo = Mouse();
    if (listenedTo != nullptr)
        listenedTo->AddListener(this);
}

// listenedTo may point at a control that is gone. It is compared with the game's present mouse
// control first and followed only when the two are the same object.
CCombatHUD::~CCombatHUD()
{
    // A mouse control that outlives the HUD must not call it.
    if (listenedTo != nullptr && Mouse() == listenedTo)
        listenedTo->RemoveListener(this);
}

// Asked of the game at each call, so a replaced mouse control is picked up at once. Null without a
// game.
Game::Kv::CPlayerControlMouse* CCombatHUD::Mouse() const
{
    return game != nullptr ? game->GetMouseControl() : nullptr;
}

Logic::Kv::CPlayerSquad* CCombatHUD::CurrentSquad() const
{
    Game::Kv::CPlayerControlMouse* mouse = Mouse();
    return mouse != nullptr ? mouse->GetCurrentSquad() : nullptr;
}

// The focused control is not looked up in the squad here. Code that needs its slot searches the
// members, as OnPlayerControlNotify does, or goes through FindQuickbar.
CPlayerControl* CCombatHUD::CurrentControl() const
{
    Game::Kv::CPlayerControlMouse* mouse = Mouse();
    return mouse != nullptr ? mouse->GetFocusedControl() : nullptr;
}

bool CCombatHUD::OverlayOpen() const
{
    return desktop.GetOpenOverlay() != nullptr;
}

// Passes the notification to the portrait of the focused control: value becomes the requested
// portrait kind and duration the talk length in seconds. A focused control outside the squad's
// first kSlots members has no portrait here, and nothing plays.
void CCombatHUD::OnPlayerControlNotify(int32_t value, float duration)
{
    Logic::Kv::CPlayerSquad* squad = CurrentSquad();
    CPlayerControl* current = CurrentControl();
    if (squad == nullptr || current == nullptr)
        return;
    for (uint32_t i = 0; i < kSlots && i < squad->members.size(); ++i)
        if (squad->members[i] == current)
            PlayTalk(i, value, duration);
}

// Leaves a request on the portrait and plays nothing itself. The portrait's Update runs from
// PreRender while the slot's quickbar is visible; a second request before that overwrites the
// first.
void CCombatHUD::PlayTalk(uint32_t slot, int32_t value, float duration)
{
    CCharacterPreview& preview = *previews[slot];
    preview.requestedKind = value;
    preview.talkLength = duration;
}

// Switches the minimap to level mode, and RestoreMiniMap switches it to world mode. Both store the
// rectangle in miniMapRect, which must match the one the map shows.
void CCombatHUD::SetMiniMap(const std::string& name, const CMatRect& rect)
{
    miniMapRect = rect;
    miniMap->SetLevelMode(rect, name);
}

void CCombatHUD::RestoreMiniMap(const CMatRect& rect)
{
    miniMapRect = rect;
    miniMap->SetWorldMode(rect);
}

// Night selects lighting preset 1 for every portrait, day preset 0. In the minimap's view one
// config bit is set or cleared and the others stay as they are, so the call can be repeated for
// each map entered.
void CCombatHUD::OnEnterMap(bool night)
{
    for (const auto& preview : previews)
        preview->SetCameraPreset(night ? 1 : 0);
    CStrategicMapSatellite& view = miniMap->GetView();
    if (night)
        view.config |= kNightTint;
    else
        view.config &= ~kNightTint;
}

void CCombatHUD::AddEventLogEntry(int32_t type, const std::u16string& text)
{
    PostEvent(type, text, 0);
}

void CCombatHUD::UpdateModule(float /*dt*/)
{
    // The minimap and the portraits are drawn in the pre-render pass: the
    // update runs outside the display's frame, where their views cannot
    // begin.
}

// The minimap is rendered even without a game, while the portraits need the player resources. A
// slot whose quickbar is hidden is skipped: its portrait gets no time and its texture keeps the
// last frame.
void CCombatHUD::PreRender()
{
    miniMap->GetView().RenderOffscreen();
    if (game == nullptr || game->GetPlayerResources() == nullptr)
        return;
    const float dt = desktop.GetFrameTime();
    for (uint32_t i = 0; i < kSlots; ++i)
        if (quickbars[i]->IsVisible())
            previews[i]->Update(*game->GetPlayerResources(), dt);
}

// Applies what was changed in the overlay just closed. The militia sheet leads to a membership
// update when it reports changes and its character is still found by name; the character sheet
// leads to queued equipment commands.
void CCombatHUD::OnOverlayClosed(uint32_t overlay)
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    if (overlay == kMilitiaOverlay) {
        auto* militia = dynamic_cast<CPlayerMilitia*>(desktop.GetOverlay(CDesktop::kMilitia));
        Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
        // A non-null world implies non-null rules, so this check also covers the call on rules
        // below.
        if (militia == nullptr || world == nullptr || militia->changeFlags == 0)
            return;
        if (Logic::Kv::CWorldCharacter* character = world->FindCharacterByName(militia->militiaName))
            rules->UpdateMilitiaMembership(*character);
        return;
    }
    if (overlay == kCharacterOverlay)
        QueueSheetChanges();
}

// Works in two passes: the portraits of the squad on screen are rebuilt first, then every squad's
// members get commands for what the sheet changed. Changes are looked up by character name, so
// members of squads that are not shown are reached as well.
void CCombatHUD::QueueSheetChanges()
{
    auto* sheet = dynamic_cast<const CPlayerCharacter*>(desktop.GetOverlay(CDesktop::kCharacter));
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    if (sheet == nullptr || rules == nullptr)
        return;
    if (Logic::Kv::CPlayerSquad* squad = CurrentSquad()) {
        for (uint32_t i = 0; i < kSlots && i < squad->members.size(); ++i) {
            const Logic::Kv::CWorldCharacter& character = squad->members[i]->GetPlayer().GetCharacter();
            // Forced, because the slot already shows this character and the portrait would
            // otherwise keep the old cap and glasses.
            if (sheet->HasChangeFlag(character.GetName(), kOutfitChanged))
                ShowPortrait(game, *previews[i], character, true);
        }
    }
    Logic::Kv::CPlayerSquadManager& squads = rules->GetControls().GetSquadManager();
    for (size_t s = 0; s < squads.GetSquadCount(); ++s) {
        Logic::Kv::CPlayerSquad* squad = squads.GetSquadByIndex(s);
        if (squad == nullptr)
            continue;
        for (CPlayerControl* control : squad->members) {
            const std::string& name = control->GetPlayer().GetCharacter().GetName();
            if (sheet->HasChangeFlag(name, kWeaponChanged))
                control->PushChangeArmamentCommand();
            if (sheet->HasChangeFlag(name, kOutfitChanged))
                control->PushChangeOutfitCommand();
            // LastCommand is read after the pushes above, so it sees the queue as they left it. A
            // control whose last command is already a reload gets no second one.
            if (sheet->HasChangeFlag(name, kAmmunitionChanged) && LastCommand(*control).kind != LogicCommand::Reload)
                control->PushReloadCommand();
        }
    }
}

// Plan mode is switched before RefreshState, so the windows follow in the same frame, and the base
// class updates the children last, once they hold fresh content. An open overlay gives the event
// log zero time, which stops its clock.
bool CCombatHUD::Update(CUIControls& input, float dt)
{
    // The desktop withdraws the offer when Escape closed an overlay.
    if (input.backKeyArmed != 0 && input.KeyState(kPlanModeKey) < 0 && game != nullptr)
        game->TogglePlanMode();
    eventLog->Update(OverlayOpen() ? 0.0f : dt);
    statusBar->UpdateStatus(game != nullptr ? game->GetKvLogicSystem() : nullptr);
    RefreshState();
    totalTime += dt;
    Logic::Kv::CPlayerSquad* squad = CurrentSquad();
    Game::Kv::CCombat* presentation = game != nullptr ? game->GetCombat() : nullptr;
    if (squad != nullptr && presentation != nullptr) {
        for (uint32_t i = 0; i < kSlots && i < squad->members.size(); ++i) {
            const Logic::Kv::CWorldCharacter& character = squad->members[i]->GetPlayer().GetCharacter();
            if (Game::Kv::CPlayer* player = presentation->FindCharacter(character.GetId()))
                PlayPortraitVoice(character, voiceBindings[i], *player);
        }
    }
    FeedEvents();
    return CUIWindow::Update(input, dt);
}

// viewItems and commandsChanged live for one refresh: they are reset here, filled by the plan
// layout and command steps, and used by the command lines and the final AddWorldViewItems. The
// order matters, since RefreshPlanLayout sets the planModeShown that the later steps read. An open
// overlay skips plan layout, commands, target and markers, which keep their last state, while the
// action bar and quickbars go on.
void CCombatHUD::RefreshState()
{
    viewItems.clear();
    commandsChanged = false;
    const bool overlay = OverlayOpen();
    if (!overlay)
        RefreshPlanLayout();
    if (Mouse() != nullptr && Mouse()->GetCurrentSquad() != nullptr)
        squadSelector->SetSquad(Mouse()->GetCurrentSquadIndex());
    RefreshActionBar();
    if (!overlay) {
        RefreshCommandsAndTarget();
        RefreshCommandLines();
        markerWindow->UpdateMarkers(game);
    }
    RefreshQuickbars();
    if (game != nullptr && !viewItems.empty())
        game->AddWorldViewItems(viewItems);
}

void CCombatHUD::RefreshPlanLayout()
{
    const bool plan = game != nullptr && game->planMode != 0;
    // Reacts to the change from off to on. The command stack is not updated outside plan mode, so
    // it must be rebuilt on entry even when the command hash is the same as before.
    if (plan && !planModeShown) {
        commandStack->MarkRebuild();
        commandsChanged = true;
    }
    planModeShown = plan;
    // In plan mode the markers give up the strip at the bottom where the command lines go, whether
    // or not the lines are switched on at the moment.
    markerWindow->rect = SUIRect{kLeftWidth, 0, int16_t(rect.right - kRightWidth),
                                 int16_t(plan ? rect.bottom - kCommandLinesHeight : rect.bottom)};
    squadSelector->ShowToggleButton(plan);
    SetVisible(targetInfo, plan);
}

void CCombatHUD::RefreshActionBar()
{
    if (CPlayerControl* control = CurrentControl())
        actionBar->ShowPlayer(*control);
    else
        actionBar->ShowEmpty();
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    Logic::Kv::CSystemLevelInstance* level = rules != nullptr ? rules->GetLevelInstance() : nullptr;
    // Leaving counts as available until a level side says otherwise, so without a level the button
    // stays enabled.
    bool leave = true;
    if (level != nullptr && level->GetLevelSide() != nullptr)
        leave = level->GetLevelSide()->CanLeaveLevel();
    actionBar->SetLeaveLevelAvailable(leave);
    const bool roofs = level != nullptr && !level->GetCombat().GetHideableGroupNames().empty();
    // A level without hideable groups sets the switch back to 1 at each refresh. A kToggleRoofs
    // there lasts until the next refresh at most, and a later level with such groups starts from
    // 1.
    if (!roofs && Mouse() != nullptr)
        Mouse()->groupHiding = 1;
    actionBar->SetRoofToggleAvailable(roofs);
}

void CCombatHUD::RefreshCommandsAndTarget()
{
    // Hidden first and shown again at the very end of ShowTarget, so each early return on the way
    // leaves no outdated target on screen. This also overrides the visibility RefreshPlanLayout
    // has just set.
    SetVisible(targetInfo, false);
    CPlayerControl* control = CurrentControl();
    // Hidden and shown again, the stacks' buttons would forget a press.
    SetVisible(commandStack, planModeShown && control != nullptr);
    if (control == nullptr)
        return;
    // The target is judged from the player's present state. In plan mode the state the command
    // stack returns replaces it, so the panel describes the shot or action as it would be after
    // the queued commands.
    Logic::Kv::SPlayerState endState(control->GetPlayer());
    Game::Kv::CPlayerControlMouse* mouse = Mouse();
    const Game::Kv::CPlayerTargetContext* context = mouse != nullptr ? mouse->GetTargetContext() : nullptr;
    if (planModeShown) {
        // A changed hash rebuilds the stack and, through commandsChanged, the command lines in the
        // step that follows. An unchanged one keeps the buttons that are there.
        const uint32_t hash = CommandHashOf(*control);
        if (hash != commandHash) {
            commandHash = hash;
            commandsChanged = true;
            commandStack->MarkRebuild();
        }
        // The predicted pose after the queue while the pointer is on the
        // level and points at something; otherwise no pose.
        const bool pointerFree = !desktop.HasFlag(WF_HOVER_WITHIN) && !desktop.HasFlag(WF_MOUSE_OVER);
        endState = commandStack->Update(totalTime, CurrentSquad(), game, pointerFree, viewItems);
    }
    if (context != nullptr && context->valid != 0)
        ShowTarget(*control, endState);
}

void CCombatHUD::RefreshCommandLines()
{
    const bool shown = planModeShown && commandLinesEnabled;
    // Must be read before SetVisible below, which would make the lines count as visible already.
    const bool appearing = shown && !commandLines->IsVisible();
    SetVisible(commandLines, shown);
    if (!shown)
        return;
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    commandLines->SetSharedCommands(rules != nullptr ? &rules->GetControls().GetSharedCommands() : nullptr);
    // Lines that come back show the commands queued while they were away.
    commandLines->Update(commandsChanged || appearing, CurrentSquad(), CurrentControl());
}

// Needs a mouse control with a target context; RefreshCommandsAndTarget checks both. The context's
// kind decides whether the panel describes a player or vehicle, a combat item or a bare point.
// When the object is not found, the function returns before SetVisible and the panel stays hidden.
void CCombatHUD::ShowTarget(CPlayerControl& control, const Logic::Kv::SPlayerState& endState)
{
    const Game::Kv::CPlayerTargetContext& context = *Mouse()->GetTargetContext();
    Logic::Kv::CCombat& combat = control.GetCombat();
    // Converts a world position to a clamped screen point and adds the offset in pixels. With (10,
    // 15), a point at (400, 300) puts the panel at (410, 315).
    const auto moveTo = [this](const CMatVector3& at, int16_t dx, int16_t dy) {
        const SUIPoint point = desktop.WorldToScreenClamped(at);
        targetInfo->MoveTo(int16_t(point.x + dx), int16_t(point.y + dy));
    };
    switch (context.kind) {
    case 1: case 2: case 15: case 16: case 17: case 23:
        // The character id is tried first; the vehicle id counts when no player has that character
        // id.
        if (const Logic::Kv::CPlayer* target = combat.FindPlayer(context.targetCharacterId)) {
            moveTo(target->GetPosition(), 0, 0);
            targetInfo->SetPlayerTarget(*target, control, endState, context.kind, context.bodyPart);
        } else if (const Logic::Kv::CVehicle* vehicle = combat.FindVehicle(context.targetVehicleId)) {
            moveTo(vehicle->GetPosition(), 0, 0);
            targetInfo->SetVehicleTarget(*vehicle, control, endState, context.kind);
        } else {
            return;
        }
        break;
    case 3: case 4: case 12: case 13: case 14: case 18: case 19: case 20: case 21: case 22:
        if (const Logic::Kv::CCombatItem* item = combat.FindCombatItem(context.combatItemId)) {
            moveTo(item->GetPosition(), 0, 0);
            targetInfo->SetCombatItemTarget(context.kind, control, combat, *item);
        } else {
            return;
        }
        break;
    // There is no target object here: the panel sits beside the target point and takes its
    // requirement from the item data of slot one. Without such data it stays hidden.
    case 5: {
        const Logic::Kv::SItemToolData* tool =
            control.GetPlayer().GetCharacter().GetInventory().GetSlotOneItemData();
        if (tool == nullptr)
            return;
        moveTo(context.targetPoint, 10, 15);
        targetInfo->SetActionTarget(control, context.kind, tool->requirement);
        break;
    }
    default:
        return;
    }
    SetVisible(targetInfo, true);
}

void CCombatHUD::RefreshQuickbars()
{
    Logic::Kv::CPlayerSquad* squad = CurrentSquad();
    CPlayerControl* current = CurrentControl();
    Game::Kv::CPlayerControlMouse* mouse = Mouse();
    for (uint32_t i = 0; i < kSlots; ++i) {
        CPlayerQuickbar& bar = *quickbars[i];
        if (squad == nullptr) {
            SetVisible(&bar, false);
            // Clears the id, so the bar no longer stands for a member of the squad that is gone.
            bar.SetCharacterId(-1);
            continue;
        }
        // A bar past the last member is hidden but keeps its old character id. FindQuickbar stops
        // at the member count and so does not match it.
        if (i >= squad->members.size()) {
            SetVisible(&bar, false);
            continue;
        }
        CPlayerControl& member = *squad->members[i];
        Logic::Kv::CPlayer& player = member.GetPlayer();
        const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
        bar.Refresh(character, player.GetVisibility(false), player.noiseLevel, RunsActionOf(player, IsReloadAction),
                    RunsActionOf(player, IsJamAction));
        bar.SetCharacterId(character.GetId());
        SetVisible(&bar, true);
        // In plan mode one member is marked, the focused one; otherwise all members in the squad's
        // secondList are. This mirrors CommandTargets, which picks who receives the orders.
        const bool selected =
            planModeShown ? &member == current : Logic::Kv::ControlListContainsPlayer(squad->secondList, player);
        bar.ShowSelectionFrame(selected);
        // Once the armed action is back to 0, the bar's slot mark goes at the next refresh,
        // whoever disarmed it.
        if (!selected || mouse == nullptr || mouse->armedAction == 0)
            bar.ClearSlotSelection();
        // Not forced, so a character already on show is not set up again at each refresh.
        ShowPortrait(game, *previews[i], character, false);
    }
}

// Saves the commands into a checksum instead of a file, so every field that Save writes takes
// part. The queue goes in from front to back and the running command last.
uint32_t CCombatHUD::ComputeCommandHash(const CPlayerControl& control)
{
    CBaseChecksum32 stream(0);
    for (const LogicCommand& command : control.GetQueue()) {
        stream.WriteUInt32(command.GetTag());
        stream.WriteUInt16(command.GetVersion());
        command.Save(stream);
    }
    Logic::Kv::CFileObject::WriteChunk(stream, control.GetCurrentCommand());
    return stream.GetValue();
}

// Saves the work of hashing at every refresh: the commands hashed last are kept as copies and the
// stored hash is returned while they still match.
uint32_t CCombatHUD::CommandHashOf(const CPlayerControl& control)
{
    // The hash reads the stored fields alone: the same fields, bit for bit,
    // give the same hash.
    const auto same = [](const LogicCommand& a, const LogicCommand& b) {
        return a.GetTag() == b.GetTag() && a.GetVersion() == b.GetVersion() && a.IsSameStored(b);
    };
    const std::deque<LogicCommand>& queue = control.GetQueue();
    // hashedCommands holds the queue followed by the running command, so two queued commands make
    // three entries. The size test must come first: it keeps back() off the empty vector of the
    // first call and guarantees std::equal enough entries to compare with.
    const bool known = hashedCommands.size() == queue.size() + 1 &&
                       same(hashedCommands.back(), control.GetCurrentCommand()) &&
                       std::equal(queue.begin(), queue.end(), hashedCommands.begin(), same);
    if (!known) {
        hashedCommands.assign(queue.begin(), queue.end());
        hashedCommands.push_back(control.GetCurrentCommand());
        hashedValue = ComputeCommandHash(control);
    }
    return hashedValue;
}

// Outside plan mode orders go to all available controls of the squad's secondList; in plan mode,
// or without a squad, to the focused control alone. The result is a separate list, so an order may
// change the squad's own lists while the caller loops. It can be empty.
std::vector<CPlayerControl*> CCombatHUD::CommandTargets() const
{
    std::vector<CPlayerControl*> targets;
    Logic::Kv::CPlayerSquad* squad = CurrentSquad();
    if (!planModeShown && squad != nullptr) {
        Logic::Kv::PlayerControlList available;
        Logic::Kv::CollectAvailableControls(squad->secondList, available);
        targets.assign(available.begin(), available.end());
    } else if (CPlayerControl* current = CurrentControl()) {
        targets.push_back(current);
    }
    return targets;
}

void CCombatHUD::SelectMember(uint32_t member)
{
    if (Game::Kv::CPlayerControlMouse* mouse = Mouse())
        mouse->SelectPlayer(int32_t(member), false, false);
}

// Orders a reload when the weapon in hand has no ammunition stack or fewer rounds than its clip
// holds. With a clip of 30, 29 rounds reload and 30 just play the full-magazine sound. Weapon
// categories 3 and 4, other items and an empty hand do nothing, without a sound.
void CCombatHUD::ReloadCheck(CPlayerControl& control)
{
    const Logic::Kv::SItemDefinition* held = HandItem(control, CWorldCharacterInventory::SLOT_WEAPON);
    if (held == nullptr || held->kind != Logic::Kv::ITEM_KIND_WEAPON || held->data.weapon.category == 3 ||
        held->data.weapon.category == 4)
        return;
    const Logic::Kv::CItemStack& loaded =
        control.GetPlayer().GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION);
    if (loaded.id == Logic::Kv::CItemStack::EMPTY_ID || loaded.count < held->data.weapon.clipSize) {
        control.PushReloadCommand();
        desktop.PlaySound(kReloadSounds[BaseRand() % 2]);
    } else {
        desktop.PlaySound(kFullMagazineSound);
    }
}

// Matches by the character ids RefreshQuickbars wrote last. Right after a change of squad the bars
// may still carry the old ids, so callers must expect null.
CPlayerQuickbar* CCombatHUD::FindQuickbar(const CPlayerControl& control) const
{
    Logic::Kv::CPlayerSquad* squad = CurrentSquad();
    if (squad == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < kSlots && i < squad->members.size(); ++i)
        if (quickbars[i]->GetCharacterId() == control.GetCharacterId())
            return quickbars[i];
    return nullptr;
}

// Selects a hand slot on the control's quickbar and arms the mouse with the action of the item in
// it. When the bar refuses the selection, the mouse is disarmed instead. An empty slot, or an item
// of the wrong kind for the slot, returns false and leaves armedAction as it was.
bool CCombatHUD::ActivateQuickbarSlot(int32_t handSlot, CPlayerControl& control, bool fromKey)
{
    CPlayerQuickbar* bar = FindQuickbar(control);
    Game::Kv::CPlayerControlMouse* mouse = Mouse();
    if (bar == nullptr || mouse == nullptr)
        return false;
    if (!bar->SelectSlot(handSlot, fromKey)) {
        mouse->armedAction = 0;
        return false;
    }
    const Logic::Kv::SItemDefinition* item = HandItem(control, handSlot);
    if (item == nullptr)
        return false;
    if (handSlot == CWorldCharacterInventory::SLOT_WEAPON) {
        if (item->kind != Logic::Kv::ITEM_KIND_WEAPON)
            return false;
        // Category 3 arms action 2 with sound 30 or 31; other weapons arm action 1 with one of the
        // sounds 32 to 35.
        if (item->data.weapon.category == 3) {
            mouse->armedAction = 2;
            desktop.PlaySound(30 + BaseRand() % 2);
        } else {
            mouse->armedAction = 1;
            desktop.PlaySound(32 + BaseRand() % 4);
        }
        return true;
    }
    if (item->kind != Logic::Kv::ITEM_KIND_ITEM)
        return false;
    const int32_t subtype = item->data.item.subType;
    // Starts from the action armed now, so a type or subtype without an entry below leaves it
    // unchanged; a sound of -1 plays nothing. Type 1 with subtype 2 takes kModes[1], which is 9,
    // and sound 66. Type 0 with subtype 4 still arms 16, but silently.
    int32_t mode = mouse->armedAction;
    int32_t sound = -1;
    switch (item->data.item.type) {
    case 0:
        if (subtype >= 1 && subtype <= 3) {
            constexpr int32_t kSounds[] = {63, 62, 64};
            sound = kSounds[subtype - 1];
        }
        mode = 16;
        break;
    case 1:
        if (subtype >= 1 && subtype <= 4) {
            constexpr int32_t kModes[] = {7, 9, 6, 8};
            mode = kModes[subtype - 1];
        }
        sound = 66;
        break;
    case 2:
        mode = 5;
        sound = 53;
        break;
    case 3:
        mode = 13;
        sound = 53;
        break;
    case 4:
        if (subtype == 1 || subtype == 2) {
            mode = subtype == 1 ? 3 : 4;
            sound = 53;
        } else if (subtype == 4) {
            // The command goes out at once and needs no target, so no new action is armed.
            control.PushTriggerRemoteCommand();
            sound = 52;
        }
        break;
    case 5:
        if (subtype >= 1 && subtype <= 3) {
            constexpr int32_t kModes[] = {19, 20, 21};
            constexpr int32_t kSounds[] = {67, 65, 68};
            mode = kModes[subtype - 1];
            sound = kSounds[subtype - 1];
        }
        break;
    case 6:
        mode = 17;
        sound = 69;
        break;
    default:
        break;
    }
    mouse->armedAction = mode;
    if (sound >= 0)
        desktop.PlaySound(sound);
    return true;
}

// Cancels a member's last command, or all of them. Equipment changes are spared in the queue, and
// links to shared commands are undone before the commands go, since the commands' ids are needed
// to find them.
void CCombatHUD::CancelCommands(uint32_t member, bool all)
{
    Logic::Kv::CPlayerSquad* squad = CurrentSquad();
    CPlayerControl* control = squad != nullptr ? squad->GetMember(member) : nullptr;
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    if (control == nullptr || rules == nullptr)
        return;
    Logic::Kv::CPlayerControlSet& controls = rules->GetControls();
    const int32_t id = control->GetCharacterId();
    // Takes the character out of the shared commands if the link points at this very command; a
    // link to another command stays.
    const auto unlink = [&](const LogicCommand& command) {
        if (!IsEquipmentKind(command.kind) && controls.GetSharedCommands().FindCommandOfCharacter(id) == command.id)
            controls.GetSharedCommands().RemoveCharacter(id);
    };
    // With nothing queued, the running command is the one to be cancelled, so a member of a group
    // move leaves the group first.
    if (control->GetQueue().empty()) {
        if (control->GetGroupMoveId() >= 0)
            controls.GetSquadManager().LeaveGroupMove(*control);
    } else if (all) {
        for (const LogicCommand& command : control->GetQueue())
            unlink(command);
        control->ClearQueueKeepEquipment();
    } else {
        unlink(control->GetQueue().back());
    }
    // The last command goes unless it changes equipment; with nothing
    // queued, the running one.
    control->CancelLastCommand();
    commandStack->MarkRebuild();
    // Inverting gives a different value for any number (0 becomes 0xFFFFFFFF), so the next
    // comparison in plan mode finds a change even if the commands hash as before, and the command
    // lines are refreshed too.
    commandHash = ~commandHash;
}

// Returns whether the member exists, not whether a sheet was opened: with an overlay already open
// it changes nothing and still returns true, so kSheetAndSelect goes on to select the member. The
// sheet gets its character before it is opened.
bool CCombatHUD::ShowCharacterSheet(uint32_t member)
{
    Logic::Kv::CPlayerSquad* squad = CurrentSquad();
    CPlayerControl* control = squad != nullptr ? squad->GetMember(member) : nullptr;
    if (control == nullptr)
        return false;
    if (OverlayOpen())
        return true;
    if (auto* sheet = dynamic_cast<CPlayerCharacter*>(desktop.GetOverlay(CDesktop::kCharacter)))
        sheet->ShowCharacter(&control->GetPlayer().GetCharacter(), control->GetPlayer().GetPosition());
    desktop.OpenOverlay(CDesktop::kCharacter);
    return true;
}

// Flips the setting and tells the squad selector; the lines themselves appear or vanish at the
// next RefreshCommandLines, and appear in plan mode alone.
void CCombatHUD::ToggleCommandLines()
{
    commandLinesEnabled = !commandLinesEnabled;
    squadSelector->SetCommandLinesShown(commandLinesEnabled);
}

// Returns true for each command it knows, even when there was no squad, control or game to act on;
// the rest go to CModule. The meaning of parameter depends on the command: a member slot for most
// that use it, a marker index for kFocusMarker.
bool CCombatHUD::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    Game::Kv::CPlayerControlMouse* mouse = Mouse();
    const auto forTargets = [this](auto&& order) {
        for (CPlayerControl* target : CommandTargets())
            order(*target);
    };
    switch (command) {
    case kStanceAiming:
    case kStanceStanding:
    case kStanceDucked:
    case kStanceProne: {
        // kStanceProne gives stance 0, and a command numbered n below it gives stance n. The four
        // command ids must therefore run opposite to the stance numbers.
        const int32_t stance = int32_t(kStanceProne - command);
        forTargets([stance](CPlayerControl& c) { c.PushTakeStanceCommand(stance); });
        return true;
    }
    case kHandSlot0:
    case kHandSlot1:
        // Selecting moves the focus, so CurrentControl is read afterwards and the order goes to
        // whoever holds the focus then.
        SelectMember(parameter);
        if (CPlayerControl* current = CurrentControl())
            ActivateQuickbarSlot(command == kHandSlot0 ? 0 : 1, *current, false);
        return true;
    case kReloadMember:
        SelectMember(parameter);
        if (CPlayerControl* current = CurrentControl()) {
            if (CPlayerQuickbar* bar = FindQuickbar(*current))
                bar->ClearSlotSelection();
            ReloadCheck(*current);
            if (mouse != nullptr)
                mouse->armedAction = 0;
        }
        return true;
    case kArmAction10:
    case kArmAction15:
        if (mouse != nullptr)
            mouse->armedAction = command == kArmAction10 ? 10 : 15;
        return true;
    case kToggleGuard:
        // The focused control is toggled first and the other targets are then brought to its new
        // state, so a mixed group ends up alike. If the focused one was off and another on, both
        // end on; a plain toggle of each would swap them.
        if (CPlayerControl* current = CurrentControl()) {
            current->ToggleGuard();
            const bool guard = current->GetPlayer().GetGuardWhenIdle();
            forTargets([guard](CPlayerControl& c) {
                if (c.GetPlayer().GetGuardWhenIdle() != guard)
                    c.ToggleGuard();
            });
        }
        return true;
    case kFireSingle:
    case kFireBurst:
    case kFireAuto: {
        // kFireSingle gives mode 0 and the others their distance from it, so the ids must follow
        // the order of the fire modes.
        const int32_t mode = int32_t(command - kFireSingle);
        forTargets([mode](CPlayerControl& c) { c.PushSetFireModeCommand(mode); });
        return true;
    }
    case kCancelLast:
    case kCancelAll:
        CancelCommands(parameter, command == kCancelAll);
        return true;
    case kCancelEveryone:
        for (uint32_t i = 0; i < kSlots; ++i)
            CancelCommands(i, true);
        return true;
    case kHalt:
        // The queue is emptied before the running command is cancelled, so nothing but equipment
        // changes is left to follow it.
        forTargets([](CPlayerControl& c) {
            c.ClearQueueKeepEquipment();
            c.CancelCurrentCommand();
        });
        return true;
    case kToggleRoofs:
        if (mouse != nullptr)
            mouse->groupHiding = mouse->groupHiding != 0 ? 0 : 1;
        return true;
    case kPreviousSquad:
    case kNextSquad: {
        Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
        if (mouse == nullptr || rules == nullptr)
            return true;
        const int32_t count = int32_t(rules->GetControls().GetSquadManager().GetSquadCount());
        if (count <= 0)
            return true;
        // Going back is written as count - 1 steps forward, which keeps the sum from turning
        // negative. With four squads, previous from 0 gives (0 + 3) % 4 = 3, and next from 3 gives
        // 0. The count check above prevents a division by zero.
        const int32_t step = command == kPreviousSquad ? count - 1 : 1;
        mouse->SetCurrentSquadIndex((mouse->GetCurrentSquadIndex() + step) % count);
        return true;
    }
    case kFocusMarker:
        if (const CCombatMarkerItemWindow* marker = markerWindow->GetMarker(parameter);
            marker != nullptr && game != nullptr)
            game->GetStrategyCamera().SetFocusPoint(marker->worldPosition, true);
        return true;
    case kReload:
        forTargets([this](CPlayerControl& c) { ReloadCheck(c); });
        if (mouse != nullptr)
            mouse->armedAction = 0;
        return true;
    case kCharacterSheet: {
        CPlayerControl* current = CurrentControl();
        CPlayerQuickbar* bar = current != nullptr ? FindQuickbar(*current) : nullptr;
        // Without a quickbar for the focused control, the sheet falls back to member 0.
        ShowCharacterSheet(bar != nullptr ? uint32_t(bar->GetSlotIndex()) : 0);
        return true;
    }
    case kStanceUp:
        // Members already at the highest stance get no command, so repeated presses do not fill
        // the queue; kStanceDown does the same at the lowest.
        forTargets([](CPlayerControl& c) {
            if (c.GetPlayer().GetStance() < Logic::Kv::CPlayer::STANCE_AIMING)
                c.PushRaiseStanceCommand();
        });
        return true;
    case kStanceDown:
        forTargets([](CPlayerControl& c) {
            if (c.GetPlayer().GetStance() > Logic::Kv::CPlayer::STANCE_PRONE)
                c.PushLowerStanceCommand();
        });
        return true;
    case kCurrentHandSlot1:
    case kCurrentHandSlot0: {
        // Acts on the focused control's own slot and ignores parameter, unlike kHandSlot0 and
        // kHandSlot1. The slot is passed on as chosen by key.
        CPlayerControl* current = CurrentControl();
        CPlayerQuickbar* bar = current != nullptr ? FindQuickbar(*current) : nullptr;
        if (bar == nullptr)
            return true;
        SelectMember(uint32_t(bar->GetSlotIndex()));
        if (CPlayerControl* now = CurrentControl())
            ActivateQuickbarSlot(command == kCurrentHandSlot1 ? 1 : 0, *now, true);
        return true;
    }
    case kCurrentCancelLast:
    case kCurrentCancelAll: {
        // The focused control's quickbar supplies the member number that kCancelLast and
        // kCancelAll receive as parameter.
        CPlayerControl* current = CurrentControl();
        CPlayerQuickbar* bar = current != nullptr ? FindQuickbar(*current) : nullptr;
        if (bar != nullptr)
            CancelCommands(uint32_t(bar->GetSlotIndex()), command == kCurrentCancelAll);
        return true;
    }
    case kToggleCommandLines:
        ToggleCommandLines();
        return true;
    case kSheetAndSelect:
        if (ShowCharacterSheet(parameter))
            SelectMember(parameter);
        return true;
    default:
        return CModule::HandleCommand(secondary, command, parameter);
    }
}

}  // namespace Client::Interface
