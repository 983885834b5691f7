/*
 * Builds a closed shadow volume from a triangle list in arrays on the processor and copies it into
 * buffers on demand. Build marks the faces turned to the light, extrudes the edges between lit and
 * unlit ones, adds both caps, and then either accepts the volume or empties it. It clears
 * uploaded_, so the next request for vertices or indices runs Upload. The work arrays only grow
 * and are reused by the next build, so the counts, not the array sizes, tell what is valid.
 */
#include "scene/ScnShadowVolumeMesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "base/BaseLog.h"
#include "display/DspIndices.h"
#include "display/DspLight.h"
#include "display/DspVertices.h"

namespace {

// The display layer's buffer usages.
constexpr uint32_t kDynamicUsage = 11;
constexpr uint32_t kStaticUsage = 2;

// 1 / sqrt(x) from the bits of x with one Newton step: the silhouette's
// vertices need no more, the caps normalise exactly so that they stay flat.
float FastInverseSqrt(float x)
{
    // For x = 4 the first guess is about 0.483 and the Newton step brings it to about 0.499
    // instead of 0.5. x must be above zero, which the caller checks.
    float r = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
    return r * (1.5f - 0.5f * x * r * r);
}

// Grows but never shrinks, so repeated builds reuse their storage; entries may hold values of an
// earlier build until they are written.
template <typename T>
void GrowTo(TDspAlignedArray<T>& array, size_t size)
{
    if (array.size() < size) {
        array.resize(size);
    }
}

}  // namespace

CDspShadowVolumeMesh::CDspShadowVolumeMesh(bool dynamic) : dynamic_(dynamic)
{
    streamCount = 1;
    vertexCount = 0;
    primitiveCount = 0;
}

CDspShadowVolumeMesh::~CDspShadowVolumeMesh()
{
    delete vertexBuffer_;
    delete indexBuffer_;
}

// Returns the new vertex's index, at most 65534. When the volume is full it returns 0 and sets
// overflow_, so Build can run on with usable indices and discard the result at the end.
uint32_t CDspShadowVolumeMesh::AddVertex(float x, float y, float z)
{
    if (vertexCount >= kMaxVertices) {
        overflow_ = true;
        return 0;
    }
    const size_t at = size_t(vertexCount) * 3;
    if (vertices_.size() < at + 3) {
        // Doubling keeps the number of reallocations low; the second operand covers an array that
        // is still empty.
        vertices_.resize(std::max(vertices_.size() * 2, at + 3));
    }
    vertices_[at] = x;
    vertices_[at + 1] = y;
    vertices_[at + 2] = z;
    return vertexCount++;
}

void CDspShadowVolumeMesh::AddIndex(uint32_t index)
{
    if (indices_.size() <= indexCount_) {
        indices_.resize(std::max(indices_.size() * 2, size_t(indexCount_) + 1));
    }
    indices_[indexCount_++] = uint16_t(index);
}

// Resets the counts alone; the arrays keep their storage for the next build.
void CDspShadowVolumeMesh::Empty()
{
    vertexCount = 0;
    indexCount_ = 0;
    primitiveCount = 0;
}

