// The particle vertex classes: stored records and shared texts, register
// maps against what each text reads, and the texts in the interpreter
// against the C++ references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BasePackedBlock.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxAssemblerConversion.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tests/fendrix/support/FdxShaderReference.h"

namespace {

namespace sh = platform::d3d9::shader;

// Lets a unique_ptr own the manager while ending its use through Release, not delete.
struct SManagerRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
};

// Registers each map entry takes at most (0: the entry is never bound).
struct SClass {
    const char* name;
    // Creates a shader of the class for the caller to own.
    std::function<CFdxGeneratedVertexShader*(CFdxManager&)> make;
    // Indexed by the map entry, so its length must equal the map's count and its order must follow
    // the entry enumeration of the class.
    std::vector<uint32_t> counts;
    // How many different texts, and so different blocks, the 288 variants come down to.
    uint32_t texts;
    uint32_t textFlags;  // the flags the texts depend on
    // Whether a variant of these flags reads the entry; null: every entry
    // with a count.
    bool (*present)(uint32_t entry, uint32_t flags) = nullptr;
};

// Tells for the emitter which entries a variant must have bound. The assembling test uses it both
// ways: a present entry needs a register, and an absent one must be marked unused.
bool EmitterPresent(uint32_t entry, uint32_t flags)
{
    const bool world = flags & FdxVsWorldCoordinates;
    switch (entry) {
    case FdxEmitterEntryFog:
        return flags & FdxVsFog;
    case FdxEmitterEntryLight:
    case FdxEmitterEntryLightPoints:
        return flags & FdxVsLighting;
    case FdxEmitterEntryMotion:
    case FdxEmitterEntryAcceleration:
        // World-space variants read neither the motion record nor the acceleration.
        return !world;
    case FdxEmitterEntryTime:
        // A world-space plate has neither spin nor birth.
        return !world || (flags & FdxVsAnimated) || (flags & FdxVsShapeMask) != FdxVsPlate;
    default:
        // The rest are bound in every variant, apart from the None entry, which never gets a
        // register.
        return entry != FdxEmitterEntryNone;
    }
}

// The fog entry stays unbound here even in variants with the fog flag, and the world flag is not
// looked at because both spaces share one text. Only the lighting entries depend on the flags.
bool ClusterPresent(uint32_t entry, uint32_t flags)
{
    if (entry == FdxClusterEntryFog || entry == FdxClusterEntryNone)
        return false;
    if (entry == FdxClusterEntryLight || entry == FdxClusterEntryLightPoints)
        return flags & FdxVsLighting;
    return true;
}

// Only fog and lighting are conditional for the orbiter; its other real entries are bound in every
// variant.
bool OrbiterPresent(uint32_t entry, uint32_t flags)
{
    if (entry == FdxOrbiterEntryFog)
        return flags & FdxVsFog;
    if (entry == FdxOrbiterEntryLight || entry == FdxOrbiterEntryLightPoints)
        return flags & FdxVsLighting;
    return entry != FdxOrbiterEntryNone;
}

// Built once, on the first call, and shared by the tests after that. The emitter must stay first
// and the cluster second, because the conversion test picks them by index.
const std::vector<SClass>& Classes()
{
    // The mask 0x7FF covers all eleven flag bits, so the emitter has a text for each of its 288
    // words. Taking out the world flag brings the cluster to 192, and the trail and the lightning,
    // which depend on fog alone, have two texts each.
    static const std::vector<SClass> classes = {
        {"Emitter", [](CFdxManager& m) { return new CShdVS_Emitter(m); },
         {1, 6, 3, 3, 4, kFdxMaxFrames + 1, 1, 1, 5, 1, 6, 1, 1, 1, 1, 16, 0}, 288, 0x7FF, EmitterPresent},
        {"EmitterCluster", [](CFdxManager& m) { return new CShdVS_EmitterCluster(m); },
         {0, 6, 3, 3, 4, kFdxMaxFrames + 1, 1, 1, 5, 1, 6, 1, 1, 1, 1, 16, 1, kFdxClusterMaxMembers, 0}, 192,
         0x7FF & ~FdxVsWorldCoordinates, ClusterPresent},
        {"Orbiter", [](CFdxManager& m) { return new CShdVS_Orbiter(m); },
         {1, 6, 3, 3, 4, kFdxMaxFrames + 1, 1, 1, 5, 1, 10, 1, 1, 1, 16, 0}, 192,
         FdxVsShapeMask | FdxVsLighting | FdxVsNormalMapping | FdxVsAnimated | FdxVsOptimizedVertex |
             FdxVsWrapPhaseVariance | FdxVsFog, OrbiterPresent},
        {"Trail", [](CFdxManager& m) { return new CShdVS_Trail(m); },
         {0, 3, 4, 1, 1, 4, 1, 2 * kFdxTrailMaxPoints, 16, 0}, 2, FdxVsFog},
        {"Lightning", [](CFdxManager& m) { return new CShdVS_Lightning(m); },
         {0, 3, 4, 1, 1, 1, 2 * kFdxLightningMaxPoints, 16, 0}, 2, FdxVsFog},
    };
    return classes;
}

// Tries all words of eleven flag bits and keeps the valid ones in rising order, the order in which
// the stored records are expected.
std::vector<uint32_t> ValidVertexWords()
{
    std::vector<uint32_t> words;
    for (uint32_t w = 0; w < 2048; ++w) {
        if (IsValidVertexCombination(w))
            words.push_back(w);
    }
    return words;
}

// The host comes first so that it is built before the manager that uses it and destroyed after the
// manager is released.
class FdxVertexShadersTest : public testing::Test {
protected:
    FdxVertexShadersTest() : manager(new CFdxManager(host, 0, 1.0f)) {}
    CFdxRecordingHost host;
    std::unique_ptr<CFdxManager, SManagerRelease> manager;
};

// The returned string keeps the closing NUL, because it is built from the full size and not up to
// the first NUL. An empty block gives an empty string.
std::string Unpack(const SFdxShaderVariant& v)
{
    CBaseMemoryStreamIn stream(v.block, v.blockSize, false, false);
    CBasePackedBlock text(stream);
    if (text.IsEmpty())
        return std::string();
    return std::string(reinterpret_cast<const char*>(text.GetData()), text.GetSize());
}

// Checks sharing in both directions: equal texts must point to one block, and variants that agree
// in the flags their text depends on must point to one block too. The trail's 288 records, for
// example, lead to only two blocks, one with fog and one without.
TEST_F(FdxVertexShadersTest, StoredRecordsAndSharedTexts)
{
    const std::vector<uint32_t> words = ValidVertexWords();
    ASSERT_EQ(288u, words.size());
    for (const SClass& c : Classes()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CFdxGeneratedVertexShader> shader(c.make(*manager));
        ASSERT_EQ(288u, shader->GetVariantCount());
        // Remembers the block first seen for each text.
        std::map<std::string, const uint8_t*> blockOfText;
        // Remembers the block first seen for each value of the flags that matter.
        std::map<uint32_t, const uint8_t*> blockOfKey;
        for (uint32_t i = 0; i < 288; ++i) {
            SFdxShaderVariant v;
            shader->GetVariant(i, v);
            ASSERT_EQ(words[i], v.flags);
            EXPECT_EQ(0x300, v.version);
            EXPECT_EQ(0x78, v.block[8]);
            EXPECT_EQ(0xDA, v.block[9]);
            const std::string text = Unpack(v);
            const uint32_t recorded = uint32_t(v.block[0]) | uint32_t(v.block[1]) << 8 |
                                      uint32_t(v.block[2]) << 16 | uint32_t(v.block[3]) << 24;
            ASSERT_EQ(recorded, text.size());
            EXPECT_EQ('\0', text.back());
            EXPECT_EQ(text.size() - 1, std::strlen(text.c_str()));
            EXPECT_EQ(0u, text.rfind("vs_3_0\n", 0));
            EXPECT_EQ(std::string::npos, text.find("\ndef ")) << "vertex literals live in the table";
            // Equal texts share one block; texts differ only by the flags they depend on.
            auto known = blockOfText.emplace(text, v.block);
            // emplace leaves an existing entry alone, so this compares with the block seen first.
            // For a new text it holds by itself.
            EXPECT_EQ(known.first->second, v.block);
            auto key = blockOfKey.emplace(v.flags & c.textFlags, v.block);
            EXPECT_EQ(key.first->second, v.block) << std::hex << v.flags;
        }
        // Both counts have to come out the same. More texts than keys would mean that a text
        // depends on a flag outside the mask, and fewer would mean that the mask names a flag
        // without effect.
        EXPECT_EQ(c.texts, blockOfText.size());
        EXPECT_EQ(c.texts, shader->GetVariantCount() ? blockOfKey.size() : 0u);
    }
}

