// The game's application object: the five archives of the data set, the
// cursor and the game's hooks of the frame loop. The settings write-back,
// the online layer and the client system join the hooks later; until then
// Init, Update and CanExit answer true and Render clears to black.
#pragma once

#include "client/ClientCursor.h"
#include "client/ClientProductKey.h"
#include "client/GameApplication.h"

#include <cstdint>
#include <string>

class CDspView;
class CFsPak;

namespace Client {

class CApplication : public CGameApplication {
public:
    enum Archive : int32_t { ArchiveData, ArchiveVoices, ArchiveMusic, ArchiveConfigs, ArchiveInterface, kArchiveCount };

    static constexpr const char* kProductKey = kClientProductKey;
    // Names of the archive files, by slot.
    static const char* const kArchiveNames[kArchiveCount];

    CApplication();
    ~CApplication() override;

    // Mounts the archives: data, voices and music from disk, configs and
    // interface deciphered from their containers with the data set's key.
    void Setup() override;
    bool CanExit() override { return true; }
    void OnDeviceRestored() override {}
    const char* GetTitle() const override { return "Ferrowind - Rekindled Demo"; }
    int32_t GetIconId() const override { return 101; }
    bool Update(float dt) override;
    bool CanQuitAfterFatalError() override { return true; }
    void Render() override;
    bool Init() override { return true; }
    // Unmounts and deletes the archives.
    void Deinit() override;
    int32_t GetCursorId() override { return cursor != nullptr ? cursor->GetCursorId() : -1; }

    CFsPak* GetArchive(int32_t slot) const { return archives[slot]; }
    CCursor* GetCursor() const { return cursor; }

protected:
    void* network = nullptr;
    void* system = nullptr;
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
