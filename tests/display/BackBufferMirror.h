// Test support for frames drawn by whole systems on the OpenGL back end: the
// draws into the device's back buffer repeated through a mirror in the
// reference renderer, the draws into other targets (reflections, shadow or
// fog textures) only counted, and the back buffer read back once drawn.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"

#include <cstdint>

namespace gltest {

// The device's draw hook while it lives.
class CBackBufferMirror {
public:
    CBackBufferMirror(IDirect3DDevice9* device, DrawMirror& mirror) : device_(device)
    {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        const uint32_t backId = back != nullptr ? platform::d3d9::test::ObjectId(back) : 0;
        if (back != nullptr)
            back->Release();
        platform::d3d9::test::SetDrawHook(device, [this, &mirror, backId] {
            IDirect3DSurface9* target = nullptr;
            device_->GetRenderTarget(0, &target);
            const bool intoFrame = target != nullptr && platform::d3d9::test::ObjectId(target) == backId;
            if (target != nullptr)
                target->Release();
            if (!intoFrame) {
                ++otherDraws;
                return;
            }
            ++frameDraws;
            mirror.Repeat(device_);
        });
    }
    ~CBackBufferMirror() { platform::d3d9::test::SetDrawHook(device_, nullptr); }
    CBackBufferMirror(const CBackBufferMirror&) = delete;
    CBackBufferMirror& operator=(const CBackBufferMirror&) = delete;

    int frameDraws = 0;
    int otherDraws = 0;

private:
    IDirect3DDevice9* device_;
};

// The back buffer as drawn so far, the device's validation clean.
inline platform::d3d9::test::CapturedImage CaptureBackBuffer(IDirect3DDevice9* device)
{
    platform::d3d9::test::CapturedImage image;
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    if (surface == nullptr)
        return image;
    EXPECT_EQ(platform::d3d9::test::CaptureSurface(device, surface, image), D3D_OK);
    surface->Release();
    EXPECT_TRUE(platform::d3d9::test::ValidationErrors(device).empty());
    return image;
}

}  // namespace gltest
