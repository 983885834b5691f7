// The tutorial yard played in process as a player plays it: the main
// menu's "Tutorial" and the question's yes, then, through the mouse and
// the keys only, the camera brought close with the wheel and an edge
// marker clicked, a mercenary sent to the second one with the trade action
// armed and to the trader, a door pointed at and ordered open and the
// house's inside pointed at under its hidden roof. Each of them is kept as
// a picture, as the player sees it.
#include "DemoScenarioFixture.h"

#include "client/ClientCursor.h"
#include "game/StrategyCamera.h"
#include "game/TargetContext.h"
#include "game/Tutorial.h"
#include "interface/CharacterPreview.h"
#include "interface/CombatHUDWindows.h"
#include "interface/EventLog.h"
#include "interface/InventoryPanel.h"
#include "interface/InventorySlots.h"
#include "interface/ItemWindows.h"
#include "interface/OverlayWindow.h"
#include "interface/PlayerCommandLines.h"
#include "interface/PlayerCommandStack.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacterInventory.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisGroups.h"

namespace {

using namespace demoscenario;
using namespace Client::Interface;
using Mouse = Game::Kv::CPlayerControlMouse;
using Context = Game::Kv::CPlayerTargetContext;

constexpr int32_t kDoorIntoTheWarehouse = 100;
constexpr int32_t kDoorOpen = Logic::Kv::CCombatItemDoor::STATE_OPEN;
// The key "T", which the set's templates bind to arming the trade action.
constexpr int32_t kTradeKey = 29;
constexpr int32_t kKeyLeft = Game::Kv::CStrategyCamera::kKeyLeft, kKeyRight = Game::Kv::CStrategyCamera::kKeyRight,
                  kKeyUp = Game::Kv::CStrategyCamera::kKeyUp, kKeyDown = Game::Kv::CStrategyCamera::kKeyDown;

constexpr int32_t kDoorIntoTheBackyard = 101;
constexpr const char* kDummy = "targetdummy_shoot_d";
// The event log's picture of a mercenary out of ammunition.
constexpr uint32_t kOutOfAmmunitionImage = 376;

// A point of the yard's plan as the level holds it, turned half round.
CMatVector3 FromPlan(float x, float y, float z)
{
    return CMatVector3(ToolYardVisual::kSize - x, y, ToolYardVisual::kSize - z);
}

class DemoScenarioYardTest : public DemoScenarioTest {
protected:
    const Logic::Kv::CPlayer* Person(const std::string& name) const
    {
        if (Combat() == nullptr)
            return nullptr;
        for (const auto& [id, player] : Combat()->GetPlayers())
            if (player != nullptr && player->GetCharacter().GetName() == name)
                return player;
        return nullptr;
    }
    CMatVector3 Chest(const std::string& name) const
    {
        const Logic::Kv::CPlayer* player = Person(name);
        const CMatVector3 at = player != nullptr ? player->GetPosition() : CMatVector3(0.0f, 0.0f, 0.0f);
        return CMatVector3(at.x, at.y + 1.2f * Tools::kWorldUnitsPerMetre, at.z);
    }
    Mouse* MouseControl() const { return Game() != nullptr ? Game()->GetMouseControl() : nullptr; }
    const Context* Pointed() const { return MouseControl() != nullptr ? MouseControl()->GetTargetContext() : nullptr; }
    int32_t CursorId() const
    {
        const auto* cursor = dynamic_cast<const Client::CCursor*>(Game()->GetCursor());
        return cursor != nullptr ? cursor->GetCursorId() : -1;
    }
    std::string Focused() const
    {
        const Logic::Kv::CPlayerControl* control = MouseControl() != nullptr ? MouseControl()->GetFocusedControl() : nullptr;
        return control != nullptr ? control->GetPlayer().GetCharacter().GetName() : std::string();
    }
    Logic::Kv::CCombatItemDoor* Door(int32_t number) const
    {
        std::vector<Logic::Kv::CCombatItemDoor*> doors;
        Combat()->CollectDoors(doors);
        for (Logic::Kv::CCombatItemDoor* door : doors)
            if (door->GetObjectNumber() == number)
                return door;
        return nullptr;
    }
    // A door's leaf a little above its middle, on Viktor's side.
    CMatVector3 DoorLeaf(int32_t number = kDoorIntoTheWarehouse) const
    {
        CMatVector3 centre(0.0f, 0.0f, 0.0f), normal(1.0f, 0.0f, 0.0f);
        if (const Logic::Kv::CCombatItemDoor* door = Door(number))
            door->GetFloorCentre(centre, normal);
        const Logic::Kv::CPlayer* viktor = Person("Viktor");
        const CMatVector3 from = viktor != nullptr ? viktor->GetPosition() : centre;
        const float sign = (from.x - centre.x) * normal.x + (from.z - centre.z) * normal.z > 0.0f ? 1.0f : -1.0f;
        return CMatVector3(centre.x + sign * 0.5f * normal.x, 12.0f, centre.z + sign * 0.5f * normal.z);
    }
    // The crate of that name, where the level holds it.
    Logic::Kv::CCombatItem* Crate(const std::string& name = ToolTutorialYard::kJunkyardCrate) const
    {
        std::vector<Logic::Kv::CCombatItem*> containers;
        Combat()->CollectCombatItemsOfType(containers, Logic::Kv::COMBAT_ITEM_CONTAINER);
        for (Logic::Kv::CCombatItem* container : containers)
            if (container->GetTemplate() != nullptr && container->GetTemplate()->name == name)
                return container;
        return nullptr;
    }
    // A point on the crate's side, a little above the ground.
    CMatVector3 CrateSide() const
    {
        const Logic::Kv::CCombatItem* crate = Crate();
        const CMatVector3 at = crate != nullptr ? crate->GetPosition() : CMatVector3(0.0f, 0.0f, 0.0f);
        return CMatVector3(at.x, 2.0f, at.z);
    }
    const Logic::Kv::CVehicle* Dummy() const
    {
        return Game()->GetTutorial() != nullptr ? Game()->GetTutorial()->FindDamageTarget(kDummy) : nullptr;
    }
    // The dummy's post low down, clear of the windows along the top of
    // the screen, which take the pointer.
    CMatVector3 DummyAim() const
    {
        const Logic::Kv::CVehicle* dummy = Dummy();
        const CMatVector3 at = dummy != nullptr ? dummy->GetPosition() : CMatVector3(0.0f, 0.0f, 0.0f);
        return CMatVector3(at.x, 4.0f, at.z);
    }
    static float Across(const CMatVector3& a, const CMatVector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

    // The lines the event log took, each once, in order, with the step
    // that was running.
    void NoteLog()
    {
        CEventLog* log = Hud() != nullptr ? Hud()->GetEventLog() : nullptr;
        if (log == nullptr)
            return;
        const auto note = [this](const std::u16string& text) {
            for (const auto& [line, step] : logLines)
                if (line == text)
                    return;
            logLines.emplace_back(text, application.script.Current());
        };
        for (uint32_t i = 0; i < CEventLog::kRows; ++i)
            if (const CEventLogWindow* row = log->Row(i); row != nullptr && row->active)
                if (const CUIWindowElement* text = row->elements.Element(CEventLogWindow::kText))
                    note(text->text);
        for (const CEventLog::SEntry& entry : log->Pending())
            note(entry.text);
    }
    // The noted lines that came in while a step of the name's part ran.
    std::vector<std::u16string> LinesDuring(const std::string& part) const
    {
        std::vector<std::u16string> lines;
        for (const auto& [line, step] : logLines)
            if (step.rfind(part, 0) == 0)
                lines.push_back(line);
        return lines;
    }
    void PrintLog() const
    {
        for (const auto& [line, step] : logLines)
            std::cout << "  log: \"" << std::string(line.begin(), line.end()) << "\" during \"" << step << "\"\n";
        std::cout << "  pictures in " << PictureFolder() << "\n";
    }
    // Every step notes the log's lines as it polls.
    void NotingLog(std::vector<SStep>& steps)
    {
        for (SStep& step : steps)
            step.done = [this, done = step.done] {
                NoteLog();
                return done();
            };
    }

    // The pointer held on the point until the pointed context is the one
    // asked for, then a right click there: Viktor's order.
    std::vector<SStep> Order(const std::string& what, std::function<CMatVector3()> point,
                             std::function<bool(const Context&)> takes)
    {
        std::vector<SStep> steps;
        steps.push_back({what + ": pointed at", "its context under the pointer", 3 * kSecond,
                         [this, point](int) {
                             const SUIPoint at = Desktop()->WorldToScreenClamped(point());
                             scenario::Input()->Pointer(at.x, at.y, false, false);
                         },
                         [this, takes] {
                             const Context* context = Pointed();
                             if (context == nullptr)
                                 return false;
                             pointedKind = context->kind;
                             pointedAt = context->targetPoint;
                             return takes(*context);
                         }});
        steps.push_back({what + ": right-clicked", "the button up again", 3 * kSecond,
                         scenario::Click(AtWorld(point), true),
                         [polls = std::make_shared<int>(0)] { return ++*polls >= 3; }});
        return steps;
    }
    // The camera turned half round with Alt and the mouse, as a player
    // turns it to see what the level's far edge keeps from the view.
    // The door brought into view, pointed at, ordered open and open.
    std::vector<SStep> OpenDoor(int32_t number)
    {
        const std::string name = "door " + std::to_string(number);
        std::vector<SStep> steps{Bring(name, [this, number] { return DoorLeaf(number); }, true, 20 * kSecond)};
        for (SStep& step : Order(name, [this, number] { return DoorLeaf(number); },
                                 [this, number](const Context& context) {
                                     return context.kind == Context::KIND_USE_DOOR &&
                                            context.combatItemId == Door(number)->GetId();
                                 }))
            steps.push_back(std::move(step));
        steps.push_back({name + ": open", "the door open", 40 * kSecond, scenario::Nothing(),
                         [this, number] { return Door(number)->GetState() == kDoorOpen; }});
        return steps;
    }
    // The floor of the warehouse's far room, away from the wall the camera
    // looks over.
    static CMatVector3 WarehouseFloor() { return FromPlan(112.0f, 0.2f, 140.0f); }
    // Whether the point lies inside the warehouse's walls, under its roof.
    static bool InWarehouse(const CMatVector3& at)
    {
        const CMatVector3 a = FromPlan(61.0f, 0.0f, 121.0f), b = FromPlan(129.0f, 0.0f, 199.0f);
        return at.x > std::min(a.x, b.x) && at.x < std::max(a.x, b.x) && at.z > std::min(a.z, b.z) &&
               at.z < std::max(a.z, b.z) && at.y < ToolTutorialYard::kWallHeight;
    }

    // Whether the screen point lies in the world view, clear of the HUD's
    // panels and its action bar.
    static bool InView(const SUIPoint& at)
    {
        return at.x > 300 && at.x < int32_t(kWidth) - 80 && at.y > 60 && at.y < int32_t(kHeight) - 100;
    }
    bool Seen(const CMatVector3& point) const { return InView(Desktop()->WorldToScreenClamped(point)); }

    CCombatMarkerWindow& Markers() const { return *Hud()->GetMarkerWindow(); }
    // The shown edge marker nearest the point; none when none is shown.
    CCombatMarkerItemWindow* MarkerNear(const CMatVector3& point) const
    {
        CCombatMarkerItemWindow* best = nullptr;
        float nearest = 1e30f;
        for (uint32_t i = 0; i < uint32_t(CCombatMarkerWindow::kMarkerCount); ++i) {
            CCombatMarkerItemWindow* marker = Markers().GetMarker(i);
            if (marker == nullptr || !marker->IsVisible())
                continue;
            const float d = std::hypot(marker->worldPosition.x - point.x, marker->worldPosition.z - point.z);
            if (d < nearest) {
                nearest = d;
                best = marker;
            }
        }
        return best;
    }
    // Whether an element of the tree draws the texture.
    static bool Shows(const CUIWindow& window, const CDspTexture* texture)
    {
        for (const CUIWindow* child : window.Children()) {
            const auto* element = dynamic_cast<const CUIWindowElement*>(child);
            if (child->IsVisible() && ((element != nullptr && element->image == texture) || Shows(*child, texture)))
                return true;
        }
        return false;
    }
    // Whether both faces of the open item window are drawn: each portrait's
    // preview holds its character's model and the window shows its picture.
    bool PortraitsDrawn(uint32_t index) const
    {
        const auto* window = dynamic_cast<const CItemWindow*>(Desktop()->GetOverlay(index));
        if (window == nullptr)
            return false;
        const Client::Interface::CCharacterPreview* previews[] = {
            window->panel != nullptr ? window->panel->preview.get() : nullptr,
            window->other != nullptr ? window->other->preview.get() : nullptr, window->preview.get()};
        int32_t drawn = 0;
        for (const Client::Interface::CCharacterPreview* preview : previews) {
            if (preview == nullptr)
                continue;
            if (preview->model == nullptr || !Shows(*window, preview->GetTexture()))
                return false;
            ++drawn;
        }
        return drawn == 2;
    }
    bool OverlayShown(uint32_t index) const
    {
        const auto* overlay = dynamic_cast<const COverlayWindow*>(Desktop()->GetOverlay(index));
        return Desktop()->GetOpenOverlayIndex() == index && overlay != nullptr &&
               overlay->fader.state == CUIFader::kShown;
    }

    // The point brought into view: while it lies off the screen, the edge
    // marker nearest it clicked once the camera is at rest (the markers
    // move with it), or, for a point no one stands at, the camera panned
    // with the arrow keys until it lies in the middle; then the camera
    // left to come to rest.
    SStep Bring(const std::string& what, std::function<CMatVector3()> point, bool pan = false,
                int budget = 10 * kSecond)
    {
        struct SState {
            SUIPoint last;
            int still = 0;
            int phase = -1;
            SUIPoint at;
        };
        auto state = std::make_shared<SState>();
        return {what + ": into view", "the point in the world view, the camera at rest", budget,
                [this, point, state, pan](int) {
                    scenario::CScenarioInput* input = scenario::Input();
                    if (pan) {
                        // The arrow keys held toward the point while it
                        // lies away from the middle of the view.
                        const SUIPoint at = Desktop()->WorldToScreenClamped(point());
                        input->keyDown[kKeyLeft] = at.x < 560;
                        input->keyDown[kKeyRight] = at.x > 900;
                        input->keyDown[kKeyUp] = at.y < 200;
                        input->keyDown[kKeyDown] = at.y > 460;
                        return;
                    }
                    if (state->phase < 0) {
                        if (state->still < 3 || Seen(point()))
                            return;
                        CCombatMarkerItemWindow* marker = MarkerNear(point());
                        if (marker == nullptr)
                            return;
                        state->at = scenario::Centre(marker->rect);
                        state->phase = 0;
                    }
                    input->Pointer(state->at.x, state->at.y, state->phase == 1);
                    if (++state->phase == 3)
                        state->phase = -1;
                },
                [this, point, state, pan] {
                    const SUIPoint at = Desktop()->WorldToScreenClamped(point());
                    state->still = at.x == state->last.x && at.y == state->last.y ? state->still + 1 : 0;
                    broughtTo = at;
                    state->last = at;
                    const bool middle = !pan || (at.x >= 560 && at.x <= 900 && at.y >= 200 && at.y <= 460);
                    if (!(state->phase < 0 && Seen(point()) && middle && state->still >= 3))
                        return false;
                    for (int32_t key : {kKeyLeft, kKeyRight, kKeyUp, kKeyDown})
                        scenario::Input()->keyDown[key] = false;
                    return true;
                }};
    }
    // The frame after the step's end kept as the player sees it. The
    // frame tests compare the windows with the reference renderer; here
    // they are only kept, to be looked at.
    SStep Kept(SStep step, const std::string& picture)
    {
        step.done = [this, done = step.done, picture] {
            if (!done())
                return false;
            application.shownFrame = picture;
            return true;
        };
        return step;
    }
    SStep SelectFirst()
    {
        return {"Viktor selected", "Viktor focused by key 1", 3 * kSecond, scenario::Tap(Mouse::kKeyFirstNumber),
                [this] { return Focused() == "Viktor"; }};
    }
    // The person right-clicked at the chest; the overlay open and shown.
    std::vector<SStep> Visit(const std::string& name, uint32_t overlay, const std::string& screen,
                             const std::string& close, bool armTrade = false)
    {
        std::vector<SStep> steps;
        steps.push_back(SelectFirst());
        steps.push_back(Bring(name, [this, name] { return Chest(name); }));
        // A fellow mercenary takes the trade action, armed with its key.
        if (armTrade)
            steps.push_back({screen + ": trade armed", "the trade action armed", 3 * kSecond, scenario::Tap(kTradeKey),
                             [this] { return MouseControl()->armedAction == Context::KIND_TRADE; }});
        steps.push_back(Kept({screen + ": " + name + " right-clicked", "overlay " + std::to_string(overlay) + " shown",
                              20 * kSecond, scenario::Click(AtWorld([this, name] { return Chest(name); }), true),
                              [this, overlay] { return OverlayShown(overlay); }},
                             screen));
        steps.push_back({screen + ": portraits", "both faces drawn with their models", 3 * kSecond,
                         scenario::Nothing(), [this, overlay] { return PortraitsDrawn(overlay); }});
        steps.push_back({screen + ": closed", "no overlay", 5 * kSecond, ClickNamed(close),
                         [this] { return Desktop()->GetOpenOverlayIndex() == CDesktop::kNoOverlay; }});
        return steps;
    }

    // The tutorial from the main menu: its question answered yes, the yard
    // under the combat HUD.
    std::vector<SStep> IntoTheYard()
    {
        std::vector<SStep> steps{MainMenuStep(20 * kSecond)};
        steps.back().screen.clear();
        // The question takes no click while it fades in: its yes is
        // clicked once it has been up for half a second.
        steps.push_back({"tutorial: the question", "its yes shown for half a second", 5 * kSecond,
                         ClickNamed("MAIN_PlayTutorial"), [this, up = std::make_shared<int>(0)] {
                             *up = Named("CONFIRM_Yes")().has_value() ? *up + 1 : 0;
                             return *up > kSecond / 2;
                         }});
        steps.push_back({"tutorial: yes", "module 1 over \"tutorial.lvl\", the fade gone", 60 * kSecond,
                         ClickNamed("CONFIRM_Yes"),
                         [this] {
                             return Desktop()->GetCurrentModule() == CDesktop::kCombatHUD &&
                                    Game()->GetLevel() != nullptr && Combat() != nullptr &&
                                    Game()->GetTutorial() != nullptr &&
                                    System()->GetFade().state == Client::CFadeQuad::kOff && !PostEffectsShown();
                         }});
        steps.back() = Kept(steps.back(), "yard");
        // Time runs, as the orders below want it to.
        steps.push_back({"plan mode off", "plan mode off", 3 * kSecond, scenario::Tap(int32_t(CCombatHUD::kPlanModeKey)),
                         [this] { return Game()->planMode == 0; }});
        return steps;
    }


    // The shown icon of the command kind on the member's command line.
    const CPlayerCommandLineElement* LineIcon(uint32_t member, int32_t kind) const
    {
        const CPlayerCommandLine* line = Hud()->GetCommandLines()->GetLine(member);
        for (uint32_t j = 0; line != nullptr && j < CPlayerCommandLine::kElements; ++j) {
            const CPlayerCommandLineElement* icon = line->GetElement(j);
            if (icon->IsVisible() && icon->shown.kind == kind)
                return icon;
        }
        return nullptr;
    }
    // The member's goto queued, its icon on the line and a stack over the
    // goto's end.
    bool GotoShown(uint32_t member) const
    {
        const std::vector<const Logic::Kv::CPlayerControl*> members = Members();
        if (member >= members.size() || members[member]->GetQueue().empty() ||
            members[member]->GetQueue().back().kind != Logic::Kv::CPlayerCommand::Goto ||
            LineIcon(member, Logic::Kv::CPlayerCommand::Goto) == nullptr)
            return false;
        for (const CPlayerCommandStackElement* stack : Hud()->GetCommandStack()->GetElements())
            if (stack->IsVisible() && stack->parameter == member)
                return true;
        return false;
    }
    // The one member's goto icon carried onto the other's, the primary
    // button held, and let go there.
    std::function<void(int)> DragGoto(uint32_t from, uint32_t to)
    {
        return [this, from, to](int frame) {
            const CPlayerCommandLineElement* a = LineIcon(from, Logic::Kv::CPlayerCommand::Goto);
            const CPlayerCommandLineElement* b = LineIcon(to, Logic::Kv::CPlayerCommand::Goto);
            if (a == nullptr || b == nullptr || frame > 8)
                return;
            const SUIPoint p = scenario::Centre(a->rect), q = scenario::Centre(b->rect);
            const int part = frame <= 1 ? 0 : frame == 2 ? 1 : 2;
            scenario::Input()->Pointer((p.x * (2 - part) + q.x * part) / 2, (p.y * (2 - part) + q.y * part) / 2,
                                       frame >= 1 && frame <= 4);
        };
    }
    // What the steps saw.
    std::vector<size_t> queued;  // Viktor's and Lena's queues as they were linked
    CMatVector3 markerClicked{0.0f, 0.0f, 0.0f};
    CMatVector3 focusAfterMarker{0.0f, 0.0f, 0.0f};
    int32_t doorCursor = -1, doorContext = -1, doorItem = -1;
    int32_t doorCommand = -1;
    uint8_t roofThrough = 0;
    CMatVector3 roofPoint{0.0f, 0.0f, 0.0f};
    std::vector<std::string> hiddenGroups;
    std::vector<std::pair<std::u16string, std::string>> logLines;
    int32_t pointedKind = -1, viktorId = -1;
    SUIPoint broughtTo{};
    CMatVector3 pointedAt{0.0f, 0.0f, 0.0f};
    int32_t dummyHealth = -1, dummyMost = -1;
    std::vector<int32_t> dummyAttackers;
    std::vector<int16_t> lootShown;
    bool dummyFound = false;
    SUIPoint dummyOnScreen{};
};

TEST_F(DemoScenarioYardTest, MarkerExchangeTradeDoorAndHiddenRoofAnswerTheMouseAndKeysInTheYard)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    std::vector<SStep> steps = IntoTheYard();

