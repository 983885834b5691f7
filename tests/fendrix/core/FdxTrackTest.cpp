// Keyframe tracks keep their nodes ordered by time: clamped insertion,
// equal times in insertion order, re-sorting when a node's time changes.
#include "fendrix/core/FdxTrack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CTestTrack : public CFdxTrack {
public:
    using CFdxTrack::CFdxTrack;

    // The track works with plain pointers, and owned keeps the nodes alive for as long as the test
    // track exists.
    CFdxTrackNode* CreateNode(float time) override
    {
        owned.push_back(std::make_unique<CFdxTrackNode>(this, time));
        return owned.back().get();
    }

    std::vector<float> Times() const
    {
        std::vector<float> times;
        for (const CFdxTrackNode* node : GetNodes())
            times.push_back(node->GetTime());
        return times;
    }

    std::vector<std::unique_ptr<CFdxTrackNode>> owned;
};

TEST(FdxTrack, AddNodeClampsTheTimeToTheTrack)
{
    CTestTrack track(2.0f);
    EXPECT_EQ(0.0f, track.AddNode(-1.0f)->GetTime());
    EXPECT_EQ(2.0f, track.AddNode(5.0f)->GetTime());
    EXPECT_EQ(1.5f, track.AddNode(1.5f)->GetTime());
    // The node at 1.5 was added last but stands between the two clamped ones, so the order comes
    // from the time.
    EXPECT_EQ((std::vector<float>{0.0f, 1.5f, 2.0f}), track.Times());
    EXPECT_EQ(&track, track.GetNodes().front()->GetTrack());
}

TEST(FdxTrack, EqualTimesKeepTheirInsertionOrder)
{
    CTestTrack track(1.0f);
    CFdxTrackNode* first = track.AddNode(0.5f);
    CFdxTrackNode* early = track.AddNode(0.2f);
    CFdxTrackNode* second = track.AddNode(0.5f);
    const std::vector<CFdxTrackNode*> expected{early, first, second};
    EXPECT_EQ(expected, std::vector<CFdxTrackNode*>(track.GetNodes().begin(), track.GetNodes().end()));

    // Re-sorting after a move is stable too.
    CFdxTrackNode* third = track.AddNode(0.7f);
    // The moved node now ties with two others and must come after both.
    third->SetTime(0.5f);
    const std::vector<CFdxTrackNode*> resorted{early, first, second, third};
    EXPECT_EQ(resorted, std::vector<CFdxTrackNode*>(track.GetNodes().begin(), track.GetNodes().end()));
}

TEST(FdxTrack, SetTimeMovesTheNodeToItsPlace)
{
    CTestTrack track(1.0f);
    track.AddNode(0.2f);
    track.AddNode(0.4f);
    CFdxTrackNode* last = track.AddNode(0.6f);
    // Moves the node from the back, past 0.2 and 0.4, to the front.
    last->SetTime(0.1f);
    EXPECT_EQ(last, track.GetNodes().front());
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.4f}), track.Times());
    // The track is already sorted again here, so the front is the node just moved; 0.9 sends it
    // behind 0.4 to the back.
    track.GetNodes().front()->SetTime(0.9f);
    EXPECT_EQ(last, track.GetNodes().back());
}

}  // namespace
