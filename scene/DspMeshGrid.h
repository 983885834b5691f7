// Regular grids of quads drawn without stored grid vertices: one shared
// stream holds each vertex's own index and the vertex program places it by
// column and row; one index buffer per grid shape is kept and shared.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "display/DspMesh.h"

class CDspSingleScalarVertices;
class CDspStdIndices;

class CDspMeshGrids {
public:
    struct SEntry {
        uint8_t columns;
        uint8_t rows;
        CDspStdIndices* indices;
    };

    CDspMeshGrids(uint32_t vertexCount, uint8_t rowStep);
    CDspMeshGrids(const CDspMeshGrids&) = delete;
    CDspMeshGrids& operator=(const CDspMeshGrids&) = delete;
    ~CDspMeshGrids();

    // Makes sure a buffer of at least b rows exists for a columns: rows are
    // rounded up to the row step. A shape of no cells, or one needing more
    // vertices than the shared stream holds, gets no buffer (logged once).
    void EnsureGrid(uint8_t columns, uint8_t rows);
    // The first buffer of the column count with at least that many rows.
    CDspStdIndices* FindGrid(uint8_t columns, uint8_t rows) const;

    CDspSingleScalarVertices* GetVertices() const { return vertices_; }
    uint32_t GetVertexDeclaration() const { return declaration_; }
    uint32_t GetVertexCount() const { return vertexCount_; }
    const std::vector<SEntry>* Entries(uint8_t columns) const;

private:
    uint32_t vertexCount_;
    uint8_t rowStep_;
    CDspSingleScalarVertices* vertices_ = nullptr;
    uint32_t declaration_ = 0;
    std::map<uint8_t, std::vector<SEntry>> grids_;
    bool refusalLogged_ = false;
};

// One grid of a columns by b rows of cells over the shared data.
class CDspMeshGrid : public CDspMesh {
public:
    CDspMeshGrid(CDspMeshGrids& grids, uint8_t columns, uint8_t rows, float cellSize);

    CDspVertices* GetVertices(uint32_t stream) const override;
    CDspIndices* GetIndices() const override;

    uint8_t Columns() const { return columns_; }
    uint8_t Rows() const { return rows_; }
    float CellSize() const { return cellSize_; }

private:
    CDspMeshGrids* grids_;
    uint8_t columns_;
    uint8_t rows_;
    float cellSize_;
};
