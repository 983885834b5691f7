/*
 * Draws one view through Direct3D 9, into the back buffer or into a texture. SetupViewport fixes
 * the size, then OnDeviceRestored obtains the depth surface a texture view needs. For each pass
 * Begin binds the colour target, the render mode and the depth surface, the caller draws and
 * switches modes, and End unbinds and, for the back buffer, runs the post effects. A snapshot
 * texture, made on first use, carries the picture from the target to those effects. Device state
 * is mirrored in the engine's render-state cache, so direct device calls here update the cache
 * fields that go with them.
 */
#include "display/dx9/DspViewDX9.h"

#include <algorithm>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspCodesDX9.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "display/dx9/DspTexturesDX9.h"

namespace {

// Codes of the render-state cache.
constexpr uint32_t kMaskRGB = 14;
// The mask codes are bits: alpha is bit 0 and colour the other three, so 14 + 1 gives 15. D3D9's
// own write mask puts alpha at 8 instead.
constexpr uint32_t kMaskAlpha = 1;
constexpr uint32_t kMaskAll = 15;
// The stencil, compare and cull codes are each one below the D3D9 enum value, such as 2 here for
// D3DCMP_EQUAL, which is 3. They go to the cache's setters and must not be passed to
// SetRenderState.
constexpr uint32_t kStencilKeep = 0;
constexpr uint32_t kStencilReplace = 2;
constexpr uint32_t kCompareEqual = 2;
constexpr uint32_t kCompareAlways = 7;
constexpr uint32_t kCullCounterClockwise = 2;
constexpr uint32_t kCullNone = 0;

// The cast is unchecked and holds only while the engine's manager is the Direct3D 9 one. A null
// manager stays null, so callers test the result.
CDspTexturesDX9* Textures()
{
    return static_cast<CDspTexturesDX9*>(DspEngine().textures);
}

}  // namespace

// Makes no device objects. A depth view or depth texture rules out an own depth surface even when
// OwnDepth is set. The textures and the depth view are kept as plain pointers, so they must
// outlive the view's use of them.
CDspViewDX9::CDspViewDX9(CDspMainDX9& display, CDspTexture* texture, CDspView* depthView, CDspTexture* depthTexture,
                         bool viewportFixed, uint32_t flags, uint32_t layerMask)
    : CDspView(flags, layerMask),
      viewportFixed_(viewportFixed),
      target_(texture),
      ownDepthWanted_(texture != nullptr && (flags & OwnDepth) && depthView == nullptr && depthTexture == nullptr),
      depthTexture_(depthTexture),
      depthView_(depthView),
      display_(display)
{
}

CDspViewDX9::~CDspViewDX9()
{
    ReleaseOwnDepth();
    snapshot_.reset();
}

// Serves texture views too, through SetupViewport. Callers clamp both sizes to at least 1, which
// keeps the division valid; 800 by 600 gives an aspect of 1.333. A camera transform set earlier is
// overwritten.
void CDspViewDX9::ComputeBackBufferProjection()
{
    MatMatrix44PerspectiveFixedRange(projection, float(width) / float(height));
    camera.SetViewportSize(width, height);
    camera.SetProjectionMatrix(projection);
    camera.SetCameraTransform(CMatMatrix43());
}

void CDspViewDX9::SetupViewport(const RECT& rect)
{
    if (target_) {
        width = std::max<uint32_t>(1, target_->GetWidth());
        height = std::max<uint32_t>(1, target_->GetHeight());
    } else {
        display_.GetBackBufferSize(width, height);
        width = std::max<uint32_t>(1, width);
        height = std::max<uint32_t>(1, height);
    }
    const RECT whole{0, 0, LONG(width), LONG(height)};
    const RECT& r = viewportFixed_ ? rect : whole;
    // The rectangle counts down from the top, the stored viewport up from the bottom. With height
    // 600, top 100 and bottom 400 become viewport[1] = 200 and viewport[3] = 500.
    viewport[0] = r.left;
    viewport[1] = int32_t(height) - r.bottom;
    viewport[2] = r.right;
    viewport[3] = int32_t(height) - r.top;
    // The index is cleared here, so a place in the display's view list has to be assigned after
    // this call for Release to find it.
    viewIndex = -1;
    ComputeBackBufferProjection();
    minZ = 0.0f;
    maxZ = 1.0f;
}

void CDspViewDX9::ReleaseOwnDepth()
{
    if (!ownDepth_)
        return;
    // Only a surface created by this view was counted. One taken from a depth texture is just a
    // reference to drop. The width and height must still be those of the creation, or the byte
    // total drifts.
    if (ownDepthWanted_) {
        SDspFrameStatistics& statistics = DspStatistics();
        --statistics.surfaceCount;
        statistics.surfaceBytes -= width * height * 4;
    }
    ownDepth_->Release();
    ownDepth_ = nullptr;
}

