// The main menu and the game-start module as the game desktop builds them
// on the demo data set, every step a click or a key through the desktop's
// input pass: continue and load by the savegame register (written by the
// register's tool or by a real save in a fresh user folder), the options
// window opened on its pages and closed by Escape, the build label, quit,
// the tutorial question, and the game start's portraits and count.
#include "tests/interface/DesktopTestSupport.h"

#include "base/BaseFormat.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "interface/GlobalStatusBar.h"
#include "interface/InterfaceManager.h"
#include "interface/InterfaceVideo.h"
#include "interface/MainMenu.h"
#include "interface/OptionsWindow.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolSavegameFiles.h"
#include "ui/UIVideo.h"
#include "ui/UIWindowElements.h"

#include <filesystem>

using namespace Client::Interface;
using namespace dtest;

namespace {

// Drives the main menu and the game-start module by clicks and keys on a desktop built over a
// scratch user folder. SetUp makes only the folder and sets the data folder; game, desktop and
// menu come with Start, so a test can first write the register that Start's new game will find.
// The outcome is read from the callbacks' log, the windows' own state and the current module.
// GameStartTest reuses the same fixture and replaces the hired troop before it shows its module.
// One test builds its own interface manager instead of calling Start.
class MainMenuTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        const char* base = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X's in
        // place, so the string must be writable and afterwards holds the name of the folder made.
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/menu.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        userFolder = pattern + "/";
        // The setting is not held by the fixture, so the old value is kept here for TearDown to
        // put back.
        previousFolder = GetDataFolder();
        SetDataFolder(dataFolder);
    }
    void TearDown() override
    {
        DesktopTest::TearDown();
        SetDataFolder(previousFolder);
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // cannot be removed does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(userFolder, error);
    }

    // The game over the user folder as it is now; the desktop with the
    // game's main menu and game start, test windows elsewhere; the main
    // menu shown.
    void Start()
    {
        // A test may call Start more than once, and each call replaces the game. What the test
        // wants in the user folder must be written before this.
        game = std::make_unique<Game::Kv::CSystem>(dataFolder, userFolder, nullptr, nullptr);
        game->CreateWorld(0);
        // The pointer is borrowed from the game just made, so it has to be fetched again after
        // each replacement.
        rules = game->GetKvLogicSystem();
        // A fatal failure leaves only this helper, not the test calling it, which is why the tests
        // wrap Start in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(rules, nullptr);
        SDesktopCreators creators = Creators({}, {});
        creators.modules[CDesktop::kMainMenu] = GameWindowCreators().modules[CDesktop::kMainMenu];
        creators.modules[CDesktop::kGameStart] = GameWindowCreators().modules[CDesktop::kGameStart];
        MakeDesktop(creators);
        // A raw pointer, set again on each Start because the desktop before it is gone.
        callbacks.desktop = desktop.get();
        menu = dynamic_cast<CMainMenu*>(desktop->GetModule(CDesktop::kMainMenu));
        ASSERT_NE(menu, nullptr);
        desktop->SwitchModule(CDesktop::kMainMenu, false);
        Frame();
    }

    // A register of these entries, newest first as the register keeps
    // them, and a savegame file for each.
    void WriteRegister(const std::vector<SToolRegisterEntry>& entries)
    {
        // The entries are passed on in the order given, without sorting, so the caller must list
        // the newest first.
        TestWriteDiskFile(userFolder + "register.dat", ToolRegisterBytes(1, 10, entries));
        for (const SToolRegisterEntry& entry : entries) {
            char name[32];
            // The slot is padded to four digits: slot 7 gives savegame0007.dat. The 32 bytes hold
            // the name for any 32-bit slot.
            std::snprintf(name, sizeof(name), "savegame%04d.dat", entry.slot);
            // Three bytes will do, as the tests check which slot the log names and not what a load
            // would read.
            TestWriteDiskFile(userFolder + name, {1, 2, 3});
        }
    }

    CUIWindowButtonElement* StartButton(uint32_t slot) const { return menu->start->elements.Button(slot); }
    // The slot must exist, but its button may be disabled: tests click such buttons on purpose to
    // see that nothing happens.
    void ClickStart(uint32_t slot)
    {
        ASSERT_NE(StartButton(slot), nullptr) << slot;
        Click(StartButton(slot)->rect);
    }
    // Pressed in one frame, released in the next; each frame armed for
    // the cancel as the interface manager arms it.
    void Key(uint32_t key)
    {
        input->keyDown[key] = true;
        desktop->Controls().backKeyArmed = 1;
        Frame();
        input->keyDown[key] = false;
        desktop->Controls().backKeyArmed = 1;
        Frame();
    }
    // Frames until a fade of the options window is over.
    void Settle() { SettleOverlay(); }

    // Ends in a slash, since file names are appended to it directly.
    std::string userFolder;
    std::string previousFolder;
    // Owned by the game and null until Start has run.
    Logic::Kv::CSystem* rules = nullptr;
    // Belongs to the desktop, so it is stale after desktop.reset() until the next Start.
    CMainMenu* menu = nullptr;
};

