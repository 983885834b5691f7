#include "logic/world/ProximityGrid.h"

#include "navigation/NavMesh.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

// Cells along one side; 0 for an empty, inverted or unmeasurable extent, and
// capped so that a wild rectangle cannot ask for an unbounded table.
int32_t CellsAlong(float extent, float cellSize)
{
    constexpr double kMaxCellsAlong = 16384.0;
    if (!(cellSize > 0.0f) || !(extent >= 0.0f))
        return 0;
    const double cells = std::ceil(double(extent) / double(cellSize));
    if (!(cells <= kMaxCellsAlong))
        return 0;
    return int32_t(cells);
}

}  // namespace

CProximityGrid::CProximityGrid(const CMatVector2& min, const CMatVector2& max, float cellSize)
    : min(min), max(max), cellSize(cellSize)
{
    Resize();
}

CProximityGrid::CProximityGrid(const CNavMesh& mesh, float cellSize)
    : CProximityGrid(mesh.GetMinXZ(), mesh.GetMaxXZ(), cellSize)
{
}

void CProximityGrid::Resize()
{
    columns = CellsAlong(max.x - min.x, cellSize);
    rows = CellsAlong(max.y - min.y, cellSize);
    if (columns == 0 || rows == 0)
        columns = rows = 0;
    cellCount = columns * rows;
    cellCounts.assign(size_t(cellCount), 0);
    cellStarts.assign(size_t(cellCount) + 1, 0);
    Clear();
}

void CProximityGrid::Clear()
{
    // The entries' storage is kept for the next fill.
    std::fill(cellCounts.begin(), cellCounts.end(), 0);
    entries.clear();
    isOrdered.store(false, std::memory_order_relaxed);
}

int32_t CProximityGrid::CellOf(const CMatVector3& position, int32_t& column, int32_t& row) const
{
    if (cellCount == 0)
        return -1;
    if (!(position.x >= min.x && position.x <= max.x && position.z >= min.y && position.z <= max.y))
        return -1;
    column = int32_t(std::floor((position.x - min.x) / cellSize));
    row = int32_t(std::floor((position.z - min.y) / cellSize));
    if (column >= columns)
        column = columns - 1;
    if (row >= rows)
        row = rows - 1;
    return row * columns + column;
}

bool CProximityGrid::Insert(int32_t value, const CMatVector3& position)
{
    int32_t column = 0;
    int32_t row = 0;
    const int32_t cell = CellOf(position, column, row);
    if (cell < 0)
        return false;
    // Entry indices are 32-bit like the values they sit beside.
    if (entries.size() >= size_t(0x7FFFFFFF))
        return false;
    entries.push_back(SEntry{value, cell, position});
    ++cellCounts[size_t(cell)];
    isOrdered.store(false, std::memory_order_relaxed);
    return true;
}

void CProximityGrid::Order() const
{
    if (isOrdered.load(std::memory_order_acquire))
        return;
    CBaseLockGuard guard(orderLock);
    if (isOrdered.load(std::memory_order_relaxed))
        return;
    int32_t start = 0;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        cellStarts[size_t(cell)] = start;
        start += cellCounts[size_t(cell)];
    }
    cellStarts[size_t(cellCount)] = start;
    orderedPositions.resize(entries.size());
    orderedValues.resize(entries.size());
    // Each cell's next free place, counted up from its start.
    std::vector<int32_t>& next = scratchStarts;
    next.assign(cellStarts.begin(), cellStarts.end());
    for (const SEntry& entry : entries) {
        const size_t place = size_t(next[size_t(entry.cell)]++);
        orderedPositions[place] = entry.position;
        orderedValues[place] = entry.value;
    }
    isOrdered.store(true, std::memory_order_release);
}

bool CProximityGrid::Gather(const CMatVector3& position, float radius, int32_t excluded,
                            std::vector<int32_t>* values) const
{
    int32_t column = 0;
    int32_t row = 0;
    if (CellOf(position, column, row) < 0 || !(radius > 0.0f))
        return false;
    const double reach = std::ceil(double(radius) / double(cellSize));
    const int32_t r = reach < double(columns + rows) ? int32_t(reach) : columns + rows;
    const int32_t firstRow = row - r < 0 ? 0 : row - r;
    const int32_t lastRow = row + r >= rows ? rows - 1 : row + r;
    const int32_t firstColumn = column - r < 0 ? 0 : column - r;
    const int32_t lastColumn = column + r >= columns ? columns - 1 : column + r;
    Order();
    bool found = false;
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        // The row's cells from the first column to the last hold one run.
        const int32_t rowStart = y * columns;
        const size_t begin = size_t(cellStarts[size_t(rowStart + firstColumn)]);
        const size_t end = size_t(cellStarts[size_t(rowStart + lastColumn + 1)]);
        if (values == nullptr) {
            for (size_t index = begin; index < end; ++index) {
                if (orderedPositions[index].Distance(position) < radius && orderedValues[index] != excluded)
                    return true;
            }
            continue;
        }
        // Without a branch per entry: each value is written, and kept when
        // it is found, so the misses of a run overlap.
        const size_t base = values->size();
        values->resize(base + (end - begin));
        int32_t* out = values->data() + base;
        size_t kept = 0;
        for (size_t index = begin; index < end; ++index) {
            const int32_t value = orderedValues[index];
            out[kept] = value;
            kept += size_t((orderedPositions[index].Distance(position) < radius) & (value != excluded));
        }
        values->resize(base + kept);
        found = found || kept != 0;
    }
    return found;
}

void CProximityGrid::QueryRadius(const CMatVector3& position, float radius, std::vector<int32_t>& values,
                                 int32_t excluded) const
{
    Gather(position, radius, excluded, &values);
}

bool CProximityGrid::IsEmptyAround(int32_t excluded, const CMatVector3& position, float radius) const
{
    return !Gather(position, radius, excluded, nullptr);
}

}  // namespace Logic::Kv
