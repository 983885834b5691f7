/*
 * Serialises a template set into one memory stream, section by section, and builds two kinds of
 * sample input. Each section is a record count followed by its records, whose fields have no tags,
 * so the order of the writes is the format itself. Small helpers handle strings, colours and
 * counts, and window templates are written depth first by recursion. The sections refer to each
 * other by id, which the writer does not check. The sample builders only fill structures, which
 * then go through the same writer.
 */
#include "tools/ui/ToolUITemplateWriter.h"

#include "base/BaseMemoryStream.h"

namespace {

// A stored length changes only the prefix. The whole text still follows, so a length of 100 before
// a 5-byte name makes a reader run into the next fields.
void PutString(CBaseMemoryStreamOut& out, const std::string& text, std::optional<uint32_t> storedLength = {})
{
    out.WriteUInt32(storedLength.value_or(uint32_t(text.size())));
    out.Write(text.data(), uint32_t(text.size()));
}

// Reorders the packed value byte by byte: 0xFF204060 is written as 20 40 60 FF.
void PutColor(CBaseMemoryStreamOut& out, uint32_t colour)
{
    out.WriteUInt8(uint8_t(colour >> 16));
    out.WriteUInt8(uint8_t(colour >> 8));
    out.WriteUInt8(uint8_t(colour));
    out.WriteUInt8(uint8_t(colour >> 24));
}

// Picks the number to store for a list: the override when set, even if it is 0, else the real
// size.
template <typename T>
uint32_t Count(const std::optional<uint32_t>& stored, const std::vector<T>& items)
{
    return stored.value_or(uint32_t(items.size()));
}

// Everything but the children.
void PutFields(CBaseMemoryStreamOut& out, const SToolUIWindowTemplate& t, uint32_t childCount)
{
    out.WriteUInt8(t.layer);
    out.WriteUInt32(t.style);
    out.WriteInt32(t.fontOutputId);
    out.WriteInt32(t.imageId);
    out.WriteUInt8(t.kind);
    out.WriteUInt8(t.horizontalAlignment);
    // This count has 16 bits, unlike the 32-bit child count, and its override again leaves the
    // pairs below untouched.
    out.WriteUInt16(t.storedOverrideCount.value_or(uint16_t(t.soundOverrides.size())));
    for (const auto& [slot, sound] : t.soundOverrides) {
        // Signed values keep their bit pattern when cast, so a slot of -1 is stored as 0xFFFF.
        out.WriteUInt16(uint16_t(slot));
        out.WriteInt32(sound);
    }
    PutString(out, t.name, t.storedNameLength);
    out.WriteUInt8(t.horizontalAnchor);
    out.WriteUInt8(t.verticalAnchor);
    for (int16_t v : {t.x, t.y, t.width, t.height})
        out.WriteUInt16(uint16_t(v));
    out.WriteInt32(t.captionId);
    out.WriteUInt32(t.captionContext);
    out.WriteUInt32(t.command);
    out.WriteUInt32(t.unused1);
    out.WriteUInt32(t.parameter);
    out.WriteUInt32(t.unused2);
    out.WriteInt32(t.toolTipId);
    out.WriteUInt32(t.toolTipContext);
    out.WriteInt32(t.alternateToolTipId);
    out.WriteUInt32(t.alternateToolTipContext);
    // The child count must come last, because the first child's record follows it directly.
    out.WriteUInt32(childCount);
}

// Writes a template and its subtree, parent before children. The recursion is as deep as the tree
// in memory; chainLevels adds depth in the file without adding calls.
void PutTemplate(CBaseMemoryStreamOut& out, const SToolUIWindowTemplate& t)
{
    // Each extra level claims exactly one child, which is the next record written. With
    // chainLevels 2 the same fields go out three times, and only the last record carries the real
    // child count.
    for (uint32_t level = 0; level < t.chainLevels; ++level)
        PutFields(out, t, 1);
    // Only this innermost record honours storedChildCount. The children written after it belong to
    // it, not to the levels above.
    PutFields(out, t, Count(t.storedChildCount, t.children));
    for (const SToolUIWindowTemplate& child : t.children)
        PutTemplate(out, child);
}

}  // namespace

