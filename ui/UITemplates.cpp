/*
 * Reads a set of window templates from a stream and builds live windows from them. Read fills
 * tables keyed by id: constants, sounds, colours, fonts, textures, images, font outputs and window
 * groups. RegisterResources then loads the named files into the desktop, creates the font outputs
 * and resolves images to textures. After that, Instantiate walks a group's template tree, anchors
 * each element to its parent and creates it through the visitor. The order matters: elements whose
 * font output is not registered with the desktop are skipped, and images not yet resolved stay
 * unset.
 */
#include "ui/UITemplates.h"

#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "base/BaseStream.h"
#include "base/BaseSystemInfo.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsSplitPath.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UIText.h"
#include "ui/UIWindowElements.h"

namespace {

// The least bytes of a record, so that a count is checked against what the
// stream still holds before anything is read or allocated for it.
constexpr uint32_t kConstantBytes = 4;
// 4 bytes for the id and 4 for an empty string.
constexpr uint32_t kSoundBytes = 8;
// The id, one byte for the kind and two colours of 4 bytes: 4 + 1 + 8.
constexpr uint32_t kColorBytes = 13;
constexpr uint32_t kNamedFileBytes = 12;
constexpr uint32_t kImageBytes = 16;
constexpr uint32_t kFontOutputBytes = 33;
constexpr uint32_t kColorSlotBytes = 13;
constexpr uint32_t kImageSlotBytes = 8;
// A 16-bit slot and a 32-bit sound: 2 + 4.
constexpr uint32_t kSoundSlotBytes = 6;
// The id, an empty name and the two counts, for windows and hot keys, of 4 bytes each.
constexpr uint32_t kGroupBytes = 16;
constexpr uint32_t kTemplateBytes = 75;
constexpr uint32_t kHotKeyBytes = 20;

// As a constant's id it marks an entry without strings; as a template's image id it means no
// image.
constexpr uint32_t kNone = 0xFFFFFFFFu;

template <typename T>
bool Get(CBaseStreamIn& stream, T& value)
{
    return BaseReadChecked(stream, value);
}

bool GetRGBA(CBaseStreamIn& stream, uint32_t& colour)
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    if (!(Get(stream, r) && Get(stream, g) && Get(stream, b) && Get(stream, a)))
        return false;
    // The stream holds red, green, blue, alpha; the value is packed as ARGB. The bytes 10 20 30 FF
    // in hex become 0xFF102030.
    colour = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    return true;
}

// Names of fonts, textures and font outputs are stored in ASCII lower case, so references that
// differ only in case meet in the same entry.
bool GetLowerString(CBaseStreamIn& stream, std::string& value)
{
    if (!BaseReadCheckedString(stream, value))
        return false;
    for (char& c : value)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return true;
}

bool GetText(CBaseStreamIn& stream, SUITemplateText& text)
{
    return Get(stream, text.id) && Get(stream, text.context);
}

// Reads one template and, depth first, its whole subtree: a child's descendants come before its
// next sibling. On failure the template is left half filled, and Read then clears the set.
bool ReadTemplate(CBaseStreamIn& stream, uint32_t depth, CUIWindowTemplate& t)
{
    // Top-level windows start at depth 1. The limit bounds the recursion, which the data would
    // otherwise control.
    if (depth > CUITemplates::kMaxNesting) {
        stream.RefuseRead(0);
        return false;
    }
    uint16_t overrideCount = 0;
    // The short-circuit chain is the field order of the stream; exchanging two operands would
    // misread what follows.
    if (!(Get(stream, t.layer) && Get(stream, t.style) && Get(stream, t.fontOutputId) && Get(stream, t.imageId) &&
          Get(stream, t.kind) && Get(stream, t.horizontalAlignment) &&
          BaseReadCheckedCount(stream, overrideCount, kSoundSlotBytes)))
        return false;
    t.soundOverrides.resize(overrideCount);
    for (auto& [slot, sound] : t.soundOverrides)
        if (!(Get(stream, slot) && Get(stream, sound)))
            return false;
    // Takes two fields that are not kept; they still have to be read so that the later ones line
    // up.
    uint32_t unused = 0;
    uint32_t childCount = 0;
    SUITemplateLayout& l = t.layout;
    if (!(BaseReadCheckedString(stream, t.name) && Get(stream, l.horizontalAnchor) && Get(stream, l.verticalAnchor) &&
          Get(stream, l.x) && Get(stream, l.y) && Get(stream, l.width) && Get(stream, l.height) &&
          GetText(stream, t.caption) && Get(stream, t.command) && Get(stream, unused) && Get(stream, t.parameter) &&
          Get(stream, unused) && GetText(stream, t.toolTip) && GetText(stream, t.alternateToolTip) &&
          BaseReadCheckedCount(stream, childCount, kTemplateBytes)))
        return false;
    for (uint32_t i = 0; i < childCount; ++i) {
        auto child = std::make_unique<CUIWindowTemplate>();
        if (!ReadTemplate(stream, depth + 1, *child))
            return false;
        t.children.push_back(std::move(child));
    }
    return true;
}

