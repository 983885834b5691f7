/*
 * Checks rooms, matches, messages, slots and matchmaking on a single machine, advancing time by
 * hand. Some tests start a room themselves through StartRoom and call its Update; others ask
 * matchmaking for one and call RunUpdate on the main object, which also tends rooms that are
 * leaving or closed. Most state changes only show after an update, so the number and order of
 * updates are part of what is tested. Recorders added to listener lists show which events came and
 * how often.
 */
#include "network/NetMatchmaking.h"
#include "network/NetPeerMesh.h"
#include "network/NetRoom.h"
#include "network/NetRoomCommHost.h"
#include "tests/network/NetRoomSupport.h"
#include "tests/network/NetTestSupport.h"

#include <gtest/gtest.h>

using namespace Network;
using namespace NetTest;

namespace {

class CRoomTest : public CSetUpLayer {
protected:
    CMatchmaking& Matchmaking() { return *main->GetMatchmaking(); }

    // A local room made the way the game asks for one, after its first update.
    CRoomWin32* StartRoom(CTestHandle& handle, uint32_t publicSlots = 4)
    {
        // The handle holds the room; the returned pointer is only a shortcut and is good as long
        // as something still holds the room. After the update the room has one player, that of the
        // primary profile, which takes up one of the public slots.
        CTestRoom* room = new CTestRoom(nullptr);
        handle.Assign(room);
        SRoomCreateParams params;
        params.publicSlots = publicSlots;
        room->Start(params, Profile(0));
        room->Update(0.1f);
        return room;
    }
};

// Keeps the sender and argument of each notification in order. For the player lists the argument
// is the address of the player concerned.
struct SHeard {
    static void Hear(void* object, void* sender, uintptr_t argument)
    {
        static_cast<SHeard*>(object)->heard.emplace_back(sender, argument);
    }
    std::vector<std::pair<void*, uintptr_t>> heard;
};

// The channel is chosen when the room is constructed, so no Start or Update is needed here.
TEST_F(CRoomTest, ARoomClaimsTheFirstChannelTheTableLeavesFree)
{
    struct SCase {
        const char* name;
        size_t present;     // entries 0 .. present-1 in use
        int hole;           // an entry among them not in use, or -1
        uint8_t expected;
    };
    const SCase cases[] = {
        {"empty table", 0, -1, 0},
        {"three in use", 3, -1, 3},
        {"a hole at 2", 6, 2, 2},
        {"all 255 in use", 255, -1, 255},
    };
    for (const SCase& c : cases) {
        std::vector<SChannel>& table = main->GetChannels();
        table.assign(c.present, SChannel{1, 1});
        // With six entries and number 2 cleared, the room takes 2 rather than appending a seventh.
        if (c.hole >= 0)
            table[size_t(c.hole)].present = 0;
        CHandle<CRoom> handle;
        handle.Assign(new CRoomWin32(nullptr));
        EXPECT_EQ(c.expected, handle->GetRoomChannel()) << c.name;
        // A room without a channel has no entry of its own to look at.
        if (c.expected != CRoom::kNoChannel) {
            ASSERT_GT(handle->GetChannels().size(), c.expected) << c.name;
            EXPECT_EQ(3, handle->GetChannels()[c.expected].flags) << c.name;
            EXPECT_EQ(1, handle->GetChannels()[c.expected].present) << c.name;
            // The room's table grows only when the channel lies behind the used entries: three in
            // use give max(3, 4) = 4, while a hole at 2 among six leaves max(6, 3) = 6.
            EXPECT_EQ(std::max<size_t>(c.present, c.expected + 1u), handle->GetChannels().size()) << c.name;
        }
        // The main table is the room's model, never changed by it.
        EXPECT_EQ(c.present, main->GetChannels().size()) << c.name;
    }
}

TEST_F(CRoomTest, SuccessiveStartsCountTheRoomIdsUp)
{
    // The counter is static and carries on across rooms, so the test compares with its present
    // value rather than with fixed ids.
    const uint64_t first = CRoomWin32::GetNextRoomId();
    EXPECT_GE(first, 1u);
    std::vector<uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
        // Each handle goes at the end of its round, so the ids rise even though the earlier room
        // has been let go.
        CTestHandle handle;
        StartRoom(handle);
        ids.push_back(handle->GetRoomId());
    }
    EXPECT_EQ((std::vector<uint64_t>{first, first + 1, first + 2}), ids);
}

