// Point lights: colour and range from the two key curves at the element's
// phase, the key search's edges, the record with its scaled ranges, and
// records cut or holding lists the curves cannot use.
#include "fendrix/core/FdxPointLightElement.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxPointLightTemplate.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Builds the template straight from the bytes. The stream is gone when this returns, so the
// template has to take what it needs in its constructor. A failed read still gives back an object,
// so callers check IsValid() before they trust its values.
std::unique_ptr<CFdxPointLightTemplate> ReadLight(SFdxElementHarness& harness, const std::vector<uint8_t>& bytes,
                                                  float fileScale = 1.0f)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::make_unique<CFdxPointLightTemplate>(harness.owner, "Glow", stream, fileScale);
}

// CreateElement() hands over a raw base pointer, which the unique_ptr takes over at once. The cast
// holds because a point light template is asked. Tests declare the template before the element, so
// the element is destroyed first.
std::unique_ptr<CFdxPointLightElement> MakeElement(CFdxPointLightTemplate& light, CFdxEffect* effect)
{
    return std::unique_ptr<CFdxPointLightElement>(
        static_cast<CFdxPointLightElement*>(light.CreateElement(effect)));
}

// Colour keys are red, green, blue, time; range keys are value, time. Both lists span 0 to 1 and
// the duration is 1, so time and phase are the same number. At 0.25 the range is 2 + (6 - 2) *
// 0.25 = 3.
SToolPointLightRecord RedToBlue()
{
    SToolPointLightRecord record;
    record.common.flags = 0;  // no Repeat: the phase is the time since the start
    record.duration = 1.0f;
    record.colorKeys = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    record.rangeKeys = {{2.0f, 0.0f}, {6.0f, 1.0f}};
    return record;
}

TEST(FdxPointLightElement, FollowsTheCurvesOverItsPhase)
{
    SFdxElementHarness harness;
    std::unique_ptr<CFdxPointLightTemplate> light = ReadLight(harness, ToolMakePointLightRecord(RedToBlue()));
    ASSERT_TRUE(light->IsValid());
    std::unique_ptr<CFdxPointLightElement> element = MakeElement(*light, harness.effect);
    // A quarter of the way from red to blue gives red 0.75 and blue 0.25. The last argument is not
    // 0 here, so a colour that was scaled by the effect's fade would miss these values.
    element->Update(0.25f, 0.25f, 0.5f);
    ASSERT_TRUE(element->IsActive());
    EXPECT_FLOAT_EQ(0.75f, element->GetColor().r);
    EXPECT_FLOAT_EQ(0.0f, element->GetColor().g);
    EXPECT_FLOAT_EQ(0.25f, element->GetColor().b) << "not faded with the effect";
    EXPECT_FLOAT_EQ(3.0f, element->GetRange());

    // Outside its window it keeps the last values.
    element->Update(1.5f, 1.5f, 0.0f);
    // 1.5 lies past the duration of 1 and Repeat is clear, so the update ends the active window
    // without touching colour or range.
    EXPECT_FALSE(element->IsActive());
    EXPECT_FLOAT_EQ(0.75f, element->GetColor().r);
    EXPECT_FLOAT_EQ(3.0f, element->GetRange());
}

TEST(FdxPointLightElement, ColourAndRangeFollowTheirOwnKeys)
{
    // Every channel runs its own way, and the two curves put their keys at
    // different times: a channel taken from another, or keys searched in
    // the other curve, shows.
    SToolPointLightRecord record = RedToBlue();
    record.colorKeys = {{0.9f, 0.2f, 0.4f, 0.0f}, {0.1f, 0.6f, 0.0f, 0.25f}, {0.3f, 0.0f, 1.0f, 1.0f}};
    record.rangeKeys = {{1.0f, 0.0f}, {3.0f, 0.75f}, {2.0f, 1.0f}};
    SFdxElementHarness harness;
    std::unique_ptr<CFdxPointLightTemplate> light = ReadLight(harness, ToolMakePointLightRecord(record));
    ASSERT_TRUE(light->IsValid());
    std::unique_ptr<CFdxPointLightElement> element = MakeElement(*light, harness.effect);
    struct SCase {
        float phase;
        float r, g, b, range;
    };
    // At phase 0.125 the colour is halfway between its keys at 0 and 0.25, while the range is only
    // a sixth of the way to its key at 0.75. At 0.5 the colour is a third of the way from 0.25 to
    // 1. At 0.875 the range has passed on to its last pair and is halfway from 3 to 2, so 2.5.
    const SCase cases[] = {
        {0.125f, 0.5f, 0.4f, 0.2f, 1.0f + 2.0f * (0.125f / 0.75f)},
        {0.5f, 0.1f + 0.2f / 3.0f, 0.4f, 1.0f / 3.0f, 1.0f + 2.0f * (0.5f / 0.75f)},
        {0.875f, 0.1f + 0.2f * (0.625f / 0.75f), 0.6f * (0.125f / 0.75f), 0.625f / 0.75f, 2.5f},
    };
    for (const SCase& c : cases) {
        element->Update(c.phase, c.phase, 0.0f);
        ASSERT_TRUE(element->IsActive()) << c.phase;
        // The thirds and sixths in the expected values do not come out exactly in floats, hence a
        // tolerance.
        EXPECT_NEAR(c.r, element->GetColor().r, 1e-6f) << c.phase;
        EXPECT_NEAR(c.g, element->GetColor().g, 1e-6f) << c.phase;
        EXPECT_NEAR(c.b, element->GetColor().b, 1e-6f) << c.phase;
        EXPECT_NEAR(c.range, element->GetRange(), 1e-6f) << c.phase;
    }
}

