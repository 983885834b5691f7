// The combat HUD over the tutorial's yard on the OpenGL back end (llvmpipe)
// at 1280 x 720, the program in process on the demo set: the level entered
// from the main menu and running, then the HUD in real time with its
// portraits, quick bars, minimap, action bar, status bar and tutorial panel,
// and in the plan mode the quiet level starts in with the pointer on a
// hostile and the target box beside it, or with two mercenaries' orders
// planned and linked in the command lines; all input scripted at the
// framework's entry. The frame is the one the program draws: the yard with
// its walls, ground and squad, the HUD over it. Every draw into the frame is
// repeated in the reference renderer; the picture equals the reference's and
// its golden one.
#include <gtest/gtest.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "base/BaseProfiler.h"
#include "base/BaseTimer.h"
#include "client/ClientSystem.h"
#include "game/Combat.h"
#include "game/MouseControl.h"
#include "game/Player.h"
#include "game/StrategyCamera.h"
#include "game/TargetContext.h"
#include "interface/CombatHUD.h"
#include "interface/CombatHUDWindows.h"
#include "interface/EventLog.h"
#include "interface/Desktop.h"
#include "interface/PlayerCommandLines.h"
#include "interface/PlayerQuickbar.h"
#include "interface/PlayerTargetInfo.h"
#include "logic/System.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/SystemLevelInstance.h"
#include "logic/world/WorldCharacter.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/Vehicle.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/TutorialClicks.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kKeyOne = 1, kKeySpace = 50;
// Frames in the level before anything is asked of it: the entry's fade and
// the portraits' first renders are over.
constexpr int kSettle = 60;

CCombatHUD* Hud(Client::CSystem* system)
{
    return system != nullptr ? dynamic_cast<CCombatHUD*>(system->GetDesktop()->GetModule(CDesktop::kCombatHUD))
                             : nullptr;
}

// The player's way into the tutorial, the first mercenary selected by his
// number key; then, in real time, Space tapped to leave the plan mode the
// quiet level starts in, or, in plan mode, the camera over the yard's
// hostile and the pointer on it. The captured frame is the program's own:
// the level drawn by the world view and the HUD over it.
class CHudApplication : public gltest::CLevelFrameApplication {
public:
    explicit CHudApplication(bool plan = false) : plan(plan)
    {
        frameLimit = 1500;
        frame.width = kWidth;
        frame.height = kHeight;
    }

    const bool plan;
    static constexpr const char* kHostile = "npc_patient_01";
    static constexpr float kChest = 10.0f;  // above the feet
    int32_t hostileId = -1;
    int onHostile = 0;  // frames the pointer has rested on the hostile
    testinput::CTutorialClicks clicks;
    bool entered = false;
    int levelFrames = 0;
    float alpha = -1.0f;
    bool planModeOn = false;
    bool targetShown = false;
    bool firstSelected = false;
    int preRenderDraws = 0;  // the minimap's and the portraits', into their targets
    gltest::SLevelFrame frame;

protected:
    void Step() override
    {
        if (!entered) {
            entered = clicks.Step(GetSystem());
            return;
        }
        Script();
        ++levelFrames;
    }

    bool ReadyToCapture(Game::Kv::CSystem&) override
    {
        if (plan)
            return onHostile >= 10;
        return levelFrames >= kSettle + 20;
    }

