/*
 * Runs the Direct3D 9 display: lists the adapters' modes, creates the device and its pools, frames
 * the drawing and brings the device back after a loss. The constructor fills the mode lists,
 * CreateDevice picks a mode from them, and BuildPresentParameters turns the settings and that mode
 * into the parameters that creation and reset share. A frame runs from BeginFrame through Draw to
 * EndFrame, and both ends can lead into ResetDevice, which wraps the device's Reset between
 * OnDeviceLost and OnDeviceRestored. The shader pool, buffer manager, texture manager and state
 * caches live in the shared engine record, so creation order and teardown order matter here.
 */
#include "display/dx9/DspMainDX9.h"

#include <algorithm>
#include <cstring>

#include "display/DspEngine.h"
#include "display/DspMaterialHandler.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspCodesDX9.h"
#include "display/dx9/DspFatalError.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "display/dx9/DspShadowMapDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "display/dx9/DspTexturesDX9.h"
#include "display/dx9/DspViewDX9.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/win32/Win32Window.h"

namespace {

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing
// and later null checks see that the object is gone.
template <class T>
void ReleaseCom(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Makes both state caches start over whenever the device's state may have changed behind them: at
// device creation, at frame start and around a reset. Either cache may still be absent, since
// CreateDevice is what makes them.
void ResetCaches()
{
    if (CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache) {
        cache->Reset();
    }
    if (CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache) {
        cache->Reset();
    }
}

}  // namespace

// Picks the mode whose refresh rate lies nearest to the requested one. Size has to match exactly
// in full screen and is ignored in a window. Formats other than 1 and 2 are refused, and mode is
// left untouched when the result is false.
bool DspFindDisplayMode(const std::vector<SDspDisplayMode>& modes, const SDspDeviceSettings& settings,
                        SDspDisplayMode& mode)
{
    if (settings.format != 1 && settings.format != 2) {
        return false;
    }
    const SDspDisplayMode* pick = nullptr;
    for (const SDspDisplayMode& candidate : modes) {
        if (settings.fullScreen && (candidate.width != settings.width || candidate.height != settings.height)) {
            continue;
        }
        // A rate above the request is taken just as a stopgap, when nothing has been picked yet.
        // With 100 requested and modes of 60, 75 and 120 in that order, 60 is picked, 75 replaces
        // it (25 away against 40), and 120 is passed over.
        if (candidate.refreshRate > settings.refreshRate) {
            if (!pick) {
                pick = &candidate;
            }
            continue;
        }
        // The pick may be a stopgap above the request, so the difference is taken in whichever
        // direction stays positive; plain subtraction of unsigned values could wrap. The
        // comparison below is strict, so the earlier mode wins a tie: with 100 requested, a
        // stopgap of 120 stays ahead of a later 80.
        const auto distance = [&](const SDspDisplayMode& m) {
            return m.refreshRate > settings.refreshRate ? m.refreshRate - settings.refreshRate
                                                        : settings.refreshRate - m.refreshRate;
        };
        if (!pick || distance(candidate) < distance(*pick)) {
            pick = &candidate;
        }
    }
    if (!pick) {
        return false;
    }
    mode = *pick;
    return true;
}

// Puts the object into the engine record first, then sets default settings and enumerates the
// adapters. No device exists yet; CreateDevice has to succeed before anything can be drawn.
CDspMainDX9::CDspMainDX9(HWND window, HINSTANCE instance, bool multithreaded)
    : window_(window), instance_(instance), multithreaded_(multithreaded)
{
    DspEngine().displayDX9 = this;
    settings_.format = 1;
    settings_.fullScreen = false;
    settings_.width = 256;
    settings_.height = 256;
    settings_.multisampling = 0;
    settings_.anisotropy = 2;
    settings_.refreshRate = 100;
    settings_.verticalSync = false;
    if (!DspEngine().statistics) {
        DspEngine().statistics = new SDspFrameStatistics;
    }
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    // Without Direct3D the adapter list stays empty, which makes CreateDevice return false, and
    // the view table is not created, which makes AddView delete the view and return null.
    if (!d3d_) {
        return;
    }
    const UINT count = d3d_->GetAdapterCount();
    for (UINT n = 0; n < count; ++n) {
        auto adapter = std::make_unique<SDspAdapterInfo>();
        adapter->ordinal = n;
        d3d_->GetAdapterIdentifier(n, 0, &adapter->identifier);
        adapters_.push_back(std::move(adapter));
    }
    // Every adapter gets its lists, so the launcher can offer any adapter's
    // modes; mode choice and the device stay on the current adapter.
    for (auto& adapter : adapters_) {
        EnumerateAdapterModes(*adapter);
    }
    D3DCAPS9 caps{};
    if (SUCCEEDED(d3d_->GetDeviceCaps(currentAdapter_, D3DDEVTYPE_HAL, &caps))) {
        // The low word of the capability value holds the version, major in the high byte:
        // 0xFFFE0300 becomes 0x0300, that is 3.0. CreateDevice later replaces these settings with
        // its caller's, whose versions then act as upper limits.
        settings_.maxVertexShader = uint16_t(caps.VertexShaderVersion & 0xFFFF);
        settings_.maxPixelShader = uint16_t(caps.PixelShaderVersion & 0xFFFF);
    }
    usable_ = false;
    views_ = std::make_unique<CDspHandlerTable>(kViewCapacity);
    deviceState = DeviceNormal;
}

// Fills one list per display format. List f belongs to format f + 1, the relation GetDisplayModes
// and CreateDevice use to index them. A mode that cannot be read is skipped, so a list can be
// shorter than the count Direct3D reported.
void CDspMainDX9::EnumerateAdapterModes(SDspAdapterInfo& adapter)
{
    static constexpr uint32_t kFormats[2] = {1, 2};
    // Listed in order of preference: the loop below stops at the first depth format the adapter
    // accepts.
    static constexpr uint32_t kDepthCodes[4] = {24, 23, 25, 22};
    for (int f = 0; f < 2; ++f) {
        const D3DFORMAT format = DspFormatToD3D(kFormats[f]);
        const UINT count = d3d_->GetAdapterModeCount(adapter.ordinal, format);
        std::vector<SDspDisplayMode>& modes = adapter.modes[f];
        modes.clear();
        modes.reserve(count);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE d3dMode{};
            if (FAILED(d3d_->EnumAdapterModes(adapter.ordinal, format, i, &d3dMode))) {
                continue;
            }
            SDspDisplayMode mode;
            mode.width = d3dMode.Width;
            mode.height = d3dMode.Height;
            mode.bitsPerPixel = uint16_t(DspGetFormatBits(kFormats[f]));
            mode.refreshRate = uint16_t(d3dMode.RefreshRate);
            mode.depthFormat = kDspFormatNone;
            for (uint32_t depth : kDepthCodes) {
                const D3DFORMAT depthFormat = DspFormatToD3D(depth);
                // Both checks are needed: the first says the depth format exists for this display
                // format, the second that it can be paired with a render target of the same
                // format. If no candidate passes both, the mode keeps kDspFormatNone.
                if (SUCCEEDED(d3d_->CheckDeviceFormat(adapter.ordinal, D3DDEVTYPE_HAL, format, D3DUSAGE_DEPTHSTENCIL,
                                                      D3DRTYPE_SURFACE, depthFormat)) &&
                    SUCCEEDED(d3d_->CheckDepthStencilMatch(adapter.ordinal, D3DDEVTYPE_HAL, format, format,
                                                           depthFormat))) {
                    mode.depthFormat = depth;
                    break;
                }
            }
            modes.push_back(mode);
        }
    }
}

