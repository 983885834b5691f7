// The layered members 'mn' and 'st': what they read from their records,
// what Begin, NextPass and EndRender leave on the device, their handlers
// in the engine record, their descriptions, and the per-instance material
// lists of a mesh.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspMeshMaterials.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMeshFile.h"
#include "materials/MtlLayered.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/materials/MaterialFamilyTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolCompressedVertices.h"
#include "tools/d3dx/ToolImageFiles.h"

using namespace mattest;

namespace {

using Vec4 = std::array<float, 4>;

constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);
// Marks an entry that a shader form does not have. Loops over the expected tables test for a
// negative value before the cast to uint32_t, which would turn -1 into a huge index.
constexpr int32_t kNo = -1;

// A 4 x 4 DDS whose texels are opaque but for the ones given 254.
std::vector<uint8_t> Dds(uint32_t colour, uint32_t lessThanOpaque)
{
    // Texel i gets colour + i * 0x301, so blue rises by i and green by 3i: 0x203040 ends at
    // 0x205D4F for texel 15. The colour must leave room for that added 0x2D0F, because a carry
    // past red would be OR-ed into the alpha bits and change which texels count as opaque.
    tools::d3dx::DdsShape shape;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t argb = (i < lessThanOpaque ? 0xFE000000u : 0xFF000000u) | (colour + i * 0x000301u);
        for (int b = 0; b < 4; ++b) {
            // Lowest byte first, so the bytes in memory run blue, green, red, alpha.
            shape.data.push_back(uint8_t(argb >> (8 * b)));
        }
    }
    return tools::d3dx::DdsFile(shape);
}

// Gives each test its own folder of small DDS files, so that records can name textures by bare
// file name. The helpers read a shader's table for the variant that is current at the moment of
// the call, so they belong after Begin, and a register fetched before another Begin may no longer
// be the right one.
class MtlLayeredTest : public MaterialFamilyTest {
protected:
    void SetUp() override
    {
        MaterialFamilyTest::SetUp();
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string that
        // ends in them.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-layered-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        TestWriteDiskFile((folder_ / "opaque.dds").string(), Dds(0x203040, 0));
        // One texel of the sixteen has alpha 254 here. That single texel is the whole difference
        // in opacity from opaque.dds.
        TestWriteDiskFile((folder_ / "masked.dds").string(), Dds(0x405060, 1));
        for (const char* name : {"normal.dds", "overlay.dds", "spec.dds", "overlayb.dds"}) {
            TestWriteDiskFile((folder_ / name).string(), Dds(0x102030, 0));
        }
        // Has to happen before a test makes its first material from a record, since records hold
        // file names without a folder.
        DspEngine().textures->SetSearchPath(folder_.string(), 2);
    }
    void TearDown() override
    {
        // The base class tears down first and the files go afterwards. The error_code overload
        // keeps a failed removal from throwing out of TearDown.
        MaterialFamilyTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Looks up the register of a table entry in the variant that is current. Gives -1 when no
    // table is current; a table can itself hold a negative value for an entry that the variant
    // lacks. The index is not range-checked, so it must be an entry of this shader's own family.
    static int32_t Entry(CDspGeneratedShader* shader, uint32_t entry)
    {
        const int32_t* table = shader->GetCurrentTable();
        return table ? table[entry] : -1;
    }
    // The sampler of a numbered entry of the variant Begin left bound.
    int32_t Sampler(CDspGeneratedPixelShader* shader, uint32_t entry)
    {
        // Serves constant registers as well as samplers: the tests pass its result to Pixel() for
        // colours and to the state cache for textures. The light-map entries come back negative
        // when the variant has no light map, so check the result before indexing with it unless
        // the entry is known to exist.
        return PixelEntry(shader, &context_, shader->GetCurrentFlags(), entry);
    }
    // Tests compare differences of this count. Take the base value after creating local textures,
    // so that these cannot disturb the difference.
    uint32_t TextureCount() { return DspEngine().textures->GetCount(); }
    // A full 'mn' record: every slot, flags as given.
    static tool::SMaterialRecord FullRecord(uint32_t flags, const char* diffuse = "opaque.dds")
    {
        // Fills the overlay and specular slots whatever the flags say, so that a test can tell "no
        // file named" from "named but not asked for". The flags are bits: 1 overlay, 2 light map,
        // 4 specular map, so 5 asks for overlay and specular map together.
        tool::SMaterialRecord r = Record('m', 'n', flags);
        r.textures = {{kDspIdDiffuse, diffuse, 0},
                      {kDspIdNormals, "normal.dds", 0},
                      {kCst1, "overlay.dds", 0},
                      {kDspIdSpecular, "spec.dds", 0}};
        return r;
    }

    std::filesystem::path folder_;
};

}  // namespace