// The date is fixed, so the hour alone tells which of two entries is the later one.
SToolRegisterEntry Entry(int32_t slot, uint8_t hour)
{
    SToolRegisterEntry entry;
    entry.year = 2026;
    entry.month = 3;
    entry.day = 14;
    entry.hour = hour;
    entry.slot = slot;
    return entry;
}

TEST_F(MainMenuTest, ContinueAndLoadAreOfferedOnlyWithASavegameAndAfterASaveTheNextShowingOffersThem)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(StartButton(CMainMenuStartWindow::kContinue)->HasFlag(WF_DISABLED));
    EXPECT_TRUE(StartButton(CMainMenuStartWindow::kLoad)->HasFlag(WF_DISABLED));
    EXPECT_FALSE(StartButton(CMainMenuStartWindow::kNewGame)->HasFlag(WF_DISABLED));
    EXPECT_EQ(StartButton(CMainMenuStartWindow::kNewGame)->text, desktop->GetText(CDesktop::kMainText, 14));
    // Both buttons are disabled, so the clicks must neither log a load nor open the options
    // window.
    ClickStart(CMainMenuStartWindow::kContinue);
    ClickStart(CMainMenuStartWindow::kLoad);
    EXPECT_TRUE(callbacks.log.empty());
    EXPECT_FALSE(menu->options->IsVisible());

    // A real save of a running game through the register; the menu as
    // shown still holds its buttons as they were.
    game->StartNewGame(0);
    // A result of 0 counts as success, and the file of slot 0 must then be on the disk.
    ASSERT_EQ(rules->WriteSavegame(0, -1, [&](CBaseStreamOut& stream) { return rules->Save(stream); }), 0);
    ASSERT_TRUE(std::filesystem::exists(userFolder + "savegame0000.dat"));
    EXPECT_TRUE(StartButton(CMainMenuStartWindow::kContinue)->HasFlag(WF_DISABLED));
    // The save alone left the buttons as they were, as the check above shows. Leaving for another
    // module and coming back makes the menu show itself anew, and that is when they are set.
    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    desktop->SwitchModule(CDesktop::kMainMenu, false);
    EXPECT_FALSE(StartButton(CMainMenuStartWindow::kContinue)->HasFlag(WF_DISABLED));
    EXPECT_FALSE(StartButton(CMainMenuStartWindow::kLoad)->HasFlag(WF_DISABLED));
    ClickStart(CMainMenuStartWindow::kContinue);
    EXPECT_EQ(callbacks.log, (std::vector<std::string>{"load 0 (overlay 8)"}));
}

