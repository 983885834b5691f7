#include "game/MoveEffects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/BaseKeyword.h"
#include "base/BaseRandom.h"
#include "base/BaseStream.h"
#include "base/UtlScriptParser.h"
#include "game/EffectDefinitionText.h"
#include "game/EffectInstances.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalDefinitions.h"
#include "game/GroundManager.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"
#include "visual/WaterScene.h"

namespace Game {

using namespace EffectText;

SMoveDecalPlacement PlaceMoveDecal(const CMoveEffectAction& action, const CMatMatrix43& transform, float heading)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 1, heading);
    // Row vector times the rotation, as the effect's own transform turns it.
    const float dx = action.decalOffsetX * turn.row0.x + action.decalOffsetZ * turn.row2.x;
    const float dz = action.decalOffsetX * turn.row0.z + action.decalOffsetZ * turn.row2.z;
    SMoveDecalPlacement placement;
    placement.x = transform.row3.x + dx;
    placement.z = transform.row3.z + dz;
    placement.low = transform.row3.y - 5.0f;
    placement.high = transform.row3.y + 5.0f;
    return placement;
}

namespace {

void FillLanes(SMoveTriggerGroup& group)
{
    group.lanes.assign((group.tests.size() + 3) / 4, SMoveTriggerLanes{});
    for (size_t lane = 0; lane < group.lanes.size() * 4; ++lane) {
        SMoveTriggerLanes& four = group.lanes[lane / 4];
        const size_t k = lane % 4;
        if (lane < group.tests.size()) {
            const SMoveTriggerTest& test = group.tests[lane];
            four.minSpeed[k] = test.minSpeed;
            four.maxSpeed[k] = test.maxSpeed;
            four.minHeight[k] = test.minHeight;
            four.maxHeight[k] = test.maxHeight;
            four.minRatio[k] = test.minRatio;
            four.maxRatio[k] = test.maxRatio;
            four.groundMaterial[k] = test.groundMaterial;
        } else {
            // Nothing compares as at least NaN.
            const float none = std::numeric_limits<float>::quiet_NaN();
            four.minSpeed[k] = four.maxSpeed[k] = four.minHeight[k] = none;
            four.maxHeight[k] = four.minRatio[k] = four.maxRatio[k] = none;
            four.groundMaterial[k] = -2;
        }
    }
}

// Bit k set where lane k's ranges hold: the same comparisons as
// SMoveTriggerTest::Holds.
#if defined(__SSE2__)
inline __m128 Spread(float value)
{
    return _mm_set1_ps(value);
}

struct SMeasures {
    SMeasures(float speed, float height, float ratio)
        : speed(_mm_set1_ps(speed)), height(_mm_set1_ps(height)), ratio(_mm_set1_ps(ratio))
    {
    }
    __m128 speed;
    __m128 height;
    __m128 ratio;
};

inline uint32_t HoldingLanes(const SMoveTriggerLanes& l, const SMeasures& m)
{
    __m128 holds = _mm_and_ps(_mm_cmpge_ps(m.speed, _mm_load_ps(l.minSpeed)), _mm_cmplt_ps(m.speed, _mm_load_ps(l.maxSpeed)));
    holds = _mm_and_ps(holds, _mm_cmpge_ps(m.height, _mm_load_ps(l.minHeight)));
    holds = _mm_and_ps(holds, _mm_cmplt_ps(m.height, _mm_load_ps(l.maxHeight)));
    holds = _mm_and_ps(holds, _mm_cmpge_ps(m.ratio, _mm_load_ps(l.minRatio)));
    holds = _mm_and_ps(holds, _mm_cmplt_ps(m.ratio, _mm_load_ps(l.maxRatio)));
    return uint32_t(_mm_movemask_ps(holds));
}

static_assert(sizeof(SMoveEffectCooldown) == 2 * sizeof(float), "records are read as pairs of floats");

// Takes dt off the times and moved off the distances of four records; bit
// k set where record k's time or distance left is used up.
inline uint32_t Reduce(SMoveEffectCooldown* four, __m128 dt, __m128 moved)
{
    float* floats = reinterpret_cast<float*>(four);
    const __m128 a = _mm_loadu_ps(floats);
    const __m128 b = _mm_loadu_ps(floats + 4);
    const __m128 time = _mm_sub_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), dt);
    const __m128 distance = _mm_sub_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), moved);
    _mm_storeu_ps(floats, _mm_unpacklo_ps(time, distance));
    _mm_storeu_ps(floats + 4, _mm_unpackhi_ps(time, distance));
    const __m128 zero = _mm_setzero_ps();
    return uint32_t(_mm_movemask_ps(_mm_or_ps(_mm_cmple_ps(time, zero), _mm_cmple_ps(distance, zero))));
}

