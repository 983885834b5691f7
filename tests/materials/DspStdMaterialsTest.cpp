/*
 * Draws the built-in materials against a recording Direct3D 9 device and checks the mask that
 * Begin returns and the render states, samplers, textures and shader constants it leaves behind. A
 * material is built from a serialised record or directly in code, and Begin then runs with the
 * fixture's view and context. Begin brings the shared handler of a material type into being, so a
 * handler is peeked at after a Begin. Because Begin resets the pixel constant table, a test
 * selects the variant again to learn which register or sampler to read. States are often set to
 * other values first, so that a state Begin fails to set shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspShadowMapDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspStdMaterials.h"
#include "materials/DspMaterialDraw.h"
#include "materials/MtlMaterialShowMip.h"
#include "tests/display/DspTestSupport.h"
#include "tests/materials/MaterialTestSupport.h"

using namespace mattest;
using dsptest::Calls;
using dsptest::RS;
using dsptest::SS;

namespace {

using Vec4 = std::array<float, 4>;

// Adds to MaterialDrawTest the means to build one material class straight from a record and to ask
// a shader variant for its registers. Googletest makes a new fixture object per test, so context_
// starts fresh in each.
class DspStdMaterialDrawTest : public MaterialDrawTest {
protected:
    // Builds T directly from the record's bytes, past the two leading ones that Read leaves in
    // place for DspReadMaterial. The stream dies on return, so T's constructor must take all it
    // needs from it while it runs.
    template <typename T>
    std::unique_ptr<T> FromRecord(const tool::SMaterialRecord& r)
    {
        SStream s(tool::MaterialRecordBytes(r));
        s.in.Skip(2);
        return std::make_unique<T>(s.in);
    }
    // Asks the device and not the cache, so a state that the cache noted but did not pass on would
    // show.
    DWORD Sampler(int32_t sampler, D3DSAMPLERSTATETYPE type)
    {
        DWORD value = 0;
        device_->GetSamplerState(DWORD(sampler), type, &value);
        return value;
    }
    // The register or sampler a pixel variant names for an entry.
    static int32_t PixelEntry(CDspGeneratedPixelShader* shader, const CDspContext* context, uint32_t entry)
    {
        // Begin has reset the table, so variant 0 is selected again for the lookup and reset
        // afterwards. A negative result means that the variant has no such entry, which is why
        // callers check for it before using the value as an index.
        shader->Select(0, context);
        const int32_t value = shader->GetEntry(entry);
        shader->Reset();
        return value;
    }
    // With a context the variant follows its skin and shadow map, and selecting it can upload
    // constants as well. Without one, variant 0 is taken as it is. Unlike PixelEntry, this leaves
    // the variant selected.
    static int32_t VertexEntry(CDspGeneratedVertexShader* shader, const CDspContext* context, uint32_t entry)
    {
        if (context) {
            shader->Select(*context, 0);
        } else {
            shader->SelectVariant(0);
        }
        return shader->GetEntry(entry);
    }
    static float AsFloat(DWORD bits)
    {
        // The device stores float states as raw DWORD bits. Copying the bytes recovers the float
        // without breaking the aliasing rules.
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    // Holds plain pointers to skins and shadow maps that live in a test's body, and it outlives
    // them.
    CDspContext context_;
};

// Runs the same material without a skin, with a soft one and with a rigid one. Soft skinning adds
// 0xC to the mask, giving 0x2080D, and rigid adds 8, giving 0x20809.
TEST_F(DspStdMaterialDrawTest, StandardMaterialReportsSkinningAndSetsItsStates)
{
    // Three vectors make up one bone matrix, so six cover the two bones that the index list names.
    CMatVector4 bones[6] = {};
    const uint16_t indices[2] = {0, 1};
    SDspSkin soft{indices, 2, bones, false};
    SDspSkin rigid{indices, 2, bones, true};
    struct Case {
        const SDspSkin* skin;
        uint32_t expected;
    };
    for (const Case& c : {Case{nullptr, 0x20801u}, Case{&soft, 0x20801u | 0xC}, Case{&rigid, 0x20801u | 8}}) {
        auto m = FromRecord<CDspStdMaterial>(tool::SMaterialRecord{});
        context_.skin = c.skin;
        // These three calls leave cull, depth and blend modes that differ from the ones expected
        // below, with alpha test on. Without them a Begin that set nothing could still pass.
        Cache().SetCullMode(0);
        Cache().SetDepthMode(0);
        Cache().SetBlendMode(5, 1, 0.5f);
        EXPECT_EQ(m->Begin(*view_, context_, nullptr), c.expected);
        auto* handler = TDspHandlerSlot<CDspStdMaterialHandler>::Peek();
        ASSERT_TRUE(handler);
        const int32_t sampler = static_cast<CShdPS_Standard*>(handler->pixelShader)->GetEntry(CShdPS_Standard::kDiffuse);
        // Callers can't read entries after Begin without selecting a variant first, which is the
        // reason for the PixelEntry helper.
        EXPECT_EQ(handler->pixelShader->GetCurrentTable(), nullptr) << "the table is reset";
        EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
        EXPECT_EQ(State(D3DRS_ZFUNC), DWORD(D3DCMP_LESSEQUAL));
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
        EXPECT_EQ(Cache().blendPreset, 0u);
        (void)sampler;
    }
}

// Draws once without a texture to find the sampler and see it empty, then again with a texture,
// after the sampler has been given other settings.
TEST_F(DspStdMaterialDrawTest, StandardSamplerIsLinearAndWrapsAndTakesTheTexture)
{
    auto m = FromRecord<CDspStdMaterial>(tool::SMaterialRecord{});
    EXPECT_EQ(m->diffuse, nullptr) << "no 'dffs' slot, no texture";
    // The first Begin makes the handler, so the Peek below finds one.
    m->Begin(*view_, context_, nullptr);
    auto* handler = TDspHandlerSlot<CDspStdMaterialHandler>::Peek();
    const int32_t sampler = PixelEntry(handler->pixelShader, &context_, CShdPS_Standard::kDiffuse);
    ASSERT_GE(sampler, 0);
    IDirect3DBaseTexture9* bound = nullptr;
    device_->GetTexture(DWORD(sampler), &bound);
    EXPECT_EQ(bound, nullptr);
    // Point and clamp beforehand, so that the material's choice shows.
    Cache().SetSamplerFilter(uint32_t(sampler), 1);
    Cache().SetSamplerAddress(uint32_t(sampler), 1);
    CDspStdTexture texture(8, 4, 10, 0);
    // The texture is a local declared after the material, so it is destroyed first. Marking it as
    // borrowed keeps the material from releasing an object it does not own.
    m->diffuse = &texture;
    m->textureBorrowed = 1;
    m->alphaTest = 1;
    m->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Sampler(sampler, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Sampler(sampler, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Sampler(sampler, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(Sampler(sampler, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(Cache().textures[sampler], &texture);
    // GetTexture adds a reference to what it returns, so the pointer has to be released once it
    // has been checked.
    device_->GetTexture(DWORD(sampler), &bound);
    EXPECT_NE(bound, nullptr);
    if (bound) {
        bound->Release();
    }
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
    EXPECT_EQ(State(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
    // With the GREATER function a reference of 127 lets 8-bit alphas from 128 to 255 pass and
    // rejects 127 itself.
    EXPECT_EQ(State(D3DRS_ALPHAREF), 127u);
}

// An alpha of exactly 1 draws opaque, and 0.99 already blends, so the boundary lies right below 1.
// EndRender has to put back a depth mode that writes, since Begin turned depth writes off.
TEST_F(DspStdMaterialDrawTest, MonoColourAlphaChoosesBlendingAndEndRenderLeavesDepthModeThree)
{
    struct Case {
        float alpha;
        uint32_t preset;
        uint32_t blendClass;
    };
    for (const Case& c : {Case{1.0f, 0, 0}, Case{0.99f, 5, 3}, Case{0.0f, 5, 3}}) {
        CDspMonoColorMaterial m({0.25f, 0.5f, 0.75f}, c.alpha);
        EXPECT_EQ(m.GetBlendMode(), c.blendClass) << c.alpha;
        // A depth mode other than 8 beforehand makes the change to 8 visible.
        Cache().SetDepthMode(0);
        EXPECT_EQ(m.Begin(*view_, context_, nullptr), 0x1u);
        EXPECT_EQ(Cache().blendPreset, c.preset) << c.alpha;
        EXPECT_EQ(Cache().depthPreset, 8u) << "built by code: no depth write";
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(FALSE));
        auto* handler = TDspHandlerSlot<CDspMonoColorMaterialHandler>::Peek();
        // The null context makes VertexEntry take variant 0. The colour sits in xyz and the alpha
        // in w of a single register.
        EXPECT_EQ(Vertex(VertexEntry(handler->vertexShader, nullptr, CShdVS_MonoColor::kColour)),
                  (Vec4{0.25f, 0.5f, 0.75f, c.alpha}));
        // Depth mode 3 is a fixed choice and not the mode from before the draw, which was 0.
        m.EndRender(0, false);
        EXPECT_EQ(Cache().depthPreset, 3u);
        EXPECT_EQ(State(D3DRS_ZFUNC), DWORD(D3DCMP_LESS));
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    }
    CDspMonoColorMaterial m({1, 1, 1}, 1.0f);
    // SetAlpha has to work out the blend class again in both directions: 0.5 moves it from 0 to 3,
    // and 1.0 moves it back to 0.
    m.SetAlpha(0.5f);
    EXPECT_EQ(m.GetBlendMode(), 3u);
    m.SetAlpha(1.0f);
    EXPECT_EQ(m.GetBlendMode(), 0u);
}

// A material read from a record starts with depth mode 2, where one built in code gets 8. The
// record holds no alpha, so alpha stays at 1 and blending stays off.
TEST_F(DspStdMaterialDrawTest, MonoColourFromARecordWritesDepth)
{
    tool::SMaterialRecord r;
    r.colors = {{kDspIdDiffuse, 0.5f, 0.0f, 0.25f}};
    auto m = FromRecord<CDspMonoColorMaterial>(r);
    EXPECT_EQ(m->depthMode, 2u);
    EXPECT_EQ(m->alpha, 1.0f);
    EXPECT_EQ(m->color, (SDspRgb{0.5f, 0.0f, 0.25f}));
    m->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().depthPreset, 2u);
    EXPECT_EQ(Cache().blendPreset, 0u);
}

// With no colours in the record both constants fall back to (1, 0, 1). A record without the alpha
// scalar gives alpha 0, so the first case blends with preset 5, just as alpha 0.5 does.
TEST_F(DspStdMaterialDrawTest, SingleColourDefaultsToMagentaAndBlendsBelowOne)
{
    struct Case {
        bool withAlpha;
        float alpha;
        uint32_t preset;
    };
    // In the first case alpha is not written to the record. Its 0.0f is there as the value
    // expected in the constant's w.
    for (const Case& c : {Case{false, 0.0f, 5}, Case{true, 0.5f, 5}, Case{true, 1.0f, 0}}) {
        tool::SMaterialRecord r;
        if (c.withAlpha) {
            r.AddScalar(DspCustomId(1), c.alpha);
        }
        auto m = FromRecord<CDspSingleColorMaterial>(r);
        Cache().SetCullMode(0);
        EXPECT_EQ(m->Begin(*view_, context_, nullptr), 0x20801u);
        auto* handler = TDspHandlerSlot<CDspSingleColorMaterialHandler>::Peek();
        EXPECT_EQ(Pixel(PixelEntry(handler->pixelShader, &context_, CShdPS_SingleColor::kDiffuse)),
                  (Vec4{1, 0, 1, c.alpha}));
        // The w of the specular constant stays 0 whatever the alpha is, as the alpha travels with
        // the diffuse colour alone.
        EXPECT_EQ(Pixel(PixelEntry(handler->pixelShader, &context_, CShdPS_SingleColor::kSpecular)),
                  (Vec4{1, 0, 1, 0}));
        EXPECT_EQ(Cache().blendPreset, c.preset) << c.alpha;
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
        EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
        EXPECT_EQ(Cache().depthPreset, 2u);
    }
}

// Specular is listed before diffuse, so the values come out right only if colours are matched by
// id and not by their place in the list. All seven numbers differ, which exposes a swap.
TEST_F(DspStdMaterialDrawTest, SingleColourTakesTheRecordsColours)
{
    tool::SMaterialRecord r;
    r.colors = {{kDspIdSpecular, 0.1f, 0.2f, 0.3f}, {kDspIdDiffuse, 0.4f, 0.5f, 0.6f}};
    r.AddScalar(DspCustomId(1), 0.75f);
    auto m = FromRecord<CDspSingleColorMaterial>(r);
    m->Begin(*view_, context_, nullptr);
    auto* handler = TDspHandlerSlot<CDspSingleColorMaterialHandler>::Peek();
    EXPECT_EQ(Pixel(PixelEntry(handler->pixelShader, &context_, CShdPS_SingleColor::kDiffuse)),
              (Vec4{0.4f, 0.5f, 0.6f, 0.75f}));
    EXPECT_EQ(Pixel(PixelEntry(handler->pixelShader, &context_, CShdPS_SingleColor::kSpecular)),
              (Vec4{0.1f, 0.2f, 0.3f, 0.0f}));
}

// Begin adds the material's increment to the bias in the cache, 0.001 + 0.002 = 0.003, and closes
// the colour mask. EndRender brings both back, so the pair must enclose the draw.
TEST_F(DspStdMaterialDrawTest, DepthOnlyWritesNoColourAndRestoresAfterwards)
{
    Cache().SetColorWriteMask(0xF);
    // The two bias fields are written directly into the cache, so no device call is made for them.
    Cache().depthBias = 0.001f;
    Cache().slopeScaleDepthBias = 0.5f;
    // Clearing the log here keeps earlier calls out of the count at the end of the test.
    dsptest::d3d::test::ClearLogs(device_);
    CDspDepthOnlyMaterial m;
    m.depthBiasIncrement = 0.002f;
    EXPECT_EQ(m.Begin(*view_, context_, nullptr), 0x1u);
    EXPECT_EQ(State(D3DRS_COLORWRITEENABLE), 0u);
    // The sum is subject to rounding, so it is compared with a tolerance. The value after
    // EndRender is compared exactly, which calls for putting the old bias back and not for
    // subtracting the increment.
    EXPECT_FLOAT_EQ(AsFloat(State(D3DRS_DEPTHBIAS)), 0.003f);
    EXPECT_EQ(AsFloat(State(D3DRS_SLOPESCALEDEPTHBIAS)), 0.5f);
    EXPECT_EQ(Cache().depthPreset, 3u);
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    m.EndRender(0, false);
    EXPECT_EQ(State(D3DRS_COLORWRITEENABLE), 0xFu);
    EXPECT_EQ(AsFloat(State(D3DRS_DEPTHBIAS)), 0.001f);
    EXPECT_EQ(AsFloat(State(D3DRS_SLOPESCALEDEPTHBIAS)), 0.5f);
    EXPECT_EQ(Cache().depthBias, 0.001f);
    EXPECT_EQ(Cache().colourWriteMask, 0xFu);
    // The device heard the bias once on the way in and once on the way out.
    EXPECT_EQ(Calls(device_, "SetRenderState(" + std::to_string(D3DRS_DEPTHBIAS) + ",").size(), 2u);
}

// A soft skin turns the plain result 1 into 1 | 0xC = 0xD, the same two bits the standard material
// adds.
TEST_F(DspStdMaterialDrawTest, DepthOnlyWithASkinSelectsTheSkinnedVariant)
{
    CMatVector4 bones[6] = {};
    const uint16_t indices[2] = {0, 1};
    SDspSkin soft{indices, 2, bones, false};
    context_.skin = &soft;
    CDspDepthOnlyMaterial m;
    EXPECT_EQ(m.Begin(*view_, context_, nullptr), 0xDu);
    // Begin closed the colour mask, so EndRender has to follow even though nothing is drawn.
    m.EndRender(0, false);
}

// The vertex variant and the result mask encode skinning differently: soft is variant 1 with mask
// 0xD, rigid is variant 2 with mask 9, and no skin is variant 0 with mask 1.
TEST_F(DspStdMaterialDrawTest, ShadowCasterPicksItsVariantBySkinningAndPixelVariantZero)
{
    CMatVector4 bones[6] = {};
    const uint16_t indices[2] = {0, 1};
    SDspSkin soft{indices, 2, bones, false};
    SDspSkin rigid{indices, 2, bones, true};
    struct Case {
        const SDspSkin* skin;
        uint32_t vertexFlags;
        uint32_t result;
    };
    CDspShadowCasterMaterial m;
    EXPECT_EQ(0xF8F4u, m.GetTypeId());
    EXPECT_EQ(1u, m.GetLayerMask());
    // No further pass follows pass 0, so one Begin and EndRender pair makes up the whole draw.
    EXPECT_FALSE(m.NextPass(*view_, context_, 0));
    // The case without a skin comes last, so it also shows that the shared handler goes back to
    // variant 0 after skinned draws.
    for (const Case& c : {Case{&soft, 1, 0xD}, Case{&rigid, 2, 9}, Case{nullptr, 0, 1}}) {
        context_.skin = c.skin;
        EXPECT_EQ(c.result, m.Begin(*view_, context_, nullptr));
        auto* handler = TDspHandlerSlot<CDspShadowCasterMaterialHandler>::Peek();
        ASSERT_NE(nullptr, handler);
        EXPECT_EQ("shadow_caster", handler->GetName());
        EXPECT_GE(handler->HandlerIndex(), 0);
        EXPECT_EQ(c.vertexFlags, handler->vertexShader->GetCurrentFlags());
        EXPECT_EQ(0u, handler->pixelShader->GetCurrentFlags());
        m.EndRender(0, false);
    }
}

// Forty bones take 120 registers. The index list is shifted by one matrix, so an upload that
// ignored the list would be off by three rows and fail at the first comparison.
TEST_F(DspStdMaterialDrawTest, ASoftSkinnedCasterOfFortyBonesReceivesItsPalette)
{
    constexpr uint32_t kBones = 40;
    // One matrix more than there are bones: 3 * 41 = 123 rows. No index names matrix 0, so its
    // rows 0 to 2 must not reach the device.
    std::vector<CMatVector4> bones(3 * (kBones + 1));
    for (size_t i = 0; i < bones.size(); ++i)
        bones[i] = CMatVector4(float(i), float(i) * 0.5f, -float(i), 1.0f + float(i % 7));
    // The palette is read through the index list: bone i is matrix i + 1.
    std::vector<uint16_t> indices(kBones);
    // Bone 0 reads matrix 1, which is rows 3 to 5, and bone 39 reads matrix 40, which is rows 120
    // to 122.
    for (uint32_t i = 0; i < kBones; ++i)
        indices[i] = uint16_t(i + 1);
    SDspSkin soft{indices.data(), kBones, bones.data(), false};
    context_.skin = &soft;
    CDspShadowCasterMaterial m;
    EXPECT_EQ(0xDu, m.Begin(*view_, context_, nullptr));
    auto* handler = TDspHandlerSlot<CDspShadowCasterMaterialHandler>::Peek();
    ASSERT_NE(nullptr, handler);
    const int32_t first = handler->vertexShader->GetBoneRegister();
    ASSERT_GE(first, 0);
    // The filler can't be taken for palette data in the two components compared: x runs from 3 to
    // 122 and w from 1 to 7.
    std::vector<float> uploaded(4 * 3 * kBones, -99.0f);
    device_->GetVertexShaderConstantF(UINT(first), uploaded.data(), 3 * kBones);
    for (uint32_t r = 0; r < 3 * kBones; ++r) {
        // The first three rows are skipped, so register r holds row r + 3. Register 0 should read
        // x = 3 and w = 1 + 3 % 7 = 4.
        const CMatVector4& expected = bones[3 + r];
        ASSERT_EQ(expected.x, uploaded[4 * r]) << r;
        ASSERT_EQ(expected.w, uploaded[4 * r + 3]) << r;
    }
}

// Sets known values in the shadow registers, selects without a map and expects them untouched,
// then selects with a map and expects its matrix.
TEST_F(DspStdMaterialDrawTest, StandardSelectionUploadsTheShadowMatrixOnlyWithAMap)
{
    std::unique_ptr<CDspShadowMapDX9> map(display_->CreateShadowMap(64, 32));
    ASSERT_NE(nullptr, map);
    // The sixteen elements run from 0.25 to 15.25 and all differ, so a transposed or shifted
    // upload can't pass.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            map->shadowTextureMatrix[r][c] = float(r * 4 + c) + 0.25f;
    // Uses Get where other tests use Peek, because no Begin has run here to make the handler.
    CDspGeneratedVertexShader& vs = *TDspHandlerSlot<CDspStdMaterialHandler>::Get()->vertexShader;

    // Without a map: flag 4 clear and the registers as they were.
    vs.Select(context_, 0);
    EXPECT_EQ(0u, vs.GetCurrentFlags() & 4);
    context_.shadowMap = map.get();
    // Variant 4 is selected by number just to learn where the shadow matrix lives. Variant 0 may
    // have no such register.
    vs.SelectVariant(4);
    const int32_t shadow = vs.GetShadowRegister();
    ASSERT_GE(shadow, 0);
    std::vector<float> sentinel(16, -7.0f);
    // Written after the selection, so whatever that put in the registers is gone and any later
    // change comes from the next Select.
    device_->SetVertexShaderConstantF(UINT(shadow), sentinel.data(), 4);
    context_.shadowMap = nullptr;
    vs.Select(context_, 0);
    std::vector<float> read(16, 0.0f);
    device_->GetVertexShaderConstantF(UINT(shadow), read.data(), 4);
    EXPECT_EQ(sentinel, read);

    context_.shadowMap = map.get();
    vs.Select(context_, 0);
    EXPECT_EQ(4u, vs.GetCurrentFlags() & 4);
    EXPECT_EQ(shadow, vs.GetShadowRegister());
    device_->GetVertexShaderConstantF(UINT(shadow), read.data(), 4);
    // Compares all 64 bytes, so the matrix has to arrive in its memory order, row by row and not
    // transposed.
    EXPECT_EQ(0, std::memcmp(read.data(), &map->shadowTextureMatrix[0][0], 16 * sizeof(float)));
    // The map is destroyed at the end of this body, before the fixture's context_.
    context_.shadowMap = nullptr;
}

// The world matrix turns, scales and moves the object, so a step left out when the camera is taken
// into object space changes the result.
TEST_F(DspStdMaterialDrawTest, HeatHazeSeesTheCameraInObjectSpaceAndScrollsWithGameTime)
{
    tool::SMaterialRecord r;
    r.code = kDspHeatHazeMaterialCode;
    r.AddScalar(DspCustomId(1), 3.0f).AddScalar(DspCustomId(2), 0.5f);
    r.AddScalar(DspCustomId(3), 0.25f).AddScalar(DspCustomId(4), -1.5f);
    auto m = FromRecord<CDspHeatHazeMaterial>(r);
    EXPECT_EQ(m->GetBlendMode(), kDspBlendRefraction);
    // A world turned a quarter about z, scaled by 2 and moved; the camera elsewhere.
    view_->camera.world = CMatMatrix43(CMatVector3(0, 2, 0), CMatVector3(-2, 0, 0), CMatVector3(0, 0, 2),
                                       CMatVector3(1, 2, 3));
    view_->camera.camera.row3 = CMatVector3(5, -4, 7);
    // The snapshot must exist before Begin, which binds its texture to the frame sampler.
    view_->TakeSnapshot();
    // The two clocks differ so that the wrong one shows: real time would scroll by 2.25 and -13.5
    // in place of 0.5 and -3.
    context_.gameTime = 2.0f;
    context_.realTime = 9.0f;
    EXPECT_EQ(m->Begin(*view_, context_, nullptr), 0x20801u);
    auto* handler = TDspHandlerSlot<CDspHeatHazeMaterialHandler>::Peek();
    const Vec4 camera = Vertex(VertexEntry(handler->vertexShader, &context_, CShdVS_HeatHaze::kCamera));
    // Camera minus translation is (4, -6, 4). Its dot product with each row, divided by the
    // squared scale of 4, gives -12/4 = -3, -8/4 = -2 and 8/4 = 2.
    EXPECT_FLOAT_EQ(camera[0], -3.0f);
    EXPECT_FLOAT_EQ(camera[1], -2.0f);
    EXPECT_FLOAT_EQ(camera[2], 2.0f);
    EXPECT_EQ(camera[3], 0.0f);
    // The scales 3 and 0.5 pass through unchanged. The scroll rates are multiplied by the game
    // time: 0.25 * 2 = 0.5 and -1.5 * 2 = -3.
    EXPECT_EQ(Vertex(VertexEntry(handler->vertexShader, &context_, CShdVS_HeatHaze::kParams)),
              (Vec4{3.0f, 0.5f, 0.5f, -3.0f}));
    const int32_t frame = PixelEntry(handler->pixelShader, nullptr, CShdPS_Perturpation::kFrame);
    const int32_t bumps = PixelEntry(handler->pixelShader, nullptr, CShdPS_Perturpation::kPerturbation);
    ASSERT_GE(frame, 0);
    // The frame is sampled point and clamped while the perturbation map is linear and wraps, so
    // the two samplers must not be confused.
    EXPECT_EQ(Sampler(frame, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(Sampler(frame, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(bumps, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Sampler(bumps, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    ASSERT_NE(view_->GetSnapshotTexture(), nullptr);
    EXPECT_EQ(Cache().textures[frame], view_->GetSnapshotTexture());
    // Holds the size of one pixel of the view in texture coordinates.
    EXPECT_EQ(Pixel(PixelEntry(handler->pixelShader, nullptr, CShdPS_Perturpation::kTexel)),
              (Vec4{1.0f / float(view_->width), 1.0f / float(view_->height), 0, 0}));
    EXPECT_EQ(Cache().depthPreset, 8u);
    // The material sorts into the refraction class, yet fixed-function blending stays off.
    EXPECT_EQ(Cache().blendPreset, 0u);
}

// A missing scalar reads as 1 and not as 0, for the scroll rates too, so a record without scalars
// still scrolls.
TEST_F(DspStdMaterialDrawTest, HeatHazeWithoutScalarsTakesTheDescriptionDefaults)
{
    tool::SMaterialRecord r;
    r.code = kDspHeatHazeMaterialCode;
    auto m = FromRecord<CDspHeatHazeMaterial>(r);
    EXPECT_EQ(m->uScale, 1.0f);
    EXPECT_EQ(m->vScale, 1.0f);
    EXPECT_EQ(m->uScroll, 1.0f);
    EXPECT_EQ(m->vScroll, 1.0f);
    EXPECT_EQ(m->perturbation, nullptr);
}

// These two return smaller masks than the standard material: 0x20001 for the textured one and
// 0x8001 for the one that takes its colours from the vertices.
TEST_F(DspStdMaterialDrawTest, TexturedAndVertexColourResults)
{
    auto textured = FromRecord<CDspTexturedMaterial>(tool::SMaterialRecord{});
    EXPECT_EQ(textured->Begin(*view_, context_, nullptr), 0x20001u);
    auto* handler = TDspHandlerSlot<CDspTexturedMaterialHandler>::Peek();
    const int32_t sampler = PixelEntry(handler->pixelShader, nullptr, CShdPS_Textured::kDiffuse);
    ASSERT_GE(sampler, 0);
    EXPECT_EQ(Sampler(sampler, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Sampler(sampler, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(Cache().depthPreset, 2u);
    auto colours = FromRecord<CDspVertexColorMaterial>(tool::SMaterialRecord{});
    EXPECT_EQ(colours->Begin(*view_, context_, nullptr), 0x8001u);
}

// Three material types make three handlers, and a second material of a known type reuses the one
// there. Handlers go either by their own Release or with the display.
TEST_F(DspStdMaterialDrawTest, HandlersAreSharedNamedAndReleasedWithTheDisplay)
{
    struct Case {
        CDspMaterialHandler* (*peek)();
        const char* name;
    };
    CDspMonoColorMaterial mono({1, 1, 1}, 1.0f);
    CDspDepthOnlyMaterial depth;
    auto standard = FromRecord<CDspStdMaterial>(tool::SMaterialRecord{});
    mono.Begin(*view_, context_, nullptr);
    depth.Begin(*view_, context_, nullptr);
    depth.EndRender(0, false);
    standard->Begin(*view_, context_, nullptr);
    CDspMonoColorMaterial another({0, 0, 0}, 1.0f);
    auto* monoHandler = TDspHandlerSlot<CDspMonoColorMaterialHandler>::Peek();
    another.Begin(*view_, context_, nullptr);
    EXPECT_EQ(TDspHandlerSlot<CDspMonoColorMaterialHandler>::Peek(), monoHandler);
    EXPECT_EQ(monoHandler->GetName(), "mono colored");
    // The depth-only handler bears the same name as the mono-coloured one, but it is a separate
    // object with its own slot and its own place in the count of 3.
    EXPECT_EQ(TDspHandlerSlot<CDspDepthOnlyMaterialHandler>::Peek()->GetName(), "mono colored");
    EXPECT_EQ(TDspHandlerSlot<CDspStdMaterialHandler>::Peek()->GetName(), "standard");
    EXPECT_EQ(display_->HandlerTable().Count(), 3u);
    // Releasing one handler has to empty its slot and its table entry together, or a later Peek
    // would return a dead object.
    monoHandler->Release();
    EXPECT_EQ(TDspHandlerSlot<CDspMonoColorMaterialHandler>::Peek(), nullptr);
    EXPECT_EQ(display_->HandlerTable().Count(), 2u);
    display_->Release();
    // Both pointers dangle once the display is released, so they are cleared before TearDown runs.
    display_ = nullptr;
    view_ = nullptr;
    EXPECT_EQ(TDspHandlerSlot<CDspStdMaterialHandler>::Peek(), nullptr);
    EXPECT_EQ(TDspHandlerSlot<CDspDepthOnlyMaterialHandler>::Peek(), nullptr);
}

// The scale is twice the diffuse size over the mip texture's size: 2 * 512 / 64 = 16 and 2 * 256 /
// 64 = 8. Without a diffuse texture the ratio counts as 1, which leaves (2, 2).
TEST_F(DspStdMaterialDrawTest, ShowMipScalesByTheDiffuseOverTheMipTexture)
{
    CDspStdTexture diffuse(512, 256, 10, 0);
    CDspStdTexture mip(64, 64, 10, 0);
    ASSERT_EQ(diffuse.GetWidth(), 512u);
    auto standard = FromRecord<CDspStdMaterial>(tool::SMaterialRecord{});
    // The texture is a local, so it is marked as borrowed here too.
    standard->diffuse = &diffuse;
    standard->textureBorrowed = 1;
    auto plain = FromRecord<CDspSingleColorMaterial>(tool::SMaterialRecord{});
    struct Case {
        CDspMaterial* material;
        Vec4 scale;
        bool sized;
    };
    for (const Case& c : {Case{standard.get(), {16, 8, 0, 0}, true}, Case{plain.get(), {2, 2, 0, 0}, false}}) {
        CMtlMaterialShowMip wrapper(c.material, &mip);
        EXPECT_EQ(wrapper.ownDiffuse, nullptr);
        // The wrapper answers with the type of the material it wraps and not with one of its own.
        EXPECT_EQ(wrapper.GetTypeId(), c.material->GetTypeId());
        const uint32_t mask = wrapper.Begin(*view_, context_, nullptr);
        // Masking first lets Begin return further bits as long as all of these are set.
        EXPECT_EQ(mask & 0xC018021u, 0xC018021u);
        auto* handler = TDspHandlerSlot<CMtlMaterialShowMipHandler>::Peek();
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->GetName(), "Show Mip");
        EXPECT_EQ(Vertex(VertexEntry(handler->vertexShader, &context_, CShdVS_ShowMip::kScale)), c.scale);
        const int32_t mipSampler = PixelEntry(handler->pixelShader, &context_, CShdPS_ShowMip::kMip);
        ASSERT_GE(mipSampler, 0);
        EXPECT_EQ(Cache().textures[mipSampler], &mip);
        // The plain material has no diffuse texture, so its size constant and diffuse sampler are
        // left out of the check.
        if (c.sized) {
            EXPECT_EQ(Pixel(PixelEntry(handler->pixelShader, &context_, CShdPS_ShowMip::kSize)),
                      (Vec4{512, 256, 0, 0}));
            EXPECT_EQ(Cache().textures[PixelEntry(handler->pixelShader, &context_, CShdPS_ShowMip::kDiffuse)],
                      &diffuse);
        }
    }
}

// The wrapper loads a diffuse of its own only if the wrapped material holds none. The standard
// material holds one. The single-colour material does not, although its record names a file.
TEST_F(DspStdMaterialDrawTest, ShowMipLoadsTheNamedDiffuseWhenNoneIsBound)
{
    tool::SMaterialRecord r;
    r.textures = {{kDspIdDiffuse, "missing_file_for_show_mip", 0}};
    auto standard = FromRecord<CDspStdMaterial>(r);
    // A name with no file behind it still yields a texture object and not null, and the rest of
    // the test relies on that.
    ASSERT_NE(standard->diffuse, nullptr);
    CMtlMaterialShowMip bound(standard.get(), nullptr);
    EXPECT_EQ(bound.ownDiffuse, nullptr) << "the wrapped material holds one";
    auto single = FromRecord<CDspSingleColorMaterial>(r);
    CMtlMaterialShowMip named(single.get(), nullptr);
    EXPECT_NE(named.ownDiffuse, nullptr);
}

}  // namespace
