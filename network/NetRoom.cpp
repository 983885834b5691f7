#include "network/NetRoom.h"

#include "network/NetCommunity.h"
#include "network/NetEndpoint.h"
#include "network/NetPeerMesh.h"
#include "network/NetProfile.h"
#include "network/NetRoomComm.h"
#include "network/NetRoomCommClient.h"
#include "network/NetRoomCommHost.h"
#include "network/NetSocket.h"

#include <algorithm>
#include <atomic>

namespace Network {

namespace {

uint64_t nextRoomId = 1;
std::atomic<int32_t> liveRooms{0};

CProfileManager* ProfileManager()
{
    CMain* main = CMain::GetInstance();
    return main != nullptr ? main->GetProfileManager() : nullptr;
}

}  // namespace

CRoom::CRoom(CMatchmakingRoomInterface* matchmaking) : matchmaking(matchmaking)
{
    ++liveRooms;
    if (CMain* main = CMain::GetInstance())
        channels = main->GetChannels();
    for (uint32_t id = 0; id < kNoChannel; ++id) {
        if (id < channels.size() && channels[id].present != 0)
            continue;
        if (id >= channels.size())
            channels.resize(id + 1);
        channels[id] = {kChannelFlagsClaimed, 1};
        roomChannel = uint8_t(id);
        break;
    }
}

CRoom::~CRoom()
{
    --liveRooms;
}

int32_t CRoom::GetLiveCount()
{
    return liveRooms.load();
}

void CRoom::OnOrphaned()
{
    // Nobody listens any more: no notifications, and the held messages
    // would only keep their players, and with them the room, alive.
    players.clear();
    pending.clear();
    Leave(kReasonOrphaned);
    // Without a matchmaking no update comes to close the room, and its
    // match would keep it alive for ever.
    if (matchmaking == nullptr)
        ShutdownNow(kReasonOrphaned);
}

void CRoom::ForgetMatchmaking()
{
    matchmaking = nullptr;
    if (IsOrphaned() && state != kStateClosed)
        ShutdownNow(kReasonOrphaned);
}

uint64_t CRoom::GetOwnerProfileId() const
{
    CProfileManager* manager = ProfileManager();
    CProfile* primary = manager != nullptr ? manager->GetPrimaryProfile() : nullptr;
    return primary != nullptr ? *primary->GetSecondaryId() : 0;
}

uint8_t CRoom::MainChannelFlags(uint8_t channel)
{
    CMain* main = CMain::GetInstance();
    if (main == nullptr)
        return 0;
    const std::vector<SChannel>& table = main->GetChannels();
    return channel < table.size() && table[channel].present != 0 ? table[channel].flags : 0;
}

CPlayerImpl* CRoom::MakePlayer(const SPlayerRecord& record)
{
    CPlayerImpl* player =
        new CPlayerImpl(this, record, record.playerId == hostPlayerId, record.peerId == GetLocalPeerId());
    player->SetCurrentName(record.name);
    return player;
}

void CRoom::ErasePlayer(size_t index)
{
    players.erase(players.begin() + ptrdiff_t(index));
    for (size_t i = index; i < players.size(); ++i)
        players[i]->SetListIndex(int32_t(i));
}

void CRoom::AddPlayer(const SPlayerRecord& record)
{
    for (size_t i = 0; i < players.size();) {
        CPlayer* player = players[i].Get();
        const bool conflicts = player->GetPlayerId() == record.playerId || player->GetSlot() == record.slot ||
                               (player->GetPeerId() == record.peerId && player->GetProfileIndex() == record.profileIndex);
        if (!conflicts) {
            ++i;
            continue;
        }
        if (player->IsSame(record))
            return;
        COwnerRef<CPlayer> removed = players[i];
        lists[kListPlayerRemoved].Notify(this, reinterpret_cast<uintptr_t>(removed.Get()));
        OnPlayerRemoved(removed.Get());
        ErasePlayer(i);
    }
    highestPlayerId = std::max(highestPlayerId, record.playerId);
    lastSlot = record.slot;
    COwnerRef<CPlayer> player(MakePlayer(record));
    players.push_back(player);
    player->SetListIndex(int32_t(players.size() - 1));
    ReportPlayerMet(player.Get());
    OnPlayerAdded(player.Get());
    lists[kListPlayerAdded].Notify(this, reinterpret_cast<uintptr_t>(player.Get()));
}

void CRoom::ReportPlayerMet(CPlayer* player)
{
    if (player->IsLocal() || player->GetProfileFlag() != 0)
        return;
    CMain* main = CMain::GetInstance();
    CCommunityManager* community = main != nullptr ? main->GetCommunityManager() : nullptr;
    if (community == nullptr)
        return;
    for (const COwnerRef<CPlayer>& local : players) {
        // The local service ignores what it is told.
        if (local->IsLocal() && local->GetProfileFlag() == 0)
            community->Operation6(local->GetProfileIndex(), player->GetPlayerId());
    }
}

void CRoom::RemovePlayer(uint32_t playerId, uint8_t reason)
{
    bool wasLocal = false;
    for (size_t i = 0; i < players.size(); ++i) {
        if (players[i]->GetPlayerId() != playerId)
            continue;
        COwnerRef<CPlayer> removed = players[i];
        wasLocal = removed->IsLocal();
        if (match && wasLocal && match->GetState() == CMatch::kStateStarted &&
            (settingFlags & kFlagReportDepartures) != 0)
            lists[kListMatchDeparture].Notify(match.Get(), reinterpret_cast<uintptr_t>(removed.Get()));
        OnPlayerRemoved(removed.Get());
        lists[kListPlayerRemoved].Notify(this, reinterpret_cast<uintptr_t>(removed.Get()));
        // A listener may have changed the list meanwhile.
        for (size_t at = 0; at < players.size(); ++at) {
            if (players[at].Get() == removed.Get()) {
                ErasePlayer(at);
                break;
            }
        }
        break;
    }
    for (const COwnerRef<CPlayer>& player : players) {
        if (player->IsLocal())
            return;
    }
    if (wasLocal)
        Leave(reason);
}

CPlayer* CRoom::SetPlayerReady(uint32_t playerId, uint8_t ready)
{
    CPlayer* player = FindPlayerById(playerId);
    if (player == nullptr)
        return nullptr;
    const uint8_t flags = player->GetRecordFlags();
    player->SetRecordFlags(ready != 0 ? uint8_t(flags | SPlayerRecord::kFlagReady)
                                      : uint8_t(flags & ~SPlayerRecord::kFlagReady));
    return player;
}

void CRoom::SetRoomData(const std::vector<uint8_t>& data)
{
    roomData = data;
    lists[kListRoomData].Notify(this, 0);
}

void CRoom::SetHostPlayer(uint32_t playerId)
{
    hostPlayerId = playerId;
    for (const COwnerRef<CPlayer>& player : players)
        player->SetHostPlayer(player->GetPlayerId() == playerId);
}

void CRoom::SetPlayers(const std::vector<SPlayerRecord>& records, uint32_t newHostPlayerId)
{
    SetHostPlayer(newHostPlayerId);
    if (!players.empty()) {
        bool hasHost = false;
        for (const COwnerRef<CPlayer>& player : players)
            hasHost = hasHost || player->IsHostPlayer();
        if (!hasHost) {
            Leave(1);
            return;
        }
    }
    std::vector<COwnerRef<CPlayer>> added;
    std::vector<bool> kept(players.size(), false);
    std::vector<const SPlayerRecord*> taken;
    for (const SPlayerRecord& record : records) {
        // A list that names one seat twice comes from no conforming host:
        // the later record gives way, as in AddPlayer.
        bool twice = false;
        for (const SPlayerRecord* earlier : taken) {
            twice = twice || earlier->playerId == record.playerId || earlier->slot == record.slot ||
                    (earlier->peerId == record.peerId && earlier->profileIndex == record.profileIndex);
        }
        if (twice)
            continue;
        taken.push_back(&record);
        bool found = false;
        for (size_t i = 0; i < players.size(); ++i) {
            if (players[i]->IsSame(record)) {
                players[i]->SetCurrentName(record.name);
                kept[i] = true;
                found = true;
                break;
            }
        }
        if (found)
            continue;
        added.emplace_back(MakePlayer(record));
        highestPlayerId = std::max(highestPlayerId, record.playerId);
        lastSlot = record.slot;
    }
    for (size_t i = players.size(); i-- > 0;) {
        if (kept[i])
            continue;
        COwnerRef<CPlayer> removed = players[i];
        lists[kListPlayerRemoved].Notify(this, reinterpret_cast<uintptr_t>(removed.Get()));
        ErasePlayer(i);
    }
    state = kStateInRoom;
    if (joinedAnnounced == 0) {
        if (matchmaking != nullptr)
            matchmaking->OnRoomJoinResult(this, CMatchmakingRoomInterface::kJoined);
        lists[kListJoinResult].Notify(this, 0);
        joinedAnnounced = 1;
    }
    for (COwnerRef<CPlayer>& player : added) {
        ReportPlayerMet(player.Get());
        players.push_back(player);
        player->SetListIndex(int32_t(players.size() - 1));
        lists[kListPlayerAdded].Notify(this, reinterpret_cast<uintptr_t>(player.Get()));
    }
}

void CRoom::OnMigrationComplete()
{
    if (migrationFlag == 0)
        return;
    lists[kListMigration].Notify(this, 0);
    migrationFlag = 0;
}

void CRoom::OnConnectionLost(uint8_t reason)
{
    if (state == kStateCreating || state == kStateJoining) {
        if (matchmaking != nullptr)
            matchmaking->OnRoomJoinResult(this, CMatchmakingRoomInterface::kConnectionLost);
        lists[kListJoinResult].Notify(this, 1);
    }
    Leave(reason);
}

void CRoom::CreateMatch(uint32_t matchId, const std::vector<uint8_t>& data)
{
    highestMatchId = std::max(highestMatchId, matchId);
    match = COwnerRef<CMatch>(new CMatchImpl(this, matchId, this, data));
    lists[kListMatchCreated].Notify(this, reinterpret_cast<uintptr_t>(match.Get()));
}

void CRoom::OnMatchStarted(uint32_t)
{
    if (!match)
        return;
    COwnerRef<CMatch> current = match;
    current->SetState(CMatch::kStateStarted);
    lists[kListMatchStarted].Notify(this, reinterpret_cast<uintptr_t>(current.Get()));
}

void CRoom::OnMatchEnding(uint32_t)
{
    if (!match || match->GetState() == CMatch::kStateEnding)
        return;
    COwnerRef<CMatch> current = match;
    const uint32_t old = current->GetState();
    current->SetState(CMatch::kStateEnding);
    lists[kListMatchEnding].Notify(this, reinterpret_cast<uintptr_t>(current.Get()));
    if (old == CMatch::kStateStarted) {
        NotifyMatchDepartures();
        NotifyMatch(current.Get());
    }
}

void CRoom::OnMatchEnded(uint32_t)
{
    if (match) {
        COwnerRef<CMatch> current = match;
        current->SetState(CMatch::kStateEnded);
        lists[kListMatchEnded].Notify(this, reinterpret_cast<uintptr_t>(current.Get()));
        if (match.Get() == current.Get())
            match.Reset();
    }
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const SRoomMessage& message) {
                                     return (MainChannelFlags(message.channel) & kChannelFlagHeld) != 0;
                                 }),
                  pending.end());
}

