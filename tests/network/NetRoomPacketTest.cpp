/*
 * Pins the byte layout of the room packets, in both directions, and the way reading treats bad
 * input. PacketCases pairs the bytes the packet classes write with bytes spelled out by hand
 * through CWire, and the layout, round trip and truncation tests all draw on that one table. The
 * helpers that fill a struct and those that spell out its bytes must use the same seed offsets, or
 * the table disagrees with itself. The remaining tests cover swapped byte order, limits on counts
 * and names, and sending through a recording room.
 */
#include "NetRoomTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "network/NetRoomPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace Network;
using namespace Network::RoomPacket;
using NetTest::CWire;

namespace {

// Runs the callback on a memory stream and copies out the bytes up to the write position, so the
// result outlives the local stream.
std::vector<uint8_t> Written(const std::function<void(CBaseStreamOut&)>& write)
{
    CBaseMemoryStreamOut stream;
    write(stream);
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.Tell());
}

// A packet's output starts with its type byte. The callback form above also serves things that are
// not packets, such as a bare player record.
std::vector<uint8_t> Written(const CBase& packet)
{
    return Written([&](CBaseStreamOut& stream) { packet.Write(stream); });
}

// Every field a value of its own, so that a swapped or misplaced field shows.
SPlayerRecord Record(uint8_t seed, const std::u16string& name)
{
    SPlayerRecord record;
    // The seed shifts the numeric fields so that two records in one packet differ: seed 0 gives id
    // 0x11223344, seed 7 gives 0x1122334B.
    record.playerId = 0x11223344u + seed;
    record.slot = uint8_t(0x55 + seed);
    record.peerId = 0x0102030405060708ull + seed;
    record.profileIndex = uint8_t(0x21 + seed);
    record.profileFlag = uint8_t(0x31 + seed);
    for (uint8_t i = 0; i < 8; ++i)
        record.profileId[i] = uint8_t(0xA0 + seed + i);
    record.name = name;
    record.flags = uint8_t(0x61 + seed);
    return record;
}

// Appends the bytes that Record with the same seed and name should produce. It adds no type byte
// or count, which the caller writes first, and returns the same wire for chaining.
CWire& RecordWire(CWire& wire, uint8_t seed, const std::u16string& name)
{
    wire.U32(0x11223344u + seed).U8(uint8_t(0x55 + seed)).U64(0x0102030405060708ull + seed);
    wire.U8(uint8_t(0x21 + seed)).U8(uint8_t(0x31 + seed));
    for (uint8_t i = 0; i < 8; ++i)
        wire.U8(uint8_t(0xA0 + seed + i));
    return wire.Name(name).U8(uint8_t(0x61 + seed));
}

SJoiningPlayer Joining(uint8_t seed, const std::u16string& name)
{
    SJoiningPlayer player;
    for (uint8_t i = 0; i < 8; ++i)
        player.profileId[i] = uint8_t(0xC0 + seed + i);
    player.profileIndex = uint8_t(0x02 + seed);
    player.profileFlag = uint8_t(0x13 + seed);
    player.name = name;
    return player;
}

// The statement order here is the wire order: index and flag come before the profile id, although
// Joining fills the id first. Reordering the assignments in Joining is harmless; reordering these
// lines changes the expected layout.
CWire& JoiningWire(CWire& wire, uint8_t seed, const std::u16string& name)
{
    wire.U8(uint8_t(0x02 + seed)).U8(uint8_t(0x13 + seed));
    for (uint8_t i = 0; i < 8; ++i)
        wire.U8(uint8_t(0xC0 + seed + i));
    return wire.Name(name);
}

// Eight different bytes, so a reversed or shifted id cannot pass unnoticed.
const uint8_t kProfileId[8] = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8};

// Both byte lists include the leading type byte, so a reader must take that off before parsing the
// payload.
struct SPacketCase {
    const char* name;
    std::vector<uint8_t> written;
    std::vector<uint8_t> expected;
};

