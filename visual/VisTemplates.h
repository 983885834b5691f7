// Visual templates: a level's visual objects described once by kind and
// identifier, each naming its assets in named states, and the manager that
// reads the level's template file (".vtp") and resolves the assets of the
// templates in use through the asset caches.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CAniAnimation;
class CBaseProgress;
class CBaseStreamIn;
class CEftEffectTemplate;
class CPskActor;
class CPskActorLayout;
class CPskTriangleMesh;
class CScnResource;

namespace Visual {

class CAssetManager;
class CTemplateManager;

constexpr uint32_t kTemplateResource = 0;
constexpr uint32_t kTemplateAnimation = 1;
constexpr uint32_t kTemplateEffect = 2;
constexpr uint32_t kTemplatePhysic = 3;
constexpr uint32_t kTemplateShadow = 4;
constexpr uint32_t kTemplateKindCount = 5;
// The labels of the kinds' progress stages.
extern const char* const kTemplateKindNames[kTemplateKindCount];

constexpr uint16_t kNoTemplateState = 0xFFFF;

struct STemplateState {
    uint32_t mode = 0;
    uint16_t stateIndex = 0;
    std::vector<std::string> names;
};

class CTemplate : public CBaseSmallObject<> {
public:
    CTemplate(const CTemplate&) = delete;
    CTemplate& operator=(const CTemplate&) = delete;
    ~CTemplate() override = default;

    // Resolves the assets; true when all are present.
    virtual bool Load(CAssetManager& assets) = 0;
    // Releases the assets held.
    virtual void Unload(CAssetManager& assets) = 0;

    // Load, its result kept in the loaded flag.
    bool RequestAssets(CAssetManager& assets);
    // Unload, the loaded flag cleared.
    void ReleaseAssets(CAssetManager& assets);
    // The state's index, or kNoTemplateState.
    uint16_t FindState(const std::string& name) const;
    // Null for an index the template has no state under.
    const STemplateState* GetState(uint16_t index) const;

    CTemplateManager* GetManager() const { return manager_; }
    const std::string& GetName() const { return name_; }
    uint32_t GetKind() const { return kind_; }
    uint8_t GetHeaderByte() const { return headerByte_; }
    bool IsLoaded() const { return loaded_ != 0; }
    int32_t GetUseCount() const { return useCount_; }
    // Kept by the template instances.
    void SetUseCount(int32_t count) { useCount_ = count; }
    const std::map<uint16_t, STemplateState>& GetStates() const { return states_; }

protected:
    CTemplate(CTemplateManager& manager, uint32_t kind) : manager_(&manager), kind_(kind) {}

    // The common header; false on a record the stream cannot hold.
    bool ReadHeader(CBaseStreamIn& stream);
    // The kind's own fields.
    virtual bool ReadFields(CBaseStreamIn& stream) = 0;
    // After the whole file was read: what the template builds from it.
    virtual void Finish() {}

    // The handles of one state by the state's mode: mode 0 every live
    // handle, modes 1 and 2 (and 0 with selectAlways) the one at selector.
    template <class T>
    static uint32_t CollectHandles(const STemplateState* state, const std::vector<T*>* handles,
                                   std::vector<T*>& out, uint32_t selector, bool selectAlways);

    std::map<uint16_t, STemplateState> states_;

private:
    friend class CTemplateManager;

    CTemplateManager* manager_;
    std::string name_;
    uint8_t loaded_ = 0;
    int32_t useCount_ = 0;
    uint32_t kind_;
    uint8_t headerByte_ = 0;
    std::map<std::string, uint16_t> stateNames_;
    uint16_t nextStateIndex_ = 0;
    // Where the manager keeps it, so that membership needs no walk.
    bool inRequested_ = false;
    bool inLoaded_ = false;
};

// Kinds 0 and 4: model resources, one transform per state. A shadow
// template prepares each resource's shadow data.
class CResourceTemplate : public CTemplate {
public:
    struct SState {
        CMatMatrix43 transform;
        std::vector<CScnResource*> handles;
    };

    CResourceTemplate(CTemplateManager& manager, uint32_t kind) : CTemplate(manager, kind) {}

