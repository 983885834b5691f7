// Named groups of level objects from the level's "Groups" section: each
// lists static entities and terrain patches by id, so that a whole set can
// be hidden, shown or moved to another collision group by the group's name.
// The ids are resolved to objects once, on the first level update after
// loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseStreamIn;

namespace PatchGround {
class CPatch;
class CWorld;
}  // namespace PatchGround

namespace Visual {

class CLightScene;
class CStaticEntity;
class CStaticEntityScene;
class CWaterScene;

// A group as the section stores it.
struct SGroupRecord {
    static constexpr uint32_t kListCount = 5;
    // List 0 static-entity ids, list 1 terrain patch ids; lists 2 to 4 are
    // kept and not used (3 from version 2, 4 from version 3).
    static constexpr uint32_t kEntityList = 0;
    static constexpr uint32_t kPatchList = 1;

    std::string name;
    std::vector<uint32_t> lists[kListCount];
    uint32_t value = 0;  // kept, not interpreted
};

// A group with its ids turned into objects. It holds one reference on each
// of its entities; the patches belong to the terrain world.
struct SGroup {
    explicit SGroup(std::string name) : name(std::move(name)) {}
    ~SGroup();
    SGroup(const SGroup&) = delete;
    SGroup& operator=(const SGroup&) = delete;

    // Takes a reference on the entity.
    void AddEntity(CStaticEntity* entity);
    void AddPatch(PatchGround::CPatch* patch) { patches.push_back(patch); }

    // The first member with the id; null when there is none.
    CStaticEntity* FindEntity(uint32_t id) const;
    PatchGround::CPatch* FindTerrainObject(uint32_t id) const;
    // Hidden entities add nothing to the scene lists; hidden patches are
    // disabled (neither drawn, baked nor found by box queries).
    void SetHidden(bool hidden);
    // The physics actors of the entities and the patches move to the group.
    void SetCollisionGroup(uint32_t group);

    std::string name;
    std::vector<CStaticEntity*> entities;
    std::vector<PatchGround::CPatch*> patches;
};

class CGroups {
public:
    // Reads the section.
    explicit CGroups(CBaseStreamIn& stream);
    virtual ~CGroups();
    CGroups(const CGroups&) = delete;
    CGroups& operator=(const CGroups&) = delete;

    // False when the section could not be read whole (the stream then took
    // its short-read path); the records read whole stay.
    bool IsValid() const { return valid_; }

    // The level's per-frame step: resolves the groups while they are not
    // resolved yet, so once after loading.
    void Update(CStaticEntityScene& entities, CWaterScene* water, PatchGround::CWorld* terrain,
                CLightScene* lights);
    // Rebuilds the groups from the records: ids that name no entity or patch
    // are skipped. The water and light scenes are not used. Without a
    // terrain world no patch is found.
    void Resolve(CStaticEntityScene& entities, CWaterScene* water, PatchGround::CWorld* terrain,
                 CLightScene* lights);
    bool IsResolved() const { return resolved_; }

    // Appends every group whose name starts with the text, compared without
    // regard to case.
    void FindByPrefix(const std::string& prefix, std::vector<SGroup*>& out) const;
    // Appends, in group order, every group whose name equals one of the
    // names exactly; each group at most once.
    void FindByNames(const std::vector<std::string>& names, std::vector<SGroup*>& out) const;

    uint32_t GetVersion() const { return version_; }
    const std::vector<std::unique_ptr<SGroupRecord>>& GetRecords() const { return records_; }
    const std::vector<std::unique_ptr<SGroup>>& GetGroups() const { return groups_; }

private:
    bool Read(CBaseStreamIn& stream);

    bool resolved_ = false;
    uint32_t version_ = 0;
    std::vector<std::unique_ptr<SGroupRecord>> records_;
    std::vector<std::unique_ptr<SGroup>> groups_;
    bool valid_ = false;
};

}  // namespace Visual