// Triangle indices are used as they are, so they must stay below sourceVertices; only the edges
// are range-checked.
void CDspShadowVolumeMesh::Build(const SDspLight& light, const CMatMatrix43& transform,
                                 const SDspShadowPosition* positions, uint32_t sourceVertices,
                                 const uint16_t* indices, uint32_t sourceIndices, const SDspShadowEdge* edges,
                                 uint32_t edgeCount, const SDspShadowFaces& faces, float extrusion, float bias,
                                 bool worldSpace)
{
    transform_ = transform;
    const float lx = light.position.x, ly = light.position.y, lz = light.position.z;
    Empty();
    overflow_ = false;
    // Cleared before any early return, so buffers of the previous volume are not drawn after a
    // refused build.
    uploaded_ = false;
    // A starting size, not a limit, since AddIndex and AddVertex grow the arrays further. The two
    // caps together take exactly one index per source index, which leaves three times that for the
    // silhouette.
    GrowTo(indices_, size_t(sourceIndices) * 4);
    GrowTo(vertices_, size_t(sourceVertices) * 2 * 3);

    const uint32_t n = faces.count;
    const uint32_t triangles = sourceIndices / 3;
    if (n != triangles || faces.normals.size() < size_t(faces.GroupCount()) * 12 ||
        faces.centroids.size() < size_t(faces.GroupCount()) * 12) {
        if (!refusalLogged_) {
            refusalLogged_ = true;
            BaseLog("shadow volume: face data of " + std::to_string(n) + " faces for " + std::to_string(triangles) +
                    " triangles, no volume");
        }
        return;
    }

    // 2. Lit flags, four faces at a time; padding faces have zero normals.
    const uint32_t groups = faces.GroupCount();
    GrowTo(lit_, size_t(groups) * 4);
    for (uint32_t g = 0; g < groups; ++g) {
        // A group is twelve floats: four x, then four y, then four z, one of each per face.
        const float* nx = &faces.normals[size_t(g) * 12];
        const float* cx = &faces.centroids[size_t(g) * 12];
        uint8_t* out = &lit_[size_t(g) * 4];
        for (int k = 0; k < 4; ++k) {
            // The dot product of the normal with the direction from light to centroid. With the
            // light at (0, 10, 0), a face at the origin with normal (0, 1, 0) gives (0 - 10) * 1 =
            // -10 and is lit. An edge-on face gives 0 and counts as lit, too.
            const float d = (cx[k] - lx) * nx[k] + (cx[k + 4] - ly) * nx[k + 4] + (cx[k + 8] - lz) * nx[k + 8];
            out[k] = d <= 0.0f;
        }
    }

    // 3. Silhouette: each source vertex extruded once, near then far.
    GrowTo(done_, sourceVertices);
    GrowTo(remap_, sourceVertices);
    std::fill_n(done_.begin(), sourceVertices, uint8_t(0));
    // Measured from the source vertex, so the sides, which start at the bias, are as long as the
    // extrusion.
    const float farDistance = extrusion + bias;
    // Puts out the near vertex and right after it the far one, so the far index is always the
    // returned index plus one; the quads below rely on that. done_ and remap_ let edges that meet
    // in a vertex share the pair.
    auto extrude = [&](uint32_t v) -> uint32_t {
        if (done_[v]) {
            return remap_[v];
        }
        const SDspShadowPosition& p = positions[v];
        const float dx = p[0] - lx, dy = p[1] - ly, dz = p[2] - lz;
        const float squared = dx * dx + dy * dy + dz * dz;
        // A vertex at the light has no direction: it stays where it is.
        const float r = squared > 0.0f ? FastInverseSqrt(squared) : 0.0f;
        // With the light at the origin, bias 0.02 and extrusion 10, a vertex at (2, 0, 0) gives a
        // near point at about 2.02 and a far one at about 12.02.
        const uint32_t near = AddVertex(p[0] + bias * dx * r, p[1] + bias * dy * r, p[2] + bias * dz * r);
        AddVertex(p[0] + farDistance * dx * r, p[1] + farDistance * dy * r, p[2] + farDistance * dz * r);
        done_[v] = 1;
        remap_[v] = uint16_t(near);
        return near;
    };
    for (uint32_t e = 0; e < edgeCount; ++e) {
        const SDspShadowEdge& edge = edges[e];
        // Edges come from files: faces and vertices are checked here.
        if (edge.firstFace >= n || edge.secondFace >= n || edge.firstVertex >= sourceVertices ||
            edge.secondVertex >= sourceVertices) {
            continue;
        }
        const bool litA = lit_[edge.firstFace] != 0;
        // An edge between two faces of the same state lies inside the lit or the unlit part and is
        // no silhouette.
        if (litA == (lit_[edge.secondFace] != 0)) {
            continue;
        }
        // The edge is walked in the direction set by its lit face, so that the side quads wind the
        // same way whichever of the two faces is lit.
        const uint32_t first = litA ? edge.secondVertex : edge.firstVertex;
        const uint32_t second = litA ? edge.firstVertex : edge.secondVertex;
        const uint32_t p = extrude(first);
        const uint32_t q = extrude(second);
        AddIndex(p);
        AddIndex(p + 1);
        AddIndex(q);
        AddIndex(q);
        AddIndex(p + 1);
        AddIndex(q + 1);
    }

    // 4 and 5. The caps, with exact normalisation; vertices shared per
    // source vertex within a cap.
    auto cap = [&](bool litFaces, float distance) {
        // Forgets the vertices of the previous step: each cap makes its own with exact
        // normalisation instead of sharing the approximate ones of the silhouette.
        std::fill_n(done_.begin(), sourceVertices, uint8_t(0));
        for (uint32_t t = 0; t < triangles; ++t) {
            if ((lit_[t] != 0) != litFaces) {
                continue;
            }
            for (uint32_t k = 0; k < 3; ++k) {
                // Source winding suits both caps: lit faces look towards the light at the near end
                // and unlit ones away from it at the far end, so both face out of the volume.
                const uint32_t v = indices[t * 3 + k];
                if (!done_[v]) {
                    const SDspShadowPosition& p = positions[v];
                    const float dx = p[0] - lx, dy = p[1] - ly, dz = p[2] - lz;
                    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
                    const float s = length > 0.0f ? distance / length : 0.0f;
                    remap_[v] = uint16_t(AddVertex(p[0] + dx * s, p[1] + dy * s, p[2] + dz * s));
                    done_[v] = 1;
                }
                AddIndex(remap_[v]);
            }
        }
    };
    cap(false, farDistance);
    cap(true, bias);

    // 6. A volume beyond 16-bit indices is refused whole.
    if (overflow_) {
        if (!refusalLogged_) {
            refusalLogged_ = true;
            BaseLog("shadow volume: more than " + std::to_string(kMaxVertices) + " vertices from a mesh of " +
                    std::to_string(sourceVertices) + ", no volume");
        }
        // Zero counts let callers treat a refused volume like one without geometry.
        Empty();
        return;
    }
    primitiveCount = indexCount_ / 3;
    // Without worldSpace the bounds are left as they were; the vertices then stay in the caster's
    // space.
    if (worldSpace && vertexCount > 0) {
        CMatVector3 lo, hi;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            float* v = &vertices_[size_t(i) * 3];
            const CMatVector3 w = transform.TransformPoint(CMatVector3(v[0], v[1], v[2]));
            v[0] = w.x;
            v[1] = w.y;
            v[2] = w.z;
            if (i == 0) {
                lo = hi = w;
            } else {
                lo.Minimize(w);
                hi.Maximize(w);
            }
        }
        boundsMin = lo;
        boundsMax = hi;
    }
}