    void Capture(IDirect3DDevice9* device, Client::CSystem& system, Game::Kv::CSystem& game) override
    {
        if (game.GetWorldView() == nullptr || game.GetWorldView()->GetView() == nullptr) {
            Client::CApplication::Render();
            return;
        }
        // The entry's fade gone.
        Client::CFadeQuad& fade = system.GetFade();
        fade.elapsed = fade.fadeOutDelay + fade.fadeOutDuration;
        fade.Update(0.0f);
        alpha = fade.GetAlpha();
        planModeOn = game.planMode != 0;
        CCombatHUD* hud = Hud(&system);
        targetShown = hud != nullptr && hud->GetTargetInfo()->IsVisible();
        firstSelected = hud != nullptr && hud->GetQuickbar(0)->GetSelectionFrame()->IsVisible();

        // The portraits and the minimap draw into their own targets, counted
        // here apart from the frame, which draws them again.
        platform::d3d9::test::SetDrawHook(device, [this] { ++preRenderDraws; });
        if (hud != nullptr)
            hud->PreRender();
        platform::d3d9::test::SetDrawHook(device, nullptr);
        frame.Capture(device, game, [this] { Client::CApplication::Render(); });
    }

private:
    void Script()
    {
        auto* input = dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
        if (input == nullptr)
            return;
        const int at = levelFrames;
        // The pointer rests on the level below the squad, clear of the panels.
        if (at == 0)
            input->Pointer(640, 420);
        if (at == kSettle - 10)
            input->keyDown[kKeyOne] = true;
        if (at == kSettle - 8)
            input->keyDown[kKeyOne] = false;
        if (!plan) {
            if (at == kSettle)
                input->keyDown[kKeySpace] = true;
            if (at == kSettle + 2)
                input->keyDown[kKeySpace] = false;
            return;
        }
        Client::CSystem* system = GetSystem();
        Game::Kv::CSystem& game = *system->GetGame();
        if (at == kSettle)
            FocusOnHostile(game);
        const Game::Kv::CPlayer* hostile = Hostile(game);
        if (at < kSettle + 10 || hostile == nullptr)
            return;
        const Game::Kv::CPlayerControlMouse* mouse = game.GetMouseControl();
        const Game::Kv::CPlayerTargetContext* context = mouse != nullptr ? mouse->GetTargetContext() : nullptr;
        if (context != nullptr && context->valid != 0 && context->targetCharacterId == hostileId) {
            ++onHostile;
            return;
        }
        // The pointer feels its way round the hostile's chest, a step every
        // third frame, until the level under it is the hostile.
        if ((at - kSettle) % 3 != 1)
            return;
        const CMatVector3& feet = hostile->GetPosition();
        const SUIPoint centre =
            system->GetDesktop()->WorldToScreenClamped(CMatVector3(feet.x, feet.y + kChest, feet.z));
        const int step = (at - kSettle - 10) / 3;
        const int dx = (step % 9) % 3 - 1, dy = (step % 9) / 3 - 1, reach = 4 * (1 + step / 9);
        input->Pointer(centre.x + dx * reach, centre.y + dy * reach);
    }
    const Game::Kv::CPlayer* Hostile(Game::Kv::CSystem& game) const
    {
        const Game::Kv::CCombat* combat = game.GetCombat();
        if (combat == nullptr || hostileId == -1)
            return nullptr;
        const auto found = combat->GetCharacters().find(hostileId);
        return found != combat->GetCharacters().end() ? found->second : nullptr;
    }
    // The camera over the yard's hostile.
    void FocusOnHostile(Game::Kv::CSystem& game)
    {
        const Game::Kv::CCombat* combat = game.GetCombat();
        if (combat == nullptr)
            return;
        for (const auto& [id, player] : combat->GetCharacters()) {
            if (player->GetLogicPlayer().GetCharacter().GetName() == kHostile) {
                hostileId = id;
                game.GetStrategyCamera().SetFocusPoint(player->GetPosition(), false);
            }
        }
    }
};

// In plan mode, the camera turned and moved away, the player's way (Alt
// and the mouse, then the forward key), from three of the yard's people: a
// mercenary of the squad, a hostile and the trader; everybody else stays
// unseen. Two of the squad's events follow and reach the event log.
class CEdgeApplication : public CHudApplication {
public:
    static constexpr const char* kOwn = "Viktor";
    static constexpr const char* kTrader = "Barkeep";
    static constexpr int kLogFrames = 8;  // the lines faded in, well before they go

