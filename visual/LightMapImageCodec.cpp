#include "visual/LightMapImageCodec.h"

#include "visual/LightMapImageStream.h"

#include <PGFimage.h>

#include <cstring>
#include <vector>

namespace Visual {

namespace {

int kMap3[3] = {2, 1, 0};
int kMap4[4] = {3, 2, 1, 0};

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool AcceptedShape(uint32_t width, uint32_t height, uint32_t channels, uint32_t bpp)
{
    return width > 0 && height > 0 && width <= CLightMapImageCodec::kMaxSide &&
           height <= CLightMapImageCodec::kMaxSide && (channels == 3 || channels == 4) && bpp == channels * 8;
}

// What libpgf will read of an image, checked against the bytes there before
// it is opened: libpgf sizes its buffers from the header (the user data, a
// whole channel of a level-less image, every subband) and notices missing
// data only when it reaches it, so a few bytes claiming 8192 x 8192 would
// take it a gigabyte first.
bool ImageAccepted(const uint8_t* bytes, uint32_t count)
{
    constexpr uint32_t kMagicVersion = 4;
    if (count < kMagicVersion || std::memcmp(bytes, "PGF", 3) != 0) return false;
    const uint32_t version = bytes[3];
    // Images before libpgf's second header layout hold no level lengths;
    // images with regions of interest crash libpgf's whole-image export.
    if ((version & Version2) == 0 || (version & PGFROI) != 0) return false;
    const uint32_t sizeField = (version & Version6) ? 4 : 2;
    const uint32_t at = kMagicVersion + sizeField;
    if (count < at) return false;
    const uint32_t headerSize = sizeField == 4 ? ReadU32(bytes + 4) : (bytes[4] | bytes[5] << 8);
    // The header with its colour table and user data, allocated as stated.
    if (headerSize < HeaderSize || headerSize > count - at) return false;
    const uint8_t* h = bytes + at;
    const uint32_t width = ReadU32(h);
    const uint32_t height = ReadU32(h + 4);
    const uint32_t levels = h[8];
    const uint32_t quality = h[9];
    const uint32_t channels = h[11];
    if (!AcceptedShape(width, height, channels, h[10])) return false;
    // libpgf writes a level only while the shorter side still holds its
    // five-value wavelet filter at that depth; with more levels its inverse
    // transform writes past its subbands (unseen by the sanitizers, as
    // libpgf is not instrumented) and frees memory it never allocated. It
    // takes no quality beyond its maximum.
    constexpr uint64_t kFilterLength = 5;
    const uint32_t side = width < height ? width : height;
    if (levels > MaxLevel || quality > MaxQuality) return false;
    if (levels > 0 && side < (kFilterLength << levels)) return false;

    const uint64_t tableAt = uint64_t(at) + headerSize;
    const uint64_t dataAt = tableAt + uint64_t(WordBytes) * levels;
    if (dataAt > count) return false;
    // The values of every channel; above the downsampling quality libpgf
    // may keep the colour channels at half size, so count them so.
    uint64_t values = uint64_t(width) * height;
    const uint64_t colourValues =
        quality > DownsampleThreshold ? uint64_t((width + 1) / 2) * ((height + 1) / 2) : uint64_t(width) * height;
    values += colourValues * (channels - 1);
    if (levels == 0) return count - dataAt >= values * DataTSize;

    // The level lengths must lie within the bytes, and the macro blocks the
    // values need within the levels: each a 16-bit count of 1 to BufferSize
    // words and those words, giving BufferSize values.
    uint64_t stated = 0;
    for (uint32_t level = 0; level < levels; ++level) stated += ReadU32(bytes + tableAt + WordBytes * level);
    if (stated > count - dataAt) return false;
    const uint64_t end = dataAt + stated;
    uint64_t block = dataAt;
    for (uint64_t blocks = (values + BufferSize - 1) / BufferSize; blocks > 0; --blocks) {
        if (end - block < 2) return false;
        const uint32_t words = bytes[block] | bytes[block + 1] << 8;
        if (words == 0 || words > BufferSize) return false;
        block += 2 + uint64_t(WordBytes) * words;
        if (block > end) return false;
    }
    return true;
}

}  // namespace

CLightMapImageCodec::CLightMapImageCodec(bool swap) : m_swap(swap) {}

CLightMapImageCodec::~CLightMapImageCodec() = default;

void CLightMapImageCodec::Grow(uint32_t bytes)
{
    if (m_capacity >= bytes) return;
    m_buffer.reset(new uint8_t[bytes]);
    m_capacity = bytes;
}

bool CLightMapImageCodec::Fail()
{
    m_resultBytes = 0;
    return false;
}

bool CLightMapImageCodec::Decode(const uint8_t* bytes, uint32_t count, bool keepOrder)
{
    m_resultBytes = 0;
    if (bytes == nullptr || !ImageAccepted(bytes, count)) return Fail();
    try {
        CLightMapImageStream stream(bytes, count);
        CPGFImage image;
        image.Open(&stream);
        const PGFHeader* header = image.GetHeader();
        if (!AcceptedShape(header->width, header->height, header->channels, header->bpp)) return Fail();
        image.Read();
        const uint32_t channels = header->channels;
        const uint32_t bytesNeeded = header->width * header->height * channels;
        Grow(bytesNeeded);
        int* map = (m_swap && !keepOrder) ? (channels == 3 ? kMap3 : kMap4) : nullptr;
        image.GetBitmap(static_cast<int>(header->width * channels), m_buffer.get(), header->bpp, map);
        m_width = header->width;
        m_height = header->height;
        m_channels = channels;
        m_quality = header->quality;
        m_resultBytes = bytesNeeded;
        return true;
    } catch (const IOException&) {
        return Fail();
    } catch (const std::exception&) {
        return Fail();
    }
}

bool CLightMapImageCodec::Encode(const uint8_t* pixels, uint32_t /*count*/, uint32_t width, uint32_t height,
                                 uint32_t channels, uint32_t quality, bool keepOrder)
{
    m_resultBytes = 0;
    if (pixels == nullptr || !AcceptedShape(width, height, channels, channels * 8) || quality > MaxQuality) {
        return Fail();
    }
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_quality = quality;
    try {
        PGFHeader header;
        header.width = width;
        header.height = height;
        header.nLevels = 0;  // libpgf derives it from the size
        header.quality = static_cast<UINT8>(quality);
        header.bpp = static_cast<UINT8>(channels == 3 ? 24 : 32);
        header.channels = static_cast<UINT8>(channels);
        header.mode = channels == 3 ? ImageModeRGBColor : ImageModeRGBA;
        header.usedBitsPerChannel = 0;
        CPGFImage image;
        image.SetHeader(header);
        int* map = (m_swap && !keepOrder) ? (channels == 3 ? kMap3 : kMap4) : nullptr;
        // libpgf reads the pixels only; its interface is not const.
        image.ImportBitmap(static_cast<int>(width * channels), const_cast<uint8_t*>(pixels), header.bpp, map);
        // Noise can take libpgf more than four bytes a pixel, so the stream
        // grows as it writes.
        std::vector<uint8_t> encoded;
        encoded.reserve(kInitialStreamSize);
        CLightMapImageStream stream(encoded);
        UINT32 written = 0;
        image.Write(&stream, &written);
        if (written != encoded.size()) return Fail();
        Grow(written);
        std::memcpy(m_buffer.get(), encoded.data(), written);
        m_resultBytes = written;
        return true;
    } catch (const IOException&) {
        return Fail();
    } catch (const std::exception&) {
        return Fail();
    }
}

}  // namespace Visual
