// The element base every kind stands on: the time window and phase of each
// update, the sort value, the element transform and world box, the local
// transform from the file placement, the common record and the saved-state
// blocks.
#include "fendrix/core/FdxEffectElement.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEffectElementTemplate.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Drives the element base through a minimal kind: CProbeTemplate makes CProbeElement objects, and
// these log the phases and fades they receive and count their transform changes. A typical test
// sets up a template under a harness, creates an element from it, calls SetEffectTransform or
// Update, and compares the result with values worked out by hand. The saved-state tests write
// elements into a byte vector and read it back through a second element, whose memory field shows
// whether the payload was loaded. Templates and harness are declared before the elements made from
// them, so the elements are destroyed first.
constexpr uint32_t kProbeTag = 0x626F7270;

// A kind that records what the base asks of it.
class CProbeTemplate : public CFdxEffectElementTemplate {
public:
    CProbeTemplate(CFdxEffectTemplate* owner, uint32_t tag = kProbeTag)
        : CFdxEffectElementTemplate(tag, owner, "probe")
    {
    }
    // The copy takes kProbeTag whatever tag the source was constructed with; the description
    // fields come from the base's copy constructor.
    CProbeTemplate(const CProbeTemplate& source, CFdxEffectTemplate* owner)
        : CFdxEffectElementTemplate(kProbeTag, source, owner)
    {
    }

    // Defined below CProbeElement, because the new expression needs that class to be complete.
    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override
    {
        return new CProbeTemplate(*this, owner);
    }
    void Rebuild(bool) override {}
    int32_t NotifyTemplateResponder(FdxEffectTemplateResponder&) override { return 0; }
};

// Stands in for a real kind: the public fields let a test choose the box, the update's answer and
// how many words are saved and loaded, then inspect what the base did with them.
class CProbeElement : public CFdxEffectElement {
public:
    CProbeElement(CFdxEffect* effect, CProbeTemplate* elementTemplate) : CFdxEffectElement(effect, elementTemplate)
    {
        // Called here because a virtual call made in the base constructor could not reach this
        // override. The box member is already initialised when the body runs, so the local box is
        // valid from the start.
        UpdateLocalBounds();
    }

    void UpdateLocalBounds() override { LocalBox() = box; }
    // The returned answer becomes the element's active flag. One entry is logged per call, so the
    // length of phases also tells whether the base ran the kind or stayed outside the window.
    bool UpdateElement(float, float phase, float fade) override
    {
        phases.push_back(phase);
        fades.push_back(fade);
        return answer;
    }
    // Writes memory, memory + 1 and so on, so each word of a longer payload differs and their
    // order can be checked.
    void SaveState(CBaseStreamOut& stream) override
    {
        for (uint32_t i = 0; i < saveWords; ++i)
            stream.WriteUInt32(memory + i);
    }
    // Each read overwrites memory, so the last word read is what stays. Setting loadWords apart
    // from saveWords imitates a kind that disagrees with its payload's length.
    void LoadState(CBaseStreamIn& stream) override
    {
        for (uint32_t i = 0; i < loadWords; ++i)
            stream.ReadUInt32(memory);
    }
    void OnTransformChanged() override { ++transformChanges; }

    // The half extents 1, 2 and 3 differ from axis to axis, and two of them differ from the unit
    // box, so a swapped axis or a box never updated can be told apart.
    CMatBox box{CMatVector3(-1.0f, -2.0f, -3.0f), CMatVector3(1.0f, 2.0f, 3.0f)};
    std::vector<float> phases;
    std::vector<float> fades;
    bool answer = true;
    // Stays 0 until LoadState runs, which is how the reading tests recognise a skipped or refused
    // block.
    uint32_t memory = 0;
    uint32_t saveWords = 1;
    uint32_t loadWords = 1;
    uint32_t transformChanges = 0;
};

CFdxEffectElement* CProbeTemplate::CreateElement(CFdxEffect* effect)
{
    return new CProbeElement(effect, this);
}

