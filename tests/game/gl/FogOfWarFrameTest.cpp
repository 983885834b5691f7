// The fog of war on the OpenGL back end: the fog texture after ten calls
// over two circles, read back and held against the fog's arithmetic (full
// fog after the first clear, 1/60 regained per call, (0.25 x the circle's
// alpha) squared lost under each circle per call).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/dx9/DspTexturesDX9.h"
#include "game/FogOfWar.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/DiskFiles.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

namespace d3d = platform::d3d9;
using Game::Kv::CFogOfWar;
using Game::Kv::SFogCircle;

constexpr uint32_t kCircleSize = 64;
constexpr int kCalls = 10;

// The circle texture's alpha at (u, v): 1 within a quarter of the texture
// from its centre, falling evenly to 0 at the inscribed circle, so that a
// half-texel shift of either side costs far less than the tolerance.
float CircleAlpha(float u, float v)
{
    const float d = std::hypot(u - 0.5f, v - 0.5f);
    return std::clamp((0.5f - d) * 4.0f, 0.0f, 1.0f);
}

// The texture's alpha bytes, rows top down.
std::vector<uint8_t> CircleTexels()
{
    std::vector<uint8_t> alpha;
    for (uint32_t y = 0; y < kCircleSize; ++y) {
        for (uint32_t x = 0; x < kCircleSize; ++x) {
            const float a = CircleAlpha((float(x) + 0.5f) / kCircleSize, (float(y) + 0.5f) / kCircleSize);
            alpha.push_back(uint8_t(std::lround(a * 255.0f)));
        }
    }
    return alpha;
}

std::vector<uint8_t> CircleDds()
{
    tools::d3dx::DdsShape shape;
    shape.width = kCircleSize;
    shape.height = kCircleSize;
    for (uint8_t a : CircleTexels()) {
        const uint8_t texel[4] = {255, 255, 255, a};  // B, G, R, A
        shape.data.insert(shape.data.end(), texel, texel + 4);
    }
    return tools::d3dx::DdsFile(shape);
}

// The circle's alpha as linear filtering with clamped addressing reads it:
// texel centres at (i + 0.5) / size.
float SampledAlpha(const std::vector<uint8_t>& texels, float u, float v)
{
    const float fx = u * kCircleSize - 0.5f;
    const float fy = v * kCircleSize - 0.5f;
    const float x0 = std::floor(fx);
    const float y0 = std::floor(fy);
    const float wx = fx - x0;
    const float wy = fy - y0;
    auto at = [&](float x, float y) {
        const int32_t cx = std::clamp(int32_t(x), 0, int32_t(kCircleSize) - 1);
        const int32_t cy = std::clamp(int32_t(y), 0, int32_t(kCircleSize) - 1);
        return float(texels[size_t(cy) * kCircleSize + size_t(cx)]) / 255.0f;
    };
    const float top = at(x0, y0) * (1.0f - wx) + at(x0 + 1.0f, y0) * wx;
    const float bottom = at(x0, y0 + 1.0f) * (1.0f - wx) + at(x0 + 1.0f, y0 + 1.0f) * wx;
    return top * (1.0f - wy) + bottom * wy;
}

// The fog of one texel after the calls by the arithmetic, on a target that
// keeps whole bytes: every blend's result is stored rounded to 1/255 (left
// unrounded, ten calls of rounding drift up to 13/255 apart where the cut
// and the regrowth nearly cancel).
float ExpectedFog(const std::vector<uint8_t>& texels, uint32_t column, uint32_t row,
                  const std::vector<SFogCircle>& circles, int calls)
{
    const float x = (float(column) + 0.5f) / 512.0f - 1.0f;
    const float y = 1.0f - (float(row) + 0.5f) / 512.0f;
    auto stored = [](float value) { return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f; };
    float fog = 1.0f;
    for (int call = 0; call < calls; ++call) {
        fog = stored(fog + 1.0f / 60.0f);
        for (const SFogCircle& c : circles) {
            const float r = c.radius / 1440.0f;
            const float px = (x - (c.x / 1440.0f - 1.0f)) / r;
            const float py = (y - (1.0f - c.y / 1440.0f)) / r;
            if (std::fabs(px) > 1.0f || std::fabs(py) > 1.0f) {
                continue;
            }
            const float cut = 0.25f * SampledAlpha(texels, (px + 1.0f) * 0.5f, (1.0f - py) * 0.5f);
            fog = stored(fog - cut * cut);
        }
    }
    return fog;
}

