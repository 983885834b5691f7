/*
 * Lays out emitter records of differing versions, choosing parts by the record version while the
 * shared parts follow their own. Version 10 is the step between: it has the motion record but no
 * lighting layer.
 */
#include "tools/fendrix/ToolEmitterRecord.h"

#include "base/BaseStream.h"

#include <cstring>

namespace {

// Motion words in the order the legacy block stores them.
constexpr uint32_t kLegacyOrder[20] = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 8, 9, 10, 11, 12, 13, 14, 15};
// This is the first byte of word 24, since 96 / 4 = 24.
constexpr uint32_t kNoStopByte = 96;

}  // namespace

// Motion words 16 to 23 have no place in the block and are dropped; block words 20 to 40 stay
// zero.
SToolLegacyMotion SToolLegacyMotion::FromMotionWords(const std::array<float, 28>& motionWords, bool noStop)
{
    SToolLegacyMotion block;
    for (uint32_t i = 0; i < 20; ++i)
        block.words[i] = motionWords[kLegacyOrder[i]];
    block.noStop = noStop ? 1 : 0;
    return block;
}

void ToolWriteEmitterRecord(CBaseStreamOut& out, const SToolEmitterRecord& record)
{
    out.WriteUInt16(record.version);
    if (record.version >= 9)
        ToolWriteElementCommon(out, record.common);
    ToolWriteParticleCount(out, record.count);
    ToolWriteParticleLook(out, record.look);
    ToolWriteColorSizeRamp(out, record.ramp);
    if (record.version < 10) {
        // Little-endian words, with the NoStop byte laid over its word.
        uint8_t bytes[41 * 4];
        for (uint32_t i = 0; i < 41; ++i) {
            uint32_t bits = 0;
            // memcpy keeps the float's exact bits, and the shifts fix the byte order on any host:
            // 1.0f becomes 00 00 80 3F.
            std::memcpy(&bits, &record.legacyMotion.words[i], 4);
            for (uint32_t b = 0; b < 4; ++b)
                bytes[4 * i + b] = uint8_t(bits >> (8 * b));
        }
        // A negative noStop leaves the word's own byte in place.
        if (record.legacyMotion.noStop >= 0)
            bytes[kNoStopByte] = uint8_t(record.legacyMotion.noStop);
        for (uint8_t byte : bytes)
            out.WriteUInt8(byte);
    } else {
        ToolWriteParticleMotion(out, record.motion);
    }
    if (record.version >= 11)
        ToolWriteLightingLayer(out, record.layer);
}

std::vector<uint8_t> ToolMakeEmitterRecord(const SToolEmitterRecord& record)
{
    return ToolWrittenBytes([&record](CBaseStreamOut& out) { ToolWriteEmitterRecord(out, record); });
}
