/*
 * Checks what material types report about themselves: name, vertex format, help text and the lists
 * of textures, colours, scalars, flags and enumerations. A table holds the expected values for the
 * standard types; one test fills a fresh description from each row's function and compares it
 * field by field, list order included. A second test covers the description that family materials
 * share through their base, which adds one enumeration and one flag. Neither test sets up a
 * display or a stream.
 */
#include <gtest/gtest.h>

#include <functional>

#include "materials/DspStdMaterials.h"

namespace {

// One row of expectations. The type string only labels failure messages, and describe is the
// function under test. The table fills these members by position, so an empty pair of braces there
// holds the place of an empty list and cannot be left out.
struct SExpected {
    const char* type;
    std::function<void(CDspMaterialDescription&)> describe;
    const char* name;
    uint32_t format;
    std::vector<std::pair<std::string, uint32_t>> textures;
    std::vector<std::tuple<std::string, uint32_t, SDspRgb>> colors;
    // Each tuple is name, id, minimum, maximum and value, in that order.
    std::vector<std::tuple<std::string, uint32_t, float, float, float>> scalars;
    std::vector<std::tuple<std::string, uint32_t, uint8_t>> flags;
    const char* help;
};

const uint32_t kCst1 = 0x63737431, kCst2 = 0x63737432, kCst3 = 0x63737433, kCst4 = 0x63737434;

// The seven descriptions as tools show them, typed out.
std::vector<SExpected> Table()
{
    // Strings are matched character for character, so spelling and line breaks, such as the one
    // that ends the heat haze help, are part of the expectation.
    return {
        {"standard", CDspStdMaterial::DescribeType, "Diffuse Texture", 0x20801,
         {{"Diffuse(RGB)", 0x64666673}}, {}, {}, {{"No Shadows", 0x80000000u, 0}},
         "A simple lighted textured material."},
        {"single colour", CDspSingleColorMaterial::DescribeType, "Untextured", 0x20801, {},
         {{"Diffuse", 0x64666673, {1, 1, 1}}, {"Specular", 0x7370636C, {1, 1, 1}}},
         {{"Alpha", kCst1, 0.0f, 0.0f, 0.0f}}, {},
         "A single-colored lighted material with specularity\nand global alpha transparency."},
        {"mono colour", CDspMonoColorMaterial::DescribeType, "Monocolor (unshaded)", 0x1, {},
         {{"Color", 0x64666673, {1, 1, 1}}}, {}, {}, "A mono colored non-lighted and non-textured material."},
        {"vertex colour", CDspVertexColorMaterial::DescribeType, "Vertex Colors (unshaded)", 0x28001, {}, {}, {}, {},
         "Vertex colored non-lighted and non-textured material."},
        {"textured", CDspTexturedMaterial::DescribeType, "Diffuse Texture (unshaded)", 0x20001,
         {{"Diffuse(RGB)", 0x64666673}}, {}, {}, {{"No Shadows", 0x80000000u, 0}},
         "A simple non-lighted textured material."},
        {"depth only", CDspDepthOnlyMaterial::DescribeType, "Depth buffer only", 0x1, {}, {}, {}, {},
         "A material that only writes to the z buffer."},
        {"heat haze", CDspHeatHazeMaterial::DescribeType, "Heat Haze", 0x20801, {{"Perturpation(RG)", 0x64666673}},
         {},
         {{"U Scaling", kCst1, 0.0f, 10.0f, 1.0f},
          {"V Scaling", kCst2, 0.0f, 10.0f, 1.0f},
          {"U Scrolling", kCst3, -10.0f, 10.0f, 1.0f},
          {"V Scrolling", kCst4, -10.0f, 10.0f, 1.0f}},
         {},
         "This material is used as post-render effect and refracts\nthe previously rendered framebuffer.\n"
         "The [Perturpartion] texture is interpreted as signed UV offsets [-1..1]\nand is only using the red (U) and "
         "green (V) channel.\n"},
    };
}

TEST(DspMaterialDescription, EveryStandardTypeDescribesItselfAsToolsExpect)
{
    for (const SExpected& e : Table()) {
        CDspMaterialDescription d;
        e.describe(d);
        EXPECT_EQ(d.name, e.name) << e.type;
        EXPECT_EQ(d.vertexFormat, e.format) << e.type;
        EXPECT_EQ(d.help, e.help) << e.type;
        // A size mismatch has to stop the test here, because the loop below indexes both lists
        // with one counter and could run past the shorter one. Stopping also skips the remaining
        // rows.
        ASSERT_EQ(d.textures.size(), e.textures.size()) << e.type;
        for (size_t i = 0; i < d.textures.size(); ++i) {
            EXPECT_EQ(d.textures[i].name, e.textures[i].first) << e.type;
            EXPECT_EQ(d.textures[i].id, e.textures[i].second) << e.type;
        }
        ASSERT_EQ(d.colors.size(), e.colors.size()) << e.type;
        for (size_t i = 0; i < d.colors.size(); ++i) {
            EXPECT_EQ(d.colors[i].name, std::get<0>(e.colors[i])) << e.type;
            EXPECT_EQ(d.colors[i].id, std::get<1>(e.colors[i])) << e.type;
            EXPECT_EQ(d.colors[i].value, std::get<2>(e.colors[i])) << e.type;
        }
        ASSERT_EQ(d.scalars.size(), e.scalars.size()) << e.type;
        for (size_t i = 0; i < d.scalars.size(); ++i) {
            const auto& [name, id, low, high, value] = e.scalars[i];
            EXPECT_EQ(d.scalars[i].name, name) << e.type;
            EXPECT_EQ(d.scalars[i].id, id) << e.type;
            EXPECT_EQ(d.scalars[i].minimum, low) << e.type << " " << name;
            EXPECT_EQ(d.scalars[i].maximum, high) << e.type << " " << name;
            EXPECT_EQ(d.scalars[i].value, value) << e.type << " " << name;
        }
        ASSERT_EQ(d.flags.size(), e.flags.size()) << e.type;
        for (size_t i = 0; i < d.flags.size(); ++i) {
            EXPECT_EQ(d.flags[i].name, std::get<0>(e.flags[i])) << e.type;
            EXPECT_EQ(d.flags[i].mask, std::get<1>(e.flags[i])) << e.type;
            EXPECT_EQ(d.flags[i].value, std::get<2>(e.flags[i])) << e.type;
        }
        // None of these rows expects an enumeration; the Target one comes from DescribeBase, which
        // the next test covers.
        EXPECT_TRUE(d.enums.empty()) << e.type;
    }
}

TEST(DspMaterialDescription, FamilyBaseAddsTargetAndItsFlag)
{
    for (bool noFog : {false, true}) {
        CDspMaterialDescription d;
        d.AddEnumValue("lost", 9);  // no enumeration yet: dropped
        CMtlMaterialBase::DescribeBase(d, noFog);
        // One enumeration, not two, shows that the early AddEnumValue call created none. The size
        // check on the values shows that "lost" did not end up in Target either.
        ASSERT_EQ(d.enums.size(), 1u);
        EXPECT_EQ(d.enums[0].name, "Target");
        // Entries are matched by position. The combined entry's 3 is Background 2 plus Default 1.
        const std::vector<std::pair<std::string, uint32_t>> expected = {
            {"Background + Default", 3}, {"Interface", 8}, {"Foreground", 4}, {"Background", 2}, {"Default", 1}};
        ASSERT_EQ(d.enums[0].values.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(d.enums[0].values[i].name, expected[i].first);
            EXPECT_EQ(d.enums[0].values[i].value, expected[i].second);
        }
        ASSERT_EQ(d.flags.size(), 1u);
        // noFog changes the flag's name; the mask stays 0x80000000 in both rounds.
        EXPECT_EQ(d.flags[0].name, noFog ? "No Fog" : "No Shadow");
        EXPECT_EQ(d.flags[0].mask, 0x80000000u);
    }
}

}  // namespace
