// The filters drawn through OpenGL (llvmpipe) over a test frame of uneven
// colours, each against a reference computed from the source frame as the
// device computes it (8-bit targets between passes, 8-bit texels filtered
// in fixed point), within the frame tests' thresholds; the
// overlay particles and slides against the reference renderer repeating
// their draws.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspTexture.h"
#include "display/DspEngine.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "display/dx9/DspTexturesDX9.h"
#include "display/postfx/DspPostEffectFilters.h"
#include "display/postfx/DspPostEffectRecord.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "display/postfx/DspPostEffectSprites.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/shader/ShaderSampler.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/display/postfx/PostFxTestSupport.h"
#include "tests/platform/d3d9/gl/scene/GLLitScene.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/ToolPostEffectFiles.h"

namespace {

namespace d3d = platform::d3d9;
namespace sh = platform::d3d9::shader;
using Vec4 = std::array<float, 4>;

// Both sides halve evenly to the 160 x 90 targets of the glow and the blur, and divide evenly into
// the 40 x 30 cells of TestFrame. The half-texel sums in the references below rely on that exact
// ratio of two.
constexpr uint32_t kWidth = 320, kHeight = 180;

// Texels as floats, rows top down, R, G, B, A.
class CImage : public sh::TexelSource {
public:
    // The vector fills itself with zeros, so a new image is transparent black until its texels are
    // set. The width is widened before the product so that the count is formed in size_t.
    CImage(unsigned width, unsigned height) : width(width), height(height), texels(size_t(width) * height) {}
    sh::SamplerType Type() const override { return sh::Sampler2D; }
    unsigned LevelCount() const override { return 1; }
    void LevelSize(unsigned, unsigned& w, unsigned& h, unsigned& d) const override
    {
        w = width;
        h = height;
        d = 1;
    }
    // The level, the face and the slice are ignored, as there is one level of one flat image.
    // Nothing checks x and y here: they must already be wrapped or clamped into the image. The 16
    // bytes are the four floats of a Vec4.
    void Fetch(unsigned, unsigned, unsigned x, unsigned y, unsigned, float rgba[4]) const override
    {
        std::memcpy(rgba, texels[size_t(y) * width + x].data(), 16);
    }
    Vec4& At(unsigned x, unsigned y) { return texels[size_t(y) * width + x]; }
    // Every image here is an 8-bit texture or target on the device, which
    // filters those in fixed point: float weights differ by a level at
    // times, and a chain of passes gathers those levels.
    Vec4 Sample(float u, float v, sh::TextureFilter filter, sh::TextureAddress address) const
    {
        sh::SamplerSettings s;
        // One filter serves both magnifying and minifying, so a reference doesn't depend on which
        // of the two the sampler would pick for a given scale.
        s.magFilter = s.minFilter = filter;
        s.addressU = s.addressV = s.addressW = address;
        s.roundFiltered = true;
        const float coord[4] = {u, v, 0, 0};
        Vec4 out{};
        sh::SampleTexture(*this, s, coord, 0.0f, out.data());
        return out;
    }
    // What an 8-bit target keeps.
    void Quantise()
    {
        // Alpha is rounded along with the colours. For example 0.5 becomes 127.5, rounds up to 128
        // and is kept as 128 / 255 = 0.50196, while a sum of 1.2 is cut to 1. Bgra depends on this
        // clamp.
        for (Vec4& t : texels)
            for (float& c : t)
                c = std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f) / 255.0f;
    }

    unsigned width, height;
    std::vector<Vec4> texels;
};

// Uneven colours: gradients, a checker and bright patches.
CImage TestFrame()
{
    CImage image(kWidth, kHeight);
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            // Cells of 40 x 30 pixels are bright along diagonals: cell (0, 0) and cell (2, 1) give
            // a sum divisible by 3, while cell (1, 0) does not.
            const bool bright = ((x / 40) + (y / 30)) % 3 == 0;
            // Each channel is a whole level over 255, so the image survives the upload unchanged
            // and needs no Quantise. Red climbs by 7 levels a pixel and wraps, from 255 at (36, 1)
            // to 6 at (37, 1), which makes a sampling error of one texel plain to see.
            image.At(x, y) = {float((x * 7 + y * 3) % 256) / 255.0f, float((y * 11 + x / 3) % 256) / 255.0f,
                              bright ? 250.0f / 255.0f : float(40 + (x ^ y) % 120) / 255.0f,
                              float(255 - (x + y) % 97) / 255.0f};
        }
    }
    return image;
}

// Uneven but smooth colours with bright areas: the glow's extract taps fall
// on texel edges (k = 1.25 texels of the half-size target after the
// frame's half texel), where a rasteriser may take either texel, so
// neighbouring texels may differ only a little.
CImage SmoothFrame()
{
    CImage image(kWidth, kHeight);
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            const float fx = float(x), fy = float(y);
            // The steepest slopes stay near two levels a texel: red changes by at most 0.45 *
            // 0.017 * 255 = 1.95 along x, green by 2.2 along y. Taking the neighbouring texel
            // therefore costs little. Higher frequencies here would bring the rounding of the
            // extract taps into the comparison.
            image.At(x, y) = {0.55f + 0.45f * std::sin(fx * 0.017f + fy * 0.011f),
                              0.5f + 0.45f * std::sin(fx * 0.009f - fy * 0.019f + 1.0f),
                              0.5f + 0.48f * std::cos(fx * 0.007f + fy * 0.015f), 1.0f - 0.3f * fx / kWidth};
        }
    }
    // The sines give values between levels. The device gets them rounded through Bgra, so the
    // reference has to start from the same rounded values.
    image.Quantise();
    return image;
}

