#include <gtest/gtest.h>

#include "display/dx9/DspShaderPoolDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "tests/display/DspTestSupport.h"

namespace {

using namespace dsptest;

const char* kVertexShader = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
const char* kPixelShader = "ps_2_0\nmov oC0, c0\n";

using DspRenderStateTest = DisplayTest;

TEST_F(DspRenderStateTest, BlendPresetIsSentOncePerFrame)
{
    CDspMainDX9& display = MakeDevice();
    CDspRenderStateCacheDX9& cache = *DspEngine().renderStateCache;
    IDirect3DDevice9* device = display.Device();
    const std::vector<std::string> preset5 = {
        RS(D3DRS_ALPHABLENDENABLE, TRUE), RS(D3DRS_BLENDOP, D3DBLENDOP_ADD), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)};
    cache.SetBlendMode(5, 2, 0.0f);
    cache.SetBlendMode(5, 2, 0.0f);
    EXPECT_EQ(Calls(device, "SetRenderState"), preset5);
    ASSERT_TRUE(display.BeginFrame());
    d3d::test::ClearLogs(device);
    cache.SetBlendMode(5, 2, 0.0f);
    EXPECT_EQ(Calls(device, "SetRenderState"), preset5);
    display.EndFrame();
}

TEST_F(DspRenderStateTest, PresetsAndAlphaTest)
{
    CDspMainDX9& display = MakeDevice();
    CDspRenderStateCacheDX9& cache = *DspEngine().renderStateCache;
    IDirect3DDevice9* device = display.Device();
    cache.SetBlendMode(9, 2, 0.0f);
    EXPECT_TRUE(Calls(device, "SetRenderState").empty());
    EXPECT_EQ(cache.blendPreset, 9u);
    cache.SetBlendMode(0, 2, 0.0f);
    EXPECT_EQ(Calls(device, "SetRenderState"), std::vector<std::string>{RS(D3DRS_ALPHABLENDENABLE, FALSE)});

    d3d::test::ClearLogs(device);
    cache.SetBlendMode(0, 1, 0.5f);
    EXPECT_EQ(Calls(device, "SetRenderState"),
              (std::vector<std::string>{RS(D3DRS_ALPHATESTENABLE, TRUE), RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER),
                                        RS(D3DRS_ALPHAREF, 127)}));
    d3d::test::ClearLogs(device);
    cache.SetBlendMode(1, 1, 0.5f);  // the alpha test is unchanged
    EXPECT_EQ(Calls(device, "SetRenderState"),
              (std::vector<std::string>{RS(D3DRS_SEPARATEALPHABLENDENABLE, FALSE), RS(D3DRS_ALPHABLENDENABLE, TRUE),
                                        RS(D3DRS_BLENDOP, D3DBLENDOP_ADD), RS(D3DRS_SRCBLEND, D3DBLEND_ONE),
                                        RS(D3DRS_DESTBLEND, D3DBLEND_ONE)}));
}

TEST_F(DspRenderStateTest, DepthCullAndUnfilteredStates)
{
    CDspMainDX9& display = MakeDevice();
    CDspRenderStateCacheDX9& cache = *DspEngine().renderStateCache;
    IDirect3DDevice9* device = display.Device();
    cache.SetDepthMode(8);
    cache.SetDepthMode(8);
    cache.SetCullMode(2);
    cache.SetCullMode(2);
    cache.SetColorWriteMask(9);  // red and alpha
    cache.SetColorWriteMask(9);
    cache.SetBlendFactor(2.0f);
    cache.SetStencilOps(2, 0, 7);
    cache.SetStencilFunc(3, 5);
    EXPECT_EQ(Calls(device, "SetRenderState"),
              (std::vector<std::string>{
                  RS(D3DRS_ZWRITEENABLE, FALSE), RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), RS(D3DRS_CULLMODE, D3DCULL_CCW),
                  RS(D3DRS_COLORWRITEENABLE, 9), RS(D3DRS_COLORWRITEENABLE, 9), RS(D3DRS_BLENDFACTOR, 0xFFFFFFFFu),
                  RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
                  RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR), RS(D3DRS_STENCILREF, 3),
                  RS(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL)}));
}

