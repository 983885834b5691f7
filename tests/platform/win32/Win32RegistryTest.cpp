// The registry file: keys made on demand, typed values, reading and writing
// in other processes, damaged and unreadable files, links, a writer killed
// half way, short buffers refused.
#include "platform/win32/Win32Registry.h"
#include "base/BaseLog.h"
#include "tests/support/DiskFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const kDisplayKey = "Software\\Tovarin\\FerrowindRekindledDemo\\display";
const char* const kTestKey = "Software\\Tovarin\\Test";

std::vector<BYTE> DwordBytes(DWORD value)
{
    return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}

std::vector<BYTE> TextBytes(const std::string& text)
{
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

struct SPeerResult {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string output;
    std::string errors;
};

std::vector<std::string> logged;

void RecordLog(const std::string& message)
{
    logged.push_back(message);
}

class Win32RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-registry-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder = pattern;
        file = folder + "/config/registry.txt";
        Win32SetRegistryFile(file);
        logged.clear();
        previousSink = BaseSetLogSink(&RecordLog);
    }

    void TearDown() override
    {
        BaseSetLogSink(previousSink);
        Win32SetRegistryFile("");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    HKEY Create(const char* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key,
                                                 nullptr));
        return key;
    }

    static void SetDword(HKEY key, const char* name, DWORD value)
    {
        const BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_DWORD, data, 4));
    }

    // The game's read: the stored 4 bytes, or the default.
    static DWORD ReadDword(HKEY key, const char* name, DWORD fallback)
    {
        BYTE data[4];
        DWORD size = 4;
        if (RegQueryValueExA(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
            return fallback;
        return DWORD(data[0]) | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) | (DWORD(data[3]) << 24);
    }

    // Reads the registry again from its file.
    void Reload() { Win32SetRegistryFile(file); }

    std::vector<std::string> FolderEntries(const std::string& path) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string FileText(const std::string& path) const
    {
        const std::vector<uint8_t> bytes = TestReadDiskFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // Starts the peer program with its standard output and error in files
    // named after the process.
    pid_t StartPeer(const std::vector<std::string>& arguments)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string stem = folder + "/peer-" + std::to_string(++peerCount);
        posix_spawn_file_actions_addopen(&actions, 1, (stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (stem + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string program = WIN32_REGISTRY_PEER;
        std::vector<std::string> all = {program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(0, failed);
        peerStems[child] = stem;
        return failed == 0 ? child : -1;
    }

    SPeerResult WaitPeer(pid_t child)
    {
        SPeerResult result;
        int status = 0;
        if (child <= 0 || waitpid(child, &status, 0) != child)
            return result;
        result.exited = WIFEXITED(status);
        result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.output = FileText(peerStems[child] + ".out");
        result.errors = FileText(peerStems[child] + ".err");
        return result;
    }

    SPeerResult RunPeer(const std::vector<std::string>& arguments) { return WaitPeer(StartPeer(arguments)); }

    // Every value of the test key with its bytes, read through a fresh load.
    void ExpectValues(const std::vector<std::pair<std::string, std::vector<BYTE>>>& values, const std::string& rule)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key)) << rule;
        for (const auto& [name, expected] : values) {
            std::vector<BYTE> data(64);
            DWORD size = DWORD(data.size());
            ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, nullptr, data.data(), &size))
                << rule << ": " << name;
            data.resize(size);
            EXPECT_EQ(expected, data) << rule << ": " << name;
        }
        RegCloseKey(key);
    }

    std::string folder;
    std::string file;
    BaseLogSink previousSink = nullptr;
    int peerCount = 0;
    std::map<pid_t, std::string> peerStems;
};

