// The characters' sight cones in a tactical level: translucent volumes in
// front of chosen characters, coloured by side. The meshes are built on a
// worker thread from requests the main thread submits, come back in
// batches that fade in over a second, and are drawn as stencil volumes in
// the plan-mode pass.
#pragma once

#include "base/BaseEvent.h"
#include "base/BaseLock.h"
#include "base/BaseReferenceable.h"
#include "base/BaseThread.h"
#include "game/WorldViewItem.h"
#include "math/MatVector.h"
#include "math/MatVolume.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class CDspSimpleVertices;
class CDspStaticMesh;
class CDspStdIndices;
class CMatFrustum;
class CScnShadowVolumeRenderer;

namespace Logic::Kv {
class CPlayer;
class CSystem;
struct SSightParameters;
}  // namespace Logic::Kv

namespace Visual {
class CSightCone;
}

namespace Game::Kv {

class CPlayerControlMouse;

// The request and the record that shows it share one cone.
using CSightConeHold = TBaseRef<Visual::CSightCone>;

// One cone to build: filled on the main thread, its mesh written by the
// worker into the buffers locked before submission.
struct SSightConeRequest {
    Logic::Kv::CPlayer* player = nullptr;
    int32_t characterId = -1;
    CMatSphere sphere;
    CMatVector3 lookDirection;
    float fieldOfView = 0.0f;  // radians
    float coneFactor = 0.0f;
    int32_t colourKind = 0;
    CDspSimpleVertices* vertices = nullptr;
    float* vertexData = nullptr;
    CDspStdIndices* indices = nullptr;
    uint16_t* indexData = nullptr;
    CSightConeHold cone;
    // The clear it was requested after; a result of an older one is stale.
    uint32_t generation = 0;
};

// Unlocks and deletes the request's buffers, then the request.
void ReleaseSightConeRequest(SSightConeRequest* request);

// How the worker waits between requests; tests hand in a clock of their own.
class ISightConesWait {
public:
    // True when the stop event was signalled, false on time-out or failure.
    virtual bool WaitForStop(CBaseEvent& stop, uint32_t milliseconds) = 0;
    // On the worker, with the request taken and not yet built.
    virtual void BeforeCompute() {}

protected:
    ~ISightConesWait() = default;
};

// The cones cast their rays into the physics scene, which the main thread
// changes while it updates and loads levels. A game that owns the cones
// holds the gate's section but while it draws; the worker builds a cone only
// holding it, so closing the gate waits for the build in progress.
class CSightConeGate {
public:
    // Main thread.
    void Open();
    void Close();
    // Lets a worker waiting at the closed gate through for good.
    void Stop();
    // Worker: false once stopped.
    bool Enter();
    void Leave() { section.Leave(); }

private:
    CBaseCriticalSection section;
    bool closed = false;
    std::atomic<bool> stopped{false};
};

class CSightConesWorker : public CBaseThread {
public:
    // At most one cone is built per wait.
    static constexpr uint32_t kWaitMilliseconds = 50;
    // Closer vertices are pushed out to the collar, then all are lowered.
    static constexpr float kNearDistance = 17.5f;
    static constexpr float kCollarDistance = 17.0f;
    static constexpr float kLowering = 2.0f;

    // Starts the thread at once. Without a wait the stop event is waited on
    // with the time-out.
    explicit CSightConesWorker(ISightConesWait* wait = nullptr, CSightConeGate* gate = nullptr);
    // Stops and joins the thread, then releases every request left in either
    // list, the one built while the lists were cleared included.
    ~CSightConesWorker() override;

    void SubmitRequest(SSightConeRequest* request);
    // The finished requests, in the order they were finished.
    void TakeResults(std::vector<SSightConeRequest*>& out);
    size_t CountPending();
    size_t CountFinished();
    // Releases every pending and finished request.
    void ReleaseRequests();
    void SignalStop() { stopEvent.Set(); }
    // Meshes built so far and the seconds spent building them; read once
    // the thread has ended.
    uint32_t GetMeshesBuilt() const { return meshesBuilt; }
    double GetBuildSeconds() const { return buildSeconds; }

    void Run() override;

