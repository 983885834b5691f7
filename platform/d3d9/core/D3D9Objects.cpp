/*
 * Implements the resource objects of the layer, from surfaces and textures to buffers, shaders and
 * queries, with their contents in ordinary memory. Application references and internal holds are
 * counted on an object's owner, which deletes itself when both reach zero. A lock checks its
 * arguments, marks the resource as locked and hands out a pointer into its memory; the unlock
 * clears the mark and reports changed contents to the device's backend. Textures need Build and
 * buffers need Allocate before they can be locked, because those calls reserve the memory and can
 * fail. Calls and refusals go to the log through the device.
 */
#include "platform/d3d9/core/D3D9Objects.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/core/D3D9Device.h"

namespace platform::d3d9 {

namespace {

// Rectangles are half open and must not be empty. The sign and order tests come first, so right
// and bottom are positive when they are cast to UINT.
bool ValidRect(const RECT& r, UINT width, UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= width &&
           UINT(r.bottom) <= height;
}

// DXT rectangles start on block boundaries and end on one or at the edge.
bool BlockAligned(const RECT& r, UINT width, UINT height)
{
    // The edge case is needed for sizes that are not multiples of 4: with a width of 10, a right
    // side of 10 passes although 10 % 4 is 2, while 6 is refused.
    return r.left % 4 == 0 && r.top % 4 == 0 && (r.right % 4 == 0 || UINT(r.right) == width) &&
           (r.bottom % 4 == 0 || UINT(r.bottom) == height);
}

void LogCall(CD3D9Device* device, const CallRecord& record, HRESULT result)
{
    if (device) {
        device->Log().Call(record, result);
    }
}

// The common way out for a failed check: it records a validation error that starts with the call's
// name, logs the call as failed and returns the code for the caller to pass on. Call it before
// changing any state, so that a refused call has no effect.
HRESULT Refuse(CD3D9Device* device, const CallRecord& record, const std::string& why)
{
    if (device) {
        device->Error(std::string(record.name) + ": " + why);
    }
    LogCall(device, record, D3DERR_INVALIDCALL);
    return D3DERR_INVALIDCALL;
}

}  // namespace

// ---------------------------------------------------------------------------
// CD3D9Object

CD3D9Object::CD3D9Object(CD3D9Device* device, const char* kind, bool registered)
    : device_(device), kind_(kind), id_(0), registered_(registered)
{
    // Runs while only the base part exists, so Register must not use anything of the derived
    // class. Without a device the id stays 0, which a call record prints as NULL.
    if (device_) {
        id_ = device_->Register(this, registered_);
    }
}

CD3D9Object::~CD3D9Object()
{
    // The derived part is already destroyed here, so the backend can rely only on base members
    // such as the id. It is told before the object leaves the device's register.
    if (device_) {
        device_->Backend().ResourceDestroyed(*this);
        device_->Unreserve(accounted_);
        device_->Unregister(this);
    }
}

std::string CD3D9Object::Name() const { return std::string(kind_) + "#" + std::to_string(id_); }

// Holds are the layer's own claims, counted apart from application references. Both go to the
// owner, so using a part keeps the whole alive.
void CD3D9Object::Hold() { ++Owner().holds_; }

void CD3D9Object::Unhold()
{
    CD3D9Object& owner = Owner();
    // An Unhold without a matching Hold changes nothing and cannot trigger destruction.
    if (owner.holds_ > 0) {
        --owner.holds_;
        owner.DestroyIfUnused();
    }
}

ULONG CD3D9Object::AddRefObject() { return ++Owner().refs_; }

ULONG CD3D9Object::ReleaseObject()
{
    CD3D9Object& owner = Owner();
    // An object with no references can still exist through a hold. Releasing it again is reported,
    // and the count is not taken below zero.
    if (owner.refs_ == 0) {
        if (owner.device_) {
            owner.device_->Error("Release: " + owner.Name() + " released more often than referenced");
        }
        return 0;
    }
    // The count is copied first because DestroyIfUnused may delete the owner, which can be this
    // very object.
    const ULONG refs = --owner.refs_;
    owner.DestroyIfUnused();
    return refs;
}

// After this call the object may be gone, so callers must not touch its members afterwards.
void CD3D9Object::DestroyIfUnused()
{
    if (refs_ == 0 && holds_ == 0) {
        delete this;
    }
}

// Call this only after the device has granted the same number of bytes with Reserve: the
// destructor gives back exactly this sum.
void CD3D9Object::Account(uint64_t bytes) { accounted_ += bytes; }

HRESULT CD3D9Object::GetDeviceObject(IDirect3DDevice9** device)
{
    if (!device || !device_) {
        return D3DERR_INVALIDCALL;
    }
    *device = device_;
    // The caller receives a reference of its own and must release it.
    device_->AddRef();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// CD3D9Surface

CD3D9Surface::CD3D9Surface(CD3D9Device* device, CD3D9Object* container, SurfaceKind kind, UINT width, UINT height,
                           D3DFORMAT format, DWORD usage, D3DPOOL pool, D3DMULTISAMPLE_TYPE multiSample,
                           bool lockable, UINT pitchPadding)
    : CD3D9Object(device, "Surface", container == nullptr), container_(container), kind_(kind), width_(width),
      height_(height), format_(format), usage_(usage), pool_(pool), multiSample_(multiSample), lockable_(lockable),
      pitch_(FormatRowPitch(format, width) + pitchPadding), size_(size_t(pitch_) * FormatRowCount(format, height)),
      bits_(new uint8_t[size_])
{
}

// Both surfaces must have the same format, since the source's layout is used for both. The
// rectangle and the target area must already be checked against the surfaces, and the two areas
// must not overlap because rows go through memcpy.
void CopySurfaceRows(const CD3D9Surface& source, const RECT& sourceRect, CD3D9Surface& dest, const POINT& destPoint)
{
    const FormatInfo* info = FindFormat(source.Format());
    const UINT unit = info->block ? 4 : 1;
    // Rounds up to whole blocks: a compressed rectangle 10 wide gives (10 + 3) / 4 = 3 columns,
    // which is 24 bytes a row with 8-byte blocks. For other formats the unit is 1 and nothing
    // changes.
    const UINT columns = (UINT(sourceRect.right - sourceRect.left) + unit - 1) / unit;
    const UINT rows = (UINT(sourceRect.bottom - sourceRect.top) + unit - 1) / unit;
    const size_t bytes = size_t(columns) * info->bytes;
    for (UINT row = 0; row < rows; ++row) {
        // Each side uses its own pitch, because surfaces of different widths or padding have rows
        // of different lengths.
        const uint8_t* from = source.Bits() + size_t(sourceRect.top / LONG(unit) + LONG(row)) * source.Pitch() +
                              size_t(sourceRect.left / LONG(unit)) * info->bytes;
        uint8_t* to = dest.Bits() + size_t(destPoint.y / LONG(unit) + LONG(row)) * dest.Pitch() +
                      size_t(destPoint.x / LONG(unit)) * info->bytes;
        std::memcpy(to, from, bytes);
    }
}

// The constructor does not initialize the memory. Clearing it here, on the first request for its
// contents, spares the work for surfaces that are fully overwritten.
uint8_t* CD3D9Surface::Contents() const
{
    if (undefined_) {
        std::memset(bits_.get(), 0, size_);
        undefined_ = false;
    }
    return bits_.get();
}

// True only for stand-alone surfaces in the default pool. A texture level answers false because it
// has a container.
bool CD3D9Surface::BlocksReset() const
{
    // Implicit surfaces block Reset only through application references,
    // which the device checks itself.
    return !container_ && kind_ != SurfaceKind::BackBuffer && kind_ != SurfaceKind::AutoDepth &&
           pool_ == D3DPOOL_DEFAULT;
}

HRESULT CD3D9Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->MultiSampleType = multiSample_;
    desc->MultiSampleQuality = 0;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

// All the checks come before the first change of state, so a refused lock leaves the contents and
// the lock mark as they were.
HRESULT CD3D9Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    CallRecord record("Surface::LockRect");
    record.Obj(Kind(), Id()).R(rect).X(flags);
    if (!locked) {
        return Refuse(device_, record, "no output");
    }
    if (!lockable_) {
        return Refuse(device_, record, Name() + " is not lockable");
    }
    if (locked_) {
        return Refuse(device_, record, Name() + " is locked already");
    }
    // The flags contradict each other: one gives up the old contents, the other asks to read them.
    if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_READONLY)) {
        return Refuse(device_, record, "DISCARD with READONLY");
    }
    const FormatInfo* info = FindFormat(format_);
    RECT area = {0, 0, LONG(width_), LONG(height_)};
    if (rect) {
        // ValidRect runs first, so the alignment test sees only rectangles inside the surface. No
        // rectangle means the whole surface.
        if (!ValidRect(*rect, width_, height_) || (info->block && !BlockAligned(*rect, width_, height_))) {
            return Refuse(device_, record, "rectangle outside the surface or off the block grid");
        }
        area = *rect;
    }
    const bool whole = area.left == 0 && area.top == 0 && area.right == LONG(width_) && area.bottom == LONG(height_);
    // Must come before Contents, which would clear the memory while the mark is set. A partial or
    // read-only lock skips this branch and gets zeros, since the caller may read texels it never
    // wrote.
    if (undefined_ && whole && !(flags & D3DLOCK_READONLY)) {
        // The locker defines the level; what it leaves unwritten stays undefined.
        undefined_ = false;
        if (device_ && device_->Settings().poisonNewLevels) {
            std::memset(bits_.get(), device_->Settings().poisonByte, size_);
        }
    }
    uint8_t* const bits = Contents();
    // Poisoning fills the whole surface even when a rectangle is given, because DISCARD gives up
    // all of it. On a surface that is not dynamic the flag only causes a warning and the contents
    // stay.
    if (flags & D3DLOCK_DISCARD) {
        if (!(usage_ & D3DUSAGE_DYNAMIC)) {
            if (device_) {
                device_->Warning("Surface::LockRect: DISCARD on " + Name() + ", which is not dynamic");
            }
        } else if (device_ && device_->Settings().poisonDiscard) {
            std::memset(bits, device_->Settings().poisonByte, size_);
        }
    }
    // Offsets count blocks for compressed formats. With 16-byte blocks and a pitch of 256, a
    // rectangle at (8, 4) gives x = 32 and y = 1, so the pointer is 288 bytes in.
    const size_t x = info->block ? size_t(area.left / 4) * info->bytes : size_t(area.left) * info->bytes;
    const size_t y = info->block ? size_t(area.top / 4) : size_t(area.top);
    locked->Pitch = INT(pitch_);
    locked->pBits = bits + y * pitch_ + x;
    locked_ = true;
    // UnlockRect receives no flags, so it needs this to know whether the contents may have
    // changed.
    lockedReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
    LogCall(device_, record, D3D_OK);
    return D3D_OK;
}

