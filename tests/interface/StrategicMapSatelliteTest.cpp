// The satellite map's camera, mouse and route planning, driven through the
// game desktop with scripted input on the demo data set's world.
#include "tests/interface/StrategicMapTestSupport.h"

#include "base/BaseFormat.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "game/KvSystem.h"
#include "game/WorldView.h"
#include "tests/interface/MiniMapTestSupport.h"

#include <filesystem>

#include <cmath>

using namespace Client::Interface;
using namespace smtest;

namespace {

// Drives the satellite map view through the game desktop and checks the camera, the mouse
// handling, the tile quads, the travel label and the tool tips. A test makes its view with
// MakeView, sets a target centre or zoom, and calls Settle before it reads pixel positions,
// because the target changes at once while the shown camera follows over several frames. Input is
// written into the scripted input object and takes effect at the next Step, so a press, a drag and
// a release each need a Step of their own. The route tests share a fixture that adds a started
// campaign, a selected squad and a destination on open ground.
constexpr SUIRect kMapRect{0, 0, 1280, 720};
// Indices into the scripted input's keyDown table, which keeps a key held until the test clears
// it.
constexpr uint32_t kLeftCtrl = 73, kLeftAlt = 75, kLeftShift = 77;

TEST_F(StrategicMapTest, TheTargetCentreStaysWithinTheBoundsAndTheZoomWithinItsRange)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    // Only x is out of bounds here: 3000 is cut to 2880, while -100 passes unchanged, so the
    // allowed area reaches past the map's zero edge.
    map.SetCentre(CMatVector2(3000.0f, -100.0f));
    EXPECT_FLOAT_EQ(map.targetCentre.x, 2880.0f);
    EXPECT_FLOAT_EQ(map.targetCentre.y, -100.0f);
    EXPECT_FLOAT_EQ(map.targetZoom, 1.0f);
    // Narrowing the range moves a target zoom that is already set: 1.0 becomes 35.0 without
    // another SetZoom.
    map.SetZoomRange(35.0f, 35.1f);
    EXPECT_FLOAT_EQ(map.targetZoom, 35.0f) << "raised to the minimum";
    map.SetZoom(80.0f);
    EXPECT_FLOAT_EQ(map.targetZoom, 35.1f);
    // The third vector becomes the new target centre. The old x of 2880 would still lie inside
    // 1000 plus or minus 2880, so clamping alone would not have moved it to 1000.
    map.SetBounds(CMatVector2(2880.0f, 2880.0f), CMatVector2(200.0f, 200.0f), CMatVector2(1000.0f, 1200.0f));
    EXPECT_FLOAT_EQ(map.targetCentre.x, 1000.0f);
    // The first vector of SetBounds is the reach to either side of the middle, so x stops at 1000
    // - 2880 = -1880 and y at 1200 + 2880 = 4080.
    map.SetCentre(CMatVector2(-5000.0f, 9000.0f));
    EXPECT_FLOAT_EQ(map.targetCentre.x, 1000.0f - 2880.0f);
    EXPECT_FLOAT_EQ(map.targetCentre.y, 1200.0f + 2880.0f);
}

TEST_F(StrategicMapTest, TheCentreIsDrawnAtTheWindowsMiddleAndTheMouseMapsBack)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    map.SetZoom(2.0f);
    map.SetCentre(CMatVector2(1000.0f, 1700.0f));
    Settle();
    EXPECT_FLOAT_EQ(map.size, 720.0f) << "the window's height";
    // Truncated toward zero: a hair left of the middle may give 639.
    const SUIPoint middle = map.WorldToWindow(CMatVector2(1000.0f, 1700.0f));
    EXPECT_NEAR(middle.x, 640, 1);
    EXPECT_EQ(middle.y, 360);
    // 2880 units over 720 pixels at zoom 2: two units a pixel.
    const SUIPoint right = map.WorldToWindow(CMatVector2(1200.0f, 1600.0f));
    EXPECT_NEAR(right.x, 740, 1);
    EXPECT_EQ(right.y, 310);
    // The inverse mapping has to agree with the forward one: 100 pixels right of the middle is 200
    // units, 50 pixels up is 100 units less in y.
    const CMatVector2 back = map.WindowToWorld(740, 310);
    EXPECT_NEAR(back.x, 1200.0f, 0.01f);
    EXPECT_NEAR(back.y, 1600.0f, 0.01f);
}

