#include "logic/world/WorldObject.h"

namespace Logic::Kv {

CWorldObject::CWorldObject(int32_t kind, int32_t id, CWorldEventLog* eventLog)
    : CFileObject(TAG, VERSION), kind(kind), id(id), eventLog(eventLog)
{
}

bool CWorldObject::Load(CBaseStreamIn& stream, uint16_t)
{
    uint32_t storedOwner = 0;
    float x = 0.0f;
    float y = 0.0f;
    float visibility = 0.0f;
    uint8_t storedKnown = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    if (!BaseReadChecked(stream, storedOwner) || !BaseReadChecked(stream, x) || !BaseReadChecked(stream, y) ||
        !BaseReadChecked(stream, visibility) || !BaseReadChecked(stream, storedKnown) ||
        !BaseReadChecked(stream, first) || !BaseReadChecked(stream, last))
        return false;
    owner = int32_t(storedOwner);
    position.Set(x, y);
    visibilityRadius = visibility;
    known = storedKnown != 0;
    firstSeen = first;
    lastSeen = last;
    return true;
}

bool CWorldObject::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(owner));
    stream.WriteUInt32Pair(position.x, position.y);
    stream.WriteFloat(visibilityRadius);
    stream.WriteBool(known);
    stream.WriteUInt32(firstSeen);
    stream.WriteUInt32(lastSeen);
    return true;
}

float CWorldObject::DistanceTo(const CMatVector2& point) const
{
    CMatVector2 offset;
    return position.Subtract(point, offset).Length();
}

void CWorldObject::MarkSeen(uint32_t time)
{
    if (!known)
        firstSeen = time;
    lastSeen = time;
}

float EdgeDistance(const CWorldObject& a, const CWorldObject& b)
{
    CMatVector2 offset;
    const float between = a.GetPosition().Subtract(b.GetPosition(), offset).Length();
    return a.DistanceTo(b.GetPosition()) + b.DistanceTo(a.GetPosition()) - between;
}

void CWorldPerception::Perceive(const CWorldObject& observer, CWorldObject& target, uint32_t time)
{
    const float distance = EdgeDistance(observer, target);
    // Written so that a NaN distance is not seen either.
    if (!(distance < radius + target.GetVisibilityRadius()))
        return;
    bool found = false;
    for (SWorldSighting& sighting : sightings) {
        if (sighting.kind == target.GetKind() && sighting.id == target.GetId()) {
            sighting.distance = distance;
            sighting.lastTime = time;
            found = true;
            break;
        }
    }
    if (!found)
        sightings.push_back({target.GetKind(), target.GetId(), distance, time, time});
    target.MarkSeen(time);
}

const SWorldSighting* CWorldPerception::FindSighting(int32_t kind, int32_t id) const
{
    for (const SWorldSighting& sighting : sightings) {
        if (sighting.kind == kind && sighting.id == id)
            return &sighting;
    }
    return nullptr;
}

bool CWorldPerception::Load(CBaseStreamIn& stream, uint16_t)
{
    float storedRadius = 0.0f;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, storedRadius) || !BaseReadCheckedCount(stream, count, STORED_SIGHTING_SIZE))
        return false;
    std::vector<SWorldSighting> read(count);
    for (SWorldSighting& sighting : read) {
        uint32_t storedKind = 0;
        uint32_t storedId = 0;
        if (!BaseReadChecked(stream, storedKind) || !BaseReadChecked(stream, storedId) ||
            !BaseReadChecked(stream, sighting.distance) || !BaseReadChecked(stream, sighting.firstTime) ||
            !BaseReadChecked(stream, sighting.lastTime))
            return false;
        sighting.kind = int32_t(storedKind);
        sighting.id = int32_t(storedId);
    }
    radius = storedRadius;
    sightings.insert(sightings.end(), read.begin(), read.end());
    return true;
}

bool CWorldPerception::Save(CBaseStreamOut& stream) const
{
    stream.WriteFloat(radius);
    stream.WriteUInt32(uint32_t(sightings.size()));
    for (const SWorldSighting& sighting : sightings) {
        stream.WriteUInt32(uint32_t(sighting.kind));
        stream.WriteUInt32(uint32_t(sighting.id));
        stream.WriteFloat(sighting.distance);
        stream.WriteUInt32(sighting.firstTime);
        stream.WriteUInt32(sighting.lastTime);
    }
    return true;
}

}  // namespace Logic::Kv