// Bit k set where lane k's height range holds at the ground and it takes
// any material or this one. Speed and immersion are as the first test had
// them.
inline uint32_t GroundLanes(const SMoveTriggerLanes& l, __m128 height, uint32_t material)
{
    const __m128 holds = _mm_and_ps(_mm_cmpge_ps(height, _mm_load_ps(l.minHeight)), _mm_cmplt_ps(height, _mm_load_ps(l.maxHeight)));
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(l.groundMaterial));
    const __m128i any = _mm_cmpeq_epi32(lanes, _mm_set1_epi32(-1));
    const __m128i same = _mm_cmpeq_epi32(lanes, _mm_set1_epi32(int32_t(material)));
    return uint32_t(_mm_movemask_ps(_mm_and_ps(holds, _mm_castsi128_ps(_mm_or_si128(any, same)))));
}
#else
inline float Spread(float value)
{
    return value;
}

struct SMeasures {
    float speed;
    float height;
    float ratio;
};

inline uint32_t HoldingLanes(const SMoveTriggerLanes& l, const SMeasures& m)
{
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const bool holds = m.speed >= l.minSpeed[k] && m.speed < l.maxSpeed[k] && m.height >= l.minHeight[k] &&
                           m.height < l.maxHeight[k] && m.ratio >= l.minRatio[k] && m.ratio < l.maxRatio[k];
        bits |= uint32_t(holds) << k;
    }
    return bits;
}

inline uint32_t GroundLanes(const SMoveTriggerLanes& l, float height, uint32_t material)
{
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const bool takes = l.groundMaterial[k] == -1 || uint32_t(l.groundMaterial[k]) == material;
        bits |= uint32_t(height >= l.minHeight[k] && height < l.maxHeight[k] && takes) << k;
    }
    return bits;
}

inline uint32_t Reduce(SMoveEffectCooldown* four, float dt, float moved)
{
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        four[k].time -= dt;
        four[k].distance -= moved;
        bits |= uint32_t(four[k].time <= 0.0f || four[k].distance <= 0.0f) << k;
    }
    return bits;
}

#endif

}  // namespace

// Definitions.

CMoveEffectDefinitions::CMoveEffectDefinitions(const Visual::CTemplateManager* templates,
                                               const Ground::DynamicDecal::CDefinitions* decals)
    : templates_(templates), decals_(decals)
{
}

CMoveEffectDefinitions::~CMoveEffectDefinitions()
{
    DeleteTriggers(triggerLists_);
}

void CMoveEffectDefinitions::Read(CBaseStreamIn& stream, uint32_t length)
{
    std::string text;
    if (!ReadWholeText(stream, length, text))
        return;
    ReadText(text);
}

