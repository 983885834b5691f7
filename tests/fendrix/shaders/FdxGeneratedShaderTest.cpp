// The generated-shader machinery over test classes whose records are
// packed here: combination slots, the variant choice, the cache, retries
// after refusals and damaged records, the back-end routes and the release
// of exactly the handles a class created.
#include "fendrix/shaders/FdxGeneratedShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxSharedShader.h"
#include "tests/fendrix/support/FdxRecordingHost.h"

namespace {

// Packs the text together with its NUL, hence size + 1, since a text without one is refused on
// unpacking. The bytes are copied out because the stream's buffer ends with the function. EXPECT
// is used because ASSERT returns without a value and cannot stand in a function that has a result.
std::vector<uint8_t> PackText(const std::string& text)
{
    CBaseMemoryStreamOut source;
    source.Write(text.c_str(), uint32_t(text.size() + 1));
    CBaseMemoryStreamOut record;
    EXPECT_TRUE(source.WritePacked(record, true, 9));
    return std::vector<uint8_t>(record.GetBuffer(), record.GetBuffer() + record.Tell());
}

// Names its block and map by index, so several variants can share one record and a test can
// redirect a variant later by changing a number.
struct STestVariant {
    uint32_t flags;
    uint16_t version;
    size_t block;  // index into the class's blocks
    size_t map;    // index into the class's maps
};

// The records a test class serves; blocks may be shared between variants.
struct STestStore {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<uint32_t>> mapEntries;
    // Each entry points into mapEntries without owning anything, so it is good only while the
    // vectors there stay unchanged.
    std::vector<SFdxShaderRegisterMap> maps;
    std::vector<STestVariant> variants;
    // Handed out with each variant, whatever its flags, so a successful request for any of them
    // reports two constants.
    SFdxShaderConstantDef constants[2] = {{7, 1, -1, -0.5f, 0}, {8, 15, 0, 0, 0}};

    // Has to run after mapEntries is filled and before a shader asks for a map. It starts from an
    // empty list, so it may be called again after a change.
    void Finish()
    {
        maps.clear();
        for (const std::vector<uint32_t>& m : mapEntries)
            maps.push_back(SFdxShaderRegisterMap{m.data(), uint32_t(m.size())});
    }
    // Reads the store afresh on each call and hands out pointers into it, not copies. An index
    // past the end throws through at() instead of reading foreign memory. An empty block has size
    // 0, and its pointer may then be null.
    void Get(uint32_t index, SFdxShaderVariant& out) const
    {
        const STestVariant& v = variants.at(index);
        const std::vector<uint8_t>& b = blocks.at(v.block);
        out = SFdxShaderVariant{v.flags, v.version, b.data(), uint32_t(b.size()), constants, 2};
    }
};

// A shader class of the kind over the test's variants.
template <class Kind>
class CTestShader : public Kind {
public:
    // The number of variants is fixed here, so the store's variants must be complete before the
    // shader is made. The store itself is held by reference: it has to outlive the shader, and
    // later changes to its contents are seen by the next request.
    CTestShader(CFdxManager& manager, const STestStore& store)
        : Kind(manager, uint32_t(store.variants.size())), store(store)
    {
    }
    void GetVariant(uint32_t index, SFdxShaderVariant& variant) const override { store.Get(index, variant); }
    // Goes through the variant's map index, so two variants can answer with the same map. The
    // address points into the store and stays usable after the request.
    const SFdxShaderRegisterMap* GetRegisterMap(uint32_t index) const override
    {
        return &store.maps.at(store.variants.at(index).map);
    }

private:
    const STestStore& store;
};
using CTestVertexShader = CTestShader<CFdxGeneratedVertexShader>;
using CTestPixelShader = CTestShader<CFdxGeneratedPixelShader>;

// Lets unique_ptr end its hold on a manager through Release instead of delete.
struct SManagerRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
};

// The host is declared before the manager, so it is built first and destroyed last; the manager
// keeps using it until its own release.
class FdxGeneratedShaderTest : public testing::Test {
protected:
    FdxGeneratedShaderTest() : manager(new CFdxManager(host, 0, 1.0f)) {}

