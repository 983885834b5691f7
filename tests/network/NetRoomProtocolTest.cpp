/*
 * Feeds single packets to a room, lets time pass by calling Update, and checks the bytes it sends
 * back along with its state and player list. CProtocolTest runs the room as host, being peer 1;
 * CClientTest builds on it with peer 2 as a client of host 1. Packets enter the room directly
 * through Inject, while answers are read from the fake transport, whose list of sent messages is
 * shared by the rooms of one test and is cleared where earlier messages would disturb a check.
 * Rooms live until TearDown, which drops them before the input service and the transport go.
 */
#include "base/BaseMemoryStream.h"
#include "network/NetPeerMesh.h"
#include "network/NetRoom.h"
#include "network/NetRoomCommClient.h"
#include "network/NetRoomCommHost.h"
#include "tests/network/NetRoomSupport.h"
#include "tests/network/NetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Network;
using namespace Network::RoomPacket;
using namespace NetTest;

namespace {

constexpr uint32_t kAddress1 = 0x0A000001;
constexpr uint32_t kAddress2 = 0x0A000002;
constexpr uint32_t kAddress3 = 0x0A000003;

uint32_t AddressOf(uint64_t peer)
{
    return 0x0A000000u + uint32_t(peer);
}

// The fixture keeps the rooms it makes, so a test can loop over several cases and build a fresh
// room for each without releasing the one before.
class CProtocolTest : public CSetUpLayer {
protected:
    void SetUp() override
    {
        CSetUpLayer::SetUp();
        input = new CBareInput;
        // Profile 0 alone gets a connected controller, so a client room asks to join with exactly
        // one player.
        input->SetController(0, new CFlagController(1));
    }
    void TearDown() override
    {
        // The rooms go first: each handle updates its room a last time as it is destroyed, and
        // that update still needs the input service, the transport and the base set-up.
        handles.clear();
        input->Release();
        CSetUpLayer::TearDown();
    }

    // A room on the fake transport, after its first update, its other
    // machines added and connected.
    CTestRoom* MakeRoom(uint64_t local, uint64_t host, std::vector<uint64_t> others, uint32_t publicSlots = 30,
                        uint32_t settingFlags = CRoom::kFlagBroadcast)
    {
        // The handle takes the room before Start, so the room is owned from then on; the raw
        // pointer returned below stays good until TearDown clears the handles.
        auto handle = std::make_unique<CTestHandle>();
        CEndpointIp endpoint(10, 0, 0, uint8_t(local));
        CTestRoom* room = new CTestRoom(nullptr, local, host, transport, endpoint, settingFlags);
        handle->Assign(room);
        handles.push_back(std::move(handle));
        SRoomCreateParams params;
        params.publicSlots = publicSlots;
        room->Start(params, Profile(0));
        // The peers are added after this update and connect in the next one, because a fake socket
        // reaches its connected state in an update. Both updates count towards the room's timers,
        // 0.2 s in all.
        room->Update(0.1f);
        for (uint64_t other : others)
            room->GetPeerMesh()->AddPeer(other, CEndpointIp(10, 0, 0, uint8_t(other)));
        // For a client whose host is among the others, this update also sends the join request, so
        // a test finds it in the transport as soon as MakeRoom returns.
        room->Update(0.1f);
        return room;
    }

    std::vector<std::vector<uint8_t>> SentTo(uint64_t peer, const CRoom& room) const
    {
        // The port carries the room channel, so messages the room sends to the same peer on other
        // channels are left out.
        return transport.SentTo(AddressOf(peer), uint16_t(CPeer::kChannelPortBase + room.GetRoomChannel()));
    }

    // Delivers a packet to the room as if the sender had sent it. It does not pass through the
    // transport, so it never shows up in SentTo.
    void Send(CRoom& room, uint64_t sender, const CBase& packet)
    {
        Inject(room, sender, room.GetRoomChannel(), Bytes(packet));
    }

    // The listed ids are the peers the sender claims to know, itself and the host included; the
    // host compares them with its own mesh.
    void Join(CRoom& room, uint64_t sender, std::vector<SJoiningPlayer> joining, std::vector<uint64_t> listed)
    {
        Send(room, sender, Client::CInitialConnection(std::move(joining), std::move(listed)));
    }

