#include "network/NetMain.h"

#include "base/BaseLock.h"
#include "base/BaseSingleton.h"
#include "network/NetCommunity.h"
#include "network/NetLeaderboard.h"
#include "network/NetMatchmaking.h"
#include "network/NetProfile.h"
#include "network/NetServices.h"
#include "network/NetStatistic.h"
#include "network/NetVariable.h"

#include <memory>
#include <new>

namespace Network {

namespace {

CMain* instance = nullptr;
bool destroyed = false;

// The process-wide state of the layer's set-up.
std::unique_ptr<CTitleConfiguration> setupConfiguration;
bool layerSetUp = false;

// Made on first use and never destroyed before exit, so creation stays
// guarded however late it is asked for.
CBaseCriticalSection& CreationLock()
{
    static CBaseCriticalSection lock;
    return lock;
}

}  // namespace

CMain* CMain::GetInstance()
{
    if (instance == nullptr) {
        CBaseLockGuard guard(CreationLock());
        if (instance == nullptr) {
            destroyed = false;
            instance = new (std::nothrow) CMainWin32;
            if (instance != nullptr)
                CBaseSingletonManagerLifetimeImpl::GetInstance()->ScheduleDestruction(&CMain::DestroyInstance);
        }
    }
    return instance;
}

void CMain::DestroyInstance()
{
    CMain* gone = instance;
    delete gone;
    destroyed = true;
    instance = nullptr;
}

bool CMain::IsDestroyed()
{
    return destroyed;
}

void CMain::Setup(const CTitleConfiguration& configuration)
{
    setupConfiguration = std::make_unique<CTitleConfiguration>(configuration);
    CMain* main = GetInstance();
    if (main == nullptr)
        return;
    main->titleConfiguration = configuration;
    main->Initialize(main->managers);
    layerSetUp = true;
}

bool CMain::IsSetUp()
{
    return layerSetUp;
}

CMain::~CMain()
{
    setupConfiguration.reset();
    layerSetUp = false;
}

bool CMain::RequestShutdown()
{
    state = kStateShuttingDown;
    if (!CanShutDown())
        return false;
    if (managers.profiles == nullptr)
        return true;
    for (int32_t i = 0; i < CProfileManager::kProfileCount; ++i) {
        const CProfile* profile = managers.profiles->GetProfile(i);
        if (profile != nullptr && profile->IsBusy())
            return false;
    }
    return true;
}

void CMain::SignalOverlay()
{
    flags |= kFlagOverlay;
    listeners.Notify(this, 1);
    flags &= static_cast<uint8_t>(~kFlagOverlay);
    listeners.Notify(this, 0);
}

void CMain::RegisterStatistic(uint32_t id, uint32_t index, const std::string& name, const CVariant& defaultValue)
{
    const auto previous = statistics.find(id);
    if (previous != statistics.end()) {
        // The replaced definition's index and name no longer lead here.
        const auto byIndex = statisticIdsByIndex.find(previous->second.index);
        if (byIndex != statisticIdsByIndex.end() && byIndex->second == id)
            statisticIdsByIndex.erase(byIndex);
        const auto byName = statisticIdsByName.find(previous->second.name);
        if (byName != statisticIdsByName.end() && byName->second == id)
            statisticIdsByName.erase(byName);
    }
    SStatisticDefinition& definition = statistics[id];
    definition.name = name;
    definition.index = index;
    definition.defaultValue.Assign(defaultValue);
    statisticIdsByIndex[index] = id;
    statisticIdsByName[name] = id;
}

CMainWin32::CMainWin32()
{
    profileManager = new CProfileManagerWin32;
    achievementManager = new CAchievementManagerWin32(*this);
    presenceManager = new CPresenceManagerWin32;
    variableManager = new CVariableManagerWin32;
    friendManager = new CFriendManagerWin32(*this);
    communityManager = new CCommunityManagerWin32;
    matchmaking = new CMatchmakingWin32;
    leaderboardManager = new Leaderboard::CManagerWin32;
    contentManager = new Content::CManagerWin32;
    statisticManager = new Statistic::CManagerWin32(*this);
}

CMainWin32::~CMainWin32()
{
    state = kStateShuttingDown;
    delete statisticManager;
    delete contentManager;
    delete leaderboardManager;
    delete matchmaking;
    delete communityManager;
    delete friendManager;
    delete variableManager;
    delete presenceManager;
    delete achievementManager;
    delete profileManager;
    managers = {};
}

bool CMainWin32::Initialize(SManagerTable& table)
{
    table.profiles = profileManager;
    table.achievements = achievementManager;
    table.presence = presenceManager;
    table.variables = variableManager;
    table.friends = friendManager;
    table.community = communityManager;
    table.matchmaking = matchmaking;
    table.leaderboards = leaderboardManager;
    table.content = contentManager;
    table.statistics = statisticManager;
    profileManager->CreateProfiles();
    state = kStateReady;
    return true;
}

void CMainWin32::Update(float dt)
{
    profileManager->Update(dt);
    matchmaking->Update(dt);
    leaderboardManager->Update(dt);
    communityManager->Update();
}

}  // namespace Network
