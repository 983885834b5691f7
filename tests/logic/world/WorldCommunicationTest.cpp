#include "EconomyTestSupport.h"
#include "WorldMapTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldFinances.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

std::vector<int32_t> Kinds(const CWorldCommunication& communication)
{
    std::vector<int32_t> kinds;
    for (const auto& message : communication.GetMessages())
        kinds.push_back(message.kind);
    return kinds;
}

constexpr uint32_t kDay = 86400;

}  // namespace

TEST(WorldCommunicationTest, MessagesAreNumberedOnAndAcrossALoad)
{
    CWorldCommunication communication(nullptr);
    EXPECT_EQ(communication.PostMessage(5, 100, u"first", 7), 1);
    EXPECT_EQ(communication.PostMessage(5, 200, u"", 0), 2);
    EXPECT_EQ(communication.PostMessage(8, 300, u"\u00e9t\u00e9", -1), 3);
    EXPECT_TRUE(communication.HasUnread());
    for (int32_t number = 1; number <= 3; ++number)
        communication.FindMessage(number)->read = 1;
    EXPECT_FALSE(communication.HasUnread());
    EXPECT_EQ(communication.FindMessage(4), nullptr);
    EXPECT_TRUE(communication.HasMessageOfKind(8));
    EXPECT_FALSE(communication.HasMessageOfKind(9));

    const std::vector<uint8_t> bytes = WorldChunk(communication);
    CWorldCommunication loaded(nullptr);
    ASSERT_TRUE(ReadWorldChunk(bytes, loaded));
    EXPECT_EQ(loaded.GetMessages(), communication.GetMessages());
    EXPECT_EQ(loaded.PostMessage(1, 400, u"", 0), 4);
    ExpectEveryCutRefused(bytes, [] { return std::make_unique<CWorldCommunication>(nullptr); });
}

TEST(WorldCommunicationTest, ConquestNoticesComeOnceEach)
{
    CWorldCommunication communication(nullptr);
    for (int32_t i = 0; i < 19; ++i)
        communication.OnWorldEvent(CWorldEventLog::EVENT_LOCATION_TAKEN, 3 * kDay);
    EXPECT_EQ(Kinds(communication), std::vector<int32_t>({27}));
    communication.OnWorldEvent(CWorldEventLog::EVENT_LOCATION_TAKEN, 3 * kDay);
    EXPECT_EQ(Kinds(communication), std::vector<int32_t>({27, 28}));
    // Losing and retaking around 20 does not repeat message 28.
    for (int32_t i = 0; i < 3; ++i) {
        communication.OnWorldEvent(CWorldEventLog::EVENT_LOCATION_LOST, 4 * kDay);
        communication.OnWorldEvent(CWorldEventLog::EVENT_LOCATION_TAKEN, 5 * kDay + 10);
    }
    const std::vector<int32_t> kinds = Kinds(communication);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 28), 1);
    EXPECT_EQ(communication.GetCounter(CWorldCommunication::COUNTER_BALANCE), 20);
    EXPECT_EQ(communication.GetCounter(CWorldCommunication::COUNTER_LOSSES), 3);
    EXPECT_EQ(communication.GetCounter(CWorldCommunication::COUNTER_LAST_CONQUEST_DAY), 5);
    // A loss notice is 30 or 31, each at most once.
    for (const int32_t kind : kinds)
        EXPECT_TRUE(kind == 27 || kind == 28 || kind == 30 || kind == 31) << kind;
    EXPECT_LE(std::count(kinds.begin(), kinds.end(), 30), 1);
    EXPECT_LE(std::count(kinds.begin(), kinds.end(), 31), 1);
    for (int32_t i = 0; i < 10; ++i)
        communication.OnWorldEvent(CWorldEventLog::EVENT_LOCATION_TAKEN, 6 * kDay);
    EXPECT_TRUE(communication.HasMessageOfKind(29));
    // Other events say nothing.
    const size_t before = communication.GetMessages().size();
    communication.OnWorldEvent(CWorldEventLog::EVENT_SQUAD_ARRIVED, 6 * kDay);
    EXPECT_EQ(communication.GetMessages().size(), before);
}

TEST(WorldCommunicationTest, IdlenessIsNoticedAfterMoreThanFiveDays)
{
    CWorldCommunication communication(nullptr);
    communication.OnWorldEvent(CWorldEventLog::EVENT_LOCATION_TAKEN, 2 * kDay);
    communication.DailyCheck(7 * kDay + 3600, nullptr);  // five days: nothing
    EXPECT_EQ(communication.GetMessages().size(), 1u);
    communication.DailyCheck(8 * kDay, nullptr);
    ASSERT_EQ(communication.GetMessages().size(), 2u);
    const int32_t kind = communication.GetMessages()[1].kind;
    EXPECT_TRUE(kind >= 32 && kind <= 34) << kind;
}

TEST(WorldCommunicationTest, AMilestoneSendsItsMessageAndItemsOnce)
{
    CItemDefinitionTable table;
    FillItemTable(table);
    CBaseRandom random(3);
    CEconomyNetwork network;
    CWorldFinances finances(nullptr, table, random, nullptr);
    CWorldCommunication communication(&network);
    communication.DailyCheck(3 * kDay, &finances);
    EXPECT_TRUE(communication.GetMessages().empty());

    network.milestones[2] = true;
    for (int32_t hour = 0; hour < 3; ++hour)
        communication.DailyCheck(3 * kDay + hour * 3600, &finances);
    EXPECT_EQ(Kinds(communication), std::vector<int32_t>({11}));
    // Item ids 73, 1128 and 2095 are not in the table: empty stacks.
    EXPECT_EQ(finances.GetDeliveredStacks(), std::vector<CItemStack>(3, CItemStack()));
    EXPECT_EQ(communication.GetCounter(CWorldCommunication::COUNTER_MILESTONE_FIRST + 2), 1);

    // The flag survives a save, so a loaded game does not pay again.
    CWorldCommunication loaded(&network);
    ASSERT_TRUE(ReadWorldChunk(WorldChunk(communication), loaded));
    loaded.DailyCheck(4 * kDay, &finances);
    EXPECT_EQ(Kinds(loaded), std::vector<int32_t>({11}));
    EXPECT_EQ(finances.GetDeliveredStacks().size(), 3u);
}

TEST(WorldCommunicationTest, AVersionOneChunkEndsAfterTheMessagesWithCountersAtZero)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(CWorldCommunication::TAG).WriteUInt16(1);
    out.WriteUInt32(3).WriteUInt32(1);
    out.WriteUInt32(2).WriteUInt32(41).WriteUInt32(500).WriteUInt8(1);
    BaseStreamWriteWideString(u"none", out);
    out.WriteUInt32(3500);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());

    CWorldCommunication communication(nullptr);
    communication.OnWorldEvent(CWorldEventLog::EVENT_LOCATION_TAKEN, 0);
    ASSERT_TRUE(ReadWorldChunk(bytes, communication));
    ASSERT_EQ(communication.GetMessages().size(), 1u);
    EXPECT_EQ(communication.GetMessages()[0], (CWorldCommunication::SMessage{2, 41, 500, 1, u"none", 3500}));
    EXPECT_EQ(communication.GetNextNumber(), 3);
    for (int32_t i = 0; i < CWorldCommunication::COUNTER_COUNT; ++i)
        EXPECT_EQ(communication.GetCounter(i), 0) << i;
}
