// Sound files and sound banks of arbitrary bytes, read the way the game
// reads them: through file callbacks that deliver what is left and answer
// end of file, then decoded, played (a bank's samples each) and mixed for a
// block, and opened again as a stream and played through.
#include "platform/fmod/fmod.hpp"
#include "platform/fmod/fmod_output.h"
#include "fuzz/FuzzSupport.h"
#include "tools/sound/ToolSoundFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct SInput {
    const uint8_t* data;
    unsigned size;
    unsigned position;
};

SInput g_input;

FMOD_RESULT F_CALLBACK Open(const char*, int unicode, unsigned* size, void** handle, void** user)
{
    if (unicode != 0)
        return FMOD_ERR_FILE_NOTFOUND;
    g_input.position = 0;
    *size = g_input.size;
    *handle = &g_input;
    *user = nullptr;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK Close(void*, void*)
{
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
    seeds.Add("bank.fsb", ToolWriteSoundBank({{"Shot", ToolMakeSinePcm(1, 22050, 300, 440.0)},
                                              {"reload", ToolMakeSinePcm(2, 44100, 200, 880.0)},
                                              {"", ToolMakeConstantPcm(1, 8000, 0, 0)}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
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
    if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK) {
        std::vector<float> out(2 * 1024);
        FMOD::PullOutput(system, out.data(), 1024);
    }
    sound->release();
    system->update();

    // The same bytes as a stream: decoded a window at a time while it
    // plays, across a jump back and its loop point.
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