void CDspViewDX9::OnDeviceLost()
{
    ReleaseOwnDepth();
}

void CDspViewDX9::OnDeviceRestored()
{
    IDirect3DDevice9* device = display_.Device();
    // A back-buffer view draws with the display's depth surface, so after a reset it needs only
    // the new size and projection.
    if (!target_) {
        uint32_t w = 0, h = 0;
        display_.GetBackBufferSize(w, h);
        width = std::max<uint32_t>(1, w);
        height = std::max<uint32_t>(1, h);
        ComputeBackBufferProjection();
        return;
    }
    // A shared depth surface is looked up again in each Begin, so nothing is held here. This also
    // gives the depth view precedence over a depth texture.
    if (depthView_ || !device)
        return;
    ReleaseOwnDepth();
    if (ownDepthWanted_) {
        // D3D9 wants the depth surface to have the same multisampling as the colour target, so
        // type and quality are read from the target's surface. Without that surface, plain
        // unsampled values remain.
        D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
        DWORD quality = 0;
        if (CDspTexturesDX9* textures = Textures()) {
            if (IDirect3DSurface9* surface = textures->GetSurface(target_->GetId())) {
                D3DSURFACE_DESC desc{};
                surface->GetDesc(&desc);
                samples = desc.MultiSampleType;
                quality = desc.MultiSampleQuality;
                surface->Release();
            }
        }
        if (SUCCEEDED(device->CreateDepthStencilSurface(width, height,
                                                        DspFormatToD3D(DspEngine().deviceDepthFormat), samples,
                                                        quality, TRUE, &ownDepth_, nullptr))) {
            SDspFrameStatistics& statistics = DspStatistics();
            ++statistics.surfaceCount;
            statistics.surfaceBytes += width * height * 4;
        }
    } else if (depthTexture_ && Textures()) {
        // GetSurface hands over a reference, which ReleaseOwnDepth gives back.
        ownDepth_ = Textures()->GetSurface(depthTexture_->GetId());
    }
}

// Takes the view out of the display's list before deleting it, so the list keeps no dangling
// entry. The pointer is invalid after this call.
void CDspViewDX9::Release()
{
    if (viewIndex >= 0 && display_.Views())
        display_.Views()->Remove(viewIndex);
    viewIndex = -1;
    delete this;
}

void CDspViewDX9::SetStream(uint32_t stream, int32_t bufferId, uint32_t offset, uint32_t stride)
{
    if (CDspBufferDX9* buffers = DspEngine().bufferManager)
        buffers->SetStreamSource(bufferId, stream, offset, stride);
}

