/*
 * Gathers screen-space quads, glyphs and lines over a frame, then draws them layer by layer in one
 * pass. The Add methods find or open a batch, lock the matching stream on first use and write
 * packed vertices straight into it, with the display's origin and alpha already applied. Render
 * unlocks the streams, sorts the batches, draws the layers from lowest to highest and finishes
 * through EndFrame, which resets the lists, flips to the other buffer and opens the next frame.
 * Batches hold vertex positions in the streams, so lists and streams must be reset together. The
 * free functions at the top set device state through the render-state cache, which has to agree
 * with what the device really has bound.
 */
#include "ui/UIDisplay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "display/DspBuffer.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "ShdFamilies.h"
#include "ui/UIVertices.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Render-state cache presets and codes.
constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kBlendAlpha = 5;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kDepthNoWriteAlways = 6;
// The cache's colour masks (8 red, 4 green, 2 blue, 1 alpha): the device
// gets 7 (RGB) and 15 (RGBA).
constexpr uint32_t kMaskRGB = 14;
constexpr uint32_t kMaskRGBA = 15;
constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kFilterPoint = 1;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kTriangleList = 0;
constexpr uint32_t kLineList = 2;
constexpr uint32_t kPointList = 3;

// Wraps modulo 256 rather than clamping: layer 250 with offset 10 becomes 4, and layer 0 with
// offset -1 becomes 255.
uint8_t LayerOf(uint8_t layer, int32_t offset)
{
    return uint8_t(uint32_t(layer) + uint32_t(offset));
}

int32_t TextureId(const CDspTexture* texture)
{
    return texture ? texture->GetId() : 0;
}

// Orders by layer, then texture id, then blend. Layer 2, id 3, blend 1 gives 0x0200000000000301.
// The id passes through uint32_t so that a negative one cannot sign-extend into the layer bits.
uint64_t SortKey(const SUIQuadBatch& batch)
{
    return uint64_t(batch.layer) << 56 | uint64_t(uint32_t(TextureId(batch.texture))) << 8 | batch.blend;
}

// Adds in unsigned arithmetic, so overflow wraps at 16 bits instead of being undefined: 32767 + 1
// gives -32768.
int16_t Add16(int16_t a, int32_t b)
{
    return int16_t(uint16_t(uint32_t(uint16_t(a)) + uint32_t(b)));
}

// A glyph vertex: position, colour, channel mask, texels (16 bytes).
constexpr uint32_t kGlyphVertexBytes = 16;

// The SSE2 writer below stores the same byte layout, so a change to these offsets has to be made
// in both.
void PutGlyphVertex(uint8_t* at, int16_t x, int16_t y, uint32_t colour, uint32_t mask, int16_t u, int16_t v)
{
    UIPutInt16(at, x);
    UIPutInt16(at + 2, y);
    UIPutUInt32(at + 4, colour);
    UIPutUInt32(at + 8, mask);
    UIPutInt16(at + 12, u);
    UIPutInt16(at + 14, v);
}

// Top-left, top-right, bottom-left, bottom-right; the origin moves the
// screen box, the corners' colours are final.
void WriteGlyphQuad(uint8_t* at, const SUIGlyphQuad& quad, const uint32_t corners[4], int16_t originX,
                    int16_t originY)
{
    const int16_t left = Add16(quad.screen.left, originX), right = Add16(quad.screen.right, originX);
    const int16_t top = Add16(quad.screen.top, originY), bottom = Add16(quad.screen.bottom, originY);
    const SUIRect& t = quad.textureRect;
    const uint32_t mask = quad.channelMask;
    PutGlyphVertex(at, left, top, corners[0], mask, t.left, t.top);
    PutGlyphVertex(at + kGlyphVertexBytes, right, top, corners[1], mask, t.right, t.top);
    PutGlyphVertex(at + 2 * kGlyphVertexBytes, left, bottom, corners[2], mask, t.left, t.bottom);
    PutGlyphVertex(at + 3 * kGlyphVertexBytes, right, bottom, corners[3], mask, t.right, t.bottom);
}