std::unique_ptr<CProbeElement> MakeElement(CProbeTemplate& probe, CFdxEffect* effect)
{
    // Goes through the virtual CreateElement, which hands over a new object; the unique_ptr takes
    // ownership. The downcast holds because CProbeTemplate creates nothing but CProbeElement.
    return std::unique_ptr<CProbeElement>(static_cast<CProbeElement*>(probe.CreateElement(effect)));
}

// The window is judged by the loop time, for repeating elements too. The phase of a repeating
// element comes from the total time instead, so the two times are given different values in each
// row.
TEST(FdxEffectElement, UpdateRunsTheElementInItsWindow)
{
    struct SCase {
        const char* rule;
        bool repeat;
        float start;
        float duration;
        float total;
        float loop;
        bool active;
        float phase;  // checked when active
    };
    // Without repeat the phase is (loop - start) / duration: (1.0 - 0.5) / 2.0 = 0.25. With repeat
    // it is the total time modulo the duration, and the start time is not subtracted: 5.0 mod 3.0
    // = 2.0, giving 2/3, where subtracting the start of 1.0 would give 1/3. Likewise 7.125 mod 0.5
    // = 0.125, giving 0.25.
    const SCase cases[] = {
        {"at the start time still inactive", false, 0.5f, 2.0f, 9.0f, 0.5f, false, 0.0f},
        {"just past the start, phase near 0", false, 0.5f, 2.0f, 9.0f, 0.5001f, true, 0.00005f},
        {"inside the window", false, 0.5f, 2.0f, 9.0f, 1.0f, true, 0.25f},
        {"local time equal to the duration wraps to 0", false, 0.5f, 2.0f, 9.0f, 2.5f, true, 0.0f},
        {"past the window", false, 0.5f, 2.0f, 9.0f, 2.5625f, false, 0.0f},
        {"repeat phase from the total time", true, 1.0f, 3.0f, 5.0f, 2.0f, true, 2.0f / 3.0f},
        {"repeat waits for the start time", true, 1.0f, 3.0f, 5.0f, 0.75f, false, 0.0f},
        {"repeat runs past the duration", true, 0.0f, 0.5f, 7.125f, 4.0f, true, 0.25f},
        {"negative duration never runs", true, 0.0f, -1.0f, 5.0f, 2.0f, false, 0.0f},
        {"zero duration without repeat: the window is empty", false, 0.0f, 0.0f, 5.0f, 0.25f, false, 0.0f},
    };
    SFdxElementHarness harness;
    for (const SCase& c : cases) {
        // A new template and element per row keep the logged phases and the active flag of one
        // case out of the next.
        CProbeTemplate probe(harness.owner);
        probe.SetFlag(FdxElementRepeat, c.repeat);
        probe.SetStartTime(c.start);
        probe.SetDuration(c.duration);
        std::unique_ptr<CProbeElement> element = MakeElement(probe, harness.effect);
        EXPECT_FALSE(element->IsActive()) << "before the first update";
        element->Update(c.total, c.loop, 0.5f);
        EXPECT_EQ(c.active, element->IsActive()) << c.rule;
        // Checks that an inactive element's UpdateElement was not called at all, which the active
        // flag alone would not show. The assertion also guards the index 0 reads below.
        ASSERT_EQ(c.active ? 1u : 0u, element->phases.size()) << c.rule;
        if (c.active) {
            EXPECT_NEAR(c.phase, element->phases[0], 1e-5f) << c.rule;
            EXPECT_EQ(0.5f, element->fades[0]) << "the fade is passed on";
        }
    }
}

TEST(FdxEffectElement, ZeroDurationWrapsWithATenThousandthOfASecond)
{
    SFdxElementHarness harness;
    CProbeTemplate probe(harness.owner);
    probe.SetDuration(0.0f);
    std::unique_ptr<CProbeElement> element = MakeElement(probe, harness.effect);
    EXPECT_EQ(1e-4f, element->GetDuration());
    // The default flags include repeat, so the phase comes from the total time: 0.00025 mod 0.0001
    // = 0.00005, which is half of the duration. The wide tolerance allows for float rounding in
    // the remainder of such small numbers.
    element->Update(0.00025f, 1.0f, 0.0f);
    ASSERT_TRUE(element->IsActive());
    EXPECT_NEAR(0.5f, element->phases[0], 1e-2f);

    probe.SetDuration(2.5f);
    EXPECT_EQ(2.5f, MakeElement(probe, harness.effect)->GetDuration());
}

