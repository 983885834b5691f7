// The interface's video window: the path it opens and the letter-boxing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseLog.h"
#include "interface/InterfaceVideo.h"
#include "platform/dshow/dshow_testing.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/video/ToolVideoWriter.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayVideoElement.h"
#include "ui/UIVideo.h"

using Client::Interface::CVideo;

namespace {

// Checks how CVideo turns a name into a file in the data folder and how its Draw fits the frame
// into a rectangle. The fixture puts one generated video into a scratch data folder, fixes the
// test clock at 0 and sends log lines through Record into this list, which shows whether an open
// failed. Draw lays out the player's quad in fractions of the rectangle even when nothing plays,
// so the tests read the layout from player->quad and the drawing from the element's batches.
std::vector<std::string> gLogged;

void Record(const std::string& message)
{
    gLogged.push_back(message);
}

class InterfaceVideoTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        EXPECT_TRUE(display_->BeginFrame());
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-ivideo-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder_ = pattern;
        // The data folder as the shell gives it: the system's separators.
        Client::Interface::SetDataFolder(folder_ + "\\");
        // The file name is in lower case while the first test asks for "Intro", so opening must
        // not depend on the case of the name.
        TestWriteDiskFile(folder_ + "/videos/intro.wmv", ToolWriteVideo(SToolVideo{}));
        DShowTestSetClock(0.0);
        gLogged.clear();
        previous_ = BaseSetLogSink(Record);
        ui_ = std::make_unique<CUIDisplay>(100, 100, 10, 0);
        element_ = std::make_unique<CUIDisplayVideoElement>(*ui_);
    }
    void TearDown() override
    {
        element_.reset();
        ui_.reset();
        // The log sink, the clock and the data folder are shared by the whole process, so each is
        // put back for the tests that follow.
        BaseSetLogSink(previous_);
        DShowTestClearClock();
        Client::Interface::SetDataFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        DisplayTest::TearDown();
    }

    std::string folder_;
    BaseLogSink previous_ = nullptr;
    std::unique_ptr<CUIDisplay> ui_;
    std::unique_ptr<CUIDisplayVideoElement> element_;
};

TEST_F(InterfaceVideoTest, OpensTheNamedVideoFromTheDataFolder)
{
    CVideo video("Intro");
    ASSERT_NE(video.player, nullptr);
    EXPECT_EQ(video.player->frameWidth, 64u);
    EXPECT_TRUE(gLogged.empty());
    // The owner starts it; the window draws it centred, as wide as it goes.
    ASSERT_TRUE(video.player->Play(false));
    video.Draw(element_.get(), SUIRect{0, 0, 640, 480});
    ASSERT_EQ(element_->RGBBatches().size(), 1u);
    EXPECT_EQ(element_->RGBBatches()[0].blendMode, 5u);
    EXPECT_EQ(element_->RGBBatches()[0].second, nullptr);
    // A 64 x 48 frame has the same 4:3 shape as 640 x 480, so the quad fills the rectangle from 0
    // to 1. Corner 0 is the lower left one.
    EXPECT_FLOAT_EQ(video.player->quad[0].x, 0.0f);
    EXPECT_FLOAT_EQ(video.player->quad[0].y, 1.0f);
    // The band lies at the top of the quad: the corner with v 0 is the
    // upper one (smaller y).
    EXPECT_EQ(video.player->quad[2].v, 0.0f);
    EXPECT_LT(video.player->quad[2].y, video.player->quad[0].y);

    // Opening again replaces the player: the new one (which may take the
    // old one's address) is not playing and has no frame.
    ASSERT_NE(video.player->playing, 0u);
    video.Open("missing");
    // A failed open still leaves a player behind. Its frame width of 0 is what tells it from a
    // working one, and one line in the log names the path.
    ASSERT_NE(video.player, nullptr);
    EXPECT_EQ(video.player->playing, 0u);
    EXPECT_EQ(video.player->frameWidth, 0u);
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_NE(gLogged[0].find(folder_ + "\\videos\\missing.wmv"), std::string::npos) << gLogged[0];
}

TEST_F(InterfaceVideoTest, DrawLetterBoxesByTheRectanglesAspect)
{
    // (frame size, rectangle, half width, half height)
    const struct {
        uint32_t fw, fh;
        SUIRect rect;
        // 1280 x 720 in 1280 x 1024 fills the width, and its half height is 720 / 1024 / 2 =
        // 0.3515625. 640 x 480 in 1280 x 720 grows by 1.5 to 960 wide, a half width of 0.375. The
        // last rectangle starts away from the origin, which must not matter.
        float hw, hh;
    } cases[] = {
        {1280, 720, {0, 0, 1280, 1024}, 0.5f, 0.3515625f},
        {640, 480, {0, 0, 1280, 720}, 0.375f, 0.5f},
        {64, 48, {100, 50, 740, 530}, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fw);
        CVideo video("intro");
        ASSERT_NE(video.player, nullptr);
        // Writing the size straight into the player tests frame shapes for which no file exists.
        video.player->frameWidth = c.fw;
        video.player->frameHeight = c.fh;
        // Any value other than 0 will do: it shows that Draw resets the offset.
        video.player->layerOffset = 7;
        video.Draw(element_.get(), c.rect);
        const SUIVideoVertex* q = video.player->quad;
        const float expected[4][2] = {{0.5f - c.hw, 0.5f + c.hh},
                                      {0.5f + c.hw, 0.5f + c.hh},
                                      {0.5f - c.hw, 0.5f - c.hh},
                                      {0.5f + c.hw, 0.5f - c.hh}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(q[k].x, expected[k][0]) << k;
            EXPECT_FLOAT_EQ(q[k].y, expected[k][1]) << k;
            EXPECT_EQ(q[k].z, 1.0f) << k;
        }
        EXPECT_EQ(video.player->layerOffset, 0);
        EXPECT_TRUE(element_->RGBBatches().empty()) << "not playing: nothing drawn";
    }
}

TEST_F(InterfaceVideoTest, WithoutAFrameNothingIsDrawnOrComputed)
{
    CVideo video("missing");
    ASSERT_NE(video.player, nullptr);
    const SUIVideoVertex before = video.player->quad[0];
    video.Draw(element_.get(), SUIRect{0, 0, 1280, 720});
    EXPECT_EQ(video.player->quad[0].x, before.x);
    EXPECT_EQ(video.player->quad[0].y, before.y);
    EXPECT_TRUE(element_->RGBBatches().empty());
    // An empty rectangle gives no ratio either.
    CVideo good("intro");
    const SUIVideoVertex kept = good.player->quad[1];
    // Left and right are both 10, so the width is 0 and no aspect can be computed; the quad has to
    // keep its earlier corners.
    good.Draw(element_.get(), SUIRect{10, 10, 10, 300});
    EXPECT_EQ(good.player->quad[1].x, kept.x);
}

}  // namespace
