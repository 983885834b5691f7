// The character animation library: one animation instance for every
// combination of weapon class, stance and body kind, each made on the
// animation template the id table names for it. The character animator
// asks an instance for a clip by name; where several clips share a name,
// the instance picks one at random.
#pragma once

#include <cstdint>
#include <memory>

namespace Visual {
class CAnimation;
class CAnimationTemplate;
class CTemplateManager;
}  // namespace Visual

namespace Game::Kv {

// Weapon classes: 0 launcher, 1 rifle, 2 hand gun, 3 knife, 4 none.
constexpr int32_t kWeaponClassCount = 5;
// Stances: 0 prone, 1 ducked, 2 standing, 3 aiming.
constexpr int32_t kStanceCount = 4;
constexpr int32_t kAnimationBodyKindCount = 3;
constexpr int32_t kAnimationInstanceCount = kWeaponClassCount * kStanceCount * kAnimationBodyKindCount;

// The animation template id of each index.
extern const uint32_t kAnimationTemplateIds[kAnimationInstanceCount];

// 12 x weapon class + 3 x stance + body kind; -1 outside the axes.
int32_t AnimationLibraryIndex(int32_t weaponClass, int32_t stance, int32_t bodyKind);

class CPlayerAnimationLibrary {
public:
    // Finds every index's template in the manager, in index order, and
    // makes its instance. An id the manager does not know gets an
    // instance on an empty template of the library's own: it has no clips.
    explicit CPlayerAnimationLibrary(Visual::CTemplateManager& templates);
    ~CPlayerAnimationLibrary();
    CPlayerAnimationLibrary(const CPlayerAnimationLibrary&) = delete;
    CPlayerAnimationLibrary& operator=(const CPlayerAnimationLibrary&) = delete;

    // Activates the part "default" of every instance, in index order.
    void ResetToDefault();
    // Null outside the axes.
    Visual::CAnimation* GetInstance(int32_t weaponClass, int32_t stance, int32_t bodyKind) const;
    // The template found for the index, null when the id was unknown.
    Visual::CAnimationTemplate* GetTemplate(int32_t index) const;

private:
    Visual::CAnimationTemplate* templates[kAnimationInstanceCount] = {};
    Visual::CAnimation* instances[kAnimationInstanceCount] = {};
    // Behind the instances of unknown ids; a manager of its own, so that the
    // level's manager never lists a template it does not own.
    std::unique_ptr<Visual::CTemplateManager> emptyManager;
    std::unique_ptr<Visual::CAnimationTemplate> emptyTemplate;
};

}  // namespace Game::Kv