// Builds the table anew on each call. A new packet type needs a row here, after which the round
// trip and truncation tests pick it up unchanged.
std::vector<SPacketCase> PacketCases()
{
    const uint32_t settings[6] = {0x10203040, 0x11213141, 0x12223242, 0x13233343, 0x14243444, 0x15253545};
    // The top bit of the first word and a high bit in the last show a mask that is narrowed or
    // written only in part.
    const uint32_t mask[8] = {0x80000001, 2, 3, 4, 5, 6, 7, 0x40000000};
    std::vector<SPacketCase> cases;
    cases.push_back({"host peer connected", Written(Host::CPeerConnected(0xCAFE0102)),
                     CWire().U8(0x40).U32(0xCAFE0102).bytes});
    {
        CWire wire;
        // The count precedes the records. With 34 bytes for "Ann" and 28 for the unnamed player,
        // the packet comes to 1 + 4 + 34 + 28 = 67 bytes.
        wire.U8(0x41).U32(2);
        RecordWire(wire, 0, u"Ann");
        RecordWire(wire, 7, u"");
        cases.push_back({"host connecting players",
                         Written(Host::CPeerConnectingPlayers({Record(0, u"Ann"), Record(7, u"")})), wire.bytes});
    }
    // The refusal has free functions instead of a packet class, so it goes through the callback
    // form here and needs its own branch in the tests that read.
    cases.push_back({"join refusal", Written([](CBaseStreamOut& s) { WriteJoinRefusal(s, kRefusedNotNow); }),
                     CWire().U8(0x42).U8(2).bytes});
    {
        CWire wire;
        // The count covers only the three data bytes; the six settings follow without one, as
        // their number is fixed.
        wire.U8(0x43).U32(3).U8(0xD1).U8(0xD2).U8(0xD3);
        for (uint32_t value : settings)
            wire.U32(value);
        cases.push_back({"host room data", Written(Host::CRoomData({0xD1, 0xD2, 0xD3}, settings)), wire.bytes});
    }
    {
        CWire wire;
        wire.U8(0x44);
        RecordWire(wire, 3, u"Zoë");
        cases.push_back({"host add player", Written(Host::CAddPlayer(Record(3, u"Zoë"))), wire.bytes});
    }
    cases.push_back({"host remove player", Written(Host::CRemovePlayer(0x0A0B0C0D, 0xEE)),
                     CWire().U8(0x45).U32(0x0A0B0C0D).U8(0xEE).bytes});
    cases.push_back({"host migration complete", Written(Host::CMigrationComplete()), CWire().U8(0x46).bytes});
    cases.push_back({"host add player failed", Written(Host::CAddPlayerFailed(3, kProfileId, 1)),
                     CWire().U8(0x47).U8(3).Raw({0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8}).U8(1).bytes});
    cases.push_back({"host set ready", Written(Host::CSetReady(0x01020304, 1)),
                     CWire().U8(0x48).U32(0x01020304).U8(1).bytes});
    cases.push_back({"host create match", Written(Host::CCreateMatch(0x90807060, {0x33, 0x44})),
                     CWire().U8(0x49).U32(0x90807060).U32(2).U8(0x33).U8(0x44).bytes});
    cases.push_back({"host start match", Written(Host::CStartMatch(0x5A5B5C5D)), CWire().U8(0x4A).U32(0x5A5B5C5D).bytes});
    cases.push_back({"host match ending", Written(Host::CMatchEnding(0x6A6B6C6D)), CWire().U8(0x4B).U32(0x6A6B6C6D).bytes});
    {
        CWire wire;
        wire.U8(0x80).U32(2);
        JoiningWire(wire, 0, u"Bo");
        JoiningWire(wire, 5, u"");
        // The second list has its own count, independent of the two players before it. The last id
        // needs all 64 bits, so a narrowed one would show.
        wire.U32(3).U64(0x1112131415161718ull).U64(0x2122232425262728ull).U64(0xFFFFFFFFFFFFFFFEull);
        cases.push_back({"client initial connection",
                         Written(Client::CInitialConnection({Joining(0, u"Bo"), Joining(5, u"")},
                                                            {0x1112131415161718ull, 0x2122232425262728ull,
                                                             0xFFFFFFFFFFFFFFFEull})),
                         wire.bytes});
    }
    {
        CWire wire;
        // The 1 counts the data bytes, here just 0x77, and the eight mask words follow uncounted:
        // 1 + 4 + 1 + 4 + 1 + 32 = 43 bytes.
        wire.U8(0x81).U32(0x31323334).U8(2).U32(1).U8(0x77);
        for (uint32_t word : mask)
            wire.U32(word);
        cases.push_back({"client match state", Written(Client::CMatchState(0x31323334, 2, {0x77}, mask)), wire.bytes});
    }
    cases.push_back({"client add player", Written(Client::CAddPlayer(2, kProfileId, u"Ann")),
                     CWire().U8(0x82).U8(2).Raw({0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8}).Name(u"Ann").bytes});
    cases.push_back({"client remove player", Written(Client::CRemovePlayer(0x41424344, 9)),
                     CWire().U8(0x83).U32(0x41424344).U8(9).bytes});
    cases.push_back({"client set ready", Written(Client::CSetReady(0x51525354, 0)),
                     CWire().U8(0x84).U32(0x51525354).U8(0).bytes});
    cases.push_back({"client loaded match", Written(Client::CLoadedMatch(0x61626364)), CWire().U8(0x85).U32(0x61626364).bytes});
    cases.push_back({"client started match", Written(Client::CStartedMatch(0x71727374)), CWire().U8(0x86).U32(0x71727374).bytes});
    cases.push_back({"client ended match", Written(Client::CEndedMatch(0x81828384)), CWire().U8(0x87).U32(0x81828384).bytes});
    return cases;
}

