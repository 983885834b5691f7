// Frames drawn through the display's own classes on the OpenGL back end:
// views, materials, meshes and textures as a game draws them, read back
// from the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspMaterial.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/win32/Win32MessageBox.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tools/ToolMeshFileWriter.h"

namespace {

namespace d3d = platform::d3d9;

// A mesh over lists the test fills.
class CQuadMesh final : public CDspMesh {
public:
    CQuadMesh() : CDspMesh(4, 1, 2), indices(6) {}
    CDspVertices* GetVertices(uint32_t stream) const override { return stream == 0 ? vertices.get() : nullptr; }
    CDspIndices* GetIndices() const override { return const_cast<CDspStdIndices*>(&indices); }
    std::unique_ptr<CDspUVVertices> vertices = std::make_unique<CDspUVVertices>(4);
    CDspStdIndices indices;
};

class GLFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gltest::UseSoftwareRendering();
        DspClearEngine();
        Win32ClearMessageBoxes();
        d3d::Config config;
        config.backend = d3d::Backend::OpenGL;
        d3d::SetConfig(config);
    }
    void TearDown() override
    {
        if (view_) {
            view_->Release();
        }
        target_.reset();
        if (display_) {
            display_->Release();
        }
        DspClearEngine();
        d3d::SetConfig(d3d::Config{});
    }
    bool MakeDisplay(uint32_t width, uint32_t height)
    {
        display_ = new CDspMainDX9(nullptr, nullptr, false);
        DspEngine().display = display_;
        SDspDeviceSettings settings;
        settings.fullScreen = false;
        settings.width = width;
        settings.height = height;
        settings.verticalSync = false;
        if (!display_->CreateDevice(settings) || !display_->Device() ||
            !d3d::test::GLBackendOf(display_->Device())) {
            return false;
        }
        // Without a window the back buffer is a token one: frames go to a
        // target texture of the frame's size with a depth buffer of its own.
        target_ = std::make_unique<CDspRendertargetTexture>(width, height, 0, false, false);
        if (target_->GetId() < 0) {
            return false;
        }
        view_ = display_->CreateTextureView(target_.get(), nullptr, CDspView::OwnDepth, 1);
        return view_ != nullptr;
    }
    gltest::CapturedImage Capture()
    {
        gltest::CapturedImage image;
        EXPECT_EQ(d3d::test::CaptureRenderTarget(display_->Device(), image), D3D_OK);
        return image;
    }

    CDspMainDX9* display_ = nullptr;
    CDspView* view_ = nullptr;
    std::unique_ptr<CDspRendertargetTexture> target_;
    CDspContext context_;
};

constexpr uint32_t kQuadWidth = 64, kQuadHeight = 24;

// Every texel its own colour: a shifted or mirrored copy cannot pass.
uint32_t Texel(uint32_t x, uint32_t y)
{
    return 0xFF000000u | (x * 4 + 1) << 16 | (y * 10 + 3) << 8 | ((x * 7 + y * 13) & 0xFF);
}

TEST_F(GLFrameTest, ATexturedQuadDrawnOneToOneLaysEveryTexelOnItsPixel)
{
    constexpr uint32_t kWidth = 160, kHeight = 90;
    GL_REQUIRE_CONTEXT(MakeDisplay(kWidth, kHeight));
    // Placed off the centre so that an error of one pixel in either
    // direction shows.
    constexpr uint32_t x0 = 37, y0 = 21;
    auto texture = std::make_unique<CDspStdTexture>(kQuadWidth, kQuadHeight, 0, 0);
    SDspTextureLock lock;
    ASSERT_TRUE(texture->Lock(lock));
    for (uint32_t y = 0; y < kQuadHeight; ++y) {
        for (uint32_t x = 0; x < kQuadWidth; ++x) {
            const uint32_t c = Texel(x, y);
            std::memcpy(static_cast<uint8_t*>(lock.bits) + y * size_t(lock.pitch) + x * 4, &c, 4);
        }
    }
    texture->Unlock();

    tool::SMaterialRecord record;
    record.code = kDspTexturedMaterialCode;
    const std::vector<uint8_t> bytes = tool::MaterialRecordBytes(record);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    std::unique_ptr<CDspMaterial> material(DspReadMaterial(in));
    ASSERT_TRUE(material);
    ASSERT_EQ(material->GetTypeId(), kDspTexturedMaterialCode);
    auto* textured = static_cast<CDspTexturedMaterial*>(material.get());
    textured->diffuse = texture.get();
    textured->textureOwned = 0;

    // Corners half a pixel up and left of the first and past the last
    // pixel centre, in pixel coordinates; clockwise on screen.
    CQuadMesh mesh;
    struct UV {
        float x, y, z, u, v;
    };
    const float l = float(x0) - 0.5f, t = float(y0) - 0.5f;
    const float r = l + float(kQuadWidth), b = t + float(kQuadHeight);
    const UV corners[4] = {{l, t, 0.5f, 0, 0}, {r, t, 0.5f, 1, 0}, {r, b, 0.5f, 1, 1}, {l, b, 0.5f, 0, 1}};
    ASSERT_EQ(mesh.vertices->Stride(), sizeof(UV));
    void* vertices = mesh.vertices->Lock();
    ASSERT_NE(vertices, nullptr);
    std::memcpy(vertices, corners, sizeof(corners));
    mesh.vertices->Unlock();
    void* indexMemory = mesh.indices.Lock();
    ASSERT_NE(indexMemory, nullptr);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indexMemory, quad, sizeof(quad));
    mesh.indices.Unlock();

    ASSERT_TRUE(display_->BeginFrame());
    ASSERT_TRUE(view_->Begin(1, true, true));
    view_->Clear(3, 0xFF102030);
    view_->SetClipSpaceTransform(CMatVector3(kWidth / 2.0f, kHeight / 2.0f, 0),
                                 CMatVector3(2.0f / kWidth, -2.0f / kHeight, 1));
    DspRenderMesh(mesh, *view_, CMatMatrix43(), context_, *material, nullptr);
    const gltest::CapturedImage image = Capture();
    view_->End(nullptr, true);
    display_->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(display_->Device()).empty());

    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    size_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t actual;
            std::memcpy(&actual, &image.bytes[(size_t(y) * kWidth + x) * 4], 4);
            const bool inside = x >= x0 && x < x0 + kQuadWidth && y >= y0 && y < y0 + kQuadHeight;
            const uint32_t expected = inside ? Texel(x - x0, y - y0) : 0xFF102030u;
            if (actual != expected && ++wrong <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << actual << " not " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
