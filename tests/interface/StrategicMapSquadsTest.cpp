// The strategic map's squad list and squad window over the demo data set's
// world and template set, in a parent that records what they send up,
// driven through the game desktop with scripted input.
#include "tests/interface/StrategicMapTestSupport.h"

#include "display/DspTexture.h"
#include "interface/CharacterPreview.h"
#include "interface/PlayerCharacter.h"
#include "interface/StrategicMapSquads.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "navigation/NavMesh.h"
#include "ui/UIWindowElements.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace Client::Interface;
using namespace smtest;
using Logic::Kv::CWorldObjectPlayer;
using Logic::Kv::CWorldObjectPlayerSquad;

namespace {

// Where the strategic screen puts them on a 1280 x 1024 desktop.
constexpr SUIRect kListRect{12, 64, 180, 516};
// This is the place for a squad of six. With n members the tests expect the window 40 * (6 - n)
// pixels lower, so four members put its top at 560 + 80 = 640.
constexpr SUIRect kSquadRect{1052, 560, 1268, 1012};
// Game time is counted in seconds here, so both constants are too.
constexpr uint32_t kHour = 3600, kDay = 24 * kHour;

// Cuts each UTF-16 unit down to one char, which keeps the text only while it is plain ASCII. It is
// used on a member count, so digits are all it has to carry.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Puts the squad list and the squad window side by side under one recorder, with a campaign
// already deployed. Tests change the squads through the world's troop manager, run a frame so the
// windows pick the change up, then read elements or recorded commands back. The inherited view
// stays null, because no satellite map is made here.
class StrategicMapSquadsTest : public StrategicMapTest {
protected:
    void SetUp() override
    {
        // The map's fixture without its desktop: this one also builds the
        // game's character sheet, which the squad window opens.
        dtest::DesktopTest::SetUp();
        userFolder = dtest::DemoFolder().root + "/user/";
        std::filesystem::create_directories(userFolder + "saves");
        // The world has to exist before StartCampaign, which starts the game and then calls
        // straight into World() to deploy the squad.
        game = std::make_unique<Game::Kv::CSystem>(dataFolder, userFolder, nullptr, nullptr);
        game->CreateWorld(0);
        SDesktopCreators creators = Creators({}, {});
        // Just the character slot is taken from the game's own creators; the other entries stay as
        // Creators made them.
        creators.overlays[CDesktop::kCharacter] = GameWindowCreators().overlays[CDesktop::kCharacter];
        MakeDesktop(creators);
        // The recorder spans the whole desktop and is the parent of both windows, so a command
        // they send up ends in its list: its HandleCommand returns true and passes nothing on.
        recorder = new CToolTipRecorder(desktop->rect);
        desktop->AddChild(recorder);
        StartCampaign();
        list = new CStrategicMapSquadListWindow(*desktop, kListRect, game.get());
        recorder->AddChild(list);
        window = new CStrategicMapSquadWindow(*desktop, kSquadRect, game.get());
        recorder->AddChild(window);
        // Parks the pointer between the two windows: x = 640 lies right of the list, which ends at
        // 180, and left of the squad window, which starts at 1052. Dropping the squad window does
        // not change that, since it moves vertically.
        input->Pointer(640, 1000);
    }

    // Needs the world that SetUp creates, as World() may return null before then.
    Logic::Kv::CWorldTroopManager& Troops() const { return World()->GetTroopManager(); }
    // The squad deployed by StartCampaign, so the list of squads is not empty when tests call
    // this. The reference is to the squad itself, not to its place in the list.
    CWorldObjectPlayerSquad& First() const { return *Troops().GetPlayerSquads().front(); }

    // Moves the member from one squad to the other, as the rules do.
    static void Move(CWorldObjectPlayer& member, CWorldObjectPlayerSquad& from, CWorldObjectPlayerSquad& to)
    {
        // A failed ASSERT leaves this helper but not the calling test, so tests that depend on the
        // move check member counts or ids themselves.
        ASSERT_TRUE(from.RemovePlayer(member));
        ASSERT_TRUE(to.AddPlayer(member));
    }

