// The display layer's shared records and tables: device settings, pixel
// formats, vertex elements and the element lists built from them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct SDspDeviceSettings {
    uint32_t format = 1;  // pixel-format code of the adapter format (1 or 2 have modes)
    bool fullScreen = false;
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t multisampling = 0;  // 0, 1 or 2: no, 2 or 4 samples
    uint32_t anisotropy = 0;     // 0 counts as 1
    uint32_t refreshRate = 60;
    uint16_t maxVertexShader = 0x0300;
    uint16_t maxPixelShader = 0x0300;
    bool verticalSync = true;
};

inline constexpr uint32_t kDspFormatNone = 26;

struct SDspPixelFormatRow {
    const char* name;
    D3DFORMAT d3dFormat;
    uint32_t bits;
};

// Indexed by pixel-format code, 0 to 26.
extern const SDspPixelFormatRow DspPixelFormatTable[27];

// Bits per pixel of a code; 0 for an unknown code.
uint32_t DspGetFormatBits(uint32_t code);

struct SDspVertexElementRow {
    int32_t bit;  // -1 ends the table
    uint32_t size;
    uint8_t declType;
    uint8_t usage;
    uint8_t usageIndex;
    const char* name;
};

// In layout order: inside a vertex the elements a format holds follow each
// other in this order without gaps.
extern const SDspVertexElementRow DspVertexElementTable[27];

// Bytes per vertex of a format mask; bits no row covers add nothing.
uint32_t DspVertexFormatSize(uint32_t mask);

// Element list for up to 4 streams: per stream the elements of its mask that
// its buffer's format holds, each at its offset inside the whole vertex, then
// the end element.
std::vector<D3DVERTEXELEMENT9> DspBuildElementList(const uint32_t* elementMasks, const uint32_t* streamFormats,
                                                   uint32_t streamCount);

// Raw element record of custom vertex formats, six 32-bit fields.
struct SDspCustomVertexElement {
    uint32_t stream;
    uint32_t offset;
    uint32_t size;   // not used for the declaration
    uint32_t type;   // 0..3 FLOAT1..FLOAT4, 4 D3DCOLOR, else unused
    uint32_t usage;  // 0 POSITION .. 7 BLENDINDICES, else POSITION
    uint32_t usageIndex;
};

inline constexpr uint32_t kDspMaxCustomElements = 29;

// One element per record, then the end element. False (and nothing built)
// for more records than a declaration can take.
bool DspBuildCustomElementList(const SDspCustomVertexElement* records, uint32_t count,
                               std::vector<D3DVERTEXELEMENT9>& elements);

// The checksum key of custom records: each record's six fields, little-endian.
uint32_t DspCustomElementsKey(const SDspCustomVertexElement* records, uint32_t count);

// Engine primitive codes 0 to 3.
inline D3DPRIMITIVETYPE DspPrimitiveToD3D(uint32_t code)
{
    constexpr D3DPRIMITIVETYPE kTypes[4] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_LINELIST, D3DPT_POINTLIST};
    return code < 4 ? kTypes[code] : D3DPT_TRIANGLELIST;
}
