// Collision-tree records for tests: a writer of the record field by field,
// and a builder that splits a triangle mesh into a tree of boxes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/BaseStream.h"

struct SToolTreeNode {
    float axes[3][3] = {};
    float center[3] = {};
    int32_t firstChild = 0;
    int32_t nextSibling = 0;
    int32_t skip = 0;
    int32_t reserved = 0;
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
};

using ToolTriangle = std::array<uint16_t, 3>;

// tag, version, node count, nodes (72 bytes each), triangle count, triangles.
void ToolWriteCollisionTree(CBaseStreamOut& out, uint32_t version, const std::vector<SToolTreeNode>& nodes,
                            const std::vector<ToolTriangle>& triangles, uint32_t tag = 0x45455254);

// A tree over the triangles (positions: x, y, z per vertex): split at the
// median along the longest axis until a leaf holds at most leafSize
// triangles; every node gets an axis-aligned box around its triangles,
// widened by margin. Nodes come in depth-first order, children linked by
// first child and next sibling. ordered receives the triangles in leaf order.
void ToolBuildCollisionTree(const std::vector<float>& positions, const std::vector<ToolTriangle>& triangles,
                            uint32_t leafSize, float margin, std::vector<SToolTreeNode>& nodes,
                            std::vector<ToolTriangle>& ordered);
