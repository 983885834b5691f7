// The specular, normal-mapped, transparent and translucent members: their
// passes, constants, samplers and presets as Begin, NextPass and EndRender
// leave them on the device, and their descriptions.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspMaterialDynamicData.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlSpecularNormal.h"
#include "materials/MtlTransparent.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/display/DspTestSupport.h"
#include "tests/materials/MaterialFamilyTestSupport.h"
#include "tools/ToolCompressedVertices.h"

using namespace mattest;

namespace {

using Vec4 = std::array<float, 4>;

// The same id may name a texture, a colour and a scalar in one record, as the kinds are kept in
// separate lists; the tests below use kCst1 for all three.
constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);

// Shared by the drawing tests here. A test calls Begin on a material, finds the register or
// sampler of a shader constant through the handler's shaders, and compares what the state cache or
// the device holds there.
class MtlMembersTest : public MaterialFamilyTest {
protected:
    // The entry of the variant Begin left bound (Begin resets the table).
    static int32_t Entry(CDspGeneratedShader* shader, uint32_t entry)
    {
        // The table maps a shader's entry number to its register and belongs to the variant
        // selected last, so an index read before one Begin may not hold after another. Without a
        // current table the result is -1.
        const int32_t* table = shader->GetCurrentTable();
        if (table) {
            return table[entry];
        }
        return -1;
    }
    // Searches the cache's sampler slots by pointer, so a test can ask whether a texture is bound
    // at all without knowing its sampler. A null argument would match an empty slot.
    bool SamplerHolds(const CDspTexture* texture)
    {
        for (CDspTexture* t : Cache().textures) {
            if (t == texture) {
                return true;
            }
        }
        return false;
    }
};

// The render states each draw of the call log ran with, from the device's
// states before the log.
struct SDrawStates {
    // One entry for each indexed draw, in call order, from state number to value. The keys are
    // plain ints because they are parsed from the text of the log.
    std::vector<std::map<int, unsigned long>> draws;
};

// Replays the log: a SetRenderState line updates the running states and a draw line takes a
// snapshot of the watched ones. The starting states are needed because a state set before the log
// was cleared has no line in it. They come by value, so the replay leaves the caller's map alone.
// For example, blending on at the start, then a line turning it off and a draw, gives a snapshot
// with blending off.
SDrawStates StatesOfDraws(IDirect3DDevice9* device, const std::vector<D3DRENDERSTATETYPE>& watched,
                          std::map<int, unsigned long> current)
{
    SDrawStates out;
    for (const std::string& line : dsptest::Calls(device)) {
        int state = 0;
        unsigned long value = 0;
        // Both numbers must convert; other calls in the log fail at the literal text, give a count
        // other than 2 and fall through to the draw check.
        if (std::sscanf(line.c_str(), "SetRenderState(%d, %lu)", &state, &value) == 2) {
            current[state] = value;
        } else if (line.rfind("DrawIndexedPrimitive", 0) == 0) {
            std::map<int, unsigned long> seen;
            for (D3DRENDERSTATETYPE s : watched) {
                // A watched state that is neither in the starting map nor set in the log reads as
                // 0, since the subscript inserts it. The caller therefore fills the starting map
                // for its whole watched list.
                seen[int(s)] = current[int(s)];
            }
            out.draws.push_back(seen);
        }
    }
    return out;
}

}  // namespace

TEST_F(MtlMembersTest, LacquerDrawsOnceMoreAdditivelyForEveryTwoListedLights)
{
    tool::SMeshFile file;
    // The mesh is written to bytes and read back, so the material under test is the one the mesh
    // file reader creates from its 's', 'l' record, together with a vertex stream that fits it.
    file.subMeshes = {TriangleSubMesh(Record('s', 'l'), &tool::Compressed16ByteStream)};
    file.slots = {tool::SSlotRecord::Named(0, 1, "all")};
    SStream s(tool::MeshFileChunkBytes(file));
    CDspMeshFile mesh(s.in);
    ASSERT_TRUE(mesh.IsValid());
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    CDspMaterial* material = mesh.subMeshes[0].material;
    ASSERT_TRUE(material);
    ASSERT_EQ(material->GetTypeId(), kMtlSpecularObjectNormalLacquerCode);

    // Blending, depth and alpha test are what tells the opaque first draw from the additive ones
    // that follow.
    const std::vector<D3DRENDERSTATETYPE> watched = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                                     D3DRS_ZFUNC, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE};
    // The count is one draw plus one for every full pair of lights: 5 lights give 1 + 2 = 3, 4
    // also give 3, 3 give 1 + 1 = 2, and a single light gives 1.
    struct Case {
        int lights;
        size_t draws;
    } cases[] = {{5, 3}, {1, 1}, {4, 3}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lights);
        CDspContext context;
        for (int i = 0; i < c.lights; ++i) {
            context.AddPointLight(Point(CMatVector3(float(i), 2, 3), CMatColor(1, 1, 1), 6.0f));
        }
        // A previous member left blending and no depth test.
        Cache().SetBlendMode(5, 1, 0.0f);
        Cache().SetDepthMode(6);
        // Taken after the leftovers are set and before the log is cleared, so that the replay
        // begins with exactly the states the first logged call meets.
        std::map<int, unsigned long> before;
        for (D3DRENDERSTATETYPE st : watched) {
            before[int(st)] = State(st);
        }
        dsptest::d3d::test::ClearLogs(device_);
        // The counter is shared by all drawing, so it is zeroed for each case. It is then checked
        // apart from the log, and the two counts have to agree.
        DspStatistics().drawCalls = 0;
        DspRenderMesh(*mesh.subMeshes[0].mesh, *view_, CMatMatrix43(), context, *material, nullptr);
        EXPECT_EQ(DspStatistics().drawCalls, c.draws);
        const SDrawStates states = StatesOfDraws(device_, watched, before);
        ASSERT_EQ(states.draws.size(), c.draws);
        EXPECT_EQ(states.draws[0].at(D3DRS_ALPHABLENDENABLE), unsigned(FALSE)) << "opaque first";
        EXPECT_EQ(states.draws[0].at(D3DRS_ZFUNC), unsigned(D3DCMP_LESS));
        EXPECT_EQ(states.draws[0].at(D3DRS_ZWRITEENABLE), unsigned(TRUE));
        // The extra draws add their colour to what is there, with one as both blend factors. The
        // equal depth test without depth writes confines them to the surface the first draw left
        // visible, which is why that draw must come first and must write depth.
        for (size_t d = 1; d < states.draws.size(); ++d) {
            EXPECT_EQ(states.draws[d].at(D3DRS_ALPHABLENDENABLE), unsigned(TRUE)) << d;
            EXPECT_EQ(states.draws[d].at(D3DRS_SRCBLEND), unsigned(D3DBLEND_ONE)) << d;
            EXPECT_EQ(states.draws[d].at(D3DRS_DESTBLEND), unsigned(D3DBLEND_ONE)) << d;
            EXPECT_EQ(states.draws[d].at(D3DRS_ZFUNC), unsigned(D3DCMP_EQUAL)) << d;
            EXPECT_EQ(states.draws[d].at(D3DRS_ZWRITEENABLE), unsigned(FALSE)) << d;
            EXPECT_EQ(states.draws[d].at(D3DRS_ALPHATESTENABLE), unsigned(FALSE)) << d;
        }
        // What the next member finds.
        EXPECT_EQ(Cache().blendPreset, 0u);
        // The draw loop has to end in opaque blending with depth writes on. Were the additive
        // states left behind, the next opaque mesh would be added to the picture and would leave
        // no depth.
        EXPECT_EQ(Cache().alphaTestMode, 0u);
        EXPECT_EQ(Cache().depthPreset, 3u);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    }
}

