/*
 * Reads templates of five kinds from a stream, then obtains and returns their assets as instances
 * come and go. All templates of a file are made first, header before fields because the handle
 * lists are sized from the header's states, and they are registered only if the whole file was
 * good. A first use puts a template on the request list; UpdateRequests tries its assets on each
 * call and moves it to the loaded list once all are there. ReleaseUnused hands assets back when
 * the use count is zero.
 */
#include "visual/VisTemplates.h"

#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "base/BaseStream.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsSplitPath.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "scene/ScnResource.h"
#include "visual/VisAssetCache.h"

#include <algorithm>
#include <memory>

namespace Visual {

const char* const kTemplateKindNames[kTemplateKindCount] = {"Resource", "Animation", "Effect", "Physic", "Shadow"};

namespace {

bool ReadVector(CBaseStreamIn& stream, CMatVector3& value)
{
    return BaseReadChecked(stream, value.x) && BaseReadChecked(stream, value.y) && BaseReadChecked(stream, value.z);
}

// Requests every null handle of a name list from a cache; true when none
// is left null.
template <class T, class Cache, class OnObtained>
bool RequestAll(const std::vector<std::string>& names, std::vector<T*>& handles, Cache& cache, OnObtained obtained)
{
    // Keeps going past a null, so one missing asset does not hold up the rest. A handle already
    // obtained is not requested again: with the second of three missing, the next call asks for
    // that one alone. Each handle filled here thus stands for one request to the cache.
    bool complete = true;
    for (size_t i = 0; i < names.size() && i < handles.size(); ++i) {
        if (!handles[i]) {
            handles[i] = cache.Request(names[i]);
            if (handles[i])
                obtained(handles[i]);
        }
        complete = complete && handles[i] != nullptr;
    }
    return complete;
}

template <class T, class Cache>
void ReleaseAll(const std::vector<std::string>& names, std::vector<T*>& handles, Cache& cache)
{
    // Gives back one request per held handle and clears it, so a second call releases nothing.
    for (size_t i = 0; i < names.size() && i < handles.size(); ++i) {
        if (handles[i]) {
            cache.Release(names[i]);
            handles[i] = nullptr;
        }
    }
}

}  // namespace

bool CTemplate::RequestAssets(CAssetManager& assets)
{
    // Set only when every asset was obtained; the handles of a partial load stay for the next try.
    loaded_ = Load(assets) ? 1 : 0;
    return loaded_ != 0;
}

void CTemplate::ReleaseAssets(CAssetManager& assets)
{
    Unload(assets);
    loaded_ = 0;
}

uint16_t CTemplate::FindState(const std::string& name) const
{
    const auto it = stateNames_.find(name);
    return it == stateNames_.end() ? kNoTemplateState : it->second;
}

const STemplateState* CTemplate::GetState(uint16_t index) const
{
    const auto it = states_.find(index);
    return it == states_.end() ? nullptr : &it->second;
}

bool CTemplate::ReadHeader(CBaseStreamIn& stream)
{
    uint8_t version = 0;
    uint8_t stateCount = 0;
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, headerByte_) ||
        !BaseReadCheckedString(stream, name_) || !BaseReadChecked(stream, stateCount)) {
        return false;
    }
    for (uint32_t s = 0; s < stateCount; ++s) {
        std::string stateName;
        uint8_t mode = 0;
        uint8_t nameCount = 0;
        // A name takes at least its 4 length bytes, so a count that the rest of the stream cannot
        // hold is refused before the list is allocated.
        if (!BaseReadCheckedString(stream, stateName) || !BaseReadChecked(stream, mode) ||
            !BaseReadCheckedCount(stream, nameCount, 4)) {
            return false;
        }
        std::vector<std::string> names(nameCount);
        for (std::string& name : names) {
            if (!BaseReadCheckedString(stream, name))
                return false;
        }
        // A repeated state name keeps its index, and the later record replaces the earlier: the
        // names a, b, a use two indices, and the third record is the one that stands for a.
        auto [it, added] = stateNames_.try_emplace(stateName, nextStateIndex_);
        if (added)
            ++nextStateIndex_;
        STemplateState& state = states_[it->second];
        state.mode = mode;
        state.stateIndex = it->second;
        state.names = std::move(names);
    }
    return true;
}