    std::u16string Main(uint32_t id) const { return desktop->GetText(CDesktop::kMainText, id); }
    std::u16string Text(uint32_t slot) const
    {
        // A missing element gives a marker text, so the comparison in the test fails with a
        // readable value instead of dereferencing null.
        const CUIWindowElement* element = window->Element(slot);
        return element != nullptr ? element->text : u"(none)";
    }
    SUIRect RowRect(int32_t row, uint32_t slot) const
    {
        const CUIWindowElement* element = window->Row(row)->Element(slot);
        EXPECT_NE(element, nullptr) << row << " " << slot;
        // ASSERT can't be used in a function that returns a value, so a missing element is
        // reported above and a one-pixel rect lets the test run on.
        return element != nullptr ? element->rect : SUIRect{0, 0, 1, 1};
    }
    void ClickMember(int32_t row, bool shift = false)
    {
        // Shift is held for the click alone and let go before the frame, so a later plain click
        // does not count as a Shift click.
        input->keyDown[CDesktop::kLeftShiftKey] = shift;
        Click(RowRect(row, CStrategicMapSquadMemberItem::kSelectButton));
        input->keyDown[CDesktop::kLeftShiftKey] = false;
        Frame();
    }
    std::vector<bool> Selected() const
    {
        // One entry for each row of the window, empty rows included, so expected values need six
        // entries whatever the squad's size.
        std::vector<bool> out;
        for (int32_t i = 0; i < CStrategicMapSquadWindow::kRows; ++i)
            out.push_back(window->Row(i)->IsSelected());
        return out;
    }
    SUITemplateImage TemplateImage(uint32_t id) const
    {
        const SUITemplateImage* image = desktop->GetTemplates()->FindImage(id);
        EXPECT_NE(image, nullptr) << id;
        return image != nullptr ? *image : SUITemplateImage{};
    }
    static bool SameRect(const SUIRect& a, const SUIRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    // A point of the set's world whose nearest polygon, looked for as the
    // window looks, has the area; nullopt with -1 asks for no polygon.
    std::optional<CMatVector2> PointOverArea(int32_t area) const
    {
        // Without a mesh there is no answer even for -1, so callers see a failed lookup rather
        // than a point that looks free of polygons.
        CNavMesh* mesh = World()->GetWorldMap().GetNavMesh();
        if (mesh == nullptr)
            return std::nullopt;
        // Far off the map first: no polygon there.
        for (float y = -1000.0f; y < 2880.0f; y += 40.0f)
            for (float x = y < 0.0f ? -1000.0f : 20.0f; x < 2880.0f; x += 40.0f) {
                // The map's second coordinate becomes the mesh's z, with height 0.
                CMatVector3 point(x, 0.0f, y);
                uint32_t ref = 0;
                // A search that succeeds but leaves the reference at 0 counts as no polygon, which
                // is why ref is reset for each point.
                const bool found = mesh->FindNearestPolyWithExtents(point, ref, 6, 6) && ref != 0;
                // With -1 the first grid point, (-1000, -1000), is tried first and is returned if
                // no polygon is near. With an area, the scan goes on in steps of 40 until a
                // polygon of that area turns up.
                if ((area < 0 && !found) || (found && mesh->GetPolyArea(ref) == area))
                    return CMatVector2(x, y);
            }
        return std::nullopt;
    }

    CStrategicMapSquadListWindow* list = nullptr;
    CStrategicMapSquadWindow* window = nullptr;
};

TEST_F(StrategicMapSquadsTest, TheListShowsOnlySquadsWithMembersAndItsSecondRowSelectsTheThirdSquad)
{
    CWorldObjectPlayerSquad& first = First();
    ASSERT_GE(first.GetMemberCount(), 3);
    // Both members are fetched before anything moves, because taking one out shifts the places of
    // those behind it.
    CWorldObjectPlayer& a = *first.GetMembers()[1];
    CWorldObjectPlayer& b = *first.GetMembers()[2];
    CWorldObjectPlayerSquad& second = Troops().GetFreePlayerSquad();
    // The member has to sit in the second squad while the third is fetched, so that the second is
    // not free and a different squad comes back. Moving the member home afterwards leaves id 1
    // empty between ids 0 and 2.
    Move(a, first, second);
    CWorldObjectPlayerSquad& third = Troops().GetFreePlayerSquad();
    Move(b, first, third);
    Move(a, second, first);
    // These ids are the point of the setup: list row 1 must stand for squad 2, so a mix-up of row
    // index and squad id shows.
    ASSERT_EQ(second.GetId(), 1);
    ASSERT_EQ(second.GetMemberCount(), 0);
    ASSERT_EQ(third.GetId(), 2);

    list->SetSelectedSquad(&third);
    Frame();
    ASSERT_GE(list->Rows().size(), 2u);
    size_t shown = 0;
    // The list may keep hidden rows, so visible rows are counted instead of taking the size of
    // Rows().
    for (const CStrategicMapSquadListItemWindow* row : list->Rows())
        shown += row->IsVisible() ? 1 : 0;
    EXPECT_EQ(shown, 2u);
    // Each visible row takes 44 pixels and 4 more are added once: 92 for two rows, 48 for one.
    EXPECT_EQ(list->rect.bottom - list->rect.top, 44 * 2 + 4);
    const CUIWindowElement* background = list->Element(CStrategicMapSquadListWindow::kBackground);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->rect.bottom - background->rect.top, 44 * 2 + 4);

