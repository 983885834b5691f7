// The Win32 file functions over POSIX: path translation, reads, writes and
// positions, deletion and renaming.
#include "platform/win32/Win32File.h"
#include "tests/support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

HANDLE OpenForReading(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadText(HANDLE file, DWORD count)
{
    std::string text(count, '\0');
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, text.data(), count, &got, nullptr));
    text.resize(got);
    return text;
}

// Each case runs in a fresh temporary folder made the working folder.
class Win32FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-win32-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder = pattern;
        previousWorkingFolder = std::filesystem::current_path().string();
        std::filesystem::current_path(folder);
    }

    void TearDown() override
    {
        if (folder.empty())
            return;
        std::filesystem::current_path(previousWorkingFolder);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::string previousWorkingFolder;
};

TEST_F(Win32FileTest, PathsAreFoundWithBackslashesAndWithoutRegardToCase)
{
    TestWriteDiskFile("Data/Levels/Map01.TXT", Bytes("map"));
    TestWriteDiskFile("Data/exact.txt", Bytes("lower"));
    TestWriteDiskFile("Data/Exact.txt", Bytes("upper"));
    struct Case {
        const char* path;
        const char* content;
        const char* rule;
    };
    const Case cases[] = {
        {"Data/Levels/Map01.TXT", "map", "as written"},
        {"data\\levels\\map01.txt", "map", "backslashes and other case"},
        {"DATA\\\\LEVELS//MAP01.txt", "map", "doubled separators"},
        {"Data\\exact.txt", "lower", "an exact name wins"},
        {"Data\\Exact.txt", "upper", "an exact name wins"},
        {"data\\EXACT.txt", "upper", "of several matches the first in byte order"},
        {"./data/./levels/../levels/map01.txt", "map", "dot components"},
    };
    for (const Case& c : cases) {
        HANDLE file = OpenForReading(c.path);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << c.rule;
        EXPECT_EQ(c.content, ReadText(file, 16)) << c.rule;
        EXPECT_TRUE(CloseHandle(file));
    }
    const std::string absolute = folder + "\\DATA\\Levels\\map01.txt";
    HANDLE file = OpenForReading(absolute.c_str());
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);

    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForReading("data\\levels\\map02.txt"));
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForReading("data\\levels"));
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForReading(""));
}

TEST_F(Win32FileTest, NewFileKeepsItsNameInTheFolderFoundIgnoringCase)
{
    std::filesystem::create_directory("Saves");
    HANDLE file = CreateFileA("SAVES\\New File.DAT", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(file, "12345", 5, &put, nullptr));
    EXPECT_EQ(5u, put);
    CloseHandle(file);
    EXPECT_EQ(Bytes("12345"), TestReadDiskFile("Saves/New File.DAT"));

    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("saves\\new file.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                                                nullptr));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("x.dat", GENERIC_WRITE, 0, nullptr, 99, 0, nullptr));
}

TEST_F(Win32FileTest, PositionsSizesAndShortReads)
{
    TestWriteDiskFile("ten.bin", Bytes("0123456789"));
    HANDLE file = OpenForReading("ten.bin");
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD high = 7;
    EXPECT_EQ(10u, GetFileSize(file, &high));
    EXPECT_EQ(0u, high);

    EXPECT_EQ(4u, SetFilePointer(file, 4, nullptr, FILE_BEGIN));
    EXPECT_EQ("456", ReadText(file, 3));
    EXPECT_EQ(5u, SetFilePointer(file, -2, nullptr, FILE_CURRENT));
    EXPECT_EQ(8u, SetFilePointer(file, -2, nullptr, FILE_END));
    EXPECT_EQ("89", ReadText(file, 5));  // fewer bytes at the end, still TRUE
    EXPECT_EQ("", ReadText(file, 5));
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -20, nullptr, FILE_CURRENT));

    // 64-bit positions through the high part.
    LONG positionHigh = 1;
    EXPECT_EQ(5u, SetFilePointer(file, 5, &positionHigh, FILE_BEGIN));
    EXPECT_EQ(1, positionHigh);
    positionHigh = 0;
    EXPECT_EQ(5u, SetFilePointer(file, 0, &positionHigh, FILE_CURRENT));
    EXPECT_EQ(1, positionHigh);

    DWORD put = 0;
    EXPECT_FALSE(WriteFile(file, "x", 1, &put, nullptr));  // opened for reading
    EXPECT_TRUE(CloseHandle(file));

    // No access: an existence test.
    HANDLE probe = CreateFileA("TEN.bin", 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, probe);
    char byte;
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(probe, &byte, 1, &got, nullptr));
    CloseHandle(probe);
}

