// A visual template manager read from a template file written here: effect
// templates and resource templates under ids of their own, without assets
// (instances of them count their use and build nothing).
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisTemplates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gametest {

// Ids of the fixture's templates; no id is used for two kinds.
constexpr uint32_t kSparks = 10;  // effect
constexpr uint32_t kSmoke = 12;   // effect
constexpr uint32_t kCrate = 11;   // resource
constexpr uint32_t kBarrel = 13;  // resource

inline Tools::STemplateRecord TemplateRecord(uint32_t id, const std::string& name, const std::string& asset)
{
    Tools::STemplateRecord record;
    record.id = id;
    record.name = name;
    record.states = {{"default", 0, {asset}}};
    return record;
}

inline std::unique_ptr<Visual::CTemplateManager> MakeTemplateManager()
{
    Tools::STemplateFile file;
    Tools::STemplateBlock resources;
    resources.kind = uint8_t(Visual::kTemplateResource);
    resources.records = {TemplateRecord(kCrate, "crate", "crate.crf"), TemplateRecord(kBarrel, "barrel", "barrel.crf")};
    Tools::STemplateBlock effects;
    effects.kind = uint8_t(Visual::kTemplateEffect);
    effects.records = {TemplateRecord(kSparks, "sparks", "sparks.eff"), TemplateRecord(kSmoke, "smoke", "smoke.eff")};
    file.blocks = {resources, effects};
    const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
    auto manager = std::make_unique<Visual::CTemplateManager>(false);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseProgress progress;
    EXPECT_TRUE(manager->ReadTemplateFile(stream, progress));
    return manager;
}

}  // namespace gametest
