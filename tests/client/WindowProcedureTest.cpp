/*
 * Checks what the application's window procedure returns for a message and what state it leaves
 * behind. The table's cases each send one message to a fresh, inactive application and compare the
 * result, the quit flag and the count of restores. A separate test sends two activation messages
 * to one application, because the second has to bring back the cursor flags the first one saved.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

#include "platform/win32/Win32Cursor.h"

using namespace ClientTest;

namespace {

struct SMessageCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool fullScreen;
    // HTCLIENT is 1 and HTNOWHERE is 0, so every row expects either 1 or 0.
    LRESULT result;
    bool quits;
    int restores;
};

class WindowProcedureCases : public CClientFixture, public ::testing::WithParamInterface<SMessageCase> {};

TEST_P(WindowProcedureCases, MessageIsAnsweredAsTheGameNeeds)
{
    const SMessageCase& c = GetParam();
    CTestApplication application;
    application.deviceSettings.fullScreen = c.fullScreen;
    // Activation counts only as a change: from inactive, TRUE in full screen restores once, while
    // FALSE leaves restores at 0.
    application.active = false;
    EXPECT_EQ(application.WindowProc(c.message, c.wParam, 0), c.result);
    EXPECT_EQ(application.quit, c.quits);
    EXPECT_EQ(application.restores, c.restores);
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProcedureCases,
    ::testing::Values(SMessageCase{"CloseOnlyFlagsTheQuit", WM_CLOSE, 0, false, 1, true, 0},
                      SMessageCase{"HitTestInFullScreenIsClient", WM_NCHITTEST, 0, true, HTCLIENT, false, 0},
                      SMessageCase{"HitTestInAWindowIsDefault", WM_NCHITTEST, 0, false, HTNOWHERE, false, 0},
                      SMessageCase{"SizeInFullScreenIsIgnored", WM_SIZE, 0, true, 1, false, 0},
                      SMessageCase{"SetCursor", WM_SETCURSOR, 0, false, 1, false, 0},
                      SMessageCase{"KeyDown", WM_KEYDOWN, VK_LEFT, false, 1, false, 0},
                      SMessageCase{"Character", WM_CHAR, 'a', false, 1, false, 0},
                      SMessageCase{"ActivationInFullScreenRestores", WM_ACTIVATEAPP, TRUE, true, 1, false, 1},
                      SMessageCase{"ActivationInAWindow", WM_ACTIVATEAPP, TRUE, false, 1, false, 0},
                      SMessageCase{"UnchangedActivityDoesNothing", WM_ACTIVATEAPP, FALSE, true, 1, false, 0},
                      SMessageCase{"OtherMessagesGoToTheDefault", WM_USER + 7, 0, false, 0, false, 0}),
    [](const ::testing::TestParamInfo<SMessageCase>& info) { return std::string(info.param.name); });

class WindowProcedureTest : public CClientFixture {};

TEST_F(WindowProcedureTest, ActivationSavesAndRestoresTheCursorFlags)
{
    CTestApplication application;
    application.active = true;
    application.cursorFlags = CGameApplication::kCursorLocked;
    EXPECT_EQ(application.WindowProc(WM_ACTIVATEAPP, FALSE, 0), 1);
    EXPECT_EQ(application.savedCursorFlags, CGameApplication::kCursorLocked);
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, 1600) << "the clip is given up while inactive";
    // Cleared so that the flag found after reactivation can only come from savedCursorFlags.
    application.cursorFlags = 0;
    EXPECT_EQ(application.WindowProc(WM_ACTIVATEAPP, TRUE, 0), 1);
    EXPECT_EQ(application.cursorFlags, CGameApplication::kCursorLocked);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right - clip.left, 1) << "held at its point again";
    application.SetCursorLocked(false);
    // The cursor's clip belongs to the desktop, not to this application object, and would
    // otherwise outlast the test.
    ClipCursor(nullptr);
}


}  // namespace