// The first entry is the one expected. In the first case that is slot 2, the lowest; in the second
// it is slot 5, between 2 and 7. Choosing by the lowest or the highest slot number would therefore
// fail at least one case.
TEST_F(MainMenuTest, ContinueLoadsTheSavegameSavedLastWhateverItsSlot)
{
    struct SCase {
        const char* what;
        std::vector<SToolRegisterEntry> newestFirst;
        const char* loaded;
    };
    const SCase cases[] = {
        {"slots 7, 5, 2 saved in turn", {Entry(2, 12), Entry(5, 11), Entry(7, 10)}, "load 2 (overlay 8)"},
        {"slots 2, 7, 5 saved in turn", {Entry(5, 12), Entry(7, 11), Entry(2, 10)}, "load 5 (overlay 8)"},
    };
    for (const SCase& c : cases) {
        WriteRegister(c.newestFirst);
        ASSERT_NO_FATAL_FAILURE(Start());
        ClickStart(CMainMenuStartWindow::kContinue);
        EXPECT_EQ(callbacks.log, (std::vector<std::string>{c.loaded})) << c.what;
        // The callbacks outlive the desktop, so the log would otherwise carry this load into the
        // next case.
        callbacks.log.clear();
        // The old desktop goes before the next Start replaces the game it was made with.
        desktop.reset();
        // remove_all takes the folder itself as well as its files, so it must be created again for
        // the next register.
        std::filesystem::remove_all(userFolder);
        std::filesystem::create_directories(userFolder);
    }
}

TEST_F(MainMenuTest, TheButtonsOpenTheMenusOwnOptionsWindowOnTheirPages)
{
    // Without a savegame the load button would be disabled and its click would open nothing.
    WriteRegister({Entry(3, 9)});
    ASSERT_NO_FATAL_FAILURE(Start());
    struct SCase {
        uint32_t button;
        uint32_t page;
    };
    for (const SCase& c : {SCase{CMainMenuStartWindow::kOptions, 1}, SCase{CMainMenuStartWindow::kLoad, 5},
                           SCase{CMainMenuStartWindow::kTutorial, 8}}) {
        ClickStart(c.button);
        EXPECT_TRUE(menu->options->IsVisible()) << c.button;
        EXPECT_EQ(menu->options->GetCurrentPage(), c.page) << c.button;
        EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay) << "the menu's own, not the desktop's";
        // The page is checked straight after the click; the fade is then run out before Escape,
        // and once more after it, because the window is expected to be hidden only when its
        // closing fade is over.
        Settle();
        Key(CDesktop::kEscapeKey);
        Settle();
        EXPECT_FALSE(menu->options->IsVisible()) << c.button;
    }
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kMainMenu);
    EXPECT_TRUE(callbacks.log.empty());
}

TEST_F(MainMenuTest, EscapeOnTheBareMenuDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Key(CDesktop::kEscapeKey);
    // The extra frames give a window opened by mistake, or a late change of module, time to show
    // before the checks.
    Settle();
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kMainMenu);
    EXPECT_TRUE(menu->start->IsVisible());
    EXPECT_FALSE(menu->options->IsVisible());
    EXPECT_EQ(desktop->quitRequested, 0);
    EXPECT_TRUE(callbacks.log.empty());
}

TEST_F(MainMenuTest, TheBuildLabelShowsTheVersionWithTwoDecimalsTheEditionAndTheDate)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NE(menu->background->elements.Element(CMainMenuBGWindow::kVersion), nullptr);
    // The whole line is compared, so a change of version, edition or date has to be made here too.
    EXPECT_EQ(menu->background->elements.Element(CMainMenuBGWindow::kVersion)->text,
              u"Build 0.97 (Demo Jan 24 2012)");
    // The template's own line stays.
    EXPECT_EQ(menu->background->elements.Element(CMainMenuBGWindow::kCopyright)->text,
              desktop->GetText(CDesktop::kMainText, 1347));
}

TEST_F(MainMenuTest, TheVideoLoopsWhileTheMenuIsShownAndStopsWhenItIsLeft)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The same player is read through both switches, so the background window has to keep it while
    // the menu is hidden rather than make a new one.
    CUIVideo* player = menu->background->video->player;
    ASSERT_NE(player, nullptr) << "videos\\main_menu.wmv of the demo set";
    EXPECT_EQ(player->playing, 1);
    EXPECT_EQ(player->loop, 1);
    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    EXPECT_EQ(player->playing, 0);
    desktop->SwitchModule(CDesktop::kMainMenu, false);
    EXPECT_EQ(player->playing, 1);
}

