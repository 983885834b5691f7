#include "visual/VisStaticEntityScene.h"

#include <algorithm>

#include "math/MatFrustum.h"
#include "scene/ScnList.h"
#include "visual/VisTemplateInstance.h"

namespace Visual {

namespace {

constexpr uint32_t kIndexSplitLimit = 1;
const CMatVector3 kIndexMinChildSize(30.0f, 50.0f, 30.0f);

}  // namespace

CStaticEntityScene::CStaticEntityScene() = default;

CStaticEntityScene::~CStaticEntityScene()
{
    for (EntitySet* set : {&indexed_, &default_, &active_, &pending_}) {
        for (CStaticEntity* entity : *set)
            entity->Release();
    }
}

void CStaticEntityScene::Add(CStaticEntity* entity)
{
    ids_[entity->GetOwnerId()] = entity;
    // One set and one reference per entity, also when it is added again
    // after its activation.
    if (active_.count(entity) != 0 || default_.count(entity) != 0 || indexed_.count(entity) != 0)
        return;
    if (pending_.insert(entity).second)
        entity->AddReference();
}

void CStaticEntityScene::Unindex(CStaticEntity* entity)
{
    if (!entity->HasStateFlags(kEntityIndexed))
        return;
    const auto it = std::find(pendingIndex_.begin(), pendingIndex_.end(), entity);
    if (it != pendingIndex_.end())
        pendingIndex_.erase(it);
    if (index_ != nullptr)
        index_->Remove(entity, entity->HasStateFlags(kEntityBoxChanged));
}

void CStaticEntityScene::Remove(CStaticEntity* entity)
{
    ids_.erase(entity->GetOwnerId());
    size_t erased = 0;
    for (EntitySet* set : {&indexed_, &default_, &active_, &pending_})
        erased += set->erase(entity);
    if (erased == 0)
        return;
    Unindex(entity);
    // Removed between the update and the submission: not submitted, not
    // read again.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        std::erase(visible_[slot], entity);
        std::erase(submitted_[slot], entity);
    }
    entity->Release();
}

void CStaticEntityScene::ActivateByIds(const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids) {
        const auto found = ids_.find(id);
        if (found == ids_.end() || found->second->HasStateFlags(kEntityUpdated))
            continue;
        CStaticEntity* entity = found->second;
        entity->SetStateFlags(kEntityUpdated, true);
        if (default_.erase(entity) != 0 || indexed_.erase(entity) != 0)
            active_.insert(entity);
    }
}

CStaticEntity* CStaticEntityScene::FindById(uint32_t id) const
{
    const auto found = ids_.find(id);
    return found != ids_.end() ? found->second : nullptr;
}

void CStaticEntityScene::Update(float dt, uint32_t stamp, const std::vector<const CMatFrustum*>& frustums,
                                bool allowRebuild)
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        CStaticEntity* entity = *it;
        if (!entity->TryActivate()) {
            ++it;
            continue;
        }
        it = pending_.erase(it);
        if (entity->HasStateFlags(kEntityUpdated)) {
            active_.insert(entity);
        } else if (entity->HasStateFlags(kEntityIndexed)) {
            indexed_.insert(entity);
        } else {
            default_.insert(entity);
        }
        if (entity->HasStateFlags(kEntityIndexed))
            pendingIndex_.push_back(entity);
    }

    for (CStaticEntity* entity : active_) {
        entity->SetStateFlags(kEntityVisible, false);
        if (entity->HasStateFlags(kEntityMoved | kEntityIndexed))
            rebuild_ = true;
        entity->SetStateFlags(kEntityMoved, false);
    }

    if ((!pendingIndex_.empty() || rebuild_) && allowRebuild) {
        if (index_ != nullptr)
            index_->CollectObjects(pendingIndex_);
        Rebuild(pendingIndex_);
        pendingIndex_.clear();
    }

    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        visible_[slot].clear();
        if (slot < frustums.size() && frustums[slot] != nullptr)
            CollectVisible(*frustums[slot], slot, stamp, visible_[slot]);
    }

    EntitySet finished;
    for (auto it = active_.begin(); it != active_.end();) {
        CStaticEntity* entity = *it;
        if (entity->Update(dt)) {
            ++it;
            continue;
        }
        // No finished entity stays reachable from the index or from the
        // list of those waiting for it.
        Unindex(entity);
        it = active_.erase(it);
        finished.insert(entity);
        ids_.erase(entity->GetOwnerId());
    }

    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        if (finished.empty()) {
            submitted_[slot].assign(visible_[slot].begin(), visible_[slot].end());
            continue;
        }
        submitted_[slot].clear();
        for (CStaticEntity* entity : visible_[slot]) {
            if (finished.count(entity) == 0)
                submitted_[slot].push_back(entity);
        }
    }
    for (CStaticEntity* entity : finished)
        entity->Release();
}

