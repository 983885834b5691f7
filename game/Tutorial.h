// The tutorial: a fixed run of steps that watch the player in the tutorial
// level and move on when a step's conditions are met, going back over the
// steps flagged to rewind when one fails. The game system makes it when a
// tutorial level starts, updates it once a frame after the rules and marks
// the places the current step names; the interface reads the current and
// failed step, the state and whether it is finished.
#pragma once

#include "base/BaseSmallObject.h"
#include "game/TutorialConditions.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Logic {
class CObject;
}

namespace Logic::Kv {
class CCombatItemDoor;
class CSystemLevelInstance;
class CVehicle;
}  // namespace Logic::Kv

namespace Game::Kv {

class CSystem;

class CTutorialStep : public CBaseSmallObject<> {
public:
    enum EDoorAction : int32_t { DOOR_OPEN = 0, DOOR_CLOSE = 1 };
    struct SDoorAction {
        int32_t kind;
        int32_t doorId;
    };
    // Sound event rows by door material (standard, metal, jail sliding).
    static constexpr std::array<int32_t, 3> kOpenSoundRows = {3, 2, 0};
    static constexpr std::array<int32_t, 3> kCloseSoundRows = {7, 6, 1};

    CTutorialStep() = default;
    virtual ~CTutorialStep();
    CTutorialStep(const CTutorialStep&) = delete;
    CTutorialStep& operator=(const CTutorialStep&) = delete;

    // Takes the condition over.
    void AddCondition(CTutorialCondition* condition) { conditions.push_back(condition); }
    void AddAction(int32_t kind, int32_t doorId) { actions.push_back(SDoorAction{kind, doorId}); }

    // Every condition's Begin, then the door actions with their sounds.
    void Begin(CTutorial& tutorial, CSystem& game);
    // 0 when a condition failed, else 1 while one waits, else 2.
    int32_t Update(float dt, CSystem& game);
    void CollectMarkers(std::vector<CMatVector3>& points) const;

    int32_t rewind = 0;
    std::vector<CTutorialCondition*> conditions;
    std::vector<SDoorAction> actions;
};

// The script's object tables over the tutorial level. Items and vehicles are
// kept by id and found again when used, since they may leave the combat.
struct STutorialLookup {
    // Door combat-item ids by the door's number.
    std::map<int32_t, int32_t> doors;
    // Combat-item ids of the explosives spots, in the combat's order.
    std::vector<int32_t> explosivesSpots;
    // Vehicle ids by the name of their level object.
    std::map<std::string, int32_t> damageTargets;

    // -1 when there is none.
    int32_t FindDoorItem(int32_t doorNumber) const;
    int32_t FindDamageTarget(const std::string& name) const;
};

class CTutorial {
public:
    static constexpr int32_t kStepCount = 58;
    static constexpr float kStepPause = 1.0f;
    enum EState : int32_t { STATE_FAILED = 0, STATE_RUNNING = 1, STATE_DONE = 2 };

    // Builds the steps and tables over the level. A fresh level also gets
    // the script's change now and its start-up at the first update; a level
    // loaded from a savegame had both already, and doing them again would
    // wear the repair rifle and wound the patients once more per load.
    explicit CTutorial(Logic::Kv::CSystemLevelInstance& levelInstance, bool freshLevel = true);
    ~CTutorial();
    CTutorial(const CTutorial&) = delete;
    CTutorial& operator=(const CTutorial&) = delete;

    // Once a tactical frame, after the rules.
    void Update(float dt, CSystem& game);

    CTutorialStep& GetStep(int32_t index) { return *steps[size_t(index)]; }
    const CTutorialStep& GetStep(int32_t index) const { return *steps[size_t(index)]; }
    CTutorialStep& GetCurrentStep() { return GetStep(currentStep); }

    // Null when the level has none of the name.
    const Logic::CObject* FindArea(const std::string& name) const;
    // The door of a number, the vehicle of a damage target's name; null when
    // missing.
    Logic::Kv::CCombatItemDoor* FindDoor(int32_t doorNumber) const;
    Logic::Kv::CVehicle* FindDamageTarget(const std::string& name) const;

    Logic::Kv::CSystemLevelInstance* levelInstance;
    bool firstUpdate = true;
    bool freshLevel = true;
    bool stepBegun = false;
    int32_t currentStep = 0;
    int32_t failedStep = 0;
    int32_t state = STATE_RUNNING;
    float pauseTimer = kStepPause;
    bool finished = false;
    std::array<std::unique_ptr<CTutorialStep>, kStepCount> steps;
    STutorialLookup lookup;
    std::map<std::string, const Logic::CObject*> areas;

private:
    void BeginCurrentStep(CSystem& game);
};

}  // namespace Game::Kv