void CMoveEffectDefinitions::ReadText(const std::string& whole)
{
    CUtlScriptParser parser(whole.substr(0, whole.find('\0')));
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveEffectTop, word);
        if (code == kCodeEnd)
            break;
        if (code == kCodeMoveType) {
            std::string name;
            parser.ReadIdentifier(name);
            moveTypes_[name] = uint32_t(triggerLists_.size());
            triggerLists_.emplace_back();
            triggerTests_.emplace_back();
            ReadTriggers(parser, triggerLists_.back(), triggerTests_.back());
        } else if (code == kCodeCondition) {
            std::string name;
            parser.ReadIdentifier(name);
            ReadCondition(parser, name);
        } else if (code == kCodeAction) {
            std::string name;
            parser.ReadIdentifier(name);
            ReadAction(parser, name);
        }
    }
}

void CMoveEffectDefinitions::ReadCondition(CUtlScriptParser& parser, const std::string& name)
{
    auto condition = std::make_unique<CMoveEffectCondition>();
    condition->name = name;
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveConditionKeywords, word);
        if (code == kCodeEnd)
            break;
        switch (code) {
        case kCodeMaterial: {
            std::string material;
            static_cast<CBaseStringParser&>(parser).ReadIdentifier(material);  // no comment may stand before it
            CPskMain* physics = CPskMain::GetInstance();
            if (CPskMaterial* found = physics ? physics->FindMaterial(material) : nullptr)
                condition->groundMaterial = int32_t(found->id);
            break;
        }
        case kCodeMinSpeed:
            ReadNumber(parser, condition->minSpeed);
            break;
        case kCodeMaxSpeed:
            ReadNumber(parser, condition->maxSpeed);
            break;
        case kCodeMinDistanceToGround:
            ReadNumber(parser, condition->minDistanceToGround);
            break;
        case kCodeMaxDistanceToGround:
            ReadNumber(parser, condition->maxDistanceToGround);
            break;
        case kCodeMinRatioBelowWater:
            ReadNumber(parser, condition->minRatioBelowWater);
            break;
        case kCodeMaxRatioBelowWater:
            ReadNumber(parser, condition->maxRatioBelowWater);
            break;
        case kCodeCooldown: {
            int32_t rearm = condition->rearm ? 1 : 0;
            ReadNumber(parser, condition->cooldownTime);
            ReadNumber(parser, condition->cooldownDistance);
            ReadInteger(parser, rearm);
            condition->rearm = rearm != 0;
            break;
        }
        default:
            break;
        }
    }
    conditions_.Enter(std::move(condition));
}

void CMoveEffectDefinitions::ReadAction(CUtlScriptParser& parser, const std::string& name)
{
    auto action = std::make_unique<CMoveEffectAction>();
    action->name = name;
    uint32_t effectId = 0;
    std::string decalName;
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveActionKeywords, word);
        if (code == kCodeEnd)
            break;
        if (code == kCodePlayEffect) {
            ReadUnsigned(parser, effectId);
        } else if (code == kCodeAddDecal) {
            static_cast<CBaseStringParser&>(parser).ReadIdentifier(decalName);  // no comment may stand before it
            ReadNumber(parser, action->decalDelay);
            ReadNumber(parser, action->decalOffsetX);
            ReadNumber(parser, action->decalOffsetZ);
        }
    }
    PreloadEffect(templates_, effectId, action->effectTemplate, action->preloaded);
    if (!decalName.empty() && decals_)
        action->decalTemplate = decals_->FindTemplate(decalName);
    actions_.Enter(std::move(action));
}

