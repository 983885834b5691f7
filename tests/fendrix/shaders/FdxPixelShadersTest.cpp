// The three particle pixel classes: their stored records, register maps,
// assembled texts and what the texts compute in the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BasePackedBlock.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tests/fendrix/support/FdxShaderReference.h"

namespace {

namespace sh = platform::d3d9::shader;

// Ends the manager's use through Release instead of delete, so the fixture's unique_ptr can own
// it. unique_ptr never calls the deleter on null, so no check is needed here.
struct SManagerRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
};

// One row per pixel class, which lets every test below run the same steps on all three classes.
// The blend value picks the matching formula in FdxPixelReference.
struct SClass {
    const char* name;
    EFdxPixelBlend blend;
    uint32_t params;  // constant registers read
    // Returns a new shader that the caller owns; the tests put it straight into a unique_ptr. The
    // lambdas in the table capture nothing, so they convert to this plain function pointer.
    CFdxGeneratedPixelShader* (*make)(CFdxManager&);
};

// The order matters: PlainTexelIsTintedAsEachBlendFamilyWants picks its rows by index 0, 1 and 2.
const SClass kClasses[] = {
    {"Standard", EFdxPixelBlend::Standard, 2, [](CFdxManager& m) -> CFdxGeneratedPixelShader* { return new CShdPS_PtlStandard(m); }},
    {"Add", EFdxPixelBlend::Add, 1, [](CFdxManager& m) -> CFdxGeneratedPixelShader* { return new CShdPS_PtlAdd(m); }},
    {"Multiply", EFdxPixelBlend::Multiply, 1, [](CFdxManager& m) -> CFdxGeneratedPixelShader* { return new CShdPS_PtlMultiply(m); }},
};

// Filters the 64 possible words of six flag bits and keeps them in rising order. The stored
// records are compared with this list position by position, so the order is part of the result.
std::vector<uint32_t> ValidPixelWords()
{
    std::vector<uint32_t> words;
    for (uint32_t w = 0; w < 64; ++w) {
        if (IsValidPixelCombination(w))
            words.push_back(w);
    }
    return words;
}

// The host is declared before the manager because the manager is built on it. Members are
// destroyed in reverse, so the manager is released while the host still exists.
class FdxPixelShadersTest : public testing::Test {
protected:
    FdxPixelShadersTest() : manager(new CFdxManager(host, 0, 1.0f)) {}
    CFdxRecordingHost host;
    std::unique_ptr<CFdxManager, SManagerRelease> manager;
};

// Samples answer the texel of whichever texture the map binds there.
class CTexels : public sh::SamplerCallback {
public:
    // Keeps references to the map and the inputs, so both must outlive the callback; in RunPixel
    // they last for the whole run.
    CTexels(const SFdxShaderRegisterMap& map, const SFdxPixelInputs& in) : map(map), in(in) {}
    // Ignores the coordinates and answers by register number alone. With flags 0x3 the map is 0,
    // 0, 1, 2, so sampler 0 gives the main texel, 1 the frame texel and 2 the normal texel; with
    // 0x2 the normal texel moves to sampler 1.
    void Sample(unsigned sampler, sh::SamplerType, const float*, float, float rgba[4]) override
    {
        const float* texel = nullptr;
        if (sampler == map[FdxPsEntryMainSampler])
            texel = in.mainTexel;
        else if (sampler == map[FdxPsEntryFrameSampler])
            texel = in.frameTexel;
        else if (sampler == map[FdxPsEntryNormalSampler])
            texel = in.normalTexel;
        // The answer for a sampler that no map entry names: opaque black, which differs from the
        // texels in BaseInputs and so shows up in the result.
        static const float none[4] = {0, 0, 0, 1};
        std::memcpy(rgba, texel ? texel : none, 4 * sizeof(float));
        ++samples;
    }
    int samples = 0;

private:
    const SFdxShaderRegisterMap& map;
    const SFdxPixelInputs& in;
};

