// The interface data: the registry of element names with the seven-second
// rule for alternate tool-tips, the reset of the hints, and the file
// "interface.dat" read with its lengths checked and written beside the old
// file and renamed over it.
#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFile.h"
#include "interface/InterfaceData.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tools/ui/ToolInterfaceDataWriter.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

using namespace Client::Interface;

namespace {

// The style checks below mask with this bit, so other style bits do not disturb them. Only a
// button without an alternate text is compared as a whole, against 0.
constexpr uint16_t kAlternate = CUIWindowElement::kStyleAlternateToolTip;

// Buttons over a font output without a font: enough for their texts, style
// and hover time.
class CButtons {
public:
    CButtons() : output(CUIFontOutput::CreateForFont(nullptr, nullptr)) {}
    // The default text is not empty because registration gives the alternate style only to a
    // button that has an alternate text. Pass u"" for a button that must not get it.
    CUIWindowButtonElement* Make(const std::u16string& alternate = u"Longer text")
    {
        buttons.push_back(std::make_unique<CUIWindowTextButton>(SUIRect{0, 0, 10, 10}, output.get(), 1, u""));
        buttons.back()->alternateToolTip = alternate;
        // The pointer stays valid while more buttons are made, since the vector moves only its
        // unique_ptrs. The registry keeps such raw pointers, so the tests declare CButtons before
        // CInterfaceData and the buttons outlive the registry.
        return buttons.back().get();
    }

    // Declared before the buttons, so it is destroyed after them: each button was given this raw
    // pointer.
    std::unique_ptr<CUIFontOutput> output;
    std::vector<std::unique_ptr<CUIWindowButtonElement>> buttons;
};

class InterfaceDataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        itest::LogLines().clear();
        // Setting a sink returns the one in place before. TearDown puts it back, so the recording
        // does not reach into other tests.
        previousSink = BaseSetLogSink(&itest::RecordLog);
    }
    void TearDown() override { BaseSetLogSink(previousSink); }

    bool ReadBytes(const std::vector<uint8_t>& bytes, CInterfaceData& data, uint32_t& hint)
    {
        // An empty vector may hand over a null pointer with length 0. The empty-file case and the
        // cut of length 0 both come through here.
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        return ReadInterfaceData(stream, data, hint);
    }
    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
    std::vector<uint8_t> FileBytes(const std::string& name) const
    {
        std::vector<uint8_t> bytes;
        // A failed read is recorded but does not stop the test, so the caller still compares
        // whatever is in the vector.
        EXPECT_TRUE(FsReadDiskFile(Path(name), bytes));
        return bytes;
    }

    uitest::CScratchFolder folder;
    BaseLogSink previousSink = nullptr;
};

// Leave the length out for a well-formed entry. The damage tests give one that does not fit the
// name, such as 4000 for "Long".
SToolInterfaceDataEntry Entry(const std::string& name, float seconds, std::optional<uint32_t> length = {})
{
    SToolInterfaceDataEntry entry;
    entry.name = name;
    entry.seconds = seconds;
    entry.storedNameLength = length;
    return entry;
}

// As with the name length, a count is given only to contradict the entries, such as 2^31 for a
// single one.
SToolInterfaceData File(uint32_t hint, std::vector<SToolInterfaceDataEntry> entries,
                        std::optional<uint32_t> count = {})
{
    SToolInterfaceData file;
    file.hintIndex = hint;
    file.entries = std::move(entries);
    file.storedCount = count;
    return file;
}

// Fills the registry through the real reader from bytes of the tool writer, replacing what it held
// before. ASSERT_TRUE leaves only this helper, so the calling test runs on after a failure. The
// hint index is dropped; tests that check it use ReadBytes or ReadInterfaceDataFile instead.
void Read(CInterfaceData& data, const SToolInterfaceData& file)
{
    const std::vector<uint8_t> bytes = ToolWriteInterfaceData(file);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    uint32_t hint = 0;
    ASSERT_TRUE(ReadInterfaceData(stream, data, hint));
}

}  // namespace

// --- the registry ------------------------------------------------------------------

