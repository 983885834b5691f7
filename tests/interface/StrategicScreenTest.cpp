// The strategic map screen (module 0) on the game desktop: the demo data
// set's template set, texts and world, input scripted at the input service,
// every command sent by clicking its element or pressing its hot key, the
// world's rules doing the work and the narrator on a device-less mixer.
#include "tests/interface/DesktopTestSupport.h"
#include "tests/interface/InventoryTestSupport.h"

#include "game/AudioManager.h"
#include "game/ItemDescriptionSets.h"
#include "interface/EventLog.h"
#include "interface/PlayerCharacter.h"
#include "interface/StrategicMap.h"
#include "interface/StrategicMapObjects.h"
#include "interface/StrategicMapSatellite.h"
#include "interface/StrategicMapSquads.h"
#include "logic/System.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "sound/SndObjects.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataWorldContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Client::Interface::CDesktop;
using Client::Interface::CEventLog;
using Client::Interface::CStrategicMap;
using Client::Interface::CStrategicMapObjectWindow;
using Client::Interface::CStrategicMapSatellite;
using Client::Interface::CStrategicMapWindow;
using Client::Interface::GameWindowCreators;
using Logic::Kv::CWorldObject;
using Logic::Kv::CWorldObjectPlayerSquad;

// These are indices into the input service's keyDown array, not character codes. The digit keys
// have no names here: the tests use 1, 2, 3 and 9 as plain indices, and digit n stands for squad n
// - 1.
constexpr uint32_t kKeyW = 32, kKeyA = 10, kKeyUp = 78, kKeyDown = 79, kKeyLeft = 80, kEscape = 48, kLeftShift = 77;
constexpr uint32_t kMinusKey = 63, kPadPlusKey = 94, kSheetKey = 18;

// The narrator's lines of the demo set under the data folder, written once.
void WriteNarratorLines(const dtest::CDemoFolder& folder)
{
    // The demo folder is shared by the tests of the process, so one writing is enough. The flag
    // goes up before the messages are built, which means a failed build is reported by the first
    // test that gets here and is not tried again by the later ones.
    static bool written = false;
    if (written)
        return;
    written = true;
    Tools::Demo::CDemoSet set;
    // A failed ASSERT leaves just this helper, so nothing is written from an incomplete set, while
    // SetUp itself carries on with the next statement.
    ASSERT_TRUE(Tools::Demo::AddNarratorMessages(set));
    for (const Tools::Demo::SDemoFile& file : set.Files())
        folder.Write(file.path, file.bytes);
}

