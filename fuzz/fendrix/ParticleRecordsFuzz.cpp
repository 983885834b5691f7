// The particle templates' shared records from outside: the first byte picks
// the record, the rest is read by its reader. A record that reads holds only
// what its kinds can use; one that writes reads back the same.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxParticleRecords.h"
#include "fuzz/FuzzSupport.h"
#include "tools/fendrix/ToolParticleRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum ERecord : uint8_t { Count, Look, Ramp, Lighting, Motion, kRecordCount };

std::vector<uint8_t> Written(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, false);
    switch (data[0] % kRecordCount) {
    case Count: {
        SFdxParticleCount record;
        if (!ReadParticleCount(stream, record))
            break;
        FuzzCheck(record.maxCount <= FdxMaxParticleCount);
        CBaseMemoryStreamOut out;
        WriteParticleCount(out, record);
        const std::vector<uint8_t> bytes = Written(out);
        CBaseMemoryStreamIn again(bytes.data(), uint32_t(bytes.size()), false, false);
        SFdxParticleCount copy;
        FuzzCheck(ReadParticleCount(again, copy));
        FuzzCheck(copy.maxCount == record.maxCount && copy.flag == record.flag &&
                  std::memcmp(&copy.lifetime, &record.lifetime, sizeof(float)) == 0);
        break;
    }
    case Look: {
        SFdxParticleLook record;
        if (!ReadParticleLook(stream, record))
            break;
        FuzzCheck(record.frameCount >= 1 && record.frameCount <= SFdxParticleLook::kMaxFrames);
        FuzzCheck(std::memchr(record.textureName, 0, sizeof(record.textureName)) != nullptr);
        FuzzCheck(record.animated == 0 || record.frameCount > 1);
        break;
    }
    case Ramp: {
        SFdxColorSizeRamp record;
        if (!ReadColorSizeRamp(stream, record))
            break;
        FuzzCheck(record.colorKeys.size() >= 2 && record.sizeKeys.size() >= 2);
        record.Scale(2.0f);
        break;
    }
    case Lighting: {
        SFdxLightingLayer record;
        if (!ReadLightingLayer(stream, record))
            break;
        CBaseMemoryStreamOut out;
        WriteLightingLayer(out, record);
        const std::vector<uint8_t> bytes = Written(out);
        CBaseMemoryStreamIn again(bytes.data(), uint32_t(bytes.size()), false, false);
        SFdxLightingLayer copy;
        FuzzCheck(ReadLightingLayer(again, copy));
        FuzzCheck(copy.lit == record.lit && copy.normalMapped == record.normalMapped &&
                  copy.normalMapName == record.normalMapName);
        break;
    }
    case Motion: {
        SFdxParticleMotion record;
        if (!ReadParticleMotion(stream, record))
            break;
        FuzzCheck(record.words[SFdxParticleMotion::BirthSpread] != 0.0f);
        break;
    }
    default:
        break;
    }
    return 0;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (uint32_t version : {1u, 2u, 3u}) {
        SToolParticleCount count;
        count.version = version;
        seeds.Add("count" + std::to_string(version), Count, ToolMakeParticleRecord(count));
        SToolLightingLayer lighting;
        lighting.version = version;
        seeds.Add("lighting" + std::to_string(version), Lighting, ToolMakeParticleRecord(lighting));
        SToolColorSizeRamp ramp;
        ramp.version = version;
        seeds.Add("ramp" + std::to_string(version), Ramp, ToolMakeParticleRecord(ramp));
    }
    for (uint32_t version : {1u, 3u, 5u}) {
        SToolParticleLook look;
        look.version = version;
        look.frames.assign(2, {0.0f, 0.0f, 0.5f, 1.0f});
        look.animated = 1;
        seeds.Add("look" + std::to_string(version), Look, ToolMakeParticleRecord(look));
        SToolParticleMotion motion;
        motion.version = version;
        seeds.Add("motion" + std::to_string(version), Motion, ToolMakeParticleRecord(motion));
    }
}
