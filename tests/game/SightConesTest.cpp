// The sight cones: their colours, the vertex collar, the worker's pacing on
// a clock of the test's own, batches fading in and merging, clears racing
// the worker, and the rules' characters of the yard choosing whose cone
// shows.
#include "game/SightCones.h"

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspView.h"
#include "display/DspVertices.h"
#include "display/dx9/DspMainDX9.h"
#include "game/KvSystem.h"
#include "game/SightConeDesc.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatFrustum.h"
#include "materials/DspStaticMesh.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "tests/game/FrustumTestSupport.h"
#include "tests/game/SystemTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "visual/VisSightCone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Game::Kv::CSightCones;
using Game::Kv::CSightConesWorker;
using Game::Kv::SSightConeRequest;

// The worker's clock: time moves only when the test says so, and the test
// can hold the worker between taking a request and building it.
class TestPacing : public Game::Kv::ISightConesWait {
public:
    // The deadline is taken from the test's clock on entry, so only Advance can end the wait with
    // false. The stop event ends it with true at any moment, whatever the clock says; without
    // that, destroying the cones would hang on a clock nobody moves any more.
    bool WaitForStop(CBaseEvent& stop, uint32_t milliseconds) override
    {
        uint64_t deadline = 0;
        {
            std::lock_guard<std::mutex> guard(mutex);
            deadline = now + milliseconds;
            // Counted under the same lock that fixed the deadline. A test that has seen this count
            // through AwaitWaits can call Advance and be sure that the time counts towards this
            // wait; an Advance made earlier would only push the deadline back.
            ++waits;
            changed.notify_all();
        }
        for (;;) {
            // Polled briefly in real time and with the mutex free, so that Advance and Hold can
            // get in between two looks at the clock.
            if (stop.Wait(1))
                return true;
            std::lock_guard<std::mutex> guard(mutex);
            if (now >= deadline)
                return false;
        }
    }
    // Announces that a request has been taken, then blocks while the test holds the worker. The
    // count goes up before the block, so AwaitComputing returns while the worker is still standing
    // here.
    void BeforeCompute() override
    {
        std::unique_lock<std::mutex> guard(mutex);
        ++computing;
        changed.notify_all();
        changed.wait(guard, [this] { return !holding; });
    }

    // Wakes nobody: WaitForStop looks at the clock again by itself after each short wait on the
    // stop event.
    void Advance(uint64_t milliseconds)
    {
        std::lock_guard<std::mutex> guard(mutex);
        now += milliseconds;
    }
    // Call Hold(true) before the Advance that lets the worker take a request, otherwise the worker
    // may have run past BeforeCompute already. Hold(false) wakes it.
    void Hold(bool value)
    {
        std::lock_guard<std::mutex> guard(mutex);
        holding = value;
        changed.notify_all();
    }
    // Bounded in real time, so a worker that never gets there fails the
    // test instead of hanging it.
    bool AwaitWaits(int32_t count)
    {
        // The count runs over the whole life of the fixture and is never reset. The first wait
        // begins before any request is built, so reaching wait 2 means that the first round, with
        // its build, is over. A count already reached returns at once.
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return waits >= count; });
    }
    bool AwaitComputing(int32_t count)
    {
        // Unlike a new wait, this count says only that a request was taken up, not that it was
        // built.
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return computing >= count; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t now = 0;
    int32_t waits = 0;
    int32_t computing = 0;
    bool holding = false;
};

// A short sight that casts no rays: every ray ends at the range.
Visual::SSightParameters SmallSight(const CMatVector3& apex)
{
    // The cone opens along +x from the apex and ends 30 units ahead. The camera test relies on
    // this: with the apex at 0, x = 5 lies inside and x = -8 behind it.
    Visual::SSightParameters sight;
    sight.apex = apex;
    sight.forward = CMatVector3(1.0f, 0.0f, 0.0f);
    sight.side = CMatVector3(0.0f, 1.0f, 0.0f);
    sight.halfAngle = 0.5f;
    sight.range = 30.0f;
    sight.verticalScale = 0.75f;
    return sight;
}

// A request as the main thread makes one: buffers of the cone's counts,
// locked, for the current clear.
SSightConeRequest* HandMadeRequest(const CSightCones& cones, int32_t id, Visual::CSightCone* cone)
{
    // Ownership goes over with SubmitRequest. The tests never delete a request themselves; they
    // see that it has gone by the cone's reference count falling back to their own single
    // reference.
    auto* request = new SSightConeRequest;
    request->characterId = id;
    request->sphere = CMatSphere(cone->GetParameters().apex, cone->GetParameters().range);
    request->lookDirection = cone->GetParameters().forward;
    request->colourKind = 2;
    // The hold counts as one reference, so a cone from NewCone stands at 2 while its request is
    // alive.
    request->cone = Game::Kv::CSightConeHold(cone);
    request->vertices = new CDspSimpleVertices(cone->GetVertexCount());
    request->indices = new CDspStdIndices(cone->GetIndexCount());
    // Locked here, on the test's thread, because the worker writes through these raw pointers. The
    // buffers have to be unlocked again by the time a record holds them, which the batch test
    // checks.
    request->vertexData = static_cast<float*>(request->vertices->Lock());
    request->indexData = static_cast<uint16_t*>(request->indices->Lock());
    // The stamp is taken when the request is made. If ClearAll comes afterwards, the stamp is out
    // of date and the result must not turn up in a batch.
    request->generation = cones.GetGeneration();
    return request;
}

