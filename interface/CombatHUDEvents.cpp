// The combat HUD's event feed: what happened to the squads' mercenaries
// this frame becomes event-log lines, and the interactions their actions
// started open the conversation, militia, trade, looting and exchange
// windows or make the addressed character answer.
#include "interface/CombatHUD.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "game/Combat.h"
#include "game/KvSystem.h"
#include "game/Player.h"
#include "interface/DialogWindow.h"
#include "interface/EventLog.h"
#include "interface/ItemWindows.h"
#include "interface/ReplyTextSelector.h"
#include "interface/StrategicMap.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTrader.h"

#include <algorithm>
#include <iterator>

namespace Client::Interface {

namespace {

// Character event kinds the feed reacts to.
constexpr int32_t kAddressKind = 44, kOpenItemKind = 19, kReachKind = 20;
// The character flags: dying and dead; someone to recruit; militia.
constexpr uint32_t kDownFlags = Logic::Kv::CWorldCharacter::FLAG_DYING | Logic::Kv::CWorldCharacter::FLAG_DEAD;
constexpr uint32_t kRecruitFlag = 0x100, kMilitiaFlag = 0x200;
// Inside a location of this function nobody offers a window, they answer.
constexpr int32_t kQuietFunction = Logic::Kv::LOCATION_FUNCTION_BARRACKS;
// The class of the people a quest may turn into followers.
constexpr int32_t kFollowerClass = 4;
// What an opened container becomes.
constexpr int32_t kOpenedState = 4;

// Pairs an event kind from a character's queue with the log type that EventLogType returns for it.
struct SKindType {
    int32_t kind;
    int32_t type;
};
// A kind that is missing here gets no log line. The three reaction kinds 44, 19 and 20 are not in
// the table, so they open windows or speech without being logged.
constexpr SKindType kLogTypes[] = {{13, 0},  {8, 1},   {16, 3},  {17, 3},  {1, 6},   {4, 7},  {6, 8},
                                   {21, 10}, {48, 12}, {47, 13}, {46, 14}, {49, 15}, {50, 16}, {51, 17}};

// Address drops a character of another side before it looks at quests, windows or speech, so such
// a character doesn't even answer.
bool Addressable(int32_t side)
{
    return side == 0 || side == 1 || side == 5;
}

}  // namespace

// Searches the table from the front and gives -1 for a kind without a line. Type 0 is a real type,
// so a caller has to test for >= 0 and not for non-zero: kind 13 gives 0, kind 21 gives 10, kind
// 44 gives -1.
int32_t CCombatHUD::EventLogType(int32_t kind)
{
    const SKindType* found =
        std::find_if(std::begin(kLogTypes), std::end(kLogTypes), [kind](const SKindType& e) { return e.kind == kind; });
    return found != std::end(kLogTypes) ? found->type : -1;
}

int32_t CCombatHUD::GetEventImage(int32_t type)
{
    // The same pictures as the strategic map's messages.
    return CStrategicMapWindow::EventImage(type);
}

// Takes the log type, not the event kind. A type that isn't listed falls into category 1, for
// example 3, 12 or 17, so a new type lands there unless it is added above.
int32_t CCombatHUD::EventCategory(int32_t type)
{
    switch (type) {
    case 0: case 1: case 2: case 5: case 6: case 7: case 8: case 11: case 16: case 18:
        return 2;
    case 4: case 10: case 15: case 20: case 21:
        return 0;
    default:
        return 1;
    }
}

// Name and value are both passed to every format, whether or not the text uses them. The result is
// cut to kEventUnits - 1 UTF-16 units, the same limit the edge markers use for their tool tips.
std::u16string CCombatHUD::FormatEvent(std::u16string_view format, const std::u16string& name, int32_t value)
{
    std::u16string line = BaseFormat(format, name, value);
    if (line.size() > kEventUnits - 1)
        line.resize(kEventUnits - 1);
    return line;
}

// The type alone picks the text, the picture and the category. Texts lie in a row from kEventText
// on, so type 3 reads the text kEventText + 3, and the order of those texts must follow the type
// numbers.
void CCombatHUD::PostEvent(int32_t type, const std::u16string& name, int32_t value)
{
    const std::u16string format = desktop.GetText(CDesktop::kMainText, uint32_t(int32_t(kEventText) + type));
    eventLog->AddEntry(uint32_t(GetEventImage(type)), FormatEvent(format, name, value), EventCategory(type));
}

// Runs in two passes: first the queued events of each squad member, then the notifications that
// belong to no character. Without a game neither pass runs; without the rules only the
// notifications are posted.
void CCombatHUD::FeedEvents()
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    Game::Kv::CCombat* presentation = game != nullptr ? game->GetCombat() : nullptr;
    // The rules know the squads and the presentation holds the event queues, so the first pass
    // needs both.
    if (rules != nullptr && presentation != nullptr) {
        Logic::Kv::CPlayerSquadManager& squads = rules->GetControls().GetSquadManager();
        for (size_t s = 0; s < squads.GetSquadCount(); ++s) {
            Logic::Kv::CPlayerSquad* squad = squads.GetSquadByIndex(s);
            if (squad == nullptr)
                continue;
            // The members as the frame found them.
            const std::vector<Logic::Kv::CPlayerControl*> members(squad->members.begin(), squad->members.end());
            // Walks the copy, because a reaction in FeedEvent may change the squad while the loop
            // is still running.
            for (Logic::Kv::CPlayerControl* control : members) {
                Logic::Kv::CWorldCharacter& member = control->GetPlayer().GetCharacter();
                // The logic member and its presentation are matched by character id; a member with
                // no presentation has no queue to read.
                Game::Kv::CPlayer* player = presentation->FindCharacter(member.GetId());
                if (player == nullptr)
                    continue;
                // The presentation owns the queue and empties it; what a
                // reaction adds to it is read too.
                const std::vector<Logic::Kv::CPlayerEvent>& events = player->GetEventQueue();
                // Goes by index and asks for the size on each turn. An appended event can move the
                // vector's storage, which would break iterators, and the id and value are handed
                // to FeedEvent as copies for the same reason.
                for (size_t i = 0; i < events.size(); ++i)
                    FeedEvent(member, events[i].id, events[i].valueA);
            }
        }
    }
    if (presentation != nullptr) {
        // Notifications already are log types, so they go straight to PostEvent without the kind
        // table, with an empty name and the value 0.
        std::vector<int32_t>& notices = presentation->GetNotifications();
        for (int32_t notice : notices)
            PostEvent(notice, std::u16string(), 0);
        // Emptied here so that a notification is posted once and not again on the next frame.
        notices.clear();
    }
}

