/*
 * Runs the hosting machine's side of the room, which hands out player ids, slots and match ids and
 * keeps one state record for each known peer. Activate reseeds the counters and records. Update
 * then drops vanished peers, rebuilds the player list, finishes a pending host migration and
 * advances the match, in that order. Client packets pass through HandleClientPacket, which takes
 * nothing but a join request until the peer has joined. Changes are applied to the room and
 * announced to the clients, some only when the room's broadcast flag is set.
 */
#include "network/NetRoomCommHost.h"

#include "base/BaseMemoryStream.h"
#include "network/NetPeerMesh.h"
#include "network/NetProfile.h"
#include "network/NetRoom.h"

#include <algorithm>
#include <cstring>

namespace Network {

CRoomCommHost::CRoomCommHost(CRoomCommInterface& roomInterface, CPeerMesh& mesh, CRoom& room)
    : roomInterface(roomInterface), mesh(mesh), room(room)
{
}

CRoomCommHost::~CRoomCommHost()
{
    Detach(&mesh, this);
}

bool CRoomCommHost::HasBroadcastBit() const
{
    return (room.GetSettingFlags() & CRoom::kFlagBroadcast) != 0;
}

SRoomPeerState* CRoomCommHost::FindPeerState(uint64_t peerId)
{
    // The pointer holds only while the entry stays in the map: OnPeerLost erases it and Activate
    // clears them all, so it must not be kept across either.
    auto found = peerStates.find(peerId);
    return found != peerStates.end() ? &found->second : nullptr;
}

void CRoomCommHost::AddState(uint64_t peerId)
{
    // A known peer keeps its record. Without this a repeated connect event would throw a joined
    // peer back to joining and lose its match state.
    if (peerStates.count(peerId) != 0)
        return;
    SRoomPeerState& state = peerStates[peerId];
    state.peerId = peerId;
    // This machine sends itself no join request, so it counts as joined from the start; otherwise
    // a migration would wait for it without end.
    state.joinPhase = peerId == roomInterface.GetLocalPeerId() ? SRoomPeerState::kJoined : SRoomPeerState::kJoining;
}

void CRoomCommHost::OnPeerLost(uint64_t peerId)
{
    // The ids are gathered first because RemovePlayer changes the list being walked.
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
        if (room.GetPlayer(i)->GetPeerId() == peerId)
            ids.push_back(room.GetPlayer(i)->GetPlayerId());
    }
    for (uint32_t id : ids)
        RemovePlayer(id, 1);
    // With the record gone, neither a pending migration nor a match waits for this peer any
    // longer.
    peerStates.erase(peerId);
}

void CRoomCommHost::OnPeerConnected(uint64_t peerId)
{
    AddState(peerId);
}

bool CRoomCommHost::OnPacket(uint64_t senderPeerId, uint8_t type, CBaseStreamIn& stream)
{
    SRoomPeerState* state = FindPeerState(senderPeerId);
    // A sender without a record is not answered, and the rest of its buffer is dropped. Its client
    // repeats the join request until it is known here.
    if (state == nullptr)
        return false;
    return HandleClientPacket(*state, type, stream);
}

void CRoomCommHost::OnHostChanged(uint64_t, uint64_t newHostPeerId)
{
    if (newHostPeerId == roomInterface.GetLocalPeerId()) {
        // The two flags live differently: migrationPending is cleared once the migration is
        // announced, while migratedHere stays set and lets Update take over a match later.
        migrationPending = 1;
        migratedHere = 1;
    }
}

void CRoomCommHost::Activate(uint32_t value)
{
    // A migration announced just before stays pending: the new host still
    // has to tell everyone once they have joined again.
    joiningLocked = 0;
    // The step of 1000 per generation keeps clear of ids a former host may have given out unseen
    // by this machine. With a highest id of 5 and generation 2, the next player gets 5 + 2000 + 1
    // = 2006.
    nextPlayerId = roomInterface.GetHighestPlayerId() + 1000 * value + 1;
    // The sum wraps within a byte: a last slot of 250 in generation 1 gives 266, stored as 10, and
    // the search starts at 11.
    lastSlot = uint8_t(roomInterface.GetLastSlot() + 8 * (value + 1));
    nextMatchId = roomInterface.GetHighestMatchId() + 1000 * value + 1;
    // Old join states do not carry over: every peer other than this machine has to send a join
    // request again.
    peerStates.clear();
    std::vector<uint64_t> ids;
    mesh.CollectPeerIds(ids);
    for (uint64_t id : ids)
        AddState(id);
    // The player list is put in order by the next Update, not here.
    rebuildPending = 1;
    generation = value;
}

