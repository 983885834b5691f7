/*
 * Loads or computes the normal and centroid of each shadow-mesh triangle. Read and Compute both
 * fill the same grouped layout, and the getters gather one face's three components back out of it.
 * All of them must agree on the lane arithmetic, since the file's bytes are copied in unchanged.
 */
#include "materials/DspShadowData.h"

#include "base/BaseStream.h"

bool SDspShadowFaces::Read(CBaseStreamIn& stream)
{
    count = 0;
    normals.clear();
    centroids.clear();
    uint32_t faces = 0;
    if (!BaseReadChecked(stream, faces)) {
        return false;
    }
    // Rounds up to whole groups: 5 faces take 2 groups, so 96 bytes of normals and 96 of
    // centroids. The 64-bit sum keeps a count near the 32-bit limit from wrapping to a small size.
    const uint64_t groups = (uint64_t(faces) + 3) / 4;
    const uint64_t bytes = groups * 48;
    if (!BaseReadCheckedSpace(stream, bytes * 2)) {
        return false;
    }
    count = faces;
    normals.resize(size_t(groups * 12));
    centroids.resize(size_t(groups * 12));
    // Stored raw, four floats of a component side by side as laid out here.
    if (bytes) {
        stream.Read(normals.data(), uint32_t(bytes));
        stream.Read(centroids.data(), uint32_t(bytes));
    }
    return true;
}

void SDspShadowFaces::Compute(const uint16_t* indices, const SDspShadowPosition* positions, uint32_t indexCount)
{
    count = indexCount / 3;
    const size_t floats = size_t(GroupCount()) * 12;
    // Zeroes the padding lanes too, which the loop below never writes.
    normals.assign(floats, 0.0f);
    centroids.assign(floats, 0.0f);
    for (uint32_t f = 0; f < count; ++f) {
        const SDspShadowPosition& p0 = positions[indices[f * 3]];
        const SDspShadowPosition& p1 = positions[indices[f * 3 + 1]];
        const SDspShadowPosition& p2 = positions[indices[f * 3 + 2]];
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // Face 6 lies in group 1, lane 2: its x is at 12 + 2 = 14, its y at 18 and its z at 22.
        const size_t lane = size_t(f / 4) * 12 + f % 4;
        normals[lane] = e1[1] * e2[2] - e1[2] * e2[1];
        normals[lane + 4] = e1[2] * e2[0] - e1[0] * e2[2];
        normals[lane + 8] = e1[0] * e2[1] - e1[1] * e2[0];
        for (int k = 0; k < 3; ++k) {
            centroids[lane + 4 * k] = (p0[k] + p1[k] + p2[k]) * 0.33333334f;
        }
    }
}

void SDspShadowFaces::GetNormal(uint32_t face, float (&out)[3]) const
{
    const size_t lane = size_t(face / 4) * 12 + face % 4;
    for (int k = 0; k < 3; ++k) {
        out[k] = normals[lane + 4 * k];
    }
}

void SDspShadowFaces::GetCentroid(uint32_t face, float (&out)[3]) const
{
    const size_t lane = size_t(face / 4) * 12 + face % 4;
    for (int k = 0; k < 3; ++k) {
        out[k] = centroids[lane + 4 * k];
    }
}
