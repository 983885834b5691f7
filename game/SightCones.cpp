/*
 * Shows what characters can see as coloured volumes whose meshes are built on a worker thread.
 * RequestCones makes a request for a player in view, its buffers already locked, and queues it;
 * the worker casts the cone, fills the buffers and moves the request to its finished list.
 * CollectResults turns finished requests into batches that fade in, and Render draws each batch by
 * colour kind. ClearAll empties everything and moves the generation on, so that a cone still being
 * built is thrown away when it lands. The gate can confine building to the time between
 * BeginDrawing and EndDrawing.
 */
#include "game/SightCones.h"

#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "base/BaseLog.h"
#include "game/SightConeDesc.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/world/WorldCharacter.h"
#include "materials/DspStaticMesh.h"
#include "math/MatColor.h"
#include "math/MatFrustum.h"
#include "scene/ScnShadowJob.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "platform/win32/Win32Time.h"
#include "visual/VisSightCone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Game::Kv {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// A character with no action reports this type.
constexpr int32_t kNoActionType = 30;
constexpr int32_t kGuardActionType = 23;
constexpr int32_t kWorkerPriorityBelowNormal = 3;
// MakeRequest gives these offsets to surface groups 0 and 9. Being negative, they move a ray's end
// against the surface's normal instead of along it.
constexpr float kFirstShapeOption = -0.75f;
constexpr float kTenthShapeOption = -1.5f;
constexpr float kGrey = 0.5f;
constexpr int32_t kGreyKind = 1;

// Marked kinds: the moves, works, attacks and throws that take the
// mercenary away from watching.
constexpr bool kHidingKinds[Logic::Kv::CPlayerCommand::KIND_COUNT] = {
    false, false, false, false, false, false, false,                    // 0 to 6
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  // 7 to 16
    true,  true,  true,  true,                                          // 17 to 20
    false, true,  true,  true,  false, true,  true,  false, true,        // 21 to 29
    false, false,                                                       // 30, 31
};

bool IsSphereOutside(const CMatFrustum& frustum, const CMatSphere& sphere)
{
    return frustum.ClassifySphere(sphere) == MatOutside;
}

}  // namespace

// Frees a request at whatever stage it was dropped: buffers still locked since MakeRequest are
// unlocked before deletion, and buffers already handed to a mesh are null here and left alone.
void ReleaseSightConeRequest(SSightConeRequest* request)
{
    if (request == nullptr)
        return;
    if (request->vertices != nullptr) {
        if (request->vertices->IsLocked())
            request->vertices->Unlock();
        delete request->vertices;
    }
    if (request->indices != nullptr) {
        if (request->indices->IsLocked())
            request->indices->Unlock();
        delete request->indices;
    }
    delete request;
}

// ---- the gate ----

void CSightConeGate::Open()
{
    // The flag keeps repeated calls from unbalancing the section. The thread that entered it must
    // leave it, so Open, Close and Stop belong on one thread.
    if (closed) {
        closed = false;
        section.Leave();
    }
}

// A closed gate is the section held by the closing thread. If a worker is inside, Close waits for
// it to leave, which can take the rest of one cone's build.
void CSightConeGate::Close()
{
    if (!closed) {
        section.Enter();
        closed = true;
    }
}

void CSightConeGate::Stop()
{
    // Raised before the section is left, so that a worker blocked in Enter finds it set as soon as
    // it gets in.
    stopped = true;
    Open();
}

// On true the section stays held and the caller must call Leave after its work. On false it has
// already been left, and Leave must not be called.
bool CSightConeGate::Enter()
{
    section.Enter();
    if (stopped) {
        section.Leave();
        return false;
    }
    return true;
}

// ---- the worker ----

CSightConesWorker::CSightConesWorker(ISightConesWait* wait, CSightConeGate* gate)
    : CBaseThread(false), wait(wait), gate(gate)
{
    // Started in the body, when the lists, the lock and the event exist, because Run uses them
    // from the new thread at once.
    Start(kWorkerPriorityBelowNormal, -1, "SightCones Worker");
}