// An image of another shape for layers and masks.
CImage Pattern(unsigned width, unsigned height, unsigned seed)
{
    // The seed changes the slopes of red, green and alpha and the phase of the blue checker, so
    // two layers with different seeds can't be swapped unnoticed. Values are whole levels, as in
    // TestFrame.
    CImage image(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            image.At(x, y) = {float((x * (13 + seed) + y * 5) % 256) / 255.0f,
                              float((y * (7 + seed) + x * 3) % 256) / 255.0f, float(((x / 4 + y / 4 + seed) % 2) * 200) / 255.0f,
                              float((x * 9 + y * (3 + seed)) % 256) / 255.0f};
    return image;
}

// Packs rows without padding in the byte order of A8R8G8B8 in little-endian memory: blue, green,
// red, alpha. Values must lie within 0 to 1, because nothing is clamped here: 1.2 would give 306
// and wrap to 50 in a byte. The references end with Quantise for that reason.
std::vector<uint8_t> Bgra(const CImage& image)
{
    std::vector<uint8_t> bytes(image.texels.size() * 4);
    for (size_t i = 0; i < image.texels.size(); ++i) {
        const Vec4& t = image.texels[i];
        bytes[i * 4 + 0] = uint8_t(std::lround(t[2] * 255.0f));
        bytes[i * 4 + 1] = uint8_t(std::lround(t[1] * 255.0f));
        bytes[i * 4 + 2] = uint8_t(std::lround(t[0] * 255.0f));
        bytes[i * 4 + 3] = uint8_t(std::lround(t[3] * 255.0f));
    }
    return bytes;
}

// A managed texture holding the image.
std::unique_ptr<CDspStdTexture> TextureOf(const CImage& image)
{
    auto texture = std::make_unique<CDspStdTexture>(image.width, image.height, 0, 0);
    SDspTextureLock lock;
    if (texture->Lock(lock)) {
        const std::vector<uint8_t> bytes = Bgra(image);
        // Rows are copied one at a time because the pitch of the locked texture may be larger than
        // the packed width * 4 bytes of the source.
        for (unsigned y = 0; y < image.height; ++y)
            std::memcpy(static_cast<uint8_t*>(lock.bits) + size_t(y) * size_t(lock.pitch), &bytes[size_t(y) * image.width * 4],
                        image.width * 4);
        texture->Unlock();
    }
    return texture;
}

// Runs effects on a real device and captures what they leave. The derived fixtures add the
// expected picture, either computed per pixel from the frame or drawn again by the reference
// renderer.
class PostEffectFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is prepared before the display is made on it. The result is kept in made_
        // rather than asserted, and each test hands it to GL_REQUIRE_CONTEXT before it touches the
        // device.
        gltest::PrepareSceneEngine(true);
        made_ = frame_.Make(kWidth, kHeight);
    }
    void TearDown() override
    {
        // Textures go first, then the handlers, then the display, and the engine last, so that
        // nothing is released after the things it was made with.
        source_.reset();
        kept_.clear();
        // The casts give the braced list one element type, without which the loop would not
        // compile. A test uses some of these handlers and not others, so a slot may hold null and
        // is skipped.
        for (auto* h : {static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectGlowHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectBlurHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectColorMatrixHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectGammaRampHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectOverlayHandler>::Peek()),
                        static_cast<CDspMaterialHandler*>(TDspHandlerSlot<CDspPostEffectSlideShowHandler>::Peek())}) {
            if (h)
                h->Release();
        }
        frame_.Release();
        gltest::ClearSceneEngine();
    }

    // The frame into render target 0 and into the source copy, the effect
    // run as the view runs it, render target 0 captured.
    d3d::test::CapturedImage Run(const CImage& frame, CDspPostEffect& effect) { return Run(frame, {&effect}); }
    // With `afterDraw` called after every draw of the effects.
    d3d::test::CapturedImage Run(const CImage& frame, const std::vector<CDspPostEffect*>& effects,
                                 const std::function<void(IDirect3DDevice9*)>& afterDraw = nullptr)
    {
        IDirect3DDevice9* device = frame_.Device();
        // Made anew for each run with the size of the render target, so that a texel of the source
        // matches a pixel of the target and the frame can be copied between them unscaled.
        source_ = std::make_unique<CDspRendertargetTexture>(kWidth, kHeight, 0, false, false);
        IDirect3DSurface9* staging = nullptr;
        // UpdateSurface reads from system memory and converts no formats, so the staging surface
        // has to be in that pool and in the layout that Bgra writes.
        EXPECT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                              &staging, nullptr));
        D3DLOCKED_RECT locked{};
        staging->LockRect(&locked, nullptr, 0);
        const std::vector<uint8_t> bytes = Bgra(frame);
        for (unsigned y = 0; y < kHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), &bytes[size_t(y) * kWidth * 4],
                        kWidth * 4);
        staging->UnlockRect();
        // The frame is opened before the view, and the two are closed in the opposite order after
        // the capture.
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(frame_.view->Begin(1, true, true));
        IDirect3DSurface9* target = nullptr;
        // Fetched once the view has begun, so this is the target the view draws to. The call adds
        // a reference, which is given back at the end of the run.
        device->GetRenderTarget(0, &target);
        IDirect3DSurface9* copy = static_cast<CDspTexturesDX9*>(DspTextures())->GetSurface(source_->GetId());
        // Target and source start out the same: an effect that blends finds the frame beneath its
        // draw, and one that samples reads the same frame from the copy. The references use a
        // single frame for both roles.
        EXPECT_EQ(D3D_OK, device->UpdateSurface(staging, nullptr, target, nullptr));
        EXPECT_EQ(D3D_OK, device->UpdateSurface(staging, nullptr, copy, nullptr));
        copy->Release();
        staging->Release();

        // The states the view's pass sets before its effects.
        CDspRenderStateCacheDX9& states = *DspEngine().renderStateCache;
        states.SetBlendMode(0, 0, 0.5f);
        states.SetCullMode(0);
        states.SetDepthMode(6);
        states.SetColorWriteMask(15);
        d3d::test::CapturedImage image;
        if (afterDraw)
            d3d::test::SetDrawHook(device, [device, &afterDraw] { afterDraw(device); });
        // Prepare and Render alternate effect by effect instead of running as two separate loops,
        // because the Prepare of a later effect must already read the picture its predecessor left
        // in the source.
        for (size_t i = 0; i < effects.size(); ++i) {
            effects[i]->Prepare(source_.get(), 1.0f / kWidth, 1.0f / kHeight);
            // Prepare may leave one of the effect's own smaller targets bound. Binding the frame's
            // target again also resets the viewport to its full size; otherwise Render could draw
            // into the wrong surface or a part of it.
            device->SetRenderTarget(0, target);
            effects[i]->Render(source_.get(), 1.0f / kWidth, 1.0f / kHeight);
            // No copy follows the last effect, as nothing reads it: a list of three copies twice,
            // a single effect never.
            if (i + 1 < effects.size()) {
                // Every effect reads the result of the ones before it.
                IDirect3DSurface9* next = static_cast<CDspTexturesDX9*>(DspTextures())->GetSurface(source_->GetId());
                // Both surfaces have the same size, so point filtering copies texel for texel and
                // adds no rounding of its own to the chain.
                EXPECT_EQ(D3D_OK, device->StretchRect(target, nullptr, next, nullptr, D3DTEXF_POINT));
                next->Release();
            }
        }
        // The hook holds a reference to this call's afterDraw, so it has to be gone before the
        // function returns. Removing it ahead of the capture also keeps the callback to the draws
        // of the effects.
        d3d::test::SetDrawHook(device, nullptr);
        // Captured while the view is still open, before its End can do more work on the target.
        EXPECT_EQ(D3D_OK, d3d::test::CaptureRenderTarget(device, image));
        if (std::getenv("POSTFX_DEBUG"))
            for (const std::string& line : d3d::test::CallLog(device))
                std::printf("%s\n", line.c_str());
        frame_.view->End(nullptr, true);
        frame_.display->EndFrame();
        target->Release();
        // Checked after the view and the frame have ended, so errors from closing them count as
        // well as those of the effects.
        EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
        return image;
    }

    void ExpectLike(const d3d::test::CapturedImage& actual, const CImage& reference, const char* name)
    {
        // A size mismatch leaves this function before any pixel is compared, since the expected
        // bytes are packed for exactly kWidth x kHeight. The calling test itself goes on.
        ASSERT_EQ(kWidth, actual.width);
        ASSERT_EQ(kHeight, actual.height);
        // Copying the captured image brings over its size and remaining fields, so the two differ
        // in their bytes alone.
        d3d::test::CapturedImage expected = actual;
        expected.bytes = Bgra(reference);
        if (std::getenv("POSTFX_DEBUG"))
            for (unsigned x : {0u, 1u, 100u, 200u})
                std::printf("pixel %u,40 actual %d %d %d %d expected %d %d %d %d\n", x, actual.Pixel(x, 40)[0],
                            actual.Pixel(x, 40)[1], actual.Pixel(x, 40)[2], actual.Pixel(x, 40)[3],
                            expected.Pixel(x, 40)[0], expected.Pixel(x, 40)[1], expected.Pixel(x, 40)[2],
                            expected.Pixel(x, 40)[3]);
        // Passing doesn't mean equal: a largest difference and a share of pixels more than one
        // level off are both allowed. The message below prints the two measured values, which
        // tells a single stray pixel from a broad shift.
        const auto comparison = d3d::test::CompareImages(actual, expected, gltest::kMaxDifference,
                                                         gltest::kMaxShareBeyondOne, ::testing::TempDir(), name);
        EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference
                                       << " share " << comparison.shareBeyondOne;
    }

    CDspStdTexture* Keep(std::unique_ptr<CDspStdTexture> texture)
    {
        kept_.push_back(std::move(texture));
        return kept_.back().get();
    }

    gltest::CFrameDisplay frame_;
    bool made_ = false;
    // Held by the fixture so that it outlives Run. It is replaced by the next run and dropped in
    // TearDown ahead of the display.
    std::unique_ptr<CDspRendertargetTexture> source_;
    std::vector<std::unique_ptr<CDspStdTexture>> kept_;
};