// ---- tables without a device ----

TEST(SightConeColours, RedGreenBlueDoubledClampedAndAlphaIgnored)
{
    // Colours are plain table values, so neither a device nor the rules are needed here.
    CSightCones cones(nullptr, nullptr);
    struct Case {
        uint32_t colour;
        float red, green, blue;
    };
    // Each channel is doubled and then limited to 1. In 0x00804020 red is 128, and 256 / 255 is
    // cut to 1; green is 64, giving 128 / 255 = 0.50196; blue is 32, giving 64 / 255 = 0.25098.
    // The last case sets the alpha byte alone and must come out black.
    const Case cases[] = {
        {0x00804020u, 1.0f, 0.50196f, 0.25098f},
        {0xFF102030u, 32.0f / 255.0f, 64.0f / 255.0f, 96.0f / 255.0f},
        {0x00FF7F00u, 1.0f, 254.0f / 255.0f, 0.0f},
        {0x7F000000u, 0.0f, 0.0f, 0.0f},
    };
    int32_t slot = 0;
    for (const Case& c : cases) {
        cones.SetColour(c.colour, slot);
        const auto& got = cones.GetColour(slot);
        EXPECT_NEAR(got[0], c.red, 1e-5f) << std::hex << c.colour;
        EXPECT_NEAR(got[1], c.green, 1e-5f) << std::hex << c.colour;
        EXPECT_NEAR(got[2], c.blue, 1e-5f) << std::hex << c.colour;
        // Wraps round, so that a longer table of cases would still write to valid slots.
        slot = (slot + 1) % CSightCones::kColourSlots;
    }
    // White adds up to 3, which none of the cases above reaches, so a sum of 3 in a slot can only
    // come from one of these two writes outside the range.
    cones.SetColour(0x00FFFFFFu, 4);
    cones.SetColour(0x00FFFFFFu, -1);
    for (int32_t i = 0; i < CSightCones::kColourSlots; ++i)
        EXPECT_NE(cones.GetColour(i)[0] + cones.GetColour(i)[1] + cones.GetColour(i)[2], 3.0f) << "slot out of range";
}

