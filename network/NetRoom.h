// A room: players on one or more machines that run matches together. The
// room keeps its players, its match, the room data and settings and thirteen
// listener lists; it owns the host and client sides of the room protocol and
// the peer mesh the packets travel through. The game holds it by a handle,
// the matchmaking by a reference of its own, and updates it every frame.
#pragma once

#include "network/NetListenerList.h"
#include "network/NetMain.h"
#include "network/NetPlayer.h"
#include "network/NetReference.h"
#include "network/NetRoomInterfaces.h"
#include "network/NetRoomPacket.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Network {

class CEndpoint;
class CPeerMesh;
class CRoomComm;
class CRoomCommClient;
class CRoomCommHost;
class CSocketManager;
struct SPeerPacket;

// A message between the players of a room on any channel but the room's own.
struct SRoomMessage {
    COwnerRef<CPlayer> sender;
    std::vector<COwnerRef<CPlayer>> recipients;  // empty where no player has the slot
    std::vector<uint8_t> payload;
    uint8_t channel = 0;
};

struct SRoomDescription {
    uint64_t roomId = 0;
    uint64_t ownerProfileId = 0;
    uint32_t publicSlots = 0;
    uint32_t privateSlots = 0;
    uint32_t freePublicSlots = 0;
    uint32_t freePrivateSlots = 0;
    uint32_t settingFlags = 0;
    uint32_t settings[6] = {};
};

// What the matchmaking asks a new room for.
struct SRoomCreateParams {
    uint32_t settingFlags = 0;
    uint32_t publicSlots = 0;
    uint32_t privateSlots = 0;
    uint32_t firstSetting = 0;
};