// Shared fixture of the tests below. It joins a real game world to a desktop whose strategic map
// is the game's own, and offers helpers in three groups: arranging squads, running frames with
// scripted input, and reading back what the windows show. Tests start without a campaign and call
// StartCampaign and Show themselves, because several of them check what happens before or without
// one of the two.
class StrategicScreenTest : public dtest::DesktopTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the lines below use members it provides, such as the data
        // folder and the input service.
        DesktopTest::SetUp();
        // The narrator reaches the sound service as the engine's singleton.
        SndSetMainMaker(kSndMainFMODEx,
                        [](HWND) -> CSndMain* { return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT); });
        // This has to follow SndSetMainMaker, as the key given here picks the maker registered
        // above. The output type mixes without a device and not in real time, so the tests need no
        // sound hardware.
        SndCreateMain(kSndMainFMODEx, nullptr);
        WriteNarratorLines(dtest::DemoFolder());
        userFolder = dtest::DemoFolder().root + "/user/";
        std::filesystem::create_directories(userFolder + "saves");
        // By now the narrator's files are on disk and the sound service exists, so the game system
        // finds both whenever it first asks for them.
        game = std::make_unique<Game::Kv::CSystem>(dataFolder, userFolder, nullptr, nullptr);
        game->CreateWorld(0);
        // Two windows are taken from the game's own creators: the strategic map module and the
        // character overlay. Other modules and overlays stay as Creators({}, {}) gives them, so a
        // test that switches to the main menu does not get the game's own window from here.
        Client::Interface::SDesktopCreators creators = Creators({}, {});
        creators.modules[CDesktop::kStrategicMap] = GameWindowCreators().modules[CDesktop::kStrategicMap];
        creators.overlays[CDesktop::kCharacter] = GameWindowCreators().overlays[CDesktop::kCharacter];
        MakeDesktop(creators);
        // The cast gives null if the creator made some other type, and the assertion then stops
        // before the window and satellite pointers are read through it. Those two pointers are
        // borrowed from the module, and the fixture deletes neither.
        module = dynamic_cast<CStrategicMap*>(desktop->GetModule(CDesktop::kStrategicMap));
        ASSERT_NE(module, nullptr);
        window = module->GetWindow();
        map = window->GetSatellite();
        // Parks the pointer near the bottom of the 1280 by 1024 screen. ClickMarker brings it back
        // to the same spot, so frames without a click start from a known position.
        input->Pointer(640, 1000);
    }
    void TearDown() override
    {
        // The sound service is deleted last, so that whatever the base's teardown still releases
        // can reach the singleton. SetUp makes a new one for the next test.
        DesktopTest::TearDown();
        delete CSndMain::GetInstance();
    }

    // Asked from the game at each call and not kept in a member, so that a test does not go on
    // using a reference taken before StartNewGame.
    Logic::Kv::CWorld& World() const { return *game->GetKvLogicSystem()->GetWorld(); }
    Logic::Kv::CWorldTroopManager& Troops() const { return World().GetTroopManager(); }

    // A new campaign, its start kit deployed as squad 0 of four at (1067, 1786).
    void StartCampaign()
    {
        game->StartNewGame(0);
        // The player squad comes from this step and not from StartNewGame: a test below starts a
        // game without deploying and finds the squad list empty.
        World().StartDeployment2();
    }

    // The last members of squad 0 moved into a new squad at the position.
    CWorldObjectPlayerSquad& SplitOff(int32_t members, const CMatVector2& position)
    {
        // Members are taken from the back, so the leading members of squad 0 keep their places.
        // The count must not exceed what squad 0 holds, because back() on an empty list is
        // undefined; with the start kit's four, the tests move two at most.
        CWorldObjectPlayerSquad& first = *Troops().GetPlayerSquad(0);
        CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
        for (int32_t i = 0; i < members; ++i) {
            Logic::Kv::CWorldObjectPlayer* member = first.GetMembers().back();
            // The pointer is fetched before the removal, which changes what back() returns, and
            // the member leaves the old squad before joining the new one, so it is not listed in
            // two squads at once.
            first.RemovePlayer(*member);
            squad.AddPlayer(*member);
        }
        squad.SetPosition(position);
        return squad;
    }

    // Switching to the module is also what makes it frame the squads, so a test must place them
    // before this call.
    void Show() { desktop->SwitchModule(CDesktop::kStrategicMap, false); }

    // The view's camera at once where it is aimed.
    void Settle()
    {
        // SetZoom and SetCentre just set targets that the view then moves towards. Copying the
        // targets skips that movement, and the offset comes last because it is computed from the
        // zoom and centre just set.
        map->zoom = map->targetZoom;
        map->centre = map->targetCentre;
        map->viewOffset = map->ComputeViewOffset(map->centre, map->zoom);
    }

    // One frame with drawing, which lays the markers out.
    void Step(float dt = 0.05f)
    {
        // Input is updated before the desktop, so that keys and pointer set by the test count in
        // this same frame. Drawing follows the update, so the marker rectangles a test reads
        // afterwards belong to the state just reached.
        input->Update();
        desktop->Update(dt);
        desktop->Display().BeginFrame();
        desktop->Render(1280.0f, 1024.0f);
    }

    // A key pressed in one frame and let go in the next.
    void Press(uint32_t key)
    {
        // The first frame serves commands that act as a key goes down, the second those that act
        // as it goes up, as Escape does on the map. The third gives the windows a frame to show
        // the outcome.
        input->keyDown[key] = true;
        Frame();
        input->keyDown[key] = false;
        Frame();
        Frame();
    }

    CUIWindowElement* Element(uint32_t slot) const { return window->elements.Element(slot); }
    // A slot without an element counts as not lit, so a missing button fails the comparison in the
    // test and does not crash it.
    bool Lit(uint32_t slot) const { return Element(slot) != nullptr && Element(slot)->HasFlag(WF_SELECTED); }
    // Walks the slots from kPause to kFastest, which relies on the time buttons having consecutive
    // numbers. The whole list is returned so that a comparison with a single slot also proves that
    // no second button is lit.
    std::vector<uint32_t> LitTimeButtons() const
    {
        std::vector<uint32_t> lit;
        for (uint32_t slot = CStrategicMapWindow::kPause; slot <= CStrategicMapWindow::kFastest; ++slot)
            if (Lit(slot))
                lit.push_back(slot);
        return lit;
    }
    // The click, then a frame in which the window shows the outcome.
    void ClickSlot(uint32_t slot)
    {
        // A missing element ends this helper but not the calling test, which goes on to its own
        // checks with the failure already recorded.
        ASSERT_NE(Element(slot), nullptr);
        Click(Element(slot)->rect);
        Frame();
    }

    CStrategicMapObjectWindow* Marker(int32_t kind, int32_t id) const
    {
        // The object windows are reused, so one marked kFree is skipped whatever kind and id it
        // still holds. Kind and id are matched as a pair, and hidden markers do not count. The
        // result is null until a drawn frame has laid the object's marker out.
        for (CStrategicMapObjectWindow* marker : map->GetObjectLayer().ObjectWindows())
            if (marker->marker != CStrategicMapObjectWindow::kFree && marker->objectKind == kind &&
                marker->objectId == id && marker->IsVisible())
                return marker;
        return nullptr;
    }

    std::u16string Main(uint32_t id) const { return desktop->GetText(CDesktop::kMainText, id); }
    std::u16string TimeText() const
    {
        auto* text = dynamic_cast<CUIWindowTextView*>(Element(CStrategicMapWindow::kTimeText));
        // The text "(none)" matches none of the expected values, so a missing or differently typed
        // element shows up as a plain mismatch.
        return text != nullptr ? text->text : u"(none)";
    }

    int CountSound(int32_t sound) const
    {
        // Counts from the last time the test cleared desktop->sounds, so the list has to be
        // cleared just before the action that is measured.
        return int(std::count(desktop->sounds.begin(), desktop->sounds.end(), sound));
    }

    std::string userFolder;
    CStrategicMap* module = nullptr;
    CStrategicMapWindow* window = nullptr;
    CStrategicMapSatellite* map = nullptr;
};

TEST_F(StrategicScreenTest, ShowingTheModuleFramesTheSquadsWithAtLeast500Units)
{
    StartCampaign();
    Show();
    EXPECT_TRUE(window->IsVisible());
    // 2880 / 500 = 5.76, clamped to the view's largest zoom.
    EXPECT_FLOAT_EQ(map->targetZoom, 5.0f);
    EXPECT_NEAR(map->targetCentre.x, 1067.0f, 0.5f);
    EXPECT_NEAR(map->targetCentre.y, 1786.0f, 0.5f);

    // Two squads 600 apart across and 200 down: 900 wide, centred between.
    desktop->SwitchModule(CDesktop::kMainMenu, false);
    // The first position is taken before the split, and the second is read back after SplitOff, so
    // the expected values rest on where the squads really stand and not on the coordinates asked
    // for.
    const CMatVector2 first = Troops().GetPlayerSquad(0)->GetPosition();
    CWorldObjectPlayerSquad& second = SplitOff(2, CMatVector2(first.x + 600.0f, first.y + 200.0f));
    const CMatVector2 placed = second.GetPosition();
    // Framing happens as the module is shown. Having left for the main menu is what makes this
    // second Show measure the squads again.
    Show();
    // The longer side with half as much again sets the zoom. With offsets of 600 and 200 that is
    // 1.5 * 600 = 900, and 2880 / 900 = 3.2, which lies below the limit of 5 and is therefore not
    // clamped.
    EXPECT_NEAR(map->targetZoom, 2880.0f / (1.5f * std::max(std::fabs(placed.x - first.x),
                                                              std::fabs(placed.y - first.y))),
                1e-3f);
    EXPECT_NEAR(map->targetCentre.x, (first.x + placed.x) / 2.0f, 0.5f);
    EXPECT_NEAR(map->targetCentre.y, (first.y + placed.y) / 2.0f, 0.5f);
}

