// The world: a new game's state, the start kit, the character services,
// the summary values and the world chunk, which a reload must reproduce
// byte for byte.
#include "GarrisonTestSupport.h"
#include "WorldTestSupport.h"

#include "logic/ai/WorldAI.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldTrader.h"
#include "tools/ToolWorldTroopFiles.h"

#include <algorithm>
#include <set>

namespace LogicTest {
namespace {

using Logic::Kv::CWorld;
using Logic::Kv::CWorldCharacter;
using Logic::Kv::CWorldCharacterInventory;
using Logic::Kv::CWorldObject;
using Logic::Kv::CWorldObjectPlayer;
using Logic::Kv::CWorldObjectSquad;

class WorldTest : public WorldTestBase {
protected:
    // Every member of the troop list in one squad at the position.
    Logic::Kv::CWorldObjectPlayerSquad& FormSquad(CWorld& world, const CMatVector2& position)
    {
        Logic::Kv::CWorldTroopManager& troops = world.GetTroopManager();
        Logic::Kv::CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
        for (const auto& entry : troops.GetEntries()) {
            entry->SetPosition(position);
            squad.AddPlayer(*entry);
        }
        squad.SetPosition(position);
        return squad;
    }
};

TEST_F(WorldTest, NewGameStartsAtDayZeroFifteenWithFourReadMessagesAndTheRoster)
{
    auto world = NewWorld();
    EXPECT_EQ(world->GetGameTime(), 54000u);
    EXPECT_EQ(Logic::Kv::CWorldMap::FormatClockTime(world->GetGameTime()), "15:00");
    EXPECT_EQ(world->GetTimeCompression(), 1u);
    EXPECT_FALSE(world->IsStartDeployed());

    const auto& messages = world->GetCommunication().GetMessages();
    ASSERT_EQ(messages.size(), 4u);
    const uint32_t times[] = {180, 7500, 9120, 13980};
    for (int32_t kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(messages[size_t(kind)].kind, kind);
        EXPECT_EQ(messages[size_t(kind)].time, times[kind]);
        EXPECT_EQ(messages[size_t(kind)].read, 1);
        EXPECT_TRUE(messages[size_t(kind)].text.empty());
    }
    EXPECT_FALSE(world->GetCommunication().HasUnread());

    // One character per template of faction 0 or 4, ids from 1 in template order.
    std::vector<std::string> expected;
    for (const auto& [name, model] : database->GetTemplates()) {
        if (model->faction == 0 || model->faction == 4)
            expected.push_back(name);
    }
    ASSERT_EQ(world->GetCharacters().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(world->GetCharacters()[i]->GetName(), expected[i]);
        EXPECT_EQ(world->GetCharacters()[i]->GetId(), int32_t(i + 1));
    }
    EXPECT_EQ(world->GetLastId(), uint32_t(expected.size()));
    EXPECT_EQ(world->FindCharacterByName("Barkeep"), nullptr);
    EXPECT_EQ(world->FindCharacterByName("Army1a"), nullptr);

    // The faction-4 trader is open with its stock and money; nobody trades
    // for the barkeep until he exists.
    ASSERT_EQ(world->GetTraders().size(), 1u);
    Logic::Kv::CWorldTrader* smuggler = world->FindTraderByName("Smuggler");
    ASSERT_NE(smuggler, nullptr);
    EXPECT_FALSE(smuggler->IsLocked());
    EXPECT_EQ(smuggler->GetMoney(), 700);
    EXPECT_EQ(smuggler->GetGoods().GetSlots().size(), 1u);
    EXPECT_TRUE(world->GetCombats().empty());
    EXPECT_EQ(world->GetLevelSite(), nullptr);
}

TEST_F(WorldTest, ANewGameDrawsEveryDefenderOfItsGarrisonsFirst)
{
    // The plain files, then the same with Ridge, whose four defenders hold
    // two slots, as the last location.
    auto plain = NewWorld();
    CBaseRandom afterPlain = random;
    ASSERT_TRUE(ToolWriteTextFiles(
        root, {{"configs/main_locations.txt", ToolTroopLocationText() + ToolTroopRidgeLocationText()}}));
    auto world = NewWorld();

    // The garrisons take the game's first draws, every defender one.
    CBaseRandom reference(0xDEADBEEF);
    int32_t draws = 0;
    const Logic::Kv::CWorldLocations& locations = world->GetWorldMap().GetLocations();
    const auto expected = ExpectedGarrisons(locations, world->GetTroopManager(), reference, draws);
    EXPECT_EQ(draws, 14);
    ASSERT_EQ(expected.count(8), 1u);
    ASSERT_NO_FATAL_FAILURE(ExpectGarrisons(locations, expected));
    // Ridge's four draws are all the new game takes beyond the plain one.
    for (int32_t i = 0; i < 4; ++i)
        afterPlain.NextUInt32();
    EXPECT_EQ(random.NextUInt32(), afterPlain.NextUInt32());
}

TEST_F(WorldTest, TwoNewGamesAreAlike)
{
    EXPECT_EQ(Bytes(*NewWorld()), Bytes(*NewWorld()));
}

TEST_F(WorldTest, StartKitEquipsTheNamedMercenariesAndEntersThemIdle)
{
    auto world = NewWorld();
    world->GiveStartKit();
    const auto& entries = world->GetTroopManager().GetEntries();
    ASSERT_EQ(entries.size(), 4u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->GetCharacter()->GetName(), CWorld::START_KIT_NAMES[i]);
        EXPECT_EQ(entries[i]->GetState(), CWorldObjectPlayer::STATE_IDLE);
        EXPECT_EQ(entries[i]->GetSquadIndex(), -1);
        EXPECT_EQ(entries[i]->GetTimer(), 0u);
        EXPECT_EQ(entries[i]->GetContractDays(), 1000u);
    }
    // Viktor: three boxes of 911 (one loaded into the pistol's slot) and
    // the pistol 33 in hand; items the table does not know are skipped.
    const CWorldCharacterInventory& viktor = world->FindCharacterByName("Viktor")->GetInventory();
    EXPECT_EQ(viktor.GetEquipment(CWorldCharacterInventory::SLOT_WEAPON).id, kKitPistol);
    int32_t ammunition = viktor.GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).id == kKitAmmo
                             ? viktor.GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).count
                             : 0;
    for (int32_t i = 0; i < CWorldCharacterInventory::BACKPACK_COUNT; ++i) {
        if (viktor.GetBackpack(i).id == kKitAmmo)
            ammunition += viktor.GetBackpack(i).count;
    }
    EXPECT_GT(ammunition, 0);
    // Mara's kit holds no item of the table.
    EXPECT_TRUE(world->FindCharacterByName("Mara")->GetInventory().GetEquipment(0).IsEmpty());
}