std::vector<uint8_t> ToolWriteUITemplates(const SToolUITemplateSet& set)
{
    CBaseMemoryStreamOut out;

    // Slots 0 to 7 of storedCounts follow the order in which the sections are written, so moving a
    // section means moving its index as well.
    out.WriteUInt32(Count(set.storedCounts[0], set.constants));
    for (const SToolUINamedConstant& c : set.constants) {
        out.WriteInt32(c.id);
        // Such a record ends after its id but is still included in the section's count.
        if (c.id == -1)
            continue;
        PutString(out, c.name, c.storedNameLength);
        PutString(out, c.value);
    }

    out.WriteUInt32(Count(set.storedCounts[1], set.sounds));
    for (const SToolUISound& s : set.sounds) {
        out.WriteInt32(s.id);
        PutString(out, s.fileName);
    }

    out.WriteUInt32(Count(set.storedCounts[2], set.colors));
    // Here the kind stands before the two colours, while in a font output's colour slots it stands
    // after them.
    for (const SToolUIColor& c : set.colors) {
        out.WriteInt32(c.id);
        out.WriteUInt8(c.kind);
        PutColor(out, c.colorA);
        PutColor(out, c.colorB);
    }

    // Fonts and textures share one record layout and differ only in the list and the count slot
    // they use.
    for (int section : {3, 4}) {
        const auto& files = section == 3 ? set.fonts : set.textures;
        out.WriteUInt32(Count(set.storedCounts[section], files));
        for (const SToolUINamedFile& f : files) {
            out.WriteInt32(f.id);
            PutString(out, f.name);
            PutString(out, f.fileName);
        }
    }

    // Image rectangles go out as left, top, right, bottom, each in 16 bits.
    out.WriteUInt32(Count(set.storedCounts[5], set.images));
    for (const SToolUIImage& i : set.images) {
        out.WriteInt32(i.id);
        out.WriteInt32(i.textureId);
        for (int16_t v : {i.left, i.top, i.right, i.bottom})
            out.WriteUInt16(uint16_t(v));
    }

    out.WriteUInt32(Count(set.storedCounts[6], set.fontOutputs));
    for (const SToolUIFontOutput& f : set.fontOutputs) {
        out.WriteInt32(f.id);
        PutString(out, f.name);
        out.WriteInt32(f.fontId);
        out.WriteUInt16(f.size);
        out.WriteUInt16(f.lineSpacing);
        out.WriteUInt8(f.horizontalAlignment);
        out.WriteUInt8(f.verticalAlignment);
        out.WriteUInt8(f.effect);
        out.WriteUInt16(uint16_t(f.effectX));
        out.WriteUInt16(uint16_t(f.effectY));
        out.WriteUInt16(f.borderX);
        out.WriteUInt16(f.borderY);
        // The three slot lists each have their own 16-bit count directly before their entries, and
        // an empty list still writes its 0.
        out.WriteUInt16(f.storedColorCount.value_or(uint16_t(f.colors.size())));
        for (const SToolUIColorSlot& c : f.colors) {
            out.WriteInt32(c.slot);
            PutColor(out, c.colorA);
            PutColor(out, c.colorB);
            out.WriteUInt8(c.kind);
        }
        out.WriteUInt16(f.storedImageCount.value_or(uint16_t(f.images.size())));
        for (const auto& [slot, image] : f.images) {
            out.WriteInt32(slot);
            out.WriteInt32(image);
        }
        out.WriteUInt16(f.storedSoundCount.value_or(uint16_t(f.sounds.size())));
        // Sound slots take 16 bits, whereas the colour and image slots above take 32.
        for (const auto& [slot, sound] : f.sounds) {
            out.WriteUInt16(slot);
            out.WriteInt32(sound);
        }
    }

    out.WriteUInt32(Count(set.storedCounts[7], set.groups));
    for (const SToolUIGroup& g : set.groups) {
        out.WriteInt32(g.id);
        PutString(out, g.name);
        // The count covers top-level windows only; nested ones are counted by their parents.
        out.WriteUInt32(Count(g.storedWindowCount, g.windows));
        for (const SToolUIWindowTemplate& t : g.windows)
            PutTemplate(out, t);
        out.WriteUInt32(Count(g.storedHotKeyCount, g.hotKeys));
        for (const SToolUIHotKey& k : g.hotKeys) {
            out.WriteUInt32(k.command);
            out.WriteUInt32(k.parameter);
            // All three language slots are written without a count, with -1 for those left at
            // their default.
            for (int32_t key : k.keys)
                out.WriteInt32(key);
        }
    }

    // Tell gives the number of bytes written, and the copy lets the result outlive the stream.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Builds the chain with a single template in memory. Depth 3 gives chainLevels 2, hence three
// records in the file.
SToolUIWindowTemplate ToolUINestedTemplate(uint32_t depth, int32_t fontOutputId)
{
    SToolUIWindowTemplate t;
    t.fontOutputId = fontOutputId;
    t.width = 10;
    t.height = 10;
    // The template itself is one level, so depths 0 and 1 both give a single record; the test
    // keeps 0 from wrapping around.
    t.chainLevels = depth > 0 ? depth - 1 : 0;
    return t;
}

// Builds a set whose ids must agree across sections: windows name font outputs, and these name
// fonts, images and sounds. When an id changes here, its users further down must change too.
SToolUITemplateSet ToolUIDemoTemplateSet(const std::string& fontFile, const std::string& textureFile)
{
    SToolUITemplateSet set;
    set.constants = {{1, "EMainTextID", "0", {}}, {2, "EHelpTextID", "1", {}}};
    set.sounds = {{1, "click.wav"}, {2, "hover.wav"}};
    set.colors = {{1, 1, 0xFF204060u, 0xFF406080u}, {2, 4, 0xFFFF0000u, 0xFF0000FFu}};
    set.fonts = {{1, "Main", fontFile}};
    set.textures = {{1, "UI_Main", textureFile}};
    // All three images cut pieces out of texture 1, with right and bottom as edges: {32, 0, 64,
    // 32} is the 32 x 32 piece at the top right.
    set.images = {{1, 1, 0, 0, 32, 32}, {2, 1, 32, 0, 64, 32}, {3, 1, 0, 32, 64, 64}};

    SToolUIFontOutput frame;
    frame.id = 1;
    frame.name = "Frame";
    frame.fontId = 1;
    frame.borderX = 3;
    frame.borderY = 2;
    // The order is slot, two colours, kind, unlike the colour records above, where the kind comes
    // second.
    frame.colors = {{13, 0xFFE0C040u, 0xFF4060A0u, 1}};
    SToolUIFontOutput title;
    title.id = 2;
    title.name = "Title";
    title.fontId = 1;
    title.horizontalAlignment = 2;
    title.colors = {{1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}};
    SToolUIFontOutput button;
    button.id = 3;
    button.name = "Button";
    button.fontId = 1;
    button.horizontalAlignment = 2;
    button.colors = {{1, 0xFFFFF0A0u, 0xFFFFF0A0u, 0}, {9, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}};
    // Each pair is a slot and an image id: slot 0 uses image 3 and slot 4 uses image 2. The sounds
    // below pair up the same way.
    button.images = {{0, 3}, {4, 2}};
    button.sounds = {{0, 2}, {3, 1}};
    SToolUIFontOutput picture;
    picture.id = 4;
    picture.name = "Picture";
    picture.fontId = 1;
    picture.colors = {{9, 0xFFFFFFFFu, 0xFF8080FFu, 4}};
    set.fontOutputs = {frame, title, button, picture};

    SToolUIWindowTemplate window;
    window.name = "DEMO_Frame";
    window.fontOutputId = 1;
    window.kind = 0;
    window.horizontalAnchor = 1;
    window.verticalAnchor = 1;
    window.width = 200;
    window.height = 150;
    SToolUIWindowTemplate caption;
    caption.name = "DEMO_Title";
    caption.fontOutputId = 2;
    caption.kind = 1;
    caption.layer = 1;
    caption.horizontalAnchor = 1;
    caption.x = 0;
    caption.y = 8;
    caption.width = 180;
    caption.height = 20;
    caption.captionId = 0;
    // The caption pair refers to constant 1, "EMainTextID"; the button's tooltip uses context 2's
    // neighbour, id 2 within context 1.
    caption.captionContext = 1;
    SToolUIWindowTemplate ok;
    ok.name = "DEMO_Ok";
    ok.fontOutputId = 3;
    ok.kind = 3;
    ok.layer = 3;
    ok.horizontalAnchor = 2;
    ok.verticalAnchor = 2;
    ok.x = 10;
    ok.y = 10;
    ok.width = 64;
    ok.height = 32;
    ok.captionId = 1;
    ok.captionContext = 1;
    ok.command = 7;
    ok.parameter = 3;
    ok.toolTipId = 2;
    ok.toolTipContext = 1;
    // Gives slot 2 of this window sound 1, "click.wav"; the button font output itself fills only
    // slots 0 and 3.
    ok.soundOverrides = {{2, 1}};
    SToolUIWindowTemplate picture2;
    picture2.name = "DEMO_Picture";
    picture2.fontOutputId = 4;
    picture2.kind = 2;
    picture2.layer = 8;
    picture2.imageId = 1;
    picture2.style = 2;
    picture2.x = 10;
    picture2.y = 40;
    picture2.width = 64;
    picture2.height = 64;
    // The children are copied here, so their fields must be complete before this line. The same
    // holds for the window and the group below.
    window.children = {caption, ok, picture2};

    SToolUIGroup group;
    group.id = 1;
    group.name = "Demo";
    group.windows = {window};
    SToolUIHotKey close;
    // Command and parameter repeat those of the DEMO_Ok button, so the key and the button carry
    // the same pair. The third key keeps its default of -1.
    close.command = 7;
    close.parameter = 3;
    close.keys[0] = 30;
    close.keys[1] = 31;
    group.hotKeys = {close};
    set.groups = {group};
    return set;
}
