// The savegame register: slot numbers and file names, keyed saves, deletion
// that sticks, newest-first order, damaged registers, and saves that fail
// without touching what was there.
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "logic/world/Savegames.h"
#include "platform/win32/Win32File.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/ToolSavegameFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

class SavegamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-savegames-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string Path(const std::string& name) const { return folder + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
    std::vector<uint8_t> Register() const { return TestReadDiskFile(Path("register.dat")); }

    // A save whose file holds the text given.
    static int32_t Save(CSavegames& savegames, int32_t key, const std::string& text, int32_t slot = -1,
                        const SSavegameSummary& summary = {})
    {
        return savegames.WriteSavegame(key, slot, summary, [&](CBaseStreamOut& out) {
            out.Write(text.data(), uint32_t(text.size()));
            return true;
        });
    }
    std::string FileText(int32_t slot) const
    {
        const std::vector<uint8_t> bytes = TestReadDiskFile(Path(SlotName(slot)));
        return std::string(bytes.begin(), bytes.end());
    }
    static std::string SlotName(int32_t slot)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "savegame%04d.dat", slot);
        return name;
    }
    static std::vector<int32_t> Slots(const CSavegames& savegames)
    {
        std::vector<int32_t> slots;
        for (const SSavegameEntry& entry : savegames.GetEntries())
            slots.push_back(entry.slot);
        return slots;
    }

    std::string folder;
};

