// A headless display, a physics service and a temporary data root holding
// the character set, with file-system errors, exits and the log recorded;
// Load builds the character resources from it. For the tests of the
// character resources, display and weapon nodes.
#pragma once

#include "base/BaseProgress.h"
#include "game/Player.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerResources.h"
#include "logic/tactical/Player.h"
#include "materials/MtlMaterialCallbacks.h"
#include "tests/display/DspTestSupport.h"
#include "tests/game/ItemDescriptionTestSupport.h"
#include "tests/support/PskTestWorld.h"
#include "tools/game/ToolCharacterSet.h"
#include "visual/VisTemplates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace gametest {

class CharacterSetTest : public dsptest::ViewDisplayTest {
protected:
    void SetUp() override
    {
        ViewDisplayTest::SetUp();
        // The family's materials (the portraits' skin and lenses) are known.
        display_->AddMaterialCallbacks(&materialCallbacks);
        physics = std::make_unique<CPskTestWorld>();
        ASSERT_TRUE(physics->IsBuilt());
        root = std::make_unique<GameTest::CDataRoot>();
        log = std::make_unique<GameTest::CLogRecorder>();
        ASSERT_TRUE(Tools::WriteCharacterSet(root->Path()));
    }
    void TearDown() override
    {
        bareLibrary.reset();
        bareTemplates.reset();
        resources.reset();
        log.reset();
        root.reset();
        physics.reset();
        display_->RemoveMaterialCallbacks(&materialCallbacks);
        ViewDisplayTest::TearDown();
    }

    // Builds the resources from the data root as it stands.
    Game::Kv::CPlayerResources& Load()
    {
        resources.reset();
        resources = std::make_unique<Game::Kv::CPlayerResources>(root->Path(), progress);
        return *resources;
    }
    // A presentation of the rules' player over the resources, on a library
    // without clips and with neither weapons nor dynamics.
    std::unique_ptr<Game::Kv::CPlayer> PresentBare(Logic::Kv::CPlayer& player)
    {
        if (!bareLibrary) {
            bareTemplates = std::make_unique<Visual::CTemplateManager>(false);
            bareLibrary = std::make_unique<Game::Kv::CPlayerAnimationLibrary>(*bareTemplates);
        }
        return std::make_unique<Game::Kv::CPlayer>(
            player, player, Game::Kv::CPlayerFeedbackDisplay::KindOfFaction(player.GetFaction()), *bareLibrary,
            *resources, nullptr, nullptr);
    }
    const std::string& Root() const { return root->Path(); }
    void WriteFile(const std::string& relativePath, const std::string& text) const
    {
        root->WriteFile(relativePath, text);
    }
    void RemoveFile(const std::string& relativePath) const
    {
        std::filesystem::remove(std::filesystem::path(root->Path()) / relativePath);
    }

    std::unique_ptr<CPskTestWorld> physics;
    std::unique_ptr<GameTest::CDataRoot> root;
    std::unique_ptr<GameTest::CLogRecorder> log;
    CBaseProgress progress;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    std::unique_ptr<Visual::CTemplateManager> bareTemplates;
    std::unique_ptr<Game::Kv::CPlayerAnimationLibrary> bareLibrary;
    CMtlMaterialCallbacks materialCallbacks;
};

}  // namespace gametest
