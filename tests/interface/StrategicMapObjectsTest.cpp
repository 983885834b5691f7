// The satellite map's markers, route previews and location panel over the
// demo data set's world, rebuilt by the view's frames on the game desktop.
#include "tests/interface/StrategicMapTestSupport.h"

#include "display/DspTexture.h"
#include "interface/MiniMap.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "tests/support/TestAllocations.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "tools/demodata/DemoDataInterface.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using namespace Client::Interface;
using namespace smtest;

namespace {

// The view covers this rectangle. A pointer at y 1000 is therefore below it, and that is where the
// set-up parks the pointer.
constexpr SUIRect kMapRect{0, 0, 1280, 720};

// Holds a view of the campaign's world at a known zoom and centre. The tests change the world
// directly, let Step rebuild the markers and then look them up through FindWindow.
class StrategicMapObjectsTest : public StrategicMapTest {
protected:
    // The campaign starts before the view is made, since the markers come from its world. Zoom and
    // centre are fixed because marker places and the spacing of route dots depend on them.
    void SetUp() override
    {
        StrategicMapTest::SetUp();
        StartCampaign();
        map = &MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
        map->SetZoom(1.5f);
        map->SetCentre(CMatVector2(1440.0f, 1440.0f));
        Settle();
        // The pointer off the map, over nothing.
        input->Pointer(1270, 1000);
    }

    // The layer keeps its windows in a pool, and a free one may still carry the kind and id of
    // what it last marked, so free windows are passed over. Kind and id are both compared because
    // a squad and a location can have the same id.
    CStrategicMapObjectWindow* FindWindow(int32_t kind, int32_t id) const
    {
        for (CStrategicMapObjectWindow* window : map->GetObjectLayer().ObjectWindows())
            if (window->marker != CStrategicMapObjectWindow::kFree && window->objectKind == kind &&
                window->objectId == id)
                return window;
        return nullptr;
    }

    // The place in the pool is the number that marker commands carry and that SelectObject and
    // WorldObjectAt take. A window that is not in the pool gives -1.
    int32_t IndexOf(const CStrategicMapObjectWindow* window) const
    {
        const auto& windows = map->GetObjectLayer().ObjectWindows();
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == window)
                return int32_t(i);
        return -1;
    }

    // The first entry of the location map, so repeated calls within a test mean the same location.
    // The map must not be empty.
    Logic::Kv::CWorldObjectLocation& AnyLocation() const
    {
        return *World()->GetWorldMap().GetLocations().GetLocations().begin()->second;
    }

    // An enemy group of two soldiers on open ground, not garrisoning.
    Logic::Kv::CWorldObjectNPCSquad& EnemyGroup() const
    {
        return MakeEnemyGroup(World()->GetTroopManager().GetFreeNPCSquad());
    }
    // Owner 2 makes the group hostile. The position is 60 units from the set-up's centre in both
    // directions. Tests that choose the squad themselves call this directly; the others go through
    // EnemyGroup.
    static Logic::Kv::CWorldObjectNPCSquad& MakeEnemyGroup(Logic::Kv::CWorldObjectNPCSquad& squad)
    {
        squad.RestoreMembers({"Army2", "Army2"});
        squad.SetOwner(2);
        squad.SetPosition(CMatVector2(1500.0f, 1500.0f));
        return squad;
    }

    // Expected texts are read from the desktop by id, so the tests do not depend on the wording of
    // the data set.
    std::u16string Help(uint32_t id) const { return desktop->GetText(CDesktop::kHelpText, id); }
    std::u16string Main(uint32_t id) const { return desktop->GetText(CDesktop::kMainText, id); }

    // What a marker alone draws: its pictures' vertices, then its glyphs'
    // (name and numbers) as written.
    struct SDrawnMarker {
        // Four vertices make one picture, so the second picture starts at index 4.
        std::vector<uitest::SQuadVertex> pictures;
        std::vector<uint8_t> glyphs;
    };
    // The marker is drawn alone in a frame of its own, so the streams hold nothing but its output.
    // Selection is set or cleared on each call, which keeps a reused marker from carrying it over
    // from an earlier draw.
    SDrawnMarker DrawMarker(CStrategicMapObjectWindow& window, bool selected) const
    {
        if (selected)
            window.flags |= WF_SELECTED;
        else
            window.flags &= ~WF_SELECTED;
        CUIDisplay& ui = desktop->Display();
        ui.BeginFrame();
        window.Draw(ui);
        ui.ClearBatches();
        SDrawnMarker out{uitest::QuadVertices(ui.QuadStream(), ui.GetBufferIndex()),
                         uitest::Bytes(ui.FontStream(), ui.GetBufferIndex())};
        // Cuts the bytes to the glyph vertices written in this frame, 16 bytes for each one
        // counted; the rest of the buffer is not the marker's and would spoil a comparison. The
        // minimum keeps resize from growing the vector with zeros.
        out.glyphs.resize(std::min<size_t>(out.glyphs.size(), size_t(ui.FontStream().Count()) * 16u));
        return out;
    }

    CStrategicMapSatellite* map = nullptr;
};

TEST_F(StrategicMapObjectsTest, ALocationFadesInOver150UnitsFromTheMomentItBecameKnown)
{
    Logic::Kv::CWorldObjectLocation& location = AnyLocation();
    const uint32_t now = World()->GetGameTime();
    // The order matters: marking the location seen while it is unknown makes this moment the start
    // of the fade, and only then does it become known.
    location.SetKnown(false);
    location.MarkSeen(now);
    location.SetKnown(true);
    // Alpha is the time since then divided by 150 and held at 1: 75 gives 0.5, and 600 no more
    // than 150 does.
    const struct {
        uint32_t later;
        float alpha;
    } cases[] = {{0, 0.0f}, {75, 0.5f}, {150, 1.0f}, {600, 1.0f}};
    for (const auto& c : cases) {
        World()->SetGameTime(now + c.later);
        Step();
        // The marker is looked up again after each rebuild, because the pool may give the object
        // another window.
        const CStrategicMapObjectWindow* window = FindWindow(Logic::Kv::CWorldObject::KIND_LOCATION, location.GetId());
        ASSERT_NE(window, nullptr);
        EXPECT_FLOAT_EQ(window->alpha, c.alpha) << c.later;
        EXPECT_EQ(window->label, Main(220 + uint32_t(location.GetId())));
        EXPECT_TRUE(window->IsVisible());
    }
    // A location that is no longer known loses its marker at the next rebuild.
    location.SetKnown(false);
    Step();
    EXPECT_EQ(FindWindow(Logic::Kv::CWorldObject::KIND_LOCATION, location.GetId()), nullptr);
}

