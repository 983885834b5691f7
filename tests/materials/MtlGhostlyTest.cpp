/*
 * Follows the Ghostly material from its record, or from texture names, to the state its Begin
 * leaves on the device. The fixture writes small DDS files to a temporary folder and points the
 * texture search path at it, so textures can be told apart by file name. The first tests check how
 * a record becomes fields; the later ones run Begin and compare registers, samplers and blend
 * states, since one handler shared by all Ghostly materials does the binding. The last two read a
 * whole record through the registered callbacks and compare the parameter listing.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/MtlGhostly.h"
#include "materials/MtlMaterialCallbacks.h"
#include "tests/materials/MaterialFamilyTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/d3dx/ToolImageFiles.h"

using namespace mattest;

namespace {

using Vec4 = std::array<float, 4>;

// An id has a meaning per table. For example, kCst1 names the depth ramp among the textures, the
// velvet colour among the colours and the depth strength among the scalars.
constexpr uint32_t kDffs = kDspIdDiffuse;
constexpr uint32_t kSpcl = kDspIdSpecular;
constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);
constexpr uint32_t kCst3 = DspCustomId(3);
constexpr uint32_t kCst4 = DspCustomId(4);
constexpr uint32_t kCst5 = DspCustomId(5);
constexpr uint32_t kCst6 = DspCustomId(6);

// The file a texture was loaded from, without its extension; empty when
// it loaded none.
std::string NameOf(const CDspTexture* texture)
{
    // Stays empty for a null texture or when no texture manager exists. Taking the stem drops both
    // folder and extension, so "layer_a.dds" becomes "layer_a".
    std::string name;
    if (texture && DspTextures()) {
        DspTextures()->GetName(texture->GetId(), name);
    }
    return std::filesystem::path(name).stem().string();
}

// A 2 x 2 DDS of one colour.
std::vector<uint8_t> Dds(uint32_t argb)
{
    // Writes four equal pixels, each with its lowest byte first: 0x80102030 becomes 30 20 10 80.
    // The shape's own data is cleared because the bytes are appended.
    tools::d3dx::DdsShape shape;
    shape.width = shape.height = 2;
    shape.data.clear();
    for (uint32_t i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            shape.data.push_back(uint8_t(argb >> (8 * b)));
        }
    }
    return tools::d3dx::DdsFile(shape);
}

// Turns the array into a type that == compares by value. The reference parameter accepts arrays of
// exactly four floats, so a field of another length does not compile.
Vec4 Four(const float (&v)[4])
{
    return {v[0], v[1], v[2], v[3]};
}

// Every slot filled, with names that tell them apart.
tool::SMaterialRecord FullRecord(uint32_t flags = 0)
{
    // Fills the texture slots and leaves colours, scalars and enum values to the defaults. Layer B
    // is named here too, but it gets loaded only if the flags ask for it.
    tool::SMaterialRecord r = Record('g', 'h', flags);
    r.textures = {{kDffs, "layer_a.dds", 0}, {kSpcl, "layer_b.dds", 0}, {kCst1, "depth_ramp.dds", 1}, {kCst2, "velvet_ramp.dds", 0}};
    return r;
}

// Sets up the folder of test textures around the family fixture and gathers the blend states into
// one value, so they can be compared before and after a draw.
class MtlGhostlyTest : public MaterialFamilyTest {
protected:
    // What Apply left in the state cache and on the device.
    struct SBlend {
        // Raw device values, read back through State, so they show what reached the device and not
        // what the cache believes.
        DWORD enable, op, source, dest, alphaTest;
    };
    SBlend Blend()
    {
        return {State(D3DRS_ALPHABLENDENABLE), State(D3DRS_BLENDOP), State(D3DRS_SRCBLEND), State(D3DRS_DESTBLEND),
                State(D3DRS_ALPHATESTENABLE)};
    }
    // Null until some Ghostly material has run Begin, because Peek does not create the handler.
    CMtlGhostlyHandler* Handler() { return TDspHandlerSlot<CMtlGhostlyHandler>::Peek(); }

    void SetUp() override
    {
        // The base comes first because it brings up the engine whose texture manager is used at
        // the end.
        MaterialFamilyTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-ghostly-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
        // name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // The colour rises by 0x10203 per file, so no two files have the same content.
        uint32_t colour = 0x80102030u;
        for (const char* name : {"layer_a", "layer_b", "depth_ramp", "velvet_ramp", "other_a"}) {
            TestWriteDiskFile((folder_ / (std::string(name) + ".dds")).string(), Dds(colour));
            colour += 0x10203;
        }
        // From here on the materials find their textures by bare file name.
        DspEngine().textures->SetSearchPath(folder_.string(), 2);
    }
    void TearDown() override
    {
        // The display goes first and the folder after it.
        MaterialFamilyTest::TearDown();
        std::error_code ignored;
        // The error_code overload does not throw, so a failed clean-up doesn't fail the test. If
        // SetUp stopped before folder_ was set, the path is empty and nothing is removed.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
};

}  // namespace

// Each case edits one aspect of a full record. The depth scale is 2 / range: the default range 3
// gives 2/3 and 8 gives 0.25. A range of 0 or below counts as 1 and gives 2, which avoids a
// division by zero.
TEST_F(MtlGhostlyTest, RecordValuesFollowTheSet)
{
    // The lambdas capture nothing, so they convert to the plain function pointer in edit.
    struct Case {
        const char* what;
        void (*edit)(tool::SMaterialRecord&);
        float depthScale;
        Vec4 layerA, layerB;
        bool layerBTexture;
        int32_t blendKind;
        uint32_t blendClass;
    } cases[] = {
        {"depth range 0", [](tool::SMaterialRecord& r) { r.AddScalar(kCst2, 0.0f); }, 2.0f, {1, 1, 0, 0},
         {1, 1, 0, 0}, false, 0, kDspBlendAlpha},
        {"depth range below 0", [](tool::SMaterialRecord& r) { r.AddScalar(kCst2, -5.0f); }, 2.0f, {1, 1, 0, 0},
         {1, 1, 0, 0}, false, 0, kDspBlendAlpha},
        {"no depth range", [](tool::SMaterialRecord&) {}, 2.0f / 3.0f, {1, 1, 0, 0}, {1, 1, 0, 0}, false, 0,
         kDspBlendAlpha},
        {"depth range 8", [](tool::SMaterialRecord& r) { r.AddScalar(kCst2, 8.0f); }, 0.25f, {1, 1, 0, 0},
         {1, 1, 0, 0}, false, 0, kDspBlendAlpha},
        {"layer A scale alone", [](tool::SMaterialRecord& r) { r.AddScalar(kCst5, 3.5f); }, 2.0f / 3.0f,
         {3.5f, 3.5f, 0, 0}, {3.5f, 3.5f, 0, 0}, false, 0, kDspBlendAlpha},
        {"both scales", [](tool::SMaterialRecord& r) { r.AddScalar(kCst6, 7.0f).AddScalar(kCst5, 3.5f); },
         2.0f / 3.0f, {3.5f, 3.5f, 0, 0}, {7, 7, 0, 0}, false, 0, kDspBlendAlpha},
        {"use layer B", [](tool::SMaterialRecord& r) { r.flags = CMtlGhostly::kUseLayerB; }, 2.0f / 3.0f,
         {1, 1, 0, 0}, {1, 1, 0, 0}, true, 0, kDspBlendAlpha},
        {"blend", [](tool::SMaterialRecord& r) { r.enumValues = {2, 3}; }, 2.0f / 3.0f, {1, 1, 0, 0},
         {1, 1, 0, 0}, false, 2, kDspBlendAlpha},
        {"solid", [](tool::SMaterialRecord& r) { r.enumValues = {3}; }, 2.0f / 3.0f, {1, 1, 0, 0}, {1, 1, 0, 0},
         false, 3, kDspBlendOpaque},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record per case keeps one edit from leaking into the next.
        tool::SMaterialRecord r = FullRecord();
        c.edit(r);
        auto m = Make<CMtlGhostly>(r);
        ASSERT_TRUE(m);
        EXPECT_FLOAT_EQ(m->depthScale, c.depthScale);
        EXPECT_EQ(Four(m->layerATransform), c.layerA);
        // Layer B takes over layer A's scale if it has none of its own: 3.5 alone gives 3.5 for
        // both, while 3.5 and 7 stay apart. The last two components start at 0.
        EXPECT_EQ(Four(m->layerBTransform), c.layerB);
        // The record names a file for layer B in all cases. It is loaded only when the flag is
        // set, and is null otherwise.
        EXPECT_EQ(m->layerB != nullptr, c.layerBTexture);
        // The first enum value decides: {2, 3} gives kind 2. Only kind 3 puts the material in the
        // opaque class; the other kinds tried here sort as alpha blended.
        EXPECT_EQ(m->blendKind, c.blendKind);
        EXPECT_EQ(m->GetBlendMode(), c.blendClass);
        // 26472 is 0x6768, the two characters 'g' and 'h' as one number.
        EXPECT_EQ(m->GetTypeId(), 26472);
        EXPECT_EQ(NameOf(m->layerA), "layer_a");
        EXPECT_EQ(NameOf(m->depthGradient), "depth_ramp");
        EXPECT_EQ(NameOf(m->velvetGradient), "velvet_ramp");
        if (m->layerB) {
            EXPECT_EQ(NameOf(m->layerB), "layer_b");
        }
    }
}

TEST_F(MtlGhostlyTest, ColoursAndStrengthsLandInTheirOwnComponents)
{
    // cst1 names the velvet colour and the depth strength at once: a mix-up
    // of the two tables shows.
    tool::SMaterialRecord r = FullRecord(CMtlGhostly::kScaleLayerBToScreen);
    // Colours fill xyz and a strength fills w, so one field draws on two tables. The depth colour
    // takes its rgb from kDffs and its w from the scalar kCst1.
    r.colors = {{kCst1, 0.1f, 0.2f, 0.3f}, {kDffs, 0.9f, 0.8f, 0.7f}};
    r.AddScalar(kCst1, 0.4f).AddScalar(kCst3, 0.55f);
    auto m = Make<CMtlGhostly>(r);
    ASSERT_TRUE(m);
    EXPECT_EQ(Four(m->depthColor), (Vec4{0.9f, 0.8f, 0.7f, 0.4f}));
    // The record has no layer colour, so rgb stays white while the strength 0.55 still lands in w.
    EXPECT_EQ(Four(m->layerColor), (Vec4{1, 1, 1, 0.55f}));
    // Here the rgb comes from the record and the strength is missing, so w stays at 1.
    EXPECT_EQ(Four(m->velvetColor), (Vec4{0.1f, 0.2f, 0.3f, 1.0f}));
    // The screen flags become the floats 0 and 1, ready to go into a shader constant.
    EXPECT_EQ(m->scaleLayerAToScreen, 0.0f);
    EXPECT_EQ(m->scaleLayerBToScreen, 1.0f);
    // The rest keeps the defaults.
    EXPECT_EQ(m->reserved, 1.0f);
    // The scroll and wave values have no entry in a record. Begin multiplies them by the game time
    // later, so they are rates here and not offsets.
    EXPECT_EQ(m->layerAScroll[0], 0.2f);
    EXPECT_EQ(m->layerAScroll[1], 0.42f);
    EXPECT_EQ(m->layerBScroll[0], -0.171f);
    EXPECT_EQ(m->layerBScroll[1], -0.342f);
    EXPECT_EQ(Four(m->wave), (Vec4{3.7f, 0.37f, 5.1f, 0.51f}));
    EXPECT_EQ(Four(m->vertexFactors), (Vec4{1, 1, 1, 1}));
}

// An empty name means no layer B, and the pointer stays null. This way of construction has
// defaults of its own: the depth scale is 1 and not 2/3, and both screen factors are 1, where a
// record takes them from its flags.
TEST_F(MtlGhostlyTest, NamedConstructionLoadsLayerBOnlyWhenNamed)
{
    CMtlGhostly without("layer_a.dds", "depth_ramp.dds", "velvet_ramp.dds", "");
    EXPECT_EQ(without.layerB, nullptr);
    EXPECT_EQ(NameOf(without.layerA), "layer_a");
    EXPECT_EQ(NameOf(without.depthGradient), "depth_ramp");
    EXPECT_EQ(NameOf(without.velvetGradient), "velvet_ramp");
    EXPECT_EQ(without.GetBlendMode(), kDspBlendAlpha);
    EXPECT_EQ(without.depthScale, 1.0f);
    EXPECT_EQ(without.scaleLayerAToScreen, 1.0f);
    EXPECT_EQ(without.scaleLayerBToScreen, 1.0f);
    EXPECT_EQ(without.blendKind, CMtlGhostly::kAdd);
    CMtlGhostly with("layer_a.dds", "depth_ramp.dds", "velvet_ramp.dds", "layer_b.dds");
    EXPECT_EQ(NameOf(with.layerB), "layer_b");
}

// Runs one material through the blending kinds and checks the five vertex constants each time.
// Kind 3 is missing here because it leaves the blend states alone, which a later test covers.
TEST_F(MtlGhostlyTest, ApplySetsConstantsBlendingAndFlagsByBlendKind)
{
    struct Case {
        int32_t kind;
        DWORD op, source, dest;
    } cases[] = {
        {0, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
        {1, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {2, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {4, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
    };
    // These names have no files in the folder, and none are needed: constants and blending don't
    // depend on the pictures.
    CMtlGhostly m("a", "depth", "velvet", "");
    m.depthScale = 0.8f;
    m.reserved = 0.3f;
    m.scaleLayerAToScreen = 1.0f;
    m.scaleLayerBToScreen = 0.0f;
    // The 9s in the last two places must not reach the device, because Begin puts the scroll
    // offset there.
    std::copy_n(std::array<float, 4>{2.0f, 3.0f, 9.0f, 9.0f}.data(), 4, m.layerATransform);
    std::copy_n(std::array<float, 4>{5.0f, 0.5f, 9.0f, 9.0f}.data(), 4, m.layerBTransform);
    std::copy_n(std::array<float, 4>{0.9f, 0.6f, 0.3f, 0.7f}.data(), 4, m.vertexFactors);
    context_.gameTime = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        m.blendKind = c.kind;
        // Alpha test on and a separate alpha blend left by an earlier draw.
        Cache().SetBlendMode(0, 1, 0.5f);
        // Separate alpha blending is switched on behind the cache's back, so Begin has to write
        // the state to the device to turn it off.
        device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
        EXPECT_EQ(m.Begin(*view_, context_, nullptr), 0x0C018021u);
        // The scroll rates 0.2 and 0.42 times the game time 2 give 0.4 and 0.84, and they replace
        // the 9s in z and w.
        EXPECT_EQ(Vertex(11), (Vec4{2.0f, 3.0f, 0.4f, 0.84f}));
        // Layer B scrolls the other way: -0.171 * 2 = -0.342 and -0.342 * 2 = -0.684.
        EXPECT_EQ(Vertex(12), (Vec4{5.0f, 0.5f, -0.342f, -0.684f}));
        // Four single values share this register: depth scale, reserved, and the screen factors of
        // layers A and B.
        EXPECT_EQ(Vertex(13), (Vec4{0.8f, 0.3f, 1.0f, 0.0f}));
        EXPECT_EQ(Vertex(14), (Vec4{0.9f, 0.6f, 0.3f, 0.7f}));
        // Only the second and fourth wave values are multiplied by time: 0.37 * 2 = 0.74 and 0.51
        // * 2 = 1.02.
        EXPECT_EQ(Vertex(15), (Vec4{3.7f, 0.74f, 5.1f, 1.02f}));
        const SBlend b = Blend();
        EXPECT_EQ(b.enable, DWORD(TRUE));
        EXPECT_EQ(b.op, c.op);
        EXPECT_EQ(b.source, c.source);
        EXPECT_EQ(b.dest, c.dest);
        // Alpha test was on before the draw, so each blending kind has to switch it off as well.
        EXPECT_EQ(b.alphaTest, DWORD(FALSE));
        if (c.kind == 0) {
            EXPECT_EQ(State(D3DRS_SEPARATEALPHABLENDENABLE), DWORD(FALSE));
        }
    }
}

// A skinned variant puts its bones at register 11, where the unskinned one keeps the layer A
// transform. The constants therefore have to be found through the shader's entries and not by
// fixed numbers.
TEST_F(MtlGhostlyTest, ASkinnedDrawKeepsItsBonesAndTakesTheConstantsAfterThem)
{
    CMtlGhostly m("layer_a.dds", "depth_ramp.dds", "velvet_ramp.dds", "");
    m.depthScale = 0.8f;
    const uint16_t slots[2] = {0, 1};
    // Two bones of three rows each. The first has offsets in w, and the second is a quarter turn
    // with an offset of 2.
    const CMatVector4 bones[6] = {CMatVector4(1, 0, 0, 0.5f), CMatVector4(0, 1, 0, 0.25f), CMatVector4(0, 0, 1, 0),
                                  CMatVector4(0, 1, 0, 0),    CMatVector4(-1, 0, 0, 0),    CMatVector4(0, 0, 1, 2)};
    const SDspSkin skin = {slots, 2, bones, false};
    context_.skin = &skin;
    context_.gameTime = 2.0f;
    // A soft skin adds 0xC to the material's usual mask.
    EXPECT_EQ(m.Begin(*view_, context_, nullptr), 0x0C018021u | 0xCu);
    CDspGeneratedVertexShader* vs = Handler()->vertexShader;
    using VS = CShdVS_Ghostly;
    ASSERT_EQ(vs->GetEntry(VS::kBones), 11);
    EXPECT_EQ(Vertex(11), (Vec4{1, 0, 0, 0.5f}));
    // The six bone rows fill registers 11 to 16, so this is the last row of the second bone. It
    // would be overwritten if the constants still went to 11 to 15.
    EXPECT_EQ(Vertex(16), (Vec4{0, 0, 1, 2}));
    // The first free register after the palette is 17, so anything up to 16 would overlap a bone.
    ASSERT_GT(vs->GetEntry(VS::kLayera), 16);
    EXPECT_EQ(Vertex(vs->GetEntry(VS::kLayera)), (Vec4{1, 1, 0.4f, 0.84f}));
    EXPECT_EQ(Vertex(vs->GetEntry(VS::kParams)), (Vec4{0.8f, 1, 1, 1}));
    EXPECT_EQ(Vertex(vs->GetEntry(VS::kWave)), (Vec4{3.7f, 0.74f, 5.1f, 1.02f}));
    // The skin is local to this test and context_ outlives it, so the pointer is cleared.
    context_.skin = nullptr;
}

// Kind 3, a kind above the known ones and a negative one all skip the blend setup. Whatever the
// previous draw set stays in force, alpha test included.
TEST_F(MtlGhostlyTest, SolidAndUnknownKindsLeaveBlendingAsItWas)
{
    for (int32_t kind : {3, 7, -1}) {
        SCOPED_TRACE(kind);
        CMtlGhostly m("a", "depth", "velvet", "");
        m.blendKind = kind;
        // Preset 5 with alpha test on and reference 0.25 is easy to recognise afterwards if Begin
        // leaves it alone.
        Cache().SetBlendMode(5, 1, 0.25f);
        const SBlend before = Blend();
        EXPECT_EQ(m.Begin(*view_, context_, nullptr), 0x0C018021u);
        const SBlend after = Blend();
        EXPECT_EQ(after.enable, before.enable);
        EXPECT_EQ(after.op, before.op);
        EXPECT_EQ(after.source, before.source);
        EXPECT_EQ(after.dest, before.dest);
        EXPECT_EQ(after.alphaTest, DWORD(TRUE));
        EXPECT_EQ(Cache().blendPreset, 5u);
        EXPECT_EQ(Cache().alphaReference, 0.25f);
    }
    // A record that selects Solid draws opaque and touches no blend state.
    tool::SMaterialRecord r = FullRecord();
    r.enumValues = {3};
    auto solid = Make<CMtlGhostly>(r);
    ASSERT_TRUE(solid);
    // Begin doesn't switch blending off for Solid, so the opaque state has to be in place before
    // the draw. Here the test sets it.
    Cache().SetBlendMode(0, 0, 0.5f);
    solid->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().blendPreset, 0u);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
}

// Runs without and with layer B. Layer B selects another pixel variant, so entries must be looked
// up with the flag that matches the material.
TEST_F(MtlGhostlyTest, ApplyBindsTexturesColoursAndSamplerStates)
{
    for (bool withB : {false, true}) {
        SCOPED_TRACE(withB);
        CMtlGhostly m("layer_a.dds", "depth_ramp.dds", "velvet_ramp.dds", withB ? "layer_b.dds" : "");
        std::copy_n(std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}.data(), 4, m.depthColor);
        std::copy_n(std::array<float, 4>{0.5f, 0.6f, 0.7f, 0.8f}.data(), 4, m.layerColor);
        std::copy_n(std::array<float, 4>{0.15f, 0.25f, 0.35f, 0.45f}.data(), 4, m.velvetColor);
        m.Begin(*view_, context_, nullptr);
        CMtlGhostlyHandler* handler = Handler();
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->GetName(), "Ghostly");
        CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
        // Without layer B the plain variant is used, which has no sampler for it. That is why the
        // entry for layer B is expected to be negative there.
        const uint32_t flags = withB ? uint32_t(kDspPsCustom) : 0u;
        using PS = CShdPS_Ghostly;
        const int32_t a = PixelEntry(ps, nullptr, flags, PS::kLayera);
        const int32_t velvet = PixelEntry(ps, nullptr, flags, PS::kVelvet);
        const int32_t depth = PixelEntry(ps, nullptr, flags, PS::kDepth);
        const int32_t b = PixelEntry(ps, nullptr, flags, PS::kLayerb);
        ASSERT_GE(a, 0);
        ASSERT_GE(velvet, 0);
        ASSERT_GE(depth, 0);
        EXPECT_EQ(b >= 0, withB);
        EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, flags);
        CDspRenderStateCacheDX9& cache = Cache();
        // The cache stores the texture object itself, so these comparisons show that each sampler
        // got its own texture and not just any.
        EXPECT_EQ(cache.textures[a], m.layerA);
        EXPECT_EQ(cache.textures[velvet], m.velvetGradient);
        EXPECT_EQ(cache.textures[depth], m.depthGradient);
        // Velvet linear, depth point, both clamped across and wrapped along.
        EXPECT_EQ(cache.filter[velvet], 0u);
        EXPECT_EQ(cache.filter[depth], 1u);
        EXPECT_EQ(cache.filter[a], 0u);
        for (int32_t s : {velvet, depth}) {
            // Index 0 is the direction across and index 1 the one along: 1 means clamp and 0 means
            // wrap.
            EXPECT_EQ(cache.address[s][0], 1u);
            EXPECT_EQ(cache.address[s][1], 0u);
        }
        EXPECT_EQ(cache.address[a][0], 0u);
        EXPECT_EQ(cache.address[a][1], 0u);
        // In the plain variant b is negative and must not be used as an index.
        if (withB) {
            EXPECT_EQ(cache.textures[b], m.layerB);
            EXPECT_EQ(cache.filter[b], 0u);
            EXPECT_EQ(cache.address[b][0], 0u);
        }
        const int32_t depthColour = PixelEntry(ps, nullptr, flags, PS::kDepthcolour);
        EXPECT_EQ(Pixel(depthColour), (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(Pixel(PixelEntry(ps, nullptr, flags, PS::kLayercolour)), (Vec4{0.5f, 0.6f, 0.7f, 0.8f}));
        EXPECT_EQ(Pixel(PixelEntry(ps, nullptr, flags, PS::kVelvetcolour)), (Vec4{0.15f, 0.25f, 0.35f, 0.45f}));
    }
}

// A full material draws first and fills the three samplers. Then one with a gap draws, and it must
// bind null for the gap, or the shader would read the picture left by the first draw.
TEST_F(MtlGhostlyTest, ASlotTheRecordLeavesEmptyReadsNoEarlierDrawsTexture)
{
    CMtlGhostly full("layer_a.dds", "depth_ramp.dds", "velvet_ramp.dds", "");
    using PS = CShdPS_Ghostly;
    // Each case leaves one of the three always-read slots out of the record.
    const struct {
        uint32_t missing;
        uint32_t entry;
    } cases[] = {{kDffs, PS::kLayera}, {kCst1, PS::kDepth}, {kCst2, PS::kVelvet}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        tool::SMaterialRecord r = FullRecord();
        // Removes one slot by id and leaves the others, so just one texture of the record is
        // missing.
        std::erase_if(r.textures, [&](const auto& t) { return t.id == c.missing; });
        std::unique_ptr<CDspMaterial> read = Read(r);
        ASSERT_NE(read, nullptr);
        // Puts a texture on the sampler that the next draw has to clear.
        full.Begin(*view_, context_, nullptr);
        CDspGeneratedPixelShader* ps = Handler()->pixelShaders[0];
        const int32_t sampler = PixelEntry(ps, nullptr, 0, c.entry);
        ASSERT_GE(sampler, 0);
        // Without this check the null expected below could simply mean that the sampler had been
        // empty all along.
        ASSERT_NE(Cache().textures[sampler], nullptr);
        read->Begin(*view_, context_, nullptr);
        // The cache and the device must both be empty. If only the cache were cleared, the earlier
        // texture would still be sampled.
        EXPECT_EQ(Cache().textures[sampler], nullptr);
        EXPECT_FALSE(DeviceHasTexture(sampler));
        // The slots the record names still hold its textures.
        for (uint32_t other : {uint32_t(PS::kLayera), uint32_t(PS::kDepth), uint32_t(PS::kVelvet)}) {
            if (other != c.entry) {
                EXPECT_NE(Cache().textures[PixelEntry(ps, nullptr, 0, other)], nullptr);
            }
        }
    }
}

// Two materials with different textures and variants share one handler. The second half shows that
// the state cache, not the device, decides whether a texture is bound again.
TEST_F(MtlGhostlyTest, OneHandlerServesEveryGhostlyMaterial)
{
    CMtlGhostly first("layer_a.dds", "depth_ramp.dds", "velvet_ramp.dds", "");
    CMtlGhostly second("other_a.dds", "depth_ramp.dds", "velvet_ramp.dds", "layer_b.dds");
    first.Begin(*view_, context_, nullptr);
    CMtlGhostlyHandler* handler = Handler();
    ASSERT_NE(handler, nullptr);
    second.Begin(*view_, context_, nullptr);
    EXPECT_EQ(Handler(), handler);
    // A sampler that holds its texture already is not bound again.
    const int32_t a = PixelEntry(handler->pixelShaders[0], nullptr, 0, CShdPS_Ghostly::kLayera);
    // The second material drew last, so this puts the first one's layer A back on the sampler and
    // into the cache.
    first.Begin(*view_, context_, nullptr);
    IDirect3DBaseTexture9* bound = nullptr;
    device_->GetTexture(DWORD(a), &bound);
    ASSERT_NE(bound, nullptr);
    bound->Release();
    // Empties the sampler on the device while the cache still believes that the texture is bound.
    device_->SetTexture(DWORD(a), nullptr);
    // The cache sees the same texture as before and makes no device call, so the sampler stays
    // empty. Code that calls SetTexture directly has to reckon with this.
    first.Begin(*view_, context_, nullptr);
    EXPECT_FALSE(DeviceHasTexture(a));
    // The second material's layer A is another texture, so the cache passes the bind on to the
    // device.
    second.Begin(*view_, context_, nullptr);
    EXPECT_TRUE(DeviceHasTexture(a));
}

// Takes the whole way through Read, which gets to this class only because the fixture has
// registered the callbacks.
TEST_F(MtlGhostlyTest, AMeshRecordOfTypeGhMakesAGhostlyMaterial)
{
    tool::SMaterialRecord r = FullRecord(CMtlGhostly::kUseLayerB | CMtlGhostly::kScaleLayerAToScreen);
    r.colors = {{kSpcl, 0.25f, 0.5f, 0.75f}};
    r.AddScalar(kCst2, 5.0f).AddScalar(kCst4, 0.3f).AddScalar(kCst5, 2.0f);
    r.enumValues = {2};
    std::unique_ptr<CDspMaterial> read = Read(r);
    ASSERT_NE(read, nullptr);
    auto* m = dynamic_cast<CMtlGhostly*>(read.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetTypeId(), 0x6768);
    // The range 5 gives 2 / 5 = 0.4.
    EXPECT_FLOAT_EQ(m->depthScale, 0.4f);
    // With no layer strength in the record, w stays at 1.
    EXPECT_EQ(Four(m->layerColor), (Vec4{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(m->velvetColor[3], 0.3f);
    // Only layer A's scale is in the record, so layer B takes over the 2.
    EXPECT_EQ(Four(m->layerBTransform), (Vec4{2, 2, 0, 0}));
    EXPECT_EQ(m->scaleLayerAToScreen, 1.0f);
    EXPECT_EQ(m->scaleLayerBToScreen, 0.0f);
    EXPECT_EQ(m->blendKind, 2);
    EXPECT_EQ(NameOf(m->layerB), "layer_b");
    EXPECT_TRUE(CMtlMaterialCallbacks::Knows(kMtlGhostlyCode));
}

// Ids and masks are written out as numbers here and not taken from the constants, so a changed
// constant shows. Stored records depend on these values.
TEST_F(MtlGhostlyTest, ListingsDescribeEveryParameter)
{
    CDspMaterialDescription d;
    ASSERT_TRUE(callbacks_.Describe(kMtlGhostlyCode, d));
    EXPECT_EQ(d.name, "MP+ Ghostly");
    // Equals the mask that Begin returns for a draw without a skin. The two have to change
    // together.
    EXPECT_EQ(d.vertexFormat, 0x0C018021u);
    EXPECT_EQ(d.word0, 1u);
    const std::vector<std::pair<std::string, uint32_t>> textures = {{"LayerA(RGBA)", 0x64666673},
                                                                    {"LayerB(RGBA)", 0x7370636C},
                                                                    {"DepthGradient(RGBA)", 0x63737431},
                                                                    {"VelvetGradient(RGBA)", 0x63737432}};
    // A wrong size stops the test here, before the loop reads past the end of the shorter list.
    // The lists below are guarded the same way.
    ASSERT_EQ(d.textures.size(), textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        EXPECT_EQ(d.textures[i].name, textures[i].first);
        EXPECT_EQ(d.textures[i].id, textures[i].second);
    }
    const std::vector<std::pair<std::string, uint32_t>> colours = {
        {"Depth Color", 0x64666673}, {"Layer Color", 0x7370636C}, {"Velvet Color", 0x63737431}};
    ASSERT_EQ(d.colors.size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(d.colors[i].name, colours[i].first);
        EXPECT_EQ(d.colors[i].id, colours[i].second);
    }
    // After the name and id come minimum, maximum and default. The default depth range of 3 leads
    // to the depth scale of 2/3 that a record without the scalar gets.
    const std::vector<std::tuple<std::string, uint32_t, float, float, float>> scalars = {
        {"Depth Strength", 0x63737431, 0, 1, 1},     {"Depth Range", 0x63737432, 0, 100, 3},
        {"Layer Strength", 0x63737433, 0, 1, 1},     {"Velvet Strength", 0x63737434, 0, 1, 1},
        {"LayerA UV Scale", 0x63737435, 0, 1000, 1}, {"LayerB UV Scale", 0x63737436, 0, 1000, 1}};
    ASSERT_EQ(d.scalars.size(), scalars.size());
    for (size_t i = 0; i < scalars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.scalars[i].name, std::get<0>(scalars[i]));
        EXPECT_EQ(d.scalars[i].id, std::get<1>(scalars[i]));
        EXPECT_EQ(d.scalars[i].minimum, std::get<2>(scalars[i]));
        EXPECT_EQ(d.scalars[i].maximum, std::get<3>(scalars[i]));
        EXPECT_EQ(d.scalars[i].value, std::get<4>(scalars[i]));
    }
    ASSERT_EQ(d.enums.size(), 1u);
    EXPECT_EQ(d.enums[0].name, "Blend Mode");
    // Four kinds are listed, although Begin handles a kind 4 as well. A kind outside this list can
    // still be set in the field.
    const std::vector<std::pair<std::string, uint32_t>> kinds = {{"Add", 0}, {"Subtract", 1}, {"Blend", 2}, {"Solid", 3}};
    ASSERT_EQ(d.enums[0].values.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(d.enums[0].values[i].name, kinds[i].first);
        EXPECT_EQ(d.enums[0].values[i].value, kinds[i].second);
    }
    // Each mask is a bit of its own, so options can be combined: 1 | 2 = 3 uses layer B and scales
    // layer A to the screen.
    const std::vector<std::pair<std::string, uint32_t>> options = {
        {"Use LayerB", 1}, {"Scale LayerA to Screen", 2}, {"Scale LayerB to Screen", 4}, {"Compare Z Equal", 8}};
    ASSERT_EQ(d.flags.size(), options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(d.flags[i].name, options[i].first);
        EXPECT_EQ(d.flags[i].mask, options[i].second);
        EXPECT_EQ(d.flags[i].value, 0);
    }
    EXPECT_EQ(d.help, "[LayerB] is optional. All colors are optional.\n");
    // The material answers its listing the same way.
    CMtlGhostly m("a", "b", "c", "");
    CDspMaterialDescription own;
    // The description from the callbacks needs just the type code, while this one comes from a
    // material object. Both must agree.
    m.Describe(own);
    EXPECT_EQ(own.name, d.name);
    EXPECT_EQ(own.scalars.size(), d.scalars.size());
}