#if defined(__SSE2__)
// The same four vertices built in registers, on little-endian x86 where the
// stream's byte order is the host's: 16-bit lanes wrap as Add16 does.
[[gnu::always_inline]] inline void WriteGlyphQuadSSE2(uint8_t* at, const SUIGlyphQuad& quad, __m128i corners,
                                                      __m128i origin)
{
    // Each rectangle is loaded as one 64-bit value whose lanes 0 to 3 are left, top, right,
    // bottom. Copying with memcpy avoids any alignment or aliasing demand on the source.
    uint64_t screenBits, textureBits;
    std::memcpy(&screenBits, &quad.screen, 8);
    std::memcpy(&textureBits, &quad.textureRect, 8);
    // (left, top, right, bottom) -> (left, top), (right, top), (left, bottom), (right, bottom).
    const __m128i screen = _mm_cvtsi64_si128(int64_t(screenBits));
    const __m128i texels = _mm_cvtsi64_si128(int64_t(textureBits));
    // The first shuffle takes lanes 0, 1, 2, 1 and the second lanes 0, 3, 2, 3, which yields the
    // four corners as x, y pairs. The origin register repeats the same x, y pairing, so one
    // addition moves all of them.
    const __m128i positions =
        _mm_add_epi16(_mm_unpacklo_epi64(_mm_shufflelo_epi16(screen, _MM_SHUFFLE(1, 2, 1, 0)),
                                         _mm_shufflelo_epi16(screen, _MM_SHUFFLE(3, 2, 3, 0))),
                      origin);
    const __m128i uvs = _mm_unpacklo_epi64(_mm_shufflelo_epi16(texels, _MM_SHUFFLE(1, 2, 1, 0)),
                                           _mm_shufflelo_epi16(texels, _MM_SHUFFLE(3, 2, 3, 0)));
    const __m128i mask = _mm_set1_epi32(int32_t(quad.channelMask));
    const __m128i front = _mm_unpacklo_epi32(positions, corners);  // p0 c0 p1 c1
    const __m128i back = _mm_unpacklo_epi32(mask, uvs);            // m t0 m t1
    const __m128i frontHigh = _mm_unpackhi_epi32(positions, corners);
    const __m128i backHigh = _mm_unpackhi_epi32(mask, uvs);
    // Joining the low halves gives p0 c0 m t0, one complete 16-byte vertex. The high halves give
    // the second vertex, and the other two registers the third and fourth. The unaligned store
    // accepts any address in the buffer.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi64(front, back));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi64(front, back));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), _mm_unpacklo_epi64(frontHigh, backHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48), _mm_unpackhi_epi64(frontHigh, backHigh));
}
#endif

// Whole quads in a row.
void WriteGlyphQuads(uint8_t* at, const SUIGlyphQuad* quads, uint32_t count, const uint32_t corners[4],
                     int16_t originX, int16_t originY)
{
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        // The 8-byte loads depend on this exact field order and size; reordering SUIRect must stop
        // the build rather than swap corners.
        static_assert(sizeof(SUIRect) == 8 && offsetof(SUIRect, top) == 2 && offsetof(SUIRect, right) == 4 &&
                      offsetof(SUIRect, bottom) == 6);
        const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(corners));
        // Packs x into the low half and y into the high half. Going through uint16_t keeps a
        // negative x out of y: origin (-1, 2) becomes 0x0002FFFF.
        const __m128i origin = _mm_set1_epi32(int32_t(uint32_t(uint16_t(originX)) | uint32_t(uint16_t(originY)) << 16));
        for (uint32_t q = 0; q < count; ++q) {
            WriteGlyphQuadSSE2(at + q * 4 * kGlyphVertexBytes, quads[q], colours, origin);
        }
        return;
    }
#endif
    for (uint32_t q = 0; q < count; ++q) {
        WriteGlyphQuad(at + q * 4 * kGlyphVertexBytes, quads[q], corners, originX, originY);
    }
}

IDirect3DDevice9* Device()
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    return cache ? cache->device : nullptr;
}

// Texel coordinates arrive as normalised shorts: the factor back to the
// texture's 0..1 range.
void SetTexelScale(const CDspTexture& texture)
{
    // A coordinate arrives divided by 32767, so texel 128 of a texture 256 wide comes out as 128 /
    // 32767 * 32767.5 / 256, about 0.5.
    const float scale[4] = {32767.5f / float(texture.GetWidth()), 32767.5f / float(texture.GetHeight()), 0.0f,
                            0.0f};
    // Register 1 holds the texel scale, while register 0 carries the position transform.
    UISetVertexConstant(1, scale);
}

}  // namespace

// ---------------------------------------------------------------------------

CUIDisplayElement::CUIDisplayElement(CUIDisplay& owner) : display(&owner)
{
    // The derived object is not built yet at this point. That is fine because AddElement only
    // stores the pointer and calls nothing on it.
    owner.AddElement(this);
}

// The pointer is null when the display was destroyed first, since its destructor clears it in the
// elements still registered. Either side may therefore go first.
CUIDisplayElement::~CUIDisplayElement()
{
    if (display) {
        display->RemoveElement(this);
    }
}

