#include <gtest/gtest.h>

#include "ClientTestSupport.h"

#include "client/ClientSystem.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "interface/InterfaceVideo.h"
#include "tools/ToolContainerWriter.h"
#include "tools/ToolPakWriter.h"
#include "platform/win32/Win32Thread.h"

#include <algorithm>
#include <atomic>

#include <fstream>
#include <iterator>

using namespace ClientTest;

namespace {

const char kKey[] = "qZmwt4hRKDVN271e";

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class ApplicationArchivesTest : public CClientFixture {
protected:
    // One file of its own in every archive, and "shared.txt" in data and
    // configs with different bytes.
    std::vector<uint8_t> Archive(const std::string& name)
    {
        CToolPakWriter writer;
        writer.AddFile("own\\" + name + ".txt", Bytes("from " + name));
        if (name == "data" || name == "configs")
            writer.AddFile("shared.txt", Bytes("shared from " + name));
        return writer.Build();
    }

    void WritePak(const std::string& name) { ASSERT_TRUE(ToolWriteFile(Path(name, false), Archive(name))); }

    void WriteContainer(const std::string& name, const char* key)
    {
        const std::vector<uint8_t> sealed =
            ToolEncipherContainer(reinterpret_cast<const uint8_t*>(key), Archive(name));
        ASSERT_TRUE(ToolWriteFile(Path(name, true), sealed));
    }

    void StoreKey(const std::string& key) { SetValue("FerrowindRekindledDemo\\data", "container_key", REG_SZ, key + '\0'); }

    std::string Path(const std::string& name, bool enciphered) const
    {
        return folder + "/" + name + "_win32" + (enciphered ? ".pak.crypt" : ".pak");
    }

    void Prepare(CTestApplication& application)
    {
        application.PreInit();
        application.workingFolder = folder + "/";
    }

    static CFsPak* Holder(const std::string& path) { return CFsFileSystem::GetInstance()->FindPakEntry(path).second; }
};

TEST_F(ApplicationArchivesTest, FiveArchivesMountInSlotOrderAndTheEarlierWins)
{
    for (const char* name : {"data", "voices", "music"})
        WritePak(name);
    for (const char* name : {"configs", "interface"})
        WriteContainer(name, kKey);
    StoreKey(kKey);
    CTestApplication application;
    Prepare(application);
    application.Setup();

    const char* names[] = {"data", "voices", "music", "configs", "interface"};
    for (int slot = 0; slot < 5; ++slot) {
        ASSERT_NE(application.GetArchive(slot), nullptr) << names[slot];
        EXPECT_TRUE(application.GetArchive(slot)->IsOpen()) << names[slot];
        EXPECT_EQ(Holder(std::string("own\\") + names[slot] + ".txt"), application.GetArchive(slot)) << names[slot];
    }
    EXPECT_EQ(Holder("shared.txt"), application.GetArchive(Client::CApplication::ArchiveData));
    EXPECT_TRUE(ExitCodes().empty());
    // One line per archive mounted, naming its file, in slot order.
    std::vector<std::string> mounted;
    for (const std::string& line : LogLines())
        if (line.find("\" mounted: ") != std::string::npos)
            mounted.push_back(line);
    ASSERT_EQ(mounted.size(), 5u);
    for (int slot = 0; slot < 5; ++slot) {
        const std::string file = std::string(names[slot]) + (slot < 3 ? "_win32.pak" : "_win32.pak.crypt");
        EXPECT_EQ(mounted[slot], std::string("Archive \"") + names[slot] + "\" mounted: " + folder + "/" + file);
    }
    // The key is the data set's secret: no log line may carry it.
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;

    application.Deinit();
    EXPECT_EQ(Holder("own\\data.txt"), nullptr);
    EXPECT_EQ(application.GetArchive(0), nullptr);
}

// The program runs in the working folder with the relative data folder: a
// lookup under it finds a file kept under "\bin_win32\" in an archive as well
// as a loose one under bin_win32/ on disk.
TEST_F(ApplicationArchivesTest, TheDataFolderFindsArchivedAndLooseFiles)
{
    {
        CToolPakWriter data;
        data.AddFile("bin_win32\\levels\\tutorial.lvl", Bytes("level from data"));
        ASSERT_TRUE(ToolWriteFile(Path("data", false), data.Build()));
        CToolPakWriter configs;
        configs.AddFile("bin_win32\\configs\\characters.txt", Bytes("characters from configs"));
        ASSERT_TRUE(ToolWriteFile(Path("configs", true),
                                  ToolEncipherContainer(reinterpret_cast<const uint8_t*>(kKey), configs.Build())));
    }
    std::filesystem::create_directories(folder + "/bin_win32/configs");
    std::ofstream(folder + "/bin_win32/configs/perception.txt") << "loose perception";
    StoreKey(kKey);

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    CTestApplication application;
    Prepare(application);
    application.Setup();
    EXPECT_EQ(application.dataFolder, "bin_win32\\");
    EXPECT_EQ(Client::Interface::GetDataFolder(), "bin_win32\\");

    EXPECT_TRUE(CFsFileSystem::GetInstance()->Exists(application.dataFolder + "levels\\tutorial.lvl"));
    EXPECT_EQ(FsLoadTextFile(application.dataFolder + "configs\\characters.txt"), "characters from configs");
    EXPECT_EQ(FsLoadTextFile(application.dataFolder + "configs\\perception.txt"), "loose perception");
    // A name kept nowhere is still missing.
    EXPECT_FALSE(CFsFileSystem::GetInstance()->Exists(application.dataFolder + "configs\\quests.txt"));
    EXPECT_TRUE(ExitCodes().empty());
    application.Deinit();
    std::filesystem::current_path(before);
}

TEST_F(ApplicationArchivesTest, MissingArchivesStayUnmountedWithALogLineEach)
{
    WritePak("data");
    WritePak("music");
    WriteContainer("interface", kKey);
    StoreKey(kKey);
    CTestApplication application;
    Prepare(application);
    application.Setup();

    EXPECT_NE(Holder("own\\data.txt"), nullptr);
    EXPECT_NE(Holder("own\\music.txt"), nullptr);
    EXPECT_NE(Holder("own\\interface.txt"), nullptr);
    EXPECT_EQ(CountLogLines("not mounted"), 2u);
    EXPECT_EQ(CountLogLines("\" mounted: "), 3u);
    EXPECT_EQ(CountLogLines("Archive \"voices\" mounted"), 0u);
    EXPECT_EQ(CountLogLines("\"voices\""), 1u);
    EXPECT_EQ(CountLogLines("\"configs\""), 1u);
    EXPECT_TRUE(ExitCodes().empty());
    EXPECT_FALSE(application.IsFatalErrorPosted());
    application.Deinit();
}

TEST_F(ApplicationArchivesTest, WithoutAKeyTheContainersStayUnmounted)
{
    WritePak("data");
    WriteContainer("configs", kKey);
    WriteContainer("interface", kKey);
    CTestApplication application;
    Prepare(application);
    application.Setup();
    EXPECT_NE(Holder("own\\data.txt"), nullptr);
    EXPECT_EQ(Holder("own\\configs.txt"), nullptr);
    EXPECT_EQ(Holder("own\\interface.txt"), nullptr);
    EXPECT_EQ(CountLogLines("no container key"), 2u);
    EXPECT_TRUE(ExitCodes().empty());
    application.Deinit();
}

struct SDamagedCase {
    const char* name;
    const char* broken;  // the archive that fails
    const char* fault;   // what the box says is wrong with it
};

class ApplicationDamagedArchiveCases : public ApplicationArchivesTest,
                                       public ::testing::WithParamInterface<SDamagedCase> {};

TEST_P(ApplicationDamagedArchiveCases, DamagedArchiveIsAFatalReadErrorNamingIt)
{
    const std::string broken = GetParam().broken;
    const bool container = broken == "configs" || broken == "interface";
    for (const char* name : {"data", "voices", "music"})
        WritePak(name);
    for (const char* name : {"configs", "interface"})
        WriteContainer(name, kKey);
    if (broken == "data") {
        // A header that promises a table the file does not hold.
        std::vector<uint8_t> bytes = Archive("data");
        bytes.resize(30);
        ASSERT_TRUE(ToolWriteFile(Path("data", false), bytes));
    } else if (broken == "interface") {
        WriteContainer("interface", "another-key-0123");
    } else {
        // Cut inside the enciphered blocks.
        std::vector<uint8_t> sealed =
            ToolEncipherContainer(reinterpret_cast<const uint8_t*>(kKey), Archive("configs"));
        sealed.resize(sealed.size() - 20);
        ASSERT_TRUE(ToolWriteFile(Path("configs", true), sealed));
    }
    StoreKey(kKey);
    CTestApplication application;
    Prepare(application);
    application.Setup();

    const std::string path = application.GetPakPath(broken, container);
    ASSERT_FALSE(ExitCodes().empty());
    EXPECT_EQ(ExitCodes().front(), 1);
    const std::vector<SWin32MessageBoxRecord> boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The file as opened here, and what is wrong with it.
    std::string opened = path;
    std::replace(opened.begin(), opened.end(), '\\', '/');
    EXPECT_EQ(boxes[0].text, opened + ": " + GetParam().fault);
    EXPECT_EQ(boxes[0].caption, "Ferrowind - Rekindled Demo");
    EXPECT_TRUE(application.HasExitedOnFatalError());
    EXPECT_EQ(application.GetFatalMessage(), path);
}

INSTANTIATE_TEST_SUITE_P(Archives, ApplicationDamagedArchiveCases,
                         ::testing::Values(SDamagedCase{"DataTableCut", "data", "cannot be read as an archive"},
                                           SDamagedCase{"InterfaceUnderAnotherKey", "interface",
                                                        "cannot be deciphered"},
                                           SDamagedCase{"ConfigsCut", "configs", "cannot be deciphered"}),
                         [](const ::testing::TestParamInfo<SDamagedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ApplicationArchivesTest, OptionalFailureIsLoggedAndReturnsOnTheMainThread)
{
    CTestApplication application;
    application.PreInit();
    CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorOpen, true, "sounds\\missing.wav");
    EXPECT_FALSE(application.IsFatalErrorPosted());
    EXPECT_TRUE(ExitCodes().empty());
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
    EXPECT_EQ(CountLogLines("sounds\\missing.wav"), 1u);
}

DWORD WINAPI OptionalReader(LPVOID parameter)
{
    CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorOpen, true, "interface\\missing.txt");
    *static_cast<std::atomic<bool>*>(parameter) = true;
    return 0;
}

TEST_F(ApplicationArchivesTest, OptionalFailureReturnsOnAnotherThreadToo)
{
    CTestApplication application;
    application.PreInit();
    std::atomic<bool> wentOn{false};
    HANDLE thread = CreateThread(nullptr, 0, &OptionalReader, &wentOn, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(wentOn);
    EXPECT_FALSE(application.IsFatalErrorPosted());
    EXPECT_TRUE(ExitCodes().empty());
    EXPECT_EQ(CountLogLines("interface\\missing.txt"), 1u);
}

}  // namespace