TEST_F(SavegamesTest, FreshFolderGetsAnEmptyRegister)
{
    CSavegames savegames(folder);
    EXPECT_TRUE(savegames.GetEntries().empty());
    EXPECT_EQ(0u, savegames.GetNextSlot());
    EXPECT_EQ(folder, savegames.GetFolder());
    // "svgm" stored little-endian, version 1, no entries, next slot 0.
    EXPECT_EQ(std::vector<uint8_t>({'m', 'g', 'v', 's', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Register());
    EXPECT_FALSE(Exists("register.dat.tmp"));
}

// A savegame and the register that lists it must survive a crash: both are
// synced to the disk before they replace what was there.
TEST_F(SavegamesTest, TheSavegameAndTheRegisterAreSyncedToTheDisk)
{
    CSavegames savegames(folder);
    const unsigned long long before = Win32GetFileCallCounts().syncs;
    EXPECT_EQ(0, Save(savegames, 0, "synced"));
    EXPECT_EQ(2u, Win32GetFileCallCounts().syncs - before);
}

TEST_F(SavegamesTest, SlotFileNamesHaveAtLeastFourDigits)
{
    CSavegames savegames(folder);
    EXPECT_EQ(folder + "savegame0000.dat", savegames.GetSavegamePath(0));
    EXPECT_EQ(folder + "savegame0007.dat", savegames.GetSavegamePath(7));
    EXPECT_EQ(folder + "savegame12345.dat", savegames.GetSavegamePath(12345));
}

TEST_F(SavegamesTest, FirstSaveIsSlotZeroAndTheRegisterListsIt)
{
    SSavegameSummary summary;
    summary.gameDay = 3;
    summary.money = -250;
    summary.dailyIncome = 1500;
    summary.troopCount = 7;
    summary.deadMercenaries = 2;
    summary.ownedLocationPercent = 33;
    {
        CSavegames savegames(folder);
        EXPECT_EQ(0, Save(savegames, 0, "first", -1, summary));
        EXPECT_EQ("first", FileText(0));
        EXPECT_EQ(1u, savegames.GetNextSlot());
        EXPECT_FALSE(Exists("savegame0000.dat.tmp"));
    }
    const std::vector<uint8_t> bytes = Register();
    ASSERT_EQ(14u + 44u, bytes.size());
    EXPECT_EQ(1, bytes[6]) << "one entry";
    EXPECT_EQ(1, bytes[10]) << "next slot";
    const uint8_t* entry = bytes.data() + 14;
    auto word = [&](int offset) {
        return int32_t(entry[offset] | (entry[offset + 1] << 8) | (entry[offset + 2] << 16) |
                       (uint32_t(entry[offset + 3]) << 24));
    };
    EXPECT_EQ(0, word(12)) << "key";
    EXPECT_EQ(0, word(16)) << "slot";
    EXPECT_EQ(std::vector<int32_t>({3, -250, 1500, 7, 2, 33}),
              std::vector<int32_t>({word(20), word(24), word(28), word(32), word(36), word(40)}));
    const int32_t year = entry[8] | (entry[9] << 8);
    EXPECT_LE(std::abs(year - int32_t(BaseGetLocalDateTime().year)), 1) << "stamped with the real year";
    EXPECT_EQ(0, entry[10] | entry[11]) << "padding";

    CSavegames again(folder);
    ASSERT_EQ(1u, again.GetEntries().size());
    EXPECT_EQ(1u, again.GetNextSlot());
    EXPECT_EQ(33, again.GetEntries()[0].summary.ownedLocationPercent);
    EXPECT_EQ(1, again.CountOrdinarySavegames());
}

TEST_F(SavegamesTest, NonzeroKeyReusesItsEntryAndOrdinarySavesNeverDo)
{
    CSavegames savegames(folder);
    EXPECT_EQ(0, Save(savegames, 2, "combat one"));
    EXPECT_EQ(1, Save(savegames, 0, "ordinary"));
    EXPECT_EQ(0, Save(savegames, 2, "combat two"));
    EXPECT_EQ(2, Save(savegames, 0, "ordinary again"));
    EXPECT_EQ(3, Save(savegames, 5, "other key"));

    EXPECT_EQ("combat two", FileText(0));
    EXPECT_EQ(4u, savegames.GetEntries().size());
    EXPECT_EQ(2, savegames.CountOrdinarySavegames());
    EXPECT_EQ(4u, savegames.GetNextSlot());
    EXPECT_EQ(0, savegames.GetSlotForSave(2));
    EXPECT_EQ(4, savegames.GetSlotForSave(0));

    // A named slot with an entry is overwritten in place; one without is refused.
    EXPECT_EQ(1, Save(savegames, 0, "over slot one", 1));
    EXPECT_EQ("over slot one", FileText(1));
    EXPECT_EQ(-1, Save(savegames, 0, "nowhere", 9));
    EXPECT_FALSE(Exists(SlotName(9)));
    EXPECT_EQ(4u, savegames.GetEntries().size());
}

TEST_F(SavegamesTest, DeletedSlotIsGoneForGoodAndNeverReused)
{
    {
        CSavegames savegames(folder);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(i, Save(savegames, 0, "game " + std::to_string(i)));
        EXPECT_TRUE(savegames.DeleteSavegame(3));
        EXPECT_FALSE(Exists(SlotName(3)));
        std::vector<int32_t> left = Slots(savegames);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(std::vector<int32_t>({0, 1, 2}), left);
        EXPECT_FALSE(savegames.DeleteSavegame(3)) << "no entry any more";
        EXPECT_FALSE(savegames.DeleteSavegame(17)) << "never had one";
        // The register is rewritten at once: a restart sees three entries.
        CSavegames restarted(folder);
        EXPECT_EQ(3u, restarted.GetEntries().size());
        EXPECT_EQ(4u, restarted.GetNextSlot());
    }
    CSavegames savegames(folder);
    EXPECT_EQ(4, Save(savegames, 0, "after the delete"));
    EXPECT_FALSE(Exists(SlotName(3)));
    EXPECT_TRUE(savegames.DeleteSavegame(0));
    EXPECT_EQ(5, Save(savegames, 0, "later"));
    CSavegames restarted(folder);
    for (const SSavegameEntry& entry : restarted.GetEntries()) {
        EXPECT_NE(0, entry.slot);
        EXPECT_NE(3, entry.slot);
    }
    EXPECT_FALSE(Exists(SlotName(0)));
}

TEST_F(SavegamesTest, DeleteRemovesTheDiskFileWhileAnArchiveIsMounted)
{
    CSavegames savegames(folder);
    ASSERT_EQ(0, Save(savegames, 0, "kept in a folder"));
    CToolPakWriter writer;
    writer.AddFile("configs\\other.txt", {1, 2, 3});
    const std::vector<uint8_t> archive = writer.Build();
    CFsPak pak(archive.data(), archive.size());
    CFsFileSystem& fileSystem = *CFsFileSystem::GetInstance();
    ASSERT_TRUE(fileSystem.MountPak(&pak));
    const bool deleted = savegames.DeleteSavegame(0);
    fileSystem.UnmountPak(&pak);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(Exists(SlotName(0)));
    EXPECT_TRUE(CSavegames(folder).GetEntries().empty());
}

// Something that is not a file in the slot's place cannot be removed: the
// delete fails and the entry stays.
TEST_F(SavegamesTest, DeleteThatCannotRemoveTheFileChangesNothing)
{
    CSavegames savegames(folder);
    ASSERT_EQ(0, Save(savegames, 0, "game"));
    ASSERT_EQ(1, Save(savegames, 0, "game"));
    std::filesystem::remove(Path(SlotName(1)));
    std::filesystem::create_directories(Path(SlotName(1)) + "/inside");
    const std::vector<uint8_t> before = Register();
    EXPECT_FALSE(savegames.DeleteSavegame(1));
    EXPECT_EQ(2u, savegames.GetEntries().size());
    EXPECT_EQ(before, Register());
}

TEST_F(SavegamesTest, FailedWriterLeavesNoFileAndNoEntry)
{
    CSavegames savegames(folder);
    ASSERT_EQ(0, Save(savegames, 4, "old"));
    const std::vector<uint8_t> before = Register();
    auto failing = [](CBaseStreamOut& out) {
        out.Write("half", 4);
        return false;
    };
    EXPECT_EQ(-1, savegames.WriteSavegame(0, -1, SSavegameSummary(), failing));
    EXPECT_EQ(-1, savegames.WriteSavegame(4, -1, SSavegameSummary(), failing));
    EXPECT_FALSE(Exists(SlotName(1)));
    EXPECT_EQ("old", FileText(0));
    EXPECT_EQ(1u, savegames.GetNextSlot());
    EXPECT_EQ(before, Register());
}

// A temporary name taken by a folder makes the file, or the register, fail
// to be written: the old savegame and register stand.
TEST_F(SavegamesTest, SaveThatCannotBeWrittenKeepsTheOldSavegameAndRegister)
{
    CSavegames savegames(folder);
    ASSERT_EQ(0, Save(savegames, 2, "old combat"));
    const std::vector<uint8_t> before = Register();

    std::filesystem::create_directory(Path(SlotName(0)) + ".tmp");
    EXPECT_EQ(-1, Save(savegames, 2, "new combat"));
    EXPECT_EQ("old combat", FileText(0));
    std::filesystem::create_directory(Path(SlotName(1)) + ".tmp");
    EXPECT_EQ(-1, Save(savegames, 0, "ordinary"));
    EXPECT_FALSE(Exists(SlotName(1)));
    EXPECT_EQ(before, Register());
    EXPECT_EQ(1u, savegames.GetEntries().size());
    EXPECT_EQ(1u, savegames.GetNextSlot());

    // The file is written, but the register cannot be: the new file goes.
    std::filesystem::remove(Path(SlotName(1)) + ".tmp");
    std::filesystem::create_directory(Path("register.dat.tmp"));
    EXPECT_EQ(-1, Save(savegames, 0, "ordinary"));
    EXPECT_FALSE(Exists(SlotName(1)));
    EXPECT_EQ(before, Register());
    EXPECT_EQ(1u, savegames.GetEntries().size());
    EXPECT_EQ(1u, savegames.GetNextSlot());

    std::filesystem::remove(Path("register.dat.tmp"));
    std::filesystem::remove(Path(SlotName(0)) + ".tmp");
    EXPECT_EQ(1, Save(savegames, 0, "ordinary"));
    EXPECT_EQ(0, Save(savegames, 2, "new combat"));
    EXPECT_EQ("new combat", FileText(0));
}

TEST_F(SavegamesTest, EntriesAreSortedNewestFirst)
{
    // Each entry differs from the next older one in exactly one field.
    auto at = [](int32_t slot, uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                 uint8_t second) {
        SToolRegisterEntry entry;
        entry.slot = slot;
        entry.year = year;
        entry.month = month;
        entry.day = day;
        entry.hour = hour;
        entry.minute = minute;
        entry.second = second;
        return entry;
    };
    const std::vector<SToolRegisterEntry> stored = {
        at(1, 2001, 6, 15, 12, 30, 30),  // 5th
        at(2, 2001, 6, 15, 12, 30, 31),  // 4th: one second later
        at(3, 2001, 6, 15, 12, 31, 0),   // 3rd
        at(4, 2001, 6, 15, 13, 0, 0),    // 2nd
        at(5, 2001, 6, 16, 0, 0, 0),     // 1st: the next day
        at(6, 2001, 5, 31, 23, 59, 59),  // 6th: a month before
        at(7, 2000, 12, 31, 23, 59, 59), // 7th: a year before
        at(8, 2001, 6, 15, 12, 0, 0),    // the one saved now
    };
    TestWriteDiskFile(Path("register.dat"), ToolRegisterBytes(1, 9, stored));
    for (const SToolRegisterEntry& entry : stored)
        TestWriteDiskFile(Path(SlotName(entry.slot)), {1});

    CSavegames savegames(folder);
    EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7, 8}), Slots(savegames)) << "kept as stored until a save";
    EXPECT_EQ(8, Save(savegames, 0, "now", 8));
    EXPECT_EQ(std::vector<int32_t>({8, 5, 4, 3, 2, 1, 6, 7}), Slots(savegames));
    EXPECT_EQ(std::vector<int32_t>({8, 5, 4, 3, 2, 1, 6, 7}), Slots(CSavegames(folder)));
}

