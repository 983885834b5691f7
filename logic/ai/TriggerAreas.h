// The trigger areas of a level and which of them are occupied now: by a
// living character of the human side, or, once the item tied to the area is
// gone, by a hostile the human side has just seen there. The combat rebuilds
// the set every tick; the quest conditions read it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Logic {
class CObject;
}

namespace Logic::Kv {

class CCombat;
class CPlayer;

struct STriggerArea {
    const Logic::CObject* area;  // the level's, not owned
    int32_t itemId;              // the tied combat item; -1 for none
};

struct STriggerAreas {
    void AddArea(const Logic::CObject& area, int32_t itemId) { areas.push_back({&area, itemId}); }
    bool IsOccupied(const std::string& name) const { return occupied.count(name) != 0; }

    std::vector<STriggerArea> areas;
    std::set<std::string> occupied;
    std::vector<CPlayer*> scratch;
};

// Once per tick, after the characters and vehicles: areas tied to a door in
// state 2, or to an explosives spot in a state other than 3 and 5, are left
// out.
void UpdateTriggerAreas(STriggerAreas& state, CCombat& combat);
bool IsTriggerAreaOccupied(STriggerAreas& state, const STriggerArea& area, CCombat& combat);

}  // namespace Logic::Kv