    // Row 1 stands for the squad with id 2: its name, count and the
    // selected look, row 0 not selected.
    const CStrategicMapSquadListItemWindow* row0 = list->Rows()[0];
    const CStrategicMapSquadListItemWindow* row1 = list->Rows()[1];
    EXPECT_EQ(row1->Element(CStrategicMapSquadListItemWindow::kName)->text, desktop->FormatSquadName(2));
    EXPECT_EQ(row1->Element(CStrategicMapSquadListItemWindow::kCount)->text, u"1");
    EXPECT_EQ(Narrow(row0->Element(CStrategicMapSquadListItemWindow::kCount)->text),
              std::to_string(first.GetMemberCount()));
    EXPECT_TRUE(row1->IsSelected());
    EXPECT_TRUE(row1->Element(CStrategicMapSquadListItemWindow::kSelectButton)->HasFlag(WF_SELECTED));
    EXPECT_FALSE(row0->Element(CStrategicMapSquadListItemWindow::kSelectButton)->HasFlag(WF_SELECTED));
    // The second row starts at 64 + 44 + 2 = 110: one row height below the list's top, plus 2
    // pixels.
    EXPECT_EQ(row1->rect.top, kListRect.top + 44 + 2);

    recorder->commands.clear();
    Click(row1->Element(CStrategicMapSquadListItemWindow::kSelectButton)->rect);
    ASSERT_EQ(recorder->commands.size(), 1u);
    EXPECT_EQ(recorder->commands[0].command, CStrategicMapSquadListWindow::kSelectCommand);
    // The parameter is the squad's id, 2, and not the row index, 1.
    EXPECT_EQ(recorder->commands[0].parameter, 2u);
    EXPECT_EQ(recorder->commands[0].secondary, 0u);

    // The emptied squad leaves the list: the row is kept, hidden.
    Move(b, third, first);
    Frame();
    EXPECT_FALSE(list->Rows()[1]->IsVisible());
    EXPECT_EQ(list->rect.bottom - list->rect.top, 44 + 4);
}

TEST_F(StrategicMapSquadsTest, TheWindowDropsFortyPixelsPerMissingMemberAndRisesWhenOneJoins)
{
    CWorldObjectPlayerSquad& first = First();
    ASSERT_EQ(first.GetMemberCount(), 4);
    // Taking the last member leaves the first three at their indices, so rows 0 to 2 can be
    // compared directly below.
    CWorldObjectPlayer& leaving = *first.GetMembers()[3];
    CWorldObjectPlayerSquad& other = Troops().GetFreePlayerSquad();
    Move(leaving, first, other);
    window->SetSquad(&first);

    // Each frame again: the window stays where three members put it.
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        // Three rows are missing, so the window moves by 40 * 3 = 120. Top and bottom move alike:
        // the window keeps its height and its lower part goes past the desktop's edge at 1024.
        EXPECT_EQ(window->rect.top, kSquadRect.top + 120) << frame;
        EXPECT_EQ(window->rect.bottom, kSquadRect.bottom + 120);
        for (int32_t i = 0; i < CStrategicMapSquadWindow::kRows; ++i)
            EXPECT_EQ(window->Row(i)->IsVisible(), i < 3) << i;
        const CUIWindowElement* frameElement = window->Element(CStrategicMapSquadWindow::kMercFrame);
        ASSERT_NE(frameElement, nullptr);
        // The frame is 40 pixels per member plus 20: 140 for three, and 180 once the fourth is
        // back.
        EXPECT_EQ(frameElement->rect.bottom - frameElement->rect.top, 140);
        // Background sizes follow the members: H + 40 n - 276 and - 240.
        const int32_t height = kSquadRect.bottom - kSquadRect.top;
        const CUIWindowElement* image = window->Element(CStrategicMapSquadWindow::kBackgroundImage);
        const CUIWindowElement* border = window->Element(CStrategicMapSquadWindow::kBackgroundFrame);
        // Here 120 is 40 times the three members present, not the distance the window dropped; the
        // two happen to be equal at half of six. The heights come to 452 + 120 - 276 = 296 and 452
        // + 120 - 240 = 332.
        EXPECT_EQ(image->rect.bottom - image->rect.top, height + 120 - 276);
        EXPECT_EQ(border->rect.bottom - border->rect.top, height + 120 - 240);
    }
    // The rows moved with the window.
    EXPECT_EQ(window->Row(0)->rect.top, kSquadRect.top + 120 + 200);
    // The character's name is in narrow characters, so it is widened one by one to compare with
    // the element's UTF-16 text.
    EXPECT_EQ(window->Row(2)->Element(CStrategicMapSquadMemberItem::kName)->text,
              std::u16string(first.GetMembers()[2]->GetCharacter()->GetName().begin(),
                             first.GetMembers()[2]->GetCharacter()->GetName().end()));

