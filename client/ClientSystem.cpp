#include "client/ClientSystem.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "client/GameApplication.h"
#include "filesystem/FsFileSystem.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/world/World.h"
#include "math/MatVector.h"
#include "physics/PskMain.h"
#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Registry.h"
#include "sound/SndMain.h"

namespace Client {

namespace {

const char* const kLevelsFolder = "levels\\";
const char* const kSoundsFolder = "sounds\\";
const char* const kDefinitions = "main";

std::string Seconds(double seconds)
{
    return BaseFormat("%.3f s", seconds);
}

}  // namespace

// ---------------------------------------------------------------------------
// The load log.

CLoadLog::CLoadLog() : start(std::chrono::steady_clock::now()) {}

double CLoadLog::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CLoadLog::OnProgress()
{
    // Every report comes here; a change of depth is a stage begun or ended.
    const size_t depth = GetStageCount();
    const double now = Seconds();
    while (open.size() > depth) {
        const auto& [name, began] = open.back();
        BaseLog("Loading: " + std::string(2 * (open.size() - 1), ' ') + name + " done in " +
                Client::Seconds(now - began));
        open.pop_back();
    }
    if (depth > open.size()) {
        open.emplace_back(GetStageName(), now);
        BaseLog("Loading: " + std::string(2 * (open.size() - 1), ' ') + GetStageName() + " at " +
                Client::Seconds(now));
    }
}

// ---------------------------------------------------------------------------
// The client system.

bool CSystem::HasTutorial(const std::string& dataFolder)
{
    const CFsFileSystem* files = CFsFileSystem::GetInstance();
    return files != nullptr && files->Exists(dataFolder + kLevelsFolder + kTutorialLevel);
}

CSystem::CSystem(const std::string& userFolder, const std::string& dataFolder, Game::Kv::CCursor* cursor,
                 const std::string& productKey)
    : userFolder(userFolder), dataFolder(dataFolder), cursor(cursor), productKey(productKey)
{
}

CSystem::~CSystem()
{
    delete game;
    game = nullptr;
    // The game's objects hold physics actors: physics goes after the game.
    if (CPskMain* physics = CPskMain::GetInstance())
        physics->Release();
}

bool CSystem::Start()
{
    if (CSndMain* sound = CSndMain::GetInstance()) {
        sound->searchFolders.push_back(dataFolder + kSoundsFolder);
        sound->Set3DSettings(1.0f, 1.0f, 1.0f);
    }

    CPskMain* physics = CPskMain::GetInstance();
    if (physics == nullptr) {
        physics = PskCreateMain(CMatVector3(0.0f, kGravity, 0.0f));
        if (physics != nullptr)
            CPskMain::SetInstance(physics);
    }
    if (physics == nullptr || !physics->IsStarted()) {
        CGameApplication* application = CGameApplication::GetInstance();
        if (application != nullptr && application->deviceSettings.fullScreen)
            application->ToggleFullscreen();
        if (physics != nullptr) {
            MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(physics->GetErrorMessage().c_str()),
                        reinterpret_cast<LPCWSTR>(physics->GetErrorCaption().c_str()), MB_OK);
        } else {
            MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(u"Physics could not be started."),
                        reinterpret_cast<LPCWSTR>(u"Error"), MB_OK);
        }
        return false;
    }

    game = new Game::Kv::CSystem(dataFolder, userFolder, cursor, nullptr);
    game->CreateWorld(0);
    ReadSettings();
    game->ApplySettings(true);

    progress.BeginStage(0.5f, "Music");
    if (Game::Kv::CAudioManager* audio = game->GetAudioManager())
        audio->PlayMusic(0);
    progress.EndStage();

    if (game->LoadDefinitions(kDefinitions, progress, true))
        BaseLog(std::string("Game: read the definitions \"") + kDefinitions + "\"");
    EnterTutorial();
    return true;
}

void CSystem::ReadSettings()
{
    CRegistryKey key;
    key.Open(productKey + kSettingsKey);
    // SetSetting marks a value changed only when it differs; the first
    // application is forced anyway.
    for (int32_t index = 0; index < Game::Kv::CSystem::SETTING_COUNT; ++index) {
        const int32_t current = game->GetSetting(index);
        game->SetSetting(index,
                         int32_t(key.ReadDword(Game::Kv::CSystem::kSettingNames[index], uint32_t(current))));
    }
}

void CSystem::WriteSettings()
{
    if (game == nullptr)
        return;
    CRegistryKey key;
    key.Open(productKey + kSettingsKey);
    if (key.key == nullptr)
        return;
    for (int32_t index = 0; index < Game::Kv::CSystem::SETTING_COUNT; ++index) {
        const uint32_t value = uint32_t(game->GetSetting(index));
        const BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        RegSetValueExA(key.key, Game::Kv::CSystem::kSettingNames[index], 0, REG_DWORD, data, sizeof(data));
    }
}

void CSystem::EnterTutorial()
{
    game->StartNewGame(kTutorialMode);
    Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    if (world != nullptr)
        world->SetGameTime(kTutorialTime);

    // The map's night variant from the world's hour.
    bool night = false;
    if (world != nullptr) {
        const uint32_t hour = (world->GetGameTime() / 3600u) % 24u;
        night = hour < 6u || hour > 22u;
    }
    // The start-up's stages have ended; the map entry fills the bar anew.
    progress.Reset();
    game->LoadLevel(kTutorialLevel, CMatVector3(0.0f, 0.0f, 0.0f), kLightMapRadius, night, progress);
    if (game->GetLevel() == nullptr) {
        BaseLog(std::string("Game: the level ") + kTutorialLevel + " could not be loaded");
        return;
    }
    game->StartLevel(progress);
    game->menuOpen = 0;
    game->SetPaused(game->planMode != 0);
    ++frame;
    game->Tick(0.0f, kLightMapRadius, frame, 1);

    // A level entered during a fight runs; a quiet one starts in plan mode.
    const Logic::Kv::CSystemLevelInstance* instance = rules != nullptr ? rules->GetLevelInstance() : nullptr;
    const bool fighting = instance != nullptr && !instance->GetCombat().IsOutOfCombat();
    if (!fighting && game->planMode == 0)
        game->TogglePlanMode();
    BaseLog(std::string("Game: entered the level ") + kTutorialLevel + (night ? " at night" : " by day") +
            (game->planMode != 0 ? ", plan mode on" : ", plan mode off"));
}

bool CSystem::Update(float dt)
{
    if (game == nullptr)
        return true;
    // The listener where the last frame put it: the camera's eye.
    Game::Kv::CAudioManager* audio = game->GetAudioManager();
    CSndMain* sound = CSndMain::GetInstance();
    if (audio != nullptr)
        audio->Update(dt, sound != nullptr ? sound->GetListener().row3 : CMatVector3(0.0f, 0.0f, 0.0f));
    // Without a desktop the world has the pointer and the keys.
    game->pointerAllowed = 1;
    game->keysAllowed = 1;
    if (game->GetLevel() == nullptr)
        return true;
    ++frame;
    game->Tick(dt, kLightMapRadius, frame, 0);
    return true;
}

bool CSystem::IsRunning() const
{
    return game != nullptr && game->GetLevel() != nullptr;
}

void CSystem::Render()
{
    if (!IsRunning())
        return;
    game->RenderFogOfWar();
    game->Render(nullptr, uint32_t(frame));
}

}  // namespace Client
