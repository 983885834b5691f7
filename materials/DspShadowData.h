// The per-mesh shadow data that stencil-shadow volumes are built from: the
// edge list (two vertices and the two faces beside each edge) and the face
// data (a normal and a centroid per triangle), laid out four faces at a
// time so that the lit test runs on four faces at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class CBaseStreamIn;

// An edge of the shadow mesh. The first face runs the edge from the second
// vertex to the first, the second face from the first to the second: the
// one convention under which the extruded silhouette closes against the
// caps with the caps' winding.
struct SDspShadowEdge {
    uint16_t firstVertex = 0;
    uint16_t secondVertex = 0;
    uint32_t firstFace = 0;
    uint32_t secondFace = 0;
};

// Plain values in 16-byte aligned storage, for four-wide loads.
template <typename T>
struct TDspAligned16Allocator {
    using value_type = T;
    TDspAligned16Allocator() = default;
    template <typename U>
    TDspAligned16Allocator(const TDspAligned16Allocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(16))); }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p, std::align_val_t(16)); }
    template <typename U>
    bool operator==(const TDspAligned16Allocator<U>&) const noexcept
    {
        return true;
    }
};
template <typename T>
using TDspAlignedArray = std::vector<T, TDspAligned16Allocator<T>>;

// A shadow-mesh position: x, y, z and a fourth float nobody reads.
using SDspShadowPosition = std::array<float, 4>;

struct SDspShadowFaces {
    // One face per triangle of the index list, in index order.
    uint32_t count = 0;
    // Per group of four faces twelve floats: the four x, the four y, the
    // four z; face i in group i / 4, lane i % 4. Padding lanes are zero.
    TDspAlignedArray<float> normals;
    TDspAlignedArray<float> centroids;

    uint32_t GroupCount() const { return (count + 3) / 4; }

    // The face block of a mesh file: the face count (swapped), then the
    // normals and the centroids, 48 bytes per group each, raw. False, the
    // data left empty, when the stream cannot hold what the count claims.
    bool Read(CBaseStreamIn& stream);
    // From a triangle list over positions: the unnormalised normal
    // (P1 - P0) x (P2 - P0) and the centroid. The caller keeps every index
    // below the position count.
    void Compute(const uint16_t* indices, const SDspShadowPosition* positions, uint32_t indexCount);

    // Face i's normal and centroid.
    void GetNormal(uint32_t face, float (&out)[3]) const;
    void GetCentroid(uint32_t face, float (&out)[3]) const;
};