TEST_F(MtlMembersTest, LacquerPaintComesFromTheInstanceBlockOrTheRecord)
{
    tool::SMaterialRecord r = Record('s', 'l');
    r.colors = {{kCst1, 0.25f, 0.5f, 0.75f}};
    auto m = Make<CMtlSpecularObjectNormalLacquer>(r);
    auto plain = Make<CMtlSpecularObjectNormalLacquer>(Record('s', 'l'));
    ASSERT_TRUE(m && plain);
    // An instance block with no vectors is not the same as no block: the first gives a black
    // paint, the second falls back to the colour of the record.
    CDspMaterialDynamicData empty(0, 0);
    CDspMaterialDynamicData painted(2, 0);
    const float first[4] = {0.1f, 0.9f, 0.3f, 0.6f};
    std::memcpy(painted.vectors[0], first, sizeof(first));
    // A decoy: the paint is the block's first vector, and a 7 in the result would mean that the
    // second was read.
    painted.vectors[1][0] = 7.0f;
    // The four sources of the paint in turn: an empty block, no block with a colour in the record,
    // a filled block that wins over the record, and neither block nor colour, which gives magenta.
    struct Case {
        CMtlSpecularObjectNormalLacquer* material;
        const void* instance;
        Vec4 expected;
    } cases[] = {
        {m.get(), &empty, {0, 0, 0, 0}},
        {m.get(), nullptr, {0.25f, 0.5f, 0.75f, 0.0f}},
        {m.get(), &painted, {0.1f, 0.9f, 0.3f, 0.6f}},
        {plain.get(), nullptr, {1.0f, 0.0f, 1.0f, 0.0f}},
    };
    CDspContext lit;
    lit.AddPointLight(Point(CMatVector3(0, 3, 0), CMatColor(1, 1, 1), 10.0f));
    for (const Case& c : cases) {
        // A stale value that a wrong upload would leave.
        EXPECT_EQ(c.material->Begin(*view_, lit, c.instance), CMtlSpecularObjectNormalLacquer::kVertexFormat);
        // Peek finds a handler that already exists and may return null, so it is asked after the
        // Begin that needed the handler.
        auto* handler = TDspHandlerSlot<CMtlSpecularObjectNormalLacquerHandler>::Peek();
        ASSERT_TRUE(handler);
        // The register depends on the variant, and the variant on the lights, so the lookup is
        // given the same context that Begin had.
        const int32_t reg = PixelEntry(handler->pixelShaders[0], &lit, 0, CShdPS_SpecularObjectNormalAOLacquer::kPaint);
        EXPECT_EQ(Pixel(reg), c.expected);
        // Spoils the register for the next case. If its Begin skipped the upload, the comparison
        // would read nines and not the previous paint.
        Cache().SetPixelShaderConstants(uint32_t(reg), std::array<float, 4>{9, 9, 9, 9}.data(), 1);
    }
}