// Rebuilds the list of constant registers from the map, the expected counts and the literals, then
// holds it against the program that was assembled. It fails on a wrong count and on two ranges
// that overlap.
TEST_F(FdxVertexShadersTest, EveryVariantAssemblesAndReadsExactlyItsMapAndLiterals)
{
    for (const SClass& c : Classes()) {
        std::unique_ptr<CFdxGeneratedVertexShader> shader(c.make(*manager));
        for (uint32_t w : ValidVertexWords()) {
            SCOPED_TRACE(testing::Message() << c.name << " 0x" << std::hex << w);
            uint32_t literalCount = 0;
            const SFdxShaderConstantDef* literals = nullptr;
            const int32_t handle = shader->GetShader(w, &literalCount, &literals);
            ASSERT_NE(-1, handle);
            const CFdxRecordingHost::SShader& made = host.shaders.at(size_t(handle));
            ASSERT_FALSE(made.tokens.empty());
            const SFdxShaderRegisterMap& map = *shader->GetCurrentRegisterMap();
            // Must hold before the loop, which uses the same index for the map and for counts.
            ASSERT_EQ(c.counts.size(), map.count);
            sh::Program program;
            sh::ShaderError error;
            ASSERT_TRUE(sh::ValidateShader(made.tokens.data(), made.tokens.size(), &program, &error)) << error.message;
            sh::ConstantTable table;
            // Gathers every register given out so far, from map entries and literals alike. insert
            // reports false for a register already there, which is how an overlap is found.
            std::set<uint32_t> taken;
            for (uint32_t e = 0; e < map.count; ++e) {
                // An entry is expected to be unbound when its count is zero or when the class says
                // these flags do not read it. Classes without a present function go by the count
                // alone.
                if (c.counts[e] == 0 || (c.present && !c.present(e, w))) {
                    EXPECT_EQ(kFdxRegisterUnused, map[e]) << "entry " << e;
                    continue;
                }
                ASSERT_NE(kFdxRegisterUnused, map[e]) << "entry " << e;
                table.ranges.push_back({map[e], c.counts[e], true});
                for (uint32_t r = map[e]; r < map[e] + c.counts[e]; ++r)
                    EXPECT_TRUE(taken.insert(r).second) << "register " << r << " twice";
            }
            // Every vertex variant brings literals, since its text holds no def lines. Without
            // them the program would read registers that nobody set.
            ASSERT_GT(literalCount, 0u);
            for (uint32_t l = 0; l < literalCount; ++l) {
                table.ranges.push_back({literals[l].reg, 1, true});
                EXPECT_TRUE(taken.insert(literals[l].reg).second) << "literal register " << int(literals[l].reg);
            }
            EXPECT_TRUE(sh::CheckConstantTable(program, table, &error)) << error.message;
            EXPECT_EQ(made.text.size() + 1, made.length);
        }
    }
    EXPECT_TRUE(host.errors.empty());
}

// Runs a vertex text with the constants placed by its map and literals.
class CVertexRun {
public:
    // Fetches and loads one variant, then sets its literals. A constructor can't use the ASSERT
    // macros, so a failure leaves loaded false; callers assert on it before they bind or run,
    // because the map pointer may still be null.
    CVertexRun(CFdxRecordingHost& host, CFdxGeneratedVertexShader& shader, uint32_t flags)
    {
        uint32_t literalCount = 0;
        const SFdxShaderConstantDef* literals = nullptr;
        const int32_t handle = shader.GetShader(flags, &literalCount, &literals);
        EXPECT_NE(-1, handle);
        if (handle < 0)
            return;
        const std::vector<uint32_t>& tokens = host.shaders.at(size_t(handle)).tokens;
        sh::ShaderError error;
        loaded = interpreter.Load(tokens.data(), tokens.size(), &error);
        EXPECT_TRUE(loaded) << error.message;
        // The shader hands out the map of the variant fetched last, so it is taken right after
        // GetShader.
        map = shader.GetCurrentRegisterMap();
        // Literals are set once and stay in place. Later binds do not overwrite them, because map
        // ranges and literal registers never overlap, as the assembling test checks.
        for (uint32_t l = 0; l < literalCount; ++l) {
            const float v[4] = {literals[l].x, literals[l].y, literals[l].z, literals[l].w};
            interpreter.SetConstants(literals[l].reg, v, 1);
        }
    }
    // Places four floats per register at the base the map gives. Here an unused entry is an error;
    // the Bind functions of the particle scenes skip such entries instead.
    void Bind(uint32_t entry, const float* values, uint32_t registers)
    {
        ASSERT_NE(kFdxRegisterUnused, (*map)[entry]);
        interpreter.SetConstants((*map)[entry], values, registers);
    }
    // Runs one vertex whose whole input is four bytes in a colour. Each call starts with new input
    // and output registers, while constants bound before stay in force. The fog argument says
    // whether the variant has to write a fog output.
    SFdxVertexOutputs Run(const uint8_t bytes[4], bool fog)
    {
        sh::ShaderRegisters io;
        float* colour = interpreter.Input(io, sh::UsageColor, 0);
        EXPECT_NE(nullptr, colour);
        if (colour)
            FdxColourFromBytes(bytes, colour);
        interpreter.Run(io);
        SFdxVertexOutputs out;
        std::memset(&out, 0, sizeof out);
        // Copies one output if the program has it. A missing one is reported and leaves the zeros
        // from the memset.
        auto get = [&](uint8_t usage, float* to) {
            const float* r = interpreter.Output(io, usage, 0);
            EXPECT_NE(nullptr, r) << int(usage);
            if (r)
                std::memcpy(to, r, 4 * sizeof(float));
        };
        get(sh::UsagePosition, out.position);
        get(sh::UsageColor, out.colour);
        get(sh::UsageTexCoord, out.uv);
        const float* f = interpreter.Output(io, sh::UsageFog, 0);
        // Fails in both cases: when a fog variant writes no fog and when a variant without fog
        // does.
        EXPECT_EQ(fog, f != nullptr);
        out.fog = f ? f[0] : 0.0f;
        return out;
    }
    // Stays false when no variant was made or its tokens could not be loaded.
    bool loaded = false;
    sh::ShaderInterpreter& Interpreter() { return interpreter; }
    // Follows the map pointer unchecked, so use it only after loaded has been tested.
    const SFdxShaderRegisterMap& Map() const { return *map; }

private:
    sh::ShaderInterpreter interpreter;
    const SFdxShaderRegisterMap* map = nullptr;
};

// Compares one vertex within 1e-4. The strip references take no flags and may compute fog
// regardless, so fog is compared only when the variant has it.
void ExpectNear(const SFdxVertexOutputs& expected, const SFdxVertexOutputs& actual, bool fog, const char* what)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected.position[i], actual.position[i], 1e-4) << what << " position " << i;
        EXPECT_NEAR(expected.colour[i], actual.colour[i], 1e-4) << what << " colour " << i;
        EXPECT_NEAR(expected.uv[i], actual.uv[i], 1e-4) << what << " uv " << i;
    }
    if (fog) {
        EXPECT_NEAR(expected.fog, actual.fog, 1e-4) << what << " fog";
    }
}

// Uneven values that differ per register.
float Value(uint32_t reg, uint32_t c)
{
    // reg * 4 + c is a different number for each component, so neighbours get unrelated values
    // between -1 and 1 that are the same on each run. Value(0, 0) is sin(0.3), about 0.296.
    return std::sin(float(reg * 4 + c) * 1.37f + 0.3f);
}

// Every channel rises from entry to entry: the step is 0.05 and the uneven part changes by at most
// 0.04 between neighbours. Reading a neighbouring entry or channel therefore gives another colour.
void FillRamp(float (&ramp)[16][4])
{
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            ramp[i][c] = 0.05f * float(i) + 0.1f * float(c) + 0.02f * Value(i, c);
}

void FillRows(float (&rows)[3][4], float (&viewProjection)[4][4])
{
    // A turned camera: rows of a rotation about y then x, with a translation.
    const float a = 0.4f, b = -0.3f;
    // The fourth column is the translation, and its 12 puts the origin at a view depth of 12,
    // which the fade ranges of the particle scenes are chosen around.
    const float r[3][4] = {{std::cos(a), 0, std::sin(a), 1.5f},
                           {std::sin(a) * std::sin(b), std::cos(b), -std::cos(a) * std::sin(b), -0.5f},
                           {-std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b), 12.0f}};
    std::memcpy(rows, r, sizeof r);
    // The last row picks z, so the output w is the view depth. The small terms off the diagonal
    // make a swap of rows and columns visible.
    const float p[4][4] = {{1.2f, 0.1f, 0, 0.2f}, {0, 1.6f, 0.05f, -0.1f}, {0, 0, 1.01f, -0.5f}, {0, 0, 1, 0}};
    std::memcpy(viewProjection, p, sizeof p);
}

