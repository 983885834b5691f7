// Light maps made by the workers and collected as DXT5 textures on the
// OpenGL back end, drawn one to one on screen quads: the frame against the
// reference renderer's of the same texture bytes, and each texel's alpha
// against its source pixel's largest colour byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "materials/DspMaterial.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/platform/d3d9/gl/GLScreenQuadMesh.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/ThreadCount.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/visual/ToolLightMapImages.h"
#include "tools/visual/ToolLightScene.h"
#include "visual/LightMaps.h"

namespace {

namespace d3d = platform::d3d9;

// Four light maps of different sizes go the whole way from encoded images through the worker
// threads to textures, and are then checked twice. First the texture bytes are decoded and their
// alpha is compared with the source pixels. Then each texture is drawn on its own quad, every draw
// is repeated on a reference renderer, and the two pictures are compared. The order matters: the
// results must be collected before the textures can be looked up, and the maps must outlive the
// drawing that uses their textures.
struct SMap {
    uint32_t width, height, x, y;
};
// The sides are multiples of four, so each map consists of whole DXT blocks. The rectangles lie
// apart and inside the 80 x 64 frame: the last one spans x 3 .. 66 and y 27 .. 58.
constexpr SMap kMaps[4] = {{4, 4, 3, 5}, {16, 8, 11, 5}, {32, 16, 31, 5}, {64, 32, 3, 27}};
constexpr uint32_t kWidth = 80, kHeight = 64;
constexpr D3DCOLOR kBackground = 0xFF203040;

class LightMapFrameTest : public ::testing::Test {
protected:
    void SetUp() override { gltest::PrepareSceneEngine(true); }
    void TearDown() override
    {
        // The source is static and would stay in force for later tests, so it is reset here even
        // when a check ended the test early.
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        frame_.Release();
        gltest::ClearSceneEngine();
    }