TEST_F(DspRenderStateTest, SamplerAddressAndFilter)
{
    config_.adapters[0].caps.MaxAnisotropy = 4;
    CDspMainDX9& display = MakeDevice();  // wants 16
    CDspRenderStateCacheDX9& cache = *DspEngine().renderStateCache;
    IDirect3DDevice9* device = display.Device();
    cache.SetSamplerAddress(3, 1);
    cache.SetSamplerAddress(3, 1);
    EXPECT_EQ(Calls(device, "SetSamplerState"),
              (std::vector<std::string>{SS(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
                                        SS(3, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP),
                                        SS(3, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP)}));
    d3d::test::ClearLogs(device);
    cache.SetSamplerClampUWrapV(3);
    EXPECT_EQ(Calls(device, "SetSamplerState"),
              std::vector<std::string>{SS(3, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP)});
    d3d::test::ClearLogs(device);
    cache.SetSamplerFilter(1, 2);
    cache.SetSamplerFilter(1, 2);
    EXPECT_EQ(Calls(device, "SetSamplerState"),
              (std::vector<std::string>{SS(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR),
                                        SS(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
                                        SS(1, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC),
                                        SS(1, D3DSAMP_MAXANISOTROPY, 4)}));
}

TEST_F(DspRenderStateTest, GammaRamp)
{
    MakeDevice();
    CDspRenderStateCacheDX9& cache = *DspEngine().renderStateCache;
    cache.SetGammaRamp(0.0f, 1.0f);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(cache.gammaRamp.red[i], uint16_t(i * 65535 / 256)) << i;
        ASSERT_EQ(cache.gammaRamp.blue[i], cache.gammaRamp.red[i]);
    }
    cache.SetGammaRamp(0.5f, 0.8f);
    // Entry 200: v = 0.625, v + v (v - 0.5) = 0.703125.
    EXPECT_EQ(cache.gammaRamp.green[200], 46079);
    D3DGAMMARAMP sent{};
    display_->Device()->GetGammaRamp(0, &sent);
    EXPECT_EQ(sent.green[200], 46079);
}

using DspShaderTest = DisplayTest;

TEST_F(DspShaderTest, ShaderSettersReportInOppositeSenses)
{
    CDspMainDX9& display = MakeDevice();
    int32_t vs = -1, ps = -1;
    ASSERT_TRUE(display.CreateVertexShaderFromAssembly(kVertexShader, vs));
    ASSERT_TRUE(display.CreatePixelShaderFromAssembly(kPixelShader, ps));
    CDspRenderStateCacheDX9& render = *DspEngine().renderStateCache;
    CDspVertexStateCacheDX9& vertex = *DspEngine().vertexStateCache;
    IDirect3DDevice9* device = display.Device();
    d3d::test::ClearLogs(device);
    EXPECT_FALSE(render.SetPixelShader(ps));
    EXPECT_TRUE(vertex.SetVertexShader(vs));
    EXPECT_EQ(DspStatistics().pixelShaderSwitches, 1u);
    EXPECT_EQ(DspStatistics().vertexShaderSwitches, 1u);
    EXPECT_EQ(Calls(device, "SetPixelShader").size(), 1u);
    EXPECT_EQ(Calls(device, "SetVertexShader").size(), 1u);
    EXPECT_TRUE(render.SetPixelShader(ps));
    EXPECT_FALSE(vertex.SetVertexShader(vs));
    EXPECT_EQ(DspStatistics().pixelShaderSwitches, 1u);
    EXPECT_EQ(DspStatistics().vertexShaderSwitches, 1u);
    EXPECT_EQ(Calls(device, "SetPixelShader").size(), 1u);
    EXPECT_EQ(Calls(device, "SetVertexShader").size(), 1u);
    EXPECT_FALSE(render.SetPixelShader(250));  // unknown id: stored, nothing bound
    EXPECT_EQ(Calls(device, "SetPixelShader").size(), 1u);
}

TEST_F(DspShaderTest, PoolHoldsThreeHundredAndReusesFreedIds)
{
    CDspMainDX9& display = MakeDevice();
    int32_t id = -1;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(display.CreateVertexShaderFromAssembly(kVertexShader, id)) << i;
        ASSERT_EQ(id, i);
    }
    id = -7;
    EXPECT_FALSE(display.CreateVertexShaderFromAssembly(kVertexShader, id));
    EXPECT_EQ(id, -7);
    display.ReleaseShader(123);
    display.ReleaseShader(123);
    display.ReleaseShader(4000);
    EXPECT_TRUE(display.CreatePixelShaderFromAssembly(kPixelShader, id));
    EXPECT_EQ(id, 123);
    EXPECT_EQ(DspEngine().shaderPool->Shader(123)->kind, 1u);
}