std::u16string LookUpText(const CUIDesktop* desktop, const SUITemplateText& text)
{
    // An id of -1 means no text. A missing table gives an empty string too, so callers can't tell
    // the two apart by the result.
    if (text.id == -1 || desktop == nullptr)
        return {};
    const CUIText* table = desktop->FindText(text.context);
    return table != nullptr ? table->GetText(uint32_t(text.id)) : std::u16string();
}

int16_t Half(int16_t value)
{
    // Rounds towards zero: -3 becomes -1.
    return int16_t(value / 2);
}

int16_t Anchor(uint8_t anchor, int16_t low, int16_t high, int16_t offset, int16_t size)
{
    switch (anchor) {
    case 0:
        return int16_t(low + offset);
    case 1:
        // The centre and the size are halved separately, which matters for odd sizes: for 0 to 100
        // and size 31 the result is 50 - 15 = 35, where halving the difference of 69 would give
        // 34.
        return int16_t(Half(int16_t(low + high)) - Half(size) + offset);
    case 2:
        // The offset counts inwards from the far edge: high 100, size 30 and offset 10 give 60.
        return int16_t(high - size - offset);
    default:
        return 0;
    }
}

}  // namespace

// --- anchoring and the visitor -------------------------------------------------------

SUIRect UITemplateAnchor(const SUITemplateLayout& layout, const SUIRect& parent)
{
    SUIRect r;
    // The parent's own edges go into the result, so it is in the same coordinates as the parent's
    // rectangle and not relative to its corner.
    r.left = Anchor(layout.horizontalAnchor, parent.left, parent.right, layout.x, layout.width);
    r.top = Anchor(layout.verticalAnchor, parent.top, parent.bottom, layout.y, layout.height);
    r.right = int16_t(r.left + layout.width);
    r.bottom = int16_t(r.top + layout.height);
    return r;
}

// The notifications do nothing by default; a window overrides them to collect its elements, for
// instance in a CUINamedElements.
void CUITemplatesVisitor::OnElementBound(const std::string& /*name*/, CUIWindowElement* /*element*/) {}

void CUITemplatesVisitor::OnButtonBound(const std::string& /*name*/, CUIWindowButtonElement* /*button*/) {}

CUIWindowButtonElement* CUITemplatesVisitor::CreateTextButton(const std::string& /*name*/, const SUIRect& rect,
                                                              CUIFontOutput* fontOutput, uint32_t command,
                                                              const std::u16string& caption)
{
    // The default creators return a plain new object, which Instantiate gives to the parent with
    // AddChild. An override may return null to leave out the element and its children.
    return new CUIWindowTextButton(rect, fontOutput, command, caption);
}

CUIWindowButtonElement* CUITemplatesVisitor::CreateImageButton(const std::string& /*name*/, const SUIRect& rect,
                                                               CUIFontOutput* fontOutput, uint32_t command)
{
    return new CUIWindowImageButton(rect, fontOutput, command);
}

CUIWindowElement* CUITemplatesVisitor::CreateTextView(const std::string& /*name*/, const SUIRect& rect,
                                                      CUIFontOutput* fontOutput, const std::u16string& caption)
{
    return new CUIWindowTextView(rect, fontOutput, caption);
}

CUIWindowElement* CUITemplatesVisitor::CreateImageView(const std::string& /*name*/, const SUIRect& rect,
                                                       CUIFontOutput* fontOutput)
{
    return new CUIWindowImageView(rect, fontOutput);
}

CUIWindowElement* CUITemplatesVisitor::CreateFrame(const std::string& /*name*/, const SUIRect& rect,
                                                   CUIFontOutput* fontOutput)
{
    return new CUIWindowFrame(rect, fontOutput);
}

