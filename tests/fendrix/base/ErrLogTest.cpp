// The error log: one instance, taken down with the library's singletons,
// messages that change nothing.
#include "fendrix/base/ErrLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that the error log is created on first request, shared afterwards and destroyed with the
// other singletons, and that its level names cover 0 to 3. PeekInstance returns null instead of
// creating the log, which lets the test see that it is gone.
TEST(ErrLog, OneInstanceFreedWithTheSingletons)
{
    CBaseSingleton::DestroyAll();
    EXPECT_EQ(nullptr, CErrLog::PeekInstance());
    CErrLog* log = CErrLog::GetInstance();
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(log, CErrLog::GetInstance());
    EXPECT_EQ(log, CErrLog::PeekInstance());
    EXPECT_TRUE(log->IsEnabled());

    log->Message(CErrLog::Error, "ignored");
    // An unknown level with a null text must be accepted and leave the log enabled.
    log->Message(99, nullptr);
    EXPECT_TRUE(log->IsEnabled());
    log->Enable(false);
    EXPECT_FALSE(log->IsEnabled());

    CBaseSingleton::DestroyAll();
    EXPECT_EQ(nullptr, CErrLog::PeekInstance());
    // Made again after the shutdown, fresh.
    EXPECT_TRUE(CErrLog::GetInstance()->IsEnabled());
    CBaseSingleton::DestroyAll();
}

TEST(ErrLog, LevelNames)
{
    const char* const names[] = {"NOISE", "INFO", "WARN", "ERROR"};
    for (int32_t level = 0; level < 4; ++level)
        EXPECT_EQ(std::string(names[level]), CErrLog::GetLevelName(level));
    EXPECT_EQ(nullptr, CErrLog::GetLevelName(4));
    EXPECT_EQ(nullptr, CErrLog::GetLevelName(-1));
}

}  // namespace