TEST_F(Win32RegistryTest, AMissingKeyIsCreatedAndKeptInTheFile)
{
    HKEY missing = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, KEY_READ, &missing));
    EXPECT_EQ(nullptr, missing);

    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             0x2001F, nullptr, &key, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    EXPECT_EQ(DWORD(1280), ReadDword(key, "resolution_w", 1280)) << "a missing value gives the default";
    RegCloseKey(key);

    Reload();
    HKEY again = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "software\\TOVARIN\\FerrowindRekindledDemo\\Display",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition) << "the empty key was written and names ignore case";
    RegCloseKey(again);
    HKEY parent = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tovarin", 0, KEY_READ, &parent))
        << "the parents were made with it";
    RegCloseKey(parent);
    for (const std::string& name : FolderEntries(folder + "/config"))
        EXPECT_EQ("registry.txt", name) << "no temporary file is left behind";
}

TEST_F(Win32RegistryTest, ADwordReadsBackInASecondProcess)
{
    HKEY key = Create(kDisplayKey);
    SetDword(key, "refreshrate", 75);
    RegCloseKey(key);

    const SPeerResult peer = RunPeer({file, "get", kDisplayKey, "REFRESHRATE"});
    EXPECT_EQ(0, peer.exitCode);
    EXPECT_EQ("75\n", peer.output);
}

TEST_F(Win32RegistryTest, TypedValuesSurviveTheFile)
{
    HKEY key = Create("Software\\Tovarin\\Test");
    SetDword(key, "count", 0xDEADBEEFu);
    const char text[] = "line \"one\"\\\nline two";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                            sizeof(text)));
    const BYTE blob[] = {0x00, 0xFF, 0x10, 0x0A};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "name with \"quotes\"", 0, REG_BINARY, blob, sizeof(blob)));
    const BYTE unterminated[] = {'a', 'b'};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "raw", 0, REG_SZ, unterminated, sizeof(unterminated)));
    SetDword(key, "COUNT", 7);  // the same value: names ignore case
    RegCloseKey(key);

    Reload();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tovarin\\Test", 0, KEY_READ, &key));
    EXPECT_EQ(DWORD(7), ReadDword(key, "Count", 0));

    struct SCase {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const SCase cases[] = {
        {"text", REG_SZ, std::vector<BYTE>(text, text + sizeof(text))},
        {"name with \"quotes\"", REG_BINARY, std::vector<BYTE>(blob, blob + sizeof(blob))},
        {"raw", REG_SZ, {'a', 'b'}},
    };
    for (const SCase& c : cases) {
        DWORD type = 0;
        DWORD size = 0;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size)) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        ASSERT_EQ(DWORD(c.data.size()), size) << c.name;
        std::vector<BYTE> data(size);
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, c.name, nullptr, &type, data.data(), &size)) << c.name;
        EXPECT_EQ(c.data, data) << c.name;
    }
    RegCloseKey(key);
}

TEST_F(Win32RegistryTest, AShortBufferAnswersMoreDataAndStaysUntouched)
{
    HKEY key = Create(kDisplayKey);
    SetDword(key, "adapter", 0x01020304u);
    BYTE buffer[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    DWORD size = 2;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "adapter", nullptr, nullptr, buffer + 2, &size));
    EXPECT_EQ(DWORD(4), size) << "the size needed";
    for (BYTE byte : buffer)
        EXPECT_EQ(0xAA, byte);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "missing", nullptr, nullptr, buffer, &size));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExA(key, "short", 0, REG_DWORD, buffer, 2));
    RegCloseKey(key);
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
}

