// The yard drawn on the OpenGL back end (llvmpipe) as the world view draws a
// level: its level stream read by the level, the loading updates until the
// light maps are in, the terrain updated and baked, then the level's render
// items collected into the main list, the terrain drawn with the list's
// lights and the list's passes; every draw repeated in the reference
// renderer. The house is two boxes placed as the game level places its
// entities (the walls of the group "building_house", the roof of
// "roof_house").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspLight.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnRenderEnvironment.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainRender.h"
#include "terrain/TerrainWorld.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/ClipPoint.h"
#include "tests/support/DiskFiles.h"
#include "tests/visual/gl/VisFrameFixture.h"
#include "tests/visual/world/YardServices.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/VisEntity.h"
#include "visual/VisGroups.h"
#include "visual/VisInstances.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisViewContext.h"
#include "visual/VolumeFX.h"
#include "visual/world/VisLevel.h"

namespace {

namespace d3d = platform::d3d9;
namespace Yard = ToolYardVisual;
using gltest::CapturedImage;
using scntest::Box;
using scntest::Colour;
using vistest::Record;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;
constexpr uint32_t kWallsTemplate = 1, kRoofTemplate = 2, kPlatformTemplate = 3;
// The house's middle; the yard lamp's foot.
const CMatVector3 kHouse(50.0f, 0.0f, 50.0f);
const CMatVector3 kLampFoot(120.0f, 0.0f, 110.0f);
// Grass out of every light's reach.
const CMatVector3 kFarGrass(30.0f, 0.0f, 150.0f);
// The whole yard in view; its cells span a few pixels.
const CMatVector3 kWideEye(100.0f, 170.0f, -40.0f), kWideTarget(100.0f, 0.0f, 100.0f);
// Above the patches' common corner, the house's roof at the frame's foot:
// cells of about 25 pixels, so that only the usual share of the frame lies
// beside an edge. Steep enough that every patch and the haze lie in front
// of the camera, which the reference needs.
const CMatVector3 kNearEye(88.0f, 55.0f, 82.0f), kNearTarget(94.0f, 0.0f, 88.0f);
// Ground of the house's patch in the near view.
const CMatVector3 kNearHousePatch(90.0f, 0.0f, 86.0f);

class VisLevelFrameTest : public vistest::AssetFolderFixture {
protected:
    void TearDown() override
    {
        level.reset();
        for (Visual::CStaticEntity* entity : entities)
            entity->Release();
        entities.clear();
        environment.ClearTextures();
        yard.reset();
        AssetFolderFixture::TearDown();
    }

    // The services a level borrows, the yard's files and the house's
    // templates.
    void Build()
    {
        for (const auto& [name, bytes] : Yard::TerrainTextures())
            TestWriteDiskFile(folder + name, bytes);
        DspEngine().textures->SetSearchPath(folder, 0);
        yard = std::make_unique<leveltest::SYardServices>(folder, PatchGround::STextureBudget{2, 6});

        TestWriteDiskFile(folder + "walls.crf", Box({-30, 0, -30}, {30, 24, 30}, Colour(0.75f, 0.7f, 0.6f)));
        TestWriteDiskFile(folder + "roof.crf", Box({-33, 24, -33}, {33, 30, 33}, Colour(0.6f, 0.25f, 0.2f)));
        TestWriteDiskFile(folder + "platform.crf", Box({-15, 0, -15}, {15, 20, 15}, Colour(0.4f, 0.45f, 0.5f)));
        Tools::STemplateFile file;
        file.blocks = {{Visual::kTemplateResource,
                        {Record(kWallsTemplate, "walls.crf"), Record(kRoofTemplate, "roof.crf"),
                         Record(kPlatformTemplate, "platform.crf")}}};
        ASSERT_NO_FATAL_FAILURE(ReadTemplates(file));
    }

