// The dialog window as the game desktop builds it: hiring calls placed
// through the laptop (the status bar's button, the KORVEX roster, the
// details page's contact), quest talks and recruiting talks opened as the
// combat HUD opens them, driven by the desktop's update with scripted input
// and a test clock of 1/60 s frames; voice lengths from a fake. The rules run on the demo data
// set's world with a few more mercenaries for hire whose likes and dislikes
// name the start kit, and a quest talk of six lines.
#include "tests/interface/StatusWindowsTestSupport.h"
#include "tests/interface/YardDesktopTestSupport.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "interface/CharacterPreview.h"
#include "interface/DialogWindow.h"
#include "interface/Laptop.h"
#include "interface/LaptopKorvex.h"
#include "game/ItemDescriptionSets.h"
#include "interface/InterfaceHelpers.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldQuestDefinitions.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTroopManager.h"

#include <cmath>

using namespace Client::Interface;
using namespace dtest;

namespace {

// The voices' clock and the desktop both advance by this one step, so a span measured on
// voices.clock can be compared directly with the dialog's own timers.
constexpr float kFrame = 1.0f / 60.0f;
// A timer's end is seen in the frame after it ran out, per stage.
constexpr float kTolerance = 4.0f * kFrame;

// Mercenaries for hire beside Karel, over the start kit (all hired).
const char* const kHirelings =
    "// Hates Viktor, hired, in his second entry\n"
    "Character(\"Tomas\", 0)\n{\n    HiringFee 500\n    VoiceType 6\n    Hates 0 \"Nobody\"\n    Hates 1 \"Viktor\"\n}\n"
    "// Likes Mara (second entry) and dislikes Dusan (first)\n"
    "Character(\"Jana\", 0)\n{\n    HiringFee 400\n    VoiceType 7\n    Likes 1 \"Mara\"\n    Dislikes 0 \"Dusan\"\n}\n"
    "// Wants the player to hold half the valley\n"
    "Character(\"Proud\", 0)\n{\n    HiringFee 300\n    VoiceType 8\n    HiringReputation 50\n}\n"
    "// Will not come after more than one death\n"
    "Character(\"Wary\", 0)\n{\n    HiringFee 300\n    VoiceType 9\n    HiringDeathRate 1\n}\n"
    "// Asks nothing but his fee\n"
    "Character(\"Plain\", 0)\n{\n    HiringFee 700\n    VoiceType 10\n}\n";

// The demo set's start-up and interface files with the hirelings added and
// the mill's quest talk six lines long, loose under a folder of its own.
CDemoFolder& DialogFolder()
{
    // The folder is written once, at the first call, and serves every later test of the program.
    // The patch sees each demo file before it is written, under the set's own name for it, hence
    // the backslashes in the comparisons.
    static CDemoFolder folder([](const std::string& path, std::vector<uint8_t>& bytes) {
        if (path == "configs\\characters.txt")
            bytes.insert(bytes.end(), kHirelings, kHirelings + std::strlen(kHirelings));
        if (path == "configs\\main_quests.txt") {
            std::string text(bytes.begin(), bytes.end());
            const std::string from = "Quest(30, \"Mill\", 0)";
            const size_t at = text.find(from);
            // If the demo set no longer holds this line, the file goes out unchanged and nothing
            // fails here. The failure comes in DialogQuestTest::SetUp, which asserts a third value
            // of 6 for quest 30.
            if (at != std::string::npos)
                text.replace(at, from.size(), "Quest(30, \"Mill\", 6)");
            bytes.assign(text.begin(), text.end());
        }
    });
    return folder;
}

// The quest popup's place: what the desktop hands it.
class CQuestSink : public CUIWindow, public CQuestUpdateRole {
public:
    CQuestSink() : CUIWindow(SUIRect{0, 0, 1, 1}, 0) {}
    // Records the quest and its state alone, in order of arrival, so a test can compare an entry
    // with a plain pair. The ready flag is dropped.
    void AddQuestUpdate(int32_t questId, int32_t state, bool /*ready*/) override { updates.push_back({questId, state}); }
    std::vector<std::pair<int32_t, int32_t>> updates;
};

// Drives the open dialog through the desktop, frame by frame.
template <typename TBase>
class DialogDriver : public TBase {
protected:
    // With the laptop, the strategic map shows the status bar whose button
    // opens it.
    void BuildDialogDesktop(bool withLaptop = false)
    {
        // The base's creators fill every place with a test window. The ones replaced below never
        // run their test creator, so they leave no entry in the base's arrays of modules and
        // overlays.
        SDesktopCreators creators = this->Creators({}, {});
        creators.overlays[CDesktop::kDialog] = GameWindowCreators().overlays[CDesktop::kDialog];
        if (withLaptop) {
            creators.overlays[CDesktop::kLaptop] = GameWindowCreators().overlays[CDesktop::kLaptop];
            // The creator keeps a typed pointer to the module it returns, because Ring needs the
            // status bar inside it. The fixture only borrows the pointer and never deletes the
            // module.
            creators.modules[CDesktop::kStrategicMap] = [this](CDesktop& d, const SUIRect& rect,
                                                               Game::Kv::CSystem* g) {
                status = new CStatusModule(d, rect, g);
                return status;
            };
        }
        creators.questUpdate = [this](CDesktop&, const SUIRect&, Game::Kv::CSystem*) -> CUIWindow* {
            sink = new CQuestSink;
            return sink;
        };
        // The creators run while the desktop builds its windows, so status and sink are null
        // before this call. The lookups of the dialog and the laptop also have to wait for it.
        this->MakeDesktop(creators);
        dialog = dynamic_cast<CDialogWindow*>(this->desktop->GetOverlay(CDesktop::kDialog));
        ASSERT_NE(dialog, nullptr);
        // The fake has to be in place before a talk opens, or its lines would not be recorded and
        // timed on the test clock. It is a member of the fixture, and DesktopTest::TearDown resets
        // the desktop before members are destroyed, so it outlives the dialog.
        dialog->SetVoices(&voices);
        // Ring starts with a click on the status bar's button, so the module that shows the bar
        // must be the current one.
        this->desktop->SwitchModule(CDesktop::kStrategicMap, false);
        if (withLaptop) {
            laptop = dynamic_cast<CLaptopWindow*>(this->desktop->GetOverlay(CDesktop::kLaptop));
            ASSERT_NE(laptop, nullptr);
            ASSERT_NE(status, nullptr);
            // The roster and the details page are two windows of the same KORVEX browser. Ring
            // goes from the first to the second, and the tests check which of them is visible.
            roster = laptop->Browser(CLaptopWindow::kKORVEX)->Roster();
            details = laptop->Browser(CLaptopWindow::kKORVEX)->Details();
        }
    }
    // One frame: the voices' clock, the input pass and the render pass's
    // overlay update.
    void Step(int frames = 1)
    {
        // The clock moves before the desktop, so whatever the dialog asks of the voices during
        // this frame finds the time already advanced. Input is polled before the desktop's update,
        // which reads it in the same frame.
        for (int i = 0; i < frames; ++i) {
            voices.Advance(kFrame);
            this->input->Update();
            this->desktop->Update(kFrame);
            this->desktop->UpdateActiveWindows();
        }
    }
    // Steps until the condition holds and returns the seconds that took on the voices' clock,
    // which is 0 if it held already. Reaching the limit raises no failure: the call just returns
    // about the limit, so a caller has to check the returned time or test the condition again.
    template <typename Condition>
    float StepUntil(Condition condition, float limit = 60.0f)
    {
        const float start = voices.clock;
        while (!condition() && voices.clock - start < limit)
            Step();
        return voices.clock - start;
    }
    // Opens overlay 7 after the opening operation; frames until its fade-in ends.
    void OpenDialog()
    {
        this->desktop->OpenOverlay(CDesktop::kDialog);
        // Waits for the shown state and not for a fixed number of frames, so a test's measurements
        // start at the end of the fade-in whatever its length.
        StepUntil([&] { return dialog->fader.state == CUIFader::kShown; }, 2.0f);
    }
    // A click in the middle of the rectangle through the pointer, the
    // pointer taken away after it.
    void ClickAt(const SUIRect& at)
    {
        // A click takes four frames, 4/60 or about 0.067 s of test time, the same as kTolerance.
        // Timings measured after an answer therefore start a little late and allow a wider
        // tolerance. Step is used so that the voices' clock runs on during the click.
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        this->input->Pointer(x, y, false);
        Step();
        this->input->Pointer(x, y, true);
        Step();
        this->input->Pointer(x, y, false);
        Step();
        this->input->Pointer(640, 1010, false);
        Step();
    }
    // A click on the answer's button.
    void Answer(uint32_t k)
    {
        // Counts from 0: Answer(0) clicks the first option and Answer(1) the second. The assertion
        // stops a click on a hidden button, which would otherwise look like an answer that had no
        // effect.
        ASSERT_TRUE(Shown(CDialogWindow::kOption1 + k)) << "answer " << k << " offered";
        ClickAt(dialog->elements.GetRect(CDialogWindow::kOption1 + k));
    }
    // The roster's tile of the name; null when none shows it.
    CLaptopKORVEXMercItemWindow* Tile(const std::string& name) const
    {
        // Hidden tiles are passed over even when their name matches, since a click on their
        // rectangle would not reach them.
        for (uint32_t i = 0; i < CLaptopBrowserKORVEXWindow::kItemCount; ++i)
            if (roster->Item(i)->IsVisible() && roster->Item(i)->mercName == name)
                return roster->Item(i);
        return nullptr;
    }
    // The call as the player places it: the status bar's laptop button, the
    // KORVEX tab, the mercenary's portrait on the roster and the contact
    // button of his details page. The call rings in the dialog window.
    void Ring(const std::string& name)
    {
        // A failed assertion in here leaves only this helper, not the test. That is why callers
        // wrap Ring in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(laptop, nullptr) << "a desktop with the laptop";
        ClickAt(status->bar->elements.Button(CGlobal::kLaptop)->rect);
        ASSERT_EQ(this->desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
        // The tab is clicked only once the laptop has faded in, as a player would do it. The 2 s
        // limit keeps a fade that never ends from hanging the test.
        StepUntil([&] { return laptop->fader.state == CUIFader::kShown; }, 2.0f);
        ClickAt(laptop->tabs.Element(CLaptopWindow::kKORVEX)->rect);
        ASSERT_TRUE(roster->IsVisible());
        // The tile is looked up after the tab click, because Tile accepts visible items only.
        CLaptopKORVEXMercItemWindow* tile = Tile(name);
        ASSERT_NE(tile, nullptr) << name << " on the roster";
        ClickAt(tile->portrait->rect);
        ASSERT_TRUE(details->IsVisible()) << name;
        ASSERT_EQ(details->shownName, name);
        const CUIWindowElement* contact =
            details->elements.Element(CLaptopBrowserKORVEXMercDetailsWindow::kContactButton);
        // Checked before the click, so a mercenary who cannot be called fails here with the real
        // reason and not below as a dialog that did not open.
        ASSERT_FALSE(contact->HasFlag(WF_DISABLED));
        ClickAt(contact->rect);
        // The dialog is the open overlay at the end of the click, but its fade-in is not waited
        // for. Callers that measure the ringing wait for the shown state themselves.
        ASSERT_EQ(this->desktop->GetOpenOverlayIndex(), CDesktop::kDialog);
        ASSERT_EQ(dialog->GetDialogKind(), CDialogWindow::kHiring);
    }
    // A slot without an element counts as not shown, so the negative checks in the tests hold for
    // a missing element as well as for a hidden one.
    bool Shown(uint32_t slot) const
    {
        const CUIWindowElement* element = dialog->elements.Element(slot);
        return element != nullptr && element->IsVisible();
    }
    // Gives the element's text even while it is hidden, so Text and Shown have to be checked
    // separately. A missing element gives a marker and not an empty string, which keeps it apart
    // from an element with no text.
    std::u16string Text(uint32_t slot) const
    {
        const CUIWindowElement* element = dialog->elements.Element(slot);
        return element != nullptr ? element->text : u"<none>";
    }
    std::u16string Main(uint32_t id) const { return this->desktop->GetText(CDesktop::kMainText, id); }
    std::u16string Char(uint32_t id) const { return this->desktop->GetText(CDesktop::kCharText, id); }
    // A quest's text id is the base of the line's index plus the quest's number. As the tests use
    // them, indexes 0 to 5 are the talk's lines, 6 the acceptance, 7 the refusal, 9 the reminder
    // of an active quest, 12 to 17 the first answers and 18 to 23 the second ones.
    std::u16string Quest(uint32_t index, int32_t quest) const
    {
        return this->desktop->GetText(CDesktop::kQuestText, kDialogQuestTextBases[index] + uint32_t(quest));
    }
    // The voice events played, in order.
    std::vector<int32_t> Events() const
    {
        // Built from the voices' record on each call, so a test that clears voices.mercs before a
        // second call sees the events of that call alone.
        std::vector<int32_t> events;
        for (const CFakeVoices::SPlayed& played : voices.mercs)
            events.push_back(played.message);
        return events;
    }
    const CFakeVoices::SPlayed* FindEvent(int32_t event) const
    {
        for (const CFakeVoices::SPlayed& played : voices.mercs)
            if (played.message == event)
                return &played;
        return nullptr;
    }
    // Counts since the desktop was made. Opening windows plays sounds too, so most tests take the
    // count before an action and compare the difference.
    int Sounds(int32_t sound) const
    {
        return int(std::count(this->desktop->sounds.begin(), this->desktop->sounds.end(), sound));
    }

    CFakeVoices voices;
    CDialogWindow* dialog = nullptr;
    CQuestSink* sink = nullptr;
    // This pointer and the laptop's below stay null unless BuildDialogDesktop is asked for the
    // laptop. Ring asserts on the laptop before it uses any of them.
    CStatusModule* status = nullptr;
    CLaptopWindow* laptop = nullptr;
    CLaptopBrowserKORVEXWindow* roster = nullptr;
    CLaptopBrowserKORVEXMercDetailsWindow* details = nullptr;
};

// Runs the dialog over a real new game: the world, its troop and its finances are the rules' own,
// and only the voices and the input are faked. Tests change the world through World() and then
// talk through the driver.
class DialogWindowTest : public DialogDriver<DesktopTest> {
protected:
    void SetUp() override
    {
        // The base goes first: it makes the device, the input and the log sink, and it sets
        // dataFolder to the shared demo folder. The next lines replace that folder and the base's
        // game, and both have to be done before the desktop is built from them.
        DesktopTest::SetUp();
        dataFolder = DialogFolder().DataFolder();
        userFolder = DialogFolder().root + "/user/";
        // The folder is shared by all tests of the program, so the directory may be there already.
        // create_directories accepts that without an error.
        std::filesystem::create_directories(userFolder + "saves");
        game = std::make_unique<Game::Kv::CSystem>(dataFolder, userFolder, nullptr, nullptr);
        game->CreateWorld(0);
        rules = game->GetKvLogicSystem();
        ASSERT_NE(rules, nullptr);
        // The items price the mercenaries' kits, as at the game's start.
        sets = Game::Kv::LoadItemDescriptions(dataFolder, rules->GetCharacterDatabase());
        game->StartNewGame(0);
        std::string log;
        // The lines logged so far go into the assertion's message, so a data file the rules could
        // not read explains itself when there is no world.
        for (const std::string& line : LogLines())
            log += line + "\n";
        ASSERT_NE(rules->GetWorld(), nullptr) << log;
        // Comes last because the desktop is handed the game and the data folder as they are at
        // this moment.
        BuildDialogDesktop(true);
    }
    Logic::Kv::CWorld& World() { return *rules->GetWorld(); }
    Logic::Kv::CWorldCharacter& Character(const char* name)
    {
        Logic::Kv::CWorldCharacter* character = World().FindCharacterByName(name);
        EXPECT_NE(character, nullptr) << name;
        return *character;
    }
    // Finances take changes and not totals, so the difference is booked: with 1200 in hand and
    // 5000 wanted the change is +3800. Tests that count transactions take their count after this
    // call.
    void SetMoney(int32_t money)
    {
        Logic::Kv::CWorldFinances& finances = *World().GetFinances();
        finances.ChangeMoney(money - finances.GetMoney(), 0, u"test");
        ASSERT_EQ(finances.GetMoney(), money);
    }
    // The call to the mercenary placed through the laptop, answered after
    // its two ringing phases.
    void Call(const char* name, float lineLength = 2.0f)
    {
        // The length has to be known before the ringing ends, since the answering line plays as
        // soon as phase 2 begins. The default of 2 s is what the hang-up times in the tests build
        // on.
        voices.lengths[Voice(name)] = lineLength;
        ASSERT_NO_FATAL_FAILURE(Ring(name));
        StepUntil([&] { return dialog->fader.state == CUIFader::kShown; }, 2.0f);
        StepUntil([&] { return dialog->hiring->phase == 2; }, 10.0f);
        // StepUntil returns quietly at its limit, so the phase is asserted again. Otherwise a call
        // that was never answered would fail much later and in a confusing way.
        ASSERT_EQ(dialog->hiring->phase, 2);
    }
    // The voice id that keys the mercenary's voice and lines.
    int32_t Voice(const char* name)
    {
        // The same number picks the fake's line length and is added to a text base to find the
        // mercenary's own line, as in 614 plus the id for the answer to a call.
        return Character(name).GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
    }
    int32_t Fee(const char* name)
    {
        return Character(name).GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_HIRING_FEE];
    }