// Logs the event first, then reacts to it, so the line appears even when no level is loaded. It
// uses game unchecked: FeedEvents gets here only after it has found the game and its rules.
void CCombatHUD::FeedEvent(Logic::Kv::CWorldCharacter& member, int32_t kind, int32_t value)
{
    if (const int32_t type = EventLogType(kind); type >= 0)
        PostEvent(type, BaseStringToWString(member.GetName()), value);

    Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
    Logic::Kv::CSystemLevelInstance* level = rules->GetLevelInstance();
    // Address relies on this test, as it uses the level without checking it again.
    if (level == nullptr)
        return;
    Logic::Kv::CCombat& combat = level->GetCombat();
    // Holds back the container and reach reactions below, but not the addressing.
    const bool paused = game->menuOpen != 0;
    switch (kind) {
    case kAddressKind:
        Address(member, value);
        break;
    case kOpenItemKind: {
        if (paused)
            break;
        Logic::Kv::CCombatItem* item = combat.FindCombatItem(value);
        if (item == nullptr)
            break;
        // The type test comes first and is what makes the static_cast below valid. With another
        // window already open the looting window is left alone.
        if (item->GetType() == Logic::Kv::COMBAT_ITEM_CONTAINER && !OverlayOpen()) {
            if (auto* looting = dynamic_cast<CPlayerLooting*>(desktop.GetOverlay(CDesktop::kLooting))) {
                // The window is given its member and container before OpenOverlay runs, which
                // calls its Open() without arguments and makes it the current overlay.
                looting->Open(member, static_cast<Logic::Kv::CCombatItemContainer*>(item)->GetContainer());
                desktop.OpenOverlay(CDesktop::kLooting);
            }
        }
        // Done for any item found, also when it is no container or its window could not open.
        item->SetState(kOpenedState, -1);
        break;
    }
    case kReachKind: {
        // Value -1 means that no character was reached.
        if (paused || value == -1 || OverlayOpen())
            break;
        Logic::Kv::CPlayer* other = combat.FindPlayer(value);
        if (other == nullptr)
            break;
        Logic::Kv::CWorldCharacter& character = other->GetCharacter();
        // Only the dead flag is tested here, whereas Address tests kDownFlags. The id comparison
        // keeps a mercenary from exchanging items with himself.
        if (character.HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD) || character.GetId() == member.GetId())
            break;
        if (auto* exchange = dynamic_cast<CPlayerExchange*>(desktop.GetOverlay(CDesktop::kExchange))) {
            exchange->Open(member, character);
            desktop.OpenOverlay(CDesktop::kExchange);
        }
        break;
    }
    default:
        break;
    }
}

