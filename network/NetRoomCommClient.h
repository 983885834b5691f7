// The client side of the room protocol, active on every machine that does
// not host the room. It asks the host to let this machine's profiles join,
// collects the announced players, then mirrors into the room what the host
// sends, forwards the local requests and gives up when the host stays out
// of reach.
#pragma once

#include "network/NetRoomComm.h"
#include "network/NetRoomPacket.h"

#include <cstdint>
#include <vector>

namespace Network {

class CPeerMesh;
class CRoom;

class CRoomCommClient : public CRoomComm {
public:
    enum EState : uint32_t { kStateIdle = 0, kStateJoining = 1, kStateJoined = 2, kStateFailed = 3 };
    // Between two join requests, whether the host refused the first or
    // has not answered it.
    static constexpr float kRetrySeconds = 1.0f;
    static constexpr float kTimeoutSeconds = 11.0f;
    // Players a join answer may announce.
    static constexpr size_t kMaxAnnounced = 255;

    CRoomCommClient(CRoomCommInterface& roomInterface, CPeerMesh& mesh, CRoom& room);
    ~CRoomCommClient() override;

    void OnPeerLost(uint64_t) override {}
    void OnPeerConnected(uint64_t) override {}
    bool OnPacket(uint64_t senderPeerId, uint8_t type, CBaseStreamIn& stream) override;
    void OnHostChanged(uint64_t, uint64_t) override { state = kStateIdle; }
    void Update(float seconds) override;
    void Activate(uint32_t generation) override;
    void Deactivate() override {}
    void SendRoomData() override {}
    bool AddLocalPlayer(CProfile* profile) override;
    bool RemovePlayer(uint32_t playerId, uint8_t reason) override;
    bool SetReady(uint32_t playerId, uint8_t ready) override;
    bool CreateMatch(const std::vector<uint8_t>&) override { return false; }
    bool LoadedMatch(uint32_t matchId) override;
    bool EndMatch(uint32_t matchId, bool force) override;
    bool EndedMatch(uint32_t matchId) override;
    void Abandon() override { state = kStateFailed; }
    bool LockJoining() override { return false; }
    bool UnlockJoining() override { return false; }

    void SendInitialConnection();

    uint32_t GetState() const { return state; }
    float GetRetryTimer() const { return retryTimer; }
    float GetJoinTimer() const { return joinTimer; }
    const std::vector<SPlayerRecord>& GetAnnounced() const { return announced; }

private:
    bool OnJoiningPacket(uint8_t type, CBaseStreamIn& stream);
    bool OnJoinedPacket(uint8_t type, CBaseStreamIn& stream);
    void Fail(uint8_t reason);

    CRoomCommInterface& roomInterface;
    CPeerMesh& mesh;
    CRoom& room;
    uint32_t state = kStateIdle;
    float retryTimer = 0.0f;
    float joinTimer = 0.0f;
    float hostLostTimer = 0.0f;
    std::vector<SPlayerRecord> announced;
};

}  // namespace Network
