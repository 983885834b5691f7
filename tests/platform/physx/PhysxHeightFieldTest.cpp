/*
 * Checks height fields from two sides: as data that can be read back and sampled between grid
 * points, and as shapes that carry bodies and stop rays. Each test fills a grid of samples row by
 * row, describes it with its row and column counts and stride, and creates the field from that.
 * Scene tests then wrap the field in a shape whose scales turn sample heights, rows and columns
 * into y, x and z. Heights are simple formulas, so the expected values can be worked out by hand.
 */
#include <cstring>

#include "tests/platform/physx/PhysxTestWorld.h"

class PhysxHeightField : public PhysxTestWorld {};

TEST_F(PhysxHeightField, ReadBackAndHeights)
{
    // 3 rows x 4 columns, heights 10 * row + column; stride 6 to check it.
    std::vector<uint8_t> bytes(12 * 6, 0xEE);
    for (NxU32 i = 0; i < 3; ++i) {
        for (NxU32 j = 0; j < 4; ++j) {
            NxHeightFieldSample s;
            s.height = NxI16(10 * i + j);
            s.materialIndex0 = NxU8(i);
            s.materialIndex1 = NxU8(j);
            s.tessFlag = (i + j) & 1;
            s.unused = 0;
            // Samples lie row by row, so sample (1, 2) has index 6 and starts at byte 36. Copying
            // bytes is needed because an array of the 4-byte struct could not leave the gaps.
            std::memcpy(&bytes[(i * 4 + j) * 6], &s, sizeof(s));
        }
    }
    NxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 4;
    desc.sampleStride = 6;
    desc.samples = bytes.data();
    desc.thickness = -0.5f;
    NxHeightField* field = sdk->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getNbColumns(), 4u);
    EXPECT_EQ(field->getFormat(), NX_HF_S16_TEM);
    EXPECT_FLOAT_EQ(field->getThickness(), -0.5f);
    for (NxU32 i = 0; i < 3; ++i) {
        for (NxU32 j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(field->getHeight(NxReal(i), NxReal(j)), NxReal(10 * i + j));
            const NxHeightFieldSample s = field->getSample(i, j);
            EXPECT_EQ(s.materialIndex0, i);
            EXPECT_EQ(s.materialIndex1, j);
            EXPECT_EQ(s.tessFlag, (i + j) & 1);
        }
    }
    // The surface between samples is the plane through them.
    EXPECT_NEAR(field->getHeight(0.5f, 0.25f), 5.25f, 1e-4f);
    EXPECT_NEAR(field->getHeight(1.75f, 2.5f), 20.0f, 1e-4f);
    EXPECT_EQ(field->getHeight(-1, 0), 0) << "outside";

    std::vector<NxHeightFieldSample> cells(12);
    // A buffer one sample short gets nothing written and a result of 0, not a partial copy.
    // Success returns the byte count, 12 * 4 = 48.
    EXPECT_EQ(field->saveCells(cells.data(), 11 * 4), 0u) << "too small";
    EXPECT_EQ(field->saveCells(cells.data(), 12 * 4), 48u);
    // Index 7 is row 1, column 3, so the height is 10 + 3. This shows that saved cells are packed
    // without the source's stride.
    EXPECT_EQ(cells[7].height, 13);
}

TEST_F(PhysxHeightField, InvalidDescriptionsAndStaticOnly)
{
    NxHeightFieldSample samples[4] = {};
    NxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 2;
    desc.sampleStride = 4;
    desc.samples = samples;
    // Each bad description differs from the valid one in a single field, so each refusal has one
    // possible cause. A single row encloses no cell, and a stride of 2 is less than the 4 bytes of
    // a sample.
    NxHeightFieldDesc oneRow = desc;
    oneRow.nbRows = 1;
    NxHeightFieldDesc noSamples = desc;
    noSamples.samples = nullptr;
    NxHeightFieldDesc narrowStride = desc;
    narrowStride.sampleStride = 2;
    for (const NxHeightFieldDesc* bad : {&oneRow, &noSamples, &narrowStride}) {
        EXPECT_EQ(sdk->createHeightField(*bad), nullptr);
    }
    NxHeightField* field = sdk->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    NxHeightFieldShapeDesc shape;
    shape.heightField = field;
    NxBodyDesc body;
    body.mass = 1;
    // Even a kinematic body, which forces do not move, makes the actor count as non-static here.
    body.flags |= NX_BF_KINEMATIC;
    NxActorDesc actor;
    actor.shapes.pushBack(&shape);
    actor.body = &body;
    EXPECT_EQ(scene->createActor(actor), nullptr) << "height fields are for static actors";
    // The same description without its body must be accepted, which proves that the body caused
    // the refusal.
    actor.body = nullptr;
    EXPECT_NE(scene->createActor(actor), nullptr);
}

