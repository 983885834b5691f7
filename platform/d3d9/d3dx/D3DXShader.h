// The D3DX shader subset: D3DXAssembleShader over the shader library, and
// the ID3DXBuffer it answers with. d3dx9.h includes this header.
#pragma once

#include "platform/win32/Unknwn.h"

// {8BA5FB08-5195-40E2-AC58-0D989C3A0102}
inline constexpr IID IID_ID3DXBuffer = {0x8BA5FB08u, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};

// A block of bytes with a reference count: assembled code, error text.
struct ID3DXBuffer : public IUnknown {
    virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual DWORD STDMETHODCALLTYPE GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};
using LPD3DXMACRO = D3DXMACRO*;

enum D3DXINCLUDE_TYPE { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };

struct ID3DXInclude {
    virtual HRESULT STDMETHODCALLTYPE Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, LPCVOID parentData,
                                           LPCVOID* data, UINT* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close(LPCVOID data) = 0;

protected:
    ~ID3DXInclude() = default;
};
using LPD3DXINCLUDE = ID3DXInclude*;

constexpr DWORD D3DXSHADER_DEBUG = 1u << 0;

// The text is not valid shader assembly.
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

namespace platform::d3dx {
// The value of D3DERR_INVALIDCALL, under a name of its own so that this
// header and d3d9.h can be included in any order.
inline constexpr HRESULT InvalidCall = static_cast<HRESULT>(0x8876086Cu);
} // namespace platform::d3dx

// Assembles Direct3D 9 shader assembly (vs_2_0, ps_2_0, vs_3_0, ps_3_0, no
// flow control) into a validated token stream in '*shader'. On failure the
// answer is D3DXERR_INVALIDDATA and, when 'errorMessages' is given, it
// receives the zero-terminated "line N: message" text. Defines are not
// supported (E_NOTIMPL when any are given); the dialect has no #include,
// so 'include' is never called. 'flags' changes nothing.
HRESULT WINAPI D3DXAssembleShader(LPCSTR sourceData, UINT sourceLength, const D3DXMACRO* defines,
                                  LPD3DXINCLUDE include, DWORD flags, LPD3DXBUFFER* shader,
                                  LPD3DXBUFFER* errorMessages);

// A zero-filled buffer of 'bytes' bytes.
HRESULT WINAPI D3DXCreateBuffer(DWORD bytes, LPD3DXBUFFER* buffer);
