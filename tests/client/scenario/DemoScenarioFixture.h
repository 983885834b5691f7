// The demo played end to end in process on the OpenGL back end (llvmpipe):
// the real application on the demo set written into a fresh folder, with a
// registry and user folder of its own, 1/30 s a frame and fixed seeds. The
// player's input goes in through the input service, frame by frame; at
// each named screen the frame is drawn again in the reference renderer,
// compared within the frame tests' thresholds and kept as a picture. The
// world view draws into the back buffer, which has the frame's size only on
// a window: xvfb-run starts an X server for this program.
#pragma once

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

#include "base/BaseProfiler.h"

#include "client/ClientLoadingScreen.h"
#include "game/KvSystem.h"
#include "game/Level.h"
#include "interface/CharacterPreview.h"
#include "interface/CombatHUD.h"
#include "interface/PlayerQuickbar.h"
#include "interface/DialogWindow.h"
#include "interface/EventLog.h"
#include "interface/GlobalStatusBar.h"
#include "interface/InterfaceData.h"
#include "interface/InterfaceManager.h"
#include "interface/Laptop.h"
#include "interface/LaptopKorvex.h"
#include "interface/LevelLoadingScreen.h"
#include "interface/MainMenu.h"
#include "interface/ScreenFade.h"
#include "interface/StrategicMap.h"
#include "interface/StrategicMapSatellite.h"
#include "interface/StrategicMapSquads.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "game/AudioManager.h"
#include "game/AudioMusic.h"
#include "game/Combat.h"
#include "game/MouseControl.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/Savegames.h"
#include "tests/logic/tactical/PlayerListenerTestSupport.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "sound/SndObjects.h"
#include "tests/client/CampaignSteps.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/game/ToolCharacterSet.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace demoscenario {

using namespace Client::Interface;
using scenario::SStep;
namespace Campaign = Tools::Demo::Campaign;
namespace d3d = platform::d3d9;

// Steps joined onto the end of a walk.
inline void Append(std::vector<SStep>& steps, std::vector<SStep> more)
{
    for (SStep& step : more)
        steps.push_back(std::move(step));
}

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr float kFrame = 1.0f / 30.0f;
constexpr int kSecond = 30;
constexpr uint32_t kSeed = 146;
// R in the input service: the HUD's reload for the chosen mercenaries.
constexpr int32_t kReloadKey = 27;