TEST_F(StrategicMapObjectsTest, AnEnemyGroupFadesInFromItsFirstSightingAndOutFromItsLast)
{
    Logic::Kv::CWorldObjectNPCSquad& enemy = EnemyGroup();
    // Large enough that taking up to 300 from this unsigned time does not wrap below zero.
    const uint32_t now = 100000;
    World()->SetGameTime(now);
    // The smaller of two fades wins. Seen first 30 ago and last 10 ago gives 30 / 150 = 0.2
    // against 1 - 10 / 150 = 0.93, so 0.2; 200 and 75 give 1 against 0.5, so 0.5. From 150 after
    // the last sighting there is no marker at all, not one with alpha 0.
    const struct {
        uint32_t firstAgo, lastAgo;
        float alpha;  // negative: not shown
    } cases[] = {{30, 10, 0.2f}, {200, 75, 0.5f}, {300, 150, -1.0f}, {300, 200, -1.0f}};
    for (const auto& c : cases) {
        // Becoming unknown first lets the next sighting count as the first again; the sighting
        // after SetKnown(true) then moves only the last one. Without this the cases would share
        // the first sighting of the first case.
        enemy.SetKnown(false);
        enemy.MarkSeen(now - c.firstAgo);
        enemy.SetKnown(true);
        enemy.MarkSeen(now - c.lastAgo);
        Step();
        const CStrategicMapObjectWindow* window = FindWindow(enemy.GetKind(), enemy.GetId());
        // The check on the window has to end the case here, since the ones below read through the
        // pointer.
        if (c.alpha < 0.0f) {
            EXPECT_EQ(window, nullptr) << c.lastAgo;
            continue;
        }
        ASSERT_NE(window, nullptr) << c.lastAgo;
        EXPECT_NEAR(window->alpha, c.alpha, 1e-6f);
        EXPECT_EQ(window->hostile, 1);
        EXPECT_EQ(window->toolTip, Help(107));
    }
}

TEST_F(StrategicMapObjectsTest, WithASquadOfFourSelectedOtherSquadsOfferJoiningOrMoving)
{
    auto& troops = World()->GetTroopManager();
    Logic::Kv::CWorldObjectPlayerSquad& four = *troops.GetPlayerSquads().front();
    // The tooltips below depend on the size of the selected squad, so the test cannot go on with
    // another number.
    ASSERT_EQ(four.GetMemberCount(), 4);
    // Two more squads of two and three members, from hired characters.
    std::vector<Logic::Kv::CWorldObjectPlayer*> members;
    // Five people without a squad are needed. Those already in the troop list are taken first,
    // then characters are hired by name; a name the world does not know is passed over, and the
    // count is asserted afterwards.
    for (const auto& entry : troops.GetEntries())
        if (entry->GetSquadIndex() < 0 && members.size() < 5)
            members.push_back(entry.get());
    if (members.size() < 5) {
        for (const char* name : {"Karel", "Scout", "Guide", "Doc", "Rookie"}) {
            Logic::Kv::CWorldCharacter* character = World()->FindCharacterByName(name);
            if (character != nullptr && members.size() < 5)
                members.push_back(troops.HireCharacter(*character, World()->GetGameTime()));
        }
    }
    ASSERT_EQ(members.size(), 5u);
    // The first two members go here and the other three into the next squad. The squads stand
    // apart from each other, at x 1300 and 1600.
    Logic::Kv::CWorldObjectPlayerSquad& two = troops.GetFreePlayerSquad();
    ASSERT_TRUE(two.AddPlayer(*members[0]));
    ASSERT_TRUE(two.AddPlayer(*members[1]));
    two.SetPosition(CMatVector2(1300.0f, 1400.0f));
    Logic::Kv::CWorldObjectPlayerSquad& three = troops.GetFreePlayerSquad();
    for (int i = 2; i < 5; ++i)
        ASSERT_TRUE(three.AddPlayer(*members[size_t(i)]));
    three.SetPosition(CMatVector2(1600.0f, 1400.0f));

    Step();
    // The first Step builds the markers, the second rebuilds them with the selection in place;
    // only then do the tooltips speak of joining or moving.
    map->SelectObjectById(four.GetId());
    ASSERT_EQ(map->selected, &four);
    Step();
    const CStrategicMapObjectWindow* ofTwo = FindWindow(two.GetKind(), two.GetId());
    const CStrategicMapObjectWindow* ofThree = FindWindow(three.GetKind(), three.GetId());
    ASSERT_NE(ofTwo, nullptr);
    ASSERT_NE(ofThree, nullptr);
    // Four and two make six and give text 98, four and three make seven and give text 95, so the
    // limit for joining lies between them.
    EXPECT_EQ(ofTwo->toolTip, Help(98));
    EXPECT_EQ(ofThree->toolTip, Help(95));
    EXPECT_TRUE(FindWindow(four.GetKind(), four.GetId())->HasFlag(WF_SELECTED)) << "kept over the rebuild";
    const CStrategicMapObjectWindow* location = FindWindow(Logic::Kv::CWorldObject::KIND_LOCATION, AnyLocation().GetId());
    ASSERT_NE(location, nullptr);
    // The location's tooltip depends on its side: a friendly owner gives text 97, another one 99.
    EXPECT_EQ(location->toolTip, Help(IsFriendlyFaction(AnyLocation().GetOwner()) ? 97 : 99));

    // SelectIndex(-1) marks nothing and answers null.
    EXPECT_EQ(map->GetObjectLayer().SelectIndex(-1), nullptr);
    for (const CStrategicMapObjectWindow* window : map->GetObjectLayer().ObjectWindows())
        EXPECT_FALSE(window->HasFlag(WF_SELECTED));

    // A squad id is never found at a location's or an enemy's index, even
    // where their ids are the same number.
    Logic::Kv::CWorldObjectNPCSquad& enemy = EnemyGroup();
    // A group that has been sighted gets a marker at the next rebuild, which the comparison of
    // indices needs.
    enemy.MarkSeen(World()->GetGameTime());
    Step();
    const CStrategicMapObjectWindow* enemyWindow = FindWindow(enemy.GetKind(), enemy.GetId());
    ASSERT_NE(enemyWindow, nullptr);
    // The result may be -1 or the index of a player squad with the same number, so the test only
    // rules out the enemy's marker.
    const int32_t found = map->GetObjectLayer().FindSquadIndex(enemy.GetId());
    EXPECT_NE(found, IndexOf(enemyWindow));
    const int32_t atLocation = map->GetObjectLayer().FindSquadIndex(AnyLocation().GetId());
    EXPECT_NE(atLocation, IndexOf(location));
    EXPECT_EQ(map->GetObjectLayer().FindSquadIndex(12345), -1);
    EXPECT_EQ(map->GetObjectLayer().FindSquadIndex(two.GetId()), IndexOf(ofTwo));
    // The way back from index to object: a valid index gives the very squad that is marked, one
    // past the pool gives null.
    EXPECT_EQ(map->WorldObjectAt(IndexOf(ofThree)), &three);
    EXPECT_EQ(map->WorldObjectAt(9999), nullptr);
}

