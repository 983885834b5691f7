// Rooms under test: a transport whose sockets connect at their first update
// and keep what is sent through them, a room whose state a test may force,
// an input service with controllers for the profiles that join, and helpers
// that feed a room packets and read back what it sent.
#pragma once

#include "base/BaseMemoryStream.h"
#include "input/CntrlMain.h"
#include "network/NetEndpoint.h"
#include "network/NetPeer.h"
#include "network/NetPeerMesh.h"
#include "network/NetRoom.h"
#include "network/NetRoomPacket.h"
#include "network/NetSocket.h"

#include <cstdint>
#include <vector>

namespace NetTest {

class CFakeSocketManager;

// Has no network behind it: the state moves in Update, and what is sent lands in the manager's
// list.
class CFakeSocket : public Network::CP2PSocket {
public:
    CFakeSocket(CFakeSocketManager& manager, uint8_t flags) : CP2PSocket(flags), manager(manager) {}

    // Nothing to do at this moment, as the manager looks for orphaned sockets in its own Update.
    void OnOrphaned() override {}
    int32_t Connect(const Network::CEndpoint& endpoint, uint16_t port) override;
    void Close() override {}
    int32_t Send(const void* data, uint32_t size, uint8_t) override;
    void Update(float) override
    {
        // A connection is never ready at once but one update after it was started, and a cut
        // socket does not get there at all.
        if (GetState() == kStateConnecting && !cut)
            SetState(kStateConnected);
        if (cut)
            SetState(kStateClosed);
    }

    // Zero until Connect fills it in, so Cut does not find a socket that has not been given an
    // address.
    uint32_t address = 0;
    uint16_t port = 0;
    // Takes effect in the next Update; until then a connected socket still sends.
    bool cut = false;

private:
    CFakeSocketManager& manager;
};

class CFakeSocketManager : public Network::CSocketManager {
public:
    struct SSent {
        uint32_t address;
        uint16_t port;
        std::vector<uint8_t> bytes;
    };

    ~CFakeSocketManager() override
    {
        // Gives back the references that CreateSocket took, for the sockets that Update has not
        // already released.
        for (CFakeSocket* socket : sockets)
            socket->ReleaseReference();
    }
    Network::CP2PSocket* CreateSocket(uint8_t flags) override
    {
        CFakeSocket* socket = new CFakeSocket(*this, flags);
        // The manager's own reference. It keeps the pointer in the list valid after the user has
        // let the socket go, until Update or the destructor releases it.
        socket->AddReference();
        sockets.push_back(socket);
        return socket;
    }
    void Update(float seconds) override
    {
        for (size_t i = 0; i < sockets.size();) {
            if (sockets[i]->IsOrphaned()) {
                sockets[i]->ReleaseReference();
                sockets.erase(sockets.begin() + ptrdiff_t(i));
                // The erase moves the next socket to this index, so i must stay as it is or that
                // socket would miss its update.
                continue;
            }
            sockets[i]->Update(seconds);
            ++i;
        }
    }
    // Every socket to the address loses its link.
    void Cut(uint32_t address)
    {
        // A cut is lasting, for nothing here resets it. Sockets created later for the same address
        // are not affected.
        for (CFakeSocket* socket : sockets)
            socket->cut = socket->cut || socket->address == address;
    }
    // The messages sent to the address on the port, in order.
    std::vector<std::vector<uint8_t>> SentTo(uint32_t address, uint16_t port) const
    {
        // Holds copies, so a result stays valid when the test clears the list or the room sends
        // more.
        std::vector<std::vector<uint8_t>> found;
        for (const SSent& sent : this->sent) {
            if (sent.address == address && sent.port == port)
                found.push_back(sent.bytes);
        }
        return found;
    }

