/*
 * Builds materials from in-memory records, begins them on a test view and compares what reached
 * the state cache, the samplers and the shader constants with expected values. The usual path is
 * Record, Make, Begin, then Peek at the handler shared by materials of that class; its shaders
 * tell, through PixelEntry, which register or sampler to inspect. Begin comes before Peek because
 * it is the call that fills the handler slot. Cache, context and handlers live on between the
 * draws of a test, so several tests depend on the order of their draws. The description test works
 * on tables alone, and the last test goes through a whole mesh file.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "ShdFamilies.h"
#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "display/DspVertices.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "tools/ToolCompressedVertices.h"
#include "materials/MtlDiffuseSpecular.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlMulPlat.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/display/DspTestSupport.h"
#include "tests/materials/MaterialFamilyTestSupport.h"
#include "tests/shaders/ShdTestSupport.h"

using namespace mattest;

namespace {

using Vec4 = std::array<float, 4>;

// A custom id has no meaning of its own: kCst1 is the overlay of 'da', the alpha of 'mb' and the
// layer of 'ml'. Read it together with the type code.
constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);

using MtlFamilyTest = MaterialFamilyTest;

}  // namespace

// The constant packs the colour into its first three components and the strength into the fourth.
// A record without a colour gives magenta (1, 0, 1), and one without a strength gives 0, so each
// case shows which part came from the record.
TEST_F(MtlFamilyTest, DiffuseSpecularConstantTakesColourAndStrengthOrTheirDefaults)
{
    struct Case {
        bool colour, scalar;
        Vec4 expected;
    } cases[] = {
        {true, false, {0.25f, 0.5f, 0.75f, 0.0f}},
        {false, true, {1.0f, 0.0f, 1.0f, 0.6f}},
        {true, true, {0.25f, 0.5f, 0.75f, 0.6f}},
    };
    for (const Case& c : cases) {
        tool::SMaterialRecord r = Record('d', 'a');
        if (c.colour) {
            r.colors.push_back({kDspIdSpecular, 0.25f, 0.5f, 0.75f});
        }
        if (c.scalar) {
            r.AddScalar(kDspIdSpecular, 0.6f);
        }
        auto m = Make<CMtlDiffuseSpecular>(r);
        ASSERT_TRUE(m);
        EXPECT_NE(m->Begin(*view_, context_, nullptr), 0u);
        // Peek reads the slot without creating anything, so it has to follow a Begin.
        auto* handler = TDspHandlerSlot<CMtlDiffuseSpecularHandler>::Peek();
        ASSERT_TRUE(handler);
        // The register is asked of the shader by entry, so the test does not depend on where the
        // constant was placed.
        const int32_t reg = PixelEntry(handler->pixelShaders[0], &context_, 0, CShdPS_DiffuseSpecular::kSpecular);
        const Vec4 uploaded = Pixel(reg);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(uploaded[i], c.expected[i]) << c.colour << c.scalar << " " << i;
        }
    }
}

// The record names an overlay texture both times and differs in its flag word alone. Without
// kUseOverlay the texture is not loaded and wrapper 0 is bound; with it the texture is loaded and
// wrapper 1 is bound.
TEST_F(MtlFamilyTest, DiffuseSpecularWithoutUseOverlayNeverLoadsItsOverlay)
{
    tool::SMaterialRecord r = Record('d', 'a');
    r.textures = {{kDspIdDiffuse, "stone", 0}, {kCst1, "moss", 0}};
    auto plain = Make<CMtlDiffuseSpecular>(r);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->overlay, nullptr);
    EXPECT_NE(plain->diffuse, nullptr);
    plain->Begin(*view_, context_, nullptr);
    auto* handler = TDspHandlerSlot<CMtlDiffuseSpecularHandler>::Peek();
    ASSERT_TRUE(handler);
    EXPECT_EQ(BoundWrapper(*handler), 0) << "CShdPS_DiffuseSpecular";

    r.flags = CMtlDiffuseSpecular::kUseOverlay;
    auto layered = Make<CMtlDiffuseSpecular>(r);
    EXPECT_NE(layered->overlay, nullptr);
    layered->Begin(*view_, context_, nullptr);
    // The handler pointer taken after the first Begin still serves here, because both materials
    // are of one class and share its handler. The wrapper number is also the index into
    // pixelShaders used below.
    EXPECT_EQ(BoundWrapper(*handler), 1) << "CShdPS_DiffuseSpecularOverlay";
    const int32_t sampler = PixelEntry(handler->pixelShaders[1], &context_, 0, CShdPS_DiffuseSpecular::kOverlay);
    // This stops the test instead of going on, since the value indexes the texture array on the
    // next line and a negative one would read outside it.
    ASSERT_GE(sampler, 0);
    EXPECT_EQ(Cache().textures[sampler], layered->overlay);
}

TEST_F(MtlFamilyTest, TwoSidedDiffuseSpecularDrawsUnculledUntilItsEndRender)
{
    auto m = Make<CMtlDiffuseSpecular>(Record('d', 'a', CMtlDiffuseSpecular::kTwoSided));
    // Puts the cache in a known mode first, so that the device state read below is the result of
    // this Begin.
    Cache().SetCullMode(2);
    EXPECT_EQ(m->Begin(*view_, context_, nullptr), CMtlDiffuseSpecular::kVertexFormat);
    auto* handler = TDspHandlerSlot<CMtlDiffuseSpecularHandler>::Peek();
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(handler->pixelShaders[0]->GetCurrentFlags() & kDspPsCustom, uint32_t(kDspPsCustom));
    // Begin leaves no constant table selected. A test that wants light registers afterwards has to
    // call Select itself, as the lit tests further down do.
    EXPECT_EQ(handler->pixelShaders[0]->GetCurrentTable(), nullptr) << "the table is reset";
    // EndRender pairs with Begin: it brings counter-clockwise culling back, without which later
    // one-sided draws would stay unculled.
    m->EndRender(0, false);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    // A one-sided one leaves the cull mode alone and selects without 64.
    auto one = Make<CMtlDiffuseSpecular>(Record('d', 'a'));
    // The one-sided material has to leave this mode as it finds it, so the check reads the cached
    // value that was set here.
    Cache().SetCullMode(1);
    one->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().cullMode, 1u);
    EXPECT_EQ(handler->pixelShaders[0]->GetCurrentFlags() & kDspPsCustom, 0u);
}

// Three situations are drawn with one material: no environment, an environment at pass 4 and the
// same environment at pass 3. The texture is looked up at each Begin by the pass of the context,
// so nothing about it may be kept in the material.
TEST_F(MtlFamilyTest, ReflectionTakesThePassSlotOfTheEnvironmentOrEmptiesItsSampler)
{
    auto m = Make<CMtlDiffuseSpecular>(Record('d', 'a', CMtlDiffuseSpecular::kReflection));
    CDspStdTexture stale(4, 4, 0, 0);
    // This first draw is there to create the handler and compile in the entry, so that the sampler
    // number can be found before a stale texture is put on it.
    m->Begin(*view_, context_, nullptr);
    auto* handler = TDspHandlerSlot<CMtlDiffuseSpecularHandler>::Peek();
    EXPECT_EQ(BoundWrapper(*handler), 2) << "CShdPS_DiffuseSpecularReflection";
    const int32_t sampler = PixelEntry(handler->pixelShaders[2], &context_, 0, CShdPS_DiffuseSpecular::kReflection);
    ASSERT_GE(sampler, 0);
    // A texture a previous draw left on the sampler is not read.
    DspBindMaterialTexture(sampler, &stale);
    // Confirms that the stale texture really arrived. Without this, the later check for an empty
    // sampler could pass although Begin had cleared nothing.
    ASSERT_TRUE(DeviceHasTexture(sampler));
    m->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().textures[sampler], nullptr);
    EXPECT_FALSE(DeviceHasTexture(sampler));

    CScnRenderEnvironment environment;
    CDspStdTexture reflection(8, 8, 0, 0);
    CDspStdTexture other(8, 8, 0, 0);
    // Slots 4 and 3 hold different textures, so a lookup that ignored the pass would fail one of
    // the two comparisons below.
    environment.SetExternalTexture(4, &reflection, CMatMatrix44());
    environment.SetExternalTexture(3, &other, CMatMatrix44());
    context_.environment = &environment;
    context_.SetRenderPass(4);
    m->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().textures[sampler], &reflection);
    EXPECT_TRUE(DeviceHasTexture(sampler));
    context_.SetRenderPass(3);
    m->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().textures[sampler], &other);
}

// The first letter is the high byte and the second the low byte: 'd' is 0x64 and 'a' is 0x61,
// giving 0x6461, while 'm' and '#' give 0x6D23.
TEST_F(MtlFamilyTest, TypeIdsAreTheTwoLetterCodes)
{
    EXPECT_EQ(Make(Record('d', 'a'))->GetTypeId(), 0x6461);
    EXPECT_EQ(Make(Record('m', '#'))->GetTypeId(), 0x6D23);
    const struct {
        char a, b;
    } mp[] = {{'m', 'd'}, {'m', 'b'}, {'m', 's'}, {'m', 'f'}, {'m', 'a'}, {'m', 'u'}, {'m', 'l'}, {'m', 'x'}};
    for (const auto& c : mp) {
        EXPECT_EQ(Make(Record(c.a, c.b))->GetTypeId(), MtlTypeCode(c.a, c.b));
    }
}

namespace {

// One row of expected description data. The lists are compared by index, so their order counts as
// well as their content. A scalar tuple holds name, id, minimum, maximum and default; a flag tuple
// holds name, mask and default. When target is false, the description must have no enums at all.
struct SExpectedType {
    char a, b;
    const char* name;
    uint32_t format;
    uint32_t word0;
    std::vector<std::pair<std::string, uint32_t>> textures;
    std::vector<std::pair<std::string, uint32_t>> colors;  // all white
    std::vector<std::tuple<std::string, uint32_t, float, float, float>> scalars;
    std::vector<std::tuple<std::string, uint32_t, uint8_t>> flags;
    bool target;
};

// The described default is 32, yet a record without this scalar draws with 128 for 'ms', 'mf' and
// 'ma' and with 32 for 'mx'. The two defaults are separate values, so changing one does not change
// the other.
const std::tuple<std::string, uint32_t, float, float, float> kExponent{"Specular Exponent", kDspIdSpecular, 0.5f,
                                                                         1024.0f, 32.0f};
// The same top bit is "No Shadow" in the 'da' row, so its meaning depends on the family.
const std::tuple<std::string, uint32_t, uint8_t> kNoFog{"No Fog", 0x80000000u, 0};

}  // namespace

// Asks the callbacks for the description of each type code and compares it field by field. No
// material is made and nothing is drawn, which is why this test does without the fixture.
TEST(MtlFamilyDescriptions, EveryBuiltCodeDescribesItsTable)
{
    // The formats of the 'm' rows follow a pattern: 0x40000 appears in the three rows that have a
    // Layer texture, and 0x800 is absent from 'mu', 'ml' and 'm#'. For example, 'mx' has both:
    // 0x20001 + 0x40000 + 0x800 = 0x60801.
    const SExpectedType types[] = {
        {'d', 'a', "Diffuse Specular", 0xC018021, 9,
         {{"Diffuse(RGB)Alpha(A)", kDspIdDiffuse}, {"Overlay(RGB)Alpha(A)", kCst1}, {"Spec(R)Env(G)", kDspIdSpecular}},
         {{"Specular", kDspIdSpecular}},
         {{"Reflection Strength", kDspIdSpecular, 0.0f, 1.0f, 0.5f}},
         {{"No Shadow", 0x80000000u, 0}, {"Use overlay", 2, 0}, {"Two-Sided", 1, 0}, {"Reflection", 4, 0}},
         true},
        {'m', 'd', "MP Diffuse", 0x20801, 0, {{"Diffuse(RGB)Mask(A)", kDspIdDiffuse}}, {}, {}, {kNoFog}, false},
        {'m', 'b', "MP DiffuseBlended", 0x20801, 0,
         {{"Diffuse(RGB)Mask(A)", kDspIdDiffuse}, {"Alpha(A)", kCst1}}, {}, {}, {kNoFog}, false},
        {'m', 's', "MP DiffuseSpecular", 0x20801, 0,
         {{"Diffuse(RGB)Mask(A)", kDspIdDiffuse}, {"Spec(RGB)", kDspIdSpecular}}, {{"Specular", kDspIdSpecular}},
         {kExponent}, {kNoFog}, false},
        {'m', 'f', "MP DiffuseSpecularFade", 0x20801, 0,
         {{"Diffuse1(RGB)", kDspIdDiffuse}, {"Diffuse2(RGB)", kCst1}, {"Spec(RGB)", kDspIdSpecular}, {"Fade(A)", kCst2}},
         {{"Specular", kDspIdSpecular}}, {kExponent}, {kNoFog}, false},
        {'m', 'a', "MP DiffuseSpecAlpha", 0x20801, 0,
         {{"Diffuse(RGB)", kDspIdDiffuse}, {"Spec(R)", kDspIdSpecular}, {"Alpha(A)", kCst1}},
         {{"Specular", kDspIdSpecular}}, {kExponent}, {kNoFog}, false},
        {'m', 'u', "MP DiffuseUnshaded", 0x20001, 0, {{"Diffuse(RGB)Mask(A)", kDspIdDiffuse}}, {}, {}, {kNoFog},
         false},
        {'m', 'l', "MP DiffuseUnshadedLayered", 0x60001, 0,
         {{"Diffuse(RGB)Mask(A)", kDspIdDiffuse}, {"Layer(RGB)", kCst1}}, {}, {}, {kNoFog}, false},
        {'m', 'x', "MP DiffuseUnshadedSpecLayered", 0x60801, 0,
         {{"Diffuse(RGB)Mask(A)", kDspIdDiffuse}, {"Specular(RGB)", kDspIdSpecular}, {"Layer(RGB)", kCst1}}, {},
         {kExponent}, {kNoFog}, false},
        {'m', '#', "MP DiffuseUnshadedLayeredBlended", 0x60001, 0,
         {{"Diffuse(RGB)", kDspIdDiffuse}, {"Layer(RGB)", kCst1}, {"Alpha (A)", kCst2}}, {}, {}, {kNoFog}, false},
    };
    CMtlMaterialCallbacks callbacks;
    for (const SExpectedType& t : types) {
        SCOPED_TRACE(t.name);
        // A fresh description for each row keeps entries of the previous type from adding to the
        // counts.
        CDspMaterialDescription d;
        ASSERT_TRUE(callbacks.Describe(MtlTypeCode(t.a, t.b), d));
        EXPECT_EQ(d.name, t.name);
        EXPECT_EQ(d.vertexFormat, t.format);
        EXPECT_EQ(d.word0, t.word0);
        EXPECT_EQ(d.word1, 0u);
        EXPECT_EQ(d.word2, 0u);
        EXPECT_EQ(d.help, "");
        // The sizes are asserted before each loop because the loop indexes both lists by the
        // expected count; a shorter result would be read past its end.
        ASSERT_EQ(d.textures.size(), t.textures.size());
        for (size_t i = 0; i < t.textures.size(); ++i) {
            EXPECT_EQ(d.textures[i].name, t.textures[i].first);
            EXPECT_EQ(d.textures[i].id, t.textures[i].second);
        }
        ASSERT_EQ(d.colors.size(), t.colors.size());
        for (size_t i = 0; i < t.colors.size(); ++i) {
            EXPECT_EQ(d.colors[i].name, t.colors[i].first);
            EXPECT_EQ(d.colors[i].id, t.colors[i].second);
            EXPECT_EQ(d.colors[i].value, (SDspRgb{1.0f, 1.0f, 1.0f}));
        }
        ASSERT_EQ(d.scalars.size(), t.scalars.size());
        for (size_t i = 0; i < t.scalars.size(); ++i) {
            EXPECT_EQ(d.scalars[i].name, std::get<0>(t.scalars[i]));
            EXPECT_EQ(d.scalars[i].id, std::get<1>(t.scalars[i]));
            // Exact comparison works for these floats, as 0, 0.5, 1, 32 and 1024 all have exact
            // binary forms.
            EXPECT_EQ(d.scalars[i].minimum, std::get<2>(t.scalars[i]));
            EXPECT_EQ(d.scalars[i].maximum, std::get<3>(t.scalars[i]));
            EXPECT_EQ(d.scalars[i].value, std::get<4>(t.scalars[i]));
        }
        ASSERT_EQ(d.flags.size(), t.flags.size());
        for (size_t i = 0; i < t.flags.size(); ++i) {
            EXPECT_EQ(d.flags[i].name, std::get<0>(t.flags[i]));
            EXPECT_EQ(d.flags[i].mask, std::get<1>(t.flags[i]));
            EXPECT_EQ(d.flags[i].value, std::get<2>(t.flags[i]));
        }
        if (t.target) {
            ASSERT_EQ(d.enums.size(), 1u);
            EXPECT_EQ(d.enums[0].name, "Target");
            // The values combine as bits: "Background + Default" is 3, which is Background 2 plus
            // Default 1. The order is the one in the description and is not sorted by value.
            const std::vector<std::pair<std::string, uint32_t>> values = {
                {"Background + Default", 3}, {"Interface", 8}, {"Foreground", 4}, {"Background", 2}, {"Default", 1}};
            ASSERT_EQ(d.enums[0].values.size(), values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(d.enums[0].values[i].name, values[i].first);
                EXPECT_EQ(d.enums[0].values[i].value, values[i].second);
            }
        } else {
            EXPECT_TRUE(d.enums.empty());
        }
    }
    // Codes of no family.
    CDspMaterialDescription none;
    // Describe reports an unknown code by returning false. 0x7364 stands for the letters 's' and
    // 'd', written as a number to go round MtlTypeCode.
    EXPECT_FALSE(callbacks.Describe(MtlTypeCode('z', 'q'), none));
    EXPECT_FALSE(callbacks.Describe(0x7364, none));
}

// Draws each member from a record with no exponent and reads the constant back from its shader.
// The exponent sits in the fourth component for three members but in the first for 'mx', hence the
// component column.
TEST_F(MtlFamilyTest, SpecularExponentDefaultsPerMember)
{
    struct Case {
        char a, b;
        size_t component;
        float expected;
    } cases[] = {{'m', 's', 3, 128.0f}, {'m', 'f', 3, 128.0f}, {'m', 'a', 3, 128.0f}, {'m', 'x', 0, 32.0f}};
    CDspContext lit;
    lit.AddPointLight(Point(CMatVector3(0, 3, 0), CMatColor(1, 1, 1), 10.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        auto m = Make<CMtlMulPlatBase>(Record(c.a, c.b));
        EXPECT_NE(m->Begin(*view_, lit, nullptr), 0u);
        CMtlFamilyHandler* handler = nullptr;
        // Each handler class has its own slot, chosen by a template argument at compile time, so
        // the letter has to be turned into a type here. A new member in the case table needs its
        // own branch, or it would fall into the 'mx' one.
        switch (c.b) {
        case 's': handler = TDspHandlerSlot<CMtlMPDiffuseSpecularHandler>::Peek(); break;
        case 'f': handler = TDspHandlerSlot<CMtlMPDiffuseSpecularFadeHandler>::Peek(); break;
        case 'a': handler = TDspHandlerSlot<CMtlMPDiffuseSpecularAlphaHandler>::Peek(); break;
        default: handler = TDspHandlerSlot<CMtlMPDiffuseUnshadedSpecularLayeredHandler>::Peek(); break;
        }
        ASSERT_TRUE(handler);
        CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
        ASSERT_TRUE(ps);
        // The lookup gets the same lit context that Begin had, so it refers to the shader
        // selection used for that draw.
        const Vec4 constant = Pixel(PixelEntry(ps, &lit, 0, CShdPS_MPDiffuse::kSpecular));
        EXPECT_FLOAT_EQ(constant[c.component], c.expected);
    }
    // And a record's own exponent wins.
    tool::SMaterialRecord r = Record('m', 's');
    r.AddScalar(kDspIdSpecular, 7.5f);
    auto m = Make<CMtlMulPlatBase>(r);
    // No Begin is needed here: the exponent and the default colour are already in the material's
    // own field once it is made.
    EXPECT_FLOAT_EQ(m->specular[3], 7.5f);
    EXPECT_EQ(m->specular[0], 1.0f);
    EXPECT_EQ(m->specular[1], 0.0f) << "no colour: magenta";
}

// The external map is used when both a binding and an environment are present. If either is
// missing, the material draws its own layer texture with the transform {1, 1, 0, 0}, so a
// binding's transform is never combined with the material's own layer.
TEST_F(MtlFamilyTest, LayeredTakesTheBindingWithAnEnvironmentAndItsOwnLayerOtherwise)
{
    tool::SMaterialRecord r = Record('m', 'l');
    r.textures = {{kDspIdDiffuse, "wall", 0}, {kCst1, "wall_lm", 0}};
    auto m = Make<CMtlMulPlatBase>(r);
    EXPECT_EQ(m->stateWord & kMtlStateLightMapped, kMtlStateLightMapped);
    CDspTexture* own = m->SlotTexture(kCst1);
    ASSERT_TRUE(own);
    CScnRenderEnvironment environment;
    CDspStdTexture first(8, 8, 0, 0), second(8, 8, 0, 0);
    // The numbers 17 and 18 link the two sides: the environment stores a texture under an id and
    // the binding names that id.
    environment.SetTexture(17, &first);
    environment.SetTexture(18, &second);
    SDspLightMapBinding binding;
    // The second transform and the second texture are there to be told apart from the first: this
    // material has to take index 0 of both, and {2, 2, 2, 2} would show a wrong index at once.
    const float transforms[2][4] = {{0.25f, 0.5f, 0.125f, 0.75f}, {2, 2, 2, 2}};
    std::memcpy(binding.uvTransforms, transforms, sizeof(transforms));
    binding.textureIds[0] = 17;
    binding.textureIds[1] = 18;

    struct Case {
        const SDspLightMapBinding* binding;
        CScnRenderEnvironment* environment;
        CDspTexture* expected;
        Vec4 transform;
    } cases[] = {
        {&binding, &environment, &first, {0.25f, 0.5f, 0.125f, 0.75f}},
        {nullptr, nullptr, own, {1, 1, 0, 0}},
        // The binding without an environment to take its map from draws as
        // without a binding.
        {&binding, nullptr, own, {1, 1, 0, 0}},
        {nullptr, &environment, own, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new context for each case, so that a binding or environment set by the case before
        // cannot carry over.
        CDspContext context;
        context.lightMap = c.binding;
        context.environment = c.environment;
        EXPECT_EQ(m->Begin(*view_, context, nullptr), 0x60001u);
        auto* handler = TDspHandlerSlot<CMtlMPDiffuseUnshadedLayeredHandler>::Peek();
        ASSERT_TRUE(handler);
        const int32_t sampler = PixelEntry(handler->pixelShaders[0], nullptr, 0, CShdPS_MPDiffuse::kLayer);
        ASSERT_GE(sampler, 0);
        EXPECT_EQ(Cache().textures[sampler], c.expected);
        const Vec4 uploaded = Vertex(handler->vertexShader->GetEntry(CShdVS_MPDiffuseSpecular::kLayer));
        EXPECT_EQ(uploaded, c.transform);
    }
}

// Blended members use a greater-than alpha test against 0, which drops pixels of alpha 0 and keeps
// faint ones such as alpha 1 for blending. The opaque member uses reference 127 instead, close to
// half of 255.
TEST_F(MtlFamilyTest, BlendedMembersBlendAndRejectOnlyTransparentPixels)
{
    for (const char b : {'b', '#'}) {
        SCOPED_TRACE(b);
        auto m = Make(Record('m', b));
        EXPECT_EQ(m->GetBlendMode(), kDspBlendAlpha);
        // Starts from preset 0, so preset 5 below can only come from Begin.
        Cache().SetBlendMode(0, 0, 0.5f);
        EXPECT_NE(m->Begin(*view_, context_, nullptr), 0u);
        EXPECT_EQ(Cache().blendPreset, 5u);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
        EXPECT_EQ(State(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
        EXPECT_EQ(State(D3DRS_ALPHAREF), 0u);
    }
    // Drawn after the blended members on the same cache, so this also shows that an opaque Begin
    // sets the blend state back itself.
    auto opaque = Make(Record('m', 'd'));
    EXPECT_EQ(opaque->GetBlendMode(), kDspBlendOpaque);
    opaque->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().blendPreset, 0u);
    EXPECT_EQ(State(D3DRS_ALPHAREF), 127u);
}

// Bit 31 is turned into a state bit when an 'm' material is made, while 'da' turns the same bit
// into noShadow and leaves the fog state clear. The layer mask stays 1 with the bit set, so the
// flag must not leak into it.
TEST_F(MtlFamilyTest, FlagBit31IsNoFogOnEveryMultiPlatformMemberOnly)
{
    const char mp[] = {'d', 'b', 's', 'f', 'a', 'u', 'l', 'x', '#'};
    for (const char b : mp) {
        auto with = Make(Record('m', b, 0x80000000u));
        auto without = Make(Record('m', b));
        EXPECT_EQ(with->stateWord & kMtlStateNoFog, kMtlStateNoFog) << b;
        EXPECT_EQ(without->stateWord & kMtlStateNoFog, 0u) << b;
        EXPECT_EQ(with->GetLayerMask(), 1u);
    }
    auto da = Make<CMtlDiffuseSpecular>(Record('d', 'a', 0x80000000u));
    EXPECT_EQ(da->stateWord & kMtlStateNoFog, 0u);
    EXPECT_TRUE(da->noShadow);
}

// Handlers are told apart by class and not by name. If the table were searched by name, the second
// Begin would find the first handler and the count would grow by one instead of two.
TEST_F(MtlFamilyTest, DiffuseAndUnshadedShareTheNameOfTwoHandlers)
{
    auto md = Make(Record('m', 'd'));
    auto mu = Make(Record('m', 'u'));
    // Taken before either Begin, since each of them adds its handler on the first draw.
    const uint32_t before = display_->HandlerTable().Count();
    md->Begin(*view_, context_, nullptr);
    mu->Begin(*view_, context_, nullptr);
    auto* a = TDspHandlerSlot<CMtlMPDiffuseHandler>::Peek();
    auto* b = TDspHandlerSlot<CMtlMPDiffuseUnshadedHandler>::Peek();
    ASSERT_TRUE(a && b);
    // The two pointers have different class types, so both are brought to the common base before
    // their addresses are compared.
    EXPECT_NE(static_cast<CDspMaterialHandler*>(a), static_cast<CDspMaterialHandler*>(b));
    EXPECT_EQ(a->GetName(), "MP Diffuse");
    EXPECT_EQ(b->GetName(), "MP Diffuse");
    EXPECT_EQ(display_->HandlerTable().Count(), before + 2);
    // Released with the display, made again by the next Begin.
    a->Release();
    // Release empties the slot, and the pointer a must not be used from here on. The material
    // keeps working because its next Begin fills the slot again.
    EXPECT_EQ(TDspHandlerSlot<CMtlMPDiffuseHandler>::Peek(), nullptr);
    md->Begin(*view_, context_, nullptr);
    EXPECT_NE(TDspHandlerSlot<CMtlMPDiffuseHandler>::Peek(), nullptr);
}

// The shader reads two lights whatever the context holds. With one point light two are still
// uploaded, and with a sun and four points the sun comes first and the rest beyond the second are
// dropped.
TEST_F(MtlFamilyTest, LitMultiPlatformMembersFindTheirVariantForAnyLights)
{
    auto md = Make(Record('m', 'd'));
    struct Case {
        bool sun;
        int points;
        uint32_t uploads;
        Vec4 firstPosition;
    } cases[] = {
        {false, 1, 2, {1.0f, 2.0f, 3.0f, 1.0f / 16.0f}},
        {true, 4, 2, {0.0f, 1.0e9f, 0.0f, 0.0f}},
        {false, 3, 2, {1.0f, 2.0f, 3.0f, 1.0f / 16.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        CDspContext context;
        if (c.sun) {
            SDspDirectionalLight sun;
            sun.SetDirectionColor(CMatVector3(0, -1, 0), CMatColor(1, 1, 1));
            context.SetDirectionalLight(sun);
        }
        for (int i = 0; i < c.points; ++i) {
            context.AddPointLight(Point(CMatVector3(1.0f + float(i), 2, 3), CMatColor(1, 0.5f, 0.25f), 4.0f));
        }
        // The counter is global and adds up over draws, so it is cleared right before the Begin
        // being measured.
        DspStatistics().lightUploads = 0;
        EXPECT_EQ(md->Begin(*view_, context, nullptr), 0x20801u);
        auto* handler = TDspHandlerSlot<CMtlMPDiffuseHandler>::Peek();
        CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
        EXPECT_EQ(ps->GetCurrentFlags(), 0u) << "the family's one lit word";
        EXPECT_EQ(BoundWrapper(*handler), 0) << "drawn";
        EXPECT_EQ(DspStatistics().lightUploads, c.uploads);
        // Light count and register are read while a variant is selected. Begin leaves the table
        // reset, so the test selects it again and calls Reset afterwards to restore that state.
        ps->Select(0, &context);
        EXPECT_EQ(ps->GetLightCount(), 2u);
        const Vec4 first = Pixel(ps->GetLightRegister());
        ps->Reset();
        for (size_t i = 0; i < 4; ++i) {
            // The tolerance is relative plus a small absolute part. At 1e9 it allows about 1000,
            // well above the spacing of floats there, and for an expected 0 it still allows 1e-6.
            EXPECT_NEAR(first[i], c.firstPosition[i], std::abs(c.firstPosition[i]) * 1e-6f + 1e-6f) << i;
        }
    }
    // Low quality keeps its bit: the family has that variant.
    CDspContext low;
    // Quality flag 1 of the context shows up as bit 32 of the shader's selection word.
    low.qualityFlags = 1;
    low.AddPointLight(Point(CMatVector3(1, 2, 3), CMatColor(1, 1, 1), 4.0f));
    md->Begin(*view_, low, nullptr);
    EXPECT_EQ(TDspHandlerSlot<CMtlMPDiffuseHandler>::Peek()->pixelShaders[0]->GetCurrentFlags(), 32u);
}

// The member's diffuse is unshaded, but its specular needs the lights, so they have to be
// uploaded. Each light takes two registers: position with one over the squared radius, then
// colour.
TEST_F(MtlFamilyTest, SpecularLayeredUploadsTheLightsItsSpecularReads)
{
    auto mx = Make(Record('m', 'x'));
    CDspContext context;
    context.AddPointLight(Point(CMatVector3(1, 2, 3), CMatColor(1, 0, 0), 5.0f));
    context.AddPointLight(Point(CMatVector3(-4, 2, 0), CMatColor(0, 1, 0), 6.0f));
    EXPECT_EQ(mx->Begin(*view_, context, nullptr), 0x60801u);
    auto* handler = TDspHandlerSlot<CMtlMPDiffuseUnshadedSpecularLayeredHandler>::Peek();
    CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
    ps->Select(0, &context);
    const int32_t reg = ps->GetLightRegister();
    ps->Reset();
    ASSERT_GE(reg, 0);
    // Registers 0 and 1 belong to the red light of radius 5, so the fourth value is 1 / 25 and
    // green is 0. Registers 2 and 3 belong to the green light of radius 6, giving 1 / 36 and green
    // 1.
    EXPECT_EQ(Pixel(reg, 0), (Vec4{1, 2, 3, 1.0f / 25.0f}));
    EXPECT_EQ(Pixel(reg, 1)[1], 0.0f);
    EXPECT_EQ(Pixel(reg, 2), (Vec4{-4, 2, 0, 1.0f / 36.0f}));
    EXPECT_EQ(Pixel(reg, 3)[1], 1.0f);
}

// Four records lie back to back, known and unknown in turn. The reader returns null for an unknown
// code but still has to consume its whole record, or the next read would start in the middle of
// it.
TEST_F(MtlFamilyTest, AnUnknownCodeBetweenTwoMembersIsReadPastAndLoggedOnce)
{
    tool::SMaterialRecord first = Record('m', 'd');
    first.textures = {{kDspIdDiffuse, "first", 2}};
    tool::SMaterialRecord unbuilt = Record('z', 'q', 5);
    // The unknown record is given textures, a colour, a scalar and enum values, so that skipping
    // it means walking through parts of varying length.
    unbuilt.textures = {{kDspIdDiffuse, "glass", 0}, {kDspIdNormals, "glass_n", 1}};
    unbuilt.colors = {{kCst1, 0.1f, 0.2f, 0.3f}};
    unbuilt.AddScalar(DspCustomId(9), 3.0f);
    unbuilt.enumValues = {4, 1};
    tool::SMaterialRecord second = Record('m', 'd', 0x80000000u);
    second.textures = {{kDspIdDiffuse, "second", 0}};
    std::vector<uint8_t> bytes;
    for (const auto* r : {&first, &unbuilt, &second, &unbuilt}) {
        const std::vector<uint8_t> b = tool::MaterialRecordBytes(*r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // The memory of codes already logged outlives a single read, so it is cleared first; otherwise
    // an earlier mention of 'zq' would leave the count at 0.
    DspResetUnknownMaterialLog();
    shdtest::CLogCapture log;
    SStream s(bytes);
    std::unique_ptr<CDspMaterial> a(DspReadMaterial(s.in));
    std::unique_ptr<CDspMaterial> skipped(DspReadMaterial(s.in));
    std::unique_ptr<CDspMaterial> b(DspReadMaterial(s.in));
    std::unique_ptr<CDspMaterial> again(DspReadMaterial(s.in));
    // Nothing left over proves that the last unknown record was consumed too, which no following
    // record could show.
    EXPECT_EQ(s.in.Available(), 0u);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(skipped, nullptr);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(a->GetTypeId(), 0x6D64);
    EXPECT_EQ(a->textureSlots.at(0).fileName, "first");
    EXPECT_EQ(a->textureSlots.at(0).mipSkip, 2u);
    EXPECT_EQ(b->textureSlots.at(0).fileName, "second");
    EXPECT_EQ(b->flagWord, 0x80000000u);
    size_t mentions = 0;
    for (const std::string& line : shdtest::CLogCapture::Lines()) {
        // 0x7A71 is 'z' and 'q'. The code was read twice, so a count of 1 shows that the repeat
        // was kept quiet.
        mentions += line.find("0x7A71") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(mentions, 1u);
    EXPECT_FALSE(CMtlMaterialCallbacks::Knows(MtlTypeCode('z', 'q')));
    EXPECT_TRUE(CMtlMaterialCallbacks::Knows(MtlTypeCode('m', 'd')));
}

// The textured material is drawn first to fill the sampler. The one without a texture must then
// bind null, or it would show the bricks of the draw before; cache and device are both checked so
// that they agree.
TEST_F(MtlFamilyTest, AnEmptyDiffuseSlotLeavesNoTextureOfAPreviousDraw)
{
    tool::SMaterialRecord textured = Record('m', 'u');
    textured.textures = {{kDspIdDiffuse, "bricks", 0}};
    auto withTexture = Make<CMtlMulPlatBase>(textured);
    auto without = Make<CMtlMulPlatBase>(Record('m', 'u'));
    EXPECT_EQ(without->SlotTexture(kDspIdDiffuse), nullptr);
    withTexture->Begin(*view_, context_, nullptr);
    auto* handler = TDspHandlerSlot<CMtlMPDiffuseUnshadedHandler>::Peek();
    const int32_t sampler = PixelEntry(handler->pixelShaders[0], nullptr, 0, CShdPS_MPDiffuse::kDiffuse);
    ASSERT_GE(sampler, 0);
    EXPECT_EQ(Cache().textures[sampler], withTexture->SlotTexture(kDspIdDiffuse));
    without->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().textures[sampler], nullptr);
    EXPECT_FALSE(DeviceHasTexture(sampler));
}

namespace {

// Maps one byte of a packed colour from 0..255 to -1..1. For example 204 gives 204 / 255 * 2 - 1 =
// 0.6.
float DecodeColour(uint32_t colour, int shift)
{
    return float((colour >> shift) & 0xFF) / 255.0f * 2.0f - 1.0f;
}

// Reads a signed 16-bit value so that 32767 becomes 1 and -32767 becomes -1. The bytes are copied
// out, which avoids reading them through a pointer of another type.
float DecodeShort(const uint8_t* p)
{
    int16_t s;
    std::memcpy(&s, p, 2);
    return float(s) / 32767.0f;
}

}  // namespace

// Writes the same three vertices once in a 32-byte and once in a 16-byte layout, loads both
// through a mesh file and decodes single elements by byte offset. The material of each submesh
// goes with its layout: 'da' with the wide one, 'mu' with the narrow one.
TEST_F(MtlFamilyTest, CompressedVerticesReachTheMeshAsTheirElementsDecode)
{
    tool::SCompressedVertex a;
    a.position = {1.5f, -2.0f, 0.25f};
    a.normal = {0.6f, 0.0f, -0.8f};
    a.tangent = {0.0f, 1.0f, 0.0f};
    a.binormal = {-0.28f, 0.0f, 0.96f};
    a.uv1 = {-1.0f, 0.5f};
    a.uv2 = {0.125f, 1.5f};  // clamped to 1
    tool::SCompressedVertex b = a;
    b.position = {0, 1, 0};
    b.uv1 = {0.75f, -0.25f};
    tool::SCompressedVertex c = b;
    c.position = {1, 0, 0};

    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh.vertexCount = 3;
    sub.mesh.indices = {0, 1, 2};
    sub.mesh.streams = {tool::Compressed32ByteStream({a, b, c})};
    sub.material = Record('d', 'a');
    tool::SMeshFile::SubMesh small = sub;
    small.mesh.streams = {tool::Compressed16ByteStream({a, b, c})};
    small.material = Record('m', 'u');
    file.subMeshes = {sub, small};
    file.slots = {tool::SSlotRecord::Named(0, 2, "all")};
    SStream s(tool::MeshFileChunkBytes(file));
    CDspMeshFile mesh(s.in);
    ASSERT_TRUE(mesh.IsValid());
    ASSERT_EQ(mesh.subMeshes.size(), 2u);
    EXPECT_EQ(mesh.subMeshes[0].material->GetTypeId(), kMtlDiffuseSpecularCode);

    CDspVertices* wide = mesh.subMeshes[0].mesh->GetVertices(0);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->GetFormat(), 0xC018021u);
    EXPECT_EQ(wide->Stride(), 32u);
    const auto* v = static_cast<const uint8_t*>(wide->Lock());
    ASSERT_TRUE(v);
    float x;
    // Offset 4 is the second float of the position. In the wide layout the normal follows at 12,
    // the tangent at 16, the two UV pairs at 20 and 24, and the binormal last at 28.
    std::memcpy(&x, v + 4, 4);
    EXPECT_EQ(x, -2.0f);
    uint32_t normal, tangent, binormal;
    std::memcpy(&normal, v + 12, 4);
    std::memcpy(&tangent, v + 16, 4);
    std::memcpy(&binormal, v + 28, 4);
    // Half a level of 255 is 1 / 255 of the -1 to 1 range.
    const float step = 1.01f / 255.0f;
    // x is in bits 16 to 23, y in bits 8 to 15 and z in the lowest byte, with the top byte filled
    // with 0xFF. Swapped channels would show, since 0.6, 0 and -0.8 all differ.
    EXPECT_NEAR(DecodeColour(normal, 16), 0.6f, step);
    EXPECT_NEAR(DecodeColour(normal, 8), 0.0f, step);
    EXPECT_NEAR(DecodeColour(normal, 0), -0.8f, step);
    EXPECT_EQ(normal >> 24, 0xFFu);
    EXPECT_NEAR(DecodeColour(tangent, 8), 1.0f, step);
    EXPECT_NEAR(DecodeColour(binormal, 0), 0.96f, step);
    EXPECT_NEAR(DecodeColour(binormal, 16), -0.28f, step);
    EXPECT_FLOAT_EQ(DecodeShort(v + 20), -1.0f);
    EXPECT_NEAR(DecodeShort(v + 22), 0.5f, 1.0f / 32767);
    EXPECT_NEAR(DecodeShort(v + 24), 0.125f, 1.0f / 32767);
    EXPECT_FLOAT_EQ(DecodeShort(v + 26), 1.0f);
    // Skips one stride of 32 to the second vertex, whose first UV differs from that of the first,
    // so a wrong stride would be noticed.
    EXPECT_NEAR(DecodeShort(v + 32 + 20), 0.75f, 1.0f / 32767);
    wide->Unlock();

    CDspVertices* narrow = mesh.subMeshes[1].mesh->GetVertices(0);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->GetFormat(), 0x4000001u);
    EXPECT_EQ(narrow->Stride(), 16u);
    const auto* n = static_cast<const uint8_t*>(narrow->Lock());
    ASSERT_TRUE(n);
    // The narrow vertex has its UV pair at offsets 12 and 14; the 16 in front steps over the first
    // vertex.
    EXPECT_NEAR(DecodeShort(n + 16 + 12), 0.75f, 1.0f / 32767);
    EXPECT_NEAR(DecodeShort(n + 16 + 14), -0.25f, 1.0f / 32767);
    narrow->Unlock();
}