RoomPacket::Host::CRoomData CRoomCommHost::MakeRoomData() const
{
    uint32_t settings[RoomPacket::Host::CRoomData::kSettingCount];
    // The array is sized by the packet's count but filled by the room's, so the room's count must
    // not be the larger.
    std::copy(room.GetRoomSettings(), room.GetRoomSettings() + CRoom::kSettingCount, settings);
    return RoomPacket::Host::CRoomData(room.GetRoomData(), settings);
}

void CRoomCommHost::SendRoomData()
{
    if (HasBroadcastBit())
        RoomPacket::Broadcast(roomInterface, MakeRoomData());
}

bool CRoomCommHost::AddLocalPlayer(CProfile* profile)
{
    if (profile == nullptr)
        return false;
    uint8_t id[8];
    ProfileIdBytes(profile, id);
    const std::u16string* name = profile->GetName();
    // Unlike on a client, the result is final: false when no slot is free or the room cannot
    // reserve one.
    return AddPlayerRecord(id, roomInterface.GetLocalPeerId(), uint8_t(profile->GetIndex()),
                           name != nullptr ? *name : std::u16string());
}

bool CRoomCommHost::RemovePlayer(uint32_t playerId, uint8_t reason)
{
    // An unknown id is not announced, so removing a player twice sends one packet at most.
    if (room.FindPlayerById(playerId) == nullptr)
        return false;
    if (HasBroadcastBit())
        RoomPacket::Broadcast(roomInterface, RoomPacket::Host::CRemovePlayer(playerId, reason));
    roomInterface.RemovePlayer(playerId, reason);
    return true;
}

bool CRoomCommHost::SetReady(uint32_t playerId, uint8_t ready)
{
    roomInterface.SetPlayerReady(playerId, ready);
    if (HasBroadcastBit())
        RoomPacket::Broadcast(roomInterface, RoomPacket::Host::CSetReady(playerId, ready));
    return true;
}

bool CRoomCommHost::CreateMatch(const std::vector<uint8_t>& data)
{
    // Makes sure that a local record exists; one already there is kept.
    AddState(roomInterface.GetLocalPeerId());
    SRoomPeerState& local = peerStates[roomInterface.GetLocalPeerId()];
    local.matchId = nextMatchId;
    local.matchData = data;
    local.matchPhase = SRoomPeerState::kNone;
    // The end of an earlier match must not count for this one.
    endedLocally = 0;
    roomInterface.CreateMatch(nextMatchId, data);
    if (HasBroadcastBit())
        RoomPacket::Broadcast(roomInterface, RoomPacket::Host::CCreateMatch(nextMatchId, data));
    // Moved on only after the room and the clients have been given the same id.
    ++nextMatchId;
    return true;
}

bool CRoomCommHost::LoadedMatch(uint32_t)
{
    // UpdateMatch skips this machine's record and goes by the state of the match itself, so the
    // start does not depend on this phase.
    if (SRoomPeerState* local = FindPeerState(roomInterface.GetLocalPeerId()))
        local->matchPhase = SRoomPeerState::kLoaded;
    return true;
}

bool CRoomCommHost::EndMatch(uint32_t matchId, bool keepPeers)
{
    endedLocally = 0;
    // Without keepPeers all peers are marked as told and get the packet below, so UpdateMatch does
    // not tell them again. With keepPeers nothing is sent here; peers still in the match are told
    // by UpdateMatch once it has ended.
    if (!keepPeers) {
        for (auto& entry : peerStates)
            entry.second.matchPhase = SRoomPeerState::kToldToEnd;
    }
    roomInterface.OnMatchEnding(matchId);
    if (!keepPeers)
        RoomPacket::Broadcast(roomInterface, RoomPacket::Host::CMatchEnding(matchId));
    return true;
}