TEST_F(StrategicScreenTest, SquadsWithoutMembersCentreOnTheOriginAndNoSquadLeavesTheView)
{
    // No squad at all: the view as it was built.
    game->StartNewGame(0);
    ASSERT_TRUE(Troops().GetPlayerSquads().empty());
    // Zoom 3 and centre (700, 900) are values that framing would not produce by itself, so finding
    // them again after Show proves that the view was left alone.
    map->SetZoom(3.0f);
    map->SetCentre(CMatVector2(700.0f, 900.0f));
    Show();
    EXPECT_FLOAT_EQ(map->targetZoom, 3.0f);
    EXPECT_FLOAT_EQ(map->targetCentre.x, 700.0f);
    EXPECT_FLOAT_EQ(map->targetCentre.y, 900.0f);

    // A squad without members: the box stays at +-1 000 000.
    desktop->SwitchModule(CDesktop::kMainMenu, false);
    // The squad exists but has nobody in it, so its position (1200, 1300) does not enter the box.
    // The untouched corners cancel out to a centre of 0 on both axes, and the zoom ends at the
    // view's lower limit.
    Troops().GetFreePlayerSquad().SetPosition(CMatVector2(1200.0f, 1300.0f));
    Show();
    EXPECT_FLOAT_EQ(map->targetZoom, map->minZoom);
    EXPECT_FLOAT_EQ(map->targetCentre.x, 0.0f);
    EXPECT_FLOAT_EQ(map->targetCentre.y, 0.0f);
}

TEST_F(StrategicScreenTest, ADigitKeySelectsThatSquadAndOnlyTheFirstDigitOfAFrameCounts)
{
    StartCampaign();
    SplitOff(1, CMatVector2(1300.0f, 1500.0f));
    SplitOff(1, CMatVector2(1500.0f, 1300.0f));
    ASSERT_EQ(Troops().GetPlayerSquads().size(), 3u);
    Show();
    Frame();
    // Drops whatever was played while showing the module, so that the single select sound counted
    // below belongs to the digit key.
    desktop->sounds.clear();

    // Key 3 stands for the third squad, which has index 2.
    input->keyDown[3] = true;
    Frame();
    input->keyDown[3] = false;
    Frame();
    ASSERT_NE(map->selected, nullptr);
    // The map, the squad window and the squad list each hold a notion of the selected squad. The
    // checks make sure that one key press brings them to the same one.
    EXPECT_EQ(map->selected, Troops().GetPlayerSquad(2));
    EXPECT_TRUE(window->GetSquadWindow()->IsVisible());
    EXPECT_EQ(window->GetSquadWindow()->GetSquad(), Troops().GetPlayerSquad(2));
    EXPECT_EQ(window->GetSquadList()->GetSelectedSquad(), Troops().GetPlayerSquad(2));
    EXPECT_EQ(CountSound(CStrategicMapWindow::kSelectSound), 1);

    // Both digits go down in the same frame and the lower one wins, so squad 0 is selected. Key 2
    // then stays down while 1 is let go: a digit counts in the frame it goes down, so the held key
    // does not take over in the next frame.
    input->keyDown[1] = input->keyDown[2] = true;
    Frame();
    EXPECT_EQ(map->selected, Troops().GetPlayerSquad(0));
    input->keyDown[1] = false;
    Frame();
    EXPECT_EQ(map->selected, Troops().GetPlayerSquad(0)) << "2 held, not pressed again";
    input->keyDown[2] = false;

    // A digit without a squad changes nothing.
    Press(9);
    EXPECT_EQ(map->selected, Troops().GetPlayerSquad(0));
}

TEST_F(StrategicScreenTest, TheSquadListsSecondRowSelectsTheSecondSquadWithMembers)
{
    StartCampaign();
    CWorldObjectPlayerSquad& middle = SplitOff(1, CMatVector2(1300.0f, 1500.0f));
    SplitOff(1, CMatVector2(1500.0f, 1300.0f));
    // Squad 1 empty again: its member back with squad 0.
    Logic::Kv::CWorldObjectPlayer* member = middle.GetMembers().front();
    middle.RemovePlayer(*member);
    // Squad 1 still exists in the troop manager but has no members. The list leaves it out, so its
    // rows are squad 0 and squad 2, and a row's number is no longer the squad's index.
    Troops().GetPlayerSquad(0)->AddPlayer(*member);
    Show();
    Frame();
    Frame();
    // Read after the frames above, since the rows and their rectangles follow from the window's
    // updates.
    const auto& rows = window->GetSquadList()->Rows();
    ASSERT_GE(rows.size(), 2u);
    CUIWindowElement* button = rows[1]->Element(Client::Interface::CStrategicMapSquadListItemWindow::kSelectButton);
    ASSERT_NE(button, nullptr);
    Click(button->rect);
    Frame();
    // The second row must lead to index 2. Code that used the row number as squad index would
    // select the empty squad 1 here.
    EXPECT_EQ(map->selected, Troops().GetPlayerSquad(2));
    EXPECT_EQ(window->GetSquadWindow()->GetSquad(), Troops().GetPlayerSquad(2));
    EXPECT_EQ(window->GetSquadList()->GetSelectedSquad(), Troops().GetPlayerSquad(2));
}

