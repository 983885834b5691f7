/*
 * Holds the Direct3D 9 tables for pixel formats and vertex elements, and turns element masks or
 * custom records into vertex declarations. The size and declaration functions walk the same
 * element table, so the stride and the offsets of a format agree as long as both follow its row
 * order. Custom records carry their own offsets and bypass that table; a checksum over their
 * fields serves as their key.
 */
#include "display/DspTypes.h"

#include "base/BaseChecksum.h"

// The row index is the format code, so rows must not be moved: 0 is A8R8G8B8 and 26 is "none". The
// last column is bits per pixel; DXT1 has 4 because a 4 x 4 block takes 8 bytes, the other DXT
// formats 8 because theirs takes 16.
const SDspPixelFormatRow DspPixelFormatTable[27] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, 32},
    {"X8R8G8B8", D3DFMT_X8R8G8B8, 32},
    {"R5G6B5", D3DFMT_R5G6B5, 16},
    {"V8U8", D3DFMT_V8U8, 16},
    {"DXT1", D3DFMT_DXT1, 4},
    {"DXT2", D3DFMT_DXT2, 8},
    {"DXT3", D3DFMT_DXT3, 8},
    {"DXT4", D3DFMT_DXT4, 8},
    {"DXT5", D3DFMT_DXT5, 8},
    {"L8", D3DFMT_L8, 8},
    {"A8", D3DFMT_A8, 8},
    {"A1R5G5B5", D3DFMT_A1R5G5B5, 16},
    {"A4R4G4B4", D3DFMT_A4R4G4B4, 16},
    {"L16", D3DFMT_L16, 16},
    {"A8L8", D3DFMT_A8L8, 16},
    {"G16R16", D3DFMT_G16R16, 32},
    {"R32F", D3DFMT_R32F, 32},
    {"R16F", D3DFMT_R16F, 16},
    {"G16R16F", D3DFMT_G16R16F, 32},
    {"A16B16G16R16F", D3DFMT_A16B16G16R16F, 64},
    {"A32B32G32R32F", D3DFMT_A32B32G32R32F, 128},
    {"G32R32F", D3DFMT_G32R32F, 64},
    {"D16", D3DFMT_D16, 16},
    {"D24X8", D3DFMT_D24X8, 32},
    {"D24S8", D3DFMT_D24S8, 32},
    {"D24X4S4", D3DFMT_D24X4S4, 32},
    {"none", D3DFMT_UNKNOWN, 0},
};

// Codes past the table give 0, as "none" does. A 256 x 256 DXT1 level is 65536 * 4 / 8 = 32768
// bytes.
uint32_t DspGetFormatBits(uint32_t code) { return code < 27 ? DspPixelFormatTable[code].bits : 0; }

// Row order is the order of elements inside a vertex, so moving a row changes the layout of
// existing buffers. Columns are mask bit, byte size, declaration type, usage, usage index and
// name. Several rows share a usage and index, such as Tex1, Tex1x3, Tex1x4 and Tex1 Short; a mask
// should hold just one of them, or the declaration repeats a semantic. The -1 row ends every walk.
const SDspVertexElementRow DspVertexElementTable[27] = {
    {0x2, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, "XYZW"},
    {0x1, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, "XYZ"},
    {0x10, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION, 0, "XY"},
    {0x2000000, 4, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_POSITION, 0, "XY Short"},
    {0x800, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, "Normal"},
    {0x8000, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, "Diffuse"},
    {0x10000, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, "Specular"},
    {0x20000, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0, "Tex1"},
    {0x40000, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1, "Tex2"},
    {0x80000, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2, "Tex3"},
    {0x100000, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 3, "Tex4"},
    {0x4000, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 0, "Tex1x3"},
    {0x100, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 0, "Tex1x4"},
    {0x200, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 1, "Tex2x4"},
    {0x400, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 2, "Tex3x4"},
    {0x40000000, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, 3, "Tex4x4"},
    {0x4000000, 4, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_TEXCOORD, 0, "Tex1 Short"},
    {0x8000000, 4, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_TEXCOORD, 1, "Tex2 Short"},
    {0x20000000, 4, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_TEXCOORD, 2, "Tex3 Short"},
    {0x200000, 4, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 4, "1Scalar"},
    {0x400000, 8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 5, "2Scalars"},
    {0x4, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDWEIGHT, 0, "BlendWeight0"},
    {0x20, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDWEIGHT, 1, "BlendWeight1"},
    {0x8, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, "BlendIndices"},
    {0x2000, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, "Tangent"},
    {0x1000, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, "Binormal"},
    {-1, 0, D3DDECLTYPE_UNUSED, 0, 0, ""},
};

