// Squads on the strategic map: groups that travel over the world navigation
// mesh in game time, following a route of legs and, when given one, a
// target object they head for and keep following. A player squad carries
// up to six hired characters and derives its sight, speed and camouflage
// from them; an NPC squad is a list of soldiers named by character
// templates that garrisons locations and marches against the player.
#pragma once

#include "logic/world/WorldObject.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Logic::Kv {

class CWorldMap;
class CWorldObjectLocation;
class CWorldObjectPlayer;
class CWorldTroopManager;

// Travel cost of a terrain area (the area cost of the squads' path
// preset) and the clothing camouflage index that hides a squad on it.
// Areas outside 1 to 6 travel and hide as area 1.
float WorldAreaTravelCost(int32_t area);
int32_t WorldAreaCamouflageIndex(int32_t area);

class CWorldObjectSquad : public CWorldObject {
public:
    enum EState : int32_t {
        STATE_IDLE = 0,
        STATE_WATCHING = 1,  // a player squad in it sees 80 units farther
        STATE_TRAVELLING = 2,
        STATE_IN_COMBAT = 3,
        STATE_AT_TARGET = 4,
    };
    // Travel modes of planned legs.
    enum : int32_t {
        MODE_STRAIGHT = 0,  // uniform cost, straightened
        MODE_TERRAIN = 1,   // weighted by the terrain
    };
    static constexpr float BASE_SPEED = 0.05f;  // map units per game second
    // Bytes of the smallest stored leg and point.
    static constexpr uint32_t STORED_LEG_SIZE = 4;
    static constexpr uint32_t STORED_POINT_SIZE = 8;

    using Leg = std::deque<CMatVector2>;
    using Route = std::deque<Leg>;

    // Idle, speed 0.05, no route, terrain mode, no target. The log and the
    // map may be null and must outlive the squad.
    CWorldObjectSquad(CWorldEventLog* eventLog, int32_t index, int32_t kind, CWorldMap* worldMap);

    // Body: the base body, u32 legs, per leg u32 points and per point x, y,
    // then i32 state and the perception's chunk. A short body or a point
    // that is not a finite number fails and leaves the route and state as
    // they were.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    // Snapped onto the world mesh; a point that cannot be snapped leaves
    // the squad where it is. A garrison that moves leaves its location.
    void SetPosition(const CMatVector2& newPosition) override;
    bool IsActive() const override { return GetMemberCount() != 0; }
    CWorldPerception* GetPerception() override { return &perception; }
    const CWorldPerception* GetPerception() const override { return &perception; }
    virtual int32_t GetMemberCount() const { return 0; }
    // Whether it garrisons the location it stands on.
    virtual bool IsStationed() const { return false; }
    // Summed clothing attribute of that index, averaged over the members.
    virtual int32_t GetCamouflage(int32_t) const { return 0; }
    // The travel update, dt in game seconds.
    virtual void Update(float dt) { UpdateTravel(dt); }

    // Plans a leg to the destination (snapped onto the mesh) from the squad
    // or, with append, from the end of its route, and adds it at the back;
    // without append the target and route are cleared first. False, with
    // the route unchanged, when the destination is off the mesh or no path
    // is found.
    bool TravelToPosition(const CMatVector2& destination, int32_t mode, bool append);
    // Heads for the target (a location or a squad, not itself) and keeps
    // following it; with no target and no append the travel is cleared.
    bool TravelTo(CWorldObject* newTarget, int32_t mode, bool append);
    // The path from the squad (or its route's end) to the destination.
    bool PlanLeg(Leg& leg, const CMatVector2& destination, int32_t mode, bool fromRouteEnd) const;
    void AddLeg(const Leg& leg, bool keep);
    CMatVector2 GetRouteEnd() const;
    // Takes back the last planned leg and the target; nothing on an empty route.
    void DropLastLeg();
    void GetRoutePoints(std::vector<CMatVector2>& out) const;
    // Game minutes the leg takes at the squad's speed over the terrain.
    uint32_t EstimateTravelMinutes(const Leg& leg) const;
    // Steps along the route in units while the squad stands in the sector.
    void AdvanceUntilOutsideSector(int32_t sectorId);
    // Moves at most s along the route.
    void Advance(float s);
    void ClearTravel();
    // No members, no garrison, no travel; idle at the origin, unseen.
    void Disband();

