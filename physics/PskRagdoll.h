// Ragdoll descriptions and ragdolls. A description is the physical make-up
// of one character model, read from its ".txt" text: named bodies (actor
// layouts with their poses relative to the model's origin) and the joints
// between them, each joint a template of its kind. A ragdoll is one live
// copy in the scene: one actor per body, one joint per connection.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SBaseKeyword;

class CPskActor;
class CPskActorLayout;
class CPskJoint;
class CPskMain;

// One joint of a description. Kinds 0 (spherical) and 2 (revolute) hold a
// template joint that carries the limits, springs and projection; kinds 1
// (prismatic) and 3 (point on line) hold none and make no joint.
struct SPskJointDesc {
    SPskJointDesc(CPskMain& main, const std::string& lowerCaseName, int32_t jointKind);
    ~SPskJointDesc();
    SPskJointDesc(const SPskJointDesc&) = delete;
    SPskJointDesc& operator=(const SPskJointDesc&) = delete;

    // The template, or null.
    CPskJoint* GetJoint() const { return joint; }

    std::string name;
    int32_t kind;
    CMatVector3 anchor;                     // model space, scaled
    CMatVector3 axis{0.0f, 0.0f, 1.0f};     // model space, unit length when set
    CPskJoint* joint = nullptr;
};

// Reads joint entries (the text of a joint's block) into the description:
// anchor, axis, and for the kinds with a template its limits, springs and
// projection. Reading stops at a word not in the joint table.
void PskReadJointDescription(SPskJointDesc& description, const std::string& text);

struct SPskRagdollBody {
    CPskActorLayout* layout = nullptr;  // owned
    CMatMatrix43 pose;                  // relative to the model's origin
};

struct SPskRagdollJoint {
    int32_t bodyA = -1;  // -1 when the name is unknown
    int32_t bodyB = -1;
    std::unique_ptr<SPskJointDesc> description;
};

class CPskRagdollDescription {
public:
    explicit CPskRagdollDescription(CPskMain& physicsMain) : main(physicsMain) {}
    // Releases the body layouts and the template joints.
    ~CPskRagdollDescription();
    CPskRagdollDescription(const CPskRagdollDescription&) = delete;
    CPskRagdollDescription& operator=(const CPskRagdollDescription&) = delete;

    CPskMain& main;
    std::vector<SPskRagdollBody> bodies;
    std::map<std::string, int32_t> names;  // lower-cased body name -> index
    std::vector<SPskRagdollJoint> joints;
};

// Reads a ragdoll description; a text without bodies gives one without.
// Null only on exhausted memory.
std::unique_ptr<CPskRagdollDescription> PskReadRagdollDescription(CPskMain& main, const std::string& text);
void PskFreeRagdollDescription(CPskRagdollDescription* description);
// The body of that name (letter case ignored), or -1.
int32_t PskFindRagdollPartIndex(const std::string& name, const CPskRagdollDescription& description);

class CPskRagdoll {
public:
    // Actors at each body's pose followed by the world transform, and a
    // placed clone of each template joint. A body the engine refuses gets a
    // null actor; a joint whose bodies are not both there gets none.
    CPskRagdoll(const CPskRagdollDescription& description, const CMatMatrix43& transform);
    virtual ~CPskRagdoll();
    CPskRagdoll(const CPskRagdoll&) = delete;
    CPskRagdoll& operator=(const CPskRagdoll&) = delete;

    // True when at least minimumCount body actors sleep.
    bool AreBodiesSleeping(uint32_t minimumCount) const;
    void SetSleepEnergyThreshold(float value);

    const CPskRagdollDescription& description;
    std::vector<CPskActor*> actors;
    std::vector<CPskJoint*> joints;  // null for the kinds without a template
};

// The keyword table of joint entries, for tools that list their words.
std::vector<const SBaseKeyword*> PskJointKeywordTables();
