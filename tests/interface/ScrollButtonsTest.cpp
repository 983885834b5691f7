// The scroll buttons: the position of a list and the enabled state of its
// up and down buttons through reset, count changes and the three commands.
#include "interface/ScrollButtons.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Client::Interface;

namespace {

// Binds a CScrollButtons to two text buttons and drives it through Reset, SetCount and
// HandleCommand. The first test reads back the position and the buttons' WF_DISABLED flags: up is
// off at position 0, down is off at the last entry, and a child of the down button follows its
// state. The second test leaves the slots unbound and checks the position alone. Members are
// destroyed in reverse order, so the scroll goes before the buttons it is bound to, and these
// before their font output.
struct SBoundScroll {
    SBoundScroll() : output(CUIFontOutput::CreateForFont(nullptr, nullptr)), scroll(nullptr)
    {
        up = std::make_unique<CUIWindowTextButton>(SUIRect{0, 0, 10, 10}, output.get(), 1, u"");
        down = std::make_unique<CUIWindowTextButton>(SUIRect{0, 10, 10, 20}, output.get(), 2, u"");
        // A child of the down button follows it.
        child = new CUIWindowTextView({0, 10, 5, 15}, output.get(), u"");
        down->AddChild(child);
        EXPECT_TRUE(scroll.elements.Bind("scroll_up", up.get()));
        // The slot has to be found although the name is written in mixed case.
        EXPECT_TRUE(scroll.elements.Bind("SCROLL_Down", down.get()));
    }
    bool UpEnabled() const { return !up->HasFlag(WF_DISABLED); }
    bool DownEnabled() const { return !down->HasFlag(WF_DISABLED); }

    std::unique_ptr<CUIFontOutput> output;
    std::unique_ptr<CUIWindowTextButton> up, down;
    CUIWindow* child;
    CScrollButtons scroll;
};

}  // namespace

TEST(ScrollButtonsTest, ResetCountChangesAndCommandsMoveThePositionAndTheButtons)
{
    SBoundScroll b;
    EXPECT_EQ(b.scroll.position, 0);
    EXPECT_EQ(b.scroll.count, 1);

    // With a single entry, position 0 is both the first and the last, so both buttons go off.
    b.scroll.Reset(1);
    EXPECT_FALSE(b.UpEnabled());
    EXPECT_FALSE(b.DownEnabled());
    EXPECT_TRUE(b.child->HasFlag(WF_DISABLED)) << "recursively";

    b.scroll.Reset(5);
    EXPECT_FALSE(b.UpEnabled());
    EXPECT_TRUE(b.DownEnabled());
    EXPECT_FALSE(b.child->HasFlag(WF_DISABLED));

    // The steps build on each other, starting at position 0 of 5. 587 adds one and stops at 4, 588
    // takes one and stops at 0, and 589 sets the position to its value. That value is stored as
    // given: 9 is kept although the last entry is 4.
    const struct {
        uint32_t command;
        int32_t value;
        int32_t position;
        bool up, down;
    } steps[] = {
        {587, 0, 1, true, true},   {589, 4, 4, true, false}, {587, 0, 4, true, false},
        {588, 0, 3, true, true},   {588, 0, 2, true, true},  {589, 0, 0, false, true},
        {588, 0, 0, false, true},  {589, 9, 9, true, false},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(b.scroll.HandleCommand(s.command, s.value));
        EXPECT_EQ(b.scroll.position, s.position) << s.command << " " << s.value;
        EXPECT_EQ(b.UpEnabled(), s.up) << s.command << " " << s.value;
        EXPECT_EQ(b.DownEnabled(), s.down) << s.command << " " << s.value;
    }
    // False tells the caller that the command was not one of the scroll's own.
    EXPECT_FALSE(b.scroll.HandleCommand(590, 1));
    EXPECT_EQ(b.scroll.position, 9) << "other commands change nothing";

    b.scroll.position = 4;
    // Position 4 lies past the last of 3 entries and is pulled back to 2. With 8 entries 2 is no
    // longer the last, so down comes on again.
    b.scroll.SetCount(3);
    EXPECT_EQ(b.scroll.position, 2);
    EXPECT_FALSE(b.DownEnabled());
    EXPECT_TRUE(b.UpEnabled());
    b.scroll.SetCount(8);
    EXPECT_EQ(b.scroll.position, 2) << "kept when it lies within";
    EXPECT_TRUE(b.DownEnabled());
}

TEST(ScrollButtonsTest, UnboundSlotsAreLeftAlone)
{
    CScrollButtons scroll(nullptr);
    // The position has to move from 0 to 1 even with no button to update.
    scroll.Reset(3);
    EXPECT_TRUE(scroll.HandleCommand(587, 0));
    EXPECT_EQ(scroll.position, 1);
}