// Gives the same points and constants to the program and to FdxTrailReference, then compares every
// segment at ten steps and on both sides.
TEST_F(FdxVertexShadersTest, TrailMatchesTheReferenceOnEverySegmentStepAndSide)
{
    // A point takes two registers, eight floats: the position with the age in w, then the tangent.
    std::vector<float> points(2 * (kFdxTrailMaxPoints + 1) * 4);
    for (uint32_t i = 0; i <= kFdxTrailMaxPoints; ++i) {
        float* p = &points[8 * i];
        // A wavy line with distinct ages and uneven tangents.
        p[0] = 0.3f * float(i) + 0.2f * Value(i, 0);
        p[1] = std::sin(0.5f * float(i));
        p[2] = 0.1f * Value(i, 2);
        p[3] = float(i) / float(kFdxTrailMaxPoints);
        p[4] = 0.15f + 0.1f * Value(i, 4);
        p[5] = 0.25f * std::cos(0.5f * float(i));
        p[6] = 0.1f * Value(i, 6);
        p[7] = 0.0f;
    }
    SFdxTrailInputs in;
    std::memset(&in, 0, sizeof in);
    in.points = reinterpret_cast<const float(*)[4]>(points.data());
    FillRamp(in.ramp);
    FillRows(in.rows, in.viewProjection);
    // The cubic Hermite basis, each row weighted by (t^3, t^2, t, 1): start point, end point,
    // start tangent, end tangent. At t = 0.5 the weights are 0.5, 0.5, 0.125 and -0.125; at t = 0
    // only the start point counts.
    const float basis[4][4] = {{2, -3, 0, 1}, {-2, 3, 0, 0}, {1, -2, 1, 0}, {1, -1, 0, 0}};
    std::memcpy(in.basis, basis, sizeof basis);
    const float mapping[4] = {0.5f, 0.125f, 10.0f, 0};
    const float element[4] = {0.9f, 0.3f, -0.05f, 1.2f};
    // The last two values are reciprocals of the spans given by the first two: 1 / 0.2 = 5 and 1 /
    // (1 - 0.7) = 3.3333. They have to be changed together.
    const float envelope[4] = {0.2f, 0.7f, 5.0f, 3.3333f};
    std::memcpy(in.mapping, mapping, sizeof mapping);
    std::memcpy(in.element, element, sizeof element);
    std::memcpy(in.envelope, envelope, sizeof envelope);
    std::unique_ptr<CShdVS_Trail> shader(new CShdVS_Trail(*manager));
    // Two words are enough, since the trail's text depends on the fog flag alone.
    for (const uint32_t flags : {uint32_t(FdxVsBillboard), uint32_t(FdxVsBillboard | FdxVsFog)}) {
        const bool fog = flags & FdxVsFog;
        CVertexRun run(host, *shader, flags);
        ASSERT_TRUE(run.loaded);
        run.Bind(FdxTrailEntryPoints, points.data(), 2 * kFdxTrailMaxPoints);
        run.Bind(FdxTrailEntryRamp, &in.ramp[0][0], 16);
        run.Bind(FdxTrailEntryViewRows, &in.rows[0][0], 3);
        run.Bind(FdxTrailEntryViewProjection, &in.viewProjection[0][0], 4);
        run.Bind(FdxTrailEntryBasis, &in.basis[0][0], 4);
        run.Bind(FdxTrailEntryMapping, in.mapping, 1);
        run.Bind(FdxTrailEntryElement, in.element, 1);
        run.Bind(FdxTrailEntryEnvelope, in.envelope, 1);
        // The ramp buffer's steps: t bytes of 0, 0.1, ... 0.9.
        const uint8_t steps[10] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
        // Segment k runs from point k to point k + 1, so the last start is two below the point
        // count.
        for (uint32_t k = 0; k + 1 < kFdxTrailMaxPoints; ++k) {
            for (uint8_t t : steps) {
                for (uint8_t side : {uint8_t(0), uint8_t(255)}) {
                    in.bytes[0] = t;
                    // The point index travels in one byte, so it has to stay below 256.
                    in.bytes[1] = uint8_t(k);
                    in.bytes[2] = side;
                    in.bytes[3] = 0;
                    SFdxVertexOutputs expected;
                    FdxTrailReference(in, expected);
                    const std::string what = "segment " + std::to_string(k) + " t " + std::to_string(t) +
                                             " side " + std::to_string(side);
                    ExpectNear(expected, run.Run(in.bytes, fog), fog, what.c_str());
                }
            }
        }
    }
}

// Separates the point lookup from the curve. A byte index reaches the program as a fraction such
// as 7 / 255, and the text has to turn it back into exactly 7 to address the right registers.
TEST_F(FdxVertexShadersTest, TrailPointIndicesSelectEveryPointExactly)
{
    // Point i carries i in every component of its position and age; the
    // identity view and a step of 0 put it straight through.
    std::vector<float> points(2 * kFdxTrailMaxPoints * 4, 0.0f);
    for (uint32_t i = 0; i < kFdxTrailMaxPoints; ++i) {
        points[8 * i + 0] = float(i);
        points[8 * i + 1] = float(i) + 0.25f;
        points[8 * i + 2] = -float(i);
        points[8 * i + 4] = 1.0f;  // tangent along x
    }
    std::unique_ptr<CShdVS_Trail> shader(new CShdVS_Trail(*manager));
    CVertexRun run(host, *shader, FdxVsBillboard);
    ASSERT_TRUE(run.loaded);
    const float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float basis[4][4] = {{2, -3, 0, 1}, {-2, 3, 0, 0}, {1, -2, 1, 0}, {1, -1, 0, 0}};
    // One zero block serves three entries: all 16 rows for the ramp, and its first row for the
    // mapping and the envelope.
    const float zero[16][4] = {};
    const float one[4] = {1, 1, 0, 0};
    run.Bind(FdxTrailEntryPoints, points.data(), 2 * kFdxTrailMaxPoints);
    run.Bind(FdxTrailEntryRamp, &zero[0][0], 16);
    run.Bind(FdxTrailEntryViewRows, &rows[0][0], 3);
    run.Bind(FdxTrailEntryViewProjection, &identity[0][0], 4);
    run.Bind(FdxTrailEntryBasis, &basis[0][0], 4);
    run.Bind(FdxTrailEntryMapping, zero[0], 1);
    run.Bind(FdxTrailEntryElement, one, 1);
    run.Bind(FdxTrailEntryEnvelope, zero[0], 1);
    for (uint32_t k = 0; k + 1 < kFdxTrailMaxPoints; ++k) {
        // Step 0 leaves only the start point of the segment. Side 255 must not move the vertex
        // either, because with the zero constants the strip has no width.
        const uint8_t bytes[4] = {0, uint8_t(k), 255, 0};
        const SFdxVertexOutputs out = run.Run(bytes, false);
        // Exact equality is meant: these integers and quarters have exact floats, so any weight
        // given to the neighbouring point would be seen.
        EXPECT_EQ(float(k), out.position[0]) << k;
        EXPECT_EQ(float(k) + 0.25f, out.position[1]) << k;
        EXPECT_EQ(-float(k), out.position[2]) << k;
    }
}

// Each point is used directly instead of as the start of a curve segment, so the loop covers all
// points and the first byte stays 0.
TEST_F(FdxVertexShadersTest, LightningMatchesTheReferenceOnEveryPointAndSide)
{
    std::vector<float> points(2 * kFdxLightningMaxPoints * 4);
    for (uint32_t i = 0; i < kFdxLightningMaxPoints; ++i) {
        float* p = &points[8 * i];
        p[0] = 0.3f * Value(i, 0);
        p[1] = 10.0f - float(i) * 0.8f;
        p[2] = 0.3f * Value(i, 2);
        p[3] = float(i) / float(kFdxLightningMaxPoints);
        p[4] = 0.25f;
        p[5] = 0.25f * float(i % 4);
        p[6] = 0.0f;
        p[7] = 1.3f - 0.05f * float(i);  // progress runs past both ends
    }
    SFdxLightningInputs in;
    std::memset(&in, 0, sizeof in);
    in.points = reinterpret_cast<const float(*)[4]>(points.data());
    FillRamp(in.ramp);
    FillRows(in.rows, in.viewProjection);
    // Fade start 9.5, end 14: points on both sides of the start.
    const float fade[4] = {-9.5f, 1.0f / 4.5f, 9.5f, 14.0f};
    const float element[4] = {0.8f, 0.4f, -0.05f, 1.2f};
    const float envelope[4] = {0.1f, 0.8f, 10.0f, 5.0f};
    // The constant holds minus the start, one over the length, the start and the end. At depth
    // 11.75 this makes (11.75 - 9.5) / 4.5 = 0.5.
    std::memcpy(in.fade, fade, sizeof fade);
    std::memcpy(in.element, element, sizeof element);
    std::memcpy(in.envelope, envelope, sizeof envelope);
    std::unique_ptr<CShdVS_Lightning> shader(new CShdVS_Lightning(*manager));
    for (const uint32_t flags : {uint32_t(FdxVsBillboard), uint32_t(FdxVsBillboard | FdxVsFog)}) {
        const bool fog = flags & FdxVsFog;
        CVertexRun run(host, *shader, flags);
        ASSERT_TRUE(run.loaded);
        run.Bind(FdxLightningEntryPoints, points.data(), 2 * kFdxLightningMaxPoints);
        run.Bind(FdxLightningEntryRamp, &in.ramp[0][0], 16);
        run.Bind(FdxLightningEntryViewRows, &in.rows[0][0], 3);
        run.Bind(FdxLightningEntryViewProjection, &in.viewProjection[0][0], 4);
        run.Bind(FdxLightningEntryFade, in.fade, 1);
        run.Bind(FdxLightningEntryElement, in.element, 1);
        run.Bind(FdxLightningEntryEnvelope, in.envelope, 1);
        // Counts vertices with a visible alpha. If all or none were visible, one side of the fade
        // start would go untested although every comparison passed.
        int widened = 0;
        for (uint32_t i = 0; i < kFdxLightningMaxPoints; ++i) {
            for (uint8_t side : {uint8_t(0), uint8_t(255)}) {
                in.bytes[0] = 0;
                in.bytes[1] = uint8_t(i);
                in.bytes[2] = side;
                in.bytes[3] = 0;
                SFdxVertexOutputs expected;
                FdxLightningReference(in, expected);
                const std::string what = "point " + std::to_string(i) + " side " + std::to_string(side);
                const SFdxVertexOutputs actual = run.Run(in.bytes, fog);
                ExpectNear(expected, actual, fog, what.c_str());
                // The comparison adds 1 for a visible vertex and 0 otherwise.
                widened += actual.colour[3] > 0.0f;
            }
        }
        // Some points lie beyond the fade start, some before it.
        EXPECT_GT(widened, 0);
        EXPECT_LT(widened, int(2 * kFdxLightningMaxPoints));
    }
}

}  // namespace