    // The wheel brings the camera close: people beyond the screen's edge
    // get their markers. One of them clicked: the camera goes to its
    // character.
    steps.push_back({"zoomed in", "an edge marker shown", 5 * kSecond,
                     [](int frame) {
                         scenario::Input()->Pointer(int32_t(kWidth) / 2, 260);
                         scenario::Input()->wheel = frame % 2 == 0 && frame < 60 ? 1 : 0;
                     },
                     [this] { return MarkerNear(FromPlan(0.0f, 0.0f, 0.0f)) != nullptr; }});
    steps.push_back(Kept({"edge marker", "the camera over the marker's character", 5 * kSecond,
                     scenario::Click([this]() -> std::optional<SUIPoint> {
                         CCombatMarkerItemWindow* marker = MarkerNear(FromPlan(0.0f, 0.0f, 0.0f));
                         if (marker == nullptr)
                             return std::nullopt;
                         markerClicked = marker->worldPosition;
                         return scenario::Centre(marker->rect);
                     }),
                     [this] {
                         focusAfterMarker = Game()->GetStrategyCamera().focusPoint;
                         return markerClicked.x != 0.0f &&
                                std::hypot(focusAfterMarker.x - markerClicked.x, focusAfterMarker.z - markerClicked.z) <
                                    1.0f;
                     }},
                          "edge_marker"));

