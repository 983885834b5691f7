// The combat HUD's event feed over the yard: the squads' events as the
// rules hand them to the presentation, turned into event-log lines and
// into the windows the mercenaries' actions open, and the answers of the
// people they address.
#include "tests/interface/CombatHUDTestSupport.h"

#include "base/BaseString.h"
#include "game/Combat.h"
#include "game/Player.h"
#include "interface/ReplyTextSelector.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldTrader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace hudtest;
using Client::Interface::CEventLog;
using Client::Interface::CReplyTextSelector;

// Drives the HUD through whole frames: events are put on the characters' queues between the game's
// tick and the desktop's update, and the tests then read the log, the open overlay or the speech
// texts.
class CombatFeedTest : public CombatHUDTest {
protected:
    // What value means depends on kind: the number shown in the line for 16 and 17, the id of a
    // person or combat item for 19, 20 and 44.
    struct SDelivery {
        std::string name;
        int32_t kind;
        int32_t value;
    };

    // A frame in which the rules hand the characters' events to the
    // presentation, as their event queues do after the game's pre-update.
    void FrameWith(const std::vector<SDelivery>& deliveries, float dt = kFrame)
    {
        scope.input->Update();
        // Must come before the events are delivered. The tick's pre-update empties the event
        // queues, so events queued earlier would be gone before the HUD looked at them.
        game->Tick(dt, 100000.0f, frame++, 0);
        for (const SDelivery& d : deliveries) {
            Game::Kv::CPlayer* player = Character(d.name);
            // A fatal failure here leaves this helper but not the test, which is why callers wrap
            // it in ASSERT_NO_FATAL_FAILURE.
            ASSERT_NE(player, nullptr) << d.name;
            player->OnEvent(Logic::Kv::CPlayerEvent(d.kind, d.value));
        }
        desktop->Controls().backKeyArmed = game->menuOpen == 0 ? 1 : 0;
        // The HUD reads the queues in this update, so the effects of the events can be checked as
        // soon as FrameWith returns.
        desktop->Update(dt);
    }
    // Frames until the log has shown every line it was given.
    void Settle()
    {
        // Gives up after 50 frames, so a log that never runs dry fails the assertion below instead
        // of looping on.
        for (int i = 0; i < 50 && !Log().Pending().empty(); ++i)
            Frame();
        ASSERT_TRUE(Log().Pending().empty());
    }
    CEventLog& Log() const { return *hud->GetEventLog(); }
    // A copy, so the lines can still be examined after later frames have changed the pending list.
    std::vector<CEventLog::SEntry> Lines() const { return {Log().Pending().begin(), Log().Pending().end()}; }
    Game::Kv::CPlayer* Character(const std::string& name) const
    {
        // Searches by the present name. A test that renames someone must look him up under the new
        // name or keep the pointer it had; an unknown name gives null.
        for (const auto& [id, player] : game->GetCombat()->GetCharacters())
            if (player->GetLogicPlayer().GetCharacter().GetName() == name)
                return player;
        return nullptr;
    }
    Logic::Kv::CWorldCharacter& Person(const std::string& name) const
    {
        // The name must belong to someone in the combat, as the result is not tested for null.
        return Character(name)->GetLogicPlayer().GetCharacter();
    }
    int32_t Id(const std::string& name) const { return Person(name).GetId(); }
    Logic::Kv::SCharacterTemplate& Definition(const std::string& name) const
    {
        // The template itself, not a copy: a test that writes to it changes the definition the
        // rules read. An unknown name throws from at().
        return *rules->GetCharacterDatabase().GetTemplates().at(name);
    }
    Logic::Kv::CCombat& Rules() const { return rules->GetLevelInstance()->GetCombat(); }
    Logic::Kv::CCombatItem* FirstItem(int32_t type) const
    {
        // The first match in the order of the item map; null if the level has no item of that
        // type.
        for (const auto& [id, item] : Rules().GetItems())
            if (item->GetType() == type)
                return item;
        return nullptr;
    }
    // The yard laid further east on the map, so that its north half lies in
    // the barracks "Yard North" and its south half stays on the farm.
    void ShiftYardEast(float mapUnits)
    {
        // The rules hand the placement out as const, so the cast is what lets a test move the
        // yard. Shifts add up: 0 and then 5 leave it 5 units east.
        auto& placement = const_cast<Logic::Kv::SLevelMapPlacement&>(rules->GetLevelInstance()->GetMapPlacement());
        placement.anchor.x += mapUnits;
    }
    std::u16string Line(int32_t type, const std::string& name, int32_t value) const
    {
        // Builds the expected line with the HUD's own formatter, from main text 150 plus the type:
        // type 3 uses text 153. The tests thus check the choice of line, name and value, not the
        // wording.
        return CCombatHUD::FormatEvent(desktop->GetText(CDesktop::kMainText, uint32_t(150 + type)),
                                       BaseStringToWString(name), value);
    }
    std::u16string CharacterText(uint32_t id) const { return desktop->GetText(CDesktop::kCharText, id); }
    uint32_t OpenOverlay() const { return desktop->GetOpenOverlayIndex(); }
};