// Adds up the sizes of the elements in the mask; bits without a row add nothing. Position, normal
// and Tex1, 0x20801, give 12 + 12 + 8 = 32 bytes.
uint32_t DspVertexFormatSize(uint32_t mask)
{
    uint32_t size = 0;
    for (const SDspVertexElementRow* row = DspVertexElementTable; row->bit != -1; ++row) {
        const uint32_t bits = uint32_t(row->bit);
        if ((mask & bits) == bits) {
            size += row->size;
            mask &= ~bits;
        }
    }
    return size;
}

namespace {

// Direct3D reads a declaration up to this marker, so both builders append it last.
constexpr D3DVERTEXELEMENT9 kEndElement = D3DDECL_END();

}  // namespace

// The format says what a stream's buffer contains, the mask which of those elements the
// declaration should expose. Streams beyond the fourth are ignored, and wanted elements that the
// stream lacks are left out without an error.
std::vector<D3DVERTEXELEMENT9> DspBuildElementList(const uint32_t* elementMasks, const uint32_t* streamFormats,
                                                   uint32_t streamCount)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    for (uint32_t s = 0; s < streamCount && s < 4; ++s) {
        uint32_t offset = 0;
        uint32_t remaining = elementMasks[s];
        // Stops once nothing wanted remains, since later offsets no longer matter.
        for (const SDspVertexElementRow* row = DspVertexElementTable; row->bit != -1 && remaining != 0; ++row) {
            const uint32_t bits = uint32_t(row->bit);
            if ((streamFormats[s] & bits) != bits) {
                continue;
            }
            if ((remaining & bits) == bits) {
                elements.push_back({WORD(s), WORD(offset), row->declType, D3DDECLMETHOD_DEFAULT, row->usage,
                                    row->usageIndex});
            }
            // Advances for elements that are present but not wanted too. With format 0x20801 and
            // mask 0x20001, position is at 0, the normal is stepped over and Tex1 lands at 24.
            offset += row->size;
            remaining &= ~bits;
        }
    }
    elements.push_back(kEndElement);
    return elements;
}

bool DspBuildCustomElementList(const SDspCustomVertexElement* records, uint32_t count,
                               std::vector<D3DVERTEXELEMENT9>& elements)
{
    // Checked before the list is touched, so a rejected call leaves the caller's elements as they
    // were. Null records are accepted with a count of 0 and yield just the end marker.
    if (count > kDspMaxCustomElements || (count > 0 && !records)) {
        return false;
    }
    // A record's type and usage codes index these two arrays, so their order is part of the record
    // format.
    static constexpr BYTE kTypes[5] = {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                       D3DDECLTYPE_D3DCOLOR};
    static constexpr BYTE kUsages[8] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL,  D3DDECLUSAGE_TANGENT,
                                        D3DDECLUSAGE_BINORMAL, D3DDECLUSAGE_COLOR,   D3DDECLUSAGE_TEXCOORD,
                                        D3DDECLUSAGE_BLENDWEIGHT, D3DDECLUSAGE_BLENDINDICES};
    elements.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const SDspCustomVertexElement& r = records[i];
        // Unknown type codes become UNUSED and unknown usages POSITION, without failing the call.
        // Stream and offset keep their low 16 bits, the usage index its low 8: an offset of
        // 0x10004 becomes 4.
        elements.push_back({WORD(r.stream & 0xFFFF), WORD(r.offset & 0xFFFF),
                            r.type < 5 ? kTypes[r.type] : BYTE(D3DDECLTYPE_UNUSED), D3DDECLMETHOD_DEFAULT,
                            r.usage < 8 ? kUsages[r.usage] : BYTE(D3DDECLUSAGE_POSITION), BYTE(r.usageIndex & 0xFF)});
    }
    elements.push_back(kEndElement);
    return true;
}

// Record order counts, and so does size, which the element list does not use: sets that differ
// only there still get different keys.
uint32_t DspCustomElementsKey(const SDspCustomVertexElement* records, uint32_t count)
{
    CBaseChecksum32 checksum(0);
    for (uint32_t i = 0; i < count; ++i) {
        const SDspCustomVertexElement& r = records[i];
        for (uint32_t v : {r.stream, r.offset, r.size, r.type, r.usage, r.usageIndex}) {
            // Bytes are written out low first, so the key depends neither on the machine's byte
            // order nor on padding in the struct.
            const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            checksum.Write(bytes, 4);
        }
    }
    return checksum.GetValue();
}