void CRoom::SendToAll(const void* data, uint32_t size)
{
    if (!peerMesh)
        return;
    std::vector<uint64_t> ids;
    peerMesh->CollectPeerIds(ids);
    peerMesh->SendToPeers(ids, roomChannel, data, size);
}

void CRoom::SendToOthers(const void* data, uint32_t size)
{
    if (!peerMesh)
        return;
    std::vector<uint64_t> ids;
    peerMesh->CollectPeerIds(ids);
    const auto local = std::find(ids.begin(), ids.end(), GetLocalPeerId());
    if (local != ids.end())
        ids.erase(local);
    peerMesh->SendToPeers(ids, roomChannel, data, size);
}

void CRoom::SendToPeer(uint64_t peerId, const void* data, uint32_t size)
{
    if (peerMesh)
        peerMesh->SendToPeers({peerId}, roomChannel, data, size);
}

bool CRoom::ReserveSlots(const std::vector<SPlayerRecord>& candidates, std::vector<bool>& fits)
{
    fits.assign(candidates.size(), false);
    if (match && (settingFlags & kFlagJoinInMatch) == 0)
        return false;
    // An overfull room has no free slot rather than nearly four billion.
    const uint32_t count = uint32_t(players.size());
    const uint32_t free = publicSlots > count ? publicSlots - count : 0;
    for (size_t i = 0; i < candidates.size(); ++i)
        fits[i] = i < free;
    return free >= candidates.size();
}

