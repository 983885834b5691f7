// Effects over the loaded library: the first update advances by 0, a death
// is reported once, only playing effects reach the list, the context's
// lights become external points, and the render materials set the blend
// and depth states of their element templates.
#include "tests/effects/EftTestSupport.h"

#include "display/dx9/DspStateCacheDX9.h"
#include "fendrix/include/FdxLightElement.h"

#include <cstring>

namespace {

using efttest::DrawCount;
using efttest::EffectTest;

// A red-to-blue light over one second of a one-second effect.
SToolEffectFile LightFile(uint32_t commonFlags = 0x11)
{
    // A color key holds red, green, blue and its time, so the light is pure red at 0 and pure blue
    // at 1. In between the tests expect a straight blend, so red is 0.75 at time 0.25 and 0.5 at
    // time 0.5.
    SToolEffectFile file;
    file.duration = 1.0f;
    SToolPointLightRecord light;
    light.common.flags = commonFlags;
    light.colorKeys = {{1, 0, 0, 0}, {0, 0, 1, 1}};
    file.entries.push_back(efttest::LightEntry(light));
    return file;
}

// The cast is unchecked, so node 0 must come from a point light entry. LightFile puts its light
// first, which keeps this true when a test appends more entries. An effect without nodes makes
// at() throw.
CEftEffectElementPointLightNode& LightNode(CEftEffect& effect)
{
    return static_cast<CEftEffectElementPointLightNode&>(*effect.Nodes().at(0));
}

// The reason starts at 99 because 0 is a value the tests expect to be reported. A callback that
// never ran therefore cannot look like one that passed 0.
struct SDeaths {
    int calls = 0;
    CEftEffect* effect = nullptr;
    uint32_t reason = 99;
};

// The user pointer comes back as it was given to AddListener, so it must point to an SDeaths. The
// count goes up on each call while the effect and reason keep just the latest values, which is how
// a second report would show.
void CountDeath(void* user, CEftEffect* effect, uint32_t reason)
{
    auto* deaths = static_cast<SDeaths*>(user);
    ++deaths->calls;
    deaths->effect = effect;
    deaths->reason = reason;
}

// The 0.5 of the first update after Start is dropped and the light stays at its red key. The
// second update then moves the clock by its full 0.25, giving red 0.75. Had the first step
// counted, the time would be 0.75 and red 0.25.
TEST_F(EffectTest, TheFirstUpdateAdvancesTheLibraryEffectByZero)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("light.fxb", LightFile());
    ASSERT_NE(nullptr, effectTemplate);
    CEftEffect effect(*effectTemplate, CMatMatrix43(CMatMatrix33(), CMatVector3(1.0f, 2.0f, 3.0f)));
    ASSERT_EQ(1u, effect.Nodes().size());
    EXPECT_EQ(kEftEffectIdle, effect.Flags() & kEftEffectIdle);
    effect.GetFdxEffect()->Start(true);
    effect.Update(0.5f);
    EXPECT_EQ(0u, effect.Flags() & kEftEffectIdle);
    const SDspLight& light = LightNode(effect).Light();
    EXPECT_NEAR(1.0f, light.color.r, 1e-4f) << "still at time 0";
    EXPECT_NEAR(0.0f, light.color.b, 1e-4f);
    // The light's record sets no position, so the 2 comes from the y of the effect's own
    // translation (1, 2, 3).
    EXPECT_EQ(2.0f, light.position.y);
    effect.Update(0.25f);
    EXPECT_NEAR(0.75f, light.color.r, 1e-3f);
    EXPECT_EQ(3.0f, effect.transform.row3.z);
}

