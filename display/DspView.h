// A view: one render destination with its camera. The back buffer (whole or
// a viewport of it) or a render-target texture, with its depth surface,
// viewport, scissor, clip plane, fog, fill mode, render mode and the block
// of vertex-shader constants every generated vertex shader reads.
#pragma once

#include <cstdint>
#include <vector>

#include "display/DspViewCamera.h"
#include "display/postfx/DspPostEffect.h"
#include "math/MatFrustum.h"
#include "math/MatRect.h"

class CBaseStreamOut;
class CDspTexture;

// Hooks a back-buffer view runs at its end.
class CDspPostRender {
public:
    virtual ~CDspPostRender() = default;
    // Adds the items that sample a copy of the frame.
    virtual void CollectSnapshotItems(std::vector<CDspPostEffect*>& items) { (void)items; }
    // Draws over the finished frame.
    virtual void RenderOverlay(uint32_t width, uint32_t height)
    {
        (void)width;
        (void)height;
    }
};

class CDspView {
public:
    enum Flags : uint32_t {
        OwnDepth = 0x01,
        WorldView = 0x04,  // carried for the view's users
        Wireframe = 0x08,
        ClipPlane = 0x10,
        Fog = 0x20,
        KeepStates = 0x40,
    };
    static constexpr uint32_t kConstantRegisters = 11;

    CDspView(uint32_t flags, uint32_t layerMask);
    CDspView(const CDspView&) = delete;
    CDspView& operator=(const CDspView&) = delete;

    virtual void Release() = 0;
    virtual void SetStream(uint32_t stream, int32_t bufferId, uint32_t offset, uint32_t stride) = 0;
    virtual void UnbindStreams() = 0;
    virtual void SetVertexDeclaration(uint32_t id) = 0;
    virtual void SetIndices(int32_t bufferId) = 0;
    // (x0, y0, x1, y1) with y counted from the bottom.
    virtual void SetViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual void SetScissorFromClipRect(const CMatRect& rect) = 0;
    virtual void SetScissor(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void DisableScissor() = 0;
    virtual void SetClipPlane(const CMatVector3& point, const CMatVector3& normal) = 0;
    virtual bool Begin(uint32_t renderMode, bool apply, bool fullSetup) = 0;
    virtual void End(CDspPostRender* postRender, bool resetStates) = 0;
    virtual void Clear(uint32_t kind, uint32_t color) = 0;
    virtual void SetRenderMode(uint32_t mode, bool apply) = 0;
    virtual void DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, int32_t baseVertex, uint32_t minIndex,
                             uint32_t startIndex, uint32_t primitiveType) = 0;
    virtual void Draw(uint32_t primitiveCount, uint32_t startVertex, uint32_t primitiveType) = 0;
    virtual void CopyRenderTargetTo(CDspTexture* texture) = 0;
    virtual bool SaveRenderTarget(CBaseStreamOut& output, uint32_t fileFormat) = 0;
    virtual CDspTexture* GetSnapshotTexture() = 0;
    virtual void TakeSnapshot() = 0;
    virtual bool IsActive() { return active; }
    virtual void RenderSnapshotItems(CDspPostRender* postRender) = 0;
    virtual void RenderOverlay(CDspPostRender* postRender) = 0;
    virtual ~CDspView();

    void SetNearFar(float nearDistance, float farDistance);
    void SetPerspective(const CMatMatrix43& cameraTransform, float fieldOfView);
    void SetProjection(const CMatMatrix43& cameraTransform, const CMatMatrix44& matrix);
    void SetIdentityTransform();
    // Vertices given in clip space, shifted by -offset and scaled.
    void SetClipSpaceTransform(const CMatVector3& offset, const CMatVector3& scale);
    void UpdateFrustum();
    // What a transform set for a few draws (a quad in clip space over the
    // frame) changes: the camera record (the projection and the frustum
    // follow from it) and the constant block.
    struct SCameraState {
        CDspViewCamera camera;
        float constants[kConstantRegisters][4];
    };
    void SaveCameraState(SCameraState& out) const;
    // Puts a saved state back, on the device too while the view is active.
    void RestoreCameraState(const SCameraState& state);
    void SetWorldMatrix(const CMatMatrix43& transform);
    // Fills c3 to c10 from the camera, fog and depth range and uploads the block.
    void UpdateShaderConstants();
    void SetFog(float start, float end, float start2, float end2, float red, float green, float blue);
    void DisableFog();
    void UploadFogConstants(bool enabled);
    void SetWireframe(bool on);

    const float* Constants() const { return &constants[0][0]; }

    uint32_t flags;
    float minZ = 0.0f;
    float maxZ = 1.0f;
    float nearZ = 0.01f;
    float farZ = 500.0f;
    int32_t viewport[4] = {0, 0, 0, 0};
    uint32_t width = 1;
    uint32_t height = 1;
    CMatMatrix44 projection;
    CMatFrustum frustum;
    CDspViewCamera camera;
    float fogRamps[4] = {-1.0f, 100000.0f, -1.0f, 100000.0f};
    float fogColor[3] = {1.0f, 0.0f, 1.0f};
    float fogStart = 1000.0f;
    bool active = false;
    bool constantsDirty = false;
    float clipPlane[4] = {0, 0, 0, 0};
    uint32_t renderMode = 1;
    float constants[kConstantRegisters][4] = {};
    uint32_t layerMask;
    int32_t viewIndex = -1;
    // A texture holding the depth of what the view drew (the water reads
    // the depth below its surface from it); not owned, null without one.
    CDspTexture* depthTarget = nullptr;

protected:
    // The clip plane (when the view has one) in clip space of the camera.
    void ApplyCameraClipPlane();
    // The device side of the operations above.
    virtual void ApplyClipPlane(const float* plane) = 0;
    virtual void ApplyFillMode(bool wireframe) = 0;
    virtual void UploadConstants(uint32_t start, const float* data, uint32_t count) = 0;
};
