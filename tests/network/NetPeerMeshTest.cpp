#include "network/NetEndpoint.h"
#include "network/NetPeer.h"
#include "network/NetPeerMesh.h"
#include "network/NetSocket.h"

#include <gtest/gtest.h>

#include <string>

using namespace Network;

namespace {

const uint64_t kLocalId = 0x8000000000000010ull;
const uint64_t kRemoteId = 0x20;
const CEndpointIp kLoopback(127, 0, 0, 1);
const CEndpointIp kRemoteEndpoint(10, 0, 0, 2);

struct SHeard {
    static void Peer(void* object, void* sender, uintptr_t argument)
    {
        static_cast<SHeard*>(object)->peers.push_back(uint64_t(argument));
        static_cast<SHeard*>(object)->senders.push_back(sender);
    }
    static void Packet(void* object, void*, uintptr_t argument)
    {
        SHeard* heard = static_cast<SHeard*>(object);
        const SPeerPacket& packet = *reinterpret_cast<const SPeerPacket*>(argument);
        heard->packets.push_back({packet.sender, packet.channel,
                                  std::string(reinterpret_cast<const char*>(packet.data), packet.size)});
        if (heard->echoFrom != nullptr && heard->packets.size() == 1)
            heard->echoFrom->SendToPeers({heard->echoFrom->GetLocalPeerId()}, 6, "echo", 4);
    }
    struct SPacket {
        uint64_t sender;
        uint8_t channel;
        std::string bytes;
        bool operator==(const SPacket&) const = default;
    };
    std::vector<uint64_t> peers;
    std::vector<void*> senders;
    std::vector<SPacket> packets;
    CPeerMesh* echoFrom = nullptr;
};

std::vector<SChannel> Channels(std::initializer_list<SChannel> entries)
{
    return std::vector<SChannel>(entries);
}

TEST(PeerMesh, FreshMeshTellsTheLocalPeerOnceAndCountsItConnected)
{
    CSocketManagerWin32 manager;
    CPeerMesh mesh(manager, Channels({{3, 1}}), kLocalId, kLoopback);
    SHeard connected, lost;
    mesh.GetPeerConnectedListeners().Add(&connected, SHeard::Peer);
    mesh.GetPeerLostListeners().Add(&lost, SHeard::Peer);

    std::vector<uint64_t> ids;
    mesh.CollectPeerIds(ids);
    EXPECT_EQ(std::vector<uint64_t>{kLocalId}, ids);
    EXPECT_EQ(0u, manager.GetSocketCount());  // the local peer has no sockets

    for (int frame = 0; frame < 3; ++frame) {
        mesh.Update();
        EXPECT_TRUE(mesh.AreAllPeersConnected());
        EXPECT_TRUE(mesh.IsPeerConnected(kLocalId));
    }
    EXPECT_EQ(std::vector<uint64_t>{kLocalId}, connected.peers);
    EXPECT_EQ(&mesh, connected.senders[0]);
    EXPECT_TRUE(lost.peers.empty());
}

TEST(PeerMesh, SendToTheLocalPeerArrivesAtTheNextUpdateAndAnUnknownIdFails)
{
    CSocketManagerWin32 manager;
    CPeerMesh mesh(manager, {}, kLocalId, kLoopback);
    SHeard heard;
    mesh.GetPacketReceivedListeners().Add(&heard, SHeard::Packet);
    mesh.Update();

    std::string buffer = "abc";
    EXPECT_FALSE(mesh.SendToPeers({kLocalId, 0x77}, 5, buffer.data(), 3));
    buffer = "xyz";  // the mesh kept its own copy
    EXPECT_TRUE(heard.packets.empty());
    EXPECT_EQ(1u, mesh.GetQueuedCount());

    mesh.Update();
    ASSERT_EQ(1u, heard.packets.size());
    EXPECT_EQ((SHeard::SPacket{kLocalId, 5, "abc"}), heard.packets[0]);
    EXPECT_EQ(0u, mesh.GetQueuedCount());
}

TEST(PeerMesh, PacketSentDuringANotificationWaitsOneMoreUpdate)
{
    CSocketManagerWin32 manager;
    CPeerMesh mesh(manager, {}, kLocalId, kLoopback);
    SHeard heard;
    heard.echoFrom = &mesh;
    mesh.GetPacketReceivedListeners().Add(&heard, SHeard::Packet);
    EXPECT_TRUE(mesh.SendToPeers({kLocalId}, 5, "one", 3));
    EXPECT_TRUE(mesh.SendToPeers({kLocalId}, 5, "two", 3));

    mesh.Update();
    ASSERT_EQ(2u, heard.packets.size());
    EXPECT_EQ("one", heard.packets[0].bytes);
    EXPECT_EQ("two", heard.packets[1].bytes);
    EXPECT_EQ(1u, mesh.GetQueuedCount());

    mesh.Update();
    ASSERT_EQ(3u, heard.packets.size());
    EXPECT_EQ((SHeard::SPacket{kLocalId, 6, "echo"}), heard.packets[2]);
}

TEST(PeerMesh, PacketsLongerThanASizeFieldHoldsAreRefused)
{
    CSocketManagerWin32 manager;
    CPeerMesh mesh(manager, {}, kLocalId, kLoopback);
    SHeard heard;
    mesh.GetPacketReceivedListeners().Add(&heard, SHeard::Packet);
    const std::string big(65536, 'b');
    EXPECT_FALSE(mesh.SendToPeers({kLocalId}, 1, big.data(), 65536));
    EXPECT_TRUE(mesh.SendToPeers({kLocalId}, 1, big.data(), 65535));
    EXPECT_TRUE(mesh.SendToPeers({kLocalId}, 1, nullptr, 0));
    mesh.Update();
    ASSERT_EQ(2u, heard.packets.size());
    EXPECT_EQ(65535u, heard.packets[0].bytes.size());
    EXPECT_EQ("", heard.packets[1].bytes);
}

TEST(PeerMesh, RemotePeerOnTheLocalManagerStaysIdleAndItsMissingChannelFails)
{
    CSocketManagerWin32 manager;
    // Channel 1 is not present; channel 2 asks for flags beyond the socket's.
    CPeerMesh mesh(manager, Channels({{3, 1}, {3, 0}, {0xFF, 1}}), kLocalId, kLoopback);
    SHeard connected, lost;
    mesh.GetPeerConnectedListeners().Add(&connected, SHeard::Peer);
    mesh.GetPeerLostListeners().Add(&lost, SHeard::Peer);
    EXPECT_TRUE(mesh.AddPeer(kRemoteId, kRemoteEndpoint));

    CPeer* peer = mesh.FindPeer(kRemoteId);
    ASSERT_NE(nullptr, peer);
    EXPECT_FALSE(peer->IsLocal());
    ASSERT_EQ(3u, peer->GetChannelCount());
    ASSERT_NE(nullptr, peer->GetPrimarySocket());
    EXPECT_EQ(3, peer->GetPrimarySocket()->GetFlags());
    ASSERT_NE(nullptr, peer->GetChannelSocket(0));
    EXPECT_EQ(nullptr, peer->GetChannelSocket(1));
    ASSERT_NE(nullptr, peer->GetChannelSocket(2));
    EXPECT_EQ(7, peer->GetChannelSocket(2)->GetFlags());
    EXPECT_EQ(3u, manager.GetSocketCount());

    for (int frame = 0; frame < 3; ++frame) {
        manager.Update(0.1f);
        mesh.Update();
    }
    EXPECT_EQ(CPeer::kStateIdle, peer->GetState());
    EXPECT_FALSE(mesh.AreAllPeersConnected());
    EXPECT_FALSE(mesh.IsPeerConnected(kRemoteId));
    EXPECT_EQ(std::vector<uint64_t>{kLocalId}, connected.peers);
    EXPECT_TRUE(lost.peers.empty());
    EXPECT_FALSE(mesh.SendToPeers({kRemoteId}, 1, "x", 1));
    EXPECT_FALSE(mesh.SendToPeers({kRemoteId}, 0, "x", 1));
    EXPECT_FALSE(peer->Disconnect());  // already idle
}

TEST(PeerMesh, AddingAKnownPeerComparesEndpointsAndChangesNothing)
{
    CSocketManagerWin32 manager;
    CPeerMesh mesh(manager, {}, kLocalId, kLoopback);
    EXPECT_TRUE(mesh.AddPeer(0xFFFFFFFFFFFFFFFFull, kRemoteEndpoint));
    EXPECT_TRUE(mesh.AddPeer(5, CEndpointIp(10, 0, 0, 5)));
    EXPECT_TRUE(mesh.AddPeer(5, CEndpointIp(10, 0, 0, 5)));
    EXPECT_FALSE(mesh.AddPeer(5, CEndpointIp(10, 0, 0, 6)));
    EXPECT_FALSE(mesh.AddPeer(kLocalId, kRemoteEndpoint));
    std::string text;
    EXPECT_EQ("10.0.0.5", mesh.FindPeer(5)->GetEndpoint().ToString(text));

    std::vector<uint64_t> ids = {42};
    mesh.CollectPeerIds(ids);
    EXPECT_EQ((std::vector<uint64_t>{42, 5, kLocalId, 0xFFFFFFFFFFFFFFFFull}), ids);
}

TEST(PeerMesh, TableOf256ChannelsKeepsTheChannelsAPacketCanName)
{
    CSocketManagerWin32 manager;
    std::vector<SChannel> table(256, SChannel{1, 1});
    CPeerMesh mesh(manager, table, kLocalId, kLoopback);
    mesh.AddPeer(kRemoteId, kRemoteEndpoint);
    EXPECT_EQ(255u, mesh.FindPeer(kRemoteId)->GetChannelCount());
}

TEST(SocketManager, LetsGoOfSocketsOnceTheirHandlesAreReleased)
{
    CSocketManagerWin32 manager;
    CHandle<CP2PSocket> kept, dropped;
    kept.Assign(manager.CreateSocket(1));
    dropped.Assign(manager.CreateSocket(2));
    EXPECT_EQ(2u, manager.GetSocketCount());
    EXPECT_EQ(1, kept->Connect(kLoopback, 1));
    EXPECT_EQ(1, kept->Send("x", 1, 0));
    dropped.Release();
    EXPECT_EQ(2u, manager.GetSocketCount());
    manager.Update(0.1f);
    EXPECT_EQ(1u, manager.GetSocketCount());
    EXPECT_EQ(1, kept->GetFlags());
}

// A socket whose link the test drives.
class CDrivenSocket : public CP2PSocket {
public:
    explicit CDrivenSocket(uint8_t flags) : CP2PSocket(flags) {}
    void OnOrphaned() override {}
    int32_t Connect(const CEndpoint&, uint16_t port) override
    {
        ports.push_back(port);
        return refuse ? 1 : 0;
    }
    void Close() override { ++closes; }
    int32_t Send(const void* data, uint32_t size, uint8_t) override
    {
        sent.emplace_back(static_cast<const char*>(data), size);
        return 0;
    }
    void Update(float) override {}
    void Receive(const std::string& bytes) { NotifyReceived(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())); }