TEST_F(StrategicScreenTest, HeldArrowKeysScrollByEightTenthsOfTheExtentPerSecondOverTheZoom)
{
    StartCampaign();
    Show();
    Frame();
    // Starts from the middle of the 2880-unit map and not from the view that Show framed around
    // the squad, so a step in either direction is not cut short at an edge.
    map->SetZoom(2.0f);
    map->SetCentre(CMatVector2(1440.0f, 1440.0f));
    Settle();
    // With a frame of 0.1 seconds at zoom 2 this is 0.8 * 0.1 * 2880 / 2 = 115.2 map units.
    // Dividing by the zoom keeps the speed on screen the same at any zoom.
    const float step = 0.8f * 0.1f * 2880.0f / 2.0f;
    // Opposite keys cancel out, and keys on different axes add up to a diagonal with the full step
    // on both. W and A do the same as the up and left arrows, and holding W together with the up
    // arrow still gives one step, not two.
    const struct {
        std::vector<uint32_t> keys;
        float dx, dy;
    } cases[] = {
        {{kKeyUp, kKeyDown}, 0.0f, 0.0f},
        {{kKeyUp, kKeyLeft}, -step, -step},
        {{kKeyW, kKeyA}, -step, -step},
        {{kKeyUp, kKeyW}, 0.0f, -step},
    };
    for (const auto& c : cases) {
        map->SetCentre(CMatVector2(1440.0f, 1440.0f));
        for (uint32_t key : c.keys)
            input->keyDown[key] = true;
        Frame(0.1f);
        for (uint32_t key : c.keys)
            input->keyDown[key] = false;
        // The target is checked and not the current centre, because the view needs further frames
        // to get there.
        EXPECT_NEAR(map->targetCentre.x, 1440.0f + c.dx, 1e-2f) << c.keys[0] << " " << c.keys[1];
        EXPECT_NEAR(map->targetCentre.y, 1440.0f + c.dy, 1e-2f) << c.keys[0] << " " << c.keys[1];
        // A frame with the keys up, so that no key counts as held when the next case begins; that
        // case then sets the centre anew.
        Frame(0.1f);
    }
}

TEST_F(StrategicScreenTest, TimeButtonsSetTheSpeedAndOnlyRefreshesMoveTheLight)
{
    StartCampaign();
    // Set before Show, so the light seen first comes from reading the world's speed and not from a
    // click.
    World().SetTimeCompression(1);
    Show();
    Frame();
    EXPECT_EQ(LitTimeButtons(), std::vector<uint32_t>{CStrategicMapWindow::kNormal});

    ClickSlot(CStrategicMapWindow::kFastest);
    EXPECT_EQ(World().GetTimeCompression(), 24u);
    EXPECT_EQ(LitTimeButtons(), std::vector<uint32_t>{CStrategicMapWindow::kFastest});
    EXPECT_EQ(TimeText(), u"24 x");

    // The hot key speeds up without a refresh: the light stays.
    Press(kPadPlusKey);
    // The key doubles the speed up to a ceiling: 24 becomes 48, the next press gives 64 and not
    // 96, and a further one changes nothing. The text follows the world's speed although the
    // lights do not.
    EXPECT_EQ(World().GetTimeCompression(), 48u);
    Press(kPadPlusKey);
    EXPECT_EQ(World().GetTimeCompression(), 64u);
    Press(kPadPlusKey);
    EXPECT_EQ(World().GetTimeCompression(), 64u);
    EXPECT_EQ(LitTimeButtons(), std::vector<uint32_t>{CStrategicMapWindow::kFastest});
    EXPECT_EQ(TimeText(), u"64 x");

    // Slower down to a pause that remembers 1.
    ClickSlot(CStrategicMapWindow::kNormal);
    Press(kMinusKey);
    // One step down from speed 1 is 0, which is the pause. The saved speed stays at 1, so that
    // ending the pause has a value to go back to.
    EXPECT_EQ(World().GetTimeCompression(), 0u);
    EXPECT_EQ(World().GetSavedTimeCompression(), 1u);
    EXPECT_EQ(TimeText(), Main(CStrategicMapWindow::kPausedText));
}

TEST_F(StrategicScreenTest, PauseTwiceFromEightPausesThenRestoresEight)
{
    StartCampaign();
    Show();
    Frame();
    ClickSlot(CStrategicMapWindow::kFaster);
    ASSERT_EQ(World().GetTimeCompression(), 8u);
    // Pausing puts 8 aside as the saved speed and sets the current one to 0. The second click
    // finds the game paused and puts the 8 back, and since a click also refreshes the buttons, the
    // light returns to kFaster.
    ClickSlot(CStrategicMapWindow::kPause);
    EXPECT_EQ(World().GetTimeCompression(), 0u);
    EXPECT_EQ(TimeText(), Main(CStrategicMapWindow::kPausedText));
    EXPECT_EQ(LitTimeButtons(), std::vector<uint32_t>{CStrategicMapWindow::kPause});
    ClickSlot(CStrategicMapWindow::kPause);
    EXPECT_EQ(World().GetTimeCompression(), 8u);
    EXPECT_EQ(LitTimeButtons(), std::vector<uint32_t>{CStrategicMapWindow::kFaster});
    EXPECT_EQ(TimeText(), u"8 x");
}

TEST_F(StrategicScreenTest, PathButtonsSetTheModeAndShowIt)
{
    StartCampaign();
    Show();
    Frame();
    // The fast mode comes first and the direct mode second, so the second case also proves that
    // the choice can be taken back. Both lights are checked each time, since exactly one of them
    // should be on.
    const struct {
        uint32_t slot;
        int32_t mode;
    } cases[] = {{CStrategicMapWindow::kPathFast, 1}, {CStrategicMapWindow::kPathDirect, 0}};
    for (const auto& c : cases) {
        ClickSlot(c.slot);
        EXPECT_EQ(map->pathMode, c.mode);
        EXPECT_EQ(Lit(CStrategicMapWindow::kPathFast), c.mode == 1);
        EXPECT_EQ(Lit(CStrategicMapWindow::kPathDirect), c.mode == 0);
    }
}

