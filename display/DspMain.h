// The display main object: the one object through which the system reaches
// the graphics device. The only implementation is CDspMainDX9.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/DspHandlerTable.h"
#include "display/DspTypes.h"
#include "platform/win32/Win32Types.h"

class CDspView;
class CDspTexture;
class CDspShadowMapDX9;
class CDspMeshToolDX9;
class CDspIndices;
class CDspVertices;
class CDspMaterial;
class CDspMaterialCallbacks;

struct SDspVertexDeclarationEntry {
    uint32_t elementMasks[4] = {};
    uint32_t streamFormats[4] = {};
    uint32_t declarationId = 0;
    bool custom = false;
    uint32_t crc = 0;
};

struct SDspTextureMemory {
    uint32_t reserved;
    uint32_t bytes;
};

class CDspMain {
public:
    enum DeviceState : uint32_t { DeviceNormal = 0, DeviceLostWaiting = 1, DeviceRestored = 2 };

    static constexpr uint32_t kHandlerCapacity = 200;

    CDspMain();
    CDspMain(const CDspMain&) = delete;
    CDspMain& operator=(const CDspMain&) = delete;

    virtual uint32_t GetAdapterCount() = 0;
    virtual std::string GetAdapterName(uint32_t adapter) = 0;
    virtual bool SelectAdapter(uint32_t adapter) = 0;
    virtual bool CreateDevice(const SDspDeviceSettings& settings) = 0;
    virtual CDspView* CreateTextureView(CDspTexture* texture, CDspView* depthView, uint32_t flags,
                                        uint32_t layers) = 0;
    virtual CDspView* CreateTextureViewWithDepth(CDspTexture* texture, uint32_t flags, CDspTexture* depth,
                                                 uint32_t layers) = 0;
    virtual CDspView* CreateViewportView(const RECT& rect, uint32_t flags, uint32_t layers) = 0;
    virtual CDspView* CreateView(uint32_t flags, uint32_t layers) = 0;
    virtual CDspShadowMapDX9* CreateShadowMap(uint32_t width, uint32_t height) = 0;
    virtual bool CreateVertexShader(const void* code, uint32_t bytes, int32_t& id) = 0;
    virtual bool CreateVertexShaderFromAssembly(const char* text, int32_t& id) = 0;
    virtual void ResetVertexShader() = 0;
    virtual bool CreatePixelShader(const void* code, uint32_t bytes, int32_t& id) = 0;
    virtual bool CreatePixelShaderFromAssembly(const char* text, int32_t& id) = 0;
    virtual void ResetPixelShader() = 0;
    virtual void ReleaseShader(int32_t id) = 0;
    virtual void SetVertexDeclaration(uint32_t id) = 0;
    virtual uint32_t GetVertexFormatSize(uint32_t format) = 0;
    virtual CDspMeshToolDX9* CreateMeshTool(CDspIndices* indices, CDspVertices* vertices) = 0;
    virtual void SetCursorTexture(CDspTexture* texture, uint32_t hotX, uint32_t hotY) = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual bool Reserved22() = 0;
    virtual bool Reserved23() = 0;
    virtual bool IsDeviceOk() = 0;
    virtual HRESULT FlushGpu() = 0;
    virtual bool BeginFrame() = 0;
    virtual void DrawIndexed(uint32_t vertexCount, uint32_t primitiveCount, int32_t baseVertex, uint32_t minIndex,
                             uint32_t startIndex, uint32_t primitiveType) = 0;
    virtual void Draw(uint32_t primitiveCount, uint32_t startVertex, uint32_t primitiveType) = 0;
    virtual bool EndFrame() = 0;
    virtual uint16_t GetShaderVersion(uint32_t kind) = 0;
    virtual void GetBackBufferSize(uint32_t& width, uint32_t& height) = 0;
    virtual bool ToggleFullscreen() = 0;
    virtual void ResetDeviceIfWindowed() = 0;
    virtual void Float32To16Array(const float* source, uint16_t* destination, uint32_t count) = 0;
    virtual void Float16To32Array(const uint16_t* source, float* destination, uint32_t count) = 0;
    virtual bool Reserved36(uint32_t, uint32_t) { return false; }
    virtual bool GetAvailableTextureMemory(SDspTextureMemory& memory) = 0;
    virtual ~CDspMain();
    virtual void Release() { delete this; }
    virtual bool CreateCustomVertexDeclaration(const SDspCustomVertexElement* records, uint32_t count,
                                               uint32_t& id) = 0;
    virtual bool CreateVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats,
                                         uint32_t streamCount, uint32_t& id) = 0;

    void AddMaterialCallbacks(CDspMaterialCallbacks* callbacks);
    void RemoveMaterialCallbacks(CDspMaterialCallbacks* callbacks);
    const std::vector<CDspMaterialCallbacks*>& MaterialCallbacks() const { return materialCallbacks_; }

    // The maker of the shadow maps' caster material and its deleter, which
    // the material types register (the display cannot delete a material
    // type it does not know); without them a map's casters have no material.
    void SetShadowCasterMaterialMaker(CDspMaterial* (*maker)(), void (*deleter)(CDspMaterial*))
    {
        shadowCasterMaterialMaker_ = deleter ? maker : nullptr;
        shadowCasterMaterialDeleter_ = maker ? deleter : nullptr;
    }
    CDspMaterial* MakeShadowCasterMaterial() const
    {
        return shadowCasterMaterialMaker_ ? shadowCasterMaterialMaker_() : nullptr;
    }
    void (*ShadowCasterMaterialDeleter() const)(CDspMaterial*) { return shadowCasterMaterialDeleter_; }

    bool GetVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats, uint32_t streamCount,
                              uint32_t& id);
    bool GetVertexDeclarationForFormat(uint32_t format, uint32_t& id);
    bool GetCustomVertexDeclaration(const SDspCustomVertexElement* records, uint32_t count, uint32_t& id);

    CDspHandlerTable& HandlerTable() { return handlers_; }
    const std::vector<SDspVertexDeclarationEntry>& DeclarationCache() const { return declarations_; }

    // Read directly by the application around its frame steps.
    uint32_t deviceState = DeviceNormal;

protected:
    std::vector<SDspVertexDeclarationEntry> declarations_;
    CDspHandlerTable handlers_{kHandlerCapacity};
    std::vector<CDspMaterialCallbacks*> materialCallbacks_;
    CDspMaterial* (*shadowCasterMaterialMaker_)() = nullptr;
    void (*shadowCasterMaterialDeleter_)(CDspMaterial*) = nullptr;
};

// Creates the display main object for the window unless one exists.
bool DspCreateMain(HWND window, HINSTANCE instance, bool multithreaded);
