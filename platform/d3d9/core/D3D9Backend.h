// The internal interface between the core device and a back end. The core
// has checked every rule before it calls; a back end only carries out.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Log.h"
#include "platform/d3d9/core/D3D9Objects.h"

namespace platform::d3d9 {

struct ClearRequest {
    std::vector<RECT> rects;  // already clipped to the target, viewport and scissor
    DWORD flags = 0;
    D3DCOLOR color = 0;
    float z = 0.0f;
    DWORD stencil = 0;
    CD3D9Surface* target = nullptr;
    CD3D9Surface* depthStencil = nullptr;
};

// What a draw's snapshot only names: the objects and values behind the ids,
// for a back end that draws. Pointers stay valid for the call only.
struct DrawBindings {
    static constexpr int kStreams = DrawSnapshot::kStreams;
    static constexpr int kTextures = 16;

    CD3D9VertexShader* vertexShader = nullptr;
    CD3D9PixelShader* pixelShader = nullptr;
    const CD3D9VertexDeclaration* declaration = nullptr;
    std::array<CD3D9VertexBuffer*, kStreams> streams{};
    CD3D9IndexBuffer* indices = nullptr;
    // Textures of the pixel samplers with all their sampler states.
    std::array<CD3D9TextureBase*, kTextures> textures{};
    const std::array<DWORD, 14>* samplerStates = nullptr;  // kTextures entries
    const DWORD* renderStates = nullptr;                   // every render state by number
    // The constant registers and the registers written since the last draw
    // (first to end, empty when first == end).
    const float* vertexConstants = nullptr;
    UINT vertexDirtyFirst = 0, vertexDirtyEnd = 0;
    const float* pixelConstants = nullptr;
    UINT pixelDirtyFirst = 0, pixelDirtyEnd = 0;
    const float* clipPlane0 = nullptr;  // clip space
    CD3D9Surface* renderTarget = nullptr;
    CD3D9Surface* depthStencil = nullptr;
};

class CD3D9Backend {
public:
    virtual ~CD3D9Backend() = default;

    // A resource's memory changed through a lock (level or byte range).
    virtual void ResourceUpdated(CD3D9Object& resource) = 0;
    virtual void ResourceDestroyed(CD3D9Object& resource) = 0;
    // Fills the hidden levels of an AUTOGENMIPMAP texture from level 0.
    virtual void GenerateMipLevels(CD3D9TextureBase& texture, UINT face) = 0;

    virtual void Clear(const ClearRequest& request) = 0;
    // Rectangles are inside their surfaces and not empty.
    virtual HRESULT StretchRect(CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest,
                                const RECT& destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // The device has copied the rows into dest's storage already.
    virtual void UpdateSurface(CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest,
                               const POINT& destPoint) = 0;
    virtual void GetRenderTargetData(CD3D9Surface& source, CD3D9Surface& dest) = 0;

    // Whether Draw does anything with its snapshot; when neither the back end
    // nor the log wants one, the core does not build it.
    virtual bool TakesDraws() const = 0;
    // The pairing, sampler kinds and buffer ranges are checked. E_FAIL when
    // the back end cannot draw it; the draw's call answers this.
    virtual HRESULT Draw(const DrawSnapshot& draw, const DrawBindings& bindings) = 0;
    virtual void Present(CD3D9Surface& backBuffer) = 0;
    virtual void Reset(const D3DPRESENT_PARAMETERS& params) = 0;
    virtual void SetCursor(UINT hotX, UINT hotY, CD3D9Surface& image) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void SetGammaRamp(const D3DGAMMARAMP& ramp) = 0;
    // An event query marks the work so far; S_OK once that work is done,
    // S_FALSE while it runs. Never waits.
    virtual void QueryIssued(const CD3D9Query& query) = 0;
    virtual HRESULT QueryDone(const CD3D9Query& query) = 0;
};

// Null when the configured back end cannot run (no OpenGL context); the
// reason is logged. `window` may be null.
std::unique_ptr<CD3D9Backend> CreateBackend(const Config& config, HWND window, const D3DPRESENT_PARAMETERS& params);

// The configured back end's own adapters in place of the configured ones,
// when it has real ones to report.
void UseBackendAdapters(Config& config);

}  // namespace platform::d3d9
