/*
 * Binds the game to the online layer: the constructor sets the layer up and registers the game's
 * statistics, achievements and user maps with it. Afterwards integer writes run through
 * SetStatistic, which stores the value, flushes, and lets CheckAchievements choose the achievement
 * id for UnlockAchievement. Reads and writes go to the primary profile and look the layer up anew
 * each time; without a layer or statistic manager, writes are dropped and reads give 0.
 */
#include "client/ClientNetwork.h"

#include "network/NetMain.h"
#include "network/NetProfile.h"
#include "network/NetStatistic.h"
#include "network/NetTitleConfiguration.h"
#include "network/NetVariant.h"

namespace Client {

namespace {

constexpr uint32_t kHandlerValue = 16;
constexpr uint32_t kHandlerIds[4] = {0, 1, 6, 2};
constexpr int32_t kUnflushedStatistic = 9;

// Returns a reference to the one static slot, so that SetOnlineLayer writes what OnlineLayer
// reads.
Network::CMain*& OnlineLayerInPlace()
{
    static Network::CMain* layer = nullptr;
    return layer;
}

struct SStatisticEntry {
    uint32_t id;
    uint32_t column;
    const char* name;
};

// Identifiers 7 to 26 follow with their own number as column and no name.
constexpr SStatisticEntry kStatistics[] = {
    {0, 0, ""},
    {2, 1, ""},
    {3, 2, "SMOKEGRENADESTHROWN"},
    {4, 3, "STUNGRENADESTHROWN"},
    {5, 4, "FRAGGRENADESTHROWN"},
    {6, 5, "TEARGASGRENADESTHROWN"},
    {1, 6, ""},
};

// The sign-in list's entry: the game listens without acting on it.
void OnSignIn(void*, void*, uintptr_t) {}

Network::CProfile* PrimaryProfile(Network::CMain* main)
{
    Network::CProfileManager* profiles = main != nullptr ? main->GetProfileManager() : nullptr;
    return profiles != nullptr ? profiles->GetPrimaryProfile() : nullptr;
}

Network::Statistic::CManager* Statistics(Network::CMain* main)
{
    return main != nullptr ? main->GetStatisticManager() : nullptr;
}

// The stored value, unset when there is none.
void ReadStatistic(int32_t id, Network::CVariant& value)
{
    Network::CMain* main = Network::CMain::GetInstance();
    if (Network::Statistic::CManager* statistics = Statistics(main))
        statistics->GetStatistic(PrimaryProfile(main), uint32_t(id), value);
}

void WriteStatistic(int32_t id, const Network::CVariant& value)
{
    Network::CMain* main = Network::CMain::GetInstance();
    if (Network::Statistic::CManager* statistics = Statistics(main))
        statistics->SetStatistic(PrimaryProfile(main), uint32_t(id), value);
}

}  // namespace

// A layer put in place wins over the singleton. The singleton is asked for only once it is set up,
// so an early call gives null; passing null to SetOnlineLayer returns to it.
Network::CMain* OnlineLayer()
{
    if (Network::CMain* layer = OnlineLayerInPlace())
        return layer;
    return Network::CMain::IsSetUp() ? Network::CMain::GetInstance() : nullptr;
}

void SetOnlineLayer(Network::CMain* layer)
{
    OnlineLayerInPlace() = layer;
}

CNetwork::CNetwork(const std::string& dataFolder, const std::string& userFolder, bool networkOption)
    : dataFolder(dataFolder), userFolder(userFolder)
{
    Network::CTitleConfiguration configuration;
    configuration.titleNumber = kTitleNumber;
    configuration.gameNumber = networkOption ? 1u : 0u;
    for (uint32_t id : kHandlerIds)
        configuration.handlers[id] = kHandlerValue;
    // The configuration has to be complete here, since the instance is fetched right after and
    // everything below registers with it.
    Network::CMain::Setup(configuration);

    Network::CMain* main = Network::CMain::GetInstance();
    if (main == nullptr)
        return;
    if (Network::CProfileManager* profiles = main->GetProfileManager())
        profiles->GetSignInListeners().Add(nullptr, &OnSignIn);

    const Network::CVariant empty;
    for (const SStatisticEntry& entry : kStatistics)
        main->RegisterStatistic(entry.id, entry.column, entry.name, empty);
    // Starts at 7 because the table above covers 0 to 6, where identifier and column differ: 1
    // uses column 6 and 2 uses column 1.
    for (uint32_t id = 7; id < kStatisticCount; ++id)
        main->RegisterStatistic(id, id, "", empty);
    for (uint32_t id = 0; id < kAchievementCount; ++id)
        main->GetAchievements()[id] = Network::SAchievementDefinition{id, ""};
    // Both maps start as the identity, user n to n.
    for (uint32_t user = 0; user < 4; ++user) {
        main->GetFirstUserMap()[user] = user;
        main->GetSecondUserMap()[user] = user;
    }
}

int32_t CNetwork::UnlockAchievement(int32_t)
{
    return 0;
}

bool CNetwork::IsMilestoneReached(int32_t)
{
    return false;
}

// Stores only: unlike SetStatistic it neither flushes nor checks achievements.
void CNetwork::SetStatisticFloat(int32_t id, float value)
{
    Network::CVariant stored;
    stored.SetFloat(value);
    WriteStatistic(id, stored);
}

void CNetwork::SetStatistic(int32_t id, int32_t value)
{
    Network::CVariant stored;
    stored.SetInt32(value);
    WriteStatistic(id, stored);
    // This statistic is stored but not flushed by its own write; the next flush comes with a write
    // to another one.
    if (id == kUnflushedStatistic)
        return;
    FlushStatistics();
    CheckAchievements(id, value);
}

void CNetwork::AddToStatistic(int32_t id, int32_t delta)
{
    // The sum is made unsigned because signed overflow is undefined; 2147483647 plus 1 wraps to
    // the lowest value. A statistic held as a float becomes an integer: 2.7 plus 1 is stored as 3.
    SetStatistic(id, int32_t(uint32_t(GetStatistic(id)) + uint32_t(delta)));
}

float CNetwork::GetStatisticFloat(int32_t id)
{
    Network::CVariant value;
    ReadStatistic(id, value);
    switch (value.GetType()) {
    case Network::CVariant::kTypeFloat:
        return value.GetFloat();
    case Network::CVariant::kTypeInt32:
        return float(value.GetInt32());
    default:
        return 0.0f;
    }
}

int32_t CNetwork::GetStatistic(int32_t id)
{
    Network::CVariant value;
    ReadStatistic(id, value);
    switch (value.GetType()) {
    case Network::CVariant::kTypeInt32:
        return value.GetInt32();
    case Network::CVariant::kTypeFloat:
        // The cast drops the fraction, so 2.9 reads as 2.
        return int32_t(value.GetFloat());
    default:
        return 0;
    }
}

void CNetwork::FlushStatistics()
{
    if (Network::Statistic::CManager* statistics = Statistics(Network::CMain::GetInstance()))
        statistics->Flush();
}

// Reads other statistics back from the store, so the new value must be written before this is
// called.
void CNetwork::CheckAchievements(int32_t id, int32_t value)
{
    switch (id) {
    case 3:
    case 4:
    case 5:
    case 6:
        // Every kind of grenade thrown at least once.
        for (int32_t kind : {3, 5, 4, 6}) {
            // With 3, 4 and 5 at 1 but 6 still at 0, the check ends here without an unlock.
            if (GetStatistic(kind) <= 0)
                return;
        }
        UnlockAchievement(5);
        return;
    default:
        break;
    }
    struct SRule {
        int32_t statistic;
        int32_t achievement;
    };
    static constexpr SRule kRules[] = {{7, 2}, {8, 4}, {10, 9}, {11, 11}, {12, 12}, {13, 13}, {15, 16}, {24, 25}};
    for (const SRule& rule : kRules) {
        // Each statistic has at most one rule, so the search ends at the match. Statistic 8 set to
        // 1 asks for achievement 4; set to 0 it asks for nothing.
        if (rule.statistic == id) {
            if (value > 0)
                UnlockAchievement(rule.achievement);
            return;
        }
    }
}

}  // namespace Client
