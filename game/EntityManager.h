// Game entities: the fixed objects of a tactical level, each a description
// joined with a visual static entity, and the level's manager that makes
// them from the level section, keeps them in two lists (updated every frame
// or not), updates, removes and finds them by key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/MatMatrix.h"

namespace Visual {
class CStaticEntity;
class CStaticEntityScene;
}  // namespace Visual

namespace Game {

class CEntityDescription;
class CEntityDescriptionSet;

class CEntity {
public:
    static constexpr uint8_t kEnded = 0x2;

    explicit CEntity(const CEntityDescription& description) : description_(&description) {}
    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;

    // Null for an entity without one, or once it was released.
    virtual Visual::CStaticEntity* GetVisual() const { return nullptr; }
    // False once the entity has ended.
    virtual bool Update(float dt);
    virtual ~CEntity() = default;
    virtual void ReleaseVisual() {}

    const CEntityDescription& GetDescription() const { return *description_; }
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }

private:
    const CEntityDescription* description_;
    uint8_t flags_ = 0;
};

class CStaticEntity : public CEntity {
public:
    // The visual entity is built from the description's templates with the
    // key it is found by and the value; flag 0 leaves its physics out.
    CStaticEntity(const CEntityDescription& description, const CMatMatrix43& transform, uint32_t key,
                  uint32_t value, uint32_t flag);
    Visual::CStaticEntity* GetVisual() const override { return visual_; }
    // Releases the visual entity.
    ~CStaticEntity() override;
    // Marks the visual entity finished (0x8) and drops this entity's
    // reference to it; the visual entity goes with its last reference.
    void ReleaseVisual() override;

    // Shows only the named part on every template instance of the visual.
    void ShowOnlyPart(const std::string& part);

private:
    Visual::CStaticEntity* visual_;
};

class CEntityManager {
public:
    // Neither is owned; both outlive the manager.
    CEntityManager(const CEntityDescriptionSet& descriptions, Visual::CStaticEntityScene& scene);
    CEntityManager(const CEntityManager&) = delete;
    CEntityManager& operator=(const CEntityManager&) = delete;
    // The other entities, then the updated ones.
    virtual ~CEntityManager();

    // Null, and nothing made, for an id no description has. An entity whose
    // description is not updated every frame goes to the other list and its
    // visual entity gets flag 0x10; the visual enters the scene.
    CStaticEntity* CreateStaticEntity(uint32_t descriptionId, const CMatMatrix43& transform, uint32_t key,
                                      uint32_t value, uint32_t flag);
    // Out of its list and the scene, released and deleted. An entity that
    // is not in the list its description names is left alone.
    void Remove(CEntity* entity);
    // The updated list only; ended entities are released and deleted (their
    // visual entities leave the scene by their finished flag).
    void Update(float dt);
    // The first entity whose visual entity carries the key: the updated
    // list first when asked, then the others when asked.
    CEntity* FindByKey(uint32_t key, bool searchUpdated, bool searchOthers) const;

    const std::vector<std::unique_ptr<CEntity>>& GetUpdated() const { return updated_; }
    const std::vector<std::unique_ptr<CEntity>>& GetOthers() const { return others_; }

private:
    const CEntityDescriptionSet* descriptions_;
    Visual::CStaticEntityScene* scene_;
    std::vector<std::unique_ptr<CEntity>> updated_;
    std::vector<std::unique_ptr<CEntity>> others_;
};

}  // namespace Game