// --- instantiation ---------------------------------------------------------------------

CUIWindowElement* CUIWindowTemplate::Instantiate(CUITemplatesVisitor& visitor,
                                                 const std::map<uint32_t, std::string>& names,
                                                 const std::map<uint32_t, SUITemplateImage>& images,
                                                 CUIWindow* parent, uint32_t layerBase) const
{
    // Uses the parent's rectangle as it is now, so the parent must have its final place before its
    // templates are instantiated.
    const SUIRect rect = UITemplateAnchor(layout, parent->rect);
    // This local hides the member of the same name, hence this->name further down.
    auto name = names.find(fontOutputId);
    // Returning here leaves out the whole subtree, since the children are instantiated only at the
    // end.
    if (name == names.end() || visitor.desktop == nullptr)
        return nullptr;
    // A name whose font was missing was never registered: skipped like an
    // unknown one.
    CUIFontOutput* fontOutput = visitor.desktop->GetFontOutput(name->second);
    if (fontOutput == nullptr)
        return nullptr;

    const std::u16string captionText = LookUpText(visitor.desktop, caption);
    CUIWindowElement* element = nullptr;
    CUIWindowButtonElement* button = nullptr;
    switch (kind) {
    case kKindFrame:
        element = visitor.CreateFrame(this->name, rect, fontOutput);
        break;
    case kKindImageView:
        element = visitor.CreateImageView(this->name, rect, fontOutput);
        break;
    case kKindButton:
        // The caption's id decides, not its text: a button whose caption isn't found is still a
        // text button, with an empty caption.
        button = caption.id != -1 ? visitor.CreateTextButton(this->name, rect, fontOutput, command, captionText)
                                  : visitor.CreateImageButton(this->name, rect, fontOutput, command);
        element = button;
        if (button != nullptr) {
            button->parameter = parameter;
            button->toolTip = LookUpText(visitor.desktop, toolTip);
            button->alternateToolTip = LookUpText(visitor.desktop, alternateToolTip);
        }
        break;
    // Any other kind becomes a text view.
    default:
        element = visitor.CreateTextView(this->name, rect, fontOutput, captionText);
        break;
    }
    if (element == nullptr)
        return nullptr;

    if (imageId != kNone) {
        auto image = images.find(imageId);
        // An image that was not resolved leaves the element with what its constructor set.
        if (image != images.end()) {
            element->image = image->second.texture;
            element->imageRect = image->second.rect;
        }
    }
    // Added in 32 bits and capped, so a layer of 200 on a base of 100 becomes 255 instead of
    // wrapping to 44.
    element->layer = uint8_t(std::min<uint32_t>(uint32_t(layer) + layerBase, 255u));
    // The template's bits are translated one by one and only added, so style flags set by the
    // element's constructor survive.
    if (style & 0x1)
        element->style |= CUIWindowElement::kStyleWrap;
    if (style & 0x2)
        element->style |= CUIWindowElement::kStyleCentredImage;
    if (style & 0x4)
        element->style |= CUIWindowElement::kStyleToggle;
    if (horizontalAlignment != kKeepAlignment)
        element->horizontalAlignment = horizontalAlignment;

    // The visitor is told after the element has its image, layer, style and parent, but before its
    // children exist. For a button the sound overrides follow and then the second notification, so
    // OnButtonBound sees the final sounds.
    parent->AddChild(element);
    visitor.OnElementBound(this->name, element);
    if (button != nullptr) {
        // Overrides outside the button's sound table are ignored.
        for (const auto& [slot, sound] : soundOverrides)
            if (slot >= 0 && slot < int16_t(CUIWindowButtonElement::kSoundSlots))
                button->sounds[slot] = sound;
        visitor.OnButtonBound(this->name, button);
    }
    // The children anchor to this element's rectangle as the visitor left it. A child that can't
    // be created is left out without affecting its siblings.
    for (const auto& child : children)
        child->Instantiate(visitor, names, images, element, layerBase);
    return element;
}

