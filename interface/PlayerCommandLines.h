// Plan mode's command lines along the bottom of the combat HUD: one line per
// squad member with its portrait, name and the icons of its running and
// queued commands, and the buttons that cancel them. Dragging an icon of
// one mercenary onto an icon of another links the two commands into a
// shared group of the rules, so that they start together; dropping it on
// an icon of the same mercenary unlinks. Linked icons are tinted in their
// group's colour and stand in one column across the lines. Also the icon
// atlas and tool-tip table of commands, which the command stack shares.
// Main thread only.
#pragma once

#include "ui/UIDesktop.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"
#include "ui/UIWindowElements.h"

#include "logic/tactical/PlayerCommand.h"

#include <array>
#include <cstdint>
#include <string>

class CDspTexture;
class CUIWindowImageView;

namespace Logic::Kv {
class CPlayerControl;
class CSharedCommands;
struct CPlayerSquad;
}  // namespace Logic::Kv

namespace Client::Interface {

class CCharacterPreview;
class CDesktop;
class CPlayerCommandLine;
class CPlayerCommandLines;

// The command icons' atlas: cells of 48 x 48 pixels, each icon the inset
// 32 x 32 square.
inline constexpr const char* kCommandIconTexture = "ui_ingame_actions";
inline constexpr int16_t kCommandIconCell = 48;
inline constexpr int16_t kCommandIconInset = 8;
inline constexpr int16_t kCommandIconSize = 32;

// The atlas cell (column, row) of a command's icon.
SUIPoint GetCommandIconCell(const Logic::Kv::CPlayerCommand& command);
// The icon's rectangle in the atlas.
SUIRect GetCommandIcon(const Logic::Kv::CPlayerCommand& command);
// The help text of the command's tool tip; -1 for none.
int32_t GetCommandToolTip(const Logic::Kv::CPlayerCommand& command);
// Whether the next command counts on the previous one's icon: a repeated
// attack on the same target, by shot on the same part or in melee.
bool CommandsMerge(const Logic::Kv::CPlayerCommand& previous, const Logic::Kv::CPlayerCommand& next);

// The byte-wise blend of the interface's pulses, for colours in 0xAARRGGBB.
uint32_t CommandPulseColour(uint32_t base, float time);
// The colour, 0xAARRGGBB, with its alpha byte replaced by the given one.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha);

class CPlayerCommandLineElement : public CUIWindowButtonElement {
public:
    static constexpr uint32_t kFirstCommand = 403;
    static constexpr uint32_t kPressedImage = 167;
    static constexpr uint32_t kCurrentColour = 16, kOtherColour = 17;
    static constexpr uint32_t kDisabledColour = 0x8C282828u;

    CPlayerCommandLineElement(CDesktop& desktop, const SUIRect& rect, uint32_t lineIndex, uint32_t index,
                              uint8_t baseLayer);

    void Draw(CUIDisplay& display) override;

    // Count 1, the icon and the tool tip of the command.
    void SetCommand(const Logic::Kv::CPlayerCommand& command);
    // The colour the icon is drawn in now.
    uint32_t IconColour() const;

    CDesktop& desktop;
    uint32_t colour = 0xFFFFFFFFu;
    bool currentLine = false;
    bool beingDragged = false;
    int32_t count = 1;
    SUIColorRecord linkColour{0, 0, 0};
    bool linked = false;
    CDspTexture* iconTexture = nullptr;
    // What the icon stands for (the first of the merged commands).
    Logic::Kv::CPlayerCommand shown;

protected:
    EInputPass InputPass() const override;
};

class CPlayerCommandLineDragDropItem : public CUIDragDropItem {
public:
    CPlayerCommandLineDragDropItem(CDesktop& desktop, CUIFontOutput* fontOutput);
    void Draw(CUIDisplay& display) override;

    CDesktop& desktop;
    CUIFontOutput* fontOutput;
    CDspTexture* icon = nullptr;
    SUIRect iconRect{0, 0, 0, 0};
    uint32_t colour = 0xFFFFFFFFu;
    int32_t characterId = -1;
    int32_t commandNumber = -1;
};

class CPlayerCommandLineDragDropContainer : public CUIDragDropContainer {
public:
    static constexpr uint32_t kDoneCommand = 415;

    CPlayerCommandLineDragDropContainer(CDesktop& desktop, CPlayerCommandLineElement& element,
                                        CPlayerCommandLine& line);

