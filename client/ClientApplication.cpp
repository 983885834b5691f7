#include "client/ClientApplication.h"

#include "client/ClientSystem.h"

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspView.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFile.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "interface/InterfaceVideo.h"
#include "platform/win32/Win32File.h"

#include <vector>

namespace Client {

const char* const CApplication::kArchiveNames[kArchiveCount] = {"data", "voices", "music", "configs", "interface"};

CApplication::CApplication() : CGameApplication(kProductKey)
{
    cursor = new CCursor(this);
}

CApplication::~CApplication()
{
    delete system;
    system = nullptr;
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

bool CApplication::Init()
{
    if (!CSystem::HasTutorial(dataFolder)) {
        BaseLog("Game: no level file " +
                Win32NativePath(workingFolder + dataFolder + "levels\\" + CSystem::kTutorialLevel) +
                ", nothing to start");
        return true;
    }
    // The savegames' folder, shared by the users of the machine.
    const std::string userFolder = FsGetCommonDocumentsFolder() + "\\" + GetTitle() + "\\";
    const DWORD attributes = GetFileAttributesA(userFolder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        CreateDirectoryA(userFolder.c_str(), nullptr);
    system = new CSystem(userFolder, dataFolder, cursor, productKey);
    return system->Start();
}

bool CApplication::Update(float dt)
{
    // A shape chosen since the last frame shows now. Until the client system
    // updates the frame, the cursor's frame reset runs here, after the
    // shape is shown: before it, a kind the game wrote would never show.
    if (cursor == nullptr)
        return true;
    if (cursor->IsChanged()) {
        LoadCursorShape();
        cursor->ClearChanged();
    }
    cursor->ResetPendingShape();
    if (system != nullptr)
        return system->Update(dt);
    return true;
}

void CApplication::Render()
{
    if (system != nullptr && system->IsRunning()) {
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

void CApplication::Deinit()
{
    if (system != nullptr) {
        system->WriteSettings();
        delete system;
        system = nullptr;
    }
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