TEST_F(SavegamesTest, SavesWithinOneSecondListTheLastSavedFirst)
{
    // Stamps count whole seconds, so these saves mostly share one.
    CSavegames savegames(folder);
    const int32_t keyed = Save(savegames, 2, "keyed");
    const int32_t first = Save(savegames, 0, "first");
    const int32_t second = Save(savegames, 0, "second");
    ASSERT_EQ(Slots(savegames).size(), 3u);
    const std::vector<SSavegameEntry>& entries = savegames.GetEntries();
    // Whether or not a second passed between them, the last save leads.
    EXPECT_EQ(entries[0].slot, second);
    // The keyed save again, in the same second as the others or later.
    EXPECT_EQ(keyed, Save(savegames, 2, "keyed again"));
    EXPECT_EQ(savegames.GetEntries()[0].slot, keyed);
    EXPECT_EQ(Slots(CSavegames(folder))[0], keyed);
    EXPECT_NE(first, second);
}

TEST_F(SavegamesTest, UpdatingASlotWithoutAnEntryStillSortsAndRewritesTheRegister)
{
    std::vector<SToolRegisterEntry> stored(3);
    const uint16_t years[] = {2001, 2004, 2002};
    for (size_t i = 0; i < stored.size(); ++i) {
        stored[i].slot = int32_t(i) + 1;
        stored[i].year = years[i];
        stored[i].key = i == 1 ? 5 : 0;
        stored[i].summary[1] = 100 * int32_t(i) + 7;
        TestWriteDiskFile(Path(SlotName(stored[i].slot)), {1});
    }
    TestWriteDiskFile(Path("register.dat"), ToolRegisterBytes(1, 9, stored));

    CSavegames savegames(folder);
    ASSERT_EQ(std::vector<int32_t>({1, 2, 3}), Slots(savegames));
    SSavegameSummary summary;
    summary.money = 55;
    EXPECT_TRUE(savegames.UpdateEntry(42, summary));
    // No entry was stamped: the same entries, newest first, and the file says so.
    EXPECT_EQ(std::vector<int32_t>({2, 3, 1}), Slots(savegames));
    EXPECT_EQ(ToolRegisterBytes(1, 9, {stored[1], stored[2], stored[0]}), Register());
    EXPECT_EQ(std::vector<int32_t>({2, 3, 1}), Slots(CSavegames(folder)));
}