    // Declared before the handles, so it outlives them even if the fixture is destroyed without a
    // TearDown.
    CFakeSocketManager transport;
    CBareInput* input = nullptr;
    std::vector<std::unique_ptr<CTestHandle>> handles;
};

TEST_F(CProtocolTest, TheJoinAnswerAnnouncesThePlayersInChunksOfEight)
{
    CTestRoom* room = MakeRoom(1, 1, {2});
    // These players belong to peers 50 to 67, which are not in the mesh; they just fill the list
    // that the answer has to carry.
    for (uint32_t i = 0; i < 18; ++i)
        room->AddPlayer(Record(100 + i, uint8_t(100 + i), 50 + i, 0));
    // The host's own player and the 18 added ones.
    ASSERT_EQ(19u, room->GetPlayerCount());
    Join(*room, 2, {Joining(0, 0x20)}, {1, 2});

    const auto sent = SentTo(2, *room);
    // The transport was not cleared, so this also shows that peer 2 had been sent nothing before
    // its join, not even for the 18 added players. The list comes first, then the message that
    // closes it, then room data and the new player's announcement.
    ASSERT_EQ((std::vector<uint8_t>{kHostPeerConnectingPlayers, kHostPeerConnectingPlayers,
                                    kHostPeerConnectingPlayers, kHostPeerConnected, kHostRoomData, kHostAddPlayer}),
              Types(sent));
    std::vector<size_t> chunks;
    for (size_t i = 0; i < 3; ++i) {
        // Byte 0 is the message type, which the packet constructors do not read, so the stream
        // starts one byte in.
        CBaseMemoryStreamIn in(sent[i].data() + 1, uint32_t(sent[i].size() - 1), false, false);
        const Host::CPeerConnectingPlayers chunk(in);
        ASSERT_TRUE(chunk.IsComplete());
        chunks.push_back(chunk.players.size());
    }
    // The joining player is already in the list it receives: 19 + 1 = 20 players, cut into 8 + 8 +
    // 4.
    EXPECT_EQ((std::vector<size_t>{8, 8, 4}), chunks);
    CBaseMemoryStreamIn connected(sent[3].data() + 1, uint32_t(sent[3].size() - 1), false, false);
    EXPECT_EQ(room->GetPlayer(0)->GetPlayerId(), Host::CPeerConnected(connected).hostPlayerId);
    EXPECT_EQ(20u, room->GetPlayerCount());
    EXPECT_EQ(SRoomPeerState::kJoined, room->GetHostComm()->FindPeerState(2)->joinPhase);
}

TEST_F(CProtocolTest, AJoinIsAnsweredByWhatTheHostKnows)
{
    struct SCase {
        const char* name;
        // The host's mesh holds 1, 2 and 3. The list has to name each of them once, in any order,
        // as the last case shows with 3, 2, 1.
        std::vector<uint64_t> listed;
        size_t joining;
        std::vector<uint8_t> answer;  // the first message: type and, for a refusal, reason
    };
    const SCase cases[] = {
        {"missing a peer the host knows", {1, 2}, 1, {kHostJoinRefused, kRefusedTryAgain}},
        {"listing one peer twice", {1, 2, 2}, 1, {kHostJoinRefused, kRefusedTryAgain}},
        {"bringing nobody", {1, 2, 3}, 0, {kHostJoinRefused, kRefusedTryAgain}},
        {"every peer", {3, 2, 1}, 1, {kHostPeerConnectingPlayers}},
    };
    for (const SCase& c : cases) {
        // The rooms of earlier cases answered the same peer, and sent[0] below must be the answer
        // of this case's room.
        transport.sent.clear();
        CTestRoom* room = MakeRoom(1, 1, {2, 3});
        std::vector<SJoiningPlayer> joining;
        if (c.joining != 0)
            joining.push_back(Joining(0, 0x20));
        Join(*room, 2, joining, c.listed);
        const auto sent = SentTo(2, *room);
        ASSERT_FALSE(sent.empty()) << c.name;
        // Compares just as many bytes as the case names: two for a refusal, the type alone for an
        // accepted join, whose message goes on with player records. A message shorter than that is
        // taken whole and fails the comparison instead of being read past its end.
        const std::vector<uint8_t> first(sent[0].begin(), sent[0].begin() + ptrdiff_t(std::min<size_t>(sent[0].size(), c.answer.size())));
        EXPECT_EQ(c.answer, first) << c.name;
    }
}

TEST_F(CProtocolTest, JoiningIsRefusedWhileLockedOrDuringAMatchOrWhenFull)
{
    struct SCase {
        const char* name;
        bool lock;
        bool match;
        uint32_t publicSlots;
        uint8_t reason;
    };
    // In the last case the single public slot is already taken by the host's own player.
    const SCase cases[] = {
        {"locked", true, false, 30, kRefusedNotNow},
        {"a match runs", false, true, 30, kRefusedNotNow},
        {"full", false, false, 1, kRefusedRoomFull},
    };
    for (const SCase& c : cases) {
        transport.sent.clear();
        CTestRoom* room = MakeRoom(1, 1, {2}, c.publicSlots);
        if (c.lock)
            room->GetHostComm()->LockJoining();
        if (c.match)
            room->GetHostComm()->CreateMatch({});
        // Creating the match may have sent messages to peer 2; without this the comparison with a
        // single refusal would see them too.
        transport.sent.clear();
        // The peer list is complete and one player comes along, so the refusal can come from
        // nothing but the state set up above.
        Join(*room, 2, {Joining(0, 0x20)}, {1, 2});
        EXPECT_EQ((std::vector<std::vector<uint8_t>>{{kHostJoinRefused, c.reason}}), SentTo(2, *room)) << c.name;
        EXPECT_EQ(1u, room->GetPlayerCount()) << c.name;
    }
}

TEST_F(CProtocolTest, APeerBringsAtMostOnePlayerPerProfileIndexAndFourInAll)
{
    CTestRoom* room = MakeRoom(1, 1, {2, 3});
    // The handshake drops the duplicate index and the index out of range.
    Join(*room, 2, {Joining(0, 0x20), Joining(0, 0x30), Joining(9, 0x40)}, {1, 2, 3});
    // Bad entries do not spoil the join: the peer is in, with the first of its three players,
    // which makes two with the host's own.
    ASSERT_EQ(SRoomPeerState::kJoined, room->GetHostComm()->FindPeerState(2)->joinPhase);
    ASSERT_EQ(2u, room->GetPlayerCount());

    struct SCase {
        const char* name;
        uint8_t profileIndex;
        uint8_t idByte;
        bool added;
    };
    // The cases run in order on one room and build on each other. Peer 2 starts with index 0 and
    // gains 1, 2 and 3, which is four players. Index 7 is tried while it has two, so that refusal
    // is about the index and not about the number.
    const SCase cases[] = {
        {"index 1", 1, 0x21, true},
        {"index 7", 7, 0x27, false},
        {"a second player of index 1", 1, 0x31, false},
        {"index 2", 2, 0x22, true},
        {"index 3", 3, 0x23, true},
        {"a fifth player", 0, 0x50, false},
        {"index 255", 255, 0x51, false},
    };
    for (const SCase& c : cases) {
        // Counted anew for each case, since the accepted ones raise it: 2 at the start, 5 after
        // index 3.
        const size_t before = room->GetPlayerCount();
        transport.sent.clear();
        uint8_t id[8];
        for (uint8_t i = 0; i < 8; ++i)
            id[i] = uint8_t(c.idByte + i);
        Send(*room, 2, Client::CAddPlayer(c.profileIndex, id, u"N"));
        EXPECT_EQ(before + (c.added ? 1 : 0), room->GetPlayerCount()) << c.name;
        const auto sent = SentTo(2, *room);
        // Exactly one answer per request, whether it was granted or not; the checks below rely on
        // sent[0].
        ASSERT_EQ(1u, sent.size()) << c.name;
        if (c.added) {
            EXPECT_EQ(kHostAddPlayer, sent[0][0]) << c.name;
            EXPECT_EQ(1u, SentTo(3, *room).size()) << c.name << ": announced to everyone";
        } else {
            CBaseMemoryStreamIn in(sent[0].data() + 1, uint32_t(sent[0].size() - 1), false, false);
            ASSERT_EQ(kHostAddPlayerFailed, sent[0][0]) << c.name;
            const Host::CAddPlayerFailed failed(in);
            // The failure message repeats the index and the id of the request, which tells the
            // asker which of its players was turned down.
            EXPECT_EQ(c.profileIndex, failed.profileIndex) << c.name;
            EXPECT_EQ(0, std::memcmp(id, failed.profileId, 8)) << c.name;
            // A refusal concerns the asker alone, so peer 3 hears nothing of it.
            EXPECT_TRUE(SentTo(3, *room).empty()) << c.name;
        }
    }
}

TEST_F(CProtocolTest, ASecondJoinRequestFromAJoinedPeerIsLeftUnread)
{
    CTestRoom* room = MakeRoom(1, 1, {2});
    Join(*room, 2, {Joining(0, 0x20)}, {1, 2});
    transport.sent.clear();
    // Index 1 is free and the peer list is right, so this request would be good from a peer that
    // had not joined yet. The sender's joined state alone makes the host pass over it, without
    // even a refusal.
    Join(*room, 2, {Joining(1, 0x30)}, {1, 2});
    EXPECT_TRUE(SentTo(2, *room).empty());
    EXPECT_EQ(2u, room->GetPlayerCount());
}

TEST_F(CProtocolTest, RemoveAndReadyRequestsForAnotherPeersPlayersAreIgnored)
{
    CTestRoom* room = MakeRoom(1, 1, {2, 3});
    Join(*room, 2, {Joining(0, 0x20)}, {1, 2, 3});
    Join(*room, 3, {Joining(0, 0x30)}, {1, 2, 3});
    ASSERT_EQ(3u, room->GetPlayerCount());
    // Players stand in the order they joined: the host's own at 0, then those of peers 2 and 3.
    const uint32_t of2 = room->GetPlayer(1)->GetPlayerId();
    const uint32_t of3 = room->GetPlayer(2)->GetPlayerId();
    // Peer 3 names a player of peer 2 in both requests. Neither may change anything, so the player
    // is still there and not ready.
    Send(*room, 3, Client::CSetReady(of2, 1));
    Send(*room, 3, Client::CRemovePlayer(of2, 0));
    EXPECT_FALSE(room->FindPlayerById(of2)->IsReady());
    EXPECT_NE(nullptr, room->FindPlayerById(of2));
    // The same two requests for the sender's own player do work, which shows that ownership was
    // what stopped them above.
    Send(*room, 3, Client::CSetReady(of3, 1));
    EXPECT_TRUE(room->FindPlayerById(of3)->IsReady());
    Send(*room, 3, Client::CRemovePlayer(of3, 0));
    EXPECT_EQ(nullptr, room->FindPlayerById(of3));
}

TEST_F(CProtocolTest, AClientsReadyChangeIsAnnouncedWhateverTheBroadcastBit)
{
    for (const bool broadcast : {true, false}) {
        transport.sent.clear();
        CTestRoom* room = MakeRoom(1, 1, {2, 3}, 30, broadcast ? CRoom::kFlagBroadcast : 0u);
        Join(*room, 2, {Joining(0, 0x20)}, {1, 2, 3});
        Join(*room, 3, {Joining(0, 0x30)}, {1, 2, 3});
        ASSERT_EQ(3u, room->GetPlayerCount()) << broadcast;
        const uint32_t of2 = room->GetPlayer(1)->GetPlayerId();
        // Drops the messages of the two joins, so a ready announcement found below stems from this
        // request.
        transport.sent.clear();
        Send(*room, 2, Client::CSetReady(of2, 1));
        EXPECT_TRUE(room->FindPlayerById(of2)->IsReady()) << broadcast;
        // Peer 2 is included: the one that asked learns of the change through the same
        // announcement as the others.
        for (uint64_t peer : {2u, 3u}) {
            const auto types = Types(SentTo(peer, *room));
            const bool announced = std::find(types.begin(), types.end(), kHostSetReady) != types.end();
            EXPECT_TRUE(announced) << "peer " << peer << (broadcast ? " in a broadcast room" : "");
        }
        // The host's own change follows the bit.
        transport.sent.clear();
        room->GetHostComm()->SetReady(room->GetPlayer(0)->GetPlayerId(), 1);
        const auto types = Types(SentTo(2, *room));
        // The expected value is the bit itself: found in the broadcast room, absent in the other.
        EXPECT_EQ(broadcast, std::find(types.begin(), types.end(), kHostSetReady) != types.end()) << broadcast;
    }
}

TEST_F(CProtocolTest, OnlyAHostThatTookOverAdoptsAMatchAndKeepsItsOwnPlayers)
{
    CTestRoom* room = MakeRoom(1, 1, {2, 3});
    Join(*room, 2, {Joining(0, 0x20), Joining(1, 0x21)}, {1, 2, 3});
    Join(*room, 3, {Joining(0, 0x30)}, {1, 2, 3});
    ASSERT_EQ(4u, room->GetPlayerCount());
    const uint8_t localSlot = room->GetPlayer(0)->GetSlot();
    const uint8_t slotA = room->GetPlayer(1)->GetSlot();
    const uint8_t slotB = room->GetPlayer(2)->GetSlot();
    const uint32_t third = room->GetPlayer(3)->GetPlayerId();

    // An empty mask names no slot. If the host did adopt this state, players would vanish, so the
    // unchanged count of four proves that it was ignored.
    const uint32_t none[8] = {};
    Send(*room, 2, Client::CMatchState(40, 2, {7, 7}, none));
    // Gives a delayed adoption the chance to show itself before the checks.
    for (int i = 0; i < 3; ++i)
        room->Update(0.1f);
    EXPECT_EQ(nullptr, room->PeekMatch());
    ASSERT_EQ(4u, room->GetPlayerCount());

    // From here on the room counts as a host that took over, and a match state like the one
    // ignored above is accepted.
    room->GetHostComm()->OnHostChanged(9, 1);
    uint32_t mask[8] = {};
    for (uint8_t slot : {slotA, slotB})
        mask[slot / 32] |= 1u << (slot % 32);
    // The host's own slot must be missing from the mask, or its player surviving the adoption
    // would prove nothing.
    ASSERT_EQ(0u, mask[localSlot / 32] & (1u << (localSlot % 32)));
    Send(*room, 2, Client::CMatchState(40, 2, {7, 7}, mask));
    room->Update(0.1f);
    ASSERT_NE(nullptr, room->PeekMatch());
    EXPECT_EQ(40u, room->PeekMatch()->GetMatchId());
    EXPECT_EQ((std::vector<uint8_t>{7, 7}), room->PeekMatch()->GetData());
    // The two named players and the host's own remain; the player of peer 3 is missing from the
    // mask and is removed.
    EXPECT_EQ(3u, room->GetPlayerCount());
    EXPECT_EQ(nullptr, room->FindPlayerById(third));
    EXPECT_NE(nullptr, room->FindPlayerBySlot(localSlot));
    EXPECT_EQ(CRoom::kStateInRoom, room->GetState());
}

TEST_F(CProtocolTest, ANewHostAnnouncesTheMigrationOnceEveryPeerHasJoinedAgain)
{
    CTestRoom* room = MakeRoom(1, 1, {2});
    Join(*room, 2, {Joining(0, 0x20)}, {1, 2});
    CRoomCommHost* host = room->GetHostComm();
    host->OnHostChanged(2, 1);
    // Activation after the host change leaves the migration pending; the announcement has to wait
    // for the peers to join again.
    host->Activate(0);
    EXPECT_TRUE(host->IsMigrationPending());
    transport.sent.clear();
    room->Update(0.1f);
    EXPECT_TRUE(host->IsMigrationPending()) << "peer 2 has to join again";
    EXPECT_EQ(2u, room->GetPlayerCount()) << "the rebuild keeps the players still in the mesh";
    // The same player with the same id comes back, so the join is accepted without adding a second
    // copy of it.
    Join(*room, 2, {Joining(0, 0x20)}, {1, 2});
    EXPECT_EQ(2u, room->GetPlayerCount()) << "its player is already present";
    // The completion is looked for after an update, once the renewed join has been handled.
    room->Update(0.1f);
    EXPECT_FALSE(host->IsMigrationPending());
    const auto types = Types(SentTo(2, *room));
    ASSERT_FALSE(types.empty());
    // It has to be the last message, after the answer to the renewed join.
    EXPECT_EQ(kHostMigrationComplete, types.back());
}

TEST_F(CProtocolTest, EndingAMatchWithKeepPeersTellsNobody)
{
    CTestRoom* room = MakeRoom(1, 1, {2});
    Join(*room, 2, {Joining(0, 0x20)}, {1, 2});
    CRoomCommHost* host = room->GetHostComm();
    host->CreateMatch({1});
    const uint32_t id = room->PeekMatch()->GetMatchId();
    Send(*room, 2, Client::CLoadedMatch(id));
    // Plain auto makes a copy, so these are the states from before EndMatch even if the host
    // changes its own afterwards.
    const auto states = host->GetPeerStates();
    // The total over all addresses, because nobody at all may be told.
    const size_t sent = transport.sent.size();
    ASSERT_TRUE(host->EndMatch(id, true));
    EXPECT_EQ(sent, transport.sent.size());
    for (const auto& [peer, state] : host->GetPeerStates())
        EXPECT_EQ(states.at(peer).matchPhase, state.matchPhase) << peer;
    // The match itself is ending all the same; keeping the peers just leaves them uninformed and
    // in their phases.
    EXPECT_EQ(CMatch::kStateEnding, room->PeekMatch()->GetState());

    // A match that is already ending can be ended again, and without the keep flag this second
    // call does tell the peers.
    ASSERT_TRUE(host->EndMatch(id, false));
    EXPECT_EQ(kHostMatchEnding, Types(SentTo(2, *room)).back());
    EXPECT_EQ(SRoomPeerState::kToldToEnd, host->FindPeerState(2)->matchPhase);
}

class CClientTest : public CProtocolTest {
protected:
    // A client of host 1 that has asked to join.
    CTestRoom* MakeClient()
    {
        CTestRoom* room = MakeRoom(2, 1, {1});
        // The recorder is attached after the two first updates, so it hears results from here on.
        room->GetList(CRoom::kListJoinResult).Add(&joinResults, SRecorder::Hear);
        return room;
    }

