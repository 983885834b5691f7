// What each tutorial step watches: a condition answers 0 (failed), 1 (not
// yet) or 2 (met) from the camera, the mouse control, the plan mode and the
// rules' characters, items and vehicles. A condition whose character, area,
// door, item or damage target the level lacks answers 1, so its step waits
// instead of reading what is not there; the first such answer is logged.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Logic {
class CObject;
}

namespace Logic::Kv {
class CCombat;
class CPlayer;
}  // namespace Logic::Kv

namespace Game::Kv {

class CSystem;
class CTutorial;

class CTutorialCondition : public CBaseSmallObject<> {
public:
    // How the test's answer counts.
    enum EMode : int32_t { MODE_MUST_HOLD = 0, MODE_WAIT_FOR = 1 };
    enum EAnswer : int32_t { FAILED = 0, NOT_YET = 1, MET = 2 };

    explicit CTutorialCondition(int32_t mode) : mode(mode) {}
    virtual ~CTutorialCondition() = default;
    CTutorialCondition(const CTutorialCondition&) = delete;
    CTutorialCondition& operator=(const CTutorialCondition&) = delete;

    virtual void Begin(CSystem& game);
    virtual void AddMarkers(std::vector<CMatVector3>& points) const;
    // Must hold: met or failed; wait for: the test's answer; any other mode
    // keeps the step waiting.
    virtual int32_t Evaluate(CSystem& game);
    virtual int32_t Test(CSystem& game) = 0;

    float elapsed = 0.0f;
    int32_t mode;

protected:
    // Logs once per condition that something it looks for is not there.
    void ReportMissing(const std::string& what) const;

private:
    mutable bool reported = false;
};

// Camera lessons: the strategy camera's tutorial counters and followed name.
class CTutorialConditionCamera final : public CTutorialCondition {
public:
    enum EKind : int32_t { PAN = 0, TURN = 1, ZOOM = 2, RESET = 3, FOLLOW = 4 };
    static constexpr float kPanSeconds = 2.5f;
    static constexpr float kTurnSeconds = 2.5f;
    static constexpr float kZoomSeconds = 1.2f;

    CTutorialConditionCamera(int32_t mode, int32_t kind, std::string text = {})
        : CTutorialCondition(mode), kind(kind), text(std::move(text))
    {
    }
    void Begin(CSystem& game) override;
    int32_t Test(CSystem& game) override;

    int32_t kind;
    std::string text;
};

// The mouse control's selection holds exactly the named characters; others
// selected with them are let pass only for the first seconds.
class CTutorialConditionSelectPlayer final : public CTutorialCondition {
public:
    static constexpr float kGraceSeconds = 2.0f;

    CTutorialConditionSelectPlayer(int32_t mode, std::vector<std::string> names)
        : CTutorialCondition(mode), names(std::move(names))
    {
    }
    void Begin(CSystem& game) override;
    int32_t Test(CSystem& game) override;

    std::vector<std::string> names;
};

// A test of the named character, of any or of all alive mercenaries.
class CTutorialConditionMerc : public CTutorialCondition {
public:
    enum ESelector : int32_t { NAMED = 0, ANY = 1, ALL = 2 };

    CTutorialConditionMerc(Logic::Kv::CCombat& combat, int32_t mode, int32_t selector, std::string name)
        : CTutorialCondition(mode), combat(&combat), selector(selector), name(std::move(name))
    {
    }
    int32_t Test(CSystem& game) override;
    virtual bool TestCharacter(Logic::Kv::CPlayer& player, CSystem& game) = 0;

    Logic::Kv::CCombat* combat;
    int32_t selector;
    std::string name;
};

class CTutorialConditionMercInBox final : public CTutorialConditionMerc {
public:
    CTutorialConditionMercInBox(Logic::Kv::CCombat& combat, int32_t mode, int32_t selector, std::string name,
                                const Logic::CObject* area, std::string areaName)
        : CTutorialConditionMerc(combat, mode, selector, std::move(name)), area(area), areaName(std::move(areaName))
    {
    }
    int32_t Test(CSystem& game) override;
    bool TestCharacter(Logic::Kv::CPlayer& player, CSystem& game) override;
    void AddMarkers(std::vector<CMatVector3>& points) const override;

    const Logic::CObject* area;
    std::string areaName;
};

class CTutorialConditionMercStance final : public CTutorialConditionMerc {
public:
    CTutorialConditionMercStance(Logic::Kv::CCombat& combat, int32_t mode, int32_t selector, std::string name,
                                 int32_t stance)
        : CTutorialConditionMerc(combat, mode, selector, std::move(name)), stance(stance)
    {
    }
    bool TestCharacter(Logic::Kv::CPlayer& player, CSystem& game) override;

    int32_t stance;
};

// The damage target's attackers since the last test include the character;
// every test empties the target's list.
class CTutorialConditionMercDamageVehicle final : public CTutorialConditionMerc {
public:
    // The vehicle id is -1 when the level has no such target.
    CTutorialConditionMercDamageVehicle(Logic::Kv::CCombat& combat, std::string name, int32_t vehicleId,
                                        std::string targetName)
        : CTutorialConditionMerc(combat, MODE_WAIT_FOR, NAMED, std::move(name)), vehicleId(vehicleId),
          targetName(std::move(targetName))
    {
    }
    int32_t Test(CSystem& game) override;
    bool TestCharacter(Logic::Kv::CPlayer& player, CSystem& game) override;
    void AddMarkers(std::vector<CMatVector3>& points) const override;