// The same life is played with the report flag on and off, with the listener attached both times.
// Thus the flag alone decides whether the callback runs, while stopping and turning idle happen
// either way.
TEST_F(EffectTest, AnEffectThatStopsDuringAnUpdateReportsItsDeathOnce)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("light.fxb", LightFile());
    ASSERT_NE(nullptr, effectTemplate);
    for (bool report : {true, false}) {
        SCOPED_TRACE(report);
        CEftEffect effect(*effectTemplate, CMatMatrix43());
        SDeaths deaths;
        effect.AddListener(CountDeath, &deaths);
        effect.SetFlags(kEftEffectReportDeath, report);
        effect.GetFdxEffect()->Start(false);
        // This update uses up the zero first step. The following 0.5 then counts in full and lands
        // on the middle of the color keys, where red is 0.5.
        effect.Update(0.0f);
        effect.Update(0.5f);
        const float before = LightNode(effect).Light().color.r;
        EXPECT_NEAR(0.5f, before, 1e-3f);
        // The clock would reach 1.25 here, so the effect ends inside this update. The color is
        // compared for exact equality below because the light node must not be touched at all in
        // the frame of the death.
        effect.Update(0.75f);  // past the one-second duration
        EXPECT_FALSE(effect.GetFdxEffect()->IsPlaying(true));
        EXPECT_EQ(kEftEffectIdle, effect.Flags() & kEftEffectIdle);
        EXPECT_EQ(before, LightNode(effect).Light().color.r) << "the nodes were not updated in that frame";
        EXPECT_EQ(report ? 1 : 0, deaths.calls);
        if (report) {
            EXPECT_EQ(&effect, deaths.effect);
            EXPECT_EQ(0u, deaths.reason);
        }
        effect.Update(0.5f);
        EXPECT_EQ(report ? 1 : 0, deaths.calls) << "a dead effect is not reported again";
    }
}

// One node is offered to the list twice, first while playing and then after Stop. The difference
// between the two passes is what the effect adds: one light, one item and one draw.
TEST_F(EffectTest, AnEffectThatIsNotPlayingAddsNothingToTheList)
{
    // A light and a particle emitter: a light and a draw while playing.
    SToolEffectFile file = LightFile();
    file.entries.push_back(efttest::EmitterEntry("Sparks", efttest::Emitter(20, 1, efttest::kLocalSpace)));
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("lit-sparks.fxb", file);
    ASSERT_NE(nullptr, effectTemplate);
    AimView();
    // The camera must be set before the emitter can draw, since this call locks the manager's
    // dynamic vertex stack. EndFrame at the end of the test unlocks it again.
    manager->SetCamera(view_->camera);
    CScnEffectNode node(*effectTemplate, CMatMatrix43());
    ASSERT_EQ(2u, node.GetEffect()->Nodes().size());
    CScnList list(16, nullptr, nullptr, 0);
    node.GetEffect()->GetFdxEffect()->Start(true);
    // The first update only consumes the zero step. The second one moves the clock by 0.5, so that
    // the emitter has particles to draw.
    node.Update(0.0f, 0.0f);
    node.Update(0.5f, 0.0f);
    list.Begin(*view_, 0.0f, 0.0f);
    list.AddNode(node, nullptr);
    EXPECT_EQ(1u, list.Lights().size()) << "playing: its light is offered";
    // The effect's own node is an item; its emitter's node is the second.
    EXPECT_EQ(2u, list.ItemCount()) << "playing: its emitter's render item";
    EXPECT_EQ(1u, DrawCount(list)) << "playing: its emitter draws";

    node.GetEffect()->GetFdxEffect()->Stop(0.0f);
    // The list is begun anew so that the second pass is counted on its own. The expected 0 lights
    // and 1 item hold only if nothing of the first pass remains.
    list.Begin(*view_, 0.0f, 0.0f);
    list.AddNode(node, nullptr);
    EXPECT_EQ(0u, list.Lights().size());
    EXPECT_EQ(1u, list.ItemCount()) << "only the effect's own node";
    EXPECT_EQ(0u, DrawCount(list));
    manager->EndFrame();
}

// The external points of the effect's saved state: for each point its
// position, colour x 2, and 1 / range squared.
struct SPoint {
    CMatVector3 position, colorTwice;
    float inverseSquaredRange;
};

