// Sound files and sound banks of arbitrary bytes, read the way the game
// reads them: through file callbacks that deliver what is left and answer
// end of file, then decoded, played (a bank's samples each) and mixed for a
// block, and opened again as a stream and played through. libsndfile
// decodes what is not a bank, uninstrumented: a plain PCM wave file it
// accepts must come back with the header's channels, bits, rate and frames,
// and mix to finite samples.
// fuzz max_len: 1048576
#include "platform/fmod/fmod.hpp"
#include "platform/fmod/fmod_output.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/sound/FuzzSoundFiles.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// libsndfile 1.2.0 leaves behind the setup block vorbis_info_init allocates
// for an Ogg stream whose Vorbis headers are damaged: the block is
// libsndfile's own, which the layer cannot reach or free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

namespace {

struct SInput {
    const uint8_t* data;
    unsigned size;
    unsigned position;
};

SInput g_input;

// Each open has a position of its own: a stream whose length is counted
// reads the bytes through a second handle on another thread.
FMOD_RESULT F_CALLBACK Open(const char*, int unicode, unsigned* size, void** handle, void** user)
{
    if (unicode != 0)
        return FMOD_ERR_FILE_NOTFOUND;
    *size = g_input.size;
    *handle = new SInput{g_input.data, g_input.size, 0};
    *user = nullptr;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK Close(void* handle, void*)
{
    delete static_cast<SInput*>(handle);
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK Read(void* handle, void* buffer, unsigned count, unsigned* read, void*)
{
    auto* input = static_cast<SInput*>(handle);
    const unsigned got = std::min(count, input->size - input->position);
    std::memcpy(buffer, input->data + input->position, got);
    input->position += got;
    *read = got;
    return got < count ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT F_CALLBACK Seek(void* handle, unsigned position, void*)
{
    auto* input = static_cast<SInput*>(handle);
    input->position = std::min(position, input->size);
    return position > input->size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD::System* System()
{
    static FMOD::System* system = [] {
        FMOD::System* made = nullptr;
        FMOD::System_Create(&made);
        made->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        made->setFileSystem(&Open, &Close, &Read, &Seek, nullptr, nullptr, -1);
        made->init(48, FMOD_INIT_NORMAL, nullptr);
        return made;
    }();
    return system;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("mono.wav", ToolWriteWav(ToolMakeSinePcm(1, 22050, 2000, 440.0)));
    seeds.Add("stereo.wav", ToolWriteWav(ToolMakeSinePcm(2, 44100, 1500, 1000.0)));
    seeds.Add("short_claim.wav", ToolWriteWav(ToolMakeConstantPcm(1, 8000, 400, 1000), 100));
    seeds.Add("tone.mp3", ToolWriteMp3(ToolMakeSinePcm(1, 44100, 4410, 440.0)));
    seeds.Add("tone.ogg", ToolWriteOgg(ToolMakeSinePcm(2, 22050, 30000, 440.0)));
    seeds.Add("bank.fsb", ToolWriteSoundBank({{"Shot", ToolMakeSinePcm(1, 22050, 300, 440.0)},
                                              {"reload", ToolMakeSinePcm(2, 44100, 200, 880.0)},
                                              {"", ToolMakeConstantPcm(1, 8000, 0, 0)}}));
    // Files as long as the game's: half a megabyte of music, a long bank.
    seeds.Add("music.wav", ToolWriteWav(ToolMakeSinePcm(2, 44100, 120000, 220.0)));
    std::vector<SToolBankSample> voices;
    for (int i = 0; i < 24; ++i)
        voices.push_back({"voice" + std::to_string(i), ToolMakeSinePcm(1, 22050, 8000, 300.0 + 20.0 * i)});
    seeds.Add("voices.fsb", ToolWriteSoundBank(voices));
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

namespace {

// libsndfile's answer for a plain wave file, against the header's.
void CheckPlainWave(FMOD::Sound* sound, const uint8_t* data, size_t size)
{
    SFuzzPlainWave wave;
    if (!FuzzReadPlainWave(data, size, wave))
        return;
    int channels = 0;
    int bits = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FuzzCheck(sound->getFormat(&type, nullptr, &channels, &bits) == FMOD_OK);
    FuzzCheck(type == FMOD_SOUND_TYPE_WAV && channels == wave.channels && bits == wave.bits);
    unsigned frames = 0;
    FuzzCheck(sound->getLength(&frames, FMOD_TIMEUNIT_PCM) == FMOD_OK && frames == wave.frames);
    float rate = 0.0f;
    FuzzCheck(sound->getDefaults(&rate, nullptr, nullptr, nullptr) == FMOD_OK && rate == float(wave.rate));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    g_input = {data, unsigned(size), 0};
    FMOD::System* system = System();
    FMOD::Sound* sound = nullptr;
    if (system->createSound("fuzz.wav", FMOD_3D | FMOD_SOFTWARE, nullptr, &sound) != FMOD_OK)
        return 0;
    FMOD::Channel* channel = nullptr;
    int samples = 0;
    sound->getNumSubSounds(&samples);
    for (int i = 0; i < samples; ++i) {
        FMOD::Sound* sample = nullptr;
        char name[256];
        if (sound->getSubSound(i, &sample) == FMOD_OK && sample != nullptr &&
            sample->getName(name, sizeof name) == FMOD_OK)
            system->playSound(FMOD_CHANNEL_FREE, sample, false, &channel);
    }
    CheckPlainWave(sound, data, size);
    if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK) {
        std::vector<float> out(2 * 1024);
        FMOD::PullOutput(system, out.data(), 1024);
        SFuzzPlainWave wave;
        if (FuzzReadPlainWave(data, size, wave)) {
            for (float value : out)
                FuzzCheck(std::isfinite(value));
        }
    }
    sound->release();
    system->update();

    // The same bytes as a stream: decoded a window at a time while it
    // plays, across a jump back and its loop point (an MP3 without its
    // frame count is counted meanwhile on a thread of its own).
    FMOD::Sound* stream = nullptr;
    if (system->createStream("fuzz.wav", FMOD_ACCURATETIME | FMOD_LOOP_NORMAL | FMOD_2D, nullptr, &stream) != FMOD_OK)
        return 0;
    if (system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel) == FMOD_OK) {
        std::vector<float> out(2 * 4096);
        FMOD::PullOutput(system, out.data(), 4096);
        channel->setPosition(1, FMOD_TIMEUNIT_PCM);
        channel->setFrequency(96000.0f);
        FMOD::PullOutput(system, out.data(), 4096);
    }
    stream->release();
    system->update();
    return 0;
}
