/*
 * Turns room packets into bytes and back, and hands finished packets to the room for sending.
 * Write functions put the type byte first and then the fields in a fixed order. The matching read
 * constructors start after the type byte and pull the same fields through CReader, whose flag
 * drops at the first field that fails and makes the later ones no-ops. FinishRead then either
 * keeps the packet or resets it whole. Since no length is sent, write and read orders must change
 * together, or every field after the difference is misread.
 */
#include "network/NetRoomPacket.h"

#include "base/BaseByteVector.h"
#include "base/BaseMemoryStream.h"
#include "network/NetRoomInterfaces.h"

#include <cstring>

namespace Network {

namespace {

// Field readers that stop at the first refusal.
class CReader {
public:
    explicit CReader(CBaseStreamIn& stream) : stream(stream) {}

    // The field's own type decides how many bytes are taken, so widening a struct member changes
    // the wire format.
    template <class T>
    CReader& Value(T& value)
    {
        if (ok)
            ok = BaseReadChecked(stream, value);
        return *this;
    }

    // Reads the eight bytes as a block, with no integer conversion, so their order is the same on
    // every machine. The space check comes first because the plain Read has no result that is
    // tested here.
    CReader& Raw(uint8_t (&block)[8])
    {
        if (ok && BaseReadCheckedSpace(stream, sizeof(block)))
            stream.Read(block, sizeof(block));
        else
            ok = false;
        return *this;
    }

    // A u32 count of elements of at least minSize bytes each, at most max.
    CReader& Count(uint32_t& count, uint32_t minSize, uint32_t max)
    {
        // A refused count may still have been stored in the caller's variable, so callers test ok
        // before they size anything by it.
        if (ok)
            ok = BaseReadCheckedCount(stream, count, minSize) && count <= max;
        return *this;
    }

    // UTF-16 units as stored, as the wide-string reader of the streams.
    CReader& Name(std::u16string& name)
    {
        uint32_t count = 0;
        // Counts units, not bytes: a count of 5 needs 10 bytes. Once it passes, the read below
        // needs no check of its own, and the limit of 256 units keeps it to 512 bytes.
        Count(count, sizeof(char16_t), RoomPacket::kMaxNameUnits);
        if (ok) {
            name.resize(count);
            if (count != 0)
                stream.Read(name.data(), count * uint32_t(sizeof(char16_t)));
        }
        return *this;
    }

    CReader& Bytes(std::vector<uint8_t>& bytes)
    {
        // Unlike names and records, the block gets no maximum from this protocol; whether it is
        // accepted is left to ReadByteVector.
        if (ok)
            ok = ReadByteVector(stream, bytes);
        return *this;
    }

    // Reads a count and then that many elements, each of which opens its own reader on the same
    // stream. The count is checked against minSize before the resize, so a few bytes cannot demand
    // a large allocation: 3 player records need at least 84 bytes left. After a failure the vector
    // keeps its full length with unread elements at their defaults, so the owner must discard it.
    template <class T>
    CReader& Records(std::vector<T>& records, uint32_t minSize)
    {
        uint32_t count = 0;
        Count(count, minSize, RoomPacket::kMaxRecords);
        if (ok) {
            records.resize(count);
            for (uint32_t i = 0; i < count && ok; ++i)
                ok = records[i].Read(stream);
        }
        return *this;
    }

    // Starts true and is never raised again once false, so one test at the end of a chain covers
    // every field in it.
    bool ok = true;

private:
    CBaseStreamIn& stream;
};

// The length is written even for an empty block, because the reader expects it. Only the byte
// write is skipped, as data() of an empty vector may be null.
void WriteBytes(CBaseStreamOut& stream, const std::vector<uint8_t>& bytes)
{
    stream.WriteUInt32(uint32_t(bytes.size()));
    if (!bytes.empty())
        stream.Write(bytes.data(), uint32_t(bytes.size()));
}

}  // namespace

// The fixed part adds up to kWireSizeFixed: 4 + 1 + 8 + 1 + 1 + 8, 4 for the name's length and 1
// for the flags make 28. A new field must be added to that constant and to Read as well. Names
// must stay within kMaxNameUnits, since Read refuses longer ones.
void SPlayerRecord::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(playerId);
    stream.WriteUInt8(slot);
    stream.WriteUInt64(peerId);
    stream.WriteUInt8(profileIndex);
    stream.WriteUInt8(profileFlag);
    stream.Write(profileId, sizeof(profileId));
    BaseStreamWriteWideString(name, stream);
    stream.WriteUInt8(flags);
}

