// The services that answer locally with fixed results: achievements,
// presence, friends and downloadable content. Operations whose meaning
// belongs to a remote service are numbered; the local services ignore their
// arguments.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"
#include "network/NetReference.h"

#include <cstdint>

namespace Network {

class CMain;

// Results of operations that start work.
enum EResult : uint32_t {
    kResultDone = 0,
    kResultRefused = 1,
    kResultNotAvailable = 2,
    kResultBusy = 3,
};

class CAchievementManager {
public:
    virtual void Operation0(uint32_t argument) = 0;
    virtual uint32_t Operation1(uint32_t argument) = 0;
    virtual bool Operation2(uint32_t argument) = 0;
    virtual void ShowOverlay(uint32_t argument) = 0;
    virtual ~CAchievementManager() = default;

    CListenerList& GetListeners() { return listeners; }

private:
    CListenerList listeners;
};

class CAchievementManagerWin32 : public CAchievementManager {
public:
    explicit CAchievementManagerWin32(CMain& main) : main(main) {}
    void Operation0(uint32_t) override {}
    uint32_t Operation1(uint32_t) override { return kResultNotAvailable; }
    bool Operation2(uint32_t) override { return false; }
    void ShowOverlay(uint32_t) override;

private:
    CMain& main;
};

class CPresenceManager {
public:
    virtual ~CPresenceManager() = default;
    virtual void Operation1(uint32_t argument) = 0;
};

class CPresenceManagerWin32 : public CPresenceManager {
public:
    void Operation1(uint32_t) override {}
};

class CFriendManager {
public:
    virtual bool Operation0(uint32_t argument) = 0;
    // An empty reference locally.
    virtual CCountedRef<CBaseReferenceable> Operation1(uint32_t first, uint32_t second) = 0;
    virtual void ShowOverlay(uint32_t argument) = 0;
    virtual ~CFriendManager() = default;

    CListenerList& GetListeners() { return listeners; }

private:
    CListenerList listeners;
};

class CFriendManagerWin32 : public CFriendManager {
public:
    explicit CFriendManagerWin32(CMain& main) : main(main) {}
    bool Operation0(uint32_t) override { return true; }
    CCountedRef<CBaseReferenceable> Operation1(uint32_t, uint32_t) override { return {}; }
    void ShowOverlay(uint32_t) override;

private:
    CMain& main;
};

namespace Content {

class CManager {
public:
    virtual bool Operation0(uint32_t argument) = 0;
    virtual ~CManager() = default;

    CListenerList& GetListeners() { return listeners; }

private:
    CListenerList listeners;
};

class CManagerWin32 : public CManager {
public:
    bool Operation0(uint32_t) override { return true; }
};

}  // namespace Content

}  // namespace Network
