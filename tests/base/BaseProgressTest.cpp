// Nested, weighted progress stages.
#include "base/BaseProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how nested stages share one progress bar, with a subclass that records each report. A
// stage covers its weight times the weights of the stages around it, Advance moves the total by a
// fraction of that span, and EndStage fills up what is left of it. The total never passes the end
// of the open stage, even when the fractions add up to more than 1. BeginStage and EndStage report
// through OnProgress, Advance only when its second argument is true.
class CRecordingProgress : public CBaseProgress {
public:
    void OnProgress() override
    {
        ++reports;
        lastReported = GetProgress();
    }

    int reports = 0;
    // Lies outside the range of progress, so it cannot be taken for a reported value.
    float lastReported = -1.0f;
};

TEST(BaseProgress, StartsAtZeroWithTheWholeWeight)
{
    CRecordingProgress progress;
    EXPECT_EQ(0.0f, progress.GetProgress());
    EXPECT_EQ(0.0f, progress.GetStageProgress());
    EXPECT_EQ(1.0f, progress.GetWeight());
    EXPECT_EQ("Total", progress.GetStageName());
    EXPECT_EQ(0u, progress.GetStageCount());
}

TEST(BaseProgress, EndingAStageCountsWhatWasNotAdvanced)
{
    CRecordingProgress progress;
    progress.BeginStage(0.5f, "level");
    EXPECT_EQ(1, progress.reports);
    EXPECT_FLOAT_EQ(0.5f, progress.GetWeight());
    EXPECT_EQ("level", progress.GetStageName());

    progress.Advance(0.5f, false);
    EXPECT_FLOAT_EQ(0.25f, progress.GetProgress());
    EXPECT_FLOAT_EQ(0.5f, progress.GetStageProgress());
    EXPECT_EQ(1, progress.reports) << "not reported when not asked";

    // Half of the 0.5 span was advanced, so the end adds the other 0.25.
    progress.EndStage();
    EXPECT_FLOAT_EQ(0.5f, progress.GetProgress());
    EXPECT_FLOAT_EQ(1.0f, progress.GetStageProgress());
    EXPECT_FLOAT_EQ(1.0f, progress.GetWeight());
    EXPECT_EQ(2, progress.reports);
    EXPECT_FLOAT_EQ(0.5f, progress.lastReported);
    EXPECT_EQ("level", progress.GetStageName()) << "with no stage left the last name stays";
}

TEST(BaseProgress, NestedStagesCoverTheProductOfTheirWeights)
{
    CRecordingProgress progress;
    progress.BeginStage(0.5f, "world");
    progress.BeginStage(0.25f, "meshes");
    EXPECT_FLOAT_EQ(0.125f, progress.GetWeight());
    // Half of the 0.125 span gives 0.0625. It is also the third report, after those of the two
    // BeginStage calls.
    progress.Advance(0.5f, true);
    EXPECT_FLOAT_EQ(0.0625f, progress.GetProgress());
    EXPECT_EQ(3, progress.reports);

    progress.EndStage();
    EXPECT_FLOAT_EQ(0.125f, progress.GetProgress());
    EXPECT_FLOAT_EQ(0.5f, progress.GetWeight());
    EXPECT_EQ("world", progress.GetStageName()) << "the enclosing stage's name returns";

    // Covers 0.5 * 0.75 = 0.375, which with the 0.125 of the first sub-stage makes exactly the 0.5
    // of the enclosing stage.
    progress.BeginStage(0.75f, "textures");
    progress.EndStage();
    EXPECT_FLOAT_EQ(0.5f, progress.GetProgress()) << "sibling weights summing to 1 fill the enclosing stage";

    progress.EndStage();
    EXPECT_FLOAT_EQ(0.5f, progress.GetProgress()) << "its sub-stages already counted its whole share";
    EXPECT_FLOAT_EQ(1.0f, progress.GetWeight());
}

