// The FMOD Ex back end's own paths for sound files from outside, the file
// served by a memory archive as the game's pak files serve it: as a single
// file template (read whole through the file system, made from memory), as
// a preloaded bank whose sub-sounds, named as its headers name them, become
// templates (read through the back end's file callbacks), and as a stream
// (read through the callbacks while it plays). Every template reads its
// defaults from what was decoded. libsndfile, which decodes, is not built
// for the fuzzer: a plain PCM wave file must give the header's rate and
// length through the template and the stream, and everything that plays
// mixes to finite samples.
// fuzz max_len: 1048576
// fuzz slow: every input gets a sound system of its own, so that no
// template, bank or voice carries over to the next (starting and closing one
// takes about 4.6 ms under the sanitizers), and inputs run to 1 MiB (real
// sound files run larger), each decoded whole as a template and as a stream:
// about 110-180 ms of processor time for 1 MiB, mostly page faults of
// freshly mapped buffers
#include "fuzz/FuzzSupport.h"
#include "fuzz/sound/FuzzSoundArchive.h"
#include "fuzz/sound/FuzzSoundFiles.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "sound/SndObjectsFMODEx.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kTemplateName = "sounds\\fuzz.wav";
const char* const kBankName = "sounds\\bank.fsb";
const char* const kStreamName = "music\\theme.ogg";

// The sample names a bank's headers give, as far as they go (at most 16).
std::vector<std::string> BankNames(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    if (size < 48 || std::memcmp(data, "FSB4", 4) != 0)
        return names;
    size_t at = 48;
    while (at + 32 <= size && names.size() < 16) {
        const size_t entrySize = size_t(data[at] | data[at + 1] << 8);
        const auto* name = reinterpret_cast<const char*>(data + at + 2);
        names.emplace_back(name, strnlen(name, 30));
        if (entrySize < 80)
            break;
        at += entrySize;
    }
    return names;
}

// A block of the mix; with only plain PCM playing, every sample is finite.
void Mix(CSndMainFMODEx& main, bool plain)
{
    main.Update();
    std::vector<float> out(2 * 512);
    FuzzCheck(FMOD::PullOutput(main.GetSystem(), out.data(), 512) == FMOD_OK);
    if (plain) {
        for (float value : out)
            FuzzCheck(std::isfinite(value));
    }
}

void PlayTemplate(CSndMainFMODEx& main, const std::string& name, const SFuzzPlainWave* wave)
{
    CSndSoundTemplate* found = main.GetSoundTemplate(name, true, false, 2);
    if (found == nullptr)
        return;
    auto* soundTemplate = static_cast<CSndSoundTemplateFMODEx*>(found);
    if (wave != nullptr) {
        FuzzCheck(soundTemplate->GetFrequency() == int32_t(wave->rate) &&
                  soundTemplate->GetDefaultFrequency() == float(wave->rate));
        FuzzCheck(soundTemplate->GetLengthPcm() == wave->frames);
        FuzzCheck(std::fabs(soundTemplate->GetLength() - float(wave->frames) / float(wave->rate)) <= 0.0011f);
    }
    CSndSound* sound = soundTemplate->CreateSound();
    sound->SetPosition(CMatVector3(1.0f, 0.0f, 2.0f));
    sound->Play(false, false, 0);
    Mix(main, wave != nullptr);
    sound->Release();
    soundTemplate->Release();
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("mono.wav", ToolWriteWav(ToolMakeSinePcm(1, 22050, 2000, 440.0)));
    seeds.Add("stereo.wav", ToolWriteWav(ToolMakeSinePcm(2, 44100, 1500, 1000.0)));
    seeds.Add("short_claim.wav", ToolWriteWav(ToolMakeConstantPcm(1, 8000, 400, 1000), 100));
    seeds.Add("tone.mp3", ToolWriteMp3(ToolMakeSinePcm(1, 44100, 4410, 440.0)));
    seeds.Add("bank.fsb", ToolWriteSoundBank({{"Shot", ToolMakeSinePcm(1, 22050, 300, 440.0)},
                                              {"reload", ToolMakeSinePcm(2, 44100, 200, 880.0)},
                                              {"", ToolMakeConstantPcm(1, 8000, 0, 0)}}));
    seeds.Add("music.wav", ToolWriteWav(ToolMakeSinePcm(2, 44100, 120000, 220.0)));
    // Seeds from the demo data set: the first sound of each of its folders.
    std::vector<Tools::Demo::SDemoFile> sounds =
        Tools::Demo::DemoSeedFiles(&Tools::Demo::AddMediaFiles, ".wav", FUZZ_MAX_LEN);
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddMediaFiles, ".mp3", FUZZ_MAX_LEN))
        sounds.push_back(file);
    for (const Tools::Demo::SDemoFile& file : Tools::Demo::DemoFirstOfEachFolder(sounds))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzSoundFileDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    const CFuzzSoundArchive archive({kTemplateName, kBankName, kStreamName}, data, size);
    SFuzzPlainWave plain;
    const SFuzzPlainWave* wave = FuzzReadPlainWave(data, size, plain) ? &plain : nullptr;

    CSndMainFMODEx main(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    FuzzCheck(main.IsStarted());
    main.PreloadSound(kBankName);
    for (const std::string& name : BankNames(data, size))
        PlayTemplate(main, name, nullptr);
    // The archive holds the file, so a template is there, silent or not.
    FuzzCheck(main.LoadSoundTemplate(kTemplateName, 3, 2, true, false));
    PlayTemplate(main, kTemplateName, wave);

    CSndStream* stream = main.CreateStream(kStreamName);
    FuzzCheck(stream != nullptr);
    if (wave != nullptr)
        FuzzCheck(std::fabs(stream->GetLength() - float(wave->frames) / float(wave->rate)) <= 0.0011f);
    if (stream->Play(false)) {
        for (int block = 0; block < 4; ++block)
            Mix(main, wave != nullptr);
        stream->GetPosition(true);
        stream->Stop();
    }
    stream->Release();
    return 0;
}
