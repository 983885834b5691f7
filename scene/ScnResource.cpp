/*
 * Turns a descriptor container into the parts of one model and owns them until destruction. Each
 * chunk is optional; Read loads those present, then IsConsistent checks them against each other,
 * and a failure in either clears the lot, so a loaded resource holds parts that agree or none. The
 * shadow geometry and its skin records are derived later, on first request, from the mesh file's
 * static mesh.
 */
#include "scene/ScnResource.h"

#include <algorithm>
#include <cstring>

#include "animation/AniSkeleton.h"
#include "base/BaseChecksum.h"
#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileInput.h"
#include "materials/DspChunkFile.h"
#include "materials/DspStaticMesh.h"

namespace {

uint32_t NameCrc(const char* name)
{
    CBaseChecksum32 crc;
    crc.Write(name, uint32_t(std::strlen(name)));
    return crc.GetValue();
}

std::string BaseName(const std::string& path)
{
    // The directory is cut off first so that a dot in a folder name cannot shorten the result.
    // Only the last extension goes: "a.b/hero.v2.mesh" gives "hero.v2".
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return name;
}

std::vector<uint8_t> ReadDescriptor(const std::string& path)
{
    std::vector<uint8_t> bytes;
    CFsFileInput in(path, false);
    const uint64_t available = in.Available();
    // The stream reads a 32-bit count, so larger files are refused. An empty result makes Read
    // return early and leaves the resource empty.
    if (available > 0 && available <= UINT32_MAX) {
        bytes.resize(size_t(available));
        in.Read(bytes.data(), uint32_t(bytes.size()));
    }
    return bytes;
}

bool ChunkStream(const CDspChunkFile& file, uint32_t entry, const uint8_t*& data, uint32_t& size)
{
    // Entry 0 counts as "no such chunk", so the caller skips that part without marking the file
    // damaged.
    return entry != 0 && file.GetChunk(entry, data, size);
}

}  // namespace

CScnResource::CScnResource(const std::string& path, uint32_t flags)
    : CScnResource(path, flags, ReadDescriptor(path))
{
}

// Only the low three bits decide the default: flags 0x10 become 0x12, while 0x13 stays and means
// level 3.
CScnResource::CScnResource(const std::string& path, uint32_t flags, const std::vector<uint8_t>& bytes)
    : name_(BaseName(path)), flags_((flags & 7) == 0 ? flags | 2 : flags)
{
    Read(bytes);
}

CScnResource::~CScnResource()
{
    Clear();
}

// Works on a partly filled resource too, since deleting null does nothing. Pointers and counts are
// reset because Read also calls this on a live object, whose getters and destructor still run
// later.
void CScnResource::Clear()
{
    delete meshFile_;
    meshFile_ = nullptr;
    delete jointMap_;
    jointMap_ = nullptr;
    delete skinInfo_;
    skinInfo_ = nullptr;
    AniDeleteSkeleton(skeleton_);
    skeleton_ = nullptr;
    for (SScnGeometryMesh*& mesh : geometry_) {
        delete mesh;
        mesh = nullptr;
    }
    delete staticGeometry_;
    staticGeometry_ = nullptr;
    delete staticSkinInfo_;
    staticSkinInfo_ = nullptr;
    geometryCount_ = 0;
    collisionIndex_ = 0;
    occlusionIndex_ = 0;
}

