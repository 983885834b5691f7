// Leaderboards: downloaders handed to the game as handles, and the manager's
// list of downloaders it tends every frame until the game lets go of them.
// Every request of the local downloader fails.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"
#include "network/NetReference.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Network::Leaderboard {

class CDownloader : public CBaseOrphanable<CBaseInstanceLevelLockable> {
public:
    explicit CDownloader(float parameter) : parameter(parameter) {}

    virtual bool Operation2(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual bool Operation3(uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual bool Operation4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual bool Operation5(uint32_t a, uint32_t b, uint32_t c) = 0;
    // Per frame, seconds.
    virtual void Update(float dt) = 0;

    float GetParameter() const { return parameter; }
    CListenerList& GetFirstListeners() { return firstListeners; }
    CListenerList& GetSecondListeners() { return secondListeners; }

private:
    CListenerList firstListeners;
    CListenerList secondListeners;
    float parameter;
};

class CDownloaderWin32 : public CDownloader {
public:
    using CDownloader::CDownloader;

    void OnOrphaned() override {}
    bool Operation2(uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
    bool Operation3(uint32_t, uint32_t, uint32_t) override { return false; }
    bool Operation4(uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
    bool Operation5(uint32_t, uint32_t, uint32_t) override { return false; }
    void Update(float) override {}
};

class CManager {
public:
    virtual ~CManager();

    // Drops what the handle held and gives it a new downloader; the result
    // code. The downloader is not listed.
    virtual uint32_t CreateDownloader(float parameter, CHandle<CDownloader>& out) = 0;
    virtual uint32_t Operation2() = 0;
    virtual uint32_t Operation3() = 0;
    virtual uint32_t Operation4(uint32_t argument) = 0;

    // Updates the listed downloaders the game still holds and drops the rest.
    void Update(float dt);
    // Lists a downloader under a reference of the manager's own.
    void ListDownloader(CDownloader* downloader);
    size_t GetDownloaderCount() const { return downloaders.size(); }

    CListenerList& GetFirstListeners() { return firstListeners; }
    CListenerList& GetSecondListeners() { return secondListeners; }

private:
    CListenerList firstListeners;
    CListenerList secondListeners;
    std::vector<CDownloader*> downloaders;
};

class CManagerWin32 : public CManager {
public:
    uint32_t CreateDownloader(float parameter, CHandle<CDownloader>& out) override;
    uint32_t Operation2() override { return 0; }
    uint32_t Operation3() override { return 0; }
    uint32_t Operation4(uint32_t) override { return 2; }
};

}  // namespace Network::Leaderboard