TEST_F(Win32FileTest, DeleteAndMove)
{
    TestWriteDiskFile("Old/a.txt", Bytes("a"));
    TestWriteDiskFile("Old/b.txt", Bytes("b"));
    EXPECT_FALSE(MoveFileExA("old\\a.txt", "OLD\\B.txt", 0));
    EXPECT_EQ(Bytes("b"), TestReadDiskFile("Old/b.txt"));
    EXPECT_TRUE(MoveFileExA("old\\a.txt", "OLD\\B.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Bytes("a"), TestReadDiskFile("Old/b.txt"));
    EXPECT_FALSE(std::filesystem::exists("Old/a.txt"));

    EXPECT_TRUE(DeleteFileA("old\\b.TXT"));
    EXPECT_FALSE(std::filesystem::exists("Old/b.txt"));
    EXPECT_FALSE(DeleteFileA("old\\b.txt"));
    EXPECT_FALSE(DeleteFileA("old"));
    EXPECT_TRUE(std::filesystem::is_directory("Old"));
}

TEST(Win32CurrentDirectoryTest, AnswersTheNeededSizeThenTheWholeFolder)
{
    // Deeper than the 260 characters a fixed buffer would hold.
    std::string deep = (std::filesystem::temp_directory_path() / "win32-cwd").string();
    while (deep.size() < 420)
        deep += "/folder-name-of-some-length";
    std::filesystem::create_directories(deep);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    std::string small(8, 'x');
    const DWORD refused = GetCurrentDirectoryA(DWORD(small.size()), small.data());
    std::string buffer(needed, '\0');
    const DWORD length = GetCurrentDirectoryA(needed, buffer.data());
    std::filesystem::current_path(before);
    std::filesystem::remove_all((std::filesystem::temp_directory_path() / "win32-cwd"));
    EXPECT_EQ(needed, DWORD(deep.size() + 1));
    EXPECT_EQ(refused, needed);
    EXPECT_EQ(small, std::string(8, 'x'));
    EXPECT_EQ(length, DWORD(deep.size()));
    EXPECT_EQ(std::string(buffer.c_str()), deep);
}

}  // namespace

namespace {

// Sets TMPDIR for one scope.
class CTmpDirScope {
public:
    explicit CTmpDirScope(const char* value)
    {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        old_ = old ? old : "";
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~CTmpDirScope()
    {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST_F(Win32FileTest, TempPathIsTmpdirOrTheSystemFolder)
{
    const struct {
        const char* tmpdir;
        std::string expected;
    } cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/no/such/folder", "/tmp/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        CTmpDirScope scope(c.tmpdir);
        char buffer[260] = {};
        EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), c.expected.size());
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    CTmpDirScope scope(folder.c_str());
    const std::string expected = folder + "/";
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetTempPathA(sizeof(small), small), expected.size() + 1);
    EXPECT_EQ(small[0], 'x');
    char buffer[260] = {};
    EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
}

TEST_F(Win32FileTest, TempFileNamesAreNewOwnerOnlyFiles)
{
    const std::string path = folder + "/";
    char first[260] = {}, second[260] = {};
    const UINT a = GetTempFileNameA(path.c_str(), "CPMEMMAPintro.wmv", 0, first);
    const UINT b = GetTempFileNameA(path.c_str(), "CPMEMMAPintro.wmv", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(std::string(first), std::string(second));
    for (const char* name : {first, second}) {
        SCOPED_TRACE(name);
        const std::string text = name;
        EXPECT_EQ(text.rfind(path + "CPM", 0), 0u);
        EXPECT_EQ(text.substr(text.size() - 4), ".tmp");
        EXPECT_EQ(text.size(), path.size() + 3 + 6 + 4);
        struct stat status;
        ASSERT_EQ(lstat(name, &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_size, 0);
    }
    // A folder that does not exist, or none: nothing made.
    char none[260] = {};
    EXPECT_EQ(GetTempFileNameA((folder + "/missing/").c_str(), "CPM", 0, none), 0u);
    EXPECT_EQ(GetTempFileNameA(nullptr, "CPM", 0, none), 0u);
    // A given number only names the file.
    char named[260] = {};
    EXPECT_EQ(GetTempFileNameA(path.c_str(), "AB", 0x1F, named), 0x1Fu);
    EXPECT_EQ(std::string(named), path + "AB1F.tmp");
    EXPECT_FALSE(std::filesystem::exists(named));
}
