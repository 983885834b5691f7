// The character frames' common ground over the lit scene: the physics test
// world, a scene folder holding the character set, the character resources
// read from it, the weapon templates with the rifle's description, the test
// set's mannequin look and a wall filling the view behind the character.
#pragma once

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "game/ItemDescriptionSets.h"
#include "game/PlayerResources.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/PskTestWorld.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

namespace gametest {

class CharacterFrameFixture : public gltest::LitSceneFixture {
protected:
    static constexpr int32_t kRifle = 70;

    void TearDown() override
    {
        wallNode.reset();
        wall.reset();
        weapons.reset();
        assets.reset();
        templates.reset();
        resources.reset();
        physics.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        LitSceneFixture::TearDown();
    }

    // The physics world and the character set, with the further files,
    // written into a new scene folder, and the resources read from it.
    void BuildCharacterSet(const std::vector<Tools::SToolDataFile>& furtherFiles = {})
    {
        physics = std::make_unique<CPskTestWorld>();
        ASSERT_TRUE(physics->IsBuilt());
        folder = NewSceneFolder().string() + "/";
        ASSERT_TRUE(Tools::WriteCharacterSet(folder));
        if (!furtherFiles.empty()) {
            ASSERT_TRUE(Tools::WriteDataFiles(folder, furtherFiles));
        }
        resources = std::make_unique<Game::Kv::CPlayerResources>(folder, progress);
    }

    // The weapon templates and the rifle as item kRifle; its models load
    // once a node of it has asked for them (LoadWeaponModels).
    void BuildWeapons()
    {
        templates = std::make_unique<Visual::CTemplateManager>(false);
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::WeaponTemplateFile());
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(templates->ReadTemplateFile(stream, progress));
        assets = std::make_unique<Visual::CAssetManager>(folder);
        weapons = std::make_unique<Game::Kv::CWeaponSet>(templates.get());
        weapons->ReadText("Weapon(" + std::to_string(kRifle) + ", Rifle) { ResourceId " +
                              std::to_string(Tools::kRifleTemplateId) +
                              " AnchorPoint 0 0.04 0.9 }\n",
                          "weapons", table);
    }
    void LoadWeaponModels()
    {
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
    }

    // The test set's mannequin: skin colour 1, the template's body-part
    // values 22 to 28 as the slots' default items, and the pouch.
    static void Dress(Logic::Kv::SCharacterTemplate& look)
    {
        look.skinColor = 1;
        const int32_t items[7] = {Tools::kItemCap,  Tools::kItemHead, -1, Tools::kItemTorsoShirt,
                                  Tools::kItemVest, Tools::kItemLegs, Tools::kItemFeet};
        std::copy(std::begin(items), std::end(items), look.values + 22);
        look.attachments = {Tools::kItemPouch};
    }

    // A wall filling the view behind a character standing at height y.
    void BuildWall(float y)
    {
        wall = std::make_unique<CScnResource>(
            "wall.crf", 0,
            scntest::Box({-9.0f, y - 4.0f, 6.0f}, {9.0f, y + 7.0f, 6.5f}, scntest::Colour(0.35f, 0.55f, 0.4f)));
        ASSERT_NE(wall->GetMeshFile(), nullptr);
        wallNode = std::make_unique<CScnStaticMeshNode>(*wall, CMatMatrix43());
    }

    // Begins a frame on the fixture's view, cleared to the background, each
    // draw repeated through the mirror when one is given; EndFrame ends it.
    void BeginMirroredFrame(gltest::DrawMirror* mirror)
    {
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(frame_.view->Begin(1, true, true));
        frame_.view->Clear(3, gltest::CLitScene::kBackground);
        platform::d3d9::test::ClearLogs(frame_.Device());
        if (mirror) {
            platform::d3d9::test::SetDrawHook(frame_.Device(), [this, mirror] { mirror->Repeat(frame_.Device()); });
        }
    }

    CBaseProgress progress;
    std::string folder;
    std::unique_ptr<CPskTestWorld> physics;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    Logic::Kv::CItemDefinitionTable table;
    std::unique_ptr<Game::Kv::CWeaponSet> weapons;
    std::unique_ptr<CScnResource> wall;
    std::unique_ptr<CScnStaticMeshNode> wallNode;
};

}  // namespace gametest
