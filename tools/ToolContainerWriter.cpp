/*
 * Builds an enciphered container in memory: a plain ten-byte header, then the data padded to whole
 * AES blocks. The header keeps the unpadded length, since the zero padding cannot be told from
 * zeros in the data.
 */
#include "tools/ToolContainerWriter.h"

#include "base/BaseMemoryStream.h"

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <algorithm>
#include <cassert>

std::vector<uint8_t> ToolEncipherContainer(const uint8_t* key, const std::vector<uint8_t>& plain,
                                           uint32_t unusedFieldValue)
{
    // Keeps the rounding below from wrapping: 0xFFFFFFF0 + 15 still fits in 32 bits.
    assert(plain.size() <= 0xFFFFFFF0u);
    const uint32_t plainLength = uint32_t(plain.size());
    // Rounds up to whole blocks: 17 gives 32, 16 stays 16. Empty input gives 0, and the result is
    // the header alone.
    const uint32_t blockBytes = (plainLength + 15) / 16 * 16;

    CBaseMemoryStreamOut out(10 + blockBytes);
    out.WriteUInt8(uint8_t(unusedFieldValue)).WriteUInt8(uint8_t(unusedFieldValue));
    out.WriteUInt32(unusedFieldValue).WriteUInt32(plainLength);

    std::vector<uint8_t> blocks(blockBytes, 0);
    std::copy(plain.begin(), plain.end(), blocks.begin());
    if (blockBytes != 0) {
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption cipher(key, 16);
        cipher.ProcessData(blocks.data(), blocks.data(), blockBytes);
        out.Write(blocks.data(), blockBytes);
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}