TEST_F(StrategicScreenTest, WorldEventsAreLoggedByCategoryWithTheNarratorsMessagesAndTaken)
{
    StartCampaign();
    Show();
    Frame();
    Frame();
    Logic::Kv::CWorldEventLog& log = World().GetEventLog();
    // Empties the log of anything the campaign's start left behind, so that the three events below
    // are the only ones the window can pick up.
    log.TakeEvents();
    // The arguments are the event type and the place. The text's id is 468 plus the type, so type
    // 3 uses text 471, and the place's name is 220 plus its number, so place 2 is text 222. The
    // last event has no place and passes -1.
    log.AppendEvent(3, 2);
    log.AppendEvent(4, 1);
    log.AppendEvent(9, -1);
    Frame();
    EXPECT_TRUE(log.GetEvents().empty());
    // A reference to the window's own list, not a copy, so it must be read after the frame that
    // moved the events over.
    const std::deque<CEventLog::SEntry>& pending = window->GetEventLog()->Pending();
    ASSERT_EQ(pending.size(), 3u);
    // Entries keep the order of the events. The text of type 4 is expected as it stands in the
    // table, without a place name, although the event was raised with place 1.
    const struct {
        int32_t kind;
        std::u16string text;
    } expected[] = {
        {2, BaseFormat(std::u16string_view(Main(471)), Main(222))},
        {2, Main(472)},
        {1, Main(477)},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pending[i].kind, expected[i].kind) << i;
        EXPECT_EQ(pending[i].text, expected[i].text) << i;
        EXPECT_EQ(pending[i].icon, uint32_t(-1)) << i;
    }
    // Message 4, then 1 in its place; none for type 4.
    Game::Kv::CAudioNarrator& narrator = game->GetAudioManager()->Narrator();
    // A message can have several recorded variants and any of them may be playing, so the sound is
    // compared with each variant's pointer. A message without variants, or no sound at all, counts
    // as no match.
    const auto isOf = [&](const CSndSound* sound, int32_t message) {
        const Game::Kv::CSoundVariantList* list = narrator.Variants(message);
        if (sound == nullptr || list == nullptr)
            return false;
        for (uint32_t i = 0; i < list->size(); ++i)
            if ((*list)[i].sound == sound)
                return true;
        return false;
    };
    EXPECT_TRUE(isOf(narrator.CurrentSound(), 1));
    // The three events arrive in one frame, so the later message replaces the earlier one at once,
    // and the earlier sound is found among the fading ones. A count of one also shows that the
    // event in between started nothing.
    ASSERT_EQ(narrator.FadingSounds().size(), 1u);
    EXPECT_TRUE(isOf(narrator.FadingSounds().front(), 4));
}

TEST_F(StrategicScreenTest, EventTextsAreFormatsFromTheTableWithThePlacesName)
{
    StartCampaign();
    Show();
    Frame();
    World().GetEventLog().TakeEvents();
    // Type 7 gives text 468 + 7 = 475 and place 1 gives name 220 + 1 = 221. Place 0 in the next
    // event is a valid place with name 220, unlike the -1 for no place.
    World().GetEventLog().AppendEvent(7, 1);
    World().GetEventLog().AppendEvent(99, 0);
    Frame();
    const std::deque<CEventLog::SEntry>& pending = window->GetEventLog()->Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].text, BaseFormat(std::u16string_view(Main(475)), Main(221)));
    // An event type without a text gives the table's fallback, never a crash.
    EXPECT_EQ(pending[1].text, BaseFormat(std::u16string_view(Main(468 + 99)), Main(220)));
    EXPECT_EQ(pending[1].kind, 1);
}

TEST_F(StrategicScreenTest, EventsRaisedWhileHiddenWaitUntilTheModuleIsShown)
{
    StartCampaign();
    World().GetEventLog().TakeEvents();
    // Raised while the map is not on show. The following frames must leave it in the world's log,
    // because the window would otherwise take it away before the player could see it.
    World().GetEventLog().AppendEvent(6, 2);
    Frame();
    Frame();
    EXPECT_EQ(World().GetEventLog().GetEvents().size(), 1u);
    EXPECT_TRUE(window->GetEventLog()->Pending().empty());
    Show();
    Frame();
    // The first frame after Show moves the waiting event from the world's log into the window's
    // list, so it is neither lost nor logged twice.
    EXPECT_TRUE(World().GetEventLog().GetEvents().empty());
    ASSERT_EQ(window->GetEventLog()->Pending().size(), 1u);
    EXPECT_EQ(window->GetEventLog()->Pending().front().kind, 2);
}

TEST_F(StrategicScreenTest, ASavesMessageIsLoggedWithoutImageInCategoryZero)
{
    StartCampaign();
    Show();
    Frame();
    // The module is fetched again through the role interface, so the entries go in by the same
    // entry point that other parts of the desktop can use without knowing the map class.
    auto* log = dynamic_cast<Client::Interface::CEventLogRole*>(desktop->GetModule(CDesktop::kStrategicMap));
    ASSERT_NE(log, nullptr);
    // The entry's text id is 150 plus its kind: 20 gives text 170, 21 gives 171 and 3 gives 153.
    log->AddEventLogEntry(20, u"");
    log->AddEventLogEntry(21, u"");
    log->AddEventLogEntry(3, u"%s");
    // Bound to the live list, which is why the same reference shows five entries after two more
    // are added below.
    const std::deque<CEventLog::SEntry>& pending = window->GetEventLog()->Pending();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].text, Main(170));
    EXPECT_EQ(pending[1].text, Main(171));
    // The save the game writes as a fight begins tells that it wrote it; the
    // player's own save just that it is done.
    EXPECT_EQ(pending[0].text, u"Game saved automatically [eng]");
    EXPECT_EQ(pending[1].text, u"Game saved [eng]");
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pending[i].icon, uint32_t(-1)) << i;
        EXPECT_EQ(pending[i].kind, 0) << i;
    }
    // Kind 3 has image 370; the name's own specifier stays as written.
    EXPECT_EQ(pending[2].icon, 370u);
    EXPECT_EQ(pending[2].text, BaseFormat(std::u16string_view(Main(153)), std::u16string(u"%s")));
    // Proves that the name is put in once and not run through the formatter again, which would
    // read its %s as a place for a further argument.
    EXPECT_NE(pending[2].text.find(u"%s"), std::u16string::npos);

    // A name past the message's 1024 units is cut with the text.
    log->AddEventLogEntry(21, std::u16string(3000, u'x'));
    log->AddEventLogEntry(3, std::u16string(3000, u'x'));
    ASSERT_EQ(pending.size(), 5u);
    EXPECT_EQ(pending[3].text, Main(171)) << "a format without a specifier takes no name";
    // The limit of 1024 units includes the terminating zero, so 1023 characters remain of the
    // format and the 3000 letters together.
    EXPECT_EQ(pending[4].text.size(), 1023u);
}

