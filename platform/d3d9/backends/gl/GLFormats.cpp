/*
 * Translates Direct3D 9 enumeration values into what OpenGL calls take: texture formats from a
 * table, vertex element types, render states and sampler states from switches. The functions keep
 * no state and make no GL calls, so they can run in any order. The two format lookups report an
 * unknown value to the caller, by null or false, while the state mappings fall back to a default
 * and cannot fail.
 */
#include "platform/d3d9/backends/gl/GLFormats.h"

namespace platform::d3d9 {

namespace {

// The RGBA variant is used because a DXT1 block may hold transparent texels; the RGB variant would
// decode those as opaque black.
constexpr GLenum kDxt1 = 0x83F1;  // COMPRESSED_RGBA_S3TC_DXT1_EXT
constexpr GLenum kDxt3 = 0x83F2;
constexpr GLenum kDxt5 = 0x83F3;

// The identity swizzle. It is a macro because it stands for a braced initialiser inside a row, and
// it is undefined again after the table.
#define RGBA {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}
// Each row gives the Direct3D format, GL's internal format, the upload format and type, the
// swizzle, then flags set for compressed, depth and stencil formats. Compressed rows have 0 for
// upload format and type, as GL's compressed uploads take neither. GL_BGRA bytes match a
// little-endian A8R8G8B8 texel: 0x80FF4020 lies in memory as 20 40 FF 80, so blue comes first.
// Swizzles supply what GL would not: luminance copied to three channels, and 1 for absent
// channels, where GL would read green and blue as 0.
const GLFormat kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, RGBA, false, false, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false, false, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, RGBA, false, false, false},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, RGBA, false, false, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, RGBA, false, false, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false, false, false},
    {D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, {GL_RED, GL_RED, GL_RED, GL_ONE}, false, false, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false, false, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, false, false, false},
    {D3DFMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false, false, false},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false, false, false},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, false, false, false},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, false, false, false},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false, false, false},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false, false, false},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, RGBA, false, false, false},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, RGBA, false, false, false},
    {D3DFMT_DXT1, kDxt1, 0, 0, RGBA, true, false, false},
    {D3DFMT_DXT2, kDxt3, 0, 0, RGBA, true, false, false},
    {D3DFMT_DXT3, kDxt3, 0, 0, RGBA, true, false, false},
    {D3DFMT_DXT4, kDxt5, 0, 0, RGBA, true, false, false},
    {D3DFMT_DXT5, kDxt5, 0, 0, RGBA, true, false, false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {GL_RED, GL_RED, GL_RED, GL_ONE}, false,
     true, false},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {GL_RED, GL_RED, GL_RED, GL_ONE}, false,
     true, false},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {GL_RED, GL_RED, GL_RED, GL_ONE},
     false, true, true},
    {D3DFMT_D24X4S4, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {GL_RED, GL_RED, GL_RED, GL_ONE},
     false, true, true},
};
#undef RGBA

}  // namespace

// Linear search, where the first matching row wins. The result points into the static table, so it
// stays valid and must not be freed; null means the format has no row.
const GLFormat* FindGLFormat(D3DFORMAT format)
{
    for (const GLFormat& f : kFormats) {
        if (f.d3d == format) {
            return &f;
        }
    }
    return nullptr;
}

