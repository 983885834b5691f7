// The ".bom" file of ragdoll sets: bone weights by record version, the
// ragdoll animation skeleton layout, byte-swapped streams, and files that
// are cut short or name counts they cannot hold.
#include "base/BaseMemoryStream.h"
#include "physics/PskRagdollAniSkeleton.h"
#include "physics/PskRagdollInstance.h"
#include "tests/support/TestAllocations.h"
#include "tools/ToolRagdollFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds ragdoll set files in memory with CToolBomWriter, parses them back and compares the result
// field by field. In the stream tests, records become bytes through Build(), ReadSet wraps those
// in a memory stream, and the parser fills an SPskRagdollSet with bone and body weights and a
// skeleton layout. Byte order is stated twice, once to the writer's SetSwapped and once to
// ReadSet, and the two have to agree. A refused file must leave the set empty. Two tests use no
// stream: one fills a layout by hand to check lookups, the other checks the inversion of bind
// rotations.
bool ReadSet(const std::vector<uint8_t>& bytes, bool swapped, SPskRagdollSet& set)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swapped);
    return PskReadRagdollSetData(stream, set);
}

// Body records of every version, items with and without their weight, and
// a bone record whose values differ from each other.
CToolBomWriter VersionedBom()
{
    CToolBomWriter writer;
    SToolBoneRecord bone;
    // Four different bytes make a wrong byte order visible: swapped, this would read as
    // 0x04030201.
    bone.ignored = 0x01020304u;
    // The key -2 checks that keys are read as signed numbers.
    bone.items = {{7, 0.5f, 0x11223344u, 0xDEADBEEFu}, {-2, 0.25f, 9, 0}};
    bone.flag = 0x7E;
    bone.value0 = 0x0A0B0C0Du;
    bone.value1 = 12;
    bone.factor = -1.5f;
    writer.AddBone(bone);
    SToolBodyRecord v1;
    v1.version = 1;
    v1.flag = 1;
    v1.value = 99;      // not stored by version 1
    v1.limit = 2.0f;    // nor these
    v1.extra = 3.0f;
    // The first number of an item decides whether its weight comes back. With 1 the expected
    // weight is 0 although 0.7 is given here; with 2 the 0.3 is kept.
    v1.items = {{1, 0, 0.7f, 5, 6}, {2, 1, 0.3f, 7, 8}};
    SToolBodyRecord v2;
    v2.version = 2;
    v2.flag = 2;
    v2.value = 0x12345678u;
    v2.limit = 2.0f;    // not stored by version 2
    v2.items = {{2, 2, 0.6f, 0, 0}};
    SToolBodyRecord v3;
    v3.version = 3;
    v3.flag = 3;
    v3.value = 5;
    v3.limit = 2.5f;
    v3.extra = -1.25f;
    // Again an item starting with 1, now in a version 3 body: its 0.9 must read as 0 too, so the
    // item's own number counts and not the body's version.
    v3.items = {{1, 1, 0.9f, 0x0F0E0D0Cu, 1}};
    writer.AddBody(v1).AddBody(v2).AddBody(v3);
    SToolLayoutRecord record;
    record.key = 0;
    record.offset[0] = 1.5f;
    record.pairs = {{4, -40}};
    writer.AddLayoutRecord(record);
    return writer;
}

}  // namespace