    // rules points into the game, so it is valid only as long as game is not replaced.
    std::string userFolder;
    Logic::Kv::CSystem* rules = nullptr;
    Game::Kv::SItemDescriptionSets sets;
};

// --- the call ---------------------------------------------------------------------------

TEST_F(DialogWindowTest, TheDemoSetsMercenariesSpeakWithTheVoiceIdsTheirLinesAreKeyedBy)
{
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {{"Viktor", 1}, {"Mara", 2}, {"Dusan", 3}, {"Lena", 4}, {"Karel", 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(Voice(c.name), c.id) << c.name;
        // The line answering the call names its speaker.
        const std::u16string line = Char(614 + uint32_t(c.id));
        // rfind with position 0 can match only at the start of the string, so this asks whether
        // the line begins with the name.
        EXPECT_EQ(line.rfind(BaseStringToWString(c.name), 0), 0u) << c.name;
    }
    EXPECT_TRUE(World().GetTroopManager().HasCharacterNamed("Viktor")) << "the start kit is hired";
}

// Follows one call through all its phases without an answer: 0 and 1 ring, 2 is the talk, 3 the
// line after the hang-up. Events 21, 25, 26 and 27 are the greeting and the three reminders, and
// the last of them ends the call.
TEST_F(DialogWindowTest, ACallNobodyAnswersRingsTwiceThenGrowsImpatientAndHangsUp)
{
    const int32_t id = Voice("Karel");
    voices.lengths[id] = 2.0f;
    // Taken before the call is placed, because the laptop's own opening may add to these counts.
    const int openings = Sounds(12), rings = Sounds(9);
    ASSERT_NO_FATAL_FAILURE(Ring("Karel"));
    EXPECT_EQ(Sounds(12), openings + 1);
    EXPECT_EQ(Sounds(9), rings + 1) << "ringing";
    EXPECT_EQ(Text(CDialogWindow::kTitle), Main(1199));
    StepUntil([&] { return dialog->fader.state == CUIFader::kShown; }, 2.0f);
    EXPECT_EQ(game->menuOpen, 1) << "a pausing overlay";
    EXPECT_FALSE(laptop->IsVisible());

    EXPECT_EQ(dialog->hiring->phase, 0);
    EXPECT_TRUE(Shown(CDialogWindow::kStatus));
    EXPECT_EQ(Text(CDialogWindow::kStatus), Main(1200));
    EXPECT_FALSE(Shown(CDialogWindow::kOption1));
    EXPECT_FALSE(Shown(CDialogWindow::kOption2));
    EXPECT_FALSE(Shown(CDialogWindow::kPortrait)) << "no live picture while it rings";

    // Measured from the end of the fade-in, where the wait above stopped. Each of the two ringing
    // phases is expected to last 2.5 s, so the answer comes about 5 s after the window is fully
    // shown.
    EXPECT_NEAR(StepUntil([&] { return dialog->hiring->phase == 1; }), 2.5f, kTolerance);
    EXPECT_EQ(Text(CDialogWindow::kStatus), Main(1201));
    EXPECT_EQ(voices.created, std::vector<int32_t>{id}) << "the voice slot made in phase 1";
    EXPECT_TRUE(voices.mercs.empty());

    EXPECT_NEAR(StepUntil([&] { return dialog->hiring->phase == 2; }), 2.5f, kTolerance);
    ASSERT_EQ(Events(), std::vector<int32_t>{21});
    // All three reminders are measured from this moment, at 11, 22 and 33 s. Each timer in the
    // chain may be seen a few frames late and the delays add up, so the tolerance grows from one
    // to three times kTolerance.
    const float answered = voices.mercs[0].time;
    EXPECT_EQ(Text(CDialogWindow::kText), Char(614 + uint32_t(id)));
    EXPECT_EQ(Text(CDialogWindow::kOption1), Main(1195));
    EXPECT_EQ(Text(CDialogWindow::kOption2), Main(1196));
    EXPECT_FALSE(Shown(CDialogWindow::kStatus));
    EXPECT_TRUE(Shown(CDialogWindow::kName));
    EXPECT_EQ(Text(CDialogWindow::kName), u"Karel");
    EXPECT_TRUE(Shown(CDialogWindow::kPortrait)) << "the live picture";
    EXPECT_EQ(dialog->hiringPreview->requestedKind, 6) << "the answer's gesture";

    StepUntil([&] { return voices.mercs.size() == 2; });
    ASSERT_EQ(Events(), (std::vector<int32_t>{21, 25}));
    EXPECT_NEAR(voices.mercs[1].time - answered, 11.0f, kTolerance);
    EXPECT_EQ(Text(CDialogWindow::kText), Char(715 + uint32_t(id)));
    EXPECT_EQ(dialog->hiringPreview->idleKind, 0);
    EXPECT_TRUE(Shown(CDialogWindow::kOption1)) << "still waiting for the player";

    StepUntil([&] { return voices.mercs.size() == 3; });
    ASSERT_EQ(Events(), (std::vector<int32_t>{21, 25, 26}));
    EXPECT_NEAR(voices.mercs[2].time - answered, 22.0f, 2 * kTolerance);
    EXPECT_EQ(dialog->hiringPreview->idleKind, 2) << "impatient";

    StepUntil([&] { return voices.mercs.size() == 4; });
    ASSERT_EQ(Events(), (std::vector<int32_t>{21, 25, 26, 27}));
    EXPECT_NEAR(voices.mercs[3].time - answered, 33.0f, 3 * kTolerance);
    EXPECT_FALSE(Shown(CDialogWindow::kOption1)) << "no answers after the last warning";
    EXPECT_FALSE(Shown(CDialogWindow::kOption2));
    // No count was taken beforehand: this desktop is new and nothing has hung up on it yet, so the
    // hang-up sound must still stand at zero.
    EXPECT_EQ(Sounds(10), 0);

    // The last warning's 2 s line and a second more.
    EXPECT_NEAR(StepUntil([&] { return dialog->hiring->phase == 3; }), 3.0f, kTolerance);
    EXPECT_EQ(Sounds(10), 1) << "hung up";
    EXPECT_EQ(Text(CDialogWindow::kStatus), Main(1203));
    EXPECT_TRUE(Shown(CDialogWindow::kStatus));
    EXPECT_FALSE(Shown(CDialogWindow::kText)) << "no contract, no arrival";
    EXPECT_FALSE(Shown(CDialogWindow::kName));
    EXPECT_FALSE(Shown(CDialogWindow::kPortrait));
    EXPECT_FALSE(Shown(CDialogWindow::kOption1));
    EXPECT_EQ(Text(CDialogWindow::kOption2), Main(1197));
    // The whole list is compared, so the voice must have been stopped exactly once, and for this
    // mercenary.
    EXPECT_EQ(voices.stoppedMercs, std::vector<int32_t>{id}) << "the voice stopped";
    EXPECT_EQ(Events().size(), 4u);
}

// The dialog window is reused from call to call. This checks that the phase, the status text and
// the close button of a finished call do not leak into the next one.
TEST_F(DialogWindowTest, AContactRightAfterACallThatEndedUnansweredRingsAgain)
{
    const int32_t id = Voice("Karel");
    voices.lengths[id] = 2.0f;
    ASSERT_NO_FATAL_FAILURE(Ring("Karel"));
    StepUntil([&] { return dialog->hiring->phase == 3; }, 60.0f);
    ASSERT_EQ(dialog->hiring->phase, 3) << "he hung up";
    Answer(1);
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
    StepUntil([&] { return laptop->fader.state == CUIFader::kShown; }, 2.0f);
    ASSERT_TRUE(roster->IsVisible());

    // His portrait and the contact button again, at once.
    const int calls = Sounds(12), rings = Sounds(9);
    // Cleared so that Events() below lists the second call only. Without this the four events of
    // the first call would come before the new greeting.
    voices.mercs.clear();
    CLaptopKORVEXMercItemWindow* tile = Tile("Karel");
    ASSERT_NE(tile, nullptr);
    // Ring cannot be used here: it begins at the status bar, while the laptop is already open and
    // back on the roster.
    ClickAt(tile->portrait->rect);
    ASSERT_TRUE(details->IsVisible());
    const CUIWindowElement* contact = details->elements.Element(CLaptopBrowserKORVEXMercDetailsWindow::kContactButton);
    ASSERT_FALSE(contact->HasFlag(WF_DISABLED));
    ClickAt(contact->rect);
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kDialog) << "a second call";
    EXPECT_EQ(Sounds(12), calls + 1);
    EXPECT_EQ(Sounds(9), rings + 1) << "ringing";
    StepUntil([&] { return dialog->fader.state == CUIFader::kShown; }, 2.0f);
    EXPECT_TRUE(dialog->IsVisible());
    EXPECT_EQ(dialog->hiring->phase, 0);
    EXPECT_EQ(Text(CDialogWindow::kStatus), Main(1200));
    EXPECT_FALSE(Shown(CDialogWindow::kOption2)) << "no close left from the last call";
    StepUntil([&] { return dialog->hiring->phase == 2; }, 10.0f);
    ASSERT_EQ(dialog->hiring->phase, 2) << "answered";
    EXPECT_EQ(Events(), std::vector<int32_t>{21});
    EXPECT_EQ(Text(CDialogWindow::kOption1), Main(1195));
}

// The second option has two meanings in turn. During the talk it hangs up and leads to phase 3
// with the window still open; in phase 3 it closes the window.
TEST_F(DialogWindowTest, AnAnswerAfterTheHangUpClosesTheWindowAndTheLaptopReopensOnTheRoster)
{
    Call("Karel");
    Answer(1);
    EXPECT_EQ(dialog->hiring->phase, 3) << "the player hung up";
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kDialog);
    // Taken after the hang-up, which stops the voice itself, so the one more stop expected below
    // can come only from the close.
    const size_t stops = voices.stoppedMercs.size();

