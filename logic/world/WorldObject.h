// What stands on the strategic map: locations, the map objects of hired
// characters, squads and world combats share this base (a kind, an id, an
// owner faction, a position, how far it can be seen, and what the player
// knows of it). The world perception is the list of objects one location
// or squad currently sees, rebuilt by the world's perception pass.
#pragma once

#include "logic/world/FileObject.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CWorldEventLog;
class CWorldPerception;

class CWorldObject : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wobj");
    static constexpr uint16_t VERSION = 1;

    enum EKind : int32_t {
        KIND_LOCATION = 0,
        KIND_CHARACTER = 1,  // a hired character's map object
        KIND_PLAYER_SQUAD = 2,
        KIND_NPC_SQUAD = 3,
        KIND_COMBAT = 4,
    };
    // The owner of an object that no perception pass reports.
    static constexpr int32_t OWNER_UNSEEN = 6;

    // Owner 0, at the origin, visibility 0, unknown, times 0. The log may be
    // null and must outlive the object.
    CWorldObject(int32_t kind, int32_t id, CWorldEventLog* eventLog);
    ~CWorldObject() override = default;
    CWorldObject(const CWorldObject&) = delete;
    CWorldObject& operator=(const CWorldObject&) = delete;

    // The base body: owner, position, visibility, known, first and last
    // seen. Kind, id and log are the creator's to restore.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    virtual void SetPosition(const CMatVector2& newPosition) { position = newPosition; }
    // From the object's position.
    virtual float DistanceTo(const CMatVector2& point) const;
    virtual bool IsActive() const { return true; }
    // What the object sees; null for objects that see nothing.
    virtual CWorldPerception* GetPerception() { return nullptr; }
    virtual const CWorldPerception* GetPerception() const { return nullptr; }

    int32_t GetKind() const { return kind; }
    int32_t GetId() const { return id; }
    CWorldEventLog* GetEventLog() const { return eventLog; }
    int32_t GetOwner() const { return owner; }
    void SetOwner(int32_t newOwner) { owner = newOwner; }
    const CMatVector2& GetPosition() const { return position; }
    float GetVisibilityRadius() const { return visibilityRadius; }
    void SetVisibilityRadius(float radius) { visibilityRadius = radius; }
    bool IsKnown() const { return known; }
    void SetKnown(bool value) { known = value; }
    uint32_t GetFirstSeen() const { return firstSeen; }
    uint32_t GetLastSeen() const { return lastSeen; }
    // A sighting: while unknown the first-seen time follows every sighting.
    void MarkSeen(uint32_t time);

private:
    int32_t kind;
    int32_t id;
    CWorldEventLog* eventLog;
    int32_t owner = 0;
    CMatVector2 position;
    float visibilityRadius = 0.0f;
    bool known = false;
    uint32_t firstSeen = 0;
    uint32_t lastSeen = 0;
};

// a's distance to b's position plus b's to a's, less the distance between
// the positions: between two points their distance, between a point and a
// location the gap to the nearer edge of the location's areas.
float EdgeDistance(const CWorldObject& a, const CWorldObject& b);

struct SWorldSighting {
    int32_t kind;
    int32_t id;
    float distance;  // edge distance at the last sighting
    uint32_t firstTime;
    uint32_t lastTime;

    bool operator==(const SWorldSighting& other) const = default;
};

class CWorldPerception : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wpct");
    static constexpr uint16_t VERSION = 1;
    // Bytes of one stored sighting.
    static constexpr uint32_t STORED_SIGHTING_SIZE = 20;

    CWorldPerception() : CFileObject(TAG, VERSION) {}

    // Enters the target when its edge distance from the observer is below
    // this perception's radius plus the target's visibility radius; the
    // target then counts as seen at that time.
    void Perceive(const CWorldObject& observer, CWorldObject& target, uint32_t time);
    void Clear() { sightings.clear(); }
    // Null when the object is not in the list.
    const SWorldSighting* FindSighting(int32_t kind, int32_t id) const;

    float GetRadius() const { return radius; }
    void SetRadius(float value) { radius = value; }
    const std::vector<SWorldSighting>& GetSightings() const { return sightings; }

    // Body: f32 radius, u32 count, per sighting u32 kind, u32 id, f32
    // distance, u32 first, u32 last. Load appends what it reads; a short
    // body or a count the stream cannot hold fails and adds nothing.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    float radius = 0.0f;
    std::vector<SWorldSighting> sightings;
};

}  // namespace Logic::Kv
