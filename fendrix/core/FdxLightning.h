// The lightning: a jagged bolt thrown anew at a fixed strike interval and
// revealed along its length during each strike. The processor computes the
// points and hands them to the vertex shader as constants; the template
// owns a small vertex buffer that only says which point and which side.
#pragma once

#include "fendrix/core/FdxParticleRecords.h"
#include "fendrix/core/FdxRenderElement.h"
#include "fendrix/core/FdxKindVertexShader.h"
#include "fendrix/core/FdxRenderElementTemplate.h"
#include "fendrix/include/FdxRenderElement.h"

#include <cstdint>
#include <memory>
#include <string>

class CBaseStreamIn;
class CBaseStreamOut;
class CFdxManager;
class CShdVS_Lightning;
struct SFdxShaderConstantDef;
struct SFdxShaderRegisterMap;

// Two shader registers.
struct SFdxLightningPoint {
    CMatVector3 position;
    float fraction;  // i / N
    float columnWidth;
    float columnOffset;
    float zero;
    float progress;
};
static_assert(sizeof(SFdxLightningPoint) == 32);

struct SFdxLightningLook {
    SFdxLightningLook() { SetDefaults(); }
    void SetDefaults();
    // False, with the record unchanged, when cut short.
    bool Read(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const;
    void SetFlag(uint32_t bits, bool on);

    std::string textureName;
    uint32_t blendMode;
    uint8_t pointCount;
    float duration;
    float strikeInterval;
    float travelTime;
    uint32_t flags;
    float columnWidth;
    uint32_t count;
};

class CFdxPtlLightningTemplate : public CFdxRenderElementTemplate {
public:
    // A bolt has a segment at least; its points stay below the ramp table.
    static constexpr uint32_t kLeastPoints = 2;

    CFdxPtlLightningTemplate(CFdxEffectTemplate* owner, const std::string& name);
    CFdxPtlLightningTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                             float fileScale);
    CFdxPtlLightningTemplate(const CFdxPtlLightningTemplate& source, CFdxEffectTemplate* owner);
    ~CFdxPtlLightningTemplate() override;

    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    void FillRenderDescription(SFdxRenderDescription& description) override;

    void LoadTextures() override;
    void ReleaseTextures() override;
    void ApplyFixedSettings();
    void SetupRendering();
    void CreateBoltVertices();

    // The look's count as the bolt takes it: at least 2, and no more than
    // the registers below the ramp table hold (60).
    uint32_t GetPointCount() const { return pointCount; }
    const SFdxColorSizeRamp& GetRamp() const { return ramp; }
    const SFdxLightningLook& GetLook() const { return look; }
    int32_t GetVertexBuffer() const { return vertexBuffer; }
    const SFdxShaderRegisterMap* GetVertexRegisterMap() const { return vertexShader.GetMap(); }

private:
    void AcquireVertexShader() override;
    void ApplySettings() override;
    bool ReadRecord(CBaseStreamIn& stream);
    void Finish();

    SFdxColorSizeRamp ramp;
    SFdxLightningLook look;
    uint32_t featureFlags = 0;
    int32_t texture = -1;
    int32_t vertexBuffer = -1;
    uint32_t pointCount = 2;

    CFdxKindVertexShader<CShdVS_Lightning> vertexShader;
};

class CFdxPtlLightningElement : public CFdxEffectRenderElement, public FdxEffectLightningElement {
public:
    CFdxPtlLightningElement(CFdxEffect* effect, CFdxPtlLightningTemplate* lightning);
    ~CFdxPtlLightningElement() override;

    // A fixed box, whatever the bolt holds.
    void UpdateLocalBounds() override;
    bool UpdateElement(float totalTime, float phase, float fade) override;

    const SFdxLightningPoint* GetPoints() const { return points.get(); }
    uint32_t GetPointCount() const { return pointCount; }
    float GetStrikeTime() const { return strikeTime; }
    float GetProgressStep() const { return progressStep; }
    const CMatVector4& GetElementVector() const { return elementVector; }
    const CMatVector4& GetFadeRangeVector() const { return fadeRangeVector; }

private:
    void Strike();

    CFdxPtlLightningTemplate* lightning;
    CMatVector4 elementVector;
    CMatVector4 fadeRangeVector;
    CMatVector4 viewRows[3];
    CMatMatrix44 viewProjection;
    std::unique_ptr<SFdxLightningPoint[]> points;
    uint32_t pointCount;
    float strikeTime = 0.0f;
    float progressStep;
};
