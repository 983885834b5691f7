// A bake on the OpenGL back end (llvmpipe): a 2 x 2 grid of uneven patches
// baked into one atlas page, the colour and normal pages captured: the
// 3-texel ring around every region repeats the region's border texels, and
// the regions equal the reference renderer's run of the same draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/dx9/DspTexturesDX9.h"
#include "math/MatFrustum.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainBake.h"
#include "terrain/TerrainBuffer.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainWorld.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitScene.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/PskTestWorld.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/terrain/ToolTerrainSection.h"

namespace {

using namespace PatchGround;
namespace d3d = platform::d3d9;

constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
constexpr uint8_t kCells = 4;

// An 8 x 8 texture of one B, G, R, A texel.
void WriteFlatTexture(const std::filesystem::path& path, std::array<uint8_t, 4> texel)
{
    tools::d3dx::DdsShape shape;
    shape.width = shape.height = 8;
    for (int i = 0; i < 64; ++i)
        shape.data.insert(shape.data.end(), texel.begin(), texel.end());
    const tools::d3dx::Bytes dds = tools::d3dx::DdsFile(shape);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

class TerrainBakeFrameTest : public ::testing::Test {
protected:
    void SetUp() override { gltest::PrepareSceneEngine(false); }
    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
        bake.reset();
        buffer.reset();
        grids.reset();
        world.reset();
        dynamicTemplates.reset();
        atlas.reset();
        if (physics) {
            ground->Release();
            physics.reset();
        }
        frame.Release();
        gltest::ClearSceneEngine();
    }

    bool Capture(CDspTexture* texture, d3d::test::CapturedImage& image)
    {
        auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures);
        IDirect3DSurface9* surface = textures ? textures->GetSurface(texture->GetId()) : nullptr;
        if (surface == nullptr)
            return false;
        const HRESULT result = d3d::test::CaptureSurface(frame.Device(), surface, image);
        surface->Release();
        return result == D3D_OK;
    }