TEST_F(MtlLayeredTest, OverlayAndSpecularMapNeedTheirFlags)
{
    struct Case {
        // The wrapper index is not the flag word. Overlay counts 1 and specular map counts 2, so
        // flag 4 gives wrapper 2 and flags 5 (1 + 4) give wrapper 3.
        uint32_t flags;
        bool overlay, specular;
        int32_t wrapper;  // in the handler's order
    } cases[] = {{0, false, false, 0}, {CMtlTangentNormalLayered::kUseSpecularMap, false, true, 2},
                 {CMtlTangentNormalLayered::kUseOverlay, true, false, 1}, {5, true, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto mn = Make<CMtlTangentNormalLayered>(FullRecord(c.flags));
        ASSERT_TRUE(mn);
        EXPECT_NE(mn->textures[CMtlTangentNormalLayered::kDiffuse], nullptr);
        EXPECT_NE(mn->textures[CMtlTangentNormalLayered::kNormal], nullptr);
        // The record names both files in each case, so a null slot here shows that the flag, not
        // the file name, decides whether the texture is loaded.
        EXPECT_EQ(mn->textures[CMtlTangentNormalLayered::kOverlay] != nullptr, c.overlay);
        EXPECT_EQ(mn->textures[CMtlTangentNormalLayered::kSpecular] != nullptr, c.specular);
        EXPECT_EQ(mn->Begin(*view_, context_, nullptr), CMtlTangentNormalLayered::kVertexFormat);
        auto* handler = CMtlTangentNormalLayeredHandler::Get();
        ASSERT_TRUE(handler);
        // BoundWrapper tells which pixel form is bound, so it has to follow the Begin above.
        EXPECT_EQ(BoundWrapper(*handler), c.wrapper);
    }
}

// Runs the four pixel forms with and without a light map, and reads back the constants and
// textures at the entries listed. The entry numbers are written out instead of taken from the
// shader enums, so a change in a table's order shows up here.
TEST_F(MtlLayeredTest, EachPixelFormTakesItsConstantsAndSamplersAtItsEntries)
{
    CDspStdTexture diffuse(8, 8, 0, 0), normal(8, 8, 0, 0), overlay(8, 8, 0, 0), specular(8, 8, 0, 0);
    CDspStdTexture mapA(8, 8, 0, 0), mapB(8, 8, 0, 0);
    CScnRenderEnvironment environment;
    // The environment maps ids to textures and the binding names the ids. Begin has to go through
    // both to reach mapA and mapB.
    environment.SetTexture(5, &mapA);
    environment.SetTexture(6, &mapB);
    SDspLightMapBinding binding;
    binding.textureIds[0] = 5;
    binding.textureIds[1] = 6;
    // Self-illumination and specular colours with their shared scale.
    const Vec4 self = {0.25f, 0.5f, 0.75f, 0.6f}, spec = {0.9f, 0.8f, 0.7f, 0.6f};
    struct Case {
        bool overlay, specularMap;
        const char* family;
        int32_t selfEntry, specularEntry;
        // Entries shift with the form. With both layers the overlay sits at 4 and diffuse at 5;
        // without the overlay diffuse moves down to 4 and the rest follow. Without the specular
        // map there is a specular colour constant at 1, which pushes self-illumination from 2 to 3
        // and the first sampler up by one.
        int32_t samplers[6];  // diffuse, normal, overlay, specular, map A, map B
    } cases[] = {
        {true, true, "CShdPS_TangentNormalSpecularLayered", 2, kNo, {5, 6, 4, 7, 8, 9}},
        {true, false, "CShdPS_TangentNormalLayered", 3, 1, {6, 7, 5, kNo, 8, 9}},
        {false, true, "CShdPS_TangentNormalSpecular", 2, kNo, {4, 5, kNo, 6, 7, 8}},
        {false, false, "CShdPS_TangentNormal", 3, 1, {5, 6, kNo, kNo, 7, 8}},
    };
    for (const Case& c : cases) {
        for (const bool mapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.family << (mapped ? " light-mapped" : ""));
            // Built without a record, so there are no flags to go by: the expected form follows
            // from whether the overlay and specular slots are filled.
            CMtlTangentNormalLayered mn(&diffuse, &normal, c.specularMap ? &specular : nullptr);
            if (c.overlay) {
                mn.SetTexture(CMtlTangentNormalLayered::kOverlay, &overlay);
            }
            std::memcpy(mn.selfIllumination, self.data(), sizeof(self));
            std::memcpy(mn.specular, spec.data(), sizeof(spec));
            // A previous draw left every sampler holding a light map.
            for (uint32_t s = 0; s < 10; ++s) {
                // Puts null straight into the first ten cached slots, so that a texture left by
                // the preceding pass is not mistaken there for one that this Begin bound.
                Cache().textures[s] = nullptr;
            }
            context_.environment = &environment;
            context_.lightMap = mapped ? &binding : nullptr;
            mn.Begin(*view_, context_, nullptr);
            auto* handler = CMtlTangentNormalLayeredHandler::Get();
            const int32_t wrapper = BoundWrapper(*handler);
            // The index is used on the next line, so a negative result has to end the test here.
            ASSERT_GE(wrapper, 0);
            CDspGeneratedPixelShader* ps = handler->pixelShaders[wrapper];
            EXPECT_STREQ(ps->GetName(), c.family);
            // For this material the custom bit selects the light-mapped variant. It is independent
            // of the wrapper: both variants live in the same shader object.
            EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, mapped ? uint32_t(kDspPsCustom) : 0u);
            EXPECT_EQ(Pixel(Sampler(ps, uint32_t(c.selfEntry))), self);
            if (c.specularEntry >= 0) {
                EXPECT_EQ(Pixel(Sampler(ps, uint32_t(c.specularEntry))), spec);
            }
            CDspTexture* expected[6] = {&diffuse, &normal, &overlay, &specular, &mapA, &mapB};
            for (int i = 0; i < 6; ++i) {
                // The form has no such texture, so there is no entry to ask for.
                if (c.samplers[i] < 0) {
                    continue;
                }
                const int32_t sampler = Sampler(ps, uint32_t(c.samplers[i]));
                // The two light-map entries exist in the table of each form, but without a light
                // map the variant gives them no register. Reading the cache at that negative index
                // would be out of bounds, hence the continue.
                if (i >= 4 && !mapped) {
                    EXPECT_LT(sampler, 0) << "light map " << i;
                    continue;
                }
                ASSERT_GE(sampler, 0) << i;
                EXPECT_EQ(Cache().textures[sampler], expected[i]) << i;
                // Diffuse, normal, overlay, specular and light maps all share this filter and
                // address mode, since both wraps are at their default of 1. The next test covers
                // wraps above 1.
                EXPECT_EQ(Cache().filter[sampler], kMtlFilterAnisotropic) << i;
                EXPECT_EQ(Cache().address[sampler][0], kMtlAddressClamp) << i;
            }
            if (!mapped) {
                // Negative registers alone would not show that the map stayed unbound, so the
                // whole cache is searched for it.
                EXPECT_FALSE(std::find(std::begin(Cache().textures), std::end(Cache().textures), &mapA) !=
                             std::end(Cache().textures));
            }
        }
    }
}

