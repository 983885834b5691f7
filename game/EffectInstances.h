// The presentation's one way to make an effect instance from a template id.
// Ids come from files and tables and may name no effect template; such an
// id gives no instance, so whatever asked for it plays nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "visual/VisInstances.h"

namespace Visual {
class CEffectTemplate;
class CTemplateManager;
}  // namespace Visual

namespace Game {

// Null, and nothing built, when the id names no effect template.
std::unique_ptr<Visual::CEffect> CreateEffectInstance(const Visual::CTemplateManager& templates,
                                                      uint32_t templateId, uint32_t seed);
// For a template looked up earlier: null gives null.
std::unique_ptr<Visual::CEffect> CreateEffectInstance(Visual::CEffectTemplate* effectTemplate, uint32_t seed);

}  // namespace Game