TEST_F(StrategicMapObjectsTest, ClickingAMarkerSendsItsIndexLeftAsState0AndRightAsState1)
{
    Step();
    const Logic::Kv::CWorldObjectLocation& location = AnyLocation();
    // Bringing the location to the middle of the view puts its marker where the pointer can reach
    // it. The rectangle is read after the view has come to rest.
    map->SetCentre(location.GetPosition());
    Settle();
    Step();
    const CStrategicMapObjectWindow* window = FindWindow(Logic::Kv::CWorldObject::KIND_LOCATION, location.GetId());
    ASSERT_NE(window, nullptr);
    const int32_t x = (window->rect.left + window->rect.right) / 2, y = (window->rect.top + window->rect.bottom) / 2;
    const struct {
        bool right;
        uint32_t state;
    } cases[] = {{false, 0}, {true, 1}};
    // Hovering, pressing and letting go take a frame each, as a click needs the change of the
    // button between frames. The commands are cleared first, so exactly one must come from the
    // whole sequence, not one for the press and another for the release.
    for (const auto& c : cases) {
        recorder->commands.clear();
        input->Pointer(x, y);
        Step();
        input->Pointer(x, y, !c.right, c.right);
        Step();
        input->Pointer(x, y);
        Step();
        ASSERT_EQ(recorder->commands.size(), 1u) << c.right;
        EXPECT_EQ(recorder->commands[0].command, CStrategicMapObjectWindow::kCommand);
        // The parameter is the marker's place in the pool and not the location's id; secondary
        // tells the two buttons apart.
        EXPECT_EQ(recorder->commands[0].parameter, uint32_t(IndexOf(window)));
        EXPECT_EQ(recorder->commands[0].secondary, c.state);
    }
}

TEST_F(StrategicMapObjectsTest, SelectingALocationShowsItsNameAndClearingHidesIt)
{
    Step();
    const Logic::Kv::CWorldObjectLocation& location = AnyLocation();
    const CStrategicMapObjectWindow* window = FindWindow(Logic::Kv::CWorldObject::KIND_LOCATION, location.GetId());
    ASSERT_NE(window, nullptr);
    // Selecting goes by pool index, while map->selected points at the world's own object.
    map->SelectObject(IndexOf(window));
    EXPECT_EQ(map->selected, &location);
    ASSERT_NE(map->GetSelectionLabel(), nullptr);
    EXPECT_TRUE(map->GetSelectionLabel()->IsVisible());
    EXPECT_EQ(map->GetSelectionLabel()->text, Main(220 + uint32_t(location.GetId())));
    // The label element stays in place and is only hidden, so it can still be asked for after the
    // selection is gone.
    map->SelectObject(9999);
    EXPECT_EQ(map->selected, nullptr) << "an index past the pool selects nothing";
    EXPECT_FALSE(map->GetSelectionLabel()->IsVisible());
}

TEST_F(StrategicMapObjectsTest, ASecondRebuildOfAnUnchangedWorldAllocatesNothing)
{
    // A sighted enemy and a travelling squad make the rebuild go through group markers and a route
    // preview as well as locations.
    EnemyGroup().MarkSeen(World()->GetGameTime());
    auto& squad = *World()->GetTroopManager().GetPlayerSquads().front();
    ASSERT_TRUE(squad.TravelToPosition(CMatVector2(1300.0f, 1900.0f), 0, false));
    // The first frames may allocate while the pool, the texts and the routes grow to size; the
    // measured rebuild must then manage with what is there.
    Step();
    Step();
    const size_t windows = map->GetObjectLayer().ObjectWindows().size();
    ASSERT_GT(windows, 2u);
    ASSERT_EQ(map->GetObjectLayer().PathPreviews().size(), 1u);
    // Rebuild and Layout are called directly, without a frame around them, so that allocations
    // elsewhere in the desktop do not count. The number of windows was taken before for the same
    // reason.
    const long before = TestAllocationCount();
    map->GetObjectLayer().Rebuild(game.get());
    map->GetObjectLayer().Layout(*map);
    EXPECT_EQ(TestAllocationCount(), before);
    EXPECT_EQ(map->GetObjectLayer().ObjectWindows().size(), windows) << "the pool only grows";
}