    // A 2 x 2 grid of uneven patches baked in one frame into one page:
    // sloping ground with waves of the given height.
    void BakeUnevenGrid(float waves = 3.0f, const std::function<void(IDirect3DDevice9*)>& afterDraw = nullptr)
    {
        physics = PskTestMakeMain();
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        ground = physics->CreateMaterial("ground");
        atlas = std::make_unique<CBakeAtlas>(1);
        ASSERT_EQ(atlas->GetPageCount(), 1u);
        Tools::STerrainSection section;
        section.patterns = {{0, 0, 0, 0.0f, 1.0f, 1.0f, "ground"}};
        section.textures = {{false, ""}};
        if (tiled) {
            // Four patterns of their own tiles, turned and scaled, a shared
            // normal tile; the cells' slots vary.
            section.textures = {{true, "tile0"}, {true, "tile1"}, {true, "tile2"}, {true, "tile3"}, {true, "tilen"}};
            section.patterns = {{0, 4, 0, 0.0f, 1.0f, 1.0f, "ground"},
                                {1, 4, 1, 0.5f, 2.0f, 1.5f, "ground"},
                                {2, 4, 2, 1.2f, 0.7f, 0.7f, "ground"},
                                {3, 4, 3, -0.8f, 1.3f, 2.2f, "ground"}};
        }
        section.maskImages = {Tools::TerrainMaskImage(4, 4, 3)};
        section.maskEntries = {{0, {1.0f, 1.0f, 0.0f, 0.0f}, 0, 0}};
        section.lightMaps.version = 4;
        if (decals) {
            // The grid spans 0 to 40 in x and z, its seams at 20: a colour
            // decal across the x seam, a normal decal across the z seam, a
            // direct-light-scale decal with a ramp across the x seam behind,
            // all turned.
            section.decals.textures = {{7, "dcolour", "dnormal"}, {8, "dscale", "dnormal"}};
            section.decals.templates = {{1, 0, 7, 10.0f, 6.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0},
                                        {2, 0, 7, 8.0f, 8.0f, 0.25f, 0.0f, 1.0f, 0.75f, 1},
                                        {3, 1, 8, 12.0f, 6.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0}};
            Tools::STerrainDecal colourDecal{1, 1, 1};
            colourDecal.positionX = 20.5f;
            colourDecal.positionZ = 11.0f;
            colourDecal.angle = 0.4f;
            colourDecal.opacity = 0.8f;
            colourDecal.drawOrder = 1;
            Tools::STerrainDecal normalDecal{2, 1, 2};
            normalDecal.positionX = 11.0f;
            normalDecal.positionZ = 20.5f;
            normalDecal.angle = -0.3f;
            normalDecal.scaleX = 1.25f;
            normalDecal.drawOrder = 2;
            Tools::STerrainDecal scaleDecal{3, 1, 3};
            scaleDecal.positionX = 19.5f;
            scaleDecal.positionZ = 29.0f;
            scaleDecal.angle = 0.7f;
            scaleDecal.rampCentre = 0.5f;
            scaleDecal.rampWidth = 0.4f;
            section.decals.decals = {colourDecal, normalDecal, scaleDecal};
        }
        Tools::STerrainGrid grid;
        grid.columns = 2;
        grid.rows = 2;
        grid.cellsX = kCells;
        grid.cellsZ = kCells;
        grid.heightAt = [waves](float x, float z) {
            return 0.4f * x - 0.25f * z + waves * std::sin(x * 0.3f) * std::cos(z * 0.2f);
        };
        if (tiled)
            grid.slotOf = [](uint32_t cx, uint32_t cy, uint32_t column, uint32_t row) {
                return uint8_t((cx + 2 * cy + column + row) % 4);
            };
        section.patches = Tools::TerrainPatchGrid(grid);
        const auto bytes = Tools::TerrainSectionBytes(section, false);
        dynamicTemplates = std::make_unique<CDynamicDecalTemplates>();
        if (decals) {
            const auto templates = Tools::DynamicDecalTemplateBytes(
                {{0, "scorch", "dyncolour", "dynnormal", {4, 0, 12, 16}, 9.0f, 7.0f, 1}}, false);
            CBaseMemoryStreamIn in(templates.data(), uint32_t(templates.size()), false, false);
            ASSERT_TRUE(dynamicTemplates->Read(in));
        }
        world = std::make_unique<CWorld>(kCellSize, kHeightScale, ground, atlas.get(), dynamicTemplates.get());
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        ASSERT_TRUE(world->Load(in, progress, "c", "n", "m", 0));
        if (decals) {
            // Over all four patches, fading.
            SDynamicDecalPlacement p;
            p.x = 20.0f;
            p.z = 19.0f;
            p.angle = 1.1f;
            p.drawOrder = 1;
            p.secondKey = 3;
            const uint32_t id = world->GetDynamicDecals()->Add(0, p);
            ASSERT_NE(id, 0u);
            world->GetDynamicDecals()->SetOpacity(id, 0.55f);
            world->GetDynamicDecals()->RefreshChanged();
        }
        grids = std::make_unique<CDspMeshGrids>(CPatch::kMaxVertices, 1);
        buffer = std::make_unique<CBuffer>(grids.get());
        bake = std::make_unique<CTextureBake>(atlas.get(), buffer.get(), kCellSize, kHeightScale, 25);
        std::vector<CPatchInstance*> stale;
        const CMatMatrix44 m(1e-3f, 0, 0, 0, 0, 0, 1e-4f, 0, 0, 1e-3f, 0, 0, 0, 0, 0.5f, 1);
        world->CollectVisible(CMatFrustum(m), visible, stale);
        ASSERT_EQ(visible.size(), 4u);

        ASSERT_TRUE(frame.display->BeginFrame());
        if (afterDraw) {
            IDirect3DDevice9* device = frame.Device();
            d3d::test::SetDrawHook(device, [device, &afterDraw] { afterDraw(device); });
        }
        const bool baked = bake->Bake(world->GetLayerMaskManager(), world->GetTextureManager(), world->GetPatternManager(),
                               world->GetDecalManager(), world->GetDynamicDecals(), visible, {}, 255, 0);
        d3d::test::SetDrawHook(frame.Device(), nullptr);
        ASSERT_TRUE(baked);
        frame.display->EndFrame();
        EXPECT_TRUE(d3d::test::ValidationErrors(frame.Device()).empty());
    }

