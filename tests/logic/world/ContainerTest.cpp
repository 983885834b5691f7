/*
 * Checks a container's slot bookkeeping and its saved form. Slots are sparse: an index can be
 * absent, present with an empty stack, or filled, and the tests tell these three apart. Beside the
 * slots runs a stored high mark, which some operations move and others leave stale, so most tests
 * check both the counts and the mark. The later tests write a container to a memory stream as a
 * chunk and read it back into one that often already holds a slot, to show that loading replaces
 * the contents.
 */
#include "ItemTestTable.h"

#include "base/BaseMemoryStream.h"
#include "logic/world/Container.h"
#include "logic/world/ItemDefinitionTable.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

class ContainerTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test and calls this before the body, so no test
    // sees items another one registered.
    void SetUp() override { FillItemTable(table); }

    // Slot index -> count, of every present slot (empty ones as -1).
    static std::map<uint32_t, int32_t> Counts(const CContainer& container)
    {
        // The -1 keeps a slot holding an empty stack apart from an index with no slot at all,
        // which has no entry in the map.
        std::map<uint32_t, int32_t> counts;
        for (const auto& [index, stack] : container.GetSlots())
            counts[index] = stack.IsEmpty() ? -1 : stack.count;
        return counts;
    }

    static std::vector<uint8_t> Chunk(const CContainer& container)
    {
        // The stream is local, so its bytes are copied into a vector that outlives it. Tell()
        // gives the number of bytes written.
        CBaseMemoryStreamOut out;
        CFileObject::WriteChunk(out, container);
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
    }

    CItemDefinitionTable table;
};

}  // namespace

TEST_F(ContainerTest, CapacityByKind)
{
    // Indexed by kind, 0 to 9. Numbers outside that range give capacity 0.
    const int32_t expected[] = {1, 2, 0, 0, 19, 19, 10, 2, 0, 1};
    for (int32_t kind = 0; kind < 10; ++kind)
        EXPECT_EQ(CContainer(kind, table).GetCapacity(), expected[kind]) << kind;
    // Kinds come from level data too.
    EXPECT_EQ(CContainer(10, table).GetCapacity(), 0);
    EXPECT_EQ(CContainer(-1, table).GetCapacity(), 0);
}

TEST_F(ContainerTest, StackableItemsFillTheOldSlotThenTheLowestFreeIndex)
{
    CContainer container(CContainer::KIND_WORLD, table);
    container.SetSlot(0, CItemStack(kRifle, 1, 50, 0));
    container.SetSlot(1, CItemStack(kRifleAmmo, 45, 0, 0));
    container.SetSlot(3, CItemStack(kDrink, 2, 0, 0));
    // Slot 1 takes 5 of the 25 rounds and reaches the limit of 50. The other 20 go to index 2, the
    // lowest free one, and since that lies below 3 the mark stays.
    container.AddStack(CItemStack(kRifleAmmo, 25, 0, 0));
    EXPECT_EQ(Counts(container), (std::map<uint32_t, int32_t>{{0, 1}, {1, 50}, {2, 20}, {3, 2}}));
    EXPECT_EQ(container.GetHighMark(), 3u);
}

TEST_F(ContainerTest, MergingSpreadsOverEverySlotWithRoom)
{
    CContainer container(CContainer::KIND_WORLD, table, {{kDrink, 9, 0, 0}});
    container.SetSlot(5, CItemStack(kDrink, 7, 0, 0));
    container.SetSlot(6, CItemStack(kDrink, 10, 0, 0));
    // The four drinks are split: slot 0 takes one (9 to 10) and slot 5 takes three (7 to 10). Slot
    // 6 is already full, and no new slot is opened.
    container.AddStack(CItemStack(kDrink, 4, 0, 0));
    EXPECT_EQ(Counts(container), (std::map<uint32_t, int32_t>{{0, 10}, {5, 10}, {6, 10}}));
    // With all three slots at 10 there is nothing left to merge into, so the drinks open index 1,
    // the lowest free one.
    container.AddStack(CItemStack(kDrink, 3, 0, 0));
    EXPECT_EQ(Counts(container), (std::map<uint32_t, int32_t>{{0, 10}, {1, 3}, {5, 10}, {6, 10}}));
}

