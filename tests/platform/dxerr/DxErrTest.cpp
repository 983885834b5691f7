/*
 * Pins the text DXGetErrorString returns for a set of result codes, and the numeric values of the
 * Direct3D and D3DX ones, without creating a device.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/dxerr/dxerr.h"

namespace {

TEST(DxErr, NamesEveryResultOfTheSubset)
{
    const struct {
        HRESULT code;
        const char* name;
    } cases[] = {
        {D3D_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DOK_NOAUTOGEN, "D3DOK_NOAUTOGEN"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
    };
    for (const auto& c : cases) {
        // Wrapping the result in std::string compares characters rather than pointers; a failure
        // prints the code in hex.
        EXPECT_EQ(std::string(DXGetErrorString(c.code)), c.name) << std::hex << c.code;
    }
}

TEST(DxErr, ValuesAreDirect3DNines)
{
    // HRESULT is signed, so the cast lets the value be compared with its unsigned hex form.
    EXPECT_EQ(uint32_t(D3DERR_INVALIDCALL), 0x8876086Cu);
    EXPECT_EQ(uint32_t(D3DERR_DEVICELOST), 0x88760868u);
    EXPECT_EQ(uint32_t(D3DERR_DEVICENOTRESET), 0x88760869u);
    EXPECT_EQ(uint32_t(D3DERR_NOTAVAILABLE), 0x8876086Au);
    EXPECT_EQ(uint32_t(D3DERR_OUTOFVIDEOMEMORY), 0x8876017Cu);
    // The top bit is clear, which makes this a success code, unlike the D3DERR values above.
    EXPECT_EQ(uint32_t(D3DOK_NOAUTOGEN), 0x0876086Fu);
    EXPECT_EQ(uint32_t(D3DXERR_INVALIDDATA), 0x88760B59u);
}

TEST(DxErr, UnknownCodeHasAFixedName)
{
    EXPECT_EQ(std::string(DXGetErrorString(static_cast<HRESULT>(0x80001234u))), "Unknown");
}

}  // namespace
