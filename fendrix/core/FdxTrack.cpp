/*
 * Keeps a track's nodes ordered by time, by position in AddNode and by a full sort when SetTime
 * moves a node.
 */
#include "fendrix/core/FdxTrack.h"

CFdxTrackNode::CFdxTrackNode(CFdxTrack* track, float time) : time(time), track(track) {}

void CFdxTrackNode::SetTime(float newTime)
{
    time = newTime;
    if (track)
        track->Resort(this);
}

CFdxTrack::CFdxTrack(float length) : length(length) {}

CFdxTrackNode* CFdxTrack::AddNode(float time)
{
    if (time < 0.0f)
        time = 0.0f;
    if (time > length)
        time = length;
    // On a track of length 10 a time of 12 arrives here as 10. A null node leaves the list
    // unchanged.
    CFdxTrackNode* node = CreateNode(time);
    if (!node)
        return nullptr;
    auto at = nodes.begin();
    while (at != nodes.end() && !((*at)->GetTime() > node->GetTime()))
        ++at;
    nodes.insert(at, node);
    return node;
}

void CFdxTrack::Resort(CFdxTrackNode*)
{
    // std::list::sort is a stable merge sort.
    nodes.sort([](const CFdxTrackNode* a, const CFdxTrackNode* b) { return a->GetTime() < b->GetTime(); });
}
