// The options window and its savegame lists on the demo data set, driven
// by clicks and keys through the desktop's input pass: the desktop's own
// window in the game, and one in main-menu mode owned by a module that
// opens it on a page as the main menu does. Registers and savegame files
// are written by the register tool or by real saves into a fresh user
// folder for each test.
#include "tests/interface/DesktopTestSupport.h"

#include "game/KvSystem.h"
#include "interface/OptionsWindow.h"
#include "interface/SavegameList.h"
#include "interface/SharedButtons.h"
#include "logic/System.h"
#include "logic/world/Savegames.h"
#include "sound/SndMain.h"
#include "tests/support/VolumeSound.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolSavegameFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/world/VisSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace dtest;
using Client::Interface::COptionsLoadingItemWindow;
using Client::Interface::COptionsLoadingWindow;
using Client::Interface::COptionsWindow;
using Client::Interface::CDynamicDivisionButton;
using Game::Kv::CSystem;

// Indices into the input's keyDown table, passed to Key by the tests of the savegame lists.
constexpr uint32_t kEnterKey = 56, kDeleteKey = 58;

// Saves through the rules as the client does (the file whole, then the
// register entry); loads and map entries are only noted.
class CSavingCallbacks : public CRecordingCallbacks {
public:
    // The base notes the request and then the rules write a real savegame into the user folder.
    // While no rules are set the call is only logged and written keeps its old value.
    void SaveGame(int32_t key, int32_t slot) override
    {
        // Logged ahead of the write, so a save that fails still leaves its line: the test with the
        // blocked file expects both "save 0 -1" in the log and -1 in written.
        CRecordingCallbacks::SaveGame(key, slot);
        if (rules != nullptr)
            written = rules->WriteSavegame(key, slot, [this](CBaseStreamOut& out) { return rules->Save(out); });
    }
    // Not owned. StartGame sets it once the game has made its rules; it has to stay valid for as
    // long as the desktop can ask for a save.
    Logic::Kv::CSystem* rules = nullptr;
    // The result of the last write: the slot used, or -1 when the file could not be written. The
    // start value -2 is neither, so a test can tell a save that never ran from one that failed.
    int32_t written = -2;
};

// The main menu's part: a module owning an options window in main-menu
// mode, which its commands open on a page and 416 closes.
class CMenuHost : public Client::Interface::CModule {
public:
    // The numbers match commands the game's own options window answers, where 3212 opens the
    // settings and 3201 the load list. Here the host answers them itself, as its buttons lie
    // outside the options window.
    static constexpr uint32_t kSettingsCommand = 3212, kLoadCommand = 3201, kTutorialCommand = 3205;

    // Stacks the three buttons 60 pixels apart, so the third runs from y 140 to 180, and lays the
    // options window over the host's whole rectangle. The last argument of the options window
    // switches it to main-menu mode.
    CMenuHost(CDesktop& desktop, const SUIRect& rect, CSystem* game) : CModule(rect, 0)
    {
        const uint32_t commands[] = {kSettingsCommand, kLoadCommand, kTutorialCommand};
        for (int16_t i = 0; i < 3; ++i) {
            const SUIRect at{20, int16_t(20 + 60 * i), 120, int16_t(60 + 60 * i)};
            AddChild(new CUIWindowTextButton(at, desktop.GetFontOutput("ButtonPlayerStatus"), commands[i], u"Go"));
        }
        // Added after the buttons, so a search through the children in order meets the buttons
        // first. It starts hidden and waits for one of the commands.
        options = new COptionsWindow(desktop, rect, game, true);
        AddChild(options);
        SetVisible(options, false);
    }
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        // Maps the host's three commands to pages. kNoPage doubles as the sign that the command is
        // none of them, which lets the code below try 416 and then the base class.
        const uint32_t page = command == kSettingsCommand ? COptionsWindow::kSettingsPage
                              : command == kLoadCommand   ? COptionsWindow::kLoadPage
                              : command == kTutorialCommand ? COptionsWindow::kTutorialQuestion
                                                            : COptionsWindow::kNoPage;
        if (page != COptionsWindow::kNoPage) {
            // The window is opened first and then put on the page the command asks for. The page's
            // parameter is 0, as no savegame slot is involved yet.
            options->Open();
            options->ShowPage(page, 0);
            return true;
        }
        if (command == 416) {
            options->Close();
            return true;
        }
        // Commands the host does not know must still reach the base class, or the module would
        // swallow them.
        return CModule::HandleCommand(secondary, command, parameter);
    }
    // The menu's own window, separate from the desktop's options overlay that the fixture keeps
    // under the same name. A test of the main menu has to go through host->options.
    COptionsWindow* options;
};

// A register entry of the tool with its date and summary.
SToolRegisterEntry Entry(int32_t slot, int32_t key, uint8_t month, uint8_t day, int32_t money = 0)
{
    // Year, hour and minute are the same for all entries, so tests order and recognise them by
    // month, day and slot. The time 9:05 also checks the leading zeros, since the list has to show
    // it as 09:05.
    SToolRegisterEntry entry;
    entry.year = 2026;
    entry.month = month;
    entry.day = day;
    entry.hour = 9;
    entry.minute = 5;
    entry.key = key;
    entry.slot = slot;
    // Derived from the slot so that rows differ: the entry in slot 3 has to show day 13 in the
    // list.
    entry.summary[0] = 10 + slot;  // game day
    entry.summary[1] = money;
    entry.summary[2] = 250;
    // The values the rows show as hired mercs (3), dead mercs (1) and progress in percent (42);
    // the date test reads them back from the item's texts.
    entry.summary[3] = 3;
    entry.summary[4] = 1;
    entry.summary[5] = 42;
    return entry;
}

// Four digits with leading zeros, so slot 3 gives savegame0003.dat. It has to agree with the name
// the rules use, because the tests place, block and look for files by it. The longest int32 still
// fits the 32 bytes.
std::string SavegameName(int32_t slot)
{
    char name[32];
    std::snprintf(name, sizeof(name), "savegame%04d.dat", slot);
    return name;
}

// The first visible button below the window, visible windows only, with
// the command (and the parameter unless any).
CUIWindowButtonElement* FindButton(CUIWindow* window, uint32_t command, int64_t parameter = -1)
{
    // A hidden window ends the search for its whole subtree. That is why a number used on several
    // pages, such as 587 or 3227, finds the button on the page being shown. The null check lets a
    // missing window count as not found.
    if (window == nullptr || !window->IsVisible())
        return nullptr;
    // The window itself is tried before its children, and a button that does not match still has
    // its children searched. The order of the children therefore decides between several matches.
    if (auto* button = dynamic_cast<CUIWindowButtonElement*>(window)) {
        // A negative parameter accepts any button with the command. The argument is 64 bits wide
        // so that -1 stays apart from each 32-bit parameter a button can carry.
        if (button->command == command && (parameter < 0 || button->parameter == uint32_t(parameter)))
            return button;
    }
    for (CUIWindow* child : window->Children()) {
        if (CUIWindowButtonElement* found = FindButton(child, command, parameter))
            return found;
    }
    return nullptr;
}