    Move(leaving, other, first);
    Frame();
    // The offset is worked out anew from the member count: two missing rows give 80, wherever the
    // window stood before.
    EXPECT_EQ(window->rect.top, kSquadRect.top + 80);
    EXPECT_TRUE(window->Row(3)->IsVisible());
    EXPECT_EQ(window->Element(CStrategicMapSquadWindow::kMercFrame)->rect.bottom -
                  window->Element(CStrategicMapSquadWindow::kMercFrame)->rect.top,
              180);
    EXPECT_EQ(Text(CStrategicMapSquadWindow::kCount), u"4");
    EXPECT_EQ(Text(CStrategicMapSquadWindow::kName), desktop->FormatSquadName(first.GetId()));
    EXPECT_EQ(Text(CStrategicMapSquadWindow::kOccupation), Main(432 + uint32_t(first.GetState())));
}

TEST_F(StrategicMapSquadsTest, MembersAreSelectedAloneToggledAndKeptWithShift)
{
    window->SetSquad(&First());
    Frame();
    // The steps build on each other, so their order matters. A plain click selects one row alone,
    // and clears it if it was the sole selection. With Shift the clicked row is toggled and the
    // others stay: row 3 joins row 0, then the plain click on row 1 replaces both.
    const struct {
        int32_t row;
        bool shift;
        std::vector<bool> selected;
    } steps[] = {
        {2, false, {false, false, true, false, false, false}},
        {2, false, {false, false, false, false, false, false}},
        {0, false, {true, false, false, false, false, false}},
        {3, true, {true, false, false, true, false, false}},
        {1, false, {false, true, false, false, false, false}},
        {1, true, {false, false, false, false, false, false}},
    };
    for (const auto& step : steps) {
        ClickMember(step.row, step.shift);
        EXPECT_EQ(Selected(), step.selected) << step.row << (step.shift ? " with Shift" : "");
        // The button's flag is what gets drawn, so it has to agree with the row's own state after
        // each step.
        for (int32_t i = 0; i < CStrategicMapSquadWindow::kRows; ++i)
            EXPECT_EQ(window->Row(i)->Element(CStrategicMapSquadMemberItem::kSelectButton)->HasFlag(WF_SELECTED),
                      step.selected[size_t(i)]);
    }
    // Another squad shown: nothing selected.
    ClickMember(0);
    // The steps above end with nothing selected, so row 0 was clicked to give this call something
    // to clear. Passing the same squad again is enough, and no frame is needed.
    window->SetSquad(&First());
    EXPECT_EQ(Selected(), std::vector<bool>(6, false));
}

