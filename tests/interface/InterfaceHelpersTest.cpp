// The shared helpers of the game's windows: the game-time text, the hour of
// the day, the rolling counter, the money counter over a world and the
// money-item predicate.
#include "interface/InterfaceHelpers.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "tests/logic/world/WorldTestSupport.h"
#include "tests/ui/UINamedElementsTestSupport.h"
#include "ui/UIFontOutput.h"
#include "ui/UINamedElements.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Client::Interface;

namespace {

// The list has "Time" while the test binds "time", and the binding must still succeed. The day
// time goes into the third slot, so the first two only fill the places before it.
const char* const kThree[] = {"A", "B", "Time"};

}  // namespace

TEST(InterfaceHelpersTest, TheDayTimeTextNeedsAThirdSlot)
{
    uitest::CTextElements store;
    CUINamedElements three(kThree, 3);
    CUIWindowElement* time = store.Make();
    ASSERT_TRUE(three.Bind("time", time));
    // One day, one hour, one minute and one second.
    SetDayTimeText(90061, three);
    // 90061 is 86400 + 3600 + 60 + 1. The last second does not appear in the text.
    EXPECT_EQ(uitest::Narrow(time->text), "1 [01:01]");
    // 4294967295 seconds are 49710 days and 23295 seconds, which is 6 hours, 28 minutes and 15
    // seconds. Read as signed, the value would be -1.
    SetDayTimeText(0xFFFFFFFFu, three);
    EXPECT_EQ(uitest::Narrow(time->text), "49710 [06:28]") << "the seconds are unsigned";

    CUINamedElements two(kThree, 2);
    CUIWindowElement* other = store.Make();
    other->text = u"kept";
    two.Bind("B", other);
    // With two slots there is no place for the time, and the call must leave the text of the last
    // one alone.
    SetDayTimeText(90061, two);
    EXPECT_EQ(uitest::Narrow(other->text), "kept");
}

TEST(InterfaceHelpersTest, TheHourOfDayIsSigned)
{
    EXPECT_EQ(GetHourOfDay(90061), 1);
    EXPECT_EQ(GetHourOfDay(23 * 3600 + 3599), 23);
    // -90000 seconds are -25 hours, and the remainder by 24 keeps the sign: -1, not 23. Callers
    // that use the hour as an index must allow for that.
    EXPECT_EQ(GetHourOfDay(-3600 * 25), -1);
}

TEST(InterfaceHelpersTest, TheRollingCounterStepsATenthAndAtLeastOne)
{
    CRollingCounter up;
    up.shown = 0;
    up.target = 25;
    std::vector<int32_t> shown;
    for (int i = 0; i < 22; ++i)
        shown.push_back(up.Step());
    // The step is a tenth of what is left, rounded down, but at least 1. Differences of 25, 23 and
    // 21 give steps of 2 up to 6; from 19 on the step is 1, so 19 more calls reach 25.
    const std::vector<int32_t> expected = {2,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(up.Step(), 25);
    EXPECT_EQ(up.Step(), 25);

    CRollingCounter down;
    down.shown = 1000;
    down.target = 0;
    // Downwards the tenth is taken from the rest as well: 1000 - 100, 900 - 90, 810 - 81.
    EXPECT_EQ(down.Step(), 900);
    EXPECT_EQ(down.Step(), 810);
    EXPECT_EQ(down.Step(), 729);
    down.shown = 3;
    // A tenth of 3 rounds to 0, so the least step of 1 applies and the counter cannot get stuck
    // short of its target.
    EXPECT_EQ(down.Step(), 2);

    CRollingCounter far;
    // The distance is 2^32 - 1, which does not fit in 32 signed bits; wrapped, it would be -1 and
    // point the wrong way.
    far.shown = INT32_MIN;
    far.target = INT32_MAX;
    EXPECT_GT(far.Step(), INT32_MIN) << "the difference does not wrap";
}

class MoneyCounterTest : public LogicTest::WorldTestBase {};

TEST_F(MoneyCounterTest, AJumpShowsTheMoneyAtOnceAndSlotOneTheIncome)
{
    uitest::CLanguageScope language(0);
    auto world = NewWorld();
    Logic::Kv::CWorldFinances& finances = *world->GetFinances();
    // ChangeMoney takes a difference, so the present balance is subtracted to arrive at exactly
    // 12345 whatever the world starts with.
    ASSERT_TRUE(finances.ChangeMoney(12345 - finances.GetMoney(), 1, u""));
    Logic::Kv::CWorldLocations& locations = world->GetWorldMap().GetLocations();
    for (const auto& [id, location] : locations.GetLocations()) {
        location->SetOwner(id == 1 || id == 6 ? 0 : 2);
        location->SetControl(50);
    }
    // Checked before any text, so that a change in the world's income rules fails here and not as
    // a wrong counter text.
    ASSERT_EQ(world->GetDailyIncome(), 1500);

    static const char* const kNames[] = {"MAIN_TotalBalance", "MAIN_DailyIncome"};
    uitest::CTextElements store;
    CUINamedElements elements(kNames, 2);
    CUIWindowElement* balance = store.Make();
    CUIWindowElement* income = store.Make();
    elements.Bind("MAIN_TotalBalance", balance);
    elements.Bind("MAIN_DailyIncome", income);

    CRollingCounter counter;
    counter.jump = true;
    UpdateMoneyCounter(elements, counter, *world);
    EXPECT_EQ(uitest::Narrow(balance->text), "12,345");
    EXPECT_FALSE(counter.jump);
    EXPECT_EQ(uitest::Narrow(income->text), "1,500");

    ASSERT_TRUE(finances.ChangeMoney(-12345, 1, u""));
    UpdateMoneyCounter(elements, counter, *world);
    // The money is now 0 and 12345 is shown; a tenth rounded down is 1234, which leaves 11111.
    EXPECT_EQ(uitest::Narrow(balance->text), "11,111") << "rolls a tenth of the way once the jump is spent";
}

TEST(InterfaceHelpersTest, OnlyCollectiblesMarkedForMoneyConvert)
{
    using namespace Logic::Kv;
    SItemCollectibleData marked = SItemCollectibleData::Defaults();
    marked.convertToMoney = 1;
    SItemCollectibleData plain = SItemCollectibleData::Defaults();
    plain.convertToMoney = 0;
    EXPECT_TRUE(IsConvertibleToMoney(*CreateCollectibleDefinition(5, marked)));
    EXPECT_FALSE(IsConvertibleToMoney(*CreateCollectibleDefinition(6, plain)));
    // A consumable whose bytes would read as a set flag is no collectible.
    SItemDefinition consumable = *CreateCollectibleDefinition(7, marked);
    // Only the kind changes, while the money flag of the copied definition stays 1. The predicate
    // must therefore look at the kind before it trusts the flag.
    consumable.kind = ITEM_KIND_CONSUMABLE;
    EXPECT_FALSE(IsConvertibleToMoney(consumable));
}
