// The campaign's first level "demo01.lvl" of the demo set, loaded by the
// game system by night and drawn by its Render on the OpenGL back end
// (llvmpipe): every draw into the frame repeated in the reference renderer.
#include "tests/game/gl/SystemFrameFixture.h"

#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataContent.h"

namespace {

using namespace systemframe;
namespace Campaign = Tools::Demo::Campaign;

// Down the road from the west edge, the house and the lamp ahead.
class CRoadCamera : public Game::CCamera {
public:
    CRoadCamera() { fieldOfView = 1.1f; }
    void WriteView(CMatMatrix43& view) const override
    {
        MatMatrix43LookAt(CMatVector3(115.0f, 2.0f, 110.0f), view, CMatVector3(100.0f, 28.0f, 55.0f),
                          CMatVector3(0.0f, 1.0f, 0.0f));
    }
};

class CampaignLevelFrameTest : public SystemFrameFixture {
protected:
    CRoadCamera camera;
};

PICTURE_CHECK_LIGHT_F(CampaignLevelFrameTest, Demo01ByNightDrawsLikeTheReference)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    Tools::Demo::CDemoSet set;
    Tools::Demo::AddStartupFiles(set);
    ASSERT_FALSE(set.Failed()) << set.Error();
    ASSERT_NO_FATAL_FAILURE(Build(camera, Yard::LevelBytes(2), false, &set));
    ASSERT_NO_FATAL_FAILURE(Load(true, Campaign::kLevelFile));
    const CapturedImage night = ExpectFrame("system_demo01_night");
    EXPECT_GT(frameDraws, 0);
    // The roof's tiles over the house's middle, red over green and blue.
    const std::array<uint8_t, 3> roof = ColourAt(night, CMatVector3(120.0f, 5.6f, 118.0f));
    EXPECT_GT(int(roof[2]), int(roof[1])) << "red over green";
    EXPECT_GT(int(roof[2]), int(roof[0])) << "red over blue";
}

}  // namespace