TEST(FdxEffectElement, SortValueIsTheCameraDistanceOfTheLastActiveUpdate)
{
    SFdxElementHarness harness;
    // The view transform of a camera at (0, 0, -5): translation (0, 0, 5).
    harness.manager->SetCamera(CMatVector3(0.0f, 0.0f, 5.0f), CMatMatrix33(), CMatMatrix44());
    CProbeTemplate probe(harness.owner);
    probe.SetFlag(FdxElementRepeat, false);
    probe.SetDuration(1.0f);
    std::unique_ptr<CProbeElement> element = MakeElement(probe, harness.effect);
    // In view space the element lies at (3, 0, -1 + 5) = (3, 0, 4), at a distance of 5. Placing it
    // does not compute the sort value, which is still 0 until the update.
    element->SetEffectTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(3.0f, 0.0f, -1.0f)));
    EXPECT_EQ(0.0f, element->GetSortValue());
    element->Update(0.5f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(5.0f, element->GetSortValue());

    // Moved, then updated past its window: the last value stays.
    element->SetEffectTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(100.0f, 0.0f, 0.0f)));
    element->Update(1.5f, 1.5f, 0.0f);
    EXPECT_FALSE(element->IsActive());
    EXPECT_FLOAT_EQ(5.0f, element->GetSortValue());

    // The kind's answer is the active flag; the sort value is refreshed all the same.
    element->answer = false;
    // Back inside the window, at the new place: the view position is (100, 0, 5), about 100.12
    // away. The kind answers false, yet the value moves on from 5.
    element->Update(0.5f, 0.5f, 0.0f);
    EXPECT_FALSE(element->IsActive());
    EXPECT_GT(element->GetSortValue(), 100.0f);
}

// The local offset of 2 along x and a quarter turn about z make the order visible: turning after
// the offset leaves x at 10 and moves y by 2, while ignoring the turn would give x = 12.
TEST(FdxEffectElement, TransformPlacesLocallyFirstThenByTheEffect)
{
    SFdxElementHarness harness;
    CProbeTemplate probe(harness.owner);
    probe.SetPlacement(CMatVector3(2.0f, 0.0f, 0.0f), CMatVector3(0.0f, 0.0f, 0.0f));
    probe.UpdateLocalTransform(1.0f);
    std::unique_ptr<CProbeElement> element = MakeElement(probe, harness.effect);

    CMatMatrix33 quarterTurn;
    MatMatrix33FromEulerAngles(quarterTurn, CMatVector3(0.0f, 0.0f, 1.5707964f));
    const CMatMatrix43 effectTransform(quarterTurn, CMatVector3(10.0f, 20.0f, 30.0f));
    element->SetEffectTransform(effectTransform);
    // The local offset turns with the effect, then the effect's position is added.
    const CMatVector3 expected = effectTransform.TransformPoint(CMatVector3(2.0f, 0.0f, 0.0f));
    EXPECT_NEAR(expected.x, element->GetPosition().x, 1e-5f);
    EXPECT_NEAR(expected.y, element->GetPosition().y, 1e-5f);
    EXPECT_NEAR(expected.z, element->GetPosition().z, 1e-5f);
    EXPECT_NEAR(10.0f, element->GetPosition().x, 1e-5f);
    // The absolute value accepts a turn in either direction, since the sign depends on the matrix
    // convention; the comparison with TransformPoint above already fixes it.
    EXPECT_NEAR(std::fabs(expected.y - 20.0f), 2.0f, 1e-5f);
    // One SetEffectTransform notifies the kind exactly once.
    EXPECT_EQ(1u, element->transformChanges);
}

