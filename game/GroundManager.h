// The ground manager of a tactical level: lays dynamic decals on request,
// updates them every frame and, while more than its maximum are active,
// retires the oldest of those that may go; it also moves the values of the
// level's own terrain decals towards targets over time.
#pragma once

#include "game/GroundDecal.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace PatchGround {
class CDecal;
class CWorld;
}  // namespace PatchGround

namespace Game::Ground {

namespace DynamicDecal {
class CDefinitions;
class CTemplate;
}  // namespace DynamicDecal

struct SDecalBlend {
    PatchGround::CDecal* decal = nullptr;
    float target = 0.0f;
    float duration = 0.0f;  // seconds
    int32_t flag = 0;       // kept for the caller, not used by the blend
    float elapsed = 0.0f;
    float start = 0.0f;
};

class IManager {
public:
    static constexpr uint32_t kMaximumDecals = 50;

    // The level decals are those of the world's decal list, by id.
    IManager(PatchGround::CWorld* world, const DynamicDecal::CDefinitions* definitions);
    // Releases every decal; those no caller still holds leave the ground.
    virtual ~IManager();
    IManager(const IManager&) = delete;
    IManager& operator=(const IManager&) = delete;

    // A new active decal with the next sequence number (the first is 1). The
    // reference keeps the object, not its place here. No template adds
    // nothing and gives an empty reference.
    DynamicDecal::CDecalRef AddDecal(const DynamicDecal::CTemplate* decalTemplate,
                                     const DynamicDecal::SDecalRequest& request);
    // Moves the level decal's value from where it stands (clamped to
    // [0, 1]) to the target over the duration, replacing an earlier blend
    // of the same decal. An unknown id does nothing.
    void BlendLevelDecal(uint32_t id, float target, float duration, int32_t flag);
    // The blends, then the leaving decals, then the active ones.
    void Update(float dt);

    PatchGround::CWorld* GetWorld() const { return world; }
    const DynamicDecal::CDefinitions* GetDefinitions() const { return definitions; }
    uint32_t GetMaximum() const { return maximum; }
    uint32_t GetCounter() const { return counter; }
    const std::vector<DynamicDecal::CDecal*>& GetActiveDecals() const { return active; }
    const std::vector<DynamicDecal::CDecal*>& GetLeavingDecals() const { return leaving; }
    const std::map<uint32_t, PatchGround::CDecal*>& GetLevelDecals() const { return levelDecals; }
    const std::list<SDecalBlend>& GetBlends() const { return blends; }

private:
    PatchGround::CWorld* world;
    const DynamicDecal::CDefinitions* definitions;
    uint32_t maximum = kMaximumDecals;
    uint32_t counter = 0;
    // Each holds an owner reference; oldest first.
    std::vector<DynamicDecal::CDecal*> active;
    std::vector<DynamicDecal::CDecal*> leaving;
    std::map<uint32_t, PatchGround::CDecal*> levelDecals;
    std::list<SDecalBlend> blends;
};

class CManager : public IManager {
public:
    using IManager::IManager;
};

}  // namespace Game::Ground
