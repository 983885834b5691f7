/*
 * Drives the pool of effect instances that CDynamics keeps per kind, where an instance is either
 * active or on its kind's free list. A test calls Make first, because the pool does not exist
 * before it. Spawn then takes an index from the back of a free list, Update plays the effect, and
 * the update after the one in which it ended puts the index back. The helpers read the pool
 * through its getters, and CheckFreeLists tests the split between active and free as a whole.
 */
#include "base/BaseLog.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "tests/game/PresentationEffectsTestSupport.h"

#include <numeric>
#include <string>
#include <vector>

using namespace gametest;
using Game::Kv::CDynamics;

namespace {

// At file scope because Record is a free function with no fixture to write to. A test that counts
// messages clears it first, so that those of an earlier test are not included.
std::vector<std::string> gLogged;
void Record(const std::string& message)
{
    gLogged.push_back(message);
}

// A small step, so that an effect of 0.5 s ends after several updates.
constexpr float kStep = 0.2f;
// Two different kinds, so that two effects can be active at once and still return to separate free
// lists.
constexpr int32_t kImpact = 7;
constexpr int32_t kOtherImpact = 3;

class DynamicsTest : public PresentationEffectsTest {
protected:
    // Leaving out a template id gives a test a kind whose template cannot be found.
    void Make(const std::set<uint32_t>& leftOut = {})
    {
        MakeTemplates(leftOut);
        dynamics = std::make_unique<CDynamics>(*templates);
        LoadAssets();
        dynamics->Load(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The pool was built on the fixture's templates, so it goes before the base class tears
        // down.
        dynamics.reset();
        // Done for every test, also those that set no sink; otherwise Record would go on
        // collecting in the tests that follow.
        BaseSetLogSink(nullptr);
        PresentationEffectsTest::TearDown();
    }

    // A spawn can grow the pool, so the tests keep the index and look the instance up again
    // instead of holding this reference.
    const CDynamics::SInstance& Instance(int32_t index) const { return dynamics->GetInstances()[size_t(index)]; }
    // The kind must be in 0..kKindCount - 1, as the pointer is dereferenced unchecked. A test that
    // needs an earlier order of the list has to copy it.
    const std::vector<int32_t>& Free(int32_t kind) const { return *dynamics->GetFreeList(kind); }
    // The result is in ascending index order, not in the order of the spawns.
    std::vector<int32_t> Active() const
    {
        std::vector<int32_t> active;
        for (size_t i = 0; i < dynamics->GetInstances().size(); ++i)
            if (dynamics->GetInstances()[i].active)
                active.push_back(int32_t(i));
        return active;
    }
    // The state bytes of the instance's first effect node.
    std::vector<uint8_t> State(int32_t index) const
    {
        const auto& nodes = Instance(index).effect->GetNodesByState();
        EXPECT_FALSE(nodes.empty());
        FdxEffect* effect = nodes.begin()->second.front()->GetEffect()->GetFdxEffect();
        uint32_t size = 0;
        // The first call passes no buffer and only asks for the size; the second fills a buffer of
        // exactly that size.
        effect->SaveState(nullptr, 0, &size);
        std::vector<uint8_t> bytes(size);
        EXPECT_TRUE(effect->SaveState(bytes.data(), size, &size));
        return bytes;
    }
    // Every index once on the free list of its own kind; the lists' lengths.
    std::vector<size_t> CheckFreeLists() const
    {
        // Counts how often each index is found on a free list. A lost index gives 0 and one listed
        // twice gives 2, so both differ from the 1 expected of an inactive instance.
        std::vector<int32_t> seen(dynamics->GetInstances().size(), 0);
        std::vector<size_t> lengths;
        for (int32_t kind = 0; kind < CDynamics::kKindCount; ++kind) {
            for (int32_t index : Free(kind)) {
                EXPECT_EQ(Instance(index).kind, kind) << "index " << index;
                EXPECT_FALSE(Instance(index).active) << "index " << index;
                ++seen[size_t(index)];
            }
            lengths.push_back(Free(kind).size());
        }
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], Instance(int32_t(i)).active ? 0 : 1) << "index " << i;
        return lengths;
    }

    std::unique_ptr<CDynamics> dynamics;
};