TEST(PskRagdollSetFile, BodyRecordsHoldWhatTheirVersionStores)
{
    struct Expected {
        uint32_t version;
        uint8_t flag;
        uint32_t value;
        float limit;
        float extra;
        std::vector<float> itemWeights;
        std::vector<uint32_t> itemBones;
    };
    // Where a version does not store a field, the reader's default is expected: 0xFFFFFFFF for
    // value, the largest float for limit and 0 for extra. Body 1 was given value 99 and limit 2.0,
    // and neither may appear here.
    const Expected expected[] = {
        {1, 1, 0xFFFFFFFFu, 3.4028235e38f, 0.0f, {0.0f, 0.3f}, {0, 1}},
        {2, 2, 0x12345678u, 3.4028235e38f, 0.0f, {0.6f}, {2}},
        {3, 3, 5, 2.5f, -1.25f, {0.0f}, {1}},
    };
    SPskRagdollSet plain;
    ASSERT_TRUE(ReadSet(VersionedBom().Build(), false, plain));
    const std::vector<uint8_t> swappedBytes = VersionedBom().SetSwapped(true).Build();
    // If neither the writer nor the stream acted on the swap flag, both reads would succeed on the
    // same bytes and the swapped half would prove nothing.
    ASSERT_NE(swappedBytes, VersionedBom().Build());
    SPskRagdollSet swapped;
    ASSERT_TRUE(ReadSet(swappedBytes, true, swapped));

    // Both sets are held to the same numbers, since byte order must not show in the parsed result.
    for (const SPskRagdollSet* set : {&plain, &swapped}) {
        const std::string what = set == &plain ? "plain" : "swapped";
        const SPskBoneWeights& w = set->weights;
        ASSERT_EQ(w.bones.size(), 1u) << what;
        const SPskBoneWeightRecord& bone = w.bones[0];
        EXPECT_EQ(bone.ignored, 0x01020304u) << what;
        ASSERT_EQ(bone.items.size(), 2u) << what;
        EXPECT_EQ(bone.items[0].key, 7) << what;
        EXPECT_EQ(bone.items[0].weight, 0.5f) << what;
        EXPECT_EQ(bone.items[0].value, 0x11223344u) << what;
        EXPECT_EQ(bone.items[0].ignored, 0xDEADBEEFu) << what;
        EXPECT_EQ(bone.items[1].key, -2) << what;
        EXPECT_EQ(bone.items[1].weight, 0.25f) << what;
        EXPECT_EQ(bone.flag, 0x7E) << what;
        EXPECT_EQ(bone.value0, 0x0A0B0C0Du) << what;
        EXPECT_EQ(bone.value1, 12u) << what;
        EXPECT_EQ(bone.factor, -1.5f) << what;

        // The sizes are asserted, not just expected, because the fixed indices below would run
        // past a shorter vector.
        ASSERT_EQ(w.bodies.size(), 3u) << what;
        for (size_t i = 0; i < 3; ++i) {
            const SPskBodyWeightRecord& body = w.bodies[i];
            const Expected& e = expected[i];
            const std::string row = what + " body " + std::to_string(i);
            EXPECT_EQ(body.version, e.version) << row;
            EXPECT_EQ(body.flag, e.flag) << row;
            EXPECT_EQ(body.value, e.value) << row;
            EXPECT_EQ(body.limit, e.limit) << row;
            EXPECT_EQ(body.extra, e.extra) << row;
            ASSERT_EQ(body.items.size(), e.itemWeights.size()) << row;
            for (size_t k = 0; k < body.items.size(); ++k) {
                EXPECT_EQ(body.items[k].weight, e.itemWeights[k]) << row << " item " << k;
                EXPECT_EQ(body.items[k].bone, e.itemBones[k]) << row << " item " << k;
            }
        }
        EXPECT_EQ(w.bodies[0].items[1].value0, 7u) << what;
        EXPECT_EQ(w.bodies[2].items[0].value0, 0x0F0E0D0Cu) << what;

        SPskRagdollAniLayoutRecord record;
        ASSERT_TRUE(set->layout.GetEntry(0, record)) << what;
        EXPECT_EQ(record.offset.x, 1.5f) << what;
        // The writer was given no rotation for this record, so the 1 on the diagonal is what an
        // untouched rotation reads back as.
        EXPECT_EQ(record.bindRotation.row1.y, 1.0f) << what;
        EXPECT_EQ(record.pairs, (std::map<int32_t, int32_t>{{4, -40}})) << what;
    }
}

TEST(PskRagdollSetFile, RepeatedKeys)
{
    SToolLayoutRecord first;
    first.key = 1;
    first.offset[0] = 1.0f;
    // Pair 6 occurs only in this first record. It must be gone at the end, which shows that a
    // later record replaces the whole entry and does not merge into it.
    first.pairs = {{5, 50}, {6, 60}};
    SToolLayoutRecord other;
    other.key = 0;
    SToolLayoutRecord later;
    later.key = 1;
    later.offset[0] = 2.0f;
    later.rotation[0][0] = 3.0f;
    // The repeated pair key 5 is dropped; the first one stays.
    later.pairs = {{5, 51}, {7, 70}, {5, 52}};
    CToolBomWriter writer;
    writer.AddLayoutRecord(first).AddLayoutRecord(other).AddLayoutRecord(later);
    SPskRagdollSet set;
    ASSERT_TRUE(ReadSet(writer.Build(), false, set));
    // Three records were written with the keys 1, 0 and 1, which leaves two entries.
    EXPECT_EQ(set.layout.GetRecordCount(), 2u);
    SPskRagdollAniLayoutRecord record;
    ASSERT_TRUE(set.layout.GetEntry(1, record));
    EXPECT_EQ(record.offset.x, 2.0f) << "the later record replaces the earlier";
    EXPECT_EQ(record.bindRotation.row0.x, 3.0f);
    EXPECT_EQ(record.pairs, (std::map<int32_t, int32_t>{{5, 51}, {7, 70}}));
}

