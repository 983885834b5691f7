// A headless display with a view, the effect manager over the loaded effect
// library, a temporary data folder and archives mounted for one case, and
// effect files made by the tools' writers.
#pragma once

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "scene/ScnList.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace efttest {

// These values go straight into the emitter's motion flags, and a test picks one of them.
inline constexpr uint32_t kLocalSpace = 0x2;
inline constexpr uint32_t kWorldSpace = 0x8;

// An emitter whose particles live two seconds and are born over the whole
// life, in local or world space.
inline SToolEmitterRecord Emitter(uint32_t maxCount, uint32_t blendMode, uint32_t space)
{
    // Only the fields the tests depend on are set, and the rest keep the record's defaults. With a
    // lifetime of two seconds, an update of 0.5 leaves the emitter well within its life.
    SToolEmitterRecord record;
    record.count.maxCount = maxCount;
    record.count.lifetime = 2.0f;
    record.look.blendMode = blendMode;
    record.motion.flags = space;
    record.motion.words[1] = 1.0f;
    record.motion.words[24] = 0.5f;
    record.motion.words[25] = -2.0f;
    record.motion.words[26] = 0.25f;
    return record;
}

inline SToolEffectEntry Entry(const std::string& name, uint32_t tag, std::vector<uint8_t> record)
{
    SToolEffectEntry entry;
    entry.name = name;
    entry.tag = tag;
    // The record is taken by value and moved, so the bytes made by the tools' writers are not
    // copied again.
    entry.record = std::move(record);
    return entry;
}

inline SToolEffectEntry EmitterEntry(const std::string& name, const SToolEmitterRecord& record)
{
    return Entry(name, kToolEffectTagEmitter, ToolMakeEmitterRecord(record));
}

inline SToolEffectEntry LightEntry(const SToolPointLightRecord& record)
{
    return Entry("Glow", kToolEffectTagPointLight, ToolMakePointLightRecord(record));
}

inline SToolEffectEntry SoundEntry(const SToolSoundRecord& record)
{
    return Entry("Crackle", kToolEffectTagSound, ToolMakeSoundRecord(record));
}

// The draws a list holds, over all its buckets.
inline uint32_t DrawCount(const CScnList& list)
{
    // Lights and items are not counted here. A node can add an item without a draw, as a stopped
    // effect does.
    uint32_t draws = 0;
    for (uint32_t bucket = 0; bucket < CScnList::kBuckets; ++bucket) {
        draws += uint32_t(list.Bucket(bucket).size());
    }
    return draws;
}

class EffectTest : public dsptest::ViewDisplayTest {
protected:
    // The display is set up first because the manager creates its resources on it. The data folder
    // becomes the second search folder, right after the bare name.
    void SetUp() override
    {
        dsptest::ViewDisplayTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-effects-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and the pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        CEftManager::CreateInstance(false, 10.0f);
        manager = CEftManager::GetInstance();
        ASSERT_NE(nullptr, manager);
        ASSERT_NE(nullptr, manager->GetFdxManager());
        manager->AddSearchPath(folder);
    }
    // The order reverses SetUp: the manager goes while the display still exists, and the archives
    // are unmounted before the members that own them are destroyed. The error code keeps a failed
    // folder removal from throwing.
    void TearDown() override
    {
        CEftManager::DestroyInstance();
        for (const std::unique_ptr<CFsPak>& pak : paks) {
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        dsptest::ViewDisplayTest::TearDown();
    }

    // The effect file in the data folder.
    void WriteEffect(const std::string& name, const SToolEffectFile& file)
    {
        TestWriteDiskFile(folder + "/" + name, ToolMakeEffectFile(file));
    }
    // A file of the same name is written anew each time, so tests can share names. The caller owns
    // the template and has to keep it alive as long as the effects made from it.
    std::unique_ptr<CEftEffectTemplate> Load(const std::string& name, const SToolEffectFile& file)
    {
        WriteEffect(name, file);
        return std::unique_ptr<CEftEffectTemplate>(manager->LoadEffectTemplate(name));
    }
    void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
    {
        CToolPakWriter writer;
        for (const auto& file : files) {
            writer.AddFile(file.first, file.second);
        }
        // The archive is opened over a pointer to these bytes, so the fixture keeps them. The
        // archives are declared after the bytes and are therefore destroyed first.
        pakBytes.push_back(std::make_unique<std::vector<uint8_t>>(writer.Build()));
        paks.push_back(std::make_unique<CFsPak>(pakBytes.back()->data(), pakBytes.back()->size()));
        ASSERT_TRUE(paks.back()->IsOpen());
        CFsFileSystem::GetInstance()->MountPak(paks.back().get());
    }

    // The view looking down +z from (0, 2, -12) at the origin.
    void AimView()
    {
        CMatMatrix43 camera;
        camera.row3 = CMatVector3(0.0f, 2.0f, -12.0f);
        view_->SetPerspective(camera, 1.0f);
    }

    std::string folder;
    // This does not own the manager. A test that destroys and recreates the instance must assign
    // it again.
    CEftManager* manager = nullptr;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> pakBytes;
    std::vector<std::unique_ptr<CFsPak>> paks;
};

}  // namespace efttest