bool SPlayerRecord::Read(CBaseStreamIn& stream)
{
    // Fields go into a fresh record first, so a failure halfway cannot leave a mix of old and new
    // values in this one.
    SPlayerRecord read;
    CReader in(stream);
    in.Value(read.playerId).Value(read.slot).Value(read.peerId).Value(read.profileIndex).Value(read.profileFlag);
    in.Raw(read.profileId).Name(read.name).Value(read.flags);
    *this = in.ok ? std::move(read) : SPlayerRecord();
    return in.ok;
}

// With an empty name this takes 1 + 1 + 8 + 4 = 14 bytes, the minimum CInitialConnection uses to
// judge its count.
void SJoiningPlayer::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(profileIndex);
    stream.WriteUInt8(profileFlag);
    stream.Write(profileId, sizeof(profileId));
    BaseStreamWriteWideString(name, stream);
}

bool SJoiningPlayer::Read(CBaseStreamIn& stream)
{
    SJoiningPlayer read;
    CReader in(stream);
    in.Value(read.profileIndex).Value(read.profileFlag).Raw(read.profileId).Name(read.name);
    *this = in.ok ? std::move(read) : SJoiningPlayer();
    return in.ok;
}

namespace RoomPacket {

template <EType Type>
CRemovePlayerPacket<Type>::CRemovePlayerPacket(CBaseStreamIn& stream)
{
    // The class is named because FinishRead assigns a default object of exactly that type; the
    // base alone would not clear the fields. The temporary reader lives until the end of this
    // expression, long enough for its flag to be passed on.
    FinishRead<CRemovePlayerPacket>(CReader(stream).Value(playerId).Value(reason).ok);
}

template <EType Type>
void CRemovePlayerPacket<Type>::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(Type);
    stream.WriteUInt32(playerId);
    stream.WriteUInt8(reason);
}

template <EType Type>
CSetReadyPacket<Type>::CSetReadyPacket(CBaseStreamIn& stream)
{
    // Any byte is accepted as the ready value; it is not narrowed to 0 or 1 here.
    FinishRead<CSetReadyPacket>(CReader(stream).Value(playerId).Value(ready).ok);
}

template <EType Type>
void CSetReadyPacket<Type>::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(Type);
    stream.WriteUInt32(playerId);
    stream.WriteUInt8(ready);
}

template <EType Type>
CMatchStepPacket<Type>::CMatchStepPacket(CBaseStreamIn& stream)
{
    FinishRead<CMatchStepPacket>(CReader(stream).Value(matchId).ok);
}

template <EType Type>
void CMatchStepPacket<Type>::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(Type);
    stream.WriteUInt32(matchId);
}

// The member bodies are visible only in this source file and the header declares these instances
// extern, so each type used elsewhere must be instantiated here. A new one needs both lines, or
// linking fails. They stand after the definitions because an instantiation covers only members
// already defined.
template class CRemovePlayerPacket<kHostRemovePlayer>;
template class CRemovePlayerPacket<kClientRemovePlayer>;
template class CSetReadyPacket<kHostSetReady>;
template class CSetReadyPacket<kClientSetReady>;
template class CMatchStepPacket<kHostStartMatch>;
template class CMatchStepPacket<kHostMatchEnding>;
template class CMatchStepPacket<kClientLoadedMatch>;
template class CMatchStepPacket<kClientStartedMatch>;
template class CMatchStepPacket<kClientEndedMatch>;

namespace Host {

CPeerConnected::CPeerConnected(CBaseStreamIn& stream)
{
    FinishRead<CPeerConnected>(CReader(stream).Value(hostPlayerId).ok);
}

void CPeerConnected::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kHostPeerConnected);
    stream.WriteUInt32(hostPlayerId);
}

CPeerConnectingPlayers::CPeerConnectingPlayers(CBaseStreamIn& stream)
{
    // An empty list is valid and reads as complete. More than 255 records, or one broken record,
    // refuses the whole packet.
    FinishRead<CPeerConnectingPlayers>(CReader(stream).Records(players, SPlayerRecord::kWireSizeFixed).ok);
}

void CPeerConnectingPlayers::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kHostPeerConnectingPlayers);
    stream.WriteUInt32(uint32_t(players.size()));
    for (const SPlayerRecord& player : players)
        player.Write(stream);
}

CRoomData::CRoomData(std::vector<uint8_t> data, const uint32_t (&values)[kSettingCount]) : data(std::move(data))
{
    std::memcpy(settings, values, sizeof(settings));
}

CRoomData::CRoomData(CBaseStreamIn& stream)
{
    CReader in(stream);
    in.Bytes(data);
    // The loop runs through even after a failure, since each further Value then does nothing.
    for (uint32_t& value : settings)
        in.Value(value);
    FinishRead<CRoomData>(in.ok);
}

