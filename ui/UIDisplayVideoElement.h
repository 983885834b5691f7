// Video quads in the interface's layer order. Three kinds of frame have a
// stream and a shader pair each (three-plane, YUV and RGB); the players of
// this system produce only RGB frames, so the other two are never filled.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/DspVertices.h"
#include "ui/UIDisplay.h"
#include "ui/UIVertexStream.h"

class CShdVS_VideoQuad;
class CShdPS_VideoQuad;
class CShdVS_YUVQuad;
class CShdPS_YUVQuad;
class CShdVS_RGBQuad;
class CShdPS_RGBQuad;

// "XYZ" and "Tex1": 20 bytes.
class CUIVideoVertices final : public TDspFormatVertices<0x00020001> {
public:
    using TDspFormatVertices::TDspFormatVertices;
};

// A corner of a video quad: x and y in normalised screen coordinates, z used
// as w, texture coordinates 0 to 1.
struct SUIVideoVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float u = 0.0f, v = 0.0f;
};

struct SUIVideoRGBBatch {
    CDspTexture* frame = nullptr;
    CDspTexture* second = nullptr;
    float colourOffset[4] = {};
    float colourScale[4] = {};
    uint32_t blendMode = 0;
    int32_t first = 0;
    int32_t count = 0;
    uint8_t layer = 0;
};

class CUIDisplayVideoElement : public CUIDisplayElement {
public:
    static constexpr uint32_t kCapacity = 40;

    explicit CUIDisplayVideoElement(CUIDisplay& display);
    ~CUIDisplayVideoElement() override;

    void Render(uint8_t layer, const float positionTransform[4], const float normalizedTransform[4]) override;
    uint8_t MarkLayers(uint8_t layerUsed[256]) override;
    void ClearBatches() override;
    void BeginFrame() override;

    // Always a batch of its own on the element's layer + layer offset;
    // corners top-left, top-right, bottom-left, bottom-right, x and y moved
    // by the offset.
    void AddRGBQuad(uint32_t blendMode, CDspTexture* frame, CDspTexture* second, const SUIVideoVertex vertices[4],
                    const float colourOffset[4], const float colourScale[4], int32_t layerOffset, SUIPoint offset);

    const std::vector<SUIVideoRGBBatch>& RGBBatches() const { return rgbBatches_; }
    const CUIVertexStream& RGBStream() const { return rgb_; }

private:
    CUIVertexStream planes_;
    CUIVertexStream yuv_;
    CUIVertexStream rgb_;
    std::unique_ptr<CShdVS_VideoQuad> planesVS_;
    std::unique_ptr<CShdPS_VideoQuad> planesPS_;
    std::unique_ptr<CShdVS_YUVQuad> yuvVS_;
    std::unique_ptr<CShdPS_YUVQuad> yuvPS_;
    std::unique_ptr<CShdVS_RGBQuad> rgbVS_;
    std::unique_ptr<CShdPS_RGBQuad> rgbPS_;
    std::vector<SUIVideoRGBBatch> rgbBatches_;
};