// Cuts each 16-bit unit down to one char, which is exact for the digits, slashes and percent signs
// compared here. The length stays the number of units, so the balance test can count its
// characters even if the language's separator is not ASCII.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Tests call StartGame, then Build, then OpenInGame or OpenInMenu, and from there act by clicks
// and keys. Build needs the game that StartGame makes, and the window pointers are valid only
// after Build.
class OptionsWindowTest : public DesktopTest {
protected:
    void SetUp() override
    {
        // The demo data folder and the input come from the base class, so it is set up before
        // anything here uses them.
        DesktopTest::SetUp();
        std::string pattern = DemoFolder().root + "/user.XXXXXX";
        // mkdtemp replaces the X characters inside the string itself, so pattern holds the real
        // folder name afterwards. Each test gets a new folder and sees no register or savegame of
        // another.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash is needed because file names are appended directly to userFolder.
        userFolder = pattern + "/";
        // The maker has to be set before SndCreateMain, which then builds a CVolumeSound. The
        // tests read the group volumes back from it, and the cast below proves that this class was
        // really made.
        SndSetMainMaker(kSndMainDX8, [](HWND) -> CSndMain* { return new CVolumeSound(); });
        SndCreateMain(kSndMainDX8, nullptr);
        sound = dynamic_cast<CVolumeSound*>(CSndMain::GetInstance());
        ASSERT_NE(sound, nullptr);
    }
    void TearDown() override
    {
        // The base class is taken down while the sound still exists. After that the sound is
        // deleted and the maker withdrawn, so that nothing later is built by this fixture's
        // lambda.
        DesktopTest::TearDown();
        delete CSndMain::GetInstance();
        SndSetMainMaker(kSndMainDX8, nullptr);
        // With an error code remove_all reports a failure there instead of throwing, so a folder
        // that cannot be removed does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(userFolder, error);
    }

    // The register and a file for each entry, then the game over the demo
    // data with a new game running.
    void StartGame(const std::vector<SToolRegisterEntry>& entries = {}, uint32_t nextSlot = 0)
    {
        // With no entries neither a register nor a savegame is written and nextSlot is ignored.
        // Otherwise all files must be in place before the game is constructed over the folder.
        if (!entries.empty()) {
            // nextSlot is the slot the next new savegame receives. It should lie above the slots
            // in the entries: with slots 1 and 2 and a next slot of 3, a new save is written to
            // savegame0003.dat.
            TestWriteDiskFile(userFolder + "register.dat", ToolRegisterBytes(1, nextSlot, entries));
            // Three bytes are enough, because the tests check whether the file is there and never
            // read it back as a game.
            for (const SToolRegisterEntry& entry : entries)
                TestWriteDiskFile(userFolder + SavegameName(entry.slot), {1, 1, 0});
        }
        game = std::make_unique<CSystem>(dataFolder, userFolder, nullptr, nullptr);
        // The world and the rules have to exist before the new game starts and the settings are
        // applied.
        game->CreateWorld(0);
        rules = game->GetKvLogicSystem();
        ASSERT_NE(rules, nullptr);
        game->StartNewGame(0);
        game->ApplySettings(true);
        // From here on SaveGame writes real files instead of only logging.
        saving.rules = rules;
    }
    // Test modules with the strategic map's button opening the options, the
    // menu host as module 2, the game's options overlay.
    void Build()
    {
        // Starts from plain test modules and replaces two creators: the options overlay by the
        // game's own, and the main menu by the host.
        Client::Interface::SDesktopCreators creators = Creators({2202, 2202, 2202, 2202, 2202}, {});
        creators.overlays[CDesktop::kOptions] = Client::Interface::GameWindowCreators().overlays[CDesktop::kOptions];
        // Runs inside BuildWindows and keeps the pointer as it goes by, so host is set only once
        // the windows are built. Calling Build again replaces it together with the desktop.
        creators.modules[CDesktop::kMainMenu] = [this](CDesktop& d, const SUIRect& rect, CSystem* g) {
            host = new CMenuHost(d, rect, g);
            return host;
        };
        desktop = std::make_unique<CTestDesktop>(game.get(), &saving, dataFolder, SUIRect{0, 0, 1280, 1024});
        desktop->creators = creators;
        CBaseProgress progress;
        desktop->BuildWindows(progress);
        // Fetched after each build, as the overlay belongs to the desktop just made. The cast
        // gives null if another class stands in the overlay's place, and the assertion then stops
        // the test.
        options = dynamic_cast<COptionsWindow*>(desktop->GetOverlay(CDesktop::kOptions));
        ASSERT_NE(options, nullptr);
        ASSERT_NE(host, nullptr);
    }
    // The game's options on the module, opened by the module's button.
    void OpenInGame(uint32_t module = CDesktop::kStrategicMap)
    {
        // The module matters beyond its button: the game menu offers saving or not depending on
        // the module it is opened over.
        desktop->SwitchModule(module, true);
        Click(ModuleButtonRect());
        SettleOverlay();
        ASSERT_TRUE(options->IsVisible());
    }
    // The menu's options, opened on the page its button asks for.
    void OpenInMenu(uint32_t command)
    {
        desktop->SwitchModule(CDesktop::kMainMenu, true);
        // The host's three buttons come before the options window among its children, so the
        // search returns the host's button and nothing from inside the options.
        CUIWindowButtonElement* button = FindButton(host, command);
        ASSERT_NE(button, nullptr);
        Click(button->rect);
        SettleOverlay();
        ASSERT_TRUE(host->options->IsVisible());
    }
    // A click on the visible button of the command below the window.
    void Press(CUIWindow* within, uint32_t command, int64_t parameter = -1)
    {
        // A failed assertion here leaves only this helper, not the test. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE, so that they do not go on clicking on the wrong page.
        CUIWindowButtonElement* button = FindButton(within, command, parameter);
        ASSERT_NE(button, nullptr) << "no visible button sending " << command;
        Click(button->rect);
    }
    // Holds the key for one frame and releases it for another. Without the second frame a
    // following call with the same key would look like one long press.
    void Key(uint32_t key)
    {
        input->keyDown[key] = true;
        Frame();
        input->keyDown[key] = false;
        Frame();
    }
    // A click on the division of a slider.
    void ClickDivision(const CDynamicDivisionButton& slider, int32_t division)
    {
        // The click goes to the middle of the division, at (2 * division + 1) / (2 * divisions) of
        // the length. For a slider 210 pixels wide with 21 divisions, division 19 gives 39 * 210 /
        // 42 = 195, halfway between 190 and 200. Multiplying before dividing keeps the precision
        // in whole numbers.
        const int32_t w = slider.Width(), h = slider.Height();
        if (slider.vertical) {
            const int16_t y = int16_t(slider.rect.top + (2 * division + 1) * h / (2 * slider.divisions));
            Click(SUIRect{slider.rect.left, y, slider.rect.right, y});
        } else {
            // The same middle as for a vertical slider, taken along x. The rectangle has no width,
            // so its left and right edges both lie on the wanted column.
            const int16_t x = int16_t(slider.rect.left + (2 * division + 1) * w / (2 * slider.divisions));
            Click(SUIRect{x, slider.rect.top, x, slider.rect.bottom});
        }
    }
    // The page must be the load or the save list of that window; the cast result is used
    // unchecked.
    COptionsLoadingWindow& List(COptionsWindow& window, uint32_t page)
    {
        return *dynamic_cast<COptionsLoadingWindow*>(window.GetPage(page));
    }
    // The slots the visible rows carry, in row order (the new-savegame
    // item's too).
    static std::vector<int32_t> ShownSlots(const COptionsLoadingWindow& list)
    {
        // Reads each slot back from the parameter of the row's mouseOver element, so the result is
        // what the list put on the screen and not what the register holds. Hidden rows are
        // skipped, which makes the length the number of rows in use.
        std::vector<int32_t> slots;
        for (int32_t i = 0; i < COptionsLoadingWindow::kItems; ++i) {
            const COptionsLoadingItemWindow* item = list.GetItem(i);
            if (item->IsVisible() && item->mouseOver != nullptr)
                slots.push_back(int32_t(item->mouseOver->parameter));
        }
        return slots;
    }
    static bool Marked(const COptionsLoadingItemWindow& item)
    {
        // The mark alone is not enough: a row hidden after scrolling may still hold a visible
        // mark, so the row itself has to be visible too.
        const CUIWindowElement* mark = item.elements.Element(COptionsLoadingItemWindow::kSelection);
        return item.IsVisible() && mark != nullptr && mark->IsVisible();
    }
    static int MarkedCount(const COptionsLoadingWindow& list)
    {
        // Counts over all rows, so a test can show that no second row is marked besides the chosen
        // one.
        int count = 0;
        for (int32_t i = 0; i < COptionsLoadingWindow::kItems; ++i)
            count += Marked(*list.GetItem(i)) ? 1 : 0;
        return count;
    }
    std::vector<int32_t> RegisterSlots() const
    {
        // Taken from the rules' register in memory, in its own order, which is also the order the
        // list is expected to show. The copy stays usable for comparison after a save or a delete
        // has changed the register.
        std::vector<int32_t> slots;
        for (const Logic::Kv::SSavegameEntry& entry : rules->GetSavegames().GetEntries())
            slots.push_back(entry.slot);
        return slots;
    }

