// An effect file as the game meets it through the loaded library: the
// template announces its element templates, an effect announces its
// elements, the host attaches its sound node, and the effect plays, lights
// and saves through the exported interfaces only.
#include "fendrix/include/FdxEffect.h"
#include "fendrix/include/FdxLightElement.h"
#include "fendrix/include/FdxManager.h"
#include "fendrix/include/FdxSoundElement.h"

#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FdxLibraryEffect, AnEffectFilePlaysThroughTheExportedInterfaces)
{
    SToolEffectFile file;
    file.version = 8;
    file.duration = 4.0f;
    SToolEffectEntry sound;
    sound.name = "Crackle";
    sound.tag = kToolEffectTagSound;
    SToolSoundRecord soundRecord;
    soundRecord.selectionMode = 1;
    soundRecord.sounds = {SToolSoundEntry{0.8f, 1.0f, "Fire1.wav", 6}, SToolSoundEntry{0.6f, 1.0f, "Fire2.wav", 2}};
    sound.record = ToolMakeSoundRecord(soundRecord);
    file.entries.push_back(sound);
    SToolEffectEntry light;
    light.name = "Glow";
    light.tag = kToolEffectTagPointLight;
    SToolPointLightRecord lightRecord;
    // Each key is red, green, blue and then its time: red at 0, blue at 1.
    lightRecord.colorKeys = {{1, 0, 0, 0}, {0, 0, 1, 1}};
    light.record = ToolMakePointLightRecord(lightRecord);
    file.entries.push_back(light);

    CFdxRecordingHost host;
    FdxManager* manager = FdxManager::Create(host, FdxFlagCompactVertices, 1.0f);
    ASSERT_NE(nullptr, manager);
    CFdxRecordingTemplateResponder templateResponder;
    // The key is lower case while the template is asked for in mixed case, so the lookup works
    // only if the case is folded on the way.
    templateResponder.files["effects\\fire.fxb"] = ToolMakeEffectFile(file);
    FdxEffectTemplate* effectTemplate = manager->CreateEffectTemplate("Effects\\Fire.fxb", &templateResponder);
    ASSERT_NE(nullptr, effectTemplate);
    ASSERT_EQ(2u, effectTemplate->GetElementCount());
    ASSERT_EQ(2u, templateResponder.notices.size());
    // The notices come in the order of the file's entries, sound first and light second. The casts
    // here and below are unchecked and rely on that order.
    const auto* soundTemplate =
        static_cast<const FdxEffectSoundElementTemplate*>(templateResponder.notices[0].elementTemplate);
    ASSERT_EQ(2u, soundTemplate->GetSoundCount());
    EXPECT_STREQ("Fire2.wav", soundTemplate->GetSoundFile(1));

    CFdxRecordingEffectResponder effectResponder;
    FdxEffect* effect = effectTemplate->CreateEffect(&effectResponder);
    ASSERT_NE(nullptr, effect);
    ASSERT_EQ(2u, effectResponder.notices.size());
    EXPECT_EQ(101, effectResponder.notices[1].cookie);
    auto* soundElement = static_cast<FdxEffectSoundElement*>(const_cast<void*>(effectResponder.notices[0].element));
    auto* lightElement = static_cast<const FdxEffectLightElement*>(effectResponder.notices[1].element);
    // The node is attached before the effect moves, because the position check comes right after
    // the move.
    CFdxRecordingSoundResponder soundNode;
    soundElement->SetResponder(&soundNode);

    effect->SetPosition(CMatVector3(3.0f, 0.0f, 0.0f));
    EXPECT_FALSE(soundNode.positions.empty()) << "the sound node follows the effect";
    effect->Start(true);
    effect->Update(0.25f);
    EXPECT_TRUE(effect->IsPlaying(false));
    ASSERT_EQ(1u, soundNode.plays.size());
    EXPECT_EQ(0u, soundNode.plays[0].soundIndex);
    EXPECT_EQ(1.0f, soundNode.plays[0].pitch);
    EXPECT_TRUE(lightElement->IsActive());
    // A quarter of the way from red to blue gives 1 - 0.25 = 0.75 red and 0.25 blue. The light
    // runs on its own span: measured against the file's duration of 4.0, the red would be 0.9375.
    EXPECT_NEAR(0.75f, lightElement->GetColor().r, 1e-3f);
    EXPECT_NEAR(0.25f, lightElement->GetColor().b, 1e-3f);
    EXPECT_EQ(3.0f, lightElement->GetPosition().x);

    uint32_t size = 0;
    // With no buffer the call returns false but still reports the size needed, here 74 + 20 = 94
    // bytes.
    EXPECT_FALSE(effect->SaveState(nullptr, 0, &size));
    EXPECT_EQ(74u + 2u * 10u, size) << "two element blocks without payload";

    effect->Stop(0.0f);
    EXPECT_EQ(1u, soundNode.stops);
    // Released from the inside out: the effect, the template it came from, then the manager. The
    // host and the responders are locals and outlive all three.
    effect->Release();
    effectTemplate->Release();
    manager->Release();
}

}  // namespace