void CScnResource::Read(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4 || bytes.size() > UINT32_MAX) {
        return;
    }
    // Assembled byte by byte, lowest first, so the result depends on neither the host's byte order
    // nor the buffer's alignment.
    uint32_t signature = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                         uint32_t(bytes[3]) << 24;
    CDspChunkFile file;
    if (signature != CDspChunkFile::kSignature || !file.Open(bytes.data(), uint32_t(bytes.size()))) {
        BaseLog("mesh descriptor " + name_ + ": not a chunk container");
        return;
    }
    const std::vector<SDspChunkEntry>& directory = file.Directory();
    const uint32_t level = GetDetailLevel();
    // Collects failures from all chunks; reading carries on and the verdict falls once at the end.
    bool damaged = false;
    const uint8_t* data = nullptr;
    uint32_t size = 0;

    // Mesh file and joint map are both chosen with the resource's detail level, because the joint
    // lists are matched to the sub-meshes by count. Skeleton, skin info and geometry are chosen
    // with 0 instead.
    if (ChunkStream(file, DspChooseChunk(DspFindChunk("meshfile", directory), level, directory), data, size)) {
        CBaseMemoryStreamIn in(data, size, false, false);
        meshFile_ = new CDspMeshFile(in);
        damaged |= !meshFile_->IsValid();
    }
    if (ChunkStream(file, DspChooseChunk(DspFindChunk("jointmap", directory), level, directory), data, size)) {
        CBaseMemoryStreamIn in(data, size, false, false);
        jointMap_ = new SScnJointMap;
        damaged |= !DspReadJointMap(in, *jointMap_);
    }
    if (ChunkStream(file, DspChooseChunk(DspFindChunk("skeleton", directory), 0, directory), data, size)) {
        CBaseMemoryStreamIn in(data, size, false, false);
        skeleton_ = new CAniSkeleton;
        damaged |= !skeleton_->Read(in);
    }
    if (ChunkStream(file, DspChooseChunk(DspFindChunk("skininfo", directory), 0, directory), data, size)) {
        CBaseMemoryStreamIn in(data, size, false, false);
        skinInfo_ = new SScnSkinInfo;
        damaged |= !DspReadSkinInfo(in, *skinInfo_);
    }
    const uint32_t geomesh = DspChooseChunk(DspFindChunk("geomesh", directory), 0, directory);
    if (geomesh != 0) {
        ReadGeometry(file, geomesh, damaged);
    }
    // The cross-checks run only when every chunk was read successfully.
    if (damaged || !IsConsistent()) {
        // The node would read past its palette or scratch with such data.
        BaseLog("mesh descriptor " + name_ + ": damaged or inconsistent chunks, not loaded");
        Clear();
    }
}

void CScnResource::ReadGeometry(const CDspChunkFile& file, uint32_t geomesh, bool& damaged)
{
    const std::vector<SDspChunkEntry>& directory = file.Directory();
    const uint32_t collisionCrc = NameCrc("collisionShape");
    const uint32_t occlusionCrc = NameCrc("occlusionShape");
    // Depth first with an explicit stack of (entry, next child) so that a
    // deep or cyclic directory cannot exhaust the call stack.
    struct SLevel {
        uint32_t entry;
        uint32_t next;
    };
    // Does not check for room itself: the first call finds the array empty and the loop below
    // tests the count before each further one.
    auto add = [&](uint32_t entry) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        auto* mesh = new SScnGeometryMesh;
        // Stored before it is read, so Clear frees it even when the chunk turns out damaged.
        geometry_[geometryCount_] = mesh;
        if (file.GetChunk(entry, data, size)) {
            CBaseMemoryStreamIn in(data, size, false, false);
            damaged |= !DspReadGeoMesh(in, *mesh);
        } else {
            damaged = true;
        }
        // If neither name occurs, both indices stay 0, the root geometry mesh. If a name occurs
        // twice, the later mesh wins.
        if (directory[entry].nameCrc == collisionCrc) {
            collisionIndex_ = geometryCount_;
        } else if (directory[entry].nameCrc == occlusionCrc) {
            occlusionIndex_ = geometryCount_;
        }
        ++geometryCount_;
    };
    add(geomesh);
    std::vector<SLevel> stack{{geomesh, 0}};
    while (!stack.empty() && geometryCount_ < kMaxGeometryMeshes) {
        SLevel& top = stack.back();
        const SDspChunkEntry& parent = directory[top.entry];
        // A path with more levels than the directory has entries must have visited one twice, so
        // it is cut there.
        if (top.next >= parent.childCount || stack.size() > directory.size()) {
            stack.pop_back();
            continue;
        }
        // Summed in 64 bits so that a large firstChild cannot wrap round and pass the range check.
        const uint64_t child = uint64_t(parent.firstChild) + top.next;
        // Of neighbouring siblings with the same name only the first is taken: A, A, B adds A and
        // B, while A, B, A adds all three.
        const bool repeat = top.next > 0 && child - 1 < directory.size() && child < directory.size() &&
                            directory[child].nameCrc == directory[child - 1].nameCrc;
        // Advanced before the push below, which may reallocate the stack and leave top dangling.
        ++top.next;
        if (child == 0 || child >= directory.size() || repeat) {
            continue;
        }
        add(uint32_t(child));
        stack.push_back({uint32_t(child), 0});
    }
}

