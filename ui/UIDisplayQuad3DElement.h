// Perspective quads in the interface's layer order: corners in normalised
// screen coordinates with a depth used as w, so that textures interpolate
// with perspective, two colours a vertex, and a transition shading that
// reveals a texture by the levels it encodes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/UIDisplay.h"
#include "ui/UIVertices.h"

class CShdVS_TextureQuad3D_Standard;
class CShdVS_TextureQuad3D_MonoColor;
class CShdPS_TextureQuad3D_Standard;
class CShdPS_TextureQuad3D_MonoColor;
class CShdPS_TextureQuad3D_Trans;

struct SUIDisplayQuadBatch {
    CDspTexture* texture = nullptr;
    int32_t first = 0;
    int32_t count = 0;
    uint8_t flag = 1;  // 1 alpha blended
    uint8_t layer = 0;
    int32_t kind = 0;  // 0 standard, 1 transition
};

// A rectangle in normalised screen coordinates.
struct SUIFloatRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

class CUIDisplayQuad3DElement : public CUIDisplayElement {
public:
    static constexpr uint32_t kCapacity = 2000;

    explicit CUIDisplayQuad3DElement(CUIDisplay& display);
    ~CUIDisplayQuad3DElement() override;

    void Render(uint8_t layer, const float positionTransform[4], const float normalizedTransform[4]) override;
    uint8_t MarkLayers(uint8_t layerUsed[256]) override;
    void ClearBatches() override;
    void BeginFrame() override;

    // Corners top-left, top-right, bottom-left, bottom-right, copied as given.
    virtual void AddQuad(CDspTexture* texture, const SUIDisplayVertex vertices[4], bool blend, int32_t layerOffset);
    virtual void AddTransitionQuad(CDspTexture* texture, const SUIDisplayVertex vertices[4], int32_t layerOffset);
    // An axis-aligned quad at z 1 whose texture coordinates turn about the
    // pivot (texels) by the angle (radians).
    virtual void AddRotatedTextureQuad(CDspTexture* texture, const SUIFloatRect& screen, const SUIRect& textureRect,
                                       uint32_t colour, bool blend, int32_t layerOffset, SUIPoint pivot,
                                       float angle);

    const std::vector<SUIDisplayQuadBatch>& Batches() const { return batches_; }
    const CUIVertexStream& Stream() const { return stream_; }

private:
    void Add(CDspTexture* texture, const SUIDisplayVertex vertices[4], uint8_t flag, int32_t layerOffset,
             int32_t kind);

    CUIVertexStream stream_;
    std::unique_ptr<CShdVS_TextureQuad3D_Standard> textureVS_;
    std::unique_ptr<CShdVS_TextureQuad3D_MonoColor> flatVS_;
    std::unique_ptr<CShdPS_TextureQuad3D_Standard> texturePS_;
    std::unique_ptr<CShdPS_TextureQuad3D_MonoColor> flatPS_;
    std::unique_ptr<CShdPS_TextureQuad3D_Trans> transPS_;
    std::vector<SUIDisplayQuadBatch> batches_;
};