    std::vector<SSent> sent;

private:
    std::vector<CFakeSocket*> sockets;
};

// Notes where the messages will go and reports success at once; the endpoint must be a
// CEndpointIp, since the cast does not check.
inline int32_t CFakeSocket::Connect(const Network::CEndpoint& endpoint, uint16_t toPort)
{
    address = static_cast<const Network::CEndpointIp&>(endpoint).GetAddressValue();
    port = toPort;
    return 0;
}

inline int32_t CFakeSocket::Send(const void* data, uint32_t size, uint8_t)
{
    // Nothing is recorded before the connection stands or after it closed, so the list holds just
    // what a peer could have received.
    if (GetState() != kStateConnected)
        return 1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied because the buffer belongs to the caller.
    manager.sent.push_back({address, port, std::vector<uint8_t>(bytes, bytes + size)});
    return 0;
}

// A room handle that, when it goes, tends the room once more the way the
// matchmaking does, so that the room shuts down and lets its match go.
class CTestHandle : public Network::CHandle<Network::CRoom> {
public:
    ~CTestHandle()
    {
        if (!Get())
            return;
        // Holds the room across Release, which may give up the last other reference, so that the
        // update still has a room to work on. Zero seconds keep its timers where they are.
        Network::CInternalRef<Network::CRoom> keep(Get());
        Release();
        keep->Update(0.0f);
    }
};

class CTestRoom : public Network::CRoomWin32 {
public:
    using CRoomWin32::CRoomWin32;
    // Sets the number alone, without the work that belongs to a real change of state.
    void ForceState(uint32_t value) { state = value; }
};

// A controller source that is only its connected flag.
class CFlagController : public CCntrlController {
public:
    explicit CFlagController(uint8_t connected) { flag = connected; }
    void Update(int32_t*) override {}
};

// Fills in the abstract part of the input service with empty bodies; tests use what it inherits,
// such as SetController.
class CBareInput : public CCntrlMain {
public:
    void Update() override {}
    void SetMouseScale(float) override {}
    void SetActive(bool) override {}
    void SetClientSize(int32_t, int32_t) override {}
    void SetCursorOffset(int32_t, int32_t) override {}
    void SetScreenCursor(bool) override {}
    bool IsActive() const override { return false; }
    void SetDoubleClickTime(float) override {}
    void SetIntegerSetting(int32_t) override {}
};

inline std::vector<uint8_t> Bytes(const Network::RoomPacket::CBase& packet)
{
    CBaseMemoryStreamOut out;
    packet.Write(out);
    // Copied out because the buffer belongs to the stream, which ends with this function.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

inline void Inject(Network::CRoom& room, uint64_t sender, uint8_t channel, const std::vector<uint8_t>& bytes)
{
    Network::SPeerPacket packet;
    // Points into the caller's vector, so the packet is good for the length of this call. The size
    // field has 16 bits, which limits a message to 65535 bytes.
    packet.data = bytes.data();
    packet.size = uint16_t(bytes.size());
    packet.sender = sender;
    packet.channel = channel;
    room.OnPacketReceived(packet);
}

// The profile id counts up from idByte, so 0x10 gives 0x10 to 0x17. Records that leave idByte out
// share one profile id.
inline Network::SPlayerRecord Record(uint32_t playerId, uint8_t slot, uint64_t peerId, uint8_t profileIndex,
                                     uint8_t idByte = 0)
{
    Network::SPlayerRecord record;
    record.playerId = playerId;
    record.slot = slot;
    record.peerId = peerId;
    record.profileIndex = profileIndex;
    for (uint8_t i = 0; i < 8; ++i)
        record.profileId[i] = uint8_t(idByte + i);
    record.name = u"P";
    return record;
}

// Builds the id as Record does, so equal idByte values describe the same profile in a request and
// in a player list.
inline Network::SJoiningPlayer Joining(uint8_t profileIndex, uint8_t idByte)
{
    Network::SJoiningPlayer joining;
    joining.profileIndex = profileIndex;
    for (uint8_t i = 0; i < 8; ++i)
        joining.profileId[i] = uint8_t(idByte + i);
    joining.name = u"J";
    return joining;
}

inline std::vector<uint8_t> Types(const std::vector<std::vector<uint8_t>>& messages)
{
    std::vector<uint8_t> types;
    // An empty message becomes type 0 and keeps its place, so positions match those of the
    // messages.
    for (const auto& message : messages)
        types.push_back(message.empty() ? 0 : message[0]);
    return types;
}

}  // namespace NetTest
