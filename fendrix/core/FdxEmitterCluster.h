// The emitter cluster: a set of members placed at random in a box or on an
// ellipsoid around the element's origin, each emitting the particles of a
// local-space emitter from its own place with its own clock. The processor
// keeps one position and phase per member; the vertex shader computes the
// particles.
#pragma once

#include "fendrix/core/FdxParticleRecords.h"
#include "fendrix/core/FdxRenderElement.h"
#include "fendrix/core/FdxKindVertexShader.h"
#include "fendrix/core/FdxParticleTemplate.h"
#include "fendrix/include/FdxRenderElement.h"

#include <cstdint>
#include <string>

class CBaseStreamIn;
class CBaseStreamOut;
class CFdxManager;
class CShdVS_EmitterCluster;
struct SFdxShaderConstantDef;
struct SFdxShaderRegisterMap;

struct SFdxClusterShape {
    static constexpr uint32_t kFixedMembers = 0x1;
    static constexpr uint32_t kRandomPhase = 0x2;
    static constexpr uint32_t kShapeBox = 0;
    static constexpr uint32_t kShapeEllipsoid = 1;
    static constexpr uint32_t kRecordSize = 28;

    SFdxClusterShape() { SetDefaults(); }
    void SetDefaults();
    // u32 version, member count, flags, shape, three extents. False, with
    // the record unchanged, when cut short.
    bool Read(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const;
    // Extents x manager scale x fileScale, in the manager's axes.
    void Bake(const CFdxManager* manager, float fileScale);
    void SetFlag(uint32_t bits, bool on);

    uint32_t memberCount;
    uint32_t flags;
    CMatVector3 extents;
    uint32_t shape;
};

class CFdxPtlEmitterClusterTemplate : public CFdxParticleTemplate {
public:
    // Particles the shared buffers hold for all members together.
    static constexpr uint32_t kMaxParticles = 2000;

    // Default records, 50 particles per member, lifetime 1.5 s.
    CFdxPtlEmitterClusterTemplate(CFdxEffectTemplate* owner, const std::string& name);
    CFdxPtlEmitterClusterTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                                  float fileScale);
    CFdxPtlEmitterClusterTemplate(const CFdxPtlEmitterClusterTemplate& source, CFdxEffectTemplate* owner);
    // Out of line: the vertex shader class is only declared here.
    ~CFdxPtlEmitterClusterTemplate() override;

    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    void FillRenderDescription(SFdxRenderDescription& description) override;
    void BindElementConstants(SFdxRenderDescription& description, const CMatVector4* block,
                              const CMatVector4* members) const;

    void UpdateFlags() override;
    void Prepare() override;

    // The members every element has: the record's count, limited so that
    // all their particles fit the shared buffers and their table fits below
    // the next register the variant reads.
    uint32_t GetMemberCount() const { return memberCount; }
    const SFdxParticleMotion& GetMotion() const { return motion; }
    const SFdxClusterShape& GetShape() const { return shape; }
    bool GetBlendFog() const { return blendFog; }
    const SFdxShaderRegisterMap* GetVertexRegisterMap() const { return vertexShader.GetMap(); }
    bool IsWorldSpace() const { return !HasFlag(FdxElementLocalSpace); }

private:
    void AcquireVertexShader() override;
    bool ReadRecord(CBaseStreamIn& stream);
    void Bake(float fileScale);

    SFdxParticleMotion motion;
    SFdxClusterShape shape;
    bool blendFog = false;
    uint32_t memberCount = 0;

    CFdxKindVertexShader<CShdVS_EmitterCluster> vertexShader;
    uint32_t elementGroupCount = 0;
};

class CFdxPtlEmitterClusterElement : public CFdxAcceleratedElement, public FdxEffectEmitterClusterElement {
public:
    enum EBlockEntry : uint32_t {
        kEntryMemberScale = 0,
        kEntryAcceleration = 1,
        kEntryAlpha = 2,
        kEntryCameraFade = 3,
        kEntryTime = 4,
        kEntryViewRows = 5,  // 5..7
        kEntryProjection = 8,  // 8..11
        kEntryOrientation = 12,  // 12..16
        kEntryLight = 17,  // 17..19
        kEntryLightPoints = 20,  // 20..25
        kBlockSize = 26,
    };

    CFdxPtlEmitterClusterElement(CFdxEffect* effect, CFdxPtlEmitterClusterTemplate* cluster);
    ~CFdxPtlEmitterClusterElement() override;

    void SetDirection(const CMatVector3& direction) override;

    void UpdateLocalBounds() override;
    bool UpdateElement(float totalTime, float phase, float fade) override;
    void SaveState(CBaseStreamOut& stream) override;
    void LoadState(CBaseStreamIn& stream) override;

    void PlaceMembers();
    void AdvanceMembers(float totalTime, float phase);

    const CMatVector4* GetBlock() const { return block; }
    CMatVector4* GetMembers() { return members; }
    const CMatVector4* GetMembers() const { return members; }
    uint32_t GetMemberCount() const { return memberCount; }
    float GetLastTotalTime() const { return lastTotalTime; }
    CFdxPtlEmitterClusterTemplate* GetClusterTemplate() const { return cluster; }

private:
    // A new place: in the box, or on the ellipsoid.
    void PlaceInBox(CMatVector4& member) const;
    CMatVector3 DrawDirection() const;
    float StartPhase() const;

    CFdxPtlEmitterClusterTemplate* cluster;
    CMatVector4 block[kBlockSize];
    CMatVector4* members = nullptr;
    uint32_t memberCount = 0;
    float lastTotalTime = 0.0f;
    float lastPhase = 0.0f;
};