// Adds handles to out and returns how many. Mode 0 adds all that are loaded, unless selectAlways
// is set; otherwise modes up to 2 add the one at selector modulo the list size, so selector 7 with
// three handles takes index 1. Higher modes add nothing.
template <class T>
uint32_t CTemplate::CollectHandles(const STemplateState* state, const std::vector<T*>* handles, std::vector<T*>& out,
                                   uint32_t selector, bool selectAlways)
{
    // The check for an empty list also keeps the modulo below from dividing by zero.
    if (!state || !handles || state->names.empty() || handles->empty())
        return 0;
    const uint32_t mode = state->mode;
    if (mode == 0 && !selectAlways) {
        uint32_t count = 0;
        for (T* handle : *handles) {
            if (handle) {
                out.push_back(handle);
                ++count;
            }
        }
        return count;
    }
    if (mode > 2)
        return 0;
    // A selected handle still null goes out as it is.
    out.push_back((*handles)[selector % handles->size()]);
    return 1;
}

// Resource and shadow templates.

bool CResourceTemplate::ReadFields(CBaseStreamIn& stream)
{
    // Every state starts with an identity transform and null handles; the transforms that follow
    // in the stream replace those of the states they name.
    for (const auto& [index, state] : states_) {
        SState& record = resources_[index];
        record.transform = CMatMatrix43::Identity;
        record.handles.assign(state.names.size(), nullptr);
    }
    uint8_t unused = 0;
    uint8_t count = 0;
    // A transform record takes at least 52 bytes: the name length and twelve floats.
    if (!BaseReadChecked(stream, unused) || !BaseReadCheckedCount(stream, count, 4 + 12 * 4))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string stateName;
        CMatVector3 translation;
        CMatVector3 rows[3];
        if (!BaseReadCheckedString(stream, stateName) || !ReadVector(stream, translation) ||
            !ReadVector(stream, rows[0]) || !ReadVector(stream, rows[1]) || !ReadVector(stream, rows[2])) {
            return false;
        }
        // The record has been read in full by now, so dropping one for an unknown state leaves the
        // stream in step.
        const uint16_t index = FindState(stateName);
        if (index == kNoTemplateState)
            continue;
        resources_[index].transform = CMatMatrix43(rows[0], rows[1], rows[2], translation);
    }
    return true;
}

bool CResourceTemplate::Load(CAssetManager& assets)
{
    bool complete = true;
    const bool shadow = GetKind() == kTemplateShadow;
    for (auto& [index, record] : resources_) {
        const STemplateState& state = states_.at(index);
        // RequestAll stands to the left of complete, so that one incomplete state does not keep
        // the later ones from being requested.
        complete = RequestAll(state.names, record.handles, assets.Resources(),
                              [shadow](CScnResource* resource) {
                                  // A shadow template asks for the geometry as soon as the
                                  // resource arrives and drops the results: the call is made for
                                  // the building alone.
                                  if (shadow) {
                                      // Built once by the resource itself.
                                      const SScnGeometryMesh* geometry = nullptr;
                                      const SScnSkinInfo* skin = nullptr;
                                      resource->GetShadowGeometry(geometry, skin);
                                  }
                              }) &&
                   complete;
    }
    return complete;
}

void CResourceTemplate::Unload(CAssetManager& assets)
{
    for (auto& [index, record] : resources_)
        ReleaseAll(states_.at(index).names, record.handles, assets.Resources());
}

uint32_t CResourceTemplate::CollectAssets(uint16_t stateIndex, std::vector<CScnResource*>& out, uint32_t selector,
                                          CMatMatrix43* transform) const
{
    const SState* record = GetResourceState(stateIndex);
    // The transform is written even if no handle is added, and stays as the caller had it for an
    // unknown state.
    if (record && transform)
        *transform = record->transform;
    return CollectHandles(GetState(stateIndex), record ? &record->handles : nullptr, out, selector, false);
}

const CResourceTemplate::SState* CResourceTemplate::GetResourceState(uint16_t index) const
{
    const auto it = resources_.find(index);
    return it == resources_.end() ? nullptr : &it->second;
}

// Animation and effect templates.

namespace {

// The pointer argument is never read; its type picks the cache for the class template below.
CAssetCache<CAniAnimation>& CacheOf(CAssetManager& assets, CAniAnimation*)
{
    return assets.Animations();
}

CAssetCache<CEftEffectTemplate>& CacheOf(CAssetManager& assets, CEftEffectTemplate*)
{
    return assets.Effects();
}

}  // namespace

template <class T>
bool CNamedAssetTemplate<T>::ReadFields(CBaseStreamIn& stream)
{
    for (const auto& [index, state] : states_)
        handles_[index].assign(state.names.size(), nullptr);
    // This byte has to be consumed, though its value is not used, for the next record to start at
    // the right place.
    uint8_t unused = 0;
    return BaseReadChecked(stream, unused);
}