    void Accept(CRoom& room)
    {
        // The player list goes first and CPeerConnected closes it by naming the host's player, id
        // 1. The record with peer id 2 is the room's own player.
        Send(room, 1, Host::CPeerConnectingPlayers({Record(1, 7, 1, 0, 0x10), Record(2, 8, 2, 0, 0x20)}));
        Send(room, 1, Host::CPeerConnected(1));
    }

    // The second value of an entry is 0 for a join that worked and 1 for one that failed. TearDown
    // has dropped the rooms before this member is destroyed.
    SRecorder joinResults;
};

TEST_F(CClientTest, WithoutTheHostsPeerNoRequestGoesOutAndTheJoinTimesOut)
{
    // MakeClient would add peer 1 to the mesh, and its absence is the point here.
    CTestRoom* room = MakeRoom(2, 1, {});
    room->GetList(CRoom::kListJoinResult).Add(&joinResults, SRecorder::Hear);
    // 0.2 s in the room's two first updates, then 10.5 s.
    for (int i = 0; i < 21; ++i)
        room->Update(0.5f);
    EXPECT_EQ(CRoom::kStateCreating, room->GetState());
    EXPECT_TRUE(transport.sent.empty());
    // From 10.7 s to 11.2 s, past the limit of eleven seconds.
    room->Update(0.5f);
    EXPECT_EQ(CRoom::kStateLeaving, room->GetState());
    ASSERT_EQ(1u, joinResults.heard.size());
    EXPECT_EQ(1u, joinResults.heard[0].second);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(CClientTest, ARefusalToTryAgainRepeatsTheRequestASecondAfterTheFirst)
{
    CTestRoom* room = MakeClient();
    std::vector<float> requests;
    float now = 0.0f;
    size_t seen = 0;
    for (int step = 0; step < 12; ++step) {
        // SentTo returns the whole history each time, so seen marks how far earlier steps have
        // read and no request is counted twice.
        const auto sent = SentTo(1, *room);
        for (; seen < sent.size(); ++seen) {
            if (sent[seen][0] == kClientInitialConnection)
                requests.push_back(now);
        }
        // Requests are counted before they are answered, so the first gets the refusal and the
        // second the acceptance. The state check keeps the refusal from being repeated while the
        // client waits to ask again.
        if (requests.size() == 1 && room->GetClientComm()->GetState() == CRoomCommClient::kStateJoining)
            Inject(*room, 1, room->GetRoomChannel(), {kHostJoinRefused, kRefusedTryAgain});
        if (requests.size() == 2 && room->GetClientComm()->GetState() == CRoomCommClient::kStateJoining)
            Accept(*room);
        room->Update(0.25f);
        now += 0.25f;
    }
    ASSERT_EQ(2u, requests.size());
    // Steps of 0.25 s add up exactly in a float, so 1.0 needs no tolerance. The upper bound allows
    // one step more, as a request is noticed at the next step.
    EXPECT_GE(requests[1] - requests[0], 1.0f);
    EXPECT_LE(requests[1] - requests[0], 1.25f);
    EXPECT_EQ(CRoomCommClient::kStateJoined, room->GetClientComm()->GetState());
}

TEST_F(CClientTest, AnUnansweredRequestIsRepeatedEverySecondUntilTheJoinTimesOut)
{
    CTestRoom* room = MakeClient();
    std::vector<float> requests;
    float now = 0.0f;
    size_t seen = 0;
    // Sixty steps are 15 s, well beyond the time-out; the limit merely stops the loop if the room
    // never leaves the creating state.
    for (int step = 0; step < 60 && room->GetState() == CRoom::kStateCreating; ++step) {
        const auto sent = SentTo(1, *room);
        for (; seen < sent.size(); ++seen) {
            if (sent[seen][0] == kClientInitialConnection)
                requests.push_back(now);
        }
        room->Update(0.25f);
        now += 0.25f;
    }
    EXPECT_EQ(CRoom::kStateLeaving, room->GetState()) << "the join still times out";
    // At the widest gap of 1.25 s, requests at 0, 1.25 and so on up to 10.0 make nine, so eight
    // leaves one to spare.
    ASSERT_GE(requests.size(), 8u);
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i] - requests[i - 1], 1.0f) << i;
        EXPECT_LE(requests[i] - requests[i - 1], 1.25f) << i;
    }
    EXPECT_LE(requests.back(), 11.0f);
    const size_t sent = SentTo(1, *room).size();
    for (int step = 0; step < 8; ++step)
        room->Update(0.25f);
    EXPECT_EQ(sent, SentTo(1, *room).size()) << "nothing after the time-out";
}