TEST_F(CombatFeedTest, EventsOfKinds16And17InOneFrameGiveTwoHitLines)
{
    // Lines from the start of the level would otherwise be counted among those the test causes.
    ASSERT_NO_FATAL_FAILURE(Settle());
    // Kinds 16 and 17 share the line of type 3, and kind 99 has none, so three events give two
    // lines in the order of delivery.
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 16, 7}, {"Viktor", 17, 12}, {"Viktor", 99, 1}}));
    const std::vector<CEventLog::SEntry> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const int32_t values[] = {7, 12};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].icon, 370u) << i;
        EXPECT_EQ(lines[i].kind, 1) << i;
        EXPECT_EQ(lines[i].text, Line(3, "Viktor", values[i])) << i;
    }
}

TEST_F(CombatFeedTest, AnEventIsLoggedOnceThePresentationEmptiesTheQueueAfterTheHud)
{
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 13, 0}}));
    std::vector<CEventLog::SEntry> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].icon, 369u);
    EXPECT_EQ(lines[0].kind, 2);
    EXPECT_EQ(lines[0].text, Line(0, "Viktor", 0));
    // The feed leaves the queue alone; the next frame's pre-update empties it.
    EXPECT_EQ(Character("Viktor")->GetEventQueue().size(), 1u);
    // The tick empties the queue before the HUD reads it again, so the event is not logged a
    // second time.
    Frame();
    EXPECT_TRUE(Character("Viktor")->GetEventQueue().empty());
    EXPECT_TRUE(Log().Pending().empty());
}

TEST_F(CombatFeedTest, TheCombatsNotificationsArePostedThenTheListIsEmptied)
{
    ASSERT_NO_FATAL_FAILURE(Settle());
    // A reference to the live list: clearing it removes earlier notices, and the final check sees
    // what the HUD did to it.
    std::vector<int32_t>& notices = game->GetCombat()->GetNotifications();
    notices.clear();
    notices.push_back(18);
    notices.push_back(19);
    ASSERT_NO_FATAL_FAILURE(FrameWith({}));
    const std::vector<CEventLog::SEntry> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Notices belong to no character, so their lines are formatted with an empty name and the
    // value 0.
    EXPECT_EQ(lines[0].text, Line(18, "", 0));
    EXPECT_EQ(lines[1].text, Line(19, "", 0));
    EXPECT_EQ(lines[0].kind, 2);
    EXPECT_EQ(lines[1].kind, 1);
    EXPECT_EQ(lines[0].icon, uint32_t(-1));
    EXPECT_TRUE(notices.empty());
}

TEST_F(CombatFeedTest, AMilitiaManOffersHisWindowOutsideTheBarracksAndOnlyAnswersInside)
{
    Logic::Kv::CWorldCharacter& barkeep = Person("Barkeep");
    // Adds the militia bit and keeps the flags he already had.
    barkeep.SetFlags(barkeep.GetFlags() | 0x200);
    // On the farm: the militia window. Laid into the barracks: an answer.
    struct SCase {
        float shift;
        uint32_t overlay;
        bool answers;
    };
    // The order matters because the shifts add up: the farm is tried with the yard in place, and
    // the move by 5 then brings it under the barracks.
    for (const SCase& c : {SCase{0.0f, CDesktop::kMilitia, false}, SCase{5.0f, CDesktop::kNoOverlay, true}}) {
        // An overlay left open from the first case would keep the second from opening a window or
        // getting an answer.
        if (desktop->GetOpenOverlay() != nullptr)
            desktop->CloseOverlay();
        ShiftYardEast(c.shift);
        // Clears what he was saying, so text found after the frame can only be the answer to this
        // event.
        Character("Barkeep")->SetSpeechText(u"", -1.0f);
        ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, Id("Barkeep")}}));
        EXPECT_EQ(OpenOverlay(), c.overlay) << c.shift;
        const Game::Kv::CPlayerFeedbackDisplay& feedback = Character("Barkeep")->GetFeedback();
        EXPECT_EQ(!feedback.GetText().empty(), c.answers) << c.shift;
        if (c.answers) {
            // The full five seconds are left because the answer comes in the desktop's update,
            // after this frame's game tick.
            EXPECT_FLOAT_EQ(feedback.GetTextTimeLeft(), 5.0f);
        }
    }
}

