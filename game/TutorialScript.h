// The tutorial's lessons, compiled in: one row per step with its conditions
// and door actions over the tutorial yard's names, the object tables the
// rows look their objects up in, the change the tutorial makes to the level
// when it is built (the repair lesson's worn rifle) and the start-up of its
// first update (known doors, the first mercenary on burst fire, the wounded
// patients).
#pragma once

#include "game/Tutorial.h"

#include <cstdint>
#include <vector>

namespace Game::Kv {

class CSystem;

namespace TutorialScript {

// Whom a mercenary condition asks about.
struct SWhom {
    int32_t selector;
    const char* name;
};

enum class EConditionKind : uint8_t {
    CAMERA,
    SELECT_PLAYER,
    MERC_IN_BOX,
    MERC_STANCE,
    MERC_DAMAGE_VEHICLE,
    MERC_STATUS,
    MERC_INVENTORY,
    PLAN_MODE,
    TARGET_CONTEXT,
    ITEM_IN_BOX,
    ITEM_STATUS,
    ITEMS_ALL_GONE,
};

// Which item a status condition watches.
enum class EItemSource : uint8_t { DOOR, FIRST_EXPLOSIVES_SPOT };

struct SConditionRow {
    EConditionKind kind = EConditionKind::CAMERA;
    int32_t mode = CTutorialCondition::MODE_WAIT_FOR;
    SWhom whom{CTutorialConditionMerc::NAMED, ""};
    // The area, damage target or character name the kind names.
    const char* name = "";
    // Test kind, stance, state or item type.
    int32_t value = 0;
    // Item id, or the door number of a door's status.
    int32_t item = 0;
    EItemSource source = EItemSource::DOOR;
    std::vector<const char*> names;
};

struct SStepRow {
    int32_t rewind;
    std::vector<SConditionRow> conditions;
    std::vector<CTutorialStep::SDoorAction> doors;
};

// The 58 steps in order.
const std::vector<SStepRow>& Steps();

// The doors, explosives spots, damage targets and areas of the level.
void BuildLookups(CTutorial& tutorial);
// Every step's conditions and actions from its row.
void BuildSteps(CTutorial& tutorial);
// Halves the condition of every stack of the repair rifle in the repair
// container.
void ApplyLevelChange(CTutorial& tutorial);
// What the first update prepares. Whatever the level lacks is skipped and
// logged.
void StartUp(CTutorial& tutorial, CSystem& game);

// The patients' hits: percent of their base maximum health, by body zone.
inline constexpr int32_t kFirstPatientZone = 1, kFirstPatientPercent = 20;
inline constexpr int32_t kSecondPatientZone = 2, kSecondPatientPercent = 40;
inline constexpr int32_t kPatientInjury = 0;
inline constexpr int32_t kBurstFire = 1;

}  // namespace TutorialScript
}  // namespace Game::Kv