class CRoom : public CBaseOrphanable<CBaseInstanceLevelLockable>,
              public CRoomCommInterface,
              public CRoomMatchInterface {
public:
    enum EState : uint32_t {
        kStateCreated = 0,
        kStateCreating = 1,
        kStateJoining = 2,
        kStateInRoom = 3,
        kStateLeaving = 4,
        kStateClosed = 5
    };
    // Setting flags.
    static constexpr uint32_t kFlagBroadcast = 1;
    static constexpr uint32_t kFlagReportDepartures = 2;
    static constexpr uint32_t kFlagKeepPeers = 4;
    static constexpr uint32_t kFlagJoinInMatch = 8;
    // A channel whose messages wait for the match to start.
    static constexpr uint8_t kChannelFlagHeld = 8;
    static constexpr uint8_t kChannelFlagsClaimed = 3;
    static constexpr uint8_t kNoChannel = 255;
    // Held-back payload beyond which the room gives up.
    static constexpr size_t kMaxPendingBytes = 0x80000;
    static constexpr uint32_t kSettingCount = 6;
    static constexpr uint8_t kReasonOrphaned = 6;

    enum EList : uint32_t {
        kListJoinResult,
        kListRoomClosed,
        kListThird,
        kListMigration,
        kListPlayerAdded,
        kListPlayerRemoved,
        kListRoomData,
        kListMessage,
        kListMatchCreated,
        kListMatchStarted,
        kListMatchEnded,
        kListMatchEnding,
        kListMatchDeparture,
        kListCount
    };

    ~CRoom() override;

    // The game let go: the players go without notice and the room leaves.
    void OnOrphaned() override;

    virtual const uint32_t* GetRoomSettings() const = 0;
    virtual bool IsHost() const { return GetHostPeerId() == GetLocalPeerId(); }
    // True once closed; the base asks nothing more.
    virtual bool CanBeRemoved() { return true; }
    virtual uint64_t GetRoomId() const = 0;
    virtual void UpdateTransport(float dt) = 0;
    virtual CPeerMesh* CreatePeerMesh(const std::vector<SChannel>& channels) = 0;
    virtual uint32_t OnPlayerAdded(CPlayer*) { return 0; }
    virtual uint32_t OnPlayerRemoved(CPlayer*) { return 0; }
    virtual void Leave(uint8_t reason) = 0;
    virtual void NotifyMatch(CMatch* match) { OnMatchNotify(match); }
    virtual bool DelaysMatchEnd() const { return false; }
    virtual uint32_t GetLinkValue(uint64_t) const { return 0; }
    virtual uint64_t GetOwnerProfileId() const;

    // The communication interface.
    void AddPlayer(const SPlayerRecord& record) override;
    void RemovePlayer(uint32_t playerId, uint8_t reason) override;
    CPlayer* SetPlayerReady(uint32_t playerId, uint8_t ready) override;
    void SetRoomData(const std::vector<uint8_t>& data) override;
    void SetPlayers(const std::vector<SPlayerRecord>& records, uint32_t hostPlayerId) override;
    void SetHostPlayer(uint32_t playerId) override;
    void OnMigrationComplete() override;
    void OnConnectionLost(uint8_t reason) override;
    void CreateMatch(uint32_t matchId, const std::vector<uint8_t>& data) override;
    void OnMatchStarted(uint32_t matchId) override;
    void OnMatchEnding(uint32_t matchId) override;
    void OnMatchEnded(uint32_t matchId) override;
    void SendToAll(const void* data, uint32_t size) override;
    void SendToOthers(const void* data, uint32_t size) override;
    void SendToPeer(uint64_t peerId, const void* data, uint32_t size) override;
    uint32_t GetHighestPlayerId() const override { return highestPlayerId; }
    uint8_t GetLastSlot() const override { return lastSlot; }
    uint32_t GetHighestMatchId() const override { return highestMatchId; }
    // Marks the candidates that fit the free public slots; private slots
    // are not counted.
    bool ReserveSlots(const std::vector<SPlayerRecord>& candidates, std::vector<bool>& fits) override;

    // The match interface.
    bool OnMatchNotify(CMatch*) override { return true; }
    bool OnMatchLoaded(CMatch* match) override;
    bool OnMatchEnd(CMatch* match, bool keepPeers) override;

    // The transport, the communication side, held-back messages, the match
    // end and the players' links.
    void Update(float dt);
    // A packet from the mesh: the room's channel goes to the protocol, any
    // other is a room message.
    void OnPacketReceived(const SPeerPacket& packet);
    void Shutdown(uint32_t reason);
    SRoomDescription Describe() const;
    void NotifyMatchDepartures();

    CPlayer* FindPlayerBySlot(uint8_t slot) const;
    CPlayer* FindPlayerById(uint32_t playerId) const;
    // A new handle on the match, or none.
    COwnerRef<CMatch> GetMatch() const { return COwnerRef<CMatch>(match.Get()); }
    CMatch* PeekMatch() const { return match.Get(); }

    uint32_t GetState() const { return state; }
    uint32_t GetSettingFlags() const { return settingFlags; }
    void SetSettingFlags(uint32_t flags) { settingFlags = flags; }
    uint8_t GetRoomChannel() const { return roomChannel; }
    const std::vector<SChannel>& GetChannels() const { return channels; }
    const std::vector<uint8_t>& GetRoomData() const { return roomData; }
    size_t GetPlayerCount() const { return players.size(); }
    CPlayer* GetPlayer(size_t index) const { return players[index].Get(); }
    uint32_t GetHostPlayerId() const { return hostPlayerId; }
    uint32_t GetPublicSlots() const { return publicSlots; }
    uint32_t GetPrivateSlots() const { return privateSlots; }
    CPeerMesh* GetPeerMesh() const { return peerMesh.get(); }
    CRoomCommHost* GetHostComm() const { return hostComm.get(); }
    CRoomCommClient* GetClientComm() const { return clientComm.get(); }
    CRoomComm* GetActiveComm() const { return activeComm; }
    size_t GetPendingCount() const { return pending.size(); }
    uint32_t GetHostGeneration() const { return hostGeneration; }
    CListenerList& GetList(EList list) { return lists[list]; }
    // The matchmaking that made the room is going away: a room nobody
    // holds any more closes now, as no update will close it later.
    void ForgetMatchmaking();
    // Leaves at once and closes, without waiting for the next update.
    virtual void ShutdownNow(uint32_t reason) = 0;
    // Rooms in existence in this process.
    static int32_t GetLiveCount();

protected:
    explicit CRoom(CMatchmakingRoomInterface* matchmaking);

    void StartCommunication();
    void SelectCommunication();
    // The side this machine's role asks for.
    CRoomComm* RoleComm() const;
    // The main object's flags of a channel; 0 for a channel it lacks.
    static uint8_t MainChannelFlags(uint8_t channel);

    uint32_t settingFlags = 0;
    CListenerList lists[kListCount];
    CMatchmakingRoomInterface* matchmaking;
    std::vector<uint8_t> roomData;
    std::vector<COwnerRef<CPlayer>> players;
    uint32_t hostPlayerId = 0xFFFFFFFFu;
    std::unique_ptr<CPeerMesh> peerMesh;
    std::vector<SChannel> channels;
    std::unique_ptr<CRoomCommHost> hostComm;
    std::unique_ptr<CRoomCommClient> clientComm;
    CRoomComm* activeComm = nullptr;
    COwnerRef<CMatch> match;
    uint8_t roomChannel = kNoChannel;
    uint8_t migrationFlag = 0;
    uint8_t joinedAnnounced = 0;
    uint32_t hostGeneration = 0;
    uint32_t state = kStateCreated;
    std::vector<SRoomMessage> pending;
    uint32_t highestPlayerId = 0;
    uint8_t lastSlot = 254;
    uint32_t highestMatchId = 0;
    uint32_t publicSlots = 0;
    uint32_t privateSlots = 0;

private:
    CPlayerImpl* MakePlayer(const SPlayerRecord& record);
    void ReportPlayerMet(CPlayer* player);
    // Erases the player at the index and renumbers the ones after it.
    void ErasePlayer(size_t index);
    void Deliver(const SRoomMessage& message);
    static void OnMeshPacket(void* object, void* sender, uintptr_t argument);
};

