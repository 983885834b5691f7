// The feedback record over a character: floating values one after another,
// progress marks and flashes of the own side only, the bar and the text.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/PlayerFeedback.h"

namespace {

using Game::Kv::CPlayerFeedbackDisplay;

constexpr float kStep = 0.05f;

// Steps of a frame until the time; returns the time reached.
float RunUntil(CPlayerFeedbackDisplay& feedback, float now, float until)
{
    while (now + 1e-4f < until) {
        feedback.Update(kStep, kStep);
        now += kStep;
    }
    return now;
}

TEST(PlayerFeedbackTest, ValuesOfOneFrameAppearSixTenthsApartAndGoAtThreeAndAHalf)
{
    CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
    for (int32_t v : {11, 22, 33})
        feedback.PushFloatingValue(1, v, 0);
    const auto& slots = feedback.GetValueSlots();
    ASSERT_EQ(slots.size(), 6u);
    // When each value first shows, and when its slot is free again.
    std::vector<float> shown(3, -1.0f);
    std::vector<float> freed(3, -1.0f);
    float now = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        feedback.Update(kStep, kStep);
        for (size_t i = 0; i < 3; ++i) {
            if (shown[i] < 0.0f && feedback.IsValueShown(slots[i]))
                shown[i] = now;
            if (shown[i] >= 0.0f && freed[i] < 0.0f && slots[i].kind == CPlayerFeedbackDisplay::kValueFree)
                freed[i] = now;
        }
        now += kStep;
    }
    const float expectedShown[3] = {0.0f, 0.65f, 1.3f};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(shown[i], expectedShown[i], kStep + 1e-4f);
        // Its age passes 3.5 s the frame after it reaches it.
        EXPECT_NEAR(freed[i] - shown[i], 3.5f, kStep + 1e-4f);
    }
    EXPECT_EQ(slots[0].value, 11);
    EXPECT_EQ(slots[2].value, 33);
}

TEST(PlayerFeedbackTest, ASeventhValueWithSixShownGrowsTheSlots)
{
    CPlayerFeedbackDisplay feedback(false, CPlayerFeedbackDisplay::kKindOther);
    for (int i = 0; i < 6; ++i)
        feedback.PushFloatingValue(0, i, 0);
    // The sixth shows at 3.25 s, while the first is still up.
    float now = RunUntil(feedback, 0.0f, 3.35f);
    size_t shown = 0;
    for (const auto& slot : feedback.GetValueSlots())
        shown += feedback.IsValueShown(slot) ? 1 : 0;
    ASSERT_EQ(shown, 6u);
    feedback.PushFloatingValue(0, 7, 0x40);
    ASSERT_EQ(feedback.GetValueSlots().size(), 7u);
    EXPECT_EQ(feedback.GetValueSlots()[6].value, 7);
    EXPECT_EQ(feedback.GetValueSlots()[6].flags, 0x40);
    EXPECT_EQ(feedback.GetValueSlots()[6].serial, 7);
    // Once the first are gone, the next value takes a freed slot: the
    // array only grows.
    now = RunUntil(feedback, now, now + 4.0f);
    feedback.PushFloatingValue(0, 8, 0);
    EXPECT_EQ(feedback.GetValueSlots().size(), 7u);
    EXPECT_EQ(feedback.GetValueSlots()[0].value, 8);
}

TEST(PlayerFeedbackTest, MarksAndFlashesAreTheOwnSidesOnly)
{
    for (int32_t kind : {CPlayerFeedbackDisplay::kKindCivilian, CPlayerFeedbackDisplay::kKindOther}) {
        SCOPED_TRACE(kind);
        CPlayerFeedbackDisplay feedback(false, kind);
        feedback.StartProgressMark(3, 2.0f);
        feedback.ShowSuccessFlash();
        feedback.ShowFailureFlash();
        feedback.EndProgressMark(3);
        EXPECT_TRUE(feedback.GetProgressMarks().empty());
        EXPECT_EQ(feedback.GetFlash(), CPlayerFeedbackDisplay::kFlashNone);
    }
}