TEST_F(CClientTest, AnAnsweredRequestIsNotRepeated)
{
    CTestRoom* room = MakeClient();
    // Half a second passes unanswered, still short of the second after which the request would be
    // repeated.
    room->Update(0.5f);
    Accept(*room);
    room->Update(0.1f);
    ASSERT_EQ(CRoomCommClient::kStateJoined, room->GetClientComm()->GetState());
    for (int step = 0; step < 12; ++step)
        room->Update(0.25f);
    // Three seconds after the join the first request is still the one message sent to the host.
    EXPECT_EQ(1u, SentTo(1, *room).size());
}

TEST_F(CClientTest, TheJoinAnswerBecomesTheRoomsPlayerList)
{
    CTestRoom* room = MakeClient();
    const auto sent = SentTo(1, *room);
    ASSERT_EQ(1u, sent.size());
    CBaseMemoryStreamIn in(sent[0].data() + 1, uint32_t(sent[0].size() - 1), false, false);
    const Client::CInitialConnection request(in);
    ASSERT_TRUE(request.IsComplete());
    // The client lists itself as well as the host, which is what the host's check of the peer list
    // expects.
    EXPECT_EQ((std::vector<uint64_t>{1, 2}), request.peerIds);
    ASSERT_EQ(1u, request.joining.size()) << "only profile 0 has a controller";
    EXPECT_EQ(0, request.joining[0].profileIndex);

    Accept(*room);
    // No update lies between the packets and these checks: the join completes while CPeerConnected
    // is being handled.
    EXPECT_EQ(CRoomCommClient::kStateJoined, room->GetClientComm()->GetState());
    EXPECT_EQ(CRoom::kStateInRoom, room->GetState());
    ASSERT_EQ(2u, room->GetPlayerCount());
    EXPECT_TRUE(room->GetPlayer(0)->IsHostPlayer());
    EXPECT_FALSE(room->GetPlayer(0)->IsLocal());
    EXPECT_TRUE(room->GetPlayer(1)->IsLocal());
    ASSERT_EQ(1u, joinResults.heard.size());
    EXPECT_EQ(0u, joinResults.heard[0].second);
}