void UISetQuadBlend(bool blended)
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    if (!cache) {
        return;
    }
    // Blended quads leave the target's alpha channel untouched; opaque ones overwrite it.
    cache->SetColorWriteMask(blended ? kMaskRGB : kMaskRGBA);
    cache->SetBlendMode(blended ? kBlendAlpha : kBlendOff, 0, 0.0f);
}

void UIBindQuadTexture(int32_t sampler, CDspTexture* texture)
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    // The sign is tested before the cast, because a negative sampler index would otherwise turn
    // into a huge unsigned one.
    if (!cache || sampler < 0 || uint32_t(sampler) >= CDspRenderStateCacheDX9::kSamplers) {
        return;
    }
    cache->SetSamplerFilter(uint32_t(sampler), kFilterLinear);
    cache->SetSamplerAddress(uint32_t(sampler), kAddressClamp);
    UIBindTexture(uint32_t(sampler), texture);
}

// Returns early when the cache already names this texture. Whoever changes a sampler directly on
// the device must therefore update the cache entry too, as EndFrame does, or a later bind is
// skipped.
void UIBindTexture(uint32_t sampler, CDspTexture* texture)
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    if (!cache || sampler >= CDspRenderStateCacheDX9::kSamplers || cache->textures[sampler] == texture) {
        return;
    }
    cache->SetTexture(sampler, texture);
    CDspTextures* textures = DspTextures();
    if (textures && texture) {
        textures->BindToSampler(sampler, texture->GetId());
    } else if (cache->device) {
        cache->device->SetTexture(sampler, nullptr);
    }
}

// Constants are not cached, so each call reaches the device; without a device the call does
// nothing.
void UISetVertexConstant(uint32_t reg, const float value[4])
{
    if (IDirect3DDevice9* device = Device()) {
        device->SetVertexShaderConstantF(reg, value, 1);
    }
}

// ---------------------------------------------------------------------------

CUIDisplay::CUIDisplay(uint16_t glyphCapacity, uint16_t quadCapacity, uint16_t lineCapacity,
                       uint16_t pointCapacity)
{
    // Quads and glyphs share one index buffer, so it is sized for the larger of the two
    // capacities. With the cap, the highest vertex index is 4 * 10921 + 3 = 43687, which fits in
    // 16 bits.
    const uint32_t n = std::min<uint32_t>(std::max(glyphCapacity, quadCapacity), kMaxQuads);
    // Stream sizes count vertices: four for a quad or glyph, two for a line.
    quads_.Create<CUITextureVertices>(4 * std::min<uint32_t>(quadCapacity, n));
    glyphs_.Create<CUIFontVertices>(4 * std::min<uint32_t>(glyphCapacity, n));
    lines_.Create<CUILineVertices>(2u * lineCapacity);
    points_.Create<CUILineVertices>(2u * pointCapacity);
    quadVS_ = std::make_unique<CShdVS_TextureQuad_Standard>();
    flatVS_ = std::make_unique<CShdVS_TextureQuad_MonoColor>();
    quadPS_ = std::make_unique<CShdPS_TextureQuad_Standard>();
    flatPS_ = std::make_unique<CShdPS_TextureQuad_MonoColor>();
    fontVS_ = std::make_unique<CShdVS_Font>();
    fontPS_ = std::make_unique<CShdPS_Font>();
    lineVS_ = std::make_unique<CShdVS_Line>();
    linePS_ = std::make_unique<CShdPS_Line>();
    indices_ = std::make_unique<CDspStdIndices>(6 * n);
    if (auto* data = static_cast<uint16_t*>(indices_->Lock())) {
        for (uint32_t k = 0; k < n; ++k) {
            // Quad 1 starts at vertex 4 and gets the indices 4, 5, 6 and 5, 7, 6. These are the
            // triangles top-left, top-right, bottom-left and top-right, bottom-right, bottom-left,
            // so every quad writer must keep that corner order.
            const uint16_t b = uint16_t(4 * k);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3),
                                      uint16_t(b + 2)};
            std::copy(std::begin(quad), std::end(quad), data + 6 * k);
        }
        indices_->Unlock();
    }
}

CUIDisplay::~CUIDisplay()
{
    // Elements outlive nothing of ours: they only stop being told.
    for (CUIDisplayElement* element : elements_) {
        element->display = nullptr;
    }
}

// Runs when vertices are written, so a change of alpha affects later primitives and not those
// already in the stream.
uint32_t CUIDisplay::ScaleAlphaByte(uint32_t colour) const
{
    // The common full alpha leaves every byte as it is.
    return alpha == 1.0f ? colour : UIColorScaleAlpha(colour, alpha);
}

