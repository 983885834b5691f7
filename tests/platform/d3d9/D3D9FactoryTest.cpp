/*
 * Checks that a Direct3D 9 factory reports adapters, modes, formats and caps, and accepts or
 * refuses devices, according to the installed Config. A test normally builds a Config and passes
 * it to Make, which installs it and then creates the factory the queries run on. The settings are
 * global to the layer, so TearDown puts the defaults back after releasing the factory. The backend
 * test creates and releases its own factories and leaves the shared pointer null.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/d3d9/D3D9TestDevice.h"

namespace d3d9test {
namespace {

using platform::d3d9::AdapterConfig;

class FactoryTest : public ::testing::Test {
protected:
    // Also runs after a failed assertion, and for tests that never call Make, so d3d can be null
    // here.
    void TearDown() override
    {
        if (d3d) {
            d3d->Release();
        }
        platform::d3d9::SetConfig(Config{});
    }

    // Direct3DCreate9 takes no settings, so the config has to be installed first. Meant for one
    // call per test: d3d holds one reference and TearDown releases it once.
    void Make(const Config& config)
    {
        platform::d3d9::SetConfig(config);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }

    IDirect3D9* d3d = nullptr;
};

// Adapter 0 is narrowed and adapter 1 keeps the defaults, so a test can compare the two. Adapter 0
// lacks D24S8, the depth format WindowedParameters asks for, so device creation on it must choose
// another.
Config ThreeRatesNoFourSamples()
{
    Config config;
    AdapterConfig adapter = platform::d3d9::DefaultAdapter();
    adapter.description = "Test adapter";
    adapter.modesX8R8G8B8 = {{1024, 768, 50}, {1024, 768, 60}, {1024, 768, 75}};
    adapter.modesR5G6B5 = {{800, 600, 60}};
    adapter.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES};
    adapter.depthFormats = {D3DFMT_D24X8, D3DFMT_D16};
    config.adapters = {adapter, platform::d3d9::DefaultAdapter()};
    return config;
}

TEST_F(FactoryTest, AdaptersAndModesComeFromTheConfiguration)
{
    Make(ThreeRatesNoFourSamples());
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(std::string(id.Description), "Test adapter");
    // Two adapters have ordinals 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);

    ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
    // Same order as the configured list: the mode index must follow it.
    const UINT rates[] = {50, 60, 75};
    for (UINT i = 0; i < 3; ++i) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        EXPECT_EQ(mode.Width, 1024u);
        EXPECT_EQ(mode.Height, 768u);
        EXPECT_EQ(mode.RefreshRate, rates[i]);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    }
    D3DDISPLAYMODE mode{};
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);

    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_2_SAMPLES,
                                              nullptr),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES,
                                              nullptr),
              D3DERR_NOTAVAILABLE);
    // The four-sample type refused on adapter 0 passes here, which shows that the list is kept per
    // adapter.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                              nullptr),
              D3D_OK);
}

TEST_F(FactoryTest, FormatChecksFollowTheAdaptersDepthFormats)
{
    Make(ThreeRatesNoFourSamples());
    // D3DOK_NOAUTOGEN is a success code, so the rows compare exact results; a SUCCEEDED test could
    // not tell it from D3D_OK. DXT formats can be sampled, but DXT1 is refused as a render target.
    const struct {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3DOK_NOAUTOGEN},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
            << "format " << c.format << " usage " << c.usage;
    }
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
}

TEST_F(FactoryTest, CapsPresetBelowShaderModel2)
{
    Config config;
    // A default Config already has an adapter at index 0, so it can be edited in place.
    config.adapters[0].caps = platform::d3d9::CapsPixelShader14();
    Make(config);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The low word holds the major version in its high byte and the minor in its low byte: 1.4 is
    // 0x0104, 2.0 is 0x0200. The mask removes the shader type in the high word.
    EXPECT_LT(caps.PixelShaderVersion & 0xFFFF, 0x0200u);
    EXPECT_GE(caps.VertexShaderVersion & 0xFFFF, 0x0200u);
    EXPECT_EQ(caps.AdapterOrdinal, 0u);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
}

TEST_F(FactoryTest, BackendChoiceAndItsVariable)
{
    // Only creation is checked, not which backend results. A variable of "headless" is accepted
    // and "Headless" refused, so the match is case-sensitive.
    struct Case {
        platform::d3d9::Backend chosen;
        const char* variable;  // null: unset
        bool created;
    };
    const Case cases[] = {
        {platform::d3d9::Backend::Headless, nullptr, true},
        {platform::d3d9::Backend::OpenGL, nullptr, true},
        {platform::d3d9::Backend::OpenGL, "headless", true},
        {platform::d3d9::Backend::Headless, "opengl", true},
        {platform::d3d9::Backend::Headless, "Headless", false},
        {platform::d3d9::Backend::Headless, "", false},
    };
    for (const Case& c : cases) {
        Config config;
        config.backend = c.chosen;
        platform::d3d9::SetConfig(config);
        if (c.variable) {
            setenv(platform::d3d9::kBackendVariable, c.variable, 1);
        }
        IDirect3D9* made = Direct3DCreate9(D3D_SDK_VERSION);
        // Cleared before the expectation so that the value cannot reach the next case or a later
        // test.
        unsetenv(platform::d3d9::kBackendVariable);
        EXPECT_EQ(made != nullptr, c.created) << (c.variable ? c.variable : "(unset)");
        if (made) {
            made->Release();
        }
    }
}

TEST_F(FactoryTest, AnAdapterCanRefuseEveryDevice)
{
    Config config;
    config.adapters[0].createDeviceResult = D3DERR_OUTOFVIDEOMEMORY;
    Make(config);
    D3DPRESENT_PARAMETERS pp = WindowedParameters();
    // A non-null marker that is not dereferenced: it proves CreateDevice resets the output pointer
    // on failure.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device, nullptr);
}

TEST_F(FactoryTest, NoAdaptersAndWrongVersion)
{
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    Config config;
    config.adapters.clear();
    // An empty adapter list still gives a factory; it is ordinal 0 that becomes invalid in the
    // calls below.
    Make(config);
    EXPECT_EQ(d3d->GetAdapterCount(), 0u);
    D3DCAPS9 caps{};
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS pp = WindowedParameters();
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL);
}

TEST_F(FactoryTest, DeviceCreationChecksPresentParameters)
{
    Make(ThreeRatesNoFourSamples());
    // Takes the parameters by value because CreateDevice may write back into them, which would
    // alter the caller's baseline. Only the result matters, so a created device is released at
    // once.
    auto create = [this](D3DPRESENT_PARAMETERS pp, DWORD behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING) {
        IDirect3DDevice9* device = nullptr;
        const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, behavior, &pp, &device);
        if (device) {
            device->Release();
        }
        return hr;
    };
    // The valid baseline: 1024 x 768 at 75 Hz is a configured mode and D24X8 a configured depth
    // format. The next cases copy it and change one field, so a refusal points to that field.
    D3DPRESENT_PARAMETERS full = WindowedParameters(1024, 768);
    full.Windowed = FALSE;
    full.BackBufferFormat = D3DFMT_X8R8G8B8;
    full.AutoDepthStencilFormat = D3DFMT_D24X8;
    full.FullScreen_RefreshRateInHz = 75;
    full.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    EXPECT_EQ(create(full), D3D_OK);
    D3DPRESENT_PARAMETERS p = full;
    p.FullScreen_RefreshRateInHz = 85;
    EXPECT_EQ(create(p), D3DERR_INVALIDCALL) << "no 85 Hz mode";
    p = full;
    p.BackBufferWidth = 800;
    EXPECT_EQ(create(p), D3DERR_INVALIDCALL) << "no 800 x 768 mode";
    p = full;
    p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    EXPECT_EQ(create(p), D3DERR_INVALIDCALL);
    p = full;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    EXPECT_EQ(create(p), D3DERR_INVALIDCALL) << "depth format the adapter lacks";
    // A zero size asks for the window's size, but no window is given. With 300 x 200 the same
    // parameters pass, since a windowed size need not match a display mode.
    p = WindowedParameters(0, 0);
    p.AutoDepthStencilFormat = D3DFMT_D16;
    EXPECT_EQ(create(p), D3DERR_INVALIDCALL) << "no window to measure";
    p.BackBufferWidth = 300;
    p.BackBufferHeight = 200;
    EXPECT_EQ(create(p), D3D_OK);
    EXPECT_EQ(create(p, 0), D3DERR_INVALIDCALL) << "no vertex processing flag";
}

}  // namespace
}  // namespace d3d9test