TEST_F(WorldTest, CharactersFromTemplatesTakeTheNextIdAndOpenTheirTrade)
{
    auto world = NewWorld();
    const uint32_t last = world->GetLastId();
    EXPECT_EQ(world->CreateCharacterFromTemplate("Nobody", -1), nullptr);
    EXPECT_EQ(world->GetLastId(), last);

    CWorldCharacter* barkeep = world->CreateCharacterFromTemplate("Barkeep", -1);
    ASSERT_NE(barkeep, nullptr);
    EXPECT_EQ(barkeep->GetId(), int32_t(last + 1));
    EXPECT_EQ(world->FindCharacterById(int32_t(last + 1)), barkeep);
    Logic::Kv::CWorldTrader* trader = world->FindTraderByName("Barkeep");
    ASSERT_NE(trader, nullptr);
    EXPECT_TRUE(trader->IsLocked());
    EXPECT_EQ(trader->GetMoney(), 350);
    // A second barkeep finds his trade already there.
    world->CreateCharacterFromTemplate("Barkeep", 500);
    EXPECT_EQ(world->GetTraders().size(), 2u);
    EXPECT_EQ(world->GetLastId(), last + 1);
}

TEST_F(WorldTest, GeneratedCharactersAreUnarmedNeutralAndNeverShareAName)
{
    auto world = NewWorld();
    // One seed for every generator: each draws the same first name.
    BaseFixClockSeed(77);
    std::set<std::string> names;
    for (int32_t i = 0; i < 5; ++i) {
        CWorldCharacter* gunman = world->CreateGenericCharacter("Gunman");
        ASSERT_NE(gunman, nullptr);
        EXPECT_TRUE(names.insert(gunman->GetName()).second) << gunman->GetName();
        EXPECT_NE(gunman->GetName(), "Gunman");
        EXPECT_NE(gunman->GetName().find(' '), std::string::npos);
        EXPECT_TRUE(gunman->HasFlag(CWorld::FLAG_GENERATED));
        EXPECT_EQ(gunman->GetFaction(), Logic::Kv::FACTION_NEUTRAL);
        const CWorldCharacterInventory& inventory = gunman->GetInventory();
        EXPECT_TRUE(inventory.GetEquipment(CWorldCharacterInventory::SLOT_WEAPON).IsEmpty());
        EXPECT_TRUE(inventory.GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).IsEmpty());
    }
    BaseUnfixClockSeed();
    // Without a template name a level-1 militia template is drawn.
    CWorldCharacter* anyone = world->CreateGenericCharacter("");
    ASSERT_NE(anyone, nullptr);
    EXPECT_EQ(anyone->GetTemplate().name, "Militia1");
}