bool CRoom::OnMatchLoaded(CMatch* loaded)
{
    if (loaded != match.Get() || activeComm == nullptr)
        return true;
    return !activeComm->LoadedMatch(loaded->GetMatchId());
}

bool CRoom::OnMatchEnd(CMatch* ending, bool keepPeers)
{
    if (ending != match.Get() || activeComm == nullptr)
        return true;
    return !activeComm->EndMatch(ending->GetMatchId(), keepPeers);
}

void CRoom::Update(float dt)
{
    CInternalRef<CRoom> keep(this);
    UpdateTransport(dt);
    if (peerMesh && activeComm != nullptr) {
        peerMesh->Update();
        if (activeComm != nullptr)
            activeComm->Update(dt);
    }

    if (state != kStateJoining) {
        for (size_t i = 0; i < pending.size();) {
            const bool held = (MainChannelFlags(pending[i].channel) & kChannelFlagHeld) != 0;
            const uint32_t matchState = match ? match->GetState() : CMatch::kStateCreated;
            if (held && matchState != CMatch::kStateCreated && matchState != CMatch::kStateStarted) {
                ++i;
                continue;
            }
            SRoomMessage message = std::move(pending[i]);
            pending.erase(pending.begin() + ptrdiff_t(i));
            if (!held || matchState == CMatch::kStateStarted)
                Deliver(message);
        }
    }

    if (match && match->GetState() == CMatch::kStateEnding && !DelaysMatchEnd() && activeComm != nullptr)
        activeComm->EndedMatch(match->GetMatchId());

    size_t held = 0;
    for (const SRoomMessage& message : pending)
        held += message.payload.size();
    if (held > kMaxPendingBytes)
        Leave(1);

    for (const COwnerRef<CPlayer>& player : players)
        player->SetLinkValue(uint16_t(GetLinkValue(player->GetPeerId())));
}