TEST_F(CRoomTest, TrackedCreationGivesThePrimaryProfileItsPlayerAndKeepsOthersWaiting)
{
    SRoomCreateParams params;
    params.publicSlots = 4;
    CHandle<CRoom> room;
    ASSERT_EQ(kResultDone, Matchmaking().CreateRoomTracked(Profile(0), params, room));
    EXPECT_EQ(CRoom::kStateCreating, room->GetState());
    main->RunUpdate(0.1f);
    EXPECT_EQ(CRoom::kStateInRoom, room->GetState());
    ASSERT_EQ(1u, room->GetPlayerCount());
    const CPlayer* player = room->GetPlayer(0);
    EXPECT_EQ(1u, player->GetPlayerId());
    EXPECT_EQ(7, player->GetSlot());
    EXPECT_TRUE(player->IsLocal());
    EXPECT_TRUE(player->IsHostPlayer());
    EXPECT_EQ(Profile(0), player->GetProfile());
    EXPECT_EQ(u"Player 1", player->GetCurrentName());

    CHandle<CRoom> second;
    // One profile cannot have two tracked rooms at a time. The refused call leaves the handle
    // empty.
    EXPECT_EQ(kResultBusy, Matchmaking().CreateRoomTracked(Profile(0), params, second));
    EXPECT_FALSE(second);

    EXPECT_EQ(kResultDone, Matchmaking().LeaveRoom(room.Get()));
    EXPECT_EQ(CRoom::kStateLeaving, room->GetState());
    main->RunUpdate(0.1f);
    EXPECT_EQ(CRoom::kStateClosed, room->GetState());
    // The profile is free again once its room has closed, although the first handle still holds
    // that closed room.
    EXPECT_EQ(kResultDone, Matchmaking().CreateRoomTracked(Profile(0), params, second));
    EXPECT_TRUE(second);
}

// The two refusals differ: the broadcast flag gives kResultNotAvailable, a missing profile
// kResultRefused. Neither may leave a room in the list.
TEST_F(CRoomTest, CreationIsRefusedForBroadcastRooms)
{
    SRoomCreateParams params;
    params.settingFlags = CRoom::kFlagBroadcast;
    CHandle<CRoom> room;
    EXPECT_EQ(kResultNotAvailable, Matchmaking().CreateRoomTracked(Profile(0), params, room));
    EXPECT_FALSE(room);
    EXPECT_EQ(kResultRefused, Matchmaking().CreateRoom(nullptr, SRoomCreateParams(), room));
    EXPECT_TRUE(Matchmaking().GetRooms().empty());
}

TEST_F(CRoomTest, ARoomTheGameDropsIsLeftShutDownAndForgottenWithinTwoUpdates)
{
    SHeard closed;
    Matchmaking().GetRoomClosedListeners().Add(&closed, SHeard::Hear);
    CHandle<CRoom> room;
    ASSERT_EQ(kResultDone, Matchmaking().CreateRoomTracked(Profile(0), SRoomCreateParams{0, 4, 0, 0}, room));
    main->RunUpdate(0.1f);
    ASSERT_EQ(CRoom::kStateInRoom, room->GetState());
    room.Release();
    // Matchmaking still lists the room after the game's handle has gone, so it can be shut down in
    // order by the next updates instead of vanishing at once.
    ASSERT_EQ(1u, Matchmaking().GetRooms().size());
    main->RunUpdate(0.1f);
    main->RunUpdate(0.1f);
    EXPECT_TRUE(Matchmaking().GetRooms().empty());
    EXPECT_TRUE(Matchmaking().GetClosedRooms().empty());
    ASSERT_EQ(1u, closed.heard.size());
}

TEST_F(CRoomTest, AClosedRoomTheGameStillHoldsIsKeptAndUpdated)
{
    CHandle<CRoom> room;
    ASSERT_EQ(kResultDone, Matchmaking().CreateRoomTracked(Profile(0), SRoomCreateParams{0, 4, 0, 0}, room));
    main->RunUpdate(0.1f);
    Matchmaking().LeaveRoom(room.Get());
    // More updates than closing takes, to show that the room stays among the closed ones for as
    // long as the handle holds it. After the release a single update clears it.
    for (int i = 0; i < 3; ++i)
        main->RunUpdate(0.1f);
    EXPECT_TRUE(Matchmaking().GetRooms().empty());
    EXPECT_EQ(1u, Matchmaking().GetClosedRooms().size());
    room.Release();
    main->RunUpdate(0.1f);
    EXPECT_TRUE(Matchmaking().GetClosedRooms().empty());
}

