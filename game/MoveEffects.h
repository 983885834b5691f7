// Effects and ground decals started by things that move over the ground:
// the definitions read from the move-effect file (which conditions on
// speed, height, immersion and ground material start which action, per
// move type) and the level's manager that tests them as movers report
// their sample points, plays the effects and keeps them until they end.
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/EffectDefinitionText.h"
#include "game/WorldViewItem.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"
#include "visual/VisInstances.h"

class CBaseStreamIn;
class CPskRaycastHit;
class CUtlScriptParser;

namespace Visual {
class CEffectTemplate;
class CTemplateManager;
class CWaterScene;
}  // namespace Visual

namespace Game {

namespace Ground {
class IManager;
namespace DynamicDecal {
class CDefinitions;
class CTemplate;
}  // namespace DynamicDecal
}  // namespace Ground

class CMoveEffectCondition {
public:
    // Each minimum inclusive, each maximum exclusive.
    bool Holds(float speed, float height, float ratio) const
    {
        return speed >= minSpeed && speed < maxSpeed && height >= minDistanceToGround &&
               height < maxDistanceToGround && ratio >= minRatioBelowWater && ratio < maxRatioBelowWater;
    }

    std::string name;
    float minSpeed = -FLT_MAX;
    float maxSpeed = FLT_MAX;
    float minDistanceToGround = -FLT_MAX;
    float maxDistanceToGround = FLT_MAX;
    float minRatioBelowWater = -FLT_MAX;
    float maxRatioBelowWater = FLT_MAX;
    float cooldownTime = 0.2f;
    float cooldownDistance = 0.0f;
    // Stays latched after firing until a frame whose condition fails.
    bool rearm = false;
    int32_t groundMaterial = -1;  // physics material id; -1 any
};

class CMoveEffectAction {
public:
    Visual::CEffectTemplate* effectTemplate = nullptr;
    // Made once when read, never played: keeps the template's assets in use.
    std::unique_ptr<Visual::CEffect> preloaded;
    const Ground::DynamicDecal::CTemplate* decalTemplate = nullptr;
    float decalOffsetX = 0.0f;
    float decalOffsetZ = 0.0f;
    float decalDelay = 0.0f;
    std::string name;
};

class CMoveEffectTrigger {
public:
    const CMoveEffectCondition* condition = nullptr;
    const CMoveEffectAction* action = nullptr;
    uint32_t id = 0;
    uint32_t samplePoint = 0;
};

// A usable trigger (condition and action both found when read) as the
// manager tests it: its condition's values copied in beside it, so a call
// runs over one flat array rather than through the records.
struct SMoveTriggerTest {
    bool Holds(float speed, float height, float ratio) const
    {
        return speed >= minSpeed && speed < maxSpeed && height >= minHeight && height < maxHeight &&
               ratio >= minRatio && ratio < maxRatio;
    }

    float minSpeed = 0.0f;
    float maxSpeed = 0.0f;
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    float minRatio = 0.0f;
    float maxRatio = 0.0f;
    float cooldownTime = 0.0f;
    float cooldownDistance = 0.0f;
    int32_t groundMaterial = -1;
    uint32_t id = 0;
    uint32_t place = 0;  // in the move type's trigger list
    bool rearm = false;
    const CMoveEffectAction* action = nullptr;
};

// Eight tests of a group side by side, so a call tests them together;
// lanes past the group's last test never hold.
struct alignas(32) SMoveTriggerLanes {
    static constexpr size_t kCount = 8;
    float minSpeed[kCount];
    float maxSpeed[kCount];
    float minHeight[kCount];
    float maxHeight[kCount];
    float minRatio[kCount];
    float maxRatio[kCount];
    int32_t groundMaterial[kCount];
    // Cooldown time and distance of each, paired as the records lie, so
    // the firing ones are written in one go.
    float cooldown[2 * kCount];
};

// The usable triggers of one move type, one group per sample point, each
// in file order; lanes[k] holds tests 8k to 8k + 7. Bit t of word k of
// rearm and plays: test 64k + t stays latched after firing, and its action
// names an effect or a decal.
struct SMoveTriggerGroup {
    uint32_t samplePoint = 0;
    std::vector<SMoveTriggerTest> tests;
    std::vector<SMoveTriggerLanes> lanes;
    std::vector<uint64_t> rearm;
    std::vector<uint64_t> plays;
};
struct SMoveTriggerTests {
    std::vector<SMoveTriggerGroup> groups;
};

// Where a fired action's decal goes: the effect's point with the action's
// offset turned by the heading, and 5 units of height either way.
struct SMoveDecalPlacement {
    float x = 0.0f;
    float z = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
};
SMoveDecalPlacement PlaceMoveDecal(const CMoveEffectAction& action, const CMatMatrix43& transform, float heading);

class CMoveEffectDefinitions {
public:
    // Neither is owned; either may be null (no effects, no decals found).
    CMoveEffectDefinitions(const Visual::CTemplateManager* templates, const Ground::DynamicDecal::CDefinitions* decals);
    ~CMoveEffectDefinitions();
    CMoveEffectDefinitions(const CMoveEffectDefinitions&) = delete;
    CMoveEffectDefinitions& operator=(const CMoveEffectDefinitions&) = delete;

