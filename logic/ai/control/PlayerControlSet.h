// The human side's player controls and the AI army controller of a level.
// This form holds no controls yet: it offers what the logic system calls
// when a game starts or a level is released.
#pragma once

namespace Logic::Kv {

class CPlayerControlSet {
public:
    CPlayerControlSet() = default;
    CPlayerControlSet(const CPlayerControlSet&) = delete;
    CPlayerControlSet& operator=(const CPlayerControlSet&) = delete;

    // Drops the controls of the level's players.
    void ReleaseLevelControls() {}
    // Tells the AI army controller that the level is gone.
    void ReleaseArmyLevel() {}
};

}  // namespace Logic::Kv
