// The logic system's block of player controls: one local control per
// human-side character of the running level, the tactical squads with their
// group moves, the shared commands, the pause marking, and the army
// controller with the AI side's controls. It lives as long as the logic
// system; a released level or a new game empties it.
#pragma once

#include "logic/ai/control/AIArmyController.h"
#include "logic/tactical/PlayerGroupMove.h"
#include "logic/tactical/SharedCommands.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

class CCombat;
class CPlayer;
class CPlayerControl;
class CPlayerControlLocal;
class CPlayerSquadManager;

class CPlayerControlSet {
public:
    // No controls, not paused, an empty squad manager with its group moves;
    // the army controller draws from the generator (which must outlive the
    // set) and reads its templates under the data folder.
    CPlayerControlSet(CBaseRandom& random, const std::string& dataFolder);
    ~CPlayerControlSet();
    CPlayerControlSet(const CPlayerControlSet&) = delete;
    CPlayerControlSet& operator=(const CPlayerControlSet&) = delete;

    // When a level is released or a new game starts: the squads, group moves
    // and shared commands are reset, every local control is deleted and the
    // army controller is cleared.
    void ReleaseLevelControls();
    // After the level's characters are placed: saved squads first, then new
    // squads for the others; every local control enters the shared commands.
    void FinishLevel();

    // A new local control of the player with the squad value, appended.
    CPlayerControlLocal* CreateLocalControl(CCombat& combat, CPlayer& player, int32_t squadValue);
    // Faction 0 gets a local control with the assignment's second value as
    // squad id; every other character an AI control with its brain.
    CPlayerControl* AddControl(CPlayer& player, CCombat& combat, const SBrainBehaviour& assignment,
                               const SBrainBehaviourTarget& target);
    // A character that joins the human side: its action interrupted, its
    // old control removed, a new local control with the squad id placed in
    // a squad and entered in the shared commands.
    CPlayerControlLocal* AddLocalControl(CPlayer& player, CCombat& combat, int32_t squadId);
    // Destroys the character's control, local first, then AI; nothing for a
    // character without one.
    void RemoveControl(int32_t characterId);
    // The local control of the character, else its AI control, else null.
    CPlayerControl* FindAnyControl(int32_t characterId) const;
    // Empties the list, then the local controls in list order and the AI
    // controls in ascending character id.
    void CollectControls(std::vector<CPlayerControl*>& out) const;

    CPlayerControlLocal* FindControlByCharacterId(int32_t id) const;
    CPlayerControlLocal* FindControlByCharacter(int32_t id) const { return FindControlByCharacterId(id); }
    // Takes the first local control of the character out of the set, its
    // squads, its group move and the shared commands; the caller gets it.
    std::unique_ptr<CPlayerControlLocal> RemoveControlByCharacterId(int32_t id);

    // Every logic tick, also while paused: controls marked withdrawn go
    // with their players first; a pause request then marks the local
    // controls paused and does nothing else; otherwise the shared commands,
    // the active characters' controls, the squads and the army controller
    // are updated.
    void Update(bool pauseRequest, float dt, CCombat& combat);

    const std::vector<CPlayerControlLocal*>& GetLocalControls() const { return localControls; }
    CPlayerSquadManager& GetSquadManager() const { return *squadManager; }
    CSharedCommands& GetSharedCommands() { return sharedCommands; }
    bool IsPaused() const { return paused; }
    CAIArmyController& GetArmy() { return army; }
    const CAIArmyController& GetArmy() const { return army; }

private:
    PlayerControlList LocalList() const;
    // The local side's part of the tick; false while paused.
    bool UpdateLocal(bool pauseRequest, float dt, CCombat& combat);

    std::vector<CPlayerControlLocal*> localControls;  // owned
    std::unique_ptr<CPlayerSquadManager> squadManager;
    CSharedCommands sharedCommands;
    bool paused = false;
    CAIArmyController army;
};

}  // namespace Logic::Kv
