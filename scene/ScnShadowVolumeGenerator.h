// The worker thread that turns a frame's shadow jobs (one light with the
// casters it reaches) into one merged world-space volume per job: each
// caster's volume is built in its own space, moved to world space and
// appended while the batch stays within 16-bit indices. Results are double
// buffered so that the meshes drawn last frame live while the next are
// built.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/BaseEvent.h"
#include "base/BaseThread.h"
#include "math/MatFrustum.h"
#include "scene/ScnShadowJob.h"
#include "scene/ScnShadowVolumeMesh.h"

class CDspSimpleVertices;
class CDspStdIndices;

// The dynamic volume meshes one caster after another is built with.
using CScnShadowVolumePool = std::vector<std::unique_ptr<CDspShadowVolumeMesh>>;

class CScnShadowVolumeGenerator : public CBaseThread {
public:
    static constexpr uint32_t kWaitMilliseconds = 50;
    static constexpr float kBias = 0.02f;
    static constexpr float kTechniqueBias = 0.07f;

    // Starts the thread "Shadow volume generator" at normal priority.
    explicit CScnShadowVolumeGenerator(int32_t idealProcessor);
    // Stops the thread, waits until it has left, then frees both sets.
    ~CScnShadowVolumeGenerator() override;

    void Run() override;

    // The stencil-shadow thread's hand-over, while this thread is idle:
    // makes the other buffer set current, releases it, copies the jobs and
    // the frustum in and starts the build.
    void HandOver(const std::vector<SScnShadowJob>& jobs, const CMatFrustum& frustum);
    // Zeroes every batch's counts and deletes the current set's meshes,
    // keeping their buffers.
    void ReleaseCurrent();
    // Waits for the build, uploads its batches into the current set and
    // appends the items with a mesh to `out`; returns how many it appended.
    uint32_t Collect(std::vector<SScnShadowVolumeItem>& out);
    // Waits for the build handed over last; only for a hand-over not yet
    // collected, since the event resets as it is taken.
    void WaitForBuild();
    // While idle: forgets the jobs (they point into the casters' meshes),
    // zeroes the batches and deletes both sets' meshes, keeping the buffers.
    void Drop();

    // One job's casters built with the pool's meshes and merged into the
    // batch, which must have zero counts; what the thread does per job.
    static void BuildBatch(const SScnShadowJob& job, CScnShadowVolumePool& pool, SScnShadowVolumeBatch& batch);

    uint32_t CurrentSet() const { return current_; }
    const std::vector<SScnShadowVolumeBatch>& Batches() const { return batches_; }

private:
    struct SSlot {
        CDspSimpleVertices* vertices = nullptr;
        CDspStdIndices* indices = nullptr;
    };
    struct SBufferSet {
        std::vector<SScnShadowVolumeItem> items;
        std::vector<SSlot> slots;  // per batch
    };

    void Upload();
    static void DeleteMeshes(SBufferSet& set);
    void FreeSet(SBufferSet& set);

    std::vector<SScnShadowJob> jobs_;
    SBufferSet sets_[2];
    std::vector<SScnShadowVolumeBatch> batches_;
    CMatFrustum frustum_;  // handed over with the jobs, not used by the build
    CBaseEvent done_{false, false, "done"};
    CBaseEvent start_{false, false, "start"};
    CBaseEvent exited_{false, false, "exited"};
    std::atomic<bool> stop_{false};
    uint32_t current_ = 0;
    bool started_ = false;
};