bool CUITemplates::Instantiate(uint32_t groupId, CUITemplatesVisitor& visitor, CUIWindow* parent,
                               uint32_t layerBase) const
{
    auto group = groups.find(groupId);
    if (group == groups.end())
        return false;
    // Skipped windows are not reported: the result is false only for an unknown group.
    for (const auto& window : group->second.windows)
        window->Instantiate(visitor, fontOutputNames, resolvedImages, parent, layerBase);
    // The hot keys go to the parent and not to the new windows. They are appended, so
    // instantiating a group twice on one parent adds them twice.
    for (const SUITemplateHotKey& entry : group->second.hotKeys) {
        SUIHotKey hotKey;
        hotKey.key = entry.key;
        hotKey.usePad = 0;
        hotKey.command = entry.command;
        hotKey.parameter = entry.parameter;
        hotKey.sound = -1;
        hotKey.onPress = 0;
        parent->hotKeys.push_back(hotKey);
    }
    return true;
}

// --- the set -------------------------------------------------------------------------

CUITemplates::CUITemplates(const std::string& path)
{
    // A file that does not open or does not read leaves an empty set and no error; Instantiate
    // then returns false for any group.
    CFsFileInput file(path, false);
    if (file.IsOpen())
        Read(file);
}

CUITemplates::~CUITemplates() = default;

void CUITemplates::Clear()
{
    constants.clear();
    sounds.clear();
    colors.clear();
    fonts.clear();
    textures.clear();
    images.clear();
    fontOutputs.clear();
    fontOutputNames.clear();
    // Resolved images go too, so RegisterResources has to run again after each Read.
    resolvedImages.clear();
    groups.clear();
}

bool CUITemplates::Read(CBaseStreamIn& stream)
{
    // Either the whole set is read or nothing stays: old content goes first, and a failure
    // part-way clears what was already stored.
    Clear();
    if (ReadSections(stream))
        return true;
    Clear();
    return false;
}

// The sections carry no tags and are known by their order alone, so a record read with a wrong
// length would shift everything behind it.
bool CUITemplates::ReadSections(CBaseStreamIn& stream)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kConstantBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!Get(stream, id))
            return false;
        // Such an entry consists of the id only. Reading strings for it would consume the next
        // entry.
        if (id == kNone)
            continue;
        std::pair<std::string, std::string> entry;
        if (!(BaseReadCheckedString(stream, entry.first) && BaseReadCheckedString(stream, entry.second)))
            return false;
        // A repeated id replaces the earlier entry, here and in the tables that follow; only
        // groups are merged.
        constants[id] = std::move(entry);
    }

    if (!BaseReadCheckedCount(stream, count, kSoundBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        std::string fileName;
        if (!(Get(stream, id) && BaseReadCheckedString(stream, fileName)))
            return false;
        sounds[id] = std::move(fileName);
    }

    if (!BaseReadCheckedCount(stream, count, kColorBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        uint8_t kind = 0;
        uint32_t a = 0, b = 0;
        if (!(Get(stream, id) && Get(stream, kind) && GetRGBA(stream, a) && GetRGBA(stream, b)))
            return false;
        colors[id] = SUIColorRecord(kind, a, b);
    }

    // Both sections have the same record layout, each with its own count, and the fonts come
    // first.
    for (auto* table : {&fonts, &textures}) {
        if (!BaseReadCheckedCount(stream, count, kNamedFileBytes))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            SUITemplateNamedFile entry;
            // Only the name is lowered; the file name keeps its case.
            if (!(Get(stream, id) && GetLowerString(stream, entry.name) &&
                  BaseReadCheckedString(stream, entry.fileName)))
                return false;
            (*table)[id] = std::move(entry);
        }
    }

    if (!BaseReadCheckedCount(stream, count, kImageBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        SUITemplateImageRecord image;
        SUIRect& r = image.rect;
        if (!(Get(stream, id) && Get(stream, image.textureId) && Get(stream, r.left) && Get(stream, r.top) &&
              Get(stream, r.right) && Get(stream, r.bottom)))
            return false;
        images[id] = image;
    }

    return ReadFontOutputs(stream) && ReadGroups(stream);
}

bool CUITemplates::ReadFontOutputs(CBaseStreamIn& stream)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kFontOutputBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        SUITemplateFontOutput f;
        // One 16-bit count serves the three slot lists in turn.
        uint16_t slots = 0;
        if (!(Get(stream, id) && GetLowerString(stream, f.name) && Get(stream, f.fontId) && Get(stream, f.size) &&
              Get(stream, f.lineSpacing) && Get(stream, f.horizontalAlignment) &&
              Get(stream, f.verticalAlignment) && Get(stream, f.effect) && Get(stream, f.effectX) &&
              Get(stream, f.effectY) && Get(stream, f.borderX) && Get(stream, f.borderY) &&
              BaseReadCheckedCount(stream, slots, kColorSlotBytes)))
            return false;
        for (uint16_t s = 0; s < slots; ++s) {
            int32_t slot = 0;
            uint32_t a = 0, b = 0;
            uint8_t kind = 0;
            // The kind comes last here.
            if (!(Get(stream, slot) && GetRGBA(stream, a) && GetRGBA(stream, b) && Get(stream, kind)))
                return false;
            // Kept as a list in stream order. When it is applied the last entry for a slot wins.
            f.colors.emplace_back(slot, SUIColorRecord(kind, a, b));
        }
        if (!BaseReadCheckedCount(stream, slots, kImageSlotBytes))
            return false;
        for (uint16_t s = 0; s < slots; ++s) {
            int32_t slot = 0;
            uint32_t image = 0;
            if (!(Get(stream, slot) && Get(stream, image)))
                return false;
            f.images[slot] = image;
        }
        if (!BaseReadCheckedCount(stream, slots, kSoundSlotBytes))
            return false;
        for (uint16_t s = 0; s < slots; ++s) {
            uint16_t slot = 0;
            int32_t sound = 0;
            if (!(Get(stream, slot) && Get(stream, sound)))
                return false;
            // The slot indexes a 14-entry table.
            if (slot < SUITemplateFontOutput::kSoundSlots)
                f.sounds[slot] = sound;
        }
        // Must come before the record is moved on the next line, which may leave its name empty.
        // Instantiate finds font outputs by this name.
        fontOutputNames[id] = f.name;
        fontOutputs[id] = std::move(f);
    }
    return true;
}

