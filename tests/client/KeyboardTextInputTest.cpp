/*
 * Drives a CKeyboardTextInput directly by setting its public fields, attaching a recording
 * listener and then sending it key or character events. One table covers editing and navigation
 * keys and compares the text, the cursor and the exact sequence of notifications. A second table
 * covers typed characters, where the listener's mask and length limit decide what is taken, and
 * compares only how many notifications came. Two separate tests cover an input without a listener
 * and the flag that empties the text before the next key.
 */
#include <gtest/gtest.h>

#include "client/GameApplication.h"

#include <string>
#include <vector>

namespace {

// Writes the callbacks into one list of strings, so a comparison also checks the order between
// different kinds of callback. The settings the input consults, such as maxLength and
// acceptedMask, are inherited and set by each test.
class CRecordingListener final : public IKeyboardTextListener {
public:
    void OnTextChanged(const std::u16string& text) override { events.push_back("text:" + Narrow(text)); }
    void OnCursorMoved(int32_t position, bool insert) override
    {
        // The last letter tells the mode: "cursor:1i" is position 1 in insert mode, "cursor:1o"
        // the same position in overwrite mode.
        events.push_back("cursor:" + std::to_string(position) + (insert ? "i" : "o"));
    }
    void OnKey(int32_t code) override { events.push_back("key:" + std::to_string(code)); }

    // Lossy: each unit from 128 up becomes '?', so 0x00E4 and 0x0416 look the same afterwards.
    // That is enough for the key cases, whose texts are plain ASCII.
    static std::string Narrow(const std::u16string& text)
    {
        std::string out;
        for (char16_t c : text)
            out += c < 128 ? char(c) : '?';
        return out;
    }

    std::vector<std::string> events;
};

// Filled by position in the table below, so a new or moved field means changing each row. The name
// becomes part of the test's name and has to be unique within the table.
struct SKeyCase {
    const char* name;
    std::u16string text;
    int32_t cursor;
    bool insert;
    uint32_t key;
    std::u16string textAfter;
    int32_t cursorAfter;
    // The complete list in order; an empty one demands that the key notifies nobody.
    std::vector<std::string> events;
};

class KeyboardTextKeyCases : public ::testing::TestWithParam<SKeyCase> {};

TEST_P(KeyboardTextKeyCases, KeyChangesTextAndNotifies)
{
    const SKeyCase& c = GetParam();
    CKeyboardTextInput input;
    CRecordingListener listener;
    // Above the three characters of the table's texts, so the limit plays no part here.
    listener.maxLength = 10;
    input.listener = &listener;
    input.text = c.text;
    input.cursor = c.cursor;
    input.insertMode = c.insert;
    input.OnKeyDown(c.key);
    EXPECT_EQ(CRecordingListener::Narrow(input.text), CRecordingListener::Narrow(c.textAfter));
    EXPECT_EQ(input.cursor, c.cursorAfter);
    EXPECT_EQ(listener.events, c.events);
}

// Keys with nothing to do, such as Left at 0 or Delete at the end, must stay silent. Backspace in
// "abc" at 2 gives "ac" at 1 and reports the cursor; Delete at 1 keeps the cursor there but
// reports it before the text. Enter, Tab, Escape, Up and Down arrive as codes 0 to 4 and leave
// text and cursor alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardTextKeyCases,
    ::testing::Values(
        SKeyCase{"BackspaceAtStart", u"abc", 0, true, VK_BACK, u"abc", 0, {}},
        SKeyCase{"BackspaceInside", u"abc", 2, true, VK_BACK, u"ac", 1, {"cursor:1i"}},
        SKeyCase{"DeleteAtEnd", u"abc", 3, true, VK_DELETE, u"abc", 3, {}},
        SKeyCase{"DeleteInside", u"abc", 1, true, VK_DELETE, u"ac", 1, {"cursor:1i", "text:ac"}},
        SKeyCase{"LeftAtStart", u"abc", 0, true, VK_LEFT, u"abc", 0, {}},
        SKeyCase{"LeftInside", u"abc", 2, true, VK_LEFT, u"abc", 1, {"cursor:1i"}},
        SKeyCase{"RightAtEnd", u"abc", 3, true, VK_RIGHT, u"abc", 3, {}},
        SKeyCase{"RightInside", u"abc", 1, false, VK_RIGHT, u"abc", 2, {"cursor:2o"}},
        SKeyCase{"HomeAtStart", u"abc", 0, true, VK_HOME, u"abc", 0, {}},
        SKeyCase{"Home", u"abc", 2, true, VK_HOME, u"abc", 0, {"cursor:0i"}},
        SKeyCase{"EndAtEnd", u"abc", 3, true, VK_END, u"abc", 3, {}},
        SKeyCase{"End", u"abc", 1, true, VK_END, u"abc", 3, {"cursor:3i"}},
        SKeyCase{"InsertToggles", u"abc", 1, true, VK_INSERT, u"abc", 1, {"cursor:1o"}},
        SKeyCase{"Enter", u"abc", 1, true, VK_RETURN, u"abc", 1, {"key:0"}},
        SKeyCase{"Tab", u"abc", 1, true, VK_TAB, u"abc", 1, {"key:1"}},
        SKeyCase{"Escape", u"abc", 1, true, VK_ESCAPE, u"abc", 1, {"key:2"}},
        SKeyCase{"Up", u"abc", 1, true, VK_UP, u"abc", 1, {"key:3"}},
        SKeyCase{"Down", u"abc", 1, true, VK_DOWN, u"abc", 1, {"key:4"}},
        SKeyCase{"OtherKey", u"abc", 1, true, VK_F1, u"abc", 1, {}}),
    [](const ::testing::TestParamInfo<SKeyCase>& info) { return std::string(info.param.name); });