// With local space the box moves along: -1 + 10 = 9 and 1 + 10 = 11. Without it the local box is
// taken over unmoved. The z minimum of -3 shows that in both cases the initial unit box was
// replaced.
TEST(FdxEffectElement, WorldBoxFollowsTheTransformOnlyInLocalSpace)
{
    SFdxElementHarness harness;
    const CMatMatrix43 moved(CMatMatrix33(), CMatVector3(10.0f, 0.0f, 0.0f));
    for (const bool localSpace : {true, false}) {
        CProbeTemplate probe(harness.owner);
        probe.SetFlag(FdxElementLocalSpace, localSpace);
        std::unique_ptr<CProbeElement> element = MakeElement(probe, harness.effect);
        element->SetEffectTransform(moved);
        const CMatBox& world = element->GetBoundingBox();
        EXPECT_EQ(localSpace ? 9.0f : -1.0f, world.minimum.x) << localSpace;
        EXPECT_EQ(localSpace ? 11.0f : 1.0f, world.maximum.x) << localSpace;
        EXPECT_EQ(-3.0f, world.minimum.z);
    }
}

TEST(FdxEffectElement, NewElementsStartWithUnitBoxesAndNoSortValue)
{
    SFdxElementHarness harness;
    CProbeTemplate probe(harness.owner);
    std::unique_ptr<CProbeElement> element = MakeElement(probe, harness.effect);
    // The kind set its local box; the world box waits for the first transform.
    EXPECT_EQ(-1.0f, element->GetBoundingBox().minimum.z);
    EXPECT_EQ(1.0f, element->GetBoundingBox().maximum.y);
    EXPECT_EQ(-3.0f, element->GetLocalBox().minimum.z);
    EXPECT_EQ(0.0f, element->GetSortValue());
    EXPECT_FALSE(element->IsActive());
    EXPECT_EQ(0.0f, element->GetPosition().x);
}

// The position is multiplied by the harness's scale and by the argument, 2 * 3 = 6, so (1, 2, 3)
// becomes (6, 12, 18). With the swap flag y and z trade places afterwards, giving (6, 18, 12).
TEST(FdxEffectElementTemplate, LocalTransformScalesAndConvertsTheFilePlacement)
{
    for (const bool swap : {false, true}) {
        SFdxElementHarness harness(swap ? FdxFlagSwapYZ : 0u, 2.0f);
        CProbeTemplate probe(harness.owner);
        const CMatVector3 angles(0.1f, 0.2f, 0.3f);
        probe.SetPlacement(CMatVector3(1.0f, 2.0f, 3.0f), angles);
        probe.UpdateLocalTransform(3.0f);
        const CMatMatrix43& local = probe.GetLocalTransform();
        EXPECT_FLOAT_EQ(6.0f, local.row3.x);
        EXPECT_FLOAT_EQ(swap ? 18.0f : 12.0f, local.row3.y) << swap;
        EXPECT_FLOAT_EQ(swap ? 12.0f : 18.0f, local.row3.z) << swap;
        CMatMatrix33 expected;
        // Exchanging two axes is a mirroring, which reverses the sense of rotation. The angles are
        // therefore negated as well as swapped: (0.1, 0.2, 0.3) becomes (-0.1, -0.3, -0.2).
        MatMatrix33FromEulerAngles(expected, swap ? CMatVector3(-0.1f, -0.3f, -0.2f) : angles);
        EXPECT_FLOAT_EQ(expected.row0.y, local.row0.y) << swap;
        EXPECT_FLOAT_EQ(expected.row1.z, local.row1.z) << swap;
        EXPECT_FLOAT_EQ(expected.row2.x, local.row2.x) << swap;
        // The file values are kept as they were.
        EXPECT_EQ(2.0f, probe.GetPosition().y);
    }
}