    std::string userFolder;
    // Points to the global sound object, which TearDown deletes through CSndMain.
    CVolumeSound* sound = nullptr;
    // Belongs to the game; set by StartGame.
    Logic::Kv::CSystem* rules = nullptr;
    CSavingCallbacks saving;
    // The desktop's options overlay, used by the tests in the game. The menu's window is
    // host->options.
    COptionsWindow* options = nullptr;
    CMenuHost* host = nullptr;
};

// ---- pages and the back rule ------------------------------------------------------

TEST_F(OptionsWindowTest, InTheMainMenuBackShowsOnlyOnTheSettingsSubPagesAndLeadsToTheSettingsMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(Build());
    COptionsWindow& menu = *host->options;
    EXPECT_TRUE(menu.IsMainMenuMode());
    EXPECT_EQ(menu.GetPage(COptionsWindow::kGameMenuPage), nullptr) << "no game menu in the main menu";
    // Element 0 of the options window is its back button.
    CUIWindowElement* back = menu.elements.Element(0);
    ASSERT_NE(back, nullptr);
    // Copied while the button is hidden, so that the test can click on the place where it would
    // be.
    const SUIRect backRect = back->rect;

    // The settings menu and the load list: back hidden, and a click where
    // it would be leaves the page.
    for (const uint32_t command : {CMenuHost::kSettingsCommand, CMenuHost::kLoadCommand}) {
        SCOPED_TRACE(command);
        ASSERT_NO_FATAL_FAILURE(OpenInMenu(command));
        const uint32_t page = menu.GetCurrentPage();
        EXPECT_FALSE(back->IsVisible());
        Click(backRect);
        EXPECT_EQ(menu.GetCurrentPage(), page);
        EXPECT_TRUE(menu.GetPage(page)->IsVisible());
        menu.Close();
        // Lets the closing finish, so the next pass starts from a closed window and the host's
        // buttons can be clicked again.
        SettleOverlay();
        EXPECT_FALSE(menu.IsVisible());
    }

    // Audio, video, gameplay: back shown, and it leads to page 1.
    for (const uint32_t command : {3214u, 3215u, 3216u}) {
        SCOPED_TRACE(command);
        ASSERT_NO_FATAL_FAILURE(OpenInMenu(CMenuHost::kSettingsCommand));
        ASSERT_NO_FATAL_FAILURE(Press(&menu, command));
        // Counts on the audio, video and gameplay pages following one another in the same order as
        // their commands: 3215 is one above 3214 and so expects the page after the audio page.
        EXPECT_EQ(menu.GetCurrentPage(), command - 3214 + COptionsWindow::kAudioPage);
        EXPECT_TRUE(back->IsVisible());
        Click(backRect);
        EXPECT_EQ(menu.GetCurrentPage(), uint32_t(COptionsWindow::kSettingsPage));
        EXPECT_TRUE(menu.GetPage(COptionsWindow::kSettingsPage)->IsVisible());
        EXPECT_FALSE(back->IsVisible());
        menu.Close();
        SettleOverlay();
    }
    // Two options windows exist in this setup, and working in the menu's must not open the other.
    EXPECT_FALSE(options->IsVisible()) << "the game's own window stays closed";
}

