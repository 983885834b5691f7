// The yard over a ridge between the strategy camera's eye and its focus,
// drawn by the game system on the OpenGL back end (llvmpipe) from the
// rendered camera, zoomed in and out, and from the shot camera 2 s into a
// shot: every draw into the frame repeated in the reference renderer.
#include "game/CameraCuts.h"
#include "game/StrategyCamera.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/gl/SystemFrameFixture.h"
#include "visual/VisHeightfield.h"
#include "visual/world/VisLevel.h"

namespace {

using namespace systemframe;

// A ridge along the yard's north edge, rising from z = 160 to 130 high at
// z = 180: between a focus at z = 150 and the eye north of it. The eye
// stays outside the yard, where no triangle lies behind it (the reference
// renderer does not clip).
float Ridge(float, float z)
{
    return 130.0f * MatClamp((z - 160.0f) / 20.0f, 0.0f, 1.0f);
}

class StrategyCameraFrameTest : public SystemFrameFixture {
protected:
    // Frames of the controls at that zoom over the level's heightfield; the
    // eye rises with the ridge.
    void Settle(float zoom)
    {
        const Visual::CHeightfield* field = system->GetVisualSystem()->GetLevel()->GetHeightfield();
        ASSERT_NE(field, nullptr);
        camera.zoom = zoom;
        for (int32_t i = 0; i < 120; ++i) {
            scope.input->Update();
            camera.Update(*scope.input, 0.02f, false, false, field);
        }
        CMatVector3 eye, raised;
        camera.logical.GetEyePosition(eye);
        camera.rendered.GetEyePosition(raised);
        EXPECT_GT(raised.y, eye.y + 20.0f + 1.0f) << "the ridge lifts the eye";
    }

    cameratest::SInputScope scope;
    Game::Kv::CStrategyCamera camera{nullptr};
};

PICTURE_CHECK_LIGHT_F(StrategyCameraFrameTest, TheYardOverARidgeFromTheLiftedCameraAndTheShotCameraDrawsLikeTheReference)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(
        Build(camera.GetCamera(), Tools::GameLevelBytes(Yard::Section(2), ToolYardVisual::Level(&Ridge))));
    ASSERT_NO_FATAL_FAILURE(Load(false));
    camera.SetFocusPoint(CMatVector3(100.0f, 0.0f, 150.0f), false);
    // Looking south.
    camera.logical.yaw = MatHalfPi;

    ASSERT_NO_FATAL_FAILURE(Settle(165.0f));
    const CapturedImage near = ExpectFrame("camera_ridge_zoom_in");
    EXPECT_GT(frameDraws, 0);
    ASSERT_NO_FATAL_FAILURE(Settle(390.0f));
    const CapturedImage far = ExpectFrame("camera_ridge_zoom_out");
    EXPECT_NE(near.bytes, far.bytes);

    // Shooting south over the ridge from north of the yard.
    Game::Kv::CCameraCutController cuts;
    cuts.StartShot(CMatVector3(100.0f, 130.0f, 320.0f), CMatVector3(100.0f, 130.0f, 215.0f));
    cuts.Update(camera, 0.0f);
    cuts.Update(camera, 2.0f);
    ASSERT_TRUE(cuts.IsShotActive());
    EXPECT_EQ(camera.GetCamera().fieldOfView, camera.rendered.fieldOfView);
    const CapturedImage shot = ExpectFrame("camera_shot_two_seconds");
    EXPECT_NE(shot.bytes, far.bytes);
}

}  // namespace
