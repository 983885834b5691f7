/*
 * Keeps Direct3D 9 textures and surfaces in a fixed table of slots and hands out the slot index as
 * the id. Loading turns file bytes into a resource, records its real size and format, and stores
 * it through Allocate; creating does the same from given dimensions. Slots are reference counted,
 * and the last Release frees the resource and corrects the shared statistics. A name map lets
 * repeated loads share one slot. Around a device reset, ReleaseDeviceTextures must run first and
 * RestoreDeviceTextures afterwards; ids stay valid between them.
 */
#include "display/dx9/DspTexturesDX9.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "display/DspEngine.h"
#include "display/DspTypes.h"
#include "display/dx9/DspCodesDX9.h"
#include "display/dx9/DspFatalError.h"
#include "display/dx9/DspImageLoaderDX9.h"
#include "filesystem/FsFileInput.h"
#include "platform/d3d9/d3dx9.h"

namespace {

constexpr uint32_t kCheckerSize = 64;

// Clears the pointer after releasing it, so a second call on the same field does nothing.
// ReleaseResource relies on this, as it can run on slots that are already empty.
template <class T>
void ReleaseCom(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

bool InDefaultPool(uint32_t flags)
{
    return DspPoolFromFlags(flags) == D3DPOOL_DEFAULT;
}

bool InSystemMemory(uint32_t flags)
{
    return DspPoolFromFlags(flags) == D3DPOOL_SYSTEMMEM;
}

// Magenta where bit 2 of the row differs from bit 2 of the column.
uint32_t CheckerTexel(uint32_t x, uint32_t y)
{
    // The squares are four texels wide: at (3, 0) the xor is 3 and the texel is green, at (4, 0)
    // it is 4 and the texel is magenta, and at (4, 4) it is 0 and green again.
    return ((x ^ y) & 4) ? 0xFFFF00FFu : 0xFF00FF00u;
}

// The checker as a DDS file of X8R8G8B8 texels of the given size, for
// slots whose file is gone.
std::vector<uint8_t> CheckerFile(uint32_t width, uint32_t height)
{
    CBaseMemoryStreamOut out;
    out.Write("DDS ", 4);
    // Entries not listed start at zero, and the copy carries those zeros into fields. The 31 words
    // take 124 bytes, which is the size given in the first one.
    const uint32_t header[31] = {124, 0x100F, height, width, width * 4, 0, 1};
    uint32_t fields[31];
    std::memcpy(fields, header, sizeof(fields));
    fields[18] = 32;        // pixel format size
    fields[19] = 0x40;      // RGB
    fields[21] = 32;        // bits
    fields[22] = 0xFF0000;  // red
    fields[23] = 0xFF00;    // green
    fields[24] = 0xFF;      // blue
    // Word 25, the alpha mask, stays zero, so the top byte of each texel counts as unused, as
    // X8R8G8B8 needs.
    fields[26] = 0x1000;    // texture
    out.WriteArray(fields, 31);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            out.WriteUInt32(CheckerTexel(x, y));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace

// Returns the main resource without adding a reference, or null when the slot holds none.
// RestoreDeviceTextures uses that null to find slots that were emptied. The cached targetSurface
// is not considered, as it is a view of one of these.
IDirect3DResource9* SDspTextureSlot::Resource() const
{
    if (texture)
        return texture;
    if (depthTexture)
        return depthTexture;
    if (cube)
        return cube;
    if (volume)
        return volume;
    return surface;
}

void SDspTextureSlot::ReleaseResource()
{
    // The cached target surface holds a reference of its own. If it were kept, the memory behind
    // it would stay alive and a default-pool surface would make the device reset fail.
    ReleaseCom(targetSurface);
    ReleaseCom(texture);
    ReleaseCom(depthTexture);
    ReleaseCom(cube);
    ReleaseCom(volume);
    ReleaseCom(surface);
}

void CDspTexturesDX9::CreateInstance(IDirect3DDevice9* device)
{
    if (DspEngine().textures)
        return;
    // The pointer is not lost: the constructor stores the object in DspEngine().textures, which is
    // also what makes a second call return early.
    new CDspTexturesDX9(device);
}

// The table gets its full capacity here and is not resized later, so a slot pointer stays valid
// while other slots are taken or freed.
CDspTexturesDX9::CDspTexturesDX9(IDirect3DDevice9* device) : device_(device), slots_(kCapacity)
{
    DspEngine().textures = this;
}

CDspTexturesDX9::~CDspTexturesDX9()
{
    for (SDspTextureSlot& slot : slots_)
        slot.ReleaseResource();
}

// The common gate for ids: negative, too large and unused ones all give null, so the public
// methods can take an id that has gone stale. A stale id whose slot was taken again does pass,
// because ids are reused.
const SDspTextureSlot* CDspTexturesDX9::Slot(int32_t id) const
{
    if (id < 0 || uint32_t(id) >= kCapacity || !slots_[size_t(id)].inUse)
        return nullptr;
    return &slots_[size_t(id)];
}

SDspTextureSlot* CDspTexturesDX9::UsedSlot(int32_t id)
{
    return const_cast<SDspTextureSlot*>(Slot(id));
}

// Takes the lowest free index and moves the slot into it. When the table is full it returns -1
// before moving anything, so the caller still owns the resource and must release it.
int32_t CDspTexturesDX9::Allocate(SDspTextureSlot&& slot)
{
    if (used_ >= kCapacity)
        return -1;
    const int32_t id = int32_t(lowestFree_);
    slot.inUse = true;
    slots_[size_t(id)] = std::move(slot);
    ++used_;
    // highest_ is 0 both for an empty table and for one that uses only slot 0. The test on used_
    // sets it afresh for the first slot taken.
    if (uint32_t(id) > highest_ || used_ == 1)
        highest_ = uint32_t(id);
    // Keeps lowestFree_ exact by passing over used slots: with 0, 1 and 3 in use and 2 just taken,
    // it moves to 4. It reaches kCapacity when nothing is free, and the check on used_ then stops
    // the next call.
    uint32_t next = lowestFree_ + 1;
    while (next < kCapacity && slots_[next].inUse)
        ++next;
    lowestFree_ = next;
    return id;
}

// Does the index bookkeeping only; the resource, name and reference count are left for Release to
// clear. Freeing the highest slot walks down to the next used one, so with 0, 2 and 5 in use,
// freeing 5 leaves highest_ at 2.
void CDspTexturesDX9::Free(int32_t id)
{
    SDspTextureSlot& slot = slots_[size_t(id)];
    slot.inUse = false;
    --used_;
    if (uint32_t(id) == highest_) {
        while (highest_ > 0 && !slots_[highest_].inUse)
            --highest_;
    }
    if (uint32_t(id) < lowestFree_)
        lowestFree_ = uint32_t(id);
}

bool CDspTexturesDX9::AddReference(int32_t id, SDspTextureInfo* info)
{
    SDspTextureSlot* slot = UsedSlot(id);
    if (!slot)
        return false;
    ++slot->references;
    if (info)
        GetInfo(id, *info);
    return true;
}

bool CDspTexturesDX9::IsFallback(int32_t id)
{
    // fallbackId_ is -1 while no checker exists, so without the first test an id of -1 would count
    // as the fallback.
    return id >= 0 && id == fallbackId_;
}

// Copies the top level to a temporary system-memory texture and looks for an alpha byte other than
// 255. The answer is kept per id, so later calls cost one lookup. False can also mean that the
// texture could not be examined; render targets and kinds other than 2D are refused at once.
bool CDspTexturesDX9::IsOpaque(int32_t id)
{
    const auto cached = opacity_.find(id);
    if (cached != opacity_.end())
        return cached->second;
    const SDspTextureSlot* slot = Slot(id);
    if (!slot || slot->kind != kDspTexture2D || (slot->flags & kDspTexRenderTarget))
        return false;
    int32_t scratch = -1;
    if (!CreateTexture(0, slot->width, slot->height, kDspTexSystemMemory, scratch, kDspTexture2D, 1))
        return false;
    bool known = false;
    bool opaque = true;
    SDspTextureLock lock;
    // A copy or lock that fails says nothing about the texels: no answer is kept.
    if (Copy(id, scratch, 0, 0, 0) && Lock(scratch, lock, true)) {
        known = true;
        for (int32_t y = 0; y < lock.height && opaque; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(lock.bits) + size_t(y) * uint32_t(lock.pitch);
            for (uint32_t x = 0; x < lock.width; ++x) {
                // Alpha is the fourth byte of each four-byte texel. The row start is computed from
                // the pitch, which may be larger than width * 4.
                if (row[x * 4 + 3] != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        Unlock(scratch);
    }
    Release(scratch);
    if (!known)
        return false;
    opacity_[id] = opaque;
    return opaque;
}

// Drops one reference, and on the last one removes the name, the statistics, the resource and the
// kept opacity answer. An unknown id is ignored.
void CDspTexturesDX9::Release(int32_t id)
{
    if (id < 0 || uint32_t(id) > highest_)
        return;
    SDspTextureSlot* slot = UsedSlot(id);
    if (!slot)
        return;
    if (slot->references > 1) {
        --slot->references;
        return;
    }
    // CreateTexture gives slots a name without entering it in names_, so the map may hold the same
    // name for another id. That entry must survive, which is why the id is compared too.
    const auto named = names_.find(slot->name);
    if (!slot->name.empty() && named != names_.end() && named->second == id)
        names_.erase(named);
    SDspFrameStatistics& statistics = DspStatistics();
    --statistics.surfaceCount;
    // System-memory textures were not added to surfaceBytes when they were made, so they must not
    // be subtracted here.
    if (!InSystemMemory(slot->flags))
        statistics.surfaceBytes -= slot->bytes;
    const uint32_t area = slot->width * slot->height;
    Free(id);
    slot->ReleaseResource();
    slot->name.clear();
    slot->path.clear();
    slot->references = 0;
    opacity_.erase(id);
    // Forgetting the id makes the next Fallback build a new checker instead of adding a reference
    // to a freed slot.
    if (id == fallbackId_)
        fallbackId_ = -1;
    // A scan of the table is needed only if this texture had the largest area; otherwise the
    // maximum cannot have changed.
    if (area == statistics.largestTextureArea)
        RecomputeLargestArea();
}

void CDspTexturesDX9::RecomputeLargestArea()
{
    uint32_t largest = 0;
    // highest_ is 0 for an empty table as well, so used_ is tested to tell the two cases apart.
    for (uint32_t i = 0; i < kCapacity && used_ > 0 && i <= highest_; ++i) {
        if (slots_[i].inUse)
            largest = std::max(largest, slots_[i].width * slots_[i].height);
    }
    DspStatistics().largestTextureArea = largest;
}

// Locks the top level and describes it in lock; a cube gives its positive X face. A successful
// call must be paired with Unlock. The depth and slicePitch fields are written only for a volume,
// so other kinds leave them as the caller had them.
bool CDspTexturesDX9::Lock(int32_t id, SDspTextureLock& lock, bool readOnly)
{
    SDspTextureSlot* slot = UsedSlot(id);
    if (!slot)
        return false;
    // Direct3D 9 refuses to lock default-pool textures that are not dynamic, so these fail here
    // without a call to the device.
    if ((slot->flags & kDspTexDefaultPool) && !(slot->flags & kDspTexDynamic))
        return false;
    const DWORD flags = readOnly ? D3DLOCK_READONLY : 0;
    D3DLOCKED_RECT locked{};
    HRESULT hr = E_FAIL;
    if (slot->volume) {
        D3DLOCKED_BOX box{};
        hr = slot->volume->LockBox(0, &box, nullptr, flags);
        locked.Pitch = box.RowPitch;
        locked.pBits = box.pBits;
        lock.depth = slot->depth;
        lock.slicePitch = box.SlicePitch;
    } else if (slot->texture) {
        hr = slot->texture->LockRect(0, &locked, nullptr, flags);
    } else if (slot->cube) {
        hr = slot->cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &locked, nullptr, flags);
    } else if (slot->surface) {
        hr = slot->surface->LockRect(&locked, nullptr, flags);
    }
    if (FAILED(hr))
        return false;
    lock.format = slot->format;
    lock.width = slot->width;
    lock.height = int32_t(slot->height);
    lock.pitch = locked.Pitch;
    lock.bits = locked.pBits;
    // A writable lock may change alpha, so the kept answer is dropped. IsOpaque locks its own copy
    // read-only.
    if (!readOnly)
        opacity_.erase(id);
    return true;
}

void CDspTexturesDX9::Unlock(int32_t id)
{
    SDspTextureSlot* slot = UsedSlot(id);
    if (!slot)
        return;
    // The tests run in the same order as in Lock, so the resource unlocked is the one that was
    // locked.
    if (slot->volume)
        slot->volume->UnlockBox(0);
    else if (slot->texture)
        slot->texture->UnlockRect(0);
    else if (slot->cube)
        slot->cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0);
    else if (slot->surface)
        slot->surface->UnlockRect();
}

// The caller owns one reference to the result and must release it. Null comes back for an unused
// id, for a volume and for a level that does not exist. A cube gives its positive X face.
IDirect3DSurface9* CDspTexturesDX9::GetSurface(int32_t id, uint32_t level)
{
    SDspTextureSlot* slot = UsedSlot(id);
    if (!slot)
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (slot->texture)
        slot->texture->GetSurfaceLevel(level, &surface);
    else if (slot->depthTexture)
        slot->depthTexture->GetSurfaceLevel(level, &surface);
    else if (slot->cube)
        slot->cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, level, &surface);
    else if (slot->surface) {
        surface = slot->surface;
        // GetSurfaceLevel adds a reference by itself, but a plain surface is handed out directly.
        // Without this call the caller's Release would take away the slot's own reference.
        surface->AddRef();
    }
    return surface;
}

// Copies one level of the source to the top level of the target at (x, y), choosing the device
// call by pool and format. The source must be a 2D texture or a render-target surface, and the
// target a 2D texture or a surface.
bool CDspTexturesDX9::Copy(int32_t sourceId, int32_t targetId, int32_t x, int32_t y, uint32_t level)
{
    const SDspTextureSlot* source = Slot(sourceId);
    const SDspTextureSlot* target = Slot(targetId);
    if (!source || !target)
        return false;
    const bool sourceRenderTarget = (source->flags & kDspTexRenderTarget) != 0;
    if (!source->texture && !(source->surface && sourceRenderTarget))
        return false;
    if (!target->texture && !target->surface)
        return false;
    IDirect3DSurface9* from = GetSurface(sourceId, source->texture ? level : 0);
    IDirect3DSurface9* to = GetSurface(targetId, 0);
    HRESULT hr = E_FAIL;
    if (from && to) {
        D3DSURFACE_DESC sourceDesc{};
        D3DSURFACE_DESC targetDesc{};
        from->GetDesc(&sourceDesc);
        to->GetDesc(&targetDesc);
        const bool sameFormat = sourceDesc.Format == targetDesc.Format;
        const LONG w = LONG(sourceDesc.Width);
        const LONG h = LONG(sourceDesc.Height);
        // UpdateSurface works from system memory to the default pool and does not convert, hence
        // the format test. The point is the top left corner in the target.
        if (sameFormat && InSystemMemory(source->flags) && !sourceRenderTarget && InDefaultPool(target->flags)) {
            const POINT point{x, y};
            hr = device_->UpdateSurface(from, nullptr, to, &point);
        } else if (sourceId != targetId && InDefaultPool(source->flags) && InDefaultPool(target->flags)) {
            // The target rectangle has the size of the source, so nothing is scaled: a 64 by 32
            // source at (16, 8) fills {16, 8, 80, 40}.
            const RECT rect{x, y, x + w, y + h};
            hr = device_->StretchRect(from, nullptr, to, &rect, D3DTEXF_NONE);
        } else if (sourceRenderTarget && InSystemMemory(target->flags) && sameFormat) {
            // GetRenderTargetData reads back the whole surface, so x and y play no part, and the
            // two sizes must match.
            hr = device_->GetRenderTargetData(from, to);
        } else {
            RECT sourceRect{0, 0, w, h};
            RECT targetRect{x, y, x + w, y + h};
            // The remaining cases go through D3DX, which converts formats but does not scale here,
            // so both rectangles are cut by the same amount. A source 64 wide at x = 224 in a
            // target 256 wide would end at 288; the target stops at 256 and the source at 32.
            if (targetRect.right > LONG(targetDesc.Width)) {
                targetRect.right = LONG(targetDesc.Width);
                sourceRect.right = targetRect.right - x;
            }
            if (targetRect.bottom > LONG(targetDesc.Height)) {
                targetRect.bottom = LONG(targetDesc.Height);
                sourceRect.bottom = targetRect.bottom - y;
            }
            hr = D3DXLoadSurfaceFromSurface(to, nullptr, &targetRect, from, nullptr, &sourceRect, D3DX_FILTER_NONE,
                                            0);
        }
    }
    if (from)
        from->Release();
    if (to)
        to->Release();
    return SUCCEEDED(hr);
}

// Scales the whole source over the whole top level of the target with linear filtering. The source
// reference stays with the caller; only the target surface fetched here is released.
bool CDspTexturesDX9::StretchSurface(int32_t targetId, IDirect3DSurface9* source)
{
    const SDspTextureSlot* target = Slot(targetId);
    if (!target || !source)
        return false;
    IDirect3DSurface9* to = GetSurface(targetId, 0);
    if (!to)
        return false;
    D3DSURFACE_DESC desc{};
    source->GetDesc(&desc);
    const RECT from{0, 0, LONG(desc.Width), LONG(desc.Height)};
    const RECT onto{0, 0, LONG(target->width), LONG(target->height)};
    const HRESULT hr = device_->StretchRect(source, &from, to, &onto, D3DTEXF_LINEAR);
    to->Release();
    if (FAILED(hr))
        DspFatalError(hr, "StretchRect");
    return SUCCEEDED(hr);
}

bool CDspTexturesDX9::StretchRect(int32_t sourceId, int32_t targetId)
{
    IDirect3DSurface9* from = GetSurface(sourceId, 0);
    if (!from)
        return false;
    const bool ok = StretchSurface(targetId, from);
    from->Release();
    return ok;
}

void CDspTexturesDX9::SetRenderTarget(int32_t id, uint32_t index)
{
    SDspTextureSlot* slot = UsedSlot(id);
    if (!slot)
        return;
    // Targets switch several times a frame: the surface is fetched once.
    if (!slot->targetSurface)
        slot->targetSurface = GetSurface(id, 0);
    if (slot->targetSurface)
        device_->SetRenderTarget(index, slot->targetSurface);
}

void CDspTexturesDX9::BindToSampler(uint32_t sampler, int32_t id)
{
    const SDspTextureSlot* slot = Slot(id);
    if (!slot)
        return;
    // A slot that holds a bare surface has nothing to bind; the sampler then keeps its earlier
    // texture.
    IDirect3DBaseTexture9* texture = slot->texture    ? static_cast<IDirect3DBaseTexture9*>(slot->texture)
                                     : slot->depthTexture ? slot->depthTexture
                                     : slot->volume   ? static_cast<IDirect3DBaseTexture9*>(slot->volume)
                                     : slot->cube     ? static_cast<IDirect3DBaseTexture9*>(slot->cube)
                                                      : nullptr;
    if (texture)
        device_->SetTexture(sampler, texture);
}

// Encodes one level of a 2D texture as an image file in memory and writes it to the stream. With a
// target format, that file is decoded into a system-memory texture of the format and encoded a
// second time.
bool CDspTexturesDX9::Save(int32_t id, uint32_t fileFormat, CBaseStreamOut& stream, bool lengthPrefix,
                           uint32_t targetFormat, bool wholeTexture, uint32_t level)
{
    const SDspTextureSlot* slot = Slot(id);
    if (!slot || !slot->texture)
        return false;
    const D3DXIMAGE_FILEFORMAT format = DspImageFileFormatToD3DX(fileFormat);
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(slot->texture->GetSurfaceLevel(level, &surface)))
        return false;
    ID3DXBuffer* image = nullptr;
    HRESULT hr = D3DXSaveSurfaceToFileInMemory(&image, format, surface, nullptr, nullptr);
    surface->Release();
    if (FAILED(hr))
        return false;
    if (targetFormat != kDspFormatNone) {
        IDirect3DTexture9* converted = nullptr;
        // The default level count asks D3DX for a full mip chain. wholeTexture passes that chain
        // to the encoder, while the other branch encodes the top level alone.
        hr = D3DXCreateTextureFromFileInMemoryEx(device_, image->GetBufferPointer(), image->GetBufferSize(),
                                                 slot->width, slot->height, D3DX_DEFAULT, 0,
                                                 DspFormatToD3D(targetFormat), D3DPOOL_SYSTEMMEM, D3DX_DEFAULT,
                                                 D3DX_DEFAULT, 0, nullptr, nullptr, &converted);
        // The first image must be released before the pointer is used for the second encoding, or
        // its buffer would leak.
        image->Release();
        image = nullptr;
        if (FAILED(hr))
            return false;
        if (wholeTexture) {
            hr = D3DXSaveTextureToFileInMemory(&image, format, converted, nullptr);
        } else {
            IDirect3DSurface9* top = nullptr;
            hr = converted->GetSurfaceLevel(0, &top);
            if (SUCCEEDED(hr)) {
                hr = D3DXSaveSurfaceToFileInMemory(&image, format, top, nullptr, nullptr);
                top->Release();
            }
        }
        converted->Release();
        if (FAILED(hr))
            return false;
    }
    // Nothing is written before all encoding has succeeded, so a failure above leaves the stream
    // as it was. The prefix counts the image bytes and not its own four.
    if (lengthPrefix)
        stream.WriteUInt32(uint32_t(image->GetBufferSize()));
    stream.Write(image->GetBufferPointer(), uint32_t(image->GetBufferSize()));
    image->Release();
    return true;
}

bool CDspTexturesDX9::GetInfo(int32_t id, SDspTextureInfo& info)
{
    const SDspTextureSlot* slot = Slot(id);
    if (!slot)
        return false;
    info.width = slot->width;
    info.height = slot->height;
    info.depth = slot->depth;
    info.bytes = slot->bytes;
    info.levels = slot->levels;
    info.format = slot->format;
    info.kind = slot->kind;
    return true;
}

bool CDspTexturesDX9::GetName(int32_t id, std::string& name)
{
    const SDspTextureSlot* slot = Slot(id);
    if (!slot)
        return false;
    name = slot->name;
    return true;
}

// Appends to the list without clearing it. The entries add no references, so an id in it may be
// freed later by its holders.
void CDspTexturesDX9::ListTextures(std::vector<SDspTextureListEntry>& list)
{
    for (uint32_t i = 0; used_ > 0 && i <= highest_; ++i) {
        if (!slots_[i].inUse)
            continue;
        SDspTextureListEntry entry;
        entry.id = int32_t(i);
        GetInfo(entry.id, entry.info);
        entry.name = slots_[i].name;
        list.push_back(entry);
    }
}

// Returns a shared slot for a known name, otherwise reads the file, otherwise gives the checker. A
// missing file still returns true with the fallback id, which IsFallback can tell; a file that is
// found but cannot be read or decoded returns false with id -1.
bool CDspTexturesDX9::LoadTexture(const std::string& name, uint32_t flags, int32_t& id, int32_t skip, uint32_t kind,
                                  float* uv, uint32_t format)
{
    const std::string key = DspTextureKey(name);
    const auto known = names_.find(key);
    // A hit adds a reference to be released like any other. The flags, kind and format of this
    // call are not compared with those of the first load.
    if (!key.empty() && known != names_.end()) {
        id = known->second;
        ++slots_[size_t(id)].references;
        return true;
    }
    std::string path = name;
    // The name as given is opened once, with no existence test before it; a
    // name not found so is searched by its key, in extension order.
    std::unique_ptr<CFsFileInput> input;
    if (!key.empty())
        input = CFsFileInput::OpenIfPresent(path);
    if (!input && !key.empty()) {
        path = key;
        if (FindTextureFile(path))
            input = std::make_unique<CFsFileInput>(path, true);
    }
    if (input) {
        const uint32_t size = input->IsOpen() ? input->GetSize() : 0;
        // One buffer kept across loads: files of one size reuse its pages.
        if (size == 0 || !GrowScratch(size)) {
            id = -1;
            return false;
        }
        input->Read(scratch_.get(), size);
        // Fewer bytes than the file size means a short read. The buffer may still hold data of an
        // earlier file past that point, so it must not be decoded.
        if (input->Tell() != size || !LoadFromBytes(scratch_.get(), size, flags, id, skip, kind, format)) {
            id = -1;
            return false;
        }
        slots_[size_t(id)].name = key;
        // The path that was opened is kept beside the key because RestoreDeviceTextures reads the
        // file again from it.
        slots_[size_t(id)].path = path;
        names_[key] = id;
        (void)uv;  // files carry no UV record: the caller's stays as it is
        return true;
    }
    // The slot given here is not entered under the key, so a later load of the same name looks for
    // the file again.
    id = Fallback();
    return id >= 0;
}

bool CDspTexturesDX9::GrowScratch(uint32_t size)
{
    if (size <= scratchSize_)
        return true;
    // The reset drops the old buffer even when the allocation gives null, so the recorded size
    // must then fall to 0; otherwise a later smaller request would be accepted with no memory
    // behind it.
    scratch_.reset(new (std::nothrow) uint8_t[size]);
    scratchSize_ = scratch_ ? size : 0;
    return scratch_ != nullptr;
}

// One checker serves all missing files. CreateTexture gives it its first reference and each later
// call adds one, so callers release it like a texture of their own.
int32_t CDspTexturesDX9::Fallback()
{
    if (fallbackId_ < 0) {
        int32_t id = -1;
        if (!CreateTexture(1, kCheckerSize, kCheckerSize, 0, id, kDspTexture2D, 1))
            return -1;
        if (!FillChecker(id)) {
            Release(id);
            return -1;
        }
        fallbackId_ = id;
        return id;
    }
    ++slots_[size_t(fallbackId_)].references;
    return fallbackId_;
}

bool CDspTexturesDX9::FillChecker(int32_t id)
{
    SDspTextureLock lock;
    if (!Lock(id, lock, false))
        return false;
    for (uint32_t y = 0; y < kCheckerSize; ++y) {
        uint8_t* row = static_cast<uint8_t*>(lock.bits) + size_t(y) * uint32_t(lock.pitch);
        for (uint32_t x = 0; x < kCheckerSize; ++x) {
            const uint32_t texel = CheckerTexel(x, y);
            std::memcpy(row + x * 4, &texel, 4);
        }
    }
    Unlock(id);
    return true;
}

// Reads size bytes from the stream into a buffer of its own and decodes them. The slot gets no
// name or path, so it is not shared by name, and a default-pool one cannot be read again after a
// reset.
bool CDspTexturesDX9::LoadTextureFromMemory(CBaseStreamIn& stream, uint32_t size, uint32_t flags, int32_t& id,
                                            int32_t skip, uint32_t kind, uint32_t format)
{
    id = -1;
    if (size == 0 || !BaseReadCheckedSpace(stream, size))
        return false;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes)
        return false;
    stream.Read(bytes.get(), size);
    return LoadFromBytes(bytes.get(), size, flags, id, skip, kind, format);
}

// Shared end of both load paths. It fills a local slot with what the image header says, lets the
// loader create the resource, then replaces the size, format and level count with those of the
// actual resource before storing the slot.
bool CDspTexturesDX9::LoadFromBytes(const uint8_t* bytes, uint32_t size, uint32_t flags, int32_t& id, int32_t skip,
                                    uint32_t kind, uint32_t format)
{
    id = -1;
    SDspTextureSlot slot;
    slot.width = slot.height = slot.depth = 0xFFFFFFFFu;
    D3DXIMAGE_INFO info{};
    const bool known = SUCCEEDED(D3DXGetImageInfoFromFileInMemory(bytes, size, &info));
    // A negative skip counts by its size, and the wider type keeps the negation valid for the
    // lowest int32_t. The remainder keeps the shift below 32: a skip of 2 or -2 turns a width of
    // 256 into 64, and 33 acts as 1.
    const uint32_t shift = uint32_t(skip < 0 ? -int64_t(skip) : skip) % 32;
    if (known) {
        slot.width = info.Width >> shift;
        slot.height = info.Height >> shift;
        slot.depth = info.Depth >> shift;
    }
    if (kind == kDspTextureAsFile) {
        if (!known)
            return false;
        kind = info.ResourceType == D3DRTYPE_VOLUMETEXTURE ? kDspTextureVolume
               : info.ResourceType == D3DRTYPE_CUBETEXTURE ? kDspTextureCube
                                                           : kDspTexture2D;
    }
    // An explicit format wins. Without one, the file's own is used, and an image that is unknown
    // or has no matching code is refused.
    if (format == kDspFormatNone) {
        format = known ? DspFormatFromD3D(info.Format) : kDspFormatNone;
        if (format == kDspFormatNone)
            return false;
    }
    slot.kind = kind;
    slot.flags = flags;
    slot.format = format;
    slot.levels = (flags & kDspTexFullMipChain) || !known ? -1 : int16_t(info.MipLevels);
    if (FAILED(DspLoadImageFromMemory(slot, device_, bytes, size, skip, &info, known))) {
        slot.ReleaseResource();
        return false;
    }
    D3DSURFACE_DESC desc{};
    if (slot.texture) {
        slot.texture->GetLevelDesc(0, &desc);
        slot.levels = int16_t(slot.texture->GetLevelCount());
        slot.depth = 1;
    } else if (slot.cube) {
        slot.cube->GetLevelDesc(0, &desc);
        slot.levels = int16_t(slot.cube->GetLevelCount());
        slot.depth = 1;
    } else if (slot.volume) {
        D3DVOLUME_DESC volume{};
        slot.volume->GetLevelDesc(0, &volume);
        desc.Format = volume.Format;
        desc.Width = volume.Width;
        desc.Height = volume.Height;
        slot.depth = volume.Depth;
        slot.levels = int16_t(slot.volume->GetLevelCount());
    } else if (slot.surface) {
        slot.surface->GetDesc(&desc);
        slot.levels = 1;
        slot.depth = 1;
    } else {
        return false;
    }
    slot.d3dFormat = desc.Format;
    slot.width = desc.Width;
    slot.height = desc.Height;
    slot.format = DspFormatFromD3D(desc.Format);
    slot.bytes = uint32_t(uint64_t(slot.width) * DspGetFormatBits(slot.format) * slot.height / 8);
    slot.references = 1;
    // Read before the move below, after which the local slot should not be relied on.
    const uint32_t bytesCounted = InSystemMemory(flags) ? 0 : slot.bytes;
    id = Allocate(std::move(slot));
    if (id < 0) {
        // A failed Allocate has not moved the slot, so the resource is still held here and would
        // leak without this call.
        slot.ReleaseResource();
        return false;
    }
    SDspFrameStatistics& statistics = DspStatistics();
    ++statistics.surfaceCount;
    statistics.surfaceBytes += bytesCounted;
    return true;
}

// Creates the empty resource for the slot's kind and stores it in the matching field.
// CreateTexture and the restore path share it, so it reads what it needs from the slot. A depth
// texture ignores the slot's usage and pool flags, and a cube takes its edge from the width.
HRESULT CDspTexturesDX9::CreateResource(SDspTextureSlot& slot, uint32_t depth)
{
    const D3DFORMAT format = DspFormatToD3D(slot.format);
    const DWORD usage = DspUsageToD3D(slot.flags);
    const D3DPOOL pool = DspPoolFromFlags(slot.flags);
    switch (slot.kind) {
    case kDspTexture2D:
        // To Direct3D a level count of 0 means the whole chain down to one by one.
        return device_->CreateTexture(slot.width, slot.height, (slot.flags & kDspTexFullMipChain) ? 0 : 1, usage,
                                      format, pool, &slot.texture, nullptr);
    case kDspTextureDepth:
        return device_->CreateTexture(slot.width, slot.height, 1, D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT,
                                      &slot.depthTexture, nullptr);
    case kDspTextureVolume:
        return D3DXCreateVolumeTexture(device_, slot.width, slot.height, depth, 1, usage, format, pool,
                                       &slot.volume);
    case kDspTextureCube:
        return D3DXCreateCubeTexture(device_, slot.width, 1, usage, format, pool, &slot.cube);
    case kDspTextureSurface:
        return DspCreateSlotSurface(slot, device_);
    default:
        return E_FAIL;
    }
}

bool CDspTexturesDX9::CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t flags, int32_t& id,
                                    uint32_t kind, uint32_t depth)
{
    if (kind == kDspTextureDepth)
        format = DspEngine().deviceDepthFormat;
    id = -1;
    SDspTextureSlot slot;
    // The product is taken in 64 bits and divided by 8 last: 256 by 256 texels of 32 bits with
    // depth 1 give 262144 bytes. A depth of 0 would give 0.
    slot.bytes = uint32_t(uint64_t(DspGetFormatBits(format)) * width * height * depth / 8);
    slot.levels = (flags & kDspTexLevelCountZero) ? 0 : -1;
    // These kinds are marked as default-pool because the flag is what ReleaseDeviceTextures and
    // RestoreDeviceTextures look for; an unmarked one would be left out of both.
    if ((flags & (kDspTexRenderTarget | kDspTexDynamic)) || kind == kDspTextureDepth)
        flags |= kDspTexDefaultPool;
    slot.width = width;
    slot.height = height;
    slot.depth = depth;
    slot.format = format;
    slot.kind = kind;
    slot.flags = flags;
    slot.d3dFormat = DspFormatToD3D(format);
    const HRESULT hr = CreateResource(slot, depth);
    if (FAILED(hr) || !slot.Resource()) {
        slot.ReleaseResource();
        // Failures are reported except when video memory runs out while quietOutOfVideoMemory is
        // set; the caller then sees just false and an id of -1.
        if (!(hr == D3DERR_OUTOFVIDEOMEMORY && quietOutOfVideoMemory))
            DspFatalError(FAILED(hr) ? hr : E_FAIL, "Create texture");
        return false;
    }
    slot.name = createdName_;
    slot.references = 1;
    id = Allocate(std::move(slot));
    if (id < 0) {
        slot.ReleaseResource();
        return false;
    }
    SDspFrameStatistics& statistics = DspStatistics();
    statistics.largestTextureArea = std::max(statistics.largestTextureArea, width * height);
    if (!InSystemMemory(flags))
        statistics.surfaceBytes += slots_[size_t(id)].bytes;
    ++statistics.surfaceCount;
    return true;
}