TEST_F(OptionsWindowTest, InTheGameEveryPageButTheGameMenuGoesBackWhereItsQuestionCameFrom)
{
    // The one savegame in slot 4 gives the paths to the three savegame questions a row to choose.
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(4, 0, 3, 14)}, 5));
    ASSERT_NO_FATAL_FAILURE(Build());
    // Each path: the clicks from the game menu, the page reached, where
    // back leads. Rows are chosen by their slot.
    struct SPath {
        // Each pair is a command and its parameter, with -1 for any parameter.
        std::vector<std::pair<uint32_t, int64_t>> clicks;
        uint32_t page;
        uint32_t backTo;
    };
    // In the lists 3225 chooses the row of a slot, 3226 asks to delete it, and 3227 is the list's
    // main button, which asks to overwrite in the save list and to load in the load list. The last
    // three paths therefore differ in the list they come from.
    const SPath paths[] = {
        {{{3212, -1}}, COptionsWindow::kSettingsPage, COptionsWindow::kGameMenuPage},
        {{{3212, -1}, {3214, -1}}, COptionsWindow::kAudioPage, COptionsWindow::kSettingsPage},
        {{{3212, -1}, {3215, -1}}, COptionsWindow::kVideoPage, COptionsWindow::kSettingsPage},
        {{{3212, -1}, {3216, -1}}, COptionsWindow::kGameplayPage, COptionsWindow::kSettingsPage},
        {{{3201, -1}}, COptionsWindow::kLoadPage, COptionsWindow::kGameMenuPage},
        {{{3202, -1}}, COptionsWindow::kSavePage, COptionsWindow::kGameMenuPage},
        {{{3206, -1}}, COptionsWindow::kQuitQuestion, COptionsWindow::kGameMenuPage},
        {{{3202, -1}, {3225, 4}, {3227, -1}}, COptionsWindow::kOverwriteQuestion, COptionsWindow::kSavePage},
        {{{3201, -1}, {3225, 4}, {3226, -1}}, COptionsWindow::kDeleteQuestion, COptionsWindow::kLoadPage},
        {{{3201, -1}, {3225, 4}, {3227, -1}}, COptionsWindow::kLoadQuestion, COptionsWindow::kLoadPage},
    };
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    CUIWindowElement* back = options->elements.Element(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kGameMenuPage));
    EXPECT_FALSE(back->IsVisible()) << "the game menu has no back";
    for (const SPath& path : paths) {
        SCOPED_TRACE(path.page);
        // Each path starts from the game menu whatever page the one before it ended on, so the
        // order of the paths does not matter.
        options->ShowPage(COptionsWindow::kGameMenuPage, 0);
        for (const auto& [command, parameter] : path.clicks)
            ASSERT_NO_FATAL_FAILURE(Press(options, command, parameter));
        EXPECT_EQ(options->GetCurrentPage(), path.page);
        EXPECT_TRUE(back->IsVisible());
        Click(back->rect);
        EXPECT_EQ(options->GetCurrentPage(), path.backTo);
        // Checks all pages and not just the current one, because a page left visible under the new
        // one would still take clicks. In the game each index has to have a window, as the result
        // is dereferenced.
        for (uint32_t page = 0; page < COptionsWindow::kPageCount; ++page)
            EXPECT_EQ(options->GetPage(page)->IsVisible(), page == path.backTo) << page;
    }
}

TEST_F(OptionsWindowTest, TheGameMenuOffersSavingOnTheMapAndLoadingOutsideTheTutorial)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(Build());
    using Main = Client::Interface::COptionsMainWindow;
    // The flags say whether the button is enabled. quitText is the index of the quit button's
    // text: 9 in an ordinary game, 10 in the tutorial.
    struct SCase {
        uint32_t module;
        bool tutorial;
        bool load, save;
        uint32_t quitText;
    };
    // The tactical module without a level has no quiet combat to save in.
    const SCase cases[] = {
        {CDesktop::kStrategicMap, false, true, true, 9},  {CDesktop::kStrategicMap, true, false, true, 10},
        {CDesktop::kCombatHUD, false, true, false, 9},    {CDesktop::kCombatHUD, true, false, false, 10},
        {CDesktop::kGameOver, false, true, false, 9},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.module << (c.tutorial ? " tutorial" : ""));
        // Starts another game under the same windows, with 1 for the tutorial. The menu has to
        // follow the game's state at the moment it is shown, so each case closes it and opens it
        // again.
        game->StartNewGame(c.tutorial ? 1 : 0);
        ASSERT_NO_FATAL_FAILURE(OpenInGame(c.module));
        auto& page = *dynamic_cast<Main*>(options->GetPage(COptionsWindow::kGameMenuPage));
        ASSERT_TRUE(page.IsVisible());
        // A button that is not offered stays in its place and carries WF_DISABLED, so the test
        // looks at the flag and not at visibility.
        EXPECT_EQ(!page.elements.Element(Main::kLoadGame)->HasFlag(WF_DISABLED), c.load);
        EXPECT_EQ(!page.elements.Element(Main::kSaveGame)->HasFlag(WF_DISABLED), c.save);
        EXPECT_EQ(page.elements.Element(Main::kQuitGame)->text, desktop->GetText(CDesktop::kMainText, c.quitText));
        desktop->CloseOverlay();
        SettleOverlay();
    }
}

// ---- settings ---------------------------------------------------------------------

TEST_F(OptionsWindowTest, AVolumeOfNinetySevenShowsDivisionNineteenAndAClickStoresNinetyFiveAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    // Neither value is a multiple of five, so the sliders cannot show them exactly and the
    // rounding becomes visible.
    game->SetSetting(CSystem::SOUND_VOLUME, 97);
    game->SetSetting(CSystem::MUSIC_VOLUME, 33);
    game->ApplySettings(false);
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3212));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3214));
    auto& audio = *dynamic_cast<Client::Interface::COptionsAudioWindow*>(options->GetPage(COptionsWindow::kAudioPage));
    for (const CDynamicDivisionButton* slider : audio.sliders) {
        ASSERT_NE(slider, nullptr);
        // Divisions 0 to 20 stand for 0 to 100 in steps of five.
        EXPECT_EQ(slider->divisions, 21);
    }
    // Values are rounded down: 97 / 5 gives 19, and 33 / 5 gives 6 although 6.6 is nearer to 7.
    // The other two sliders show the volumes the game starts with.
    EXPECT_EQ(audio.sliders[0]->selected, 19);
    EXPECT_EQ(audio.sliders[1]->selected, 6);
    EXPECT_EQ(audio.sliders[2]->selected, 20);
    EXPECT_EQ(audio.sliders[3]->selected, 13);

    // A group whose setting is not changed keeps what it was given since.
    sound->groups[CSndMain::kGroupMusic].volume = 0.5f;
    // The click falls on the division that is already selected, and still stores its value: 19 * 5
    // = 95 replaces 97.
    ClickDivision(*audio.sliders[0], 19);
    EXPECT_EQ(audio.sliders[0]->selected, 19);
    EXPECT_EQ(game->GetSetting(CSystem::SOUND_VOLUME), 95);
    // The one sound volume drives two groups, the 3D and the ambient sounds; both must follow.
    EXPECT_FLOAT_EQ(sound->groups[CSndMain::kGroup3D].volume, 0.95f) << "applied at once";
    EXPECT_FLOAT_EQ(sound->groups[CSndMain::kGroupAmbient].volume, 0.95f);
    // The music setting is still 33, so applying all settings again would have overwritten the 0.5
    // set by hand above.
    EXPECT_FLOAT_EQ(sound->groups[CSndMain::kGroupMusic].volume, 0.5f) << "only the changed volume is applied";
    EXPECT_FALSE(game->IsSettingChanged(CSystem::SOUND_VOLUME));

    // The interface slider at its ends.
    ClickDivision(*audio.sliders[3], 0);
    // Division 0 is silence and division 20 the full 100, so both ends of the range can be
    // reached.
    EXPECT_EQ(game->GetSetting(CSystem::INTERFACE_VOLUME), 0);
    EXPECT_FLOAT_EQ(sound->groups[CSndMain::kGroup2D].volume, 0.0f);
    ClickDivision(*audio.sliders[3], 20);
    EXPECT_EQ(game->GetSetting(CSystem::INTERFACE_VOLUME), 100);
    EXPECT_FLOAT_EQ(sound->groups[CSndMain::kGroup2D].volume, 1.0f);
}

