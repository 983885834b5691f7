// Height fields: a grid of 16-bit samples, each with two 7-bit triangle
// materials and the bit that chooses the diagonal of its cell.
//
// The cell of samples (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1) takes
// its tessellation bit and materials from sample (i, j). Bit set: the
// diagonal runs from (i, j) to (i + 1, j + 1); triangle 0 is
// (i, j), (i + 1, j), (i + 1, j + 1) and triangle 1 is (i, j), (i + 1, j + 1),
// (i, j + 1). Bit clear: the diagonal runs from (i + 1, j) to (i, j + 1);
// triangle 0 is (i, j), (i + 1, j), (i, j + 1) and triangle 1 is (i + 1, j),
// (i + 1, j + 1), (i, j + 1). Triangle k of the cell has materialIndex<k> and
// the face index 2 * (i * columns + j) + k. With the bit set to (i + j) AND 1
// the diagonals alternate as the drawn terrain grid's do.
#pragma once

#include "platform/physx/NxFoundation.h"

enum NxHeightFieldFormat {
    NX_HF_S16_TEM = 1 << 0
};

struct NxHeightFieldSample {
    NxI16 height;
    NxU8 materialIndex0 : 7;
    NxU8 tessFlag : 1;
    NxU8 materialIndex1 : 7;
    NxU8 unused : 1;
};

class NxHeightFieldDesc {
public:
    NxU32 nbRows = 0;
    NxU32 nbColumns = 0;
    NxHeightFieldFormat format = NX_HF_S16_TEM;
    NxU32 sampleStride = 0;
    // nbRows x nbColumns samples, row after row, sampleStride bytes apart.
    const void* samples = nullptr;
    NxReal verticalExtent = 0;
    // Depth of the solid volume under the surface when negative (above it
    // when positive). Ray casts hit the surface from its open side; bodies
    // collide with the surface itself (fast ones are swept onto it).
    NxReal thickness = -1;
    NxReal convexEdgeThreshold = 0;
    NxU32 flags = 0;

    void setToDefault() { *this = NxHeightFieldDesc(); }
    // At least 2 x 2 samples (and at most 65536 in each direction), a stride
    // of at least 4 bytes, samples given.
    bool isValid() const;
};

class NxHeightField {
public:
    virtual NxU32 getNbRows() const = 0;
    virtual NxU32 getNbColumns() const = 0;
    virtual NxHeightFieldFormat getFormat() const = 0;
    virtual NxReal getThickness() const = 0;
    // Height of the surface at (row x, column z) in sample units, from the
    // triangle under the point; 0 outside the field.
    virtual NxReal getHeight(NxReal x, NxReal z) const = 0;
    virtual NxHeightFieldSample getSample(NxU32 row, NxU32 column) const = 0;
    // Copies the samples (4 bytes each, row after row) into the buffer;
    // returns the bytes written, 0 when it is too small.
    virtual NxU32 saveCells(void* destBuffer, NxU32 destBufferSize) const = 0;
    virtual NxU32 getReferenceCount() const = 0;

protected:
    virtual ~NxHeightField() = default;
};
