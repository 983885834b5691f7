// The draw mirror carries the stencil: draws that only count in the stencil,
// two-sided counting and a quad drawn where the count says, repeated in the
// reference renderer after every draw, give the back end's picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;

// Large enough that the quads' outlines stay within the edge share.
constexpr UINT kWidth = 320, kHeight = 180;
// Red 0x20, green 0x30, blue 0x40: no byte here equals the ones the region counts look for at the
// end of the test, so cleared pixels are not counted as a drawn quad.
constexpr D3DCOLOR kClear = 0xFF203040;

// Copied byte for byte into the vertex buffer. The declaration's offsets, 0 for the position and
// 12 for the colour after three floats, and the stream stride depend on this layout.
struct SVertex {
    float x, y, z;
    D3DCOLOR colour;
};

// Takes positions as clip space already: r0 starts as c0 so that w is 1, then only xyz is
// overwritten. No constants have to be set, and -1 to 1 spans the whole target.
const char* const kVs = "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\n"
                        "def c0, 0, 0, 0, 1\nmov r0, c0\nmov r0.xyz, v0\nmov o0, r0\nmov o1, v1\n";
const char* const kPs = "ps_3_0\ndcl_color v0\nmov oC0, v0\n";

// Two triangles over [x0, x1] x [y0, y1], clockwise on screen unless asked.
void Quad(std::vector<SVertex>& out, float x0, float y0, float x1, float y1, D3DCOLOR c, bool clockwise = true)
{
    // y grows upwards in clip space, so y1 is the top edge. All corners share one depth.
    const SVertex tl{x0, y1, 0.5f, c}, tr{x1, y1, 0.5f, c}, br{x1, y0, 0.5f, c}, bl{x0, y0, 0.5f, c};
    if (clockwise) {
        out.insert(out.end(), {tl, tr, br, tl, br, bl});
    } else {
        // The same two triangles with their last two corners swapped, which turns the winding
        // around and selects the CCW stencil states when two-sided mode is on.
        out.insert(out.end(), {tl, br, tr, tl, bl, br});
    }
}

class GLStencilMirrorTest : public gltest::GLDeviceTest {
protected:
    void SetUp() override
    {
        gltest::UseSoftwareRendering();
        settings.logCalls = true;  // the mirror reads the draw records
        made = Create(gltest::Parameters(kWidth, kHeight));
    }
};

PICTURE_CHECK_STENCIL_F(GLStencilMirrorTest, StencilCountsAndTwoSidedCountsRepeatLikeTheBackEnd)
{
    GL_REQUIRE_CONTEXT(made);
    std::vector<SVertex> vertices;
    // Six vertices per quad, so the numbers in these comments are both the first vertex and the
    // first index of each quad. Adding or moving a quad shifts the start values in the draws
    // below.
    Quad(vertices, -0.9f, -0.8f, 0.1f, 0.8f, 0xFFE04020);               // 0: marks 1
    Quad(vertices, -0.5f, -0.5f, 0.9f, 0.5f, 0xFF20E040);               // 6: only outside the mark
    Quad(vertices, -0.9f, -0.3f, 0.9f, 0.3f, 0xFFFFFFFF);               // 12: counts up
    Quad(vertices, -0.95f, -0.9f, -0.3f, 0.9f, 0xFFFFFFFF, false);      // 18: counts down, two-sided
    Quad(vertices, -1.0f, -1.0f, 1.0f, 1.0f, 0xFF3050F0);               // 24: where the count is 2
    std::vector<uint16_t> indices(vertices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        // Each index equals its position, so indexed and plain draws address the same vertices by
        // the same numbers.
        indices[i] = uint16_t(i);
    }

    const std::vector<DWORD> vs = Assemble(kVs), ps = Assemble(kPs);
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs.data(), &vertexShader), D3D_OK);
    Keep(vertexShader);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &pixelShader), D3D_OK);
    Keep(pixelShader);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    Keep(decl);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(UINT(vertices.size() * sizeof(SVertex)), 0, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    Keep(vb);
    void* memory = nullptr;
    vb->Lock(0, 0, &memory, 0);
    std::memcpy(memory, vertices.data(), vertices.size() * sizeof(SVertex));
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    Keep(ib);
    ib->Lock(0, 0, &memory, 0);
    std::memcpy(memory, indices.data(), indices.size() * 2);
    ib->Unlock();

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    // The reference gets its own clear, with the same colour, depth and stencil as the device's
    // Clear below. The two must stay equal, or the pictures differ before anything is drawn.
    reference.Clear(kClear, 1.0f);
    reference.ClearStencil(0);
    gltest::DrawMirror mirror(reference);
    // The repeat runs per draw because it needs the state of that draw, which the next lines
    // change. The lambda refers to locals of this test, so the hook must not outlive them.
    d3d::test::SetDrawHook(device, [&] { mirror.Repeat(device); });

    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, sizeof(SVertex));
    device->SetIndices(ib);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    // Both windings have to reach the stencil; culling would drop one of them, and with it the
    // count up or the count down.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kClear, 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices.size()), 0, 2), D3D_OK);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    // The reference value is still 1, so green appears only right of x = 0.1. KEEP leaves the
    // stencil at 0 there; with REPLACE it would become 1, the count up would make it 2, and blue
    // would cover part of the green.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices.size()), 6, 2), D3D_OK);
    // Counting only: no colour.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
    // Four triangles, so one draw holds both windings. Inside the mark the clockwise band takes 1
    // to 2, outside it 0 to 1. The other quad then lowers what lies left of x = -0.3: 2 to 1 in
    // the band, 1 to 0 in the rest of the mark. If its winding were ignored it would count up
    // instead, and the rest of the mark there would reach 2.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices.size()), 12, 4), D3D_OK);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILREF, 2);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // A count of 2 remains only for x from -0.3 to 0.1 and y from -0.3 to 0.3, about 64 by 54
    // pixels, though the quad covers the whole target. This draw is not indexed, so the mirror
    // repeats that kind as well.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 24, 2), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    d3d::test::SetDrawHook(device, nullptr);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());

    const CapturedImage actual = Capture();
    ASSERT_EQ(actual.width, kWidth);
    EXPECT_EQ(reference.Skipped(), 0u);
    // The picture has every region: clear, red, green, blue.
    size_t blue = 0, red = 0, green = 0;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        // Bytes lie in the order B, G, R, A, so p[2] is red. The reference is counted here, since
        // two pictures lacking the same region would still compare as equal.
        const uint8_t* p = &reference.Pixels()[i * 4];
        blue += p[0] == 0xF0 && p[2] == 0x30 ? 1 : 0;
        red += p[2] == 0xE0 ? 1 : 0;
        green += p[1] == 0xE0 ? 1 : 0;
    }
    EXPECT_GT(blue, 200u);
    EXPECT_GT(red, 200u);
    EXPECT_GT(green, 200u);
    CapturedImage expected, masked;
    // Fills both images; the comparison then takes the masked picture in place of the captured
    // one.
    gltest::MaskReferenceEdges(actual, reference, expected, masked);
    const auto comparison = d3d::test::CompareImages(masked, expected, gltest::kMaxDifference,
                                                     gltest::kMaxShareBeyondOne, ::testing::TempDir(), "stencil_mirror");
    EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference;
}

}  // namespace