HRESULT CD3D9Surface::UnlockRect()
{
    CallRecord record("Surface::UnlockRect");
    record.Obj(Kind(), Id());
    if (!locked_) {
        return Refuse(device_, record, Name() + " is not locked");
    }
    locked_ = false;
    if (!lockedReadOnly_ && device_) {
        if (container_) {
            // The cast requires that a surface's container is always a texture.
            auto* texture = static_cast<CD3D9TextureBase*>(container_);
            const auto& surfaces = texture->Surfaces();
            // Surfaces are stored face by face, so this visits only the top level of each. With 4
            // stored levels a match at index 8 means face 2. Unlocking a smaller level matches
            // nothing and regenerates nothing.
            for (size_t i = 0; i < surfaces.size(); i += texture->StoredLevels()) {
                if (surfaces[i].get() == this) {
                    texture->LevelZeroChanged(UINT(i / texture->StoredLevels()));
                }
            }
        }
        // Comes after mip generation, so the backend hears of the update once the smaller levels
        // have been requested.
        device_->Backend().ResourceUpdated(Owner());
    }
    LogCall(device_, record, D3D_OK);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Textures

CD3D9TextureBase::CD3D9TextureBase(CD3D9Device* device, const char* kind, D3DRESOURCETYPE type, DWORD usage,
                                   D3DFORMAT format, D3DPOOL pool)
    : CD3D9Object(device, kind), type_(type), usage_(usage), format_(format), pool_(pool)
{
}

bool CD3D9TextureBase::HasSurface(const CD3D9Surface* surface) const
{
    return surface && surface->Container() == this;
}

// Each level has a device pointer of its own, so detaching the texture alone would leave the
// levels pointing at the device.
void CD3D9TextureBase::Detach()
{
    for (auto& surface : surfaces_) {
        surface->Detach();
    }
    CD3D9Object::Detach();
}

// Settles the level counts, reserves the memory for all faces and then creates the storage. It
// appends surfaces, so it must run once per texture. Success may be D3DOK_NOAUTOGEN as well as
// D3D_OK, so callers should test with SUCCEEDED or FAILED.
HRESULT CD3D9TextureBase::Build(UINT width, UINT height, UINT depth, UINT faces, UINT levels, bool autoGenerate)
{
    UINT largest = std::max(width, std::max(height, depth));
    UINT chain = 1;
    // Counts the levels down to size 1 by the largest side: 256 by 64 takes 8 halvings and has 9
    // levels.
    while (largest > 1) {
        largest >>= 1;
        ++chain;
    }
    if (levels > chain) {
        return D3DERR_INVALIDCALL;
    }
    const FormatInfo* info = FindFormat(format_);
    HRESULT result = D3D_OK;
    // With automatic generation the application sees one level while the full chain is stored.
    // Block and depth formats get a single level and a success code that says nothing will be
    // generated.
    if (autoGenerate) {
        if (info->block || info->depth) {
            result = D3DOK_NOAUTOGEN;
            storedLevels_ = 1;
        } else {
            storedLevels_ = chain;
            // A texture of size 1 has no smaller level to fill.
            autoGenerate_ = chain > 1;
        }
        visibleLevels_ = 1;
    } else {
        // A request for 0 levels means the full chain.
        visibleLevels_ = storedLevels_ = levels == 0 ? chain : levels;
    }
    faces_ = faces;

    const UINT padding = device_->Settings().pitchPadding;
    uint64_t bytes = 0;
    for (UINT level = 0; level < storedLevels_; ++level) {
        // Sides stop at 1 rather than reaching 0: level 2 of an 8 by 2 texture is 2 by 1.
        const UINT w = std::max(1u, width >> level), h = std::max(1u, height >> level),
                   d = std::max(1u, depth >> level);
        // Uses the same padded pitch as the surfaces and volume levels below, so the reservation
        // matches what they allocate.
        bytes += uint64_t(FormatRowPitch(format_, w) + padding) * FormatRowCount(format_, h) * d;
    }
    bytes *= faces;
    // On refusal nothing has been accounted or allocated, so the destructor has nothing to give
    // back for this texture.
    if (!device_->Reserve(bytes)) {
        return pool_ == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }
    Account(bytes);

    // Targets are never lockable, and in the default pool only dynamic textures are.
    const bool lockable = !(usage_ & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) &&
                          (pool_ != D3DPOOL_DEFAULT || (usage_ & D3DUSAGE_DYNAMIC));
    if (type_ == D3DRTYPE_VOLUMETEXTURE) {
        volumes_.resize(storedLevels_);
        for (UINT level = 0; level < storedLevels_; ++level) {
            VolumeLevel& v = volumes_[level];
            v.width = std::max(1u, width >> level);
            v.height = std::max(1u, height >> level);
            v.depth = std::max(1u, depth >> level);
            v.rowPitch = FormatRowPitch(format_, v.width) + padding;
            v.slicePitch = v.rowPitch * FormatRowCount(format_, v.height);
            // Volume levels are cleared at once; they have no counterpart to the surfaces' delayed
            // clearing.
            v.bits.assign(size_t(v.slicePitch) * v.depth, 0);
        }
        return result;
    }
    const DWORD surfaceUsage = usage_ & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC);
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < storedLevels_; ++level) {
            // The order is all levels of face 0, then face 1 and so on, which the index arithmetic
            // elsewhere depends on. Levels beyond the visible ones exist only for generation and
            // cannot be locked.
            surfaces_.push_back(std::make_unique<CD3D9Surface>(
                device_, this, SurfaceKind::TextureLevel, std::max(1u, width >> level), std::max(1u, height >> level),
                format_, surfaceUsage, pool_, D3DMULTISAMPLE_NONE, lockable && level < visibleLevels_, padding));
        }
    }
    return result;
}

