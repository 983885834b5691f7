// Views over the headless device: creation and the stored rectangle, the
// frame protocol, render modes and their leaving actions, clears, fog, fill
// mode, scissor, the shader-constant block and the projection operations.
#include "display/dx9/DspViewDX9.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>

#include "../DspTestSupport.h"
#include "display/DspTexture.h"
#include "display/dx9/DspStateCacheDX9.h"

namespace {

using dsptest::Calls;
using dsptest::RS;
namespace d3d = platform::d3d9;

// Device and Clears read display_ directly, so a test calls Display640 before either of them. The
// log goes on growing until it is emptied, so a test that counts calls empties it right before the
// step it looks at.
class DspViews : public dsptest::DisplayTest {
protected:
    // Expected numbers below rest on this size: a bottom edge of 250 is stored as 480 - 250 = 230,
    // and a clip x of -0.5 becomes pixel 160.
    CDspMainDX9& Display640()
    {
        SDspDeviceSettings settings = dsptest::Windowed();
        settings.fullScreen = true;
        settings.width = 640;
        settings.height = 480;
        return MakeDevice(settings);
    }
    IDirect3DDevice9* Device() { return display_->Device(); }
    std::vector<std::string> Clears() { return Calls(Device(), "Clear("); }
};

std::string ClearCall(DWORD flags, D3DCOLOR color)
{
    char text[160];
    std::snprintf(text, sizeof(text), "Clear(0, NULL, 0x%08lX, 0x%08lX, 1, 128) = D3D_OK", (unsigned long)flags,
                  (unsigned long)color);
    return text;
}

// The rectangle goes in with y counted down from the top and is stored with y counted up from the
// bottom: 100 and 300 stay, the bottom edge 250 becomes 480 - 250 = 230 and the top edge 50
// becomes 480 - 50 = 430.
TEST_F(DspViews, AViewportViewStoresItsRectangleFromTheBottom)
{
    CDspMainDX9& display = Display640();
    const RECT rect{100, 50, 300, 250};
    CDspView* view = display.CreateViewportView(rect, 0, 1);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(100, view->viewport[0]);
    EXPECT_EQ(230, view->viewport[1]);
    EXPECT_EQ(300, view->viewport[2]);
    EXPECT_EQ(430, view->viewport[3]);
    EXPECT_EQ(view, display.Views()->Get(view->viewIndex));
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    // Begin turns the stored edges back into Direct3D's top-left form: Y is 480 - 430 = 50 and the
    // height 430 - 230 = 200. The two conversions have to stay inverse to each other.
    D3DVIEWPORT9 port{};
    Device()->GetViewport(&port);
    EXPECT_EQ(100u, port.X);
    EXPECT_EQ(50u, port.Y);
    EXPECT_EQ(200u, port.Width);
    EXPECT_EQ(200u, port.Height);
    view->End(nullptr, true);
    display.EndFrame();

    CDspView* whole = display.CreateView(0, 1);
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(whole->Begin(1, true, true));
    Device()->GetViewport(&port);
    EXPECT_EQ(640u, port.Width);
    EXPECT_EQ(480u, port.Height);
    whole->End(nullptr, true);
    display.EndFrame();
    // The index is copied first, so that checking the slot needs nothing from a view that has been
    // released.
    const int32_t index = view->viewIndex;
    view->Release();
    EXPECT_FALSE(display.Views()->IsUsed(index));
}

// Begin needs a running frame. Without one it returns false and leaves the view inactive, and an
// End that still follows must not touch the device.
TEST_F(DspViews, BeginOutsideAFrameFails)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    EXPECT_FALSE(view->Begin(1, true, true));
    EXPECT_FALSE(view->IsActive());
    d3d::test::ClearLogs(Device());
    view->End(nullptr, true);
    EXPECT_TRUE(Calls(Device()).empty()) << "End does nothing after a failed Begin";
}

