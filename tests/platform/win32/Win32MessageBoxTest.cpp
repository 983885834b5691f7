// Message boxes: recorded, logged and answered without a display.
#include "platform/win32/Win32MessageBox.h"
#include "base/BaseLog.h"
#include "tests/support/SdlEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> logged;

void RecordLog(const std::string& message)
{
    logged.push_back(message);
}

class Win32MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32ClearMessageBoxes();
        logged.clear();
        previousSink = BaseSetLogSink(&RecordLog);
    }
    void TearDown() override
    {
        BaseSetLogSink(previousSink);
        Win32ClearMessageBoxes();
    }
    BaseLogSink previousSink = nullptr;
};

TEST_F(Win32MessageBoxTest, ABoxIsRecordedLoggedAndAnsweredWithItsFirstButton)
{
    const HWND owner = reinterpret_cast<HWND>(uintptr_t(0x5150));
    EXPECT_EQ(IDOK, MessageBoxA(owner, "Physics did not start", "Error", MB_OK | MB_ICONERROR));
    EXPECT_EQ(IDYES, MessageBoxA(nullptr, "Quit?", "Question", MB_YESNO));

    const std::vector<SWin32MessageBoxRecord> boxes = Win32GetMessageBoxes();
    ASSERT_EQ(size_t(2), boxes.size());
    EXPECT_EQ(owner, boxes[0].owner);
    EXPECT_EQ("Error", boxes[0].caption);
    EXPECT_EQ("Physics did not start", boxes[0].text);
    EXPECT_EQ(MB_OK | MB_ICONERROR, boxes[0].flags);
    EXPECT_EQ(nullptr, boxes[1].owner);
    ASSERT_EQ(size_t(2), logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("Physics did not start"));
    EXPECT_NE(std::string::npos, logged[0].find("Error"));
}

TEST_F(Win32MessageBoxTest, WideTextsAreRecordedAsUtf8)
{
    EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"\u0424\u0438\u0437\u0438\u043A\u0430", u"Error", MB_OK));
    const std::vector<SWin32MessageBoxRecord> boxes = Win32GetMessageBoxes();
    ASSERT_EQ(size_t(1), boxes.size());
    EXPECT_EQ("\xD0\xA4\xD0\xB8\xD0\xB7\xD0\xB8\xD0\xBA\xD0\xB0", boxes[0].text);
    EXPECT_EQ("Error", boxes[0].caption);
}

}  // namespace
