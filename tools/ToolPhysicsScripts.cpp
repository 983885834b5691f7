/*
 * Builds the text of physics layout scripts and ragdoll descriptions. Each builder method appends
 * its statement to the object's text and returns the object, so calls chain and their order is the
 * order in the script. A finished layout is passed as a string to an actor of a ragdoll
 * description, which wraps it in braces. Names go between the quotes as given, so they must not
 * contain quotes themselves.
 */
#include "tools/ToolPhysicsScripts.h"

#include <cstdio>

namespace {

std::string Number(float value)
{
    char buffer[32];
    // This format keeps six significant digits and drops trailing zeros: 0.25 stays 0.25, 10 stays
    // 10 and 1000000 becomes 1e+06. The longest such text fits well within the buffer.
    std::snprintf(buffer, sizeof(buffer), "%g", double(value));
    return buffer;
}

std::string Vector(SToolVec3 v)
{
    // Spaces join the components of one vector, while callers put commas between arguments.
    return Number(v.x) + " " + Number(v.y) + " " + Number(v.z);
}

// Serves both builders, so a change here alters the material blocks of layouts and ragdolls alike.
std::string MaterialText(const std::string& name, float staticFriction, float dynamicFriction, float restitution)
{
    return "material (\"" + name + "\")\n{\n    staticFriction " + Number(staticFriction) + " -1\n" +
           "    dynamicFriction " + Number(dynamicFriction) + " -1\n    restitution " + Number(restitution) +
           "\n}\n";
}

}  // namespace

CToolLayoutScript& CToolLayoutScript::Material(const std::string& name, float staticFriction,
                                               float dynamicFriction, float restitution)
{
    text += MaterialText(name, staticFriction, dynamicFriction, restitution);
    return *this;
}

CToolLayoutScript& CToolLayoutScript::Box(const std::string& material, SToolVec3 position, SToolVec3 extents,
                                          const SToolVec3* rotate)
{
    text += "box (\"" + material + "\", " + Vector(position) + ", " + Vector(extents) + ")";
    // The optional block opens on the statement's own line, and the newline below ends the
    // statement in both cases. The pointer is read during the call and not kept.
    if (rotate != nullptr)
        text += " {\n    Rotate " + Vector(*rotate) + "\n}";
    text += "\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::Sphere(const std::string& material, SToolVec3 position, float radius)
{
    text += "sphere (\"" + material + "\", " + Vector(position) + ", " + Number(radius) + ")\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::Capsule(const std::string& material, SToolVec3 position, float radius,
                                              float height)
{
    text += "capsule (\"" + material + "\", " + Vector(position) + ", " + Number(radius) + ", " + Number(height) +
            ")\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::Mass(float mass)
{
    text += "mass " + Number(mass) + "\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::MassPosition(SToolVec3 position)
{
    text += "massposition " + Vector(position) + "\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::Damping(float linear, float angular)
{
    text += "lineardamping " + Number(linear) + "\nangulardamping " + Number(angular) + "\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::FreezeAxis(int axis)
{
    text += "freezeAxis " + std::to_string(axis) + "\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::Kinematic()
{
    text += "kinematic\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::UserData(int value)
{
    text += "userdata " + std::to_string(value) + "\n";
    return *this;
}

CToolLayoutScript& CToolLayoutScript::Line(const std::string& line)
{
    text += line + "\n";
    return *this;
}

CToolRagdollDescription& CToolRagdollDescription::Material(const std::string& name, float staticFriction,
                                                           float dynamicFriction, float restitution)
{
    text += MaterialText(name, staticFriction, dynamicFriction, restitution);
    return *this;
}

CToolRagdollDescription& CToolRagdollDescription::Actor(const std::string& name, SToolVec3 position,
                                                        const SToolVec3* rotate, const std::string& layout)
{
    text += "actor (\"" + name + "\", " + Vector(position);
    // Without a rotation the argument is left out, not written as zeros. A layout must end in a
    // newline, as the layout methods above ensure, or the closing brace joins its last line.
    if (rotate != nullptr)
        text += ", " + Vector(*rotate);
    text += ")\n{\n" + layout + "}\n";
    return *this;
}

CToolRagdollDescription& CToolRagdollDescription::Joint(const std::string& name, const std::string& kind,
                                                        const std::string& bodyA, const std::string& bodyB,
                                                        const std::string& entries)
{
    // The kind stands without quotes, unlike the names. The entries are pasted unchanged and need
    // their own final newline.
    text += "joint (\"" + name + "\", " + kind + ", \"" + bodyA + "\", \"" + bodyB + "\")\n{\n" + entries + "}\n";
    return *this;
}

CToolRagdollDescription& CToolRagdollDescription::Line(const std::string& line)
{
    text += line + "\n";
    return *this;
}

std::string ToolRagdollFigure()
{
    CToolRagdollDescription figure;
    figure.Material("flesh", 0.6f, 0.5f, 0.1f);
    figure.Actor("pelvis", {0, 0, 0}, nullptr,
                 CToolLayoutScript().Box("flesh", {0, 0, 0}, {0.3f, 0.2f, 0.2f}).Mass(10).Text());
    figure.Actor("spine", {0, 1, 0}, nullptr,
                 CToolLayoutScript().Box("flesh", {0, 0, 0}, {0.3f, 0.4f, 0.2f}).Mass(8).Text());
    const SToolVec3 tilt{0, 0, 10};
    figure.Actor("head", {0, 2, 0}, &tilt, CToolLayoutScript().Sphere("flesh", {0, 0, 0}, 0.25f).Mass(3).Text());
    // Body names here differ in case from the actors' names, so they match only in a reader that
    // ignores case. The anchor height 1.6 lies between the spine at 1 and the head at 2.
    figure.Joint("Neck", "spherical", "Spine", "HEAD",
                 "anchor 0 1.6 0\naxis 0 1 0\nsettwist -0.25 1 0 0.25 1 0\nsetswing 0.25 1 0\nsetprojection 0.5\n");
    figure.Joint("Waist", "revolute", "PELVIS", "spine",
                 "anchor 0 0.5 0\naxis 1 0 0\nangularlimits -30 45\nsetprojection 0.5\n");
    // Joins pelvis and head directly, which closes a loop with the two joints above, and gives
    // nothing but an anchor.
    figure.Joint("slide", "prismatic", "pelvis", "head", "anchor 0 1 0\n");
    return figure.Text();
}
