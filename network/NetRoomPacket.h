// The messages of the room protocol, exchanged on the room's channel between
// the host and its clients. A packet is a type byte and a payload whose
// layout the type fixes; no length field, so one buffer may hold several.
// Host packets are 0x40 to 0x4B, client packets 0x80 to 0x87; every value
// is little-endian. Peers are not trusted: a reader refuses a packet that is
// cut short or whose counts could not fit in the bytes that remain.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Network {

class CRoomCommInterface;

// One player of a room. On the wire the slot comes second:
// playerId, slot, peerId, profileIndex, profileFlag, profileId, name, flags.
struct SPlayerRecord {
    static constexpr uint32_t kWireSizeFixed = 28;  // with an empty name
    static constexpr uint8_t kFlagReady = 1;

    uint32_t playerId = 0;
    uint64_t peerId = 0;
    uint8_t profileIndex = 0;
    uint8_t profileFlag = 0;
    uint8_t slot = 0;
    // The profile's secondary id as a block: never byte-swapped.
    uint8_t profileId[8] = {};
    std::u16string name;
    uint8_t flags = 0;

    void Write(CBaseStreamOut& stream) const;
    // False, with the record cleared, when the record is cut short or its
    // name is too long.
    bool Read(CBaseStreamIn& stream);

    bool operator==(const SPlayerRecord&) const = default;
};

// A local player a client asks to bring into the room. Wire order:
// profileIndex, profileFlag, profileId, name.
struct SJoiningPlayer {
    static constexpr uint32_t kWireSizeFixed = 14;

    uint8_t profileId[8] = {};
    uint8_t profileIndex = 0;
    uint8_t profileFlag = 0;
    std::u16string name;

    void Write(CBaseStreamOut& stream) const;
    bool Read(CBaseStreamIn& stream);

    bool operator==(const SJoiningPlayer&) const = default;
};

namespace RoomPacket {

// What a reader takes from a peer at most.
constexpr uint32_t kMaxNameUnits = 256;
constexpr uint32_t kMaxRecords = 255;
constexpr uint32_t kMaxPeerIds = 255;

enum EType : uint8_t {
    kHostPeerConnected = 0x40,
    kHostPeerConnectingPlayers = 0x41,
    kHostJoinRefused = 0x42,
    kHostRoomData = 0x43,
    kHostAddPlayer = 0x44,
    kHostRemovePlayer = 0x45,
    kHostMigrationComplete = 0x46,
    kHostAddPlayerFailed = 0x47,
    kHostSetReady = 0x48,
    kHostCreateMatch = 0x49,
    kHostStartMatch = 0x4A,
    kHostMatchEnding = 0x4B,
    kClientInitialConnection = 0x80,
    kClientMatchState = 0x81,
    kClientAddPlayer = 0x82,
    kClientRemovePlayer = 0x83,
    kClientSetReady = 0x84,
    kClientLoadedMatch = 0x85,
    kClientStartedMatch = 0x86,
    kClientEndedMatch = 0x87,
};

// Types below this are never delivered; from it up to kFirstClientType only
// the host's packets are.
constexpr uint8_t kFirstHostType = 0x40;
constexpr uint8_t kFirstClientType = 0x80;

enum EJoinRefusal : uint8_t { kRefusedTryAgain = 0, kRefusedRoomFull = 1, kRefusedNotNow = 2 };

// A packet lives for one write or one read. A read constructor reads the
// payload only (the type byte is the dispatcher's); when the payload is cut
// short or refused, every field is zero and IsComplete is false.
class CBase {
public:
    // The type byte, then the payload.
    virtual void Write(CBaseStreamOut& stream) const = 0;
    virtual ~CBase() = default;

    bool IsComplete() const { return complete; }

protected:
    // Ends a read constructor: a refused payload leaves the packet zeroed.
    template <class T>
    void FinishRead(bool read)
    {
        if (!read)
            static_cast<T&>(*this) = T();
        complete = read;
    }

    bool complete = true;
};

// The packets both sides send alike, told apart by their type byte.

template <EType Type>
class CRemovePlayerPacket : public CBase {
public:
    CRemovePlayerPacket(uint32_t playerId = 0, uint8_t reason = 0) : playerId(playerId), reason(reason) {}
    explicit CRemovePlayerPacket(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint32_t playerId = 0;
    uint8_t reason = 0;
};

template <EType Type>
class CSetReadyPacket : public CBase {
public:
    CSetReadyPacket(uint32_t playerId = 0, uint8_t ready = 0) : playerId(playerId), ready(ready) {}
    explicit CSetReadyPacket(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint32_t playerId = 0;
    uint8_t ready = 0;
};

// A step of a match, named by its id alone.
template <EType Type>
class CMatchStepPacket : public CBase {
public:
    explicit CMatchStepPacket(uint32_t matchId = 0) : matchId(matchId) {}
    explicit CMatchStepPacket(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint32_t matchId = 0;
};

extern template class CRemovePlayerPacket<kHostRemovePlayer>;
extern template class CRemovePlayerPacket<kClientRemovePlayer>;
extern template class CSetReadyPacket<kHostSetReady>;
extern template class CSetReadyPacket<kClientSetReady>;
extern template class CMatchStepPacket<kHostStartMatch>;
extern template class CMatchStepPacket<kHostMatchEnding>;
extern template class CMatchStepPacket<kClientLoadedMatch>;
extern template class CMatchStepPacket<kClientStartedMatch>;
extern template class CMatchStepPacket<kClientEndedMatch>;

namespace Host {

using CRemovePlayer = CRemovePlayerPacket<kHostRemovePlayer>;
using CSetReady = CSetReadyPacket<kHostSetReady>;
using CStartMatch = CMatchStepPacket<kHostStartMatch>;
using CMatchEnding = CMatchStepPacket<kHostMatchEnding>;

class CPeerConnected : public CBase {
public:
    explicit CPeerConnected(uint32_t hostPlayerId = 0) : hostPlayerId(hostPlayerId) {}
    explicit CPeerConnected(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint32_t hostPlayerId = 0;
};

class CPeerConnectingPlayers : public CBase {
public:
    explicit CPeerConnectingPlayers(std::vector<SPlayerRecord> players = {}) : players(std::move(players)) {}
    explicit CPeerConnectingPlayers(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    std::vector<SPlayerRecord> players;
};

class CRoomData : public CBase {
public:
    static constexpr uint32_t kSettingCount = 6;