bool CUITemplates::ReadGroups(CBaseStreamIn& stream)
{
    const int32_t language = CBaseSystemInfo::GetInstance().GetLanguageIndex();
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kGroupBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        std::string name;
        uint32_t windows = 0;
        if (!(Get(stream, id) && BaseReadCheckedString(stream, name) &&
              BaseReadCheckedCount(stream, windows, kTemplateBytes)))
            return false;
        // Groups of the same id add to each other.
        SUITemplateGroup& group = groups[id];
        for (uint32_t w = 0; w < windows; ++w) {
            auto window = std::make_unique<CUIWindowTemplate>();
            if (!ReadTemplate(stream, 1, *window))
                return false;
            group.windows.push_back(std::move(window));
        }
        uint32_t hotKeys = 0;
        if (!BaseReadCheckedCount(stream, hotKeys, kHotKeyBytes))
            return false;
        for (uint32_t k = 0; k < hotKeys; ++k) {
            SUITemplateHotKey entry;
            // The default key, then the keys for language indexes 1 and 2.
            int32_t keys[3] = {};
            if (!(Get(stream, entry.command) && Get(stream, entry.parameter) && Get(stream, keys[0]) &&
                  Get(stream, keys[1]) && Get(stream, keys[2])))
                return false;
            int32_t key = keys[0];
            // The language's own key is used only if there is one: with keys 65, -1, 66 language 2
            // gets 66, while language 1 falls back to 65.
            if ((language == 1 || language == 2) && keys[language] != -1)
                key = keys[language];
            // No key for this language. The entry is dropped only after it was read in full, so
            // the stream stands at the next one.
            if (key == -1)
                continue;
            entry.key = uint32_t(key);
            group.hotKeys.push_back(entry);
        }
    }
    return true;
}

// --- queries ---------------------------------------------------------------------------

int32_t CUITemplates::FindIdByName(const std::string& name) const
{
    // A linear search with an exact, case-sensitive comparison; constant names are not lowered
    // when read.
    for (const auto& [id, entry] : constants)
        if (entry.first == name)
            return int32_t(id);
    return -1;
}

SUIColorRecord CUITemplates::GetColor(uint32_t id) const
{
    auto it = colors.find(id);
    return it != colors.end() ? it->second : SUIColorRecord();
}

const SUITemplateImage* CUITemplates::FindImage(uint32_t id) const
{
    // Looks only at resolved images, so the answer is null until RegisterResources has run. The
    // pointer is good until the next Read or RegisterResources, which empty the table.
    auto it = resolvedImages.find(id);
    return it != resolvedImages.end() ? &it->second : nullptr;
}

uint32_t CUITemplates::GetWindowCount(uint32_t groupId) const
{
    auto it = groups.find(groupId);
    return it != groups.end() ? uint32_t(it->second.windows.size()) : 0;
}

