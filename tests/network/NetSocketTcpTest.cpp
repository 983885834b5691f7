#include "network/NetEndpoint.h"
#include "network/NetPeerMesh.h"
#include "network/NetSocketTcp.h"
#include "platform/win32/Win32Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace Network;

namespace {

// Linux routes all of 127.0.0.0/8 to the loopback interface: every test
// takes addresses of its own there, and ports below the system's ephemeral
// ones, so that tests running at the same time keep out of each other's way.
struct SLoopbackNet {
    SLoopbackNet()
    {
        std::random_device random;
        const uint8_t b = uint8_t(1 + random() % 254);
        const uint8_t c = uint8_t(random() % 256);
        first = std::make_unique<CEndpointIp>(127, b, c, 1);
        second = std::make_unique<CEndpointIp>(127, b, c, 2);
        stranger = std::make_unique<CEndpointIp>(127, b, c, 9);
        basePort = uint16_t(15000u + (random() % 64u) * 256u);
    }
    std::unique_ptr<CEndpointIp> first, second, stranger;
    uint16_t basePort;
};

struct SPacket {
    uint64_t sender;
    uint8_t channel;
    std::string bytes;
};

struct SMachine {
    SMachine(uint64_t id, const CEndpointIp& address, uint16_t basePort, const std::vector<SChannel>& channels)
        : manager(std::make_unique<CSocketManagerTcp>(address, basePort)),
          mesh(std::make_unique<CPeerMesh>(*manager, channels, id, address))
    {
        mesh->GetPacketReceivedListeners().Add(this, Heard);
        mesh->GetPeerLostListeners().Add(this, Lost);
        mesh->GetPeerConnectedListeners().Add(this, Connected);
    }

    static void Heard(void* object, void*, uintptr_t argument)
    {
        const SPeerPacket& packet = *reinterpret_cast<const SPeerPacket*>(argument);
        static_cast<SMachine*>(object)->packets.push_back(
            {packet.sender, packet.channel, std::string(reinterpret_cast<const char*>(packet.data), packet.size)});
    }
    static void Lost(void* object, void*, uintptr_t argument) { static_cast<SMachine*>(object)->lost.push_back(argument); }
    static void Connected(void* object, void*, uintptr_t argument)
    {
        static_cast<SMachine*>(object)->connected.push_back(argument);
    }

    void Update()
    {
        if (manager)
            manager->Update(0.05f);
        mesh->Update();
    }