TEST_F(MainMenuTest, QuitAsksTheDesktopToEndTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickStart(CMainMenuStartWindow::kQuit);
    // The click only raises a request on the desktop, and no callback is called. That the request
    // ends the run is checked in the next test, through the manager's update.
    EXPECT_EQ(desktop->quitRequested, 1);
    EXPECT_TRUE(callbacks.log.empty());
}

// As the program runs it: the interface manager arms the cancel each frame
// unless the game claims the input, and its update reports the quit.
TEST_F(MainMenuTest, UnderTheInterfaceManagerEscapeClosesTheOptionsWindowAndQuitEndsTheRun)
{
    // Start is not used here, because the manager makes the desktop itself. The game is a member
    // of the fixture and so outlives the local manager that holds a pointer to it.
    game = std::make_unique<Game::Kv::CSystem>(dataFolder, userFolder, nullptr, nullptr);
    game->CreateWorld(0);
    CInterfaceManager manager(dataFolder, userFolder, nullptr, nullptr, &callbacks, game.get());
    CDesktop& made = *manager.GetDesktop();
    SDesktopCreators creators = Creators({}, {});
    creators.modules[CDesktop::kMainMenu] = GameWindowCreators().modules[CDesktop::kMainMenu];
    creators.overlays[CDesktop::kOptions] = GameWindowCreators().overlays[CDesktop::kOptions];
    // The creators must be in place before BuildWindows, which makes the windows from them.
    made.creators = creators;
    CBaseProgress progress;
    made.BuildWindows(progress);
    made.SwitchModule(CDesktop::kMainMenu, false);
    auto* shown = dynamic_cast<CMainMenu*>(made.GetModule(CDesktop::kMainMenu));
    ASSERT_NE(shown, nullptr);
    // The input is updated first so that the manager's pass sees the new pointer and keys. The
    // result is the manager's own: false means the run is to end.
    auto frame = [&] {
        input->Update();
        return manager.Update(0.05f);
    };
    // Three frames at the middle of the rectangle: pointer up, pressed, released. A button from
    // 100 to 200 is hit at 150. Afterwards the pointer is moved away, which counts from the next
    // frame on.
    auto click = [&](const SUIRect& at) {
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        for (bool down : {false, true, false}) {
            input->Pointer(x, y, down);
            frame();
        }
        input->Pointer(640, 1000, false);
    };
    click(shown->start->elements.Button(CMainMenuStartWindow::kOptions)->rect);
    // Ten frames of 0.05 add up to half a second passed to the update, for the fade to finish.
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_TRUE(shown->options->IsVisible());
    // Unlike in Key, backKeyArmed is not set by hand: arming the cancel is the manager's part, and
    // this test depends on it.
    input->keyDown[CDesktop::kEscapeKey] = true;
    frame();
    input->keyDown[CDesktop::kEscapeKey] = false;
    frame();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FALSE(shown->options->IsVisible());
    EXPECT_EQ(game->menuOpen, 0);

    click(shown->start->elements.Button(CMainMenuStartWindow::kQuit)->rect);
    // The frames inside the click drop their results, so this is a further frame: the manager must
    // still report the end after the frame that handled the click.
    EXPECT_FALSE(frame()) << "the run ends";
}

// The yes and no buttons of the page shown.
CUIWindowButtonElement* VisibleButton(CUIWindow& window, uint32_t command)
{
    for (CUIWindow* child : window.Children()) {
        // A hidden child is passed over with everything below it, so a button on a page not shown
        // is not found even if it sends the same command.
        if (!child->IsVisible())
            continue;
        if (auto* button = dynamic_cast<CUIWindowButtonElement*>(child); button != nullptr && button->command == command)
            return button;
        if (CUIWindowButtonElement* found = VisibleButton(*child, command))
            return found;
    }
    return nullptr;
}

