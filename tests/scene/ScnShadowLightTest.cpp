// Shadow light and caster records: construction and value copies.
#include "scene/ScnShadowLight.h"

#include <gtest/gtest.h>

namespace {

// Checks that a shadow light record keeps its own copy of the light passed to it, and that copies
// and assignments of records and casters compare equal. MakeLight and MakeCaster produce the
// inputs; ExpectSameRecord passes the light and each caster on to the helpers for those types.
// Records own their caster lists, so changing one list must leave its copies alone, whereas the
// geometry and renderer pointers inside a caster are simply carried over as addresses.
SDspSpotLight MakeLight()
{
    SDspSpotLight light;
    light.color.Set(0.5f, 0.25f, 0.125f);
    light.range = 300.0f;
    light.falloff = 0.75f;
    light.position.Set(10, 20, 30);
    light.flags = 3;
    light.direction.Set(0, 0, -1);
    light.coneAngle = 1.0f;
    light.edgeWidth = 0.2f;
    light.coneFactor = 1.5f;
    return light;
}

// The same seed gives the same caster, and a different seed changes at least the three mesh
// values: seed 3 gives 103, 203 and 303. Seeds must be zero or more, because seed % 4 is used as
// an index.
SScnShadowCaster MakeCaster(int seed)
{
    // Static storage keeps these addresses valid after the function returns. The ints only lend
    // distinct addresses and are never read.
    static const int geometry[4] = {};
    SScnShadowCaster caster;
    caster.geometry = &geometry[seed % 4];
    caster.meshValue0 = 100u + seed;
    caster.meshValue1 = uint16_t(200 + seed);
    caster.meshValue2 = 300u + seed;
    caster.transform.row3.Set(float(seed), 1, 2);
    // Only row1 and row3 are set; row0 and row2 stay as constructed and are still compared by
    // ExpectSameCaster.
    caster.transform.row1.Set(0, 0, float(seed));
    caster.bounds.SetMinMax(CMatVector3(-1, -2, float(-seed)), CMatVector3(1, 2, float(seed)));
    caster.rendererData[0] = &geometry[0];
    // Element 0 is the same for all seeds while element 2 follows the seed. Element 1 is not
    // assigned here, so it keeps its constructed value.
    caster.rendererData[2] = &geometry[seed % 4];
    return caster;
}

// No tolerance is used, because copying must preserve each value exactly.
void ExpectSameLight(const SDspSpotLight& a, const SDspSpotLight& b)
{
    EXPECT_EQ(a.color.r, b.color.r);
    EXPECT_EQ(a.color.g, b.color.g);
    EXPECT_EQ(a.color.b, b.color.b);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.range, b.range);
    EXPECT_EQ(a.falloff, b.falloff);
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.y, b.position.y);
    EXPECT_EQ(a.position.z, b.position.z);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.direction.x, b.direction.x);
    EXPECT_EQ(a.direction.y, b.direction.y);
    EXPECT_EQ(a.direction.z, b.direction.z);
    EXPECT_EQ(a.coneAngle, b.coneAngle);
    EXPECT_EQ(a.edgeWidth, b.edgeWidth);
    EXPECT_EQ(a.coneFactor, b.coneFactor);
}

void ExpectSameVector(const CMatVector3& a, const CMatVector3& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

void ExpectSameCaster(const SScnShadowCaster& a, const SScnShadowCaster& b)
{
    EXPECT_EQ(a.geometry, b.geometry);
    EXPECT_EQ(a.meshValue0, b.meshValue0);
    EXPECT_EQ(a.meshValue1, b.meshValue1);
    EXPECT_EQ(a.meshValue2, b.meshValue2);
    ExpectSameVector(a.transform.row0, b.transform.row0);
    ExpectSameVector(a.transform.row1, b.transform.row1);
    ExpectSameVector(a.transform.row2, b.transform.row2);
    ExpectSameVector(a.transform.row3, b.transform.row3);
    ExpectSameVector(a.bounds.minimum, b.bounds.minimum);
    ExpectSameVector(a.bounds.maximum, b.bounds.maximum);
    // Covers all three elements, including the one MakeCaster leaves alone, so a copy that dropped
    // part of the array would be noticed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.rendererData[i], b.rendererData[i]);
}

void ExpectSameRecord(const SScnShadowLight& a, const SScnShadowLight& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.lightIndex, b.lightIndex);
    ExpectSameLight(a.light, b.light);
    EXPECT_EQ(a.value, b.value);
    // Stops this helper when the sizes differ, before the loop could index beyond the end of
    // b.casters.
    ASSERT_EQ(a.casters.size(), b.casters.size());
    for (size_t i = 0; i < a.casters.size(); ++i)
        ExpectSameCaster(a.casters[i], b.casters[i]);
}