    int markersShown = 0;
    int logLines = 0;
    int turnedFrames = 0;
    int postedAt = -1;
    std::u16string squadName;
    std::vector<int32_t> icons;  // of the shown markers, in ascending order

protected:
    void Step() override
    {
        if (!entered) {
            entered = clicks.Step(GetSystem());
            return;
        }
        Walk();
        ++levelFrames;
    }
    bool ReadyToCapture(Game::Kv::CSystem&) override
    {
        if (postedAt < 0 || levelFrames < postedAt + kLogFrames)
            return false;
        CCombatHUD* hud = Hud(GetSystem());
        if (hud != nullptr) {
            markersShown = hud->GetMarkerWindow()->GetShownCount();
            for (int32_t i = 0; i < markersShown; ++i)
                icons.push_back(hud->GetMarkerWindow()->GetMarker(uint32_t(i))->icon);
            std::sort(icons.begin(), icons.end());
            logLines = 0;
            for (uint32_t i = 0; i < Client::Interface::CEventLog::kRows; ++i)
                logLines += hud->GetEventLog()->Row(i)->active ? 1 : 0;
            if (const CUIWindowElement* name = hud->GetSquadSelector()->elements.Element(
                    Client::Interface::CCombatHUDWindow::kSelectedSquad))
                squadName = name->text;
        }
        return true;
    }

private:
    static bool OneOfTheThree(const std::string& name)
    {
        return name == kOwn || name == kHostile || name == kTrader;
    }
    void Walk()
    {
        auto* input = dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
        Client::CSystem* system = GetSystem();
        CCombatHUD* hud = Hud(system);
        if (input == nullptr || hud == nullptr)
            return;
        Game::Kv::CSystem& game = *system->GetGame();
        Game::Kv::CStrategyCamera& camera = game.GetStrategyCamera();
        const int at = levelFrames;
        // The pointer rests on the level, clear of the panels and the edges.
        if (at == 0)
            input->Pointer(1000, 250);
        if (at == kSettle - 10)
            input->keyDown[kKeyOne] = true;
        if (at == kSettle - 8)
            input->keyDown[kKeyOne] = false;
        if (at < kSettle)
            return;
        Game::Kv::CCombat* combat = game.GetCombat();
        if (combat == nullptr)
            return;
        CMatVector3 middle(0.0f, 0.0f, 0.0f);
        if (at == kSettle) {
            for (const auto& [id, player] : combat->GetCharacters()) {
                if (!OneOfTheThree(player->GetLogicPlayer().GetCharacter().GetName()))
                    player->SetStateFlags(player->GetStateFlags() & ~Game::Kv::CPlayer::kShown);
            }
        }
        int counted = 0;
        for (const auto& [id, player] : combat->GetCharacters()) {
            if (OneOfTheThree(player->GetLogicPlayer().GetCharacter().GetName())) {
                const CMatVector3& p = player->GetPosition();
                middle = CMatVector3(middle.x + p.x, middle.y + p.y, middle.z + p.z);
                ++counted;
            }
        }
        if (counted == 0)
            return;
        middle = CMatVector3(middle.x / float(counted), middle.y / float(counted), middle.z / float(counted));

        // Turned until the camera looks away from them (Alt held, the
        // mouse moving right), then forward until all three are off the
        // screen.
        CMatVector3 eye;
        camera.logical.GetEyePosition(eye);
        const CMatVector3 target = camera.logical.target;
        float fx = target.x - eye.x, fz = target.z - eye.z, ax = target.x - middle.x, az = target.z - middle.z;
        const float fl = std::sqrt(fx * fx + fz * fz), al = std::sqrt(ax * ax + az * az);
        const bool away = fl > 0.0f && al > 0.0f && (fx * ax + fz * az) / (fl * al) > 0.97f;
        input->keyDown[Game::Kv::CStrategyCamera::kKeyAltLeft] = false;
        input->keyDown[Game::Kv::CStrategyCamera::kKeyUp] = false;
        input->motionX = 0;
        if (postedAt >= 0)
            return;
        if (!away && turnedFrames < 200) {
            input->keyDown[Game::Kv::CStrategyCamera::kKeyAltLeft] = true;
            input->motionX = 25;
            ++turnedFrames;
            return;
        }
        if (hud->GetMarkerWindow()->GetShownCount() < 3 && at < kSettle + 600) {
            input->keyDown[Game::Kv::CStrategyCamera::kKeyUp] = true;
            return;
        }
        // One of the squad out of rounds at a reload, and one of them with
        // a kill: as the rules hand the presentation their events.
        for (const auto& [id, player] : combat->GetCharacters()) {
            const std::string& name = player->GetLogicPlayer().GetCharacter().GetName();
            if (name == kOwn)
                player->OnEvent(Logic::Kv::CPlayerEvent(6, 0));
            if (name == "Mara")
                player->OnEvent(Logic::Kv::CPlayerEvent(16, 12));
        }
        postedAt = at;
    }
};

