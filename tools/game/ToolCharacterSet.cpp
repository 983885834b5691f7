/*
 * Generates a complete set of character test data in memory: box-built mannequins, outfits,
 * portraits, ragdolls, weapons, their textures and the text files that tie them together. The bone
 * tables come first and feed the skeletons, the skinned boxes and the ragdolls alike, so a bone's
 * place is stated once. CharacterSetFiles collects the results as paths with bytes, and
 * WriteDataFiles puts them on disk. Names are built by shared helpers, so that the configuration
 * text and the written files agree. DressCharacters stands apart and edits character text to add
 * outfit items.
 */
#include "tools/game/ToolCharacterSet.h"

#include "base/BaseChecksum.h"
#include "materials/DspStdMaterials.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolPhysicsScripts.h"
#include "tools/ToolRagdollFiles.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/game/ToolPlayerBodyFile.h"

#include <array>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Tools {

// The position in this list is the bone number used by kParents, kPositions and the ragdoll
// tables, so a new bone must be entered in all of them at the same index.
const char* const kMannequinBones[kMannequinBoneCount] = {
    "Bone01",           "Bone01_Spine",     "Bone01_Spine1",     "Bone01_Head",
    "Bone01_L_UpperArm", "Bone01_L_Finger1", "Bone01_R_UpperArm", "Bone01_R_Finger1",
    "Bone01_L_Calf",     "Bone01_L_Toe0",    "Bone01_R_Calf",     "Bone01_R_Toe0"};

// The first name is the death set and the other three follow the body kinds in order;
// CharacterSetFiles turns the index into a kind.
const char* const kRagdollSetNames[4] = {"ragdoll01", "ragdollalive01", "ragdollalive02", "ragdollalive03"};
// The order is the body number in the .bom records: head 0, torso 1, left leg 2, right leg 3.
// MannequinRagdollText spells the same names out as its actors.
const char* const kRagdollBodies[4] = {"head", "torso", "lowLeg_Lf", "lowLeg_Rt"};