    for (SStep& step : Visit("Mara", CDesktop::kExchange, "exchange", "LOOT_CloseButton", true))
        steps.push_back(std::move(step));
    for (SStep& step : Visit("Barkeep", CDesktop::kTrade, "trade", "TRADER_CloseButton"))
        steps.push_back(std::move(step));

    // The door: its cursor under the pointer, then its order.
    steps.push_back(SelectFirst());
    steps.push_back(Bring("door", [this] { return DoorLeaf(); }, true));
    steps.push_back(Kept({"door: hovered", "the door's context and cursor", 3 * kSecond,
                     [this](int) {
                         const SUIPoint at = Desktop()->WorldToScreenClamped(DoorLeaf());
                         scenario::Input()->Pointer(at.x, at.y, false, false);
                     },
                     [this] {
                         const Context* context = Pointed();
                         doorContext = context != nullptr ? context->kind : -1;
                         doorItem = context != nullptr ? context->combatItemId : -1;
                         doorCursor = CursorId();
                         return doorContext == Context::KIND_USE_DOOR &&
                                doorItem == Door(kDoorIntoTheWarehouse)->GetId() &&
                                doorCursor == Client::CCursor::kShapeIds[Mouse::CURSOR_DOOR];
                     }},
                          "door_cursor"));
    steps.push_back(Kept({"door: ordered", "Viktor's door order", 3 * kSecond,
                     scenario::Click(AtWorld([this] { return DoorLeaf(); }), true),
                     // The order comes with the press; the step ends once
                     // the button is up again.
                     [this, polls = std::make_shared<int>(0)] {
                         const Logic::Kv::CPlayerControl* control = MouseControl()->GetFocusedControl();
                         if (control == nullptr || ++*polls < 3)
                             return false;
                         doorCommand = control->GetCurrentCommand().kind;
                         for (const Logic::Kv::CPlayerCommand& command : control->GetQueue())
                             if (command.kind == Logic::Kv::CPlayerCommand::HandleDoor)
                                 doorCommand = command.kind;
                         return doorCommand == Logic::Kv::CPlayerCommand::HandleDoor;
                     }},
                          "door_order"));