void CD3D9TextureBase::LevelZeroChanged(UINT face)
{
    if (autoGenerate_ && device_) {
        device_->Backend().GenerateMipLevels(*this, face);
    }
}

// The limit is the visible level count but the index uses the stored one. With 1 visible and 4
// stored levels, face 1 level 0 is surface 4; multiplying by the visible count would pick a small
// level of face 0.
HRESULT CD3D9TextureBase::LockFaceLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (face >= faces_ || level >= visibleLevels_) {
        CallRecord record("Texture::LockRect");
        record.Obj(Kind(), Id()).U(face).U(level);
        return Refuse(device_, record, "no level " + std::to_string(level) + " in " + Name());
    }
    return surfaces_[size_t(face) * storedLevels_ + level]->LockRect(locked, rect, flags);
}

HRESULT CD3D9TextureBase::UnlockFaceLevel(UINT face, UINT level)
{
    if (face >= faces_ || level >= visibleLevels_) {
        CallRecord record("Texture::UnlockRect");
        record.Obj(Kind(), Id()).U(face).U(level);
        return Refuse(device_, record, "no level " + std::to_string(level) + " in " + Name());
    }
    return surfaces_[size_t(face) * storedLevels_ + level]->UnlockRect();
}

HRESULT CD3D9TextureBase::FaceLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= visibleLevels_ || !desc) {
        return D3DERR_INVALIDCALL;
    }
    // Reads face 0 for any face, since all faces share the same sizes and format.
    return surfaces_[level]->GetDesc(desc);
}

