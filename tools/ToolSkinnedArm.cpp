/*
 * Generates a two-bone box-shaped arm as test data: a drawn mesh, a closed shadow mesh,
 * collision-style geometry, a skeleton and a bending clip. Everything derives from three rings of
 * four corners, placed by ArmCorner and weighted by RingSkin, so the meshes coincide and deform
 * alike. The drawn mesh numbers its bones through the sub-mesh's joint list, the other meshes by
 * skeleton order. ArmDescriptor puts the parts together, while ArmBendClipBytes stands apart and
 * finds its bone by name.
 */
#include "tools/ToolSkinnedArm.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "base/BaseMemoryStream.h"
#include "tools/ToolAnimationFiles.h"

namespace tool {

namespace {

// A colour's bytes lie blue, green, red, alpha; the vertex program's
// component k (x first) is byte kComponentByte[k].
constexpr uint32_t kComponentByte[4] = {2, 1, 0, 3};

// The rings lie at the start of the upper arm, at the elbow and at the end of the forearm.
constexpr float kRingX[3] = {0.0f, SArm::kUpperLength, SArm::kUpperLength + SArm::kForeLength};
// Read together with kCornerZ, the corners run around the section, so neighbours differ in one
// axis only. SideNormal and the side triangles depend on this order.
constexpr float kCornerY[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
constexpr float kCornerZ[4] = {-1.0f, -1.0f, 1.0f, 1.0f};

// Stores the float's bits lowest byte first on any host: 1.0 is 0x3F800000 and gives 00 00 80 3F.
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int b = 0; b < 4; ++b) {
        out.push_back(uint8_t(bits >> (8 * b)));
    }
}

SMeshStream Stream(uint32_t format, uint32_t stride)
{
    SMeshStream stream;
    stream.format = format;
    stream.stride = stride;
    return stream;
}

// Weights and indices of one skinned vertex as the 0xC stream holds them.
void PutSkin(std::vector<uint8_t>& out, const float (&weights)[4], const uint32_t (&indices)[4])
{
    uint8_t bytes[8] = {};
    for (uint32_t k = 0; k < 4; ++k) {
        // A weight of 1 becomes 255. Weights (1, 0, 0, 0) lie as 0, 0, 255, 0, because component 0
        // goes to byte 2. Indices are cut to a byte, so they must stay below 256.
        bytes[kComponentByte[k]] = uint8_t(std::lround(weights[k] * 255.0f));
        bytes[4 + kComponentByte[k]] = uint8_t(indices[k]);
    }
    out.insert(out.end(), bytes, bytes + 8);
}

// The ring's skin with bone indices through `bone` (skeleton or palette).
void RingSkin(uint32_t ring, const uint32_t (&bone)[2], float (&weights)[4], uint32_t (&indices)[4])
{
    // The first ring follows the upper arm alone, the last the forearm alone, and the elbow ring
    // is shared between both.
    const float upper = ring == 0 ? 1.0f : ring == 1 ? SArm::kElbowUpperWeight : 0.0f;
    for (uint32_t k = 0; k < 4; ++k) {
        weights[k] = 0.0f;
        indices[k] = 0;
    }
    // Exact comparison works here because 1 and 0 come from literals, not from arithmetic. A
    // vertex with one bone always uses slot 0, and unused slots keep weight 0 and index 0.
    if (upper == 1.0f) {
        weights[0] = 1.0f;
        indices[0] = bone[SArm::kUpperBone];
    } else if (upper == 0.0f) {
        weights[0] = 1.0f;
        indices[0] = bone[SArm::kForeBone];
    } else {
        weights[0] = upper;
        indices[0] = bone[SArm::kUpperBone];
        weights[1] = 1.0f - upper;
        indices[1] = bone[SArm::kForeBone];
    }
}

constexpr uint32_t kSkeletonOrder[2] = {0, 1};
// The palette entry of each skeleton bone under the sub-mesh's joint list.
constexpr uint32_t kPaletteOrder[2] = {1, 0};
// Stops the build if the joint list is changed without this table: skeleton bone 0 must sit in
// palette entry 1, and bone 1 in entry 0.
static_assert(SArm::kJointList[kPaletteOrder[0]] == 0 && SArm::kJointList[kPaletteOrder[1]] == 1);

struct SVec {
    float x, y, z;
};

SVec Sub(const SVec& a, const SVec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

SVec Cross(const SVec& a, const SVec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const SVec& a, const SVec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

SVec Corner(uint32_t ring, uint32_t corner)
{
    float p[3];
    ArmCorner(ring, corner, p);
    return {p[0], p[1], p[2]};
}

// A triangle wound so that it faces `normal` as the lit scene's faces do.
void AddTriangle(std::vector<uint32_t>& indices, const std::vector<SVec>& positions, uint32_t a, uint32_t b, uint32_t c,
                 const SVec& normal)
{
    // The cross product shows which way the order a, b, c faces. If it does not point along
    // `normal`, the last two corners are swapped, so callers need not care about the order they
    // pass.
    const SVec n = Cross(Sub(positions[b], positions[a]), Sub(positions[c], positions[a]));
    if (Dot(n, normal) > 0.0f) {
        indices.insert(indices.end(), {a, b, c});
    } else {
        indices.insert(indices.end(), {a, c, b});
    }
}

// The sum of two neighbouring corners points out of the side between them, with length 2 and not
// 1. Corner 0 gives (0, 0, -2); corner 3 wraps to corner 0 and gives (0, -2, 0).
SVec SideNormal(uint32_t corner)
{
    const uint32_t next = (corner + 1) % SArm::kRingCorners;
    return {0.0f, kCornerY[corner] + kCornerY[next], kCornerZ[corner] + kCornerZ[next]};
}

// Twelve shared vertices, ring after ring, so that a vertex's index is ring * 4 + corner.
// ArmClosedIndices and the skin loops rely on this numbering.
std::vector<SVec> ClosedPositions()
{
    std::vector<SVec> positions;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < SArm::kRingCorners; ++c) {
            positions.push_back(Corner(r, c));
        }
    }
    return positions;
}

void SetBounds(float (&bounds)[6])
{
    // Room for the forearm turned either way about the elbow.
    const float reach = SArm::kForeLength + SArm::kHalfHeight;
    // Minimum x, y, z, then maximum. Adding the half height to the forearm's length gives at least
    // the distance from the elbow to its farthest corner in the x-y plane.
    const float values[6] = {-SArm::kHalfHeight, -reach, -SArm::kHalfDepth - 0.05f,
                             kRingX[2] + 0.05f,  reach,  SArm::kHalfDepth + 0.05f};
    std::memcpy(bounds, values, sizeof(values));
}

}  // namespace

