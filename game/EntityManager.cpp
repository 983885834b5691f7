/*
 * Makes, finds, updates and removes the entities of a level. An entity goes into one of two lists,
 * chosen by whether its description asks for an update every frame, and Update walks only that
 * list. The entity holds a reference to its visual, which is also added to the scene;
 * ReleaseVisual gives the reference up.
 */
#include "game/EntityManager.h"

#include "game/EntityDescriptions.h"
#include "visual/VisEntity.h"
#include "visual/VisStaticEntityScene.h"

#include <algorithm>

namespace Game {

namespace {

// The key is compared with the owner id of the visual, so an entity that has released its visual
// is passed over. The first match in list order wins.
CEntity* FindIn(const std::vector<std::unique_ptr<CEntity>>& list, uint32_t key)
{
    for (const std::unique_ptr<CEntity>& entity : list) {
        const Visual::CStaticEntity* visual = entity->GetVisual();
        if (visual != nullptr && visual->GetOwnerId() == key)
            return entity.get();
    }
    return nullptr;
}

}  // namespace

// False tells the manager's Update to drop the entity.
bool CEntity::Update(float)
{
    return (flags_ & kEnded) == 0;
}

// The visual gets flag inverted: 0 becomes true, any other value false.
CStaticEntity::CStaticEntity(const CEntityDescription& description, const CMatMatrix43& transform, uint32_t key,
                             uint32_t value, uint32_t flag)
    : CEntity(description),
      visual_(new Visual::CStaticEntity(description.GetTemplates(), transform, key, value, flag == 0))
{
}

CStaticEntity::~CStaticEntity()
{
    CStaticEntity::ReleaseVisual();
}

// May be called repeatedly: the manager calls it before the destructor does, and the second call
// finds null. The state flag is set first, because the visual may be gone after Release.
void CStaticEntity::ReleaseVisual()
{
    if (visual_ == nullptr)
        return;
    visual_->SetStateFlags(Visual::kEntityFinished, true);
    Visual::CStaticEntity* visual = visual_;
    visual_ = nullptr;
    visual->Release();
}

void CStaticEntity::ShowOnlyPart(const std::string& part)
{
    if (visual_ != nullptr)
        visual_->ShowOnlyPart(part);
}

CEntityManager::CEntityManager(const CEntityDescriptionSet& descriptions, Visual::CStaticEntityScene& scene)
    : descriptions_(&descriptions), scene_(&scene)
{
}

CEntityManager::~CEntityManager() = default;

CStaticEntity* CEntityManager::CreateStaticEntity(uint32_t descriptionId, const CMatMatrix43& transform,
                                                  uint32_t key, uint32_t value, uint32_t flag)
{
    const CEntityDescription* description = descriptions_->FindForCreation(descriptionId);
    if (description == nullptr)
        return nullptr;
    auto entity = std::make_unique<CStaticEntity>(*description, transform, key, value, flag);
    // Kept because entity is empty once it has moved into a list.
    CStaticEntity* made = entity.get();
    if (description->IsUpdatedEveryFrame()) {
        updated_.push_back(std::move(entity));
    } else {
        others_.push_back(std::move(entity));
        if (made->GetVisual() != nullptr)
            made->GetVisual()->SetStateFlags(Visual::kEntityIndexed, true);
    }
    if (made->GetVisual() != nullptr)
        scene_->Add(made->GetVisual());
    return made;
}

void CEntityManager::Remove(CEntity* entity)
{
    if (entity == nullptr)
        return;
    // The list is chosen by the description's setting as it is now, so that must not change while
    // its entities exist, or the search misses them and nothing is removed.
    std::vector<std::unique_ptr<CEntity>>& list =
        entity->GetDescription().IsUpdatedEveryFrame() ? updated_ : others_;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [entity](const std::unique_ptr<CEntity>& held) { return held.get() == entity; });
    if (found == list.end())
        return;
    // Takes ownership before the erase, so the entity lives on while its visual leaves the scene
    // and is released.
    std::unique_ptr<CEntity> removed = std::move(*found);
    list.erase(found);
    if (removed->GetVisual() != nullptr)
        scene_->Remove(removed->GetVisual());
    removed->ReleaseVisual();
}

void CEntityManager::Update(float dt)
{
    for (size_t i = 0; i < updated_.size();) {
        if (updated_[i]->Update(dt)) {
            ++i;
            continue;
        }
        updated_[i]->ReleaseVisual();
        // The index stays put after an erase: if entry 1 of three ends, the former entry 2 moves
        // to 1 and is updated next.
        updated_.erase(updated_.begin() + std::ptrdiff_t(i));
    }
}

CEntity* CEntityManager::FindByKey(uint32_t key, bool searchUpdated, bool searchOthers) const
{
    // An entity in the updated list takes precedence over one with the same key in the other.
    CEntity* found = searchUpdated ? FindIn(updated_, key) : nullptr;
    if (found == nullptr && searchOthers)
        found = FindIn(others_, key);
    return found;
}

}  // namespace Game