    bool refuse = false;
    int closes = 0;
    std::vector<uint16_t> ports;
    std::vector<std::string> sent;
};

class CDrivenManager : public CSocketManager {
public:
    ~CDrivenManager() override
    {
        for (CDrivenSocket* socket : sockets)
            socket->ReleaseReference();
    }
    CP2PSocket* CreateSocket(uint8_t flags) override
    {
        CDrivenSocket* socket = new CDrivenSocket(flags);
        socket->AddReference();
        socket->refuse = sockets.size() == refuseAt;
        sockets.push_back(socket);
        return socket;
    }
    void Update(float) override {}
    void SetAll(uint32_t state)
    {
        for (CDrivenSocket* socket : sockets)
            socket->SetState(state);
    }

    size_t refuseAt = size_t(-1);
    std::vector<CDrivenSocket*> sockets;
};

TEST(Peer, ConnectsEverySocketOnItsPortAndFollowsThePrimarySocket)
{
    CDrivenManager manager;
    CPeerMesh mesh(manager, Channels({{1, 1}, {0, 0}, {2, 1}}), kLocalId, kLoopback);
    SHeard connected, lost, heard;
    mesh.GetPeerConnectedListeners().Add(&connected, SHeard::Peer);
    mesh.GetPeerLostListeners().Add(&lost, SHeard::Peer);
    mesh.GetPacketReceivedListeners().Add(&heard, SHeard::Packet);
    mesh.AddPeer(kRemoteId, kRemoteEndpoint);
    CPeer* peer = mesh.FindPeer(kRemoteId);
    ASSERT_EQ(3u, manager.sockets.size());
    EXPECT_EQ(std::vector<uint16_t>{1}, manager.sockets[0]->ports);
    EXPECT_EQ(std::vector<uint16_t>{100}, manager.sockets[1]->ports);
    EXPECT_EQ(std::vector<uint16_t>{102}, manager.sockets[2]->ports);
    EXPECT_EQ(CPeer::kStateConnecting, peer->GetState());
    EXPECT_FALSE(peer->Connect());  // not idle

    // Connected only once every socket is.
    manager.sockets[0]->SetState(CP2PSocket::kStateConnected);
    manager.sockets[1]->SetState(CP2PSocket::kStateConnected);
    mesh.Update();
    EXPECT_EQ(CPeer::kStateConnecting, peer->GetState());
    manager.sockets[2]->SetState(CP2PSocket::kStateConnected);
    mesh.Update();
    EXPECT_EQ(CPeer::kStateConnected, peer->GetState());
    EXPECT_EQ((std::vector<uint64_t>{kLocalId, kRemoteId}), connected.peers);

    // The sender and channel come from the socket the bytes came through.
    EXPECT_TRUE(mesh.SendToPeers({kRemoteId}, 2, "to2", 3));
    EXPECT_EQ(std::vector<std::string>{"to2"}, manager.sockets[2]->sent);
    EXPECT_FALSE(mesh.SendToPeers({kRemoteId}, 1, "to1", 3));
    manager.sockets[2]->Receive("c2");
    manager.sockets[0]->Receive("p");
    mesh.Update();
    ASSERT_EQ(2u, heard.packets.size());
    EXPECT_EQ((SHeard::SPacket{kRemoteId, 2, "c2"}), heard.packets[0]);
    EXPECT_EQ((SHeard::SPacket{kRemoteId, 255, "p"}), heard.packets[1]);

    // A channel socket that drops does not end the peer; the primary does.
    manager.sockets[2]->SetState(CP2PSocket::kStateClosed);
    mesh.Update();
    EXPECT_EQ(CPeer::kStateConnected, peer->GetState());
    manager.sockets[0]->SetState(CP2PSocket::kStateClosed);
    mesh.Update();
    mesh.Update();
    EXPECT_EQ(std::vector<uint64_t>{kRemoteId}, lost.peers);
}