void CMoveEffectDefinitions::ReadTriggers(CUtlScriptParser& parser, std::vector<CMoveEffectTrigger*>& list,
                                          SMoveTriggerTests& tests)
{
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveTriggerKeywords, word);
        if (code == kCodeEnd)
            break;
        if (code != kCodeTrigger)
            continue;
        auto trigger = std::make_unique<CMoveEffectTrigger>();
        std::string conditionName;
        std::string actionName;
        ReadUnsigned(parser, trigger->samplePoint);
        parser.ReadIdentifier(conditionName);
        parser.ReadIdentifier(actionName);
        trigger->id = ++triggerCounter_;
        trigger->condition = FindCondition(conditionName);
        trigger->action = FindAction(actionName);
        if (trigger->condition && trigger->action) {
            const CMoveEffectCondition& c = *trigger->condition;
            SMoveTriggerTest test;
            test.minSpeed = c.minSpeed;
            test.maxSpeed = c.maxSpeed;
            test.minHeight = c.minDistanceToGround;
            test.maxHeight = c.maxDistanceToGround;
            test.minRatio = c.minRatioBelowWater;
            test.maxRatio = c.maxRatioBelowWater;
            test.cooldownTime = c.cooldownTime;
            test.cooldownDistance = c.cooldownDistance;
            test.groundMaterial = c.groundMaterial;
            test.id = trigger->id;
            test.place = uint32_t(list.size());
            test.rearm = c.rearm;
            test.action = trigger->action;
            auto group = std::find_if(tests.groups.begin(), tests.groups.end(),
                                      [&](const SMoveTriggerGroup& g) { return g.samplePoint == trigger->samplePoint; });
            if (group == tests.groups.end()) {
                tests.groups.emplace_back();
                tests.groups.back().samplePoint = trigger->samplePoint;
                group = tests.groups.end() - 1;
            }
            group->tests.push_back(test);
        }
        list.push_back(trigger.release());
    }
    for (SMoveTriggerGroup& group : tests.groups)
        FillLanes(group);
}

const CMoveEffectCondition* CMoveEffectDefinitions::FindCondition(const std::string& name) const
{
    return conditions_.Find(name);
}

const CMoveEffectAction* CMoveEffectDefinitions::FindAction(const std::string& name) const
{
    return actions_.Find(name);
}

uint32_t CMoveEffectDefinitions::FindMoveType(const std::string& name) const
{
    const auto found = moveTypes_.find(name);
    return found == moveTypes_.end() ? uint32_t(triggerLists_.size()) : found->second;
}

const std::vector<CMoveEffectTrigger*>& CMoveEffectDefinitions::GetTriggers(uint32_t moveType) const
{
    return moveType < triggerLists_.size() ? triggerLists_[moveType] : noTriggers_;
}


// Live effect slots.

std::unique_ptr<Visual::CEffect> PlaceEffect(Visual::CEffectTemplate* effectTemplate, const CMatMatrix43& at)
{
    std::unique_ptr<Visual::CEffect> effect = CreateEffectInstance(effectTemplate, uint32_t(BaseRand()));
    if (effect) {
        effect->SetNodeFlags(0x100, true);
        effect->ActivatePart("default");
        effect->SetPosition(at);
    }
    return effect;
}

void AddLiveEffect(std::vector<SLiveEffect>& slots, std::unique_ptr<Visual::CEffect> effect)
{
    for (SLiveEffect& slot : slots) {
        if (!slot.used) {
            slot.used = true;
            slot.effect = std::move(effect);
            return;
        }
    }
    slots.push_back(SLiveEffect{true, std::move(effect)});
}

void UpdateLiveEffects(std::vector<SLiveEffect>& slots, float dt)
{
    for (SLiveEffect& slot : slots) {
        if (!slot.used)
            continue;
        if (slot.effect && slot.effect->IsPlaying()) {
            slot.effect->Update(dt);
        } else {
            slot.used = false;
            slot.effect.reset();
        }
    }
}

void AddLiveEffectsToScene(const std::vector<SLiveEffect>& slots, CScnList& list, const Visual::SViewContext& view)
{
    // Effects stay out of the water reflection.
    if (view.IsReflection())
        return;
    for (const SLiveEffect& slot : slots) {
        if (slot.used && slot.effect)
            slot.effect->AddToSceneList(list, false, view);
    }
}

// Manager.

CMoveEffectManager::CMoveEffectManager(Visual::CWaterScene* water, const CMoveEffectDefinitions& definitions,
                                       Ground::IManager* ground)
    : water_(water), definitions_(definitions), ground_(ground)
{
}

