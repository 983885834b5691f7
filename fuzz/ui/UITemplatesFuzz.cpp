// Reads arbitrary bytes as an interface template set, then builds every
// group under a fresh parent through a visitor that records what it is
// handed. The first byte picks the interface language (its low two bits),
// which decides the hot keys kept. Every font-output name of the set is
// registered with the desktop, except those the third bit of the first
// byte leaves out, so that both outcomes of the lookup are reached.
// fuzz max_len: 1048576
#include "base/BaseMemoryStream.h"
#include "base/BaseSystemInfo.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

CUIDesktop& Desktop()
{
    static CUIDesktop* desktop = [] {
        platform::d3d9::Config config;
        config.logCapacity = 16;
        ToolMakeWindowedDisplay(config);
        return new CUIDesktop(SUIRect{0, 0, 800, 600}, 16, 16, 4, 4);
    }();
    return *desktop;
}

class CCheckingVisitor : public CUITemplatesVisitor {
public:
    using CUITemplatesVisitor::CUITemplatesVisitor;

    void OnElementBound(const std::string& /*name*/, CUIWindowElement* element) override
    {
        FuzzCheck(element->GetParent() != nullptr);
        ++bound;
    }
    void OnButtonBound(const std::string& /*name*/, CUIWindowButtonElement* button) override
    {
        FuzzCheck(button->GetParent() != nullptr);
        ++buttons;
    }

    uint32_t bound = 0;
    uint32_t buttons = 0;
};

uint32_t CountTemplates(const CUIWindowTemplate& t, uint32_t depth)
{
    FuzzCheck(depth <= CUITemplates::kMaxNesting);
    uint32_t count = 1;
    for (const auto& child : t.children)
        count += CountTemplates(*child, depth + 1);
    return count;
}

uint32_t CountTree(const CUIWindow& window)
{
    uint32_t count = 0;
    for (const CUIWindow* child : window.Children())
        count += 1 + CountTree(*child);
    return count;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const SToolUITemplateSet demo = ToolUIDemoTemplateSet("main.jff", "ui.dds");
    seeds.Add("demo", 0, ToolWriteUITemplates(demo));
    seeds.Add("demo-german-unregistered", 0x06, ToolWriteUITemplates(demo));

    SToolUITemplateSet nested = demo;
    nested.groups[0].windows.push_back(ToolUINestedTemplate(CUITemplates::kMaxNesting, 2));
    SToolUIGroup top;
    top.id = CUITemplates::kTopLayerGroup;
    top.windows = {demo.groups[0].windows[0]};
    top.windows[0].layer = 9;
    SToolUIHotKey key;
    key.command = 4;
    key.keys[0] = -1;
    key.keys[1] = 30;
    top.hotKeys = {key, key};
    nested.groups.push_back(top);
    nested.groups.push_back(demo.groups[0]);
    seeds.Add("nested-and-repeated", 1, ToolWriteUITemplates(nested));

    SToolUITemplateSet odd = demo;
    odd.constants.push_back({-1, "", "", {}});
    odd.fontOutputs[2].sounds.push_back({14, 3});
    odd.groups[0].windows[0].children[1].soundOverrides = {{15, 1}, {-1, 2}, {13, 3}};
    odd.groups[0].windows[0].children[0].kind = 9;
    odd.groups[0].windows[0].children[2].fontOutputId = 77;
    odd.textures[0].fileName = "..\\..\\x.dds";
    seeds.Add("odd-fields", 2, ToolWriteUITemplates(odd));

    std::vector<uint8_t> cut = ToolWriteUITemplates(demo);
    cut.resize(cut.size() / 2);
    seeds.Add("cut", 0, cut);
    // Seeds from the demo data set: its interface template set.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddInterfaceFiles, ".cui", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    CUIDesktop& desktop = Desktop();
    CBaseSystemInfo::GetInstance().SetLanguageIndex(data[0] & 0x3);
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, false);
    CUITemplates templates;
    if (!templates.Read(stream)) {
        FuzzCheck(templates.groups.empty() && templates.constants.empty() && templates.fontOutputs.empty());
        return 0;
    }
    FuzzCheck(templates.fontOutputs.size() == templates.fontOutputNames.size());
    for (const auto& [id, name] : templates.fontOutputNames)
        if ((data[0] & 0x4) == 0 || id % 2 == 0)
            desktop.AddFontOutput(name, "none");

    for (const auto& [id, group] : templates.groups) {
        uint32_t templatesInGroup = 0;
        for (const auto& window : group.windows)
            templatesInGroup += CountTemplates(*window, 1);
        FuzzCheck(templates.GetWindowCount(id) == group.windows.size());

        CUIWindow parent({0, 0, 640, 480}, 0);
        CCheckingVisitor visitor(&desktop);
        FuzzCheck(templates.Instantiate(id, visitor, &parent, data[0]));
        const uint32_t built = CountTree(parent);
        FuzzCheck(built == visitor.bound);
        FuzzCheck(built <= templatesInGroup);
        FuzzCheck(visitor.buttons <= visitor.bound);
        FuzzCheck(parent.hotKeys.size() == group.hotKeys.size());
    }
    if (templates.groups.count(0xFFFFFFFFu) == 0) {
        CUIWindow parent({0, 0, 1, 1}, 0);
        CCheckingVisitor visitor(&desktop);
        FuzzCheck(!templates.Instantiate(0xFFFFFFFFu, visitor, &parent, 0));
        FuzzCheck(parent.Children().empty() && parent.hotKeys.empty());
    }
    desktop.ClearRegistries();
    return 0;
}
