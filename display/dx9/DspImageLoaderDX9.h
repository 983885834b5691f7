// The image loader: creates a texture slot's Direct3D resource from an image
// file held in memory. DDS files that need no conversion are read by our own
// reader, which copies their blocks straight into the locked levels.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class CBaseStreamIn;
struct SDspTextureSlot;

struct SDspDdsHeader {
    uint32_t size = 0;
    uint32_t flags = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t pitchOrLinearSize = 0;
    uint32_t depth = 0;
    uint32_t mipMapCount = 0;
    uint32_t reserved1[11] = {};
    uint32_t formatSize = 0;
    uint32_t formatFlags = 0;
    uint32_t fourCC = 0;
    uint32_t rgbBitCount = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    uint32_t caps[4] = {};
    uint32_t reserved2 = 0;
};

inline constexpr uint32_t kDdsdPitch = 0x8;
inline constexpr uint32_t kDdsdMipMapCount = 0x20000;

// False when the stream does not hold a whole header.
bool DspReadDdsHeader(CBaseStreamIn& stream, SDspDdsHeader& header);
// The stream stands after the signature. 0 when the created level count is
// the full chain, 1 otherwise; E_FAIL for a file whose header or data do
// not fit the slot, and nothing is read past the stream's end.
HRESULT DspReadDdsTexture(SDspTextureSlot& slot, IDirect3DDevice9* device, CBaseStreamIn& stream);
// info, when given, is D3DX's reading of the same bytes (null when it had none).
HRESULT DspLoadImageFromMemory(SDspTextureSlot& slot, IDirect3DDevice9* device, const void* data, uint32_t size,
                               int32_t skip, const struct D3DXIMAGE_INFO* info = nullptr, bool infoKnown = false);
// A kind-4 slot's surface: a render target (multisampled with 0x200) or an
// off-screen plain surface in the slot's pool.
HRESULT DspCreateSlotSurface(SDspTextureSlot& slot, IDirect3DDevice9* device);
