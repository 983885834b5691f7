// The character presentation's highlight pair: into its display node, both
// weapon nodes and, as override, onto every node of the weapons' models.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/BaseMemoryStream.h"
#include "game/ItemDescriptionSets.h"
#include "game/Player.h"
#include "logic/world/ItemDefinitionTable.h"
#include "materials/DspStdMaterials.h"
#include "materials/DspMeshFile.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tests/game/CharacterSetTestSupport.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

namespace {

constexpr int32_t kRifle = 70;
constexpr int32_t kScope = 71;

class PlayerTest : public gametest::CharacterSetTest {
protected:
    void SetUp() override
    {
        CharacterSetTest::SetUp();
        Load();
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::WeaponTemplateFile());
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(templates.ReadTemplateFile(stream, progress));
        assets = std::make_unique<Visual::CAssetManager>(Root());
        weapons = std::make_unique<Game::Kv::CWeaponSet>(&templates);
        weapons->ReadText("Weapon(70, Rifle) { ResourceId " + std::to_string(Tools::kRifleTemplateId) +
                              " }\nAttachment(71, Rifle) { ResourceId " +
                              std::to_string(Tools::kAttachmentTemplateId) + " }\n",
                          "weapons", table);
    }
    void TearDown() override
    {
        player.reset();
        weapons.reset();
        assets.reset();
        CharacterSetTest::TearDown();
    }

    // A presentation holding the rifle and its attachment with their models loaded.
    void Arm()
    {
        player = std::make_unique<Game::Kv::CPlayer>(*resources, look);
        std::unique_ptr<Game::Kv::CWeapon> rifle = weapons->CreateWeapon(kRifle);
        std::unique_ptr<Game::Kv::CWeaponAttachment> scope = weapons->CreateAttachment(kScope);
        ASSERT_NE(rifle, nullptr);
        ASSERT_NE(scope, nullptr);
        templates.UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates.UpdateRequests(*assets);
        rifle->Init();
        rifle->SelectVariant(true);
        scope->Init();
        player->SetWeaponNodes(std::move(rifle), std::move(scope));
    }

    // Whether every drawn node of the model shows the material on every
    // sub-mesh (null: the model's own materials, no override).
    static void ExpectModelShows(const Game::Kv::CWeaponModelNode& node, CDspMaterial* material,
                                 const std::string& what)
    {
        const Visual::CResource& model = *node.GetModel();
        EXPECT_EQ((model.GetMaterialFlags() & Visual::CResource::kOverrideMaterial) != 0, material != nullptr)
            << what;
        size_t shown = 0;
        for (CScnMeshNode* meshNode : model.GetAllNodes()) {
            if (!(meshNode->flags & kScnNodeDrawn) || !meshNode->MaterialSet()) {
                continue;
            }
            const uint32_t count = uint32_t(meshNode->Resource().GetMeshFile()->subMeshes.size());
            for (uint32_t c = 0; c < count; ++c) {
                if (material) {
                    EXPECT_EQ(meshNode->MaterialSet()[c], material) << what << " sub-mesh " << c;
                } else {
                    EXPECT_NE(meshNode->MaterialSet()[c], nullptr) << what;
                }
                ++shown;
            }
        }
        EXPECT_GT(shown, 0u) << what;
    }

    Game::Kv::SCharacterLook look;
    Visual::CTemplateManager templates{false};
    std::unique_ptr<Visual::CAssetManager> assets;
    Logic::Kv::CItemDefinitionTable table;
    std::unique_ptr<Game::Kv::CWeaponSet> weapons;
    std::unique_ptr<Game::Kv::CPlayer> player;
};

TEST_F(PlayerTest, StartsShownWithoutHighlightOrWeapons)
{
    player = std::make_unique<Game::Kv::CPlayer>(*resources, look);
    EXPECT_EQ(player->GetStateFlags(), uint32_t(Game::Kv::CPlayer::kShown));
    EXPECT_EQ(player->GetDisplay().OverrideMaterial(), nullptr);
    EXPECT_EQ(player->GetDisplay().ExtraPassMaterial(), nullptr);
    // Without weapon nodes the pair reaches the display alone.
    CDspDepthOnlyMaterial depth;
    player->SetHighlight(nullptr, &depth);
    EXPECT_EQ(player->GetDisplay().ExtraPassMaterial(), &depth);
    EXPECT_EQ(player->GetDisplay().Weapon(), nullptr);
}

TEST_F(PlayerTest, TheHighlightPairReachesTheDisplayTheWeaponNodesAndTheirModels)
{
    Arm();
    if (HasFatalFailure()) {
        return;
    }
    Game::Kv::CWeapon& rifle = *player->GetWeapon();
    Game::Kv::CWeaponAttachment& scope = *player->GetAttachment();
    EXPECT_EQ(player->GetDisplay().Weapon(), &rifle);
    EXPECT_EQ(player->GetDisplay().Attachment(), &scope);

    CDspMonoColorMaterial paint(SDspRgb{0.9f, 0.6f, 0.1f}, 1.0f);
    CDspDepthOnlyMaterial depth;
    struct SCase {
        const char* name;
        CDspMaterial* override;
        CDspMaterial* extraPass;
    };
    const SCase cases[] = {
        {"override and extra pass", &paint, &depth},
        {"extra pass only", nullptr, &depth},
        {"override only", &depth, nullptr},
        {"none", nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        player->SetHighlight(c.override, c.extraPass);
        EXPECT_EQ(player->GetDisplay().OverrideMaterial(), c.override) << c.name;
        EXPECT_EQ(player->GetDisplay().ExtraPassMaterial(), c.extraPass) << c.name;
        for (const Game::Kv::CWeaponModelNode* node :
             {static_cast<Game::Kv::CWeaponModelNode*>(&rifle), static_cast<Game::Kv::CWeaponModelNode*>(&scope)}) {
            EXPECT_EQ(node->GetOverrideMaterial(), c.override) << c.name;
            EXPECT_EQ(node->GetExtraPassMaterial(), c.extraPass) << c.name;
            ExpectModelShows(*node, c.override, c.name);
        }
    }
}

}  // namespace
