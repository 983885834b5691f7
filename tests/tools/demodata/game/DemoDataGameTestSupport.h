// The game system and the rules on the demo set's five archives, mounted as
// the program mounts them, with the program's relative data folder; the
// game's own system over them.
#pragma once

#include "tests/game/SystemTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFile.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsPak.h"
#include "game/KvSystem.h"
#include "logic/System.h"
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataContent.h"
#include "visual/world/VisSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace demodatagame {

// The archives as the program names them when it mounts them.
inline const char* const kArchiveFiles[] = {"data_win32.pak", "voices_win32.pak", "music_win32.pak",
                                     "configs_win32.pak.crypt", "interface_win32.pak.crypt"};

// The set's archives, built once for the program.
inline const std::vector<std::pair<std::string, std::vector<uint8_t>>>& DemoArchives()
{
    static const std::vector<std::pair<std::string, std::vector<uint8_t>>> archives = [] {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> made;
        const Tools::Demo::CDemoSet set = Tools::Demo::BuildDemoSet();
        std::array<Tools::Demo::SDemoArchive, Tools::Demo::kDemoArchiveCount> built;
        std::string why;
        if (set.Failed() || !Tools::Demo::BuildDemoArchives(set, Tools::Demo::kDemoContainerKey, built, why))
            return made;
        // Under the tool's names, so that a name the program does not mount
        // fails here.
        for (const Tools::Demo::SDemoArchive& archive : built)
            made.emplace_back(Tools::Demo::DemoArchiveFileName(archive.archive), archive.bytes);
        return made;
    }();
    return archives;
}

class DemoDataGameTest : public systemtest::SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        ASSERT_EQ(DemoArchives().size(), 5u) << "the demo set could not be built";
        for (const auto& [name, bytes] : DemoArchives())
            TestWriteDiskFile(folder + "/" + name, bytes);
        ASSERT_TRUE(std::filesystem::create_directories(folder + "/saves"));
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        Mount();
        // The program's data folder.
        root = "bin_win32\\";
        system = std::make_unique<systemtest::CTestSystem>(root);
        rules = new Logic::Kv::CSystem(root, folder + "/saves/", true, nullptr);
        system->SetSystems(new Visual::CSystem(root, false), rules);
    }
    void TearDown() override
    {
        system.reset();
        for (std::unique_ptr<CFsPak>& pak : paks)
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        paks.clear();
        std::filesystem::current_path(before);
        SystemTest::TearDown();
    }

    // As the program's start-up: the three archives from disk, the two
    // containers deciphered into memory, in slot order.
    void Mount()
    {
        for (size_t index = 0; index < 5; ++index) {
            const std::string path = folder + "/" + kArchiveFiles[index];
            std::unique_ptr<CFsPak> pak;
            if (index < 3) {
                pak = std::make_unique<CFsPak>(path);
            } else {
                std::vector<uint8_t> sealed;
                ASSERT_TRUE(FsReadDiskFile(path, sealed));
                CBaseMemoryStreamIn input(sealed.data(), uint32_t(sealed.size()), false, false);
                CBaseMemoryStreamOut plain(uint32_t(sealed.size()));
                ASSERT_TRUE(FsDecipherContainer(reinterpret_cast<const uint8_t*>(Tools::Demo::kDemoContainerKey),
                                                input, plain));
                pak = std::make_unique<CFsPak>(plain.GetBuffer(), plain.Tell());
            }
            ASSERT_TRUE(pak->IsOpen()) << path;
            ASSERT_TRUE(CFsFileSystem::GetInstance()->MountPak(pak.get()));
            paks.push_back(std::move(pak));
        }
    }

    const Visual::CTemplateManager& Templates() const { return *system->GetVisualSystem()->GetTemplateManager(); }

    Logic::Kv::CSystem* rules = nullptr;
    std::vector<std::unique_ptr<CFsPak>> paks;
    std::filesystem::path before;
};

class DemoDataKvGameTest : public DemoDataGameTest {
protected:
    void SetUp() override
    {
        DemoDataGameTest::SetUp();
        if (HasFatalFailure())
            return;
        system.reset();
        rules = nullptr;
        ASSERT_NO_FATAL_FAILURE(PrepareDisplay());
        game = std::make_unique<Game::Kv::CSystem>(root, folder + "/saves/", nullptr, nullptr);
        game->CreateWorld(0);
        ASSERT_NE(game->GetKvLogicSystem(), nullptr);
    }
    void TearDown() override
    {
        game.reset();
        DemoDataGameTest::TearDown();
    }

    // Before the game is made: a test that points at the world asks for a
    // screen of real size here.
    virtual void PrepareDisplay() {}
    // As the desktop's tutorial entry: a new tutorial game at noon, its
    // level loaded and started.
    void EnterTheTutorial()
    {
        CBaseProgress progress;
        ASSERT_TRUE(game->LoadDefinitions("main", progress, true));
        game->StartNewGame(1);
        game->GetKvLogicSystem()->GetWorld()->SetGameTime(43200);
        game->LoadLevel("tutorial.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
        ASSERT_NE(game->GetLevel(), nullptr);
        game->StartLevel(progress);
    }

    std::unique_ptr<Game::Kv::CSystem> game;
};

}  // namespace demodatagame
