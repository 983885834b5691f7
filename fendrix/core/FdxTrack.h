// Keyframe tracks: a track of fixed length keeps its nodes ordered by time;
// a node keeps that order when its time changes. A derived track decides
// what a node is; the derived class owns the nodes.
#pragma once

#include <list>

class CFdxTrack;

class CFdxTrackNode {
public:
    CFdxTrackNode(CFdxTrack* track, float time);
    virtual ~CFdxTrackNode() = default;
    CFdxTrackNode(const CFdxTrackNode&) = delete;
    CFdxTrackNode& operator=(const CFdxTrackNode&) = delete;

    float GetTime() const { return time; }
    CFdxTrack* GetTrack() const { return track; }
    // Stores the time, then has the track put the node back in order.
    void SetTime(float newTime);

private:
    float time;
    CFdxTrack* track;
};

class CFdxTrack {
public:
    explicit CFdxTrack(float length);
    // Drops the list; the nodes belong to the derived class.
    virtual ~CFdxTrack() = default;
    CFdxTrack(const CFdxTrack&) = delete;
    CFdxTrack& operator=(const CFdxTrack&) = delete;

    // A node from CreateNode at the time clamped to [0, length], placed after
    // every node of the same or an earlier time.
    CFdxTrackNode* AddNode(float time);
    // Orders the whole list by time again; nodes of equal times keep their
    // order. The argument names the node that moved.
    void Resort(CFdxTrackNode* node);

    float GetLength() const { return length; }
    const std::list<CFdxTrackNode*>& GetNodes() const { return nodes; }

    // The derived track's node factory.
    virtual CFdxTrackNode* CreateNode(float time) = 0;

private:
    float length;
    std::list<CFdxTrackNode*> nodes;
};