TEST_F(StrategicMapTest, APointFarOffTheMapIsClampedBeforeItIsNarrowed)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    map.SetZoom(5.0f);
    Settle();
    // At zoom 5 a pixel is 2880 / (720 * 5) = 0.8 units, so 1e9 units is about 1.25e9 pixels. The
    // window point is 16 bits wide, and narrowing such a value unclamped could wrap it to a place
    // on the screen; the clamp to 15000 keeps its sign and keeps it far outside.
    const struct {
        CMatVector2 point;
        int16_t x, y;
    } cases[] = {{{1.0e9f, -1.0e9f}, 15000, -15000}, {{-4.0e7f, 3.0e8f}, -15000, 15000}};
    for (const auto& c : cases) {
        const SUIPoint p = map.WorldToWindow(c.point);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST_F(StrategicMapTest, APressPansOnlyPastFivePixelsAndThenFollowsTheMouse)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    map.SetZoom(2.25f);
    map.SetCentre(CMatVector2(1440.0f, 1440.0f));
    Settle();
    // A frame with the button up comes first, so that the next one sees a fresh press at 640, 360.
    input->Pointer(640, 360);
    Step();
    input->Pointer(640, 360, true);
    Step();
    // Exactly five pixels away: no pan.
    input->Pointer(643, 364, true);
    // The motion is scripted separately from the position and has to be set to match it. The
    // offset 3, 4 has length 5, and the limit itself does not count as a drag.
    input->motionX = 3;
    input->motionY = 4;
    Step();
    EXPECT_EQ(map.panning, 0);
    EXPECT_FLOAT_EQ(map.targetCentre.x, 1440.0f);
    // 5.1 pixels: the pan starts, the centre moves from the next frame on.
    input->Pointer(645, 361, true);
    // This frame's own motion is only about 3.6 pixels long. The pan starts all the same, because
    // the distance counts from the press: 5, 1 from 640, 360.
    input->motionX = 2;
    input->motionY = -3;
    Step();
    EXPECT_EQ(map.panning, 1);
    EXPECT_FLOAT_EQ(map.targetCentre.x, 1440.0f);
    EXPECT_EQ(map.cursorShape, CStrategicMapSatellite::kCursorPan);
    input->Pointer(655, 357, true);
    input->motionX = 10;
    input->motionY = -4;
    Step();
    // World units per pixel of mouse motion, here 2.88. The divisor 1.5 is the square root of the
    // zoom 2.25, so this is not the 2880 / (720 * 2.25) scale of the drawn map. Ten pixels right
    // move the centre by 28.8 to 1468.8, four pixels up by -11.52 to 1428.48.
    const float unit = 2880.0f * 0.0015f / 1.5f;
    EXPECT_NEAR(map.targetCentre.x, 1440.0f + 10.0f * unit, 1e-3f);
    EXPECT_NEAR(map.targetCentre.y, 1440.0f - 4.0f * unit, 1e-3f);
    // Released: the pan ends.
    input->Pointer(655, 357, false);
    input->motionX = input->motionY = 0;
    Step();
    EXPECT_EQ(map.panning, 0);
    EXPECT_EQ(map.cursorShape, CStrategicMapSatellite::kCursorMap);
}