    // Counts the creation calls made to the host, including those it refused, which is what the
    // retry test relies on.
    uint32_t Creations(bool pixel) const
    {
        return host.CountCalls(pixel ? CFdxRecordingHost::ECall::CreatePixelShader
                                     : CFdxRecordingHost::ECall::CreateVertexShader);
    }

    CFdxRecordingHost host;
    std::unique_ptr<CFdxManager, SManagerRelease> manager;
};

// States the rule for a valid word independently of the slot function, so the two can be checked
// against each other. It also gives the expected count: lighting with normal mapping has 3 allowed
// states out of 4, world coordinates with wrap phase variance has 3 out of 4, and fog, animated
// and optimized vertex are free, so 3 * 3 * 8 = 72 words for each of four shapes, 288 in all.
bool VertexRule(uint32_t w)
{
    const uint32_t shape = w & FdxVsShapeMask;
    // The masked bits must equal one of the four values, so a word that mixes two shapes is
    // refused.
    const bool oneShape = shape == FdxVsBillboard || shape == FdxVsSplint || shape == FdxVsSpark || shape == FdxVsPlate;
    const bool normalWithoutLight = (w & FdxVsNormalMapping) && !(w & FdxVsLighting);
    const bool worldWithWrap = (w & FdxVsWorldCoordinates) && (w & FdxVsWrapPhaseVariance);
    return oneShape && !normalWithoutLight && !worldWithWrap;
}

// A point value is allowed only together with normal mapping. That leaves five states: neither,
// normal mapping alone, and normal mapping with one of three point values. Extended fog and
// animated are free, so there are 5 * 4 = 20 valid words.
bool PixelRule(uint32_t w)
{
    const uint32_t points = w & FdxPsPointMask;
    const bool onePointValue = points == 0 || points == FdxPsPointX1 || points == FdxPsPointX2 || points == FdxPsPointX3;
    return onePointValue && (points == 0 || (w & FdxPsNormalMapping));
}

// Runs through each word of the index and compares three answers: the rule above, the slot and the
// validity function.
TEST(FdxCombinations, EveryWordOfBothKindsHasADenseDistinctSlotWhenValid)
{
    struct Case {
        const char* kind;
        uint32_t words;
        int32_t (*slot)(uint32_t);
        bool (*valid)(uint32_t);
        bool (*rule)(uint32_t);
        uint32_t expected;
    };
    const Case cases[] = {
        {"vertex", 2048, FdxVertexCombinationSlot, IsValidVertexCombination, VertexRule, 288},
        {"pixel", 64, FdxPixelCombinationSlot, IsValidPixelCombination, PixelRule, 20},
    };
    for (const Case& c : cases) {
        std::set<int32_t> slots;
        for (uint32_t w = 0; w < c.words; ++w) {
            const int32_t s = c.slot(w);
            EXPECT_EQ(c.rule(w), s != -1) << c.kind << " 0x" << std::hex << w;
            EXPECT_EQ(s != -1, c.valid(w));
            if (s != -1) {
                // insert reports false for a slot already taken, which would mean that two
                // combinations share one cached shader.
                EXPECT_TRUE(slots.insert(s).second) << c.kind << " slot " << s << " twice";
            }
        }
        // An ASSERT, because the next lines dereference the ends of the set and must not do so on
        // an empty one. Distinct slots, the right count, a lowest of 0 and a highest of count - 1
        // together leave no room for a gap.
        ASSERT_EQ(c.expected, slots.size()) << c.kind;
        EXPECT_EQ(0, *slots.begin());
        EXPECT_EQ(int32_t(c.expected - 1), *slots.rbegin());
        // Words past the index are invalid, not read past its end.
        for (uint32_t w : {c.words, c.words + 0x8u, 0xFFFFFFFFu}) {
            EXPECT_EQ(-1, c.slot(w));
            EXPECT_FALSE(c.valid(w));
        }
    }
    EXPECT_EQ(-1, FdxVertexCombinationSlot(0xa));
    EXPECT_NE(-1, FdxVertexCombinationSlot(0x47b));
    EXPECT_NE(-1, FdxPixelCombinationSlot(0x1a));
    EXPECT_EQ(-1, FdxPixelCombinationSlot(0x8));
    // Nested-loop order: fog innermost, shape outermost.
    EXPECT_EQ(0, FdxVertexCombinationSlot(FdxVsBillboard));
    EXPECT_EQ(1, FdxVertexCombinationSlot(FdxVsBillboard | FdxVsFog));
    EXPECT_EQ(2, FdxVertexCombinationSlot(FdxVsBillboard | FdxVsWorldCoordinates));
    // Each shape spans 72 slots, so the second shape starts at 72 and the last one ends at 4 * 72
    // - 1 = 287.
    EXPECT_EQ(72, FdxVertexCombinationSlot(FdxVsSplint));
    EXPECT_EQ(287, FdxVertexCombinationSlot(FdxVsPlate | FdxVsWrapPhaseVariance | FdxVsOptimizedVertex |
                                            FdxVsAnimated | FdxVsLighting | FdxVsNormalMapping | FdxVsFog));
    EXPECT_EQ(0, FdxPixelCombinationSlot(0));
    // The five states of normal mapping and points run innermost, with X3 as the last of them at
    // 4. Extended fog and animated, both set, add three more groups of five: 3 * 5 + 4 = 19.
    EXPECT_EQ(4, FdxPixelCombinationSlot(FdxPsNormalMapping | FdxPsPointX3));
    EXPECT_EQ(19, FdxPixelCombinationSlot(FdxPsExtendedFog | FdxPsAnimated | FdxPsNormalMapping | FdxPsPointX3));
}

