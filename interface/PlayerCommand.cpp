/*
 * Puts a fixed set of template buttons into states that match one mercenary. Instantiating the
 * template group hands the named controls back through the two bound callbacks into the slot
 * table, and the Show and Set methods then address them by slot alone. Nothing about the player is
 * kept, so ShowPlayer has to run again after a change in stance, weapon, fire mode or health. Both
 * Show methods also write the leave-level and roof pairs, so the two availability setters have to
 * be called after them.
 */
#include "interface/PlayerCommand.h"

#include "interface/Desktop.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

#include <iterator>

namespace Client::Interface {

namespace {

// A weapon of a class that fires (not a knife) in hand slot 0.
const Logic::Kv::SItemWeaponData* FiringWeapon(const Logic::Kv::CWorldCharacter& character)
{
    const Logic::Kv::SItemDefinition* held = character.GetInventory().GetSlotItemDescription(
        Logic::Kv::CWorldCharacterInventory::SLOT_WEAPON, 0);
    // The kind is tested before the weapon data is read, because that data has a meaning only for
    // weapons. An empty hand, another kind of item and a category 3 weapon all give null, so the
    // caller needs a single test.
    if (held == nullptr || held->kind != Logic::Kv::ITEM_KIND_WEAPON || held->data.weapon.category == 3)
        return nullptr;
    return &held->data.weapon;
}

}  // namespace

// The position of a name is its slot number, so the order has to match ESlot: "CMD_Guard" stands
// at index 5, the value of kGuard.
const char* const CPlayerCommand::kElementNames[kSlotCount] = {
    "CMD_LeaveLevel",     "CMD_LeaveLevelUnavailable", "CMD_ToggleRoof",     "CMD_ToggleRoofUnavailable",
    "CMD_Trade",          "CMD_Guard",                 "CMD_Halt",           "CMD_FireModeSingle",
    "CMD_FireModeBurst",  "CMD_StanceAiming",          "CMD_StanceStanding", "CMD_StanceDucked",
    "CMD_StanceProne"};

CPlayerCommand::CPlayerCommand(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE), CUITemplatesVisitor(&desktop), desktop(desktop), elements(kElementNames, kSlotCount)
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, 0);
}

CPlayerCommand::~CPlayerCommand() = default;

void CPlayerCommand::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CPlayerCommand::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

bool CPlayerCommand::CanTakeOrders(const Logic::Kv::CPlayer& player)
{
    const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
    return (player.GetStateFlags() & Logic::Kv::CPlayer::STATE_ALIVE) != 0 &&
           !character.HasFlag(Logic::Kv::CWorldCharacter::FLAG_DYING | Logic::Kv::CWorldCharacter::FLAG_DEAD);
}

void CPlayerCommand::ShowEmpty()
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        elements.SetEnabled(slot, false);
    for (uint32_t slot : {kLeaveLevel, kLeaveLevelUnavailable, kToggleRoof, kToggleRoofUnavailable})
        elements.SetEnabled(slot, true);
}

void CPlayerCommand::ShowPlayer(const Logic::Kv::CPlayerControl& control)
{
    const Logic::Kv::CPlayer& player = control.GetPlayer();
    const bool orders = CanTakeOrders(player);
    // A common state comes first and the lines below override single slots, so the order of these
    // steps matters.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        elements.SetVisible(slot, true);
        elements.SetEnabled(slot, orders);
    }
    // Leaving the level and toggling the roof do not depend on this mercenary, so both stay
    // enabled even when he can take no orders.
    elements.SetEnabled(kLeaveLevel, true);
    elements.SetEnabled(kToggleRoof, true);
    elements.SetHighlighted(kGuard, player.GetGuardWhenIdle());
    const int32_t stance = player.GetStance();
    elements.SetHighlighted(kStanceAiming, stance == Logic::Kv::CPlayer::STANCE_AIMING);
    elements.SetHighlighted(kStanceStanding, stance == Logic::Kv::CPlayer::STANCE_STANDING);
    elements.SetHighlighted(kStanceDucked, stance == Logic::Kv::CPlayer::STANCE_DUCKED);
    elements.SetHighlighted(kStanceProne, stance == Logic::Kv::CPlayer::STANCE_PRONE);
    // Both modes are switched off first, which leaves them off for an empty hand or a weapon that
    // does not fire.
    elements.SetEnabled(kFireModeSingle, false);
    elements.SetEnabled(kFireModeBurst, false);
    elements.SetHighlighted(kFireModeSingle, false);
    elements.SetHighlighted(kFireModeBurst, false);
    const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
    if (const Logic::Kv::SItemWeaponData* weapon = FiringWeapon(character)) {
        elements.SetEnabled(kFireModeSingle, true);
        elements.SetHighlighted(kFireModeSingle, character.GetFireMode() == 0);
        // A weapon with burst 3 in fire mode 1 enables both buttons and highlights the burst one;
        // with burst 0 only the single-shot button is enabled.
        if (weapon->burst > 0) {
            elements.SetEnabled(kFireModeBurst, true);
            elements.SetHighlighted(kFireModeBurst, character.GetFireMode() == 1);
        }
    }
}

void CPlayerCommand::SetLeaveLevelAvailable(bool available)
{
    // The two buttons of a pair get opposite states, so exactly one is enabled after the call.
    elements.SetEnabled(kLeaveLevel, available);
    elements.SetEnabled(kLeaveLevelUnavailable, !available);
}

void CPlayerCommand::SetRoofToggleAvailable(bool available)
{
    elements.SetEnabled(kToggleRoof, available);
    elements.SetEnabled(kToggleRoofUnavailable, !available);
}

}  // namespace Client::Interface
