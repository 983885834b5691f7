// The Direct3D 9 view: the back buffer (whole or a fixed viewport of it) or a
// render-target texture, with its own or a shared depth surface.
#pragma once

#include <memory>

#include "display/DspView.h"
#include "platform/d3d9/d3d9.h"

class CDspMainDX9;

class CDspViewDX9 final : public CDspView {
public:
    // A back-buffer view when texture is null; depthView shares its depth
    // surface, depthTexture gives one.
    CDspViewDX9(CDspMainDX9& display, CDspTexture* texture, CDspView* depthView, CDspTexture* depthTexture,
                bool viewportFixed, uint32_t flags, uint32_t layerMask);
    ~CDspViewDX9() override;

    // The rectangle {left, top, right, bottom} in top-down pixels.
    void SetupViewport(const RECT& rect);
    // Device objects, at creation and after every reset.
    void OnDeviceRestored();
    void OnDeviceLost();

    void Release() override;
    void SetStream(uint32_t stream, int32_t bufferId, uint32_t offset, uint32_t stride) override;
    void UnbindStreams() override;
    void SetVertexDeclaration(uint32_t id) override;
    void SetIndices(int32_t bufferId) override;
    void SetViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void SetScissorFromClipRect(const CMatRect& rect) override;
    void SetScissor(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void DisableScissor() override;
    void SetClipPlane(const CMatVector3& point, const CMatVector3& normal) override;
    bool Begin(uint32_t renderMode, bool apply, bool fullSetup) override;
    void End(CDspPostRender* postRender, bool resetStates) override;
    void Clear(uint32_t kind, uint32_t color) override;
    void SetRenderMode(uint32_t mode, bool apply) override;
    void DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, int32_t baseVertex, uint32_t minIndex,
                     uint32_t startIndex, uint32_t primitiveType) override;
    void Draw(uint32_t primitiveCount, uint32_t startVertex, uint32_t primitiveType) override;
    void CopyRenderTargetTo(CDspTexture* texture) override;
    bool SaveRenderTarget(CBaseStreamOut& output, uint32_t fileFormat) override;
    CDspTexture* GetSnapshotTexture() override;
    void TakeSnapshot() override;
    void RenderSnapshotItems(CDspPostRender* postRender) override;
    void RenderOverlay(CDspPostRender* postRender) override;

    bool IsTextureView() const { return target_ != nullptr; }
    IDirect3DSurface9* OwnDepthSurface() const { return ownDepth_; }

protected:
    void ApplyClipPlane(const float* plane) override;
    void ApplyFillMode(bool wireframe) override;
    void UploadConstants(uint32_t start, const float* data, uint32_t count) override;

private:
    struct Snapshot {
        uint32_t width = 0;
        uint32_t height = 0;
        std::unique_ptr<CDspTexture> texture;
    };

    void ApplyViewport();
    void ReleaseOwnDepth();
    void EnsureSnapshot();
    // Stretch-copies the render target into the texture.
    void CopyTargetInto(CDspTexture* texture);
    void ComputeBackBufferProjection();

    bool viewportFixed_;
    CDspTexture* target_;
    bool ownDepthWanted_;
    IDirect3DSurface9* ownDepth_ = nullptr;
    CDspTexture* depthTexture_;
    std::unique_ptr<Snapshot> snapshot_;
    CDspView* depthView_;
    uint32_t targetLevel_ = 0;
    CDspMainDX9& display_;
};
