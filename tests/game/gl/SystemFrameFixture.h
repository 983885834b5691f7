// The game system's frame drawn on the OpenGL back end (llvmpipe) on a
// window of the frame's size, every draw into the frame repeated in the
// reference renderer: the yard's data folder, its level loaded, a frame
// through Tick and Render, and the comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspView.h"
#include "game/Dynamics.h"
#include "game/Level.h"
#include "game/System.h"
#include "game/Vehicle.h"
#include "game/WorldMarker.h"
#include "game/WorldView.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicSystem.h"
#include "logic/tactical/Vehicle.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "platform/win32/Win32Sdl.h"
#include "platform/win32/Win32Window.h"
#include "tests/display/BackBufferMirror.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/ClipPoint.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tests/visual/gl/VisFrameFixture.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/demodata/DemoDataEffects.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/VisTemplates.h"
#include "visual/world/VisSystem.h"

// The frame tests draw on a window of the frame's size on llvmpipe: without
// an X server they skip, except in CI.
#define SYSTEM_FRAME_REQUIRE_WINDOW()                                \
    do {                                                             \
        if (!systemframe::HasXServer()) {                            \
            if (gltest::InCi())                                      \
                FAIL() << "no X server (run under xvfb-run)";        \
            GTEST_SKIP() << "no X server (run under xvfb-run)";      \
        }                                                            \
        gltest::UseSoftwareRendering();                              \
        GL_REQUIRE_CONTEXT(MakeWindowDisplay());                     \
    } while (false)

namespace systemframe {

namespace d3d = platform::d3d9;
namespace Yard = ToolYardGame;
using gltest::CapturedImage;
using scntest::Box;
using scntest::Colour;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;

inline bool HasXServer()
{
    const char* display = std::getenv("DISPLAY");
    return display && display[0] && Win32::HasDisplay();
}

inline LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A borderless window whose client area is the frame's size.
class CFrameWindow {
public:
    ~CFrameWindow()
    {
        if (window) {
            DestroyWindow(window);
            UnregisterClassA("SystemFrameTest", GetModuleHandleA(nullptr));
        }
    }
    HWND Make()
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "SystemFrameTest";
        RegisterClassExA(&windowClass);
        RECT outer{0, 0, LONG(kWidth), LONG(kHeight)};
        AdjustWindowRect(&outer, WS_POPUP, FALSE);
        window = CreateWindowExA(0, "SystemFrameTest", "Test", WS_POPUP, 0, 0, outer.right - outer.left,
                                 outer.bottom - outer.top, GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr),
                                 nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        return window;
    }
    HWND window = nullptr;
};

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class CFrameLogic : public Logic::CSystem {
public:
    using Logic::CSystem::CSystem;
    Logic::CLevel* CreateLevel(CBaseProgress& /*progress*/) override
    {
        return new Logic::CLevel(GetNavMesh(), ToolLevelFixture::kCategoryCount);
    }
};

class CFrameSystem : public Game::CSystem {
public:
    using Game::CSystem::CSystem;
    void PreUpdate(float, int32_t) override {}
    void LateUpdate(float gameDt, float dt, int32_t) override
    {
        if (late)
            late(gameDt, dt);
    }
    void CollectWorldViewItems(const CDspViewCamera&, std::vector<Game::CWorldViewItem*>& list) override
    {
        list.insert(list.end(), items.begin(), items.end());
    }
    Game::CCamera& GetCamera() override { return *camera; }
    // The test's; it outlives the system.
    Game::CCamera* camera = nullptr;
    // What the presentation hands the world view.
    std::vector<Game::CWorldViewItem*> items;
    // The presentation's late update, after the camera is taken.
    std::function<void(float, float)> late;
};