// Mode 6 has the stencil test on. Going from it to mode 1 between Begin and End clears the
// stencil; the same change spread over an End and the next Begin does not. That is why mode 6 is
// set again before End.
TEST_F(DspViews, LeavingStencilModeClearsTheStencilOnlyInsideOneBeginEnd)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(view->Begin(6, true, true));
    d3d::test::ClearLogs(Device());
    view->SetRenderMode(1, true);
    EXPECT_EQ(std::vector<std::string>{ClearCall(D3DCLEAR_STENCIL, 0)}, Clears());
    view->SetRenderMode(6, true);
    view->End(nullptr, true);
    d3d::test::ClearLogs(Device());
    ASSERT_TRUE(view->Begin(1, true, true));
    EXPECT_TRUE(Clears().empty());
    view->End(nullptr, true);
    display.EndFrame();
}

// The kind picks the Direct3D flags, where target is 1, depth 2 and stencil 4: kind 1 gives 2 + 4
// = 6 and kind 3 gives 7. The colour reaches the call only when the target is cleared and is 0
// otherwise. Kind 4 makes no call.
TEST_F(DspViews, ClearKinds)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    const struct {
        uint32_t kind;
        const char* expected;
    } cases[] = {
        {0, "Clear(0, NULL, 0x00000001, 0xFF0000FF, 1, 128) = D3D_OK"},
        {1, "Clear(0, NULL, 0x00000006, 0x00000000, 1, 128) = D3D_OK"},
        {2, "Clear(0, NULL, 0x00000004, 0x00000000, 1, 128) = D3D_OK"},
        {3, "Clear(0, NULL, 0x00000007, 0xFF0000FF, 1, 128) = D3D_OK"},
        {4, nullptr},
    };
    for (const auto& c : cases) {
        d3d::test::ClearLogs(Device());
        view->Clear(c.kind, 0xFF0000FFu);
        if (c.expected)
            EXPECT_EQ(std::vector<std::string>{c.expected}, Clears()) << c.kind;
        else
            EXPECT_TRUE(Clears().empty());
    }
    view->End(nullptr, true);
    display.EndFrame();
}

