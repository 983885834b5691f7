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

    // When a level is released or a new game starts: every control of the
    // level's players goes.
    void ReleaseLevelControls() {}
};

}  // namespace Logic::Kv
