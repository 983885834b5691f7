#include "display/dx9/DspImageLoaderDX9.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "display/dx9/DspCodesDX9.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspTexturesDX9.h"
#include "platform/d3d9/d3dx9.h"

namespace {

bool IsDxt(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

uint32_t Halve(uint32_t v)
{
    return std::max<uint32_t>(1, v / 2);
}

uint32_t Blocks(uint32_t texels, uint32_t edge)
{
    return std::max<uint32_t>(1, (texels + edge - 1) / edge);
}

template <class T>
struct ComHolder {
    T* object = nullptr;
    ~ComHolder()
    {
        if (object)
            object->Release();
    }
    T* Take()
    {
        T* taken = object;
        object = nullptr;
        return taken;
    }
};

// Copies one level from its file bytes into a locked level.
struct LevelCopy {
    const uint8_t* source;
    uint32_t sourcePitch;
    uint32_t rows;
    uint32_t columns;
    uint32_t sourceBlock;
    uint32_t destinationBlock;
    bool convert;
};

void CopyLevel(const LevelCopy& level, const D3DLOCKED_RECT& locked, uint32_t lockedRows)
{
    uint8_t* destination = static_cast<uint8_t*>(locked.pBits);
    const uint32_t pitch = uint32_t(std::max(0, locked.Pitch));
    const uint32_t rows = std::min(level.rows, lockedRows);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* from = level.source + size_t(r) * level.sourcePitch;
        uint8_t* to = destination + size_t(r) * pitch;
        if (!level.convert) {
            std::memcpy(to, from, std::min(level.sourcePitch, pitch));
            continue;
        }
        const uint32_t bytes = std::min(level.sourceBlock, level.destinationBlock);
        for (uint32_t c = 0; c < level.columns; ++c) {
            const size_t at = size_t(c) * level.destinationBlock;
            if (at + bytes > pitch || size_t(c + 1) * level.sourceBlock > level.sourcePitch)
                break;
            std::memcpy(to + at, from + size_t(c) * level.sourceBlock, bytes);
        }
    }
}

// A read the stream could not satisfy whole: a file that shrank or failed.
bool ReadWhole(CBaseStreamIn& stream, void* to, uint32_t count)
{
    const uint64_t before = stream.Available();
    if (before < count)
        return false;
    stream.Read(to, count);
    return stream.Available() == before - count;
}

bool SkipWhole(CBaseStreamIn& stream, uint64_t count)
{
    uint8_t bytes[256];
    for (; count > 0; count -= std::min<uint64_t>(count, sizeof(bytes))) {
        if (!ReadWhole(stream, bytes, uint32_t(std::min<uint64_t>(count, sizeof(bytes)))))
            return false;
    }
    return true;
}

HRESULT CreateSurface(SDspTextureSlot& slot, IDirect3DDevice9* device, D3DFORMAT format)
{
    if (slot.flags & kDspTexRenderTarget) {
        D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
        if ((slot.flags & kDspTexMultisampled) && DspEngine().displayDX9)
            samples = DspMultisampleToD3D(DspEngine().displayDX9->Settings().multisampling);
        return device->CreateRenderTarget(slot.width, slot.height, format, samples, 0, FALSE, &slot.surface, nullptr);
    }
    return device->CreateOffscreenPlainSurface(slot.width, slot.height, format, DspPoolFromFlags(slot.flags),
                                              &slot.surface, nullptr);
}

}  // namespace

HRESULT DspCreateSlotSurface(SDspTextureSlot& slot, IDirect3DDevice9* device)
{
    return CreateSurface(slot, device, DspFormatToD3D(slot.format));
}

bool DspReadDdsHeader(CBaseStreamIn& stream, SDspDdsHeader& header)
{
    if (!BaseReadCheckedSpace(stream, 124))
        return false;
    stream.ReadUInt32(header.size).ReadUInt32(header.flags).ReadUInt32(header.height).ReadUInt32(header.width);
    stream.ReadUInt32(header.pitchOrLinearSize).ReadUInt32(header.depth).ReadUInt32(header.mipMapCount);
    stream.ReadArray(header.reserved1, 11);
    stream.ReadUInt32(header.formatSize).ReadUInt32(header.formatFlags).ReadUInt32(header.fourCC);
    stream.ReadUInt32(header.rgbBitCount).ReadUInt32(header.redMask).ReadUInt32(header.greenMask);
    stream.ReadUInt32(header.blueMask).ReadUInt32(header.alphaMask);
    stream.ReadArray(header.caps, 4);
    stream.ReadUInt32(header.reserved2);
    return true;
}