// Builds a checker of the slot's own size and has D3DX convert it to the slot's format, so holders
// of the id find the same dimensions. Kinds other than 2D and cube get a resource without the
// pattern.
bool CDspTexturesDX9::LoadCheckerInto(SDspTextureSlot& slot)
{
    const std::vector<uint8_t> file = CheckerFile(slot.width, slot.height);
    const D3DFORMAT format = DspFormatToD3D(slot.format);
    const DWORD usage = DspUsageToD3D(slot.flags);
    const D3DPOOL pool = DspPoolFromFlags(slot.flags);
    HRESULT hr = E_FAIL;
    const UINT size = UINT(file.size());
    switch (slot.kind) {
    case kDspTexture2D:
        // levels can be -1 or 0, which would become a huge or a special count as UINT, so at least
        // 1 is passed.
        hr = D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), size, slot.width, slot.height,
                                                 UINT(std::max<int16_t>(1, slot.levels)), usage, format, pool,
                                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &slot.texture);
        break;
    case kDspTextureCube:
        hr = D3DXCreateCubeTextureFromFileInMemoryEx(device_, file.data(), size, slot.width,
                                                     UINT(std::max<int16_t>(1, slot.levels)), usage, format, pool,
                                                     D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &slot.cube);
        break;
    default:
        hr = CreateResource(slot, slot.depth);
        break;
    }
    return SUCCEEDED(hr);
}

