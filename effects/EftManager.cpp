/*
 * Supplies the effect library with buffers, shaders and textures and names each by its index in a
 * table. The library creates, fills and releases through these handles, and drawing code turns
 * them back into display objects with the getters. Released entries are reused, so a handle means
 * nothing after its release. One instance at a time is registered for the process; it owns the
 * library's manager and must destroy it while the tables still exist. In each frame SetCamera
 * opens the vertex stack and EndFrame closes it.
 */
#include "effects/EftManager.h"

#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "display/DspViewCamera.h"
#include "effects/EftEffectNodes.h"
#include "effects/EftEffectTemplate.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsSplitPath.h"

#include <algorithm>
#include <cstring>

namespace {

// The first empty entry takes the object; otherwise it is appended.
template <typename T>
int32_t StoreInTable(std::vector<T>& table, T object, T empty = T{})
{
    // Entries never move, because other handles are indexes into the same table. With {A, empty,
    // B} the new object gets handle 1, and with no gap it would get 3.
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == empty) {
            table[i] = object;
            return int32_t(i);
        }
    }
    table.push_back(object);
    return int32_t(table.size() - 1);
}

template <typename T>
T* TableEntry(const std::vector<T*>& table, int32_t handle)
{
    // Negative handles, handles past the end and emptied entries all give null, so callers need
    // just one test.
    return handle >= 0 && size_t(handle) < table.size() ? table[size_t(handle)] : nullptr;
}

// Deletes the entry and empties it; a handle beyond the table is ignored.
template <typename T>
void DeleteEntry(std::vector<T*>& table, int32_t handle)
{
    if (handle >= 0 && size_t(handle) < table.size()) {
        delete table[size_t(handle)];
        table[size_t(handle)] = nullptr;
    }
}

template <typename T>
void DeleteAll(std::vector<T*>& table)
{
    // The entries are emptied but the table keeps its size.
    for (T*& entry : table) {
        delete entry;
        entry = nullptr;
    }
}

}  // namespace

void CEftManager::CreateInstance(bool layerFlag, float scale)
{
    if (instance_) {
        return;
    }
    // The constructor registers the object in instance_, so GetInstance already works while the
    // library's manager is being created below.
    CEftManager* manager = new CEftManager(layerFlag, scale);
    manager->CreateDynamicVertexBuffers(kDynamicVertexBytes);
    manager->CreateFdxManager();
}

void CEftManager::DestroyInstance()
{
    // The destructor clears instance_ itself, and deleting a null instance does nothing.
    delete instance_;
}

// Ownership passes to the caller, who has to delete the returned manager.
CEftManager* CEftManager::LeaveInstance()
{
    CEftManager* left = instance_;
    instance_ = nullptr;
    return left;
}

uint32_t CEftManager::LibraryFlags(uint16_t vertexShaderVersion, uint16_t pixelShaderVersion, bool layerFlag)
{
    uint32_t flags = kEftLibraryBaseFlags;
    // The versions compare as major in the high byte and minor in the low byte: 0x300 also gets
    // the 2.0 flag, while 0x104 stays with the base flags.
    if (vertexShaderVersion >= 0x200) {
        flags |= FdxFlagVertexShader20;
    }
    if (pixelShaderVersion >= 0x200) {
        flags |= FdxFlagPixelShader20;
    }
    if (layerFlag) {
        flags |= FdxFlagExtendedFog;
    }
    return flags;
}

CEftManager::CEftManager(bool layerFlag, float scale) : scale_(scale), layerFlag_(layerFlag)
{
    // This first entry adds nothing in front of a name, so FindFile tries the name as given before
    // any added folder.
    searchFolders_.emplace_back();
    // Ten empty entries to start with, which StoreInTable fills from index 0 before the table
    // grows.
    textures_.assign(kInitialTextureEntries, nullptr);
    instance_ = this;
}

void CEftManager::CreateFdxManager()
{
    CDspMain* display = DspEngine().display;
    // With no display the versions count as 0, which leaves the base flags.
    const uint16_t vertexVersion = display ? display->GetShaderVersion(0) : 0;
    const uint16_t pixelVersion = display ? display->GetShaderVersion(1) : 0;
    fdxManager_ = FdxManager::Create(*this, LibraryFlags(vertexVersion, pixelVersion, layerFlag_), 1.0f);
}