// The kinds differ when no flag fits: a 2.0 or 1.1 pixel text still goes Direct, but a vertex text
// gets None. Vertex flags stand for exactly one version, so the 3.0 bit does not admit a 2.0 or
// 1.1 text. A 1.1 vertex text prefers Direct3D, then the NV program, then the ARB program.
TEST(FdxShaderRoute, KindVersionAndFlagWordChooseTheBackEnd)
{
    using R = EFdxShaderRoute;
    struct Case {
        bool pixel;
        uint16_t version;
        uint32_t flags;
        R route;
    };
    // The rows for unknown versions set every flag, so the refusal can come from the version
    // alone.
    const Case cases[] = {
        // The manager's own word: 3.0 texts unchanged.
        {false, 0x300, FdxFlagVertexShader30 | FdxFlagPixelShader30, R::Direct},
        {true, 0x300, FdxFlagVertexShader30 | FdxFlagPixelShader30, R::Direct},
        // GLSL only where the matching Direct3D bit is absent, and never for 3.0 texts.
        {true, 0x300, FdxFlagPixelShader30 | FdxFlagGlsl, R::Direct},
        {true, 0x300, FdxFlagGlsl, R::None},
        {true, 0x200, FdxFlagGlsl, R::Glsl},
        {true, 0x200, FdxFlagPixelShader20 | FdxFlagGlsl, R::Direct},
        {true, 0x200, FdxFlagPixelShader30 | FdxFlagGlsl, R::Glsl},
        {true, 0x200, 0, R::Direct},
        {false, 0x300, FdxFlagGlsl, R::None},
        {false, 0x200, FdxFlagGlsl, R::Glsl},
        {false, 0x200, FdxFlagVertexShader20 | FdxFlagGlsl, R::Direct},
        {false, 0x200, FdxFlagVertexShader30, R::None},
        {false, 0x300, FdxFlagVertexShader20, R::None},
        // 1.1 texts.
        {false, 0x101, FdxFlagVertexShader11 | FdxFlagNvVertexProgram, R::DirectToNul},
        {false, 0x101, FdxFlagNvVertexProgram | FdxFlagArbVertexProgram, R::NvVertexProgram},
        {false, 0x101, FdxFlagArbVertexProgram, R::ArbVertexProgram},
        {false, 0x101, FdxFlagVertexShader30, R::None},
        {true, 0x101, FdxFlagArbFragmentProgram, R::ArbFragmentProgram},
        {true, 0x101, 0, R::Direct},
        // Unknown versions.
        {false, 0x104, ~0u, R::None},
        {true, 0x104, ~0u, R::None},
        {true, 0, ~0u, R::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.route, FdxChooseShaderRoute(c.pixel, c.version, c.flags))
            << (c.pixel ? "pixel" : "vertex") << " 0x" << std::hex << c.version << " flags 0x" << c.flags;
    }
}

