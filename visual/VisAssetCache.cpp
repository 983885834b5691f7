/*
 * Turns names into shared assets in two steps: a request only records a name, and a later load
 * pass tries each recorded name once and marks it loaded or failed. The map keeps its entries for
 * the life of the cache, while a separate list holds just those still waiting. What differs per
 * asset kind is the Load hook and the way an asset is freed. The manager runs the passes of its
 * four caches one after another, each with its share of the progress.
 */
#include "visual/VisAssetCache.h"

#include "animation/AniAnimation.h"
#include "base/BaseProgress.h"
#include "display/DspTexture.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "physics/PskMain.h"
#include "physics/PskTriangleMesh.h"
#include "scene/ScnResource.h"

#include <algorithm>
#include <vector>

namespace Visual {

template <>
void DeleteAsset(CAniAnimation* asset)
{
    delete asset;
}
template <>
void DeleteAsset(CScnResource* asset)
{
    delete asset;
}
template <>
void DeleteAsset(CPskTriangleMesh* asset)
{
    // The physics service created the mesh, so it is given up through Release() instead of delete.
    asset->Release();
}
template <>
void DeleteAsset(CEftEffectTemplate* asset)
{
    delete asset;
}

template <class T>
CAssetCache<T>::~CAssetCache()
{
    for (auto& [name, entry] : entries_) {
        // Waiting and failed entries hold a null asset. The reference count is not consulted:
        // pointers handed out by Request end here.
        if (entry.asset)
            DeleteAsset(entry.asset);
    }
}

template <class T>
T* CAssetCache<T>::Request(const std::string& name)
{
    auto [it, added] = entries_.try_emplace(name);
    if (added) {
        // Keeping the iterator works because std::map iterators survive later insertions and the
        // cache erases no entry.
        pending_.push_back(it);
        ++pendingCount_;
        return nullptr;
    }
    SEntry& entry = it->second;
    // A failed name stays in the map, so it is not recorded again and gets no second try.
    if (entry.state != kAssetLoaded)
        return nullptr;
    ++entry.referenceCount;
    return entry.asset;
}

template <class T>
void CAssetCache<T>::Release(const std::string& name)
{
    const auto it = entries_.find(name);
    if (it != entries_.end() && it->second.state == kAssetLoaded)
        --it->second.referenceCount;
}

template <class T>
const typename CAssetCache<T>::SEntry* CAssetCache<T>::Find(const std::string& name) const
{
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

template <class T>
bool CAssetCache<T>::Load(SEntry&, const std::string&)
{
    return false;
}

template <class T>
void CAssetCache<T>::LoadPending(CBaseProgress& progress, int32_t reportInterval)
{
    if (pendingCount_ <= 0 || pending_.empty())
        return;
    // Names in ascending byte order, as the map holds them.
    std::sort(pending_.begin(), pending_.end(), [](auto a, auto b) { return a->first < b->first; });
    const float weight = 1.0f / float(pendingCount_);
    // With an interval of 10 the flag passed to Advance is true for entries 1, 12 and 23: the
    // counter restarts at 10 and falls to 0 over the entries between.
    int32_t countdown = 0;
    // Emptying the list before loading means a name requested from inside Load lands in the fresh
    // list for the next pass, and the vector being walked does not grow.
    std::vector<typename Map::iterator> walk;
    walk.swap(pending_);
    for (const auto& it : walk) {
        if (pendingCount_ <= 0)
            break;
        SEntry& entry = it->second;
        if (entry.state != kAssetRequested)
            continue;
        progress.Advance(weight, countdown <= 0);
        if (--countdown < 0)
            countdown = reportInterval;
        entry.state = Load(entry, it->first) ? kAssetLoaded : kAssetFailed;
        --pendingCount_;
    }
}

template <>
bool CAssetCache<CAniAnimation>::Load(SEntry& entry, const std::string& name)
{
    const std::string path = folder_ + name;
    if (!CFsFileSystem::GetInstance()->Exists(path))
        return false;
    entry.asset = new CAniAnimation(path);
    return true;
}

template <>
bool CAssetCache<CScnResource>::Load(SEntry& entry, const std::string& name)
{
    const std::string path = folder_ + name;
    if (!CFsFileSystem::GetInstance()->Exists(path))
        return false;
    entry.asset = new CScnResource(path, 0);
    return true;
}

// The member definitions live in this source, so each asset type is instantiated here, after its
// specialisations. The last two types keep the generic Load, which their derived caches override.
template class CAssetCache<CAniAnimation>;
template class CAssetCache<CScnResource>;
template class CAssetCache<CPskTriangleMesh>;
template class CAssetCache<CEftEffectTemplate>;

bool CEffectAssetCache::Load(SEntry& entry, const std::string& name)
{
    if (!effects_)
        return false;
    entry.asset = effects_->LoadEffectTemplate(name);
    return entry.asset != nullptr;
}

bool CPhysicAssetCache::Load(SEntry& entry, const std::string& name)
{
    const std::string path = GetFolder() + name;
    if (!physics_ || !CFsFileSystem::GetInstance()->Exists(path))
        return false;
    CFsFileInput input(path, false);
    std::vector<uint8_t> bytes(input.GetSize());
    if (!bytes.empty())
        input.Read(bytes.data(), uint32_t(bytes.size()));
    entry.asset = physics_->CreateTriangleMesh(bytes.data(), uint32_t(bytes.size()));
    return entry.asset != nullptr;
}

CAssetManager::CAssetManager(const std::string& folder)
    : animations_(folder), resources_(folder), physics_(folder, CPskMain::GetInstance()),
      effects_(folder, CEftManager::GetInstance())
{
}

namespace {

void SetMipBias(int32_t bias)
{
    if (CDspTextures* textures = DspTextures())
        textures->extraMipSkip = bias;
}

}  // namespace

void CAssetManager::LoadRequested(CBaseProgress& progress)
{
    progress.BeginStage(0.3f, "Animations");
    animations_.LoadPending(progress, 20);
    progress.EndStage();

    progress.BeginStage(0.5f, "Resources");
    // The skip is shared texture state, so it is set only around the resource pass and put back to
    // 0 for whatever loads next.
    SetMipBias(textureDetailReduction_);
    resources_.LoadPending(progress, 10);
    SetMipBias(0);
    progress.EndStage();

    progress.BeginStage(0.1f, "Effects");
    effects_.LoadPending(progress, 10);
    progress.EndStage();

    progress.BeginStage(0.1f, "Physic");
    physics_.LoadPending(progress, 10);
    progress.EndStage();
}

}  // namespace Visual
