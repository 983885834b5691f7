// Writers of the physics texts: layout scripts and ragdoll descriptions,
// built statement by statement so that a test states what each line sets.
// Lengths are written as the scripts hold them (before the scale of 5.3).
#pragma once

#include <string>

struct SToolVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class CToolLayoutScript {
public:
    // material ("name") { staticFriction a b  dynamicFriction a b  restitution r }
    CToolLayoutScript& Material(const std::string& name, float staticFriction, float dynamicFriction,
                                float restitution);
    // box ("material", p, e) with an optional { Rotate r } block.
    CToolLayoutScript& Box(const std::string& material, SToolVec3 position, SToolVec3 extents,
                           const SToolVec3* rotate = nullptr);
    CToolLayoutScript& Sphere(const std::string& material, SToolVec3 position, float radius);
    CToolLayoutScript& Capsule(const std::string& material, SToolVec3 position, float radius, float height);
    CToolLayoutScript& Mass(float mass);
    CToolLayoutScript& MassPosition(SToolVec3 position);
    CToolLayoutScript& Damping(float linear, float angular);
    CToolLayoutScript& FreezeAxis(int axis);
    CToolLayoutScript& Kinematic();
    CToolLayoutScript& UserData(int value);
    // Anything else, as it stands.
    CToolLayoutScript& Line(const std::string& text);

    const std::string& Text() const { return text; }

private:
    std::string text;
};

class CToolRagdollDescription {
public:
    CToolRagdollDescription& Material(const std::string& name, float staticFriction, float dynamicFriction,
                                      float restitution);
    // actor ("name", p [, r]) { layout }
    CToolRagdollDescription& Actor(const std::string& name, SToolVec3 position, const SToolVec3* rotate,
                                   const std::string& layout);
    // joint ("name", kind, "a", "b") { entries }
    CToolRagdollDescription& Joint(const std::string& name, const std::string& kind, const std::string& bodyA,
                                   const std::string& bodyB, const std::string& entries);
    CToolRagdollDescription& Line(const std::string& text);

    const std::string& Text() const { return text; }

private:
    std::string text;
};

// A figure of three bodies: "Pelvis" at the origin, "Spine" 1 above it and
// "Head" 2 above it (boxes and a sphere of material "flesh"), a spherical
// neck with twist and swing limits and projection, a revolute waist with
// angular limits, and a prismatic joint that makes no joint.
std::string ToolRagdollFigure();