// A sighted group is left off only while it garrisons the location it
// stands in: standing in one another group garrisons, or in one without a
// garrison, leaves it marked. A second garrison, of a location the rebuild
// walks first, is a group placed after the enemy in memory (of two new
// groups the enemy is the one at the lower address): the garrisons gathered
// in the walk's order are out of order, and only the sorted list finds the
// enemy among them.
TEST_F(StrategicMapObjectsTest, OnlyAGroupGarrisoningTheLocationItStandsInIsLeftOff)
{
    const auto& locations = World()->GetWorldMap().GetLocations().GetLocations();
    ASSERT_GE(locations.size(), 2u);
    // Garrisons the campaign has set up are removed, so that only those placed below take part.
    for (const auto& [id, each] : locations)
        each->SetStationedSquad(nullptr);
    // The rebuild comes to far first and to location second, as they follow each other in the map.
    Logic::Kv::CWorldObjectLocation& far = *locations.begin()->second;
    Logic::Kv::CWorldObjectLocation& location = *std::next(locations.begin())->second;
    ASSERT_FALSE(location.GetDefinition().areas.empty());
    const CMatRect& area = location.GetDefinition().areas.front();
    // The middle of the location's first area. Each case asserts that the location does contain
    // the spot, so a differently shaped area would be noticed.
    const CMatVector2 inside((area.left + area.right) * 0.5f, (area.top + area.bottom) * 0.5f);
    auto& troops = World()->GetTroopManager();
    Logic::Kv::CWorldObjectNPCSquad& first = troops.GetFreeNPCSquad();
    // Each squad gets a member before the next free one is asked for; the assertions check that
    // the calls gave different squads.
    first.RestoreMembers({"Army2"});
    Logic::Kv::CWorldObjectNPCSquad& second = troops.GetFreeNPCSquad();
    second.RestoreMembers({"Army2"});
    ASSERT_NE(&first, &second);
    // std::less gives a total order even for pointers to unrelated objects, which the plain
    // operator does not promise.
    const bool firstLower = std::less<>()(&first, &second);
    Logic::Kv::CWorldObjectNPCSquad& enemy = MakeEnemyGroup(firstLower ? first : second);
    Logic::Kv::CWorldObjectNPCSquad& distant = firstLower ? second : first;
    ASSERT_TRUE(std::less<>()(&enemy, &distant));
    Logic::Kv::CWorldObjectNPCSquad& other = troops.GetFreeNPCSquad();
    other.RestoreMembers({"Army2"});
    ASSERT_NE(&other, &enemy);
    ASSERT_NE(&distant, &other);
    ASSERT_NE(&distant, &enemy);
    // Inside and garrisoning leaves the group off. Inside with another group as garrison, inside
    // without one, and outside all leave it marked.
    const struct {
        bool standsInside;
        Logic::Kv::CWorldObjectNPCSquad* garrison;
        bool marked;
    } cases[] = {{true, &enemy, false}, {true, &other, true}, {true, nullptr, true}, {false, nullptr, true}};
    for (const auto& c : cases) {
        // The garrison of the case before is removed before the enemy moves, so each case starts
        // from an empty location.
        location.SetStationedSquad(nullptr);
        enemy.SetPosition(c.standsInside ? inside : CMatVector2(1500.0f, 1500.0f));
        ASSERT_EQ(location.ContainsPosition(enemy.GetPosition()), c.standsInside);
        location.SetStationedSquad(c.garrison);
        // The distant group garrisons the other location in each case, so the list of garrisons is
        // never just the enemy.
        far.SetStationedSquad(&distant);
        // Checks the group's own view of being stationed first; a wrong marker below then points
        // at the rebuild and not at the set-up.
        ASSERT_EQ(enemy.IsStationed(), !c.marked) << c.standsInside << " " << (c.garrison == &enemy);
        enemy.MarkSeen(World()->GetGameTime());
        Step();
        EXPECT_EQ(FindWindow(enemy.GetKind(), enemy.GetId()) != nullptr, c.marked)
            << c.standsInside << " " << (c.garrison == &enemy);
    }
}

// The dots of a route at a zoom where the spacing s is a whole number of
// map units: 2.7 / zoom times the dot picture's width.
TEST_F(StrategicMapObjectsTest, RouteDotsCarryTheSpacingOverShortSegments)
{
    const SUITemplateImage dot = MapTemplateImage(*desktop, CStrategicMapPathPreview::kDotImage);
    ASSERT_NE(dot.texture, nullptr);
    // At the set-up's zoom of 1.5 the spacing is 1.8 times the width of the dot picture; a width
    // of 10 would give 18 map units.
    const float s = 2.7f / map->zoom * float(dot.rect.right - dot.rect.left);
    CStrategicMapPathPreview preview(*desktop, SUIPoint{0, 0}, 16);
    // Expected points go through the view's own conversion to whole pixels, so both sides are
    // rounded alike and can be compared exactly.
    auto positions = [&](const std::vector<CMatVector2>& along) {
        std::vector<std::pair<int16_t, int16_t>> out;
        for (const CMatVector2& p : along) {
            const SUIPoint q = map->WorldToWindow(p);
            out.emplace_back(q.x, q.y);
        }
        return out;
    };
    auto dots = [&]() {
        std::vector<std::pair<int16_t, int16_t>> out;
        for (const auto& d : preview.dots)
            out.emplace_back(d.x, d.y);
        return out;
    };
    const CMatVector2 start(1400.0f, 1400.0f);
    // One segment 2.5 s long: dots at 0, s and 2 s.
    preview.SetRoute({start, CMatVector2(start.x + 2.5f * s, start.y)});
    preview.Layout(*map);
    EXPECT_EQ(dots(), positions({start, CMatVector2(start.x + s, start.y), CMatVector2(start.x + 2 * s, start.y)}));
    // 0.4 s, 0.4 s, then a long one: one dot, none, then 0.2 s into the third.
    const CMatVector2 a(start.x + 0.4f * s, start.y), b(start.x + 0.4f * s, start.y + 0.4f * s);
    const CMatVector2 c(start.x + 0.4f * s, start.y + 10.0f * s);
    // The distance runs on across corners: a lies 0.4 s along the route, b 0.8 s, and the second
    // dot is due at 1 s, which is 0.2 s beyond b. Starting to count again at each corner would put
    // dots on a and b.
    preview.SetRoute({start, a, b, c});
    preview.Layout(*map);
    ASSERT_GE(preview.dots.size(), 2u);
    EXPECT_EQ(dots()[0], positions({start})[0]);
    EXPECT_EQ(dots()[1], positions({CMatVector2(b.x, b.y + 0.2f * s)})[0]);
    // A route of one point has no dots; an empty one is not in use.
    preview.SetRoute({start});
    preview.Layout(*map);
    EXPECT_TRUE(preview.dots.empty());
    // InUse goes by the route itself, so no layout is needed before asking.
    preview.SetRoute({});
    EXPECT_FALSE(preview.InUse());
}

