// The words of the move-effect and water-effect definition texts with the
// codes their readers switch on, and the token readers both share. Numbers
// may have comments before them; a few names may not (their readers say
// so).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseKeyword.h"

class CBaseStreamIn;
class CUtlScriptParser;

namespace Visual {
class CEffect;
class CEffectTemplate;
class CTemplateManager;
}  // namespace Visual

namespace Game::EffectText {

constexpr int32_t kCodeEnd = BaseKeywordCode("end ");  // "end ": "End", and the empty word
constexpr int32_t kCodeMoveType = BaseKeywordCode("mate");
constexpr int32_t kCodeMaterial = BaseKeywordCode("mate");
constexpr int32_t kCodeCondition = BaseKeywordCode("cond");
constexpr int32_t kCodeAction = BaseKeywordCode("acti");
constexpr int32_t kCodeMinSpeed = BaseKeywordCode("misp");
constexpr int32_t kCodeMaxSpeed = BaseKeywordCode("masp");
constexpr int32_t kCodeMinDistanceToGround = BaseKeywordCode("midg");
constexpr int32_t kCodeMaxDistanceToGround = BaseKeywordCode("madg");
constexpr int32_t kCodeMinRatioBelowWater = BaseKeywordCode("miin");
constexpr int32_t kCodeMaxRatioBelowWater = BaseKeywordCode("main");
constexpr int32_t kCodeCooldown = BaseKeywordCode("cool");
constexpr int32_t kCodePlayEffect = BaseKeywordCode("plef");
constexpr int32_t kCodeAddDecal = BaseKeywordCode("deca");
constexpr int32_t kCodeTrigger = BaseKeywordCode("trig");
constexpr int32_t kCodeMinAngle = BaseKeywordCode("mian");
constexpr int32_t kCodeMaxAngle = BaseKeywordCode("maan");
constexpr int32_t kCodeMinXZRadius = BaseKeywordCode("mixz");
constexpr int32_t kCodeMaxXZRadius = BaseKeywordCode("maxz");
constexpr int32_t kCodeMinBelowSurface = BaseKeywordCode("miin");
constexpr int32_t kCodeMaxBelowSurface = BaseKeywordCode("main");

inline constexpr SBaseKeyword kMoveEffectTop[] = {
    {"MoveType", kCodeMoveType}, {"Condition", kCodeCondition}, {"Action", kCodeAction}, {"", kCodeEnd}, {"end", -1}};
inline constexpr SBaseKeyword kMoveConditionKeywords[] = {{"Material", kCodeMaterial},
                                                          {"MinSpeed", kCodeMinSpeed},
                                                          {"MaxSpeed", kCodeMaxSpeed},
                                                          {"MinDistanceToGround", kCodeMinDistanceToGround},
                                                          {"MaxDistanceToGround", kCodeMaxDistanceToGround},
                                                          {"MinRatioBelowWater", kCodeMinRatioBelowWater},
                                                          {"MaxRatioBelowWater", kCodeMaxRatioBelowWater},
                                                          {"Cooldown", kCodeCooldown},
                                                          {"End", kCodeEnd},
                                                          {"", kCodeEnd},
                                                          {"end", -1}};
inline constexpr SBaseKeyword kMoveActionKeywords[] = {
    {"PlayEffect", kCodePlayEffect}, {"AddDecal", kCodeAddDecal}, {"End", kCodeEnd}, {"", kCodeEnd}, {"end", -1}};
inline constexpr SBaseKeyword kMoveTriggerKeywords[] = {
    {"Trigger", kCodeTrigger}, {"End", kCodeEnd}, {"", kCodeEnd}, {"end", -1}};

inline constexpr SBaseKeyword kWaterEffectTop[] = {
    {"Material", kCodeMaterial}, {"Condition", kCodeCondition}, {"Action", kCodeAction}, {"", kCodeEnd}, {"end", -1}};
inline constexpr SBaseKeyword kWaterConditionKeywords[] = {{"MinSpeed", kCodeMinSpeed},
                                                           {"MaxSpeed", kCodeMaxSpeed},
                                                           {"MinAngle", kCodeMinAngle},
                                                           {"MaxAngle", kCodeMaxAngle},
                                                           {"MinXZRadius", kCodeMinXZRadius},
                                                           {"MaxXZRadius", kCodeMaxXZRadius},
                                                           {"MinBelowSurface", kCodeMinBelowSurface},
                                                           {"MaxBelowSurface", kCodeMaxBelowSurface},
                                                           {"Cooldown", kCodeCooldown},
                                                           {"End", kCodeEnd},
                                                           {"", kCodeEnd},
                                                           {"end", -1}};
inline constexpr SBaseKeyword kWaterActionKeywords[] = {
    {"PlayEffect", kCodePlayEffect}, {"End", kCodeEnd}, {"", kCodeEnd}, {"end", -1}};
inline constexpr SBaseKeyword kWaterTriggerKeywords[] = {
    {"Trigger", kCodeTrigger}, {"End", kCodeEnd}, {"", kCodeEnd}, {"end", -1}};

// length bytes of the stream; when it holds fewer, the stream's short-read
// path is taken and the answer is false.
bool ReadWholeText(CBaseStreamIn& stream, uint32_t length, std::string& out);
// Whitespace and comments, then the number; a number that cannot be read
// leaves out as it was.
void ReadNumber(CUtlScriptParser& parser, float& out);
void ReadInteger(CUtlScriptParser& parser, int32_t& out);
void ReadUnsigned(CUtlScriptParser& parser, uint32_t& out);

// Conditions or actions by name. One a later block of its name replaces
// stays owned until the records go: the triggers read before it still
// point to it.
template <class T>
class CNamedRecords {
public:
    void Enter(std::unique_ptr<T> record)
    {
        std::unique_ptr<T>& slot = byName_[record->name];
        if (slot)
            replaced_.push_back(std::move(slot));
        slot = std::move(record);
    }
    const T* Find(const std::string& name) const
    {
        const auto found = byName_.find(name);
        return found == byName_.end() ? nullptr : found->second.get();
    }

private:
    std::map<std::string, std::unique_ptr<T>> byName_;
    std::vector<std::unique_ptr<T>> replaced_;
};

// The effect template of a non-zero id (none when unknown or without a
// template manager) and one instance made of it at once, never played: it
// keeps the template's assets in use.
void PreloadEffect(const Visual::CTemplateManager* templates, uint32_t effectId,
                   Visual::CEffectTemplate*& effectTemplate, std::unique_ptr<Visual::CEffect>& preloaded);

// Deletes the triggers a reader made.
template <class Trigger>
void DeleteTriggers(std::vector<std::vector<Trigger*>>& triggerLists)
{
    for (auto& list : triggerLists) {
        for (Trigger* trigger : list)
            delete trigger;
    }
}

}  // namespace Game::EffectText
