/*
 * Owns the game's windows and passes control between them. Construction loads fonts, templates,
 * texts and saved interface data; BuildWindows then makes the windows through the creator table
 * and hides overlays and modules. One module is current and at most one overlay is open over it,
 * and SwitchModule, OpenOverlay and CloseOverlay keep those pointers, indices and visibilities in
 * step. Each frame Update handles the back key, quest changes, the window tree and the tool tip,
 * and stores the frame time that UpdateActiveWindows passes on. HandleCommand turns button
 * commands into these calls and into calls on the game system and its callbacks.
 */
#include "interface/Desktop.h"

#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "base/BaseSystemInfo.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "input/CntrlMain.h"
#include "interface/DialogWindow.h"
#include "interface/CombatHUD.h"
#include "interface/GameOver.h"
#include "interface/InterfaceData.h"
#include "interface/LevelLoadingScreen.h"
#include "interface/MainMenu.h"
#include "interface/ItemWindows.h"
#include "interface/Laptop.h"
#include "interface/OptionsWindow.h"
#include "interface/OverlayWindow.h"
#include "interface/PlayerCharacter.h"
#include "interface/QuestUpdateWindow.h"
#include "interface/SharedButtons.h"
#include "interface/StrategicMap.h"
#include "interface/TutorialWindows.h"
#include "game/Tutorial.h"
#include "game/WorldView.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTroopManager.h"
#include "math/MatRect.h"
#include "ui/UIDisplayQuad3DElement.h"
#include "ui/UIDisplayVideoElement.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIText.h"

#include <algorithm>
#include <cmath>