// The three filters with their settings and their references: each
// reference takes the frame the filter reads and gives the frame it leaves.
class PostEffectFilters : public PostEffectFrame {
protected:
    std::unique_ptr<CDspPostEffectGlow> Glow()
    {
        // The settings go through the tools' record and the effect's own reader, so the test
        // covers what a file would give. Values set on the object afterwards, such as the
        // intensity, are not part of the record.
        tool::SPfxGlow record;
        record.passes = 2;
        record.preset = 1;
        record.width = kWidth / 2;
        record.height = kHeight / 2;
        std::memcpy(record.colour, kGlowColour, 16);
        // The three thresholds differ so that channels taken in the wrong order change the
        // picture.
        record.thresholds[0] = 0.5f;
        record.thresholds[1] = 0.6f;
        record.thresholds[2] = 0.7f;
        auto glow = postfxtest::ReadKind<CDspPostEffectGlow>(tool::kPfxGlow, record);
        EXPECT_NE(nullptr, glow);
        if (glow)
            glow->intensity = 0.9f;
        return glow;
    }
    CImage GlowReference(const CImage& frame, const CDspPostEffectGlow& glow) const
    {
        const unsigned w = glow.width, h = glow.height;
        float scale[4], bias[4];
        // Scale, bias and both sets of taps come from the effect itself. The reference therefore
        // checks how they are applied in the passes; a wrong table would show up alike on both
        // sides and pass.
        glow.ThresholdConstants(scale, bias);
        CImage b(w, h);
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                // Direct3D 9 puts pixel centres on whole coordinates, so texel x of the target
                // sits at x / w, and half a frame texel moves it to a texel centre. For x = 10: 10
                // / 160 + 0.5 / 320 = 20.5 / 320, the middle of frame texel 20.
                const float u = float(x) / w + 0.5f / kWidth, v = float(y) / h + 0.5f / kHeight;
                float sum[3] = {0, 0, 0};
                // The first two numbers of a tap are offsets in texture coordinates, used without
                // scaling, and the fourth is its weight.
                for (const auto& tap : glow.extractTaps) {
                    const Vec4 t =
                        frame.Sample(u + tap[0], v + tap[1], sh::TextureFilter::Point, sh::TextureAddress::Clamp);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += tap[3] * t[size_t(c)];
                }
                // One factor taken from the strongest channel scales all three, so the hue of a
                // bright spot is kept. With a scale of 2 and a bias of -1, a sum of 0.75 gives
                // 0.5, and that channel leaves as 0.75 * 0.5 * 1.4 = 0.525.
                float largest = 0.0f;
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, std::clamp(sum[c] * scale[c] + bias[c], 0.0f, 1.0f));
                b.At(x, y) = {sum[0] * largest * 1.4f, sum[1] * largest * 1.4f, sum[2] * largest * 1.4f, 1.0f};
            }
        }
        // The blur reads this from an 8-bit target, so rounding and the cut at 1 must happen here.
        // Carrying the floats on would drift from the device with each pass.
        b.Quantise();
        CImage a(w, h);
        for (uint32_t pass = 0; pass < glow.passCount; ++pass) {
            // The two targets take turns: even passes read b and write a, odd passes the reverse.
            // The result is gathered in a separate image, so no tap reads a texel already blurred
            // in the same pass.
            const CImage& from = pass % 2 == 0 ? b : a;
            CImage to(w, h);
            for (unsigned y = 0; y < h; ++y) {
                for (unsigned x = 0; x < w; ++x) {
                    // The half texel is now that of the small target, since the source has the
                    // same size: a tap with no offset lands on a texel centre, and linear
                    // filtering returns that texel unmixed.
                    const float u = float(x) / w + 0.5f / w, v = float(y) / h + 0.5f / h;
                    Vec4 sum{0, 0, 0, 1};
                    for (const auto& tap : glow.blurTaps) {
                        const Vec4 t =
                            from.Sample(u + tap[0], v + tap[1], sh::TextureFilter::Linear, sh::TextureAddress::Clamp);
                        for (size_t c = 0; c < 3; ++c)
                            sum[c] += tap[3] * t[c];
                    }
                    to.At(x, y) = sum;
                }
            }
            to.Quantise();
            (pass % 2 == 0 ? a : b) = to;
        }
        // After an odd number of passes the result lies in a, after an even number in b. Two
        // passes go b to a to b. With no passes the extract itself in b would be used.
        const CImage& last = glow.passCount % 2 == 1 ? a : b;
        // Additive: the last target times the colour weighted by its alpha.
        const float alpha = kGlowColour[3] * glow.intensity;
        CImage expected(kWidth, kHeight);
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                // Half a small texel is subtracted here. Pixel 10 reads 10 / 320 - 0.5 / 160 = 4.5
                // / 160, the centre of texel 4, and pixel 11 falls midway between texels 4 and 5.
                // Pixel 0 lands outside and is clamped to the edge.
                const Vec4 t = last.Sample(float(x) / kWidth - 0.5f / w, float(y) / kHeight - 0.5f / h,
                                           sh::TextureFilter::Linear, sh::TextureAddress::Clamp);
                const Vec4 c = frame.texels[size_t(y) * kWidth + x];
                Vec4& out = expected.At(x, y);
                // The glow's share is clamped before it is added, as a shader's output to an 8-bit
                // target is, and the sum is cut by the final Quantise. The weight is 0.7 * 0.9 =
                // 0.63, so a full red texel adds 0.63.
                for (size_t i = 0; i < 3; ++i)
                    out[i] = c[i] + std::clamp(t[i] * kGlowColour[i] * alpha, 0.0f, 1.0f);
                out[3] = c[3];
            }
        }
        expected.Quantise();
        return expected;
    }

    std::unique_ptr<CDspPostEffectColorMatrix> ColourMatrix()
    {
        tool::SPfxColorMatrix record;
        std::memcpy(record.desaturation, kDesaturation, 16);
        std::memcpy(record.contrast, kContrast, 16);
        std::memcpy(record.brightness, kBrightness, 16);
        record.layers = true;
        // Each layer has its own numbers, the last with a negative one, so that mixed-up layers or
        // a lost sign would show. Layer 1 alone is not tiled, and the reference has to choose its
        // address mode by the same test.
        const float params[3][4] = {{2, 1.5f, 0.05f, 0.3f}, {1, 3, 0.1f, 2.0f}, {4, 4, 0.02f, -1.0f}};
        for (int l = 0; l < 3; ++l) {
            std::memcpy(record.layer[l].params, params[l], 16);
            record.layer[l].tile = l != 1;
        }
        auto matrix = postfxtest::ReadKind<CDspPostEffectColorMatrix>(tool::kPfxColorMatrix, record);
        EXPECT_NE(nullptr, matrix);
        if (matrix) {
            // The textures are set on the object directly, made from the same images the reference
            // samples. Layer l of the effect must stay paired with layers_[l].
            for (int l = 0; l < 3; ++l)
                matrix->layers[l].texture = TextureOf(layers_[l]);
            // A time other than zero makes the scrolling part of the picture. It must be set
            // before the reference runs, which asks this same object for its layer constants.
            matrix->localTime = 3.0f;
            matrix->intensity = 0.8f;
        }
        return matrix;
    }
    CImage ColourMatrixReference(const CImage& frame, const CDspPostEffectColorMatrix& matrix) const
    {
        CImage expected(kWidth, kHeight);
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                const float u = float(x) / kWidth, v = float(y) / kHeight;
                float m[3] = {0, 0, 0};
                for (int l = 0; l < 3; ++l) {
                    float offset[4];
                    // The effect supplies the constant; it is used as a scale in the first two
                    // numbers and a shift in the last two. As with the glow, the reference checks
                    // its use, not its derivation.
                    matrix.LayerConstant(uint32_t(l), offset);
                    const Vec4 t = layers_[l].Sample(u * offset[0] + offset[2], v * offset[1] + offset[3],
                                                     sh::TextureFilter::Linear,
                                                     l != 1 ? sh::TextureAddress::Wrap : sh::TextureAddress::Clamp);
                    for (int c = 0; c < 3; ++c)
                        m[c] += t[size_t(c)];
                }
                // The mean of the layers is a set of three controls rather than a colour: red
                // steers the contrast, green the brightness and blue the desaturation at this
                // pixel.
                for (float& c : m)
                    c /= 3.0f;
                const Vec4 c = frame.texels[size_t(y) * kWidth + x];
                Vec4 s;
                // Contrast pushes values away from 0.5 or, when negative, towards it. Red at 0.7
                // with m[0] = m[1] = 0.5 gives 0.7 + 0.2 * 0.5 * 0.5 + 0.1 * 0.5 = 0.8. Alpha goes
                // through the same step.
                for (size_t i = 0; i < 4; ++i)
                    s[i] = c[i] + (c[i] - 0.5f) * kContrast[i] * m[0] + kBrightness[i] * m[1];
                // The grey is the plain mean of the adjusted colours, before any clamp. Clamping s
                // first would change the result wherever the contrast leaves the range of 0 to 1.
                const float g = (s[0] + s[1] + s[2]) / 3.0f;
                Vec4& out = expected.At(x, y);
                for (size_t i = 0; i < 3; ++i) {
                    const float adjusted = s[i] + kDesaturation[i] * m[2] * (g - s[i]);
                    out[i] = c[i] + matrix.intensity * (adjusted - c[i]);
                }
                // Alpha takes the adjusted value in full: the intensity blends red, green and blue
                // alone.
                out[3] = s[3];
            }
        }
        expected.Quantise();
        return expected;
    }

    std::unique_ptr<CDspPostEffectGammaRamp> GammaRamp(const CImage& gradient)
    {
        tool::SPfxGammaRamp record;
        std::memcpy(record.strength, kStrength, 16);
        auto ramp = postfxtest::ReadKind<CDspPostEffectGammaRamp>(tool::kPfxGammaRamp, record);
        EXPECT_NE(nullptr, ramp);
        if (ramp) {
            // The caller must pass the same image to GammaRampReference, because the reference
            // can't read it back from the effect.
            ramp->gradient = TextureOf(gradient);
            ramp->intensity = 0.75f;
        }
        return ramp;
    }
    CImage GammaRampReference(const CImage& frame, const CDspPostEffectGammaRamp& ramp, const CImage& gradient) const
    {
        CImage expected(kWidth, kHeight);
        // The fourth strength scales the three others: 0.9 * 0.75 = 0.675 here.
        const float k = kStrength[3] * ramp.intensity;
        for (size_t i = 0; i < expected.texels.size(); ++i) {
            const Vec4 c = frame.texels[i];
            Vec4& out = expected.texels[i];
            for (size_t ch = 0; ch < 3; ++ch) {
                // Each channel is its own coordinate, with no half-texel shift. In gradient_, 0.5
                // falls between texels 31 and 32, where red is 96 and 128, so the lookup gives
                // about 112 / 255 = 0.44. Clamping lets the single row answer for v = 0.
                const Vec4 m = gradient.Sample(c[ch], 0.0f, sh::TextureFilter::Linear, sh::TextureAddress::Clamp);
                // Moves the channel part of the way to its looked-up value: red at 0.5 with a
                // lookup of 0.44 becomes 0.5 + 0.675 * (0.44 - 0.5) = 0.46.
                out[ch] = c[ch] + k * kStrength[ch] * (m[ch] - c[ch]);
            }
            out[3] = c[3];  // red, green and blue written only
        }
        expected.Quantise();
        return expected;
    }

    std::unique_ptr<CDspPostEffectBlur> Blur()
    {
        tool::SPfxBlur record;
        // The reference models a single blur pass, so this has to stay 0 unless BlurReference
        // learns to repeat it.
        record.extraPasses = 0;
        record.width = kWidth / 2;
        record.height = kHeight / 2;
        record.directional = true;
        record.angle = 0.6f;
        auto blur = postfxtest::ReadKind<CDspPostEffectBlur>(tool::kPfxBlur, record);
        EXPECT_NE(nullptr, blur);
        if (blur) {
            blur->mask = TextureOf(mask_);
            blur->intensity = 0.9f;
        }
        return blur;
    }
    CImage BlurReference(const CImage& frame, const CDspPostEffectBlur& blur) const
    {
        // The first pass into B: point samples of the frame around each texel.
        CImage blurred(blur.width, blur.height);
        for (unsigned y = 0; y < blur.height; ++y) {
            for (unsigned x = 0; x < blur.width; ++x) {
                // The same mapping as in the glow's extract: a texel of the half-size target is
                // centred on every second texel of the frame.
                const float u = float(x) / blur.width + 0.5f / kWidth, v = float(y) / blur.height + 0.5f / kHeight;
                Vec4 sum{0, 0, 0, 1};
                // These offsets are in frame texels and are divided by the frame's size, unlike
                // the glow's, which are already texture coordinates.
                for (const auto& tap : blur.taps) {
                    const Vec4 t = frame.Sample(u + tap[0] / kWidth, v + tap[1] / kHeight, sh::TextureFilter::Point,
                                                sh::TextureAddress::Clamp);
                    for (size_t c = 0; c < 3; ++c)
                        sum[c] += tap[3] * t[c];
                }
                blurred.At(x, y) = sum;
            }
        }
        blurred.Quantise();
        CImage expected(kWidth, kHeight);
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                const float u = float(x) / kWidth, v = float(y) / kHeight;
                // Half a small texel is added, where the glow subtracts it: pixel 10 reads 11 /
                // 320 = 5.5 / 160, the centre of texel 5 instead of texel 4. The two signs follow
                // two different draws and must not be made alike.
                const Vec4 b = blurred.Sample(u + 0.5f / blur.width, v + 0.5f / blur.height, sh::TextureFilter::Linear,
                                              sh::TextureAddress::Clamp);
                // The mask's alpha decides how much of the blur shows. The small mask is stretched
                // over the whole frame, so it is filtered linearly. An alpha of 0.5 gives 0.45, a
                // mix of 45% blur and 55% frame.
                const float a =
                    mask_.Sample(u, v, sh::TextureFilter::Linear, sh::TextureAddress::Clamp)[3] * blur.intensity;
                const Vec4 c = frame.texels[size_t(y) * kWidth + x];
                Vec4& out = expected.At(x, y);
                for (size_t i = 0; i < 3; ++i)
                    out[i] = b[i] * a + c[i] * (1.0f - a);
                out[3] = c[3];
            }
        }
        expected.Quantise();
        return expected;
    }

    // These go both into the records and into the references, so the two sides can't drift apart.
    // Channels differ from each other, and the negative entries cover the inverse direction of
    // contrast and brightness.
    static constexpr float kDesaturation[4] = {0.7f, 0.4f, 0.9f, 0};
    static constexpr float kContrast[4] = {0.5f, -0.3f, 0.8f, 0.2f};
    static constexpr float kBrightness[4] = {0.1f, -0.05f, 0.15f, 0.0f};
    static constexpr float kStrength[4] = {1.0f, 0.6f, 0.3f, 0.9f};
    static constexpr float kGlowColour[4] = {1.0f, 0.8f, 0.6f, 0.7f};
    // Square, tall and wide shapes, so that exchanged width and height or exchanged layers alter
    // the picture.
    const CImage layers_[3] = {Pattern(32, 32, 1), Pattern(16, 64, 2), Pattern(64, 16, 3)};
    const CImage mask_ = Pattern(40, 24, 4);
    // Eight steps per channel, each channel its own stairs.
    const CImage gradient_ = [] {
        CImage gradient(64, 1);
        // Red rises by 32 a step up to 224, green falls by 30 down to 45, and blue alternates
        // between 40 and 220. These are whole levels, so no Quantise is needed.
        for (unsigned x = 0; x < 64; ++x)
            gradient.At(x, 0) = {float((x / 8) * 32) / 255.0f, float(255 - (x / 8) * 30) / 255.0f,
                                 float(((x / 8) % 2) * 180 + 40) / 255.0f, 1.0f};
        return gradient;
    }();
    // A smooth curve per channel: a chain does not amplify the last bit.
    const CImage smooth_ = [] {
        CImage gradient(64, 1);
        for (unsigned x = 0; x < 64; ++x) {
            const float t = float(x) / 63.0f;
            // Green is the steepest, with a slope of 1.5 at its end, so an input off by one level
            // stays within about 1.5 levels. In the stepped gradient blue jumps 180 levels within
            // one texel, some 4 input levels, which would turn one level into 45.
            gradient.At(x, 0) = {0.2f + 0.6f * t, 0.5f * t * (1.0f + t), 1.0f - 0.5f * t, 1.0f};
        }
        gradient.Quantise();
        return gradient;
    }();
};