TEST_F(DynamicsTest, ThePoolHoldsEveryKindsInstancesEachOnceOnItsOwnStack)
{
    int32_t total = 0;
    for (const CDynamics::SKind& kind : CDynamics::kKinds)
        total += kind.instances;
    EXPECT_EQ(total, CDynamics::kInitialInstanceCount);

    Make();
    ASSERT_EQ(dynamics->GetInstances().size(), size_t(CDynamics::kInitialInstanceCount));
    const std::vector<size_t> lengths = CheckFreeLists();
    for (int32_t kind = 0; kind < CDynamics::kKindCount; ++kind)
        EXPECT_EQ(lengths[size_t(kind)], size_t(CDynamics::kKinds[size_t(kind)].instances)) << "kind " << kind;
    // Built on "default" by the load, flagged, and not started.
    for (const CDynamics::SInstance& instance : dynamics->GetInstances()) {
        ASSERT_EQ(instance.effect->GetNodesByState().size(), 1u);
        const CScnEffectNode* node = instance.effect->GetNodesByState().begin()->second.front();
        for (const auto& element : node->GetEffect()->Nodes())
            EXPECT_NE(element->flags & CDynamics::kNodeFlag, 0u);
        EXPECT_FALSE(instance.effect->IsPlaying());
    }
}

TEST_F(DynamicsTest, AKindWhoseTemplateIsUnknownHasNoInstancesAndItsSpawnsDoNothing)
{
    BaseSetLogSink(&Record);
    gLogged.clear();
    // Used both as the index into kKinds and as the number expected in the logged text.
    const int32_t missing = 12;
    // The count below drops by this kind's instances alone, which needs a template id that no
    // other kind shares.
    Make({CDynamics::kKinds[missing].templateId});
    EXPECT_EQ(dynamics->GetInstances().size(),
              size_t(CDynamics::kInitialInstanceCount - CDynamics::kKinds[missing].instances));
    std::vector<size_t> lengths = CheckFreeLists();
    EXPECT_EQ(lengths[missing], 0u);

    dynamics->Spawn(missing, At(0, 0, 10));
    dynamics->Spawn(missing, At(0, 0, 10));
    // The first values outside the range at either end.
    for (int32_t outside : {-1, CDynamics::kKindCount})
        dynamics->Spawn(outside, At(0, 0, 10));
    EXPECT_TRUE(Active().empty());
    EXPECT_EQ(CheckFreeLists(), lengths) << "the other kinds unchanged";
    // The log was cleared before Make, so the load, the two spawns of the missing kind and the two
    // out of range leave one message between them.
    ASSERT_EQ(gLogged.size(), 1u) << "once per kind";
    EXPECT_NE(gLogged[0].find("kind 12"), std::string::npos) << gLogged[0];

    // The other kinds keep the invariant through play.
    dynamics->Spawn(kImpact, At(0, 0, 10));
    // Ten steps make 2 s. An effect of 0.5 s ends in the third update (0.6 s) and is returned in
    // the fourth.
    for (int i = 0; i < 10; ++i)
        dynamics->Update(kStep);
    EXPECT_EQ(CheckFreeLists(), lengths);
}

TEST_F(DynamicsTest, ASpawnBeyondAKindsInstancesGrowsThePoolForGoodAndFreedOnesAreTakenLastFirst)
{
    Make();
    const size_t made = Free(kImpact).size();
    // Runs to made inclusive, one spawn more than the free list can serve.
    for (size_t i = 0; i <= made; ++i)
        dynamics->Spawn(kImpact, At(float(i) * 0.1f, 0, 10));
    EXPECT_EQ(dynamics->GetInstances().size(), size_t(CDynamics::kInitialInstanceCount + 1));
    EXPECT_TRUE(Free(kImpact).empty());
    EXPECT_EQ(Active().size(), made + 1);
    // The added instance goes at the end, so its index equals the old size of the pool.
    EXPECT_EQ(Instance(CDynamics::kInitialInstanceCount).kind, kImpact);
    EXPECT_TRUE(Instance(CDynamics::kInitialInstanceCount).effect->IsPlaying()) << "started at once";

    for (int i = 0; i < 10; ++i)
        dynamics->Update(kStep);
    EXPECT_TRUE(Active().empty());
    // One more than at the load: the added instance joins the free list and the pool does not
    // shrink.
    EXPECT_EQ(Free(kImpact).size(), made + 1);
    CheckFreeLists();

    const std::vector<int32_t> stack = Free(kImpact);
    for (int i = 0; i < 3; ++i)
        dynamics->Spawn(kImpact, At(0, 0, 10));
    EXPECT_EQ(dynamics->GetInstances().size(), size_t(CDynamics::kInitialInstanceCount + 1)) << "nothing new";
    // Active lists by index, so this also needs the top three to lie in ascending order, as they
    // do when one update returns the instances in index order.
    EXPECT_EQ(Active(), (std::vector<int32_t>(stack.end() - 3, stack.end()))) << "the top three";
}

