/*
 * Turns tables of decal items and templates into definition text, and supplies the demo's tables.
 * DecalDefinitionsText numbers the top-level blocks in written order and hands them to a CWriter,
 * which appends to one string and adds comments, unknown words or stray marks as the options ask.
 * Names join the layers: templates list items, items name decals in their frames, and
 * DemoDecalTemplateRecords defines those decals. Renaming one therefore means changing the others
 * too.
 */
#include "tools/game/ToolDecalDefinitions.h"

#include "tools/terrain/ToolDynamicDecalTemplates.h"

#include "base/BaseString.h"

#include <cstdio>

namespace Tools {

namespace {

// Collects the text of one call. Names go out unchanged and unquoted, so a name with a space in it
// would come out as two words.
class CWriter {
public:
    // In the initializer the outer name is the member and the inner one the parameter. Just a
    // reference is kept, so the options must outlive the writer.
    explicit CWriter(const SDecalTextOptions& options) : options(options) {}

    // Nine significant digits are enough for a float to be read back to the same value: 0.2f is
    // written as 0.200000003. The longest such text fits well within the buffer.
    std::string Number(float value) const
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.9g", double(value));
        return buffer;
    }

    // Meant for keywords alone. Names are added by the callers after this step, so they keep their
    // case when keywords are lowered.
    std::string Key(const char* word) const
    {
        std::string key = word;
        if (options.lowerCaseKeywords)
            BaseStringToLower(key);
        return key;
    }

    void Line(const std::string& indent, const std::string& text) { out += indent + text + "\n"; }

    // Called with no indent ahead of a block and with a deeper indent inside it. The number goes
    // into the words too, as in "Grey3", so a line can be traced back to its block.
    void Extras(const std::string& indent, uint32_t number)
    {
        if (options.comments) {
            Line(indent, "// note " + std::to_string(number));
            Line(indent, "/* a block\n" + indent + "   comment */");
        }
        if (options.unknownWords)
            Line(indent, "Colour Grey" + std::to_string(number));
    }

    // The stray mark comes ahead of the block's comments and unknown words, so a reader that stops
    // at the mark sees none of them.
    void BlockStart(uint32_t number)
    {
        if (options.strayMarkBefore && *options.strayMarkBefore == number)
            Line("", ";");
        Extras("", number);
    }

    // Closes top-level blocks only. The "End" of an animation is written directly in Item, so
    // leaving out the last one never removes a nested one.
    void End(const std::string& indent, bool last)
    {
        if (!(last && options.omitLastEnd))
            Line(indent, Key("End"));
    }

    void Item(const SDecalItemRow& item, uint32_t number, bool last)
    {
        BlockStart(number);
        Line("", Key("Item") + " " + item.name);
        Extras("    ", number);
        // The optional value decides for the pair: with fadeIn unset, fadeOut is not written even
        // when it holds a value. XZScale, BlendDuration and a template's Lifetime work the same
        // way.
        if (item.fadeIn)
            Line("    ", Key("FadeDuration") + " " + Number(*item.fadeIn) + " " + Number(item.fadeOut));
        if (item.opacity)
            Line("    ", Key("Opacity") + " " + Number(*item.opacity));
        if (item.progressFadeLength)
            Line("    ", Key("ProgressFadeLength") + " " + Number(*item.progressFadeLength));
        if (item.materialRadius)
            Line("    ", Key("MaterialRadius") + " " + Number(*item.materialRadius));
        if (item.scaleX)
            Line("    ", Key("XZScale") + " " + Number(*item.scaleX) + " " + Number(item.scaleZ));
        for (const SDecalMaterialRow& m : item.forbidden)
            Line("    ", Key("ForbiddenMaterial") + " " + m.material + " " + Number(m.share));
        for (const SDecalMaterialRow& m : item.required)
            Line("    ", Key("RequiredMaterial") + " " + m.material + " " + Number(m.share));
        for (const SDecalAnimationRow& a : item.animations) {
            // A plain decal uses just its name; looping, blend times and frames of such a row are
            // ignored.
            if (!a.animated) {
                Line("    ", Key("Decal") + " " + a.decal);
                continue;
            }
            Line("    ", Key("AnimatedDecal"));
            Extras("        ", number);
            if (a.looping)
                Line("        ", Key("Looping") + " " + std::to_string(*a.looping));
            if (a.fadeInNext)
                Line("        ", Key("BlendDuration") + " " + Number(*a.fadeInNext) + " " + Number(a.fadeOutCurrent));
            for (const SDecalFrameRow& f : a.frames)
                Line("        ", Key("Frame") + " " + Number(f.duration) + " " + f.decal);
            Line("    ", Key("End"));
        }
        End("", last);
    }

