#include <gtest/gtest.h>

#include "display/DspHandlerTable.h"
#include "display/DspTypes.h"

namespace {

TEST(DspVertexFormat, SizesFollowTheElementTable)
{
    struct Case {
        uint32_t mask;
        uint32_t size;
    };
    const Case cases[] = {
        {0x20001, 20}, {0, 0}, {0xC018021, 32}, {0x20801, 32}, {0xC002, 32}, {0x3000, 24},
        {0xC, 8},      {0x4000001, 16},         {0x28001, 24}, {0x80000000, 0},  // no row holds the top bit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DspVertexFormatSize(c.mask), c.size) << std::hex << c.mask;
    }
}

TEST(DspVertexFormat, SkippedElementsStillAdvanceTheOffset)
{
    const uint32_t masks[1] = {0x20001};
    const uint32_t formats[1] = {0x20801};
    const auto elements = DspBuildElementList(masks, formats, 1);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(elements[0].Offset, 0);
    EXPECT_EQ(elements[0].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(elements[1].UsageIndex, 0);
    EXPECT_EQ(elements[1].Offset, 24);
    EXPECT_EQ(elements[2].Stream, 0xFF);
    EXPECT_EQ(elements[2].Type, D3DDECLTYPE_UNUSED);
}

TEST(DspVertexFormat, ScreenVerticesLayOutInTableOrder)
{
    const uint32_t masks[2] = {0xC002, 0x200000};
    const uint32_t formats[2] = {0xC002, 0x200000};
    const auto elements = DspBuildElementList(masks, formats, 2);
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[0].Offset, 0);   // XYZW
    EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(elements[1].Offset, 16);  // Diffuse
    EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(elements[2].Offset, 20);  // Tex1x3
    EXPECT_EQ(elements[2].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(elements[3].Stream, 1);
    EXPECT_EQ(elements[3].UsageIndex, 4);
}

TEST(DspVertexFormat, CustomRecordsConvertCodes)
{
    const SDspCustomVertexElement records[3] = {
        {0, 0, 12, 2, 0, 0}, {1, 4, 4, 4, 4, 0x101}, {2, 8, 8, 9, 12, 3}};
    std::vector<D3DVERTEXELEMENT9> elements;
    ASSERT_TRUE(DspBuildCustomElementList(records, 3, elements));
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(elements[1].Type, D3DDECLTYPE_D3DCOLOR);
    EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(elements[1].UsageIndex, 1);  // low 8 bits only
    EXPECT_EQ(elements[2].Type, D3DDECLTYPE_UNUSED);
    EXPECT_EQ(elements[2].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(elements[3].Stream, 0xFF);
}

TEST(DspVertexFormat, CustomListsAboveTheLimitAreRefused)
{
    std::vector<SDspCustomVertexElement> records(30, SDspCustomVertexElement{0, 0, 4, 0, 5, 0});
    std::vector<D3DVERTEXELEMENT9> elements;
    EXPECT_TRUE(DspBuildCustomElementList(records.data(), 29, elements));
    EXPECT_EQ(elements.size(), 30u);
    EXPECT_FALSE(DspBuildCustomElementList(records.data(), 30, elements));
}

TEST(DspPixelFormat, BitsPerCode)
{
    EXPECT_EQ(DspGetFormatBits(0), 32u);
    EXPECT_EQ(DspGetFormatBits(4), 4u);
    EXPECT_EQ(DspGetFormatBits(20), 128u);
    EXPECT_EQ(DspGetFormatBits(26), 0u);
    EXPECT_EQ(DspGetFormatBits(27), 0u);
}

TEST(DspHandlerTable, FillsReusesAndTracksTheHighest)
{
    CDspHandlerTable table(200);
    int objects[201];
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(table.Add(&objects[i]), i);
    }
    EXPECT_EQ(table.Add(&objects[200]), -1);
    table.Remove(5);
    EXPECT_EQ(table.Add(&objects[200]), 5);
    EXPECT_EQ(table.Get(5), &objects[200]);
}

TEST(DspHandlerTable, RemovingTheOnlyHighEntryLeavesHighestZero)
{
    CDspHandlerTable table(8);
    int a, b, c;
    table.Add(&a);
    table.Add(&b);
    table.Add(&c);
    table.Remove(0);
    table.Remove(1);
    table.Remove(2);
    EXPECT_EQ(table.HighestUsed(), 0u);
    EXPECT_EQ(table.Count(), 0u);
    void* object = nullptr;
    EXPECT_FALSE(table.First(object));
    EXPECT_EQ(table.Add(&a), 0);
}

TEST(DspHandlerTable, AFullTableFreedAboveTheLastFilledHoleKeepsEveryEntry)
{
    CDspHandlerTable table(4);
    int objects[6];
    for (int i = 0; i < 4; ++i) {
        table.Add(&objects[i]);
    }
    table.Remove(1);
    ASSERT_EQ(table.Add(&objects[4]), 1);  // full again
    table.Remove(3);
    EXPECT_EQ(table.Add(&objects[5]), 3);
    EXPECT_EQ(table.Get(1), &objects[4]);
    EXPECT_EQ(table.Get(3), &objects[5]);
}

TEST(DspHandlerTable, IterationSurvivesRemovingTheCurrentEntry)
{
    CDspHandlerTable table(10);
    int objects[4];
    for (int& o : objects) {
        table.Add(&o);
    }
    table.Remove(2);
    std::vector<void*> seen;
    void* object = nullptr;
    for (bool more = table.First(object); more; more = table.Next(object)) {
        seen.push_back(object);
    }
    EXPECT_EQ(seen, (std::vector<void*>{&objects[0], &objects[1], &objects[3]}));
    int released = 0;
    while (table.First(object)) {
        for (int i = 0; i < 4; ++i) {
            if (table.Get(i) == object) {
                table.Remove(i);
            }
        }
        ++released;
    }
    EXPECT_EQ(released, 3);
}

}  // namespace