// The extract's edge taps may read either texel, and its threshold scale (up
// to 1 / (1 - 0.7)) magnifies the last bit of the sum: a frame whose
// neighbouring texels differ little.
PICTURE_CHECK_F(PostEffectFilters, GlowOfTwoPassesIntoHalfSizeTargets)
{
    GL_REQUIRE_CONTEXT(made_);
    auto glow = Glow();
    ASSERT_NE(nullptr, glow);
    const CImage frame = SmoothFrame();
    ExpectLike(Run(frame, *glow), GlowReference(frame, *glow), "postfx_glow");
}

PICTURE_CHECK_F(PostEffectFilters, ColourMatrixWithThreeScrollingLayers)
{
    GL_REQUIRE_CONTEXT(made_);
    auto matrix = ColourMatrix();
    ASSERT_NE(nullptr, matrix);
    const CImage frame = TestFrame();
    ExpectLike(Run(frame, *matrix), ColourMatrixReference(frame, *matrix), "postfx_colour_matrix");
}

PICTURE_CHECK_F(PostEffectFilters, GammaRampWithASteppedGradient)
{
    GL_REQUIRE_CONTEXT(made_);
    auto ramp = GammaRamp(gradient_);
    ASSERT_NE(nullptr, ramp);
    const CImage frame = TestFrame();
    ExpectLike(Run(frame, *ramp), GammaRampReference(frame, *ramp, gradient_), "postfx_gamma_ramp");
}