// Neither argument is checked: ring must be 0 to 2 and corner 0 to 3, as they index the tables
// directly.
void ArmCorner(uint32_t ring, uint32_t corner, float (&out)[3])
{
    out[0] = kRingX[ring];
    out[1] = kCornerY[corner] * SArm::kHalfHeight;
    out[2] = kCornerZ[corner] * SArm::kHalfDepth;
}

SSkinRecord ArmRingSkin(uint32_t ring)
{
    SSkinRecord record{};
    RingSkin(ring, kSkeletonOrder, record.weights, record.bones);
    return record;
}

// Gives 60 indices: two segments of four sides with two triangles each, plus two triangles for
// either end. Vertices are shared between faces, which leaves the surface without open edges.
std::vector<uint32_t> ArmClosedIndices()
{
    const std::vector<SVec> positions = ClosedPositions();
    std::vector<uint32_t> indices;
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t c = 0; c < SArm::kRingCorners; ++c) {
            const uint32_t c1 = (c + 1) % SArm::kRingCorners;
            // For r = 0 and c = 3 the side wraps round: a = 3, b = 0, a2 = 7, b2 = 4.
            const uint32_t a = r * 4 + c, b = r * 4 + c1, a2 = (r + 1) * 4 + c, b2 = (r + 1) * 4 + c1;
            AddTriangle(indices, positions, a, b, b2, SideNormal(c));
            AddTriangle(indices, positions, a, b2, a2, SideNormal(c));
        }
    }
    // Only the outer rings are closed; a cap at the elbow would lie inside the arm.
    for (uint32_t r : {0u, 2u}) {
        const SVec normal{r == 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
        AddTriangle(indices, positions, r * 4, r * 4 + 1, r * 4 + 2, normal);
        AddTriangle(indices, positions, r * 4, r * 4 + 2, r * 4 + 3, normal);
    }
    return indices;
}