TEST_F(StrategicMapSquadsTest, SplittingMovesTheSelectedMembersIntoOneNewSquadAtTheOldPlace)
{
    CWorldObjectPlayerSquad& first = First();
    ASSERT_EQ(first.GetMemberCount(), 4);
    // A copy, since the squad's own list changes when it is split and the expected orders are
    // built from the old one.
    const std::vector<CWorldObjectPlayer*> before = first.GetMembers();
    const CMatVector2 place = first.GetPosition();
    const size_t squadsBefore = Troops().GetPlayerSquads().size();
    window->SetSquad(&first);
    Frame();

    // Nothing selected: nothing happens.
    Click(window->Element(CStrategicMapSquadWindow::kButtonLeave)->rect);
    EXPECT_EQ(first.GetMemberCount(), 4);

    ClickMember(1);
    ClickMember(3, true);
    Click(window->Element(CStrategicMapSquadWindow::kButtonLeave)->rect);

    // Read right after the click, with no frame between: the button handler does the split itself.
    // Those who stay keep their order, as do those who leave.
    EXPECT_EQ(first.GetMembers(), (std::vector<CWorldObjectPlayer*>{before[0], before[2]}));
    CWorldObjectPlayerSquad* split = nullptr;
    int splits = 0;
    // Squads without members can remain in the manager's list, so they are skipped. Exactly one
    // other squad with members proves that both selected members went to the same place.
    for (const auto& squad : Troops().GetPlayerSquads())
        if (squad.get() != &first && squad->GetMemberCount() > 0) {
            split = squad.get();
            ++splits;
        }
    ASSERT_EQ(splits, 1);
    EXPECT_EQ(split->GetMembers(), (std::vector<CWorldObjectPlayer*>{before[1], before[3]}));
    EXPECT_FLOAT_EQ(split->GetPosition().x, place.x);
    EXPECT_FLOAT_EQ(split->GetPosition().y, place.y);
    // At most one squad may be added. The count may also stay as it was, which allows for an empty
    // squad being used again.
    EXPECT_LE(Troops().GetPlayerSquads().size(), squadsBefore + 1);
    EXPECT_EQ(Selected(), std::vector<bool>(6, false));
    // The window follows the old squad's two members.
    Frame();
    // Two members are left, so the window drops by 40 * (6 - 2) = 160.
    EXPECT_EQ(window->rect.top, kSquadRect.top + 160);
}

TEST_F(StrategicMapSquadsTest, StopClearsTheRouteAndTheSymbolAsksToCentreOnTheSquad)
{
    CWorldObjectPlayerSquad& first = First();
    Logic::Kv::CWorldObject* target = nullptr;
    // Looks for a destination whose x and y distances from the squad add up to more than 100, so
    // the squad is not already there and travelling gives a real route.
    for (const auto& [id, location] : World()->GetWorldMap().GetLocations().GetLocations())
        if (std::fabs(location->GetPosition().x - first.GetPosition().x) +
                std::fabs(location->GetPosition().y - first.GetPosition().y) >
            100.0f) {
            target = location.get();
            break;
        }
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(first.TravelTo(target, CWorldObjectPlayerSquad::MODE_TERRAIN, false));
    // Without a route to begin with, the empty route after the stop button would prove nothing.
    ASSERT_FALSE(first.GetRoute().empty());
    window->SetSquad(&first);
    Frame();

    Click(window->Element(CStrategicMapSquadWindow::kButtonStop)->rect);
    EXPECT_TRUE(first.GetRoute().empty());
    EXPECT_EQ(first.GetTarget(), nullptr);

    // Drops what earlier clicks may have sent, so exactly one command can be expected from the
    // symbol.
    recorder->commands.clear();
    Click(window->Element(CStrategicMapSquadWindow::kSymbol)->rect);
    ASSERT_EQ(recorder->commands.size(), 1u);
    EXPECT_EQ(recorder->commands[0].command, uint32_t(CStrategicMapSquadWindow::kCentre));
    EXPECT_EQ(recorder->commands[0].parameter, uint32_t(first.GetId()));
}

TEST_F(StrategicMapSquadsTest, TheCamouflageIconShowsNightFromElevenAtNightToSixInTheMorning)
{
    CWorldObjectPlayerSquad& first = First();
    const std::optional<CMatVector2> ground = PointOverArea(1);
    ASSERT_TRUE(ground.has_value());
    // The qualified name calls the base class's SetPosition directly, even if the squad's class
    // overrides it. The squad is just placed on the chosen ground.
    first.CWorldObject::SetPosition(*ground);
    window->SetSquad(&first);
    const SUITemplateImage night = TemplateImage(394);
    // Area 1 shows the third picture.
    const SUITemplateImage terrain = TemplateImage(396);
    // If both pictures had the same rect, the comparison below could not tell night from terrain.
    ASSERT_FALSE(SameRect(night.rect, terrain.rect));
    // The cases sit on both sides of each limit: 22:59 is still day and 23:00 is night, 5:59:59 is
    // still night and 6:00 is day. Starting on days 3 and 4 shows that whole days are taken off
    // first, and 4 * kDay covers midnight itself.
    const struct {
        uint32_t time;
        bool night;
    } cases[] = {
        {3 * kDay + 22 * kHour + 59 * 60, false}, {3 * kDay + 23 * kHour, true},  {4 * kDay, true},
        {4 * kDay + 5 * kHour + 59 * 60 + 59, true}, {4 * kDay + 6 * kHour, false}, {4 * kDay + 12 * kHour, false},
    };
    for (const auto& c : cases) {
        World()->SetGameTime(c.time);
        Frame();
        const CUIWindowElement* icon = window->Element(CStrategicMapSquadWindow::kCamouflageIcon);
        ASSERT_NE(icon, nullptr);
        const SUITemplateImage& expected = c.night ? night : terrain;
        EXPECT_EQ(icon->image, expected.texture) << c.time;
        EXPECT_TRUE(SameRect(icon->imageRect, expected.rect)) << c.time;
    }
}

