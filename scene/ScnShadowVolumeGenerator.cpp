/*
 * Merges the shadow volumes of each job on a worker thread and turns the results into drawable
 * meshes on the calling thread. A frame runs HandOver, then Collect: the first flips the buffer
 * set, copies the jobs in and sets start_, the worker fills batches_ and sets done_, and the
 * second takes done_ and uploads. The jobs and batches have no lock: between start_ and done_ they
 * belong to the worker, otherwise to the caller, so calls that change them must keep to that
 * order.
 */
#include "scene/ScnShadowVolumeGenerator.h"

#include <cstring>

#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "materials/DspStaticMesh.h"

namespace {

constexpr uint32_t kDynamicUsage = 11;

}  // namespace

CScnShadowVolumeGenerator::CScnShadowVolumeGenerator(int32_t idealProcessor) : CBaseThread(false)
{
    // Run may begin before this constructor returns, which works because the members, events
    // included, are initialised before the body.
    Start(2, idealProcessor, "Shadow volume generator");
    started_ = IsRunning();
}

CScnShadowVolumeGenerator::~CScnShadowVolumeGenerator()
{
    // The worker looks at stop_ at least every kWaitMilliseconds while idle, so it needs no
    // wake-up; a build in progress is finished first.
    stop_ = true;
    // Without a running thread nobody would set exited_ and the endless wait would hang.
    if (started_) {
        exited_.Wait(0xFFFFFFFFu);
    }
    // The thread's last steps after the signal are its own: wait them out
    // before the members go.
    Join();
    FreeSet(sets_[0]);
    FreeSet(sets_[1]);
}

void CScnShadowVolumeGenerator::DeleteMeshes(SBufferSet& set)
{
    for (SScnShadowVolumeItem& item : set.items) {
        delete item.mesh;
        item.mesh = nullptr;
    }
}

// The slots own the buffers and the items own the meshes, so the meshes that refer to the buffers
// go first.
void CScnShadowVolumeGenerator::FreeSet(SBufferSet& set)
{
    DeleteMeshes(set);
    for (SSlot& slot : set.slots) {
        delete slot.vertices;
        delete slot.indices;
        slot = SSlot{};
    }
}

