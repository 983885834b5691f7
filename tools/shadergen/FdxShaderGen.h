// The effect library's shader classes: every valid feature-flag word of a
// class expanded from fendrix/shaders/programs, checked, packed at level 9
// with equal texts sharing one record, and written as one source of
// variant tables, register maps and literal tables.
#pragma once

#include <string>
#include <vector>

#include "tools/shadergen/ShaderGen.h"

namespace shadergen {

struct EffectClass {
    const char* name;     // CShdPS_PtlStandard
    const char* program;  // template file name without extension
    uint32_t kind;        // 0 vertex, 1 pixel
    std::vector<std::string> entries;  // register map entries in order
    uint32_t ignore = 0;               // flags the texts do not depend on
};

const std::vector<EffectClass>& EffectClasses();
// The valid words of a kind in ascending order.
std::vector<uint32_t> EffectWords(uint32_t kind);
Family EffectFamily(const EffectClass& c);
// Writes FdxShaderRecords.cpp into directory.
bool BuildEffectShaders(const std::string& programs, const std::string& directory, Error& error);

}  // namespace shadergen
