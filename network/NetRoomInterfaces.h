// What a room offers to its neighbours: to its two communication objects and
// the packet layer, to its match, and what the matchmaking offers to a room.
// Declared apart so that each side can be built before the room exists.
#pragma once

#include <cstdint>
#include <vector>

namespace Network {

struct SPlayerRecord;
class CPlayer;
class CMatch;
class CRoom;

class CRoomCommInterface {
public:
    enum EConnectionLost : uint8_t {
        kLostOther = 0,
        kLostTimeout = 1,
        kLostJoiningNotAllowed = 2,
        kLostRoomFull = 3,
        kLostMatchMismatch = 4
    };

    virtual void AddPlayer(const SPlayerRecord& record) = 0;
    virtual void RemovePlayer(uint32_t playerId, uint8_t reason) = 0;
    virtual uint64_t GetHostPeerId() const = 0;
    virtual uint64_t GetLocalPeerId() const = 0;
    // The player, or null when the room has none of that id.
    virtual CPlayer* SetPlayerReady(uint32_t playerId, uint8_t ready) = 0;
    virtual void SetRoomData(const std::vector<uint8_t>& data) = 0;
    virtual void SetRoomSettings(uint32_t value0, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                 uint32_t value5) = 0;
    virtual void SetPlayers(const std::vector<SPlayerRecord>& players, uint32_t hostPlayerId) = 0;
    virtual void SetHostPlayer(uint32_t playerId) = 0;
    virtual void OnMigrationComplete() = 0;
    virtual void OnConnectionLost(uint8_t reason) = 0;
    virtual void CreateMatch(uint32_t matchId, const std::vector<uint8_t>& data) = 0;
    virtual void OnMatchStarted(uint32_t matchId) = 0;
    virtual void OnMatchEnding(uint32_t matchId) = 0;
    virtual void OnMatchEnded(uint32_t matchId) = 0;
    // The sends copy the bytes; the caller keeps its buffer.
    virtual void SendToAll(const void* data, uint32_t size) = 0;
    virtual void SendToOthers(const void* data, uint32_t size) = 0;
    virtual void SendToPeer(uint64_t peerId, const void* data, uint32_t size) = 0;
    virtual uint32_t GetHighestPlayerId() const = 0;
    virtual uint8_t GetLastSlot() const = 0;
    virtual uint32_t GetHighestMatchId() const = 0;
    // True when every candidate got a slot; fits[i] marks the candidates
    // that fit.
    virtual bool ReserveSlots(const std::vector<SPlayerRecord>& candidates, std::vector<bool>& fits) = 0;
    virtual ~CRoomCommInterface() = default;
};

class CRoomMatchInterface {
public:
    virtual bool OnMatchNotify(CMatch* match) = 0;
    virtual bool OnMatchLoaded(CMatch* match) = 0;
    virtual bool OnMatchEnd(CMatch* match, bool keepPeers) = 0;
    virtual ~CRoomMatchInterface() = default;
};

class CMatchmakingRoomInterface {
public:
    enum EJoinResult : uint32_t { kJoined = 0, kConnectionLost = 1 };

    virtual void OnRoomJoinResult(CRoom* room, uint32_t result) = 0;
    virtual void OnRoomClosed(CRoom* room, uint32_t reason) = 0;
    virtual ~CMatchmakingRoomInterface() = default;
};

}  // namespace Network