TEST(BaseProgress, AnEnclosingStageEndAddsOnlyWhatItsPartsLeftOver)
{
    struct Case {
        const char* rule;
        float directAdvance;  // of the enclosing stage, before its sub-stage
        float subStageWeight;
        float subStageAdvance;
        float afterSubStage;
        float afterEnclosingEnd;
    };
    // The enclosing stage has weight 0.5 throughout.
    const Case cases[] = {
        {"sub-stage covering all", 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
        {"sub-stage covering half", 0.0f, 0.5f, 0.0f, 0.25f, 0.5f},
        {"direct advance and sub-stage", 0.25f, 0.5f, 0.0f, 0.375f, 0.5f},
        {"sub-stage advanced beyond its end stops at its end", 0.0f, 0.5f, 1.5f, 0.25f, 0.5f},
        {"sub-stage overfilling the enclosing stage stops at the enclosing end", 0.5f, 1.0f, 0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        CRecordingProgress progress;
        progress.BeginStage(0.5f, "enclosing");
        progress.Advance(c.directAdvance, false);
        progress.BeginStage(c.subStageWeight, "sub");
        progress.Advance(c.subStageAdvance, false);
        progress.EndStage();
        EXPECT_FLOAT_EQ(c.afterSubStage, progress.GetProgress()) << c.rule;
        progress.EndStage();
        EXPECT_FLOAT_EQ(c.afterEnclosingEnd, progress.GetProgress()) << c.rule;
    }
}

TEST(BaseProgress, AStageAdvancedFullyAddsNothingAtItsEnd)
{
    CRecordingProgress progress;
    progress.BeginStage(0.5f, "all");
    progress.Advance(0.75f, false);
    // The fractions now sum to 1.25, which would put the total at 0.625 without the limit.
    progress.Advance(0.5f, false);
    EXPECT_FLOAT_EQ(0.5f, progress.GetProgress()) << "the total stops at the stage's end";
    progress.EndStage();
    EXPECT_FLOAT_EQ(0.5f, progress.GetProgress());
    EXPECT_FLOAT_EQ(1.25f, progress.GetStageProgress()) << "the stage's own fraction is not cut";
}

TEST(BaseProgress, SubStagesSummingBeyondTheirStageNeverFillTheBarBeforeItsEnd)
{
    // A loader's sections weighing 0.6, 0.4 and 0.6 of a stage of 0.25, the
    // first advanced beyond its end; then the rest of the bar.
    CRecordingProgress progress;
    std::vector<float> totals;
    // Reads the total at the moment of each call; the ten calls match the ten expected values in
    // order.
    auto record = [&] { totals.push_back(progress.GetProgress()); };
    progress.BeginStage(0.25f, "level");
    progress.BeginStage(0.6f, "visual");
    // 0.7 of a span of 0.25 * 0.6 = 0.15 gives 0.105. The next advance would add 0.09 and reach
    // 0.195, but stops at 0.15.
    progress.Advance(0.7f, false);
    record();
    progress.Advance(0.6f, false);
    record();
    progress.EndStage();
    record();
    // The 0.4 section spans 0.1 and takes the total from 0.15 through 0.2 to 0.25, the end of the
    // level. The 0.6 section then finds the level full and adds nothing.
    for (const float weight : {0.4f, 0.6f}) {
        progress.BeginStage(weight, "section");
        progress.Advance(0.5f, false);
        record();
        progress.EndStage();
        record();
    }
    progress.EndStage();
    record();
    progress.BeginStage(0.75f, "rest");
    progress.Advance(0.5f, false);
    record();
    progress.EndStage();
    record();

    const std::vector<float> expected = {0.105f, 0.15f, 0.15f, 0.2f, 0.25f, 0.25f, 0.25f, 0.25f, 0.625f, 1.0f};
    // Must stop on a mismatch, because the loop indexes both lists by the length of one.
    ASSERT_EQ(totals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(totals[i], expected[i]) << i;
    // Compared without tolerance: rounding in the many small steps must not leave a finished bar
    // just below 1.
    EXPECT_EQ(progress.GetProgress(), 1.0f) << "the last end stands exactly at the bar's end";
}

TEST(BaseProgress, WithoutAnOpenStageAdvanceAndEndDoNothing)
{
    CRecordingProgress progress;
    // Asks for a report, yet none may come when no stage is open.
    progress.Advance(0.5f, true);
    progress.EndStage();
    EXPECT_EQ(0.0f, progress.GetProgress());
    EXPECT_EQ(0.0f, progress.GetStageProgress());
    EXPECT_EQ("Total", progress.GetStageName());
    EXPECT_EQ(0, progress.reports);
}

TEST(BaseProgress, DeepNestingGrowsTheStack)
{
    CRecordingProgress progress;
    // Deeper than both 10 and 20, the first two capacities that the stack test below sees.
    const int depth = 25;
    for (int i = 0; i < depth; ++i)
        progress.BeginStage(1.0f, "stage " + std::to_string(i));
    EXPECT_EQ(uint32_t(depth), progress.GetStageCount());
    progress.Advance(0.5f, false);
    // Stops before the outermost stage, which has no enclosing name to return to. With every
    // weight 1 each stage spans the whole bar, so the first end already fills it and the others
    // add nothing.
    for (int i = depth - 1; i > 0; --i) {
        progress.EndStage();
        EXPECT_EQ("stage " + std::to_string(i - 1), progress.GetStageName());
    }
    progress.EndStage();
    EXPECT_FLOAT_EQ(1.0f, progress.GetProgress());
    EXPECT_EQ(0u, progress.GetStageCount());
}

TEST(BaseProgressStageStack, CapacityStartsAtTenAndDoubles)
{
    CBaseProgressStageStack stack;
    EXPECT_EQ(10u, stack.GetCapacity());
    // Ten entries fit; the eleventh is the first that forces the stack to grow.
    for (int i = 0; i < 11; ++i)
        stack.Push(SBaseProgressStage{});
    EXPECT_EQ(20u, stack.GetCapacity());
}

TEST(BaseProgress, ResetClosesEveryStage)
{
    CRecordingProgress progress;
    progress.BeginStage(0.5f, "a");
    progress.BeginStage(0.5f, "b");
    // Brings the total to 0.5 * 0.5 * 0.5 = 0.125, so that the zero after Reset is a real change.
    progress.Advance(0.5f, false);
    // Taken after both BeginStage reports, to show that Reset itself reports nothing.
    const int reports = progress.reports;
    progress.Reset();
    EXPECT_EQ(0.0f, progress.GetProgress());
    EXPECT_EQ(0.0f, progress.GetStageProgress());
    EXPECT_EQ(1.0f, progress.GetWeight());
    EXPECT_EQ("", progress.GetStageName());
    EXPECT_EQ(0u, progress.GetStageCount());
    EXPECT_EQ(reports, progress.reports);
    progress.Advance(0.5f, true);
    EXPECT_EQ(0.0f, progress.GetProgress()) << "no stage is open after a reset";
}

}  // namespace
