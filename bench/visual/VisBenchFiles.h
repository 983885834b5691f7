// Files for the visual benchmarks' worlds: a temporary folder, model files
// written into it and a template file read into a manager. Any failure
// aborts: a benchmark over a half-built world measures nothing.
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisTemplates.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace visbench
