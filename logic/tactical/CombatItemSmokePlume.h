// The invisible source a smoke or gas grenade leaves (type 4). When it is
// made it works out, once, which cells of a 7 x 7 x 7 lattice around it the
// smoke reaches without passing through walls (at most three lattice steps
// away), then releases one emission per reached cell, ring after ring, one
// ring per second. Removed after 10.0 s; its emissions live on.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

// One lattice cell: its offset from the centre cell, the length of the
// spread's path to it in cell steps (below 0: not reached, or already
// released) and the ring (steps) it was reached in.
struct SSmokePlumeCell {
    int32_t x = 100;
    int32_t y = 100;
    int32_t z = 100;
    float distance = -1.0f;
    int32_t ring = -1;
};

class CCombatItemSmokePlume : public CCombatItem {
public:
    static constexpr int32_t kReach = 3;  // cells each way
    static constexpr int32_t kSide = 2 * kReach + 1;
    static constexpr int32_t kCellCount = kSide * kSide * kSide;
    static constexpr float kSpreadDistance = 24.0f;
    static constexpr float kCellSize = 8.0f;
    static constexpr float kRingInterval = 1.0f;
    // Below this the first ring (the centre) goes out at the first update
    // that takes time.
    static constexpr float kInitialRingTimer = 0.0f;
    static constexpr uint32_t kSpreadGroupMask = 513;

    static CCombatItemSmokePlume* Create(CCombat& combat, int32_t smokeKind, int32_t value, int32_t owner,
                                         const CMatVector3& position);

    bool Update(float dt) override;

    // The index of the cell at the offsets (each in -3..3).
    static int32_t CellIndex(int32_t x, int32_t y, int32_t z)
    {
        return (x + kReach) * kSide * kSide + (y + kReach) * kSide + (z + kReach);
    }
    const SSmokePlumeCell& GetCell(int32_t x, int32_t y, int32_t z) const { return cells[size_t(CellIndex(x, y, z))]; }
    // Where the cell's emission goes.
    CMatVector3 GetCellCentre(const SSmokePlumeCell& cell) const;
    int32_t GetSmokeKind() const { return smokeKind; }
    const CMatVector3& GetOrigin() const { return origin; }
    int32_t GetRingCounter() const { return ringCounter; }
    float GetRingTimer() const { return ringTimer; }

private:
    CCombatItemSmokePlume(CCombat& combat, int32_t smokeKind, int32_t value, int32_t owner,
                          const CMatVector3& position);
    void Spread();
    void ReleaseRing();

    int32_t smokeKind;
    CMatVector3 origin;
    float ringTimer = kInitialRingTimer;
    int32_t ringCounter = 0;
    SSmokePlumeCell cells[kCellCount];
    std::vector<int32_t> frontier;  // cell indices
};

}  // namespace Logic::Kv
