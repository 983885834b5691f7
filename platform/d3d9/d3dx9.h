// D3DX 9: the helper library's types and constants over our Direct3D 9 subset.
#pragma once

#include "platform/d3d9/d3d9.h"

// D3DXERR_INVALIDDATA and the shader assembler come with the shader header.
#include "platform/d3d9/d3dx/D3DXShader.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;
constexpr D3DFORMAT D3DFMT_FROM_FILE = D3DFORMAT(0xFFFFFFFDu);

// ---------------------------------------------------------------------------
// Images

// D3DX's own numbering of image files (not the display's).
enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Filters: the low bits pick the filter; the DDS skip count lies in 5 bits at bit 26.
constexpr DWORD D3DX_FILTER_NONE = 1u << 0;
constexpr DWORD D3DX_FILTER_POINT = 2u << 0;
constexpr DWORD D3DX_FILTER_LINEAR = 3u << 0;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4u << 0;
constexpr DWORD D3DX_FILTER_BOX = 5u << 0;
constexpr DWORD D3DX_FILTER_MIRROR_U = 1u << 16;
constexpr DWORD D3DX_FILTER_MIRROR_V = 2u << 16;
constexpr DWORD D3DX_FILTER_MIRROR_W = 4u << 16;
constexpr DWORD D3DX_FILTER_MIRROR = 7u << 16;
constexpr DWORD D3DX_FILTER_DITHER = 1u << 19;
constexpr DWORD D3DX_FILTER_SRGB_IN = 1u << 21;
constexpr DWORD D3DX_FILTER_SRGB_OUT = 2u << 21;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS_MASK = 0x1Fu;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS_SHIFT = 26;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS(DWORD levels, DWORD filter)
{
    return ((levels & D3DX_SKIP_DDS_MIP_LEVELS_MASK) << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) |
           (filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter);
}

HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(LPCVOID data, UINT size, D3DXIMAGE_INFO* info);

// Empty resources after the requirement checks: a format the device lacks is
// substituted, DXT top levels are rounded up to multiples of 4, levels 0 or
// D3DX_DEFAULT make the full chain.
HRESULT WINAPI D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* levels,
                                            DWORD usage, D3DFORMAT* format, D3DPOOL pool);
HRESULT WINAPI D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
HRESULT WINAPI D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DCubeTexture9** texture);
HRESULT WINAPI D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth, UINT levels,
                                       DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DVolumeTexture9** texture);

// Loaders. Explicit sizes are used exactly (a non-DDS image is box-filtered);
// D3DX_DEFAULT takes the file's size; a DDS skip count in the mip filter drops
// top levels. Missing levels come from the mip filter (POINT or LINEAR). A DXT
// target that needs encoding answers E_NOTIMPL; a colour key is not supported.
HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width,
                                                   UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                   D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                   D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                   IDirect3DTexture9** texture);
HRESULT WINAPI D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT edge,
                                                       UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                       DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                       D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                       IDirect3DCubeTexture9** texture);
HRESULT WINAPI D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size,
                                                         UINT width, UINT height, UINT depth, UINT levels,
                                                         DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                                         DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                                         PALETTEENTRY* palette, IDirect3DVolumeTexture9** texture);

HRESULT WINAPI D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* dest, const PALETTEENTRY* destPalette,
                                               const RECT* destRect, LPCVOID data, UINT size, const RECT* srcRect,
                                               DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo);
HRESULT WINAPI D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const PALETTEENTRY* destPalette,
                                          const RECT* destRect, IDirect3DSurface9* source,
                                          const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                          D3DCOLOR colorKey);

// BMP, PNG, DDS, TGA and JPG; the other file formats answer E_NOTIMPL.
HRESULT WINAPI D3DXSaveSurfaceToFileInMemory(LPD3DXBUFFER* destBuffer, D3DXIMAGE_FILEFORMAT fileFormat,
                                             IDirect3DSurface9* surface, const PALETTEENTRY* palette,
                                             const RECT* srcRect);
// DDS keeps every level and face; the other formats write the top level.
HRESULT WINAPI D3DXSaveTextureToFileInMemory(LPD3DXBUFFER* destBuffer, D3DXIMAGE_FILEFORMAT fileFormat,
                                             IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette);

// ---------------------------------------------------------------------------
// Math

using D3DXFLOAT16 = uint16_t;

struct D3DXVECTOR3 {
    float x, y, z;
};

struct D3DXPLANE {
    float a, b, c, d;
};

// IEEE binary16, round to nearest even, overflow to infinity, NaN kept.
D3DXFLOAT16* WINAPI D3DXFloat32To16Array(D3DXFLOAT16* out, const float* in, UINT n);
float* WINAPI D3DXFloat16To32Array(float* out, const D3DXFLOAT16* in, UINT n);
// (n, -dot(p, n)).
D3DXPLANE* WINAPI D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal);

// ---------------------------------------------------------------------------
// Meshes

constexpr DWORD D3DXMESH_32BIT = 0x001u;
constexpr DWORD D3DXMESH_MANAGED = 0x220u;  // vertex and index buffers managed
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110u;

enum D3DXMESHSIMP : DWORD { D3DXMESHSIMP_VERTEX = 1, D3DXMESHSIMP_FACE = 2 };

// {7ED943DD-52E8-40B5-A8D8-76685C406330}
inline constexpr IID IID_ID3DXMesh = {0x7ED943DDu, 0x52E8, 0x40B5, {0xA8, 0xD8, 0x76, 0x68, 0x5C, 0x40, 0x63, 0x30}};

struct ID3DXMesh : public IUnknown {
    virtual DWORD STDMETHODCALLTYPE GetNumFaces() = 0;
    virtual DWORD STDMETHODCALLTYPE GetNumVertices() = 0;
    virtual DWORD STDMETHODCALLTYPE GetNumBytesPerVertex() = 0;
    virtual DWORD STDMETHODCALLTYPE GetOptions() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9* elements) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockVertexBuffer() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockIndexBuffer() = 0;
    // Three entries per face: the face across each edge (v0-v1, v1-v2, v2-v0),
    // 0xFFFFFFFF on an open edge. Vertices within epsilon of each other count
    // as one position.
    virtual HRESULT STDMETHODCALLTYPE GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
};
using LPD3DXMESH = ID3DXMesh*;

// MANAGED buffers, 16-bit indices unless D3DXMESH_32BIT; more than 65,535
// vertices need it. The declaration's first FLOAT3 POSITION gives the position.
HRESULT WINAPI D3DXCreateMesh(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* declaration,
                              IDirect3DDevice9* device, LPD3DXMESH* mesh);
// Not supported: answers E_NOTIMPL and leaves *mesh null.
HRESULT WINAPI D3DXSimplifyMesh(LPD3DXMESH mesh, const DWORD* adjacency, const void* attributeWeights,
                                const float* vertexWeights, DWORD minValue, DWORD options, LPD3DXMESH* out);

namespace platform::d3dx {
// The minimum the last D3DXSimplifyMesh call asked for, for tests.
DWORD LastSimplifyMinimum();
}  // namespace platform::d3dx