TEST_F(OptionsWindowTest, AVideoQualityChoiceTakesEffectOnlyWhenThePageIsLeft)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(Build());
    Visual::CAssetManager* assets = game->GetVisualSystem()->GetAssetManager();
    ASSERT_NE(assets, nullptr);
    // The start values are asserted because the rest depends on them: quality 1 goes with no
    // reduction of texture detail, and only a change to 0 can then be seen.
    ASSERT_EQ(game->GetSetting(CSystem::TEXTURE_QUALITY), 1);
    ASSERT_EQ(assets->GetTextureDetailReduction(), 0);
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3212));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3215));
    auto& video = *dynamic_cast<Client::Interface::COptionsVideoWindow*>(options->GetPage(COptionsWindow::kVideoPage));
    // The page's first six elements are three pairs of buttons, one pair for each setting. With
    // the start values the second of each pair is highlighted.
    auto highlighted = [&](uint32_t slot) { return video.elements.Element(slot)->HasFlag(WF_SELECTED); };
    for (uint32_t pair = 0; pair < 3; ++pair) {
        EXPECT_FALSE(highlighted(2 * pair)) << pair;
        EXPECT_TRUE(highlighted(2 * pair + 1)) << pair;
    }

    // The texture quality is the third pair, elements 4 and 5, and parameter 0 chooses the first
    // of the two.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3222, 0));
    // The setting and the highlight change at once and the setting is marked as changed, while the
    // asset manager keeps its old detail until the page is left.
    EXPECT_EQ(game->GetSetting(CSystem::TEXTURE_QUALITY), 0);
    EXPECT_TRUE(game->IsSettingChanged(CSystem::TEXTURE_QUALITY));
    EXPECT_TRUE(highlighted(4));
    EXPECT_FALSE(highlighted(5));
    EXPECT_EQ(assets->GetTextureDetailReduction(), 0) << "not yet applied";
    // The same choice again changes nothing more.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3222, 0));
    EXPECT_EQ(assets->GetTextureDetailReduction(), 0);

    // 3213 is the back command. Leaving the page applies the waiting change: quality 0 gives a
    // reduction of 1, and the changed mark is cleared.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3213));
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kSettingsPage));
    EXPECT_EQ(assets->GetTextureDetailReduction(), 1) << "applied on leaving";
    EXPECT_FALSE(game->IsSettingChanged(CSystem::TEXTURE_QUALITY));
}

TEST_F(OptionsWindowTest, GameplaySwitchesKeepTheirButtonsHighlightAndTheKillCameraIsBitZero)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(Build());
    // Set before the page is opened, so that the page has to read it from the game and not start
    // with all switches off.
    game->controlOptions.switches[7] = 1;
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3212));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3216));
    auto& page = *dynamic_cast<Client::Interface::COptionsGameplayWindow*>(options->GetPage(COptionsWindow::kGameplayPage));
    for (size_t i = 0; i < page.switches.size(); ++i) {
        ASSERT_NE(page.switches[i], nullptr) << i;
        EXPECT_EQ(page.switches[i]->HasFlag(WF_SELECTED), i == 7) << i;
    }
    EXPECT_TRUE(page.elements.Element(0)->HasFlag(WF_SELECTED)) << "the kill camera starts on";

    // Each press flips its switch: 3 goes on and 7, which was on, goes off. 3224 flips the kill
    // camera, which was on.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3217, 3));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3217, 7));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3224));
    // Only index 3 is left set; comparing the whole array also shows that no neighbouring switch
    // was touched.
    const std::array<uint8_t, 11> expected = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(game->controlOptions.switches, expected);
    EXPECT_EQ(game->controlOptions.flags & Game::Kv::SControlOptions::kKillCamera, 0);

    // Shown again, the page reads them back.
    game->controlOptions.switches[10] = 1;
    // Going back to the settings and in again makes the page show itself anew. It must then pick
    // up switch 10, which was set behind its back, and drop the highlight of 7.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3213));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3216));
    for (size_t i = 0; i < page.switches.size(); ++i)
        EXPECT_EQ(page.switches[i]->HasFlag(WF_SELECTED), i == 3 || i == 10) << i;
    EXPECT_FALSE(page.elements.Element(0)->HasFlag(WF_SELECTED));
}

// ---- the savegame lists -----------------------------------------------------------

TEST_F(OptionsWindowTest, SevenSavegamesInLoadModeMakeTwoPositionsTheSecondWithOneRow)
{
    // Slots 20 to 26, the third with key 2. The load list must count it like the others, as it
    // does not choose by key.
    std::vector<SToolRegisterEntry> entries;
    for (int32_t i = 0; i < 7; ++i)
        entries.push_back(Entry(20 + i, i == 2 ? 2 : 0, 5, uint8_t(1 + i)));
    ASSERT_NO_FATAL_FAILURE(StartGame(entries, 30));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    COptionsLoadingWindow& list = List(*options, COptionsWindow::kLoadPage);
    ASSERT_TRUE(list.IsVisible());
    const std::vector<int32_t> all = RegisterSlots();
    ASSERT_EQ(all.size(), 7u);

    // The list has six rows, so seven savegames need two positions. The slider gets one division
    // for each position.
    EXPECT_EQ(list.GetPositionCount(), 2);
    ASSERT_NE(list.GetSlider(), nullptr);
    EXPECT_EQ(list.GetSlider()->divisions, 2);
    EXPECT_EQ(list.GetSlider()->selected, 0);
    EXPECT_EQ(ShownSlots(list), std::vector<int32_t>(all.begin(), all.begin() + 6));
    EXPECT_TRUE(list.GetScroll().elements.Element(0)->HasFlag(WF_DISABLED)) << "up at the top";
    EXPECT_FALSE(list.GetScroll().elements.Element(1)->HasFlag(WF_DISABLED));

    // 587 scrolls down by one position, and 588 up. A position is a full set of six rows, so
    // position 1 starts at the seventh savegame and not at the second.
    ASSERT_NO_FATAL_FAILURE(Press(options, 587));
    EXPECT_EQ(list.GetScroll().position, 1);
    EXPECT_EQ(list.GetSlider()->selected, 1);
    EXPECT_EQ(ShownSlots(list), std::vector<int32_t>{all[6]});
    for (int32_t i = 1; i < 6; ++i)
        EXPECT_FALSE(list.GetItem(i)->IsVisible()) << i;
    EXPECT_TRUE(list.GetScroll().elements.Element(1)->HasFlag(WF_DISABLED)) << "down at the bottom";

    // The slider's first division jumps back.
    ClickDivision(*list.GetSlider(), 0);
    // The slider and the two buttons have to move the same position; this time it was changed
    // through the slider.
    EXPECT_EQ(list.GetScroll().position, 0);
    EXPECT_EQ(ShownSlots(list).size(), 6u);
}

