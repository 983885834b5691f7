// The lit scene for test programs: an engine prepared for it, one frame
// display and the scene's files, all gone after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/scene/GLLitScene.h"

namespace gltest {

class LitSceneFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = CLitScene::kWidth, kHeight = CLitScene::kHeight;

    void SetUp() override
    {
        PrepareSceneEngine();
        scene_ = std::make_unique<CLitScene>(NewSceneFolder());
    }
    void TearDown() override
    {
        ReleaseDisplay();
        scene_.reset();
        ClearSceneEngine();
    }

    // A folder of its own for each scene: the frame and window tests run
    // side by side, and one scene's end removes its folder.
    static std::filesystem::path NewSceneFolder()
    {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "gl_lit_scene-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no folder for the scene";
        }
        return pattern;
    }

    // A frame display of the scene's size, offscreen or on `window`.
    bool MakeDisplay(HWND window = nullptr)
    {
        ReleaseDisplay();
        return frame_.Make(kWidth, kHeight, window);
    }
    // The mesh file through the display's texture manager.
    bool LoadScene() { return scene_->Load(); }
    void ReleaseDisplay()
    {
        if (scene_) {
            scene_->Release();
        }
        frame_.Release();
    }

    // The frame as render target 0 held it before the view ended; the
    // device's validation stays clean.
    platform::d3d9::test::CapturedImage Draw(bool swapped,
                                             const std::function<void(IDirect3DDevice9*)>& afterDraw = nullptr)
    {
        platform::d3d9::test::CapturedImage image;
        EXPECT_TRUE(scene_->Draw(frame_, swapped, afterDraw, image)) << "no frame";
        EXPECT_TRUE(platform::d3d9::test::ValidationErrors(frame_.Device()).empty());
        return image;
    }

    CFrameDisplay frame_;
    std::unique_ptr<CLitScene> scene_;
};

}  // namespace gltest
