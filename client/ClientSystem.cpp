/*
 * Drives the game's life on the main thread as a chain of hand-overs: the constructor builds the
 * objects, RunStartUpSequence brings up the main menu, and from then on Update and Render act on
 * the desktop's current module. Fresh maps, arrivals and savegames all pass through EnterMapFrom,
 * which loads the level, starts its rules, ticks it once and leaves the screen black with a
 * fade-out pending for Update to play. The tactical and strategic steps share one timer, endTimer,
 * for arrivals and for the end of the game. If physics fails, the game, the interface manager and
 * the loading screen stay null, and the start-up and frame methods return at once.
 */
#include "client/ClientSystem.h"

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseThread.h"
#include "base/BaseTimer.h"
#include "client/ClientCursor.h"
#include "client/ClientIntroScreen.h"
#include "client/ClientLoadingScreen.h"
#include "client/ClientNetwork.h"
#include "client/ClientProductKey.h"
#include "client/savegame/ClientSavegameFile.h"
#include "client/GameApplication.h"
#include "filesystem/FsFileInput.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "game/PlayerFeedback.h"
#include "game/WorldView.h"
#include "interface/CombatHUD.h"
#include "interface/InterfaceManager.h"
#include "interface/LevelLoadingScreen.h"
#include "interface/OverlayWindow.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/World.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObject.h"
#include "math/MatVector.h"
#include "network/NetMain.h"
#include "physics/PskMain.h"
#include "platform/win32/Win32File.h"
#include "sound/SndMain.h"
#include "ui/UITemplates.h"
#include "visual/world/VisKvSystem.h"

