// What the image-file fuzz targets share: read the information, load the
// file into a headless device as a 2D, cube or volume texture, and save what
// loaded in every writable format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/d3d9/d3dx9.h"
#include "tools/d3dx/ToolDevice.h"

namespace fuzzimages {

inline IDirect3DDevice9* Device()
{
    // A budget that large headers hit, and padded rows.
    static IDirect3DDevice9* device = tools::d3dx::HeadlessDevice(64ull << 20, 4);
    return device;
}

inline void SaveAll(IDirect3DBaseTexture9* texture)
{
    for (D3DXIMAGE_FILEFORMAT format : {D3DXIFF_DDS, D3DXIFF_BMP, D3DXIFF_TGA, D3DXIFF_PNG, D3DXIFF_JPG}) {
        ID3DXBuffer* buffer = nullptr;
        if (SUCCEEDED(D3DXSaveTextureToFileInMemory(&buffer, format, texture, nullptr))) {
            FuzzCheck(buffer && buffer->GetBufferSize() > 0);
            D3DXIMAGE_INFO info{};
            FuzzCheck(SUCCEEDED(D3DXGetImageInfoFromFileInMemory(buffer->GetBufferPointer(),
                                                                  buffer->GetBufferSize(), &info)));
            buffer->Release();
        }
    }
}

inline int Run(const uint8_t* data, size_t size)
{
    IDirect3DDevice9* device = Device();
    if (!device || size == 0) {
        return 0;
    }
    D3DXIMAGE_INFO info{};
    const bool known = SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data, UINT(size), &info));
    const DWORD mipFilter = D3DX_SKIP_DDS_MIP_LEVELS(size % 3, (size & 4) ? D3DX_FILTER_POINT : D3DX_FILTER_LINEAR);
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT,
                                                           D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                           D3DX_DEFAULT, mipFilter, 0, nullptr, nullptr, &texture);
    FuzzCheck(FAILED(hr) == (texture == nullptr));
    if (texture) {
        FuzzCheck(known);
        SaveAll(texture);
        texture->Release();
    }
    if (known && info.ResourceType == D3DRTYPE_CUBETEXTURE) {
        IDirect3DCubeTexture9* cube = nullptr;
        if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                              D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                              D3DX_DEFAULT, 0, nullptr, nullptr, &cube))) {
            SaveAll(cube);
            cube->Release();
        }
    }
    if (known && info.ResourceType == D3DRTYPE_VOLUMETEXTURE) {
        IDirect3DVolumeTexture9* volume = nullptr;
        if (SUCCEEDED(D3DXCreateVolumeTextureFromFileInMemoryEx(
                device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &volume))) {
            SaveAll(volume);
            volume->Release();
        }
    }
    return 0;
}

}  // namespace fuzzimages
