// The loading screen's reports and the intro's videos, headless on a test
// clock with fonts, texts and videos from the writers.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "base/BaseTimer.h"
#include "interface/ScreenFade.h"
#include "client/ClientIntroScreen.h"
#include "client/ClientLoadingScreen.h"
#include "display/DspTexture.h"
#include "interface/InterfaceVideo.h"
#include "network/NetMain.h"
#include "platform/dshow/dshow_testing.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tools/ToolTextTableWriter.h"
#include "tools/ui/ToolFontWriter.h"
#include "tools/video/ToolVideoWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UIVideo.h"

#include <filesystem>
#include <functional>

namespace {

// The scripted input of the interface's tests, told before each poll.
class CScriptedInput final : public uitest::CScriptedInput {
public:
    void Update() override
    {
        // The count rises before the callback, so the first poll is number 1. The base update
        // comes last, so buttons set by the callback belong to the same poll.
        ++polls;
        if (onPoll)
            onPoll(polls);
        uitest::CScriptedInput::Update();
    }

    int polls = 0;
    std::function<void(int)> onPoll;
};

// Counts the glyphs the report drew, as the overlay is about to draw them.
class CCountingLoadingScreen final : public Client::CLoadingScreen {
public:
    CCountingLoadingScreen(CDspView* view, Client::CFadeQuad* fade, CUIDesktop* desktop)
        : Client::CLoadingScreen(view, fade, desktop, nullptr), desktop(desktop)
    {
    }
    void RenderOverlay(uint32_t width, uint32_t height) override
    {
        size_t vertices = 0;
        for (const SUIQuadBatch& batch : desktop->Display().FontBatches())
            vertices += batch.count;
        // A glyph is a quad of four vertices, so 112 vertices in the font batches count as 28
        // glyphs.
        glyphQuads = vertices / 4;
        Client::CLoadingScreen::RenderOverlay(width, height);
    }
    CUIDesktop* desktop;
    size_t glyphQuads = 0;
};

class ClientScreenTest : public dsptest::ViewDisplayTest {
protected:
    void SetUp() override
    {
        ViewDisplayTest::SetUp();
        // Each test writes its fonts, texts and videos into its own temporary folder, which
        // TearDown deletes.
        folder = ClientTest::MakeTempFolder("screens");
        Client::Interface::SetDataFolder(folder + "\\");
        CBaseTimer::SetClock(&clock);
        input = new CScriptedInput;
        // The network layer is a process-wide instance. Dropping it here and again in TearDown
        // keeps one test's instance from showing up in another.
        Network::CMain::DestroyInstance();
    }
    void TearDown() override
    {
        // TearDown runs even if SetUp failed part way, so the input may not have been created yet.
        if (input != nullptr)
            input->Release();
        // The clock is a member of the fixture, so the timer must let go of it before the fixture
        // is destroyed.
        CBaseTimer::SetClock(nullptr);
        CBaseSingleton::DestroyAll();
        Network::CMain::DestroyInstance();
        Client::Interface::SetDataFolder("");
        // The overload with an error code does not throw, so a file that cannot be deleted does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ViewDisplayTest::TearDown();
    }

    // A desktop with the "universe" font at 14 and 44 and a text context
    // whose entry 1 is the title.
    std::unique_ptr<CUIDesktop> MakeDesktop(bool withText)
    {
        auto desktop = std::make_unique<CUIDesktop>(SUIRect{0, 0, 800, 600}, 400, 200, 10, 10);
        const SToolFont font = uitest::MakeFont({14, 44});
        TestWriteDiskFile(folder + "/universe.jff", ToolWriteFont(font));
        EXPECT_TRUE(desktop->LoadFont("universe", folder + "/universe.jff"));
        // Without the table the desktop has a font but no title, which suits the tests that count
        // no glyphs.
        if (withText) {
            SToolLanguageBlock eng{"eng", {{0, u"Ferrowind"}, {1, u"Loo"}}};
            TestWriteDiskFile(folder + "/titles.ctx", ToolWriteTextTable(2, 1, {eng}));
            desktop->LoadText(folder + "/titles.ctx", "eng", 0);
        }
        return desktop;
    }