// Locking waits for the first batch, so a stream that gets no primitives in a frame is not locked
// here. Raising the highest layer here makes Render's loop reach the new batch.
uint32_t CUIDisplay::StartBatch(CUIVertexStream& stream, uint8_t layer)
{
    if (!stream.IsLocked(bufferIndex_)) {
        stream.Lock(bufferIndex_);
    }
    highestLayer_ = std::max(highestLayer_, layer);
    return stream.Count();
}

// The reference points into the vector and holds only until the next batch is appended to the same
// list.
SUIQuadBatch& CUIDisplay::AppendBatch(std::vector<SUIQuadBatch>& batches, CUIVertexStream& stream,
                                      CDspTexture* texture, uint8_t blend, uint8_t layer)
{
    SUIQuadBatch batch;
    batch.texture = texture;
    batch.blend = blend;
    batch.layer = layer;
    batch.first = StartBatch(stream, layer);
    batches.push_back(batch);
    return batches.back();
}

SUIQuadBatch* CUIDisplay::QuadBatch(CDspTexture* texture, bool blend, uint8_t layer)
{
    if (!quads_.HasBuffer(bufferIndex_)) {
        return nullptr;
    }
    const uint8_t flag = blend ? 1 : 0;
    // Only the last batch can be extended, because a batch must be one unbroken run of vertices.
    // Quads with textures A, B, A therefore make three batches, and sorting later does not merge
    // the two of A.
    if (!quadBatches_.empty()) {
        SUIQuadBatch& last = quadBatches_.back();
        if (last.texture == texture && last.blend == flag && last.layer == layer) {
            return &last;
        }
    }
    return &AppendBatch(quadBatches_, quads_, texture, flag, layer);
}

void CUIDisplay::WriteQuad(SUIQuadBatch& batch, const SQuadVertex vertices[4], SUIPoint offset)
{
    if (!quads_.IsWriting()) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        uint8_t* at = quads_.Next();
        // Without a slot the remaining corners are dropped. The count rises vertex by vertex, so
        // it covers just those written.
        if (!at) {
            return;
        }
        const SQuadVertex& v = vertices[k];
        // Offset and origin are summed in 32 bits first, so the result wraps at most once, when it
        // is narrowed.
        UIPutInt16(at, Add16(v.x, int32_t(offset.x) + originX));
        UIPutInt16(at + 2, Add16(v.y, int32_t(offset.y) + originY));
        UIPutUInt32(at + 4, ScaleAlphaByte(v.colour));
        UIPutInt16(at + 8, v.u);
        UIPutInt16(at + 10, v.v);
        ++batch.count;
    }
}

void CUIDisplay::AddQuad(const SUIRect& screen, CDspTexture* texture, const SUIRect& textureRect,
                         const SUIColorRecord& colour, bool blend, int32_t layerOffset, SUIPoint offset)
{
    // The differences are computed as int, so a box from -30000 to 30000 correctly measures 60000.
    // Empty or inverted boxes leave before a batch is looked up, so they open none.
    if (!accepting_ || screen.right - screen.left <= 0 || screen.bottom - screen.top <= 0) {
        return;
    }
    SUIQuadBatch* batch = QuadBatch(texture, blend, LayerOf(layer_, layerOffset));
    if (!batch) {
        return;
    }
    uint32_t corners[4];
    colour.Corners(corners);
    const SQuadVertex vertices[4] = {
        {screen.left, screen.top, corners[0], textureRect.left, textureRect.top},
        {screen.right, screen.top, corners[1], textureRect.right, textureRect.top},
        {screen.left, screen.bottom, corners[2], textureRect.left, textureRect.bottom},
        {screen.right, screen.bottom, corners[3], textureRect.right, textureRect.bottom},
    };
    WriteQuad(*batch, vertices, offset);
}

void CUIDisplay::AddUniformQuad(const SUIRect& screen, CDspTexture* texture, const SUIRect& textureRect,
                                uint32_t colour, bool blend, int32_t layerOffset, SUIPoint offset)
{
    AddQuad(screen, texture, textureRect, SUIColorRecord(colour), blend, layerOffset, offset);
}

void CUIDisplay::AddCornerQuad(const SUIPoint corners[4], const uint32_t colours[4], int32_t layerOffset)
{
    if (!accepting_) {
        return;
    }
    // A null texture leads DrawLayer to the flat shaders, so the texel coordinates below can be
    // zero. The corners are taken as given, without a size test; origin and alpha are still
    // applied by WriteQuad.
    SUIQuadBatch* batch = QuadBatch(nullptr, true, LayerOf(layer_, layerOffset));
    if (!batch) {
        return;
    }
    SQuadVertex vertices[4];
    for (int k = 0; k < 4; ++k) {
        vertices[k] = {corners[k].x, corners[k].y, colours[k], 0, 0};
    }
    WriteQuad(*batch, vertices, {});
}

