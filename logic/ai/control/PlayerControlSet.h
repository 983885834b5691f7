// The logic system's block of human-side player controls: one local control
// per human-side character of the running level, the tactical squads with
// their group moves, the shared commands, and the pause marking. It lives as
// long as the logic system; a released level or a new game empties it.
#pragma once

#include "logic/tactical/PlayerGroupMove.h"
#include "logic/tactical/SharedCommands.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Logic::Kv {

class CCombat;
class CPlayer;
class CPlayerControl;
class CPlayerControlLocal;
class CPlayerSquadManager;

class CPlayerControlSet {
public:
    // No controls, not paused, an empty squad manager with its group moves.
    CPlayerControlSet();
    ~CPlayerControlSet();
    CPlayerControlSet(const CPlayerControlSet&) = delete;
    CPlayerControlSet& operator=(const CPlayerControlSet&) = delete;

    // When a level is released or a new game starts: the squads, group moves
    // and shared commands are reset and every local control is deleted.
    void ReleaseLevelControls();
    // After the level's characters are placed: saved squads first, then new
    // squads for the others; every local control enters the shared commands.
    void FinishLevel();

    // A new local control of the player with the squad value, appended.
    CPlayerControlLocal* CreateLocalControl(CCombat& combat, CPlayer& player, int32_t squadValue);
    // Faction 0 gets a local control. The AI side's controls belong to the
    // army controller, which is not part of this block yet: null for them.
    CPlayerControl* CreateControl(CPlayer& player, int32_t faction, CCombat& combat);
    // A character that joins the human side: stopped, given a local control
    // with the squad id, placed in a squad and entered in the shared
    // commands.
    CPlayerControlLocal* MoveToHumanSide(CPlayer& player, CCombat& combat, int32_t squadIndex);

    // The human side's controls (then the AI side's, once it has any).
    void CollectAllControls(std::vector<CPlayerControl*>& out) const;
    CPlayerControlLocal* FindControlByCharacterId(int32_t id) const;
    CPlayerControlLocal* FindControlByCharacter(int32_t id) const { return FindControlByCharacterId(id); }
    // Takes the first control of the character out of the set, its squads,
    // its group move and the shared commands; the caller gets it.
    std::unique_ptr<CPlayerControlLocal> RemoveControlByCharacterId(int32_t id);

    // Every logic tick, also while paused: a pause request marks the local
    // controls paused and does nothing else; otherwise the shared commands,
    // the active characters' controls and the squads are updated.
    void Update(bool pauseRequest, float dt, CCombat& combat);

    const std::vector<CPlayerControlLocal*>& GetLocalControls() const { return localControls; }
    CPlayerSquadManager& GetSquadManager() const { return *squadManager; }
    CSharedCommands& GetSharedCommands() { return sharedCommands; }
    bool IsPaused() const { return paused; }

private:
    PlayerControlList LocalList() const;

    std::vector<CPlayerControlLocal*> localControls;  // owned
    std::unique_ptr<CPlayerSquadManager> squadManager;
    CSharedCommands sharedCommands;
    bool paused = false;
};

}  // namespace Logic::Kv