// Makes 32 vertices, six for each of the four sides and four for each cap, since corners cannot be
// shared where the flat normals differ. The position, normal and ring lists grow in step, so that
// one index serves them all when the streams are filled.
SMeshRecord ArmSubMesh()
{
    SMeshRecord mesh;
    std::vector<SVec> positions;
    std::vector<SVec> normals;
    std::vector<float> us, vs;
    std::vector<uint32_t> rings;
    auto add = [&](uint32_t ring, uint32_t corner, const SVec& normal, float v) {
        positions.push_back(Corner(ring, corner));
        normals.push_back(normal);
        // Runs from 0 at the first ring to 1 at the last, in proportion to length.
        us.push_back(kRingX[ring] / kRingX[2]);
        vs.push_back(v);
        rings.push_back(ring);
        return uint32_t(positions.size() - 1);
    };
    // Each side its own vertices, so that its normal is flat.
    for (uint32_t c = 0; c < SArm::kRingCorners; ++c) {
        const uint32_t c1 = (c + 1) % SArm::kRingCorners;
        const SVec n = SideNormal(c);
        const float len = std::sqrt(Dot(n, n));
        const SVec unit{n.x / len, n.y / len, n.z / len};
        uint32_t first[3], second[3];
        for (uint32_t r = 0; r < 3; ++r) {
            first[r] = add(r, c, unit, 0.25f * float(c));
            // Uses c + 1 and not the wrapped c1 for v, so the last side runs from 0.75 to 1
            // instead of back to 0.
            second[r] = add(r, c1, unit, 0.25f * float(c + 1));
        }
        for (uint32_t r = 0; r < 2; ++r) {
            AddTriangle(mesh.indices, positions, first[r], second[r], second[r + 1], unit);
            AddTriangle(mesh.indices, positions, first[r], second[r + 1], first[r + 1], unit);
        }
    }
    for (uint32_t r : {0u, 2u}) {
        const SVec normal{r == 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
        uint32_t cap[4];
        for (uint32_t c = 0; c < SArm::kRingCorners; ++c) {
            cap[c] = add(r, c, normal, 0.25f * float(c));
        }
        AddTriangle(mesh.indices, positions, cap[0], cap[1], cap[2], normal);
        AddTriangle(mesh.indices, positions, cap[0], cap[2], cap[3], normal);
    }
    mesh.vertexCount = uint32_t(positions.size());
    // The strides match what the loop writes for a vertex: eight floats are 32 bytes, four weights
    // and four indices are 8.
    SMeshStream standard = Stream(0x20801, 32);
    SMeshStream skin = Stream(0xC, 8);
    for (size_t i = 0; i < positions.size(); ++i) {
        for (float f : {positions[i].x, positions[i].y, positions[i].z, normals[i].x, normals[i].y, normals[i].z, us[i],
                        vs[i]}) {
            PutFloat(standard.data, f);
        }
        float weights[4];
        uint32_t indices[4];
        // The drawn mesh needs palette entries here; skeleton numbers would swap the two bones.
        RingSkin(rings[i], kPaletteOrder, weights, indices);
        PutSkin(skin.data, weights, indices);
    }
    // The streams are copied into the mesh, so they have to be filled before this.
    mesh.streams = {standard, skin};
    SetBounds(mesh.bounds);
    return mesh;
}

SMeshRecord ArmShadowMesh()
{
    SMeshRecord mesh;
    const std::vector<SVec> positions = ClosedPositions();
    mesh.vertexCount = uint32_t(positions.size());
    mesh.indices = ArmClosedIndices();
    SMeshStream points = Stream(0x1, 12);
    SMeshStream skin = Stream(0xC, 8);
    for (uint32_t i = 0; i < positions.size(); ++i) {
        for (float f : {positions[i].x, positions[i].y, positions[i].z}) {
            PutFloat(points.data, f);
        }
        float weights[4];
        uint32_t indices[4];
        // The positions lie ring by ring, so the division recovers the ring: vertex 7 belongs to
        // ring 1. This mesh takes skeleton numbers, not palette entries.
        RingSkin(i / SArm::kRingCorners, kSkeletonOrder, weights, indices);
        PutSkin(skin.data, weights, indices);
    }
    mesh.streams = {points, skin};
    SetBounds(mesh.bounds);
    return mesh;
}

// Passes the same positions and triangles as ArmShadowMesh uses, so the data derived from them
// matches that mesh.
void ArmShadowData(SMeshFile& file)
{
    SShadowGeometry geometry;
    for (const SVec& p : ClosedPositions()) {
        geometry.positions.push_back({p.x, p.y, p.z});
    }
    geometry.indices = ArmClosedIndices();
    ShadowData(file, geometry);
}

std::vector<uint8_t> ArmSkeletonBytes()
{
    CToolSkeletonWriter writer;
    const CToolSkeletonWriter::Transform upper = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    // Row 3 is the translation, which puts the forearm's origin at the elbow ring. A bend then
    // turns about that ring.
    const CToolSkeletonWriter::Transform fore = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {SArm::kUpperLength, 0, 0}};
    // The skins name bones by number, so the order of these two calls has to agree with
    // kSkeletonOrder.
    const uint32_t root = writer.AddBone("upperarm", -1, upper);
    writer.AddBone("forearm", int32_t(root), fore);
    return writer.Build();
}

