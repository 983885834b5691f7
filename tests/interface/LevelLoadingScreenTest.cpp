// The level loading screen on the demo data set: its ring stepped by the
// frame timer, its pictures chosen by the C run-time generator, and its
// redraw on a device that can or cannot begin a frame.
#include "tests/interface/DesktopTestSupport.h"

#include "base/BaseCRand.h"
#include "base/BaseRandom.h"
#include "base/BaseTimer.h"
#include "game/AudioManager.h"
#include "interface/LevelLoadingScreen.h"
#include "platform/win32/Win32Window.h"
#include "ui/UITemplates.h"

using namespace Client::Interface;
using namespace dtest;

namespace {

// A counter that moves only when told, in microseconds.
class CHeldClock final : public CBaseTimerClock {
public:
    uint64_t ReadCounter() const override { return counter; }
    uint64_t ReadFrequency() const override { return 1000000; }
    uint64_t counter = 1000;
};

class LevelLoadingScreenTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        CBaseTimer::SetClock(&clock);
        // Five still frames: the smoothed frame time starts at 0.
        for (int i = 0; i < CBaseTimer::kHistoryLength; ++i)
            CBaseTimer::GetInstance()->Update();
        MakeDesktop();
        screen = desktop->GetLoadingScreen();
        view = display_->CreateView(0, 1);
        screen->view = view;
    }
    void TearDown() override
    {
        if (view != nullptr)
            view->Release();
        CBaseTimer::SetClock(nullptr);
        DesktopTest::TearDown();
    }
    // Redraws after the counter moved on by the microseconds; the frame
    // time is their fifth while the earlier four frames were still.
    void RedrawAfter(uint64_t microseconds)
    {
        clock.counter += microseconds;
        screen->Redraw();
    }
    SUIRect RingRect() const { return screen->elements.Element(CLevelLoadingScreen::kRing)->imageRect; }
    // A seed whose first draw picks the picture of that index.
    static uint32_t SeedPicking(uint32_t index)
    {
        for (uint32_t seed = 1;; ++seed)
            if (uint32_t(CBaseCRand(seed).Next() % 4) == index)
                return seed;
    }

    CHeldClock clock;
    CLevelLoadingScreen* screen = nullptr;
    CDspView* view = nullptr;
};

TEST_F(LevelLoadingScreenTest, TheGroupIsBuiltWithItsFiveElementsAndTheDebugLineHidden)
{
    for (uint32_t slot = 0; slot < 5; ++slot)
        ASSERT_NE(screen->elements.Element(slot), nullptr) << slot;
    EXPECT_FALSE(screen->elements.Element(CLevelLoadingScreen::kDebug)->IsVisible());
    EXPECT_TRUE(screen->elements.Element(CLevelLoadingScreen::kRing)->IsVisible());
    EXPECT_EQ(screen->ringFrame, 10000);
    EXPECT_EQ(screen->ringTimer, 0.0f);
    EXPECT_EQ(screen->GetStageName(), "Total");
    EXPECT_EQ(screen->GetParent(), nullptr) << "never part of the desktop's tree";
}

TEST_F(LevelLoadingScreenTest, TheRingStepsOncePerThirtiethAndWrapsAtZero)
{
    RedrawAfter(5000);
    EXPECT_EQ(screen->ringFrame, 9999);
    EXPECT_FLOAT_EQ(screen->ringTimer, 1.0f / 30.0f);
    const SUIRect first = RingRect();
    EXPECT_EQ(first.left, 384);
    EXPECT_EQ(first.top, 48);
    EXPECT_EQ(first.right, 336);
    EXPECT_EQ(first.bottom, 96);

    // Still frames until the smoothed time is 0: no step, the same cell.
    for (int i = 0; i < CBaseTimer::kHistoryLength; ++i)
        CBaseTimer::GetInstance()->Update();
    RedrawAfter(0);
    EXPECT_EQ(CBaseTimer::GetInstance()->GetFrameTime(), 0.0f);
    EXPECT_EQ(screen->ringFrame, 9999);
    EXPECT_FLOAT_EQ(screen->ringTimer, 1.0f / 30.0f);

    // One long frame makes one step only.
    RedrawAfter(1000000);
    EXPECT_EQ(screen->ringFrame, 9998);
    const SUIRect second = RingRect();
    EXPECT_EQ(second.left, 336) << "column 6";
    EXPECT_EQ(second.top, 48);

    screen->ringFrame = 0;
    screen->ringTimer = 0.0f;
    RedrawAfter(5000);
    EXPECT_EQ(screen->ringFrame, 10000) << "not -1";
    EXPECT_EQ(RingRect().left, 48) << "column 0";
    EXPECT_EQ(RingRect().top, 96) << "row 2";
}

TEST_F(LevelLoadingScreenTest, AMissingPictureLeavesThePreviousOne)
{
    CUITemplates* templates = desktop->GetTemplates();
    const SUITemplateImage* first = templates->FindImage(385);
    ASSERT_NE(first, nullptr);
    CUIWindowElement* picture = screen->elements.Element(CLevelLoadingScreen::kPicture);
    const struct {
        uint32_t index;
        uint32_t id;
    } shown[] = {{0, 385}, {3, 405}};
    for (const auto& c : shown) {
        BaseSRand(SeedPicking(c.index));
        screen->ShowNextHint(u"Yard");
        ASSERT_NE(templates->FindImage(c.id), nullptr);
        EXPECT_EQ(picture->image, templates->FindImage(c.id)->texture) << c.id;
    }
    const CDspTexture* before = picture->image;
    templates->resolvedImages.erase(404);
    BaseSRand(SeedPicking(2));
    screen->ShowNextHint(u"Yard");
    EXPECT_EQ(picture->image, before);
    EXPECT_EQ(screen->nextHint, 3) << "the hint moves on all the same";
}

TEST_F(LevelLoadingScreenTest, AFrameIsPresentedOnlyWhenTheDeviceCanBeginOne)
{
    game->GetAudioManager()->PlayMusic(0);
    const auto volume = [this] { return game->GetAudioManager()->MusicPlayer().Fader(0).volume; };
    for (bool lost : {false, true}) {
        if (lost)
            dsptest::d3d::test::LoseDevice(display_->Device());
        dsptest::d3d::test::ClearLogs(display_->Device());
        ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
        const float before = volume();
        RedrawAfter(100000);
        MSG left{};
        EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) << lost << ": the window messages were pumped";
        EXPECT_GT(volume(), before) << lost << ": the audio was updated";
        EXPECT_EQ(dsptest::Calls(display_->Device(), "Present").size(), lost ? 0u : 1u) << lost;
    }
}

}  // namespace