    // A new level over the services with the yard read for the variant, its
    // entities placed, the loading updates run.
    void LoadYard(int32_t variant)
    {
        level.reset();
        level = std::make_unique<Visual::CLevel>(*yard->waterTemplates, *yard->grids, *yard->terrain,
                                                 *yard->fogMaterials);
        bytes = Yard::LevelBytes();
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        uint8_t version = 0;
        stream.Read(&version, 1);
        CBaseProgress progress;
        level->Load(stream, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, variant, progress);
        for (Visual::CStaticEntity* entity : entities)
            entity->Release();
        entities.clear();
        Place(kWallsTemplate, kHouse, Yard::kHouseWallsId);
        Place(kRoofTemplate, kHouse, Yard::kHouseRoofId);
        Place(kPlatformTemplate, CMatVector3(155.0f, 0.0f, 155.0f), Yard::kPlatformId);
        ASSERT_NO_FATAL_FAILURE(LoadRequested());

        Look(kWideEye, kWideTarget);
        const std::vector<const CMatFrustum*> frustums = {&frustum};
        const CMatVector3 viewPoint(100.0f, 210.0f, -90.0f);
        for (uint32_t stamp = 0; stamp < 3; ++stamp)
            level->Update(0.0f, 0.0f, frustums, stamp, viewPoint, 100000.0f, environment, stamp == 2);
        Visual::CLightMaps& maps = level->GetLightScene()->LightMaps(uint32_t(variant));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!maps.AreRequestedLoaded() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            level->Update(0.0f, 0.0f, frustums, 3, viewPoint, 100000.0f, environment, false);
        }
        ASSERT_TRUE(maps.AreRequestedLoaded());
    }
    // The camera at `eye`, looking at `target`.
    void Look(const CMatVector3& at, const CMatVector3& target)
    {
        eye = at;
        CDspView& view = *frame_.view;
        view.SetNearFar(1.0f, 1000.0f);
        CMatMatrix43 camera;
        MatMatrix43LookAt(target, camera, at, CMatVector3(0, 1, 0));
        view.SetPerspective(camera, 1.1f);
        frustum = view.frustum;
    }
    void Place(uint32_t resource, const CMatVector3& at, uint32_t id)
    {
        const Visual::CEntityTemplateSet set(*templates, resource, Visual::kNoTemplateId, Visual::kNoTemplateId,
                                             Visual::kNoTemplateId, Visual::kNoTemplateId);
        auto* entity = new Visual::CStaticEntity(set, CMatMatrix43(CMatMatrix33(), at), id, 0, true);
        entities.push_back(entity);
        level->GetStaticEntityScene().Add(entity);
    }

    // One frame: the level's update, the terrain's, then the main list
    // with the level's items, the terrain drawn with its lights and the
    // list's passes; every draw repeated in the references. The nodes the
    // list took and the patches drawn come back.
    CapturedImage Frame(gltest::DrawMirror& mirror, std::set<const CScnNode*>& taken, std::set<uint32_t>& patches)
    {
        CDspView& view = *frame_.view;
        const std::vector<const CMatFrustum*> frustums = {&frustum};
        level->Update(0.02f, 0.02f, frustums, ++stamp, eye, 100000.0f, environment, false);
        EXPECT_TRUE(frame_.display->BeginFrame());
        level->UpdateTerrain(frustum);
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        d3d::test::SetDrawHook(frame_.Device(), [this, &mirror] { mirror.Repeat(frame_.Device()); });
        CScnList list(256, nullptr, nullptr, 0);
        list.Begin(view, 1.0f, 0.02f);
        CDspContext context;
        context.environment = &environment;
        context.SetAmbientColor(CMatColor(0.12f, 0.12f, 0.14f), 0);
        context.SetAmbientColor(CMatColor(0.16f, 0.18f, 0.2f), 1);
        SDspDirectionalLight sun(CMatVector3(0.3f, -0.8f, 0.5f));
        sun.color = CMatColor(0.12f, 0.11f, 0.1f);
        context.SetDirectionalLight(sun);
        list.SetEnvironment(context);
        Visual::SViewContext viewContext(context, false);
        level->CollectRenderItems(list, viewContext);
        lights = list.Lights().size();
        for (uint32_t i = 0; i < list.ItemCount(); ++i)
            taken.insert(list.Item(i).node);
        for (PatchGround::CPatchInstance* instance : yard->terrain->GetRender()->GetDrawList())
            patches.insert(instance->GetPatch()->GetId());
        yard->terrain->Render(view, context, list);
        return EndListFrame(list);
    }
    d3d::test::ReferenceRenderer Reference() const
    {
        d3d::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        reference.Clear(gltest::CLitScene::kBackground, 1.0f);
        return reference;
    }
    // The frame equals its reference; what it took.
    CapturedImage ExpectFrame(const std::string& name, std::set<const CScnNode*>& taken, std::set<uint32_t>& patches)
    {
        d3d::test::ReferenceRenderer reference = Reference();
        gltest::DrawMirror mirror(reference);
        const CapturedImage image = Frame(mirror, taken, patches);
        gltest::ExpectLikeReference(image, reference, name);
        return image;
    }