void CRoom::Deliver(const SRoomMessage& message)
{
    lists[kListMessage].Notify(this, reinterpret_cast<uintptr_t>(&message));
}

void CRoom::OnMeshPacket(void* object, void*, uintptr_t argument)
{
    static_cast<CRoom*>(object)->OnPacketReceived(*reinterpret_cast<const SPeerPacket*>(argument));
}

void CRoom::OnPacketReceived(const SPeerPacket& packet)
{
    if (packet.channel == roomChannel && roomChannel != kNoChannel) {
        CRoomComm::DispatchPackets(*this, packet.sender, packet.data, packet.size, activeComm);
        return;
    }
    // Sender slot, recipient count, the recipients' slots, then the payload;
    // a packet too short for its own recipients is dropped.
    const uint32_t size = packet.size;
    if (size < 2 || packet.data == nullptr)
        return;
    const uint32_t count = packet.data[1];
    if (size < 2 + count)
        return;
    SRoomMessage message;
    message.channel = packet.channel;
    message.sender = COwnerRef<CPlayer>(FindPlayerBySlot(packet.data[0]));
    message.recipients.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        message.recipients.emplace_back(FindPlayerBySlot(packet.data[2 + i]));
    message.payload.assign(packet.data + 2 + count, packet.data + size);

    if (state == kStateJoining) {
        pending.push_back(std::move(message));
        return;
    }
    if ((MainChannelFlags(packet.channel) & kChannelFlagHeld) != 0) {
        if (!match || match->GetState() == CMatch::kStateCreated)
            return;
        if (match->GetState() == CMatch::kStateLoaded) {
            pending.push_back(std::move(message));
            return;
        }
    }
    Deliver(message);
}

