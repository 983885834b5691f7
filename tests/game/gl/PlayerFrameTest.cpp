// The character presentation on the OpenGL back end against the reference
// renderer repeating each draw: the test set's mannequin of a rules'
// character with its rifle, added by the presentation itself with its light
// context, lit by the sun, a point light and the camera's fill lights; the
// same after 40 updates in a building's shade (the building stands in the
// physics only: its shade is what the lighting rays find); and under a
// hidden roof with the roof look.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspContext.h"
#include "display/DspLight.h"
#include "display/DspView.h"
#include "display/DspViewCamera.h"
#include "game/ItemDescriptionSets.h"
#include "game/Player.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerResources.h"
#include "logic/world/ItemDefinitionTable.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tests/logic/tactical/TacticalTestSupport.h"
#include "tests/logic/world/CharacterTestSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/game/gl/CharacterFrameFixture.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/PskTestWorld.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisEntity.h"
#include "visual/VisGroups.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;
using Game::Kv::CPlayer;

// Where the character stands: three ahead of the eye.
const CMatVector3 kAt(0.1f, CPskTestWorld::kFloorHeight, 3.0f);
const float kEyeHeight = CPskTestWorld::kFloorHeight + 0.95f;
// The sun shines down and away from the eye.
const CMatVector3 kSunDirection(0.3f, -0.7f, 0.6f);

class PlayerFrameTest : public gametest::CharacterFrameFixture {
protected:
    void TearDown() override
    {
        player.reset();
        if (ceiling)
            ceiling->Release();
        if (building)
            building->Release();
        for (CPskActorLayout* layout : layouts)
            layout->Release();
        level.reset();
        library.reset();
        clipAssets.reset();
        clipTemplates.reset();
        CharacterFrameFixture::TearDown();
    }

    void Build()
    {
        BuildCharacterSet(Tools::CharacterAnimationFiles());
        if (HasFatalFailure())
            return;

        clipTemplates = std::make_unique<Visual::CTemplateManager>(false);
        {
            const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::CharacterAnimationTemplateFile());
            CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
            ASSERT_TRUE(clipTemplates->ReadTemplateFile(stream, progress));
        }
        library = std::make_unique<Game::Kv::CPlayerAnimationLibrary>(*clipTemplates);
        clipAssets = std::make_unique<Visual::CAssetManager>(folder + "animations/");
        clipTemplates->UpdateRequests(*clipAssets);
        clipAssets->LoadRequested(progress);
        clipTemplates->UpdateRequests(*clipAssets);

        BuildWeapons();
        if (HasFatalFailure())
            return;
        {
            // Loads the rifle's models before the presentation makes its node.
            std::unique_ptr<Game::Kv::CWeapon> loader = weapons->CreateWeapon(kRifle);
            LoadWeaponModels();
            level = std::make_unique<TacticalTest::CTacticalLevel>();
            auto look = LogicTest::MakeTemplate("Mannequin", 2);
            Dress(*look);
            Logic::Kv::CWorldCharacter& character = level->characters.Make(std::move(look));
            auto* rules = new Logic::Kv::CPlayer(*level->combat, character, kAt, 0.0f);
            ASSERT_TRUE(level->combat->AddPlayer(rules));
            player = std::make_unique<CPlayer>(*rules, *rules, 2, *library, *resources, weapons.get(), nullptr);
            rules->AddListener(player.get());
            player->OnShowWeapon(1, kRifle, -1, true);
            ASSERT_NE(player->GetWeapon(), nullptr);
            // Facing the eye: the rules' heading plus a quarter turn.
            player->UpdateMotion(kAt, CMatVector3(), MatPi * 0.5f, MatPi * 0.5f, 6);
            player->RefreshIdleAnimation();
        }

