/*
 * Tests the markers shown in the game world, singly and as a set of three, on effect templates
 * made by the base fixture. The templates must exist before a marker or set is constructed on
 * them, and LoadAssets follows the construction. Time is fed by hand: Update takes a game step and
 * a real step in seconds, and steps of 0.6 s cross the 1 s length of the set's effects. How far an
 * effect has run is judged from outside, by its marker's visibility, its node's transform and the
 * bytes of its saved state.
 */
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "tests/game/PresentationEffectsTestSupport.h"

#include <vector>

using namespace gametest;
using Game::Kv::CWorldMarker;
using Game::Kv::CWorldMarkerSet;

namespace {

class WorldMarkerTest : public PresentationEffectsTest {
protected:
    void TearDown() override
    {
        // The set was built on the inherited templates, so it goes before the base's TearDown
        // runs.
        set.reset();
        PresentationEffectsTest::TearDown();
    }
    // A set started as at a level start, its assets loaded.
    void MakeSet(const std::set<uint32_t>& leftOut = {})
    {
        // Template ids in leftOut are not made, and a marker of such a kind ends up without an
        // effect.
        MakeTemplates(leftOut);
        set = std::make_unique<CWorldMarkerSet>(*templates);
        LoadAssets();
        set->Reset();
    }
    static const CScnEffectNode* Node(const CWorldMarker& marker)
    {
        // The first node of the first state. The marker must have an effect: GetEffect() is null
        // without a template.
        return marker.GetEffect()->GetNodesByState().begin()->second.front();
    }
    static std::vector<uint8_t> State(const CWorldMarker& marker)
    {
        FdxEffect* effect = Node(marker)->GetEffect()->GetFdxEffect();
        uint32_t size = 0;
        // Called without a buffer, this only yields the size; the second call fills the bytes.
        // Equal bytes from two calls mean that the effect did not advance between them.
        effect->SaveState(nullptr, 0, &size);
        std::vector<uint8_t> bytes(size);
        EXPECT_TRUE(effect->SaveState(bytes.data(), size, &size));
        return bytes;
    }

    std::unique_ptr<CWorldMarkerSet> set;
};

TEST_F(WorldMarkerTest, ASetMakesItsThreeKindsInvisibleAndCollectsOnlyTheVisibleInIndexOrder)
{
    MakeSet();
    const int32_t kinds[] = {CWorldMarker::KIND_SELECTION, CWorldMarker::KIND_DESTINATION,
                             CWorldMarker::KIND_CONFIRMATION};
    std::vector<Game::CWorldViewItem*> items;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(set->GetMarker(i).GetKind(), kinds[i]);
        EXPECT_FALSE(set->GetMarker(i).IsVisible());
        ASSERT_NE(set->GetMarker(i).GetEffect(), nullptr);
    }
    set->CollectWorldViewItems(items);
    EXPECT_TRUE(items.empty());
    // Shown as 2 then 0 but collected as 0 then 2, so the index decides the order. Index 3 lies
    // outside the set and must change nothing.
    set->Show(2, At(1, 0, 10), false);
    set->Show(0, At(0, 0, 10), false);
    set->Show(3, At(0, 0, 10), false);
    set->CollectWorldViewItems(items);
    EXPECT_EQ(items, (std::vector<Game::CWorldViewItem*>{&set->GetMarker(0), &set->GetMarker(2)}));
}

TEST_F(WorldMarkerTest, TheSelectionRingRunsOnRealTimeAndTheOthersOnGameTime)
{
    MakeSet();
    for (int32_t i = 0; i < 3; ++i)
        set->Show(i, At(float(i), 0, 10), false);
    // The first update of a restarted effect runs by zero.
    set->Update(0.0f, 0.0f);
    // Taken after the zero step, so that a later difference can only come from the real time that
    // follows.
    const std::vector<uint8_t> destination = State(set->GetMarker(1));
    const std::vector<uint8_t> confirmation = State(set->GetMarker(2));
    // Paused: a second of real time, none of game time.
    set->Update(0.0f, 0.6f);
    EXPECT_TRUE(set->GetMarker(0).IsVisible());
    set->Update(0.0f, 0.6f);
    EXPECT_FALSE(set->GetMarker(0).IsVisible()) << "the ring's 1 s ran out";
    EXPECT_TRUE(set->GetMarker(1).IsVisible());
    EXPECT_TRUE(set->GetMarker(2).IsVisible());
    EXPECT_EQ(State(set->GetMarker(1)), destination);
    EXPECT_EQ(State(set->GetMarker(2)), confirmation);
    // Game time ends the other two.
    set->Update(0.6f, 0.0f);
    set->Update(0.6f, 0.0f);
    EXPECT_FALSE(set->GetMarker(1).IsVisible());
    EXPECT_FALSE(set->GetMarker(2).IsVisible());
}