// The join has to come before the lists are released: a worker still running could push its
// request onto the finished list afterwards. It also lets the counters be read without a lock.
CSightConesWorker::~CSightConesWorker()
{
    stopEvent.Set();
    Join();
    ReleaseRequests();
    if (meshesBuilt > 0 && buildSeconds > 0.0) {
        BaseLog("SightCones Worker: " + std::to_string(meshesBuilt) + " meshes, " +
                std::to_string(int64_t(double(meshesBuilt) / buildSeconds)) + " per second of building");
    }
}

void CSightConesWorker::SubmitRequest(SSightConeRequest* request)
{
    CBaseLockGuard guard(listLock);
    pending.push_back(request);
}

void CSightConesWorker::TakeResults(std::vector<SSightConeRequest*>& out)
{
    CBaseLockGuard guard(listLock);
    out.insert(out.end(), finished.begin(), finished.end());
    finished.clear();
}

size_t CSightConesWorker::CountPending()
{
    CBaseLockGuard guard(listLock);
    return pending.size();
}

size_t CSightConesWorker::CountFinished()
{
    CBaseLockGuard guard(listLock);
    return finished.size();
}

void CSightConesWorker::ReleaseList(std::vector<SSightConeRequest*>& list)
{
    for (SSightConeRequest* request : list)
        ReleaseSightConeRequest(request);
    list.clear();
}

// Covers only the two lists. A request that Run has taken off the pending list is in neither while
// it is built, so it outlives this call.
void CSightConesWorker::ReleaseRequests()
{
    CBaseLockGuard guard(listLock);
    ReleaseList(pending);
    ReleaseList(finished);
}

void CSightConesWorker::Run()
{
    for (;;) {
        // This wait is also the pause between builds: each turn takes one request at most, and a
        // stop signal ends the thread before another is taken.
        const bool stopped =
            wait != nullptr ? wait->WaitForStop(stopEvent, kWaitMilliseconds) : stopEvent.Wait(kWaitMilliseconds);
        if (stopped)
            return;
        SSightConeRequest* request = nullptr;
        {
            CBaseLockGuard guard(listLock);
            if (!pending.empty()) {
                // Newest first: the latest look is the one the player waits for.
                request = pending.back();
                pending.pop_back();
            }
        }
        if (request == nullptr)
            continue;
        if (wait != nullptr)
            wait->BeforeCompute();
        LARGE_INTEGER frequency, before, after;
        QueryPerformanceFrequency(&frequency);
        if (gate != nullptr && !gate->Enter()) {
            // Stopping: the destructor releases it with the rest.
            CBaseLockGuard guard(listLock);
            finished.push_back(request);
            return;
        }
        // Read after the gate is entered, so time spent waiting there does not count as building.
        QueryPerformanceCounter(&before);
        Compute(*request);
        QueryPerformanceCounter(&after);
        if (gate != nullptr)
            gate->Leave();
        ++meshesBuilt;
        if (frequency.QuadPart > 0)
            buildSeconds += double(after.QuadPart - before.QuadPart) / double(frequency.QuadPart);
        CBaseLockGuard guard(listLock);
        finished.push_back(request);
    }
}

void CSightConesWorker::Compute(SSightConeRequest& request)
{
    Visual::CSightCone* cone = request.cone.Get();
    if (cone == nullptr || request.vertexData == nullptr || request.indexData == nullptr)
        return;
    std::vector<CMatVector3> vertices;
    std::vector<uint16_t> indices;
    cone->BuildMesh(vertices, indices);
    // The buffers were sized from the cone's own counts, so a longer mesh is cut to fit and not
    // written past their end.
    const uint32_t vertexCount = std::min<uint32_t>(uint32_t(vertices.size()), cone->GetVertexCount());
    const uint32_t indexCount = std::min<uint32_t>(uint32_t(indices.size()), cone->GetIndexCount());
    float* out = request.vertexData;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        out[i * 3 + 0] = vertices[i].x;
        out[i * 3 + 1] = vertices[i].y;
        out[i * 3 + 2] = vertices[i].z;
    }
    AdjustVertices(out, vertexCount, request.sphere.center, request.lookDirection);
    // The cone's triangles wind clockwise seen from inside; the stencil
    // volumes count a face the camera sees clockwise as where a volume is
    // entered, so each triangle is turned to face out. Drawn as built, a
    // cone seen from outside counts the wrong way and never shows.
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        request.indexData[i] = indices[i];
        request.indexData[i + 1] = indices[i + 2];
        request.indexData[i + 2] = indices[i + 1];
    }
}