HRESULT CD3D9TextureBase::FaceLevelSurface(UINT face, UINT level, IDirect3DSurface9** surface)
{
    if (face >= faces_ || level >= visibleLevels_ || !surface) {
        return D3DERR_INVALIDCALL;
    }
    CD3D9Surface* s = surfaces_[size_t(face) * storedLevels_ + level].get();
    // The reference belongs to the caller, who must release the surface.
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT CD3D9VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    if (level >= visibleLevels_ || !desc) {
        return D3DERR_INVALIDCALL;
    }
    desc->Format = format_;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = volumes_[level].width;
    desc->Height = volumes_[level].height;
    desc->Depth = volumes_[level].depth;
    return D3D_OK;
}

HRESULT CD3D9VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    CallRecord record("VolumeTexture::LockBox");
    record.Obj(Kind(), Id()).U(level).X(flags);
    if (level >= visibleLevels_ || !locked) {
        return Refuse(device_, record, "no level " + std::to_string(level) + " in " + Name());
    }
    if (pool_ == D3DPOOL_DEFAULT && !(usage_ & D3DUSAGE_DYNAMIC)) {
        return Refuse(device_, record, Name() + " is not lockable");
    }
    VolumeLevel& v = volumes_[level];
    if (v.locked) {
        return Refuse(device_, record, Name() + " level " + std::to_string(level) + " is locked already");
    }
    const FormatInfo* info = FindFormat(format_);
    // D3DBOX orders its fields Left, Top, Right, Bottom, Front, Back, so the depth range comes
    // last.
    D3DBOX area = {0, 0, v.width, v.height, 0, v.depth};
    if (box) {
        const bool inside = box->Left < box->Right && box->Top < box->Bottom && box->Front < box->Back &&
                            box->Right <= v.width && box->Bottom <= v.height && box->Back <= v.depth;
        const bool aligned = !info->block || (box->Left % 4 == 0 && box->Top % 4 == 0);
        if (!inside || !aligned) {
            return Refuse(device_, record, "box outside the level or off the block grid");
        }
        area = *box;
    }
    const size_t x = info->block ? size_t(area.Left / 4) * info->bytes : size_t(area.Left) * info->bytes;
    const size_t y = info->block ? size_t(area.Top / 4) : size_t(area.Top);
    locked->RowPitch = INT(v.rowPitch);
    locked->SlicePitch = INT(v.slicePitch);
    // With a slice pitch of 4096, a row pitch of 64 and 4-byte texels, a box at left 4, top 3,
    // front 2 starts at 8192 + 192 + 16 = 8400.
    locked->pBits = v.bits.data() + size_t(area.Front) * v.slicePitch + y * v.rowPitch + x;
    v.locked = true;
    LogCall(device_, record, D3D_OK);
    return D3D_OK;
}

