#include "network/NetPeerMesh.h"

#include "base/BaseSmallObject.h"
#include "network/NetEndpoint.h"

#include <cstring>

namespace Network {

CPeerMesh::CPeerMesh(CSocketManager& manager, const std::vector<SChannel>& channels, uint64_t localPeerId,
                     const CEndpoint& localEndpoint)
    : socketManager(manager), channels(channels), localPeerId(localPeerId)
{
    AddPeer(localPeerId, localEndpoint);
}

CPeerMesh::~CPeerMesh()
{
    for (SPeerPacket& packet : receiveQueue)
        FreePacket(packet);
    // A peer someone else still holds must not call back into a mesh that
    // is gone.
    for (auto& entry : peers)
        entry.second->GetReceivedListeners().Remove(this, OnPeerPacket);
}

bool CPeerMesh::AddPeer(uint64_t peerId, const CEndpoint& endpoint)
{
    auto found = peers.find(peerId);
    if (found != peers.end())
        return found->second->GetEndpoint().Equals(endpoint);
    CCountedRef<CPeer> peer(new CPeer(peerId, endpoint, socketManager, channels, peerId == localPeerId));
    peers.emplace(peerId, peer);
    if (!peer->IsLocal())
        peer->Connect();
    peer->GetReceivedListeners().Add(this, OnPeerPacket);
    return true;
}

void CPeerMesh::RemovePeer(uint64_t peerId)
{
    auto found = peers.find(peerId);
    if (found == peers.end())
        return;
    found->second->GetReceivedListeners().Remove(this, OnPeerPacket);
    peers.erase(found);
}

void CPeerMesh::OnPeerPacket(void* object, void*, uintptr_t argument)
{
    CPeerMesh* mesh = static_cast<CPeerMesh*>(object);
    SPeerPacket packet = *reinterpret_cast<const SPeerPacket*>(argument);
    if (packet.size != 0) {
        void* copy = CBaseSmallObjAllocator::GetInstance()->Allocate(packet.size);
        if (copy == nullptr)
            return;
        std::memcpy(copy, packet.data, packet.size);
        packet.data = static_cast<const uint8_t*>(copy);
    } else {
        packet.data = nullptr;
    }
    mesh->receiveQueue.push_back(packet);
}

void CPeerMesh::FreePacket(SPeerPacket& packet)
{
    if (packet.data != nullptr)
        BaseSmallFree(const_cast<uint8_t*>(packet.data), packet.size);
    packet.data = nullptr;
}

void CPeerMesh::Update()
{
    lostPeerIds.clear();
    for (auto& entry : peers) {
        CPeer& peer = *entry.second;
        const uint32_t before = peer.GetState();
        if (peer.IsLocal())
            peer.SetState(CPeer::kStateConnected);
        else
            peer.UpdateState();
        const uint32_t after = peer.GetState();
        if (after == CPeer::kStateConnected && before != CPeer::kStateConnected)
            peerConnectedListeners.NotifyPeer(this, entry.first);
        else if (before == CPeer::kStateConnected && after != CPeer::kStateConnected)
            lostPeerIds.push_back(entry.first);
    }

    // Packets that listeners send now wait for the next update.
    const size_t count = receiveQueue.size();
    for (size_t i = 0; i < count; ++i) {
        SPeerPacket packet = receiveQueue[i];
        packetReceivedListeners.Notify(this, reinterpret_cast<uintptr_t>(&packet));
    }
    for (size_t i = 0; i < count; ++i)
        FreePacket(receiveQueue[i]);
    receiveQueue.erase(receiveQueue.begin(), receiveQueue.begin() + ptrdiff_t(count));

    // A lost peer leaves the mesh before anyone hears of it: nothing waits
    // for it any more, and whoever adds it again starts a new connection.
    for (uint64_t peerId : lostPeerIds)
        RemovePeer(peerId);
    for (uint64_t peerId : lostPeerIds)
        peerLostListeners.NotifyPeer(this, peerId);
    lostPeerIds.clear();
}

bool CPeerMesh::SendToPeers(const std::vector<uint64_t>& peerIds, uint8_t channel, const void* data, uint32_t size)
{
    bool sent = true;
    for (uint64_t peerId : peerIds) {
        CPeer* peer = FindPeer(peerId);
        if (peer == nullptr || !peer->Send(channel, data, size))
            sent = false;
    }
    return sent;
}

bool CPeerMesh::AreAllPeersConnected() const
{
    for (const auto& entry : peers) {
        if (entry.second->GetState() != CPeer::kStateConnected)
            return false;
    }
    return true;
}

bool CPeerMesh::IsPeerConnected(uint64_t peerId) const
{
    const CPeer* peer = FindPeer(peerId);
    return peer != nullptr && peer->GetState() == CPeer::kStateConnected;
}

void CPeerMesh::CollectPeerIds(std::vector<uint64_t>& ids) const
{
    for (const auto& entry : peers)
        ids.push_back(entry.first);
}

CPeer* CPeerMesh::FindPeer(uint64_t peerId) const
{
    auto found = peers.find(peerId);
    return found != peers.end() ? found->second.Get() : nullptr;
}

}  // namespace Network
