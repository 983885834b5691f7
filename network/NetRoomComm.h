// One side of the room protocol (host or client), as the room drives it, and
// the dispatcher that cuts a buffer from the room's channel into packets.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>
#include <vector>

namespace Network {

class CPeerMesh;
class CProfile;
class CRoomCommInterface;

class CRoomComm {
public:
    virtual ~CRoomComm() = default;

    virtual void OnPeerLost(uint64_t peerId) = 0;
    virtual void OnPeerConnected(uint64_t peerId) = 0;
    // Reads the packet's payload from the stream. True when the type is
    // one this side handles and its payload was read whole; the dispatcher
    // drops the rest of the buffer otherwise.
    virtual bool OnPacket(uint64_t senderPeerId, uint8_t type, CBaseStreamIn& stream) = 0;
    virtual void OnHostChanged(uint64_t oldHostPeerId, uint64_t newHostPeerId) = 0;
    virtual void Update(float seconds) = 0;
    virtual void Activate(uint32_t generation) = 0;
    virtual void Deactivate() = 0;
    virtual void SendRoomData() = 0;
    virtual bool AddLocalPlayer(CProfile* profile) = 0;
    virtual bool RemovePlayer(uint32_t playerId, uint8_t reason) = 0;
    virtual bool SetReady(uint32_t playerId, uint8_t ready) = 0;
    virtual bool CreateMatch(const std::vector<uint8_t>& data) = 0;
    virtual bool LoadedMatch(uint32_t matchId) = 0;
    // keepPeers on the host side, force on the client side.
    virtual bool EndMatch(uint32_t matchId, bool flag) = 0;
    virtual bool EndedMatch(uint32_t matchId) = 0;
    virtual void Abandon() = 0;
    virtual bool LockJoining() = 0;
    virtual bool UnlockJoining() = 0;

    // Hands the packets of a buffer from the sender, in order, to the
    // communication object. Types below 0x40 are never delivered, 0x40 to
    // 0x7F only from the room's host. The first packet that is not
    // delivered, or that the object does not read whole, ends the buffer:
    // the bytes after it are not taken for packets. Returns the packets
    // delivered.
    // Puts the object on the mesh's peer events, then activates it.
    static void Attach(CPeerMesh* mesh, CRoomComm* comm, uint32_t generation);
    // Deactivates the object and takes it off the mesh's peer events.
    static void Detach(CPeerMesh* mesh, CRoomComm* comm);

    static uint32_t DispatchPackets(CRoomCommInterface& room, uint64_t senderPeerId, const void* data, uint32_t size,
                                    CRoomComm* comm);

protected:
    // The profile's secondary id as the 8 bytes of the wire, low byte first;
    // zeros without a profile or an id.
    static void ProfileIdBytes(const CProfile* profile, uint8_t (&out)[8]);

    // One value, zero when the stream is cut short.
    template <class T>
    static bool ReadValue(CBaseStreamIn& stream, T& value)
    {
        value = 0;
        return BaseReadChecked(stream, value);
    }
};

}  // namespace Network
