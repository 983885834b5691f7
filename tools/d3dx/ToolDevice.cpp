#include "tools/d3dx/ToolDevice.h"

#include <vector>

#include "platform/d3d9/core/D3D9Config.h"

namespace tools::d3dx {

IDirect3DDevice9* HeadlessDevice(uint64_t videoMemoryBytes, uint32_t pitchPadding)
{
    // Never destroyed, so that the factories stay reachable to the end.
    static auto* factories = new std::vector<IDirect3D9*>;
    platform::d3d9::Config config;
    config.videoMemoryBytes = videoMemoryBytes;
    config.pitchPadding = pitchPadding;
    platform::d3d9::SetConfig(config);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        return nullptr;
    }
    factories->push_back(d3d);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    IDirect3DDevice9* created = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &created);
    return created;
}

}  // namespace tools::d3dx