// Direct3D 9 cannot reset a device while default-pool resources exist. The slots stay in use with
// their names, sizes and reference counts, so ids held elsewhere are still good once the resources
// have been made again.
void CDspTexturesDX9::ReleaseDeviceTextures()
{
    for (uint32_t i = 0; used_ > 0 && i <= highest_; ++i) {
        SDspTextureSlot& slot = slots_[i];
        if (slot.inUse && (slot.flags & kDspTexDefaultPool))
            slot.ReleaseResource();
    }
}

void CDspTexturesDX9::RestoreDeviceTextures(IDirect3DDevice9* device)
{
    device_ = device;
    for (uint32_t i = 0; used_ > 0 && i <= highest_; ++i) {
        SDspTextureSlot& slot = slots_[i];
        // Slots that still have a resource are passed over, so calling this twice does not replace
        // or leak what the first call made.
        if (!slot.inUse || !(slot.flags & kDspTexDefaultPool) || slot.Resource())
            continue;
        // Without a path there is no file to read: the storage is made again at the same size, but
        // the former texels do not come back.
        if (slot.path.empty()) {
            CreateResource(slot, slot.depth);
            continue;
        }
        bool loaded = false;
        if (std::unique_ptr<CFsFileInput> input = CFsFileInput::OpenIfPresent(slot.path)) {
            std::vector<uint8_t> bytes(input->GetSize());
            if (!bytes.empty()) {
                input->Read(bytes.data(), uint32_t(bytes.size()));
                loaded = SUCCEEDED(DspLoadImageFromMemory(slot, device_, bytes.data(), uint32_t(bytes.size()), 0));
            }
        }
        if (!loaded) {
            // A failed load may have left part of a resource in the slot, so it is cleared before
            // the checker is created.
            slot.ReleaseResource();
            BaseLog("Texture file " + slot.path + " could not be loaded again after the device reset");
            LoadCheckerInto(slot);
        }
        // The texels now come from a fresh read or from the checker, so an opacity answer from
        // before the reset may no longer hold.
        opacity_.erase(int32_t(i));
    }
}