    // A region's texels in the page (and the bake target).
    SBakeRect Texels(const CPatchInstance* instance) const
    {
        const SBakeRect r = atlas->GetRect(instance->region, false, false);
        return {r.u0 * 1024, r.v0 * 1024, r.du * 1024, r.dv * 1024};
    }

    // The fallback textures "c", "n" and "m" as files: a grey ground, flat
    // normals (the terrain's own show) and a full mask.
    bool WriteFallbacks()
    {
        if (DspEngine().textures == nullptr)
            return false;
        folder = std::filesystem::path(::testing::TempDir()) / "terrain_bake_frame";
        std::filesystem::create_directories(folder);
        WriteFlatTexture(folder / "c.dds", {110, 120, 130, 255});
        WriteFlatTexture(folder / "n.dds", {255, 128, 128, 255});
        WriteFlatTexture(folder / "m.dds", {255, 255, 255, 255});
        DspEngine().textures->SetSearchPath(folder.string(), 2);
        return true;
    }

    // Smooth 16 x 16 tiles for the four patterns and a bumpy normal tile,
    // beside the fallbacks; the next bake uses them.
    void WriteTiles()
    {
        for (int t = 0; t < 5; ++t) {
            tools::d3dx::DdsShape shape;
            shape.width = shape.height = 16;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const float u = float(x) / 16.0f * 6.2831853f, v = float(y) / 16.0f * 6.2831853f;
                    const auto level = [](float f) { return uint8_t(std::lround(127.5f + 100.0f * f)); };
                    if (t == 4) {
                        shape.data.insert(shape.data.end(), {level(0.8f), level(0.3f * std::sin(v)),
                                                             level(0.3f * std::cos(u)), 255});
                    } else {
                        shape.data.insert(shape.data.end(),
                                          {level(std::sin(u + float(t))), level(std::cos(v - float(t))),
                                           level(std::sin(u + v + 0.7f * float(t))), level(std::cos(u - v))});
                    }
                }
            }
            const tools::d3dx::Bytes dds = tools::d3dx::DdsFile(shape);
            const std::string name = t == 4 ? "tilen.dds" : "tile" + std::to_string(t) + ".dds";
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
        }
        tiled = true;
    }

    // Decal textures beside the tiles, of uneven colour and alpha, and the
    // next bake lays decals of them.
    void WriteDecalTextures()
    {
        for (const char* name : {"dcolour", "dnormal", "dscale", "dyncolour", "dynnormal"}) {
            const std::string n = name;
            tools::d3dx::DdsShape shape;
            shape.width = shape.height = 16;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const float u = (float(x) + 0.5f) / 16.0f, v = (float(y) + 0.5f) / 16.0f;
                    const auto level = [](float f) { return uint8_t(std::lround(255.0f * std::clamp(f, 0.0f, 1.0f))); };
                    // Opaque in the middle, clear at the edges.
                    const float edge = 1.0f - std::max(std::abs(2.0f * u - 1.0f), std::abs(2.0f * v - 1.0f));
                    if (n == "dnormal" || n == "dynnormal") {
                        const float tilt = n == "dnormal" ? 0.35f : -0.3f;
                        shape.data.insert(shape.data.end(), {level(0.5f + tilt * std::sin(6.0f * u)), level(0.5f + tilt * std::cos(5.0f * v)),
                                                             level(0.9f), 255});
                    } else if (n == "dscale") {
                        // Alpha ramps along u, green along v.
                        shape.data.insert(shape.data.end(), {40, level(0.8f * v), 200, level(u)});
                    } else {
                        const float t = n == "dcolour" ? 0.0f : 2.0f;
                        shape.data.insert(shape.data.end(), {level(0.5f + 0.5f * std::sin(7.0f * u + t)), level(v),
                                                             level(0.5f + 0.5f * std::cos(5.0f * v - t)),
                                                             level(2.5f * edge)});
                    }
                }
            }
            const tools::d3dx::Bytes dds = tools::d3dx::DdsFile(shape);
            std::ofstream(folder / (n + ".dds"), std::ios::binary)
                .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
        }
        decals = true;
    }

    std::filesystem::path folder;
    bool tiled = false;
    bool decals = false;
    gltest::CFrameDisplay frame;
    PskTestMainPtr physics;
    CPskMaterial* ground = nullptr;
    std::unique_ptr<CBakeAtlas> atlas;
    std::unique_ptr<CDynamicDecalTemplates> dynamicTemplates;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<CBuffer> buffer;
    std::unique_ptr<CTextureBake> bake;
    std::vector<CPatchInstance*> visible;
};

