// The registry file: keys made on demand, typed values, reading in another
// process, damaged files set aside, short buffers refused.
#include "platform/win32/Win32Registry.h"
#include "base/BaseLog.h"
#include "tests/support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const kDisplayKey = "Software\\Tovarin\\FerrowindRekindledDemo\\display";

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
        return names;
    }

    std::string folder;
    std::string file;
    BaseLogSink previousSink = nullptr;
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

    const std::string output = folder + "/peer.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = WIN32_REGISTRY_PEER;
    std::vector<std::string> arguments = {program, file, kDisplayKey, "REFRESHRATE"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    const std::vector<uint8_t> printed = TestReadDiskFile(output);
    EXPECT_EQ("75\n", std::string(printed.begin(), printed.end()));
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

TEST_F(Win32RegistryTest, ADamagedFileIsSetAsideAndTheSettingsStartFromDefaults)
{
    HKEY key = Create(kDisplayKey);
    SetDword(key, "resolution_w", 1920);
    RegCloseKey(key);
    const std::vector<uint8_t> good = TestReadDiskFile(file);
    ASSERT_GT(good.size(), size_t(40));

    const std::string goodText(good.begin(), good.end());
    struct SCase {
        const char* rule;
        std::string content;
    };
    const SCase cases[] = {
        {"cut short", goodText.substr(0, goodText.size() - 10)},
        {"cut at a line end", goodText.substr(0, goodText.find("end\n"))},
        {"an unknown header", "Other file 9\nend\n"},
        {"a value before any key", "Dunmarch registry 1\n\"a\"=dword:00000001\nend\n"},
        {"a short number", "Dunmarch registry 1\n[K]\n\"a\"=dword:0001\nend\n"},
        {"an unclosed name", "Dunmarch registry 1\n[K]\n\"a=dword:00000001\nend\n"},
        {"odd hex bytes", "Dunmarch registry 1\n[K]\n\"a\"=hex(3):0,11\nend\n"},
        {"a key twice", "Dunmarch registry 1\n[K]\n[k]\nend\n"},
        {"binary junk", std::string("\x01\x02\xFF\n", 4)},
    };
    for (const SCase& c : cases) {
        TestWriteDiskFile(file, std::vector<uint8_t>(c.content.begin(), c.content.end()));
        Reload();
        logged.clear();
        HKEY display = nullptr;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, KEY_READ, &display))
            << c.rule;
        ASSERT_EQ(size_t(1), logged.size()) << c.rule;
        EXPECT_NE(std::string::npos, logged[0].find("damaged")) << c.rule;
        const std::vector<uint8_t> aside = TestReadDiskFile(file + ".damaged");
        EXPECT_EQ(c.content, std::string(aside.begin(), aside.end())) << c.rule << ": the old file is kept aside";
        EXPECT_FALSE(std::filesystem::exists(file)) << c.rule;

        // The game opens its key, reads defaults and writes a sound file again.
        display = Create(kDisplayKey);
        EXPECT_EQ(DWORD(1280), ReadDword(display, "resolution_w", 1280)) << c.rule;
        SetDword(display, "resolution_w", 800);
        RegCloseKey(display);
        Reload();
        display = Create(kDisplayKey);
        EXPECT_EQ(DWORD(800), ReadDword(display, "resolution_w", 1280)) << c.rule;
        EXPECT_TRUE(logged.size() == 1) << c.rule << ": the rewritten file reads cleanly";
        RegCloseKey(display);
        std::filesystem::remove(file + ".damaged");
    }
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