TEST(PeerMesh, ALostPeerLeavesTheMeshAndMayBeAddedAgain)
{
    CDrivenManager manager;
    CPeerMesh mesh(manager, Channels({{1, 1}}), kLocalId, kLoopback);
    struct SLost {
        CPeerMesh* mesh;
        std::vector<bool> present;
        static void Hear(void* object, void*, uintptr_t argument)
        {
            SLost* lost = static_cast<SLost*>(object);
            lost->present.push_back(lost->mesh->FindPeer(uint64_t(argument)) != nullptr);
        }
    } lost{&mesh, {}};
    mesh.GetPeerLostListeners().Add(&lost, SLost::Hear);
    mesh.AddPeer(kRemoteId, kRemoteEndpoint);
    manager.SetAll(CP2PSocket::kStateConnected);
    mesh.Update();
    ASSERT_TRUE(mesh.IsPeerConnected(kRemoteId));
    manager.sockets[1]->Receive("late");  // queued before the loss shows
    manager.sockets[0]->SetState(CP2PSocket::kStateClosed);

    mesh.Update();
    EXPECT_EQ(std::vector<bool>{false}, lost.present) << "gone when the listeners hear of it";
    EXPECT_EQ(nullptr, mesh.FindPeer(kRemoteId));
    EXPECT_TRUE(mesh.AreAllPeersConnected()) << "nobody waits for the lost peer";
    std::vector<uint64_t> ids;
    mesh.CollectPeerIds(ids);
    EXPECT_EQ(std::vector<uint64_t>{kLocalId}, ids);
    EXPECT_FALSE(mesh.SendToPeers({kRemoteId}, 0, "x", 1));
    // Its sockets are let go and hear nothing for the mesh any more.
    EXPECT_EQ(1, manager.sockets[0]->GetReferenceCount());
    EXPECT_EQ(0u, manager.sockets[1]->GetReceivedListeners().GetCount());

    // Added again, it connects from the start.
    EXPECT_TRUE(mesh.AddPeer(kRemoteId, kRemoteEndpoint));
    ASSERT_EQ(4u, manager.sockets.size());
    EXPECT_EQ(CPeer::kStateConnecting, mesh.FindPeer(kRemoteId)->GetState());
    EXPECT_EQ(std::vector<uint16_t>{1}, manager.sockets[2]->ports);
}