void CUIDisplay::AddRotatedQuad(const SUIRect& screen, CDspTexture* texture, const SUIRect& textureRect,
                                const SUIColorRecord& colour, float angle, int32_t layerOffset, SUIPoint offset)
{
    if (!accepting_) {
        return;
    }
    SUIQuadBatch* batch = QuadBatch(texture, true, LayerOf(layer_, layerOffset));
    if (!batch) {
        return;
    }
    // The offset goes in before the rotation, so the box turns about its moved centre, and
    // WriteQuad then gets an empty offset.
    const int32_t left = Add16(screen.left, offset.x), right = Add16(screen.right, offset.x);
    const int32_t top = Add16(screen.top, offset.y), bottom = Add16(screen.bottom, offset.y);
    const int32_t cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float hw = float(right - left) * 0.5f, hh = float(bottom - top) * 0.5f;
    const float c = std::cos(angle), s = std::sin(angle);
    // Same corner order as an upright quad. Each corner keeps its own colour and texel while its
    // position turns, so the picture rotates with the box.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    uint32_t corners[4];
    colour.Corners(corners);
    const int16_t us[4] = {textureRect.left, textureRect.right, textureRect.left, textureRect.right};
    const int16_t vs[4] = {textureRect.top, textureRect.top, textureRect.bottom, textureRect.bottom};
    SQuadVertex vertices[4];
    for (int k = 0; k < 4; ++k) {
        const float x = signs[k][0] * hw, y = signs[k][1] * hh;
        // With y pointing down, a positive angle turns counter-clockwise on screen: for a 10 x 4
        // box, a quarter turn moves the top-left offset (-5, -2) to about (-2, 5).
        const float rx = x * c + y * s, ry = -x * s + y * c;
        // Truncated toward zero; a NaN angle leaves the corner at the centre.
        const int32_t tx = std::isfinite(rx) ? int32_t(std::trunc(std::clamp(rx, -65536.0f, 65536.0f))) : 0;
        // Converting an out-of-range float to int is undefined, hence the checks first. Half sides
        // are at most 32767.5, so a finite turn stays below 46341, inside the clamp.
        const int32_t ty = std::isfinite(ry) ? int32_t(std::trunc(std::clamp(ry, -65536.0f, 65536.0f))) : 0;
        vertices[k] = {Add16(int16_t(cx), tx), Add16(int16_t(cy), ty), corners[k], us[k], vs[k]};
    }
    WriteQuad(*batch, vertices, {});
}

void CUIDisplay::AddGlyphQuad(CDspTexture* texture, const SUIRect& screen, const SUIRect& textureRect,
                              const SUIColorRecord& colour, uint32_t channelMask, int32_t layerOffset)
{
    const SUIGlyphQuad quad{screen, textureRect, channelMask};
    AddGlyphQuads(texture, &quad, 1, colour, layerOffset);
}

void CUIDisplay::AddGlyphQuads(CDspTexture* texture, const SUIGlyphQuad* quads, size_t count,
                               const SUIColorRecord& colour, int32_t layerOffset)
{
    if (!accepting_ || count == 0 || !glyphs_.HasBuffer(bufferIndex_)) {
        return;
    }
    const uint8_t layer = LayerOf(layer_, layerOffset);
    SUIQuadBatch* batch = nullptr;
    if (!fontBatches_.empty()) {
        SUIQuadBatch& last = fontBatches_.back();
        // Compares texture ids rather than pointers, so two objects with the same id share a
        // batch. Blend needs no test because font batches are all opened with the same value.
        if (TextureId(last.texture) == TextureId(texture) && last.layer == layer) {
            batch = &last;
        }
    }
    if (!batch) {
        batch = &AppendBatch(fontBatches_, glyphs_, texture, 1, layer);
    }
    // A batch just opened may stay at zero vertices here; DrawLayer skips the draw for such
    // batches.
    if (!glyphs_.IsWriting()) {
        return;
    }
    uint32_t corners[4];
    colour.Corners(corners);
    for (uint32_t& corner : corners) {
        corner = ScaleAlphaByte(corner);
    }
    // Vertices past the capacity are dropped, as one by one.
    const uint32_t wanted = uint32_t(std::min<size_t>(count, glyphs_.Capacity())) * 4;
    uint32_t granted = 0;
    // The request counts vertices and is limited before the multiplication by four, so a huge
    // count cannot overflow it. Reserve may grant less than was asked.
    uint8_t* at = glyphs_.Reserve(wanted, granted);
    if (!at) {
        return;
    }
    batch->count += granted;
    const uint32_t whole = granted / 4;
    WriteGlyphQuads(at, quads, whole, corners, originX, originY);
    // Handles a quad cut off by the end of the stream. With 10 vertices granted, two quads are
    // written whole; the third is built in a local buffer and its first two vertices, 32 bytes,
    // are copied to offset 128. Writing it in place would run past the granted range.
    if (const uint32_t rest = granted % 4) {
        uint8_t last[4 * kGlyphVertexBytes];
        WriteGlyphQuad(last, quads[whole], corners, originX, originY);
        std::memcpy(at + whole * 4 * kGlyphVertexBytes, last, rest * kGlyphVertexBytes);
    }
}