TEST_F(MtlLayeredTest, NormalMapWrapsWhenEitherWrapIsAboveOne)
{
    struct Case {
        std::vector<uint32_t> enums;
        uint32_t wrapU, wrapV, address;
    } cases[] = {{{2, 1}, 2, 1, kMtlAddressWrap},
                 {{1, 1}, 1, 1, kMtlAddressClamp},
                 {{}, 1, 1, kMtlAddressClamp},
                 {{0, 20}, 1, 20, kMtlAddressWrap}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enums.size());
        tool::SMaterialRecord r = FullRecord(0);
        r.enumValues = c.enums;
        auto mn = Make<CMtlTangentNormalLayered>(r);
        ASSERT_TRUE(mn);
        EXPECT_EQ(mn->wrapU, c.wrapU);
        EXPECT_EQ(mn->wrapV, c.wrapV);
        mn->Begin(*view_, context_, nullptr);
        auto* handler = CMtlTangentNormalLayeredHandler::Get();
        // Flags 0 mean neither overlay nor specular map, so the first pixel form is the one in
        // use.
        CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
        const int32_t normal = Sampler(ps, CShdPS_TangentNormal::kNormals);
        const int32_t diffuse = Sampler(ps, CShdPS_TangentNormal::kDiffuse);
        ASSERT_GE(normal, 0);
        // This reads the U address. In the {0, 20} case U has wrap 1 and still gets the wrap mode
        // because of V, so one axis above 1 is enough.
        EXPECT_EQ(Cache().address[normal][0], c.address);
        // The wraps concern the normal map; diffuse stays clamped even when they are 20.
        EXPECT_EQ(Cache().address[diffuse][0], kMtlAddressClamp);
        // The wraps also reach the vertex shader as x and y of one constant, (1, 20, 0, 0) in the
        // last case.
        EXPECT_EQ(Vertex(Entry(handler->vertexShader, CShdVS_TangentNormalLayered::kWrap)),
                  (Vec4{float(c.wrapU), float(c.wrapV), 0, 0}));
    }
}

// Loading decides alphaTest from the texels: one at 254 out of sixteen is enough to turn it on.
// Begin then carries that choice to the device state.
TEST_F(MtlLayeredTest, AlphaTestFollowsTheDiffuseOpacity)
{
    auto opaque = Make<CMtlTangentNormalLayered>(FullRecord(0, "opaque.dds"));
    auto masked = Make<CMtlTangentNormalLayered>(FullRecord(0, "masked.dds"));
    ASSERT_TRUE(opaque && masked);
    EXPECT_FALSE(opaque->alphaTest);
    EXPECT_TRUE(masked->alphaTest);
    // Leaves a foreign blend preset behind, so the zeros below must come from Begin and not from a
    // fresh cache.
    Cache().SetBlendMode(5, 1, 0.0f);
    opaque->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().blendPreset, 0u);
    EXPECT_EQ(Cache().alphaTestMode, 0u);
    masked->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().alphaTestMode, 1u);
    // With the compare function GREATER, a reference of 127 lets alpha 128 and up pass and rejects
    // 127 and below.
    EXPECT_EQ(State(D3DRS_ALPHAREF), 127u);
    EXPECT_EQ(State(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
    // Without a diffuse texture the test stays on.
    auto none = Make<CMtlTangentNormalLayered>(Record('m', 'n'));
    EXPECT_TRUE(none->alphaTest);
}

TEST_F(MtlLayeredTest, LightMapComesFromABindingWithAFirstId)
{
    tool::SMaterialRecord r = FullRecord(CMtlTangentNormalLayered::kSupportsLightMap);
    auto mn = Make<CMtlTangentNormalLayered>(r);
    ASSERT_TRUE(mn);
    // The record flag ends up in the material's state word. Whether a draw is light-mapped is
    // decided apart from that, by the binding in the context, as the Begin calls below show.
    EXPECT_EQ(mn->stateWord & kMtlStateLightMapped, kMtlStateLightMapped);
    EXPECT_EQ(Make<CMtlTangentNormalLayered>(FullRecord(0))->stateWord & kMtlStateLightMapped, 0u);
    CScnRenderEnvironment environment;
    CDspStdTexture first(8, 8, 0, 0), second(8, 8, 0, 0);
    environment.SetTexture(5, &first);
    environment.SetTexture(9, &second);
    SDspLightMapBinding binding;
    // Different numbers in each component, so swapped components or swapped maps would be noticed.
    const float transforms[2][4] = {{0.25f, 0.5f, 0.125f, 0.75f}, {2, 3, 4, 5}};
    std::memcpy(binding.uvTransforms, transforms, sizeof(transforms));
    binding.textureIds[0] = 5;
    binding.textureIds[1] = 9;
    context_.environment = &environment;
    context_.lightMap = &binding;

    // The light-mapped format differs from the plain 0xC018021 further down by one bit, 0x80000.
    EXPECT_EQ(mn->Begin(*view_, context_, nullptr), 0xC098021u);
    auto* handler = CMtlTangentNormalLayeredHandler::Get();
    CDspGeneratedVertexShader* vs = handler->vertexShader;
    CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
    EXPECT_EQ(vs->GetCurrentFlags() & kDspVsCustom, uint32_t(kDspVsCustom));
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, uint32_t(kDspPsCustom));
    // With a light map the transform array spans at least four registers: two constant ones filled
    // with 0.5, then the binding's two transforms in order.
    int32_t reg = Entry(vs, CShdVS_TangentNormalLayered::kUvtransforms);
    ASSERT_GE(reg, 0);
    EXPECT_EQ(Vertex(reg), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Vertex(reg + 1), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Vertex(reg + 2), (Vec4{0.25f, 0.5f, 0.125f, 0.75f}));
    EXPECT_EQ(Vertex(reg + 3), (Vec4{2, 3, 4, 5}));
    EXPECT_EQ(Cache().textures[Sampler(ps, CShdPS_TangentNormal::kLightmapa)], &first);
    EXPECT_EQ(Cache().textures[Sampler(ps, CShdPS_TangentNormal::kLightmapb)], &second);

    // An id the environment does not hold: its default texture.
    binding.textureIds[1] = 77;
    // The binding is read again on each Begin, so changing an id between draws needs no other
    // call.
    mn->Begin(*view_, context_, nullptr);
    EXPECT_EQ(Cache().textures[Sampler(ps, CShdPS_TangentNormal::kLightmapb)], environment.GetTexture(77));

    // The first id alone switches the light map off: the second is still 77, yet the format and
    // both shaders fall back to their plain variants.
    binding.textureIds[0] = -1;
    EXPECT_EQ(mn->Begin(*view_, context_, nullptr), 0xC018021u);
    EXPECT_EQ(vs->GetCurrentFlags() & kDspVsCustom, 0u);
    EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, 0u);
    // Must be fetched again, because the plain variant has its own table and the old register
    // belongs to the light-mapped one.
    reg = Entry(vs, CShdVS_TangentNormalLayered::kUvtransforms);
    // Two registers: the one after them is the wrap constant.
    EXPECT_EQ(Entry(vs, CShdVS_TangentNormalLayered::kWrap), reg + 2);
    EXPECT_EQ(Vertex(reg + 2), (Vec4{1, 1, 0, 0}));
}

