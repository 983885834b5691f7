/*
 * Runs the room protocol on a machine that does not host, as a state machine of idle, joining,
 * joined and failed. Update sends the join request and repeats it, and OnPacket routes the host's
 * packets by state. Player records gathered while joining go to the room in one call when the host
 * reports the connection. From then on host packets are mirrored into the room, and local requests
 * mostly travel to the host as packets. A host out of reach for too long, or a refusal other than
 * try again, leads to the failed state.
 */
#include "network/NetRoomCommClient.h"

#include "network/NetPeerMesh.h"
#include "network/NetProfile.h"
#include "network/NetRoom.h"

namespace Network {

CRoomCommClient::CRoomCommClient(CRoomCommInterface& roomInterface, CPeerMesh& mesh, CRoom& room)
    : roomInterface(roomInterface), mesh(mesh), room(room)
{
}

CRoomCommClient::~CRoomCommClient()
{
    // Takes the listeners off so that the mesh does not call an object that is gone.
    Detach(&mesh, this);
}

void CRoomCommClient::Activate(uint32_t)
{
    state = kStateIdle;
    // Update subtracts the elapsed time before it tests for a value below zero, so the first
    // request need not wait out a retry period.
    retryTimer = 0.0f;
    joinTimer = 0.0f;
}

void CRoomCommClient::Fail(uint8_t reason)
{
    roomInterface.OnConnectionLost(reason);
    state = kStateFailed;
}

void CRoomCommClient::Update(float seconds)
{
    const uint64_t host = roomInterface.GetHostPeerId();
    retryTimer -= seconds;
    // The whole mesh has to be connected, not just the host: the host compares the peer ids in the
    // request with its own records and refuses with try again when one is missing.
    if (state == kStateIdle && mesh.AreAllPeersConnected() && mesh.IsPeerConnected(host) && retryTimer < 0.0f) {
        retryTimer = kRetrySeconds;
        SendInitialConnection();
        state = kStateJoining;
        // Records left from an attempt that was cut short would otherwise be announced to the room
        // together with the new ones.
        announced.clear();
    } else if (state == kStateJoining && mesh.IsPeerConnected(host) && retryTimer < 0.0f) {
        // A host drops a request from a machine it does not know yet, and
        // leaves one unread while it is no host yet: ask again until an
        // answer comes or the time runs out. A host that has answered
        // ignores the repeat, so an answer on its way stays whole.
        retryTimer = kRetrySeconds;
        SendInitialConnection();
    }
    if (state != kStateJoined) {
        // The timer also runs while idle and is not reset by a try again refusal, so the 11
        // seconds cover the whole attempt and not a single request.
        joinTimer += seconds;
        if (joinTimer > kTimeoutSeconds && state != kStateFailed)
            Fail(CRoomCommInterface::kLostTimeout);
    } else if (mesh.IsPeerConnected(host)) {
        // Only an unbroken absence counts: one update with the host connected starts the count
        // afresh.
        hostLostTimer = 0.0f;
    } else {
        hostLostTimer += seconds;
        if (hostLostTimer > kTimeoutSeconds)
            Fail(CRoomCommInterface::kLostTimeout);
    }
    // In the failed state no word from the host is awaited, so a match that is already ending is
    // ended from here.
    const CMatch* match = room.PeekMatch();
    if (match != nullptr && match->GetState() == CMatch::kStateEnding && state == kStateFailed)
        roomInterface.OnMatchEnded(match->GetMatchId());
}

void CRoomCommClient::SendInitialConnection()
{
    using namespace RoomPacket;
    Client::CInitialConnection packet;
    mesh.CollectPeerIds(packet.peerIds);
    CMain* main = CMain::GetInstance();
    CProfileManager* profiles = main != nullptr ? main->GetProfileManager() : nullptr;
    for (int32_t index = 0; profiles != nullptr && index < CProfileManager::kProfileCount; ++index) {
        const CProfile* profile = profiles->GetProfile(index);
        // When no profile passes, the request lists no players and the host refuses it.
        if (profile == nullptr || !profile->IsSignedIn() || !profile->IsControllerConnected())
            continue;
        SJoiningPlayer joining;
        ProfileIdBytes(profile, joining.profileId);
        joining.profileIndex = uint8_t(index);
        joining.profileFlag = profile->Operation6() ? 1 : 0;
        if (const std::u16string* name = profile->GetName())
            joining.name = *name;
        packet.joining.push_back(joining);
    }
    SendToHost(roomInterface, packet);

    // Sent after the join request because the host reads a match state only from a peer whose join
    // it has accepted.
    const COwnerRef<CMatch> match = room.GetMatch();
    if (!match)
        return;
    // The slots of the players this machine plays the match with; the host
    // keeps exactly those when it takes the match over.
    uint32_t mask[Client::CMatchState::kMaskWords] = {};
    for (size_t i = 0; i < room.GetPlayerCount(); ++i) {
        const uint8_t slot = room.GetPlayer(i)->GetSlot();
        // Slot 37 sets bit 5 of word 1.
        mask[slot / 32] |= 1u << (slot % 32);
    }
    SendToHost(roomInterface, Client::CMatchState(match->GetMatchId(), uint8_t(match->GetState()), match->GetData(), mask));
}

bool CRoomCommClient::OnPacket(uint64_t, uint8_t type, CBaseStreamIn& stream)
{
    // The state is looked up for each packet, so a buffer may hold the end of a join answer and
    // room data after it: the first switches the state, the second is then read as joined. Idle
    // and failed take nothing.
    if (state == kStateJoining)
        return OnJoiningPacket(type, stream);
    if (state == kStateJoined)
        return OnJoinedPacket(type, stream);
    return false;
}

bool CRoomCommClient::OnJoiningPacket(uint8_t type, CBaseStreamIn& stream)
{
    using namespace RoomPacket;
    switch (type) {
    case kHostPeerConnectingPlayers: {
        const Host::CPeerConnectingPlayers packet(stream);
        if (!packet.IsComplete())
            return false;
        // The host's list may come in several packets. With 250 records held, 10 more make 260,
        // over the limit of 255, and the join fails. The result is still true because the packet
        // was read whole.
        if (announced.size() + packet.players.size() > kMaxAnnounced) {
            announced.clear();
            Fail(CRoomCommInterface::kLostOther);
            return true;
        }
        announced.insert(announced.end(), packet.players.begin(), packet.players.end());
        return true;
    }
    case kHostPeerConnected: {
        const Host::CPeerConnected packet(stream);
        if (!packet.IsComplete())
            return false;
        state = kStateJoined;
        joinTimer = 0.0f;
        // Until now the records were only collected; the room gets them all at once, with the id
        // of the host's player.
        roomInterface.SetPlayers(announced, packet.hostPlayerId);
        return true;
    }
    case kHostJoinRefused: {
        uint8_t reason = 0;
        if (!ReadJoinRefusal(stream, reason))
            return false;
        switch (reason) {
        // The retry timer keeps running, so the next request waits for what is left of the second.
        case kRefusedTryAgain: state = kStateIdle; break;
        case kRefusedRoomFull: Fail(CRoomCommInterface::kLostRoomFull); break;
        case kRefusedNotNow: Fail(CRoomCommInterface::kLostJoiningNotAllowed); break;
        default: Fail(CRoomCommInterface::kLostOther); break;
        }
        return true;
    }
    default: return false;
    }
}

bool CRoomCommClient::OnJoinedPacket(uint8_t type, CBaseStreamIn& stream)
{
    using namespace RoomPacket;
    switch (type) {
    case kHostRoomData: {
        const Host::CRoomData packet(stream);
        if (!packet.IsComplete())
            return false;
        roomInterface.SetRoomData(packet.data);
        const uint32_t* v = packet.settings;
        roomInterface.SetRoomSettings(v[0], v[1], v[2], v[3], v[4], v[5]);
        return true;
    }
    case kHostAddPlayer: {
        const Host::CAddPlayer packet(stream);
        if (!packet.IsComplete())
            return false;
        roomInterface.AddPlayer(packet.player);
        return true;
    }
    case kHostRemovePlayer: {
        const Host::CRemovePlayer packet(stream);
        if (!packet.IsComplete())
            return false;
        roomInterface.RemovePlayer(packet.playerId, packet.reason);
        return true;
    }
    case kHostMigrationComplete: roomInterface.OnMigrationComplete(); return true;
    // Read only to bring the stream to the next packet; the room is not told.
    case kHostAddPlayerFailed: return Host::CAddPlayerFailed(stream).IsComplete();
    case kHostSetReady: {
        const Host::CSetReady packet(stream);
        if (!packet.IsComplete())
            return false;
        roomInterface.SetPlayerReady(packet.playerId, packet.ready);
        return true;
    }
    case kHostCreateMatch: {
        const Host::CCreateMatch packet(stream);
        if (!packet.IsComplete())
            return false;
        const CMatch* match = room.PeekMatch();
        if (match != nullptr && match->GetMatchId() != packet.matchId)
            roomInterface.OnConnectionLost(CRoomCommInterface::kLostMatchMismatch);
        // The match is looked up again because the report above may have changed it. A repeat for
        // the match already held creates nothing.
        if (room.PeekMatch() == nullptr)
            roomInterface.CreateMatch(packet.matchId, packet.data);
        return true;
    }
    case kHostStartMatch:
    case kHostMatchEnding: {
        uint32_t matchId = 0;
        if (!ReadValue(stream, matchId))
            return false;
        const CMatch* match = room.PeekMatch();
        // Decided before the report, after which the pointer is not used again. Only a machine
        // that holds this match confirms the start.
        const bool had = match != nullptr && match->GetMatchId() == matchId;
        if (!had)
            roomInterface.OnConnectionLost(CRoomCommInterface::kLostMatchMismatch);
        if (type == kHostStartMatch) {
            roomInterface.OnMatchStarted(matchId);
            if (had)
                SendToHost(roomInterface, Client::CStartedMatch(matchId));
        } else {
            roomInterface.OnMatchEnding(matchId);
        }
        return true;
    }
    default: return false;
    }
}

bool CRoomCommClient::AddLocalPlayer(CProfile* profile)
{
    if (profile == nullptr)
        return false;
    uint8_t id[8];
    ProfileIdBytes(profile, id);
    const std::u16string* name = profile->GetName();
    // True means that the request was sent. The player enters the room when the host's add packet
    // arrives.
    RoomPacket::SendToHost(roomInterface, RoomPacket::Client::CAddPlayer(uint8_t(profile->GetIndex()), id,
                                                                         name != nullptr ? *name : std::u16string()));
    return true;
}

bool CRoomCommClient::RemovePlayer(uint32_t playerId, uint8_t reason)
{
    RoomPacket::SendToHost(roomInterface, RoomPacket::Client::CRemovePlayer(playerId, reason));
    return true;
}

bool CRoomCommClient::SetReady(uint32_t playerId, uint8_t ready)
{
    // Applied at once, without waiting for the host, unlike adding or removing a player.
    roomInterface.SetPlayerReady(playerId, ready);
    RoomPacket::SendToHost(roomInterface, RoomPacket::Client::CSetReady(playerId, ready));
    return true;
}

bool CRoomCommClient::LoadedMatch(uint32_t matchId)
{
    RoomPacket::SendToHost(roomInterface, RoomPacket::Client::CLoadedMatch(matchId));
    return true;
}

bool CRoomCommClient::EndMatch(uint32_t matchId, bool force)
{
    // While the host is in charge, a client ends a match only when forced.
    if (state != kStateFailed && !force)
        return false;
    roomInterface.OnMatchEnding(matchId);
    return true;
}

bool CRoomCommClient::EndedMatch(uint32_t matchId)
{
    // The host holds its own match in the ending state until the peers in it have sent this,
    // unless it abandons them.
    RoomPacket::SendToHost(roomInterface, RoomPacket::Client::CEndedMatch(matchId));
    roomInterface.OnMatchEnded(matchId);
    return true;
}

}  // namespace Network