TEST_F(OptionsWindowTest, TheSaveListOffersTheNewItemAndOrdinarySavesOnlyNeverAnotherKey)
{
    std::vector<SToolRegisterEntry> entries;
    for (int32_t i = 0; i < 6; ++i)
        entries.push_back(Entry(i + 1, 0, 6, uint8_t(1 + i)));
    // The one entry with another key, dated after the rest. It must stay out of the save list
    // wherever the register sorts it.
    entries.push_back(Entry(9, 2, 6, 20));
    ASSERT_NO_FATAL_FAILURE(StartGame(entries, 10));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3202));
    COptionsLoadingWindow& list = List(*options, COptionsWindow::kSavePage);
    ASSERT_TRUE(list.IsVisible());
    std::vector<int32_t> ordinary;
    // Builds the expected rows from the register's own order with slot 9 left out, so the test
    // does not depend on how the register sorts.
    for (int32_t slot : RegisterSlots())
        if (slot != 9)
            ordinary.push_back(slot);
    ASSERT_EQ(ordinary.size(), 6u);

    // The new item takes a row of its own: with six ordinary savegames that makes seven rows and
    // two positions.
    EXPECT_EQ(list.GetPositionCount(), 2);
    // The new item comes first and leaves five rows for savegames on the first position; the sixth
    // moves to the second.
    std::vector<int32_t> first = {COptionsLoadingWindow::kNewSavegameSlot};
    first.insert(first.end(), ordinary.begin(), ordinary.begin() + 5);
    EXPECT_EQ(ShownSlots(list), first);
    // The new item shows its type text and frame only.
    const COptionsLoadingItemWindow& fresh = *list.GetItem(0);
    EXPECT_EQ(fresh.elements.Element(COptionsLoadingItemWindow::kType)->text, desktop->GetText(CDesktop::kMainText, 41));
    EXPECT_FALSE(fresh.elements.Element(COptionsLoadingItemWindow::kDate)->IsVisible());
    EXPECT_TRUE(fresh.elements.Element(COptionsLoadingItemWindow::kFrame)->IsVisible());
    // The save list's own title and button texts; the delete button hidden.
    EXPECT_EQ(list.elements.Element(COptionsLoadingWindow::kTitle)->text, desktop->GetText(CDesktop::kMainText, 42));
    EXPECT_EQ(list.elements.Element(COptionsLoadingWindow::kButtonLoad)->text,
              desktop->GetText(CDesktop::kMainText, 43));
    EXPECT_FALSE(list.elements.Element(COptionsLoadingWindow::kButtonDelete)->IsVisible());

    // Both lists have a scroll button with this command. The page that is not shown is hidden, so
    // the press reaches the right one.
    ASSERT_NO_FATAL_FAILURE(Press(options, 587));
    EXPECT_EQ(ShownSlots(list), std::vector<int32_t>{ordinary[5]});

    // The load list shows all seven with their kind.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3213));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    COptionsLoadingWindow& load = List(*options, COptionsWindow::kLoadPage);
    EXPECT_EQ(load.GetPositionCount(), 2);
    EXPECT_NE(load.elements.Element(COptionsLoadingWindow::kTitle)->text, desktop->GetText(CDesktop::kMainText, 42));
    // Collects the slots of both positions in a set, so seven different slots must have been
    // shown, slot 9 with its other key among them.
    std::set<int32_t> seen;
    for (int32_t slot : ShownSlots(load))
        seen.insert(slot);
    ASSERT_NO_FATAL_FAILURE(Press(options, 587));
    for (int32_t slot : ShownSlots(load))
        seen.insert(slot);
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.count(9), 1u);
}

TEST_F(OptionsWindowTest, ASelectedRowKeepsItsMarkWhenScrolledAwayAndBack)
{
    // Eight savegames give a second position with two rows, so the list can be scrolled away from
    // the chosen one.
    std::vector<SToolRegisterEntry> entries;
    for (int32_t i = 0; i < 8; ++i)
        entries.push_back(Entry(i, 0, 7, uint8_t(1 + i)));
    ASSERT_NO_FATAL_FAILURE(StartGame(entries, 8));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    COptionsLoadingWindow& list = List(*options, COptionsWindow::kLoadPage);
    // The slot in the fourth row, taken from the list itself because the order of the rows is the
    // register's.
    const int32_t chosen = ShownSlots(list)[3];
    EXPECT_EQ(MarkedCount(list), 0);
    // With nothing chosen there is nothing to load, so the button starts disabled. Choosing a row
    // enables both load and delete.
    EXPECT_TRUE(list.elements.Element(COptionsLoadingWindow::kButtonLoad)->HasFlag(WF_DISABLED));

    ASSERT_NO_FATAL_FAILURE(Press(&list, 3225, chosen));
    EXPECT_EQ(list.GetSelectedSlot(), chosen);
    EXPECT_TRUE(Marked(*list.GetItem(3)));
    EXPECT_EQ(MarkedCount(list), 1);
    EXPECT_FALSE(list.elements.Element(COptionsLoadingWindow::kButtonLoad)->HasFlag(WF_DISABLED));
    EXPECT_FALSE(list.elements.Element(COptionsLoadingWindow::kButtonDelete)->HasFlag(WF_DISABLED));

    // The same row windows serve each position, so the mark has to follow the slot and not the
    // row. The choice itself is kept while its savegame is out of view.
    ASSERT_NO_FATAL_FAILURE(Press(options, 587));
    EXPECT_EQ(MarkedCount(list), 0) << "the rows of position 1 are not the chosen one";
    ASSERT_NO_FATAL_FAILURE(Press(options, 588));
    EXPECT_TRUE(Marked(*list.GetItem(3)));
    EXPECT_EQ(MarkedCount(list), 1);

    // Shown again, the list forgets the choice.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3213));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    // A choice kept from an earlier visit could be loaded or deleted unseen, so showing the list
    // again resets it to kNoSlot.
    EXPECT_EQ(list.GetSelectedSlot(), COptionsLoadingWindow::kNoSlot);
    EXPECT_EQ(MarkedCount(list), 0);
}

TEST_F(OptionsWindowTest, TheDateShowsTheMonthFirstInLanguageZeroAndTheDayFirstOtherwise)
{
    // The 14th of March: day and month tell apart.
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(3, 0, 3, 14, 1234567)}, 4));
    struct SCase {
        int32_t language;
        const char* date;
    };
    // Language 0 puts the month first; the other two cases expect the same text with the day
    // first.
    const SCase cases[] = {{0, "03/14/2026 09:05"}, {2, "14/03/2026 09:05"}, {1, "14/03/2026 09:05"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the windows are built again. The old desktop is destroyed
        // first, and Build then renews options and host, which pointed into it.
        CBaseSystemInfo::GetInstance().SetLanguageIndex(c.language);
        desktop.reset();
        ASSERT_NO_FATAL_FAILURE(Build());
        ASSERT_NO_FATAL_FAILURE(OpenInGame());
        ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
        const COptionsLoadingItemWindow& item = *List(*options, COptionsWindow::kLoadPage).GetItem(0);
        const std::string date = Narrow(item.elements.Element(COptionsLoadingItemWindow::kDate)->text);
        // The first 16 characters hold the date and the time; anything the text shows after them
        // is not compared.
        EXPECT_EQ(date.substr(0, 16), c.date);
        // The entry's game day: 10 plus slot 3.
        EXPECT_EQ(Narrow(item.elements.Element(COptionsLoadingItemWindow::kDay)->text), "13");
        EXPECT_EQ(Narrow(item.elements.Element(COptionsLoadingItemWindow::kProgress)->text), "42%");
        EXPECT_EQ(Narrow(item.elements.Element(COptionsLoadingItemWindow::kMercsHired)->text), "3");
        EXPECT_EQ(Narrow(item.elements.Element(COptionsLoadingItemWindow::kMercsDead)->text), "1");
        EXPECT_EQ(item.elements.Element(COptionsLoadingItemWindow::kType)->text,
                  desktop->GetText(CDesktop::kMainText, 33));
        // The balance grouped by the language's separator.
        const std::string balance = Narrow(item.elements.Element(COptionsLoadingItemWindow::kBalance)->text);
        // 1234567 has seven digits and two separators, nine characters in all. The test checks the
        // first digit and the last group and leaves the separator open, as it depends on the
        // language.
        EXPECT_EQ(balance.size(), 9u) << balance;
        EXPECT_EQ(balance.substr(0, 1), "1");
        EXPECT_EQ(balance.substr(6), "567");
    }
}

