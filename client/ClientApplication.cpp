#include "client/ClientApplication.h"

#include "client/ClientNetwork.h"
#include "client/ClientSystem.h"

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspView.h"
#include "effects/EftManager.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFile.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "game/KvSystem.h"
#include "interface/InterfaceVideo.h"
#include "network/NetMain.h"
#include "physics/PskMain.h"
#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Registry.h"
#include "sound/SndMain.h"
#include "platform/win32/Win32File.h"

#include <vector>

namespace Client {

const char* const CApplication::kArchiveNames[kArchiveCount] = {"data", "voices", "music", "configs", "interface"};

CApplication::CApplication() : CGameApplication(kProductKey)
{
    cursor = new CCursor(this);
}

namespace {

// What a fatal exit left behind, kept where it can be seen: the client
// system and the process's effect manager its game made.
struct SLeftByFatalExit {
    CSystem* system;
    CEftManager* effects;
};

std::vector<SLeftByFatalExit>& LeftByFatalExit()
{
    // Never destroyed: what it holds stays reachable to the process's end.
    static auto* left = new std::vector<SLeftByFatalExit>;
    return *left;
}

}  // namespace

CApplication::~CApplication()
{
    // The fatal exit released the display and sound, whose views and sounds
    // the game still points at, and the singletons: the client system can
    // no longer be taken apart. The program leaves it so (the process ends
    // without destructors); a run in process does the same, and a game made
    // after it gets an effect manager of its own.
    if (HasExitedOnFatalError())
        LeftByFatalExit().push_back({system, CEftManager::LeaveInstance()});
    else
        delete system;
    system = nullptr;
    delete network;
    network = nullptr;
    // Only a run that ended on a fatal error still holds archives here.
    DeleteArchives();
    delete cursor;
    cursor = nullptr;
}

void CApplication::LogNotMounted(const std::string& name, const char* kind, const std::string& path)
{
    // The path as opened here; a file that is there but cannot be read is
    // told apart from a missing one.
    const std::string opened = Win32NativePath(path);
    std::string reason;
    if (Win32ExistsUnreadable(path, reason))
        BaseLog("Archive \"" + name + "\" not mounted: the " + kind + " " + opened + " exists but cannot be read: " +
                (reason.empty() ? std::string("it went away or changed while opened") : reason));
    else
        BaseLog("Archive \"" + name + "\" not mounted: no " + kind + " " + opened);
}

CFsPak* CApplication::OpenContainer(const std::string& name, const std::string& key)
{
    const std::string path = GetPakPath(name, true);
    if (key.size() != kFsContainerKeyLength) {
        BaseLog("Archive \"" + name + "\" not mounted: the registry holds no container key");
        return nullptr;
    }
    std::vector<uint8_t> enciphered;
    if (!FsReadDiskFile(path, enciphered)) {
        LogNotMounted(name, "container", path);
        return nullptr;
    }
    CBaseMemoryStreamIn input(enciphered.data(), uint32_t(enciphered.size()), false, false);
    CBaseMemoryStreamOut plain(uint32_t(enciphered.size()));
    const bool deciphered =
        FsDecipherContainer(reinterpret_cast<const uint8_t*>(key.data()), input, plain) && plain.Tell() != 0;
    openingFault = "cannot be deciphered";
    if (!deciphered) {
        CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorRead, false, path);
        openingFault = nullptr;
        return nullptr;
    }
    openingContainer = path;
    CFsPak* pak = new CFsPak(plain.GetBuffer(), plain.Tell());
    openingContainer.clear();
    openingFault = nullptr;
    return pak;
}

void CApplication::Setup()
{
    // Relative: the archives keep "\bin_win32\" in their directory keys, and
    // the program runs in the working folder, so loose files are found too.
    dataFolder = kDataFolder;
    Client::Interface::SetDataFolder(dataFolder);
    for (int32_t slot = ArchiveData; slot <= ArchiveMusic; ++slot) {
        const std::string path = GetPakPath(kArchiveNames[slot], false);
        openingFault = "cannot be read as an archive";
        archives[slot] = new CFsPak(path);
        openingFault = nullptr;
        if (!archives[slot]->IsOpen() && !HasExitedOnFatalError())
            LogNotMounted(kArchiveNames[slot], "archive", path);
    }
    // The containers' key belongs to the data set; the install step puts it
    // in the registry. It is never written anywhere else.
    std::string key;
    {
        CRegistryKey data;
        if (data.OpenExisting(productKey + kDataKey))
            data.ReadString(kContainerKeyValue, key);
    }
    for (int32_t slot = ArchiveConfigs; slot <= ArchiveInterface && !HasExitedOnFatalError(); ++slot)
        archives[slot] = OpenContainer(kArchiveNames[slot], key);
    key.assign(key.size(), '\0');
    if (HasExitedOnFatalError())
        return;
    for (int32_t slot = ArchiveData; slot < kArchiveCount; ++slot) {
        CFsPak* pak = archives[slot];
        if (pak != nullptr && pak->IsOpen() && CFsFileSystem::GetInstance()->MountPak(pak))
            BaseLog(std::string("Archive \"") + kArchiveNames[slot] + "\" mounted: " +
                    Win32NativePath(GetPakPath(kArchiveNames[slot], slot >= ArchiveConfigs)));
    }
}