TEST_F(MtlMembersTest, TangentNormalOverlayNeedsItsFlagAndWrapScalesTheFirstSet)
{
    tool::SMaterialRecord r = Record('t', 'n');
    // The overlay texture is in the record from the start, so the null overlay below comes from
    // the missing flag and not from a missing texture.
    r.textures = {{kDspIdDiffuse, "hull", 0}, {kCst1, "decal", 0}, {kDspIdSpecular, "hull_s", 0}};
    auto plain = Make<CMtlSpecularTangentNormalAO>(r);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->overlay, nullptr);
    // Two different ambient colours are set so that the check can tell which of them reaches the
    // shader.
    context_.SetAmbientColor(CMatColor(0.2f, 0.3f, 0.4f), 0);
    context_.SetAmbientColor(CMatColor(0.9f, 0.9f, 0.9f), 1);
    EXPECT_EQ(plain->Begin(*view_, context_, nullptr), CMtlSpecularTangentNormalAO::kVertexFormat);
    auto* handler = TDspHandlerSlot<CMtlSpecularTangentNormalAOHandler>::Peek();
    ASSERT_TRUE(handler);
    CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, 0u);
    EXPECT_EQ(BoundWrapper(*handler), 0) << "drawn";
    const int32_t vreg = Entry(handler->vertexShader, CShdVS_SpecularTangentNormals::kUvtransforms);
    ASSERT_GE(vreg, 0);
    // With no transform of its own the texture gets scale 0.5 and offset 0.5 in both directions,
    // the base that the other transform checks in these tests start from.
    EXPECT_EQ(Vertex(vreg), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    // The first ambient colour is its light.
    EXPECT_EQ(Pixel(PixelEntry(ps, &context_, 0, CShdPS_SpecularTangentNormalsAO::kAmbient)),
              (Vec4{0.2f, 0.3f, 0.4f, 0.0f}));

    // Both flags are set together; the custom bit and the sampler below show the overlay, and the
    // first transform register shows the wrap.
    r.flags = CMtlSpecularTangentNormalAO::kUseOverlay | CMtlSpecularTangentNormalAO::kWrapUV;
    auto layered = Make<CMtlSpecularTangentNormalAO>(r);
    ASSERT_TRUE(layered && layered->overlay);
    layered->Begin(*view_, context_, nullptr);
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, uint32_t(kDspPsCustom));
    // All four components are thirty times the 0.5 from above, so wrapping scales the offsets
    // along with the scales.
    EXPECT_EQ(Vertex(vreg), (Vec4{15, 15, 15, 15}));
    Vec4 second{};
    // The register after the first transform keeps the plain 0.5 values, so wrapping must not be
    // applied to both sets. It is read straight from the device.
    device_->GetVertexShaderConstantF(UINT(vreg) + 1, second.data(), 1);
    EXPECT_EQ(second, (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    // The overlay's sampler belongs to the custom variant. The lookup needs the same flag as the
    // draw, or it would ask the table of a variant that was not bound.
    const int32_t sampler = PixelEntry(ps, &context_, kDspPsCustom, CShdPS_SpecularTangentNormalsAO::kOverlay);
    ASSERT_GE(sampler, 0);
    EXPECT_EQ(Cache().textures[sampler], layered->overlay);
    EXPECT_EQ(Cache().address[sampler][0], kMtlAddressWrap);
}

TEST_F(MtlMembersTest, MultiFunctionalNeverBindsItsAnimation)
{
    // The record asks for the animation by flag and also names a texture for it, so the test
    // covers the case in which binding it would be most expected.
    tool::SMaterialRecord r = Record('m', 'm', CMtlMultiFunctional::kAnimatedIllumination);
    r.textures = {{kDspIdDiffuse, "coat", 0}, {kDspIdSpecular, "coat_t", 0}, {kCst1, "coat_anim", 0}};
    // Dark tint, bright tint and self-illumination are given and the specular colour is left out,
    // which makes it take the magenta default checked below.
    r.colors = {{kCst1, 0.1f, 0.2f, 0.3f}, {kCst2, 0.7f, 0.8f, 0.9f}, {kDspIdDiffuse, 0.5f, 0.25f, 0.125f}};
    auto m = Make<CMtlMultiFunctional>(r);
    // The animation texture has to be loaded. With a null pointer the check that no sampler holds
    // it would say nothing about the binding.
    ASSERT_TRUE(m && m->textures[2]);
    EXPECT_EQ(m->stateWord & kMtlStateLightMapped, 0u);
    // The record carries no target value, so the mask is the default layer, 1.
    EXPECT_EQ(m->GetLayerMask(), 1u);
    CDspContext lit;
    lit.AddPointLight(Point(CMatVector3(0, 3, 0), CMatColor(1, 1, 1), 10.0f));
    EXPECT_EQ(m->Begin(*view_, lit, nullptr), CMtlMultiFunctional::kVertexFormat);
    EXPECT_FALSE(SamplerHolds(m->textures[2]));
    EXPECT_TRUE(SamplerHolds(m->textures[0]));
    EXPECT_TRUE(SamplerHolds(m->textures[1]));
    EXPECT_EQ(Cache().blendPreset, 0u);
    EXPECT_EQ(Cache().alphaTestMode, 1u);
    auto* handler = TDspHandlerSlot<CMtlMultiFunctionalHandler>::Peek();
    ASSERT_TRUE(handler);
    CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
    // A missing colour is magenta; dark and bright lie together.
    EXPECT_EQ(Pixel(PixelEntry(ps, &lit, 0, CShdPS_MultiFunctional::kSpecular)), (Vec4{1, 0, 1, 0}));
    EXPECT_EQ(Pixel(PixelEntry(ps, &lit, 0, CShdPS_MultiFunctional::kSelfillum)), (Vec4{0.5f, 0.25f, 0.125f, 0}));
    // The tint is an array of two registers: the dark colour lies at the first and the bright one
    // right after it, so both go up under one constant.
    const int32_t tint = PixelEntry(ps, &lit, 0, CShdPS_MultiFunctional::kTint);
    EXPECT_EQ(Pixel(tint, 0), (Vec4{0.1f, 0.2f, 0.3f, 0}));
    EXPECT_EQ(Pixel(tint, 1), (Vec4{0.7f, 0.8f, 0.9f, 0}));
    // The counterpart to the check above: the light map bit of the state word follows this flag of
    // the record.
    auto mapped = Make<CMtlMultiFunctional>(Record('m', 'm', CMtlMultiFunctional::kSupportsLightMap));
    EXPECT_EQ(mapped->stateWord & kMtlStateLightMapped, kMtlStateLightMapped);
}

TEST_F(MtlMembersTest, ObjectNormalLayerComesFromTargetAndItKeepsThePreviousBlend)
{
    tool::SMaterialRecord r = Record('s', 'a');
    // The second value is the target, and it becomes the layer mask unchanged; the first is the
    // alpha mode, which leaves the mask alone.
    r.enumValues = {4, 8};
    auto sa = Make<CMtlSpecularObjectNormalAO>(r);
    ASSERT_TRUE(sa);
    EXPECT_EQ(sa->GetLayerMask(), 8u);
    // With the target missing from the list the mask falls back to 1, though the alpha mode is
    // still there.
    r.enumValues = {4};
    EXPECT_EQ(Make<CMtlSpecularObjectNormalAO>(r)->GetLayerMask(), 1u);
    for (const char code : {'l', 'a'}) {
        tool::SMaterialRecord other = Record('s', code);
        other.enumValues = {1, 2};
        EXPECT_EQ(Read(other)->GetLayerMask(), 2u);
    }
    tool::SMaterialRecord tn = Record('t', 'n');
    // A target may name two layers: 3 is 1 | 2 and is kept whole.
    tn.enumValues = {4, 3};
    EXPECT_EQ(Read(tn)->GetLayerMask(), 3u);

    auto mb = Read(Record('m', 'b'));
    ASSERT_TRUE(mb);
    // Neither value is the one expected at the end, so the cull mode 2 and the depth preset 2 have
    // to be set during the Begins that follow.
    Cache().SetCullMode(0);
    Cache().SetDepthMode(6);
    EXPECT_NE(mb->Begin(*view_, context_, nullptr), 0u);
    // Secures the premise first: the 'mb' material must really leave preset 5, or finding 5 after
    // the next Begin would prove nothing about keeping it.
    ASSERT_EQ(Cache().blendPreset, 5u);
    EXPECT_EQ(sa->Begin(*view_, context_, nullptr), CMtlSpecularObjectNormalAO::kVertexFormat);
    EXPECT_EQ(Cache().blendPreset, 5u) << "as the 'mb' left it";
    // The blend preset is inherited, but the alpha test, cull mode and depth preset have values of
    // their own here. A change to the order of draws can therefore alter how this material blends.
    EXPECT_EQ(Cache().alphaTestMode, 1u);
    EXPECT_EQ(Cache().cullMode, 2u);
    EXPECT_EQ(Cache().depthPreset, 2u);
}

TEST_F(MtlMembersTest, ObjectNormalTakesThePointOnlyVariantForAnyLights)
{
    tool::SMaterialRecord r = Record('s', 'a');
    r.textures = {{kDspIdDiffuse, "crate", 0}, {kDspIdNormals, "crate_n", 0}};
    auto sa = Make<CMtlSpecularObjectNormalAO>(r);
    ASSERT_TRUE(sa);
    CDspContext spot;
    SDspSpotLight cone;
    // The position (1, 4, 0) and the range 8 are what the light register is checked against
    // further down.
    cone.Set(CMatColor(1, 0.5f, 0.25f), CMatVector3(1, 4, 0), CMatVector3(0, -1, 0), 8.0f, 1.0f, 0.6f, 0.1f, 1.0f);
    spot.AddLight(cone);
    ASSERT_EQ(spot.pointLightCount, 0);
    EXPECT_EQ(sa->Begin(*view_, spot, nullptr), CMtlSpecularObjectNormalAO::kVertexFormat);
    auto* handler = TDspHandlerSlot<CMtlSpecularObjectNormalAOHandler>::Peek();
    ASSERT_TRUE(handler);
    CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
    // The context holds a spot light and no point light, and still the variant for point lights
    // alone is taken, with the spot feeding its light entries.
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsPointLightsOnly, uint32_t(kDspPsPointLightsOnly));
    EXPECT_EQ(BoundWrapper(*handler), 0) << "drawn";
    // Begin has reset the table, so the variant is selected once more to ask for its light
    // register and then reset, leaving the shader as Begin left it.
    ps->Select(0, &spot);
    const int32_t lights = ps->GetLightRegister();
    ps->Reset();
    ASSERT_GE(lights, 0);
    // The first light register holds the position and, in w, one over the squared range: 1 / (8 *
    // 8) = 1/64.
    EXPECT_EQ(Pixel(lights, 0), (Vec4{1, 4, 0, 1.0f / 64.0f}));

    // Lit by nothing: drawn, its light entries dark.
    CDspContext dark;
    // The register after the position is the light's colour. Filling it with fives makes sure that
    // the zeros below are written by the unlit Begin and are not left from before.
    Cache().SetPixelShaderConstants(uint32_t(lights) + 1, std::array<float, 4>{5, 5, 5, 5}.data(), 1);
    EXPECT_EQ(sa->Begin(*view_, dark, nullptr), CMtlSpecularObjectNormalAO::kVertexFormat);
    EXPECT_EQ(BoundWrapper(*handler), 0);
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsPointLightsOnly, uint32_t(kDspPsPointLightsOnly));
    const Vec4 colour = Pixel(lights, 1);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_EQ(colour[2], 0.0f);
    // The diffuse texture's own scale and offset reach the transform.
    const int32_t vreg = Entry(handler->vertexShader, CShdVS_SpecularObjectNormal::kUvtransform);
    ASSERT_GE(vreg, 0);
    // The base transform is combined with the texture's: scales are multiplied by 0.5 and 0.5 is
    // added to offsets. A texture with scale 1 and offset 0 would give 0.5 in all four components.
    const float* uv = sa->diffuse->GetUV();
    EXPECT_EQ(Vertex(vreg), (Vec4{uv[0] * 0.5f, uv[1] * 0.5f, uv[2] + 0.5f, uv[3] + 0.5f}));
}

