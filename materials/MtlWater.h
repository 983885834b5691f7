// Water: a look read from a template text (four travelling waves, four
// ripples, colours, foam, fresnel and specular), the material that draws a
// water grid with it in the mask and surface passes, and the handler that
// owns the six water shader wrappers. The CPU evaluates the same wave sum
// as the vertex programs, so height queries match the waves drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/DspMaterialHandler.h"
#include "materials/DspMaterial.h"
#include "math/MatVector.h"

class CBaseStreamIn;
class CDspStdTexture;
class CShdVS_WaterSpecularNormalReflection;
class CShdVS_WaterSpecularNormalReflectionPosVertex;
class CShdPS_WaterSpecularNormalReflection;
class CShdVS_WaterMask;
class CShdVS_WaterMaskPosVertex;
class CShdPS_WaterMask;

inline constexpr uint16_t kMtlWaterTypeId = 30573;

// The template text's keywords, matched without regard to case.
inline constexpr uint32_t kMtlWaterKeywordCount = 18;
extern const char* const kMtlWaterKeywords[kMtlWaterKeywordCount];

// One travelling wave or ripple as the text gives it.
struct SMtlWave {
    float amplitude = 0.0f;
    float wavelength = 0.0f;
    float direction = 0.0f;  // degrees
    float speed = 0.0f;
};

class CMtlWaterTemplate {
public:
    // The vectors of the derived data, in the order the shaders take them.
    enum EDerived : uint32_t {
        kWaveRows = 0,        // 4 rows (-sin d, 0, -cos d, speed) / wavelength
        kWaveAmplitudes = 4,  // one vector
        kRippleRows = 5,      // 8 rows, two per ripple
        kSlopeFactors = 13,
        kFoamParameters = 14,
        kRippleAmplitudes = 15,
        kNormalOffsetFoam = 16,  // derived normal offset, derived foam value
        kDerivedVectors = 17
    };

    // Defaults only (no text, no textures loaded, derived data computed).
    CMtlWaterTemplate();
    // Defaults, then the whole stream parsed as text, the textures loaded
    // and the derived data computed.
    explicit CMtlWaterTemplate(CBaseStreamIn& stream);
    virtual ~CMtlWaterTemplate();
    CMtlWaterTemplate(const CMtlWaterTemplate&) = delete;
    CMtlWaterTemplate& operator=(const CMtlWaterTemplate&) = delete;

    // Keywords case-insensitive; other words are skipped. Values beyond the
    // template's room (a fifth wave or ripple, a fourth colour, a texture
    // index other than 0 and 1) are read and dropped.
    void Parse(const std::string& text);
    void ComputeDerived();
    // The wave sum at (x, z) and time t: the height offset, and the surface
    // normal when asked.
    float GetWaveHeight(float time, const CMatVector3& point, CMatVector3* normal = nullptr) const;
    // Base of the shaders: sum of the wave amplitudes - y offset.
    float Base() const;

    SMtlWave waves[4];
    SMtlWave ripples[4];
    std::string textureNames[2];
    float normalOffset[3] = {0.0f, 0.0f, 0.0f};
    float fadeDeep = 70.0f;
    float shorelineOffset = 10.0f;
    float shoreline = 6.0f;
    float foamStrength = 1.0f;
    float foam = -1.2f;
    float environment[2] = {0.25f, 0.25f};
    float distortion[2] = {0.08f, 0.5f};
    float waveTransparency = 0.0f;
    float foamScale = 0.0f;
    float fresnel[4] = {0.0f, 1.0f, 1.33f, 0.0f};  // (a, b - a, c, 0)
    float meanLevel = 0.0f;
    float lowLevel = 0.0f;
    float offsetLevel = 0.0f;
    float specular[4] = {0.5f, 256.0f, 0.4f, 0.0f};
    float yOffset = 0.0f;
    float foamParameters[4] = {0.5f, 0.5f, 0.75f, 0.75f};
    float derived[kDerivedVectors][4] = {};
    float colours[3][4] = {{0.140625f, 0.207031f, 0.183594f, 0.0f},
                           {0.261719f, 0.425781f, 0.390625f, 0.0f},
                           {1.0f, 1.0f, 1.0f, 0.0f}};
    uint32_t flags = 0;
    std::unique_ptr<CDspStdTexture> textures[2];

private:
    void SetDefaults();
};

class CMtlWaterHandler final : public CDspMaterialHandler {
public:
    CMtlWaterHandler();
    ~CMtlWaterHandler() override;
    // Deletes the handler and empties the engine record's entry.
    void Release() override;
    // The engine record's handler, made when its entry is empty.
    static CMtlWaterHandler* Get();
    bool Complete() const;

    std::unique_ptr<CShdPS_WaterSpecularNormalReflection> surfacePixel;
    std::unique_ptr<CShdVS_WaterSpecularNormalReflection> surfaceVertex;
    std::unique_ptr<CShdVS_WaterSpecularNormalReflectionPosVertex> surfaceVertexPos;
    std::unique_ptr<CShdPS_WaterMask> maskPixel;
    std::unique_ptr<CShdVS_WaterMask> maskVertex;
    std::unique_ptr<CShdVS_WaterMaskPosVertex> maskVertexPos;
};

class CMtlWater final : public CDspMaterial {
public:
    // What Begin answers: the mesh supplies positions, or the grid layout
    // places the vertex index.
    static constexpr uint32_t kPositionVertex = 1;
    static constexpr uint32_t kGridVertex = 0x200000;
    // Render passes: the water mask (3, 5) and the water surface (6).
    static constexpr int32_t kMaskPass = 3;
    static constexpr int32_t kSecondMaskPass = 5;
    static constexpr int32_t kSurfacePass = 6;
    // Environment slots the surface reads besides its pass's own.
    static constexpr uint32_t kReflectionSlot = 3;
    static constexpr uint32_t kSceneTextureSlot = 5;

    // The template is borrowed; the value is kept and read by nothing.
    CMtlWater(const CMtlWaterTemplate& waterTemplate, float value);

    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t, bool) override {}
    uint16_t GetTypeId() const override { return kMtlWaterTypeId; }
    void Describe(CDspMaterialDescription& description) const override;
    // instanceData is the node's material data (four vectors); none draws
    // as a mesh of positions.
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;

    const CMtlWaterTemplate& Template() const { return *template_; }
    float Value() const { return value_; }

private:
    const CMtlWaterTemplate* template_;
    float value_;
};
