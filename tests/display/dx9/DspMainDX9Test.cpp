/*
 * Runs the DX9 display on a configurable test device and compares its results with the calls that
 * device records. A test changes config_, builds the display with Make, or with MakeDevice when it
 * needs a device at once, and then looks at return values, device state, call logs, message boxes
 * or captured log lines. The configuration has to be in place before the display is built; a test
 * that builds one without Make passes it on with SetConfig. The display enters itself and its
 * managers in the engine record, which is shared, so tests that release a display early also set
 * display_ to null.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/BaseLog.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspCodesDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "platform/dxerr/dxerr.h"
#include "platform/win32/Win32Log.h"
#include "tests/display/DspTestSupport.h"

namespace {

using namespace dsptest;

// The log hooks get a plain function that knows no LogCapture object, so the lines go to this one
// shared list.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepLine(const std::string& line) { LogLines().push_back(line); }

// Captures the base and the platform log while it lives.
struct LogCapture {
    LogCapture()
    {
        // The list is shared, so a new capture starts by dropping the lines of the one before. Two
        // captures alive at once would mix their lines.
        LogLines().clear();
        // Setting a sink returns the one it replaces. The destructor puts both back, so a test
        // that ends early on a failed ASSERT does not leave KeepLine installed.
        base = BaseSetLogSink(KeepLine);
        win32 = Win32SetLogHook(KeepLine);
    }
    ~LogCapture()
    {
        BaseSetLogSink(base);
        Win32SetLogHook(win32);
    }
    // Finds the text anywhere in a line of either log; which of the two logs it came from is not
    // recorded.
    bool Has(const std::string& text) const
    {
        for (const std::string& line : LogLines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    BaseLogSink base;
    Win32LogHook win32;
};

using DspDeclarationTest = DisplayTest;

// Requests with equal content must end in one declaration and one device call. Streams with an
// empty mask do not count towards the key, so a stream count of 3 finds what a count of 1 made.
TEST_F(DspDeclarationTest, EqualKeysShareOneDeviceDeclaration)
{
    CDspMainDX9& display = MakeDevice();
    uint32_t masks[4] = {0x20001, 0, 0, 0};
    uint32_t formats[4] = {0x20801, 0, 0, 0};
    // Different start values, so the comparisons below cannot pass on ids that were not written.
    uint32_t a = 99, b = 98, c = 97;
    ASSERT_TRUE(display.GetVertexDeclaration(masks, formats, 1, a));
    ASSERT_TRUE(display.GetVertexDeclaration(masks, formats, 1, b));
    ASSERT_TRUE(display.GetVertexDeclaration(masks, formats, 3, c));  // two more empty streams
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(Calls(display.Device(), "CreateVertexDeclaration").size(), 1u);

    const SDspCustomVertexElement records[2] = {{0, 0, 12, 2, 0, 0}, {0, 12, 8, 1, 5, 0}};
    // Same content at another address: the lookup must go by the elements' values and not by the
    // pointer.
    const SDspCustomVertexElement copy[2] = {records[0], records[1]};
    uint32_t d = 0, e = 0;
    ASSERT_TRUE(display.GetCustomVertexDeclaration(records, 2, d));
    ASSERT_TRUE(display.GetCustomVertexDeclaration(copy, 2, e));
    EXPECT_EQ(d, e);
    EXPECT_NE(d, a);
    EXPECT_EQ(Calls(display.Device(), "CreateVertexDeclaration").size(), 2u);

    uint32_t f = 0;
    ASSERT_TRUE(display.GetVertexDeclarationForFormat(0x20001, f));  // mask equals format: another key
    EXPECT_NE(f, a);
    // Three keys are left from six requests: the mask and format pair, the custom list and the
    // single format.
    EXPECT_EQ(display.DeclarationCache().size(), 3u);
}

TEST_F(DspDeclarationTest, CustomListsKeepEveryElementAndRefuseMoreThan29)
{
    CDspMainDX9& display = MakeDevice();
    std::vector<SDspCustomVertexElement> records;
    // Spreads the elements over four streams, each next to the other without overlap: element 28
    // lands in stream 0 at offset 28, element 29 in stream 1 at offset 28.
    for (uint32_t i = 0; i < 30; ++i) {
        records.push_back({i % 4, (i / 4) * 4, 4, 0, 5, i});
    }
    uint32_t id = 0;
    ASSERT_TRUE(display.GetCustomVertexDeclaration(records.data(), 29, id));
    const auto* elements = DspEngine().shaderPool->DeclarationElements(id);
    ASSERT_NE(elements, nullptr);
    // The 29 elements are followed by the end marker, whose stream is 0xFF, which makes 30
    // entries.
    ASSERT_EQ(elements->size(), 30u);
    EXPECT_EQ(elements->back().Stream, 0xFF);
    EXPECT_EQ((*elements)[28].UsageIndex, 28);
    // One element more is refused as a whole and not cut to 29, and the cache keeps its single
    // entry.
    EXPECT_FALSE(display.GetCustomVertexDeclaration(records.data(), 30, id));
    EXPECT_EQ(display.DeclarationCache().size(), 1u);
}

// With 60 asked for, the highest rate that does not exceed it wins, so 55, 58, 50 gives 58. If
// each rate is above 60 the first one listed is taken, not the nearest: 85, 75 gives 85.
TEST(DspDisplayMode, RefreshChoice)
{
    struct Case {
        std::vector<uint16_t> rates;
        uint16_t picked;
    };
    const Case cases[] = {{{50, 60, 75}, 60}, {{75, 85}, 75}, {{75, 50}, 50}, {{85, 75}, 85}, {{55, 58, 50}, 58}};
    for (const Case& c : cases) {
        std::vector<SDspDisplayMode> modes;
        for (uint16_t rate : c.rates) {
            SDspDisplayMode mode;
            mode.width = 800;
            mode.height = 600;
            mode.refreshRate = rate;
            modes.push_back(mode);
        }
        SDspDeviceSettings settings;
        settings.fullScreen = true;
        settings.width = 800;
        settings.height = 600;
        settings.refreshRate = 60;
        SDspDisplayMode picked;
        ASSERT_TRUE(DspFindDisplayMode(modes, settings, picked));
        EXPECT_EQ(picked.refreshRate, c.picked);
        // In full screen the size must match exactly; one pixel more finds no mode. In a window
        // the same size is accepted, but a format of 0 is refused there too.
        settings.width = 801;
        EXPECT_FALSE(DspFindDisplayMode(modes, settings, picked));
        settings.fullScreen = false;
        EXPECT_TRUE(DspFindDisplayMode(modes, settings, picked));
        settings.format = 0;
        EXPECT_FALSE(DspFindDisplayMode(modes, settings, picked));
    }
}

using DspDeviceTest = DisplayTest;

// No mode of 1000 x 700 is an ordinary refusal: the call returns false, no device exists and the
// user sees no box.
TEST_F(DspDeviceTest, FullScreenSizeWithoutAModeFailsQuietly)
{
    CDspMainDX9& display = Make();
    SDspDeviceSettings settings = Windowed();
    settings.fullScreen = true;
    settings.width = 1000;
    settings.height = 700;
    EXPECT_FALSE(display.CreateDevice(settings));
    EXPECT_EQ(display.Device(), nullptr);
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
}

// The settings ask for 0x0300, major version in the high byte, and the device's own limits bring
// that down. Pixel shader 1.4 is too little for a device, yet the versions found are still
// reported after the refusal.
TEST_F(DspDeviceTest, ShaderCeilingsFollowTheDevice)
{
    struct Case {
        D3DCAPS9 caps;
        bool created;
        uint16_t vertex;
        uint16_t pixel;
    };
    const Case cases[] = {
        {d3d::CapsPixelShader14(), false, 0x0200, 0x0104},
        {d3d::CapsShaderModel2(), true, 0x0200, 0x0200},
        {d3d::CapsShaderModel3(), true, 0x0300, 0x0300},
    };
    for (const Case& c : cases) {
        config_.adapters[0].caps = c.caps;
        CDspMainDX9& display = Make();
        SDspDeviceSettings settings = Windowed();
        settings.maxVertexShader = 0x0300;
        settings.maxPixelShader = 0x0300;
        EXPECT_EQ(display.CreateDevice(settings), c.created);
        EXPECT_EQ(display.Device() != nullptr, c.created);
        EXPECT_EQ(display.GetShaderVersion(0), c.vertex);
        EXPECT_EQ(display.GetShaderVersion(1), c.pixel);
        EXPECT_TRUE(Win32GetMessageBoxes().empty());
        // Each round needs a fresh display. Setting display_ to null keeps the fixture from using
        // the released one, and clearing the engine record removes what this round left there.
        display.Release();
        display_ = nullptr;
        DspClearEngine();
    }
}

// The same failure twice gives one message box, so a caller that tries again does not flood the
// user.
TEST_F(DspDeviceTest, ARefusedDeviceShowsOneBoxThenLogs)
{
    config_.adapters[0].createDeviceResult = D3DERR_NOTAVAILABLE;
    LogCapture log;
    CDspMainDX9& display = Make();
    EXPECT_FALSE(display.CreateDevice(Windowed()));
    EXPECT_FALSE(display.CreateDevice(Windowed()));
    const auto boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Fatal DX9 Error");
    EXPECT_EQ(boxes[0].text, std::string("(") + DXGetErrorString(D3DERR_NOTAVAILABLE) + ") 'Create D3D Device'\n");
    EXPECT_EQ(boxes[0].flags, MB_OK);
    EXPECT_TRUE(log.Has("Create D3D Device"));
    // Without a device a frame must be refused instead of reaching a null pointer.
    EXPECT_FALSE(display.BeginFrame());
}

// The multisampling setting is not a sample count. On an adapter that lists two samples alone, 2
// comes out as none without failing the call, and 1 gives the two samples.
TEST_F(DspDeviceTest, PresentParametersFromSettings)
{
    config_.adapters[0].multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES};
    CDspMainDX9& display = Make();
    SDspDeviceSettings settings = Windowed();
    settings.multisampling = 2;
    ASSERT_TRUE(display.CreateDevice(settings));
    EXPECT_EQ(display.PresentParameters().MultiSampleType, D3DMULTISAMPLE_NONE);
    uint32_t width = 0, height = 0;
    display.GetBackBufferSize(width, height);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(display.PresentParameters().BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(display.PresentParameters().AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(display.PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_ONE);

    settings.multisampling = 1;
    // A second CreateDevice on the same display must take over the changed settings.
    ASSERT_TRUE(display.CreateDevice(settings));
    EXPECT_EQ(display.PresentParameters().MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
}

TEST_F(DspDeviceTest, ToggleGoesFullScreenWithTheChosenMode)
{
    CDspMainDX9& display = MakeDevice();
    ASSERT_TRUE(display.ToggleFullscreen());
    EXPECT_FALSE(display.PresentParameters().Windowed);
    EXPECT_EQ(display.PresentParameters().BackBufferWidth, display.ChosenMode().width);
    EXPECT_EQ(display.PresentParameters().FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(display.PresentParameters().BackBufferFormat, D3DFMT_A8R8G8B8);
    // The switch changes the device's state like a recovery does, so code that watches deviceState
    // sees DeviceRestored.
    EXPECT_EQ(display.deviceState, CDspMain::DeviceRestored);
    ASSERT_TRUE(display.ToggleFullscreen());
    EXPECT_TRUE(display.PresentParameters().Windowed);
}

// Follows a loss from the failed EndFrame to the first good frame. Direct3D 9 refuses a reset
// while default pool resources exist, so the manager has to release those buffers before it and
// make them again with the same sizes afterwards.
TEST_F(DspDeviceTest, LostDeviceRecoversItsDefaultBuffers)
{
    CDspMainDX9& display = MakeDevice();
    CDspBufferDX9* buffers = DspEngine().bufferManager;
    int32_t managed = -1, dynamic = -1, indices = -1;
    ASSERT_TRUE(buffers->CreateVertexBuffer(640, 0, 32, managed));
    // Bit 0x08 without 0x04 selects the default pool, as in the index buffer below. The first
    // buffer, with flags 0, has neither bit.
    ASSERT_TRUE(buffers->CreateVertexBuffer(960, 0x1B, 24, dynamic));
    ASSERT_TRUE(buffers->CreateIndexBuffer(300, 1, 0x08, indices));
    IDirect3DDevice9* device = display.Device();

    ASSERT_TRUE(display.BeginFrame());
    d3d::test::LoseDevice(device);
    EXPECT_FALSE(display.EndFrame());
    EXPECT_EQ(display.deviceState, CDspMain::DeviceLostWaiting);
    // The device still refuses a reset, so BeginFrame keeps returning false and can simply be
    // called again later.
    EXPECT_FALSE(display.BeginFrame());

    d3d::test::AllowReset(device);
    // Cleared so that the count below covers the recovery alone.
    d3d::test::ClearLogs(device);
    ASSERT_TRUE(display.BeginFrame());
    EXPECT_EQ(display.deviceState, CDspMain::DeviceRestored);
    const auto resets = Calls(device, "Reset(");
    ASSERT_EQ(resets.size(), 1u);
    // The reset must succeed at the first try, which shows that nothing in the default pool was
    // still held.
    EXPECT_NE(resets[0].find("= D3D_OK"), std::string::npos) << resets[0];
    const auto* record = buffers->Vertex(dynamic);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->buffer, nullptr);
    // 960 bytes at a stride of 24 are 40 vertices. The index buffer's 300 entries take four bytes
    // each, hence 1200.
    EXPECT_EQ(record->vertexCount, 40u);
    EXPECT_EQ(record->stride, 24u);
    ASSERT_NE(buffers->Index(indices), nullptr);
    EXPECT_NE(buffers->Index(indices)->buffer, nullptr);
    EXPECT_EQ(buffers->Index(indices)->bytes, 1200u);
    EXPECT_NE(buffers->Vertex(managed)->buffer, nullptr);
    EXPECT_TRUE(display.EndFrame());
    // DeviceRestored lasts for the first frame after the reset; its EndFrame brings the state back
    // to normal.
    EXPECT_EQ(display.deviceState, CDspMain::DeviceNormal);
}

TEST_F(DspDeviceTest, FrameCountsDrawsAndHidesTheCursor)
{
    CDspMainDX9& display = MakeDevice();
    ASSERT_TRUE(display.BeginFrame());
    EXPECT_TRUE(display.IsInScene());
    display.Draw(0, 0, 0);
    display.DrawIndexed(0, 4, 0, 0, 0, 1);
    EXPECT_EQ(DspStatistics().drawCalls, 2u);
    EXPECT_EQ(DspStatistics().vertices, 12u);
    EXPECT_TRUE(display.EndFrame());
    EXPECT_FALSE(display.IsInScene());
    EXPECT_EQ(Calls(display.Device(), "ShowCursor").size(), 1u);
    ASSERT_TRUE(display.BeginFrame());
    // BeginFrame starts the counters from zero, so the figures of a frame have to be read before
    // the next one begins.
    EXPECT_EQ(DspStatistics().drawCalls, 0u);
    EXPECT_TRUE(display.EndFrame());
}

TEST_F(DspDeviceTest, ReleaseLeavesNoDeviceObjects)
{
    CDspMainDX9& display = MakeDevice();
    int32_t id = -1;
    ASSERT_TRUE(DspEngine().bufferManager->CreateVertexBuffer(64, 0, 16, id));
    uint32_t declaration = 0;
    ASSERT_TRUE(display.GetVertexDeclarationForFormat(0x20801, declaration));
    IDirect3DDevice9* device = display.Device();
    // An extra reference keeps the device alive after the display has gone, so its log and its
    // remaining objects can still be looked at. It is given back at the end.
    device->AddRef();
    d3d::test::ClearLogs(device);
    display.Release();
    display_ = nullptr;
    // Nothing stays bound to the device before the managers let go.
    const auto calls = Calls(device);
    // The loop below indexes the first six calls, so a shorter log has to stop the test here.
    ASSERT_GE(calls.size(), 6u);
    const std::vector<std::string> unbinds = {"SetVertexShader", "SetPixelShader", "SetVertexDeclaration",
                                              "SetStreamSource(0", "SetStreamSource(1", "SetIndices"};
    // Compares by position and by the start of the text, so the order of the six calls matters and
    // their further arguments do not.
    for (size_t i = 0; i < unbinds.size(); ++i) {
        EXPECT_EQ(calls[i].compare(0, unbinds[i].size(), unbinds[i]), 0) << calls[i];
    }
    const auto live = d3d::test::LiveObjects(device);
    // Only the device's own back buffer and depth surface are left.
    EXPECT_EQ(live, (std::vector<std::string>{"Surface#1", "Surface#2"}));
    EXPECT_EQ(DspEngine().renderStateCache, nullptr);
    EXPECT_EQ(DspEngine().displayDX9, nullptr);
    device->Release();
}

// The edges of the conversions: an unlisted file format falls back to BMP, an unlisted texture
// format to unknown, and bits 0x04 and 0x08 together mean system memory where 0x08 alone means the
// default pool.
TEST_F(DspDeviceTest, ConversionTables)
{
    EXPECT_EQ(DspImageFileFormatToD3DX(5), D3DXIFF_DDS);
    EXPECT_EQ(DspImageFileFormatToD3DX(4), D3DXIFF_PPM);
    EXPECT_EQ(DspImageFileFormatToD3DX(99), D3DXIFF_BMP);
    EXPECT_EQ(DspFormatFromD3D(D3DFMT_D32), 26u);
    EXPECT_EQ(DspFormatFromD3D(D3DFMT_D24X8), 23u);
    EXPECT_EQ(DspFormatToD3D(40), D3DFMT_UNKNOWN);
    EXPECT_EQ(DspPoolFromFlags(0x0C), D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(DspPoolFromFlags(0x08), D3DPOOL_DEFAULT);
    EXPECT_EQ(DspUsageToD3D(0x63), DWORD(D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC |
                                          D3DUSAGE_WRITEONLY));
}

using DspAdapterTest = DisplayTest;

// Adapters and modes must be available from Make alone, before any device exists.
TEST_F(DspAdapterTest, EveryAdapterListsItsOwnModesWithoutAWindow)
{
    d3d::AdapterConfig second = d3d::DefaultAdapter();
    second.description = "Second adapter";
    second.modesX8R8G8B8 = {{1920, 1080, 60}, {1920, 1080, 144}};
    config_.adapters[0].modesX8R8G8B8 = {{1024, 768, 60}, {1024, 768, 75}, {1280, 720, 60}};
    config_.adapters.push_back(second);
    CDspMainDX9& display = Make();
    ASSERT_EQ(display.GetAdapterCount(), 2u);
    EXPECT_EQ(display.GetAdapterName(1), "Second adapter");
    EXPECT_EQ(display.GetAdapterName(2), "<Invalid adapter>");
    ASSERT_NE(display.GetDirect3D(), nullptr);

    // With true, modes that differ only in refresh rate become one, and the first listed stays:
    // 1024 x 768 keeps 60 and loses 75, so three modes become two.
    const auto unique = display.GetDisplayModes(0, 1, true);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0].width, 1024u);
    EXPECT_EQ(unique[0].refreshRate, 60);
    EXPECT_EQ(unique[1].width, 1280u);
    EXPECT_EQ(display.GetDisplayModes(0, 1, false).size(), 3u);
    EXPECT_EQ(unique[0].bitsPerPixel, 32);
    EXPECT_EQ(unique[0].depthFormat, 24u);

    const auto other = display.GetDisplayModes(1, 1, false);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[1].refreshRate, 144);
    // The second argument scales the list: 1 gives the two modes once, 2 gives four entries and 0
    // none. An adapter index past the end also gives an empty list.
    EXPECT_EQ(display.GetDisplayModes(1, 2, false).size(), 4u);
    EXPECT_TRUE(display.GetDisplayModes(1, 0, false).empty());
    EXPECT_TRUE(display.GetDisplayModes(2, 1, false).empty());
}

TEST_F(DspAdapterTest, DepthFormatPerModeFollowsThePreferenceOrder)
{
    config_.adapters[0].depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    CDspMainDX9& display = Make();
    // 23 is the code of D24X8. It is chosen although D16 comes first in the adapter's list, so the
    // display's own order decides.
    EXPECT_EQ(display.GetDisplayModes(0, 1, false)[0].depthFormat, 23u);
    config_.adapters[0].depthFormats = {};
    d3d::SetConfig(config_);
    // Built without Make, so the configuration is passed on by hand above and the test has to
    // release this display itself. Without a depth format the mode is still listed.
    CDspMainDX9& bare = *new CDspMainDX9(nullptr, nullptr, false);
    EXPECT_EQ(bare.GetDisplayModes(0, 1, false)[0].depthFormat, 26u);
    bare.Release();
}

// The refused second call must leave the first display in the engine record, and releasing that
// one takes it out again.
TEST_F(DspAdapterTest, CreateMainOnlyOnce)
{
    ASSERT_TRUE(DspCreateMain(nullptr, nullptr, false));
    CDspMain* first = DspEngine().display;
    EXPECT_FALSE(DspCreateMain(nullptr, nullptr, false));
    EXPECT_EQ(DspEngine().display, first);
    first->Release();
    EXPECT_EQ(DspEngine().display, nullptr);
}

TEST_F(DspAdapterTest, BackendVariableChoosesOrRefuses)
{
    struct Case {
        const char* value;
        bool factory;
        // Null where no message is expected. It may be used only for the refused case, since a
        // std::string cannot be made from a null pointer.
        const char* logged;
    };
    const Case cases[] = {
        {"opengl", true, nullptr},
        {"vulkan", false, "unknown back end \"vulkan\""},
        {"headless", true, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The variable has to be set while the display is built, and is removed right after so
        // that later tests do not inherit it.
        setenv(d3d::kBackendVariable, c.value, 1);
        CDspMainDX9& display = Make();
        unsetenv(d3d::kBackendVariable);
        EXPECT_EQ(display.GetDirect3D() != nullptr, c.factory) << c.value;
        // An unknown name still gives a display object, but one without a factory: it lists no
        // adapters, and making a device or a view fails cleanly.
        if (!c.factory) {
            EXPECT_EQ(display.GetAdapterCount(), 0u);
            EXPECT_TRUE(log.Has(c.logged)) << c.value;
            EXPECT_FALSE(display.CreateDevice(Windowed()));
            EXPECT_EQ(display.CreateView(4, 1), nullptr);
        }
        display.Release();
        display_ = nullptr;
    }
}

}  // namespace