// Every read of the clock one thirtieth of a second on: each frame of the
// loop lasts that long, so that a click's press and release are a frame
// apart in the game's time as in the player's, and the previews' and
// stacks' animations stand at the same time in every run. The world
// view's pass timings, which read the clock again within a frame, are
// paused meanwhile.
class CThirtiethsOfASecond final : public CBaseTimerClock {
public:
    CThirtiethsOfASecond()
    {
        CBaseTimer::SetClock(this);
        CBaseProfiler::GetInstance()->SetPaused(true);
    }
    ~CThirtiethsOfASecond() override
    {
        CBaseTimer::SetClock(nullptr);
        CBaseProfiler::GetInstance()->SetPaused(false);
    }
    uint64_t ReadCounter() const override { return ++reads; }
    uint64_t ReadFrequency() const override { return 30; }

private:
    mutable uint64_t reads = 0;
};

// In plan mode, as the player plans: Viktor chosen by his number key, a
// right click on open ground toward the hostile and one on the hostile;
// Lena chosen by hers, a right click on open ground beyond her, her hand's
// grenade armed with its key and a right press where it is to land; then
// Viktor's attack icon dragged in the command lines onto Lena's throw, which
// links the two. The pointer rests on the lines' panel, away from the
// icons, while the frame is taken: the lines with the squad's portraits,
// the two stacks of icons over the places the orders lead to, and in the
// world the walks, the aiming line and the throw's arc.
class CPlanApplication : public CHudApplication {
public:
    CPlanApplication() : CHudApplication(true) {}

    static constexpr size_t kViktor = 0, kLena = 3;
    static constexpr int32_t kHandSlotKey = 14;  // "E"
    std::vector<int32_t> viktorKinds, lenaKinds;
    int32_t viktorGroup = -2, lenaGroup = -2;
    int32_t linkedColumnLeft[2] = {-1, -1};
    std::string failed;
    size_t phase = 0;

protected:
    void Step() override
    {
        if (!entered) {
            entered = clicks.Step(GetSystem());
            return;
        }
        ++levelFrames;
        if (levelFrames == 1)
            Input()->Pointer(kRest.x, kRest.y);
        if (levelFrames < kSettle || !failed.empty() || phase >= Phases().size())
            return;
        if (inPhase > kPhaseFrames) {
            failed = "phase " + std::to_string(phase) + " did not end";
            return;
        }
        if (Phases()[phase](inPhase++)) {
            ++phase;
            inPhase = 0;
        }
    }

    bool ReadyToCapture(Game::Kv::CSystem& game) override
    {
        if (!failed.empty())
            return true;
        if (phase < Phases().size())
            return false;
        viktorKinds = Kinds(kViktor);
        lenaKinds = Kinds(kLena);
        const Logic::Kv::CSharedCommands& shared = game.GetKvLogicSystem()->GetControls().GetSharedCommands();
        viktorGroup = shared.FindGroupOfCharacter(Member(kViktor)->GetCharacterId());
        lenaGroup = shared.FindGroupOfCharacter(Member(kLena)->GetCharacterId());
        const size_t lines[2] = {kViktor, kLena};
        for (size_t i = 0; i < 2; ++i) {
            Client::Interface::CPlayerCommandLine* line = Hud(GetSystem())->GetCommandLines()->GetLine(uint32_t(lines[i]));
            for (uint32_t j = 0; j < Client::Interface::CPlayerCommandLine::kElements; ++j)
                if (line->GetElement(j)->IsVisible() && line->GetElement(j)->linked)
                    linkedColumnLeft[i] = line->GetElement(j)->rect.left;
        }
        return true;
    }

private:
    static constexpr int kPhaseFrames = 60;
    // On the command lines' panel, right of the lines' icons.
    static constexpr SUIPoint kRest{1000, int16_t(kHeight - 12)};
    int inPhase = 0;

    static testinput::CScriptedInput* Input()
    {
        return dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
    }
    Game::Kv::CSystem& Game() { return *GetSystem()->GetGame(); }
    Game::Kv::CPlayerControlMouse& Mouse() { return *Game().GetMouseControl(); }
    Logic::Kv::CPlayerControl* Member(size_t index)
    {
        const Logic::Kv::CPlayerSquad* squad = Mouse().GetCurrentSquad();
        return squad != nullptr && index < squad->members.size() ? squad->members[index] : nullptr;
    }
    std::vector<int32_t> Kinds(size_t member)
    {
        std::vector<int32_t> kinds;
        if (const Logic::Kv::CPlayerControl* control = Member(member))
            for (const Logic::Kv::CPlayerCommand& command : control->GetQueue())
                kinds.push_back(command.kind);
        return kinds;
    }
    SUIPoint Screen(const CMatVector3& point) { return GetSystem()->GetDesktop()->WorldToScreenClamped(point); }
    const Game::Kv::CPlayer* Hostile()
    {
        for (const auto& [id, player] : Game().GetCombat()->GetCharacters())
            if (player->GetLogicPlayer().GetCharacter().GetName() == kHostile)
                return player;
        return nullptr;
    }