// Works in two passes: the first builds the volumes and sums their sizes, the second appends them,
// so the batch arrays are sized once before anything is written into them.
void CScnShadowVolumeGenerator::BuildBatch(const SScnShadowJob& job, CScnShadowVolumePool& pool,
                                           SScnShadowVolumeBatch& batch)
{
    batch.lightIndex = job.lightIndex;
    batch.technique = job.technique;
    const size_t casters = job.casters.size();
    // The pool only grows and its meshes keep their arrays, so later jobs build without allocating
    // once the sizes have settled.
    while (pool.size() < casters) {
        pool.push_back(std::make_unique<CDspShadowVolumeMesh>(true));
    }
    const float bias = job.technique ? kTechniqueBias : kBias;

    // First pass: build each caster's volume in its own space while the
    // batch stays within 16-bit indices.
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    size_t fitting = 0;
    for (; fitting < casters; ++fitting) {
        const SScnShadowCasterJob& caster = job.casters[fitting];
        CDspShadowVolumeMesh& mesh = *pool[fitting];
        // The light is kept a quarter of the caster's height above its top.
        SDspLight light;
        light.position = job.light.position;
        // Light and bounds are compared in world space, before the light is moved. With bounds
        // from y 0 to 2 the limit is 2 + 0.25 * 2 = 2.5, so a light at y 1 is lifted to 2.5 and
        // one at 6 stays.
        const float y0 = caster.bounds.minimum.y, y1 = caster.bounds.maximum.y;
        const float raised = y1 + 0.25f * (y1 - y0);
        if (light.position.y < raised) {
            light.position.y = raised;
        }
        // Into the caster's space; exact for rotation with uniform scale.
        const CMatMatrix43& m = caster.transform;
        light.position = m.InverseTransformPoint(light.position);
        static const SDspShadowFaces kNoFaces;
        const SDspShadowEdge* edges = caster.edges ? caster.edges->data() : nullptr;
        const uint32_t edgeCount = caster.edges ? uint32_t(caster.edges->size()) : 0;
        // worldSpace is false because the second pass moves the vertices itself and gathers bounds
        // over the whole batch. A refused build has zero vertices and indices, so it passes the
        // check below and adds nothing.
        mesh.Build(light, m, caster.positions, caster.vertexCount, caster.indices, caster.indexCount, edges,
                   edgeCount, caster.faces ? *caster.faces : kNoFaces, job.extrusion, bias, false);
        // The first caster that does not fit ends the batch, and those after it are not tried:
        // 40000 vertices followed by 30000 would make 70000, above 65535, so only the first is
        // kept.
        if (vertexTotal + mesh.vertexCount > CDspShadowVolumeMesh::kMaxVertices) {
            break;
        }
        vertexTotal += mesh.vertexCount;
        indexTotal += mesh.IndexCount();
    }

    // The arrays never shrink; only vertexCount and indexCount say how much of them is valid, and
    // the rest is left from earlier builds.
    if (batch.vertices.size() < size_t(vertexTotal) * 3) {
        batch.vertices.resize(size_t(vertexTotal) * 3);
    }
    if (batch.indices.size() < indexTotal) {
        batch.indices.resize(indexTotal);
    }

    // Second pass: the same casters moved to world space and appended.
    for (size_t k = 0; k < fitting; ++k) {
        const CDspShadowVolumeMesh& mesh = *pool[k];
        const CMatMatrix43& m = job.casters[k].transform;
        const float* from = mesh.Vertices();
        float* to = &batch.vertices[size_t(batch.vertexCount) * 3];
        for (uint32_t i = 0; i < mesh.vertexCount; ++i, from += 3, to += 3) {
            const CMatVector3 w = m.TransformPoint(CMatVector3(from[0], from[1], from[2]));
            to[0] = w.x;
            to[1] = w.y;
            to[2] = w.z;
            // The batch's very first vertex seeds the bounds; otherwise the extent of an earlier
            // build would leak into this one.
            if (batch.vertexCount == 0 && i == 0) {
                batch.bounds.SetMinMax(w, w);
            } else {
                batch.bounds.minimum.Minimize(w);
                batch.bounds.maximum.Maximize(w);
            }
        }
        const uint16_t* indices = mesh.Indices();
        uint16_t* out = &batch.indices[batch.indexCount];
        for (uint32_t i = 0; i < mesh.IndexCount(); ++i) {
            // Each mesh counts its vertices from zero, so its indices are shifted by what is
            // already in the batch: after 100 vertices, index 7 becomes 107. The limit of the
            // first pass keeps the sum within 16 bits.
            out[i] = uint16_t(indices[i] + batch.vertexCount);
        }
        // Must follow the index loop, which still needs the vertex count from before this caster.
        batch.vertexCount += mesh.vertexCount;
        batch.indexCount += mesh.IndexCount();
    }
}

void CScnShadowVolumeGenerator::Run()
{
    // Lives as long as the thread, so the volume meshes are reused from job to job and frame to
    // frame.
    CScnShadowVolumePool pool;
    while (!stop_) {
        // The timeout only brings the loop back to its test of stop_.
        if (!start_.Wait(kWaitMilliseconds)) {
            continue;
        }
        // The hand-over has zeroed the batches' counts.
        if (batches_.size() < jobs_.size()) {
            batches_.resize(jobs_.size());
        }
        // Batches beyond the number of jobs keep their zero counts, which makes Upload leave them
        // without a mesh.
        for (size_t i = 0; i < jobs_.size(); ++i) {
            BuildBatch(jobs_[i], pool, batches_[i]);
        }
        done_.Set();
    }
    pool.clear();
    exited_.Set();
}

