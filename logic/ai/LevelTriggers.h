// The trigger areas of a level: areas of the level data, each optionally
// tied to a combat item, whose names go to the combat's fired-trigger list
// when they fire. Constructed by the combat and updated once per tick. So
// far the areas are only kept; when they fire is the AI's to decide.
#pragma once

#include <cstdint>
#include <vector>

namespace Logic {
class CObject;
}

namespace Logic::Kv {

class CCombat;

class CLevelTriggers {
public:
    struct SArea {
        const Logic::CObject* object;  // the level's, not owned
        int32_t itemId;                // -1 when no combat item is tied to it
    };

    void AddArea(const Logic::CObject& object, int32_t itemId) { areas.push_back({&object, itemId}); }
    void Update(CCombat& combat);

    const std::vector<SArea>& GetAreas() const { return areas; }

private:
    std::vector<SArea> areas;
};

}  // namespace Logic::Kv
