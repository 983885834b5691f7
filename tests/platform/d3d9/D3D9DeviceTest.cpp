/*
 * Exercises a Direct3D 9 device apart from its drawing rules: default states, the lost and reset
 * cycle, scene brackets, cursor, gamma, queries, logging and what outlives the device. Tests run
 * on the DeviceTest fixture and share its device, d3d and config members; a test that needs other
 * settings changes config first and then calls Create for a new device. Calls go through the
 * public interfaces and are judged by their HRESULT and by reading state back. The helpers in
 * platform::d3d9::test supply what those interfaces don't offer, such as forcing the lost state,
 * object ids and the call log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/d3d9/D3D9TestDevice.h"

namespace d3d9test {
namespace {

namespace test = platform::d3d9::test;

TEST_F(DeviceTest, CreationWithAutoDepthGivesDirect3DDefaults)
{
    // D3DRS_ZENABLE belongs in this table only because the device was created with an automatic
    // depth surface; without one its default is D3DZB_FALSE, as the next test shows.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},         {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},     {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_FILLMODE, D3DFILL_SOLID},     {D3DRS_COLORWRITEENABLE, 0xF},       {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF}, {D3DRS_BLENDFACTOR, 0xFFFFFFFF},    {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ALPHABLENDENABLE, FALSE},     {D3DRS_SRCBLEND, D3DBLEND_ONE},      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},  {D3DRS_SCISSORTESTENABLE, FALSE},
    };
    for (const auto& s : states) {
        // Starts at a number no row expects, so a getter that returned D3D_OK without writing its
        // output would still fail the comparison.
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetRenderState(s.state, &value), D3D_OK);
        EXPECT_EQ(value, s.value) << "render state " << s.state;
    }
    const struct {
        D3DSAMPLERSTATETYPE state;
        DWORD value;
    } samplers[] = {
        {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
        {D3DSAMP_MAGFILTER, D3DTEXF_POINT},  {D3DSAMP_MINFILTER, D3DTEXF_POINT},   {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
        {D3DSAMP_MAXANISOTROPY, 1},          {D3DSAMP_BORDERCOLOR, 0},
    };
    // Pixel samplers run from 0 to 15 and the vertex texture samplers are numbered apart from
    // them, with D3DVERTEXTEXTURESAMPLER3 being 260. The list takes both ends and a middle of the
    // first range and the last of the second.
    for (DWORD sampler : {0u, 7u, 15u, D3DVERTEXTEXTURESAMPLER3}) {
        for (const auto& s : samplers) {
            DWORD value = 0xDEAD;
            ASSERT_EQ(device->GetSamplerState(sampler, s.state, &value), D3D_OK);
            EXPECT_EQ(value, s.value) << "sampler " << sampler << " state " << s.state;
        }
    }
    // Nothing has called SetViewport yet, so this is the size the device chose at creation.
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 640u);
    EXPECT_EQ(vp.Height, 480u);
}

TEST_F(DeviceTest, WithoutAutoDepthZEnableIsFalse)
{
    // The device is built by hand here because the presentation parameters differ from the usual
    // ones. The old device goes first, and the config is handed over before the factory is
    // created.
    Destroy();
    platform::d3d9::SetConfig(config);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = WindowedParameters();
    pp.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    // D3DZB_FALSE is 0, so the variable starts at 1 to tell a written answer from an untouched
    // one.
    DWORD value = 1;
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(D3DZB_FALSE));
    // A non-null start value proves that the failing call clears the caller's pointer itself; code
    // that tests the pointer instead of the result depends on that.
    IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(1);
    EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
}

TEST_F(DeviceTest, RenderStatesByNumberAndUnknownStates)
{
    // The water material sets these by number.
    for (DWORD state : {14u, 15u, 23u, 27u}) {
        // 14 is D3DRS_ZWRITEENABLE, 15 D3DRS_ALPHATESTENABLE, 23 D3DRS_ZFUNC and 27
        // D3DRS_ALPHABLENDENABLE. Zero is no D3DCMPFUNC value, yet state 23 takes it: the number
        // of the state is checked here, not the value.
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(state), 0), D3D_OK) << state;
    }
    DWORD value = 1;
    // Reads by name what was written as number 14, so both routes must reach the same slot.
    device->GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, 0u);
    // 10 falls in a gap between defined render states and 4000 lies far past the last one, so a
    // plain upper bound would not be enough to refuse both.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(10), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(4000), 1), D3DERR_INVALIDCALL);
    // Sampler 16 is the first number after the pixel samplers, and sampler state 14 is one past
    // D3DSAMP_DMAPOFFSET, which is 13.
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, D3DSAMPLERSTATETYPE(14), 0), D3DERR_INVALIDCALL);
}

// Walks a device from lost, through ready for reset, to working again, with TestCooperativeLevel
// naming the stage each time. The default-pool buffer has to be released before Reset succeeds,
// while the managed texture may stay alive and keeps its contents.
TEST_F(DeviceTest, LostDeviceAndResetRules)
{
    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dynamic,
                                         nullptr),
              D3D_OK);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // One marked byte, looked for again after the reset.
    static_cast<uint8_t*>(lr.pBits)[5] = 0x5A;
    managed->UnlockRect(0);
    // These three settings differ from the defaults on purpose: culling is normally D3DCULL_CCW,
    // mip filtering D3DTEXF_NONE and the texture slot empty. Without that, the checks after Reset
    // couldn't tell restored defaults from state left alone.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetSamplerState(3, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, managed);

    test::LoseDevice(device);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = WindowedParameters();
    // Reset can't end the lost state by itself; it keeps failing with the same code until
    // AllowReset moves the device on to D3DERR_DEVICENOTRESET.
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    test::AllowReset(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    const uint32_t bufferId = test::ObjectId(dynamic);
    // The dynamic buffer lives in D3DPOOL_DEFAULT and is still held, so Reset refuses and the last
    // error names it by type and id. The refusal leaves the device in D3DERR_DEVICENOTRESET, so
    // the same call can be tried again after the release.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    const auto errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("VertexBuffer#" + std::to_string(bufferId)), std::string::npos) << errors.back();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    dynamic->Release();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    device->GetSamplerState(3, D3DSAMP_MIPFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_NONE));
    // Reset drops the texture binding, but the test still owns its own reference, which is why the
    // managed texture can be locked below.
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[5], 0x5A);
    managed->UnlockRect(0);
    managed->Release();
}

TEST_F(DeviceTest, ResetRefusedWhileTheBackBufferIsHeldAndResizesIt)
{
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DPRESENT_PARAMETERS pp = WindowedParameters(320, 200);
    // The reference taken by GetBackBuffer blocks the reset just as a held default-pool resource
    // does; a caller has to release it first and fetch the new surface afterwards.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    back->Release();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 200u);
    back->Release();
    // No SetViewport call was made, so the viewport has to follow the new back buffer to 320 by
    // 200.
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 320u);
    EXPECT_EQ(vp.Height, 200u);
}

TEST_F(DeviceTest, ResetFreesReleasedObjectsThatWereOnlyBound)
{
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    device->SetTexture(2, target);
    // From here the binding on sampler 2 is the last thing holding the texture. Such an object
    // must not count as a leftover default-pool resource, or the Reset below would be refused with
    // nothing the caller could release.
    target->Release();  // still bound
    D3DPRESENT_PARAMETERS pp = WindowedParameters();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    for (const std::string& name : test::LiveObjects(device)) {
        // rfind with position 0 looks at the start of the name alone, so this is a prefix test: a
        // name such as Texture#7 fails it, while one that merely contains that text further on
        // does not.
        EXPECT_EQ(name.rfind("Texture#", 0), std::string::npos) << name;
    }
}

TEST_F(DeviceTest, SetRenderTargetResetsViewportAndScissor)
{
    D3DVIEWPORT9 vp = {0, 0, 640, 480, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    // A small rectangle away from the origin, so the reset to the full 256 by 256 target can't be
    // confused with a scissor that was left as it was.
    RECT scissor = {10, 10, 20, 20};
    device->SetScissorRect(&scissor);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Y, 0u);
    EXPECT_EQ(vp.Width, 256u);
    EXPECT_EQ(vp.Height, 256u);
    device->GetScissorRect(&scissor);
    EXPECT_EQ(scissor.right, 256);
    EXPECT_EQ(scissor.bottom, 256);
    // A viewport larger than the new target is refused.
    vp = {0, 0, 300, 200, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&vp), D3DERR_INVALIDCALL);
    // Target 0 can't be emptied, unlike the depth surface, which may be set to null.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(1, level), D3DERR_INVALIDCALL);
    level->Release();
    target->Release();
}

// Scenes don't nest, and Present is refused while one is open. The refused BeginScene and Present
// leave the open scene as it was, which is why the EndScene after them succeeds.
TEST_F(DeviceTest, SceneBrackets)
{
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, CursorAndGammaAreRecorded)
{
    IDirect3DSurface9* image = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &image, nullptr), D3D_OK);
    EXPECT_EQ(device->SetCursorProperties(3, 5, image), D3D_OK);
    // The hot spot must lie inside the 32 by 32 image, so 31 is the largest coordinate and 32 is
    // refused. The refused call changes nothing: the checks below still find 3 and 5.
    EXPECT_EQ(device->SetCursorProperties(32, 0, image), D3DERR_INVALIDCALL);
    device->SetCursorPosition(100, 120, D3DCURSOR_IMMEDIATE_UPDATE);
    // ShowCursor returns the visibility from before the call: hidden at first, then shown by the
    // line above it.
    EXPECT_FALSE(device->ShowCursor(TRUE));
    EXPECT_TRUE(device->ShowCursor(FALSE));
    const auto cursor = test::Cursor(device);
    EXPECT_EQ(cursor.hotX, 3u);
    EXPECT_EQ(cursor.hotY, 5u);
    EXPECT_EQ(cursor.image, test::ObjectId(image));
    EXPECT_EQ(cursor.x, 100);
    EXPECT_EQ(cursor.y, 120);
    EXPECT_FALSE(cursor.visible);
    image->Release();

    D3DGAMMARAMP ramp{};
    for (int i = 0; i < 256; ++i) {
        // Each channel gets its own curve, so swapped channels would show up. The values stay
        // within a WORD: red peaks at 255 * 200 = 51000 and blue falls no lower than 65280.
        ramp.red[i] = WORD(i * 200);
        ramp.green[i] = WORD(i * 100);
        ramp.blue[i] = WORD(65535 - i);
    }
    device->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
    D3DGAMMARAMP read{};
    device->GetGammaRamp(0, &read);
    EXPECT_EQ(std::memcmp(&read, &ramp, sizeof ramp), 0);
}

TEST_F(DeviceTest, EventQueryAnswersAndFollowsTheLostState)
{
    IDirect3DQuery9* query = nullptr;
    // Type 9 is D3DQUERYTYPE_OCCLUSION, which this device doesn't offer. Passing a null pointer,
    // as in the next call, is how Direct3D 9 lets a caller ask for support without creating a
    // query.
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE(9), &query), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    EXPECT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    // With no data buffer and size 0 this asks just for the status. The event counts as reached at
    // once, so a loop waiting for S_OK ends on its first pass.
    EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_OK);
    test::LoseDevice(device);
    // A lost device has to be reported here as well, since a caller that polls for S_OK alone
    // would otherwise never leave its loop.
    EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
    query->Release();
}

TEST_F(DeviceTest, ShortSceneLogsOneStableLinePerCall)
{
    // The setting is read when the device is made, so it has to be in place before Create;
    // ClearLogs then drops whatever setup has logged.
    config.logCalls = true;
    Create();
    test::ClearLogs(device);
    D3DVIEWPORT9 vp = {0, 0, 320, 240, 0.0f, 1.0f};
    device->BeginScene();
    device->SetViewport(&vp);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    // States and flags are logged as numbers: 27 is D3DRS_ALPHABLENDENABLE, and target 1 with
    // depth 2 gives 0x00000003. Whole floats lose their decimals, so 1.0f reads 1.
    const std::vector<std::string> expected = {
        "BeginScene() = D3D_OK",
        "SetViewport(0, 0, 320, 240, 0, 1) = D3D_OK",
        "SetRenderState(27, 1) = D3D_OK",
        "Clear(0, NULL, 0x00000003, 0xFF102030, 1, 0) = D3D_OK",
        "EndScene() = D3D_OK",
        "Present(NULL, NULL, NULL, NULL) = D3D_OK",
    };
    EXPECT_EQ(test::CallLog(device), expected);
    EXPECT_EQ(test::CallLog(d3d), expected) << "the factory and its device share one log";
}

// Sets an environment variable for one scope and puts the old value back.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        // Copied before setenv runs, because that call may invalidate the pointer getenv returned.
        old_ = old ? old : "";
        setenv(name, value, 1);
    }
    ~EnvironmentScope()
    {
        // A variable that was unset must be removed again, since set but empty is a different
        // state to whoever reads it next.
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // The pointer is kept, not the text, so the name has to outlive the scope.
    const char* name_;
    bool hadOld_;
    std::string old_;
};

TEST_F(DeviceTest, CallLogIsOffUnlessTheSettingOrTheEnvironmentAsks)
{
    auto frame = [this] {
        // Drops the lines from Create and the pipeline setup, so each case compares the same five
        // calls. One of them, render state 250, is invalid on purpose and accounts for the single
        // error expected of every case.
        test::ClearLogs(device);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRENDERSTATETYPE(250), 1);
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        device->EndScene();
    };
    const std::vector<std::string> logged = {
        "SetRenderState(23, 5) = D3D_OK",
        "SetRenderState(250, 1) = D3DERR_INVALIDCALL",
        "BeginScene() = D3D_OK",
        "DrawPrimitive(4, 0, 1) = D3D_OK",
        "EndScene() = D3D_OK",
    };

    const struct {
        const char* name;
        bool setting;
        const char* environment;  // null: unset
        bool expectLog;
    } cases[] = {
        {"default", false, nullptr, false},
        {"environment asks", false, "1", true},
        {"environment says no", false, "0", false},
        {"setting asks", true, nullptr, true},
    };
    for (const auto& c : cases) {
        // The scope is built even for cases that want the variable unset, because its destructor
        // is what puts the earlier value back. The variable has to be settled before Create for
        // the new device to see it.
        EnvironmentScope scope(platform::d3d9::kLogCallsVariable, c.environment ? c.environment : "");
        if (!c.environment) {
            unsetenv(platform::d3d9::kLogCallsVariable);
        }
        // Starts from a fresh Config so that nothing set for the previous case carries over.
        config = Config{};
        config.logCalls = c.setting;
        Create();
        IDirect3DVertexBuffer9* buffer = PositionBuffer(3);
        BindPipeline(buffer);
        // The stream binding keeps the buffer alive for the draw in frame().
        buffer->Release();
        frame();
        EXPECT_EQ(test::CallLog(device), c.expectLog ? logged : std::vector<std::string>{}) << c.name;
        // Draw snapshots are kept only when calls are logged.
        EXPECT_EQ(test::Draws(device).size(), c.expectLog ? 1u : 0u) << c.name;
        // Validation errors are kept whether or not calls are.
        EXPECT_EQ(Errors().size(), 1u) << c.name;
    }
    // The environment's log went to its file once its device and factory
    // were released (by the next case's Create); the setting's goes nowhere.
    std::ifstream file(platform::d3d9::kCallLogFile);
    std::vector<std::string> written;
    for (std::string line; std::getline(file, line);) {
        written.push_back(line);
    }
    file.close();
    // Removed before the assertions, so a failing run leaves no file for the next one to read.
    std::filesystem::remove(platform::d3d9::kCallLogFile);
    ASSERT_GE(written.size(), logged.size());
    // The file can hold setup calls too, so the five lines are searched for as one unbroken run
    // anywhere in it.
    EXPECT_TRUE(std::search(written.begin(), written.end(), logged.begin(), logged.end()) != written.end());
}

TEST_F(DeviceTest, ObjectsAliveAtDeviceReleaseAreReportedAndOutliveIt)
{
    IDirect3DVertexBuffer9* leaked = PositionBuffer(4);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device->SetTexture(0, texture);  // the binding goes with the device
    auto* core = test::DeviceOf(device);
    // Fetched while the device still exists, because the errors of interest are written during its
    // release and it can't be asked afterwards.
    auto log = core->SharedLog();
    device->Release();
    device = nullptr;
    bool reported = false;
    for (const auto& entry : log->ValidationEntries()) {
        reported |= entry.error && entry.text.find("still alive") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    void* data = nullptr;
    EXPECT_EQ(leaked->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(leaked->Unlock(), D3D_OK);
    // A count of 0 shows that neither the device nor a binding still held a reference.
    EXPECT_EQ(leaked->Release(), 0u);
    IDirect3DSurface9* level = nullptr;
    // Level 1 is the second and last of the texture's two levels. Surfaces can still be taken from
    // the texture and locked without a device, but GetDevice has nothing left to return and fails.
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(level->UnlockRect(), D3D_OK);
    IDirect3DDevice9* none = nullptr;
    EXPECT_EQ(level->GetDevice(&none), D3DERR_INVALIDCALL);
    level->Release();
    EXPECT_EQ(texture->Release(), 0u);
}

}  // namespace
}  // namespace d3d9test
