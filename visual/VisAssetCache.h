// The asset caches: model resources, animation clips, effect templates and
// collision meshes named by file name, shared among every template that
// names them. A request for a name not loaded yet only records it; the
// visual system loads the recorded names in one pass per frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CAniAnimation;
class CBaseProgress;
class CEftEffectTemplate;
class CEftManager;
class CPskMain;
class CPskTriangleMesh;
class CScnResource;

namespace Visual {

constexpr int32_t kAssetRequested = 0;
constexpr int32_t kAssetLoaded = 1;
constexpr int32_t kAssetFailed = 3;

template <class T>
struct SAssetEntry {
    T* asset = nullptr;  // owned by the cache
    int32_t referenceCount = 0;
    int32_t state = kAssetRequested;
};

// Frees one loaded asset the way its kind is freed.
template <class T>
void DeleteAsset(T* asset);

template <class T>
class CAssetCache {
public:
    using SEntry = SAssetEntry<T>;

    explicit CAssetCache(const std::string& folder) : folder_(folder) {}
    CAssetCache(const CAssetCache&) = delete;
    CAssetCache& operator=(const CAssetCache&) = delete;
    // Frees every loaded asset; a loaded asset lives as long as the cache.
    ~CAssetCache();

    // The loaded asset with one more reference; null while the name waits
    // for the next load pass or after it failed (the first request records it).
    T* Request(const std::string& name);
    // One reference less; the asset stays loaded.
    void Release(const std::string& name);
    // Tries every recorded name once, in name order. Returns at once when
    // nothing waits: it runs every frame.
    void LoadPending(CBaseProgress& progress, int32_t reportInterval);

    const std::string& GetFolder() const { return folder_; }
    int32_t GetPendingCount() const { return pendingCount_; }
    // Null for a name never requested.
    const SEntry* Find(const std::string& name) const;
    size_t GetEntryCount() const { return entries_.size(); }

protected:
    // The generic cache loads nothing.
    virtual bool Load(SEntry& entry, const std::string& name);

private:
    using Map = std::map<std::string, SEntry>;

    std::string folder_;
    int32_t pendingCount_ = 0;
    Map entries_;
    // The entries still to be tried, so that a load pass never walks the
    // loaded ones.
    std::vector<typename Map::iterator> pending_;
};

template <>
bool CAssetCache<CAniAnimation>::Load(SEntry& entry, const std::string& name);
template <>
bool CAssetCache<CScnResource>::Load(SEntry& entry, const std::string& name);

extern template class CAssetCache<CAniAnimation>;
extern template class CAssetCache<CScnResource>;
extern template class CAssetCache<CPskTriangleMesh>;
extern template class CAssetCache<CEftEffectTemplate>;

// Effect templates through the effect manager's search folders.
class CEffectAssetCache : public CAssetCache<CEftEffectTemplate> {
public:
    CEffectAssetCache(const std::string& folder, CEftManager* effects)
        : CAssetCache<CEftEffectTemplate>(folder), effects_(effects)
    {
    }

protected:
    bool Load(SEntry& entry, const std::string& name) override;

private:
    CEftManager* effects_;  // borrowed; null leaves every entry failed
};

// Collision meshes (".cpx") read whole and handed to the physics service.
class CPhysicAssetCache : public CAssetCache<CPskTriangleMesh> {
public:
    CPhysicAssetCache(const std::string& folder, CPskMain* physics)
        : CAssetCache<CPskTriangleMesh>(folder), physics_(physics)
    {
    }

protected:
    bool Load(SEntry& entry, const std::string& name) override;

private:
    CPskMain* physics_;  // borrowed; null leaves every entry failed
};

class CAssetManager {
public:
    // The caches open files under the folder; the physics service and the
    // effect manager are the singletons of the moment.
    explicit CAssetManager(const std::string& folder);
    CAssetManager(const CAssetManager&) = delete;
    CAssetManager& operator=(const CAssetManager&) = delete;
    virtual ~CAssetManager() = default;

    // Loads what every cache has recorded, each cache in its own stage.
    void LoadRequested(CBaseProgress& progress);

    CAssetCache<CAniAnimation>& Animations() { return animations_; }
    CAssetCache<CScnResource>& Resources() { return resources_; }
    CPhysicAssetCache& Physics() { return physics_; }
    CEffectAssetCache& Effects() { return effects_; }

    // Extra mip levels dropped from every texture the resources load.
    int32_t GetTextureDetailReduction() const { return textureDetailReduction_; }
    void SetTextureDetailReduction(int32_t reduction) { textureDetailReduction_ = reduction; }

private:
    // Declared in this order so that they go effect, physics, resource,
    // animation: templates of later caches may hold earlier ones' assets.
    CAssetCache<CAniAnimation> animations_;
    CAssetCache<CScnResource> resources_;
    CPhysicAssetCache physics_;
    CEffectAssetCache effects_;
    int32_t textureDetailReduction_ = 0;
};

}  // namespace Visual