void CStaticEntityScene::CollectVisible(const CMatFrustum& frustum, uint32_t slot, uint32_t stamp,
                                        std::vector<CStaticEntity*>& out)
{
    // Each one collected is marked visible; those from the index as the
    // query reports them.
    for (CStaticEntity* entity : active_) {
        if (!entity->HasStateFlags(kEntityIndexed)) {
            out.push_back(entity);
            entity->SetStateFlags(kEntityVisible, true);
        }
    }
    for (CStaticEntity* entity : default_) {
        out.push_back(entity);
        entity->SetStateFlags(kEntityVisible, true);
    }
    if (index_ != nullptr) {
        index_->QueryFrustum(frustum, slot, stamp, out,
                             [](CStaticEntity* entity) { entity->SetStateFlags(kEntityVisible, true); });
    }
}

void CStaticEntityScene::Rebuild(const std::vector<CStaticEntity*>& list)
{
    auto rebuilt = std::make_unique<Index>(list, kSlotCount, kIndexSplitLimit, kIndexMinChildSize);
    index_ = std::move(rebuilt);
    rebuild_ = false;
    for (CStaticEntity* entity : list)
        entity->SetStateFlags(kEntityBoxChanged, false);
}

void CStaticEntityScene::SubmitRenderItems(uint32_t slot, CScnList& list, const SViewContext& view)
{
    if (slot >= kSlotCount)
        return;
    const bool reflection = slot == 1;
    const std::vector<CStaticEntity*>& submitted = submitted_[slot];
    auto submit = [&](CStaticEntity* entity) {
        if ((entity->GetDisplayOptions() & kEntityWithViewContext) != 0) {
            entity->AddToSceneList(list, reflection, view);
        } else {
            entity->AddToSceneList(list, reflection);
        }
    };
    // An entity's nodes are reached through four loads in turn (the entity,
    // its instance list, its instances, their node lists), which the long
    // body of a submission would wait for one after another. Before a group
    // of entities is submitted, a short pass over it walks those steps and
    // asks for the nodes: the pass's loads do not wait for one another, and
    // a group's data stays in the nearest cache until it is submitted.
    constexpr size_t kGroup = 16;
    const size_t count = submitted.size();
    // An entity whose world box is behind one of the list's first four
    // planes, and whose nodes the list culls by their boxes alone, gives the
    // list nothing: each node's box lies in the world box, so the same plane
    // turns it away. Such an entity is neither walked nor offered; it stays
    // in the submitted list.
    const CMatFrustum& frustum = list.Frustum();
    CStaticEntity* group[kGroup];
    for (size_t first = 0; first < count; first += kGroup) {
        const size_t end = std::min(count, first + kGroup);
        size_t n = 0;
        for (size_t i = first; i < end; ++i) {
            CStaticEntity* entity = submitted[i];
            group[n] = entity;
            const bool skipped =
                frustum.BoxBehindPlanesInline<4>(entity->GetWorldBox()) && entity->CulledByWorldBox();
            // The heads of the instances of those offered are asked for at
            // once: the calls below wait on each one's table, and this way
            // those loads are under way together.
            if (!skipped) {
                for (const CTemplateInstance* instance : entity->GetInstances())
                    __builtin_prefetch(instance);
            }
            n += skipped ? 0 : 1;
        }
        for (size_t i = 0; i < n; ++i) {
            for (const CTemplateInstance* instance : group[i]->GetInstances())
                instance->PrefetchForSceneList();
        }
        for (size_t i = 0; i < n; ++i)
            submit(group[i]);
    }
}

void CStaticEntityScene::UpdateResourcesAndRebuild(bool enable, uint8_t value, const SDspLight& light,
                                                   float extrusion, float bias)
{
    for (const auto& [id, entity] : ids_)
        entity->BuildShadowVolumes(enable, value, light, extrusion, bias);
    // Entities still waiting for the index join it now rather than being
    // dropped from the list that brings them there.
    if (index_ != nullptr)
        index_->CollectObjects(pendingIndex_);
    Rebuild(pendingIndex_);
    pendingIndex_.clear();
}

}  // namespace Visual