// The fixture passes 0 as the flags, yet both maxima are 3.0, so the manager adds its own bits.
// The cache is sized by the valid combinations, 288 and 20, and not by the variants, of which this
// store has none. Before the first request there is no current map.
TEST_F(FdxGeneratedShaderTest, ManagerFlagsGiveThreeZeroMaxima)
{
    STestStore store;
    store.Finish();
    CTestVertexShader vs(*manager, store);
    CTestPixelShader ps(*manager, store);
    EXPECT_EQ(0x300, vs.GetMaxVersion());
    EXPECT_EQ(0x300, ps.GetMaxVersion());
    EXPECT_EQ(288u, vs.GetCacheSlotCount());
    EXPECT_EQ(20u, ps.GetCacheSlotCount());
    EXPECT_EQ(nullptr, vs.GetCurrentRegisterMap());
}

// The flags must match the variant's exactly: the Billboard request does not take the variant with
// fog, nor the other way round. Among the matches the highest version not above the limit wins, so
// 0x2FF passes over both 3.0 variants and takes 2.0, and 0x100 finds nothing.
TEST_F(FdxGeneratedShaderTest, FindVariantTakesTheHighestFittingVersionAndLaterOnTies)
{
    STestStore store;
    store.blocks = {PackText("vs_2_0\n"), PackText("vs_3_0\n// first\n"), PackText("vs_3_0\n// second\n")};
    // Each map holds a single number of its own, so the first entry of the returned map tells
    // which variant was chosen. The two Billboard variants of version 3.0 carry 2 and 3, and the
    // later one has to win with 3.
    store.mapEntries = {{1}, {2}, {3}, {4}};
    store.variants = {{FdxVsBillboard | FdxVsFog, 0x300, 1, 1},
                      {FdxVsBillboard, 0x200, 0, 0},
                      {FdxVsBillboard, 0x300, 1, 1},
                      {FdxVsBillboard, 0x300, 2, 2},
                      {FdxVsBillboard, 0x101, 0, 3}};
    store.Finish();
    CTestVertexShader vs(*manager, store);
    struct Case {
        uint16_t max;
        uint32_t flags;
        uint32_t mapValue;  // 0: no variant
        uint16_t version;
    };
    const Case cases[] = {{0x300, FdxVsBillboard, 3, 0x300},
                          {0x2FF, FdxVsBillboard, 1, 0x200},
                          {0x200, FdxVsBillboard, 1, 0x200},
                          {0x101, FdxVsBillboard, 4, 0x101},
                          {0x100, FdxVsBillboard, 0, 0},
                          {0x300, FdxVsBillboard | FdxVsFog, 2, 0x300},
                          {0x300, FdxVsSplint, 0, 0}};
    for (const Case& c : cases) {
        SFdxShaderVariant v;
        // Filled with a byte that is not zero, so a null block after a failed search shows that
        // FindVariant cleared the record and did not leave it untouched.
        std::memset(&v, 0xCD, sizeof v);
        const SFdxShaderRegisterMap* map = vs.FindVariant(c.max, c.flags, v);
        if (c.mapValue == 0) {
            EXPECT_EQ(nullptr, map);
            EXPECT_EQ(nullptr, v.block);
            continue;
        }
        ASSERT_NE(nullptr, map) << std::hex << c.max;
        EXPECT_EQ(c.mapValue, (*map)[0]);
        EXPECT_EQ(c.version, v.version);
        EXPECT_EQ(c.flags, v.flags);
    }
}