    bool CanAccept(CUIDragDropItem* /*item*/) override { return true; }
    bool Drop(CUIDragDropItem* item, CUIDragDropContainer* source) override;
    bool CanDrag() override { return characterId != -1 && commandNumber != -1; }
    CUIDragDropItem* CreateItem() override;
    bool BeginDrag(CUIDragDropItem* item) override;
    void OnDragEnded() override { element.beingDragged = false; }
    void OnDropped() override { element.beingDragged = false; }

    uint32_t doneCommand = kDoneCommand;
    CPlayerCommandLineElement& element;
    CPlayerCommandLine& line;
    int32_t characterId = -1;
    int32_t commandNumber = -1;
};

class CPlayerCommandLine : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 54;
    static constexpr uint32_t kElements = 8;
    static constexpr uint32_t kMarkerImage = 175;
    static constexpr uint32_t kMarkerColour = 16;
    static constexpr uint32_t kLinkColour = 21;
    // The rules' shared groups the lines have colours and columns for.
    static constexpr int32_t kLinkGroups = 3;
    static constexpr int32_t kPortraitHelp = 9;
    static constexpr int16_t kIconLeft = 74, kIconPitch = 36;
    enum EElement : uint32_t { kName, kCancel, kRemoveAll, kElementCount };
    static const std::array<const char*, kElementCount> kElementNames;

    CPlayerCommandLine(CDesktop& desktop, CPlayerCommandLines& lines, const SUIRect& rect, uint32_t index,
                       CCharacterPreview* preview);
    ~CPlayerCommandLine() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;

    void SetCurrent(bool current);
    void Clear();
    void Rebuild(const Logic::Kv::CPlayerControl& control);
    void UpdateLinks(int32_t characterId, const Logic::Kv::CSharedCommands* shared);
    void Layout(int32_t linkColumn);

    CPlayerCommandLines& GetLines() const { return lines; }
    uint32_t GetIndex() const { return index; }
    int32_t GetLinkedIndex() const { return linkedIndex; }
    int32_t GetLinkGroup() const { return linkGroup; }
    bool IsCurrent() const { return current; }
    CPlayerCommandLineElement* GetElement(uint32_t j) const { return j < kElements ? commandElements[j] : nullptr; }
    CPlayerCommandLineDragDropContainer* GetContainer(uint32_t j) const
    {
        return j < kElements ? containers[j].get() : nullptr;
    }
    CUIWindowImageView* GetMarker() const { return marker; }
    CUIWindowButtonElement* GetPortraitButton() const { return portraitButton; }

    CDesktop& desktop;
    CUINamedElements elements;

private:
    CPlayerCommandLines& lines;
    uint32_t index;
    CCharacterPreview* preview;
    int32_t linkedIndex = -1;
    int32_t linkGroup = -1;
    bool current = false;
    std::array<CPlayerCommandLineElement*, kElements> commandElements{};
    std::array<std::unique_ptr<CPlayerCommandLineDragDropContainer>, kElements> containers;
    CUIWindowImageView* marker = nullptr;
    CUIWindowButtonElement* portraitButton = nullptr;
};

class CPlayerCommandLines : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 142;
    static constexpr uint32_t kLines = 6;
    static constexpr int16_t kLineTop = 24, kLinePitch = 36, kLineWidth = 680, kLineHeight = 36;
    enum EElement : uint32_t { kSquad, kRemoveAll, kBackground, kElementCount };
    static const std::array<const char*, kElementCount> kElementNames;

    CPlayerCommandLines(CDesktop& desktop, const SUIRect& rect, Logic::Kv::CSharedCommands* shared,
                        const std::array<CCharacterPreview*, kLines>& previews);
    ~CPlayerCommandLines() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    void Update(bool commandsChanged, const Logic::Kv::CPlayerSquad* squad,
                const Logic::Kv::CPlayerControl* current);
    using CUIWindow::Update;

    // The groups live in the rules, which may come after the HUD.
    void SetSharedCommands(Logic::Kv::CSharedCommands* value) { shared = value; }
    Logic::Kv::CSharedCommands* GetSharedCommands() const { return shared; }
    CPlayerCommandLine* GetLine(uint32_t i) const { return i < kLines ? lines[i] : nullptr; }
    // The element layer: one above the highest of the line group's.
    uint8_t GetElementLayer() const { return elementLayer; }

    CDesktop& desktop;
    CUINamedElements elements;

private:
    Logic::Kv::CSharedCommands* shared;
    std::array<CPlayerCommandLine*, kLines> lines{};
    const Logic::Kv::CPlayerSquad* shownSquad = nullptr;
    bool squadShown = false;
    uint8_t elementLayer = 1;
};

}  // namespace Client::Interface