    void Template(const SDecalTemplateRow& t, uint32_t number, bool last)
    {
        BlockStart(number);
        Line("", Key("Template") + " " + t.name);
        Extras("    ", number);
        if (t.lifetimeMinimum)
            Line("    ", Key("Lifetime") + " " + Number(*t.lifetimeMinimum) + " " + Number(t.lifetimeMaximum));
        if (t.persistent)
            Line("    ", Key("Persistent") + " " + std::to_string(*t.persistent));
        if (t.sortKeyBase)
            Line("    ", Key("SortKeyBase") + " " + std::to_string(*t.sortKeyBase));
        // The same keyword that opens a block at top level is here a reference to an item by name.
        // The position decides which is meant, so these lines have to stay inside the template.
        for (const std::string& name : t.items)
            Line("    ", Key("Item") + " " + name);
        End("", last);
    }

    // Public because DecalDefinitionsText takes the finished text from here.
    std::string out;

private:
    const SDecalTextOptions& options;
};

}  // namespace

std::string DecalDefinitionsText(const SDecalDefinitionRows& rows, const SDecalTextOptions& options)
{
    CWriter writer(options);
    // Needed before writing starts, since a block is known to be the last one only by comparing
    // its number with the total. The demo has 4 items and 6 templates, so number 9 is the last.
    const uint32_t total = uint32_t(rows.items.size() + rows.templates.size());
    uint32_t number = 0;
    // Both lambdas share the counter by reference, so numbering runs on from one kind to the other
    // whichever goes first.
    auto items = [&] {
        for (const SDecalItemRow& item : rows.items) {
            writer.Item(item, number, number + 1 == total);
            ++number;
        }
    };
    auto templates = [&] {
        for (const SDecalTemplateRow& t : rows.templates) {
            writer.Template(t, number, number + 1 == total);
            ++number;
        }
    };
    if (rows.templatesFirst) {
        templates();
        items();
    } else {
        items();
        templates();
    }
    // BlockStart covers marks numbered 0 to total - 1 and this covers the rest, so a requested
    // mark is written exactly once. With no blocks at all, any number lands here.
    if (options.strayMarkBefore && *options.strayMarkBefore >= total)
        writer.Line("", ";");
    return writer.out;
}

