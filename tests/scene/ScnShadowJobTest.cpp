// Shadow jobs and caster jobs: construction and value copies.
#include "scene/ScnShadowJob.h"

#include <gtest/gtest.h>

namespace {

// Checks that a shadow job keeps its own copy of the light it is built from, and that copying or
// assigning jobs and caster jobs gives equal values. MakeLight and MakeCaster supply known inputs,
// and the ExpectSame helpers nest: a job check compares the light, then walks the casters, whose
// check compares matrix rows and bounds in turn. Caster pointers are compared by address, so a
// copied job refers to the same geometry as its source while its caster list has separate storage.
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

// Builds a caster whose values follow from seed, so that casters of different seeds can be told
// apart. The seed must not be negative, as it indexes the arrays through a remainder.
SScnShadowCasterJob MakeCaster(int seed)
{
    // Static, so the addresses stay valid after the return and repeat for the same seed. Only the
    // addresses matter to these tests; the contents are never read.
    static const SDspShadowPosition positions[4] = {};
    static const uint16_t indices[4] = {};
    static const std::vector<SDspShadowEdge> edges[4];
    static const SDspShadowFaces faces[4];
    static const SDspShadowPosition* slots[4] = {};
    SScnShadowCasterJob caster;
    caster.positions = &positions[seed % 4];
    // The offsets keep the pointers from all using one index: seed 3 takes positions[3],
    // indices[0] and faces[1]. Seed 4 wraps round to the pointers of seed 0, but its counts, 204
    // and 304, still differ.
    caster.indices = &indices[(seed + 1) % 4];
    caster.vertexCount = uint16_t(200 + seed);
    caster.indexCount = 300u + seed;
    caster.transform.row3.Set(float(seed), 1, 2);
    caster.transform.row1.Set(0, 0, float(seed));
    // Seed 3 spans -3 to 3 in z; seed 0 gives a box that is flat in z.
    caster.bounds.SetMinMax(CMatVector3(-1, -2, float(-seed)), CMatVector3(1, 2, float(seed)));
    caster.edges = &edges[seed % 4];
    caster.faces = &faces[(seed + 2) % 4];
    caster.positionsSlot = &slots[seed % 4];
    return caster;
}

// Compares with exact equality, since a copy has no rounding to allow for. MakeLight doesn't set
// type, so for its lights this compares the value left by construction.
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

// Equal pointers show that the copy refers to the same arrays; nothing behind them is compared.
void ExpectSameCaster(const SScnShadowCasterJob& a, const SScnShadowCasterJob& b)
{
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    EXPECT_EQ(a.indexCount, b.indexCount);
    ExpectSameVector(a.transform.row0, b.transform.row0);
    ExpectSameVector(a.transform.row1, b.transform.row1);
    ExpectSameVector(a.transform.row2, b.transform.row2);
    ExpectSameVector(a.transform.row3, b.transform.row3);
    ExpectSameVector(a.bounds.minimum, b.bounds.minimum);
    ExpectSameVector(a.bounds.maximum, b.bounds.maximum);
    EXPECT_EQ(a.edges, b.edges);
    EXPECT_EQ(a.faces, b.faces);
    EXPECT_EQ(a.positionsSlot, b.positionsSlot);
}

void ExpectSameRecord(const SScnShadowJob& a, const SScnShadowJob& b)
{
    EXPECT_EQ(a.technique, b.technique);
    EXPECT_EQ(a.lightIndex, b.lightIndex);
    ExpectSameLight(a.light, b.light);
    EXPECT_EQ(a.extrusion, b.extrusion);
    // Fatal, to keep the loop from reading past the shorter list. It leaves only this helper, and
    // the calling test carries on.
    ASSERT_EQ(a.casters.size(), b.casters.size());
    for (size_t i = 0; i < a.casters.size(); ++i)
        ExpectSameCaster(a.casters[i], b.casters[i]);
}

TEST(ScnShadowJob, ConstructionCopiesTheLight)
{
    SDspSpotLight light = MakeLight();
    const SScnShadowJob record(0, 1, light, 40.0f);
    EXPECT_EQ(0, record.technique);
    EXPECT_EQ(1, record.lightIndex);
    EXPECT_EQ(40.0f, record.extrusion);
    EXPECT_TRUE(record.casters.empty());
    // Stricter than empty(): a constructor that reserved room would fail here.
    EXPECT_EQ(0u, record.casters.capacity()) << "no element storage";
    ExpectSameLight(light, record.light);

    // A copy, not a reference: changing the argument leaves the record alone.
    light.range = 1.0f;
    light.position.Set(-1, -1, -1);
    light.coneFactor = 9.0f;
    EXPECT_EQ(300.0f, record.light.range);
    EXPECT_EQ(10.0f, record.light.position.x);
    EXPECT_EQ(1.5f, record.light.coneFactor);
}

TEST(ScnShadowJob, NewJobEqualsItsCopy)
{
    const SScnShadowJob sun(0, 0, MakeLight(), 20.0f);
    const SScnShadowJob copy(sun);
    ExpectSameRecord(sun, copy);
    EXPECT_TRUE(copy.casters.empty());
}

TEST(ScnShadowJob, CopiesHoldEqualCastersInStorageOfTheirOwn)
{
    // The values 7 and -1 differ from the 0 and 3 that the assigned job below starts with, so an
    // assignment that skipped a field would show.
    SScnShadowJob own(7, -1, MakeLight(), 12.5f);
    for (int i = 0; i < 5; ++i)
        own.casters.push_back(MakeCaster(i));

    SScnShadowJob copy(own);
    ExpectSameRecord(own, copy);
    EXPECT_NE(own.casters.data(), copy.casters.data());

    // Starts with other values and one caster, so the assignment has to replace contents and grow
    // the list from 1 to 5, not just fill an empty job.
    SScnShadowJob assigned(0, 3, SDspSpotLight(), 40.0f);
    assigned.casters.push_back(MakeCaster(9));
    assigned = own;
    ExpectSameRecord(own, assigned);
    EXPECT_NE(own.casters.data(), assigned.casters.data());

    // The copies do not follow later changes of the original.
    own.casters[0].indexCount = 1;
    own.casters.pop_back();
    // The first caster came from seed 0, so its count was 300 + 0 before the original was changed
    // to 1.
    EXPECT_EQ(300u, copy.casters[0].indexCount);
    EXPECT_EQ(5u, copy.casters.size());
    EXPECT_EQ(5u, assigned.casters.size());
}

TEST(ScnShadowCasterJob, CopyIsMemberByMember)
{
    const SScnShadowCasterJob caster = MakeCaster(3);
    // Exercises assignment onto an existing object; the copy constructor is checked separately
    // below.
    SScnShadowCasterJob assigned;
    assigned = caster;
    ExpectSameCaster(caster, assigned);
    const SScnShadowCasterJob copied(caster);
    ExpectSameCaster(caster, copied);
}

}  // namespace