// One frame through the game system: its Tick, then its Render with the
// draws into the frame repeated through the mirror; the draws into the
// frame and into other targets (the reflection's) are counted. The post
// render, when given, draws over the finished frame as the client's
// interface does.
inline CapturedImage DrawSystemFrame(Game::CSystem& system, gltest::CFrameDisplay& display,
                                     gltest::DrawMirror& mirror, int32_t frame, int& frameDraws,
                                     int& reflectionDraws, CDspPostRender* postRender = nullptr)
{
    system.Tick(0.02f, 100000.0f, frame, 0);
    IDirect3DDevice9* device = display.Device();
    EXPECT_TRUE(display.display->BeginFrame());
    {
        gltest::CBackBufferMirror hook(device, mirror);
        system.Render(postRender, 0);
        frameDraws += hook.frameDraws;
        reflectionDraws += hook.otherDraws;
    }
    CapturedImage image = gltest::CaptureBackBuffer(device);
    EXPECT_TRUE(display.display->EndFrame());
    return image;
}

inline d3d::test::ReferenceRenderer SystemReference(Game::CSystem& system)
{
    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    // The world view clears to the fog's colour with alpha 0, and the
    // stencil to the shadow volumes' base count.
    reference.Clear(system.GetWorldView()->GetClearColor(), 1.0f);
    reference.ClearStencil(uint8_t(CScnShadowVolumeRenderer::kStencilBase));
    return reference;
}

// A frame of the system compared with the reference renderer's frame of
// the same draws.
inline CapturedImage ExpectSystemFrame(Game::CSystem& system, gltest::CFrameDisplay& display,
                                       const std::string& name, int32_t frame, int& frameDraws,
                                       int& reflectionDraws, CDspPostRender* postRender = nullptr)
{
    d3d::test::ReferenceRenderer reference = SystemReference(system);
    gltest::DrawMirror mirror(reference);
    frameDraws = reflectionDraws = 0;
    const CapturedImage image =
        DrawSystemFrame(system, display, mirror, frame, frameDraws, reflectionDraws, postRender);
    gltest::ExpectLikeReference(image, reference, name);
    return image;
}

// Where the world point lands on the frame of the system's view; false
// when it lies behind the eye.
inline bool ScreenPoint(const Game::CSystem& system, const CMatVector3& p, int& x, int& y)
{
    const testsupport::SClipPoint c =
        testsupport::ClipPoint(system.GetWorldView()->GetView()->camera.viewProjection, p);
    testsupport::FramePixel(c, kWidth, kHeight, x, y);
    return c.inFront;
}

// The frame's colour (blue, green, red) where the world point lands.
inline std::array<uint8_t, 3> ColourAt(const Game::CSystem& system, const CapturedImage& image, const CMatVector3& p)
{
    int x = 0, y = 0;
    EXPECT_TRUE(ScreenPoint(system, p, x, y) && x >= 0 && y >= 0 && x < int(kWidth) && y < int(kHeight));
    const uint8_t* pixel =
        image.Pixel(uint32_t(std::clamp(x, 0, int(kWidth) - 1)), uint32_t(std::clamp(y, 0, int(kHeight) - 1)));
    return {pixel[0], pixel[1], pixel[2]};
}

// How many of the points on three circles round the centre (on the ground
// plane at its height, at 0.75, 1 and 1.25 times the radius) the frame shows
// changed from the bare one; the side keeps to the points whose x offset has
// its sign (0: all of them). With greener set only a change toward green
// counts (green gaining on red), which the men standing about do not make.
inline int ChangedRound(const Game::CSystem& system, const CapturedImage& shown, const CapturedImage& bare,
                 const CMatVector3& centre, float radius, int side = 0, bool greener = false)
{
    int changed = 0;
    for (float scale : {0.75f, 1.0f, 1.25f}) {
        for (int k = 0; k < 32; ++k) {
            const float a = float(k) * 6.2831853f / 32.0f;
            if (side != 0 && std::cos(a) * float(side) < 0.2f)
                continue;
            const CMatVector3 p(centre.x + std::cos(a) * radius * scale, centre.y,
                                centre.z + std::sin(a) * radius * scale);
            int x = 0, y = 0;
            if (!ScreenPoint(system, p, x, y) || x < 1 || y < 1 || x >= int(kWidth) - 1 || y >= int(kHeight) - 1)
                continue;
            // The brightest change in the pixel's neighbourhood: the blobs
            // leave gaps between them.
            int most = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint8_t* a0 = shown.Pixel(uint32_t(x + dx), uint32_t(y + dy));
                    const uint8_t* b0 = bare.Pixel(uint32_t(x + dx), uint32_t(y + dy));
                    int apart = 0;
                    if (greener) {
                        // Bytes are blue, green, red.
                        apart = (int(a0[1]) - int(a0[2])) - (int(b0[1]) - int(b0[2]));
                    } else {
                        for (int c = 0; c < 3; ++c)
                            apart += std::abs(int(a0[c]) - int(b0[c]));
                    }
                    most = std::max(most, apart);
                }
            changed += most > 30 ? 1 : 0;
        }
    }
    return changed;
}