namespace {

// Three orbiter particles with uneven values; the second lies before the
// fade start, the third is not born yet without wrapping.
struct SOrbiterParticle {
    // The first four fields feed one vertex; RunParticle decides in which input and format each
    // one arrives.
    float offset[4];
    float cv[4];
    // Each coordinate is -0.5 or 0.5. The compact layout passes on only its sign, so another size
    // would not survive there.
    float corner[2];
    uint8_t bytes[4];  // the entry's colour bytes as stored: c2, c1, c0, c3
    // All three particles use unit vectors here, for example 0.36 + 0.64 = 1.
    float dir[3];
};

// The bytes within each particle all differ, so a program that reads them in the wrong order gives
// a different result.
const SOrbiterParticle kOrbiterParticles[] = {
    {{0.31f, -0.22f, 0.12f, 0.35f}, {0.9f, 0.2f, 0.55f, 0.7f}, {-0.5f, 0.5f}, {200, 31, 97, 140}, {0.6f, 0.0f, 0.8f}},
    {{-0.45f, 0.05f, -0.33f, 0.1f}, {0.1f, 0.8f, 0.3f, 0.25f}, {0.5f, -0.5f}, {12, 250, 180, 77}, {0.0f, -0.6f, 0.8f}},
    {{0.02f, 0.41f, 0.27f, 0.93f}, {0.5f, 0.5f, 0.9f, 0.5f}, {0.5f, 0.5f}, {128, 64, 3, 254}, {0.48f, 0.6f, 0.64f}},
};

// The frame table, ramp, view and the constants the particle programs share.
template <class Inputs>
struct SParticleScene {
    // Owns the frame table that in.frames points to, so it must not be resized after the
    // constructor.
    std::vector<float> frames;
    Inputs in;

    // Clears the inputs and fills what the orbiter and the emitter have in common. A derived scene
    // adds its own fields afterwards, so this memset can't wipe them.
    SParticleScene()
    {
        std::memset(&in, 0, sizeof in);
        // One entry more than the largest frame count, matching the register count listed in
        // Classes and the one bound later.
        frames.resize(4 * (kFdxMaxFrames + 1));
        for (uint32_t f = 0; f <= kFdxMaxFrames; ++f) {
            // Frames lie in a grid of eight columns, each cell 0.125 wide. Frame 13 is column 5 of
            // row 1, so it starts at (0.625, 0.125).
            frames[4 * f + 0] = 0.125f * float(f % 8);
            frames[4 * f + 1] = 0.125f * float(f / 8);
            frames[4 * f + 2] = 0.125f;
            frames[4 * f + 3] = 0.8f + 0.05f * float(f % 5);
        }
        in.frames = reinterpret_cast<const float(*)[4]>(frames.data());
        FillRamp(in.ramp);
        FillRows(in.rows, in.projection);
        const float envelope[4] = {0.2f, 0.7f, 5.0f, 3.3333f};
        const float frameConstant[4] = {5.9999f, 0, 0, 0};
        // Fade from 10.5 to 13: the view puts the particles near 12.
        const float cameraFade[4] = {-10.5f, 1.0f / 2.5f, 10.5f, 13.0f};
        const float time[4] = {0.6f, 2.5f, 1.5f, 0.7f};
        const float alpha[4] = {0.9f, 0.4f, -0.05f, 1.2f};
        const float variance[4] = {0.3f, 0.4f, 0.2f, 0.6f};
        const float fogColour[4] = {0.2f, 0.3f, 0.45f, 0};
        const float light[3][4] = {{0.1f, 0.15f, 0.2f, 0}, {0.8f, 0.7f, 0.5f, 0.35f}, {0.0f, 0.6f, 0.8f, 0.25f}};
        const float points[6][4] = {{1.0f, 0.5f, 12.0f, 0.2f}, {0.5f, 0.2f, 0.1f, 0},
                                    {-1.5f, 1.0f, 11.0f, 0.1f}, {0.1f, 0.6f, 0.2f, 0},
                                    {0.2f, -2.0f, 13.0f, 0.05f}, {0.3f, 0.1f, 0.7f, 0}};
        std::memcpy(in.envelope, envelope, sizeof envelope);
        std::memcpy(in.frameConstant, frameConstant, sizeof frameConstant);
        // Minus the start and one over the length come first here too: at depth 11.75 this makes
        // (11.75 - 10.5) / 2.5 = 0.5.
        std::memcpy(in.cameraFade, cameraFade, sizeof cameraFade);
        std::memcpy(in.time, time, sizeof time);
        std::memcpy(in.alpha, alpha, sizeof alpha);
        std::memcpy(in.variance, variance, sizeof variance);
        std::memcpy(in.fogColour, fogColour, sizeof fogColour);
        std::memcpy(in.light, light, sizeof light);
        std::memcpy(in.points, points, sizeof points);
    }
    // A copy would keep a frames pointer into the vector of the scene it came from, so copying is
    // ruled out.
    SParticleScene(const SParticleScene&) = delete;
    SParticleScene& operator=(const SParticleScene&) = delete;

    // Puts a particle into the inputs of the C++ reference. The program gets the same particle
    // through RunParticle, so both calls must be given the same one.
    void Place(const SOrbiterParticle& p)
    {
        std::memcpy(in.offset, p.offset, sizeof in.offset);
        std::memcpy(in.cv, p.cv, sizeof in.cv);
        std::memcpy(in.corner, p.corner, sizeof in.corner);
        for (int c = 0; c < 4; ++c)
            in.random[c] = p.bytes[c] / 255.0f;  // the full layout: stored order
        std::memcpy(in.dir, p.dir, sizeof in.dir);
    }
};

struct SOrbiterScene : SParticleScene<SFdxOrbiterInputs> {
    // The base constructor has already cleared the inputs and filled the shared part, so only the
    // orbiter's own record and orientation are left to set.
    SOrbiterScene()
    {
        const float record[10][4] = {{0, 0.8f, 0.1f, 0.9f},   {0, 0.25f, 0.5f, 0},   {1.3f, 2.1f, 0.7f, 0},
                                     {1.2f, 0.6f, 0.9f, 0},   {0.2f, -0.1f, 0.3f, 0}, {0.5f, 0.4f, 0.6f, 1},
                                     {0.1f, 2.5f, -0.2f, 0},  {0.3f, 0.2f, 0.1f, 0}, {0.1f, 0.9f, 0.2f, 0},
                                     {0.5f, 0.1f, 0.4f, 0}};
        std::memcpy(in.record, record, sizeof record);
        const float orient[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, -1, 1, -1}, {0, 1, 0, 1}};
        std::memcpy(in.orient, orient, sizeof orient);
    }
};

// Copies the scene into the registers named by the variant's map. The run must have loaded, since
// the map is followed unchecked. The register counts repeat those listed for the orbiter in
// Classes.
void BindOrbiter(CVertexRun& run, const SOrbiterScene& scene)
{
    sh::ShaderInterpreter& interpreter = run.Interpreter();
    const SFdxShaderRegisterMap& map = run.Map();
    const SFdxOrbiterInputs& in = scene.in;
    auto bind = [&](uint32_t entry, const float* v, uint32_t n) {
        // Fog and light entries are missing in some variants. Without this test their marker value
        // would be taken for a register number.
        if (map[entry] != kFdxRegisterUnused)
            interpreter.SetConstants(map[entry], v, n);
    };
    bind(FdxOrbiterEntryFrames, scene.frames.data(), kFdxMaxFrames + 1);
    bind(FdxOrbiterEntryRamp, &in.ramp[0][0], 16);
    bind(FdxOrbiterEntryRecord, &in.record[0][0], 10);
    bind(FdxOrbiterEntryOrientation, &in.orient[0][0], 5);
    bind(FdxOrbiterEntryProjection, &in.projection[0][0], 4);
    bind(FdxOrbiterEntryViewRows, &in.rows[0][0], 3);
    bind(FdxOrbiterEntryEnvelope, in.envelope, 1);
    bind(FdxOrbiterEntryFrameConstant, in.frameConstant, 1);
    bind(FdxOrbiterEntryCameraFade, in.cameraFade, 1);
    bind(FdxOrbiterEntryTime, in.time, 1);
    bind(FdxOrbiterEntryAlpha, in.alpha, 1);
    bind(FdxOrbiterEntryVariance, in.variance, 1);
    bind(FdxOrbiterEntryFog, in.fogColour, 1);
    bind(FdxOrbiterEntryLight, &in.light[0][0], 3);
    bind(FdxOrbiterEntryLightPoints, &in.points[0][0], 6);
}