// Calls Evaluate() on the template directly, so no element, window or Repeat handling stands
// between the phase and the key search. Only the range is checked.
TEST(FdxPointLightTemplate, KeySearchEdges)
{
    struct SCase {
        const char* rule;
        std::vector<SToolScalarKey> keys;
        float phase;
        float range;
    };
    // Each range tells the right key from the wrong one. For the tie at 0.5, the first key gives
    // halfway from 4 to 8, so 6; the second would give 8.5. Past the last key, 0.8 is half of the
    // way from 0.5 to 1.1, so the range is 2.5. With key 0 counted from time 0, phase 0.1 is 0.4
    // of the way to the key at 0.25, so 4.4. When key 0 is found on both sides, its value 2 meets
    // itself and the phase has no effect.
    const SCase cases[] = {
        {"a key met exactly is the lower key", {{0.0f, 0.0f}, {4.0f, 0.5f}, {8.0f, 1.0f}}, 0.5f, 4.0f},
        {"between keys", {{0.0f, 0.0f}, {4.0f, 0.5f}, {8.0f, 1.0f}}, 0.75f, 6.0f},
        {"keys in any order", {{0.0f, 0.0f}, {8.0f, 1.0f}, {4.0f, 0.5f}}, 0.25f, 2.0f},
        {"ties keep the first key", {{0.0f, 0.0f}, {4.0f, 0.5f}, {9.0f, 0.5f}, {8.0f, 1.0f}}, 0.75f, 6.0f},
        // Past the last key the value runs toward key 1 with time 1.1.
        {"past the last key", {{1.0f, 0.0f}, {3.0f, 0.25f}, {2.0f, 0.5f}}, 0.8f,
         2.0f + (3.0f - 2.0f) * (0.8f - 0.5f) / (1.1f - 0.5f)},
        // Key 0 is the lower key at time 0 whatever its own time.
        {"key 0 counts from time 0", {{2.0f, 0.5f}, {8.0f, 0.25f}}, 0.1f, 2.0f + (8.0f - 2.0f) * 0.4f},
        {"key 0 both below and above", {{2.0f, 0.5f}, {6.0f, 1.0f}}, 0.25f, 2.0f},
    };
    for (const SCase& c : cases) {
        SToolPointLightRecord record = RedToBlue();
        // The colour keys of RedToBlue() stay, because a record needs usable lists for both curves
        // to be valid.
        record.rangeKeys = c.keys;
        SFdxElementHarness harness;
        std::unique_ptr<CFdxPointLightTemplate> light = ReadLight(harness, ToolMakePointLightRecord(record));
        ASSERT_TRUE(light->IsValid()) << c.rule;
        CMatColor color;
        // No case expects -1, so an Evaluate() that leaves the range unset fails.
        float range = -1.0f;
        light->Evaluate(c.phase, color, range);
        EXPECT_FLOAT_EQ(c.range, range) << c.rule;
    }
}

TEST(FdxPointLightTemplate, DefaultLightIsSteady)
{
    SFdxElementHarness harness;
    // This constructor takes no stream, so what follows is the record a light has before anything
    // is read. A failed read falls back to the same maximum range.
    CFdxPointLightTemplate light(harness.owner, "default");
    EXPECT_EQ(FdxKindPointLight, light.GetKindTag());
    EXPECT_EQ(FdxElementLocalSpace, light.GetFlags()) << "Sorted and Repeat clear";
    EXPECT_EQ(1.0f, light.GetDuration());
    EXPECT_EQ(5.0f, light.GetLook().maximumRange);
    std::unique_ptr<CFdxPointLightElement> element = MakeElement(light, harness.effect);
    EXPECT_EQ(0.0f, element->GetColor().r) << "black until the first update";
    EXPECT_EQ(0.0f, element->GetColor().b);
    EXPECT_EQ(0.0f, element->GetRange());
    // The box comes from the template's maximum range and is there from creation on, while the
    // current range is still 0.
    EXPECT_EQ(-5.0f, element->GetLocalBox().minimum.x);
    EXPECT_EQ(5.0f, element->GetLocalBox().maximum.z);
    // The phases lie near the start, inside and near the end of the 1 second duration. Equal
    // results at all three show that the default curves are flat.
    for (float loop : {0.01f, 0.3f, 0.99f}) {
        element->Update(loop, loop, 0.0f);
        EXPECT_FLOAT_EQ(0.8f, element->GetColor().r) << loop;
        EXPECT_FLOAT_EQ(0.1f, element->GetColor().g) << loop;
        EXPECT_FLOAT_EQ(0.05f, element->GetColor().b) << loop;
        EXPECT_FLOAT_EQ(5.0f, element->GetRange()) << loop;
    }
}