    using Phase = std::function<bool(int)>;
    // The member chosen by its number key.
    Phase Choose(size_t member)
    {
        return [this, member](int f) {
            Input()->keyDown[Game::Kv::CPlayerControlMouse::kKeyFirstNumber + int32_t(member)] = f == 0;
            return f >= 3 && Mouse().GetFocusedControl() == Member(member);
        };
    }
    // The pointer on the point until the target context offers the kind
    // there, then the right button pressed and let go; done once the
    // order is queued.
    Phase RightClick(std::function<SUIPoint()> where, std::function<bool(const Game::Kv::CPlayerTargetContext&)> offers,
                     int32_t ordered)
    {
        auto pressedAt = std::make_shared<int>(-1);
        return [this, where, offers, ordered, pressedAt](int f) {
            const Game::Kv::CPlayerTargetContext* context = Mouse().GetTargetContext();
            if (*pressedAt < 0) {
                const SUIPoint at = where();
                const bool ready = f > 1 && context != nullptr && context->valid != 0 && offers(*context);
                Input()->Pointer(at.x, at.y, false, ready);
                if (ready)
                    *pressedAt = f;
                return false;
            }
            Input()->Pointer(Input()->cursorX, Input()->cursorY);
            const std::vector<int32_t> kinds = Kinds(Mouse().GetFocusedControl() == Member(kViktor) ? kViktor : kLena);
            return f > *pressedAt + 1 && !kinds.empty() && kinds.back() == ordered;
        };
    }
    Phase Ground(float x, float z)
    {
        return RightClick([this, x, z] { return Screen(CMatVector3(x, 0.0f, z)); },
                          [](const Game::Kv::CPlayerTargetContext& c) {
                              return c.kind == Game::Kv::CPlayerTargetContext::KIND_MOVE;
                          },
                          Logic::Kv::CPlayerCommand::Goto);
    }
    // The pointer feels its way round the hostile's chest until it is on
    // him.
    Phase OnTheHostile()
    {
        auto step = std::make_shared<int>(0);
        return RightClick(
            [this, step] {
                const Game::Kv::CPlayer* hostile = Hostile();
                const CMatVector3 feet = hostile != nullptr ? hostile->GetPosition() : CMatVector3(0, 0, 0);
                const SUIPoint centre = Screen(CMatVector3(feet.x, feet.y + kChest, feet.z));
                const int s = (*step)++ / 2;
                const int dx = (s % 9) % 3 - 1, dy = (s % 9) / 3 - 1, reach = 4 * (1 + s / 9);
                return SUIPoint{int16_t(centre.x + dx * reach), int16_t(centre.y + dy * reach)};
            },
            [this](const Game::Kv::CPlayerTargetContext& c) {
                return c.kind == Game::Kv::CPlayerTargetContext::KIND_ATTACK && Hostile() != nullptr &&
                       c.targetCharacterId == Hostile()->GetLogicPlayer().GetId();
            },
            Logic::Kv::CPlayerCommand::AttackPlayer);
    }
    Phase ArmTheGrenade()
    {
        return [this](int f) {
            Input()->keyDown[kHandSlotKey] = f == 0;
            return f >= 3 && Mouse().armedAction >= Game::Kv::CPlayerTargetContext::KIND_THROW_FIRST &&
                   Mouse().armedAction <= Game::Kv::CPlayerTargetContext::KIND_THROW_LAST;
        };
    }
    Phase ThrowAt(float x, float z)
    {
        return RightClick([this, x, z] { return Screen(CMatVector3(x, 0.0f, z)); },
                          [](const Game::Kv::CPlayerTargetContext& c) {
                              return c.kind >= Game::Kv::CPlayerTargetContext::KIND_THROW_FIRST &&
                                     c.kind <= Game::Kv::CPlayerTargetContext::KIND_THROW_LAST;
                          },
                          Logic::Kv::CPlayerCommand::ThrowGrenade);
    }
    // The icon of the kind on the member's line.
    std::optional<SUIRect> Icon(size_t member, int32_t kind)
    {
        Client::Interface::CPlayerCommandLine* line = Hud(GetSystem())->GetCommandLines()->GetLine(uint32_t(member));
        for (uint32_t j = 0; j < Client::Interface::CPlayerCommandLine::kElements; ++j) {
            const Client::Interface::CPlayerCommandLineElement* icon = line->GetElement(j);
            if (icon->IsVisible() && icon->shown.kind == kind)
                return icon->rect;
        }
        return std::nullopt;
    }
    // Pressed on Viktor's attack, carried with the button held onto Lena's
    // throw and let go there.
    Phase Link()
    {
        auto from = std::make_shared<SUIRect>(), to = std::make_shared<SUIRect>();
        return [this, from, to](int f) {
            if (f == 0) {
                const std::optional<SUIRect> a = Icon(kViktor, Logic::Kv::CPlayerCommand::AttackPlayer);
                const std::optional<SUIRect> b = Icon(kLena, Logic::Kv::CPlayerCommand::ThrowGrenade);
                if (!a || !b) {
                    failed = "no attack icon on Viktor's line or no throw icon on Lena's";
                    return false;
                }
                *from = *a;
                *to = *b;
            }
            const auto middle = [](const SUIRect& r, const SUIRect& s, int part) {
                return SUIPoint{int16_t(((r.left + r.right) / 2 * (2 - part) + (s.left + s.right) / 2 * part) / 2),
                                int16_t(((r.top + r.bottom) / 2 * (2 - part) + (s.top + s.bottom) / 2 * part) / 2)};
            };
            const SUIPoint at = middle(*from, *to, f <= 1 ? 0 : f == 2 ? 1 : 2);
            Input()->Pointer(at.x, at.y, f >= 1 && f <= 4);
            if (f == 6)
                Input()->Pointer(kRest.x, kRest.y);
            return f >= 10;
        };
    }
    const std::vector<Phase>& Phases()
    {
        if (phases.empty()) {
            // Viktor stands at (170, 80) and Lena at (170, 100), the
            // hostile at (90, 110).
            phases = {Choose(kViktor), Ground(140.0f, 95.0f), OnTheHostile(), Choose(kLena), Ground(165.0f, 130.0f),
                      ArmTheGrenade(), ThrowAt(145.0f, 160.0f), Link()};
        }
        return phases;
    }
    std::vector<Phase> phases;
};