TEST_F(CombatFeedTest, ATraderWithAnOpenQuestOpensOnlyTheQuestConversation)
{
    // The barkeep goes by the name of the quest the world has running
    // (state 0), and trades with the squad.
    Game::Kv::CPlayer* barkeep = Character("Barkeep");
    // Taken before the renaming, since Id() searches by name. The id stays valid under both names.
    const int32_t id = Id("Barkeep");
    Person("Barkeep").SetName("Hunt");
    // The trader's record is still found as \"Barkeep\": renaming the character does not rename
    // his stall. Unlocked, it could open the trade window, so the quest has to win over a real
    // alternative.
    rules->GetWorld()->FindTraderByName("Barkeep")->SetLocked(false);
    barkeep->SetSpeechText(u"", -1.0f);
    // Addressed twice in one frame, he must neither open the trade window over the conversation
    // nor speak as well.
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, id}, {"Viktor", 44, id}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kDialog);
    EXPECT_TRUE(barkeep->GetFeedback().GetText().empty());

    // Without the quest: the trade window.
    desktop->CloseOverlay();
    for (int i = 0; i < 10; ++i)
        Frame();
    // Goes through the kept pointer, because a search for \"Barkeep\" finds nobody while he is
    // called Hunt.
    barkeep->GetLogicPlayer().GetCharacter().SetName("Barkeep");
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, id}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kTrade);
}

TEST_F(CombatFeedTest, WithAnOverlayOpenAnAddressedPersonNeitherOpensAWindowNorAnswers)
{
    // With neither a paused game nor a modal window in the way, the open overlay alone has to hold
    // back the reaction.
    options->pausesGame = false;
    options->flags &= ~WF_MODAL;
    desktop->OpenOverlay(CDesktop::kOptions);
    Frame();
    Character("Gunman")->SetSpeechText(u"", -1.0f);
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, Id("Gunman")}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kOptions);
    EXPECT_TRUE(Character("Gunman")->GetFeedback().GetText().empty());
}

TEST_F(CombatFeedTest, OpeningTheCrateLootsItOpeningTheDoorOnlyMarksItAndReachingNobodyDoesNothing)
{
    Logic::Kv::CCombatItem* crate = FirstItem(Logic::Kv::COMBAT_ITEM_CONTAINER);
    Logic::Kv::CCombatItem* door = FirstItem(Logic::Kv::COMBAT_ITEM_DOOR);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(door, nullptr);
    // State 4 is what opening should bring about, so neither item may start in it.
    ASSERT_NE(crate->GetState(), 4);
    ASSERT_NE(door->GetState(), 4);

    // An id of -1 stands for nobody reached.
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 20, -1}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kNoOverlay);

    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 19, door->GetId()}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kNoOverlay);
    // The door is marked as opened without a window. It is tried before the crate, whose looting
    // window would stay open and cloud the check.
    EXPECT_EQ(door->GetState(), 4);

    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 19, crate->GetId()}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kLooting);
    EXPECT_EQ(crate->GetState(), 4);
}

TEST_F(CombatFeedTest, ReachingAnotherMercenaryOpensTheExchangeOnce)
{
    // Reaching oneself is no exchange.
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 20, Id("Viktor")}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kNoOverlay);
    // Both events fall into one frame. The exchange opens first, and the item event behind it must
    // not put another window in its place.
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 20, Id("Mara")}, {"Viktor", 19, FirstItem(1)->GetId()}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kExchange);
}