void CUIDisplay::AddLine(int32_t layerOffset, const SUILineVertex vertices[2], SUIPoint offset)
{
    if (!accepting_ || !lines_.HasBuffer(bufferIndex_)) {
        return;
    }
    const uint8_t layer = LayerOf(layer_, layerOffset);
    // Lines have no texture or blend choice, so the layer alone decides whether the last batch can
    // grow.
    if (lineBatches_.empty() || lineBatches_.back().layer != layer) {
        SUILineBatch batch;
        batch.layer = layer;
        batch.first = StartBatch(lines_, layer);
        lineBatches_.push_back(batch);
    }
    SUILineBatch& batch = lineBatches_.back();
    for (int k = 0; k < 2 && lines_.IsWriting(); ++k) {
        uint8_t* at = lines_.Next();
        if (!at) {
            return;
        }
        UIPutInt16(at, Add16(vertices[k].position.x, int32_t(offset.x) + originX));
        UIPutInt16(at + 2, Add16(vertices[k].position.y, int32_t(offset.y) + originY));
        UIPutUInt32(at + 4, ScaleAlphaByte(vertices[k].colour));
        ++batch.count;
    }
}

void CUIDisplay::SetLayer(uint8_t layer)
{
    layer_ = layer;
    for (CUIDisplayElement* element : elements_) {
        element->layer = layer;
    }
}

// Drops whatever was collected and not drawn. EndFrame calls it as well, so primitives are
// accepted again as soon as Render returns.
void CUIDisplay::BeginFrame()
{
    quadBatches_.clear();
    fontBatches_.clear();
    lineBatches_.clear();
    for (CUIVertexStream* stream : {&quads_, &glyphs_, &lines_, &points_}) {
        stream->Reset();
    }
    for (CUIDisplayElement* element : elements_) {
        element->BeginFrame();
    }
    accepting_ = 1;
}

// Keeps the batch lists and vertex counts despite the name: Render calls this first and then sorts
// and draws from them.
void CUIDisplay::ClearBatches()
{
    accepting_ = 0;
    for (CUIVertexStream* stream : {&quads_, &glyphs_, &lines_, &points_}) {
        stream->Unlock(bufferIndex_);
    }
    for (CUIDisplayElement* element : elements_) {
        element->ClearBatches();
    }
}

void CUIDisplay::AddElement(CUIDisplayElement* element)
{
    // Null and repeated registrations are ignored; a duplicate would be drawn twice. The order of
    // registration is also the drawing order of elements within a layer.
    if (element && std::find(elements_.begin(), elements_.end(), element) == elements_.end()) {
        elements_.push_back(element);
    }
}

void CUIDisplay::RemoveElement(CUIDisplayElement* element)
{
    const auto found = std::find(elements_.begin(), elements_.end(), element);
    if (found != elements_.end()) {
        elements_.erase(found);
    }
}

