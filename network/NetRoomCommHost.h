// The host side of the room protocol, active on the machine that hosts the
// room. It admits joining machines, gives every player an id and a slot,
// announces players, readiness, room data and matches, follows each
// machine's progress through a match, starts the match once all have loaded
// it and, after becoming host by migration, rebuilds the player list and
// takes over the running match.
#pragma once

#include "network/NetRoomComm.h"
#include "network/NetRoomPacket.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Network {

class CPeerMesh;
class CRoom;

// What the host knows of one machine.
struct SRoomPeerState {
    enum EJoinPhase : uint32_t { kJoining = 0, kJoined = 1 };
    enum EMatchPhase : uint32_t { kNone = 0, kLoaded = 1, kStarted = 2, kToldToEnd = 3, kEnded = 4 };

    uint32_t joinPhase = kJoining;
    uint64_t peerId = 0;
    uint32_t matchId = 0;
    std::vector<uint8_t> matchData;
    uint32_t matchPhase = kNone;
    // The players that take part in the machine's match.
    std::set<uint32_t> players;
};

class CRoomCommHost : public CRoomComm {
public:
    // Records per announcement of the join answer.
    static constexpr size_t kChunkRecords = 8;
    // Players one machine may have in a room, one per profile index.
    static constexpr uint32_t kMaxPlayersPerPeer = 4;

    CRoomCommHost(CRoomCommInterface& roomInterface, CPeerMesh& mesh, CRoom& room);
    ~CRoomCommHost() override;

    void OnPeerLost(uint64_t peerId) override;
    void OnPeerConnected(uint64_t peerId) override;
    bool OnPacket(uint64_t senderPeerId, uint8_t type, CBaseStreamIn& stream) override;
    void OnHostChanged(uint64_t oldHostPeerId, uint64_t newHostPeerId) override;
    void Update(float seconds) override;
    void Activate(uint32_t generation) override;
    void Deactivate() override {}
    void SendRoomData() override;
    bool AddLocalPlayer(CProfile* profile) override;
    bool RemovePlayer(uint32_t playerId, uint8_t reason) override;
    bool SetReady(uint32_t playerId, uint8_t ready) override;
    bool CreateMatch(const std::vector<uint8_t>& data) override;
    bool LoadedMatch(uint32_t matchId) override;
    bool EndMatch(uint32_t matchId, bool keepPeers) override;
    bool EndedMatch(uint32_t matchId) override;
    void Abandon() override { abandon = 1; }
    bool LockJoining() override;
    bool UnlockJoining() override;

    // The next free slot after the last one given; false when all are used.
    bool AllocateSlot(uint8_t& slot);
    bool AddPlayerRecord(const uint8_t (&profileId)[8], uint64_t peerId, uint8_t profileIndex,
                         const std::u16string& name);
    SPlayerRecord MakeLocalRecord(CProfile* profile);
    bool HandleClientPacket(SRoomPeerState& state, uint8_t type, CBaseStreamIn& stream);
    void AdoptMatch(const SRoomPeerState& state);

    const std::map<uint64_t, SRoomPeerState>& GetPeerStates() const { return peerStates; }
    SRoomPeerState* FindPeerState(uint64_t peerId);
    uint32_t GetNextPlayerId() const { return nextPlayerId; }
    uint8_t GetLastSlot() const { return lastSlot; }
    uint32_t GetNextMatchId() const { return nextMatchId; }
    bool IsRebuildPending() const { return rebuildPending != 0; }
    bool IsMigrationPending() const { return migrationPending != 0; }
    bool IsJoiningLocked() const { return joiningLocked != 0; }

private:
    void AddState(uint64_t peerId);
    bool HasBroadcastBit() const;
    RoomPacket::Host::CRoomData MakeRoomData() const;
    void HandleJoin(SRoomPeerState& state, CBaseStreamIn& stream, bool& read);
    void Rebuild();
    void UpdateMatch();
    // Whether the peer may bring one more player of that profile index.
    bool MayAddPlayer(uint64_t peerId, uint8_t profileIndex, const std::vector<SPlayerRecord>& alsoComing) const;

    CRoomCommInterface& roomInterface;
    CPeerMesh& mesh;
    CRoom& room;
    std::map<uint64_t, SRoomPeerState> peerStates;
    uint32_t nextPlayerId = 1;
    uint8_t lastSlot = 1;
    uint32_t nextMatchId = 1;
    uint8_t rebuildPending = 0;
    uint8_t migrationPending = 0;
    uint8_t endedLocally = 0;
    uint8_t abandon = 0;
    uint8_t joiningLocked = 0;
    uint32_t generation = 0;
    // Set once another machine's departure made this one the host.
    uint8_t migratedHere = 0;
};

}  // namespace Network