bool CRoomCommHost::EndedMatch(uint32_t)
{
    // Only notes that this machine is done. UpdateMatch ends the match when the peers are done as
    // well.
    endedLocally = 1;
    return true;
}

bool CRoomCommHost::LockJoining()
{
    joiningLocked = 1;
    return true;
}

bool CRoomCommHost::UnlockJoining()
{
    joiningLocked = 0;
    return true;
}

bool CRoomCommHost::AllocateSlot(uint8_t& slot)
{
    // The search begins after the last slot given, so a slot just freed is not reused at once, and
    // several calls in a row give different slots even before the players are in the room. Slot 0
    // is skipped because it stands for no slot. From 254 the order is 255, then 1. Back at the
    // start the search fails and lastSlot stays as it was.
    uint8_t candidate = lastSlot;
    for (;;) {
        candidate = uint8_t(candidate + 1);
        if (candidate == lastSlot)
            return false;
        if (candidate != 0 && room.FindPlayerBySlot(candidate) == nullptr) {
            lastSlot = candidate;
            slot = candidate;
            return true;
        }
    }
}

bool CRoomCommHost::AddPlayerRecord(const uint8_t (&profileId)[8], uint64_t peerId, uint8_t profileIndex,
                                    const std::u16string& name)
{
    SPlayerRecord record;
    // The id is used up even when a later step fails, so gaps in the ids are normal.
    record.playerId = nextPlayerId++;
    record.peerId = peerId;
    record.profileIndex = profileIndex;
    std::memcpy(record.profileId, profileId, sizeof(record.profileId));
    record.name = name;
    if (!AllocateSlot(record.slot))
        return false;
    std::vector<bool> fits;
    // Reserved before the broadcast, so that the clients never hear of a player the room then
    // turns away.
    if (!roomInterface.ReserveSlots({record}, fits))
        return false;
    if (HasBroadcastBit())
        RoomPacket::Broadcast(roomInterface, RoomPacket::Host::CAddPlayer(record));
    roomInterface.AddPlayer(record);
    return true;
}

SPlayerRecord CRoomCommHost::MakeLocalRecord(CProfile* profile)
{
    SPlayerRecord record;
    record.playerId = nextPlayerId++;
    // This cannot fail: the host needs a record of its own, so it goes without a slot when none is
    // free, and keeps the default profile fields when there is no profile.
    if (!AllocateSlot(record.slot))
        record.slot = 0;
    record.peerId = roomInterface.GetLocalPeerId();
    if (profile != nullptr) {
        record.profileIndex = uint8_t(profile->GetIndex());
        ProfileIdBytes(profile, record.profileId);
        if (const std::u16string* name = profile->GetName())
            record.name = *name;
    }
    return record;
}

bool CRoomCommHost::MayAddPlayer(uint64_t peerId, uint8_t profileIndex,
                                 const std::vector<SPlayerRecord>& alsoComing) const
{
    // The index comes from a packet and may be any byte.
    if (profileIndex >= CProfileManager::kProfileCount)
        return false;
    uint32_t count = 0;
    for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
        const CPlayer* player = room.GetPlayer(i);
        if (player->GetPeerId() != peerId)
            continue;
        if (player->GetProfileIndex() == profileIndex)
            return false;
        ++count;
    }
    // Records from the same request are not in the room yet and have to be counted here. A request
    // that lists profile index 2 twice keeps only the first.
    for (const SPlayerRecord& record : alsoComing) {
        if (record.peerId != peerId)
            continue;
        if (record.profileIndex == profileIndex)
            return false;
        ++count;
    }
    return count < kMaxPlayersPerPeer;
}