    Answer(1);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop) << "the laptop after a hiring call";
    Step(10);
    EXPECT_TRUE(laptop->IsVisible());
    EXPECT_TRUE(roster->IsVisible()) << "back on the roster";
    EXPECT_FALSE(details->IsVisible());
    EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kKORVEX)->HasFlag(WF_SELECTED));
    EXPECT_EQ(voices.stoppedMercs.size(), stops + 1) << "the close stops the voice";
    EXPECT_EQ(voices.stoppedMercs.back(), Voice("Karel"));
    EXPECT_FALSE(World().GetTroopManager().HasCharacterNamed("Karel"));
}

TEST_F(DialogWindowTest, RingingAlternatesTheCallsTwoPicturesEveryHalfSecond)
{
    ASSERT_NO_FATAL_FAILURE(Ring("Karel"));
    const CUITemplates& templates = *desktop->GetTemplates();
    const SUITemplateImage* lying = templates.FindImage(366);
    const SUITemplateImage* lifted = templates.FindImage(367);
    ASSERT_NE(lying, nullptr);
    ASSERT_NE(lifted, nullptr);
    ASSERT_NE(lying->rect.left, lifted->rect.left) << "the fixture tells the pictures apart";
    const CUIWindowElement& portrait = *dialog->elements.Element(CDialogWindow::kPortrait);
    const struct {
        float time;
        const SUITemplateImage* image;
    } cases[] = {{0.4f, lying}, {0.6f, lifted}, {1.1f, lying}};
    for (const auto& c : cases) {
        StepUntil([&] { return dialog->current->runningTime >= c.time; });
        // Frames do not land exactly on the wanted time, so the colours are computed from the time
        // really reached. The overshoot is kept under 1.5 frames, or 0.025 s, so the 0.4 s case is
        // seen by 0.425 s, well before the change at 0.5 s.
        const float t = dialog->current->runningTime;
        EXPECT_LT(t - c.time, 1.5f * kFrame);
        EXPECT_EQ(portrait.image, c.image->texture) << c.time;
        EXPECT_EQ(portrait.imageRect.left, c.image->rect.left) << c.time;
        // Kind 4, its two colours from the running time.
        const SUIColorRecord expected = RingingColour(t);
        EXPECT_EQ(portrait.imageColor.kind, 4u);
        EXPECT_EQ(portrait.imageColor.colorA, expected.colorA) << c.time;
        EXPECT_EQ(portrait.imageColor.colorB, expected.colorB) << c.time;
    }
}