// Record takes the player id, slot, peer id and profile index first. A new record pushes out a
// player that has the same slot, or the same peer and profile index; an identical record changes
// nothing and notifies nobody.
TEST_F(CRoomTest, AddingAPlayerReplacesOnlyWhatConflicts)
{
    CTestHandle handle;
    CRoom* room = StartRoom(handle, 8);
    room->AddPlayer(Record(20, 30, 9, 1, 0x40));
    SHeard added, removed;
    room->GetList(CRoom::kListPlayerAdded).Add(&added, SHeard::Hear);
    room->GetList(CRoom::kListPlayerRemoved).Add(&removed, SHeard::Hear);

    room->AddPlayer(Record(20, 30, 9, 1, 0x40));
    EXPECT_TRUE(added.heard.empty());
    EXPECT_TRUE(removed.heard.empty());
    EXPECT_EQ(2u, room->GetPlayerCount());

    // Keeps the replaced player alive past its removal. Otherwise the address in the notification
    // could belong to freed memory and the comparison below would prove nothing.
    COwnerRef<CPlayer> old(room->FindPlayerBySlot(30));
    // Only the slot clashes here: id 21 and profile index 2 are new, but slot 30 belongs to player
    // 20.
    room->AddPlayer(Record(21, 30, 9, 2, 0x40));
    ASSERT_EQ(1u, removed.heard.size());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(old.Get()), removed.heard[0].second);
    ASSERT_EQ(1u, added.heard.size());
    const CPlayer* fresh = reinterpret_cast<const CPlayer*>(added.heard[0].second);
    EXPECT_EQ(21u, fresh->GetPlayerId());
    // The primary player has index 0, so the newcomer stands where the replaced player stood.
    EXPECT_EQ(1, fresh->GetListIndex());
    EXPECT_EQ(2u, room->GetPlayerCount());
    EXPECT_EQ(21u, room->GetHighestPlayerId());
    EXPECT_EQ(30, room->GetLastSlot());

    // Same peer and profile index: the same seat, taken over.
    room->AddPlayer(Record(22, 31, 9, 2, 0x50));
    EXPECT_EQ(2u, removed.heard.size());
    EXPECT_EQ(nullptr, room->FindPlayerById(21));
    // A player the room let go of no longer counts on it.
    old.Reset();
}

// Player 20 sits on another peer, so its removal leaves the room running. Once the last local
// player goes, the room has nobody to serve on this machine and starts to leave at once, without
// waiting for an update.
TEST_F(CRoomTest, RemovingTheLastLocalPlayerLeavesTheRoom)
{
    CTestHandle handle;
    CRoom* room = StartRoom(handle, 8);
    room->AddPlayer(Record(20, 30, 9, 1));
    const uint32_t local = room->GetPlayer(0)->GetPlayerId();

    room->RemovePlayer(20, 3);
    EXPECT_EQ(CRoom::kStateInRoom, room->GetState());
    EXPECT_EQ(1u, room->GetPlayerCount());

    room->RemovePlayer(local, 3);
    EXPECT_EQ(CRoom::kStateLeaving, room->GetState());
    EXPECT_EQ(0u, room->GetPlayerCount());
}

// The first candidates are marked, as many as there are free public slots, and the result is true
// only if all of them fit. Four slots with two players leave two, so three candidates give true,
// true, false and the result false. With three players in two slots the unsigned difference must
// not wrap round to a huge number of free slots.
TEST_F(CRoomTest, ReserveSlotsCountsOnlyFreePublicSlots)
{
    struct SCase {
        const char* name;
        uint32_t publicSlots;
        uint32_t players;
        size_t records;
        std::vector<bool> marked;
        bool result;
    };
    const SCase cases[] = {
        {"room for two of three", 4, 2, 3, {true, true, false}, false},
        {"room for all", 6, 2, 3, {true, true, true}, true},
        {"full", 3, 3, 2, {false, false}, false},
        {"overfull", 2, 3, 1, {false}, false},
    };
    for (const SCase& c : cases) {
        CTestHandle handle;
        CRoom* room = StartRoom(handle, c.publicSlots);
        // Starts at 1 because the primary player is already in the room. Ids, slots and peers all
        // differ, so no record replaces another.
        for (uint32_t i = 1; i < c.players; ++i)
            room->AddPlayer(Record(100 + i, uint8_t(100 + i), 50 + i, 0));
        ASSERT_EQ(c.players, room->GetPlayerCount()) << c.name;
        std::vector<SPlayerRecord> candidates(c.records);
        std::vector<bool> fits;
        EXPECT_EQ(c.result, room->ReserveSlots(candidates, fits)) << c.name;
        EXPECT_EQ(c.marked, fits) << c.name;
    }
}

