// A water grid drawn through a scene list on the OpenGL back end, the mask
// in mode 3 and the surface in mode 6, against the reference renderer
// repeating each draw. Under the grid a depth target whose water depth
// slopes from 0 at the left of the frame to 80 at the right: the left edge
// is shallow (foam, the shallow colour), the right deep (colour 0 alone).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspLight.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "materials/MtlWater.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"
#include "scene/ScnWaterMeshNode.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/visual/ToolWater.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;

constexpr uint32_t kW = gltest::CLitScene::kWidth, kH = gltest::CLitScene::kHeight;
constexpr float kCell = 8.0f;
constexpr uint8_t kCells = 24;
constexpr float kFieldOfView = 0.6f;
constexpr float kDistance = 170.0f;
constexpr float kDeepest = 80.0f;
constexpr float kFadeDeep = 40.0f;
constexpr uint32_t kFormatR32F = 16;  // the display's own format number
const float kDeepColour[3] = {0.05f, 0.25f, 0.45f};

// Seen from 30 degrees above, looking along +z at the grid's centre.
CMatMatrix43 Camera()
{
    const CMatVector3 forward(0.0f, -0.5f, 0.8660254f);
    const CMatVector3 centre(kCells * kCell / 2, 0.0f, -kCells * kCell / 2);
    return CMatMatrix43(CMatVector3(1, 0, 0), CMatVector3(0.0f, 0.8660254f, 0.5f), forward,
                        CMatVector3(centre.x - forward.x * kDistance, centre.y - forward.y * kDistance,
                                    centre.z - forward.z * kDistance));
}

// The view depth (clip w) at which a pixel of row y meets the plane y = 0.
float PlaneDepth(uint32_t y)
{
    // The plane is level across the view: only the row matters.
    const float yScale = 1.0f / std::tan(kFieldOfView / 2);
    const float ny = 1 - (float(y) + 0.5f) / float(kH) * 2;
    const float dy = 0.8660254f * ny / yScale - 0.5f;  // the ray's world y per unit of view depth
    return dy < 0 ? Camera().row3.y / -dy : 1.0e4f;
}

void Fill(CDspTexture& texture, uint32_t (*texel)(uint32_t, uint32_t))
{
    SDspTextureLock lock;
    ASSERT_TRUE(texture.Lock(lock));
    for (uint32_t y = 0; y < uint32_t(lock.height); ++y) {
        for (uint32_t x = 0; x < lock.width; ++x) {
            const uint32_t c = texel(x, y);
            std::memcpy(static_cast<uint8_t*>(lock.bits) + y * size_t(lock.pitch) + x * 4, &c, 4);
        }
    }
    texture.Unlock();
}