TEST_F(CClientTest, AnAnnouncedListNamingOneSeatTwiceKeepsTheFirstRecord)
{
    struct SCase {
        const char* name;
        SPlayerRecord second;
    };
    // Each second record clashes with the first, id 1 in slot 7 of peer 1, in one respect and is
    // new in the others, so each rule is tested by itself.
    const SCase cases[] = {
        {"the same id", Record(1, 9, 3, 0, 0x30)},
        {"the same slot", Record(5, 7, 3, 0, 0x30)},
        {"the same peer and profile index", Record(5, 9, 1, 0, 0x30)},
    };
    for (const SCase& c : cases) {
        CTestRoom* room = MakeClient();
        // The clashing record stands in the middle, so the last one shows that reading goes on
        // after a record is dropped.
        Send(*room, 1, Host::CPeerConnectingPlayers({Record(1, 7, 1, 0, 0x10), c.second, Record(2, 8, 2, 0, 0x20)}));
        Send(*room, 1, Host::CPeerConnected(1));
        ASSERT_EQ(2u, room->GetPlayerCount()) << c.name;
        EXPECT_EQ(1u, room->GetPlayer(0)->GetPlayerId()) << c.name;
        EXPECT_EQ(7, room->GetPlayer(0)->GetSlot()) << c.name;
        EXPECT_EQ(2u, room->GetPlayer(1)->GetPlayerId()) << c.name;
    }
}

