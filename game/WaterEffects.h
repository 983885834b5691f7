// Effects started by things that move in water: the definitions read from
// the water effect file (per water type, which conditions on speed, angle,
// mover size and depth start which effect) and the level's manager that
// tests them as movers report themselves, plays the effects at the water
// surface and keeps them until they end.
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/MoveEffects.h"

namespace Game {

class CWaterEffectCondition {
public:
    // Each minimum inclusive, each maximum exclusive.
    bool Holds(float speed, float angle, float radius, float depth) const
    {
        return speed >= minSpeed && speed < maxSpeed && angle >= minAngle && angle < maxAngle &&
               radius >= minXZRadius && radius < maxXZRadius && depth >= minBelowSurface && depth < maxBelowSurface;
    }

    std::string name;
    float minSpeed = -FLT_MAX;
    float maxSpeed = FLT_MAX;
    float minAngle = -FLT_MAX;  // radians
    float maxAngle = FLT_MAX;
    float minXZRadius = -FLT_MAX;
    float maxXZRadius = FLT_MAX;
    float minBelowSurface = -FLT_MAX;
    float maxBelowSurface = FLT_MAX;
    float cooldownTime = 0.2f;
    float cooldownDistance = 0.0f;
};

class CWaterEffectAction {
public:
    Visual::CEffectTemplate* effectTemplate = nullptr;
    // Made once when read, never played: keeps the template's assets in use.
    std::unique_ptr<Visual::CEffect> preloaded;
    std::string name;
};

class CWaterEffectTrigger {
public:
    const CWaterEffectCondition* condition = nullptr;
    const CWaterEffectAction* action = nullptr;
    uint32_t id = 0;
};

class CWaterEffectDefinitions {
public:
    // The water scene reports 16-bit types: blocks for larger ones are read
    // and dropped.
    static constexpr uint32_t kMaxWaterType = 0xFFFF;

    // The template manager is not owned; null finds no effects.
    explicit CWaterEffectDefinitions(const Visual::CTemplateManager* templates);
    ~CWaterEffectDefinitions();
    CWaterEffectDefinitions(const CWaterEffectDefinitions&) = delete;
    CWaterEffectDefinitions& operator=(const CWaterEffectDefinitions&) = delete;

    // As the move-effect definitions read their file.
    void Read(CBaseStreamIn& stream, uint32_t length);
    void ReadText(const std::string& text);

    const CWaterEffectCondition* FindCondition(const std::string& name) const;
    const CWaterEffectAction* FindAction(const std::string& name) const;
    const std::vector<CWaterEffectTrigger*>& GetTriggers(uint32_t waterType) const;
    uint32_t GetWaterTypeCount() const { return uint32_t(triggerLists_.size()); }
    uint32_t GetTriggerCount() const { return triggerCounter_; }

private:
    void ReadCondition(CUtlScriptParser& parser, const std::string& name);
    void ReadAction(CUtlScriptParser& parser, const std::string& name);
    // list null: the triggers are read (taking their ids) and dropped.
    void ReadTriggers(CUtlScriptParser& parser, std::vector<CWaterEffectTrigger*>* list);

    const Visual::CTemplateManager* templates_;
    EffectText::CNamedRecords<CWaterEffectCondition> conditions_;
    EffectText::CNamedRecords<CWaterEffectAction> actions_;
    std::vector<std::vector<CWaterEffectTrigger*>> triggerLists_;
    std::vector<CWaterEffectTrigger*> noTriggers_;
    uint32_t triggerCounter_ = 0;
};

struct SWaterEffectCooldown {
    float time = 0.0f;
    float distance = 0.0f;
};

class CWaterManager : public CWorldViewItem {
public:
    // Neither is owned; a null water scene plays nothing.
    CWaterManager(Visual::CWaterScene* water, const CWaterEffectDefinitions& definitions);
    ~CWaterManager();

    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;

    // Movers take a key by incrementing this, then using it.
    uint32_t& NextMoverKey() { return nextMoverKey_; }
    // Null when the level has no water.
    Visual::CWaterScene* GetWaterScene() const { return water_; }

    // box is the mover's local box, placed by transform (rotation rows,
    // then the position).
    void OnMove(uint32_t moverKey, int32_t unused, const CMatBox& box, const CMatMatrix43& transform,
                const CMatVector3& displacement, float speed, float angle);
    void Update(float dt);
    void AddEffect(std::unique_ptr<Visual::CEffect> effect);

    // The record of (mover key, trigger id), or null before its first store.
    const SWaterEffectCooldown* FindCooldown(uint32_t moverKey, uint32_t triggerId) const;
    const std::vector<SLiveEffect>& GetLiveEffects() const { return live_; }

private:
    Visual::CWaterScene* water_;
    const CWaterEffectDefinitions& definitions_;
    uint32_t nextMoverKey_ = 0;
    // Ordered by mover key first.
    std::map<std::pair<uint32_t, uint32_t>, SWaterEffectCooldown> cooldowns_;
    std::vector<SLiveEffect> live_;
};

}  // namespace Game
