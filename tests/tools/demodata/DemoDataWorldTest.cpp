// The start-up part of the demo set: written loose under a folder's
// "bin_win32\", every file opens through its reader the way the game opens
// it, and each reader kind refuses what the game refuses.
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataWorldContent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tools::Demo::CDemoSet;
using Tools::Demo::SDemoFile;

std::string DiskPath(const std::string& root, const std::string& path)
{
    std::string disk = path;
    for (char& c : disk)
        if (c == '\\')
            c = '/';
    return root + "/bin_win32/" + disk;
}

void WriteFile(const std::string& disk, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
    std::ofstream out(disk, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The part built once and written loose into a folder of its own, which is
// the working folder while the tests run.
class DemoDataWorldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        set = new CDemoSet;
        Tools::Demo::AddStartupFiles(*set);
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-demoworld-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        for (const SDemoFile& file : set->Files())
            WriteFile(DiskPath(folder, file.path), file.bytes);
        previous = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        if (!previous.empty() && chdir(previous.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << previous;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        delete set;
        set = nullptr;
    }

    static const SDemoFile* Find(const std::string& path)
    {
        for (const SDemoFile& file : set->Files())
            if (file.path == path)
                return &file;
        return nullptr;
    }
    static bool Open(const SDemoFile& file, std::string& why)
    {
        return file.reader->open("bin_win32\\" + file.path, why);
    }

    static CDemoSet* set;
    static std::string folder;
    static std::string previous;
};

CDemoSet* DemoDataWorldTest::set = nullptr;
std::string DemoDataWorldTest::folder;
std::string DemoDataWorldTest::previous;

TEST_F(DemoDataWorldTest, EveryFileHasAReaderAndANameTheSetTakes)
{
    EXPECT_FALSE(set->Failed()) << set->Error();
    EXPECT_GT(set->Files().size(), 400u);
}

TEST_F(DemoDataWorldTest, EveryRequiredFileOpensThroughItsReader)
{
    for (const SDemoFile& file : set->Files()) {
        std::string why;
        EXPECT_TRUE(Open(file, why) || !file.required) << file.path << " (" << file.reader->name << "): " << why;
    }
}

TEST_F(DemoDataWorldTest, TheSameBytesOnEveryBuild)
{
    CDemoSet again;
    Tools::Demo::AddStartupFiles(again);
    ASSERT_EQ(again.Files().size(), set->Files().size());
    for (size_t i = 0; i < again.Files().size(); ++i) {
        EXPECT_EQ(again.Files()[i].path, set->Files()[i].path);
        EXPECT_TRUE(again.Files()[i].bytes == set->Files()[i].bytes) << again.Files()[i].path;
    }
}

// A damaged copy of a file: each reader kind refuses what the game refuses,
// and the file comes back afterwards.
struct SDamage {
    const char* path;
    const char* how;
    std::function<bool(std::vector<uint8_t>&)> change;  // false: remove the file
};

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool CutToHalf(std::vector<uint8_t>& bytes)
{
    bytes.resize(bytes.size() / 2);
    return true;
}

bool CutTail(std::vector<uint8_t>& bytes)
{
    bytes.resize(bytes.size() - 3);
    return true;
}

bool Remove(std::vector<uint8_t>&)
{
    return false;
}

TEST_F(DemoDataWorldTest, EachReaderKindRefusesADamagedFile)
{
    const SDamage damages[] = {
        {"levels\\tutorial.lvl", "cut to half", &CutToHalf},
        {"levels\\tutorial.lvl", "three bytes short", &CutTail},
        {"levels\\tutorial.ngrid", "three bytes short", &CutTail},
        {"main.vtp", "cut to half", &CutToHalf},
        {"main.dsc", "three bytes short", &CutTail},
        {"configs\\main.deg", "three bytes short", &CutTail},
        {"models\\crate.crf", "cut to half", &CutToHalf},
        {"textures\\yard_grass.dds", "cut to half", &CutToHalf},
        {"configs\\ragdoll01.bom", "cut to half", &CutToHalf},
        {"animations\\run.caf", "cut to half", &CutToHalf},
        {"configs\\main_worldnavmesh.nav", "cut to half", &CutToHalf},
        {"configs\\characters.txt", "removed", &Remove},
        {"configs\\weapons.txt", "without an item",
         [](std::vector<uint8_t>& bytes) { return (bytes = Text("// nothing but a comment\n"), true); }},
        {"configs\\main_quests.txt", "without a quest",
         [](std::vector<uint8_t>& bytes) { return (bytes = Text("Version 2\n"), true); }},
        {"configs\\water\\main.txt", "naming a water file the set lacks",
         [](std::vector<uint8_t>& bytes) {
             const std::string more = "2 \"lake\" \"lake.txt\"\n";
             bytes.insert(bytes.end(), more.begin(), more.end());
             return true;
         }},
        {"configs\\playerbodies.txt", "removed", &Remove},
        {"configs\\main_moveeffects.txt", "removed", &Remove},
    };
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(std::string(damage.path) + " " + damage.how);
        const SDemoFile* file = Find(damage.path);
        ASSERT_NE(file, nullptr);
        const std::string disk = DiskPath(folder, file->path);
        std::vector<uint8_t> bytes = file->bytes;
        if (damage.change(bytes))
            WriteFile(disk, bytes);
        else
            std::filesystem::remove(disk);
        std::string why;
        EXPECT_FALSE(Open(*file, why));
        EXPECT_FALSE(why.empty());
        WriteFile(disk, file->bytes);
        why.clear();
        EXPECT_TRUE(Open(*file, why)) << why;
    }
}

TEST_F(DemoDataWorldTest, AReaderOfAFixedNameRefusesAnotherName)
{
    // The game reads the characters only under their own name: a copy
    // elsewhere is no character file of the game's.
    const SDemoFile* characters = Find("configs\\characters.txt");
    ASSERT_NE(characters, nullptr);
    WriteFile(DiskPath(folder, "configs\\people.txt"), characters->bytes);
    std::string why;
    EXPECT_FALSE(characters->reader->open("bin_win32\\configs\\people.txt", why));
    EXPECT_NE(why.find("configs\\characters.txt"), std::string::npos) << why;
}

}  // namespace