    // The house's inside under the pointer: its roof hidden, the ray goes
    // through it to what stands inside.
    steps.push_back(Bring("the warehouse", [] { return WarehouseFloor(); }, true));
    steps.push_back(Kept({"roof: the inside pointed at", "the floor under the hidden roof", 3 * kSecond,
                     [this](int) {
                         const SUIPoint at = Desktop()->WorldToScreenClamped(WarehouseFloor());
                         scenario::Input()->Pointer(at.x, at.y, false, false);
                     },
                     [this] {
                         const Context* context = Pointed();
                         hiddenGroups.clear();
                         for (const Visual::SGroup* group : MouseControl()->GetHiddenGroups())
                             hiddenGroups.push_back(group->name);
                         if (context == nullptr)
                             return false;
                         roofThrough = context->throughHidden;
                         roofPoint = context->targetPoint;
                         return roofThrough != 0 && InWarehouse(roofPoint);
                     }},
                          "roof"));

    // Viktor opens the door.
    steps.push_back(Kept({"door: open", "the door open", 20 * kSecond, scenario::Nothing(),
                          [this] { return Door(kDoorIntoTheWarehouse)->GetState() == kDoorOpen; }},
                         "door_open"));

    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    const scenario::CScenario& script = application.script;
    EXPECT_TRUE(script.finished) << script.failure << "\n door context " << doorContext << " item " << doorItem
                                 << " cursor " << doorCursor << " command " << doorCommand << "; roof through "
                                 << int(roofThrough) << " at " << roofPoint.x << " " << roofPoint.y << " "
                                 << roofPoint.z;
    for (const std::string& name : hiddenGroups)
        std::cout << "  hidden group " << name << "\n";
    EXPECT_EQ(std::count(hiddenGroups.begin(), hiddenGroups.end(), ToolTutorialYard::kWarehouseRoofGroup), 1);
    std::cout << "  pictures in " << PictureFolder() << "\n";
}

// In the yard's plan mode the command lines stand at the bottom with the
// mercenaries' portraits. A right click on open ground queues Viktor's
// goto, whose icon shows on his line, whose stack stands over its end and
// whose walk shows in the world; Lena's goto likewise; her goto's icon
// dragged onto his links the two.
TEST_F(DemoScenarioYardTest, InPlanModeRightClicksQueueGotosWithTheirStacksAndADragLinksThem)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    std::vector<SStep> steps = IntoTheYard();
    // Plan mode stays on: the level is quiet.
    steps.pop_back();
    steps.push_back({"plan mode", "plan mode on, the command lines shown", 3 * kSecond, scenario::Nothing(), [this] {
                         return Game()->planMode != 0 && Hud()->GetCommandLines()->IsVisible();
                     }});
    steps.push_back(SelectFirst());
    // Viktor stands at (170, 80), Lena at (170, 100) of the level.
    steps.push_back(Kept({"plan: Viktor's goto", "his goto queued, its icon and stack shown", 3 * kSecond,
                          scenario::Click(AtWorld([] { return CMatVector3(140.0f, 0.0f, 95.0f); }), true),
                          [this] { return GotoShown(0); }},
                         "plan_goto"));
    steps.push_back({"plan: Lena selected", "Lena focused by key 4", 3 * kSecond,
                     scenario::Tap(Mouse::kKeyFirstNumber + 3), [this] { return Focused() == "Lena"; }});
    steps.push_back({"plan: Lena's goto", "her goto queued, its icon and stack shown", 3 * kSecond,
                     scenario::Click(AtWorld([] { return CMatVector3(165.0f, 0.0f, 130.0f); }), true),
                     [this] { return GotoShown(3) && GotoShown(0); }});
    steps.push_back(Kept({"plan: linked", "the two gotos in one shared group", 3 * kSecond, DragGoto(3, 0),
                          [this] {
                              const std::vector<const Logic::Kv::CPlayerControl*> members = Members();
                              const Logic::Kv::CSharedCommands& shared =
                                  Game()->GetKvLogicSystem()->GetControls().GetSharedCommands();
                              const int32_t group = shared.FindGroupOfCharacter(members[0]->GetCharacterId());
                              const CPlayerCommandLineElement* a = LineIcon(0, Logic::Kv::CPlayerCommand::Goto);
                              const CPlayerCommandLineElement* b = LineIcon(3, Logic::Kv::CPlayerCommand::Goto);
                              queued = {members[0]->GetQueue().size(), members[3]->GetQueue().size()};
                              return group >= 0 && group == shared.FindGroupOfCharacter(members[3]->GetCharacterId()) &&
                                     a != nullptr && b != nullptr && a->linked && b->linked &&
                                     a->rect.left == b->rect.left;
                          }},
                         "plan_link"));

    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    EXPECT_TRUE(application.script.finished) << application.script.failure;
    // Viktor's goto behind the fire mode the tutorial set; one goto for Lena.
    EXPECT_EQ(queued, (std::vector<size_t>{2u, 1u}));
    std::cout << "  pictures in " << PictureFolder() << "\n";
}

