/*
 * Feeds raw byte buffers to CRoomComm::DispatchPackets and checks which packets reach the
 * receiver, in what order, and what count comes back. A recording room supplies the peer ids that
 * decide whether a buffer comes from the host, and a reading comm collects what was delivered. In
 * these cases the first packet that is unknown, comes from the wrong side or is cut short ends the
 * buffer, while those ahead of it stay delivered.
 */
#include "NetRoomTestSupport.h"

#include "network/NetRoomComm.h"

#include <gtest/gtest.h>

using namespace Network;
using NetTest::CWire;

namespace {

struct SDispatchCase {
    const char* name;
    bool fromHost;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> deliveredTypes;
};

// Gives a player record's payload alone, 28 fixed bytes plus 6 for "Ann", so a case must put the
// type byte 0x44 in front.
std::vector<uint8_t> RecordBytes()
{
    CWire wire;
    wire.U32(5).U8(2).U64(0x0102030405060708ull).U8(0).U8(0).Raw({1, 2, 3, 4, 5, 6, 7, 8}).Name(u"Ann").U8(1);
    return wire.bytes;
}

TEST(RoomDispatch, DeliversInOrderAndStopsAtTheFirstPacketNotTaken)
{
    // Packets carry no total length, so the next one can be found only after the present one has
    // been read whole. In the cut short row 0x46 has no payload and is delivered; 0x48 then needs
    // five bytes, finds four, and is dropped.
    const SDispatchCase cases[] = {
        {"set ready then add player, from the host", true,
         CWire().U8(0x48).U32(5).U8(1).U8(0x44).Append(RecordBytes()).bytes, {0x48, 0x44}},
        {"add player from a client, then set ready", false,
         CWire().U8(0x44).Append(RecordBytes()).U8(0x48).U32(5).U8(1).bytes, {}},
        // The 0x48 would otherwise be read out of the refused packet's payload.
        {"host set ready from a client whose payload holds 0x84", false,
         CWire().U8(0x48).U8(0x84).U32(5).U8(1).bytes, {}},
        {"type 0x10 then client set ready", false, CWire().U8(0x10).U8(0x84).U32(5).U8(1).bytes, {}},
        {"client set ready from a client, then one from the host's peer", false,
         CWire().U8(0x84).U32(5).U8(1).U8(0x84).U32(6).U8(0).bytes, {0x84, 0x84}},
        {"unknown client type 0x8F then set ready", false, CWire().U8(0x8F).U8(0x84).U32(5).U8(1).bytes, {}},
        {"host type 0x4C unknown, from the host", true, CWire().U8(0x4C).U8(0x46).bytes, {}},
        {"set ready cut short after a whole one", true, CWire().U8(0x46).U8(0x48).U32(5).bytes, {0x46}},
        {"migration complete twice", true, CWire().U8(0x46).U8(0x46).bytes, {0x46, 0x46}},
        {"join refusal then start match", true, CWire().U8(0x42).U8(1).U8(0x4A).U32(3).bytes, {0x42, 0x4A}},
        {"players count 0xFFFFFFFF", true, CWire().U8(0x41).U32(0xFFFFFFFFu).U8(0x46).bytes, {}},
        {"name count 2^31", false,
         CWire().U8(0x82).U8(1).Raw({1, 2, 3, 4, 5, 6, 7, 8}).U32(0x80000000u).U8(0x84).U32(5).U8(1).bytes, {}},
    };
    for (const SDispatchCase& c : cases) {
        NetTest::CRecordingRoom room;
        NetTest::CReadingComm comm;
        // The local peer's id plays the client, as it is not the host's.
        const uint64_t sender = c.fromHost ? room.hostPeerId : room.localPeerId;
        const uint32_t count = CRoomComm::DispatchPackets(room, sender, c.buffer.data(), uint32_t(c.buffer.size()), &comm);
        std::vector<uint8_t> types;
        for (const auto& d : comm.delivered) {
            types.push_back(d.type);
            EXPECT_EQ(sender, d.sender) << c.name;
        }
        EXPECT_EQ(c.deliveredTypes, types) << c.name;
        // The return value counts delivered packets, not bytes consumed.
        EXPECT_EQ(c.deliveredTypes.size(), count) << c.name;
    }
}

TEST(RoomDispatch, EmptyBufferOrNoReceiverDeliversNothing)
{
    NetTest::CRecordingRoom room;
    NetTest::CReadingComm comm;
    // 0x46 is a whole packet by itself and is accepted from the host, so the zeros below come from
    // the length and the null receiver alone.
    const uint8_t byte = 0x46;
    EXPECT_EQ(0u, CRoomComm::DispatchPackets(room, room.hostPeerId, &byte, 0, &comm));
    EXPECT_EQ(0u, CRoomComm::DispatchPackets(room, room.hostPeerId, &byte, 1, nullptr));
    EXPECT_EQ(0, comm.calls);
}

}  // namespace
