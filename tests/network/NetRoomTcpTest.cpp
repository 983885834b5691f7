/*
 * Runs three rooms in one process, each on its own loopback address and TCP socket manager, and
 * checks joining, a whole match, the replacement of a lost host and a client giving up. SetUp
 * builds the machines with peer 1 as host and introduces their meshes to one another. After that
 * nothing advances unless Pump or a test calls Update. The tests wait for clients to join, then
 * act through the host or cut its links by destroying its socket manager.
 */
#include "network/NetEndpoint.h"
#include "network/NetPeerMesh.h"
#include "network/NetRoom.h"
#include "network/NetRoomCommClient.h"
#include "network/NetRoomCommHost.h"
#include "network/NetSocketTcp.h"
#include "tests/network/NetRoomSupport.h"
#include "tests/network/NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

using namespace Network;
using namespace NetTest;

namespace {

// The room is built on the manager and the address, so both must exist before it and outlast it.
// The room's match-ended list also keeps the address of matchEnded, so a machine must stay in
// place once SetUp has run; the fixture therefore holds them in a fixed array.
struct SMachine {
    uint64_t peerId;
    std::unique_ptr<CEndpointIp> address;
    std::unique_ptr<CSocketManagerTcp> manager;
    CHandle<CRoom> room;
    SRecorder matchEnded;
};

class CRoomTcpTest : public CSetUpLayer {
protected:
    void SetUp() override
    {
        CSetUpLayer::SetUp();
        input = new CBareInput;
        input->SetController(0, new CFlagController(1));
        // Addresses and ports of this test's own on the loopback network.
        std::random_device random;
        // From 1 to 254, so 127.0.x.x with the usual localhost address is never picked.
        const uint8_t b = uint8_t(1 + random() % 254);
        const uint8_t c = uint8_t(random() % 256);
        // One of 64 bases 256 ports apart, from 15000 to 15000 + 63 * 256 = 31128.
        const uint16_t basePort = uint16_t(15000u + (random() % 64u) * 256u);
        for (uint64_t id = 1; id <= 3; ++id) {
            SMachine& machine = machines[id - 1];
            machine.peerId = id;
            machine.address = std::make_unique<CEndpointIp>(127, b, c, uint8_t(id));
            machine.manager = std::make_unique<CSocketManagerTcp>(*machine.address, basePort);
            CRoomWin32* room = new CRoomWin32(nullptr, id, 1, *machine.manager, *machine.address, CRoom::kFlagBroadcast);
            machine.room.Assign(room);
            room->Start(SRoomCreateParams{0, 8, 0, 0}, Profile(0));
            room->Update(0.05f);
            room->GetList(CRoom::kListMatchEnded).Add(&machine.matchEnded, SRecorder::Hear);
        }
        // Needs a second pass: a mesh can only be given its peers once the addresses of all three
        // machines exist.
        for (SMachine& machine : machines) {
            for (SMachine& other : machines) {
                if (&other != &machine)
                    machine.room->GetPeerMesh()->AddPeer(other.peerId, *other.address);
            }
        }
    }

    void TearDown() override
    {
        // The room goes before the manager it was built on. Where a test has already destroyed the
        // manager, the reset does nothing.
        for (SMachine& machine : machines) {
            machine.room.Release();
            machine.manager.reset();
        }
        input->Release();
        CSetUpLayer::TearDown();
    }

