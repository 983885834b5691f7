// PNG through libpng and JPEG through libjpeg-turbo. Every library error
// answers D3DXERR_INVALIDDATA (the libraries' jumps never cross a C++ frame
// that owns anything); warnings pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3dx/D3DXImage.h"

namespace platform::d3dx {

struct DecodedImage {
    UINT width = 0;
    UINT height = 0;
    // L8 for grey without alpha, A8R8G8B8 with alpha, else X8R8G8B8 (JPEG always).
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<uint8_t> texels;  // tight rows, top down
};

// With 'texels' false only the header is read (sizes and format).
HRESULT DecodePng(const uint8_t* data, size_t size, const ImageLimits& limits, bool texels, DecodedImage& image);
HRESULT DecodeJpeg(const uint8_t* data, size_t size, const ImageLimits& limits, bool texels, DecodedImage& image);
// Texels of the file's own format (four bytes each: JPEG always, PNG but
// grey without alpha) written straight into 'rows' (at 'pitch'); the file
// must be exactly width x height.
HRESULT DecodeJpegInto(const uint8_t* data, size_t size, const ImageLimits& limits, UINT width, UINT height,
                       uint8_t* rows, size_t pitch);
HRESULT DecodePngInto(const uint8_t* data, size_t size, const ImageLimits& limits, UINT width, UINT height,
                      uint8_t* rows, size_t pitch);

// From tight A8R8G8B8, X8R8G8B8 or L8 rows.
HRESULT EncodePng(const uint8_t* texels, UINT width, UINT height, D3DFORMAT format, std::vector<uint8_t>& file);
HRESULT EncodeJpeg(const uint8_t* texels, UINT width, UINT height, D3DFORMAT format, int quality,
                   std::vector<uint8_t>& file);

}  // namespace platform::d3dx