class SystemFrameFixture : public vistest::AssetFolderFixture {
protected:
    void TearDown() override
    {
        ring.reset();
        dynamics.reset();
        dummy.reset();
        system.reset();
        ReleaseDisplay();
        shown.reset();
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        if (ground != nullptr)
            ground->Release();
        physics.reset();
        AssetFolderFixture::TearDown();
    }

    // The data folder: definitions of "main" with the house's and crates'
    // boxes, the yard's level stream (or the one given), its terrain
    // textures and the sky; with the presentation, the demo set's effects,
    // their particle texture and the vehicles' models and bodies; the system
    // draws from the camera given.
    void Build(Game::CCamera& camera, const std::vector<uint8_t>& levelBytes = Yard::LevelBytes(2),
               bool presentation = false)
    {
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        physics = PskTestMakeMain();
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        ground = physics->CreateMaterial("ground");
        ground->id = 1;

        for (const auto& [name, bytes] : ToolYardVisual::TerrainTextures())
            TestWriteDiskFile(folder + "textures/" + name, bytes);
        TestWriteDiskFile(folder + "walls.crf", Box({-30, 0, -30}, {30, 24, 30}, Colour(0.75f, 0.7f, 0.6f)));
        TestWriteDiskFile(folder + "roof.crf", Box({-33, 24, -33}, {33, 30, 33}, Colour(0.6f, 0.25f, 0.2f)));
        TestWriteDiskFile(folder + "crate.crf", Box({-2, 0, -2}, {2, 4, 2}, Colour(0.55f, 0.4f, 0.2f)));
        TestWriteDiskFile(folder + "leaf.crf", Box({-3, 0, -0.5f}, {3, 12, 0.5f}, Colour(0.3f, 0.2f, 0.1f)));
        Tools::STemplateFile templates;
        templates.blocks = {{Visual::kTemplateResource,
                             {vistest::Record(Yard::kWallsTemplate, "walls.crf"),
                              vistest::Record(Yard::kRoofTemplate, "roof.crf"),
                              vistest::Record(Yard::kCrateTemplate, "crate.crf"),
                              vistest::Record(Yard::kDoorLeafTemplate, "leaf.crf")}}};
        if (presentation) {
            Tools::Demo::AddPresentationTemplates(templates);
            Tools::Demo::CDemoSet files;
            Tools::Demo::AddPresentationFiles(files);
            ASSERT_FALSE(files.Failed()) << files.Error();
            for (const Tools::Demo::SDemoFile& file : files.Files()) {
                std::string path = file.path;
                std::replace(path.begin(), path.end(), '\\', '/');
                TestWriteDiskFile(folder + path, file.bytes);
            }
        }
        TestWriteDiskFile(folder + "main.vtp", Tools::WriteTemplateFile(templates));
        TestWriteDiskFile(folder + "configs/main.deg", Tools::DynamicDecalTemplateBytes({}, false));
        TestWriteDiskFile(folder + "configs/water/pool.txt", Bytes(ToolYardVisual::PoolTemplateText()));
        TestWriteDiskFile(folder + "configs/water/main.txt", Bytes(ToolYardVisual::WaterListText()));
        TestWriteDiskFile(folder + "main.dsc", Tools::WriteEntityDescriptionFile(Yard::Descriptions()));
        TestWriteDiskFile(folder + "configs/water/main_effects.txt", Bytes(Tools::DemoWaterEffectsText()));
        TestWriteDiskFile(folder + "configs/main_dynamicdecals.txt", Bytes(Tools::DemoDecalDefinitionsText()));
        TestWriteDiskFile(folder + "configs/main_moveeffects.txt", Bytes(Tools::DemoMoveEffectsText()));
        TestWriteDiskFile(folder + "environment/environment_sky_01.crf",
                          tool::MeshDescriptorBytes(tool::SMeshDescriptor{}));
        TestWriteDiskFile(folder + "levels/yard.lvl", levelBytes);

        system = std::make_unique<CFrameSystem>(folder);
        system->camera = &camera;
        system->SetSystems(new Visual::CSystem(folder, false), new CFrameLogic(folder));
        // The reflection at the frame's size.
        system->GetWorldView()->SetQuality(true, 2);
        CBaseProgress progress;
        system->LoadDefinitions("main", progress, false);
    }

