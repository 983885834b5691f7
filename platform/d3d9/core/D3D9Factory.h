// The Direct3D 9 object of the layer.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Log.h"

namespace platform::d3d9 {

// Answers IDirect3D9 for the layer from its own configuration and a log that it shares. The object
// is reference counted in the COM manner, and its private destructor stops outside code from
// deleting it or placing it on the stack. The configuration is a member held by value, so pointers
// into it from the private lookups last no longer than the factory.
class CD3D9Factory final : public IDirect3D9 {
public:
    explicit CD3D9Factory(const Config& config);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

    // Returns a reference to the member. A caller that must keep the log beyond the factory's life
    // has to copy the shared pointer.
    const std::shared_ptr<CD3D9Log>& SharedLog() const { return log_; }

private:
    ~CD3D9Factory() override = default;
    const AdapterConfig* Adapter(UINT adapter) const;
    const std::vector<ModeConfig>* Modes(UINT adapter, D3DFORMAT format) const;
    HRESULT Logged(const CallRecord& record, HRESULT result);

    Config config_;
    std::shared_ptr<CD3D9Log> log_;
    // The first reference belongs to whoever constructs the factory, so no AddRef is due after
    // creation.
    ULONG refs_ = 1;
};

}  // namespace platform::d3d9