// Copies the bytes out, because the stream's buffer must not be used once the stream is gone. Tell
// gives the number of bytes written.
std::vector<uint8_t> CommonRecord(const SToolElementCommon& common)
{
    CBaseMemoryStreamOut out;
    ToolWriteElementCommon(out, common);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

TEST(FdxEffectElementTemplate, ReadBaseTakesTheCommonRecordFromVersion2)
{
    SToolElementCommon common;
    common.rotation.Set(0.5f, 0.25f, 0.125f);
    common.position.Set(1.0f, -2.0f, 3.0f);
    common.flags = 0x20 | FdxElementSorted | FdxElementExternalParameters;
    common.startTime = 1.75f;

    SFdxElementHarness harness;
    for (uint32_t version : {0u, 1u}) {
        common.version = version;
        const std::vector<uint8_t> bytes = CommonRecord(common);
        // Before version 2 the record is the version word alone; the placement, flags and start
        // time set above are not written.
        ASSERT_EQ(4u, bytes.size());
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        CProbeTemplate probe(harness.owner);
        EXPECT_TRUE(probe.ReadBase(stream));
        EXPECT_EQ(FdxElementDefaultFlags, probe.GetFlags()) << "defaults kept";
        EXPECT_EQ(0.0f, probe.GetStartTime());
        EXPECT_EQ(0.0f, probe.GetPosition().x);
        EXPECT_TRUE(probe.IsValid());
    }

    common.version = 2;
    const std::vector<uint8_t> bytes = CommonRecord(common);
    // 4 bytes of version, 12 of rotation, 12 of position, 4 of flags and 4 of start time.
    ASSERT_EQ(36u, bytes.size());
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    CProbeTemplate probe(harness.owner);
    ASSERT_TRUE(probe.ReadBase(stream));
    EXPECT_EQ(0x20u | FdxElementSorted | FdxElementExternalParameters, probe.GetFlags()) << "unknown bits stay";
    EXPECT_EQ(0.125f, probe.GetRotation().z);
    EXPECT_EQ(-2.0f, probe.GetPosition().y);
    EXPECT_EQ(1.75f, probe.GetStartTime());

    // Lengths 0 to 35 cut the record inside the version word and inside each later field. Even at
    // 35 bytes, where the position is complete, the template keeps its defaults, so a reader must
    // have the whole record before it stores any of it.
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        CBaseMemoryStreamIn cutStream(cut.data(), uint32_t(cut.size()), false, false);
        CProbeTemplate damaged(harness.owner);
        EXPECT_FALSE(damaged.ReadBase(cutStream)) << length;
        EXPECT_FALSE(damaged.IsValid()) << length;
        EXPECT_EQ(FdxElementDefaultFlags, damaged.GetFlags()) << "nothing taken from a cut record";
        EXPECT_EQ(0.0f, damaged.GetPosition().x) << length;
    }
}

// The copy is made for another harness's owner, so the owner and manager must come from the new
// parent while the rest comes from the source. The cookie starts again at 0 instead of 42.
TEST(FdxEffectElementTemplate, CopyKeepsTheDescriptionButNotTheCookie)
{
    SFdxElementHarness harness;
    SFdxElementHarness other;
    CProbeTemplate probe(harness.owner);
    probe.SetDuration(2.5f);
    probe.SetStartTime(0.5f);
    probe.SetFlag(FdxElementRepeat, false);
    probe.SetFlag(FdxElementSorted | 0x40, true);
    probe.SetPlacement(CMatVector3(1.0f, 2.0f, 3.0f), CMatVector3(0.0f, 0.5f, 0.0f));
    probe.UpdateLocalTransform(2.0f);
    probe.SetResponderCookie(42);

    std::unique_ptr<CFdxEffectElementTemplate> copy(probe.Clone(other.owner));
    EXPECT_EQ(other.owner, copy->GetOwner());
    EXPECT_EQ(other.manager, copy->GetManager());
    EXPECT_EQ(kProbeTag, copy->GetKindTag());
    EXPECT_EQ("probe", copy->GetName());
    EXPECT_EQ(2.5f, copy->GetDuration());
    EXPECT_EQ(0.5f, copy->GetStartTime());
    // Local space was never set here; it comes from the default flags, as did the repeat bit that
    // was cleared. The 0x40 bit shows that the copy takes the flag word whole.
    EXPECT_EQ(FdxElementLocalSpace | FdxElementSorted | 0x40u, copy->GetFlags());
    EXPECT_EQ(3.0f, copy->GetPosition().z);
    EXPECT_EQ(6.0f, copy->GetLocalTransform().row3.z);
    EXPECT_EQ(0, copy->GetResponderCookie());
}