TEST_F(Win32RegistryTest, EveryReadableEntryIsKeptAndOnlyBadLinesSetACopyAside)
{
    using SValues = std::vector<std::pair<std::string, std::vector<BYTE>>>;
    struct SCase {
        const char* rule;
        std::string content;
        SValues values;            // under the test key after the load
        std::vector<int> badLines;  // none: the file is left as it is
    };
    const std::string head = "Dunmarch registry 1\n[Software\\Tovarin\\Test]\n";
    const SCase cases[] = {
        {"CRLF endings", "Dunmarch registry 1\r\n[Software\\Tovarin\\Test]\r\n\"a\"=dword:00000001\r\n"
                         "\"b\"=sz:\" two words \"\r\nend\r\n",
         {{"a", DwordBytes(1)}, {"b", TextBytes(" two words ")}}, {}},
        {"comments", "# written by hand\nDunmarch registry 1\n; the test key\n[Software\\Tovarin\\Test]\n"
                     "  # its one value\n\"a\"=dword:00000002\nend\n",
         {{"a", DwordBytes(2)}}, {}},
        {"blank lines after the end", head + "\"a\"=dword:00000003\nend\n\n\n", {{"a", DwordBytes(3)}}, {}},
        {"no final newline", head + "\"a\"=dword:00000004\nend", {{"a", DwordBytes(4)}}, {}},
        {"no end line", head + "\"a\"=dword:00000005\n", {{"a", DwordBytes(5)}}, {}},
        {"trailing spaces", "Dunmarch registry 1 \n[Software\\Tovarin\\Test]  \n\"a\"=dword:00000006 \t\nend \n",
         {{"a", DwordBytes(6)}}, {}},
        {"an indented key and value", "Dunmarch registry 1\n  [Software\\Tovarin\\Test]\n\t\"a\"=dword:00000007\n",
         {{"a", DwordBytes(7)}}, {}},
        {"spaces around the equals sign", head + "\"a\" = dword:00000008\n", {{"a", DwordBytes(8)}}, {}},
        {"a key twice", head + "\"a\"=dword:00000009\n[software\\tovarin\\TEST]\n\"b\"=dword:0000000a\n",
         {{"a", DwordBytes(9)}, {"b", DwordBytes(10)}}, {}},
        {"a value twice, the later wins", head + "\"a\"=dword:00000001\n\"A\"=dword:0000000b\n",
         {{"a", DwordBytes(11)}}, {}},
        {"a key spelled with stray backslashes", "[\\Software\\\\Tovarin\\Test\\]\n\"a\"=dword:0000000c\n",
         {{"a", DwordBytes(12)}}, {}},
        {"one bad value among good ones",
         head + "\"a\"=dword:00000001\n\"bad\"=dword:0001\n\"c\"=dword:00000003\nend\n",
         {{"a", DwordBytes(1)}, {"c", DwordBytes(3)}}, {4}},
        {"cut short inside a value", head + "\"a\"=dword:00000001\n\"bad\"=dword:000", {{"a", DwordBytes(1)}}, {4}},
        {"an unknown header", "Other file 9\n[Software\\Tovarin\\Test]\n\"a\"=dword:00000001\nend\n",
         {{"a", DwordBytes(1)}}, {1}},
        {"a value before any key", "Dunmarch registry 1\n\"bad\"=dword:00000001\n[Software\\Tovarin\\Test]\n"
                                   "\"a\"=dword:00000002\n",
         {{"a", DwordBytes(2)}}, {2}},
        {"an unclosed name and odd hex bytes",
         head + "\"bad=dword:00000001\n\"a\"=dword:00000002\n\"bad\"=hex(3):0,11\nend\n", {{"a", DwordBytes(2)}},
         {3, 5}},
        {"a key name too long", head + "\"a\"=dword:00000001\n[Software\\" + std::string(256, 'k') + "]\n",
         {{"a", DwordBytes(1)}}, {4}},
        {"binary junk", head + std::string("\x01\x02\xFF\n", 4) + "\"a\"=dword:00000001\n", {{"a", DwordBytes(1)}},
         {3}},
    };
    for (const SCase& c : cases) {
        std::filesystem::remove_all(folder + "/config");
        TestWriteDiskFile(file, std::vector<uint8_t>(c.content.begin(), c.content.end()));
        Reload();
        logged.clear();
        ExpectValues(c.values, c.rule);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "bad", nullptr, nullptr, nullptr, nullptr))
                << c.rule;
            RegCloseKey(key);
        }

        if (c.badLines.empty()) {
            EXPECT_TRUE(logged.empty()) << c.rule << ": " << (logged.empty() ? "" : logged[0]);
            EXPECT_EQ(std::vector<std::string>{"registry.txt"}, FolderEntries(folder + "/config")) << c.rule;
            EXPECT_EQ(c.content, FileText(file)) << c.rule << ": a readable file is left as it is";
            continue;
        }
        std::string lines = c.badLines.size() == 1 ? "line " : "lines ";
        for (size_t i = 0; i < c.badLines.size(); ++i)
            lines += (i == 0 ? "" : ", ") + std::to_string(c.badLines[i]);
        if (logged.size() != 1) {
            ADD_FAILURE() << c.rule << ": " << logged.size() << " log lines";
            continue;
        }
        EXPECT_NE(std::string::npos, logged[0].find(lines + " of " + file)) << c.rule << ": " << logged[0];
        EXPECT_NE(std::string::npos, logged[0].find(file + ".damaged")) << c.rule << ": " << logged[0];
        EXPECT_EQ(c.content, FileText(file + ".damaged")) << c.rule << ": the whole file is copied aside";

        // The file now holds what was read, so the next start neither
        // complains nor sets another copy aside.
        Reload();
        ExpectValues(c.values, c.rule);
        EXPECT_EQ(size_t(1), logged.size()) << c.rule << ": the rewritten file reads cleanly";
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged.1")) << c.rule;
    }
}