TEST(DialogRinging, TheColoursFollowTheWaveInTheRecordsByteOrder)
{
    // u = 26 * wave, truncated: first colour bytes (u-46, u-31, u-56, 255),
    // second (50, u, 50, 200), lowest byte first.
    const struct {
        float t;
        uint32_t u;
    } cases[] = {{0.3f, 8}, {1.0f, 24}, {2.5f, 26}};  // the last one clamped
    for (const auto& c : cases) {
        const float wave = (std::sin(0.4f * c.t) + 0.5f * std::cos(4.71f * c.t + 1.5707964f)) * 0.5f + 0.5f;
        // Works the wave out again, so the table's u is itself checked. At 0.3 s the wave is about
        // 0.313, and 26 times that is 8.14, cut to 8. At 2.5 s it is about 1.099, so it is held at
        // 1 and u is 26.
        ASSERT_EQ(uint32_t(26.0f * std::min(wave, 1.0f)), c.u) << "the case's wave at " << c.t;
        const SUIColorRecord colour = RingingColour(c.t);
        EXPECT_EQ(colour.kind, 4u);
        // The subtractions go below zero and wrap within a byte in all three cases. For u = 8 the
        // bytes are 218, 233 and 208, so the first colour is 0xFFD0E9DA. The casts to uint8_t keep
        // the wrap out of the neighbouring bytes.
        const uint8_t u = uint8_t(c.u);
        EXPECT_EQ(colour.colorA, uint32_t(uint8_t(u - 46)) | uint32_t(uint8_t(u - 31)) << 8 |
                                     uint32_t(uint8_t(u - 56)) << 16 | 0xFF000000u)
            << c.t;
        // For u = 8 this is 0xC8320832. Only the second byte follows the wave; the others stay
        // fixed.
        EXPECT_EQ(colour.colorB, 50u | uint32_t(u) << 8 | 50u << 16 | 200u << 24) << c.t;
    }
}

