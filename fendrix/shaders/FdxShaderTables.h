// The tables shadergen writes for each effect shader class: its variants in
// ascending flag order with their packed texts and literal tables, and one
// register map per variant.
#pragma once

#include <cstdint>

#include "fendrix/shaders/FdxGeneratedShader.h"

struct SFdxShaderClassTable {
    const SFdxShaderVariant* variants;
    const SFdxShaderRegisterMap* maps;
    uint32_t variantCount;
    uint32_t textCount;  // distinct packed texts
};

extern const SFdxShaderClassTable kFdxTable_CShdPS_PtlStandard;
extern const SFdxShaderClassTable kFdxTable_CShdPS_PtlAdd;
extern const SFdxShaderClassTable kFdxTable_CShdPS_PtlMultiply;
extern const SFdxShaderClassTable kFdxTable_CShdVS_Trail;
extern const SFdxShaderClassTable kFdxTable_CShdVS_Lightning;
extern const SFdxShaderClassTable kFdxTable_CShdVS_Orbiter;
extern const SFdxShaderClassTable kFdxTable_CShdVS_Emitter;
extern const SFdxShaderClassTable kFdxTable_CShdVS_EmitterCluster;
