// The interface's vertex formats as vertex lists of the display layer:
// screen positions and texel coordinates in whole pixels as normalised
// 16-bit values, and the perspective quads' float vertices.
#pragma once

#include <cstdint>

#include "display/DspVertices.h"

// "XY Short", "Diffuse", "Tex1 Short": 12 bytes.
class CUITextureVertices final : public TDspFormatVertices<0x06008000> {
public:
    using TDspFormatVertices::TDspFormatVertices;
};

// "XY Short", "Diffuse", "Specular", "Tex1 Short": 16 bytes.
class CUIFontVertices final : public TDspFormatVertices<0x06018000> {
public:
    using TDspFormatVertices::TDspFormatVertices;
};

// "XY Short", "Diffuse": 8 bytes.
class CUILineVertices final : public TDspFormatVertices<0x02008000> {
public:
    using TDspFormatVertices::TDspFormatVertices;
};

// "XYZ", "Diffuse", "Specular", "Tex1": 28 bytes.
class CUITextureVertices3D final : public TDspFormatVertices<0x00038001> {
public:
    using TDspFormatVertices::TDspFormatVertices;
};

// A vertex of the perspective quads: x and y in normalised screen
// coordinates, z used as w, two colours, texel coordinates.
struct SUIDisplayVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t diffuse = 0xFFFF00FFu;
    uint32_t specular = 0xFFFF00FFu;
    float u = 0.0f, v = 0.0f;
};
