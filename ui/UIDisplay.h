// The interface's batching renderer: windows, texts and overlays hand it
// quads, glyphs and lines in screen pixels during a frame; it appends them
// to four vertex streams, groups runs that share texture, blend and layer
// into batches, and at the end of the frame draws the batches layer by layer
// together with its display elements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/UIColor.h"
#include "ui/UIVertexStream.h"

class CDspTexture;
class CDspStdIndices;
class CUIDisplay;
class CShdVS_TextureQuad_Standard;
class CShdVS_TextureQuad_MonoColor;
class CShdPS_TextureQuad_Standard;
class CShdPS_TextureQuad_MonoColor;
class CShdVS_Font;
class CShdPS_Font;
class CShdVS_Line;
class CShdPS_Line;

// Left, top, right, bottom in pixels.
struct SUIRect {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SUIPoint {
    int16_t x = 0, y = 0;
};

// One glyph of a run: its screen box, its texels and the texture channel
// that holds it.
struct SUIGlyphQuad {
    SUIRect screen;
    SUIRect textureRect;
    uint32_t channelMask = 0;
};

struct SUILineVertex {
    SUIPoint position;
    uint32_t colour = kUIColorUnset;
};

struct SUIQuadBatch {
    CDspTexture* texture = nullptr;  // null for flat quads
    uint32_t first = 0;
    uint32_t count = 0;
    uint8_t blend = 1;  // 1 alpha blended, 0 opaque
    uint8_t layer = 0;
};

struct SUILineBatch {
    uint32_t first = 0;
    uint32_t count = 0;
    uint8_t layer = 0;
};

// Something drawn in the display's layer order from streams of its own.
class CUIDisplayElement {
public:
    // Layer 0, buffer 0, accepting; registers with the display.
    explicit CUIDisplayElement(CUIDisplay& display);
    CUIDisplayElement(const CUIDisplayElement&) = delete;
    CUIDisplayElement& operator=(const CUIDisplayElement&) = delete;

    // Draws what the element collected for the layer.
    virtual void Render(uint8_t layer, const float positionTransform[4], const float normalizedTransform[4]) = 0;
    // Flags the layers used this frame; the highest of them.
    virtual uint8_t MarkLayers(uint8_t layerUsed[256]) = 0;
    virtual ~CUIDisplayElement();
    // Unlocks the element's vertex buffers.
    virtual void ClearBatches() = 0;
    // Forgets the previous frame's batches and counts.
    virtual void BeginFrame() = 0;

    uint8_t layer = 0;         // the display's current layer
    uint32_t bufferIndex = 0;  // the display's buffer of this frame
    uint8_t accepting = 1;
    CUIDisplay* display;
};

// The presets both the display's quads and its elements draw with:
// alpha blended (RGB written) or opaque (RGBA written), no alpha test.
void UISetQuadBlend(bool blended);
// Sampler states and texture of a texture quad: linear, clamped.
void UIBindQuadTexture(int32_t sampler, CDspTexture* texture);
// A texture to a sampler through the cache; null unbinds.
void UIBindTexture(uint32_t sampler, CDspTexture* texture);
// One vertex-shader register straight to the device.
void UISetVertexConstant(uint32_t reg, const float value[4]);

class CUIDisplay {
public:
    // 65535 / 6 rounded down: quads a 16-bit index buffer can address.
    static constexpr uint32_t kMaxQuads = 10922;

    CUIDisplay(uint16_t glyphCapacity, uint16_t quadCapacity, uint16_t lineCapacity, uint16_t pointCapacity);
    ~CUIDisplay();
    CUIDisplay(const CUIDisplay&) = delete;
    CUIDisplay& operator=(const CUIDisplay&) = delete;

    void AddQuad(const SUIRect& screen, CDspTexture* texture, const SUIRect& textureRect,
                 const SUIColorRecord& colour, bool blend, int32_t layerOffset, SUIPoint offset = {});
    void AddUniformQuad(const SUIRect& screen, CDspTexture* texture, const SUIRect& textureRect, uint32_t colour,
                        bool blend, int32_t layerOffset, SUIPoint offset = {});
    // A flat blended quad of four corners with their colours: the first two
    // corners one edge, the last two the opposite edge in the same direction.
    void AddCornerQuad(const SUIPoint corners[4], const uint32_t colours[4], int32_t layerOffset);
    // Always blended; even an empty rectangle adds its four vertices.
    void AddRotatedQuad(const SUIRect& screen, CDspTexture* texture, const SUIRect& textureRect,
                        const SUIColorRecord& colour, float angle, int32_t layerOffset, SUIPoint offset = {});
    // channelMask selects the texture channel that holds the glyph.
    void AddGlyphQuad(CDspTexture* texture, const SUIRect& screen, const SUIRect& textureRect,
                      const SUIColorRecord& colour, uint32_t channelMask, int32_t layerOffset);
    // Glyphs of one texture, colour and layer as AddGlyphQuad takes them one
    // by one: the batch found and the colour worked out once, the vertices
    // written in a row.
    void AddGlyphQuads(CDspTexture* texture, const SUIGlyphQuad* quads, size_t count, const SUIColorRecord& colour,
                       int32_t layerOffset);
    void AddLine(int32_t layerOffset, const SUILineVertex vertices[2], SUIPoint offset = {});

