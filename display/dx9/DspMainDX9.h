// The Direct3D 9 display main object: adapters and their modes, the device
// and its present parameters, the frame protocol, device loss and reset.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspTypes.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "platform/d3d9/d3d9.h"

// A plain value that is copied between the adapter lists, DspFindDisplayMode and mode_. A default
// one has zero size and rate and kDspFormatNone as its depth format.
struct SDspDisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint16_t refreshRate = 0;
    uint32_t depthFormat = kDspFormatNone;
};

// The two lists are separate because a mode of one adapter format need not exist in the other. The
// array has two elements, so the format codes 1 and 2 cannot index it as they stand: code 2 would
// read past the end.
struct SDspAdapterInfo {
    uint32_t ordinal = 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    std::vector<SDspDisplayMode> modes[2];  // adapter formats 1 (X8R8G8B8) and 2 (R5G6B5)
};

// The rate closest to the request from below, else the first higher one;
// every mode is a candidate when windowed, else only those of the size.
bool DspFindDisplayMode(const std::vector<SDspDisplayMode>& modes, const SDspDeviceSettings& settings,
                        SDspDisplayMode& mode);

// Mixes two kinds of ownership. The adapter records and the view table free themselves through
// unique_ptr, while the Direct3D interfaces are raw COM pointers that no member destructor
// releases, so a new interface member needs its own Release.
class CDspMainDX9 final : public CDspMain {
public:
    static constexpr uint32_t kViewCapacity = 2000;

    CDspMainDX9(HWND window, HINSTANCE instance, bool multithreaded);
    ~CDspMainDX9() override;

    // Counts the enumerated records, so it is zero while the list is empty, and valid adapter
    // numbers run from 0 to one below it.
    uint32_t GetAdapterCount() override { return uint32_t(adapters_.size()); }
    std::string GetAdapterName(uint32_t adapter) override;
    // Refuses whatever adapter is asked for and leaves currentAdapter_ as it was, so a caller must
    // be ready for false.
    bool SelectAdapter(uint32_t) override { return false; }
    bool CreateDevice(const SDspDeviceSettings& settings) override;
    CDspView* CreateTextureView(CDspTexture* texture, CDspView* depthView, uint32_t flags,
                                uint32_t layers) override;
    CDspView* CreateTextureViewWithDepth(CDspTexture* texture, uint32_t flags, CDspTexture* depth,
                                         uint32_t layers) override;
    CDspView* CreateViewportView(const RECT& rect, uint32_t flags, uint32_t layers) override;
    CDspView* CreateView(uint32_t flags, uint32_t layers) override;
    CDspShadowMapDX9* CreateShadowMap(uint32_t width, uint32_t height) override;
    bool CreateVertexShader(const void* code, uint32_t bytes, int32_t& id) override;
    bool CreateVertexShaderFromAssembly(const char* text, int32_t& id) override;
    void ResetVertexShader() override;
    bool CreatePixelShader(const void* code, uint32_t bytes, int32_t& id) override;
    bool CreatePixelShaderFromAssembly(const char* text, int32_t& id) override;
    void ResetPixelShader() override;
    void ReleaseShader(int32_t id) override;
    void SetVertexDeclaration(uint32_t id) override;
    uint32_t GetVertexFormatSize(uint32_t format) override { return DspVertexFormatSize(format); }
    CDspMeshToolDX9* CreateMeshTool(CDspIndices* indices, CDspVertices* vertices) override;
    // Accepts the texture and ignores it, so a caller cannot learn from this call that no cursor
    // image was set.
    void SetCursorTexture(CDspTexture*, uint32_t, uint32_t) override {}
    void SetCursorPosition(int32_t x, int32_t y) override;
    void ShowCursor(bool show) override;
    // Both reserved calls do no work and report success.
    bool Reserved22() override { return true; }
    bool Reserved23() override { return true; }
    bool IsDeviceOk() override;
    HRESULT FlushGpu() override;
    bool BeginFrame() override;
    void DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, int32_t baseVertex, uint32_t minIndex,
                     uint32_t startIndex, uint32_t primitiveType) override;
    void Draw(uint32_t primitiveCount, uint32_t startVertex, uint32_t primitiveType) override;
    bool EndFrame() override;
    uint16_t GetShaderVersion(uint32_t kind) override;
    void GetBackBufferSize(uint32_t& width, uint32_t& height) override;
    bool ToggleFullscreen() override;
    void ResetDeviceIfWindowed() override;
    void Float32To16Array(const float* source, uint16_t* destination, uint32_t count) override;
    void Float16To32Array(const uint16_t* source, float* destination, uint32_t count) override;
    bool GetAvailableTextureMemory(SDspTextureMemory& memory) override;
    bool CreateCustomVertexDeclaration(const SDspCustomVertexElement* records, uint32_t count,
                                       uint32_t& id) override;
    bool CreateVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats, uint32_t streamCount,
                                 uint32_t& id) override;

    bool ResetDevice();

    // For the launcher: one adapter's modes of one format code (1 or 2) in
    // enumeration order, optionally without repeated width and height.
    std::vector<SDspDisplayMode> GetDisplayModes(uint32_t adapter, uint32_t format, bool skipRepeatedSizes) const;
    // Handed out without AddRef, as are Device() and DepthSurface(): a caller must not release the
    // pointer, and must take its own reference if it keeps it.
    IDirect3D9* GetDirect3D() const { return d3d_; }

    HWND Window() const { return window_; }
    IDirect3DDevice9* Device() const { return device_; }
    // The pointer refers to a record this object owns, so it must not be deleted or kept beyond
    // the object's life.
    const SDspAdapterInfo* Adapter(uint32_t adapter) const;
    const SDspDeviceSettings& Settings() const { return settings_; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }
    const SDspDisplayMode& ChosenMode() const { return mode_; }
    const D3DCAPS9& Caps() const { return caps_; }
    bool IsInScene() const { return inScene_; }
    bool IsUsable() const { return usable_; }
    // Null while views_ is empty; the table stays owned here.
    CDspHandlerTable* Views() { return views_.get(); }
    // The device's own depth-stencil surface.
    IDirect3DSurface9* DepthSurface() const { return depthSurface_; }

