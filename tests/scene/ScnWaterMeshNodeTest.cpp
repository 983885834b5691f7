// The water mesh node's records of every version, its layout vector, bounds
// and clone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "materials/MtlWater.h"
#include "scene/ScnWaterMeshNode.h"
#include "tools/visual/ToolWater.h"

namespace {

// Builds water node records in memory and checks the state CScnWaterMeshNode takes from them.
// NodeBytes writes a scene node record and a water record as one run of bytes, which a test wraps
// in an input stream and passes to Read. The outcome is compared with a table per version, with
// the defaults of a fresh node, or with a second node read back from what Write produced. The last
// test reads no record: it makes a material from template text and checks the grid layout, the
// bounds and the clone.
std::vector<uint8_t> NodeBytes(const tool::SSceneNodeRecord& node, const Tools::SWaterNodeRecord& water)
{
    CBaseMemoryStreamOut out;
    Tools::WriteWaterNode(out, node, water);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Every value differs from the others and from a fresh node's defaults, so a field that is skipped
// or stored in the wrong place shows up. No table row expects oldValue.
Tools::SWaterNodeRecord Distinct(uint8_t version)
{
    Tools::SWaterNodeRecord r;
    r.version = version;
    r.oldValue = 0xDEADBEEF;
    const float v0[4] = {2, 3, 4, 5}, v2[4] = {6, 7, 8, 9}, v3[4] = {10, 11, 12, 13};
    std::memcpy(r.vector0, v0, sizeof(v0));
    std::memcpy(r.vector2, v2, sizeof(v2));
    std::memcpy(r.vector3, v3, sizeof(v3));
    r.integer0 = 21;
    r.integer1 = 22;
    return r;
}

// What a node must hold after reading Distinct(version). Vector 1 is left out because Distinct
// sets none; it belongs to the grid layout.
struct SCase {
    uint8_t version;
    float vector0[4];
    float vector2[4];
    float vector3[4];
    uint32_t integer0;
    uint32_t integer1;
};

TEST(ScnWaterMeshNode, RecordsOfEveryVersion)
{
    // Values a version does not supply keep the defaults. Version 4 fills two places from one
    // value: 6 to 9 land in vectors 2 and 3, and 21 in both integers, where version 5 has 10 to 13
    // and 22 of its own.
    const SCase cases[] = {
        {0, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, UINT32_MAX, UINT32_MAX},
        {2, {2, 3, 4, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}, UINT32_MAX, UINT32_MAX},
        // Version 3 reads neither extra, yet copies vector 2 and integer 0.
        {3, {2, 3, 4, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}, UINT32_MAX, UINT32_MAX},
        {4, {2, 3, 4, 5}, {6, 7, 8, 9}, {6, 7, 8, 9}, 21, 21},
        {5, {2, 3, 4, 5}, {6, 7, 8, 9}, {10, 11, 12, 13}, 21, 22},
    };
    for (const SCase& c : cases) {
        // The cast prints the version as a number; a uint8_t would come out as a character.
        SCOPED_TRACE(int(c.version));
        tool::SSceneNodeRecord node;
        node.translation[0] = 7.0f;
        std::vector<uint8_t> bytes = NodeBytes(node, Distinct(c.version));
        bytes.push_back(0xAB);  // what follows stays unread
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CScnWaterMeshNode n(CMatMatrix43::Identity, nullptr, nullptr);
        ASSERT_TRUE(n.Read(in));
        // The one byte left is the 0xAB, so Read consumed exactly the record.
        EXPECT_EQ(in.Available(), 1u);
        EXPECT_EQ(n.transform.row3.x, 7.0f);
        const auto& d = n.Data();
        EXPECT_EQ(0, std::memcmp(d.vectors[0], c.vector0, 16));
        EXPECT_EQ(0, std::memcmp(d.vectors[2], c.vector2, 16));
        EXPECT_EQ(0, std::memcmp(d.vectors[3], c.vector3, 16));
        EXPECT_EQ(n.Integer(0), c.integer0);
        EXPECT_EQ(n.Integer(1), c.integer1);
    }
}

TEST(ScnWaterMeshNode, ANodeRecordOfVersionZeroHasNoWaterRecord)
{
    tool::SSceneNodeRecord node;
    node.version = 0;
    std::vector<uint8_t> bytes = NodeBytes(node, Distinct(5));
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CScnWaterMeshNode n(CMatMatrix43::Identity, nullptr, nullptr);
    ASSERT_TRUE(n.Read(in));
    EXPECT_EQ(in.Available(), 0u);
    // The default 1, not the 2 that Distinct puts there.
    EXPECT_EQ(n.Data().vectors[0][0], 1.0f);
}

TEST(ScnWaterMeshNode, WriteThenReadGivesTheSameNode)
{
    tool::SSceneNodeRecord node;
    std::vector<uint8_t> bytes = NodeBytes(node, Distinct(5));
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CScnWaterMeshNode first(CMatMatrix43::Identity, nullptr, nullptr);
    ASSERT_TRUE(first.Read(in));
    // Changed after reading, so Write has to store the current transform and not the one that was
    // read.
    first.transform.row3.Set(1, 2, 3);
    CBaseMemoryStreamOut out;
    first.Write(out);
    CBaseMemoryStreamIn back(out.GetBuffer(), uint32_t(out.Tell()), false, false);
    CScnWaterMeshNode second(CMatMatrix43::Identity, nullptr, nullptr);
    ASSERT_TRUE(second.Read(back));
    EXPECT_EQ(back.Available(), 0u);
    EXPECT_EQ(second.WaterVersion(), 5u);
    EXPECT_EQ(second.transform.row3.z, 3.0f);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(0, std::memcmp(first.Data().vectors[v], second.Data().vectors[v], 16)) << v;
    }
    EXPECT_EQ(second.Integer(0), 21u);
    EXPECT_EQ(second.Integer(1), 22u);
}

TEST(ScnWaterMeshNode, AShortWaterRecordLeavesTheVectorsAlone)
{
    tool::SSceneNodeRecord node;
    std::vector<uint8_t> bytes = NodeBytes(node, Distinct(5));
    // Cuts into the last value. Read must fail without keeping what came before it: vector 0 stays
    // 1 instead of becoming 2.
    bytes.resize(bytes.size() - 3);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CScnWaterMeshNode n(CMatMatrix43::Identity, nullptr, nullptr);
    EXPECT_FALSE(n.Read(in));
    EXPECT_EQ(n.Data().vectors[0][0], 1.0f);
    EXPECT_EQ(n.Integer(1), UINT32_MAX);
}

TEST(ScnWaterMeshNode, LayoutFlagsBoundsAndClone)
{
    Tools::SWaterTemplateText text;
    text.yOffset = 2.0f;
    const std::string s = Tools::WaterTemplateText(text);
    CBaseMemoryStreamIn in(s.data(), uint32_t(s.size()), false, false);
    CMtlWaterTemplate waterTemplate(in);
    CMtlWater material(waterTemplate, 50.0f);
    CScnWaterMeshNode n(CMatMatrix43::Identity, &material, nullptr);
    EXPECT_EQ(n.flags & 0xFFFF, 0x4201u);
    EXPECT_EQ(n.Data().vectors[1][1], -1.0f);  // positions from the mesh until laid out
    n.SetGridLayout(8.0f, 24, 12);
    // The 25 is 24 + 1. Cells of size 8 give 24 * 8 = 192 along x and 12 * 8 = 96 along negative
    // z, hence the bounds below.
    const float layout[4] = {8.0f, 1.0f, -8.0f, 25.0f};
    EXPECT_EQ(0, std::memcmp(n.Data().vectors[1], layout, 16));
    EXPECT_EQ(n.localBounds.minimum.x, 0.0f);
    EXPECT_EQ(n.localBounds.maximum.x, 192.0f);
    EXPECT_EQ(n.localBounds.minimum.z, -96.0f);
    EXPECT_EQ(n.localBounds.maximum.z, 0.0f);
    EXPECT_FLOAT_EQ(n.localBounds.minimum.y, waterTemplate.lowLevel);
    // The template's yOffset set above.
    EXPECT_EQ(n.localBounds.maximum.y, 2.0f);

    // Both changes precede Clone, to tell what is copied (the flags) from what starts anew (the
    // vectors).
    n.flags |= kScnNodeHidden;
    n.Data().vectors[0][0] = 9.0f;
    // The caller owns the clone.
    std::unique_ptr<CScnWaterMeshNode> clone(n.Clone());
    EXPECT_EQ(clone->flags, n.flags);
    EXPECT_EQ(clone->Material(), &material);
    EXPECT_EQ(clone->Data().vectors[0][0], 1.0f);  // fresh data
    // The layout is not carried over, so a clone needs its own SetGridLayout call.
    EXPECT_EQ(clone->Data().vectors[1][1], -1.0f);
    EXPECT_EQ(clone->Integer(0), UINT32_MAX);
}

}  // namespace