void CRoomData::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kHostRoomData);
    WriteBytes(stream, data);
    for (uint32_t value : settings)
        stream.WriteUInt32(value);
}

CAddPlayer::CAddPlayer(CBaseStreamIn& stream)
{
    // The record reader reports failure itself, so no CReader is needed here.
    FinishRead<CAddPlayer>(player.Read(stream));
}

void CAddPlayer::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kHostAddPlayer);
    player.Write(stream);
}

// The type byte is the whole packet; its read constructor takes nothing from the stream and is
// always complete.
void CMigrationComplete::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kHostMigrationComplete);
}

CAddPlayerFailed::CAddPlayerFailed(uint8_t profileIndex, const uint8_t (&id)[8], uint8_t matchRunning)
    : profileIndex(profileIndex), matchRunning(matchRunning)
{
    std::memcpy(profileId, id, sizeof(profileId));
}

CAddPlayerFailed::CAddPlayerFailed(CBaseStreamIn& stream)
{
    FinishRead<CAddPlayerFailed>(CReader(stream).Value(profileIndex).Raw(profileId).Value(matchRunning).ok);
}

void CAddPlayerFailed::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kHostAddPlayerFailed);
    stream.WriteUInt8(profileIndex);
    stream.Write(profileId, sizeof(profileId));
    stream.WriteUInt8(matchRunning);
}

CCreateMatch::CCreateMatch(CBaseStreamIn& stream)
{
    FinishRead<CCreateMatch>(CReader(stream).Value(matchId).Bytes(data).ok);
}

void CCreateMatch::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kHostCreateMatch);
    stream.WriteUInt32(matchId);
    WriteBytes(stream, data);
}

}  // namespace Host

namespace Client {

CInitialConnection::CInitialConnection(CBaseStreamIn& stream)
{
    CReader in(stream);
    in.Records(joining, SJoiningPlayer::kWireSizeFixed);
    uint32_t count = 0;
    // Does nothing if the players were refused, leaving the count at 0.
    in.Count(count, sizeof(uint64_t), kMaxPeerIds);
    // Guards the resize: with 300 ids the count is already stored as 300 when the limit of 255
    // refuses it.
    if (in.ok) {
        peerIds.resize(count);
        for (uint64_t& id : peerIds)
            in.Value(id);
    }
    FinishRead<CInitialConnection>(in.ok);
}

void CInitialConnection::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kClientInitialConnection);
    stream.WriteUInt32(uint32_t(joining.size()));
    for (const SJoiningPlayer& player : joining)
        player.Write(stream);
    stream.WriteUInt32(uint32_t(peerIds.size()));
    for (uint64_t id : peerIds)
        stream.WriteUInt64(id);
}

// The mask is taken as a reference to an array of exactly kMaskWords, so the copy below cannot run
// past its source. Its 8 words give 256 bits, one for each value a uint8_t slot can take.
CMatchState::CMatchState(uint32_t matchId, uint8_t matchPhase, std::vector<uint8_t> data,
                         const uint32_t (&mask)[kMaskWords])
    : matchId(matchId), matchPhase(matchPhase), data(std::move(data))
{
    std::memcpy(slotMask, mask, sizeof(slotMask));
}

CMatchState::CMatchState(CBaseStreamIn& stream)
{
    CReader in(stream);
    in.Value(matchId).Value(matchPhase).Bytes(data);
    for (uint32_t& word : slotMask)
        in.Value(word);
    FinishRead<CMatchState>(in.ok);
}

void CMatchState::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kClientMatchState);
    stream.WriteUInt32(matchId);
    stream.WriteUInt8(matchPhase);
    WriteBytes(stream, data);
    for (uint32_t word : slotMask)
        stream.WriteUInt32(word);
}

CAddPlayer::CAddPlayer(uint8_t profileIndex, const uint8_t (&id)[8], std::u16string name)
    : profileIndex(profileIndex), name(std::move(name))
{
    std::memcpy(profileId, id, sizeof(profileId));
}

CAddPlayer::CAddPlayer(CBaseStreamIn& stream)
{
    FinishRead<CAddPlayer>(CReader(stream).Value(profileIndex).Raw(profileId).Name(name).ok);
}

void CAddPlayer::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt8(kClientAddPlayer);
    stream.WriteUInt8(profileIndex);
    stream.Write(profileId, sizeof(profileId));
    BaseStreamWriteWideString(name, stream);
}

}  // namespace Client