TEST(InterfaceDataTest, RegisteringSetsTheAlternateStyleOnlyWithAnAlternateTextAndListsOnce)
{
    CButtons buttons;
    CUIWindowButtonElement* with = buttons.Make();
    CUIWindowButtonElement* without = buttons.Make(u"");
    CInterfaceData data;
    data.RegisterWindow("Button_A", with);
    EXPECT_EQ(with->style & kAlternate, kAlternate);
    data.RegisterWindow("Button_A", without);
    EXPECT_EQ(without->style, 0);
    // The same button a second time must not be listed twice: the list stays {with, without}, in
    // the order of first registration.
    data.RegisterWindow("Button_A", with);
    const CInterfaceData::SRecord* record = data.Find("Button_A");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->windows, (std::vector<CUIWindowButtonElement*>{with, without}));
    EXPECT_EQ(record->seconds, 0.0f);
    EXPECT_FALSE(record->loaded);
}

TEST(InterfaceDataTest, RecordsReadAtSevenSecondsKeepTheAlternateAndJustAboveClearIt)
{
    CButtons buttons;
    CInterfaceData data;
    // The records are read before any button exists, as when the file is loaded ahead of the
    // windows. 7.0 has an exact float value, so "Seven" sits precisely on the limit and "Above"
    // just past it.
    Read(data, File(3, {Entry("Seven", 7.0f), Entry("Above", 7.01f), Entry("Low", 2.0f)}));
    ASSERT_TRUE(data.Find("Seven")->loaded);
    CUIWindowButtonElement* seven[2] = {buttons.Make(), buttons.Make()};
    CUIWindowButtonElement* above = buttons.Make();
    CUIWindowButtonElement* low = buttons.Make();
    for (CUIWindowButtonElement* button : seven)
        data.RegisterWindow("Seven", button);
    data.RegisterWindow("Above", above);
    data.RegisterWindow("Low", low);
    EXPECT_TRUE(data.Find("Seven")->loaded) << "registration keeps a read record";

    // The first text judges the read records by their stored seconds: 7.01 is more than 7 and
    // clears the style, 7.0 and 2.0 keep it. It also ends the loaded state, so from the next new
    // text on the hover times count.
    data.OnToolTip(u"first");
    for (CUIWindowButtonElement* button : seven)
        EXPECT_EQ(button->style & kAlternate, kAlternate) << "7.0 s is not more than 7";
    EXPECT_EQ(above->style & kAlternate, 0);
    EXPECT_EQ(low->style & kAlternate, kAlternate);
    for (const char* name : {"Seven", "Above", "Low"})
        EXPECT_FALSE(data.Find(name)->loaded) << name;

    // The same text again touches no record.
    low->hoverTime = 9.0f;
    // The 9 seconds on the button have to wait: with an unchanged text the record stays at 2 and
    // the style stays set.
    data.OnToolTip(u"first");
    EXPECT_FLOAT_EQ(data.Find("Low")->seconds, 2.0f);
    EXPECT_EQ(low->style & kAlternate, kAlternate);

    // A new text takes the hover times in; processed records at 7 s or
    // more are skipped.
    seven[0]->hoverTime = 9.0f;
    // The style is set again by hand because the first text cleared it. Only then can the last
    // check tell a skipped record from one that was processed and cleared again.
    above->style |= kAlternate;
    above->hoverTime = 20.0f;
    data.OnToolTip(u"second");
    // The record stood at 2, below 7, so it takes the 9 seconds of its button; 9 is more than 7
    // and the style goes.
    EXPECT_FLOAT_EQ(data.Find("Low")->seconds, 9.0f);
    EXPECT_EQ(low->style & kAlternate, 0);
    // At exactly 7.0 the record is already closed to new hover times, so the 9 seconds of its
    // first button are ignored and the style remains.
    EXPECT_FLOAT_EQ(data.Find("Seven")->seconds, 7.0f);
    EXPECT_EQ(seven[0]->style & kAlternate, kAlternate);
    EXPECT_FLOAT_EQ(data.Find("Above")->seconds, 7.01f);
    EXPECT_EQ(above->style & kAlternate, kAlternate);
}

