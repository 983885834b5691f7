/*
 * Writes move-effect and water-effect definition texts from tables, and supplies the demo's
 * tables. Both texts share one scheme: WriteBlocks walks the conditions, actions and trigger
 * blocks and calls a lambda for each, passing its index, its running number and whether it is the
 * last. The lambda writes a head, its lines and an end through one CEffectTextWriter, which adds
 * the optional disturbances. Finish comes last and returns the text. Trigger blocks refer to
 * conditions and actions by name, and nothing here checks that those names exist.
 */
#include "tools/game/ToolEffectDefinitions.h"

#include "base/BaseString.h"

#include <cstdio>
#include <functional>

namespace Tools {

namespace {

// Nine significant digits bring a float back unchanged when it is read: 0.3f becomes 0.300000012.
std::string Number(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
    return buffer;
}

// Shared by both texts: keywords, comments, unknown words and the stray
// mark between top-level blocks.
class CEffectTextWriter {
public:
    // Keeps a reference, so the options must live as long as the writer. A defaulted argument
    // does, since it lasts until the call that made the text has returned.
    explicit CEffectTextWriter(const SEffectTextOptions& options) : options_(options) {}

    std::string Key(const std::string& word) const
    {
        std::string key = word;
        if (options_.lowerCaseKeywords)
            BaseStringToLower(key);
        return key;
    }

    // One line of a block; a line comment after it when asked.
    void Line(const std::string& text)
    {
        // The comment runs to the end of its line, so it must come after the text and before the
        // line break. Its number counts lines through the whole text, not per block.
        out_ += "    " + text;
        if (options_.comments)
            out_ += "  // " + std::to_string(lines_++);
        out_ += "\n";
    }
    // keyword, then numbers: a block comment may stand before each number.
    void NumberLine(const std::string& keyword, std::initializer_list<std::string> values)
    {
        std::string text = Key(keyword);
        for (const std::string& value : values)
            text += (options_.comments ? " /* value */ " : " ") + value;
        Line(text);
    }
    // An unset value writes no line, while a set 0 does, so the two stay distinct for the reader.
    void Optional(const std::string& keyword, const std::optional<float>& value)
    {
        if (value)
            NumberLine(keyword, {Number(*value)});
    }