// The pictures of the named screens, kept for the run's note.
inline std::filesystem::path PictureFolder()
{
    const char* chosen = std::getenv("DUNMARCH_SCENARIO_PICTURES");
    std::filesystem::path folder =
        chosen != nullptr && chosen[0] != '\0' ? std::filesystem::path(chosen)
                                               : std::filesystem::path(::testing::TempDir()) / "demo_scenario";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

inline void WritePicture(const d3d::test::CapturedImage& image, const std::string& name)
{
    if (image.width == 0 || image.height == 0)
        return;
    // Kept opaque: the world view clears to alpha 0.
    std::vector<uint8_t> opaque = image.bytes;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 0xFF;
    std::vector<uint8_t> png;
    if (platform::d3dx::EncodePng(opaque.data(), image.width, image.height, D3DFMT_A8R8G8B8, png) != D3D_OK)
        return;
    std::ofstream(PictureFolder() / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// The application with the scenario's frames: a named screen's frame drawn
// again in the reference renderer and compared, a failed step's frame kept.
class CScenarioApplication : public Client::CApplication {
public:
    bool Update(float dt) override
    {
        ++frames;
        elapsed += dt;
        const bool going = Client::CApplication::Update(dt);
        if (const Client::CSystem* system = GetSystem(); system != nullptr && system->GetDesktop() != nullptr)
            quitRequested = quitRequested || system->GetDesktop()->quitRequested != 0;
        // The last step's screen is compared and kept as seen before the end.
        if ((script.finished && script.pendingScreen.empty() && shownFrame.empty()) ||
            (script.failed && script.failedFrame.empty()))
            quit = true;
        return going;
    }

    void Render() override
    {
        Client::CSystem* system = GetSystem();
        IDirect3DDevice9* device = DspEngine().displayDX9 != nullptr ? DspEngine().displayDX9->Device() : nullptr;
        const bool onOpenGL = device != nullptr && d3d::test::GLBackendOf(device) != nullptr;
        if (!onOpenGL || system == nullptr || system->GetGame() == nullptr) {
            Client::CApplication::Render();
            return;
        }
        if (!script.failedFrame.empty()) {
            Client::CApplication::Render();
            Keep(gltest::CaptureBackBuffer(device), script.failedFrame);
            script.failedFrame.clear();
            return;
        }
        if (!shownFrame.empty()) {
            Client::CApplication::Render();
            Keep(gltest::CaptureBackBuffer(device), shownFrame);
            shownFrame.clear();
            return;
        }
        if (script.pendingScreen.empty()) {
            Client::CApplication::Render();
            return;
        }
        const std::string name = script.pendingScreen;
        script.pendingScreen.clear();
        SCOPED_TRACE("the screen " + name);
        Game::Kv::CSystem& game = *system->GetGame();
        const bool world =
            system->GetDesktop()->GetCurrentModule() == CDesktop::kCombatHUD && game.GetLevel() != nullptr;
        d3d::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        reference.Clear(0u, 1.0f);
        // Over a level the frame compared is the combat HUD's alone, drawn
        // as the client draws a module without a world: the view cleared
        // and the desktop over it (the level reaches the back buffer
        // through the world view's own targets, which the reference does
        // not repeat). The next frame, with the level, is kept as the
        // player sees it.
        gltest::DrawMirror mirror(reference);
        int draws = 0;
        {
            gltest::CBackBufferMirror mirrored(device, mirror);
            CDspView* view = world ? game.GetWorldView()->GetView() : nullptr;
            if (view == nullptr) {
                Client::CApplication::Render();
            } else if (view->Begin(0, true, true)) {
                view->Clear(3, 0);
                view->End(system, true);
            }
            draws = mirrored.frameDraws;
        }
        const d3d::test::CapturedImage image = gltest::CaptureBackBuffer(device);
        screens.push_back(name);
        Keep(image, world ? name + "_hud" : name);
        if (world)
            shownFrame = name;
        EXPECT_GT(draws, 0) << name;
        gltest::ExpectFrameLikeReference(image, reference, kWidth, kHeight, name);
    }

    void Keep(const d3d::test::CapturedImage& image, const std::string& name)
    {
        WritePicture(image, name);
        kept.push_back(name);
    }

    scenario::CScenario script;
    // The named screens compared, and the pictures kept, in order.
    std::vector<std::string> screens, kept;
    std::string shownFrame;
    int frames = 0;
    // The game's time the loop handed on, in seconds.
    double elapsed = 0.0;
    // The desktop asked the program to end.
    bool quitRequested = false;
};

// The run's module and overlay, for a failed step.
inline std::string Where(const CScenarioApplication& application)
{
    const Client::CSystem* system = application.GetSystem();
    const CDesktop* desktop = system != nullptr ? system->GetDesktop() : nullptr;
    if (desktop == nullptr)
        return "no desktop yet (intro or start-up)";
    return "module " + std::to_string(desktop->GetCurrentModule()) + ", overlay " +
           std::to_string(desktop->GetOpenOverlayIndex());
}

// The main menu's six buttons.
constexpr const char* kMenuButtons[] = {"MAIN_NewGame", "MAIN_ContinueGame", "MAIN_LoadGame",
                                        "MAIN_Options", "MAIN_PlayTutorial", "MAIN_BackToWindows"};

struct SMainMenu {
    std::map<std::string, int> shown;
    std::map<std::string, bool> enabled;
    std::u16string buildLabel;
    bool video = false;
};

// The strategic map after "New game".
struct SNewGame {
    int32_t members = 0;
    std::string at;
    std::string clock;
    uint32_t day = 0;
    bool levelLoaded = true;
    std::u16string balance;
    size_t listedSquads = 0;
};

// A level's loading screen as it turned.
struct SLevelLoading {
    std::set<int32_t> rings;
    std::u16string title;
    std::u16string hint;
};

// The outpost as it came in.
struct SEntered {
    int portraits = 0;
    int nightPortraits = 0;
    bool planMode = false;
    size_t defenders = 0;
    size_t mercenaries = 0;
};

// Counts the shots of the characters it listens to.
class CShotCounter : public TacticalTest::CQuietPlayerListener {
public:
    void OnFire(int32_t) override { ++fired; }
    int fired = 0;
};

// The fight and what came of it.
struct SFight {
    int queuedInPlan = 0;
    bool planOnAfterOrders = false;
    int fightFrom = 0, firedAt = 0;
    bool combatSave = false;
    bool effect = false;
    // The music playing as the fight came on, and the set's combat track.
    int32_t musicTrack = -1, combatTrack = -2;
    // Where the mercenaries stood as plan mode ended, and the farthest any
    // of them went from there until a defender fired.
    std::map<int32_t, CMatVector3> atPlanEnd;
    float movedMost = 0.0f;
    // The members with an attack order after the right click, and when the
    // order was given and the first of them fired.
    int attacking = 0;
    int attackFrom = 0, squadFiredAt = 0;
    // The mercenaries with a gun, and those of them with a reload queued.
    int armed = 0, reloading = 0;
    // When the first defender fell.
    int downAt = 0;
    // The defenders standing as last counted; -1 before the count.
    int standing = -1;
};

// What the start-up showed, read at every clock read while it ran.
struct SStartUp {
    int introPolls = 0;
    int videosLeftOut = 0;
    int pollsAfterClick = -1;
    bool pictureShown = false;
    uint32_t mostDots = 0;
    bool covered = false;
    bool menuBeforeCovered = false;
    bool menuSeen = false;
    bool fadingBack = false;
    // The wall clock at the poll before "story_intro" starts, and at the
    // intro's last poll.
    std::chrono::steady_clock::time_point storyFrom, lastIntroPoll;
};

// The set's "story_intro" plays ten frames at ten a second, on the wall
// clock.
constexpr double kStoryVideoSeconds = 1.0;

class DemoScenarioTest : public gltest::CLevelEntryFrameTest {
protected:
    void SetUp() override
    {
        CLevelEntryFrameTest::SetUp();
        // The intro plays; the window has the HUD's size.
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 0);
        SetDword("FerrowindRekindledDemo\\display", "resolution_w", kWidth);
        SetDword("FerrowindRekindledDemo\\display", "resolution_h", kHeight);
        CCntrlMain::GetInstance()->DestroyInstance();
        new scenario::CScenarioInput;
        CBaseTimer::SetClock(&thirtieths);
        // The world view's pass timings read the clock seven times over a
        // frame; every read here is 1/30 s, so they would make a level's
        // frame half a second of the game.
        CBaseProfiler::GetInstance()->SetPaused(true);
        std::srand(kSeed);
        // The data folder on disk, as the run script makes it: the game
        // keeps its interface file there.
        std::filesystem::create_directories(folder + "/bin_win32");
    }

    void TearDown() override
    {
        CBaseTimer::SetClock(nullptr);
        CBaseProfiler::GetInstance()->SetPaused(false);
        CLevelEntryFrameTest::TearDown();
    }

    Client::CSystem* System() const { return application.GetSystem(); }
    CDesktop* Desktop() const { return System() != nullptr ? System()->GetDesktop() : nullptr; }
    Game::Kv::CSystem* Game() const { return System() != nullptr ? System()->GetGame() : nullptr; }
    Logic::Kv::CWorld* World() const
    {
        Logic::Kv::CSystem* rules = Game() != nullptr ? Game()->GetKvLogicSystem() : nullptr;
        return rules != nullptr ? rules->GetWorld() : nullptr;
    }
    template <typename T>
    T* Module(uint32_t index) const
    {
        return Desktop() != nullptr ? dynamic_cast<T*>(Desktop()->GetModule(index)) : nullptr;
    }
    template <typename T>
    T* Overlay(uint32_t index) const
    {
        return Desktop() != nullptr ? dynamic_cast<T*>(Desktop()->GetOverlay(index)) : nullptr;
    }
    scenario::Aim Named(const std::string& name, size_t index = 0)
    {
        return scenario::Named([this] { return Desktop(); }, name, index);
    }
    std::function<void(int)> ClickNamed(const std::string& name) { return scenario::Click(Named(name)); }

    // Reads the start-up's states as its waits read the clock.
    void WatchStartUp()
    {
        thirtieths.onRead = [this] {
            Client::CSystem* system = System();
            if (system == nullptr || Desktop() == nullptr)
                return;
            if (const Client::CLoadingScreen* loading = system->GetLoadingScreen()) {
                startUp.pictureShown = startUp.pictureShown || 
                                                              "loading_" + loading->GetPictureName() == "loading_demo_01";
                startUp.mostDots = std::max(startUp.mostDots, Client::CLoadingScreen::DotCount(loading->GetProgress()));
            }
            // The menu comes in under the black: the fade covers the screen
            // when the module is first seen.
            const Client::CFadeQuad& fade = system->GetFade();
            if (Desktop()->GetCurrentModule() == CDesktop::kMainMenu && !startUp.menuSeen) {
                startUp.menuSeen = true;
                startUp.covered = fade.GetAlpha() >= 1.0f;
                startUp.menuBeforeCovered = !startUp.covered;
            }
            startUp.fadingBack = startUp.fadingBack || (startUp.menuSeen && fade.state == Client::CFadeQuad::kFadingOut);
            // A level's loading screen: its title, hint and turning ring.
            if (const CLevelLoadingScreen* level = Desktop()->GetLoadingScreen())
                if (level->ringFrame != CLevelLoadingScreen::kRingFrames && levelLoading.rings.insert(level->ringFrame).second) {
                    levelLoading.title = level->elements.Element(CLevelLoadingScreen::kLocation)->text;
                    levelLoading.hint = level->elements.Element(CLevelLoadingScreen::kTip)->text;
                }
        };
    }

    // The steps from the intro to the main menu, shown and faded back.
    std::vector<SStep> StartSteps()
    {
        std::vector<SStep> steps;
        steps.push_back({"start", "the intro over, its last video skipped by a click at 0.6 s", 10 * kSecond,
                         [this](int frame) {
                             scenario::CScenarioInput* input = scenario::Input();
                             if (System() != nullptr)
                                 return;
                             ++startUp.introPolls;
                             if (startUp.pollsAfterClick >= 0)
                                 ++startUp.pollsAfterClick;
                             // The videos the set leaves out pass a frame each
                             // before its own one plays.
                             if (frame == 0)
                                 startUp.videosLeftOut = int(CountLogLines("could not be opened"));
                             startUp.lastIntroPoll = std::chrono::steady_clock::now();
                             if (frame + 1 == startUp.videosLeftOut)
                                 startUp.storyFrom = startUp.lastIntroPoll;
                             const bool click = frame == startUp.videosLeftOut + int(0.6f * kSecond);
                             input->Pointer(kWidth / 2, kHeight / 2, click);
                             if (click)
                                 startUp.pollsAfterClick = 0;
                         },
                         [this] { return System() != nullptr; }});
        steps.push_back({"loading",
                         "\"loading_demo_01\" with its dots, the fade covering the screen before the main menu "
                         "and going back",
                         2, scenario::Nothing(),
                         [this] {
                             return startUp.pictureShown && startUp.mostDots > 0 && startUp.covered &&
                                    startUp.menuSeen && !startUp.menuBeforeCovered && startUp.fadingBack;
                         }});
        SStep menu = MainMenuStep(10 * kSecond);
        menu.done = [this, shown = menu.done] {
            if (!shown())
                return false;
            for (const char* name : kMenuButtons) {
                const std::vector<CUIWindowButtonElement*> buttons = scenario::ShownButtons(*Desktop(), name);
                mainMenu.shown[name] = int(buttons.size());
                mainMenu.enabled[name] = buttons.size() == 1 && !buttons[0]->HasFlag(WF_DISABLED);
            }
            auto* background = Module<CMainMenu>(CDesktop::kMainMenu)->background;
            mainMenu.buildLabel = background->elements.Element(CMainMenuBGWindow::kVersion)->text;
            mainMenu.video = background->IsVisible();
            return true;
        };
        menu.screen = "main_menu";
        steps.push_back(std::move(menu));
        return steps;
    }

    // "New game": the squad deployed on the strategic map.
    SStep NewGameStep()
    {
        return {"new game", "module 0 with the deployed squad", 20 * kSecond, ClickNamed("MAIN_NewGame"),
                [this] {
                    if (Desktop()->GetCurrentModule() != CDesktop::kStrategicMap || World() == nullptr ||
                        Squad() == nullptr)
                        return false;
                    newGame.members = Squad()->GetMemberCount();
                    if (const Logic::Kv::CWorldObjectLocation* at =
                            World()->GetWorldMap().GetLocations().FindLocationAtPosition(Squad()->GetPosition()))
                        newGame.at = at->GetName();
                    newGame.clock = Logic::Kv::CWorldMap::FormatClockTime(World()->GetGameTime());
                    newGame.day = World()->GetGameTime() / Logic::Kv::CWorld::SECONDS_PER_DAY;
                    newGame.levelLoaded = Game()->GetLevel() != nullptr;
                    newGame.balance = MapWindow()->GetStatusBar()->elements.Element(CGlobal::kBalance)->text;
                    newGame.listedSquads = 0;
                    for (const auto* row : MapWindow()->GetSquadList()->Rows())
                        newGame.listedSquads += row->IsVisible() ? 1 : 0;
                    // Shown once the list and the balance are filled in.
                    return newGame.listedSquads != 0 && !newGame.balance.empty();
                }};
    }

    CLaptopBrowserWindow* Korvex() const
    {
        auto* laptop = Overlay<CLaptopWindow>(CDesktop::kLaptop);
        return laptop != nullptr ? laptop->Browser(CLaptopWindow::kKORVEX) : nullptr;
    }
    CLaptopKORVEXMercItemWindow* KarelsTile() const
    {
        CLaptopBrowserWindow* korvex = Korvex();
        if (korvex == nullptr || !korvex->Roster()->IsVisible())
            return nullptr;
        for (uint32_t i = 0; i < CLaptopBrowserKORVEXWindow::kItemCount; ++i)
            if (korvex->Roster()->Item(i)->IsVisible() && korvex->Roster()->Item(i)->mercName == "Karel")
                return korvex->Roster()->Item(i);
        return nullptr;
    }
    bool LaptopShown() const
    {
        auto* laptop = Overlay<CLaptopWindow>(CDesktop::kLaptop);
        return Desktop()->GetOpenOverlayIndex() == CDesktop::kLaptop && laptop->fader.state == CUIFader::kShown;
    }
    CDialogWindow* Dialog() const { return Overlay<CDialogWindow>(CDesktop::kDialog); }
    bool Offered(uint32_t k) const { return Dialog()->elements.Element(CDialogWindow::kOption1 + k)->IsVisible(); }
    std::function<void(int)> Answer(uint32_t k)
    {
        return scenario::Click([this, k]() -> std::optional<SUIPoint> {
            const CUIWindowButtonElement* button = Dialog()->elements.Button(CDialogWindow::kOption1 + k);
            if (button == nullptr || !button->IsVisible())
                return std::nullopt;
            return scenario::Centre(button->rect);
        });
    }
    int32_t KarelsFee() const
    {
        return World()->FindCharacterByName("Karel")->GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_HIRING_FEE];
    }
    int32_t Money() const { return World()->GetFinances()->GetMoney(); }

    // The laptop, the roster, Karel, contact and the call answered: hired
    // when accepted. With too little money the call ends in a refusal.
    std::vector<SStep> HiringSteps(bool affordable)
    {
        std::vector<SStep> steps;
        steps.push_back({"hiring: the laptop", "the laptop faded in", 10 * kSecond, ClickNamed("GLOB_Laptop"),
                         [this] {
                             if (!LaptopShown())
                                 return false;
                             hiring.clockAtLaptop = World()->GetGameTime();
                             hiring.moneyBefore = Money();
                             hiring.troopBefore = World()->GetTroopManager().GetEntries().size();
                             return true;
                         },
                         "laptop"});
        steps.push_back({"hiring: the roster", "the KORVEX roster with Karel", 10 * kSecond,
                         scenario::Click([this]() -> std::optional<SUIPoint> {
                             auto* laptop = Overlay<CLaptopWindow>(CDesktop::kLaptop);
                             const CUIWindowElement* tab = laptop->tabs.Element(CLaptopWindow::kKORVEX);
                             if (tab == nullptr || !tab->IsVisible())
                                 return std::nullopt;
                             return scenario::Centre(tab->rect);
                         }),
                         [this] { return KarelsTile() != nullptr; }});
        steps.push_back({"hiring: Karel", "his details", 10 * kSecond,
                         scenario::Click([this]() -> std::optional<SUIPoint> {
                             const CLaptopKORVEXMercItemWindow* tile = KarelsTile();
                             if (tile == nullptr || tile->portrait == nullptr)
                                 return std::nullopt;
                             return scenario::Centre(tile->portrait->rect);
                         }),
                         [this] { return Korvex()->Details()->IsVisible(); }});
        steps.push_back({"hiring: contact", "the call answered with an offer", 60 * kSecond,
                         scenario::Click([this]() -> std::optional<SUIPoint> {
                             const CUIWindowButtonElement* button =
                                 Korvex()->Details()->elements.Button(CLaptopBrowserKORVEXMercDetailsWindow::kContactButton);
                             if (button == nullptr || !button->IsVisible())
                                 return std::nullopt;
                             return scenario::Centre(button->rect);
                         }),
                         [this] {
                             return Desktop()->GetOpenOverlayIndex() == CDesktop::kDialog &&
                                    Dialog()->hiring->phase == 2 && Offered(0);
                         },
                         affordable ? "hiring_call" : ""});
        steps.push_back({"hiring: accept", "the call's end", 30 * kSecond, Answer(0),
                         [this] { return Dialog()->hiring->phase == 3 && Offered(1); }});
        steps.push_back({"hiring: close the call", "back in the laptop with Karel's tile", 20 * kSecond, Answer(1),
                         [this] {
                             if (!LaptopShown() || KarelsTile() == nullptr)
                                 return false;
                             hiring.clockInLaptop = World()->GetGameTime();
                             hiring.moneyAfter = Money();
                             hiring.troopAfter = World()->GetTroopManager().GetEntries().size();
                             hiring.hired = World()->GetTroopManager().HasCharacterNamed("Karel");
                             hiring.fee = KarelsFee();
                             return true;
                         }});
        steps.push_back({"hiring: close the laptop", "no overlay, the clock running", 10 * kSecond,
                         ClickNamed("LT_Close"),
                         [this] {
                             return Desktop()->GetOpenOverlayIndex() == CDesktop::kNoOverlay &&
                                    World()->GetGameTime() > hiring.clockInLaptop;
                         }});
        return steps;
    }

    struct SHiring {
        uint32_t clockAtLaptop = 0, clockInLaptop = 0;
        int32_t moneyBefore = 0, moneyAfter = 0, fee = 0;
        size_t troopBefore = 0, troopAfter = 0;
        bool hired = false;
    };

    // Whether the interface's post effects take this frame.
    bool PostEffectsShown() const
    {
        std::vector<CDspPostEffect*> effects;
        System()->GetInterfaceManager()->AddPostEffects(effects);
        return !effects.empty();
    }

    CStrategicMapWindow* MapWindow() const
    {
        auto* map = Module<CStrategicMap>(CDesktop::kStrategicMap);
        return map != nullptr ? map->GetWindow() : nullptr;
    }
    const Logic::Kv::CWorldObjectPlayerSquad* Squad() const
    {
        return World() != nullptr ? ClientTest::DeployedSquad(*World()) : nullptr;
    }
    Logic::Kv::CWorldObjectLocation* Outpost() const
    {
        return World()->GetWorldMap().GetLocations().FindLocation(Campaign::kOutpostLocationId);
    }

    // The squad picked in the list, the outpost's marker right-clicked.
    std::vector<SStep> TravelSteps()
    {
        std::vector<SStep> steps;
        steps.push_back({"travel: the squad", "the squad selected on the map", 5 * kSecond,
                         ClickNamed("MSQLITEM_SelectButton"),
                         [this] { return MapWindow()->GetSatellite()->selected == Squad(); },
                         "strategic_map"});
        steps.push_back({"travel: the outpost", "a route to the outpost, the squad moving", 5 * kSecond,
                         scenario::Click(
                             [this]() -> std::optional<SUIPoint> {
                                 const SUIPoint at = MapWindow()->GetSatellite()->WorldToWindow(Outpost()->GetPosition());
                                 return at;
                             },
                             true),
                         [this] {
                             if (Squad()->GetRoute().empty())
                                 return false;
                             travel.from = Squad()->GetPosition();
                             return true;
                         },
                         "route"});
        steps.push_back({"travel: arrival", "the squad at the outpost", 60 * kSecond,
                         [this](int) {
                             if (travel.movedEast == 0 && Squad() != nullptr &&
                                 Squad()->GetPosition().x > travel.from.x + 1.0f)
                                 travel.movedEast = application.frames;
                         },
                         [this] {
                             const Logic::Kv::SLevelSite* site = World()->GetLevelSite();
                             if (site == nullptr)
                                 return false;
                             travel.arrivedAt = application.frames;
                             travel.arrivalKind = site->object != nullptr ? site->object->GetKind() : -1;
                             if (const std::vector<CSndSound*>* sounds =
                                     Desktop()->FindSounds(Client::CSystem::kArrivalSound))
                                 for (CSndSound* sound : *sounds)
                                     travel.arrivalSound = travel.arrivalSound || sound->IsPlaying();
                             return true;
                         }});
        return steps;
    }

    struct STravel {
        CMatVector2 from;
        int movedEast = 0, arrivedAt = 0, enteredAt = 0;
        // What arrived (its world object's kind), and whether the arrival's
        // interface sound was playing as it did.
        int32_t arrivalKind = -2;
        bool arrivalSound = false;
        float zoomAtArrival = 0.0f;
    };

    // 3.0 s after the arrival the level comes in under the combat HUD.
    SStep EnterStep()
    {
        return {"entering", "module 1 over \"demo01.lvl\"", 30 * kSecond,
                [this](int frame) {
                    if (frame == 0)
                        travel.zoomAtArrival = MapWindow()->GetSatellite()->targetZoom;
                },
                [this] {
                    if (Desktop()->GetCurrentModule() != CDesktop::kCombatHUD || Game()->GetLevel() == nullptr)
                        return false;
                    if (travel.enteredAt == 0)
                        travel.enteredAt = application.frames;
                    // Shown once the entry's fade and its post effect have gone.
                    if (System()->GetFade().state != Client::CFadeQuad::kOff || PostEffectsShown())
                        return false;
                    auto* hud = Module<CCombatHUD>(CDesktop::kCombatHUD);
                    for (uint32_t i = 0; i < CCombatHUD::kSlots; ++i) {
                        const bool shown = hud->GetQuickbar(i)->IsVisible();
                        entered.portraits += shown ? 1 : 0;
                        entered.nightPortraits += shown && hud->GetPreview(i)->preset == 1 ? 1 : 0;
                    }
                    entered.planMode = Game()->planMode != 0;
                    for (const auto& [id, player] : Game()->GetKvLogicSystem()->GetLevelInstance()->GetCombat().GetPlayers())
                        if (player != nullptr)
                            (player->GetFaction() == 0 ? entered.mercenaries : entered.defenders) += 1;
                    return true;
                },
                "outpost_by_night"};
    }

    Logic::Kv::CCombat* Combat() const
    {
        Logic::Kv::CSystemLevelInstance* level =
            Game() != nullptr && Game()->GetKvLogicSystem() != nullptr ? Game()->GetKvLogicSystem()->GetLevelInstance()
                                                                       : nullptr;
        return level != nullptr ? &level->GetCombat() : nullptr;
    }
    CCombatHUD* Hud() const { return Module<CCombatHUD>(CDesktop::kCombatHUD); }
    // Whether the HUD's event log holds a line of a text the test takes
    // with the template image of the id: shown in a row beside it, or
    // waiting for a row with its id (a busy log shows a new line only
    // once the oldest has gone).
    bool LogShows(const std::function<bool(const std::u16string&)>& takes, uint32_t image) const
    {
        const CEventLog* log = Hud() != nullptr ? Hud()->GetEventLog() : nullptr;
        const SUITemplateImage* wanted =
            Desktop()->GetTemplates() != nullptr ? Desktop()->GetTemplates()->FindImage(image) : nullptr;
        if (log == nullptr || wanted == nullptr)
            return false;
        for (const CEventLog::SEntry& entry : log->Pending())
            if (takes(entry.text) && entry.icon == image)
                return true;
        for (uint32_t i = 0; i < CEventLog::kRows; ++i) {
            const CEventLogWindow* row = log->Row(i);
            if (row == nullptr || !row->active)
                continue;
            const CUIWindowElement* line = row->elements.Element(CEventLogWindow::kText);
            const CUIWindowElement* icon = row->elements.Element(CEventLogWindow::kIcon);
            if (line != nullptr && icon != nullptr && takes(line->text) && icon->image == wanted->texture &&
                icon->imageRect.left == wanted->rect.left && icon->imageRect.top == wanted->rect.top &&
                icon->imageRect.right == wanted->rect.right && icon->imageRect.bottom == wanted->rect.bottom)
                return true;
        }
        return false;
    }
    bool LogShows(const std::u16string& text, uint32_t image) const
    {
        return LogShows([&text](const std::u16string& line) { return line == text; }, image);
    }
    // The squad's members with a command running or queued.
    int Ordered() const
    {
        const Game::Kv::CPlayerControlMouse* mouse = Game()->GetMouseControl();
        const Logic::Kv::CPlayerSquad* squad = mouse != nullptr ? mouse->GetCurrentSquad() : nullptr;
        int ordered = 0;
        if (squad != nullptr)
            for (const Logic::Kv::CPlayerControl* control : squad->members)
                ordered += control != nullptr &&
                           (!control->GetQueue().empty() ||
                            control->GetCurrentCommand().kind != Logic::Kv::CPlayerCommand::None);
        return ordered;
    }
    // The current squad's members.
    std::vector<const Logic::Kv::CPlayerControl*> Members() const
    {
        const Game::Kv::CPlayerControlMouse* mouse = Game()->GetMouseControl();
        const Logic::Kv::CPlayerSquad* squad = mouse != nullptr ? mouse->GetCurrentSquad() : nullptr;
        std::vector<const Logic::Kv::CPlayerControl*> members;
        if (squad != nullptr)
            for (const Logic::Kv::CPlayerControl* control : squad->members)
                if (control != nullptr)
                    members.push_back(control);
        return members;
    }
    int DefendersDown() const
    {
        int down = 0;
        for (const auto& [id, player] : Combat()->GetPlayers())
            down += player != nullptr && player->GetFaction() == 2 && !player->IsAlive() ? 1 : 0;
        return down;
    }
    // The farthest a mercenary has gone since plan mode ended.
    void NoteMoves()
    {
        for (const auto& [id, from] : fight.atPlanEnd)
            if (const Logic::Kv::CPlayer* player = Combat()->FindPlayer(id))
                fight.movedMost = std::max(fight.movedMost, player->GetPosition().Distance(from));
    }
    // The world point on the screen, for the mouse.
    scenario::Aim AtWorld(std::function<CMatVector3()> point)
    {
        return [this, point]() -> std::optional<SUIPoint> { return Desktop()->WorldToScreenClamped(point()); };
    }
    // The middle of the squad's members on the ground.
    CMatVector3 SquadMiddle() const
    {
        CMatVector3 sum(0.0f, 0.0f, 0.0f);
        int count = 0;
        for (const auto& [id, player] : Combat()->GetPlayers())
            if (player != nullptr && player->GetFaction() == 0) {
                sum = CMatVector3(sum.x + player->GetPosition().x, 0.0f, sum.z + player->GetPosition().z);
                ++count;
            }
        return count != 0 ? CMatVector3(sum.x / count, 0.0f, sum.z / count) : sum;
    }
    const Logic::Kv::CPlayer* NearestDefender() const
    {
        const Logic::Kv::CPlayer* nearest = nullptr;
        float best = 1e30f;
        const CMatVector3 squad = SquadMiddle();
        for (const auto& [id, player] : Combat()->GetPlayers())
            if (player != nullptr && player->GetFaction() == 2 && player->IsAlive() &&
                player->GetPosition().Distance(squad) < best) {
                best = player->GetPosition().Distance(squad);
                nearest = player;
            }
        return nearest;
    }

    // The four portraits with Shift, a move toward the house in plan mode,
    // Space, and a defender clicked: the fight until one falls.
    std::vector<SStep> FightSteps()
    {
        std::vector<SStep> steps;
        for (size_t i = 0; i < 4; ++i)
            steps.push_back({"fight: portrait " + std::to_string(i + 1), "his bar selected", 3 * kSecond,
                             scenario::Click(Named("PQUICK_Portrait", i), false, {int32_t(CDesktop::kLeftShiftKey)}),
                             [this, i] { return Hud()->GetQuickbar(uint32_t(i))->GetSelectionFrame()->IsVisible(); }});
        steps.push_back({"fight: toward the house", "orders queued in plan mode", 3 * kSecond,
                         scenario::Click(TowardTheHouse(), true),
                         [this] {
                             fight.queuedInPlan = Ordered();
                             fight.planOnAfterOrders = Game()->planMode != 0;
                             return fight.queuedInPlan > 0;
                         }});
        steps.push_back({"fight: Space", "plan mode off", 3 * kSecond, scenario::Tap(int32_t(CCombatHUD::kPlanModeKey)),
                         [this] {
                             if (Game()->planMode != 0)
                                 return false;
                             for (const auto& [id, player] : Combat()->GetPlayers())
                                 if (player != nullptr && player->GetFaction() == 2) {
                                     player->AddListener(shots.get());
                                 } else if (player != nullptr && player->GetFaction() == 0) {
                                     player->AddListener(squadShots.get());
                                     fight.atPlanEnd[id] = player->GetPosition();
                                 }
                             return true;
                         }});
        steps.push_back({"fight: a defender", "the fight on: the combat save under key 2 and the HUD's effect",
                         60 * kSecond, scenario::Click(AtTheDefender(), true),
                         [this] {
                             NoteMoves();
                             bool saved = false;
                             for (const Logic::Kv::SSavegameEntry& entry : Game()->GetKvLogicSystem()->GetSavegames().GetEntries())
                                 saved = saved || entry.key == Client::CSystem::kCombatSaveKey;
                             // The music as the save is written, in the frame the fight begins.
                             if (saved && !fight.combatSave) {
                                 const Game::Kv::CAudioManager& audio = *Game()->GetAudioManager();
                                 fight.musicTrack = audio.MusicPlayer().CurrentTrack();
                                 fight.combatTrack = audio.musicSetBase + Game::Kv::CCombat::kCombatTrack;
                             }
                             fight.combatSave = fight.combatSave || saved;
                             fight.effect = fight.effect || PostEffectsShown();
                             if (!fight.combatSave || !fight.effect)
                                 return false;
                             fight.fightFrom = application.frames;
                             return true;
                         },
                         "fight"});
        // The defenders fire back within a minute of the fight's start.
        steps.push_back({"fight: shots", "a defender's shot", 60 * kSecond, scenario::Nothing(),
                         [this] {
                             NoteMoves();
                             if (shots->fired == 0)
                                 return false;
                             fight.firedAt = application.frames;
                             return true;
                         },
                         "shots"});
        return steps;
    }

    // The member whose bar the quick bar shows.
    const Logic::Kv::CPlayerControl* MemberOfBar(uint32_t bar) const
    {
        for (const Logic::Kv::CPlayerControl* control : Members())
            if (control->GetCharacterId() == Hud()->GetQuickbar(bar)->GetCharacterId())
                return control;
        return nullptr;
    }
    static bool HasGun(const Logic::Kv::CPlayerControl& control)
    {
        const Logic::Kv::SItemWeaponData* gun = control.GetPlayer().GetCharacter().GetInventory().GetWeaponData();
        return gun != nullptr && gun->clipSize > 0;
    }

    // In plan mode each portrait and R, one mercenary at a time (R orders
    // the chosen one alone there): a reload queued for each with a gun. A
    // new game's kit hands the magazines out empty, the rounds in the
    // backpack.
    std::vector<SStep> ReloadSteps()
    {
        std::vector<SStep> steps;
        for (uint32_t i = 0; i < 4; ++i) {
            const std::string name = "fight: reload " + std::to_string(i + 1);
            steps.push_back({name + ": portrait", "his bar selected", 3 * kSecond,
                             scenario::Click(Named("PQUICK_Portrait", i)),
                             [this, i] { return Hud()->GetQuickbar(i)->GetSelectionFrame()->IsVisible(); }});
            steps.push_back({name + ": R", "his reload queued, when he has a gun", 3 * kSecond,
                             scenario::Tap(kReloadKey), [this, i, frames = std::make_shared<int>(0)] {
                                 const Logic::Kv::CPlayerControl* control = MemberOfBar(i);
                                 if (control == nullptr || Game()->planMode == 0)
                                     return false;
                                 if (!HasGun(*control))
                                     return ++*frames > 2;
                                 if (!control->IsCommandQueued(Logic::Kv::CPlayerCommand::Reload, false))
                                     return false;
                                 ++fight.reloading;
                                 return true;
                             }});
        }
        steps.push_back({"fight: reloads", "every mercenary with a gun counted", 2, scenario::Nothing(), [this] {
                             fight.armed = 0;
                             for (const Logic::Kv::CPlayerControl* control : Members())
                                 fight.armed += HasGun(*control) ? 1 : 0;
                             return true;
                         }});
        return steps;
    }

    // Time let run (Space again whenever a camera cut brings plan mode
    // back) until a defender has fallen.
    SStep DefenderDownStep(int budget)
    {
        return {"fight: a defender down", "a defender fallen", budget, ResumeWhenPlanning(), [this] {
                    NoteMoves();
                    if (DefendersDown() == 0)
                        return false;
                    fight.downAt = application.frames;
                    return true;
                }};
    }

    // An attack running or queued.
    static bool HasAttack(const Logic::Kv::CPlayerControl& control)
    {
        const auto attack = [](int32_t kind) {
            return kind == Logic::Kv::CPlayerCommand::Attack || kind == Logic::Kv::CPlayerCommand::AttackPlayer ||
                   kind == Logic::Kv::CPlayerCommand::AttackRepeated;
        };
        bool any = attack(control.GetCurrentCommand().kind);
        for (const Logic::Kv::CPlayerCommand& command : control.GetQueue())
            any = any || attack(command.kind);
        return any;
    }
    // The squad's members with an attack running or queued.
    int Attacking() const
    {
        int attacking = 0;
        for (const Logic::Kv::CPlayerControl* control : Members())
            attacking += HasAttack(*control) ? 1 : 0;
        return attacking;
    }

    // Each of the bars' mercenaries chosen and the nearest defender
    // right-clicked: his attack ordered.
    std::vector<SStep> OrderAttackSteps(std::vector<uint32_t> bars)
    {
        std::vector<SStep> steps;
        for (uint32_t i : bars) {
            const std::string name = "attack " + std::to_string(i + 1);
            steps.push_back({name + ": portrait", "his bar selected", 3 * kSecond,
                             scenario::Click(Named("PQUICK_Portrait", i)), [this, i] {
                                 NoteMoves();
                                 return Hud()->GetQuickbar(i)->GetSelectionFrame()->IsVisible();
                             }});
            steps.push_back({name + ": a defender", "his attack order", 3 * kSecond,
                             scenario::Click(AtTheDefender(), true), [this, i] {
                                 NoteMoves();
                                 const Logic::Kv::CPlayerControl* control = MemberOfBar(i);
                                 return control != nullptr && HasAttack(*control);
                             }});
        }
        return steps;
    }

    // Space again whenever plan mode came back on (the pause a camera cut
    // asks for as the squad spots the defenders), as a player would.
    std::function<void(int)> ResumeWhenPlanning()
    {
        auto down = std::make_shared<bool>(false);
        return [this, down](int) {
            scenario::CScenarioInput* input = scenario::Input();
            if (input == nullptr)
                return;
            *down = !*down && Game()->planMode != 0;
            input->keyDown[int32_t(CCombatHUD::kPlanModeKey)] = *down;
        };
    }

    // Every two seconds each rifleman standing without an attack order: his
    // portrait clicked, then the nearest standing defender right-clicked,
    // as a player sends an idle man at the next target.
    std::function<void(int)> AttackAgain(std::vector<uint32_t> bars)
    {
        auto chosen = std::make_shared<bool>(false);
        return [this, bars, chosen, defender = AtTheDefender()](int frame) {
            scenario::CScenarioInput* input = scenario::Input();
            const int slot = (frame % 60) / 6, phase = frame % 6;
            if (input == nullptr || size_t(slot) >= bars.size())
                return;
            const uint32_t bar = bars[size_t(slot)];
            if (phase == 0) {
                const Logic::Kv::CPlayerControl* control = MemberOfBar(bar);
                *chosen = control != nullptr && control->GetPlayer().IsAlive() && !HasAttack(*control);
            }
            if (!*chosen)
                return;
            const std::optional<SUIPoint> at = phase < 3 ? Named("PQUICK_Portrait", bar)() : defender();
            if (at)
                input->Pointer(at->x, at->y, phase == 1, phase == 4);
        };
    }

    // The fight from the outpost's entry to its end, by the player's input:
    // the squad sent toward the house in plan mode, each mercenary
    // reloaded, Space, then the riflemen sent at the nearest defender
    // whenever one stands idle, until no defender stands.
    std::vector<SStep> WinTheFightSteps()
    {
        std::vector<SStep> fightSteps = FightSteps();
        std::vector<SStep> steps;
        for (size_t i = 0; i < 5; ++i)
            steps.push_back(std::move(fightSteps[i]));
        for (SStep& step : ReloadSteps())
            steps.push_back(std::move(step));
        steps.push_back(std::move(fightSteps[5]));
        steps.push_back({"fight: the defenders down", "no defender alive", 120 * kSecond,
                         [attack = AttackAgain({0, 1, 3}), resume = ResumeWhenPlanning()](int frame) {
                             attack(frame);
                             resume(frame);
                         },
                         [this] {
                             int alive = 0;
                             for (const auto& [id, player] : Combat()->GetPlayers())
                                 alive += player != nullptr && player->GetFaction() == 2 && player->IsAlive() ? 1 : 0;
                             if (alive != fight.standing)
                                 std::cout << "  " << alive << " defenders standing at " << application.elapsed
                                           << " s\n";
                             fight.standing = alive;
                             return alive == 0;
                         }});
        return steps;
    }

    // The defender nearest the squad, at his chest.
    scenario::Aim AtTheDefender()
    {
        return AtWorld([this] {
            const Logic::Kv::CPlayer* defender = NearestDefender();
            const CMatVector3 at = defender != nullptr ? defender->GetPosition() : CMatVector3();
            return CMatVector3(at.x, at.y + 1.2f * Tools::kWorldUnitsPerMetre, at.z);
        });
    }

    // Once time runs: the squad under way, the rifleman chosen, the nearest
    // defender right-clicked at his chest, and the squad's shots at him.
    std::vector<SStep> AttackSteps()
    {
        std::vector<SStep> steps;
        steps.push_back({"attack: under way", "a mercenary half a metre on", 10 * kSecond, scenario::Nothing(),
                         [this] {
                             NoteMoves();
                             return fight.movedMost >= 0.5f * Tools::kWorldUnitsPerMetre;
                         }});
        // The first portrait, the one with the rifle and rounds for it.
        steps.push_back({"attack: the rifleman", "his bar alone selected", 3 * kSecond,
                         scenario::Click(Named("PQUICK_Portrait", 0)), [this] {
                             NoteMoves();
                             return Hud()->GetQuickbar(0)->GetSelectionFrame()->IsVisible() &&
                                    !Hud()->GetQuickbar(3)->GetSelectionFrame()->IsVisible();
                         }});
        steps.push_back({"attack: a defender", "an attack order of the squad", 3 * kSecond,
                         scenario::Click(AtTheDefender(), true),
                         [this] {
                             NoteMoves();
                             fight.attacking = Attacking();
                             if (fight.attacking == 0)
                                 return false;
                             fight.attackFrom = application.frames;
                             return true;
                         }});
        steps.push_back({"attack: the squad's shots", "a mercenary's shot", 60 * kSecond, ResumeWhenPlanning(),
                         [this] {
                             NoteMoves();
                             if (squadShots->fired == 0)
                                 return false;
                             fight.squadFiredAt = application.frames;
                             return true;
                         }});
        return steps;
    }

    // The main menu shown, its fade gone.
    SStep MainMenuStep(int budget)
    {
        return {"main menu", "module 2 with its start window, the fade gone", budget, scenario::Nothing(),
                [this] {
                    auto* menu = Module<CMainMenu>(CDesktop::kMainMenu);
                    return menu != nullptr && Desktop()->GetCurrentModule() == CDesktop::kMainMenu &&
                           menu->start->IsVisible() && System()->GetFade().state == Client::CFadeQuad::kOff;
                }};
    }

    // The shortest way into the outpost, for the cases that start there:
    // no intro (the case turns it off), no hiring, the squad sent from the
    // map.
    std::vector<SStep> WayIn()
    {
        std::vector<SStep> steps{MainMenuStep(20 * kSecond), NewGameStep()};
        std::vector<SStep> travel = TravelSteps();
        // Straight after "New game" the map still glides to the squad: the
        // outpost's marker is aimed at once it rests.
        travel.insert(travel.begin() + 1,
                      SStep{"travel: the map at rest", "the outpost's marker still from one frame to the next",
                            10 * kSecond, scenario::Nothing(), [this, last = std::make_shared<SUIPoint>()] {
                                const SUIPoint at = MapWindow()->GetSatellite()->WorldToWindow(Outpost()->GetPosition());
                                const bool still = at.x == last->x && at.y == last->y;
                                *last = at;
                                return still;
                            }});
        for (SStep& step : travel)
            steps.push_back(std::move(step));
        steps.push_back(EnterStep());
        // No picture of the way in: the main case keeps them.
        for (SStep& step : steps)
            step.screen.clear();
        return steps;
    }

    // Halfway from the squad to a metre before the middle of the house's
    // door wall.
    scenario::Aim TowardTheHouse()
    {
        return AtWorld([this] {
            const CMatVector3 squad = SquadMiddle();
            const CMatVector3 wall((Campaign::kHouseMin[0] + Campaign::kHouseMax[0]) / 2, 0.0f,
                                   Campaign::kHouseMin[1] - Tools::kWorldUnitsPerMetre);
            return CMatVector3((squad.x + wall.x) / 2, 0.0f, (squad.z + wall.z) / 2);
        });
    }

    std::string StartUpSeen() const
    {
        return "start-up: intro polls " + std::to_string(startUp.introPolls) + ", after the click " +
               std::to_string(startUp.pollsAfterClick) + ", left out " + std::to_string(startUp.videosLeftOut) +
               ", picture " +
               std::to_string(startUp.pictureShown) + ", dots " + std::to_string(startUp.mostDots) + ", covered " +
               std::to_string(startUp.covered) + ", menu " + std::to_string(startUp.menuSeen) + " before covered " +
               std::to_string(startUp.menuBeforeCovered) + ", fading back " + std::to_string(startUp.fadingBack);
    }

    // Each step's frames, for the run's note.
    void PrintSteps() const
    {
        const scenario::CScenario& script = application.script;
        for (size_t i = 0; i < script.passed.size(); ++i)
            std::cout << "  " << script.passed[i] << ": " << script.stepFrames[i] << " frames\n";
    }

    // Runs the steps; the program's exit code.
    int Play(std::vector<SStep> steps)
    {
        application.script.steps = std::move(steps);
        application.script.where = [this] { return Where(application); };
        scenario::Input()->onPoll = [this] {
            application.script.Poll();
            // A step failed where no frame is drawn (the intro): the run ends.
            if (application.script.failed && System() == nullptr)
                application.quit = true;
        };
        WatchStartUp();
        return Run(application);
    }

    scenario::CThirtiethClock thirtieths;
    CScenarioApplication application;
    SStartUp startUp;
    SMainMenu mainMenu;
    SNewGame newGame;
    SLevelLoading levelLoading;
    SEntered entered;
    SFight fight;
    // Outlives the application, whose players call it.
    std::unique_ptr<CShotCounter> shots = std::make_unique<CShotCounter>();
    std::unique_ptr<CShotCounter> squadShots = std::make_unique<CShotCounter>();
    SHiring hiring;
    STravel travel;
};

// The first file of that name under the folder; empty when there is none.
inline std::string FindFile(const std::string& folder, const std::string& name)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file() && entry.path().filename() == name)
            return entry.path().string();
    return {};
}

}  // namespace demoscenario