TEST(RoomPacket, EveryPacketIsWrittenInItsWireOrder)
{
    const std::vector<SPacketCase> cases = PacketCases();
    // Twelve host types, 0x40 to 0x4B, and eight client types, 0x80 to 0x87. The fixed number
    // makes a lost row fail instead of silently shrinking the coverage.
    ASSERT_EQ(20u, cases.size());
    for (const SPacketCase& c : cases)
        EXPECT_EQ(c.expected, c.written) << c.name;
}

// Starts from the hand-made bytes and not from the written ones, so the reader is checked against
// the layout itself.
TEST(RoomPacket, EveryPacketReadsBackWholeAndWritesTheSameBytes)
{
    for (const SPacketCase& c : PacketCases()) {
        CBaseMemoryStreamIn stream(c.expected.data(), uint32_t(c.expected.size()), false, false);
        uint8_t type = 0;
        // ReadPacket takes the type as an argument and reads only the payload, so the type byte
        // must be consumed first.
        stream.Read(&type, 1);
        std::vector<uint8_t> again;
        if (type == kHostJoinRefused) {
            uint8_t reason = 0xFF;
            ASSERT_TRUE(ReadJoinRefusal(stream, reason)) << c.name;
            again = Written([&](CBaseStreamOut& s) { WriteJoinRefusal(s, reason); });
        } else {
            std::unique_ptr<CBase> packet = ReadPacket(type, stream);
            ASSERT_NE(nullptr, packet) << c.name;
            EXPECT_TRUE(packet->IsComplete()) << c.name;
            again = Written(*packet);
        }
        // A reader that stopped early could still give a complete packet, but in a buffer of
        // several packets the next would then start at the wrong byte.
        EXPECT_TRUE(stream.IsEnd()) << c.name;
        EXPECT_EQ(c.expected, again) << c.name;
    }
}

TEST(RoomPacket, EveryPacketCutShortIsRefusedAndZeroed)
{
    for (const SPacketCase& c : PacketCases()) {
        // Migration complete is the type byte alone.
        if (c.expected.size() <= 1)
            continue;  // nothing to cut
        // The cut is the number of bytes kept. It starts at 1 so that the type is still readable;
        // a host set ready of 6 bytes is tried with 1 to 5.
        for (size_t cut = 1; cut < c.expected.size(); ++cut) {
            CBaseMemoryStreamIn stream(c.expected.data(), uint32_t(cut), false, false);
            uint8_t type = 0;
            stream.Read(&type, 1);
            if (type == kHostJoinRefused) {
                // Starting from 0xFF tells a reason that was cleared from one that was merely left
                // alone.
                uint8_t reason = 0xFF;
                EXPECT_FALSE(ReadJoinRefusal(stream, reason)) << c.name;
                EXPECT_EQ(0, reason);
                continue;
            }
            std::unique_ptr<CBase> packet = ReadPacket(type, stream);
            // A cut payload still yields a packet object, and the failure shows only in
            // IsComplete. A caller must not take a non-null result as proof of good data.
            ASSERT_NE(nullptr, packet);
            EXPECT_FALSE(packet->IsComplete()) << c.name << " cut at " << cut;
            // A zeroed packet writes as the one built from nothing.
            const uint8_t nothing = 0;
            CBaseMemoryStreamIn noBytes(&nothing, 0, false, false);
            std::unique_ptr<CBase> empty = ReadPacket(type, noBytes);
            // Comparing the written forms covers the fields of any packet type without naming
            // them. Fields read before the cut must be cleared too: set ready kept to 5 bytes has
            // its whole id, yet must write as if nothing had been read.
            EXPECT_EQ(Written(*empty), Written(*packet)) << c.name << " cut at " << cut;
        }
    }
}