    bool Load(CAssetManager& assets) override;
    void Unload(CAssetManager& assets) override;
    // Appends the state's resources by its mode; the count appended. The
    // state's transform goes to transform when given.
    uint32_t CollectAssets(uint16_t stateIndex, std::vector<CScnResource*>& out, uint32_t selector,
                           CMatMatrix43* transform = nullptr) const;
    const SState* GetResourceState(uint16_t index) const;

protected:
    bool ReadFields(CBaseStreamIn& stream) override;

private:
    std::map<uint16_t, SState> resources_;
};

// Kinds 1 and 2: one asset of a cache per name of a state. Animation
// templates pick one clip in modes 0 to 2; effect templates follow the
// resource rules.
template <class T>
class CNamedAssetTemplate : public CTemplate {
public:
    bool Load(CAssetManager& assets) override;
    void Unload(CAssetManager& assets) override;
    uint32_t CollectAssets(uint16_t stateIndex, std::vector<T*>& out, uint32_t selector) const;

protected:
    CNamedAssetTemplate(CTemplateManager& manager, uint32_t kind) : CTemplate(manager, kind) {}
    bool ReadFields(CBaseStreamIn& stream) override;

private:
    std::map<uint16_t, std::vector<T*>> handles_;
};

extern template class CNamedAssetTemplate<CAniAnimation>;
extern template class CNamedAssetTemplate<CEftEffectTemplate>;

class CAnimationTemplate : public CNamedAssetTemplate<CAniAnimation> {
public:
    explicit CAnimationTemplate(CTemplateManager& manager)
        : CNamedAssetTemplate<CAniAnimation>(manager, kTemplateAnimation)
    {
    }
};

class CEffectTemplate : public CNamedAssetTemplate<CEftEffectTemplate> {
public:
    explicit CEffectTemplate(CTemplateManager& manager)
        : CNamedAssetTemplate<CEftEffectTemplate>(manager, kTemplateEffect)
    {
    }
};

// A rigid body: shapes read from the file into an owned actor layout, and
// collision meshes (".cpx" or ".CPX" only) that join it once loaded.
class CPhysicTemplate : public CTemplate {
public:
    struct SShape {
        uint8_t type = 0;  // 0 box, 1 sphere, 2 capsule; others add nothing
        std::string material;
        CMatVector3 position;
        CMatVector3 size;
        CMatVector3 angles;
    };

    explicit CPhysicTemplate(CTemplateManager& manager) : CTemplate(manager, kTemplatePhysic) {}
    ~CPhysicTemplate() override;

    bool Load(CAssetManager& assets) override;
    void Unload(CAssetManager& assets) override;
    // An actor of the layout at the transform; null while the layout is
    // not valid.
    CPskActor* CreateActor(const CMatMatrix43& transform) const;

    uint32_t GetLayoutKind() const { return layoutKind_; }
    CPskActorLayout* GetActorLayout() const { return layout_; }
    const std::vector<SShape>& GetShapes() const { return shapes_; }
    const std::vector<CPskTriangleMesh*>& GetMeshes() const { return meshes_; }

protected:
    bool ReadFields(CBaseStreamIn& stream) override;
    void Finish() override;

private:
    uint32_t layoutKind_ = 0;
    CPskActorLayout* layout_ = nullptr;
    std::vector<SShape> shapes_;
    // One per asset name of all states, in state-index order.
    std::vector<CPskTriangleMesh*> meshes_;
};

// What template instances tell the manager.
class CTemplateListener {
public:
    virtual void OnTemplateUsed(CTemplate* usedTemplate) = 0;
    virtual void OnTemplateUnused(CTemplate* unusedTemplate) = 0;
    virtual ~CTemplateListener() = default;
};

class CTemplateManager : public CTemplateListener {
public:
    // With keepTemplates set, templates stay loaded between levels.
    explicit CTemplateManager(bool keepTemplates);
    CTemplateManager(const CTemplateManager&) = delete;
    CTemplateManager& operator=(const CTemplateManager&) = delete;
    ~CTemplateManager() override;

    // Requests the template when it is one of this manager's and neither
    // requested nor loaded.
    void OnTemplateUsed(CTemplate* usedTemplate) override;
    // Drops it from the requested list (the loaded list keeps it).
    void OnTemplateUnused(CTemplate* unusedTemplate) override;

    // Reads a template file. A damaged file is refused whole: nothing of
    // it is kept, the file is named in the log and the answer is false.
    bool ReadTemplateFile(CBaseStreamIn& stream, CBaseProgress& progress);
    // Asks every requested template for its assets; those that have them
    // all move to the loaded list.
    void UpdateRequests(CAssetManager& assets);
    // Unless templates are kept: every requested or loaded template that
    // nothing uses gives its assets back and leaves its list.
    void ReleaseUnused(CAssetManager& assets);

    // Resource and shadow templates.
    CResourceTemplate* FindResourceTemplate(uint32_t id) const;
    CAnimationTemplate* FindAnimationTemplate(uint32_t id) const;
    CEffectTemplate* FindEffectTemplate(uint32_t id) const;
    CPhysicTemplate* FindPhysicTemplate(uint32_t id) const;

    const std::vector<CTemplate*>& GetTemplates() const { return all_; }
    const std::vector<CTemplate*>& GetRequested() const { return requested_; }
    const std::vector<CTemplate*>& GetLoaded() const { return loaded_; }
    bool GetKeepTemplates() const { return keepTemplates_ != 0; }

private:
    bool ReadBlocks(CBaseStreamIn& stream, CBaseProgress& progress, uint8_t kindCount,
                    std::vector<std::pair<uint32_t, CTemplate*>>& read, uint32_t& openStages);

    std::vector<CTemplate*> all_;
    std::vector<CTemplate*> requested_;
    std::vector<CTemplate*> loaded_;
    std::map<uint32_t, CResourceTemplate*> resources_;
    std::map<uint32_t, CAnimationTemplate*> animations_;
    std::map<uint32_t, CPhysicTemplate*> physics_;
    std::map<uint32_t, CEffectTemplate*> effects_;
    uint8_t keepTemplates_;
};

}  // namespace Visual
