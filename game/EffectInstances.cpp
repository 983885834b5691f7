/*
 * Makes effect instances from a template or its id; the id form only looks the template up and
 * passes it on, so the null check below serves both.
 */
#include "game/EffectInstances.h"

#include "visual/VisTemplates.h"

namespace Game {

std::unique_ptr<Visual::CEffect> CreateEffectInstance(const Visual::CTemplateManager& templates,
                                                      uint32_t templateId, uint32_t seed)
{
    return CreateEffectInstance(templates.FindEffectTemplate(templateId), seed);
}

std::unique_ptr<Visual::CEffect> CreateEffectInstance(Visual::CEffectTemplate* effectTemplate, uint32_t seed)
{
    if (effectTemplate == nullptr)
        return nullptr;
    return std::make_unique<Visual::CEffect>(*effectTemplate, seed);
}

}  // namespace Game
