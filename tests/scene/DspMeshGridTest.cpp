#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/BaseLog.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspVertices.h"
#include "scene/DspMeshGrid.h"
#include "tests/display/DspTestSupport.h"

namespace {

std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

void Capture(const std::string& message)
{
    Logged().push_back(message);
}

std::vector<uint16_t> Read(CDspIndices* indices, uint32_t count)
{
    std::vector<uint16_t> out;
    if (auto* data = static_cast<const uint16_t*>(indices->Lock())) {
        out.assign(data, data + count);
        indices->Unlock();
    }
    return out;
}

class DspMeshGridTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
    }
};

}  // namespace

TEST_F(DspMeshGridTest, SharedStreamHoldsEachVertexIndex)
{
    CDspMeshGrids grids(4096, 8);
    ASSERT_EQ(grids.GetVertices()->Count(), 4096u);
    EXPECT_EQ(grids.GetVertices()->GetFormat(), 0x200000u);
    uint32_t declaration = 0;
    ASSERT_TRUE(DspEngine().display->GetVertexDeclarationForFormat(0x200000, declaration));
    EXPECT_EQ(grids.GetVertexDeclaration(), declaration);
    const auto* values = static_cast<const float*>(grids.GetVertices()->Lock());
    ASSERT_NE(values, nullptr);
    EXPECT_FLOAT_EQ(values[0], 0.05f);
    EXPECT_FLOAT_EQ(values[4095], 4095.05f);
    grids.GetVertices()->Unlock();
}

TEST_F(DspMeshGridTest, BuffersAreRoundedToTheRowStepAndReused)
{
    CDspMeshGrids grids(4096, 8);
    CDspMeshGrid small(grids, 10, 3, 1.0f);
    ASSERT_NE(small.GetIndices(), nullptr);
    EXPECT_EQ(small.GetIndices()->Count(), 480u);
    EXPECT_EQ(small.primitiveCount, 60u);
    CDspMeshGrid eight(grids, 10, 8, 1.0f);
    EXPECT_EQ(eight.GetIndices(), small.GetIndices());
    ASSERT_EQ(grids.Entries(10)->size(), 1u);
    CDspMeshGrid nine(grids, 10, 9, 1.0f);
    ASSERT_EQ(grids.Entries(10)->size(), 2u);
    EXPECT_EQ((*grids.Entries(10))[1].rows, 16);
    EXPECT_EQ(nine.GetIndices()->Count(), 960u);
    // The smaller grids keep the first buffer.
    EXPECT_EQ(small.GetIndices(), (*grids.Entries(10))[0].indices);
    EXPECT_EQ(grids.FindGrid(7, 1), nullptr);
}

TEST_F(DspMeshGridTest, DiagonalsAlternateInACheckerboard)
{
    CDspMeshGrids grids(4096, 1);
    CDspMeshGrid grid(grids, 2, 1, 1.0f);
    EXPECT_EQ(Read(grid.GetIndices(), 12), (std::vector<uint16_t>{0, 1, 3, 1, 4, 3, 1, 2, 5, 1, 5, 4}));
    CDspMeshGrid two(grids, 2, 2, 1.0f);
    // Row 1 starts odd: cell (1, 0) takes the other diagonal.
    const std::vector<uint16_t> all = Read(two.GetIndices(), 24);
    EXPECT_EQ(std::vector<uint16_t>(all.begin() + 12, all.begin() + 18), (std::vector<uint16_t>{3, 4, 7, 3, 7, 6}));
}

TEST_F(DspMeshGridTest, BoxRunsAlongXAndBackAlongZ)
{
    CDspMeshGrids grids(4096, 8);
    CDspMeshGrid grid(grids, 4, 2, 0.5f);
    EXPECT_EQ(grid.vertexCount, 15u);
    EXPECT_EQ(grid.boundsMin.x, 0.0f);
    EXPECT_EQ(grid.boundsMin.z, -1.0f);
    EXPECT_EQ(grid.boundsMax.x, 2.0f);
    EXPECT_EQ(grid.boundsMax.z, 0.0f);
    EXPECT_EQ(grid.GetVertices(0), grids.GetVertices());
    EXPECT_EQ(grid.GetVertices(1), nullptr);
}

TEST_F(DspMeshGridTest, GridsThatDoNotFitTheStreamGetNoBufferAndAreLoggedOnce)
{
    BaseLogSink previous = BaseSetLogSink(&Capture);
    Logged().clear();
    CDspMeshGrids grids(4096, 8);
    for (const auto& [a, b] : std::vector<std::pair<uint8_t, uint8_t>>{{100, 40}, {0, 4}, {4, 0}, {100, 40}}) {
        CDspMeshGrid grid(grids, a, b, 1.0f);
        EXPECT_EQ(grid.GetIndices(), nullptr) << int(a) << " x " << int(b);
        EXPECT_EQ(grid.primitiveCount, 0u);
    }
    EXPECT_EQ(grids.Entries(100), nullptr);
    EXPECT_EQ(Logged().size(), 1u);
    // Rows are rounded up before the check: 63 x 50 takes 56 rows (64 x 57
    // vertices) and fits; 63 x 57 would take 64 rows (64 x 65) and does not.
    CDspMeshGrid fits(grids, 63, 50, 1.0f);
    EXPECT_NE(fits.GetIndices(), nullptr);
    CDspMeshGrid over(grids, 63, 57, 1.0f);
    EXPECT_EQ(over.GetIndices(), nullptr);
    BaseSetLogSink(previous);
}
