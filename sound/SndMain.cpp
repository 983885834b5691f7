/*
 * Holds what the back ends share: the singleton, the template registry and the search for sound
 * files. SndCreateMain asks the maker of the requested type for a back end and stores the result.
 * Templates are registered under lower-cased names, so a second request in another case finds the
 * first one.
 */
#include "sound/SndMain.h"

#include "base/BaseString.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsSplitPath.h"
#include "sound/SndMainDX8.h"
#include "sound/SndMainFMODEx.h"
#include "sound/SndMainNull.h"

namespace {

SndMainMaker g_makers[2] = {&SndMakeMainDX8, &CSndMainFMODEx::Make};

}  // namespace

CSndMain::CSndMain()
{
    // The empty prefix comes first, so a name is tried as given before any folder a caller
    // appends.
    searchFolders.emplace_back();
}

CSndMain::~CSndMain()
{
    // Destroying a back end that is not the current one leaves the singleton alone.
    if (instance == this)
        instance = nullptr;
}

CSndSoundGroup* CSndMain::GetSoundGroup(int32_t /*index*/)
{
    static CSndSoundGroupNull group;
    return &group;
}

std::string CSndMain::TemplateKey(const std::string& name)
{
    std::string key = name;
    BaseStringToLower(key);
    return key;
}

// Searches by pointer, since the caller passes no key. The return directly after the erase matters
// because the iterator is then invalid.
void CSndMain::RemoveTemplate(const CSndSoundTemplate* soundTemplate)
{
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        if (it->second == soundTemplate) {
            registry.erase(it);
            return;
        }
    }
}

CSndSoundTemplate* CSndMain::ReferenceTemplate(const std::string& name, int32_t maxInstances, bool is3D,
                                               bool furtherFlag)
{
    const std::string key = TemplateKey(name);
    auto found = registry.find(key);
    if (found != registry.end()) {
        found->second->AddReference();
        return found->second;
    }
    if (!LoadSoundTemplate(name, maxInstances, maxInstances, is3D, furtherFlag))
        return nullptr;
    return registry[key];
}

void CSndMain::DeleteTemplates()
{
    std::map<std::string, CSndSoundTemplate*> owned;
    // The registry is emptied before anything is deleted, so a RemoveTemplate call during a
    // deletion finds nothing and cannot disturb the loop.
    owned.swap(registry);
    for (auto& entry : owned)
        delete entry.second;
}

bool CSndMain::FindSoundFile(const std::string& name, std::string& path) const
{
    const std::string normalised = CFsSplitPath(TemplateKey(name)).fullPath;
    const CFsFileSystem* files = CFsFileSystem::GetInstance();
    for (const std::string& folder : searchFolders) {
        std::string candidate = folder + normalised;
        if (files->FileExists(candidate, false)) {
            path = std::move(candidate);
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> SndLoadFile(const std::string& path)
{
    CFsFileInput input(path, false);
    std::vector<uint8_t> bytes;
    if (input.IsOpen() && input.GetSize() > 0) {
        bytes.resize(input.GetSize());
        input.Read(bytes.data(), uint32_t(bytes.size()));
    }
    // An input that is no longer open after the read yields an empty result instead of a
    // zero-filled buffer.
    if (!input.IsOpen())
        bytes.clear();
    return bytes;
}

void SndSetMainMaker(int32_t type, SndMainMaker maker)
{
    // The check keeps the index inside the two-element table. A null maker is accepted, and
    // SndCreateMain tests for it.
    if (type == kSndMainDX8 || type == kSndMainFMODEx)
        g_makers[type] = maker;
}

void SndCreateMain(int32_t type, HWND window)
{
    if (CSndMain::instance != nullptr)
        return;
    CSndMain* made = nullptr;
    switch (type) {
    case kSndMainDX8:
        if (g_makers[kSndMainDX8] != nullptr)
            made = g_makers[kSndMainDX8](window);
        break;
    case kSndMainFMODEx:
        if (g_makers[kSndMainFMODEx] != nullptr)
            made = g_makers[kSndMainFMODEx](window);
        // The game then runs silent.
        if (made == nullptr)
            made = new CSndMainNull();
        break;
    case kSndMainNull:
        made = new CSndMainNull();
        break;
    default:
        break;
    }
    CSndMain::instance = made;
}
