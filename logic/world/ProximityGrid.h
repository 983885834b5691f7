// A two-dimensional bucket grid of (value, position) entries for radius
// queries: map objects of the world, players of a tactical combat, lights of
// a level. Grid x is world x, grid y is world z. Owners clear and refill the
// grid every step instead of moving single entries.
#pragma once

#include "base/BaseLock.h"
#include "math/MatVector.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CNavMesh;

namespace Logic::Kv {

class CProximityGrid {
public:
    // What callers pass as the excluded value when nothing is excluded.
    static constexpr int32_t kNoExclusion = 0x0FFFFFFF;
    static constexpr float kDefaultCellSize = 80.0f;

    CProximityGrid(const CMatVector2& min, const CMatVector2& max, float cellSize = kDefaultCellSize);
    // Covers the mesh's bounds in x and z.
    CProximityGrid(const CNavMesh& mesh, float cellSize);

    // Recomputes the cell table from the rectangle and clears.
    void Resize();
    void Clear();

    // False, storing nothing, for a position outside the rectangle.
    bool Insert(int32_t value, const CMatVector3& position);
    // Appends the values of the entries strictly nearer than the radius (3D
    // distance), except those equal to excluded; the list is not cleared.
    void QueryRadius(const CMatVector3& position, float radius, std::vector<int32_t>& values,
                     int32_t excluded) const;
    bool IsEmptyAround(int32_t excluded, const CMatVector3& position, float radius) const;

    const CMatVector2& GetMin() const { return min; }
    const CMatVector2& GetMax() const { return max; }
    int32_t GetColumns() const { return columns; }
    int32_t GetRows() const { return rows; }
    int32_t GetCellCount() const { return cellCount; }
    float GetCellSize() const { return cellSize; }
    int32_t GetEntryCount() const { return int32_t(entries.size()); }

private:
    struct SEntry {
        int32_t value;
        int32_t cell;
        CMatVector3 position;
    };

    // -1 for a position outside the rectangle; the upper edges clamp to the
    // last column and row.
    int32_t CellOf(const CMatVector3& position, int32_t& column, int32_t& row) const;
    // Whether an entry lies within the radius; appends the values of all of
    // them, or stops at the first when values is null.
    bool Gather(const CMatVector3& position, float radius, int32_t excluded, std::vector<int32_t>* values) const;
    // Sorts the entries inserted since the last query by cell, once.
    void Order() const;

    CMatVector2 min;
    CMatVector2 max;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t cellCount = 0;
    float cellSize = kDefaultCellSize;
    // Entries in insertion order, and the entries per cell.
    std::vector<SEntry> entries;
    std::vector<int32_t> cellCounts;
    // The first query after inserts sorts the entries by cell (stable, so
    // each cell keeps its insertion order): the cells of a row then hold one
    // run of entries, and a query costs the rows, cells and entries it
    // visits, whatever the number of entries elsewhere. Queries from several
    // threads share the sort under the lock.
    mutable std::vector<CMatVector3> orderedPositions;
    mutable std::vector<int32_t> orderedValues;
    mutable std::vector<int32_t> cellStarts;  // cellCount + 1 offsets into the ordered arrays
    mutable std::vector<int32_t> scratchStarts;
    mutable std::atomic<bool> isOrdered{true};
    mutable CBaseCriticalSection orderLock;
};

}  // namespace Logic::Kv
