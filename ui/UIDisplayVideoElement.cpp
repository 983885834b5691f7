/*
 * Queues video frames as quads and draws them layer by layer. AddRGBQuad writes vertices into the
 * RGB stream and stores the textures, blend mode and colour factors that go with them; Render
 * turns each stored batch of the requested layer into shader constants, texture bindings and an
 * indexed draw. ClearBatches ends the buffer locks, while BeginFrame discards batches and vertices
 * together, as each batch refers to a position in the stream.
 */
#include "ui/UIDisplayVideoElement.h"

#include <algorithm>
#include <cstring>

#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "ShdFamilies.h"

namespace {

constexpr uint32_t kTriangleList = 0;
constexpr uint32_t kMaskRGBA = 15;

}  // namespace

CUIDisplayVideoElement::CUIDisplayVideoElement(CUIDisplay& owner) : CUIDisplayElement(owner)
{
    planes_.Create<CUIVideoVertices>(kCapacity);
    yuv_.Create<CUIVideoVertices>(kCapacity);
    rgb_.Create<CUIVideoVertices>(kCapacity);
    planesVS_ = std::make_unique<CShdVS_VideoQuad>();
    planesPS_ = std::make_unique<CShdPS_VideoQuad>();
    yuvVS_ = std::make_unique<CShdVS_YUVQuad>();
    yuvPS_ = std::make_unique<CShdPS_YUVQuad>();
    rgbVS_ = std::make_unique<CShdVS_RGBQuad>();
    rgbPS_ = std::make_unique<CShdPS_RGBQuad>();
}

// Placed where the shader classes are complete types, which deleting them through unique_ptr
// requires.
CUIDisplayVideoElement::~CUIDisplayVideoElement() = default;

void CUIDisplayVideoElement::AddRGBQuad(uint32_t blendMode, CDspTexture* frame, CDspTexture* second,
                                        const SUIVideoVertex vertices[4], const float colourOffset[4],
                                        const float colourScale[4], int32_t layerOffset, SUIPoint offset)
{
    if (!accepting || !rgb_.HasBuffer(bufferIndex)) {
        return;
    }
    // The first quad takes the lock and later ones write under it until ClearBatches releases it,
    // so a frame without video never locks the buffer.
    if (!rgb_.IsLocked(bufferIndex)) {
        rgb_.Lock(bufferIndex);
    }
    SUIVideoRGBBatch batch;
    batch.frame = frame;
    batch.second = second;
    // The colour arrays are copied, so the caller's may be temporary; the textures are kept as
    // pointers and must live until the batch has been drawn.
    std::memcpy(batch.colourOffset, colourOffset, sizeof(batch.colourOffset));
    std::memcpy(batch.colourScale, colourScale, sizeof(batch.colourScale));
    batch.blendMode = blendMode;
    batch.first = int32_t(rgb_.Count());
    batch.layer = uint8_t(uint32_t(layer) + uint32_t(layerOffset));
    rgbBatches_.push_back(batch);
    // Counting happens on the stored batch, not on the local copy. The reference stays valid
    // because nothing else is pushed before the function ends.
    SUIVideoRGBBatch& added = rgbBatches_.back();
    // Running out of room leaves the batch queued with fewer than four vertices; with none, Render
    // skips its draw call.
    for (int k = 0; k < 4 && rgb_.IsWriting(); ++k) {
        uint8_t* at = rgb_.Next();
        if (!at) {
            return;
        }
        const SUIVideoVertex& v = vertices[k];
        UIPutFloat(at, v.x + float(offset.x));
        UIPutFloat(at + 4, v.y + float(offset.y));
        UIPutFloat(at + 8, v.z);
        UIPutFloat(at + 12, v.u);
        UIPutFloat(at + 16, v.v);
        ++added.count;
    }
}