void CRoomCommHost::Update(float)
{
    // Gathered first because OnPeerLost erases from the map being walked.
    std::vector<uint64_t> stale;
    for (const auto& entry : peerStates) {
        if (mesh.FindPeer(entry.first) == nullptr)
            stale.push_back(entry.first);
    }
    for (uint64_t peerId : stale)
        OnPeerLost(peerId);

    if (rebuildPending != 0)
        Rebuild();

    if (migrationPending != 0) {
        bool allJoined = true;
        // One peer still joining holds the migration back, and the match is not advanced
        // meanwhile. Peers that left were dropped above and do not block it.
        for (const auto& entry : peerStates)
            allJoined = allJoined && entry.second.joinPhase == SRoomPeerState::kJoined;
        if (allJoined) {
            migrationPending = 0;
            if (HasBroadcastBit())
                RoomPacket::Broadcast(roomInterface, RoomPacket::Host::CMigrationComplete());
            roomInterface.OnMigrationComplete();
        }
        if (migrationPending != 0)
            return;
    }

    if (room.PeekMatch() != nullptr) {
        UpdateMatch();
        return;
    }
    if (room.GetState() != CRoom::kStateInRoom || migratedHere == 0)
        return;
    // Only a host that took over may take over a match it does not know.
    const uint64_t local = roomInterface.GetLocalPeerId();
    for (const auto& entry : peerStates) {
        const SRoomPeerState& state = entry.second;
        // A match older than the newest one the room knows is not revived: with a highest id of
        // 1001, a peer reporting 1001 may be followed, one reporting 1000 is not.
        if (state.peerId != local && state.matchId != 0 && state.matchId >= roomInterface.GetHighestMatchId()) {
            // AdoptMatch removes players, creates a match and may add to the map, so it works on a
            // copy, and the loop ends right after it.
            const SRoomPeerState copy = state;
            AdoptMatch(copy);
            break;
        }
    }
}

void CRoomCommHost::Rebuild()
{
    for (size_t i = 0; i < room.GetPlayerCount();) {
        const uint64_t peerId = room.GetPlayer(i)->GetPeerId();
        if (mesh.FindPeer(peerId) == nullptr) {
            const size_t before = room.GetPlayerCount();
            OnPeerLost(peerId);
            // After a removal the next player has moved to this index, so the index stays. When
            // nothing was removed it has to advance, or the loop would not end.
            if (room.GetPlayerCount() < before)
                continue;
        }
        ++i;
    }
    std::vector<SPlayerRecord> records;
    uint32_t hostPlayerId = 0;
    bool hasLocal = false;
    const uint64_t local = roomInterface.GetLocalPeerId();
    for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
        records.push_back(room.GetPlayer(i)->ToRecord());
        // The first player of this machine in list order becomes the host player.
        if (!hasLocal && records.back().peerId == local) {
            hasLocal = true;
            hostPlayerId = records.back().playerId;
        }
    }
    if (!hasLocal) {
        CMain* main = CMain::GetInstance();
        CProfileManager* profiles = main != nullptr ? main->GetProfileManager() : nullptr;
        CProfile* primary = profiles != nullptr ? profiles->GetPrimaryProfile() : nullptr;
        records.push_back(MakeLocalRecord(primary));
        hostPlayerId = records.back().playerId;
        // Only in generation 0 do the other signed-in profiles join along with the primary one; a
        // machine that takes over later adds just the one record. With 3 public slots and 1
        // private slot, no further profile is added once the list holds 4 records.
        if (generation == 0 && profiles != nullptr) {
            const SRoomDescription description = room.Describe();
            const uint64_t capacity = uint64_t(description.publicSlots) + description.privateSlots;
            for (int32_t index = 0; index < CProfileManager::kProfileCount; ++index) {
                CProfile* profile = profiles->GetProfile(index);
                if (profile == nullptr || profile == primary || !profile->IsSignedIn() ||
                    !profile->IsControllerConnected())
                    continue;
                if (records.size() < capacity)
                    records.push_back(MakeLocalRecord(profile));
            }
        }
    }
    // The new records are not broadcast from here: clients receive the full list in the answer to
    // their join requests.
    roomInterface.SetPlayers(records, hostPlayerId);
    rebuildPending = 0;
}