TEST_F(DspShaderTest, ARefusedShaderTakesNoEntry)
{
    CDspMainDX9& display = MakeDevice();
    // Well formed, but a pixel shader handed to the vertex path: the device refuses it.
    const DWORD pixel[] = {0xFFFF0200u, 0x0000FFFFu};
    int32_t id = -1;
    EXPECT_FALSE(display.CreateVertexShader(pixel, sizeof pixel, id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(DspEngine().shaderPool->ShaderCount(), 0u);
    EXPECT_EQ(Calls(display.Device(), "CreateVertexShader").size(), 1u);
    // An instruction whose length runs past the code, and code without its
    // end token, never reach the device.
    const DWORD overrun[] = {0xFFFE0200u, 0x04000001u, 0x0000FFFFu};
    const DWORD unended[] = {0xFFFE0200u, 0x00000000u};
    EXPECT_FALSE(display.CreateVertexShader(overrun, sizeof overrun, id));
    EXPECT_FALSE(display.CreateVertexShader(unended, sizeof unended, id));
    EXPECT_FALSE(display.CreateVertexShader(pixel, 3, id));
    EXPECT_EQ(Calls(display.Device(), "CreateVertexShader").size(), 1u);
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(display.CreatePixelShaderFromAssembly("ps_2_0\nnot an instruction\n", id));
    EXPECT_EQ(DspEngine().shaderPool->ShaderCount(), 0u);
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
}

TEST_F(DspShaderTest, ARefusedDeclarationLeavesTheTables)
{
    CDspMainDX9& display = MakeDevice();
    const D3DVERTEXELEMENT9 elements[] = {{40, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    uint32_t id = 77;
    EXPECT_FALSE(DspEngine().shaderPool->CreateDeclaration(elements, id));
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(DspEngine().shaderPool->DeclarationCount(), 0u);
    ASSERT_EQ(Win32GetMessageBoxes().size(), 1u);
    EXPECT_NE(Win32GetMessageBoxes()[0].text.find("'CreateVertexDeclaration'"), std::string::npos);
    EXPECT_FALSE(DspEngine().shaderPool->CreateDeclaration(elements, id));
    EXPECT_EQ(Win32GetMessageBoxes().size(), 1u);
    (void)display;
}

TEST_F(DspShaderTest, DeclarationsAreSetOnlyForUsedIds)
{
    CDspMainDX9& display = MakeDevice();
    uint32_t id = 0;
    ASSERT_TRUE(display.GetVertexDeclarationForFormat(0x28001, id));
    d3d::test::ClearLogs(display.Device());
    display.SetVertexDeclaration(id);
    display.SetVertexDeclaration(id + 1);
    EXPECT_EQ(Calls(display.Device(), "SetVertexDeclaration").size(), 1u);
}

}  // namespace