void CSightConesWorker::AdjustVertices(float* positions, uint32_t count, const CMatVector3& eye,
                                       const CMatVector3& lookDirection)
{
    for (uint32_t i = 0; i < count; ++i) {
        float* p = positions + i * 3;
        CMatVector3 v(p[0] - eye.x, p[1] - eye.y, p[2] - eye.z);
        const float squared = v.Dot(v);
        float distance = 0.0f;
        bool move = true;
        // A vertex at the eye has no direction to be pushed along, and the division below would be
        // by about zero, so the look direction and a distance of 1 take their place.
        if (squared < 1e-8f) {
            v = lookDirection;
            distance = 1.0f;
        } else if (squared >= kNearDistance * kNearDistance) {
            move = false;
        } else {
            distance = std::sqrt(squared);
        }
        if (move) {
            // Nothing of the cone is drawn inside the collar around the eye.
            const float push = (kCollarDistance - distance) / distance;
            p[0] += v.x * push;
            p[1] += v.y * push;
            p[2] += v.z * push;
        }
        p[1] -= kLowering;
    }
}

// ---- the cones ----

CSightCones::CSightCones(CPlayerControlMouse* /*mouseControl*/, Logic::Kv::CSystem* rules, ISightConesWait* wait)
    : rules(rules), renderer(std::make_unique<CScnShadowVolumeRenderer>())
{
    // One worker whatever the processor count: the main thread keeps a core.
    const int32_t count = std::clamp(BaseGetProcessorCount() - 1, 1, 1);
    for (int32_t i = 0; i < count; ++i)
        workers.push_back(std::make_unique<CSightConesWorker>(wait, &gate));
    for (auto& colour : colours)
        colour = {1.0f, 0.0f, 1.0f};
}

// The order matters. The signals go first, so that a worker returning to its wait ends there. The
// gate is stopped next because this thread may be holding it, and a worker blocked on it could
// never be joined. The workers go last, while the gate they point to still exists.
CSightCones::~CSightCones()
{
    for (auto& worker : workers)
        worker->SignalStop();
    gate.Stop();
    ClearAll();
    // Each worker joins its thread and releases the request it was building.
    workers.clear();
    renderer.reset();
}

void CSightCones::SetColour(uint32_t colour, int32_t slot)
{
    if (slot < 0 || slot >= kColourSlots)
        return;
    // Red is read from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; a doubled value of
    // 0x00FF8000 becomes about (1, 0.5, 0). The top byte is ignored.
    const uint32_t doubled = ScaleColourBytes(colour, 2.0f);
    colours[size_t(slot)] = {float((doubled >> 16) & 0xFF) / 255.0f, float((doubled >> 8) & 0xFF) / 255.0f,
                             float(doubled & 0xFF) / 255.0f};
}

// Only kind 0 is put through IsConeShownFor when drawing; kinds 1 and 2 show whenever they are in
// view. Faction 5 gets the fixed grey.
int32_t CSightCones::ColourKindOfFaction(int32_t faction)
{
    if (faction == 0 || faction == 1)
        return 0;
    return faction == 5 ? 1 : 2;
}

bool CSightCones::IsConeHidingCommand(int32_t kind)
{
    return kind >= 0 && kind < Logic::Kv::CPlayerCommand::KIND_COUNT && kHidingKinds[kind];
}

std::array<float, 3> CSightCones::GetKindColour(int32_t kind) const
{
    if (kind == kGreyKind)
        return {kGrey, kGrey, kGrey};
    return colours[kind == 0 ? 0 : 2];
}