// Shaders are cached by combination and not by text. The same request made twice creates one
// shader, while Billboard with world coordinates, which uses the same block, gets a shader and a
// handle of its own.
TEST_F(FdxGeneratedShaderTest, RequestsCreateOncePerCombinationAndShareTextsAcrossSlots)
{
    const std::string text = "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n";
    STestStore store;
    store.blocks = {PackText(text), PackText("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0.yxzw\n")};
    store.mapEntries = {{0, 255, 5}, {9}};
    store.variants = {{FdxVsBillboard, 0x300, 0, 0},
                      {FdxVsBillboard | FdxVsFog, 0x300, 1, 1},
                      {FdxVsBillboard | FdxVsWorldCoordinates, 0x300, 0, 0}};
    store.Finish();
    {
        // The shader lives in an inner scope, so its destructor has already run when the releases
        // are counted below.
        CTestVertexShader vs(*manager, store);
        uint32_t count = 99;
        const SFdxShaderConstantDef* constants = nullptr;
        const int32_t first = vs.GetShader(FdxVsBillboard, &count, &constants);
        ASSERT_NE(-1, first);
        EXPECT_EQ(2u, count);
        EXPECT_EQ(store.constants, constants);
        ASSERT_NE(nullptr, vs.GetCurrentRegisterMap());
        EXPECT_EQ(5u, (*vs.GetCurrentRegisterMap())[2]);
        // The map has three entries; reading index 3 has to give the unused value instead of going
        // past the end.
        EXPECT_EQ(kFdxRegisterUnused, (*vs.GetCurrentRegisterMap())[3]);
        EXPECT_EQ(first, vs.GetShaderHandle(FdxVsBillboard));
        EXPECT_EQ(1u, Creations(false));
        const CFdxRecordingHost::SShader& made = host.shaders.at(size_t(first));
        EXPECT_EQ(text, made.text);
        // The length handed to the host counts the closing NUL as well.
        EXPECT_EQ(text.size() + 1, made.length);
        EXPECT_EQ(0x300, made.versionToken);
        // Another combination over the same text is a shader of its own.
        const int32_t world = vs.GetShaderHandle(FdxVsBillboard | FdxVsWorldCoordinates);
        EXPECT_NE(-1, world);
        EXPECT_NE(first, world);
        EXPECT_EQ(2u, Creations(false));
        EXPECT_EQ(text, host.shaders.at(size_t(world)).text);
        EXPECT_NE(-1, vs.GetShaderHandle(FdxVsBillboard | FdxVsFog));
        // The current map follows the latest request, so it now belongs to the fog variant. A
        // caller that needs a map has to read it before asking for another shader.
        EXPECT_EQ(9u, (*vs.GetCurrentRegisterMap())[0]);
        EXPECT_EQ(3u, host.LiveShaders(false));
        EXPECT_EQ(3u, manager->GetStatisticsRecord().vertexShaders);
    }
    // Exactly the three handles go, through the vertex release.
    EXPECT_EQ(0u, host.LiveShaders(false));
    EXPECT_EQ(3u, host.CountCalls(CFdxRecordingHost::ECall::ReleaseVertexShader));
    EXPECT_EQ(0u, host.CountCalls(CFdxRecordingHost::ECall::ReleasePixelShader));
    EXPECT_EQ(0u, manager->GetStatisticsRecord().vertexShaders);
    EXPECT_TRUE(host.errors.empty());
}