TEST_F(DspViews, RenderModeStates)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    struct Case {
        uint32_t mode;
        // A sum of bits, red 1, green 2, blue 4 and alpha 8: 7 writes colour without alpha, 8
        // alpha alone and 0 nothing.
        DWORD colourWrite;
        DWORD zWrite;
        DWORD zFunc;
        DWORD stencil;
        DWORD stencilFunc;
    };
    // Mode 3 marks the stencil without touching colour or depth. Modes 4 and 6 draw only where the
    // stencil equals the reference, and differ in the depth write, off in 4 and on in 6.
    const Case cases[] = {
        {2, 7, TRUE, D3DCMP_LESS, FALSE, D3DCMP_ALWAYS}, {7, 7, FALSE, D3DCMP_LESS, FALSE, D3DCMP_ALWAYS},
        {3, 0, FALSE, D3DCMP_LESSEQUAL, TRUE, D3DCMP_ALWAYS}, {4, 7, FALSE, D3DCMP_LESS, TRUE, D3DCMP_EQUAL},
        {5, 8, FALSE, D3DCMP_LESSEQUAL, FALSE, D3DCMP_ALWAYS}, {6, 7, TRUE, D3DCMP_LESS, TRUE, D3DCMP_EQUAL},
        {8, 7, TRUE, D3DCMP_LESSEQUAL, FALSE, D3DCMP_ALWAYS},
    };
    for (const Case& c : cases) {
        // The states are read from the device itself and not from its log, so one that already had
        // the right value and was not sent again still passes.
        view->SetRenderMode(c.mode, true);
        DWORD value = 0;
        Device()->GetRenderState(D3DRS_COLORWRITEENABLE, &value);
        EXPECT_EQ(c.colourWrite, value) << c.mode;
        Device()->GetRenderState(D3DRS_ZWRITEENABLE, &value);
        EXPECT_EQ(c.zWrite, value) << c.mode;
        Device()->GetRenderState(D3DRS_ZFUNC, &value);
        EXPECT_EQ(c.zFunc, value) << c.mode;
        Device()->GetRenderState(D3DRS_STENCILENABLE, &value);
        EXPECT_EQ(c.stencil, value) << c.mode;
        Device()->GetRenderState(D3DRS_STENCILFUNC, &value);
        EXPECT_EQ(c.stencilFunc, value) << c.mode;
        Device()->GetRenderState(D3DRS_CULLMODE, &value);
        EXPECT_EQ(DWORD(D3DCULL_CCW), value) << c.mode;
    }
    // With the function at ALWAYS, REPLACE writes the reference wherever the depth test passes.
    // With KEEP here mode 3 would leave no trace, as it writes neither colour nor depth.
    DWORD pass = 0;
    view->SetRenderMode(3, true);
    Device()->GetRenderState(D3DRS_STENCILPASS, &pass);
    EXPECT_EQ(DWORD(D3DSTENCILOP_REPLACE), pass);
    // Without apply only mode 5 sets states.
    view->SetRenderMode(1, true);
    d3d::test::ClearLogs(Device());
    view->SetRenderMode(2, false);
    EXPECT_TRUE(Calls(Device(), "SetRenderState(").empty());
    view->SetRenderMode(5, false);
    EXPECT_FALSE(Calls(Device(), "SetRenderState(").empty());
    // Entering mode 5 copies nothing. The copy is made on the way out, when what was drawn in that
    // mode is already on the target.
    EXPECT_TRUE(Calls(Device(), "StretchRect(").empty());
    view->SetRenderMode(1, false);
    EXPECT_EQ(1u, Calls(Device(), "StretchRect(").size()) << "leaving mode 5 takes a snapshot";
    EXPECT_NE(nullptr, view->GetSnapshotTexture());
    view->End(nullptr, true);
    display.EndFrame();
}

// A fog ramp is a scale -1 / (end - start) and a bias end / (end - start). For 10 to 110 that is
// -1 / 100 = -0.01 and 110 / 100 = 1.1. The first two numbers of SetFog fill fogRamps 0 and 1, the
// next two fill 2 and 3.
TEST_F(DspViews, FogConstantsAndWireframe)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    view->SetFog(10, 110, 0, 50, 0.25f, 0.5f, 0.75f);
    EXPECT_NEAR(-0.01f, view->fogRamps[0], 1e-7f);
    EXPECT_NEAR(1.1f, view->fogRamps[1], 1e-6f);
    EXPECT_NEAR(10 * view->fogRamps[0] + view->fogRamps[1], 1.0f, 1e-6f) << "1 at the start";
    EXPECT_NEAR(110 * view->fogRamps[0] + view->fogRamps[1], 0.0f, 1e-6f) << "0 at the end";
    view->UploadFogConstants(false);
    float registers[8];
    Device()->GetVertexShaderConstantF(8, registers, 2);
    // Switched off, a ramp stays far above 1 at ordinary distances: at 1000 it gives -1000 +
    // 100000 = 99000.
    const float neutral[8] = {-1, 100000, -1, 100000, 0, 0, 0, 0.01f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(neutral[i], registers[i]) << i;
    view->UploadFogConstants(true);
    Device()->GetVertexShaderConstantF(8, registers, 2);
    EXPECT_EQ(view->fogRamps[0], registers[0]);
    EXPECT_EQ(0.5f, registers[5]);
    EXPECT_NEAR(1.0f / (500.0f - 0.01f), registers[7], 1e-9f);
    view->DisableFog();
    EXPECT_EQ(100000.0f, view->fogRamps[3]);
    EXPECT_FALSE(view->flags & CDspView::Fog);

    d3d::test::ClearLogs(Device());
    // The second call asks for the mode already set and must send nothing, so the log holds one
    // SetRenderState. The cache keeps numbers of its own, 1 for wireframe and 0 for solid, which
    // are not the D3DFILL values.
    view->SetWireframe(true);
    view->SetWireframe(true);
    EXPECT_EQ(std::vector<std::string>{RS(D3DRS_FILLMODE, D3DFILL_WIREFRAME)}, Calls(Device(), "SetRenderState("));
    EXPECT_EQ(1u, DspEngine().renderStateCache->fillMode);
    view->SetWireframe(false);
    EXPECT_EQ(0u, DspEngine().renderStateCache->fillMode);
}

