// What the tests of the finances, the communication and the quests share:
// a network that records statistics and achievements and answers the
// milestones a test sets, and an item table whose prices and weights make
// the shop's sums easy to follow.
#pragma once

#include "ItemTestTable.h"

#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/Network.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace LogicTest {

class CEconomyNetwork : public Logic::Kv::CNetwork {
public:
    int32_t UnlockAchievement(int32_t id) override
    {
        achievements.push_back(id);
        return 1;
    }
    bool IsMilestoneReached(int32_t index) override { return index >= 0 && index < 4 && milestones[index]; }
    void SetStatisticFloat(int32_t, float) override {}
    void SetStatistic(int32_t, int32_t) override {}
    void AddToStatistic(int32_t id, int32_t delta) override { statistics.emplace_back(id, delta); }
    float GetStatisticFloat(int32_t) override { return 0.0f; }
    int32_t GetStatistic(int32_t) override { return 0; }
    void FlushStatistics() override {}

    bool milestones[4] = {};
    std::vector<int32_t> achievements;
    std::vector<std::pair<int32_t, int32_t>> statistics;
};

enum : int16_t {
    kCrate = 200,       // clothing, price 400, weight 6000: five are 2000 worth, 30000 heavy
    kPebble = 201,      // clothing, price 3, weight 10
    kFirstFiller = 300, // kFillerCount clothing items 300.., price 1, weight 1
};
constexpr int32_t kFillerCount = 25;

// The item test table with the shop's items.
inline void FillShopItemTable(Logic::Kv::CItemDefinitionTable& table)
{
    using namespace Logic::Kv;
    FillItemTable(table);
    auto clothing = [&table](int16_t id, int32_t price, int32_t weight) {
        auto definition = CreateClothingDefinition(id, 0, SItemClothingData::Defaults(1));
        definition->price = price;
        definition->weight = weight;
        table.Register(id, std::move(definition));
    };
    clothing(kCrate, 400, 6000);
    clothing(kPebble, 3, 10);
    for (int16_t i = 0; i < kFillerCount; ++i)
        clothing(int16_t(kFirstFiller + i), 1, 1);
}

}  // namespace LogicTest
