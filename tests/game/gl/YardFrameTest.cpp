// The yard entered through the game's own system with the real rules,
// physics and visual system, drawn by its Render on the OpenGL back end
// (llvmpipe): the rules' characters standing in their idle animations,
// highlighted in plan mode, and out of it with their shadows, every draw
// into the frame repeated in the reference renderer; and a guarding
// mercenary's sight cone in plan mode. The world view draws into the back
// buffer, which has the frame's size only on a window: xvfb-run starts an X
// server for this program.
#include "tests/game/gl/SystemFrameFixture.h"

#include "game/Combat.h"
#include "game/MouseControl.h"
#include "game/Previews.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "tests/game/CameraTestSupport.h"
#include "game/Player.h"
#include "game/SightCones.h"
#include "game/WorldView.h"
#include "materials/MtlMaterialCallbacks.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/ToolWorldFiles.h"
#include "tools/game/ToolCharacterSet.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplay.h"
#include "ui/UITemplates.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace systemframe;

// The game's own system drawn through the test's camera instead of the
// strategy camera, which only moves by the player's input.
class CAimedSystem : public Game::Kv::CSystem {
public:
    using Game::Kv::CSystem::CSystem;
    Game::CCamera& GetCamera() override { return camera; }
    systemtest::CYardCamera camera;
};

class YardFrameTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        // The yard is drawn on the OpenGL device made on the window instead.
        systemtest::StopWindowlessDisplay(display);
        // The ground's own textures, which the windowless tests leave out.
        for (const auto& [name, bytes] : ToolYardVisual::TerrainTextures())
            Write("textures/" + name, bytes);
        // The characters dressed in the set's body parts, as the game's own
        // data dresses them.
        Write("configs/characters.txt", systemtest::Bytes(Tools::DressCharacters(ToolWorldCharacterText())));
    }
    void TearDown() override
    {
        // The game goes before the device it drew with.
        game.reset();
        rules = nullptr;
        if (frame_.display != nullptr)
            frame_.display->RemoveMaterialCallbacks(&family);
        frame_.Release();
        shown.reset();
        gltest::ClearSceneEngine();
        KvYardSystemTest::TearDown();
    }
    std::unique_ptr<Game::Kv::CSystem> MakeGame(Game::Kv::CNetwork* network) override
    {
        return std::make_unique<CAimedSystem>(root, root + "saves/", nullptr, network);
    }
    // The display on a window of the frame's size, on the OpenGL back end
    // with its call log, which the mirror repeats.
    bool MakeWindowDisplay()
    {
        gltest::PrepareSceneEngine();
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        shown = std::make_unique<CFrameWindow>();
        HWND window = shown->Make();
        if (window == nullptr || !frame_.Make(kWidth, kHeight, window))
            return false;
        // The characters' and the models' materials, as the game adds them.
        frame_.display->AddMaterialCallbacks(&family);
        return true;
    }
    Game::CCamera& Camera() { return static_cast<CAimedSystem&>(*game).camera; }
    void Aim(const CMatVector3& eye, const CMatVector3& target)
    {
        static_cast<CAimedSystem&>(*game).camera.fieldOfView = 0.26f;
        MatMatrix43LookAt(target, static_cast<CAimedSystem&>(*game).camera.view, eye, CMatVector3(0.0f, 1.0f, 0.0f));
    }

    // A frame drawn without a reference, so the sight cones' worker gets its
    // drawing time to build in.
    void DrawUnchecked(float dt)
    {
        game->Tick(dt, 100000.0f, ++frame, 0);
        ASSERT_TRUE(frame_.display->BeginFrame());
        game->Render(nullptr, 0);
        ASSERT_TRUE(frame_.display->EndFrame());
    }

    CMtlMaterialCallbacks family;
    gltest::CFrameDisplay frame_;
    std::unique_ptr<CFrameWindow> shown;
    int32_t frame = 0;
    int frameDraws = 0;
    int reflectionDraws = 0;
};