uint32_t Argb(float r, float g, float b)
{
    auto c = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Gentle bumps around the flat 0.5.
uint32_t Normal(uint32_t x, uint32_t y)
{
    return Argb(0.5f + 0.2f * std::sin(float(x) * 0.39f), 0.5f + 0.2f * std::cos(float(y) * 0.59f), 1.0f);
}
uint32_t Foam(uint32_t x, uint32_t y) { return Argb(0.8f + 0.2f * std::sin(float(x + 2 * y) * 0.7f), 0, 0); }
// The scene behind: dark in red, so that foam shows in that channel.
uint32_t Behind(uint32_t x, uint32_t y) { return Argb(0.1f, float(x % 64) / 64.0f, float(y % 45) / 45.0f); }
uint32_t Reflected(uint32_t x, uint32_t y) { return Argb(0.2f, 0.9f - float(y) / 180.0f, float(x) / 160.0f); }
uint32_t White(uint32_t, uint32_t) { return 0xFFFFFFFFu; }

class ScnWaterFrameTest : public gltest::LitSceneFixture {
protected:
    void SetUp() override
    {
        LitSceneFixture::SetUp();
        Tools::SWaterTemplateText text;
        text.waves = {{0.6f, 40, 30, 9}, {0.3f, 23, 250, -6}, {0.2f, 9, 120, 11}, {-0.2f, 14, 200, 3}};
        text.yOffset = 0.0f;
        text.fadeDeep = kFadeDeep;
        text.colours = {{kDeepColour[0], kDeepColour[1], kDeepColour[2], 1.0f},
                        {0.3f, 0.7f, 0.6f, 0.6f},
                        {0.95f, 0.95f, 0.9f, 1.0f}};
        // Crest foam off (its value above every crest); shore foam where the
        // fade is under 0.3.
        text.foam = std::vector<float>{100.0f, 4.0f, 4.0f, 0.3f, 0.0f};
        text.transparencyFoamScale = std::vector<float>{0.0f, 1.0f};
        text.environment = std::vector<float>{0.0f, 0.3f};
        text.fresnel = std::vector<float>{0.0f, 1.0f, 5.0f};
        text.distortion = std::vector<float>{0.02f, 0.03f};
        text.specular = std::vector<float>{0.8f, 16.0f};
        const std::string s = Tools::WaterTemplateText(text);
        CBaseMemoryStreamIn in(s.data(), uint32_t(s.size()), false, false);
        template_ = std::make_unique<CMtlWaterTemplate>(in);
    }
    void TearDown() override
    {
        material_.reset();
        template_.reset();
        for (auto& t : textures_) {
            t.reset();
        }
        LitSceneFixture::TearDown();
    }

    // The textures, once the display is there.
    void MakeTextures()
    {
        template_->textures[0] = std::make_unique<CDspStdTexture>(32, 32, 0, 0);
        Fill(*template_->textures[0], Normal);
        template_->textures[1] = std::make_unique<CDspStdTexture>(32, 32, 0, 0);
        Fill(*template_->textures[1], Foam);
        textures_[0] = std::make_unique<CDspStdTexture>(kW, kH, 0, 0);
        Fill(*textures_[0], Behind);
        textures_[1] = std::make_unique<CDspStdTexture>(kW / 2, kH / 2, 0, 0);
        Fill(*textures_[1], Reflected);
        textures_[2] = std::make_unique<CDspStdTexture>(16, 16, 0, 0);
        Fill(*textures_[2], White);
        textures_[3] = std::make_unique<CDspStdTexture>(kW, kH, kFormatR32F, 0);
        SDspTextureLock lock;
        ASSERT_TRUE(textures_[3]->Lock(lock));
        for (uint32_t y = 0; y < kH; ++y) {
            for (uint32_t x = 0; x < kW; ++x) {
                const float depth = PlaneDepth(y) + kDeepest * float(x) / float(kW - 1);
                std::memcpy(static_cast<uint8_t*>(lock.bits) + y * size_t(lock.pitch) + x * 4, &depth, 4);
            }
        }
        textures_[3]->Unlock();
        environment_.SetExternalTexture(6, textures_[0].get(), CMatMatrix44());
        environment_.SetExternalTexture(3, textures_[1].get(), CMatMatrix44());
        environment_.SetExternalTexture(5, textures_[2].get(), CMatMatrix44());
        material_ = std::make_unique<CMtlWater>(*template_, 50.0f);
    }

    // The mask in mode 3, then the surface in mode 6, at `time`; every draw
    // repeated in the reference.
    CapturedImage Frame(float time, d3d::test::ReferenceRenderer& reference)
    {
        CDspMeshGrids grids(4096, 8);
        CDspMeshGrid grid(grids, kCells, kCells, kCell);
        CScnWaterMeshNode node(CMatMatrix43(), material_.get(), &grid);
        node.SetGridLayout(kCell, kCells, kCells);
        node.UpdateWorldBounds();

        CDspContext context;
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(1.0f, -0.4f, 0.0f), CMatColor(0.9f, 0.85f, 0.7f));
        context.SetDirectionalLight(sun);
        context.environment = &environment_;
        context.gameTime = time;

        // The surface's waves turn a level of its 8-bit maps' filtering into
        // several: the reference filters them as GPUs do.
        gltest::DrawMirror mirror(reference);
        d3d::test::SetDrawHook(frame_.Device(), [&] {
            mirror.Repeat(frame_.Device());
            ++draws_;
        });
        CDspView& view = *frame_.view;
        view.depthTarget = textures_[3].get();
        view.SetNearFar(1.0f, 1000.0f);
        view.SetPerspective(Camera(), kFieldOfView);
        CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        CScnList list(100, nullptr, nullptr, 0);
        list.Begin(view, time, 0.02f);
        list.maximumViewDistance = 1500.0f;
        list.SetEnvironment(context);
        EXPECT_TRUE(list.AddNode(node, &context));
        list.Prepare();
        for (uint32_t mode : {3u, 6u}) {
            context.renderPass = int32_t(mode);
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        d3d::test::SetDrawHook(frame_.Device(), nullptr);
        view.depthTarget = nullptr;
        return image;
    }

    std::unique_ptr<CMtlWaterTemplate> template_;
    std::unique_ptr<CMtlWater> material_;
    std::unique_ptr<CDspStdTexture> textures_[4];
    CScnRenderEnvironment environment_;
    size_t draws_ = 0;
};

// The mean of one channel over the frame's middle rows in [x0, x1).
double MeanChannel(const CapturedImage& image, uint32_t x0, uint32_t x1, int channel)
{
    double sum = 0;
    size_t n = 0;
    for (uint32_t y = kH / 2 - 20; y < kH / 2 + 20; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            sum += image.Pixel(x, y)[channel];
            ++n;
        }
    }
    return sum / double(n);
}

PICTURE_CHECK_F(ScnWaterFrameTest, MaskThenSurfaceMatchTheReferenceWithFoamInTheShallowsAndColourZeroInTheDeep)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    MakeTextures();
    std::vector<CapturedImage> frames;
    for (float time : {0.0f, 1.0f}) {
        SCOPED_TRACE(time);
        d3d::test::ReferenceRenderer reference(kW, kH);
        reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        reference.Clear(gltest::CLitScene::kBackground, 1.0f);
        draws_ = 0;
        const CapturedImage image = Frame(time, reference);
        EXPECT_EQ(draws_, 2u) << "the mask and the surface";
        EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
        gltest::ExpectLikeReference(image, reference, "water_" + std::to_string(int(time)));
        frames.push_back(image);

        // Captured pixels are B, G, R, A in memory.
        constexpr int kRed = 2, kGreen = 1, kBlue = 0;
        // Foam along the shallow edge turns it towards its near-white colour;
        // a little further in there is none.
        const double shallowRed = MeanChannel(image, 1, 12, kRed);
        const double middleRed = MeanChannel(image, kW * 3 / 10, kW * 4 / 10, kRed);
        EXPECT_GT(shallowRed, 150.0);
        EXPECT_LT(middleRed, 110.0);
        // The deep end is colour 0: opaque, the reflection all but off and
        // no sun highlight at this angle.
        const double deep[3] = {MeanChannel(image, kW * 8 / 10, kW - 1, kRed),
                                MeanChannel(image, kW * 8 / 10, kW - 1, kGreen),
                                MeanChannel(image, kW * 8 / 10, kW - 1, kBlue)};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(deep[c], kDeepColour[c] * 255.0, 6.0) << "channel " << c;
        }
    }
    // The waves moved between the two times.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(d3d::test::CompareImages(frames[1], frames[0], 2, 0.005, ::testing::TempDir(), "water_moved").passed);
}

}  // namespace