// --- the offer --------------------------------------------------------------------------

TEST_F(DialogWindowTest, TheFirstAnswerIsWeighedByMoneyThenNamesThenThresholds)
{
    const int32_t plenty = 100000;
    // The first two rows share a mercenary to show the order of the checks: Tomas hates a hired
    // man in both, but with 499 for a fee of 500 he speaks of the money, and only with enough of
    // it of the name. The variant is the entry the name stands in, or -1 where no name is
    // involved.
    const struct {
        const char* what;
        const char* name;
        int32_t money;  // -1: one less than the fee
        int32_t event;
        int32_t variant;
        bool refusal;  // hangs up by itself
    } cases[] = {
        {"too little money, before the hated name", "Tomas", -1, 24, -1, true},
        {"a hired name in the second hated entry", "Tomas", plenty, 30, 1, true},
        {"a liked name in the second entry", "Jana", plenty, 34, 1, false},
        {"the player holds too little", "Proud", plenty, 31, -1, true},
        {"too little money for Karel", "Karel", -1, 24, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Money is set anew in each turn, so a row does not depend on the one before. No row ends
        // in a hiring, which is why Tomas can be called twice.
        SetMoney(c.money < 0 ? Fee(c.name) - 1 : c.money);
        voices.mercs.clear();
        Call(c.name);
        Answer(0);
        // The first entry is the greeting, the second the reply to the offer.
        ASSERT_EQ(voices.mercs.size(), 2u);
        EXPECT_EQ(voices.mercs[1].message, c.event);
        EXPECT_EQ(voices.mercs[1].variant, c.variant);
        const SDialogVoiceEvent* row = nullptr;
        for (const SDialogVoiceEvent& candidate : kDialogVoiceEvents)
            if (candidate.event == c.event)
                row = &candidate;
        ASSERT_NE(row, nullptr);
        // Only variant 1 reads the odd text. Variant 0 and the -1 of the replies without a name
        // both take the even one.
        const uint32_t base = c.variant == 1 ? row->oddText : row->evenText;
        EXPECT_EQ(Text(CDialogWindow::kText), Char(base + uint32_t(Voice(c.name))));
        EXPECT_EQ(dialog->hiringPreview->requestedKind, row->gesture);
        EXPECT_FALSE(Shown(CDialogWindow::kOption1));
        // The second button's text tells a refusal from an offer that goes on: after Jana's liked
        // name there is more to say, so she gets a different caption from those who end the call.
        EXPECT_EQ(Text(CDialogWindow::kOption2), Main(c.refusal ? 1196 : 1198));
        // A negative timer means that no hang-up is pending, so after Jana's reply the call waits
        // for the player.
        EXPECT_EQ(dialog->hiring->hangUpTimer >= 0.0f, c.refusal);
        if (c.refusal) {
            // The line's 2 s and 2.5 s more.
            EXPECT_NEAR(StepUntil([&] { return dialog->hiring->phase == 3; }), 4.5f, 2 * kTolerance);
            EXPECT_FALSE(Shown(CDialogWindow::kText)) << "no arrival after a refusal";
        }
        // This holds for Jana too: her liked name is only the first step, and the name she
        // dislikes still has to be spoken of.
        EXPECT_FALSE(World().GetTroopManager().HasCharacterNamed(c.name));
        // Both overlays have to go before the next turn, since Ring starts from the status bar
        // with the laptop closed.
        desktop->CloseOverlay();
        StepUntil([&] { return !dialog->IsVisible(); }, 2.0f);
        // The laptop that came back after the call goes too.
        desktop->CloseOverlay();
        StepUntil([&] { return !laptop->IsVisible(); }, 2.0f);
    }
}

// Wary allows one death and two are made here, so the limit is exceeded and not just reached. The
// dead flag is added to the flags each character already has.
TEST_F(DialogWindowTest, TooManyDeadMercenariesKeepTheWaryAway)
{
    SetMoney(100000);
    for (const char* dead : {"Dusan", "Lena"})
        Character(dead).SetFlags(Character(dead).GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DEAD);
    ASSERT_EQ(World().CountDeadMercenaries(), 2);
    Call("Wary");
    Answer(0);
    EXPECT_EQ(Events(), (std::vector<int32_t>{21, 32}));
}

TEST_F(DialogWindowTest, ALikedAndADislikedNameAreBothSpokenOfBeforeTheHiring)
{
    SetMoney(10000);
    Call("Jana");
    // Jana's hiring takes three answers: the first brings the liked name, the second the disliked
    // one, the third the contract. After the first answer only the second option is left on
    // screen, so the later clicks go there.
    Answer(0);
    EXPECT_EQ(dialog->hiring->offerState, 1) << "a disliked name still to come";
    Answer(1);
    ASSERT_EQ(Events(), (std::vector<int32_t>{21, 34, 33}));
    EXPECT_EQ(voices.mercs[2].variant, 0) << "Dusan, the first entry";
    EXPECT_EQ(Text(CDialogWindow::kText), Char(1725 + uint32_t(Voice("Jana"))));
    EXPECT_EQ(Text(CDialogWindow::kOption2), Main(1198));
    EXPECT_FALSE(World().GetTroopManager().HasCharacterNamed("Jana"));
    Answer(1);
    EXPECT_EQ(Events(), (std::vector<int32_t>{21, 34, 33, 28}));
    EXPECT_TRUE(World().GetTroopManager().HasCharacterNamed("Jana"));
    // The fee is taken once, at the contract and not at the earlier answers: 10000 less her 400
    // leaves 9600.
    EXPECT_EQ(World().GetFinances()->GetMoney(), 10000 - Fee("Jana"));
}

TEST_F(DialogWindowTest, AnAcceptedHiringBooksTheFeeAndPromisesTheArrival)
{
    const uint32_t later = Logic::Kv::CWorld::START_TIME + 5 * 3600;
    // Each turn hires someone for good, so the two cases need different mercenaries.
    const struct {
        const char* what;
        const char* name;
        uint32_t time;
        bool start;
        uint32_t text;
    } cases[] = {{"in the start phase", "Karel", Logic::Kv::CWorld::START_TIME, true, 1207},
                 {"five hours later", "Plain", later, false, 1206}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World().SetGameTime(c.time);
        // The demo campaign's base is the player's from the start: away
        // with it for the start phase.
        for (const auto& [id, location] : World().GetWorldMap().GetLocations().GetLocations())
            if (location->GetFunction() == Logic::Kv::LOCATION_FUNCTION_PLAYER_BASE)
                location->SetOwner(c.start ? 2 : Logic::Kv::FACTION_MERCENARIES);
        // Checks that the time and the owner set above really give the phase the case is about,
        // before anything is expected from it.
        ASSERT_EQ(World().IsStartPhase(), c.start);
        const int32_t fee = Fee(c.name);
        SetMoney(5000);
        const size_t troop = World().GetTroopManager().GetEntries().size();
        // Counted after SetMoney, so a record made by that change is not taken for the hiring's.
        const size_t booked = World().GetFinances()->GetTransactions().GetRecords().size();
        voices.mercs.clear();
        const int tens = Sounds(10);
        Call(c.name);
        Answer(0);
        ASSERT_EQ(Events(), (std::vector<int32_t>{21, 28}));
        EXPECT_EQ(Text(CDialogWindow::kText), Char(1119 + uint32_t(Voice(c.name))));
        EXPECT_EQ(World().GetTroopManager().GetEntries().size(), troop + 1);
        EXPECT_TRUE(World().GetTroopManager().HasCharacterNamed(c.name));
        EXPECT_EQ(World().GetFinances()->GetMoney(), 5000 - fee);
        const auto& records = World().GetFinances()->GetTransactions().GetRecords();
        ASSERT_EQ(records.size(), booked + 1);
        EXPECT_EQ(records.back().kind, Logic::Kv::CWorldFinances::TRANSACTION_HIRE);
        EXPECT_EQ(records.back().amount, -fee);
        EXPECT_EQ(Text(CDialogWindow::kOption2), Main(1196));

        // The line's 2 s and 2.5 s more, 4.5 s in all, as after a refusal. The doubled tolerance
        // covers the two timers and the frames of the click before them.
        EXPECT_NEAR(StepUntil([&] { return dialog->hiring->phase == 3; }), 2.0f + 2.5f, 2 * kTolerance);
        // Outside the start phase the arrival is at noon of the next day: at 13 o'clock 36 - 13
        // gives 23 hours. In the start phase it is a fixed 12 hours.
        const int32_t hours = c.start ? 12 : 36 - GetHourOfDay(int32_t(World().GetGameTime()));
        const std::u16string expected =
            BaseFormat(std::u16string_view(Main(c.text)), BaseStringToWString(c.name), hours);
        EXPECT_EQ(Text(CDialogWindow::kText), expected);
        // The expected string comes from the same formatter as the window's. If the placeholders
        // were left unfilled both would be equally wrong and still match, so the name and the
        // hours are looked for separately.
        EXPECT_NE(expected.find(BaseStringToWString(c.name)), std::u16string::npos) << "the format took the name";
        EXPECT_NE(expected.find(BaseStringToWString(std::to_string(hours))), std::u16string::npos);
        EXPECT_TRUE(Shown(CDialogWindow::kText));
        EXPECT_EQ(Sounds(10), tens + 1);
        Answer(1);
        EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
        Step(10);
        ASSERT_TRUE(roster->IsVisible()) << "back on the roster";
        const CLaptopKORVEXMercItemWindow* tile = Tile(c.name);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->text, Main(1018)) << "hired";
        desktop->CloseOverlay();
        StepUntil([&] { return !laptop->IsVisible(); }, 2.0f);
    }
}

