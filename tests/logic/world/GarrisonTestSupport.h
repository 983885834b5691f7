// The starting garrisons that a new world's draws make, worked out apart
// from the troop manager, for the troop and world tests.
#pragma once

#include "base/BaseRandom.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LogicTest {

// Locations in ascending id order; for each level of a location with
// defenders, one draw per defender (none from an empty list) picking the
// name at the upper word of n x the value; a garrison keeps its last names
// up to its slots. Location id -> names, for every
// location left with a garrison; draws counts the values taken.
inline std::map<int32_t, std::vector<std::string>> ExpectedGarrisons(
    const Logic::Kv::CWorldLocations& locations, const Logic::Kv::CWorldTroopManager& lists, CBaseRandom& random,
    int32_t& draws)
{
    std::map<int32_t, std::vector<std::string>> garrisons;
    draws = 0;
    for (const auto& [id, location] : locations.GetLocations()) {
        const Logic::Kv::SWorldLocationDefinition& definition = location->GetDefinition();
        std::vector<std::string> names;
        for (int32_t level = 1; level <= 5; ++level) {
            const std::vector<std::string>& list = lists.GetTemplateNames(level, location->GetOwner());
            for (int32_t i = 0; i < definition.defenders[level - 1] && !list.empty(); ++i) {
                ++draws;
                names.push_back(list[size_t((uint64_t(list.size()) * random.NextUInt32()) >> 32)]);
            }
        }
        const size_t slots = size_t(std::max(definition.defenderSlots, 0));
        if (names.size() > slots)
            names.erase(names.begin(), names.end() - std::ptrdiff_t(slots));
        if (!names.empty())
            garrisons[id] = names;
    }
    return garrisons;
}

// Every location with an expected garrison has one of those names, in that
// order; every other location has none.
inline void ExpectGarrisons(const Logic::Kv::CWorldLocations& locations,
                            const std::map<int32_t, std::vector<std::string>>& expected)
{
    for (const auto& [id, location] : locations.GetLocations()) {
        const Logic::Kv::CWorldObjectNPCSquad* garrison = location->GetStationedSquad();
        const auto found = expected.find(id);
        if (found == expected.end()) {
            EXPECT_EQ(garrison, nullptr) << id;
            continue;
        }
        ASSERT_NE(garrison, nullptr) << id;
        EXPECT_EQ(garrison->GetMembers(), found->second) << id;
    }
}

}  // namespace LogicTest