// The points are stored from the destination to the squad, the reverse of the way it travels. Code
// that walks them has to begin at the back to follow the march.
TEST_F(StrategicMapObjectsTest, ASquadsRouteRunsFromItsEndBackToTheSquad)
{
    auto& squad = *World()->GetTroopManager().GetPlayerSquads().front();
    ASSERT_TRUE(squad.TravelToPosition(CMatVector2(1300.0f, 1900.0f), 0, false));
    CStrategicMapPathPreview preview(*desktop, SUIPoint{0, 0}, 16);
    preview.SetSquadRoute(squad);
    ASSERT_GE(preview.points.size(), 2u);
    // The preview remembers whose route it shows by the squad's id.
    EXPECT_EQ(preview.parameter, uint32_t(squad.GetId()));
    EXPECT_NEAR(preview.points.front().x, squad.GetRouteEnd().x, 1e-3f);
    EXPECT_NEAR(preview.points.back().x, squad.GetPosition().x, 1e-3f);
    EXPECT_NEAR(preview.points.back().y, squad.GetPosition().y, 1e-3f);
}

TEST_F(StrategicMapObjectsTest, MarkerPicturesFollowTheFunctionAndTheSide)
{
    // The same function has different pictures by variant and by selection: 11 gives 259, 325 or
    // 348. Variant 1 is the one a hostile location uses, as the check of the icon below shows.
    const struct {
        int32_t function, variant;
        bool selected;
        uint32_t id;
    } cases[] = {{11, 1, false, 325}, {11, 1, true, 348}, {11, 0, false, 259}, {17, 1, true, 445}, {0, 0, true, 238}};
    for (const auto& c : cases)
        EXPECT_EQ(CStrategicMapObjectWindow::FunctionImageId(c.function, c.variant, c.selected), c.id)
            << c.function << " " << c.variant;
    Logic::Kv::CWorldObjectLocation& location = AnyLocation();
    location.SetOwner(2);
    CStrategicMapObjectWindow window(kMapRect, *desktop, 0, 16);
    window.SetLocation(location);
    EXPECT_EQ(window.hostile, 1);
    // The marker was made with 16, and setting a location puts it at 17.
    EXPECT_EQ(window.layer, 17);
    // A city gets the large form, small = 0; other locations get the small one.
    EXPECT_EQ(window.small, location.IsCity() ? 0 : 1);
    EXPECT_EQ(window.icon.rect.left,
              MapTemplateImage(*desktop, CStrategicMapObjectWindow::FunctionImageId(location.GetFunction(), 1, false))
                  .rect.left);
}

// One marker set again for another side and selection draws the shape
// picture of its latest side and selection, not one it drew before.
TEST_F(StrategicMapObjectsTest, AMarkerSetAgainDrawsThePictureOfItsLatestSideAndSelection)
{
    Logic::Kv::CWorldObjectLocation& location = AnyLocation();
    // The first row is for cities, the second for other locations. The columns are friendly,
    // friendly selected, hostile, hostile selected.
    const uint32_t shapes[2][4] = {{221, 289, 287, 290}, {225, 226, 293, 294}};
    const uint32_t* row = shapes[location.IsCity() ? 0 : 1];
    CStrategicMapObjectWindow window(SUIRect{100, 100, 132, 132}, *desktop, 0, 16);
    // The cases end with the state they began with, so a picture kept from the steps between would
    // show in the last one.
    const struct {
        int32_t owner;
        bool selected;
        uint32_t column;
    } cases[] = {{0, false, 0}, {2, false, 2}, {2, true, 3}, {0, true, 1}, {0, false, 0}};
    CUIDisplay& ui = desktop->Display();
    for (const auto& c : cases) {
        location.SetOwner(c.owner);
        window.SetLocation(location);
        // The first vertex is the corner of the shape's picture; its u and v equal the left and
        // top of the template rectangle.
        const std::vector<uitest::SQuadVertex> v = DrawMarker(window, c.selected).pictures;
        const SUITemplateImage expected = MapTemplateImage(*desktop, row[c.column]);
        ASSERT_NE(expected.texture, nullptr) << row[c.column];
        ASSERT_FALSE(v.empty()) << c.owner << " " << c.selected;
        EXPECT_EQ(v[0].u, expected.rect.left) << c.owner << " " << c.selected;
        EXPECT_EQ(v[0].v, expected.rect.top) << c.owner << " " << c.selected;
        EXPECT_EQ(ui.QuadBatches().front().texture, expected.texture);
    }
}