// SaveState is called twice, first without a buffer to learn the size and then to fill a vector of
// that size. The points are then picked out of the raw bytes by offset, so this function depends
// on the exact layout of the saved state and must change with it.
std::vector<SPoint> SavedPoints(FdxEffect& effect)
{
    uint32_t size = 0;
    effect.SaveState(nullptr, 0, &size);
    std::vector<uint8_t> state(size);
    EXPECT_TRUE(effect.SaveState(state.data(), size, &size));
    // version, position, rotation, time, total time, sort value, flags
    const size_t external = 2 + 12 + 36 + 4 + 4 + 4 + 4;
    // The external block starts at byte 66, which is not a multiple of 4. The floats are therefore
    // copied out with memcpy and not read through a cast pointer.
    const auto at = [&](size_t offset) {
        float v;
        std::memcpy(&v, state.data() + offset, 4);
        return v;
    };
    std::vector<SPoint> points(3);
    for (size_t i = 0; i < 3; ++i) {
        // Nine floats come before the points, so point 0 starts at 66 + 36 = 102. Each point takes
        // 24 bytes, three floats of position and three of color, which puts point 1 at 126.
        const size_t base = external + 9 * 4 + i * 24;
        points[i].position = CMatVector3(at(base), at(base + 4), at(base + 8));
        points[i].colorTwice = CMatVector3(at(base + 12), at(base + 16), at(base + 20));
        // The inverse squared ranges follow the three points as a separate array. The 27 floats
        // skipped are the 9 leading ones plus 3 x 6 for the points, so the first range is at 66 +
        // 108 = 174.
        points[i].inverseSquaredRange = at(external + 27 * 4 + i * 4);
    }
    return points;
}

// Two contexts are applied to the same effect, one with more lights than the library has points
// and one with fewer. The first shows that lights are taken in order, the second that points left
// over are reset.
TEST_F(EffectTest, TheContextsLightsBecomeTheExternalPoints)
{
    // Common flag 0x2: the element takes the effect's external parameters.
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("lit.fxb", LightFile(0x13));
    ASSERT_NE(nullptr, effectTemplate);
    CEftEffect effect(*effectTemplate, CMatMatrix43());
    FdxEffect* library = effect.GetFdxEffect();
    ASSERT_TRUE(library->HasExternalParameters());
    const uint32_t points = library->GetExternalPointCount();
    // At least two points are needed, or the second half of the test would have no unused point to
    // look at.
    ASSERT_GE(points, 2u);

    CDspContext five;
    for (int i = 0; i < 5; ++i) {
        SDspLight light;
        // Every light gets its own position, color and range, so a swapped or repeated light shows
        // up. Light 2 has red 0.3, position (2, 4, -1) and range 4, and is expected as doubled red
        // 0.6 and inverse squared range 1/16.
        DspMakePointLight(light, CMatColor(0.1f * float(i + 1), 0.2f, 0.3f),
                          CMatVector3(float(i), 2.0f * float(i), -1.0f), 2.0f + float(i), 1.0f, 0);
        five.AddPointLight(light);
    }
    effect.SetExternalLights(five);
    std::vector<SPoint> saved = SavedPoints(*library);
    // The comparison stops at three points because SavedPoints reads no more than that, even if
    // the library reports a higher count.
    for (uint32_t i = 0; i < std::min(points, 3u); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(float(i), saved[i].position.x);
        EXPECT_FLOAT_EQ(2.0f * float(i), saved[i].position.y);
        EXPECT_FLOAT_EQ(0.2f * float(i + 1), saved[i].colorTwice.x);
        EXPECT_FLOAT_EQ(1.0f / ((2.0f + float(i)) * (2.0f + float(i))), saved[i].inverseSquaredRange);
    }

    CDspContext one;
    SDspLight single;
    DspMakePointLight(single, CMatColor(0.5f, 0.5f, 0.5f), CMatVector3(7.0f, 8.0f, 9.0f), 4.0f, 1.0f, 0);
    one.AddPointLight(single);
    // The effect still holds the points of the five lights, where point 1 had x = 1. The zeros
    // expected below therefore prove that unused points are overwritten and not merely left alone.
    effect.SetExternalLights(one);
    saved = SavedPoints(*library);
    EXPECT_FLOAT_EQ(7.0f, saved[0].position.x);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, saved[0].inverseSquaredRange);
    for (uint32_t i = 1; i < std::min(points, 3u); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0.0f, saved[i].position.x);
        EXPECT_EQ(0.0f, saved[i].position.z);
        EXPECT_EQ(0.0f, saved[i].colorTwice.x);
        // A range of 0.01 gives an inverse square of 10000. The tolerance of 1 absorbs the
        // rounding of such a large float.
        EXPECT_NEAR(1.0f / (0.01f * 0.01f), saved[i].inverseSquaredRange, 1.0f) << "range 0.01";
    }
}