HRESULT CD3D9VolumeTexture::UnlockBox(UINT level)
{
    CallRecord record("VolumeTexture::UnlockBox");
    record.Obj(Kind(), Id()).U(level);
    // The level test must stay first, as it guards the access to volumes_.
    if (level >= visibleLevels_ || !volumes_[level].locked) {
        return Refuse(device_, record, "level " + std::to_string(level) + " of " + Name() + " is not locked");
    }
    volumes_[level].locked = false;
    if (device_) {
        device_->Backend().ResourceUpdated(*this);
    }
    LogCall(device_, record, D3D_OK);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Buffers

CD3D9BufferBase::CD3D9BufferBase(CD3D9Device* device, const char* kind, UINT size, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool)
    : CD3D9Object(device, kind), size_(size), usage_(usage), format_(format), pool_(pool)
{
}

// Reserves before allocating, so the configured limit is met before any memory is taken. The error
// code follows the pool, as for textures.
HRESULT CD3D9BufferBase::Allocate()
{
    if (!device_->Reserve(size_)) {
        return pool_ == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }
    Account(size_);
    bits_.assign(size_, 0);
    return D3D_OK;
}

// Buffers may be locked several times at once, unlike surfaces, and each lock needs its own
// unlock. The warnings do not stop a lock.
HRESULT CD3D9BufferBase::LockBuffer(UINT offset, UINT size, void** data, DWORD flags)
{
    CallRecord record(format_ == D3DFMT_UNKNOWN ? "VertexBuffer::Lock" : "IndexBuffer::Lock");
    record.Obj(Kind(), Id()).U(offset).U(size).X(flags);
    if (!data) {
        return Refuse(device_, record, "no output");
    }
    // A size of 0 sets no end, so only the offset is checked. The sum is made in 64 bits: offset
    // 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits and pass.
    if (offset > size_ || (size != 0 && uint64_t(offset) + size > size_)) {
        return Refuse(device_, record, "range outside " + Name());
    }
    if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_READONLY)) {
        return Refuse(device_, record, "DISCARD with READONLY");
    }
    if (device_) {
        if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(usage_ & D3DUSAGE_DYNAMIC)) {
            device_->Warning(std::string(record.name) + ": DISCARD or NOOVERWRITE on " + Name() +
                             ", which is not dynamic");
        }
        if ((flags & D3DLOCK_READONLY) && (usage_ & D3DUSAGE_WRITEONLY)) {
            device_->Warning(std::string(record.name) + ": READONLY lock of write-only " + Name());
        }
        // DISCARD hands out a whole buffer whose old contents are undefined.
        if ((flags & D3DLOCK_DISCARD) && lockCount_ == 0 && device_->Settings().poisonDiscard) {
            std::fill(bits_.begin(), bits_.end(), device_->Settings().poisonByte);
        }
    }
    ++lockCount_;
    *data = bits_.data() + offset;
    LogCall(device_, record, D3D_OK);
    return D3D_OK;
}

