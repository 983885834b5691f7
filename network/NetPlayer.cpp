#include "network/NetPlayer.h"

#include "network/NetRoom.h"
#include "network/NetRoomPacket.h"

#include <cstring>

namespace Network {

CPlayer::CPlayer(CRoom* room, const SPlayerRecord& record, bool host, bool local)
    : room(room),
      playerId(record.playerId),
      peerId(record.peerId),
      profileIndex(record.profileIndex),
      profileFlag(record.profileFlag),
      slot(record.slot),
      name(record.name),
      recordFlags(record.flags)
{
    std::memcpy(profileId, record.profileId, sizeof(profileId));
    if (room != nullptr)
        room->AddReference();
    playerFlags = uint8_t((host ? kPlayerFlagHost : 0) | (local ? kPlayerFlagLocal : 0));
    if (local) {
        CMain* main = CMain::GetInstance();
        CProfileManager* manager = main != nullptr ? main->GetProfileManager() : nullptr;
        if (manager != nullptr)
            profile = CCountedRef<CProfile>(manager->GetProfile(profileIndex));
    }
}

CPlayer::~CPlayer()
{
    profile.Reset();
    DropRoom();
}

void CPlayer::OnOrphaned()
{
    DropRoom();
    listIndex = -1;
}

void CPlayer::DropRoom()
{
    if (CRoom* held = std::exchange(room, nullptr))
        held->ReleaseReference();
}

bool CPlayer::IsSame(const SPlayerRecord& record) const
{
    return profileFlag == record.profileFlag && playerId == record.playerId && slot == record.slot &&
           peerId == record.peerId && std::memcmp(profileId, record.profileId, sizeof(profileId)) == 0 &&
           profileIndex == record.profileIndex;
}

SPlayerRecord CPlayer::ToRecord() const
{
    SPlayerRecord record;
    record.playerId = playerId;
    record.peerId = peerId;
    record.profileIndex = profileIndex;
    record.profileFlag = profileFlag;
    record.slot = slot;
    std::memcpy(record.profileId, profileId, sizeof(profileId));
    record.name = name;
    record.flags = recordFlags;
    return record;
}

void CPlayer::SetHostPlayer(bool host)
{
    if (host)
        playerFlags |= kPlayerFlagHost;
    else
        playerFlags &= uint8_t(~kPlayerFlagHost);
}

CMatch::CMatch(CRoom* room, uint32_t matchId, CRoomMatchInterface* roomInterface, const std::vector<uint8_t>& data)
    : roomInterface(roomInterface), room(room), matchId(matchId), data(data)
{
    if (room == nullptr)
        return;
    room->AddReference();
    room->GetList(CRoom::kListRoomClosed).Add(this, OnRoomClosed);
    room->GetList(CRoom::kListPlayerAdded).Add(this, OnPlayerAdded);
    room->GetList(CRoom::kListPlayerRemoved).Add(this, OnPlayerRemoved);
}

CMatch::~CMatch()
{
    DetachFromRoom();
}

void CMatch::OnOrphaned()
{
    // The entries come off even when the room has lost its handles: the room
    // lives on until its shutdown, which would call them.
    DetachFromRoom();
}

void CMatch::DetachFromRoom()
{
    CRoom* held = std::exchange(room, nullptr);
    if (held == nullptr)
        return;
    held->GetList(CRoom::kListRoomClosed).Remove(this, OnRoomClosed);
    held->GetList(CRoom::kListPlayerAdded).Remove(this, OnPlayerAdded);
    held->GetList(CRoom::kListPlayerRemoved).Remove(this, OnPlayerRemoved);
    held->ReleaseReference();
}

void CMatch::EndOnLeave()
{
    if (room == nullptr)
        return;
    CInternalRef<CRoom> keep(room);
    End((room->GetSettingFlags() & CRoom::kFlagKeepPeers) != 0);
}

void CMatch::OnRoomClosed(void* object, void*, uintptr_t)
{
    static_cast<CMatch*>(object)->DetachFromRoom();
}

void CMatch::OnPlayerAdded(void* object, void*, uintptr_t argument)
{
    CMatch* match = static_cast<CMatch*>(object);
    match->playerAddedListeners.Notify(match, argument);
}

void CMatch::OnPlayerRemoved(void* object, void*, uintptr_t argument)
{
    CMatch* match = static_cast<CMatch*>(object);
    match->playerRemovedListeners.Notify(match, argument);
}

bool CMatchImpl::NotifyRoom()
{
    return room != nullptr && roomInterface->OnMatchNotify(this);
}

void CMatchImpl::SetLoaded()
{
    state = kStateLoaded;
    if (room != nullptr)
        roomInterface->OnMatchLoaded(this);
}

void CMatchImpl::End(bool keepPeers)
{
    if (room != nullptr)
        roomInterface->OnMatchEnd(this, keepPeers);
}

}  // namespace Network