SMeshDescriptor ArmDescriptor(const SMaterialRecord& material)
{
    SMeshDescriptor d;
    SMeshFile file;
    SMeshFile::SubMesh sub;
    sub.mesh = ArmSubMesh();
    sub.material = material;
    file.subMeshes.push_back(sub);
    SetBounds(file.bounds);
    file.hasShadow = true;
    file.shadow = ArmShadowMesh();
    // Has to run before the file is copied into the descriptor below, or the copy would lack this
    // data.
    ArmShadowData(file);
    d.meshFiles = {{0, file}};
    d.hasJointMap = true;
    d.jointLists = {{SArm::kJointList[0], SArm::kJointList[1]}};
    d.skeleton = ArmSkeletonBytes();
    d.hasSkinInfo = true;
    d.hasGeometry = true;
    d.geometry.name = "geomesh";
    for (uint32_t i = 0; i < SArm::kClosedVertices; ++i) {
        float p[3];
        ArmCorner(i / SArm::kRingCorners, i % SArm::kRingCorners, p);
        d.geometry.vertices.push_back({p[0], p[1], p[2], 1.0f});
        // One skin record per geometry vertex, pushed in the same loop so that both lists share
        // their indices.
        d.skin.push_back(ArmRingSkin(i / SArm::kRingCorners));
    }
    for (uint32_t index : ArmClosedIndices()) {
        // Narrowing loses nothing, as the highest index is 11.
        d.geometry.indices.push_back(uint16_t(index));
    }
    return d;
}

std::vector<uint8_t> ArmBendClipBytes(float degrees)
{
    CToolClipWriter writer;
    // Row vectors: a rotation of +a about z by this quaternion takes +x
    // towards +y.
    const float half = degrees * 3.14159265358979f / 360.0f;
    // The quaternion takes half the angle: 90 degrees gives about (0, 0, -0.707, 0.707).
    const float value[4] = {0.0f, 0.0f, -std::sin(half), std::cos(half)};
    const float tangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const uint32_t track = writer.AddTrack("forearm", 1);
    // Equal keys at both ends with zero tangents hold the bend still for the whole clip, so a pose
    // sampled at any time between them is the same.
    writer.AddKey(track, 0.0f, value, tangent);
    writer.AddKey(track, 1.0f, value, tangent);
    writer.SetDuration(1.0f);
    return writer.Build();
}

}  // namespace tool
