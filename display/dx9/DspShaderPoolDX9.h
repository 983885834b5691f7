// Owns every vertex shader, pixel shader and vertex declaration the renderer
// creates, and hands out small ids for them (the entry indices).
#pragma once

#include <cstdint>
#include <vector>

#include "display/DspHandlerTable.h"
#include "platform/d3d9/d3d9.h"

struct SDspShaderRecord {
    std::vector<DWORD> code;
    IUnknown* shader = nullptr;  // IDirect3DVertexShader9 or IDirect3DPixelShader9
    uint32_t kind = 0;           // 0 vertex, 1 pixel
};

class CDspShaderPoolDX9 {
public:
    static constexpr uint32_t kShaderCapacity = 300;
    static constexpr uint32_t kDeclarationCapacity = 200;

    explicit CDspShaderPoolDX9(IDirect3DDevice9* device);
    ~CDspShaderPoolDX9();
    CDspShaderPoolDX9(const CDspShaderPoolDX9&) = delete;
    CDspShaderPoolDX9& operator=(const CDspShaderPoolDX9&) = delete;

    bool CreateVertexShader(const void* code, uint32_t bytes, int32_t& id) { return CreateShader(0, code, bytes, id); }
    bool CreatePixelShader(const void* code, uint32_t bytes, int32_t& id) { return CreateShader(1, code, bytes, id); }
    bool AssembleVertexShader(const char* text, int32_t& id) { return Assemble(0, text, id); }
    bool AssemblePixelShader(const char* text, int32_t& id) { return Assemble(1, text, id); }
    void ReleaseShader(int32_t id);
    // The list ends with its end element, which is kept with it.
    bool CreateDeclaration(const D3DVERTEXELEMENT9* elements, uint32_t& id);

    void OnDeviceLost(IDirect3DDevice9* device) { device_ = device; }
    void OnDeviceReset(IDirect3DDevice9* device) { device_ = device; }

    IDirect3DDevice9* Device() const { return device_; }
    const SDspShaderRecord* Shader(int32_t id) const;
    // Asked on every draw.
    IDirect3DVertexDeclaration9* Declaration(uint32_t id) const
    {
        auto* record = static_cast<const DeclarationRecord*>(declarations_.Get(int32_t(id)));
        return record ? record->declaration : nullptr;
    }
    const std::vector<D3DVERTEXELEMENT9>* DeclarationElements(uint32_t id) const;
    uint32_t ShaderCount() const { return shaders_.Count(); }
    uint32_t DeclarationCount() const { return declarations_.Count(); }

private:
    struct DeclarationRecord {
        IDirect3DVertexDeclaration9* declaration = nullptr;
        std::vector<D3DVERTEXELEMENT9> elements;
    };
    bool CreateShader(uint32_t kind, const void* code, uint32_t bytes, int32_t& id);
    bool Assemble(uint32_t kind, const char* text, int32_t& id);
    static void FreeShader(SDspShaderRecord* record);

    IDirect3DDevice9* device_;
    CDspHandlerTable shaders_{kShaderCapacity};
    CDspHandlerTable declarations_{kDeclarationCapacity};
};

// Binds a pool shader by its kind; unknown ids do nothing.
void DspBindShader(int32_t id);
