/*
 * Reads group records from a stream and turns their ids into sets of entities and terrain patches
 * that are hidden or given a collision group together. The constructor fills the records; the
 * first Update resolves them against the entity scene and the terrain, and later updates do
 * nothing. Records read before a failure stay and are resolved too. The finders hand out pointers
 * to groups owned here, which hold until the next Resolve rebuilds them.
 */
#include "visual/VisGroups.h"

#include "base/BaseSectionReader.h"
#include "base/BaseString.h"
#include "physics/PskActor.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainWorld.h"
#include "visual/VisEntity.h"
#include "visual/VisInstances.h"
#include "visual/VisStaticEntityScene.h"

#include <algorithm>

namespace Visual {

namespace {

// The smallest record: value, name length and the three lists' counts.
constexpr uint32_t kMinRecordSize = 4 + 4 + 3 * 4;

void ReadIdList(CBaseSectionReader& in, std::vector<uint32_t>& ids)
{
    // A failed count leaves the list empty; the caller checks the reader after all lists of the
    // record.
    uint32_t count = 0;
    in.Count(count, 4);
    if (!in.ok)
        return;
    ids.resize(count);
    for (uint32_t& id : ids)
        in.Value(id);
}

}  // namespace

SGroup::~SGroup()
{
    // Gives back the references taken in AddEntity. An entity added twice holds two and is
    // released twice; patches are not owned and stay untouched.
    for (CStaticEntity* entity : entities)
        entity->Release();
}

void SGroup::AddEntity(CStaticEntity* entity)
{
    entity->AddReference();
    entities.push_back(entity);
}

CStaticEntity* SGroup::FindEntity(uint32_t id) const
{
    for (CStaticEntity* entity : entities)
        if (entity->GetOwnerId() == id)
            return entity;
    return nullptr;
}

PatchGround::CPatch* SGroup::FindTerrainObject(uint32_t id) const
{
    for (PatchGround::CPatch* patch : patches)
        if (patch->GetId() == id)
            return patch;
    return nullptr;
}

void SGroup::SetHidden(bool hidden)
{
    // The two flags have opposite senses: the entity's is set to hide, the patch's is cleared.
    for (CStaticEntity* entity : entities)
        entity->SetStateFlags(kEntityNotDrawn, hidden);
    for (PatchGround::CPatch* patch : patches)
        patch->SetFlag(PatchGround::CPatch::kEnabled, !hidden);
}

// Reaches the actors that exist now. The group is not remembered, so an actor that
// CPhysic::SetPosition makes later does not get it from here. Only the low 16 bits count: 0x10001
// becomes group 1.
void SGroup::SetCollisionGroup(uint32_t group)
{
    // The engine's groups are 16 bits wide.
    const uint16_t engineGroup = uint16_t(group);
    for (CStaticEntity* entity : entities) {
        const CPhysic* physic = entity->GetPhysic();
        if (physic != nullptr && physic->GetActor() != nullptr)
            physic->GetActor()->SetGroup(engineGroup);
    }
    for (PatchGround::CPatch* patch : patches)
        if (patch->GetActor() != nullptr)
            patch->GetActor()->SetGroup(engineGroup);
}

CGroups::CGroups(CBaseStreamIn& stream)
{
    valid_ = Read(stream);
}

CGroups::~CGroups() = default;

bool CGroups::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint32_t count = 0;
    in.Value(version_).Count(count, kMinRecordSize);
    if (!in.ok)
        return false;
    records_.reserve(count);
    // Lists 0 to 2 always, list 3 from version 2, list 4 from version 3.
    const uint32_t listCount = version_ > 2 ? 5 : version_ > 1 ? 4 : 3;
    for (uint32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<SGroupRecord>();
        in.Value(record->value).String(record->name);
        for (uint32_t list = 0; list < listCount; ++list)
            ReadIdList(in, record->lists[list]);
        if (!in.ok)
            return false;
        // Added only once read whole, so a record cut short is dropped and the earlier ones
        // remain.
        records_.push_back(std::move(record));
    }
    return true;
}

void CGroups::Update(CStaticEntityScene& entities, CWaterScene* water, PatchGround::CWorld* terrain,
                     CLightScene* lights)
{
    if (!resolved_)
        Resolve(entities, water, terrain, lights);
}

void CGroups::Resolve(CStaticEntityScene& entities, CWaterScene*, PatchGround::CWorld* terrain, CLightScene*)
{
    // Destroying the old groups releases their entity references, so a repeated call does not pile
    // them up.
    groups_.clear();
    for (const auto& record : records_) {
        auto group = std::make_unique<SGroup>(record->name);
        for (uint32_t id : record->lists[SGroupRecord::kEntityList])
            if (CStaticEntity* entity = entities.FindById(id))
                group->AddEntity(entity);
        if (terrain != nullptr) {
            const auto& byId = terrain->GetPatchesById();
            for (uint32_t id : record->lists[SGroupRecord::kPatchList]) {
                const auto at = byId.find(id);
                if (at != byId.end() && at->second != nullptr)
                    group->AddPatch(at->second);
            }
        }
        // A group is kept even when none of its ids was found, so groups and records stay in the
        // same order and number.
        groups_.push_back(std::move(group));
    }
    resolved_ = true;
}

void CGroups::FindByPrefix(const std::string& prefix, std::vector<SGroup*>& out) const
{
    std::string wanted = prefix;
    BaseStringToLower(wanted);
    for (const auto& group : groups_) {
        // A name shorter than the prefix gives a shorter head and does not match; an empty prefix
        // matches every group. "Gate" finds "gate_01".
        std::string head = group->name.substr(0, wanted.size());
        BaseStringToLower(head);
        if (head == wanted)
            out.push_back(group.get());
    }
}

void CGroups::FindByNames(const std::vector<std::string>& names, std::vector<SGroup*>& out) const
{
    for (const auto& group : groups_)
        if (std::find(names.begin(), names.end(), group->name) != names.end())
            out.push_back(group.get());
}

}  // namespace Visual