// Bounds-checked lookup that gives null for an unknown index. The pointer belongs to adapters_ and
// is valid as long as this object keeps its list.
const SDspAdapterInfo* CDspMainDX9::Adapter(uint32_t adapter) const
{
    return adapter < adapters_.size() ? adapters_[adapter].get() : nullptr;
}

std::string CDspMainDX9::GetAdapterName(uint32_t adapter)
{
    const SDspAdapterInfo* info = Adapter(adapter);
    if (!info) {
        return "<Invalid adapter>";
    }
    const char* text = info->identifier.Description;
    // The description is a fixed-size array, so the length search is bounded by that size and does
    // not depend on a terminator being present.
    return std::string(text, strnlen(text, sizeof(info->identifier.Description)));
}

// Returns copies, in enumeration order. With skipRepeatedSizes the first mode of each size is
// kept: 1024x768 at 60 followed by 1024x768 at 75 yields one entry, the one at 60. An unknown
// adapter or format gives an empty list.
std::vector<SDspDisplayMode> CDspMainDX9::GetDisplayModes(uint32_t adapter, uint32_t format,
                                                           bool skipRepeatedSizes) const
{
    std::vector<SDspDisplayMode> result;
    const SDspAdapterInfo* info = Adapter(adapter);
    if (!info || (format != 1 && format != 2)) {
        return result;
    }
    for (const SDspDisplayMode& mode : info->modes[format - 1]) {
        if (skipRepeatedSizes && std::any_of(result.begin(), result.end(), [&](const SDspDisplayMode& kept) {
                return kept.width == mode.width && kept.height == mode.height;
            })) {
            continue;
        }
        result.push_back(mode);
    }
    return result;
}

