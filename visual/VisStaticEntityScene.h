// A level's static entities: kept in disjoint sets by state (pending,
// active, default, indexed), activated once their templates load, updated
// when they need it, the ones that never move kept in the spatial index, and
// listed per frame for the main view (slot 0) and the water reflection's
// (slot 1).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "visual/ScnTrie.h"
#include "visual/VisEntity.h"

class CMatFrustum;
class CScnList;
struct SDspLight;

namespace Visual {

struct SViewContext;

class CStaticEntityScene {
public:
    using Index = CScnTrie<CStaticEntity>;
    using EntitySet = std::set<CStaticEntity*>;

    static constexpr uint32_t kSlotCount = 2;

    CStaticEntityScene();
    CStaticEntityScene(const CStaticEntityScene&) = delete;
    CStaticEntityScene& operator=(const CStaticEntityScene&) = delete;
    // Releases the scene's reference on every entity it holds.
    ~CStaticEntityScene();

    // Pending until its activation succeeds; one reference however often it
    // is added.
    void Add(CStaticEntity* entity);
    // Out of every set, list and the index; the scene's reference released.
    void Remove(CStaticEntity* entity);
    // The entities of the ids that are not updated yet become updated every
    // frame; an indexed one stays in the index.
    void ActivateByIds(const std::vector<uint32_t>& ids);
    CStaticEntity* FindById(uint32_t id) const;
    // Activation, moves, the index rebuilt when allowed, the visible lists of
    // the views that have a frustum (slot 0 first), the entity updates and
    // the lists to submit; finished entities leave.
    void Update(float dt, uint32_t stamp, const std::vector<const CMatFrustum*>& frustums, bool allowRebuild);
    // The updated entities outside the index and the default ones, unculled,
    // then the indexed ones the frustum reaches; each one marked visible.
    void CollectVisible(const CMatFrustum& frustum, uint32_t slot, uint32_t stamp,
                        std::vector<CStaticEntity*>& out);
    // A new index over the list replaces the old.
    void Rebuild(const std::vector<CStaticEntity*>& list);
    // Slot 1 is the water reflection's list.
    void SubmitRenderItems(uint32_t slot, CScnList& list, const SViewContext& view);
    // Every entity's shadow volumes, in id order, then the index rebuilt
    // over the same entities.
    void UpdateResourcesAndRebuild(bool enable, uint8_t value, const SDspLight& light, float extrusion, float bias);

    const EntitySet& GetPending() const { return pending_; }
    const EntitySet& GetActive() const { return active_; }
    const EntitySet& GetDefault() const { return default_; }
    const EntitySet& GetIndexed() const { return indexed_; }
    const std::map<uint32_t, CStaticEntity*>& GetIdMap() const { return ids_; }
    const std::vector<CStaticEntity*>& GetPendingIndexList() const { return pendingIndex_; }
    const std::vector<CStaticEntity*>& GetSubmitted(uint32_t slot) const { return submitted_[slot]; }
    const std::vector<CStaticEntity*>& GetVisible(uint32_t slot) const { return visible_[slot]; }
    const Index* GetIndex() const { return index_.get(); }
    bool GetRebuildFlag() const { return rebuild_; }

private:
    // Out of the index and the pending index list, before it is released.
    void Unindex(CStaticEntity* entity);

    EntitySet pending_;
    EntitySet active_;
    EntitySet default_;
    EntitySet indexed_;
    std::map<uint32_t, CStaticEntity*> ids_;
    std::vector<CStaticEntity*> pendingIndex_;
    std::vector<CStaticEntity*> submitted_[kSlotCount];
    std::vector<CStaticEntity*> visible_[kSlotCount];
    std::unique_ptr<Index> index_;
    bool rebuild_ = false;
};

}  // namespace Visual
