// A ladder (type 10): an off-mesh link of the nav mesh between its bottom
// and top point, with the list of the characters on it, so that climbers
// going up and down do not run into each other.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CCombatItemLadder : public CCombatItem {
public:
    struct SClimber {
        int32_t id;
        float height;  // above the bottom
        bool goingUp;
    };
    // One may start up behind a first climber going up only above this.
    static constexpr float kUpSpacing = 12.0f;
    // One may start down behind a last climber going down only this far
    // below the top.
    static constexpr float kDownSpacing = 1.0f;

    // The off-mesh connection id is the first entry of the template's link
    // list; its higher end is the top.
    static CCombatItemLadder* Create(CCombat& combat, const CMatVector3& position, const Logic::CObject* itemTemplate);

    bool Update(float dt) override;
    void GetInteractionPoints(std::vector<SInteractionSegment>& segments) const override;

    // False when the character is unknown or would climb into another
    // climber; else the character joins the climbers and its crowd agent
    // goes onto the link.
    bool TryEnter(int32_t characterId, bool goingUp);
    void Leave(int32_t characterId);

    uint32_t GetConnectionId() const { return uint32_t(GetItemKind()); }
    const CMatVector3& GetTop() const { return top; }
    const CMatVector3& GetBottom() const { return bottom; }
    float GetBottomHeight() const { return bottomHeight; }
    float GetHeight() const { return height; }
    float GetHeading() const { return heading; }
    const std::vector<SClimber>& GetClimbers() const { return climbers; }
    // For tests and loading: a climber at a height.
    void SetClimberHeight(int32_t characterId, float value);

private:
    CCombatItemLadder(CCombat& combat, const CMatVector3& position, const Logic::CObject* itemTemplate);

    CMatVector3 top;
    CMatVector3 bottom;
    float bottomHeight = 0.0f;
    float height = 0.0f;
    float heading = 0.0f;
    std::vector<SClimber> climbers;
};

}  // namespace Logic::Kv