    std::unique_ptr<CSocketManagerTcp> manager;
    std::unique_ptr<CPeerMesh> mesh;
    std::vector<SPacket> packets;
    std::vector<uint64_t> lost;
    std::vector<uint64_t> connected;
};

// Updates the machines until the condition holds; false after the rounds.
bool Pump(std::initializer_list<SMachine*> machines, const std::function<bool()>& done, int rounds = 400)
{
    for (int round = 0; round < rounds; ++round) {
        for (SMachine* machine : machines)
            machine->Update();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}


std::vector<SChannel> ChannelsFiveAndSeven()
{
    std::vector<SChannel> table(8);
    table[5] = {1, 1};
    table[7] = {6, 1};
    return table;
}

std::string Pattern(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
    return bytes;
}

TEST(SocketTcp, TwoMeshesConnectAndCarryFramesByteForByte)
{
    const SLoopbackNet net;
    const CEndpointIp& kFirst = *net.first;
    const CEndpointIp& kSecond = *net.second;
    const uint16_t base = net.basePort;
    // The connecting side starts first: its attempts are refused and retried
    // until the other machine listens.
    SMachine second(2, kSecond, base, ChannelsFiveAndSeven());
    second.mesh->AddPeer(1, kFirst);
    for (int round = 0; round < 5; ++round)
        second.Update();
    EXPECT_EQ(CPeer::kStateConnecting, second.mesh->FindPeer(1)->GetState());

    SMachine first(1, kFirst, base, ChannelsFiveAndSeven());
    first.mesh->AddPeer(2, kSecond);
    ASSERT_TRUE(Pump({&first, &second}, [&] {
        return first.mesh->AreAllPeersConnected() && second.mesh->AreAllPeersConnected();
    }));
    EXPECT_EQ(CPeer::kStateConnected, first.mesh->FindPeer(2)->GetState());
    EXPECT_EQ(CPeer::kStateConnected, second.mesh->FindPeer(1)->GetState());
    EXPECT_EQ(0u, first.manager->GetRefusedCount());

    const size_t sizes[] = {0, 1, 65535, 3, 40000, 0, 700, 65534, 2};
    std::map<uint8_t, std::vector<std::string>> sentTo2, sentTo1;
    uint32_t seed = 0;
    for (size_t size : sizes) {
        for (uint8_t channel : {uint8_t(5), uint8_t(7)}) {
            const std::string to2 = Pattern(size, ++seed);
            const std::string to1 = Pattern(size, ++seed);
            ASSERT_TRUE(first.mesh->SendToPeers({2}, channel, to2.data(), uint32_t(to2.size())));
            ASSERT_TRUE(second.mesh->SendToPeers({1}, channel, to1.data(), uint32_t(to1.size())));
            sentTo2[channel].push_back(to2);
            sentTo1[channel].push_back(to1);
        }
    }
    const std::string tooLong(65536, 'x');
    EXPECT_FALSE(first.mesh->SendToPeers({2}, 5, tooLong.data(), 65536));
    EXPECT_FALSE(first.mesh->SendToPeers({2}, 6, "x", 1));  // no such channel

    const size_t expected = 2 * std::size(sizes);
    ASSERT_TRUE(Pump({&first, &second}, [&] {
        return first.packets.size() >= expected && second.packets.size() >= expected;
    }));
    for (auto [machine, sent, sender] :
         {std::make_tuple(&second, &sentTo2, uint64_t(1)), std::make_tuple(&first, &sentTo1, uint64_t(2))}) {
        std::map<uint8_t, std::vector<std::string>> arrived;
        for (const SPacket& packet : machine->packets) {
            EXPECT_EQ(sender, packet.sender);
            arrived[packet.channel].push_back(packet.bytes);
        }
        EXPECT_EQ(*sent, arrived);
    }
    EXPECT_TRUE(first.lost.empty());
    EXPECT_TRUE(second.lost.empty());
}

TEST(SocketTcp, DestroyedManagerLosesItsPeerOnceOnTheOtherSide)
{
    const SLoopbackNet net;
    const CEndpointIp& kFirst = *net.first;
    const CEndpointIp& kSecond = *net.second;
    const uint16_t base = net.basePort;
    SMachine first(1, kFirst, base, ChannelsFiveAndSeven());
    SMachine second(2, kSecond, base, ChannelsFiveAndSeven());
    first.mesh->AddPeer(2, kSecond);
    second.mesh->AddPeer(1, kFirst);
    ASSERT_TRUE(Pump({&first, &second}, [&] { return first.mesh->IsPeerConnected(2) && second.mesh->IsPeerConnected(1); }));

    second.manager.reset();
    EXPECT_TRUE(Pump({&first}, [&] { return !first.lost.empty(); }));
    for (int round = 0; round < 10; ++round)
        first.Update();
    EXPECT_EQ(std::vector<uint64_t>{2}, first.lost);
    EXPECT_EQ(nullptr, first.mesh->FindPeer(2)) << "a lost peer leaves the mesh";
    EXPECT_TRUE(first.mesh->AreAllPeersConnected());
    EXPECT_FALSE(first.mesh->SendToPeers({2}, 5, "x", 1));

    // The mesh outlives its manager; its sockets no longer reach it.
    second.Update();
    EXPECT_FALSE(second.mesh->SendToPeers({1}, 5, "x", 1));
    second.mesh.reset();
}

// A stand-in for another machine, speaking the frames by hand.
class CRawLink {
public:
    CRawLink() { WSAStartup(MAKEWORD(2, 2), &data); }
    ~CRawLink()
    {
        if (link != INVALID_SOCKET)
            closesocket(link);
        WSACleanup();
    }

    bool Connect(const CEndpointIp& from, const CEndpointIp& to, uint16_t port)
    {
        link = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in local = CSocketManagerTcp::MakeAddress(from.GetAddressValue(), 0);
        const sockaddr_in remote = CSocketManagerTcp::MakeAddress(to.GetAddressValue(), port);
        return link != INVALID_SOCKET && bind(link, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0 &&
               connect(link, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == 0;
    }
    bool Send(const std::string& bytes)
    {
        return send(link, bytes.data(), int(bytes.size()), 0) == int(bytes.size());
    }
    void Close()
    {
        closesocket(link);
        link = INVALID_SOCKET;
    }
    // True once the other side has ended the link.
    bool IsEnded()
    {
        WSAPOLLFD entry = {link, POLLIN, 0};
        if (WSAPoll(&entry, 1, 0) <= 0)
            return false;
        char byte = 0;
        const int got = recv(link, &byte, 1, 0);
        return got == 0 || (got < 0 && WSAGetLastError() == WSAECONNRESET);
    }

private:
    WSADATA data;
    SOCKET link = INVALID_SOCKET;
};

TEST(SocketTcp, ConnectionNobodyWaitsForIsClosedAtOnce)
{
    const SLoopbackNet net;
    const CEndpointIp& kFirst = *net.first;
    const CEndpointIp& kSecond = *net.second;
    const uint16_t base = net.basePort;
    SMachine first(1, kFirst, base, {});
    first.mesh->AddPeer(2, kSecond);
    first.Update();  // listens for peer 2
    ASSERT_EQ(1u, first.manager->GetListenerCount());

    CRawLink stranger;
    ASSERT_TRUE(stranger.Connect(*net.stranger, kFirst, uint16_t(base + 1)));
    ASSERT_TRUE(stranger.Send(std::string("\x03\x00" "abc", 5)));
    EXPECT_TRUE(Pump({&first}, [&] { return stranger.IsEnded(); }));
    EXPECT_EQ(1u, first.manager->GetRefusedCount());
    EXPECT_TRUE(first.packets.empty());
    EXPECT_EQ(0u, first.mesh->GetQueuedCount());
    EXPECT_EQ(CPeer::kStateConnecting, first.mesh->FindPeer(2)->GetState());
}

TEST(SocketTcp, LinkEndingInsideAFrameDropsItAndLosesThePeer)
{
    const SLoopbackNet net;
    const CEndpointIp& kFirst = *net.first;
    const CEndpointIp& kSecond = *net.second;
    const uint16_t base = net.basePort;
    SMachine first(1, kFirst, base, {});
    first.mesh->AddPeer(2, kSecond);
    first.Update();

    CRawLink second;
    ASSERT_TRUE(second.Connect(kSecond, kFirst, uint16_t(base + 1)));
    ASSERT_TRUE(Pump({&first}, [&] { return first.mesh->IsPeerConnected(2); }));
    ASSERT_TRUE(second.Send(std::string("\x02\x00" "ok" "\x05\x00" "ab", 8)));
    second.Close();
    EXPECT_TRUE(Pump({&first}, [&] { return !first.lost.empty(); }));
    first.Update();
    ASSERT_EQ(1u, first.packets.size());
    EXPECT_EQ(2u, first.packets[0].sender);
    EXPECT_EQ(255, first.packets[0].channel);
    EXPECT_EQ("ok", first.packets[0].bytes);
    EXPECT_EQ(std::vector<uint64_t>{2}, first.lost);
    EXPECT_EQ(nullptr, first.mesh->FindPeer(2));
}

TEST(SocketTcp, SocketRefusesWhatTheLinkCannotCarry)
{
    const SLoopbackNet net;
    const CEndpointIp& kFirst = *net.first;
    const CEndpointIp& kSecond = *net.second;
    CSocketManagerTcp manager(kFirst, net.basePort);
    ASSERT_TRUE(manager.IsStarted());
    CHandle<CP2PSocket> socket;
    socket.Assign(manager.CreateSocket(3));
    EXPECT_EQ(1, socket->Connect(kFirst, 1));  // this machine itself
    EXPECT_EQ(1, socket->Connect(kSecond, 0xFFFF));  // beyond the port range
    EXPECT_EQ(1, socket->Send("x", 1, 0));  // not connected
    EXPECT_EQ(0, socket->Connect(kSecond, 1));
    socket.Release();
    manager.Update(0.05f);
    EXPECT_EQ(0u, manager.GetSocketCount());
    EXPECT_EQ(0u, manager.GetListenerCount());
}

// Frames cut into pieces of every size come out whole and in order.
TEST(TcpFrameReader, FramesSurviveAnyCutOfTheStream)
{
    const std::vector<std::string> frames = {"", "a", Pattern(300, 1), "", Pattern(65535, 2), "xy"};
    std::string stream;
    for (const std::string& frame : frames) {
        stream.push_back(char(frame.size() & 0xFF));
        stream.push_back(char(frame.size() >> 8));
        stream += frame;
    }
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(299), size_t(4096), stream.size()}) {
        CTcpFrameReader reader;
        std::vector<std::string> out;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t size = std::min(piece, stream.size() - at);
            reader.Push(reinterpret_cast<const uint8_t*>(stream.data() + at), size,
                        [&](const uint8_t* data, uint32_t bytes) { out.emplace_back(reinterpret_cast<const char*>(data), bytes); });
        }
        EXPECT_EQ(frames, out) << "pieces of " << piece;
        EXPECT_FALSE(reader.IsInFrame());
    }
    CTcpFrameReader reader;
    int heard = 0;
    reader.Push(reinterpret_cast<const uint8_t*>("\x04\x00" "ab"), 4, [&](const uint8_t*, uint32_t) { ++heard; });
    EXPECT_TRUE(reader.IsInFrame());
    reader.Reset();
    reader.Push(reinterpret_cast<const uint8_t*>("\x01\x00" "c"), 3, [&](const uint8_t* data, uint32_t size) {
        EXPECT_EQ(1u, size);
        EXPECT_EQ('c', data[0]);
        ++heard;
    });
    EXPECT_EQ(1, heard);
}

}  // namespace