class FogOfWarFrameTest : public gltest::LitSceneFixture {
protected:
    void TearDown() override
    {
        LitSceneFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
};

PICTURE_CHECK_F(FogOfWarFrameTest, TenCallsOverTwoCirclesLeaveTheFogOfTheArithmetic)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    folder_ = NewSceneFolder();
    TestWriteDiskFile((folder_ / "fow_circle.dds").string(), CircleDds());
    DspEngine().textures->SetSearchPath(folder_.string(), 2);

    // Apart, so that no texel is cut twice in a call; the second one off
    // centre and smaller, so that swapped axes or scales show.
    const std::vector<SFogCircle> circles = {{1440.0f, 1440.0f, 720.0f}, {600.0f, 2300.0f, 400.0f}};
    CFogOfWar fog;
    ASSERT_TRUE(fog.GetCircleTexture()->IsUsable());
    for (int call = 0; call < kCalls; ++call) {
        ASSERT_TRUE(frame_.display->BeginFrame());
        fog.Render(circles);
        ASSERT_TRUE(frame_.display->EndFrame());
    }
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());

    auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures);
    IDirect3DSurface9* surface = textures->GetSurface(fog.GetTexture()->GetId());
    ASSERT_NE(surface, nullptr);
    d3d::test::CapturedImage image;
    const HRESULT captured = d3d::test::CaptureSurface(frame_.Device(), surface, image);
    surface->Release();
    ASSERT_EQ(captured, D3D_OK);
    ASSERT_EQ(image.width, 1024u);
    ASSERT_EQ(image.height, 1024u);
    ASSERT_EQ(image.bytesPerPixel, 4u);

    // 1/255 a call; the small addition keeps a difference of exactly that
    // inside in single precision.
    const float tolerance = float(kCalls) / 255.0f + 1e-5f;
    const std::vector<uint8_t> texels = CircleTexels();
    float largest = 0.0f;
    uint32_t beyond = 0;
    uint32_t cleared = 0;
    for (uint32_t row = 0; row < image.height; ++row) {
        for (uint32_t column = 0; column < image.width; ++column) {
            const float actual = float(image.Pixel(column, row)[3]) / 255.0f;
            const float expected = ExpectedFog(texels, column, row, circles, kCalls);
            const float difference = std::fabs(actual - expected);
            largest = std::max(largest, difference);
            if (difference > tolerance && beyond++ < 5) {
                ADD_FAILURE() << "texel (" << column << ", " << row << "): " << actual << ", the arithmetic "
                              << expected;
            }
            cleared += expected < 0.9f ? 1 : 0;
            // Only the alpha channel is written: the colour stays the clear's black.
            ASSERT_EQ(image.Pixel(column, row)[0] | image.Pixel(column, row)[1] | image.Pixel(column, row)[2], 0)
                << column << ", " << row;
        }
    }
    EXPECT_EQ(beyond, 0u) << d3d::test::kPictureMismatch << ": largest difference " << largest * 255.0f << "/255";
    // Both circles left a clearing of some size.
    EXPECT_GT(cleared, 30000u);
    const float centre = 1.0f - 0.0625f - float(kCalls - 1) * (0.0625f - 1.0f / 60.0f);
    EXPECT_NEAR(float(image.Pixel(512, 512)[3]) / 255.0f, centre, tolerance);
    EXPECT_EQ(image.Pixel(1000, 40)[3], 255) << "full fog far from the circles";
}

}  // namespace
