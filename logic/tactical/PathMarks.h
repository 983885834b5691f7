// The marks of a move preview: one every 7 units along a path, each on the
// floor with the heading of travel there, for the interface to draw.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CNavMesh;
class CNavPath;

namespace Logic::Kv {

class CPathMarks {
public:
    static constexpr float SPACING = 7.0f;
    static constexpr size_t RESERVED = 1000;

    struct SEntry {
        CMatVector3 point;
        float heading = 0.0f;
        int32_t index = 0;
        uint32_t flags = 0;  // of the path point the mark's segment starts at
    };

    CPathMarks();

    // The start of the path (zero for an empty path) on the floor as mark
    // 1, then marks 2, 3, ... at each multiple of the spacing below the
    // path's length; a mark on a climb stays where the climb puts it, the
    // others are moved onto the mesh and the floor.
    void Build(const CNavPath& path, CNavMesh& mesh);

    const std::vector<SEntry>& GetEntries() const { return entries; }
    // The path's length in spacings, rounded up.
    int32_t GetCount() const { return count; }

private:
    std::vector<SEntry> entries;
    int32_t count = 0;
};

}  // namespace Logic::Kv