CMoveEffectManager::~CMoveEffectManager() = default;

void CMoveEffectManager::AddToScene(const CDspViewCamera&, CScnList& list, uint32_t, const Visual::SViewContext& view)
{
    AddLiveEffectsToScene(live_, list, view);
}

namespace {

// The yaw of the sample point's rotation, a quarter turn on.
float SampleHeading(const CMatMatrix43& m)
{
    float yaw = 0.0f;
    if (std::fabs(m.row1.x) > 0.999f) {
        yaw = std::atan2(m.row0.z, m.row2.z);
    } else {
        yaw = std::atan2(-m.row2.x, m.row0.x);
        if (m.row1.y < 0.0f)
            yaw = -yaw;
    }
    return yaw + 1.5707964f;
}

}  // namespace

void CMoveEffectManager::OnMove(uint32_t moveType, uint32_t moverKey, uint32_t samplePoint,
                                const CMatMatrix43& sampleTransform, const CMatBox& moverBox,
                                const CMatMatrix43& moverTransform, float, const CMatVector3& displacement,
                                float speed, uint32_t flags)
{
    // Triggers of other sample points, and those whose condition or action
    // was not found, are passed over without any change.
    const SMoveTriggerGroup* group = nullptr;
    uint32_t groupIndex = 0;
    for (const SMoveTriggerGroup& g : definitions_.GetTriggerTests(moveType).groups) {
        if (g.samplePoint == samplePoint) {
            group = &g;
            break;
        }
        ++groupIndex;
    }
    if (!group)
        return;

    float ratio = 0.0f;
    if (water_) {
        Visual::SWaterHit hit;
        water_->IntersectOrientedBox(moverBox, moverTransform, hit);
        // A NaN stays out of every range.
        ratio = std::clamp(hit.submerged, 0.0f, 1.0f);
    }
    const float height = sampleTransform.row3.y - moverTransform.row3.y;
    const float moved = displacement.Length();

    bool rayCast = false;
    CPskRaycastHit ground(false);
    std::optional<SPlacement> placement;
    const SMeasures measures(speed, height, ratio);
    const auto movedEach = Spread(moved);
    // Every record of the group is stored whether or not its trigger fires.
    const size_t count = group->tests.size();
    SBlock& block = Block(moverKey, moveType, groupIndex, uint32_t(count));
    // The updates since the block's last call: all but the last taken off
    // here, the last with the distances below.
    float lastStep = 0.0f;
    if (block.steps < steps_.size()) {
        if (block.steps + 1 < steps_.size())
            TakeSteps(block, uint32_t(steps_.size() - 1));
        lastStep = steps_.back();
        block.steps = uint32_t(steps_.size());
    }
    const auto stepEach = Spread(lastStep);
    // Up to 64 triggers at a time: first every record's latch and distance
    // with the candidates, then one ray, then the firing ones in file order.
    for (size_t base = 0; base < count; base += 64) {
        const size_t n = std::min<size_t>(64, count - base);
        const SMoveTriggerLanes* const lanes = group->lanes.data() + base / 4;
        SMoveEffectCooldown* const records = records_.data() + block.first + base;
        uint64_t& latches = base == 0 ? block.latches : latches_[block.moreLatches + base / 64 - 1];
        uint64_t holds = 0;
        uint64_t ready = 0;
        // Lanes past the group's last test never hold; their records are
        // the block's unused ones.
        {
            const SMoveTriggerLanes* four = lanes;
            SMoveEffectCooldown* fourRecords = records;
            for (uint32_t i = 0; i < n; i += 4, ++four, fourRecords += 4) {
                holds |= uint64_t(HoldingLanes(*four, measures)) << i;
                ready |= uint64_t(Reduce(fourRecords, stepEach, movedEach)) << i;
            }
        }
        // A failing condition lets go of the latch.
        latches &= holds;
        const uint64_t candidates = ready & holds & ~latches;
        if (!candidates)
            continue;
        if (!rayCast) {
            rayCast = true;
            ++rayCount_;
            if (CPskMain* physics = CPskMain::GetInstance()) {
                CMatVector3 origin = sampleTransform.row3;
                origin.y += kRayRaise;
                ground = physics->RaycastClosest(origin, CMatVector3(0.0f, -1.0f, 0.0f), kRayGroups, kRayLength, true);
            }
        }
        if (!ground.hit)
            continue;
        // A candidate already passed the speed and immersion tests: the
        // ground's height and material decide.
        const auto groundHeight = Spread(ground.distance - kRayRaise);
        uint64_t fires = 0;
        {
            const SMoveTriggerLanes* four = lanes;
            for (uint32_t i = 0; i < n; i += 4, ++four)
                fires |= uint64_t(GroundLanes(*four, groundHeight, ground.materialId)) << i;
        }
        fires &= candidates;
        for (; fires; fires &= fires - 1) {
            const uint32_t t = uint32_t(std::countr_zero(fires));
            const SMoveTriggerTest& trigger = group->tests[base + t];
            records[t].time = trigger.cooldownTime;
            records[t].distance = trigger.cooldownDistance;
            latches |= uint64_t(trigger.rearm) << t;
            // Only an effect or a decal needs the place and heading.
            const CMoveEffectAction& action = *trigger.action;
            if (action.effectTemplate || (action.decalTemplate && ground_))
                Play(action, sampleTransform, ground, flags, placement);
        }
    }
}

