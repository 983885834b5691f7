// The plan-mode previews over the yard, handed to the game system's world
// view as its items and drawn by its Render in their own passes on the
// OpenGL back end (llvmpipe), every draw into the frame repeated in the
// reference renderer: the route markers at two moments of their pulse, and
// the aiming band beside a character's sight fan. The world view draws into
// the back buffer, which has the frame's size only on a window: xvfb-run
// starts an X server for this program.
#include "tests/game/gl/SystemFrameFixture.h"

#include "game/Previews.h"
#include "tools/d3dx/ToolImageFiles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace systemframe;

// High above the pool's south edge, looking down over it to the north.
class CPreviewCamera : public Game::CCamera {
public:
    CPreviewCamera() { fieldOfView = 0.9f; }
    void WriteView(CMatMatrix43& view) const override
    {
        MatMatrix43LookAt(CMatVector3(152.0f, 0.0f, 55.0f), view, CMatVector3(150.0f, 70.0f, 0.0f),
                          CMatVector3(0.0f, 1.0f, 0.0f));
    }
};

// The route atlas: each quarter a frame of its own colours around a
// see-through middle, so that a wrong quarter, a turned quad or an alpha
// test at another reference shows.
std::vector<uint8_t> CursorDds()
{
    tools::d3dx::DdsShape shape;
    shape.width = shape.height = 32;
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const uint32_t quarter = (x / 16) + 2 * (y / 16);
            const uint32_t lx = x % 16, ly = y % 16;
            const uint32_t edge = std::min(std::min(lx, 15 - lx), std::min(ly, 15 - ly));
            // Opaque rim, a half-opaque ring, a clear middle.
            const uint8_t alpha = edge < 3 ? 240 : edge < 5 ? 120 : 30;
            const uint8_t texel[4] = {uint8_t(60 + quarter * 50 + lx * 4), uint8_t(220 - quarter * 40 - ly * 3),
                                      uint8_t(quarter == 1 ? 250 : 90 + lx * 6), alpha};  // B, G, R, A
            shape.data.insert(shape.data.end(), texel, texel + 4);
        }
    }
    return tools::d3dx::DdsFile(shape);
}

// A route of markers from one point to another, each facing along it.
Game::Kv::SRoute Route(const CMatVector3& from, const CMatVector3& to, int markers, const CMatVector3& destination)
{
    Game::Kv::SRoute route;
    const float heading = std::atan2(to.z - from.z, to.x - from.x);
    for (int i = 0; i < markers; ++i) {
        const float t = float(i) / float(markers - 1);
        route.markers.push_back(
            {CMatVector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t),
             heading});
    }
    route.destination = destination;
    return route;
}

class PreviewsYardFrameTest : public SystemFrameFixture {
protected:
    void TearDown() override
    {
        if (system)
            system->items.clear();
        path.reset();
        band.reset();
        fan.reset();
        SystemFrameFixture::TearDown();
    }

    // The yard by day in plan mode, the route atlas among its textures.
    void Enter()
    {
        ASSERT_NO_FATAL_FAILURE(Build(camera));
        TestWriteDiskFile(folder + "textures/path_cursor.dds", CursorDds());
        ASSERT_NO_FATAL_FAILURE(Load(false));
        system->GetWorldView()->SetPlanMode(true);
    }

    // A frame not compared, to set beside a compared one.
    CapturedImage Unchecked()
    {
        d3d::test::ReferenceRenderer unused = Reference();
        gltest::DrawMirror ignored(unused);
        return Frame(ignored);
    }

    CPreviewCamera camera;
    std::unique_ptr<Game::Kv::CPlayerPathPreview> path;
    std::unique_ptr<Game::Kv::CPlayerAimingPreview> band;
    std::unique_ptr<Game::Kv::CPlayerSightPreview> fan;
};