void CRoomCommHost::UpdateMatch()
{
    // The caller has checked that there is a match; it is used here without a test.
    const COwnerRef<CMatch> match = room.GetMatch();
    const uint32_t matchId = match->GetMatchId();
    const uint64_t local = roomInterface.GetLocalPeerId();
    switch (match->GetState()) {
    case CMatch::kStateLoaded: {
        for (const auto& entry : peerStates) {
            const SRoomPeerState& state = entry.second;
            if (state.peerId == local)
                continue;
            // The match starts only when every other peer has loaded this very match. Peers that
            // had already started it, as after a migration, count too, and one that is not ready
            // ends the check until the next Update.
            if ((state.matchPhase != SRoomPeerState::kLoaded && state.matchPhase != SRoomPeerState::kStarted) ||
                state.matchId != matchId)
                return;
        }
        for (const auto& entry : peerStates) {
            // A peer that reported the match as started is not told to start it again.
            if (entry.second.peerId != local && entry.second.matchPhase == SRoomPeerState::kLoaded)
                RoomPacket::SendToPeer(roomInterface, entry.first, RoomPacket::Host::CStartMatch(matchId));
        }
        roomInterface.OnMatchStarted(matchId);
        break;
    }
    case CMatch::kStateEnding: {
        // This machine has to finish first. Then each peer with a match id has to report its end,
        // unless the match is abandoned. A peer with match id 0 is in no match and is not waited
        // for.
        if (endedLocally == 0)
            return;
        if (abandon == 0) {
            for (const auto& entry : peerStates) {
                const SRoomPeerState& state = entry.second;
                if (state.peerId != local && state.matchPhase != SRoomPeerState::kEnded && state.matchId != 0)
                    return;
            }
        }
        roomInterface.OnMatchEnded(matchId);
        break;
    }
    case CMatch::kStateEnded:
        for (auto& entry : peerStates) {
            SRoomPeerState& state = entry.second;
            if (state.peerId == local || state.matchId == 0 || state.matchPhase == SRoomPeerState::kToldToEnd ||
                state.matchPhase == SRoomPeerState::kEnded)
                continue;
            RoomPacket::SendToPeer(roomInterface, entry.first, RoomPacket::Host::CMatchEnding(matchId));
            // The mark keeps later updates from sending the same packet again.
            state.matchPhase = SRoomPeerState::kToldToEnd;
        }
        break;
    default: break;
    }
}

void CRoomCommHost::AdoptMatch(const SRoomPeerState& state)
{
    std::vector<uint32_t> missing;
    for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
        const CPlayer* player = room.GetPlayer(i);
        // This machine's own players stay whatever another machine says.
        if (!player->IsLocal() && state.players.count(player->GetPlayerId()) == 0)
            missing.push_back(player->GetPlayerId());
    }
    for (uint32_t id : missing)
        RemovePlayer(id, 2);
    // CreateMatch uses this counter, so the match keeps its id: for 1007 it announces 1007 and
    // leaves the counter at 1008. Clients that already hold 1007 ignore the announcement.
    nextMatchId = state.matchId;
    CreateMatch(state.matchData);
}

