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
#include "tools/fendrix/ToolClusterRecord.h"
#include "tools/fendrix/ToolEmitterRecord.h"
#include "tools/fendrix/ToolLightningRecord.h"
#include "tools/fendrix/ToolOrbiterRecord.h"
#include "tools/fendrix/ToolTrailRecord.h"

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

// An orbiter that wraps and one that does not, lit and normal-mapped.
std::vector<SToolOrbiterRecord> SeedOrbiters()
{
    std::vector<SToolOrbiterRecord> orbiters(2);
    orbiters[0].count.maxCount = 120;
    orbiters[0].look.shape = 1;
    orbiters[1].orbit.flags = 0;
    orbiters[1].orbit.vectors[0][1] = 0.0f;
    orbiters[1].look.animated = 1;
    orbiters[1].look.frames.assign(4, {0.0f, 0.0f, 0.25f, 1.0f});
    orbiters[1].layer.lit = 1;
    orbiters[1].layer.normalMapped = 1;
    return orbiters;
}

// Clusters in the box and on the ellipsoid, one in world space with fixed
// members and random phases, one asking for more members than fit.
std::vector<SToolClusterRecord> SeedClusters()
{
    std::vector<SToolClusterRecord> clusters(3);
    clusters[1].shape.shape = 1;
    clusters[1].shape.flags = 0x3;
    clusters[1].motion.flags = 0x8;
    clusters[1].layer.lit = 1;
    clusters[2].shape.memberCount = 60;
    clusters[2].common.flags = 0x10;
    return clusters;
}

// Trails of the default count, of no point, of too many, lit and mapped.
std::vector<SToolTrailRecord> SeedTrails()
{
    std::vector<SToolTrailRecord> trails(3);
    trails[1].look.pointCount = 0;
    trails[1].look.blendMode = 0;
    trails[2].look.pointCount = 80;
    trails[2].layer.lit = 1;
    trails[2].layer.normalMapped = 1;
    return trails;
}

// Lightning of the default count, of one point, of too many, striking on
// every update.
std::vector<SToolLightningRecord> SeedLightnings()
{
    std::vector<SToolLightningRecord> bolts(3);
    bolts[1].look.pointCount = 1;
    bolts[1].ramp.ignoreFadeRange = 1;
    bolts[2].look.pointCount = 70;
    bolts[2].look.strikeInterval = 0.0f;
    return bolts;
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
            for (const SToolOrbiterRecord& orbiter : SeedOrbiters()) {
                entry.tag = kToolEffectTagOrbiter;
                entry.record = ToolMakeOrbiterRecord(orbiter);
                file.entries.push_back(entry);
            }
            for (const SToolClusterRecord& cluster : SeedClusters()) {
                entry.tag = kToolEffectTagEmitterCluster;
                entry.record = ToolMakeClusterRecord(cluster);
                file.entries.push_back(entry);
            }
            for (const SToolTrailRecord& trail : SeedTrails()) {
                entry.tag = kToolEffectTagTrail;
                entry.record = ToolMakeTrailRecord(trail);
                file.entries.push_back(entry);
            }
            for (const SToolLightningRecord& bolt : SeedLightnings()) {
                entry.tag = kToolEffectTagLightning;
                entry.record = ToolMakeLightningRecord(bolt);
                file.entries.push_back(entry);
            }
            entry.tag = kToolEffectTagSound;
            entry.record = ToolMakeSoundRecord(sound);
            file.entries.push_back(entry);
            entry.tag = kToolEffectTagPointLight;
            entry.record = ToolMakePointLightRecord(light);
            file.entries.push_back(entry);
        }
        seeds.Add("version" + std::to_string(version), ToolMakeEffectFile(file));
    }
    // One record of each kind alone: every emitter version, each orbiter,
    // cluster, trail and lightning.
    auto addAlone = [&seeds](const std::string& seed, const char* name, uint32_t tag, std::vector<uint8_t> record) {
        SToolEffectFile file;
        SToolEffectEntry entry;
        entry.name = name;
        entry.tag = tag;
        entry.record = std::move(record);
        file.entries.push_back(entry);
        seeds.Add(seed, ToolMakeEffectFile(file));
    };
    for (const SToolEmitterRecord& emitter : emitters)
        addAlone("emitter" + std::to_string(emitter.version), "Emitter", kToolEffectTagEmitter,
                 ToolMakeEmitterRecord(emitter));
    int n = 0;
    for (const SToolOrbiterRecord& orbiter : SeedOrbiters())
        addAlone("orbiter" + std::to_string(n++), "Orbiter", kToolEffectTagOrbiter, ToolMakeOrbiterRecord(orbiter));
    n = 0;
    for (const SToolClusterRecord& cluster : SeedClusters())
        addAlone("cluster" + std::to_string(n++), "Cluster", kToolEffectTagEmitterCluster,
                 ToolMakeClusterRecord(cluster));
    n = 0;
    for (const SToolTrailRecord& trail : SeedTrails())
        addAlone("trail" + std::to_string(n++), "Trail", kToolEffectTagTrail, ToolMakeTrailRecord(trail));
    n = 0;
    for (const SToolLightningRecord& bolt : SeedLightnings())
        addAlone("lightning" + std::to_string(n++), "Lightning", kToolEffectTagLightning,
                 ToolMakeLightningRecord(bolt));
}
