#include "logic/tactical/PlayerActionWeapon.h"

#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

#include <algorithm>
#include <memory>

namespace Logic::Kv {
namespace {

void Post(CCharacterEventQueue& events, const CPlayer& player, int32_t id)
{
    events.PostEvent(std::make_unique<CPlayerEvent>(id, player.GetGroundPosition(), CPlayerEvent::DEFAULT_DELAY));
}

}  // namespace

// --- Reload -----------------------------------------------------------------

CPlayerActionReload::CPlayerActionReload(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, DURATION, TYPE)
{
}

int32_t CPlayerActionReload::Begin(CCharacterEventQueue& events)
{
    CWorldCharacter& character = player->GetCharacter();
    CWorldCharacterInventory& inventory = character.GetInventory();
    const SItemWeaponData* weapon = inventory.GetWeaponData();
    if (weapon == nullptr || weapon->clipSize <= 0)
        return RESULT_FAILED;
    inventory.ValidateAmmoSlot();
    if (inventory.CountAmmoForWeapon() > 0)
        return RESULT_RUNNING;
    if (character.GetFaction() != FACTION_MERCENARIES) {
        // Characters of the other sides never run dry.
        const SItemDefinition* ammunition = FindAmmunitionByCalibre(combat->GetItemTable(), weapon->calibre);
        if (ammunition != nullptr) {
            const int32_t box = std::max(1, ammunition->data.ammunition.boxSize);
            if (inventory.AddStackToBackpack(ammunition->id, int16_t(std::min(box, 32767)), 0, 0) >= 0)
                return RESULT_RUNNING;
        }
    }
    Post(events, *player, EVENT_NO_AMMUNITION);
    return RESULT_FAILED;
}

int32_t CPlayerActionReload::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                    const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;
    return player->GetCharacter().GetInventory().AutoReload() ? RESULT_DONE : RESULT_FAILED;
}

void CPlayerActionReload::NotifyListener(CPlayerListener& listener)
{
    listener.OnReload();
}

// --- Jamming ----------------------------------------------------------------

CPlayerActionJamming::CPlayerActionJamming(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, DURATION, TYPE)
{
}

int32_t CPlayerActionJamming::Begin(CCharacterEventQueue& events)
{
    Post(events, *player, EVENT_JAMMED);
    return RESULT_RUNNING;
}

int32_t CPlayerActionJamming::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                     const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionJamming::NotifyListener(CPlayerListener& listener)
{
    listener.OnWeaponJammed();
}

}  // namespace Logic::Kv
