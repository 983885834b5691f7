// The Direct3D 9 object: adapters, modes, format and multisample checks and
// caps, all from the configuration taken when it is created.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/d3d9/core/D3D9Backend.h"
#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Device.h"
#include "platform/d3d9/core/D3D9Factory.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/Win32Log.h"

namespace platform::d3d9 {

// Answers the questions a program asks before it has a device, then makes the device.
// Direct3DCreate9 settles the configuration and back end first, and the factory keeps its own
// copy, so later changes elsewhere don't alter its answers. The methods look the adapter up, put
// their arguments in a call record and log the outcome before returning. CreateDevice passes the
// configuration and the same log on to the device, which puts the calls of both into one log.
CD3D9Factory::CD3D9Factory(const Config& config)
    : config_(config), log_(std::make_shared<CD3D9Log>(config.logCapacity, config.logCapacity / 16, config.logCalls,
                                      config.callLogFile))
{
}

HRESULT CD3D9Factory::QueryInterface(REFIID riid, void** object)
{
    return QueryOwnInterface(static_cast<IUnknown*>(this), IID_IUnknown, riid, object);
}

ULONG CD3D9Factory::AddRef() { return ++refs_; }

// The new count is copied to a local because the object may be gone by the return, when no member
// can be read.
ULONG CD3D9Factory::Release()
{
    // The count is unsigned, so lowering it from 0 would wrap to a huge value.
    if (refs_ == 0) {
        return 0;
    }
    const ULONG refs = --refs_;
    if (refs == 0) {
        delete this;
    }
    return refs;
}

// Points into the factory's own configuration, so the result is valid only while the factory
// lives. With two adapters, 0 and 1 are found and 2 gives null.
const AdapterConfig* CD3D9Factory::Adapter(UINT adapter) const
{
    return adapter < config_.adapters.size() ? &config_.adapters[adapter] : nullptr;
}

// Null means an unknown adapter or a format without a mode list, which is different from a list
// that is empty. GetAdapterModeCount reports 0 for both.
const std::vector<ModeConfig>* CD3D9Factory::Modes(UINT adapter, D3DFORMAT format) const
{
    const AdapterConfig* a = Adapter(adapter);
    if (!a) {
        return nullptr;
    }
    if (format == D3DFMT_X8R8G8B8) {
        return &a->modesX8R8G8B8;
    }
    if (format == D3DFMT_R5G6B5) {
        return &a->modesR5G6B5;
    }
    return nullptr;
}

// Hands the result back unchanged so that a method can log and return in one statement.
HRESULT CD3D9Factory::Logged(const CallRecord& record, HRESULT result)
{
    log_->Call(record, result);
    return result;
}

UINT CD3D9Factory::GetAdapterCount()
{
    const UINT count = UINT(config_.adapters.size());
    CallRecord record("GetAdapterCount");
    // There is no HRESULT to log here, so the answer itself goes into the record.
    record.U(count);
    log_->CallNoResult(record);
    return count;
}

HRESULT CD3D9Factory::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    CallRecord record("GetAdapterIdentifier");
    record.U(adapter).X(flags);
    const AdapterConfig* a = Adapter(adapter);
    if (!a || !identifier) {
        return Logged(record, D3DERR_INVALIDCALL);
    }
    // Clearing first also supplies the terminator for the description. At most 511 of its 512
    // bytes are copied below, so a longer text is cut and still ends in zero.
    std::memset(identifier, 0, sizeof *identifier);
    const size_t length = std::min(a->description.size(), size_t(MAX_DEVICE_IDENTIFIER_STRING - 1));
    std::memcpy(identifier->Description, a->description.data(), length);
    std::strcpy(identifier->Driver, "headless");
    std::strcpy(identifier->DeviceName, "\\\\.\\DISPLAY1");
    identifier->WHQLLevel = 1;
    return Logged(record, D3D_OK);
}

UINT CD3D9Factory::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    const std::vector<ModeConfig>* modes = Modes(adapter, format);
    const UINT count = modes ? UINT(modes->size()) : 0;
    CallRecord record("GetAdapterModeCount");
    record.U(adapter).U(format).U(count);
    log_->CallNoResult(record);
    return count;
}

