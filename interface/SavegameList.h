// The savegame list, a page of the options window: six savegames of the
// register at a time, to load or delete (load mode) or to save over, or a
// new savegame (save mode). It does no file work: loading, deleting and
// saving are asked of the options window and, through it, the desktop.
// Main thread only.
#pragma once

#include "interface/OptionsWindow.h"
#include "interface/ScrollButtons.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Logic::Kv {
class CSavegames;
struct SSavegameEntry;
}  // namespace Logic::Kv

namespace Client::Interface {

// One row of the list.
class COptionsLoadingItemWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 168;
    static constexpr uint32_t kLayer = 63;
    enum ESlot : uint32_t {
        kMouseOver = 0,
        kFrame,
        kSelection,
        kDate,
        kDay,
        kBalance,
        kIncome,
        kMercsHired,
        kMercsDead,
        kProgress,
        kType
    };
    static constexpr uint32_t kDateText = 37;
    static constexpr uint32_t kNewSavegameText = 41;
    static constexpr uint32_t kOrdinaryText = 33;
    static constexpr uint32_t kKeyOneText = 31;
    static constexpr uint32_t kOtherKeyText = 32;

    COptionsLoadingItemWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;

    void Fill(const Logic::Kv::SSavegameEntry& entry);
    void MakeNewSavegameItem();
    void SetSelected(bool selected);

    CUINamedElements elements;
    CUIWindowButtonElement* mouseOver = nullptr;
};

class COptionsLoadingWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 5;
    static constexpr int32_t kItems = 6;
    static constexpr int16_t kItemWidth = 344;
    static constexpr int16_t kItemHeight = 80;
    static constexpr int16_t kItemPitch = 84;
    // The slot value of the new-savegame item.
    static constexpr int32_t kNewSavegameSlot = 268435455;
    static constexpr int32_t kNoSlot = -1;
    static constexpr uint32_t kLoadButtonText = 43;
    static constexpr uint32_t kTitleText = 42;
    enum ESlot : uint32_t { kListFrame = 0, kButtonDelete, kButtonLoad, kTitle };
    enum EMode : uint8_t { kLoadMode = 0, kSaveMode };

    COptionsLoadingWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, EMode mode);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    EMode GetMode() const { return mode; }
    int32_t GetSelectedSlot() const { return selectedSlot; }
    int32_t GetPositionCount() const;
    const CScrollButtons& GetScroll() const { return scroll; }
    CDynamicDivisionButton* GetSlider() const { return slider; }
    COptionsLoadingItemWindow* GetItem(int32_t index) const { return items[size_t(index)]; }

    CUINamedElements elements;

private:
    // One row of the sequence: an entry, or the new-savegame item (null).
    struct SRow {
        const Logic::Kv::SSavegameEntry* entry;
    };
    std::vector<SRow> Sequence() const;
    Logic::Kv::CSavegames* Register() const;
    void Select(int32_t slot);
    void Refill();
    void FollowSlider();

    Game::Kv::CSystem* game;
    EMode mode;
    CScrollButtons scroll;
    CDynamicDivisionButton* slider = nullptr;
    std::array<COptionsLoadingItemWindow*, kItems> items{};
    int32_t selectedSlot = kNoSlot;
};

}  // namespace Client::Interface