// Coordinates from -1 to 1 become pixels by (v + 1) / 2 x size: left is (-0.5 + 1) / 2 x 640 = 160
// and bottom (0.5 + 1) / 2 x 480 = 360. The rectangle's y runs downward, so -1 is the top edge,
// unlike y in clip space.
TEST_F(DspViews, ScissorFromAClipRectangle)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    view->SetScissorFromClipRect(CMatRect(-0.5f, -1.0f, 1.0f, 0.5f));
    RECT rect{};
    Device()->GetScissorRect(&rect);
    EXPECT_EQ(160, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(640, rect.right);
    EXPECT_EQ(360, rect.bottom);
    DWORD enabled = 0;
    Device()->GetRenderState(D3DRS_SCISSORTESTENABLE, &enabled);
    EXPECT_EQ(DWORD(TRUE), enabled);
    view->DisableScissor();
    Device()->GetRenderState(D3DRS_SCISSORTESTENABLE, &enabled);
    EXPECT_EQ(DWORD(FALSE), enabled);
}

// Registers are read by number, so their layout is a contract: the world matrix in c0 to c2, the
// view-projection in c3 to c6, the camera position in c7, the fog ramps in c8, the fog colour with
// 1 / (far - near) in c9 and the depth plane in c10.
TEST_F(DspViews, TheConstantBlockAfterBegin)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    view->SetNearFar(2.0f, 202.0f);
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.2f, 0.9f, -0.1f));
    const CMatMatrix43 camera(rotation, CMatVector3(3, 4, 5));
    view->SetPerspective(camera, 1.1f);
    view->SetFog(0, 100, 0, 10, 0.1f, 0.2f, 0.3f);
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    float c[11][4];
    Device()->GetVertexShaderConstantF(0, &c[0][0], 11);
    const CMatMatrix44& vp = view->camera.viewProjection;
    // The matrix is uploaded transposed: register c3 + i holds column i, so its dot product with
    // (x, y, z, 1) gives one clip coordinate.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(vp.m[j][i], c[3 + i][j]) << "c" << 3 + i;
    EXPECT_EQ(3.0f, c[7][0]);
    EXPECT_EQ(4.0f, c[7][1]);
    EXPECT_EQ(5.0f, c[7][2]);
    EXPECT_EQ(0.0f, c[7][3]);
    EXPECT_NEAR(-0.01f, c[8][0], 1e-7f);
    EXPECT_NEAR(-0.1f, c[8][2], 1e-7f);
    EXPECT_EQ(0.2f, c[9][1]);
    EXPECT_NEAR(1.0f / 200.0f, c[9][3], 1e-8f);
    // c10 gives the view depth of a world point.
    const CMatVector3 point = camera.TransformPoint(CMatVector3(0.5f, -2.0f, 37.0f));
    // The camera matrix takes view space to world space. The point was made 37 in front of the
    // camera, so its world position has to give 37 again when it goes through c10.
    EXPECT_NEAR(37.0f, point.x * c[10][0] + point.y * c[10][1] + point.z * c[10][2] + c[10][3], 1e-3f);
    // c0 to c2: the identity world matrix, then an object's.
    EXPECT_EQ(1.0f, c[0][0]);
    EXPECT_EQ(0.0f, c[0][3]);
    view->SetWorldMatrix(CMatMatrix43(CMatMatrix33(), CMatVector3(7, 8, 9)));
    Device()->GetVertexShaderConstantF(0, &c[0][0], 3);
    EXPECT_EQ(7.0f, c[0][3]);
    EXPECT_EQ(8.0f, c[1][3]);
    EXPECT_EQ(9.0f, c[2][3]);
    // A clip plane through (0, 0, 10) facing +z keeps points beyond it.
    view->SetClipPlane(CMatVector3(0, 0, 10), CMatVector3(0, 0, 1));
    DWORD enabled = 0;
    Device()->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(1u, enabled);
    float plane[4];
    Device()->GetClipPlane(0, plane);
    // With a vertex shader Direct3D tests a clip plane in clip space, so the world plane is
    // carried there through the view-projection. The dot product with the point's clip position
    // still gives the world distance: (1, 2, 12) lies 12 - 10 = 2 beyond the plane.
    const CMatVector3 world(1, 2, 12);
    float clip[4];
    for (int j = 0; j < 4; ++j)
        clip[j] = world.x * vp.m[0][j] + world.y * vp.m[1][j] + world.z * vp.m[2][j] + vp.m[3][j];
    EXPECT_NEAR(2.0f, plane[0] * clip[0] + plane[1] * clip[1] + plane[2] * clip[2] + plane[3] * clip[3], 1e-3f);
    view->End(nullptr, true);
    display.EndFrame();
}