TEST_F(TerrainBakeFrameTest, RingsRepeatEachRegionsBorderTexelsInBothPages)
{
    GL_REQUIRE_CONTEXT(frame.Make(64, 64));
    BakeUnevenGrid();
    if (HasFatalFailure())
        return;

    for (const bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "normal page" : "colour page");
        d3d::test::CapturedImage image;
        ASSERT_TRUE(Capture(normals ? atlas->GetNormalTexture(0) : atlas->GetColourTexture(0), image));
        ASSERT_EQ(image.width, 1024u);
        for (const CPatchInstance* instance : visible) {
            const SBakeRect r = atlas->GetRect(instance->region, false, false);
            const int x0 = int(std::lround(r.u0 * 1024)), y0 = int(std::lround(r.v0 * 1024));
            const int w = int(std::lround(r.du * 1024)), h = int(std::lround(r.dv * 1024));
            int mismatches = 0, varied = 0;
            const uint8_t* corner = image.Pixel(UINT(x0), UINT(y0));
            for (int y = y0 - 3; y < y0 + h + 3; ++y) {
                for (int x = x0 - 3; x < x0 + w + 3; ++x) {
                    if (x < 0 || y < 0 || (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h))
                        continue;
                    const int cx = std::clamp(x, x0, x0 + w - 1), cy = std::clamp(y, y0, y0 + h - 1);
                    const uint8_t* border = image.Pixel(UINT(cx), UINT(cy));
                    varied += std::memcmp(border, corner, image.bytesPerPixel) != 0;
                    mismatches += std::memcmp(image.Pixel(UINT(x), UINT(y)), image.Pixel(UINT(cx), UINT(cy)),
                                              image.bytesPerPixel) != 0;
                }
            }
            EXPECT_EQ(mismatches, 0) << "region " << instance->region;
            // A page left blank repeats itself too: the border must show the
            // uneven ground.
            EXPECT_GT(varied, 0) << "region " << instance->region;
        }
    }
}

// The grid covers its region exactly: no texel column or row left in the
// target's clear black (a baked colour or normal is never all zero), in the
// target of the last job or in either page.
TEST_F(TerrainBakeFrameTest, TheGridCoversEveryTexelOfItsRegion)
{
    GL_REQUIRE_CONTEXT(frame.Make(64, 64));
    BakeUnevenGrid();
    if (HasFatalFailure())
        return;

    const auto blackTexels = [](const d3d::test::CapturedImage& image, const SBakeRect& r, int& firstX) {
        int count = 0;
        firstX = -1;
        for (int y = int(r.v0); y < int(r.v0 + r.dv); ++y) {
            for (int x = int(r.u0); x < int(r.u0 + r.du); ++x) {
                const uint8_t* p = image.Pixel(UINT(x), UINT(y));
                if (std::all_of(p, p + std::min(image.bytesPerPixel, 3u), [](uint8_t v) { return v == 0; })) {
                    ++count;
                    if (firstX < 0)
                        firstX = x - int(r.u0);
                }
            }
        }
        return count;
    };
    d3d::test::CapturedImage target;
    ASSERT_TRUE(Capture(bake->GetTarget().GetTexture(), target));
    // Every job draws into the same place of the target: the last one's
    // normals are there.
    int firstX = 0;
    EXPECT_EQ(blackTexels(target, Texels(visible.back()), firstX), 0) << "bake target, first at column " << firstX;
    for (const bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "normal page" : "colour page");
        d3d::test::CapturedImage image;
        ASSERT_TRUE(Capture(normals ? atlas->GetNormalTexture(0) : atlas->GetColourTexture(0), image));
        for (const CPatchInstance* instance : visible)
            EXPECT_EQ(blackTexels(image, Texels(instance), firstX), 0)
                << "region " << instance->region << ", first at column " << firstX;
    }
}