TEST_F(StrategicMapSquadsTest, TheCamouflageNumberComesFromTheDetectionRange)
{
    CWorldObjectPlayerSquad& first = First();
    window->SetSquad(&first);
    const struct {
        float range;
        const char16_t* text;
    } cases[] = {{60.0f, u"25 %"}, {80.0f, u"0 %"}, {20.0f, u"75 %"}, {0.0f, u"100 %"}, {61.0f, u"23 %"}};
    // The number is the share of 80 that the range leaves free, cut to a whole percent: 60 gives
    // 100 - 75 = 25, and 61 gives 23.75, shown as 23. A range of 80 gives 0 and a range of 0 gives
    // 100.
    for (const auto& c : cases) {
        first.SetVisibilityRadius(c.range);
        Frame();
        EXPECT_EQ(Text(CStrategicMapSquadWindow::kCamouflage), c.text) << c.range;
    }
}

TEST_F(StrategicMapSquadsTest, TheSpeedFollowsTheTerrainsTravelCostAndNeverDividesByZero)
{
    CWorldObjectPlayerSquad& first = First();
    window->SetSquad(&first);
    // Terrain names are text 440 plus the area. With no polygon near, the name is text 440 itself
    // and the speed is the same as for area 1, so a missing travel cost still gives a finite
    // number.
    const struct {
        int32_t area;  // -1: no polygon near
        const char16_t* speed;
        uint32_t terrain;
    } cases[] = {{1, u"2.52 km/h", 441}, {2, u"6.30 km/h", 442}, {3, u"2.10 km/h", 443}, {-1, u"2.52 km/h", 440}};
    for (const auto& c : cases) {
        const std::optional<CMatVector2> point = PointOverArea(c.area);
        ASSERT_TRUE(point.has_value()) << c.area;
        first.CWorldObject::SetPosition(*point);
        Frame();
        EXPECT_EQ(Text(CStrategicMapSquadWindow::kSpeed), c.speed) << c.area;
        EXPECT_EQ(Text(CStrategicMapSquadWindow::kTerrain), Main(c.terrain)) << c.area;
    }
}

TEST_F(StrategicMapSquadsTest, ThePlaceLinesNameTheNearestLocationOrADashInAWorldWithout)
{
    CWorldObjectPlayerSquad& first = First();
    window->SetSquad(&first);
    list->SetSelectedSquad(&first);
    Frame();
    // The expected place comes from the same lookup on the squad's position, so the test does not
    // depend on which locations the demo world holds. Its name is main text 220 plus the
    // location's id.
    const Logic::Kv::CWorldObjectLocation* nearest =
        World()->GetWorldMap().GetLocations().FindNearestLocation(first.GetPosition(), false);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(Text(CStrategicMapSquadWindow::kLocation), Main(220 + uint32_t(nearest->GetId())));
    ASSERT_FALSE(list->Rows().empty());
    EXPECT_EQ(list->Rows()[0]->Element(CStrategicMapSquadListItemWindow::kLocation)->text,
              Main(220 + uint32_t(nearest->GetId())));

    // A squad on a map without places.
    Logic::Kv::CWorldMap bare("", Logic::Kv::SWorldMapTexts{}, nullptr, nullptr);
    ASSERT_TRUE(bare.GetLocations().GetLocations().empty());
    // The squad points at the map above, so the map is declared first and outlives it.
    CWorldObjectPlayerSquad lone(nullptr, 9, &bare);
    window->SetSquad(&lone);
    Frame();
    EXPECT_EQ(Text(CStrategicMapSquadWindow::kLocation), u"-");
    CStrategicMapSquadListItemWindow row(*desktop, SUIRect{0, 0, 168, 40}, 0);
    // This row stands alone, outside the list, and SetSquad fills its texts at once without a
    // frame.
    row.SetSquad(lone, false);
    EXPECT_EQ(row.Element(CStrategicMapSquadListItemWindow::kLocation)->text, u"-");
    // The window outlives this test's local squad, so it has to let go of it before the squad is
    // destroyed.
    window->SetSquad(nullptr);
}

