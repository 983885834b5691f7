/*
 * Runs the strategic map screen: a module that reacts to being shown, drawn and uncovered, and a
 * window that holds the satellite view, the detail windows, the squad list and the event log.
 * Input arrives as polled keys in Update and as commands in HandleCommand. Both can change the
 * satellite's selection, and FollowSelection turns a changed selection into the matching detail
 * window. The world is fetched through GetWorld at each use and may be null. Showing the module
 * frames the player's squads, and closing the character sheet applies its changes to the
 * characters.
 */
#include "interface/StrategicMap.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "input/CntrlMain.h"
#include "interface/EventLog.h"
#include "interface/GlobalStatusBar.h"
#include "interface/OverlayWindow.h"
#include "interface/PlayerCharacter.h"
#include "interface/StrategicMapObjects.h"
#include "interface/StrategicMapSatellite.h"
#include "interface/StrategicMapSquads.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace Client::Interface {

namespace {

const char* const kElementNames[] = {"MAIN_TimeProgression", "MAIN_TimePause", "MAIN_TimeNormal",
                                     "MAIN_TimeFaster",      "MAIN_TimeFastest", "MAIN_PathDirect",
                                     "MAIN_PathFast"};
const char* const kMoneyNames[] = {"MAIN_TotalBalance", "MAIN_DailyIncome"};

struct SKindValue {
    int32_t kind;
    int32_t value;
};

// Searched from the front, so the order is free and the first entry for a kind counts. Kind 15 has
// no entry and yields -1.
const SKindValue kEventImages[] = {{0, 369},  {1, 373},  {2, 371},  {3, 370},  {4, 379},  {5, 374},
                                   {6, 377},  {7, 378},  {8, 376},  {9, 372},  {10, 375}, {11, 380},
                                   {12, 414}, {13, 416}, {14, 417}, {16, 415}};
// Message 0 is a real one, so callers must test for a negative result, not for zero. Kinds without
// a pair, such as 4 and 6, stay silent.
const SKindValue kNarratorMessages[] = {{10, 0}, {9, 1}, {8, 2}, {1, 3}, {3, 4}, {5, 6}, {12, 7}, {2, 8}};

int32_t Lookup(const SKindValue* begin, const SKindValue* end, int32_t kind)
{
    const SKindValue* found = std::find_if(begin, end, [kind](const SKindValue& e) { return e.kind == kind; });
    return found != end ? found->value : -1;
}

// Far outside the map's 2880 units, so the first active object replaces all the starting limits in
// CentreOnObjects.
constexpr float kFarAway = 1000000.0f;
// The world map's side in units: what a zoom of 1 shows across.
constexpr float kMapUnits = 2880.0f;
// Where the view looks before anything is centred, as fractions of the map.
const CMatVector2 kStartCentre(0.314f, 0.076f);

// Accepts null, which the callers rely on when nothing is selected.
bool IsPlayerSquad(const Logic::Kv::CWorldObject* object)
{
    return object != nullptr && object->GetKind() == Logic::Kv::CWorldObject::KIND_PLAYER_SQUAD;
}

}  // namespace

// --- main window ----------------------------------------------------------------------

