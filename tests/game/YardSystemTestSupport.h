// The yard game's fixture under the game system: a windowless display and
// the yard's data files under the root; for the game's own system also the
// file system's fatal path and the exit recorded and the character set.
#pragma once

#include "base/BaseExit.h"
#include "base/BaseProgress.h"
#include "filesystem/FsFileSystem.h"
#include "game/KvSystem.h"
#include "game/Network.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMain.h"
#include "sound/SndMainFMODEx.h"
#include "tests/game/SystemTestSupport.h"
#include "tests/logic/YardGameFixture.h"
#include "tools/game/ToolCharacterSet.h"

#include <memory>
#include <string>
#include <vector>

namespace systemtest {

class YardSystemTest : public LogicTest::YardGameTest {
protected:
    void SetUp() override
    {
        YardGameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(StartWindowlessDisplay(display));
        WriteYardDataFiles(root);
    }
    void TearDown() override
    {
        StopWindowlessDisplay(display);
        platform::d3d9::SetConfig(platform::d3d9::Config{});
        YardGameTest::TearDown();
    }

    CDspMainDX9* display = nullptr;
};

class KvYardSystemTest : public YardSystemTest {
protected:
    void SetUp() override
    {
        YardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        FileErrors().clear();
        ExitCodes().clear();
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &RecordFileError);
        previousExit = BaseSetExitHook(&RecordExit);
        // The yard measures in tenths of a metre.
        ASSERT_TRUE(Tools::WriteCharacterSet(root, Tools::kWorldUnitsPerMetre));
    }
    // The game dropped before the sound service, the hooks and the display go.
    void TearDown() override
    {
        game.reset();
        rules = nullptr;
        if (soundType >= 0) {
            delete CSndMain::GetInstance();
            SndSetMainMaker(soundType, nullptr);
        }
        BaseSetExitHook(previousExit);
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        YardSystemTest::TearDown();
    }
    // The sound service of that type made by the maker given.
    void StartSound(int32_t type, SndMainMaker maker)
    {
        soundType = type;
        SndSetMainMaker(type, maker);
        SndCreateMain(type, nullptr);
    }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        TestWriteDiskFile(root + relative, bytes);
    }

    // The game over a silent sound service and empty item configurations,
    // as the yard's presentation tests run it.
    void StartSilentGame()
    {
        StartSound(kSndMainFMODEx, [](HWND) -> CSndMain* { return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT); });
        for (const char* file : {"weapons", "clothings", "items", "ammunition", "consumables", "collectibles"})
            Write(std::string("configs/") + file + ".txt", systemtest::Bytes(""));
        ASSERT_NO_FATAL_FAILURE(StartGame(nullptr));
    }
    // The started game into the yard: its definitions, the level and its
    // start, the rules' level instance with it.
    void EnterYard()
    {
        CBaseProgress progress;
        game->LoadDefinitions("main", progress, true);
        game->LoadLevel("yard.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
        ASSERT_NE(game->GetLevel(), nullptr);
        game->StartLevel(progress);
        ASSERT_NE(rules->GetLevelInstance(), nullptr);
    }
    // The game system as the client makes it, its rules on a new game with
    // the squad and a garrison at the yard's site.
    void StartGame(Game::Kv::CNetwork* network)
    {
        game = MakeGame(network);
        game->CreateWorld(0);
        rules = game->GetKvLogicSystem();
        ASSERT_NE(rules, nullptr);
        ArmRules(*rules);
        rules->NewGame(false);
        ASSERT_NO_FATAL_FAILURE(PrepareParties(*rules->GetWorld(), true));
    }

    // The game system a test runs; a test may give one of its own kind.
    virtual std::unique_ptr<Game::Kv::CSystem> MakeGame(Game::Kv::CNetwork* network)
    {
        return std::make_unique<Game::Kv::CSystem>(root, root + "saves/", nullptr, network);
    }

    BaseExitHook previousExit = nullptr;
    int32_t soundType = -1;
    std::unique_ptr<Game::Kv::CSystem> game;
    Logic::Kv::CSystem* rules = nullptr;
};

}  // namespace systemtest
