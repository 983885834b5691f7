// Conversions between the display's codes and Direct3D's enumerations.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx9.h"

D3DFORMAT DspFormatToD3D(uint32_t code);
uint32_t DspFormatFromD3D(D3DFORMAT format);
DWORD DspUsageToD3D(uint32_t flags);
D3DPOOL DspPoolFromFlags(uint32_t flags);
D3DXIMAGE_FILEFORMAT DspImageFileFormatToD3DX(uint32_t code);
D3DMULTISAMPLE_TYPE DspMultisampleToD3D(uint32_t level);