// Runs one particle vertex through a variant, fed as the chosen layout
// feeds it: full (corner and random numbers as floats) or compact (both as
// colours read the Direct3D way).
SFdxParticleOutputs RunParticle(sh::ShaderInterpreter& interpreter, uint32_t flags, const SOrbiterParticle& p,
                                float index = -1.0f)
{
    // Registers are made anew for each vertex, so nothing is left over from the particle before.
    sh::ShaderRegisters io;
    // Writes an input if the program declares it and reports whether it did. The lambda's own
    // index is the usage index and hides the particle index of the function around it.
    auto put = [&](uint8_t usage, unsigned index, const float* v, int n) {
        float* r = interpreter.Input(io, usage, index);
        if (r) {
            std::memcpy(r, v, sizeof(float) * size_t(n));
        }
        return r != nullptr;
    };
    EXPECT_TRUE(put(sh::UsagePosition, 0, p.offset, 4));
    EXPECT_TRUE(put(sh::UsageColor, 0, p.cv, 4));
    // The result is deliberately not checked: a variant that does not declare the normal input
    // simply goes without it.
    put(sh::UsageNormal, 0, p.dir, 3);
    if (flags & FdxVsOptimizedVertex) {
        float rnd[4];
        // Reading the bytes as a colour changes their order, while Place and the full layout keep
        // the stored order. The compact text has to undo that to agree with them.
        FdxColourFromBytes(p.bytes, rnd);
        EXPECT_TRUE(put(sh::UsageColor, 1, rnd, 4));
        // Corner code bytes (0, 255 for the top, 255 for the right, 0).
        const uint8_t code[4] = {0, uint8_t(p.corner[1] > 0 ? 255 : 0), uint8_t(p.corner[0] > 0 ? 255 : 0), 0};
        float weights[4];
        // Corner (-0.5, 0.5) gives the bytes 0, 255, 0, 0: only the one for the top is set.
        FdxColourFromBytes(code, weights);
        EXPECT_TRUE(put(sh::UsageBlendWeight, 0, weights, 4));
    } else {
        // The full layout gets the same bytes as fractions in stored order, so 200 arrives first
        // as 200 / 255.
        const float rnd[4] = {p.bytes[0] / 255.0f, p.bytes[1] / 255.0f, p.bytes[2] / 255.0f, p.bytes[3] / 255.0f};
        EXPECT_TRUE(put(sh::UsageTexCoord, 0, p.corner, 2));
        EXPECT_TRUE(put(sh::UsageTexCoord, 1, rnd, 4));
    }
    // The default of -1 means that the class has no particle index. Index 0 is a real particle,
    // hence the test for zero or more.
    if (index >= 0.0f) {
        // The cluster's particle index: texture coordinate 2, or 0 in the compact layout.
        const float value[4] = {index, 0, 0, 0};
        EXPECT_TRUE(put(sh::UsageTexCoord, (flags & FdxVsOptimizedVertex) ? 0 : 2, value, 1));
    }
    interpreter.Run(io);
    SFdxParticleOutputs out;
    std::memset(&out, 0, sizeof out);
    // Returns whether the program writes the output. If it doesn't, the zeros from the memset
    // stay.
    auto get = [&](uint8_t usage, unsigned index, float* to) {
        const float* r = interpreter.Output(io, usage, index);
        if (r)
            std::memcpy(to, r, 4 * sizeof(float));
        return r != nullptr;
    };
    EXPECT_TRUE(get(sh::UsagePosition, 0, out.base.position));
    EXPECT_TRUE(get(sh::UsageColor, 0, out.base.colour));
    EXPECT_TRUE(get(sh::UsageTexCoord, 0, out.base.uv));
    // Presence is checked both ways from here on: an output must exist when its flags are set and
    // must be absent when they are not. The second colour serves frame animation and normal
    // mapping, so either flag calls for it.
    EXPECT_EQ(bool(flags & (FdxVsAnimated | FdxVsNormalMapping)), get(sh::UsageColor, 1, out.second));
    const bool nm = flags & FdxVsNormalMapping;
    EXPECT_EQ(nm, get(sh::UsageTexCoord, 1, out.light));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(nm, get(sh::UsageTexCoord, 2 + i, out.points[i]));
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_EQ(nm, get(sh::UsageTexCoord, 5 + c, out.rows[c]));
    EXPECT_EQ(bool(flags & FdxVsFog), get(sh::UsageFog, 0, out.fog));
    return out;
}

// Compares only the outputs that the flags call for, because the others are zero in the actual
// result whatever the reference computed.
void ExpectParticle(const SFdxParticleOutputs& expected, const SFdxParticleOutputs& actual, uint32_t flags)
{
    const double e = 1e-4;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected.base.position[i], actual.base.position[i], e) << "position " << i;
        EXPECT_NEAR(expected.base.colour[i], actual.base.colour[i], e) << "colour " << i;
        EXPECT_NEAR(expected.base.uv[i], actual.base.uv[i], e) << "uv " << i;
    }
    // The second colour has two jobs: its alpha is the blend between two frames, and its other
    // three channels count only with normal mapping.
    if (flags & FdxVsAnimated) {
        EXPECT_NEAR(expected.second[3], actual.second[3], e) << "frame blend";
    }
    if (flags & FdxVsNormalMapping) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(expected.second[c], actual.second[c], e) << "second " << c;
            EXPECT_NEAR(expected.light[c], actual.light[c], e) << "light " << c;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(expected.points[i][c], actual.points[i][c], e) << "point " << i << " " << c;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(expected.rows[c][k], actual.rows[c][k], e) << "row " << c << " " << k;
        }
    }
    if (flags & FdxVsFog) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.fog[c], actual.fog[c], e) << "fog " << c;
        if (flags & FdxVsNormalMapping) {
            // Packed for the pixel variant whose inputs are all taken.
            EXPECT_NEAR(expected.fog[0], actual.light[3], e);
            EXPECT_NEAR(expected.fog[1], actual.points[0][3], e);
            EXPECT_NEAR(expected.fog[2], actual.points[1][3], e);
            EXPECT_NEAR(expected.fog[3], actual.points[2][3], e);
        }
    }
}

// Binds the constants once for each variant and then changes only the vertex inputs, so all three
// particles see the same scene.
TEST_F(FdxVertexShadersTest, OrbiterMatchesTheReferenceForEveryVariant)
{
    SOrbiterScene scene;
    std::unique_ptr<CShdVS_Orbiter> shader(new CShdVS_Orbiter(*manager));
    int collapsed = 0, visible = 0;
    for (uint32_t w : ValidVertexWords()) {
        CVertexRun run(host, *shader, w);
        ASSERT_TRUE(run.loaded);
        BindOrbiter(run, scene);
        sh::ShaderInterpreter& interpreter = run.Interpreter();
        for (const SOrbiterParticle& p : kOrbiterParticles) {
            SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << w << " particle " << std::dec
                                            << (&p - kOrbiterParticles));
            // Has to come before the reference call, which reads the particle from the scene's
            // inputs.
            scene.Place(p);
            SFdxParticleOutputs expected;
            FdxOrbiterReference(w, scene.in, expected);
            const SFdxParticleOutputs actual = RunParticle(interpreter, w, p);
            ExpectParticle(expected, actual, w);
            (expected.base.colour[3] > 0.0f ? visible : collapsed)++;
        }
    }
    // The table reaches both sides of the fade start and of the birth.
    EXPECT_GT(visible, 0);
    // Without both counts, a table whose particles were all hidden, or all visible, would pass
    // while testing only one branch.
    EXPECT_GT(collapsed, 0);
    EXPECT_TRUE(host.errors.empty());
}

// Runs each word without the compact flag and then with it added, and takes the full result as the
// expected one. The reference is not called, so the particle need not be placed in the scene.
TEST_F(FdxVertexShadersTest, OrbiterCompactAndFullLayoutsGiveEqualOutputs)
{
    SOrbiterScene scene;
    std::unique_ptr<CShdVS_Orbiter> shader(new CShdVS_Orbiter(*manager));
    for (uint32_t w : ValidVertexWords()) {
        if (w & FdxVsOptimizedVertex)
            continue;
        SFdxParticleOutputs outputs[2];
        for (int compact = 0; compact < 2; ++compact) {
            const uint32_t flags = w | (compact ? FdxVsOptimizedVertex : 0u);
            CVertexRun run(host, *shader, flags);
            ASSERT_TRUE(run.loaded);
            BindOrbiter(run, scene);
            // The same flags go to the run and to the feeding, because the layout of the inputs
            // has to fit the text.
            outputs[compact] = RunParticle(run.Interpreter(), flags, kOrbiterParticles[0]);
        }
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << w);
        ExpectParticle(outputs[0], outputs[1], w);
    }
}

}  // namespace