TEST(PskRagdollSetFile, LayoutEntryLookup)
{
    CPskRagdollAniSkeletonLayout layout;
    SPskRagdollAniLayoutRecord present;
    present.offset = CMatVector3(1, 2, 3);
    // A quarter turn is not symmetric: row0.y is 1 and row1.x is -1, so mixing up rows and columns
    // would flip both signs.
    present.bindRotation = CMatMatrix33(CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0), CMatVector3(0, 0, 1));
    present.pairs = {{3, 30}, {1, 10}, {2, 20}};
    layout.SetRecord(4, present);

    SPskRagdollAniLayoutRecord prepared;
    prepared.offset = CMatVector3(9, 8, 7);
    prepared.bindRotation = CMatMatrix33::Identity;
    // This pair key is not in the stored record, so a leftover of it can be told apart after the
    // successful lookup.
    prepared.pairs = {{100, 1}};
    SPskRagdollAniLayoutRecord out = prepared;
    EXPECT_FALSE(layout.GetEntry(3, out));
    EXPECT_EQ(out.offset.x, 9.0f);
    EXPECT_EQ(out.offset.z, 7.0f);
    EXPECT_EQ(out.bindRotation.row0.x, 1.0f);
    EXPECT_EQ(out.pairs, prepared.pairs) << "an absent key leaves the caller's record as it was";

    // The record still holds the caller's pair 100 here. GetEntry has to replace the map;
    // inserting into it would leave four pairs instead of three.
    ASSERT_TRUE(layout.GetEntry(4, out));
    EXPECT_EQ(out.offset.y, 2.0f);
    EXPECT_EQ(out.bindRotation.row0.y, 1.0f);
    EXPECT_EQ(out.bindRotation.row1.x, -1.0f);
    EXPECT_EQ(out.pairs, present.pairs) << "all pairs, and none of the caller's";
}

TEST(PskRagdollSetFile, EveryCutLengthIsRefused)
{
    for (bool swap : {false, true}) {
        CToolBomWriter writer = VersionedBom();
        writer.SetSwapped(swap);
        // A second layout record with two pairs makes the last cuts fall inside a pair list, after
        // a complete record has already been read.
        SToolLayoutRecord more;
        more.key = 3;
        more.pairs = {{1, 2}, {3, 4}};
        writer.AddLayoutRecord(more);
        const std::vector<uint8_t> bytes = writer.Build();
        SPskRagdollSet whole;
        // The uncut file has to be readable first, otherwise the refusals below could have some
        // cause other than the cut.
        ASSERT_TRUE(ReadSet(bytes, swap, whole));
        // Runs from an empty stream to one byte short of the whole file, so each field is cut at
        // each of its bytes.
        for (size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
            SPskRagdollSet set;
            EXPECT_FALSE(ReadSet(cut, swap, set)) << "length " << length << " swap " << swap;
            // Late cuts come after all bone and body records were read in full. Even then nothing
            // of them may reach the caller.
            EXPECT_TRUE(set.weights.bones.empty()) << length;
            EXPECT_TRUE(set.weights.bodies.empty()) << length;
            EXPECT_EQ(set.layout.GetRecordCount(), 0u) << length;
        }
    }
}

