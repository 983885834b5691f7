// Effect files from outside, read into templates by the library's own
// reader. Every element template the reader keeps was announced once; every
// effect made from it starts, runs, fades out and saves a state that loads
// back into an equal one.
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "fuzz/FuzzSupport.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A host that makes no resources: every create answers -1.
class CNullHost : public FdxSystemLayer {
public:
    int32_t CreateVertexBuffer(uint32_t, const SFdxVertexElement*, uint32_t, bool) override { return -1; }
    void ReleaseVertexBuffer(int32_t) override {}
    void FillVertexBuffer(int32_t, const void*, uint32_t) override {}
    int32_t CreateIndexBuffer(uint32_t, bool) override { return -1; }
    void ReleaseIndexBuffer(int32_t) override {}
    void FillIndexBuffer(int32_t, const uint16_t*, uint32_t) override {}
    int32_t CreateVertexShader(uint16_t, const char*, uint32_t) override { return -1; }
    void ReleaseVertexShader(int32_t) override {}
    int32_t CreatePixelShader(uint16_t, const char*, uint32_t) override { return -1; }
    void ReleasePixelShader(int32_t) override {}
    int32_t LoadTexture(const char*, uint32_t) override { return -1; }
    void ReleaseTexture(int32_t) override {}
};

// Hands out the input as the file, cut to the buffer, and counts notices.
class CFileResponder : public FdxEffectTemplateResponder {
public:
    CFileResponder(const uint8_t* data, size_t size) : data(data), size(size) {}

    int32_t OnLightElementTemplate(FdxEffectLightElementTemplate*) override { return notices++; }
    int32_t OnSoundElementTemplate(FdxEffectSoundElementTemplate*) override { return notices++; }
    int32_t OnRenderElementTemplate(FdxEffectRenderElementTemplate*) override { return notices++; }
    uint32_t LoadFile(const char*, void* buffer, uint32_t capacity) override
    {
        const uint32_t count = uint32_t(std::min<size_t>(size, capacity));
        if (count != 0)
            std::memcpy(buffer, data, count);
        return count;
    }

    int32_t notices = 0;

private:
    const uint8_t* data;
    size_t size;
};

CFdxManager& Manager()
{
    static CNullHost host;
    static CFdxManager* manager = new CFdxManager(host, FdxFlagCompactVertices, 1.0f);
    return *manager;
}

std::vector<uint8_t> SaveState(CFdxEffect& effect)
{
    uint32_t size = 0;
    FuzzCheck(!effect.SaveState(nullptr, 0, &size));
    std::vector<uint8_t> bytes(size);
    FuzzCheck(effect.SaveState(bytes.data(), size, &size) && size == bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFileResponder responder(data, size);
    auto* effectTemplate = static_cast<CFdxEffectTemplate*>(Manager().CreateEffectTemplate("fuzz.fxb", &responder));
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

    const std::vector<uint8_t> saved = SaveState(*effect);
    auto* copy = static_cast<CFdxEffect*>(effectTemplate->CreateEffect(nullptr));
    copy->LoadState(saved.data(), uint32_t(saved.size()));
    FuzzCheck(SaveState(*copy) == saved);
    copy->Release();
    effect->Release();
    effectTemplate->Release();
    return 0;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SToolSoundRecord sound;
    sound.sounds = {SToolSoundEntry{1.0f, 0.5f, "a.wav", 6}, SToolSoundEntry{0.5f, 1.0f, "b.wav", 2}};
    sound.selectionMode = 1;
    SToolPointLightRecord light;
    light.colorKeys = {{1, 0, 0, 0}, {0, 0, 1, 1}};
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
        if (version <= 4) {
            // Old files have emitters only.
            entry.record = std::vector<uint8_t>(40, 0);
            file.entries.push_back(entry);
        } else {
            entry.tag = kToolEffectTagSound;
            entry.record = ToolMakeSoundRecord(sound);
            file.entries.push_back(entry);
            entry.tag = kToolEffectTagPointLight;
            entry.record = ToolMakePointLightRecord(light);
            file.entries.push_back(entry);
        }
        seeds.Add("version" + std::to_string(version), ToolMakeEffectFile(file));
    }
}