// Adds what clicks on map markers need: a settled view, known locations and a squad to give orders
// to. Marker rectangles come from drawing, so this fixture runs its frames with Step and not with
// the plain Frame.
class StrategicScreenMarkerTest : public StrategicScreenTest {
protected:
    void SetUp() override
    {
        StrategicScreenTest::SetUp();
        StartCampaign();
        Show();
        map->SetZoom(1.5f);
        map->SetCentre(CMatVector2(1440.0f, 1440.0f));
        // The view must be at rest before the markers are laid out, or they would still move
        // between reading a rectangle and clicking it.
        Settle();
        Step();
        squad = Troops().GetPlayerSquad(0);
        // A known location other than the one the squad stands on.
        for (const auto& [id, location] : World().GetWorldMap().GetLocations().GetLocations()) {
            // The loop does not stop at the target, because every location is to become known. The
            // target is the first one more than 200 units from the squad, which keeps it apart
            // from the place the squad stands on.
            location->SetKnown(true);
            if (target == nullptr && location->DistanceTo(squad->GetPosition()) > 200.0f)
                target = location.get();
        }
        ASSERT_NE(target, nullptr);
        // Lays out the markers of the places that have just become known, before a test asks for
        // their rectangles.
        Step();
        Step();
    }

    SUIRect MarkerRect(const CWorldObject& object)
    {
        CStrategicMapObjectWindow* marker = Marker(object.GetKind(), object.GetId());
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. A missing
        // marker is reported here, and the small rectangle in the corner lets the test run on
        // without reading through a null pointer.
        EXPECT_NE(marker, nullptr) << object.GetKind() << " " << object.GetId();
        return marker != nullptr ? marker->rect : SUIRect{0, 0, 1, 1};
    }

    // A click with the drawing pass in every frame.
    void ClickMarker(const CWorldObject& object, bool secondary)
    {
        // The rectangle is read once, before the pointer moves. The click then takes a frame to
        // hover, one with the button down and one with it up, and a last one with the pointer
        // parked again.
        const SUIRect r = MarkerRect(object);
        const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        input->Pointer(x, y);
        Step();
        input->Pointer(x, y, !secondary, secondary);
        Step();
        input->Pointer(x, y);
        Step();
        input->Pointer(640, 1000);
        Step();
    }

    CWorldObjectPlayerSquad* squad = nullptr;
    Logic::Kv::CWorldObjectLocation* target = nullptr;
};

TEST_F(StrategicScreenMarkerTest, ARightClickOnAPlaceOrdersTheSelectedSquadThereAndALeftClickSelects)
{
    // A location selected: a right click orders nothing.
    ClickMarker(*target, false);
    EXPECT_EQ(map->selected, target);
    EXPECT_TRUE(window->GetLocationWindow()->IsVisible());
    EXPECT_EQ(window->GetLocationWindow()->GetLocation(), target);
    // Orders go to a selected squad. With a location selected the same click must leave squad 0
    // without route or target, which also gives the later part of the test a clean start.
    ClickMarker(*target, true);
    EXPECT_TRUE(squad->GetRoute().empty());
    EXPECT_EQ(squad->GetTarget(), nullptr);

    // The squad selected (its marker lies under the base's), fast paths,
    // Shift held: travel there, appended.
    Press(1);
    ASSERT_EQ(map->selected, squad);
    EXPECT_FALSE(window->GetLocationWindow()->IsVisible());
    EXPECT_TRUE(window->GetSquadWindow()->IsVisible());
    ClickSlot(CStrategicMapWindow::kPathFast);
    // The key stays down over the whole click, because whether the order is appended depends on
    // the Shift key at the time of the order.
    input->keyDown[kLeftShift] = true;
    ClickMarker(*target, true);
    input->keyDown[kLeftShift] = false;
    EXPECT_EQ(squad->GetTarget(), target);
    // The map's path mode 1, set by the fast button, arrives at the squad as MODE_TERRAIN.
    EXPECT_EQ(squad->GetTravelMode(), Logic::Kv::CWorldObjectSquad::MODE_TERRAIN);
    EXPECT_TRUE(squad->GetAppendFlag());
    ASSERT_FALSE(squad->GetRoute().empty());
    // The route's end is compared with a tolerance of 2 units, as it need not fall exactly on the
    // location's position.
    EXPECT_NEAR(squad->GetRouteEnd().x, target->GetPosition().x, 2.0f);
    EXPECT_EQ(map->selected, squad) << "a right click leaves the selection";
}