// Each axis goes through (p - origin) x scale: the origin (1, 1, 0) lands on 0, and (3, 3, 0) on 2
// x 0.5 = 1 and 2 x -0.5 = -1. The negative y scale turns y that runs down into y that runs up.
TEST_F(DspViews, ClipSpaceTransform)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    view->SetClipSpaceTransform(CMatVector3(1, 1, 0), CMatVector3(0.5f, -0.5f, 1));
    const CMatMatrix44& vp = view->camera.viewProjection;
    struct Case {
        CMatVector3 in;
        CMatVector3 out;
    };
    for (const Case& c : {Case{{1, 1, 0}, {0, 0, 0}}, Case{{3, 3, 0}, {1, -1, 0}}}) {
        for (int j = 0; j < 3; ++j) {
            const float value = c.in.x * vp.m[0][j] + c.in.y * vp.m[1][j] + c.in.z * vp.m[2][j] + vp.m[3][j];
            EXPECT_NEAR((&c.out.x)[j], value, 1e-6f) << c.in.x << " component " << j;
        }
    }
    view->SetIdentityTransform();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(i == j ? 1.0f : 0.0f, view->camera.viewProjection.m[i][j]);
}

// A transform set for a few draws and the saved state put back: the
// camera, the constant block and the clip plane on the device are the ones
// from before, and a view not drawing leaves the device alone.
TEST_F(DspViews, ASavedCameraStatePutBackRestoresTheConstantsAndTheClipPlane)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(CDspView::ClipPlane, 1);
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.3f, -0.7f, 0.1f));
    view->SetPerspective(CMatMatrix43(rotation, CMatVector3(-6, 9, 2)), 1.0f);
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(view->Begin(0, true, true));
    view->SetClipPlane(CMatVector3(0, 0, 10), CMatVector3(0.2f, 0.1f, 1));
    float plane[4], constants[4][4];
    Device()->GetClipPlane(0, plane);
    Device()->GetVertexShaderConstantF(3, &constants[0][0], 4);
    CDspView::SCameraState state;
    view->SaveCameraState(state);
    // Projection and frustum are copied straight from the view, so the checks below compare with
    // what the view had and not with what SaveCameraState chose to keep.
    const CMatMatrix44 projection = view->projection;
    const CMatFrustum frustum = view->frustum;

    // The device's plane is in clip space and depends on the view-projection, so a new transform
    // has to send a new plane although the world plane is the same. The assertion below makes sure
    // that there is something to restore.
    view->SetIdentityTransform();
    float changed[4];
    Device()->GetClipPlane(0, changed);
    ASSERT_NE(std::memcmp(changed, plane, sizeof(plane)), 0) << "the clip-space transform moved the plane";
    view->RestoreCameraState(state);
    float after[4], afterConstants[4][4];
    Device()->GetClipPlane(0, after);
    Device()->GetVertexShaderConstantF(3, &afterConstants[0][0], 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(after[i], plane[i], 1e-6f) << i;
    EXPECT_EQ(std::memcmp(afterConstants, constants, sizeof(constants)), 0);
    EXPECT_EQ(std::memcmp(&view->camera.viewProjection, &state.camera.viewProjection, sizeof(CMatMatrix44)), 0);
    // The projection and the culling frustum come back with the camera:
    // the world's next draws cull against the world's frustum.
    EXPECT_EQ(std::memcmp(&view->projection, &projection, sizeof(CMatMatrix44)), 0);
    for (int32_t i = 0; i < CMatFrustum::PlaneCount; ++i) {
        const CMatPlane& kept = frustum.GetPlane(i);
        const CMatPlane& back = view->frustum.GetPlane(i);
        EXPECT_EQ(back.normal.x, kept.normal.x) << i;
        EXPECT_EQ(back.normal.y, kept.normal.y) << i;
        EXPECT_EQ(back.normal.z, kept.normal.z) << i;
        EXPECT_EQ(back.d, kept.d) << i;
    }
    view->End(nullptr, true);
    display.EndFrame();

    // Ended: the record is put back, the device keeps what it has.
    view->SetIdentityTransform();
    // Plants a marker in c3, namely the row that belongs in c4. A restore that still wrote to the
    // device would put c3's own row back and wipe the marker out.
    Device()->SetVertexShaderConstantF(3, &afterConstants[1][0], 1);
    view->RestoreCameraState(state);
    float untouched[4];
    Device()->GetVertexShaderConstantF(3, untouched, 1);
    EXPECT_EQ(std::memcmp(untouched, afterConstants[1], sizeof(untouched)), 0);
    EXPECT_EQ(std::memcmp(view->constants, state.constants, sizeof(state.constants)), 0);
}

