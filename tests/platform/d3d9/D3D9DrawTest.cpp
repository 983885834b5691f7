/*
 * Checks what the device demands of a draw and of the objects behind it: vertex declarations,
 * shader constants and tokens, index ranges, and the surfaces being sampled or drawn to. The draw
 * tests share one path: PositionBuffer makes vertices, BindPipeline binds them with shaders and a
 * declaration, BeginScene opens the scene, and each draw is judged by its HRESULT together with
 * the text in Errors(). Some faults refuse the draw, while others let it succeed and only leave an
 * error behind, so both have to be looked at. Errors pile up until test::ClearLogs, which is
 * therefore called wherever an earlier message could satisfy or spoil a later check.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/d3d9/D3D9TestDevice.h"

namespace d3d9test {
namespace {

namespace test = platform::d3d9::test;

// Searches for part of a line, so callers can leave out what varies: "beyond IndexBuffer#" matches
// whatever id follows. An empty list gives false.
bool Mentions(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(DeviceTest, DeclarationsRefuseDuplicateSemantics)
{
    // Texture coordinate 0 appears in stream 0 and again in stream 1. A usage and index pair must
    // be unique across the whole declaration, not just within one stream.
    const D3DVERTEXELEMENT9 twice[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(twice, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(decl, nullptr);
    const D3DVERTEXELEMENT9 fine[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {1, 0, D3DDECLTYPE_SHORT2N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(fine, &decl), D3D_OK);
    UINT count = 0;
    // A null array asks for the count alone. It includes the end marker, so three elements give 4,
    // and the array passed next must have room for that marker too.
    decl->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 4u);
    D3DVERTEXELEMENT9 back[4] = {};
    decl->GetDeclaration(back, &count);
    EXPECT_EQ(back[2].Type, D3DDECLTYPE_SHORT2N);
    // 0xFF is the stream number D3DDECL_END uses, which shows that the marker comes back with the
    // elements.
    EXPECT_EQ(back[3].Stream, 0xFF);
    decl->Release();
    // Offset 2 is not a multiple of 4, which element offsets must be.
    const D3DVERTEXELEMENT9 misaligned[] = {
        {0, 2, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(device->CreateVertexDeclaration(misaligned, &decl), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ConstantRangesAreBoundedPerDevice)
{
    // Room for 40 registers of four floats, more than the longest call here reads.
    std::vector<float> data(40 * 4, 1.5f);
    // The last register is start + count - 1. Starting at 250, ten registers end at 259, beyond
    // c255, and the whole call is refused; starting at 246 they end exactly at 255.
    EXPECT_EQ(device->SetVertexShaderConstantF(250, data.data(), 10), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShaderConstantF(246, data.data(), 10), D3D_OK);
    // This device has 224 pixel constants: four from 220 end at 223, the last one, and a fifth
    // would need 224.
    EXPECT_EQ(device->SetPixelShaderConstantF(220, data.data(), 4), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstantF(220, data.data(), 5), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Mentions(Errors(), "c250 to c259 beyond c255"));
    float read[4] = {};
    // Register 255 is the last one the accepted call wrote, so reading it back shows that the
    // range was filled to its end.
    ASSERT_EQ(device->GetVertexShaderConstantF(255, read, 1), D3D_OK);
    EXPECT_EQ(read[3], 1.5f);

    // A shader model 2.0 device has 32 pixel constants.
    config.adapters[0].caps = platform::d3d9::CapsShaderModel2();
    // The limits come from the adapter's caps and apply to a newly made device, so Create has to
    // follow the change.
    Create();
    // Four registers from 28 end at 31 and fit; four from 30 would end at 33.
    EXPECT_EQ(device->SetPixelShaderConstantF(28, data.data(), 4), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstantF(30, data.data(), 4), D3DERR_INVALIDCALL);
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreatePixelShader(kPixelShader30, &ps), D3DERR_INVALIDCALL) << "3.0 above the device";
}

TEST_F(DeviceTest, ShadersKeepTheirTokensAndRefuseBadVersions)
{
    IDirect3DVertexShader9* vs = nullptr;
    // The high half of the first token tells the kind of shader, 0xFFFF for pixel and 0xFFFE for
    // vertex, and the low half the version. So this is a pixel shader offered as a vertex shader,
    // and the next one is a vertex shader of model 1.1, too old for this device.
    const DWORD pixelVersion[] = {0xFFFF0300u, 0x0000FFFFu};
    const DWORD model1[] = {0xFFFE0101u, 0x0000FFFFu};
    EXPECT_EQ(device->CreateVertexShader(pixelVersion, &vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexShader(model1, &vs), D3DERR_INVALIDCALL);
    // Structurally sound but against the model rules: a vertex shader that
    // never writes its position, and a temporary read before it is written.
    const DWORD noPosition[] = {0xFFFE0300u, 0x0000FFFFu};
    const DWORD readBeforeWrite[] = {0xFFFE0300u, 0x0200001Fu, 0x80000000u, 0xE00F0000u,
                                     0x02000001u, 0xE00F0000u, 0x80E40000u, 0x0000FFFFu};
    EXPECT_EQ(device->CreateVertexShader(noPosition, &vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexShader(readBeforeWrite, &vs), D3DERR_INVALIDCALL);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreatePixelShader(kPixelShader30, &ps), D3D_OK);
    UINT size = 0;
    // Called without a buffer, GetFunction gives the size in bytes, so it is divided by 4 to count
    // tokens.
    ps->GetFunction(nullptr, &size);
    EXPECT_EQ(size, sizeof kPixelShader30);
    std::vector<DWORD> tokens(size / 4);
    ASSERT_EQ(ps->GetFunction(tokens.data(), &size), D3D_OK);
    // The shader must come back token for token, version and end marker included.
    EXPECT_EQ(tokens, std::vector<DWORD>(std::begin(kPixelShader30), std::end(kPixelShader30)));
    ps->Release();
}

// Takes away one requirement of a draw at a time, so each refusal has a single new cause, and ends
// with a draw that has everything it needs.
TEST_F(DeviceTest, DrawsNeedSceneShadersAndDeclaration)
{
    IDirect3DVertexBuffer9* vb = PositionBuffer(3);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "outside a scene";
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "no shaders";
    BindPipeline(vb);
    device->SetPixelShader(nullptr);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "no pixel shader";
    EXPECT_TRUE(Mentions(Errors(), "without a pixel shader"));
    // Puts the pixel shader back, so that the empty stream is the only thing wrong with the next
    // draw.
    BindPipeline(vb);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "declared stream empty";
    // Stride 12 is one position of three floats. With the stream restored, the indexed draw fails
    // for want of an index buffer alone, as the plain draw after it proves.
    device->SetStreamSource(0, vb, 0, 12);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL) << "no indices";
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    vb->Release();
}

TEST_F(DeviceTest, IndicesBeyondTheVertexRangeAreRefusedWithTheirReason)
{
    IDirect3DVertexBuffer9* vb = PositionBuffer(32);
    BindPipeline(vb);
    IDirect3DIndexBuffer9* ib = IndexBuffer({0, 1, 2, 3, 40, 5});
    device->SetIndices(ib);
    device->BeginScene();
    // One triangle reads the indices 0, 1 and 2. The 40 in the fifth place isn't reached, so
    // indices the draw doesn't use must not be judged.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    EXPECT_TRUE(Errors().empty()) << "the first triangle stays in range";
    // Two triangles read all six indices, and 40 falls outside the declared 0 to 31.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 32, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Mentions(Errors(), "index 40 outside the range 0 to 31"));
    test::ClearLogs(device);
    // Declaring 41 vertices lets index 40 pass the range check, so the buffer itself must stop it:
    // its last vertex is 31.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 41, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Mentions(Errors(), "index 40 reads vertex 40 beyond VertexBuffer#"));
    test::ClearLogs(device);
    // The base vertex is added to each index, so 0, 1 and 2 become 30, 31 and 32, one past the
    // end.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 30, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Mentions(Errors(), "reads vertex 32")) << "base vertex moves past the end";
    test::ClearLogs(device);
    // Six indices from position 3 would run to position 8, but the buffer ends at 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 32, 3, 2), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Mentions(Errors(), "beyond IndexBuffer#"));
    test::ClearLogs(device);
    // A strip of 11 triangles needs 11 + 2 = 13 vertices; from 20 they run to 32.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 20, 11), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Mentions(Errors(), "vertex 32 beyond"));
    device->EndScene();
    ib->Release();
    vb->Release();
}

TEST_F(DeviceTest, DeclaredVertexRangeIsCheckedAgainstTheBuffer)
{
    // Every index stays inside the buffer; only the declared range may not.
    IDirect3DVertexBuffer9* vb = PositionBuffer(32);
    BindPipeline(vb);
    IDirect3DIndexBuffer9* ib = IndexBuffer({0, 1, 2, 30, 31, 30, 5, 9, 7});
    device->SetIndices(ib);
    const struct {
        // Signed, because a negative base is legal: -3 with indices from 5 starts at vertex 2. The
        // declared range runs from baseVertex + minIndex over numVertices vertices, so 29, 0, 4
        // covers 29 to 32 and is one too long for 32 vertices, while 29, 0, 3 just fits.
        INT baseVertex;
        UINT minIndex, numVertices, startIndex;
        const char* error;  // empty: none
    } cases[] = {
        {0, 0, 32, 0, ""},
        {0, 0, 33, 0, "vertices 0 to 32 of the declared range beyond VertexBuffer#"},
        {29, 0, 3, 0, ""},
        {29, 0, 4, 0, "vertices 29 to 32 of the declared range beyond VertexBuffer#"},
        {0, 30, 2, 3, ""},
        {0, 30, 3, 3, "vertices 30 to 32 of the declared range beyond VertexBuffer#"},
        {1, 30, 2, 3, "vertices 31 to 32 of the declared range beyond VertexBuffer#"},
        {-3, 5, 5, 6, ""},
        {-6, 5, 5, 6, "vertices -1 to 3 of the declared range beyond VertexBuffer#"},
    };
    device->BeginScene();
    for (const auto& c : cases) {
        // Without this, a message from an earlier case would make the cases that expect no error
        // fail.
        test::ClearLogs(device);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.baseVertex, c.minIndex, c.numVertices,
                                               c.startIndex, 1),
                  *c.error ? D3DERR_INVALIDCALL : D3D_OK);
        const std::vector<std::string> errors = Errors();
        const std::string label = std::to_string(c.baseVertex) + ", " + std::to_string(c.minIndex) + ", " +
                                  std::to_string(c.numVertices) + ", " + std::to_string(c.startIndex);
        if (*c.error) {
            EXPECT_TRUE(Mentions(errors, c.error)) << label;
        } else {
            EXPECT_TRUE(errors.empty()) << label << ": " << (errors.empty() ? "" : errors[0]);
        }
    }
    device->EndScene();
    ib->Release();
    vb->Release();
}

TEST_F(DeviceTest, TheLowestAndHighestOfManyIndicesDecideWhereverTheyLie)
{
    // Long index lists, their extremes at the ends, in the middle and past
    // the last full group of eight, above and below 0x8000.
    IDirect3DVertexBuffer9* vb = PositionBuffer(65536);
    // With 65536 vertices each possible 16-bit index exists in the buffer, so a refusal below can
    // only come from the declared range.
    BindPipeline(vb);
    // Counts are chosen around groups of eight: 48 is six full groups, 51 leaves three over with
    // the lowest at place 50, 33 leaves one over holding the highest, and 6 never fills a group.
    // Values on both sides of 0x8000 matter because a comparison that took them as signed 16-bit
    // numbers would put 0x8000 and above below the rest.
    const struct {
        UINT count;
        UINT lowAt;
        uint16_t low;
        UINT highAt;
        uint16_t high;
    } cases[] = {
        {48, 0, 3, 47, 0x9000},   // whole groups only
        {51, 50, 7, 13, 0xFFFF},  // lowest after the groups
        {33, 9, 0, 32, 0x8000},   // highest after the groups
        {24, 20, 0x8001, 5, 0xC000},
        {6, 2, 100, 4, 0x8100},   // too few for a group
    };
    device->BeginScene();
    for (const auto& c : cases) {
        // The filler lies halfway between the two extremes, so the two indices placed next decide
        // the result alone: for 3 and 0x9000 it is 18433.
        std::vector<uint16_t> indices(c.count, uint16_t((uint32_t(c.low) + c.high) / 2));
        indices[c.lowAt] = c.low;
        indices[c.highAt] = c.high;
        IDirect3DIndexBuffer9* ib = IndexBuffer(indices);
        device->SetIndices(ib);
        const std::string label = std::to_string(c.count) + " indices";
        // Each count is a multiple of 3, so the draw reads the entire list and an extreme in the
        // last place can't be skipped.
        const UINT triangles = c.count / 3;
        test::ClearLogs(device);
        // The declared range fits exactly from lowest to highest, so a minimum or maximum found
        // wrongly too wide would be refused here.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, c.low, c.high - c.low + 1u, 0, triangles),
                  D3D_OK)
            << label;
        test::ClearLogs(device);
        // The range starts one above the lowest index and runs up to 65535, leaving out just that
        // one index.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, c.low + 1u, 65535u - c.low, 0, triangles),
                  D3DERR_INVALIDCALL);
        EXPECT_TRUE(Mentions(Errors(), "index " + std::to_string(c.low) + " outside")) << label;
        test::ClearLogs(device);
        // One vertex fewer than needed, so the range ends right below the highest index.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, c.low, c.high - c.low, 0, triangles),
                  D3DERR_INVALIDCALL);
        EXPECT_TRUE(Mentions(Errors(), "index " + std::to_string(c.high) + " outside")) << label;
        // Unbound before the release, so the device doesn't keep hold of a buffer the test is done
        // with.
        device->SetIndices(nullptr);
        ib->Release();
    }
    device->EndScene();
    vb->Release();
}

TEST_F(DeviceTest, IndexChecksFollowTheBufferAfterEachLock)
{
    IDirect3DVertexBuffer9* vb = PositionBuffer(8);
    BindPipeline(vb);
    IDirect3DIndexBuffer9* ib = IndexBuffer({0, 1, 2, 3, 4, 5});
    device->SetIndices(ib);
    // Rewrites index 4 and draws both triangles; the lock flags vary as the
    // display's buffers use them.
    auto rewriteAndDraw = [&](uint16_t value, DWORD flags) {
        void* data = nullptr;
        // Offset and size are in bytes: 8 is the fifth 16-bit index, number 4, and 2 covers just
        // that one.
        EXPECT_EQ(ib->Lock(8, 2, &data, flags), D3D_OK);
        std::memcpy(data, &value, 2);
        EXPECT_EQ(ib->Unlock(), D3D_OK);
        test::ClearLogs(device);
        const HRESULT drawn = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2);
        const std::vector<std::string> errors = Errors();
        // Ties the two reports together: the draw must be refused exactly when an error was
        // logged.
        EXPECT_EQ(drawn, errors.empty() ? D3D_OK : D3DERR_INVALIDCALL);
        return errors;
    };
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3D_OK);
    EXPECT_TRUE(Errors().empty());
    // Alternates bad and good values, first with plain locks and then with D3DLOCK_NOOVERWRITE. If
    // a lowest and highest index remembered from an earlier draw survived either kind of lock, one
    // of these answers would be out of date.
    EXPECT_TRUE(Mentions(rewriteAndDraw(9, 0), "index 9 outside the range 0 to 7"));
    EXPECT_TRUE(rewriteAndDraw(7, 0).empty());
    EXPECT_TRUE(Mentions(rewriteAndDraw(8, D3DLOCK_NOOVERWRITE), "index 8 outside the range 0 to 7"));
    EXPECT_TRUE(rewriteAndDraw(4, D3DLOCK_NOOVERWRITE).empty());
    // The first triangle alone never reads the rewritten index.
    test::ClearLogs(device);
    // Called just to leave an out-of-range 30 in the buffer; the errors of its own draw are
    // cleared next. Index 4 belongs to the second triangle, so drawing one triangle has to succeed
    // even though the same buffer was refused a moment ago.
    rewriteAndDraw(30, 0);
    test::ClearLogs(device);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 1), D3D_OK);
    EXPECT_TRUE(Errors().empty());
    device->EndScene();
    ib->Release();
    vb->Release();
}

TEST_F(DeviceTest, IndexedPointListsAreRefused)
{
    IDirect3DVertexBuffer9* vb = PositionBuffer(4);
    BindPipeline(vb);
    IDirect3DIndexBuffer9* ib = IndexBuffer({0, 1, 2, 3});
    device->SetIndices(ib);
    device->BeginScene();
    // The indices and range are valid here, so the primitive type is the sole reason for the
    // refusal; the line list below accepts the same four indices.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_POINTLIST, 0, 0, 4, 0, 4), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Mentions(Errors(), "indexed point lists"));
    test::ClearLogs(device);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 4), D3D_OK) << "points drawn without indices stay allowed";
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(Errors().empty());
    device->EndScene();
    ib->Release();
    vb->Release();
}

TEST_F(DeviceTest, SamplingTheRenderTargetIsAValidationError)
{
    IDirect3DVertexBuffer9* vb = PositionBuffer(3);
    BindPipeline(vb);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    device->SetTexture(0, target);
    device->BeginScene();
    // Sampling the texture is fine until it becomes the render target, so this draw ties the later
    // error to SetRenderTarget.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_TRUE(Errors().empty());
    device->SetRenderTarget(0, level);
    // The draw still returns D3D_OK; the conflict shows up only in the recorded errors, so a
    // caller that checks results alone won't notice it.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_TRUE(Mentions(Errors(), "while it is render target 0"));
    device->EndScene();
    level->Release();
    target->Release();
    vb->Release();
}

TEST_F(DeviceTest, DepthSurfaceSmallerThanTheTargetIsAValidationError)
{
    IDirect3DVertexBuffer9* vb = PositionBuffer(3);
    BindPipeline(vb);
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(320, 240, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &small, nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(small);
    device->BeginScene();
    // The result is left unchecked, since the test is about the recorded message: 320 by 240 is
    // smaller than the 640 by 480 back buffer.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    device->EndScene();
    EXPECT_TRUE(Mentions(Errors(), "depth surface smaller"));
    device->SetDepthStencilSurface(nullptr);
    small->Release();
    vb->Release();
}

TEST_F(DeviceTest, DrawSnapshotRecordsWhatTheDrawUses)
{
    // Snapshots are recorded only while calls are logged, and the setting takes effect with a new
    // device.
    config.logCalls = true;
    Create();
    IDirect3DVertexBuffer9* vb = PositionBuffer(6);
    BindPipeline(vb);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTexture(5, texture);  // not declared by the pixel shader
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    // Eight floats fill registers 0 and 1, so register 1 starts as 5, 6, 7, 8.
    const float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    device->SetVertexShaderConstantF(0, c, 2);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    // Changes register 1 to 1, 2, 3, 4 between the draws. The first snapshot must keep the state
    // of its own moment, so the vertex constant hashes differ while the untouched pixel constants
    // hash the same.
    device->SetVertexShaderConstantF(1, c, 1);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    const auto draws = test::Draws(device);
    ASSERT_EQ(draws.size(), 2u);
    const auto& d = draws[0];
    EXPECT_FALSE(d.indexed);
    EXPECT_EQ(d.start, 3u);
    EXPECT_EQ(d.streams[0].buffer, test::ObjectId(vb));
    EXPECT_EQ(d.streams[0].stride, 12u);
    // Two textures are bound, but the pixel shader declares one sampler, so the one on sampler 5
    // stays out of the snapshot.
    ASSERT_EQ(d.samplerCount, 1u);
    EXPECT_EQ(d.samplers[0].texture, test::ObjectId(texture));
    EXPECT_EQ(d.samplers[0].states[D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(d.RenderState(D3DRS_ZFUNC), DWORD(D3DCMP_GREATER));
    // Not set in this test, so the snapshot has to carry defaults as well as changed states.
    EXPECT_EQ(d.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_NE(d.vertexConstantHash, draws[1].vertexConstantHash);
    EXPECT_EQ(d.pixelConstantHash, draws[1].pixelConstantHash);
    texture->Release();
    vb->Release();
}

}  // namespace
}  // namespace d3d9test