TEST_F(StrategicScreenMarkerTest, TheRoutesEndMarkerDropsTheLastLegAndEscapeClearsTheSelection)
{
    Press(1);
    ASSERT_EQ(map->selected, squad);
    // Mode 0 goes straight, so each order adds one leg. The first call starts a new route and the
    // second, with the append flag, adds a leg of 150 units from where the first one ends.
    ASSERT_TRUE(squad->TravelToPosition(target->GetPosition(), 0, false));
    const CMatVector2 first = squad->GetRouteEnd();
    ASSERT_TRUE(squad->TravelToPosition(CMatVector2(first.x + 150.0f, first.y), 0, true));
    ASSERT_EQ(squad->GetRoute().size(), 2u);
    Step();
    Step();
    Client::Interface::CStrategicMapPathPreview* route = nullptr;
    // The previews are reused like the markers, so visibility alone is not enough and the one in
    // use has to be found.
    for (auto* preview : map->GetObjectLayer().PathPreviews())
        if (preview->IsVisible() && preview->InUse())
            route = preview;
    ASSERT_NE(route, nullptr);
    Click(route->rect);
    // One click takes off the last leg and leaves the first, so the route goes from two legs to
    // one and is not cleared.
    EXPECT_EQ(squad->GetRoute().size(), 1u);

    desktop->sounds.clear();
    input->keyDown[kEscape] = true;
    Frame();
    EXPECT_EQ(map->selected, squad) << "only as Escape goes up";
    input->keyDown[kEscape] = false;
    Frame();
    EXPECT_EQ(map->selected, nullptr);
    EXPECT_FALSE(window->GetSquadWindow()->IsVisible());
    EXPECT_FALSE(window->GetLocationWindow()->IsVisible());
    EXPECT_EQ(CountSound(CStrategicMapWindow::kClearSound), 1);
}

TEST_F(StrategicScreenTest, TheSheetOpensOnTheFirstLivingMemberAndNotForADeadSquad)
{
    StartCampaign();
    Show();
    Frame();
    CWorldObjectPlayerSquad& squad = *Troops().GetPlayerSquad(0);
    Logic::Kv::CWorldCharacter& first = *squad.GetMembers()[0]->GetCharacter();
    // The dead flag is added to the flags already set, so the character differs from before in
    // this one respect.
    first.SetFlags(first.GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DEAD);
    auto* sheet = dynamic_cast<Client::Interface::CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
    ASSERT_NE(sheet, nullptr);
    Press(kSheetKey);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kCharacter);
    // Member 0 is dead, so the search goes on to member 1.
    EXPECT_EQ(sheet->GetCharacter(), squad.GetMembers()[1]->GetCharacter());
    desktop->CloseOverlay();

    for (Logic::Kv::CWorldObjectPlayer* member : squad.GetMembers())
        member->GetCharacter()->SetFlags(member->GetCharacter()->GetFlags() |
                                         Logic::Kv::CWorldCharacter::FLAG_DEAD);
    desktop->sounds.clear();
    Press(kSheetKey);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    // With nobody alive the key must do nothing at all, so the list is checked for being empty and
    // not just for one particular sound.
    EXPECT_TRUE(desktop->sounds.empty());
}

}  // namespace

namespace {

using Inventory = Logic::Kv::CWorldCharacterInventory;
using Logic::Kv::CItemStack;
using Logic::Kv::CWorldCharacter;

// Item ids that must exist in the demo item files. The test below checks that the first is a
// weapon before it relies on it.
constexpr int16_t kRifle = 1123, kRounds = 911;

// Adds item definitions and the character sheet to the map fixture, so that equipment can be moved
// in the sheet and the effects of closing it read from the world's characters.
class StrategicScreenSheetTest : public StrategicScreenTest {
protected:
    void SetUp() override
    {
        StrategicScreenTest::SetUp();
        // The world's item definitions, as the sheet's own tests load them.
        ASSERT_TRUE(ToolWriteTextFiles(items.Path().string() + "/", Tools::Demo::DemoItemFiles()));
        // Loaded into the game's own character database before the campaign starts, so that
        // inventories can look items up from then on. The returned sets are kept in the fixture
        // for as long as the test runs.
        sets = Game::Kv::LoadItemDescriptions(items.Path().string() + "/",
                                              game->GetKvLogicSystem()->GetCharacterDatabase());
        StartCampaign();
        Show();
        Frame();
        sheet = dynamic_cast<Client::Interface::CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
        ASSERT_NE(sheet, nullptr);
    }

    CWorldCharacter* Named(const std::string& name) const
    {
        // Entries can be without a character, so the pointer is checked before the name is read.
        // An unknown name gives null, which the caller has to check.
        for (const auto& entry : Troops().GetEntries())
            if (entry->GetCharacter() != nullptr && entry->GetCharacter()->GetName() == name)
                return entry->GetCharacter();
        return nullptr;
    }

    SUIRect SlotRect(int32_t kind, int32_t index = -1) const
    {
        // Kind 10 is the backpack, whose slots share that kind and are told apart by index. For
        // other kinds the index is ignored and the first slot of the kind is taken.
        for (const auto& pair : sheet->Slots())
            if (pair.slot->slotKind == kind && (kind != 10 || pair.slot->slotIndex == index))
                return pair.slot->rect;
        ADD_FAILURE() << "no slot " << kind << " " << index;
        return SUIRect{0, 0, 1, 1};
    }

    void Open(CWorldCharacter& character)
    {
        // The character is set before the overlay opens. The ten frames after that give the sheet
        // time to come up and lay out its slots before a test clicks on them.
        sheet->ShowCharacter(&character, CMatVector3(0.0f, 0.0f, 0.0f));
        desktop->OpenOverlay(CDesktop::kCharacter);
        for (int i = 0; i < 10; ++i)
            Frame();
    }

    // The sheet's next-mercenary button until it shows the name.
    void ShowNext(const std::string& name)
    {
        CUIWindowElement* next = sheet->elements.Element(Client::Interface::CPlayerCharacter::kNextMerc);
        ASSERT_NE(next, nullptr);
        // Six clicks at most, so a name that does not turn up ends the loop instead of hanging the
        // test. The caller has to check which character is shown.
        for (int i = 0; i < 6 && sheet->GetCharacter()->GetName() != name; ++i)
            Click(next->rect);
    }

