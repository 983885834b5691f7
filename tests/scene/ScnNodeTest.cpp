/*
 * Exercises a scene node's transform, its local box, the world box derived from the two, and the
 * record that stores them. The tool writer turns a hand-filled record into bytes, a memory stream
 * feeds them to Read, and the node's fields are compared with the record. Read replaces the
 * transform and boxes but keeps the node's own flags, and on a short record it must change
 * nothing. CPlainNode counts notifications in transformChanges, which shows whether a call
 * notified.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/BaseMemoryStream.h"
#include "scene/ScnNode.h"
#include "tests/scene/ScnTestSupport.h"
#include "tools/ToolSceneNodeWriter.h"

namespace {

using scntest::CPlainNode;

void ExpectVector(const CMatVector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// Compares bytes, which is stricter than ==: 0 and -0 count as different.
bool SameBits(const CMatMatrix43& a, const CMatMatrix43& b)
{
    return std::memcmp(&a, &b, sizeof(CMatMatrix43)) == 0;
}

// A record with a turned, scaled transform and an uneven box.
tool::SSceneNodeRecord UnevenRecord(uint8_t version)
{
    tool::SSceneNodeRecord r;
    r.version = version;
    r.translation[0] = 3;
    r.translation[1] = -2;
    r.translation[2] = 7.5f;
    const float rotation[9] = {0, 0, -2, 0, 2, 0, 2, 0, 0};  // 90 degrees about y, scale 2
    std::memcpy(r.rotation, rotation, sizeof(rotation));
    // Minimum corner, then maximum. No axis is symmetric about zero, so a lost sign or a swapped
    // corner shows up.
    const float bounds[6] = {-1, 0, -3, 2, 1.5f, 4};
    std::memcpy(r.bounds, bounds, sizeof(bounds));
    // Equal to a fresh node's flags, so a test that checks for kept flags must give its node
    // another value first.
    r.flags = 0xFFFF0200u;
    r.shadowExtent = 38.5f;
    return r;
}

TEST(ScnNode, AFreshNodeHasTheInitialValues)
{
    CPlainNode node;
    EXPECT_TRUE(SameBits(node.transform, CMatMatrix43()));
    EXPECT_EQ(node.version, 0);
    ExpectVector(node.localBounds.minimum, -1, -1, -1);
    ExpectVector(node.localBounds.maximum, 1, 1, 1);
    // Half the size of the local box: construction does not derive the world box, so it fits the
    // node only after UpdateWorldBounds, SetTransform or Read.
    ExpectVector(node.worldBounds.minimum, -0.5f, -0.5f, -0.5f);
    ExpectVector(node.worldBounds.maximum, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(node.flags, 0xFFFF0200u);
    EXPECT_EQ(node.shadowExtent, 0.0f);

    const CMatMatrix43 placed(CMatMatrix33(), CMatVector3(3, 4, 12));
    CPlainNode moved(placed);
    EXPECT_TRUE(SameBits(moved.transform, placed));
    // Starts at -1 so that an unwritten result shows. From the origin to (3, 4, 12) the distance
    // is sqrt(9 + 16 + 144) = 13, and the 7 passed along does not change it.
    float distance = -1;
    EXPECT_TRUE(moved.GetViewDistance(CMatVector3(0, 0, 0), 7.0f, distance));
    EXPECT_FLOAT_EQ(distance, 13.0f);

    // All fields start nonzero, so the zeros below show that the plain node clears the hit instead
    // of leaving it as it was.
    SScnRayHit hit{1, 5, 6};
    moved.IntersectRay(hit, SScnRay{CMatVector3(3, 4, 0), CMatVector3(0, 0, 1)});
    EXPECT_EQ(hit.hit, 0);
    EXPECT_EQ(hit.numerator, 0.0f);
    EXPECT_EQ(hit.denominator, 0.0f);
    EXPECT_EQ(moved.GetInstanceKey(), -1);
}

TEST(ScnNode, ATurnedLocalBoxGivesTheTurnedWorldExtentAroundTheTranslation)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 1, MatHalfPi);
    CPlainNode node(CMatMatrix43(turn, CMatVector3(10, 20, 30)));
    // The sizes 2, 1, 4 become 4, 1, 2, since a quarter turn about y exchanges x and z. The box is
    // centred on the origin, so its centre lands on the translation. The cosine of a float half pi
    // is not exactly zero, hence the tolerances.
    node.SetLocalBounds(CMatBox(CMatVector3(-1, -0.5f, -2), CMatVector3(1, 0.5f, 2)));
    node.UpdateWorldBounds();
    const CMatVector3 size = node.worldBounds.GetSize();
    EXPECT_NEAR(size.x, 4, 1e-5);
    EXPECT_NEAR(size.y, 1, 1e-5);
    EXPECT_NEAR(size.z, 2, 1e-5);
    const CMatVector3 centre = node.worldBounds.GetCenter();
    EXPECT_NEAR(centre.x, 10, 1e-5);
    EXPECT_NEAR(centre.y, 20, 1e-5);
    EXPECT_NEAR(centre.z, 30, 1e-5);
}

TEST(ScnNode, SetTransformMovesTheWorldBoxAndNotifiesOnlyWhenAsked)
{
    CPlainNode node;
    // The default local box spans -1 to 1, so a move by 5 puts the minimum x at 4. The world box
    // follows even when no notification is asked for.
    node.SetTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(5, 0, 0)), false);
    EXPECT_EQ(node.transformChanges, 0);
    ExpectVector(node.worldBounds.minimum, 4, -1, -1);
    // The transform is replaced, not combined: x goes back to a maximum of 1 while y reaches 1 + 5
    // = 6.
    node.SetTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 5, 0)), true);
    EXPECT_EQ(node.transformChanges, 1);
    ExpectVector(node.worldBounds.maximum, 1, 6, 1);

    CPlainNode copy;
    node.flags = 0x4001;
    // After the copy the world box already fits the transform, with no call to UpdateWorldBounds.
    copy.CopyNodeState(node);
    EXPECT_EQ(copy.flags, 0x4001u);
    EXPECT_TRUE(SameBits(copy.transform, node.transform));
    ExpectVector(copy.worldBounds.minimum, -1, 4, -1);
}

// The size is both what the tool writer must produce and what Read must consume.
struct RecordCase {
    uint8_t version;
    bool swapped;
    uint32_t size;
};

class ScnNodeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ScnNodeRecord, ReadsTheWholeRecordAndKeepsTheOwnersFlags)
{
    const RecordCase c = GetParam();
    const std::vector<uint8_t> bytes = tool::SceneNodeRecordBytes(UnevenRecord(c.version), c.swapped);
    ASSERT_EQ(bytes.size(), c.size);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, c.swapped);
    CPlainNode node;
    // Both values differ from the record's 0xFFFF0200 and 38.5, so the checks can tell a kept
    // value from one that was read.
    node.flags = 0x4001;
    node.shadowExtent = 12.0f;
    ASSERT_TRUE(node.Read(in));
    EXPECT_EQ(in.Tell(), c.size);
    EXPECT_EQ(node.version, c.version);
    EXPECT_EQ(node.flags, 0x4001u);
    EXPECT_EQ(node.shadowExtent, c.version >= 2 ? 38.5f : 12.0f);
    ExpectVector(node.transform.row3, 3, -2, 7.5f);
    ExpectVector(node.transform.row0, 0, 0, -2);
    ExpectVector(node.transform.row2, 2, 0, 0);
    ExpectVector(node.localBounds.minimum, -1, 0, -3);
    ExpectVector(node.localBounds.maximum, 2, 1.5f, 4);
    // x' = 2z, z' = -2x: the box turned and doubled, then moved.
    ExpectVector(node.worldBounds.minimum, 3 - 6, -2 + 0, 7.5f - 4);
    // Box x of -1 to 2 and z of -3 to 4 give x' of -6 to 8 and z' of -4 to 2; y only doubles, to 0
    // to 3. The negative factor makes the largest x supply the smallest z'.
    ExpectVector(node.worldBounds.maximum, 3 + 8, -2 + 3, 7.5f + 2);
    EXPECT_EQ(node.transformChanges, 1);
}

// Version 1 takes 1 byte for the version, 12 for the translation, 36 for the rotation, 24 for the
// box and 4 for the flags: 77. The shadow extent adds 4 from version 2 on, and version 3 reads
// with that same layout.
INSTANTIATE_TEST_SUITE_P(Versions, ScnNodeRecord,
                         ::testing::Values(RecordCase{1, false, 77}, RecordCase{2, false, 81},
                                           RecordCase{2, true, 81}, RecordCase{1, true, 77},
                                           RecordCase{3, false, 81}));

TEST(ScnNode, WriteThenReadGivesTheSameNodeWithTheWorldBoxRecomputed)
{
    for (bool swapped : {false, true}) {
        CMatMatrix33 turn;
        MatMatrix33FromEulerAngles(turn, CMatVector3(0.3f, -1.1f, 0.7f));
        CPlainNode source(CMatMatrix43(turn, CMatVector3(-4, 9.25f, 100)));
        source.SetLocalBounds(CMatBox(CMatVector3(-3, 0, -1), CMatVector3(1, 6, 2)));
        source.shadowExtent = 41.0f;
        source.flags = 0x4001;
        // Without this the source would still hold its initial half-unit world box and could not
        // match the one that Read computes.
        source.UpdateWorldBounds();

        CBaseMemoryStreamOut out;
        out.SetSwapBytes(swapped);
        source.Write(out);
        ASSERT_EQ(out.Tell(), 81u);
        // The source's own version is still 0; Write stores 2 all the same.
        EXPECT_EQ(out.GetBuffer()[0], 2);
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, swapped);
        CPlainNode read;
        ASSERT_TRUE(read.Read(in));
        EXPECT_TRUE(SameBits(read.transform, source.transform));
        EXPECT_EQ(std::memcmp(&read.localBounds, &source.localBounds, sizeof(CMatBox)), 0);
        EXPECT_EQ(std::memcmp(&read.worldBounds, &source.worldBounds, sizeof(CMatBox)), 0);
        EXPECT_EQ(read.shadowExtent, 41.0f);
        // The record carries 0x4001, yet the reader keeps the flags it was constructed with.
        EXPECT_EQ(read.flags, 0xFFFF0200u);

        // The writer of the tools writes the same bytes.
        tool::SSceneNodeRecord r;
        const CMatVector3* rows[3] = {&source.transform.row0, &source.transform.row1, &source.transform.row2};
        r.translation[0] = source.transform.row3.x;
        r.translation[1] = source.transform.row3.y;
        r.translation[2] = source.transform.row3.z;
        for (int i = 0; i < 3; ++i) {
            r.rotation[i * 3] = rows[i]->x;
            r.rotation[i * 3 + 1] = rows[i]->y;
            r.rotation[i * 3 + 2] = rows[i]->z;
        }
        const float box[6] = {-3, 0, -1, 1, 6, 2};
        std::memcpy(r.bounds, box, sizeof(box));
        r.flags = 0x4001;
        r.shadowExtent = 41.0f;
        EXPECT_EQ(tool::SceneNodeRecordBytes(r, swapped),
                  std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()));
    }
}

TEST(ScnNode, AShortRecordFailsAndChangesNothing)
{
    for (uint8_t version : {1, 2}) {
        std::vector<uint8_t> bytes = tool::SceneNodeRecordBytes(UnevenRecord(version));
        bytes.pop_back();
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CPlainNode node(CMatMatrix43(CMatMatrix33(), CMatVector3(1, 2, 3)));
        // Gives a world box from (0, 1, 2) to (2, 3, 4), distinct from the initial one, so a reset
        // would be noticed too.
        node.UpdateWorldBounds();
        node.shadowExtent = 5.0f;
        const CPlainNode& before = node;
        const CMatMatrix43 transform = before.transform;
        const CMatBox local = before.localBounds, world = before.worldBounds;
        // The cast makes the version print as a number; a uint8_t would print as a character.
        EXPECT_FALSE(node.Read(in)) << int(version);
        EXPECT_TRUE(SameBits(node.transform, transform));
        EXPECT_EQ(std::memcmp(&node.localBounds, &local, sizeof(CMatBox)), 0);
        EXPECT_EQ(std::memcmp(&node.worldBounds, &world, sizeof(CMatBox)), 0);
        // The version byte itself was available, so Read may not store even that before the whole
        // record has arrived.
        EXPECT_EQ(node.version, 0);
        EXPECT_EQ(node.shadowExtent, 5.0f);
        EXPECT_EQ(node.transformChanges, 0);
    }
}

}  // namespace