// Tries the possible answers in a fixed order: follower reply, quest, militia, recruiting, trade,
// and last a spoken reply. OverlayOpen is asked again before each window, so the first one that
// opens shuts out the rest.
void CCombatHUD::Address(Logic::Kv::CWorldCharacter& member, int32_t value)
{
    Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
    Logic::Kv::CSystemLevelInstance* level = rules->GetLevelInstance();
    Logic::Kv::CWorld* world = rules->GetWorld();
    Logic::Kv::CPlayer* addressed = level->GetCombat().FindPlayer(value);
    if (addressed == nullptr || world == nullptr)
        return;
    Logic::Kv::CWorldCharacter& character = addressed->GetCharacter();
    if (character.GetId() == member.GetId() || !Addressable(character.GetFaction()) || character.HasFlag(kDownFlags))
        return;
    const Logic::Kv::SCharacterTemplate& definition = character.GetTemplate();
    Logic::Kv::CWorldQuestManager& quests = world->GetQuestManager();

    // The class comes from the character's template, while the side tested above comes from the
    // character itself; the two can differ. A match ends here with a reply and offers no window.
    if (definition.faction == kFollowerClass && quests.AnyActiveQuestMatches(character.GetName())) {
        Speak(*addressed, kFollowerReplyTime);
        return;
    }

    // Locations are kept in world map coordinates, so the level position has to be converted
    // before the search.
    const CMatVector2 mapPoint = Logic::Kv::LevelToWorldMapPosition(addressed->GetPosition(), level->GetMapPlacement());
    const Logic::Kv::CWorldObjectLocation* nearest =
        world->GetWorldMap().GetLocations().FindNearestLocation(mapPoint, false);
    // No location at all counts as away. In a quiet location all windows are skipped and the
    // spoken reply follows directly.
    const bool away = nearest == nullptr || nearest->GetFunction() != kQuietFunction;
    if (away) {
        auto* dialog = dynamic_cast<CDialogWindow*>(desktop.GetOverlay(CDesktop::kDialog));
        if (!OverlayOpen() && dialog != nullptr) {
            Logic::Kv::CQuestState* quest = quests.FindQuestByName(character.GetName());
            // A quest in another state opens nothing, and the character goes on to the next
            // offers.
            if (quest != nullptr && (quest->GetState() == Logic::Kv::CQuestState::STATE_ACTIVE ||
                                     quest->GetState() == Logic::Kv::CQuestState::STATE_AVAILABLE)) {
                dialog->OpenQuest(character, *quest, member.GetId());
                desktop.OpenOverlay(CDesktop::kDialog);
            }
        }
        if (!OverlayOpen() && character.HasFlag(kMilitiaFlag)) {
            if (auto* militia = dynamic_cast<CPlayerMilitia*>(desktop.GetOverlay(CDesktop::kMilitia))) {
                militia->Open(addressed->GetPosition(), member, character);
                desktop.OpenOverlay(CDesktop::kMilitia);
            }
        }
        // Uses the same dialog window as the quest, so its pointer is tested again: the quest test
        // above only skipped its own block.
        if (!OverlayOpen() && character.HasFlag(kRecruitFlag) && dialog != nullptr) {
            dialog->OpenRecruiting(character, member.GetName());
            desktop.OpenOverlay(CDesktop::kDialog);
        }
        if (!OverlayOpen() && !definition.tradeItems.empty()) {
            // The trader is looked up by the template's name, not the character's. If there is
            // none, or it is locked, the character just speaks.
            Logic::Kv::CWorldTrader* trader = world->FindTraderByName(definition.name);
            auto* trade = dynamic_cast<CPlayerTrade*>(desktop.GetOverlay(CDesktop::kTrade));
            if (trader != nullptr && !trader->IsLocked() && trade != nullptr) {
                trade->Open(member, character, *trader);
                desktop.OpenOverlay(CDesktop::kTrade);
            }
        }
    }
    if (!OverlayOpen())
        Speak(*addressed, kReplyTime);
}

// Finds the presentation of the logic character by id and lets it say a reply for the given time.
// When SelectReply finds none, the character stays silent and its present speech is not touched.
void CCombatHUD::Speak(const Logic::Kv::CPlayer& addressed, float seconds)
{
    Game::Kv::CCombat* presentation = game->GetCombat();
    Game::Kv::CPlayer* speaker =
        presentation != nullptr ? presentation->FindCharacter(addressed.GetCharacter().GetId()) : nullptr;
    if (speaker == nullptr)
        return;
    std::u16string text;
    if (replies->SelectReply(addressed, *game->GetKvLogicSystem(), text))
        speaker->SetSpeechText(text, seconds);
}

}  // namespace Client::Interface