// Rebuilds params_ from settings_, mode_ and the window's present size. It touches no device, so a
// change takes effect when CreateDevice or ResetDevice next passes params_ on. mode_ must already
// be chosen, because the depth format comes from it in both branches.
void CDspMainDX9::BuildPresentParameters()
{
    params_ = D3DPRESENT_PARAMETERS{};
    params_.BackBufferCount = 1;
    params_.MultiSampleQuality = 0;
    // Direct3D 9 allows a multisampled back buffer with this swap effect alone. The price is that
    // the back buffer's contents are undefined after Present, so a frame cannot build on the
    // previous one.
    params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params_.hDeviceWindow = window_;
    params_.Windowed = settings_.fullScreen ? FALSE : TRUE;
    params_.EnableAutoDepthStencil = TRUE;
    params_.AutoDepthStencilFormat = DspFormatToD3D(mode_.depthFormat);
    params_.PresentationInterval = settings_.verticalSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    D3DFORMAT checkFormat;
    if (settings_.fullScreen) {
        params_.BackBufferWidth = mode_.width;
        params_.BackBufferHeight = mode_.height;
        params_.BackBufferFormat = DspFormatToD3D(backBufferFormat_);
        params_.FullScreen_RefreshRateInHz = mode_.refreshRate;
        params_.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
        checkFormat = D3DFMT_X8R8G8B8;
    } else {
        RECT client{};
        LONG width = 0;
        LONG height = 0;
        if (window_ && GetClientRect(window_, &client)) {
            width = client.right - client.left;
            height = client.bottom - client.top;
        }
        // A minimised window has an empty client area, and zero would tell Direct3D to take the
        // size from the window itself. A 4x4 buffer keeps the size explicit and valid until the
        // window has an area again.
        params_.BackBufferWidth = width > 0 ? UINT(width) : 4;
        params_.BackBufferHeight = height > 0 ? UINT(height) : 4;
        params_.BackBufferFormat = D3DFMT_A8R8G8B8;
        // Direct3D requires a refresh rate of zero for a windowed device; the desktop's rate
        // applies.
        params_.FullScreen_RefreshRateInHz = 0;
        params_.Flags = 0;
        checkFormat = D3DFMT_A8R8G8B8;
    }
    // Multisampling starts off and is switched on when the requested level is 0 to 2 and passes
    // the check. A higher or unsupported level therefore falls back to none instead of making
    // device creation fail.
    params_.MultiSampleType = D3DMULTISAMPLE_NONE;
    for (uint32_t level = 0; level < 3; ++level) {
        const D3DMULTISAMPLE_TYPE type = DspMultisampleToD3D(level);
        if (level == settings_.multisampling &&
            SUCCEEDED(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, checkFormat, params_.Windowed, type,
                                                       nullptr))) {
            params_.MultiSampleType = type;
        }
    }
}