// The money is weighed at the first answer and again at the contract. Jana's two names leave room
// between them: 1000 passes the first check, then 399 is one short of her 400, and the contract
// fails with the event for too little money.
TEST_F(DialogWindowTest, AHiringTheWorldRefusesHangsUpWithoutTheArrivalAndBooksNothing)
{
    // Enough at the first answer; the money gone before the contract.
    SetMoney(1000);
    Call("Jana");
    Answer(0);
    Answer(1);
    ASSERT_EQ(dialog->hiring->offerState, 2);
    SetMoney(Fee("Jana") - 1);
    // Both counts follow the last SetMoney, so anything added after this would come from the
    // refused hiring.
    const size_t troop = World().GetTroopManager().GetEntries().size();
    const size_t booked = World().GetFinances()->GetTransactions().GetRecords().size();
    Answer(1);
    ASSERT_EQ(Events(), (std::vector<int32_t>{21, 34, 33, 24}));
    EXPECT_EQ(Text(CDialogWindow::kText), Char(1018 + uint32_t(Voice("Jana"))));
    EXPECT_FALSE(dialog->hiring->contract);
    EXPECT_EQ(World().GetTroopManager().GetEntries().size(), troop);
    EXPECT_EQ(World().GetFinances()->GetTransactions().GetRecords().size(), booked);
    EXPECT_EQ(World().GetFinances()->GetMoney(), Fee("Jana") - 1);
    StepUntil([&] { return dialog->hiring->phase == 3; }, 10.0f);
    ASSERT_EQ(dialog->hiring->phase, 3) << "hung up by itself";
    EXPECT_FALSE(Shown(CDialogWindow::kText)) << "no arrival promised";
    // The text element is hidden but may still hold something, and Text reads it all the same.
    // This makes sure that the arrival was not written behind the scenes.
    EXPECT_NE(Text(CDialogWindow::kText), BaseFormat(std::u16string_view(Main(1206)), u"Jana",
                                                      36 - GetHourOfDay(int32_t(World().GetGameTime()))));
}