TEST_F(CRoomTest, NoSlotsAreReservedDuringAMatchUnlessPlayersMayJoinOne)
{
    CTestHandle handle;
    CRoom* room = StartRoom(handle, 8);
    // A match that has merely been created already closes the room to newcomers; it need not be
    // loaded or started.
    room->GetActiveComm()->CreateMatch({1});
    std::vector<bool> fits;
    EXPECT_FALSE(room->ReserveSlots({SPlayerRecord()}, fits));
    EXPECT_EQ(std::vector<bool>{false}, fits);
    room->SetSettingFlags(room->GetSettingFlags() | CRoom::kFlagJoinInMatch);
    EXPECT_TRUE(room->ReserveSlots({SPlayerRecord()}, fits));
}

// Feeds raw message bytes into a started room and collects the payloads it hands on, in order of
// delivery. What is not in delivered was either dropped or is still pending, and GetPendingCount
// tells the two apart.
class CMessageTest : public CRoomTest {
protected:
    void SetUp() override
    {
        CRoomTest::SetUp();
        // Channel 0 waits for the match; channel 1 is the room's own.
        main->GetChannels() = {SChannel{CRoom::kChannelFlagHeld, 1}};
        // The room models its channels on the main table when it is constructed, so the table has
        // to be set first. Entry 0 is in use, which leaves 1 for the room.
        room = StartRoom(handle, 8);
        ASSERT_EQ(1, room->GetRoomChannel());
        room->GetList(CRoom::kListMessage).Add(this, Heard);
    }

    static void Heard(void* object, void*, uintptr_t argument)
    {
        const SRoomMessage& message = *reinterpret_cast<const SRoomMessage*>(argument);
        static_cast<CMessageTest*>(object)->delivered.push_back(message.payload);
    }

    // Builds the layout the room reads: the sender's slot, the number of recipients, their slots,
    // then the payload up to the end. Message(7, {9, 7}, {1, 2, 3}) gives 7, 2, 9, 7, 1, 2, 3.
    static std::vector<uint8_t> Message(uint8_t sender, std::vector<uint8_t> recipients, std::vector<uint8_t> payload)
    {
        std::vector<uint8_t> bytes = {sender, uint8_t(recipients.size())};
        bytes.insert(bytes.end(), recipients.begin(), recipients.end());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    CTestHandle handle;
    CRoom* room = nullptr;
    std::vector<std::vector<uint8_t>> delivered;
};

TEST_F(CMessageTest, AMessageNamesItsSenderAndRecipientsBySlot)
{
    struct SCatch {
        static void Hear(void* object, void*, uintptr_t argument)
        {
            const SRoomMessage& message = *reinterpret_cast<const SRoomMessage*>(argument);
            auto* self = static_cast<SCatch*>(object);
            self->sender = message.sender.Get();
            self->recipients.clear();
            for (const auto& recipient : message.recipients)
                self->recipients.push_back(recipient.Get());
            self->channel = message.channel;
        }
        CPlayer* sender = nullptr;
        std::vector<CPlayer*> recipients;
        uint8_t channel = 0;
    } caught;
    room->GetList(CRoom::kListMessage).Add(&caught, SCatch::Hear);
    Inject(*room, 0, 5, Message(7, {9, 7}, {1, 2, 3}));
    EXPECT_EQ(room->FindPlayerBySlot(7), caught.sender);
    // Nobody sits in slot 9. The recipient stays in the list as null, keeping its position, and
    // the message is delivered all the same.
    EXPECT_EQ((std::vector<CPlayer*>{nullptr, room->FindPlayerBySlot(7)}), caught.recipients);
    EXPECT_EQ(5, caught.channel);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{1, 2, 3}}), delivered);
}

// What happens on channel 0 depends on the match: without one, or with one not yet loaded,
// messages are dropped; once it is loaded here they are kept; after it has started they are
// delivered. Channel 2 is not held, so its message 4 overtakes the earlier message 3.
TEST_F(CMessageTest, MessagesOfAHeldChannelWaitForTheMatchToStart)
{
    Inject(*room, 0, 0, Message(7, {}, {1}));
    EXPECT_TRUE(delivered.empty()) << "no match: dropped";
    room->GetActiveComm()->CreateMatch({});
    COwnerRef<CMatch> match = room->GetMatch();
    Inject(*room, 0, 0, Message(7, {}, {2}));
    EXPECT_EQ(0u, room->GetPendingCount()) << "match created, not loaded: dropped";
    match->SetLoaded();
    Inject(*room, 0, 0, Message(7, {}, {3}));
    Inject(*room, 0, 2, Message(7, {}, {4}));
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{4}}), delivered);
    EXPECT_EQ(1u, room->GetPendingCount());
    room->Update(0.1f);  // starts the match: nobody else has to load it
    EXPECT_EQ(CMatch::kStateStarted, match->GetState());
    room->Update(0.1f);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{4}, {3}}), delivered);
    EXPECT_EQ(0u, room->GetPendingCount());
}

