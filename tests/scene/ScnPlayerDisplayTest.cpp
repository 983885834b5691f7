/*
 * Pins down when two player display records count as equal, and how a light's brightness follows
 * from its colour. Record builds a filled baseline, and the comparisons run on copies of it with
 * fields altered. When both records are disabled their other fields do not matter; when both are
 * enabled, each single change tried here makes them unequal.
 */
#include <gtest/gtest.h>

#include "display/DspLight.h"
#include "scene/ScnList.h"
#include "scene/ScnPlayerDisplay.h"

namespace {

// The fields that the change table sets to 0 must start nonzero here, or the change would alter
// nothing.
SPlayerDisplayParameters Record(int32_t enabled)
{
    SPlayerDisplayParameters p;
    p.enabled = enabled;
    p.byteValue = 3;
    for (int i = 0; i < 5; ++i) {
        p.values[i] = 10 + i;
    }
    p.floats[0] = 0.5f;
    p.floats[1] = -1.25f;
    p.value = 77;
    p.lastFloats[0] = 2.0f;
    p.lastFloats[1] = 8.5f;
    return p;
}

TEST(SPlayerDisplayParameters, EqualsAsTheCharacterDisplayUsesIt)
{
    const SPlayerDisplayParameters off = Record(0), on = Record(1);
    EXPECT_TRUE(SPlayerDisplayParameters::Equals(off, off));
    EXPECT_TRUE(SPlayerDisplayParameters::Equals(on, on));
    // Two disabled records that differ: b is disabled, so true.
    SPlayerDisplayParameters otherOff = off;
    otherOff.values[3] = -5;
    otherOff.lastFloats[1] = 0;
    EXPECT_TRUE(SPlayerDisplayParameters::Equals(off, otherOff));
    // Enabled against disabled, every field equal.
    EXPECT_FALSE(SPlayerDisplayParameters::Equals(on, off));
    EXPECT_FALSE(SPlayerDisplayParameters::Equals(off, on));
    // One field apart, both enabled.
    struct Change {
        const char* name;
        void (*apply)(SPlayerDisplayParameters&);
    };
    const Change changes[] = {
        {"byte", [](SPlayerDisplayParameters& p) { p.byteValue = 4; }},
        {"value 0", [](SPlayerDisplayParameters& p) { p.values[0] = 0; }},
        {"value 4", [](SPlayerDisplayParameters& p) { p.values[4] = 0; }},
        {"float 1", [](SPlayerDisplayParameters& p) { p.floats[1] = 0; }},
        {"single", [](SPlayerDisplayParameters& p) { p.value = 0; }},
        {"last float", [](SPlayerDisplayParameters& p) { p.lastFloats[1] = 0; }},
    };
    for (const Change& c : changes) {
        // A fresh copy for each change keeps exactly one field different.
        SPlayerDisplayParameters changed = on;
        c.apply(changed);
        EXPECT_FALSE(SPlayerDisplayParameters::Equals(on, changed)) << c.name;
    }
}

TEST(ScnLightBrightness, IsTheMeanOfTheColour)
{
    SScnLight light;
    light.color = CMatColor(0.3f, 0.6f, 0.9f);
    // (0.3 + 0.6 + 0.9) / 3 = 0.6, whereas luminance weights such as 0.299, 0.587 and 0.114 would
    // give about 0.54.
    EXPECT_FLOAT_EQ(ScnLightBrightness(light), 0.6f);
}

}  // namespace
