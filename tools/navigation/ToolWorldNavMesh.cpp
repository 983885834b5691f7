/*
 * Bakes one flat floor with marked areas into a tile, wraps it in the navigation-data container
 * and can write that to disk. An empty result stands for failure all the way up.
 */
#include "tools/navigation/ToolWorldNavMesh.h"

#include "tools/ToolPakWriter.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

std::vector<uint8_t> ToolWorldNavMeshData(float extent, float cellSize, float maxEdgeLength,
                                          const std::vector<std::pair<CMatVector2, CMatVector2>>& roads)
{
    // Coarse cells: the map is large and flat.
    SToolNavBuildSettings settings;
    settings.cellSize = cellSize;
    settings.cellHeight = 1.0f;
    settings.agentHeight = 4.0f;
    // With the default cell of 4 the map is 160 cells a side.
    settings.agentRadius = cellSize;
    settings.agentClimb = 2.0f;
    settings.maxEdgeLength = maxEdgeLength;
    CToolNavMeshBuilder builder(settings);
    builder.AddFloor(0.0f, 0.0f, extent, extent, 0.0f);
    // Marks reach from -1 to 1 in height so that the ground at 0 lies inside them.
    builder.MarkArea(CMatVector3(300.0f, -1.0f, 0.0f), CMatVector3(340.0f, 1.0f, extent), 2, 1);
    builder.MarkArea(CMatVector3(480.0f, -1.0f, 0.0f), CMatVector3(640.0f, 1.0f, 160.0f), 6, 1);
    builder.MarkArea(CMatVector3(440.0f, -1.0f, 120.0f), CMatVector3(480.0f, 1.0f, 160.0f), 3, 1);
    // Roads come last so that they win over the swamp and desert; the three marks above leave 59
    // of the builder's 62.
    for (const auto& [lo, hi] : roads)
        builder.MarkArea(CMatVector3(lo.x, -1.0f, lo.y), CMatVector3(hi.x, 1.0f, hi.y), 2, 1);
    std::vector<uint8_t> tile;
    if (!builder.Build(tile))
        return {};
    return ToolNavMakeData(tile);
}

bool ToolWriteWorldNavMesh(const std::string& rootPath)
{
    const std::vector<uint8_t> mesh = ToolWorldNavMeshData();
    if (mesh.empty())
        return false;
    // The path is joined without a separator, so a non-empty rootPath must end in one.
    return ToolWriteFile(rootPath + "configs/main_worldnavmesh.nav", mesh);
}
