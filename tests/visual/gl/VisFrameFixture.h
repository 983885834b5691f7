// What the visual frame tests share: a lit scene whose assets lie in a
// folder of their own, read through a template file, and the sparks effect
// with the effect manager made to search that folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspView.h"
#include "effects/EftManager.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/DiskFiles.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

namespace vistest {

// Writes `folder`"sparks.eff" and creates the effect manager over `folder`:
// eight particles in local space, living two seconds.
inline void WriteSparksEffect(const std::string& folder)
{
    SToolEffectFile effect;
    SToolEmitterRecord emitter;
    emitter.count.maxCount = 8;
    emitter.count.lifetime = 2.0f;
    emitter.look.blendMode = 1;
    emitter.motion.flags = 0x2;  // local space
    emitter.motion.words[1] = 1.0f;
    SToolEffectEntry entry;
    entry.name = "Sparks";
    entry.tag = kToolEffectTagEmitter;
    entry.record = ToolMakeEmitterRecord(emitter);
    effect.entries = {entry};
    TestWriteDiskFile(folder + "sparks.eff", ToolMakeEffectFile(effect));
    CEftManager::CreateInstance(false, 10.0f);
    CEftManager::GetInstance()->AddSearchPath(folder);
}

// A template of one asset in one state.
inline Tools::STemplateRecord Record(uint32_t id, const std::string& asset, const std::string& state = "default")
{
    Tools::STemplateRecord record;
    record.id = id;
    record.name = asset;
    record.states = {{state, 0, {asset}}};
    return record;
}

class AssetFolderFixture : public gltest::LitSceneFixture {
protected:
    void SetUp() override
    {
        LitSceneFixture::SetUp();
        folder = NewSceneFolder().string() + "/";
    }
    // After the test's own instances are gone.
    void TearDown() override
    {
        templates.reset();
        assets.reset();
        CEftManager::DestroyInstance();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        LitSceneFixture::TearDown();
    }

    // The templates of `file`, with an asset manager over the folder.
    void ReadTemplates(const Tools::STemplateFile& file)
    {
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        templates = std::make_unique<Visual::CTemplateManager>(false);
        assets = std::make_unique<Visual::CAssetManager>(folder);
        ASSERT_TRUE(templates->ReadTemplateFile(stream, progress));
    }
    // Every asset the instances asked for, loaded.
    void LoadRequested()
    {
        CBaseProgress progress;
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
        for (Visual::CTemplate* t : templates->GetTemplates()) {
            ASSERT_TRUE(t->IsLoaded()) << t->GetName();
        }
    }

    // The filled list drawn in modes 1 to 4, the draw hook taken off, and
    // the frame captured and ended.
    gltest::CapturedImage EndListFrame(CScnList& list)
    {
        CDspView& view = *frame_.view;
        list.Prepare();
        for (uint32_t mode = 1; mode <= 4; ++mode) {
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        platform::d3d9::test::SetDrawHook(frame_.Device(), nullptr);
        gltest::CapturedImage image;
        EXPECT_TRUE(frame_.Capture(image));
        EXPECT_TRUE(platform::d3d9::test::ValidationErrors(frame_.Device()).empty());
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }

    std::string folder;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
};

}  // namespace vistest