// The demo set with the first patient of the tutorial's yard turned hostile
// (faction 2).
void WriteSetWithAHostile(const std::string& folder)
{
    const Tools::Demo::CDemoSet& demo = programtest::DemoSet();
    ASSERT_FALSE(demo.Failed()) << demo.Error();
    Tools::Demo::CDemoSet set;
    bool changed = false;
    for (Tools::Demo::SDemoFile file : demo.Files()) {
        if (file.path == "configs\\characters.txt") {
            std::string text(file.bytes.begin(), file.bytes.end());
            const std::string from = "Character(\"npc_patient_01\", 1)", to = "Character(\"npc_patient_01\", 2)";
            const size_t found = text.find(from);
            ASSERT_NE(found, std::string::npos);
            text.replace(found, from.size(), to);
            file.bytes.assign(text.begin(), text.end());
            changed = true;
        }
        ASSERT_TRUE(set.Add(file)) << set.Error();
    }
    ASSERT_TRUE(changed);
    std::ostringstream log;
    std::string why;
    ASSERT_TRUE(Tools::Demo::WriteDemoArchives(set, folder, Tools::Demo::kDemoContainerKey, log, why)) << why;
}

class CombatHUDFrameTest : public gltest::CLevelEntryFrameTest {
protected:
    // The program's window at the HUD's own size.
    void SetUp() override
    {
        CLevelEntryFrameTest::SetUp();
        SetDword("FerrowindRekindledDemo\\display", "resolution_w", kWidth);
        SetDword("FerrowindRekindledDemo\\display", "resolution_h", kHeight);
    }
    // The tutorial entered and the frame captured; false when the back end
    // is not OpenGL.
    bool RunHud(CHudApplication& application)
    {
        EXPECT_EQ(Run(application), 0);
        EXPECT_TRUE(application.captured) << "the tutorial's level was not entered";
        if (!application.captured || !application.onOpenGL)
            return false;
        EXPECT_FLOAT_EQ(application.alpha, 0.0f) << "the entry's fade has gone";
        EXPECT_EQ(application.frame.reference->Skipped(), 0u);
        application.frame.ExpectWholeFrame();
        return application.frame.image.width == kWidth && application.frame.image.height == kHeight;
    }
};