namespace {

// Adds the emitter's motion record, acceleration and orientation to the shared particle scene.
struct SEmitterScene : SParticleScene<SFdxEmitterInputs> {
    SEmitterScene()
    {
        // life variance, birth spread, time offset, time scale; direction
        // offset, speed; radii, shell; spread, speed variance; -, stop; swirl.
        const float motion[6][4] = {{0.3f, 0.7f, 0.05f, 0.9f},  {0.1f, 0.6f, -0.2f, 2.0f}, {0.8f, 0.5f, 0.6f, 0.4f},
                                    {0.7f, 0.9f, 0.5f, 0.3f},   {0, 0, 0, 1.1f},           {0.4f, 2.5f, 0.3f, 0.2f}};
        std::memcpy(in.motion, motion, sizeof motion);
        // The fourth component is the deceleration along the particle's own direction, apart from
        // the acceleration vector in the first three.
        const float accel[4] = {0.0f, -0.6f, 0.2f, 0.35f};
        std::memcpy(in.accel, accel, sizeof accel);
        const float c = std::cos(0.5f), s = std::sin(0.5f);
        // The first three rows are a turn by 0.5 radians about z, so reading the rows as columns
        // would turn the other way and show.
        const float orient[5][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {1, -1, -1, 1}, {0, 1, 1, 0}};
        std::memcpy(in.orient, orient, sizeof orient);
    }
};

// Also serves the cluster, whose map is indexed here with the emitter's entry numbers. That holds
// only while both enumerations agree on these entries, with the cluster's own two placed after
// them.
void BindEmitter(CVertexRun& run, const SEmitterScene& scene)
{
    sh::ShaderInterpreter& interpreter = run.Interpreter();
    const SFdxShaderRegisterMap& map = run.Map();
    const SFdxEmitterInputs& in = scene.in;
    auto bind = [&](uint32_t entry, const float* v, uint32_t n) {
        // Skips what the variant does not read, such as the motion record in world space or the
        // cluster's fog.
        if (map[entry] != kFdxRegisterUnused)
            interpreter.SetConstants(map[entry], v, n);
    };
    bind(FdxEmitterEntryFrames, scene.frames.data(), kFdxMaxFrames + 1);
    bind(FdxEmitterEntryRamp, &in.ramp[0][0], 16);
    bind(FdxEmitterEntryMotion, &in.motion[0][0], 6);
    bind(FdxEmitterEntryAcceleration, in.accel, 1);
    bind(FdxEmitterEntryOrientation, &in.orient[0][0], 5);
    bind(FdxEmitterEntryProjection, &in.projection[0][0], 4);
    bind(FdxEmitterEntryViewRows, &in.rows[0][0], 3);
    bind(FdxEmitterEntryEnvelope, in.envelope, 1);
    bind(FdxEmitterEntryFrameConstant, in.frameConstant, 1);
    bind(FdxEmitterEntryCameraFade, in.cameraFade, 1);
    bind(FdxEmitterEntryTime, in.time, 1);
    bind(FdxEmitterEntryAlpha, in.alpha, 1);
    bind(FdxEmitterEntryVariance, in.variance, 1);
    bind(FdxEmitterEntryFog, in.fogColour, 1);
    bind(FdxEmitterEntryLight, &in.light[0][0], 3);
    bind(FdxEmitterEntryLightPoints, &in.points[0][0], 6);
}

// Covers local and world space alike. World variants ignore the motion and acceleration set in the
// scene, and the reference is given the same flags so that it does too.
TEST_F(FdxVertexShadersTest, EmitterMatchesTheReferenceForEveryVariant)
{
    SEmitterScene scene;
    std::unique_ptr<CShdVS_Emitter> shader(new CShdVS_Emitter(*manager));
    int collapsed = 0, visible = 0;
    for (uint32_t w : ValidVertexWords()) {
        CVertexRun run(host, *shader, w);
        ASSERT_TRUE(run.loaded);
        BindEmitter(run, scene);
        for (const SOrbiterParticle& p : kOrbiterParticles) {
            SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << w << " particle " << std::dec
                                            << (&p - kOrbiterParticles));
            scene.Place(p);
            SFdxParticleOutputs expected;
            FdxEmitterReference(w, scene.in, expected);
            const SFdxParticleOutputs actual = RunParticle(run.Interpreter(), w, p);
            ExpectParticle(expected, actual, w);
            (expected.base.colour[3] > 0.0f ? visible : collapsed)++;
        }
    }
    EXPECT_GT(visible, 0);
    EXPECT_GT(collapsed, 0);
    EXPECT_TRUE(host.errors.empty());
}

// The layout must not affect the result: both ways of feeding one particle have to meet within the
// usual tolerance, whatever the other flags are.
TEST_F(FdxVertexShadersTest, EmitterCompactAndFullLayoutsGiveEqualOutputs)
{
    SEmitterScene scene;
    std::unique_ptr<CShdVS_Emitter> shader(new CShdVS_Emitter(*manager));
    for (uint32_t w : ValidVertexWords()) {
        if (w & FdxVsOptimizedVertex)
            continue;
        SFdxParticleOutputs outputs[2];
        for (int compact = 0; compact < 2; ++compact) {
            const uint32_t flags = w | (compact ? FdxVsOptimizedVertex : 0u);
            CVertexRun run(host, *shader, flags);
            ASSERT_TRUE(run.loaded);
            BindEmitter(run, scene);
            outputs[compact] = RunParticle(run.Interpreter(), flags, kOrbiterParticles[0]);
        }
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << w);
        ExpectParticle(outputs[0], outputs[1], w);
    }
}

// A plain scene for the life and motion cases: identity view, the ramp's
// red channel equal to the life fraction, no variances.
struct SPlainEmitter {
    SEmitterScene scene;
    std::unique_ptr<CShdVS_Emitter> shader;
    // The stored particle that Run places and feeds. Tests change this one, since Run overwrites
    // the particle fields of the scene each time.
    SOrbiterParticle particle{{0.2f, 0.1f, -0.3f, 0.5f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f},
                              {128, 128, 128, 128}, {0.0f, 0.0f, 1.0f}};

    // Starts from the full emitter scene and switches off what would disturb a hand calculation,
    // so any field not named here keeps the scene's value.
    explicit SPlainEmitter(CFdxManager& manager) : shader(new CShdVS_Emitter(manager))
    {
        SFdxEmitterInputs& in = scene.in;
        for (int i = 0; i < 16; ++i) {
            // Entry i holds i / 15, so blending neighbours gives back the life fraction: 0.5 lies
            // midway between entries 7 and 8, and (7 + 8) / 2 / 15 = 0.5.
            in.ramp[i][0] = float(i) / 15.0f;
            in.ramp[i][1] = 0.0f;
            in.ramp[i][2] = 0.0f;
            in.ramp[i][3] = 1.0f;
        }
        std::memset(in.variance, 0, sizeof in.variance);
        std::memset(in.motion, 0, sizeof in.motion);
        in.motion[0][1] = 0.95f;  // birth spread
        in.motion[0][3] = 1.0f;   // time scale
        // A stop time close to the largest float, so the motion never stops unless a test sets its
        // own.
        in.motion[4][3] = 3.4e38f;
        in.motion[3][0] = in.motion[3][1] = in.motion[3][2] = 1.0f;  // spread: d = n
        // No turn, only a depth of 20, so with the identity projection the output position is the
        // particle's own position with 20 added to z.
        const float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 20}};
        std::memcpy(in.rows, rows, sizeof rows);
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        std::memcpy(in.projection, identity, sizeof identity);
        // Fade from depth 1 to 2. Particles near depth 20 are far past its end.
        const float fade[4] = {-1.0f, 1.0f, 1.0f, 2.0f};
        std::memcpy(in.cameraFade, fade, sizeof fade);
        const float alpha[4] = {1, 1, 0, 1};
        std::memcpy(in.alpha, alpha, sizeof alpha);
        std::memset(in.envelope, 0, sizeof in.envelope);
        // A life length of 1 makes the age equal to the life fraction.
        in.time[2] = 1.0f;
    }
    // Checks every run against the reference before it returns the program's outputs, so the tests
    // built on it need to add only the values they work out by hand.
    SFdxParticleOutputs Run(CFdxRecordingHost& host, uint32_t flags)
    {
        CVertexRun run(host, *shader, flags);
        EXPECT_TRUE(run.loaded);
        BindEmitter(run, scene);
        SFdxParticleOutputs expected;
        scene.Place(particle);
        FdxEmitterReference(flags, scene.in, expected);
        const SFdxParticleOutputs out = RunParticle(run.Interpreter(), flags, particle);
        ExpectParticle(expected, out, flags);
        return out;
    }
};

