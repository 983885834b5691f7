/*
 * Fills the item panel from a stack and its definition, and fades the panel in and out.
 * ShowItemDetails writes the texts and picture, makes everything visible, then hides the value
 * pairs that do not suit the kind of item and lets a branch per kind fill and show its own. It
 * also clears closing, after which repeated calls of Update raise the level; once closing is set,
 * Update lowers it and hides the elements when it runs out. The same few slots serve different
 * kinds under different titles, so a branch has to write the titles along with the values.
 */
#include "interface/ItemInfo.h"

#include "base/BaseFormat.h"
#include "interface/Desktop.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Client::Interface {

// The order is the slot numbering. From ID_Range on, a value is directly followed by its title,
// which SetValuePairVisible and the stepping by two in ShowItemDetails depend on; a new entry
// there must come as a pair.
const char* const CItemInfo::kSlotNames[kSlotCount] = {
    "ID_Background", "ID_FrameLeft",     "ID_FrameRight", "ID_Picture_Background", "ID_Picture",
    "ID_Frame",      "ID_Name",          "ID_Desc",       "ID_Range",              "ID_Range_Title",
    "ID_RangeAlt",   "ID_Range_TitleAlt", "ID_Weight",     "ID_Weight_Title",       "ID_Quality",
    "ID_Quality_Title", "ID_Ammo",       "ID_Ammo_Title", "ID_Magazine",           "ID_Magazine_Title",
    "ID_Burst",      "ID_Burst_Title",   "ID_Damage",     "ID_Damage_Title",       "ID_Accuracy",
    "ID_Accuracy_Title", "ID_FireRate",  "ID_FireRate_Title"};

namespace {

// Main texts: the value titles and the skill names of the requirement line.
constexpr uint32_t kTextAmmo = 837, kTextRange = 839, kTextPenetration = 840, kTextDamage = 841,
                   kTextFireRate = 842, kTextAccuracy = 843, kTextArmor = 844, kTextCamoNight = 845,
                   kTextCamoUrban = 846, kTextCamoWoods = 847, kTextCamoDesert = 848, kTextSilencing = 851,
                   kTextAttachmentAccuracy = 853, kTextQuality = 854, kTextCharges = 855, kTextEfficiency = 857,
                   kTextRequirement = 858, kTextFirstSkill = 739;
// Equipment texts: the description follows the name at this distance; the
// ammunition types start at the second base.
constexpr uint32_t kDescriptionOffset = 7001, kAmmunitionTypeBase = 14002;
constexpr int64_t kGramsPerKilogram = 1000;

// Usable-item categories: medikit, grenade, mine, defuse, explosive, opener,
// tool. Which ones count charges, and the skill each one asks for.
constexpr int32_t kCategoryCount = 7;
// Indexed by the tool's type, like kSkillOffset below; the type has to be checked against
// kCategoryCount first.
constexpr bool kCountsCharges[kCategoryCount] = {true, false, false, true, false, true, true};
// Added to kTextFirstSkill: a medikit reads text 739, a grenade 740, an opener 743.
constexpr uint32_t kSkillOffset[kCategoryCount] = {0, 1, 1, 1, 1, 4, 4};

// Converting a double that is NaN or outside the target's range to an integer is undefined in C++,
// so NaN becomes 0 and the rest is clamped before the cast. Both 32-bit limits are exact as
// doubles.
int32_t ClampToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return int32_t(value);
}

}  // namespace

CItemInfo::CItemInfo(CDesktop* desktop) : desktop(desktop), elements(kSlotNames, kSlotCount) {}

// Fading out costs dt per call and fading in gains kRiseRate times dt, so the two can run at
// different speeds. The level may step past either end; the clamp on the alpha absorbs that.
void CItemInfo::Update(float dt, float limit)
{
    if (closing) {
        if (level > 0.0f) {
            level -= dt;
            // Hiding happens on the call in which the level runs out; later calls skip this block
            // because the level is no longer above zero.
            if (level <= 0.0f)
                elements.SetAllVisible(false);
        }
    } else if (level < kTopLevel) {
        level += kRiseRate * dt;
    }
    // The limit caps the alpha without changing the level, so the panel can brighten again when
    // the limit rises. A negative limit is lifted to 0, since std::clamp needs its lower bound not
    // to exceed the upper.
    elements.SetAllAlpha(std::clamp(level, 0.0f, std::max(limit, 0.0f)));
}

void SetValuePairVisible(CItemInfo& panel, uint32_t slot, bool visible)
{
    panel.elements.SetVisible(slot, visible);
    panel.elements.SetVisible(slot + 1, visible);
}

