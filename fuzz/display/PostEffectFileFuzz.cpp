// Reads a post-effect file from arbitrary bytes as the interface reads its
// sequences: the first byte chooses the byte order (bit 0) and whether the
// bytes are one whole sequence (bit 1 clear) or a single kind record of the
// kind the second byte picks. A sequence read whole plays a few frames; every
// effect read writes a record that reads back to the same bytes.
// fuzz max_len: 4096
// fuzz slow: an overlay record may spawn 65,536 particles, read twice and updated four times
#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "display/postfx/DspPostEffectRecord.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "tools/ToolPostEffectFiles.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const uint32_t kKinds[] = {tool::kPfxOverlay,   tool::kPfxGlow,      tool::kPfxBlur,  tool::kPfxColorMatrix,
                           tool::kPfxSlideShow, tool::kPfxGammaRamp, tool::kPfxEvents};

std::vector<uint8_t> Written(const CDspPostEffect& effect)
{
    CBaseMemoryStreamOut out;
    effect.Write(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// What the program writes reads back as itself.
void CheckRoundTrip(const CDspPostEffect& effect)
{
    const std::vector<uint8_t> bytes = Written(effect);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CDspPfxReader reader(in);
    bool known = false;
    std::unique_ptr<CDspPostEffect> again = DspReadPostEffect(effect.GetTypeId(), reader, known);
    FuzzCheck(known && reader.Ok() && in.Available() == 0);
    FuzzCheck(again != nullptr);
    FuzzCheck(Written(*again) == bytes);
}

void WriteRecordSeeds(CFuzzSeeds& seeds)
{
    tool::SPfxGlow glow;
    tool::SPfxBlur blur;
    blur.mask = true;
    blur.maskName = "mask.dds";
    blur.directional = true;
    blur.angle = 0.5f;
    tool::SPfxColorMatrix matrix;
    matrix.layers = true;
    tool::SPfxOverlay overlay;
    overlay.count = 8;
    overlay.countSpread = 4;
    overlay.refraction = true;
    overlay.second = "n.dds";
    tool::SPfxSlideShow show;
    show.slides.resize(2);
    show.slides[1].texture = "logo.dds";
    tool::SPfxGammaRamp ramp;
    tool::SPfxEvents events;
    events.events.resize(2);
    events.events[1].first = "shot.wav";
    for (uint32_t version = 1; version <= 3; ++version) {
        glow.version = version;
        std::vector<uint8_t> bytes = {2, 1};
        const std::vector<uint8_t> record = tool::PfxRecord(glow);
        bytes.insert(bytes.end(), record.begin(), record.end());
        seeds.Add("glow_record_v" + std::to_string(version), bytes);
    }
    auto add = [&seeds](const std::string& name, uint8_t kind, const std::vector<uint8_t>& record) {
        std::vector<uint8_t> bytes = {2, kind};
        bytes.insert(bytes.end(), record.begin(), record.end());
        seeds.Add(name, bytes);
    };
    for (uint32_t version = 1; version <= 4; ++version) {
        blur.version = version;
        add("blur_v" + std::to_string(version), 2, tool::PfxRecord(blur));
    }
    for (uint32_t version = 1; version <= 2; ++version) {
        matrix.version = version;
        overlay.version = version;
        add("colour_v" + std::to_string(version), 3, tool::PfxRecord(matrix));
        add("overlay_v" + std::to_string(version), 0, tool::PfxRecord(overlay));
    }
    add("slides", 4, tool::PfxRecord(show));
    add("gamma", 5, tool::PfxRecord(ramp));
    add("events", 6, tool::PfxRecord(events));
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("fadein", 0, tool::PfxFadeInFile());
    seeds.Add("combat_hud", 0, tool::PfxCombatHudFile());
    tool::SPfxSequence every;
    tool::SPfxKey key;
    key.length = 3.0f;
    key.fadeIn = {2, 3.0f, 1.0f};
    key.fadeOut = {4, 2.0f, 0.5f};
    tool::SPfxOverlay overlay;
    overlay.count = 6;
    tool::SPfxSlideShow show;
    show.slides.resize(1);
    tool::SPfxEvents events;
    events.events.resize(1);
    every.entries.push_back(tool::PfxEntry(tool::kPfxOverlay, overlay, {key}));
    every.entries.push_back(tool::PfxEntry(tool::kPfxGlow, tool::SPfxGlow{}, {key, key}));
    every.entries.push_back(tool::PfxEntry(tool::kPfxBlur, tool::SPfxBlur{}, {key}));
    every.entries.push_back(tool::PfxEntry(tool::kPfxColorMatrix, tool::SPfxColorMatrix{}, {}));
    every.entries.push_back(tool::PfxEntry(tool::kPfxSlideShow, show, {key}));
    every.entries.push_back(tool::PfxEntry(tool::kPfxGammaRamp, tool::SPfxGammaRamp{}, {key}));
    every.entries.push_back(tool::PfxEntry(tool::kPfxEvents, events, {key}));
    seeds.Add("every_kind", 0, tool::PfxSequenceBytes(every));
    every.version = 1;
    seeds.Add("every_kind_v1", 0, tool::PfxSequenceBytes(every));
    every.version = 2;
    every.entries.insert(every.entries.begin() + 2, tool::SPfxEntry{0x41424344, {1, 2, 3, 4}, {key}});
    seeds.Add("unknown_kind", 0, tool::PfxSequenceBytes(every));
    WriteRecordSeeds(seeds);
    // Seeds from the demo data set: its post-effect files.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddMediaFiles, ".pfx", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("post-effect kind ids");
    for (const uint32_t kind : kKinds)
        dictionary.AddUInt32(kind);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (BaseSetLogSink([](const std::string&) {}), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    if ((data[0] & 2) == 0) {
        CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swapped);
        CDspPostEffectSequence sequence;
        const bool read = sequence.Read(in, "fuzz.pfx");
        FuzzCheck(read || sequence.entries.empty());
        FuzzCheck(!sequence.playing && sequence.time == 0.0f);
        sequence.loop = true;
        sequence.Play();
        std::vector<CDspPostEffect*> active;
        for (int frame = 0; frame < 4; ++frame) {
            sequence.Update(0.75f);
            active.clear();
            sequence.CollectActive(active);
            FuzzCheck(active.size() <= sequence.entries.size());
            for (CDspPostEffect* effect : active)
                FuzzCheck(effect->intensity > 0.0f);
        }
        for (const SDspPostEffectEntry& entry : sequence.entries) {
            if (entry.effect)
                CheckRoundTrip(*entry.effect);
        }
        return 0;
    }
    if (size < 2)
        return 0;
    const uint32_t kind = kKinds[data[1] % (sizeof(kKinds) / sizeof(kKinds[0]))];
    CBaseMemoryStreamIn in(data + 2, uint32_t(size - 2), false, swapped);
    CDspPfxReader reader(in);
    bool known = false;
    std::unique_ptr<CDspPostEffect> effect = DspReadPostEffect(kind, reader, known);
    FuzzCheck(known);
    if (effect) {
        FuzzCheck(reader.Ok());
        FuzzCheck(effect->GetTypeId() == kind);
        effect->Update(0.5f, nullptr);
        CheckRoundTrip(*effect);
    }
    return 0;
}