// One local-space emitter per blend index.
SToolEffectFile BlendFile(const std::vector<uint32_t>& blendModes)
{
    // The entries keep the order of the given indices, and the tests use that order to match
    // render templates and nodes to their cases. The number in the name keeps the entries apart,
    // as in Sparks0 and Sparks1.
    SToolEffectFile file;
    for (size_t i = 0; i < blendModes.size(); ++i) {
        file.entries.push_back(efttest::EmitterEntry("Sparks" + std::to_string(i),
                                                     efttest::Emitter(20, blendModes[i], efttest::kLocalSpace)));
    }
    return file;
}

TEST_F(EffectTest, RenderMaterialsSetTheBlendPresetAndDepthModeOfTheirTemplates)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("blend.fxb", BlendFile({0, 2, 1, 5}));
    ASSERT_NE(nullptr, effectTemplate);
    ASSERT_EQ(4u, effectTemplate->RenderTemplateCount());
    struct Case {
        uint32_t blendMode, blendClass, preset, depth;
    };
    // The rows follow the order of the indices passed to BlendFile, not their numeric order. Blend
    // index 2 sits in row 1 and expects class 3, preset 1 and depth mode 8, while index 0 is the
    // one row with class 0 and depth mode 2.
    const Case cases[] = {{0, 0, 0, 2}, {2, 3, 1, 8}, {1, 3, 5, 8}, {5, 3, 4, 8}};
    AimView();
    manager->SetCamera(view_->camera);
    CEftEffect effect(*effectTemplate, CMatMatrix43());
    effect.GetFdxEffect()->Start(true);
    effect.Update(0.0f);
    effect.Update(0.5f);
    CDspRenderStateCacheDX9* states = DspEngine().renderStateCache;
    ASSERT_NE(nullptr, states);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CEftEffectElementRenderTemplate* material = effectTemplate->GetRenderTemplate(int32_t(i));
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(0xFEFE, material->GetTypeId());
        EXPECT_EQ(cases[i].blendClass, material->GetBlendMode());
        EXPECT_EQ(2u, material->stateWord) << "both faces, no world matrix";
        // Node i belongs to the same file entry as render template i, which is what makes its draw
        // data fit this material. The cast relies on the file holding nothing but emitters.
        const auto& node = static_cast<const CEftEffectElementRenderNode&>(*effect.Nodes().at(i));
        CDspContext context;
        // The cache is first set to values no case expects: preset 7, depth mode 11 and cull mode
        // 2. A match afterwards can then only come from Begin and not from the previous round.
        states->SetBlendMode(7, 0, 0.0f);
        states->SetDepthMode(11);
        states->SetCullMode(2);
        EXPECT_NE(0u, material->Begin(*view_, context, &node.DrawData()));
        EXPECT_EQ(cases[i].preset, states->blendPreset);
        EXPECT_EQ(1u, states->alphaTestMode);
        EXPECT_EQ(cases[i].depth, states->depthPreset);
        EXPECT_EQ(0u, states->cullMode);
        EXPECT_EQ(15u, states->colourWriteMask);
        // The cache's filter code 0 (linear) for the filter word 1, else 2.
        const SFdxRenderParameters& parameters = material->ElementTemplate().GetRenderParameters();
        ASSERT_GE(parameters.textureStageCount, 1u);
        const SFdxTextureStage& stage = parameters.textureStages[0];
        EXPECT_EQ(stage.filter == 1 ? 0u : 2u, states->filter[stage.samplerRegister]);
        EXPECT_EQ(stage.clamp ? 1u : 0u, states->address[stage.samplerRegister][0]);
        // A wireframe view: no blending, no alpha test.
        view_->flags |= CDspView::Wireframe;
        EXPECT_NE(0u, material->Begin(*view_, context, &node.DrawData()));
        // The flag has to be cleared again because the view is shared by all rounds. If it stayed
        // set, the next material would begin with preset 0 where its row expects 1.
        view_->flags &= ~uint32_t(CDspView::Wireframe);
        EXPECT_EQ(0u, states->blendPreset);
        // For blend index 0 the preset is 0 with and without wireframe, so in that round the alpha
        // test mode going from 1 to 0 is what shows the difference.
        EXPECT_EQ(0u, states->alphaTestMode);
        EXPECT_EQ(0.5f, states->alphaReference);
    }
    manager->EndFrame();
}