TEST_F(StrategicMapSquadsTest, BarsScaleTheFullWidthByMaximumAndRoundedPoints)
{
    CWorldObjectPlayerSquad& first = First();
    Logic::Kv::CWorldCharacter& character = *first.GetMembers()[1]->GetCharacter();
    // The fractions lie on either side of the rounding limit: 37.5 rounds up to 38 and 12.49
    // rounds down to 12.
    character.SetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH, 37.5f);
    character.SetPoints(Logic::Kv::CWorldCharacter::POINTS_STAMINA, 12.49f);
    window->SetSquad(&first);
    Frame();
    const int32_t width = 100;  // the template's bar
    // Widths are measured against 100 points, not against the member's own maximum. At 100 pixels,
    // 38 points give 100 * 38 / 100 = 38 pixels, and the background bar shows the maximum on the
    // same scale.
    const struct {
        uint32_t slot;
        int32_t value;
    } bars[] = {
        {CStrategicMapSquadMemberItem::kHealthBar, 38},
        {CStrategicMapSquadMemberItem::kEnergyBar, 12},
        {CStrategicMapSquadMemberItem::kHealthBarBG,
         character.GetBaseMaximum(Logic::Kv::CWorldCharacter::POINTS_HEALTH)},
        {CStrategicMapSquadMemberItem::kEnergyBarBG,
         character.GetBaseMaximum(Logic::Kv::CWorldCharacter::POINTS_STAMINA)},
    };
    for (const auto& bar : bars) {
        const SUIRect r = RowRect(1, bar.slot);
        EXPECT_EQ(r.right - r.left, width * bar.value / 100) << bar.slot;
        EXPECT_EQ(r.bottom - r.top, 5) << bar.slot;
    }
    // Colours 26 and 27, the backgrounds at half brightness.
    SUIColorRecord health = desktop->GetTemplates()->GetColor(26);
    SUIColorRecord dim = health;
    dim.ScaleBrightness(0.5f);
    EXPECT_EQ(window->Row(1)->Element(CStrategicMapSquadMemberItem::kHealthBar)->imageColor.colorA, health.colorA);
    EXPECT_EQ(window->Row(1)->Element(CStrategicMapSquadMemberItem::kHealthBarBG)->imageColor.colorA, dim.colorA);
    // Makes sure the two colours differ, otherwise the check on the energy bar would also pass
    // with the health colour.
    EXPECT_NE(health.colorA, desktop->GetTemplates()->GetColor(27).colorA);
    EXPECT_EQ(window->Row(1)->Element(CStrategicMapSquadMemberItem::kEnergyBar)->imageColor.colorA,
              desktop->GetTemplates()->GetColor(27).colorA);
}

TEST_F(StrategicMapSquadsTest, AMembersSheetButtonOpensTheCharacterSheetOnThatMember)
{
    CWorldObjectPlayerSquad& first = First();
    window->SetSquad(&first);
    Frame();
    Click(RowRect(2, CStrategicMapSquadMemberItem::kInventoryButton));
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), uint32_t(CDesktop::kCharacter));
    // The cast gives null if the slot holds some other window, so this also checks that SetUp's
    // creator for the character sheet was used.
    auto* sheet = dynamic_cast<CPlayerCharacter*>(desktop->GetOverlay(CDesktop::kCharacter));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetCharacter(), first.GetMembers()[2]->GetCharacter());

    // With the sheet open the button is refused: the sheet keeps its member.
    // The open sheet is modal and the button has no hot key, so no input
    // reaches the row: the button is pressed directly.
    auto* button = window->Row(0)->Element(CStrategicMapSquadMemberItem::kInventoryButton);
    ASSERT_NE(button, nullptr);
    button->Trigger(0);
    // Row 0 was pressed, so a sheet that had followed the button would now show member 0 instead
    // of member 2.
    EXPECT_EQ(sheet->GetCharacter(), first.GetMembers()[2]->GetCharacter());
}

}  // namespace