TEST_F(StrategicMapTest, CtrlAndAnUpwardMouseZoomInWhileTheShownZoomFollowsWithoutOvershoot)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    map.SetZoom(1.5f);
    Settle();
    input->Pointer(640, 360);
    Step();
    input->keyDown[kLeftCtrl] = true;
    input->motionY = -10;
    Step();
    EXPECT_EQ(map.zoomDragging, 1);
    EXPECT_FLOAT_EQ(map.targetZoom, 1.5f) << "the first frame only starts the drag";
    // The loop needs the previous target, since each frame adds to the target and not to the shown
    // zoom.
    float last = map.targetZoom;
    for (int frame = 0; frame < 8; ++frame) {
        // Read before Step, because the frame's increment is 5% of the zoom shown when it begins.
        // The first pass adds 0.075 to 1.5. Eight such steps stay below 1.5 * 1.05^8, about 2.2,
        // so the limit of 5 is not reached.
        const float shown = map.zoom;
        Step();
        EXPECT_GT(map.targetZoom, last) << "frame " << frame;
        EXPECT_NEAR(map.targetZoom, std::min(shown * 0.05f + last, 5.0f), 1e-5f);
        // The shown zoom grows in each frame but may at most reach the target, never pass it.
        EXPECT_LE(map.zoom, map.targetZoom) << "frame " << frame;
        EXPECT_GT(map.zoom, shown);
        last = map.targetZoom;
    }
    EXPECT_EQ(map.cursorShape, CStrategicMapSatellite::kCursorZoom);
    EXPECT_EQ(map.cursorBusy, 1);
    input->keyDown[kLeftCtrl] = false;
    input->motionY = 0;
    Step();
    EXPECT_EQ(map.zoomDragging, 0);

    // The wheel: 0.3 of the shown zoom a notch.
    const float shown = map.zoom, target = map.targetZoom;
    // A negative notch zooms out. The step is taken from the shown zoom but subtracted from the
    // target, which may still be ahead of it.
    input->wheel = -1;
    Step();
    input->wheel = 0;
    EXPECT_NEAR(map.targetZoom, target - 0.3f * shown, 1e-5f);
}

TEST_F(StrategicMapTest, AltHeldTogglesThePathModeOnceAndShiftSetsTheAppendFlag)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    input->Pointer(640, 360);
    input->keyDown[kLeftAlt] = true;
    for (int frame = 0; frame < 3; ++frame)
        Step();
    EXPECT_EQ(map.pathMode, 1);
    // The release needs a frame of its own; without it the second press would look like the first
    // one still being held.
    input->keyDown[kLeftAlt] = false;
    Step();
    input->keyDown[kLeftAlt] = true;
    Step();
    EXPECT_EQ(map.pathMode, 0);
    input->keyDown[kLeftAlt] = false;
    // Unlike Alt, Shift does not toggle: the flag is set while the key is down and cleared in the
    // frame after its release.
    input->keyDown[kLeftShift] = true;
    Step();
    EXPECT_EQ(map.appendFlag, 1);
    input->keyDown[kLeftShift] = false;
    Step();
    EXPECT_EQ(map.appendFlag, 0);
}

// A selected squad and the pointer at a place the squad's route reaches in
// a chosen time.
class StrategicMapRouteTest : public StrategicMapTest {
protected:
    // The order matters: the campaign creates the squads, the view must be settled before pixels
    // are turned into world units, and the squad must be selected before the pointer can plan a
    // route for it. At zoom 1.5 a pixel is 2880 / (720 * 1.5), about 2.67 units, so the
    // destination lies some 400 units right of and 267 below the squad. The tests reuse these
    // pixels and must therefore leave the camera where it is.
    void SetUp() override
    {
        StrategicMapTest::SetUp();
        StartCampaign();
        map = &MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
        squad = World()->GetTroopManager().GetPlayerSquads().front().get();
        ASSERT_EQ(squad->GetMemberCount(), 4);
        map->SetZoom(1.5f);
        map->SetCentre(squad->GetPosition());
        Settle();
        // Parks the pointer in a corner, away from the squad, which is drawn near the middle of
        // the window.
        input->Pointer(20, 700);
        Step();
        map->SelectObjectById(squad->GetId());
        ASSERT_EQ(map->selected, squad);
        // 150 pixels right of and 100 below the squad: ground, no marker.
        const SUIPoint at = map->WorldToWindow(squad->GetPosition());
        pointerX = at.x + 150;
        pointerY = at.y + 100;
        target = map->WindowToWorld(pointerX, pointerY);
    }

