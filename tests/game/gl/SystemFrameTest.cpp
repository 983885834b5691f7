// The yard loaded by the game system and drawn by its Render on the OpenGL
// back end (llvmpipe), by day (the sun, fog, the pool's reflection) and by
// night (the lanterns, the night's fog): every draw into the frame repeated
// in the reference renderer. The draws into the reflection's target are the
// device's own; the water samples what the device drew there. The world view
// draws into the back buffer, which has the frame's size only on a window:
// xvfb-run starts an X server for this program.
#include "tests/game/gl/SystemFrameFixture.h"

namespace {

using namespace systemframe;

// Above the yard's south edge, the pool and the house ahead.
class CFrameCamera : public Game::CCamera {
public:
    CFrameCamera() { fieldOfView = 1.1f; }
    void WriteView(CMatMatrix43& view) const override
    {
        MatMatrix43LookAt(CMatVector3(100.0f, 0.0f, 100.0f), view, CMatVector3(100.0f, 150.0f, -30.0f),
                          CMatVector3(0.0f, 1.0f, 0.0f));
    }
};

class SystemFrameTest : public SystemFrameFixture {
protected:
    CFrameCamera camera;
};

PICTURE_CHECK_LIGHT_F(SystemFrameTest, TheYardByDayWithItsReflectionAndFogAndByNightDrawsLikeTheReference)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(Build(camera));

    ASSERT_NO_FATAL_FAILURE(Load(false));
    const CapturedImage day = ExpectFrame("system_yard_day");
    EXPECT_TRUE(system->GetWorldView()->IsReflectionVisible()) << "the pool is in view";
    EXPECT_GT(reflectionDraws, 0) << "the reflection pass drew";
    EXPECT_GT(frameDraws, 0);
    EXPECT_NE(system->GetWorldView()->GetClearColor(), 0u) << "fog by day";
    // The house the level placed: its red roof over the walls' middle.
    const std::array<uint8_t, 3> roof = ColourAt(day, CMatVector3(50.0f, 30.0f, 50.0f));
    EXPECT_GT(int(roof[2]), int(roof[1]) + 40) << "red over green";
    EXPECT_GT(int(roof[2]), int(roof[0]) + 40) << "red over blue";

    ASSERT_NO_FATAL_FAILURE(Load(true));
    const CapturedImage night = ExpectFrame("system_yard_night");
    EXPECT_GT(frameDraws, 0);
    EXPECT_NE(day.bytes, night.bytes);
}

PICTURE_CHECK_VERTEX_F(SystemFrameTest, TheYardWithATargetDummyDrawsLikeTheReference)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(Build(camera, Yard::LevelBytes(2), true));
    // Made with the definitions, so that the level load loads its assets.
    const Visual::CTemplateManager& templates = *system->GetVisualSystem()->GetTemplateManager();
    dummyRules = std::make_unique<Logic::Kv::CVehicleTargetDummy>(12, CMatVector3(100.0f, 0.0f, 55.0f), 0.4f);
    dummy = std::make_unique<Game::Kv::CVehicle>(*dummyRules, templates);
    ASSERT_NO_FATAL_FAILURE(Load(false));
    dummy->Place();
    dummy->Update(0.02f);
    EXPECT_EQ(dummy->GetCurrentStateEffect(), nullptr) << "intact";

    system->items = {dummy.get()};
    const CapturedImage image = ExpectFrame("system_yard_dummy");
    EXPECT_GT(frameDraws, 0);
    // The dummy's plate in its own colour over the yard's ground.
    const std::array<uint8_t, 3> plate = ColourAt(image, CMatVector3(101.0f, 16.0f, 55.0f));
    EXPECT_GT(int(plate[2]), int(plate[0]) + 20) << "the plate's red over blue";
}

