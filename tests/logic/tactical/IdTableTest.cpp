// The id table against an ordered map doing the same inserts, replacements
// and erasures: every id held is found, every id taken out is gone, however
// the ids crowd onto the same slots.
#include "logic/tactical/IdTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

using Logic::Kv::TIdTable;

namespace {

struct SValue {
    int32_t tag = 0;
};

// Every id the reference holds is found with its value, and the probes
// (held or not) find only those.
void ExpectSame(const TIdTable<SValue>& table, const std::map<int32_t, SValue*>& reference,
                const std::vector<int32_t>& probes, const char* step)
{
    ASSERT_EQ(table.Size(), reference.size()) << step;
    for (const auto& [id, value] : reference)
        ASSERT_EQ(table.Find(id), value) << step << ", id " << id;
    for (const int32_t id : probes) {
        const auto found = reference.find(id);
        ASSERT_EQ(table.Find(id), found == reference.end() ? nullptr : found->second) << step << ", id " << id;
    }
}

}  // namespace

TEST(IdTable, EmptyFindsNothingAndErasesNothing)
{
    TIdTable<SValue> table;
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(-1), nullptr);
    EXPECT_FALSE(table.Erase(7));
    EXPECT_EQ(table.Size(), 0u);
}

TEST(IdTable, InsertReplaceEraseAndClear)
{
    SValue a{1};
    SValue b{2};
    SValue c{3};
    TIdTable<SValue> table;
    table.Insert(5, &a);
    table.Insert(INT32_MIN, &b);
    table.Insert(INT32_MAX, &c);
    table.Insert(-1, &c);
    EXPECT_EQ(table.Find(5), &a);
    EXPECT_EQ(table.Find(INT32_MIN), &b);
    EXPECT_EQ(table.Find(INT32_MAX), &c);
    EXPECT_EQ(table.Find(-1), &c);
    EXPECT_EQ(table.Find(0), nullptr);

    table.Insert(5, &b);  // replaces
    EXPECT_EQ(table.Find(5), &b);
    EXPECT_EQ(table.Size(), 4u);

    table.Insert(INT32_MIN, nullptr);  // a null value erases
    EXPECT_EQ(table.Find(INT32_MIN), nullptr);
    EXPECT_TRUE(table.Erase(5));
    EXPECT_FALSE(table.Erase(5));
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_EQ(table.Size(), 2u);

    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(INT32_MAX), nullptr);
    table.Insert(9, &a);
    EXPECT_EQ(table.Find(9), &a);
}

// Runs of neighbouring slots form when many ids are held at once; taking
// one out of the middle of a run must leave the later ones reachable. The
// shapes: dense small ids (character ids), multiples of a power of two,
// and ids spread over the whole range with negatives.
TEST(IdTable, AgreesWithAnOrderedMapOverLongMixedRuns)
{
    struct SCase {
        const char* name;
        int32_t (*id)(std::mt19937& random);
    };
    const SCase cases[] = {
        {"dense ids 0..199", [](std::mt19937& r) { return int32_t(r() % 200u); }},
        {"multiples of 1024", [](std::mt19937& r) { return int32_t(r() % 300u) * 1024; }},
        {"whole range", [](std::mt19937& r) { return int32_t(int64_t(r() % 400u) * 10737419 - 2147483647); }},
    };
    std::vector<SValue> values(64);
    for (size_t i = 0; i < values.size(); ++i)
        values[i].tag = int32_t(i);

    for (const SCase& c : cases) {
        std::mt19937 random(0xC0FFEE);
        TIdTable<SValue> table;
        std::map<int32_t, SValue*> reference;
        std::vector<int32_t> probes;
        for (int32_t step = 0; step < 6000; ++step) {
            const int32_t id = c.id(random);
            probes.push_back(id);
            // Fill to about 70 % of the ids drawn, thin out to 30 %, fill
            // again: erasures happen in full tables and in sparse ones.
            const uint32_t eraseChance = (step / 1500) % 2 == 0 ? 30u : 70u;
            if (random() % 100u < eraseChance) {
                EXPECT_EQ(table.Erase(id), reference.erase(id) == 1) << c.name << ", step " << step;
            } else {
                SValue* value = &values[random() % values.size()];
                table.Insert(id, value);
                reference[id] = value;
            }
            if (step % 50 == 0) {
                ExpectSame(table, reference, probes, c.name);
                probes.clear();
            }
        }
        ExpectSame(table, reference, probes, c.name);
        // Everything out again, one by one.
        while (!reference.empty()) {
            const int32_t id = reference.begin()->first;
            reference.erase(reference.begin());
            ASSERT_TRUE(table.Erase(id)) << c.name;
            ASSERT_EQ(table.Find(id), nullptr) << c.name;
        }
        ExpectSame(table, reference, probes, c.name);
    }
}