    int32_t GetState() const { return state; }
    void SetState(int32_t value) { state = value; }
    float GetSpeed() const { return speed; }
    void SetSpeed(float value) { speed = value; }
    int32_t GetTravelMode() const { return travelMode; }
    bool GetAppendFlag() const { return appendFlag; }
    CWorldObject* GetTarget() const { return target; }
    const Route& GetRoute() const { return route; }
    CWorldMap* GetWorldMap() const { return worldMap; }
    // The location at the squad's position, or null.
    CWorldObjectLocation* FindLocationHere() const;

protected:
    void UpdateTravel(float dt);
    virtual void ClearMembers() {}

private:
    // 81 for an army squad target, else 1: how near counts as arrived.
    float ArrivalRange() const;
    int32_t AreaAt(const CMatVector2& point) const;

    int32_t state = STATE_IDLE;
    CWorldPerception perception;
    CWorldMap* worldMap;
    float speed = BASE_SPEED;
    Route route;
    bool appendFlag = false;
    int32_t travelMode = MODE_TERRAIN;
    CWorldObject* target = nullptr;  // not owned
};

class CWorldObjectPlayerSquad : public CWorldObjectSquad {
public:
    static constexpr int32_t MAX_MEMBERS = 6;

    CWorldObjectPlayerSquad(CWorldEventLog* eventLog, int32_t index, CWorldMap* worldMap);

    int32_t GetMemberCount() const override { return int32_t(members.size()); }
    int32_t GetCamouflage(int32_t index) const override;
    // The travel update, then the members follow the squad; the first
    // member remarks on an arrival.
    void Update(float dt) override;

    // Refused when the squad is full.
    bool AddPlayer(CWorldObjectPlayer& member);
    // A saved member, without the greetings of joining: the members'
    // relations and the squad's place come with their own chunks.
    bool RestoreMember(CWorldObjectPlayer& member);
    // False when the member is not in the squad.
    bool RemovePlayer(CWorldObjectPlayer& member);
    // Moves every member of source here when both fit in one squad.
    void MergeInto(CWorldObjectPlayerSquad& source);
    bool HasMemberNamed(const std::string& name) const;
    // Sight from the members' perception and traits; speed from a player
    // gas station and a pathfinder member.
    void RecomputeAbilities();

    const std::vector<CWorldObjectPlayer*>& GetMembers() const { return members; }
    bool IsStarted() const { return started; }

private:
    std::vector<CWorldObjectPlayer*> members;  // not owned
    bool started = true;
    int32_t previousState = STATE_IDLE;
};

class CWorldObjectNPCSquad : public CWorldObjectSquad {
public:
    static constexpr float START_RADIUS = 80.0f;

    // Sees and is seen 80 units far. The troop manager may be null (no
    // promotion then) and must outlive the squad.
    CWorldObjectNPCSquad(CWorldEventLog* eventLog, int32_t index, CWorldMap* worldMap,
                         CWorldTroopManager* troopManager);

    int32_t GetMemberCount() const override { return int32_t(members.size()); }
    bool IsStationed() const override;

    // A garrison takes no more members than its location's defender slots.
    bool AddMember(const std::string& name);
    // Saved members as they were, keeping the stored visibility.
    void RestoreMembers(std::vector<std::string> names) { members = std::move(names); }
    // The first member of that name; a squad left empty is disbanded.
    bool RemoveMember(const std::string& name);
    // Takes over every member of the other squad, which is disbanded.
    void Absorb(CWorldObjectNPCSquad& other);
    // Each member may rise a level: a soldier becomes one of the next
    // level's templates, a named character gains the level's experience.
    void PromoteDaily();

    const std::vector<std::string>& GetMembers() const { return members; }
    std::vector<std::string>& GetMembersForUpdate() { return members; }

protected:
    void ClearMembers() override { members.clear(); }

private:
    CWorldTroopManager* troopManager;
    std::vector<std::string> members;
};

}  // namespace Logic::Kv
