// The named-element table: binding by name without regard to case, the
// per-slot, whole-table and fixed-slot operations with their defaults, the
// number texts and the bounded formatting helper.
#include "display/DspTexture.h"
#include "tests/ui/UINamedElementsTestSupport.h"
#include "ui/UIFontOutput.h"
#include "ui/UINamedElements.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// The position of a name is its slot number: LS_Location is slot 0 and LS_Debug slot 4. The
// fixed-slot operations reach slots 1 and 3 whatever their names are.
const char* const kLoading[] = {"LS_Location", "LS_Tip", "LS_Picture", "LS_Ring", "LS_Debug"};

}  // namespace

// The names are bound in lower and then upper case to slot 1, and the second element replaces the
// first. The store owns the elements, so the replaced one lives on until the test ends.
TEST(UINamedElementsTest, BindMatchesWithoutCaseAndTheLaterElementStays)
{
    CTextElements store;
    CUINamedElements table(kLoading, 5);
    CUIWindowElement* first = store.Make();
    CUIWindowElement* second = store.Make();
    EXPECT_TRUE(table.Bind("ls_tip", first));
    EXPECT_EQ(table.Element(1), first);
    EXPECT_TRUE(table.Bind("LS_TIP", second));
    EXPECT_EQ(table.Element(1), second);
    EXPECT_FALSE(table.Bind("LS_Ti", store.Make())) << "a prefix is no match";
    EXPECT_FALSE(table.Bind("LS_Tips", store.Make()));
    for (uint32_t slot : {0u, 2u, 3u, 4u})
        EXPECT_EQ(table.Element(slot), nullptr);
    // The table does not take the button over; the unique_ptr below releases it.
    auto* button = new CUIWindowImageButton({0, 0, 1, 1}, store.output.get(), 3);
    std::unique_ptr<CUIWindowImageButton> owner(button);
    EXPECT_TRUE(table.BindButton("ls_ring", button));
    EXPECT_EQ(table.Button(3), button);
    EXPECT_EQ(table.Element(3), nullptr) << "buttons go to their own vector";
    EXPECT_FALSE(table.BindButton("none", button));
}

// Slot 1 exists but has nothing bound, and slot 9 lies past the five names. Both must be treated
// alike: setters do nothing and GetRect answers the default rectangle (0, 0, 1, 1).
TEST(UINamedElementsTest, SlotsOutOfRangeOrEmptyDoNothingAndGettersDefault)
{
    CTextElements store;
    CUINamedElements table(kLoading, 5);
    CUIWindowElement* bound = store.Make({1, 2, 3, 4});
    bound->text = u"kept";
    table.Bind("LS_Location", bound);
    for (uint32_t slot : {1u, 9u}) {
        table.SetText(slot, u"x");
        table.SetNarrowText(slot, "x");
        table.SetNumberText(slot, 1, "s");
        table.SetVisible(slot, false);
        table.SetEnabled(slot, false);
        table.SetRect(slot, {5, 5, 6, 6});
        table.SetPosition(slot, 9, 9);
        table.SetSize(slot, 9, 9);
        table.SetColor(slot, 1, SUIColorRecord(1u));
        table.SetImage(slot, nullptr, {0, 0, 2, 2});
        const SUIRect r = table.GetRect(slot);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 1);
        EXPECT_EQ(r.bottom, 1);
    }
    // The element in slot 0 shows that no call strayed to a bound neighbour.
    EXPECT_EQ(bound->text, u"kept");
    EXPECT_EQ(table.GetRect(0).right, 3);
    EXPECT_EQ(table.GetSlot1Layer(), 0);
    // With a single name, slot 1 is out of range rather than empty, and the layer is still 0.
    CUINamedElements one(kLoading, 1);
    one.Bind("LS_Location", store.Make());
    EXPECT_EQ(one.GetSlot1Layer(), 0);
    // Slot 10 is past this table and slot 3 is empty, so both calls just have to return.
    table.SetSlot10NumberText(5, u"x");
    table.SetSlot3ImageRect({1, 1, 2, 2});
}

