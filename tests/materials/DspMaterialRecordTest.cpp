/*
 * Tests how a material record is turned from bytes into an object. Most tests build a record,
 * serialise it with the tool helpers, read it back and compare the lists, words and stream
 * position; others cover copying and a modifier that forwards to the material it wraps. Codes can
 * also be served by factories registered on the display object, so those tests use a fixture that
 * sets it up first. Damaged records and unknown codes both give a null material, and the damaged
 * flag tells them apart.
 */
#include <gtest/gtest.h>

#include "base/BaseLog.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspMaterialCallbacks.h"
#include "materials/DspStdMaterials.h"
#include "materials/MtlMaterialModifier.h"
#include "tests/display/DspTestSupport.h"
#include "tests/shaders/ShdTestSupport.h"
#include "tests/materials/MaterialTestSupport.h"

using namespace mattest;

namespace {

// A member of the two-letter family as its factory would build it: the
// layer comes from enumeration 1.
class CTestFamilyMaterial final : public CMtlMaterialBase {
public:
    // The base constructor reads the record body from the stream, so the two-byte type code must
    // be consumed beforehand and is handed in separately. Tests that build this class directly
    // skip it themselves.
    CTestFamilyMaterial(uint16_t code, CBaseStreamIn& stream) : CMtlMaterialBase(0, stream, 1), code(code) {}
    uint16_t GetTypeId() const override { return code; }
    uint32_t Begin(CDspView&, const CDspContext&, const void*) override { return 1; }
    uint16_t code;
};

// Answers for one code and declines others before touching the stream. The tag ends up in the
// material's stateWord, which shows a test which factory built it, and asked counts refusals as
// well as hits.
class CTestFactory final : public CDspMaterialCallbacks {
public:
    CTestFactory(uint16_t known, int tag) : known(known), tag(tag) {}
    CDspMaterial* Create(uint16_t code, CBaseStreamIn& stream) override
    {
        ++asked;
        if (code != known) {
            return nullptr;
        }
        auto* m = new CTestFamilyMaterial(code, stream);
        m->stateWord = uint32_t(tag);
        return m;
    }
    bool Describe(uint16_t code, CDspMaterialDescription&) override { return code == known; }
    uint16_t known;
    int tag;
    int asked = 0;
};

// Ids repeat with different values, so that a lookup returning the wrong duplicate is noticed.
tool::SMaterialRecord Rich()
{
    tool::SMaterialRecord r;
    r.code = kDspSingleColorMaterialCode;
    r.textures = {{kDspIdDiffuse, "first.dds", 2}, {kDspIdDiffuse, "second.dds", 5}};
    r.colors = {{DspCustomId(1), 0.1f, 0.2f, 0.3f}, {kDspIdDiffuse, 0.25f, 0.5f, 0.75f},
                {kDspIdDiffuse, 9.0f, 9.0f, 9.0f}};
    r.AddScalar(DspCustomId(1), 0.625f).AddScalar(DspCustomId(1), 0.125f);
    r.enumValues = {7, 0, 3};
    r.flags = 0x80000005u;
    return r;
}

TEST(DspMaterialRecord, ListsReadInOrderAndLookupsTakeTheFirst)
{
    uint32_t left = 99;
    auto m = Read(Rich(), &left);
    ASSERT_TRUE(m);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(m->textureSlots.size(), 2u);
    EXPECT_EQ(m->colors.size(), 3u);
    EXPECT_EQ(m->enumValues, (std::vector<uint32_t>{7, 0, 3}));
    EXPECT_EQ(m->flagWord, 0x80000005u);
    EXPECT_EQ(m->stateWord, 1u);
    std::string name;
    uint32_t skip = 0;
    ASSERT_TRUE(m->FindTexture(kDspIdDiffuse, name, skip));
    EXPECT_EQ(name, "first.dds");
    EXPECT_EQ(skip, 2u);
    SDspRgb c;
    // The list's second entry is the first one with the diffuse id; the 9.0 entry behind it must
    // not win.
    ASSERT_TRUE(m->FindColor(kDspIdDiffuse, c));
    EXPECT_EQ(c, (SDspRgb{0.25f, 0.5f, 0.75f}));
    float s = 0;
    ASSERT_TRUE(m->FindScalar(DspCustomId(1), s));
    EXPECT_EQ(s, 0.625f);
}

// A failed lookup returns false and writes nothing, so a caller can put its default into the
// variable first.
TEST(DspMaterialRecord, AbsentIdsLeaveTheOutputsAlone)
{
    auto m = Read(Rich());
    ASSERT_TRUE(m);
    std::string name = "kept";
    uint32_t skip = 17;
    EXPECT_FALSE(m->FindTexture(kDspIdNormals, name, skip));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(skip, 17u);
    SDspRgb c{0.5f, 0.25f, 0.125f};
    EXPECT_FALSE(m->FindColor(kDspIdSpecular, c));
    EXPECT_EQ(c, (SDspRgb{0.5f, 0.25f, 0.125f}));
    float s = -3.0f;
    EXPECT_FALSE(m->FindScalar(DspCustomId(2), s));
    EXPECT_EQ(s, -3.0f);
}

// Version 0 records carry no flag word and read back as 0; versions 1 and 2 return the written
// value. A reader that looked for flags at version 0 would eat into the two marker bytes.
TEST(DspMaterialRecord, VersionDecidesTheFlagWord)
{
    struct Case {
        uint32_t version;
        uint32_t flagWritten;
        uint32_t expected;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0x80000000u, 0x80000000u}, Case{2, 0x12345u, 0x12345u}}) {
        tool::SMaterialRecord r;
        r.code = kDspVertexColorMaterialCode;
        r.version = c.version;
        r.flags = c.flagWritten;
        std::vector<uint8_t> bytes = tool::MaterialRecordBytes(r);
        // A marker after the record shows where the reader stopped.
        bytes.insert(bytes.end(), {0xAB, 0xCD});
        SStream s(bytes);
        std::unique_ptr<CDspMaterial> m(DspReadMaterial(s.in));
        ASSERT_TRUE(m) << c.version;
        EXPECT_EQ(m->flagWord, c.expected) << c.version;
        EXPECT_EQ(s.in.Available(), 2u) << c.version;
    }
}

