// Frames drawn through the display's own classes on the OpenGL back end:
// views, materials, meshes and textures as a game draws them, read back
// from the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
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
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLScreenQuadMesh.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/ToolMeshFileWriter.h"

namespace {

namespace d3d = platform::d3d9;

// Gives each test an engine and a display of its own size. The display is made inside the test, so
// that a machine without a context can be dealt with there.
class GLFrameTest : public ::testing::Test {
protected:
    void SetUp() override { gltest::PrepareSceneEngine(false); }
    void TearDown() override
    {
        // The display is released while the engine is still set up, the reverse of the order in
        // which they were made.
        frame_.Release();
        gltest::ClearSceneEngine();
    }
    bool MakeDisplay(uint32_t width, uint32_t height) { return frame_.Make(width, height); }
    gltest::CapturedImage Capture()
    {
        gltest::CapturedImage image;
        // A failed read-back marks the test as failed but does not stop it, so callers check the
        // size or the bytes before they index into the image.
        EXPECT_TRUE(frame_.Capture(image));
        return image;
    }

    gltest::CFrameDisplay frame_;
    CDspContext context_;
};

constexpr uint32_t kQuadWidth = 64, kQuadHeight = 24;

// Every texel its own colour: a shifted or mirrored copy cannot pass.
uint32_t Texel(uint32_t x, uint32_t y)
{
    // Red rises with x alone (1 to 253) and green with y alone (3 to 233), so neither overflows
    // its byte and no two texels of the 64 by 24 quad are equal. Blue mixes both and is masked.
    // Texel (2, 1) has red 9, green 13 and blue 27: 0xFF090D1B.
    return 0xFF000000u | (x * 4 + 1) << 16 | (y * 10 + 3) << 8 | ((x * 7 + y * 13) & 0xFF);
}

PICTURE_CHECK_F(GLFrameTest, ATexturedQuadDrawnOneToOneLaysEveryTexelOnItsPixel)
{
    constexpr uint32_t kWidth = 160, kHeight = 90;
    GL_REQUIRE_CONTEXT(MakeDisplay(kWidth, kHeight));
    // Placed off the centre so that an error of one pixel in either
    // direction shows.
    constexpr uint32_t x0 = 37, y0 = 21;
    // The texture has exactly the size of the quad, which is what makes one texel fall on one
    // pixel.
    auto texture = std::make_unique<CDspStdTexture>(kQuadWidth, kQuadHeight, 0, 0);
    SDspTextureLock lock;
    ASSERT_TRUE(texture->Lock(lock));
    for (uint32_t y = 0; y < kQuadHeight; ++y) {
        for (uint32_t x = 0; x < kQuadWidth; ++x) {
            const uint32_t c = Texel(x, y);
            // Rows are found through the lock's pitch, which may be larger than the 256 bytes that
            // 64 texels fill.
            std::memcpy(static_cast<uint8_t*>(lock.bits) + y * size_t(lock.pitch) + x * 4, &c, 4);
        }
    }
    texture->Unlock();

    tool::SMaterialRecord record;
    // The material is made the way a loaded one is, by writing a record to bytes and reading it
    // back, and only then given its texture by hand.
    record.code = kDspTexturedMaterialCode;
    const std::vector<uint8_t> bytes = tool::MaterialRecordBytes(record);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    std::unique_ptr<CDspMaterial> material(DspReadMaterial(in));
    ASSERT_TRUE(material);
    // The cast below is unchecked, so the type has to be settled first.
    ASSERT_EQ(material->GetTypeId(), kDspTexturedMaterialCode);
    auto* textured = static_cast<CDspTexturedMaterial*>(material.get());
    // The texture is only lent. The unique_ptr above still owns it, hence the cleared ownership
    // flag, and since the material is declared later it is destroyed before the texture.
    textured->diffuse = texture.get();
    textured->textureOwned = 0;

    gltest::CScreenQuadMesh mesh;
    ASSERT_TRUE(mesh.Place(x0, y0, kQuadWidth, kQuadHeight));

    CDspView* view = frame_.view;
    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    view->Clear(3, 0xFF102030);
    // Lets the mesh be placed in pixels: the centre (80, 45) is the origin, and the scales 2/160
    // and -2/90 bring the screen to -1 to 1, with y turned over because rows count downwards. The
    // quad's left edge at 37 comes to -0.5375 and its top at 21 to about 0.533.
    view->SetClipSpaceTransform(CMatVector3(kWidth / 2.0f, kHeight / 2.0f, 0),
                                 CMatVector3(2.0f / kWidth, -2.0f / kHeight, 1));
    DspRenderMesh(mesh, *view, CMatMatrix43(), context_, *material, nullptr);
    // Taken before the view ends, while the finished picture is still in the back buffer.
    const gltest::CapturedImage image = Capture();
    view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());