    gltest::CFrameDisplay frame_;
    CDspContext context_;
};

PICTURE_CHECK_F(LightMapFrameTest, CollectedLightMapsDrawLikeTheReferenceWithTheirIntensityInAlpha)
{
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    // A fixed count keeps the test from depending on the machine's processors. It has to be set
    // before the light maps are made.
    Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
    // Taken before the light maps exist, so that the comparison at the end shows whether their
    // threads have ended.
    const size_t threadsBefore = testsupport::BaselineThreadCount();
    Tools::SLightMapBlockRecord block;
    std::vector<std::vector<uint8_t>> sources;
    for (uint32_t i = 0; i < 4; ++i) {
        sources.push_back(
            Tools::LightMapPixels(Tools::ELightMapPattern::HueSweep, kMaps[i].width, kMaps[i].height, 4, i + 3));
        // Darker towards the right, so that the intensity varies too.
        for (uint32_t p = 0; p < kMaps[i].width * kMaps[i].height; ++p) {
            // The factor falls from 1 at the left to about a half at the right: in the 64 wide map
            // the last column gets (64 - 31) / 64 = 33/64. Only the three colour bytes are scaled;
            // the fourth stays as generated.
            const uint32_t x = p % kMaps[i].width;
            for (uint32_t c = 0; c < 3; ++c)
                sources[i][p * 4 + c] = uint8_t(sources[i][p * 4 + c] * (kMaps[i].width - x / 2) / kMaps[i].width);
        }
        Tools::SLightMapRecord entry;
        entry.id = 40 + i;
        entry.image = Tools::WriteLightMapImage(sources[i], kMaps[i].width, kMaps[i].height, 4, 0);
        block.entries.push_back(entry);
    }
    const std::vector<uint8_t> bytes = Tools::LightMapBlockBytes(block);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    auto maps = std::make_unique<Visual::CLightMaps>(stream);
    CScnRenderEnvironment environment;
    maps->RequestVisible(CMatVector3(0, 0, 0), 1.0f);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Finished images become textures only when this thread collects them, so waiting without the
    // call would not end. The deadline turns a stuck worker into a failed check instead of a hang.
    while (!maps->AreRequestedLoaded() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        maps->CollectResults(CMatVector3(0, 0, 0), 1.0f, environment);
    }
    ASSERT_TRUE(maps->AreRequestedLoaded());

    // Each texel's alpha is its source pixel's largest colour byte, within
    // what DXT5's eight alpha levels between inset endpoints keep: an eighth
    // of the block's range.
    for (uint32_t i = 0; i < 4; ++i) {
        CDspTexture* texture = environment.GetTexture(40 + i);
        ASSERT_NE(texture, nullptr);
        // The environment hands out the very texture the entry holds, not a second one, which is
        // why it is emptied before the maps are destroyed.
        ASSERT_EQ(texture, maps->Entries().at(int32_t(40 + i)).texture.get());
        SDspTextureLock lock;
        ASSERT_TRUE(texture->Lock(lock, true));
        const uint32_t w = kMaps[i].width, h = kMaps[i].height;
        int worst = 0;
        for (uint32_t by = 0; by < h / 4; ++by) {
            for (uint32_t bx = 0; bx < w / 4; ++bx) {
                uint8_t rgba[16][4];
                // A DXT5 block takes 16 bytes for 4 x 4 texels, and the pitch counts one row of
                // blocks, not one row of texels.
                d3d::DecodeDxtBlock(D3DFMT_DXT5, static_cast<const uint8_t*>(lock.bits) + by * size_t(lock.pitch) + bx * 16,
                                    rgba);
                int low = 255, high = 0;
                uint8_t largest[16];
                for (uint32_t k = 0; k < 16; ++k) {
                    // Texel k of a block is at column k % 4 and row k / 4. In the 16 wide map, k =
                    // 6 of block (1, 0) is pixel (6, 1), at byte (16 + 6) * 4 = 88.
                    const uint8_t* s = &sources[i][((by * 4 + k / 4) * w + bx * 4 + k % 4) * 4];
                    largest[k] = std::max({s[0], s[1], s[2]});
                    low = std::min<int>(low, largest[k]);
                    high = std::max<int>(high, largest[k]);
                }
                for (uint32_t k = 0; k < 16; ++k) {
                    const int error = std::abs(int(rgba[k][3]) - int(largest[k]));
                    worst = std::max(worst, error);
                    // The bound follows each block's own range: intensities from 100 to 180 allow
                    // 80 / 8 + 1 = 11, while a block of one intensity allows only 1 for rounding.
                    EXPECT_LE(error, (high - low) / 8 + 1) << "map " << i << " block " << bx << ", " << by;
                }
            }
        }
        texture->Unlock();
        RecordProperty("worst_alpha_error_" + std::to_string(i), worst);
    }

    tool::SMaterialRecord record;
    record.code = kDspTexturedMaterialCode;
    const std::vector<uint8_t> materialBytes = tool::MaterialRecordBytes(record);
    CBaseMemoryStreamIn in(materialBytes.data(), uint32_t(materialBytes.size()), false, false);
    std::unique_ptr<CDspMaterial> material(DspReadMaterial(in));
    ASSERT_TRUE(material);
    auto* textured = static_cast<CDspTexturedMaterial*>(material.get());
    // The textures belong to the light maps and are only lent to the material, so it must not
    // release them.
    textured->textureOwned = 0;

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kBackground, 1.0f);
    gltest::DrawMirror mirror(reference);
    std::vector<std::unique_ptr<gltest::CScreenQuadMesh>> meshes;
    CDspView* view = frame_.view;
    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    view->Clear(3, kBackground);
    // Quads are placed in pixels from the top left. Subtracting the centre and scaling maps x = 0
    // .. 80 to -1 .. 1, and the negative y scale turns the downward pixel axis up.
    view->SetClipSpaceTransform(CMatVector3(kWidth / 2.0f, kHeight / 2.0f, 0),
                                CMatVector3(2.0f / kWidth, -2.0f / kHeight, 1));
    for (uint32_t i = 0; i < 4; ++i) {
        textured->diffuse = environment.GetTexture(40 + i);
        auto mesh = std::make_unique<gltest::CScreenQuadMesh>();
        ASSERT_TRUE(mesh->Place(kMaps[i].x, kMaps[i].y, kMaps[i].width, kMaps[i].height));
        DspRenderMesh(*mesh, *view, CMatMatrix43(), context_, *material, nullptr);
        // Must follow each draw at once: the mirror takes the draw from the device's current
        // state, and the next pass puts another texture into the same material.
        mirror.Repeat(frame_.Device());
        meshes.push_back(std::move(mesh));
    }
    d3d::test::CapturedImage actual;
    ASSERT_TRUE(frame_.Capture(actual));
    view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    // A draw the reference could not repeat would be absent from its picture, and the comparison
    // would no longer say anything about it.
    EXPECT_EQ(reference.Skipped(), 0u);
    meshes.clear();
    // The environment lets go of the textures first, then the maps are destroyed, and only then
    // can the thread count return to its starting value.
    environment.ClearTextures();
    maps.reset();
    EXPECT_TRUE(testsupport::WaitForThreadCount(threadsBefore));

    ASSERT_EQ(actual.width, kWidth);
    ASSERT_EQ(actual.height, kHeight);
    d3d::test::CapturedImage expected, masked;
    gltest::MaskReferenceEdges(actual, reference, expected, masked);
    const auto comparison = d3d::test::CompareImages(masked, expected, gltest::kMaxDifference,
                                                     gltest::kMaxShareBeyondOne, ::testing::TempDir(), "light_map_frame");
    EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference;
    // The maps are there: not the background where they lie.
    uint32_t inside;
    // Reads pixel (13, 37), ten in from the last map's corner. Two pictures that both lacked the
    // maps would agree with each other, so this check is needed besides the comparison. The alpha
    // is forced to 0xFF so that only colour decides.
    std::memcpy(&inside, &actual.bytes[(size_t(kMaps[3].y + 10) * kWidth + kMaps[3].x + 10) * 4], 4);
    EXPECT_NE(inside | 0xFF000000u, kBackground);
}

}  // namespace