struct SCharacterCase {
    const char* name;
    std::u16string text;
    int32_t cursor;
    bool insert;
    int32_t maxLength;
    uint16_t character;
    // Set of character classes the listener accepts, one bit each: '7' passes with 0x04 and is
    // refused with 0x01.
    uint8_t mask;
    std::u16string textAfter;
    int32_t cursorAfter;
    bool notified;
};

class KeyboardTextCharacterCases : public ::testing::TestWithParam<SCharacterCase> {};

TEST_P(KeyboardTextCharacterCases, CharacterIsPlacedOrRefused)
{
    const SCharacterCase& c = GetParam();
    CKeyboardTextInput input;
    CRecordingListener listener;
    listener.maxLength = c.maxLength;
    listener.acceptedMask = c.mask;
    input.listener = &listener;
    input.text = c.text;
    input.cursor = c.cursor;
    input.insertMode = c.insert;
    input.OnCharacter(c.character);
    // Compared unnarrowed, because Narrow would hide a wrong non-ASCII character behind '?'.
    EXPECT_EQ(input.text, c.textAfter);
    EXPECT_EQ(input.cursor, c.cursorAfter);
    // An accepted character causes exactly one notification, a refused one none; which callback it
    // was is not checked.
    EXPECT_EQ(listener.events.size(), c.notified ? 1u : 0u);
}

// The limit stops insertion: "abc" with maxLength 3 drops 'x'. Overwriting at 1 gives "axc", and
// at the end, cursor 3, it appends to "abcx" despite the same limit. 247 lies among the accented
// Latin letters but is the division sign, so their bit does not admit it. Braces, tilde and
// control characters are refused even with mask 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyboardTextCharacterCases,
    ::testing::Values(
        SCharacterCase{"InsertBeforeCursor", u"ac", 1, true, 5, u'b', 0x01, u"abc", 2, true},
        SCharacterCase{"InsertAtMaxLengthDropped", u"abc", 1, true, 3, u'x', 0x01, u"abc", 1, false},
        SCharacterCase{"OverwriteUnderCursor", u"abc", 1, false, 3, u'x', 0x01, u"axc", 2, true},
        SCharacterCase{"OverwriteAtEndAppends", u"abc", 3, false, 3, u'x', 0x01, u"abcx", 4, true},
        SCharacterCase{"WesternLetter", u"", 0, true, 5, 0x00E4, 0x02, std::u16string(1, char16_t(0x00E4)), 1, true},
        SCharacterCase{"DivisionSignRefused", u"", 0, true, 5, 247, 0x02, u"", 0, false},
        SCharacterCase{"Cyrillic", u"", 0, true, 5, 0x0416, 0x20, std::u16string(1, char16_t(0x0416)), 1, true},
        SCharacterCase{"CyrillicNeedsItsBit", u"", 0, true, 5, 0x0416, 0x1F, u"", 0, false},
        SCharacterCase{"BraceNeverAccepted", u"", 0, true, 5, u'{', 0xFF, u"", 0, false},
        SCharacterCase{"TildeNeverAccepted", u"", 0, true, 5, u'~', 0xFF, u"", 0, false},
        SCharacterCase{"ControlNeverAccepted", u"", 0, true, 5, 9, 0xFF, u"", 0, false},
        SCharacterCase{"DigitNeedsItsBit", u"", 0, true, 5, u'7', 0x01, u"", 0, false},
        SCharacterCase{"Digit", u"", 0, true, 5, u'7', 0x04, u"7", 1, true},
        SCharacterCase{"Punctuation", u"", 0, true, 5, u'@', 0x08, u"@", 1, true},
        SCharacterCase{"Backquote", u"", 0, true, 5, u'`', 0x08, u"`", 1, true},
        SCharacterCase{"Space", u"", 0, true, 5, u' ', 0x10, u" ", 1, true},
        SCharacterCase{"SpaceNeedsItsBit", u"", 0, true, 5, u' ', 0x08, u"", 0, false}),
    [](const ::testing::TestParamInfo<SCharacterCase>& info) { return std::string(info.param.name); });

TEST(KeyboardTextInputTest, WithoutListenerNothingChanges)
{
    CKeyboardTextInput input;
    input.text = u"abc";
    input.cursor = 2;
    input.OnKeyDown(VK_BACK);
    input.OnCharacter(u'x');
    EXPECT_EQ(input.text, u"abc");
    EXPECT_EQ(input.cursor, 2);
}

// The clearing comes first, so Left then finds an empty text with the cursor at 0 and has nothing
// to report. The clearing itself is silent too, and the flag is used up by one key.
TEST(KeyboardTextInputTest, ClearOnNextKeyEmptiesBeforeTheKey)
{
    CKeyboardTextInput input;
    CRecordingListener listener;
    listener.clearOnNextKey = true;
    input.listener = &listener;
    input.text = u"old";
    input.cursor = 2;
    // Starts in overwrite mode so that the return to insert mode shows.
    input.insertMode = false;
    input.OnKeyDown(VK_LEFT);
    EXPECT_TRUE(input.text.empty());
    EXPECT_EQ(input.cursor, 0);
    EXPECT_TRUE(input.insertMode);
    EXPECT_FALSE(listener.clearOnNextKey);
    EXPECT_TRUE(listener.events.empty());
}

}  // namespace