// Through the input alone: Viktor sent to the junkyard's crate, whose
// looting window shows what it holds. Opening a container is none of the
// kinds the event log takes: no line comes in.
TEST_F(DemoScenarioYardTest, CrateRightClickedOpensItsLootingWindowInTheYard)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    std::vector<SStep> steps = IntoTheYard();
    steps.push_back(SelectFirst());
    steps.push_back(Bring("the crate", [this] { return CrateSide(); }, true));
    for (SStep& step : Order("the crate", [this] { return CrateSide(); }, [this](const Context& context) {
             return context.kind == Context::KIND_OPEN_CONTAINER && Crate() != nullptr &&
                    context.combatItemId == Crate()->GetId();
         }))
        steps.push_back(std::move(step));
    steps.push_back(Kept({"the crate: looted", "overlay 1 shown", 20 * kSecond, scenario::Nothing(),
                          [this] {
                              if (!OverlayShown(CDesktop::kLooting))
                                  return false;
                              lootShown.clear();
                              for (const auto& pair : Overlay<CPlayerLooting>(CDesktop::kLooting)->pages.slots)
                                  if (pair.first->IsVisible() && pair.first->shownStack.id >= 0)
                                      lootShown.push_back(pair.first->shownStack.id);
                              return true;
                          }},
                         "looting"));
    steps.push_back({"the crate: closed", "no overlay", 5 * kSecond, ClickNamed("LOOT_CloseButton"),
                     [this] { return Desktop()->GetOpenOverlayIndex() == CDesktop::kNoOverlay; }});
    NotingLog(steps);

    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    const scenario::CScenario& script = application.script;
    EXPECT_TRUE(script.finished) << script.failure << "\n pointed at: kind " << pointedKind << " at " << pointedAt.x
                                 << " " << pointedAt.y << " " << pointedAt.z;
    EXPECT_EQ(lootShown, std::vector<int16_t>{ToolTutorialYard::kJunkyardCrateItem});
    PrintLog();
    EXPECT_TRUE(LinesDuring("the crate").empty());
}