HRESULT CD3D9BufferBase::UnlockBuffer()
{
    CallRecord record(format_ == D3DFMT_UNKNOWN ? "VertexBuffer::Unlock" : "IndexBuffer::Unlock");
    record.Obj(Kind(), Id());
    if (lockCount_ == 0) {
        return Refuse(device_, record, Name() + " is not locked");
    }
    --lockCount_;
    if (device_) {
        device_->Backend().ResourceUpdated(*this);
    }
    LogCall(device_, record, D3D_OK);
    return D3D_OK;
}

HRESULT CD3D9IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    const HRESULT result = LockBuffer(offset, size, data, flags);
    // A refused lock gave out no pointer, so the cached ranges still hold.
    if (SUCCEEDED(result)) {
        // The memory may change until it is unlocked.
        ranges_.clear();
    }
    return result;
}

// Finds the lowest and highest index among count indices from start, and caches the answer until
// the next successful lock. The whole range must lie inside the buffer; the caller has to ensure
// that.
IndexRange CD3D9IndexBuffer::Range(UINT start, UINT count)
{
    // Start and count each fill 32 bits, so no two pairs share a key: start 6 with count 3 gives
    // 0x0000000600000003.
    const uint64_t key = (uint64_t(start) << 32) | count;
    if (const auto found = ranges_.find(key); found != ranges_.end()) {
        return found->second;
    }
    // The limits start reversed, so the first index replaces both.
    IndexRange range{UINT32_MAX, 0};
    const uint8_t* p = bits_.data() + size_t(start) * (format_ == D3DFMT_INDEX32 ? 4 : 2);
    if (format_ == D3DFMT_INDEX32) {
        for (UINT i = 0; i < count; ++i, p += 4) {
            // Built byte by byte, lowest first, so the result depends on neither the host's byte
            // order nor the alignment of p.
            const uint32_t index = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                   (uint32_t(p[3]) << 24);
            range.lowest = std::min(range.lowest, index);
            range.highest = std::max(range.highest, index);
        }
    } else {
        UINT i = 0;
#if defined(__SSE2__)
        // Eight indices a step. SSE2 has only signed 16-bit minimum and
        // maximum: flipping the top bit maps the unsigned order onto them.
        if (count >= 8) {
            // For example, 0x0001 becomes 0x8001, which is -32767 signed, and 0xFFFF becomes
            // 0x7FFF, which is 32767, so the order holds.
            const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
            __m128i lowest = _mm_set1_epi16(0x7FFF);
            __m128i highest = _mm_set1_epi16(int16_t(0x8000));
            for (; i + 8 <= count; i += 8, p += 16) {
                // The unaligned load is needed because start can place p at any even offset.
                const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip);
                lowest = _mm_min_epi16(lowest, v);
                highest = _mm_max_epi16(highest, v);
            }
            alignas(16) uint16_t lanesLow[8], lanesHigh[8];
            // Flips the top bit back before the lanes are compared as unsigned numbers.
            _mm_store_si128(reinterpret_cast<__m128i*>(lanesLow), _mm_xor_si128(lowest, flip));
            _mm_store_si128(reinterpret_cast<__m128i*>(lanesHigh), _mm_xor_si128(highest, flip));
            for (int lane = 0; lane < 8; ++lane) {
                range.lowest = std::min<uint32_t>(range.lowest, lanesLow[lane]);
                range.highest = std::max<uint32_t>(range.highest, lanesHigh[lane]);
            }
        }
#endif
        // Takes what the eight-wide loop left, such as the last 4 of 20 indices, or everything
        // when that loop did not run.
        for (; i < count; ++i, p += 2) {
            const uint32_t index = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
            range.lowest = std::min(range.lowest, index);
            range.highest = std::max(range.highest, index);
        }
    }
    // Without this an empty range would report UINT32_MAX as its lowest index.
    if (count == 0) {
        range = {};
    }
    // Dropping every entry keeps the cache bounded at little cost, since a range can be computed
    // again.
    if (ranges_.size() >= kMaxRanges) {
        ranges_.clear();
    }
    ranges_.emplace(key, range);
    return range;
}