TEST_F(CMessageTest, TheEndOfAMatchDropsOnlyTheHeldChannelsMessages)
{
    // A joining room holds back messages of every channel. That is why all three are pending
    // below, although match 4 is not loaded and a room in its normal state would have dropped
    // those of channel 0.
    static_cast<CTestRoom*>(room)->ForceState(CRoom::kStateJoining);
    room->CreateMatch(4, {});
    Inject(*room, 0, 0, Message(7, {}, {1}));
    Inject(*room, 0, 2, Message(7, {}, {2}));
    Inject(*room, 0, 0, Message(7, {}, {3}));
    EXPECT_EQ(3u, room->GetPendingCount());
    // Must name the match created above. Both messages of channel 0 go, and the one of channel 2
    // waits until the room is back in its normal state.
    room->OnMatchEnded(4);
    EXPECT_EQ(1u, room->GetPendingCount());
    static_cast<CTestRoom*>(room)->ForceState(CRoom::kStateInRoom);
    room->Update(0.1f);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{2}}), delivered);
}

TEST_F(CMessageTest, AMessageShorterThanItsRecipientListIsDropped)
{
    // In turn: no bytes at all, no recipient count, five recipients announced with two present,
    // and three announced with two present. Channel 2 is not held, so a message that passed would
    // be delivered at once and show up.
    const std::vector<std::vector<uint8_t>> broken = {{}, {7}, {7, 5, 1, 2}, {7, 3, 1, 2}};
    for (const auto& bytes : broken)
        Inject(*room, 0, 2, bytes);
    EXPECT_TRUE(delivered.empty());
    Inject(*room, 0, 2, {7, 2, 1, 2});
    EXPECT_EQ(std::vector<std::vector<uint8_t>>{{}}, delivered) << "exactly its recipients: an empty payload";
}

TEST_F(CMessageTest, HeldBackPayloadBeyondHalfAMebibyteMakesTheRoomLeave)
{
    struct SCase {
        size_t lastPayload;
        uint32_t state;
    };
    // Eight messages of 65,533 payload bytes hold 524,264 bytes; a joining
    // room holds every message back.
    const SCase cases[] = {{24, CRoom::kStateJoining}, {25, CRoom::kStateLeaving}};
    for (const SCase& c : cases) {
        CTestHandle other;
        CRoom* held = StartRoom(other, 8);
        static_cast<CTestRoom*>(held)->ForceState(CRoom::kStateJoining);
        for (int i = 0; i < 8; ++i)
            Inject(*held, 0, 2, Message(7, {}, std::vector<uint8_t>(65533, uint8_t(i))));
        Inject(*held, 0, 2, Message(7, {}, std::vector<uint8_t>(c.lastPayload, 9)));
        // Taking in the ninth message does not make the room leave; the total takes effect in the
        // update that follows.
        ASSERT_EQ(9u, held->GetPendingCount());
        held->Update(0.1f);
        EXPECT_EQ(c.state, held->GetState()) << c.lastPayload;
    }
}

TEST_F(CRoomTest, OnOneMachineALoadedMatchStartsAtTheNextUpdateWithoutSending)
{
    CTestHandle handle;
    CRoom* room = StartRoom(handle);
    SHeard created, started;
    room->GetList(CRoom::kListMatchCreated).Add(&created, SHeard::Hear);
    room->GetList(CRoom::kListMatchStarted).Add(&started, SHeard::Hear);
    ASSERT_TRUE(room->GetActiveComm()->CreateMatch({5, 6}));
    COwnerRef<CMatch> match = room->GetMatch();
    ASSERT_TRUE(match);
    EXPECT_EQ(1u, match->GetMatchId());
    EXPECT_EQ(1u, created.heard.size());
    match->SetLoaded();
    EXPECT_EQ(CMatch::kStateLoaded, match->GetState());
    // With no other machine to tell, loading must queue nothing; the same is checked again after
    // the start.
    EXPECT_EQ(0u, room->GetPeerMesh()->GetQueuedCount());
    room->Update(0.1f);
    EXPECT_EQ(CMatch::kStateStarted, match->GetState());
    EXPECT_EQ(1u, started.heard.size());
    EXPECT_EQ(0u, room->GetPeerMesh()->GetQueuedCount());
}

