// The interface template set ("interface.cui"): named constants, sounds,
// colours, fonts, textures, images, font outputs and groups of window
// templates with their hot keys, kept in id-keyed tables walked in
// ascending id order. The set registers its resources with the desktop and
// builds windows from a group through a visitor, which creates each element
// and hears its name. Main thread only.
#pragma once

#include "ui/UIColor.h"
#include "ui/UIDisplay.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBaseProgress;
class CBaseStreamIn;
class CDspTexture;
class CUIDesktop;
class CUIFontOutput;
class CUIWindow;
class CUIWindowButtonElement;
class CUIWindowElement;

// A window template's place in its parent: anchors 0 left or top, 1 centre,
// 2 right or bottom (x and y then measured inward).
struct SUITemplateLayout {
    uint8_t horizontalAnchor = 0;
    uint8_t verticalAnchor = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
};

// In signed 16-bit arithmetic; an unknown anchor gives 0.
SUIRect UITemplateAnchor(const SUITemplateLayout& layout, const SUIRect& parent);

// A texture and the rectangle of an image within it.
struct SUITemplateImage {
    CDspTexture* texture = nullptr;
    SUIRect rect;
};

struct SUITemplateText {
    int32_t id = -1;  // -1 none
    uint32_t context = 0;
};

class CUITemplatesVisitor {
public:
    explicit CUITemplatesVisitor(CUIDesktop* desktop) : desktop(desktop) {}
    virtual ~CUITemplatesVisitor() = default;

    // After the element is attached to its parent.
    virtual void OnElementBound(const std::string& name, CUIWindowElement* element);
    // After the button's sound overrides.
    virtual void OnButtonBound(const std::string& name, CUIWindowButtonElement* button);
    // Null skips the template and its children.
    virtual CUIWindowButtonElement* CreateTextButton(const std::string& name, const SUIRect& rect,
                                                     CUIFontOutput* fontOutput, uint32_t command,
                                                     const std::u16string& caption);
    virtual CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                                      CUIFontOutput* fontOutput, uint32_t command);
    virtual CUIWindowElement* CreateTextView(const std::string& name, const SUIRect& rect, CUIFontOutput* fontOutput,
                                             const std::u16string& caption);
    virtual CUIWindowElement* CreateImageView(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput);
    virtual CUIWindowElement* CreateFrame(const std::string& name, const SUIRect& rect, CUIFontOutput* fontOutput);

    CUIDesktop* desktop;
};

class CUIWindowTemplate {
public:
    static constexpr uint8_t kKindFrame = 0;
    static constexpr uint8_t kKindTextView = 1;
    static constexpr uint8_t kKindImageView = 2;
    static constexpr uint8_t kKindButton = 3;
    static constexpr uint8_t kKeepAlignment = 3;

    // The element and its subtree under the parent, or null when the
    // template was skipped (unknown or unregistered font output, or a
    // factory answering null).
    CUIWindowElement* Instantiate(CUITemplatesVisitor& visitor, const std::map<uint32_t, std::string>& names,
                                  const std::map<uint32_t, SUITemplateImage>& images, CUIWindow* parent,
                                  uint32_t layerBase) const;

    uint8_t layer = 0;
    uint32_t style = 0;
    uint32_t fontOutputId = 0;
    uint32_t imageId = 0xFFFFFFFFu;
    uint8_t kind = kKindFrame;
    uint8_t horizontalAlignment = kKeepAlignment;
    std::vector<std::pair<int16_t, int32_t>> soundOverrides;  // slot index, sound id
    std::string name;
    SUITemplateLayout layout;
    SUITemplateText caption;
    uint32_t command = 0;
    uint32_t parameter = 0;
    SUITemplateText toolTip;
    SUITemplateText alternateToolTip;
    std::vector<std::unique_ptr<CUIWindowTemplate>> children;
};

struct SUITemplateNamedFile {
    std::string name;
    std::string fileName;
};

