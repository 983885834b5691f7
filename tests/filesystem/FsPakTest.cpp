// The archive's directory reader: lookups, the fields it ignores, and the
// archives it must refuse without reading outside the table or the archive.
#include "FsTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsPak.h"
#include "tools/ToolPakWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using FsTest::Bytes;
using FsTest::SReport;

// Writes archives record by record, so a test can give any field any value.
class CRawPak {
public:
    // Builds archives as byte vectors, either field by field with CRawPak or through the packing
    // tool, and opens them from memory, from a disk file, or both. CRawPak only appends, so a test
    // must write the header first, then each directory record followed by its own file records,
    // then the stored contents, and must work out the table end beforehand. The results are
    // checked on two sides: what the lookups and reads return, and what the fixture's recorder
    // collected as error reports and exits. Tests that read through file streams mount the archive
    // first and unmount it before it goes out of scope.
    void Header(uint32_t tableEnd, uint32_t directoryCount)
    {
        out.WriteUInt32(7).WriteUInt32(7).WriteUInt32(tableEnd).WriteUInt32(7).WriteUInt32(directoryCount);
        out.WriteUInt32(7);
    }
    // nameLength is written as given and nameBytes as they are, with no check that they agree.
    // Malformed cases rely on this, for instance a length of 40 over only four name bytes.
    void Directory(uint32_t nameLength, uint32_t fileCount, const std::string& nameBytes)
    {
        out.WriteUInt32(0).WriteUInt32(nameLength).WriteUInt32(fileCount).WriteUInt32(0);
        out.Write(nameBytes.data(), uint32_t(nameBytes.size()));
    }
    // The record is 4 + 8 + 8 + 4 + 4 = 28 bytes before the name. Size and offset are 64 bits
    // wide, so a test can choose values whose sum wraps. The offset counts from the start of the
    // archive, not from the end of the table.
    void File(uint32_t nameLength, uint64_t size, uint64_t offset, const std::string& nameBytes)
    {
        out.WriteUInt32(nameLength).WriteUInt64(size).WriteUInt64(offset).WriteUInt32(0).WriteUInt32(0);
        out.Write(nameBytes.data(), uint32_t(nameBytes.size()));
    }
    void Raw(const std::string& bytes) { out.Write(bytes.data(), uint32_t(bytes.size())); }
    uint32_t Size() const { return out.Tell(); }
    // Copies only what has been written so far, up to Tell(), so the vector stays valid after the
    // CRawPak that made it is gone.
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()); }

private:
    CBaseMemoryStreamOut out;
};

// The appended zero counts in the string's size, so Z("f") is two bytes long and goes with a
// nameLength of 2. Passing the text alone would store a name without an end.
std::string Z(const char* text)
{
    return std::string(text) + '\0';
}

// Header 24 + directory record 16 + "\d\" 4 = 44; a file record is 28 + name.
// The well-formed archive: one directory "\d\" with the file "f" (size 3)
// whose contents follow the table.
std::vector<uint8_t> WellFormed()
{
    // The file record adds 28 + 2 to the 44 bytes before it, so the table ends at 74. The contents
    // start there, which makes 74 the file's offset too, and the archive is 77 bytes long.
    CRawPak pak;
    pak.Header(74, 1);
    pak.Directory(4, 1, Z("\\d\\"));
    pak.File(2, 3, 74, Z("f"));
    pak.Raw("abc");
    return pak.Bytes();
}

// Members are destroyed in reverse order: the recorder takes its callback off the file system
// first, and only then does the folder destroy that instance and remove the files.
class FsPakTest : public ::testing::Test {
protected:
    FsTest::CTemporaryFolder folder;
    FsTest::CRecorder recorder;
};

