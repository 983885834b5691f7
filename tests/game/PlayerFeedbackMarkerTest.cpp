// The marker over a character, asked of the real rules of the yard's
// campaign: its quest by its name first, then a civilian's hire,
// generated and trade marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "game/PlayerFeedback.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldQuestManager.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/logic/world/CharacterTestSupport.h"

namespace {

using Game::Kv::CPlayerFeedbackDisplay;

class PlayerFeedbackMarkerTest : public systemtest::KvYardSystemTest {};

TEST_F(PlayerFeedbackMarkerTest, TheQuestByNameComesBeforeTheCivilianMarks)
{
    // A fatal failure inside StartGame() only returns from that function; the wrapper ends this
    // test too, before rules is used.
    ASSERT_NO_FATAL_FAILURE(StartGame(nullptr));
    Logic::Kv::CWorld& world = *rules->GetWorld();
    ASSERT_FALSE(world.GetQuestManager().GetStates().empty());
    const std::string questName = world.GetQuestManager().GetStates().front().GetDefinition().name;
    // This is the quest state held by the world that rules asks, so changing it below changes what
    // GetMarkerState() sees.
    Logic::Kv::CQuestState* quest = world.GetQuestManager().FindQuestByName(questName);
    ASSERT_NE(quest, nullptr);

    constexpr uint32_t kNotHired = Logic::Kv::CWorld::FLAG_NOT_HIRED, kGenerated = Logic::Kv::CWorld::FLAG_GENERATED;
    // An available quest gives 1 whatever the faction. A completed one lets the civilian marks
    // through, where hire (3) beats generated (5) and generated beats trade (4). A soldier with
    // the same flag and goods gets 0.
    struct SCase {
        const char* what;
        bool namedAfterQuest;
        int32_t questState;
        int32_t faction;
        uint32_t flags;
        bool trades;
        int32_t expected;
    } cases[] = {
        {"quest to take, civilian for hire", true, Logic::Kv::CQuestState::STATE_AVAILABLE, 5, kNotHired, true, 1},
        {"quest to take, soldier", true, Logic::Kv::CQuestState::STATE_AVAILABLE, 2, 0, false, 1},
        {"quest running, not fulfilled", true, Logic::Kv::CQuestState::STATE_ACTIVE, 5, 0, false, 0},
        {"quest done: the civilian's marks", true, Logic::Kv::CQuestState::STATE_COMPLETED, 5, kGenerated, true, 5},
        {"for hire", false, 0, 5, kNotHired, true, 3},
        {"for hire and generated", false, 0, 5, kNotHired | kGenerated, false, 3},
        {"generated trader", false, 0, 5, kGenerated, true, 5},
        {"trader", false, 0, 5, 0, true, 4},
        {"nothing to offer", false, 0, 5, 0, false, 0},
        {"hireable soldier", false, 0, 2, kNotHired, true, 0},
    };
    // These characters are made apart from the rules' world; the name alone ties one to the quest.
    LogicTest::CCharacterWorld characters;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto characterTemplate = LogicTest::MakeTemplate("Somebody", c.faction);
        if (c.trades)
            characterTemplate->tradeItems = {3, 7};
        Logic::Kv::CWorldCharacter& character = characters.Make(std::move(characterTemplate));
        ASSERT_TRUE(character.SetFaction(c.faction));
        // The flag is added to those the character already has, so nothing set by Make() is lost.
        character.SetFlags(character.GetFlags() | c.flags);
        character.SetName(c.namedAfterQuest ? questName : std::string("Somebody"));
        // Set in each case, as the quest is shared and would otherwise keep the state of the case
        // before.
        quest->SetState(c.questState);
        EXPECT_EQ(CPlayerFeedbackDisplay::GetMarkerState(*rules, character), c.expected);
    }

    // Running and fulfilled, as a savegame stores it: ready to report to
    // its destination, whatever the civilian's own marks.
    CBaseMemoryStreamOut body;
    // The order and widths have to match what Load() reads: 16 bytes in all, with the quest's
    // state as the fourth value.
    body.WriteUInt8(1).WriteUInt32(0).WriteUInt32(0).WriteUInt8(uint8_t(Logic::Kv::CQuestState::STATE_ACTIVE));
    body.WriteUInt8(0).WriteUInt8(1).WriteUInt32(0);
    CBaseMemoryStreamIn in(body.GetBuffer(), uint32_t(body.Tell()), true, false);
    ASSERT_TRUE(quest->Load(in));
    // Without this the last check could not tell a fulfilled quest from a merely running one,
    // which gives 0.
    ASSERT_TRUE(quest->IsFulfilled());
    auto reporter = LogicTest::MakeTemplate("Reporter", 5);
    reporter->tradeItems = {3};
    Logic::Kv::CWorldCharacter& destination = characters.Make(std::move(reporter));
    ASSERT_TRUE(destination.SetFaction(5));
    // With goods and this flag the civilian would show 3 by its own marks, so the 2 below proves
    // that the quest is asked first.
    destination.SetFlags(destination.GetFlags() | kNotHired);
    destination.SetName(quest->GetDefinition().destinationNpc);
    EXPECT_EQ(CPlayerFeedbackDisplay::GetMarkerState(*rules, destination), 2);
}

}  // namespace
