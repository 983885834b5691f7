/*
 * Builds parts of the demo set on demand and filters their files into seed lists. The suffix
 * overload and the sound list both go through the first DemoSeedFiles, which keeps each built part
 * in a static map and hands out copies of its files.
 */
#include "tools/demodata/DemoDataSeeds.h"

#include "tools/demodata/DemoDataContent.h"

#include <algorithm>
#include <map>
#include <set>

namespace Tools::Demo {

std::vector<SDemoFile> DemoSeedFiles(void (*part)(CDemoSet&), const std::function<bool(const SDemoFile&)>& pick,
                                     size_t maxLength)
{
    // A target asks for several kinds of one part; the part takes seconds.
    static std::map<void (*)(CDemoSet&), CDemoSet> made;
    // The function pointer is the key, so a second request for the same part skips the build.
    auto found = made.find(part);
    if (found == made.end()) {
        CDemoSet set;
        part(set);
        found = made.emplace(part, std::move(set)).first;
    }
    std::vector<SDemoFile> files;
    for (const SDemoFile& file : found->second.Files()) {
        // The length is tested first, so pick never sees a file over the limit.
        if (file.bytes.size() <= maxLength && pick(file))
            files.push_back(file);
    }
    return files;
}

std::vector<SDemoFile> DemoSeedFiles(void (*part)(CDemoSet&), const std::string& suffix, size_t maxLength)
{
    return DemoSeedFiles(
        part, [&suffix](const SDemoFile& file) { return DemoPathEndsWith(file.path, suffix); }, maxLength);
}

std::vector<SDemoFile> DemoFirstOfEachFolder(const std::vector<SDemoFile>& files)
{
    std::set<std::string> folders;
    std::vector<SDemoFile> first;
    for (const SDemoFile& file : files) {
        // Without a '\', npos + 1 wraps to 0 and the folder is "", so such files count as one
        // folder.
        if (folders.insert(file.path.substr(0, file.path.find_last_of('\\') + 1)).second)
            first.push_back(file);
    }
    return first;
}

std::string DemoSeedName(const std::string& path)
{
    std::string name = "demo-" + path;
    std::replace(name.begin(), name.end(), '\\', '-');
    return name;
}

std::vector<SDemoFile> DemoSoundSeedFiles(size_t maxLength)
{
    std::vector<SDemoFile> sounds = DemoSeedFiles(&AddMediaFiles, ".wav", maxLength);
    // Appended after the ".wav" files, so a folder holding both kinds yields a ".wav".
    for (const SDemoFile& file : DemoSeedFiles(&AddMediaFiles, ".mp3", maxLength))
        sounds.push_back(file);
    return DemoFirstOfEachFolder(sounds);
}

}  // namespace Tools::Demo
