/*
 * Shows one squad member's state in a bar: portrait, name, visibility and loudness, weapon,
 * ammunition and kit slots. While the constructor instantiates the template, the creation and
 * binding hooks pick widget classes by element name and keep pointers to them. Refresh then pushes
 * the character's state into those widgets, and RefreshItemSlots does the slots. Both remember
 * what they last showed, so names, tips and slot contents are made again only when an input or the
 * widget itself has changed. A template may leave elements out, so the kept pointers are tested
 * before use.
 */
#include "interface/PlayerQuickbar.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "display/DspTexture.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/InterfaceData.h"
#include "interface/InventorySlots.h"
#include "interface/PlayerCharacterStats.h"
#include "interface/SharedButtons.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <charconv>

namespace Client::Interface {

using Logic::Kv::CWorldCharacter;
using Logic::Kv::CWorldCharacterInventory;
using Logic::Kv::SItemDefinition;

namespace {

// The names here are compared exactly in the creation and binding hooks. An element under another
// name gets no special widget from them and falls through to a bar of the base class or a plain
// image button.
constexpr const char* kPortraitName = "PQUICK_Portrait";
constexpr const char* kToggleName = "PQUICK_Toggle";
// Position i here, in kInventorySlots, in itemSlots and in slotShown means the same slot, so the
// four have to be reordered together.
constexpr const char* kSlotNames[CPlayerQuickbar::kItemSlotCount] = {"PQUICK_Slot1", "PQUICK_Slot2", "PQUICK_Ammo"};
constexpr const char* kSelectionFontOutput = "Small";
// Tool-tips are formatted into this many UTF-16 units.
constexpr size_t kToolTipUnits = 512;
// The attribute a kit's user needs, by the kit's class.
constexpr int32_t kKitAttributes[] = {0, 1, 1, 1, 1, 4, 4};
// A weapon of this category gets the melee tip and leaves the magazine size unset.
constexpr int32_t kMeleeClass = 3;

// Fills the argument into the numbered help text and cuts the result at kToolTipUnits.
std::u16string FormatHelp(const CDesktop& desktop, int32_t help, const std::u16string& argument)
{
    std::u16string text = BaseFormat(std::u16string_view(desktop.GetText(CDesktop::kHelpText, uint32_t(help))),
                                     argument);
    if (text.size() > kToolTipUnits)
        text.resize(kToolTipUnits);
    return text;
}

// Whether the character's attribute for the kit's class reaches the kit's
// requirement; a class the table does not cover cannot be used.
bool IsKitAvailable(const CWorldCharacter& character, const SItemDefinition& kit)
{
    // The class is the index into the table: class 5 asks for attribute 4, while class 7 is past
    // the seven entries and is refused. The range test has to come before the lookup.
    const int32_t kitClass = kit.data.item.type;
    if (kitClass < 0 || kitClass >= int32_t(std::size(kKitAttributes)))
        return false;
    return character.GetAttribute(kKitAttributes[kitClass]) >= kit.data.item.requirement;
}

}  // namespace

// Indexed by kVisibility, kLoudness and the other element constants, so the order must follow
// theirs.
const std::array<const char*, CPlayerQuickbar::kElementCount> CPlayerQuickbar::kElementNames = {
    "PQUICK_Visibility", "PQUICK_Loudness", "PQUICK_Name", "PQUICK_Slot"};

// Moves a shown figure one step towards its target, by a tenth of the distance and by at least 1.
// From 0 towards 100 it gives 10, 19, 27; from 95 the tenth is cut to 0, so the step becomes 1 and
// gives 96. Without that minimum the figure would stop short of the target.
int32_t RollTowards(int32_t shown, int32_t target)
{
    if (shown == target)
        return shown;
    int32_t step = (target - shown) / 10;
    if (step == 0)
        step = target > shown ? 1 : -1;
    const int32_t next = shown + step;
    if ((step > 0 && next > target) || (step < 0 && next < target))
        return target;
    return next;
}

CPlayerQuickbar::CPlayerQuickbar(CDesktop& desktop, const SUIRect& rect, int32_t slotIndex, CCharacterPreview* preview)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      CPlayerBasicInfo(desktop),
      desktop(desktop),
      slotIndex(slotIndex),
      preview(preview),
      elements(kElementNames.data(), uint32_t(kElementNames.size()))
{
    // The hooks below set portraitButton, the slots and the bars during this call, so everything
    // that uses them has to come after it.
    CUITemplates* templates = desktop.GetTemplates();
    if (templates != nullptr)
        templates->Instantiate(kGroup, *this, this, 0);
    // Players see the bars counted from 1: index 0 shows 1.
    elements.SetNumberText(kSlotNumber, slotIndex + 1, nullptr);

    // Without the font output there is no selection frame, and ShowSelectionFrame then does
    // nothing.
    if (CUIFontOutput* output = desktop.GetFontOutput(kSelectionFontOutput)) {
        selectionFrame = new CUIWindowImageView(rect, output);
        selectionFrame->flags |= WF_PASSIVE;
        selectionFrame->layer = kSelectionLayer;
        selectionFrame->image = nullptr;
        if (templates != nullptr) {
            if (const SUITemplateImage* image = templates->FindImage(kSelectionImage)) {
                selectionFrame->image = image->texture;
                selectionFrame->imageRect = image->rect;
            }
            selectionFrame->imageColor = templates->GetColor(kSelectionColour);
        }
        AddChild(selectionFrame);
        SetVisible(selectionFrame, false);
    }

    if (portraitButton != nullptr) {
        // The bar's index travels as the button's parameter, as with the toggle and the item
        // slots, so that whoever handles the command can tell the bars apart.
        portraitButton->parameter = uint32_t(slotIndex);
        BringToFront(this, portraitButton);
    }
}

CPlayerQuickbar::~CPlayerQuickbar() = default;

void CPlayerQuickbar::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    // Each bound element is offered to both the status icons and the element table, which sort it
    // out by name.
    BindStatusIcon(name, element);
    elements.Bind(name, element);
}