    std::string folder;
    ClientTest::CStepClock clock{100000};
    CScriptedInput* input = nullptr;
};

TEST(ClientLoadingScreen, TheDotsGrowFromTheRightAndStopAtFifty)
{
    struct Case {
        float progress;
        uint32_t dots;
    };
    // Progress times fifty is cut down, not rounded: 0.019 gives 0.95 and no dot, 0.021 gives 1.05
    // and one dot. Negative values and NaN give 0 and huge ones give 50, so the result stays
    // between 0 and 50 whatever the caller sums up.
    for (const Case& c : {Case{0.5f, 25}, Case{1.0f, 50}, Case{1.3f, 50}, Case{0.0f, 0}, Case{-0.2f, 0},
                          Case{0.019f, 0}, Case{0.021f, 1}, Case{1e30f, 50}, Case{std::nanf(""), 0}})
        EXPECT_EQ(Client::CLoadingScreen::DotCount(c.progress), c.dots) << c.progress;
    // A dot is 5 wide and 30 high, and neighbours touch: at a width of 1280 dot 0 spans 1270 to
    // 1275, dot 1 spans 1265 to 1270 and dot 49 starts at 1025.
    for (uint32_t i : {0u, 1u, 49u}) {
        const SUIRect box = Client::CLoadingScreen::DotBox(i, 1280, 720);
        EXPECT_EQ(box.left, 1280 - 5 * int32_t(i) - 10);
        EXPECT_EQ(box.right, 1280 - 5 * int32_t(i) - 5);
        EXPECT_EQ(box.top, 720 - 38);
        EXPECT_EQ(box.bottom, 720 - 8);
    }
}

TEST_F(ClientScreenTest, AReportDrawsOneDotPerFiftiethAndTheTitle)
{
    std::unique_ptr<CUIDesktop> desktop = MakeDesktop(true);
    Client::CFadeQuad fade;
    CCountingLoadingScreen screen(view_, &fade, desktop.get());
    // The screen finds its two fonts on the desktop, so the desktop must have loaded both sizes
    // before the screen is built.
    ASSERT_NE(screen.GetLargeFont(), nullptr);
    ASSERT_NE(screen.GetSmallFont(), nullptr);
    EXPECT_EQ(screen.GetLargeFont()->size, 44);
    EXPECT_EQ(screen.GetSmallFont()->size, 14);
    EXPECT_EQ(screen.GetSmallFont()->fallbackChar, u'?');
    EXPECT_EQ(screen.GetStageName(), "Total");
    // The title "Loo": three glyphs beside the dots.
    struct Step {
        float advance;
        size_t dots;
    };
    screen.BeginStage(1.0f, "level");
    // The advances add up to 0.5, 1.0 and 1.3. With the three title glyphs that makes 28, 53 and
    // 53 quads, since progress past the end adds no dots.
    for (const Step& step : {Step{0.5f, 25}, Step{0.5f, 50}, Step{0.3f, 50}}) {
        screen.Advance(step.advance, true);
        EXPECT_EQ(screen.glyphQuads, step.dots + 3) << screen.GetProgress();
    }
    EXPECT_EQ(screen.GetLargeFont()->colors[0].colorA, 0xFFFDE5A7u);
}

TEST_F(ClientScreenTest, AReportPumpsTheWindowAndPresentsOneFrame)
{
    std::unique_ptr<CUIDesktop> desktop = MakeDesktop(false);
    Client::CFadeQuad fade;
    // A running fade lets the test see that a report also advances the fade, because its elapsed
    // time moves with each frame.
    fade.state = Client::CFadeQuad::kFadingIn;
    fade.fadeInDuration = 1.0f;
    Client::CLoadingScreen screen(view_, &fade, desktop.get(), nullptr);
    screen.BeginStage(1.0f, "stage");
    // A message without a window goes to the thread's own queue, where the report's message pump
    // has to pick it up.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
    // Cleared just before the report, so the single Present counted below belongs to that report
    // alone.
    platform::d3d9::test::ClearLogs(device_);
    const float elapsed = fade.elapsed;
    screen.Advance(0.1f, true);
    MSG left{};
    EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) << "the posted message was taken";
    EXPECT_EQ(dsptest::Calls(device_, "Present").size(), 1u);
    // The fade moved on by the frame time.
    EXPECT_GT(fade.elapsed, elapsed);
    EXPECT_TRUE(Network::CMain::GetInstance() != nullptr);
}