    // The squad's speed set so that the straight leg there takes the minutes.
    void TakeMinutes(double minutes)
    {
        // Travel time is inversely proportional to speed, so one estimate at a known speed gives
        // the leg's cost, and cost / (60 * minutes) is the speed that takes the wanted time. For
        // 135.9 minutes the cost is divided by 8154.
        Logic::Kv::CWorldObjectSquad::Leg leg;
        ASSERT_TRUE(squad->PlanLeg(leg, target, 0, false));
        // A power of two, so that multiplying the estimate by it again brings in no rounding of
        // its own.
        const float slow = std::ldexp(1.0f, -20);
        squad->SetSpeed(slow);
        const double cost = double(squad->EstimateTravelMinutes(leg)) * 60.0 * double(slow);
        squad->SetSpeed(float(cost / (60.0 * minutes)));
    }

    std::u16string Help(uint32_t id) const { return desktop->GetText(CDesktop::kHelpText, id); }

    // Neither pointer is owned here: the view comes from MakeView, and the squad belongs to the
    // world's troop manager.
    CStrategicMapSatellite* map = nullptr;
    Logic::Kv::CWorldObjectPlayerSquad* squad = nullptr;
    // The same destination twice: in window pixels for the scripted pointer, and below in world
    // units for planning and for comparing route ends.
    int32_t pointerX = 0, pointerY = 0;
    CMatVector2 target;
};

TEST_F(StrategicMapRouteTest, TheTravelLabelGivesHoursAndTwoDigitMinutes)
{
    // Minutes are cut off, not rounded: 135.9 gives 2h 15m and 59.5 stays 0h 59m instead of
    // becoming a full hour. 61.0 shows the leading zero, and with Shift held the label starts with
    // the other help text, 96.
    const struct {
        double minutes;
        bool shift;
        uint32_t help;
        const char16_t* time;
    } cases[] = {{135.9, false, 95, u" (2h 15m)"}, {59.5, false, 95, u" (0h 59m)"}, {61.0, true, 96, u" (1h 01m)"}};
    for (const auto& c : cases) {
        TakeMinutes(c.minutes);
        input->keyDown[kLeftShift] = c.shift;
        input->Pointer(pointerX, pointerY);
        // Cleared before the frame, so that the last tip can only come from this case.
        recorder->tips.clear();
        Step();
        ASSERT_FALSE(recorder->tips.empty());
        EXPECT_EQ(recorder->tips.back(), Help(c.help) + c.time) << c.minutes;
        EXPECT_TRUE(map->GetRoutePreview()->IsVisible());
        EXPECT_FALSE(map->GetRoutePreview()->dots.empty());
    }
    EXPECT_TRUE(squad->GetRoute().empty()) << "nothing ordered without a right click";
}

TEST_F(StrategicMapRouteTest, ARightClickReplacesTheRouteAndWithShiftAppendsALeg)
{
    input->Pointer(pointerX, pointerY);
    Step();
    // The fourth argument is the right button. The frames with the button up, before and after,
    // make each click a new press.
    input->Pointer(pointerX, pointerY, false, true);
    Step();
    ASSERT_EQ(squad->GetRoute().size(), 1u);
    EXPECT_NEAR(squad->GetRouteEnd().x, target.x, 1.0f);
    input->Pointer(pointerX, pointerY);
    Step();
    // A second right click elsewhere without Shift: still one leg.
    input->Pointer(pointerX - 60, pointerY + 40, false, true);
    Step();
    ASSERT_EQ(squad->GetRoute().size(), 1u);
    // The pixel can be converted after the click because the camera has not moved since.
    const CMatVector2 second = map->WindowToWorld(pointerX - 60, pointerY + 40);
    EXPECT_NEAR(squad->GetRouteEnd().x, second.x, 1.0f);
    input->Pointer(pointerX - 60, pointerY + 40);
    Step();
    // With Shift the new leg starts where the route ends.
    input->keyDown[kLeftShift] = true;
    input->Pointer(pointerX + 40, pointerY + 60, false, true);
    Step();
    ASSERT_EQ(squad->GetRoute().size(), 2u);
    // The first point of the second leg is the end of the first, not the squad's own position.
    EXPECT_NEAR(squad->GetRoute()[1].front().x, second.x, 1.0f);
}