TEST_F(WorldTest, GetOrCreateReusesOnlyUsableCharacters)
{
    auto world = NewWorld();
    CWorldCharacter* scout = world->FindCharacterByName("Scout");
    EXPECT_EQ(world->GetOrCreateCharacter("Scout", 6, false), scout);
    EXPECT_EQ(scout->GetFaction(), 0);
    // A soldier of the army is never kept: each call makes a new one.
    CWorldCharacter* first = world->GetOrCreateCharacter("Army2", 2, false);
    CWorldCharacter* second = world->GetOrCreateCharacter("Army2", 2, false);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // The smuggler (template faction 4) is kept and takes the new faction.
    CWorldCharacter* smuggler = world->FindCharacterByName("Smuggler");
    EXPECT_EQ(world->GetOrCreateCharacter("Smuggler", 5, false), smuggler);
    EXPECT_EQ(smuggler->GetFaction(), 5);
    EXPECT_EQ(world->GetCharacterLevel("Army3"), 3);

    world->RemoveLevelCharacters();
    EXPECT_EQ(world->FindCharacterByName("Army2"), nullptr);
    EXPECT_EQ(world->FindCharacterByName("Smuggler"), smuggler);
    EXPECT_EQ(world->FindCharacterByName("Scout"), scout);
}

TEST_F(WorldTest, HiringJoinsASquadWithRoomAndRefusesTheHiredAgain)
{
    auto world = NewWorld();
    Logic::Kv::CWorldTroopManager& troops = world->GetTroopManager();
    // A full squad of six.
    Logic::Kv::CWorldObjectPlayerSquad& full = troops.GetFreePlayerSquad();
    for (int32_t i = 0; i < 6; ++i) {
        CWorldCharacter* soldier = world->CreateGenericCharacter("Militia1");
        full.AddPlayer(*troops.HireCharacter(*soldier, world->GetGameTime()));
    }
    ASSERT_EQ(full.GetMemberCount(), 6);

    CWorldCharacter& mara = *world->FindCharacterByName("Mara");
    mara.SetFlags(mara.GetFlags() | CWorld::FLAG_NOT_HIRED);
    mara.SetFaction(5);
    int32_t squadIndex = full.GetId();
    ASSERT_TRUE(world->HireCharacter(mara, squadIndex));
    EXPECT_NE(squadIndex, full.GetId());
    EXPECT_EQ(troops.GetPlayerSquad(squadIndex)->GetMemberCount(), 1);
    EXPECT_FALSE(mara.HasFlag(CWorld::FLAG_NOT_HIRED));
    EXPECT_EQ(mara.GetFaction(), 0);
    EXPECT_EQ(troops.FindEntryByCharacterName(mara)->GetContractDays(), 15000u);

    int32_t again = squadIndex;
    EXPECT_FALSE(world->HireCharacter(mara, again));
}