TEST_F(MtlMembersTest, MonoColorBlendsByItsModeOverEverythingAndGivesTheDepthBack)
{
    // Modes 1 and 2 are used as presets directly. Mode 0, the unknown mode 7 and a missing value
    // all end in preset 5.
    struct Case {
        std::vector<uint32_t> enums;
        uint32_t preset;
    } cases[] = {{{1}, 1}, {{2}, 2}, {{0}, 5}, {{7}, 5}, {{}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        tool::SMaterialRecord r = Record('t', 'm');
        r.enumValues = c.enums;
        auto tm = Make<CMtlTransparentDiffuseMonoColor>(r);
        ASSERT_TRUE(tm);
        // The reported blend mode stays alpha whichever preset the record picks, so a caller that
        // sorts by it treats the additive variants the same way.
        EXPECT_EQ(tm->GetBlendMode(), kDspBlendAlpha);
        // The depth preset to be given back and, with the 0.5, a stale alpha reference; the zero
        // checked below must come from this material's own Begin.
        Cache().SetDepthMode(3);
        Cache().SetBlendMode(0, 0, 0.5f);
        EXPECT_EQ(tm->Begin(*view_, context_, nullptr), CMtlTransparentDiffuseMonoColor::kVertexFormat);
        EXPECT_EQ(Cache().blendPreset, c.preset);
        EXPECT_EQ(Cache().alphaTestMode, 1u);
        EXPECT_EQ(State(D3DRS_ALPHAREF), 0u);
        // Preset 6 lets every pixel pass and writes no depth, which draws the surface over what is
        // there without hiding what comes later.
        EXPECT_EQ(Cache().depthPreset, 6u);
        EXPECT_EQ(State(D3DRS_ZFUNC), DWORD(D3DCMP_ALWAYS));
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(FALSE));
        // The depth preset comes back even without extra passes, unlike the members tested at the
        // end, which ignore an EndRender with false.
        tm->EndRender(0, false);
        EXPECT_EQ(Cache().depthPreset, 3u);
        EXPECT_EQ(State(D3DRS_ZFUNC), DWORD(D3DCMP_LESS));
    }
    // Colour alpha 1, a missing normal factor 0.
    tool::SMaterialRecord r = Record('t', 'm');
    r.colors = {{kCst1, 0.2f, 0.4f, 0.6f}};
    auto tm = Make<CMtlTransparentDiffuseMonoColor>(r);
    tm->Begin(*view_, context_, nullptr);
    auto* handler = TDspHandlerSlot<CMtlTransparentDiffuseMonoColorHandler>::Peek();
    ASSERT_TRUE(handler);
    EXPECT_EQ(Pixel(PixelEntry(handler->pixelShaders[0], nullptr, 0, CShdPS_TransparentDiffuseMonoColor::kColour)),
              (Vec4{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(Vertex(Entry(handler->vertexShader, CShdVS_TransparentDiffuseMonoColor::kNormalfactor)),
              (Vec4{0, 0, 0, 0}));
    // The same id as the colour, but in the scalar list; it supplies the normal factor, which goes
    // into x while the other components stay 0.
    r.AddScalar(kCst1, 0.75f);
    Make<CMtlTransparentDiffuseMonoColor>(r)->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Vertex(Entry(handler->vertexShader, CShdVS_TransparentDiffuseMonoColor::kNormalfactor)),
              (Vec4{0.75f, 0, 0, 0}));
    tm->EndRender(0, false);
}

TEST_F(MtlMembersTest, TransparentEnvIsLightMappedOnlyByABindingWithAFirstId)
{
    // The flag makes the material able to use light maps. Whether a draw does so is decided by the
    // binding in its context, as the two Begins below show.
    tool::SMaterialRecord r = Record('m', 't', CMtlTransparentNormalEnv::kSupportsLightMap);
    r.textures = {{kDspIdDiffuse, "glass", 0}, {kDspIdNormals, "glass_n", 0}, {kDspIdSpecular, "glass_s", 0}};
    auto mt = Make<CMtlTransparentNormalEnv>(r);
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->stateWord & kMtlStateLightMapped, kMtlStateLightMapped);
    EXPECT_EQ(mt->GetBlendMode(), kDspBlendAlpha);
    CScnRenderEnvironment environment;
    CDspStdTexture first(8, 8, 0, 0), second(8, 8, 0, 0), reflection(8, 8, 0, 0);
    // The light maps and the reflection are kept under separate numberings: index 4 holds the
    // second light map here and the reflection as an external texture, and the sampler checks tell
    // them apart.
    environment.SetTexture(3, &first);
    environment.SetTexture(4, &second);
    environment.SetExternalTexture(4, &reflection, CMatMatrix44());
    SDspLightMapBinding binding;
    // Values unlike the 0.5 defaults and unlike each other, so that a transform in the wrong
    // register is recognised.
    const float transforms[2][4] = {{0.25f, 0.5f, 0.125f, 0.75f}, {2, 3, 4, 5}};
    std::memcpy(binding.uvTransforms, transforms, sizeof(transforms));
    // The first id is missing while the second is valid, so a test of the second alone would
    // wrongly switch light mapping on.
    binding.textureIds[0] = -1;
    binding.textureIds[1] = 4;
    CDspContext context;
    context.environment = &environment;
    context.lightMap = &binding;
    context.SetRenderPass(4);

    EXPECT_EQ(mt->Begin(*view_, context, nullptr), CMtlTransparentNormalEnv::kVertexFormat);
    auto* handler = TDspHandlerSlot<CMtlTransparentNormalEnvHandler>::Peek();
    ASSERT_TRUE(handler);
    CDspGeneratedVertexShader* vs = handler->vertexShader;
    CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
    EXPECT_EQ(vs->GetCurrentFlags() & kDspVsCustom, 0u);
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, 0u);
    int32_t reg = Entry(vs, CShdVS_TransparentNormal::kUvtransforms);
    ASSERT_GE(reg, 0);
    // Two registers: the one after them is the wrap constant, untouched.
    EXPECT_EQ(Vertex(reg), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Vertex(reg + 1), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    // Without wrap values in the record both factors are 1. A light map transform uploaded for the
    // plain variant would run over this constant.
    EXPECT_EQ(Vertex(Entry(vs, CShdVS_TransparentNormal::kWrap)), (Vec4{1, 1, 0, 0}));
    EXPECT_EQ(Cache().blendPreset, 5u);
    EXPECT_EQ(Cache().alphaTestMode, 0u);
    EXPECT_EQ(Cache().cullMode, 2u);
    EXPECT_EQ(Cache().depthPreset, 9u);
    EXPECT_EQ(Cache().textures[PixelEntry(ps, &context, 0, CShdPS_TransparentNormal::kReflection)], &reflection);
    // The texture under id 3 stays unbound because the binding does not name it yet.
    EXPECT_FALSE(SamplerHolds(&first));

    // The context refers to the binding by pointer, so changing the id here is enough for the next
    // Begin to see it.
    binding.textureIds[0] = 3;
    // The vertex format returned changes with the variant, because the light mapped one reads a
    // further set of texture coordinates.
    EXPECT_EQ(mt->Begin(*view_, context, nullptr), CMtlTransparentNormalEnv::kLightMappedFormat);
    EXPECT_EQ(vs->GetCurrentFlags() & kDspVsCustom, uint32_t(kDspVsCustom));
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, uint32_t(kDspPsCustom));
    // The light mapped vertex shader has a table of its own, so the register is looked up again
    // and the old number is not reused.
    reg = Entry(vs, CShdVS_TransparentNormal::kUvtransforms);
    ASSERT_GE(reg, 0);
    EXPECT_EQ(Vertex(reg + 1), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    // The binding's two transforms follow the material's two: registers 0 and 1 carry the texture
    // scales and offsets, 2 and 3 the light maps'.
    EXPECT_EQ(Vertex(reg + 2), (Vec4{0.25f, 0.5f, 0.125f, 0.75f}));
    EXPECT_EQ(Vertex(reg + 3), (Vec4{2, 3, 4, 5}));
    const int32_t a = PixelEntry(ps, &context, kDspPsCustom, CShdPS_TransparentNormal::kLightmapa);
    const int32_t b = PixelEntry(ps, &context, kDspPsCustom, CShdPS_TransparentNormal::kLightmapb);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Cache().textures[a], &first);
    EXPECT_EQ(Cache().textures[b], &second);
    EXPECT_EQ(Cache().filter[a], kMtlFilterAnisotropic);
}