TEST_F(CombatFeedTest, AskingTheSameVillagerSixteenTimesCyclesThroughFifteenAnswers)
{
    // The gunman stands in for a villager of "NPCType" 1.
    Definition("Gunman").npcType = 1;
    for (uint32_t i = 0; i < 16; ++i) {
        ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, Id("Gunman")}}));
        ASSERT_EQ(OpenOverlay(), CDesktop::kNoOverlay);
        // Texts 3049 to 3063 come in turn; the sixteenth question, i = 15, is back at 3049. The
        // old speech is not cleared between rounds, so each answer has to replace the one before.
        EXPECT_EQ(Character("Gunman")->GetFeedback().GetText(), CharacterText(3049 + i % 15)) << i;
    }
    // If neighbouring texts were equal, for instance both missing, the cycle above would pass
    // without proving that the line changes.
    EXPECT_NE(CharacterText(3049), CharacterText(3050));
}

// Two calls with the flag false reach 3232, yet the first with it true starts at 3231 again: each
// bank keeps a counter of its own. Base 5 begins 16 texts after base 4.
TEST_F(CombatFeedTest, TheSharedLineBasesOfBothBanksCountApart)
{
    CReplyTextSelector& replies = hud->GetReplies();
    EXPECT_EQ(replies.NextText(4, false), CharacterText(3231));
    EXPECT_EQ(replies.NextText(4, false), CharacterText(3232));
    EXPECT_EQ(replies.NextText(4, true), CharacterText(3231));
    EXPECT_EQ(replies.NextText(5, true), CharacterText(3247));
}

TEST_F(CombatFeedTest, AFollowerAnswersWithItsOwnLinesAndJoinsWhenAQuestWantsIt)
{
    CReplyTextSelector& replies = hud->GetReplies();
    const Logic::Kv::CPlayer& smuggler = Character("Smuggler")->GetLogicPlayer();
    Logic::Kv::CWorldCharacter& person = smuggler.GetCharacter();
    // His template says 4 but in the world he stands in faction 5. The test watches the world
    // value turn to 4 once he joins.
    ASSERT_EQ(Definition("Smuggler").faction, 4);
    ASSERT_EQ(person.GetFaction(), 5);
    // A marker: if SelectReply returns false, it must also leave the caller's text untouched.
    std::u16string text = u"unchanged";
    // Looks him up afresh on each call and works only while he is named Smuggler. After the
    // renaming the test uses the wolf pointer.
    const auto said = [this]() -> const Game::Kv::CPlayerFeedbackDisplay& {
        return Character("Smuggler")->GetFeedback();
    };

    // An enemy gives no answer at all, asked directly or addressed.
    Person("Gunman").SetFaction(2);
    EXPECT_FALSE(replies.SelectReply(Character("Gunman")->GetLogicPlayer(), *rules, text));
    EXPECT_EQ(text, u"unchanged");
    Character("Gunman")->SetSpeechText(u"", -1.0f);
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, Id("Gunman")}}));
    EXPECT_TRUE(Character("Gunman")->GetFeedback().GetText().empty());

    // His stall shut, addressing him only makes him talk: his own five
    // lines in turn, for the usual five seconds.
    Logic::Kv::CWorldTrader* stall = rules->GetWorld()->FindTraderByName("Smuggler");
    ASSERT_NE(stall, nullptr);
    // An open stall would answer the event with the trade window instead of speech.
    stall->SetLocked(true);
    // Six rounds for five lines: texts 3455 to 3459, then 3455 again for i = 5.
    for (uint32_t i = 0; i < 6; ++i) {
        Character("Smuggler")->SetSpeechText(u"", -1.0f);
        ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, person.GetId()}}));
        ASSERT_EQ(OpenOverlay(), CDesktop::kNoOverlay);
        EXPECT_EQ(said().GetText(), CharacterText(3455 + i % 5)) << i;
        EXPECT_FLOAT_EQ(said().GetTextTimeLeft(), 5.0f) << i;
    }
    // Talking by itself must not recruit him; both places that store the faction are checked here
    // and again after he joins.
    EXPECT_EQ(person.GetFaction(), 5);
    EXPECT_EQ(person.GetStatistics().GetFaction(), 5);

    // The running quest hunts his kind: addressed, he says he follows the
    // squad, for seven seconds, and turns follower with a brain to match.
    Logic::Kv::CAIArmyController& army = rules->GetControls().GetArmy();
    // Found by id, so the renaming below does not affect it, and the same control can be checked
    // for its new behaviour and brain.
    Logic::Kv::CPlayerControlAI* control = army.FindControl(person.GetId());
    ASSERT_NE(control, nullptr);
    person.SetName("Wolf");
    Game::Kv::CPlayer* wolf = Character("Wolf");
    ASSERT_NE(wolf, nullptr);
    wolf->SetSpeechText(u"", -1.0f);
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, person.GetId()}}));
    EXPECT_EQ(OpenOverlay(), CDesktop::kNoOverlay);
    EXPECT_EQ(wolf->GetFeedback().GetText(), CharacterText(3462));
    EXPECT_FLOAT_EQ(wolf->GetFeedback().GetTextTimeLeft(), 7.0f);
    EXPECT_EQ(person.GetFaction(), 4);
    EXPECT_EQ(person.GetStatistics().GetFaction(), 4);
    ASSERT_NE(control->GetBehaviour(), nullptr);
    EXPECT_EQ(control->GetBehaviour()->role, 3);
    ASSERT_NE(control->GetBrain(), nullptr);
    EXPECT_EQ(control->GetBrain()->GetInfo().target.placeKind, 1);

    // A follower is nobody to talk to any more.
    wolf->SetSpeechText(u"", -1.0f);
    ASSERT_NO_FATAL_FAILURE(FrameWith({{"Viktor", 44, person.GetId()}}));
    EXPECT_TRUE(wolf->GetFeedback().GetText().empty());
}