HRESULT CD3D9VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage_, pool_, size_, 0};
    return D3D_OK;
}

HRESULT CD3D9IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, size_};
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Declarations, shaders, queries

HRESULT CD3D9VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (!count) {
        return D3DERR_INVALIDCALL;
    }
    // A null array asks for the count alone. The end marker is not kept in elements_, so it is
    // added here and counted: 3 elements need room for 4.
    if (elements) {
        std::copy(elements_.begin(), elements_.end(), elements);
        elements[elements_.size()] = D3DDECL_END();
    }
    *count = UINT(elements_.size() + 1);
    return D3D_OK;
}

CD3D9ShaderBase::CD3D9ShaderBase(CD3D9Device* device, const char* kind, std::vector<DWORD> tokens,
                                 std::shared_ptr<const shader::Program> program, const SamplerKinds& samplerKinds)
    : CD3D9Object(device, kind), tokens_(std::move(tokens)), program_(std::move(program)), samplerKinds_(samplerKinds)
{
    // Sets one bit for each sampler with a nonzero kind, so samplers 0 and 2 give a mask of 5.
    for (size_t s = 0; s < samplerKinds_.size(); ++s) {
        if (samplerKinds_[s]) {
            samplerMask_ |= 1u << s;
        }
    }
}

CD3D9ShaderBase::~CD3D9ShaderBase()
{
    // Done here because the base destructor unregisters the object only afterwards, while the id
    // is still in use.
    if (device_) {
        device_->ForgetShader(Id());
    }
}