HRESULT DspReadDdsTexture(SDspTextureSlot& slot, IDirect3DDevice9* device, CBaseStreamIn& stream)
{
    SDspDdsHeader header;
    if (!device || !DspReadDdsHeader(stream, header) || header.size != 124)
        return E_FAIL;
    const bool cube = slot.kind == kDspTextureCube;
    if (slot.kind != kDspTexture2D && !cube)
        return E_FAIL;
    const D3DFORMAT format = DspFormatToD3D(slot.format);
    const bool dxt = IsDxt(format);
    const uint32_t width = header.width;
    const uint32_t height = header.height;
    // The slot's size and format come from D3DX's reading of the same header.
    if (width == 0 || height == 0 || width != slot.width || height != slot.height || (cube && width != height))
        return E_FAIL;
    const uint32_t sourceBits = dxt ? (format == D3DFMT_DXT1 ? 4 : 8) : header.rgbBitCount;
    if (!dxt && sourceBits != DspGetFormatBits(slot.format))
        return E_FAIL;
    const uint32_t edge = dxt ? 4 : 1;
    const uint32_t sourceBlock = edge * edge * sourceBits / 8;
    if (sourceBlock == 0)
        return E_FAIL;

    uint32_t fullChain = 1;
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = Halve(w), h = Halve(h))
        ++fullChain;
    const bool hasMips = (header.flags & kDdsdMipMapCount) != 0;
    UINT createLevels = D3DX_DEFAULT;
    if (slot.levels != -1)
        createLevels = UINT(slot.levels);
    else if (hasMips)
        createLevels = 1;  // the device makes the others from the top level

    const DWORD usage = DspUsageToD3D(slot.flags);
    const D3DPOOL pool = DspPoolFromFlags(slot.flags);
    ComHolder<IDirect3DTexture9> texture;
    ComHolder<IDirect3DCubeTexture9> cubeTexture;
    HRESULT hr = cube ? D3DXCreateCubeTexture(device, width, createLevels, usage, format, pool, &cubeTexture.object)
                      : D3DXCreateTexture(device, width, height, createLevels, usage, format, pool, &texture.object);
    if (FAILED(hr))
        return hr;
    IDirect3DBaseTexture9* created = cube ? static_cast<IDirect3DBaseTexture9*>(cubeTexture.object)
                                          : static_cast<IDirect3DBaseTexture9*>(texture.object);
    const uint32_t createdLevels = created->GetLevelCount();
    D3DSURFACE_DESC desc{};
    hr = cube ? cubeTexture.object->GetLevelDesc(0, &desc) : texture.object->GetLevelDesc(0, &desc);
    if (FAILED(hr))
        return hr;
    uint32_t destinationBits = sourceBits;
    const bool convert = desc.Format != format;
    if (convert) {
        if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8)
            return E_FAIL;
        destinationBits = 32;
    }
    const uint32_t destinationBlock = edge * edge * destinationBits / 8;

    // A default-pool texture cannot be locked: fill a system-memory copy
    // and send it over level by level.
    const bool staged = pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC);
    ComHolder<IDirect3DTexture9> stagingTexture;
    ComHolder<IDirect3DCubeTexture9> stagingCube;
    if (staged) {
        hr = cube ? device->CreateCubeTexture(width, createdLevels, 0, desc.Format, D3DPOOL_SYSTEMMEM,
                                              &stagingCube.object, nullptr)
                  : device->CreateTexture(desc.Width, desc.Height, createdLevels, 0, desc.Format, D3DPOOL_SYSTEMMEM,
                                          &stagingTexture.object, nullptr);
        if (FAILED(hr))
            return hr;
    }
    IDirect3DTexture9* fill2D = staged ? stagingTexture.object : texture.object;
    IDirect3DCubeTexture9* fillCube = staged ? stagingCube.object : cubeTexture.object;

    const uint32_t columns = Blocks(width, edge);
    const uint32_t rows = Blocks(height, edge);
    const bool pitched = (header.flags & kDdsdPitch) != 0;
    uint64_t stored = header.pitchOrLinearSize;
    if (stored == 0)
        stored = uint64_t(sourceBlock) * columns * (pitched ? 1 : rows);
    const uint64_t topBytes = pitched ? stored * rows : stored;
    const uint64_t sourcePitch = pitched ? stored : stored / rows;
    if (sourcePitch < uint64_t(sourceBlock) * columns || sourcePitch > 0xFFFFFFFFu)
        return E_FAIL;
    // Lower levels lie in tight rows, one after the other; each face holds
    // all the file's levels, of which the texture takes the first ones.
    const uint32_t fileLevels = hasMips ? std::max<uint32_t>(1, header.mipMapCount) : 1;
    if (fileLevels > fullChain)
        return E_FAIL;
    const uint32_t filledLevels = std::min(hasMips ? createdLevels : 1, fileLevels);
    uint64_t faceBytes = topBytes;
    uint64_t faceStride = topBytes;
    for (uint32_t k = 1, w = Halve(width), h = Halve(height); k < fileLevels; ++k, w = Halve(w), h = Halve(h)) {
        const uint64_t bytes = uint64_t(sourceBlock) * Blocks(w, edge) * Blocks(h, edge);
        faceStride += bytes;
        if (k < filledLevels)
            faceBytes += bytes;
    }
    const uint32_t faces = cube ? 6 : 1;
    // Levels and faces are read and passed over with 32-bit counts.
    if (faceStride > 0xFFFFFFFFu || faceStride * (faces - 1) + faceBytes > stream.Available())
        return E_FAIL;
    // A memory stream is read in place. From any other stream a level whose
    // rows lie as in the locked level is read straight into it; others go
    // through one buffer of the largest level.
    auto* memory = dynamic_cast<CBaseMemoryStreamIn*>(&stream);
    std::unique_ptr<uint8_t[]> buffer;

    for (uint32_t face = 0; face < faces; ++face) {
        const uint8_t* faceData = nullptr;
        const bool last = face + 1 == faces;
        if (memory) {
            faceData = memory->GetData() + memory->Tell();
            memory->Skip(uint32_t(last ? faceBytes : faceStride));
        }
        uint64_t offset = 0;
        for (uint32_t k = 0, w = width, h = height; k < filledLevels; ++k, w = Halve(w), h = Halve(h)) {
            LevelCopy level{};
            level.columns = Blocks(w, edge);
            level.rows = Blocks(h, edge);
            level.sourcePitch = k == 0 ? uint32_t(sourcePitch) : level.columns * sourceBlock;
            level.sourceBlock = sourceBlock;
            level.destinationBlock = destinationBlock;
            level.convert = convert;
            const uint64_t levelBytes = k == 0 ? topBytes : uint64_t(level.sourcePitch) * level.rows;
            if (faceData)
                level.source = faceData + offset;
            offset += levelBytes;
            D3DSURFACE_DESC levelDesc{};
            D3DLOCKED_RECT locked{};
            if (cube) {
                fillCube->GetLevelDesc(k, &levelDesc);
                hr = fillCube->LockRect(D3DCUBEMAP_FACES(face), k, &locked, nullptr, 0);
            } else {
                fill2D->GetLevelDesc(k, &levelDesc);
                hr = fill2D->LockRect(k, &locked, nullptr, 0);
            }
            if (FAILED(hr))
                return hr;
            const uint32_t lockedRows = Blocks(levelDesc.Height, edge);
            hr = S_OK;
            if (faceData) {
                CopyLevel(level, locked, lockedRows);
            } else if (!convert && locked.Pitch > 0 && uint32_t(locked.Pitch) == level.sourcePitch &&
                       lockedRows == level.rows) {
                const uint32_t rowBytes = uint32_t(uint64_t(level.sourcePitch) * level.rows);
                if (!ReadWhole(stream, locked.pBits, rowBytes) || !SkipWhole(stream, levelBytes - rowBytes))
                    hr = E_FAIL;
            } else {
                if (!buffer)
                    buffer.reset(new (std::nothrow) uint8_t[size_t(topBytes)]);
                if (!buffer)
                    hr = E_OUTOFMEMORY;
                else if (!ReadWhole(stream, buffer.get(), uint32_t(levelBytes)))
                    hr = E_FAIL;
                level.source = buffer.get();
                if (SUCCEEDED(hr))
                    CopyLevel(level, locked, lockedRows);
            }
            if (cube)
                fillCube->UnlockRect(D3DCUBEMAP_FACES(face), k);
            else
                fill2D->UnlockRect(k);
            if (FAILED(hr))
                return hr;
        }
        if (!faceData && !last && !SkipWhole(stream, faceStride - faceBytes))
            return E_FAIL;
    }

    if (staged) {
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint32_t k = 0; k < createdLevels; ++k) {
                ComHolder<IDirect3DSurface9> from;
                ComHolder<IDirect3DSurface9> to;
                if (cube) {
                    stagingCube.object->GetCubeMapSurface(D3DCUBEMAP_FACES(face), k, &from.object);
                    cubeTexture.object->GetCubeMapSurface(D3DCUBEMAP_FACES(face), k, &to.object);
                } else {
                    stagingTexture.object->GetSurfaceLevel(k, &from.object);
                    texture.object->GetSurfaceLevel(k, &to.object);
                }
                hr = from.object && to.object ? device->UpdateSurface(from.object, nullptr, to.object, nullptr)
                                              : E_FAIL;
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    if (cube)
        slot.cube = cubeTexture.Take();
    else
        slot.texture = texture.Take();
    return createdLevels == fullChain ? 0 : 1;
}

