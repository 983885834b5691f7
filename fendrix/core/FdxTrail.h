// The trail: a ribbon along a ring of points, newest first, handed to the
// vertex shader as constants every frame and drawn over the manager's ramp
// buffer, a Hermite curve between consecutive points widened by the
// colour-and-size ramp.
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
class CShdVS_Trail;
struct SFdxShaderConstantDef;
struct SFdxShaderRegisterMap;

// Two shader registers.
struct SFdxTrailPoint {
    CMatVector3 position;
    float age;  // 0 newest, above 1 dead
    CMatVector3 tangent;
    float weight;
};
static_assert(sizeof(SFdxTrailPoint) == 32);

class CFdxTrailPointRing {
public:
    explicit CFdxTrailPointRing(uint32_t capacity);
    // Advances the head, then stores there over the oldest point.
    void Push(const SFdxTrailPoint& point);
    // i = 0 is the newest.
    const SFdxTrailPoint& Newest(uint32_t i) const { return points[(capacity + head - i % capacity) % capacity]; }
    uint32_t GetCapacity() const { return capacity; }

private:
    uint32_t capacity;
    uint32_t head = 0;
    std::unique_ptr<SFdxTrailPoint[]> points;
};

struct SFdxTrailLook {
    // Points a trail can draw: its segments within the most triangles the
    // template announces and its point registers below the ramp table.
    static constexpr uint32_t kMaxPoints = 50;

    SFdxTrailLook() { SetDefaults(); }
    void SetDefaults();
    // False, with the record unchanged, when cut short.
    bool Read(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const;
    void SetFlag(uint32_t bits, bool on);

    std::string textureName;
    uint32_t blendMode;
    uint32_t pointCount;
    float pointLifetime;
    CMatVector4 mapping;  // u = side x, + y; v = age x z
    CMatVector4 offset;
    uint32_t flags;
    float widthVariation;
};

class CFdxPtlTrailTemplate : public CFdxRenderElementTemplate {
public:
    // 49 segments of 20 triangles.
    static constexpr uint32_t kMaxPrimitives = 980;
    static constexpr uint32_t kTrianglesPerSegment = 20;

    CFdxPtlTrailTemplate(CFdxEffectTemplate* owner, const std::string& name);
    CFdxPtlTrailTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream, float fileScale);
    CFdxPtlTrailTemplate(const CFdxPtlTrailTemplate& source, CFdxEffectTemplate* owner);
    ~CFdxPtlTrailTemplate() override;

    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    void FillRenderDescription(SFdxRenderDescription& description) override;

    void LoadTextures() override;
    void ReleaseTextures() override;
    void ApplyFixedSettings();
    void SetupRendering();

    // The look's point count as the ring takes it: 0 reads as 1 (a trail
    // that never draws), more than kMaxPoints as kMaxPoints.
    uint32_t GetPointCount() const;
    const SFdxColorSizeRamp& GetRamp() const { return ramp; }
    const SFdxLightingLayer& GetLayer() const { return layer; }
    const SFdxTrailLook& GetLook() const { return look; }
    uint32_t GetFeatureFlags() const { return featureFlags; }
    uint32_t GetPixelFlags() const { return pixelFlags; }
    const CMatMatrix44& GetBasis() const { return basis; }
    const SFdxShaderRegisterMap* GetVertexRegisterMap() const { return vertexShader.GetMap(); }

private:
    void AcquireVertexShader() override;
    void ApplySettings() override;
    bool ReadRecord(CBaseStreamIn& stream);
    void Bake(float fileScale);

    SFdxColorSizeRamp ramp;
    SFdxLightingLayer layer;
    SFdxTrailLook look;
    uint32_t featureFlags = 0;
    uint32_t pixelFlags = 0;
    int32_t texture = -1;
    int32_t normalMap = -1;
    bool fogAllowed = false;
    CMatMatrix44 basis;

    CFdxKindVertexShader<CShdVS_Trail> vertexShader;
};

class CFdxPtlTrailElement : public CFdxEffectRenderElement, public FdxEffectTrailElement {
public:
    CFdxPtlTrailElement(CFdxEffect* effect, CFdxPtlTrailTemplate* trail);
    ~CFdxPtlTrailElement() override;

    // FdxEffectTrailElement
    void AddTrailPoint(const CMatVector3& position, float age) override;
    void Idle() override {}
    void SetPosition(const CMatVector3& position) override;

    void UpdateLocalBounds() override;
    bool UpdateElement(float totalTime, float phase, float fade) override;
    void SaveState(CBaseStreamOut& stream) override;
    void LoadState(CBaseStreamIn& stream) override;

    // A fixed walk of as many points as the ring holds, from a reseeded
    // generator, so that every new trail shows the same ribbon.
    void SeedPoints();
    // The live points, newest first, into the point array; their count.
    uint32_t CollectPoints(float totalTime);

    const CFdxTrailPointRing& GetRing() const { return ring; }
    const SFdxTrailPoint* GetPoints() const { return points.get(); }
    const CMatVector4& GetElementVector() const { return elementVector; }
    const CMatVector4* GetViewRows() const { return viewRows; }
    const CMatVector4& GetStoredPosition() const { return position; }
    float GetLastTime() const { return lastTime; }
    CFdxPtlTrailTemplate* GetTrailTemplate() const { return trail; }

private:
    CFdxPtlTrailTemplate* trail;
    CMatVector4 elementVector;
    CMatVector4 viewRows[3];
    CMatMatrix44 viewProjection;
    std::unique_ptr<SFdxTrailPoint[]> points;
    CFdxTrailPointRing ring;
    CMatVector4 position;
    float lastTime = 0.0f;
};