    // The head of a top-level block: stray mark, unknown words and
    // comments before it as asked.
    void Head(const std::string& text, uint32_t number)
    {
        // The mark goes first, so a reader that stops there meets nothing of this block. The text
        // passed in already has its keyword run through Key; lowering it here would change the
        // name as well.
        if (options_.strayMarkBefore && *options_.strayMarkBefore == number)
            out_ += ";\n";
        if (options_.unknownWords)
            out_ += "Gravel Shimmer\n";
        if (options_.comments)
            out_ += "// block " + std::to_string(number) + "\n/* a\n   block comment */\n";
        out_ += text + "\n";
        // A second unknown line, this one inside the block, so that the reader meets such words at
        // both levels.
        if (options_.unknownWords)
            out_ += "    Dusty Puddle\n";
    }
    // For the last block nothing may follow but a stray mark from Finish, hence no comment after
    // it. With omitLastEnd set, the text then stops right after the block's last line.
    void End(bool last)
    {
        if (!(last && options_.omitLastEnd))
            out_ += Key("End") + "\n";
        if (options_.comments && !last)
            out_ += "\n// between blocks\n";
    }
    // After the last block: a stray mark numbered past it.
    std::string Finish(uint32_t total)
    {
        // Head has handled the numbers below the total. The total passed in must therefore be the
        // same sum WriteBlocks uses, or a mark could be lost or written twice.
        if (options_.strayMarkBefore && *options_.strayMarkBefore >= total)
            out_ += ";\n";
        return out_;
    }

private:
    const SEffectTextOptions& options_;
    std::string out_;
    uint32_t lines_ = 0;
};

// Runs the three kinds of block in their written order, numbering them.
void WriteBlocks(bool triggerBlocksFirst, size_t conditions, size_t actions, size_t triggerBlocks,
                 const std::function<void(size_t, uint32_t, bool)>& condition,
                 const std::function<void(size_t, uint32_t, bool)>& action,
                 const std::function<void(size_t, uint32_t, bool)>& triggerBlock)
{
    const uint32_t total = uint32_t(conditions + actions + triggerBlocks);
    uint32_t number = 0;
    // The index restarts for each kind while the number runs on. The demo's move effects have 2
    // conditions, 2 actions and 1 move type, so the move type gets index 0 but number 4, the last
    // of 5. An empty kind writes nothing and uses up no number.
    auto run = [&](size_t count, const std::function<void(size_t, uint32_t, bool)>& write) {
        for (size_t i = 0; i < count; ++i, ++number)
            write(i, number, number + 1 == total);
    };
    if (triggerBlocksFirst)
        run(triggerBlocks, triggerBlock);
    run(conditions, condition);
    run(actions, action);
    if (!triggerBlocksFirst)
        run(triggerBlocks, triggerBlock);
}

}  // namespace

// The three lambdas capture the rows and the writer by reference and run before this function
// returns, so nothing is copied.
std::string MoveEffectsText(const SMoveEffectRows& rows, const SEffectTextOptions& options)
{
    CEffectTextWriter w(options);
    auto condition = [&](size_t i, uint32_t number, bool last) {
        const SMoveConditionRow& c = rows.conditions[i];
        w.Head(w.Key("Condition") + " " + c.name, number);
        // The material's name is read without skipping comments.
        if (c.material)
            w.Line(w.Key("Material") + " " + *c.material);
        w.Optional("MinSpeed", c.minSpeed);
        w.Optional("MaxSpeed", c.maxSpeed);
        w.Optional("MinDistanceToGround", c.minDistanceToGround);
        w.Optional("MaxDistanceToGround", c.maxDistanceToGround);
        w.Optional("MinRatioBelowWater", c.minRatioBelowWater);
        w.Optional("MaxRatioBelowWater", c.maxRatioBelowWater);
        // The time decides whether the line appears; distance and rearm go with it even at their
        // defaults. The demo's wading condition sets just the time, giving "Cooldown 0.5 0 0".
        if (c.cooldownTime)
            w.NumberLine("Cooldown", {Number(*c.cooldownTime), Number(c.cooldownDistance), std::to_string(c.rearm)});
        w.End(last);
    };
    auto action = [&](size_t i, uint32_t number, bool last) {
        const SMoveActionRow& a = rows.actions[i];
        w.Head(w.Key("Action") + " " + a.name, number);
        if (a.effect)
            w.NumberLine("PlayEffect", {std::to_string(*a.effect)});
        if (a.decal) {
            // The decal's name is read without skipping comments.
            std::string line = w.Key("AddDecal") + " " + a.decal->decal;
            // Joined by hand instead of through NumberLine, which would put a comment ahead of the
            // name. The demo's dust gives "AddDecal Footstep 0 0 0.100000001".
            for (float value : {a.decal->delay, a.decal->offsetX, a.decal->offsetZ})
                line += " " + Number(value);
            w.Line(line);
        }
        w.End(last);
    };
    auto moveType = [&](size_t i, uint32_t number, bool last) {
        const SMoveTypeRow& m = rows.moveTypes[i];
        w.Head(w.Key("MoveType") + " " + m.name, number);
        // The three parts form a single value on purpose: a block comment can then stand before
        // the sample point but not before either name.
        for (const SMoveTriggerRow& t : m.triggers)
            w.NumberLine("Trigger", {std::to_string(t.samplePoint) + " " + t.condition + " " + t.action});
        w.End(last);
    };
    WriteBlocks(rows.moveTypesFirst, rows.conditions.size(), rows.actions.size(), rows.moveTypes.size(), condition,
                action, moveType);
    return w.Finish(uint32_t(rows.conditions.size() + rows.actions.size() + rows.moveTypes.size()));
}

// Follows the same steps as MoveEffectsText with its own rows; the cooldown here has two numbers
// and no rearm.
std::string WaterEffectsText(const SWaterEffectRows& rows, const SEffectTextOptions& options)
{
    CEffectTextWriter w(options);
    auto condition = [&](size_t i, uint32_t number, bool last) {
        const SWaterConditionRow& c = rows.conditions[i];
        w.Head(w.Key("Condition") + " " + c.name, number);
        w.Optional("MinSpeed", c.minSpeed);
        w.Optional("MaxSpeed", c.maxSpeed);
        w.Optional("MinAngle", c.minAngle);
        w.Optional("MaxAngle", c.maxAngle);
        w.Optional("MinXZRadius", c.minXZRadius);
        w.Optional("MaxXZRadius", c.maxXZRadius);
        w.Optional("MinBelowSurface", c.minBelowSurface);
        w.Optional("MaxBelowSurface", c.maxBelowSurface);
        if (c.cooldownTime)
            w.NumberLine("Cooldown", {Number(*c.cooldownTime), Number(c.cooldownDistance)});
        w.End(last);
    };
    auto action = [&](size_t i, uint32_t number, bool last) {
        const SWaterActionRow& a = rows.actions[i];
        w.Head(w.Key("Action") + " " + a.name, number);
        if (a.effect)
            w.NumberLine("PlayEffect", {std::to_string(*a.effect)});
        w.End(last);
    };
    auto waterType = [&](size_t i, uint32_t number, bool last) {
        const SWaterTypeRow& m = rows.waterTypes[i];
        // Here "Material" opens a block and is followed by a number, as in "Material 1". In the
        // move effects the same keyword is a line within a condition and takes a name.
        w.Head(w.Key("Material") + " " + std::to_string(m.waterType), number);
        // The first word after the keyword is a name, so this uses Line and not NumberLine, which
        // could put a comment before it.
        for (const SWaterTriggerRow& t : m.triggers)
            w.Line(w.Key("Trigger") + " " + t.condition + " " + t.action);
        w.End(last);
    };
    WriteBlocks(rows.waterTypesFirst, rows.conditions.size(), rows.actions.size(), rows.waterTypes.size(), condition,
                action, waterType);
    return w.Finish(uint32_t(rows.conditions.size() + rows.actions.size() + rows.waterTypes.size()));
}

std::string DemoMoveEffectsText()
{
    SMoveEffectRows rows;
    SMoveConditionRow walking;
    walking.name = "Walking";
    walking.minSpeed = 0.5f;
    walking.maxDistanceToGround = 0.3f;
    // The same ratio is the lower bound of wading below, so the two conditions meet at 0.1. Moving
    // one bound without the other would open a gap or an overlap.
    walking.maxRatioBelowWater = 0.1f;
    walking.cooldownTime = 0.3f;
    walking.cooldownDistance = 0.8f;
    walking.rearm = 1;
    SMoveConditionRow wading;
    wading.name = "Wading";
    wading.minSpeed = 0.5f;
    wading.minRatioBelowWater = 0.1f;
    wading.cooldownTime = 0.5f;
    rows.conditions = {walking, wading};
    // "Footstep" is a template name from DemoDecalDefinitionsText and has to stay the same there.
    // The splash has no decal, so its block holds just the effect line.
    rows.actions = {{"Dust", 529, SMoveDecalRow{"Footstep", 0.0f, 0.0f, 0.1f}}, {"Splash", 530, std::nullopt}};
    // The move type the characters' feet report under.
    SMoveTypeRow character;
    character.name = "HumanStanding";
    // The two loops give four triggers: sample points 0 and 1 with walking and dust, then both
    // again with wading and splash.
    for (uint32_t foot : {0u, 1u})
        character.triggers.push_back({foot, "Walking", "Dust"});
    for (uint32_t foot : {0u, 1u})
        character.triggers.push_back({foot, "Wading", "Splash"});
    rows.moveTypes = {character};
    return MoveEffectsText(rows);
}

std::string DemoWaterEffectsText()
{
    SWaterEffectRows rows;
    SWaterConditionRow wading;
    wading.name = "Wading";
    wading.minSpeed = 0.5f;
    // The negative bounds are written with their sign, and the minimum is the lower number: -2 to
    // -1.
    wading.minAngle = -2.0f;
    wading.maxAngle = -1.0f;
    wading.minBelowSurface = 0.05f;
    wading.cooldownTime = 0.4f;
    wading.cooldownDistance = 1.0f;
    rows.conditions = {wading};
    rows.actions = {{"Ripple", 531}};
    // The braces nest as type number, then trigger list, giving a "Material 1" block with the line
    // "Trigger Wading Ripple". Both names must match the condition and the action above.
    rows.waterTypes = {{1, {{"Wading", "Ripple"}}}};
    return WaterEffectsText(rows);
}

}  // namespace Tools