CEftManager::~CEftManager()
{
    // The library releases its buffers, shaders and textures through this
    // layer while it is destroyed, so the tables must still be whole.
    if (fdxManager_) {
        fdxManager_->Release();
        fdxManager_ = nullptr;
    }
    // The stack is still locked if the manager is destroyed between SetCamera and EndFrame.
    if (vertexStack_ && vertexStack_->IsLocked()) {
        vertexStack_->Unlock();
    }
    vertexStack_.reset();
    // A manager detached by LeaveInstance may be deleted after a new one was registered; the test
    // keeps it from clearing its successor.
    if (instance_ == this) {
        instance_ = nullptr;
    }
    // Whatever the library left behind has no owner any more.
    DeleteAll(textures_);
    DeleteAll(indexBuffers_);
    DeleteAll(vertexBuffers_);
    for (size_t i = 0; i < shaders_.size(); ++i) {
        ReleaseShader(int32_t(i));
    }
}

void CEftManager::CreateDynamicVertexBuffers(uint32_t size)
{
    vertexStack_ = std::make_unique<CDspVertexStack>(size);
}

int32_t CEftManager::CreateVertexBuffer(uint32_t vertexCount, const SFdxVertexElement* elements,
                                        uint32_t elementCount, bool dynamic)
{
    // The element list travels through the display's staging array and the constructor below takes
    // only its count, so the array has to be filled first.
    SDspCustomVertexElement* staging = DspCustomElementStaging();
    const uint32_t staged = std::min(elementCount, kDspCustomStagingSize);
    uint32_t stride = 0;
    for (uint32_t i = 0; i < elementCount; ++i) {
        const SFdxVertexElement& e = elements[i];
        // The stride counts every element, even those beyond the staging limit, so it matches the
        // full size of the source vertices. Sizes 12, 4 and 8 give 24.
        stride += e.size;
        if (i < staged) {
            staging[i] = {0, e.offset, e.size, e.type <= 4 ? e.type : 5u, e.usage <= 7 ? e.usage : 8u,
                          e.usageIndex};
        }
    }
    auto* vertices = new CDspCustomVertices(dynamic ? 9 : 0, stride, staged, vertexCount);
    return StoreInTable(vertexBuffers_, vertices);
}

void CEftManager::ReleaseVertexBuffer(int32_t handle)
{
    DeleteEntry(vertexBuffers_, handle);
}

void CEftManager::FillVertexBuffer(int32_t handle, const void* data, uint32_t bytes)
{
    CDspCustomVertices* vertices = TableEntry(vertexBuffers_, handle);
    if (!vertices || !data) {
        return;
    }
    // A buffer that cannot be locked (or is locked already) receives nothing.
    void* target = vertices->Lock();
    if (!target) {
        return;
    }
    // Worked out in 64 bits so that a large count times the stride cannot wrap. A buffer of 100
    // vertices of 24 bytes takes at most 2400 bytes, and data beyond that is dropped.
    const uint64_t capacity = uint64_t(vertices->Count()) * vertices->Stride();
    std::memcpy(target, data, size_t(std::min<uint64_t>(bytes, capacity)));
    vertices->Unlock();
}

int32_t CEftManager::CreateIndexBuffer(uint32_t indexCount, bool dynamic)
{
    return StoreInTable(indexBuffers_, new CDspStdIndices(indexCount, dynamic ? 11 : 0));
}

void CEftManager::ReleaseIndexBuffer(int32_t handle)
{
    DeleteEntry(indexBuffers_, handle);
}

void CEftManager::FillIndexBuffer(int32_t handle, const uint16_t* data, uint32_t indexCount)
{
    CDspStdIndices* indices = TableEntry(indexBuffers_, handle);
    if (!indices || !data) {
        return;
    }
    void* target = indices->Lock();
    if (!target) {
        return;
    }
    // The count is taken as a 16-bit value.
    const uint32_t count = std::min<uint32_t>(uint16_t(indexCount), indices->Count());
    // Two bytes per index, never more than the buffer was created for.
    std::memcpy(target, data, size_t(count) * 2);
    indices->Unlock();
}

int32_t CEftManager::CreateShader(bool pixel, const char* text)
{
    CDspMain* display = DspEngine().display;
    int32_t id = -1;
    if (!display || !text) {
        return -1;
    }
    const bool made = pixel ? display->CreatePixelShaderFromAssembly(text, id)
                            : display->CreateVertexShaderFromAssembly(text, id);
    // Vertex and pixel shaders share one table, so a handle is unique across both kinds. The empty
    // mark is -1 because 0 counts as a valid display id.
    return made && id >= 0 ? StoreInTable(shaders_, id, -1) : -1;
}