void CPlayerQuickbar::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    if (name == kToggleName) {
        button->parameter = uint32_t(slotIndex);
        toggleButton = button;
    }
    if (CInterfaceData* data = desktop.GetInterfaceData())
        data->RegisterWindow(name, button);
}

// Chooses the widget class by name, the bar's own names first, then those CreateBar knows.
// CreateBar answers null for a name it does not make, which leads to the plain image button.
CUIWindowButtonElement* CPlayerQuickbar::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                           CUIFontOutput* fontOutput, uint32_t command)
{
    if (name == kPortraitName) {
        portraitButton = new CPortraitImageButton(fontOutput, &desktop, rect, command);
        portraitButton->style |= CUIWindowElement::kStyleStretchImage | CUIWindowElement::kStyleNoOverlay;
        return portraitButton;
    }
    for (uint32_t i = 0; i < kItemSlotCount; ++i) {
        if (name == kSlotNames[i]) {
            itemSlots[i] = new CPlayerInventorySlot(fontOutput, &desktop, kInventorySlots[i], rect, command, nullptr);
            return itemSlots[i];
        }
    }
    if (name == kElementNames[kVisibility] || name == kElementNames[kLoudness]) {
        auto* bar = new CBarButton(fontOutput, &desktop, rect, command);
        bar->limit = 100;
        // The bar stands full until the first Refresh gives it the character's figure.
        bar->SetValues(100, 100, 100);
        (name == kElementNames[kVisibility] ? visibilityBar : loudnessBar) = bar;
        return bar;
    }
    if (CUIWindowButtonElement* bar = CreateBar(name, rect, fontOutput, command))
        return bar;
    return new CUIWindowImageButton(rect, fontOutput, command);
}

void CPlayerQuickbar::ShowSelectionFrame(bool show)
{
    if (selectionFrame != nullptr)
        SetVisible(selectionFrame, show);
}

// With highlight set, the slot becomes the only highlighted one; without it nothing changes and
// the call just asks whether the slot is highlighted. A number out of range is refused before any
// flag is touched, so an earlier selection stays.
bool CPlayerQuickbar::SelectSlot(int32_t slot, bool highlight)
{
    if (slot < 0 || slot >= int32_t(kItemSlotCount))
        return false;
    if (highlight) {
        for (uint32_t i = 0; i < kItemSlotCount; ++i) {
            if (itemSlots[i] == nullptr)
                continue;
            if (int32_t(i) == slot)
                itemSlots[i]->flags |= kSlotHighlight;
            else
                itemSlots[i]->flags &= ~kSlotHighlight;
        }
    }
    return itemSlots[size_t(slot)] != nullptr && itemSlots[size_t(slot)]->HasFlag(kSlotHighlight);
}