TEST_F(ContainerTest, NonStackableItemsNeverMerge)
{
    // Two rifles of the same id keep a slot each, in list order, so each keeps its own condition.
    CContainer container(CContainer::KIND_WORLD, table, {{kRifle, 1, 50, 0}, {kRifle, 1, 20, 0}});
    EXPECT_EQ(Counts(container), (std::map<uint32_t, int32_t>{{0, 1}, {1, 1}}));
    EXPECT_EQ(container.GetSlot(1)->condition, 20);
    EXPECT_EQ(container.GetHighMark(), 1u);
}

TEST_F(ContainerTest, AnEmptySlotIsReusedWithoutMovingTheMark)
{
    CContainer container(CContainer::KIND_WORLD, table);
    // An empty stack still makes the slot present. AddStack treats such an index as free and
    // overwrites it, here below the mark at 4.
    container.SetSlot(0, CItemStack());
    container.SetSlot(4, CItemStack(kVest, 1, 100, 0));
    ASSERT_EQ(container.GetHighMark(), 4u);
    container.AddStack(CItemStack(kRifle, 1, 50, 0));
    ASSERT_NE(container.GetSlot(0), nullptr);
    EXPECT_EQ(container.GetSlot(0)->id, kRifle);
    EXPECT_EQ(container.GetSlot(0)->condition, 50);
    EXPECT_EQ(container.GetHighMark(), 4u);
}

TEST_F(ContainerTest, EmptyAndUnknownStacksAreIgnored)
{
    CContainer container(CContainer::KIND_WORLD, table);
    container.AddStack(CItemStack());
    container.AddStack(CItemStack(kUnknown, 1, 0, 0));
    EXPECT_TRUE(container.GetSlots().empty());
    EXPECT_TRUE(container.IsEmpty());
}

TEST_F(ContainerTest, AFullContainerDropsTheStack)
{
    CContainer container(CContainer::KIND_WORLD, table);
    // The bound is inclusive: indices 0 to 9999 give the 10000 slots expected below.
    for (uint32_t index = 0; index <= CContainer::MAX_FREE_INDEX; ++index)
        container.SetSlot(index, CItemStack(kRifle, 1, 50, 0));
    // The vest does not stack and no index up to MAX_FREE_INDEX is free, so it vanishes without a
    // slot at 10000 being made.
    container.AddStack(CItemStack(kVest, 1, 100, 0));
    EXPECT_EQ(container.GetSlots().size(), 10000u);
    EXPECT_EQ(container.GetSlot(10000), nullptr);
    EXPECT_EQ(container.GetHighMark(), CContainer::MAX_FREE_INDEX);
}

TEST_F(ContainerTest, RemovingAndTakingTheHighestSlot)
{
    CContainer container(CContainer::KIND_WORLD, table);
    container.SetSlot(2, CItemStack(kRifle, 1, 50, 0));
    container.SetSlot(7, CItemStack(kVest, 1, 100, 0));
    container.SetSlot(9, CItemStack(kScope, 1, 0, 0));
    ASSERT_EQ(container.GetHighMark(), 9u);

    // Removing the slot at the mark looks for the next highest one, 7. A second removal finds no
    // slot and returns false.
    EXPECT_TRUE(container.RemoveSlot(9));
    EXPECT_EQ(container.GetHighMark(), 7u);
    EXPECT_FALSE(container.RemoveSlot(9));

    CItemStack taken;
    EXPECT_TRUE(container.TakeSlot(7, taken));
    EXPECT_EQ(taken, CItemStack(kVest, 1, 100, 0));
    // The mark is computed while the taken slot still counts.
    EXPECT_EQ(container.GetHighMark(), 7u);
    EXPECT_EQ(container.GetSlot(7), nullptr);
    EXPECT_FALSE(container.TakeSlot(7, taken));

    // Below the mark nothing is recomputed.
    EXPECT_TRUE(container.RemoveSlot(2));
    EXPECT_EQ(container.GetHighMark(), 7u);
    // Only this explicit call brings the stale 7 down. With no slots left the mark is 0, the same
    // value as for a container whose only stack is in slot 0.
    container.RecomputeHighMark();
    EXPECT_EQ(container.GetHighMark(), 0u);
}