// The local room: its own host, over the local socket manager, its only peer
// this machine at 127.0.0.1. It may also run over another transport, given
// the machine's peer id, the host's peer id, the transport's socket manager
// and the machine's endpoint: then another machine may be host.
class CRoomWin32 : public CRoom {
public:
    explicit CRoomWin32(CMatchmakingRoomInterface* matchmaking);
    CRoomWin32(CMatchmakingRoomInterface* matchmaking, uint64_t localPeerId, uint64_t hostPeerId,
               CSocketManager& manager, const CEndpoint& localEndpoint, uint32_t settingFlags);
    ~CRoomWin32() override;

    void ShutdownNow(uint32_t reason) override;

    // Takes the next room id of the process; communication starts at the
    // next update.
    void Start(const SRoomCreateParams& params, CProfile* profile);
    // The transport's word that the room's host is now another machine:
    // both sides hear of it, and this machine takes up the side that its
    // new role asks for.
    void ChangeHost(uint64_t newHostPeerId);
    // The id the next Start gives.
    static uint64_t GetNextRoomId();

    uint64_t GetHostPeerId() const override { return hostPeerId; }
    uint64_t GetLocalPeerId() const override { return localPeerId; }
    void SetRoomSettings(uint32_t value0, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                         uint32_t value5) override;
    const uint32_t* GetRoomSettings() const override { return roomSettings; }
    // Asks to leave until the room is closed.
    bool CanBeRemoved() override;
    uint64_t GetRoomId() const override { return roomId; }
    void UpdateTransport(float dt) override;
    CPeerMesh* CreatePeerMesh(const std::vector<SChannel>& channels) override;
    void Leave(uint8_t reason) override;

    bool IsLeaveRequested() const { return leaveRequested != 0; }
    CSocketManager* GetSocketManager() const { return socketManager; }

private:
    // Leaving without the shutdown that the next update brings.
    void LeaveSteps();

    uint64_t roomId = 0;
    uint64_t localPeerId = 0;
    uint64_t hostPeerId = 0;
    uint32_t roomSettings[kSettingCount] = {};
    std::unique_ptr<CSocketManager> ownedManager;
    CSocketManager* socketManager = nullptr;
    std::unique_ptr<CEndpoint> localEndpoint;
    uint32_t creationPublicSlots = 0;
    uint32_t creationPrivateSlots = 0;
    uint8_t startPending = 0;
    uint8_t leaveRequested = 0;
};

}  // namespace Network