TEST_F(WorldMarkerTest, ShowWithKeepRunningMovesWithoutRestartWithoutItRestarts)
{
    MakeSet();
    set->Show(1, At(0, 0, 10), false);
    set->Update(0.0f, 0.0f);
    set->Update(0.6f, 0.0f);
    // Moved, still 0.6 s in: 0.6 s more ends it.
    set->Show(1, At(2, 0, 12), true);
    // Both the effect's node and the marker's own transform must have moved.
    EXPECT_NEAR(Node(set->GetMarker(1))->transform.row3.x, 2.0f, 1e-5f);
    EXPECT_NEAR(set->GetMarker(1).GetTransform().row3.z, 12.0f, 1e-5f);
    set->Update(0.6f, 0.0f);
    EXPECT_FALSE(set->GetMarker(1).IsVisible());

    set->Show(1, At(0, 0, 10), false);
    set->Update(0.0f, 0.0f);
    set->Update(0.6f, 0.0f);
    set->Show(1, At(3, 0, 10), false);
    set->Update(0.6f, 0.0f);
    // Without the restart the effect would stand at 1.2 s and have ended, as it did above.
    EXPECT_TRUE(set->GetMarker(1).IsVisible()) << "from its beginning again";
    EXPECT_NEAR(Node(set->GetMarker(1))->transform.row3.x, 3.0f, 1e-5f);
}

TEST_F(WorldMarkerTest, AMarkerStartsLoopingAndAddsItsNodesOnlyToTheMainPass)
{
    MakeTemplates();
    CWorldMarker marker(At(0, 0, 10), CWorldMarker::KIND_TUTORIAL, *templates);
    LoadAssets();
    EXPECT_TRUE(marker.IsVisible());
    marker.Start();
    EXPECT_TRUE(marker.IsVisible());
    for (const auto& element : Node(marker)->GetEffect()->Nodes())
        EXPECT_NE(element->flags & CWorldMarker::kNodeFlag, 0u);
    // Five steps of 0.6 s make 3 s, well past the 1 s after which the set's markers vanish.
    marker.Update(0.0f, 0.0f);
    for (int i = 0; i < 5; ++i)
        marker.Update(0.6f, 0.0f);
    EXPECT_TRUE(marker.IsVisible()) << "loops";
    const uint32_t items = ListedItems(marker, false);
    EXPECT_GT(items, 0u);
    EXPECT_EQ(ListedItems(marker, true), 0u);
    // The collectors decide: an invisible marker still adds its nodes.
    marker.SetVisible(false);
    EXPECT_EQ(ListedItems(marker, false), items);
}

TEST_F(WorldMarkerTest, AMarkerWithoutItsTemplateOnlyKeepsItsTransformAndFlags)
{
    for (int32_t kind : {int32_t(CWorldMarker::KIND_DESTINATION), int32_t(CWorldMarker::KIND_TUTORIAL)}) {
        SCOPED_TRACE(kind);
        // The kind is also the index into kTemplateIds, so just this kind loses its template.
        MakeTemplates({CWorldMarker::kTemplateIds[size_t(kind)]});
        CWorldMarker marker(At(0, 0, 10), kind, *templates);
        EXPECT_EQ(marker.GetEffect(), nullptr);
        // With a null effect each of these calls must still work on the marker itself.
        marker.Start();
        marker.SetTransform(At(4, 0, 10));
        marker.Update(0.5f, 0.5f);
        EXPECT_TRUE(marker.IsVisible());
        EXPECT_NEAR(marker.GetTransform().row3.x, 4.0f, 1e-5f);
        EXPECT_EQ(ListedItems(marker, false), 0u);
    }
}

}  // namespace
