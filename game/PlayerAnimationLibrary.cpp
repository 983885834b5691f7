#include "game/PlayerAnimationLibrary.h"

#include "visual/VisInstances.h"
#include "visual/VisTemplates.h"

namespace Game::Kv {

// Rows by weapon class; in each, stances 0 to 3 with body kinds male,
// female, child. Knife and no weapon share their clips; the child has one
// template for lying and crouching and one for standing and aiming.
const uint32_t kAnimationTemplateIds[kAnimationInstanceCount] = {
    3892, 3892, 4624, 3892, 3892, 4624, 4926, 4926, 4623, 4926, 4926, 4623,  // launcher
    329,  3266, 4624, 328,  3264, 4624, 3604, 3652, 4623, 3599, 3607, 4623,  // rifle
    586,  3343, 4624, 1655, 3263, 4624, 585,  3651, 4623, 3600, 3608, 4623,  // hand gun
    1661, 3265, 4624, 1660, 3262, 4624, 1659, 3650, 4623, 3605, 3609, 4623,  // knife
    1661, 3265, 4624, 1660, 3262, 4624, 1659, 3650, 4623, 3605, 3609, 4623,  // none
};

int32_t AnimationLibraryIndex(int32_t weaponClass, int32_t stance, int32_t bodyKind)
{
    if (weaponClass < 0 || weaponClass >= kWeaponClassCount || stance < 0 || stance >= kStanceCount ||
        bodyKind < 0 || bodyKind >= kAnimationBodyKindCount) {
        return -1;
    }
    return 12 * weaponClass + 3 * stance + bodyKind;
}

CPlayerAnimationLibrary::CPlayerAnimationLibrary(Visual::CTemplateManager& manager)
{
    for (int32_t i = 0; i < kAnimationInstanceCount; ++i) {
        templates[i] = manager.FindAnimationTemplate(kAnimationTemplateIds[i]);
        Visual::CAnimationTemplate* used = templates[i];
        if (!used) {
            if (!emptyTemplate) {
                emptyManager = std::make_unique<Visual::CTemplateManager>(false);
                emptyTemplate = std::make_unique<Visual::CAnimationTemplate>(*emptyManager);
            }
            used = emptyTemplate.get();
        }
        instances[i] = new Visual::CAnimation(*used);
    }
}

CPlayerAnimationLibrary::~CPlayerAnimationLibrary()
{
    for (Visual::CAnimation*& instance : instances) {
        delete instance;
        instance = nullptr;
    }
    // The instances are gone, so the empty template is unused; then its
    // manager may go.
    emptyTemplate.reset();
    emptyManager.reset();
}

void CPlayerAnimationLibrary::ResetToDefault()
{
    for (Visual::CAnimation* instance : instances)
        instance->ActivatePart("default");
}

Visual::CAnimation* CPlayerAnimationLibrary::GetInstance(int32_t weaponClass, int32_t stance, int32_t bodyKind) const
{
    const int32_t index = AnimationLibraryIndex(weaponClass, stance, bodyKind);
    return index < 0 ? nullptr : instances[index];
}

Visual::CAnimationTemplate* CPlayerAnimationLibrary::GetTemplate(int32_t index) const
{
    return index >= 0 && index < kAnimationInstanceCount ? templates[index] : nullptr;
}

}  // namespace Game::Kv
