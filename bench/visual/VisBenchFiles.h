// Files for the visual benchmarks' worlds: a temporary folder, model files
// written into it and a template file read into a manager, and the world of
// templates and assets over such a folder. Any failure aborts: a benchmark
// over a half-built world measures nothing.
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace visbench {

// A new folder under the temporary one, named from `stem`, ending in '/'.
inline std::string TempFolder(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern + "/";
}

inline void RemoveFolder(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void ReadTemplates(Visual::CTemplateManager& templates, const Tools::STemplateFile& file)
{
    const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseProgress progress;
    if (!templates.ReadTemplateFile(stream, progress))
        std::abort();
}

// The shared display with a view, and a temporary folder with template and
// asset managers over it. A world built on it keeps what uses the templates
// in its own members, which go before the managers; the managers go before
// the folder.
struct STemplateWorld {
    explicit STemplateWorld(const std::string& stem)
        : display(ToolSharedWindowedDisplay()),
          view(display->CreateView(CDspView::Fog, 1)),
          folder(TempFolder(stem)),
          templates(std::make_unique<Visual::CTemplateManager>(true)),
          assets(std::make_unique<Visual::CAssetManager>(folder))
    {
    }
    ~STemplateWorld()
    {
        templates.reset();
        assets.reset();
        RemoveFolder(folder);
    }
    STemplateWorld(const STemplateWorld&) = delete;
    STemplateWorld& operator=(const STemplateWorld&) = delete;

    // Loads the assets the templates asked for and hands them over.
    void LoadRequested()
    {
        CBaseProgress progress;
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
    }

    CDspMainDX9* display;
    CDspView* view;
    std::string folder;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
};

}  // namespace visbench