TEST(DspMaterialRecord, SwappedStreamsSwapEveryScalar)
{
    tool::SMaterialRecord r = Rich();
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(true);
    tool::WriteMaterialRecord(out, r);
    // Writer and reader must agree on swapping. If only the writer swapped, the flags 0x80000005
    // would come back as 0x05000080.
    SStream s(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()), true);
    std::unique_ptr<CDspMaterial> m(DspReadMaterial(s.in));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetTypeId(), kDspSingleColorMaterialCode);
    EXPECT_EQ(m->flagWord, 0x80000005u);
    EXPECT_EQ(m->textureSlots[1].fileName, "second.dds");
    EXPECT_EQ(m->textureSlots[1].mipSkip, 5u);
}

// The layer is taken from enumeration index 1: {4, 8} gives 8, while a missing or zero entry gives
// 1. The top flag bit alone decides noShadow, so 0x7FFFFFFF, with the other bits all on, leaves it
// false.
TEST(DspMaterialRecord, FamilyLayerComesFromItsEnumerationOrDefaults)
{
    struct Case {
        std::vector<uint32_t> enums;
        uint32_t flags;
        uint32_t layer;
        bool noShadow;
    };
    const Case cases[] = {
        {{}, 0, 1, false},
        {{4}, 0, 1, false},          // index 1 absent
        {{4, 0}, 0x80000000u, 1, true},  // 0 means default
        {{4, 8}, 0x7FFFFFFFu, 8, false},
    };
    for (const Case& c : cases) {
        tool::SMaterialRecord r;
        r.enumValues = c.enums;
        r.flags = c.flags;
        SStream s(tool::MaterialRecordBytes(r));
        s.in.Skip(2);
        CTestFamilyMaterial m(0x6D64, s.in);
        EXPECT_FALSE(m.RecordDamaged());
        EXPECT_EQ(m.GetLayerMask(), c.layer) << c.enums.size();
        EXPECT_EQ(m.noShadow, c.noShadow) << c.flags;
    }
}

TEST(DspMaterialRecord, VersionZeroFamilyRecordHasNoShadowClear)
{
    tool::SMaterialRecord r;
    r.version = 0;
    r.flags = 0x80000000u;  // not written at version 0
    SStream s(tool::MaterialRecordBytes(r));
    s.in.Skip(2);
    CTestFamilyMaterial m(0x6D64, s.in);
    EXPECT_EQ(m.flagWord, 0u);
    EXPECT_FALSE(m.noShadow);
}