// Through the input alone: the doors into the warehouse and the backyard
// ordered open, and the backyard's nearest dummy shot from the doorway
// (its stand lies by the level's edge, which the camera does not pass).
// Damage to a dummy raises no event of the shooter's: no line comes in.
TEST_F(DemoScenarioYardTest, DummyRightClickedFromTheBackyardDoorIsShotInTheYard)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    std::vector<SStep> steps = IntoTheYard();
    steps.push_back(SelectFirst());
    Append(steps, OpenDoor(kDoorIntoTheWarehouse));
    Append(steps, OpenDoor(kDoorIntoTheBackyard));
    // The tutorial hands the rifle out with its magazine empty: R first.
    steps.push_back({"reloaded", "rounds in Viktor's magazine", 10 * kSecond, scenario::Tap(kReloadKey), [this] {
                         return Person("Viktor")->GetCharacter().GetInventory().GetMagazineFillRatio() > 0.0f;
                     }});
    Append(steps, Order("the dummy", [this] {
        dummyFound = Dummy() != nullptr;
        dummyOnScreen = Desktop()->WorldToScreenClamped(DummyAim());
        return DummyAim();
    }, [this](const Context& context) {
        return context.kind == Context::KIND_ATTACK && context.targetVehicleId == Dummy()->GetId();
    }));
    // Far shots spread: the dummy right-clicked again every two seconds,
    // as a player does after a burst that missed.
    steps.push_back(Kept({"the dummy: hit", "the dummy damaged by Viktor", 60 * kSecond,
                          [this](int frame) {
                              const int phase = frame % (2 * kSecond);
                              const SUIPoint at = Desktop()->WorldToScreenClamped(DummyAim());
                              if (phase < 3)
                                  scenario::Input()->Pointer(at.x, at.y, false, phase == 1);
                          },
                          [this] {
                              const Logic::Kv::CVehicle* dummy = Dummy();
                              dummyHealth = dummy->GetHealth();
                              dummyMost = dummy->GetMaximumHealth();
                              dummyAttackers = dummy->GetAttackers();
                              viktorId = Person("Viktor")->GetId();
                              return dummyHealth < dummyMost;
                          }},
                         "dummy_hit"));
    // A few seconds more: a line comes in a little after its event.
    steps.push_back(Kept({"the dummy: after", "three seconds", 4 * kSecond, scenario::Nothing(),
                          [frames = std::make_shared<int>(0)] { return ++*frames > 3 * kSecond; }},
                         "dummy_after"));
    NotingLog(steps);

    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    const scenario::CScenario& script = application.script;
    EXPECT_TRUE(script.finished) << script.failure << "\n pointed at: kind " << pointedKind << " at " << pointedAt.x
                                 << " " << pointedAt.y << " " << pointedAt.z << "; the point to bring at "
                                 << broughtTo.x << " " << broughtTo.y << "; the dummy " << (dummyFound ? "found" : "missing")
                                 << " at " << dummyOnScreen.x << " " << dummyOnScreen.y;
    std::cout << "  the dummy: health " << dummyHealth << " of " << dummyMost << "\n";
    EXPECT_NE(std::find(dummyAttackers.begin(), dummyAttackers.end(), viktorId), dummyAttackers.end());
    PrintLog();
    EXPECT_TRUE(LinesDuring("the dummy").empty());
}