TEST_F(WorldTest, HiringForMoneyPaysFirstAndSkipsTheArrivalOnlyInTheStartPhase)
{
    auto world = NewWorld();
    Logic::Kv::CWorldFinances& finances = *world->GetFinances();
    CWorldCharacter& viktor = *world->FindCharacterByName("Viktor");
    const int32_t money = finances.GetMoney();

    EXPECT_FALSE(world->HireMercenary(money + 1, viktor));
    EXPECT_EQ(finances.GetMoney(), money);
    EXPECT_TRUE(world->GetTroopManager().GetEntries().empty());

    // The player holds a base: no start phase, the hire arrives later.
    ASSERT_FALSE(world->IsStartPhase());
    ASSERT_TRUE(world->HireMercenary(900, viktor));
    EXPECT_EQ(finances.GetMoney(), money - 900);
    const auto& record = finances.GetTransactions().GetRecords().back();
    EXPECT_EQ(record.kind, Logic::Kv::CWorldFinances::TRANSACTION_HIRE);
    EXPECT_EQ(record.amount, -900);
    EXPECT_EQ(record.text, u"Viktor");
    CWorldObjectPlayer* entry = world->GetTroopManager().FindEntryByCharacterName(viktor);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetState(), CWorldObjectPlayer::STATE_ARRIVING);
    EXPECT_EQ(entry->GetContractDays(), 100000u);
    // Hiring again extends the contract.
    ASSERT_TRUE(world->HireMercenary(0, viktor));
    EXPECT_EQ(entry->GetContractDays(), 200000u);

    // Without a base of the player's the game is in its start phase.
    world->GetWorldMap().GetLocations().FindLocation(1)->SetOwner(2);
    ASSERT_TRUE(world->IsStartPhase());
    CWorldCharacter& lena = *world->FindCharacterByName("Lena");
    ASSERT_TRUE(world->HireMercenary(0, lena));
    EXPECT_EQ(world->GetTroopManager().FindEntryByCharacterName(lena)->GetState(), CWorldObjectPlayer::STATE_IDLE);
}

TEST_F(WorldTest, MilitiaJoinsAndLeavesThePlayersGarrisonsWithRoom)
{
    auto world = NewWorld();
    CWorldCharacter& local = *world->CreateGenericCharacter("Militia1");
    CWorldCharacter& another = *world->CreateGenericCharacter("Militia2");
    const std::string name = local.GetName();
    // Fort belongs to the army; 99 does not exist.
    EXPECT_FALSE(world->JoinLocationMilitia(2, local));
    EXPECT_FALSE(world->JoinLocationMilitia(99, local));
    // Mill takes no defenders: its new militia squad refuses everyone.
    EXPECT_FALSE(world->JoinLocationMilitia(6, local));
    EXPECT_EQ(local.GetFaction(), Logic::Kv::FACTION_NEUTRAL);

    // Home's garrison holds two militia of its three slots.
    const Logic::Kv::CWorldObjectNPCSquad* garrison =
        world->GetWorldMap().GetLocations().FindLocation(1)->GetStationedSquad();
    ASSERT_NE(garrison, nullptr);
    ASSERT_EQ(garrison->GetMemberCount(), 2);
    const int32_t statistics = network.militia;
    ASSERT_TRUE(world->JoinLocationMilitia(1, local));
    EXPECT_EQ(garrison->GetMembers().back(), name);
    EXPECT_EQ(garrison->GetOwner(), Logic::Kv::FACTION_MILITIA);
    EXPECT_EQ(local.GetFaction(), Logic::Kv::FACTION_MILITIA);
    EXPECT_EQ(network.militia, statistics + 1);
    EXPECT_FALSE(world->JoinLocationMilitia(1, another));

    ASSERT_TRUE(world->LeaveLocationMilitia(1, local));
    EXPECT_EQ(local.GetFaction(), Logic::Kv::FACTION_NEUTRAL);
    EXPECT_EQ(network.militia, statistics);
    EXPECT_FALSE(world->LeaveLocationMilitia(1, local));
}

TEST_F(WorldTest, SummaryValuesCountThePlayersHoldings)
{
    auto world = NewWorld();
    Logic::Kv::CWorldLocations& locations = world->GetWorldMap().GetLocations();
    // Seven locations; owned counts and their rounded shares.
    const struct {
        int32_t owned;
        int32_t percent;
    } cases[] = {{0, 0}, {1, 14}, {3, 43}, {4, 57}, {7, 100}};
    for (const auto& c : cases) {
        int32_t given = 0;
        for (const auto& [id, location] : locations.GetLocations())
            location->SetOwner(given++ < c.owned ? 0 : 2);
        EXPECT_EQ(world->GetOwnedLocationPercent(), c.percent) << c.owned;
    }

    for (const auto& [id, location] : locations.GetLocations()) {
        location->SetOwner(id == 1 || id == 6 ? 0 : 2);
        location->SetControl(50);
    }
    // Home 500 and Mill 2500 at half control.
    EXPECT_EQ(world->GetDailyIncome(), 1500);

    EXPECT_EQ(world->CountDeadMercenaries(), 0);
    CWorldCharacter& dusan = *world->FindCharacterByName("Dusan");
    dusan.SetFlags(dusan.GetFlags() | CWorldCharacter::FLAG_DEAD);
    EXPECT_EQ(world->CountDeadMercenaries(), 1);

    EXPECT_FALSE(world->IsAntagonistDefeated());
    CWorldCharacter* general = world->CreateCharacterFromTemplate("General", -1);
    EXPECT_FALSE(world->IsAntagonistDefeated());
    general->SetFlags(general->GetFlags() | CWorldCharacter::FLAG_DEAD);
    EXPECT_TRUE(world->IsAntagonistDefeated());
}

