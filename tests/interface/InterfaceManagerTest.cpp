// The interface manager on the demo data set: the two post-effect sets and
// their fatal read errors, the combat look that follows the game's flag,
// the lost device, the quit request and Escape over an open overlay.
#include "tests/interface/DesktopTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "interface/InterfaceManager.h"
#include "tests/ui/UIFontTestSupport.h"

#include <filesystem>

using namespace Client::Interface;
using namespace dtest;

namespace {

// Builds a CInterfaceManager over the game, input and display of DesktopTest, either on the demo
// data or on a folder whose post-effect files a test chooses. A test calls MakeManager first and
// then ManagerFrame for each frame.
class InterfaceManagerTest : public DesktopTest {
protected:
    void TearDown() override
    {
        // The manager goes first: it was given raw pointers to the callbacks and the game of the
        // base fixture, which must still exist while it is destroyed.
        manager.reset();
        for (const std::string& folder : folders)
            std::filesystem::remove_all(folder);
        DesktopTest::TearDown();
    }
    // A data folder with the demo set's interface files and the post-effect
    // files given (none when null).
    std::string Folder(const std::vector<uint8_t>* fadeIn, const std::vector<uint8_t>* combatHud)
    {
        // The number of folders made so far keeps the names apart (manager0, manager1), so one
        // test can use several.
        const std::string folder = DemoFolder().root + "/manager" + std::to_string(folders.size()) + "/";
        folders.push_back(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy(dataFolder + "interface", folder + "interface",
                              std::filesystem::copy_options::recursive);
        if (fadeIn != nullptr)
            TestWriteDiskFile(folder + "postfx/fadein.pfx", *fadeIn);
        if (combatHud != nullptr)
            TestWriteDiskFile(folder + "postfx/combat_hud.pfx", *combatHud);
        return folder;
    }
    void MakeManager(const std::string& folder, const SDesktopCreators& creators = {})
    {
        manager = std::make_unique<CInterfaceManager>(folder, folder, nullptr, nullptr, &callbacks, game.get());
        // The creators must be in place before BuildWindows, which makes the windows with them.
        manager->GetDesktop()->creators = creators;
        CBaseProgress progress;
        manager->GetDesktop()->BuildWindows(progress);
    }
    bool ManagerFrame(float dt = 0.05f)
    {
        // The input is updated before the manager, so a key set by the test is seen in the same
        // frame.
        input->Update();
        return manager->Update(dt);
    }

    std::vector<std::string> folders;
    std::unique_ptr<CInterfaceManager> manager;
};

TEST_F(InterfaceManagerTest, TheDesktopCoversTheBackBufferAndTheSetsAreReadInOrder)
{
    MakeManager(dataFolder);
    uint32_t width = 0, height = 0;
    display_->GetBackBufferSize(width, height);
    const CDesktop* made = manager->GetDesktop();
    EXPECT_EQ(made->rect.right, int16_t(width));
    EXPECT_EQ(made->rect.bottom, int16_t(height));
    EXPECT_EQ(DspEngine().textures->GetSearchPath(15), dataFolder + "textures\\interface\\");
    // The same files are read directly into two reference sequences. Comparing entry counts and
    // durations by index shows which file ended up in which slot.
    CDspPostEffectSequence reference[2];
    const std::vector<uint8_t> files[2] = {tool::PfxFadeInFile(), tool::PfxCombatHudFile()};
    for (uint32_t i = 0; i < 2; ++i) {
        CBaseMemoryStreamIn stream(files[i].data(), uint32_t(files[i].size()), false, false);
        ASSERT_TRUE(reference[i].Read(stream));
        EXPECT_EQ(manager->GetSequence(i)->entries.size(), reference[i].entries.size()) << i;
        EXPECT_FLOAT_EQ(manager->GetSequence(i)->duration, reference[i].duration) << i;
    }
    // With equal entry counts, two swapped files could pass the count comparison unnoticed.
    ASSERT_NE(reference[0].entries.size(), reference[1].entries.size()) << "the fixture tells the two apart";

    // With neither file, the reports name them in the order they are read.
    uitest::CFatalRecorder recorder;
    // The first manager is destroyed before the next one is made, so the two never exist side by
    // side.
    manager.reset();
    MakeManager(Folder(nullptr, nullptr));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_NE(recorder.reports[0].path.find("fadein.pfx"), std::string::npos);
    EXPECT_NE(recorder.reports[1].path.find("combat_hud.pfx"), std::string::npos);
}

TEST_F(InterfaceManagerTest, ACombatLookFileMissingShortOrRefusedIsAFatalReadErrorNamingIt)
{
    const std::vector<uint8_t> fadeIn = tool::PfxFadeInFile();
    const std::vector<uint8_t> whole = tool::PfxCombatHudFile();
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    // Version 2, a duration and a thousand entries that are not there: it
    // reads whole, and the sequence reader refuses it.
    std::vector<uint8_t> refused = tool::PfxSequenceBytes(tool::SPfxSequence{});
    // 0x03E8 is 1000, stored with the low byte first. The count sits at offset 8, behind the
    // version and the duration.
    refused[8] = 0xE8;
    refused[9] = 0x03;
    const struct {
        const char* what;
        const std::vector<uint8_t>* bytes;
    } cases[] = {{"missing", nullptr}, {"cut short", &cut}, {"refused", &refused}};
    for (const auto& c : cases) {
        // The fade-in file is good in each case, so the single report can only come from the
        // combat file.
        const std::string folder = Folder(&fadeIn, c.bytes);
        uitest::CFatalRecorder recorder;
        MakeManager(folder);
        ASSERT_EQ(recorder.reports.size(), 1u) << c.what;
        EXPECT_NE(recorder.reports[0].path.find("postfx\\combat_hud.pfx"), std::string::npos)
            << c.what << ": " << recorder.reports[0].path;
        // The recorder notes the exit and lets the code run on. That is why the manager can still
        // be examined: the combat sequence must be empty, while the fade-in keeps its entries.
        EXPECT_EQ(uitest::CFatalRecorder::exits, std::vector<int32_t>{1}) << c.what;
        EXPECT_TRUE(manager->GetSequence(CInterfaceManager::kCombatHud)->entries.empty()) << c.what;
        EXPECT_FALSE(manager->GetSequence(CInterfaceManager::kFadeIn)->entries.empty()) << c.what;
        manager.reset();
    }
}

TEST_F(InterfaceManagerTest, TheCombatLookFollowsTheGameFlagAndShowsOnlyOverTheCombatHud)
{
    MakeManager(dataFolder, Creators({}, {}));
    CDesktop* made = manager->GetDesktop();
    made->SwitchModule(CDesktop::kCombatHUD, false);
    CDspPostEffectSequence* fadeIn = manager->GetSequence(CInterfaceManager::kFadeIn);
    CDspPostEffectSequence* hud = manager->GetSequence(CInterfaceManager::kCombatHud);
    // The fade-in is started by hand so that the collected list can hold effects of both sequences
    // and show their order: fade-in first, then the combat look.
    fadeIn->Play();
    game->hudEffect = 1;
    ASSERT_TRUE(ManagerFrame());
    EXPECT_TRUE(hud->playing);
    EXPECT_TRUE(hud->loop);
    // The flag is taken in before the sequences advance, so the new look already stands at 0.05
    // and not at 0.
    EXPECT_FLOAT_EQ(hud->time, 0.05f) << "advanced in the frame it started";
    std::vector<CDspPostEffect*> fadeInOnly, hudOnly, both;
    fadeIn->CollectActive(fadeInOnly);
    hud->CollectActive(hudOnly);
    ASSERT_FALSE(hudOnly.empty());
    manager->AddPostEffects(both);
    std::vector<CDspPostEffect*> expected = fadeInOnly;
    expected.insert(expected.end(), hudOnly.begin(), hudOnly.end());
    EXPECT_EQ(both, expected);

    // The same flag again restarts nothing.
    ASSERT_TRUE(ManagerFrame());
    // Two frames of 0.05 make 0.1; a restart on the unchanged flag would have left 0.05.
    EXPECT_FLOAT_EQ(hud->time, 0.1f);

    game->hudEffect = 0;
    ASSERT_TRUE(ManagerFrame());
    EXPECT_FALSE(hud->playing);
    // Clearing the flag rewinds as well as stops, so the next start begins at the beginning.
    EXPECT_FLOAT_EQ(hud->time, 0.0f);

    game->hudEffect = 1;
    ASSERT_TRUE(ManagerFrame());
    // The flag is still 1 and no frame runs before the collection, so it is the change of module
    // that keeps the playing look out of the list.
    made->SwitchModule(CDesktop::kStrategicMap, false);
    std::vector<CDspPostEffect*> none;
    manager->AddPostEffects(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(InterfaceManagerTest, ALostDeviceSkipsTheFrameAndAQuitRequestEndsTheGame)
{
    MakeManager(dataFolder, Creators({}, {}));
    CDesktop* made = manager->GetDesktop();
    // The flag is raised before the device is lost, so the look would start in this frame if the
    // frame were not skipped.
    game->hudEffect = 1;
    dsptest::d3d::test::LoseDevice(display_->Device());
    // A lost device must not look like a quit: Update returns true and the game goes on, though
    // nothing advances.
    EXPECT_TRUE(ManagerFrame(0.25f));
    EXPECT_TRUE(manager->IsDeviceLost());
    EXPECT_EQ(made->GetFrameTime(), 0.0f) << "the desktop was not updated";
    EXPECT_FALSE(manager->GetSequence(CInterfaceManager::kCombatHud)->playing);

    dsptest::d3d::test::AllowReset(display_->Device());
    // The reset happens as the display begins a frame, so this has to come before the next manager
    // update, which then finds the device usable.
    ASSERT_TRUE(display_->BeginFrame());
    EXPECT_TRUE(ManagerFrame(0.25f));
    EXPECT_FALSE(manager->IsDeviceLost());
    // The skipped 0.25 is not made up for: the desktop sees only the time of the present frame.
    EXPECT_EQ(made->GetFrameTime(), 0.25f);
    EXPECT_TRUE(manager->GetSequence(CInterfaceManager::kCombatHud)->playing);

    made->quitRequested = 1;
    EXPECT_FALSE(ManagerFrame());
}

TEST_F(InterfaceManagerTest, EscapeClosesAnOverlayUnlessItPausesTheGame)
{
    // Only an overlay that neither pauses the game nor handles cancel itself is closed by Escape;
    // the other two stay open without a close call.
    const struct {
        const char* what;
        bool pauses;
        bool handlesCancel;
        bool closed;
    } cases[] = {
        {"non-pausing", false, false, true},
        {"pausing", true, false, false},
        {"non-pausing, cancel handled by the overlay", false, true, false},
    };
    for (const auto& c : cases) {
        MakeManager(dataFolder, Creators({}, {}));
        CDesktop* made = manager->GetDesktop();
        made->SwitchModule(CDesktop::kCombatHUD, false);
        // The flags are set in each round after MakeManager, which builds the windows anew, and
        // before the overlay is opened.
        overlays[CDesktop::kMilitia]->pausesGame = c.pauses;
        overlays[CDesktop::kMilitia]->handlesCancel = c.handlesCancel;
        made->OpenOverlay(CDesktop::kMilitia);
        // Ten frames of 0.05 give the overlay half a second between its opening and the key.
        for (int i = 0; i < 10; ++i)
            ManagerFrame();
        // The key is down for one frame and up for the next, so the desktop sees a full press and
        // release.
        input->keyDown[CDesktop::kEscapeKey] = true;
        ManagerFrame();
        input->keyDown[CDesktop::kEscapeKey] = false;
        ManagerFrame();
        EXPECT_EQ(made->GetOpenOverlayIndex(), c.closed ? CDesktop::kNoOverlay : CDesktop::kMilitia) << c.what;
        EXPECT_EQ(overlays[CDesktop::kMilitia]->closes, c.closed ? 1 : 0) << c.what;
        // The module under the overlay must hear of the close exactly once, and not at all when
        // the overlay stays open.
        EXPECT_EQ(modules[CDesktop::kCombatHUD]->closedOverlays,
                  c.closed ? std::vector<uint32_t>{3} : std::vector<uint32_t>{})
            << c.what;
        manager.reset();
    }
}

}  // namespace
