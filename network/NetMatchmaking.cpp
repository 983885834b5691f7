#include "network/NetMatchmaking.h"

#include "network/NetProfile.h"

#include <utility>

namespace Network {

CMatchmakingTask::CMatchmakingTask(CMatchmaking& matchmaking, const SRoomCreateParams& params, CProfile* profile,
                                   std::vector<SRoomDescription> descriptions)
    : matchmaking(matchmaking), params(params), profile(profile), descriptions(std::move(descriptions))
{
}

void CMatchmakingTask::Update(float dt)
{
    if (state == kStateWaiting) {
        waitTimer -= dt;
        if (waitTimer < 0.0f)
            state = kStateTrying;
    }
    if (state == kStateTrying) {
        while (!descriptions.empty()) {
            const SRoomDescription description = descriptions.back();
            descriptions.pop_back();
            const uint32_t result = matchmaking.JoinRoomTracked(profile, description, room);
            if (result == kResultNotAvailable) {
                SetState(kStateFailed, result);
                break;
            }
            if (result == kResultDone) {
                state = kStateJoined;
                break;
            }
        }
        if (state == kStateTrying) {
            const uint32_t result = matchmaking.CreateRoomTracked(profile, params, room);
            if (result != kResultDone)
                SetState(kStateFailed, result);
            else
                state = kStateCreated;
        }
    }
    Step(dt);
}

void CMatchmakingTask::SetState(uint32_t next, uint32_t result)
{
    if (next == state)
        return;
    state = next;
    if (next == kStateFailed) {
        if (result != kResultDone)
            room.Release();
        SMatchmakingResult outcome;
        outcome.room = room.Get();
        outcome.result = result;
        completionListeners.Notify(this, reinterpret_cast<uintptr_t>(&outcome));
    } else if (next == kStateWaiting) {
        waitTimer = kWaitSeconds;
    }
}

CMatchmaking::~CMatchmaking()
{
    // A room the game still holds must not report to a matchmaking that is
    // gone.
    for (auto* list : {&rooms, &closedRooms}) {
        for (const CInternalRef<CRoom>& room : *list)
            room->ForgetMatchmaking();
    }
}

void CMatchmaking::OnRoomJoinResult(CRoom* room, uint32_t result)
{
    joinResultListeners.Notify(room, result);
}

void CMatchmaking::OnRoomClosed(CRoom* room, uint32_t reason)
{
    roomClosedListeners.Notify(room, reason);
}

bool CMatchmaking::CanStartRoomOperation() const
{
    for (const CInternalRef<CRoom>& room : rooms) {
        const uint32_t state = room->GetState();
        if ((state == CRoom::kStateCreating || state == CRoom::kStateJoining || state == CRoom::kStateInRoom) &&
            room->GetOwnerCount() > 0)
            return false;
    }
    return IsAvailable();
}

uint32_t CMatchmaking::CreateRoomTracked(CProfile* profile, const SRoomCreateParams& params, CHandle<CRoom>& out)
{
    if (!CanStartRoomOperation())
        return kResultBusy;
    const uint32_t result = CreateRoom(profile, params, out);
    if (out)
        rooms.emplace_back(out.Get());
    return result;
}

uint32_t CMatchmaking::JoinRoomTracked(CProfile* profile, const SRoomDescription& description, CHandle<CRoom>& out)
{
    if (!CanStartRoomOperation())
        return kResultBusy;
    if (uint64_t(description.freePublicSlots) + description.freePrivateSlots == 0)
        return kResultRefused;
    for (const CInternalRef<CRoom>& room : rooms) {
        if (room->GetState() != CRoom::kStateClosed && room->GetRoomId() == description.roomId)
            return kResultRefused;
    }
    const uint32_t result = JoinRoom(profile, description, out);
    if (out)
        rooms.emplace_back(out.Get());
    return result;
}

void CMatchmaking::UpdateRoomList(std::vector<CInternalRef<CRoom>>& list, float dt)
{
    for (size_t i = 0; i < list.size();) {
        const CInternalRef<CRoom> room = list[i];
        if (room->GetOwnerCount() <= 0 && room->CanBeRemoved()) {
            list.erase(list.begin() + ptrdiff_t(i));
            continue;
        }
        room->Update(dt);
        ++i;
    }
}

void CMatchmaking::AddJob(CMatchmakingJob* job)
{
    if (job != nullptr)
        jobs.emplace_back(job);
}

void CMatchmaking::AddTask(CMatchmakingTask* task)
{
    if (task != nullptr)
        tasks.emplace_back(task);
}

void CMatchmaking::UpdateJobs(std::vector<CInternalRef<CMatchmakingJob>>& list, float dt)
{
    for (size_t i = 0; i < list.size();) {
        const CInternalRef<CMatchmakingJob> job = list[i];
        if (job->GetOwnerCount() <= 0 && job->IsFinished()) {
            list.erase(list.begin() + ptrdiff_t(i));
            continue;
        }
        job->Update(dt);
        ++i;
    }
}

uint32_t CMatchmakingWin32::Operation3(uint32_t, uint32_t, uint32_t, CHandle<CRoom>& out)
{
    out.Release();
    return kResultNotAvailable;
}

uint32_t CMatchmakingWin32::CreateRoom(CProfile* profile, const SRoomCreateParams& params, CHandle<CRoom>& out)
{
    out.Release();
    if (profile == nullptr || !profile->IsSignedIn())
        return kResultRefused;
    if ((params.settingFlags & CRoom::kFlagBroadcast) != 0)
        return kResultNotAvailable;
    CRoomWin32* room = new CRoomWin32(this);
    out.Assign(room);
    room->Start(params, profile);
    return kResultDone;
}

uint32_t CMatchmakingWin32::JoinRoom(CProfile*, const SRoomDescription&, CHandle<CRoom>& out)
{
    out.Release();
    return kResultNotAvailable;
}

uint32_t CMatchmakingWin32::LeaveRoom(CRoom* room)
{
    if (room != nullptr)
        room->Leave(0);
    return kResultDone;
}

uint32_t CMatchmakingWin32::Operation7(uint32_t, uint32_t, CHandle<CRoom>& out)
{
    out.Release();
    return kResultNotAvailable;
}

void CMatchmakingWin32::Update(float dt)
{
    for (size_t i = 0; i < rooms.size();) {
        if (rooms[i]->GetState() == CRoom::kStateClosed) {
            closedRooms.push_back(rooms[i]);
            rooms.erase(rooms.begin() + ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    UpdateRoomList(rooms, dt);
    UpdateRoomList(closedRooms, dt);
    UpdateJobs(jobs, dt);
    UpdateJobs(tasks, dt);
}

}  // namespace Network
