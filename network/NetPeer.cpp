#include "network/NetPeer.h"

#include "network/NetEndpoint.h"

#include <algorithm>

namespace Network {

CPeer::CPeer(uint64_t peerId, const CEndpoint& endpoint, CSocketManager& manager, const std::vector<SChannel>& channels,
             bool local)
    : endpoint(endpoint.Clone()), peerId(peerId), local(local)
{
    if (local)
        return;
    primarySocket.Assign(manager.CreateSocket(kPrimaryFlags));
    if (primarySocket)
        primarySocket->GetReceivedListeners().Add(this, OnSocketPacket);
    // Channel 255 names the primary socket, so a table holds at most 255
    // channels that a packet can name.
    const size_t count = std::min<size_t>(channels.size(), kPrimaryChannel);
    channelSockets.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        channelSockets.push_back(std::make_unique<CHandle<CP2PSocket>>());
        if (channels[i].present == 0)
            continue;
        CHandle<CP2PSocket>& socket = *channelSockets.back();
        socket.Assign(manager.CreateSocket(channels[i].flags & CP2PSocket::kFlagMask));
        if (socket)
            socket->GetReceivedListeners().Add(this, OnSocketPacket);
    }
}

CPeer::~CPeer()
{
    if (primarySocket)
        primarySocket->GetReceivedListeners().Remove(this, OnSocketPacket);
    for (auto& socket : channelSockets) {
        if (*socket)
            (*socket)->GetReceivedListeners().Remove(this, OnSocketPacket);
    }
    channelSockets.clear();
    primarySocket.Release();
}

void CPeer::CloseSocket(CP2PSocket* socket)
{
    if (socket == nullptr)
        return;
    const uint32_t socketState = socket->GetState();
    if (socketState == CP2PSocket::kStateClosed || socketState == CP2PSocket::kStateClosing)
        return;
    socket->SetState(CP2PSocket::kStateClosing);
    socket->Close();
}

bool CPeer::Connect()
{
    if (local)
        return true;
    if (state != kStateIdle)
        return false;
    CP2PSocket* primary = primarySocket.Get();
    bool connected = primary != nullptr && primary->GetState() == CP2PSocket::kStateClosed &&
                     primary->Connect(*endpoint, kPrimaryPort) == 0;
    if (connected)
        primary->SetState(CP2PSocket::kStateConnecting);
    for (size_t i = 0; connected && i < channelSockets.size(); ++i) {
        CP2PSocket* socket = channelSockets[i]->Get();
        if (socket == nullptr)
            continue;
        connected = socket->GetState() == CP2PSocket::kStateClosed &&
                    socket->Connect(*endpoint, uint16_t(kChannelPortBase + i)) == 0;
        if (connected)
            socket->SetState(CP2PSocket::kStateConnecting);
    }
    if (!connected) {
        // Nothing is left half connecting: the peer stays idle with every
        // socket closed or closing.
        CloseSocket(primary);
        for (auto& socket : channelSockets)
            CloseSocket(socket->Get());
        return false;
    }
    state = kStateConnecting;
    return true;
}

bool CPeer::Disconnect()
{
    if (state == kStateIdle)
        return false;
    if (local)
        return true;
    state = kStateIdle;
    CloseSocket(primarySocket.Get());
    for (auto& socket : channelSockets)
        CloseSocket(socket->Get());
    return true;
}

void CPeer::UpdateState()
{
    if (state != kStateConnecting && state != kStateConnected)
        return;
    const uint32_t primary = primarySocket ? primarySocket->GetState() : uint32_t(CP2PSocket::kStateClosed);
    if (primary != CP2PSocket::kStateConnecting && primary != CP2PSocket::kStateConnected) {
        state = kStateIdle;
        return;
    }
    if (state != kStateConnecting || primary != CP2PSocket::kStateConnected)
        return;
    for (auto& socket : channelSockets) {
        if (*socket && (*socket)->GetState() != CP2PSocket::kStateConnected)
            return;
    }
    state = kStateConnected;
}

bool CPeer::Send(uint8_t channel, const void* data, uint32_t size)
{
    if (size > kMaxPacketSize || (data == nullptr && size != 0))
        return false;
    if (local) {
        Notify(channel, static_cast<const uint8_t*>(data), size);
        return true;
    }
    CP2PSocket* socket = GetChannelSocket(channel);
    return socket != nullptr && socket->GetState() == CP2PSocket::kStateConnected && socket->Send(data, size, 0) == 0;
}

void CPeer::Notify(uint8_t channel, const uint8_t* data, uint32_t size)
{
    SPeerPacket packet;
    packet.data = data;
    packet.size = uint16_t(size);
    packet.sender = peerId;
    packet.channel = channel;
    receivedListeners.Notify(this, reinterpret_cast<uintptr_t>(&packet));
}

void CPeer::OnSocketPacket(void* object, void* sender, uintptr_t argument)
{
    CPeer* peer = static_cast<CPeer*>(object);
    const SSocketData& received = *reinterpret_cast<const SSocketData*>(argument);
    if (received.size > kMaxPacketSize)
        return;
    if (sender == peer->primarySocket.Get()) {
        peer->Notify(kPrimaryChannel, received.data, received.size);
        return;
    }
    for (size_t i = 0; i < peer->channelSockets.size(); ++i) {
        if (peer->channelSockets[i]->Get() == sender)
            peer->Notify(uint8_t(i), received.data, received.size);
    }
}

}  // namespace Network
