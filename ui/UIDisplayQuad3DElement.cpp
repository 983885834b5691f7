/*
 * Gathers four-cornered quads over a frame and draws them one layer at a time. The public adders
 * funnel into one private routine that writes vertices straight into a locked stream buffer and
 * records runs of them as batches. ClearBatches ends the lock, Render draws the batches of one
 * layer, and BeginFrame drops batches and vertices together. Batches hold plain texture pointers,
 * so a texture has to stay alive until its batches are dropped.
 */
#include "ui/UIDisplayQuad3DElement.h"

#include <algorithm>
#include <cmath>

#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "ShdFamilies.h"

namespace {

constexpr uint32_t kTriangleList = 0;

}  // namespace

CUIDisplayQuad3DElement::CUIDisplayQuad3DElement(CUIDisplay& owner) : CUIDisplayElement(owner)
{
    stream_.Create<CUITextureVertices3D>(kCapacity);
    textureVS_ = std::make_unique<CShdVS_TextureQuad3D_Standard>();
    flatVS_ = std::make_unique<CShdVS_TextureQuad3D_MonoColor>();
    texturePS_ = std::make_unique<CShdPS_TextureQuad3D_Standard>();
    flatPS_ = std::make_unique<CShdPS_TextureQuad3D_MonoColor>();
    transPS_ = std::make_unique<CShdPS_TextureQuad3D_Trans>();
}

// Defined here because the header only forward-declares the shader classes, and unique_ptr needs
// complete types to delete them.
CUIDisplayQuad3DElement::~CUIDisplayQuad3DElement() = default;

void CUIDisplayQuad3DElement::Add(CDspTexture* texture, const SUIDisplayVertex vertices[4], uint8_t flag,
                                  int32_t layerOffset, int32_t kind)
{
    if (!accepting || !stream_.HasBuffer(bufferIndex)) {
        return;
    }
    // The sum wraps to eight bits: layer 5 with offset -1 gives 4, and layer 250 with offset 10
    // gives 4 as well.
    const uint8_t batchLayer = uint8_t(uint32_t(layer) + uint32_t(layerOffset));
    SUIDisplayQuadBatch* batch = nullptr;
    if (!batches_.empty()) {
        SUIDisplayQuadBatch& last = batches_.back();
        // Only the newest batch may grow, which keeps the quads of a layer in the order they were
        // added: textures A, B, A make three batches, not two.
        if (last.kind == kind && last.texture == texture && last.flag == flag && last.layer == batchLayer) {
            batch = &last;
        }
    }
    if (!batch) {
        if (!stream_.IsLocked(bufferIndex)) {
            stream_.Lock(bufferIndex);
        }
        SUIDisplayQuadBatch fresh;
        fresh.texture = texture;
        fresh.first = int32_t(stream_.Count());
        fresh.flag = flag;
        fresh.layer = batchLayer;
        fresh.kind = kind;
        batches_.push_back(fresh);
        batch = &batches_.back();
    }
    // The count rises per vertex actually written, so a stream that runs out leaves the batch
    // describing only what is in the buffer.
    for (int k = 0; k < 4 && stream_.IsWriting(); ++k) {
        uint8_t* at = stream_.Next();
        if (!at) {
            return;
        }
        const SUIDisplayVertex& v = vertices[k];
        // The byte offsets, 28 bytes in total, have to match the vertex declaration that Render
        // sets from the stream.
        UIPutFloat(at, v.x);
        UIPutFloat(at + 4, v.y);
        UIPutFloat(at + 8, v.z);
        UIPutUInt32(at + 12, v.diffuse);
        UIPutUInt32(at + 16, v.specular);
        UIPutFloat(at + 20, v.u);
        UIPutFloat(at + 24, v.v);
        ++batch->count;
    }
}

void CUIDisplayQuad3DElement::AddQuad(CDspTexture* texture, const SUIDisplayVertex vertices[4], bool blend,
                                      int32_t layerOffset)
{
    Add(texture, vertices, blend ? 1 : 0, layerOffset, 0);
}

void CUIDisplayQuad3DElement::AddTransitionQuad(CDspTexture* texture, const SUIDisplayVertex vertices[4],
                                                int32_t layerOffset)
{
    Add(texture, vertices, 1, layerOffset, 1);
}