    // Where the world point lands in the frame.
    std::pair<uint32_t, uint32_t> Pixel(const CMatVector3& p) const
    {
        int x = 0, y = 0;
        testsupport::FramePixel(testsupport::ClipPoint(frame_.view->camera.viewProjection, p), kWidth, kHeight, x,
                                y);
        return {uint32_t(x), uint32_t(y)};
    }
    // The summed colour of the 5 x 5 pixels around the point.
    static uint32_t Brightness(const CapturedImage& image, std::pair<uint32_t, uint32_t> at)
    {
        uint32_t sum = 0;
        for (uint32_t y = at.second - 2; y <= at.second + 2; ++y)
            for (uint32_t x = at.first - 2; x <= at.first + 2; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    sum += image.bytes[(size_t(y) * image.width + x) * image.bytesPerPixel + c];
        return sum;
    }
    const CScnNode* Node(size_t entity) const { return entities[entity]->GetResource()->GetAllNodes()[0]; }

    std::unique_ptr<leveltest::SYardServices> yard;
    std::unique_ptr<Visual::CLevel> level;
    std::vector<Visual::CStaticEntity*> entities;
    CScnRenderEnvironment environment;
    std::vector<uint8_t> bytes;
    CMatFrustum frustum;
    CMatVector3 eye;
    uint32_t stamp = 10;
    size_t lights = 0;
};

PICTURE_CHECK_LIGHT_F(VisLevelFrameTest, TheYardByDayAndByNightDrawsLikeTheReferenceWithTheNightsLights)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadYard(0));
    std::set<const CScnNode*> taken;
    std::set<uint32_t> patches;
    const CapturedImage day = ExpectFrame("yard_day", taken, patches);
    EXPECT_EQ(lights, 1u) << "the floodlight";
    EXPECT_TRUE(taken.count(Node(0)) && taken.count(Node(1)) && taken.count(Node(2)));
    EXPECT_EQ(patches, (std::set<uint32_t>{1, 2, 3, 4}));
    Look(kNearEye, kNearTarget);
    taken.clear();
    patches.clear();
    ExpectFrame("yard_day_near", taken, patches);
    EXPECT_TRUE(taken.count(Node(1))) << "the roof";
    EXPECT_EQ(patches, (std::set<uint32_t>{1, 2, 3, 4}));

    ASSERT_NO_FATAL_FAILURE(LoadYard(1));
    taken.clear();
    patches.clear();
    const CapturedImage night = ExpectFrame("yard_night", taken, patches);
    EXPECT_EQ(lights, 2u);
    // The yard lamp lights the grass at its foot at night, as bright as
    // grass far from every light by day.
    const auto foot = Pixel(kLampFoot), far = Pixel(kFarGrass);
    for (const auto& at : {foot, far}) {
        ASSERT_TRUE(at.first >= 2 && at.first + 2 < kWidth && at.second >= 2 && at.second + 2 < kHeight);
    }
    EXPECT_GT(Brightness(night, foot), Brightness(night, far) + 25 * 20);
    EXPECT_LT(std::abs(int(Brightness(day, foot)) - int(Brightness(day, far))), 25 * 3 * 3);

    // Close by, the lanterns' light on the ground and the roof.
    Look(kNearEye, kNearTarget);
    taken.clear();
    patches.clear();
    ExpectFrame("yard_night_near", taken, patches);
    EXPECT_EQ(lights, 2u);
    EXPECT_TRUE(taken.count(Node(1))) << "the roof";
}

