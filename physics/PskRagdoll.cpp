#include "physics/PskRagdoll.h"

#include "base/BaseKeyword.h"
#include "base/BaseString.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskJoint.h"
#include "physics/PskMain.h"
#include "physics/PskScript.h"

#include <new>

namespace {

constexpr int32_t FourCC(char a, char b, char c, char d)
{
    return int32_t((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
                   uint32_t(uint8_t(d)));
}

constexpr int32_t kAnchor = FourCC('a', 'c', 'n', 'h');
constexpr int32_t kAxis = FourCC('a', 'x', 'i', 's');
constexpr int32_t kAngularLimits = FourCC('a', 'n', 'l', 't');
constexpr int32_t kSetSpring = FourCC('e', 'n', 's', 'p');
constexpr int32_t kSetProjection = FourCC('s', 't', 'p', 'r');
constexpr int32_t kSetTwist = FourCC('s', 't', 't', 'w');
constexpr int32_t kSetSwing = FourCC('s', 't', 's', 'w');
constexpr int32_t kSetTwistSpring = FourCC('s', 't', 's', 'p');
constexpr int32_t kSetSwingSpring = FourCC('s', 't', 's', 's');

const SBaseKeyword jointKeywords[] = {
    {"anchor", kAnchor},
    {"axis", kAxis},
    {"angularlimits", kAngularLimits},
    {"setspring", kSetSpring},
    {"setprojection", kSetProjection},
    {"settwist", kSetTwist},
    {"setswing", kSetSwing},
    {"settwistspring", kSetTwistSpring},
    {"setswingspring", kSetSwingSpring},
    {"", -1},
};

// Limit angles are written in half turns.
constexpr float kPi = 3.1415927f;

CMatVector3 Limit(float halfTurns, float hardness, float restitution)
{
    return CMatVector3(halfTurns * kPi, MatClamp(hardness, 0.0f, 1.0f), MatClamp(restitution, 0.0f, 1.0f));
}

CMatMatrix33 EulerDegrees(float x, float y, float z)
{
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation,
                               CMatVector3(MatDegreesToRadians(x), MatDegreesToRadians(y), MatDegreesToRadians(z)));
    return rotation;
}

// ')' with only whitespace before it.
bool ReadClose(CPskScriptParser& parser)
{
    return parser.SkipWhitespace() && parser.IsChar(')') && parser.Advance();
}

// The raw text of the block that '{' opens, the parser left past its '}'.
bool ReadBlockText(CPskScriptParser& parser, std::string& text)
{
    if (!parser.ReadOpen(false) || !parser.ReadBlock(text))
        return false;
    parser.Advance();
    return true;
}

// "actor": ("name", px py pz [, ax ay az]) { layout script }
void ReadActor(CPskRagdollDescription& description, CPskScriptParser& parser)
{
    std::string name;
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    if (!parser.ReadOpen(true) || !parser.ReadQuotedString(name) || !parser.ReadComma() ||
        !parser.ReadVector3(px, py, pz))
        return;
    CMatMatrix33 rotation = CMatMatrix33::Identity;
    char next = 0;
    if (parser.PeekNonBlank(next) && next == ',') {
        parser.ReadComma();
        float ax = 0.0f, ay = 0.0f, az = 0.0f;
        if (!parser.ReadVector3(ax, ay, az))
            return;
        rotation = EulerDegrees(ax, ay, az);
    }
    std::string block;
    if (!ReadClose(parser) || !ReadBlockText(parser, block))
        return;
    CPskActorLayout* layout = description.main.CreateActorLayout(name, false, false, PSK_GROUP_RAGDOLL);
    if (layout == nullptr)
        return;
    BaseStringToLower(name);
    description.names[name] = int32_t(description.bodies.size());
    SPskRagdollBody body;
    body.layout = layout;
    body.pose = CMatMatrix43(rotation, CMatVector3(px * PSK_SCRIPT_SCALE, py * PSK_SCRIPT_SCALE,
                                                   pz * PSK_SCRIPT_SCALE));
    description.bodies.push_back(body);
    PskReadLayoutScript(description.main, *layout, block);
}

// "joint": ("name", kind, "body a", "body b") { joint entries }
void ReadJoint(CPskRagdollDescription& description, CPskScriptParser& parser)
{
    std::string name;
    std::string kindWord;
    std::string bodyA;
    std::string bodyB;
    if (!parser.ReadOpen(true) || !parser.ReadQuotedString(name) || !parser.ReadComma())
        return;
    BaseStringToLower(name);
    parser.ReadIdentifier(kindWord);
    BaseStringToLower(kindWord);
    int32_t kind = PSK_JOINT_SPHERICAL;
    {
        switch (PskLookupScriptKeyword(kindWord)) {
        case PSK_KEY_REVOLUTE:
            kind = PSK_JOINT_REVOLUTE;
            break;
        case PSK_KEY_POINT_ON_LINE:
            kind = PSK_JOINT_POINT_ON_LINE;
            break;
        case PSK_KEY_PRISMATIC:
            kind = PSK_JOINT_PRISMATIC;
            break;
        default:
            break;
        }
    }
    std::string block;
    if (!parser.ReadComma() || !parser.ReadQuotedString(bodyA) || !parser.ReadComma() ||
        !parser.ReadQuotedString(bodyB) || !ReadClose(parser) || !ReadBlockText(parser, block))
        return;
    SPskRagdollJoint joint;
    joint.description.reset(new (std::nothrow) SPskJointDesc(description.main, name, kind));
    if (joint.description == nullptr)
        return;
    joint.bodyA = PskFindRagdollPartIndex(bodyA, description);
    joint.bodyB = PskFindRagdollPartIndex(bodyB, description);
    PskReadJointDescription(*joint.description, block);
    description.joints.push_back(std::move(joint));
}

}  // namespace

