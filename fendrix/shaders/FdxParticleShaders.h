// The particle shader classes: one vertex class per render element kind
// and one pixel class per blend family, each serving the variants
// shadergen wrote from fendrix/shaders/programs.
#pragma once

#include "fendrix/shaders/FdxGeneratedShader.h"
#include "fendrix/shaders/FdxShaderTables.h"

// A class over its generated table.
template <class Kind>
class CFdxTableShader : public Kind {
public:
    void GetVariant(uint32_t index, SFdxShaderVariant& variant) const override { variant = table.variants[index]; }
    const SFdxShaderRegisterMap* GetRegisterMap(uint32_t index) const override { return &table.maps[index]; }
    const SFdxShaderClassTable& GetTable() const { return table; }

protected:
    CFdxTableShader(CFdxManager& manager, const SFdxShaderClassTable& table)
        : Kind(manager, table.variantCount), table(table)
    {
    }

private:
    const SFdxShaderClassTable& table;
};

// Pixel register map entries.
enum : uint32_t {
    FdxPsEntryParams = 0,       // first constant register (element parameters A, B)
    FdxPsEntryMainSampler = 1,  // main texture
    FdxPsEntryFrameSampler = 2, // second animation frame
    FdxPsEntryNormalSampler = 3,
};

// Blend modes 0, 1 and 6 and above: colour = t.rgb c0.rgb + c1.rgb.
class CShdPS_PtlStandard : public CFdxTableShader<CFdxGeneratedPixelShader> {
public:
    explicit CShdPS_PtlStandard(CFdxManager& manager)
        : CFdxTableShader(manager, kFdxTable_CShdPS_PtlStandard)
    {
    }
};

// Blend modes 2 to 4: colour = t.rgb c0.rgb t.a, premultiplied.
class CShdPS_PtlAdd : public CFdxTableShader<CFdxGeneratedPixelShader> {
public:
    explicit CShdPS_PtlAdd(CFdxManager& manager) : CFdxTableShader(manager, kFdxTable_CShdPS_PtlAdd) {}
};

// Blend mode 5: colour = 1 + t.a (t.rgb c0.rgb - 1), white to the tinted texel.
class CShdPS_PtlMultiply : public CFdxTableShader<CFdxGeneratedPixelShader> {
public:
    explicit CShdPS_PtlMultiply(CFdxManager& manager) : CFdxTableShader(manager, kFdxTable_CShdPS_PtlMultiply) {}
};

// Trail register map entries; the points take two registers each from c0.
enum : uint32_t {
    FdxTrailEntryFog = 0,  // not read: the fog variants need no colour
    FdxTrailEntryViewRows = 1,
    FdxTrailEntryViewProjection = 2,
    FdxTrailEntryEnvelope = 3,
    FdxTrailEntryElement = 4,  // alpha pair, fog scale and offset
    FdxTrailEntryBasis = 5,    // Hermite basis rows
    FdxTrailEntryMapping = 6,  // texture mapping
    FdxTrailEntryPoints = 7,
    FdxTrailEntryRamp = 8,
    FdxTrailEntryNone = 9,
    kFdxTrailMaxPoints = 50,
};

// Lightning register map entries; the points take two registers each from c0.
enum : uint32_t {
    FdxLightningEntryFog = 0,  // not read
    FdxLightningEntryViewRows = 1,
    FdxLightningEntryViewProjection = 2,
    FdxLightningEntryFade = 3,     // fade range vector
    FdxLightningEntryElement = 4,  // alpha pair, fog scale and offset
    FdxLightningEntryEnvelope = 5,
    FdxLightningEntryPoints = 6,
    FdxLightningEntryRamp = 7,
    FdxLightningEntryNone = 8,
    kFdxLightningMaxPoints = 60,
};

// Every variant without "fog" shares one text, every one with it another.
class CShdVS_Trail : public CFdxTableShader<CFdxGeneratedVertexShader> {
public:
    explicit CShdVS_Trail(CFdxManager& manager) : CFdxTableShader(manager, kFdxTable_CShdVS_Trail) {}
};

class CShdVS_Lightning : public CFdxTableShader<CFdxGeneratedVertexShader> {
public:
    explicit CShdVS_Lightning(CFdxManager& manager) : CFdxTableShader(manager, kFdxTable_CShdVS_Lightning) {}
};