TEST_F(WorldTest, WorldObjectsAreFoundByKind)
{
    auto world = NewWorld();
    world->GiveStartKit();
    Logic::Kv::CWorldTroopManager& troops = world->GetTroopManager();
    Logic::Kv::CWorldObjectPlayerSquad& squad = FormSquad(*world, CMatVector2(200.0f, 200.0f));
    const Logic::Kv::CWorldObjectNPCSquad* garrison = world->GetWorldMap().GetLocations().FindLocation(2)->GetStationedSquad();
    ASSERT_NE(garrison, nullptr);

    const struct {
        int32_t kind;
        int32_t index;
        const CWorldObject* expected;
    } cases[] = {
        {0, 2, world->GetWorldMap().GetLocations().FindLocation(2)},
        {0, 42, nullptr},
        {1, 1, troops.GetEntries().front().get()},
        {2, squad.GetId(), &squad},
        {2, 40, nullptr},
        {3, garrison->GetId(), garrison},
        {3, -1, nullptr},
        {4, 1, nullptr},
        {5, 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(world->GetWorldObject(c.kind, c.index), c.expected) << c.kind << " " << c.index;
}

// The round trip: a world that has played for a while (hired squads on the
// move, an army wave marching, a battle pending, a character created late,
// a level site) is saved, loaded into a fresh world and saved again.
class WorldSaveTest : public WorldTest {
protected:
    std::unique_ptr<CWorld> PlayedWorld()
    {
        auto world = NewWorld();
        world->GiveStartKit();
        Logic::Kv::CWorldObjectPlayerSquad& squad = FormSquad(*world, CMatVector2(320.0f, 120.0f));
        // Mara, who likes Viktor, has come to like him better since they
        // joined: joining again on a reload would take that back.
        world->FindCharacterByName("Mara")->UpdateRelation(*world->FindCharacterByName("Viktor"), 3);
        EXPECT_EQ(world->FindCharacterByName("Mara")->GetRelationState(CWorldCharacter::RELATION_LIKES, 0), 3);
        EXPECT_TRUE(squad.TravelToPosition(CMatVector2(330.0f, 400.0f), CWorldObjectSquad::MODE_TERRAIN, false));
        squad.SetState(CWorldObjectSquad::STATE_TRAVELLING);
        // An army wave from the base against the player.
        world->GetWorldAI().SpawnAttackWave(3);
        world->CreateCharacterFromTemplate("Barkeep", -1);
        world->CreateGenericCharacter("Gunman");
        world->GetFinances()->ChangeMoney(-123, 1, u"ammo");
        world->GetCommunication().PostMessage(7, world->GetGameTime(), u"later", 5);
        world->SetTimeCompression(4);
        for (int32_t frame = 0; frame < 40; ++frame)
            world->Update(0.5f);
        return world;
    }
};

TEST_F(WorldSaveTest, AReloadedWorldSavesTheSameBytesOnceItsWaysArePlannedAgain)
{
    auto world = PlayedWorld();
    const std::vector<uint8_t> saved = Bytes(*world);
    bool loaded = false;
    auto reloaded = Reload(saved, loaded);
    ASSERT_TRUE(loaded);
    // The army wave's way was planned again; all else is as saved.
    EXPECT_NE(Bytes(*reloaded), saved);
    PlanWaysAgain(*world);
    EXPECT_EQ(Bytes(*reloaded), Bytes(*world));
    // A second round changes nothing more.
    auto second = Reload(Bytes(*reloaded), loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Bytes(*second), Bytes(*reloaded));

    EXPECT_EQ(reloaded->GetGameTime(), world->GetGameTime());
    EXPECT_EQ(reloaded->GetLastId(), world->GetLastId());
    ASSERT_EQ(reloaded->GetCharacters().size(), world->GetCharacters().size());
    for (size_t i = 0; i < world->GetCharacters().size(); ++i) {
        EXPECT_EQ(reloaded->GetCharacters()[i]->GetId(), world->GetCharacters()[i]->GetId());
        EXPECT_EQ(reloaded->GetCharacters()[i]->GetName(), world->GetCharacters()[i]->GetName());
    }
    // Squads keep where they are, where they go and how far they are seen.
    const auto& before = world->GetTroopManager().GetNPCSquads();
    const auto& after = reloaded->GetTroopManager().GetNPCSquads();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i]->GetMembers(), before[i]->GetMembers()) << i;
        EXPECT_EQ(after[i]->GetVisibilityRadius(), before[i]->GetVisibilityRadius()) << i;
        std::vector<CMatVector2> routeBefore;
        std::vector<CMatVector2> routeAfter;
        before[i]->GetRoutePoints(routeBefore);
        after[i]->GetRoutePoints(routeAfter);
        ASSERT_EQ(routeAfter.size(), routeBefore.size()) << i;
        for (size_t p = 0; p < routeBefore.size(); ++p) {
            EXPECT_EQ(routeAfter[p].x, routeBefore[p].x);
            EXPECT_EQ(routeAfter[p].y, routeBefore[p].y);
        }
        EXPECT_EQ(after[i]->IsStationed(), before[i]->IsStationed()) << i;
        EXPECT_EQ(after[i]->GetTarget() != nullptr, before[i]->GetTarget() != nullptr) << i;
    }
    // New characters continue from the saved last id.
    CWorldCharacter* late = reloaded->CreateCharacterFromTemplate("Militia2", -1);
    EXPECT_EQ(late->GetId(), int32_t(world->GetLastId() + 1));
}