// Through the input alone, once every round Viktor carries is gone: R
// queues a reload that finds nothing to load, and the event log says so
// with the out-of-ammunition picture and the demo set's own line.
TEST_F(DemoScenarioYardTest, ReloadWithoutRoundsPutsItsLineInTheEventLogInTheYard)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    std::vector<SStep> steps = IntoTheYard();
    steps.push_back(SelectFirst());
    steps.push_back({"rounds gone", "Viktor armed and without a round", 3, scenario::Nothing(), [this] {
                         Logic::Kv::CPlayer* viktor = Combat()->FindPlayerByName("Viktor");
                         Logic::Kv::CWorldCharacterInventory& kit = viktor->GetCharacter().GetInventory();
                         Logic::Kv::CItemStack taken;
                         kit.TakeSlot(Logic::Kv::CWorldCharacterInventory::SLOT_AMMUNITION, 0, taken);
                         for (int32_t i = 0; i < Logic::Kv::CWorldCharacterInventory::BACKPACK_COUNT; ++i) {
                             const Logic::Kv::SItemDefinition* item =
                                 kit.GetSlotItemDescription(Logic::Kv::CWorldCharacterInventory::SLOT_BACKPACK, i);
                             if (item != nullptr && item->kind == Logic::Kv::ITEM_KIND_AMMUNITION)
                                 kit.TakeSlot(Logic::Kv::CWorldCharacterInventory::SLOT_BACKPACK, i, taken);
                         }
                         return kit.GetWeaponData() != nullptr && kit.CountAmmoForWeapon() == 0;
                     }});
    steps.push_back({"R", "Viktor's line in the event log", 10 * kSecond, scenario::Tap(kReloadKey),
                     [this] { return LogShows(u"Viktor is out of ammunition [eng]", kOutOfAmmunitionImage); }});
    NotingLog(steps);

    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    EXPECT_TRUE(application.script.finished) << application.script.failure;
    PrintLog();
}

}  // namespace