template <class T>
bool CNamedAssetTemplate<T>::Load(CAssetManager& assets)
{
    bool complete = true;
    for (auto& [index, handles] : handles_)
        complete = RequestAll(states_.at(index).names, handles, CacheOf(assets, static_cast<T*>(nullptr)), [](T*) {}) && complete;
    return complete;
}

template <class T>
void CNamedAssetTemplate<T>::Unload(CAssetManager& assets)
{
    for (auto& [index, handles] : handles_)
        ReleaseAll(states_.at(index).names, handles, CacheOf(assets, static_cast<T*>(nullptr)));
}

template <class T>
uint32_t CNamedAssetTemplate<T>::CollectAssets(uint16_t stateIndex, std::vector<T*>& out, uint32_t selector) const
{
    const auto it = handles_.find(stateIndex);
    // An animation template yields a single handle even in mode 0, where an effect template yields
    // all that are loaded.
    return CollectHandles(GetState(stateIndex), it == handles_.end() ? nullptr : &it->second, out, selector,
                          GetKind() == kTemplateAnimation);
}

// The member definitions are in this file, so the two forms in use are instantiated here for other
// code to link against.
template class CNamedAssetTemplate<CAniAnimation>;
template class CNamedAssetTemplate<CEftEffectTemplate>;

// Physic templates.

CPhysicTemplate::~CPhysicTemplate()
{
    if (layout_)
        layout_->Release();
}

bool CPhysicTemplate::ReadFields(CBaseStreamIn& stream)
{
    uint8_t unused = 0;
    uint8_t shapeCount = 0;
    uint8_t layoutKind = 0;
    // A shape takes at least 41 bytes: its type, the length of its material name and nine floats.
    if (!BaseReadChecked(stream, unused) || !BaseReadCheckedCount(stream, shapeCount, 1 + 4 + 9 * 4) ||
        !BaseReadChecked(stream, layoutKind)) {
        return false;
    }
    layoutKind_ = layoutKind;
    shapes_.resize(shapeCount);
    // Every shape's fields are read, whatever its type, so that the next
    // one starts where it should.
    for (SShape& shape : shapes_) {
        if (!BaseReadChecked(stream, shape.type) || !BaseReadCheckedString(stream, shape.material) ||
            !ReadVector(stream, shape.position) || !ReadVector(stream, shape.size) ||
            !ReadVector(stream, shape.angles)) {
            return false;
        }
    }
    // One flat list holds a slot per name over all states, in map order. Load and Unload count
    // through the same order: with states of 2 and 3 names, the second state starts at slot 2.
    size_t names = 0;
    for (const auto& [index, state] : states_)
        names += state.names.size();
    meshes_.assign(names, nullptr);
    return true;
}

void CPhysicTemplate::Finish()
{
    // Without a physics system or a layout, Load can still obtain meshes but has nowhere to add
    // them, and CreateActor returns null.
    CPskMain* physics = CPskMain::GetInstance();
    if (!physics)
        return;
    // Kind 0 sets the first flag and kind 2 the second; any other value sets neither.
    layout_ = physics->CreateActorLayout(GetName(), layoutKind_ == 0, layoutKind_ == 2, 0);
    if (!layout_)
        return;
    for (const SShape& shape : shapes_) {
        // Skipped ahead of the material lookup, which would otherwise create a material for a
        // shape that is not built.
        if (shape.type > 2)
            continue;
        CPskMaterial* material = physics->FindMaterial(shape.material);
        if (!material)
            material = physics->CreateMaterial(shape.material);
        CMatMatrix33 rotation;
        MatMatrix33FromEulerAngles(rotation, shape.angles);
        const CMatMatrix43 pose(rotation.GetTransposed(), shape.position);
        switch (shape.type) {
        case 0:
            layout_->AddBox(material, shape.size, pose);
            break;
        case 1:
            // A sphere looks the same however it is turned, so only its position goes in.
            layout_->AddSphere(material, shape.size.x, CMatMatrix43(CMatMatrix33::Identity, shape.position));
            break;
        default:
            // The y size is doubled on the way in: 0.5 is passed as 1.
            layout_->AddCapsule(material, shape.size.x, 2.0f * shape.size.y, pose);
            break;
        }
    }
}

namespace {

bool IsCollisionMeshName(const std::string& name)
{
    const std::string extension = CFsSplitPath(name).GetExtension();
    return extension == ".cpx" || extension == ".CPX";
}

}  // namespace