namespace {

using namespace tool;

constexpr float kPi = 3.14159265358979f;
// Ragdoll scripts hold lengths before this scale.
constexpr float kScriptScale = 5.3f;

// A parent's number is lower than its child's. The skeleton writers rely on this, as they look up
// the parent's written index while going through the bones once.
constexpr int32_t kParents[kMannequinBoneCount] = {-1, 0, 1, 2, 2, 4, 2, 6, 0, 8, 0, 10};
// Model-space bone positions of the male mannequin (x right, y up, z ahead).
constexpr float kPositions[kMannequinBoneCount][3] = {
    {0.0f, 0.95f, 0.0f},   {0.0f, 1.05f, 0.0f},  {0.0f, 1.25f, 0.0f},  {0.0f, 1.6f, 0.0f},
    {-0.2f, 1.45f, 0.0f},  {-0.5f, 1.0f, 0.2f},  {0.22f, 1.45f, 0.0f}, {0.45f, 1.05f, 0.35f},
    {-0.1f, 0.5f, 0.0f},   {-0.1f, 0.02f, 0.15f}, {0.11f, 0.5f, 0.02f}, {0.11f, 0.02f, 0.17f}};

// Indexed by body kind. Where the code counts genders it uses the first two entries only, with 0
// for male and 1 for female.
constexpr const char* kShortNames[3] = {"m", "f", "c"};
constexpr const char* kLongNames[3] = {"male", "female", "child"};

// Gives the bone's model-space rotation, which is the identity but for the two finger bones. The
// rows are the rotated axes, for row vectors: the right finger's first row is about (0.866, 0.5,
// 0).
void Rotation(uint32_t bone, float (&rows)[3][3])
{
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memcpy(rows, identity, sizeof(rows));
    if (bone == kBoneRightFinger) {
        // 30 degrees about z.
        const float a = 30.0f * kPi / 180.0f;
        const float r[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
        std::memcpy(rows, r, sizeof(rows));
    } else if (bone == kBoneLeftFinger) {
        // -25 degrees about y.
        const float a = -25.0f * kPi / 180.0f;
        const float r[3][3] = {{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
        std::memcpy(rows, r, sizeof(rows));
    }
}

// Shifting the bit pattern writes the low byte first on any host. 1.0f has the bits 3F800000 and
// goes out as 00 00 80 3F.
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(bits >> (8 * b)));
}

// One skin record of the 0xC stream: weight 1 on one palette entry; the
// bytes lie blue, green, red, alpha for components x, y, z, w.
void PutRigidSkin(std::vector<uint8_t>& out, uint32_t index)
{
    // The first four bytes are the weights and the last four the palette indices. Component x is
    // the third byte of each group, so 255 there is the full weight and the seventh byte is the
    // bone. The index is cut to eight bits, ample for twelve bones.
    const uint8_t bytes[8] = {0, 0, 255, 0, 0, 0, uint8_t(index), 0};
    out.insert(out.end(), bytes, bytes + 8);
}

// A box riding on one bone: centre relative to the bone's position, half
// extents, both before the body kind's scale.
struct SBoneBox {
    uint32_t bone;
    std::array<float, 3> offset;
    std::array<float, 3> half;
};

// Merged boxes with the bone of each vertex. The bones list runs parallel to the geometry's
// positions, and SkinnedRecord reads both with one index.
struct SBoxSet {
    SShadowGeometry geometry;
    std::vector<uint32_t> bones;  // per vertex
};

// Places the boxes in model space and merges them into one geometry. Position, offset and half
// extents share one scale, so proportions hold for each body kind. The cap's box, for example, has
// its centre at 1.6 + 0.24 = 1.84 and a half height of 0.03, and so spans 1.81 to 1.87 before
// scaling.
SBoxSet Boxes(uint32_t bodyKind, const std::vector<SBoneBox>& boxes, float unitsPerMetre = 1.0f)
{
    const float s = kMannequinScale[bodyKind] * unitsPerMetre;
    SBoxSet set;
    for (const SBoneBox& box : boxes) {
        std::array<float, 3> lo, hi;
        for (int k = 0; k < 3; ++k) {
            const float centre = (kPositions[box.bone][k] + box.offset[k]) * s;
            lo[k] = centre - box.half[k] * s;
            hi[k] = centre + box.half[k] * s;
        }
        const SShadowGeometry one = BoxGeometry(lo, hi);
        // Taken before the insertion below, since each box numbers its corners from 0. With eight
        // corners a box, the second box's indices are raised by 8.
        const uint32_t base = uint32_t(set.geometry.positions.size());
        set.geometry.positions.insert(set.geometry.positions.end(), one.positions.begin(), one.positions.end());
        for (uint32_t index : one.indices)
            set.geometry.indices.push_back(base + index);
        set.bones.insert(set.bones.end(), one.positions.size(), box.bone);
    }
    return set;
}

// Writes the three minima and then the three maxima. Empty geometry leaves the bounds as they
// were.
void SetBounds(const SShadowGeometry& geometry, float (&bounds)[6])
{
    if (geometry.positions.empty())
        return;
    // Starting from the first point, and not from zero, keeps the origin out of the bounds of a
    // mesh that lies away from it.
    for (int k = 0; k < 3; ++k) {
        bounds[k] = geometry.positions[0][k];
        bounds[3 + k] = geometry.positions[0][k];
    }
    for (const auto& p : geometry.positions) {
        for (int k = 0; k < 3; ++k) {
            bounds[k] = std::min(bounds[k], p[k]);
            bounds[3 + k] = std::max(bounds[3 + k], p[k]);
        }
    }
}

// A drawn skinned sub-mesh: position, normal, texture coordinates and the
// rigid skin, palette indices being skeleton indices (the joint lists name
// every bone in order).
SMeshRecord SkinnedRecord(const SBoxSet& set)
{
    SMeshRecord mesh;
    mesh.vertexCount = uint32_t(set.geometry.positions.size());
    mesh.indices = set.geometry.indices;
    SMeshStream standard;
    standard.format = 0x20801;
    // 32 bytes are the eight floats written per vertex below: three of position, three of normal
    // and two of texture coordinates.
    standard.stride = 32;
    SMeshStream skin;
    skin.format = 0xC;
    skin.stride = 8;
    for (size_t i = 0; i < set.geometry.positions.size(); ++i) {
        const auto& p = set.geometry.positions[i];
        // The corner's direction from the box centre serves as its normal.
        const size_t first = i - i % 8;
        // Vertices come in runs of eight, one run per box, so vertex 13 belongs to the box that
        // starts at 8. The vertex count must be a multiple of eight, or this loop would read past
        // the end.
        float centre[3] = {0, 0, 0};
        for (size_t c = first; c < first + 8; ++c) {
            for (int k = 0; k < 3; ++k)
                centre[k] += set.geometry.positions[c][k] / 8.0f;
        }
        float n[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A corner that coincides with the centre, as in a box of no size, gets a zero normal and
        // no division by zero.
        for (float& v : n)
            v = length > 0.0f ? v / length : 0.0f;
        // The texture coordinates come from the corner's number within its box: corner 3 gets (1,
        // 1) and corner 6 gets (0, 1).
        for (float f : {p[0], p[1], p[2], n[0], n[1], n[2], float(i % 2), float((i / 2) % 2)})
            PutFloat(standard.data, f);
        PutRigidSkin(skin.data, set.bones[i]);
    }
    // The skin must stay the last stream, because HeadwearModel removes it with pop_back.
    mesh.streams = {standard, skin};
    SetBounds(set.geometry, mesh.bounds);
    return mesh;
}

// The closed static mesh of the shadow: positions and the skin with
// skeleton bone indices.
SMeshRecord StaticShadowRecord(const SBoxSet& set)
{
    // Starts from the plain shadow record and appends a skin stream with one entry per vertex, in
    // the order of the positions.
    SMeshRecord mesh = ShadowMeshRecord(set.geometry);
    SMeshStream skin;
    skin.format = 0xC;
    skin.stride = 8;
    for (uint32_t bone : set.bones)
        PutRigidSkin(skin.data, bone);
    mesh.streams.push_back(skin);
    SetBounds(set.geometry, mesh.bounds);
    return mesh;
}

// An untextured material with the one colour as its diffuse entry.
SMaterialRecord Colour(float r, float g, float b)
{
    SMaterialRecord record;
    record.code = kDspMonoColorMaterialCode;
    record.colors = {{kDspIdDiffuse, r, g, b}};
    return record;
}

// Lists the bones as 0, 1, 2 and so on, which makes a palette index the same number as the
// skeleton index. PutRigidSkin can therefore store bone numbers directly.
std::vector<uint16_t> AllBones()
{
    std::vector<uint16_t> list;
    for (uint16_t b = 0; b < kMannequinBoneCount; ++b)
        list.push_back(b);
    return list;
}

struct SSubMeshShape {
    std::vector<SBoneBox> boxes;
    std::array<float, 3> colour;
};
// A named run of sub-meshes: first is an index into the model's sub-mesh list and count is how
// many follow from there.
struct SGroupSlot {
    uint8_t first;
    uint8_t count;
    std::string name;
};

// A skinned model of sub-meshes on the mannequin, with named groups.
std::vector<uint8_t> SkinnedModel(uint32_t bodyKind, const std::vector<SSubMeshShape>& subMeshes,
                                  const std::vector<SGroupSlot>& groups, float unitsPerMetre)
{
    // Each shape becomes one sub-mesh with its own material and joint list, in the given order,
    // which is the order the group slots count in.
    SMeshDescriptor descriptor;
    SMeshFile file;
    // Collects positions only, to bound the whole file; its indices stay empty and it is not
    // written.
    SShadowGeometry all;
    for (const SSubMeshShape& shape : subMeshes) {
        const SBoxSet set = Boxes(bodyKind, shape.boxes, unitsPerMetre);
        SMeshFile::SubMesh sub;
        sub.mesh = SkinnedRecord(set);
        sub.material = Colour(shape.colour[0], shape.colour[1], shape.colour[2]);
        file.subMeshes.push_back(sub);
        all.positions.insert(all.positions.end(), set.geometry.positions.begin(), set.geometry.positions.end());
        // One joint list goes in per sub-mesh, so this push must stay in step with the one to
        // subMeshes.
        descriptor.jointLists.push_back(AllBones());
    }
    for (const SGroupSlot& group : groups)
        file.slots.push_back(SSlotRecord::Named(group.first, group.count, group.name));
    SetBounds(all, file.bounds);
    descriptor.meshFiles = {{0, file}};
    descriptor.hasJointMap = true;
    // -1 leaves no bone out. The skeleton has to get the same unitsPerMetre as the boxes above, or
    // the skin would sit away from its bones.
    descriptor.skeleton = MannequinSkeletonBytes(bodyKind, -1, unitsPerMetre);
    return MeshDescriptorBytes(descriptor);
}

// The whole mannequin as boxes.
std::vector<SBoneBox> BodyBoxes()
{
    // One box per bone, 96 vertices in all. The reference mesh and the shadow mesh both use them
    // and so have the same outline. The left calf's box has its centre at 0.5 + 0.1 and a half
    // height of 0.42, and so reaches from 0.18 to 1.02 before scaling.
    return {{kBoneRoot, {0, 0, 0}, {0.16f, 0.1f, 0.1f}},      {kBoneSpine, {0, 0.1f, 0}, {0.17f, 0.1f, 0.1f}},
            {kBoneSpine1, {0, 0.1f, 0}, {0.2f, 0.12f, 0.11f}},  {kBoneHead, {0, 0.1f, 0.01f}, {0.1f, 0.12f, 0.11f}},
            {kBoneLeftUpperArm, {-0.05f, -0.2f, 0.05f}, {0.05f, 0.22f, 0.05f}},
            {kBoneLeftFinger, {0, -0.03f, 0}, {0.03f, 0.05f, 0.03f}},
            {kBoneRightUpperArm, {0.05f, -0.18f, 0.1f}, {0.05f, 0.22f, 0.06f}},
            {kBoneRightFinger, {0, -0.03f, 0}, {0.03f, 0.05f, 0.03f}},
            {kBoneLeftCalf, {0, 0.1f, 0}, {0.06f, 0.42f, 0.06f}},
            {kBoneLeftToe, {0, 0.02f, 0.02f}, {0.05f, 0.02f, 0.1f}},
            {kBoneRightCalf, {0, 0.1f, 0}, {0.06f, 0.42f, 0.06f}},
            {kBoneRightToe, {0, 0.02f, 0.02f}, {0.05f, 0.02f, 0.1f}}};
}

// The body as a single sub-mesh in one skin colour, with one group that covers it.
std::vector<uint8_t> ReferenceMesh(uint32_t bodyKind, float unitsPerMetre)
{
    return SkinnedModel(bodyKind, {{BodyBoxes(), {0.8f, 0.65f, 0.55f}}}, {{0, 1, "m_skin_sh"}}, unitsPerMetre);
}

std::vector<uint8_t> ShadowMesh(uint32_t bodyKind, float unitsPerMetre)
{
    const SBoxSet set = Boxes(bodyKind, BodyBoxes(), unitsPerMetre);
    SMeshFile file = ShadowMeshFile(set.geometry);
    // Replaces the shadow record with one that carries the skin stream, so the shadow can follow
    // the skeleton given below. The bounds are set again from the same geometry.
    file.shadow = StaticShadowRecord(set);
    SetBounds(set.geometry, file.bounds);
    SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    descriptor.skeleton = MannequinSkeletonBytes(bodyKind, -1, unitsPerMetre);
    return MeshDescriptorBytes(descriptor);
}

// One wearable item, described once for both genders. The resource number is the male one, and the
// female one lies kFemaleResourceOffset higher. The item number is the same for both, and the stem
// gives the mesh and texture names.
struct SOutfitItem {
    int32_t resource;
    int32_t item;
    const char* keyword;
    const char* stem;  // "torso_shirt": mesh "<g>_torso_shirt_01.crf"
    std::vector<SSubMeshShape> subMeshes;
    std::vector<SGroupSlot> groups;
};

// The groups count sub-meshes by their order here: the shirt's "m_shirt_sh" covers 0 and 1, and
// its "m_skin_sh" covers 2, the arms. The torso_overreach entry has two sub-meshes while its
// second group claims three from index 1. That range passes the end, and tidying the table would
// lose it.
std::vector<SOutfitItem> Outfits()
{
    return {
        {kResourceHead,
         kItemHead,
         "Head",
         "head",
         {{{{kBoneHead, {0, 0.1f, 0}, {0.11f, 0.13f, 0.12f}}}, {0.8f, 0.6f, 0.5f}},
          {{{kBoneHead, {0, 0.12f, 0.12f}, {0.06f, 0.015f, 0.01f}}}, {0.2f, 0.3f, 0.8f}}},
         {{0, 1, "m_head_sh"}, {1, 1, "m_eyes_sh"}}},
        {kResourceTorsoNaked,
         kItemTorsoNaked,
         "Torso",
         "torso_naked",
         {{{{kBoneSpine1, {0, 0.1f, 0}, {0.21f, 0.13f, 0.12f}}, {kBoneSpine, {0, 0.1f, 0}, {0.18f, 0.11f, 0.11f}}},
           {0.8f, 0.62f, 0.52f}}},
         {{0, 1, "m_skin_sh"}}},
        {kResourceTorsoShirt,
         kItemTorsoShirt,
         "Torso",
         "torso_shirt",
         {{{{kBoneSpine1, {0, 0.1f, 0}, {0.22f, 0.14f, 0.13f}}}, {0.3f, 0.5f, 0.3f}},
          {{{kBoneSpine, {0, 0.1f, 0}, {0.19f, 0.12f, 0.12f}}}, {0.25f, 0.45f, 0.25f}},
          {{{kBoneLeftUpperArm, {-0.05f, -0.2f, 0.05f}, {0.055f, 0.23f, 0.055f}},
            {kBoneRightUpperArm, {0.05f, -0.18f, 0.1f}, {0.055f, 0.23f, 0.065f}}},
           {0.8f, 0.62f, 0.52f}}},
         {{0, 2, "m_shirt_sh"}, {2, 1, "m_skin_sh"}}},
        {kResourceTorsoOverreach,
         kItemTorsoOverreach,
         "Torso",
         "torso_overreach",
         {{{{kBoneSpine, {0, 0.1f, 0}, {0.19f, 0.12f, 0.12f}}}, {0.8f, 0.62f, 0.52f}},
          {{{kBoneSpine1, {0, 0.1f, 0}, {0.22f, 0.14f, 0.13f}}}, {0.6f, 0.2f, 0.2f}}},
         {{0, 1, "m_skin_sh"}, {1, 3, "m_shirt_sh"}}},
        {kResourceLegs,
         kItemLegs,
         "Legs",
         "legs",
         {{{{kBoneLeftCalf, {0, 0.1f, 0}, {0.07f, 0.43f, 0.07f}}, {kBoneRightCalf, {0, 0.1f, 0}, {0.07f, 0.43f, 0.07f}}},
           {0.2f, 0.2f, 0.5f}}},
         {{0, 1, "m_legs_sh"}}},
        {kResourceFeet,
         kItemFeet,
         "Feet",
         "feet",
         {{{{kBoneLeftToe, {0, 0.03f, 0.02f}, {0.06f, 0.03f, 0.11f}}, {kBoneRightToe, {0, 0.03f, 0.02f}, {0.06f, 0.03f, 0.11f}}},
           {0.3f, 0.2f, 0.1f}}},
         {{0, 1, "m_feet_sh"}}},
        {kResourceCap,
         kItemCap,
         "Cap",
         "cap",
         {{{{kBoneHead, {0, 0.24f, 0.02f}, {0.12f, 0.03f, 0.13f}}}, {0.5f, 0.4f, 0.1f}}},
         {{0, 1, "m_cap_sh"}}},
        {kResourceVest,
         kItemVest,
         "Vest",
         "vest",
         {{{{kBoneSpine1, {0, 0.08f, 0}, {0.23f, 0.12f, 0.14f}}}, {0.35f, 0.35f, 0.3f}}},
         {{0, 1, "m_vest_sh"}}},
        {kResourceGlasses,
         kItemGlasses,
         "Glasses",
         "glasses",
         {{{{kBoneHead, {0, 0.12f, 0.13f}, {0.08f, 0.02f, 0.01f}}}, {0.1f, 0.1f, 0.1f}}},
         {{0, 1, "m_glasses_sh"}}},
        {kResourcePouch,
         kItemPouch,
         "Attachment",
         "pouch",
         {{{{kBoneRoot, {0.18f, 0, 0.05f}, {0.04f, 0.06f, 0.05f}}}, {0.4f, 0.3f, 0.2f}}},
         {{0, 1, "m_pouch_sh"}}},
        {kResourceRadio,
         kItemRadio,
         "Attachment",
         "radio",
         {{{{kBoneSpine1, {0, 0.1f, -0.16f}, {0.08f, 0.1f, 0.04f}}}, {0.2f, 0.25f, 0.2f}}},
         {{0, 1, "m_radio_sh"}}},
    };
}

// Expects the male resource number, since the table holds no female ones. The table is built on
// the first call and lives until the program ends, so the returned pointer stays valid. An unknown
// number gives null.
const SOutfitItem* FindOutfitByResource(int32_t resource)
{
    static const std::vector<SOutfitItem> outfits = Outfits();
    for (const SOutfitItem& outfit : outfits) {
        if (outfit.resource == resource)
            return &outfit;
    }
    return nullptr;
}

// Works on a table of its own, so a pointer from here differs from the one FindOutfitByResource
// returns for the same outfit. Compare the numbers, not the pointers.
const SOutfitItem* FindOutfitByItem(int32_t item)
{
    static const std::vector<SOutfitItem> outfits = Outfits();
    for (const SOutfitItem& outfit : outfits) {
        if (outfit.item == item)
            return &outfit;
    }
    return nullptr;
}

// A 4 x 4 image told apart from the others by its name.
std::vector<uint8_t> NamedImage(const std::string& name)
{
    // The checksum of the name is the base colour, and each of the 16 pixels adds a small step to
    // it. The result depends on the name alone and is the same on each run.
    const uint32_t hash = CBaseChecksum32::Update(0, name.data(), name.size());
    tools::d3dx::DdsShape shape;
    for (uint32_t i = 0; i < 16; ++i) {
        // The mask lets the sum wrap within the 24 colour bits, so a carry cannot reach the alpha
        // byte, which stays at 255.
        const uint32_t argb = 0xFF000000u | ((hash + i * 0x000301u) & 0x00FFFFFFu);
        for (int b = 0; b < 4; ++b)
            shape.data.push_back(uint8_t(argb >> (8 * b)));
    }
    return tools::d3dx::DdsFile(shape);
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A rigid weapon model of boxes along +z.
std::vector<uint8_t> BoxModel(const std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>>& boxes,
                              const std::array<float, 3>& colour, bool shadow, float unitsPerMetre)
{
    // Boxes are given here as low and high corners, unlike SBoneBox with its centre and half
    // extents. The model has no skeleton and no skin.
    SShadowGeometry all;
    // The box is copied on purpose: the scaling below changes the copy and leaves the caller's
    // list in metres.
    for (auto box : boxes) {
        for (int k = 0; k < 3; ++k) {
            box.first[size_t(k)] *= unitsPerMetre;
            box.second[size_t(k)] *= unitsPerMetre;
        }
        const SShadowGeometry one = BoxGeometry(box.first, box.second);
        const uint32_t base = uint32_t(all.positions.size());
        all.positions.insert(all.positions.end(), one.positions.begin(), one.positions.end());
        for (uint32_t index : one.indices)
            all.indices.push_back(base + index);
    }
    // A shadow model is complete after this call but for its bounds. The drawn form gets one
    // coloured sub-mesh instead, and the colour argument matters only there.
    SMeshFile file = shadow ? ShadowMeshFile(all) : SMeshFile{};
    if (!shadow) {
        SMeshFile::SubMesh sub;
        sub.mesh = ShadowMeshRecord(all);
        SetBounds(all, sub.mesh.bounds);
        sub.material = Colour(colour[0], colour[1], colour[2]);
        file.subMeshes = {sub};
    }
    SetBounds(all, file.bounds);
    SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return MeshDescriptorBytes(descriptor);
}

// A weapon's base boxes and one upgrade box, as low and high corners in metres. The upgrade is
// read only when upgradable is set.
struct SWeaponModel {
    uint32_t id;
    const char* name;
    bool upgradable;
    std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> body;
    std::pair<std::array<float, 3>, std::array<float, 3>> upgrade;
    std::array<float, 3> colour;
};

// Each name is the stem for the weapon's model files and template assets. The rifle's two boxes
// meet at z = 0.4 and run from -0.2 to 0.9. The plain rifle has the same boxes in another colour,
// and its empty upgrade goes unread.
std::vector<SWeaponModel> Weapons()
{
    return {
        {kRifleTemplateId,
         "rifle",
         true,
         {{{-0.03f, -0.08f, -0.2f}, {0.03f, 0.06f, 0.4f}}, {{-0.015f, 0.025f, 0.4f}, {0.015f, 0.055f, 0.9f}}},
         {{-0.02f, 0.06f, 0.1f}, {0.02f, 0.1f, 0.3f}},
         {0.25f, 0.2f, 0.15f}},
        {kLauncherTemplateId,
         "launcher",
         true,
         {{{-0.08f, 0.0f, -0.5f}, {0.08f, 0.16f, 1.1f}}, {{-0.02f, -0.12f, 0.1f}, {0.02f, 0.0f, 0.2f}}},
         {{-0.03f, 0.16f, 0.2f}, {0.03f, 0.22f, 0.4f}},
         {0.3f, 0.35f, 0.2f}},
        {kAttachmentTemplateId,
         "attachment",
         true,
         {{{-0.02f, -0.05f, 0.0f}, {0.02f, -0.01f, 0.25f}}},
         {{-0.025f, -0.06f, 0.0f}, {0.025f, -0.05f, 0.1f}},
         {0.1f, 0.1f, 0.1f}},
        {kPlainRifleTemplateId,
         "rifle_plain",
         false,
         {{{-0.03f, -0.08f, -0.2f}, {0.03f, 0.06f, 0.4f}}, {{-0.015f, 0.025f, 0.4f}, {0.015f, 0.055f, 0.9f}}},
         {},
         {0.2f, 0.2f, 0.2f}},
    };
}

// The portraits' skeleton: the mannequin's at the portrait scale.
std::vector<uint8_t> PortraitSkeletonBytes(uint32_t bodyKind)
{
    // Follows MannequinSkeletonBytes, with kPortraitScale in place of the unit scale and without
    // the choice to drop a bone. PortraitModel scales its vertices by the same factor.
    CToolSkeletonWriter writer;
    int32_t written[kMannequinBoneCount];
    for (uint32_t b = 0; b < kMannequinBoneCount; ++b) {
        float rows[3][3];
        Rotation(b, rows);
        SToolBind bind;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                bind[i][j] = rows[i][j];
            bind[3][i] = kPositions[b][i] * kMannequinScale[bodyKind] * kPortraitScale;
        }
        // The parent's entry is already filled, because kParents puts parents before their
        // children.
        written[b] = int32_t(writer.AddBone(kMannequinBones[b], kParents[b] >= 0 ? written[kParents[b]] : -1, bind));
    }
    return writer.Build();
}

// The names arrive as "_c", "_n", "_x", while the entries here go diffuse, specular, normals;
// hence the indices 0, 2, 1. The head's fourth name, the beard, is not used.
SMaterialRecord PortraitSkinMaterial(uint32_t gender)
{
    SMaterialRecord record;
    record.code = uint16_t('s') << 8 | uint16_t('t');
    const std::vector<std::string> names = OutfitTextureNames(kItemHead, gender);
    record.textures = {{kDspIdDiffuse, names[0] + ".dds", 0}, {kDspIdSpecular, names[2] + ".dds", 0},
                       {kDspIdNormals, names[1] + ".dds", 0}};
    return record;
}

std::vector<uint8_t> PortraitModel(uint32_t gender)
{
    // The portrait faces -z, whereas the outfit head has its eyes at +z. The head box ends at z =
    // -0.12 and the eye boxes span -0.13 to -0.11, so they stand out by 0.01 before scaling.
    const std::vector<std::pair<std::vector<SBoneBox>, SMaterialRecord>> shapes = {
        {{{kBoneHead, {0, 0.1f, 0}, {0.11f, 0.13f, 0.12f}}}, PortraitSkinMaterial(gender)},
        {{{kBoneHead, {0.04f, 0.12f, -0.12f}, {0.02f, 0.012f, 0.01f}}, {kBoneHead, {-0.04f, 0.12f, -0.12f}, {0.02f, 0.012f, 0.01f}}},
         Colour(0.2f, 0.3f, 0.8f)},
        {{{kBoneSpine1, {0, 0.15f, 0}, {0.24f, 0.12f, 0.13f}}}, Colour(0.3f, 0.45f, 0.3f)}};
    SMeshDescriptor descriptor;
    SMeshFile file;
    SShadowGeometry all;
    for (const auto& [boxes, material] : shapes) {
        SBoxSet set = Boxes(gender, boxes);
        // Boxes has applied the body kind's scale only. This brings the vertices to the scale of
        // PortraitSkeletonBytes, and it must happen before the record and the bounds are made from
        // them.
        for (auto& p : set.geometry.positions)
            for (float& v : p)
                v *= kPortraitScale;
        SMeshFile::SubMesh sub;
        sub.mesh = SkinnedRecord(set);
        sub.material = material;
        file.subMeshes.push_back(sub);
        all.positions.insert(all.positions.end(), set.geometry.positions.begin(), set.geometry.positions.end());
        descriptor.jointLists.push_back(AllBones());
    }
    // The slot numbers follow the order of the shapes above: head, eyes, shirt.
    file.slots = {SSlotRecord::Named(0, 1, "m_head_sh"), SSlotRecord::Named(1, 1, "m_eyes_sh"),
                  SSlotRecord::Named(2, 1, "m_shirt_sh")};
    SetBounds(all, file.bounds);
    descriptor.meshFiles = {{0, file}};
    descriptor.hasJointMap = true;
    descriptor.skeleton = PortraitSkeletonBytes(gender);
    return MeshDescriptorBytes(descriptor);
}

// A rigid model of boxes in the head bone's space, one sub-mesh per part.
std::vector<uint8_t> HeadwearModel(const std::vector<std::pair<std::vector<std::array<float, 6>>, SMaterialRecord>>& parts,
                                   const std::vector<SGroupSlot>& groups = {})
{
    // Each part becomes a sub-mesh of its own. A box is six numbers, the low corner and then the
    // high one, already in portrait units, so no scale is applied.
    SMeshFile file;
    SShadowGeometry all;
    for (const auto& [boxes, material] : parts) {
        SShadowGeometry geometry;
        for (const auto& box : boxes) {
            const SShadowGeometry one = BoxGeometry({box[0], box[1], box[2]}, {box[3], box[4], box[5]});
            const uint32_t base = uint32_t(geometry.positions.size());
            geometry.positions.insert(geometry.positions.end(), one.positions.begin(), one.positions.end());
            for (uint32_t index : one.indices)
                geometry.indices.push_back(base + index);
        }
        // Positions, normals and texture coordinates, without a skin.
        SBoxSet set;
        set.geometry = geometry;
        // SkinnedRecord reads a bone for each vertex, so the list needs its full length even
        // though the skin made from it is thrown away next.
        set.bones.assign(geometry.positions.size(), 0);
        SMeshFile::SubMesh sub;
        sub.mesh = SkinnedRecord(set);
        // Drops the skin stream, the last one SkinnedRecord adds, and leaves the stream with
        // positions, normals and texture coordinates.
        sub.mesh.streams.pop_back();
        sub.material = material;
        file.subMeshes.push_back(sub);
        all.positions.insert(all.positions.end(), geometry.positions.begin(), geometry.positions.end());
    }
    for (const SGroupSlot& group : groups)
        file.slots.push_back(SSlotRecord::Named(group.first, group.count, group.name));
    SetBounds(all, file.bounds);
    SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return MeshDescriptorBytes(descriptor);
}

// Two stacked boxes that meet at y = 2.7, the upper one narrower. The model is the same for both
// genders.
std::vector<uint8_t> PortraitCap()
{
    return HeadwearModel({{{{-1.25f, 2.1f, -1.5f, 1.25f, 2.7f, 1.1f}, {-0.9f, 2.7f, -0.9f, 0.9f, 3.1f, 0.9f}},
                           Colour(0.45f, 0.4f, 0.15f)}},
                         {{0, 1, "m_cap_sh"}});
}

std::vector<uint8_t> PortraitGlasses(uint32_t gender)
{
    // The lenses: the multi-platform blended material over the glasses' texture.
    SMaterialRecord lens;
    lens.code = uint16_t('m') << 8 | uint16_t('b');
    const std::string texture = OutfitTextureNames(kItemGlasses, gender)[0] + ".dds";
    // One texture serves both entries, so the material needs no image beyond those written for the
    // glasses outfit.
    lens.textures = {{kDspIdDiffuse, texture, 0}, {DspCustomId(1), texture, 0}};
    // The lenses lie within the frame's depth: z from -1.34 to -1.3, against -1.35 to -1.25 for
    // the frame.
    return HeadwearModel({{{{-0.85f, 1.15f, -1.35f, 0.85f, 1.3f, -1.25f}}, Colour(0.1f, 0.1f, 0.1f)},
                          {{{-0.75f, 0.95f, -1.34f, -0.1f, 1.35f, -1.3f}, {0.1f, 0.95f, -1.34f, 0.75f, 1.35f, -1.3f}}, lens}});
}

}  // namespace

// Fills rows 0 to 2 with the rotation and row 3 with the scaled position. Both are in model space
// and not relative to the parent. The body kind must be below 3 and the bone below
// kMannequinBoneCount, as neither is checked.
void MannequinBind(uint32_t bodyKind, uint32_t bone, SToolBind& out, float unitsPerMetre)
{
    float rows[3][3];
    Rotation(bone, rows);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = rows[i][j];
        out[3][i] = kPositions[bone][i] * kMannequinScale[bodyKind] * unitsPerMetre;
    }
}

// Writes the skeleton, if wanted without one bone, whose children then hang on its parent. Without
// bone 2, for example, bones 3, 4 and 6 attach to bone 1. The binds are in model space, so those
// children keep their places.
std::vector<uint8_t> MannequinSkeletonBytes(uint32_t bodyKind, int32_t withoutBone, float unitsPerMetre)
{
    CToolSkeletonWriter writer;
    int32_t written[kMannequinBoneCount];
    for (uint32_t b = 0; b < kMannequinBoneCount; ++b) {
        written[b] = -1;
        if (int32_t(b) == withoutBone)
            continue;
        int32_t parent = kParents[b];
        // Without bone 0 the parent becomes -1, and bones 1, 8 and 10 are written as roots.
        while (parent >= 0 && parent == withoutBone)
            parent = kParents[parent];
        SToolBind bind;
        MannequinBind(bodyKind, b, bind, unitsPerMetre);
        // The writer's own index is kept because numbers after a left-out bone no longer match the
        // table's.
        written[b] = int32_t(writer.AddBone(kMannequinBones[b], parent >= 0 ? written[parent] : -1, bind));
    }
    return writer.Build();
}

// Builds the names from kind, clip number or length, and for the female a variant. The male gets
// 40 talk clips and 11 others; the female has each of these in four variants, 204 in all, which
// makes 255 names. CharacterSetFiles reads the durations back out of these names, so their pattern
// must not change on one side only.
std::vector<std::string> PortraitClipNames()
{
    static const char* const kinds[11] = {"idle_loop_relaxed",  "idle_loop_injured", "idle_loop_angry",
                                          "walk",               "run",               "attack",
                                          "talk_loop_relaxed",  "talk_loop_happy",   "talk_loop_angry",
                                          "talk_loop_surprised", "hit_react"};
    static const int32_t counts[11] = {3, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3};
    static const char* const lengths[10] = {"15", "30", "45", "60", "75", "90", "120", "180", "240", "300"};
    static const char* const variants[4] = {"14", "17", "25", "75"};
    std::vector<std::string> names;
    char buffer[256];
    for (int gender = 0; gender < 2; ++gender) {
        for (int kind = 0; kind < 11; ++kind) {
            // Kinds 6 to 9 are the talk loops. They come in ten lengths, and the counts table is
            // read for the other kinds alone.
            const bool talk = kind >= 6 && kind <= 9;
            if (gender == 0 && talk) {
                for (const char* length : lengths) {
                    std::snprintf(buffer, sizeof(buffer), "%s_portrait_%s_%sframes_01.caf", kLongNames[0],
                                  kinds[kind], length);
                    names.push_back(buffer);
                }
            } else if (gender == 0) {
                for (int k = 1; k <= counts[kind]; ++k) {
                    // "%2.2d" pads to two digits, so 1 becomes "01"; the duration parser takes
                    // exactly two.
                    std::snprintf(buffer, sizeof(buffer), "%s_portrait_%s_%2.2d.caf", kLongNames[0], kinds[kind], k);
                    names.push_back(buffer);
                }
            } else if (talk) {
                for (const char* variant : variants) {
                    for (const char* length : lengths) {
                        std::snprintf(buffer, sizeof(buffer), "%s_portrait_%s_%sframes_01_%s.caf", kLongNames[1],
                                      kinds[kind], length, variant);
                        names.push_back(buffer);
                    }
                }
            } else {
                for (int k = 1; k <= counts[kind]; ++k) {
                    for (const char* variant : variants) {
                        std::snprintf(buffer, sizeof(buffer), "%s_portrait_%s_%2.2d_%s.caf", kLongNames[1],
                                      kinds[kind], k, variant);
                        names.push_back(buffer);
                    }
                }
            }
        }
    }
    return names;
}

// Nods the head by 10 degrees about x and back. The keys stay at 0, 0.5 and 1 second whatever the
// argument is, and only the stated duration changes.
std::vector<uint8_t> PortraitClipBytes(float seconds)
{
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack(kMannequinBones[kBoneHead], 1);
    const float tangent[4] = {0, 0, 0, 0};
    const float rest[4] = {0, 0, 0, 1};
    const float half = 10.0f * kPi / 360.0f;
    const float nod[4] = {std::sin(half), 0, 0, std::cos(half)};
    writer.AddKey(track, 0.0f, rest, tangent);
    writer.AddKey(track, 0.5f, nod, tangent);
    writer.AddKey(track, 1.0f, rest, tangent);
    writer.SetDuration(seconds);
    writer.SetWrapMode(1);
    return writer.Build();
}

// Takes the male resource number for either gender; gender 1 with the shirt gives
// "f_torso_shirt_01.crf". An unknown number gives an empty string.
std::string OutfitMeshName(int32_t resource, uint32_t gender)
{
    const SOutfitItem* outfit = FindOutfitByResource(resource);
    return outfit ? std::string(kShortNames[gender]) + "_" + outfit->stem + "_01.crf" : std::string();
}

// Returns the names without folder or extension, in the fixed order "_c", "_n", "_x" that
// PortraitSkinMaterial indexes. An unknown item gives an empty list, so callers that index it must
// pass an item from the table.
std::vector<std::string> OutfitTextureNames(int32_t item, uint32_t gender)
{
    const SOutfitItem* outfit = FindOutfitByItem(item);
    if (outfit == nullptr)
        return {};
    const std::string stem = std::string(kShortNames[gender]) + "_" + outfit->stem + "_01";
    std::vector<std::string> names = {stem + "_c", stem + "_n", stem + "_x"};
    // The head has a fourth entry. For the female it is an empty string that keeps the place, and
    // CharacterSetFiles writes no image for it.
    if (item == kItemHead)
        names.push_back(gender == 0 ? stem + "_beard" : std::string());
    return names;
}

// Declares the resources first and then the parts that refer to them by number. The resource
// numbers are built the same way in both steps, male number plus gender offset, so that each part
// finds its mesh.
std::string CharacterBodyFileText()
{
    CToolPlayerBodyFile file;
    file.Comment("Character models and the items drawn with them.", true);
    for (uint32_t gender = 0; gender < 2; ++gender) {
        file.Comment(std::string(kLongNames[gender]) + " models");
        // The offset goes into the number only; the name lookup needs the plain male number.
        for (const SOutfitItem& outfit : Outfits())
            file.Resource(outfit.resource + int32_t(gender) * kFemaleResourceOffset, OutfitMeshName(outfit.resource, gender));
    }
    for (const SOutfitItem& outfit : Outfits()) {
        for (uint32_t gender = 0; gender < 2; ++gender) {
            file.Part(outfit.keyword, outfit.item, gender == 0 ? 'm' : 'f',
                      outfit.resource + int32_t(gender) * kFemaleResourceOffset, OutfitTextureNames(outfit.item, gender));
        }
    }
    file.Comment("Portraits: the models and what the heads wear");
    for (uint32_t gender = 0; gender < 2; ++gender) {
        const int32_t offset = int32_t(gender) * kFemaleResourceOffset;
        const std::string g = kShortNames[gender];
        file.Resource(kResourcePortrait + offset, g + "_portrait_01.crf");
        file.Resource(kResourcePortraitCap + offset, g + "_portrait_cap_01.crf");
        file.Resource(kResourcePortraitGlasses + offset, g + "_portrait_glasses_01.crf");
    }
    for (uint32_t gender = 0; gender < 2; ++gender) {
        const int32_t offset = int32_t(gender) * kFemaleResourceOffset;
        const char letter = gender == 0 ? 'm' : 'f';
        // The portrait items have no entry in Outfits, so the texture names are looked up under
        // the ordinary cap and, below, the ordinary glasses.
        file.Part("Cap", kItemPortraitCap, letter, kResourcePortraitCap + offset, OutfitTextureNames(kItemCap, gender));
        file.Part("Glasses", kItemPortraitGlasses, letter, kResourcePortraitGlasses + offset,
                  OutfitTextureNames(kItemGlasses, gender));
    }
    return file.Text();
}

std::string MannequinRagdollText(uint32_t bodyKind, float unitsPerMetre)
{
    // Scripts hold lengths before kScriptScale, so sizes are divided by it here. The head, at 1.6
    // + 0.1 = 1.7 metres, is written as about 0.321 for a body scale of 1 and one unit per metre.
    const float s = kMannequinScale[bodyKind] * unitsPerMetre / kScriptScale;
    // Gives the bone's place raised by dy. The shift is in metres before scaling, like the table's
    // values.
    auto at = [&](uint32_t bone, float dy) {
        return SToolVec3{kPositions[bone][0] * s, (kPositions[bone][1] + dy) * s, kPositions[bone][2] * s};
    };
    CToolRagdollDescription ragdoll;
    ragdoll.Material("flesh", 0.6f, 0.5f, 0.1f);
    // The joints below name their bodies by these strings, so an actor and its joints must be
    // renamed together, along with kRagdollBodies.
    ragdoll.Actor("head", at(kBoneHead, 0.1f), nullptr,
                  CToolLayoutScript().Sphere("flesh", {0, 0, 0}, 0.12f * s).Mass(4).Text());
    ragdoll.Actor("torso", at(kBoneSpine, 0.15f), nullptr,
                  CToolLayoutScript().Box("flesh", {0, 0, 0}, {0.2f * s, 0.3f * s, 0.12f * s}).Mass(30).Text());
    ragdoll.Actor("lowLeg_Lf", at(kBoneLeftCalf, 0.0f), nullptr,
                  CToolLayoutScript().Capsule("flesh", {0, 0, 0}, 0.06f * s, 0.4f * s).Mass(5).Text());
    ragdoll.Actor("lowLeg_Rt", at(kBoneRightCalf, 0.0f), nullptr,
                  CToolLayoutScript().Capsule("flesh", {0, 0, 0}, 0.06f * s, 0.4f * s).Mass(5).Text());
    auto anchor = [&](uint32_t bone, float dy) {
        const SToolVec3 p = at(bone, dy);
        return "anchor " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    };
    ragdoll.Joint("Neck", "spherical", "torso", "head",
                  anchor(kBoneHead, 0.0f) + "axis 0 1 0\nsetswing 0.3 1 0\nsetprojection 0.5\n");
    // The hip anchor lies 0.4 above the calf bone, at 0.5 + 0.4 = 0.9 before scaling, since the
    // mannequin has no thigh bone to take it from.
    ragdoll.Joint("Hip_Lf", "revolute", "torso", "lowLeg_Lf",
                  anchor(kBoneLeftCalf, 0.4f) + "axis 1 0 0\nangularlimits -60 10\nsetprojection 0.5\n");
    ragdoll.Joint("Hip_Rt", "revolute", "torso", "lowLeg_Rt",
                  anchor(kBoneRightCalf, 0.4f) + "axis 1 0 0\nangularlimits -60 10\nsetprojection 0.5\n");
    return ragdoll.Text();
}

// Links the twelve bones to the four bodies in both directions and then gives the rest offsets of
// bodies and joints. Spine and arms follow the torso, and each toe follows its calf's body.
std::vector<uint8_t> MannequinRagdollBom(uint32_t bodyKind, float unitsPerMetre)
{
    // The body each bone follows, and the bone each body drives.
    constexpr uint32_t kBodyOfBone[kMannequinBoneCount] = {1, 1, 1, 0, 1, 1, 1, 1, 2, 2, 3, 3};
    constexpr uint32_t kBoneOfBody[4] = {kBoneHead, kBoneSpine, kBoneLeftCalf, kBoneRightCalf};
    // Unlike in the ragdoll text, lengths here are not divided by kScriptScale.
    const float s = kMannequinScale[bodyKind] * unitsPerMetre;
    CToolBomWriter writer;
    for (uint32_t b = 0; b < kMannequinBoneCount; ++b) {
        SToolBoneRecord bone;
        bone.items.push_back({int32_t(kBodyOfBone[b]), 1.0f, 0, 0});
        writer.AddBone(bone);
    }
    // The loop number is the body number of kRagdollBodies and also the layout key, so keys 0 to 3
    // are the bodies. The pair for body 2 is (2, 12).
    for (uint32_t body = 0; body < 4; ++body) {
        SToolBodyRecord record;
        record.items.push_back({2, kBoneOfBody[body], 1.0f, 0, 0});
        writer.AddBody(record);
        SToolLayoutRecord layout;
        layout.key = int32_t(body);
        for (int k = 0; k < 3; ++k)
            layout.offset[k] = kPositions[kBoneOfBody[body]][k] * s;
        layout.pairs = {{int32_t(body), int32_t(10 + body)}};
        writer.AddLayoutRecord(layout);
    }
    const uint32_t jointBones[3] = {kBoneHead, kBoneLeftCalf, kBoneRightCalf};
    for (uint32_t j = 0; j < 3; ++j) {
        SToolLayoutRecord layout;
        // Joint keys go on after the four bodies: 4 for the neck, 5 for the left hip and 6 for the
        // right, in the order the ragdoll text declares them.
        layout.key = int32_t(4 + j);
        for (int k = 0; k < 3; ++k)
            layout.offset[k] = kPositions[jointBones[j]][k] * s;
        writer.AddLayoutRecord(layout);
    }
    return writer.Build();
}

// Names the assets that CharacterSetFiles writes for the same Weapons table. The paths use
// backslashes here and forward slashes there, and the stems and suffixes must stay equal.
STemplateBlock WeaponTemplateBlock()
{
    STemplateBlock block;
    block.kind = 0;
    for (const SWeaponModel& weapon : Weapons()) {
        const std::string model = std::string("models\\") + weapon.name;
        STemplateRecord record;
        record.id = weapon.id;
        record.name = weapon.name;
        record.states = {{"default", 0, {model + ".crf"}}, {"shadow", 0, {model + "_shadow.crf"}}};
        // The upgradable state lists the base model before the upgrade. The same flag decides
        // whether the upgrade file is written.
        if (weapon.upgradable)
            record.states.push_back({"upgradable", 0, {model + ".crf", model + "_upgrade.crf"}});
        block.records.push_back(record);
    }
    return block;
}

STemplateFile WeaponTemplateFile()
{
    STemplateFile file;
    file.blocks = {WeaponTemplateBlock()};
    return file;
}

// Returns the files without touching the disk. The body models, ragdolls and weapons follow
// unitsPerMetre; the portraits do not, as they have their own scale.
std::vector<SToolDataFile> CharacterSetFiles(float unitsPerMetre)
{
    std::vector<SToolDataFile> files;
    // Models.
    for (uint32_t kind = 0; kind < 3; ++kind) {
        files.push_back({std::string("character/") + kShortNames[kind] + "_ref_mesh.crf", ReferenceMesh(kind, unitsPerMetre)});
        files.push_back({std::string("character/") + kLongNames[kind] + "_shadowmesh_01.crf", ShadowMesh(kind, unitsPerMetre)});
    }
    for (uint32_t gender = 0; gender < 2; ++gender) {
        for (const SOutfitItem& outfit : Outfits()) {
            files.push_back({"character/" + OutfitMeshName(outfit.resource, gender),
                             SkinnedModel(gender, outfit.subMeshes, outfit.groups, unitsPerMetre)});
            for (const std::string& texture : OutfitTextureNames(outfit.item, gender)) {
                // Skips the female head's empty beard entry, which would otherwise give a file
                // named only ".dds".
                if (!texture.empty())
                    files.push_back({"textures/characters/" + texture + ".dds", NamedImage(texture)});
            }
        }
    }
    for (uint32_t gender = 0; gender < 2; ++gender) {
        const std::string g = kShortNames[gender];
        files.push_back({"character/" + g + "_portrait_01.crf", PortraitModel(gender)});
        files.push_back({"character/" + g + "_portrait_cap_01.crf", PortraitCap()});
        files.push_back({"character/" + g + "_portrait_glasses_01.crf", PortraitGlasses(gender)});
    }
    files.push_back({"configs/playerbodies.txt", Bytes(CharacterBodyFileText())});
    // Skin and eye textures.
    static const char* const colours[3] = {"white", "brown", "black"};
    static const char* const eyes[4] = {"m_eyes_blue_c", "m_eyes_brown_c", "m_eyes_green_c", "m_eyes_grey_c"};
    std::vector<std::string> textures;
    for (uint32_t kind = 0; kind < 3; ++kind) {
        for (const char* colour : colours)
            textures.push_back(std::string(kShortNames[kind]) + "_skin_" + colour + "_01_c");
        textures.push_back(std::string(kShortNames[kind]) + "_skin_01_n");
        textures.push_back(std::string(kShortNames[kind]) + "_skin_01_x");
    }
    textures.insert(textures.end(), std::begin(eyes), std::end(eyes));
    textures.push_back(kNeutralNormalTexture);
    for (const std::string& texture : textures)
        files.push_back({"textures/characters/" + texture + ".dds", NamedImage(texture)});
    // Portrait clips: talk loops last their frame counts, the other kinds
    // 1 + 0.25 k seconds for their clip k.
    for (const std::string& name : PortraitClipNames()) {
        float seconds = 0.0f;
        const size_t frames = name.find("frames_");
        if (frames != std::string::npos) {
            // Finds the underscore before the number. In
            // "male_portrait_talk_loop_happy_45frames_01.caf" this cuts out "45", and the clip
            // lasts 45 / kPortraitFramesPerSecond seconds.
            size_t start = name.rfind('_', frames - 1) + 1;
            seconds = float(std::stoi(name.substr(start, frames - start))) / kPortraitFramesPerSecond;
        } else {
            const size_t dot = name.find("_portrait_");
            // The two digits after the kind name.
            const size_t digits = name.find_first_of("0123456789", dot + 10);
            seconds = 1.0f + 0.25f * float(std::stoi(name.substr(digits, 2)));
        }
        files.push_back({"character/" + name, PortraitClipBytes(seconds)});
    }
    // Ragdoll sets: the death ragdoll is the male's.
    for (uint32_t set = 0; set < 4; ++set) {
        // Sets 0 and 1 both use the male, set 2 the female and set 3 the child.
        const uint32_t kind = set == 0 ? 0 : set - 1;
        files.push_back({std::string("configs/") + kRagdollSetNames[set] + ".txt", Bytes(MannequinRagdollText(kind, unitsPerMetre))});
        files.push_back({std::string("configs/") + kRagdollSetNames[set] + ".bom", MannequinRagdollBom(kind, unitsPerMetre)});
    }
    // Weapon models and their templates.
    for (const SWeaponModel& weapon : Weapons()) {
        const std::string model = std::string("models/") + weapon.name;
        files.push_back({model + ".crf", BoxModel(weapon.body, weapon.colour, false, unitsPerMetre)});
        files.push_back({model + "_shadow.crf", BoxModel(weapon.body, weapon.colour, true, unitsPerMetre)});
        if (weapon.upgradable)
            files.push_back(
                {model + "_upgrade.crf", BoxModel({weapon.upgrade}, {0.05f, 0.05f, 0.05f}, false, unitsPerMetre)});
    }
    files.push_back({"character_set.vtp", WriteTemplateFile(WeaponTemplateFile())});
    return files;
}

// Writes the files under root, replaces existing ones and stops at the first failure. Files
// written before it stay on disk.
bool WriteDataFiles(const std::string& root, const std::vector<SToolDataFile>& files)
{
    for (const SToolDataFile& file : files) {
        const std::filesystem::path path = std::filesystem::path(root) / file.path;
        std::error_code error;
        // The error is not examined here: if the folder is missing, opening the file fails and the
        // check below returns false.
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out)
            return false;
    }
    return true;
}

