// A desktop over the rules' yard level: the squad's mercenaries in a
// running tactical level whose combat has the yard's engaged tank.
#pragma once

#include "tests/interface/DesktopTestSupport.h"

#include "game/KvSystem.h"
#include "tests/logic/YardGameFixture.h"
#include "visual/world/VisSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dtest {

// The rules' yard fixture, run inside a desktop test.
class CYardRules : public LogicTest::YardGameTest {
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    // The yard with the squad only, the rules handed over.
    Logic::Kv::CSystem* Enter()
    {
        EnterYardWithoutAISide();
        return system.release();
    }
    const std::string& Root() const { return root; }
    // The physics bodies of the level's characters are the tests' to place.
    CPskTestWorld& Physics() { return physics; }
};

class YardDesktopTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        yard = std::make_unique<CYardRules>();
        yard->Start();
        ASSERT_FALSE(HasFatalFailure());
        rules = yard->Enter();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(rules->GetLevelInstance(), nullptr);
        game = std::make_unique<Game::Kv::CSystem>();
        game->SetSystems(new Visual::CSystem(yard->Root(), false), rules);
    }
    void TearDown() override
    {
        desktop.reset();
        game.reset();
        if (yard != nullptr)
            yard->Stop();
        DesktopTest::TearDown();
    }

    std::unique_ptr<CYardRules> yard;
    Logic::Kv::CSystem* rules = nullptr;
};

}  // namespace dtest