TEST_F(StrategicMapTest, TilesOf270PixelsAtZoom1Point5AreClippedToTheWindow)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    map.SetZoom(1.5f);
    map.SetCentre(CMatVector2(300.0f, 1440.0f));
    Settle();
    std::vector<CStrategicMapSatellite::SMapQuad> quads;
    map.CollectMapQuads(quads);
    ASSERT_FALSE(quads.empty());
    // The map is four tiles wide: 720 * 1.5 / 4 = 270 pixels a tile. A tile's texture is 512
    // texels wide, so k is about 1.9 texels per pixel.
    const float tile = 270.0f;
    const float k = 512.0f / tile;
    // The grid's origin: the map's left edge lies right of the window's.
    const float x0 = (map.viewOffset.x * 1.5f + 0.5f) * 720.0f - 2.0f * tile;
    // With the centre at y 1440 the map's middle is at pixel 360 and its top edge 540 pixels
    // higher, so y0 is -180. The top row thus loses 180 pixels, and its source starts at 180 * 512
    // / 270, rounded to 341.
    const float y0 = (map.viewOffset.y * 1.5f + 0.5f) * 720.0f - 2.0f * tile;
    ASSERT_GT(x0, 0.0f);
    ASSERT_LT(y0, 0.0f);
    for (const auto& quad : quads) {
        EXPECT_GE(quad.left, 0.0f);
        EXPECT_LE(quad.right, 1280.0f);
        EXPECT_GE(quad.top, 0.0f);
        EXPECT_LE(quad.bottom, 720.0f);
        const float tileTop = y0 + std::floor((quad.top - y0) / tile) * tile;
        // The small addition keeps a quad that starts on a tile's edge from falling into the tile
        // before it when the float lands a hair short.
        const float tileLeft = x0 + std::floor((quad.left - x0 + 0.001f) / tile) * tile;
        EXPECT_EQ(quad.source.left, MatRoundHalfUp((quad.left - tileLeft) * k));
        EXPECT_EQ(quad.source.top, MatRoundHalfUp((quad.top - tileTop) * k));
        // The width in texels is rounded by itself, so source.right is source.left plus that width
        // and not the right edge rounded separately.
        EXPECT_EQ(quad.source.right - quad.source.left, MatRoundHalfUp((quad.right - quad.left) * k));
        EXPECT_LE(quad.right - quad.left, tile);
    }
    // The top row is clipped: its texels start below the tile's top.
    EXPECT_EQ(quads.front().source.top, MatRoundHalfUp((0.0f - y0) * k));
    EXPECT_GT(quads.front().source.top, 0);
}

TEST_F(StrategicMapTest, BelowZoomFourOverSizeNoTileIsDrawn)
{
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    // SetZoom clamps to the range, so the minimum has to be lowered first. At 720 pixels the limit
    // is 4 / 720, about 0.0056. At 0.004 the whole map is 2.88 pixels wide and a tile 0.72, less
    // than one pixel.
    map.SetZoomRange(0.001f, 5.0f);
    map.SetZoom(0.004f);
    Settle();
    std::vector<CStrategicMapSatellite::SMapQuad> quads;
    map.CollectMapQuads(quads);
    EXPECT_TRUE(quads.empty());
    Step();  // drawing a frame at this zoom divides by nothing
}

