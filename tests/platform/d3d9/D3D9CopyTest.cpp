/*
 * Exercises clears, surface copies, stretches and generated mip levels on a device and compares
 * the resulting bytes with values worked out by hand. Most tests draw into a render target and
 * read it back through a system-memory copy. Where padding, depth or mip levels matter, they cast
 * the interface to the concrete class and look at its stored bits directly. Refused calls are
 * checked next to accepted ones. Surfaces are held as raw COM pointers, so each test releases what
 * it creates.
 */
#include <gtest/gtest.h>

#include "platform/d3d9/core/D3D9Objects.h"
#include "tests/platform/d3d9/D3D9TestDevice.h"

namespace d3d9test {
namespace {

using platform::d3d9::CD3D9Surface;
using platform::d3d9::CD3D9TextureBase;
namespace test = platform::d3d9::test;

class CopyTest : public DeviceTest {
protected:
    // The caller owns the returned reference and must release it. The check is an EXPECT because a
    // gtest ASSERT returns without a value and doesn't compile in a function that returns one. The
    // target is created as not lockable, which is why its bytes are read through SystemCopy.
    IDirect3DSurface9* Target(UINT w, UINT h, D3DFORMAT format)
    {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(w, h, format, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr), D3D_OK);
        return s;
    }

    // GetRenderTargetData demands a system-memory surface of the target's own size and format, so
    // both are taken from its description. The caller releases the copy.
    IDirect3DSurface9* SystemCopy(IDirect3DSurface9* target)
    {
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        return copy;
    }

    // The second argument is the size of one texel in bytes. The result holds the rows back to
    // back, so texel (x, y) starts at (y * width + x) * bytes. Only the temporary copy is
    // released; the target stays with the caller.
    std::vector<uint8_t> Read(IDirect3DSurface9* target, UINT bytes)
    {
        IDirect3DSurface9* copy = SystemCopy(target);
        std::vector<uint8_t> out = ReadSurface(copy, bytes);
        copy->Release();
        return out;
    }
};

TEST_F(CopyTest, ClearEncodesTheColourInEachFormat)
{
    // The clear colour 0x80FF4020 is alpha 0x80, red 0xFF, green 0x40 and blue 0x20. In R5G6B5
    // green becomes 64 * 63 / 255 = 15.8, so 16, and blue 32 * 31 / 255 = 3.9, so 4. With red at
    // 31 that makes 0xFA04, stored low byte first.
    const struct {
        D3DFORMAT format;
        UINT bytes;
        std::vector<uint8_t> expected;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 4, {0x20, 0x40, 0xFF, 0x80}},
        {D3DFMT_X8R8G8B8, 4, {0x20, 0x40, 0xFF, 0xFF}},
        {D3DFMT_R5G6B5, 2, {0x04, 0xFA}},
        {D3DFMT_R32F, 4, {0x00, 0x00, 0x80, 0x3F}},
        {D3DFMT_A16B16G16R16F, 8, {0x00, 0x3C, 0x04, 0x34, 0x04, 0x30, 0x04, 0x38}},
    };
    for (const auto& c : cases) {
        IDirect3DSurface9* target = Target(8, 4, c.format);
        ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF4020, 1.0f, 0), D3D_OK);
        const std::vector<uint8_t> bytes = Read(target, c.bytes);
        ASSERT_EQ(bytes.size(), 32u * c.bytes);
        for (size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], c.expected[i % c.bytes]) << "format " << c.format << " byte " << i;
        }
        target->Release();
    }
}