// Factions 0 and 1 share kind 0, faction 5 is kind 1, and factions 2, 3 and 6 share kind 2. Kinds
// 0 and 2 take the colour of the slot with their number, while kind 1 has a fixed grey.
TEST(SightConeColours, KindsBySideAndTheirColours)
{
    CSightCones cones(nullptr, nullptr);
    EXPECT_EQ(cones.GetColour(3), (std::array<float, 3>{1.0f, 0.0f, 1.0f})) << "magenta until set";
    // A different channel for each slot, so a mixed-up slot shows at once. 0x80 doubled is cut to
    // exactly 1, which allows the exact comparison below.
    cones.SetColour(0x00000080u, 0);
    cones.SetColour(0x00008000u, 1);
    cones.SetColour(0x00800000u, 2);
    const struct {
        int32_t faction, kind;
        std::array<float, 3> colour;
    } cases[] = {
        {0, 0, {0.0f, 0.0f, 1.0f}}, {1, 0, {0.0f, 0.0f, 1.0f}}, {5, 1, {0.5f, 0.5f, 0.5f}},
        {2, 2, {1.0f, 0.0f, 0.0f}}, {3, 2, {1.0f, 0.0f, 0.0f}}, {6, 2, {1.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSightCones::ColourKindOfFaction(c.faction), c.kind) << c.faction;
        EXPECT_EQ(cones.GetKindColour(c.kind), c.colour) << c.faction << ": slot 1 is never drawn";
    }
}

TEST(SightConeCommands, TheKindsThatHideAMercenarysCone)
{
    // The gaps count as much as the entries: 21, 25 and 28 lie within the range but leave the cone
    // showing. The yard test further down queues a command of kind 21 for that reason.
    const std::set<int32_t> hiding = {7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                      18, 19, 20, 22, 23, 24, 26, 27, 29};
    // Starts below zero and ends on KIND_COUNT itself, so that values outside the enumeration are
    // asked for too.
    for (int32_t kind = -1; kind <= Logic::Kv::CPlayerCommand::KIND_COUNT; ++kind)
        EXPECT_EQ(CSightCones::IsConeHidingCommand(kind), hiding.count(kind) != 0) << kind;
}

// Vertices nearer to the eye than the collar of 17 units are moved out to it along their own
// direction, and then every vertex drops by 2. For distance 10 the direction is (2, -1, 2) / 3, so
// y becomes 5 - 17 / 3 - 2, about -2.67, and x becomes 3 + 34 / 3, about 14.33.
TEST(SightConeVertices, NearVerticesGoOutToTheCollarAndAllAreLowered)
{
    const CMatVector3 eye(3.0f, 5.0f, -2.0f);
    const CMatVector3 look = CMatVector3(0.6f, 0.0f, 0.8f);
    // Along an oblique direction, so that a wrong axis shows.
    const CMatVector3 dir = CMatVector3(2.0f, -1.0f, 2.0f).GetNormalized();
    struct Case {
        float distance;
        float expectedDistance;  // from the eye before lowering
    };
    // The limit lies a little outside the collar: a vertex at 17.4 is still pulled back to 17,
    // while one at 17.5 keeps its place.
    const Case cases[] = {{10.0f, 17.0f}, {20.0f, 20.0f}, {17.4f, 17.0f}, {17.5f, 17.5f}, {0.5f, 17.0f}};
    for (const Case& c : cases) {
        float p[3] = {eye.x + dir.x * c.distance, eye.y + dir.y * c.distance, eye.z + dir.z * c.distance};
        CSightConesWorker::AdjustVertices(p, 1, eye, look);
        const CMatVector3 expected(eye.x + dir.x * c.expectedDistance, eye.y + dir.y * c.expectedDistance - 2.0f,
                                   eye.z + dir.z * c.expectedDistance);
        EXPECT_NEAR(p[0], expected.x, 1e-4f) << c.distance;
        EXPECT_NEAR(p[1], expected.y, 1e-4f) << c.distance;
        EXPECT_NEAR(p[2], expected.z, 1e-4f) << c.distance;
    }
    // A vertex on the eye goes along the look direction: 17 - 1 from it.
    float apex[3] = {eye.x, eye.y, eye.z};
    // There is no direction from the eye to itself, so the look direction has to stand in. The
    // result is (3 + 9.6, 5 - 2, -2 + 12.8) = (12.6, 3, 10.8), with no division by a zero length.
    CSightConesWorker::AdjustVertices(apex, 1, eye, look);
    EXPECT_NEAR(apex[0], eye.x + 16.0f * look.x, 1e-4f);
    EXPECT_NEAR(apex[1], eye.y - 2.0f, 1e-4f);
    EXPECT_NEAR(apex[2], eye.z + 16.0f * look.z, 1e-4f);
}

TEST(SightConeDesc, DirectionAndUpAreMadeUnitAndPerpendicular)
{
    // Only the entries 0 and 9 are set. The checks on 0, 1 and 9 below would notice offsets that
    // were shifted or only partly copied.
    float options[Game::Kv::SSightConeDesc::kMaterialOffsetCount] = {};
    options[0] = -0.75f;
    options[9] = -1.5f;
    const CMatVector3 origin(1.0f, 2.0f, 3.0f);
    struct Case {
        CMatVector3 direction, up, forward, side;
    };
    const float h = std::sqrt(0.5f);
    // The forward vector is the direction made unit; the side is the up vector without its part
    // along forward, made unit. In the third case up (0, 3, 0) loses (1.5, 1.5, 0), which leaves
    // (-1.5, 1.5, 0) and so (-h, h, 0). A zero direction gives two zero vectors, and an up vector
    // parallel to the direction gives a zero side, not a NaN.
    const Case cases[] = {
        {{0.0f, 0.0f, 4.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
        // An up vector leaning along the direction loses that part.
        {{2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{1.0f, 1.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, {h, h, 0.0f}, {-h, h, 0.0f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const auto desc = Game::Kv::MakeSightConeDesc(origin, c.direction, c.up, 0.4f, 0.75f, 60.0f, options);
        EXPECT_NEAR(desc.forward.x, c.forward.x, 1e-6f);
        EXPECT_NEAR(desc.forward.y, c.forward.y, 1e-6f);
        EXPECT_NEAR(desc.forward.z, c.forward.z, 1e-6f);
        EXPECT_NEAR(desc.side.x, c.side.x, 1e-6f);
        EXPECT_NEAR(desc.side.y, c.side.y, 1e-6f);
        EXPECT_NEAR(desc.side.z, c.side.z, 1e-6f);
        EXPECT_EQ(desc.apex.x, 1.0f);
        EXPECT_EQ(desc.apex.z, 3.0f);
        EXPECT_EQ(desc.halfAngle, 0.4f);
        EXPECT_EQ(desc.range, 60.0f);
        EXPECT_EQ(desc.verticalScale, 0.75f);
        // None of these three values is passed in: they are the same for every description made
        // here.
        EXPECT_EQ(desc.rayGroupMask, 881);
        EXPECT_EQ(desc.rayMaterialValue, 2);
        EXPECT_EQ(desc.rayMaterialMask, 2);
        EXPECT_EQ(desc.materialOffsets[0], -0.75f);
        EXPECT_EQ(desc.materialOffsets[9], -1.5f);
        EXPECT_EQ(desc.materialOffsets[1], 0.0f);
    }
}

// ---- the worker over a windowless device ----

class SightConesWorkerTest : public testing::Test {
protected:
    // The vertex and index buffers of the requests need a device, so the display has to stand
    // before a test makes its first request.
    void SetUp() override { ASSERT_TRUE(systemtest::StartWindowlessDisplay(display)); }
    void TearDown() override
    {
        systemtest::StopWindowlessDisplay(display);
        // Puts the default configuration back, so that the next test does not start with this
        // one's.
        platform::d3d9::SetConfig(platform::d3d9::Config{});
    }
    // A held cone of its own: the test's reference shows when everything
    // else has let go of it.
    Visual::CSightCone* NewCone(const CMatVector3& apex)
    {
        auto* cone = new Visual::CSightCone(SmallSight(apex), 8, 2);
        // A new cone starts without references, so this one makes the count 1. That is the value
        // the tests expect again once the request, the worker and the record have all let go.
        cone->AddReference();
        held.push_back(cone);
        return cone;
    }
    void ReleaseCones()
    {
        // Drops what should be the last reference, so the counts have to be checked before this is
        // called.
        for (Visual::CSightCone* cone : held)
            cone->Release();
        held.clear();
    }

    CDspMainDX9* display = nullptr;
    // Lives in the fixture and so outlasts the CSightCones that the tests keep as locals. Their
    // worker thread calls into it until it has stopped.
    TestPacing pacing;
    std::vector<Visual::CSightCone*> held;
};

TEST_F(SightConesWorkerTest, TwoRequestsOfOneFrameAreBuiltNewestFirstOneWaitApartAndComeAsOneBatch)
{
    {
        // The inner scope destroys the cones, and with them the batch and its records, before the
        // reference counts are checked at the end.
        CSightCones cones(nullptr, nullptr, &pacing);
        ASSERT_EQ(cones.GetWorkers().size(), 1u);
        CSightConesWorker& worker = *cones.GetWorkers()[0];
        // The worker has to stand in its first wait, with the deadline fixed at 50, before the
        // clock moves. Otherwise the 49 and the 1 below would not add up to the end of that wait.
        ASSERT_TRUE(pacing.AwaitWaits(1));
        worker.SubmitRequest(HandMadeRequest(cones, 1, NewCone(CMatVector3(0.0f, 0.0f, 0.0f))));
        worker.SubmitRequest(HandMadeRequest(cones, 2, NewCone(CMatVector3(50.0f, 0.0f, 0.0f))));

        pacing.Advance(49);
        // Real time for a worker that ignores the clock to show itself. On a slow machine the
        // pause can only miss such a mistake; it cannot make a correct worker fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(worker.CountPending(), 2u) << "nothing before the wait ends";
        pacing.Advance(1);
        ASSERT_TRUE(pacing.AwaitWaits(2));
        EXPECT_EQ(worker.CountPending(), 1u);
        EXPECT_EQ(worker.CountFinished(), 1u);
        // One request is finished by now, but the other still waits, so the finished one stays
        // with the worker until both can come in together as one batch.
        cones.CollectResults(0.0f);
        EXPECT_TRUE(cones.GetBatches().empty()) << "not collected while a request is pending";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(worker.CountPending(), 1u) << "the second waits for the next time-out";

        pacing.Advance(50);
        ASSERT_TRUE(pacing.AwaitWaits(3));
        cones.CollectResults(0.0f);
        ASSERT_EQ(cones.GetBatches().size(), 1u);
        const auto& records = cones.GetBatches()[0].records;
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].characterId, 2) << "newest first";
        EXPECT_EQ(records[1].characterId, 1);
        // A batch starts with a fade time of 1, and a call with no elapsed time takes nothing off.
        EXPECT_EQ(cones.GetBatches()[0].fadeTime, 1.0f);
        for (const auto& record : records) {
            ASSERT_NE(record.mesh, nullptr);
            EXPECT_FALSE(record.mesh->GetVertices(0)->IsLocked());
            EXPECT_FALSE(record.mesh->GetIndices()->IsLocked());
            EXPECT_EQ(record.mesh->primitiveCount, record.cone.Get()->GetIndexCount() / 3);
        }
        // The written mesh: the cone's own vertices, collared and lowered.
        std::vector<CMatVector3> vertices;
        std::vector<uint16_t> indices;
        // A second cone with the same parameters, built on this thread, gives the mesh before the
        // worker's changes. Its sight and both counts must match those in NewCone and in the
        // second request.
        Visual::CSightCone reference(SmallSight(CMatVector3(50.0f, 0.0f, 0.0f)), 8, 2);
        reference.BuildMesh(vertices, indices);
        std::vector<float> expected;
        for (const CMatVector3& v : vertices) {
            expected.insert(expected.end(), {v.x, v.y, v.z});
        }
        CSightConesWorker::AdjustVertices(expected.data(), uint32_t(vertices.size()), CMatVector3(50.0f, 0.0f, 0.0f),
                                          CMatVector3(1.0f, 0.0f, 0.0f));
        CDspVertices* written = records[0].mesh->GetVertices(0);
        const auto* data = static_cast<const float*>(written->Lock());
        ASSERT_NE(data, nullptr);
        // Exact equality holds because both sides run the same arithmetic on the same input.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(data[i], expected[i]) << i;
        written->Unlock();
        const auto* writtenIndices = static_cast<const uint16_t*>(records[0].mesh->GetIndices()->Lock());
        ASSERT_NE(writtenIndices, nullptr);
        // Each triangle turned to face out of the cone, as the stencil
        // volumes count it.
        for (size_t i = 0; i < indices.size(); i += 3) {
            ASSERT_EQ(writtenIndices[i], indices[i]) << i;
            ASSERT_EQ(writtenIndices[i + 1], indices[i + 2]) << i;
            ASSERT_EQ(writtenIndices[i + 2], indices[i + 1]) << i;
        }
        records[0].mesh->GetIndices()->Unlock();
    }
    for (Visual::CSightCone* cone : held)
        EXPECT_EQ(cone->GetReferenceCount(), 1) << "request and record let go";
    ReleaseCones();
}

TEST_F(SightConesWorkerTest, ABatchCollectedWhileTheFirstFadesStaysApartUntilBothHaveFaded)
{
    CSightCones cones(nullptr, nullptr, &pacing);
    CSightConesWorker& worker = *cones.GetWorkers()[0];
    ASSERT_TRUE(pacing.AwaitWaits(1));
    worker.SubmitRequest(HandMadeRequest(cones, 1, NewCone(CMatVector3(0.0f, 0.0f, 0.0f))));
    pacing.Advance(50);
    ASSERT_TRUE(pacing.AwaitWaits(2));
    // The call that collects a batch also takes its elapsed time off it: 1 - 0.5 leaves 0.5
    // straight away.
    cones.CollectResults(0.5f);
    ASSERT_EQ(cones.GetBatches().size(), 1u);
    EXPECT_FLOAT_EQ(cones.GetBatches()[0].fadeTime, 0.5f);

    worker.SubmitRequest(HandMadeRequest(cones, 2, NewCone(CMatVector3(9.0f, 0.0f, 0.0f))));
    pacing.Advance(50);
    ASSERT_TRUE(pacing.AwaitWaits(3));
    cones.CollectResults(0.6f);
    ASSERT_EQ(cones.GetBatches().size(), 2u) << "the first has faded, the second not";
    EXPECT_FLOAT_EQ(cones.GetBatches()[0].fadeTime, -0.1f);
    EXPECT_FLOAT_EQ(cones.GetBatches()[1].fadeTime, 0.4f);

    // The second batch still has about 0.1 left, so although the first ran out long ago the two
    // stay apart.
    cones.CollectResults(0.3f);
    ASSERT_EQ(cones.GetBatches().size(), 2u);
    // 1 - 0.6 - 0.3 - 0.1 comes to zero or a rounding error below it, which counts as run out. On
    // merging, the older batch's records stay in front, so character 1 comes before 2 here, unlike
    // the newest-first order within one batch.
    cones.CollectResults(0.1f);
    ASSERT_EQ(cones.GetBatches().size(), 1u) << "merged once both have run out";
    ASSERT_EQ(cones.GetBatches()[0].records.size(), 2u);
    EXPECT_EQ(cones.GetBatches()[0].records[0].characterId, 1);
    EXPECT_EQ(cones.GetBatches()[0].records[1].characterId, 2);

    cones.ClearAll();
    EXPECT_TRUE(cones.GetBatches().empty());
    ReleaseCones();
}

TEST_F(SightConesWorkerTest, AClearWhileARequestIsBuiltLeavesNoStaleConeAndDestructionReleasesEverything)
{
    Visual::CSightCone* building = NewCone(CMatVector3(0.0f, 0.0f, 0.0f));
    Visual::CSightCone* waiting = NewCone(CMatVector3(5.0f, 0.0f, 0.0f));
    {
        CSightCones cones(nullptr, nullptr, &pacing);
        CSightConesWorker& worker = *cones.GetWorkers()[0];
        ASSERT_TRUE(pacing.AwaitWaits(1));
        // Set before the clock moves, so the worker is sure to stop between taking the request and
        // building it. The cone to be built is submitted last, because the newest request is taken
        // first.
        pacing.Hold(true);
        worker.SubmitRequest(HandMadeRequest(cones, 1, waiting));
        worker.SubmitRequest(HandMadeRequest(cones, 2, building));
        pacing.Advance(50);
        ASSERT_TRUE(pacing.AwaitComputing(1)) << "the worker holds the newest";
        cones.ClearAll();
        EXPECT_EQ(worker.CountPending(), 0u);
        EXPECT_EQ(waiting->GetReferenceCount(), 1) << "the pending one is released at once";
        // One reference is the test's and the other belongs to the request in the worker's hands.
        // A clear must not pull that request away from under the thread that is using it.
        EXPECT_EQ(building->GetReferenceCount(), 2) << "the worker still builds this one";
        pacing.Hold(false);
        // The second wait begins only after the held build has ended, so the out-of-date result
        // has had its chance to appear before the collecting below.
        ASSERT_TRUE(pacing.AwaitWaits(2));
        cones.CollectResults(0.0f);
        EXPECT_TRUE(cones.GetBatches().empty()) << "the result of before the clear is not shown";
        EXPECT_EQ(building->GetReferenceCount(), 1) << "and it is released";
    }
    ReleaseCones();
}

// A game's cones cast their rays into the physics scene, which changes at
// any time but while the world is drawn.
TEST_F(SightConesWorkerTest, AGamesConesAreBuiltOnlyWhileTheWorldIsDrawnAndGoWithoutWaitingForADraw)
{
    Visual::CSightCone* waiting = NewCone(CMatVector3(3.0f, 0.0f, 0.0f));
    {
        CSightCones cones(nullptr, nullptr, &pacing);
        // From here on the worker may build only between BeginDrawing and EndDrawing. It is called
        // before the first request, so nothing can slip through earlier.
        cones.BuildOnlyWhileDrawing();
        CSightConesWorker& worker = *cones.GetWorkers()[0];
        ASSERT_TRUE(pacing.AwaitWaits(1));
        worker.SubmitRequest(HandMadeRequest(cones, 1, NewCone(CMatVector3(0.0f, 0.0f, 0.0f))));
        pacing.Advance(50);
        // BeforeCompute comes before the gate: the request has been taken, yet the count of
        // finished ones stays at 0 until a draw begins.
        ASSERT_TRUE(pacing.AwaitComputing(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(worker.CountFinished(), 0u) << "built outside the world's draw";

        cones.BeginDrawing();
        // The new wait shows that the build is over, so EndDrawing is not called until the worker
        // has had its turn.
        ASSERT_TRUE(pacing.AwaitWaits(2));
        cones.EndDrawing();
        EXPECT_EQ(worker.CountFinished(), 1u) << "built while the world was drawn";

        // A request left at the closed gate goes with the cones.
        worker.SubmitRequest(HandMadeRequest(cones, 2, waiting));
        pacing.Advance(50);
        // The worker now stands at the closed gate with the request in hand. The cones are
        // destroyed in that state, with no further draw, so the destruction itself has to get the
        // worker away from the gate.
        ASSERT_TRUE(pacing.AwaitComputing(2));
    }
    EXPECT_EQ(waiting->GetReferenceCount(), 1) << "the request waiting at the gate was released";
    for (Visual::CSightCone* cone : held)
        EXPECT_EQ(cone->GetReferenceCount(), 1) << "the built request let go too";
    ReleaseCones();
}

TEST_F(SightConesWorkerTest, DestructionReleasesARequestTheWorkerFinishesWhileStopping)
{
    Visual::CSightCone* building = NewCone(CMatVector3(0.0f, 0.0f, 0.0f));
    Visual::CSightCone* done = NewCone(CMatVector3(3.0f, 0.0f, 0.0f));
    // Held by pointer, so that the test picks the moment of destruction while the other thread is
    // running.
    auto cones = std::make_unique<CSightCones>(nullptr, nullptr, &pacing);
    CSightConesWorker& worker = *cones->GetWorkers()[0];
    ASSERT_TRUE(pacing.AwaitWaits(1));
    worker.SubmitRequest(HandMadeRequest(*cones, 1, done));
    pacing.Advance(50);
    ASSERT_TRUE(pacing.AwaitWaits(2));
    pacing.Hold(true);
    worker.SubmitRequest(HandMadeRequest(*cones, 2, building));
    pacing.Advance(50);
    ASSERT_TRUE(pacing.AwaitComputing(2));
    // The first request was finished but never collected, so the clear has to release results
    // still lying with the worker as well as batches.
    cones->ClearAll();
    EXPECT_EQ(done->GetReferenceCount(), 1) << "a finished one is released by the clear";
    // The build ends while the cones are going away.
    std::thread release([this] {
        // The pause lets the destruction below begin while the worker is still held. The release
        // has to come from a second thread, because this one is busy waiting for the worker to
        // end.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pacing.Hold(false);
    });
    cones.reset();
    // Joined before the fixture's clock goes away, since the thread still uses it.
    release.join();
    EXPECT_EQ(building->GetReferenceCount(), 1) << "the worker's last one went with the worker";
    ReleaseCones();
}

// A camera at the point looking along +x.
CMatMatrix43 CameraAlongX(const CMatVector3& at)
{
    // Row 2 is the view direction, row 1 is up and row 3 the position. Row 0 is up x forward, (0,
    // 1, 0) x (1, 0, 0) = (0, 0, -1), so the three axes stay perpendicular and of unit length.
    CMatMatrix43 m;
    m.row0 = CMatVector3(0.0f, 0.0f, -1.0f);
    m.row1 = CMatVector3(0.0f, 1.0f, 0.0f);
    m.row2 = CMatVector3(1.0f, 0.0f, 0.0f);
    m.row3 = at;
    return m;
}

TEST_F(SightConesWorkerTest, ConesDrawOnlyInThePlanModePassFadedInAndKnowWhenTheCameraIsInside)
{
    CSightCones cones(nullptr, nullptr, &pacing);
    // Faint enough that doubling does not reach the limit: 0x40, 0x20 and 0x10 become 128, 64 and
    // 32, the values expected below. HandMadeRequest uses colour kind 2, hence slot 2.
    cones.SetColour(0x00402010u, 2);
    CSightConesWorker& worker = *cones.GetWorkers()[0];
    ASSERT_TRUE(pacing.AwaitWaits(1));
    worker.SubmitRequest(HandMadeRequest(cones, 7, NewCone(CMatVector3(0.0f, 0.0f, 0.0f))));
    pacing.Advance(50);
    ASSERT_TRUE(pacing.AwaitWaits(2));
    // Leaves 0.6 of the fade time, so the batch is drawn at 0.4 of its full strength.
    cones.CollectResults(0.4f);
    ASSERT_EQ(cones.GetBatches().size(), 1u);

    CDspView* view = DspEngine().display->CreateView(0, 1);
    ASSERT_NE(view, nullptr);
    CDspContext context;
    view->SetPerspective(CameraAlongX(CMatVector3(5.0f, 0.0f, 0.0f)), 1.0f);
    // In these modes nothing may be touched: the colour's alpha keeps the 0.5 it had before any
    // drawing, and the mark for a camera inside is not worked out.
    for (uint32_t mode : {1u, 4u, 7u}) {
        view->renderMode = mode;
        cones.Render(*view, context);
        EXPECT_EQ(cones.GetRenderer().ShadowColor()[3], 0.5f) << "nothing set in mode " << mode;
        EXPECT_EQ(cones.GetBatches()[0].records[0].cameraInside, 0) << mode;
    }
    view->renderMode = 8;
    cones.Render(*view, context);
    // Kind 2 is drawn last in slot 2's colour, a faded-in alpha.
    const float* colour = cones.GetRenderer().ShadowColor();
    EXPECT_FLOAT_EQ(colour[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 32.0f / 255.0f);
    // The faded-in share times the full alpha of 0.65 x 0.25: 0.4 x 0.1625 = 0.065.
    EXPECT_NEAR(colour[3], 0.4f * 0.65f * 0.25f, 1e-6f);
    EXPECT_EQ(cones.GetBatches()[0].records[0].cameraInside, 1) << "the camera stands in the cone";
    EXPECT_EQ(cones.GetRenderer().DepthBias(), 0.0f) << "reset after drawing";
    EXPECT_EQ(cones.GetRenderer().SlopeScaleDepthBias(), 0.0f);

    // Takes the fade time far below zero. The share must stop at 1 rather than grow with it, so
    // the alpha ends at 0.1625.
    cones.CollectResults(5.0f);
    view->SetPerspective(CameraAlongX(CMatVector3(-8.0f, 0.0f, 0.0f)), 1.0f);
    cones.Render(*view, context);
    EXPECT_NEAR(cones.GetRenderer().ShadowColor()[3], 0.65f * 0.25f, 1e-6f) << "fully faded in";
    EXPECT_EQ(cones.GetBatches()[0].records[0].cameraInside, 0) << "behind the apex";
    view->Release();
    cones.ClearAll();
    ReleaseCones();
}

// ---- the rules' characters on the yard ----

using gametest::TopDown;

class SightConesYardTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        // A fatal failure in the base class's SetUp returns only from that function, so it has to
        // be asked for here before anything uses the rules.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(StartSilentGame());
        ASSERT_NO_FATAL_FAILURE(EnterYard());
        std::vector<Logic::Kv::CPlayer*> alive;
        Combat().CollectAlivePlayers(alive);
        // Takes the first living character of faction 0 and the first of some other faction, so
        // the tests do not depend on ids in the level.
        for (Logic::Kv::CPlayer* player : alive) {
            if (player->GetFaction() == 0 && merc == nullptr)
                merc = player;
            else if (player->GetFaction() != 0 && enemy == nullptr)
                enemy = player;
        }
        ASSERT_NE(merc, nullptr);
        ASSERT_NE(enemy, nullptr);
    }
    Logic::Kv::CCombat& Combat() { return rules->GetLevelInstance()->GetCombat(); }
    CMatFrustum ViewOn(const Logic::Kv::CPlayer& player)
    {
        // Looks down from above the character's own eye, the point its sight starts from, so that
        // its sight is sure to touch the view.
        Logic::Kv::SSightParameters sight;
        player.GetSightParameters(sight, true);
        return TopDown(sight.eye.x, sight.eye.z, 1.0f / 50.0f);
    }

    Logic::Kv::CPlayer* merc = nullptr;
    Logic::Kv::CPlayer* enemy = nullptr;
    TestPacing pacing;
};

TEST_F(SightConesYardTest, ACharacterIsRequestedOnceAndOnlyOnceItsSightTouchesTheView)
{
    CSightCones cones(nullptr, rules, &pacing);
    CSightConesWorker& worker = *cones.GetWorkers()[0];
    ASSERT_TRUE(pacing.AwaitWaits(1));

    // The same character twice in one call must give one request, so it has to be marked as
    // requested while the list is still being worked through.
    cones.RequestCones({merc, merc}, ViewOn(*merc));
    EXPECT_EQ(worker.CountPending(), 1u) << "twice in one list";
    cones.RequestCones({merc}, ViewOn(*merc));
    EXPECT_EQ(worker.CountPending(), 1u) << "again in a later frame";

    Logic::Kv::SSightParameters sight;
    enemy->GetSightParameters(sight, true);
    // Set off by the whole sight range and 200 units more, so the sight misses the view whichever
    // way the character faces.
    const CMatFrustum away = TopDown(sight.eye.x + sight.range + 200.0f, sight.eye.z, 1.0f / 50.0f);
    cones.RequestCones({enemy}, away);
    EXPECT_EQ(worker.CountPending(), 1u) << "out of view";
    // A character turned away for being out of view must not be marked as requested, or it would
    // never get a cone when the view reaches it later.
    EXPECT_FALSE(cones.IsRequested(enemy));
    cones.RequestCones({enemy}, ViewOn(*enemy));
    EXPECT_EQ(worker.CountPending(), 2u) << "in view later";
    EXPECT_TRUE(cones.IsRequested(enemy));

    // One request is built for each wait, so two requests take two steps of the clock.
    pacing.Advance(50);
    ASSERT_TRUE(pacing.AwaitWaits(2));
    pacing.Advance(50);
    ASSERT_TRUE(pacing.AwaitWaits(3));
    cones.CollectResults(0.25f);
    ASSERT_EQ(cones.GetBatches().size(), 1u);
    const auto& records = cones.GetBatches()[0].records;
    ASSERT_EQ(records.size(), 2u);
    // The enemy was requested last and is therefore built first.
    EXPECT_EQ(records[0].player, enemy);
    EXPECT_EQ(records[0].colourKind, CSightCones::ColourKindOfFaction(enemy->GetFaction()));
    EXPECT_EQ(records[1].player, merc);
    EXPECT_EQ(records[1].colourKind, 0);
    EXPECT_EQ(records[1].characterId, merc->GetId());
    Logic::Kv::SSightParameters mercSight;
    merc->GetSightParameters(mercSight, true);
    // The bounding sphere is centred on the eye and has the sight range as its radius. Nothing
    // moves the character in between, so the values match exactly.
    EXPECT_EQ(records[1].sphere.center.x, mercSight.eye.x);
    EXPECT_EQ(records[1].sphere.center.y, mercSight.eye.y);
    EXPECT_EQ(records[1].sphere.radius, mercSight.range);

    // A clear also forgets who has been requested; otherwise the mercenary would stay without a
    // cone for good.
    cones.ClearAll();
    cones.RequestCones({merc}, ViewOn(*merc));
    EXPECT_EQ(worker.CountPending(), 1u) << "requested afresh after a clear";
}

TEST_F(SightConesYardTest, AMercenaryShowsItsConeWhenWatchingWithNothingQueuedThatMovesIt)
{
    CSightCones cones(nullptr, rules, &pacing);
    Logic::Kv::CPlayerControlLocal* control = rules->GetControls().FindControlByCharacterId(merc->GetId());
    ASSERT_NE(control, nullptr);
    // Starts from a known state, with no action and no guarding, so that the guard setting alone
    // decides the next two results.
    merc->SetAction(nullptr);
    merc->SetGuardWhenIdle(false);
    EXPECT_FALSE(cones.IsConeShownFor(merc->GetId())) << "not watching";
    merc->SetGuardWhenIdle(true);
    EXPECT_TRUE(cones.IsConeShownFor(merc->GetId())) << "watching, idle, nothing queued";

    // Queue mode keeps the pushed commands in the queue, which is what the check looks through.
    // The assertion after the push makes sure that the reload really is there.
    control->SetQueueMode(true);
    control->PushCommand(Logic::Kv::CPlayerCommand(0, Logic::Kv::CPlayerCommand::Reload));
    ASSERT_FALSE(control->GetQueue().empty());
    EXPECT_TRUE(cones.IsConeShownFor(merc->GetId())) << "only kind 21 queued";
    // The target is the character's own position: the kind of the command hides the cone, however
    // short the way. The reload queued before it does not change that.
    control->PushCommand(Logic::Kv::CPlayerCommand::ConstructGoto(merc->GetPosition(), 0));
    EXPECT_FALSE(cones.IsConeShownFor(merc->GetId())) << "a goto queued";

    EXPECT_FALSE(cones.IsConeShownFor(123456)) << "no such character";
}

TEST_F(SightConesYardTest, OthersShowTheirConeInTheSightStateThatHalvesTheirView)
{
    CSightCones cones(nullptr, rules, &pacing);
    // Of the states tried, only 1 shows the cone.
    const struct {
        int32_t state;
        bool shown;
    } cases[] = {{1, true}, {2, false}, {6, false}, {0, false}};
    for (const auto& c : cases) {
        enemy->SetAlertLevel(c.state);
        EXPECT_EQ(cones.IsConeShownFor(enemy->GetId()), c.shown) << c.state;
    }
    // The table ended on state 0, which hides the cone anyway. Going back to 1 makes the dying
    // flag the only possible reason for the result below.
    enemy->SetAlertLevel(1);
    Logic::Kv::CWorldCharacter& character = enemy->GetCharacter();
    character.SetFlags(character.GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DYING);
    EXPECT_FALSE(cones.IsConeShownFor(enemy->GetId())) << "dying";
}

TEST_F(SightConesYardTest, TheDesktopsColoursGoToTheSlotsInOrderAndPlanModeClears)
{
    ASSERT_NE(game->GetSightCones(), nullptr);
    // The four arguments fill slots 0 to 3 in order. Their alpha of 0xFF is ignored and each
    // channel is doubled, so 0x10 becomes 32 / 255.
    game->SetSightConeColours(0xFF000010u, 0xFF002000u, 0xFF300000u, 0xFF404040u);
    const std::array<float, 3> expected[] = {
        {0.0f, 0.0f, 32.0f / 255.0f},
        {0.0f, 64.0f / 255.0f, 0.0f},
        {96.0f / 255.0f, 0.0f, 0.0f},
        {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f},
    };
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(game->GetSightCones()->GetColour(slot), expected[slot]) << slot;

    // Every clear raises the generation by one, which makes a clear visible from outside. Both
    // entering and leaving plan mode must do it.
    const uint32_t generation = game->GetSightCones()->GetGeneration();
    game->TogglePlanMode();
    EXPECT_EQ(game->GetSightCones()->GetGeneration(), generation + 1) << "switching plan mode clears";
    game->TogglePlanMode();
    EXPECT_EQ(game->GetSightCones()->GetGeneration(), generation + 2);
}

}  // namespace