void CUIDisplayQuad3DElement::AddRotatedTextureQuad(CDspTexture* texture, const SUIFloatRect& screen,
                                                    const SUIRect& textureRect, uint32_t colour, bool blend,
                                                    int32_t layerOffset, SUIPoint pivot, float angle)
{
    // The screen corners stay put and only the texture coordinates turn. With pivot (8, 8) and a
    // quarter turn, c is 0 and s is 1, so texel corner (0, 0) has du = dv = -8 and becomes (0,
    // 16).
    const float c = std::cos(angle), s = std::sin(angle);
    const float xs[4] = {screen.left, screen.right, screen.left, screen.right};
    const float ys[4] = {screen.top, screen.top, screen.bottom, screen.bottom};
    const float us[4] = {float(textureRect.left), float(textureRect.right), float(textureRect.left),
                         float(textureRect.right)};
    const float vs[4] = {float(textureRect.top), float(textureRect.top), float(textureRect.bottom),
                         float(textureRect.bottom)};
    SUIDisplayVertex vertices[4];
    for (int k = 0; k < 4; ++k) {
        SUIDisplayVertex& v = vertices[k];
        v.x = xs[k];
        v.y = ys[k];
        v.z = 1.0f;
        v.diffuse = v.specular = colour;
        const float du = us[k] - float(pivot.x), dv = vs[k] - float(pivot.y);
        v.u = float(pivot.x) + (du * c + dv * s);
        v.v = float(pivot.y) + (-du * s + dv * c);
    }
    AddQuad(texture, vertices, blend, layerOffset);
}

uint8_t CUIDisplayQuad3DElement::MarkLayers(uint8_t layerUsed[256])
{
    // Marks are set but never erased here. The result is 0 both without batches and with batches
    // on layer 0 alone.
    uint8_t highest = 0;
    for (const SUIDisplayQuadBatch& batch : batches_) {
        layerUsed[batch.layer] = 1;
        highest = std::max(highest, batch.layer);
    }
    return highest;
}

void CUIDisplayQuad3DElement::ClearBatches()
{
    // The batch list is kept, since Render still reads it; BeginFrame empties it.
    stream_.Unlock(bufferIndex);
}

void CUIDisplayQuad3DElement::BeginFrame()
{
    batches_.clear();
    stream_.Reset();
}

void CUIDisplayQuad3DElement::Render(uint8_t renderLayer, const float*, const float normalizedTransform[4])
{
    CDspMain* dsp = DspEngine().display;
    if (!dsp) {
        return;
    }
    // The display's shared index buffer addresses its own quad capacity; a
    // smaller display than the desktop's must not be read past its end.
    const CDspStdIndices* indices = display ? display->Indices() : nullptr;
    // Six indices serve four vertices, and dividing first rounds down to whole quads: 3000 indices
    // allow 2000 vertices. Without a usable index buffer the limit is 0 and nothing is drawn.
    const uint32_t drawable = indices && indices->BufferId() >= 0 ? indices->Count() / 6 * 4 : 0;
    bool first = true;
    for (const SUIDisplayQuadBatch& batch : batches_) {
        if (batch.layer != renderLayer) {
            continue;
        }
        if (first) {
            dsp->SetVertexDeclaration(stream_.Declaration());
            first = false;
        }
        UISetQuadBlend(batch.flag != 0);
        // Binding at the batch's first vertex lets every draw use indices from 0, so the limit
        // applies to each batch and not to the whole stream.
        stream_.Bind(bufferIndex, uint32_t(batch.first));
        if (batch.texture) {
            textureVS_->SelectVariant(0);
            UISetVertexConstant(0, normalizedTransform);
            // Reciprocal size for coordinates given in texels: at width 256, texel 64 times the
            // scale is 0.25.
            const float scale[4] = {1.0f / float(batch.texture->GetWidth()), 1.0f / float(batch.texture->GetHeight()),
                                    0.0f, 0.0f};
            UISetVertexConstant(1, scale);
            int32_t sampler = -1;
            if (batch.kind == 1) {
                transPS_->Select(0, nullptr);
                sampler = transPS_->GetEntry(CShdPS_TextureQuad3D_Trans::kDiffuse);
            } else {
                texturePS_->Select(0, nullptr);
                sampler = texturePS_->GetEntry(CShdPS_TextureQuad3D_Standard::kDiffuse);
            }
            UIBindQuadTexture(sampler, batch.texture);
        } else {
            flatVS_->SelectVariant(0);
            UISetVertexConstant(0, normalizedTransform);
            flatPS_->Select(0, nullptr);
        }
        // Vertices past the limit are dropped. Four vertices make two triangles, so 12 vertices
        // give 6.
        const uint32_t count = std::min(uint32_t(batch.count), drawable);
        if (count > 0) {
            dsp->DrawIndexed(count, count / 2, 0, 0, 0, kTriangleList);
        }
    }
}