// Reads the life fraction from the red channel. Without wrapping, life is 0 until phase 0.475 and
// then covers the remaining 0.525. With wrapping, the birth offset is added to the phase and the
// whole part dropped: 0.6 + 0.475 = 1.075 gives 0.075.
TEST_F(FdxVertexShadersTest, EmitterBirthWaitsForItsPhaseUnlessItWraps)
{
    SPlainEmitter plain(*manager);
    // Birth value 0.5 with spread 0.95: born at phase 0.475.
    struct Case {
        float phase;
        uint32_t flags;
        float life;  // the red channel: the life fraction
    };
    // 0.125 / 0.525, about 0.238.
    const float after = (0.6f - 0.475f) / (1.0f - 0.475f);
    const Case cases[] = {
        {0.0f, FdxVsBillboard, 0.0f},
        {0.47f, FdxVsBillboard, 0.0f},
        {0.6f, FdxVsBillboard, after},
        {0.99f, FdxVsBillboard, (0.99f - 0.475f) / 0.525f},
        {0.0f, FdxVsBillboard | FdxVsWrapPhaseVariance, 0.475f},
        {0.3f, FdxVsBillboard | FdxVsWrapPhaseVariance, 0.775f},
        {0.6f, FdxVsBillboard | FdxVsWrapPhaseVariance, 0.075f},
    };
    for (const Case& c : cases) {
        plain.scene.in.time[0] = c.phase;
        const SFdxParticleOutputs out = plain.Run(host, c.flags);
        EXPECT_NEAR(c.life, out.base.colour[0], 1e-5) << "phase " << c.phase << " flags 0x" << std::hex << c.flags;
    }
}

// Follows one particle through four ages and compares positions with each other, so the starting
// point and the depth of the view cancel out.
TEST_F(FdxVertexShadersTest, EmitterMotionAlongItsDirectionStopsWhileAccelerationGoesOn)
{
    SPlainEmitter plain(*manager);
    SFdxEmitterInputs& in = plain.scene.in;
    in.motion[0][1] = 0.0f;    // born at once
    in.motion[1][3] = 3.0f;    // speed v
    in.accel[3] = 1.5f;        // deceleration w: stops at v / (2 w) = 1
    // The stop time is a constant of its own and is not worked out by the program, so it has to
    // match the speed and deceleration set above.
    in.motion[4][3] = 1.0f;
    in.accel[0] = 0.5f;        // acceleration along x only
    in.accel[1] = in.accel[2] = 0.0f;
    in.time[2] = 4.0f;         // L: t = 4 u
    // Birth is at once, so the life fraction equals the phase and the age is four times it.
    auto positionAt = [&](float phase) {
        in.time[0] = phase;
        const SFdxParticleOutputs out = plain.Run(host, FdxVsSplint);
        return std::vector<float>(out.base.position, out.base.position + 3);
    };
    // n = (0, 0, 1): before the stop z grows, after it only x (by 0.5 t^2) does.
    const std::vector<float> early = positionAt(0.125f);  // t = 0.5
    const std::vector<float> stopped = positionAt(0.25f);  // t = 1
    const std::vector<float> later = positionAt(0.5f);     // t = 2
    const std::vector<float> latest = positionAt(0.75f);   // t = 3
    EXPECT_LT(early[2], stopped[2]);
    EXPECT_NEAR(stopped[2], later[2], 1e-5);
    EXPECT_NEAR(stopped[2], latest[2], 1e-5);
    // Between t = 1 and t = 2 the acceleration adds 0.5 * (4 - 1) = 1.5 along x, and from 2 to 3
    // another 2.5.
    EXPECT_NEAR(0.5f * (4.0f - 1.0f), later[0] - stopped[0], 1e-4);
    EXPECT_NEAR(0.5f * (9.0f - 4.0f), latest[0] - later[0], 1e-4);
}

// A ring that only grows or a column that only rises has no spread: its
// particles move along the offset alone, in every shape.
TEST_F(FdxVertexShadersTest, EmitterWithoutSpreadMovesAlongItsOffset)
{
    SPlainEmitter plain(*manager);
    SFdxEmitterInputs& in = plain.scene.in;
    in.motion[0][1] = 0.0f;  // born at once
    // Replaces the spread of 1 from the plain scene, so the particle's own normal no longer adds
    // to the direction.
    in.motion[3][0] = in.motion[3][1] = in.motion[3][2] = 0.0f;
    in.motion[1][0] = 0.0f;
    in.motion[1][1] = 1.0f;  // offset: straight up
    in.motion[1][2] = 0.0f;
    in.motion[1][3] = 2.0f;  // speed
    in.motion[5][0] = 0.5f;  // a swirl radius
    in.time[2] = 4.0f;
    for (uint32_t flags : {uint32_t(FdxVsBillboard), uint32_t(FdxVsSplint), uint32_t(FdxVsBillboard | FdxVsLighting)}) {
        // Phase 0 matters because the particle has not moved yet and there is no path to take a
        // direction from.
        for (float phase : {0.0f, 0.125f, 0.25f}) {
            in.time[0] = phase;
            // Run compares with the reference, which moves along the offset.
            const SFdxParticleOutputs out = plain.Run(host, flags);
            // Normalising a vector of length zero would leave infinities or NaN in the position.
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(std::isfinite(out.base.position[j]))
                    << "flags 0x" << std::hex << flags << " phase " << phase << " component " << j;
        }
    }
}

// Two edge cases in one scene: a particle nearer than the fade start, and a life fraction past its
// end.
TEST_F(FdxVertexShadersTest, EmitterParticleBeforeTheFadeStartCollapsesAndLifeOneReadsTheLastEntry)
{
    SPlainEmitter plain(*manager);
    SFdxEmitterInputs& in = plain.scene.in;
    // The view puts the particle near z = 20; a fade start at 30 is beyond it.
    const float fade[4] = {-30.0f, 0.5f, 30.0f, 32.0f};
    std::memcpy(in.cameraFade, fade, sizeof fade);
    in.time[0] = 0.9f;
    // Collects the position of each corner. A collapsed particle has all four in one point, so its
    // quad covers no pixels.
    std::vector<std::vector<float>> corners;
    for (const float cx : {-0.5f, 0.5f}) {
        for (const float cy : {-0.5f, 0.5f}) {
            plain.particle.corner[0] = cx;
            plain.particle.corner[1] = cy;
            const SFdxParticleOutputs out = plain.Run(host, FdxVsBillboard);
            corners.emplace_back(out.base.position, out.base.position + 4);
            EXPECT_EQ(0.0f, out.base.colour[3]);
        }
    }
    for (const std::vector<float>& c : corners)
        EXPECT_EQ(corners[0], c);
    // Life fraction 1: entry 15 for both neighbours.
    std::memcpy(in.cameraFade, (const float[4]){-1.0f, 1.0f, 1.0f, 2.0f}, sizeof in.cameraFade);
    in.motion[0][0] = 5.0f;  // life variance pushes the fraction past 1
    // Replaces the 1.0 of the last entry. The exact 0.625 can come out only if both neighbours of
    // the blend are entry 15; the step to entry 16 would leave the ramp.
    in.ramp[15][0] = 0.625f;
    const SFdxParticleOutputs out = plain.Run(host, FdxVsBillboard | FdxVsWrapPhaseVariance);
    EXPECT_EQ(0.625f, out.base.colour[0]);
}

}  // namespace

namespace {

// An emitter scene plus the table of members, each an offset with a phase in the fourth component.
struct SClusterScene {
    SEmitterScene emitter;
    std::vector<float> members;
    // One over the particles per member, so index times scale, rounded down, is the member: 300 /
    // 7 is 42.86, member 42. The float nearest to 1/7 lies slightly above it, so 693 / 7 does not
    // fall below 99.
    float memberScale = 1.0f / 7.0f;

    SClusterScene()
    {
        members.resize(4 * kFdxClusterMaxMembers);
        for (uint32_t m = 0; m < kFdxClusterMaxMembers; ++m) {
            members[4 * m + 0] = 0.5f * Value(m, 0);
            members[4 * m + 1] = 0.4f * Value(m, 1);
            members[4 * m + 2] = 0.6f * Value(m, 2);
            // 37 and 100 share no factor, so a hundred members in a row all get different phases.
            // Member 3 has 0.11 and member 4 has 0.48.
            members[4 * m + 3] = float((m * 37) % 100) / 100.0f;
        }
    }
    // Binds the emitter's part first, then the two entries that only the cluster has. Those are
    // bound in every variant, so there is no test for an unused entry.
    void Bind(CVertexRun& run) const
    {
        BindEmitter(run, emitter);
        sh::ShaderInterpreter& interpreter = run.Interpreter();
        const SFdxShaderRegisterMap& map = run.Map();
        const float scale[4] = {memberScale, 0, 0, 0};
        interpreter.SetConstants(map[FdxClusterEntryMemberScale], scale, 1);
        interpreter.SetConstants(map[FdxClusterEntryMembers], members.data(), kFdxClusterMaxMembers);
    }
};

// Picks indices on both sides of a change of member, where a rounding error would choose the wrong
// one: 6 is still member 0 and 7 is already member 1.
TEST_F(FdxVertexShadersTest, ClusterMatchesTheReferenceForEveryVariantAndMember)
{
    SClusterScene scene;
    std::unique_ptr<CShdVS_EmitterCluster> shader(new CShdVS_EmitterCluster(*manager));
    // Indices at the first and last particles of members 0, 1, 42 and 99.
    const float indices[] = {0.0f, 6.0f, 7.0f, 300.0f, 693.0f, 699.0f};
    for (uint32_t w : ValidVertexWords()) {
        CVertexRun run(host, *shader, w);
        ASSERT_TRUE(run.loaded);
        scene.Bind(run);
        for (size_t k = 0; k < sizeof indices / sizeof indices[0]; ++k) {
            // Goes through the three particles in turn, so each one meets two of the six indices.
            const SOrbiterParticle& p = kOrbiterParticles[k % 3];
            SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << w << " index " << std::dec << indices[k]);
            scene.emitter.Place(p);
            SFdxParticleOutputs expected;
            FdxClusterReference(w, scene.emitter.in, reinterpret_cast<const float(*)[4]>(scene.members.data()),
                                scene.memberScale, indices[k], expected);
            ExpectParticle(expected, RunParticle(run.Interpreter(), w, p, indices[k]), w);
        }
    }
    EXPECT_TRUE(host.errors.empty());
}

