/*
 * Reads water effect definitions from text and plays effects when movers touch water. The text
 * yields named conditions and actions, and material blocks whose triggers pair them by water type.
 * Names are resolved while a trigger is read, so conditions and actions must come before the
 * material blocks that use them. At run time OnMove finds the water hit, tests that type's
 * triggers against the mover and starts effects, while Update runs down cooldown times and
 * advances live effects. The manager keeps a reference to the definitions, which must outlive it.
 */
#include "game/WaterEffects.h"

#include <algorithm>
#include <cmath>

#include "base/UtlScriptParser.h"
#include "game/EffectDefinitionText.h"
#include "visual/VisTemplates.h"
#include "visual/WaterScene.h"

namespace Game {

using namespace EffectText;

CWaterEffectDefinitions::CWaterEffectDefinitions(const Visual::CTemplateManager* templates) : templates_(templates) {}

// The lists hold raw pointers that ReadTriggers released from their unique_ptrs, so they own the
// triggers and need this explicit deletion.
CWaterEffectDefinitions::~CWaterEffectDefinitions()
{
    DeleteTriggers(triggerLists_);
}

void CWaterEffectDefinitions::Read(CBaseStreamIn& stream, uint32_t length)
{
    std::string text;
    if (!ReadWholeText(stream, length, text))
        return;
    ReadText(text);
}

void CWaterEffectDefinitions::ReadText(const std::string& whole)
{
    // Text after the first NUL is ignored; without a NUL, find returns npos and substr takes the
    // whole string.
    CUtlScriptParser parser(whole.substr(0, whole.find('\0')));
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kWaterEffectTop, word);
        if (code == kCodeEnd)
            break;
        if (code == kCodeMaterial) {
            uint32_t waterType = 0;
            ReadUnsigned(parser, waterType);
            std::vector<CWaterEffectTrigger*>* list = nullptr;
            // The limit also bounds the resize: type 5 read first makes six lists, while 65536
            // makes none and leaves list null. The pointer is taken after the resize, which may
            // move the lists. A second block for the same type appends to the first one's
            // triggers.
            if (waterType <= kMaxWaterType) {
                if (waterType >= triggerLists_.size())
                    triggerLists_.resize(size_t(waterType) + 1);
                list = &triggerLists_[waterType];
            }
            ReadTriggers(parser, list);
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

// Keywords may be left out: a missing limit keeps its FLT_MAX default and so excludes nothing in
// practice.
void CWaterEffectDefinitions::ReadCondition(CUtlScriptParser& parser, const std::string& name)
{
    auto condition = std::make_unique<CWaterEffectCondition>();
    condition->name = name;
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kWaterConditionKeywords, word);
        if (code == kCodeEnd)
            break;
        switch (code) {
        case kCodeMinSpeed:
            ReadNumber(parser, condition->minSpeed);
            break;
        case kCodeMaxSpeed:
            ReadNumber(parser, condition->maxSpeed);
            break;
        case kCodeMinAngle:
            ReadNumber(parser, condition->minAngle);
            break;
        case kCodeMaxAngle:
            ReadNumber(parser, condition->maxAngle);
            break;
        case kCodeMinXZRadius:
            ReadNumber(parser, condition->minXZRadius);
            break;
        case kCodeMaxXZRadius:
            ReadNumber(parser, condition->maxXZRadius);
            break;
        case kCodeMinBelowSurface:
            ReadNumber(parser, condition->minBelowSurface);
            break;
        case kCodeMaxBelowSurface:
            ReadNumber(parser, condition->maxBelowSurface);
            break;
        case kCodeCooldown:
            // One keyword carries two numbers, time first and then distance.
            ReadNumber(parser, condition->cooldownTime);
            ReadNumber(parser, condition->cooldownDistance);
            break;
        default:
            break;
        }
    }
    conditions_.Enter(std::move(condition));
}

void CWaterEffectDefinitions::ReadAction(CUtlScriptParser& parser, const std::string& name)
{
    auto action = std::make_unique<CWaterEffectAction>();
    action->name = name;
    uint32_t effectId = 0;
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kWaterActionKeywords, word);
        if (code == kCodeEnd)
            break;
        if (code == kCodePlayEffect)
            ReadUnsigned(parser, effectId);
    }
    // Done once after the whole block, with effectId still 0 if no effect was named.
    PreloadEffect(templates_, effectId, action->effectTemplate, action->preloaded);
    actions_.Enter(std::move(action));
}

void CWaterEffectDefinitions::ReadTriggers(CUtlScriptParser& parser, std::vector<CWaterEffectTrigger*>* list)
{
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kWaterTriggerKeywords, word);
        if (code == kCodeEnd)
            break;
        if (code != kCodeTrigger)
            continue;
        std::string conditionName;
        std::string actionName;
        parser.ReadIdentifier(conditionName);
        parser.ReadIdentifier(actionName);
        // Counted before the null test, so dropped triggers use up ids too: if two are dropped
        // first, the next kept one gets 3. Ids are unique across water types, which the cooldown
        // keys depend on.
        const uint32_t id = ++triggerCounter_;
        if (!list)
            continue;
        auto trigger = std::make_unique<CWaterEffectTrigger>();
        trigger->id = id;
        // An unknown name leaves a null pointer, and OnMove passes over such a trigger.
        trigger->condition = FindCondition(conditionName);
        trigger->action = FindAction(actionName);
        list->push_back(trigger.release());
    }
}