TEST_F(StrategicMapTest, RoundHalfUpAndTheBattleMarkersSize)
{
    // Positive halves go up and whole numbers stay as they are. Below zero the function is no
    // mirror image: any fraction in the table goes to the lower integer, so -2.4 gives -3 just as
    // -2.5 does.
    const struct {
        float x;
        int32_t rounded;
    } cases[] = {{2.5f, 3}, {2.49f, 2}, {2.0f, 2}, {-2.5f, -3}, {-2.4f, -3}, {-2.0f, -2}, {0.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MatRoundHalfUp(c.x), c.rounded) << c.x;

    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    map.SetZoom(1.5f);
    Settle();
    EXPECT_EQ(map.BattleMarkerSize(), 128);
    map.SetZoom(2.0f);
    Settle();
    // The marker grows more slowly than the map: a third more zoom makes it only about a sixth
    // larger.
    EXPECT_EQ(map.BattleMarkerSize(), 149);
}

// On the strategic map no level runs: the minimap's view lines have no
// camera to show, though the game's world view and its camera stand.
TEST_F(StrategicMapTest, WithoutARunningLevelTheViewLinesAreNotDrawn)
{
    StartCampaign();
    CStrategicMapSatellite& map = MakeView(SUIRect{0, 836, 262, 1024}, 0xC7C);
    // These checks rule out other reasons for an empty result: the option is on, and the world
    // view and its camera exist, so only the absent level can keep the lines away.
    ASSERT_NE(map.config & CStrategicMapSatellite::kViewLines, 0u);
    ASSERT_EQ(game->GetKvLogicSystem()->GetLevelInstance(), nullptr);
    ASSERT_NE(game->GetWorldView(), nullptr);
    ASSERT_NE(game->GetWorldView()->GetView(), nullptr);
    Step();
    Settle();
    CUIDisplay& display = desktop->Display();
    display.BeginFrame();
    display.SetLayer(0);
    desktop->DrawTree(display, 0);
    display.ClearBatches();
    EXPECT_TRUE(minimaptest::Lines(display).empty());
}

TEST_F(StrategicMapTest, OffScreenTheSquareTargetsMiddleIsTheWindow)
{
    CStrategicMapSatellite& map = MakeView(SUIRect{0, 836, 262, 1024}, 0xC7C);
    // This window is 262 wide and 188 high, and the view's size is the width here, where the 1280
    // by 720 map uses the height.
    EXPECT_FLOAT_EQ(map.size, 262.0f);
    map.SetZoomRange(12.25f, 42.0f);
    map.SetBounds(CMatVector2(2880.0f, 2880.0f), CMatVector2(200.0f, 160.0f), CMatVector2(1100.0f, 1180.0f));
    Settle();
    const SUIPoint centre = map.WorldToWindow(CMatVector2(1100.0f, 1180.0f));
    EXPECT_EQ(centre.x, 131);
    EXPECT_EQ(centre.y, 94);
    // The last argument asks for pixels of the square target instead of the window. The middle is
    // then 131 in both directions, while in the window y is 188 / 2 = 94.
    const SUIPoint inTarget = map.WorldToWindow(CMatVector2(1100.0f, 1180.0f), false, true);
    EXPECT_EQ(inTarget.x, 131);
    EXPECT_EQ(inTarget.y, 131);
    // Outside a frame the view cannot begin: the target is made but shows nothing yet.
    std::vector<CStrategicMapSatellite::SMapQuad> quads;
    map.RenderOffscreen();
    ASSERT_NE(map.GetRenderTarget(), nullptr);
    map.CollectMapQuads(quads);
    ASSERT_FALSE(quads.empty());
    EXPECT_NE(quads[0].texture, map.GetRenderTarget());
    CDspMain* display = DspEngine().display;
    // The off-screen pass works only inside a display frame, so one is opened just for it.
    ASSERT_TRUE(display->BeginFrame());
    map.RenderOffscreen();
    display->EndFrame();
    EXPECT_EQ(map.GetRenderTarget()->GetWidth(), 262u);
    EXPECT_EQ(map.GetRenderTarget()->GetHeight(), 262u);
    // The list is refilled, not appended to: it held tile quads before, and now the single quad of
    // the finished target.
    map.CollectMapQuads(quads);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, map.GetRenderTarget());
    EXPECT_EQ(quads[0].source.left, 0);
    // The window shows the middle strip of the square: (262 - 188) / 2 = 37 rows are left out
    // above, and 37 + 188 = 225 is the bottom.
    EXPECT_EQ(quads[0].source.top, 37);
    EXPECT_EQ(quads[0].source.right, 262);
    EXPECT_EQ(quads[0].source.bottom, 225);
    // A pass that cannot begin keeps the picture the target has.
    map.RenderOffscreen();
    map.CollectMapQuads(quads);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].texture, map.GetRenderTarget());
}

}  // namespace

