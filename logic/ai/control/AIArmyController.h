// The AI side of a tactical level: one AI control per computer-controlled
// character, kept by character id. It sets up each character's brain from
// its assignment (role, guard path, post), updates the controls once per
// unpaused tick, keeps a grid of their positions, turns attackers into
// defenders once their target is taken, and hands help requests to the
// allies best placed to answer. It lives in the logic system's control set;
// the level set-up registers it with the combat, whose notifications it
// leaves alone.
#pragma once

#include "logic/ai/AIVocabulary.h"
#include "logic/ai/BrainRecords.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/tactical/CombatListener.h"
#include "logic/tactical/PlayerActionInteract.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

class CBrain;
class CBrainInfo;
class CCombat;
class CLevelSide;
class CPlayer;
class CPlayerControlAI;
class CProximityGrid;
class CSharedCommands;
struct SLevelRouteNetwork;

class CAIArmyController : public CCombatListener, public IAllyKnowledgeSource, public IHelpRequestReceiver {
public:
    using ControlMap = std::map<int32_t, std::unique_ptr<CPlayerControlAI>>;
    // Makes the brain of a role; the default makes the brain kinds'.
    using BrainFactory = std::function<std::unique_ptr<CBrain>(int32_t role, const CBrainInfo& info)>;

    static constexpr float GRID_CELL_SIZE = 10.0f;
    static constexpr float HELP_CALL_COOLDOWN = 3.5f;
    // A building defender whose post lies farther than this from its guard
    // point runs as an area defender.
    static constexpr float POST_REACH = 150.0f;

    // Reads the AI templates under the data folder. The generator must
    // outlive the controller.
    CAIArmyController(CBaseRandom& random, const std::string& dataFolder);
    ~CAIArmyController() override;
    CAIArmyController(const CAIArmyController&) = delete;
    CAIArmyController& operator=(const CAIArmyController&) = delete;

    // A new position grid over the extent of the combat's grids; the map is
    // emptied (Clear freed the controls of the level before).
    void BeginLevel(const CCombat& combat);
    // Destroys every control with its brain and knowledge, drops the grid
    // and forgets the guard paths and the level side.
    void Clear();

    // A new control for the player with its brain set up, in queue mode,
    // stored under the character id; a control already stored there is
    // destroyed first.
    CPlayerControlAI* AddControl(CPlayer& player, CCombat& combat, const SBrainBehaviour& assignment,
                                 const SBrainBehaviourTarget& target);
    // Frees the posts the control's brain held, reserves one for the role,
    // and gives the control a new brain. A role outside 0-7 gets none: the
    // control keeps the brain it had unless that brain held a post, which
    // goes with it.
    void SetupBrain(const SBrainBehaviour& assignment, CPlayerControlAI& control,
                    const SBrainBehaviourTarget& target);
    CPlayerControlAI* FindControl(int32_t characterId);
    const CPlayerControlAI* FindControl(int32_t characterId) const;
    // Takes the control out of the map, every post its character holds in
    // the guard paths freed; the caller gets it.
    std::unique_ptr<CPlayerControlAI> RemoveControl(int32_t characterId);
    // The characters with an AI control and a brain wait 3.5 s before they
    // call for help themselves.
    void SetHelpCooldown(const std::vector<CPlayer*>& players);
    // Calls the candidates with the lowest help scores below the request
    // kind's threshold: 3 to 5 of them for kind 0, all for the others.
    void DistributeHelpRequest(const SBrainHelpRequest& request) override;
    // The grid, every control in ascending id, whether anyone hostile to
    // the militia is left, and the review of the attackers.
    void Update(float dt, CCombat& combat);

    CKnowledgeAI* FindAllyKnowledge(int32_t characterId) override;

    void OnCombatItemActivated(CCombatItem&) override {}
    void OnCombatItemRemoved(CCombatItem&) override {}
    void OnCombatItemEffects(CCombatItem&) override {}
    void OnCombatItemStateChanged(CCombatItem&, int32_t, int32_t) override {}
    void OnDestructibleStateChanged(CCombatItem&, int32_t, int32_t) override {}
    void OnCombatItemCreated(CCombatItem&) override {}
    void OnShot(CPlayer*, CPlayer*, const SShotData&) override {}
    void OnPlayerRemoved(int32_t) override {}
    void OnCombatStarted() override {}
    void OnCombatEnded() override {}

    void SetGuardPaths(SLevelRouteNetwork* paths) { guardPaths = paths; }
    SLevelRouteNetwork* GetGuardPaths() const { return guardPaths; }
    void SetSharedCommandGroups(const CSharedCommands* groups) { sharedGroups = groups; }
    const CSharedCommands* GetSharedCommandGroups() const { return sharedGroups; }
    void SetLevelSide(CLevelSide* side) { levelSide = side; }
    CLevelSide* GetLevelSide() const { return levelSide; }
    void SetBrainFactory(BrainFactory factory) { brainFactory = std::move(factory); }

    bool AreEnemiesPresent() const { return enemiesPresent; }
    const std::vector<SAITemplate>& GetTemplates() const { return *templates; }
    const ControlMap& GetControls() const { return controls; }
    CProximityGrid* GetProximityGrid() const { return grid.get(); }
    CBaseRandom& GetRandom() const { return *random; }

private:
    void ReviewAttackers();

    std::unique_ptr<std::vector<SAITemplate>> templates;
    ControlMap controls;
    std::unique_ptr<CProximityGrid> grid;
    CBaseRandom* random;
    SLevelRouteNetwork* guardPaths = nullptr;
    const CSharedCommands* sharedGroups = nullptr;
    bool enemiesPresent = true;
    CLevelSide* levelSide = nullptr;
    BrainFactory brainFactory;
};

}  // namespace Logic::Kv
