// The COM base interface: reference counting and interface queries. The
// Direct3D, D3DX and DirectInput layers derive their objects from it.
#pragma once

#include "platform/win32/Win32Types.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000u, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// QueryInterface for an object that answers to IUnknown and one interface of
// its own: `self` is that interface, so every answer is the same pointer.
template <class Interface>
HRESULT QueryOwnInterface(Interface* self, REFIID own, REFIID riid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == own) {
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
