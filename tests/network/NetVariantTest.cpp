// The tagged value: every type copied through Assign, owned buffers freed.
#include "network/NetListenerList.h"
#include "network/NetVariant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Network::CVariant;

std::vector<CVariant> OneOfEach()
{
    std::vector<CVariant> values(7);
    values[0].SetInt32(-7);
    values[1].SetInt64(int64_t{0x123456789} * -3);
    values[2].SetFloat(1.5f);
    values[3].SetDouble(-0.125);
    values[4].SetString(u"Bravo");
    const uint8_t bytes[] = {9, 8, 7, 6, 5};
    values[5].SetBlock(bytes, 5);
    return values;
}

bool Same(const CVariant& a, const CVariant& b)
{
    if (a.GetType() != b.GetType())
        return false;
    switch (a.GetType()) {
    case CVariant::kTypeInt32: return a.GetInt32() == b.GetInt32();
    case CVariant::kTypeInt64: return a.GetInt64() == b.GetInt64();
    case CVariant::kTypeFloat: return a.GetFloat() == b.GetFloat();
    case CVariant::kTypeDouble: return a.GetDouble() == b.GetDouble();
    case CVariant::kTypeString: return std::u16string(a.GetString()) == b.GetString();
    case CVariant::kTypeBlock:
        return a.GetBlockSize() == b.GetBlockSize() &&
               std::equal(a.GetBlock(), a.GetBlock() + a.GetBlockSize(), b.GetBlock());
    default: return true;
    }
}

TEST(NetVariant, EveryTypeAssignsOverEveryOtherWithItsOwnCopy)
{
    const std::vector<CVariant> values = OneOfEach();
    for (size_t from = 0; from < values.size(); ++from) {
        for (size_t to = 0; to < values.size(); ++to) {
            std::vector<CVariant> targets = OneOfEach();
            targets[to].Assign(values[from]);
            EXPECT_TRUE(Same(values[from], targets[to])) << from << " over " << to;
            if (values[from].GetType() == CVariant::kTypeString) {
                EXPECT_NE(values[from].GetString(), targets[to].GetString()) << "a copy of its own";
            }
            if (values[from].GetType() == CVariant::kTypeBlock) {
                EXPECT_NE(values[from].GetBlock(), targets[to].GetBlock()) << "a copy of its own";
            }
        }
    }
}

TEST(NetVariant, AStringThenAnIntegerFreesTheStringAndSelfAssignKeepsIt)
{
    CVariant value;
    value.SetString(u"Charlie");
    value.Assign(value);
    EXPECT_EQ(std::u16string(u"Charlie"), value.GetString());
    CVariant number;
    number.SetInt32(4);
    value.Assign(number);
    EXPECT_EQ(CVariant::kTypeInt32, value.GetType());
    EXPECT_EQ(4, value.GetInt32());
    EXPECT_EQ(nullptr, value.GetString());
}

TEST(NetVariant, NullStringsAndBlocksCopyAsNull)
{
    CVariant text;
    text.SetString(nullptr);
    CVariant block;
    block.SetBlock(nullptr, 12);
    CVariant copy;
    copy.Assign(text);
    EXPECT_EQ(CVariant::kTypeString, copy.GetType());
    EXPECT_EQ(nullptr, copy.GetString());
    copy.Assign(block);
    EXPECT_EQ(CVariant::kTypeBlock, copy.GetType());
    EXPECT_EQ(12u, copy.GetBlockSize());
    EXPECT_EQ(nullptr, copy.GetBlock());
}

struct SHeard {
    static void First(void* object, void*, uintptr_t argument) { static_cast<SHeard*>(object)->log.push_back(argument); }
    static void Second(void* object, void*, uintptr_t argument)
    {
        static_cast<SHeard*>(object)->log.push_back(argument + 100);
    }
    std::vector<uintptr_t> log;
};

TEST(NetListenerList, EntriesAreAddedOnceAndHeardInOrderWithTheWholeArgument)
{
    Network::CListenerList list;
    SHeard a, b;
    list.Add(&a, &SHeard::First);
    list.Add(&b, &SHeard::First);
    list.Add(&a, &SHeard::Second);
    list.Add(&a, &SHeard::First);
    EXPECT_EQ(3u, list.GetCount());
    int sender = 0;
    const uintptr_t wide = reinterpret_cast<uintptr_t>(&sender);
    list.Notify(&sender, wide);
    EXPECT_EQ((std::vector<uintptr_t>{wide, wide + 100}), a.log);
    EXPECT_EQ((std::vector<uintptr_t>{wide}), b.log);
}

}  // namespace