TEST_F(WorldSaveTest, AReloadedWorldPlaysOnLikeTheOriginal)
{
    auto world = PlayedWorld();
    const std::vector<uint8_t> saved = Bytes(*world);
    CBaseRandom keep = random;
    bool loaded = false;
    auto reloaded = Reload(saved, loaded);
    ASSERT_TRUE(loaded);
    // The factor belongs to the player's session, not to the savegame.
    EXPECT_EQ(reloaded->GetTimeCompression(), 1u);
    reloaded->SetTimeCompression(world->GetTimeCompression());

    // Both continue from the same generator state for the same frames.
    CBaseRandom forReloaded = keep;
    for (int32_t frame = 0; frame < 20; ++frame) {
        random = keep;
        world->Update(0.5f);
        keep = random;
        random = forReloaded;
        reloaded->Update(0.5f);
        forReloaded = random;
    }
    EXPECT_EQ(Bytes(*reloaded), Bytes(*world));
}

TEST_F(WorldSaveTest, ABattleAndALevelSiteSurviveTheReload)
{
    auto world = NewWorld();
    world->GiveStartKit();
    Logic::Kv::CWorldObjectPlayerSquad& squad = FormSquad(*world, CMatVector2(200.0f, 200.0f));
    Logic::Kv::CWorldObjectNPCSquad& army = world->GetTroopManager().GetFreeNPCSquad();
    army.SetOwner(2);
    army.AddMember("Army2");
    army.AddMember("Army1a");
    army.SetPosition(CMatVector2(230.0f, 200.0f));
    world->RebuildObjectGrid();
    world->DetectEncounters();
    world->UpdateLevelSite();
    ASSERT_EQ(world->GetCombats().size(), 1u);
    ASSERT_NE(world->GetLevelSite(), nullptr);
    ASSERT_EQ(world->GetLevelSite()->object, world->GetCombats().front().get());

    const std::vector<uint8_t> saved = Bytes(*world);
    bool loaded = false;
    auto reloaded = Reload(saved, loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Bytes(*reloaded), saved);
    ASSERT_EQ(reloaded->GetCombats().size(), 1u);
    const Logic::Kv::CWorldObjectCombat& combat = *reloaded->GetCombats().front();
    EXPECT_EQ(combat.GetId(), world->GetCombats().front()->GetId());
    ASSERT_EQ(combat.GetAttackers().size(), 1u);
    ASSERT_EQ(combat.GetDefenders().size(), 1u);
    EXPECT_EQ(combat.GetAttackers().front(), reloaded->GetTroopManager().GetPlayerSquad(squad.GetId()));
    EXPECT_EQ(combat.GetDefenders().front(), reloaded->GetTroopManager().GetNPCSquad(army.GetId()));
    ASSERT_NE(reloaded->GetLevelSite(), nullptr);
    EXPECT_EQ(reloaded->GetLevelSite()->object, &combat);
}