// A handle of -1 is not kept in the cache. The two refused requests give two creation calls, the
// third request gives the third and succeeds, and the fourth is answered from the cache, so the
// count stays at 3.
TEST_F(FdxGeneratedShaderTest, RefusedCreationIsAskedAgainAndNeverReleased)
{
    STestStore store;
    store.blocks = {PackText("ps_3_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n")};
    store.mapEntries = {{0, 0, 255, 255}};
    store.variants = {{0, 0x300, 0, 0}, {FdxPsAnimated, 0x300, 0, 0}};
    store.Finish();
    {
        CTestPixelShader ps(*manager, store);
        host.failShaders = true;
        EXPECT_EQ(-1, ps.GetShaderHandle(0u));
        // The map is set once a variant has been found, even if the host then refuses the shader,
        // so a map alone does not prove that there is a handle.
        EXPECT_NE(nullptr, ps.GetCurrentRegisterMap());
        EXPECT_EQ(-1, ps.GetShaderHandle(0u));
        EXPECT_EQ(2u, Creations(true));
        host.failShaders = false;
        const int32_t handle = ps.GetShaderHandle(0u);
        EXPECT_NE(-1, handle);
        EXPECT_EQ(3u, Creations(true));
        EXPECT_EQ(handle, ps.GetShaderHandle(0u));
        EXPECT_EQ(3u, Creations(true));
    }
    // Of the three creation calls only one gave a handle, so there must be exactly one release,
    // and it must go through the pixel side.
    EXPECT_EQ(1u, host.CountCalls(CFdxRecordingHost::ECall::ReleasePixelShader));
    EXPECT_EQ(0u, host.CountCalls(CFdxRecordingHost::ECall::ReleaseVertexShader));
    EXPECT_TRUE(host.errors.empty());
}

// A first request succeeds, so that a map exists and the null checked below must come from the
// failing request. The last row asks for a combination whose shader already exists, but under a
// limit of 2.0: it must answer -1 and not the cached 3.0 handle.
TEST_F(FdxGeneratedShaderTest, InvalidOrUnservedCombinationsAnswerMinusOneWithoutAMap)
{
    STestStore store;
    store.blocks = {PackText("vs_3_0\n")};
    store.mapEntries = {{1}};
    store.variants = {{FdxVsBillboard, 0x300, 0, 0}};
    store.Finish();
    CTestVertexShader vs(*manager, store);
    EXPECT_NE(-1, vs.GetShaderHandle(FdxVsBillboard));
    EXPECT_NE(nullptr, vs.GetCurrentRegisterMap());
    struct Case {
        uint16_t max;
        uint32_t flags;
    };
    // Invalid words, a word with no variant, a version limit below every variant.
    const Case cases[] = {{0x300, 0xa}, {0x300, 0x800}, {0x300, ~0u}, {0x300, FdxVsPlate}, {0x200, FdxVsBillboard}};
    for (const Case& c : cases) {
        // Count and constants start with values that are not empty, so the checks show that a
        // failed request clears both.
        uint32_t count = 7;
        const SFdxShaderConstantDef* constants = store.constants;
        EXPECT_EQ(-1, vs.GetShader(c.max, c.flags, &count, &constants)) << std::hex << c.flags;
        EXPECT_EQ(nullptr, vs.GetCurrentRegisterMap());
        EXPECT_EQ(0u, count);
        EXPECT_EQ(nullptr, constants);
    }
    EXPECT_EQ(1u, Creations(false));
}

// Each kind of damage has to stop before the host: both requests answer -1 and no creation call is
// made.
TEST_F(FdxGeneratedShaderTest, DamagedRecordsAreNeverHandedOnAsText)
{
    const std::vector<uint8_t> good = PackText("ps_3_0\ndcl_texcoord0 v0\nmov oC0, v0\n");
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t(0), size_t(5), size_t(8), good.size() / 2, good.size() - 1}) {
        cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut))});
    }
    std::vector<uint8_t> pastEnd = good;
    pastEnd[4] = uint8_t(pastEnd[4] + 3);
    cases.push_back({"packed size past the end", pastEnd});
    std::vector<uint8_t> flipped = good;
    flipped[good.size() - 6] ^= 0x40;
    cases.push_back({"flipped byte", flipped});
    // A text that does not end in its NUL.
    CBaseMemoryStreamOut source;
    // The literal has 29 characters before its NUL, so this length writes all of the text and
    // leaves the NUL out. The record itself packs properly, and only the missing end can give it
    // away.
    source.Write("ps_3_0\n// no terminator here\n", 29);
    CBaseMemoryStreamOut unterminated;
    ASSERT_TRUE(source.WritePacked(unterminated, true, 9));
    cases.push_back({"no NUL", std::vector<uint8_t>(unterminated.GetBuffer(),
                                                    unterminated.GetBuffer() + unterminated.Tell())});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STestStore store;
        // The intact block sits next to the damaged one, so the variant can be switched to it
        // later by changing its index alone.
        store.blocks = {c.block, good};
        store.mapEntries = {{0, 0, 255, 255}};
        store.variants = {{0, 0x300, 0, 0}};
        store.Finish();
        CTestPixelShader ps(*manager, store);
        // The host is shared by all the cases, so the creations are counted from this point and
        // not from zero.
        const uint32_t before = Creations(true);
        EXPECT_EQ(-1, ps.GetShaderHandle(0u));
        EXPECT_EQ(-1, ps.GetShaderHandle(0u));
        EXPECT_EQ(before, Creations(true));
        // Mended in place, the next request unpacks again.
        store.variants[0].block = 1;
        // The failure must not have been remembered. The shader holds the store by reference, so
        // this request asks for the variant again and gets the good block.
        EXPECT_NE(-1, ps.GetShaderHandle(0u));
        EXPECT_EQ(before + 1, Creations(true));
    }
    EXPECT_TRUE(host.errors.empty());
}