namespace Client {

namespace {

constexpr const char* kDefinitions = "main";
constexpr uint32_t kClearAll = 3;
// A transition has three times: seconds to black, seconds before clearing starts, and seconds to
// clear. FadeToBlack takes the first and waits it out; the other two are set on the quad
// afterwards and run during normal frames.
constexpr float kStartFadeIn = 0.8f;
constexpr float kStartFadeOutDelay = 0.1f;
constexpr float kStartFadeOut = 0.5f;
constexpr float kMapFadeIn = 0.7f;
constexpr float kMapFadeOutDelay = 0.4f;
constexpr float kMapFadeOut = 0.3f;
// Seconds the music takes to fall silent when a map is entered.
constexpr float kTutorialMusicFade = 30.0f;
constexpr float kMapMusicFade = 10.0f;
constexpr int32_t kStrategicMusic = 1;
constexpr int32_t kQuietMusic = 5;
constexpr int32_t kFightMusic = 2;
// The modulus for the audio manager's musicSetBase, which is added to the two numbers above. With
// a base of 1 a quiet level plays 1 + 5 = 6 and a fight 1 + 2 = 3. Bases 0 to 2 keep fights at 2
// to 4 and quiet levels at 5 to 7, so a larger modulus would make the ranges overlap.
constexpr int32_t kMusicRotations = 3;
constexpr uint32_t kPointerOverInterface = 0x4;
constexpr uint32_t kPointerWithinInterface = 0x1000;
constexpr uint32_t kOnlineOverlay = 0x2;

// Answers a reference, so that SetPhysicsFactory can assign through it. The loader thread reads
// the same variable while a CSystem is constructed, so a different factory has to be set before
// that.
CSystem::PhysicsFactory& Factory()
{
    static CSystem::PhysicsFactory factory = &PskCreateMain;
    return factory;
}

// Makes the physics main object on a thread of its own while the intro
// plays; its destruction joins the thread, so the object is there (or
// failed) once it is gone.
class CPhysXLoader final : public CBaseThread {
public:
    CPhysXLoader() : CBaseThread(false) {}
    // The join must stand in this class's destructor: Run is virtual, and the thread may not
    // outlive the part of the object that implements it.
    ~CPhysXLoader() override { Join(); }
    void Run() override
    {
        // A main object that already exists is kept. A factory that answers null leaves the
        // instance unset, which the constructor of CSystem then takes as failure.
        if (CPskMain::GetInstance() == nullptr) {
            if (CPskMain* main = Factory()(CMatVector3(0.0f, CSystem::kGravity, 0.0f)))
                CPskMain::SetInstance(main);
        }
    }
};

Logic::Kv::CSystem* Rules(Game::Kv::CSystem* game)
{
    return game != nullptr ? game->GetKvLogicSystem() : nullptr;
}

// Null at any step, be it no game, no rules or no world, comes out as null, so callers need a
// single test.
Logic::Kv::CWorld* WorldOf(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = Rules(game);
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

// Whether a running level's combat is going on.
bool IsFighting(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = Rules(game);
    const Logic::Kv::CSystemLevelInstance* instance = rules != nullptr ? rules->GetLevelInstance() : nullptr;
    return instance != nullptr && !instance->GetCombat().IsOutOfCombat();
}

// The minimap picture of a level: "map_" and its file name's stem.
std::string MinimapPicture(const std::string& levelName)
{
    // The folder is cut before the extension, so a dot in a folder name does no harm, and only the
    // last extension goes: "maps\old.set\harbour.b.lvl" becomes "harbour.b" and then
    // "map_harbour.b".
    std::string stem = levelName;
    const size_t slash = stem.find_last_of("\\/");
    if (slash != std::string::npos)
        stem.erase(0, slash + 1);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    return "map_" + stem;
}

// Without an online layer there is nothing to wait for. With one, any state other than
// kStateCreated ends the wait, whether or not the layer came up well.
bool NetworkReady()
{
    const Network::CMain* online = OnlineLayer();
    return online == nullptr || online->GetState() != Network::CMain::kStateCreated;
}

}  // namespace

void CSystem::SetPhysicsFactory(PhysicsFactory factory)
{
    Factory() = factory != nullptr ? factory : &PskCreateMain;
}

CSystem::CSystem(const std::string& userFolder, const std::string& dataFolder, CCursor* cursor, CNetwork* network)
    : network(network),
      dataFolder(dataFolder),
      userFolder(userFolder),
      cursor(cursor),
      fade(std::make_unique<CFadeQuad>())
{
    // Read only: a run that ends on a read error leaves the registry as it was.
    CRegistryKey key;
    // The default of 0 means that the intro plays unless the registry value is there and not zero.
    key.OpenExisting(std::string(kClientProductKey) + kSettingsKey);
    introDisabled = key.ReadDword(kDisableIntroValue, 0) != 0;

    {
        // The inner block sets the order: the intro plays while the loader works, and the closing
        // brace joins the thread. Without the block the physics instance would be read below while
        // the thread might still be making it. With the intro disabled this is a plain wait.
        CPhysXLoader loader;
        loader.Start(3, -1, "CustomThread");
        if (!introDisabled) {
            CIntroScreen intro;
            intro.Play();
        }
    }

    // Returning here leaves game, interfaceManager and loadingScreen null. The object still
    // exists, and its Update goes on answering true.
    const CPskMain* physics = CPskMain::GetInstance();
    if (physics == nullptr || !physics->IsStarted())
        return;

    // Each object needs the ones before it: the interface manager takes the game, and the loading
    // screen takes the manager's desktop and the game's view and audio.
    game = new Game::Kv::CSystem(dataFolder, userFolder, cursor, network);
    game->CreateWorld(0);
    interfaceManager =
        new Interface::CInterfaceManager(dataFolder, userFolder, fade.get(), cursor, this, game);
    Interface::CDesktop* desktop = interfaceManager->GetDesktop();
    CDspView* view = game->GetWorldView() != nullptr ? game->GetWorldView()->GetView() : nullptr;
    loadingScreen = new CLoadingScreen(view, fade.get(), desktop, game->GetAudioManager());
    // This stage stays open when the constructor returns; RunStartUpSequence ends it, so the two
    // must stay paired.
    loadingScreen->BeginStage(0.1f, "PhysX");
}

CSystem::~CSystem()
{
    // The windows before the game they show: the combat HUD leaves the
    // game's mouse control as it goes.
    delete loadingScreen;
    loadingScreen = nullptr;
    delete interfaceManager;
    interfaceManager = nullptr;
    delete game;
    game = nullptr;
    // The loading screen and the interface manager were given this quad as a raw pointer, so it
    // goes after both.
    fade.reset();
}

// Null until the constructor has made the interface manager, and again once the destructor has
// deleted it. The methods that use the answer unchecked run only with a game in place.
Interface::CDesktop* CSystem::GetDesktop() const
{
    return interfaceManager != nullptr ? interfaceManager->GetDesktop() : nullptr;
}

// With no application object the answer is false, so the waits then end by their own condition
// alone.
bool CSystem::Quitting()
{
    const CGameApplication* application = CGameApplication::GetInstance();
    return application != nullptr && application->quit;
}

void CSystem::ReportWait(CBaseProgress& progress)
{
    // Zero progress leaves the bar where it is. With no stage open there is nothing to advance, so
    // the progress object is called directly; otherwise a fade after the last stage would never be
    // drawn or end.
    if (progress.GetStageCount() != 0)
        progress.Advance(0.0f, true);
    else
        progress.OnProgress();
}

void CSystem::FadeToBlack(CBaseProgress& progress, float seconds)
{
    // Brings the clock up to date before the first step, so that the time spent loading does not
    // count as one long frame and finish the fade at once.
    CBaseTimer::GetInstance()->Update();
    fade->material.color = SDspRgb{0.0f, 0.0f, 0.0f};
    fade->material.SetAlpha(0.0f);
    fade->fadeInDuration = seconds;
    fade->elapsed = 0.0f;
    fade->state = CFadeQuad::kFadingIn;
    // Each report redraws the screen, which advances the fade by the
    // clock's frame time.
    while (fade->state != CFadeQuad::kCovering && !Quitting())
        ReportWait(progress);
}

// A failure to read the definitions is not fatal here: it only goes without its log line, and the
// sequence carries on to the menu.
void CSystem::RunStartUpSequence()
{
    if (game == nullptr)
        return;
    Interface::CDesktop* desktop = GetDesktop();
    // The physics stage ends here, so that the log closes it.
    loadingScreen->EndStage();
    loadingScreen->Reset();
    loadingScreen->ShowPicture(kLoadingPicture);

    loadingScreen->BeginStage(0.5f, "Music");
    if (Game::Kv::CAudioManager* audio = game->GetAudioManager())
        audio->PlayMusic(0);
    loadingScreen->EndStage();

    desktop->BuildWindows(*loadingScreen);
    if (game->LoadDefinitions(kDefinitions, *loadingScreen, true))
        BaseLog(std::string("Game: read the definitions \"") + kDefinitions + "\"");

    loadingScreen->BeginStage(0.1f, "Waiting for network");
    // Polls the online layer, and the zero advance keeps the screen drawn meanwhile. Without the
    // quit test a layer stuck in its created state would hold the program here for good.
    while (!NetworkReady() && !Quitting())
        loadingScreen->Advance(0.0f, true);
    loadingScreen->EndStage();

    FadeToBlack(*loadingScreen, kStartFadeIn);
    // The module changes while the screen is black, and the fade-out set up below uncovers the
    // menu. Nothing waits for that fade; Update advances it frame by frame.
    SwitchModule(Interface::CDesktop::kMainMenu);
    fade->fadeOutDelay = kStartFadeOutDelay;
    fade->fadeOutDuration = kStartFadeOut;
    fade->state = CFadeQuad::kFadingOut;
    fade->elapsed = 0.0f;
}

void CSystem::SwitchModule(uint32_t index)
{
    if (Interface::CDesktop* desktop = GetDesktop())
        desktop->SwitchModule(index, false);
}

// The interface goes first, because the pointer and key permissions for the game are taken from
// the state it leaves. The answer is the interface manager's; with no game it is true, so this
// method does not end the loop.
bool CSystem::Update(float dt)
{
    if (game == nullptr || interfaceManager == nullptr)
        return true;
    Interface::CDesktop* desktop = GetDesktop();
    if (cursor != nullptr)
        cursor->ResetPendingShape();
    fade->Update(dt);
    const bool answer = interfaceManager->Update(dt);

    CUIControls& controls = desktop->Controls();
    // The interface has the pointer when either flag is set or when backKeyArmed is 0. The keys
    // follow backKeyArmed alone, so a zero there shuts the game off from both.
    const bool interfacePointer = desktop->HasFlag(kPointerOverInterface) ||
                                  desktop->HasFlag(kPointerWithinInterface) || controls.backKeyArmed == 0;
    if (Game::Kv::CAudioManager* audio = game->GetAudioManager()) {
        const CSndMain* sound = CSndMain::GetInstance();
        // The listener's position is the fourth row of its matrix; without a sound main object the
        // origin stands in for it.
        audio->Update(dt, sound != nullptr ? sound->GetListener().row3 : CMatVector3(0.0f, 0.0f, 0.0f));
    }
    game->pointerAllowed = interfacePointer ? 0 : 1;
    game->keysAllowed = controls.backKeyArmed;
    // Asked to quit: the loop ends at its next pump, nothing more starts.
    if (Quitting())
        return answer;

    // Other modules, such as the main menu, get no game step here, so neither the level nor the
    // world moves on behind them.
    switch (desktop->GetCurrentModule()) {
    case Interface::CDesktop::kCombatHUD: UpdateTactical(dt); break;
    case Interface::CDesktop::kStrategicMap: UpdateStrategic(dt); break;
    default: break;
    }
    // The active windows' own update; here rather than while drawing, as
    // a window may enter a map, which draws frames of its own.
    desktop->UpdateActiveWindows();
    return answer;
}

bool CSystem::IsGameOver(const Logic::Kv::CWorld& world) const
{
    // Only games of the campaign check for their end.
    const Logic::Kv::CSystem* rules = Rules(game);
    const bool checked = rules != nullptr && !rules->IsNewGameMode();
    return checked && (world.IsGameLost() || world.IsAntagonistDefeated());
}

void CSystem::GameOverStep(float dt)
{
    const Logic::Kv::CSystem* rules = Rules(game);
    if (rules != nullptr && rules->IsNewGameMode())
        return;
    // In a level the seconds add up frame by frame until they pass 6. The timer stays above the
    // limit afterwards, so the module test is what stops the screen from being switched to again
    // on every frame.
    endTimer += dt;
    Interface::CDesktop* desktop = GetDesktop();
    if (endTimer > kGameOverDelay && desktop->GetCurrentModule() != Interface::CDesktop::kGameOver)
        SwitchModule(Interface::CDesktop::kGameOver);
}

// Needs a game and a desktop, which both callers have. It is called after a tick, as the tick may
// move the camera and the windows would otherwise pick through the previous one.
void CSystem::ShareCamera()
{
    if (game->GetWorldView() != nullptr && game->GetWorldView()->GetView() != nullptr)
        DspCopyCameraState(GetDesktop()->camera, game->GetWorldView()->GetView()->camera);
}

void CSystem::UpdateTactical(float dt)
{
    if (game->GetLevel() == nullptr)
        return;
    // The counter goes up here and on entering a map, not on the strategic map. From 100, the
    // first map's opening tick gets 101 and the first tactical update 102.
    ++frame;
    const Logic::Kv::CSystem* rules = Rules(game);
    const Logic::Kv::CSystemLevelInstance* before = rules != nullptr ? rules->GetLevelInstance() : nullptr;
    // Taken before the tick and compared with the state after it, so the save is written on the
    // one tick that turns quiet into a fight. A level entered with its fight already running, or
    // one without a level instance, gives false and writes none.
    const bool quietBefore = before != nullptr && before->GetCombat().IsOutOfCombat();
    game->Tick(dt, kLightMapRadius, frame, 0);
    // The feedback over the characters joins this frame's interface drawing.
    Interface::CDesktop* desktop = GetDesktop();
    if (const CUITemplates* templates = desktop->GetTemplates()) {
        const Game::Kv::SFeedbackDrawing drawing{*desktop, *templates, desktop->GetFontOutput(kFeedbackOutput),
                                                 desktop->feedbackFallback};
        game->DrawOverlays(drawing);
    }
    // A save is written as a fight begins.
    if (quietBefore && IsFighting(game))
        SaveGame(kCombatSaveKey, -1);
    ShareCamera();
    const Logic::Kv::CWorld* world = WorldOf(game);
    if (world != nullptr && IsGameOver(*world))
        GameOverStep(dt);
}

// A timer of 0 means that no arrival is pending and the world may move. The first frame of an
// arrival makes it positive, which holds the world still until the location is entered.
void CSystem::UpdateStrategic(float dt)
{
    Interface::CDesktop* desktop = GetDesktop();
    if (endTimer == 0.0f) {
        const Network::CMain* online = OnlineLayer();
        // An open overlay window or the online layer's overlay stops time but not the update: the
        // game is still called, with a step of 0.
        const bool held = desktop->GetOpenOverlay() != nullptr ||
                          (online != nullptr && (online->GetFlags() & kOnlineOverlay) != 0);
        game->UpdateStrategic(held ? 0.0f : dt);
    }
    Logic::Kv::CWorld* world = WorldOf(game);
    if (world == nullptr)
        return;
    if (IsGameOver(*world)) {
        // Starts the timer at its limit, so the wait used in a level is skipped: with a step of
        // 0.02 it reaches 6.02, passes 6 and shows the screen in the same frame.
        endTimer = kGameOverDelay;
        GameOverStep(dt);
        return;
    }
    const Logic::Kv::SLevelSite* site = world->GetLevelSite();
    if (site == nullptr)
        return;
    // A copy, so that entering the location does not depend on the world's own record while a
    // level is being loaded.
    const Logic::Kv::SLevelSite arrival = *site;
    // Update has already set this frame's permissions, so the game loses pointer and keys from the
    // next frame on.
    desktop->Controls().backKeyArmed = 0;
    // The timer is still 0 only on the arrival's first frame, which keeps the sound or message
    // from starting again on each frame of the delay.
    if (endTimer == 0.0f && arrival.object != nullptr) {
        // By the kind of what arrived: a fight, or the player's squad.
        const int32_t kind = arrival.object->GetKind();
        if (kind == Logic::Kv::CWorldObject::KIND_COMBAT)
            desktop->PlaySound(kArrivalSound);
        else if (kind == Logic::Kv::CWorldObject::KIND_PLAYER_SQUAD && game->GetAudioManager() != nullptr)
            game->GetAudioManager()->Narrator().PlayMessage(kArrivalMessage);
    }
    endTimer += dt;
    if (endTimer > kArrivalDelay && game->GetLevel() == nullptr) {
        // Cleared before the entry, so that the world moves again even when the location is
        // refused.
        endTimer = 0.0f;
        EnterLocation(arrival);
    }
}

bool CSystem::EnterLocation(const Logic::Kv::SLevelSite& arrival)
{
    const Logic::Kv::CWorld* world = WorldOf(game);
    if (world == nullptr)
        return false;
    const Logic::Kv::SWorldSector* sector = world->GetWorldMap().FindSectorAtPosition(arrival.position);
    if (sector == nullptr)
        return false;
    const std::string name = sector->name;
    // A module that does not have this role is passed over and the map is entered without a
    // minimap. The area is the sector's; a savegame uses the level's own map rectangle instead.
    if (auto* hud = dynamic_cast<Interface::CCombatHUDRole*>(GetDesktop()->GetModule(Interface::CDesktop::kCombatHUD)))
        hud->SetMinimap(MinimapPicture(name), sector->area);
    if (!EnterMapFrom(name, nullptr)) {
        // No tactical module without its level: the game goes on on the
        // strategic map.
        GetDesktop()->SwitchModule(Interface::CDesktop::kStrategicMap, true);
        return false;
    }
    SwitchModule(Interface::CDesktop::kCombatHUD);
    return true;
}

// Whole hours are compared, so night runs from 23:00:00 to 5:59:59. 82799 seconds is still hour 22
// and day, 82800 is hour 23 and night, and 90000 wraps from hour 25 to hour 1, night again.
bool CSystem::IsNight(uint32_t gameTime)
{
    const uint32_t hour = (gameTime / 3600u) % 24u;
    return hour < 6u || hour > 22u;
}

// A known sector comes first, even in new game mode: the sector with id 4 takes text 323 + 4 =
// 327. The tutorial's title serves maps without a sector, and the fixed title is the last resort.
std::u16string CSystem::GetLoadingTitle(const std::string& mapName) const
{
    const Logic::Kv::CSystem* rules = Rules(game);
    const Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    const Interface::CDesktop* desktop = GetDesktop();
    const Logic::Kv::SWorldSector* sector =
        world != nullptr ? world->GetWorldMap().FindSectorByName(mapName) : nullptr;
    if (desktop != nullptr && sector != nullptr)
        return desktop->GetText(Interface::CDesktop::kMainText, uint32_t(kFirstSectorTitle + sector->id));
    if (desktop != nullptr && rules != nullptr && rules->IsNewGameMode())
        return desktop->GetText(Interface::CDesktop::kMainText, uint32_t(kTutorialTitle));
    const std::string unknown = kUnknownMapTitle;
    // Widening character by character is correct because the fixed title is plain ASCII.
    return std::u16string(unknown.begin(), unknown.end());
}

// The callback has no result, so a refusal shows in the log alone. It does not switch the module
// either, as EnterLocation does.
void CSystem::EnterMap(const std::string& mapName, int32_t /*flag*/)
{
    EnterMapFrom(mapName, nullptr);
}

// On success the level and its rules run, the screen is black and a fade-out is set; the caller
// then switches to the combat module before the next frame is drawn. On false the music has
// usually been faded already, and the caller decides which module to show.
bool CSystem::EnterMapFrom(const std::string& mapName, CBaseStreamIn* savegame)
{
    if (game == nullptr)
        return false;
    Logic::Kv::CSystem* rules = Rules(game);
    const Logic::Kv::CWorld* world = WorldOf(game);
    const bool tutorial = rules != nullptr && rules->IsNewGameMode();
    Game::Kv::CAudioManager* audio = game->GetAudioManager();
    if (audio != nullptr)
        audio->FadeOutMusic(tutorial ? kTutorialMusicFade : kMapMusicFade);

    Interface::CLevelLoadingScreen* screen = GetDesktop()->GetLoadingScreen();
    screen->ShowNextHint(GetLoadingTitle(mapName));
    const bool night = world != nullptr && IsNight(world->GetGameTime());
    // The start-up's stages have ended; the map entry fills the bar anew.
    screen->Reset();
    game->LoadLevel(mapName, CMatVector3(0.0f, 0.0f, 0.0f), kLightMapRadius, night, *screen);
    // LoadLevel's outcome is read from the level itself, which is null when loading failed.
    if (game->GetLevel() == nullptr) {
        BaseLog("Game: the level " + mapName + " could not be loaded");
        return false;
    }
    if (savegame != nullptr)
        game->StartLevelFromSavegame(*screen, *savegame);
    else
        game->StartLevel(*screen);
    if (rules == nullptr || rules->GetLevelInstance() == nullptr) {
        // A level state the rules refused: no level without its rules.
        BaseLog("Game: the level " + mapName + " could not be started");
        // Without this GetLevel would go on answering a level that has no rules, and
        // UpdateStrategic enters a location only while there is none.
        game->UnloadLevel();
        return false;
    }
    if (auto* hud = dynamic_cast<Interface::CCombatHUD*>(GetDesktop()->GetModule(Interface::CDesktop::kCombatHUD)))
        hud->OnEnterMap(night);
    game->menuOpen = 0;
    // The pause follows the plan mode left over from before, so that the two agree before the
    // opening tick and the toggle below.
    game->SetPaused(game->planMode != 0);
    ++frame;
    // The tick places the level's start camera, which the desktop picks
    // through before the first tactical update.
    game->Tick(0.0f, kLightMapRadius, frame, 1);
    ShareCamera();
    // A quiet level starts in plan mode; one entered during a fight runs.
    if (!IsFighting(game) && game->planMode == 0)
        game->TogglePlanMode();
    BaseLog("Game: entered the level " + mapName + (night ? " at night" : " by day") +
            (game->planMode != 0 ? ", plan mode on" : ", plan mode off"));

    FadeToBlack(*screen, kMapFadeIn);
    // The tutorial starts no music of its own, so the earlier track just fades out over its 30
    // seconds. Elsewhere the base moves on with each map, from 2 back to 0, and the track is
    // chosen after the tick, when it is known whether a fight is on.
    if (!tutorial && audio != nullptr) {
        audio->musicSetBase = (audio->musicSetBase + 1) % kMusicRotations;
        audio->PlayMusic(audio->musicSetBase + (IsFighting(game) ? kFightMusic : kQuietMusic));
    }
    fade->fadeOutDelay = kMapFadeOutDelay;
    fade->fadeOutDuration = kMapFadeOut;
    fade->state = CFadeQuad::kFadingOut;
    fade->elapsed = 0.0f;
    return true;
}

std::string CSystem::GetSavegamePath(int32_t slot) const
{
    const Logic::Kv::CSystem* rules = Rules(game);
    return rules != nullptr ? rules->GetSavegames().GetSavegamePath(slot) : std::string();
}

// Slot -1 stands for no slot and changes nothing. The order matters: open the file, keep the
// running game in memory, unload the level, then read; after the unloading a refusal can be undone
// only from the kept copy.
void CSystem::LoadGame(int32_t slot)
{
    Logic::Kv::CSystem* rules = Rules(game);
    if (slot == -1 || rules == nullptr)
        return;
    Interface::CDesktop* desktop = GetDesktop();
    const std::string path = GetSavegamePath(slot);
    // Everything that can be told from the file's start is checked before
    // the running game is given up.
    std::unique_ptr<CFsFileInput> file = OpenSavegameFile(path);
    if (file == nullptr)
        return;

    // The rest is read only once the running level is gone, so the running
    // game is kept as a savegame in memory: a file refused further on brings
    // it back, level and all.
    const bool levelRunning = game->GetLevel() != nullptr;
    // Kept only to be compared after a refusal, where a different pointer means the rules had
    // already replaced the world. It is not read through once the file has been entered.
    const Logic::Kv::CWorld* worldBefore = rules->GetWorld();
    CBaseMemoryStreamOut running;
    const bool kept = worldBefore != nullptr && WriteSavegameParts(running, game->GetKvVisualSystem(), *rules);
    if (levelRunning)
        game->UnloadLevel();
    if (!EnterSavegame(*file)) {
        BaseLog("Game: the savegame " + Win32NativePath(path) + " was refused, the game goes on");
        // Rules that refused the file kept their game; only a level given
        // up or a world replaced calls for the kept one.
        if (levelRunning || rules->GetWorld() != worldBefore)
            RestoreGame(kept ? &running : nullptr);
        return;
    }
    BaseLog("Game: loaded the savegame " + Win32NativePath(path));
    // EnterSavegame has already entered the level and shown the combat module; what follows is for
    // savegames made on the strategic map.
    if (rules->GetLevelInstance() != nullptr)
        return;

    Game::Kv::CAudioManager* audio = game->GetAudioManager();
    Logic::Kv::CWorld* world = rules->GetWorld();
    // A savegame made during an arrival goes straight to its location, without the arrival delay.
    // If the location is refused, the strategic map is shown with its music.
    if (world != nullptr && world->GetLevelSite() != nullptr) {
        const Logic::Kv::SLevelSite arrival = *world->GetLevelSite();
        if (EnterLocation(arrival))
            return;
    }
    desktop->SwitchModule(Interface::CDesktop::kStrategicMap, true);
    if (audio != nullptr)
        audio->PlayMusic(kStrategicMusic);
}

// Expects the stream just behind the format byte. The parts are read first and tell whether a
// level follows; if so, the same stream goes on to EnterMapFrom, which reads the level state from
// where the parts ended.
bool CSystem::EnterSavegame(CBaseStreamIn& savegame)
{
    Logic::Kv::CSystem* rules = Rules(game);
    if (!ReadSavegameParts(savegame, game->GetKvVisualSystem(), *rules))
        return false;
    const Logic::Kv::CLevelInfo* level = rules->GetLevelInfo();
    if (level == nullptr)
        return true;
    // A copy of the name, as the level info belongs to the rules, which are started anew while the
    // map is entered.
    const std::string name = level->GetLevelNamePath();
    if (!EnterMapFrom(name, &savegame))
        return false;
    Interface::CDesktop* desktop = GetDesktop();
    // The level instance needs no test here, since EnterMapFrom answers true only when there is
    // one.
    if (auto* hud = dynamic_cast<Interface::CCombatHUDRole*>(desktop->GetModule(Interface::CDesktop::kCombatHUD)))
        hud->SetMinimap(MinimapPicture(name), rules->GetLevelInstance()->GetMapPlacement().mapRect);
    SwitchModule(Interface::CDesktop::kCombatHUD);
    return true;
}

void CSystem::RestoreGame(const CBaseMemoryStreamOut* kept)
{
    // What the refused file left of a level goes first.
    game->UnloadLevel();
    if (kept != nullptr) {
        // Reads from the buffer of the kept stream, up to the length written, so that stream must
        // live until this returns. Its format byte is taken off below, because EnterSavegame does
        // not expect it.
        CBaseMemoryStreamIn savegame(kept->GetBuffer(), kept->Tell(), false, false);
        uint8_t format = 0;
        if (BaseReadChecked(savegame, format) && format == kSavegameFormat && EnterSavegame(savegame))
            return;
    }
    BaseLog("Game: the running game could not be brought back, the game goes on on the strategic map");
    GetDesktop()->SwitchModule(Interface::CDesktop::kStrategicMap, true);
}

void CSystem::SaveGame(int32_t key, int32_t slot)
{
    Logic::Kv::CSystem* rules = Rules(game);
    if (rules == nullptr || rules->GetWorld() == nullptr) {
        BaseLog("Game: no game to save");
        return;
    }
    const Visual::Kv::CSystem* visual = game->GetKvVisualSystem();
    // The rules choose and open the file and call back for its contents. The answer is the slot
    // written, or a negative number on failure, in which case no event is posted.
    const int32_t written = rules->WriteSavegame(
        key, slot, [&](CBaseStreamOut& stream) { return WriteSavegameParts(stream, visual, *rules); });
    if (written < 0) {
        BaseLog("Game: the savegame (key " + std::to_string(key) + ", slot " + std::to_string(slot) +
                ") could not be written into " + Win32NativePath(userFolder));
        return;
    }
    // The log names the file as the file system has it.
    BaseLog("Game: saved the game into " + Win32NativePath(GetSavegamePath(written)));
    PostSaveEvent(key);
}

void CSystem::PostSaveEvent(int32_t key)
{
    Interface::CDesktop* desktop = GetDesktop();
    // Chosen by whether a level is loaded, not by the module shown. Key 0 posts event 21, and
    // other keys, such as the 2 of a fight's save, post event 20.
    const uint32_t module =
        game->GetLevel() != nullptr ? Interface::CDesktop::kCombatHUD : Interface::CDesktop::kStrategicMap;
    if (auto* log = dynamic_cast<Interface::CEventLogRole*>(desktop->GetModule(module)))
        log->AddEventLogEntry(key == 0 ? kPlayerSaveEvent : kSaveEvent, std::u16string());
}

void CSystem::Render()
{
    if (game == nullptr || interfaceManager == nullptr)
        return;
    Interface::CDesktop* desktop = GetDesktop();
    const uint32_t module = desktop->GetCurrentModule();
    const bool world = module == Interface::CDesktop::kCombatHUD && game->GetLevel() != nullptr;
    CDspView* view = game->GetWorldView() != nullptr ? game->GetWorldView()->GetView() : nullptr;
    // With no level to draw, the view is still begun, cleared and ended with this object as its
    // post render, so that the desktop and the fade have a frame to go onto. With a level, the
    // game's Render is given this object instead.
    if (!world && view != nullptr && view->Begin(0, true, true)) {
        view->Clear(kClearAll, 0);
        view->End(this, true);
    }
    if (auto* active = dynamic_cast<Interface::CModule*>(desktop->GetModule(module)))
        active->PreRender();
    if (Interface::COverlayWindow* overlay = desktop->GetOpenOverlay())
        overlay->PreRender();
    game->RenderFogOfWar();
    if (world)
        game->Render(this, uint32_t(frame));
}

void CSystem::CollectSnapshotItems(std::vector<CDspPostEffect*>& items)
{
    if (interfaceManager != nullptr)
        interfaceManager->AddPostEffects(items);
}

// The fade is drawn last so that it covers the desktop too, and it is drawn even while the desktop
// is hidden.
void CSystem::RenderOverlay(uint32_t width, uint32_t height)
{
    if (interfaceManager == nullptr)
        return;
    if (interfaceManager->hideDesktop == 0)
        GetDesktop()->Render(float(width), float(height));
    CDspView* view = game->GetWorldView() != nullptr ? game->GetWorldView()->GetView() : nullptr;
    if (view != nullptr)
        RenderFadeQuad(*view, *fade);
}

// Runs PreRender again for the open overlay and the active module, outside the usual frame, as
// what they had prepared may be lost with the device. It does nothing before there is a desktop,
// and kNoModule is tested before a module is asked for.
void CSystem::OnDeviceRestored()
{
    Interface::CDesktop* desktop = GetDesktop();
    if (desktop == nullptr)
        return;
    if (Interface::COverlayWindow* overlay = desktop->GetOpenOverlay())
        overlay->PreRender();
    const uint32_t module = desktop->GetCurrentModule();
    if (module == Interface::CDesktop::kNoModule)
        return;
    if (auto* active = dynamic_cast<Interface::CModule*>(desktop->GetModule(module)))
        active->PreRender();
}

}  // namespace Client