// A loaded element template's parameters with the blend index and the
// depth-write byte chosen by the test: the library's files tie the byte to
// blend index 0, so only a stand-in sets them apart.
class CChosenParameters final : public FdxEffectRenderElementTemplate {
public:
    // The loaded parameters are copied whole, so the shaders and texture stages stay usable and
    // the loaded template is not altered. Just the two fields under test are then replaced.
    CChosenParameters(const SFdxRenderParameters& loaded, uint32_t blendMode, uint8_t depthWrite) : parameters_(loaded)
    {
        parameters_.blendMode = blendMode;
        parameters_.opaque = depthWrite;
    }
    const SFdxRenderParameters& GetRenderParameters() const override { return parameters_; }

private:
    SFdxRenderParameters parameters_;
};

// Each blend index is tried with the depth-write byte set and cleared. The depth mode must change
// with the byte alone, while class and preset must change with the index alone.
TEST_F(EffectTest, TheDepthModeFollowsTheDepthWriteByteWhateverTheBlendIndex)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("blend.fxb", BlendFile({1}));
    ASSERT_NE(nullptr, effectTemplate);
    CEftEffectElementRenderTemplate* loaded = effectTemplate->GetRenderTemplate(0);
    ASSERT_NE(nullptr, loaded);
    const SFdxRenderParameters& parameters = loaded->ElementTemplate().GetRenderParameters();
    AimView();
    CDspRenderStateCacheDX9* states = DspEngine().renderStateCache;
    ASSERT_NE(nullptr, states);
    struct Case {
        uint32_t blendMode;
        uint8_t depthWrite;
        uint32_t blendClass, preset, depth;
    };
    // A set byte gives depth mode 2 and a zero byte gives 8. The byte 0xFF in the row for index 5
    // shows that the test is for nonzero and not for the value 1.
    const Case cases[] = {
        {0, 1, 0, 0, 2}, {0, 0, 0, 0, 8}, {1, 1, 3, 5, 2}, {1, 0, 3, 5, 8}, {2, 1, 3, 1, 2}, {2, 0, 3, 1, 8},
        {3, 1, 3, 2, 2}, {3, 0, 3, 2, 8}, {4, 1, 3, 3, 2}, {4, 0, 3, 3, 8}, {5, 0xFF, 3, 4, 2}, {5, 0, 3, 4, 8},
    };
    for (const Case& c : cases) {
        // The byte is converted to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "blend " << c.blendMode << " depth write " << int(c.depthWrite));
        CChosenParameters chosen(parameters, c.blendMode, c.depthWrite);
        CEftEffectElementRenderTemplate material(*effectTemplate, chosen);
        EXPECT_EQ(c.blendClass, material.GetBlendMode());
        CDspContext context;
        states->SetBlendMode(7, 0, 0.0f);
        states->SetDepthMode(11);
        // No draw data is passed here, and Begin must accept that and still set the states.
        EXPECT_NE(0u, material.Begin(*view_, context, nullptr));
        EXPECT_EQ(c.preset, states->blendPreset);
        EXPECT_EQ(c.depth, states->depthPreset);
    }
}

