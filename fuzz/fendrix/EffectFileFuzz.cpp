// Effect files from outside, read into templates by the library's own
// reader. Every element template the reader keeps was announced once; every
// effect made from it starts, runs, fades out and saves a state that loads
// back into an equal one.
// fuzz max_len: 1048576
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/fendrix/FdxFuzzHost.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The element kinds the library reads, the container versions and the
// 16-bit type of old emitter entries.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Element kind tags the library reads, and every kind tag.");
    for (const SFdxElementKind& kind : CFdxEffectTemplate::LibraryKinds())
        dictionary.AddUInt32(kind.tag);
    for (uint32_t tag : {FdxKindEmitter, FdxKindEmitterCluster, FdxKindOrbiter, FdxKindTrail, FdxKindLightning,
                         FdxKindSound, FdxKindPointLight})
        dictionary.AddUInt32(tag);
    dictionary.Comment("Container versions and the old emitter type.");
    for (uint8_t version = 0; version <= CFdxEffectTemplate::kNewestVersion + 1; ++version)
        dictionary.Add(std::string(1, char(version)));
    dictionary.AddUInt16(0xFF01);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    CFdxFuzzFileResponder responder(data, size);
    auto* effectTemplate =
        static_cast<CFdxEffectTemplate*>(FdxFuzzManager().CreateEffectTemplate("fuzz.fxb", &responder));
    FuzzCheck(effectTemplate != nullptr);
    FuzzCheck(effectTemplate->GetElementCount() == uint32_t(responder.notices));

    auto* effect = static_cast<CFdxEffect*>(effectTemplate->CreateEffect(nullptr));
    FuzzCheck(effect != nullptr);
    effect->SetPosition(CMatVector3(1.0f, 2.0f, 3.0f));
    effect->Start(true);
    for (float dt : {0.1f, 0.7f, 3.0f, 0.01f})
        effect->Update(dt);
    effect->Stop(0.5f);
    effect->Update(0.2f);

    const std::vector<uint8_t> saved = FdxFuzzSaveState(*effect);
    auto* copy = static_cast<CFdxEffect*>(effectTemplate->CreateEffect(nullptr));
    copy->LoadState(saved.data(), uint32_t(saved.size()));
    FuzzCheck(FdxFuzzSaveState(*copy) == saved);
    copy->Release();
    effect->Release();
    effectTemplate->Release();
    return 0;
}

// Emitter records of versions 8 to 11: the legacy motion block, then the
// common part, the motion record and the layer as each version adds them.
std::vector<SToolEmitterRecord> SeedEmitters()
{
    std::vector<SToolEmitterRecord> emitters;
    for (uint16_t version : {8, 9, 10, 11}) {
        SToolEmitterRecord record;
        record.version = version;
        record.count.maxCount = 20u * version;
        record.look.frames.assign(version - 7, {0.0f, 0.0f, 0.5f, 1.0f});
        record.look.animated = version & 1;
        record.look.shape = version & 3;
        record.look.blendMode = version % 6;
        record.legacyMotion = SToolLegacyMotion::FromMotionWords(record.motion.words, version == 8);
        record.motion.flags = version == 10 ? 0x8 : 0x2;
        record.layer.lit = 1;
        record.layer.normalMapped = version == 11;
        emitters.push_back(record);
    }
    return emitters;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SToolSoundRecord sound;
    sound.sounds = {SToolSoundEntry{1.0f, 0.5f, "a.wav", 6}, SToolSoundEntry{0.5f, 1.0f, "b.wav", 2}};
    sound.selectionMode = 1;
    SToolPointLightRecord light;
    light.colorKeys = {{1, 0, 0, 0}, {0, 0, 1, 1}};
    const std::vector<SToolEmitterRecord> emitters = SeedEmitters();
    for (uint8_t version : {1, 4, 5, 6, 7, 8}) {
        SToolEffectFile file;
        file.version = version;
        file.duration = 2.0f;
        file.scale = 1.5f;
        file.effectFlags = 1;
        SToolEffectEntry entry;
        entry.name = "Entry";
        entry.position.Set(1.0f, 0.0f, 2.0f);
        entry.extraCount = 1;
        // Old files have emitters only.
        for (const SToolEmitterRecord& emitter : emitters) {
            entry.tag = kToolEffectTagEmitter;
            entry.record = ToolMakeEmitterRecord(emitter);
            file.entries.push_back(entry);
        }
        if (version >= 5) {
            entry.tag = kToolEffectTagSound;
            entry.record = ToolMakeSoundRecord(sound);
            file.entries.push_back(entry);
            entry.tag = kToolEffectTagPointLight;
            entry.record = ToolMakePointLightRecord(light);
            file.entries.push_back(entry);
        }
        seeds.Add("version" + std::to_string(version), ToolMakeEffectFile(file));
    }
    // One emitter of each record version alone.
    for (const SToolEmitterRecord& emitter : emitters) {
        SToolEffectFile file;
        SToolEffectEntry entry;
        entry.name = "Emitter";
        entry.record = ToolMakeEmitterRecord(emitter);
        file.entries.push_back(entry);
        seeds.Add("emitter" + std::to_string(emitter.version), ToolMakeEffectFile(file));
    }
}