TEST_F(FsPakTest, WellFormedRawArchiveIsReadFromMemoryAndDisk)
{
    const std::vector<uint8_t> bytes = WellFormed();
    TestWriteDiskFile("raw.pak", bytes);
    CFsPak memory(bytes.data(), bytes.size());
    CFsPak disk("raw.pak");
    // Both ways of opening must give the same directory, so the checks run over pointers to the
    // two archives. The address is also what GetPak() is compared with: each entry must name the
    // very object it was found in.
    for (CFsPak* pak : {&memory, &disk}) {
        ASSERT_TRUE(pak->IsOpen());
        // The names are stored in lower case and asked for in upper case, so this also covers the
        // folding of queries.
        const CFsPak::CDirectory* directory = pak->FindDirectory("\\D\\");
        ASSERT_NE(nullptr, directory);
        const CFsPak::CFile* file = directory->FindFile("F");
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(3u, file->GetSize());
        EXPECT_EQ(74u, file->GetOffset());
        EXPECT_EQ(pak, file->GetPak());
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsPakTest, ArchiveWithNoDirectoriesMountsEmpty)
{
    CRawPak raw;
    // A table end of 24 is the smallest one accepted: the table stops right where the header does.
    // One byte count lower, such as the 20 used among the malformed archives, is refused.
    raw.Header(24, 0);
    const std::vector<uint8_t> bytes = raw.Bytes();
    CFsPak pak(bytes.data(), bytes.size());
    EXPECT_TRUE(pak.IsOpen());
    EXPECT_EQ(nullptr, pak.FindDirectory("\\"));
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_TRUE(recorder.Exits().empty());
}

TEST_F(FsPakTest, FieldsTheReaderIgnoresMayHoldAnything)
{
    // The value must not influence loading, lookup or reading. One of these fields is still kept
    // and handed out by GetExtraValue(), which is why it is compared with the value written.
    for (uint32_t value : {0u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        CToolPakWriter writer;
        writer.SetUnusedFieldValue(value);
        writer.AddFile("configs\\a.txt", Bytes("alpha"));
        const std::vector<uint8_t> bytes = writer.Build();
        CFsPak pak(bytes.data(), bytes.size());
        const CFsPak::CDirectory* directory = pak.FindDirectory("\\configs\\");
        ASSERT_NE(nullptr, directory) << value;
        const CFsPak::CFile* file = directory->FindFile("a.txt");
        ASSERT_NE(nullptr, file) << value;
        EXPECT_EQ(value, file->GetExtraValue());
        // The reader holds a pointer to a non-const entry, while the lookup on a const directory
        // gives a const one, hence the cast.
        SFsPakReader reader{const_cast<CFsPak::CFile*>(file), 0};
        // There is no room for a terminating zero, so the text is compared through a string built
        // with an explicit length.
        char text[5] = {};
        EXPECT_EQ(5, file->Read(reader, text, 5));
        EXPECT_EQ("alpha", std::string(text, 5));
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsPakTest, QueriesAreLowerCasedAndStoredUpperCaseNamesAreNeverFound)
{
    CToolPakWriter writer;
    // AddFile folds case and slashes before storing, so this entry can be found. AddEntryAsIs
    // stores its names unchanged, which is the only way here to get capitals into the table.
    writer.AddFile("Data/Sub/Lower.TXT", Bytes("x"));
    writer.AddEntryAsIs("\\Upper\\", "file.txt", Bytes("y"));
    writer.AddEntryAsIs("\\data\\sub\\", "Mixed.txt", Bytes("z"));
    const std::vector<uint8_t> bytes = writer.Build();
    CFsPak pak(bytes.data(), bytes.size());

    // The query has forward slashes and capitals, and both are normalised before the lookup.
    const CFsPak::CDirectory* sub = pak.FindDirectory("/DATA/sub/");
    ASSERT_NE(nullptr, sub);
    EXPECT_NE(nullptr, sub->FindFile("LOWER.txt"));
    EXPECT_EQ(nullptr, sub->FindFile("Mixed.txt"));
    // Only the query is folded, not the stored name: "mixed.txt" is compared with the stored
    // "Mixed.txt" and differs in the first letter. Asking with the exact stored spelling fails as
    // well, because that query is folded too.
    EXPECT_EQ(nullptr, sub->FindFile("mixed.txt"));
    EXPECT_EQ(nullptr, pak.FindDirectory("\\Upper\\"));
    EXPECT_EQ(nullptr, pak.FindDirectory("\\upper\\"));
}

TEST_F(FsPakTest, FirstOfTwoEqualNamesStays)
{
    // Two records of "f" in one directory, then a second directory "\d\"
    // whose "g" is dropped with it.
    CRawPak raw;
    // Header, directory with two files, directory with one file: 24 + 20 + 60 + 20 + 30 = 154. The
    // first "f" therefore lies at 154 and the second at 155.
    const uint32_t tableEnd = 24 + (16 + 4) + 2 * (28 + 2) + (16 + 4) + (28 + 2);
    raw.Header(tableEnd, 2);
    raw.Directory(4, 2, Z("\\d\\"));
    raw.File(2, 1, tableEnd, Z("f"));
    raw.File(2, 1, tableEnd + 1, Z("f"));
    raw.Directory(4, 1, Z("\\d\\"));
    raw.File(2, 1, tableEnd + 1, Z("g"));
    raw.Raw("12");
    const std::vector<uint8_t> bytes = raw.Bytes();
    CFsPak pak(bytes.data(), bytes.size());
    const CFsPak::CDirectory* directory = pak.FindDirectory("\\d\\");
    ASSERT_NE(nullptr, directory);
    const CFsPak::CFile* file = directory->FindFile("f");
    ASSERT_NE(nullptr, file);
    // The two records differ only in their offset, so 154 rather than 155 shows that the first one
    // was kept.
    EXPECT_EQ(tableEnd, file->GetOffset());
    // The second "\d\" is not merged into the first. Its file records still have to be stepped
    // over, but "g" ends up in no directory that can be found.
    EXPECT_EQ(nullptr, directory->FindFile("g"));
}

TEST_F(FsPakTest, NameEndsAtItsFirstZeroByte)
{
    CRawPak raw;
    // The explicit length is needed because a string built from the literal alone would stop at
    // the zero byte. The seven bytes are the three of "\d\", the zero and three of padding.
    const std::string directoryName("\\d\\\0pad", 7);
    const std::string fileName("f\0xyz", 5);
    // The full stored lengths 7 and 5 count here, padding included: 24 + 16 + 7 + 28 + 5 = 80. The
    // reader must advance by the length and not by the shorter text, or it would look for the file
    // record inside the padding.
    const uint32_t tableEnd = 24 + 16 + 7 + 28 + 5;
    raw.Header(tableEnd, 1);
    raw.Directory(7, 1, directoryName);
    raw.File(5, 0, tableEnd, fileName);
    const std::vector<uint8_t> bytes = raw.Bytes();
    CFsPak pak(bytes.data(), bytes.size());
    const CFsPak::CDirectory* directory = pak.FindDirectory("\\d\\");
    ASSERT_NE(nullptr, directory);
    EXPECT_NE(nullptr, directory->FindFile("f"));
}

TEST_F(FsPakTest, MissingArchiveFileLeavesAnEmptyClosedArchiveWithoutReport)
{
    // A missing file is treated differently from a damaged one: no report and no exit, just an
    // archive that is closed and answers each lookup with null.
    CFsPak pak("no such.pak");
    EXPECT_FALSE(pak.IsOpen());
    EXPECT_EQ(nullptr, pak.FindDirectory("\\"));
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_TRUE(recorder.Exits().empty());
}

// Every archive here is refused like a truncated one: reported with code 2
// (not optional) and the exit, and left empty and closed, so it cannot be
// mounted. Under the address sanitizer this also shows that nothing is read
// outside the table or the archive.
TEST_F(FsPakTest, MalformedArchivesAreRefusedLikeTruncatedOnes)
{
    struct Case {
        const char* fault;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = WellFormed();
        bytes.resize(23);
        cases.push_back({"header shorter than 24 bytes", bytes});
    }
    // An empty vector may hand out a null data pointer, so the size has to be checked before the
    // header is touched.
    cases.push_back({"no bytes at all", {}});
    {
        CRawPak raw;
        // The archive is only these 24 bytes, so a table reaching to 1000 cannot be there.
        raw.Header(1000, 0);
        cases.push_back({"table end beyond the archive", raw.Bytes()});
    }
    {
        CRawPak raw;
        raw.Header(20, 0);
        cases.push_back({"table end inside the header", raw.Bytes()});
    }
    {
        CRawPak raw;
        // The single record fills the table exactly, 24 + 16 + 4 = 44, so the second directory
        // would begin at the table's end.
        raw.Header(44, 2);
        raw.Directory(4, 0, Z("\\d\\"));
        cases.push_back({"more directories than the table holds", raw.Bytes()});
    }
    {
        CRawPak raw;
        raw.Header(44, 1);
        // The name starts at 40 and claims to reach 80. The filler below makes the archive 84
        // bytes long, so those bytes do exist and only the table end at 44 rules the name out.
        raw.Directory(40, 0, Z("\\d\\"));
        raw.Raw(std::string(40, 'x'));
        cases.push_back({"directory name running past the table", raw.Bytes()});
    }
    {
        CRawPak raw;
        raw.Header(44, 1);
        // All four bytes are text, so a search for the closing zero would leave the name's length
        // and, here, the archive as well.
        raw.Directory(4, 0, "\\dd\\");
        cases.push_back({"directory name not ended inside its length", raw.Bytes()});
    }
    {
        CRawPak raw;
        raw.Header(40, 1);
        // A length of 0 leaves no room even for the closing zero, so it is refused although the
        // record itself fits the table of 24 + 16 = 40 bytes.
        raw.Directory(0, 0, "");
        cases.push_back({"directory name of length 0", raw.Bytes()});
    }
    {
        CRawPak raw;
        raw.Header(44, 1);
        raw.Directory(4, 1, Z("\\d\\"));
        // The record is complete in the archive but begins at 44, where the table ends. The
        // directory's file count alone must not carry the reader beyond the table.
        raw.File(2, 0, 0, Z("f"));
        cases.push_back({"file record past the table", raw.Bytes()});
    }
    {
        CRawPak raw;
        raw.Header(74, 1);
        raw.Directory(4, 1, Z("\\d\\"));
        raw.File(2, 0, 74, "ff");
        cases.push_back({"file name not ended inside its length", raw.Bytes()});
    }
    for (const Case& c : cases) {
        for (bool fromDisk : {false, true}) {
            // One recorder serves both ways of opening each case, and the checks below expect
            // exactly one report and one exit, so earlier entries have to go first.
            recorder.Clear();
            const std::string fileName = fromDisk ? "bad.pak" : "";
            if (fromDisk)
                TestWriteDiskFile(fileName, c.bytes);
            // Both branches yield temporaries, so the archive is built directly in pak without a
            // copy or move. Entries refer back to their archive by address.
            CFsPak pak = fromDisk ? CFsPak(fileName) : CFsPak(c.bytes.data(), c.bytes.size());
            EXPECT_FALSE(pak.IsOpen()) << c.fault << (fromDisk ? " (disk)" : " (memory)");
            EXPECT_EQ(nullptr, pak.FindDirectory("\\d\\")) << c.fault;
            EXPECT_EQ((std::vector<SReport>{{2, false, fileName}}), recorder.Reports()) << c.fault;
            EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits()) << c.fault;
        }
    }
}

// Entries whose contents lie partly or wholly past the archive's end do not
// spoil the archive: it loads and mounts, its other entries read, and a read
// of an overrunning entry delivers the bytes that exist and then fails as a
// short read. From memory and from disk alike.
TEST_F(FsPakTest, ArchiveWithOverrunningEntriesLoadsAndTheirReadsFailShort)
{
    // Header 24 + directory 20 + four file records of 30 = 164; "abcd" follows.
    constexpr uint32_t tableEnd = 164;
    CRawPak raw;
    raw.Header(tableEnd, 1);
    raw.Directory(4, 4, Z("\\d\\"));
    raw.File(2, 4, tableEnd, Z("g"));                 // the whole archive tail
    raw.File(2, 5, tableEnd + 1, Z("p"));             // "bcd" exist, 2 bytes beyond
    raw.File(2, 2, 1000, Z("w"));                     // wholly beyond
    // The offset is 2^64 - 9, and adding 16 gives 7 in 64 bits. A check on the sum alone would
    // take the entry as lying within the 168 bytes of the archive.
    raw.File(2, 16, ~uint64_t(0) - 8, Z("x"));        // offset plus size wraps
    raw.Raw("abcd");
    ASSERT_EQ(tableEnd + 4, raw.Size());
    const std::vector<uint8_t> bytes = raw.Bytes();
    TestWriteDiskFile("overrun.pak", bytes);

    for (bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "disk" : "memory");
        // The disk round must not see the report and exit left by the memory round.
        recorder.Clear();
        CFsPak pak = fromDisk ? CFsPak("overrun.pak") : CFsPak(bytes.data(), bytes.size());
        ASSERT_TRUE(pak.IsOpen());
        EXPECT_TRUE(recorder.Reports().empty());
        ASSERT_TRUE(CFsFileSystem::GetInstance()->MountPak(&pak));

        char buffer[8] = {};
        {
            CFsFileInput whole("d\\g", false);
            whole.Read(buffer, 4);
            EXPECT_EQ("abcd", std::string(buffer, 4));
        }
        {
            // The part that exists reads; the next byte is a short read.
            CFsFileInput partly("d\\p", false);
            // The size is the one the record declares, not cut down to the three bytes that exist.
            EXPECT_EQ(5u, partly.GetSize());
            partly.Read(buffer, 3);
            EXPECT_EQ("bcd", std::string(buffer, 3));
            EXPECT_TRUE(recorder.Reports().empty());
            // From position 1 the entry still declares four bytes, so the read below stays within
            // the entry's size. It is the archive's end that stops it after "cd".
            partly.Seek(1);
            // Fills all eight bytes with a marker, so the bytes the failing read did not deliver
            // can be told from those it did.
            std::memcpy(buffer, "########", 8);
            partly.Read(buffer, 4);
            EXPECT_EQ("cd##", std::string(buffer, 4)) << "the bytes that exist are delivered";
            EXPECT_EQ((std::vector<SReport>{{2, false, "d\\p"}}), recorder.Reports());
            EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
            // The failed read closes the stream, which shows because the exit hook returns and the
            // test goes on.
            EXPECT_FALSE(partly.IsOpen());
        }
        for (const char* name : {"d\\w", "d\\x"}) {
            recorder.Clear();
            // Opened as optional: the failure is still reported, now with the flag set, but it
            // does not lead to an exit.
            CFsFileInput beyond(name, true);
            std::memcpy(buffer, "########", 8);
            beyond.Read(buffer, 1);
            EXPECT_EQ('#', buffer[0]) << name;
            EXPECT_EQ((std::vector<SReport>{{2, true, name}}), recorder.Reports()) << name;
            EXPECT_TRUE(recorder.Exits().empty()) << name;
        }
        // The mounted archive is a local of this loop round, so it has to be taken out of the file
        // system before it is destroyed.
        EXPECT_TRUE(CFsFileSystem::GetInstance()->UnmountPak(&pak));
    }
}

TEST_F(FsPakTest, EntryReadsKeepTheirOwnPositionAndStopAtTheArchiveEnd)
{
    CToolPakWriter writer;
    writer.AddFile("a.bin", Bytes("0123456789"));
    const std::vector<uint8_t> bytes = writer.Build();
    CFsPak pak(bytes.data(), bytes.size());
    // A file added without a folder is stored in the directory "\".
    CFsPak::CFile* file = pak.FindDirectory("\\")->FindFile("a.bin");
    ASSERT_NE(nullptr, file);

    SFsPakReader first{file, 0};
    SFsPakReader second{file, 5};
    char buffer[4] = {};
    EXPECT_EQ(2, file->Read(first, buffer, 2));
    EXPECT_EQ(2, file->Read(second, buffer + 2, 2));
    EXPECT_EQ("0156", std::string(buffer, 4));
    EXPECT_EQ(2u, first.position);
    EXPECT_EQ(7u, second.position);
    // Asking for zero bytes gives 0, which stays distinct from the -1 of a read at the end.
    EXPECT_EQ(0, file->Read(first, buffer, 0));

    // The entry is the archive's last bytes: a read past it delivers what is
    // left, and at the end nothing at all.
    SFsPakReader tail{file, 8};
    EXPECT_EQ(2, file->Read(tail, buffer, 4));
    // Position 8 plus the two bytes delivered is 10, the entry's size. Nothing is left, so the
    // result is -1 and the position stays where it is.
    EXPECT_EQ(-1, file->Read(tail, buffer, 1));
    EXPECT_EQ(10u, tail.position);
}

// The fuzz targets serve one input under several names: the entries share
// its bytes, which the archive holds once.
TEST_F(FsPakTest, EntriesSharingStoredBytesReadTheSame)
{
    CToolPakWriter writer;
    writer.AddFile("sounds\\shot.wav", Bytes("0123456789"));
    writer.AddFile("other.bin", Bytes("xyz"));
    // The second argument names an entry added earlier, and it is matched after folding case and
    // slashes: "Sounds/Shot.wav" finds "sounds\shot.wav".
    writer.AddSharedFile("music\\theme.ogg", "Sounds/Shot.wav");
    writer.AddSharedFile("a.wav", "sounds\\shot.wav");
    const std::vector<uint8_t> bytes = writer.Build();
    const std::string stored(bytes.begin(), bytes.end());
    const size_t first = stored.find("0123456789");
    ASSERT_NE(std::string::npos, first);
    // Searching on from one past the first hit finds no second copy, so the three names lead to
    // the same stored bytes.
    EXPECT_EQ(std::string::npos, stored.find("0123456789", first + 1));

    CFsPak pak(bytes.data(), bytes.size());
    struct SCase {
        const char* directory;
        const char* name;
        std::string text;
    };
    for (const SCase& c : {SCase{"\\sounds\\", "shot.wav", "0123456789"}, SCase{"\\music\\", "theme.ogg", "0123456789"},
                           SCase{"\\", "a.wav", "0123456789"}, SCase{"\\", "other.bin", "xyz"}}) {
        const CFsPak::CDirectory* directory = pak.FindDirectory(c.directory);
        ASSERT_NE(nullptr, directory) << c.name;
        CFsPak::CFile* file = directory->FindFile(c.name);
        ASSERT_NE(nullptr, file) << c.name;
        ASSERT_EQ(c.text.size(), file->GetSize()) << c.name;
        SFsPakReader reader{file, 0};
        char text[16] = {};
        EXPECT_EQ(int64_t(c.text.size()), file->Read(reader, text, uint32_t(c.text.size()))) << c.name;
        EXPECT_EQ(c.text, std::string(text, c.text.size())) << c.name;
    }
}

}  // namespace
