#include "platform/d3d9/d3dx/D3DXShader.h"

#include "platform/d3d9/shader/ShaderAssembler.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

class CD3DXBuffer final : public ID3DXBuffer {
public:
    explicit CD3DXBuffer(size_t size) : bytes(size, 0) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOwnInterface(static_cast<ID3DXBuffer*>(this), IID_ID3DXBuffer, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes.empty() ? nullptr : bytes.data(); }
    DWORD STDMETHODCALLTYPE GetBufferSize() override { return DWORD(bytes.size()); }

private:
    std::vector<uint8_t> bytes;
    std::atomic<ULONG> references{1};
};

CD3DXBuffer* NewBuffer(size_t size)
{
    try {
        return new CD3DXBuffer(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

HRESULT WINAPI D3DXCreateBuffer(DWORD bytes, LPD3DXBUFFER* buffer)
{
    if (!buffer) {
        return platform::d3dx::InvalidCall;
    }
    *buffer = NewBuffer(bytes);
    return *buffer ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI D3DXAssembleShader(LPCSTR sourceData, UINT sourceLength, const D3DXMACRO* defines,
                                  LPD3DXINCLUDE /*include*/, DWORD /*flags*/, LPD3DXBUFFER* shader,
                                  LPD3DXBUFFER* errorMessages)
{
    namespace shd = platform::d3d9::shader;
    if (shader) {
        *shader = nullptr;
    }
    if (errorMessages) {
        *errorMessages = nullptr;
    }
    if (!sourceData || !shader) {
        return platform::d3dx::InvalidCall;
    }
    if (defines && defines->Name) {
        return E_NOTIMPL;
    }
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    bool ok = false;
    try {
        ok = shd::AssembleShader(sourceData, sourceLength, tokens, &error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!ok) {
        if (errorMessages) {
            const std::string text = shd::FormatShaderError(error) + "\n";
            CD3DXBuffer* buffer = NewBuffer(text.size() + 1);
            if (buffer) {
                std::memcpy(buffer->GetBufferPointer(), text.c_str(), text.size() + 1);
                *errorMessages = buffer;
            }
        }
        return D3DXERR_INVALIDDATA;
    }
    CD3DXBuffer* buffer = NewBuffer(tokens.size() * 4);
    if (!buffer) {
        return E_OUTOFMEMORY;
    }
    // Tokens are little-endian DWORDs, as Create*Shader takes them.
    auto* out = static_cast<uint8_t*>(buffer->GetBufferPointer());
    for (size_t i = 0; i < tokens.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            out[4 * i + size_t(b)] = uint8_t(tokens[i] >> (8 * b));
        }
    }
    *shader = buffer;
    return S_OK;
}
