/*
 * Carries out clears, stretched copies and mip generation on the CPU, directly in the surfaces'
 * own memory. Uniform clears and copies without scaling or conversion move raw bytes; the other
 * copies and the mip levels decode to RGBA floats, compute there and encode into the destination's
 * format. Nothing is remembered between calls. Format lookups are used without a null check, so
 * surfaces must have formats the table knows.
 */
#include "platform/d3d9/backends/headless/HeadlessBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9/core/D3D9Codec.h"

namespace platform::d3d9 {

namespace {

// The result is tight, four floats a texel, so texel (x, y) starts at (y * width + x) * 4 whatever
// the surface's pitch.
std::vector<float> DecodeSurface(const CD3D9Surface& surface)
{
    std::vector<float> rgba(size_t(surface.Width()) * surface.Height() * 4);
    DecodeRegion(surface.Format(), surface.Bits(), surface.Pitch(), surface.Width(), surface.Height(), rgba.data());
    return rgba;
}

// Every texel of the rectangle set to the same bytes: the texel written once,
// the first row doubled from itself, the other rows copied from the first.
// Clears cover whole targets several times a frame; a copy per texel cost
// more than the rest of the frame's drawing.
void FillRect(CD3D9Surface& surface, UINT bytes, const RECT& r, const uint8_t* texel)
{
    // Must come first: the first texel is written unconditionally below, and a negative width
    // would become a huge size_t.
    if (r.right <= r.left || r.bottom <= r.top) {
        return;
    }
    uint8_t* first = surface.Bits() + size_t(r.top) * surface.Pitch() + size_t(r.left) * bytes;
    const size_t span = size_t(r.right - r.left) * bytes;
    std::memcpy(first, texel, bytes);
    // With 4-byte texels and a width of 10, the span is 40 bytes and filled goes 4, 8, 16, 32,
    // then the last 8. A copy is never longer than what is already filled, so source and
    // destination don't overlap as memcpy requires.
    for (size_t filled = bytes; filled < span;) {
        const size_t n = std::min(filled, span - filled);
        std::memcpy(first + filled, first, n);
        filled += n;
    }
    for (LONG y = r.top + 1; y < r.bottom; ++y) {
        std::memcpy(first + size_t(y - r.top) * surface.Pitch(), first, span);
    }
}

}  // namespace

// Each level is averaged from the stored one above it, so the levels must be made in ascending
// order. Surfaces lie face by face: with 4 levels, level 1 of face 2 is entry 9 and reads entry 8.
// Level 0 is left alone.
void CHeadlessBackend::GenerateMipLevels(CD3D9TextureBase& texture, UINT face)
{
    const auto& surfaces = texture.Surfaces();
    const UINT levels = texture.StoredLevels();
    for (UINT level = 1; level < levels; ++level) {
        const CD3D9Surface& above = *surfaces[size_t(face) * levels + level - 1];
        CD3D9Surface& below = *surfaces[size_t(face) * levels + level];
        const std::vector<float> source = DecodeSurface(above);
        std::vector<float> box(size_t(below.Width()) * below.Height() * 4);
        // A 2 x 2 box, narrowing to what exists at odd edges.
        for (UINT y = 0; y < below.Height(); ++y) {
            for (UINT x = 0; x < below.Width(); ++x) {
                float sum[4] = {};
                int n = 0;
                // When a side has shrunk to 1, only one row or column exists: a 4 x 1 level
                // averages 2 texels for each result, so the sum is divided by the counted n and
                // not by 4.
                for (UINT sy = 2 * y; sy < std::min(2 * y + 2, above.Height()); ++sy) {
                    for (UINT sx = 2 * x; sx < std::min(2 * x + 2, above.Width()); ++sx) {
                        for (int c = 0; c < 4; ++c) {
                            sum[c] += source[(size_t(sy) * above.Width() + sx) * 4 + c];
                        }
                        ++n;
                    }
                }
                for (int c = 0; c < 4; ++c) {
                    box[(size_t(y) * below.Width() + x) * 4 + c] = sum[c] / float(n);
                }
            }
        }
        EncodeRegion(below.Format(), box.data(), below.Width(), below.Height(), below.Bits(), below.Pitch());
    }
}

// Colour and depth-stencil are cleared independently with the same rectangles. Those are clipped
// to the depth surface but not to the target, so they must already lie inside the target.
void CHeadlessBackend::Clear(const ClearRequest& request)
{
    if (request.flags & D3DCLEAR_TARGET) {
        CD3D9Surface& target = *request.target;
        const FormatInfo* info = FindFormat(target.Format());
        // The colour is packed as A, R, G, B from the top byte down: 0x80FF0000 gives red 1 and
        // alpha 128 / 255, about 0.5.
        const float rgba[4] = {float((request.color >> 16) & 0xFF) / 255.0f, float((request.color >> 8) & 0xFF) / 255.0f,
                               float(request.color & 0xFF) / 255.0f, float(request.color >> 24) / 255.0f};
        // Sixteen bytes hold the widest texel, four 32-bit floats. Encoding once here leaves only
        // byte copies for the rectangles.
        uint8_t texel[16] = {};
        EncodeTexel(target.Format(), rgba, texel);
        for (const RECT& r : request.rects) {
            FillRect(target, info->bytes, r, texel);
        }
    }
    if (!(request.flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
        return;
    }
    CD3D9Surface& depth = *request.depthStencil;
    const FormatInfo* info = FindFormat(depth.Format());
    const bool clearZ = request.flags & D3DCLEAR_ZBUFFER;
    // A stencil request on a format without stencil bits is dropped, which leaves its low bits
    // untouched.
    const bool clearStencil = (request.flags & D3DCLEAR_STENCIL) && info->stencilBits;
    const uint32_t stencilMask = (1u << info->stencilBits) - 1u;
    // Rounds to the nearest step, for z from 0 to 1: 0.5 gives 32768 in 16 bits and 0x800000 in
    // 24. The arithmetic is in double because a float can't hold 16777215 plus a half.
    const uint32_t z16 = uint32_t(std::floor(double(request.z) * 65535.0 + 0.5));
    const uint32_t z24 = uint32_t(std::floor(double(request.z) * 16777215.0 + 0.5)) << 8;
    const uint32_t stencil = request.stencil & stencilMask;
    // Whether every texel of the rectangles ends the same: then a fill.
    const bool whole = info->bytes == 2 ? clearZ : clearZ && clearStencil && stencilMask == 0xFFu;
    // In 4-byte formats depth fills the upper 24 bits and stencil the low ones: z 1 with stencil 3
    // is 0xFFFFFF03, stored low byte first as 03 FF FF FF.
    const uint32_t wholeValue = info->bytes == 2 ? z16 : z24 | stencil;
    const uint8_t wholeTexel[4] = {uint8_t(wholeValue), uint8_t(wholeValue >> 8), uint8_t(wholeValue >> 16),
                                   uint8_t(wholeValue >> 24)};
    // Taken by value, so clipping doesn't alter the request. A rectangle wholly outside becomes
    // empty and writes nothing.
    for (RECT r : request.rects) {
        // The depth surface may be larger than the target, never read past its own edge.
        r.right = std::min<LONG>(r.right, LONG(depth.Width()));
        r.bottom = std::min<LONG>(r.bottom, LONG(depth.Height()));
        if (whole) {
            FillRect(depth, info->bytes, r, wholeTexel);
            continue;
        }
        // A 2-byte format gets here only when depth isn't being cleared. The merge below handles 4
        // bytes a texel and would run into the neighbours.
        if (info->bytes == 2) {
            continue;
        }
        for (LONG y = r.top; y < r.bottom; ++y) {
            uint8_t* row = depth.Bits() + size_t(y) * depth.Pitch();
            for (LONG x = r.left; x < r.right; ++x) {
                uint8_t* p = row + size_t(x) * info->bytes;
                // Read, merged and written back so the part not being cleared survives: 0x12345678
                // becomes 0xFFFFFF78 when only depth is cleared to 1, and 0x12345603 when only an
                // 8-bit stencil is cleared to 3.
                uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
                if (clearZ) {
                    v = (v & 0xFFu) | z24;
                }
                if (clearStencil) {
                    v = (v & ~stencilMask) | stencil;
                }
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v >> 16);
                p[3] = uint8_t(v >> 24);
            }
        }
    }
}

HRESULT CHeadlessBackend::StretchRect(CD3D9Surface& source, const RECT& sr, CD3D9Surface& dest, const RECT& dr,
                                      D3DTEXTUREFILTERTYPE filter)
{
    const LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const LONG dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // Tested before the format checks, so block and depth formats are accepted when nothing needs
    // scaling or converting. The filter has no effect here.
    if (source.Format() == dest.Format() && sw == dw && sh == dh) {
        CopySurfaceRows(source, sr, dest, POINT{dr.left, dr.top});
        return S_OK;
    }
    const FormatInfo* destInfo = FindFormat(dest.Format());
    // Refused before anything is written, so the destination is unchanged. A block-compressed
    // source is allowed, since it is only decoded.
    if (destInfo->block || destInfo->depth || FindFormat(source.Format())->depth) {
        return E_NOTIMPL;
    }
    // The whole source is decoded, not just its rectangle, so at() takes surface coordinates and
    // the rectangle's origin must be added by its callers.
    const std::vector<float> texels = DecodeSurface(source);
    auto at = [&](LONG x, LONG y) { return &texels[(size_t(y) * source.Width() + size_t(x)) * 4]; };
    std::vector<float> out(size_t(dw) * dh * 4);
    const double scaleX = double(sw) / dw, scaleY = double(sh) / dh;
    for (LONG y = 0; y < dh; ++y) {
        for (LONG x = 0; x < dw; ++x) {
            float* o = &out[(size_t(y) * dw + x) * 4];
            if (filter == D3DTEXF_LINEAR) {
                // Texel centres: the destination centre mapped back, less half a texel.
                const double u = (x + 0.5) * scaleX - 0.5, v = (y + 0.5) * scaleY - 0.5;
                // Floor, not a cast, because u can be negative: stretching 2 texels to 4, x 0
                // gives u -0.25, so x0 is -1 and fx 0.75. Both neighbours then clamp to texel 0,
                // which keeps its pure colour at the edge.
                const LONG x0 = LONG(std::floor(u)), y0 = LONG(std::floor(v));
                const float fx = float(u - x0), fy = float(v - y0);
                // Clamps to the source rectangle, not the surface, so texels just outside it don't
                // bleed into the result.
                auto clampX = [&](LONG c) { return sr.left + std::clamp<LONG>(c, 0, sw - 1); };
                auto clampY = [&](LONG c) { return sr.top + std::clamp<LONG>(c, 0, sh - 1); };
                const float* a = at(clampX(x0), clampY(y0));
                const float* b = at(clampX(x0 + 1), clampY(y0));
                const float* c = at(clampX(x0), clampY(y0 + 1));
                const float* d = at(clampX(x0 + 1), clampY(y0 + 1));
                for (int k = 0; k < 4; ++k) {
                    const float top = a[k] + (b[k] - a[k]) * fx;
                    const float bottom = c[k] + (d[k] - c[k]) * fx;
                    o[k] = top + (bottom - top) * fy;
                }
            } else {
                // The texel that holds the destination centre.
                const LONG sx = std::min<LONG>(LONG((x + 0.5) * scaleX), sw - 1);
                // Shrinking 4 rows to 2 picks rows 1 and 3. The minimum keeps a product rounded up
                // to sh from reaching past the last row.
                const LONG sy = std::min<LONG>(LONG((y + 0.5) * scaleY), sh - 1);
                std::memcpy(o, at(sr.left + sx, sr.top + sy), 4 * sizeof(float));
            }
        }
    }
    // Encoding starts at the destination rectangle's corner and keeps the surface's pitch, so
    // texels around the rectangle stay as they were.
    uint8_t* target = dest.Bits() + size_t(dr.top) * dest.Pitch() + size_t(dr.left) * destInfo->bytes;
    return EncodeRegion(dest.Format(), out.data(), UINT(dw), UINT(dh), target, dest.Pitch());
}

void CHeadlessBackend::UpdateSurface(CD3D9Surface&, const RECT&, CD3D9Surface&, const POINT&)
{
    // The device has copied the rows already.
}

// Copies the full source without scaling or conversion, so the destination must have the same
// format and be at least as large.
void CHeadlessBackend::GetRenderTargetData(CD3D9Surface& source, CD3D9Surface& dest)
{
    CopySurfaceRows(source, RECT{0, 0, LONG(source.Width()), LONG(source.Height())}, dest, POINT{0, 0});
}

}  // namespace platform::d3d9