// Runs one particle in two members that differ by 1 in x, then checks that the difference reaches
// the output unchanged and that both spaces use one block.
TEST_F(FdxVertexShadersTest, ClusterMembersMoveTheirParticlesAndBothSpacesShareOneText)
{
    SClusterScene scene;
    std::unique_ptr<CShdVS_EmitterCluster> shader(new CShdVS_EmitterCluster(*manager));
    // One particle in members 3 and 4: placed apart by exactly the members'
    // offset when both have the same phase.
    scene.members[4 * 4 + 3] = scene.members[4 * 3 + 3];
    scene.members[4 * 4 + 0] = scene.members[4 * 3 + 0] + 1.0f;
    scene.members[4 * 4 + 1] = scene.members[4 * 3 + 1];
    scene.members[4 * 4 + 2] = scene.members[4 * 3 + 2];
    const SOrbiterParticle& p = kOrbiterParticles[0];
    scene.emitter.Place(p);
    // Without a turn in the view and with an identity projection, a member's offset shows directly
    // in the output position.
    const float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 20}};
    std::memcpy(scene.emitter.in.rows, rows, sizeof rows);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(scene.emitter.in.projection, identity, sizeof identity);
    for (const uint32_t flags : {uint32_t(FdxVsSplint), uint32_t(FdxVsSplint | FdxVsWorldCoordinates)}) {
        CVertexRun run(host, *shader, flags);
        ASSERT_TRUE(run.loaded);
        scene.Bind(run);
        // Indices 23 and 30 are the third particle of members 3 and 4: 23 / 7 is 3.29 and 30 / 7
        // is 4.29.
        const SFdxParticleOutputs a = RunParticle(run.Interpreter(), flags, p, 3 * 7 + 2);
        const SFdxParticleOutputs b = RunParticle(run.Interpreter(), flags, p, 4 * 7 + 2);
        EXPECT_NEAR(1.0f, b.base.position[0] - a.base.position[0], 1e-5);
        EXPECT_NEAR(a.base.position[1], b.base.position[1], 1e-5);
        EXPECT_NEAR(a.base.position[2], b.base.position[2], 1e-5);
    }
    SFdxShaderVariant local, world;
    shader->FindVariant(0x300, FdxVsSplint, local);
    shader->FindVariant(0x300, FdxVsSplint | FdxVsWorldCoordinates, world);
    // Compares the pointers, not the contents, so equal texts stored twice would fail.
    EXPECT_EQ(local.block, world.block);
}

// Every constant register the emitter's and the cluster's programs read,
// directly or as the base of a relative read, and every literal register
// they are given, read the same way by a text of each converted route.
TEST_F(FdxVertexShadersTest, EmitterAndClusterConstantsConvertOnTheArbAndGlslRoutes)
{
    // The character before c must not be a letter, digit or underscore, so a c inside a longer
    // name is not taken for a register. The number is the second group.
    const std::regex direct(R"((^|[^A-Za-z0-9_])c([0-9]+))");
    // Finds reads such as c[a0.x + 12] and captures the base 12, which the direct pattern misses
    // because no digit follows the c.
    const std::regex relative(R"(c\[a0\.[xyzw] \+ ([0-9]+)\])");
    for (const SClass& c : {Classes()[0], Classes()[1]}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CFdxGeneratedVertexShader> shader(c.make(*manager));
        // Both sets gather registers over all variants of the class, so one short text can stand
        // for every read.
        std::set<uint32_t> directReads;
        std::set<uint32_t> relativeBases;
        for (uint32_t i = 0; i < shader->GetVariantCount(); ++i) {
            SFdxShaderVariant v;
            shader->GetVariant(i, v);
            // Literal registers are added from the table, since the texts do not define them.
            for (uint32_t l = 0; l < v.constantCount; ++l)
                directReads.insert(v.constants[l].reg);
            std::istringstream lines(Unpack(v));
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("//", 0) == 0)
                    continue;
                for (std::sregex_iterator m(line.begin(), line.end(), direct), end; m != end; ++m)
                    directReads.insert(uint32_t(std::stoul((*m)[2])));
                for (std::sregex_iterator m(line.begin(), line.end(), relative), end; m != end; ++m)
                    relativeBases.insert(uint32_t(std::stoul((*m)[1])));
            }
        }
        ASSERT_FALSE(relativeBases.empty());
        // The set is sorted, so its last element is the highest register read.
        EXPECT_GE(*directReads.rbegin(), 100u) << "beyond the 96 constants of the older targets";
        std::string body;
        // One add per register keeps each read separate, so every register passes through the
        // conversion once.
        for (uint32_t reg : directReads)
            body += "add r0, r0, c" + std::to_string(reg) + "\n";
        for (uint32_t base : relativeBases)
            body += "add r0, r0, c" + std::to_string(base) + "[a0.x]\n";
        // The address register must be loaded before a relative read. vs_1_1 does this with mov,
        // whereas vs_2_0 needs mova, so the two texts differ in their heads and share the body.
        const std::string arb = "vs_1_1\nmov a0.x, r1.x\n" + body;
        const CFdxAssemblerConversionOGL_ARB_VP10 arbConversion(arb.c_str());
        EXPECT_TRUE(arbConversion.Succeeded()) << arb;
        const std::string glsl = "vs_2_0\nmova a0.x, r1.x\n" + body;
        const CFdxAssemblerConversionOGL_GLSL glslConversion(glsl.c_str(), true, nullptr, 0);
        EXPECT_TRUE(glslConversion.Succeeded()) << glsl;
        for (uint32_t base : relativeBases) {
            // The closing bracket is part of the search, so base 12 is not found inside +120].
            const std::string index = "+" + std::to_string(base) + "]";
            EXPECT_NE(std::string::npos, arbConversion.GetOutput().find("c[A0.x" + index)) << base;
            EXPECT_NE(std::string::npos, glslConversion.GetOutput().find("globalConstTable[A0.x" + index)) << base;
        }
    }
}

}  // namespace

namespace {

// Works on the static tables directly, without a manager. It counts distinct block pointers per
// class and then over all classes.
TEST(FdxShaderClasses, AllClassesTogetherHoldTheirDistinctTexts)
{
    struct Case {
        const char* name;
        const SFdxShaderClassTable& table;
        uint32_t texts;
    };
    const Case cases[] = {
        {"CShdVS_Emitter", kFdxTable_CShdVS_Emitter, 288},
        {"CShdVS_Orbiter", kFdxTable_CShdVS_Orbiter, 192},
        {"CShdVS_EmitterCluster", kFdxTable_CShdVS_EmitterCluster, 192},
        {"CShdVS_Trail", kFdxTable_CShdVS_Trail, 2},
        {"CShdVS_Lightning", kFdxTable_CShdVS_Lightning, 2},
        {"CShdPS_PtlStandard", kFdxTable_CShdPS_PtlStandard, 20},
        {"CShdPS_PtlAdd", kFdxTable_CShdPS_PtlAdd, 20},
        {"CShdPS_PtlMultiply", kFdxTable_CShdPS_PtlMultiply, 20},
    };
    std::set<const uint8_t*> all;
    for (const Case& c : cases) {
        std::set<const uint8_t*> blocks;
        for (uint32_t i = 0; i < c.table.variantCount; ++i)
            blocks.insert(c.table.variants[i].block);
        EXPECT_EQ(c.texts, blocks.size()) << c.name;
        // The table records its own text count, which has to agree with the blocks actually
        // pointed to.
        EXPECT_EQ(c.texts, c.table.textCount) << c.name;
        all.insert(blocks.begin(), blocks.end());
        // Prints a summary for the log; the outcome of the test does not depend on it.
        std::printf("%-22s %3u variants, %3zu texts\n", c.name, c.table.variantCount, blocks.size());
    }
    // 288 + 192 + 192 + 2 + 2 + 3 * 20 = 736. The total equals the sum of the classes, so no block
    // is shared between two of them.
    EXPECT_EQ(736u, all.size());
}

}  // namespace