// Seen steeply from above through a long lens from as far as the strategy
// camera's widest zoom: the mannequins stand about 18 units tall in a yard of
// hundreds, and no ground lies behind the eye.
PICTURE_CHECK_VERTEX_F(YardFrameTest, TheYardsCharactersHighlightedInPlanModeAndWithTheirShadowsDrawLikeTheReference)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(StartSilentGame());
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    ASSERT_NE(game->GetCombat(), nullptr);
    Aim(CMatVector3(-4.8f, 328.4f, -126.8f), CMatVector3(110.0f, 0.8f, 72.0f));
    if (!game->GetWorldView()->IsPlanMode())
        game->TogglePlanMode();
    // Standing in their idle animations, the highlighting fed.
    for (int32_t i = 0; i < 10; ++i)
        game->Tick(0.1f, 100000.0f, ++frame, 0);
    const CapturedImage plan = ExpectSystemFrame(*game, frame_, "yard_plan_mode", ++frame, frameDraws, reflectionDraws);
    const int planDraws = frameDraws;
    EXPECT_GT(planDraws, 0);

    // Every character in the frame drew: around its chest the frame is not
    // the bare ground's colour.
    const std::array<uint8_t, 3> ground = ColourAt(*game, plan, CMatVector3(110.0f, 0.5f, 66.0f));
    int shown = 0;
    for (const auto& [id, character] : game->GetCombat()->GetCharacters()) {
        const CMatVector3& at = character->GetPosition();
        const CMatVector3 chest(at.x, at.y + 1.2f * Tools::kWorldUnitsPerMetre, at.z);
        int cx = 0, cy = 0;
        if (!ScreenPoint(*game, chest, cx, cy) || cx < 4 || cy < 4 || cx >= int(kWidth) - 4 || cy >= int(kHeight) - 4)
            continue;
        ++shown;
        EXPECT_NE(character->GetStateFlags() & Game::Kv::CPlayer::kInView, 0u) << id;
        int unlike = 0;
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x) {
                const uint8_t* pixel = plan.Pixel(uint32_t(x), uint32_t(y));
                int apart = 0;
                for (int c = 0; c < 3; ++c)
                    apart += std::abs(int(pixel[c]) - int(ground[size_t(c)]));
                unlike += apart > 30 ? 1 : 0;
            }
        EXPECT_GT(unlike, 4) << "character " << id << " at " << cx << ", " << cy;
    }
    EXPECT_GE(shown, 3) << "the frame shows the yard's characters";

    // Out of plan mode (still paused) the highlighting's pass draws nothing.
    game->OpenMenu();
    game->TogglePlanMode();
    ASSERT_FALSE(game->GetWorldView()->IsPlanMode());
    const CapturedImage plain =
        ExpectSystemFrame(*game, frame_, "yard_out_of_plan_mode", ++frame, frameDraws, reflectionDraws);
    EXPECT_LT(frameDraws, planDraws) << "the plan mode's pass";

    // Each character's shadow darkens the ground beside its feet.
    const int groundSum = int(ground[0]) + int(ground[1]) + int(ground[2]);
    for (const auto& [id, character] : game->GetCombat()->GetCharacters()) {
        int cx = 0, cy = 0;
        if (!ScreenPoint(*game, character->GetPosition(), cx, cy) || cx < 8 || cy < 8 || cx >= int(kWidth) - 8 ||
            cy >= int(kHeight) - 8)
            continue;
        int shaded = 0;
        for (int y = cy - 8; y <= cy + 8; ++y)
            for (int x = cx - 8; x <= cx + 8; ++x) {
                const uint8_t* pixel = plain.Pixel(uint32_t(x), uint32_t(y));
                shaded += int(pixel[0]) + int(pixel[1]) + int(pixel[2]) < groundSum - 60 ? 1 : 0;
            }
        EXPECT_GT(shaded, 10) << "the shadow of character " << id;
    }
}

