// "Ambient sounds" level sections from outside, read over the silent back
// end (the first byte chooses the byte order). A section is read whole or
// leaves an empty scene; every instance has one channel per channel
// template and hears as far as its template's radius times its scale. The
// scene then runs a few frames with the listener at each instance.
// fuzz max_len: 262144
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "sound/SndAmbientScene.h"
#include "sound/SndMain.h"
#include "tools/sound/ToolAmbientWriter.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

SToolAmbientSection Section(uint8_t selection, float minPause, float maxPause, size_t files)
{
    SToolAmbientChannel channel;
    channel.selectionMode = selection;
    channel.positionMode = 2;
    channel.minPause = minPause;
    channel.maxPause = maxPause;
    for (size_t i = 0; i < files; ++i)
        channel.entries.push_back({float(i + 1), "amb\\sound" + std::to_string(i) + ".wav"});
    SToolAmbientTemplate ambient;
    ambient.name = "birds";
    ambient.channels = {channel, channel};
    SToolAmbientTemplate old = ambient;
    old.version = 0;
    old.name = "wind";
    SToolAmbientSection section;
    section.templates = {ambient, old};
    SToolAmbientInstance near;
    near.templateName = "birds";
    near.scale = 2.0f;
    SToolAmbientInstance far = near;
    far.templateName = "wind";
    far.x = 40.0f;
    SToolAmbientInstance lost = near;
    lost.templateName = "Birds";
    section.instances = {near, far, lost};
    return section;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("weighted.bin", 0, ToolWriteAmbientSection(Section(0, 1.0f, 3.0f, 3)));
    seeds.Add("in_order_swapped.bin", 1, ToolWriteAmbientSection(Section(2, 0.5f, 0.5f, 2), true));
    seeds.Add("continuous.bin", 0, ToolWriteAmbientSection(Section(1, 0.0f, 0.0f, 2)));
    seeds.Add("fixed_pick.bin", 0, ToolWriteAmbientSection(Section(3, 0.0f, 2.0f, 1)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    SndCreateMain(kSndMainNull, nullptr);
    CSndMain* main = CSndMain::GetInstance();
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    {
        CSndAmbientScene scene(stream, 0);
        if (!scene.IsGood())
            FuzzCheck(scene.GetTemplates().empty() && scene.GetInstances().empty());
        for (const CSndAmbientInstance* instance : scene.GetInstances()) {
            const CSndAmbientTemplate* owner = instance->GetTemplate();
            FuzzCheck(instance->GetChannels().size() == owner->GetChannelTemplates().size());
            FuzzCheck(SameBits(instance->GetSphere().radius, owner->GetRadius() * instance->GetScale()));
        }
        size_t visited = 0;
        for (const CSndAmbientInstance* instance : scene.GetInstances()) {
            if (++visited > 8)
                break;
            CMatMatrix43 pose;
            pose.row3 = instance->GetSphere().center;
            main->SetListener(pose, 0.016f);
            for (int frame = 0; frame < 3; ++frame)
                scene.Update(0.5f);
        }
    }
    delete main;
    return 0;
}