    int32_t vehicleId;
    std::string targetName;

private:
    std::vector<int32_t> attackers;
};

class CTutorialConditionMercStatus final : public CTutorialConditionMerc {
public:
    enum EKind : int32_t { MAGAZINE_FULL = 0, FIRE_SINGLE = 1, FIRE_BURST = 2, NOT_WOUNDED = 3 };
    static constexpr float kFullMagazine = 0.999f;

    CTutorialConditionMercStatus(Logic::Kv::CCombat& combat, int32_t mode, int32_t selector, std::string name,
                                 int32_t kind)
        : CTutorialConditionMerc(combat, mode, selector, std::move(name)), kind(kind)
    {
    }
    bool TestCharacter(Logic::Kv::CPlayer& player, CSystem& game) override;

    int32_t kind;
};

class CTutorialConditionMercInventory final : public CTutorialConditionMerc {
public:
    enum EKind : int32_t { EQUIPPED = 0, CARRIED = 1, FULL_CONDITION = 2 };
    static constexpr int32_t kClothingMaximum = 100;

    CTutorialConditionMercInventory(Logic::Kv::CCombat& combat, int32_t mode, int32_t selector, std::string name,
                                    int32_t kind, int16_t itemId)
        : CTutorialConditionMerc(combat, mode, selector, std::move(name)), kind(kind), itemId(itemId)
    {
    }
    bool TestCharacter(Logic::Kv::CPlayer& player, CSystem& game) override;

    int32_t kind;
    int16_t itemId;
};

// Plan mode and the plans made in it.
class CTutorialConditionPlanMode final : public CTutorialCondition {
public:
    enum EKind : int32_t { PLAN_ON = 0, PLAN_OF_SECOND = 1, PLAN_OF_FIRST = 2, JOINT_ATTACK = 3, PLAN_OFF = 4 };
    // How near the plan's goto must lie to the stand (ground plane) and its
    // attack to the target.
    static constexpr float kGotoReach = 10.0f;
    static constexpr float kAttackReach = 1.0f;

    CTutorialConditionPlanMode(int32_t mode, CTutorial& tutorial, int32_t kind)
        : CTutorialCondition(mode), tutorial(&tutorial), kind(kind)
    {
    }
    int32_t Test(CSystem& game) override;
    void AddMarkers(std::vector<CMatVector3>& points) const override;

    CTutorial* tutorial;
    int32_t kind;

private:
    // The stand and target of a plan kind; false for the other kinds.
    bool PlanPlaces(const char*& mercenary, const char*& area, const char*& target) const;
    int32_t TestPlan(CSystem& game) const;
    int32_t TestJointAttack(CSystem& game) const;
};

// The focused character aims a context of the kind.
class CTutorialConditionTargetContext final : public CTutorialCondition {
public:
    CTutorialConditionTargetContext(int32_t mode, int32_t kind, std::string name)
        : CTutorialCondition(mode), kind(kind), name(std::move(name))
    {
    }
    int32_t Test(CSystem& game) override;

    int32_t kind;
    std::string name;
};

class CTutorialConditionCombatItem : public CTutorialCondition {
public:
    CTutorialConditionCombatItem(Logic::Kv::CCombat& combat, int32_t mode)
        : CTutorialCondition(mode), combat(&combat)
    {
    }

    Logic::Kv::CCombat* combat;
};

// A combat item of the type (a grenade) lies inside the area.
class CTutorialConditionCombatItemInBox final : public CTutorialConditionCombatItem {
public:
    CTutorialConditionCombatItemInBox(Logic::Kv::CCombat& combat, int32_t mode, int32_t type,
                                      const Logic::CObject* area, std::string areaName)
        : CTutorialConditionCombatItem(combat, mode), type(type), area(area), areaName(std::move(areaName))
    {
    }
    int32_t Test(CSystem& game) override;
    void AddMarkers(std::vector<CMatVector3>& points) const override;

    int32_t type;
    const Logic::CObject* area;
    std::string areaName;
};

// The item is in the state. The item is found again by its combat id at
// every test, since items leave the combat.
class CTutorialConditionCombatItemStatus final : public CTutorialConditionCombatItem {
public:
    // combatItemId is -1 when the level has no such item.
    CTutorialConditionCombatItemStatus(Logic::Kv::CCombat& combat, int32_t mode, int32_t itemId, int32_t combatItemId,
                                       int32_t state)
        : CTutorialConditionCombatItem(combat, mode), itemId(itemId), combatItemId(combatItemId), state(state)
    {
    }
    int32_t Test(CSystem& game) override;
    void AddMarkers(std::vector<CMatVector3>& points) const override;

    int32_t itemId;
    int32_t combatItemId;
    int32_t state;
};

// No combat item of the type is left.
class CTutorialConditionCombatItemAllGone final : public CTutorialConditionCombatItem {
public:
    CTutorialConditionCombatItemAllGone(Logic::Kv::CCombat& combat, int32_t mode, int32_t type, CTutorial& tutorial)
        : CTutorialConditionCombatItem(combat, mode), type(type), tutorial(&tutorial)
    {
    }
    int32_t Test(CSystem& game) override;
    void AddMarkers(std::vector<CMatVector3>& points) const override;

    int32_t type;
    CTutorial* tutorial;
};

// The point an area's marker stands at: its position moved by its x and z
// half extents, the centre of an unturned box.
CMatVector3 TutorialAreaPoint(const Logic::CObject& area);

}  // namespace Game::Kv