int32_t CEftManager::CreateVertexShader(uint16_t, const char* text, uint32_t)
{
    return CreateShader(false, text);
}

int32_t CEftManager::CreatePixelShader(uint16_t, const char* text, uint32_t)
{
    return CreateShader(true, text);
}

void CEftManager::ReleaseShader(int32_t handle)
{
    // An entry already released holds -1, so releasing a handle twice does not reach the display
    // again.
    if (handle < 0 || size_t(handle) >= shaders_.size() || shaders_[size_t(handle)] == -1) {
        return;
    }
    if (CDspMain* display = DspEngine().display) {
        display->ReleaseShader(shaders_[size_t(handle)]);
    }
    shaders_[size_t(handle)] = -1;
}

void CEftManager::ReleaseVertexShader(int32_t handle)
{
    ReleaseShader(handle);
}

void CEftManager::ReleasePixelShader(int32_t handle)
{
    ReleaseShader(handle);
}

// Every call yields a handle, even for a null name; no check is made here that the texture's file
// exists.
int32_t CEftManager::LoadTexture(const char* name, uint32_t)
{
    // The display finds the file by its bare name in its own texture folders.
    const CFsSplitPath path(name ? name : "");
    return StoreInTable(textures_, new CDspStdTexture(path.GetFileName(), 0, 0, 26));
}

void CEftManager::ReleaseTexture(int32_t handle)
{
    DeleteEntry(textures_, handle);
}

CDspCustomVertices* CEftManager::GetVertexBuffer(int32_t handle) const
{
    return TableEntry(vertexBuffers_, handle);
}

CDspStdIndices* CEftManager::GetIndexBuffer(int32_t handle) const
{
    return TableEntry(indexBuffers_, handle);
}

CDspStdTexture* CEftManager::GetTexture(int32_t handle) const
{
    return TableEntry(textures_, handle);
}

int32_t CEftManager::GetShader(int32_t handle) const
{
    return handle >= 0 && size_t(handle) < shaders_.size() ? shaders_[size_t(handle)] : -1;
}

void CEftManager::AddSearchPath(const std::string& folder)
{
    // FindFile joins folder and name with nothing between them, so the separator must be part of
    // the stored folder. Folders are searched in the order they were added.
    if (!folder.empty() && folder.back() == '\\') {
        searchFolders_.push_back(folder);
    } else {
        searchFolders_.push_back(folder + '\\');
    }
}

bool CEftManager::FindFile(const std::string& fileName, std::string& path) const
{
    CFsFileSystem* fileSystem = CFsFileSystem::GetInstance();
    for (const std::string& folder : searchFolders_) {
        const std::string candidate = folder + fileName;
        if (fileSystem->FileExists(candidate, false)) {
            // Written only on success; when nothing is found the caller's string keeps its value.
            path = candidate;
            return true;
        }
    }
    return false;
}

CEftEffectTemplate* CEftManager::LoadEffectTemplate(const std::string& fileName)
{
    std::string path;
    if (!fdxManager_ || !FindFile(fileName, path)) {
        return nullptr;
    }
    // The search above only proves that the file exists: the template gets the plain name, and its
    // LoadFile searches again. The caller owns the result, which refers to this manager, and
    // should check GetFdxTemplate, since the library may have made none.
    return new CEftEffectTemplate(*this, fileName);
}

void CEftManager::SetCamera(const CDspViewCamera& camera)
{
    if (fdxManager_) {
        // The library's programs place a vertex with the view rows first and
        // then apply the matrix it calls the view-projection: from view space
        // that is the projection alone.
        const CMatMatrix43& view = camera.view;
        fdxManager_->SetCamera(view.row3, view.GetRotation(), camera.projection);
    }
    // A second camera before EndFrame finds the stack open and leaves it so, keeping the records
    // already pushed.
    if (vertexStack_ && !vertexStack_->IsLocked()) {
        vertexStack_->Lock();
    }
}

void CEftManager::EndFrame()
{
    // Without a preceding SetCamera there is no lock to close and the call does nothing.
    if (vertexStack_ && vertexStack_->IsLocked()) {
        vertexStack_->Unlock();
    }
}