    // Reads length bytes of the stream as a move-effect file, adding to what
    // is held. Fewer bytes than length take the stream's short-read path and
    // read nothing.
    void Read(CBaseStreamIn& stream, uint32_t length);
    // The text up to its first zero byte.
    void ReadText(const std::string& text);

    const CMoveEffectCondition* FindCondition(const std::string& name) const;
    const CMoveEffectAction* FindAction(const std::string& name) const;
    // An unknown name gives an index past the lists.
    uint32_t FindMoveType(const std::string& name) const;
    const std::vector<CMoveEffectTrigger*>& GetTriggers(uint32_t moveType) const;
    // The same list as the manager tests it.
    const SMoveTriggerTests& GetTriggerTests(uint32_t moveType) const
    {
        return moveType < triggerTests_.size() ? triggerTests_[moveType] : noTriggerTests_;
    }
    uint32_t GetMoveTypeCount() const { return uint32_t(triggerLists_.size()); }
    const Visual::CTemplateManager* GetTemplates() const { return templates_; }

private:
    void ReadCondition(CUtlScriptParser& parser, const std::string& name);
    void ReadAction(CUtlScriptParser& parser, const std::string& name);
    void ReadTriggers(CUtlScriptParser& parser, std::vector<CMoveEffectTrigger*>& list,
                      SMoveTriggerTests& tests);

    const Visual::CTemplateManager* templates_;
    const Ground::DynamicDecal::CDefinitions* decals_;
    EffectText::CNamedRecords<CMoveEffectCondition> conditions_;
    EffectText::CNamedRecords<CMoveEffectAction> actions_;
    std::map<std::string, uint32_t> moveTypes_;
    std::vector<std::vector<CMoveEffectTrigger*>> triggerLists_;
    std::vector<CMoveEffectTrigger*> noTriggers_;
    std::vector<SMoveTriggerTests> triggerTests_;
    SMoveTriggerTests noTriggerTests_;
    uint32_t triggerCounter_ = 0;
};

// The time and distance left of one (mover key, trigger id); the latch
// after firing is kept beside it by the manager.
struct SMoveEffectCooldown {
    float time = 0.0f;
    float distance = 0.0f;
};

// One live effect; the instance is held while the slot is used.
struct SLiveEffect {
    bool used = false;
    std::unique_ptr<Visual::CEffect> effect;
};

class CMoveEffectManager : public CWorldViewItem {
public:
    // Rays of the ground test: from 8 above the sample point straight down,
    // 50 long, against the groups of this mask, non-moving shapes only.
    static constexpr float kRayRaise = 8.0f;
    static constexpr float kRayLength = 50.0f;
    static constexpr uint32_t kRayGroups = 0x301;
    // Flags of OnMove: started effects lose scene-node flag 1.
    static constexpr uint32_t kClearNodeFlag1 = 1;

    // None is owned; a null water scene means no water anywhere, a null
    // ground manager lays no decals.
    CMoveEffectManager(Visual::CWaterScene* water, const CMoveEffectDefinitions& definitions,
                       Ground::IManager* ground);
    ~CMoveEffectManager();

    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;

    // Movers take one key per sample point: increment, then use.
    uint32_t& NextMoverKey() { return nextMoverKey_; }
    // Movers find their move type here.
    const CMoveEffectDefinitions& GetDefinitions() const { return definitions_; }

