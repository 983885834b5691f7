// The start-up's load log: one line when a stage begins and one when it
// ends, indented by depth, each with its time; advances add no lines.
#include "client/ClientSystem.h"

#include "base/BaseLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Captures the log in memory so that the tests can compare it line by line. The fixture swaps the
// log sink for a function that appends each message to one static list, and puts the old sink back
// afterwards. A sink is a plain function with no object behind it, so the list has to be reachable
// from static scope. Each test drives a load log through stages and advances, then reads the list.
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void Record(const std::string& message)
{
    Lines().push_back(message);
}

class LoadLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives a single test, so lines left by an earlier one would spoil the counts.
        Lines().clear();
        previous = BaseSetLogSink(&Record);
    }
    void TearDown() override { BaseSetLogSink(previous); }

    BaseLogSink previous = nullptr;
};

TEST_F(LoadLogTest, NestedAndSiblingStagesAreLoggedWhereTheyBeginAndEnd)
{
    Client::CLoadLog log;
    log.BeginStage(0.5f, "Level");
    log.BeginStage(0.2f, "Visual Level");
    log.Advance(0.5f, true);
    log.EndStage();
    log.BeginStage(0.2f, "Logic Level");
    log.BeginStage(1.0f, "NavMesh");
    log.EndStage();
    log.EndStage();
    log.EndStage();
    // Left open: only its beginning is logged.
    log.BeginStage(0.05f, "Init Level");

    const std::vector<std::string> expected = {
        "Loading: Level at ",       "Loading:   Visual Level at ", "Loading:   Visual Level done in ",
        "Loading:   Logic Level at ", "Loading:     NavMesh at ",    "Loading:     NavMesh done in ",
        "Loading:   Logic Level done in ", "Loading: Level done in ", "Loading: Init Level at ",
    };
    ASSERT_EQ(Lines().size(), expected.size());
    const std::regex time(R"(.* \d+\.\d{3} s)");
    // The count was asserted first, so both lists can be indexed together. Searching backwards
    // from position 0 can only match at the start, which makes it a prefix test; the regular
    // expression then checks that the line ends in a time such as "0.012 s".
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(Lines()[i]);
        EXPECT_EQ(Lines()[i].rfind(expected[i], 0), 0u);
        EXPECT_TRUE(std::regex_match(Lines()[i], time));
    }
}

TEST_F(LoadLogTest, EndingWithoutAnOpenStageAndAdvancingAddNoLines)
{
    Client::CLoadLog log;
    // No stage is open here, so this must neither write a line nor upset the depth of the stage
    // that follows.
    log.EndStage();
    log.Advance(0.3f, true);
    log.BeginStage(1.0f, "Music");
    log.Advance(0.3f, true);
    log.Advance(0.3f, false);
    log.EndStage();
    log.EndStage();
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].rfind("Loading: Music at ", 0), 0u);
    EXPECT_EQ(Lines()[1].rfind("Loading: Music done in ", 0), 0u);
}

}  // namespace