TEST_F(SavegamesTest, EntriesWhoseFileIsGoneAreDroppedAtStart)
{
    std::vector<SToolRegisterEntry> stored(3);
    stored[0].slot = 0;
    stored[1].slot = 4;
    stored[1].key = 2;
    stored[2].slot = 9;
    TestWriteDiskFile(Path("register.dat"), ToolRegisterBytes(1, 10, stored));
    TestWriteDiskFile(Path(SlotName(4)), {1});

    CSavegames savegames(folder);
    EXPECT_EQ(std::vector<int32_t>({4}), Slots(savegames));
    EXPECT_EQ(10u, savegames.GetNextSlot());
    EXPECT_EQ(0, savegames.CountOrdinarySavegames());
    EXPECT_EQ(10, savegames.GetSlotForSave(0));
    EXPECT_EQ(4, savegames.GetSlotForSave(2));
}

// A register that cannot be read gives an empty list and a fresh register;
// the savegame files it listed are still never saved over.
TEST_F(SavegamesTest, DamagedRegisterGivesAnEmptyListAndSparesOldFiles)
{
    std::vector<SToolRegisterEntry> stored(2);
    stored[0].slot = 0;
    stored[1].slot = 1;
    const std::vector<uint8_t> good = ToolRegisterBytes(1, 2, stored);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t size = 0; size < good.size(); ++size)
        damaged.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(size));
    damaged.push_back(ToolRegisterBytes(0, 2, stored));  // version 0
    std::vector<uint8_t> foreignTag = good;
    foreignTag[0] = 'x';
    damaged.push_back(foreignTag);
    std::vector<uint8_t> hugeCount = good;
    hugeCount[9] = 0x40;  // 0x40000002 entries in 88 bytes
    damaged.push_back(hugeCount);

    for (const std::vector<uint8_t>& bytes : damaged) {
        TestWriteDiskFile(Path("register.dat"), bytes);
        TestWriteDiskFile(Path(SlotName(0)), {'a'});
        TestWriteDiskFile(Path(SlotName(1)), {'b'});
        CSavegames savegames(folder);
        EXPECT_TRUE(savegames.GetEntries().empty()) << bytes.size() << " bytes";
        EXPECT_EQ(0u, savegames.GetNextSlot());
        EXPECT_EQ(14u, Register().size()) << "rewritten empty";
        EXPECT_EQ(2, Save(savegames, 0, "new"));
        EXPECT_EQ("a", FileText(0));
        EXPECT_EQ("b", FileText(1));
        std::filesystem::remove(Path(SlotName(2)));
    }

    TestWriteDiskFile(Path("register.dat"), good);
    EXPECT_EQ(std::vector<int32_t>({0, 1}), Slots(CSavegames(folder))) << "the undamaged register reads";
}

