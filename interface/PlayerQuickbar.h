// The combat HUD's quick bar beside each squad portrait: the mercenary's
// number and name, the rendered portrait that flashes on a lost health
// point and turns grey on death, health and energy bars with the status
// icons, visibility and loudness as rolling figures and gauges, and the
// three item slots (two hand items and the ammunition) the player arms.
// The HUD creates six, shows the ones with a member and refreshes them
// every frame. Main thread only.
#pragma once

#include "interface/PlayerCharacter.h"
#include "logic/world/ItemStack.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <array>
#include <cstdint>
#include <string>

namespace Logic::Kv {
class CWorldCharacter;
struct SItemDefinition;
}

class CDspTexture;

class CUIWindowImageView;

namespace Client::Interface {

class CBarButton;
class CCharacterPreview;
class CDesktop;
class CPlayerInventorySlot;
class CPortraitImageButton;

class CPlayerQuickbar : public CUIWindow, public CUITemplatesVisitor, public CPlayerBasicInfo {
public:
    static constexpr uint32_t kGroup = 12;
    static constexpr uint32_t kItemSlotCount = 3;
    // Inventory slots the item slots show: both hands and the ammunition.
    static constexpr std::array<int32_t, kItemSlotCount> kInventorySlots = {0, 1, 8};
    static constexpr uint32_t kSelectionImage = 73;
    static constexpr uint32_t kSelectionColour = 16;
    static constexpr uint8_t kSelectionLayer = 15;
    static constexpr int32_t kBusyImage = 460;
    static constexpr float kFlashSeconds = 2.1f;
    // Help texts: the portrait's tool-tip, and the item slots' by use.
    static constexpr int32_t kPortraitHelp = 9;
    static constexpr int32_t kKitHelp = 14, kAmmoHelp = 15, kWeaponHelp = 16, kMeleeHelp = 17;
    // Commands the item slots' tool-tips name the keys of.
    static constexpr uint32_t kUseKitCommand = 131, kReloadCommand = 127, kWeaponCommand = 132;
    static constexpr uint32_t kSlotHighlight = 0x100;
    enum EElement : uint32_t { kVisibility, kLoudness, kName, kSlotNumber, kElementCount };
    static const std::array<const char*, kElementCount> kElementNames;

    // Instantiates group 12 over the rectangle. The preview is the HUD's and
    // outlives the quick bar.
    CPlayerQuickbar(CDesktop& desktop, const SUIRect& rect, int32_t slotIndex, CCharacterPreview* preview);
    ~CPlayerQuickbar() override;

    // Every frame while the slot has a member; visibility and loudness in 0..1.
    void Refresh(const Logic::Kv::CWorldCharacter& character, float visibility, float loudness, bool reloading,
                 bool clearingJam);
    // With highlight, item slot i is highlighted and the other two are not;
    // answers whether slot i is highlighted now.
    bool SelectSlot(int32_t slot, bool highlight);
    void ClearSlotSelection();
    // The HUD shows the frame for the selected member.
    void ShowSelectionFrame(bool show);

    int32_t GetSlotIndex() const { return slotIndex; }
    int32_t GetCharacterId() const { return characterId; }
    void SetCharacterId(int32_t id) { characterId = id; }

    int32_t GetShownVisibility() const { return shownVisibility; }
    int32_t GetShownLoudness() const { return shownLoudness; }
    int32_t GetLastHealth() const { return lastHealth; }
    CUIWindowImageView* GetSelectionFrame() const { return selectionFrame; }
    CUIWindowButtonElement* GetToggleButton() const { return toggleButton; }
    CPortraitImageButton* GetPortraitButton() const { return portraitButton; }
    CPlayerInventorySlot* GetItemSlot(uint32_t i) const { return i < kItemSlotCount ? itemSlots[i] : nullptr; }
    CBarButton* GetVisibilityBar() const { return visibilityBar; }
    CBarButton* GetLoudnessBar() const { return loudnessBar; }
    CUIWindowElement* Element(uint32_t slot) const { return elements.Element(slot); }

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;

private:
    void RefreshItemSlots(const Logic::Kv::CWorldCharacter& character, bool reloading, bool clearingJam);
    // Sets the element's text to the number unless it shows it already.
    void ShowNumber(uint32_t element, int32_t n);

    // What an item slot was last filled from; the slot is filled again only
    // when one of these changed or its texts were written over.
    struct SSlotShown {
        bool valid = false;
        const Logic::Kv::SItemDefinition* definition = nullptr;
        Logic::Kv::CItemStack stack;
        int32_t help = -1;
        uint32_t key = 0;
        int16_t width = 0;
        CDspTexture* image = nullptr;
        std::u16string toolTip;
    };

    CDesktop& desktop;
    int32_t slotIndex;
    CCharacterPreview* preview;
    int32_t lastHealth = -1;
    std::string lastName;
    int32_t characterId = -1;
    std::array<SSlotShown, kItemSlotCount> slotShown;
    // The portrait's tool-tip as last made, and the last name widened.
    std::u16string tipText;
    std::u16string wideName;
    CUINamedElements elements;
    CBarButton* loudnessBar = nullptr;
    CBarButton* visibilityBar = nullptr;
    CUIWindowImageView* selectionFrame = nullptr;
    CUIWindowButtonElement* toggleButton = nullptr;
    CPortraitImageButton* portraitButton = nullptr;
    std::array<CPlayerInventorySlot*, kItemSlotCount> itemSlots{};
    // The first refresh shows the figures at once; later ones roll.
    bool firstRefresh = true;
    // Whether the bar was last disabled for its character being down.
    bool shownDown = false;
    int32_t shownVisibility = 0;
    int32_t shownLoudness = 0;
};

// One step of a rolling figure towards its target: a tenth of the distance
// (integer division), at least 1, never past the target.
int32_t RollTowards(int32_t shown, int32_t target);

}  // namespace Client::Interface