TEST(PlayerFeedbackTest, EndingAMarkNotAtTheHeadChangesNothing)
{
    CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
    feedback.StartProgressMark(7, 3.0f);
    feedback.StartProgressMark(6, 2.0f);
    feedback.Update(0.5f, 0.5f);
    feedback.EndProgressMark(6);
    ASSERT_EQ(feedback.GetProgressMarks().size(), 2u);
    EXPECT_EQ(feedback.GetProgressMarks()[0].kind, 7);
    EXPECT_EQ(feedback.GetProgressMarks()[0].elapsed, 0.5f);
    EXPECT_EQ(feedback.GetProgressMarks()[1].elapsed, 0.0f);
    EXPECT_EQ(feedback.GetFlash(), CPlayerFeedbackDisplay::kFlashNone);

    // The head ends at once with a failure flash; the next waits its turn.
    feedback.EndProgressMark(7);
    EXPECT_EQ(feedback.GetFlash(), CPlayerFeedbackDisplay::kFlashFailure);
    feedback.Update(0.1f, 0.1f);
    ASSERT_EQ(feedback.GetProgressMarks().size(), 1u);
    EXPECT_EQ(feedback.GetProgressMarks()[0].kind, 6);
    EXPECT_EQ(feedback.GetProgressMarks()[0].elapsed, 0.0f);
    // The flash lasts 2.5 s of game time.
    feedback.Update(1.0f, 2.3f);
    EXPECT_EQ(feedback.GetFlash(), CPlayerFeedbackDisplay::kFlashFailure);
    feedback.Update(1.0f, 0.2f);
    EXPECT_EQ(feedback.GetFlash(), CPlayerFeedbackDisplay::kFlashNone);
}

TEST(PlayerFeedbackTest, TheBarFollowsItsTargetAndTheTextFades)
{
    CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
    feedback.Update(0.1f, 0.1f);
    EXPECT_EQ(feedback.GetBarVisibility(), 0.0f);
    feedback.SetBarTargetTime(4.8f);
    // Up by 3 x the game step, the target down by the step.
    feedback.Update(0.1f, 0.5f);
    EXPECT_FLOAT_EQ(feedback.GetBarTargetTime(), 4.3f);
    EXPECT_FLOAT_EQ(feedback.GetBarVisibility(), 1.5f);
    feedback.Update(0.1f, 1.0f);
    EXPECT_FLOAT_EQ(feedback.GetBarVisibility(), 3.3f);
    // Never past the target.
    feedback.Update(0.1f, 0.3f);
    EXPECT_FLOAT_EQ(feedback.GetBarTargetTime(), 3.0f);
    EXPECT_FLOAT_EQ(feedback.GetBarVisibility(), 3.0f);

    feedback.SetHealthRatio(-2.0f);
    EXPECT_EQ(feedback.GetHealthRatio(), 0.0f);
    feedback.SetHealthRatio(std::nanf(""));
    EXPECT_EQ(feedback.GetHealthRatio(), 0.0f);
    feedback.SetHealthRatio(3.0f);
    EXPECT_EQ(feedback.GetHealthRatio(), 1.0f);

    feedback.SetText(u"Over here!", 0.25f);
    EXPECT_TRUE(feedback.IsTextChanged());
    feedback.Update(0.1f, 0.0f);
    EXPECT_FLOAT_EQ(feedback.GetTextAlpha(), 0.5f);
    feedback.Update(0.1f, 0.0f);
    EXPECT_FLOAT_EQ(feedback.GetTextAlpha(), 1.0f);
    feedback.Update(0.1f, 0.0f);  // time left 0: fading
    EXPECT_FLOAT_EQ(feedback.GetTextAlpha(), 0.7f);
    for (int i = 0; i < 4 && !feedback.GetText().empty(); ++i)
        feedback.Update(0.1f, 0.0f);
    EXPECT_TRUE(feedback.GetText().empty());
}

}  // namespace