CStrategicMapWindow::CStrategicMapWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kElementNames, uint32_t(std::size(kElementNames))),
      moneyElements(kMoneyNames, uint32_t(std::size(kMoneyNames)))
{
    const int16_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    const int16_t W = int16_t(rect.right - rect.left);

    statusBar = new CGlobal(desktop);
    AddChild(statusBar);

    satellite = new CStrategicMapSatellite(desktop, rect, game, CStrategicMapSatellite::kStrategicMapBits);
    satellite->SetZoom(kStartZoom);
    satellite->SetCentre(kStartCentre);

    // Shares the bottom right corner with the squad window, so the two would overlap. Both start
    // hidden, and FollowSelection opens at most one of them.
    locationWindow = new CStrategicMapLocationWindow(
        desktop, SUIRect{int16_t(R - 488), int16_t(B - 216), int16_t(R - 12), int16_t(B - 12)}, game);
    AddChild(locationWindow);
    SetVisible(locationWindow, false);

    squadWindow = new CStrategicMapSquadWindow(
        desktop, SUIRect{int16_t(R - 228), int16_t(B - 464), int16_t(R - 12), int16_t(B - 12)}, game);
    AddChild(squadWindow);
    SetVisible(squadWindow, false);

    // kSquadListRect is relative to the window's corner and is moved by L and T here.
    squadList = new CStrategicMapSquadListWindow(
        desktop,
        SUIRect{int16_t(L + kSquadListRect.left), int16_t(T + kSquadListRect.top), int16_t(L + kSquadListRect.right),
                int16_t(T + kSquadListRect.bottom)},
        game);
    AddChild(squadList);

    // The window itself is the visitor, and its bound hooks fill elements and moneyElements, which
    // the initialiser list has already built. Without a template set both tables stay unbound.
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayer);

    AddChild(satellite);

    for (const auto& [name, top, bottom] : {std::tuple{"Background_CHUD_Options_Map", 0, 36},
                                            std::tuple{"Background_CHUD_Border_Hor", 36, 38}}) {
        // A template set without the strip's font output shows none.
        CUIFontOutput* output = desktop.GetFontOutput(name);
        if (output == nullptr) {
            BaseLog(std::string("interface: no font output \"") + name + "\"; the strategic map shows no strip");
            continue;
        }
        auto* strip = new CUIWindowImageView(SUIRect{0, int16_t(top), W, int16_t(bottom)}, output);
        strip->flags |= WF_PASSIVE;
        strip->layer = kBackgroundLayer;
        AddChild(strip);
    }

    eventLog = new CEventLog(desktop, SUIRect{int16_t(R - 500), int16_t(T + 46), R, int16_t(T + 246)});
    AddChild(eventLog);
}

CStrategicMapWindow::~CStrategicMapWindow() = default;

// A name is offered to the money table only when the main table does not take it; OnButtonBound
// follows the same order.
void CStrategicMapWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    if (!elements.Bind(name, element))
        moneyElements.Bind(name, element);
}

void CStrategicMapWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    if (!elements.BindButton(name, button))
        moneyElements.BindButton(name, button);
}

// Null when there is no game, no rules system or no world. Callers test the result each time and
// do not store it between frames.
Logic::Kv::CWorld* CStrategicMapWindow::GetWorld() const
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

int32_t CStrategicMapWindow::EventImage(int32_t kind)
{
    return Lookup(std::begin(kEventImages), std::end(kEventImages), kind);
}

int32_t CStrategicMapWindow::NarratorMessage(int32_t type)
{
    return Lookup(std::begin(kNarratorMessages), std::end(kNarratorMessages), type);
}

// World events are logged under category 1 or 2; category 0 is what PostEvent uses for its own
// entries.
int32_t CStrategicMapWindow::EventCategory(int32_t type)
{
    switch (type) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 12:
        return 2;
    default:
        return 1;
    }
}

// Lights the button whose speed equals the world's current one. The loop needs the slots from
// kPause to kFastest to be consecutive and to index kButtonSpeeds. A speed that matches no button,
// or a missing world, leaves them all unlit.
void CStrategicMapWindow::RefreshTimeButtons()
{
    const Logic::Kv::CWorld* world = GetWorld();
    const uint32_t speed = world != nullptr ? world->GetTimeCompression() : 0;
    for (uint32_t slot = kPause; slot <= kFastest; ++slot)
        elements.SetHighlighted(slot, world != nullptr && speed == kButtonSpeeds[slot]);
}

// Update calls this each frame, which is why the path commands only have to set pathMode.
void CStrategicMapWindow::RefreshPathButtons()
{
    elements.SetHighlighted(kPathDirect, satellite->pathMode == 0);
    elements.SetHighlighted(kPathFast, satellite->pathMode == 1);
}

void CStrategicMapWindow::OnVisibilityChanged(bool shown)
{
    CUIWindow::OnVisibilityChanged(shown);
    if (shown) {
        RefreshTimeButtons();
        RefreshPathButtons();
    } else {
        // Hiding the map lets go of the selection and of the squad window's squad. lastSelection
        // stays as it was, so the next FollowSelection sees the change and hides the detail
        // windows.
        satellite->ClearSelection();
        squadWindow->SetSquad(nullptr);
    }
}

void CStrategicMapWindow::UpdateStatus()
{
    Logic::Kv::CWorld* world = GetWorld();
    if (world == nullptr)
        return;
    UpdateMoneyCounter(moneyElements, money, *world);
    // No test of game is needed here, since GetWorld returns a world only when there is a game.
    statusBar->UpdateStatus(game->GetKvLogicSystem());
}

