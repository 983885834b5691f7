// In-memory PGF light-map images to interleaved 8-bit pixels and back, over
// libpgf. One buffer holds the last result and only ever grows, so a worker
// decoding image after image reallocates rarely.
#pragma once

#include <cstdint>
#include <memory>

namespace Visual {

class CLightMapImageCodec {
public:
    // Light maps are 3 or 4 channels of 8 bits, no side beyond this.
    static constexpr uint32_t kMaxSide = 8192;
    static constexpr uint32_t kInitialStreamSize = 204800;

    // The most a decoded byte differs from the byte encoded: quality 0 is
    // lossless and qualities up to 3 stay within 2^(quality + 2); above 3
    // libpgf keeps the colour channels at half size, which no bound covers.
    static constexpr uint32_t MaxError(uint32_t quality) { return quality == 0 ? 0 : quality <= 3 ? 4u << quality : 255; }

    // swap: reverse the channel order on import and export (unless a call
    // asks to keep it).
    explicit CLightMapImageCodec(bool swap = false);
    ~CLightMapImageCodec();
    CLightMapImageCodec(const CLightMapImageCodec&) = delete;
    CLightMapImageCodec& operator=(const CLightMapImageCodec&) = delete;

    // All levels into rows of width x channels bytes. False for anything
    // that is not a 3- or 4-channel 8-bit image within the side limit, or
    // that libpgf cannot read; the result is then empty.
    bool Decode(const uint8_t* bytes, uint32_t count, bool keepOrder);
    // count is not used: the image is width x height x channels bytes.
    bool Encode(const uint8_t* pixels, uint32_t count, uint32_t width, uint32_t height, uint32_t channels,
                uint32_t quality, bool keepOrder);

    const uint8_t* Buffer() const { return m_buffer.get(); }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t ResultBytes() const { return m_resultBytes; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Channels() const { return m_channels; }
    uint32_t Quality() const { return m_quality; }

private:
    void Grow(uint32_t bytes);
    bool Fail();

    bool m_swap;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_resultBytes = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_channels = 0;
    uint32_t m_quality = 0;
};

}  // namespace Visual