    // The current layer, copied into every element.
    void SetLayer(uint8_t layer);
    void BeginFrame();
    // Stops taking primitives until BeginFrame and unlocks the buffers.
    void ClearBatches();
    // Draws the frame for a screen of width x height pixels and ends it.
    void Render(float width, float height);

    void AddElement(CUIDisplayElement* element);
    void RemoveElement(CUIDisplayElement* element);

    uint8_t GetLayer() const { return layer_; }
    uint8_t GetHighestLayer() const { return highestLayer_; }
    uint32_t GetBufferIndex() const { return bufferIndex_; }
    bool IsAccepting() const { return accepting_ != 0; }
    const std::vector<SUIQuadBatch>& QuadBatches() const { return quadBatches_; }
    const std::vector<SUIQuadBatch>& FontBatches() const { return fontBatches_; }
    const std::vector<SUILineBatch>& LineBatches() const { return lineBatches_; }
    const CUIVertexStream& QuadStream() const { return quads_; }
    const CUIVertexStream& FontStream() const { return glyphs_; }
    const CUIVertexStream& LineStream() const { return lines_; }
    const CUIVertexStream& PointStream() const { return points_; }
    const CDspStdIndices* Indices() const { return indices_.get(); }
    const std::vector<CUIDisplayElement*>& Elements() const { return elements_; }

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    uint8_t suspended = 0;
    int16_t originX = 0;
    int16_t originY = 0;
    float alpha = 1.0f;

private:
    struct SQuadVertex {
        int16_t x, y;
        uint32_t colour;
        int16_t u, v;
    };
    // The batch a quad goes into, a new one when the last does not match;
    // null when the stream has no buffer this frame.
    SUIQuadBatch* QuadBatch(CDspTexture* texture, bool blend, uint8_t layer);
    void WriteQuad(SUIQuadBatch& batch, const SQuadVertex vertices[4], SUIPoint offset);
    // Locks the stream's current buffer unless it is locked; the first
    // vertex of a new batch.
    uint32_t StartBatch(CUIVertexStream& stream, uint8_t layer);
    // A new batch at the end of the list, started in the stream.
    SUIQuadBatch& AppendBatch(std::vector<SUIQuadBatch>& batches, CUIVertexStream& stream, CDspTexture* texture,
                              uint8_t blend, uint8_t layer);
    uint32_t ScaleAlphaByte(uint32_t colour) const;
    void DrawLayer(uint8_t layer, const float position[4], const float lineTransform[4],
                   const float normalized[4], size_t cursors[3], bool scaleIsOne);
    void EndFrame();

    uint8_t layer_ = 0;
    uint8_t highestLayer_ = 0;
    CUIVertexStream quads_;
    std::unique_ptr<CShdVS_TextureQuad_Standard> quadVS_;
    std::unique_ptr<CShdVS_TextureQuad_MonoColor> flatVS_;
    std::unique_ptr<CShdPS_TextureQuad_Standard> quadPS_;
    std::unique_ptr<CShdPS_TextureQuad_MonoColor> flatPS_;
    CUIVertexStream glyphs_;
    std::unique_ptr<CShdVS_Font> fontVS_;
    std::unique_ptr<CShdPS_Font> fontPS_;
    CUIVertexStream lines_;
    std::unique_ptr<CShdVS_Line> lineVS_;
    std::unique_ptr<CShdPS_Line> linePS_;
    CUIVertexStream points_;
    std::vector<SUIQuadBatch> quadBatches_;
    std::vector<SUIQuadBatch> fontBatches_;
    std::vector<SUILineBatch> lineBatches_;
    std::unique_ptr<CDspStdIndices> indices_;
    uint32_t bufferIndex_ = 0;
    std::vector<CUIDisplayElement*> elements_;
    uint8_t accepting_ = 1;
};