    void Load(bool night)
    {
        CBaseProgress progress;
        system->LoadLevel("yard.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, night, progress);
        ASSERT_NE(system->GetLevel(), nullptr);
        system->Tick(0.0f, 100000.0f, 0, 1);
    }

    CapturedImage Frame(gltest::DrawMirror& mirror)
    {
        return DrawSystemFrame(*system, frame_, mirror, ++frame, frameDraws, reflectionDraws);
    }

    d3d::test::ReferenceRenderer Reference() const { return SystemReference(*system); }

    CapturedImage ExpectFrame(const std::string& name)
    {
        return ExpectSystemFrame(*system, frame_, name, ++frame, frameDraws, reflectionDraws);
    }

    // The display on a window of the frame's size.
    bool MakeWindowDisplay()
    {
        shown = std::make_unique<CFrameWindow>();
        HWND window = shown->Make();
        return window != nullptr && MakeDisplay(window);
    }

    std::unique_ptr<CFrameWindow> shown;
    // The frame's colour (blue, green, red) where the world point lands.
    std::array<uint8_t, 3> ColourAt(const CapturedImage& image, const CMatVector3& p) const
    {
        return systemframe::ColourAt(*system, image, p);
    }

    // Pixels within radius of where the world point lands that differ
    // between two frames.
    int ChangedAround(const CapturedImage& a, const CapturedImage& b, const CMatVector3& p, int radius) const
    {
        int cx = 0, cy = 0;
        ScreenPoint(*system, p, cx, cy);
        int changed = 0;
        for (int y = std::max(cy - radius, 0); y <= std::min(cy + radius, int(kHeight) - 1); ++y)
            for (int x = std::max(cx - radius, 0); x <= std::min(cx + radius, int(kWidth) - 1); ++x) {
                const size_t i = (size_t(y) * a.width + size_t(x)) * a.bytesPerPixel;
                changed += std::equal(a.bytes.begin() + long(i), a.bytes.begin() + long(i + 3), b.bytes.begin() + long(i))
                               ? 0
                               : 1;
            }
        return changed;
    }

    PskTestMainPtr physics;
    CPskMaterial* ground = nullptr;
    std::unique_ptr<CFrameSystem> system;
    std::unique_ptr<Logic::Kv::CVehicleTargetDummy> dummyRules;
    std::unique_ptr<Game::Kv::CVehicle> dummy;
    std::unique_ptr<Game::Kv::CDynamics> dynamics;
    std::unique_ptr<Game::Kv::CWorldMarker> ring;
    int32_t frame = 0;
    int frameDraws = 0;
    int reflectionDraws = 0;
};

}  // namespace systemframe