bool WriteCharacterSet(const std::string& root, float unitsPerMetre)
{
    return WriteDataFiles(root, CharacterSetFiles(unitsPerMetre));
}

// Adds the missing clothing lines to each Character block and keeps the lines already there. A
// second run over the result changes nothing, because the added lines match the test for existing
// ones.
std::string DressCharacters(const std::string& charactersText)
{
    // The order here is the order of the added lines. An armedOnly part goes only to factions 1 to
    // 4.
    static const struct {
        const char* keyword;
        int32_t item;
        bool armedOnly;
    } kParts[] = {{"Head", kItemHead, false},
                  {"Torso", kItemTorsoShirt, false},
                  {"Vest", kItemVest, true},
                  {"Legs", kItemLegs, false},
                  {"Feet", kItemFeet, false}};
    std::string text = charactersText;
    const std::string head = "Character(\"";
    // Text is inserted only after the current match, so the position stays valid and the search
    // can go on from the next character.
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t open = text.find("{\n", at);
        const size_t close = open == std::string::npos ? std::string::npos : text.find("\n}", open);
        // A block without its end stops the whole pass; blocks already handled keep their
        // additions.
        if (close == std::string::npos)
            break;
        // The faction after the name: Character("Name", faction).
        const size_t comma = text.find("\", ", at + head.size());
        // The 3 skips the quote, comma and space, so Character("Guard", 2) gives 2 and a vest.
        // When no faction stands before the opening brace the value is 0, and no vest is added.
        const int32_t faction = comma < open ? std::atoi(text.c_str() + comma + 3) : 0;
        const std::string body = text.substr(open, close - open);
        std::string lines;
        for (const auto& part : kParts) {
            if (part.armedOnly && (faction < 1 || faction > 4))
                continue;
            // The body starts at the brace, so the first line too has a newline before it to
            // match. The space after the keyword keeps a longer word with the same beginning from
            // counting.
            if (body.find(std::string("\n    ") + part.keyword + " ") != std::string::npos)
                continue;
            lines += std::string("    ") + part.keyword + " " + std::to_string(part.item) + "\n";
        }
        // Goes in just past the brace and its newline, ahead of the existing lines. This also
        // works for an empty block.
        text.insert(open + 2, lines);
    }
    return text;
}

}  // namespace Tools