TEST(ScnShadowLight, ConstructionCopiesTheLight)
{
    SDspSpotLight light = MakeLight();
    const SScnShadowLight record(0, 1, light, 40.0f);
    EXPECT_EQ(0, record.flag);
    EXPECT_EQ(1, record.lightIndex);
    EXPECT_EQ(40.0f, record.value);
    EXPECT_TRUE(record.casters.empty());
    // Building a record must not allocate for casters; size alone wouldn't reveal a reserve.
    EXPECT_EQ(0u, record.casters.capacity()) << "no element storage";
    ExpectSameLight(light, record.light);

    // A copy, not a reference: changing the argument leaves the record alone.
    light.range = 1.0f;
    light.position.Set(-1, -1, -1);
    light.coneFactor = 9.0f;
    // The argument now holds 1, -1 and 9 in these fields, so the old values can only come from the
    // record's own light.
    EXPECT_EQ(300.0f, record.light.range);
    EXPECT_EQ(10.0f, record.light.position.x);
    EXPECT_EQ(1.5f, record.light.coneFactor);
}

TEST(ScnShadowLight, NewRecordEqualsItsCopy)
{
    const SScnShadowLight sun(0, 0, MakeLight(), 20.0f);
    const SScnShadowLight copy(sun);
    ExpectSameRecord(sun, copy);
    EXPECT_TRUE(copy.casters.empty());
}

TEST(ScnShadowLight, CopiesHoldEqualCastersInStorageOfTheirOwn)
{
    SScnShadowLight own(7, -1, MakeLight(), 12.5f);
    // Five casters go one past the four static addresses: seed 4 reuses the geometry pointer of
    // seed 0 but has meshValue0 of 104 instead of 100.
    for (int i = 0; i < 5; ++i)
        own.casters.push_back(MakeCaster(i));

    SScnShadowLight copy(own);
    ExpectSameRecord(own, copy);
    // Equal contents at a different address prove that the list was copied, not shared.
    EXPECT_NE(own.casters.data(), copy.casters.data());

    SScnShadowLight assigned(0, 3, SDspSpotLight(), 40.0f);
    // Seed 9 doesn't occur in the source list, so a caster left over from before the assignment
    // would fail the comparison.
    assigned.casters.push_back(MakeCaster(9));
    assigned = own;
    ExpectSameRecord(own, assigned);
    EXPECT_NE(own.casters.data(), assigned.casters.data());

    // The copies do not follow later changes of the original.
    own.casters[0].meshValue0 = 1;
    own.casters.pop_back();
    // Seed 0 gave the first caster 100 + 0; the original now holds 1 there and has only four
    // casters left.
    EXPECT_EQ(100u, copy.casters[0].meshValue0);
    EXPECT_EQ(5u, copy.casters.size());
    EXPECT_EQ(5u, assigned.casters.size());
}

TEST(ScnShadowCaster, CopyIsMemberByMember)
{
    const SScnShadowCaster caster = MakeCaster(3);
    // Assignment and copy construction are separate operations, so each gets its own target and
    // comparison.
    SScnShadowCaster assigned;
    assigned = caster;
    ExpectSameCaster(caster, assigned);
    const SScnShadowCaster copied(caster);
    ExpectSameCaster(caster, copied);
}

}  // namespace