// Creates the device and everything that hangs on it. The mode is looked up before the old device
// is released, so a request without a matching mode returns false with the current device still in
// place.
bool CDspMainDX9::CreateDevice(const SDspDeviceSettings& settings)
{
    settings_ = settings;
    if (!d3d_ || adapters_.empty()) {
        return false;
    }
    SDspDisplayMode mode;
    const uint32_t formatIndex = settings_.format == 2 ? 1 : 0;
    if (!DspFindDisplayMode(adapters_[currentAdapter_]->modes[formatIndex], settings_, mode)) {
        return false;
    }
    ReleaseCom(depthSurface_);
    ReleaseCom(query_);
    ReleaseCom(device_);
    mode_ = mode;
    backBufferFormat_ = settings_.format == 1 ? 0 : settings_.format;
    usable_ = true;
    BuildPresentParameters();
    // Hardware vertex processing is demanded, with no software fallback. The multithreaded flag
    // makes Direct3D take a lock around its calls, so it is added just when the constructor was
    // asked for it.
    const DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | (multithreaded_ ? D3DCREATE_MULTITHREADED : 0);
    const HRESULT result = d3d_->CreateDevice(currentAdapter_, D3DDEVTYPE_HAL, window_, behaviour, &params_, &device_);
    if (FAILED(result) || !device_) {
        device_ = nullptr;
        usable_ = false;
        DspFatalError(result, "Create D3D Device");
        return false;
    }
    SDspEngine& engine = DspEngine();
    delete engine.shaderPool;
    engine.shaderPool = new CDspShaderPoolDX9(device_);
    delete engine.bufferManager;
    // Cleared before CreateInstance runs, so the engine record does not hold a pointer to the
    // deleted manager in the meantime. The texture manager below is handled the same way.
    engine.bufferManager = nullptr;
    CDspBufferDX9::CreateInstance(device_);
    // The texture manager belongs to the device: a new device gets a new one.
    delete engine.textures;
    engine.textures = nullptr;
    CDspTexturesDX9::CreateInstance(device_);
    device_->GetDeviceCaps(&caps_);
    device_->GetDepthStencilSurface(&depthSurface_);
    if (!engine.renderStateCache) {
        engine.renderStateCache = new CDspRenderStateCacheDX9;
    }
    engine.renderStateCache->device = device_;
    // Keeps the value between 1 and the device's limit: a setting of 0 becomes 1, and 16 on a
    // device that allows 8 becomes 8. The outer maximum covers a device that reports 0.
    engine.renderStateCache->maxAnisotropy =
        std::max<uint32_t>(1, std::min<uint32_t>(caps_.MaxAnisotropy, std::max<uint32_t>(1, settings_.anisotropy)));
    if (!engine.vertexStateCache) {
        engine.vertexStateCache = new CDspVertexStateCacheDX9;
    }
    engine.vertexStateCache->device = device_;
    ResetCaches();
    device_->CreateQuery(D3DQUERYTYPE_EVENT, &query_);
    // The lower of the caller's limit and the device's version wins. The cast keeps the low word,
    // which holds the version: a limit of 0x0200 on a 0x0300 device stays 0x0200.
    settings_.maxVertexShader = std::min<uint16_t>(settings_.maxVertexShader, uint16_t(caps_.VertexShaderVersion));
    settings_.maxPixelShader = std::min<uint16_t>(settings_.maxPixelShader, uint16_t(caps_.PixelShaderVersion));
    engine.deviceDepthFormat = kDspFormatNone;
    const D3DFORMAT adapterFormat = DspFormatToD3D(settings_.format);
    // Records the first depth format the new device supports, trying the one with stencil bits
    // first. deviceDepthFormat was set to kDspFormatNone above and stays so when all three are
    // refused.
    for (D3DFORMAT candidate : {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8}) {
        if (SUCCEEDED(d3d_->CheckDeviceFormat(caps_.AdapterOrdinal, caps_.DeviceType, adapterFormat,
                                              D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, candidate))) {
            engine.deviceDepthFormat = DspFormatFromD3D(candidate);
            break;
        }
    }
    // Shader version 2.0 is the minimum for both kinds. Since the caller's limits take part in the
    // minimum above, settings that ask for less than 0x0200 fail here even on a capable device.
    if (settings_.maxVertexShader >= 0x0200 && settings_.maxPixelShader >= 0x0200) {
        return true;
    }
    ReleaseCom(query_);
    ReleaseCom(depthSurface_);
    ReleaseCom(device_);
    return false;
}