PICTURE_CHECK_F(PostEffectFilters, DirectionalMaskedBlur)
{
    GL_REQUIRE_CONTEXT(made_);
    auto blur = Blur();
    ASSERT_NE(nullptr, blur);
    const CImage frame = TestFrame();
    ExpectLike(Run(frame, *blur), BlurReference(frame, *blur), "postfx_blur");
}

// In one list, each reading what the ones before it left. The glow stays
// out: its magnified last bits, passed through three more filters, go
// beyond the frame thresholds.
PICTURE_CHECK_F(PostEffectFilters, TheFiltersInOneListAgainstTheChainOfReferences)
{
    GL_REQUIRE_CONTEXT(made_);
    auto matrix = ColourMatrix();
    auto ramp = GammaRamp(smooth_);
    auto blur = Blur();
    ASSERT_TRUE(matrix && ramp && blur);
    // Set before both the run and the reference, which reads the intensity from the object, so the
    // two follow the lower value together.
    matrix->intensity = 0.4f;
    const CImage frame = TestFrame();
    // The order of this list must match the nesting of the references below, innermost first:
    // matrix, then ramp, then blur. The filters don't commute, so another order gives another
    // picture.
    const d3d::test::CapturedImage image = Run(frame, {matrix.get(), ramp.get(), blur.get()});
    const CImage expected =
        BlurReference(GammaRampReference(ColourMatrixReference(frame, *matrix), *ramp, smooth_), *blur);
    ExpectLike(image, expected, "postfx_chain");
}