// Sizes are in bytes, so 10 tokens need 40. A null data pointer asks for the size; a buffer that
// is too small is refused and size keeps the caller's value.
HRESULT CD3D9ShaderBase::Function(void* data, UINT* size)
{
    if (!size) {
        return D3DERR_INVALIDCALL;
    }
    const UINT bytes = UINT(tokens_.size() * sizeof(DWORD));
    if (data) {
        if (*size < bytes) {
            return D3DERR_INVALIDCALL;
        }
        std::memcpy(data, tokens_.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

HRESULT CD3D9Query::Issue(DWORD flags)
{
    CallRecord record("Query::Issue");
    record.Obj(Kind(), Id()).X(flags);
    // Refused flags leave the query's issued mark unchanged.
    if (flags != D3DISSUE_END) {
        return Refuse(device_, record, "an event query takes D3DISSUE_END only");
    }
    issued_ = true;
    if (device_) {
        device_->Backend().QueryIssued(*this);
    }
    LogCall(device_, record, D3D_OK);
    return D3D_OK;
}

HRESULT CD3D9Query::GetData(void* data, DWORD size, DWORD flags)
{
    CallRecord record("Query::GetData");
    record.Obj(Kind(), Id()).U(size).X(flags);
    // A null data pointer is allowed and only polls the state. A given buffer must hold a BOOL.
    if (!device_ || (data && size < sizeof(BOOL))) {
        return Refuse(device_, record, "no device or a buffer too small");
    }
    const HRESULT result = device_->QueryData(*this);
    // The buffer is written only when the query has finished. Any other result, even a success
    // code such as S_FALSE, leaves it untouched.
    if (data && result == S_OK) {
        const BOOL done = TRUE;
        std::memcpy(data, &done, sizeof done);
    }
    LogCall(device_, record, result);
    return result;
}

}  // namespace platform::d3d9