bool CScnResource::IsConsistent() const
{
    // Without a skeleton this is 0, so any listed joint and any skin record makes the resource
    // inconsistent.
    const uint32_t bones = skeleton_ ? skeleton_->GetBoneCount() : 0;
    // Each sub-mesh needs a joint list; spare lists are accepted. Three sub-meshes pass with four
    // lists and fail with two.
    if (meshFile_ && jointMap_ && jointMap_->lists.size() < meshFile_->subMeshes.size()) {
        return false;
    }
    if (jointMap_) {
        for (const auto& list : jointMap_->lists) {
            for (uint16_t joint : list) {
                if (joint >= bones) {
                    return false;
                }
            }
        }
    }
    if (skinInfo_ && !skinInfo_->records.empty()) {
        // Every bone a record names must be one of the skeleton. The largest
        // per slot: the records' slots are compared side by side, not each
        // record's four one after another.
        uint32_t largest[4] = {};
        for (const SScnSkinInfo::Record& record : skinInfo_->records) {
            for (int k = 0; k < 4; ++k) {
                largest[k] = std::max(largest[k], record.bones[k]);
            }
        }
        // Records {0,1,2,3} and {4,0,0,0} give {4,1,2,3}: the test fails with four bones and
        // passes with five.
        if (*std::max_element(std::begin(largest), std::end(largest)) >= bones) {
            return false;
        }
        // Mesh 0 needs at least one skin record per vertex; the other geometry meshes are not
        // compared.
        if (geometryCount_ > 0 && skinInfo_->records.size() < geometry_[0]->vertices.size()) {
            return false;
        }
    }
    // Each index is checked against its vertices as the chunk is read.
    for (uint32_t i = 0; i < geometryCount_; ++i) {
        // The indices form a triangle list, so a remainder would be an incomplete triangle.
        if (geometry_[i]->indices.size() % 3 != 0) {
            return false;
        }
    }
    return true;
}

const SScnGeometryMesh* CScnResource::GetStaticGeometry()
{
    if (!staticGeometry_ && meshFile_ && meshFile_->shadowMesh) {
        staticGeometry_ = new SScnGeometryMesh;
        meshFile_->shadowMesh->ExtractGeometry(*staticGeometry_);
    }
    return staticGeometry_;
}

bool CScnResource::GetShadowGeometry(const SScnGeometryMesh*& geometry, const SScnSkinInfo*& skinInfo)
{
    // Cleared first so that a false return never leaves the caller with old pointers.
    geometry = nullptr;
    skinInfo = nullptr;
    if (!meshFile_ || !meshFile_->shadowMesh) {
        return false;
    }
    // The skin record pointer also marks the check as done; later calls reuse shadowUsable_ and do
    // not log again.
    if (!staticSkinInfo_) {
        staticSkinInfo_ = new SScnSkinInfo;
        meshFile_->shadowMesh->ExtractSkinInfo(*staticSkinInfo_);
        // A static mesh without positions for its indices casts nothing: the
        // shadows would read past them.
        const SScnGeometryMesh* extracted = GetStaticGeometry();
        const size_t positions = extracted->vertices.size();
        // With 10 positions index 9 passes and 10 fails. An empty index list passes, even without
        // positions.
        shadowUsable_ = std::all_of(extracted->indices.begin(), extracted->indices.end(),
                                    [&](uint16_t index) { return index < positions; });
        if (!shadowUsable_) {
            BaseLog("mesh descriptor " + name_ + ": static mesh without positions, no shadow geometry");
        }
    }
    if (!shadowUsable_) {
        return false;
    }
    geometry = GetStaticGeometry();
    skinInfo = staticSkinInfo_;
    return true;
}