PICTURE_CHECK_F(CombatHUDFrameTest, TheHudOverTheTutorialYardInRealTime)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CHudApplication application;
    const bool drawn = RunHud(application);
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(application.planModeOn);
    EXPECT_FALSE(application.targetShown);
    EXPECT_TRUE(application.firstSelected) << "the number key did not select the first mercenary";
    uitest::ExpectReferenceAndGolden(application.frame.image, *application.frame.reference, "combat_hud_real_time",
                                     "combat_hud_real_time");
    // The minimap's map and the four bars' faces (each a head, its eyes and
    // shoulders) are drawn in the pre-render pass, inside the display's
    // frame: the module's update runs outside it.
    EXPECT_GE(application.preRenderDraws, 1 + 4 * 3);
}

PICTURE_CHECK_F(CombatHUDFrameTest, TheHudInPlanModeWithTheTargetBoxOnAHostile)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(WriteSetWithAHostile(folder));
    // The hostile's and the squad's bodies stand at the same moment of
    // their idle in every run.
    const CThirtiethsOfASecond clock;
    CHudApplication application(true);
    const bool drawn = RunHud(application);
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    ASSERT_TRUE(drawn);
    ASSERT_NE(application.hostileId, -1) << "no hostile in the yard";
    EXPECT_TRUE(application.planModeOn);
    EXPECT_TRUE(application.targetShown);
    uitest::ExpectReferenceAndGolden(application.frame.image, *application.frame.reference, "combat_hud_plan_mode",
                                     "combat_hud_plan_mode");
}

PICTURE_CHECK_F(CombatHUDFrameTest, ArrowsAtTheEdgePointToThePeopleBehindTheTurnedCamera)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(WriteSetWithAHostile(folder));
    CEdgeApplication application;
    const bool drawn = RunHud(application);
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(application.planModeOn);
    EXPECT_GT(application.turnedFrames, 0);
    EXPECT_EQ(application.markersShown, 3);
    // The hostile's arrow bare, the mercenary's with the picture of his
    // empty reload, the trader's with the trade icon.
    EXPECT_EQ(application.icons, (std::vector<int32_t>{-1, 376, 431}));
    EXPECT_EQ(application.logLines, 2);
    EXPECT_FALSE(application.squadName.empty());
    uitest::ExpectReferenceAndGolden(application.frame.image, *application.frame.reference, "combat_hud_edge_markers",
                                     "combat_hud_edge_markers");
}

PICTURE_CHECK_F(CombatHUDFrameTest, PlanModesLinesWithALinkTheirStacksAndTheWalksAimingAndThrowInTheYard)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(WriteSetWithAHostile(folder));
    const CThirtiethsOfASecond clock;
    CPlanApplication application;
    const bool drawn = RunHud(application);
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    ASSERT_TRUE(application.failed.empty()) << application.failed;
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(application.planModeOn);
    using Command = Logic::Kv::CPlayerCommand;
    // Behind the fire mode the tutorial sets, each order queued after the
    // one before; the attack on an empty magazine reloads first.
    EXPECT_EQ(application.viktorKinds, (std::vector<int32_t>{Command::SetFireMode, Command::Goto, Command::Reload,
                                                             Command::AttackPlayer}));
    EXPECT_EQ(application.lenaKinds, (std::vector<int32_t>{Command::Goto, Command::ThrowGrenade}));
    EXPECT_GE(application.viktorGroup, 0);
    EXPECT_EQ(application.viktorGroup, application.lenaGroup);
    // The two linked icons stand in one column.
    EXPECT_GE(application.linkedColumnLeft[0], 0);
    EXPECT_EQ(application.linkedColumnLeft[0], application.linkedColumnLeft[1]);
    uitest::ExpectReferenceAndGolden(application.frame.image, *application.frame.reference, "command_lines_plan_mode",
                                     "command_lines_plan_mode");
}

}  // namespace