namespace Client::Interface {

namespace {

constexpr uint16_t kGlyphCapacity = 20000;
constexpr uint16_t kQuadCapacity = 2000;
constexpr uint16_t kLineCapacity = 1500;
constexpr uint16_t kPointCapacity = 3200;

const char* const kFontNames[] = {"universe", "fixed", "courier", "verdana_bold"};
// Runs parallel to kContextFiles: the same index must mean the same context in both, and it is the
// index that GetText takes.
const char* const kContextNames[CDesktop::kTextContextCount] = {"EMainTextID", "EHelpTextID",      "EMailTextID",
                                                               "EEquipmentTextID", "ECharTextID", "EQuestTextID"};
const char* const kContextFiles[CDesktop::kTextContextCount] = {"main",      "help",      "mail",
                                                               "equipment", "character", "quests"};

constexpr uint32_t kFeedbackFallbackText = 828;
// The set's colours for the sight cones of kinds 0 to 3.
constexpr uint32_t kSightConeColourIds[] = {17, 16, 18, 19};
constexpr uint32_t kSquadFormatText = 793;
constexpr uint32_t kSquadNameText = 796;

constexpr SUIRect kToolTipRect{100, 100, 400, 120};
constexpr uint8_t kToolTipLayer = 115;
constexpr int16_t kToolTipOffsetX = 24;
constexpr int16_t kToolTipOffsetY = 22;
constexpr int16_t kToolTipMargin = 5;
constexpr float kBuildVersion = 0.97f;
// The edition word, then the build date.
constexpr const char16_t* kBuildText = u"Demo Jan 24 2012";
constexpr float kInterfaceStageWeight = 0.5f;

constexpr int32_t kTutorialMode = 1;
constexpr int32_t kNormalMode = 0;
constexpr uint32_t kTutorialTimeOfDay = 43200;
constexpr float kTutorialStartDelay = 5.0f;
constexpr const char* kTutorialMap = "tutorial.lvl";
constexpr const char* kTutorialMinimap = "map_tutorial_rekindled";
constexpr uint32_t kLaptopCommandOnHire = 3006;
constexpr int32_t kHiringDialog = 0;

// The overlays in the order they are made, and the modules likewise.
constexpr uint32_t kOverlayBuildOrder[] = {7, 4, 1, 2, 3, 0, 6, 5};
// kMainMenu must stay out of this list, as BuildWindows makes the main menu beforehand and a
// second one would overwrite its pointer.
constexpr uint32_t kModuleBuildOrder[] = {0, 1, 4, 3};

}  // namespace

// The defaults of the three module hooks do nothing, so a module overrides only those it needs.
void CModule::UpdateModule(float /*dt*/) {}

void CModule::OnOverlayClosed(uint32_t /*overlay*/) {}

void CModule::PreRender() {}

// The table is filled once, on the first call, and shared from then on. BuildWindows skips a slot
// left empty, so a window without a creator is simply absent and its pointer has to be tested
// wherever it is used.
const SDesktopCreators& GameWindowCreators()
{
    // The game's windows enter here as they are built.
    static const SDesktopCreators creators = [] {
        SDesktopCreators made;
        made.questUpdate = [](CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem*) -> CUIWindow* {
            return new CQuestUpdateWindow(desktop, rect);
        };
        made.tutorialPanel = [](CDesktop& desktop, const SUIRect& rect,
                                Game::Kv::CSystem* game) -> CTutorialPanelRole* {
            auto* panel = new CTutorialPanel(desktop, rect, game);
            // The panel follows the game's tutorial while a level runs one.
            panel->tutorial = [game, progress = STutorialProgress{}]() mutable -> const STutorialProgress* {
                const Game::Kv::CTutorial* running = game != nullptr ? game->GetTutorial() : nullptr;
                if (running == nullptr)
                    return nullptr;
                progress.step = running->currentStep;
                progress.failedStep = running->failedStep;
                progress.result = running->state;
                progress.finished = running->finished;
                return &progress;
            };
            return panel;
        };
        made.overlays[CDesktop::kExchange] = [](CDesktop& desktop, const SUIRect& rect,
                                                Game::Kv::CSystem* game) -> COverlayWindow* {
            return new CPlayerExchange(desktop, rect, game);
        };
        made.overlays[CDesktop::kLooting] = [](CDesktop& desktop, const SUIRect& rect,
                                               Game::Kv::CSystem* game) -> COverlayWindow* {
            return new CPlayerLooting(desktop, rect, game);
        };
        made.overlays[CDesktop::kTrade] = [](CDesktop& desktop, const SUIRect& rect,
                                             Game::Kv::CSystem* game) -> COverlayWindow* {
            return new CPlayerTrade(desktop, rect, game);
        };
        made.overlays[CDesktop::kMilitia] = [](CDesktop& desktop, const SUIRect& rect,
                                               Game::Kv::CSystem* game) -> COverlayWindow* {
            return new CPlayerMilitia(desktop, rect, game);
        };
        made.overlays[CDesktop::kCharacter] = [](CDesktop& desktop, const SUIRect& rect,
                                                 Game::Kv::CSystem* game) -> COverlayWindow* {
            return new CPlayerCharacter(desktop, rect, game);
        };
        made.modules[CDesktop::kStrategicMap] = [](CDesktop& desktop, const SUIRect& rect,
                                                   Game::Kv::CSystem* game) -> CModule* {
            return new CStrategicMap(desktop, rect, game);
        };
        made.modules[CDesktop::kCombatHUD] = [](CDesktop& desktop, const SUIRect& rect,
                                                Game::Kv::CSystem* game) -> CModule* {
            return new CCombatHUD(desktop, rect, game);
        };
        made.modules[CDesktop::kMainMenu] = [](CDesktop& desktop, const SUIRect& rect,
                                               Game::Kv::CSystem* game) -> CModule* {
            return new CMainMenu(desktop, rect, game);
        };
        made.modules[CDesktop::kGameStart] = [](CDesktop& desktop, const SUIRect& rect,
                                                Game::Kv::CSystem* game) -> CModule* {
            return new CGameStart(desktop, rect, game);
        };
        made.modules[CDesktop::kGameOver] = [](CDesktop& desktop, const SUIRect& rect,
                                               Game::Kv::CSystem* game) -> CModule* {
            return new CGameOver(desktop, rect, game);
        };
        made.overlays[CDesktop::kDialog] = [](CDesktop& desktop, const SUIRect& rect,
                                              Game::Kv::CSystem* game) -> COverlayWindow* {
            return new CDialogWindow(desktop, rect, game);
        };
        made.overlays[CDesktop::kLaptop] = [](CDesktop& desktop, const SUIRect& rect,
                                              Game::Kv::CSystem* game) -> COverlayWindow* {
            return new CLaptopWindow(desktop, rect, game);
        };
        made.overlays[CDesktop::kOptions] = [](CDesktop& desktop, const SUIRect& rect,
                                               Game::Kv::CSystem* game) -> COverlayWindow* {
            return new COptionsWindow(desktop, rect, game, false);
        };
        return made;
    }();
    return creators;
}

// Loads everything the windows need but makes none of them; BuildWindows has to follow. The order
// matters: the ids of the text contexts come from the template set, so templates are loaded before
// texts, and texts before the first GetText.
CDesktop::CDesktop(Game::Kv::CSystem* gameSystem, CDesktopCallbacks* callbacks, const std::string& dataFolder,
                   const SUIRect& rect, Client::CFadeQuad* fade, Game::Kv::CCursor* cursor)
    : CUIDesktop(rect, kGlyphCapacity, kQuadCapacity, kLineCapacity, kPointCapacity),
      creators(GameWindowCreators()),
      dataFolder(dataFolder),
      interfaceDataPath(dataFolder + "interface.dat"),
      callbacks(callbacks),
      gameSystem(gameSystem),
      fade(fade),
      cursor(cursor)
{
    quadElement = std::make_unique<CUIDisplayQuad3DElement>(Display());
    videoElement = std::make_unique<CUIDisplayVideoElement>(Display());

    const std::string interfaceFolder = dataFolder + "interface\\";
    for (const char* name : kFontNames)
        LoadFont(name, interfaceFolder + name + ".jff");
    templates = std::make_unique<CUITemplates>(interfaceFolder + "interface.cui");

    if (gameSystem != nullptr) {
        const auto& ids = kSightConeColourIds;
        // The game draws the sight cones itself, so it is given the four colours of the template
        // set here, in the order of the kinds.
        gameSystem->SetSightConeColours(templates->GetColor(ids[0]).colorA, templates->GetColor(ids[1]).colorA,
                                        templates->GetColor(ids[2]).colorA, templates->GetColor(ids[3]).colorA);
    }

    const std::string language = BaseGetLanguageCode(CBaseSystemInfo::GetInstance().GetLanguageIndex(), false);
    for (uint32_t i = 0; i < kTextContextCount; ++i) {
        // The table is stored under the id the template set gives the name, not under the loop
        // index; contextIds translates between the two.
        contextIds[i] = templates->FindIdByName(kContextNames[i]);
        // Two missing constants would share the table of id -1: each
        // missing one is left without a table and answers empty texts.
        if (contextIds[i] < 0) {
            BaseLog(std::string("interface: the template set names no text context \"") + kContextNames[i] + "\"");
            continue;
        }
        LoadText(interfaceFolder + kContextFiles[i] + ".ctx", language, uint32_t(contextIds[i]));
    }

    // Read only now, as the main text table has just been loaded by the loop above.
    feedbackFallback = GetText(kMainText, kFeedbackFallbackText);

    interfaceData = std::make_unique<CInterfaceData>();
    // Also brings back the hint number, which BuildWindows passes to the loading screen and the
    // destructor writes out again.
    ReadInterfaceDataFile(interfaceDataPath, *interfaceData, hintIndex);
}

// Saves the interface data first, then takes the windows down while the base part still exists.
CDesktop::~CDesktop()
{
    // The loading screen exists only once BuildWindows has run; before that the hint number is
    // written back as it was read.
    if (loadingScreen != nullptr)
        hintIndex = uint32_t(loadingScreen->nextHint);
    if (interfaceData != nullptr)
        WriteInterfaceDataFile(interfaceDataPath, *interfaceData, hintIndex);
    tutorialPanel.reset();
    for (CModule*& module : modules) {
        if (module == nullptr)
            continue;
        // Taken out of the tree before it is deleted, so that the base part, which deletes the
        // remaining children, doesn't come upon it again.
        RemoveChild(module);
        delete module;
        module = nullptr;
    }
    templates.reset();
    quadElement.reset();
    videoElement.reset();
    loadingScreen.reset();
    interfaceData.reset();
    // The CUIDesktop part deletes the overlays, the tool-tip view and the
    // quest update window.
}

// Wraps the base's key name for use inside a sentence: a key named Esc becomes " |c2|(Esc)|c0|".
// The wrapping is added even when the base reports no name, so the return value has to be looked
// at.
bool CDesktop::GetKeyName(uint32_t key, std::u16string& name)
{
    std::u16string keyName;
    const bool named = CUIDesktop::GetKeyName(key, keyName);
    name = u" |c2|(" + keyName + u")|c0|";
    return named;
}

Game::Kv::CAudioManager* CDesktop::GetAudioManager() const
{
    return gameSystem != nullptr ? gameSystem->GetAudioManager() : nullptr;
}

// Translates fixed slot numbers to windows. An unknown number gives null, and so does a slot whose
// window has no creator.
CUIWindow* CDesktop::GetWindowSlot(uint32_t slot) const
{
    switch (slot) {
    case 12: return modules[kCombatHUD];
    case 14: return modules[kStrategicMap];
    case 20: return overlays[kLaptop];
    case 23: return overlays[kCharacter];
    case 24: return overlays[kLooting];
    case 25: return overlays[kTrade];
    case 26: return overlays[kMilitia];
    case 27: return overlays[kExchange];
    case 28: return overlays[kDialog];
    default: return nullptr;
    }
}

// Meant to run once after construction, as it overwrites the window pointers without deleting
// earlier windows. Overlays are made first, then the tool tip, the modules, the quest update
// window and the loading screen.
void CDesktop::BuildWindows(CBaseProgress& progress)
{
    progress.BeginStage(kInterfaceStageWeight, "Interface");
    // Comes before any window is made or any font output is asked for below.
    templates->RegisterResources(progress, *this, dataFolder + "interface\\");

    if (creators.tutorialPanel)
        tutorialPanel.reset(creators.tutorialPanel(*this, rect, gameSystem));
    // Making and adding are separate steps: the windows are made in the listed order but join the
    // tree in the order of their indices.
    for (uint32_t index : kOverlayBuildOrder) {
        if (creators.overlays[index])
            overlays[index] = creators.overlays[index](*this, rect, gameSystem);
    }
    for (COverlayWindow* overlay : overlays) {
        if (overlay == nullptr)
            continue;
        AddChild(overlay);
        SetVisible(overlay, false);
    }

    // The tool tip is optional; without its font output the pointer stays unset, and each later
    // use tests it.
    if (CUIFontOutput* output = GetFontOutput("TextToolTip")) {
        toolTipView = new CToolTipView(output, kToolTipRect);
        SetVisible(toolTipView, false);
        toolTipView->layer = kToolTipLayer;
        AddChild(toolTipView);
    } else {
        BaseLog("interface: no font output \"TextToolTip\"; the desktop shows no tool-tips");
    }

    // The main menu is made ahead of the other modules and told its version and build text,
    // provided it implements CMainMenuRole.
    if (creators.modules[kMainMenu]) {
        modules[kMainMenu] = creators.modules[kMainMenu](*this, rect, gameSystem);
        if (auto* menu = dynamic_cast<CMainMenuRole*>(modules[kMainMenu]))
            menu->SetBuildLabel(kBuildVersion, kBuildText);
    }
    for (uint32_t index : kModuleBuildOrder) {
        if (creators.modules[index])
            modules[index] = creators.modules[index](*this, rect, gameSystem);
    }
    for (CModule* module : modules) {
        if (module == nullptr)
            continue;
        AddChild(module);
        // All modules start hidden; SwitchModule shows the current one.
        SetVisible(module, false);
    }

    // Joins the tree after the overlays and modules, and unlike them isn't hidden here.
    if (creators.questUpdate) {
        questUpdateWindow = creators.questUpdate(*this, rect, gameSystem);
        if (questUpdateWindow != nullptr)
            AddChild(questUpdateWindow);
    }

    // Buttons with these two font outputs keep their place when pressed or hovered, since both
    // shifts are set to zero.
    for (const char* name : {"ButtonPlayerBars", "ButtonPlayerStatus"}) {
        if (CUIFontOutput* output = GetFontOutput(name)) {
            output->pressShift = SUIPoint{0, 0};
            output->hoverShift = SUIPoint{0, 0};
        }
    }

    // Stays null without a game system or world view, and the loading screen is made all the same.
    CDspView* view = nullptr;
    if (gameSystem != nullptr && gameSystem->GetWorldView() != nullptr)
        view = gameSystem->GetWorldView()->GetView();
    loadingScreen = std::make_unique<CLevelLoadingScreen>(view, fade, this, GetAudioManager());
    loadingScreen->nextHint = int32_t(hintIndex);
    progress.EndStage();
}

// Works in a fixed order: back key, stored frame values, quest changes, window tree, tool tip,
// then the status of the map and the game start window. Returns whether the window tree handled
// the input.
bool CDesktop::Update(CUIControls& input, float dt)
{
    // The arming is used up as soon as an overlay is open, whether or not the key is down. An
    // overlay that handles cancelling itself stays open here and has to close on its own.
    if (input.backKeyArmed != 0 && openOverlay != nullptr) {
        input.backKeyArmed = 0;
        if (input.KeyState(kEscapeKey) < 0 && !openOverlay->HandlesCancel())
            CloseOverlay();
    }
    // Kept for UpdateActiveWindows, which gets no time of its own.
    frameTime = dt;
    cursorPosition = SUIPoint{int16_t(input.cursorX - input.originX), int16_t(input.cursorY - input.originY)};
    if (tutorialPanel != nullptr && currentModule == kCombatHUD)
        tutorialPanel->Update(dt);
    // Cleared before the window pass and faded after it, so that a tip a window asks for during
    // the pass counts for the same frame.
    if (toolTipView != nullptr)
        toolTipView->ClearRequest();

    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    if (world != nullptr) {
        Logic::Kv::CWorldQuestManager& quests = world->GetQuestManager();
        // Each changed quest is passed on with its id, state and fulfilment. The list is cleared
        // even when no window takes the changes; otherwise it would grow and old changes would
        // show up later.
        if (auto* sink = dynamic_cast<CQuestUpdateRole*>(questUpdateWindow)) {
            for (const Logic::Kv::CQuestState* quest : quests.GetChangedQuests())
                sink->AddQuestUpdate(quest->GetDefinition().id, quest->GetState(), quest->IsFulfilled());
        }
        quests.ClearChangedQuests();
    }

    const bool handled = CUIWindow::Update(input, dt);

    if (toolTipView != nullptr) {
        toolTipView->Fade(dt);
        if (toolTipView->IsVisible()) {
            const int16_t w = toolTipView->Width();
            const int16_t h = toolTipView->Height();
            // Placed below and to the right of the cursor, then pushed back inside the right and
            // bottom edges. With the cursor at x 1000, a right edge of 1024 and a width of 100,
            // left is first 1024, and as 1124 is beyond 1019 it becomes 919.
            int16_t left = int16_t(cursorPosition.x + kToolTipOffsetX);
            int16_t top = int16_t(cursorPosition.y + kToolTipOffsetY);
            if (left + w > rect.right - kToolTipMargin)
                left = int16_t(rect.right - kToolTipMargin - w);
            if (top + h > rect.bottom - kToolTipMargin)
                top = int16_t(rect.bottom - kToolTipMargin - h);
            toolTipView->rect = SUIRect{left, top, int16_t(left + w), int16_t(top + h)};
        }
    }

    // Done every frame, whichever module is current.
    if (auto* map = dynamic_cast<CStrategicMapRole*>(modules[kStrategicMap]))
        map->UpdateMapStatus();
    // The update may have started a game.
    world = rules != nullptr ? rules->GetWorld() : nullptr;
    if (world != nullptr) {
        if (auto* start = dynamic_cast<CGameStartRole*>(modules[kGameStart]))
            start->RefreshStatus(*world);
    }
    return handled;
}

// Uses the time that Update stored, so it belongs after Update in the frame. The current module
// goes first and then the open overlay, which is skipped while hidden.
void CDesktop::UpdateActiveWindows()
{
    if (currentModule != kNoModule && modules[currentModule] != nullptr)
        modules[currentModule]->UpdateModule(frameTime);
    if (openOverlay != nullptr && openOverlay->IsVisible())
        openOverlay->UpdateOverlay(frameTime);
}

void CDesktop::ResetTutorialPanel()
{
    if (tutorialPanel != nullptr)
        tutorialPanel->Reset();
}

// Hides the old module, shows the new one and resets the tutorial panel. With force the same index
// goes through again; previous and current module are then equal, and command 3204 has nothing to
// go back to.
void CDesktop::SwitchModule(uint32_t index, bool force)
{
    if (index == currentModule && !force)
        return;
    previousModule = currentModule;
    if (currentModule < kModuleCount && modules[currentModule] != nullptr)
        SetVisible(modules[currentModule], false);
    // An index with no module is accepted too: the old module is hidden and nothing takes its
    // place.
    currentModule = index;
    if (currentModule < kModuleCount && modules[currentModule] != nullptr)
        SetVisible(modules[currentModule], true);
    ResetTutorialPanel();
}

// Only hides the overlay and forgets it. Close() and the module's OnOverlayClosed are not called
// here; that is left to CloseOverlay.
void CDesktop::HideAndForgetOverlay()
{
    if (openOverlay != nullptr)
        SetVisible(openOverlay, false);
    openOverlay = nullptr;
    openOverlayIndex = kNoOverlay;
}

// Replaces the open overlay, which is hidden without its Close() and without word to the module.
// An index with no overlay therefore leaves none open. The index must be one of the overlay
// constants.
void CDesktop::OpenOverlay(uint32_t index)
{
    HideAndForgetOverlay();
    // The combat HUD reads this flag as paused when it feeds events, so it is reset along with the
    // change of window.
    if (gameSystem != nullptr)
        gameSystem->menuOpen = 0;
    // A press begun before the overlay opened does nothing when it ends.
    if (gameSystem != nullptr && gameSystem->GetMouseControl() != nullptr)
        gameSystem->GetMouseControl()->CancelPendingActions();
    if (index >= kOverlayCount || overlays[index] == nullptr)
        return;
    // Runs before the overlay is recorded as the open one, so during its Open() the desktop still
    // counts none as open.
    overlays[index]->Open();
    openOverlayIndex = index;
    openOverlay = overlays[index];
}

// Closes the overlay in full: its Close(), hiding, then notice to the current module. After a
// hiring dialog the laptop opens in its place and gets command 3006.
void CDesktop::CloseOverlay()
{
    if (openOverlay == nullptr)
        return;
    bool hiringDialog = false;
    // The kind of dialog is read before Close(), after which the window may no longer hold it.
    if (openOverlayIndex == kDialog) {
        if (const auto* dialog = dynamic_cast<const CDialogRole*>(openOverlay))
            hiringDialog = dialog->GetDialogKind() == kHiringDialog;
    }
    // Saved because HideAndForgetOverlay resets the index, while the module still needs to learn
    // which overlay it was.
    const uint32_t closed = openOverlayIndex;
    openOverlay->Close();
    HideAndForgetOverlay();
    // The module hears of it once no overlay is open any more, so it can already act on the
    // desktop's new state.
    if (currentModule < kModuleCount && modules[currentModule] != nullptr)
        modules[currentModule]->OnOverlayClosed(closed);
    if (hiringDialog) {
        OpenOverlay(kLaptop);
        if (overlays[kLaptop] != nullptr)
            overlays[kLaptop]->HandleCommand(0, kLaptopCommandOnHire, 0);
    }
}

// The flag picks one of the world's two deployments: command 3200 passes true after starting a new
// game, command 3236 passes false. Without a world nothing happens.
void CDesktop::StartDeployment(bool campaign)
{
    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    if (world == nullptr)
        return;
    if (campaign)
        world->StartDeployment2();
    else
        world->StartDeployment1();
}

// The steps build on each other: the new game makes the world whose time is set, entering the map
// provides the level whose placement the minimap needs, and the panel starts last.
void CDesktop::StartTutorial()
{
    CloseOverlay();
    if (gameSystem != nullptr)
        gameSystem->StartNewGame(kTutorialMode);
    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    if (rules != nullptr && rules->GetWorld() != nullptr)
        rules->GetWorld()->SetGameTime(kTutorialTimeOfDay);
    if (callbacks != nullptr)
        callbacks->EnterMap(kTutorialMap, 0);
    if (auto* hud = dynamic_cast<CCombatHUDRole*>(modules[kCombatHUD])) {
        // An empty rectangle stands in when no level was loaded, so the minimap is set in either
        // case.
        CMatRect mapRect(0.0f, 0.0f, 0.0f, 0.0f);
        if (rules != nullptr && rules->GetLevelInstance() != nullptr)
            mapRect = rules->GetLevelInstance()->GetMapPlacement().mapRect;
        hud->SetMinimap(kTutorialMinimap, mapRect);
    }
    // Has to come before the panel's Start(), because switching resets the panel and would undo
    // the start.
    SwitchModule(kCombatHUD, false);
    if (tutorialPanel != nullptr) {
        const float start = tutorialPanel->Start();
        // Five later than the time the panel returned from Start().
        if (gameSystem != nullptr)
            gameSystem->tutorialStartTime = start + kTutorialStartDelay;
    }
}

// Carries out a command by its number and reports true even for one it doesn't know, so the caller
// can't tell from the result whether anything was done.
bool CDesktop::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    Game::Kv::CAudioManager* audio = GetAudioManager();
    switch (command) {
    case 126: {
        // Leaving the tactical level.
        const bool tutorial = rules != nullptr && rules->IsNewGameMode();
        // A game in the tutorial's mode leads back to the main menu with music 0, any other to the
        // strategic map with music 1. The mode is read before the level is unloaded.
        SwitchModule(tutorial ? kMainMenu : kStrategicMap, false);
        if (audio != nullptr)
            audio->PlayMusic(tutorial ? 0 : 1);
        if (gameSystem != nullptr)
            gameSystem->UnloadLevel();
        break;
    }
    case 416:
        CloseOverlay();
        break;
    case 2202:
        OpenOverlay(kOptions);
        break;
    case 3200:
        CloseOverlay();
        // The new game comes first, as StartDeployment needs its world.
        if (gameSystem != nullptr)
            gameSystem->StartNewGame(kNormalMode);
        StartDeployment(true);
        // Forced, because the strategic map may already be the current module and would otherwise
        // not be shown afresh.
        SwitchModule(kStrategicMap, true);
        break;
    case 3204:
        // Goes back to the module before the current one. The two indices are swapped, so sending
        // the command twice returns to the start. The visibility is changed by hand since the swap
        // sets both indices itself.
        if (previousModule != currentModule) {
            if (currentModule < kModuleCount && modules[currentModule] != nullptr)
                SetVisible(modules[currentModule], false);
            if (previousModule < kModuleCount && modules[previousModule] != nullptr)
                SetVisible(modules[previousModule], true);
            std::swap(previousModule, currentModule);
            ResetTutorialPanel();
        }
        break;
    case 3206:
        // The level is unloaded only if there is one, as this command can also come from outside a
        // level.
        if (gameSystem != nullptr && gameSystem->GetLevel() != nullptr)
            gameSystem->UnloadLevel();
        ResetTutorialPanel();
        CloseOverlay();
        SwitchModule(kMainMenu, false);
        if (audio != nullptr)
            audio->PlayMusic(0);
        break;
    case 3210:
        StartTutorial();
        break;
    case 3219:
        if (interfaceData != nullptr)
            interfaceData->ResetHints();
        break;
    case 3229:
        // The overlay that sent the command is closed before the game is saved, and loading below
        // does the same.
        CloseOverlay();
        if (callbacks != nullptr)
            callbacks->SaveGame(0, int32_t(parameter));
        break;
    case 3231:
        CloseOverlay();
        if (callbacks != nullptr)
            callbacks->LoadGame(int32_t(parameter));
        break;
    case 3236: {
        Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
        // Without a single troop entry the command is ignored and the present module stays.
        if (world != nullptr && !world->GetTroopManager().GetEntries().empty()) {
            StartDeployment(false);
            SwitchModule(kStrategicMap, true);
        }
        break;
    }
    case 400:
    case 401: {
        // A squad portrait's click; the parameter is the member index.
        Game::Kv::CPlayerControlMouse* mouse = gameSystem != nullptr ? gameSystem->GetMouseControl() : nullptr;
        // Selecting needs both the mouse control and a loaded level.
        if (mouse == nullptr || gameSystem->GetLevel() == nullptr)
            break;
        const int32_t member = int32_t(parameter);
        // Command 401 selects the member plainly. Command 400 applies the armed action to him when
        // secondary is set, and otherwise selects him with the state of the shift keys.
        if (command == 401) {
            mouse->SelectPlayer(member, false, false);
        } else if (secondary != 0) {
            mouse->ApplyArmedActionToMember(member);
        } else {
            // Without an input object shift counts as not held.
            const CCntrlMain* input = CCntrlMain::GetInstance();
            const bool shift = input != nullptr && (input->GetKey(int32_t(kLeftShiftKey)) > 0 ||
                                                    input->GetKey(int32_t(kRightShiftKey)) > 0);
            mouse->SelectPlayer(member, shift, true);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// The interface data hears of every text, even when there is no view to show it.
void CDesktop::ShowToolTip(const std::u16string& text)
{
    if (toolTipView != nullptr)
        toolTipView->SetText(text);
    if (interfaceData != nullptr)
        interfaceData->OnToolTip(text);
}

// Gives an empty text, never an error, for a context out of range, one the template set doesn't
// name, or one whose table isn't found.
std::u16string CDesktop::GetText(uint32_t context, uint32_t id) const
{
    if (context >= kTextContextCount || contextIds[context] < 0)
        return std::u16string();
    const CUIText* table = FindText(uint32_t(contextIds[context]));
    return table != nullptr ? table->GetText(id) : std::u16string();
}

SUIPoint CDesktop::WorldToScreenClamped(const CMatVector3& point) const
{
    float screen[2];
    WorldToScreen(camera, point, screen);
    // The limit keeps the value within 16 bits before the conversion: a point projected to 40000
    // becomes 15000, still far outside the view. It also leaves room for callers that add offsets.
    return SUIPoint{int16_t(std::clamp(screen[0], -15000.0f, 15000.0f)),
                    int16_t(std::clamp(screen[1], -15000.0f, 15000.0f))};
}

// Indices up to 26 have a name text of their own, from text 796 on. Above that the names repeat
// with a number: 27 gives text 797 with "#2", and 53 gives the same text with "#3".
std::u16string CDesktop::FormatSquadName(int32_t index) const
{
    constexpr size_t kMaxUnits = 200;
    int32_t k = index;
    int32_t n = 0;
    if (index > 26) {
        k = index % 26;
        n = index / 26 + 1;
    }
    std::u16string name = BaseFormat(std::u16string_view(GetText(kMainText, kSquadFormatText)),
                                     GetText(kMainText, uint32_t(kSquadNameText + k)));
    // The cut comes before the number is added, so the number is never lost, though the whole may
    // then be longer than the limit.
    if (name.size() > kMaxUnits)
        name.resize(kMaxUnits);
    if (n > 0)
        name += BaseFormat(std::u16string_view(u"#%d"), n);
    return name;
}

}  // namespace Client::Interface