// On false, `out` is left as it was, so callers must test the result before using it. The last
// field is true just for the integer types that are not normalised.
bool FindGLVertexType(BYTE declType, GLVertexType& out)
{
    switch (declType) {
    case D3DDECLTYPE_FLOAT1: out = {1, GL_FLOAT, GL_FALSE, false}; return true;
    case D3DDECLTYPE_FLOAT2: out = {2, GL_FLOAT, GL_FALSE, false}; return true;
    case D3DDECLTYPE_FLOAT3: out = {3, GL_FLOAT, GL_FALSE, false}; return true;
    case D3DDECLTYPE_FLOAT4: out = {4, GL_FLOAT, GL_FALSE, false}; return true;
    // GL_BGRA stands in place of a component count, which GL accepts for unsigned bytes only when
    // they are normalised. The colour 0xFF804020, stored as 20 40 80 FF, reaches the shader as
    // about (0.50, 0.25, 0.13, 1).
    case D3DDECLTYPE_D3DCOLOR: out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, false}; return true;
    case D3DDECLTYPE_UBYTE4: out = {4, GL_UNSIGNED_BYTE, GL_FALSE, true}; return true;
    case D3DDECLTYPE_UBYTE4N: out = {4, GL_UNSIGNED_BYTE, GL_TRUE, false}; return true;
    case D3DDECLTYPE_SHORT2: out = {2, GL_SHORT, GL_FALSE, true}; return true;
    case D3DDECLTYPE_SHORT4: out = {4, GL_SHORT, GL_FALSE, true}; return true;
    // Normalised, so 32767 arrives as 1.0, where SHORT2 above keeps the value 32767.
    case D3DDECLTYPE_SHORT2N: out = {2, GL_SHORT, GL_TRUE, false}; return true;
    case D3DDECLTYPE_SHORT4N: out = {4, GL_SHORT, GL_TRUE, false}; return true;
    case D3DDECLTYPE_USHORT2N: out = {2, GL_UNSIGNED_SHORT, GL_TRUE, false}; return true;
    case D3DDECLTYPE_USHORT4N: out = {4, GL_UNSIGNED_SHORT, GL_TRUE, false}; return true;
    case D3DDECLTYPE_FLOAT16_2: out = {2, GL_HALF_FLOAT, GL_FALSE, false}; return true;
    case D3DDECLTYPE_FLOAT16_4: out = {4, GL_HALF_FLOAT, GL_FALSE, false}; return true;
    default: return false;
    }
}

// D3DCMP_ALWAYS has no case of its own: it shares the default with values outside the enumeration,
// such as 0, and the test then passes.
GLenum GLCompare(DWORD d3dCompare)
{
    switch (d3dCompare) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The plain names mean opposite things in the two APIs: Direct3D's INCR wraps, while GL_INCR
// clamps. With 8 stencil bits, INCRSAT on 255 stays 255 and INCR gives 0. D3DSTENCILOP_KEEP takes
// the default.
GLenum GLStencilOp(DWORD d3dOp)
{
    switch (d3dOp) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum GLBlendFactor(DWORD d3dBlend)
{
    switch (d3dBlend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    // Reads the constant colour of the GL context, so the Direct3D blend factor has to be set
    // through glBlendColor for this to have effect.
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// Both APIs subtract in the same direction: with weighted source 0.75 and destination 0.25, value
// 2 gives 0.5 and value 3 gives -0.5, which a normalised target clamps to 0. GL_MIN and GL_MAX
// ignore the blend factors.
GLenum GLBlendOp(DWORD d3dOp)
{
    switch (d3dOp) {
    case 2: return GL_FUNC_SUBTRACT;          // D3DBLENDOP_SUBTRACT
    case 3: return GL_FUNC_REVERSE_SUBTRACT;  // D3DBLENDOP_REVSUBTRACT
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum GLAddress(DWORD d3dAddress)
{
    switch (d3dAddress) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    // Clamping to the edge keeps linear filtering from mixing in the border colour, which only the
    // BORDER mode should show.
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// GL folds Direct3D's separate minification and mip filters into one value: linear with a point
// mip filter becomes GL_LINEAR_MIPMAP_NEAREST. Anisotropic counts as linear here, since GL sets
// the degree of anisotropy by a parameter of its own.
GLenum GLMinFilter(DWORD minFilter, DWORD mipFilter)
{
    const bool linear = minFilter == D3DTEXF_LINEAR || minFilter == D3DTEXF_ANISOTROPIC;
    switch (mipFilter) {
    case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    // With D3DTEXF_NONE for mips, a filter without a mipmap part samples the base level only and
    // does not require a complete mip chain.
    default: return linear ? GL_LINEAR : GL_NEAREST;
    }
}

// Magnification never uses mip levels in GL, so there is no mip filter to combine; point, none and
// unknown values give nearest.
GLenum GLMagFilter(DWORD magFilter)
{
    return magFilter == D3DTEXF_LINEAR || magFilter == D3DTEXF_ANISOTROPIC ? GL_LINEAR : GL_NEAREST;
}

}  // namespace platform::d3d9
