// fuzz max_len: 4096
//
// The physics material text read into a physics service that knows
// "ground" already. Every material made has a name of its own that the
// service finds, a flag word of six bits, and no more materials are made
// than the text has lines.
#include "fuzz/FuzzSupport.h"

#include "math/MatVector.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "tools/visual/ToolPhysicMaterials.h"
#include "visual/VisPhysicMaterials.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Tests the text reader against one physics service that lives across inputs. Physics() makes that
// service on first use and hands out the same one afterwards. Each input's new materials are
// checked while they are alive, then released, and their names must be gone from the service.
// Without those releases, one input's names would still be there when the next is read, and its
// result would depend on the inputs before it.
CPskMain& Physics()
{
    static CPskMain* main = [] {
        CPskMain* made = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        FuzzCheck(made != nullptr && made->IsStarted());
        made->CreateMaterial("ground")->id = 1;
        return made;
    }();
    return *main;
}

// Friction and restitution are fixed here; a seed that needs another valueCount, quote or comment
// sets it on the returned line.
Tools::SPhysicMaterialLine Line(int32_t id, const std::string& name, std::array<int32_t, 6> flags)
{
    Tools::SPhysicMaterialLine line;
    line.id = id;
    line.name = name;
    line.staticFriction = 0.8f;
    line.dynamicFriction = 0.6f;
    line.restitution = 0.1f;
    line.flags = flags;
    return line;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using Tools::PhysicMaterialText;
    Tools::SPhysicMaterialLine stone = Line(7, "stone", {1, 0, 0, 0, 0, 1});
    Tools::SPhysicMaterialLine metal = Line(8, "Metal", {0, 1, 1, 0, 0, 0});
    // The flags -1 and 2 are neither 0 nor 1, yet the flag word made from them must still stay
    // below 64.
    Tools::SPhysicMaterialLine cloth = Line(9, "cloth", {-1, 0, 0, 0, 2, 0});
    seeds.Add("three", PhysicMaterialText({stone, metal, cloth}));
    // STONE differs from stone only in case, and ground is in the service before the text is read.
    seeds.Add("repeated", PhysicMaterialText({stone, Line(10, "STONE", {}), Line(1, "ground", {1, 1, 1, 1, 1, 1})}));
    Tools::SPhysicMaterialLine shortLine = metal;
    shortLine.valueCount = 9;
    seeds.Add("short", PhysicMaterialText({stone, shortLine, cloth}));
    seeds.Add("empty-name", PhysicMaterialText({stone, Line(3, "", {}), cloth}));
    Tools::SPhysicMaterialLine commented = metal;
    commented.comment = "/* bright */";
    commented.quote = '\'';
    Tools::SPhysicMaterialLine noted = cloth;
    noted.comment = "// soft";
    seeds.Add("comments", "// id name friction restitution flags\n" + PhysicMaterialText({commented, noted}, false));
    // Seeds from the demo data set: its physics material text.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\physic_materials.txt", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CPskMain& physics = Physics();
    std::vector<CPskMaterial*> made;
    Visual::ReadPhysicMaterials(text, physics, made);

    // The last line may have no newline, hence the one added: a text with two newlines counts as 3
    // lines, an empty one as 1.
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    FuzzCheck(made.size() <= lines);
    std::set<std::string> names;
    for (CPskMaterial* material : made) {
        FuzzCheck(material != nullptr);
        FuzzCheck(!material->GetName().empty());
        FuzzCheck(material->GetName() != "ground");
        // second is false when the name is already in the set, so two materials sharing a name
        // fail here. The set holds copies of the names, which the lookups after the releases rely
        // on.
        FuzzCheck(names.insert(material->GetName()).second);
        FuzzCheck(physics.FindMaterial(material->GetName()) == material);
        FuzzCheck(material->flags < 64u);
    }
    // The next input starts from "ground" alone.
    for (CPskMaterial* material : made)
        material->Release();
    for (const std::string& name : names)
        FuzzCheck(physics.FindMaterial(name) == nullptr);
    return 0;
}
