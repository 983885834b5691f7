// A bake on the OpenGL back end (llvmpipe): a 2 x 2 grid of uneven patches
// baked into one atlas page, the colour and normal pages captured: the
// 3-texel ring around every region repeats the region's border texels.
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
        section.maskImages = {Tools::TerrainMaskImage(4, 4, 3)};
        section.maskEntries = {{0, {1.0f, 1.0f, 0.0f, 0.0f}, 0, 0}};
        section.lightMaps.version = 4;
        Tools::STerrainGrid grid;
        grid.columns = 2;
        grid.rows = 2;
        grid.cellsX = kCells;
        grid.cellsZ = kCells;
        grid.heightAt = [waves](float x, float z) {
            return 0.4f * x - 0.25f * z + waves * std::sin(x * 0.3f) * std::cos(z * 0.2f);
        };
        section.patches = Tools::TerrainPatchGrid(grid);
        const auto bytes = Tools::TerrainSectionBytes(section, false);
        world = std::make_unique<CWorld>(kCellSize, kHeightScale, ground, atlas.get());
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        ASSERT_TRUE(world->Load(in, progress, "c", "n", "m", 0));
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

    std::filesystem::path folder;
    gltest::CFrameDisplay frame;
    PskTestMainPtr physics;
    CPskMaterial* ground = nullptr;
    std::unique_ptr<CBakeAtlas> atlas;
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

TEST_F(TerrainBakeMirrorFrameTest, BakedRegionsAndRingsLikeTheReferenceRenderersRunOfTheSameDraws)
{
    GL_REQUIRE_CONTEXT(frame.Make(64, 64));
    ASSERT_TRUE(WriteFallbacks());
    constexpr UINT kPage = 1024;
    d3d::test::ReferenceRenderer target(kPage, kPage), colour(kPage, kPage), normal(kPage, kPage);
    for (d3d::test::ReferenceRenderer* r : {&target, &colour, &normal}) {
        r->SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        r->Clear(0, 1.0f);
    }
    gltest::DrawMirror targetMirror(target), colourMirror(colour), normalMirror(normal);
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
    // Per patch: the colour and normal grids; a dilation into each page.
    EXPECT_GE(drawsIntoTarget, 8u);
    EXPECT_EQ(drawsIntoPages, 8u);
    EXPECT_EQ(target.Skipped() + colour.Skipped() + normal.Skipped(), 0u);

    for (const bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "normal page" : "colour page");
        const d3d::test::ReferenceRenderer& reference = normals ? normal : colour;
        d3d::test::CapturedImage image;
        ASSERT_TRUE(Capture(normals ? atlas->GetNormalTexture(0) : atlas->GetColourTexture(0), image));
        ASSERT_EQ(image.width, kPage);
        for (const CPatchInstance* instance : visible) {
            // The region and its 3-texel ring, within the page.
            const SBakeRect r = Texels(instance);
            const int left = int(std::lround(r.u0)) - 3, top = int(std::lround(r.v0)) - 3;
            const UINT x0 = UINT(std::max(left, 0)), y0 = UINT(std::max(top, 0));
            const UINT w = std::min(UINT(left + int(std::lround(r.du)) + 6), kPage) - x0;
            const UINT h = std::min(UINT(top + int(std::lround(r.dv)) + 6), kPage) - y0;
            // The colour page keeps 5, 6 and 5 bits: both sides as the page
            // holds them, a step of a channel allowed where the reference's
            // value lies near a step's edge.
            const bool packed = image.bytesPerPixel == 2;
            ASSERT_TRUE(packed || image.bytesPerPixel == 4);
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
                    const uint8_t* own = &reference.Pixels()[(size_t(y) * kPage + x) * 4];
                    const uint8_t* p = image.Pixel(x, y);
                    if (!packed) {
                        actual.bytes.insert(actual.bytes.end(), p, p + 4);
                        expected.bytes.insert(expected.bytes.end(), own, own + 4);
                        continue;
                    }
                    const uint16_t v = uint16_t(p[0] | (p[1] << 8));
                    const int stored[3] = {v & 0x1F, (v >> 5) & 0x3F, v >> 11};
                    for (int c = 0; c < 3; ++c) {
                        const int top = (1 << bits[c]) - 1;
                        const float exact = float(own[c]) * float(top) / 255.0f;
                        const int nearest = int(std::lround(exact));
                        // Near the middle between two steps either side may round.
                        const bool edge = std::abs(exact - std::floor(exact) - 0.5f) < 0.1f;
                        const int want = edge && std::abs(stored[c] - nearest) == 1 ? stored[c] : nearest;
                        actual.bytes.push_back(uint8_t(stored[c] * 255 / top));
                        expected.bytes.push_back(uint8_t(want * 255 / top));
                    }
                    actual.bytes.push_back(255);
                    expected.bytes.push_back(255);
                }
            }
            const std::string name = std::string("terrain_bake_") + (normals ? "normal_" : "colour_") +
                                     std::to_string(instance->region);
            const auto comparison = d3d::test::CompareImages(actual, expected, 2, 0.005, ::testing::TempDir(), name);
            EXPECT_TRUE(comparison.passed) << "region " << instance->region << ": " << comparison.message
                                           << " largest " << comparison.largestDifference;
        }
    }
}

}  // namespace