// The node, its effect and the library's effect each keep a placement. The test checks that
// creating, moving and cloning the node keep them in step, and that flags set on the node reach
// the nodes inside the effect.
TEST_F(EffectTest, TheEffectNodeMovesClonesAndFlagsItsEffect)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("light.fxb", LightFile());
    ASSERT_NE(nullptr, effectTemplate);
    CScnEffectNode node(*effectTemplate, CMatMatrix43(CMatMatrix33(), CMatVector3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(node.flags & kScnNodeDrawn);
    FdxEffect* library = node.GetEffect()->GetFdxEffect();
    EXPECT_EQ(3.0f, library->GetPosition().z);
    // This is a quarter turn about the y axis. Its first row has -1 in z, where an unturned matrix
    // has 0, so the rotation check below cannot pass by default.
    const CMatMatrix33 turned(CMatVector3(0.0f, 0.0f, -1.0f), CMatVector3(0.0f, 1.0f, 0.0f),
                              CMatVector3(1.0f, 0.0f, 0.0f));
    node.SetTransform(CMatMatrix43(turned, CMatVector3(-4.0f, 0.5f, 7.0f)), true);
    EXPECT_EQ(-4.0f, library->GetPosition().x);
    EXPECT_EQ(-1.0f, library->GetRotation().row0.z);
    EXPECT_EQ(7.0f, node.GetEffect()->transform.row3.z);
    // The node's box follows the library's, placed at the node.
    library->Start(true);
    node.Update(0.0f, 0.0f);
    node.Update(0.1f, 0.0f);
    const CMatBox& box = library->GetBoundingBox();
    EXPECT_NEAR(box.minimum.x, node.worldBounds.minimum.x, 1e-4f);
    EXPECT_NEAR(box.maximum.z, node.worldBounds.maximum.z, 1e-4f);

    node.SetNodeFlags(kScnNodeFogged | kScnNodeHidden, true);
    EXPECT_TRUE(node.GetEffect()->Nodes()[0]->flags & kScnNodeHidden);
    // Clearing affects only the flags named in the call. The fogged flag set together with the
    // hidden one must survive.
    node.SetNodeFlags(kScnNodeHidden, false);
    EXPECT_FALSE(node.GetEffect()->Nodes()[0]->flags & kScnNodeHidden);
    EXPECT_TRUE(node.GetEffect()->Nodes()[0]->flags & kScnNodeFogged);

    // Clone hands over ownership of a new node. The copy gets an effect of its own at the same
    // place but shares the template, which therefore has to outlive both nodes.
    std::unique_ptr<CScnEffectNode> clone(node.Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(node.GetEffect(), clone->GetEffect());
    EXPECT_EQ(&node.Template(), &clone->Template());
    EXPECT_EQ(-4.0f, clone->GetEffect()->GetFdxEffect()->GetPosition().x);
    // The source effect was started above, so a clone that copied the play state would be playing
    // here.
    EXPECT_FALSE(clone->GetEffect()->GetFdxEffect()->IsPlaying(true)) << "started afresh";
}

// Begin is called with the same arguments before and after the pixel shader is released. The first
// nonzero result shows that the release is the sole cause of the later 0.
TEST_F(EffectTest, AMaterialWithoutLiveShadersDrawsNothing)
{
    std::unique_ptr<CEftEffectTemplate> effectTemplate = Load("blend.fxb", BlendFile({1}));
    ASSERT_NE(nullptr, effectTemplate);
    CEftEffect effect(*effectTemplate, CMatMatrix43());
    effect.GetFdxEffect()->Start(true);
    effect.Update(0.0f);
    CEftEffectElementRenderTemplate* material = effectTemplate->GetRenderTemplate(0);
    const SFdxRenderParameters& parameters = material->ElementTemplate().GetRenderParameters();
    ASSERT_GE(manager->GetShader(parameters.vertexShader), 0);
    CDspContext context;
    EXPECT_NE(0u, material->Begin(*view_, context, nullptr));
    // The library's pixel shader released behind its back.
    const int32_t pixel = parameters.pixelShader;
    manager->ReleasePixelShader(pixel);
    EXPECT_EQ(0u, material->Begin(*view_, context, nullptr));
}

}  // namespace
