#include "platform/d3d9/d3dx/D3DXImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"

namespace platform::d3dx {

using platform::d3d9::FindFormat;
using platform::d3d9::FormatInfo;
using platform::d3d9::FormatRowCount;
using platform::d3d9::FormatRowPitch;

uint64_t LevelBytes(D3DFORMAT format, uint64_t width, uint64_t height, uint64_t depth)
{
    const FormatInfo* info = FindFormat(format);
    if (!info) {
        return 0;
    }
    if (info->block) {
        return ((width + 3) / 4) * ((height + 3) / 4) * info->bytes * depth;
    }
    return width * height * info->bytes * depth;
}

UINT FullChain(UINT width, UINT height, UINT depth)
{
    UINT levels = 1;
    while (width > 1 || height > 1 || depth > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
        ++levels;
    }
    return levels;
}

namespace {

constexpr uint32_t kDdsMagic = 0x20534444u;  // "DDS "
constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsPixelFormatSize = 32;
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                   DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000, DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

struct DdsPixelFormat {
    uint32_t flags, fourCC, bits, r, g, b, a;
};

// The masks each uncompressed format is stored with.
struct DdsMaskFormat {
    D3DFORMAT format;
    uint32_t flags;  // RGB, LUMINANCE, ALPHA or BUMPDUDV (ALPHAPIXELS added when a is set)
    uint32_t bits, r, g, b, a;
};

const DdsMaskFormat kDdsMasks[] = {
    {D3DFMT_A8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R8G8B8, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_A4R4G4B4, DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_G16R16, DDPF_RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, DDPF_LUMINANCE, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_L16, DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0},
    {D3DFMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xFF},
    {D3DFMT_V8U8, DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0, 0},
};

// Formats stored under a four-character code (the DXT codes and the float
// formats under their numbers).
bool FourCCFormat(uint32_t fourCC, D3DFORMAT& format)
{
    switch (fourCC) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_L16:
        format = D3DFORMAT(fourCC);
        return true;
    default:
        return false;
    }
}

bool DdsFormat(const DdsPixelFormat& pf, D3DFORMAT& format)
{
    if (pf.flags & DDPF_FOURCC) {
        return FourCCFormat(pf.fourCC, format);
    }
    const uint32_t kind = pf.flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_BUMPDUDV);
    const bool alpha = (pf.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
    for (const DdsMaskFormat& m : kDdsMasks) {
        if (m.flags == kind && m.bits == pf.bits && m.r == pf.r && m.g == pf.g && m.b == pf.b &&
            (alpha ? pf.a : 0) == m.a) {
            format = m.format;
            return true;
        }
    }
    // A 32-bit RGB with an alpha mask but no alpha flag is still X8R8G8B8.
    if (kind == DDPF_RGB && pf.bits == 32 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF) {
        format = D3DFMT_X8R8G8B8;
        return true;
    }
    return false;
}

struct DdsLayout {
    D3DXIMAGE_INFO info{};
    UINT faces = 1;
    uint64_t topRowPitch = 0;  // in the file; lower levels are tight
    uint64_t dataOffset = 0;
    uint64_t faceBytes = 0;
};

HRESULT ReadDdsLayout(const uint8_t* data, size_t size, DdsLayout& layout)
{
    if (size > 0xFFFFFFFFu) {
        return D3DXERR_INVALIDDATA;
    }
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    uint32_t magic = 0, headerSize = 0, flags = 0, height = 0, width = 0, pitch = 0, depth = 0, mips = 0;
    if (!BaseReadChecked(in, magic) || magic != kDdsMagic || !BaseReadChecked(in, headerSize) ||
        headerSize != kDdsHeaderSize || !BaseReadCheckedSpace(in, kDdsHeaderSize - 4)) {
        return D3DXERR_INVALIDDATA;
    }
    in.ReadUInt32(flags).ReadUInt32(height).ReadUInt32(width).ReadUInt32(pitch).ReadUInt32(depth).ReadUInt32(mips);
    in.Skip(11 * 4);
    uint32_t pfSize = 0;
    DdsPixelFormat pf{};
    in.ReadUInt32(pfSize).ReadUInt32(pf.flags).ReadUInt32(pf.fourCC).ReadUInt32(pf.bits);
    in.ReadUInt32(pf.r).ReadUInt32(pf.g).ReadUInt32(pf.b).ReadUInt32(pf.a);
    uint32_t caps = 0, caps2 = 0;
    in.ReadUInt32(caps).ReadUInt32(caps2);
    (void)caps;
    (void)pfSize;
    if ((pf.flags & DDPF_FOURCC) && pf.fourCC == MakeFourCC('D', 'X', '1', '0')) {
        return D3DXERR_INVALIDDATA;  // the DX10 extension header is not read
    }
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (width == 0 || height == 0 || !DdsFormat(pf, format)) {
        return D3DXERR_INVALIDDATA;
    }
    const bool volume = (caps2 & DDSCAPS2_VOLUME) && (flags & DDSD_DEPTH);
    const bool cube = (caps2 & DDSCAPS2_CUBEMAP) != 0;
    if (cube && ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || width != height || volume)) {
        return D3DXERR_INVALIDDATA;  // partial cubes are not loaded
    }
    if (volume && depth == 0) {
        return D3DXERR_INVALIDDATA;
    }
    const FormatInfo* fi = FindFormat(format);
    if (volume && fi->block) {
        return D3DXERR_INVALIDDATA;
    }
    D3DXIMAGE_INFO& info = layout.info;
    info.Width = width;
    info.Height = height;
    info.Depth = volume ? depth : 1;
    info.MipLevels = (flags & DDSD_MIPMAPCOUNT) && mips > 0 ? mips : 1;
    info.Format = format;
    info.ResourceType = volume ? D3DRTYPE_VOLUMETEXTURE : cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    info.ImageFileFormat = D3DXIFF_DDS;
    if (info.MipLevels > FullChain(width, height, info.Depth)) {
        return D3DXERR_INVALIDDATA;
    }
    layout.faces = cube ? 6 : 1;
    const uint64_t tightRow = uint64_t(FormatRowPitch(format, 1)) == 0
                                  ? 0
                                  : (fi->block ? ((uint64_t(width) + 3) / 4) * fi->bytes : uint64_t(width) * fi->bytes);
    // A padded pitch is honoured for the top level; a smaller or missing one
    // means tight rows (linear size 0 is common).
    layout.topRowPitch = (flags & DDSD_PITCH) && pitch > tightRow ? pitch : tightRow;
    const uint64_t rows = fi->block ? (uint64_t(height) + 3) / 4 : height;
    uint64_t faceBytes = layout.topRowPitch * rows * info.Depth;
    for (UINT level = 1; level < info.MipLevels; ++level) {
        faceBytes += LevelBytes(format, std::max(1u, width >> level), std::max(1u, height >> level),
                                std::max(1u, info.Depth >> level));
    }
    layout.faceBytes = faceBytes;
    layout.dataOffset = 4 + kDdsHeaderSize;
    if (faceBytes * layout.faces > size - layout.dataOffset) {
        return D3DXERR_INVALIDDATA;
    }
    (void)DDSD_CAPS;
    (void)DDSD_HEIGHT;
    (void)DDSD_WIDTH;
    (void)DDSD_PIXELFORMAT;
    (void)DDSD_LINEARSIZE;
    return S_OK;
}