// The sprite effects over the test frame against the reference renderer
// repeating each of their draws from the frame the device holds, filtering
// 8-bit texels as GPUs do.
class PostEffectSprites : public PostEffectFrame {
protected:
    d3d::test::CapturedImage RunMirrored(const CImage& frame, CDspPostEffect& effect)
    {
        // Lines up the reference's sample points with the share of the half-pixel shift that the
        // GL backend applies: a full share needs no offset, none at all would need 0.5.
        reference_.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        // The reference has to hold the frame before the first mirrored draw, because blending and
        // refraction build on what is already there.
        reference_.Load(Bgra(frame), 1.0f);
        gltest::DrawMirror mirror(reference_);
        // The mirror repeats each draw right after the device makes it, while its states are still
        // set. When this returns, reference_ holds the expected picture for ExpectLikeReference.
        return Run(frame, {&effect}, [&](IDirect3DDevice9* device) { mirror.Repeat(device); });
    }

    // Pixels that differ from the frame by more than a level.
    static size_t Changed(const d3d::test::CapturedImage& image, const CImage& frame)
    {
        const std::vector<uint8_t> before = Bgra(frame);
        size_t changed = 0;
        // A pixel counts once however many of its channels differ, and alpha is left out. The
        // tests use the count to show that something was drawn: two untouched frames would also
        // match each other.
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(image.bytes[i * 4 + c]) - int(before[i * 4 + c])) > 1) {
                    ++changed;
                    break;
                }
        return changed;
    }

    // A smooth bumpy normal map, as the tools write one: (x, y) in red and
    // green around 0.5, z in blue.
    static CImage Bumps(unsigned size)
    {
        CImage image(size, size);
        for (unsigned y = 0; y < size; ++y)
            for (unsigned x = 0; x < size; ++x) {
                // The squares add up to at most 0.405, so z stays real and is at least 0.77. Red
                // and green run from 0.275 to 0.725 around the flat value of 0.5.
                const float nx = 0.45f * std::sin(float(x) * 0.4f), ny = 0.45f * std::cos(float(y) * 0.3f);
                image.At(x, y) = {0.5f + 0.5f * nx, 0.5f + 0.5f * ny,
                                  0.5f + 0.5f * std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny)), 1.0f};
            }
        image.Quantise();
        return image;
    }

    // A sprite sheet of soft colour blobs, alpha falling towards the edges.
    static CImage Blobs(unsigned width, unsigned height, unsigned seed)
    {
        CImage image(width, height);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const float u = float(x) / float(width), v = float(y) / float(height);
                // The distance from the middle is in parts of the sheet. Alpha is full up to
                // 0.125, 0.4 at the middle of an edge and about 0.07 in the corners. Split into 2
                // x 2 cells, each sprite is strongest at its inner corner.
                const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
                image.At(x, y) = {0.5f + 0.45f * std::sin(u * 9.0f + float(seed)),
                                  0.5f + 0.45f * std::cos(v * 7.0f - float(seed)),
                                  0.5f + 0.4f * std::sin((u + v) * 5.0f), std::clamp(1.2f - 1.6f * r, 0.0f, 1.0f)};
            }
        image.Quantise();
        return image;
    }

    // Belongs to the fixture, so each test starts with its own. Its size must equal the frame's,
    // as the pictures are compared pixel by pixel.
    d3d::test::ReferenceRenderer reference_{kWidth, kHeight};
};