void CDspShadowVolumeMesh::Upload()
{
    // Set for an empty volume as well, so that later requests do not come back here before the
    // next build.
    uploaded_ = true;
    if (vertexCount == 0 || indexCount_ == 0) {
        delete vertexBuffer_;
        delete indexBuffer_;
        vertexBuffer_ = nullptr;
        indexBuffer_ = nullptr;
        return;
    }
    // The buffers are resized to the exact counts of the volume, and left alone when those have
    // not changed.
    if (vertexBuffer_ && indexBuffer_) {
        if (vertexBuffer_->Count() != vertexCount) {
            vertexBuffer_->Resize(vertexCount);
        }
        if (indexBuffer_->Count() != indexCount_) {
            indexBuffer_->Resize(indexCount_);
        }
    } else {
        delete vertexBuffer_;
        delete indexBuffer_;
        const uint32_t usage = dynamic_ ? kDynamicUsage : kStaticUsage;
        vertexBuffer_ = new CDspSimpleVertices(vertexCount, usage);
        indexBuffer_ = new CDspStdIndices(indexCount_, usage);
    }
    if (void* to = vertexBuffer_->LockWithFlags(dynamic_)) {
        std::memcpy(to, vertices_.data(), size_t(vertexCount) * 12);
        vertexBuffer_->Unlock();
    }
    if (void* to = indexBuffer_->Lock()) {
        std::memcpy(to, indices_.data(), size_t(indexCount_) * 2);
        indexBuffer_->Unlock();
    }
}

// The first request after a build does the upload, hence the cast in a const method; an empty
// volume yields null. Stream 0 is the only one.
CDspVertices* CDspShadowVolumeMesh::GetVertices(uint32_t stream) const
{
    if (!uploaded_) {
        const_cast<CDspShadowVolumeMesh*>(this)->Upload();
    }
    return stream == 0 ? vertexBuffer_ : nullptr;
}

CDspIndices* CDspShadowVolumeMesh::GetIndices() const
{
    if (!uploaded_) {
        const_cast<CDspShadowVolumeMesh*>(this)->Upload();
    }
    return indexBuffer_;
}