void CMoveEffectManager::Play(const CMoveEffectAction& action, const CMatMatrix43& sampleTransform,
                              const CPskRaycastHit& ground, uint32_t flags, std::optional<SPlacement>& placement)
{
    if (!placement) {
        const float heading = SampleHeading(sampleTransform);
        CMatMatrix33 turn;
        MatMatrix33RotationAboutCoordinateAxis(turn, 1, heading);
        placement = SPlacement{heading, CMatMatrix43(turn, ground.position)};
    }
    if (std::unique_ptr<Visual::CEffect> effect = Execute(action, placement->at, placement->heading)) {
        effect->SetNodeFlags(0x100, true);
        if (flags & kClearNodeFlag1)
            effect->SetNodeFlags(0x1, false);
        effect->RestartEffects(false);
        AddEffect(std::move(effect));
    }
}

std::unique_ptr<Visual::CEffect> CMoveEffectManager::Execute(const CMoveEffectAction& action,
                                                             const CMatMatrix43& transform, float heading)
{
    std::unique_ptr<Visual::CEffect> effect = PlaceEffect(action.effectTemplate, transform);
    if (action.decalTemplate && ground_) {
        const SMoveDecalPlacement placement = PlaceMoveDecal(action, transform, heading);
        Ground::DynamicDecal::SDecalRequest request;
        request.x = placement.x;
        request.z = placement.z;
        request.angle = heading;
        request.minimumY = placement.low;
        request.maximumY = placement.high;
        request.startDelay = action.decalDelay;
        // Opacity 1, sort key 0, fade-in not skipped, start time 0; the
        // handle goes at once, the ground manager keeps the decal.
        ground_->AddDecal(action.decalTemplate, request);
    }
    return effect;
}

