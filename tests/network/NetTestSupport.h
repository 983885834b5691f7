// The online layer set up the way the game's glue does it, and torn down with
// the other singletons after each test.
#pragma once

#include "base/BaseSingleton.h"
#include "network/NetMain.h"
#include "network/NetProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace NetTest {

inline Network::CTitleConfiguration GlueConfiguration()
{
    Network::CTitleConfiguration configuration;
    configuration.titleNumber = 731046;
    configuration.gameNumber = 3;
    for (uint32_t id : {0u, 1u, 6u, 2u})
        configuration.handlers[id] = 16;
    return configuration;
}

// Records every notification of a listener list.
struct SRecorder {
    static void Hear(void* object, void* sender, uintptr_t argument)
    {
        static_cast<SRecorder*>(object)->heard.emplace_back(sender, argument);
    }
    std::vector<std::pair<void*, uintptr_t>> heard;
};

class CSetUpLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        CBaseSingleton::DestroyAll();
        Network::CMain::Setup(GlueConfiguration());
        main = Network::CMain::GetInstance();
        ASSERT_NE(nullptr, main);
        profiles = main->GetProfileManager();
        ASSERT_NE(nullptr, profiles);
    }

    void TearDown() override { CBaseSingleton::DestroyAll(); }

    Network::CProfile* Profile(int32_t index) const { return profiles->GetProfile(index); }

    Network::CMain* main = nullptr;
    Network::CProfileManager* profiles = nullptr;
};

}  // namespace NetTest
