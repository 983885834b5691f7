// The emitter's element template: its five parameter records, read from the
// effect file and baked once, and what they give every element and the host:
// template flags, the vertex shader's feature flags, render parameters,
// textures, a spawn table (world-space mode), bounds of the particles' paths
// (local-space mode) and the constant part of every element's render
// description.
#pragma once

#include "fendrix/core/FdxParticleRecords.h"
#include "fendrix/core/FdxKindVertexShader.h"
#include "fendrix/core/FdxParticleTemplate.h"

#include <cstdint>
#include <memory>
#include <string>

class CShdVS_Emitter;
struct SFdxShaderConstantDef;
struct SFdxShaderRegisterMap;

// Where particle i is born, in the element's frame.
struct SFdxSpawnRecord {
    float phase;  // birth phase 0..1
    float speed;  // initial speed
    CMatVector3 direction;  // not unit length in general
    CMatVector3 position;
};

struct SFdxRandomParticle;

// The spawn record of a random particle under the motion record: phase
// from the birth spread, speed lowered by up to the speed variance, the
// particle's direction spread and offset, and its birth point in the volume
// (on the surface with shell 1).
SFdxSpawnRecord FdxMakeSpawnRecord(const SFdxRandomParticle& particle, const SFdxParticleMotion& motion);

class CFdxPtlEmitterTemplate;

// Bounds of every particle path of a local-space emitter, from the
// template's records, widened by a margin for the particles' size and swirl.
class CFdxEmitterBounds {
public:
    CFdxEmitterBounds(const CFdxPtlEmitterTemplate& owner, const CMatVector3& margin)
        : owner(owner), margin(margin)
    {
    }
    // The box in the element's frame around every path over one lifetime,
    // for the acceleration A and the deceleration w.
    CMatBox ComputeLocalBounds(const CMatVector3& acceleration, float deceleration) const;
    const CMatVector3& GetMargin() const { return margin; }

private:
    const CFdxPtlEmitterTemplate& owner;
    CMatVector3 margin;
};

class CFdxPtlEmitterTemplate : public CFdxParticleTemplate {
public:
    // Entries of an element's constant block.
    static constexpr uint32_t kElementBlockSize = 26;
    // The newest record version; later ones read like it.
    static constexpr uint16_t kNewestVersion = 11;
    // Bytes of the motion block of records before version 10.
    static constexpr uint32_t kLegacyMotionSize = 164;

    // Default records, lifetime 1.5 s.
    CFdxPtlEmitterTemplate(CFdxEffectTemplate* owner, const std::string& name);
    // The emitter record of an effect file, baked with manager scale x
    // fileScale. IsValid tells whether the record was read whole.
    CFdxPtlEmitterTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                           float fileScale);
    // The records as they are (already baked); textures are loaded again.
    CFdxPtlEmitterTemplate(const CFdxPtlEmitterTemplate& source, CFdxEffectTemplate* owner);
    // Out of line: the vertex shader class is only declared here.
    ~CFdxPtlEmitterTemplate() override;

    // A new emitter element, announced to the effect's responder.
    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    // The particle kinds' steps, then the bounds.
    void Rebuild(bool reloadTextures) override;
    void FillRenderDescription(SFdxRenderDescription& description) override;

    // Points the per-element records of a description this template filled
    // at the element's block of kElementBlockSize entries.
    void BindElementConstants(SFdxRenderDescription& description, const CMatVector4* block) const;

    const SFdxParticleMotion& GetMotion() const { return motion; }
    bool IsWorldSpace() const { return (motion.motionFlags & FdxMotionWorldSimulation) != 0; }
    // One record per particle in world-space mode; null otherwise.
    const SFdxSpawnRecord* GetSpawnTable() const { return spawnTable.get(); }
    uint32_t GetSpawnCount() const { return spawnCount; }
    const CFdxEmitterBounds& GetBounds() const { return *bounds; }
    // The register map of the chosen vertex variant; null when none fits.
    const SFdxShaderRegisterMap* GetVertexRegisterMap() const { return vertexShader.GetMap(); }

    // Steps of the constructors and Rebuild.
    void UpdateFlags() override;
    void Prepare() override;

private:
    void AcquireVertexShader() override;
    // Reads the record after the name and kind tag; false when it is cut
    // short or a part of it cannot be read.
    bool ReadRecord(CBaseStreamIn& stream);
    // The motion block of records before version 10, over the defaults.
    static bool ReadLegacyMotion(CBaseStreamIn& stream, SFdxParticleMotion& motion);
    void Bake(float fileScale);
    void BuildSpawnTable();
    void MakeBounds();

    SFdxParticleMotion motion;
    std::unique_ptr<SFdxSpawnRecord[]> spawnTable;
    uint32_t spawnCount = 0;
    std::unique_ptr<CFdxEmitterBounds> bounds;

    CFdxKindVertexShader<CShdVS_Emitter> vertexShader;
    // Block entries of the per-element groups the chosen variant reads, in
    // description order.
    uint8_t elementGroups[10] = {};
    uint32_t elementGroupCount = 0;
};
