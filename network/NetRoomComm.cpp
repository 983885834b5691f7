/*
 * Shared plumbing for both sides of the room protocol: it connects a communication object to the
 * mesh's peer events and cuts a received buffer into typed packets. Attach registers the listeners
 * before it activates the object, Detach deactivates it before taking them off, and
 * DispatchPackets feeds one stream to the object packet by packet until something stops it.
 */
#include "network/NetRoomComm.h"

#include "base/BaseMemoryStream.h"
#include "network/NetPeerMesh.h"
#include "network/NetProfile.h"
#include "network/NetRoomInterfaces.h"
#include "network/NetRoomPacket.h"

namespace Network {

namespace {

void ForwardPeerConnected(void* object, void*, uintptr_t argument)
{
    // The void pointer must have been made from a CRoomComm pointer, as Attach does, because this
    // cast back cannot adjust for a derived type.
    static_cast<CRoomComm*>(object)->OnPeerConnected(uint64_t(argument));
}

void ForwardPeerLost(void* object, void*, uintptr_t argument)
{
    static_cast<CRoomComm*>(object)->OnPeerLost(uint64_t(argument));
}

}  // namespace

void CRoomComm::ProfileIdBytes(const CProfile* profile, uint8_t (&out)[8])
{
    // An id of 0x0102 gives the bytes 02 01 00 00 00 00 00 00.
    const uint64_t id = profile != nullptr && profile->GetSecondaryId() != nullptr ? *profile->GetSecondaryId() : 0;
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(id >> (8 * i));
}

void CRoomComm::Attach(CPeerMesh* mesh, CRoomComm* comm, uint32_t generation)
{
    if (comm == nullptr)
        return;
    if (mesh != nullptr) {
        mesh->GetPeerConnectedListeners().Add(comm, ForwardPeerConnected);
        mesh->GetPeerLostListeners().Add(comm, ForwardPeerLost);
    }
    comm->Activate(generation);
}

void CRoomComm::Detach(CPeerMesh* mesh, CRoomComm* comm)
{
    if (comm == nullptr)
        return;
    comm->Deactivate();
    if (mesh != nullptr) {
        mesh->GetPeerConnectedListeners().Remove(comm, ForwardPeerConnected);
        mesh->GetPeerLostListeners().Remove(comm, ForwardPeerLost);
    }
}

uint32_t CRoomComm::DispatchPackets(CRoomCommInterface& room, uint64_t senderPeerId, const void* data, uint32_t size,
                                    CRoomComm* comm)
{
    if (comm == nullptr || data == nullptr || size == 0)
        return 0;
    CBaseMemoryStreamIn stream(data, size, false, false);
    uint32_t delivered = 0;
    while (stream.Tell() < size) {
        uint8_t type = 0;
        stream.Read(&type, 1);
        if (type < RoomPacket::kFirstHostType)
            break;
        // A host packet from anyone else: its payload is not to be read as
        // packets either, so the buffer ends here.
        if (type < RoomPacket::kFirstClientType && senderPeerId != room.GetHostPeerId())
            break;
        // After a false result the stream may stand in the middle of a payload, so the next byte
        // cannot be taken for a type.
        if (!comm->OnPacket(senderPeerId, type, stream))
            break;
        ++delivered;
    }
    return delivered;
}

}  // namespace Network