TEST(RoomPacket, ReadFieldsLandInTheirMembers)
{
    CWire wire;
    RecordWire(wire, 0, u"Ann");
    CBaseMemoryStreamIn stream(wire.bytes.data(), uint32_t(wire.bytes.size()), false, false);
    // The stream constructor reads the payload only, so the wire above has no type byte.
    Host::CAddPlayer packet(stream);
    ASSERT_TRUE(packet.IsComplete());
    EXPECT_EQ(0x11223344u, packet.player.playerId);
    EXPECT_EQ(0x55, packet.player.slot);
    EXPECT_EQ(0x0102030405060708ull, packet.player.peerId);
    EXPECT_EQ(0x21, packet.player.profileIndex);
    EXPECT_EQ(0x31, packet.player.profileFlag);
    EXPECT_EQ(0xA0, packet.player.profileId[0]);
    // The last id byte is 0xA0 + 7, which together with the first fixes the direction of the
    // block.
    EXPECT_EQ(0xA7, packet.player.profileId[7]);
    EXPECT_EQ(u"Ann", packet.player.name);
    EXPECT_EQ(0x61, packet.player.flags);
}

TEST(RoomPacket, PlayerRecordSizeIs28BytesPlusTwoPerNameUnit)
{
    struct {
        std::u16string name;
        size_t bytes;
    } const cases[] = {{u"", 28}, {u"Ann", 34}, {u"Émilie", 40}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, Written([&](CBaseStreamOut& s) { Record(0, c.name).Write(s); }).size());
}

TEST(RoomPacket, SwappingStreamSwapsScalarsButNotTheProfileId)
{
    // Big-endian scalars; the profile id as the block it always is.
    const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44,                          // playerId
                                        0x55,                                            // slot
                                        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // peerId
                                        0x21, 0x31,                                      // index, flag
                                        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // profileId
                                        0x00, 0x00, 0x00, 0x00,                          // name count
                                        0x61};
    // The last argument turns on byte swapping, which the other tests leave off. The name count is
    // zero and reads the same either way, so this test says nothing about swapping names.
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, true);
    SPlayerRecord record;
    ASSERT_TRUE(record.Read(stream));
    EXPECT_EQ(0x11223344u, record.playerId);
    EXPECT_EQ(0x0102030405060708ull, record.peerId);
    const uint8_t asWritten[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    // An id swapped as one 64-bit number would start with 0xA7 here.
    EXPECT_EQ(0, std::memcmp(asWritten, record.profileId, 8));
    EXPECT_EQ(0x61, record.flags);
}

