// Image files in memory: the DDS, TGA and BMP readers and writers of our own,
// PNG through libpng and JPEG through libjpeg-turbo. Readers check every size
// against the bytes present and the caller's limits before they allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3dx9.h"

namespace platform::d3dx {

// What a reader may allocate: the top level's extents and the bytes of all
// decoded texels together.
struct ImageLimits {
    uint64_t maxWidth = 16384;
    uint64_t maxHeight = 16384;
    uint64_t maxDepth = 2048;
    uint64_t maxBytes = 1ull << 30;
};

// A decoded file: faces (6 for a cube, else 1) of levels, each level tightly
// packed (FormatRowPitch rows, slices after each other).
struct Image {
    D3DXIMAGE_INFO info{};
    UINT faces = 1;
    // Index face * info.MipLevels + level.
    std::vector<std::vector<uint8_t>> levels;

    UINT LevelWidth(UINT level) const { return info.Width >> level ? info.Width >> level : 1; }
    UINT LevelHeight(UINT level) const { return info.Height >> level ? info.Height >> level : 1; }
    UINT LevelDepth(UINT level) const { return info.Depth >> level ? info.Depth >> level : 1; }
    const std::vector<uint8_t>& Level(UINT face, UINT level) const { return levels[face * info.MipLevels + level]; }
    std::vector<uint8_t>& Level(UINT face, UINT level) { return levels[face * info.MipLevels + level]; }
};

// Tight bytes of one level (all slices); 64-bit so that a damaged header cannot wrap.
uint64_t LevelBytes(D3DFORMAT format, uint64_t width, uint64_t height, uint64_t depth);
// 1 + halvings until every extent is 1.
UINT FullChain(UINT width, UINT height, UINT depth = 1);

// The header alone: D3DXERR_INVALIDDATA for anything that is not a whole,
// readable file of a known kind (the sizes are checked against the bytes).
HRESULT ReadImageInfo(const uint8_t* data, size_t size, D3DXIMAGE_INFO& info);
// The whole file. 'skip' drops that many top levels of a DDS (never all).
HRESULT ReadImage(const uint8_t* data, size_t size, const ImageLimits& limits, UINT skip, Image& image);

// A DDS file's levels where they lie in the file, after the same checks as
// ReadImage: index face * info.MipLevels + level.
struct DdsLevels {
    D3DXIMAGE_INFO fileInfo{};  // before the skip
    D3DXIMAGE_INFO info{};      // after it
    UINT faces = 1;
    struct Level {
        const uint8_t* rows;
        size_t pitch;     // in the file: padded for the top level, else tight
        size_t rowBytes;  // tight
        size_t rowCount;  // rows of texels or blocks, all slices
    };
    std::vector<Level> levels;
};
HRESULT ReadDdsLevels(const uint8_t* data, size_t size, const ImageLimits& limits, UINT skip, DdsLevels& levels);

// A file of the image (2D: every face and level for DDS, the top level of face
// 0 otherwise). E_NOTIMPL for PPM, DIB, HDR and PFM. The non-DDS writers take
// A8R8G8B8, X8R8G8B8 and L8 images; other formats are converted first.
HRESULT WriteImage(const Image& image, D3DXIMAGE_FILEFORMAT format, std::vector<uint8_t>& file);

// JPEG quality of the writer.
inline constexpr int kJpegQuality = 90;

}  // namespace platform::d3dx