struct SUITemplateFontOutput {
    static constexpr uint32_t kSoundSlots = 14;

    SUITemplateFontOutput() { std::fill(std::begin(sounds), std::end(sounds), -1); }

    std::string name;
    uint32_t fontId = 0;
    int16_t size = 0;
    int16_t lineSpacing = 0;
    uint8_t horizontalAlignment = 0;
    uint8_t verticalAlignment = 0;
    uint8_t effect = 0;
    int16_t effectX = 0, effectY = 0;
    int16_t borderX = 0, borderY = 0;
    std::vector<std::pair<int32_t, SUIColorRecord>> colors;  // in file order
    std::map<int32_t, uint32_t> images;                        // slot -> image id
    int32_t sounds[kSoundSlots];
};

struct SUITemplateImageRecord {
    uint32_t textureId = 0;
    SUIRect rect;
};

struct SUITemplateHotKey {
    uint32_t command = 0;
    uint32_t parameter = 0;
    uint32_t key = 0;
};

struct SUITemplateGroup {
    std::vector<std::unique_ptr<CUIWindowTemplate>> windows;
    std::vector<SUITemplateHotKey> hotKeys;
};

class CUITemplates {
public:
    // Deeper nesting of window templates refuses the set.
    static constexpr uint32_t kMaxNesting = 64;
    static constexpr uint32_t kTopLayerGroup = 54;

    CUITemplates() = default;
    // Reads the set from the path, an archive's or the disk's; a missing or
    // refused set goes the file system's fatal read-error path.
    explicit CUITemplates(const std::string& path);
    virtual ~CUITemplates();
    CUITemplates(const CUITemplates&) = delete;
    CUITemplates& operator=(const CUITemplates&) = delete;

    // The eight sections. On a refusal the stream hears of it (a file stream
    // reports it) and the tables are left empty.
    bool Read(CBaseStreamIn& stream);

    // The first id, in id order, of a named constant of exactly that name;
    // -1 for none.
    int32_t FindIdByName(const std::string& name) const;
    // Magenta, kind 0, for an unknown id.
    SUIColorRecord GetColor(uint32_t id) const;
    // Null for an image not resolved by RegisterResources.
    const SUITemplateImage* FindImage(uint32_t id) const;
    uint32_t GetWindowCount(uint32_t groupId) const;
    // The highest layer among the top-level templates of group 54; 0 without it.
    uint8_t GetMaxGroupLayer() const;

    // Sounds, fonts (folder + file name), textures, then font outputs and
    // the images resolved against the desktop's textures. A file name that
    // is absolute or climbs out with ".." is skipped with a log line.
    bool RegisterResources(CBaseProgress& progress, CUIDesktop& desktop, const std::string& folder);

    // False, the parent untouched, for an unknown group.
    bool Instantiate(uint32_t groupId, CUITemplatesVisitor& visitor, CUIWindow* parent, uint32_t layerBase) const;

    // The tables.
    std::map<uint32_t, std::pair<std::string, std::string>> constants;
    std::map<uint32_t, std::string> sounds;
    std::map<uint32_t, SUIColorRecord> colors;
    std::map<uint32_t, SUITemplateNamedFile> fonts;
    std::map<uint32_t, SUITemplateNamedFile> textures;
    std::map<uint32_t, SUITemplateImageRecord> images;
    std::map<uint32_t, SUITemplateFontOutput> fontOutputs;
    std::map<uint32_t, std::string> fontOutputNames;
    std::map<uint32_t, SUITemplateImage> resolvedImages;
    std::map<uint32_t, SUITemplateGroup> groups;

private:
    void Clear();
    bool ReadSections(CBaseStreamIn& stream);
    bool ReadFontOutputs(CBaseStreamIn& stream);
    bool ReadGroups(CBaseStreamIn& stream);
};

// A file name from the set that may be joined onto a data folder: neither
// absolute nor with a ".." component.
bool UIIsSafeDataFileName(const std::string& fileName);
