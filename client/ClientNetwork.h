// The game's binding to the online layer: set up once by the game's
// initialisation with the game's configuration and its achievement,
// statistic and identifier tables; afterwards the rules read and write the
// primary profile's statistics through it, and a statistic change may ask
// for an achievement.
#pragma once

#include "game/Network.h"

#include <cstdint>
#include <string>

namespace Network {
class CMain;
}

namespace Client {

// The online layer's main object as the game's frame, start-up and exit
// ask it: the set-up layer's, null before it is set up, or the one a test
// put in its place (null gives the set-up layer's back).
Network::CMain* OnlineLayer();
void SetOnlineLayer(Network::CMain* layer);

class CNetwork : public Game::Kv::CNetwork {
public:
    static constexpr uint32_t kTitleNumber = 731046;
    static constexpr uint32_t kStatisticCount = 27;
    static constexpr uint32_t kAchievementCount = 52;

    CNetwork(const std::string& dataFolder, const std::string& userFolder, bool networkOption);

    // Answers 0: achievements are not kept by this object.
    int32_t UnlockAchievement(int32_t id) override;
    bool IsMilestoneReached(int32_t index) override;
    void SetStatisticFloat(int32_t id, float value) override;
    // Unless the id is 9: flushes and checks the achievements.
    void SetStatistic(int32_t id, int32_t value) override;
    void AddToStatistic(int32_t id, int32_t delta) override;
    float GetStatisticFloat(int32_t id) override;
    int32_t GetStatistic(int32_t id) override;
    void FlushStatistics() override;

    const std::string& GetDataFolder() const { return dataFolder; }
    const std::string& GetUserFolder() const { return userFolder; }

private:
    void CheckAchievements(int32_t id, int32_t value);

    std::string dataFolder;
    std::string userFolder;
};

}  // namespace Client
