// The players of a room and the room's match. Both are handed out as handles
// and hold a total reference on their room until they are orphaned; a match
// re-publishes the room's player events to its own listeners and reports its
// progress back to the room.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"
#include "network/NetProfile.h"
#include "network/NetReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Network {

class CRoom;
class CRoomMatchInterface;
struct SPlayerRecord;

class CPlayer : public CBaseOrphanable<CBaseInstanceLevelLockable> {
public:
    static constexpr uint8_t kPlayerFlagHost = 1;
    static constexpr uint8_t kPlayerFlagLocal = 2;
    static constexpr uint16_t kNoLink = 0xFFFF;

    ~CPlayer() override;

    // The room is gone from the player's point of view.
    void OnOrphaned() override;

    // The record's six identifying fields all match.
    bool IsSame(const SPlayerRecord& record) const;
    SPlayerRecord ToRecord() const;

    CRoom* GetRoom() const { return room; }
    uint32_t GetPlayerId() const { return playerId; }
    uint64_t GetPeerId() const { return peerId; }
    uint8_t GetProfileIndex() const { return profileIndex; }
    uint8_t GetProfileFlag() const { return profileFlag; }
    uint8_t GetSlot() const { return slot; }
    const uint8_t (&GetProfileId() const)[8] { return profileId; }
    const std::u16string& GetName() const { return name; }
    uint8_t GetRecordFlags() const { return recordFlags; }
    void SetRecordFlags(uint8_t value) { recordFlags = value; }
    bool IsReady() const { return (recordFlags & 1) != 0; }
    uint8_t GetPlayerFlags() const { return playerFlags; }
    bool IsHostPlayer() const { return (playerFlags & kPlayerFlagHost) != 0; }
    void SetHostPlayer(bool host);
    bool IsLocal() const { return (playerFlags & kPlayerFlagLocal) != 0; }
    const std::u16string& GetCurrentName() const { return currentName; }
    void SetCurrentName(const std::u16string& value) { currentName = value; }
    int32_t GetListIndex() const { return listIndex; }
    void SetListIndex(int32_t index) { listIndex = index; }
    CProfile* GetProfile() const { return profile.Get(); }
    uint16_t GetLinkValue() const { return linkValue; }
    void SetLinkValue(uint16_t value) { linkValue = value; }

protected:
    CPlayer(CRoom* room, const SPlayerRecord& record, bool host, bool local);

private:
    void DropRoom();

    CRoom* room;
    uint32_t playerId;
    uint64_t peerId;
    uint8_t profileIndex;
    uint8_t profileFlag;
    uint8_t slot;
    uint8_t profileId[8];
    std::u16string name;
    uint8_t recordFlags;
    uint8_t playerFlags = 0;
    std::u16string currentName;
    int32_t listIndex = 0;
    CCountedRef<CProfile> profile;
    uint16_t linkValue = kNoLink;
};

class CPlayerImpl : public CPlayer {
public:
    CPlayerImpl(CRoom* room, const SPlayerRecord& record, bool host, bool local) : CPlayer(room, record, host, local)
    {
    }
};

class CMatch : public CBaseOrphanable<CBaseInstanceLevelLockable> {
public:
    enum EState : uint32_t { kStateCreated = 0, kStateLoaded = 1, kStateStarted = 2, kStateEnding = 3, kStateEnded = 4 };

    ~CMatch() override;

    // Leaves the room's lists (unless the room is gone) and drops the room.
    void OnOrphaned() override;

    virtual bool NotifyRoom() = 0;
    // The game has loaded the match.
    virtual void SetLoaded() = 0;
    virtual void End(bool keepPeers) = 0;

    // Ends the match the way leaving the room wants it.
    void EndOnLeave();

    uint32_t GetMatchId() const { return matchId; }
    const std::vector<uint8_t>& GetData() const { return data; }
    uint32_t GetState() const { return state; }
    void SetState(uint32_t value) { state = value; }
    CRoom* GetRoom() const { return room; }
    // Told (match, player) as the room adds or removes a player.
    CListenerList& GetPlayerAddedListeners() { return playerAddedListeners; }
    CListenerList& GetPlayerRemovedListeners() { return playerRemovedListeners; }

protected:
    CMatch(CRoom* room, uint32_t matchId, CRoomMatchInterface* roomInterface, const std::vector<uint8_t>& data);

    CListenerList playerAddedListeners;
    CListenerList playerRemovedListeners;
    CRoomMatchInterface* roomInterface;
    CRoom* room;
    uint32_t matchId;
    std::vector<uint8_t> data;
    uint32_t state = kStateCreated;

private:
    static void OnRoomClosed(void* object, void* sender, uintptr_t argument);
    static void OnPlayerAdded(void* object, void* sender, uintptr_t argument);
    static void OnPlayerRemoved(void* object, void* sender, uintptr_t argument);
    // Takes the three entries off the room's lists, then lets go of the room.
    void DetachFromRoom();
};

class CMatchImpl : public CMatch {
public:
    CMatchImpl(CRoom* room, uint32_t matchId, CRoomMatchInterface* roomInterface, const std::vector<uint8_t>& data)
        : CMatch(room, matchId, roomInterface, data)
    {
    }

    bool NotifyRoom() override;
    void SetLoaded() override;
    void End(bool keepPeers) override;
};

}  // namespace Network
