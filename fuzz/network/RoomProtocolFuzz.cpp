// Feeds rooms what other machines could send them: buffers on the room's
// channel into a host room from a machine that has joined (selector 0) and
// from one still joining (1), into a joining client room from its host (2),
// and room messages on another channel into a room whose match is loaded
// (3). The buffers after the selector are cut at each 0xFF 0xFE pair; the
// rooms are updated after each one. Every room must keep a consistent player
// list: unique slots and ids, indexes that match positions. Seeds are the
// messages of a recorded join, its answers and a joined client's requests.
// fuzz max_len: 70000
#include "base/BaseSingleton.h"
#include "fuzz/FuzzSupport.h"
#include "input/CntrlMain.h"
#include "network/NetEndpoint.h"
#include "network/NetMain.h"
#include "network/NetPeer.h"
#include "network/NetPeerMesh.h"
#include "network/NetProfile.h"
#include "network/NetRoom.h"
#include "network/NetRoomCommClient.h"
#include "network/NetRoomCommHost.h"
#include "tests/network/NetRoomSupport.h"

#include <memory>
#include <set>
#include <vector>

using namespace Network;

namespace {

// Sockets that connect at their first update and keep what is sent.
class CRecordingManager;

class CRecordingSocket : public CP2PSocket {
public:
    CRecordingSocket(CRecordingManager& manager, uint8_t flags) : CP2PSocket(flags), manager(manager) {}
    void OnOrphaned() override {}
    int32_t Connect(const CEndpoint& endpoint, uint16_t) override
    {
        address = static_cast<const CEndpointIp&>(endpoint).GetAddressValue();
        return 0;
    }
    void Close() override {}
    int32_t Send(const void* data, uint32_t size, uint8_t) override;
    void Update(float) override
    {
        if (GetState() == kStateConnecting)
            SetState(kStateConnected);
    }
    uint32_t address = 0;

private:
    CRecordingManager& manager;
};

class CRecordingManager : public CSocketManager {
public:
    ~CRecordingManager() override
    {
        for (CRecordingSocket* socket : sockets)
            socket->ReleaseReference();
    }
    CP2PSocket* CreateSocket(uint8_t flags) override
    {
        CRecordingSocket* socket = new CRecordingSocket(*this, flags);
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
                continue;
            }
            sockets[i]->Update(seconds);
            ++i;
        }
    }
    // What went to a machine, one message each.
    std::vector<std::vector<uint8_t>> TakeSentTo(uint32_t address)
    {
        std::vector<std::vector<uint8_t>> found, rest;
        for (auto& [to, bytes] : sent)
            (to == address ? found : rest).push_back(bytes);
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept;
        for (auto& [to, bytes] : sent) {
            if (to != address)
                kept.emplace_back(to, bytes);
        }
        sent = kept;
        return found;
    }
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;

private:
    std::vector<CRecordingSocket*> sockets;
};

int32_t CRecordingSocket::Send(const void* data, uint32_t size, uint8_t)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    manager.sent.emplace_back(address, std::vector<uint8_t>(bytes, bytes + size));
    return 0;
}

void SetUpLayer()
{
    if (CMain::IsSetUp())
        return;
    CMain::Setup(CTitleConfiguration());
    NetTest::CBareInput* input = new NetTest::CBareInput;
    input->SetController(0, new NetTest::CFlagController(1));
    // The channel rooms hold messages back on, next to the rooms' own.
    CMain::GetInstance()->GetChannels() = {SChannel{CRoom::kChannelFlagHeld, 1}};
}

uint32_t Address(uint64_t peer)
{
    return 0x0A000000u + uint32_t(peer);
}

struct SRoomDeleter {
    void operator()(CRoom* room) const
    {
        CInternalRef<CRoom> keep(room);
        room->Release();
        keep->Update(0.0f);
    }
};
using CRoomHolder = std::unique_ptr<CRoom, SRoomDeleter>;

CRoomHolder MakeRoom(CSocketManager& manager, uint64_t local, uint64_t host, std::vector<uint64_t> others)
{
    CRoomWin32* room =
        new CRoomWin32(nullptr, local, host, manager, CEndpointIp(10, 0, 0, uint8_t(local)), CRoom::kFlagBroadcast);
    room->AddOwnerReference();
    room->Start(SRoomCreateParams{0, 16, 0, 0}, nullptr);
    room->Update(0.1f);
    for (uint64_t other : others)
        room->GetPeerMesh()->AddPeer(other, CEndpointIp(10, 0, 0, uint8_t(other)));
    room->Update(0.1f);
    return CRoomHolder(room);
}