TEST_F(DspViews, NearAndFarKeepTheFieldOfView)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    view->SetPerspective(CMatMatrix43(), 1.2f);
    const float xScale = view->projection.m[0][0];
    const float yScale = view->projection.m[1][1];
    view->SetNearFar(1.0f, 50.0f);
    EXPECT_EQ(1.0f, view->nearZ);
    // The depth terms are far / (far - near) = 50 / 49 and -near x far / (far - near) = -50 / 49,
    // which take near to 0 and far to 1.
    EXPECT_NEAR(50.0f / 49.0f, view->projection.m[2][2], 1e-5f);
    EXPECT_NEAR(-50.0f / 49.0f, view->projection.m[3][2], 1e-5f);
    EXPECT_NEAR(view->projection.m[1][1] / view->projection.m[0][0], yScale / xScale, 1e-5f)
        << "the aspect stays";
    EXPECT_EQ(view->projection.m[2][2], view->camera.projection.m[2][2]);
    view->SetPerspective(CMatMatrix43(), 1.2f);
    EXPECT_NEAR(yScale, view->projection.m[1][1], 1e-5f) << "the field of view given there comes back";
    EXPECT_NEAR(xScale, view->projection.m[0][0], 1e-5f);
}

// The second argument decides the depth surface: a back-buffer view lends the device's own, and
// null makes the texture view create one for itself.
TEST_F(DspViews, TextureViewsAndTheirDepth)
{
    CDspMainDX9& display = Display640();
    CDspRendertargetTexture target(128, 64, 0, false, false);
    ASSERT_GE(target.GetId(), 0);
    CDspView* backBufferView = display.CreateView(0, 1);
    CDspView* shared = display.CreateTextureView(&target, backBufferView, 1, 1);
    CDspView* own = display.CreateTextureView(&target, nullptr, 1, 1);
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(128u, own->width);
    auto* ownDX9 = static_cast<CDspViewDX9*>(own);
    ASSERT_NE(nullptr, ownDX9->OwnDepthSurface());
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(shared->Begin(1, true, true));
    IDirect3DSurface9* depth = nullptr;
    Device()->GetDepthStencilSurface(&depth);
    EXPECT_EQ(display.DepthSurface(), depth) << "a back-buffer view shares the device's own surface";
    // The getter adds a reference, so it is given back each time before the pointer is filled
    // again.
    if (depth)
        depth->Release();
    shared->End(nullptr, true);
    ASSERT_TRUE(own->Begin(1, true, true));
    Device()->GetDepthStencilSurface(&depth);
    EXPECT_EQ(ownDX9->OwnDepthSurface(), depth);
    if (depth)
        depth->Release();
    own->End(nullptr, true);
    Device()->GetDepthStencilSurface(&depth);
    EXPECT_EQ(display.DepthSurface(), depth) << "End sets the device's surface back";
    if (depth)
        depth->Release();
    display.EndFrame();

    // A Direct3D 9 reset fails while default-pool surfaces are still held, so the view has to let
    // its depth surface go before it and make a new one afterwards. A pointer kept from before
    // must not be used.
    ASSERT_TRUE(display.ResetDevice());
    EXPECT_NE(nullptr, ownDX9->OwnDepthSurface()) << "rebuilt after the reset";
    own->Release();
    shared->Release();
    backBufferView->Release();
}