void CStrategicMapWindow::PostEvent(int32_t kind, const std::u16string& name)
{
    // The kind is an offset from kMessageText into the main text table, and the text found there
    // is the format that receives the name.
    std::u16string text =
        BaseFormat(std::u16string_view(desktop.GetText(CDesktop::kMainText, uint32_t(int32_t(kMessageText) + kind))),
                   name);
    // Leaves one unit of kMessageUnits free, as for a terminator.
    if (text.size() > kMessageUnits - 1)
        text.resize(kMessageUnits - 1);
    eventLog->AddEntry(uint32_t(EventImage(kind)), text, 0);
}

// Frames the active objects by their bounding box and skips null and inactive ones. The centre is
// the middle of the box, not the average position, so several squads close together do not pull
// the view away from a distant one. An empty list leaves the view alone.
void CStrategicMapWindow::CentreOnObjects(const std::vector<const Logic::Kv::CWorldObject*>& objects)
{
    if (objects.empty())
        return;
    CMatVector2 low(kFarAway, kFarAway), high(-kFarAway, -kFarAway);
    for (const Logic::Kv::CWorldObject* object : objects) {
        if (object == nullptr || !object->IsActive())
            continue;
        const CMatVector2& p = object->GetPosition();
        low.x = std::min(low.x, p.x);
        low.y = std::min(low.y, p.y);
        high.x = std::max(high.x, p.x);
        high.y = std::max(high.y, p.y);
    }
    // The factor 1.5 leaves a margin around the longer side. A spread of 400 by 100 gives a size
    // of 600 and a zoom of 2880 / 600 = 4.8, unless kMinFrameSize is larger. A lone object has a
    // box of size 0, so there kMinFrameSize alone decides the zoom.
    const float size = std::max(1.5f * std::max(std::fabs(high.x - low.x), std::fabs(high.y - low.y)), kMinFrameSize);
    satellite->SetZoom(kMapUnits / size);
    satellite->SetCentre(CMatVector2((low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f));
}

void CStrategicMapWindow::ScrollAndKeys(CUIControls& input, float dt)
{
    // An overlay keeps the keys to itself, also in the frame the desktop
    // closes it on Escape (it disarms the back key then).
    if (input.device == nullptr || input.backKeyArmed == 0 || desktop.GetOpenOverlay() != nullptr)
        return;
    const auto held = [&input](uint32_t a, uint32_t b) { return input.KeyState(a) > 0 || input.KeyState(b) > 0; };
    // Dividing by the zoom keeps the scroll speed steady on screen: at zoom 4 a step covers a
    // quarter of the map distance it covers at zoom 1. Multiplying by dt makes it independent of
    // the frame rate.
    const float step = kScrollSpeed * dt * satellite->extent.x / satellite->zoom;
    CMatVector2 offset(0.0f, 0.0f);
    if (held(kKeyUp, kKeyW))
        offset.y -= step;
    if (held(kKeyDown, kKeyS))
        offset.y += step;
    if (held(kKeyRight, kKeyD))
        offset.x += step;
    if (held(kKeyLeft, kKeyA))
        offset.x -= step;
    // Offsets add to the target centre, not to the centre currently shown, so steps are not lost
    // while the view is still moving. Opposite keys cancel out.
    satellite->SetCentre(CMatVector2(satellite->targetCentre.x + offset.x, satellite->targetCentre.y + offset.y));

    // The windows are hidden here directly, so Escape closes them even when the selection was
    // already empty and FollowSelection would see no change.
    if (input.KeyState(kKeyEscape) < 0) {
        satellite->ClearSelection();
        SetVisible(squadWindow, false);
        SetVisible(locationWindow, false);
        desktop.PlaySound(kClearSound);
    }

    // Digits 1 to 9 stand for squad ids 0 to 8, not for places in the list, so a key keeps its
    // squad when others disappear. Only the lowest digit in state 1 is handled in a frame.
    for (uint32_t digit = 1; digit <= 9; ++digit) {
        if (input.KeyState(kDigitKey1 + digit - 1) != 1)
            continue;
        const Logic::Kv::CWorld* world = GetWorld();
        if (world == nullptr)
            break;
        const int32_t id = int32_t(digit) - 1;
        for (const auto& squad : world->GetTroopManager().GetPlayerSquads()) {
            if (squad->GetId() != id)
                continue;
            // SelectObject takes an index into the object layer, not a squad id, hence the lookup;
            // a negative index means the layer does not hold the squad, and the selection stays.
            const int32_t index = satellite->GetObjectLayer().FindSquadIndex(id);
            if (index >= 0)
                satellite->SelectObject(index);
            break;
        }
        break;
    }
}

void CStrategicMapWindow::ShowTime()
{
    const Logic::Kv::CWorld* world = GetWorld();
    if (world == nullptr)
        return;
    // A compression of 0 means paused and shows the pause text; a speed of 4 shows "4 x".
    const uint32_t speed = world->GetTimeCompression();
    if (speed != 0)
        elements.SetText(kTimeText, BaseFormat(std::u16string_view(u"%u x"), speed));
    else
        elements.SetText(kTimeText, desktop.GetText(CDesktop::kMainText, kPausedText));
}

// Compares the satellite's selection with the one handled last and rebuilds the detail windows
// only when it differs. Other code can therefore change the selection freely without opening or
// closing windows itself.
void CStrategicMapWindow::FollowSelection()
{
    // An object that has become inactive is dropped before the comparison, so its window closes in
    // this same call.
    if (satellite->selected != nullptr && !satellite->selected->IsActive())
        satellite->ClearSelection();
    const Logic::Kv::CWorldObject* selection = satellite->selected;
    if (selection == lastSelection)
        return;
    desktop.PlaySound(kSelectSound);
    SetVisible(squadWindow, false);
    SetVisible(locationWindow, false);
    squadList->SetSelectedSquad(nullptr);
    // Recorded before the early return below; otherwise a cleared selection would count as a
    // change, and play the sound, on every frame.
    lastSelection = selection;
    Logic::Kv::CWorld* world = GetWorld();
    if (selection == nullptr || world == nullptr)
        return;
    if (selection->GetKind() == Logic::Kv::CWorldObject::KIND_LOCATION) {
        // The selection is held as a const base object, so the location is fetched again from the
        // world by kind and id to get the type the window needs. If that fails, both windows stay
        // closed.
        auto* location = dynamic_cast<Logic::Kv::CWorldObjectLocation*>(
            world->GetWorldObject(Logic::Kv::CWorldObject::KIND_LOCATION, selection->GetId()));
        if (location != nullptr) {
            locationWindow->SetLocation(location);
            SetVisible(locationWindow, true);
        }
    } else if (IsPlayerSquad(selection)) {
        Logic::Kv::CWorldObjectPlayerSquad* squad = world->GetTroopManager().GetPlayerSquad(selection->GetId());
        if (squad != nullptr) {
            squadWindow->SetSquad(squad);
            SetVisible(squadWindow, true);
            squadList->SetSelectedSquad(squad);
        }
    }
}

// Turns the world's new events into log lines and, for some kinds, narrator messages. The event's
// kind selects the format and its id the location name put into it.
void CStrategicMapWindow::LogWorldEvents()
{
    Logic::Kv::CWorld* world = GetWorld();
    if (world == nullptr)
        return;
    for (const Logic::Kv::SWorldEvent& event : world->GetEventLog().TakeEvents()) {
        // Formats come from the text tables: never handed to a printf-family
        // function, and a stray specifier shows as it is written.
        const std::u16string format =
            desktop.GetText(CDesktop::kMainText, uint32_t(int32_t(kEventText) + event.kind));
        const std::u16string name =
            desktop.GetText(CDesktop::kMainText, uint32_t(int32_t(kLocationNameText) + event.id));
        std::u16string text = BaseFormat(std::u16string_view(format), name);
        if (text.size() > kEventUnits - 1)
            text.resize(kEventUnits - 1);
        // These entries carry no image number from the table: -1 is passed, the same value
        // EventImage gives for an unknown kind.
        eventLog->AddEntry(uint32_t(-1), text, EventCategory(event.kind));
        // A negative number means that the kind has no narrator message; the log line is written
        // either way.
        const int32_t message = NarratorMessage(event.kind);
        if (message >= 0 && game != nullptr && game->GetAudioManager() != nullptr)
            game->GetAudioManager()->Narrator().PlayMessage(message);
    }
}

bool CStrategicMapWindow::Update(CUIControls& input, float dt)
{
    frameTime = dt;
    // The log gets no elapsed time while an overlay is open, so its clock stands still behind it.
    eventLog->Update(desktop.GetOpenOverlay() != nullptr ? 0.0f : dt);
    ScrollAndKeys(input, dt);
    ShowTime();
    RefreshPathButtons();
    // Comes after the keys, so a squad picked by digit gets its window in the same frame. A
    // selection changed later than this is picked up on the next update.
    FollowSelection();
    LogWorldEvents();
    return CUIWindow::Update(input, dt);
}

// Opens the character sheet for the first living member of the selected player squad, or of the
// first squad in the list when something else or nothing is selected. If no member qualifies,
// nothing opens and no sound plays.
void CStrategicMapWindow::OpenSheet()
{
    Logic::Kv::CWorld* world = GetWorld();
    if (world == nullptr)
        return;
    Logic::Kv::CWorldTroopManager& troops = world->GetTroopManager();
    const Logic::Kv::CWorldObjectPlayerSquad* squad = nullptr;
    if (IsPlayerSquad(satellite->selected))
        squad = troops.GetPlayerSquad(satellite->selected->GetId());
    else if (!troops.GetPlayerSquads().empty())
        squad = troops.GetPlayerSquads().front().get();
    if (squad == nullptr)
        return;
    for (Logic::Kv::CWorldObjectPlayer* member : squad->GetMembers()) {
        Logic::Kv::CWorldCharacter* character = member != nullptr ? member->GetCharacter() : nullptr;
        if (character == nullptr || character->HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD))
            continue;
        desktop.PlaySound(kSelectSound);
        // The character is handed over before the overlay opens, so the sheet does not come up
        // with the previous one.
        if (auto* sheet = dynamic_cast<CPlayerCharacter*>(desktop.GetOverlay(CDesktop::kCharacter)))
            sheet->ShowCharacter(character, CMatVector3(0.0f, 0.0f, 0.0f));
        desktop.OpenOverlay(CDesktop::kCharacter);
        return;
    }
}