// The three calls share one starting preset, and the one that changes it comes last. Put earlier,
// it would leave 3 behind and the checks for 6 would fail.
TEST_F(MtlLayeredTest, EndRenderGivesTheDepthBackOnlyAfterExtraPasses)
{
    auto mn = Make<CMtlTangentNormalLayered>(FullRecord(0));
    auto st = Make<CMtlSkinLayered>(Record('s', 't'));
    ASSERT_TRUE(mn && st);
    Cache().SetDepthMode(6);
    mn->EndRender(0, false);
    EXPECT_EQ(Cache().depthPreset, 6u);
    // Skin leaves the depth mode alone even when told that there were extra passes; the same
    // argument makes the layered normal material set preset 3.
    st->EndRender(0, true);
    EXPECT_EQ(Cache().depthPreset, 6u);
    mn->EndRender(0, true);
    EXPECT_EQ(Cache().depthPreset, 3u);
}

// The record carries three colours and a scalar that differ from the defaults, so values copied
// from it would show up in the registers.
TEST_F(MtlLayeredTest, SkinUploadsTheDefaultParametersWhateverTheRecordSays)
{
    tool::SMaterialRecord r = Record('s', 't');
    r.textures = {{kDspIdDiffuse, "opaque.dds", 0}, {kDspIdSpecular, "spec.dds", 0}, {kDspIdNormals, "normal.dds", 0}};
    r.colors = {{DspCustomId(5), 0.1f, 0.2f, 0.3f}, {DspCustomId(6), 0.4f, 0.5f, 0.6f}, {DspCustomId(7), 0.7f, 0.8f, 0.9f}};
    r.AddScalar(kCst1, 42.0f);
    auto st = Make<CMtlSkinLayered>(r);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->Begin(*view_, context_, nullptr), CMtlSkinLayered::kVertexFormat);
    auto* handler = CMtlSkinLayeredHandler::Get();
    CDspGeneratedPixelShader* ps = handler->pixelShaders[0];
    const int32_t colours = Sampler(ps, CShdPS_Skin::kColours);
    // The registers run opposite to the description's colour list: hemoglobin first, melanin
    // second, neutral last. Keep this in mind when matching the two by index.
    EXPECT_EQ(Pixel(colours, 0), (Vec4{0.58f, 0.2f, 0.24f, 1.0f}));
    EXPECT_EQ(Pixel(colours, 1), (Vec4{1.0f, 0.71f, 0.32f, 1.0f}));
    EXPECT_EQ(Pixel(colours, 2), (Vec4{0.87f, 0.91f, 0.96f, 1.0f}));
    // The record's 42 appears nowhere here; the four scalars are the material's own defaults.
    EXPECT_EQ(Pixel(Sampler(ps, CShdPS_Skin::kScalars)), (Vec4{3.0f, 15.0f, 0.1f, 0.2f}));
    const int32_t halves = Entry(handler->vertexShader, CShdVS_Skin::kUvtransforms);
    EXPECT_EQ(Vertex(halves), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Vertex(halves + 1), (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    // Two more defaults, checked on the object and not in a register.
    EXPECT_EQ(st->further[0], 0.0f);
    EXPECT_EQ(st->further[1], 1.0f);
}

// Overlay A selects the tinted form, and overlay B adds the custom pixel variant to it. B without
// A falls back to the plain form.
TEST_F(MtlLayeredTest, SkinOverlaysChooseTheTintedFormAndItsSamplers)
{
    struct Case {
        uint32_t flags;
        int32_t wrapper;
        uint32_t pixelFlags;
        // diffuse, translucency-specular, normal, overlay A, overlay B
        int32_t samplers[5];
    } cases[] = {{3, 1, kDspPsCustom, {4, 7, 5, 6, 8}}, {1, 1, 0, {4, 7, 5, 6, kNo}}, {0, 0, 0, {4, 6, 5, kNo, kNo}},
                 // Overlay B alone is not drawn.
                 {2, 0, 0, {4, 6, 5, kNo, kNo}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        tool::SMaterialRecord r = Record('s', 't', c.flags);
        r.textures = {{kDspIdDiffuse, "opaque.dds", 0},
                      {kDspIdSpecular, "spec.dds", 0},
                      {kDspIdNormals, "normal.dds", 0},
                      {kCst1, "overlay.dds", 0},
                      {kCst2, "overlayb.dds", 0}};
        auto st = Make<CMtlSkinLayered>(r);
        ASSERT_TRUE(st);
        // Preset 5 is a leftover for Begin to replace; the check after the loop expects 0.
        Cache().SetBlendMode(5, 0, 0.0f);
        st->Begin(*view_, context_, nullptr);
        auto* handler = CMtlSkinLayeredHandler::Get();
        ASSERT_EQ(BoundWrapper(*handler), c.wrapper);
        CDspGeneratedPixelShader* ps = handler->pixelShaders[c.wrapper];
        // The custom bit stands for overlay B in this family, whereas in the layered normal family
        // it stands for the light map.
        EXPECT_EQ(ps->GetCurrentFlags() & kDspPsCustom, c.pixelFlags);
        for (int i = 0; i < 5; ++i) {
            if (c.samplers[i] < 0) {
                continue;
            }
            const int32_t sampler = Sampler(ps, uint32_t(c.samplers[i]));
            ASSERT_GE(sampler, 0) << i;
            EXPECT_EQ(Cache().textures[sampler], st->textures[i]) << i;
            // Without this, an unloaded texture would pass the comparison above as null equal to
            // null.
            EXPECT_NE(st->textures[i], nullptr) << i;
            EXPECT_EQ(Cache().filter[sampler], kMtlFilterTrilinear) << i;
            EXPECT_EQ(Cache().address[sampler][0], kMtlAddressClamp) << i;
        }
        if (c.wrapper == 1 && c.pixelFlags == 0) {
            // The loop skips overlay B when it is not expected, so its missing register is checked
            // here.
            EXPECT_LT(Sampler(ps, CShdPS_SkinTinted::kOverlayb), 0);
        }
        EXPECT_EQ(Cache().blendPreset, 0u);
        // The alpha test is on although the diffuse file is fully opaque. Unlike the layered
        // normal material, skin does not drop the test for opaque textures.
        EXPECT_EQ(Cache().alphaTestMode, 1u);
    }
}

// A material made from a record owns its textures until the first SetTexture. That call deletes
// the whole set, not just the replaced slot, and from then on the material holds borrowed
// pointers.
TEST_F(MtlLayeredTest, FirstSetTextureDeletesTheRecordsTexturesOnce)
{
    const uint32_t before = TextureCount();
    // Flags 5 are needed for all four files to load; with 0 the overlay and specular slots would
    // stay empty and the count would rise by two.
    auto mn = Make<CMtlTangentNormalLayered>(FullRecord(5));
    ASSERT_TRUE(mn);
    EXPECT_FALSE(mn->borrowed);
    EXPECT_EQ(TextureCount(), before + 4);
    CDspStdTexture t(8, 8, 0, 0), u(8, 8, 0, 0);
    // Counted after t and u exist, so the drop of 4 below is due to the material's own textures.
    const uint32_t withOwn = TextureCount();
    mn->SetTexture(2, &t);
    EXPECT_TRUE(mn->borrowed);
    EXPECT_EQ(TextureCount(), withOwn - 4);
    EXPECT_EQ(mn->textures[2], &t);
    // The slots that were not replaced are nulled too. A caller who wants to swap a single texture
    // has to set the others again.
    EXPECT_EQ(mn->textures[0], nullptr);
    mn->SetTexture(2, &u);
    mn->SetTexture(0, &t);
    EXPECT_EQ(TextureCount(), withOwn - 4) << "borrowed textures are not deleted";
    // Slot 0 is the one found under the diffuse id. The normal slot was emptied by the first
    // SetTexture and not refilled, so its lookup gives null.
    EXPECT_EQ(mn->GetTexture(kDspIdDiffuse), &t);
    EXPECT_EQ(mn->GetTexture(kDspIdNormals), nullptr);
    // t and u live on the stack, so a material that deleted borrowed textures would break here or
    // at the end of the test.
    mn.reset();
    EXPECT_EQ(TextureCount(), withOwn - 4);
    EXPECT_TRUE(t.IsUsable() && u.IsUsable());

    // The same for skin, with five.
    const uint32_t skinBefore = TextureCount();
    tool::SMaterialRecord r = Record('s', 't', 3);
    r.textures = {{kDspIdDiffuse, "opaque.dds", 0}, {kDspIdSpecular, "spec.dds", 0}, {kDspIdNormals, "normal.dds", 0},
                  {kCst1, "overlay.dds", 0}, {kCst2, "overlayb.dds", 0}};
    auto st = Make<CMtlSkinLayered>(r);
    ASSERT_TRUE(st);
    EXPECT_EQ(TextureCount(), skinBefore + 5);
    st->SetTexture(4, &t);
    // Five loaded and five deleted, which brings the count back to the base taken above.
    EXPECT_EQ(TextureCount(), skinBefore);
    st->SetTexture(7, &u);  // no such slot: nothing
    EXPECT_EQ(st->textures[4], &t);
}

// The constructors take pointers and leave ownership with the caller. The inner blocks destroy
// each material before the last line checks that the textures are still usable.
TEST_F(MtlLayeredTest, CodeBuiltMaterialsBorrowAndKeepTheirDefaults)
{
    CDspStdTexture d(8, 8, 0, 0), n(8, 8, 0, 0), s(8, 8, 0, 0);
    {
        CMtlTangentNormalLayered mn(&d, &n, &s);
        EXPECT_TRUE(mn.borrowed);
        // The overlay is not a constructor argument; it has to be set afterwards with SetTexture.
        EXPECT_EQ(mn.textures[CMtlTangentNormalLayered::kOverlay], nullptr);
        EXPECT_EQ(mn.textures[CMtlTangentNormalLayered::kSpecular], &s);
        EXPECT_TRUE(mn.alphaTest);
        // SetColor replaces the three colour components and must leave the fourth, the scale
        // shared with self-illumination, as it was.
        mn.specular[3] = 0.3f;
        mn.SetColor({0.1f, 0.2f, 0.3f});
        EXPECT_EQ((Vec4{mn.specular[0], mn.specular[1], mn.specular[2], mn.specular[3]}),
                  (Vec4{0.1f, 0.2f, 0.3f, 0.3f}));
        EXPECT_EQ(mn.wrapU, 1u);
        // The type id is the two characters side by side: 'm' is 0x6D and 'n' is 0x6E.
        EXPECT_EQ(mn.GetTypeId(), 0x6D6E);
    }
    {
        // Diffuse, translucency-specular, normal, in that order.
        CMtlSkinLayered st(&d, &s, &n);
        EXPECT_TRUE(st.borrowed);
        EXPECT_EQ(st.textures[CMtlSkinLayered::kTranslucency], &s);
        EXPECT_EQ(st.textures[CMtlSkinLayered::kNormal], &n);
        EXPECT_EQ(st.skin[1], 15.0f);
        EXPECT_EQ(st.GetTypeId(), 0x7374);
        EXPECT_EQ(st.GetTexture(kDspIdDiffuse), &d);
        // Records fill the translucency slot from the specular id, but GetTexture does not answer
        // to that id: it gives null even though the slot holds s.
        EXPECT_EQ(st.GetTexture(kDspIdSpecular), nullptr);
    }
    EXPECT_TRUE(d.IsUsable() && n.IsUsable() && s.IsUsable());
}

// Both materials use the same pixel form, so the stale diffuse sits in the very sampler that the
// second Begin has to clear. Skipping a null texture in Begin would leave the earlier one in
// place.
TEST_F(MtlLayeredTest, MissingDiffuseOrNormalLeavesItsSamplerEmpty)
{
    CDspStdTexture n(8, 8, 0, 0), stale(8, 8, 0, 0);
    CMtlTangentNormalLayered mn(nullptr, &n, nullptr);
    CMtlTangentNormalLayered previous(&stale, &stale, nullptr);
    previous.Begin(*view_, context_, nullptr);
    mn.Begin(*view_, context_, nullptr);
    auto* handler = CMtlTangentNormalLayeredHandler::Get();
    const int32_t diffuse = Sampler(handler->pixelShaders[0], CShdPS_TangentNormal::kDiffuse);
    ASSERT_GE(diffuse, 0);
    EXPECT_EQ(Cache().textures[diffuse], nullptr);
    // Checks the device as well as the cache, since the two could disagree.
    EXPECT_FALSE(DeviceHasTexture(diffuse)) << "the previous draw's texture is gone";
}

// Handlers are made on first use, not with the material, and they go away with the display while
// the materials live on.
TEST_F(MtlLayeredTest, HandlersLiveInTheEngineRecordUntilTheDisplayReleasesThem)
{
    auto mn = Make<CMtlTangentNormalLayered>(FullRecord(0));
    auto st = Make<CMtlSkinLayered>(Record('s', 't'));
    ASSERT_TRUE(mn && st);
    EXPECT_EQ(DspEngine().tangentNormalLayeredHandler, nullptr);
    // NextPass returns false, as there is no further pass, but it creates the handler even though
    // Begin has not run.
    EXPECT_FALSE(mn->NextPass(*view_, context_, 0));
    ASSERT_NE(DspEngine().tangentNormalLayeredHandler, nullptr);
    EXPECT_EQ(DspEngine().tangentNormalLayeredHandler->GetName(), "Vyrn TangentNormalLayered");
    // Each of the two families has its own slot in the engine record; using one leaves the other
    // empty.
    EXPECT_EQ(DspEngine().skinLayeredHandler, nullptr);
    st->Begin(*view_, context_, nullptr);
    ASSERT_NE(DspEngine().skinLayeredHandler, nullptr);
    EXPECT_EQ(DspEngine().skinLayeredHandler->GetName(), "M+ SkinLayered");
    // Two pixel forms for skin, plain and tinted; four for the layered normal material, from
    // overlay and specular map each on or off.
    EXPECT_EQ(CMtlSkinLayeredHandler::Get()->pixelShaderCount, 2u);
    EXPECT_EQ(CMtlTangentNormalLayeredHandler::Get()->pixelShaderCount, 4u);

    // The display goes and releases every handler.
    view_->Release();
    view_ = nullptr;
    display_->RemoveMaterialCallbacks(&callbacks_);
    display_->Release();
    display_ = nullptr;
    EXPECT_EQ(DspEngine().tangentNormalLayeredHandler, nullptr);
    EXPECT_EQ(DspEngine().skinLayeredHandler, nullptr);

    MakeDevice();
    view_ = display_->CreateView(0, 1);
    device_ = display_->Device();
    display_->AddMaterialCallbacks(&callbacks_);
    // mn was made under the old display and is used as it is: Begin finds the empty slot and makes
    // a new handler.
    EXPECT_NE(mn->Begin(*view_, context_, nullptr), 0u);
    CDspMaterialHandler* handler = DspEngine().tangentNormalLayeredHandler;
    ASSERT_NE(handler, nullptr);
    ASSERT_GE(handler->HandlerIndex(), 0);
    EXPECT_EQ(display_->HandlerTable().Get(handler->HandlerIndex()), handler) << "registered with the new display";

    // Emptying the engine record forgets them; the fixture's display still
    // needs the record to release what it made.
    const SDspEngine kept = DspEngine();
    DspClearEngine();
    EXPECT_EQ(DspEngine().tangentNormalLayeredHandler, nullptr);
    EXPECT_EQ(DspEngine().skinLayeredHandler, nullptr);
    DspEngine() = kept;
}

// Needs no fixture, since descriptions are filled in without a device or texture files.
TEST(MtlLayeredDescriptions, BothCodesDescribeTheirTables)
{
    const uint32_t dffs = kDspIdDiffuse, nrms = kDspIdNormals, spcl = kDspIdSpecular;
    {
        CDspMaterialDescription d;
        ASSERT_TRUE(CMtlMaterialCallbacks().Describe(MtlTypeCode('m', 'n'), d));
        EXPECT_EQ(d.name, "MP+ NormalLayered");
        // The description gives the light-mapped format, the fuller of the two that Begin can
        // return.
        EXPECT_EQ(d.vertexFormat, 0xC098021u);
        EXPECT_EQ((std::array<uint32_t, 3>{d.word0, d.word1, d.word2}), (std::array<uint32_t, 3>{17, 2, 2}));
        ASSERT_EQ(d.colors.size(), 2u);
        EXPECT_EQ(d.colors[0].name, "Specular(RGB)");
        EXPECT_EQ(d.colors[0].id, spcl);
        EXPECT_EQ(d.colors[0].value, (SDspRgb{1, 1, 1}));
        EXPECT_EQ(d.colors[1].name, "Self-Illumination");
        EXPECT_EQ(d.colors[1].id, kCst1);
        EXPECT_EQ(d.colors[1].value, (SDspRgb{0, 0, 0}));
        ASSERT_EQ(d.scalars.size(), 1u);
        EXPECT_EQ(d.scalars[0].name, "Specular(A)");
        // Ids are unique within one kind of parameter, not across kinds: kCst1 names this scalar,
        // the self-illumination colour and the overlay texture.
        EXPECT_EQ(d.scalars[0].id, kCst1);
        EXPECT_EQ(d.scalars[0].maximum, 1000.0f);
        EXPECT_EQ(d.scalars[0].value, 0.0f);
        const std::vector<std::pair<std::string, uint32_t>> slots = {
            {"Diffuse(RGB)Mask(A)", dffs}, {"Normal(RG)", nrms}, {"Overlay(RGB)Alpha(A)", kCst1},
            {"Specular(RGB)Alpha(A)", spcl}};
        // Has to hold before the loop indexes d.textures by the expected list.
        ASSERT_EQ(d.textures.size(), slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(d.textures[i].name, slots[i].first);
            EXPECT_EQ(d.textures[i].id, slots[i].second);
        }
        ASSERT_EQ(d.flags.size(), 3u);
        EXPECT_EQ(d.flags[0].name, "Use overlay layer");
        EXPECT_EQ((std::array<uint32_t, 2>{d.flags[0].mask, d.flags[0].value}), (std::array<uint32_t, 2>{1, 0}));
        EXPECT_EQ(d.flags[1].name, "Supports lightmap");
        // The default is stored as 0 or 1, not as the mask bit: mask 2 with value 1 means that
        // light-map support starts switched on.
        EXPECT_EQ((std::array<uint32_t, 2>{d.flags[1].mask, d.flags[1].value}), (std::array<uint32_t, 2>{2, 1}));
        EXPECT_EQ(d.flags[2].name, "Use specular map");
        EXPECT_EQ((std::array<uint32_t, 2>{d.flags[2].mask, d.flags[2].value}), (std::array<uint32_t, 2>{4, 0}));
        ASSERT_EQ(d.enums.size(), 2u);
        EXPECT_EQ(d.enums[0].name, "Normal U Wrap");
        EXPECT_EQ(d.enums[1].name, "Normal V Wrap");
        for (const auto& e : d.enums) {
            ASSERT_EQ(e.values.size(), 7u);
            EXPECT_EQ(e.values[5].name, "x 20");
            EXPECT_EQ(e.values[5].value, 20u);
            EXPECT_EQ(e.values[6].name, "Clamp");
            // Clamp has value 1, which agrees with Begin: a wrap has to be above 1 for the normal
            // map to repeat.
            EXPECT_EQ(e.values[6].value, 1u);
        }
        EXPECT_EQ(d.help,
                  "[Normals](RG) are in tangent space.\n"
                  "The [Overlay] is blended over with the factor of its alpha channel (optional).\n"
                  "Specular(A) holds self-illumination scale which multiplies with self-illumination color (which "
                  "is multiplied with diffuse color).\n"
                  "Provide a 3rd UV Set to support lightmaps (optional).\n");
    }
    {
        CDspMaterialDescription d;
        ASSERT_TRUE(CMtlMaterialCallbacks().Describe(MtlTypeCode('s', 't'), d));
        EXPECT_EQ(d.name, "MP+ SkinLayered");
        EXPECT_EQ(d.vertexFormat, 0xC018021u);
        EXPECT_EQ((std::array<uint32_t, 3>{d.word0, d.word1, d.word2}), (std::array<uint32_t, 3>{1, 1, 0}));
        const std::vector<std::pair<std::string, uint32_t>> slots = {
            {"Diffuse(RGB)Mask(A)", dffs}, {"Translucency(R)Spec(G)", spcl}, {"Normal(RG)", nrms},
            {"OverlayA(RGBA)", kCst1}, {"OverlayB(RGBA)", kCst2}};
        ASSERT_EQ(d.textures.size(), slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(d.textures[i].name, slots[i].first);
            EXPECT_EQ(d.textures[i].id, slots[i].second);
        }
        ASSERT_EQ(d.colors.size(), 3u);
        EXPECT_EQ(d.colors[0].name, "Translucency Neutral");
        EXPECT_EQ(d.colors[0].id, DspCustomId(5));
        // These defaults equal the constants that Begin uploads for skin, in reverse order.
        // Changing one side means changing the other.
        EXPECT_EQ(d.colors[0].value, (SDspRgb{0.87f, 0.91f, 0.96f}));
        EXPECT_EQ(d.colors[1].name, "Translucency Melanin");
        EXPECT_EQ(d.colors[1].value, (SDspRgb{1.0f, 0.71f, 0.32f}));
        EXPECT_EQ(d.colors[2].name, "Translucency Hemoglobin");
        EXPECT_EQ(d.colors[2].id, DspCustomId(7));
        EXPECT_EQ(d.colors[2].value, (SDspRgb{0.58f, 0.2f, 0.24f}));
        EXPECT_TRUE(d.scalars.empty());
        EXPECT_TRUE(d.enums.empty());
        ASSERT_EQ(d.flags.size(), 2u);
        EXPECT_EQ(d.flags[0].name, "Use overlay A");
        EXPECT_EQ(d.flags[1].name, "Use overlay B");
        EXPECT_EQ(d.flags[1].mask, 2u);
        EXPECT_EQ(d.flags[1].value, 0u);
        EXPECT_EQ(d.help,
                  "[Normals](RG) are in tangent space.\n"
                  "OverlayA + OverlayB use the UV Channel 'overlay' (map#2).\n"
                  "Both overlays are blended over with the factor of its alpha channel.\n");
    }
}

namespace {

// A mesh file of n one-triangle sub-meshes, each with its own 'mn' record.
std::unique_ptr<CDspMeshFile> MeshOf(uint32_t n)
{
    tool::SMeshFile file;
    file.subMeshes.assign(n, TriangleSubMesh(Record('m', 'n'), &tool::Compressed32ByteStream));
    SStream s(tool::MeshFileChunkBytes(file));
    auto mesh = std::make_unique<CDspMeshFile>(s.in);
    // EXPECT and not ASSERT, because the function returns a value and ASSERT needs a void
    // function.
    EXPECT_TRUE(mesh->IsValid());
    EXPECT_EQ(mesh->subMeshes.size(), n);
    return mesh;
}

}  // namespace

TEST_F(MtlLayeredTest, MeshMaterialsHoldOneEntryPerSubMesh)
{
    // Declared outside both blocks so that they outlive the lists and meshes that refer to them.
    CDspStdTexture t(8, 8, 0, 0);
    CMtlTangentNormalLayered m(&t, &t, nullptr);
    {
        const auto mesh = MeshOf(3);
        // Starts as a copy of the sub-meshes' material pointers. Being declared after the mesh, it
        // is destroyed before it.
        CDspMeshMaterials list(*mesh);
        ASSERT_EQ(list.Count(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list.Get(i), mesh->subMeshes[i].material);
            EXPECT_NE(list.Get(i), nullptr);
        }
        // Replaces the entry in this list alone; the neighbours and the mesh itself must stay as
        // they were.
        list.Set(1, &m);
        EXPECT_EQ(list.Get(0), mesh->subMeshes[0].material);
        EXPECT_EQ(list.Get(1), &m);
        EXPECT_EQ(list.Get(2), mesh->subMeshes[2].material);
        EXPECT_EQ(mesh->subMeshes[1].current, mesh->subMeshes[1].material) << "the mesh keeps its own";
        list.SetAll(&m);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list.Data()[i], &m);
        }
    }  // the list owns none: the mesh deletes its materials, m lives on
    {
        // More than 256 sub-meshes, so an index cut to eight bits would be noticed: 299 - 256 =
        // 43, the entry checked below.
        const auto mesh = MeshOf(300);
        CDspMeshMaterials list(*mesh);
        ASSERT_EQ(list.Count(), 300u);
        list.Set(299, &m);
        EXPECT_EQ(list.Get(299), &m);
        EXPECT_EQ(list.Get(43), mesh->subMeshes[43].material) << "299 is not taken as 43";
        // 300 is one past the last entry, and setting it must change nothing. The loop stops
        // before 299 because that entry holds m by now.
        list.Set(300, &m);
        for (uint32_t i = 0; i < 299; ++i) {
            EXPECT_EQ(list.Get(i), mesh->subMeshes[i].material) << i;
        }
    }
}