// Effects through the world view: the ring, whose particles have no spread,
// and the puff land where the reference puts them.
PICTURE_CHECK_VERTEX_F(SystemFrameTest, TheYardWithASelectionRingAndAnImpactPuffDrawsLikeTheReference)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(Build(camera, Yard::LevelBytes(2), true));
    const Visual::CTemplateManager& templates = *system->GetVisualSystem()->GetTemplateManager();
    dummyRules = std::make_unique<Logic::Kv::CVehicleTargetDummy>(12, CMatVector3(100.0f, 0.0f, 55.0f), 0.4f);
    dummy = std::make_unique<Game::Kv::CVehicle>(*dummyRules, templates);
    dynamics = std::make_unique<Game::Kv::CDynamics>(templates);
    CMatMatrix43 ringPlace;
    ringPlace.row3 = CMatVector3(94.0f, 0.2f, 50.0f);
    ring = std::make_unique<Game::Kv::CWorldMarker>(ringPlace, Game::Kv::CWorldMarker::KIND_SELECTION, templates);
    ASSERT_NO_FATAL_FAILURE(Load(false));
    Game::CLevel* level = system->GetLevel();
    dynamics->Load(&level->GetWaterManager(), &level->GetMoveEffectManager());
    dummy->Place();
    dummy->Update(0.02f);
    // The ring runs on real time: 0.48 s paused, then the frame's 0.02 s.
    ring->Start();
    ring->Update(0.0f, 0.48f);
    CMatMatrix43 puffPlace;
    puffPlace.row3 = CMatVector3(106.0f, 4.0f, 52.0f);
    dynamics->Spawn(0, puffPlace);
    system->late = [this](float gameDt, float dt) {
        dynamics->Update(gameDt);
        ring->Update(gameDt, dt);
    };
    system->items = {dummy.get(), dynamics.get(), ring.get()};
    const CapturedImage image = ExpectFrame("system_yard_effects");
    EXPECT_GT(frameDraws, 0);

    // The same yard without them.
    system->late = nullptr;
    system->items = {dummy.get()};
    d3d::test::ReferenceRenderer unused = Reference();
    gltest::DrawMirror ignored(unused);
    const CapturedImage plain = Frame(ignored);
    // Particles where the ring and the puff stand, and only there.
    EXPECT_GT(ChangedAround(image, plain, ringPlace.row3, 24), 20) << "the ring";
    EXPECT_GT(ChangedAround(image, plain, puffPlace.row3, 8), 20) << "the puff";
    EXPECT_EQ(ChangedAround(image, plain, CMatVector3(80.0f, 0.0f, 70.0f), 8), 0) << "the bare ground";
}

// The one-off effects the fights leave are the size of the men beside them
// in a world of ten units to the metre: a bullet's dust puff reaches past a
// hand's breadth but not a man's height, an explosion's fireball past a
// man's shoulders. Each is looked for on circles round where it was spawned,
// a fifth of a second on.
PICTURE_CHECK_VERTEX_F(SystemFrameTest, TheDynamicsEffectsAreTheSizeOfTheMenBesideThem)
{
    SYSTEM_FRAME_REQUIRE_WINDOW();
    ASSERT_NO_FATAL_FAILURE(Build(camera, Yard::LevelBytes(2), true));
    dynamics = std::make_unique<Game::Kv::CDynamics>(*system->GetVisualSystem()->GetTemplateManager());
    ASSERT_NO_FATAL_FAILURE(Load(false));
    Game::CLevel* level = system->GetLevel();
    dynamics->Load(&level->GetWaterManager(), &level->GetMoveEffectManager());
    // On open ground, clear of the house and of each other.
    const struct {
        const char* what;
        int32_t kind;
        CMatVector3 at;
        float reaches;     // changed on the circles of this radius
        float fallsShort;  // and not on these
    } cases[] = {
        {"an impact's dust", 0, CMatVector3(140.0f, 4.0f, 60.0f), 1.5f, 12.0f},
        {"an explosion", 40, CMatVector3(95.0f, 4.0f, 45.0f), 4.0f, 20.0f},
    };
    for (const auto& c : cases) {
        CMatMatrix43 place;
        place.row3 = c.at;
        dynamics->Spawn(c.kind, place);
    }
    for (int i = 0; i < 9; ++i)
        dynamics->Update(0.02f);
    system->late = [this](float gameDt, float) { dynamics->Update(gameDt); };
    system->items = {dynamics.get()};
    const CapturedImage image = ExpectFrame("system_yard_dynamics");

    system->late = nullptr;
    system->items = {};
    d3d::test::ReferenceRenderer unused = Reference();
    gltest::DrawMirror ignored(unused);
    const CapturedImage plain = Frame(ignored);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(ChangedRound(*system, image, plain, c.at, c.reaches), 12);
        EXPECT_EQ(ChangedRound(*system, image, plain, c.at, c.fallsShort), 0);
    }
}

}  // namespace
