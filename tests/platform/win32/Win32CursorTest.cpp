// The cursor: display counter, clip rectangle, position and the program's
// cursor resources.
#include "platform/win32/Win32Cursor.h"
#include "tests/support/SdlEvents.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Gives the tests a screen of known size. The clip rectangle and screen size belong to the process
// and not to the fixture, so they are put back after each test.
class Win32CursorTest : public ::testing::Test {
protected:
    void SetUp() override { Win32SetScreenSize(1600, 900); }
    void TearDown() override
    {
        ClipCursor(nullptr);
        Win32SetScreenSize(0, 0);
    }
};

TEST_F(Win32CursorTest, ShowCursorCountsAndAnswersTheNewCount)
{
    // ShowCursor answers the count after the change, so taking 1 off gives the count before it.
    // Working from there lets the test pass whatever the count was.
    const int start = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    EXPECT_EQ(start - 1, ShowCursor(FALSE));
    EXPECT_EQ(start - 2, ShowCursor(FALSE)) << "hiding twice needs showing twice";
    EXPECT_EQ(start - 1, ShowCursor(TRUE));
    // Three shows and three hides in all, so the count is left as it was found.
    EXPECT_EQ(start, ShowCursor(TRUE));
}

TEST_F(Win32CursorTest, TheClipRectangleReadsBackAndHoldsTheCursor)
{
    // Left and top belong to the rectangle, right and bottom don't: the last point inside is (499,
    // 399).
    const RECT clip{100, 200, 500, 400};
    ASSERT_TRUE(ClipCursor(&clip));
    RECT read{};
    ASSERT_TRUE(GetClipCursor(&read));
    EXPECT_EQ(100, read.left);
    EXPECT_EQ(200, read.top);
    EXPECT_EQ(500, read.right);
    EXPECT_EQ(400, read.bottom);

    struct SCase {
        const char* rule;
        int x, y;
        LONG expectedX, expectedY;
    };
    const SCase cases[] = {
        {"inside stays", 300, 250, 300, 250},
        {"left and above are pulled in", 10, 20, 100, 200},
        {"right and bottom edges are outside", 500, 400, 499, 399},
    };
    for (const SCase& c : cases) {
        SetCursorPos(c.x, c.y);
        POINT point{};
        GetCursorPos(&point);
        EXPECT_EQ(c.expectedX, point.x) << c.rule;
        EXPECT_EQ(c.expectedY, point.y) << c.rule;
    }

    // Null removes the clip, and reading it back then gives the whole screen instead of failing.
    ClipCursor(nullptr);
    GetClipCursor(&read);
    EXPECT_EQ(1600, read.right) << "without a clip the screen bounds the cursor";
    EXPECT_EQ(900, read.bottom);
}

TEST_F(Win32CursorTest, AOneByOneClipLocksTheCursorAtItsPoint)
{
    SetCursorPos(640, 360);
    POINT at{};
    GetCursorPos(&at);
    // With the right and bottom edges excluded, one point is left, so any move ends at (640, 360)
    // again.
    const RECT lock{at.x, at.y, at.x + 1, at.y + 1};
    ClipCursor(&lock);
    SetCursorPos(10, 10);
    POINT point{};
    GetCursorPos(&point);
    EXPECT_EQ(640, point.x);
    EXPECT_EQ(360, point.y);

    const RECT beyond{1500, 800, 3000, 3000};
    ClipCursor(&beyond);
    RECT read{};
    GetClipCursor(&read);
    EXPECT_EQ(1600, read.right) << "a clip is cut to the screen";
    EXPECT_EQ(900, read.bottom);
    // No SetCursorPos came in between: setting the clip alone moves the cursor from (640, 360) to
    // the nearest point inside, (1500, 800).
    GetCursorPos(&point);
    EXPECT_EQ(1500, point.x);
    EXPECT_EQ(800, point.y);
}

TEST_F(Win32CursorTest, ThePositionStaysOnTheScreen)
{
    // Each axis is limited by itself: -5 becomes 0, and 2000 becomes 899, the last row of a screen
    // 900 high.
    SetCursorPos(-5, 2000);
    POINT point{};
    GetCursorPos(&point);
    EXPECT_EQ(0, point.x);
    EXPECT_EQ(899, point.y);
}

TEST_F(Win32CursorTest, TheProgramsCursorsAreResources102To130)
{
    const HINSTANCE module = GetModuleHandleA(nullptr);
    std::set<HCURSOR> handles;
    for (int id = 102; id <= 130; ++id) {
        HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(WORD(id)));
        ASSERT_NE(nullptr, cursor) << id;
        EXPECT_EQ(id, Win32GetResourceId(cursor));
        EXPECT_EQ(cursor, LoadCursorA(module, MAKEINTRESOURCEA(WORD(id)))) << "loading again gives the same cursor";
        handles.insert(cursor);
    }
    // 130 - 102 + 1 = 29 different handles, so no two ids share a cursor.
    EXPECT_EQ(size_t(29), handles.size());
    EXPECT_EQ(nullptr, LoadCursorA(module, MAKEINTRESOURCEA(101))) << "101 is the icon";
    EXPECT_EQ(nullptr, LoadCursorA(module, MAKEINTRESOURCEA(131)));
    EXPECT_NE(nullptr, LoadCursorA(nullptr, IDC_ARROW));
    // A system cursor has no resource number in the program, which is answered with -1.
    EXPECT_EQ(-1, Win32GetResourceId(LoadCursorA(nullptr, IDC_ARROW)));

    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(101));
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(101, Win32GetResourceId(icon));
    // 104 exists as a cursor, yet asking for it as an icon fails: the two kinds are looked up
    // separately.
    EXPECT_EQ(nullptr, LoadIconA(module, MAKEINTRESOURCEA(104)));

    HCURSOR first = LoadCursorA(module, MAKEINTRESOURCEA(104));
    HCURSOR second = LoadCursorA(module, MAKEINTRESOURCEA(109));
    SetCursor(first);
    // SetCursor answers the cursor that was set before, so the first call above is needed to make
    // that a known one.
    EXPECT_EQ(first, SetCursor(second));
    EXPECT_EQ(second, GetCursor());
}

}  // namespace
