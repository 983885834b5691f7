#include "display/dx9/DspCodesDX9.h"

#include "display/DspTypes.h"

D3DFORMAT DspFormatToD3D(uint32_t code) { return code < 27 ? DspPixelFormatTable[code].d3dFormat : D3DFMT_UNKNOWN; }

uint32_t DspFormatFromD3D(D3DFORMAT format)
{
    for (uint32_t code = 0; code < 26; ++code) {
        if (DspPixelFormatTable[code].d3dFormat == format) {
            return code;
        }
    }
    return kDspFormatNone;
}

DWORD DspUsageToD3D(uint32_t flags)
{
    DWORD usage = 0;
    if (flags & 64) usage |= D3DUSAGE_AUTOGENMIPMAP;
    if (flags & 32) usage |= D3DUSAGE_RENDERTARGET;
    if (flags & 1) usage |= D3DUSAGE_DYNAMIC;
    if (flags & 2) usage |= D3DUSAGE_WRITEONLY;
    return usage;
}

D3DPOOL DspPoolFromFlags(uint32_t flags)
{
    if (flags & 4) return D3DPOOL_SYSTEMMEM;
    if (flags & 8) return D3DPOOL_DEFAULT;
    return D3DPOOL_MANAGED;
}

D3DXIMAGE_FILEFORMAT DspImageFileFormatToD3DX(uint32_t code)
{
    static constexpr D3DXIMAGE_FILEFORMAT kFormats[9] = {D3DXIFF_BMP, D3DXIFF_JPG, D3DXIFF_TGA,
                                                         D3DXIFF_PNG, D3DXIFF_PPM, D3DXIFF_DDS,
                                                         D3DXIFF_DIB, D3DXIFF_HDR, D3DXIFF_PFM};
    return code < 9 ? kFormats[code] : D3DXIFF_BMP;
}

D3DMULTISAMPLE_TYPE DspMultisampleToD3D(uint32_t level)
{
    return level == 1 ? D3DMULTISAMPLE_2_SAMPLES : level == 2 ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
}
