// The item information panel: the small panel an item window shows while
// the pointer rests on a slot, with the item's picture, name, description,
// weight and the values that matter for its kind. The panel is a record of
// 28 named elements the owning window binds from its template group; it
// fades in while shown and lingers before it fades out once the owner asks
// it to close. Main thread only.
#pragma once

#include "ui/UINamedElements.h"

#include <cstdint>

namespace Logic::Kv {
class CItemDefinitionTable;
class CItemStack;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;

class CItemInfo {
public:
    // The template group the panel's elements come from.
    static constexpr uint32_t kGroup = 152;
    static constexpr uint32_t kSlotCount = 28;
    // A value slot (8, 10, ..., 26) is followed by its title.
    enum ESlot : uint32_t {
        kBackground = 0,
        kFrameLeft,
        kFrameRight,
        kPictureBackground,
        kPicture,
        kFrame,
        kName,
        kDesc,
        kRange,
        kRangeTitle,
        kRangeAlt,
        kRangeAltTitle,
        kWeight,
        kWeightTitle,
        kQuality,
        kQualityTitle,
        kAmmo,
        kAmmoTitle,
        kMagazine,
        kMagazineTitle,
        kBurst,
        kBurstTitle,
        kDamage,
        kDamageTitle,
        kAccuracy,
        kAccuracyTitle,
        kFireRate,
        kFireRateTitle
    };
    // The names in slot order.
    static const char* const kSlotNames[kSlotCount];
    // The level the fade climbs to while shown, and its rates per second.
    static constexpr float kTopLevel = 3.0f;
    static constexpr float kRiseRate = 4.0f;

    explicit CItemInfo(CDesktop* desktop);

    // Once per frame while the panel exists: closing counts the level down
    // and hides every element once it is spent; shown it climbs to the top
    // level. Every element takes the level clamped to [0, limit] as alpha.
    void Update(float dt, float limit);

    CDesktop* desktop;
    CUINamedElements elements;
    bool closing = true;
    float level = 0.0f;
};

// Fills and shows the panel for the stack. With atOnce the panel is fully
// opaque at once; otherwise it fades in through Update. A stack whose id
// names no definition leaves the panel as it was.
void ShowItemDetails(const Logic::Kv::CItemStack& stack, const Logic::Kv::CItemDefinitionTable& table,
                     CItemInfo& panel, bool atOnce);
// A value slot and its title together.
void SetValuePairVisible(CItemInfo& panel, uint32_t slot, bool visible);

}  // namespace Client::Interface