namespace {

TEST_F(StrategicMapTest, AMissingTileIsDrawnWithTheFallbackAndLoggedOnce)
{
    const std::string tile = dataFolder + "textures/interface/wmap1_2.dds";
    const std::string aside = tile + ".aside";
    // The tile is missing only while MakeView loads the textures. It is put back before the first
    // check, so that a failing check cannot leave the shared data set without it.
    std::filesystem::rename(tile, aside);
    dtest::LogLines().clear();
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    std::filesystem::rename(aside, tile);
    int lines = 0;
    for (const std::string& line : dtest::LogLines())
        lines += line.find("wmap1_2.dds") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
    // Together with the count above: the one line about the tile is the only thing logged.
    EXPECT_EQ(dtest::LogLines().size(), 1u);
    // Zoomed out so that the whole map shows: all 16 tiles are drawn.
    map.SetZoom(1.5f);
    // The map is 1080 pixels square here and its rows start at -180, 90, 360 and 630. The outer
    // rows are cut by the 720 pixel window but still partly visible, so none of the 16 tiles drops
    // out.
    map.SetCentre(CMatVector2(1440.0f, 1440.0f));
    Settle();
    std::vector<CStrategicMapSatellite::SMapQuad> quads;
    map.CollectMapQuads(quads);
    EXPECT_EQ(quads.size(), 16u);
    // Tile c, r sits at r * 4 + c: only wmap1_2 is the fallback.
    CDspTextures* textures = DspTextures();
    ASSERT_NE(textures, nullptr);
    for (uint32_t i = 0; i < 16; ++i) {
        ASSERT_NE(map.GetTile(i), nullptr);
        // Column 1, row 2 gives index 9. The others must not be fallbacks, so one missing file
        // does not affect its neighbours.
        EXPECT_EQ(textures->IsFallback(map.GetTile(i)->GetId()), i == 2 * 4 + 1) << "tile " << i;
    }
    // Draws a whole frame with the fallback tile in place.
    Step();
}

}  // namespace

namespace {

TEST_F(StrategicMapTest, TheToolTipNamesTheRegionUnderThePointer)
{
    StartCampaign();
    CStrategicMapSatellite& map = MakeView(kMapRect, CStrategicMapSatellite::kStrategicMapBits);
    map.SetZoom(1.5f);
    map.SetCentre(CMatVector2(320.0f, 2000.0f));
    Settle();
    // The markers made by the first frame lie over the whole view until it lays them out.
    Step();
    // All three points lie on one horizontal line, so only x decides the text. The last one, at
    // -150, is left of the map's edge and still has a text of its own.
    const struct {
        CMatVector2 at;
        uint32_t text;
    } cases[] = {{{320.0f, 2100.0f}, 442}, {{700.0f, 2100.0f}, 441}, {{-150.0f, 2100.0f}, 440}};
    for (const auto& c : cases) {
        const SUIPoint p = map.WorldToWindow(c.at);
        input->Pointer(p.x, p.y);
        recorder->tips.clear();
        Step();
        ASSERT_FALSE(recorder->tips.empty());
        EXPECT_EQ(recorder->tips.back(), desktop->GetText(CDesktop::kMainText, c.text)) << c.at.x;
    }
}

}  // namespace
