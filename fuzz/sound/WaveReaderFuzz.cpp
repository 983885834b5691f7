// Wave files from outside, read as the DirectSound 8 back end reads them. A
// file the reader accepts delivers exactly its data chunk's size, the same
// again after a rewind; its data then fills a DirectSound buffer of that
// size when the layer takes the format, which plays and is mixed.
// fuzz max_len: 1048576
#include "fuzz/FuzzSupport.h"
#include "platform/dsound/dsound_output.h"
#include "sound/SndWaveReader.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/sound/ToolWaveWriter.h"
#include "fuzz/sound/FuzzSoundFiles.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

IDirectSound8* Device()
{
    static IDirectSound8* device = [] {
        DirectSoundSetPulledOutput(true);
        IDirectSound8* made = nullptr;
        DirectSoundCreate8(nullptr, &made, nullptr);
        if (made != nullptr)
            made->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
        return made;
    }();
    return device;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("mono16.wav", ToolWriteWav(ToolMakeSinePcm(1, 22050, 300, 440.0)));
    SToolWave eight;
    eight.bits = 8;
    eight.data.assign(301, 200);
    seeds.Add("mono8_odd.wav", ToolWriteWave(eight));
    SToolWave floats;
    floats.formatTag = 3;
    floats.channels = 2;
    floats.bits = 32;
    floats.formatExtra = {0, 0};
    floats.data.assign(64, 0);
    seeds.Add("stereo_float.wav", ToolWriteWave(floats));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzSoundFileDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > FUZZ_MAX_LEN)
        return 0;
    CSndWaveReader reader;
    if (!reader.OpenMemory(data, uint32_t(size))) {
        FuzzCheck(reader.GetFormat() == nullptr && reader.GetSize() == 0);
        return 0;
    }
    const uint32_t length = reader.GetSize();
    FuzzCheck(length <= size);
    std::vector<uint8_t> first(length);
    std::vector<uint8_t> again(length);
    FuzzCheck(reader.Read(first.data(), length) == length);
    FuzzCheck(reader.ResetFile());
    FuzzCheck(reader.Read(again.data(), length + 16) == length);
    FuzzCheck(first == again);

    IDirectSound8* device = Device();
    if (device == nullptr)
        return 0;
    DSBUFFERDESC desc = {};
    desc.dwSize = kDsBufferDescSize;
    desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = length;
    desc.lpwfxFormat = const_cast<LPWAVEFORMATEX>(reader.GetFormat());
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr)) || buffer == nullptr)
        return 0;
    void* bytes = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(buffer->Lock(0, length, &bytes, &count, nullptr, nullptr, 0))) {
        FuzzCheck(count == length);
        std::memcpy(bytes, first.data(), count);
        buffer->Unlock(bytes, count, nullptr, 0);
    }
    buffer->SetVolume(-600);
    buffer->SetFrequency(reader.GetFormat()->nSamplesPerSec * 2);
    if (SUCCEEDED(buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        std::vector<float> out(2 * 512);
        DirectSoundPullOutput(device, out.data(), 512);
        DWORD status = 0;
        buffer->GetStatus(&status);
        FuzzCheck((status & DSBSTATUS_PLAYING) != 0);
    }
    buffer->Release();
    return 0;
}