bool CRoomCommHost::HandleClientPacket(SRoomPeerState& state, uint8_t type, CBaseStreamIn& stream)
{
    using namespace RoomPacket;
    if (state.joinPhase == SRoomPeerState::kJoining) {
        // Once joined, a repeated join request falls through to the default case below and ends
        // its buffer unread.
        if (type != kClientInitialConnection)
            return false;
        bool read = false;
        HandleJoin(state, stream, read);
        return read;
    }
    const uint64_t sender = state.peerId;
    switch (type) {
    case kClientMatchState: {
        const Client::CMatchState packet(stream);
        if (!packet.IsComplete())
            return false;
        state.matchId = packet.matchId;
        // The client fills this with the state value of its match, so the two numberings have to
        // agree.
        state.matchPhase = packet.matchPhase;
        state.matchData = packet.data;
        state.players.clear();
        // Slots are turned into player ids right away, because AdoptMatch compares ids later. Slot
        // 70 is bit 6 of word 2, and slots without a player are passed over.
        for (uint32_t slot = 1; slot < 256; ++slot) {
            if ((packet.slotMask[slot / 32] >> (slot % 32) & 1) == 0)
                continue;
            if (const CPlayer* player = room.FindPlayerBySlot(uint8_t(slot)))
                state.players.insert(player->GetPlayerId());
        }
        return true;
    }
    case kClientAddPlayer: {
        const Client::CAddPlayer packet(stream);
        if (!packet.IsComplete())
            return false;
        // The check comes first, so a request it turns down uses up neither an id nor a slot.
        const bool added =
            MayAddPlayer(sender, packet.profileIndex, {}) &&
            AddPlayerRecord(packet.profileId, sender, packet.profileIndex, packet.name);
        if (!added) {
            const bool matchRunning =
                room.PeekMatch() != nullptr && (room.GetSettingFlags() & CRoom::kFlagJoinInMatch) == 0;
            SendToPeer(roomInterface, sender,
                       Host::CAddPlayerFailed(packet.profileIndex, packet.profileId, matchRunning ? 1 : 0));
        }
        return true;
    }
    case kClientRemovePlayer: {
        const Client::CRemovePlayer packet(stream);
        if (!packet.IsComplete())
            return false;
        const CPlayer* player = room.FindPlayerById(packet.playerId);
        // A client may remove only its own players. Other requests are ignored but count as read,
        // so the packets behind them are still handled.
        if (player != nullptr && player->GetPeerId() == sender)
            RemovePlayer(packet.playerId, packet.reason);
        return true;
    }
    case kClientSetReady: {
        const Client::CSetReady packet(stream);
        if (!packet.IsComplete())
            return false;
        // A client's own change reaches the other clients in every room:
        // they have no other way to learn it.
        const CPlayer* player = room.FindPlayerById(packet.playerId);
        if (player != nullptr && player->GetPeerId() == sender) {
            roomInterface.SetPlayerReady(packet.playerId, packet.ready);
            Broadcast(roomInterface, Host::CSetReady(packet.playerId, packet.ready));
        }
        return true;
    }
    case kClientLoadedMatch:
    case kClientStartedMatch:
    case kClientEndedMatch: {
        uint32_t matchId = 0;
        if (!ReadValue(stream, matchId))
            return false;
        const CMatch* match = room.PeekMatch();
        // A late packet about another match changes nothing, and the rest of the buffer is kept.
        if (match == nullptr || match->GetMatchId() != matchId)
            return true;
        if (type == kClientEndedMatch) {
            state.matchPhase = SRoomPeerState::kEnded;
            // With the id at 0 UpdateMatch neither waits for this peer nor tells it to end.
            state.matchId = 0;
        } else {
            state.matchPhase = type == kClientLoadedMatch ? SRoomPeerState::kLoaded : SRoomPeerState::kStarted;
            state.matchId = matchId;
            state.matchData = match->GetData();
        }
        return true;
    }
    default: return false;
    }
}