// SelectSlot refuses numbers such as -1, so dropping the selection altogether goes through here.
void CPlayerQuickbar::ClearSlotSelection()
{
    for (CPlayerInventorySlot* slot : itemSlots) {
        if (slot != nullptr)
            slot->flags &= ~kSlotHighlight;
    }
}

void CPlayerQuickbar::RefreshItemSlots(const CWorldCharacter& character, bool reloading, bool clearingJam)
{
    const CWorldCharacterInventory& inventory = character.GetInventory();
    // Carried from the weapon's pass to the ammunition's, so the weapon must come first in
    // kInventorySlots. It stays -1 with no weapon or a melee one; a clip size of 30 makes the
    // ammunition slot's maximum 30.
    int16_t magazine = -1;
    for (uint32_t i = 0; i < kItemSlotCount; ++i) {
        CPlayerInventorySlot* slot = itemSlots[i];
        if (slot == nullptr)
            continue;
        SSlotShown& shown = slotShown[i];
        const int32_t s = kInventorySlots[i];
        const Logic::Kv::CItemStack& stack = inventory.GetEquipment(s);
        const SItemDefinition* definition =
            stack.IsEmpty() ? nullptr : inventory.GetSlotItemDescription(s, 0);
        slot->parameter = uint32_t(slotIndex);
        // Filled from the same things and not written over since.
        const auto unchanged = [&](int32_t help, uint32_t key) {
            return shown.valid && shown.definition == definition && shown.stack == stack && shown.help == help &&
                   shown.key == key && shown.width == slot->Width() && slot->definition == definition &&
                   slot->image == shown.image && BaseSameText(slot->toolTip, shown.toolTip);
        };
        // To be called after the slot is filled, since it copies the image and tip the slot ended
        // up with. Called earlier, it would record the old ones and the next comparison would
        // fail.
        const auto remember = [&](int32_t help, uint32_t key) {
            shown = SSlotShown{true, definition, stack, help, key, slot->Width(), slot->image, slot->toolTip};
        };
        if (definition == nullptr) {
            if (unchanged(-1, kUIKeyNone)) {
                // These three are not part of the comparison, so they are reset even when the rest
                // is unchanged.
                slot->shownStack.Clear();
                slot->shownMaximum = -1;
                slot->highlightImage = -1;
            } else {
                slot->Clear();
                remember(-1, kUIKeyNone);
            }
            continue;
        }
        int32_t help = -1;
        uint32_t command = 0;
        if (s == CWorldCharacterInventory::SLOT_WEAPON && definition->kind == Logic::Kv::ITEM_KIND_WEAPON) {
            if (definition->data.weapon.category == kMeleeClass) {
                slot->highlightImage = -1;
                help = kMeleeHelp;
            } else {
                magazine = int16_t(definition->data.weapon.clipSize);
                // Set ahead of the unchanged test, as are the ammunition's maximum and image, so
                // that a jam or reload shows at once although the stack is the same.
                slot->highlightImage = clearingJam ? kBusyImage : -1;
                help = kWeaponHelp;
            }
            command = kWeaponCommand;
        } else if (s == CWorldCharacterInventory::SLOT_AMMUNITION) {
            slot->shownMaximum = magazine;
            slot->highlightImage = reloading ? kBusyImage : -1;
            help = kAmmoHelp;
            command = kReloadCommand;
        }
        // Goes by the item, not the slot: a kit in any of the slots replaces the help and command
        // chosen above.
        if (definition->kind == Logic::Kv::ITEM_KIND_ITEM) {
            slot->available = IsKitAvailable(character, *definition);
            help = kKitHelp;
            command = kUseKitCommand;
        }
        const bool tip = portraitButton != nullptr && help >= 0;
        // Which key a command has depends on the windows shown now.
        const uint32_t key = tip ? GetRoot()->FindKeyForCommand(command) : kUIKeyNone;
        if (unchanged(tip ? help : -1, key))
            continue;
        slot->SetItemStack(stack, *definition);
        if (tip) {
            // Going through 16 bits keeps a negative id from being sign-extended: -2 asks for text
            // 65534.
            const std::u16string name = desktop.GetText(CDesktop::kEquipmentText, uint32_t(uint16_t(definition->id)));
            std::u16string text = FormatHelp(desktop, help, name);
            std::u16string keyName;
            if (key != kUIKeyNone && GetKeyName(key, keyName))
                text += keyName;
            // FormatHelp has cut the text already, but the key's name can take it over the limit
            // again: 510 units and a name of 6 come to 516 and are cut to 512.
            if (text.size() > kToolTipUnits)
                text.resize(kToolTipUnits);
            slot->toolTip = std::move(text);
        }
        remember(tip ? help : -1, key);
    }
}