// The element is 100 wide and 50 high. Moved from (10, 20) to (0, 0) it ends at (100, 50), and the
// new size of 30 by 40 is then measured from that corner.
TEST(UINamedElementsTest, PositionKeepsTheSizeAndSizeKeepsTheCorner)
{
    CTextElements store;
    CUINamedElements table(kLoading, 5);
    CUIWindowElement* e = store.Make({10, 20, 110, 70});
    table.Bind("LS_Picture", e);
    table.SetPosition(2, 0, 0);
    EXPECT_EQ(e->rect.left, 0);
    EXPECT_EQ(e->rect.top, 0);
    EXPECT_EQ(e->rect.right, 100);
    EXPECT_EQ(e->rect.bottom, 50);
    table.SetSize(2, 30, 40);
    EXPECT_EQ(e->rect.right, 30);
    EXPECT_EQ(e->rect.bottom, 40);
    table.SetRect(2, {-5, -6, 7, 8});
    EXPECT_EQ(table.GetRect(2).left, -5);
    EXPECT_EQ(table.GetRect(2).bottom, 8);
}

TEST(UINamedElementsTest, StateColourAndImageOperations)
{
    CTextElements store;
    CUINamedElements table(kLoading, 5);
    CUIWindowElement* parent = store.Make();
    // The child is not bound to a slot, so a change seen on it can only have come down through its
    // parent.
    auto* child = new CUIWindowTextView({0, 0, 1, 1}, store.output.get(), u"");
    parent->AddChild(child);
    CUIWindowElement* other = store.Make();
    table.Bind("LS_Location", parent);
    table.Bind("LS_Debug", other);
    other->layer = 7;
    table.SetEnabled(0, false);
    EXPECT_TRUE(parent->HasFlag(WF_DISABLED));
    EXPECT_TRUE(child->HasFlag(WF_DISABLED)) << "recursive";
    table.SetAllEnabled(true);
    EXPECT_FALSE(child->HasFlag(WF_DISABLED));
    table.SetHighlighted(0, true);
    EXPECT_TRUE(parent->HasFlag(WF_SELECTED));
    table.SetHighlighted(0, false);
    EXPECT_FALSE(parent->HasFlag(WF_SELECTED));
    table.SetAllVisible(false);
    EXPECT_FALSE(parent->IsVisible());
    EXPECT_FALSE(other->IsVisible());
    table.SetVisible(4, true);
    EXPECT_TRUE(other->IsVisible());
    table.SetAllAlpha(0.25f);
    EXPECT_FLOAT_EQ(child->alpha, 0.25f);
    EXPECT_FLOAT_EQ(other->alpha, 0.25f);

    // The middle argument picks the colour that is set: 0 the image, 1 the text, 2 the frame.
    // Distinct values in the three records would show a mix-up.
    table.SetColor(0, 0, SUIColorRecord(1, 0x11u, 0x12u));
    table.SetColor(0, 1, SUIColorRecord(2, 0x21u, 0x22u));
    table.SetColor(0, 2, SUIColorRecord(3, 0x31u, 0x32u));
    EXPECT_EQ(parent->imageColor.colorA, 0x11u);
    EXPECT_EQ(parent->textColor.kind, 2u);
    EXPECT_EQ(parent->frameColor.colorB, 0x32u);

    CDspTexture texture(0, 8, 8, 0, 0, 0);
    table.SetImage(4, &texture, {1, 2, 3, 4});
    EXPECT_EQ(other->image, &texture);
    EXPECT_EQ(other->imageRect.right, 3);

    // A second table binds the same elements to other slots, so that slots 1 and 3, which the
    // fixed-slot calls use, are filled. The layer must now be the 9 of the parent, not the 7 of
    // the other element.
    CUINamedElements wide(kLoading, 5);
    wide.Bind("LS_Ring", other);
    wide.Bind("LS_Tip", parent);
    parent->layer = 9;
    EXPECT_EQ(wide.GetSlot1Layer(), 9);
    wide.SetSlot3ImageRect({5, 6, 7, 8});
    EXPECT_EQ(other->image, &texture) << "the texture stays";
    EXPECT_EQ(other->imageRect.left, 5);
}

// The separator depends on the language index: a comma for 0, a point for 2 and a space for 3.
// Zero shows as a dash. INT32_MIN is included because its positive counterpart, 2147483648, does
// not fit an int32_t, so negating it first would overflow.
TEST(UINamedElementsTest, GroupedNumbersFollowTheInterfaceLanguage)
{
    CTextElements store;
    CUINamedElements table(kLoading, 5);
    CUIWindowElement* e = store.Make();
    table.Bind("LS_Location", e);
    const struct {
        int32_t language;
        int32_t number;
        const char* expected;
    } cases[] = {{0, 0, "-"},        {0, 1000, "1,000"},   {3, 1000, "1 000"},           {2, 1000, "1.000"},
                 {0, 999, "999"},    {0, -1234567, "-1,234,567"}, {0, INT32_MIN, "-2,147,483,648"}};
    for (const auto& c : cases) {
        // The scope ends with each pass and puts the former language back, so no case depends on
        // the one before.
        CLanguageScope language(c.language);
        table.SetGroupedNumberText(0, c.number);
        EXPECT_EQ(Narrow(e->text), c.expected) << c.number << " in " << c.language;
    }
}