// --- quests -----------------------------------------------------------------------------

class DialogQuestTest : public DialogWindowTest {
protected:
    void SetUp() override
    {
        DialogWindowTest::SetUp();
        giver = &Character("Karel");
        voices.lengths[Voice("Karel")] = 1.0f;
        // Entering the id here stands for a voice slot made earlier, so the talk can load and play
        // the giver's lines.
        voices.created.push_back(Voice("Karel"));  // the giver already has a voice
        mill = World().GetQuestManager().FindQuestById(30);
        ASSERT_NE(mill, nullptr);
        ASSERT_EQ(mill->GetState(), Logic::Kv::CQuestState::STATE_AVAILABLE);
        // Shows that the patched quest file was read: the talk below counts on six lines.
        ASSERT_EQ(mill->GetDefinition().thirdValue, 6);
    }
    void OpenMill()
    {
        // The talk is prepared first and the overlay opened after it, so the window already has
        // its quest, its giver and the talking mercenary when it appears.
        dialog->OpenQuest(*giver, *mill, Character("Viktor").GetId());
        OpenDialog();
    }
    Logic::Kv::CWorldCharacter* giver = nullptr;
    Logic::Kv::CQuestState* mill = nullptr;
};

// Walks through every line with the first answer and refuses at the last one, so the refusal is
// tested where accepting would have been the other choice.
TEST_F(DialogQuestTest, ASixLineTalkOffersTwoAnswersPerLineAndTheSecondEndsItUnaccepted)
{
    OpenMill();
    EXPECT_EQ(dialog->GetDialogKind(), CDialogWindow::kQuest);
    EXPECT_EQ(Text(CDialogWindow::kTitle), Main(490));
    ASSERT_EQ(voices.questLoads.size(), 1u) << "the giver's quest lines loaded";
    EXPECT_EQ(voices.questLoads[0].message, 30);
    EXPECT_EQ(voices.questLoads[0].variant, 6);
    StepUntil([&] { return dialog->quest->phase == 1; }, 1.0f);
    for (int32_t line = 0; line < 6; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Text(CDialogWindow::kText), Quest(uint32_t(line), 30));
        EXPECT_EQ(Text(CDialogWindow::kOption1), Quest(uint32_t(12 + line), 30));
        EXPECT_EQ(Text(CDialogWindow::kOption2), Quest(uint32_t(18 + line), 30));
        ASSERT_FALSE(voices.questLines.empty());
        // Message 0 marks a line of the talk, with the line's number as the variant. The
        // acceptance and the refusal come as messages 2 and 3.
        EXPECT_EQ(voices.questLines.back().message, 0);
        EXPECT_EQ(voices.questLines.back().variant, line);
        EXPECT_EQ(dialog->talkPreview->requestedKind, 6);
        if (line < 5)
            Answer(0);
    }
    Answer(1);
    EXPECT_EQ(Text(CDialogWindow::kText), Quest(7, 30));
    EXPECT_FALSE(Shown(CDialogWindow::kOption1));
    EXPECT_EQ(Text(CDialogWindow::kOption2), Main(491));
    EXPECT_EQ(voices.questLines.back().message, 3);
    EXPECT_EQ(dialog->talkPreview->requestedKind, 9);
    Answer(1);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay) << "closed; no laptop after a quest talk";
    EXPECT_EQ(mill->GetState(), Logic::Kv::CQuestState::STATE_AVAILABLE) << "not accepted";
    // Accepted quests reach the popup within a frame, as the next test shows, so five frames are
    // enough to see that nothing is sent.
    Step(5);
    EXPECT_TRUE(sink->updates.empty());
}