// The function's picture of one marker set again for locations of other
// functions and sides: the picture of its latest location, side and
// selection, never one it looked up before.
TEST_F(StrategicMapObjectsTest, AMarkerSetAgainDrawsTheFunctionPictureOfItsLatestLocationAndSide)
{
    const auto& all = World()->GetWorldMap().GetLocations().GetLocations();
    Logic::Kv::CWorldObjectLocation& first = *all.begin()->second;
    Logic::Kv::CWorldObjectLocation* other = nullptr;
    // Takes the first location whose function differs from that of first; with equal functions a
    // picture kept too long could not be told from the right one.
    for (const auto& [id, location] : all)
        if (other == nullptr && location->GetFunction() != first.GetFunction())
            other = location.get();
    ASSERT_NE(other, nullptr) << "two locations of different functions";
    // Each case changes one thing against the one before: the owner, the location or the
    // selection. A marker that misses one of these changes draws the picture of the previous case.
    const struct {
        Logic::Kv::CWorldObjectLocation* location;
        int32_t owner;
        bool selected;
    } cases[] = {{&first, 0, false}, {&first, 2, false}, {other, 2, false}, {other, 2, true},
                 {other, 0, true},   {&first, 0, true},  {&first, 0, false}};
    CStrategicMapObjectWindow window(SUIRect{100, 100, 132, 132}, *desktop, 0, 16);
    for (const auto& c : cases) {
        c.location->SetOwner(c.owner);
        window.SetLocation(*c.location);
        // The shape's quad, then the function's.
        const std::vector<uitest::SQuadVertex> v = DrawMarker(window, c.selected).pictures;
        // The variant is 0 for owner 0 and 1 for the hostile owner, the only two used here.
        const uint32_t id = CStrategicMapObjectWindow::FunctionImageId(c.location->GetFunction(),
                                                                       c.owner == 0 ? 0 : 1, c.selected);
        const SUITemplateImage expected = MapTemplateImage(*desktop, id);
        ASSERT_NE(expected.texture, nullptr) << id;
        // Two quads of four vertices are needed, for index 4 is the first corner of the second
        // one, the function's picture.
        ASSERT_GE(v.size(), 8u) << id;
        EXPECT_EQ(v[4].u, expected.rect.left) << id;
        EXPECT_EQ(v[4].v, expected.rect.top) << id;
    }
}

TEST_F(StrategicMapObjectsTest, AMarkerSetAgainPlacesItsNewNameAndNumberAsAFreshMarkerWould)
{
    // The name and the badge numbers are centred by widths kept from an
    // earlier draw: a marker set again with another name, a number of
    // another width, or drawn with another font output, must draw exactly
    // what a marker made for it draws.
    const auto& all = World()->GetWorldMap().GetLocations().GetLocations();
    ASSERT_GE(all.size(), 2u);
    CUIFontOutput* font = desktop->GetFontOutput("MapObject");
    ASSERT_NE(font, nullptr);
    // Measures the name in the map's font output, by the same text id the marker uses for its
    // label.
    auto width = [&](const Logic::Kv::CWorldObjectLocation& l) {
        return font->GetLineWidth(Main(220 + uint32_t(l.GetId())));
    };
    Logic::Kv::CWorldObjectLocation& first = *all.begin()->second;
    // Two names of the same width would be centred alike, and a width kept from the first would go
    // unnoticed.
    Logic::Kv::CWorldObjectLocation* found = nullptr;
    for (const auto& [id, location] : all)
        if (found == nullptr && width(*location) != width(first))
            found = location.get();
    ASSERT_NE(found, nullptr) << "two names of different widths";
    Logic::Kv::CWorldObjectLocation& second = *found;
    Logic::Kv::CWorldObjectNPCSquad& group = EnemyGroup();
    CUIFontOutput* other = desktop->GetFontOutput("hud_small");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, desktop->GetFontOutput("MapObject"));
    // A font output of another size: the same name and numbers measure
    // otherwise, so only the font output tells a kept width stale.
    CUIFontOutput* large = desktop->GetFontOutput("LoadingTitle");
    ASSERT_NE(large, nullptr);
    // These two guards make sure that name and number both change their width with the font
    // output; otherwise the larger one would prove nothing.
    ASSERT_NE(large->GetLineWidth(Main(220 + uint32_t(first.GetId()))), width(first));
    ASSERT_NE(large->GetLineWidth(u"0"), font->GetLineWidth(u"0"));

    // Groups of two and of twelve give numbers of one and of two digits.
    const std::vector<std::string> two(2, "Army2"), twelve(12, "Army2");
    // The steps build on each other for the reused marker. The function also sets the group's
    // members again, so calling it once for each marker leaves both with the same numbers. The
    // steps that change the font output set it before the location, on both markers.
    const struct {
        const char* step;
        std::function<void(CStrategicMapObjectWindow&)> set;
    } steps[] = {
        {"first location", [&](CStrategicMapObjectWindow& w) { w.SetLocation(first); }},
        {"second location", [&](CStrategicMapObjectWindow& w) { w.SetLocation(second); }},
        {"group of two", [&](CStrategicMapObjectWindow& w) { group.RestoreMembers(two); w.SetSquad(group); }},
        {"group of twelve", [&](CStrategicMapObjectWindow& w) { group.RestoreMembers(twelve); w.SetSquad(group); }},
        {"other font output",
         [&](CStrategicMapObjectWindow& w) {
             w.fontOutput = other;
             w.SetLocation(first);
         }},
        {"the same location in a larger font output",
         [&](CStrategicMapObjectWindow& w) {
             w.fontOutput = large;
             w.SetLocation(first);
         }},
        {"the same location back in the map's font output",
         [&](CStrategicMapObjectWindow& w) {
             w.fontOutput = font;
             w.SetLocation(first);
         }},
    };
    // This marker lives through all the steps and carries over whatever it keeps, while the one it
    // is compared with is made new in each step. Both have the same rectangle, so their vertices
    // must agree.
    CStrategicMapObjectWindow reused(SUIRect{100, 100, 132, 132}, *desktop, 0, 16);
    for (const auto& step : steps) {
        step.set(reused);
        const SDrawnMarker got = DrawMarker(reused, false);
        CStrategicMapObjectWindow fresh(SUIRect{100, 100, 132, 132}, *desktop, 0, 16);
        step.set(fresh);
        const SDrawnMarker want = DrawMarker(fresh, false);
        // Ends the test on different sizes, as the loop indexes both lists by the length of the
        // first.
        ASSERT_EQ(got.pictures.size(), want.pictures.size()) << step.step;
        for (size_t i = 0; i < got.pictures.size(); ++i) {
            EXPECT_EQ(got.pictures[i].x, want.pictures[i].x) << step.step << " vertex " << i;
            EXPECT_EQ(got.pictures[i].y, want.pictures[i].y) << step.step << " vertex " << i;
            EXPECT_EQ(got.pictures[i].u, want.pictures[i].u) << step.step << " vertex " << i;
            EXPECT_EQ(got.pictures[i].v, want.pictures[i].v) << step.step << " vertex " << i;
        }
        // Two empty lists would be equal, so the comparison counts only if something was written.
        ASSERT_FALSE(want.glyphs.empty()) << step.step << ": a number drawn";
        EXPECT_EQ(got.glyphs, want.glyphs) << step.step;
    }
}