// A sphere rolling down a sloped height field with a negative column scale
// stays on it and ends lower.
TEST_F(PhysxHeightField, BodiesRestOnIt)
{
    std::vector<NxHeightFieldSample> samples(9 * 9);
    for (NxU32 i = 0; i < 9; ++i) {
        for (NxU32 j = 0; j < 9; ++j) {
            NxHeightFieldSample& s = samples[i * 9 + j];
            // Scaled by 0.01, row i has height i; with rows 4 apart in x this is the slope y = x /
            // 4.
            s.height = NxI16(i * 100);
            s.materialIndex0 = s.materialIndex1 = 1;
            s.tessFlag = (i + j) & 1;
            s.unused = 0;
        }
    }
    NxHeightFieldDesc desc;
    desc.nbRows = 9;
    desc.nbColumns = 9;
    desc.sampleStride = 4;
    desc.samples = samples.data();
    desc.thickness = -1;
    NxHeightFieldShapeDesc shape;
    shape.heightField = sdk->createHeightField(desc);
    shape.heightScale = 0.01f;
    shape.rowScale = 4;
    // The negative scale mirrors the grid, so z runs from 0 down to -32 and the facing of the
    // triangles must be worked out accordingly.
    shape.columnScale = -4;
    NxActorDesc actor;
    actor.shapes.pushBack(&shape);
    ASSERT_NE(scene->createActor(actor), nullptr);
    // Above the middle of the mirrored field: the surface at x = 20 is at y = 5, so the ball's
    // lowest point starts 2 above it.
    NxActor* ball = CreateDynamicSphere(NxVec3(20, 8, -16), 1, 1);
    int ticksOnField = 0;
    for (int tick = 0; tick < 120; ++tick) {
        Tick();
        const NxVec3 p = ball->getGlobalPosition();
        // The field covers x from 0 to 32. One unit at each end is left out, because a ball
        // rolling over the edge rightly drops below the slope.
        if (p.x > 1 && p.x < 31) {
            // The surface lies at y = x / 4; the ball's centre one radius up.
            EXPECT_GT(p.y, p.x / 4 + 0.7f) << "sank at tick " << tick;
            ++ticksOnField;
        }
    }
    EXPECT_LT(ball->getGlobalPosition().x, 1.0f) << "rolled down the slope (heights fall towards row 0)";
    // Without this count the height check could pass simply because the ball was never over the
    // field.
    EXPECT_GT(ticksOnField, 20);
}

// The tessellation bit picks the diagonal: set, it runs from sample (i, j) to
// (i + 1, j + 1); clear, from (i + 1, j) to (i, j + 1). One raised corner at
// (0, 0) shows which: the centre lies at half its height or at 0.
TEST_F(PhysxHeightField, TessellationBitPicksTheDiagonal)
{
    for (NxU8 bit : {NxU8(0), NxU8(1)}) {
        NxHeightFieldSample samples[4] = {};
        samples[0].height = 1000;
        for (NxHeightFieldSample& s : samples) {
            s.tessFlag = bit;
            s.materialIndex0 = 1;
            s.materialIndex1 = 2;
        }
        NxHeightFieldDesc desc;
        desc.nbRows = 2;
        desc.nbColumns = 2;
        desc.sampleStride = 4;
        desc.samples = samples;
        NxHeightField* field = sdk->createHeightField(desc);
        ASSERT_NE(field, nullptr);
        // Set, the diagonal joins 1000 and 0, so its middle is 500. Clear, it joins two corners at
        // 0.
        const float centre = bit != 0 ? 500.0f : 0.0f;
        EXPECT_NEAR(field->getHeight(0.5f, 0.5f), centre, 1e-2f) << int(bit);
        // Off the diagonal, on the side away from the raised corner.
        EXPECT_NEAR(field->getHeight(0.75f, 0.75f), bit != 0 ? 250.0f : 0.0f, 1e-2f) << int(bit);
        // With the bit clear this point lies in the triangle of the raised corner, at 1000 * (1 -
        // 0.25 - 0.25) = 500. With it set the point is on the diagonal itself, at 750.
        EXPECT_NEAR(field->getHeight(0.25f, 0.25f), bit != 0 ? 750.0f : 500.0f, 1e-2f) << int(bit);

        NxHeightFieldShapeDesc shape;
        shape.heightField = field;
        shape.heightScale = 0.01f;
        shape.rowScale = 2;
        shape.columnScale = 2;
        NxActorDesc actor;
        actor.shapes.pushBack(&shape);
        // The actor from the first pass is not released, so the second is placed 100 further along
        // z.
        actor.globalPose.t = NxVec3(0, 0, 100.0f * bit);
        ASSERT_NE(scene->createActor(actor), nullptr);
        NxRaycastHit hit;
        // With both scales at 2 the point (1, 1) is the cell's centre. The ray tests the collision
        // surface, which must use the same diagonal as getHeight: the hit is at y = 5 or y = 0.
        ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(1, 50, 1 + 100.0f * bit), NxVec3(0, -1, 0)),
                                             NX_STATIC_SHAPES, hit),
                  nullptr);
        EXPECT_NEAR(hit.worldImpact.y, centre * 0.01f, 1e-3f) << int(bit);
    }
}