// 20 rotated sprites from a 2 x 2 sheet, growing on both axes and some of
// them fading, bending the frame behind them through a bumpy normal map.
PICTURE_CHECK_F(PostEffectSprites, AnOverlayOfRotatedGrowingSpritesWithRefractionLikeTheReference)
{
    GL_REQUIRE_CONTEXT(made_);
    tool::SPfxOverlay record;
    record.refraction = true;
    record.refractionScale = 6.0f;
    record.columns = 2;
    record.rows = 2;
    record.count = 20;
    record.positionSpread = 0.35f;
    record.size[0] = 0.1f;
    record.size[1] = 0.14f;
    record.sizeSpread = 0.5f;
    record.angle = 0.4f;
    record.angleSpread = 1.5f;
    record.growthTime[0] = 4.0f;
    record.growthTime[1] = 6.0f;
    record.growthSpread[0] = 0.5f;
    auto overlay = postfxtest::ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    ASSERT_NE(nullptr, overlay);
    // The full count is checked before the update, which may end some particles' lives; afterwards
    // the test asks for no more than a good part of them.
    ASSERT_EQ(overlay->particles.size(), 20u);
    // The first texture carries the sprites' colour and alpha, the second the normals that bend
    // the frame.
    overlay->first = TextureOf(Blobs(64, 64, 6));
    overlay->second = TextureOf(Bumps(32));
    // Past some particles' life: grown, and the shortest-lived fading.
    overlay->Update(6.0f, nullptr);
    // Makes sure that partly transparent particles are in the picture. Without them the test could
    // pass and say nothing about fading.
    size_t fading = 0;
    for (const SDspOverlayParticle& p : overlay->particles)
        fading += p.alpha < 1.0f ? 1 : 0;
    EXPECT_GT(fading, 0u);
    ASSERT_GT(overlay->particles.size(), 10u);
    const CImage frame = TestFrame();
    const d3d::test::CapturedImage image = RunMirrored(frame, *overlay);
    // A tenth of the frame is 5760 pixels.
    EXPECT_GT(Changed(image, frame), size_t(kWidth) * kHeight / 10) << "the sprites cover a part of the frame";
    gltest::ExpectLikeReference(image, reference_, "postfx_overlay");
}