void ShowItemDetails(const Logic::Kv::CItemStack& stack, const Logic::Kv::CItemDefinitionTable& table,
                     CItemInfo& panel, bool atOnce)
{
    using namespace Logic::Kv;
    const SItemDefinition* definition = FindItemDefinition(table, stack.id);
    // An unknown item or an empty stack leaves the panel as it was, including a fade in progress.
    if (definition == nullptr || stack.IsEmpty())
        return;
    const SItemDefinition& d = *definition;
    CUINamedElements& e = panel.elements;
    auto main = [&](uint32_t id) { return panel.desktop->GetText(CDesktop::kMainText, id); };
    auto equipment = [&](uint32_t id) { return panel.desktop->GetText(CDesktop::kEquipmentText, id); };

    // A whole stack of heavy pieces passes 32 bits.
    int64_t grams = d.weight;
    // Stackable kinds show the weight of the whole stack, others that of one piece: 50 rounds of
    // 12 grams read as 600 gr, 100 of them as 1.2 kilograms.
    if (IsStackableItemKind(d.kind))
        grams *= stack.count;
    if (grams < kGramsPerKilogram)
        e.SetNumberText(CItemInfo::kWeight, ClampToInt32(double(grams)), " gr");
    else
        e.SetFloatText(CItemInfo::kWeight, float(double(grams) / double(kGramsPerKilogram)), " kg");

    // Only the low 16 bits of the id select the texts. The sum for the description is made in 32
    // bits, so it does not wrap: id 12 has its name at 12 and its description at 7013.
    const uint32_t textId = uint16_t(d.id);
    e.SetText(CItemInfo::kName, equipment(textId));
    e.SetText(CItemInfo::kDesc, equipment(textId + kDescriptionOffset));

    panel.closing = false;
    // This must come before the pairs are hidden below, as it would bring them all back.
    e.SetAllVisible(true);
    // Without atOnce the level stays where it is, and Update carries on from there.
    if (atOnce) {
        panel.level = 1.0f;
        e.SetAllAlpha(1.0f);
    }

    const std::string picture = BaseFormat("ui_equipment_pictures_%d", d.pictureIndex);
    e.SetImage(CItemInfo::kPicture, panel.desktop->FindTexture(picture),
               SUIRect{d.pictureRect[0], d.pictureRect[1], d.pictureRect[2], d.pictureRect[3]});

    // Hidden for all kinds at first; the tool branch alone shows it again, for a skill
    // requirement.
    SetValuePairVisible(panel, CItemInfo::kRangeAlt, false);
    if (d.kind != ITEM_KIND_WEAPON) {
        SetValuePairVisible(panel, CItemInfo::kRange, false);
        // Starts behind the weight pair, which therefore stays visible for all kinds. Weapons skip
        // this block and keep their pairs from SetAllVisible.
        for (uint32_t slot = CItemInfo::kQuality; slot < CItemInfo::kSlotCount; slot += 2)
            SetValuePairVisible(panel, slot, false);
    }

    switch (d.kind) {
    case ITEM_KIND_WEAPON: {
        const SItemWeaponData& w = d.data.weapon;
        e.SetFloatText(CItemInfo::kRange, w.bestRange, " m");
        e.SetText(CItemInfo::kAmmo, equipment(kAmmunitionTypeBase + uint32_t(w.calibre)));
        e.SetNumberText(CItemInfo::kMagazine, w.clipSize, nullptr);
        e.SetNumberText(CItemInfo::kDamage, w.damage, nullptr);
        // A spread of 0 reads as 100 %, 9 as 80 % and 45 as 0 %.
        e.SetFloatText(CItemInfo::kAccuracy, (1.0f - w.spread / 45.0f) * 100.0f, " %");
        e.SetNumberText(CItemInfo::kFireRate, w.rpm, " RPM");
        if (w.burst < 1)
            e.SetNarrowText(CItemInfo::kBurst, "-");
        else
            e.SetNarrowText(CItemInfo::kBurst, BaseFormat("x %d", w.burst).c_str());
        // Both numbers are scaled to tenths: condition 85 with quality 100 gives 8.5 and 10.
        e.SetFloatCountText(CItemInfo::kQuality, float(stack.condition) / 10.0f, w.quality / 10);
        // Other kinds put their own titles on these slots, so they are set back here. The magazine
        // and burst titles are not touched by any branch and need no reset.
        e.SetText(CItemInfo::kQualityTitle, main(kTextQuality));
        e.SetText(CItemInfo::kAmmoTitle, main(kTextAmmo));
        e.SetText(CItemInfo::kRangeTitle, main(kTextRange));
        e.SetText(CItemInfo::kDamageTitle, main(kTextDamage));
        e.SetText(CItemInfo::kAccuracyTitle, main(kTextAccuracy));
        e.SetText(CItemInfo::kFireRateTitle, main(kTextFireRate));
        break;
    }
    case ITEM_KIND_AMMUNITION: {
        SetValuePairVisible(panel, CItemInfo::kAmmo, true);
        e.SetText(CItemInfo::kAmmoTitle, main(kTextPenetration));
        const float factor = d.data.ammunition.armorFactor;
        // The share is the inverse of the armor factor: 0.5 gives 200 % and 0.75 gives 133 % after
        // truncation. A factor of zero or below counts as 1, which also avoids dividing by zero.
        const double v = factor > 0.0f ? 1.0 / double(factor) : 1.0;
        // A factor near 0 gives a share past 32 bits: the nearest that fits.
        e.SetNumberText(CItemInfo::kAmmo, ClampToInt32(std::trunc(v * 100.0)), " %");
        break;
    }
    case ITEM_KIND_CLOTHING: {
        const SItemClothingData& c = d.data.clothing;
        e.SetNumberPairText(CItemInfo::kQuality, stack.condition / 10, 10, nullptr);
        // Protection shrinks with condition: armor 40 at condition 50 shows 20 beside the full 40.
        e.SetFloatCountText(CItemInfo::kAmmo, float(double(c.armor) * stack.condition / 100.0), c.armor);
        // The camouflage values borrow the range, damage, accuracy and fire rate slots, and the
        // titles below must keep the same pairing.
        e.SetNumberText(CItemInfo::kRange, c.camoWoods, " %");
        e.SetNumberText(CItemInfo::kDamage, c.camoDesert, " %");
        e.SetNumberText(CItemInfo::kAccuracy, c.camoNight, " %");
        e.SetNumberText(CItemInfo::kFireRate, c.camoUrban, " %");
        e.SetText(CItemInfo::kQualityTitle, main(kTextQuality));
        e.SetText(CItemInfo::kAmmoTitle, main(kTextArmor));
        e.SetText(CItemInfo::kRangeTitle, main(kTextCamoWoods));
        e.SetText(CItemInfo::kDamageTitle, main(kTextCamoDesert));
        e.SetText(CItemInfo::kAccuracyTitle, main(kTextCamoNight));
        e.SetText(CItemInfo::kFireRateTitle, main(kTextCamoUrban));
        for (uint32_t slot : {CItemInfo::kQuality, CItemInfo::kAmmo, CItemInfo::kRange, CItemInfo::kDamage,
                              CItemInfo::kAccuracy, CItemInfo::kFireRate})
            SetValuePairVisible(panel, slot, true);
        break;
    }
    case ITEM_KIND_ITEM: {
        const SItemToolData& t = d.data.item;
        SetValuePairVisible(panel, CItemInfo::kQuality, true);
        e.SetText(CItemInfo::kQualityTitle, main(kTextEfficiency));
        e.SetNumberText(CItemInfo::kQuality, t.efficiency, nullptr);
        SetValuePairVisible(panel, CItemInfo::kAmmo, true);
        // Guards both category tables, here and in the requirement line; a type outside 0 to 6
        // loses the ammunition pair but keeps its efficiency.
        const bool known = t.type >= 0 && t.type < kCategoryCount;
        if (!known) {
            SetValuePairVisible(panel, CItemInfo::kAmmo, false);
        } else if (kCountsCharges[t.type]) {
            e.SetText(CItemInfo::kAmmoTitle, main(kTextCharges));
            e.SetNumberPairText(CItemInfo::kAmmo, stack.charges, t.charges, nullptr);
        } else {
            e.SetText(CItemInfo::kAmmoTitle, main(kTextRange));
            // The stored range is in tenths of a metre: 25 reads as 2.5 m.
            e.SetFloatText(CItemInfo::kAmmo, t.range * 0.1f, " m");
        }
        // The skill table names the seven categories only.
        if (known && t.requirement >= 1) {
            SetValuePairVisible(panel, CItemInfo::kRangeAlt, true);
            e.SetText(CItemInfo::kRangeAltTitle, main(kTextRequirement));
            e.SetSlot10NumberText(t.requirement, u" " + main(kTextFirstSkill + kSkillOffset[t.type]));
        }
        break;
    }
    case ITEM_KIND_ATTACHMENT: {
        const SItemAttachmentData& a = d.data.attachment;
        SetValuePairVisible(panel, CItemInfo::kAmmo, true);
        // One pair serves both properties, and accuracy wins: an attachment that has both does not
        // show its silencing.
        if (a.accuracy < 1) {
            e.SetText(CItemInfo::kAmmoTitle, main(kTextSilencing));
            e.SetNumberText(CItemInfo::kAmmo, a.silencing, nullptr);
        } else {
            e.SetText(CItemInfo::kAmmoTitle, main(kTextAttachmentAccuracy));
            e.SetNumberText(CItemInfo::kAmmo, a.accuracy, nullptr);
        }
        break;
    }
    // Further kinds are left with name, description, picture and weight.
    default:
        break;
    }
}

}  // namespace Client::Interface