uint8_t CUITemplates::GetMaxGroupLayer() const
{
    auto it = groups.find(kTopLayerGroup);
    if (it == groups.end())
        return 0;
    uint8_t layer = 0;
    // Only the group's top-level windows count; the layers of their children are not looked at.
    for (const auto& window : it->second.windows)
        layer = std::max(layer, window->layer);
    return layer;
}

// --- resources -------------------------------------------------------------------------

bool UIIsSafeDataFileName(const std::string& fileName)
{
    return FsStaysInsideFolder(fileName);
}

namespace {

bool Admit(const std::string& fileName)
{
    if (UIIsSafeDataFileName(fileName))
        return true;
    BaseLog("interface templates: file name \"" + fileName + "\" leaves the data folder, entry skipped");
    return false;
}

}  // namespace

// Works in order of dependency: fonts and textures are loaded before the font outputs that look
// them up, and images are resolved last. An entry that can't be used is skipped, and the result is
// true all the same.
bool CUITemplates::RegisterResources(CBaseProgress& progress, CUIDesktop& desktop, const std::string& folder)
{
    resolvedImages.clear();
    const size_t total = sounds.size() + textures.size() + fonts.size();
    // Each file is an equal share of the progress, 0.25 with four files. The test avoids dividing
    // by 0 for an empty set.
    const float step = total != 0 ? 1.0f / float(total) : 0.0f;

    for (const auto& [id, fileName] : sounds) {
        if (Admit(fileName))
            desktop.AddSound(int32_t(id), fileName);
        // Advances for skipped entries too, so the shares still add up to the whole.
        progress.Advance(step, true);
    }
    for (const auto& [id, font] : fonts) {
        if (Admit(font.fileName))
            desktop.LoadFont(font.name, folder + font.fileName);
        progress.Advance(step, true);
    }
    for (const auto& [id, texture] : textures) {
        if (Admit(texture.fileName))
            desktop.AddTexture(texture.name, texture.fileName);
        progress.Advance(step, true);
    }

    for (const auto& [id, record] : fontOutputs) {
        auto font = fonts.find(record.fontId);
        // Without its font no output is registered under the record's name, so templates that use
        // it are skipped by Instantiate.
        if (font == fonts.end() || desktop.FindFont(font->second.name) == nullptr)
            continue;
        CUIFontOutput* output = desktop.AddFontOutput(record.name, font->second.name);
        if (output == nullptr)
            continue;
        // styleSize keeps the size asked for, while SetSize picks the nearest face, whose size may
        // differ.
        output->styleSize = record.size;
        output->SetSize(record.size);
        output->lineSpacing = record.lineSpacing;
        output->horizontalAlignment = record.horizontalAlignment;
        output->verticalAlignment = record.verticalAlignment;
        for (const auto& [slot, colour] : record.colors)
            output->SetColor(slot, colour);
        for (const auto& [slot, imageId] : record.images) {
            // Goes from image id to texture record to loaded texture; where a link is missing the
            // slot is left as it was.
            auto image = images.find(imageId);
            if (image == images.end())
                continue;
            auto texture = textures.find(image->second.textureId);
            if (texture == textures.end())
                continue;
            if (CDspTexture* object = desktop.FindTexture(texture->second.name))
                output->images[slot] = SUIFontImage{object, image->second.rect};
        }
        if (record.effect != 0) {
            output->effect = record.effect;
            output->effectDx = record.effectX;
            output->effectDy = record.effectY;
            // The effect colour is colour slot 5, so the record's colours must have been set
            // above. If the slot was never set, GetColor supplies its default record.
            output->effectColor = output->GetColor(5);
        }
        output->borderSize = SUIPoint{record.borderX, record.borderY};
        // -1 marks a sound the record does not give; the output's own value stays.
        for (uint32_t s = 0; s < SUITemplateFontOutput::kSoundSlots; ++s)
            if (record.sounds[s] != -1)
                output->sounds[s] = record.sounds[s];
    }

    // Images whose texture was not loaded get no entry, so FindImage returns null for them.
    for (const auto& [id, image] : images) {
        auto texture = textures.find(image.textureId);
        if (texture == textures.end())
            continue;
        if (CDspTexture* object = desktop.FindTexture(texture->second.name))
            resolvedImages[id] = SUITemplateImage{object, image.rect};
    }
    return true;
}