const CWaterEffectCondition* CWaterEffectDefinitions::FindCondition(const std::string& name) const
{
    return conditions_.Find(name);
}

const CWaterEffectAction* CWaterEffectDefinitions::FindAction(const std::string& name) const
{
    return actions_.Find(name);
}

// Types past the last list share one empty list. The reference should not be kept across another
// read, which may resize the lists.
const std::vector<CWaterEffectTrigger*>& CWaterEffectDefinitions::GetTriggers(uint32_t waterType) const
{
    return waterType < triggerLists_.size() ? triggerLists_[waterType] : noTriggers_;
}

// Manager.

CWaterManager::CWaterManager(Visual::CWaterScene* water, const CWaterEffectDefinitions& definitions)
    : water_(water), definitions_(definitions)
{
}

CWaterManager::~CWaterManager() = default;

void CWaterManager::AddToScene(const CDspViewCamera&, CScnList& list, uint32_t, const Visual::SViewContext& view)
{
    AddLiveEffectsToScene(live_, list, view);
}

void CWaterManager::OnMove(uint32_t moverKey, int32_t, const CMatBox& box, const CMatMatrix43& transform,
                           const CMatVector3& displacement, float speed, float angle)
{
    if (!water_)
        return;
    Visual::SWaterHit hit;
    // A mover that misses the water, or hits a type without triggers, returns before any cooldown
    // is touched, so such moves do not count towards the cooldown distance.
    if (!water_->IntersectOrientedBox(box, transform, hit))
        return;
    const std::vector<CWaterEffectTrigger*>& triggers = definitions_.GetTriggers(hit.waterId);
    if (triggers.empty())
        return;

    // Half the wider horizontal side of the local box: a box 2 by 4 gives 2, whatever its
    // rotation.
    const float radius =
        std::max(box.maximum.x - box.minimum.x, box.maximum.z - box.minimum.z) * 0.5f;
    const float depth = hit.submerged;
    CMatVector3 euler;
    MatMatrix33ToEulerAngles(euler, transform.GetRotation());
    // The mover's own facing is the fallback for small or purely vertical moves, whose direction
    // of travel says little.
    float heading = euler.y;
    // Compared as a length: a move of 0.1 (as a float, a hair over) squared
    // would round past 0.01 and turn the effect.
    if (std::sqrt(displacement.x * displacement.x + displacement.z * displacement.z) > 0.1f) {
        float yaw = 0.0f;
        float pitch = 0.0f;
        MatYawPitchFromVector3(displacement, yaw, pitch);
        heading = 3.14159265f - yaw;
    }
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 1, heading);
    const CMatMatrix43 at(turn, hit.point);
    // The full length including the vertical part, unlike the horizontal test above.
    const float moved = displacement.Length();

    for (const CWaterEffectTrigger* trigger : triggers) {
        // Never plays, and leaves its record as it was.
        if (!trigger->condition || !trigger->action)
            continue;
        const CWaterEffectCondition& condition = *trigger->condition;
        const std::pair<uint32_t, uint32_t> key(moverKey, trigger->id);
        // The first contact creates a record of zeros, so a new pair of mover and trigger is ready
        // at once.
        SWaterEffectCooldown& record = cooldowns_[key];
        record.distance -= moved;
        // Either limit running out is enough. With a cooldown of time 5 and distance 3, moves of 1
        // leave 2, 1 and 0, so the third report may play again although time remains. A distance
        // of 0 is already spent at the next report.
        if ((record.time <= 0.0f || record.distance <= 0.0f) && condition.Holds(speed, angle, radius, depth)) {
            // Restarted before the effect is made, so the cooldown runs even when PlaceEffect
            // returns null.
            record.time = condition.cooldownTime;
            record.distance = condition.cooldownDistance;
            if (std::unique_ptr<Visual::CEffect> effect = PlaceEffect(trigger->action->effectTemplate, at)) {
                effect->SetNodeFlags(0x100, true);
                effect->RestartEffects(false);
                AddEffect(std::move(effect));
            }
        }
    }
}

void CWaterManager::Update(float dt)
{
    // Times run down here for all movers, distances only in OnMove. A time below zero still counts
    // as run out.
    for (auto& entry : cooldowns_)
        entry.second.time -= dt;
    UpdateLiveEffects(live_, dt);
}

void CWaterManager::AddEffect(std::unique_ptr<Visual::CEffect> effect)
{
    AddLiveEffect(live_, std::move(effect));
}

const SWaterEffectCooldown* CWaterManager::FindCooldown(uint32_t moverKey, uint32_t triggerId) const
{
    // Uses find rather than the index operator, so asking never creates a record.
    const auto found = cooldowns_.find({moverKey, triggerId});
    return found == cooldowns_.end() ? nullptr : &found->second;
}

}  // namespace Game
