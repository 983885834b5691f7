// Saved effect states from outside, loaded into an effect of a file with a
// sound, a point light that uses the external parameters, a world-space and
// a local-space emitter, an orbiter, an emitter cluster, a trail and a
// lightning. Whatever loads, the effect runs on and saves a state that loads
// back into an equal one.
// fuzz max_len: 65536
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/fendrix/FdxFuzzHost.h"
#include "tools/fendrix/ToolClusterRecord.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"
#include "tools/fendrix/ToolLightningRecord.h"
#include "tools/fendrix/ToolOrbiterRecord.h"
#include "tools/fendrix/ToolTrailRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> MakeFile()
{
    SToolSoundRecord sound;
    sound.sounds = {SToolSoundEntry{1.0f, 0.5f, "a.wav", 6}};
    SToolPointLightRecord light;
    light.common.flags = FdxElementLocalSpace | FdxElementExternalParameters;
    SToolEmitterRecord world;
    world.count.maxCount = 12;
    world.motion.flags = 0x8;
    SToolEffectFile file;
    file.duration = 2.0f;
    auto add = [&file](const char* name, uint32_t tag, std::vector<uint8_t> record) {
        SToolEffectEntry entry;
        entry.name = name;
        entry.tag = tag;
        entry.record = std::move(record);
        file.entries.push_back(entry);
    };
    add("Sound", kToolEffectTagSound, ToolMakeSoundRecord(sound));
    add("Light", kToolEffectTagPointLight, ToolMakePointLightRecord(light));
    add("World", kToolEffectTagEmitter, ToolMakeEmitterRecord(world));
    add("Local", kToolEffectTagEmitter, ToolMakeEmitterRecord(SToolEmitterRecord{}));
    add("Orbiter", kToolEffectTagOrbiter, ToolMakeOrbiterRecord(SToolOrbiterRecord{}));
    add("Cluster", kToolEffectTagEmitterCluster, ToolMakeClusterRecord(SToolClusterRecord{}));
    add("Trail", kToolEffectTagTrail, ToolMakeTrailRecord(SToolTrailRecord{}));
    add("Lightning", kToolEffectTagLightning, ToolMakeLightningRecord(SToolLightningRecord{}));
    return ToolMakeEffectFile(file);
}

CFdxEffectTemplate& Template()
{
    static const std::vector<uint8_t> file = MakeFile();
    static CFdxFuzzFileResponder responder(file.data(), file.size());
    static auto* effectTemplate =
        static_cast<CFdxEffectTemplate*>(FdxFuzzManager().CreateEffectTemplate("state.fxb", &responder));
    return *effectTemplate;
}

CFdxEffect* MakeEffect()
{
    auto* effect = static_cast<CFdxEffect*>(Template().CreateEffect(nullptr));
    FuzzCheck(effect != nullptr);
    return effect;
}

}  // namespace

// The kind tags that guard each element's saved block.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Kind tags guarding the saved element blocks.");
    for (uint32_t tag : {FdxKindEmitter, FdxKindEmitterCluster, FdxKindOrbiter, FdxKindTrail, FdxKindLightning,
                         FdxKindSound, FdxKindPointLight})
        dictionary.AddUInt32(tag);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzCheck(Template().GetElementCount() == 8);
    CFdxEffect* effect = MakeEffect();
    effect->LoadState(data, uint32_t(std::min<size_t>(size, 0xFFFFFFFFu)));
    effect->Update(0.1f);

    const std::vector<uint8_t> saved = FdxFuzzSaveState(*effect);
    CFdxEffect* copy = MakeEffect();
    copy->LoadState(saved.data(), uint32_t(saved.size()));
    FuzzCheck(FdxFuzzSaveState(*copy) == saved);
    copy->Release();
    effect->Release();
    return 0;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    CFdxEffect* effect = MakeEffect();
    seeds.Add("new", FdxFuzzSaveState(*effect));
    effect->SetPosition(CMatVector3(1.0f, 2.0f, 3.0f));
    effect->SetExternalVector(CMatVector3(0.5f, -1.0f, 2.0f));
    effect->SetExternalPoint(1, CMatVector3(1.0f, 0.0f, 0.0f), CMatVector3(0.0f, 3.0f, 0.0f), 2.0f);
    effect->Start(true);
    effect->Update(0.7f);
    seeds.Add("playing", FdxFuzzSaveState(*effect));
    effect->Stop(0.5f);
    effect->Update(0.2f);
    seeds.Add("fading", FdxFuzzSaveState(*effect));
    effect->Release();
}