TEST(UINamedElementsTest, NumberTextsInTheirFormats)
{
    CTextElements store;
    CUINamedElements table(kLoading, 5);
    CUIWindowElement* e = store.Make();
    table.Bind("LS_Location", e);
    // Longer than the texts can get, to reach the cut: the digit 5 and 198 letters make up the 199
    // bytes that remain.
    const std::string longSuffix(300, 's');
    const struct {
        std::function<void()> set;
        std::string expected;
    } cases[] = {
        {[&] { table.SetSignedNumberText(0, 0); }, "0"},
        {[&] { table.SetSignedNumberText(0, 5); }, "+5"},
        {[&] { table.SetSignedNumberText(0, -5); }, "-5"},
        {[&] { table.SetNumberText(0, -17, nullptr); }, "-17"},
        {[&] { table.SetNumberText(0, 17, " %s%d"); }, "17 %s%d"},
        {[&] { table.SetFloatText(0, 2.5f, " kg"); }, "2.50 kg"},
        {[&] { table.SetFloatText(0, 1234.567f, nullptr); }, "1234.57"},
        {[&] { table.SetFloatCountText(0, 0.5f, 3); }, "0.50 (3)"},
        {[&] { table.SetNumberPairText(0, 8, 10, " x"); }, "8 (10) x"},
        {[&] { table.SetNumberText(0, 5, longSuffix.c_str()); }, "5" + std::string(198, 's')},
        {[&] { table.SetNarrowText(0, "\xE9t\xE9"); }, "\xE9t\xE9"},
    };
    // The setters all write to the same element, each replacing the text of the case before. The
    // suffix " %s%d" comes out literally, which shows that suffixes are not used as formats.
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(Narrow(e->text), c.expected);
    }
    EXPECT_EQ(e->text.size(), std::string("\xE9t\xE9").size());
    // Narrow keeps just the low byte of each unit, so the comparisons above could not tell U+00E9
    // from a unit with a wrong high byte.
    EXPECT_EQ(e->text[0], u'\u00E9') << "a byte widens to one unit of its value";
    table.SetNumberText(0, 5, longSuffix.c_str());
    EXPECT_EQ(e->text.size(), 199u) << "cut at 199 bytes";
}

// Slot 10 is the eleventh name, so the table needs all eleven for the call to reach it. The suffix
// is UTF-16 here and may hold characters beyond one byte, such as the euro sign.
TEST(UINamedElementsTest, TheSlot10NumberTakesAWideSuffix)
{
    static const char* const kEleven[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Ten"};
    CTextElements store;
    CUINamedElements table(kEleven, 11);
    CUIWindowElement* e = store.Make();
    table.Bind("ten", e);
    table.SetSlot10NumberText(-42, u" \u20AC");
    EXPECT_EQ(e->text, u"-42 \u20AC");
    // The same names counted as ten leave "Ten" out: it cannot be bound, and the call on slot 10
    // leaves the text as it was.
    CUINamedElements ten(kEleven, 10);
    EXPECT_FALSE(ten.Bind("Ten", e));
    ten.SetSlot10NumberText(1, u"x");
    EXPECT_EQ(e->text, u"-42 \u20AC");
}

// The buffer takes 99 characters and the terminator, so the 251 characters of the last case are
// cut to 99. A format that asks for arguments it was not given is copied out as it stands.
TEST(UISprintfTest, FormatsIntoAHundredBytesThroughTheSafeFormatter)
{
    char buffer[kUISprintfBytes];
    UISprintf(buffer, "%s has %d", "Anna", 12);
    EXPECT_STREQ(buffer, "Anna has 12");
    // A format from data asking for arguments that were not passed.
    UISprintf(buffer, "%s %n %d");
    EXPECT_STREQ(buffer, "%s %n %d");
    const std::string longText(250, 'q');
    UISprintf(buffer, "%s!", longText);
    EXPECT_EQ(std::strlen(buffer), 99u);
}
