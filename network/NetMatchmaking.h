// The matchmaking: makes rooms, keeps the ones it made alive while the game or
// the room still needs them and updates them every frame; rooms report their
// join result and their closing back to it. The local form only creates
// local rooms: searching and joining other machines' rooms is not available.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"
#include "network/NetReference.h"
#include "network/NetRoom.h"
#include "network/NetRoomInterfaces.h"
#include "network/NetServices.h"

#include <cstdint>
#include <vector>

namespace Network {

class CMatchmaking;
class CProfile;

// Work the matchmaking tends every frame until it is finished and nobody
// holds it.
class CMatchmakingJob : public CBaseOrphanable<CBaseInstanceLevelLockable> {
public:
    void OnOrphaned() override {}
    virtual bool IsFinished() const = 0;
    virtual void Update(float dt) = 0;
};

struct SMatchmakingResult {
    CRoom* room = nullptr;
    uint32_t result = kResultDone;
};

// Tries to join the described rooms, the last first, and creates a room when
// none takes the profile.
class CMatchmakingTask : public CMatchmakingJob {
public:
    enum EState : uint32_t { kStateWaiting = 2, kStateTrying = 3, kStateJoined = 4, kStateCreated = 5, kStateFailed = 6 };
    static constexpr float kWaitSeconds = 0.2f;

    CMatchmakingTask(CMatchmaking& matchmaking, const SRoomCreateParams& params, CProfile* profile,
                     std::vector<SRoomDescription> descriptions);

    bool IsFinished() const override { return state >= kStateJoined; }
    void Update(float dt) override;
    // Notifies the completion listeners on failure; nothing when the state
    // does not change.
    void SetState(uint32_t next, uint32_t result);

    uint32_t GetState() const { return state; }
    CRoom* GetRoom() const { return room.Get(); }
    size_t GetDescriptionCount() const { return descriptions.size(); }
    // Told (task, SMatchmakingResult*).
    CListenerList& GetCompletionListeners() { return completionListeners; }

protected:
    // The task's own step after each update.
    virtual void Step(float) {}

private:
    CListenerList completionListeners;
    CMatchmaking& matchmaking;
    SRoomCreateParams params;
    CProfile* profile;
    uint32_t state = kStateWaiting;
    std::vector<SRoomDescription> descriptions;
    CHandle<CRoom> room;
    float waitTimer = kWaitSeconds;
};

class CMatchmaking : public CMatchmakingRoomInterface {
public:
    ~CMatchmaking() override;

    void OnRoomJoinResult(CRoom* room, uint32_t result) override;
    void OnRoomClosed(CRoom* room, uint32_t reason) override;

    // A remote search; the out handle is emptied.
    virtual uint32_t Operation3(uint32_t a, uint32_t b, uint32_t c, CHandle<CRoom>& out) = 0;
    virtual uint32_t CreateRoom(CProfile* profile, const SRoomCreateParams& params, CHandle<CRoom>& out) = 0;
    virtual uint32_t JoinRoom(CProfile* profile, const SRoomDescription& description, CHandle<CRoom>& out) = 0;
    virtual uint32_t LeaveRoom(CRoom* room) = 0;
    virtual uint32_t Operation7(uint32_t a, uint32_t b, CHandle<CRoom>& out) = 0;
    virtual bool IsAvailable() const = 0;
    // Per frame, seconds.
    virtual void Update(float dt) = 0;

    // No listed room the game holds is being created, joined or used.
    bool CanStartRoomOperation() const;
    uint32_t CreateRoomTracked(CProfile* profile, const SRoomCreateParams& params, CHandle<CRoom>& out);
    uint32_t JoinRoomTracked(CProfile* profile, const SRoomDescription& description, CHandle<CRoom>& out);
    void UpdateRoomList(std::vector<CInternalRef<CRoom>>& list, float dt);
    // Tends the job from now on.
    void AddJob(CMatchmakingJob* job);
    void AddTask(CMatchmakingTask* task);

    CListenerList& GetJoinResultListeners() { return joinResultListeners; }
    CListenerList& GetRoomClosedListeners() { return roomClosedListeners; }
    const std::vector<CInternalRef<CRoom>>& GetRooms() const { return rooms; }
    const std::vector<CInternalRef<CRoom>>& GetClosedRooms() const { return closedRooms; }
    size_t GetTaskCount() const { return tasks.size(); }

protected:
    static void UpdateJobs(std::vector<CInternalRef<CMatchmakingJob>>& list, float dt);

    CListenerList joinResultListeners;
    CListenerList roomClosedListeners;
    std::vector<CInternalRef<CRoom>> rooms;
    std::vector<CInternalRef<CRoom>> closedRooms;
    std::vector<CInternalRef<CMatchmakingJob>> jobs;
    std::vector<CInternalRef<CMatchmakingJob>> tasks;
};

class CMatchmakingWin32 : public CMatchmaking {
public:
    uint32_t Operation3(uint32_t, uint32_t, uint32_t, CHandle<CRoom>& out) override;
    // Refused for a profile not signed in; a broadcast room is not available.
    uint32_t CreateRoom(CProfile* profile, const SRoomCreateParams& params, CHandle<CRoom>& out) override;
    uint32_t JoinRoom(CProfile* profile, const SRoomDescription& description, CHandle<CRoom>& out) override;
    uint32_t LeaveRoom(CRoom* room) override;
    uint32_t Operation7(uint32_t, uint32_t, CHandle<CRoom>& out) override;
    bool IsAvailable() const override { return true; }
    void Update(float dt) override;
};

}  // namespace Network