// The terrain's normals with flat pattern normals: the texels on either
// side of a seam between two patches lie a texel apart on the same ground,
// whose waves are low enough that their normals agree within a level; a
// neighbour's heights read wrong across the border would tilt one side.
TEST_F(TerrainBakeFrameTest, NormalsOnBothSidesOfAPatchSeamAgree)
{
    GL_REQUIRE_CONTEXT(frame.Make(64, 64));
    ASSERT_TRUE(WriteFallbacks());
    BakeUnevenGrid(0.3f);
    if (HasFatalFailure())
        return;
    d3d::test::CapturedImage image;
    ASSERT_TRUE(Capture(atlas->GetNormalTexture(0), image));
    int seams = 0;
    for (const CPatchInstance* a : visible) {
        for (const CPatchInstance* b : visible) {
            const CMatBox& boxA = a->GetPatch()->GetBox();
            const CMatBox& boxB = b->GetPatch()->GetBox();
            const SBakeRect ra = Texels(a), rb = Texels(b);
            const bool sideBySide = boxA.maximum.x == boxB.minimum.x && boxA.minimum.z == boxB.minimum.z;
            // A region's bottom row is its patch's first row, at its
            // greatest z; the one behind meets it with its top row.
            const bool oneBehind = boxA.minimum.z == boxB.maximum.z && boxA.minimum.x == boxB.minimum.x;
            if (!sideBySide && !oneBehind)
                continue;
            ++seams;
            SCOPED_TRACE(testing::Message() << "regions " << a->region << " and " << b->region);
            const int n = int(sideBySide ? ra.dv : ra.du);
            int worst = 0;
            for (int i = 0; i < n; ++i) {
                const uint8_t* pa = sideBySide ? image.Pixel(UINT(ra.u0 + ra.du - 1), UINT(ra.v0 + float(i)))
                                               : image.Pixel(UINT(ra.u0 + float(i)), UINT(ra.v0));
                const uint8_t* pb = sideBySide ? image.Pixel(UINT(rb.u0), UINT(rb.v0 + float(i)))
                                               : image.Pixel(UINT(rb.u0 + float(i)), UINT(rb.v0 + rb.dv - 1));
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(pa[c]) - int(pb[c])));
            }
            EXPECT_LE(worst, 1);
        }
    }
    EXPECT_EQ(seams, 4);
}

// The bake repeated draw by draw in the reference renderer: one reference
// for the bake target and one for each page, the dilation reading the
// reference's bake target, so the pages' regions and rings are the
// references' own run of the same draws.
class TerrainBakeMirrorFrameTest : public TerrainBakeFrameTest {
protected:
    void SetUp() override { gltest::PrepareSceneEngine(true); }  // the mirror reads the draw records

    uint32_t SurfaceId(CDspTexture* texture)
    {
        auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures);
        IDirect3DSurface9* surface = textures->GetSurface(texture->GetId());
        const uint32_t id = d3d::test::ObjectId(surface);
        surface->Release();
        return id;
    }
};