void CDspViewDX9::UnbindStreams()
{
    IDirect3DDevice9* device = display_.Device();
    if (!device)
        return;
    for (uint32_t n = 0; n < 4; ++n)
        device->SetStreamSource(n, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

void CDspViewDX9::SetVertexDeclaration(uint32_t id)
{
    display_.SetVertexDeclaration(id);
}

void CDspViewDX9::SetIndices(int32_t bufferId)
{
    if (CDspBufferDX9* buffers = DspEngine().bufferManager)
        buffers->SetIndices(bufferId);
}

void CDspViewDX9::ApplyViewport()
{
    IDirect3DDevice9* device = display_.Device();
    if (!device)
        return;
    D3DVIEWPORT9 port{};
    port.X = DWORD(std::max(0, viewport[0]));
    // Turns the bottom-up viewport back into D3D9's top-down one: with height 600 and viewport[3]
    // = 500, Y is 100. The clamps keep a negative value from wrapping to a huge DWORD.
    port.Y = DWORD(std::max(0, int32_t(height) - viewport[3]));
    port.Width = DWORD(std::max(0, viewport[2] - viewport[0]));
    port.Height = DWORD(std::max(0, viewport[3] - viewport[1]));
    port.MinZ = minZ;
    port.MaxZ = maxZ;
    device->SetViewport(&port);
}

// Takes bottom-up y values, y0 being the lower edge. An inactive view only stores them until a
// Begin with full setup; a back-buffer view without a fixed viewport has them replaced there by
// the whole buffer.
void CDspViewDX9::SetViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    viewport[0] = x0;
    viewport[1] = y0;
    viewport[2] = x1;
    viewport[3] = y1;
    if (active)
        ApplyViewport();
}

void CDspViewDX9::SetScissorFromClipRect(const CMatRect& rect)
{
    // Maps clip range -1 to 1 onto pixels: with width 800, left -0.5 and right 0.5 give x = 200
    // and w = 400, so the scissor runs from 200 to 600. The casts cut off fractions.
    const int32_t x = int32_t((rect.left + 1.0f) / 2.0f * float(width));
    const int32_t y = int32_t((rect.top + 1.0f) / 2.0f * float(height));
    const int32_t w = int32_t((rect.right - rect.left) / 2.0f * float(width));
    const int32_t h = int32_t((rect.bottom - rect.top) / 2.0f * float(height));
    SetScissor(x, y, x + w, y + h);
}

void CDspViewDX9::SetScissor(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    IDirect3DDevice9* device = display_.Device();
    if (!device)
        return;
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    const RECT rect{left, top, right, bottom};
    device->SetScissorRect(&rect);
}

void CDspViewDX9::DisableScissor()
{
    if (IDirect3DDevice9* device = display_.Device())
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

void CDspViewDX9::SetClipPlane(const CMatVector3& point, const CMatVector3& normal)
{
    clipPlane[0] = normal.x;
    clipPlane[1] = normal.y;
    clipPlane[2] = normal.z;
    // The fourth term makes the plane equation zero at the point. Point (0, 0, 5) with normal (0,
    // 0, 1) gives -5, so z = 7 yields 2, on the side the normal faces.
    clipPlane[3] = -(point.x * normal.x + point.y * normal.y + point.z * normal.z);
    flags |= ClipPlane;
    if (active)
        UpdateShaderConstants();
}

void CDspViewDX9::ApplyClipPlane(const float* plane)
{
    IDirect3DDevice9* device = display_.Device();
    if (!device)
        return;
    if (plane) {
        device->SetClipPlane(0, plane);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    } else {
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
}

void CDspViewDX9::ApplyFillMode(bool wireframe)
{
    // Device and cache are set together so that the cached fill mode matches what the device uses.
    if (IDirect3DDevice9* device = display_.Device())
        device->SetRenderState(D3DRS_FILLMODE, wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    if (CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache)
        cache->fillMode = wireframe ? 1 : 0;
}

void CDspViewDX9::UploadConstants(uint32_t start, const float* data, uint32_t count)
{
    CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache;
    if (cache && cache->device)
        cache->SetVertexShaderConstants(start, data, count);
}

bool CDspViewDX9::Begin(uint32_t mode, bool apply, bool fullSetup)
{
    // On failure the view stays inactive, which turns the matching End into a no-op.
    active = display_.IsInScene();
    IDirect3DDevice9* device = display_.Device();
    if (!active || !device)
        return active = false;
    // Stored before SetRenderMode runs, so that call sees no mode change. Otherwise a mode 5 or 6
    // left from the last pass would trigger its snapshot or stencil clear now.
    renderMode = mode;
    if (target_) {
        if (CDspTexturesDX9* textures = Textures())
            textures->SetRenderTarget(target_->GetId(), 0);
    } else {
        IDirect3DSurface9* backBuffer = nullptr;
        if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer)
            return active = false;
        device->SetRenderTarget(0, backBuffer);
        D3DSURFACE_DESC desc{};
        backBuffer->GetDesc(&desc);
        width = desc.Width;
        height = desc.Height;
        backBuffer->Release();
    }
    // EnsureSnapshot never resizes an existing snapshot, so a changed target size is caught here.
    if (snapshot_ && (snapshot_->width != width || snapshot_->height != height)) {
        snapshot_->texture = std::make_unique<CDspRendertargetTexture>(width, height, 0, false, false);
        snapshot_->width = width;
        snapshot_->height = height;
    }
    SetRenderMode(mode, apply);
    IDirect3DSurface9* depth = nullptr;
    if (!target_) {
        depth = display_.DepthSurface();
        if (!viewportFixed_) {
            viewport[0] = 0;
            viewport[1] = 0;
            viewport[2] = int32_t(width);
            viewport[3] = int32_t(height);
        }
    } else if (depthView_) {
        auto* sharing = static_cast<CDspViewDX9*>(depthView_);
        // A texture view lends its own surface, which may be null; a back-buffer view stands for
        // the display's surface.
        depth = sharing->IsTextureView() ? sharing->OwnDepthSurface() : display_.DepthSurface();
    } else {
        depth = ownDepth_;
    }
    device->SetDepthStencilSurface(depth);
    if (fullSetup) {
        // D3D9 resets the viewport to the full target whenever render target 0 is set, so it must
        // be applied after the bind. Without full setup the pass covers the whole target.
        ApplyViewport();
        DisableScissor();
        const bool wireframe = (flags & Wireframe) != 0;
        device->SetRenderState(D3DRS_FILLMODE, wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
        if (CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache)
            cache->fillMode = wireframe ? 1 : 0;
    }
    return true;
}

void CDspViewDX9::End(CDspPostRender* postRender, bool resetStates)
{
    if (!active)
        return;
    IDirect3DDevice9* device = display_.Device();
    if (!(flags & KeepStates) && resetStates && device) {
        UnbindStreams();
        // The cache entries are emptied along with the device's pixel shader and eight samplers,
        // so both agree that nothing is bound.
        if (CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache) {
            cache->pixelShader = -1;
            for (uint32_t i = 0; i < 8; ++i)
                cache->textures[i] = nullptr;
        }
        device->SetPixelShader(nullptr);
        for (uint32_t i = 0; i < 8; ++i)
            device->SetTexture(i, nullptr);
    }
    if (target_) {
        if (CDspTextures* textures = DspTextures())
            textures->Reserved10();
        // The texture view's depth surface is swapped for the display's, so it does not stay bound
        // after the pass.
        if (device)
            device->SetDepthStencilSurface(display_.DepthSurface());
    } else if (postRender) {
        RenderSnapshotItems(postRender);
        RenderOverlay(postRender);
    }
    active = false;
}

void CDspViewDX9::Clear(uint32_t kind, uint32_t color)
{
    static constexpr DWORD kFlags[4] = {D3DCLEAR_TARGET, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3DCLEAR_STENCIL,
                                        D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL};
    IDirect3DDevice9* device = display_.Device();
    if (kind > 3 || !device)
        return;
    // With no rectangles D3D9 clears the current viewport, not necessarily the whole target. Depth
    // goes to 1.0 and stencil to 128, which differs from the 1 that modes 4 and 6 test for.
    device->Clear(0, nullptr, kFlags[kind], kind == 1 || kind == 2 ? 0 : color, 1.0f, 128);
}

// Sets the states of the new mode, then does the work owed on leaving the old one. Mode 3 marks
// stencil with 1 and writes no colour; modes 4 and 6 draw only where that mark stands.
void CDspViewDX9::SetRenderMode(uint32_t mode, bool apply)
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    IDirect3DDevice9* device = display_.Device();
    // Without apply the states are left alone, except for mode 5, whose alpha-only mask is set
    // regardless.
    if (cache && device && mode >= 1 && mode <= 8 && (apply || mode == 5)) {
        auto stencilOff = [&] {
            device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
            cache->SetStencilOps(kStencilKeep, kStencilKeep, kStencilKeep);
            cache->SetStencilFunc(0, kCompareAlways);
        };
        auto stencilOn = [&](uint32_t pass, uint32_t compare) {
            device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
            cache->SetStencilOps(pass, kStencilKeep, kStencilKeep);
            cache->SetStencilFunc(1, compare);
        };
        switch (mode) {
        case 1:
        case 2:
            cache->SetColorWriteMask(kMaskRGB);
            cache->SetDepthMode(3);
            stencilOff();
            break;
        case 7:
            cache->SetColorWriteMask(kMaskRGB);
            cache->SetDepthMode(9);
            stencilOff();
            break;
        case 3:
            cache->SetColorWriteMask(0);
            cache->SetBlendMode(0, 0, cache->alphaReference);
            cache->SetDepthMode(8);
            stencilOn(kStencilReplace, kCompareAlways);
            break;
        case 4:
            cache->SetColorWriteMask(kMaskRGB);
            cache->SetDepthMode(9);
            stencilOn(kStencilKeep, kCompareEqual);
            break;
        case 5:
            cache->SetColorWriteMask(kMaskAlpha);
            cache->SetBlendMode(0, 0, cache->alphaReference);
            cache->SetDepthMode(8);
            stencilOff();
            break;
        case 6:
            cache->SetColorWriteMask(kMaskRGB);
            cache->SetDepthMode(3);
            stencilOn(kStencilKeep, kCompareEqual);
            break;
        case 8:
            ApplyViewport();
            cache->SetColorWriteMask(kMaskRGB);
            cache->SetDepthMode(2);
            stencilOff();
            break;
        }
        cache->SetCullMode(kCullCounterClockwise);
    }
    if (apply)
        UpdateShaderConstants();
    const uint32_t previous = renderMode;
    // Leaving mode 5 copies the target with the alpha just written. Leaving mode 6 clears the
    // stencil, so after 3, 6, 1 no mark remains; leaving mode 4 keeps it.
    if (previous == 5 && mode != 5)
        TakeSnapshot();
    if (previous == 6 && mode != 6)
        Clear(2, 0);
    renderMode = mode;
}

void CDspViewDX9::DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, int32_t baseVertex, uint32_t minIndex,
                              uint32_t startIndex, uint32_t primitiveType)
{
    display_.DrawIndexed(vertexCount, primitiveCount, baseVertex, minIndex, startIndex, primitiveType);
}

void CDspViewDX9::Draw(uint32_t primitiveCount, uint32_t startVertex, uint32_t primitiveType)
{
    display_.Draw(primitiveCount, startVertex, primitiveType);
}

// Does nothing for a missing texture or one with a negative id. Each surface fetched here carries
// a reference and is released after the copy.
void CDspViewDX9::CopyTargetInto(CDspTexture* texture)
{
    CDspTexturesDX9* textures = Textures();
    IDirect3DDevice9* device = display_.Device();
    if (!textures || !device || !texture || texture->GetId() < 0)
        return;
    if (target_) {
        IDirect3DSurface9* surface = textures->GetSurface(target_->GetId(), targetLevel_);
        if (surface) {
            textures->StretchSurface(texture->GetId(), surface);
            surface->Release();
        }
        return;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        textures->StretchSurface(texture->GetId(), backBuffer);
        backBuffer->Release();
    }
}

void CDspViewDX9::CopyRenderTargetTo(CDspTexture* texture)
{
    CopyTargetInto(texture);
}

bool CDspViewDX9::SaveRenderTarget(CBaseStreamOut& output, uint32_t fileFormat)
{
    CDspTextures* textures = DspTextures();
    if (!textures)
        return false;
    // The temporary texture has the view's size and goes away on return, so Save has to finish
    // with it inside this call.
    CDspRendertargetTexture copy(width, height, 0, false, false);
    if (copy.GetId() < 0)
        return false;
    CopyTargetInto(&copy);
    return textures->Save(copy.GetId(), fileFormat, output, false, kDspFormatNone, false, 0);
}

CDspTexture* CDspViewDX9::GetSnapshotTexture()
{
    return snapshot_ ? snapshot_->texture.get() : nullptr;
}

void CDspViewDX9::EnsureSnapshot()
{
    if (snapshot_)
        return;
    snapshot_ = std::make_unique<Snapshot>();
    snapshot_->width = width;
    snapshot_->height = height;
    snapshot_->texture = std::make_unique<CDspRendertargetTexture>(width, height, 0, false, false);
}

void CDspViewDX9::TakeSnapshot()
{
    EnsureSnapshot();
    CopyTargetInto(snapshot_->texture.get());
}

// Each effect reads the snapshot while drawing to the back buffer, since a target cannot be
// sampled while it is being written.
void CDspViewDX9::RenderSnapshotItems(CDspPostRender* postRender)
{
    if (!postRender)
        return;
    std::vector<CDspPostEffect*> items;
    postRender->CollectSnapshotItems(items);
    // Done before the empty check, so the snapshot texture object exists even when no effect wants
    // it.
    EnsureSnapshot();
    if (items.empty())
        return;
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    IDirect3DDevice9* device = display_.Device();
    if (cache && device) {
        cache->SetBlendMode(0, 0, 0.5f);
        cache->SetCullMode(kCullNone);
        cache->SetDepthMode(6);
        cache->SetColorWriteMask(kMaskAll);
    }
    CDspTexture* snapshot = snapshot_->texture.get();
    CopyTargetInto(snapshot);
    // The size of one texel in texture coordinates: a width of 800 gives 0.00125.
    const float inverseWidth = 1.0f / float(snapshot_->width);
    const float inverseHeight = 1.0f / float(snapshot_->height);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->Prepare(snapshot, inverseWidth, inverseHeight);
        if (device) {
            IDirect3DSurface9* backBuffer = nullptr;
            if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
                // Prepare may have drawn to another target, so the back buffer is bound again
                // before Render.
                device->SetRenderTarget(0, backBuffer);
                backBuffer->Release();
            }
        }
        items[i]->Render(snapshot, inverseWidth, inverseHeight);
        // Refreshes the snapshot so the next effect builds on this one's result. Three effects
        // take three copies: one before the loop and two in it, none after the last.
        if (i + 1 < items.size())
            CopyTargetInto(snapshot);
    }
}

void CDspViewDX9::RenderOverlay(CDspPostRender* postRender)
{
    // The overlay draws without a depth surface; the next successful Begin binds one again.
    if (IDirect3DDevice9* device = display_.Device())
        device->SetDepthStencilSurface(nullptr);
    if (postRender)
        postRender->RenderOverlay(uint32_t(camera.width), uint32_t(camera.height));
}