std::string DemoDecalDefinitionsText()
{
    SDecalDefinitionRows rows;
    SDecalItemRow scorch;
    scorch.name = "ScorchGround";
    scorch.fadeIn = 0.2f;
    scorch.fadeOut = 4.0f;
    scorch.opacity = 0.9f;
    scorch.materialRadius = 1.5f;
    scorch.scaleX = 2.0f;
    scorch.scaleZ = 2.0f;
    // The fields are given by position: animated, decal, looping, fadeInNext, fadeOutCurrent,
    // frames. Reordering the struct would silently shift them.
    scorch.animations = {{false, "scorch", {}, {}, 0.0f, {}}};
    SDecalItemRow blood;
    blood.name = "BloodPool";
    blood.fadeIn = 1.5f;
    blood.fadeOut = 3.0f;
    blood.opacity = 0.8f;
    blood.scaleX = 1.0f;
    blood.scaleZ = 1.0f;
    // The 0 is a set value and gives the line "Looping 0", whereas {} would leave the line out.
    // The blend pair and two frames naming the same decal follow.
    blood.animations = {{true, "", 0, 0.5f, 0.5f, {{0.8f, "blood"}, {120.0f, "blood"}}}};
    SDecalItemRow step;
    step.name = "Footstep";
    step.fadeIn = 0.0f;
    step.fadeOut = 2.0f;
    step.opacity = 0.6f;
    step.materialRadius = 0.5f;
    step.scaleX = 0.4f;
    step.scaleZ = 0.6f;
    step.animations = {{false, "step", {}, {}, 0.0f, {}}};
    step.forbidden = {{"rock", 0.5f}};
    SDecalItemRow splash;
    splash.name = "BloodSplash";
    splash.fadeIn = 0.3f;
    splash.fadeOut = 2.0f;
    splash.opacity = 0.7f;
    splash.scaleX = 1.0f;
    splash.scaleZ = 1.0f;
    splash.animations = {{false, "splash", {}, {}, 0.0f, {}}};
    rows.items = {scorch, blood, step, splash};

    SDecalTemplateRow explosion;
    explosion.name = "Explosion";
    explosion.items = {"ScorchGround"};
    explosion.lifetimeMinimum = 30.0f;
    explosion.lifetimeMaximum = 60.0f;
    explosion.sortKeyBase = 100;
    SDecalTemplateRow death;
    death.name = "Death";
    death.items = {"BloodPool"};
    death.lifetimeMinimum = -1.0f;
    death.lifetimeMaximum = -1.0f;
    death.persistent = 1;
    SDecalTemplateRow footstep;
    footstep.name = "Footstep";
    footstep.items = {"Footstep"};
    footstep.lifetimeMinimum = 5.0f;
    footstep.lifetimeMaximum = 8.0f;
    // The combat presentation's marks by the names it asks for.
    SDecalTemplateRow grenade = explosion;
    // A full copy of the explosion row with its item, lifetime of 30 to 60 and sort key base, so
    // the source must be filled in before the copy. Later changes to explosion would not reach it.
    grenade.name = "GrenadeExplosion";
    SDecalTemplateRow bloodDeath = death;
    bloodDeath.name = "BloodDeath";
    SDecalTemplateRow preDeath;
    preDeath.name = "BloodPreDeath";
    preDeath.items = {"BloodSplash"};
    preDeath.lifetimeMinimum = 20.0f;
    preDeath.lifetimeMaximum = 40.0f;
    // The item names used by these templates have to match names in rows.items; nothing here
    // checks them.
    rows.templates = {explosion, death, footstep, grenade, bloodDeath, preDeath};
    return DecalDefinitionsText(rows);
}

std::vector<SDynamicDecalTemplateRecord> DemoDecalTemplateRecords()
{
    struct SRow {
        const char* name;
        const char* texture;
        float width, depth;
    };
    // The first column has to match the decal names in the frames of DemoDecalDefinitionsText.
    const SRow rows[] = {{"scorch", "decal_scorch", 18.0f, 18.0f},
                         {"blood", "decal_blood", 9.0f, 9.0f},
                         {"splash", "decal_splash", 5.0f, 5.0f},
                         {"step", "decal_step", 1.5f, 2.5f}};
    std::vector<SDynamicDecalTemplateRecord> records;
    for (const SRow& row : rows) {
        SDynamicDecalTemplateRecord record;
        record.name = row.name;
        record.colourTexture = row.texture;
        record.normalTexture = "yard_flat";
        // Entries 0 and 1 keep the record's own defaults.
        record.sprite[2] = 64;
        record.sprite[3] = 64;
        record.worldWidth = row.width;
        record.worldDepth = row.depth;
        records.push_back(record);
    }
    return records;
}

}  // namespace Tools