// Notes when it is called and with what inverse width. The list belongs to the test: order has to
// be set before End runs, since Prepare and Render use it without a check.
struct CountingEffect final : CDspPostEffect {
    CountingEffect() : CDspPostEffect(0) {}
    uint32_t GetTypeId() const override { return 0; }
    void Write(CBaseStreamOut&) const override {}
    void Render(CDspTexture* snapshot, float w, float) override
    {
        order->push_back("render");
        EXPECT_NE(nullptr, snapshot);
        inverseWidth = w;
    }
    void Prepare(CDspTexture*, float, float) override { order->push_back("prepare"); }
    std::vector<std::string>* order = nullptr;
    float inverseWidth = 0;
};

// Hands out pointers to its own two effects in array order, so it has to outlive the End call. One
// list shared with them lets items and overlay be compared in a single sequence.
struct Hooks final : CDspPostRender {
    void CollectSnapshotItems(std::vector<CDspPostEffect*>& items) override
    {
        for (CountingEffect& effect : effects)
            items.push_back(&effect);
    }
    void RenderOverlay(uint32_t width, uint32_t height) override
    {
        order.push_back("overlay " + std::to_string(width) + "x" + std::to_string(height));
    }
    CountingEffect effects[2];
    std::vector<std::string> order;
};

// A portrait or minimap drawn last leaves its texture bound; the frame's
// end puts the back buffer back before its full-screen viewport, which a
// smaller target would refuse.
TEST_F(DspViews, AFrameEndingOnATextureViewEndsOnTheBackBufferWithoutARefusal)
{
    CDspMainDX9& display = Display640();
    CDspRendertargetTexture target(128, 64, 0, false, false);
    ASSERT_GE(target.GetId(), 0);
    CDspView* own = display.CreateTextureView(&target, nullptr, 1, 1);
    ASSERT_NE(nullptr, own);
    ASSERT_TRUE(display.BeginFrame());
    d3d::test::ClearLogs(Device());
    ASSERT_TRUE(own->Begin(1, true, true));
    own->End(nullptr, true);
    display.EndFrame();
    // The message takes front() of a list that is empty when the check passes. That is sound
    // because the streamed part runs only on failure, when there is an entry.
    EXPECT_TRUE(d3d::test::ValidationErrors(Device()).empty())
        << d3d::test::ValidationErrors(Device()).front();
    IDirect3DSurface9* bound = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, Device()->GetRenderTarget(0, &bound));
    ASSERT_EQ(D3D_OK, Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    EXPECT_EQ(backBuffer, bound);
    D3DVIEWPORT9 port{};
    Device()->GetViewport(&port);
    EXPECT_EQ(640u, port.Width);
    EXPECT_EQ(480u, port.Height);
    bound->Release();
    backBuffer->Release();
    own->Release();
}