TEST_F(Win32RegistryTest, AFileThatCannotBeOpenedIsLeftWhereItIsAndNeverWrittenOver)
{
    struct SCase {
        const char* rule;
        bool folderInItsPlace;
    };
    const SCase cases[] = {
        {"no permission to read it", false},
        {"a folder in its place", true},
    };
    for (const SCase& c : cases) {
        const std::string config = folder + "/config";
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config);
        const std::string content = "Dunmarch registry 1\n[Software\\Tovarin\\Test]\n\"a\"=dword:00000001\nend\n";
        if (c.folderInItsPlace)
            std::filesystem::create_directories(file + "/inside");
        else
            TestWriteDiskFile(file, std::vector<uint8_t>(content.begin(), content.end()));
        // The peer runs as another user when this runs as root, who reads
        // every file; the folders are open to it.
        ASSERT_EQ(0, chmod(folder.c_str(), 0777));
        ASSERT_EQ(0, chmod(config.c_str(), 0777));
        ASSERT_EQ(0, chmod(file.c_str(), c.folderInItsPlace ? 0777 : 0000));

        const SPeerResult peer = RunPeer({"--unprivileged", file, "set", kTestKey, "b", "2", "1"});
        EXPECT_EQ(3, peer.exitCode) << c.rule << ": the write is refused";
        EXPECT_NE(std::string::npos, peer.errors.find("cannot be read")) << c.rule << ": " << peer.errors;

        struct stat status = {};
        ASSERT_EQ(0, lstat(file.c_str(), &status)) << c.rule;
        EXPECT_EQ(c.folderInItsPlace ? S_IFDIR : S_IFREG, status.st_mode & S_IFMT) << c.rule;
        EXPECT_EQ(c.folderInItsPlace ? 0777u : 0u, status.st_mode & 07777u) << c.rule;
        ASSERT_EQ(0, chmod(file.c_str(), 0600));
        if (!c.folderInItsPlace) {
            EXPECT_EQ(content, FileText(file)) << c.rule;
        }
        EXPECT_EQ(std::vector<std::string>{"registry.txt"}, FolderEntries(config)) << c.rule;
    }
}

