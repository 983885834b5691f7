// fuzz max_len: 65536
//
// The entity description reader over a memory stream, in either byte order
// (the first byte picks it), against the demo data set's templates (its
// physics bodies left out). A refused file keeps nothing; an accepted one
// has one description per id in both maps, each resolved as the manager
// resolves its ids, and every one of them makes an entity that is found by
// its key until it is removed.
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "game/EntityDescriptions.h"
#include "game/EntityManager.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisTemplates.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

const Visual::CTemplateManager& Templates()
{
    static const std::unique_ptr<Visual::CTemplateManager> manager = [] {
        Tools::STemplateFile file = Tools::DemoTemplateFile();
        std::erase_if(file.blocks, [](const Tools::STemplateBlock& block) { return block.kind == 3; });
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        auto made = std::make_unique<Visual::CTemplateManager>(true);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        FuzzCheck(made->ReadTemplateFile(stream, progress));
        return made;
    }();
    return *manager;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using namespace Tools;
    const SEntityDescriptionFile demo = DemoEntityDescriptionFile();
    seeds.Add("demo", 0, WriteEntityDescriptionFile(demo));
    seeds.Add("demo-swapped", 1, WriteEntityDescriptionFile(demo, true));

    SEntityDescriptionFile mixed = demo;
    mixed.names.push_back({534, 3, "again", std::nullopt});
    SEntityDescriptionRecord absent;
    absent.id = 77;
    absent.absent = 1;
    SEntityDescriptionRecord repeated = demo.descriptions[0];
    repeated.name = "repeated";
    repeated.templateIds[2] = DemoEffectTemplateIds()[0];
    repeated.templateIds[1] = DemoAnimationTemplateIds()[0];
    SEntityDescriptionRecord unknown;
    unknown.id = 78;
    unknown.templateIds[0] = 424242;
    mixed.descriptions.insert(mixed.descriptions.begin() + 1, absent);
    mixed.descriptions.push_back(repeated);
    mixed.descriptions.push_back(unknown);
    seeds.Add("mixed", 0, WriteEntityDescriptionFile(mixed));
    seeds.Add("mixed-swapped", 1, WriteEntityDescriptionFile(mixed, true));
    seeds.Add("empty", 0, WriteEntityDescriptionFile(SEntityDescriptionFile{}));
    // Seeds from the demo data set: its entity descriptions.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".dsc", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const Visual::CTemplateManager& templates = Templates();
    Game::CEntityDescriptionSet set(templates);
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    if (!set.Read(stream)) {
        FuzzCheck(set.GetNames().empty() && set.GetDescriptions().empty() && set.GetCreationMap().empty() &&
                  set.GetReplaced().empty());
        return 0;
    }

    FuzzCheck(set.GetDescriptions().size() == set.GetCreationMap().size());
    for (const auto& [id, description] : set.GetDescriptions()) {
        FuzzCheck(description->GetId() == id && set.FindForCreation(id) == description.get());
        FuzzCheck(description->GetKind() == 0 && !description->IsUpdatedEveryFrame());
        const Game::SEntityTemplateIds& ids = description->GetTemplateIds();
        const Visual::CEntityTemplateSet& resolved = description->GetTemplates();
        FuzzCheck(resolved.GetResourceTemplate() == templates.FindResourceTemplate(ids.resource));
        FuzzCheck(resolved.GetAnimationTemplate() == templates.FindAnimationTemplate(ids.animation));
        FuzzCheck(resolved.GetEffectTemplate() == templates.FindEffectTemplate(ids.effect));
        FuzzCheck(resolved.GetShadowTemplate() == templates.FindResourceTemplate(ids.shadow));
    }
    for (const auto& replaced : set.GetReplaced())
        FuzzCheck(set.GetDescriptions().count(replaced->GetId()) == 1);

    // Keys are the order of creation; every other entity is removed again.
    Visual::CStaticEntityScene scene;
    Game::CEntityManager manager(set, scene);
    std::vector<Game::CStaticEntity*> made;
    uint32_t key = 0;
    for (const auto& [id, description] : set.GetDescriptions()) {
        Game::CStaticEntity* entity = manager.CreateStaticEntity(id, CMatMatrix43(), key++, id, 0);
        FuzzCheck(entity != nullptr && entity->GetVisual()->HasStateFlags(Visual::kEntityIndexed));
        made.push_back(entity);
    }
    FuzzCheck(manager.GetOthers().size() == made.size() && manager.GetUpdated().empty());
    for (uint32_t k = 0; k < made.size(); k += 2)
        manager.Remove(made[k]);
    for (uint32_t k = 0; k < made.size(); ++k) {
        Game::CEntity* found = manager.FindByKey(k, true, true);
        FuzzCheck(k % 2 == 0 ? found == nullptr : found == made[k]);
    }
    return 0;
}