TEST(PskRagdollSetFile, CountsBeyondTheFileAreRefusedBeforeAllocating)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each
        // works on the writer alone.
        void (*edit)(CToolBomWriter& writer);
    };
    const Case cases[] = {
        {"bone count", [](CToolBomWriter& w) { w.OverrideCounts(0xFFFFFFFF, -1, -1); }},
        {"body count", [](CToolBomWriter& w) { w.OverrideCounts(-1, 0xFFFFFFFF, -1); }},
        {"layout record count", [](CToolBomWriter& w) { w.OverrideCounts(-1, -1, 0xFFFFFFFF); }},
        {"bone item count",
         [](CToolBomWriter& w) {
             SToolBoneRecord bone;
             bone.itemCountOverride = 0xFFFFFFFF;
             w.AddBone(bone);
         }},
        {"body item count",
         [](CToolBomWriter& w) {
             SToolBodyRecord body;
             body.itemCountOverride = 0xFFFFFFFF;
             w.AddBody(body);
         }},
        {"pair count",
         [](CToolBomWriter& w) {
             SToolLayoutRecord record;
             record.pairCountOverride = 0xFFFFFFFF;
             w.AddLayoutRecord(record);
         }},
        {"a million items in a few bytes",
         [](CToolBomWriter& w) {
             SToolBodyRecord body;
             // This count, 1048576, is far from the 32-bit limit, so a guard against overflow
             // alone would let it through. Even at one byte per item it would need 1 MiB, sixteen
             // times the allocation limit below.
             body.itemCountOverride = 1 << 20;
             w.AddBody(body);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from a new, well-formed figure file, so only its own edit can be the
        // reason for the refusal.
        CToolBomWriter writer = ToolRagdollFigureBom();
        c.edit(writer);
        for (bool swap : {false, true}) {
            writer.SetSwapped(swap);
            const std::vector<uint8_t> bytes = writer.Build();
            SPskRagdollSet set;
            // The reset has to come after Build(), whose own buffers would otherwise count, and
            // the result is fetched before the checks below can allocate for their messages.
            TestResetLargestAllocation();
            const bool read = ReadSet(bytes, swap, set);
            const size_t largest = TestLargestAllocation();
            EXPECT_FALSE(read) << c.what;
            EXPECT_LT(largest, size_t(64 * 1024)) << c.what << ": the file is " << bytes.size() << " bytes";
            EXPECT_TRUE(set.weights.bones.empty()) << c.what;
            EXPECT_EQ(set.layout.GetRecordCount(), 0u) << c.what;
        }
    }
}

TEST(PskRagdollSetFile, BindRotationInverse)
{
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    struct Case {
        const char* what;
        CMatMatrix33 m;
        bool invertible;
    };
    const float nan = std::nanf("");
    // The equal rows have determinant 0 without being all zero. In the last row the determinant is
    // 1e-60, which a float rounds to 0, and refusal is expected although each row has a nonzero
    // entry.
    const Case cases[] = {
        {"identity", CMatMatrix33::Identity, true},
        {"turn about z", CMatMatrix33(CMatVector3(c, -s, 0), CMatVector3(s, c, 0), CMatVector3(0, 0, 1)), true},
        {"uneven scale", CMatMatrix33(CMatVector3(2, 0, 0), CMatVector3(0, 4, 1), CMatVector3(0, 0, 0.5f)), true},
        {"zero", CMatMatrix33::Zero, false},
        {"two equal rows", CMatMatrix33(CMatVector3(1, 2, 3), CMatVector3(1, 2, 3), CMatVector3(0, 0, 1)), false},
        {"not a number", CMatMatrix33(CMatVector3(nan, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1)), false},
        {"infinite", CMatMatrix33(CMatVector3(INFINITY, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1)), false},
        {"inverse beyond float",
         CMatMatrix33(CMatVector3(1e-20f, 0, 0), CMatVector3(0, 1e-20f, 0), CMatVector3(0, 0, 1e-20f)), false},
    };
    for (const Case& k : cases) {
        CMatMatrix33 inverse;
        EXPECT_EQ(PskInvertBindRotation(k.m, inverse), k.invertible) << k.what;
        CMatMatrix33 product;
        MatMatrix33Multiply(product, k.m, inverse);
        // Invertible: the product is the identity; otherwise the inverse is.
        const CMatMatrix33& expected = CMatMatrix33::Identity;
        // On refusal the inverse must have been set to the identity, so callers that ignore the
        // return value still get a usable matrix. The product is computed in that case too but not
        // looked at, as it may hold NaN.
        const CMatMatrix33& check = k.invertible ? product : inverse;
        // Flattened row by row, so that the element number in a failure names its place: element 5
        // is row1.z.
        const float got[9] = {check.row0.x, check.row0.y, check.row0.z, check.row1.x, check.row1.y,
                              check.row1.z, check.row2.x, check.row2.y, check.row2.z};
        const float want[9] = {expected.row0.x, expected.row0.y, expected.row0.z, expected.row1.x, expected.row1.y,
                               expected.row1.z, expected.row2.x, expected.row2.y, expected.row2.z};
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-6f) << k.what << " element " << i;
    }
}
