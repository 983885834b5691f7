// The character display on the OpenGL back end against the reference
// renderer repeating each draw: the test set's mannequin in its outfit
// (skin, head skin, clothing and the eyes' own material) with a rifle placed
// in its hands, drawn through a scene list with its own materials, then
// under the roof look, then highlighted with a single-colour override after
// a depth-only extra pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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
#include "game/ItemDescriptionSets.h"
#include "game/PlayerDisplay.h"
#include "game/PlayerResources.h"
#include "game/WeaponNodes.h"
#include "logic/world/ItemDefinitionTable.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/game/gl/CharacterFrameFixture.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/PskTestWorld.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;
using Game::Kv::CPlayerDisplay;

class PlayerDisplayFrameTest : public gametest::CharacterFrameFixture {
protected:
    void TearDown() override
    {
        display.reset();
        rifle.reset();
        CharacterFrameFixture::TearDown();
    }

    void Build()
    {
        BuildCharacterSet();
        if (HasFatalFailure())
            return;
        BuildWeapons();
        if (HasFatalFailure())
            return;
        rifle = weapons->CreateWeapon(kRifle);
        ASSERT_NE(rifle, nullptr);
        LoadWeaponModels();
        rifle->Init();
        rifle->SelectVariant(false);
        rifle->SetTwoHanded(true);

        look.gender = 0;
        Dress(look);
        display = std::make_unique<CPlayerDisplay>(*resources, look);
        // Three ahead of the eye, turned to face it.
        const CMatMatrix43 placement(CMatVector3(-1, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, -1),
                                     CMatVector3(0.1f, 0.0f, 3.0f));
        display->SetTransform(placement, true);
        rifle->PlaceInHands(display->Pose(), display->transform);
        display->SetWeaponNodes(rifle.get(), nullptr);

        BuildWall(0.0f);
    }

    // One frame of the display through a list, each draw repeated in the
    // reference when one is given.
    CapturedImage Frame(gltest::DrawMirror* mirror, size_t* draws = nullptr)
    {
        CDspView& view = *frame_.view;
        BeginMirroredFrame(mirror);
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.0f);
        CDspContext environment;
        environment.SetAmbientColor(CMatColor(0.3f, 0.3f, 0.32f), 0);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(0.3f, -0.7f, 0.6f), CMatColor(0.8f, 0.75f, 0.7f));
        environment.SetDirectionalLight(sun);
        list.SetEnvironment(environment);
        EXPECT_TRUE(list.AddNode(*wallNode, nullptr));
        EXPECT_TRUE(list.AddNode(*display, nullptr));
        list.Prepare();
        // Blended draws (the roof look's) come in the later modes.
        for (uint32_t mode = 1; mode <= 7; ++mode) {
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        return EndFrame(draws);
    }

    // The frame repeated in a fresh reference, compared with it.
    CapturedImage FrameLikeReference(const std::string& name, size_t* draws = nullptr)
    {
        return DrawnLikeReference(name, [&](gltest::DrawMirror& mirror) { return Frame(&mirror, draws); });
    }

    size_t PartDraws() const
    {
        size_t count = 0;
        for (int32_t slot = 0; slot < Game::Kv::kBodyPartSlotCount; ++slot) {
            for (const CPlayerDisplay::CPart* part : display->Parts(slot)) {
                count += part->subMeshes.size();
            }
        }
        return count;
    }

    std::unique_ptr<Game::Kv::CWeapon> rifle;
    Logic::Kv::SCharacterTemplate look;
    std::unique_ptr<CPlayerDisplay> display;
};

PICTURE_CHECK_F(PlayerDisplayFrameTest, TheDressedMannequinWithItsRifleMatchesTheReferenceInEachLook)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    CDspView& view = *frame_.view;
    view.SetNearFar(0.5f, 40.0f);
    view.SetPerspective(CMatMatrix43(CMatMatrix33(), CMatVector3(0.0f, 0.95f, 0.0f)), 1.0f);
    Build();
    if (HasFatalFailure()) {
        return;
    }
    const size_t parts = PartDraws();
    ASSERT_GE(parts, 8u);

    size_t draws = 0;
    const CapturedImage own = FrameLikeReference("character_display", &draws);
    EXPECT_GT(draws, parts + 1) << "the wall, the parts and the rifle";

    // Under a roof: every part and the rifle through modifiers of the roof record.
    const SMtlModifierParameters& roof = resources->GetRoofParameters();
    display->SetRoofLook(&roof);
    rifle->GetModel()->ApplyMaterialModifier(&roof);
    rifle->GetModel()->SetAlternateMaterials(true);
    const CapturedImage roofed = FrameLikeReference("character_display_roof", &draws);
    EXPECT_GT(draws, parts + 1) << "drawn through the modifiers";
    display->SetRoofLook(nullptr);
    rifle->GetModel()->ApplyMaterialModifier(nullptr);
    rifle->GetModel()->SetAlternateMaterials(false);

    // Highlighted: depth first, then one colour over everything.
    CDspMonoColorMaterial paint(SDspRgb{0.95f, 0.75f, 0.1f}, 1.0f);
    CDspDepthOnlyMaterial depth;
    display->SetHighlight(&paint, &depth);
    rifle->SetHighlightMaterials(&depth, &paint);
    rifle->GetModel()->SetOverrideMaterial(&paint);
    const CapturedImage highlighted = FrameLikeReference("character_display_highlight", &draws);
    EXPECT_EQ(draws % 2, 1u) << "the wall once, every other draw twice";
    EXPECT_GT(draws, 2 * parts + 1);

    const auto same = d3d::test::CompareImages(highlighted, own, 2, 0.005, ::testing::TempDir(), "display_own_painted");
    EXPECT_FALSE(same.passed) << "the override shows";
    const auto roofSame = d3d::test::CompareImages(roofed, own, 2, 0.005, ::testing::TempDir(), "display_own_roof");
    EXPECT_FALSE(roofSame.passed) << "the roof look shows";
}

}  // namespace