SSightConeRequest* CSightCones::MakeRequest(Logic::Kv::CPlayer& player, const Logic::Kv::SSightParameters& sight) const
{
    auto* request = new SSightConeRequest;
    request->player = &player;
    request->characterId = player.GetId();
    request->sphere = CMatSphere(sight.eye, sight.range);
    request->lookDirection = sight.lookDirection;
    request->fieldOfView = sight.fieldOfView * kDegreesToRadians;
    request->coneFactor = sight.verticalFactor;
    request->colourKind = ColourKindOfFaction(player.GetFaction());
    request->generation = generation;

    const CMatVector3& look = sight.lookDirection;
    // World up with its part along the look removed: a look of (0, 0, 1) gives (1, 0, 0) from the
    // inner cross and (0, 1, 0) from the outer. A look straight up or down gives zero.
    const CMatVector3 up = look.Cross(CMatVector3(0.0f, 1.0f, 0.0f).Cross(look));
    float options[SSightConeDesc::kMaterialOffsetCount] = {};
    options[0] = kFirstShapeOption;
    options[9] = kTenthShapeOption;
    const SSightConeDesc desc =
        MakeSightConeDesc(sight.eye, look, up, request->fieldOfView, request->coneFactor, sight.range, options);
    auto* cone = new Visual::CSightCone(desc, kSegments, kRings);
    request->cone = CSightConeHold(cone);

    request->vertices = new CDspSimpleVertices(cone->GetVertexCount());
    request->indices = new CDspStdIndices(cone->GetIndexCount());
    // Locked here and unlocked in CollectResults or on release, so the worker only writes to
    // memory and never locks a buffer itself.
    request->vertexData = static_cast<float*>(request->vertices->Lock());
    request->indexData = static_cast<uint16_t*>(request->indices->Lock());
    return request;
}

// A player gets one cone until ClearAll empties the requested set, even if it moves or turns in
// the meantime.
void CSightCones::RequestCones(const std::vector<Logic::Kv::CPlayer*>& players, const CMatFrustum& frustum)
{
    for (Logic::Kv::CPlayer* player : players) {
        if (player == nullptr || requested.count(player) != 0)
            continue;
        Logic::Kv::SSightParameters sight;
        player->GetSightParameters(sight, true);
        // Tested before the player is marked as requested, so one out of view now is tried again
        // on a later call.
        if (IsSphereOutside(frustum, CMatSphere(sight.eye, sight.range)))
            continue;
        requested.insert(player);
        CSightConesWorker* least = nullptr;
        size_t leastCount = 0;
        for (auto& worker : workers) {
            const size_t count = worker->CountPending();
            if (least == nullptr || count < leastCount) {
                least = worker.get();
                leastCount = count;
            }
        }
        least->SubmitRequest(MakeRequest(*player, sight));
    }
}

// Decided from the live state at each drawing, so a cone already built can appear and vanish
// without a rebuild. A missing level, or a character not found, dying or dead, shows nothing.
bool CSightCones::IsConeShownFor(int32_t characterId) const
{
    Logic::Kv::CSystemLevelInstance* instance = rules != nullptr ? rules->GetLevelInstance() : nullptr;
    if (instance == nullptr)
        return false;
    const Logic::Kv::CPlayer* player = instance->GetCombat().FindPlayer(characterId);
    if (player == nullptr)
        return false;
    const Logic::Kv::CWorldCharacter& character = player->GetCharacter();
    if (character.HasFlag(Logic::Kv::CWorldCharacter::FLAG_DYING) ||
        character.HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD))
        return false;
    // Render asks only about kind 0, so of the other factions this serves faction 1, which shows
    // its cone at alert level 1 alone.
    if (player->GetFaction() != 0)
        return player->GetAlertLevel() == 1;
    // A mercenary shows where it watches: told to guard, standing or
    // guarding, with nothing queued that moves it or keeps it busy.
    if (!player->GetGuardWhenIdle())
        return false;
    const int32_t actionType = player->GetAction() != nullptr ? player->GetAction()->GetType() : kNoActionType;
    if (actionType != kNoActionType && actionType != kGuardActionType)
        return false;
    if (const Logic::Kv::CPlayerControlLocal* control = rules->GetControls().FindControlByCharacterId(characterId)) {
        for (const Logic::Kv::CPlayerCommand& command : control->GetQueue())
            if (IsConeHidingCommand(command.kind))
                return false;
    }
    return true;
}

