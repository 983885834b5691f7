// What the interface's picture tests share: the demo set's files written
// where the desktop looks for them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/demodata/DemoDataContent.h"

namespace uitest {

// The demo set's interface files (with the start-up files when asked) under
// the folder's "bin_win32/", the interface textures searched there; the data
// folder.
inline std::string WriteDemoInterfaceData(const std::filesystem::path& folder, bool withStartup = false)
{
    Tools::Demo::CDemoSet set;
    if (withStartup)
        Tools::Demo::AddStartupFiles(set);
    Tools::Demo::AddInterfaceFiles(set);
    const std::string data = folder.string() + "/bin_win32/";
    for (const Tools::Demo::SDemoFile& file : set.Files()) {
        std::string relative = file.path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        std::filesystem::create_directories(std::filesystem::path(data + relative).parent_path());
        WriteFile(data + relative, file.bytes);
    }
    DspEngine().textures->SetSearchPath(data + "textures\\interface\\", 15);
    return data;
}

}  // namespace uitest