void CRoom::Shutdown(uint32_t reason)
{
    state = kStateClosed;
    if (match) {
        COwnerRef<CMatch> current = match;
        current->SetState(CMatch::kStateEnded);
        lists[kListMatchEnded].Notify(this, reinterpret_cast<uintptr_t>(current.Get()));
        match.Reset();
    }
    // A closed room delivers nothing more.
    pending.clear();
    // Players made after the game let go would hold the room for ever.
    if (IsOrphaned())
        players.clear();
    if (matchmaking != nullptr)
        matchmaking->OnRoomClosed(this, reason);
    lists[kListRoomClosed].Notify(this, reason);
    activeComm = nullptr;
    hostComm.reset();
    clientComm.reset();
    peerMesh.reset();
}

SRoomDescription CRoom::Describe() const
{
    SRoomDescription description;
    description.roomId = GetRoomId();
    description.ownerProfileId = GetOwnerProfileId();
    description.publicSlots = publicSlots;
    description.privateSlots = privateSlots;
    const uint32_t count = uint32_t(players.size());
    description.freePublicSlots = publicSlots > count ? publicSlots - count : 0;
    description.freePrivateSlots = 0;
    description.settingFlags = settingFlags;
    std::copy(GetRoomSettings(), GetRoomSettings() + kSettingCount, description.settings);
    return description;
}

void CRoom::NotifyMatchDepartures()
{
    if (!match || (settingFlags & kFlagReportDepartures) == 0)
        return;
    COwnerRef<CMatch> current = match;
    std::vector<COwnerRef<CPlayer>> locals;
    for (const COwnerRef<CPlayer>& player : players) {
        if (player->IsLocal())
            locals.push_back(player);
    }
    for (const COwnerRef<CPlayer>& player : locals)
        lists[kListMatchDeparture].Notify(current.Get(), reinterpret_cast<uintptr_t>(player.Get()));
}

CPlayer* CRoom::FindPlayerBySlot(uint8_t slot) const
{
    for (const COwnerRef<CPlayer>& player : players) {
        if (player->GetSlot() == slot)
            return player.Get();
    }
    return nullptr;
}

CPlayer* CRoom::FindPlayerById(uint32_t playerId) const
{
    for (const COwnerRef<CPlayer>& player : players) {
        if (player->GetPlayerId() == playerId)
            return player.Get();
    }
    return nullptr;
}

void CRoom::StartCommunication()
{
    // The old sides leave the old mesh before it goes.
    if (activeComm != nullptr)
        CRoomComm::Detach(peerMesh.get(), activeComm);
    activeComm = nullptr;
    hostComm.reset();
    clientComm.reset();
    peerMesh.reset(CreatePeerMesh(channels));
    if (!peerMesh)
        return;
    peerMesh->GetPacketReceivedListeners().Add(this, OnMeshPacket);
    hostComm = std::make_unique<CRoomCommHost>(*this, *peerMesh, *this);
    clientComm = std::make_unique<CRoomCommClient>(*this, *peerMesh, *this);
    SelectCommunication();
}

CRoomComm* CRoom::RoleComm() const
{
    return IsHost() ? static_cast<CRoomComm*>(hostComm.get()) : static_cast<CRoomComm*>(clientComm.get());
}

void CRoom::SelectCommunication()
{
    if (activeComm != nullptr)
        CRoomComm::Detach(peerMesh.get(), activeComm);
    activeComm = RoleComm();
    CRoomComm::Attach(peerMesh.get(), activeComm, hostGeneration);
}

