/*
 * Turns shader code, assembly text and vertex element lists into device objects and files them in
 * two tables, whose entry index is the id given out. Vertex and pixel shaders, compiled or
 * assembled, all pass through CreateShader. A record enters its table only after its device object
 * exists, so a stored id can be bound. Shaders can be released one by one, while declarations stay
 * until the pool is destroyed.
 */
#include "display/dx9/DspShaderPoolDX9.h"

#include <cstring>

#include "display/DspEngine.h"
#include "display/dx9/DspFatalError.h"
#include "platform/d3d9/d3dx9.h"

namespace {

// Steps from instruction to instruction and reports whether the end token turns up within the
// given number of tokens.
bool CodeEndsInside(const uint8_t* code, uint32_t tokens)
{
    const auto token = [code](uint32_t i) {
        DWORD value;
        // Copied out bytewise because the caller's code need not be aligned for a DWORD read.
        std::memcpy(&value, code + size_t(i) * 4, 4);
        return value;
    };
    // Held in 64 bits so that a long skip near the top of the 32-bit range cannot wrap back to the
    // start.
    uint64_t i = 1;  // after the version token
    while (i < tokens) {
        const DWORD t = token(uint32_t(i));
        if (t == 0x0000FFFFu) {
            return true;
        }
        // A comment token carries its length in bits 16 to 30, another instruction in bits 24 to
        // 27, both without the token itself: 0x0003FFFE moves on by 4 tokens, 0x02000001 by 3.
        i += (t & 0xFFFFu) == 0xFFFEu ? 1 + ((t >> 16) & 0x7FFFu) : 1 + ((t >> 24) & 0xFu);
    }
    return false;
}

}  // namespace

CDspShaderPoolDX9::CDspShaderPoolDX9(IDirect3DDevice9* device) : device_(device) {}

CDspShaderPoolDX9::~CDspShaderPoolDX9()
{
    // Runs over the capacity, not the count, since released ids leave empty entries between used
    // ones.
    for (uint32_t i = 0; i < shaders_.Capacity(); ++i) {
        if (auto* record = static_cast<SDspShaderRecord*>(shaders_.Get(int32_t(i)))) {
            FreeShader(record);
        }
    }
    for (uint32_t i = 0; i < declarations_.Capacity(); ++i) {
        auto* record = static_cast<DeclarationRecord*>(declarations_.Get(int32_t(i)));
        if (record) {
            if (record->declaration) {
                record->declaration->Release();
            }
            delete record;
        }
    }
}

void CDspShaderPoolDX9::FreeShader(SDspShaderRecord* record)
{
    // Null when the device refused the code and CreateShader discards the record.
    if (record->shader) {
        record->shader->Release();
    }
    delete record;
}

// Writes id only on success, so after a failure the caller's id keeps its former value.
bool CDspShaderPoolDX9::CreateShader(uint32_t kind, const void* code, uint32_t bytes, int32_t& id)
{
    if (!device_ || !code || bytes < 4) {
        return false;
    }
    // The device takes no length and walks the tokens to the end token, so
    // code that does not end inside its byte size is refused here.
    if (!CodeEndsInside(static_cast<const uint8_t*>(code), bytes / 4)) {
        return false;
    }
    auto* record = new SDspShaderRecord;
    record->kind = kind;
    // Whole tokens only: 10 bytes keep 2 tokens. The record's own copy is also what the device
    // reads, so the caller may free its code afterwards.
    record->code.resize(bytes / 4);
    std::memcpy(record->code.data(), code, record->code.size() * 4);
    HRESULT result;
    if (kind == 0) {
        IDirect3DVertexShader9* shader = nullptr;
        result = device_->CreateVertexShader(record->code.data(), &shader);
        record->shader = shader;
    } else {
        IDirect3DPixelShader9* shader = nullptr;
        result = device_->CreatePixelShader(record->code.data(), &shader);
        record->shader = shader;
    }
    // A record without a shader object would bind nothing and block the
    // cache's next try; the caller sees the failure instead.
    if (FAILED(result) || !record->shader) {
        FreeShader(record);
        return false;
    }
    const int32_t index = shaders_.Add(record);
    // A negative index means the table took no entry, so the record and its device object must be
    // freed here.
    if (index < 0) {
        FreeShader(record);
        return false;
    }
    ++DspStatistics().shadersCreated;
    id = index;
    return true;
}

// The assembler goes by the version line in the text and is not told the kind, so the two must
// agree.
bool CDspShaderPoolDX9::Assemble(uint32_t kind, const char* text, int32_t& id)
{
    if (!text) {
        return false;
    }
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, D3DXSHADER_DEBUG, &buffer,
                                  nullptr)) ||
        !buffer) {
        return false;
    }
    const bool created = CreateShader(kind, buffer->GetBufferPointer(), buffer->GetBufferSize(), id);
    buffer->Release();
    return created;
}

void CDspShaderPoolDX9::ReleaseShader(int32_t id)
{
    auto* record = static_cast<SDspShaderRecord*>(shaders_.Get(id));
    if (!record) {
        return;
    }
    FreeShader(record);
    // The entry still points to the freed record until this line, so nothing may look the id up in
    // between.
    shaders_.Remove(id);
}

bool CDspShaderPoolDX9::CreateDeclaration(const D3DVERTEXELEMENT9* elements, uint32_t& id)
{
    if (!device_ || !elements) {
        return false;
    }
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const HRESULT result = device_->CreateVertexDeclaration(elements, &declaration);
    if (FAILED(result) || !declaration) {
        DspFatalError(result, "CreateVertexDeclaration");
        return false;
    }
    auto* record = new DeclarationRecord;
    record->declaration = declaration;
    // Relies on the end element, whose stream is 0xFF, to stop; it is stored before the loop
    // breaks.
    for (const D3DVERTEXELEMENT9* e = elements;; ++e) {
        record->elements.push_back(*e);
        if (e->Stream == 0xFF) {
            break;
        }
    }
    const int32_t index = declarations_.Add(record);
    if (index < 0) {
        declaration->Release();
        delete record;
        return false;
    }
    ++DspStatistics().declarationsCreated;
    id = uint32_t(index);
    return true;
}

const SDspShaderRecord* CDspShaderPoolDX9::Shader(int32_t id) const
{
    return static_cast<const SDspShaderRecord*>(shaders_.Get(id));
}

// Stays valid for the life of the pool, as no method removes a declaration.
const std::vector<D3DVERTEXELEMENT9>* CDspShaderPoolDX9::DeclarationElements(uint32_t id) const
{
    auto* record = static_cast<const DeclarationRecord*>(declarations_.Get(int32_t(id)));
    return record ? &record->elements : nullptr;
}