TEST_F(CClientTest, MoreThan255AnnouncedPlayersEndTheJoin)
{
    CTestRoom* room = MakeClient();
    for (uint32_t chunk = 0; chunk < 32; ++chunk) {
        std::vector<SPlayerRecord> records;
        // 32 chunks of 8 give ids 1 to 256, slots 0 to 255 and peers 100 to 355. None repeats, so
        // no record is dropped as a duplicate and the 256th goes over the limit.
        for (uint32_t i = 0; i < 8; ++i)
            records.push_back(Record(chunk * 8 + i + 1, uint8_t(chunk * 8 + i), 100 + chunk * 8 + i, 0));
        Send(*room, 1, Host::CPeerConnectingPlayers(records));
    }
    EXPECT_LE(room->GetClientComm()->GetAnnounced().size(), CRoomCommClient::kMaxAnnounced);
    // The join fails on the list alone; no CPeerConnected was sent.
    EXPECT_EQ(CRoomCommClient::kStateFailed, room->GetClientComm()->GetState());
    EXPECT_EQ(CRoom::kStateLeaving, room->GetState());
    ASSERT_EQ(1u, joinResults.heard.size());
    EXPECT_EQ(1u, joinResults.heard[0].second);
}

TEST_F(CClientTest, AHostOutOfReachForElevenSecondsEndsTheRoom)
{
    CTestRoom* room = MakeClient();
    Accept(*room);
    transport.Cut(kAddress1);
    // The cut takes effect when the sockets are next updated, so the loss is seen here and not at
    // Cut.
    room->Update(0.1f);
    ASSERT_FALSE(room->GetPeerMesh()->IsPeerConnected(1));
    for (int i = 0; i < 21; ++i)
        room->Update(0.5f);
    EXPECT_EQ(CRoom::kStateInRoom, room->GetState()) << "10.6 s";
    // 11.1 s, just over the limit.
    room->Update(0.5f);
    EXPECT_EQ(CRoom::kStateLeaving, room->GetState());
}

