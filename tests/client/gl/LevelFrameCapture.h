// What the frame tests of the program in process share: whether an X server
// is there for the world view's window, and a level's frame drawn with its
// draws into the back buffer repeated in the reference renderer, captured
// before it is shown, with the camera it was drawn from.
#pragma once

#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "game/KvSystem.h"
#include "game/WorldView.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/win32/Win32Sdl.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "tests/display/BackBufferMirror.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/ClipPoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace gltest {

inline bool HasXServer()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0' && Win32::HasDisplay();
}

// Leaves the test when there is no X server: a failure in CI, a skip
// elsewhere.
#define GL_REQUIRE_X_SERVER()                                      \
    do {                                                           \
        if (!::gltest::HasXServer()) {                             \
            if (::gltest::InCi())                                  \
                FAIL() << "no X server (run under xvfb-run)";      \
            GTEST_SKIP() << "no X server (run under xvfb-run)";    \
        }                                                          \
    } while (false)

struct SLevelFrame {
    static constexpr uint32_t kWidth = CLitScene::kWidth, kHeight = CLitScene::kHeight;
    // The frame's size: the lit scene's unless the window is set otherwise.
    uint32_t width = kWidth, height = kHeight;
    int frameDraws = 0;
    CMatMatrix43 drawnWith;
    CMatMatrix43 startCamera;
    CMatMatrix44 viewProjection;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;  // the reference's
    CapturedImage image;
    std::unique_ptr<platform::d3d9::test::ReferenceRenderer> reference;

    // `render` draws the frame on `device`.
    void Capture(IDirect3DDevice9* device, Game::Kv::CSystem& game, const std::function<void()>& render)
    {
        namespace d3d = platform::d3d9;
        reference = std::make_unique<d3d::test::ReferenceRenderer>(width, height);
        reference->SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        // The world view clears to the fog's colour with alpha 0, and its
        // stencil to the shadow volumes' base count: from the level's second
        // frame on, the volumes count from there.
        reference->Clear(game.GetWorldView()->GetClearColor(), 1.0f);
        reference->ClearStencil(uint8_t(CScnShadowVolumeRenderer::kStencilBase));
        // Depths are decided to the precision of the depth buffer the world
        // view draws into, the display's: between frames the device holds
        // none, the last frame's overlay having let it go.
        depthFormat = D3DFMT_UNKNOWN;
        if (IDirect3DSurface9* depth = DspEngine().displayDX9 != nullptr ? DspEngine().displayDX9->DepthSurface()
                                                                          : nullptr) {
            D3DSURFACE_DESC desc{};
            if (depth->GetDesc(&desc) == D3D_OK)
                depthFormat = desc.Format;
        }
        reference->SetDepthFormat(depthFormat);
        DrawMirror mirror(*reference);
        {
            CBackBufferMirror mirrored(device, mirror);
            render();
            frameDraws = mirrored.frameDraws;
        }
        image = CaptureBackBuffer(device);
        const CDspView* view = game.GetWorldView()->GetView();
        drawnWith = view->camera.camera;
        viewProjection = view->camera.viewProjection;
        game.GetStrategyCamera().GetRenderedCamera().GetCameraMatrix(startCamera);
    }

    // The frame was drawn from the level's start camera.
    void ExpectDrawnFromTheStartCamera() const
    {
        const CMatVector3* drawnRows[] = {&drawnWith.row0, &drawnWith.row1, &drawnWith.row2, &drawnWith.row3};
        const CMatVector3* startRows[] = {&startCamera.row0, &startCamera.row1, &startCamera.row2, &startCamera.row3};
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(drawnRows[row]->x, startRows[row]->x, 1e-3f) << row;
            EXPECT_NEAR(drawnRows[row]->y, startRows[row]->y, 1e-3f) << row;
            EXPECT_NEAR(drawnRows[row]->z, startRows[row]->z, 1e-3f) << row;
        }
    }

    // Something was drawn, the capture is the whole frame with its colour
    // channels, and the reference knew the depth buffer's format.
    void ExpectWholeFrame() const
    {
        EXPECT_GT(frameDraws, 0);
        EXPECT_NE(depthFormat, D3DFMT_UNKNOWN) << "depths decided without the depth buffer's precision";
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_GE(image.bytesPerPixel, 3u);
    }

    // The frame's pixel where the world point lands; false when it lies
    // behind the eye or off the frame.
    bool PixelAt(const CMatVector3& p, int& x, int& y) const
    {
        const testsupport::SClipPoint c = testsupport::ClipPoint(viewProjection, p);
        testsupport::FramePixel(c, width, height, x, y);
        return c.inFront && x >= 3 && y >= 3 && x < int(width) - 3 && y < int(height) - 3;
    }

    // How many pixels of the 7 x 7 square round (x, y) are further than 30
    // (summed over the channels) from `colour`.
    int UnlikeAround(int x, int y, const uint8_t* colour) const
    {
        int unlike = 0;
        for (int py = y - 3; py <= y + 3; ++py)
            for (int px = x - 3; px <= x + 3; ++px) {
                const uint8_t* pixel = image.Pixel(uint32_t(px), uint32_t(py));
                int apart = 0;
                for (int c = 0; c < 3; ++c)
                    apart += std::abs(int(pixel[c]) - int(colour[c]));
                unlike += apart > 30 ? 1 : 0;
            }
        return unlike;
    }
};

}  // namespace gltest