TEST_F(OptionsWindowTest, TheKindOfASaveShowsItsKeysText)
{
    // Keys 0, 1, 2 and 7 in slots 1 to 4. The dates do not follow the slots, so the test must not
    // expect the rows in the order written here.
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(1, 0, 1, 3), Entry(2, 1, 1, 2), Entry(3, 2, 1, 1), Entry(4, 7, 1, 4)}, 5));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    const COptionsLoadingWindow& list = List(*options, COptionsWindow::kLoadPage);
    // Key 0 shows text 33, key 1 text 31 and key 2 text 32. Key 7 shows 32 as well, so a key above
    // 2 is treated like 2.
    const std::map<int32_t, uint32_t> textOfSlot = {{1, 33}, {2, 31}, {3, 32}, {4, 32}};
    const std::vector<int32_t> slots = ShownSlots(list);
    ASSERT_EQ(slots.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(slots[size_t(i)]);
        // Looks the expected text up by the slot the row shows, which keeps the check independent
        // of the sorting.
        EXPECT_EQ(list.GetItem(i)->elements.Element(COptionsLoadingItemWindow::kType)->text,
                  desktop->GetText(CDesktop::kMainText, textOfSlot.at(slots[size_t(i)])));
    }
}

// ---- flows ------------------------------------------------------------------------

TEST_F(OptionsWindowTest, TheNewSavegameItemSavesAtOnceAndTheRegisterEntersItOnceTheFileIsWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(1, 0, 2, 2), Entry(2, 0, 2, 3)}, 3));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3202));
    COptionsLoadingWindow& list = List(*options, COptionsWindow::kSavePage);
    // Choosing the item only marks it; the save begins with the list's main button, 3227, below.
    ASSERT_NO_FATAL_FAILURE(Press(&list, 3225, COptionsLoadingWindow::kNewSavegameSlot));
    EXPECT_TRUE(Marked(*list.GetItem(0)));
    EXPECT_EQ(rules->GetSavegames().GetEntries().size(), 2u) << "choosing the item makes no entry";
    ASSERT_NO_FATAL_FAILURE(Press(&list, 3227));

    // The log gives key 0 and slot -1, which leaves the choice of the slot to the register. It
    // takes the next slot, 3, as given to StartGame.
    EXPECT_EQ(saving.log, std::vector<std::string>{"save 0 -1"}) << "no question, the register chooses the slot";
    EXPECT_EQ(saving.written, 3);
    EXPECT_EQ(RegisterSlots().size(), 3u);
    EXPECT_TRUE(std::filesystem::is_regular_file(userFolder + SavegameName(3)));
    EXPECT_NE(desktop->GetOpenOverlay(), options) << "the desktop closed the window to save";
    // Checks from the quit question to the last page, so no question may be left standing when the
    // window closes.
    for (uint32_t page = COptionsWindow::kQuitQuestion; page < COptionsWindow::kPageCount; ++page)
        EXPECT_FALSE(options->GetPage(page)->IsVisible()) << page;
}

TEST_F(OptionsWindowTest, ASaveThatCannotBeWrittenLeavesTheRegisterAsItWas)
{
    // The next slot is 3, so the new save is bound for savegame0003.dat, whose temporary name is
    // blocked below.
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(1, 0, 2, 2), Entry(2, 0, 2, 3)}, 3));
    // The savegame's place is taken by a folder that its file cannot replace.
    std::filesystem::create_directories(userFolder + SavegameName(3) + ".tmp/inside");
    // The file's bytes and the list of slots are both taken before the attempt, so that a change
    // either on disk or in memory shows.
    const std::vector<uint8_t> registerBefore = TestReadDiskFile(userFolder + "register.dat");
    const std::vector<int32_t> slotsBefore = RegisterSlots();
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3202));
    COptionsLoadingWindow& list = List(*options, COptionsWindow::kSavePage);
    ASSERT_NO_FATAL_FAILURE(Press(&list, 3225, COptionsLoadingWindow::kNewSavegameSlot));
    ASSERT_NO_FATAL_FAILURE(Press(&list, 3227));

    EXPECT_EQ(saving.log, std::vector<std::string>{"save 0 -1"});
    // The request did reach the rules, as the log shows, and the write itself failed.
    EXPECT_EQ(saving.written, -1);
    EXPECT_EQ(RegisterSlots(), slotsBefore);
    // A failed save must not use up its slot; the next attempt gets 3 again.
    EXPECT_EQ(rules->GetSavegames().GetNextSlot(), 3u);
    EXPECT_EQ(TestReadDiskFile(userFolder + "register.dat"), registerBefore);
    EXPECT_FALSE(std::filesystem::exists(userFolder + SavegameName(3)));
}

TEST_F(OptionsWindowTest, LoadAndDeleteWithNothingSelectedPassNothingUpAndAskNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(1, 0, 2, 2), Entry(2, 0, 2, 3)}, 3));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    struct SCase {
        uint32_t page;
        uint32_t opener;
        uint32_t key;
    };
    // Both keys in both lists. The opener is the game menu's command that shows the list.
    const SCase cases[] = {{COptionsWindow::kLoadPage, 3201, kEnterKey},
                           {COptionsWindow::kLoadPage, 3201, kDeleteKey},
                           {COptionsWindow::kSavePage, 3202, kEnterKey},
                           {COptionsWindow::kSavePage, 3202, kDeleteKey}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " key " << c.key);
        options->ShowPage(COptionsWindow::kGameMenuPage, 0);
        ASSERT_NO_FATAL_FAILURE(Press(options, c.opener));
        COptionsLoadingWindow& list = List(*options, c.page);
        // Each list is shown anew and so has no choice. Without this the keys below could act on a
        // savegame.
        ASSERT_EQ(list.GetSelectedSlot(), COptionsLoadingWindow::kNoSlot);
        Key(c.key);
        EXPECT_EQ(options->GetCurrentPage(), c.page) << "no question";
        // Nothing was passed to the client, and the register still holds both entries.
        EXPECT_TRUE(saving.log.empty());
        EXPECT_EQ(RegisterSlots().size(), 2u);
    }
    // With a row chosen, Enter asks to load it.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3213));
    // The last case ended in the save list, and back led to the game menu, from where the load
    // list is opened for the positive case.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    const int32_t slot = RegisterSlots()[1];
    ASSERT_NO_FATAL_FAILURE(Press(options, 3225, slot));
    Key(kEnterKey);
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kLoadQuestion));
    // The question carries the chosen slot as its parameter, which is how the answer yes knows
    // what to load.
    EXPECT_EQ(options->GetPage(COptionsWindow::kLoadQuestion)->parameter, uint32_t(slot));
}

