/*
 * Checks the post effects one kind at a time, without a picture to look at. A test fills a record,
 * has it read into an effect, and then looks either at the numbers worked out from it or at the
 * device calls that Prepare and Render leave in the log. Drawing goes between BeginFrame and
 * EndFrame, and the log is emptied just before the calls under test. Handlers sit in slots shared
 * by the effects of a kind, so the fixture releases them before the display goes. The state cache
 * tells which texture was bound last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/BaseRandom.h"
#include "display/DspScreenQuad.h"
#include "display/DspTexture.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "display/postfx/DspPostEffectDraw.h"
#include "display/postfx/DspPostEffectEvents.h"
#include "display/postfx/DspPostEffectFilters.h"
#include "display/postfx/DspPostEffectSprites.h"
#include "math/MatScalar.h"
#include "ShdFamilies.h"
#include "tests/display/DspTestSupport.h"
#include "tests/display/postfx/PostFxTestSupport.h"

using namespace postfxtest;
using namespace dsptest;

namespace {

class PostEffectKinds : public DisplayTest {
protected:
    // The base comes first, then the device, then the texture made on it. Its size, 320 by 180, is
    // the one behind the inverse sizes that the tests pass to Prepare and Render.
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        source_ = std::make_unique<CDspRendertargetTexture>(320, 180, 0, false, false);
    }
    // The opposite order of SetUp: the texture and the handlers are released while the display
    // still exists, and the base class finishes last.
    void TearDown() override
    {
        source_.reset();
        ReleaseHandlers();
        DisplayTest::TearDown();
    }
    // Peek may give null, as a test fills only the slots of the kinds it draws. A handler kind
    // that a new test brings in needs its lines here too, or it stays in its slot after the test.
    static void ReleaseHandlers()
    {
        if (auto* h = TDspHandlerSlot<CDspPostEffectGlowHandler>::Peek())
            h->Release();
        if (auto* h = TDspHandlerSlot<CDspPostEffectBlurHandler>::Peek())
            h->Release();
        if (auto* h = TDspHandlerSlot<CDspPostEffectOverlayHandler>::Peek())
            h->Release();
        if (auto* h = TDspHandlerSlot<CDspPostEffectSlideShowHandler>::Peek())
            h->Release();
        if (auto* h = TDspHandlerSlot<CDspPostEffectColorMatrixHandler>::Peek())
            h->Release();
        if (auto* h = TDspHandlerSlot<CDspPostEffectGammaRampHandler>::Peek())
            h->Release();
    }
    IDirect3DDevice9* Device() { return display_->Device(); }
    CDspTexture* BoundAt(int32_t sampler) { return DspEngine().renderStateCache->textures[sampler]; }

    std::unique_ptr<CDspRendertargetTexture> source_;
};

TEST_F(PostEffectKinds, TheQuadBelongsToTheDrawingKindsOnly)
{
    auto glow = ReadKind<CDspPostEffectGlow>(tool::kPfxGlow, tool::SPfxGlow{});
    ASSERT_NE(nullptr, glow);
    ASSERT_NE(nullptr, glow->Quad());
    EXPECT_EQ(CDspPostEffect::kOwnsQuad, glow->flags);
    EXPECT_GE(glow->QuadDeclaration(), 0);
    EXPECT_EQ(120u, glow->Quad()->Vertices()->Stride() * 6);
    CDspPostEffectEvents events;
    EXPECT_EQ(nullptr, events.Quad());
    EXPECT_EQ(-1, events.QuadDeclaration());
    EXPECT_EQ(0u, events.flags);
    EXPECT_EQ(1.0f, events.intensity);
}

TEST_F(PostEffectKinds, GlowCompositesFromTheLastTargetWritten)
{
    // 0 passes: B; 1: A; 2: B.
    for (const uint32_t passes : {0u, 1u, 2u}) {
        SCOPED_TRACE(passes);
        tool::SPfxGlow record;
        record.passes = passes;
        record.width = 160;
        record.height = 90;
        auto glow = ReadKind<CDspPostEffectGlow>(tool::kPfxGlow, record);
        ASSERT_NE(nullptr, glow);
        ASSERT_TRUE(display_->BeginFrame());
        d3d::test::ClearLogs(Device());
        glow->Prepare(source_.get(), 1.0f / 320, 1.0f / 180);
        glow->Render(source_.get(), 1.0f / 320, 1.0f / 180);
        // The effect's own targets; the frame's end binds the back buffer again.
        const size_t targets = Calls(Device(), "SetRenderTarget(").size();
        display_->EndFrame();
        // With 2 passes, 1 + 2 = 3 targets are set and 1 + 2 + 1 = 4 quads drawn. The composite
        // adds a draw but sets no target of its own.
        EXPECT_EQ(passes, glow->pingPong);
        EXPECT_EQ(passes + 1, targets) << "the extract and each pass";
        EXPECT_EQ(passes + 2, Calls(Device(), "DrawPrimitive(4, 0, 2)").size());
        EXPECT_EQ(2u, Calls(Device(), "SetStreamSource(0").size()) << "bound on the first draw of each call";
        auto* handler = TDspHandlerSlot<CDspPostEffectGlowHandler>::Peek();
        ASSERT_NE(nullptr, handler);
        EXPECT_EQ("PostFX Glow", handler->GetName());
        const int32_t sampler = handler->addToScreen->GetEntry(CShdPS_AddToScreen::kSource);
        ASSERT_GE(sampler, 0);
        // The passes swap between the two targets, beginning with the extract in B, so an even
        // count ends in B and an odd one in A. Compositing from the other target would miss the
        // last pass.
        CDspTexture* expected = passes == 1 ? glow->targetA.get() : glow->targetB.get();
        EXPECT_EQ(expected, BoundAt(sampler));
    }
}

// Each channel goes through value x scale + bias, with scale 1 / (1 - t) and bias -t / (1 - t): a
// threshold of 0.5 gives 2 and -1, so 0.5 maps to 0 and 1 to 1. From t = 1 on both are 0, which
// avoids a division by zero at 1 and a negative scale at 3.
TEST_F(PostEffectKinds, AThresholdOfOneNeverGlows)
{
    tool::SPfxGlow record;
    record.thresholds[0] = 1.0f;
    record.thresholds[1] = 0.5f;
    record.thresholds[2] = 3.0f;
    auto glow = ReadKind<CDspPostEffectGlow>(tool::kPfxGlow, record);
    ASSERT_NE(nullptr, glow);
    float scale[4], bias[4];
    glow->ThresholdConstants(scale, bias);
    EXPECT_EQ(0.0f, scale[0]);
    EXPECT_EQ(0.0f, bias[0]);
    EXPECT_EQ(2.0f, scale[1]);
    EXPECT_EQ(-1.0f, bias[1]);
    EXPECT_EQ(0.0f, scale[2]);
    EXPECT_EQ(0.0f, bias[2]);
    // The extract of a full red: red alone lies beyond its threshold, so the
    // largest channel of b is 0 and nothing glows (the limit as the
    // threshold nears 1).
    const float s[3] = {1.0f, 0.0f, 0.0f};
    // Does the extract's sum on the CPU: red gives 1 x 0 + 0 = 0, and green 0 x 2 - 1 = -1, which
    // the clamp raises to 0.
    float largest = 0.0f;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::clamp(s[c] * scale[c] + bias[c], 0.0f, 1.0f));
    EXPECT_EQ(0.0f, largest);
    EXPECT_TRUE(std::isfinite(scale[0] + bias[0]));
}

// A zero width, a zero height and a width of 1048576 are each refused with one log line. The entry
// stays in the sequence with a null effect, so the positions of the others do not move, and
// CollectActive passes over it: only the third entry comes back.
TEST_F(PostEffectKinds, TargetsNoTextureCanHaveLeaveTheEntryWithoutEffect)
{
    const uint32_t sizes[][2] = {{0, 90}, {160, 0}, {1u << 20, 90}};
    for (const auto& size : sizes) {
        tool::SPfxGlow glow;
        glow.width = size[0];
        glow.height = size[1];
        tool::SPfxBlur blur;
        blur.width = size[0];
        blur.height = size[1];
        tool::SPfxSequence file;
        file.entries.push_back(tool::PfxEntry(tool::kPfxGlow, glow, {Key(0, 10)}));
        file.entries.push_back(tool::PfxEntry(tool::kPfxBlur, blur, {Key(0, 10)}));
        file.entries.push_back(tool::PfxEntry(tool::kPfxGlow, tool::SPfxGlow{}, {Key(0, 10)}));
        CLogCapture log;
        bool ok = false;
        auto sequence = ReadSequence(tool::PfxSequenceBytes(file), &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(3u, sequence->entries.size());
        EXPECT_EQ(nullptr, sequence->entries[0].effect);
        EXPECT_EQ(nullptr, sequence->entries[1].effect);
        EXPECT_NE(nullptr, sequence->entries[2].effect) << "reading goes on after them";
        EXPECT_EQ(2u, log.Lines().size());
        sequence->Play();
        sequence->Update(0.1f);
        std::vector<CDspPostEffect*> active;
        sequence->CollectActive(active);
        EXPECT_EQ(1u, active.size());
    }
}

// Offsets are texels divided by the target's size: 1.25 / 200 = 0.00625 across and 1.25 / 100 =
// 0.0125 down for the extract, 1.5 / 200 = 0.0075 for the blur. The fourth number is the weight;
// weights adding up to 1 keep an even area as bright as it was.
TEST_F(PostEffectKinds, TheTapsOfTheGlow)
{
    tool::SPfxGlow record;
    record.width = 200;
    record.height = 100;
    auto glow = ReadKind<CDspPostEffectGlow>(tool::kPfxGlow, record);
    ASSERT_NE(nullptr, glow);
    const float k = 1.25f;
    EXPECT_FLOAT_EQ(-k / 200, glow->extractTaps[0][0]);
    EXPECT_FLOAT_EQ(k / 100, glow->extractTaps[0][1]);
    EXPECT_FLOAT_EQ(1.0f / 16, glow->extractTaps[0][3]);
    EXPECT_FLOAT_EQ(1.5f / 200, glow->blurTaps[5][0]);
    EXPECT_FLOAT_EQ(1.0f / 8, glow->blurTaps[5][3]);
    EXPECT_FLOAT_EQ(0.25f, glow->blurTaps[8][3]);
    float sum = 0;
    for (const auto& tap : glow->extractTaps)
        sum += tap[3];
    EXPECT_FLOAT_EQ(1.0f, sum);
}

// The direction is (cos, -sin) of the angle, as v grows downward: a quarter turn gives (0, -1),
// which is up the screen. Tap 7 then lies at 1.2 x (0, -1) = (0, -1.2).
TEST_F(PostEffectKinds, DirectionalBlurTapsFollowTheAngle)
{
    struct Case {
        float angle;
        float dx, dy;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {MatPi / 2, 0.0f, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        tool::SPfxBlur record;
        record.directional = true;
        record.angle = c.angle;
        auto blur = ReadKind<CDspPostEffectBlur>(tool::kPfxBlur, record);
        ASSERT_NE(nullptr, blur);
        float sum = 0;
        for (const auto& tap : blur->taps)
            sum += tap[3];
        EXPECT_FLOAT_EQ(1.0f, sum);
        // Tap 7 is +1.2 d.
        EXPECT_NEAR(1.2f * c.dx, blur->taps[7][0], 1e-6f);
        EXPECT_NEAR(1.2f * c.dy, blur->taps[7][1], 1e-6f);
        EXPECT_EQ(0.15f, blur->taps[0][3]);
    }
    // A blur that is not directional uses another kernel: tap 0 sits at the corner (-1, 1) and tap
    // 8 carries a quarter of the weight.
    tool::SPfxBlur plain;
    auto blur = ReadKind<CDspPostEffectBlur>(tool::kPfxBlur, plain);
    EXPECT_EQ(-1.0f, blur->taps[0][0]);
    EXPECT_EQ(1.0f, blur->taps[0][1]);
    EXPECT_EQ(0.25f, blur->taps[8][3]);
}

TEST_F(PostEffectKinds, BlurWithoutExtraPassesCompositesTheFirstPass)
{
    for (const uint32_t extra : {0u, 1u, 3u}) {
        SCOPED_TRACE(extra);
        tool::SPfxBlur record;
        record.extraPasses = extra;
        auto blur = ReadKind<CDspPostEffectBlur>(tool::kPfxBlur, record);
        ASSERT_NE(nullptr, blur);
        ASSERT_TRUE(display_->BeginFrame());
        d3d::test::ClearLogs(Device());
        blur->Prepare(source_.get(), 1.0f / 320, 1.0f / 180);
        blur->Render(source_.get(), 1.0f / 320, 1.0f / 180);
        // The effect's own targets; the frame's end binds the back buffer again.
        const size_t targets = Calls(Device(), "SetRenderTarget(").size();
        display_->EndFrame();
        auto* handler = TDspHandlerSlot<CDspPostEffectBlurHandler>::Peek();
        ASSERT_NE(nullptr, handler);
        EXPECT_EQ("PostFX Blur", handler->GetName());
        // The first pass writes B and each extra one swaps: none leaves the result in B, one
        // leaves it in A, and three go B, A, B, A and end in A again.
        CDspTexture* expected = extra % 2 == 1 ? blur->targetA.get() : blur->targetB.get();
        EXPECT_EQ(expected, BoundAt(handler->blurCopy->GetEntry(CShdPS_BlurCopy::kSource)));
        EXPECT_EQ(extra + 1, targets);
    }
}

// Needs no device and so runs outside the fixture. Presets 1, 2 and 3 multiply the colour by its
// alpha, 0.8 x 0.5 = 0.4, and keep alpha itself. Preset 4 puts the alpha into the last k alone and
// preset 6 into all four; the others leave k at 1.
TEST(PostEffectComposite, TheColourTableOfEachPreset)
{
    const float colour[4] = {0.8f, 0.4f, 0.2f, 0.5f};
    struct Row {
        uint32_t preset;
        float c[4];
        float k[4];
    } rows[] = {
        {0, {0.8f, 0.4f, 0.2f, 0.5f}, {1, 1, 1, 1}},       {1, {0.4f, 0.2f, 0.1f, 0.5f}, {1, 1, 1, 1}},
        {2, {0.4f, 0.2f, 0.1f, 0.5f}, {1, 1, 1, 1}},       {3, {0.4f, 0.2f, 0.1f, 0.5f}, {1, 1, 1, 1}},
        {4, {0.8f, 0.4f, 0.2f, 0.5f}, {1, 1, 1, 0.5f}},    {5, {0.8f, 0.4f, 0.2f, 0.5f}, {1, 1, 1, 1}},
        {6, {0.8f, 0.4f, 0.2f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Row& row : rows) {
        float c[4], k[4];
        dsppostfx::CompositeConstants(colour, row.preset, c, k);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(row.c[i], c[i]) << row.preset << " c" << i;
            EXPECT_FLOAT_EQ(row.k[i], k[i]) << row.preset << " k" << i;
        }
    }
}

// params[2] is a speed and params[3] a direction: at time 4 the layer has moved 0.5 x 4 = 2 along
// (cos, -sin) of a quarter turn, an offset of (0, -2). The time is written into localTime
// directly, so no Update is needed.
TEST_F(PostEffectKinds, ColourMatrixLayersScroll)
{
    tool::SPfxColorMatrix record;
    record.layers = true;
    record.layer[1].params[0] = 2.0f;
    record.layer[1].params[2] = 0.5f;
    record.layer[1].params[3] = MatPi / 2;
    auto matrix = ReadKind<CDspPostEffectColorMatrix>(tool::kPfxColorMatrix, record);
    ASSERT_NE(nullptr, matrix);
    matrix->localTime = 4.0f;
    float value[4];
    matrix->LayerConstant(1, value);
    EXPECT_EQ(2.0f, value[0]);
    EXPECT_NEAR(0.0f, value[2], 1e-6f);
    EXPECT_NEAR(-2.0f, value[3], 1e-6f) << "speed x time x -sin(angle)";
    ASSERT_TRUE(display_->BeginFrame());
    d3d::test::ClearLogs(Device());
    matrix->Render(source_.get(), 1.0f / 320, 1.0f / 180);
    display_->EndFrame();
    EXPECT_EQ(1u, Calls(Device(), "DrawPrimitive(4, 0, 2)").size());
    if (auto* h = TDspHandlerSlot<CDspPostEffectColorMatrixHandler>::Peek()) {
        EXPECT_EQ("PostFX ColorMatrix", h->GetName());
    }
}

TEST_F(PostEffectKinds, GammaRampDrawsOnce)
{
    auto ramp = ReadKind<CDspPostEffectGammaRamp>(tool::kPfxGammaRamp, tool::SPfxGammaRamp{});
    ASSERT_NE(nullptr, ramp);
    ASSERT_TRUE(display_->BeginFrame());
    d3d::test::ClearLogs(Device());
    ramp->Render(source_.get(), 1.0f / 320, 1.0f / 180);
    display_->EndFrame();
    EXPECT_EQ(1u, Calls(Device(), "DrawPrimitive(4, 0, 2)").size());
    if (auto* h = TDspHandlerSlot<CDspPostEffectGammaRampHandler>::Peek()) {
        EXPECT_EQ("PostFX GammaRamp", h->GetName());
    }
}

// ---- overlay --------------------------------------------------------------

TEST_F(PostEffectKinds, AnOverlayWithoutParticlesDrawsNothing)
{
    // The count and its spread both have to be 0, since the spread adds a random share to the
    // count. An empty overlay may still go through Prepare and Render.
    tool::SPfxOverlay record;
    record.count = 0;
    record.countSpread = 0;
    auto overlay = ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    ASSERT_NE(nullptr, overlay);
    EXPECT_TRUE(overlay->particles.empty());
    ASSERT_TRUE(display_->BeginFrame());
    d3d::test::ClearLogs(Device());
    overlay->Prepare(source_.get(), 1.0f / 320, 1.0f / 180);
    overlay->Render(source_.get(), 1.0f / 320, 1.0f / 180);
    display_->EndFrame();
    EXPECT_TRUE(Calls(Device(), "DrawPrimitive(").empty());
}

TEST_F(PostEffectKinds, TheSameOverlayRecordGivesTheSameParticlesAndLeavesTheThreadsSequence)
{
    tool::SPfxOverlay record;
    record.count = 20;
    record.countSpread = 30;
    record.columns = 4;
    record.rows = 2;
    record.angleSpread = 1.0f;
    record.growthTime[0] = 2.0f;
    record.growthSpread[0] = 0.5f;
    // The thread's generator is seeded and drawn from before and after the first overlay is read,
    // then seeded again and drawn from twice in a row. Equal pairs show that reading an overlay
    // takes nothing from it.
    BaseSRand(77);
    const int32_t before = BaseRand();
    auto first = ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    const int32_t after = BaseRand();
    auto second = ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    BaseSRand(77);
    EXPECT_EQ(before, BaseRand());
    EXPECT_EQ(after, BaseRand()) << "the thread's draws go on as if no overlay were read";
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_GE(first->particles.size(), 20u);
    ASSERT_EQ(first->particles.size(), second->particles.size());
    EXPECT_EQ(0, std::memcmp(first->particles.data(), second->particles.data(),
                             first->particles.size() * sizeof(SDspOverlayParticle)));
    bool columnsUsed = false;
    // A cell of a sheet with 4 columns and 2 rows measures 1/4 by 1/2. An offset above 0 in at
    // least one particle shows that columns beyond the first are used.
    for (const SDspOverlayParticle& p : first->particles) {
        EXPECT_EQ(0.25f, p.transform[0]);
        EXPECT_EQ(0.5f, p.transform[1]);
        columnsUsed |= p.transform[2] > 0.0f;
    }
    EXPECT_TRUE(columnsUsed);
}

TEST_F(PostEffectKinds, TheDrawShapeOfTheOverlaysGenerator)
{
    // The first draw of the C runtime sequence seeded 1 decides the count:
    // count + the high word of R x spread.
    CBaseCRand reference(1);
    const uint32_t r = reference.NextUInt32();
    tool::SPfxOverlay record;
    record.count = 3;
    record.countSpread = 1000;
    auto overlay = ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    ASSERT_NE(nullptr, overlay);
    // The high word of r x 1000 is between 0 and 999, so the count is between 3 and 1002: r =
    // 0x80000000, half the range, gives 3 + 500 = 503. The product needs 64 bits, or its high word
    // would be lost.
    EXPECT_EQ(3u + uint32_t((uint64_t(r) * 1000) >> 32), overlay->particles.size());
}

TEST_F(PostEffectKinds, AnOverlayAskingForTooManyParticlesIsRefused)
{
    tool::SPfxOverlay record;
    record.count = 65537;
    tool::SPfxSequence file;
    file.entries.push_back(tool::PfxEntry(tool::kPfxOverlay, record, {Key(0, 10)}));
    // 65536 is the largest count accepted. The record can be used again because the first entry
    // already holds its own count.
    record.count = 65536;
    file.entries.push_back(tool::PfxEntry(tool::kPfxOverlay, record, {Key(0, 10)}));
    CLogCapture log;
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file));
    ASSERT_EQ(2u, sequence->entries.size());
    EXPECT_EQ(nullptr, sequence->entries[0].effect);
    ASSERT_NE(nullptr, sequence->entries[1].effect);
    EXPECT_EQ(65536u, static_cast<CDspPostEffectOverlay&>(*sequence->entries[1].effect).particles.size());
    EXPECT_EQ(1u, log.Lines().size());
}

// A time of 0 switches a change off instead of being divided by: fade time 0 keeps alpha at 1, and
// growth time 0 keeps the stretch on x at 1. On y the stretch at age 0.75 is 1 + 0.75 / 0.5 = 2.5.
TEST_F(PostEffectKinds, ParticlesOfOneCellFadeZeroAndNoGrowthOnX)
{
    tool::SPfxOverlay record;
    record.count = 4;
    record.columns = 1;
    record.rows = 1;
    record.life = 1.0f;
    record.lifeSpread = 0.0f;
    record.fadeTime = 0.0f;
    record.fadeSpread = 0.0f;
    record.growthTime[0] = 0.0f;
    record.growthTime[1] = 0.5f;
    auto overlay = ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    ASSERT_NE(nullptr, overlay);
    ASSERT_EQ(4u, overlay->particles.size());
    for (const SDspOverlayParticle& p : overlay->particles) {
        EXPECT_EQ(1.0f, p.transform[0]);
        EXPECT_EQ(1.0f, p.transform[1]);
        EXPECT_EQ(0.0f, p.transform[2]);
        EXPECT_EQ(0.0f, p.transform[3]);
    }
    overlay->localTime = 0.75f;
    overlay->Update(0.75f, nullptr);
    ASSERT_EQ(4u, overlay->particles.size());
    for (const SDspOverlayParticle& p : overlay->particles) {
        EXPECT_EQ(1.0f, p.alpha) << "fully visible within its life";
        EXPECT_EQ(1.0f, p.growth[0]) << "no stretch on x";
        EXPECT_FLOAT_EQ(2.5f, p.growth[1]);
    }
    overlay->Update(0.25f, nullptr);  // age 1.0: at its life
    // Without a fade a particle goes as soon as its age reaches its life. localTime was set by
    // hand above, so that its return to 0 can be seen here.
    EXPECT_TRUE(overlay->particles.empty());
    EXPECT_EQ(0.0f, overlay->localTime) << "the last one gone";
}

TEST_F(PostEffectKinds, ParticlesTravelAlongTheirHeadingAndFade)
{
    tool::SPfxOverlay record;
    record.count = 1;
    record.positionSpread = 0.0f;
    record.sizeSpread = 0.0f;
    record.size[0] = 0.3f;
    record.size[1] = 0.4f;
    record.life = 1.0f;
    record.lifeSpread = 0.0f;
    record.fadeTime = 2.0f;
    record.fadeSpread = 0.0f;
    record.travelTime = 2.0f;
    record.heading = 0.0f;  // up the screen
    auto overlay = ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    ASSERT_NE(nullptr, overlay);
    overlay->frameTime = 0.5f;
    overlay->Update(0.5f, nullptr);
    overlay->Update(1.0f, nullptr);  // age 1.5: halfway into the fade... a quarter
    // Taken only after the last Update, because Update removes particles that have ended and an
    // earlier reference might not hold.
    const SDspOverlayParticle& p = overlay->particles.at(0);
    EXPECT_FLOAT_EQ(0.5f, p.position[0]);
    // The two updates count as equal steps of 0.5 x 0.5 / 2 = 0.125, which take y from 0.5 to
    // 0.25; up the screen means a smaller y.
    EXPECT_FLOAT_EQ(0.5f - 2 * 0.5f * 0.5f / 2.0f, p.position[1]);
    // The fade begins when the life of 1 is over and lasts 2, so at age 1.5 alpha is 1 - 0.5 / 2 =
    // 0.75.
    EXPECT_FLOAT_EQ(0.75f, p.alpha);
}

TEST_F(PostEffectKinds, WithoutRefractionTheOverlayReadsAFlatNormal)
{
    tool::SPfxOverlay record;
    record.count = 3;
    record.refraction = false;
    record.first = "drops.dds";
    record.second = "drops_n.dds";  // not loaded without refraction
    auto overlay = ReadKind<CDspPostEffectOverlay>(tool::kPfxOverlay, record);
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(nullptr, overlay->second);
    ASSERT_TRUE(display_->BeginFrame());
    d3d::test::ClearLogs(Device());
    overlay->Prepare(source_.get(), 1.0f / 320, 1.0f / 180);
    overlay->Render(source_.get(), 1.0f / 320, 1.0f / 180);
    display_->EndFrame();
    // One draw for each particle. The second sampler is in use even without refraction, so the
    // handler's flat normal map has to be bound there; otherwise the draws would read whatever an
    // earlier one had left.
    EXPECT_EQ(3u, Calls(Device(), "DrawPrimitive(4, 0, 2)").size());
    auto* handler = TDspHandlerSlot<CDspPostEffectOverlayHandler>::Peek();
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ("PostFX Overlay Effects", handler->GetName());
    const int32_t second = handler->pixelShader->GetEntry(CShdPS_OverlayFX::kSecond);
    ASSERT_GE(second, 0);
    EXPECT_EQ(handler->flatNormal.get(), BoundAt(second));
    SDspTextureLock lock;
    ASSERT_TRUE(handler->flatNormal->Lock(lock, true));
    uint32_t texel = 0;
    std::memcpy(&texel, lock.bits, 4);
    handler->flatNormal->Unlock();
    EXPECT_EQ(0xFF8080FFu, texel);
}

// ---- slide show -----------------------------------------------------------

std::unique_ptr<CDspPostEffectSlideShow> Slides(const tool::SPfxSlideShow& show)
{
    // ReadRecord gives the base type. The cast holds because the record's kind is the slide show,
    // and release hands the ownership on, so the effect is deleted once.
    std::unique_ptr<CDspPostEffect> effect = ReadRecord(tool::kPfxSlideShow, tool::PfxRecord(show));
    return std::unique_ptr<CDspPostEffectSlideShow>(static_cast<CDspPostEffectSlideShow*>(effect.release()));
}

// Both ends of the window are left out: with start 0 and duration 2 a slide shows for 0 < t < 2.
// Render follows Evaluate, so time 0 makes no draw and 0.01 makes one.
TEST_F(PostEffectKinds, ASlideStartingAtZeroShowsOnlyAfterIt)
{
    tool::SPfxSlideShow show;
    tool::SPfxSlide slide;
    slide.start = 0.0f;
    slide.duration = 2.0f;
    show.slides = {slide};
    auto slides = Slides(show);
    ASSERT_NE(nullptr, slides);
    EXPECT_FALSE(slides->Evaluate(slides->slides[0], 0.0f).visible);
    EXPECT_TRUE(slides->Evaluate(slides->slides[0], 1e-4f).visible);
    EXPECT_FALSE(slides->Evaluate(slides->slides[0], 2.0f).visible);
    for (const float t : {0.0f, 0.01f}) {
        slides->localTime = t;
        ASSERT_TRUE(display_->BeginFrame());
        d3d::test::ClearLogs(Device());
        slides->Render(source_.get(), 1.0f / 320, 1.0f / 180);
        display_->EndFrame();
        EXPECT_EQ(t > 0 ? 1u : 0u, Calls(Device(), "DrawPrimitive(").size()) << t;
    }
    auto* handler = TDspHandlerSlot<CDspPostEffectSlideShowHandler>::Peek();
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ("PostFX SlideShow", handler->GetName());
}

// Fades are shares of the duration. In the window from 1 to 5 the fade-in takes 0.5 x 4 = 2
// seconds, up to 3, and the fade-out 0.25 x 4 = 1 second, from 4. Full alpha is 0.8 x 0.5 = 0.4,
// and times 2 and 4.5 each give half of it.
TEST_F(PostEffectKinds, ASlideFadingOverHalfItsWindowPeaksInTheMiddle)
{
    tool::SPfxSlideShow show;
    tool::SPfxSlide slide;
    slide.start = 1.0f;
    slide.duration = 4.0f;
    slide.keys[0].fade = 0.5f;
    slide.keys[1].fade = 0.25f;
    slide.keys[0].colour[3] = slide.keys[1].colour[3] = 0.8f;
    show.slides = {slide};
    auto slides = Slides(show);
    slides->intensity = 0.5f;
    const SDspSlide& s = slides->slides[0];
    EXPECT_FLOAT_EQ(0.4f, slides->Evaluate(s, 3.0f).colour[3]) << "full alpha x intensity at the middle";
    EXPECT_FLOAT_EQ(0.2f, slides->Evaluate(s, 2.0f).colour[3]) << "half way into the fade-in";
    EXPECT_FLOAT_EQ(0.2f, slides->Evaluate(s, 4.5f).colour[3]) << "half way through the fade-out";
}

// From 3 to -3 the long way is 6 radians and the short way 2 pi - 6, about 0.283, upward through
// pi. A quarter of the way gives about 3.071; three quarters gives about 3.212, which is wrapped
// to about -3.071.
TEST_F(PostEffectKinds, ASlideTurnsTheShortWayThroughPi)
{
    tool::SPfxSlideShow show;
    tool::SPfxSlide slide;
    slide.start = 0.0f;
    slide.duration = 1.0f;
    slide.keys[0].angle = 3.0f;
    slide.keys[1].angle = -3.0f;
    slide.keys[0].position[0] = -0.5f;
    slide.keys[1].position[0] = 0.5f;
    show.slides = {slide};
    auto slides = Slides(show);
    const SDspSlide& s = slides->slides[0];
    // Half way lies right at the wrap, where rounding may give pi or -pi, so the sign is dropped.
    EXPECT_NEAR(MatPi, std::fabs(slides->Evaluate(s, 0.5f).angle), 1e-5f);
    const float quarter = slides->Evaluate(s, 0.25f).angle;
    EXPECT_NEAR(3.0f + 0.25f * (2 * MatPi - 6.0f), quarter, 1e-5f);
    const float late = slides->Evaluate(s, 0.75f).angle;
    EXPECT_LT(late, -3.0f);
    EXPECT_NEAR(0.0f, slides->Evaluate(s, 0.5f).position[0], 1e-6f);
    std::vector<SDspTimelineItem> items;
    slides->DescribeTimeline(items);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(1.0f, items[0].length);
}

}  // namespace

namespace {

TEST_F(PostEffectKinds, CompositesWriteRedGreenAndBlueOnly)
{
    auto blur = ReadKind<CDspPostEffectBlur>(tool::kPfxBlur, tool::SPfxBlur{});
    auto glow = ReadKind<CDspPostEffectGlow>(tool::kPfxGlow, tool::SPfxGlow{});
    auto ramp = ReadKind<CDspPostEffectGammaRamp>(tool::kPfxGammaRamp, tool::SPfxGammaRamp{});
    for (CDspPostEffect* effect : {static_cast<CDspPostEffect*>(blur.get()), static_cast<CDspPostEffect*>(glow.get()),
                                   static_cast<CDspPostEffect*>(ramp.get())}) {
        ASSERT_TRUE(display_->BeginFrame());
        effect->Prepare(source_.get(), 1.0f / 320, 1.0f / 180);
        // Emptied after Prepare, so that masks set for the effect's own passes do not count, only
        // those from Render to the end of the frame.
        d3d::test::ClearLogs(Device());
        effect->Render(source_.get(), 1.0f / 320, 1.0f / 180);
        display_->EndFrame();
        const auto writes = Calls(Device(), "SetRenderState(" + std::to_string(D3DRS_COLORWRITEENABLE) + ",");
        ASSERT_FALSE(writes.empty());
        // Direct3D's bits: red 1, green 2, blue 4.
        EXPECT_EQ(RS(D3DRS_COLORWRITEENABLE, 7), writes.back());
    }
}

}  // namespace
