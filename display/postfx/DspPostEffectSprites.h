// Post effects that draw textured quads over the frame: screen-space sprite
// particles spawned once when read (with refraction they bend the frame
// behind them through a normal texture), and a slide show of textured
// squares animated between two keyframes within their own time windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseCRand.h"
#include "display/DspMaterialHandler.h"
#include "display/postfx/DspPostEffect.h"

class CDspPfxReader;
class CDspStdTexture;
class CShdPS_OverlayFX;
class CShdVS_OverlayFX;
class CShdPS_Slide;
class CShdVS_Slide;

class CDspPostEffectOverlayHandler : public CDspMaterialHandler {
public:
    CDspPostEffectOverlayHandler();
    ~CDspPostEffectOverlayHandler() override;
    DSP_HANDLER_RELEASE(CDspPostEffectOverlayHandler)
    bool Complete() const { return pixelShader && vertexShader; }
    CShdPS_OverlayFX* pixelShader;
    CShdVS_OverlayFX* vertexShader;
    // A 1 x 1 flat normal for the second sampler when no normal texture is
    // loaded: the shading stays neutral and nothing stale is read.
    std::unique_ptr<CDspStdTexture> flatNormal;
};

class CDspPostEffectSlideShowHandler : public CDspMaterialHandler {
public:
    CDspPostEffectSlideShowHandler();
    ~CDspPostEffectSlideShowHandler() override;
    DSP_HANDLER_RELEASE(CDspPostEffectSlideShowHandler)
    bool Complete() const { return pixelShader && vertexShader; }
    CShdPS_Slide* pixelShader;
    CShdVS_Slide* vertexShader;
};

// The 22 values of an overlay's emitter, with a new emitter's values.
struct SDspOverlayEmitter {
    float centre[2] = {0.5f, 0.5f};
    float positionSpread = 0.5f;
    uint32_t count = 100;
    uint32_t countSpread = 0;
    float life = 10.0f;
    float lifeSpread = 10.0f;
    float fadeTime = 5.0f;
    float fadeSpread = 5.0f;
    float size[2] = {0.05f, 0.05f};
    float sizeSpread = 2.0f;
    float angle = 0.0f;
    float angleSpread = 0.0f;
    float growthTime[2] = {0, 0};
    float growthSpread[2] = {0, 0};
    float travelTime = 0.0f;
    float travelTimeSpread = 0.0f;
    float heading = 3.14159265f;
    float headingSpread = 0.0f;
};

struct SDspOverlayParticle {
    float position[2] = {0.5f, 0.5f};  // screen units, y down
    float size[2] = {0.05f, 0.05f};
    float angle = 0.0f;
    float transform[4] = {1, 1, 0, 0};  // scale u, scale v, offset u, offset v
    float life = 10.0f;
    float fadeTime = 5.0f;
    float growthTime[2] = {0, 0};
    float heading = 3.14159265f;
    float travelTime = 0.0f;
    float rectangle[4] = {0.05f, 0.05f, 0.5f, 0.5f};  // size x, y, position x, y
    float rotation[4] = {1, 0, 0, 1};                 // m00, m01, m10, m11
    float age = 0.0f;
    float alpha = 1.0f;
    float growth[2] = {1, 1};
};

class CDspPostEffectOverlay : public CDspPostEffect {
public:
    static constexpr uint32_t kVersion = 2;
    // More particles than this from one record are refused.
    static constexpr uint64_t kMaxParticles = 65536;

    CDspPostEffectOverlay();
    ~CDspPostEffectOverlay() override;
    bool ReadRecord(CDspPfxReader& reader);
    // Loads the textures and spawns the particles; false (logged) for a
    // record asking for too many.
    bool Setup();

    void Prepare(CDspTexture* source, float texelWidth, float texelHeight) override;
    void Render(CDspTexture* source, float texelWidth, float texelHeight) override;
    uint32_t GetTypeId() const override { return kDspPostFxOverlay; }
    void Write(CBaseStreamOut& output) const override;
    void Update(float timeStep, CDspPostEffectEventListener* listener) override;

    std::vector<SDspOverlayParticle> particles;
    float refractionScale = 0.0f;
    bool refraction = false;
    float columns = 1.0f;
    float rows = 1.0f;
    std::unique_ptr<CDspStdTexture> first;
    std::unique_ptr<CDspStdTexture> second;
    std::string firstName;
    std::string secondName;
    SDspOverlayEmitter emitter;

private:
    // The particles' own generator, the C runtime's sequence seeded 1 when
    // the effect is made, so that the thread's sequence is left alone.
    CBaseCRand random_{1};
};

struct SDspSlideKey {
    float angle = 0.0f;  // radians
    float position[2] = {0, 0};  // clip space, y up
    float scale = 1.0f;
    float colour[4] = {1, 1, 1, 1};
    float fade = 0.0f;  // fraction of the window
};

struct SDspSlide {
    std::unique_ptr<CDspStdTexture> texture;
    std::string textureName;
    uint32_t blendPreset = 0;
    float start = 0.0f;
    float duration = 0.0f;
    SDspSlideKey keys[2];
};

// What a slide shows at a local time.
struct SDspSlideState {
    bool visible = false;
    float angle = 0.0f;
    float position[2] = {0, 0};
    float scale = 0.0f;
    float colour[4] = {0, 0, 0, 0};  // alpha with fade and intensity
};

class CDspPostEffectSlideShow : public CDspPostEffect {
public:
    static constexpr uint32_t kVersion = 1;

    CDspPostEffectSlideShow();
    ~CDspPostEffectSlideShow() override;
    bool ReadRecord(CDspPfxReader& reader);
    bool Setup();

    void Render(CDspTexture* source, float texelWidth, float texelHeight) override;
    uint32_t GetTypeId() const override { return kDspPostFxSlideShow; }
    void Write(CBaseStreamOut& output) const override;
    void DescribeTimeline(std::vector<SDspTimelineItem>& items) const override;

    SDspSlideState Evaluate(const SDspSlide& slide, float time) const;

    std::vector<SDspSlide> slides;
};