namespace {

TEST_F(StrategicMapSquadsTest, PortraitsRenderOnlyWhenANewMemberOrThePreRenderPassFlagsThem)
{
    CWorldObjectPlayerSquad& first = First();
    window->SetSquad(&first);
    Frame();
    // After the first frame the rows with a member ask for a portrait and the empty ones do not:
    // rows 0 to 3 of six.
    for (int32_t i = 0; i < CStrategicMapSquadWindow::kRows; ++i)
        EXPECT_EQ(window->Row(i)->NeedsRedraw(), i < first.GetMemberCount()) << i;
    // Renders the flagged rows and clears their flags, which the checks after the next frame rely
    // on.
    window->UpdatePreviews(0.05f);
    const CStrategicMapSquadMemberItem& row = *window->Row(0);
    const CUIWindowElement* portrait = row.Element(CStrategicMapSquadMemberItem::kPortrait);
    ASSERT_NE(portrait, nullptr);
    ASSERT_NE(row.GetPreview()->GetTexture(), nullptr);
    EXPECT_EQ(portrait->image, row.GetPreview()->GetTexture());
    EXPECT_EQ(portrait->imageRect.right, 68);
    EXPECT_EQ(portrait->imageRect.bottom, 68);
    EXPECT_TRUE(portrait->style & CUIWindowElement::kStyleStretchImage);

    // The same members again: nothing to redraw until the pass flags all.
    Frame();
    for (int32_t i = 0; i < CStrategicMapSquadWindow::kRows; ++i)
        EXPECT_FALSE(window->Row(i)->NeedsRedraw()) << i;
    window->MarkPortraitsForRedraw();
    // Unlike a new member, the pass flags every row, including those that show nobody.
    for (int32_t i = 0; i < CStrategicMapSquadWindow::kRows; ++i)
        EXPECT_TRUE(window->Row(i)->NeedsRedraw()) << i;

    // Another member in row 0: that row alone asks again.
    window->UpdatePreviews(0.05f);
    // Taking out the first member moves the others up, so row 0 now stands for the former second
    // member. The previews were updated just before, so the flag seen below comes from this
    // change.
    CWorldObjectPlayer& leaving = *first.GetMembers()[0];
    CWorldObjectPlayerSquad& other = Troops().GetFreePlayerSquad();
    Move(leaving, first, other);
    Frame();
    EXPECT_TRUE(window->Row(0)->NeedsRedraw());
    EXPECT_EQ(window->Row(0)->GetShownName(), first.GetMembers()[0]->GetCharacter()->GetName());
}

}  // namespace

namespace {

TEST_F(StrategicMapSquadsTest, OrderIconsFollowTheSquadsStateInTheListAndTheWindow)
{
    CWorldObjectPlayerSquad& first = First();
    window->SetSquad(&first);
    // States 1 and 4 share their pictures. State 0 comes again at the end to show that an icon
    // that was visible is hidden once more.
    const struct {
        int32_t state;
        uint32_t normal, selected;  // 0: hidden
    } cases[] = {{0, 0, 0}, {1, 235, 236}, {2, 233, 234}, {3, 231, 232}, {4, 235, 236}, {0, 0, 0}};
    for (const auto& c : cases) {
        first.SetState(c.state);
        for (const bool selected : {false, true}) {
            list->SetSelectedSquad(selected ? &first : nullptr);
            Frame();
            ASSERT_FALSE(list->Rows().empty());
            const CUIWindowElement* rowIcon = list->Rows()[0]->Element(CStrategicMapSquadListItemWindow::kOrderIcon);
            const CUIWindowElement* windowIcon = window->Element(CStrategicMapSquadWindow::kOrderIcon);
            ASSERT_NE(rowIcon, nullptr);
            ASSERT_NE(windowIcon, nullptr);
            // The text is set for each state, even while the icon is hidden.
            EXPECT_EQ(rowIcon->text, Main(432 + uint32_t(c.state)));
            EXPECT_EQ(rowIcon->IsVisible(), c.normal != 0) << c.state;
            EXPECT_EQ(windowIcon->IsVisible(), c.normal != 0) << c.state;
            // A hidden icon has no picture to compare. The loop still goes on to the other
            // selection, so visibility is checked for both.
            if (c.normal == 0)
                continue;
            const SUITemplateImage expected = TemplateImage(selected ? c.selected : c.normal);
            EXPECT_TRUE(SameRect(rowIcon->imageRect, expected.rect)) << c.state << " " << selected;
            // The window always shows the selected picture.
            EXPECT_TRUE(SameRect(windowIcon->imageRect, TemplateImage(c.selected).rect)) << c.state;
            // The letter of squad 0 in the row for its selection.
            const SInterfaceIcon letter = GetWorldMapIcon(*desktop, first.GetId(), true, selected);
            EXPECT_TRUE(SameRect(list->Rows()[0]->Element(CStrategicMapSquadListItemWindow::kLetter)->imageRect,
                                 letter.rect));
        }
    }
}

}  // namespace