void CheckPlayers(const CRoom& room)
{
    FuzzCheck(room.GetPlayerCount() <= 256);
    std::set<uint32_t> ids;
    std::set<uint8_t> slots;
    for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
        const CPlayer* player = room.GetPlayer(i);
        FuzzCheck(player->GetListIndex() == int32_t(i));
        FuzzCheck(ids.insert(player->GetPlayerId()).second);
        FuzzCheck(slots.insert(player->GetSlot()).second);
    }
}

// A host room with machine 2 joined and machine 3 connected, and a client
// room of machine 2, its join answered.
struct SSession {
    SSession()
    {
        host = MakeRoom(manager, 1, 1, {2, 3});
        client = MakeRoom(manager, 2, 1, {1, 3});
        request = manager.TakeSentTo(Address(1));
        for (const auto& bytes : request)
            NetTest::Inject(*host, 2, host->GetRoomChannel(), bytes);
        answer = manager.TakeSentTo(Address(2));
        for (const auto& bytes : answer)
            NetTest::Inject(*client, 1, client->GetRoomChannel(), bytes);
        manager.sent.clear();
    }

    CRecordingManager manager;
    CRoomHolder host;
    CRoomHolder client;
    std::vector<std::vector<uint8_t>> request;
    std::vector<std::vector<uint8_t>> answer;
};

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& messages)
{
    std::vector<uint8_t> joined;
    for (const auto& message : messages) {
        if (!joined.empty())
            joined.insert(joined.end(), {0xFF, 0xFE});
        joined.insert(joined.end(), message.begin(), message.end());
    }
    return joined;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SetUpLayer();
    SSession session;
    seeds.Add("joining-request", 1, Join(session.request));
    seeds.Add("join-answer", 2, Join(session.answer));
    for (size_t i = 0; i < session.answer.size(); ++i)
        seeds.Add("join-answer-" + std::to_string(i), 2, session.answer[i]);

    // A joined client's requests, as it sends them.
    CRoomCommClient* client = session.client->GetClientComm();
    CProfile* second = CMain::GetInstance()->GetProfileManager()->GetProfile(1);
    client->AddLocalPlayer(second);
    client->SetReady(session.client->GetPlayer(0)->GetPlayerId(), 1);
    client->RemovePlayer(session.client->GetPlayer(0)->GetPlayerId(), 0);
    session.host->GetHostComm()->CreateMatch({1, 2, 3});
    for (const auto& bytes : session.manager.TakeSentTo(Address(2)))
        NetTest::Inject(*session.client, 1, session.client->GetRoomChannel(), bytes);
    const uint32_t matchId = session.client->PeekMatch() != nullptr ? session.client->PeekMatch()->GetMatchId() : 1;
    client->LoadedMatch(matchId);
    client->SendInitialConnection();
    client->EndedMatch(matchId);
    const auto requests = session.manager.TakeSentTo(Address(1));
    seeds.Add("joined-requests", 0, Join(requests));
    for (size_t i = 0; i < requests.size(); ++i)
        seeds.Add("joined-request-" + std::to_string(i), 0, requests[i]);

    seeds.Add("messages", 3, {7, 1, 8, 0xAA, 0xFF, 0xFE, 9, 0, 0xFF, 0xFE, 1, 3, 7, 8, 9, 1, 2});
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("packet types");
    for (uint8_t type : RoomPacket::kClassTypes)
        dictionary.Add(std::string(1, char(type)));
    dictionary.Add(std::string(1, char(RoomPacket::kHostJoinRefused)));
    dictionary.Comment("buffer separator");
    dictionary.Add(std::string("\xFF\xFE"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    SetUpLayer();
    SSession session;
    const uint8_t selector = data[0] & 3;
    CRoom& target = selector == 2 ? *session.client : *session.host;
    uint64_t sender = selector == 1 ? 3 : selector == 2 ? 1 : 2;
    uint8_t channel = target.GetRoomChannel();
    if (selector == 2) {
        // Back to joining: the answers come again.
        target.GetClientComm()->OnHostChanged(1, 1);
        target.Update(1.5f);
    }
    if (selector == 3) {
        channel = 0;
        session.host->GetHostComm()->CreateMatch({});
        session.host->GetMatch()->SetLoaded();
    }
    std::vector<uint8_t> buffer;
    auto deliver = [&] {
        if (buffer.size() > CPeer::kMaxPacketSize)
            buffer.resize(CPeer::kMaxPacketSize);
        NetTest::Inject(target, sender, channel, buffer);
        buffer.clear();
        session.host->Update(0.5f);
        session.client->Update(0.5f);
        CheckPlayers(*session.host);
        CheckPlayers(*session.client);
    };
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFE) {
            deliver();
            ++i;
            continue;
        }
        buffer.push_back(data[i]);
    }
    deliver();
    return 0;
}