TEST_F(ContainerTest, SetSlotMovesTheMark)
{
    CContainer container(CContainer::KIND_WORLD, table);
    container.SetSlot(3, CItemStack(kRifle, 1, 50, 0));
    container.SetSlot(8, CItemStack(kVest, 1, 100, 0));
    EXPECT_EQ(container.GetHighMark(), 8u);
    container.SetSlot(5, CItemStack(kScope, 1, 0, 0));
    EXPECT_EQ(container.GetHighMark(), 8u);
    // An empty stack at the mark recomputes it; the slot stays present.
    container.SetSlot(8, CItemStack());
    EXPECT_EQ(container.GetHighMark(), 5u);
    // The definition is null both for a slot with an empty stack (8) and for an absent one (6), so
    // only GetSlot tells them apart.
    ASSERT_NE(container.GetSlot(8), nullptr);
    EXPECT_TRUE(container.GetSlot(8)->IsEmpty());
    EXPECT_EQ(container.GetSlotItemDefinition(8), nullptr);
    ASSERT_NE(container.GetSlotItemDefinition(5), nullptr);
    EXPECT_EQ(container.GetSlotItemDefinition(5)->kind, ITEM_KIND_ATTACHMENT);
    EXPECT_EQ(container.GetSlotItemDefinition(6), nullptr);
}