// Clears the whole structure first, so a field not set below is zero. The values differ from
// channel to channel, so a swapped channel or register changes the result.
SFdxPixelInputs BaseInputs()
{
    SFdxPixelInputs in;
    std::memset(&in, 0, sizeof in);
    const float texel[4] = {0.8f, 0.4f, 0.2f, 0.5f};
    const float colour[4] = {0.5f, 1.0f, 0.25f, 0.8f};
    const float c0[4] = {2.0f, 0.5f, 4.0f, 1.0f};
    const float c1[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    std::memcpy(in.mainTexel, texel, sizeof texel);
    std::memcpy(in.colour, colour, sizeof colour);
    std::memcpy(in.c0, c0, sizeof c0);
    std::memcpy(in.c1, c1, sizeof c1);
    const float frame[4] = {0.1f, 0.9f, 0.6f, 0.3f};
    std::memcpy(in.frameTexel, frame, sizeof frame);
    const float second[4] = {0.3f, 0.15f, 0.05f, 0.25f};
    std::memcpy(in.second, second, sizeof second);
    const float fog[4] = {0.6f, 0.7f, 0.9f, 0.5f};
    std::memcpy(in.fog, fog, sizeof fog);
    const float uv[4] = {0.25f, 0.75f, 0.5f, 0.125f};
    std::memcpy(in.uv, uv, sizeof uv);
    // A tilted normal and light vectors of unit length in uneven directions.
    const float normal[4] = {0.7f, 0.4f, 0.9f, 0.6f};
    std::memcpy(in.normalTexel, normal, sizeof normal);
    const float light[4] = {0.0f, 0.6f, 0.8f, 0.0f};
    std::memcpy(in.light, light, sizeof light);
    const float points[3][4] = {{0.8f, 0.0f, 0.6f, 0.0f}, {-0.6f, 0.0f, 0.8f, 0.0f}, {0.48f, 0.6f, 0.64f, 0.0f}};
    std::memcpy(in.points, points, sizeof points);
    // Each row serves one colour channel and its columns hold the factors of the lights. The red
    // row gives 0.9 to the directional light and 0.3 to the first point, which are the factors in
    // the hand-worked sums of FeaturesChangeTheResultAsDescribed.
    const float rows[3][4] = {{0.9f, 0.3f, 0.2f, 0.7f}, {0.8f, 0.1f, 0.5f, 0.2f}, {0.6f, 0.4f, 0.05f, 0.3f}};
    std::memcpy(in.rows, rows, sizeof rows);
    return in;
}

// The ok flag tells the caller whether the colour was computed. RunPixel returns a value, so it
// can't use the ASSERT macros, and the tests assert on ok instead.
struct SRun {
    float colour[4];
    bool ok;
};

// Fetches the variant, loads its recorded tokens into a new interpreter, feeds it the inputs and
// returns the output colour. GetShaderHandle has to come before GetCurrentRegisterMap, since the
// map belongs to the variant asked for last.
SRun RunPixel(CFdxRecordingHost& host, CFdxGeneratedPixelShader& shader, uint32_t flags, const SFdxPixelInputs& in)
{
    SRun run{{0, 0, 0, 0}, false};
    const int32_t handle = shader.GetShaderHandle(flags);
    EXPECT_NE(-1, handle);
    // The handle is used as an index into the host's shaders below, so a negative one must not get
    // that far.
    if (handle < 0)
        return run;
    const std::vector<uint32_t>& tokens = host.shaders.at(size_t(handle)).tokens;
    sh::ShaderInterpreter interpreter;
    sh::ShaderError error;
    EXPECT_TRUE(interpreter.Load(tokens.data(), tokens.size(), &error)) << error.message;
    CTexels texels(*shader.GetCurrentRegisterMap(), in);
    interpreter.SetSampler(&texels);
    sh::ShaderRegisters io;
    FdxLoadPixelInputs(interpreter, io, flags, in);
    interpreter.Run(io);
    std::memcpy(run.colour, io.color, sizeof run.colour);
    run.ok = true;
    return run;
}

// Walks the table by index and unpacks every record. The two size asserts of 20 keep words[i] in
// range inside the loop.
TEST_F(FdxPixelShadersTest, StoredRecordsArePackedTextsOfEveryValidWordInOrder)
{
    const std::vector<uint32_t> words = ValidPixelWords();
    ASSERT_EQ(20u, words.size());
    for (const SClass& c : kClasses) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CFdxGeneratedPixelShader> shader(c.make(*manager));
        ASSERT_EQ(20u, shader->GetVariantCount());
        std::set<std::string> texts;
        std::set<const uint8_t*> blocks;
        for (uint32_t i = 0; i < shader->GetVariantCount(); ++i) {
            SFdxShaderVariant v;
            shader->GetVariant(i, v);
            EXPECT_EQ(words[i], v.flags);
            EXPECT_EQ(0x300, v.version);
            EXPECT_EQ(nullptr, v.constants);
            EXPECT_EQ(0u, v.constantCount);
            // Guards the fixed byte positions 0 to 9 read below.
            ASSERT_GT(v.blockSize, 10u);
            EXPECT_EQ(0x78, v.block[8]);
            EXPECT_EQ(0xDA, v.block[9]);
            CBaseMemoryStreamIn stream(v.block, v.blockSize, false, false);
            CBasePackedBlock text(stream);
            ASSERT_FALSE(text.IsEmpty());
            // The packed text must use up the block completely, so blockSize counts no extra
            // bytes.
            EXPECT_TRUE(stream.IsEnd());
            // The first four bytes hold the unpacked size, lowest byte first: 0x34, 0x12, 0, 0
            // means 0x1234. The casts keep the shift by 24 out of signed arithmetic.
            const uint32_t recorded = uint32_t(v.block[0]) | uint32_t(v.block[1]) << 8 |
                                      uint32_t(v.block[2]) << 16 | uint32_t(v.block[3]) << 24;
            EXPECT_EQ(recorded, text.GetSize());
            EXPECT_EQ(0, text.GetData()[text.GetSize() - 1]);
            // The string is built up to the first NUL. Its length matching the size less one
            // proves that the NUL at the end is the only one in the text.
            const std::string body(reinterpret_cast<const char*>(text.GetData()));
            EXPECT_EQ(text.GetSize() - 1, body.size());
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for the prefix.
            EXPECT_EQ(0u, body.rfind("ps_3_0\n", 0));
            texts.insert(body);
            blocks.insert(v.block);
        }
        // Every pixel variant has a text of its own.
        EXPECT_EQ(20u, texts.size());
        EXPECT_EQ(20u, blocks.size());
    }
}

