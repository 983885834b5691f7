#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "sound/SndMain.h"
#include "sound/SndMainNull.h"
#include "tools/ToolPakWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Deletes whatever back end a test left as the singleton.
class SndMainTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Deleting null is harmless, so tests that leave no back end need no special case.
        delete CSndMain::GetInstance();
        SndSetMainMaker(kSndMainDX8, nullptr);
        SndSetMainMaker(kSndMainFMODEx, nullptr);
        // The file system was handed the raw pointer, so the archive is unmounted before the
        // member that owns it is destroyed.
        if (pak)
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
    }

    void Mount(const std::vector<std::string>& names)
    {
        CToolPakWriter writer;
        for (const std::string& name : names)
            writer.AddFile(name, {1, 2, 3});
        // An earlier archive must be unmounted and reset before this is called again, because the
        // assignments here replace its bytes and destroy it.
        bytes = writer.Build();
        pak = std::make_unique<CFsPak>(bytes.data(), bytes.size());
        ASSERT_TRUE(pak->IsOpen());
        CFsFileSystem::GetInstance()->MountPak(pak.get());
    }

    // Declared before pak so that it is destroyed after it; the archive was built on a pointer
    // into these bytes.
    std::vector<uint8_t> bytes;
    std::unique_ptr<CFsPak> pak;
};

TEST_F(SndMainTest, FindSoundFileTriesEachSearchFolderInOrder)
{
    struct SCase {
        std::vector<std::string> files;
        bool found;
        std::string path;
    };
    // In the first case both files exist and the folder searched first wins. In the last, one file
    // lacks the fx part and the other lacks the data part, so no folder plus name matches and the
    // output string stays as it was.
    const SCase cases[] = {
        {{"fx\\shot.wav", "data\\sounds\\fx\\shot.wav"}, true, "fx\\shot.wav"},
        {{"data\\sounds\\fx\\shot.wav"}, true, "data\\sounds\\fx\\shot.wav"},
        {{"data\\sounds\\shot.wav", "sounds\\fx\\shot.wav"}, false, "unchanged"},
    };
    for (const SCase& c : cases) {
        Mount(c.files);
        CSndMainNull main;
        // Comes second, behind the one folder a new back end already has.
        main.searchFolders.push_back("data\\sounds\\");
        std::string path = "unchanged";
        EXPECT_EQ(main.FindSoundFile("Fx/Shot.WAV", path), c.found) << c.path;
        EXPECT_EQ(path, c.path);
        CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        pak.reset();
    }
}

CSndMain* MakeNothing(HWND)
{
    // A back end whose start failed is deleted by its maker.
    return nullptr;
}

// The extra folder is a mark. The fallback is a CSndMainNull too, so the number of folders, 2
// against 1, is what tells them apart.
CSndMain* MakeStarted(HWND)
{
    CSndMain* made = new CSndMainNull();
    made->searchFolders.push_back("started\\");
    return made;
}

TEST_F(SndMainTest, CreateMainPicksTheBackEndOnce)
{
    struct SCase {
        const char* rule;
        int32_t type;
        SndMainMaker fmodMaker;
        bool made;
        size_t folders;  // 2 for the maker's own back end
    };
    // Only the FMOD Ex type falls back to the null back end when its maker is absent or returns
    // null. DirectSound 8 and unknown types leave no back end at all, even with a working FMOD Ex
    // maker registered.
    const SCase cases[] = {
        {"null back end", kSndMainNull, nullptr, true, 1},
        {"FMOD Ex not starting leaves the null back end", kSndMainFMODEx, &MakeNothing, true, 1},
        {"FMOD Ex without a maker counts as not started", kSndMainFMODEx, nullptr, true, 1},
        {"FMOD Ex started", kSndMainFMODEx, &MakeStarted, true, 2},
        {"DirectSound 8 without a maker makes nothing", kSndMainDX8, nullptr, false, 0},
        {"unknown type makes nothing", 3, &MakeStarted, false, 0},
        {"negative type makes nothing", -1, &MakeStarted, false, 0},
    };
    for (const SCase& c : cases) {
        SndSetMainMaker(kSndMainDX8, nullptr);
        SndSetMainMaker(kSndMainFMODEx, c.fmodMaker);
        SndCreateMain(c.type, nullptr);
        CSndMain* main = CSndMain::GetInstance();
        ASSERT_EQ(main != nullptr, c.made) << c.rule;
        if (main == nullptr)
            continue;
        EXPECT_NE(dynamic_cast<CSndMainNull*>(main), nullptr) << c.rule;
        EXPECT_EQ(main->searchFolders.size(), c.folders) << c.rule;
        // Needed before the next case, because SndCreateMain keeps a back end that already exists.
        delete main;
        EXPECT_EQ(CSndMain::GetInstance(), nullptr) << c.rule;
    }
}

TEST_F(SndMainTest, SecondCreateKeepsTheFirstBackEnd)
{
    SndSetMainMaker(kSndMainFMODEx, &MakeStarted);
    SndCreateMain(kSndMainNull, nullptr);
    CSndMain* first = CSndMain::GetInstance();
    ASSERT_NE(first, nullptr);
    SndCreateMain(kSndMainFMODEx, nullptr);
    EXPECT_EQ(CSndMain::GetInstance(), first);
    // The FMOD Ex maker would have brought 2 folders, so 1 confirms that the null back end was
    // kept unchanged.
    EXPECT_EQ(first->searchFolders.size(), 1u);
}

TEST_F(SndMainTest, BaseGroupIsOneNullGroupForEveryIndex)
{
    CSndMainNull main;
    CSndSoundGroup* group = main.GetSoundGroup(0);
    ASSERT_NE(group, nullptr);
    for (int32_t index : {1, 3, 7, 8, -1})
        EXPECT_EQ(main.GetSoundGroup(index), group) << index;
    // These calls have no result to check; they show that the shared group accepts them.
    group->SetMute(true);
    group->SetVolume(0.5f);
    group->SetPitch(2.0f);
}

TEST_F(SndMainTest, NullBackEndAnswersLikeTheOthers)
{
    CSndMainNull main;
    EXPECT_EQ(main.GetDspClock(), 0u);
    EXPECT_EQ(main.GetSampleRate(), 48000.0f);
    EXPECT_TRUE(main.IsReady());
    EXPECT_EQ(main.GetOutputHandle(), nullptr);
    // Unlike a stream requested by name, one from memory is not made by this back end, so callers
    // have to handle null.
    EXPECT_EQ(main.CreateStreamFromMemory("RIFF", 4, false), nullptr);
    const CMatMatrix43 pose(CMatVector3(0, 0, -1), CMatVector3(0, 1, 0), CMatVector3(1, 0, 0), CMatVector3(5, 6, 7));
    main.SetListener(pose, 0.1f);
    // The listener pose is stored even though nothing is heard: row3 holds the position and row2
    // the third axis.
    EXPECT_EQ(main.GetListener().row3.x, 5.0f);
    EXPECT_EQ(main.GetListener().row2.x, 1.0f);
    main.SetMuteAll(true);
    EXPECT_TRUE(main.IsMuted());
}

}  // namespace