// The shader calls from here to ReleaseShader forward to the pool in the engine record. The pool
// is made by CreateDevice, so before that the creating calls return false and ReleaseShader does
// nothing.
bool CDspMainDX9::CreateVertexShader(const void* code, uint32_t bytes, int32_t& id)
{
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    return pool && pool->CreateVertexShader(code, bytes, id);
}

bool CDspMainDX9::CreateVertexShaderFromAssembly(const char* text, int32_t& id)
{
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    return pool && pool->AssembleVertexShader(text, id);
}

bool CDspMainDX9::CreatePixelShader(const void* code, uint32_t bytes, int32_t& id)
{
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    return pool && pool->CreatePixelShader(code, bytes, id);
}

bool CDspMainDX9::CreatePixelShaderFromAssembly(const char* text, int32_t& id)
{
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    return pool && pool->AssemblePixelShader(text, id);
}

void CDspMainDX9::ResetVertexShader()
{
    if (device_) {
        device_->SetVertexShader(nullptr);
    }
}

void CDspMainDX9::ResetPixelShader()
{
    if (device_) {
        device_->SetPixelShader(nullptr);
    }
}

void CDspMainDX9::ReleaseShader(int32_t id)
{
    if (CDspShaderPoolDX9* pool = DspEngine().shaderPool) {
        pool->ReleaseShader(id);
    }
}

// The chain stops at the first failure: without a pool no list is built, and records that cannot
// be turned into an element list do not reach the pool. The element vector is local and lasts just
// for the call.
bool CDspMainDX9::CreateCustomVertexDeclaration(const SDspCustomVertexElement* records, uint32_t count,
                                                uint32_t& id)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    return pool && DspBuildCustomElementList(records, count, elements) && pool->CreateDeclaration(elements.data(), id);
}

bool CDspMainDX9::CreateVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats,
                                          uint32_t streamCount, uint32_t& id)
{
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    if (!pool) {
        return false;
    }
    const std::vector<D3DVERTEXELEMENT9> elements = DspBuildElementList(elementMasks, streamFormats, streamCount);
    return pool->CreateDeclaration(elements.data(), id);
}

void CDspMainDX9::SetCursorPosition(int32_t x, int32_t y)
{
    if (device_) {
        device_->SetCursorPosition(x, y, D3DCURSOR_IMMEDIATE_UPDATE);
    }
}

void CDspMainDX9::ShowCursor(bool show)
{
    if (device_) {
        device_->ShowCursor(show ? TRUE : FALSE);
    }
}

// Asks the device afresh on each call. A device that is lost, or back but not yet reset, counts as
// not ok.
bool CDspMainDX9::IsDeviceOk() { return device_ && device_->TestCooperativeLevel() == D3D_OK; }

// Ends the event query and polls it once with the flush flag, which pushes queued commands to the
// driver. It does not wait: S_FALSE means the GPU has not reached the event yet, so a caller that
// needs completion must look at the result. The query is absent between a loss and a successful
// reset.
HRESULT CDspMainDX9::FlushGpu()
{
    if (!query_) {
        return D3DERR_INVALIDCALL;
    }
    query_->Issue(D3DISSUE_END);
    return query_->GetData(nullptr, 0, D3DGETDATA_FLUSH);
}