PICTURE_CHECK_F(TerrainBakeMirrorFrameTest, BakedRegionsAndRingsLikeTheReferenceRenderersRunOfTheSameDraws)
{
    GL_REQUIRE_CONTEXT(frame.Make(64, 64));
    ASSERT_TRUE(WriteFallbacks());
    WriteTiles();
    WriteDecalTextures();
    constexpr UINT kPage = 1024;
    d3d::test::ReferenceRenderer target(kPage, kPage), colour(kPage, kPage), normal(kPage, kPage);
    for (d3d::test::ReferenceRenderer* r : {&target, &colour, &normal}) {
        r->SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        r->Clear(0, 1.0f);
    }
    gltest::DrawMirror targetMirror(target), colourMirror(colour), normalMirror(normal);
    d3d::test::CapturedImage colourTarget;
    std::vector<uint8_t> colourTargetReference;
    uint32_t targetId = 0, colourId = 0, normalId = 0;
    size_t drawsIntoTarget = 0, drawsIntoPages = 0;
    std::function<void(IDirect3DDevice9*)> hook = [&](IDirect3DDevice9* device) {
        if (targetId == 0) {
            // The bake's textures exist once it runs.
            targetId = SurfaceId(bake->GetTarget().GetTexture());
            colourId = SurfaceId(atlas->GetColourTexture(0));
            normalId = SurfaceId(atlas->GetNormalTexture(0));
            auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures);
            IDirect3DSurface9* surface = textures->GetSurface(bake->GetTarget().GetTexture()->GetId());
            colourMirror.SampleFrom(surface, target);
            normalMirror.SampleFrom(surface, target);
            surface->Release();
        }
        IDirect3DSurface9* drawn = nullptr;
        device->GetRenderTarget(0, &drawn);
        const uint32_t id = d3d::test::ObjectId(drawn);
        drawn->Release();
        if (id == targetId) {
            ++drawsIntoTarget;
            targetMirror.Repeat(device);
        } else if (id == colourId) {
            ++drawsIntoPages;
            colourMirror.Repeat(device);
            if (drawsIntoPages == visible.size()) {
                // Every colour region is in the target now, in its own place.
                ASSERT_TRUE(Capture(bake->GetTarget().GetTexture(), colourTarget));
                colourTargetReference = target.Pixels();
            }
        } else if (id == normalId) {
            ++drawsIntoPages;
            normalMirror.Repeat(device);
        } else {
            ADD_FAILURE() << "a draw into another target";
        }
    };
    BakeUnevenGrid(3.0f, hook);
    if (HasFatalFailure())
        return;
    // Per patch: the colour and normal grids and the decals' overlays; a
    // dilation into each page. Every decal lies over two patches or more.
    size_t overlays = 0, colourDecals = 0, normalDecals = 0, scaleDecals = 0, dynamicDecals = 0;
    for (CPatchInstance* instance : visible) {
        SBakeJob job;
        job.instance = instance;
        CollectBakeDecals(job, world->GetDecalManager(), world->GetDynamicDecals(), 0);
        for (const SBakeDecal& d : job.decals) {
            overlays += d.pass == 1 ? 1 : d.normal != nullptr ? 2 : 1;
            colourDecals += d.pass == 0 && d.normal == nullptr;
            normalDecals += d.pass == 0 && d.normal != nullptr && d.secondKey == 0;
            scaleDecals += d.pass == 1;
            dynamicDecals += d.secondKey == 3 && d.opacity < 1.0f;
        }
    }
    EXPECT_GE(colourDecals, 2u);
    EXPECT_GE(normalDecals, 2u);
    EXPECT_GE(scaleDecals, 2u);
    EXPECT_EQ(dynamicDecals, 4u);
    EXPECT_EQ(drawsIntoTarget, 8u + overlays);
    EXPECT_EQ(drawsIntoPages, 8u);
    EXPECT_EQ(target.Skipped() + colour.Skipped() + normal.Skipped(), 0u);

    // The device's picture of each region (with `ring` texels around it,
    // within the page) against the reference's, both 8-bit BGRA; a 5-6-5
    // page against the reference's colours cut or rounded to its bits.
    // Where a point-sampled tile's texel edge falls, either side may take
    // either texel: a few pixels may differ by more than the largest
    // difference, none of the rest.
    const auto expectRegions = [&](const char* what, const d3d::test::CapturedImage& image,
                                   const std::vector<uint8_t>& reference, int ring, int maxDifference) {
        SCOPED_TRACE(what);
        ASSERT_EQ(image.width, kPage);
        const bool packed = image.bytesPerPixel == 2;
        ASSERT_TRUE(packed || image.bytesPerPixel == 4);
        for (const CPatchInstance* instance : visible) {
            const SBakeRect r = Texels(instance);
            const int left = int(std::lround(r.u0)) - ring, top = int(std::lround(r.v0)) - ring;
            const UINT x0 = UINT(std::max(left, 0)), y0 = UINT(std::max(top, 0));
            const UINT w = std::min(UINT(left + int(std::lround(r.du)) + 2 * ring), kPage) - x0;
            const UINT h = std::min(UINT(top + int(std::lround(r.dv)) + 2 * ring), kPage) - y0;
            d3d::test::CapturedImage actual, expected;
            for (d3d::test::CapturedImage* crop : {&actual, &expected}) {
                crop->width = w;
                crop->height = h;
                crop->format = D3DFMT_A8R8G8B8;
                crop->bytesPerPixel = 4;
            }
            const int bits[3] = {5, 6, 5};  // blue, green, red
            for (UINT y = y0; y < y0 + h; ++y) {
                for (UINT x = x0; x < x0 + w; ++x) {
                    const uint8_t* own = &reference[(size_t(y) * kPage + x) * 4];
                    const uint8_t* p = image.Pixel(x, y);
                    if (!packed) {
                        actual.bytes.insert(actual.bytes.end(), p, p + 4);
                        expected.bytes.insert(expected.bytes.end(), own, own + 4);
                        continue;
                    }
                    const uint16_t v = uint16_t(p[0] | (p[1] << 8));
                    const int stored[3] = {v & 0x1F, (v >> 5) & 0x3F, v >> 11};
                    for (int c = 0; c < 3; ++c) {
                        const int most = (1 << bits[c]) - 1;
                        const float exact = float(own[c]) * float(most) / 255.0f;
                        // Rounded or cut to the channel's bits.
                        const int nearest = int(std::lround(exact)), cut = int(exact);
                        const int want = stored[c] == cut ? cut : nearest;
                        actual.bytes.push_back(uint8_t(stored[c] * 255 / most));
                        expected.bytes.push_back(uint8_t(want * 255 / most));
                    }
                    actual.bytes.push_back(255);
                    expected.bytes.push_back(255);
                }
            }
            std::string name = std::string("terrain_bake_") + what + "_" + std::to_string(instance->region);
            std::replace(name.begin(), name.end(), ' ', '_');
            const auto comparison =
                d3d::test::CompareImages(actual, expected, 255, packed ? 1.0 : 0.005, ::testing::TempDir(), name);
            EXPECT_TRUE(comparison.passed) << "region " << instance->region << ": " << comparison.message;
            size_t beyond = 0;
            // The normal page's alpha holds the direct-light scale.
            const size_t channels = packed ? 3 : 4;
            for (size_t i = 0; i < actual.bytes.size(); i += 4) {
                for (size_t c = 0; c < channels; ++c) {
                    if (std::abs(int(actual.bytes[i + c]) - int(expected.bytes[i + c])) > maxDifference) {
                        ++beyond;
                        break;
                    }
                }
            }
            EXPECT_LE(beyond, actual.bytes.size() / 4 / 200)
                << d3d::test::kPictureMismatch << " in region " << instance->region;
        }
    };
    ASSERT_EQ(colourTarget.width, kPage) << "the colour run's regions were captured";
    expectRegions("colour target", colourTarget, colourTargetReference, 0, 2);
    d3d::test::CapturedImage page;
    ASSERT_TRUE(Capture(atlas->GetColourTexture(0), page));
    // A level apart in the target may be a step apart in the page.
    expectRegions("colour page", page, colour.Pixels(), 3, 9);
    ASSERT_TRUE(Capture(atlas->GetNormalTexture(0), page));
    expectRegions("normal page", page, normal.Pixels(), 3, 2);
}

}  // namespace