CMoveEffectManager::SBlock& CMoveEffectManager::Block(uint32_t moverKey, uint32_t moveType, uint32_t group,
                                                      uint32_t count)
{
    auto hash = [](uint32_t mover, uint32_t type, uint32_t g) {
        const uint64_t key = (uint64_t(mover) << 32 | type) * 0x9E3779B97F4A7C15ull ^ uint64_t(g) * 0xC2B2AE3D27D4EB4Full;
        return size_t(key >> 32);
    };
    if ((blockCount_ + 1) * 2 > blocks_.size()) {
        std::vector<SBlock> old(std::max<size_t>(64, blocks_.size() * 2));
        old.swap(blocks_);
        const size_t mask = blocks_.size() - 1;
        for (const SBlock& b : old) {
            if (b.first == kNoBlock)
                continue;
            size_t place = hash(b.mover, b.moveType, b.group) & mask;
            while (blocks_[place].first != kNoBlock)
                place = (place + 1) & mask;
            blocks_[place] = b;
        }
    }
    const size_t mask = blocks_.size() - 1;
    size_t place = hash(moverKey, moveType, group) & mask;
    while (blocks_[place].first != kNoBlock) {
        SBlock& b = blocks_[place];
        if (b.mover == moverKey && b.moveType == moveType && b.group == group)
            return b;
        place = (place + 1) & mask;
    }
    SBlock& b = blocks_[place];
    b = SBlock{moverKey, moveType, group, uint32_t(records_.size()), 0, uint32_t(latches_.size()),
               uint32_t(steps_.size())};
    ++blockCount_;
    records_.resize(records_.size() + (count + 3) / 4 * 4);
    if (count > 64)
        latches_.resize(latches_.size() + (count - 1) / 64);
    return b;
}

void CMoveEffectManager::TakeSteps(const SBlock& block, uint32_t upTo) const
{
    const size_t count = RecordCount(block);
    for (uint32_t step = block.steps; step < upTo; ++step) {
        const float dt = steps_[step];
        for (size_t i = 0; i < count; ++i)
            records_[block.first + i].time -= dt;
    }
}

size_t CMoveEffectManager::RecordCount(const SBlock& block) const
{
    return (definitions_.GetTriggerTests(block.moveType).groups[block.group].tests.size() + 3) / 4 * 4;
}

void CMoveEffectManager::Update(float dt)
{
    // Every record's time goes down by dt: each block takes the steps it
    // missed when next used or looked at, all of them now and then.
    steps_.push_back(dt);
    if (steps_.size() >= kMostSteps) {
        for (SBlock& block : blocks_) {
            if (block.first == kNoBlock)
                continue;
            TakeSteps(block, uint32_t(steps_.size()));
            block.steps = 0;
        }
        steps_.clear();
    }
    UpdateLiveEffects(live_, dt);
}

void CMoveEffectManager::AddEffect(std::unique_ptr<Visual::CEffect> effect)
{
    AddLiveEffect(live_, std::move(effect));
}

const CMoveEffectManager::SBlock* CMoveEffectManager::Locate(uint32_t moverKey, uint32_t triggerId,
                                                             size_t& place) const
{
    for (const SBlock& b : blocks_) {
        if (b.first == kNoBlock || b.mover != moverKey)
            continue;
        const auto& tests = definitions_.GetTriggerTests(b.moveType).groups[b.group].tests;
        for (size_t i = 0; i < tests.size(); ++i) {
            if (tests[i].id == triggerId) {
                place = i;
                return &b;
            }
        }
    }
    return nullptr;
}

const SMoveEffectCooldown* CMoveEffectManager::FindCooldown(uint32_t moverKey, uint32_t triggerId) const
{
    size_t place = 0;
    const SBlock* b = Locate(moverKey, triggerId, place);
    if (!b)
        return nullptr;
    if (b->steps < steps_.size()) {
        TakeSteps(*b, uint32_t(steps_.size()));
        b->steps = uint32_t(steps_.size());
    }
    return &records_[b->first + place];
}

bool CMoveEffectManager::IsLatched(uint32_t moverKey, uint32_t triggerId) const
{
    size_t place = 0;
    const SBlock* b = Locate(moverKey, triggerId, place);
    if (!b)
        return false;
    const uint64_t word = place < 64 ? b->latches : latches_[b->moreLatches + place / 64 - 1];
    return (word >> (place % 64)) & 1u;
}

}  // namespace Game