// Checks the device and opens the scene. Drawing and EndFrame should follow just when this returns
// true.
bool CDspMainDX9::BeginFrame()
{
    if (!device_) {
        return false;
    }
    const HRESULT cooperative = device_->TestCooperativeLevel();
    // A lost device cannot be reset yet, so frames are refused until Direct3D reports that a reset
    // is possible. The reset is then tried here, and tried again on a later frame if it fails
    // while that report stands.
    if (cooperative == D3DERR_DEVICELOST) {
        usable_ = false;
    } else if (cooperative == D3DERR_DEVICENOTRESET) {
        usable_ = ResetDevice();
    }
    if (!usable_) {
        return false;
    }
    // DeviceRestored survives the start of the frame, so code drawing the first frame after a
    // reset can still see it. EndFrame sets the state back to normal once the frame has been
    // presented.
    if (deviceState != DeviceRestored) {
        deviceState = DeviceNormal;
    }
    DspStatistics().ClearFrame();
    ResetCaches();
    device_->ShowCursor(FALSE);
    if (FAILED(device_->BeginScene())) {
        return false;
    }
    inScene_ = true;
    return true;
}

// Counts three vertices per primitive, the figure for a triangle list, whatever the primitive
// type. The device pointer is used unchecked, so call this between a successful BeginFrame and
// EndFrame.
void CDspMainDX9::Draw(uint32_t primitiveCount, uint32_t startVertex, uint32_t primitiveType)
{
    SDspFrameStatistics& statistics = DspStatistics();
    statistics.primitives += primitiveCount;
    statistics.vertices += 3 * primitiveCount;
    ++statistics.drawCalls;
    device_->DrawPrimitive(DspPrimitiveToD3D(primitiveType), startVertex, primitiveCount);
}

// Binds the back buffer again, closes the scene and presents it. False means the frame was not
// shown, either for want of a device or because it was lost during Present.
bool CDspMainDX9::EndFrame()
{
    if (!device_) {
        return false;
    }
    inScene_ = false;
    // A texture view drawn last leaves its target bound; binding the back
    // buffer again also sets its whole viewport, which a smaller target
    // would refuse.
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* bound = nullptr;
    // GetBackBuffer and GetRenderTarget each add a reference, so both surfaces are released below.
    // A reference left behind would make a later Reset fail.
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        device_->GetRenderTarget(0, &bound);
        if (bound != backBuffer)
            device_->SetRenderTarget(0, backBuffer);
        if (bound != nullptr)
            bound->Release();
        backBuffer->Release();
    }
    // Set explicitly as well, because when the back buffer was already bound SetRenderTarget is
    // skipped and a smaller viewport from the last view would still be in force.
    D3DVIEWPORT9 viewport{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    device_->SetViewport(&viewport);
    device_->EndScene();
    const HRESULT result = device_->Present(nullptr, nullptr, nullptr, nullptr);
    if (result == D3DERR_DEVICELOST) {
        // Usually the device cannot be reset at once; the state then tells others that it is
        // waiting, and BeginFrame does the reset later. After a reset here the state is
        // DeviceRestored, and the next frame starts with it.
        if (device_->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
            usable_ = ResetDevice();
        } else {
            deviceState = DeviceLostWaiting;
        }
        return false;
    }
    deviceState = DeviceNormal;
    return true;
}

// Kind 0 asks for the vertex shader version, any other value for the pixel shader version. After
// CreateDevice the answer includes the limits of both caller and device.
uint16_t CDspMainDX9::GetShaderVersion(uint32_t kind)
{
    return kind == 0 ? settings_.maxVertexShader : settings_.maxPixelShader;
}

void CDspMainDX9::GetBackBufferSize(uint32_t& width, uint32_t& height)
{
    width = params_.BackBufferWidth;
    height = params_.BackBufferHeight;
}

// The flag has to change before the parameters are rebuilt, since BuildPresentParameters chooses
// its branch by it. The switch goes through a full reset, so device resources are released and
// restored on the way.
bool CDspMainDX9::ToggleFullscreen()
{
    if (!device_) {
        return false;
    }
    settings_.fullScreen = !settings_.fullScreen;
    BuildPresentParameters();
    usable_ = ResetDevice();
    return usable_;
}