TEST(DspMaterialRecord, DamagedCountsAreRefusedWithoutLargeAllocations)
{
    // Patch counts and lengths of a valid record to values the stream cannot hold.
    tool::SMaterialRecord r;
    r.textures = {{kDspIdDiffuse, "abc", 0}};
    const std::vector<uint8_t> good = tool::MaterialRecordBytes(r);
    struct Case {
        size_t offset;
        uint32_t value;
        const char* what;
    };
    // The offsets follow from the layout: code at 0, version at 2, texture count at 6, texture id
    // at 10, string length at 14, three characters at 18, mip skip at 21 and colour count at 25. A
    // longer file name would move the last one.
    const Case cases[] = {
        {6, 0x40000000u, "texture count"},
        {14, 0xFFFFFFF0u, "string length"},
        {14, 4, "string length one past the stream's next field"},
        {25, 0x10000000u, "colour count"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        for (int b = 0; b < 4; ++b) {
            bytes[c.offset + size_t(b)] = uint8_t(c.value >> (8 * b));
        }
        // A length of 4 is small enough to look plausible. It swallows one byte of the mip skip,
        // and cutting the tail makes the later fields run out of bytes.
        if (c.value == 4) {
            bytes.resize(bytes.size() - 12);  // the record ends early
        }
        SStream s(bytes);
        bool damaged = false;
        std::unique_ptr<CDspMaterial> m(DspReadMaterial(s.in, &damaged));
        EXPECT_FALSE(m) << c.what;
        EXPECT_TRUE(damaged) << c.what;
    }
}

// Source and target are different material types, so the copy covers the fields they share. Both
// words are changed after reading, and the copy must take their current values.
TEST(DspMaterialRecord, CopyFromTakesEveryListAndWord)
{
    auto source = Read(Rich());
    ASSERT_TRUE(source);
    source->stateWord = 0x11;
    source->blendClass = 3;
    CDspDepthOnlyMaterial target;
    target.CopyFrom(*source);
    EXPECT_EQ(target.blendClass, 3u);
    EXPECT_EQ(target.stateWord, 0x11u);
    EXPECT_EQ(target.flagWord, 0x80000005u);
    EXPECT_EQ(target.textureSlots.size(), 2u);
    EXPECT_EQ(target.colors.size(), 3u);
    EXPECT_EQ(target.scalars.size(), 2u);
    EXPECT_EQ(target.enumValues, source->enumValues);
}

TEST(DspMaterialRecord, ModifierForwardsToTheWrappedMaterial)
{
    CDspMonoColorMaterial wrapped({0.5f, 0.5f, 0.5f}, 0.25f);
    wrapped.flagWord = 0x40;
    CMtlMaterialModifier modifier(&wrapped, SMtlModifierParameters{});
    EXPECT_EQ(modifier.GetTypeId(), kDspMonoColorMaterialCode);
    EXPECT_EQ(modifier.GetBlendMode(), kDspBlendAlpha);
    EXPECT_EQ(modifier.flagWord, 0x40u);
    // The blend mode follows the wrapped material at call time: alpha 0.25 blends, and raising it
    // to 1 afterwards turns the modifier's answer opaque.
    wrapped.SetAlpha(1.0f);
    EXPECT_EQ(modifier.GetBlendMode(), kDspBlendOpaque);
}

// Factories are reached through the display main object.
class DspMaterialFactoryTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        Make();
        // Forgets codes already reported, so that the log-once test does not depend on what ran
        // before it.
        DspResetUnknownMaterialLog();
    }
};

// Factories are asked in registration order until one returns a material. Here other declines,
// first builds with tag 2, and second is not asked although it knows the code too.
TEST_F(DspMaterialFactoryTest, TheFirstRegisteredFactoryThatKnowsTheCodeWins)
{
    CTestFactory other(0x6D61, 1), first(0x6D64, 2), second(0x6D64, 3);
    display_->AddMaterialCallbacks(&other);
    display_->AddMaterialCallbacks(&first);
    display_->AddMaterialCallbacks(&second);
    tool::SMaterialRecord r;
    r.code = 0x6D64;
    auto m = Read(r);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->stateWord, 2u);
    EXPECT_EQ(other.asked, 1);
    EXPECT_EQ(second.asked, 0);
    // The display was given the addresses of locals, so they are removed before these go out of
    // scope.
    display_->RemoveMaterialCallbacks(&other);
    display_->RemoveMaterialCallbacks(&first);
    display_->RemoveMaterialCallbacks(&second);
}

TEST_F(DspMaterialFactoryTest, AnUnknownCodeReadsPastItsBodyAndLogsOnce)
{
    shdtest::CLogCapture log;
    tool::SMaterialRecord r = Rich();
    r.code = 0x7A7A;
    std::vector<uint8_t> bytes = tool::MaterialRecordBytes(r);
    const size_t one = bytes.size();
    bytes.insert(bytes.end(), bytes.begin(), bytes.end());
    SStream s(bytes);
    // Starts true, so the false expected below must come from the reader.
    bool damaged = true;
    EXPECT_EQ(DspReadMaterial(s.in, &damaged), nullptr);
    EXPECT_FALSE(damaged);
    // The body is consumed although no material results, which leaves the stream where the next
    // record starts.
    EXPECT_EQ(s.in.Tell(), one);
    EXPECT_EQ(DspReadMaterial(s.in, &damaged), nullptr);
    EXPECT_EQ(s.in.Available(), 0u);
    size_t mentions = 0;
    for (const std::string& line : shdtest::CLogCapture::Lines()) {
        // Adds 1 for each line that contains the code in hex; the second read must not add
        // another.
        mentions += line.find("7A7A") != std::string::npos;
    }
    EXPECT_EQ(mentions, 1u);
}

}  // namespace