        BuildWall(kAt.y);
    }

    CPskActor* AddBox(const CMatVector3& centre, const CMatVector3& halfExtents)
    {
        CPskMain& main = physics->GetMain();
        CPskActorLayout* layout = main.CreateActorLayout("box", true, false, PSK_GROUP_CODE_DEFAULT);
        EXPECT_NE(layout, nullptr);
        layouts.push_back(layout);
        layout->AddBox(physics->GetMaterial("wall"), halfExtents, CMatMatrix43());
        return main.CreateActor(layout, CMatMatrix43(CMatMatrix33(), centre));
    }

    // A warm point light to the character's left.
    static void AddLamp(CScnList& list)
    {
        SDspLight lamp;
        DspMakePointLight(lamp, CMatColor(0.9f, 0.5f, 0.2f), CMatVector3(kAt.x - 1.5f, kAt.y + 1.6f, kAt.z - 0.8f),
                          4.0f, 1.0f, 7);
        list.AddPointLight(lamp);
    }

    static CDspContext SceneEnvironment()
    {
        CDspContext environment;
        environment.SetAmbientColor(CMatColor(0.2f, 0.2f, 0.22f), 0);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(kSunDirection, CMatColor(0.8f, 0.75f, 0.7f));
        environment.SetDirectionalLight(sun);
        return environment;
    }

    // Frames of the presentation seen through the view without drawing:
    // the update, then its light context as the scene takes it.
    void Step(int count, const std::vector<Visual::SGroup*>& hidden = {})
    {
        const CMatFrustum& view = frame_.view->frustum;
        for (int i = 0; i < count; ++i) {
            player->Update(1.0f / 30.0f, 1.0f / 30.0f, view, view, hidden, frameNumber++);
            CScnList list(16, nullptr, nullptr, 0);
            list.Begin(*frame_.view, 0.0f, 0.0f);
            const CDspContext environment = SceneEnvironment();
            list.SetEnvironment(environment);
            AddLamp(list);
            CDspViewCamera camera;
            player->AddToScene(camera, list, 0, Visual::SViewContext(environment, false));
        }
    }

    // One frame: the wall, then the presentation adds itself, each draw
    // repeated in the reference when one is given.
    CapturedImage Frame(gltest::DrawMirror* mirror, size_t* draws = nullptr)
    {
        CDspView& view = *frame_.view;
        BeginMirroredFrame(mirror);
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.0f);
        const CDspContext environment = SceneEnvironment();
        list.SetEnvironment(environment);
        AddLamp(list);
        EXPECT_TRUE(list.AddNode(*wallNode, nullptr));
        CDspViewCamera camera;
        player->AddToScene(camera, list, 0, Visual::SViewContext(environment, false));
        list.Prepare();
        for (uint32_t mode = 1; mode <= 7; ++mode) {
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        return EndFrame(draws);
    }

    CapturedImage FrameLikeReference(const std::string& name, size_t* draws = nullptr)
    {
        return DrawnLikeReference(name, [&](gltest::DrawMirror& mirror) { return Frame(&mirror, draws); });
    }

    std::unique_ptr<Visual::CTemplateManager> clipTemplates;
    std::unique_ptr<Visual::CAssetManager> clipAssets;
    std::unique_ptr<Game::Kv::CPlayerAnimationLibrary> library;
    std::unique_ptr<TacticalTest::CTacticalLevel> level;
    std::unique_ptr<CPlayer> player;
    std::vector<CPskActorLayout*> layouts;
    CPskActor* building = nullptr;
    CPskActor* ceiling = nullptr;
    uint32_t frameNumber = 0;
};

PICTURE_CHECK_F(PlayerFrameTest, TheCharacterLitInTheOpenInTheShadeAndUnderAHiddenRoofMatchesTheReference)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    CDspView& view = *frame_.view;
    view.SetNearFar(0.5f, 40.0f);
    view.SetPerspective(CMatMatrix43(CMatMatrix33(), CMatVector3(0.0f, kEyeHeight, 0.0f)), 1.0f);
    Build();
    if (HasFatalFailure()) {
        return;
    }

    // In the open: the sun has come up to full over 40 updates.
    Step(40);
    ASSERT_NE(player->GetStateFlags() & CPlayer::kInView, 0u);
    size_t draws = 0;
    const CapturedImage open = FrameLikeReference("player_open", &draws);
    EXPECT_GT(player->GetLightContext().GetSunWeight(), 0.9f);
    EXPECT_EQ(player->GetLightContext().sunCount, 1);
    // The lamp and the two fill lights.
    EXPECT_EQ(player->GetLightContext().lightCount, 3);
    EXPECT_GT(draws, 9u) << "the wall, the parts and the rifle";

    // A building between the character and the sun, 40 updates on.
    const CMatVector3 toSun = kSunDirection.GetNormalized();
    building = AddBox(CMatVector3(kAt.x - toSun.x * 8.0f, kAt.y + 1.0f - toSun.y * 8.0f, kAt.z - toSun.z * 8.0f),
                      CMatVector3(4.0f, 4.0f, 4.0f));
    ASSERT_NE(building, nullptr);
    Step(40);
    const CapturedImage shaded = FrameLikeReference("player_shade");
    EXPECT_EQ(player->GetLightContext().GetSunTarget(), 0.0f);
    EXPECT_EQ(player->GetLightContext().sunCount, 0);
    const auto same = d3d::test::CompareImages(shaded, open, 2, 0.005, ::testing::TempDir(), "player_open_shade");
    EXPECT_FALSE(same.passed) << "the shade shows";

    // Under a hidden upper floor: the roof look on the body and the rifle.
    ceiling = AddBox(CMatVector3(kAt.x, kAt.y + 6.0f, kAt.z), CMatVector3(6.0f, 0.25f, 6.0f));
    ASSERT_NE(ceiling, nullptr);
    ceiling->SetGroup(8);
    ceiling->SetOwnerKind(1);
    ceiling->ownerId = 501;
    Visual::SGroup upstairs("upstairs");
    auto* entity = new Visual::CStaticEntity(Visual::CEntityTemplateSet(), CMatMatrix43(), 501, 0, true);
    upstairs.AddEntity(entity);
    entity->Release();
    Step(1, {&upstairs});
    ASSERT_NE(player->GetStateFlags() & CPlayer::kUnderHiddenGroup, 0u);
    const CapturedImage roofed = FrameLikeReference("player_roof");
    const auto roofSame = d3d::test::CompareImages(roofed, shaded, 2, 0.005, ::testing::TempDir(), "player_roof");
    EXPECT_FALSE(roofSame.passed) << "the roof look shows";
    Step(1);
    player.reset();
}

}  // namespace