// In plan mode an own mercenary told to guard shows where it watches: its
// cone lies on the ground ahead of it in the own kind's colour, and goes
// with the order to guard. The other kinds' slot gets another colour, so
// the tint tells the kinds apart.
PICTURE_CHECK_VERTEX_F(YardFrameTest, AGuardingMercenarysConeTintsTheGroundAheadInTheOwnKindsColour)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(StartSilentGame());
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    ASSERT_NE(game->GetCombat(), nullptr);
    ASSERT_NE(game->GetSightCones(), nullptr);
    // Slot 0 a blue-green, doubled to (0x20, 0x90, 0xE0); slot 2 a red.
    game->SetSightConeColours(0x104870, 0x000000, 0x700000, 0x000000);

    // The first own mercenary on show guards; no other mercenary does, and
    // the garrison is roused out of the unaware state whose cones show.
    std::vector<Logic::Kv::CPlayer*> alive;
    rules->GetLevelInstance()->GetCombat().CollectAlivePlayers(alive);
    Logic::Kv::CPlayer* watcher = nullptr;
    for (Logic::Kv::CPlayer* player : alive) {
        if (player->GetFaction() != 0) {
            player->SetAlertLevel(2);
            continue;
        }
        player->SetGuardWhenIdle(false);
        if (watcher == nullptr && game->GetCombat()->GetCharacters().count(player->GetId()) != 0)
            watcher = player;
    }
    ASSERT_NE(watcher, nullptr);
    watcher->SetGuardWhenIdle(true);
    ASSERT_TRUE(game->GetSightCones()->IsConeShownFor(watcher->GetId()));

    Logic::Kv::SSightParameters sight;
    watcher->GetSightParameters(sight, true);
    ASSERT_GT(sight.range, 90.0f);
    CMatVector3 look(sight.lookDirection.x, 0.0f, sight.lookDirection.z);
    ASSERT_GT(look.Length(), 0.5f);
    look = look.GetNormalized();
    const CMatVector3 feet = watcher->GetPosition();
    // On the ground 45 ahead, past the near ground the cone leaves bare, and
    // 20 behind, where no cone reaches; seen from about 150 away so that
    // the ground's depth is fine enough to tell the cone's grazing surface
    // from it.
    const CMatVector3 ahead(feet.x + look.x * 45.0f, feet.y, feet.z + look.z * 45.0f);
    const CMatVector3 behind(feet.x - look.x * 20.0f, feet.y, feet.z - look.z * 20.0f);
    const CMatVector3 centre(feet.x + look.x * 12.0f, feet.y, feet.z + look.z * 12.0f);
    Aim(CMatVector3(centre.x - 40.0f, centre.y + 130.0f, centre.z - 60.0f), centre);
    static_cast<CAimedSystem&>(*game).camera.fieldOfView = 0.7f;
    if (!game->GetWorldView()->IsPlanMode())
        game->TogglePlanMode();

    // The worker builds while frames are drawn; the cone then fades in over
    // its second.
    const auto& batches = game->GetSightCones()->GetBatches();
    for (int32_t i = 0; i < 200 && batches.empty(); ++i) {
        ASSERT_NO_FATAL_FAILURE(DrawUnchecked(0.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(batches.empty()) << "no cone was built";
    for (int32_t i = 0; i < 12; ++i)
        ASSERT_NO_FATAL_FAILURE(DrawUnchecked(0.1f));
    ASSERT_LE(batches.front().fadeTime, 0.0f);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches.front().records.size(), 1u);
    EXPECT_EQ(batches.front().records.front().characterId, watcher->GetId());
    EXPECT_EQ(batches.front().records.front().colourKind, 0);
    const CapturedImage shown = ExpectSystemFrame(*game, frame_, "yard_guarding_cone", ++frame, frameDraws,
                                                  reflectionDraws);

    // Told to stop guarding, the cone goes at the next clear.
    watcher->SetGuardWhenIdle(false);
    game->TogglePlanMode();
    game->TogglePlanMode();
    ASSERT_TRUE(game->GetWorldView()->IsPlanMode());
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_NO_FATAL_FAILURE(DrawUnchecked(0.1f));
    ASSERT_TRUE(batches.empty());
    const CapturedImage bare = ExpectSystemFrame(*game, frame_, "yard_no_cone", ++frame, frameDraws, reflectionDraws);

    // Ahead the ground moves toward the slot 0 colour: blue gains on red
    // (the frame's bytes are blue, green, red); behind it nothing changes.
    const std::array<uint8_t, 3> tinted = ColourAt(*game, shown, ahead), plain = ColourAt(*game, bare, ahead);
    const int blueGain = int(tinted[0]) - int(plain[0]), redGain = int(tinted[2]) - int(plain[2]);
    EXPECT_GT(blueGain - redGain, 6) << "ahead: " << int(plain[0]) << "," << int(plain[1]) << "," << int(plain[2])
                                     << " -> " << int(tinted[0]) << "," << int(tinted[1]) << "," << int(tinted[2]);
    const std::array<uint8_t, 3> back = ColourAt(*game, shown, behind), backBare = ColourAt(*game, bare, behind);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(int(back[c]), int(backBare[c]), 3) << "behind, channel " << c;
}

// The game's overlay pass drawn into an interface desktop of the frame's
// size, and the desktop drawn over the finished frame, as the client does.
class COverlayPass final : public CDspPostRender {
public:
    explicit COverlayPass(Game::Kv::CSystem& game)
        : game_(game), desktop_(SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)}, 64, 64, 16, 8)
    {
    }
    void RenderOverlay(uint32_t width, uint32_t height) override
    {
        desktop_.Display().BeginFrame();
        game_.DrawOverlays(Game::Kv::SFeedbackDrawing{desktop_, templates_, nullptr, word_});
        desktop_.Render(float(width), float(height));
    }