TEST_F(CClientTest, WithoutForceAJoinedClientDoesNotEndTheMatch)
{
    CTestRoom* room = MakeClient();
    Accept(*room);
    Send(*room, 1, Host::CCreateMatch(3, {1}));
    ASSERT_NE(nullptr, room->PeekMatch());
    CRoomCommClient* client = room->GetClientComm();
    // The refused call returns false and leaves the match as created; the forced one below ends it
    // on the client's side.
    EXPECT_FALSE(client->EndMatch(3, false));
    EXPECT_EQ(CMatch::kStateCreated, room->PeekMatch()->GetState());
    EXPECT_TRUE(client->EndMatch(3, true));
    EXPECT_EQ(CMatch::kStateEnding, room->PeekMatch()->GetState());
}

TEST_F(CClientTest, TheMatchStateNamesTheSlotsOfTheRoomsPlayersOnly)
{
    CTestRoom* room = MakeClient();
    Accept(*room);
    Send(*room, 1, Host::CCreateMatch(3, {1}));
    transport.sent.clear();
    // Called by hand while a match exists: the request is then followed by a second message with
    // the match state.
    room->GetClientComm()->SendInitialConnection();
    const auto sent = SentTo(1, *room);
    ASSERT_EQ(2u, sent.size());
    ASSERT_EQ(kClientMatchState, sent[1][0]);
    CBaseMemoryStreamIn in(sent[1].data() + 1, uint32_t(sent[1].size() - 1), false, false);
    const Client::CMatchState state(in);
    ASSERT_TRUE(state.IsComplete());
    EXPECT_EQ(3u, state.matchId);
    // Accept seated the two players in slots 7 and 8, so word 0 is 0x80 + 0x100 = 0x180 and the
    // other words stay zero.
    const uint32_t expected[8] = {(1u << 7) | (1u << 8), 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, state.slotMask, sizeof(expected)));
}

TEST_F(CClientTest, AMatchAnnouncementThatContradictsTheRoomsMatchIsAMismatch)
{
    CTestRoom* room = MakeClient();
    Accept(*room);
    // No CCreateMatch came before, so the room has no match that id 5 could mean, and the client
    // leaves instead of confirming the start.
    Send(*room, 1, Host::CStartMatch(5));
    EXPECT_EQ(CRoom::kStateLeaving, room->GetState());
    // The list holds at least the join request, so back() has something to read.
    EXPECT_TRUE(Types(SentTo(1, *room)).back() != kClientStartedMatch);
}

}  // namespace
