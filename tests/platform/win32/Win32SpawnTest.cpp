/*
 * Starts real child processes through CreateProcessA and checks what they received, then checks
 * the module path and the resource lookup. Each spawn test gets a temporary folder with a shell
 * script that writes its working folder and arguments to out.txt there. Start launches a program,
 * waits for its end and returns the text of that file, and tests of failing starts check that the
 * file does not exist. The last two tests need no folder and work on the module name and on blocks
 * of data registered by type and name.
 */
#include <gtest/gtest.h>

#include "platform/win32/Win32Handle.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Resource.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string MakeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "win32-spawn-XXXXXX").string();
    // mkdtemp replaces the X characters in place and returns a pointer into pattern, so the buffer
    // must be writable and the result is copied into a new string before pattern goes away.
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? made : "";
}

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// must tell them apart ask whether the file exists.
std::string ReadAll(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class Win32SpawnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeFolder();
        script = folder + "/recorder";
        // Records its arguments, one per line, and its current folder.
        std::ofstream(script) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '" << folder
                              << "/out.txt'\n";
        // The stream above is a temporary, so the script is written and closed by now; Linux
        // refuses to execute a file that is still open for writing. The owner permissions add the
        // execute right it needs.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    void TearDown() override
    {
        // With an error code remove_all reports trouble there instead of throwing, so a failed
        // removal does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The command line is taken by value because CreateProcessA wants a writable buffer. An empty
    // one is passed as null, and the outcome comes back through started, since the returned text
    // is empty for a failed start too.
    std::string Start(const char* application, std::string commandLine, const char* directory, BOOL& started)
    {
        STARTUPINFOA startup{};
        startup.cb = 68;
        PROCESS_INFORMATION process{};
        started = CreateProcessA(application, commandLine.empty() ? nullptr : commandLine.data(), nullptr, nullptr,
                                 FALSE, 0, nullptr, directory, &startup, &process);
        if (!started) {
            EXPECT_EQ(process.hProcess, nullptr);
            return "";
        }
        EXPECT_NE(process.dwProcessId, 0u);
        // The process handle is signalled when the script has ended, so out.txt must not be read
        // before this wait.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
        // The caller owns both handles and has to close each of them.
        EXPECT_TRUE(CloseHandle(process.hThread));
        EXPECT_TRUE(CloseHandle(process.hProcess));
        return ReadAll(folder + "/out.txt");
    }

    std::string folder;
    std::string script;
};

}  // namespace

TEST_F(Win32SpawnTest, CommandLineWordsBecomeArgumentsWithoutAShell)
{
    BOOL started = FALSE;
    // The quoted path is the program and the quoted pair stays one argument. A shell would expand
    // $HOME and run ls; here the text has to arrive unchanged as one word.
    const std::string line = "\"" + script + "\" one \"two words\" $HOME;ls";
    const std::string out = Start(nullptr, line, folder.c_str(), started);
    ASSERT_TRUE(started);
    // The temporary path may lead through a symbolic link, so the folder is compared in its
    // resolved form.
    EXPECT_EQ(out, std::filesystem::canonical(folder).string() + "\n[one]\n[two words]\n[$HOME;ls]\n");
}

TEST_F(Win32SpawnTest, TheApplicationNameAloneStartsWithoutArguments)
{
    BOOL started = FALSE;
    const std::string out = Start(script.c_str(), "", nullptr, started);
    ASSERT_TRUE(started);
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // With a null directory the child inherits the folder of the test, and without a command line
    // no argument lines follow it.
    EXPECT_EQ(out, std::string(cwd) + "\n");
}