void CUIDisplay::Render(float width, float height)
{
    CDspMain* display = DspEngine().display;
    CDspRenderStateCacheDX9* states = DspEngine().renderStateCache;
    CDspBuffer* buffers = DspBufferManager();
    // Bound once for the frame, since the quad and glyph batches all draw with the same index
    // pattern.
    if (buffers && indices_->BufferId() >= 0) {
        buffers->SetIndices(indices_->BufferId());
    }
    // Scale in x and y, then offset in x and y, for positions read as shorts over 32767. At width
    // 800, pixel 400 maps to about 1 - 1 - 1/800. The extra 1/width and 1/height are half a pixel,
    // which lines texels up with pixel centres under Direct3D 9. Width and height must not be
    // zero.
    const float position[4] = {65535.0f * scaleX / width, -65535.0f * scaleY / height, -1.0f - 1.0f / width,
                               1.0f + 1.0f / height};
    // Lines sample no texture, so they go without the half-pixel shift.
    const float lineTransform[4] = {65535.0f * scaleX / width, -65535.0f * scaleY / height, -1.0f, 1.0f};
    // Maps 0..1 across the screen to clip space with y flipped; it is passed on to the display
    // elements.
    const float normalized[4] = {2.0f * scaleX, -2.0f * scaleY, -1.0f, 1.0f};
    if (states) {
        states->SetCullMode(kCullNone);
        states->SetColorWriteMask(kMaskRGB);
        states->SetDepthMode(kDepthNoWriteAlways);
    }
    // The vertex buffers have to be unlocked before any draw reads them, and nothing may be added
    // while the lists are sorted and walked.
    ClearBatches();

    uint8_t used[256] = {};
    for (CUIDisplayElement* element : elements_) {
        // An element may use layers above those of the display's own batches, so its highest layer
        // extends the loop below.
        highestLayer_ = std::max(highestLayer_, element->MarkLayers(used));
    }
    auto byKey = [](const SUIQuadBatch& a, const SUIQuadBatch& b) { return SortKey(a) < SortKey(b); };
    // Within a layer, batches are drawn by texture id and then blend, not in the order they were
    // added. Overlapping quads with different textures need separate layers to stack in a fixed
    // order.
    std::sort(quadBatches_.begin(), quadBatches_.end(), byKey);
    std::sort(fontBatches_.begin(), fontBatches_.end(), byKey);
    std::sort(lineBatches_.begin(), lineBatches_.end(),
              [](const SUILineBatch& a, const SUILineBatch& b) { return a.layer < b.layer; });
    // Each batch's layer must be marked, since the cursors in DrawLayer advance only on a matching
    // layer. A layer left out would stop its list there and hide the batches behind it.
    for (const SUIQuadBatch& b : quadBatches_) {
        used[b.layer] = 1;
    }
    for (const SUIQuadBatch& b : fontBatches_) {
        used[b.layer] = 1;
    }
    for (const SUILineBatch& b : lineBatches_) {
        used[b.layer] = 1;
    }
    // Decides how glyphs are filtered. The sign is ignored, so a mirrored scale of -1 counts as
    // one; 1.0005 passes as well, while 0.9999 does not.
    const bool scaleIsOne = std::fabs(scaleX) >= 0.99999f && std::fabs(scaleX) <= 1.001f &&
                            std::fabs(scaleY) >= 0.99999f && std::fabs(scaleY) <= 1.001f;

    // When suspended, the frame is still ended below, so its primitives are discarded rather than
    // kept for later.
    if (!suspended && display && states) {
        size_t cursors[3] = {0, 0, 0};
        // The counter is wider than a layer on purpose: with a highest layer of 255, a uint8_t
        // would wrap to 0 and the loop would never end.
        for (uint32_t l = 0; l <= highestLayer_; ++l) {
            if (used[l]) {
                DrawLayer(uint8_t(l), position, lineTransform, normalized, cursors, scaleIsOne);
            }
        }
        // Points come after all layers. Their stream has the same vertex type as the lines, so it
        // can use the line declaration and shaders.
        if (points_.Count() > 0 && points_.HasBuffer(bufferIndex_)) {
            display->SetVertexDeclaration(lines_.Declaration());
            lineVS_->SelectVariant(0);
            UISetVertexConstant(0, lineTransform);
            linePS_->Select(0, nullptr);
            points_.Bind(bufferIndex_, 0);
            display->Draw(points_.Count(), 0, kPointList);
        }
    }
    EndFrame();
}