TEST_F(WorldSaveTest, EveryCutShortWorldIsRefused)
{
    auto world = NewWorld();
    world->GiveStartKit();
    FormSquad(*world, CMatVector2(200.0f, 200.0f));
    const std::vector<uint8_t> saved = Bytes(*world);
    for (size_t length = 0; length < saved.size(); ++length) {
        const std::vector<uint8_t> cut(saved.begin(), saved.begin() + std::ptrdiff_t(length));
        bool loaded = true;
        Reload(cut, loaded);
        EXPECT_FALSE(loaded) << "cut at " << length << " of " << saved.size();
    }
}

TEST_F(WorldSaveTest, AWorldWhoseLoadFailsHalfWayStillPlays)
{
    auto world = PlayedWorld();
    const std::vector<uint8_t> saved = Bytes(*world);
    // Cuts inside the characters, the troops and the battles.
    for (const size_t length : {saved.size() / 4, saved.size() / 2, saved.size() - 40}) {
        auto target = PlayedWorld();
        const std::vector<uint8_t> cut(saved.begin(), saved.begin() + std::ptrdiff_t(length));
        EXPECT_FALSE(ReadWorldChunk(cut, *target)) << length;
        target->Update(2.0f);
        EXPECT_FALSE(Bytes(*target).empty());
    }
}

TEST_F(WorldSaveTest, ACharacterOfAVanishedTemplateIsSkippedWhole)
{
    auto world = NewWorld();
    world->CreateCharacterFromTemplate("Barkeep", -1);
    world->CreateCharacterFromTemplate("Militia3", -1);
    const std::vector<uint8_t> saved = Bytes(*world);

    // The same files without the barkeep's template.
    std::string text = ToolWorldCharacterText();
    const size_t start = text.find("Character(\"Barkeep\"");
    text.erase(start, text.find("Character(", start + 1) - start);
    TestWriteDiskFile(root + "configs/characters.txt", std::vector<uint8_t>(text.begin(), text.end()));
    database = std::make_unique<Logic::Kv::CCharacterDatabase>(root);
    FillKitItems(database->GetItemTable());
    ASSERT_EQ(database->FindTemplate("Barkeep"), nullptr);

    bool loaded = false;
    auto reloaded = Reload(saved, loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(reloaded->FindCharacterByName("Barkeep"), nullptr);
    EXPECT_NE(reloaded->FindCharacterByName("Militia3"), nullptr);
    EXPECT_EQ(reloaded->GetCharacters().size(), world->GetCharacters().size() - 1);
    // The trade stays: traders are stored apart from characters.
    EXPECT_NE(reloaded->FindTraderByName("Barkeep"), nullptr);
}

TEST_F(WorldSaveTest, ACharacterAskingForANewIdIsRefusedSoThatNoIdIsHeldTwice)
{
    auto world = NewWorld();
    world->CreateCharacterFromTemplate("Barkeep", -1);
    world->CreateCharacterFromTemplate("Militia3", -1);
    const std::vector<uint8_t> saved = Bytes(*world);
    // The id stored before the second character's template name.
    const std::string name = "Militia3";
    std::vector<uint8_t> pattern = {uint8_t(name.size()), 0, 0, 0};
    pattern.insert(pattern.end(), name.begin(), name.end());
    const auto at = std::search(saved.begin(), saved.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, saved.end());
    const size_t idOffset = size_t(at - saved.begin()) - 4;

    struct SCase {
        uint32_t id;
        bool loads;
    };
    const uint32_t barkeep = uint32_t(world->FindCharacterByName("Barkeep")->GetId());
    const uint32_t militia = uint32_t(world->FindCharacterByName("Militia3")->GetId());
    for (const SCase& c : {SCase{militia, true}, SCase{barkeep, false}, SCase{0xFFFFFFFFu, false}}) {
        std::vector<uint8_t> patched = saved;
        for (size_t b = 0; b < 4; ++b)
            patched[idOffset + b] = uint8_t(c.id >> (8 * b));
        bool loaded = false;
        auto reloaded = Reload(patched, loaded);
        EXPECT_EQ(loaded, c.loads) << c.id;
        if (loaded) {
            // What loads saves what loads again.
            Reload(Bytes(*reloaded), loaded);
            EXPECT_TRUE(loaded) << c.id;
        }
    }
}

}  // namespace
}  // namespace LogicTest