TEST_F(CRoomTest, AMatchEndedOnOneMachineIsReleasedAndItsListenersLeaveTheRoom)
{
    CTestHandle handle;
    CRoom* room = StartRoom(handle);
    room->GetActiveComm()->CreateMatch({});
    COwnerRef<CMatch> match = room->GetMatch();
    // Counted while the match is alive, so it includes the match's own entry on the room's closed
    // list. That entry must be gone when the last reference to the match is.
    const size_t closedListeners = room->GetList(CRoom::kListRoomClosed).GetCount();
    match->SetLoaded();
    room->Update(0.1f);
    match->End(false);
    EXPECT_EQ(CMatch::kStateEnding, match->GetState());
    room->Update(0.1f);  // the room reports the end to the host side
    room->Update(0.1f);  // which ends it
    EXPECT_EQ(CMatch::kStateEnded, match->GetState());
    EXPECT_EQ(nullptr, room->PeekMatch());
    match.Reset();
    EXPECT_EQ(closedListeners - 1, room->GetList(CRoom::kListRoomClosed).GetCount());
}

TEST_F(CRoomTest, AMatchNobodyHoldsLeavesTheListsOfARoomTheGameDropped)
{
    // The room is orphaned while its match runs; the match goes at the
    // shutdown and must not stay on the room's lists. No matchmaking tends
    // this room, so it closes as the game lets go.
    SHeard closed;
    CTestHandle handle;
    CRoom* room = StartRoom(handle);
    room->GetActiveComm()->CreateMatch({});
    // Keeps the object alive for the checks without counting as the game's hold on it, so
    // releasing the handle still closes the room.
    CInternalRef<CRoom> keep(room);
    room->GetList(CRoom::kListRoomClosed).Add(&closed, SHeard::Hear);
    // Taken after the test's own recorder was added, so that the only difference left is the entry
    // of the match.
    const size_t closedListeners = room->GetList(CRoom::kListRoomClosed).GetCount();
    handle.Release();
    EXPECT_EQ(CRoom::kStateClosed, room->GetState());
    EXPECT_EQ(1u, closed.heard.size());
    EXPECT_EQ(nullptr, room->PeekMatch());
    EXPECT_EQ(closedListeners - 1, room->GetList(CRoom::kListRoomClosed).GetCount());
    room->Update(0.1f);
    EXPECT_EQ(1u, closed.heard.size()) << "closed once";
}

TEST_F(CRoomTest, ARoomDroppedBeforeItsFirstUpdateStartsNoHostAndGoes)
{
    // A baseline rather than zero: the test asks that this room be destroyed, not merely dropped
    // from matchmaking's lists.
    const int32_t rooms = CRoom::GetLiveCount();
    SHeard added;
    CHandle<CRoom> room;
    ASSERT_EQ(kResultDone, Matchmaking().CreateRoomTracked(Profile(0), SRoomCreateParams{0, 4, 0, 0}, room));
    room->GetList(CRoom::kListPlayerAdded).Add(&added, SHeard::Hear);
    room.Release();
    main->RunUpdate(0.1f);
    main->RunUpdate(0.1f);
    EXPECT_TRUE(added.heard.empty()) << "no host made players";
    EXPECT_TRUE(Matchmaking().GetRooms().empty());
    EXPECT_TRUE(Matchmaking().GetClosedRooms().empty());
    EXPECT_EQ(rooms, CRoom::GetLiveCount());
}

