// Real-time DXT1 and DXT5 compression of 32-bit images (blue, green, red,
// alpha in memory) by a bounding-box fit: no endpoint search, the inset
// per-channel box gives the endpoints and a fixed rule the indices.
#pragma once

#include <cstdint>

namespace Visual {

class CICmCreateDXT {
public:
    virtual ~CICmCreateDXT() = default;
    // Returns the bytes written: width x height / 2 without alpha (DXT1),
    // width x height with it (DXT5). Sides that are not positive multiples
    // of 4 write nothing and return 0.
    virtual uint32_t Compress(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                              bool withAlpha) = 0;

protected:
    uint8_t* m_out = nullptr;
};

// The reference kind: plain integer code.
class CICmCreateDXTC : public CICmCreateDXT {
public:
    uint32_t Compress(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                      bool withAlpha) override;
};

#if defined(__SSE2__)
// The 128-bit kind: SSE2 over the 16 pixels of a block. Same bytes as the
// plain kind.
class CICmCreateDXTSS2 : public CICmCreateDXT {
public:
    uint32_t Compress(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                      bool withAlpha) override;
};

// The 64-bit kind: two pixels a lane. Same bytes as the plain kind.
class CICmCreateDXTMMX : public CICmCreateDXT {
public:
    uint32_t Compress(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                      bool withAlpha) override;
};
#endif

// The caller owns the result: the 128-bit kind for useSSE2, else the 64-bit
// kind for useMMX, else the plain kind; a build without SSE2 always answers
// the plain kind.
CICmCreateDXT* CreateDXTCompressor(bool useSSE2, bool useMMX);

// The index rules every kind follows, for one pixel.
// minimum and maximum are the block's inset alpha values.
uint8_t DxtAlphaIndex(uint8_t alpha, uint8_t minimum, uint8_t maximum);

}  // namespace Visual