TEST(FdxPointLightTemplate, ReadRangesAreScaledAndSetTheBounds)
{
    SFdxElementHarness harness(0, 2.0f);
    SToolPointLightRecord record = RedToBlue();
    record.common.flags = FdxElementSorted | FdxElementRepeat | FdxElementLocalSpace;
    record.duration = 4.0f;
    // The largest value sits in the middle key, so taking the first or last key as the maximum
    // would show. The negative key must come through scaled but not clamped: -1 * 2 * 1.5 = -3.
    record.rangeKeys = {{-1.0f, 0.0f}, {3.0f, 0.5f}, {2.0f, 1.0f}};
    std::unique_ptr<CFdxPointLightTemplate> light = ReadLight(harness, ToolMakePointLightRecord(record), 1.5f);
    ASSERT_TRUE(light->IsValid());
    EXPECT_EQ(9.0f, light->GetLook().maximumRange) << "3 x manager scale 2 x file scale 1.5";
    EXPECT_EQ(-3.0f, light->GetLook().rangeKeys[0].value);
    EXPECT_EQ(4.0f, light->GetDuration());
    // Reading drops Sorted even though the record sets it, while Repeat is kept.
    EXPECT_FALSE(light->HasFlag(FdxElementSorted));
    EXPECT_TRUE(light->HasFlag(FdxElementRepeat));
    std::unique_ptr<CFdxPointLightElement> element = MakeElement(*light, harness.effect);
    EXPECT_EQ(-9.0f, element->GetLocalBox().minimum.y);

    // With Repeat the phase runs over the record's duration.
    element->Update(5.0f, 5.0f, 0.0f);
    // 5 seconds wrap to 1 in a duration of 4, which is phase 0.25. That is halfway between the
    // keys at 0 and 0.5, so the range is halfway from -3 to 9, which is 3.
    EXPECT_FLOAT_EQ(-3.0f + (9.0f + 3.0f) * 0.5f, element->GetRange());

    // No range above 0: maximum range 0.
    record.rangeKeys = {{-1.0f, 0.0f}, {0.0f, 1.0f}};
    EXPECT_EQ(0.0f, ReadLight(harness, ToolMakePointLightRecord(record))->GetLook().maximumRange);
}

TEST(FdxPointLightTemplate, CopyAndRebuildKeepTheRecord)
{
    SFdxElementHarness harness;
    SToolPointLightRecord record = RedToBlue();
    record.common.flags = FdxElementRepeat;
    record.duration = 2.5f;
    std::unique_ptr<CFdxPointLightTemplate> light = ReadLight(harness, ToolMakePointLightRecord(record));
    light->SetResponderCookie(3);
    // Clone() returns a raw pointer that the caller owns. The copy takes flags, duration and look,
    // but starts with cookie 0, since it has not been announced to a responder itself.
    std::unique_ptr<CFdxEffectElementTemplate> copy(light->Clone(harness.owner));
    EXPECT_TRUE(copy->HasFlag(FdxElementRepeat));
    EXPECT_EQ(2.5f, copy->GetDuration());
    EXPECT_EQ(0, copy->GetResponderCookie());
    EXPECT_EQ(6.0f, static_cast<CFdxPointLightTemplate*>(copy.get())->GetLook().maximumRange);

    // Changes the live duration only. Rebuild() then sets it again from the record the template
    // holds, so the 9 is lost.
    light->SetDuration(9.0f);
    light->Rebuild(false);
    EXPECT_EQ(2.5f, light->GetDuration());
}