bool CStrategicMapWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    Logic::Kv::CWorld* world = GetWorld();
    // The buttons are refreshed at once, because Update does not refresh the speed buttons as it
    // does the path buttons.
    const auto setSpeed = [&](uint32_t speed) {
        if (world != nullptr)
            world->SetTimeCompression(speed);
        RefreshTimeButtons();
    };
    // Reads the parameter as a squad id; kObjectClicked instead reads it as an object index on the
    // satellite.
    const auto playerSquad = [&]() -> Logic::Kv::CWorldObjectPlayerSquad* {
        return world != nullptr ? world->GetTroopManager().GetPlayerSquad(int32_t(parameter)) : nullptr;
    };
    switch (command) {
    case kOpenSheet:
        OpenSheet();
        return true;
    case kSlowDown:
        if (world != nullptr)
            world->DecreaseTimeCompression();
        return true;
    case kSpeedUp:
        if (world != nullptr)
            world->IncreaseTimeCompression();
        return true;
    case kTogglePause:
        if (world != nullptr)
            world->TogglePause();
        RefreshTimeButtons();
        return true;
    case kSpeedNormal:
        setSpeed(kButtonSpeeds[kNormal]);
        return true;
    case kSpeedFaster:
        setSpeed(kButtonSpeeds[kFaster]);
        return true;
    case kSpeedFastest:
        setSpeed(kButtonSpeeds[kFastest]);
        return true;
    case kPathModeDirect:
        satellite->pathMode = 0;
        return true;
    case kPathModeFast:
        satellite->pathMode = 1;
        return true;
    case kCloseLocation:
    case kCloseSquad:
        // Only the location window is hidden here. The squad window follows when the next
        // FollowSelection finds the selection gone.
        satellite->ClearSelection();
        SetVisible(locationWindow, false);
        return true;
    case kObjectClicked:
        // A secondary click sends the selected squad to the clicked object, and a primary click
        // selects that object. The kind test limits orders to the player's squads, since the cast
        // alone could also accept another kind of squad.
        if (secondary == 1) {
            auto* squad = dynamic_cast<Logic::Kv::CWorldObjectSquad*>(satellite->selected);
            Logic::Kv::CWorldObject* target = satellite->WorldObjectAt(int32_t(parameter));
            if (IsPlayerSquad(satellite->selected) && squad != nullptr && target != nullptr)
                squad->TravelTo(target, satellite->pathMode, satellite->appendFlag != 0);
        } else if (secondary == 0) {
            satellite->SelectObject(int32_t(parameter));
        }
        return true;
    case kSelectSquad:
        satellite->SelectObjectById(int32_t(parameter));
        return true;
    case kCentreSquad:
        if (const Logic::Kv::CWorldObjectPlayerSquad* squad = playerSquad())
            CentreOnObjects({squad});
        return true;
    case kDropLastLeg:
        if (Logic::Kv::CWorldObjectPlayerSquad* squad = playerSquad())
            squad->DropLastLeg();
        return true;
    // Reported as handled, so that they do not reach the base window's handler.
    case kIgnored1:
    case kIgnored2:
        return true;
    default:
        return CUIWindow::HandleCommand(secondary, command, parameter);
    }
}