void CRoomCommHost::HandleJoin(SRoomPeerState& state, CBaseStreamIn& stream, bool& read)
{
    using namespace RoomPacket;
    const Client::CInitialConnection packet(stream);
    // Tells whether the request was read whole, not whether it was accepted: a refused join still
    // counts as read.
    read = packet.IsComplete();
    if (!read)
        return;
    const uint64_t sender = state.peerId;

    std::vector<uint64_t> listed = packet.peerIds;
    std::sort(listed.begin(), listed.end());
    // Without this a repeated id would count twice: with peers A and B known here, a list of A and
    // A would pass as complete.
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    size_t known = 0;
    for (uint64_t id : listed)
        known += peerStates.count(id);

    std::vector<SPlayerRecord> fresh;
    for (const SJoiningPlayer& joining : packet.joining) {
        SPlayerRecord candidate;
        candidate.name = joining.name;
        candidate.profileIndex = joining.profileIndex;
        std::memcpy(candidate.profileId, joining.profileId, sizeof(candidate.profileId));
        candidate.profileFlag = joining.profileFlag;
        candidate.peerId = sender;
        bool present = false;
        for (size_t i = 0; i < room.GetPlayerCount() && !present; ++i) {
            const CPlayer* player = room.GetPlayer(i);
            // A player who is already in the room, as when a client joins again after a migration,
            // is not added a second time.
            present = player->GetPeerId() == sender && player->GetProfileIndex() == joining.profileIndex &&
                      std::memcmp(player->GetProfileId(), joining.profileId, sizeof(joining.profileId)) == 0;
        }
        if (present)
            continue;
        // A record the peer may not bring is dropped like one without a slot.
        if (!MayAddPlayer(sender, joining.profileIndex, fresh))
            continue;
        candidate.playerId = nextPlayerId++;
        if (AllocateSlot(candidate.slot))
            fresh.push_back(candidate);
    }
    // True when at least one listed player was left out, being present already or not allowed.
    // With 2 listed and 1 present, 1 is fresh. This lets a returning peer join without bringing
    // anyone new.
    const bool partial = fresh.size() < packet.joining.size();
    std::vector<bool> marks;
    const bool fits = roomInterface.ReserveSlots(fresh, marks);
    std::vector<SPlayerRecord> accepted;
    for (size_t i = 0; i < fresh.size(); ++i) {
        // Marks go by position in the request, and a record without a mark counts as not fitting.
        if (i < marks.size() && marks[i])
            accepted.push_back(fresh[i]);
    }
    // The sender has to list every peer with a record here, itself included; otherwise it is asked
    // to try again once its mesh is complete.
    const bool accept = known == peerStates.size() && (!fresh.empty() || partial);

    bool refused = !accept;
    uint8_t reason = kRefusedTryAgain;
    // This test comes first and replaces a try again answer too. A partial request passes it, so
    // returning players get back into a running match.
    if (room.PeekMatch() != nullptr && (room.GetSettingFlags() & CRoom::kFlagJoinInMatch) == 0 && !partial) {
        refused = true;
        reason = kRefusedNotNow;
    } else if (joiningLocked != 0 && !fresh.empty()) {
        refused = true;
        reason = kRefusedNotNow;
    } else if (accept && !fits && !partial && (accepted.empty() || marks.empty() || !marks[0])) {
        refused = true;
        reason = kRefusedRoomFull;
    }

    // The join phase is left at joining, so the peer can ask again.
    if (refused) {
        CBaseMemoryStreamOut out;
        WriteJoinRefusal(out, reason);
        SendToPeer(roomInterface, sender, out.GetBuffer(), out.Tell());
        return;
    }

    std::vector<SPlayerRecord> announce;
    uint32_t hostPlayerId = 0;
    bool hostFound = false;
    for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
        const CPlayer* player = room.GetPlayer(i);
        announce.push_back(player->ToRecord());
        if (!hostFound && player->IsHostPlayer()) {
            hostFound = true;
            hostPlayerId = player->GetPlayerId();
        }
    }
    // The newcomer finds its own accepted players in the same list as everyone else.
    announce.insert(announce.end(), accepted.begin(), accepted.end());
    // With a chunk of 8, a list of 20 records would go out as 8, 8 and 4.
    for (size_t first = 0; first < announce.size(); first += kChunkRecords) {
        const size_t last = std::min(announce.size(), first + kChunkRecords);
        SendToPeer(roomInterface, sender,
                   Host::CPeerConnectingPlayers(std::vector<SPlayerRecord>(announce.begin() + ptrdiff_t(first),
                                                                           announce.begin() + ptrdiff_t(last))));
    }
    // Sent after the last chunk because the client hands its list to the room on this packet. The
    // room data has to follow it, as a client still joining does not read room data.
    SendToPeer(roomInterface, sender, Host::CPeerConnected(hostPlayerId));
    state.joinPhase = SRoomPeerState::kJoined;
    SendToPeer(roomInterface, sender, MakeRoomData());

    // When only known players came back, the others have nothing to learn.
    if (accepted.empty())
        return;
    CBaseMemoryStreamOut out;
    for (const SPlayerRecord& record : accepted) {
        Host::CAddPlayer(record).Write(out);
        roomInterface.AddPlayer(record);
    }
    // The new players travel as one buffer, which the dispatcher on each receiving machine cuts
    // into packets again.
    roomInterface.SendToOthers(out.GetBuffer(), out.Tell());
}

}  // namespace Network
