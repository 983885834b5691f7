// The orbiter: particles that circle the element's origin on wave-shaped
// paths, computed wholly by the vertex shader from the shared random
// particle data, the element's phase and the template's path record. The
// processor side picks the shader variant and textures, fills the render
// description once, refreshes a few constants per frame and bounds the
// paths.
#pragma once

#include "fendrix/core/FdxParticleRecords.h"
#include "fendrix/core/FdxRenderElement.h"
#include "fendrix/core/FdxKindVertexShader.h"
#include "fendrix/core/FdxParticleTemplate.h"
#include "fendrix/include/FdxRenderElement.h"

#include <cstdint>
#include <string>

class CBaseStreamIn;
class CFdxManager;
class CShdVS_Orbiter;
struct SFdxShaderConstantDef;
struct SFdxShaderRegisterMap;

// The path record: eleven vectors and a flag word.
struct SFdxOrbitMotion {
    enum EVector : uint32_t {
        Timing = 0,  // -, birth spread, phase start, phase scale
        PhaseOffset = 1,
        Frequency = 2,
        Radius = 3,
        Acceleration = 4,
        Scatter = 5,
        Drift = 6,
        RadiusVariance = 7,
        WidenAxis = 8,
        WidenScale = 9,
        Spare = 10,
        kVectorCount = 11,
        // The vectors the file and the shader hold.
        kStoredVectors = 10,
    };
    static constexpr uint32_t kWrapPhase = 0x2;
    static constexpr uint32_t kRecordSize = 168;

    SFdxOrbitMotion() { SetDefaults(); }
    void SetDefaults();
    // u32 version, 40 floats (V0..V9), u32 flags; a birth spread of 0 is
    // read as 1e-4. False, with the record unchanged, when cut short.
    bool Read(CBaseStreamIn& stream);
    // Radius, scatter, drift and acceleration x manager scale x fileScale,
    // then the manager's axes for every vector but V0..V2.
    void Bake(const CFdxManager* manager, float fileScale);
    // An estimate of the paths for a path phase from 0 to 1.
    void ComputeBounds(CMatBox& out) const;

    void SetBirthSpread(float x);
    void SetPhaseStart(float x);
    // Per axis (offset, turns).
    void SetWaves(float offsetX, float turnsX, float offsetY, float turnsY, float offsetZ, float turnsZ);
    void SetRadius(float x, float y, float z);
    void SetScatter(const CMatVector3& v);
    void SetFlag(uint32_t bits, bool on);

    CMatVector4 vectors[kVectorCount];
    uint32_t flags;
};

class CFdxPtlOrbiterTemplate : public CFdxParticleTemplate {
public:
    // Default records, lifetime 1.5 s.
    CFdxPtlOrbiterTemplate(CFdxEffectTemplate* owner, const std::string& name);
    // The orbiter record of an effect file, baked with manager scale x
    // fileScale. IsValid tells whether it was read whole.
    CFdxPtlOrbiterTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream, float fileScale);
    CFdxPtlOrbiterTemplate(const CFdxPtlOrbiterTemplate& source, CFdxEffectTemplate* owner);
    // Out of line: the vertex shader class is only declared here.
    ~CFdxPtlOrbiterTemplate() override;

    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    void FillRenderDescription(SFdxRenderDescription& description) override;
    void BindElementConstants(SFdxRenderDescription& description, const CMatVector4* block) const;

    void UpdateFlags() override;
    void Prepare() override;

    const SFdxOrbitMotion& GetOrbit() const { return orbit; }
    const SFdxShaderRegisterMap* GetVertexRegisterMap() const { return vertexShader.GetMap(); }

private:
    void AcquireVertexShader() override;
    bool ReadRecord(CBaseStreamIn& stream);
    void Bake(float fileScale);

    SFdxOrbitMotion orbit;

    CFdxKindVertexShader<CShdVS_Orbiter> vertexShader;
    uint32_t elementGroupCount = 0;
};

class CFdxPtlOrbiterElement : public CFdxEffectRenderElement, public FdxEffectOrbiterElement {
public:
    enum EBlockEntry : uint32_t {
        kEntryAlpha = 0,
        kEntryCameraFade = 1,
        kEntryTime = 2,
        kEntryViewRows = 3,  // 3..5
        kEntryProjection = 6,  // 6..9
        kEntryOrientation = 10,  // 10..14
        kEntryLight = 15,  // 15..17
        kEntryLightPoints = 18,  // 18..23
        kBlockSize = 24,
    };

    CFdxPtlOrbiterElement(CFdxEffect* effect, CFdxPtlOrbiterTemplate* orbiter);

    // The paths' box, grown by the largest particle.
    void UpdateLocalBounds() override;
    // Every particle, at every distance up to far; the effect's fade-out
    // does not dim an orbiter.
    bool UpdateElement(float totalTime, float phase, float fade) override;

    const CMatVector4* GetBlock() const { return block; }
    CFdxPtlOrbiterTemplate* GetOrbiterTemplate() const { return orbiter; }

private:
    CFdxPtlOrbiterTemplate* orbiter;
    CMatVector4 block[kBlockSize];
};