// Adds a location panel to the map's fixture. The panel hangs in the recorder's window tree, so
// Step updates it and the pointer here is borrowed.
class StrategicMapLocationWindowTest : public StrategicMapObjectsTest {
protected:
    void SetUp() override
    {
        StrategicMapObjectsTest::SetUp();
        panel = new CStrategicMapLocationWindow(*desktop, SUIRect{900, 400, 1200, 700}, game.get());
        recorder->AddChild(panel);
    }
    // A missing element gives a text no panel shows, so a check fails with a readable message
    // instead of reading through null.
    std::u16string Text(uint32_t element) const
    {
        CUIWindowElement* e = panel->Element(element);
        return e != nullptr ? e->text : u"<none>";
    }
    CStrategicMapLocationWindow* panel = nullptr;
};

TEST_F(StrategicMapLocationWindowTest, TheFactionIncomeAndMilitiaDependOnTheOwner)
{
    Logic::Kv::CWorldObjectLocation& location = AnyLocation();
    panel->SetLocation(&location);
    EXPECT_EQ(Text(CStrategicMapLocationWindow::kName), Main(220 + uint32_t(location.GetId())));
    // Faction 0 hides the faction's line, so its text and colour are not looked at. For 2 and 5
    // they are the id of the name and the index of the template colour.
    const struct {
        int32_t faction;
        bool factionShown;
        uint32_t text, colour;
    } cases[] = {{0, false, 0, 0}, {2, true, 519, 19}, {5, true, 520, 31}};
    for (const auto& c : cases) {
        // The owner changes while the panel shows the location, and SetLocation is not called
        // again: a frame alone has to bring the lines up to date.
        location.SetOwner(c.faction);
        Step();
        EXPECT_EQ(panel->Element(CStrategicMapLocationWindow::kFaction)->IsVisible(), c.factionShown) << c.faction;
        if (c.factionShown) {
            EXPECT_EQ(Text(CStrategicMapLocationWindow::kFaction), Main(c.text));
            EXPECT_EQ(panel->Element(CStrategicMapLocationWindow::kFaction)->textColor.colorA,
                      desktop->GetTemplates()->GetColor(c.colour).colorA);
            EXPECT_EQ(Text(CStrategicMapLocationWindow::kIncome), u"-");
            EXPECT_EQ(Text(CStrategicMapLocationWindow::kMilitia), u"-");
        } else {
            // Income and militia are figures of the player's own places; under another faction
            // both lines show a dash. The expected numbers come from the location itself.
            EXPECT_EQ(Text(CStrategicMapLocationWindow::kIncome),
                      BaseFormat(std::u16string_view(u"%d"), location.GetIncome(World()->GetWorldMap().GetLocations())));
            EXPECT_EQ(Text(CStrategicMapLocationWindow::kMilitia),
                      BaseFormat(std::u16string_view(u"%d"), location.GetFreeMilitiaSlots()));
        }
        // Loyalty is shown whoever owns the place. The doubled percent sign prints one, so 40
        // reads "40 %".
        EXPECT_EQ(Text(CStrategicMapLocationWindow::kLoyalty),
                  BaseFormat(std::u16string_view(u"%d %%"), location.GetControl()));
    }
    // Hiding drops the location, so the panel needs SetLocation again before it is next shown.
    CUIWindow::SetVisible(panel, false);
    EXPECT_EQ(panel->GetLocation(), nullptr) << "forgotten when hidden";
}

TEST_F(StrategicMapLocationWindowTest, DefendersAreCountedByLevelOneToFive)
{
    Logic::Kv::CWorldObjectLocation& location = AnyLocation();
    Logic::Kv::CWorldObjectNPCSquad& garrison = World()->GetTroopManager().GetFreeNPCSquad();
    location.SetStationedSquad(&garrison);
    // Twelve of level 3, three of level 2 and one "Ghost", whose level lies above the five that
    // have a line.
    std::vector<std::string> names(12, "Army3");
    names.insert(names.end(), {"Army2", "Army2", "Army2", "Ghost"});
    garrison.RestoreMembers(names);
    panel->SetLocation(&location);
    Step();
    const std::u16string soldiers = Main(518);
    // The lines follow each other by level, so kDef1 + n is for level n + 1. A level without
    // soldiers shows a dash.
    EXPECT_EQ(Text(CStrategicMapLocationWindow::kDef1), u"-");
    // The count is padded to two places: 3 gets a leading space, 12 does not.
    EXPECT_EQ(Text(CStrategicMapLocationWindow::kDef1 + 1), u" 3 x " + soldiers + u" 2");
    EXPECT_EQ(Text(CStrategicMapLocationWindow::kDef1 + 2), u"12 x " + soldiers + u" 3");
    // This is the line of level 5. A level clamped into the range instead of being left out would
    // show up here.
    EXPECT_EQ(Text(CStrategicMapLocationWindow::kDef1 + 4), u"-") << "level 6 is not counted";
}

TEST_F(StrategicMapLocationWindowTest, ThePlacePictureComesFromItsAtlasOrTheTemplatesPicture)
{
    // The set's home has picture 0, column 1; its camp none.
    const Logic::Kv::CWorldObjectLocation* home = World()->GetWorldMap().GetLocations().FindLocation(1);
    const Logic::Kv::CWorldObjectLocation* camp = World()->GetWorldMap().GetLocations().FindLocation(7);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(camp, nullptr);
    panel->SetLocation(home);
    CUIWindowElement* picture = panel->Element(CStrategicMapLocationWindow::kPicture);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image, desktop->FindTexture("ui_locations_prev_0"));
    // Columns are 256 wide and the first row 128 high, so column 1 covers 256 to 512.
    EXPECT_EQ(picture->imageRect.left, 256);
    EXPECT_EQ(picture->imageRect.right, 512);
    EXPECT_EQ(picture->imageRect.bottom, 128);
    EXPECT_EQ(Text(CStrategicMapLocationWindow::kDesc), Main(Tools::Demo::kLocationDescriptionBase + 1));

    // A negative picture number means the location has none. The same element then has to change
    // both texture and rectangle, with nothing left over from the home's atlas.
    ASSERT_LT(camp->GetDefinition().picture, 0);
    panel->SetLocation(camp);
    const SUITemplateImage fallback = MapTemplateImage(*desktop, 200);
    ASSERT_NE(fallback.texture, nullptr);
    EXPECT_EQ(picture->image, fallback.texture);
    EXPECT_EQ(picture->imageRect.bottom, fallback.rect.bottom);
}