void CSightCones::CollectResults(float dt)
{
    for (auto& worker : workers) {
        // A batch holds every request submitted before it.
        if (worker->CountPending() != 0)
            continue;
        std::vector<SSightConeRequest*> results;
        worker->TakeResults(results);
        SBatch batch;
        for (SSightConeRequest* request : results) {
            if (request->generation != generation) {
                // Built for a look that a clear has since thrown away.
                ReleaseSightConeRequest(request);
                continue;
            }
            request->vertices->Unlock();
            request->indices->Unlock();
            SRecord record;
            record.mesh = std::make_unique<CDspStaticMesh>(int32_t(request->indices->Count()), CMatBox(),
                                                           request->indices, request->vertices, -1, true);
            // The mesh has the buffers now. With these pointers cleared, the release below frees
            // only the request and its hold on the cone.
            request->vertices = nullptr;
            request->indices = nullptr;
            record.sphere = request->sphere;
            record.cone = request->cone;
            record.player = request->player;
            record.colourKind = request->colourKind;
            record.characterId = request->characterId;
            batch.records.push_back(std::move(record));
            ReleaseSightConeRequest(request);
        }
        if (!batch.records.empty())
            batches.push_back(std::move(batch));
    }
    for (SBatch& batch : batches)
        batch.fadeTime -= dt;
    // Batches whose time has run out draw at the same alpha, so they are joined into the front
    // one, which saves a round of volume drawing for each. New batches go to the back and all lose
    // time at the same rate, so the front is the one to test.
    if (!batches.empty() && batches.front().fadeTime <= 0.0f) {
        SBatch& first = batches.front();
        for (size_t i = 1; i < batches.size();) {
            if (batches[i].fadeTime <= 0.0f) {
                for (SRecord& record : batches[i].records)
                    first.records.push_back(std::move(record));
                batches.erase(batches.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
    }
}

// Closes the gate at once. From then on a worker can build only after BeginDrawing and until
// EndDrawing, so requests wait for as long as nothing is drawn.
void CSightCones::BuildOnlyWhileDrawing()
{
    buildOnlyWhileDrawing = true;
    gate.Close();
}

void CSightCones::BeginDrawing()
{
    if (buildOnlyWhileDrawing)
        gate.Open();
}

void CSightCones::EndDrawing()
{
    if (buildOnlyWhileDrawing)
        gate.Close();
}

void CSightCones::ClearAll()
{
    for (auto& worker : workers)
        worker->ReleaseRequests();
    batches.clear();
    requested.clear();
    // A request the worker is building now lands later; its generation marks
    // it stale.
    ++generation;
}

void CSightCones::Render(CDspView& view, CDspContext& /*context*/)
{
    if (view.renderMode != kRenderMode)
        return;
    const CMatMatrix43& camera = view.camera.camera;
    const CMatVector3 ahead = CMatVector3(camera.row2.x, camera.row2.y, camera.row2.z).GetNormalized();
    // The probe lies just past the near plane: with nearZ at 0.5 it is 0.6 ahead of the camera. It
    // finds a cone that the near plane has entered while the camera's own position is still
    // outside.
    const float reach = view.nearZ + 0.1f;
    const CMatVector3 probe(camera.row3.x + ahead.x * reach, camera.row3.y + ahead.y * reach,
                            camera.row3.z + ahead.z * reach);
    for (SBatch& batch : batches) {
        std::array<std::vector<SScnShadowVolumeItem>, 3> groups;
        for (SRecord& record : batch.records) {
            if (IsSphereOutside(view.frustum, record.sphere))
                continue;
            record.cameraInside = record.cone.Get() != nullptr && record.cone.Get()->Contains(probe, 0.0f) ? 1 : 0;
            if (record.colourKind < 0 || record.colourKind > 2)
                continue;
            if (record.colourKind > 0 || IsConeShownFor(record.characterId)) {
                SScnShadowVolumeItem item;
                item.mesh = record.mesh.get();
                item.clipNear = record.cameraInside;
                groups[size_t(record.colourKind)].push_back(item);
            }
        }
        renderer->SetDepthBias(kDepthBias);
        renderer->SetSlopeScaleDepthBias(kSlopeScaleDepthBias);
        // Rises as the fade time runs out: 0.75 left gives a quarter of the scale and 0 gives all
        // of it. The cap holds it there once the time falls below 0.
        const float alpha = std::min(1.0f - batch.fadeTime, 1.0f) * kAlphaScale;
        for (int32_t kind = 0; kind < 3; ++kind) {
            const std::array<float, 3> colour = GetKindColour(kind);
            renderer->SetShadowColor(colour[0], colour[1], colour[2], alpha);
            if (!groups[size_t(kind)].empty())
                renderer->RenderVolumes(view, groups[size_t(kind)]);
        }
        renderer->SetDepthBias(0.0f);
        renderer->SetSlopeScaleDepthBias(0.0f);
    }
}

}  // namespace Game::Kv
