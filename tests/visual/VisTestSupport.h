// Template files read into a manager over a headless physics service, a
// temporary asset folder, and a progress that records every report.
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vistest {

struct SReport {
    std::string stage;
    uint32_t depth;
    float stageProgress;
};

// Nothing here clears the list, so a test that reads twice finds the reports of both reads one
// after the other.
class CRecordingProgress : public CBaseProgress {
public:
    void OnProgress() override { reports.push_back({GetStageName(), GetStageCount(), GetStageProgress()}); }
    std::vector<SReport> reports;
};

inline Tools::STemplateRecord Record(uint32_t id, const std::string& name,
                                     std::vector<Tools::STemplateStateRecord> states)
{
    Tools::STemplateRecord record;
    record.id = id;
    record.name = name;
    // The list came in by value, so moving it hands over the caller's temporary without a second
    // copy.
    record.states = std::move(states);
    return record;
}

// A physics service made the singleton, an asset folder and a manager.
class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
        // A failed ASSERT leaves SetUp at once, yet TearDown still runs, so the pointers may be
        // null there; reset() accepts that.
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-visual-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and
        // afterwards it holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The closing slash lets WriteAsset join folder and file name by plain concatenation.
        folder = pattern + "/";
        templates = std::make_unique<Visual::CTemplateManager>(false);
        assets = std::make_unique<Visual::CAssetManager>(folder);
    }
    void TearDown() override
    {
        // The managers go first and physics last, so both are destroyed while the physics service
        // still exists.
        templates.reset();
        assets.reset();
        physics.reset();
        // With an error code remove_all reports a filesystem error instead of throwing, so a
        // failed cleanup doesn't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    bool Read(const Tools::STemplateFile& file, bool swapped = false)
    {
        // The same flag goes to the writer and the stream, so both agree on the byte order.
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file, swapped);
        return ReadBytes(bytes, swapped);
    }
    bool ReadBytes(const std::vector<uint8_t>& bytes, bool swapped = false)
    {
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swapped);
        return templates->ReadTemplateFile(stream, progress);
    }
    void WriteAsset(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        TestWriteDiskFile(folder + name, bytes);
    }
    // One frame of the visual system: requests, then the load pass.
    void Frame()
    {
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        // The second pass lets the templates see what was just loaded within this frame, not the
        // next.
        templates->UpdateRequests(*assets);
    }

    PskTestMainPtr physics;
    std::string folder;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    // ReadBytes and Frame share this recorder, so their reports mix in call order.
    CRecordingProgress progress;
};

}  // namespace vistest