TEST_F(MainMenuTest, TheTutorialQuestionsYesStartsTheTutorialAndItsNoClosesTheQuestion)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickStart(CMainMenuStartWindow::kTutorial);
    Settle();
    // 3235 is the command of the no button and 3234 that of the yes button. The lookup gives null
    // when the question is not shown, hence the check before the click.
    CUIWindowButtonElement* no = VisibleButton(*menu->options, 3235);
    ASSERT_NE(no, nullptr);
    Click(no->rect);
    Settle();
    EXPECT_FALSE(menu->options->IsVisible());
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kMainMenu);
    EXPECT_TRUE(callbacks.log.empty());

    // The no has closed the question, so it is opened again and its yes button looked up afresh.
    ClickStart(CMainMenuStartWindow::kTutorial);
    Settle();
    CUIWindowButtonElement* yes = VisibleButton(*menu->options, 3234);
    ASSERT_NE(yes, nullptr);
    Click(yes->rect);
    EXPECT_EQ(callbacks.log, (std::vector<std::string>{"enter tutorial.lvl 0 (overlay 8)"}));
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kCombatHUD);
    EXPECT_TRUE(rules->IsNewGameMode());
    // Only the presence of the entry is checked, not its place or what else was recorded.
    EXPECT_NE(std::find(tutorial.begin(), tutorial.end(), "start"), tutorial.end());
}

// ---- game start ----------------------------------------------------------

class GameStartTest : public MainMenuTest {
protected:
    // Leaves a troop of exactly these names, hired in this order, which is also the order the
    // portraits are expected in. Names in dead must also be in names to have an effect.
    void StartWithTroop(const std::vector<std::string>& names, const std::vector<std::string>& dead)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        game->StartNewGame(0);
        ASSERT_NE(rules->GetWorld(), nullptr);
        Logic::Kv::CWorld& world = *rules->GetWorld();
        Logic::Kv::CWorldTroopManager& troops = world.GetTroopManager();
        // The ids are collected first because RemoveEntry changes the list that the loop above it
        // walks.
        std::vector<int32_t> ids;
        for (const auto& entry : troops.GetEntries())
            ids.push_back(entry->GetId());
        for (int32_t id : ids)
            troops.RemoveEntry(id);
        for (const std::string& name : names) {
            // A character already in the world is used again; only a missing one is created from
            // its template.
            Logic::Kv::CWorldCharacter* character = world.FindCharacterByName(name);
            if (character == nullptr)
                character = world.CreateCharacterFromTemplate(name, -1);
            ASSERT_NE(character, nullptr) << name;
            ASSERT_EQ(character->GetFaction(), 0) << name;
            troops.HireCharacter(*character, world.GetGameTime());
            // The flag is added to those already set, and only after hiring, so the dead stay
            // entries of the troop. Eight names with one dead still give eight entries in the
            // check below.
            if (std::find(dead.begin(), dead.end(), name) != dead.end())
                character->SetFlags(character->GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DEAD);
        }
        ASSERT_EQ(troops.GetEntries().size(), names.size());
        module = dynamic_cast<CGameStart*>(desktop->GetModule(CDesktop::kGameStart));
        ASSERT_NE(module, nullptr);
        // Shown only once the troop is complete, so that the window is filled from its final
        // state.
        desktop->SwitchModule(CDesktop::kGameStart, false);
        Frame();
    }
    CGameStartWindow& Window() { return *module->window; }

    // Set by StartWithTroop and owned by the desktop; Window() must not be used before that or
    // after desktop.reset().
    CGameStart* module = nullptr;
};

