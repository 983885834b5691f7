/*
 * Turns an HRESULT into its symbolic name by looking it up in a fixed table of COM, Direct3D 9 and
 * D3DX codes.
 */
#include "platform/dxerr/dxerr.h"

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx9.h"

namespace {

struct ErrorName {
    HRESULT code;
    const char* name;
};

// S_OK and D3D_OK share the value 0; the table names it S_OK, as the SDK's does.
const ErrorName kNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_FAIL, "E_FAIL"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING"},
    {D3DOK_NOAUTOGEN, "D3DOK_NOAUTOGEN"},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
};

}  // namespace

const char* DXGetErrorString(HRESULT hr)
{
    // The scan stops at the first match, so if two rows ever share a value the earlier one wins.
    // Both outcomes return a string literal, which the caller must not free or change.
    for (const ErrorName& entry : kNames) {
        if (entry.code == hr) {
            return entry.name;
        }
    }
    return "Unknown";
}
