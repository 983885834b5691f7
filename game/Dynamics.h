// The pool of one-off effects of a tactical level: bullet impacts by
// surface, explosions and their blast pieces, smoke, emissions and the
// tank's shots. Built once with the game's configuration and kept across
// levels; spawners name an effect kind and a transform, the pool plays the
// effect to its end and takes the instance back. It also hands the current
// level's water and move-effect managers to the character presentations.
#pragma once

#include "game/WorldViewItem.h"
#include "math/MatMatrix.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Visual {
class CEffect;
class CEffectTemplate;
class CTemplateManager;
}  // namespace Visual

namespace Game {
class CMoveEffectManager;
class CWaterManager;
}  // namespace Game

namespace Game::Kv {

class CDynamics final : public Game::CWorldViewItem {
public:
    static constexpr int32_t kKindCount = 57;
    struct SKind {
        uint32_t templateId;
        // Made up front, so that spawning in combat normally makes nothing.
        int32_t instances;
    };
    // By kind number.
    static const std::array<SKind, kKindCount> kKinds;
    static constexpr int32_t kInitialInstanceCount = 1621;
    static constexpr uint32_t kNodeFlag = 0x100;
    // Kinds the tank spawns: at the turret and at the hull when it fires,
    // at the hull when it is destroyed.
    static constexpr int32_t kTankMuzzleKind = 54;
    static constexpr int32_t kTankShotKind = 55;
    static constexpr int32_t kTankDestroyedKind = 56;

    struct SInstance {
        int32_t kind = 0;
        bool active = false;
        std::unique_ptr<Visual::CEffect> effect;
    };

    // Every instance of a kind whose template the manager knows, each on
    // its kind's free list; a kind without its template gets none.
    explicit CDynamics(const Visual::CTemplateManager& templates);
    CDynamics(const CDynamics&) = delete;
    CDynamics& operator=(const CDynamics&) = delete;
    ~CDynamics();

    // At each level load: keeps both managers (not owned) and activates
    // "default" on every instance.
    void Load(CWaterManager* waterManager, CMoveEffectManager* moveEffectManager);
    // Starts one effect of the kind at the transform, from the kind's free
    // list or else a new instance that stays in the pool. A kind outside
    // the table or without its template does nothing.
    void Spawn(int32_t kind, const CMatMatrix43& transform);
    // Advances what plays; what has stopped goes back to its free list
    // without being advanced, so it is drawn once more before.
    void Update(float dt);

    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;

    CWaterManager* GetWaterManager() const { return waterManager_; }
    CMoveEffectManager* GetMoveEffectManager() const { return moveEffectManager_; }

    const std::vector<SInstance>& GetInstances() const { return instances_; }
    // Null for a kind outside the table.
    const std::vector<int32_t>* GetFreeList(int32_t kind) const;
    Visual::CEffectTemplate* GetTemplate(int32_t kind) const;

private:
    void AddInstance(int32_t kind);

    std::array<Visual::CEffectTemplate*, kKindCount> templates_{};
    CWaterManager* waterManager_ = nullptr;
    CMoveEffectManager* moveEffectManager_ = nullptr;
    std::vector<SInstance> instances_;
    std::array<std::vector<int32_t>, kKindCount> freeLists_;
    // A spawn of a kind without its template is logged once.
    std::array<bool, kKindCount> missingLogged_{};
};

}  // namespace Game::Kv