    // Escape pressed and let go, the back key armed in every frame as the
    // interface manager arms it while no menu is open.
    void CloseWithEscape()
    {
        // Press cannot be used here, since it does not arm the back key between its frames. The
        // sheet would then not get the key it closes on.
        desktop->Controls().backKeyArmed = 1;
        input->keyDown[kEscape] = true;
        Frame();
        desktop->Controls().backKeyArmed = 1;
        input->keyDown[kEscape] = false;
        Frame();
        desktop->Controls().backKeyArmed = 1;
    }

    Client::Interface::CPlayerCharacter* sheet = nullptr;
    uitest::CScratchFolder items;
    Game::Kv::SItemDescriptionSets sets;
};

TEST_F(StrategicScreenSheetTest, ClosingTheSheetResetsFireModesOfNewWeaponsAndReloadsMovedAmmunition)
{
    CWorldCharacter* mara = Named("Mara");
    CWorldCharacter* lena = Named("Lena");
    CWorldCharacter* viktor = Named("Viktor");
    ASSERT_TRUE(mara != nullptr && lena != nullptr && viktor != nullptr);
    // Mara has the rifle in backpack place 3 and no weapon in hand. Lena and Viktor start alike,
    // with the rifle in hand, 3 rounds loaded and 40 spare, so the difference at the end comes
    // from what is done to Lena in the sheet.
    dtest::Outfit(*mara, {{3, CItemStack(kRifle, 1, 100, 0)}});
    dtest::Outfit(*lena, {{6, CItemStack(kRounds, 40, 100, 0)}},
                  {{Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0)},
                   {Inventory::SLOT_AMMUNITION, CItemStack(kRounds, 3, 100, 0)}});
    dtest::Outfit(*viktor, {{6, CItemStack(kRounds, 40, 100, 0)}},
                  {{Inventory::SLOT_WEAPON, CItemStack(kRifle, 1, 100, 0)},
                   {Inventory::SLOT_AMMUNITION, CItemStack(kRounds, 3, 100, 0)}});
    // A mode other than 0, so that a reset to 0 can be told from a mode that was left alone.
    for (CWorldCharacter* c : {mara, lena, viktor})
        c->SetFireMode(2);
    const Logic::Kv::SItemDefinition* rifleItem =
        Logic::Kv::FindItemDefinition(viktor->GetInventory().GetItemTable(), kRifle);
    ASSERT_NE(rifleItem, nullptr);
    ASSERT_EQ(rifleItem->kind, Logic::Kv::ITEM_KIND_WEAPON);
    const Logic::Kv::SItemWeaponData* rifle = &rifleItem->data.weapon;
    // With a clip of 3 or fewer the loaded rounds would already fill it, and a reload could not be
    // seen.
    ASSERT_GT(rifle->clipSize, 3);

    // Mara takes the rifle from her backpack: a new weapon.
    Open(*mara);
    RightClick(SlotRect(10, 3));
    ASSERT_EQ(mara->GetInventory().GetEquipment(Inventory::SLOT_WEAPON).id, kRifle);
    // The sheet notes changes under the character's name while it is open. Closing it acts on
    // these notes, so the flag must be there before the result can mean anything.
    ASSERT_TRUE(sheet->HasChangeFlag("Mara", Client::Interface::CPlayerCharacter::kChangedWeapon));

    // Lena puts her rifle away, which unloads it, and takes it up again.
    ShowNext("Lena");
    ASSERT_EQ(sheet->GetCharacter(), lena);
    RightClick(SlotRect(Inventory::SLOT_WEAPON));
    int32_t place = -1;
    // The sheet chooses where the rifle goes, so its place is searched for and not assumed.
    for (int32_t p = 0; p < Inventory::BACKPACK_COUNT; ++p)
        if (lena->GetInventory().GetBackpack(p).id == kRifle)
            place = p;
    ASSERT_GE(place, 0);
    RightClick(SlotRect(10, place));
    ASSERT_TRUE(sheet->HasChangeFlag("Lena", Client::Interface::CPlayerCharacter::kChangedAmmunition));
    const int32_t lenaBefore = lena->GetInventory().GetEquipment(Inventory::SLOT_AMMUNITION).count;
    // Taking the rifle up again must not fill the clip by itself. This shows that the full clip
    // found later is the work of closing the sheet.
    ASSERT_LT(lenaBefore, rifle->clipSize);

    CloseWithEscape();
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    EXPECT_EQ(mara->GetFireMode(), 0);
    EXPECT_EQ(lena->GetInventory().GetEquipment(Inventory::SLOT_AMMUNITION).id, kRounds);
    // The clip is filled from the spare rounds in the backpack.
    EXPECT_EQ(lena->GetInventory().GetEquipment(Inventory::SLOT_AMMUNITION).count, rifle->clipSize);
    // Viktor changed nothing: his fire mode and half-empty magazine stay.
    EXPECT_EQ(viktor->GetFireMode(), 2);
    EXPECT_EQ(viktor->GetInventory().GetEquipment(Inventory::SLOT_AMMUNITION).count, 3);
}

TEST_F(StrategicScreenSheetTest, EscapeThatClosesTheSheetLeavesTheMapsSelection)
{
    Press(1);
    ASSERT_EQ(map->selected, Troops().GetPlayerSquad(0));
    Press(kSheetKey);
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kCharacter);
    // The open sheet uses up this Escape. If the key also reached the map, the selection would be
    // cleared along with closing the sheet.
    CloseWithEscape();
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    EXPECT_EQ(map->selected, Troops().GetPlayerSquad(0));
    EXPECT_TRUE(window->GetSquadWindow()->IsVisible());
    // The next Escape is the map's.
    CloseWithEscape();
    // With no overlay open the same key sequence now reaches the map, which proves that the
    // selection was kept above because of the sheet and not because Escape had stopped working.
    EXPECT_EQ(map->selected, nullptr);
}

}  // namespace