// Every location of the set's world shows a name of its own, and every
// described one a description of its own: never a text the set has none
// for, nor the panel's own words (518 to 520) by a clash of ids.
TEST_F(StrategicMapLocationWindowTest, EveryLocationShowsANameAndADescriptionOfItsOwn)
{
    // A text id the set does not have yields a text starting with "main "; rfind with position 0
    // tests just the start of the string.
    const auto placeholder = [](const std::u16string& text) { return text.rfind(u"main ", 0) == 0; };
    const std::u16string words[] = {Main(518), Main(519), Main(520)};
    std::set<std::u16string> names, descriptions;
    for (const auto& [id, location] : World()->GetWorldMap().GetLocations().GetLocations()) {
        panel->SetLocation(location.get());
        const std::u16string name = Text(CStrategicMapLocationWindow::kName);
        EXPECT_FALSE(name.empty() || placeholder(name)) << "location " << id;
        // insert reports false for a text already in the set, so a name used twice fails at the
        // second location.
        EXPECT_TRUE(names.insert(name).second) << "location " << id;
        // A negative description number marks a location without one, which is left out of the
        // checks.
        if (location->GetDefinition().description < 0)
            continue;
        const std::u16string description = Text(CStrategicMapLocationWindow::kDesc);
        EXPECT_FALSE(description.empty() || placeholder(description)) << "location " << id;
        for (const std::u16string& word : words)
            EXPECT_NE(description, word) << "location " << id;
        EXPECT_TRUE(descriptions.insert(description).second) << "location " << id;
    }
    // Without this the test would also pass if no location had a description.
    EXPECT_GE(descriptions.size(), 2u);
}

TEST_F(StrategicMapObjectsTest, TheMinimapsModesSetBoundsZoomAndPicture)
{
    // The recorder takes the minimap into its tree, and the minimap holds the view; both are
    // borrowed here.
    auto* minimap = new CMiniMap(*desktop, SUIRect{0, 836, 262, 1024}, game.get());
    recorder->AddChild(minimap);
    CStrategicMapSatellite& view = minimap->GetView();
    EXPECT_FLOAT_EQ(view.targetZoom, 35.0f);
    ASSERT_EQ(minimap->Children().size(), 2u) << "the view, then the frame picture";
    EXPECT_EQ(minimap->Children()[0], &view);
    // The second child carries the frame picture and sits on layer 15. The cast gives null if the
    // order of the children changes.
    auto* frame = dynamic_cast<CUIWindowImageView*>(minimap->Children()[1]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->image, MapTemplateImage(*desktop, 180).texture);
    EXPECT_EQ(frame->layer, 15);
    // A picture is set first so that the null found after SetWorldMode shows the mode clearing it.
    view.SetOverviewTexture("map_tutorial_rekindled");
    // The rectangle is left, top, right, bottom: 1200 - 1000 = 200 wide, 1260 - 1100 = 160 high,
    // with its centre at 1100, 1180.
    minimap->SetWorldMode(CMatRect(1000.0f, 1100.0f, 1200.0f, 1260.0f));
    EXPECT_FLOAT_EQ(view.areaSize.x, 200.0f);
    EXPECT_FLOAT_EQ(view.areaSize.y, 160.0f);
    EXPECT_FLOAT_EQ(view.boundsCentre.x, 1100.0f);
    EXPECT_FLOAT_EQ(view.boundsCentre.y, 1180.0f);
    EXPECT_FLOAT_EQ(view.minZoom, 12.25f);
    EXPECT_FLOAT_EQ(view.maxZoom, 42.0f);
    // Both modes start at their smallest zoom: 12.25 here and 5 in the level mode.
    EXPECT_FLOAT_EQ(view.targetZoom, 12.25f);
    EXPECT_EQ(view.GetOverviewTexture(), nullptr);

    // 676 - 100 = 576, the extent checked below. This mode brings its own overview picture and
    // replaces the world mode's zoom range.
    EXPECT_TRUE(minimap->SetLevelMode(CMatRect(100.0f, 200.0f, 676.0f, 776.0f), "map_tutorial_rekindled"));
    EXPECT_FLOAT_EQ(view.minZoom, 5.0f);
    EXPECT_FLOAT_EQ(view.maxZoom, 12.001f);
    EXPECT_FLOAT_EQ(view.targetZoom, 5.0f);
    EXPECT_FLOAT_EQ(view.extent.x, 576.0f);
    ASSERT_NE(view.GetOverviewTexture(), nullptr);
    // A texture that cannot be found would come back as a fallback and still not be null, so that
    // is ruled out separately.
    EXPECT_FALSE(DspTextures()->IsFallback(view.GetOverviewTexture()->GetId())) << "the set's yard from above";
    EXPECT_EQ(view.GetOverviewTexture()->GetWidth(), 256u);

    // The log is emptied so that the single line counted below can only come from the refused
    // call.
    dtest::LogLines().clear();
    // Left and right are both 300, an area without width. The call has to answer false, write one
    // log line and leave the extent and zoom of the mode before as they were.
    EXPECT_FALSE(minimap->SetLevelMode(CMatRect(300.0f, 200.0f, 300.0f, 776.0f), "map_tutorial_rekindled"));
    EXPECT_FLOAT_EQ(view.extent.x, 576.0f) << "the mode is kept";
    EXPECT_FLOAT_EQ(view.targetZoom, 5.0f);
    EXPECT_EQ(dtest::LogLines().size(), 1u);
    Step();  // a frame of the refused mode's view still draws
}

}  // namespace
