// Draws a render element the way the host contract says a host does, on the
// recording host: it reads the element's description and its template's
// render parameters, fetches every vertex the index buffer names for the
// primitive count from the host's own copies of the vertex buffers (decoded
// by element type, colours as Direct3D reads their bytes), the instance
// records four times each, uploads the constant records, and runs the
// vertex text the host received in the shader interpreter. Whatever a host
// could not do (a handle it never gave out, an index past a buffer, a
// constant past the register file or on top of another) lands in errors.
#pragma once

#include "fendrix/include/FdxRenderElement.h"
#include "tests/fendrix/support/FdxRecordingHost.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SFdxDrawnVertex {
    // The vertex's number in the draw.
    uint32_t index = 0;
    // Its inputs as the host fed them, keyed by FdxUsage x 16 + usage index.
    std::map<uint32_t, std::array<float, 4>> inputs;
    float position[4] = {};
    float colour[2][4] = {};
    float texCoord[8][4] = {};
    float fog[4] = {};
    bool hasFog = false;

    const std::array<float, 4>* Input(uint32_t usage, uint32_t usageIndex) const
    {
        const auto found = inputs.find(usage * 16 + usageIndex);
        return found == inputs.end() ? nullptr : &found->second;
    }
    // The input's first n values into `to`; zeros when the host fed none.
    void CopyInput(float* to, uint32_t usage, uint32_t usageIndex, int n) const
    {
        const std::array<float, 4>* from = Input(usage, usageIndex);
        for (int i = 0; i < n; ++i)
            to[i] = from ? (*from)[size_t(i)] : 0.0f;
    }
};

struct SFdxDraw {
    uint32_t primitiveCount = 0;
    // Every index read, in triangle order.
    std::vector<uint16_t> indices;
    // One entry per distinct vertex index, in the order first read.
    std::vector<SFdxDrawnVertex> vertices;
    std::vector<std::string> errors;

    const SFdxDrawnVertex* Vertex(uint32_t index) const
    {
        for (const SFdxDrawnVertex& v : vertices)
            if (v.index == index)
                return &v;
        return nullptr;
    }
};

// The register file the particle vertex programs run in.
constexpr uint32_t kFdxDrawConstantRegisters = 256;

SFdxDraw FdxDrawElement(const CFdxRecordingHost& host, FdxEffectRenderElement& element);