TEST_F(ClientScreenTest, TheSamePictureTwiceKeepsItsTextureAndANewOneReplacesIt)
{
    std::unique_ptr<CUIDesktop> desktop = MakeDesktop(false);
    Client::CFadeQuad fade;
    Client::CLoadingScreen screen(view_, &fade, desktop.get(), nullptr);
    CDspTextures& textures = *DspEngine().textures;
    for (const char* name : {"loading_demo_01.dds", "loading_demo_02.dds"})
        TestWriteDiskFile(folder + "/" + name, tools::d3dx::DdsFile(dsptest::DdsShapeOf(D3DFMT_A8R8G8B8, 8, 8, 1)));
    textures.SetSearchPath(folder + "/", 2);
    // Other textures may already be loaded, so the test compares against this count and not
    // against fixed numbers.
    const uint32_t before = textures.GetCount();
    screen.ShowPicture("demo_01");
    CDspTexture* first = screen.GetPicture();
    ASSERT_NE(first, nullptr);
    std::string name;
    // The texture's name is the picture's name with "loading_" in front and no extension:
    // "demo_01" is found as "loading_demo_01".
    ASSERT_TRUE(textures.GetName(first->GetId(), name));
    EXPECT_EQ(name, "loading_demo_01");
    EXPECT_EQ(textures.GetCount(), before + 1);
    screen.ShowPicture("demo_01");
    EXPECT_EQ(screen.GetPicture(), first);
    EXPECT_EQ(textures.GetCount(), before + 1);
    // The count stays one above the start although a second texture was loaded, so the swap has to
    // give up the old one.
    screen.ShowPicture("demo_02");
    ASSERT_TRUE(textures.GetName(screen.GetPicture()->GetId(), name));
    EXPECT_EQ(name, "loading_demo_02");
    EXPECT_EQ(textures.GetCount(), before + 1) << "the first picture is released";
    EXPECT_EQ(screen.GetPictureName(), "demo_02");
}

TEST_F(ClientScreenTest, TheIntroSkipsOnlyAfterTheMinimumPassesOverMissingVideosAndEndsOnQuit)
{
    DShowTestSetClock(0.0);
    // Only three files are written, and they serve the videos at indices 0, 5 and 6. Indices 1 to
    // 4 have no file and stand for the missing ones.
    for (const char* name : {"esrb", "krelo_logo", "story_intro"}) {
        SToolVideo video;
        video.rate = 10;
        video.frames = 50;  // 5 s
        TestWriteDiskFile(folder + "/videos/" + name + ".wmv", ToolWriteVideo(video));
    }
    ClientTest::CTestApplication application;
    Client::CIntroScreen intro;
    ASSERT_NE(intro.GetVideo(0)->player, nullptr);
    // The clock moves 0.1 s a pass; the click check sees the time played
    // before the pass: 2.9 s on pass 30, 3.1 s on pass 32.
    std::vector<int32_t> currentByPass(64, -1);
    bool firstPlayingAfterEarlyClick = false;
    input->onPoll = [&](int pass) {
        currentByPass[size_t(pass)] = intro.GetCurrentVideo();
        if (pass == 31)
            firstPlayingAfterEarlyClick = intro.GetVideo(0)->player->playing != 0;
        // The button is up again on pass 31, so pass 32 is a second, separate click. The first
        // comes too early to count, the second after the minimum.
        input->buttonDown[0] = pass == 30 || pass == 32;
        // The video at index 5 is current from pass 37, so by pass 45 it has run well under its 5
        // s. Quitting is therefore what ends it, not its own end.
        if (pass == 45)
            application.quit = true;
    };
    // Runs the whole intro and returns only once it is over, so what happens in between can be
    // observed only through the callback.
    intro.Play();
    EXPECT_TRUE(firstPlayingAfterEarlyClick);
    EXPECT_EQ(currentByPass[31], 0);
    EXPECT_EQ(currentByPass[32], 0);
    // Pass 32 stopped the first; videos 2 to 5 are passed over one a pass.
    EXPECT_EQ(currentByPass[33], 1);
    EXPECT_EQ(currentByPass[37], 5);
    EXPECT_EQ(currentByPass[44], 5);
    EXPECT_EQ(input->polls, 45);
    EXPECT_EQ(intro.GetCurrentVideo(), 5);
    EXPECT_EQ(intro.GetVideo(5)->player->playing, 0) << "the current video stopped";
    EXPECT_EQ(intro.GetVideo(6)->player->playing, 0) << "the last never started";
    DShowTestClearClock();
}

}  // namespace