private:
    void EnumerateAdapterModes(SDspAdapterInfo& adapter);
    void BuildPresentParameters();
    void OnDeviceLost();
    void OnDeviceRestored();
    void ReleaseDeviceObjects();
    // Registers a new view and makes its device objects; null when the table is full.
    CDspView* AddView(class CDspViewDX9* view, const RECT& rect);
    void OnDeviceRestoredViews();

    HWND window_;
    HINSTANCE instance_;
    IDirect3D9* d3d_ = nullptr;
    // Null until a device exists. SetVertexDeclaration tests it and does nothing without one,
    // while DrawIndexed uses it directly and so must be called with a device in place.
    IDirect3DDevice9* device_ = nullptr;
    // Zeroed, so a read before the caps are filled in finds no capability set instead of random
    // bits.
    D3DCAPS9 caps_{};
    D3DPRESENT_PARAMETERS params_{};
    IDirect3DSurface9* depthSurface_ = nullptr;
    // Holding the records by pointer keeps their addresses fixed when the vector grows, so a
    // pointer to one record survives the adding of others.
    std::vector<std::unique_ptr<SDspAdapterInfo>> adapters_;
    // Starts at the first adapter, and SelectAdapter does not change it.
    uint32_t currentAdapter_ = 0;
    bool usable_ = false;
    SDspDisplayMode mode_;
    uint32_t backBufferFormat_ = 0;
    std::unique_ptr<CDspHandlerTable> views_;
    SDspDeviceSettings settings_;
    bool multithreaded_;
    bool inScene_ = false;
    IDirect3DQuery9* query_ = nullptr;
};

// Both are on every draw: inline for the views, which call them directly.
inline void CDspMainDX9::SetVertexDeclaration(uint32_t id)
{
    // The pool is fetched anew for each call and may be null. With no pool, no device or an
    // unknown id nothing is sent, so the declaration set before stays bound for the draws that
    // follow.
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    IDirect3DVertexDeclaration9* declaration = pool ? pool->Declaration(id) : nullptr;
    if (declaration && device_) {
        device_->SetVertexDeclaration(declaration);
    }
}

// Counts the draw before sending it, so the statistics tell what was asked for, whatever the
// device answers.
inline void CDspMainDX9::DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, int32_t baseVertex,
                                     uint32_t minIndex, uint32_t startIndex, uint32_t primitiveType)
{
    SDspFrameStatistics& statistics = DspStatistics();
    statistics.primitives += primitiveCount;
    // A zero vertexCount is counted as three vertices for each primitive, as in a triangle list
    // that shares none: 12 primitives add 36. With a vertexCount of 24 the same draw adds 24.
    statistics.vertices += vertexCount ? vertexCount : 3 * primitiveCount;
    ++statistics.drawCalls;
    // The device takes a number of primitives, not of indices, and the vertex range is counted
    // from baseVertex: base 100, minIndex 4 and 20 vertices cover vertices 104 to 123. startIndex
    // counts indices, not bytes.
    device_->DrawIndexedPrimitive(DspPrimitiveToD3D(primitiveType), baseVertex, minIndex, vertexCount, startIndex,
                                  primitiveCount);
}