TEST_F(Win32RegistryTest, ALinkInThePlaceOfTheFileIsWrittenThrough)
{
    struct SCase {
        const char* rule;
        bool absolute;
        bool targetExists;
    };
    const SCase cases[] = {
        {"a relative link", false, true},
        {"an absolute link", true, true},
        {"a link to a file not made yet", false, false},
    };
    for (const SCase& c : cases) {
        std::filesystem::remove_all(folder + "/config");
        std::filesystem::remove_all(folder + "/dotfiles");
        const std::string target = folder + "/dotfiles/dunmarch.conf";
        std::filesystem::create_directories(folder + "/dotfiles");
        std::filesystem::create_directories(folder + "/config");
        if (c.targetExists) {
            const std::string content = "Dunmarch registry 1\n[Software\\Tovarin\\Test]\n\"a\"=dword:00000001\nend\n";
            TestWriteDiskFile(target, std::vector<uint8_t>(content.begin(), content.end()));
        }
        const std::string linkText = c.absolute ? target : "../dotfiles/dunmarch.conf";
        ASSERT_EQ(0, symlink(linkText.c_str(), file.c_str())) << c.rule;

        Reload();
        HKEY key = Create(kTestKey);
        EXPECT_EQ(c.targetExists ? DWORD(1) : DWORD(99), ReadDword(key, "a", 99)) << c.rule;
        SetDword(key, "b", 2);
        RegCloseKey(key);

        struct stat status = {};
        ASSERT_EQ(0, lstat(file.c_str(), &status)) << c.rule;
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << c.rule << ": the link stays a link";
        std::error_code error;
        EXPECT_EQ(linkText, std::filesystem::read_symlink(file, error).string()) << c.rule;
        Win32SetRegistryFile(target);
        key = Create(kTestKey);
        EXPECT_EQ(DWORD(2), ReadDword(key, "b", 99)) << c.rule << ": written to the link's target";
        RegCloseKey(key);
        EXPECT_EQ(std::vector<std::string>{"registry.txt"}, FolderEntries(folder + "/config")) << c.rule;
        Win32SetRegistryFile(file);
    }
}

TEST_F(Win32RegistryTest, AWriterKilledHalfWayLeavesNoTemporaryAfterTheNextStart)
{
    HKEY key = Create(kTestKey);
    SetDword(key, "a", 1);
    RegCloseKey(key);
    const std::string before = FileText(file);
    const std::string config = folder + "/config";
    // Files that only look alike stay.
    TestWriteDiskFile(config + "/other.txt.Ab12Cd", {'x'});
    TestWriteDiskFile(config + "/registry.txt.Ab12C", {'x'});
    TestWriteDiskFile(file + ".damaged", {'x'});

    // The file size limit kills the writer inside its write of the new file.
    const SPeerResult peer = RunPeer({"--file-size-limit", "16", file, "set", kTestKey, "b", "2", "1"});
    ASSERT_EQ(SIGXFSZ, peer.signal) << "exit code " << peer.exitCode << ": " << peer.errors;
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const std::string& name : FolderEntries(config)) {
            if (name.size() == std::string("registry.txt.XXXXXX").size() && name.rfind("registry.txt.", 0) == 0 &&
                name.find('.', 13) == std::string::npos)
                found.push_back(name);
        }
        return found;
    };
    ASSERT_EQ(size_t(1), temporaries().size()) << "the kill left its temporary";
    EXPECT_EQ(before, FileText(file)) << "the file itself is whole";

    // While another process holds the folder for writing, its temporaries
    // are its own.
    const int lock = open(config.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(0, flock(lock, LOCK_EX));
    Reload();
    key = Create(kTestKey);
    EXPECT_EQ(DWORD(1), ReadDword(key, "a", 0));
    RegCloseKey(key);
    EXPECT_EQ(size_t(1), temporaries().size()) << "a live writer's temporary is left alone";
    flock(lock, LOCK_UN);
    close(lock);

    Reload();
    key = Create(kTestKey);
    EXPECT_EQ(DWORD(1), ReadDword(key, "a", 0));
    EXPECT_EQ(DWORD(0), ReadDword(key, "b", 0));
    RegCloseKey(key);
    EXPECT_TRUE(temporaries().empty()) << "the next start removes it";
    for (const char* kept : {"other.txt.Ab12Cd", "registry.txt.Ab12C", "registry.txt.damaged"})
        EXPECT_TRUE(std::filesystem::exists(config + "/" + kept)) << kept;
}