HRESULT CD3D9Factory::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    CallRecord record("EnumAdapterModes");
    record.U(adapter).U(format).U(mode);
    const std::vector<ModeConfig>* modes = Modes(adapter, format);
    // The order matters: the list must be known to exist before its size is read. With 3 modes, 0
    // to 2 are accepted.
    if (!modes || mode >= modes->size() || !displayMode) {
        return Logged(record, D3DERR_INVALIDCALL);
    }
    const ModeConfig& m = (*modes)[mode];
    *displayMode = {m.width, m.height, m.refreshRate, format};
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Factory::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    CallRecord record("CheckDeviceFormat");
    record.U(adapter).U(deviceType).U(adapterFormat).X(usage).U(resourceType).U(checkFormat);
    const AdapterConfig* a = Adapter(adapter);
    if (!a || (adapterFormat != D3DFMT_X8R8G8B8 && adapterFormat != D3DFMT_R5G6B5)) {
        return Logged(record, D3DERR_INVALIDCALL);
    }
    if (deviceType != D3DDEVTYPE_HAL) {
        return Logged(record, D3DERR_NOTAVAILABLE);
    }
    const FormatInfo* info = FindFormat(checkFormat);
    bool ok = false;
    // The first matching usage decides and later ones are ignored, so depth-stencil combined with
    // render target is judged as a depth format alone. An unknown format has no info, hence the
    // null test ahead of its fields.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        ok = info && info->depth &&
             std::find(a->depthFormats.begin(), a->depthFormats.end(), checkFormat) != a->depthFormats.end() &&
             (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE);
    } else if (usage & D3DUSAGE_QUERY_VERTEXTEXTURE) {
        // The version's high word only marks it as a vertex shader, so it is masked off:
        // 0xFFFE0300 becomes 0x0300 and passes, while 0xFFFE0200 becomes 0x0200 and fails.
        ok = a->vertexTextureRGBA32F && (a->caps.VertexShaderVersion & 0xFFFFu) >= 0x0300u &&
             (checkFormat == D3DFMT_A32B32G32R32F || checkFormat == D3DFMT_R32F);
    } else if (usage & D3DUSAGE_RENDERTARGET) {
        // Block-compressed formats are refused as targets but pass in the plain case below.
        ok = info && info->creatable && !info->depth && !info->block && resourceType != D3DRTYPE_VOLUMETEXTURE;
    } else {
        ok = info && info->creatable && !info->depth;
    }
    if (!ok) {
        return Logged(record, D3DERR_NOTAVAILABLE);
    }
    // This is a success code, so FAILED is false for it: the format can be used, but its mipmaps
    // won't be generated.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && info->block) {
        return Logged(record, D3DOK_NOAUTOGEN);
    }
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Factory::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                                 BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                                 DWORD* qualityLevels)
{
    CallRecord record("CheckDeviceMultiSampleType");
    record.U(adapter).U(deviceType).U(surfaceFormat).U(windowed).U(multiSampleType);
    const AdapterConfig* a = Adapter(adapter);
    const FormatInfo* info = FindFormat(surfaceFormat);
    if (!a || !info || !info->creatable) {
        return Logged(record, D3DERR_INVALIDCALL);
    }
    const bool ok = deviceType == D3DDEVTYPE_HAL &&
                    (multiSampleType == D3DMULTISAMPLE_NONE ||
                     std::find(a->multiSampleTypes.begin(), a->multiSampleTypes.end(), multiSampleType) !=
                         a->multiSampleTypes.end());
    // One level means that quality 0 is the only valid choice. It is written for an unavailable
    // type too, as 0, but left untouched when the call is invalid.
    if (qualityLevels) {
        *qualityLevels = ok ? 1 : 0;
    }
    return Logged(record, ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT CD3D9Factory::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    CallRecord record("CheckDepthStencilMatch");
    record.U(adapter).U(deviceType).U(adapterFormat).U(renderTargetFormat).U(depthStencilFormat);
    const AdapterConfig* a = Adapter(adapter);
    if (!a) {
        return Logged(record, D3DERR_INVALIDCALL);
    }
    // Only the device type and depth format decide; the adapter and target formats are just
    // logged.
    const bool ok = deviceType == D3DDEVTYPE_HAL &&
                    std::find(a->depthFormats.begin(), a->depthFormats.end(), depthStencilFormat) !=
                        a->depthFormats.end();
    return Logged(record, ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT CD3D9Factory::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    CallRecord record("GetDeviceCaps");
    record.U(adapter).U(deviceType);
    const AdapterConfig* a = Adapter(adapter);
    if (!a || !caps) {
        return Logged(record, D3DERR_INVALIDCALL);
    }
    if (deviceType != D3DDEVTYPE_HAL) {
        return Logged(record, D3DERR_NOTAVAILABLE);
    }
    *caps = a->caps;
    // These two must follow the copy, which overwrites the whole structure. The second adapter
    // reports ordinal 1 whatever its configured caps hold.
    caps->AdapterOrdinal = adapter;
    caps->DeviceType = deviceType;
    return Logged(record, D3D_OK);
}

HRESULT CD3D9Factory::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device)
{
    CallRecord record("CreateDevice");
    record.U(adapter).U(deviceType).X(behaviorFlags);
    const AdapterConfig* a = Adapter(adapter);
    if (!a || !params || !device) {
        return Logged(record, D3DERR_INVALIDCALL);
    }
    *device = nullptr;
    if (deviceType != D3DDEVTYPE_HAL) {
        return Logged(record, D3DERR_NOTAVAILABLE);
    }
    // Lets the configuration make creation fail with a chosen code before any device work is done.
    if (FAILED(a->createDeviceResult)) {
        return Logged(record, a->createDeviceResult);
    }
    HRESULT result = D3D_OK;
    CD3D9Device* created =
        CD3D9Device::Create(config_, *a, adapter, log_, params->hDeviceWindow ? params->hDeviceWindow : focusWindow,
                            behaviorFlags, params, result);
    *device = created;
    // Added after creation because it records the outcome: 1 for a device, 0 for a refusal.
    record.Obj("Device", created ? 1 : 0);
    return Logged(record, result);
}

}  // namespace platform::d3d9

// Every failure here is a null return, as this call has no result code. A version mismatch returns
// before any configuration is read.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    using namespace platform::d3d9;
    Config config = WithEnvironment(GetConfig());
    bool chosen = false;
    std::string error;
    if (!BackendFromEnvironment(config.backend, chosen, error)) {
        Win32Log("Direct3D 9: " + error + "; no Direct3D object");
        return nullptr;
    }
    // Checked now so that the program gets no Direct3D object at all, instead of one that can't
    // provide the chosen back end.
    if (config.backend == Backend::OpenGL && !OpenGLBackendBuilt()) {
        Win32Log("Direct3D 9: the OpenGL back end is not part of this build; no Direct3D object");
        return nullptr;
    }
    // Has to come before the factory is built, since the factory copies the configuration and
    // would miss a later change.
    UseBackendAdapters(config);
    return new CD3D9Factory(config);
}