void CUIDisplay::DrawLayer(uint8_t layer, const float position[4], const float lineTransform[4],
                           const float normalized[4], size_t cursors[3], bool scaleIsOne)
{
    CDspMain* display = DspEngine().display;
    CDspRenderStateCacheDX9* states = DspEngine().renderStateCache;
    // Within one layer the elements come first, then quads, glyphs and lines, so text covers the
    // quads of its own layer. Elements may change device state, which is why each list sets up its
    // own again at its first batch in the layer.
    for (CUIDisplayElement* element : elements_) {
        element->Render(layer, position, normalized);
    }

    // Batches are sorted by layer, so each list is walked once over the frame.
    size_t& q = cursors[0];
    for (bool first = true; q < quadBatches_.size() && quadBatches_[q].layer == layer; ++q, first = false) {
        const SUIQuadBatch& batch = quadBatches_[q];
        if (first) {
            display->SetVertexDeclaration(quads_.Declaration());
        }
        UISetQuadBlend(batch.blend != 0);
        // The stream is bound at the batch's first vertex, because the shared indices start from
        // 0: for a batch starting at vertex 40, index 0 reads vertex 40.
        quads_.Bind(bufferIndex_, batch.first);
        if (batch.texture) {
            quadPS_->Select(0, nullptr);
            quadVS_->SelectVariant(0);
            UISetVertexConstant(0, position);
            UIBindQuadTexture(quadPS_->GetEntry(CShdPS_TextureQuad_Standard::kDiffuse), batch.texture);
            // Set for each batch, as the scale depends on the size of its texture.
            SetTexelScale(*batch.texture);
        } else {
            flatVS_->SelectVariant(0);
            UISetVertexConstant(0, position);
            flatPS_->Select(0, nullptr);
        }
        if (batch.count > 0) {
            // Four vertices make two triangles, so the triangle count is half the vertex count: 12
            // vertices are three quads, or 6 triangles.
            display->DrawIndexed(batch.count, batch.count / 2, 0, 0, 0, kTriangleList);
        }
    }

    if (!fontBatches_.empty()) {
        fontPS_->Select(0, nullptr);
        const int32_t sampler = fontPS_->GetEntry(CShdPS_Font::kGlyphs);
        size_t& f = cursors[1];
        for (bool first = true; f < fontBatches_.size() && fontBatches_[f].layer == layer; ++f, first = false) {
            const SUIQuadBatch& batch = fontBatches_[f];
            if (first) {
                states->SetColorWriteMask(kMaskRGB);
                states->SetBlendMode(kBlendAlpha, 1, 0.0f);
                display->SetVertexDeclaration(glyphs_.Declaration());
                fontVS_->SelectVariant(0);
                UISetVertexConstant(0, position);
                // A negative entry means there is no sampler to set, and the cast to unsigned must
                // not see it.
                if (sampler >= 0) {
                    // At a scale of one a glyph texel falls on one pixel, so point sampling keeps
                    // the text sharp; other scales need interpolation.
                    states->SetSamplerFilter(uint32_t(sampler), scaleIsOne ? kFilterPoint : kFilterLinear);
                    states->SetSamplerAddress(uint32_t(sampler), kAddressClamp);
                }
            }
            glyphs_.Bind(bufferIndex_, batch.first);
            if (sampler >= 0) {
                UIBindTexture(uint32_t(sampler), batch.texture);
            }
            if (batch.texture) {
                SetTexelScale(*batch.texture);
            }
            if (batch.count > 0) {
                display->DrawIndexed(batch.count, batch.count / 2, 0, 0, 0, kTriangleList);
            }
        }
    }

    if (!lineBatches_.empty()) {
        size_t& n = cursors[2];
        for (bool first = true; n < lineBatches_.size() && lineBatches_[n].layer == layer; ++n, first = false) {
            const SUILineBatch& batch = lineBatches_[n];
            if (first) {
                display->SetVertexDeclaration(lines_.Declaration());
                lineVS_->SelectVariant(0);
                UISetVertexConstant(0, lineTransform);
                states->SetBlendMode(kBlendAlpha, 0, 0.0f);
                linePS_->Select(0, nullptr);
                // Lines are drawn without indices, so one bind at vertex 0 serves the layer and
                // each draw passes its own first vertex.
                lines_.Bind(bufferIndex_, 0);
            }
            if (batch.count >= 2) {
                // Halving leaves out an unpaired last vertex, which remains when the stream ran
                // out in the middle of a line.
                display->Draw(batch.count / 2, batch.first, kLineList);
            }
        }
    }
}

void CUIDisplay::EndFrame()
{
    // Runs before the flip below, so the elements' BeginFrame still sees the index of the buffer
    // just drawn.
    BeginFrame();
    CDspMain* display = DspEngine().display;
    if (CDspBuffer* buffers = DspBufferManager()) {
        buffers->UnbindIndices();
        buffers->UnbindStream(0);
    }
    if (display) {
        display->ResetVertexShader();
        display->ResetPixelShader();
    }
    // The caches must not believe the shaders and textures are still bound.
    if (CDspVertexStateCacheDX9* vertexStates = DspEngine().vertexStateCache) {
        vertexStates->vertexShader = -1;
    }
    if (CDspRenderStateCacheDX9* states = DspEngine().renderStateCache) {
        states->pixelShader = -1;
        // Device and cache are cleared together for samplers 0 to 3. If the cache kept the old
        // pointer, UIBindTexture would take the texture as bound and skip it next frame.
        for (uint32_t s = 0; s < 4; ++s) {
            if (states->device) {
                states->device->SetTexture(s, nullptr);
            }
            states->textures[s] = nullptr;
        }
    }
    // Alternates between buffers 0 and 1, so the next frame writes to one while the GPU may still
    // be reading the other.
    bufferIndex_ ^= 1;
    layer_ = 0;
    highestLayer_ = 0;
    // Alpha and layer start afresh each frame, whereas scale, origin and the suspended flag stay
    // as the caller set them.
    alpha = 1.0f;
    for (CUIDisplayElement* element : elements_) {
        element->bufferIndex = bufferIndex_;
        element->layer = layer_;
    }
}