CRoomWin32::CRoomWin32(CMatchmakingRoomInterface* matchmaking)
    : CRoom(matchmaking),
      ownedManager(std::make_unique<CSocketManagerWin32>()),
      socketManager(ownedManager.get()),
      localEndpoint(std::make_unique<CEndpointIp>(127, 0, 0, 1))
{
}

CRoomWin32::CRoomWin32(CMatchmakingRoomInterface* matchmaking, uint64_t localPeerId, uint64_t hostPeerId,
                       CSocketManager& manager, const CEndpoint& endpoint, uint32_t flags)
    : CRoom(matchmaking),
      localPeerId(localPeerId),
      hostPeerId(hostPeerId),
      socketManager(&manager),
      localEndpoint(endpoint.Clone())
{
    settingFlags |= flags;
}

CRoomWin32::~CRoomWin32()
{
    ShutdownNow(kReasonOrphaned);
}

void CRoomWin32::ShutdownNow(uint32_t reason)
{
    switch (state) {
    case kStateClosed: return;
    case kStateCreated:
    case kStateLeaving: break;
    default: LeaveSteps(); break;
    }
    startPending = 0;
    leaveRequested = 0;
    Shutdown(reason);
}

uint64_t CRoomWin32::GetNextRoomId()
{
    return nextRoomId;
}

void CRoomWin32::Start(const SRoomCreateParams& params, CProfile*)
{
    creationPublicSlots = params.publicSlots;
    creationPrivateSlots = params.privateSlots;
    startPending = 1;
    roomSettings[0] = params.firstSetting;
    roomId = nextRoomId++;
    state = kStateCreating;
    settingFlags |= params.settingFlags;
}

void CRoomWin32::ChangeHost(uint64_t newHostPeerId)
{
    const uint64_t oldHostPeerId = hostPeerId;
    if (newHostPeerId == oldHostPeerId)
        return;
    hostPeerId = newHostPeerId;
    // Before communication starts, the start picks the side.
    if (!peerMesh || state == kStateLeaving || state == kStateClosed)
        return;
    hostComm->OnHostChanged(oldHostPeerId, newHostPeerId);
    clientComm->OnHostChanged(oldHostPeerId, newHostPeerId);
    if (activeComm != RoleComm())
        SelectCommunication();
}

void CRoomWin32::SetRoomSettings(uint32_t value0, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                 uint32_t value5)
{
    const uint32_t values[kSettingCount] = {value0, value1, value2, value3, value4, value5};
    std::copy(values, values + kSettingCount, roomSettings);
}

bool CRoomWin32::CanBeRemoved()
{
    if (state == kStateClosed)
        return true;
    leaveRequested = 1;
    return false;
}

void CRoomWin32::UpdateTransport(float dt)
{
    if (socketManager != nullptr)
        socketManager->Update(dt);
    // A room left before its first update never starts: its host would
    // make players for a room on its way out.
    if (startPending != 0 && leaveRequested == 0) {
        startPending = 0;
        publicSlots = creationPublicSlots;
        privateSlots = creationPrivateSlots;
        StartCommunication();
    } else if (leaveRequested != 0) {
        startPending = 0;
        leaveRequested = 0;
        Shutdown(0);
    }
}

CPeerMesh* CRoomWin32::CreatePeerMesh(const std::vector<SChannel>& table)
{
    if (socketManager == nullptr || !localEndpoint)
        return nullptr;
    return new CPeerMesh(*socketManager, table, localPeerId, *localEndpoint);
}

void CRoomWin32::Leave(uint8_t)
{
    if (state == kStateCreated || state == kStateClosed || leaveRequested != 0)
        return;
    LeaveSteps();
}

void CRoomWin32::LeaveSteps()
{
    leaveRequested = 1;
    if (activeComm != nullptr)
        activeComm->Abandon();
    if (match)
        COwnerRef<CMatch>(match)->EndOnLeave();
    state = kStateLeaving;
}

}  // namespace Network