// A frame drawn on the back buffer alone ends without binding it again.
TEST_F(DspViews, AFrameEndingOnTheBackBufferBindsNoTargetAtItsEnd)
{
    CDspMainDX9& display = Display640();
    ASSERT_TRUE(display.BeginFrame());
    d3d::test::ClearLogs(Device());
    display.EndFrame();
    EXPECT_TRUE(Calls(Device(), "SetRenderTarget(").empty()) << Calls(Device(), "SetRenderTarget(").front();
    EXPECT_EQ(1u, Calls(Device(), "SetViewport(").size());
}

TEST_F(DspViews, EndRunsTheSnapshotItemsThenTheOverlay)
{
    CDspMainDX9& display = Display640();
    CDspView* view = display.CreateView(0, 1);
    Hooks hooks;
    for (CountingEffect& effect : hooks.effects)
        effect.order = &hooks.order;
    ASSERT_TRUE(display.BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    d3d::test::ClearLogs(Device());
    // The first item is prepared and rendered before the second is prepared. The fresh copy
    // between them lets the second work on the picture that the first one left.
    view->End(&hooks, true);
    display.EndFrame();
    const std::vector<std::string> expected = {"prepare", "render", "prepare", "render", "overlay 640x480"};
    EXPECT_EQ(expected, hooks.order);
    EXPECT_FLOAT_EQ(1.0f / 640.0f, hooks.effects[0].inverseWidth);
    EXPECT_EQ(2u, Calls(Device(), "StretchRect(").size()) << "one copy before the first item, one between";
    EXPECT_EQ(1u, Calls(Device(), "SetPixelShader(").size());
}

}  // namespace

#include "display/DspBuffer.h"
#include "display/DspScreenQuad.h"

namespace {

TEST_F(DspViews, TheScreenQuadCoversClipSpaceWithVZeroAtTheTop)
{
    CDspMainDX9& display = Display640();
    CDspScreenQuad quad;
    ASSERT_NE(nullptr, quad.Vertices());
    EXPECT_EQ(20u, quad.Vertices()->Stride());
    ASSERT_EQ(1u, display.DeclarationCache().size());
    EXPECT_EQ(display.DeclarationCache()[0].declarationId, quad.Declaration());
    EXPECT_EQ(0x20001u, display.DeclarationCache()[0].elementMasks[0]);
    void* data = nullptr;
    ASSERT_TRUE(DspBufferManager()->LockVertexBufferReadOnly(quad.Vertices()->BufferId(), data));
    const float* v = static_cast<const float*>(data);
    // Two triangles, each vertex as x, y, z, u and v. y is 1 where v is 0, because clip space runs
    // up while texture rows run down; the other way round the picture would stand on its head.
    const float expected[6][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1},
                                  {1, 1, 0, 1, 0},  {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(expected[i][j], v[i * 5 + j]) << "vertex " << i;
    DspBufferManager()->UnlockVertexBuffer(quad.Vertices()->BufferId());

    ASSERT_TRUE(display.BeginFrame());
    d3d::test::ClearLogs(Device());
    // Draw(true) binds the quad's stream and draws. Draw(false) only draws and counts on that
    // stream still being bound, so nothing else may bind stream 0 in between.
    quad.Draw(true);
    EXPECT_EQ(1u, Calls(Device(), "SetStreamSource(0").size());
    const auto draws = Calls(Device(), "DrawPrimitive(");
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(0u, draws[0].find("DrawPrimitive(4, 0, 2)")) << draws[0];
    d3d::test::ClearLogs(Device());
    quad.Draw(false);
    EXPECT_TRUE(Calls(Device(), "SetStreamSource(").empty());
    display.EndFrame();
}

}  // namespace