// --- module -------------------------------------------------------------------------

CStrategicMap::CStrategicMap(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CModule(rect, WF_PASSIVE), desktop(desktop), game(game), window(new CStrategicMapWindow(desktop, rect, game))
{
    AddChild(window);
}

void CStrategicMap::OnVisibilityChanged(bool shown)
{
    CModule::OnVisibilityChanged(shown);
    // The window is a child with its own visibility, and its OnVisibilityChanged refreshes the
    // buttons or drops the selection.
    CUIWindow::SetVisible(window, shown);
    if (!shown)
        return;
    Logic::Kv::CWorld* world = window->GetWorld();
    if (world == nullptr)
        return;
    // Each time the map is shown, the view is framed anew around the player's squads, replacing
    // the earlier zoom and centre. With no squads the view stays where it was.
    std::vector<const Logic::Kv::CWorldObject*> squads;
    for (const auto& squad : world->GetTroopManager().GetPlayerSquads())
        squads.push_back(squad.get());
    window->CentreOnObjects(squads);
}

void CStrategicMap::UpdateModule(float /*dt*/)
{
    // The portraits are drawn in the pre-render pass: the update runs
    // outside the display's frame, where their views cannot begin.
    window->GetSatellite()->RenderOffscreen();
}

// Applies what the character sheet changed, and ignores the closing of other overlays. It goes
// through all troop entries, not just the character last shown, because changes are flagged by
// character name.
void CStrategicMap::OnOverlayClosed(uint32_t overlay)
{
    if (overlay != kCharacterOverlay)
        return;
    auto* sheet = dynamic_cast<const CPlayerCharacter*>(desktop.GetOverlay(CDesktop::kCharacter));
    Logic::Kv::CWorld* world = window->GetWorld();
    if (sheet == nullptr || world == nullptr)
        return;
    // A copy: reloading may touch the troop manager's lists.
    std::vector<Logic::Kv::CWorldObjectPlayer*> entries;
    for (const auto& entry : world->GetTroopManager().GetEntries())
        entries.push_back(entry.get());
    for (Logic::Kv::CWorldObjectPlayer* entry : entries) {
        Logic::Kv::CWorldCharacter* character = entry->GetCharacter();
        if (character == nullptr)
            continue;
        // The two flags are tested separately, so a character with both a new weapon and new
        // ammunition gets fire mode 0 and then the reload.
        if (sheet->HasChangeFlag(character->GetName(), kWeaponChanged))
            character->SetFireMode(0);
        if (sheet->HasChangeFlag(character->GetName(), kAmmunitionChanged))
            character->GetInventory().AutoReload();
    }
}

void CStrategicMap::PreRender()
{
    // Inside the display's frame, as the character sheet draws its
    // portraits.
    CStrategicMapSquadWindow& squads = *window->GetSquadWindow();
    // Marking comes first, so that the update right after it already sees the portraits as due;
    // calling this each frame keeps them moving.
    squads.MarkPortraitsForRedraw();
    squads.UpdatePreviews(desktop.GetFrameTime());
}

void CStrategicMap::UpdateMapStatus()
{
    window->UpdateStatus();
}

// The text is not the whole log line: it fills the name in the message that the type selects.
void CStrategicMap::AddEventLogEntry(int32_t type, const std::u16string& text)
{
    window->PostEvent(type, text);
}

}  // namespace Client::Interface