TEST(InterfaceDataTest, TheLongestReadingButtonOfANameDecidesForAllOfThem)
{
    CButtons buttons;
    CInterfaceData data;
    CUIWindowButtonElement* read = buttons.Make();
    CUIWindowButtonElement* unread = buttons.Make();
    data.RegisterWindow("Bar", read);
    data.RegisterWindow("Bar", unread);
    CUIWindowButtonElement* other = buttons.Make();
    data.RegisterWindow("Other", other);
    read->hoverTime = 7.5f;
    unread->hoverTime = 1.0f;
    other->hoverTime = 6.0f;
    // "Bar" takes the larger of 7.5 and 1.0, not their sum or the last one registered. As 7.5 is
    // more than 7, both of its buttons lose the style, even the one hovered for 1 second. "Other"
    // is judged by itself: 6.0 keeps the style.
    data.OnToolTip(u"tip");
    EXPECT_FLOAT_EQ(data.Find("Bar")->seconds, 7.5f);
    EXPECT_EQ(read->style & kAlternate, 0);
    EXPECT_EQ(unread->style & kAlternate, 0);
    EXPECT_FLOAT_EQ(data.Find("Other")->seconds, 6.0f);
    EXPECT_EQ(other->style & kAlternate, kAlternate);
}

TEST(InterfaceDataTest, ResettingOffersEveryAlternateAgainAndANameReadTwiceKeepsTheLater)
{
    CButtons buttons;
    CInterfaceData data;
    // Three entries give two records, because the second "Same" replaces the 3.0 of the first with
    // 5.0.
    Read(data, File(0, {Entry("Same", 3.0f), Entry("Other", 8.0f), Entry("Same", 5.0f)}));
    EXPECT_EQ(data.Records().size(), 2u);
    EXPECT_FLOAT_EQ(data.Find("Same")->seconds, 5.0f);

    CUIWindowButtonElement* a = buttons.Make();
    CUIWindowButtonElement* plain = buttons.Make(u"");
    data.RegisterWindow("Other", a);
    data.RegisterWindow("Same", plain);
    a->hoverTime = 9.0f;
    plain->hoverTime = 2.0f;
    // "Other" was read at 8.0, so this text clears the style of its button and gives the reset
    // something to undo.
    data.OnToolTip(u"tip");
    ASSERT_EQ(a->style & kAlternate, 0);
    // The reset zeroes the seconds of the records and the hover times of their buttons. It sets
    // the style without looking at the alternate text, unlike registration, so the plain button
    // has it here for the first time.
    data.ResetHints();
    for (const auto& [name, record] : data.Records())
        EXPECT_EQ(record->seconds, 0.0f) << name;
    for (CUIWindowButtonElement* button : {a, plain}) {
        EXPECT_EQ(button->hoverTime, 0.0f);
        EXPECT_EQ(button->style & kAlternate, kAlternate) << "with or without an alternate text";
    }
}

// --- the file ----------------------------------------------------------------------

TEST_F(InterfaceDataFileTest, AFileWithoutEntriesIsNineBytesAndReadsBackAlike)
{
    CInterfaceData empty;
    ASSERT_TRUE(WriteInterfaceDataFile(Path("interface.dat"), empty, 17));
    // After the leading 1 come the hint index 17 and the entry count 0, each in four bytes with
    // the low byte first: 1 + 4 + 4 = 9.
    EXPECT_EQ(FileBytes("interface.dat"), (std::vector<uint8_t>{1, 17, 0, 0, 0, 0, 0, 0, 0}));
    CInterfaceData data;
    uint32_t hint = 5;
    EXPECT_TRUE(ReadInterfaceDataFile(Path("interface.dat"), data, hint));
    EXPECT_EQ(hint, 17u);
    EXPECT_TRUE(data.Records().empty());
    EXPECT_TRUE(itest::LogLines().empty());
}