// Three slides of presets 1 (added), 5 (alpha blended) and 6 (multiplied
// twice), turned, placed and scaled between their keys, two of them fading.
PICTURE_CHECK_F(PostEffectSprites, ThreeSlidesOfPresetsOneFiveAndSixLikeTheReference)
{
    GL_REQUIRE_CONTEXT(made_);
    tool::SPfxSlideShow record;
    const uint32_t presets[3] = {1, 5, 6};
    for (int i = 0; i < 3; ++i) {
        tool::SPfxSlide slide;
        slide.preset = presets[i];
        // The slides start at 0, 0.5 and 1. At the time of 1.6 set below they are 1.6, 1.1 and 0.6
        // into their 4, that is 40%, 27.5% and 15% of the way, so each is caught between its keys.
        slide.start = 0.5f * float(i);
        slide.duration = 4.0f;
        slide.keys[0].angle = 0.3f + float(i);
        slide.keys[1].angle = -2.5f + float(i);
        // Side by side, each moving a little and growing.
        slide.keys[0].position[0] = -0.7f + 0.65f * float(i);
        slide.keys[0].position[1] = 0.3f - 0.2f * float(i);
        slide.keys[1].position[0] = -0.6f + 0.65f * float(i);
        slide.keys[1].position[1] = -0.1f;
        slide.keys[0].scale = 0.2f + 0.05f * float(i);
        slide.keys[1].scale = 0.4f;
        const float colours[3][4] = {{0.9f, 0.5f, 0.3f, 0.8f}, {0.4f, 0.8f, 1.0f, 0.7f}, {1.0f, 0.9f, 0.6f, 0.9f}};
        std::memcpy(slide.keys[0].colour, colours[i], 16);
        // The end colours run through the table backwards: slide 0 goes from the first to the
        // last, slide 2 the other way, and slide 1 keeps its colour between the keys.
        std::memcpy(slide.keys[1].colour, colours[2 - i], 16);
        slide.keys[0].fade = i == 2 ? 0.6f : 0.1f;
        slide.keys[1].fade = 0.2f;
        record.slides.push_back(slide);
    }
    auto show = postfxtest::ReadKind<CDspPostEffectSlideShow>(tool::kPfxSlideShow, record);
    ASSERT_NE(nullptr, show);
    ASSERT_EQ(show->slides.size(), 3u);
    // Widths of 48, 56 and 64 and separate seeds keep the slides apart, so a slide drawn with
    // another's texture would not match.
    for (int i = 0; i < 3; ++i)
        show->slides[size_t(i)].texture = TextureOf(Blobs(48 + 8 * unsigned(i), 40, 7 + unsigned(i)));
    show->localTime = 1.6f;
    show->intensity = 0.9f;
    // A slide outside its time would be missing from the device and the mirror alike, and the
    // comparison would still pass. This makes sure that the three presets are really drawn.
    for (const SDspSlide& slide : show->slides)
        EXPECT_TRUE(show->Evaluate(slide, show->localTime).visible);
    const CImage frame = TestFrame();
    const d3d::test::CapturedImage image = RunMirrored(frame, *show);
    EXPECT_GT(Changed(image, frame), size_t(kWidth) * kHeight / 8) << "the slides cover a part of the frame";
    gltest::ExpectLikeReference(image, reference_, "postfx_slides");
}

}  // namespace