bool CPhysicTemplate::Load(CAssetManager& assets)
{
    bool complete = true;
    size_t k = 0;
    for (const auto& [index, state] : states_) {
        for (const std::string& name : state.names) {
            if (k >= meshes_.size())
                return false;
            CPskTriangleMesh*& mesh = meshes_[k++];
            if (!mesh && IsCollisionMeshName(name)) {
                mesh = assets.Physics().Request(name);
                // A mesh joins the layout on the call that obtains it; later calls find the slot
                // filled and do not add it twice.
                if (mesh && layout_)
                    layout_->AddTriangleMesh(mesh);
            }
            complete = complete && mesh != nullptr;
        }
    }
    return complete;
}

void CPhysicTemplate::Unload(CAssetManager& assets)
{
    size_t k = 0;
    for (const auto& [index, state] : states_) {
        for (const std::string& name : state.names) {
            if (k >= meshes_.size())
                return;
            CPskTriangleMesh*& mesh = meshes_[k++];
            if (!mesh)
                continue;
            // The layout lets go of the mesh before the cache does, since the release may free it.
            if (layout_)
                layout_->RemoveTriangleMesh(mesh);
            assets.Physics().Release(name);
            mesh = nullptr;
        }
    }
}

CPskActor* CPhysicTemplate::CreateActor(const CMatMatrix43& transform) const
{
    CPskMain* physics = CPskMain::GetInstance();
    if (!layout_ || !physics || !layout_->IsValid())
        return nullptr;
    return physics->CreateActor(layout_, transform);
}

// The manager.

CTemplateManager::CTemplateManager(bool keepTemplates) : keepTemplates_(keepTemplates ? 1 : 0) {}

CTemplateManager::~CTemplateManager()
{
    // all_ owns the templates; the request and loaded lists and the maps only point at them.
    // Instances have to be gone by now, as their destructors still reach for the template.
    for (CTemplate* t : all_)
        delete t;
}

void CTemplateManager::OnTemplateUsed(CTemplate* usedTemplate)
{
    // Templates of another manager and those already on a list are ignored, so a loaded template
    // that is used again is not requested twice.
    if (!usedTemplate || usedTemplate->manager_ != this || usedTemplate->inLoaded_ || usedTemplate->inRequested_)
        return;
    usedTemplate->inRequested_ = true;
    requested_.push_back(usedTemplate);
}

void CTemplateManager::OnTemplateUnused(CTemplate* unusedTemplate)
{
    // A loaded template stays where it is, with its assets, until ReleaseUnused. The flag also
    // tells that the search below will succeed, which erase depends on.
    if (!unusedTemplate || unusedTemplate->manager_ != this || !unusedTemplate->inRequested_)
        return;
    unusedTemplate->inRequested_ = false;
    requested_.erase(std::find(requested_.begin(), requested_.end(), unusedTemplate));
}

void CTemplateManager::UpdateRequests(CAssetManager& assets)
{
    // Templates still incomplete move to the front in their old order and are tried again next
    // time: of A, B, C with B loaded, A and C remain. kept never passes i, so no unread entry is
    // overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < requested_.size(); ++i) {
        CTemplate* t = requested_[i];
        if (t->RequestAssets(assets)) {
            t->inRequested_ = false;
            t->inLoaded_ = true;
            loaded_.push_back(t);
        } else {
            requested_[kept++] = t;
        }
    }
    requested_.resize(kept);
}

void CTemplateManager::ReleaseUnused(CAssetManager& assets)
{
    if (keepTemplates_)
        return;
    // The member pointer names the flag that belongs to the list. Both have to change together,
    // because OnTemplateUsed and OnTemplateUnused judge by the flags alone.
    auto releaseFrom = [&assets](std::vector<CTemplate*>& list, bool CTemplate::*member) {
        size_t kept = 0;
        for (CTemplate* t : list) {
            if (t->GetUseCount() == 0) {
                t->ReleaseAssets(assets);
                t->*member = false;
            } else {
                list[kept++] = t;
            }
        }
        list.resize(kept);
    };
    releaseFrom(requested_, &CTemplate::inRequested_);
    releaseFrom(loaded_, &CTemplate::inLoaded_);
}