PICTURE_CHECK_VERTEX_F(VisLevelFrameTest, AfterHidingTheHouseTheNextFrameHasNeitherTheHouseNorItsPatch)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(LoadYard(0));
    std::set<const CScnNode*> taken;
    std::set<uint32_t> patches;
    const CapturedImage shown = ExpectFrame("yard_house_shown", taken, patches);
    ASSERT_TRUE(taken.count(Node(0)) && taken.count(Node(1)));
    Look(kNearEye, kNearTarget);
    taken.clear();
    patches.clear();
    const CapturedImage shownNear = ExpectFrame("yard_house_shown_near", taken, patches);
    ASSERT_TRUE(taken.count(Node(1))) << "the roof";
    Look(kWideEye, kWideTarget);

    std::vector<Visual::SGroup*> house;
    level->GetGroups()->FindByNames({Yard::kHouseGroup, Yard::kRoofGroup}, house);
    ASSERT_EQ(house.size(), 2u);
    for (Visual::SGroup* group : house)
        group->SetHidden(true);
    taken.clear();
    patches.clear();
    const CapturedImage hidden = ExpectFrame("yard_house_hidden", taken, patches);
    EXPECT_FALSE(taken.count(Node(0)) || taken.count(Node(1)));
    EXPECT_TRUE(taken.count(Node(2))) << "the platform stays";
    EXPECT_EQ(patches, (std::set<uint32_t>{2, 3, 4}));
    // Where the house stood the background shows.
    const auto at = Pixel(CMatVector3(kHouse.x, 0.0f, kHouse.z));
    const size_t i = (size_t(at.second) * hidden.width + at.first) * hidden.bytesPerPixel;
    EXPECT_EQ(hidden.bytes[i + 0], gltest::CLitScene::kBackground & 0xFF);
    EXPECT_EQ(hidden.bytes[i + 1], (gltest::CLitScene::kBackground >> 8) & 0xFF);
    EXPECT_EQ(hidden.bytes[i + 2], (gltest::CLitScene::kBackground >> 16) & 0xFF);
    EXPECT_NE(Brightness(shown, at), Brightness(hidden, at));

    // Close by, the roof is gone and the house's patch shows the
    // background.
    Look(kNearEye, kNearTarget);
    taken.clear();
    patches.clear();
    const CapturedImage hiddenNear = ExpectFrame("yard_house_hidden_near", taken, patches);
    EXPECT_FALSE(taken.count(Node(0)) || taken.count(Node(1)));
    EXPECT_EQ(patches, (std::set<uint32_t>{2, 3, 4}));
    const auto near = Pixel(kNearHousePatch);
    ASSERT_TRUE(near.first >= 2 && near.first + 2 < kWidth && near.second >= 2 && near.second + 2 < kHeight);
    const size_t n = (size_t(near.second) * hiddenNear.width + near.first) * hiddenNear.bytesPerPixel;
    EXPECT_EQ(hiddenNear.bytes[n + 0], gltest::CLitScene::kBackground & 0xFF);
    EXPECT_EQ(hiddenNear.bytes[n + 1], (gltest::CLitScene::kBackground >> 8) & 0xFF);
    EXPECT_EQ(hiddenNear.bytes[n + 2], (gltest::CLitScene::kBackground >> 16) & 0xFF);
    EXPECT_NE(Brightness(shownNear, near), Brightness(hiddenNear, near));
}

}  // namespace