HRESULT DspLoadImageFromMemory(SDspTextureSlot& slot, IDirect3DDevice9* device, const void* data, uint32_t size,
                               int32_t skip, const D3DXIMAGE_INFO* given, bool givenKnown)
{
    if (!device || !data || size == 0)
        return E_FAIL;
    const D3DFORMAT format = DspFormatToD3D(slot.format);
    DWORD usage = DspUsageToD3D(slot.flags);
    if (skip == 0)
        usage &= ~DWORD(D3DUSAGE_AUTOGENMIPMAP);
    const DWORD mipFilter = ((slot.flags & kDspTexPointMipFilter) ? D3DX_FILTER_POINT : D3DX_FILTER_LINEAR) |
                            ((DWORD(skip) & D3DX_SKIP_DDS_MIP_LEVELS_MASK) << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT);
    const D3DPOOL pool = DspPoolFromFlags(slot.flags);
    const UINT levels = slot.levels == -1 ? D3DX_DEFAULT : UINT(uint16_t(slot.levels));
    const bool dds = size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
    D3DXIMAGE_INFO info{};
    bool read = givenKnown;
    if (given)
        info = *given;
    else
        read = SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data, size, &info));
    const bool known = read && DspFormatFromD3D(info.Format) == slot.format;

    switch (slot.kind) {
    case kDspTexture2D:
    case kDspTextureCube:
        // A cube with skipped levels goes through D3DX too: our reader would
        // copy the file's top level into the smaller faces.
        if (known && dds && skip == 0) {
            CBaseMemoryStreamIn stream(static_cast<const uint8_t*>(data) + 4, size - 4, false, false);
            return DspReadDdsTexture(slot, device, stream);
        }
        if (slot.kind == kDspTextureCube)
            return D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, slot.width, levels, usage, format,
                                                           pool, D3DX_DEFAULT, mipFilter, 0, nullptr, nullptr,
                                                           &slot.cube);
        return D3DXCreateTextureFromFileInMemoryEx(device, data, size, slot.width, slot.height, levels, usage,
                                                   format, pool, D3DX_DEFAULT, mipFilter, 0, nullptr, nullptr,
                                                   &slot.texture);
    case kDspTextureVolume:
        return D3DXCreateVolumeTextureFromFileInMemoryEx(device, data, size, slot.width, slot.height, slot.depth,
                                                         levels, usage, format, pool, D3DX_DEFAULT, mipFilter, 0,
                                                         nullptr, nullptr, &slot.volume);
    case kDspTextureSurface: {
        HRESULT hr = CreateSurface(slot, device, format);
        if (FAILED(hr))
            return hr;
        hr = D3DXLoadSurfaceFromFileInMemory(slot.surface, nullptr, nullptr, data, size, nullptr, D3DX_DEFAULT, 0,
                                             nullptr);
        if (FAILED(hr)) {
            slot.surface->Release();
            slot.surface = nullptr;
        }
        return hr;
    }
    default:
        return E_FAIL;
    }
}