    CRoomData() = default;
    CRoomData(std::vector<uint8_t> data, const uint32_t (&settings)[kSettingCount]);
    explicit CRoomData(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    std::vector<uint8_t> data;
    uint32_t settings[kSettingCount] = {};
};

class CAddPlayer : public CBase {
public:
    CAddPlayer() = default;
    explicit CAddPlayer(const SPlayerRecord& player) : player(player) {}
    explicit CAddPlayer(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    SPlayerRecord player;
};

class CMigrationComplete : public CBase {
public:
    CMigrationComplete() = default;
    explicit CMigrationComplete(CBaseStreamIn&) {}
    void Write(CBaseStreamOut& stream) const override;
};

class CAddPlayerFailed : public CBase {
public:
    CAddPlayerFailed() = default;
    CAddPlayerFailed(uint8_t profileIndex, const uint8_t (&profileId)[8], uint8_t matchRunning);
    explicit CAddPlayerFailed(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint8_t profileIndex = 0;
    uint8_t profileId[8] = {};
    // 1 when a match runs and the room lets nobody join during one.
    uint8_t matchRunning = 0;
};

class CCreateMatch : public CBase {
public:
    CCreateMatch(uint32_t matchId = 0, std::vector<uint8_t> data = {}) : matchId(matchId), data(std::move(data)) {}
    explicit CCreateMatch(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint32_t matchId = 0;
    std::vector<uint8_t> data;
};

}  // namespace Host

namespace Client {

using CRemovePlayer = CRemovePlayerPacket<kClientRemovePlayer>;
using CSetReady = CSetReadyPacket<kClientSetReady>;
using CLoadedMatch = CMatchStepPacket<kClientLoadedMatch>;
using CStartedMatch = CMatchStepPacket<kClientStartedMatch>;
using CEndedMatch = CMatchStepPacket<kClientEndedMatch>;

class CInitialConnection : public CBase {
public:
    CInitialConnection(std::vector<SJoiningPlayer> joining = {}, std::vector<uint64_t> peerIds = {})
        : joining(std::move(joining)), peerIds(std::move(peerIds))
    {
    }
    explicit CInitialConnection(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    std::vector<SJoiningPlayer> joining;
    std::vector<uint64_t> peerIds;
};

class CMatchState : public CBase {
public:
    static constexpr uint32_t kMaskWords = 8;

    CMatchState() = default;
    CMatchState(uint32_t matchId, uint8_t matchPhase, std::vector<uint8_t> data, const uint32_t (&slotMask)[kMaskWords]);
    explicit CMatchState(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint32_t matchId = 0;
    uint8_t matchPhase = 0;
    std::vector<uint8_t> data;
    // Bit i of word w stands for slot 32 * w + i.
    uint32_t slotMask[kMaskWords] = {};
};

class CAddPlayer : public CBase {
public:
    CAddPlayer() = default;
    CAddPlayer(uint8_t profileIndex, const uint8_t (&profileId)[8], std::u16string name);
    explicit CAddPlayer(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const override;

    uint8_t profileIndex = 0;
    uint8_t profileId[8] = {};
    std::u16string name;
};

}  // namespace Client

// Every type that has a class, host types first.
extern const uint8_t kClassTypes[19];

// The packet of the type read by its read constructor (check IsComplete);
// null for a type without a class.
std::unique_ptr<CBase> ReadPacket(uint8_t type, CBaseStreamIn& stream);

// The join refusal has no class: the type byte and the reason.
void WriteJoinRefusal(CBaseStreamOut& stream, uint8_t reason);
// Reads the reason after the type byte; false when it is missing.
bool ReadJoinRefusal(CBaseStreamIn& stream, uint8_t& reason);

// The host's sends: the packet written into a fresh stream, its bytes handed
// to the room, which copies them.
void Broadcast(CRoomCommInterface& room, const CBase& packet);
void SendToPeer(CRoomCommInterface& room, uint64_t peerId, const void* data, uint32_t size);
void SendToPeer(CRoomCommInterface& room, uint64_t peerId, const CBase& packet);
// A client's send, to the room's host peer.
void SendToHost(CRoomCommInterface& room, const CBase& packet);

}  // namespace RoomPacket
}  // namespace Network
