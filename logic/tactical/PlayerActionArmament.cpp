/*
 * Swaps the weapon a character shows, or puts it away, as one timed action. Begin decides whether
 * there is anything to do and queues a stance change for a launcher. Update then hides the old
 * weapon at once, switches the player's armament when the switch timer runs out, and finishes when
 * the action's duration is reached. The timer counts plain seconds, while the duration counts time
 * scaled by agility.
 */
#include "logic/tactical/PlayerActionArmament.h"

#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

namespace Logic::Kv {
namespace {

// An empty slot gives -1, the same value NotifyListener sends when the weapon is put away.
int32_t SlotItemId(const CWorldCharacter& character, int32_t slot)
{
    const SItemDefinition* item = character.GetInventory().GetSlotItemDescription(slot, 0);
    return item != nullptr ? int32_t(item->id) : -1;
}

}  // namespace

CPlayerActionChangeArmament::CPlayerActionChangeArmament(CCombat& combat, CPlayer& player, bool hide)
    : CPlayerAction(combat, player, 1.0f, TYPE), hide(hide)
{
}

int32_t CPlayerActionChangeArmament::Begin(CCharacterEventQueue& /*events*/)
{
    const int32_t held = player->GetWeaponCategory();
    if (!hide && held != CPlayer::WEAPON_CATEGORY_NONE) {
        // For a launcher, standing changes to aiming and prone to ducked; any other stance is left
        // alone.
        if (held == CPlayer::WEAPON_CATEGORY_LAUNCHER) {
            if (player->GetStance() == CPlayer::STANCE_STANDING)
                PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_AIMING));
            else if (player->GetStance() == CPlayer::STANCE_PRONE)
                PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_DUCKED));
        }
        return RESULT_RUNNING;
    }
    // With nothing to show and nothing shown, the action ends on its first tick without telling
    // the listeners.
    return player->GetArmament() == CPlayer::WEAPON_CATEGORY_NONE ? RESULT_DONE : RESULT_RUNNING;
}

int32_t CPlayerActionChangeArmament::Update(float dt, CCharacterEventQueue& /*events*/,
                                            const PlayerListenerList& listeners)
{
    if (!hideNotified) {
        hideNotified = true;
        for (CPlayerListener* listener : listeners) {
            if (listener != nullptr)
                listener->OnHideWeapon();
        }
    }
    switchTimer -= dt;
    if (switchTimer >= 0.0f)
        return RESULT_RUNNING;
    if (!notified) {
        // Set before the listeners are told, because NotifyListener reads the armament back from
        // the player.
        player->SetArmament(hide ? CPlayer::WEAPON_CATEGORY_NONE : player->GetWeaponCategory());
        player->GetCharacter().SetFireMode(0);
        NotifyListeners(listeners);
    }
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionChangeArmament::Reset()
{
    if (switchTimer < 0.0f) {
        // The weapon already changed hands: nothing to do again.
        elapsed = duration;
        // Skipping the base Reset keeps notified set, so the next Update neither switches nor
        // announces the weapon again.
        return;
    }
    hideNotified = false;
    switchTimer = SWITCH_SECONDS;
    CPlayerAction::Reset();
}

void CPlayerActionChangeArmament::NotifyListener(CPlayerListener& listener)
{
    if (hide) {
        listener.OnShowWeapon(CPlayer::WEAPON_CATEGORY_NONE, -1, -1, false);
        return;
    }
    const CWorldCharacter& character = player->GetCharacter();
    listener.OnShowWeapon(player->GetArmament(), SlotItemId(character, CWorldCharacterInventory::SLOT_WEAPON),
                          SlotItemId(character, CWorldCharacterInventory::SLOT_ATTACHMENT), false);
}

}  // namespace Logic::Kv
