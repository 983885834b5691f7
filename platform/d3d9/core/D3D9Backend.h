// The internal interface between the core device and a back end. The core
// has checked every rule before it calls; a back end only carries out.
#pragma once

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
    virtual void UpdateSurface(CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest,
                               const POINT& destPoint) = 0;
    virtual void GetRenderTargetData(CD3D9Surface& source, CD3D9Surface& dest) = 0;

    // Whether Draw does anything with its snapshot; when neither the back end
    // nor the log wants one, the core does not build it.
    virtual bool TakesDraws() const = 0;
    virtual void Draw(const DrawSnapshot& draw) = 0;
    virtual void Present() = 0;
    virtual void Reset(const D3DPRESENT_PARAMETERS& params) = 0;
    virtual void SetCursor(UINT hotX, UINT hotY, CD3D9Surface& image) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void SetGammaRamp(const D3DGAMMARAMP& ramp) = 0;
    // S_OK when the work before the issue is done, S_FALSE while it runs.
    virtual HRESULT QueryDone() = 0;
};

std::unique_ptr<CD3D9Backend> CreateBackend(const Config& config);

}  // namespace platform::d3d9