    // The loops index the bytes by the expected size, so a wrong size must stop the test here.
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    size_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t actual;
            std::memcpy(&actual, &image.bytes[(size_t(y) * kWidth + x) * 4], 4);
            const bool inside = x >= x0 && x < x0 + kQuadWidth && y >= y0 && y < y0 + kQuadHeight;
            // Outside the quad the clear colour must have survived untouched, so a quad one pixel
            // too far shows both at its edge and beyond it.
            const uint32_t expected = inside ? Texel(x - x0, y - y0) : 0xFF102030u;
            // The count goes up only for a mismatch, because && tests the colours first. The first
            // eight are described; the rest are only counted.
            if (actual != expected && ++wrong <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << actual << " not " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << d3d::test::kPictureMismatch << ": pixels unlike their texels";
}


// --- a lit scene from a mesh file -------------------------------------------

constexpr uint32_t kSceneWidth = gltest::CLitScene::kWidth, kSceneHeight = gltest::CLitScene::kHeight;
constexpr D3DCOLOR kSceneBackground = gltest::CLitScene::kBackground;

// Adds to the lit scene fixture a Draw that can fill a reference renderer alongside the device.
class GLSceneTest : public gltest::LitSceneFixture {
protected:
    // Draws the scene, each draw repeated in `reference` when one is given.
    gltest::CapturedImage Draw(bool swapped, d3d::test::ReferenceRenderer* reference)
    {
        if (!reference) {
            return LitSceneFixture::Draw(swapped);
        }
        gltest::DrawMirror mirror(*reference);
        // The mirror is captured by reference and lives until this call returns, so the callback
        // must not be kept for later.
        return LitSceneFixture::Draw(swapped, [&](IDirect3DDevice9* device) { mirror.Repeat(device); });
    }

    static void ExpectLikeReference(const gltest::CapturedImage& actual, const d3d::test::ReferenceRenderer& r,
                                    const std::string& name)
    {
        // The qualified name matters: without it the call would find this member again and never
        // end.
        gltest::ExpectLikeReference(actual, r, name);
    }
};

TEST_F(GLSceneTest, AnotherScenesFilesComeAndGoBesideThisOnes)
{
    // As a scene test running meanwhile in another process would.
    {
        // The second scene is made and destroyed within these braces, so its clean-up has already
        // run when the file is looked for.
        gltest::CLitScene other(NewSceneFolder());
    }
    EXPECT_TRUE(std::filesystem::exists(scene_->Folder() / "art" / "crate.dds"));
}

PICTURE_CHECK_F(GLSceneTest, ALitMeshFileSceneMatchesTheReferenceRenderer)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    d3d::test::ReferenceRenderer reference(kSceneWidth, kSceneHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kSceneBackground, 1.0f);
    // This one call fills both pictures; the reference holds nothing but the background before it.
    const gltest::CapturedImage image = Draw(false, &reference);
    ExpectLikeReference(image, reference, "lit_scene");
}

PICTURE_CHECK_F(GLSceneTest, TheSameFrameTwiceIsByteIdenticalAndTheBoxOrderChangesNothing)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    d3d::test::ReferenceRenderer reference(kSceneWidth, kSceneHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kSceneBackground, 1.0f);
    const gltest::CapturedImage first = Draw(false, &reference);
    // The reference is left out here and below, since repeating the draws would add them to a
    // picture that is already complete.
    const gltest::CapturedImage second = Draw(false, nullptr);
    // Two failed captures would both be empty and compare equal, so an empty one is ruled out
    // first.
    ASSERT_FALSE(first.bytes.empty());
    EXPECT_TRUE(first.bytes == second.bytes);
    // The boxes cut through each other: only the depth test decides which
    // shows, whichever is drawn first.
    const gltest::CapturedImage swapped = Draw(true, nullptr);
    // The reference was drawn in the usual order, so agreement shows that the order of the boxes
    // made no difference.
    ExpectLikeReference(swapped, reference, "lit_scene_swapped");
}

}  // namespace
