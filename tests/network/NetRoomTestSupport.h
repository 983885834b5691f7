// Doubles for the room side of the packet layer: a room that records what is
// sent through it, a communication side that reads every packet with its
// read constructor, and a writer of expected wire bytes that does not go
// through the streams under test.
#pragma once

#include "network/NetRoomComm.h"
#include "network/NetRoomInterfaces.h"
#include "network/NetRoomPacket.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace NetTest {

// Little-endian bytes, laid out by hand.
class CWire {
public:
    CWire& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    CWire& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    CWire& U64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    CWire& Raw(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    CWire& Name(const std::u16string& name)
    {
        U32(uint32_t(name.size()));
        for (char16_t unit : name)
            U8(uint8_t(unit)).U8(uint8_t(unit >> 8));
        return *this;
    }
    CWire& Append(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }

    std::vector<uint8_t> bytes;
};

class CRecordingRoom : public Network::CRoomCommInterface {
public:
    struct SSend {
        int kind;  // 0 all, 1 others, 2 one peer
        uint64_t peerId;
        std::vector<uint8_t> bytes;
    };

    void AddPlayer(const Network::SPlayerRecord&) override {}
    void RemovePlayer(uint32_t, uint8_t) override {}
    uint64_t GetHostPeerId() const override { return hostPeerId; }
    uint64_t GetLocalPeerId() const override { return localPeerId; }
    Network::CPlayer* SetPlayerReady(uint32_t, uint8_t) override { return nullptr; }
    void SetRoomData(const std::vector<uint8_t>&) override {}
    void SetRoomSettings(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void SetPlayers(const std::vector<Network::SPlayerRecord>&, uint32_t) override {}
    void SetHostPlayer(uint32_t) override {}
    void OnMigrationComplete() override {}
    void OnConnectionLost(uint8_t) override {}
    void CreateMatch(uint32_t, const std::vector<uint8_t>&) override {}
    void OnMatchStarted(uint32_t) override {}
    void OnMatchEnding(uint32_t) override {}
    void OnMatchEnded(uint32_t) override {}
    void SendToAll(const void* data, uint32_t size) override { Record(0, 0, data, size); }
    void SendToOthers(const void* data, uint32_t size) override { Record(1, 0, data, size); }
    void SendToPeer(uint64_t peerId, const void* data, uint32_t size) override { Record(2, peerId, data, size); }
    uint32_t GetHighestPlayerId() const override { return 0; }
    uint8_t GetLastSlot() const override { return 0; }
    uint32_t GetHighestMatchId() const override { return 0; }
    bool ReserveSlots(const std::vector<Network::SPlayerRecord>&, std::vector<bool>&) override { return false; }

    uint64_t hostPeerId = 0x7000000000000001ull;
    uint64_t localPeerId = 0x7000000000000002ull;
    std::vector<SSend> sends;

private:
    void Record(int kind, uint64_t peerId, const void* data, uint32_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        sends.push_back({kind, peerId, std::vector<uint8_t>(bytes, bytes + size)});
    }
};

// A communication side that only takes packets: everything else does
// nothing and refuses.
class CPacketOnlyComm : public Network::CRoomComm {
public:
    void OnPeerLost(uint64_t) override {}
    void OnPeerConnected(uint64_t) override {}
    void OnHostChanged(uint64_t, uint64_t) override {}
    void Update(float) override {}
    void Activate(uint32_t) override {}
    void Deactivate() override {}
    void SendRoomData() override {}
    bool AddLocalPlayer(Network::CProfile*) override { return false; }
    bool RemovePlayer(uint32_t, uint8_t) override { return false; }
    bool SetReady(uint32_t, uint8_t) override { return false; }
    bool CreateMatch(const std::vector<uint8_t>&) override { return false; }
    bool LoadedMatch(uint32_t) override { return false; }
    bool EndMatch(uint32_t, bool) override { return false; }
    bool EndedMatch(uint32_t) override { return false; }
    void Abandon() override {}
    bool LockJoining() override { return false; }
    bool UnlockJoining() override { return false; }
};

// Reads every packet that has a class, and the join refusal; counts a packet
// as delivered only when it was read whole.
class CReadingComm : public CPacketOnlyComm {
public:
    struct SDelivery {
        uint64_t sender;
        uint8_t type;
    };

    bool OnPacket(uint64_t sender, uint8_t type, CBaseStreamIn& stream) override
    {
        bool read = false;
        if (type == Network::RoomPacket::kHostJoinRefused) {
            uint8_t reason = 0;
            read = Network::RoomPacket::ReadJoinRefusal(stream, reason);
        } else if (auto packet = Network::RoomPacket::ReadPacket(type, stream)) {
            read = packet->IsComplete();
        }
        if (read)
            delivered.push_back({sender, type});
        ++calls;
        return read;
    }

    std::vector<SDelivery> delivered;
    int calls = 0;
};

}  // namespace NetTest
