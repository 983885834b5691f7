// The root of the online layer: a process-wide object, made on first use,
// that owns the ten service managers, holds the tables the game fills at
// set-up, is updated once per frame and says when the application may end.
// Main thread only, but for the creation of the instance.
#pragma once

#include "network/NetListenerList.h"
#include "network/NetTitleConfiguration.h"
#include "network/NetVariant.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Network {

class CProfileManager;
class CAchievementManager;
class CPresenceManager;
class CVariableManager;
class CFriendManager;
class CCommunityManager;
class CMatchmaking;
class CProfileManagerWin32;
class CAchievementManagerWin32;
class CPresenceManagerWin32;
class CVariableManagerWin32;
class CFriendManagerWin32;
class CCommunityManagerWin32;
class CMatchmakingWin32;
namespace Leaderboard {
class CManager;
class CManagerWin32;
}  // namespace Leaderboard
namespace Content {
class CManager;
class CManagerWin32;
}  // namespace Content
namespace Statistic {
class CManager;
class CManagerWin32;
}  // namespace Statistic

// The managers, in the order every part of the layer knows them.
struct SManagerTable {
    CProfileManager* profiles = nullptr;
    CAchievementManager* achievements = nullptr;
    CPresenceManager* presence = nullptr;
    CVariableManager* variables = nullptr;
    CFriendManager* friends = nullptr;
    CCommunityManager* community = nullptr;
    CMatchmaking* matchmaking = nullptr;
    Leaderboard::CManager* leaderboards = nullptr;
    Content::CManager* content = nullptr;
    Statistic::CManager* statistics = nullptr;
};

struct SAchievementDefinition {
    uint32_t id = 0;
    std::string name;
};

struct SStatisticDefinition {
    std::string name;
    uint32_t index = 0;
    CVariant defaultValue;
};

// A message channel: flags, and whether the entry is in use.
struct SChannel {
    uint8_t flags = 0;
    uint8_t present = 0;
};

class CMain {
public:
    static constexpr uint8_t kFlagOverlay = 2;
    enum EState : int32_t { kStateCreated = 0, kStateReady = 1, kStateShuttingDown = 3 };

    // The instance, made on first use; null when it cannot be made.
    static CMain* GetInstance();
    // Deletes the instance; the next GetInstance makes a fresh one.
    static void DestroyInstance();
    // True once a destroyed instance has not been made again.
    static bool IsDestroyed();

    // Keeps the game's configuration, makes the instance, hands it the
    // configuration and initialises it; the layer counts as set up.
    static void Setup(const CTitleConfiguration& configuration);
    // Set by Setup, cleared when the main object goes.
    static bool IsSetUp();

    virtual ~CMain();
    CMain(const CMain&) = delete;
    CMain& operator=(const CMain&) = delete;

    // Fills the table with the managers and makes the local profiles.
    virtual bool Initialize(SManagerTable& table) = 0;
    virtual void Update(float dt) = 0;
    virtual bool CanShutDown() = 0;

    void RunUpdate(float dt) { Update(dt); }
    // Enters the shutting-down state; true once nothing holds the exit back
    // (no profile busy). Asked again every pass of the exit loop.
    bool RequestShutdown();
    // The overlay flag set while the listeners hear 1, clear for 0.
    void SignalOverlay();

    uint8_t GetFlags() const { return flags; }
    int32_t GetState() const { return state; }
    CListenerList& GetListeners() { return listeners; }
    const CTitleConfiguration& GetTitleConfiguration() const { return titleConfiguration; }

    CProfileManager* GetProfileManager() const { return managers.profiles; }
    CAchievementManager* GetAchievementManager() const { return managers.achievements; }
    CPresenceManager* GetPresenceManager() const { return managers.presence; }
    CVariableManager* GetVariableManager() const { return managers.variables; }
    CFriendManager* GetFriendManager() const { return managers.friends; }
    CCommunityManager* GetCommunityManager() const { return managers.community; }
    CMatchmaking* GetMatchmaking() const { return managers.matchmaking; }
    Leaderboard::CManager* GetLeaderboardManager() const { return managers.leaderboards; }
    Content::CManager* GetContentManager() const { return managers.content; }
    Statistic::CManager* GetStatisticManager() const { return managers.statistics; }

    // Writes the definition under the id, the index and the name; an id
    // registered before is replaced whole.
    void RegisterStatistic(uint32_t id, uint32_t index, const std::string& name, const CVariant& defaultValue);
    const std::map<uint32_t, SStatisticDefinition>& GetStatisticDefinitions() const { return statistics; }
    const std::map<uint32_t, uint32_t>& GetStatisticIdsByIndex() const { return statisticIdsByIndex; }
    const std::map<std::string, uint32_t>& GetStatisticIdsByName() const { return statisticIdsByName; }

    std::map<uint32_t, SAchievementDefinition>& GetAchievements() { return achievements; }
    std::vector<SChannel>& GetChannels() { return channels; }
    std::map<uint32_t, uint32_t>& GetFirstUserMap() { return firstUserMap; }
    std::map<uint32_t, uint32_t>& GetSecondUserMap() { return secondUserMap; }

protected:
    CMain() = default;

    uint8_t flags = 0;
    CListenerList listeners;
    SManagerTable managers;
    std::map<uint32_t, SAchievementDefinition> achievements;
    std::vector<SChannel> channels;
    std::map<uint32_t, SStatisticDefinition> statistics;
    std::map<uint32_t, uint32_t> statisticIdsByIndex;
    std::map<std::string, uint32_t> statisticIdsByName;
    std::map<uint32_t, uint32_t> firstUserMap;
    std::map<uint32_t, uint32_t> secondUserMap;
    CTitleConfiguration titleConfiguration;
    int32_t state = kStateCreated;
};

// Serves everything locally, without a network transport.
class CMainWin32 : public CMain {
public:
    CMainWin32();
    ~CMainWin32() override;

    bool Initialize(SManagerTable& table) override;
    // Profiles, matchmaking, leaderboards, then the community pictures.
    void Update(float dt) override;
    bool CanShutDown() override { return true; }

protected:
    CProfileManagerWin32* profileManager = nullptr;
    CAchievementManagerWin32* achievementManager = nullptr;
    CPresenceManagerWin32* presenceManager = nullptr;
    CVariableManagerWin32* variableManager = nullptr;
    CFriendManagerWin32* friendManager = nullptr;
    CCommunityManagerWin32* communityManager = nullptr;
    CMatchmakingWin32* matchmaking = nullptr;
    Leaderboard::CManagerWin32* leaderboardManager = nullptr;
    Content::CManagerWin32* contentManager = nullptr;
    Statistic::CManagerWin32* statisticManager = nullptr;
};

}  // namespace Network
