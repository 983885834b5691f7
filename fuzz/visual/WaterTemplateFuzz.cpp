// Water template texts and water lists. The first byte chooses: bit 0 clear
// reads the rest as a template text, set as a water list over a folder that
// holds two templates ("a.txt", "b.txt"). Every template has a low level
// never above its offset level and answers a height query; every listed id
// finds its material and that material's template.
// fuzz max_len: 2048
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "materials/MtlWater.h"
#include "tests/support/DiskFiles.h"
#include "tools/visual/ToolWater.h"
#include "visual/VisWaterTemplates.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The folder and its two templates are written on the first call and reused by later inputs. The
// returned reference stays valid for the whole run.
const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string made = FuzzMakeTemporaryFolder("dunmarch-water-fuzz-");
        Tools::SWaterTemplateText a;
        a.waves = {{1, 20, 30, 4}, {0.5f, 9, 200, -3}};
        const std::string textA = Tools::WaterTemplateText(a);
        TestWriteDiskFile(made + "a.txt", std::vector<uint8_t>(textA.begin(), textA.end()));
        const std::string textB = Tools::DemoWaterTemplateText();
        TestWriteDiskFile(made + "b.txt", std::vector<uint8_t>(textB.begin(), textB.end()));
        return made;
    }();
    return folder;
}

// Fills many optional parts of a template with deliberately different counts: three textures, five
// waves, one ripple and four colours. The waves include a zero second number and negative values.
std::string Uneven()
{
    Tools::SWaterTemplateText t;
    t.textures = {{0, "n.dds"}, {1, "f.dds"}, {2, "x.dds"}};
    t.waves = {{1, 20, 30, 4}, {0.5f, 0, 200, -3}, {0.2f, 5, 10, 1}, {-0.1f, 3, 40, 2}, {9, 9, 9, 9}};
    t.ripples = {{0.3f, 4, 12, 1}};
    t.colours = {{0.1f, 0.2f, 0.3f, 0.25f}, {1, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}};
    t.fadeDeep = 30.0f;
    t.depthFactor = 5.0f;
    t.shoreline = 4.0f;
    t.shorelineOffset = 2.0f;
    t.foamStrength = 0.5f;
    t.yOffset = 1.5f;
    t.foam = std::vector<float>{-1, 0.1f, 0.2f, 0.3f, 0.4f};
    t.flags = 3;
    t.distortion = std::vector<float>{0.1f, 0.2f};
    t.environment = std::vector<float>{0.3f, 0.4f};
    t.normalOffset = std::vector<float>{0.1f, 0.2f, 0.3f};
    t.transparencyFoamScale = std::vector<float>{0.2f, 0.6f};
    t.specular = std::vector<float>{0.4f, 64, 0.2f};
    t.fresnel = std::vector<float>{0.2f, 1.0f, 1.33f};
    // A line that opens with a word outside the fields set above, to take the reader through its
    // handling of unfamiliar text.
    t.extra = "unknown 5 words\n";
    return Tools::WaterTemplateText(t);
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    // The second argument becomes the input's first byte, which selects the reader: 0 for a
    // template text, 1 for a water list.
    auto add = [&](const std::string& name, uint8_t first, const std::string& text) {
        seeds.Add(name, first, std::vector<uint8_t>(text.begin(), text.end()));
    };
    add("template_every_keyword", 0, Uneven());
    add("template_demo", 0, Tools::DemoWaterTemplateText());
    add("template_empty", 0, "");
    // Covers an id listed twice with different files, an id above the 16-bit limit of 65535, and a
    // file, c.txt, that Folder does not create.
    add("list", 1,
        Tools::WaterListText({{1, "A", "a.txt"}, {70000, "B", "b.txt"}, {1, "Again", "b.txt"}, {3, "Gone", "c.txt"}}));
    add("list_demo", 1, Tools::DemoWaterListText());
    // Seeds from the demo data set: its water list and water files.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "configs\\water\\main.txt", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 1, file.bytes);
    // Takes the files under the water folder except the main list, which is seeded above as a
    // list, and those ending in _effects.txt. Searching backwards from position 0 makes rfind a
    // plain prefix test.
    const auto waterFile = [](const Tools::Demo::SDemoFile& file) {
        return file.path.rfind("configs\\water\\", 0) == 0 && file.path != "configs\\water\\main.txt" &&
               !Tools::Demo::DemoPathEndsWith(file.path, "_effects.txt");
    };
    // The limit is one below the maximum because the selecting byte takes the first place in the
    // input.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, waterFile, FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

// Gives the fuzzer whole keywords to insert, which random byte changes would seldom form.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("template keywords");
    for (const char* keyword : kMtlWaterKeywords) {
        dictionary.Add(std::string(keyword));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    // May be empty when the input is just the selecting byte. The string is declared out here so
    // that its bytes outlive the stream that is opened on them.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Bit 0 alone decides; the other seven bits have no effect.
    if ((data[0] & 1) == 0) {
        CBaseMemoryStreamIn in(text.data(), uint32_t(text.size()), false, false);
        CMtlWaterTemplate t(in);
        // Equal levels pass.
        FuzzCheck(!(t.lowLevel > t.offsetLevel));
        CMatVector3 normal;
        // The height and normal are not judged; the query is made only to run the wave code at a
        // point away from the origin.
        const float h = t.GetWaveHeight(1.0f, CMatVector3(12.0f, 0.0f, -7.0f), &normal);
        (void)h;
        return 0;
    }
    // A new list is made for each input, so records from one input cannot reach the next; only the
    // files on disk are shared.
    Visual::CWaterTemplates list(Folder(), 50.0f);
    list.ReadWaterListText(text);
    for (const auto& [id, record] : list.Records()) {
        // Compares pointers, not contents. With id 1 listed twice, the record that was kept must
        // be the very one the lookup returns.
        FuzzCheck(list.FindWater(id) == record.material.get());
        FuzzCheck(&record.material->Template() == record.waterTemplate.get());
    }
    return 0;
}