bool CApplication::InitGame()
{
    CFsFileSystem::GetInstance();
    // The savegames' folder, shared by the users of the machine.
    userFolder = FsGetCommonDocumentsFolder() + "\\" + GetTitle() + "\\";
    const DWORD attributes = GetFileAttributesA(userFolder.c_str());
    if ((attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) &&
        !CreateDirectoryA(userFolder.c_str(), nullptr))
        BaseLog("Game: the user folder " + Win32NativePath(userFolder) +
                " could not be made; savegames cannot be written");
    network = new CNetwork(dataFolder, userFolder, false);
    if (CSndMain* sound = CSndMain::GetInstance()) {
        sound->searchFolders.push_back(dataFolder + "sounds\\");
        sound->Set3DSettings(1.0f, 1.0f, 1.0f);
    }
    system = new CSystem(userFolder, dataFolder, cursor, network);
    // A fatal read error while the game was being made has released the
    // back ends already: nothing more starts on a partly-made game.
    if (HasExitedOnFatalError())
        return false;

    const CPskMain* physics = CPskMain::GetInstance();
    if (physics != nullptr && physics->IsStarted() && system->GetGame() != nullptr) {
        ReadGameSettings(*system->GetGame());
        system->GetGame()->ApplySettings(true);
        system->RunStartUpSequence();
        return true;
    }
    // The box shows over a window, not over the full-screen surface.
    if (deviceSettings.fullScreen)
        ToggleFullscreen();
    delete network;
    network = nullptr;
    const std::u16string text = physics != nullptr ? physics->GetErrorMessage() : u"Physics could not be started.";
    const std::u16string caption = physics != nullptr ? physics->GetErrorCaption() : u"Error";
    MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()), MB_OK);
    return false;
}

void CApplication::ReadGameSettings(Game::Kv::CSystem& game)
{
    CRegistryKey key;
    key.Open(std::string(kProductKey) + CSystem::kSettingsKey);
    // SetSetting flags a value only when it differs.
    for (int32_t index = 0; index < Game::Kv::CSystem::SETTING_COUNT; ++index) {
        const int32_t current = game.GetSetting(index);
        game.SetSetting(index,
                        int32_t(key.ReadDword(Game::Kv::CSystem::kSettingNames[index], uint32_t(current))));
    }
}

void CApplication::WriteGameSettings(const Game::Kv::CSystem& game)
{
    CRegistryKey key;
    key.Open(std::string(kProductKey) + CSystem::kSettingsKey);
    if (key.key == nullptr)
        return;
    for (int32_t index = 0; index < Game::Kv::CSystem::SETTING_COUNT; ++index) {
        const uint32_t value = uint32_t(game.GetSetting(index));
        const BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        RegSetValueExA(key.key, Game::Kv::CSystem::kSettingNames[index], 0, REG_DWORD, data, sizeof(data));
    }
}

bool CApplication::Update(float dt)
{
    if (Network::CMain* online = OnlineLayer())
        online->RunUpdate(dt);
    // A shape chosen since the last frame shows now; the client system's
    // frame then asks for the plain pointer again.
    if (cursor != nullptr && cursor->IsChanged()) {
        cursor->ClearChanged();
        LoadCursorShape();
    }
    if (system == nullptr)
        return true;
    const bool going = system->Update(dt);
    if (!going)
        quit = true;
    return going;
}

bool CApplication::CanExit()
{
    Network::CMain* online = OnlineLayer();
    return online == nullptr || online->RequestShutdown();
}

void CApplication::OnDeviceRestored()
{
    if (system != nullptr)
        system->OnDeviceRestored();
}

void CApplication::Render()
{
    if (system != nullptr && system->GetGame() != nullptr) {
        system->Render();
        return;
    }
    CDspMain* display = DspEngine().display;
    if (display == nullptr)
        return;
    if (clearView == nullptr)
        clearView = display->CreateView(4, 1);
    if (clearView != nullptr && clearView->Begin(0, true, true)) {
        clearView->Clear(3, 0);
        clearView->End(nullptr, true);
    }
}

void CApplication::DeleteArchives()
{
    for (CFsPak*& pak : archives) {
        delete pak;
        pak = nullptr;
    }
}

void CApplication::DeinitGame()
{
    if (system != nullptr && system->GetGame() != nullptr)
        WriteGameSettings(*system->GetGame());
    delete system;
    system = nullptr;
    // The game's objects hold physics actors: physics goes after the game.
    if (CPskMain* physics = CPskMain::GetInstance())
        physics->Release();
    delete network;
    network = nullptr;
    if (clearView != nullptr) {
        clearView->Release();
        clearView = nullptr;
    }
    CFsFileSystem* fileSystem = CFsFileSystem::GetInstance();
    for (CFsPak* pak : archives) {
        if (pak != nullptr)
            fileSystem->UnmountPak(pak);
    }
    DeleteArchives();
}

}  // namespace Client
