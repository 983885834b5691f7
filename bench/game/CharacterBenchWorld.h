// What the character presentation benchmarks stand on: the character set,
// its clips and the animation library in a folder of their own, a tactical
// level of the rules with its characters and a top-down view over the
// square around the origin. Any failure aborts.
#pragma once

#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerResources.h"
#include "logic/tactical/Player.h"
#include "math/MatFrustum.h"
#include "tests/game/FrustumTestSupport.h"
#include "tests/logic/tactical/TacticalTestSupport.h"
#include "tests/logic/world/CharacterTestSupport.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchgame {

struct SCharacterBenchWorld {
    // The folder is named after name; the template file is the clips' own
    // unless the caller adds to it. count characters of faction 2 stand
    // where position puts them.
    SCharacterBenchWorld(const char* name, const Tools::STemplateFile& file, uint32_t count,
                         const std::function<CMatVector3(uint32_t)>& position)
    {
        AniSetOperations(AniGetSseOperations());
        ToolSharedWindowedDisplay();
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string("dunmarch-") + name + "-bench-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern + "/";
        level = std::make_unique<TacticalTest::CTacticalLevel>();
        if (!Tools::WriteCharacterSet(folder) || !Tools::WriteDataFiles(folder, Tools::CharacterAnimationFiles()))
            std::abort();
        CBaseProgress progress;
        resources = std::make_unique<Game::Kv::CPlayerResources>(folder, progress);
        templates = std::make_unique<Visual::CTemplateManager>(false);
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        if (!templates->ReadTemplateFile(stream, progress))
            std::abort();
        library = std::make_unique<Game::Kv::CPlayerAnimationLibrary>(*templates);
        assets = std::make_unique<Visual::CAssetManager>(folder + "animations/");
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
        for (uint32_t i = 0; i < count; ++i) {
            Logic::Kv::CWorldCharacter& character =
                level->characters.Make(LogicTest::MakeTemplate("c" + std::to_string(i), 2));
            auto* player = new Logic::Kv::CPlayer(*level->combat, character, position(i), 0.0f);
            if (!level->combat->AddPlayer(player))
                std::abort();
            rules.push_back(player);
        }
        view = gametest::TopDown(0.0f, 0.0f, 1.0f / 40.0f);
    }
    ~SCharacterBenchWorld()
    {
        rules.clear();
        level.reset();
        library.reset();
        assets.reset();
        templates.reset();
        resources.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    SCharacterBenchWorld(const SCharacterBenchWorld&) = delete;
    SCharacterBenchWorld& operator=(const SCharacterBenchWorld&) = delete;

    std::string folder;
    std::unique_ptr<TacticalTest::CTacticalLevel> level;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    std::unique_ptr<Game::Kv::CPlayerAnimationLibrary> library;
    std::vector<Logic::Kv::CPlayer*> rules;
    CMatFrustum view;
};

}  // namespace benchgame