TEST_F(CombatFeedTest, AnOpenPersonWithARejectAnswerGivesIt)
{
    // The barkeep trades, so he counts as open.
    Definition("Barkeep").values[21] = 2;
    std::u16string text;
    ASSERT_TRUE(hud->GetReplies().SelectReply(Character("Barkeep")->GetLogicPlayer(), *rules, text));
    EXPECT_EQ(text, CharacterText(3471));
}

TEST_F(CombatFeedTest, TheClientsSaveNoticesTakeTheSameWayIntoTheLog)
{
    ASSERT_NO_FATAL_FAILURE(Settle());
    // Posts through the base role, the view the client has of the HUD. No frame runs before the
    // lines are read, so they are still pending and in the order of posting.
    Client::Interface::CEventLogRole& role = *hud;
    role.AddEventLogEntry(21, u"");
    role.AddEventLogEntry(20, u"");
    const std::vector<CEventLog::SEntry> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The same base of 150 as for events: 150 + 21 is 171 and 150 + 20 is 170. These notices carry
    // kind 0 and the icon -1.
    EXPECT_EQ(lines[0].text, desktop->GetText(CDesktop::kMainText, 171));
    EXPECT_EQ(lines[1].text, desktop->GetText(CDesktop::kMainText, 170));
    for (const CEventLog::SEntry& line : lines) {
        EXPECT_EQ(line.kind, 0);
        EXPECT_EQ(line.icon, uint32_t(-1));
    }
}

// Needs no fixture: FormatEvent is called without a HUD object and works from its arguments alone.
TEST(CombatFeedFormat, ALineTakesTheNameAndValueKeepsStraySpecifiersAndStopsAt1023Units)
{
    struct SCase {
        std::u16string format;
        std::u16string expected;
    };
    // The name comes first and the value second. A specifier that does not fit its argument stays
    // as text but uses up its turn: in \"%d %s\" the %d meets the name and the %s the value, so
    // both remain. Unsupported ones such as %n and %p take no turn, so the %s after them still
    // receives the name.
    const SCase cases[] = {
        {u"%n%s %d", u"%nViktor 42"},
        {u"%ls hit for %d", u"Viktor hit for 42"},
        {u"%s: %d%%", u"Viktor: 42%"},
        {u"%d %s", u"%d %s"},  // the name is no number, the value no text
        {u"%p %s %s", u"%p Viktor %s"},
        {u"no arguments", u"no arguments"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CCombatHUD::FormatEvent(c.format, u"Viktor", 42), c.expected);
    // The full line would be 6 + 2000 = 2006 units. Cut at 1023, it keeps the name and 1017 of the
    // x's.
    const std::u16string longLine = CCombatHUD::FormatEvent(u"%s" + std::u16string(2000, u'x'), u"Viktor", 42);
    EXPECT_EQ(longLine.size(), 1023u);
    EXPECT_EQ(longLine.substr(0, 6), u"Viktor");
}

}  // namespace