    // Writes the cone's mesh into the request's locked data.
    static void Compute(SSightConeRequest& request);
    // Three floats a vertex.
    static void AdjustVertices(float* positions, uint32_t count, const CMatVector3& eye,
                               const CMatVector3& lookDirection);

private:
    static void ReleaseList(std::vector<SSightConeRequest*>& list);

    std::vector<SSightConeRequest*> pending;
    std::vector<SSightConeRequest*> finished;
    CBaseCriticalSection listLock;
    CBaseEvent stopEvent{false, false, "SightCones stop"};
    ISightConesWait* wait;
    CSightConeGate* gate;
    // Written by the worker thread only.
    uint32_t meshesBuilt = 0;
    double buildSeconds = 0.0;
};

class CSightCones final : public CWorldViewItem {
public:
    static constexpr int32_t kColourSlots = 4;
    static constexpr float kFadeSeconds = 1.0f;
    static constexpr float kAlphaScale = 0.65f * 0.25f;
    static constexpr float kDepthBias = 1e-5f;
    static constexpr float kSlopeScaleDepthBias = 0.2f;
    static constexpr uint32_t kRenderMode = 8;
    static constexpr uint8_t kSegments = 140;
    static constexpr uint8_t kRings = 120;

    struct SRecord {
        std::unique_ptr<CDspStaticMesh> mesh;
        uint8_t cameraInside = 0;
        CMatSphere sphere;
        CSightConeHold cone;
        Logic::Kv::CPlayer* player = nullptr;
        int32_t colourKind = 0;
        int32_t characterId = -1;
    };
    struct SBatch {
        std::vector<SRecord> records;
        float fadeTime = kFadeSeconds;
    };

    // The mouse control is not kept. Without a wait the worker waits on its
    // stop event.
    CSightCones(CPlayerControlMouse* mouseControl, Logic::Kv::CSystem* rules, ISightConesWait* wait = nullptr);
    ~CSightCones();

    // Red, green and blue bytes doubled, clamped and scaled to [0, 1]; the
    // alpha byte is not used.
    void SetColour(uint32_t colour, int32_t slot);
    // Each character once between clears, when its sight sphere touches the
    // frustum.
    void RequestCones(const std::vector<Logic::Kv::CPlayer*>& players, const CMatFrustum& frustum);
    bool IsConeShownFor(int32_t characterId) const;
    // Once a frame with the real time step.
    void CollectResults(float dt);
    void ClearAll();
    void Render(CDspView& view, CDspContext& context) override;

    static int32_t ColourKindOfFaction(int32_t faction);
    // Whether a queued command of the kind hides a mercenary's cone.
    static bool IsConeHidingCommand(int32_t kind);

    const std::array<float, 3>& GetColour(int32_t slot) const { return colours[size_t(slot)]; }
    // The colour a kind is drawn in.
    std::array<float, 3> GetKindColour(int32_t kind) const;
    const std::vector<SBatch>& GetBatches() const { return batches; }
    bool IsRequested(Logic::Kv::CPlayer* player) const { return requested.count(player) != 0; }
    const std::vector<std::unique_ptr<CSightConesWorker>>& GetWorkers() const { return workers; }
    // From now on cones are built only between BeginDrawing and EndDrawing.
    void BuildOnlyWhileDrawing();
    void BeginDrawing();
    void EndDrawing();
    CScnShadowVolumeRenderer& GetRenderer() { return *renderer; }
    uint32_t GetGeneration() const { return generation; }

private:
    SSightConeRequest* MakeRequest(Logic::Kv::CPlayer& player, const Logic::Kv::SSightParameters& sight) const;

    Logic::Kv::CSystem* rules;
    std::vector<SBatch> batches;
    std::set<Logic::Kv::CPlayer*> requested;
    // Before the workers: they wait at it until they are joined.
    CSightConeGate gate;
    bool buildOnlyWhileDrawing = false;
    std::vector<std::unique_ptr<CSightConesWorker>> workers;
    std::unique_ptr<CScnShadowVolumeRenderer> renderer;
    std::array<std::array<float, 3>, kColourSlots> colours;
    uint32_t generation = 0;
};

}  // namespace Game::Kv