// Must agree with the cases of ReadPacket. kHostJoinRefused is absent as it has no class, which
// leaves 19 of the 20 types; a new entry also changes the size declared in the header.
const uint8_t kClassTypes[19] = {
    kHostPeerConnected,    kHostPeerConnectingPlayers, kHostRoomData,         kHostAddPlayer,
    kHostRemovePlayer,     kHostMigrationComplete,     kHostAddPlayerFailed,  kHostSetReady,
    kHostCreateMatch,      kHostStartMatch,            kHostMatchEnding,      kClientInitialConnection,
    kClientMatchState,     kClientAddPlayer,           kClientRemovePlayer,   kClientSetReady,
    kClientLoadedMatch,    kClientStartedMatch,        kClientEndedMatch,
};

// A payload that is cut short still gives an object, so a non-null result does not mean a good
// packet. For an unknown type nothing is consumed, and with no length field the caller cannot skip
// to a following packet.
std::unique_ptr<CBase> ReadPacket(uint8_t type, CBaseStreamIn& stream)
{
    switch (type) {
    case kHostPeerConnected: return std::make_unique<Host::CPeerConnected>(stream);
    case kHostPeerConnectingPlayers: return std::make_unique<Host::CPeerConnectingPlayers>(stream);
    case kHostRoomData: return std::make_unique<Host::CRoomData>(stream);
    case kHostAddPlayer: return std::make_unique<Host::CAddPlayer>(stream);
    case kHostRemovePlayer: return std::make_unique<Host::CRemovePlayer>(stream);
    case kHostMigrationComplete: return std::make_unique<Host::CMigrationComplete>(stream);
    case kHostAddPlayerFailed: return std::make_unique<Host::CAddPlayerFailed>(stream);
    case kHostSetReady: return std::make_unique<Host::CSetReady>(stream);
    case kHostCreateMatch: return std::make_unique<Host::CCreateMatch>(stream);
    case kHostStartMatch: return std::make_unique<Host::CStartMatch>(stream);
    case kHostMatchEnding: return std::make_unique<Host::CMatchEnding>(stream);
    case kClientInitialConnection: return std::make_unique<Client::CInitialConnection>(stream);
    case kClientMatchState: return std::make_unique<Client::CMatchState>(stream);
    case kClientAddPlayer: return std::make_unique<Client::CAddPlayer>(stream);
    case kClientRemovePlayer: return std::make_unique<Client::CRemovePlayer>(stream);
    case kClientSetReady: return std::make_unique<Client::CSetReady>(stream);
    case kClientLoadedMatch: return std::make_unique<Client::CLoadedMatch>(stream);
    case kClientStartedMatch: return std::make_unique<Client::CStartedMatch>(stream);
    case kClientEndedMatch: return std::make_unique<Client::CEndedMatch>(stream);
    default: return nullptr;
    }
}

void WriteJoinRefusal(CBaseStreamOut& stream, uint8_t reason)
{
    stream.WriteUInt8(kHostJoinRefused);
    stream.WriteUInt8(reason);
}

bool ReadJoinRefusal(CBaseStreamIn& stream, uint8_t& reason)
{
    uint8_t read = 0;
    const bool ok = BaseReadChecked(stream, read);
    // Assigned even when the read failed. As 0 is itself a reason, kRefusedTryAgain, only the
    // return value tells the two apart.
    reason = read;
    return ok;
}

// The packet is serialised once and the same bytes serve all receivers. The stream ends with this
// call, so the room must not keep the pointer.
void Broadcast(CRoomCommInterface& room, const CBase& packet)
{
    CBaseMemoryStreamOut stream;
    packet.Write(stream);
    room.SendToOthers(stream.GetBuffer(), stream.Tell());
}

// Takes bytes that are already written, which suits several packets in one buffer or the join
// refusal, which the overload for CBase cannot carry.
void SendToPeer(CRoomCommInterface& room, uint64_t peerId, const void* data, uint32_t size)
{
    room.SendToPeer(peerId, data, size);
}

void SendToPeer(CRoomCommInterface& room, uint64_t peerId, const CBase& packet)
{
    CBaseMemoryStreamOut stream;
    packet.Write(stream);
    room.SendToPeer(peerId, stream.GetBuffer(), stream.Tell());
}

void SendToHost(CRoomCommInterface& room, const CBase& packet)
{
    CBaseMemoryStreamOut stream;
    packet.Write(stream);
    // The host is looked up at each send, so after a migration packets go to whichever peer the
    // room then names.
    room.SendToPeer(room.GetHostPeerId(), stream.GetBuffer(), stream.Tell());
}

}  // namespace RoomPacket
}  // namespace Network