namespace {

template <class T>
T* FindIn(const std::map<uint32_t, T*>& map, uint32_t id)
{
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

CResourceTemplate* CTemplateManager::FindResourceTemplate(uint32_t id) const
{
    return FindIn(resources_, id);
}

CAnimationTemplate* CTemplateManager::FindAnimationTemplate(uint32_t id) const
{
    return FindIn(animations_, id);
}

CEffectTemplate* CTemplateManager::FindEffectTemplate(uint32_t id) const
{
    return FindIn(effects_, id);
}

CPhysicTemplate* CTemplateManager::FindPhysicTemplate(uint32_t id) const
{
    return FindIn(physics_, id);
}

namespace {

CTemplate* MakeTemplate(CTemplateManager& manager, uint32_t kind)
{
    switch (kind) {
    // Shadow templates share the resource class and are told apart by the kind passed on.
    case kTemplateResource:
    case kTemplateShadow:
        return new CResourceTemplate(manager, kind);
    case kTemplateAnimation:
        return new CAnimationTemplate(manager);
    case kTemplateEffect:
        return new CEffectTemplate(manager);
    case kTemplatePhysic:
        return new CPhysicTemplate(manager);
    default:
        return nullptr;
    }
}

// Smallest record: identifier, version, header byte, name length, state
// count and the kind's first byte.
constexpr uint32_t kMinRecordBytes = 4 + 1 + 1 + 4 + 1 + 1;

}  // namespace

bool CTemplateManager::ReadBlocks(CBaseStreamIn& stream, CBaseProgress& progress, uint8_t kindCount,
                                  std::vector<std::pair<uint32_t, CTemplate*>>& read, uint32_t& openStages)
{
    for (uint32_t block = 0; block < kindCount; ++block) {
        uint8_t kind = 0;
        uint16_t recordCount = 0;
        if (!BaseReadChecked(stream, kind) || kind >= kTemplateKindCount ||
            !BaseReadCheckedCount(stream, recordCount, kMinRecordBytes)) {
            return false;
        }
        progress.BeginStage(1.0f / float(kindCount), kTemplateKindNames[kind]);
        ++openStages;
        for (uint32_t i = 0; i < recordCount; ++i) {
            uint32_t id = 0;
            if (!BaseReadChecked(stream, id))
                return false;
            CTemplate* t = MakeTemplate(*this, kind);
            // Listed before it is read, so that the caller can delete it if reading stops halfway.
            read.emplace_back(id, t);
            if (!t->ReadHeader(stream) || !t->ReadFields(stream))
                return false;
            progress.Advance(1.0f / float(recordCount), i % 50 == 0);
        }
        progress.EndStage();
        --openStages;
        // The closed stage already counts in the enclosing one; only the
        // report is left to give.
        progress.Advance(0.0f, true);
    }
    return true;
}

bool CTemplateManager::ReadTemplateFile(CBaseStreamIn& stream, CBaseProgress& progress)
{
    uint8_t version = 0;
    uint8_t kindCount = 0;
    const bool header = BaseReadChecked(stream, version) && BaseReadChecked(stream, kindCount);
    progress.BeginStage(0.5f, "Templates");
    std::vector<std::pair<uint32_t, CTemplate*>> read;
    uint32_t openStages = 1;
    const bool whole = header && ReadBlocks(stream, progress, kindCount, read, openStages);
    // A failure inside a record leaves two stages open, the file's and the block's; otherwise only
    // the file's is. All of them are ended here.
    while (openStages-- > 0)
        progress.EndStage();
    if (!whole) {
        const auto* file = dynamic_cast<const CFsFileInput*>(&stream);
        BaseLog("template file " + (file ? "\"" + file->GetName() + "\"" : std::string("(memory)")) +
                " is damaged; none of its templates is kept");
        // Nothing has been registered yet, so deleting the list is all the cleanup.
        for (auto& [id, t] : read)
            delete t;
        return false;
    }
    // Finish waits until here so that a damaged file makes no physics layouts. For a repeated id
    // the map points to the later template, while all_ keeps both. Resource and shadow templates
    // share one map, so their ids must differ.
    for (auto& [id, t] : read) {
        t->Finish();
        all_.push_back(t);
        switch (t->GetKind()) {
        case kTemplateResource:
        case kTemplateShadow:
            resources_[id] = static_cast<CResourceTemplate*>(t);
            break;
        case kTemplateAnimation:
            animations_[id] = static_cast<CAnimationTemplate*>(t);
            break;
        case kTemplateEffect:
            effects_[id] = static_cast<CEffectTemplate*>(t);
            break;
        default:
            physics_[id] = static_cast<CPhysicTemplate*>(t);
            break;
        }
    }
    return true;
}

}  // namespace Visual