TEST_F(DialogQuestTest, AnAcceptedQuestBecomesActiveAndReachesTheQuestPopup)
{
    OpenMill();
    StepUntil([&] { return dialog->quest->phase == 1; }, 1.0f);
    // The first five answers move on through the lines and the sixth accepts, which leads to phase
    // 2 and a closing line.
    for (int i = 0; i < 6; ++i)
        Answer(0);
    EXPECT_EQ(dialog->quest->phase, 2);
    EXPECT_EQ(Text(CDialogWindow::kText), Quest(6, 30));
    EXPECT_EQ(voices.questLines.back().message, 2);
    Answer(1);
    EXPECT_EQ(mill->GetState(), Logic::Kv::CQuestState::STATE_ACTIVE);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    // Gives the desktop a frame to hand the update to the popup before it is counted.
    Step();
    ASSERT_EQ(sink->updates.size(), 1u);
    EXPECT_EQ(sink->updates[0], std::make_pair(30, int32_t(Logic::Kv::CQuestState::STATE_ACTIVE)));
}

// Quest 10 is active from the start of the demo world and not fulfilled. Such a talk has nothing
// to choose, so it goes from phase 0 straight to 2 and offers the close alone.
TEST_F(DialogQuestTest, AnActiveQuestNotYetReadyIsOneLineAndAClose)
{
    Logic::Kv::CQuestState* patrol = World().GetQuestManager().FindQuestById(10);
    ASSERT_NE(patrol, nullptr);
    ASSERT_EQ(patrol->GetState(), Logic::Kv::CQuestState::STATE_ACTIVE);
    ASSERT_FALSE(patrol->IsFulfilled());
    dialog->OpenQuest(*giver, *patrol, Character("Viktor").GetId());
    OpenDialog();
    EXPECT_EQ(dialog->quest->talkKind, 3);
    EXPECT_EQ(Text(CDialogWindow::kText), Quest(9, 10));
    StepUntil([&] { return dialog->quest->phase != 0; }, 1.0f);
    EXPECT_EQ(dialog->quest->phase, 2);
    EXPECT_EQ(Text(CDialogWindow::kOption2), Main(491));
    Answer(1);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    EXPECT_EQ(patrol->GetState(), Logic::Kv::CQuestState::STATE_ACTIVE);
}

// --- recruiting -------------------------------------------------------------------------

TEST_F(DialogWindowTest, ARecruitTheWorldDoesNotKnowClosesTheWindowAndChangesNothing)
{
    // A renamed copy that was never put into the world: it can be shown and talked to like any
    // character, but a lookup by its name finds nothing, so the recruiting at the end has no one
    // to add.
    Logic::Kv::CWorldCharacter stranger(Character("Karel"));
    stranger.SetName("Stranger");
    ASSERT_EQ(World().FindCharacterByName("Stranger"), nullptr);
    voices.lengths[Voice("Karel")] = 1.0f;
    const size_t troop = World().GetTroopManager().GetEntries().size();
    dialog->OpenRecruiting(stranger, "Viktor");
    OpenDialog();
    EXPECT_EQ(dialog->GetDialogKind(), CDialogWindow::kRecruiting);
    EXPECT_EQ(Text(CDialogWindow::kTitle), Main(1212));
    StepUntil([&] { return dialog->recruiting->phase == 1; }, 1.0f);
    Answer(0);
    EXPECT_EQ(dialog->recruiting->phase, 3);
    Answer(1);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    // The answers went through as for a real recruit, so the unchanged troop is what shows that
    // the closing answer recruited nobody.
    EXPECT_EQ(World().GetTroopManager().GetEntries().size(), troop);
}

// The same driver over the yard's running level, for recruits who stand in it as players of the
// combat. It builds the desktop without the laptop, so Ring and the laptop's pointers are not for
// these tests.
class DialogYardTest : public DialogDriver<YardDesktopTest> {
protected:
    void SetUp() override
    {
        YardDesktopTest::SetUp();
        // A fatal failure in the base's SetUp returns only from that function. Without this check
        // the desktop would be built over a level that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        BuildDialogDesktop();
    }
};

TEST_F(DialogYardTest, AnAcceptedRecruitJoinsTheSquadOfTheMercenaryWhoTalked)
{
    Logic::Kv::CWorld& world = *rules->GetWorld();
    Logic::Kv::CPlayer* barkeep = rules->GetLevelInstance()->GetCombat().FindPlayerByName("Barkeep");
    ASSERT_NE(barkeep, nullptr) << "the yard's barkeep";
    Logic::Kv::CWorldCharacter& recruit = barkeep->GetCharacter();
    const Logic::Kv::CWorldCharacter* talker = world.FindCharacterByName("Viktor");
    ASSERT_NE(talker, nullptr);
    const Logic::Kv::CWorldObjectPlayer* talkerEntry = world.GetTroopManager().FindEntryByCharacterName(*talker);
    ASSERT_NE(talkerEntry, nullptr);
    // The barkeep has no voice: he is no mercenary to the voices, whose
    // lines are keyed by voice id, and his talk goes on in text alone.
    ASSERT_EQ(recruit.GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE], -1);
    // A length is entered for the missing voice as well, yet the first phase is expected to end
    // after 0.4 s and not after this second: the talk does not wait for a line nobody speaks.
    voices.lengths[-1] = 1.0f;
    const int32_t offset = RecruitTextOffset(recruit);

    dialog->OpenRecruiting(recruit, "Viktor");
    OpenDialog();
    EXPECT_TRUE(Events().empty()) << "no greeting without a voice";
    EXPECT_TRUE(voices.created.empty());
    EXPECT_NEAR(StepUntil([&] { return dialog->recruiting->phase == 1; }, 1.0f), 0.4f, kTolerance);
    // Each recruit has his own row in the texts, so every base below gets the same offset.
    const auto recruitText = [&](uint32_t base) { return Char(base + uint32_t(offset)); };
    EXPECT_EQ(Text(CDialogWindow::kOption1), recruitText(2832));
    EXPECT_EQ(Text(CDialogWindow::kOption2), recruitText(2631));
    EXPECT_EQ(Text(CDialogWindow::kText), recruitText(2028));
    Answer(0);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Text(CDialogWindow::kText), recruitText(2430));
    EXPECT_EQ(Text(CDialogWindow::kOption2), Main(491));
    // Agreeing only shows the closing line. The recruit joins when that line is answered, so a
    // test that stops here must find the troop unchanged.
    EXPECT_EQ(world.GetTroopManager().FindEntryByCharacterName(recruit), nullptr) << "not before the last answer";
    Answer(1);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    const Logic::Kv::CWorldObjectPlayer* entry = world.GetTroopManager().FindEntryByCharacterName(recruit);
    ASSERT_NE(entry, nullptr) << "recruited";
    // The squad is found through the name given to OpenRecruiting, so the recruit must land where
    // Viktor's entry is.
    EXPECT_EQ(entry->GetSquadIndex(), talkerEntry->GetSquadIndex()) << "in the talker's squad";
}

}  // namespace
