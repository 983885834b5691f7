// fuzz max_len: 65536
//
// The visual template file reader over a memory stream, in either byte
// order (the first byte picks it), with a physics service started headless
// so that physic templates build their actor layouts. A refused file keeps
// nothing; an accepted one is found by kind and identifier, its templates
// are requested (names recorded, no file opened), their states collected
// and their actors made.
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

#include <cstdint>
#include <vector>

namespace {

// Takes each input through the life of a template manager: read, mark as used, request, collect,
// release. Manager and asset cache are made anew for every input, while the physics service is
// shared by a run of inputs and replaced from time to time. The seeds pair well-formed files in
// both byte orders with repeated identifiers, unmatched state names and an odd kind. The
// dictionary offers the fuzzer kind labels and file extensions to splice in.
Tools::STemplateRecord Record(uint32_t id, const std::string& name, std::vector<Tools::STemplateStateRecord> states)
{
    Tools::STemplateRecord record;
    record.id = id;
    record.name = name;
    record.states = std::move(states);
    return record;
}

// Names the physics service keeps as materials pile up over a run; a fresh
// service now and then keeps the run's memory flat.
constexpr uint32_t kRunsPerPhysics = 4096;

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using namespace Tools;
    const STemplateFile demo = DemoTemplateFile();
    seeds.Add("demo", 0, WriteTemplateFile(demo));
    // The leading byte must match the order the file was written in: 1 for swapped, 0 otherwise.
    seeds.Add("demo-swapped", 1, WriteTemplateFile(demo, true));

    // The state name open appears twice, with the indices 1 and 2.
    STemplateRecord states = Record(7, "door", {{"open", 1, {"a.caf", "b.caf"}}, {"open", 2, {"c.caf"}}});
    STemplateRecord lamp = Record(3, "lamp", {{"default", 0, {"lamp.crf"}}, {"idle", 3, {"x.crf", "y.crf"}}});
    STemplateTransformRecord idle;
    idle.state = "idle";
    idle.translation[1] = 2.0f;
    STemplateTransformRecord unknown;
    unknown.state = "broken";
    // The transform for broken matches no state of the lamp and stands before the one that does.
    lamp.transforms = {unknown, idle};
    // The three file names differ only in the case of their extension.
    STemplateRecord body = Record(9, "body", {{"default", 0, {"crate.cpx", "crate.CPX", "crate.Cpx"}}});
    body.layoutKind = 2;
    for (uint8_t type : {0, 1, 2, 7}) {
        STemplateShapeRecord shape;
        shape.type = type;
        shape.material = type == 7 ? "stone" : "wood";
        shape.size[0] = 2.0f;
        shape.size[1] = 3.0f;
        shape.angles[2] = 0.5f;
        body.shapes.push_back(shape);
    }
    STemplateFile mixed;
    // Kinds come out of order, the identifier 7 occurs twice within kind 1, and the same records
    // return under another kind.
    mixed.blocks = {{1, {states, Record(7, "again", {})}}, {0, {lamp}}, {4, {lamp}}, {3, {body}}, {2, {states}}};
    seeds.Add("mixed", 0, WriteTemplateFile(mixed));
    seeds.Add("mixed-swapped", 1, WriteTemplateFile(mixed, true));
    STemplateFile unknownKind;
    // The kind 2 block comes first, so if the reader refuses the file at kind 5, it must also drop
    // the template it has already read.
    unknownKind.blocks = {{2, {states}}, {5, {Record(1, "fifth", {})}}};
    seeds.Add("kind-5", 0, WriteTemplateFile(unknownKind));
    seeds.Add("empty", 0, WriteTemplateFile(STemplateFile{}));
    // Seeds from the demo data set: its template file.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".vtp", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("kind labels");
    for (const char* name : Visual::kTemplateKindNames)
        dictionary.Add(std::string(name));
    dictionary.Comment("asset extensions");
    for (const char* extension : {".cpx", ".CPX", ".caf", ".crf", ".eff"})
        dictionary.Add(std::string(extension));
}

// The first byte is only the byte order, so the file itself starts at the second and may be empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static uint32_t runs = 0;
    static CPskMain* physics = nullptr;
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    // Runs 0, 4096, 8192 and so on get a new service. The old one is released first, and
    // SetInstance must follow each creation so that the shared instance is the new service.
    if (runs++ % kRunsPerPhysics == 0) {
        if (physics)
            physics->Release();
        physics = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        CPskMain::SetInstance(physics);
    }
    // Lives for this input only, so it is gone before a later run replaces the physics service.
    Visual::CTemplateManager templates(false);
    CBaseProgress progress;
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    const bool read = templates.ReadTemplateFile(stream, progress);
    // Stages must be balanced on refusal too, hence the check before the result is looked at.
    FuzzCheck(progress.GetStageCount() == 0);
    if (!read) {
        FuzzCheck(templates.GetTemplates().empty());
        return 0;
    }
    for (Visual::CTemplate* t : templates.GetTemplates()) {
        FuzzCheck(t->GetKind() < Visual::kTemplateKindCount);
        templates.OnTemplateUsed(t);
        // Each state is filed under its own index, and GetState must return that very object, not
        // a copy.
        for (const auto& [index, state] : t->GetStates())
            FuzzCheck(state.stateIndex == index && t->GetState(index) == &state);
    }
    Visual::CAssetManager assets("");
    templates.UpdateRequests(assets);
    for (Visual::CTemplate* t : templates.GetTemplates()) {
        for (const auto& [index, state] : t->GetStates()) {
            // Resource and animation templates collect different asset types, so the cast picks
            // the call; other kinds have nothing collected.
            if (auto* resource = dynamic_cast<Visual::CResourceTemplate*>(t)) {
                std::vector<CScnResource*> out;
                FuzzCheck(resource->CollectAssets(index, out, 7) == out.size());
            } else if (auto* animation = dynamic_cast<Visual::CAnimationTemplate*>(t)) {
                // One state yields at most one animation, even if its record lists several files,
                // as the door's first state does.
                std::vector<CAniAnimation*> out;
                FuzzCheck(animation->CollectAssets(index, out, 7) == out.size() && out.size() <= 1);
            }
        }
        if (auto* physic = dynamic_cast<Visual::CPhysicTemplate*>(t)) {
            // A template may yield no actor; one that is made is released at once, before the
            // service can be replaced.
            if (CPskActor* actor = physic->CreateActor(CMatMatrix43::Identity))
                actor->Release();
        }
    }
    // Must leave both lists empty although every template was marked as used above.
    templates.ReleaseUnused(assets);
    FuzzCheck(templates.GetRequested().empty() && templates.GetLoaded().empty());
    return 0;
}
