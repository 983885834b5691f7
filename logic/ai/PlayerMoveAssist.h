// The AI's movement help of one tactical player: points it keeps per key
// (where a character was told to step aside, where it waits). Stored with
// the player; the AI fills and reads the entries.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CCombat;
class CPlayer;

class CPlayerMoveAssist {
public:
    struct SEntry {
        int32_t key;
        CMatVector3 point;
    };

    // Replaces the entry of the key, or adds one.
    void SetEntry(int32_t key, const CMatVector3& point);
    void Clear() { entries.clear(); }
    // Once per player tick; the AI steers through it.
    void Update(float dt, CPlayer& player, CCombat& combat);

    const std::vector<SEntry>& GetEntries() const { return entries; }

private:
    std::vector<SEntry> entries;
};

}  // namespace Logic::Kv
