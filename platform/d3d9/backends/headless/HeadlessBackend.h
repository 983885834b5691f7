// The headless back end: resources stay in the core's CPU memory; clears and
// copies work on it through the pixel-format codec, draws change no pixels.
#pragma once

#include "platform/d3d9/core/D3D9Backend.h"

namespace platform::d3d9 {

class CHeadlessBackend final : public CD3D9Backend {
public:
    void ResourceUpdated(CD3D9Object&) override {}
    void ResourceDestroyed(CD3D9Object&) override {}
    void GenerateMipLevels(CD3D9TextureBase& texture, UINT face) override;

    void Clear(const ClearRequest& request) override;
    HRESULT StretchRect(CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest, const RECT& destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    void UpdateSurface(CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest,
                       const POINT& destPoint) override;
    void GetRenderTargetData(CD3D9Surface& source, CD3D9Surface& dest) override;

    bool TakesDraws() const override { return false; }
    HRESULT Draw(const DrawSnapshot&, const DrawBindings&) override { return D3D_OK; }
    void Present(CD3D9Surface&) override {}
    void Reset(const D3DPRESENT_PARAMETERS&) override {}
    void SetCursor(UINT, UINT, CD3D9Surface&) override {}
    void ShowCursor(bool) override {}
    void SetGammaRamp(const D3DGAMMARAMP&) override {}
    void QueryIssued(const CD3D9Query&) override {}
    HRESULT QueryDone(const CD3D9Query&) override { return S_OK; }
};

}  // namespace platform::d3d9