// Writes one complete block, header included, so results can be joined end to end to form a longer
// stream.
std::vector<uint8_t> Saved(CFdxEffectElement& element)
{
    CBaseMemoryStreamOut out;
    element.WriteState(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

TEST(FdxEffectElement, StateBlockCarriesVersionTagLengthAndPayload)
{
    SFdxElementHarness harness;
    CProbeTemplate probe(harness.owner);
    std::unique_ptr<CProbeElement> element = MakeElement(probe, harness.effect);
    element->memory = 0x01020304;
    element->saveWords = 2;
    const std::vector<uint8_t> bytes = Saved(*element);
    // Little-endian fields: a 2-byte version of 1, the 4-byte kind tag, a 4-byte payload length of
    // 8, then the words 0x01020304 and 0x01020305. The header is thus 10 bytes, and the length
    // counts the payload alone.
    const std::vector<uint8_t> expected{1,    0,    0x70, 0x72, 0x6F, 0x62, 8,    0, 0, 0,
                                        0x04, 0x03, 0x02, 0x01, 0x05, 0x03, 0x02, 0x01};
    EXPECT_EQ(expected, bytes);

    element->saveWords = 0;
    EXPECT_EQ(10u, Saved(*element).size()) << "an empty payload";
}

TEST(FdxEffectElement, ReadStateLoadsItsOwnKindAndSkipsOthers)
{
    SFdxElementHarness harness;
    CProbeTemplate probe(harness.owner);
    CProbeTemplate stranger(harness.owner, 0x11223344);
    std::unique_ptr<CProbeElement> writer = MakeElement(probe, harness.effect);
    writer->memory = 77;
    std::unique_ptr<CProbeElement> foreign = MakeElement(stranger, harness.effect);
    foreign->memory = 99;
    // Three words make the foreign payload 12 bytes, unlike the reader's own 4. Skipping it must
    // therefore go by the stored length, or the next block would be read from the wrong place.
    foreign->saveWords = 3;
    // Two blocks back to back: the foreign one first.
    std::vector<uint8_t> bytes = Saved(*foreign);
    const std::vector<uint8_t> own = Saved(*writer);
    bytes.insert(bytes.end(), own.begin(), own.end());

    std::unique_ptr<CProbeElement> reader = MakeElement(probe, harness.effect);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    EXPECT_TRUE(reader->ReadState(stream)) << "a foreign block is skipped";
    EXPECT_EQ(0u, reader->memory) << "and leaves the element as it was";
    EXPECT_TRUE(reader->ReadState(stream));
    EXPECT_EQ(77u, reader->memory);
    // The foreign block of 22 bytes and the own block of 14 have both been consumed to the end.
    EXPECT_EQ(0u, stream.Available());
}

TEST(FdxEffectElement, ReadStateKeepsToItsBlock)
{
    SFdxElementHarness harness;
    CProbeTemplate probe(harness.owner);
    std::unique_ptr<CProbeElement> writer = MakeElement(probe, harness.effect);
    writer->memory = 5;
    writer->saveWords = 2;
    const std::vector<uint8_t> block = Saved(*writer);

    // A kind that reads less, or more, than its payload stops at the block's end.
    for (const uint32_t loadWords : {1u, 3u}) {
        std::vector<uint8_t> bytes = block;
        bytes.insert(bytes.end(), block.begin(), block.end());
        std::unique_ptr<CProbeElement> reader = MakeElement(probe, harness.effect);
        reader->loadWords = loadWords;
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        EXPECT_FALSE(reader->ReadState(stream)) << loadWords;
        EXPECT_EQ(block.size(), stream.Available()) << "the next block is untouched";
    }

    // A block cut anywhere is refused.
    for (size_t length = 0; length < block.size(); ++length) {
        std::vector<uint8_t> cut(block.begin(), block.begin() + length);
        std::unique_ptr<CProbeElement> reader = MakeElement(probe, harness.effect);
        CBaseMemoryStreamIn stream(cut.data(), uint32_t(cut.size()), false, false);
        EXPECT_FALSE(reader->ReadState(stream)) << length;
        EXPECT_EQ(0u, reader->memory) << length;
    }
}

}  // namespace