// Counts and names that a conforming peer never sends.
TEST(RoomPacket, OversizedCountsAreRefusedBeforeAnythingIsMade)
{
    // The payload leaves out the type byte, which is passed to ReadPacket separately.
    struct SCase {
        const char* name;
        uint8_t type;
        std::vector<uint8_t> payload;
    };
    // Claims three players but holds two. The closing zero count leaves only 4 bytes where a third
    // player needs at least 14, so the read must run out.
    CWire threeForTwo;
    threeForTwo.U32(3);
    JoiningWire(threeForTwo, 0, u"Al");
    JoiningWire(threeForTwo, 1, u"Bea");
    threeForTwo.U32(0);
    CWire longName;
    longName.U8(1).Raw({1, 2, 3, 4, 5, 6, 7, 8}).Name(std::u16string(257, u'x'));
    // The same packet with one unit less than the long name, which places the limit at exactly 256
    // units.
    CWire fullName;
    fullName.U8(1).Raw({1, 2, 3, 4, 5, 6, 7, 8}).Name(std::u16string(256, u'x'));
    // All 256 records are really present, 28 bytes each, so the refusal comes from the count and
    // not from missing bytes.
    CWire manyRecords;
    manyRecords.U32(256);
    for (int i = 0; i < 256; ++i)
        RecordWire(manyRecords, 0, u"");
    // No joining players, then 256 peer ids with all their bytes. The next wire differs only in
    // having 255 and must be accepted, which puts the limit between the two.
    CWire manyPeers;
    manyPeers.U32(0).U32(256);
    for (int i = 0; i < 256; ++i)
        manyPeers.U64(uint64_t(i));
    CWire manyPeersAllowed;
    manyPeersAllowed.U32(0).U32(255);
    for (int i = 0; i < 255; ++i)
        manyPeersAllowed.U64(uint64_t(i));

    struct SExpect {
        SCase c;
        bool complete;
    };
    // The name count 2^31 is chosen for its overflow: at two bytes a unit the size is 2^32, which
    // wraps to 0 in 32 bits and would pass a length check done in that width.
    const SExpect cases[] = {
        {{"players count 0xFFFFFFFF", 0x41, CWire().U32(0xFFFFFFFFu).bytes}, false},
        {{"joining count 3 with bytes for 2", 0x80, threeForTwo.bytes}, false},
        {{"name count 2^31", 0x82, CWire().U8(1).Raw({1, 2, 3, 4, 5, 6, 7, 8}).U32(0x80000000u).bytes}, false},
        {{"room data count beyond the buffer", 0x43, CWire().U32(0x7FFFFFFFu).U8(1).bytes}, false},
        {{"match data count beyond the buffer", 0x49, CWire().U32(1).U32(0xFFFFFFF0u).bytes}, false},
        {{"name of 257 units", 0x82, longName.bytes}, false},
        {{"name of 256 units", 0x82, fullName.bytes}, true},
        {{"256 records", 0x41, manyRecords.bytes}, false},
        {{"256 peer ids", 0x80, manyPeers.bytes}, false},
        {{"255 peer ids", 0x80, manyPeersAllowed.bytes}, true},
    };
    for (const SExpect& e : cases) {
        CBaseMemoryStreamIn stream(e.c.payload.data(), uint32_t(e.c.payload.size()), false, false);
        std::unique_ptr<CBase> packet = ReadPacket(e.c.type, stream);
        ASSERT_NE(nullptr, packet);
        EXPECT_EQ(e.complete, packet->IsComplete()) << e.c.name;
    }
}

TEST(RoomPacket, HostSendsGoToOthersAndOnePeerClientSendsToTheHost)
{
    NetTest::CRecordingRoom room;
    Broadcast(room, Host::CStartMatch(7));
    SendToPeer(room, 0x99, Host::CMigrationComplete());
    const uint8_t raw[2] = {0x42, 0x01};
    // This form takes bytes that are already written, type included, and they must arrive
    // unchanged.
    SendToPeer(room, 0x98, raw, 2);
    SendToHost(room, Client::CLoadedMatch(9));

    // Stops the test if a send is missing, since the lines below index the list directly.
    ASSERT_EQ(4u, room.sends.size());
    EXPECT_EQ(1, room.sends[0].kind);
    EXPECT_EQ(CWire().U8(0x4A).U32(7).bytes, room.sends[0].bytes);
    EXPECT_EQ(2, room.sends[1].kind);
    EXPECT_EQ(0x99u, room.sends[1].peerId);
    EXPECT_EQ(std::vector<uint8_t>{0x46}, room.sends[1].bytes);
    EXPECT_EQ(0x98u, room.sends[2].peerId);
    EXPECT_EQ((std::vector<uint8_t>{0x42, 0x01}), room.sends[2].bytes);
    // A send to the host is recorded as an ordinary send to one peer, kind 2, with the room's host
    // id filled in; a broadcast is kind 1.
    EXPECT_EQ(2, room.sends[3].kind);
    EXPECT_EQ(room.hostPeerId, room.sends[3].peerId);
    EXPECT_EQ(CWire().U8(0x85).U32(9).bytes, room.sends[3].bytes);
}

}  // namespace
