// One machine of a room's peer mesh, reached through a primary socket and one
// socket per present channel. The local machine is a peer without sockets:
// what is sent to it comes straight back to its received listeners.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"
#include "network/NetMain.h"
#include "network/NetReference.h"
#include "network/NetSocket.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Network {

class CEndpoint;

// One received packet. Handed to listeners, data points into the sender's
// buffer; in a mesh's receive queue it is the queue's own copy.
struct SPeerPacket {
    const uint8_t* data = nullptr;
    uint16_t size = 0;
    uint64_t sender = 0;
    uint8_t channel = 0;  // 255 for the primary socket
};

class CPeer : public CBaseReferenceable {
public:
    enum EState : uint32_t { kStateIdle = 0, kStateConnecting = 1, kStateConnected = 2 };
    static constexpr uint8_t kPrimaryChannel = 255;
    static constexpr uint16_t kPrimaryPort = 1;
    static constexpr uint16_t kChannelPortBase = 100;
    static constexpr uint8_t kPrimaryFlags = 3;
    // The largest packet a peer carries: its size travels in 16 bits.
    static constexpr uint32_t kMaxPacketSize = 0xFFFF;

    CPeer(uint64_t peerId, const CEndpoint& endpoint, CSocketManager& manager, const std::vector<SChannel>& channels,
          bool local);
    ~CPeer() override;

    bool Connect();
    bool Disconnect();
    // Follows the sockets: lost with the primary socket, connected once
    // every socket is.
    void UpdateState();
    bool Send(uint8_t channel, const void* data, uint32_t size);

    uint32_t GetState() const { return state; }
    void SetState(uint32_t next) { state = next; }
    uint64_t GetId() const { return peerId; }
    bool IsLocal() const { return local; }
    const CEndpoint& GetEndpoint() const { return *endpoint; }
    CP2PSocket* GetPrimarySocket() const { return primarySocket.Get(); }
    // Null where the channel has no socket.
    CP2PSocket* GetChannelSocket(uint32_t channel) const
    {
        return channel < channelSockets.size() ? channelSockets[channel]->Get() : nullptr;
    }
    size_t GetChannelCount() const { return channelSockets.size(); }
    // Called with the peer and an SPeerPacket.
    CListenerList& GetReceivedListeners() { return receivedListeners; }

private:
    static void OnSocketPacket(void* object, void* sender, uintptr_t argument);
    void Notify(uint8_t channel, const uint8_t* data, uint32_t size);
    void CloseSocket(CP2PSocket* socket);

    CListenerList receivedListeners;
    uint32_t state = kStateIdle;
    std::unique_ptr<CEndpoint> endpoint;
    uint64_t peerId;
    bool local;
    std::vector<std::unique_ptr<CHandle<CP2PSocket>>> channelSockets;
    CHandle<CP2PSocket> primarySocket;
};

}  // namespace Network