TEST_F(DynamicsTest, TheInstanceFreedLastIsTheOneTakenNext)
{
    Make();
    dynamics->Spawn(kOtherImpact, At(0, 0, 10));
    const int32_t early = Active().front();
    // Two updates give the first effect a lead of 0.4 s, so the two cannot end in the same update.
    dynamics->Update(kStep);
    dynamics->Update(kStep);
    dynamics->Spawn(kOtherImpact, At(1, 0, 10));
    std::vector<int32_t> both = Active();
    ASSERT_EQ(both.size(), 2u);
    // The order in Active says nothing about which was spawned first, so the later one is found by
    // exclusion.
    const int32_t late = both[0] == early ? both[1] : both[0];
    // The early one ends first and goes back first.
    while (Instance(early).active) {
        ASSERT_TRUE(Instance(late).active);
        dynamics->Update(kStep);
    }
    while (Instance(late).active)
        dynamics->Update(kStep);
    EXPECT_EQ(Free(kOtherImpact).back(), late);
    dynamics->Spawn(kOtherImpact, At(2, 0, 10));
    EXPECT_EQ(Active(), std::vector<int32_t>{late});
}

TEST_F(DynamicsTest, AnEffectThatEndsInAnUpdateIsDrawnOnceMoreAndTakenBackAtTheNext)
{
    Make();
    dynamics->Spawn(kImpact, At(0, 0, 10));
    const int32_t index = Active().front();
    EXPECT_GT(ListedItems(*dynamics, false), 0u);
    int updates = 0;
    // The bound of 20 keeps an effect that never ends from hanging the test; the assertion after
    // the loop then fails.
    while (Instance(index).effect->IsPlaying() && updates < 20) {
        dynamics->Update(kStep);
        ++updates;
    }
    ASSERT_FALSE(Instance(index).effect->IsPlaying());
    // Update n: ended, still active, drawn in frame n.
    EXPECT_TRUE(Instance(index).active);
    EXPECT_EQ(std::count(Free(kImpact).begin(), Free(kImpact).end(), index), 0);
    EXPECT_GT(ListedItems(*dynamics, false), 0u);
    // Update n + 1: back on its stack, not advanced, not drawn.
    const std::vector<uint8_t> before = State(index);
    dynamics->Update(kStep);
    EXPECT_FALSE(Instance(index).active);
    EXPECT_EQ(Free(kImpact).back(), index);
    EXPECT_EQ(State(index), before);
    EXPECT_EQ(ListedItems(*dynamics, false), 0u);
}

TEST_F(DynamicsTest, WhilePausedActiveEffectsKeepTheirTimeAndOnlyStoppedOnesGoBack)
{
    Make();
    dynamics->Spawn(kImpact, At(0, 0, 10));
    const int32_t stopping = Active().front();
    dynamics->Update(kStep);
    dynamics->Update(kStep);
    dynamics->Spawn(kOtherImpact, At(1, 0, 10));
    const std::vector<int32_t> both = Active();
    ASSERT_EQ(both.size(), 2u);
    const int32_t playing = both[0] == stopping ? both[1] : both[0];
    // The second effect started two updates later, so it is still playing when this loop ends.
    while (Instance(stopping).effect->IsPlaying())
        dynamics->Update(kStep);
    ASSERT_TRUE(Instance(playing).effect->IsPlaying());
    const std::vector<uint8_t> before = State(playing);
    // A step of zero stands for the pause. The first such update can already return the stopped
    // effect; the others show that nothing more changes.
    for (int i = 0; i < 3; ++i)
        dynamics->Update(0.0f);
    EXPECT_FALSE(Instance(stopping).active) << "it had stopped before the pause";
    EXPECT_TRUE(Instance(playing).active);
    EXPECT_TRUE(Instance(playing).effect->IsPlaying());
    EXPECT_EQ(State(playing), before);
    EXPECT_GT(ListedItems(*dynamics, false), 0u);
}

TEST_F(DynamicsTest, OnlyTheMainPassTakesTheActiveEffects)
{
    Make();
    EXPECT_EQ(ListedItems(*dynamics, false), 0u) << "nothing active";
    dynamics->Spawn(kImpact, At(0, 0, 10));
    dynamics->Spawn(kOtherImpact, At(1, 0, 10));
    // One item for each of the two active effects.
    EXPECT_EQ(ListedItems(*dynamics, false), 2u);
    EXPECT_EQ(ListedItems(*dynamics, true), 0u);
}

}  // namespace
