// The post effects' base: a full-screen pass run after a view has drawn the
// scene, reading a copy of the frame. Effects come in timed sequences read
// from post-effect files; the sequence sets each one's intensity per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseStreamOut;
class CDspTexture;
class CDspScreenQuad;

// Kind ids: four characters, the first in the high byte (the little-endian
// file holds them reversed).
enum : uint32_t {
    kDspPostFxOverlay = 0x6F766C79,    // "ovly"
    kDspPostFxGlow = 0x676C6F77,       // "glow"
    kDspPostFxBlur = 0x626C7572,       // "blur"
    kDspPostFxColorMatrix = 0x636F6D78,  // "comx"
    kDspPostFxSlideShow = 0x736C7368,  // "slsh"
    kDspPostFxGammaRamp = 0x67617261,  // "gara"
    kDspPostFxEvents = 0x65766E74,     // "evnt"
};

// One timed element of an effect, for whatever lists a sequence's timeline.
struct SDspTimelineItem {
    float start = 0.0f;
    float length = 0.0f;
    std::string label;
};

// The receiver of an events effect's events; the data means what the
// receiver makes of it.
class CDspPostEffectEventListener {
public:
    virtual ~CDspPostEffectEventListener() = default;
    virtual void OnEvent(uint32_t type, const uint32_t (&values)[4], const uint32_t (&extra)[2],
                         const std::string& first, const std::string& second) = 0;
};

class CDspPostEffect {
public:
    // The flag word's value for an effect that owns the full-screen quad.
    static constexpr uint32_t kOwnsQuad = 2;

    explicit CDspPostEffect(uint32_t flags);
    virtual ~CDspPostEffect();
    CDspPostEffect(const CDspPostEffect&) = delete;
    CDspPostEffect& operator=(const CDspPostEffect&) = delete;

    // Draws onto the current render target from the frame's copy.
    virtual void Render(CDspTexture* source, float texelWidth, float texelHeight);
    // Work before Render, usually into the effect's own targets.
    virtual void Prepare(CDspTexture* source, float texelWidth, float texelHeight);
    virtual uint32_t GetTypeId() const = 0;
    // The kind's record, without the kind id.
    virtual void Write(CBaseStreamOut& output) const = 0;
    virtual void DescribeTimeline(std::vector<SDspTimelineItem>& items) const;
    virtual void Update(float timeStep, CDspPostEffectEventListener* listener);

    // Draws the owned quad as two triangles; bind sets its declaration and
    // stream first (the first draw of a Prepare or Render call).
    void DrawQuad(bool bind);
    const CDspScreenQuad* Quad() const { return quad_.get(); }
    // The quad's vertex declaration, -1 without a quad.
    int32_t QuadDeclaration() const;

    float frameTime = 0.0f;
    // Seconds advanced since the sequence last (re)started.
    float localTime = 0.0f;
    uint32_t flags;
    float intensity = 1.0f;

private:
    std::unique_ptr<CDspScreenQuad> quad_;
};
