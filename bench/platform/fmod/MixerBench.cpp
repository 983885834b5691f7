// The FMOD Ex layer's mixer with all 48 voices playing three-dimensional,
// resampled, moving sounds, pulled headless in device-sized blocks. The
// "core_share" counter is the part of one core used per second of audio.
// goal: 0.05x for MixFortyEightVoices/1024 on core_share -- a twentieth of a core for all 48 voices
#include "platform/fmod/fmod.hpp"
#include "platform/fmod/fmod_output.h"
#include "tools/sound/ToolSoundFiles.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void MixFortyEightVoices(benchmark::State& state)
{
    const unsigned block = unsigned(state.range(0));
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->init(48, FMOD_INIT_NORMAL, nullptr);
    system->set3DSettings(1.0f, 1.0f, 1.0f);

    std::vector<FMOD::Sound*> sounds;
    const uint32_t rates[3] = {22050, 44100, 48000};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> bytes = ToolWriteWav(ToolMakeSinePcm(uint16_t(1 + i % 2), rates[i], rates[i], 220.0));
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = 136;
        info.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(bytes.data()),
                            FMOD_OPENMEMORY | FMOD_3D | FMOD_SOFTWARE | FMOD_LOOP_NORMAL, &info, &sound);
        sounds.push_back(sound);
    }
    for (int i = 0; i < 48; ++i) {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sounds[size_t(i) % sounds.size()], true, &channel);
        const FMOD_VECTOR position = {float(i % 7) - 3.0f, 0.5f, float(i % 11) - 5.0f};
        const FMOD_VECTOR velocity = {1.0f, 0.0f, -2.0f};
        channel->set3DAttributes(&position, &velocity);
        channel->set3DMinMaxDistance(1.0f, 20.0f);
        channel->setMode(i % 2 == 0 ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF);
        channel->set3DDopplerLevel(1.0f);
        channel->setPaused(false);
    }
    std::vector<float> out(size_t(block) * 2);
    for (auto _ : state) {
        FMOD::PullOutput(system, out.data(), block);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    // Seconds of mixing per second of audio.
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * block / 48000.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (FMOD::Sound* sound : sounds)
        sound->release();
    system->release();
}

BENCHMARK(MixFortyEightVoices)->Arg(1024)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