TEST_F(CopyTest, ClearHonoursViewportAndScissorAndWritesAllChannels)
{
    IDirect3DSurface9* target = Target(48, 48, D3DFMT_A8R8G8B8);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    // Setting a render target resets the viewport to its full size, so this clear reaches all 48 x
    // 48 texels. It has to come before the smaller viewport is set.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0), D3D_OK);
    const D3DVIEWPORT9 vp = {10, 10, 20, 20, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    const RECT scissor = {15, 15, 40, 40};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);  // Clear ignores it
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    const std::vector<uint8_t> bytes = Read(target, 4);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // The viewport covers 10 to 29 and the scissor 15 to 39, both with an exclusive end,
            // so their overlap is 15 to 29 on each axis.
            const bool inside = x >= 15 && x <= 29 && y >= 15 && y <= 29;
            ASSERT_EQ(bytes[(size_t(y) * 48 + x) * 4], inside ? 0xFF : 0x00) << x << ", " << y;
        }
    }
    // Rectangles are clipped to the same region.
    const RECT rect = {0, 0, 17, 48};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0), D3D_OK);
    const std::vector<uint8_t> after = Read(target, 4);
    // The rectangle ends before x 17 and the clip region starts at x 15, so only columns 15 and 16
    // turn black. Texel 16 is the last one cleared and 17 the first one kept.
    EXPECT_EQ(after[(size_t(20) * 48 + 16) * 4], 0x00);
    EXPECT_EQ(after[(size_t(20) * 48 + 17) * 4], 0xFF);
    // A count of 1 with no rectangles is an error and doesn't fall back to clearing everything.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    target->Release();
}

