/*
 * Serialises an SToolWave into one RIFF WAVE image. The true sizes are worked out first and decide
 * the layout and padding; claimed sizes replace only the stored size fields.
 */
#include "tools/sound/ToolWaveWriter.h"

#include "base/BaseMemoryStream.h"
#include "tools/sound/ToolStoredCount.h"

std::vector<uint8_t> ToolWriteWave(const SToolWave& wave)
{
    const bool pcm = wave.formatTag == 1;
    // A tag other than PCM adds a 16-bit size and the extra bytes: 3 extra bytes make 16 + 2 + 3 =
    // 21, followed by one pad byte.
    const uint32_t formatBytes = 16 + (pcm ? 0 : 2 + uint32_t(wave.formatExtra.size()));
    const uint32_t dataBytes = uint32_t(wave.data.size());
    // Chunks are padded to an even size.
    const uint32_t formatPad = formatBytes & 1;
    // Leaves out the 8 bytes of "RIFF" and this field itself: 4 bytes of PCM data give 4 + 8 + 16
    // + 8 + 4 = 40 in a 48-byte file.
    const uint32_t riffBytes = 4 + 8 + formatBytes + formatPad + 8 + dataBytes + (dataBytes & 1);
    const uint16_t align = uint16_t(wave.channels * wave.bits / 8);
    CBaseMemoryStreamOut out;
    out.Write("RIFF", 4);
    out.WriteUInt32(uint32_t(ToolStoredCount(wave.claimedRiffBytes, riffBytes)));
    out.Write("WAVE", 4);
    out.Write("fmt ", 4);
    out.WriteUInt32(uint32_t(ToolStoredCount(wave.claimedFormatBytes, formatBytes)));
    out.WriteUInt16(wave.formatTag);
    out.WriteUInt16(wave.channels);
    out.WriteUInt32(wave.rate);
    out.WriteUInt32(wave.rate * align);
    out.WriteUInt16(align);
    out.WriteUInt16(wave.bits);
    if (!pcm) {
        out.WriteUInt16(uint16_t(wave.formatExtra.size()));
        if (!wave.formatExtra.empty())
            out.Write(wave.formatExtra.data(), uint32_t(wave.formatExtra.size()));
        if (formatPad != 0)
            out.WriteUInt8(0);
    }
    out.Write("data", 4);
    out.WriteUInt32(uint32_t(ToolStoredCount(wave.claimedDataBytes, dataBytes)));
    if (dataBytes != 0)
        out.Write(wave.data.data(), dataBytes);
    if ((dataBytes & 1) != 0)
        out.WriteUInt8(0);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}