TEST_F(InterfaceDataFileTest, EntriesAreWrittenInByteOrderOfTheNamesAndReadBack)
{
    CButtons buttons;
    CInterfaceData data;
    // Registered out of order on purpose. The bytes must compare as unsigned: 0x42, 0x61, 0x62,
    // 0xC3. As a signed char 0xC3 would be -61 and that name would come first instead of last.
    const std::string names[] = {"b", "\xC3\xA9t\xC3\xA9", "B", "a"};
    for (size_t i = 0; i < 4; ++i) {
        CUIWindowButtonElement* button = buttons.Make();
        button->hoverTime = 1.5f + float(i);
        data.RegisterWindow(names[i], button);
    }
    // Registration leaves the seconds at 0; only a new tool-tip text carries the hover times into
    // the records. Without this call the file would not hold 1.5 to 4.5.
    data.OnToolTip(u"tip");
    ASSERT_TRUE(WriteInterfaceDataFile(Path("interface.dat"), data, 28));
    const SToolInterfaceData expected =
        File(28, {Entry("B", 3.5f), Entry("a", 4.5f), Entry("b", 1.5f), Entry("\xC3\xA9t\xC3\xA9", 2.5f)});
    EXPECT_EQ(FileBytes("interface.dat"), ToolWriteInterfaceData(expected));

    CInterfaceData back;
    uint32_t hint = 0;
    ASSERT_TRUE(ReadInterfaceDataFile(Path("interface.dat"), back, hint));
    EXPECT_EQ(hint, 28u);
    std::vector<std::string> order;
    for (const auto& [name, record] : back.Records()) {
        order.push_back(name);
        EXPECT_TRUE(record->loaded);
        // Exact comparison is fine here: the halves from 1.5 to 4.5 have exact float values and
        // pass through the file unchanged.
        EXPECT_EQ(record->seconds, data.Find(name)->seconds);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(InterfaceDataFileTest, AMissingFileIsNoError)
{
    CInterfaceData data;
    // The registry and the hint start out filled, so the test sees that a missing file clears both
    // and still counts as success without a log line.
    Read(data, File(0, {Entry("Kept", 1.0f)}));
    uint32_t hint = 9;
    EXPECT_TRUE(ReadInterfaceDataFile(Path("absent.dat"), data, hint));
    EXPECT_EQ(hint, 0u);
    EXPECT_TRUE(data.Records().empty());
    EXPECT_TRUE(itest::LogLines().empty());
}

// Each case starts with an earlier record and a hint of 7, and neither may survive. A refused file
// logs one line. A hint index that is too large is no damage: the read succeeds silently, keeps
// the entry and sets the hint to 0.
TEST_F(InterfaceDataFileTest, DamagedFilesLeaveTheRegistryEmptyAndTheHintZero)
{
    const SToolInterfaceData far = File(40, {Entry("Name", 2.0f)});
    // The first entry is good and only the second runs past the end. The expected 0 records show
    // that a refused file leaves nothing of its good part behind.
    const SToolInterfaceData pastEnd = File(3, {Entry("Name", 2.0f), Entry("Long", 1.0f, 4000)});
    const SToolInterfaceData huge = File(3, {Entry("Name", 2.0f)}, 0x80000000u);
    // The length of "Name" is 4; with its bytes reversed it becomes 0x04000000, or 67,108,864.
    const SToolInterfaceData swappedLength = File(3, {Entry("Name", 2.0f, 0x04000000u)});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool read;
        size_t records;
    } cases[] = {
        {"a hint index past the hints", ToolWriteInterfaceData(far), true, 1},
        {"a name length past the end", ToolWriteInterfaceData(pastEnd), false, 0},
        {"a count of 2^31", ToolWriteInterfaceData(huge), false, 0},
        {"a length in the other byte order", ToolWriteInterfaceData(swappedLength), false, 0},
        {"no body", {1, 3, 0, 0, 0}, false, 0},
        {"an empty file", {}, false, 0},
    };
    for (const auto& c : cases) {
        itest::LogLines().clear();
        CInterfaceData data;
        Read(data, File(0, {Entry("Earlier", 1.0f)}));
        uint32_t hint = 7;
        EXPECT_EQ(ReadBytes(c.bytes, data, hint), c.read) << c.what;
        EXPECT_EQ(hint, 0u) << c.what;
        EXPECT_EQ(data.Records().size(), c.records) << c.what;
        EXPECT_EQ(data.Find("Earlier"), nullptr) << c.what;
        EXPECT_EQ(itest::LogLines().size(), c.read ? 0u : 1u) << c.what;
    }
}

TEST_F(InterfaceDataFileTest, EveryCutOfAFileIsRefusedWithOneLogLine)
{
    const std::vector<uint8_t> whole = ToolWriteInterfaceData(File(12, {Entry("First", 1.0f), Entry("Second_Name", 8.0f)}));
    // The loop covers each proper prefix, from no bytes to one short of the whole. A cut right
    // behind "First" ends on an entry border, so only the stored count of 2 shows that something
    // is gone.
    for (size_t length = 0; length < whole.size(); ++length) {
        itest::LogLines().clear();
        CInterfaceData data;
        uint32_t hint = 7;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        EXPECT_FALSE(ReadBytes(cut, data, hint)) << length;
        EXPECT_TRUE(data.Records().empty()) << length;
        EXPECT_EQ(hint, 0u) << length;
        EXPECT_EQ(itest::LogLines().size(), 1u) << length;
    }
}

TEST_F(InterfaceDataFileTest, AWriteThatCannotReachItsPlaceKeepsTheOldFile)
{
    CButtons buttons;
    CInterfaceData data;
    // This registry has one record and the old one none, and the hints differ too (5 and 4), so an
    // overwritten file could not pass for the old one.
    data.RegisterWindow("Name", buttons.Make());
    // The old file, then the temporary name taken by a folder so that the
    // new file cannot be created.
    CInterfaceData old;
    ASSERT_TRUE(WriteInterfaceDataFile(Path("interface.dat"), old, 4));
    const std::vector<uint8_t> before = FileBytes("interface.dat");
    // The folder inside keeps the blocking folder from being empty, so a plain remove cannot clear
    // it out of the way.
    std::filesystem::create_directories(Path("interface.dat.tmp/inside"));
    itest::LogLines().clear();
    EXPECT_FALSE(WriteInterfaceDataFile(Path("interface.dat"), data, 5));
    EXPECT_EQ(FileBytes("interface.dat"), before);
    EXPECT_EQ(itest::LogLines().size(), 1u);

    // A folder in the file's place: written, but not renamed over it.
    std::filesystem::create_directories(Path("taken.dat/inside"));
    itest::LogLines().clear();
    // The temporary file can be made here, but a file cannot be renamed over a folder. The write
    // must fail, leave the folder as it was and remove its temporary file.
    EXPECT_FALSE(WriteInterfaceDataFile(Path("taken.dat"), data, 5));
    EXPECT_TRUE(std::filesystem::is_directory(Path("taken.dat/inside")));
    EXPECT_FALSE(std::filesystem::exists(Path("taken.dat.tmp"))) << "the temporary file is removed";
    EXPECT_EQ(itest::LogLines().size(), 1u);

    // A folder that does not exist.
    itest::LogLines().clear();
    EXPECT_FALSE(WriteInterfaceDataFile(Path("missing/interface.dat"), data, 5));
    EXPECT_EQ(itest::LogLines().size(), 1u);

    // A folder without write permission, where the user is held to it (an
    // administrator is not).
    namespace fs = std::filesystem;
    fs::create_directories(Path("locked"));
    ASSERT_TRUE(WriteInterfaceDataFile(Path("locked/interface.dat"), old, 4));
    // This replaces the permissions with read and enter only: files inside can still be read, but
    // none can be created.
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // Trying to create a file shows whether the permissions bind this user. If the probe opens,
    // the checks below are left out.
    const bool refused = !std::ofstream(Path("locked/probe")).is_open();
    if (refused) {
        itest::LogLines().clear();
        EXPECT_FALSE(WriteInterfaceDataFile(Path("locked/interface.dat"), data, 5));
        // The bytes from the first part serve again because the same empty registry was written
        // here with the same hint, 4.
        EXPECT_EQ(FileBytes("locked/interface.dat"), before);
        EXPECT_EQ(itest::LogLines().size(), 1u);
    }
    // Entries cannot be removed from a folder without write permission, so it is given back for
    // the clean-up. The checks above are EXPECTs, which do not return early, so this line is
    // reached when they fail.
    fs::permissions(Path("locked"), fs::perms::owner_all);
}
