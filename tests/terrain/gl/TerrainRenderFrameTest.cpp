// The terrain's final draw on the OpenGL back end (llvmpipe): a 2 x 2 grid of
// uneven patches baked and drawn through the terrain's update and render
// with a scene list, light-mapped by two light maps the workers decoded, lit
// by a sun, a baked spot and a dynamic point light, under view fog and one
// fog volume: each patch's draw repeated in the reference renderer (the
// baked pages read back from the device) and the frames compared; the same
// terrain without light maps; the camera turned away from two patches and
// back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "math/MatMatrix.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"
#include "ShdFamilies.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainRender.h"
#include "terrain/TerrainWorld.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/PskTestWorld.h"
#include "tools/terrain/ToolTerrainSection.h"
#include "tools/visual/ToolLightMapImages.h"
#include "tools/visual/ToolLightScene.h"
#include "visual/LightMaps.h"

namespace {

using namespace PatchGround;
namespace d3d = platform::d3d9;

constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;

Tools::STerrainSection Section(bool lightMapped)
{
    Tools::STerrainSection section;
    section.patterns = {{0, 1, 0, 0.0f, 1.0f, 1.0f, "ground"}};
    // A small image stretched over many pixels, smooth enough that both
    // renderers' coordinates land on the same colours, and flat normals:
    // the patches' own shapes light them.
    section.textures = {{true, "terrain_smooth"}, {true, "terrain_flat"}};
    section.maskImages = {Tools::TerrainMaskImage(4, 4, 3)};
    section.maskEntries = {{0, {1.0f, 1.0f, 0.0f, 0.0f}, 0, 0}};
    section.lightMaps.version = 4;
    Tools::STerrainGrid grid;
    grid.columns = 2;
    grid.rows = 2;
    grid.cellsX = 4;
    grid.cellsZ = 4;
    grid.heightAt = [](float x, float z) { return 0.4f * x - 0.25f * z + 3.0f * std::sin(x * 0.3f) * std::cos(z * 0.2f); };
    section.patches = Tools::TerrainPatchGrid(grid);
    if (lightMapped) {
        // A quarter of both maps for each patch.
        section.lightMaps.sets = {{}};
        for (uint32_t i = 0; i < 4; ++i) {
            Tools::STerrainLightMapEntry entry;
            entry.idA = 40;
            entry.idB = 41;
            const float rect[4] = {0.5f, 0.5f, 0.5f * float(i % 2), 0.5f * float(i / 2)};
            std::copy(rect, rect + 4, entry.rectA);
            std::copy(rect, rect + 4, entry.rectB);
            section.lightMaps.sets[0].push_back(entry);
            section.patches[i].lightMapEntries = {i};
        }
    }
    return section;
}

class TerrainRenderFrameTest : public ::testing::Test {
protected:
    void SetUp() override { gltest::PrepareSceneEngine(true); }
    void TearDown() override
    {
        list.reset();
        main.reset();
        grids.reset();
        maps.reset();
        environment.ClearTextures();
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        if (physics)
            physics.reset();
        frame.Release();
        gltest::ClearSceneEngine();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // Two light maps of the level, decoded by the workers, into the
    // environment as ids 40 and 41.
    bool DecodeLightMaps()
    {
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        Tools::SLightMapBlockRecord block;
        for (uint32_t i = 0; i < 2; ++i) {
            Tools::SLightMapRecord entry;
            entry.id = int32_t(40 + i);
            auto pixels = Tools::LightMapPixels(i == 0 ? Tools::ELightMapPattern::HueSweep
                                                       : Tools::ELightMapPattern::Gradient,
                                                16, 16, 4, i + 5);
            // Dim: the terrain doubles what the maps give, and so any
            // difference in filtering between the two renderers.
            for (size_t p = 0; p < pixels.size(); ++p)
                if (p % 4 != 3)
                    pixels[p] = uint8_t(pixels[p] * 2 / 5);
            entry.image = Tools::WriteLightMapImage(pixels, 16, 16, 4, 0);
            block.entries.push_back(entry);
        }
        mapBytes = Tools::LightMapBlockBytes(block);
        CBaseMemoryStreamIn stream(mapBytes.data(), uint32_t(mapBytes.size()), false, false);
        maps = std::make_unique<Visual::CLightMaps>(stream);
        maps->RequestVisible(CMatVector3(0, 0, 0), 1.0f);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!maps->AreRequestedLoaded() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            maps->CollectResults(CMatVector3(0, 0, 0), 1.0f, environment);
        }
        return maps->AreRequestedLoaded();
    }
    bool Make(bool lightMapped)
    {
        if (!frame.Make(kWidth, kHeight))
            return false;
        folder = std::filesystem::path(::testing::TempDir()) / "terrain_render_frame";
        std::filesystem::create_directories(folder);
        const Tools::TerrainBytes image = Tools::TerrainMaskImage(4, 4, 9);
        std::ofstream(folder / "terrain_smooth.dds", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        Tools::TerrainBytes flat = image;
        for (size_t i = flat.size() - 4 * 4 * 4; i < flat.size(); i += 4) {
            flat[i + 1] = 128;  // green
            flat[i + 3] = 128;  // alpha
        }
        std::ofstream(folder / "terrain_flat.dds", std::ios::binary)
            .write(reinterpret_cast<const char*>(flat.data()), std::streamsize(flat.size()));
        DspEngine().textures->SetSearchPath(folder.string(), 0);
        physics = PskTestMakeMain();
        CPskMain::SetInstance(physics.get());
        grids = std::make_unique<CDspMeshGrids>(4096, 8);
        main = std::make_unique<CMain>(grids.get(), "c", "n", "m", uint8_t(1), kCellSize, kHeightScale,
                                       STextureBudget{1, 6});
        sectionBytes = Tools::TerrainSectionBytes(Section(lightMapped), false);
        CBaseMemoryStreamIn in(sectionBytes.data(), uint32_t(sectionBytes.size()), false, false);
        CBaseProgress progress;
        if (!main->Load(in, progress, 0))
            return false;
        context.environment = &environment;
        context.SetAmbientColor(CMatColor(0.1f, 0.08f, 0.07f), 0);
        context.SetAmbientColor(CMatColor(0.14f, 0.17f, 0.2f), 1);
        SDspDirectionalLight sun(CMatVector3(0.3f, -0.8f, 0.5f));
        sun.color = CMatColor(0.14f, 0.12f, 0.1f);
        context.SetDirectionalLight(sun);
        list = std::make_unique<CScnList>(100, nullptr, nullptr, 0);
        return true;
    }
    void Aim(float yaw)
    {
        CDspView& view = *frame.view;
        view.SetNearFar(0.5f, 400.0f);
        CMatMatrix33 rotation;
        MatMatrix33FromEulerAngles(rotation, CMatVector3(-1.25f, yaw, 0.0f));
        view.SetPerspective(CMatMatrix43(rotation, CMatVector3(20.0f, 36.0f, 8.0f)), 1.2f);
        view.SetFog(20.0f, 120.0f, 40.0f, -20.0f, 0.5f, 0.55f, 0.6f);
        view.UpdateShaderConstants();
        list->Begin(view, 1.0f, 0.02f);
        // A spot of the light scene (baked) and a point light (dynamic).
        SDspSpotLight spot;
        spot.Set(CMatColor(0.25f, 0.18f, 0.1f), CMatVector3(12.0f, 25.0f, 10.0f), CMatVector3(0.1f, -1.0f, 0.2f), 60.0f,
                 0.0f, 1.2f, 0.2f, 1.0f);
        list->AddSpotLight(spot);
        SDspLight point;
        point.Set(CMatColor(0.08f, 0.2f, 0.25f), SDspLight::TypePoint, CMatVector3(30.0f, 10.0f, 28.0f), 35.0f, 1.0f, 0);
        list->AddPointLight(point);
        SDspVolumeFog fog;
        fog.f0 = 22.0f, fog.f1 = -10.0f, fog.f2 = 0.0f;
        fog.v = CMatVector3(20, 14, 18);
        fog.angle = 0.2f;
        fog.offset = 1.0f;
        fog.distance = 6.0f;
        fog.color = CMatVector4(0.8f, 0.6f, 0.3f, 0.0f);
        list->AddFogVolume(fog);
    }
    // One frame: the update, then each visible patch drawn alone so that
    // the reference repeats every draw. Without a reference, drawn at once.
    bool Frame(d3d::test::CapturedImage& image, d3d::test::ReferenceRenderer* reference)
    {
        CDspView& view = *frame.view;
        if (!frame.display->BeginFrame())
            return false;
        main->Update(view.frustum, 255);
        if (!view.Begin(1, true, true))
            return false;
        view.Clear(3, gltest::CLitScene::kBackground);
        if (reference) {
            gltest::DrawMirror mirror(*reference);
            const std::vector<CPatchInstance*> visible = main->GetRender()->GetDrawList();
            main->GetRender()->ClearVisible();
            for (CPatchInstance* instance : visible) {
                main->GetRender()->SetVisible({instance});
                main->Render(view, context, *list);
                mirror.Repeat(frame.Device());
            }
        } else {
            main->Render(view, context, *list);
        }
        const bool captured = frame.Capture(image);
        view.End(nullptr, true);
        frame.display->EndFrame();
        return captured && d3d::test::ValidationErrors(frame.Device()).empty();
    }
    d3d::test::ReferenceRenderer Reference() const
    {
        d3d::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        reference.Clear(gltest::CLitScene::kBackground, 1.0f);
        return reference;
    }

    std::filesystem::path folder;
    gltest::CFrameDisplay frame;
    PskTestMainPtr physics;
    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<CMain> main;
    std::unique_ptr<CScnList> list;
    std::unique_ptr<Visual::CLightMaps> maps;
    std::vector<uint8_t> mapBytes;
    Tools::TerrainBytes sectionBytes;
    CScnRenderEnvironment environment;
    CDspContext context;
};

// The lights and maps are dim: the terrain doubles its light, and with it
// the small differences of the two renderers' texture filtering.
PICTURE_CHECK_LIGHT_F(TerrainRenderFrameTest, LightMappedTerrainDrawsLikeTheReference)
{
    GL_REQUIRE_CONTEXT(Make(true));
    ASSERT_TRUE(DecodeLightMaps());
    Aim(0.0f);
    d3d::test::ReferenceRenderer reference = Reference();
    d3d::test::CapturedImage actual;
    ASSERT_TRUE(Frame(actual, &reference));
    EXPECT_TRUE(main->GetRender()->GetPixelShader().GetCurrentFlags() & kDspPsCustom);
    gltest::ExpectLikeReference(actual, reference, "terrain_light_mapped");
}

PICTURE_CHECK_LIGHT_F(TerrainRenderFrameTest, WithoutLightMapsTheHemisphereAmbientShows)
{
    GL_REQUIRE_CONTEXT(Make(false));
    Aim(0.0f);
    d3d::test::ReferenceRenderer reference = Reference();
    d3d::test::CapturedImage actual;
    ASSERT_TRUE(Frame(actual, &reference));
    EXPECT_FALSE(main->GetRender()->GetPixelShader().GetCurrentFlags() & kDspPsCustom);
    gltest::ExpectLikeReference(actual, reference, "terrain_hemisphere");
}

TEST_F(TerrainRenderFrameTest, TurningAwayFromTwoPatchesAndBackGivesTheFirstFrame)
{
    GL_REQUIRE_CONTEXT(Make(true));
    ASSERT_TRUE(DecodeLightMaps());
    Aim(0.0f);
    d3d::test::CapturedImage first, turned, back;
    ASSERT_TRUE(Frame(first, nullptr));
    EXPECT_EQ(main->GetBakeList().size(), 4u);
    Aim(3.14f);
    ASSERT_TRUE(Frame(turned, nullptr));
    Aim(0.0f);
    ASSERT_TRUE(Frame(back, nullptr));
    // The two that left gave their regions back and are baked again.
    EXPECT_EQ(main->GetBakeList().size(), 2u);
    const auto comparison = d3d::test::CompareImages(back, first, 2, 0.005, ::testing::TempDir(), "terrain_turned");
    EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference;
}

}  // namespace