// Runs the whole way from a packed record through the route and the converter to the host. The
// manager's flags and the text's version choose the back end, and a failed conversion ends without
// a creation call.
TEST(FdxShaderConversionRoute, ConvertedTextsReachTheHostWithTheirNul)
{
    const char* vs11 = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    const char* ps11 = "ps_1_1\ntex t0\nmov r0, t0\n";
    const char* vs20 = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
    const char* ps20 = "ps_2_0\nmov oC0, v0\n";
    struct Case {
        const char* name;
        bool pixel;
        uint16_t version;
        const char* text;
        uint32_t managerFlags;
        // Only the beginning is compared, which is enough to tell the back ends apart; their full
        // texts are tested on their own.
        const char* begins;  // null: nothing is created
    };
    const Case cases[] = {
        {"1.1 vertex, NV", false, 0x101, vs11, FdxFlagNvVertexProgram, "!!VP1.1 \nMOV o[HPOS], v[OPOS];\nEND\n"},
        {"1.1 vertex, ARB", false, 0x101, vs11, FdxFlagArbVertexProgram, "!!ARBvp1.0 \n"},
        {"1.1 pixel, ARB", true, 0x101, ps11, FdxFlagArbFragmentProgram, "!!ARBfp1.0 \n"},
        {"2.0 vertex, GLSL", false, 0x200, vs20, FdxFlagGlsl, "uniform vec4 globalConstTable[256];\n"},
        {"2.0 pixel, GLSL", true, 0x200, ps20, FdxFlagGlsl, "void main(void){\n"},
        {"failing NV", false, 0x101, "vs_1_1\nfrc r0, r1\n", FdxFlagNvVertexProgram, nullptr},
        {"failing ARB fragment", true, 0x101, "ps_1_1\nmad_sat r0, t0, v0, v1\n", FdxFlagArbFragmentProgram, nullptr},
        {"failing GLSL", false, 0x200, "vs_2_0\nmov r0, v9\n", FdxFlagGlsl, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFdxRecordingHost host;
        std::unique_ptr<CFdxManager, SManagerRelease> manager(new CFdxManager(host, c.managerFlags, 1.0f));
        STestStore store;
        store.blocks = {PackText(c.text)};
        store.mapEntries = {{0}};
        // A vertex word needs a shape to be valid, while 0 is a valid pixel word.
        const uint32_t flags = c.pixel ? 0u : FdxVsBillboard;
        store.variants = {{flags, c.version, 0, 0}};
        store.Finish();
        int32_t handle = -1;
        // The shader is a temporary and is destroyed at the end of its statement, so its handle
        // has been released by the time the host is examined. The host's record of the text is
        // still there under that number.
        if (c.pixel)
            handle = CTestPixelShader(*manager, store).GetShaderHandle(flags);
        else
            handle = CTestVertexShader(*manager, store).GetShaderHandle(flags);
        const uint32_t creations = host.CountCalls(c.pixel ? CFdxRecordingHost::ECall::CreatePixelShader
                                                           : CFdxRecordingHost::ECall::CreateVertexShader);
        if (!c.begins) {
            EXPECT_EQ(-1, handle);
            EXPECT_EQ(0u, creations);
            continue;
        }
        ASSERT_NE(-1, handle);
        ASSERT_EQ(1u, creations);
        const CFdxRecordingHost::SShader& shader = host.shaders.at(size_t(handle));
        // The version passed on is still that of the assembly text, even though the text is now in
        // another language.
        EXPECT_EQ(c.version, shader.versionToken);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(0u, shader.text.rfind(c.begins, 0)) << shader.text;
        EXPECT_EQ(shader.text.size() + 1, shader.length);
        EXPECT_EQ(std::string::npos, shader.text.find("vs_")) << shader.text;
    }
}

}  // namespace