uint8_t CUIDisplayVideoElement::MarkLayers(uint8_t layerUsed[256])
{
    uint8_t highest = 0;
    for (const SUIVideoRGBBatch& batch : rgbBatches_) {
        layerUsed[batch.layer] = 1;
        highest = std::max(highest, batch.layer);
    }
    return highest;
}

void CUIDisplayVideoElement::ClearBatches()
{
    planes_.Unlock(bufferIndex);
    yuv_.Unlock(bufferIndex);
    rgb_.Unlock(bufferIndex);
}

void CUIDisplayVideoElement::BeginFrame()
{
    rgbBatches_.clear();
    planes_.Reset();
    yuv_.Reset();
    rgb_.Reset();
}

void CUIDisplayVideoElement::Render(uint8_t renderLayer, const float*, const float normalizedTransform[4])
{
    CDspMain* dsp = DspEngine().display;
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    if (!dsp || !cache) {
        return;
    }
    const CDspStdIndices* indices = display ? display->Indices() : nullptr;
    // Whole quads the shared indices cover, counted in vertices: 240 indices give 240 / 6 * 4 =
    // 160. A missing or unusable index buffer gives 0, which suppresses the draws below.
    const uint32_t drawable = indices && indices->BufferId() >= 0 ? indices->Count() / 6 * 4 : 0;
    bool first = true;
    for (const SUIVideoRGBBatch& batch : rgbBatches_) {
        if (batch.layer != renderLayer) {
            continue;
        }
        cache->SetColorWriteMask(kMaskRGBA);
        if (first) {
            dsp->SetVertexDeclaration(rgb_.Declaration());
            first = false;
        }
        rgb_.Bind(bufferIndex, uint32_t(batch.first));
        rgbVS_->SelectVariant(0);
        UISetVertexConstant(0, normalizedTransform);
        rgbPS_->Select(0, nullptr);
        cache->SetBlendMode(batch.blendMode, 0, 0.0f);
        // Without a frame the base whitens the first factor; without a second
        // texture the offset gains 1, so the frame is multiplied by it alone.
        const float base[4] = {batch.frame ? 0.0f : 10.0f, batch.frame ? 0.0f : 10.0f, batch.frame ? 0.0f : 10.0f,
                               0.0f};
        // All four components gain the 1, the last included, whereas the base leaves its fourth at
        // 0. An offset of 0.2 becomes 1.2 without a second texture and stays 0.2 with one.
        float offset[4];
        for (int i = 0; i < 4; ++i) {
            offset[i] = batch.colourOffset[i] + (batch.second ? 0.0f : 1.0f);
        }
        const int32_t baseEntry = rgbPS_->GetEntry(CShdPS_RGBQuad::kBase);
        const int32_t scaleEntry = rgbPS_->GetEntry(CShdPS_RGBQuad::kScale);
        const int32_t offsetEntry = rgbPS_->GetEntry(CShdPS_RGBQuad::kOffset);
        // A negative entry must not reach the call: cast to unsigned, -1 would become 4294967295.
        if (baseEntry >= 0) {
            cache->SetPixelShaderConstants(uint32_t(baseEntry), base, 1);
        }
        if (scaleEntry >= 0) {
            cache->SetPixelShaderConstants(uint32_t(scaleEntry), batch.colourScale, 1);
        }
        if (offsetEntry >= 0) {
            cache->SetPixelShaderConstants(uint32_t(offsetEntry), offset, 1);
        }
        UIBindQuadTexture(rgbPS_->GetEntry(CShdPS_RGBQuad::kFrame), batch.frame);
        UIBindQuadTexture(rgbPS_->GetEntry(CShdPS_RGBQuad::kSecond), batch.second);
        // A full quad has 4 vertices and draws as 2 triangles.
        const uint32_t count = std::min(uint32_t(batch.count), drawable);
        if (count > 0) {
            dsp->DrawIndexed(count, count / 2, 0, 0, 0, kTriangleList);
        }
    }
}
