// Hands arbitrary buffers to the room packet dispatcher, as from the host
// (first byte odd) or from a client, with a receiver that reads every packet
// with its read constructor. A packet read whole must write back as exactly
// the bytes it was read from; a refused one must be the empty packet, and
// nothing after it may be delivered.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "network/NetRoomComm.h"
#include "network/NetRoomInterfaces.h"
#include "network/NetRoomPacket.h"
#include "tests/network/NetRoomTestSupport.h"

#include <cstring>
#include <memory>

using namespace Network;
using namespace Network::RoomPacket;

namespace {

// Two distinct ids, so a sender is either the host or not. kClient is also the local machine's id
// in CFuzzRoom and the base that Record adds player ids to.
const uint64_t kHost = 0x1000000000000001ull;
const uint64_t kClient = 0x2000000000000002ull;

// The room the packets arrive through, as this machine (a client) sees it.
class CFuzzRoom : public NetTest::CRecordingRoom {
public:
    CFuzzRoom()
    {
        hostPeerId = kHost;
        localPeerId = kClient;
    }
};

// Serialises a packet through its own Write, type byte included, so the result can be compared
// with the received bytes or used as a seed. The bytes are copied out because the stream ends with
// the function.
std::vector<uint8_t> Written(const CBase& packet)
{
    CBaseMemoryStreamOut out;
    packet.Write(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

class CReceiver : public NetTest::CPacketOnlyComm {
public:
    // The buffer must be the one given to DispatchPackets, since stream positions are used as
    // offsets into it. Only the pointer is kept, so the bytes must outlive the receiver.
    CReceiver(const uint8_t* buffer) : buffer(buffer) {}

    // Reads one packet, writes it again and compares. The result tells the dispatcher whether the
    // packet was read whole; after a false, another call trips the first check.
    bool OnPacket(uint64_t sender, uint8_t type, CBaseStreamIn& in) override
    {
        FuzzCheck(!refused);  // nothing after a refusal
        // Types below kFirstClientType are the host's and may only arrive from kHost. Types from
        // there up are accepted from either sender.
        FuzzCheck(type >= kFirstClientType || sender == kHost);
        CBaseMemoryStreamIn& stream = static_cast<CBaseMemoryStreamIn&>(in);
        // The type byte has been consumed by now, so for the first packet in the buffer Tell gives
        // 1 and start is 0.
        const uint32_t start = stream.Tell() - 1;  // at the type byte
        // Stays false when ReadPacket gives no packet for the type, so such a type counts as a
        // refusal too.
        bool read = false;
        std::vector<uint8_t> again;
        if (type == kHostJoinRefused) {
            // Starts at a value other than 0, so the check below proves that a failed read cleared
            // it rather than left it alone.
            uint8_t reason = 0xFF;
            read = ReadJoinRefusal(stream, reason);
            FuzzCheck(read || reason == 0);
            if (read) {
                CBaseMemoryStreamOut out;
                WriteJoinRefusal(out, reason);
                again.assign(out.GetBuffer(), out.GetBuffer() + out.Tell());
            }
        } else if (std::unique_ptr<CBase> packet = ReadPacket(type, stream)) {
            read = packet->IsComplete();
            again = Written(*packet);
            if (!read) {
                // A stream of length 0 yields the empty packet of this type. The partly read
                // packet must write the same bytes, which shows that no half-read field was kept.
                const uint8_t nothing = 0;
                CBaseMemoryStreamIn empty(&nothing, 0, false, false);
                FuzzCheck(again == Written(*ReadPacket(type, empty)));
            }
        }
        if (read) {
            const uint32_t end = stream.Tell();
            // The sizes are compared first, which keeps memcmp within the packet's bytes. A packet
            // read from position 4 to 9 must write back exactly 5 bytes.
            FuzzCheck(again.size() == end - start && std::memcmp(again.data(), buffer + start, again.size()) == 0);
            // Counts whole packets only, to be matched against the dispatcher's own count.
            ++delivered;
        } else {
            refused = true;
        }
        return read;
    }

    uint32_t delivered = 0;

private:
    const uint8_t* buffer;
    bool refused = false;
};

// Derives the fields from the id so that records differ: id 3 gives slot 3, profile index 3 and
// peer kClient + 3. The slot keeps only the id's low 8 bits.
SPlayerRecord Record(uint32_t id, const std::u16string& name)
{
    SPlayerRecord record;
    record.playerId = id;
    record.slot = uint8_t(id);
    record.peerId = kClient + id;
    record.profileIndex = uint8_t(id & 3);
    record.profileFlag = 1;
    for (uint8_t i = 0; i < 8; ++i)
        record.profileId[i] = uint8_t(0xA0 + i);
    record.name = name;
    record.flags = 1;
    return record;
}

}  // namespace

// Builds sample packets for each direction and stores each one alone, then each direction's
// packets joined in one buffer. The number given to Add is the leading byte that picks the sender:
// 1 for the host, 0 for a client.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t settings[6] = {1, 2, 3, 4, 5, 6};
    // Sets bits at both ends of the 256: the whole first word and the top bit of the last.
    const uint32_t mask[8] = {0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0x80000000u};
    SJoiningPlayer joining;
    joining.profileIndex = 1;
    joining.name = u"Ann";
    std::vector<std::pair<std::string, std::unique_ptr<CBase>>> host, client;
    host.emplace_back("peer-connected", std::make_unique<Host::CPeerConnected>(3));
    host.emplace_back("connecting-players",
                      std::make_unique<Host::CPeerConnectingPlayers>(std::vector<SPlayerRecord>{Record(1, u"Ann"), Record(2, u"")}));
    host.emplace_back("room-data", std::make_unique<Host::CRoomData>(std::vector<uint8_t>{9, 8, 7}, settings));
    host.emplace_back("add-player", std::make_unique<Host::CAddPlayer>(Record(3, u"Bo")));
    host.emplace_back("remove-player", std::make_unique<Host::CRemovePlayer>(3, 1));
    host.emplace_back("migration-complete", std::make_unique<Host::CMigrationComplete>());
    host.emplace_back("add-player-failed", std::make_unique<Host::CAddPlayerFailed>(2, id, 1));
    host.emplace_back("set-ready", std::make_unique<Host::CSetReady>(3, 1));
    host.emplace_back("create-match", std::make_unique<Host::CCreateMatch>(4, std::vector<uint8_t>{1, 2}));
    host.emplace_back("start-match", std::make_unique<Host::CStartMatch>(4));
    host.emplace_back("match-ending", std::make_unique<Host::CMatchEnding>(4));
    client.emplace_back("initial-connection",
                        std::make_unique<Client::CInitialConnection>(std::vector<SJoiningPlayer>{joining},
                                                                     std::vector<uint64_t>{kHost, kClient}));
    client.emplace_back("match-state", std::make_unique<Client::CMatchState>(4, 1, std::vector<uint8_t>{5}, mask));
    client.emplace_back("add-player", std::make_unique<Client::CAddPlayer>(1, id, u"Cy"));
    client.emplace_back("remove-player", std::make_unique<Client::CRemovePlayer>(3, 0));
    client.emplace_back("set-ready", std::make_unique<Client::CSetReady>(3, 0));
    client.emplace_back("loaded-match", std::make_unique<Client::CLoadedMatch>(4));
    client.emplace_back("started-match", std::make_unique<Client::CStartedMatch>(4));
    client.emplace_back("ended-match", std::make_unique<Client::CEndedMatch>(4));

    std::vector<uint8_t> allHost, allClient;
    for (const auto& [name, packet] : host) {
        const std::vector<uint8_t> bytes = Written(*packet);
        seeds.Add("host-" + name, 1, bytes);
        allHost.insert(allHost.end(), bytes.begin(), bytes.end());
    }
    // A refusal is written by a free function, not a CBase, so it gets its own seed and is not
    // part of allHost.
    CBaseMemoryStreamOut refusal;
    WriteJoinRefusal(refusal, kRefusedRoomFull);
    seeds.Add("host-join-refusal", 1, std::vector<uint8_t>(refusal.GetBuffer(), refusal.GetBuffer() + refusal.Tell()));
    for (const auto& [name, packet] : client) {
        const std::vector<uint8_t> bytes = Written(*packet);
        seeds.Add("client-" + name, 0, bytes);
        allClient.insert(allClient.end(), bytes.begin(), bytes.end());
    }
    seeds.Add("host-all", 1, allHost);
    seeds.Add("client-all", 0, allClient);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("packet types");
    for (uint8_t type : kClassTypes)
        dictionary.Add(std::string(1, char(type)));
    dictionary.Add(std::string(1, char(kHostJoinRefused)));
    dictionary.Comment("count limits");
    // Each limit goes in with the value one above it, to reach both sides of the count checks.
    dictionary.AddUInt32(kMaxNameUnits);
    dictionary.AddUInt32(kMaxNameUnits + 1);
    dictionary.AddUInt32(kMaxRecords);
    dictionary.AddUInt32(kMaxRecords + 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    // Only the low bit counts, so 1 and 3 both mean the host.
    const uint64_t sender = (data[0] & 1) != 0 ? kHost : kClient;
    CFuzzRoom room;
    CReceiver receiver(data + 1);
    const uint32_t delivered = CRoomComm::DispatchPackets(room, sender, data + 1, uint32_t(size - 1), &receiver);
    // Each packet takes at least its type byte, so there can be no more packets than bytes. An
    // input of just the selector must deliver 0.
    FuzzCheck(delivered == receiver.delivered && delivered <= size - 1);
    return 0;
}