TEST_F(OptionsWindowTest, DeletingAskedAndConfirmedRemovesFileAndEntryAndShowsTheLoadListAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(5, 0, 4, 1), Entry(6, 0, 4, 2), Entry(7, 0, 4, 3)}, 8));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3225, 6));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3226));
    auto& question =
        *dynamic_cast<Client::Interface::COptionsConfirmWindow*>(options->GetPage(COptionsWindow::kDeleteQuestion));
    ASSERT_TRUE(question.IsVisible());
    // The slot chosen in the list is handed to the question and acted on only when 3234, yes, is
    // pressed; 3235 is no.
    EXPECT_EQ(question.parameter, 6u);
    EXPECT_EQ(question.elements.Element(0)->text, desktop->GetText(CDesktop::kMainText, 16));

    // No: back to the list, nothing deleted.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3235));
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kLoadPage));
    EXPECT_EQ(RegisterSlots().size(), 3u);

    // The row has to be chosen again, as the list forgot its choice when it was shown after the
    // no.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3225, 6));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3226));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3234));
    // The file of slot 6 and its entry must go together. The file of slot 5 is checked too, so
    // that deleting more than was asked would be noticed.
    EXPECT_FALSE(std::filesystem::exists(userFolder + SavegameName(6)));
    EXPECT_TRUE(std::filesystem::exists(userFolder + SavegameName(5)));
    const std::vector<int32_t> left = RegisterSlots();
    // Compared as sets, because the order of the entries is not the point here.
    EXPECT_EQ(std::set<int32_t>(left.begin(), left.end()), (std::set<int32_t>{5, 7}));
    COptionsLoadingWindow& list = List(*options, COptionsWindow::kLoadPage);
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kLoadPage));
    // The list comes back without the deleted slot as its parameter and without a choice, so
    // nothing refers to a savegame that is gone.
    EXPECT_EQ(list.parameter, 0u);
    const std::vector<int32_t> shown = ShownSlots(list);
    EXPECT_EQ(std::set<int32_t>(shown.begin(), shown.end()), (std::set<int32_t>{5, 7}));
    EXPECT_EQ(list.GetSelectedSlot(), COptionsLoadingWindow::kNoSlot);
}

TEST_F(OptionsWindowTest, LoadingAndOverwritingAskFirstAndPassTheChosenSlotToTheDesktop)
{
    ASSERT_NO_FATAL_FAILURE(StartGame({Entry(5, 0, 4, 1), Entry(6, 0, 4, 2)}, 7));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3201));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3225, 5));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3227));
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kLoadQuestion));
    auto* question = dynamic_cast<Client::Interface::COptionsConfirmWindow*>(options->GetPage(COptionsWindow::kLoadQuestion));
    EXPECT_EQ(question->elements.Element(0)->text, desktop->GetText(CDesktop::kMainText, 17));
    // Pressing load only asks; the client hears of it after the yes.
    EXPECT_TRUE(saving.log.empty());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3234));
    EXPECT_EQ(saving.log, std::vector<std::string>{"load 5"});

    // Opens the options again from the strategic map, as the confirmed load ended the first visit.
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3202));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3225, 6));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3227));
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kOverwriteQuestion));
    question = dynamic_cast<Client::Interface::COptionsConfirmWindow*>(options->GetPage(COptionsWindow::kOverwriteQuestion));
    EXPECT_EQ(question->elements.Element(0)->text, desktop->GetText(CDesktop::kMainText, 19));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3235));
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kSavePage));
    // After the no the save list has no choice, so slot 6 is chosen a second time before the yes.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3225, 6));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3227));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3234));
    // The log runs on from the first half of the test. One save line for slot 6 shows that the
    // question answered with no passed nothing on.
    EXPECT_EQ(saving.log, (std::vector<std::string>{"load 5", "save 0 6"}));
    // The chosen slot is kept, unlike with the new item, where the register picks one.
    EXPECT_EQ(saving.written, 6);
    EXPECT_EQ(RegisterSlots().size(), 2u) << "overwritten in place";
}

TEST_F(OptionsWindowTest, QuittingInTheGameAndTheTutorialQuestionInTheMenuReachTheDesktopsCommands)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(OpenInGame());
    ASSERT_NO_FATAL_FAILURE(Press(options, 3206));
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kQuitQuestion));
    // No: back to the game menu.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3235));
    EXPECT_EQ(options->GetCurrentPage(), uint32_t(COptionsWindow::kGameMenuPage));
    ASSERT_NO_FATAL_FAILURE(Press(options, 3206));
    // The yes is passed on to the desktop, which switches to the main menu and leaves no overlay
    // open.
    ASSERT_NO_FATAL_FAILURE(Press(options, 3234));
    EXPECT_EQ(desktop->GetCurrentModule(), uint32_t(CDesktop::kMainMenu)) << "the desktop's 3206";
    EXPECT_EQ(desktop->GetOpenOverlay(), nullptr);

    // The menu's tutorial question: its title, no closes, yes starts it.
    ASSERT_NO_FATAL_FAILURE(OpenInMenu(CMenuHost::kTutorialCommand));
    // From here on the presses go to the menu's own window. The game's overlay is closed and could
    // not take them.
    COptionsWindow& menu = *host->options;
    auto& question =
        *dynamic_cast<Client::Interface::COptionsConfirmWindow*>(menu.GetPage(COptionsWindow::kTutorialQuestion));
    ASSERT_TRUE(question.IsVisible());
    EXPECT_EQ(question.elements.Element(0)->text, desktop->GetText(CDesktop::kMainText, 15));
    ASSERT_NO_FATAL_FAILURE(Press(&menu, 3235));
    SettleOverlay();
    EXPECT_FALSE(menu.IsVisible());
    // Neither quitting nor the declined tutorial may have reached the client, so the log is still
    // empty.
    EXPECT_TRUE(saving.log.empty());

    ASSERT_NO_FATAL_FAILURE(OpenInMenu(CMenuHost::kTutorialCommand));
    ASSERT_NO_FATAL_FAILURE(Press(&menu, 3234));
    // The yes enters the tutorial's level, sets the rules to new-game mode and brings up the
    // tactical module.
    EXPECT_EQ(saving.log, std::vector<std::string>{"enter tutorial.lvl 0"}) << "the desktop's 3210";
    EXPECT_TRUE(rules->IsNewGameMode());
    EXPECT_EQ(desktop->GetCurrentModule(), uint32_t(CDesktop::kCombatHUD));
}

}  // namespace