HRESULT ReadDds(const uint8_t* data, size_t size, const ImageLimits& limits, UINT skip, Image& image)
{
    DdsLevels levels;
    const HRESULT hr = ReadDdsLevels(data, size, limits, skip, levels);
    if (FAILED(hr)) {
        return hr;
    }
    image.info = levels.info;
    image.faces = levels.faces;
    image.levels.assign(levels.levels.size(), {});
    for (size_t i = 0; i < levels.levels.size(); ++i) {
        const DdsLevels::Level& level = levels.levels[i];
        std::vector<uint8_t>& out = image.levels[i];
        out.resize(level.rowBytes * level.rowCount);
        for (size_t row = 0; row < level.rowCount; ++row) {
            std::memcpy(out.data() + row * level.rowBytes, level.rows + row * level.pitch, level.rowBytes);
        }
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// TGA

struct TgaHeader {
    uint8_t idLength = 0, mapType = 0, type = 0;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint8_t bits = 0, descriptor = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint64_t mapOffset = 0, dataOffset = 0;
};

// The texel format a TGA of this depth decodes to.
D3DFORMAT TgaColourFormat(uint8_t bits, bool alpha)
{
    switch (bits) {
    case 15:
    case 16:
        return D3DFMT_A1R5G5B5;
    case 24:
        return D3DFMT_X8R8G8B8;
    case 32:
        return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_A8R8G8B8;
    default:
        return D3DFMT_UNKNOWN;
    }
}

HRESULT ReadTgaHeader(const uint8_t* data, size_t size, TgaHeader& h)
{
    if (size < 18 || size > 0xFFFFFFFFu) {
        return D3DXERR_INVALIDDATA;
    }
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    in.ReadUInt8(h.idLength).ReadUInt8(h.mapType).ReadUInt8(h.type);
    in.ReadUInt16(h.mapFirst).ReadUInt16(h.mapLength).ReadUInt8(h.mapEntryBits);
    in.ReadUInt16(h.x).ReadUInt16(h.y).ReadUInt16(h.width).ReadUInt16(h.height);
    in.ReadUInt8(h.bits).ReadUInt8(h.descriptor);
    const uint8_t base = h.type & 7;
    if ((h.type != 1 && h.type != 2 && h.type != 3 && h.type != 9 && h.type != 10 && h.type != 11) ||
        h.width == 0 || h.height == 0 || h.mapType > 1 || (h.descriptor & 0xC0)) {
        return D3DXERR_INVALIDDATA;
    }
    h.mapOffset = 18 + uint64_t(h.idLength);
    uint64_t mapBytes = 0;
    if (h.mapType == 1) {
        if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32) {
            return D3DXERR_INVALIDDATA;
        }
        mapBytes = uint64_t(h.mapLength) * ((h.mapEntryBits + 7) / 8);
    }
    h.dataOffset = h.mapOffset + mapBytes;
    if (h.dataOffset > size) {
        return D3DXERR_INVALIDDATA;
    }
    if (base == 1) {
        if (h.mapType != 1 || h.mapLength == 0 || (h.bits != 8 && h.bits != 16)) {
            return D3DXERR_INVALIDDATA;
        }
        h.format = TgaColourFormat(h.mapEntryBits, true);
    } else if (base == 2) {
        h.format = TgaColourFormat(h.bits, (h.descriptor & 0x0F) != 0);
    } else {
        h.format = h.bits == 8 ? D3DFMT_L8 : h.bits == 16 ? D3DFMT_A8L8 : D3DFMT_UNKNOWN;
    }
    if (h.format == D3DFMT_UNKNOWN) {
        return D3DXERR_INVALIDDATA;
    }
    // Raw data must be whole; RLE needs at least one byte per packet of up to
    // 128 texels.
    const uint64_t texels = uint64_t(h.width) * h.height;
    const uint64_t present = size - h.dataOffset;
    const uint64_t bytesPer = (h.bits + 7) / 8;
    if (h.type < 8 ? texels * bytesPer > present : (texels + 127) / 128 * (1 + bytesPer) > present) {
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}

// One stored TGA value (colour or map entry) to the output format's bytes.
void TgaTexel(const uint8_t* in, uint8_t bits, D3DFORMAT out, bool keepAlpha, uint8_t* texel)
{
    switch (bits) {
    case 8:
        texel[0] = in[0];
        break;
    case 15:
    case 16: {
        uint16_t v = uint16_t(in[0] | (in[1] << 8));
        if (out == D3DFMT_A8L8) {
            texel[0] = in[0];
            texel[1] = in[1];
            break;
        }
        if (!keepAlpha || bits == 15) {
            v |= 0x8000;
        }
        texel[0] = uint8_t(v);
        texel[1] = uint8_t(v >> 8);
        break;
    }
    case 24:
        texel[0] = in[0];
        texel[1] = in[1];
        texel[2] = in[2];
        texel[3] = 0xFF;
        break;
    default:
        texel[0] = in[0];
        texel[1] = in[1];
        texel[2] = in[2];
        texel[3] = in[3];
        break;
    }
}

HRESULT ReadTga(const uint8_t* data, size_t size, const ImageLimits& limits, Image& image)
{
    TgaHeader h;
    HRESULT hr = ReadTgaHeader(data, size, h);
    if (FAILED(hr)) {
        return hr;
    }
    const uint64_t texelBytes = FindFormat(h.format)->bytes;
    const uint64_t texels = uint64_t(h.width) * h.height;
    if (h.width > limits.maxWidth || h.height > limits.maxHeight || texels * texelBytes > limits.maxBytes) {
        return D3DXERR_INVALIDDATA;
    }
    const bool mapped = (h.type & 7) == 1;
    const uint32_t inBytes = (h.bits + 7) / 8;
    const uint32_t entryBytes = (h.mapEntryBits + 7) / 8;
    const bool alphaBits = (h.descriptor & 0x0F) != 0;
    // Texels in file order, decoded to the output format.
    std::vector<uint8_t> linear(size_t(texels * texelBytes));
    const uint8_t* at = data + h.dataOffset;
    const uint8_t* end = data + size;
    auto decode = [&](const uint8_t* value, uint8_t* texel) -> bool {
        if (!mapped) {
            TgaTexel(value, h.bits, h.format, alphaBits, texel);
            return true;
        }
        const uint32_t index = inBytes == 1 ? value[0] : uint32_t(value[0] | (value[1] << 8));
        if (index < h.mapFirst || index - h.mapFirst >= h.mapLength) {
            return false;
        }
        TgaTexel(data + h.mapOffset + uint64_t(index - h.mapFirst) * entryBytes, h.mapEntryBits, h.format, true,
                 texel);
        return true;
    };
    uint64_t done = 0;
    if (h.type < 8) {
        for (; done < texels; ++done, at += inBytes) {
            if (!decode(at, linear.data() + done * texelBytes)) {
                return D3DXERR_INVALIDDATA;
            }
        }
    } else {
        while (done < texels) {
            if (at >= end) {
                return D3DXERR_INVALIDDATA;
            }
            const uint8_t packet = *at++;
            const uint64_t count = (packet & 0x7F) + 1u;
            if (count > texels - done) {
                return D3DXERR_INVALIDDATA;  // a packet past the image
            }
            const bool run = packet & 0x80;
            const uint64_t need = run ? inBytes : count * inBytes;
            if (uint64_t(end - at) < need) {
                return D3DXERR_INVALIDDATA;
            }
            for (uint64_t i = 0; i < count; ++i) {
                uint8_t* texel = linear.data() + (done + i) * texelBytes;
                if (run && i > 0) {
                    std::memcpy(texel, texel - texelBytes, size_t(texelBytes));
                } else if (!decode(at + (run ? 0 : i * inBytes), texel)) {
                    return D3DXERR_INVALIDDATA;
                }
            }
            at += need;
            done += count;
        }
    }
    image.info = {h.width, h.height, 1, 1, h.format, D3DRTYPE_TEXTURE, D3DXIFF_TGA};
    image.faces = 1;
    image.levels.assign(1, std::vector<uint8_t>(linear.size()));
    // Rows go top down in memory: bit 5 set means the file starts at the top,
    // bit 4 that each row runs right to left.
    const bool top = h.descriptor & 0x20, rightToLeft = h.descriptor & 0x10;
    uint8_t* out = image.levels[0].data();
    const uint64_t rowBytes = uint64_t(h.width) * texelBytes;
    for (uint64_t y = 0; y < h.height; ++y) {
        const uint8_t* src = linear.data() + y * rowBytes;
        uint8_t* dst = out + (top ? y : h.height - 1 - y) * rowBytes;
        if (!rightToLeft) {
            std::memcpy(dst, src, size_t(rowBytes));
        } else {
            for (uint64_t x = 0; x < h.width; ++x) {
                std::memcpy(dst + (h.width - 1 - x) * texelBytes, src + x * texelBytes, size_t(texelBytes));
            }
        }
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// BMP

struct BmpHeader {
    uint32_t offset = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    bool topDown = false;
    uint64_t rowBytes = 0;
};

HRESULT ReadBmpHeader(const uint8_t* data, size_t size, BmpHeader& h)
{
    if (size < 54 || size > 0xFFFFFFFFu || data[0] != 'B' || data[1] != 'M') {
        return D3DXERR_INVALIDDATA;
    }
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    uint16_t magic = 0, reserved = 0, planes = 0;
    uint32_t fileSize = 0, infoSize = 0;
    in.ReadUInt16(magic).ReadUInt32(fileSize).ReadUInt16(reserved).ReadUInt16(reserved).ReadUInt32(h.offset);
    in.ReadUInt32(infoSize).ReadUInt32(h.width).ReadUInt32(h.height).ReadUInt16(planes).ReadUInt16(h.bits);
    in.ReadUInt32(h.compression);
    if (infoSize < 40 || (h.bits != 24 && h.bits != 32) || planes != 1 ||
        !(h.compression == 0 || (h.compression == 3 && h.bits == 32)) || h.width <= 0 || h.height == 0 ||
        h.height == INT32_MIN) {
        return D3DXERR_INVALIDDATA;
    }
    if (h.compression == 3) {
        // Bit fields are read only in their usual B, G, R order.
        if (size < 14 + 40 + 12) {
            return D3DXERR_INVALIDDATA;
        }
        uint32_t skipped = 0, r = 0, g = 0, b = 0;
        for (int i = 0; i < 5; ++i) {
            in.ReadUInt32(skipped);
        }
        in.ReadUInt32(r).ReadUInt32(g).ReadUInt32(b);
        if (r != 0xFF0000 || g != 0xFF00 || b != 0xFF) {
            return D3DXERR_INVALIDDATA;
        }
    }
    h.topDown = h.height < 0;
    if (h.topDown) {
        h.height = -h.height;
    }
    h.rowBytes = (uint64_t(h.width) * (h.bits / 8) + 3) / 4 * 4;
    const uint64_t needed = uint64_t(h.offset) + h.rowBytes * uint64_t(h.height);
    if (h.offset < 14 + infoSize || needed > size) {
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}

HRESULT ReadBmp(const uint8_t* data, size_t size, const ImageLimits& limits, Image& image)
{
    BmpHeader h;
    HRESULT hr = ReadBmpHeader(data, size, h);
    if (FAILED(hr)) {
        return hr;
    }
    const uint64_t w = uint64_t(h.width), ht = uint64_t(h.height);
    if (w > limits.maxWidth || ht > limits.maxHeight || w * ht * 4 > limits.maxBytes) {
        return D3DXERR_INVALIDDATA;
    }
    image.info = {UINT(w), UINT(ht), 1, 1, h.bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE,
                  D3DXIFF_BMP};
    image.faces = 1;
    image.levels.assign(1, std::vector<uint8_t>(size_t(w * ht * 4)));
    uint8_t* out = image.levels[0].data();
    for (uint64_t y = 0; y < ht; ++y) {
        const uint8_t* src = data + h.offset + (h.topDown ? y : ht - 1 - y) * h.rowBytes;
        uint8_t* dst = out + y * w * 4;
        if (h.bits == 32) {
            std::memcpy(dst, src, size_t(w * 4));
        } else {
            for (uint64_t x = 0; x < w; ++x) {
                dst[x * 4 + 0] = src[x * 3 + 0];
                dst[x * 4 + 1] = src[x * 3 + 1];
                dst[x * 4 + 2] = src[x * 3 + 2];
                dst[x * 4 + 3] = 0xFF;
            }
        }
    }
    return S_OK;
}

bool IsPng(const uint8_t* data, size_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool IsJpeg(const uint8_t* data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

bool IsDds(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

bool IsBmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

// Converts a library decode into an image after the limits checks the
// library wrapper made.
HRESULT FromDecoded(DecodedImage& decoded, D3DXIMAGE_FILEFORMAT fileFormat, Image& image)
{
    image.info = {decoded.width, decoded.height, 1, 1, decoded.format, D3DRTYPE_TEXTURE, fileFormat};
    image.faces = 1;
    image.levels.assign(1, {});
    image.levels[0].swap(decoded.texels);
    return S_OK;
}

}  // namespace

HRESULT ReadDdsLevels(const uint8_t* data, size_t size, const ImageLimits& limits, UINT skip, DdsLevels& levels)
{
    DdsLayout layout;
    HRESULT hr = ReadDdsLayout(data, size, layout);
    if (FAILED(hr)) {
        return hr;
    }
    const D3DXIMAGE_INFO& file = layout.info;
    skip = std::min(skip, file.MipLevels - 1);
    levels.fileInfo = file;
    D3DXIMAGE_INFO& info = levels.info;
    info = file;
    info.Width = std::max(1u, file.Width >> skip);
    info.Height = std::max(1u, file.Height >> skip);
    info.Depth = std::max(1u, file.Depth >> skip);
    info.MipLevels = file.MipLevels - skip;
    levels.faces = layout.faces;
    if (info.Width > limits.maxWidth || info.Height > limits.maxHeight || info.Depth > limits.maxDepth) {
        return D3DXERR_INVALIDDATA;
    }
    uint64_t total = 0;
    for (UINT level = skip; level < file.MipLevels; ++level) {
        total += LevelBytes(file.Format, std::max(1u, file.Width >> level), std::max(1u, file.Height >> level),
                            std::max(1u, file.Depth >> level));
    }
    if (total * levels.faces > limits.maxBytes) {
        return D3DXERR_INVALIDDATA;
    }
    levels.levels.clear();
    levels.levels.reserve(size_t(levels.faces) * info.MipLevels);
    for (UINT face = 0; face < levels.faces; ++face) {
        const uint8_t* at = data + layout.dataOffset + layout.faceBytes * face;
        for (UINT fileLevel = 0; fileLevel < file.MipLevels; ++fileLevel) {
            const UINT w = std::max(1u, file.Width >> fileLevel), h = std::max(1u, file.Height >> fileLevel),
                       d = std::max(1u, file.Depth >> fileLevel);
            const uint64_t tight = FormatRowPitch(file.Format, w);
            const uint64_t rows = uint64_t(FormatRowCount(file.Format, h)) * d;
            const uint64_t pitch = fileLevel == 0 ? layout.topRowPitch : tight;
            if (fileLevel >= skip) {
                levels.levels.push_back({at, size_t(pitch), size_t(tight), size_t(rows)});
            }
            at += pitch * rows;
        }
    }
    return S_OK;
}

HRESULT ReadImageInfo(const uint8_t* data, size_t size, D3DXIMAGE_INFO& info)
{
    if (!data) {
        return D3DXERR_INVALIDDATA;
    }
    if (IsDds(data, size)) {
        DdsLayout layout;
        const HRESULT hr = ReadDdsLayout(data, size, layout);
        if (SUCCEEDED(hr)) {
            info = layout.info;
        }
        return hr;
    }
    if (IsPng(data, size) || IsJpeg(data, size)) {
        DecodedImage decoded;
        const bool png = IsPng(data, size);
        const HRESULT hr = png ? DecodePng(data, size, ImageLimits{}, false, decoded)
                               : DecodeJpeg(data, size, ImageLimits{}, false, decoded);
        if (SUCCEEDED(hr)) {
            info = {decoded.width, decoded.height, 1, 1, decoded.format, D3DRTYPE_TEXTURE, png ? D3DXIFF_PNG : D3DXIFF_JPG};
        }
        return hr;
    }
    if (IsBmp(data, size)) {
        BmpHeader h;
        const HRESULT hr = ReadBmpHeader(data, size, h);
        if (SUCCEEDED(hr)) {
            info = {UINT(h.width), UINT(h.height), 1, 1, h.bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                    D3DRTYPE_TEXTURE, D3DXIFF_BMP};
        }
        return hr;
    }
    // TGA has no signature: it is the last kind tried.
    TgaHeader h;
    const HRESULT hr = ReadTgaHeader(data, size, h);
    if (SUCCEEDED(hr)) {
        info = {h.width, h.height, 1, 1, h.format, D3DRTYPE_TEXTURE, D3DXIFF_TGA};
    }
    return hr;
}

HRESULT ReadImage(const uint8_t* data, size_t size, const ImageLimits& limits, UINT skip, Image& image)
{
    if (!data) {
        return D3DXERR_INVALIDDATA;
    }
    try {
        if (IsDds(data, size)) {
            return ReadDds(data, size, limits, skip, image);
        }
        if (IsPng(data, size) || IsJpeg(data, size)) {
            DecodedImage decoded;
            const bool png = IsPng(data, size);
            const HRESULT hr =
                png ? DecodePng(data, size, limits, true, decoded) : DecodeJpeg(data, size, limits, true, decoded);
            return FAILED(hr) ? hr : FromDecoded(decoded, png ? D3DXIFF_PNG : D3DXIFF_JPG, image);
        }
        if (IsBmp(data, size)) {
            return ReadBmp(data, size, limits, image);
        }
        return ReadTga(data, size, limits, image);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---------------------------------------------------------------------------
// Writers

namespace {

// Little-endian fields through one stream per file.
class FieldWriter {
public:
    CBaseMemoryStreamOut stream;
    FieldWriter& U8(uint8_t v) { stream.WriteUInt8(v); return *this; }
    FieldWriter& U16(uint16_t v) { stream.WriteUInt16(v); return *this; }
    FieldWriter& U32(uint32_t v) { stream.WriteUInt32(v); return *this; }
    FieldWriter& Bytes(const void* p, size_t n) { stream.Write(p, uint32_t(n)); return *this; }
    void Into(std::vector<uint8_t>& out) const { out.assign(stream.GetBuffer(), stream.GetBuffer() + stream.Tell()); }
};

HRESULT WriteDds(const Image& image, std::vector<uint8_t>& file)
{
    const D3DXIMAGE_INFO& info = image.info;
    const FormatInfo* fi = FindFormat(info.Format);
    if (!fi || fi->depth) {
        return D3DERR_INVALIDCALL;
    }
    FieldWriter w;
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    flags |= fi->block ? DDSD_LINEARSIZE : DDSD_PITCH;
    if (info.MipLevels > 1) {
        flags |= DDSD_MIPMAPCOUNT;
    }
    const bool volume = info.ResourceType == D3DRTYPE_VOLUMETEXTURE;
    if (volume) {
        flags |= DDSD_DEPTH;
    }
    const uint32_t pitchOrSize = fi->block ? uint32_t(LevelBytes(info.Format, info.Width, info.Height, 1))
                                           : FormatRowPitch(info.Format, info.Width);
    w.U32(kDdsMagic).U32(kDdsHeaderSize).U32(flags).U32(info.Height).U32(info.Width).U32(pitchOrSize);
    w.U32(volume ? info.Depth : 0).U32(info.MipLevels);
    for (int i = 0; i < 11; ++i) {
        w.U32(0);
    }
    DdsPixelFormat pf{};
    bool found = false;
    for (const DdsMaskFormat& m : kDdsMasks) {
        if (m.format == info.Format) {
            pf = {m.flags | (m.a && m.flags != DDPF_ALPHA ? DDPF_ALPHAPIXELS : 0), 0, m.bits, m.r, m.g, m.b, m.a};
            found = true;
            break;
        }
    }
    if (!found) {
        pf = {DDPF_FOURCC, uint32_t(info.Format), 0, 0, 0, 0, 0};
    }
    w.U32(kDdsPixelFormatSize).U32(pf.flags).U32(pf.fourCC).U32(pf.bits).U32(pf.r).U32(pf.g).U32(pf.b).U32(pf.a);
    uint32_t caps = DDSCAPS_TEXTURE, caps2 = 0;
    if (info.MipLevels > 1) {
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    }
    if (image.faces == 6) {
        caps |= DDSCAPS_COMPLEX;
        caps2 |= DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES;
    }
    if (volume) {
        caps |= DDSCAPS_COMPLEX;
        caps2 |= DDSCAPS2_VOLUME;
    }
    w.U32(caps).U32(caps2).U32(0).U32(0).U32(0);
    for (const std::vector<uint8_t>& level : image.levels) {
        w.Bytes(level.data(), level.size());
    }
    w.Into(file);
    return S_OK;
}

// Grey images stay grey where the file can say so; anything else is BGRA.
bool HasAlpha(const Image& image) { return image.info.Format == D3DFMT_A8R8G8B8; }

HRESULT WriteTga(const Image& image, std::vector<uint8_t>& file)
{
    const D3DXIMAGE_INFO& info = image.info;
    if (info.Width > 0xFFFF || info.Height > 0xFFFF) {
        return D3DERR_INVALIDCALL;
    }
    const bool grey = info.Format == D3DFMT_L8, alpha = HasAlpha(image);
    const uint8_t bits = grey ? 8 : alpha ? 32 : 24;
    FieldWriter w;
    w.U8(0).U8(0).U8(grey ? 3 : 2).U16(0).U16(0).U8(0).U16(0).U16(0);
    w.U16(uint16_t(info.Width)).U16(uint16_t(info.Height)).U8(bits).U8(uint8_t((alpha ? 8 : 0) | 0x20));
    const std::vector<uint8_t>& texels = image.levels[0];
    if (grey || alpha) {
        w.Bytes(texels.data(), texels.size());
    } else {
        std::vector<uint8_t> row(size_t(info.Width) * 3);
        for (UINT y = 0; y < info.Height; ++y) {
            const uint8_t* src = texels.data() + size_t(y) * info.Width * 4;
            for (UINT x = 0; x < info.Width; ++x) {
                std::memcpy(&row[size_t(x) * 3], src + size_t(x) * 4, 3);
            }
            w.Bytes(row.data(), row.size());
        }
    }
    w.Into(file);
    return S_OK;
}

HRESULT WriteBmp(const Image& image, std::vector<uint8_t>& file)
{
    const D3DXIMAGE_INFO& info = image.info;
    const bool alpha = HasAlpha(image), grey = info.Format == D3DFMT_L8;
    const uint32_t bytes = alpha ? 4 : 3;
    const uint64_t rowBytes = (uint64_t(info.Width) * bytes + 3) / 4 * 4;
    const uint64_t dataBytes = rowBytes * info.Height;
    if (dataBytes + 54 > 0x7FFFFFFFu) {
        return D3DERR_INVALIDCALL;
    }
    FieldWriter w;
    w.U16(0x4D42).U32(uint32_t(54 + dataBytes)).U16(0).U16(0).U32(54);
    w.U32(40).U32(info.Width).U32(info.Height).U16(1).U16(uint16_t(bytes * 8)).U32(0).U32(uint32_t(dataBytes));
    w.U32(2835).U32(2835).U32(0).U32(0);
    const std::vector<uint8_t>& texels = image.levels[0];
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (UINT y = info.Height; y-- > 0;) {
        for (UINT x = 0; x < info.Width; ++x) {
            uint8_t* dst = &row[size_t(x) * bytes];
            if (grey) {
                dst[0] = dst[1] = dst[2] = texels[size_t(y) * info.Width + x];
            } else {
                std::memcpy(dst, &texels[(size_t(y) * info.Width + x) * 4], bytes);
            }
        }
        w.Bytes(row.data(), row.size());
    }
    w.Into(file);
    return S_OK;
}

}  // namespace

HRESULT WriteImage(const Image& image, D3DXIMAGE_FILEFORMAT format, std::vector<uint8_t>& file)
{
    if (image.levels.empty()) {
        return D3DERR_INVALIDCALL;
    }
    try {
        switch (format) {
        case D3DXIFF_DDS:
            return WriteDds(image, file);
        case D3DXIFF_TGA:
            return WriteTga(image, file);
        case D3DXIFF_BMP:
            return WriteBmp(image, file);
        case D3DXIFF_PNG:
            return EncodePng(image.levels[0].data(), image.info.Width, image.info.Height, image.info.Format, file);
        case D3DXIFF_JPG:
            return EncodeJpeg(image.levels[0].data(), image.info.Width, image.info.Height, image.info.Format,
                              kJpegQuality, file);
        default:
            return E_NOTIMPL;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::d3dx