    // Updates the machines, then asks done, then sleeps so that the sockets get real time to
    // deliver. The default 2000 rounds are 20 s of room time. As done runs exactly once per round,
    // after the updates, a test may also let it act or count rounds. Returns false when the rounds
    // run out.
    bool Pump(const std::function<bool()>& done, int rounds = 2000)
    {
        for (int round = 0; round < rounds; ++round) {
            for (SMachine& machine : machines) {
                // A machine without a manager counts as dead: its room object stays, but is no
                // longer updated.
                if (machine.manager)
                    machine.room->Update(0.01f);
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Reduces a room's players to id, slot and host flag. The set sorts them, so two machines
    // compare equal even if their player lists are in different orders.
    static std::set<std::tuple<uint32_t, uint8_t, bool>> Players(const CRoom& room)
    {
        std::set<std::tuple<uint32_t, uint8_t, bool>> players;
        for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
            const CPlayer* player = room.GetPlayer(i);
            players.emplace(player->GetPlayerId(), player->GetSlot(), player->IsHostPlayer());
        }
        return players;
    }

    CRoom& Host() { return *machines[0].room.Get(); }
    // The index is that of the array, one below the peer id: Client(1) is peer 2.
    CRoom& Client(int i) { return *machines[i].room.Get(); }

    CBareInput* input = nullptr;
    SMachine machines[3];
};

TEST_F(CRoomTcpTest, TwoClientsJoinAHostAndPlayAMatchThroughIt)
{
    ASSERT_TRUE(Pump([&] {
        return Client(1).GetClientComm()->GetState() == CRoomCommClient::kStateJoined &&
               Client(2).GetClientComm()->GetState() == CRoomCommClient::kStateJoined &&
               Host().GetPlayerCount() == 3 && Client(1).GetPlayerCount() == 3 && Client(2).GetPlayerCount() == 3;
    }));
    const auto players = Players(Host());
    EXPECT_EQ(players, Players(Client(1)));
    EXPECT_EQ(players, Players(Client(2)));
    size_t hosts = 0;
    for (const auto& player : players)
        hosts += std::get<2>(player) ? 1 : 0;
    EXPECT_EQ(1u, hosts);
    for (SMachine& machine : machines)
        EXPECT_EQ(CRoom::kStateInRoom, machine.room->GetState()) << machine.peerId;

    Host().SetRoomData({4, 5, 6});
    Host().SetRoomSettings(1, 2, 3, 4, 5, 6);
    Host().GetHostComm()->SendRoomData();
    ASSERT_TRUE(Pump([&] {
        return Client(1).GetRoomData() == std::vector<uint8_t>{4, 5, 6} &&
               Client(2).GetRoomData() == std::vector<uint8_t>{4, 5, 6};
    }));
    // Checked without a wait of its own, so the settings must have arrived by the time the room
    // data has.
    EXPECT_EQ(6u, Client(2).GetRoomSettings()[5]);

    ASSERT_TRUE(Host().GetActiveComm()->CreateMatch({9, 8}));
    ASSERT_TRUE(Pump([&] { return Client(1).PeekMatch() != nullptr && Client(2).PeekMatch() != nullptr; }));
    const uint32_t id = Host().PeekMatch()->GetMatchId();
    for (SMachine& machine : machines) {
        ASSERT_EQ(id, machine.room->PeekMatch()->GetMatchId()) << machine.peerId;
        EXPECT_EQ((std::vector<uint8_t>{9, 8}), machine.room->PeekMatch()->GetData()) << machine.peerId;
    }
    // The host waits for every machine to load.
    Host().GetMatch()->SetLoaded();
    Client(1).GetMatch()->SetLoaded();
    // The condition never holds, so this only lets 30 rounds, 0.3 s of room time, pass. The host
    // must still be waiting afterwards, as machine 3 has not loaded.
    Pump([] { return false; }, 30);
    EXPECT_EQ(CMatch::kStateLoaded, Host().PeekMatch()->GetState());
    Client(2).GetMatch()->SetLoaded();
    ASSERT_TRUE(Pump([&] {
        // Keyed by peer id, so 2 and 3 are the two clients. Waiting for the host's view of them
        // means that both have reported their start before the states below are compared.
        const auto& states = Host().GetHostComm()->GetPeerStates();
        return states.at(2).matchPhase == SRoomPeerState::kStarted &&
               states.at(3).matchPhase == SRoomPeerState::kStarted;
    }));
    for (SMachine& machine : machines)
        EXPECT_EQ(CMatch::kStateStarted, machine.room->PeekMatch()->GetState()) << machine.peerId;

    Host().GetMatch()->End(false);
    ASSERT_TRUE(Pump([&] {
        return Host().PeekMatch() == nullptr && Client(1).PeekMatch() == nullptr && Client(2).PeekMatch() == nullptr;
    }));
    for (SMachine& machine : machines)
        EXPECT_EQ(1u, machine.matchEnded.heard.size()) << machine.peerId;
}

TEST_F(CRoomTcpTest, AHostKilledWithoutLeavingIsReplacedAmongTheMachinesLeft)
{
    ASSERT_TRUE(Pump([&] {
        return Client(1).GetClientComm()->GetState() == CRoomCommClient::kStateJoined &&
               Client(2).GetClientComm()->GetState() == CRoomCommClient::kStateJoined &&
               Client(1).GetPlayerCount() == 3 && Client(2).GetPlayerCount() == 3;
    }));
    // Read while the host is still in place; the checks at the end look for this id to be gone.
    const uint32_t oldHostPlayer = Host().GetHostPlayerId();
    // The host's machine dies: its links drop, no player leaves first.
    machines[0].manager.reset();

    // Each machine hears from the transport that machine 2 now hosts once it
    // has lost the host, machine 3 1.5 s before machine 2, so that its first
    // request reaches a machine that is no host yet.
    auto* second = static_cast<CRoomWin32*>(machines[1].room.Get());
    auto* third = static_cast<CRoomWin32*>(machines[2].room.Get());
    // Counts down in rounds of 0.01 s: -1 until the loss is seen, then 150, and 0 once ChangeHost
    // has been called.
    int secondLate = -1;
    ASSERT_TRUE(Pump(
        [&] {
            // Asking for host 1 as well stops the call from being repeated once the room names
            // peer 2.
            if (third->GetHostPeerId() == 1 && !third->GetPeerMesh()->IsPeerConnected(1))
                third->ChangeHost(2);
            if (secondLate < 0 && !second->GetPeerMesh()->IsPeerConnected(1))
                secondLate = 150;
            // The round that sets 150 already counts it down to 149, so the call follows 149
            // rounds later. At 0 neither condition holds again.
            if (secondLate > 0 && --secondLate == 0)
                second->ChangeHost(2);
            return second->GetActiveComm() == second->GetHostComm() && !second->GetHostComm()->IsMigrationPending() &&
                   third->GetClientComm()->GetState() == CRoomCommClient::kStateJoined &&
                   second->GetPlayerCount() == 2 && third->GetPlayerCount() == 2;
        },
        1000));

    EXPECT_EQ(nullptr, second->GetPeerMesh()->FindPeer(1));
    EXPECT_EQ(nullptr, third->GetPeerMesh()->FindPeer(1));
    const auto players = Players(*second);
    EXPECT_EQ(players, Players(*third));
    for (CRoom* room : {static_cast<CRoom*>(second), static_cast<CRoom*>(third)}) {
        EXPECT_EQ(CRoom::kStateInRoom, room->GetState());
        EXPECT_EQ(nullptr, room->FindPlayerById(oldHostPlayer)) << "the lost machine's player left";
        ASSERT_NE(nullptr, room->FindPlayerById(room->GetHostPlayerId()));
        EXPECT_EQ(2u, room->FindPlayerById(room->GetHostPlayerId())->GetPeerId());
    }
    // The room goes on: the new host still runs it.
    ASSERT_TRUE(second->GetActiveComm()->CreateMatch({3}));
    ASSERT_TRUE(Pump([&] { return third->PeekMatch() != nullptr; }));
    EXPECT_EQ(second->PeekMatch()->GetMatchId(), third->PeekMatch()->GetMatchId());
}

TEST_F(CRoomTcpTest, AClientGivesUpElevenSecondsAfterLosingItsHost)
{
    ASSERT_TRUE(Pump([&] { return Client(1).GetClientComm()->GetState() == CRoomCommClient::kStateJoined; }));
    machines[0].manager.reset();
    int rounds = 0;
    bool lost = false;
    for (int round = 0; round < 4000 && Client(1).GetState() == CRoom::kStateInRoom; ++round) {
        // Until the loss is noticed the room is updated with 0 s, so waiting for the transport
        // adds nothing to the time measured. From then on each update counts 0.5 s.
        lost = lost || !Client(1).GetPeerMesh()->IsPeerConnected(1);
        Client(1).Update(lost ? 0.5f : 0.0f);
        if (lost)
            ++rounds;
        // Real time has to pass for the transport to notice the closed links.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(lost);
    EXPECT_EQ(CRoom::kStateLeaving, Client(1).GetState());
    // More than 11 s in steps of 0.5 s: the 23rd update, or the 24th when the
    // loss shows only within the update that follows the check.
    EXPECT_GE(rounds, 23);
    EXPECT_LE(rounds, 24);
}

}  // namespace