TEST_F(Win32RegistryTest, TwoProcessesWritingDifferentValuesBothKeepTheirs)
{
    HKEY key = Create(kTestKey);
    SetDword(key, "mine", 1);
    RegCloseKey(key);

    // The launcher writes while the game holds the file's old state.
    key = Create(kTestKey);
    ASSERT_EQ(0, RunPeer({file, "set", kTestKey, "theirs", "7", "1"}).exitCode);
    SetDword(key, "mine", 2);
    RegCloseKey(key);
    Reload();
    key = Create(kTestKey);
    EXPECT_EQ(DWORD(2), ReadDword(key, "mine", 0));
    EXPECT_EQ(DWORD(7), ReadDword(key, "theirs", 0)) << "the other process's write is kept";
    RegCloseKey(key);

    // Several at once, each rewriting the file many times.
    constexpr int kPeers = 4;
    constexpr int kWrites = 25;
    std::vector<pid_t> peers;
    for (int i = 0; i < kPeers; ++i)
        peers.push_back(StartPeer(
            {file, "set", kTestKey, "peer" + std::to_string(i), std::to_string(i * 100), std::to_string(kWrites)}));
    for (pid_t peer : peers)
        EXPECT_EQ(0, WaitPeer(peer).exitCode);
    Reload();
    key = Create(kTestKey);
    for (int i = 0; i < kPeers; ++i)
        EXPECT_EQ(DWORD(i * 100 + kWrites - 1), ReadDword(key, ("peer" + std::to_string(i)).c_str(), 0)) << i;
    EXPECT_EQ(DWORD(7), ReadDword(key, "theirs", 0));
    RegCloseKey(key);
}

TEST_F(Win32RegistryTest, TheValuesSetOnAKeyAreWrittenOnceWhenItCloses)
{
    HKEY key = Create(kTestKey);
    SetDword(key, "first", 1);
    RegCloseKey(key);
    struct stat before = {};
    ASSERT_EQ(0, stat(file.c_str(), &before));

    key = Create(kTestKey);
    for (DWORD i = 0; i < 100; ++i)
        SetDword(key, ("value" + std::to_string(i)).c_str(), i * 3);
    EXPECT_EQ(DWORD(297), ReadDword(key, "value99", 0)) << "this process reads its values at once";
    struct stat during = {};
    ASSERT_EQ(0, stat(file.c_str(), &during));
    EXPECT_EQ(before.st_ino, during.st_ino) << "no file is written while the key is open";
    RegCloseKey(key);
    struct stat after = {};
    ASSERT_EQ(0, stat(file.c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino);

    Reload();
    key = Create(kTestKey);
    for (DWORD i = 0; i < 100; ++i)
        EXPECT_EQ(i * 3, ReadDword(key, ("value" + std::to_string(i)).c_str(), 9999)) << i;
    RegCloseKey(key);
}

TEST_F(Win32RegistryTest, AValueOfAKeyNeverClosedReachesTheFileAtExit)
{
    ASSERT_EQ(0, RunPeer({"--keep-open", file, "set", kTestKey, "a", "5", "2"}).exitCode);
    const SPeerResult peer = RunPeer({file, "get", kTestKey, "a"});
    EXPECT_EQ(0, peer.exitCode);
    EXPECT_EQ("6\n", peer.output);
}

TEST_F(Win32RegistryTest, ASecondDamagedFileDoesNotReplaceTheFirst)
{
    for (int i = 0; i < 2; ++i) {
        TestWriteDiskFile(file, {'x', '\n'});
        Reload();
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key);
    }
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged"));
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged.1"));
}

}  // namespace