TEST_F(GameStartTest, SevenHiredShowTheFirstSixLivingWithTheirFacesAndTheCountSix)
{
    // The dead one first: passed over, not counted.
    ASSERT_NO_FATAL_FAILURE(StartWithTroop({"Karel", "Mara", "Viktor", "Dusan", "Lena", "Scout", "Guide", "Doc"},
                                           {"Karel"}));
    // Eight are hired and Karel is dead, which leaves seven living for six places. Doc, the
    // seventh, gets no portrait, and the count says 6 and not 7.
    const char* const shown[] = {"Mara", "Viktor", "Dusan", "Lena", "Scout", "Guide"};
    for (uint32_t slot = 0; slot < CGameStartWindow::kPortraits; ++slot) {
        CUIWindowButtonElement* portrait = Window().portraits[slot];
        ASSERT_NE(portrait, nullptr) << slot;
        EXPECT_TRUE(portrait->IsVisible()) << slot;
        EXPECT_EQ(portrait->toolTip, BaseStringToWString(shown[slot])) << slot;
        SInterfaceIcon face;
        ASSERT_TRUE(GetCharacterMugshot(*desktop, shown[slot], face));
        EXPECT_EQ(portrait->image, face.texture) << slot;
        // Two null textures would pass the comparison above, so a real picture is asked for
        // separately.
        EXPECT_NE(portrait->image, nullptr) << slot;
        EXPECT_EQ(portrait->imageRect.left, face.rect.left) << slot;
        EXPECT_EQ(portrait->imageRect.top, face.rect.top) << slot;
        EXPECT_EQ(portrait->imageRect.right - portrait->imageRect.left, 96) << slot;
        EXPECT_EQ(portrait->imageRect.bottom - portrait->imageRect.top, 96) << slot;
        EXPECT_NE(portrait->style & CUIWindowElement::kStyleStretchImage, 0) << slot;
    }
    EXPECT_EQ(Window().shown, 6u);
    EXPECT_EQ(Window().elements.Element(CGameStartWindow::kCount)->text,
              BaseFormat(desktop->GetText(CDesktop::kMainText, 1339), 6));
    // The expected text above comes from the same template, so one without a place for the number
    // would match too. This looks for the number itself.
    EXPECT_NE(Window().elements.Element(CGameStartWindow::kCount)->text.find(u"6 "), std::u16string::npos);
    EXPECT_FALSE(Window().elements.Element(CGameStartWindow::kStart)->HasFlag(WF_DISABLED));
    EXPECT_EQ(Window().Children().front(), static_cast<CUIWindow*>(Window().statusBar)) << "the status bar first";
}

TEST_F(GameStartTest, FewerShowTheirPortraitsAndNoneLeavesStartDisabled)
{
    struct SCase {
        std::vector<std::string> hired;
        std::vector<std::string> dead;
        uint32_t shown;
    };
    const SCase cases[] = {
        // Seven hired, all living: six portraits and the count 6.
        {{"Mara", "Viktor", "Dusan", "Lena", "Scout", "Guide", "Doc"}, {}, 6},
        {{"Mara", "Viktor"}, {}, 2},
        {{}, {}, 0},
        {{"Mara"}, {"Mara"}, 0},
    };
    // Each case builds a new game and desktop. A dead Mara is an entry of the troop but not a
    // living one, so that case must look just like the empty troop.
    for (const SCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(StartWithTroop(c.hired, c.dead));
        // The portraits fill from the first slot without gaps: with two hired, slots 0 and 1 are
        // visible and the rest are hidden.
        for (uint32_t slot = 0; slot < CGameStartWindow::kPortraits; ++slot)
            EXPECT_EQ(Window().portraits[slot]->IsVisible(), slot < c.shown) << c.shown << " " << slot;
        const std::u16string text = Window().elements.Element(CGameStartWindow::kCount)->text;
        if (c.shown == 0) {
            EXPECT_EQ(text, desktop->GetText(CDesktop::kMainText, 1340));
            EXPECT_TRUE(Window().elements.Element(CGameStartWindow::kStart)->HasFlag(WF_DISABLED));
            // Disabled: the click starts nothing.
            Click(Window().elements.Element(CGameStartWindow::kStart)->rect);
            EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kGameStart);
        } else {
            EXPECT_EQ(text, BaseFormat(desktop->GetText(CDesktop::kMainText, 1339), int32_t(c.shown)));
            EXPECT_FALSE(Window().elements.Element(CGameStartWindow::kStart)->HasFlag(WF_DISABLED));
        }
        // Destroys the desktop before the next case replaces the game; menu and module are stale
        // until StartWithTroop sets them again.
        desktop.reset();
    }
}

}  // namespace