SPskJointDesc::SPskJointDesc(CPskMain& main, const std::string& lowerCaseName, int32_t jointKind)
    : name(lowerCaseName), kind(jointKind)
{
    if (kind == PSK_JOINT_SPHERICAL)
        joint = main.CreateSphericalJoint();
    else if (kind == PSK_JOINT_REVOLUTE)
        joint = main.CreateRevoluteJoint();
}

SPskJointDesc::~SPskJointDesc()
{
    if (joint != nullptr)
        joint->Release();
}

void PskReadJointDescription(SPskJointDesc& description, const std::string& text)
{
    CPskScriptParser parser(text);
    // Shared by "anchor" and "axis" and never reset: a short vector keeps
    // what the last one left.
    float scratch[3] = {0.0f, 0.0f, 0.0f};
    CPskJoint* joint = description.GetJoint();
    auto* spherical = description.kind == PSK_JOINT_SPHERICAL ? dynamic_cast<CPskSphericalJoint*>(joint) : nullptr;
    auto* revolute = description.kind == PSK_JOINT_REVOLUTE ? dynamic_cast<CPskRevoluteJoint*>(joint) : nullptr;
    std::string word;
    for (;;) {
        if (!parser.SkipWhitespace(false) || !parser.SkipComments() || !parser.ReadIdentifier(word))
            return;
        const int32_t code = BaseLookupKeyword(jointKeywords, word);
        if (code == -1)
            return;
        float v[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        const auto read = [&parser, &v](int count) {
            for (int i = 0; i < count; ++i)
                parser.ReadFloat(v[i]);
        };
        switch (code) {
        case kAnchor:
            parser.ReadVector3(scratch[0], scratch[1], scratch[2]);
            description.anchor = CMatVector3(scratch[0] * PSK_SCRIPT_SCALE, scratch[1] * PSK_SCRIPT_SCALE,
                                             scratch[2] * PSK_SCRIPT_SCALE);
            break;
        case kAxis: {
            parser.ReadVector3(scratch[0], scratch[1], scratch[2]);
            const float length =
                MatSqrtValue(scratch[0] * scratch[0] + scratch[1] * scratch[1] + scratch[2] * scratch[2]);
            if (length > 1.1920929e-7f) {
                const float inverse = 1.0f / length;
                for (float& component : scratch)
                    component *= inverse;
            }
            description.axis = CMatVector3(scratch[0], scratch[1], scratch[2]);
            break;
        }
        case kAngularLimits:
            read(2);
            if (revolute != nullptr)
                revolute->SetLimits(MatDegreesToRadians(v[0]), MatDegreesToRadians(v[1]));
            break;
        case kSetSpring:
            read(3);
            if (spherical != nullptr)
                spherical->SetJointSpring(v[0], v[1], v[2]);
            break;
        case kSetProjection:
            read(1);
            if ((description.kind == PSK_JOINT_SPHERICAL || description.kind == PSK_JOINT_REVOLUTE) &&
                joint != nullptr)
                joint->SetProjection(false, v[0]);
            break;
        case kSetTwist:
            read(6);
            if (spherical != nullptr)
                spherical->SetTwistLimit(Limit(v[0], v[1], v[2]), Limit(v[3], v[4], v[5]));
            break;
        case kSetSwing:
            read(3);
            if (spherical != nullptr)
                spherical->SetSwingLimit(Limit(v[0], v[1], v[2]));
            break;
        default:
            // The two spring keywords: their numbers are read, nothing is set.
            read(2);
            break;
        }
    }
}

CPskRagdollDescription::~CPskRagdollDescription()
{
    for (SPskRagdollBody& body : bodies) {
        if (body.layout != nullptr)
            body.layout->Release();
    }
}

std::unique_ptr<CPskRagdollDescription> PskReadRagdollDescription(CPskMain& main, const std::string& text)
{
    std::unique_ptr<CPskRagdollDescription> description(new (std::nothrow) CPskRagdollDescription(main));
    if (description == nullptr)
        return nullptr;
    CPskScriptParser parser(text);
    for (;;) {
        const int32_t code = PskNextKeyword(parser);
        if (code == PSK_KEY_END)
            break;
        if (code == PSK_KEY_MATERIAL)
            PskReadMaterialBlock(main, parser);
        else if (code == PSK_KEY_ACTOR)
            ReadActor(*description, parser);
        else if (code == PSK_KEY_JOINT)
            ReadJoint(*description, parser);
    }
    return description;
}

void PskFreeRagdollDescription(CPskRagdollDescription* description)
{
    delete description;
}

int32_t PskFindRagdollPartIndex(const std::string& name, const CPskRagdollDescription& description)
{
    std::string key = name;
    BaseStringToLower(key);
    const auto found = description.names.find(key);
    return found != description.names.end() ? found->second : -1;
}

CPskRagdoll::CPskRagdoll(const CPskRagdollDescription& ragdollDescription, const CMatMatrix43& transform)
    : description(ragdollDescription)
{
    CPskMain& main = description.main;
    actors.reserve(description.bodies.size());
    for (const SPskRagdollBody& body : description.bodies) {
        CMatMatrix43 world;
        transform.Multiply(world, body.pose);
        actors.push_back(main.CreateActor(body.layout, world));
    }
    joints.reserve(description.joints.size());
    const int32_t bodyCount = int32_t(actors.size());
    for (const SPskRagdollJoint& record : description.joints) {
        const SPskJointDesc& desc = *record.description;
        CPskJoint* joint = nullptr;
        const bool bodiesThere = record.bodyA >= 0 && record.bodyA < bodyCount && record.bodyB >= 0 &&
                                 record.bodyB < bodyCount && actors[size_t(record.bodyA)] != nullptr &&
                                 actors[size_t(record.bodyB)] != nullptr;
        if ((desc.kind == PSK_JOINT_SPHERICAL || desc.kind == PSK_JOINT_REVOLUTE) && desc.GetJoint() != nullptr &&
            bodiesThere)
            joint = desc.GetJoint()->Clone();
        if (joint != nullptr) {
            joint->SetActors(actors[size_t(record.bodyA)], actors[size_t(record.bodyB)]);
            joint->SetGlobalAnchor(transform.TransformPoint(desc.anchor));
            joint->SetGlobalAxis(transform.GetRotation().TransformVector(desc.axis));
            joint->Recreate();
        }
        joints.push_back(joint);
    }
}

CPskRagdoll::~CPskRagdoll()
{
    // Joints before their actors: the engine takes a body's joints with it.
    for (CPskJoint* joint : joints) {
        if (joint != nullptr)
            joint->Release();
    }
    for (CPskActor* actor : actors) {
        if (actor != nullptr)
            actor->Release();
    }
}

bool CPskRagdoll::AreBodiesSleeping(uint32_t minimumCount) const
{
    uint32_t sleeping = 0;
    for (const CPskActor* actor : actors) {
        if (actor != nullptr && actor->IsSleeping())
            ++sleeping;
    }
    return sleeping >= minimumCount;
}

void CPskRagdoll::SetSleepEnergyThreshold(float value)
{
    for (CPskActor* actor : actors) {
        if (actor != nullptr)
            actor->SetSleepEnergyThreshold(value);
    }
}

std::vector<const SBaseKeyword*> PskJointKeywordTables()
{
    return {jointKeywords};
}