void CScnShadowVolumeGenerator::HandOver(const std::vector<SScnShadowJob>& jobs, const CMatFrustum& frustum)
{
    // Flips between 0 and 1. It has to come before ReleaseCurrent, which then deletes the meshes
    // of the older set and spares those collected last.
    current_ ^= 1;
    ReleaseCurrent();
    jobs_ = jobs;
    frustum_ = frustum;
    // Comes last: from here on the worker reads the jobs and writes the batches until it sets
    // done_.
    start_.Set();
}

void CScnShadowVolumeGenerator::ReleaseCurrent()
{
    for (SScnShadowVolumeBatch& batch : batches_) {
        batch.vertexCount = 0;
        batch.indexCount = 0;
    }
    DeleteMeshes(sets_[current_]);
}

void CScnShadowVolumeGenerator::WaitForBuild()
{
    done_.Wait(0xFFFFFFFFu);
}

void CScnShadowVolumeGenerator::Drop()
{
    jobs_.clear();
    ReleaseCurrent();
    DeleteMeshes(sets_[current_ ^ 1]);
}

// The appended items are copies whose meshes still belong to the set; they stay valid until the
// set comes round again, two hand-overs later, or until Drop.
uint32_t CScnShadowVolumeGenerator::Collect(std::vector<SScnShadowVolumeItem>& out)
{
    WaitForBuild();
    Upload();
    uint32_t count = 0;
    for (const SScnShadowVolumeItem& item : sets_[current_].items) {
        if (item.mesh) {
            out.push_back(item);
            ++count;
        }
    }
    return count;
}

void CScnShadowVolumeGenerator::Upload()
{
    SBufferSet& set = sets_[current_];
    if (set.items.size() < batches_.size()) {
        set.items.resize(batches_.size());
        set.slots.resize(batches_.size());
    }
    for (size_t i = 0; i < batches_.size(); ++i) {
        const SScnShadowVolumeBatch& batch = batches_[i];
        SScnShadowVolumeItem& item = set.items[i];
        // Clearing the whole item first means that every early exit below leaves a null mesh,
        // which Collect skips.
        delete item.mesh;
        item = SScnShadowVolumeItem{};
        if (batch.vertexCount == 0 || batch.indexCount == 0) {
            continue;
        }
        SSlot& slot = set.slots[i];
        // Buffers are replaced only when too small: one made for 900 indices also serves 600, but
        // 1200 need a new one.
        if (slot.indices && slot.indices->Count() < batch.indexCount) {
            delete slot.indices;
            slot.indices = nullptr;
        }
        if (!slot.indices) {
            slot.indices = new CDspStdIndices(batch.indexCount, kDynamicUsage);
        }
        if (slot.vertices && slot.vertices->Count() < batch.vertexCount) {
            delete slot.vertices;
            slot.vertices = nullptr;
        }
        if (!slot.vertices) {
            slot.vertices = new CDspSimpleVertices(batch.vertexCount, kDynamicUsage);
        }
        void* indices = slot.indices->Lock();
        void* vertices = slot.vertices->LockWithFlags(true);
        if (indices) {
            std::memcpy(indices, batch.indices.data(), size_t(batch.indexCount) * 2);
            slot.indices->Unlock();
        }
        if (vertices) {
            std::memcpy(vertices, batch.vertices.data(), size_t(batch.vertexCount) * 12);
            slot.vertices->Unlock();
        }
        // Buffers that could not be made or filled leave the item without
        // a mesh; the next frame tries again.
        if (!indices || !vertices) {
            // Both buffers are dropped even if just one lock failed, so a slot never pairs new
            // indices with old vertices.
            delete slot.indices;
            delete slot.vertices;
            slot = SSlot{};
            continue;
        }
        item.lightIndex = batch.lightIndex;
        item.technique = batch.technique;
        // The counts come from the batch and not from the buffers, which may be larger than what
        // was copied.
        item.mesh = new CDspStaticMesh(int32_t(batch.indexCount), batch.bounds, slot.indices, slot.vertices,
                                       int32_t(batch.vertexCount), false);
    }
}