TEST_F(FdxPixelShadersTest, RegisterMapsFollowTheSamplerOrder)
{
    struct Case {
        uint32_t flags;
        uint32_t map[4];
    };
    // The four values are the constant base and then the main, frame and normal samplers; 255
    // marks an entry the variant does not use. Used samplers are numbered without gaps, so the
    // normal map takes 1 alone but 2 when the frame sampler is there too.
    const Case cases[] = {
        {0x0, {0, 0, 255, 255}},  {0x1, {0, 0, 1, 255}},  {0x2, {0, 0, 255, 1}},  {0x3, {0, 0, 1, 2}},
        {0x3e, {0, 0, 255, 1}},   {0x3f, {0, 0, 1, 2}},   {0x5, {0, 0, 1, 255}},  {0x1b, {0, 0, 1, 2}},
    };
    for (const SClass& c : kClasses) {
        std::unique_ptr<CFdxGeneratedPixelShader> shader(c.make(*manager));
        for (const Case& k : cases) {
            // This call also selects the variant whose map is read next, so it has to stay ahead
            // of GetCurrentRegisterMap.
            ASSERT_NE(-1, shader->GetShaderHandle(k.flags)) << c.name << " 0x" << std::hex << k.flags;
            const SFdxShaderRegisterMap* map = shader->GetCurrentRegisterMap();
            ASSERT_NE(nullptr, map);
            ASSERT_EQ(4u, map->count);
            for (uint32_t e = 0; e < 4; ++e) {
                EXPECT_EQ(k.map[e], (*map)[e]) << c.name << " 0x" << std::hex << k.flags << " entry " << e;
            }
        }
    }
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(FdxPixelShadersTest, EveryVariantAssemblesAndReadsExactlyItsMap)
{
    for (const SClass& c : kClasses) {
        std::unique_ptr<CFdxGeneratedPixelShader> shader(c.make(*manager));
        for (uint32_t w : ValidPixelWords()) {
            SCOPED_TRACE(testing::Message() << c.name << " 0x" << std::hex << w);
            const int32_t handle = shader->GetShaderHandle(w);
            ASSERT_NE(-1, handle);
            const CFdxRecordingHost::SShader& made = host.shaders.at(size_t(handle));
            ASSERT_FALSE(made.tokens.empty());
            const SFdxShaderRegisterMap& map = *shader->GetCurrentRegisterMap();
            sh::Program program;
            sh::ShaderError error;
            ASSERT_TRUE(sh::ValidateShader(made.tokens.data(), made.tokens.size(), &program, &error)) << error.message;
            // Lists what the map and the parameter count promise, which CheckConstantTable then
            // holds against the validated program.
            sh::ConstantTable table;
            table.ranges.push_back({map[FdxPsEntryParams], c.params, true});
            for (uint32_t e = FdxPsEntryMainSampler; e <= FdxPsEntryNormalSampler; ++e) {
                if (map[e] != kFdxRegisterUnused)
                    table.samplers.push_back(int(map[e]));
            }
            EXPECT_TRUE(sh::CheckConstantTable(program, table, &error)) << error.message;
            // The text handed over is the unpacked text with its NUL.
            EXPECT_EQ(made.text.size() + 1, made.length);
        }
    }
    // The message is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(FdxPixelShadersTest, PlainTexelIsTintedAsEachBlendFamilyWants)
{
    struct Case {
        const SClass& c;
        float expected[4];
    };
    // Main texel times colour is t = (0.4, 0.4, 0.05, 0.4). Standard gives t * c0 + c1, in red 0.4
    // * 2 + 0.1 = 0.9. Add gives t * c0 * alpha, 0.8 * 0.4 = 0.32. Multiply moves from 1 towards t
    // * c0 by alpha, 1 - 0.4 + 0.32 = 0.92.
    const Case cases[] = {
        {kClasses[0], {0.9f, 0.4f, 0.5f, 0.4f}},
        {kClasses[1], {0.32f, 0.08f, 0.08f, 0.4f}},
        {kClasses[2], {0.92f, 0.68f, 0.68f, 0.4f}},
    };
    const SFdxPixelInputs in = BaseInputs();
    for (const Case& k : cases) {
        std::unique_ptr<CFdxGeneratedPixelShader> shader(k.c.make(*manager));
        const SRun run = RunPixel(host, *shader, 0, in);
        ASSERT_TRUE(run.ok);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(k.expected[i], run.colour[i], 1e-6) << k.c.name << " channel " << i;
        }
    }
}

TEST_F(FdxPixelShadersTest, EveryWordMatchesTheReference)
{
    // A second set with a normal facing away from some lights and a fog
    // factor at the end of its range.
    SFdxPixelInputs other = BaseInputs();
    const float normal[4] = {0.1f, 0.95f, 0.3f, 0.2f};
    std::memcpy(other.normalTexel, normal, sizeof normal);
    other.fog[3] = 0.0f;
    // A second alpha of 1 puts the whole weight on the frame texel and none on the main one.
    other.second[3] = 1.0f;
    const SFdxPixelInputs sets[] = {BaseInputs(), other};
    for (const SClass& c : kClasses) {
        std::unique_ptr<CFdxGeneratedPixelShader> shader(c.make(*manager));
        for (uint32_t w : ValidPixelWords()) {
            for (const SFdxPixelInputs& in : sets) {
                SCOPED_TRACE(testing::Message() << c.name << " 0x" << std::hex << w);
                const SRun run = RunPixel(host, *shader, w, in);
                ASSERT_TRUE(run.ok);
                float expected[4];
                FdxPixelReference(c.blend, w, in, expected);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_NEAR(expected[i], run.colour[i], 1e-6) << "channel " << i;
                }
            }
        }
    }
    EXPECT_TRUE(host.errors.empty());
}