namespace {

// Owns its store, since the shared holder builds the class from a manager alone. The base class is
// constructed before the store, so the variant count is given as a literal 1, and no variant may
// be asked for until this constructor has filled the store. On destruction the store goes first,
// so the base destructor must not ask for one either.
class CCountedShader : public CFdxGeneratedVertexShader {
public:
    explicit CCountedShader(CFdxManager& manager) : CFdxGeneratedVertexShader(manager, 1)
    {
        store.blocks = {PackText("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n")};
        store.mapEntries = {{0}};
        store.variants = {{FdxVsBillboard, 0x300, 0, 0}};
        store.Finish();
    }
    void GetVariant(uint32_t index, SFdxShaderVariant& variant) const override { store.Get(index, variant); }
    const SFdxShaderRegisterMap* GetRegisterMap(uint32_t index) const override { return &store.maps.at(index); }

private:
    STestStore store;
};

// The holder keeps one instance and one use count for each manager. Two calls to Acquire on the
// same manager give the same object and need two calls to Release; the second deletes the object
// and with it the handle in that manager's host. The other manager's instance is not touched.
TEST(FdxSharedShader, EachManagerHasItsOwnInstanceMadeInItsOwnHost)
{
    // The hosts are declared before the managers, so both are still there when the managers are
    // released at the end of the test.
    CFdxRecordingHost hostA;
    CFdxRecordingHost hostB;
    std::unique_ptr<CFdxManager, SManagerRelease> a(new CFdxManager(hostA, 0, 1.0f));
    std::unique_ptr<CFdxManager, SManagerRelease> b(new CFdxManager(hostB, 0, 1.0f));
    using Shared = CFdxSharedShader<CCountedShader>;
    CCountedShader& first = Shared::Acquire(*a);
    CCountedShader& again = Shared::Acquire(*a);
    EXPECT_EQ(&first, &again);
    CCountedShader& other = Shared::Acquire(*b);
    EXPECT_NE(&first, &other);
    EXPECT_NE(-1, first.GetShaderHandle(FdxVsBillboard));
    EXPECT_NE(-1, other.GetShaderHandle(FdxVsBillboard));
    EXPECT_EQ(1u, hostA.LiveShaders(false));
    EXPECT_EQ(1u, hostB.LiveShaders(false));
    // The second use keeps the instance; the last release deletes it.
    Shared::Release(*a);
    EXPECT_EQ(&first, Shared::Find(*a));
    EXPECT_EQ(1u, hostA.LiveShaders(false));
    Shared::Release(*a);
    EXPECT_EQ(nullptr, Shared::Find(*a));
    EXPECT_EQ(0u, hostA.LiveShaders(false));
    EXPECT_EQ(1u, hostB.LiveShaders(false));
    Shared::Release(*a);  // nothing left to release
    EXPECT_EQ(0u, Shared::UseCount(*a));
    // The instance is released while its manager still exists, because its destructor has to give
    // the handle back through that manager.
    Shared::Release(*b);
    EXPECT_EQ(0u, hostB.LiveShaders(false));
    EXPECT_TRUE(hostA.errors.empty());
    EXPECT_TRUE(hostB.errors.empty());
}

}  // namespace
