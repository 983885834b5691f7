/*
 * Implements texture handles that hold an integer id, and the file lookup shared by texture
 * managers. A constructor asks the engine's manager for a texture and Adopt records the outcome;
 * later calls pass the id back to the manager, and the destructor releases it. The manager is
 * looked up on each call, so a handle does nothing when there is none.
 */
#include "display/DspTexture.h"

#include <algorithm>
#include <cctype>

#include "base/BaseStream.h"
#include "display/DspEngine.h"
#include "filesystem/FsFileOutput.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsSplitPath.h"

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool FileExists(const std::string& path)
{
    return CFsFileSystem::GetInstance() != nullptr && CFsFileSystem::GetInstance()->Exists(path);
}

}  // namespace

CDspTextures* DspTextures()
{
    return DspEngine().textures;
}

// The directory goes first, so that a dot in a folder name cannot cut the result:
// "a.b/Ship.Hull.dds" becomes "ship.hull". Files of the same base name in different folders share
// one key.
std::string DspTextureKey(const std::string& path)
{
    std::string name = path;
    std::replace(name.begin(), name.end(), '/', '\\');
    const size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return Lower(name);
}

CDspTextures::CDspTextures() = default;

CDspTextures::~CDspTextures()
{
    // Clears the engine's pointer only if it still names this manager; one registered since then
    // stays in place.
    if (DspEngine().textures == this)
        DspEngine().textures = nullptr;
}

bool CDspTextures::IsOpaque(int32_t)
{
    return false;
}

void CDspTextures::SetSearchPath(const std::string& path, uint32_t index)
{
    if (index >= kSearchPaths)
        return;
    searchPaths_[index] = path;
    // An empty path stays empty, which is how the search recognises an unused slot.
    if (!path.empty() && path.back() != '\\')
        searchPaths_[index] += '\\';
}

// Drops the directory of the given name, so only the bare file name and the search paths are
// tried. A name with an extension is looked up with that extension alone.
bool CDspTextures::FindTextureFile(std::string& name) const
{
    const CFsSplitPath split(name);
    const std::string base = Lower(split.fileName);
    const std::string extension = Lower(split.extension);
    // A name without an extension splits as a directory; its last part is the base name.
    const std::string key = base.empty() && extension.empty() ? DspTextureKey(name) : base;
    // Tries the bare candidate first, then the search paths in index order; the first hit is
    // written to name.
    auto tryCandidate = [&](const std::string& candidate) {
        if (FileExists(candidate)) {
            name = candidate;
            return true;
        }
        for (const std::string& path : searchPaths_) {
            if (!path.empty() && FileExists(path + candidate)) {
                name = path + candidate;
                return true;
            }
        }
        return false;
    };
    if (!extension.empty()) {
        if (tryCandidate(key + extension))
            return true;
    } else {
        // Extensions form the outer loop, so a .dds in the last search path wins over a .jpg in
        // the first.
        for (const char* ext : {".dds", ".jpg", ".tga", ".bmp"}) {
            if (tryCandidate(key + ext))
                return true;
        }
    }
    name = key;
    return false;
}

CDspTexture::CDspTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, uint32_t kind,
                         uint32_t depth)
    : requestedKind_(kind), requestedFlags_(flags)
{
    // Set before the request, so a texture that could not be created still reports the size asked
    // for.
    info_.width = width;
    info_.height = height;
    info_.depth = depth;
    info_.kind = kind;
    int32_t id = -1;
    CDspTextures* textures = DspTextures();
    const bool ok = textures && textures->CreateTexture(format, width, height, flags, id, kind, depth);
    Adopt(ok, id);
}

CDspTexture::CDspTexture(const std::string& name, uint32_t flags, int32_t skip, uint32_t kind, uint32_t format)
    : requestedKind_(kind), requestedFlags_(flags)
{
    info_.kind = kind;
    int32_t id = -1;
    CDspTextures* textures = DspTextures();
    bool ok = false;
    if (textures) {
        // The sum is held at zero or above: a skip of 1 with 2 extra gives 3, while 0 with -1
        // extra gives 0.
        const int32_t raised = std::max(0, skip + textures->extraMipSkip);
        ok = textures->LoadTexture(name, flags, id, raised, kind, uv_, format);
    }
    Adopt(ok, id);
}

CDspTexture::CDspTexture(CBaseStreamIn& stream, uint32_t flags, int32_t skip, uint32_t format, bool sizePrefixed,
                         uint32_t size)
    : requestedKind_(kDspTexture2D), requestedFlags_(flags)
{
    int32_t id = -1;
    bool ok = false;
    // A stored size replaces the argument. If it cannot be read, the size becomes 0, no load is
    // attempted and the texture ends up missing.
    if (sizePrefixed && !BaseReadChecked(stream, size))
        size = 0;
    CDspTextures* textures = DspTextures();
    if (textures && size > 0) {
        const int32_t raised = std::max(0, skip + textures->extraMipSkip);
        ok = textures->LoadTextureFromMemory(stream, size, flags, id, raised, kDspTexture2D, format);
    }
    Adopt(ok, id);
}

// A negative id counts as failure even when the manager reports success. The manager needs no null
// check at the end, because ok is true only if one answered.
void CDspTexture::Adopt(bool ok, int32_t id)
{
    if (!ok || id < 0) {
        missing_ = true;
        publishedId_ = workingId_ = -1;
        return;
    }
    publishedId_ = workingId_ = id;
    DspTextures()->GetInfo(id, info_);
}

CDspTexture::~CDspTexture()
{
    if (workingId_ != -1) {
        // The manager may be gone before its handles; the id is then simply dropped.
        if (CDspTextures* textures = DspTextures())
            textures->Release(workingId_);
    }
    publishedId_ = workingId_ = -1;
}

bool CDspTexture::CopyTo(CDspTexture& target, int32_t x, int32_t y, uint32_t level)
{
    CDspTextures* textures = DspTextures();
    if (!textures || workingId_ < 0 || target.workingId_ < 0)
        return false;
    return textures->Copy(workingId_, target.workingId_, x, y, level);
}

bool CDspTexture::Save(const std::string& fileName, CDspTexture& texture, uint32_t fileFormat)
{
    CDspTextures* textures = DspTextures();
    if (!textures || texture.workingId_ < 0)
        return false;
    // Constructed only after the checks, so a missing texture never gets as far as an output file.
    // Format 26 is the "none" row of the pixel format table.
    CFsFileOutput output(fileName);
    return textures->Save(texture.workingId_, fileFormat, output, false, 26, false, 0);
}

// Call Unlock only after this returns true; without a manager or an id, nothing is locked.
bool CDspTexture::Lock(SDspTextureLock& lock, bool readOnly)
{
    CDspTextures* textures = DspTextures();
    return textures && workingId_ >= 0 && textures->Lock(workingId_, lock, readOnly);
}

void CDspTexture::Unlock()
{
    if (CDspTextures* textures = DspTextures(); textures && workingId_ >= 0)
        textures->Unlock(workingId_);
}