TEST_F(Win32SpawnTest, ANameIsNeverLookedUpAlongThePath)
{
    const char* saved = getenv("PATH");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string old = saved != nullptr ? saved : "";
    // The folder with the script goes first in the path, so a lookup along it would find recorder
    // and start it.
    setenv("PATH", (folder + ":" + old).c_str(), 1);
    // Begins as TRUE so that the FALSE checked below must have come from the call.
    BOOL started = TRUE;
    Start(nullptr, "recorder", nullptr, started);
    EXPECT_FALSE(started);
    Start("recorder", "", nullptr, started);
    EXPECT_FALSE(started);
    setenv("PATH", old.c_str(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/out.txt"));
}

TEST_F(Win32SpawnTest, MissingProgramsFoldersAndEnvironmentsFail)
{
    BOOL started = TRUE;
    Start((folder + "/absent").c_str(), "", nullptr, started);
    EXPECT_FALSE(started);
    // The program exists here; only the missing working folder makes the start fail.
    Start(script.c_str(), "", (folder + "/absent").c_str(), started);
    EXPECT_FALSE(started);
    Start(nullptr, "", nullptr, started);
    EXPECT_FALSE(started);
    // The literal adds its own terminator, giving the two zero bytes that end an environment
    // block. The block is well formed and the script exists, so the call is refused for being
    // given an environment at all.
    char environment[] = "A=1\0";
    PROCESS_INFORMATION process{};
    EXPECT_FALSE(CreateProcessA(script.c_str(), nullptr, nullptr, nullptr, FALSE, 0, environment, nullptr, nullptr,
                                &process));
    EXPECT_FALSE(std::filesystem::exists(folder + "/out.txt"));
}

TEST(Win32ModuleFileTest, AnswersTheProgramOrTheTestsPathAndCutsToTheBuffer)
{
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(path, length), std::filesystem::canonical("/proc/self/exe").string());

    Win32SetModuleFileName("/opt/game/FerrowindRekindled");
    // The result counts the 28 characters without the terminator.
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), 28u);
    EXPECT_STREQ(path, "/opt/game/FerrowindRekindled");
    char small[8] = {};
    // Eight bytes hold seven characters and the terminator. The result is then the buffer size
    // itself, which is how a caller recognises a cut path.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), 8u);
    EXPECT_STREQ(small, "/opt/ga");
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);
    Win32SetModuleFileName("");
}

TEST(Win32ResourceTest, RegisteredBlocksAreFoundByIdOrNameInAnyCase)
{
    // The lookups below are compared by address, not by content: registration keeps the pointer,
    // so the blocks are static and outlive it.
    static const uint8_t table[] = {1, 2, 3, 4, 5};
    static const uint8_t icon[] = {9, 8};
    static const uint8_t replaced[] = {7};
    Win32RegisterResource("BINARY", "#999", table, sizeof(table));
    Win32RegisterResource("ICON", "#128", icon, sizeof(icon));
    Win32RegisterResource("Wave", "Sounds\\Click", replaced, sizeof(replaced));

    struct SCase {
        LPCWSTR name;
        LPCWSTR type;
        const uint8_t* data;
        DWORD size;
    };
    // Type and name must both match: 128 is found under ICON but not under BINARY. The number 999
    // and the text #999 mean the same name, and a name that is merely the start of a registered
    // one is a miss.
    const SCase cases[] = {
        {MAKEINTRESOURCEW(999), u"BINARY", table, 5},   {MAKEINTRESOURCEW(999), u"binary", table, 5},
        {MAKEINTRESOURCEW(128), u"ICON", icon, 2},      {MAKEINTRESOURCEW(128), u"BINARY", nullptr, 0},
        {MAKEINTRESOURCEW(998), u"BINARY", nullptr, 0}, {u"#999", u"BINARY", table, 5},
        {u"sounds\\click", u"WAVE", replaced, 1},      {u"sounds\\clic", u"WAVE", nullptr, 0},
    };
    for (const SCase& c : cases) {
        HRSRC found = FindResourceW(nullptr, c.name, c.type);
        // A miss needs no branch of its own, because its handle yields size 0 and a null pointer
        // all the way through.
        EXPECT_EQ(SizeofResource(nullptr, found), c.size);
        EXPECT_EQ(LockResource(LoadResource(nullptr, found)), c.data);
    }
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(999), "Binary"), FindResourceW(nullptr, u"#999", u"BINARY"));
    EXPECT_EQ(FindResourceA(nullptr, nullptr, "BINARY"), nullptr);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);

    static const uint8_t second[] = {6, 6};
    // Registering the same name again, with the type in another case, replaces the earlier block.
    Win32RegisterResource("binary", "#999", second, sizeof(second));
    EXPECT_EQ(LockResource(LoadResource(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(999), u"BINARY"))), second);
}
