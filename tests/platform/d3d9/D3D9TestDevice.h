// A headless device for the layer's tests: a 640 x 480 windowed back buffer
// with an auto D24S8 depth surface, and the small shaders and buffers draws need.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/d3d9.h"

namespace d3d9test {

using platform::d3d9::Config;

// vs_3_0: dcl_position v0; dcl_position o0; mov o0, v0
const DWORD kVertexShader30[] = {0xFFFE0300u, 0x0200001Fu, 0x80000000u, 0x900F0000u, 0x0200001Fu, 0x80000000u,
                                 0xE00F0000u, 0x02000001u, 0xE00F0000u, 0x90E40000u, 0x0000FFFFu};
// ps_3_0: dcl_2d s0; dcl_texcoord v0.xy; texld r0, v0, s0; mov oC0, r0
const DWORD kPixelShader30[] = {0xFFFF0300u, 0x0200001Fu, 0x90000000u, 0xA00F0800u, 0x0200001Fu,
                                0x80000005u, 0x90030000u, 0x03000042u, 0x800F0000u, 0x90E40000u,
                                0xA0E40800u, 0x02000001u, 0x800F0800u, 0x80E40000u, 0x0000FFFFu};

inline D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 640, UINT height = 480)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

class DeviceTest : public ::testing::Test {
protected:
    // Tests that need other settings change `config` and call Create again.
    void SetUp() override { Create(); }

    void Create()
    {
        Destroy();
        platform::d3d9::SetConfig(config);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = WindowedParameters();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
    }

    void Destroy()
    {
        if (device) {
            device->Release();
            device = nullptr;
        }
        if (d3d) {
            d3d->Release();
            d3d = nullptr;
        }
    }

    void TearDown() override
    {
        Destroy();
        platform::d3d9::SetConfig(Config{});
    }

    std::vector<std::string> Errors() { return platform::d3d9::test::ValidationErrors(device); }

    // A MANAGED vertex buffer of `vertices` float3 positions.
    IDirect3DVertexBuffer9* PositionBuffer(UINT vertices)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(vertices * 12, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        return vb;
    }

    IDirect3DIndexBuffer9* IndexBuffer(const std::vector<uint16_t>& indices)
    {
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                            nullptr),
                  D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices.data(), indices.size() * 2);
        EXPECT_EQ(ib->Unlock(), D3D_OK);
        return ib;
    }

    // Binds a position declaration, both shaders and `vb` on stream 0; the
    // objects stay alive through their bindings.
    void BindPipeline(IDirect3DVertexBuffer9* vb)
    {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->CreateVertexShader(kVertexShader30, &vs), D3D_OK);
        ASSERT_EQ(device->CreatePixelShader(kPixelShader30, &ps), D3D_OK);
        ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
        ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
        ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, vb, 0, 12), D3D_OK);
        decl->Release();
        vs->Release();
        ps->Release();
    }

    // Reads one 32-bit texel of a SYSTEMMEM copy of a render target.
    static std::vector<uint8_t> ReadSurface(IDirect3DSurface9* surface, UINT bytesPerTexel)
    {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint8_t> bytes;
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch;
            bytes.insert(bytes.end(), row, row + size_t(desc.Width) * bytesPerTexel);
        }
        surface->UnlockRect();
        return bytes;
    }

    Config config;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

}  // namespace d3d9test
