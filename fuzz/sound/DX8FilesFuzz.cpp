// The DirectSound 8 back end's own paths for wave files from outside: a
// template loaded by name opens its file through the wave reader, which
// reads disk files through the multimedia-file functions. The file is
// served by a memory archive, which those functions cannot open (the
// template stays without format and data, and silent), and from a disk
// folder, where the reader parses it through the buffered disk path: what
// that path reads must be what the memory path reads of the same bytes. A
// plain PCM wave file gives the header's rate and data size, and the sounds
// of both templates play or refuse to without harm, mixing to finite
// samples.
// fuzz max_len: 1048576
// fuzz slow: inputs run to 1 MiB (real sound files run larger) and each is
// written to a disk file, read whole by two wave readers, held by two sound
// buffers and decoded to floats for the mix; under the sanitizers every
// buffer that size is freshly mapped, so a 1 MiB input takes about 150-250
// ms of processor time, mostly page faults (a 100-byte one about 4 ms)
#include "fuzz/FuzzSupport.h"
#include "fuzz/sound/FuzzSoundArchive.h"
#include "fuzz/sound/FuzzSoundFiles.h"
#include "platform/dsound/dsound_output.h"
#include "sound/SndMainDX8.h"
#include "sound/SndWaveReader.h"
#include "tools/ToolPakWriter.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/sound/ToolWaveWriter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char* const kArchiveName = "sounds\\fuzz.wav";
const char* const kDiskName = "disk.wav";

// A folder of the process's own, the back end's second search folder.
struct SFolder {
    std::string path;
    SFolder()
    {
        path = FuzzMakeTemporaryFolder("dunmarch-dx8-fuzz-");
    }
};

const std::string& Folder()
{
    static SFolder folder;
    return folder.path;
}

CSndMainDX8& Main()
{
    static CSndMainDX8* main = [] {
        DirectSoundSetPulledOutput(true);
        auto* made = new CSndMainDX8(nullptr);
        FuzzCheck(made->GetDirectSound() != nullptr);
        made->searchFolders.push_back(Folder());
        return made;
    }();
    return *main;
}

// What a reader gives before its data: whether it opened, the format and
// the extra bytes.
struct SRead {
    bool open = false;
    std::vector<uint8_t> format;
    std::vector<uint8_t> extra;
    uint32_t size = 0;
};

SRead ReadHead(CSndWaveReader& reader, bool open)
{
    SRead read;
    read.open = open;
    if (const WAVEFORMATEX* format = reader.GetFormat()) {
        const WORD fields[] = {format->wFormatTag, format->nChannels, format->nBlockAlign, format->wBitsPerSample};
        const DWORD rates[] = {format->nSamplesPerSec, format->nAvgBytesPerSec};
        read.format.assign(reinterpret_cast<const uint8_t*>(fields), reinterpret_cast<const uint8_t*>(fields + 4));
        read.format.insert(read.format.end(), reinterpret_cast<const uint8_t*>(rates),
                           reinterpret_cast<const uint8_t*>(rates + 2));
    }
    read.extra = reader.GetFormatExtra();
    read.size = reader.GetSize();
    return read;
}

// Both readers' data, piece by piece: the same bytes to the same end. Pieces
// of a fixed buffer, since a megabyte-sized buffer per input costs more in
// fresh pages under the sanitizers than the reading itself.
bool SameData(CSndWaveReader& first, CSndWaveReader& second, bool open)
{
    if (!open)
        return true;
    static uint8_t pieces[2][65536];
    for (;;) {
        const uint32_t a = first.Read(pieces[0], sizeof pieces[0]);
        const uint32_t b = second.Read(pieces[1], sizeof pieces[1]);
        if (a != b || std::memcmp(pieces[0], pieces[1], a) != 0)
            return false;
        if (a == 0)
            return true;
    }
}

void Mix(bool plain)
{
    std::vector<float> out(2 * 512);
    FuzzCheck(DirectSoundPullOutput(Main().GetDirectSound(), out.data(), 512) == DS_OK);
    if (plain) {
        for (float value : out)
            FuzzCheck(std::isfinite(value));
    }
}

void PlayTemplate(CSndSoundTemplateDX8& soundTemplate, bool plain)
{
    CSndSound* sound = soundTemplate.CreateSound();
    sound->SetVolume(0.5f);
    sound->Play(true, false, 0);
    Mix(plain);
    sound->Stop(0);
    sound->Release();
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("mono16.wav", ToolWriteWav(ToolMakeSinePcm(1, 22050, 3000, 440.0)));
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
    // Longer than the reader's disk buffer many times over.
    seeds.Add("long_stereo.wav", ToolWriteWav(ToolMakeSinePcm(2, 44100, 60000, 330.0)));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzSoundFileDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    CSndMainDX8& main = Main();
    const CFuzzSoundArchive archive({kArchiveName}, data, size);
    const std::string diskPath = Folder() + kDiskName;
    FuzzCheck(ToolWriteFile(diskPath, data, size));
    SFuzzPlainWave plain;
    const bool isPlain = FuzzReadPlainWave(data, size, plain);

    // The disk path and the memory path read alike.
    {
        CSndWaveReader fromDisk;
        CSndWaveReader fromMemory;
        const bool diskOpen = fromDisk.Open(diskPath);
        const bool memoryOpen = size != 0 && fromMemory.OpenMemory(data, uint32_t(size));
        const SRead disk = ReadHead(fromDisk, diskOpen);
        const SRead memory = ReadHead(fromMemory, memoryOpen);
        FuzzCheck(disk.open == memory.open && disk.format == memory.format && disk.extra == memory.extra &&
                  disk.size == memory.size);
        FuzzCheck(SameData(fromDisk, fromMemory, diskOpen));
    }

    auto* packed = static_cast<CSndSoundTemplateDX8*>(main.GetSoundTemplate(kArchiveName, false, false, 2));
    FuzzCheck(packed != nullptr);
    FuzzCheck(packed->GetReader().GetFormat() == nullptr && packed->GetDataSize() == 0 &&
              packed->GetFrequency() == 0);
    PlayTemplate(*packed, true);
    packed->Release();

    auto* onDisk = static_cast<CSndSoundTemplateDX8*>(main.GetSoundTemplate(kDiskName, true, false, 2));
    FuzzCheck(onDisk != nullptr);
    if (isPlain) {
        const uint32_t dataBytes = plain.frames * plain.channels * (plain.bits / 8);
        FuzzCheck(onDisk->GetFrequency() == int32_t(plain.rate) && onDisk->GetDataSize() == dataBytes);
        const float seconds = float(plain.frames) / float(plain.rate);
        FuzzCheck(std::fabs(onDisk->GetLength() - seconds) <= 1e-6f * (1.0f + seconds));
    }
    PlayTemplate(*onDisk, isPlain);
    onDisk->Release();
    return 0;
}
