/*
 * Works out a reply by testing cases in a fixed order: the character's faction, the level and
 * world, a rejection line from its definition, the follower case and last its npcType. NextText
 * and NextSpecialText supply the cycling lines from one counter per group. SelectReply is more
 * than a query: it moves those counters on and, when a quest matches, changes the character's
 * faction and the order its brain has.
 */
#include "interface/ReplyTextSelector.h"

#include "interface/Desktop.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/BrainRecords.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldQuestManager.h"

namespace Client::Interface {

namespace {

// The definition's "RejectAnswer" value; -1 for none.
constexpr int32_t kRejectAnswerValue = 21;
// The class of the people a quest may turn into followers.
constexpr int32_t kFollowerClass = 4;
// Who a follower becomes and the order its brain gets.
constexpr int32_t kFollowerFaction = 4;
constexpr int32_t kFollowRole = 3;
constexpr int32_t kFollowTarget = 1;

bool IsOwnOrFriendly(int32_t faction)
{
    return faction == 0 || faction == 1;
}

}  // namespace

CReplyTextSelector::CReplyTextSelector(CDesktop& desktop) : desktop(desktop) {}

// Each counter stays within 0 to 14: index 0 of the first bank gives texts 3033 to 3047 and then
// 3033 again. Indices 4 to 6 have the same base in both banks but count separately. An index out
// of range gives an empty text and moves no counter.
std::u16string CReplyTextSelector::NextText(uint32_t index, bool secondBank)
{
    if (index >= kIndexCount)
        return {};
    const uint32_t bank = secondBank ? 1 : 0;
    const uint32_t a = counters[bank][index];
    counters[bank][index] = (a + 1) % kVariants;
    return desktop.GetText(CDesktop::kCharText, kBaseIds[bank][index] + a);
}

std::u16string CReplyTextSelector::NextSpecialText(uint32_t index)
{
    if (index >= specialCounters.size())
        return {};
    const uint32_t a = specialCounters[index];
    specialCounters[index] = (a + 1) % kSpecialVariants;
    return desktop.GetText(CDesktop::kCharText, kSpecialIds[index] + a);
}

bool CReplyTextSelector::SelectReply(const Logic::Kv::CPlayer& addressed, Logic::Kv::CSystem& rules,
                                     std::u16string& output)
{
    Logic::Kv::CWorldCharacter& character = addressed.GetCharacter();
    const int32_t faction = character.GetFaction();
    // Faction 4, which the follower case below assigns, is not accepted here, so a character that
    // has joined gives no further answer while it keeps that faction.
    if (faction != 0 && faction != 1 && faction != 5)
        return false;
    const Logic::Kv::SCharacterTemplate& definition = character.GetTemplate();
    Logic::Kv::CSystemLevelInstance* level = rules.GetLevelInstance();
    Logic::Kv::CWorld* world = rules.GetWorld();
    if (level == nullptr || level->GetLevelSide() == nullptr || world == nullptr)
        return false;

    // Without a location near, only a trade list opens the character up.
    const CMatVector2 mapPoint = Logic::Kv::LevelToWorldMapPosition(addressed.GetPosition(), level->GetMapPlacement());
    const Logic::Kv::CWorldObjectLocation* nearest =
        world->GetWorldMap().GetLocations().FindNearestLocation(mapPoint, false);
    // A nearest location owned by faction 3 opens the character; one owned by faction 1 does so
    // only together with a trade list.
    const bool open = (nearest != nullptr && !IsOwnOrFriendly(nearest->GetOwner())) || !definition.tradeItems.empty();

    const int32_t reject = definition.values[kRejectAnswerValue];
    // A value of 4 gives text 3473. This comes before the follower case, so an open character with
    // a rejection line is not recruited here.
    if (open && reject != -1) {
        output = desktop.GetText(CDesktop::kCharText, uint32_t(int32_t(kRejectBase) + reject));
        return true;
    }

    // This reads the faction in the definition, not the current one tested above, which is 0, 1 or
    // 5 by now.
    if (definition.faction == kFollowerClass) {
        if (!world->GetQuestManager().AnyActiveQuestMatches(character.GetName())) {
            output = NextSpecialText(0);
            return true;
        }
        output = NextSpecialText(1);
        character.SetFaction(kFollowerFaction);
        Logic::Kv::CAIArmyController& army = rules.GetControls().GetArmy();
        // Without a control there is no brain to set up, but the new faction and the reply still
        // stand.
        if (Logic::Kv::CPlayerControlAI* control = army.FindControl(character.GetId())) {
            Logic::Kv::SBrainBehaviour order;
            order.role = kFollowRole;
            army.SetupBrain(order, *control, Logic::Kv::SBrainBehaviourTarget(kFollowTarget));
        }
        return true;
    }

    switch (definition.npcType) {
    case 0:
    case 2:
        output = NextText(open ? 0 : 2, false);
        break;
    case 1:
        output = NextText(7, false);
        break;
    case 3:
        output = NextText(7, true);
        break;
    case 4:
        output = NextText(open ? 0 : 5, false);
        break;
    default:
        break;
    }
    return true;
}

}  // namespace Client::Interface
