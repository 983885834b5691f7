// The game's application object: the five archives of the data set, the
// cursor, the online layer's binding and the game's hooks of the frame
// loop: the game's start with its settings from the registry, its frame,
// and its end with the settings written back.
#pragma once

#include "client/ClientCursor.h"
#include "client/ClientProductKey.h"
#include "client/GameApplication.h"

#include <cstdint>
#include <string>

class CDspView;
class CFsPak;

namespace Game::Kv {
class CSystem;
}

namespace Client {

class CNetwork;
class CSystem;

class CApplication : public CGameApplication {
public:
    enum Archive : int32_t { ArchiveData, ArchiveVoices, ArchiveMusic, ArchiveConfigs, ArchiveInterface, kArchiveCount };

    static constexpr const char* kProductKey = kClientProductKey;
    // Names of the archive files, by slot.
    static const char* const kArchiveNames[kArchiveCount];
    // The data folder from Setup on, relative to the working folder.
    static constexpr const char* kDataFolder = "bin_win32\\";
    // Where the install step stores the containers' key and the game reads
    // it: this value under the product key's subkey.
    static constexpr const char* kDataKey = "\\data";
    static constexpr const char* kContainerKeyValue = "container_key";

    CApplication();
    ~CApplication() override;

    // Mounts the archives: data, voices and music from disk, configs and
    // interface deciphered from their containers with the data set's key.
    void Setup() override;
    // False while the online layer holds the exit back.
    bool CanExit() override;
    void OnDeviceRestored() override;
    const char* GetTitle() const override { return "Ferrowind - Rekindled Demo"; }
    int32_t GetIconId() const override { return 101; }
    bool Update(float dt) override;
    bool CanQuitAfterFatalError() override { return true; }
    void Render() override;
    bool Init() override { return InitGame(); }
    void Deinit() override { DeinitGame(); }
    // The user folder, the online binding, the sound folder, the client
    // system, the settings and the start-up sequence. False when physics
    // did not start: its message box has been shown.
    bool InitGame();
    // The settings written back whenever the game system exists, then the
    // client system, physics, the online binding and the archives go.
    void DeinitGame();
    // The registry's settings into the game system, each flagged when it
    // differs from the current one.
    static void ReadGameSettings(Game::Kv::CSystem& game);
    static void WriteGameSettings(const Game::Kv::CSystem& game);
    int32_t GetCursorId() override { return cursor != nullptr ? cursor->GetCursorId() : -1; }

    CFsPak* GetArchive(int32_t slot) const { return archives[slot]; }
    CCursor* GetCursor() const { return cursor; }
    CSystem* GetSystem() const { return system; }
    CNetwork* GetNetwork() const { return network; }
    const std::string& GetUserFolder() const { return userFolder; }

protected:
    CNetwork* network = nullptr;
    std::string userFolder;
    CSystem* system = nullptr;
    CCursor* cursor = nullptr;
    CFsPak* archives[kArchiveCount] = {};
    // The back-buffer view Render clears; the display releases it with
    // itself should Deinit not run.
    CDspView* clearView = nullptr;

private:
    // The container's archive, or null (with a log line) when it or its key
    // is missing. A container that does not decipher into an archive is a
    // fatal read error naming it.
    CFsPak* OpenContainer(const std::string& name, const std::string& key);
    void DeleteArchives();
    // The log line of an archive or container left unmounted.
    void LogNotMounted(const std::string& name, const char* kind, const std::string& path);
};

}  // namespace Client