private:
    Game::Kv::CSystem& game_;
    CUIDesktop desktop_;
    CUITemplates templates_;
    const std::u16string word_ = u"Hit";
};

// Two mercenaries selected by their number keys while a drag box is drawn
// round the first: both rings under them and the box's edges over the
// frame. Then the first alone, dragged with the right button: his ring, the
// destination marker at the press point and the arrow turning toward the
// pointer. The mouse control makes all of it from the input, and the rings
// and markers are the size of the men they mark. A box ends the frame's
// input before any order is looked at, and the arrow shows for one man
// only, so the two frames hold what one cannot.
PICTURE_CHECK_VERTEX_F(YardFrameTest, SelectionRingsADragBoxADestinationAndARightDragsArrowDrawLikeTheReference)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    cameratest::SInputScope scope;
    // The markers' effects and their particle texture, as the game's data
    // has them.
    Tools::STemplateFile templates;
    Tools::Demo::AddPresentationTemplates(templates);
    Write("main.vtp", Tools::WriteTemplateFile(templates));
    Tools::Demo::CDemoSet files;
    Tools::Demo::AddPresentationFiles(files);
    ASSERT_FALSE(files.Failed()) << files.Error();
    for (const Tools::Demo::SDemoFile& file : files.Files()) {
        std::string path = file.path;
        std::replace(path.begin(), path.end(), '\\', '/');
        Write(path, file.bytes);
    }
    ASSERT_NO_FATAL_FAILURE(StartSilentGame());
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Game::Kv::CPlayerControlMouse* mouse = game->GetMouseControl();
    ASSERT_NE(mouse, nullptr);
    Logic::Kv::CPlayerSquad* squad = mouse->GetCurrentSquad();
    ASSERT_NE(squad, nullptr);
    ASSERT_GE(squad->members.size(), 2u);
    Logic::Kv::CPlayer& firstPlayer = squad->GetMember(0)->GetPlayer();
    Logic::Kv::CPlayer& secondPlayer = squad->GetMember(1)->GetPlayer();
    const CMatVector3 first = firstPlayer.GetPosition(), second = secondPlayer.GetPosition();
    // Open ground south of the first, pressed there and dragged east.
    const CMatVector3 press(first.x, 0.0f, first.z - 28.0f), pointer(first.x + 20.0f, 0.0f, first.z - 28.0f);
    // Seen steeply from the south-west over the middle of the two men and
    // the drag, so that the men's tall sides take little of the frame.
    const CMatVector3 middle((first.x + second.x + press.x + pointer.x) * 0.25f, first.y,
                             (first.z + second.z + press.z + pointer.z) * 0.25f + 3.0f);
    Aim(CMatVector3(middle.x - 15.0f, middle.y + 130.0f, middle.z - 45.0f), middle);
    static_cast<CAimedSystem&>(*game).camera.fieldOfView = 0.6f;
    game->SetPaused(true);
    game->pointerAllowed = 1;
    game->keysAllowed = 1;
    COverlayPass overlay(*game);
    using Mouse = Game::Kv::CPlayerControlMouse;
    const auto step = [&]() {
        scope.input->Update();
        game->Tick(0.05f, 100000.0f, ++frame, 0);
    };
    const auto tap = [&](int32_t key) {
        scope.input->keyDown[key] = true;
        step();
        scope.input->keyDown[key] = false;
        step();
    };
    const auto markers = [&](int32_t index) {
        int shown = 0;
        for (int32_t set = 0; set < Mouse::kMarkerSets; ++set)
            if (mouse->GetMarkerSet(set) != nullptr && mouse->GetMarkerSet(set)->GetMarker(index).IsVisible())
                ++shown;
        return shown;
    };
    // The pointer away in a corner of open ground.
    scope.input->Pointer(8, 8);
    step();
    step();
    ASSERT_EQ(markers(0), 0);
    const CapturedImage bare = ExpectSystemFrame(*game, frame_, "yard_no_markers", ++frame, frameDraws,
                                                 reflectionDraws, &overlay);

    tap(Mouse::kKeyFirstNumber);
    scope.input->keyDown[Mouse::kKeyShiftLeft] = true;
    tap(Mouse::kKeyFirstNumber + 1);
    scope.input->keyDown[Mouse::kKeyShiftLeft] = false;
    step();
    ASSERT_EQ(squad->secondList.size(), 2u);
    ASSERT_FALSE(game->GetWorldView()->IsPlanMode());

    // A box round the first mercenary only, held down.
    int fx = 0, fy = 0, sx = 0, sy = 0;
    ASSERT_TRUE(ScreenPoint(*game, first, fx, fy));
    ASSERT_TRUE(ScreenPoint(*game, second, sx, sy));
    const int reach = std::clamp(std::max(std::abs(sx - fx), std::abs(sy - fy)) / 5, 8, 20);
    const int left = fx - reach, top = fy - reach, right = fx + reach, bottom = fy + reach;
    ASSERT_TRUE(left > 0 && top > 0 && right < int(kWidth) && bottom < int(kHeight))
        << "first at " << fx << "," << fy << ", second at " << sx << "," << sy;
    scope.input->Pointer(left, top, true);
    step();
    scope.input->Pointer(right, bottom, true);
    for (int i = 0; i < 4; ++i)
        step();
    ASSERT_TRUE(mouse->IsDragBoxActive());
    EXPECT_EQ(markers(0), 2) << "a ring under each of the two";
    const CapturedImage boxed =
        ExpectSystemFrame(*game, frame_, "yard_two_rings_drag_box", ++frame, frameDraws, reflectionDraws, &overlay);
    // The second's ring shows green round his feet, 6 out from him (the
    // first's lies under the box's edges; it shows in the next frame).
    EXPECT_GE(ChangedRound(*game, boxed, bare, CMatVector3(second.x, second.y + Mouse::kMarkerLift, second.z), 6.0f,
                           0, true),
              20)
        << "the second's ring";
    // The box's top edge: green at full strength over the ground.
    int edge = 0;
    for (int x = left + 2; x < right - 2; ++x) {
        const uint8_t* pixel = boxed.Pixel(uint32_t(x), uint32_t(top));
        edge += pixel[1] > 200 && pixel[1] > bare.Pixel(uint32_t(x), uint32_t(top))[1] ? 1 : 0;
    }
    EXPECT_GT(edge, (right - left - 4) * 3 / 4) << "the drag box's top edge at y " << top;

    // Let go, the box takes the first (and whoever its generous spheres
    // reach); his number key leaves him alone.
    scope.input->Pointer(right, bottom, false);
    step();
    ASSERT_FALSE(mouse->IsDragBoxActive());
    ASSERT_NE(std::find(squad->secondList.begin(), squad->secondList.end(), squad->GetMember(0)),
              squad->secondList.end());
    tap(Mouse::kKeyFirstNumber);
    ASSERT_EQ(squad->secondList.size(), 1u);
    ASSERT_EQ(squad->secondList.front(), squad->GetMember(0));

    int px = 0, py = 0, qx = 0, qy = 0;
    ASSERT_TRUE(ScreenPoint(*game, press, px, py));
    ASSERT_TRUE(ScreenPoint(*game, pointer, qx, qy));
    ASSERT_TRUE(px > 0 && py > 0 && px < int(kWidth) && py < int(kHeight) && qx > 0 && qy > 0 && qx < int(kWidth) &&
                qy < int(kHeight))
        << px << "," << py << " " << qx << "," << qy << "; first at " << fx << "," << fy << ", second at " << sx
        << "," << sy;
    scope.input->Pointer(px, py, false, true);
    step();
    scope.input->Pointer(qx, qy, false, true);
    for (int i = 0; i < 16; ++i)
        step();
    ASSERT_NE(mouse->GetArrowPreview().visible, 0) << "the arrow of the drag";
    EXPECT_EQ(markers(0), 1);
    EXPECT_EQ(markers(1), 1);
    ASSERT_EQ(mouse->GetGoalPoints().size(), 1u);
    const CMatVector3 goal = mouse->GetGoalPoints().front();

    const CapturedImage dragged = ExpectSystemFrame(*game, frame_, "yard_ring_destination_arrow", ++frame, frameDraws,
                                                    reflectionDraws, &overlay);
    EXPECT_GE(ChangedRound(*game, dragged, bare, CMatVector3(first.x, first.y + Mouse::kMarkerLift, first.z), 6.0f, 0,
                           true),
              20)
        << "the first's ring";
    EXPECT_LT(ChangedRound(*game, dragged, bare, CMatVector3(second.x, second.y + Mouse::kMarkerLift, second.z), 6.0f,
                           0, true),
              10)
        << "no ring under the second, left out";
    // West of the goal, away from the arrow that runs east from it.
    EXPECT_GE(ChangedRound(*game, dragged, bare, CMatVector3(goal.x, goal.y + 1.0f, goal.z), 4.0f, -1), 12)
        << "the destination marker";
    scope.input->Pointer(qx, qy, false, false);
    step();
}

}  // namespace