// The register's own reader over a stream: a version 0 header is refused
// and leaves what was loaded.
TEST_F(SavegamesTest, VersionZeroIsRefusedAndChangesNothing)
{
    CSavegames savegames(folder);
    ASSERT_EQ(0, Save(savegames, 0, "kept"));
    std::vector<SToolRegisterEntry> stored(1);
    const std::vector<uint8_t> bytes = ToolRegisterBytes(0, 7, stored);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    EXPECT_FALSE(CFileObject::ReadChunk(in, savegames));
    EXPECT_EQ(1u, savegames.GetEntries().size());
    EXPECT_EQ(1u, savegames.GetNextSlot());
}

TEST(SavegameEntry, BytesRoundTripFieldByField)
{
    SSavegameEntry entry;
    entry.time.second = 59;
    entry.time.minute = 58;
    entry.time.hour = 23;
    entry.time.weekday = 6;
    entry.time.dayOfYear = 365;
    entry.time.day = 31;
    entry.time.month = 12;
    entry.time.year = 2026;
    entry.key = -3;
    entry.slot = 0x01020304;
    entry.summary = {10, -20, 30, 40, 50, 100};
    uint8_t bytes[SSavegameEntry::kSize];
    SavegameEntryToBytes(entry, bytes);
    EXPECT_EQ(0x6D, bytes[4]);  // 365 low byte
    EXPECT_EQ(0x01, bytes[5]);
    EXPECT_EQ(0x04, bytes[16]);  // slot, little-endian
    EXPECT_EQ(0x01, bytes[19]);
    const SSavegameEntry back = SavegameEntryFromBytes(bytes);
    uint8_t again[SSavegameEntry::kSize];
    SavegameEntryToBytes(back, again);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 44), std::vector<uint8_t>(again, again + 44));
    EXPECT_EQ(-20, back.summary.money);
    EXPECT_EQ(2026, back.time.year);
    // Every field comes back to its own place, not merely to the same bytes.
    const SBaseDateTime& t = back.time;
    EXPECT_EQ(std::vector<int>({59, 58, 23, 6, 365, 31, 12}),
              std::vector<int>({t.second, t.minute, t.hour, t.weekday, t.dayOfYear, t.day, t.month}));
    EXPECT_EQ(-3, back.key);
    EXPECT_EQ(0x01020304, back.slot);
    const SSavegameSummary& s = back.summary;
    EXPECT_EQ(std::vector<int32_t>({10, -20, 30, 40, 50, 100}),
              std::vector<int32_t>({s.gameDay, s.money, s.dailyIncome, s.troopCount, s.deadMercenaries,
                                    s.ownedLocationPercent}));
}

}  // namespace
