// The program in process on the OpenGL back end (llvmpipe) on the demo set:
// the tutorial entered from the main menu with the scripted pointer, and the
// level's first frame drawn under the entry's fade-back at half alpha, every
// draw into the frame repeated in the reference renderer. The world view
// draws into the back buffer, which has the frame's size only on a window:
// xvfb-run starts an X server for this program.
#include <gtest/gtest.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "interface/ScreenFade.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/TutorialClicks.h"

#include <algorithm>

namespace {

using gltest::CapturedImage;

// The player's way into the tutorial; the level's first frame drawn with
// its draws into the back buffer repeated in the reference and captured
// before the frame is shown.
class CEntryApplication : public gltest::CLevelEntryApplication {
public:
    // Half way back from black: past the fade-back's delay by half its
    // length.
    CEntryApplication()
    {
        fadeShare = 0.5f;
        frameLimit = 2000;
    }

    testinput::CTutorialClicks clicks;
    bool intoTutorial = true;

protected:
    void Step() override
    {
        if (intoTutorial && clicks.Step(GetSystem()))
            intoTutorial = false;
    }
};

class EntryFrameTest : public gltest::CLevelEntryFrameTest {};

// The wrong frame's change holds for the whole run, from the main menu on,
// so that a texture counted from the run's start is not one this frame
// samples: the vertex programs' constants are changed instead, which puts
// the yard where a wrong camera would.
PICTURE_CHECK_VERTEX_F(EntryFrameTest, TheTutorialsFirstFrameUnderTheFadeBackAtHalfAlphaDrawsLikeTheReference)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CEntryApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.captured) << "the tutorial's level was not entered";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    EXPECT_EQ(application.fadeState, Client::CFadeQuad::kFadingOut) << "the entry's fade-back";
    EXPECT_FLOAT_EQ(application.alpha, 0.5f);
    ASSERT_NO_FATAL_FAILURE(application.frame.ExpectWholeFrame());
    // The reference repeats whatever the frame drew: that the fade covered
    // all of it at half alpha shows in the frame itself. Black at half over
    // the world and the desktop halves every colour; the world still shows.
    const CapturedImage& image = application.frame.image;
    int brightest = 0;
    uint32_t tooBright = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                const int value = image.Pixel(x, y)[channel];
                brightest = std::max(brightest, value);
                tooBright += value > 128 ? 1u : 0u;
            }
    EXPECT_EQ(tooBright, 0u) << "channels brighter than half";
    EXPECT_GT(brightest, 16) << "nothing under the fade";
    // Drawn from the level's start camera, the eye above the yard.
    application.frame.ExpectDrawnFromTheStartCamera();
    EXPECT_GT(application.frame.drawnWith.row3.y, 1.0f);
    gltest::ExpectLikeReference(image, *application.frame.reference, "client_entry_first_frame");
}

}  // namespace
