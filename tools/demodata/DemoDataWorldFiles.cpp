#include "tools/demodata/DemoDataWorldContent.h"

#include "tools/game/ToolCharacterSet.h"
#include "tools/navigation/ToolLevelFixture.h"

namespace Tools::Demo {

std::vector<SToolTextFile> DemoItemFiles()
{
    // The rifle is drawn with the character set's rifle.
    std::vector<SToolTextFile> files = ToolItemDescriptionFixture();
    for (SToolTextFile& file : files) {
        if (file.path != "configs/weapons.txt")
            continue;
        const std::string from = "ResourceId 101\n";
        const size_t at = file.text.find(from);
        if (at != std::string::npos)
            file.text.replace(at, from.size(), "ResourceId " + std::to_string(kRifleTemplateId) + "\n");
    }
    return files;
}

std::vector<SToolTextFile> DemoWorldFiles()
{
    return ToolLevelFixture::WorldFiles();
}

void AddStartupExtras(CDemoSet&)
{
}

}  // namespace Tools::Demo