TEST_F(MtlMembersTest, TransparentEnvWrapsItsNormalsOnlyBeyondOne)
{
    // A factor above 1 in either direction switches the sampler to wrapping, as 12 with 1 or 0
    // with 4 do. A factor of 0 is raised to 1, which keeps the coordinates from collapsing, and
    // missing factors count as 1.
    struct Case {
        std::vector<uint32_t> enums;
        uint32_t address;
        Vec4 wrap;
    } cases[] = {{{12, 1}, kMtlAddressWrap, {12, 1, 0, 0}},
                 {{1, 1}, kMtlAddressClamp, {1, 1, 0, 0}},
                 {{0, 4}, kMtlAddressWrap, {1, 4, 0, 0}},
                 {{}, kMtlAddressClamp, {1, 1, 0, 0}}};
    for (const Case& c : cases) {
        tool::SMaterialRecord r = Record('m', 't');
        r.enumValues = c.enums;
        auto mt = Make<CMtlTransparentNormalEnv>(r);
        ASSERT_TRUE(mt);
        EXPECT_EQ(mt->stateWord & kMtlStateLightMapped, 0u);
        mt->Begin(*view_, context_, nullptr);
        auto* handler = TDspHandlerSlot<CMtlTransparentNormalEnvHandler>::Peek();
        CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
        // The two samplers are looked up separately because the wrap concerns the normals alone;
        // the diffuse texture stays clamped in every case.
        const int32_t normals = PixelEntry(ps, &context_, 0, CShdPS_TransparentNormal::kNormals);
        const int32_t diffuse = PixelEntry(ps, &context_, 0, CShdPS_TransparentNormal::kDiffuse);
        ASSERT_GE(normals, 0);
        EXPECT_EQ(Cache().address[normals][0], c.address);
        EXPECT_EQ(Cache().address[diffuse][0], kMtlAddressClamp);
        EXPECT_EQ(Vertex(Entry(handler->vertexShader, CShdVS_TransparentNormal::kWrap)), c.wrap);
    }
}

TEST_F(MtlMembersTest, TranslucentFallsBackToTheCubeWithoutABackground)
{
    CScnRenderEnvironment environment;
    CDspStdTexture cube(8, 8, 0, 0), background(8, 8, 0, 0), stale(4, 4, 0, 0);
    // Models 0 and 2 need a background and turn into the cube model without one. A missing cube
    // changes nothing in the choice: model 0 with only a background stays 0. The unknown model 9
    // is drawn as the cube.
    struct Case {
        uint32_t model;
        bool withEnvironment, withCube, withBackground;
        int32_t wrapper;  // 0 ReflCube/Refr2D, 1 Cube, 2 2D
    } cases[] = {
        {2, false, false, false, 1}, {0, false, false, false, 1}, {2, true, true, false, 1},
        {1, true, true, true, 1},    {2, true, true, true, 2},    {0, true, false, true, 0},
        {0, true, true, true, 0},    {9, true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << c.withEnvironment << c.withCube << c.withBackground);
        // A new environment for each case, so that no texture set for an earlier one is still
        // there.
        CScnRenderEnvironment env;
        if (c.withCube) {
            env.SetExternalTexture(4, &cube, CMatMatrix44());
        }
        if (c.withBackground) {
            env.SetExternalTexture(8, &background, CMatMatrix44());
        }
        CDspContext context;
        context.environment = c.withEnvironment ? &env : nullptr;
        tool::SMaterialRecord r = Record('t', 'l');
        // The third value is the model and the fourth the normal map mode, 0 for object space
        // normals, which keeps the shader indices within 0 to 2.
        r.enumValues = {0, 1, c.model, 0};
        auto tl = Make<CMtlTranslucent>(r);
        ASSERT_TRUE(tl);
        // Whatever a previous draw left on the samplers is not read.
        for (uint32_t s = 0; s < 8; ++s) {
            DspBindMaterialTexture(int32_t(s), &stale);
        }
        EXPECT_EQ(tl->Begin(*view_, context, nullptr), CMtlTranslucent::kVertexFormat);
        auto* handler = TDspHandlerSlot<CMtlTranslucentHandler>::Peek();
        ASSERT_TRUE(handler);
        EXPECT_EQ(BoundWrapper(*handler), c.wrapper);
        // The shader index doubles as the expected result, so the samplers are looked up in the
        // very variant that was drawn.
        CDspGeneratedPixelShader* ps = handler->pixelShaders[c.wrapper];
        const int32_t cubeSampler = PixelEntry(ps, &context, 0, CShdPS_TranslucentCube::kCube);
        const int32_t backgroundSampler = PixelEntry(ps, &context, 0, CShdPS_TranslucentCube::kBackground);
        if (c.wrapper != 2) {
            ASSERT_GE(cubeSampler, 0);
            // Without a cube the sampler has to be cleared. Leaving it alone would show the stale
            // texture, or in a real frame whatever the draw before had bound.
            EXPECT_EQ(Cache().textures[cubeSampler], c.withEnvironment && c.withCube ? &cube : nullptr);
            // The same is asked of the device, so that the cache and the device cannot disagree
            // unnoticed.
            EXPECT_EQ(DeviceHasTexture(cubeSampler), c.withEnvironment && c.withCube);
        }
        if (c.wrapper == 1) {
            EXPECT_EQ(backgroundSampler, -1) << "the cube model never reads the background";
            EXPECT_FALSE(SamplerHolds(&background));
        } else {
            ASSERT_GE(backgroundSampler, 0);
            EXPECT_EQ(Cache().textures[backgroundSampler], &background);
        }
        EXPECT_EQ(Cache().depthPreset, 3u);
        EXPECT_EQ(Cache().cullMode, 2u);
    }
}