// Orbiter register map entries; the frame table starts at c0 with room for
// 64 frames and the copy of frame 0.
enum : uint32_t {
    FdxOrbiterEntryFog = 0,          // fog colour; the orbiter never chooses "fog"
    FdxOrbiterEntryLightPoints = 1,  // three points: (position, weight), colour
    FdxOrbiterEntryLight = 2,        // ambient, (diffuse, bend), (direction, wrap)
    FdxOrbiterEntryViewRows = 3,
    FdxOrbiterEntryProjection = 4,
    FdxOrbiterEntryFrames = 5,
    FdxOrbiterEntryTime = 6,      // (phase, frame rate, duration, spin)
    FdxOrbiterEntryAlpha = 7,     // alpha pair, fog scale and offset
    FdxOrbiterEntryOrientation = 8,  // axis rows, signs, mirror flags
    FdxOrbiterEntryVariance = 9,
    FdxOrbiterEntryRecord = 10,   // V0..V9 of the orbit record
    FdxOrbiterEntryFrameConstant = 11,
    FdxOrbiterEntryCameraFade = 12,
    FdxOrbiterEntryEnvelope = 13,
    FdxOrbiterEntryRamp = 14,
    FdxOrbiterEntryNone = 15,
    kFdxMaxFrames = 64,
};

// The texts do not depend on "world_coordinates".
class CShdVS_Orbiter : public CFdxTableShader<CFdxGeneratedVertexShader> {
public:
    explicit CShdVS_Orbiter(CFdxManager& manager) : CFdxTableShader(manager, kFdxTable_CShdVS_Orbiter) {}
};

// Emitter register map entries; the frame table starts at c0.
enum : uint32_t {
    FdxEmitterEntryFog = 0,          // fog colour; "fog" variants only
    FdxEmitterEntryLightPoints = 1,  // three points: (position, 1 / r^2), colour
    FdxEmitterEntryLight = 2,        // ambient, (colour, bend), (direction, wrap)
    FdxEmitterEntryViewRows = 3,
    FdxEmitterEntryProjection = 4,
    FdxEmitterEntryFrames = 5,
    FdxEmitterEntryTime = 6,         // (phase, animation cycles, duration, spin)
    FdxEmitterEntryAlpha = 7,        // alpha pair, fog scale and offset
    FdxEmitterEntryOrientation = 8,  // axis rows, signs, mirror flags
    FdxEmitterEntryVariance = 9,     // colour, size, second size, spin variance
    FdxEmitterEntryMotion = 10,      // motion words 0..23; local space only
    FdxEmitterEntryFrameConstant = 11,
    FdxEmitterEntryCameraFade = 12,
    FdxEmitterEntryAcceleration = 13,  // (A, deceleration); local space only
    FdxEmitterEntryEnvelope = 14,
    FdxEmitterEntryRamp = 15,
    FdxEmitterEntryNone = 16,
};

// One text per valid combination.
class CShdVS_Emitter : public CFdxTableShader<CFdxGeneratedVertexShader> {
public:
    explicit CShdVS_Emitter(CFdxManager& manager) : CFdxTableShader(manager, kFdxTable_CShdVS_Emitter) {}
};

// Emitter cluster register map entries: the emitter's, then the member
// scale and the member table, which starts at c0 below the frame table.
enum : uint32_t {
    FdxClusterEntryFog = 0,  // not read: the fog variants need no colour
    FdxClusterEntryLightPoints = 1,
    FdxClusterEntryLight = 2,
    FdxClusterEntryViewRows = 3,
    FdxClusterEntryProjection = 4,
    FdxClusterEntryFrames = 5,
    FdxClusterEntryTime = 6,
    FdxClusterEntryAlpha = 7,
    FdxClusterEntryOrientation = 8,
    FdxClusterEntryVariance = 9,
    FdxClusterEntryMotion = 10,
    FdxClusterEntryFrameConstant = 11,
    FdxClusterEntryCameraFade = 12,
    FdxClusterEntryAcceleration = 13,
    FdxClusterEntryEnvelope = 14,
    FdxClusterEntryRamp = 15,
    FdxClusterEntryMemberScale = 16,  // (1 / particles per member, 0, 0, 0)
    FdxClusterEntryMembers = 17,      // (position, phase) per member
    FdxClusterEntryNone = 18,
    kFdxClusterMaxMembers = 100,
};

// The texts do not depend on "world_coordinates": the particles are
// computed in the element's frame in both modes.
class CShdVS_EmitterCluster : public CFdxTableShader<CFdxGeneratedVertexShader> {
public:
    explicit CShdVS_EmitterCluster(CFdxManager& manager)
        : CFdxTableShader(manager, kFdxTable_CShdVS_EmitterCluster)
    {
    }
};