// The online layer goes while a room's match runs: whether the game let go
// of the room before, after, or lets go of the match last, nothing is left.
TEST_F(CRoomTest, TheLayerGoingWithAMatchAliveLeavesNoRoomBehind)
{
    enum class EOrder { RoomThenLayer, LayerThenRoom, MatchHeldLast };
    for (const EOrder order : {EOrder::RoomThenLayer, EOrder::LayerThenRoom, EOrder::MatchHeldLast}) {
        SCOPED_TRACE(int(order));
        // Each pass destroys the singletons, so each one needs the layer set up anew.
        CSetUpLayer::SetUp();
        const int32_t rooms = CRoom::GetLiveCount();
        CHandle<CRoom> room;
        ASSERT_EQ(kResultDone, Matchmaking().CreateRoomTracked(Profile(0), SRoomCreateParams{0, 4, 0, 0}, room));
        main->RunUpdate(0.1f);
        ASSERT_EQ(1u, room->GetPlayerCount());
        ASSERT_TRUE(room->GetActiveComm()->CreateMatch({1, 2}));
        COwnerRef<CMatch> match = room->GetMatch();
        match->SetLoaded();
        main->RunUpdate(0.1f);
        ASSERT_EQ(CMatch::kStateStarted, match->GetState());
        // The local reference would keep the match alive beyond the layer; only the last order
        // wants that.
        if (order != EOrder::MatchHeldLast)
            match.Reset();
        if (order != EOrder::LayerThenRoom)
            room.Release();
        CBaseSingleton::DestroyAll();
        // Lets go of the room after the layer in the order LayerThenRoom. In the other two the
        // handle is already empty.
        room.Release();
        // Only set in the order MatchHeldLast. The match outlives its room there, so its pointer
        // to the room must have been cleared.
        if (match) {
            EXPECT_EQ(nullptr, match->GetRoom()) << "the match let go of its room";
            match.Reset();
        }
        EXPECT_EQ(rooms, CRoom::GetLiveCount());
    }
}

TEST_F(CRoomTest, AllocateSlotSkipsZeroAndFailsOnceEverySlotIsTaken)
{
    CTestHandle handle;
    // More public slots than there are slot numbers, so that the 255 usable numbers are what runs
    // out.
    CRoom* room = StartRoom(handle, 300);
    CRoomCommHost* host = room->GetHostComm();
    // The primary player sits in slot 7; slot 1 is free. Activation puts
    // the last slot 8 above the room's.
    room->AddPlayer(Record(2, 247, 9, 0));
    // The last slot becomes 247 + 8 = 255. The search goes on from there, wraps to 0, which is
    // never given out, and finds 1.
    host->Activate(0);
    ASSERT_EQ(255, host->GetLastSlot());
    uint8_t slot = 0;
    ASSERT_TRUE(host->AllocateSlot(slot));
    EXPECT_EQ(1, slot);

    // Allocating slot 1 above only named it, so it is still empty and gets filled here too. Ids
    // and peers differ from record to record, so none pushes out another.
    for (uint32_t s = 1; s < 256; ++s) {
        if (room->FindPlayerBySlot(uint8_t(s)) == nullptr)
            room->AddPlayer(Record(1000 + s, uint8_t(s), 100 + s, 0));
    }
    ASSERT_EQ(255u, room->GetPlayerCount());
    const uint32_t next = host->GetNextPlayerId();
    const uint8_t id[8] = {};
    EXPECT_FALSE(host->AddPlayerRecord(id, 0, 1, u"X"));
    // The player id is used up even though no slot was found for the record.
    EXPECT_EQ(next + 1, host->GetNextPlayerId());
    EXPECT_FALSE(host->AllocateSlot(slot));
}

TEST_F(CRoomTest, ActivationContinuesFromTheRoomsHighestIdsAndLastSlot)
{
    CTestHandle handle;
    CRoom* room = StartRoom(handle, 8);
    room->AddPlayer(Record(7, 3, 9, 0));
    room->AddPlayer(Record(2, 12, 10, 0));  // slot 12 taken
    // Clashes with player 7 by slot as well as by peer and profile index, and replaces it. Id 7
    // then comes back in slot 40, so the highest id and the last slot used belong to different
    // players in the end.
    room->AddPlayer(Record(3, 3, 9, 0));    // back to last slot 3, id 7 replaced
    room->AddPlayer(Record(7, 40, 11, 0));
    room->AddPlayer(Record(5, 3, 12, 0));
    ASSERT_EQ(7u, room->GetHighestPlayerId());
    ASSERT_EQ(3, room->GetLastSlot());
    CRoomCommHost* host = room->GetHostComm();
    // The next id is 7 + 1 = 8. The last slot becomes 3 + 8 = 11, so the search begins at 12.
    host->Activate(0);
    EXPECT_EQ(8u, host->GetNextPlayerId());
    uint8_t slot = 0;
    ASSERT_TRUE(host->AllocateSlot(slot));
    EXPECT_EQ(13, slot) << "12 is taken, 13 the next free above it";
    host->Activate(2);
    // Activating with 2 moves the ids up by 2,000: 7 + 1 + 2,000 = 2,008. Match ids are moved by
    // the same amount.
    EXPECT_EQ(2008u, host->GetNextPlayerId());
    EXPECT_EQ(2001u + room->GetHighestMatchId(), host->GetNextMatchId());
}

struct STaskCase {
    const char* name;
    std::vector<uint32_t> freeSlots;  // per description, the last tried first
    uint32_t state;
    size_t left;  // descriptions not tried
};