// Lets the back buffer follow the window's client size. In full screen the size comes from the
// chosen mode, so there is nothing to follow.
void CDspMainDX9::ResetDeviceIfWindowed()
{
    if (!device_ || settings_.fullScreen) {
        return;
    }
    BuildPresentParameters();
    usable_ = ResetDevice();
}

void CDspMainDX9::Float32To16Array(const float* source, uint16_t* destination, uint32_t count)
{
    // D3DX takes the destination first, the reverse of this method's order; the same holds for the
    // conversion back.
    D3DXFloat32To16Array(destination, source, count);
}

void CDspMainDX9::Float16To32Array(const uint16_t* source, float* destination, uint32_t count)
{
    D3DXFloat16To32Array(destination, source, count);
}

// Returns true even without a device and then reports 0 bytes. Direct3D's figure is an estimate
// rounded to whole megabytes, so it suits a rough budget rather than exact accounting.
bool CDspMainDX9::GetAvailableTextureMemory(SDspTextureMemory& memory)
{
    memory.reserved = 0;
    memory.bytes = device_ ? device_->GetAvailableTextureMem() : 0;
    return true;
}

// Takes ownership of a freshly made view. If the table is missing or refuses it, the view is
// deleted and the caller gets null. The index is stored before OnDeviceRestored is called, so the
// view is registered by the time it sets up its device side.
CDspView* CDspMainDX9::AddView(CDspViewDX9* view, const RECT& rect)
{
    view->SetupViewport(rect);
    view->viewIndex = views_ ? views_->Add(view) : -1;
    if (view->viewIndex < 0) {
        delete view;
        return nullptr;
    }
    view->OnDeviceRestored();
    return view;
}

CDspView* CDspMainDX9::CreateView(uint32_t flags, uint32_t layers)
{
    return AddView(new CDspViewDX9(*this, nullptr, nullptr, nullptr, false, flags, layers), RECT{});
}

CDspView* CDspMainDX9::CreateViewportView(const RECT& rect, uint32_t flags, uint32_t layers)
{
    return AddView(new CDspViewDX9(*this, nullptr, nullptr, nullptr, true, flags, layers), rect);
}

CDspView* CDspMainDX9::CreateTextureView(CDspTexture* texture, CDspView* depthView, uint32_t flags, uint32_t layers)
{
    if (!texture) {
        return nullptr;
    }
    return AddView(new CDspViewDX9(*this, texture, depthView, nullptr, false, flags, layers), RECT{});
}

CDspView* CDspMainDX9::CreateTextureViewWithDepth(CDspTexture* texture, uint32_t flags, CDspTexture* depth,
                                                  uint32_t layers)
{
    if (!texture) {
        return nullptr;
    }
    return AddView(new CDspViewDX9(*this, texture, nullptr, depth, false, flags, layers), RECT{});
}

// Unlike the view makers above, this hands the new object straight to the caller without passing
// it through AddView.
CDspShadowMapDX9* CDspMainDX9::CreateShadowMap(uint32_t width, uint32_t height)
{
    return new CDspShadowMapDX9(*this, width, height);
}

void CDspMainDX9::OnDeviceRestoredViews()
{
    void* view = nullptr;
    for (bool more = views_ && views_->First(view); more; more = views_->Next(view)) {
        static_cast<CDspViewDX9*>(view)->OnDeviceRestored();
    }
}

// Releases what would block a Reset: views first, then the event query, device buffers and device
// textures. OnDeviceRestored is its counterpart, and ResetDevice calls the two in that order.
void CDspMainDX9::OnDeviceLost()
{
    void* view = nullptr;
    for (bool more = views_ && views_->First(view); more; more = views_->Next(view)) {
        static_cast<CDspViewDX9*>(view)->OnDeviceLost();
    }
    ReleaseCom(query_);
    if (CDspBufferDX9* buffers = DspEngine().bufferManager) {
        buffers->ReleaseDeviceBuffers();
    }
    if (auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures)) {
        textures->ReleaseDeviceTextures();
    }
    ResetCaches();
}