    // sampleTransform and moverTransform are 4x3 (rotation rows, then the
    // position); moverBox is the mover's world box.
    void OnMove(uint32_t moveType, uint32_t moverKey, uint32_t samplePoint, const CMatMatrix43& sampleTransform,
                const CMatBox& moverBox, const CMatMatrix43& moverTransform, float unused,
                const CMatVector3& displacement, float speed, uint32_t flags);
    void Update(float dt);
    void AddEffect(std::unique_ptr<Visual::CEffect> effect);

    // The record of (mover key, trigger id), or null before its first store;
    // its time as of now: a later Update shows in it only at the next look.
    const SMoveEffectCooldown* FindCooldown(uint32_t moverKey, uint32_t triggerId) const;
    // Whether that trigger stays latched after firing; false before its
    // first store.
    bool IsLatched(uint32_t moverKey, uint32_t triggerId) const;
    const std::vector<SLiveEffect>& GetLiveEffects() const { return live_; }
    // Ground rays cast since construction.
    uint32_t GetRayCount() const { return rayCount_; }

private:
    // The records of one mover over one sample point's triggers of a move
    // type, in the group's order: a trigger lies in one group only, so
    // (mover key, group, place) names the same record as (mover key,
    // trigger id), and one lookup per call finds them all. Every record of
    // a block is stored by the call that makes it. A block takes records
    // in eights (the last few unused) and a latch word per 64 triggers, the
    // first kept in the block itself.
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    struct SBlock {
        uint32_t mover = 0;
        uint32_t moveType = 0;
        uint32_t group = 0;
        uint32_t first = kNoBlock;  // in records_; kNoBlock: a free place
        uint64_t latches = 0;       // bit t: trigger t is latched
        uint32_t moreLatches = 0;   // in latches_: the words of triggers 64 on
        mutable uint32_t steps = 0; // of steps_ taken off its times
    };
    // The block, made when missing.
    SBlock& Block(uint32_t moverKey, uint32_t moveType, uint32_t group, uint32_t count);
    SBlock& AddBlock(uint32_t moverKey, uint32_t moveType, uint32_t group, uint32_t count);
    // Takes steps_ from the block's own up to upTo off its times.
    void TakeSteps(const SBlock& block, uint32_t upTo) const;
    size_t RecordCount(const SBlock& block) const;
    // Where the record and latch of (mover key, trigger id) lie.
    const SBlock* Locate(uint32_t moverKey, uint32_t triggerId, size_t& place) const;

    std::unique_ptr<Visual::CEffect> Execute(const CMoveEffectAction& action, const CMatMatrix43& transform,
                                             float heading);
    // Where a call's effects stand, found for its first.
    struct SPlacement {
        float heading = 0.0f;
        CMatMatrix43 at;
    };
    void Play(const CMoveEffectAction& action, const CMatMatrix43& sampleTransform, const CPskRaycastHit& ground,
              uint32_t flags, std::optional<SPlacement>& placement);

    Visual::CWaterScene* water_;
    const CMoveEffectDefinitions& definitions_;
    Ground::IManager* ground_;
    uint32_t nextMoverKey_ = 0;
    // Blocks by (mover key, move type, group): open addressing over a
    // power-of-two table kept at most half full.
    std::vector<SBlock> blocks_;
    size_t blockCount_ = 0;
    // Every record, block after block. A record's time is as stored less
    // the steps its block has not taken yet.
    mutable std::vector<SMoveEffectCooldown> records_;
    // The dt of each Update since every block last took them all.
    static constexpr size_t kMostSteps = 32;
    std::vector<float> steps_;
    // Bit t of a block's word k: trigger 64(k + 1) + t of its group is
    // latched.
    std::vector<uint64_t> latches_;
    std::vector<SLiveEffect> live_;
    uint32_t rayCount_ = 0;
    // Triggers tested eight at a time (decided when made).
    bool wide_ = false;
};

// Tests: whether move-effect managers made from now on test their
// triggers eight at a time where the processor can (the default) or four
// at a time; the same results.
void SetMoveTriggersWide(bool wide);

// Shared by the move-effect and water managers.
// An instance of the template (none for none) on its "default" part at at.
std::unique_ptr<Visual::CEffect> PlaceEffect(Visual::CEffectTemplate* effectTemplate, const CMatMatrix43& at);
void AddLiveEffect(std::vector<SLiveEffect>& slots, std::unique_ptr<Visual::CEffect> effect);
void UpdateLiveEffects(std::vector<SLiveEffect>& slots, float dt);
void AddLiveEffectsToScene(const std::vector<SLiveEffect>& slots, CScnList& list, const Visual::SViewContext& view);

}  // namespace Game