TEST_F(ContainerTest, CompactRenumbersFromZero)
{
    CContainer container(CContainer::KIND_WORLD, table);
    container.SetSlot(2, CItemStack(kRifle, 1, 50, 0));
    container.SetSlot(4, CItemStack());
    container.SetSlot(7, CItemStack(kVest, 1, 100, 0));
    container.SetSlot(9, CItemStack(kScope, 1, 0, 0));
    // Slots 2, 7 and 9 become 0, 1 and 2 in the same order, and the empty slot 4 is dropped. The
    // mark ends at 3, the number of stacks, one above the last index.
    container.Compact();
    EXPECT_EQ(Counts(container), (std::map<uint32_t, int32_t>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(container.GetSlot(0)->id, kRifle);
    EXPECT_EQ(container.GetSlot(1)->id, kVest);
    EXPECT_EQ(container.GetSlot(2)->id, kScope);
    EXPECT_EQ(container.GetHighMark(), 3u);
}

TEST_F(ContainerTest, AssignCopiesEverythingButTheTable)
{
    CContainer source(4, table, {{kRifle, 1, 50, 0}, {kDrink, 3, 0, 0}});
    CContainer copy(CContainer::KIND_EXCHANGE, table);
    // The copy starts with another kind and a slot the source lacks, so leftovers of either would
    // show after Assign.
    copy.SetSlot(12, CItemStack(kVest, 1, 100, 0));
    copy.Assign(source);
    EXPECT_EQ(copy.GetKind(), 4);
    EXPECT_EQ(copy.GetCapacity(), 19);
    EXPECT_EQ(copy.GetHighMark(), 1u);
    EXPECT_EQ(copy.GetSlots(), source.GetSlots());
    // Assigning a container to itself must not clear the slots before they are copied.
    copy.Assign(copy);
    EXPECT_EQ(copy.GetSlots(), source.GetSlots());
}

TEST_F(ContainerTest, ChunkSkipsEmptyStacksAndKeepsTheMark)
{
    CContainer container(CContainer::KIND_WORLD, table);
    container.SetSlot(1, CItemStack(kRifle, 1, 50, 0));
    container.SetSlot(3, CItemStack());
    container.SetSlot(6, CItemStack(kRifleAmmo, 40, 0, 0));
    container.SetSlot(9, CItemStack());
    // Setting an empty stack at 9 does not raise the mark, so it stays at the last filled slot.
    ASSERT_EQ(container.GetHighMark(), 6u);

    const std::vector<uint8_t> bytes = Chunk(container);
    // Each slot record takes 12 bytes and starts with its index, so the gap between 1 and 6
    // survives. Together with the header, the count and the mark that makes 6 + 4 + 24 + 4 = 38
    // bytes.
    const std::vector<uint8_t> expected = {
        0x74, 0x6E, 0x6F, 0x63, 0x01, 0x00,  // 'cont', version 1
        0x02, 0x00, 0x00, 0x00,              // two non-empty slots
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x32, 0x00,
        0x06, 0x00, 0x00, 0x00, 0x14, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x06, 0x00, 0x00, 0x00,  // mark
    };
    EXPECT_EQ(bytes, expected);

    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CContainer loaded(CContainer::KIND_WORLD, table);
    // This slot must be gone after loading.
    loaded.SetSlot(0, CItemStack(kVest, 1, 100, 0));
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_EQ(Counts(loaded), (std::map<uint32_t, int32_t>{{1, 1}, {6, 40}}));
    EXPECT_EQ(*loaded.GetSlot(1), CItemStack(kRifle, 1, 50, 0));
    EXPECT_EQ(loaded.GetHighMark(), 6u);
    // The reader has to consume exactly what was written, or whatever follows in a larger stream
    // would be read from the wrong place.
    EXPECT_TRUE(in.IsEnd());
}

TEST_F(ContainerTest, MarkIsKeptAsStoredEvenAboveTheSlots)
{
    CContainer container(CContainer::KIND_WORLD, table);
    container.SetSlot(9, CItemStack(kRifle, 1, 50, 0));
    container.SetSlot(2, CItemStack(kVest, 1, 100, 0));
    container.SetSlot(9, CItemStack());  // the mark drops to 2
    container.SetSlot(9, CItemStack(kScope, 1, 0, 0));
    CItemStack taken;
    container.TakeSlot(9, taken);  // the mark stays at 9
    ASSERT_EQ(container.GetHighMark(), 9u);

    const std::vector<uint8_t> bytes = Chunk(container);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CContainer loaded(CContainer::KIND_WORLD, table);
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    // Only slot 2 is left, yet the mark comes back as 9: it is read from the chunk, not worked out
    // from the slots.
    EXPECT_EQ(loaded.GetSlots().size(), 1u);
    EXPECT_EQ(loaded.GetHighMark(), 9u);
}

TEST_F(ContainerTest, ZeroSlotsAreACountOfZero)
{
    CContainer container(CContainer::KIND_TRADER, table);
    const std::vector<uint8_t> bytes = Chunk(container);
    // Six bytes of header, then a count and a mark of four bytes each, both written even when
    // there are no slots.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x74, 0x6E, 0x6F, 0x63, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ContainerTest, DamagedChunksFailAndLeaveTheContainerEmpty)
{
    CContainer container(CContainer::KIND_WORLD, table, {{kRifle, 1, 50, 0}, {kVest, 1, 100, 0}});
    const std::vector<uint8_t> bytes = Chunk(container);

    // Every truncation fails.
    for (size_t size = 0; size < bytes.size(); ++size) {
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(size), false, false);
        CContainer loaded(CContainer::KIND_WORLD, table);
        loaded.SetSlot(4, CItemStack(kScope, 1, 0, 0));
        EXPECT_FALSE(CFileObject::ReadChunk(in, loaded)) << "size " << size;
        // The header is 6 bytes long. From there on a failed load must also have cleared the slot
        // set above; for shorter streams only the failure is checked.
        if (size >= 6) {
            EXPECT_TRUE(loaded.GetSlots().empty()) << "size " << size;
            EXPECT_EQ(loaded.GetHighMark(), 0u);
        }
    }

    // A count far beyond the stream is refused before any slot is read.
    std::vector<uint8_t> huge = bytes;
    // Bytes 6 to 9 hold the slot count, right after the header.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    CBaseMemoryStreamIn in(huge.data(), uint32_t(huge.size()), false, false);
    CContainer loaded(CContainer::KIND_WORLD, table);
    EXPECT_FALSE(CFileObject::ReadChunk(in, loaded));
    EXPECT_TRUE(loaded.GetSlots().empty());

    // Another object's chunk.
    std::vector<uint8_t> foreign = bytes;
    foreign[0] = 'x';
    CBaseMemoryStreamIn foreignIn(foreign.data(), uint32_t(foreign.size()), false, false);
    CContainer other(CContainer::KIND_WORLD, table);
    EXPECT_FALSE(CFileObject::ReadChunk(foreignIn, other));
}
