// The assignment and target records as the level stores them.
#include "base/BaseMemoryStream.h"
#include "logic/ai/BrainRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

using namespace Logic::Kv;

namespace {

template <class Write>
std::vector<uint8_t> Bytes(Write write)
{
    CBaseMemoryStreamOut out;
    write(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

TEST(BrainRecords, DefaultsOfTheRecords)
{
    const SBrainBehaviour behaviour;
    EXPECT_EQ(behaviour.role, 8);
    EXPECT_EQ(behaviour.secondValue, -1);
    EXPECT_EQ(behaviour.areaId, -1);
    const SBrainBehaviourTarget target;
    EXPECT_EQ(target.placeKind, 3);
    EXPECT_EQ(target.guardPoint, nullptr);
    EXPECT_EQ(target.place, nullptr);
    const SBrainHelpRequest help;
    EXPECT_EQ(help.callerId, -1);
    EXPECT_EQ(help.kind, 3);
}

TEST(BrainRecords, AssignmentRoundTripAppendsThePoints)
{
    SBrainBehaviour saved;
    saved.role = 2;
    saved.secondValue = 17;
    saved.areaId = 4;
    saved.followedGroups.push_back({3, 2.0f});
    saved.points = {CMatVector3(1.0f, 2.0f, 3.0f), CMatVector3(-4.0f, 5.5f, 6.0f)};
    const std::vector<uint8_t> bytes = Bytes([&](CBaseStreamOut& out) { WriteBrainBehaviour(out, saved); });
    ASSERT_EQ(bytes.size(), 16u + 2 * 12);

    SBrainBehaviour loaded;
    loaded.points.push_back(CMatVector3(9.0f, 9.0f, 9.0f));
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    ASSERT_TRUE(ReadBrainBehaviour(in, loaded));
    EXPECT_EQ(loaded.role, 2);
    EXPECT_EQ(loaded.secondValue, 17);
    EXPECT_EQ(loaded.areaId, 4);
    EXPECT_TRUE(loaded.followedGroups.empty());
    ASSERT_EQ(loaded.points.size(), 3u);
    EXPECT_EQ(loaded.points[2].y, 5.5f);
}

TEST(BrainRecords, DamagedAssignmentsAreRefusedWhole)
{
    SBrainBehaviour saved;
    saved.role = 1;
    saved.points = {CMatVector3(1.0f, 2.0f, 3.0f)};
    const std::vector<uint8_t> good = Bytes([&](CBaseStreamOut& out) { WriteBrainBehaviour(out, saved); });
    std::vector<std::vector<uint8_t>> bad;
    for (size_t length = 0; length < good.size(); ++length)
        bad.emplace_back(good.begin(), good.begin() + length);
    for (const uint32_t role : {9u, 0xFFFFFFFFu}) {
        bad.push_back(good);
        PutU32(bad.back(), 0, role);
    }
    bad.push_back(good);
    PutU32(bad.back(), 12, 0x10000000u);  // more points than bytes
    for (const std::vector<uint8_t>& bytes : bad) {
        SBrainBehaviour loaded;
        loaded.role = 5;
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        EXPECT_FALSE(ReadBrainBehaviour(in, loaded)) << bytes.size();
        EXPECT_EQ(loaded.role, 5);
        EXPECT_TRUE(loaded.points.empty());
    }
}

TEST(BrainRecords, TargetKeepsTheFacingsBytes)
{
    for (const uint32_t facingBits : {std::bit_cast<uint32_t>(1.25f), 0x7FC00001u}) {
        SBrainBehaviourTarget saved(1);
        saved.position = CMatVector3(3.0f, -1.0f, 2.0f);
        saved.facing = std::bit_cast<float>(facingBits);
        const std::vector<uint8_t> bytes =
            Bytes([&](CBaseStreamOut& out) { WriteBrainBehaviourTarget(out, saved); });
        ASSERT_EQ(bytes.size(), 20u);
        uint32_t stored = 0;
        std::memcpy(&stored, bytes.data() + 16, 4);
        EXPECT_EQ(stored, facingBits);
        SBrainBehaviourTarget loaded;
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(ReadBrainBehaviourTarget(in, loaded));
        EXPECT_EQ(loaded.placeKind, 1);
        EXPECT_EQ(loaded.position.z, 2.0f);
        EXPECT_EQ(std::bit_cast<uint32_t>(loaded.facing), facingBits);
    }
}

TEST(BrainRecords, DamagedTargetsAreRefusedWhole)
{
    const std::vector<uint8_t> good =
        Bytes([&](CBaseStreamOut& out) { WriteBrainBehaviourTarget(out, SBrainBehaviourTarget(5)); });
    std::vector<std::vector<uint8_t>> bad;
    for (size_t length = 0; length < good.size(); ++length)
        bad.emplace_back(good.begin(), good.begin() + length);
    for (const uint32_t kind : {6u, 0xFFFFFFFFu}) {
        bad.push_back(good);
        PutU32(bad.back(), 0, kind);
    }
    for (const std::vector<uint8_t>& bytes : bad) {
        SBrainBehaviourTarget loaded(2);
        loaded.facing = 0.5f;
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        EXPECT_FALSE(ReadBrainBehaviourTarget(in, loaded)) << bytes.size();
        EXPECT_EQ(loaded.placeKind, 2);
        EXPECT_EQ(loaded.facing, 0.5f);
    }
}