TEST_F(MtlMembersTest, TranslucentUploadsTheInverseIndexAndTheDescriptionsDefaults)
{
    // The shader gets one over the index: 2 gives 0.5 and 1.31 gives 1 / 1.31. Zero and negative
    // indices give 1, which avoids dividing by zero, and without scalars the default index 1 also
    // gives 1.
    struct Case {
        bool scalars;
        float index;
        float expected;
    } cases[] = {{true, 2.0f, 0.5f}, {true, 0.0f, 1.0f}, {true, -3.0f, 1.0f}, {true, 1.31f, 1.0f / 1.31f},
                 {false, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        tool::SMaterialRecord r = Record('t', 'l');
        r.enumValues = {0, 1, 1, 1};
        if (c.scalars) {
            // The scalars are added out of the order in which the shader takes them, so the check
            // also covers that they are found by id and not by position.
            r.AddScalar(DspCustomId(5), c.index);
            r.AddScalar(DspCustomId(3), 0.1f);
            r.AddScalar(DspCustomId(4), 0.6f);
            r.AddScalar(DspCustomId(7), 3.0f);
            r.AddScalar(kCst2, 0.8f);
        }
        auto tl = Make<CMtlTranslucent>(r);
        ASSERT_TRUE(tl);
        EXPECT_EQ(tl->Begin(*view_, context_, nullptr), CMtlTranslucent::kVertexFormat);
        auto* handler = TDspHandlerSlot<CMtlTranslucentHandler>::Peek();
        // The cube model gave index 1 with object space normals; with tangent normals it is 4, and
        // the vertex shader read at the end is the second one.
        EXPECT_EQ(BoundWrapper(*handler), 4) << "Cube, tangent normals";
        CDspGeneratedPixelShader* ps = handler->pixelShaders[4];
        const float e = c.expected;
        EXPECT_EQ(Pixel(PixelEntry(ps, &context_, 0, CShdPS_TranslucentCube::kRefraction)), (Vec4{e, e, e, e}));
        const Vec4 fresnel = Pixel(PixelEntry(ps, &context_, 0, CShdPS_TranslucentCube::kFresnel));
        const Vec4 translucency = Pixel(PixelEntry(ps, &context_, 0, CShdPS_TranslucentCube::kTranslucency));
        if (c.scalars) {
            // Base, scale and exponent share one register in this order, taken from the ids 3, 4
            // and 7, with w left at 0.
            EXPECT_EQ(fresnel, (Vec4{0.1f, 0.6f, 3.0f, 0.0f}));
            EXPECT_EQ(translucency, (Vec4{0.8f, 0.8f, 0.8f, 0.8f}));
        } else {
            // With an empty scalar list the values are the defaults that the description table
            // further down lists, so the two have to be changed together.
            EXPECT_EQ(fresnel, (Vec4{0.02f, 0.97f, 5.0f, 0.0f}));
            EXPECT_EQ(translucency, (Vec4{1, 1, 1, 1}));
            EXPECT_EQ(tl->refractionDistance, 0.18f);
            EXPECT_EQ(tl->reflectionDistance, 0.25f);
            EXPECT_EQ(tl->specularExponent, 1.0f);
            EXPECT_EQ(tl->effectSpeed, 0.5f);
            EXPECT_EQ(tl->effectBehind, 0.05f);
            EXPECT_EQ(tl->effectFront, 0.025f);
            // Glow black, specular magenta.
            EXPECT_EQ(Pixel(PixelEntry(ps, &context_, 0, CShdPS_TranslucentCube::kGlow)), (Vec4{0, 0, 0, 0}));
            EXPECT_EQ(Pixel(PixelEntry(ps, &context_, 0, CShdPS_TranslucentCube::kSpecular)), (Vec4{1, 0, 1, 0}));
        }
        // The viewing axis: the camera's z axis, w the projection's last element.
        const CMatVector3& z = view_->camera.camera.row2;
        EXPECT_EQ(Vertex(Entry(handler->secondVertexShader, CShdVS_TranslucentTN::kViewaxis)),
                  (Vec4{z.x, z.y, z.z, view_->projection.m[3][3]}));
    }
}

TEST_F(MtlMembersTest, AfterEveryTranslucentDrawTheBlendIsOpaqueAgain)
{
    auto tl = Make<CMtlTranslucent>(Record('t', 'l'));
    ASSERT_TRUE(tl);
    EXPECT_EQ(tl->GetBlendMode(), kDspBlendOpaque);
    // Both values of the second argument are tried: this material returns to opaque blending
    // whether or not extra passes ran.
    for (const bool extra : {false, true}) {
        Cache().SetBlendMode(5, 1, 0.0f);
        tl->EndRender(0, extra);
        EXPECT_EQ(Cache().blendPreset, 0u);
        EXPECT_EQ(Cache().alphaTestMode, 0u);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
    }
    // And the pass questions create the handler and draw once.
    TDspHandlerSlot<CMtlTranslucentHandler>::Peek() ? TDspHandlerSlot<CMtlTranslucentHandler>::Peek()->Release()
                                                    : void();
    // The handler, if there was one, has just been released, so the one found afterwards must come
    // from this call. The answer is false because one pass is all there is.
    EXPECT_FALSE(tl->NextPass(*view_, context_, 1));
    EXPECT_NE(TDspHandlerSlot<CMtlTranslucentHandler>::Peek(), nullptr);
}

TEST_F(MtlMembersTest, OtherMembersRestoreOnlyAfterExtraPasses)
{
    auto tn = Make<CMtlSpecularTangentNormalAO>(Record('t', 'n'));
    auto mm = Make<CMtlMultiFunctional>(Record('m', 'm'));
    auto mt = Make<CMtlTransparentNormalEnv>(Record('m', 't'));
    EXPECT_FALSE(tn->NextPass(*view_, context_, 1));
    EXPECT_FALSE(mm->NextPass(*view_, context_, 1));
    EXPECT_FALSE(mt->NextPass(*view_, context_, 1));
    // Values that none of the three materials restores to, so that an unwanted restore shows at
    // once.
    Cache().SetDepthMode(7);
    Cache().SetBlendMode(1, 1, 0.0f);
    // The casts give the list one element type; the three pointers have different types, from
    // which the loop could not deduce one.
    for (CDspMaterial* m : {static_cast<CDspMaterial*>(tn.get()), static_cast<CDspMaterial*>(mm.get()),
                            static_cast<CDspMaterial*>(mt.get())}) {
        m->EndRender(0, false);
    }
    EXPECT_EQ(Cache().depthPreset, 7u);
    EXPECT_EQ(Cache().blendPreset, 1u);
    // With extra passes reported, EndRender puts back the material's own depth preset, which is 2
    // for this one and 3 for the other two, and opaque blending.
    tn->EndRender(0, true);
    EXPECT_EQ(Cache().depthPreset, 2u);
    EXPECT_EQ(Cache().blendPreset, 0u);
    mm->EndRender(0, true);
    EXPECT_EQ(Cache().depthPreset, 3u);
    // The material before has already left preset 3, the value expected next, so it is moved away
    // first.
    Cache().SetDepthMode(7);
    mt->EndRender(0, true);
    EXPECT_EQ(Cache().depthPreset, 3u);
}

namespace {

using EnumTable = std::vector<std::pair<std::string, std::vector<std::pair<std::string, uint32_t>>>>;
using Named = std::vector<std::pair<std::string, uint32_t>>;

// One row of the expected descriptions. The lists are compared by position, so their order counts
// as well as their content.
struct SMemberTable {
    char a, b;
    const char* name;
    uint32_t format;
    // The three words of the description in the order word0, word1, word2.
    uint32_t words[3];
    Named textures;
    Named colours;  // all white
    // In order: name, id, minimum, maximum and default value.
    std::vector<std::tuple<std::string, uint32_t, float, float, float>> scalars;
    EnumTable enums;
    // In order: name, mask and default value.
    std::vector<std::tuple<std::string, uint32_t, uint8_t>> flags;
    std::vector<std::string> helpStarts;  // the help text's first and last lines
};

// The values are layer bits: 8, 4, 2 and 1 for the single layers, and 3 = 2 | 1 for the background
// together with the default one.
const std::vector<std::pair<std::string, uint32_t>> kTarget = {
    {"Background + Default", 3}, {"Interface", 8}, {"Foreground", 4}, {"Background", 2}, {"Default", 1}};
// The order is the one in which the entries are listed and does not follow the values, so sorting
// this table would break the comparison.
const std::vector<std::pair<std::string, uint32_t>> kAlphaMode = {
    {"None", 0}, {"Mask", 1}, {"Blend", 4}, {"Glow", 2}, {"Light", 3}};
// Clamp has the value 1, which fits the materials' rule that a factor of 1 does not wrap.
const std::vector<std::pair<std::string, uint32_t>> kWraps = {{"x 2", 2},   {"x 4", 4},   {"x 6", 6}, {"x 8", 8},
                                                              {"x 12", 12}, {"x 20", 20}, {"Clamp", 1}};
// The topmost bit of the flags, off by default, and shared by several of the members below.
const std::tuple<std::string, uint32_t, uint8_t> kNoShadow{"No Shadow", 0x80000000u, 0};

}  // namespace

TEST(MtlMemberDescriptions, TheSevenCodesDescribeTheirTables)
{
    const uint32_t nrms = kDspIdNormals, dffs = kDspIdDiffuse, spcl = kDspIdSpecular;
    const SMemberTable tables[] = {
        {'s', 'a', "SpecularObjectNormalsAO", 0x4000001, {2, 0, 0},
         {{"Diffuse(RGB)AO(A)", dffs}, {"Normals(RGB)Spec(A)", nrms}}, {}, {},
         {{"Alpha Mode", kAlphaMode}, {"Target", kTarget}}, {kNoShadow},
         {"[Normals](RGB) are in object space.\nThe alpha channel of the [Normals] determinates the specular "
          "strength.The alpha channel",
          "white means 100% and Black no ambient lighting.\n"}},
        {'s', 'l', "SpecularObjectNormalsAOLacquer", 0x4000001, {2, 0, 0},
         {{"Diffuse(RGB)Alpha(A)", dffs}, {"Normals(RGB)AO(A)", nrms}, {"Specific(RGBA)", spcl}},
         {{"Default Paint Color", kCst1}}, {}, {{"Alpha Mode", kAlphaMode}, {"Target", kTarget}}, {kNoShadow},
         {"[Normals](RGB) are in object space.\nThe alpha channel of the [Normals] determinates the ambient",
          "[Alpha]  specular exponent [0: large highlight .. 1: small highlight]\n"}},
        {'t', 'n', "SpecularTngNrmlAO", 0xC018021, {1, 0, 0},
         {{"Diffuse(RGB)Alpha(A)", dffs}, {"Normals(RG)", nrms}, {"Specific(RGB)AO(A)", spcl},
          {"DiffuseOverlay(RGBA)", kCst1}},
         {}, {}, {{"Alpha Mode", kAlphaMode}, {"Target", kTarget}},
         {kNoShadow, {"Use overlay", 1, 0}, {"Wrap UV", 2, 0}},
         {"Compressed [Normals](RG) are in tangent space.\n",
          "This map is only active if [Use overlay] has been enabled.\nNormals/tangents/binormals are beeing packed "
          "into four bytes,\nUV channels are written as two signed 16bits to reduce vertex size."}},
        {'m', 'm', "MP+ MultiFunctional", 0x20801, {0, 1, 2},
         {{"Diffuse(RGB)Mask(A)", dffs}, {"Tint(R)SelfIllu(G)Spec(B)", spcl}, {"Animation(A)", kCst1}},
         {{"Specular", spcl}, {"SelfIllumination", dffs}, {"Tint Dark", kCst1}, {"Tint Bright", kCst2}}, {}, {},
         {{"Supports lightmap", 2, 1}, {"Use animated illumination", 4, 0}},
         {"Multifunctional character/item shader.\n", "Multifunctional character/item shader.\n"}},
        {'t', 'm', "TransparentDiffuseMonoColor", 0x20801, {0, 0, 0}, {{"Diffuse(RGB)Alpha(A)", dffs}},
         {{"Color (RGBA)", kCst1}}, {{"Normal Factor", kCst1, 0.0f, 0.0f, 0.0f}},
         {{"Blend Mode", {{"Alpha", 0}, {"Add", 1}, {"Add Smoothly", 2}}}}, {}, {"", ""}},
        {'m', 't', "MP+ TransparentEnv", 0xC098021, {17, 2, 2},
         {{"Diffuse(RGB)Alpha(A)", dffs}, {"Normal(RG)", nrms}, {"Specular(RGB)Env(A)", spcl}}, {}, {},
         {{"Normal U Wrap", kWraps}, {"Normal V Wrap", kWraps}},
         {{"Supports lightmap", 2, 1}, {"Supports reflection", 1, 1}},
         {"[Normals](RG) are in tangent space.\nUse Diffuse Alpha channel to set the opacity strength.\n",
          "Provide a 3rd UV Set to support lightmaps (optional).\n"}},
        {'t', 'l', "Translucent", 0xC098021, {17, 2, 1},
         {{"Diffuse(RGB)Alpha(A)", dffs}, {"Normals(RGB)AO(A)", nrms}, {"Specific(RGB)", kCst1}, {"Effect(RG)", kCst2}},
         {{"Specular Color", spcl}, {"Glow Color", kCst1}, {"Effect Color", kCst2}},
         {{"Specular Exponent", kCst1, 0.5f, 200.0f, 1.0f},
          {"Global Translucency", kCst2, 0.0f, 256.0f, 1.0f},
          {"Fresnel Base", DspCustomId(3), 0.0f, 1.0f, 0.02f},
          {"Fresnel Scale", DspCustomId(4), 0.0f, 1.0f, 0.97f},
          {"Refraction index", DspCustomId(5), 0.0f, 3.0f, 1.0f},
          {"Refraction distance", spcl, -1000000.0f, 1000000.0f, 0.18f},
          {"Reflection distance", DspCustomId(6), -1000000.0f, 1000000.0f, 0.25f},
          {"Fresnel Exponent", DspCustomId(7), 0.0f, 200.0f, 5.0f},
          {"Effect cycle speed", DspCustomId(8), 0.0f, 1000.0f, 0.5f},
          {"Effect cycle length behind", DspCustomId(9), 0.0f, 1.0f, 0.05f},
          {"Effect cycle length in front", DspFourCC('c', 's', '1', '0'), 0.0f, 1.0f, 0.025f}},
         {{"LEGACY Alpha Mode", {{"LEGACY - UNUSED", 0}}},
          {"Target", kTarget},
          {"Reflection/Refraction model", {{"ReflCube, Refr2D", 0}, {"Cube", 1}, {"2D", 2}}},
          {"Normal map mode", {{"Object normals", 0}, {"Tangent normals", 1}}}},
         {kNoShadow, {"Supports lightmap", 1, 0}},
         {"[Normals](RGB) are in object space.\n",
          "Refraction index [0..3]: 1.31 = Water/Ice\nRefraction distance: Only used for 2D background texture "
          "refraction.\n"}},
    };
    CMtlMaterialCallbacks callbacks;
    for (const SMemberTable& t : tables) {
        SCOPED_TRACE(t.name);
        CDspMaterialDescription d;
        // The lookup must succeed before the fields mean anything, so a failure ends the test
        // here.
        ASSERT_TRUE(callbacks.Describe(MtlTypeCode(t.a, t.b), d));
        EXPECT_EQ(d.name, t.name);
        EXPECT_EQ(d.vertexFormat, t.format);
        EXPECT_EQ(d.word0, t.words[0]);
        EXPECT_EQ(d.word1, t.words[1]);
        EXPECT_EQ(d.word2, t.words[2]);
        // The sizes are asserted and not merely expected, because the loop indexes both lists and
        // would run past the shorter one.
        ASSERT_EQ(d.textures.size(), t.textures.size());
        for (size_t i = 0; i < t.textures.size(); ++i) {
            EXPECT_EQ(d.textures[i].name, t.textures[i].first);
            EXPECT_EQ(d.textures[i].id, t.textures[i].second);
        }
        ASSERT_EQ(d.colors.size(), t.colours.size());
        for (size_t i = 0; i < t.colours.size(); ++i) {
            EXPECT_EQ(d.colors[i].name, t.colours[i].first);
            EXPECT_EQ(d.colors[i].id, t.colours[i].second);
            // The tables hold no colour values; each colour slot is described as white, though a
            // record without the colour draws with another default.
            EXPECT_EQ(d.colors[i].value, (SDspRgb{1.0f, 1.0f, 1.0f}));
        }
        ASSERT_EQ(d.scalars.size(), t.scalars.size());
        for (size_t i = 0; i < t.scalars.size(); ++i) {
            EXPECT_EQ(d.scalars[i].name, std::get<0>(t.scalars[i]));
            EXPECT_EQ(d.scalars[i].id, std::get<1>(t.scalars[i]));
            EXPECT_EQ(d.scalars[i].minimum, std::get<2>(t.scalars[i]));
            EXPECT_EQ(d.scalars[i].maximum, std::get<3>(t.scalars[i]));
            // Exact comparison works here because both sides come from the same float literals
            // without any arithmetic.
            EXPECT_EQ(d.scalars[i].value, std::get<4>(t.scalars[i]));
        }
        ASSERT_EQ(d.enums.size(), t.enums.size());
        for (size_t i = 0; i < t.enums.size(); ++i) {
            EXPECT_EQ(d.enums[i].name, t.enums[i].first);
            ASSERT_EQ(d.enums[i].values.size(), t.enums[i].second.size());
            for (size_t v = 0; v < t.enums[i].second.size(); ++v) {
                EXPECT_EQ(d.enums[i].values[v].name, t.enums[i].second[v].first);
                EXPECT_EQ(d.enums[i].values[v].value, t.enums[i].second[v].second);
            }
        }
        ASSERT_EQ(d.flags.size(), t.flags.size());
        for (size_t i = 0; i < t.flags.size(); ++i) {
            EXPECT_EQ(d.flags[i].name, std::get<0>(t.flags[i]));
            EXPECT_EQ(d.flags[i].mask, std::get<1>(t.flags[i]));
            EXPECT_EQ(d.flags[i].value, std::get<2>(t.flags[i]));
        }
        // The first string has to open the help text: searching backwards from position 0 can
        // match there and nowhere else. An empty one matches any text, so a member without help is
        // settled by the branch below.
        EXPECT_EQ(d.help.rfind(t.helpStarts[0], 0), 0u) << d.help;
        if (!t.helpStarts[1].empty()) {
            // The second string may stand anywhere, which lets a table give a passage from the
            // middle of a long text.
            EXPECT_NE(d.help.find(t.helpStarts[1]), std::string::npos) << d.help;
        } else {
            EXPECT_EQ(d.help, "");
        }
    }
    // The translucent help text ends with the environment note.
    CDspMaterialDescription tl;
    callbacks.Describe(MtlTypeCode('t', 'l'), tl);
    const std::string end = "   This setting is only seen as preference and may be modified\n   by the environment circumstances\n";
    // The length is asserted first, since the subtraction below would wrap around for a shorter
    // text.
    ASSERT_GE(tl.help.size(), end.size());
    EXPECT_EQ(tl.help.substr(tl.help.size() - end.size()), end);
}

TEST_F(MtlMembersTest, TypeIdsAndSelfDescriptionsAreTheCodes)
{
    const char codes[][2] = {{'s', 'a'}, {'s', 'l'}, {'t', 'n'}, {'m', 'm'}, {'t', 'm'}, {'m', 't'}, {'t', 'l'}};
    for (const auto& c : codes) {
        std::unique_ptr<CDspMaterial> m = Read(Record(c[0], c[1]));
        // A code without a reader gives a null material, and the assertion names the code that
        // failed.
        ASSERT_TRUE(m) << c[0] << c[1];
        EXPECT_EQ(m->GetTypeId(), MtlTypeCode(c[0], c[1]));
        EXPECT_TRUE(CMtlMaterialCallbacks::Knows(MtlTypeCode(c[0], c[1])));
        // A material's own description and the one looked up by its code must agree, so that a
        // tool may ask either way. Comparing name and help is enough to catch a code wired to the
        // wrong class, the full tables being checked above.
        CDspMaterialDescription own, byCode;
        m->Describe(own);
        callbacks_.Describe(MtlTypeCode(c[0], c[1]), byCode);
        EXPECT_EQ(own.name, byCode.name);
        EXPECT_EQ(own.help, byCode.help);
    }
}