// Runs after a successful Reset. Buffers and textures come back before the views, and material
// handlers are told last, when the rest is in place and deviceState already reads DeviceRestored.
void CDspMainDX9::OnDeviceRestored()
{
    deviceState = DeviceRestored;
    device_->CreateQuery(D3DQUERYTYPE_EVENT, &query_);
    if (CDspBufferDX9* buffers = DspEngine().bufferManager) {
        buffers->RestoreDeviceBuffers(device_);
    }
    if (auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures)) {
        textures->RestoreDeviceTextures(device_);
    }
    OnDeviceRestoredViews();
    ResetCaches();
    void* object = nullptr;
    for (bool more = handlers_.First(object); more; more = handlers_.Next(object)) {
        static_cast<CDspMaterialHandler*>(object)->OnDeviceReset();
    }
}

// Resets the device with the current params_, so callers that change settings rebuild those first.
// On failure the released resources stay released and false is returned; callers store that in
// usable_, which keeps BeginFrame from drawing.
bool CDspMainDX9::ResetDevice()
{
    if (!device_) {
        return false;
    }
    OnDeviceLost();
    // The automatic depth surface belongs to the swap chain. Reset fails while a reference to it
    // is held, so it is dropped here and fetched anew afterwards.
    ReleaseCom(depthSurface_);
    if (FAILED(device_->Reset(&params_))) {
        return false;
    }
    device_->GetDepthStencilSurface(&depthSurface_);
    if (CDspShaderPoolDX9* pool = DspEngine().shaderPool) {
        pool->OnDeviceReset(device_);
    }
    OnDeviceRestored();
    if (CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache) {
        cache->Reset();
    }
    return true;
}

// Takes things down from the users to the used: handlers and views, then the managers and caches,
// then the device, and Direct3D itself last.
CDspMainDX9::~CDspMainDX9()
{
    // A bound object is kept alive by the device, so shaders, declaration, streams and indices are
    // unbound before the pools that made them are deleted.
    if (device_) {
        device_->SetVertexShader(nullptr);
        device_->SetPixelShader(nullptr);
        device_->SetVertexDeclaration(nullptr);
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetStreamSource(1, nullptr, 0, 0);
        device_->SetIndices(nullptr);
    }
    // Each handler leaves the table here rather than in its destructor, which
    // finds the table through the engine record: the program empties the
    // record's display before releasing it.
    void* object = nullptr;
    while (handlers_.First(object)) {
        auto* handler = static_cast<CDspMaterialHandler*>(object);
        const uint32_t before = handlers_.Count();
        handlers_.Remove(handler->HandlerIndex());
        if (handlers_.Count() == before) {
            break;  // an entry that is not where its handler says would loop forever
        }
        handler->Release();
    }
    if (views_) {
        void* view = nullptr;
        // The loop restarts from the first entry because releasing a view is expected to take it
        // out of the table. If the count does not drop, it stops rather than release the same view
        // again and again.
        while (views_->First(view)) {
            const uint32_t before = views_->Count();
            static_cast<CDspView*>(view)->Release();
            if (views_->Count() == before) {
                break;
            }
        }
    }
    views_.reset();
    SDspEngine& engine = DspEngine();
    delete engine.textures;
    engine.textures = nullptr;
    delete engine.shaderPool;
    engine.shaderPool = nullptr;
    delete engine.bufferManager;
    engine.bufferManager = nullptr;
    adapters_.clear();
    delete engine.renderStateCache;
    engine.renderStateCache = nullptr;
    delete engine.vertexStateCache;
    engine.vertexStateCache = nullptr;
    ReleaseCom(depthSurface_);
    ReleaseCom(query_);
    ReleaseCom(device_);
    ReleaseCom(d3d_);
    delete engine.statistics;
    engine.statistics = nullptr;
    // Cleared just when the record still points here, so a display registered in the meantime
    // keeps its place.
    if (engine.displayDX9 == this) {
        engine.displayDX9 = nullptr;
    }
}