// The task takes descriptions from the back of the list and passes over full rooms. One with free
// slots ends the search with kResultNotAvailable and leaves the others untried: {0, 0, 3} stops at
// once with two left, {3, 0, 0} only after the two full ones. If every room was full, the task
// creates its own.
TEST_F(CRoomTest, ATaskTriesItsRoomsLastToFirstThenCreatesOne)
{
    const STaskCase cases[] = {
        {"three full rooms", {0, 0, 0}, CMatchmakingTask::kStateCreated, 0},
        {"a joinable room tried first", {0, 0, 3}, CMatchmakingTask::kStateFailed, 2},
        {"a joinable room tried last", {3, 0, 0}, CMatchmakingTask::kStateFailed, 0},
    };
    for (const STaskCase& c : cases) {
        std::vector<SRoomDescription> descriptions;
        for (uint32_t free : c.freeSlots) {
            SRoomDescription description;
            description.roomId = 900 + descriptions.size();
            description.publicSlots = 4;
            description.freePublicSlots = free;
            descriptions.push_back(description);
        }
        std::vector<std::pair<CRoom*, uint32_t>> results;
        struct SResults {
            // The vector itself is registered as the listener's object, so the cast has to name
            // exactly its type.
            static void Hear(void* object, void*, uintptr_t argument)
            {
                const auto& result = *reinterpret_cast<const SMatchmakingResult*>(argument);
                static_cast<std::vector<std::pair<CRoom*, uint32_t>>*>(object)->emplace_back(result.room,
                                                                                            result.result);
            }
        };
        CHandle<CMatchmakingTask> task;
        task.Assign(new CMatchmakingTask(Matchmaking(), SRoomCreateParams{0, 4, 0, 0}, Profile(0), descriptions));
        task->GetCompletionListeners().Add(&results, SResults::Hear);
        Matchmaking().AddTask(task.Get());
        main->RunUpdate(0.1f);
        EXPECT_EQ(CMatchmakingTask::kStateWaiting, task->GetState()) << c.name;
        // The first 0.1 s leave the task waiting. With 0.25 s in all it settles, going through the
        // whole list within this one update if need be.
        main->RunUpdate(0.15f);
        EXPECT_EQ(c.state, task->GetState()) << c.name;
        EXPECT_EQ(c.left, task->GetDescriptionCount()) << c.name;
        if (c.state == CMatchmakingTask::kStateFailed) {
            EXPECT_EQ(nullptr, task->GetRoom()) << c.name;
            EXPECT_EQ((std::vector<std::pair<CRoom*, uint32_t>>{{nullptr, kResultNotAvailable}}), results) << c.name;
            EXPECT_TRUE(Matchmaking().GetRooms().empty()) << c.name;
        } else {
            EXPECT_NE(nullptr, task->GetRoom()) << c.name;
            // A created room is not announced as a completion at this point; only the task itself
            // gives access to it.
            EXPECT_TRUE(results.empty()) << c.name;
            ASSERT_EQ(1u, Matchmaking().GetRooms().size()) << c.name;
            Matchmaking().LeaveRoom(task->GetRoom());
        }
        task.Release();
        // Gives matchmaking time to drop the released task and to close the room, so that the next
        // case starts with empty lists.
        for (int i = 0; i < 3; ++i)
            main->RunUpdate(0.1f);
        EXPECT_EQ(0u, Matchmaking().GetTaskCount()) << c.name;
        EXPECT_TRUE(Matchmaking().GetRooms().empty()) << c.name;
    }
}

// Removing an entry during Notify moves the later ones forward. A plain loop by index would call
// entry 1, find the last listener moved from 2 to 1, go on to 2 and miss it.
TEST(ListenerList, AListenerThatRemovesItselfDoesNotSilenceTheNextOne)
{
    CListenerList list;
    struct SSelf {
        static void Hear(void* object, void*, uintptr_t)
        {
            auto* self = static_cast<SSelf*>(object);
            ++self->calls;
            if (self->leave)
                self->list->Remove(self, Hear);
        }
        CListenerList* list;
        bool leave;
        int calls = 0;
    };
    SSelf first{&list, false}, leaving{&list, true}, last{&list, false};
    list.Add(&first, SSelf::Hear);
    list.Add(&leaving, SSelf::Hear);
    list.Add(&last, SSelf::Hear);
    list.Notify(nullptr, 0);
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(1, leaving.calls);
    EXPECT_EQ(1, last.calls);
    EXPECT_EQ(2u, list.GetCount());
}

}  // namespace