// West of the pool, on the bare ground: markers that pulse out of phase and
// the destination quad that grows and shrinks with the time.
PICTURE_CHECK_VERTEX_F(PreviewsYardFrameTest, TheRouteMarkersAtTwoMomentsOfTheirPulseInThePlanModePass)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(Enter());
    path = std::make_unique<Game::Kv::CPlayerPathPreview>();
    path->visible = 1;
    path->colour = {0.9f, 0.7f, 0.3f};
    const CMatVector3 first(132.0f, 0.0f, 38.0f), last(144.0f, 0.0f, 66.0f), destination(146.0f, 0.0f, 72.0f);
    const Game::Kv::SRoute route = Route(first, last, 6, destination);
    system->items = {path.get()};

    path->SetTime(0.0f);
    path->SetRoute(route);
    const CapturedImage early = ExpectFrame("previews_route_early");
    EXPECT_GT(frameDraws, 0);
    // A quarter turn of the pulse later.
    path->SetTime(0.2617994f);
    path->SetRoute(route);
    const CapturedImage late = ExpectFrame("previews_route_late");

    system->items.clear();
    const CapturedImage bare = Unchecked();
    for (const Game::Kv::SRouteMarker& marker : route.markers) {
        const CMatVector3 lifted(marker.position.x, marker.position.y + 4.0f, marker.position.z);
        EXPECT_GT(ChangedAround(early, bare, lifted, 6), 20) << "a marker at " << marker.position.x;
    }
    // Each marker's colour, and the destination's size, move with the pulse.
    int pulsed = 0;
    for (const Game::Kv::SRouteMarker& marker : route.markers) {
        const CMatVector3 lifted(marker.position.x, marker.position.y + 4.0f, marker.position.z);
        pulsed += ChangedAround(early, late, lifted, 6) > 10 ? 1 : 0;
    }
    EXPECT_GE(pulsed, 4);
    EXPECT_GT(ChangedAround(early, late, CMatVector3(destination.x, 2.0f, destination.z), 12), 10) << "the destination";
    // The ground far from the route is the yard's alone.
    EXPECT_EQ(ChangedAround(early, bare, CMatVector3(165.0f, 0.0f, 30.0f), 8), 0);
    EXPECT_EQ(ChangedAround(early, late, CMatVector3(165.0f, 0.0f, 30.0f), 8), 0);
}

// The aiming band from a shooter to its target and the sight fan of a
// character, both in the plan-mode pass.
PICTURE_CHECK_VERTEX_F(PreviewsYardFrameTest, TheAimingBandAndTheSightFanOverTheYard)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(Enter());
    band = std::make_unique<Game::Kv::CPlayerAimingPreview>(1.2f);
    band->visible = 1;
    const CMatVector3 shooter(134.0f, 1.0f, 40.0f), target(160.0f, 2.5f, 70.0f);
    band->SetLine(shooter, target);
    band->SetColour(0, 0.9f, 0.2f, 0.1f, 0.5f);
    band->SetColour(1, 1.0f, 0.8f, 0.2f, 0.95f);
    fan = std::make_unique<Game::Kv::CPlayerSightPreview>();
    const CMatVector3 eye(140.0f, 1.5f, 62.0f);
    // Facing south-east over the pool, 70 degrees open.
    fan->SetSight(eye, -0.6f, 24.0f, 35.0f);
    system->items = {band.get(), fan.get()};

    const CapturedImage image = ExpectFrame("previews_band_and_fan");
    EXPECT_GT(frameDraws, 0);

    system->items.clear();
    const CapturedImage bare = Unchecked();
    EXPECT_GT(ChangedAround(image, bare, CMatVector3(147.0f, 1.75f, 55.0f), 4), 30) << "the band's middle";
    // Ahead of the character along its heading, well inside the fan.
    const CMatVector3 ahead(eye.x + 14.0f * std::cos(-0.6f), eye.y, eye.z + 14.0f * std::sin(-0.6f));
    EXPECT_GT(ChangedAround(image, bare, ahead, 4), 30) << "the fan";
    // Behind the character the fan leaves the yard as it was.
    EXPECT_EQ(ChangedAround(image, bare, CMatVector3(eye.x - 6.0f, eye.y, eye.z + 8.0f), 4), 0);
}

}  // namespace