TEST(FdxPointLightTemplate, AnnouncesTemplatesAndElementsWithTheCookie)
{
    SFdxElementHarness harness;
    CFdxPointLightTemplate light(harness.owner, "default");
    CFdxRecordingTemplateResponder templates;
    templates.firstCookie = 40;
    // NotifyTemplateResponder() only returns the responder's cookie; the caller has to store it.
    // This must come before an element is made, because creating one announces it with the cookie
    // stored at that time.
    light.SetResponderCookie(light.NotifyTemplateResponder(templates));
    ASSERT_EQ(1u, templates.notices.size());
    EXPECT_EQ(CFdxRecordingTemplateResponder::EKind::Light, templates.notices[0].kind);
    // The cast gives the address of the light interface inside the object, which need not be the
    // address of the whole object.
    EXPECT_EQ(static_cast<FdxEffectLightElementTemplate*>(&light), templates.notices[0].elementTemplate);

    std::unique_ptr<CFdxPointLightElement> element = MakeElement(light, harness.effect);
    ASSERT_EQ(1u, harness.effectResponder.notices.size());
    EXPECT_EQ(CFdxRecordingEffectResponder::EKind::Light, harness.effectResponder.notices[0].kind);
    EXPECT_EQ(static_cast<FdxEffectLightElement*>(element.get()), harness.effectResponder.notices[0].element);
    EXPECT_EQ(40, harness.effectResponder.notices[0].cookie);
}

TEST(FdxPointLightTemplate, RecordsCutOrWithUnusableListsFail)
{
    for (uint32_t commonVersion : {1u, 2u}) {
        SToolPointLightRecord record = RedToBlue();
        record.common.version = commonVersion;
        const std::vector<uint8_t> bytes = ToolMakePointLightRecord(record);
        // Tries every length from 0 up to one byte short, so a cut inside any field or between two
        // fields has to be noticed. The whole record is read afterwards to show that only the cut
        // made it fail.
        for (size_t length = 0; length < bytes.size(); ++length) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
            SFdxElementHarness harness;
            EXPECT_FALSE(ReadLight(harness, cut)->IsValid()) << "cut to " << length;
        }
        SFdxElementHarness harness;
        EXPECT_TRUE(ReadLight(harness, bytes)->IsValid());
    }

    struct SCase {
        const char* what;
        size_t colorKeys;
        size_t rangeKeys;
        // 64 bits wide, so that a count of 0xFFFFFFFF stays different from -1, which means no
        // override.
        int64_t colorOverride;
        int64_t rangeOverride;
    };
    // Two keys are the least a curve can use. The last two cases claim far more keys than the
    // bytes hold; at 8 bytes a key, 0xFFFFFFFF range keys do not even fit a 32-bit byte size.
    const SCase cases[] = {
        {"one colour key", 1, 2, -1, -1},
        {"no range key", 2, 0, -1, -1},
        {"one range key", 2, 1, -1, -1},
        {"a colour count past the record", 2, 2, 0x0FFFFFFF, -1},
        {"a range count past the record", 2, 2, -1, 0xFFFFFFFF},
    };
    for (const SCase& c : cases) {
        SToolPointLightRecord record = RedToBlue();
        // The lists start with two keys and no case asks for more, so resize() only shortens them
        // and the fill key goes unused.
        record.colorKeys.resize(c.colorKeys, {1.0f, 1.0f, 1.0f, 0.5f});
        record.rangeKeys.resize(c.rangeKeys, {1.0f, 0.5f});
        record.colorKeyCountOverride = c.colorOverride;
        record.rangeKeyCountOverride = c.rangeOverride;
        SFdxElementHarness harness;
        std::unique_ptr<CFdxPointLightTemplate> light = ReadLight(harness, ToolMakePointLightRecord(record));
        EXPECT_FALSE(light->IsValid()) << c.what;
        // A failed read must not leave a half-read look behind: the 6 from RedToBlue() may not
        // show up here.
        EXPECT_EQ(5.0f, light->GetLook().maximumRange) << "the default record stays: " << c.what;
    }
}

TEST(FdxPointLightLook, WritesTheRecordItReads)
{
    SFdxPointLightLook look;
    look.duration = 3.0f;
    look.colorKeys = {{0.1f, 0.2f, 0.3f, 0.0f}, {0.4f, 0.5f, 0.6f, 1.0f}};
    CBaseMemoryStreamOut out;
    // Write() puts out the look alone, but the reading constructor expects the common record in
    // front of it, so the test writes that part by hand.
    out.WriteUInt16(1);
    out.WriteUInt32(1);  // a common record of version 1
    look.Write(out);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    // 6 bytes by hand and 64 from Write(). The 32 are two colour keys of four floats, the 16 two
    // range keys of two floats.
    EXPECT_EQ(2u + 4u + 4u + 4u + 4u + 32u + 4u + 16u, bytes.size());
    SFdxElementHarness harness;
    std::unique_ptr<CFdxPointLightTemplate> light = ReadLight(harness, bytes);
    ASSERT_TRUE(light->IsValid());
    EXPECT_EQ(3.0f, light->GetDuration());
    EXPECT_EQ(0.5f, light->GetLook().colorKeys[1].g);
    // The range keys were never set above, so this is the default value after a round trip through
    // the bytes.
    EXPECT_EQ(5.0f, light->GetLook().rangeKeys[1].value);
}

}  // namespace
