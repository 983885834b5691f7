/*
 * Checks how a light scene section is read, how light parameters vary over time and how instances
 * become spot lights. The reading tests turn a scene record into bytes and read it back for one
 * chosen set. Environments are kept for each stored set, but a light map block is parsed for the
 * current set alone, and an instance stays when its parameter belongs to that set. The evaluation
 * tests build parameters by hand against an empty scene. The list test needs a display and a view,
 * because its lights go into a scene list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspView.h"
#include "scene/ScnList.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/ThreadCount.h"
#include "tools/visual/ToolLightScene.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"

namespace {

using Tools::SLightEnvironmentRecord;
using Tools::SLightInstanceRecord;
using Tools::SLightMapBlockRecord;
using Tools::SLightParameterRecord;
using Tools::SLightSceneRecord;
using Visual::CLightParameter;
using Visual::CLightScene;
using Visual::SLightEnvironment;

// Written behind the section and read back afterwards. A reader that takes one byte too many or
// too few gets a different value.
constexpr uint32_t kMarker = 0x5EC7104Bu;

// The section, then a marker standing for the next section.
std::vector<uint8_t> SectionThenMarker(const SLightSceneRecord& scene, bool swap = false)
{
    std::vector<uint8_t> bytes = Tools::LightSceneBytes(scene, swap);
    for (int i = 0; i < 4; ++i) {
        // The loop writes the lowest byte first, so the value is swapped beforehand for a swapped
        // stream. The bytes are 4B 10 C7 5E without swap and 5E C7 10 4B with it, and both read
        // back as kMarker.
        const uint32_t marker = swap ? __builtin_bswap32(kMarker) : kMarker;
        bytes.push_back(uint8_t(marker >> (8 * i)));
    }
    return bytes;
}

SLightEnvironmentRecord Environment(uint8_t slot, float base)
{
    SLightEnvironmentRecord environment;
    environment.slot = slot;
    for (int c = 0; c < 7; ++c) {
        for (int k = 0; k < 3; ++k) {
            // Values follow from base, row and component, so a test can state what it expects.
            // With base 0.5, colour 2 component 1 is 0.5 + 0.2 + 0.01 = 0.71, and vector 2
            // component 2 is 5 + 2 - 2 = 5.
            environment.colours[c][k] = base + 0.1f * float(c) + 0.01f * float(k);
            environment.vectors[c][k] = base * 10.0f + float(c) - float(k);
        }
    }
    for (int t = 0; t < 5; ++t)
        environment.textureNames[t] = "env_" + std::to_string(slot) + "_" + std::to_string(t);
    // Differs from the default of 1, so a stored environment can be told from one left at its
    // defaults.
    environment.flags = 2;
    return environment;
}

SLightMapBlockRecord Block(uint8_t version, std::initializer_list<uint32_t> ids)
{
    SLightMapBlockRecord block;
    block.version = version;
    for (uint32_t id : ids) {
        Tools::SLightMapRecord entry;
        entry.id = id;
        entry.minimum[0] = float(id);
        entry.maximum[0] = float(id) + 4.0f;
        entry.image = Tools::LightMapRecordImage(8, 4, id);
        block.entries.push_back(entry);
    }
    return block;
}

// One processor means that a set whose block was read has exactly one worker. Scenes are local to
// the test bodies, so they are destroyed before TearDown counts the threads.
class LightSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Visual::CLightMaps::SetProcessorCountSource([] { return 1; });
        threadsBefore_ = testsupport::BaselineThreadCount();
    }
    void TearDown() override
    {
        EXPECT_TRUE(testsupport::WaitForThreadCount(threadsBefore_)) << "every worker's thread ends";
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
    }

    // Reads the section; marker tells whether the stream then stood at the
    // next section.
    std::unique_ptr<CLightScene> Read(const std::vector<uint8_t>& bytes, int32_t set, bool* marker = nullptr,
                                      bool swap = false)
    {
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swap);
        auto scene = std::make_unique<CLightScene>(stream, set);
        uint32_t next = 0;
        // This also runs after a failed scene, where the stream position means nothing; the tests
        // that expect failure do not look at the marker.
        const bool read = BaseReadChecked(stream, next);
        if (marker)
            *marker = read && next == kMarker;
        return scene;
    }

    size_t threadsBefore_ = 0;
};

TEST_F(LightSceneTest, NoStoredSetsKeepsTheDefaultsAndEightEmptySets)
{
    SLightSceneRecord record;
    bool marker = false;
    auto scene = Read(SectionThenMarker(record), 0, &marker);
    EXPECT_FALSE(scene->Failed());
    EXPECT_TRUE(marker);
    const SLightEnvironment defaults;
    // With nothing stored, the eight sets must still exist and answer queries. No block was read
    // for them, so no worker was started and nothing is outstanding.
    for (uint32_t s = 0; s < CLightScene::kSets; ++s) {
        const SLightEnvironment& e = scene->Environment(s);
        EXPECT_EQ(e.flags, 1u);
        EXPECT_FLOAT_EQ(e.colours[SLightEnvironment::Ambient0].b, 0.7f);
        EXPECT_FLOAT_EQ(e.colours[SLightEnvironment::Ambient1].g, 0.3f);
        EXPECT_FLOAT_EQ(e.colours[SLightEnvironment::Fog].g, 0.6f);
        EXPECT_FLOAT_EQ(e.colours[SLightEnvironment::Colour6].g, 0.0f);
        EXPECT_FLOAT_EQ(e.vectors[SLightEnvironment::FogRange].y, 2000.0f);
        EXPECT_FLOAT_EQ(e.vectors[SLightEnvironment::FogLimits].x, -200.0f);
        EXPECT_FLOAT_EQ(e.vectors[SLightEnvironment::Vector3].y, -100.0f);
        const CMatVector3& sun = e.vectors[SLightEnvironment::SunDirection];
        // Before normalising, the default has x = 1 and y = -0.5. Dividing by the length, the
        // square root of 1.5 or about 1.225, gives about 0.816 and -0.408.
        EXPECT_NEAR(sun.x, 1.0f / std::sqrt(1.5f), 1e-6f);
        EXPECT_NEAR(sun.y, -0.5f / std::sqrt(1.5f), 1e-6f);
        EXPECT_TRUE(e.textureNames[0].empty());
        EXPECT_EQ(scene->LightMaps(s).Entries().size(), 0u);
        EXPECT_TRUE(scene->LightMaps(s).Workers().empty()) << s;
        EXPECT_TRUE(scene->LightMaps(s).AreRequestedLoaded());
    }
}

TEST_F(LightSceneTest, TwoStoredSetsReadBothRecordsAndOnlyTheCurrentSetsBlock)
{
    // Both byte orders are tried because a block that is passed over depends on its stored size,
    // which would be far off if it were read in the wrong order.
    for (bool swap : {false, true}) {
        SLightSceneRecord record;
        record.environments = {Environment(0, 0.25f), Environment(1, 0.5f)};
        record.blocks = {Block(4, {7, 8}), Block(4, {30})};
        // Set 0's block would not parse: skipped by its size, it does no harm.
        record.blocks[0].entries[0].image.resize(3);
        record.blocks[0].sizeError = 0;
        bool marker = false;
        auto scene = Read(SectionThenMarker(record, swap), 1, &marker, swap);
        ASSERT_FALSE(scene->Failed()) << swap;
        EXPECT_TRUE(marker);
        EXPECT_FLOAT_EQ(scene->Environment(0).colours[SLightEnvironment::Sun].g, 0.25f + 0.2f + 0.01f);
        EXPECT_FLOAT_EQ(scene->Environment(1).colours[SLightEnvironment::Sun].g, 0.5f + 0.2f + 0.01f);
        EXPECT_FLOAT_EQ(scene->Environment(1).vectors[SLightEnvironment::FogLimits].z, 5.0f + 2.0f - 2.0f);
        EXPECT_EQ(scene->Environment(1).textureNames[3], "env_1_3");
        EXPECT_EQ(scene->Environment(1).flags, 2u);
        EXPECT_EQ(scene->Environment(2).flags, 1u) << "not stored: default";
        EXPECT_TRUE(scene->LightMaps(0).Entries().empty());
        EXPECT_TRUE(scene->LightMaps(0).Workers().empty());
        ASSERT_EQ(scene->LightMaps(1).Entries().size(), 1u);
        EXPECT_EQ(scene->LightMaps(1).Entries().begin()->first, 30);
        EXPECT_EQ(scene->LightMaps(1).Workers().size(), 1u);
    }
}

// Bit s of setMask stands for set s, so 0x1 means set 0 and 0x4 means set 2.
SLightParameterRecord Parameter(const std::string& name, uint32_t setMask)
{
    SLightParameterRecord parameter;
    parameter.name = name;
    parameter.setMask = setMask;
    return parameter;
}

// The parameter is an index into the record's parameter list, not a name, so two parameters of one
// name can still be told apart.
SLightInstanceRecord Instance(const std::string& name, uint16_t parameter)
{
    SLightInstanceRecord instance;
    instance.name = name;
    instance.parameter = parameter;
    return instance;
}

// Read for set 2, so mask 0x4 matches and 0x1 does not. Ids start at 1 and follow the stored
// order, dropped instances included: lamp uses up 1 and torch gets 2. An instance thus has the
// same id whichever set is current.
TEST_F(LightSceneTest, AnInstanceOutsideTheCurrentSetIsDroppedButTakesItsId)
{
    SLightSceneRecord record;
    record.parameters = {Parameter("day", 0x1), Parameter("night", 0x4)};
    record.instances = {Instance("lamp", 0), Instance("torch", 1)};
    auto scene = Read(Tools::LightSceneBytes(record), 2);
    ASSERT_FALSE(scene->Failed());
    ASSERT_EQ(scene->Instances().size(), 1u);
    EXPECT_EQ(scene->Instances().begin()->first, "torch");
    EXPECT_EQ(scene->Instances().begin()->second->id, 2);
    EXPECT_EQ(scene->InstanceCounter(), 2);
}

// Instances find their parameter by index, so "a" keeps the first flicker although the name now
// leads to the second. The scene must keep the replaced parameter alive, or the pointer held by
// "a" would dangle.
TEST_F(LightSceneTest, TwoParametersOfOneNameBothLiveAndTheMapNamesTheSecond)
{
    SLightSceneRecord record;
    record.parameters = {Parameter("flicker", 1), Parameter("flicker", 1)};
    record.parameters[0].speed = 2.0f;
    record.parameters[1].speed = 3.0f;
    record.instances = {Instance("a", 0), Instance("b", 1)};
    auto scene = Read(Tools::LightSceneBytes(record), 0);
    ASSERT_FALSE(scene->Failed());
    ASSERT_EQ(scene->Parameters().size(), 1u);
    EXPECT_FLOAT_EQ(scene->Parameters().at("flicker")->speed, 3.0f);
    EXPECT_FLOAT_EQ(scene->Instances().at("a")->parameter->speed, 2.0f);
    EXPECT_FLOAT_EQ(scene->Instances().at("b")->parameter->speed, 3.0f);
}

// The name is the key, so the later record takes the earlier one's place, while the id counter has
// still moved on to 2.
TEST_F(LightSceneTest, AnInstanceOfARepeatedNameReplacesTheEarlier)
{
    SLightSceneRecord record;
    record.parameters = {Parameter("p", 1)};
    record.instances = {Instance("same", 0), Instance("same", 0)};
    record.instances[1].range = 42.0f;
    auto scene = Read(Tools::LightSceneBytes(record), 0);
    ASSERT_EQ(scene->Instances().size(), 1u);
    EXPECT_FLOAT_EQ(scene->Instances().at("same")->range, 42.0f);
    EXPECT_EQ(scene->Instances().at("same")->id, 2);
}

// ---- Evaluate ----

CLightParameter MakeParameter(CLightScene& owner, uint32_t kind, float amplitude)
{
    // States sit at index 0 for high, 1 for base and 2 for low. That gives range factors 3, 2, 1,
    // cone angles 1.5, 1.0, 0.5 and inner values 0.3, 0.2, 0.1. The steps around base are equal,
    // which makes blends easy to work out.
    CLightParameter p(owner);
    p.kind = kind;
    p.amplitude = amplitude;
    p.speed = 1.0f;
    p.coneFlag = 1;
    const float values[3][3] = {{0.9f, 0.8f, 0.7f}, {0.4f, 0.5f, 0.3f}, {0.1f, 0.0f, 0.2f}};
    for (int s = 0; s < 3; ++s) {
        p.colours[s] = CMatColor(values[s][0], values[s][1], values[s][2]);
        p.rangeFactors[s] = 3.0f - float(s);
        p.coneAngles[s] = 1.5f - 0.5f * float(s);
        p.coneInner[s] = 0.3f - 0.1f * float(s);
    }
    return p;
}

std::unique_ptr<CLightScene> EmptyScene()
{
    const std::vector<uint8_t> bytes = Tools::LightSceneBytes(SLightSceneRecord());
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::make_unique<CLightScene>(stream, 0);
}

// Speed and amplitude are 1, so the wave at 0.7 is used unscaled: its sign picks the state to move
// towards and its size says how far. Kind 2 gives about 0.635, so the range factor is 2 + 0.635 =
// 2.635. Kind 3 gives about -0.226 and moves towards low, to about 1.774.
TEST_F(LightSceneTest, WaveformsBlendBetweenTheStates)
{
    auto owner = EmptyScene();
    const float a = 0.7f;
    const double w[6] = {
        std::sin(a),
        std::sin(2.0 * a) * std::fabs(std::sin(0.1 * a)),
        std::sin(2.0 * a) * std::sin(a),
        std::cos(3.1 * a) * std::cos(a) * std::sin(3.7 * a),
        std::cos(2.1 * a) * std::cos(a) * std::fabs(std::sin(3.7 * a)) * std::fabs(1.0 - std::sin(0.27 * a)) *
            std::cos(0.1 * a),
        std::sin(a) * std::fabs(std::cos(a)),
    };
    for (uint32_t kind = 1; kind <= 5; ++kind) {
        const CLightParameter p = MakeParameter(*owner, kind, 1.0f);
        const Visual::SLightState s = p.Evaluate(a);
        const double wk = w[kind];
        // Towards high for a positive wave, towards low otherwise.
        const int to = wk > 0 ? 0 : 2;
        const double t = std::fabs(wk);
        EXPECT_NEAR(s.rangeFactor, 2.0 + (p.rangeFactors[to] - 2.0) * t, 1e-6) << kind;
        EXPECT_NEAR(s.coneAngle, 1.0 + (p.coneAngles[to] - 1.0) * t, 1e-6) << kind;
        EXPECT_NEAR(s.coneInner, 0.2 + (p.coneInner[to] - 0.2) * t, 1e-6) << kind;
        EXPECT_NEAR(s.colour.g, 0.5 + (p.colours[to].g - 0.5) * t, 1e-6) << kind;
    }
    // Here the result is exactly one state. Amplitude 0 cancels the wave and leaves base.
    // Amplitude 3 at the sine's peak gives 3, which must be limited to 1, or the range factor
    // would reach 5 and not 3. Kind 9 gives full high at 0.3, where a sine would reach just 0.296,
    // so it acts as a constant 1 there.
    struct Case {
        uint32_t kind;
        float amplitude;
        float time;
        int state;
    } cases[] = {
        {0, 0.0f, 0.9f, CLightParameter::Base},
        {0, 3.0f, MatPi / 2.0f, CLightParameter::High},
        {0, 3.0f, -MatPi / 2.0f, CLightParameter::Low},
        {9, 1.0f, 0.3f, CLightParameter::High},
        {9, -5.0f, 0.3f, CLightParameter::Low},
    };
    for (const Case& c : cases) {
        const CLightParameter p = MakeParameter(*owner, c.kind, c.amplitude);
        const Visual::SLightState s = p.Evaluate(c.time);
        EXPECT_NEAR(s.colour.r, p.colours[c.state].r, 1e-6) << c.kind << " " << c.amplitude;
        EXPECT_NEAR(s.colour.b, p.colours[c.state].b, 1e-6);
        EXPECT_NEAR(s.rangeFactor, p.rangeFactors[c.state], 1e-6);
        EXPECT_NEAR(s.coneAngle, p.coneAngles[c.state], 1e-6);
    }
}

TEST_F(LightSceneTest, ConeFlagZeroShinesAllRound)
{
    auto owner = EmptyScene();
    CLightParameter p = MakeParameter(*owner, 0, 1.0f);
    // With the three states equal to 1, no blend could give the expected angle, so the full turn
    // of 2 pi and the zero inner value must come from the flag.
    for (float& angle : p.coneAngles)
        angle = 1.0f;
    for (float& inner : p.coneInner)
        inner = 1.0f;
    p.coneFlag = 0;
    const Visual::SLightState s = p.Evaluate(0.4f);
    EXPECT_FLOAT_EQ(s.coneAngle, 6.28319f);
    EXPECT_FLOAT_EQ(s.coneInner, 0.0f);
}

TEST_F(LightSceneTest, NegativeFalloffDimsTheColourAndBecomesZero)
{
    auto owner = EmptyScene();
    const CLightParameter p = MakeParameter(*owner, 0, 0.0f);
    Visual::CLightInstance instance(p, 5);
    // A negative falloff works as a dimmer: the colour is multiplied by 1 + falloff, here 0.75,
    // and the light gets falloff 0. Amplitude 0 holds the parameter at base, so red is 0.75 x 0.4
    // = 0.3 whatever the time.
    instance.falloff = -0.25f;
    instance.range = 4.0f;
    SDspSpotLight light;
    instance.BuildSpotLight(light, 1.0f);
    EXPECT_FLOAT_EQ(light.color.r, 0.75f * 0.4f);
    EXPECT_FLOAT_EQ(light.color.g, 0.75f * 0.5f);
    EXPECT_FLOAT_EQ(light.falloff, 0.0f);
    EXPECT_FLOAT_EQ(light.coneFactor, 1.0f) << "the id does not overwrite the cone value";
    EXPECT_EQ(light.flags, 5u);
    // The same light is filled again, which shows that its colour is set afresh and does not keep
    // the earlier dimming.
    instance.falloff = 0.6f;
    instance.BuildSpotLight(light, 1.0f);
    EXPECT_FLOAT_EQ(light.color.r, 0.4f);
    EXPECT_FLOAT_EQ(light.falloff, 0.6f);
}

// ---- AddLights ----

class LightSceneListTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        view_ = display_->CreateView(CDspView::Fog, 1);
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 5000.0f);
        view_->SetPerspective(CMatMatrix43(), 1.5f);
        list_ = std::make_unique<CScnList>(16, nullptr, nullptr, 0);
    }
    void TearDown() override
    {
        // The list goes before the view it was begun on, and the view before the display that
        // created it. The view is null if SetUp stopped early.
        list_.reset();
        if (view_)
            view_->Release();
        DisplayTest::TearDown();
    }

    CDspView* view_ = nullptr;
    std::unique_ptr<CScnList> list_;
};

// Read for set 1, so mask 0x2 is kept and "d", with 0x1, is dropped. Lights come out sorted by
// name, while their ids follow the stored order c, a, b. Each x is the stored index, so it ties a
// light to its record.
TEST_F(LightSceneListTest, AddLightsGivesTheCurrentSetsSpotsInNameOrder)
{
    Visual::CLightMaps::SetProcessorCountSource([] { return 1; });
    SLightSceneRecord record;
    record.parameters = {Parameter("now", 0x2), Parameter("other", 0x1)};
    record.parameters[0].kind = 0;
    record.parameters[0].speed = 1.0f;
    record.parameters[0].amplitude = 1.0f;
    record.parameters[0].rangeFactors[0] = 2.0f;  // high
    record.parameters[0].rangeFactors[1] = 1.0f;  // base
    record.instances = {Instance("c", 0), Instance("a", 0), Instance("b", 0), Instance("d", 1)};
    // The light points along the negated second row, (0.6, 0.8, 0), which gives the (-0.6, -0.8,
    // 0) checked below. The rows differ, so using another one would show.
    const float rotation[9] = {0, 0, 1, 0.6f, 0.8f, 0, -0.8f, 0.6f, 0};
    for (size_t i = 0; i < record.instances.size(); ++i) {
        SLightInstanceRecord& instance = record.instances[i];
        std::copy(rotation, rotation + 9, instance.rotation);
        instance.translation[0] = float(i);
        instance.translation[2] = 40.0f;
        instance.range = 10.0f + float(i);
        instance.timeOffset = 0.5f;
    }
    const std::vector<uint8_t> bytes = Tools::LightSceneBytes(record);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    CLightScene scene(stream, 1);
    ASSERT_FALSE(scene.Failed());
    const float time = MatPi / 2.0f - 0.5f;  // wave 1 with the offset: the high state
    // AddLights takes no time of its own, so the time given to Begin drives the wave.
    list_->Begin(*view_, time, 0.02f);
    scene.AddLights(*list_);
    const std::vector<SScnLight>& lights = list_->Lights();
    ASSERT_EQ(lights.size(), 3u);
    const uint32_t ids[3] = {2, 3, 1};         // a, b, c in read order c, a, b
    const float x[3] = {1.0f, 2.0f, 0.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lights[i].flags, ids[i]) << i;
        EXPECT_FLOAT_EQ(lights[i].position.x, x[i]);
        // The high state's factor of 2 doubles the range: "a" has x = 1, so (10 + 1) x 2 = 22. The
        // base factor would give 11.
        EXPECT_NEAR(lights[i].range, (10.0f + x[i]) * 2.0f, 1e-4f);
        EXPECT_NEAR(lights[i].direction.x, -0.6f, 1e-6f);
        EXPECT_NEAR(lights[i].direction.y, -0.8f, 1e-6f);
        EXPECT_NEAR(lights[i].direction.z, 0.0f, 1e-6f);
        EXPECT_EQ(lights[i].type, SDspLight::TypeSpot);
    }
    Visual::CLightMaps::SetProcessorCountSource(nullptr);
}

// ---- damaged sections ----

TEST_F(LightSceneTest, DamagedSectionsFailAndSpareBlockBytesDoNot)
{
    struct Case {
        const char* name;
        void (*damage)(SLightSceneRecord&);
        bool fails;
    } cases[] = {
        {"slot 8", [](SLightSceneRecord& r) { r.environments[0].slot = 8; }, true},
        {"nine sets",
         [](SLightSceneRecord& r) {
             // Slot numbers wrap to 0 after 7, so they stay valid and the count of nine is what
             // has to fail. Blocks are added along with environments to keep one for each stored
             // set.
             while (r.environments.size() < 9) {
                 r.environments.push_back(Environment(uint8_t(r.environments.size() % 8), 0.1f));
                 r.blocks.push_back(Block(4, {}));
             }
         },
         true},
        {"parameter index = count", [](SLightSceneRecord& r) { r.instances[0].parameter = 1; }, true},
        {"block size 1 short", [](SLightSceneRecord& r) { r.blocks[0].sizeError = -1; }, true},
        {"block 4 too long", [](SLightSceneRecord& r) { r.blocks[0].spareBytes = 4; }, false},
        {"undamaged", [](SLightSceneRecord&) {}, false},
    };
    for (const Case& c : cases) {
        SLightSceneRecord record;
        record.environments = {Environment(0, 0.5f)};
        record.blocks = {Block(4, {3})};
        record.parameters = {Parameter("p", 1)};
        record.instances = {Instance("i", 0)};
        c.damage(record);
        bool marker = false;
        auto scene = Read(SectionThenMarker(record), 0, &marker);
        EXPECT_EQ(scene->Failed(), c.fails) << c.name;
        // A stored size larger than the contents is accepted: reading goes on from that size, so
        // the 4 spare bytes are stepped over and the marker is still found.
        if (!c.fails) {
            EXPECT_TRUE(marker) << c.name << ": the next section is read right";
            EXPECT_EQ(scene->LightMaps(0).Entries().size(), 1u) << c.name;
        }
        // Failed scenes are included: their sets can still be asked and have nothing outstanding,
        // so code that waits for light maps does not hang.
        for (uint32_t s = 0; s < CLightScene::kSets; ++s)
            EXPECT_TRUE(scene->LightMaps(s).AreRequestedLoaded()) << c.name;
    }
}

TEST_F(LightSceneTest, EveryCutOfASectionFailsWithoutHarm)
{
    SLightSceneRecord record;
    record.environments = {Environment(0, 0.5f), Environment(3, 0.1f)};
    record.blocks = {Block(4, {3}), Block(3, {4})};
    record.setCountOverride = -1;
    record.parameters = {Parameter("p", 1)};
    record.instances = {Instance("i", 0)};
    const std::vector<uint8_t> whole = Tools::LightSceneBytes(record);
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        // Copied so that the buffer ends exactly at the cut. A read beyond it would leave the
        // allocation, which a memory checker can report.
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        // The current set's block is the last: no cut leaves workers behind.
        auto scene = Read(part, 1);
        EXPECT_TRUE(scene->Failed()) << cut;
    }
}

}  // namespace
