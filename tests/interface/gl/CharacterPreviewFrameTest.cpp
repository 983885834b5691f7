// The character portrait on the OpenGL back end: Mara (the female portrait
// model, whose head sits lower) with her cap and glasses, drawn into the
// portrait's own target in a lighting preset of each camera, every draw
// repeated in the reference renderer; each picture equals the reference's
// and its golden one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "game/PlayerResources.h"
#include "interface/CharacterPreview.h"
#include "materials/MtlMaterialCallbacks.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/PskTestWorld.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/game/ToolCharacterSet.h"

namespace {

namespace d3d = platform::d3d9;
using Client::Interface::CCharacterPreview;

constexpr uint32_t kEdge = 168;

class CharacterPreviewFrameTest : public gltest::LitSceneFixture {
protected:
    void TearDown() override
    {
        preview.reset();
        resources.reset();
        if (frame_.display != nullptr)
            frame_.display->RemoveMaterialCallbacks(&callbacks);
        physics.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        LitSceneFixture::TearDown();
    }

    void Build()
    {
        frame_.display->AddMaterialCallbacks(&callbacks);
        physics = std::make_unique<CPskTestWorld>();
        ASSERT_TRUE(physics->IsBuilt());
        folder = NewSceneFolder().string() + "/";
        ASSERT_TRUE(Tools::WriteCharacterSet(folder));
        CBaseProgress progress;
        resources = std::make_unique<Game::Kv::CPlayerResources>(folder, progress);
        preview = std::make_unique<CCharacterPreview>(kEdge, kEdge);
        ASSERT_NE(preview->view, nullptr);
    }

    Client::Interface::SPortraitCharacter Mara() const
    {
        Client::Interface::SPortraitCharacter mara;
        mara.name = "Mara";
        mara.bodyKind = Game::Kv::kBodyFemale;
        mara.valueA = 3;
        mara.portraitModel = Tools::kResourcePortrait + Tools::kFemaleResourceOffset;
        mara.valueC = 5;
        mara.eyeColour = 2;
        mara.defaultItems[Game::Kv::kSlotHead] = Tools::kItemHead;
        mara.defaultItems[Game::Kv::kSlotCap] = Tools::kItemPortraitCap;
        mara.equippedGlasses = Tools::kItemPortraitGlasses;
        return mara;
    }

    // One update of the portrait in the preset, each draw repeated in the
    // reference; the portrait's target as the device drew it.
    void ExpectPortrait(int32_t presetNumber, const std::string& golden)
    {
        preview->SetCameraPreset(presetNumber);
        preview->SetCharacter(*resources, Mara(), true);
        auto reference = uitest::ClearedReference(kEdge, kEdge, CCharacterPreview::kClearColour);
        gltest::DrawMirror mirror(reference);
        IDirect3DDevice9* device = frame_.Device();
        IDirect3DSurface9* target = nullptr;
        size_t draws = 0;
        ASSERT_TRUE(frame_.display->BeginFrame());
        d3d::test::ClearLogs(device);
        d3d::test::SetDrawHook(device, [&] {
            ++draws;
            if (target == nullptr)
                device->GetRenderTarget(0, &target);
            mirror.Repeat(device);
        });
        preview->Update(*resources, 0.0f);
        d3d::test::SetDrawHook(device, nullptr);
        EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
        // Head, eyes, shoulders; the cap; the glasses' frame and lenses.
        EXPECT_EQ(draws, 6u);
        ASSERT_NE(target, nullptr);
        d3d::test::CapturedImage image;
        EXPECT_EQ(d3d::test::CaptureSurface(device, target, image), D3D_OK);
        target->Release();
        EXPECT_TRUE(frame_.display->EndFrame());
        ASSERT_EQ(image.width, kEdge);
        ASSERT_EQ(image.bytesPerPixel, 4u);
        // The windows draw the portrait blended by its alpha: the head and
        // the ground around it must be opaque, or the window shows nothing.
        size_t seeThrough = 0;
        for (UINT y = 0; y < image.height; ++y)
            for (UINT x = 0; x < image.width; ++x)
                seeThrough += image.Pixel(x, y)[3] != 0xFF ? 1u : 0u;
        EXPECT_EQ(seeThrough, 0u) << "pixels the window would not show";
        EXPECT_EQ(reference.Skipped(), 0u);
        uitest::ExpectReferenceAndGolden(image, reference, golden, golden);
    }

    CMtlMaterialCallbacks callbacks;
    std::string folder;
    std::unique_ptr<CPskTestWorld> physics;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    std::unique_ptr<CCharacterPreview> preview;
};

PICTURE_CHECK_F(CharacterPreviewFrameTest, MaraWithCapAndGlassesFromTheSideByDay)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    Build();
    if (HasFatalFailure())
        return;
    ExpectPortrait(0, "portrait_preset_0");
}

PICTURE_CHECK_F(CharacterPreviewFrameTest, MaraWithCapAndGlassesFromTheFrontInGreenLight)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    Build();
    if (HasFatalFailure())
        return;
    ExpectPortrait(2, "portrait_preset_2");
}

}  // namespace