void CPlayerQuickbar::ShowNumber(uint32_t element, int32_t n)
{
    CUIWindowElement* shown = elements.Element(element);
    if (shown == nullptr)
        return;
    // Compared with the text shown before anything is formatted.
    char digits[16];
    // Sixteen characters hold any int32_t, the longest being 11 with its sign. No terminator is
    // written, so the length comes from end.
    const auto [end, failed] = std::to_chars(digits, digits + sizeof(digits), n);
    if (failed == std::errc() && shown->text.size() == size_t(end - digits) &&
        std::equal(digits, end, shown->text.begin(), [](char a, char16_t b) { return char16_t(a) == b; }))
        return;
    elements.SetNumberText(element, n, nullptr);
}

void CPlayerQuickbar::Refresh(const CWorldCharacter& character, float visibility, float loudness, bool reloading,
                              bool clearingJam)
{
    // Dying and dead both disable the bar, but only death marks the portrait and stops its picture
    // from being renewed.
    const bool dead = character.HasFlag(CWorldCharacter::FLAG_DEAD);
    const bool down = dead || character.HasFlag(CWorldCharacter::FLAG_DYING);
    // The bar is walked only when its character goes down or gets up.
    const bool enabling = firstRefresh || down != shownDown;
    if (enabling)
        SetEnabled(!down, true);
    shownDown = down;

    const std::string& name = character.GetName();
    // Another character, or the first: its name is widened and the
    // portrait's tip made again; else the tip only when it was written over.
    const bool renamed = name != lastName || firstRefresh;
    if (renamed)
        wideName = BaseStringToWString(name);
    if (portraitButton != nullptr && (renamed || !BaseSameText(portraitButton->toolTip, tipText))) {
        portraitButton->toolTip = FormatHelp(desktop, kPortraitHelp, wideName);
        tipText = portraitButton->toolTip;
    }

    RefreshItemSlots(character, reloading, clearingJam);

    const int32_t targetVisibility = int32_t(visibility * 100.0f);
    // The fraction becomes a whole percentage, cut and not rounded: 0.756 gives 75. Loudness is
    // also held to the bar's range, so 1.3 gives 100.
    const int32_t targetLoudness = std::clamp(int32_t(loudness * 100.0f), 0, 100);
    shownVisibility = firstRefresh ? targetVisibility : RollTowards(shownVisibility, targetVisibility);
    shownLoudness = firstRefresh ? targetLoudness : RollTowards(shownLoudness, targetLoudness);
    // Cleared only here, because the enabling, the name and both figures above still ask for it.
    // The first refresh shows the figures at once; later ones roll, one step a call.
    firstRefresh = false;
    ShowNumber(kVisibility, shownVisibility);
    ShowNumber(kLoudness, shownLoudness);
    if (visibilityBar != nullptr)
        visibilityBar->SetValues(shownVisibility, 100, 100);
    if (loudnessBar != nullptr)
        loudnessBar->SetValues(shownLoudness, 100, 100);
    if (CUIWindowElement* shownName = elements.Element(kName);
        shownName != nullptr && !BaseSameText(shownName->text, wideName))
        shownName->text = wideName;

    CPlayerBasicInfo::Update(character);
    // Disabling the bar may have reached the icons too, so they are enabled again in the same
    // refresh and stay lit on a character who is down.
    for (CUIWindow* icon : statusIcons) {
        if (icon != nullptr && enabling)
            icon->SetEnabled(true, true);
    }

    if (portraitButton != nullptr) {
        if (!dead && preview != nullptr) {
            if (CDspTexture* texture = preview->GetTexture()) {
                portraitButton->image = texture;
                portraitButton->imageRect = {0, 0, int16_t(texture->GetWidth()), int16_t(texture->GetHeight())};
            }
        }
        portraitButton->marked = dead ? 1.0f : 0.0f;
    }

    // Whole points are compared, so a fall from 80.4 to 80.2 does not flash. A change of character
    // does not either: going from one with 90 to one with 60 is no wound.
    const int32_t health = RoundHalfUp(character.GetPoints(CWorldCharacter::POINTS_HEALTH));
    if (health < lastHealth && !renamed && portraitButton != nullptr)
        portraitButton->flash = kFlashSeconds;
    lastHealth = health;
    if (renamed)
        lastName = name;
}

}  // namespace Client::Interface