TEST(Peer, DisconnectClosesTheSocketsStillInUse)
{
    CDrivenManager manager;
    CPeerMesh mesh(manager, Channels({{1, 1}, {1, 1}}), kLocalId, kLoopback);
    mesh.AddPeer(kRemoteId, kRemoteEndpoint);
    manager.sockets[1]->SetState(CP2PSocket::kStateClosed);
    manager.sockets[2]->SetState(CP2PSocket::kStateClosing);
    CPeer* peer = mesh.FindPeer(kRemoteId);
    EXPECT_TRUE(peer->Disconnect());
    EXPECT_EQ(CPeer::kStateIdle, peer->GetState());
    EXPECT_EQ(CP2PSocket::kStateClosing, manager.sockets[0]->GetState());
    EXPECT_EQ(1, manager.sockets[0]->closes);
    EXPECT_EQ(0, manager.sockets[1]->closes);
    EXPECT_EQ(0, manager.sockets[2]->closes);
    EXPECT_FALSE(peer->Disconnect());
}

TEST(Peer, FailedConnectLeavesNoSocketConnecting)
{
    CDrivenManager manager;
    manager.refuseAt = 2;  // the second channel socket
    CPeerMesh mesh(manager, Channels({{1, 1}, {1, 1}, {1, 1}}), kLocalId, kLoopback);
    mesh.AddPeer(kRemoteId, kRemoteEndpoint);
    EXPECT_EQ(CPeer::kStateIdle, mesh.FindPeer(kRemoteId)->GetState());
    for (CDrivenSocket* socket : manager.sockets)
        EXPECT_NE(CP2PSocket::kStateConnecting, socket->GetState());
    EXPECT_TRUE(manager.sockets[3]->ports.empty());  // not tried after the failure
}

TEST(Peer, GoneMeshAndPeerLeaveNoEntriesOnSocketsStillHeld)
{
    CDrivenManager manager;
    CHandle<CP2PSocket> held;
    {
        CPeerMesh mesh(manager, Channels({{1, 1}}), kLocalId, kLoopback);
        mesh.AddPeer(kRemoteId, kRemoteEndpoint);
        mesh.SendToPeers({kLocalId}, 0, "queued", 6);  // freed with the mesh
        held.Assign(manager.sockets[1]);
        EXPECT_EQ(1u, held->GetReceivedListeners().GetCount());
    }
    EXPECT_EQ(0u, held->GetReceivedListeners().GetCount());
    EXPECT_EQ(1, held->GetOwnerCount());
}

}  // namespace
