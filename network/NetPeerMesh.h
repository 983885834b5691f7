// The machines of a room and the packets they sent. The mesh keeps one peer
// per peer id (the local machine among them), follows their connections
// every frame and hands the packets that arrived since the last frame to its
// listeners, the sender always being the peer the packet came through.
#pragma once

#include "network/NetListenerList.h"
#include "network/NetMain.h"
#include "network/NetPeer.h"
#include "network/NetReference.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Network {

class CEndpoint;
class CSocketManager;

class CPeerMesh {
public:
    CPeerMesh(CSocketManager& manager, const std::vector<SChannel>& channels, uint64_t localPeerId,
              const CEndpoint& localEndpoint);
    ~CPeerMesh();
    CPeerMesh(const CPeerMesh&) = delete;
    CPeerMesh& operator=(const CPeerMesh&) = delete;

    // A known peer: whether its endpoint equals this one, nothing changed.
    // Otherwise adds the peer, asks a remote one to connect; true.
    bool AddPeer(uint64_t peerId, const CEndpoint& endpoint);
    // Connection changes, then the packets queued before this call, then
    // the peers lost in this call, which have left the mesh.
    void Update();
    // Tries every id; true when none failed.
    bool SendToPeers(const std::vector<uint64_t>& peerIds, uint8_t channel, const void* data, uint32_t size);
    bool AreAllPeersConnected() const;
    bool IsPeerConnected(uint64_t peerId) const;
    // Appends every peer id in ascending order.
    void CollectPeerIds(std::vector<uint64_t>& ids) const;

    CPeer* FindPeer(uint64_t peerId) const;
    uint64_t GetLocalPeerId() const { return localPeerId; }
    size_t GetQueuedCount() const { return receiveQueue.size(); }
    const std::vector<SChannel>& GetChannels() const { return channels; }

    // Called with the mesh and the peer id (NotifyPeer).
    CListenerList& GetPeerConnectedListeners() { return peerConnectedListeners; }
    CListenerList& GetPeerLostListeners() { return peerLostListeners; }
    // Called with the mesh and an SPeerPacket.
    CListenerList& GetPacketReceivedListeners() { return packetReceivedListeners; }

private:
    void RemovePeer(uint64_t peerId);
    static void OnPeerPacket(void* object, void* sender, uintptr_t argument);
    static void FreePacket(SPeerPacket& packet);

    CListenerList peerConnectedListeners;
    CListenerList peerLostListeners;
    CListenerList packetReceivedListeners;
    CSocketManager& socketManager;
    std::vector<SChannel> channels;
    uint64_t localPeerId;
    std::map<uint64_t, CCountedRef<CPeer>> peers;
    std::vector<SPeerPacket> receiveQueue;
    std::vector<uint64_t> lostPeerIds;
};

}  // namespace Network