// Needs no manager or host, since it calls only the reference. EveryWordMatchesTheReference is
// worth no more than that reference, so a few of its results are pinned here by hand.
TEST(FdxPixelReference, FeaturesChangeTheResultAsDescribed)
{
    // The reference itself on hand-worked values: animated blends by the
    // second alpha, fog moves towards the fog colour, one point adds its term.
    SFdxPixelInputs in = BaseInputs();
    float out[4];
    FdxPixelReference(EFdxPixelBlend::Standard, 0x1, in, out);
    // texel = 0.75 main + 0.25 frame = (0.625, 0.525, 0.3, 0.45); t = (0.3125, 0.525, 0.075, 0.36)
    EXPECT_NEAR(0.3125f * 2 + 0.1f, out[0], 1e-6);
    EXPECT_NEAR(0.525f * 0.5f + 0.2f, out[1], 1e-6);
    EXPECT_NEAR(0.36f, out[3], 1e-6);
    FdxPixelReference(EFdxPixelBlend::Standard, 0x4, in, out);
    // t.r = 0.4, halfway to fog 0.6: 0.5; times 2 plus 0.1.
    EXPECT_NEAR(1.1f, out[0], 1e-6);
    // Under Add the fog factor scales the alpha instead of mixing it: 0.4 * 0.5 = 0.2.
    FdxPixelReference(EFdxPixelBlend::Add, 0x4, in, out);
    EXPECT_NEAR(0.2f, out[3], 1e-6);
    // Texel (0.5, 0.5, 1) stands for the straight normal (0, 0, 1), so each N.L is simply the z of
    // the light vector.
    in.normalTexel[0] = 0.5f;
    in.normalTexel[1] = 0.5f;
    in.normalTexel[2] = 1.0f;
    in.normalTexel[3] = 0.0f;
    float lit0[4];
    float lit1[4];
    FdxPixelReference(EFdxPixelBlend::Standard, 0x2, in, lit0);
    FdxPixelReference(EFdxPixelBlend::Standard, 0xa, in, lit1);
    // Normal (0, 0, 1): directional N.L = 0.8, the first point 0.6.
    EXPECT_NEAR(0.4f * (0.8f * 0.9f) * 2 + 0.1f, lit0[0], 1e-6);
    // Flag 0x8 on top of 0x2 adds the first point: 0.72 + 0.18 = 0.9, so red is 0.4 * 0.9 * 2 +
    // 0.1 = 0.82, against 0.676 with the directional light alone.
    EXPECT_NEAR(0.4f * (0.8f * 0.9f + 0.6f * 0.3f) * 2 + 0.1f, lit1[0], 1e-6);
}

}  // namespace