TEST_F(CopyTest, StencilClearLeavesDepthAndDepthClearLeavesStencil)
{
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // The cast gives access to the stored bits without a lock or a copy. It yields null if the
    // interface belongs to another class, hence the check.
    auto* core = dynamic_cast<CD3D9Surface*>(depth);
    ASSERT_NE(core, nullptr);
    auto texel = [core](UINT x, UINT y) {
        const uint8_t* p = core->Bits() + size_t(y) * core->Pitch() + size_t(x) * 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    };
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 3), D3D_OK);
    // Depth fills the upper 24 bits and stencil the low byte. 0.5 * 16777215 = 8388607.5 rounds up
    // to 0x800000.
    EXPECT_EQ(texel(5, 7), (uint32_t(0x800000) << 8) | 3u);
    // The depth argument differs from what is stored, so a stencil clear that touched depth as
    // well would show in the next line.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 128), D3D_OK);
    EXPECT_EQ(texel(5, 7), (uint32_t(0x800000) << 8) | 128u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // Depth 1 gives 0xFFFFFF and the stencil keeps 128, although 0 was passed for it. The last
    // texel of the 640 x 480 surface also shows that the clear reaches the far corner.
    EXPECT_EQ(texel(639, 479), 0xFFFFFF80u);
    depth->Release();

    IDirect3DSurface9* d16 = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(640, 480, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &d16, nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(d16);
    // D16 has no stencil bits, so asking to clear them fails. Below, a depth clear fails because
    // no depth surface is bound at all.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3DERR_INVALIDCALL);
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    d16->Release();
}

// Rectangles of a clear, at odd places and one a texel wide, on rows padded
// past their texels: each rectangle's every row written, nothing beside it.
TEST_F(CopyTest, ClearOfRectanglesWritesTheirEveryRowAndNothingBeside)
{
    config.pitchPadding = 12;
    Create();
    const RECT rects[2] = {{3, 1, 8, 4}, {1, 5, 2, 7}};
    // Right and bottom are exclusive: the first rectangle covers x 3 to 7 and y 1 to 3, the second
    // only x 1 at y 5 and 6.
    auto inside = [&rects](LONG x, LONG y) {
        for (const RECT& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    auto texel = [](const CD3D9Surface& surface, UINT bytes, LONG x, LONG y) {
        // Rows are stepped by Pitch() and not by width times texel size, because the padded rows
        // are longer than their texels.
        const uint8_t* p = surface.Bits() + size_t(y) * surface.Pitch() + size_t(x) * bytes;
        return std::vector<uint8_t>(p, p + bytes);
    };

    const struct {
        D3DFORMAT format;
        UINT bytes;
    } targets[] = {{D3DFMT_R5G6B5, 2}, {D3DFMT_A8R8G8B8, 4}, {D3DFMT_A16B16G16R16F, 8}, {D3DFMT_A32B32G32R32F, 16}};
    for (const auto& c : targets) {
        SCOPED_TRACE(c.format);
        IDirect3DSurface9* target = Target(11, 7, c.format);
        auto* core = dynamic_cast<CD3D9Surface*>(target);
        ASSERT_NE(core, nullptr);
        ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
        // The expected bytes are sampled from the surface itself: (0, 0) lies outside both
        // rectangles and (3, 1) is the first corner of one. How a colour is encoded is therefore
        // left to the format test above, and this one is about which texels change.
        const std::vector<uint8_t> before = texel(*core, c.bytes, 0, 0);
        ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0x80FF4020, 1.0f, 0), D3D_OK);
        const std::vector<uint8_t> cleared = texel(*core, c.bytes, 3, 1);
        // If both colours encoded to the same bytes, the loop below would pass whatever the clear
        // had touched.
        ASSERT_NE(cleared, before);
        for (LONG y = 0; y < 7; ++y)
            for (LONG x = 0; x < 11; ++x)
                ASSERT_EQ(texel(*core, c.bytes, x, y), inside(x, y) ? cleared : before) << x << ", " << y;
        target->Release();
    }

    // Depth 1.0 and stencil 0x5A everywhere first; then the rectangles at
    // depth 0.25 (0x400000 in 24 bits, 0x4000 in 16) and stencil 3.
    const struct {
        D3DFORMAT format;
        UINT bytes;
        DWORD flags;
        uint32_t outside, inside;
    } depths[] = {
        {D3DFMT_D24S8, 4, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFFFF5Au, 0x40000003u},
        {D3DFMT_D24S8, 4, D3DCLEAR_ZBUFFER, 0xFFFFFF5Au, 0x4000005Au},
        {D3DFMT_D24S8, 4, D3DCLEAR_STENCIL, 0xFFFFFF5Au, 0xFFFFFF03u},
        {D3DFMT_D16, 2, D3DCLEAR_ZBUFFER, 0xFFFFu, 0x4000u},
    };
    // A clear of depth is bounded by the viewport too, and setting this target makes the viewport
    // 11 x 7, the size of the depth surfaces below.
    IDirect3DSurface9* target = Target(11, 7, D3DFMT_A8R8G8B8);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    for (const auto& c : depths) {
        SCOPED_TRACE(testing::Message() << c.format << " flags " << c.flags);
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(device->CreateDepthStencilSurface(11, 7, c.format, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
                  D3D_OK);
        auto* core = dynamic_cast<CD3D9Surface*>(depth);
        ASSERT_NE(core, nullptr);
        ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
        // D16 must be cleared without the stencil flag, since a format with no stencil refuses it.
        // For D24S8 both parts get a known value, so that a later clear of one part shows whether
        // the other was kept.
        const DWORD all = c.bytes == 2 ? D3DCLEAR_ZBUFFER : D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
        ASSERT_EQ(device->Clear(0, nullptr, all, 0, 1.0f, 0x5A), D3D_OK);
        ASSERT_EQ(device->Clear(2, rects, c.flags, 0, 0.25f, 3), D3D_OK);
        for (LONG y = 0; y < 7; ++y)
            for (LONG x = 0; x < 11; ++x) {
                const std::vector<uint8_t> bytes = texel(*core, c.bytes, x, y);
                uint32_t value = 0;
                for (UINT i = 0; i < c.bytes; ++i)
                    value |= uint32_t(bytes[i]) << (8 * i);
                ASSERT_EQ(value, inside(x, y) ? c.inside : c.outside) << x << ", " << y;
            }
        // Unbound before the release, so the device no longer refers to the surface when the test
        // gives up its own reference.
        device->SetDepthStencilSurface(nullptr);
        depth->Release();
    }
    target->Release();
}

TEST_F(CopyTest, StretchRectPointAndLinearOverKnownTexels)
{
    // B = 8x + 64y, G = 255 - B, R = 16x: every 2 x 2 average is a whole number.
    IDirect3DSurface9* staging = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(staging->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4;
            p[0] = uint8_t(8 * x + 64 * y);
            p[1] = uint8_t(255 - p[0]);
            p[2] = uint8_t(16 * x);
            p[3] = 0xFF;
        }
    }
    staging->UnlockRect();
    IDirect3DSurface9* source = Target(4, 4, D3DFMT_A8R8G8B8);
    // The render target can't be locked, so the pattern is written to system memory and uploaded
    // from there.
    ASSERT_EQ(device->UpdateSurface(staging, nullptr, source, nullptr), D3D_OK);
    IDirect3DSurface9* dest = Target(2, 2, D3DFMT_A8R8G8B8);

    ASSERT_EQ(device->StretchRect(source, nullptr, dest, nullptr, D3DTEXF_POINT), D3D_OK);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // Halving puts the centre of destination texel x at 2x + 1 in the source, right on the
            // edge between two texels. The later one is taken, so columns and rows 1 and 3 are
            // expected.
            const int sx = 2 * x + 1, sy = 2 * y + 1;  // the texel holding the centre
            const uint8_t b = uint8_t(8 * sx + 64 * sy);
            expected.insert(expected.end(), {b, uint8_t(255 - b), uint8_t(16 * sx), 0xFF});
        }
    }
    EXPECT_EQ(Read(dest, 4), expected);

    ASSERT_EQ(device->StretchRect(source, nullptr, dest, nullptr, D3DTEXF_LINEAR), D3D_OK);
    expected.clear();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // The mean over columns 2x and 2x + 1 and rows 2y and 2y + 1: 8 * (2x + 0.5) + 64 *
            // (2y + 0.5) = 16x + 128y + 36. Red is 16 * (2x + 0.5) = 32x + 8.
            const uint8_t b = uint8_t(16 * x + 128 * y + 36);
            expected.insert(expected.end(), {b, uint8_t(255 - b), uint8_t(32 * x + 8), 0xFF});
        }
    }
    EXPECT_EQ(Read(dest, 4), expected);

    // A sub-rectangle into a sub-rectangle, converting to R5G6B5.
    IDirect3DSurface9* narrow = Target(4, 4, D3DFMT_R5G6B5);
    device->SetRenderTarget(0, narrow);
    // Starts from zero so that anything written beside the destination rectangle can be seen
    // below.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    const RECT from = {2, 2, 3, 3}, to = {1, 0, 2, 1};
    ASSERT_EQ(device->StretchRect(source, &from, narrow, &to, D3DTEXF_NONE), D3D_OK);
    const std::vector<uint8_t> bytes = Read(narrow, 2);
    // The destination is texel (1, 0), which at two bytes a texel means bytes 2 and 3 of the first
    // row.
    const uint16_t texel = uint16_t(bytes[2] | (bytes[3] << 8));
    EXPECT_EQ(texel & 31, 18) << "blue 144 of source texel (2, 2): 144 x 31 / 255 = 17.5 rounds to 18";
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[4] | bytes[5], 0) << "only the destination rectangle changes";

    EXPECT_EQ(device->StretchRect(staging, nullptr, dest, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL)
        << "system-memory source";
    // One column wider than the 4 x 4 source; the call is refused and the rectangle is not
    // clipped.
    const RECT outside = {0, 0, 5, 4};
    EXPECT_EQ(device->StretchRect(source, &outside, dest, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    narrow->Release();
    staging->Release();
    source->Release();
    dest->Release();
}

TEST_F(CopyTest, CopiesRefuseMismatchedSurfaces)
{
    IDirect3DSurface9* staging = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    IDirect3DSurface9* other = Target(8, 8, D3DFMT_R5G6B5);
    EXPECT_EQ(device->UpdateSurface(staging, nullptr, other, nullptr), D3DERR_INVALIDCALL) << "formats differ";
    IDirect3DSurface9* big = Target(16, 8, D3DFMT_A8R8G8B8);
    EXPECT_EQ(device->GetRenderTargetData(big, staging), D3DERR_INVALIDCALL) << "sizes differ";
    IDirect3DSurface9* same = Target(8, 8, D3DFMT_A8R8G8B8);
    // The same staging surface succeeds with a target of its own size, so the refusal before it
    // came from the size alone.
    EXPECT_EQ(device->GetRenderTargetData(same, staging), D3D_OK);
    const POINT at = {4, 4};
    // Eight texels placed at 4 would reach 12 in a surface of 8.
    EXPECT_EQ(device->UpdateSurface(staging, nullptr, same, &at), D3DERR_INVALIDCALL) << "does not fit";
    same->Release();
    big->Release();
    other->Release();
    staging->Release();
}

TEST_F(CopyTest, CompressedSurfacesTakeNoPartInStretchRect)
{
    auto plain = [this](D3DFORMAT format, D3DPOOL pool) {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(8, 8, format, pool, &s, nullptr), D3D_OK);
        return s;
    };
    IDirect3DSurface9* dxt1 = plain(D3DFMT_DXT1, D3DPOOL_DEFAULT);
    IDirect3DSurface9* otherDxt1 = plain(D3DFMT_DXT1, D3DPOOL_DEFAULT);
    IDirect3DSurface9* dxt5 = plain(D3DFMT_DXT5, D3DPOOL_DEFAULT);
    IDirect3DSurface9* argb = plain(D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DSurface9* target = Target(8, 8, D3DFMT_A8R8G8B8);
    // Exactly one DXT1 block, so a refusal can't be blamed on a rectangle that cuts through a
    // block.
    const RECT half = {0, 0, 4, 4};
    const struct {
        const char* name;
        IDirect3DSurface9* source;
        const RECT* sourceRect;
        IDirect3DSurface9* dest;
    } refused[] = {
        {"DXT1 into a render target", dxt1, nullptr, target},
        {"DXT1 into a plain surface", dxt1, nullptr, argb},
        {"DXT1 shrunk into a render target", dxt1, &half, target},
        {"render target into DXT1", target, nullptr, dxt1},
        {"DXT1 into DXT1 of the same size", dxt1, nullptr, otherDxt1},
        {"DXT1 into DXT5", dxt1, nullptr, dxt5},
    };
    for (const auto& c : refused) {
        // Emptied before each call, so an error found afterwards must come from this case.
        test::ClearLogs(device);
        EXPECT_EQ(device->StretchRect(c.source, c.sourceRect, c.dest, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL)
            << c.name;
        EXPECT_FALSE(Errors().empty()) << c.name;
    }
    // A same-size copy of compressed blocks goes through UpdateSurface.
    IDirect3DSurface9* staging = plain(D3DFMT_DXT1, D3DPOOL_SYSTEMMEM);
    // Shows that the DXT1 destination itself is usable and that only StretchRect turns it away.
    EXPECT_EQ(device->UpdateSurface(staging, nullptr, dxt1, nullptr), D3D_OK);
    for (IDirect3DSurface9* s : {dxt1, otherDxt1, dxt5, argb, target, staging}) {
        s->Release();
    }
}

TEST_F(CopyTest, AutoGeneratedLevelsFollowLevelZero)
{
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain: 4, 2 and 1 texels wide, three in all.
    ASSERT_EQ(device->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Only the top left quarter is 200, so in level 1 it fills the first texel alone and
            // the other three are 40.
            static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + x] = uint8_t(x < 2 && y < 2 ? 200 : 40);
        }
    }
    // The smaller levels are checked right after this unlock, with no draw and no explicit request
    // to generate them in between.
    texture->UnlockRect(0);
    auto* core = dynamic_cast<CD3D9TextureBase*>(texture);
    ASSERT_EQ(core->StoredLevels(), 3u);
    // Both references point into the texture's own surfaces and end with it, so the checks must
    // come before the release.
    const CD3D9Surface& level1 = *core->Surfaces()[1];
    const CD3D9Surface& level2 = *core->Surfaces()[2];
    EXPECT_EQ(level1.Bits()[0], 200);
    EXPECT_EQ(level1.Bits()[1], 40);
    EXPECT_EQ(level2.Bits()[0], 80);  // (200 + 40 * 3) / 4
    texture->Release();
}

}  // namespace
}  // namespace d3d9test
