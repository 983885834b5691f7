/*
 * Checks that a character survives being written as a chunk and read into another character, and
 * that a chunk with a bad value is refused without touching the reader. A busy character supplies
 * the bytes and a blank one of another faction takes them in. Comparing the chunks of both covers
 * stored members that have no check of their own. The damage tests patch bytes at fixed offsets,
 * so they depend on the order and size of the stored fields and on the busy character's
 * eight-letter name.
 */
#include "CharacterTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

using C = CWorldCharacter;

// Unlike a bare body the result begins with six header bytes, four of tag and two of version,
// which the offsets further down have to count in.
std::vector<uint8_t> Chunk(const CFileObject& object)
{
    CBaseMemoryStreamOut out;
    CFileObject::WriteChunk(out, object);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

class CharacterChunkTest : public ::testing::Test {
protected:
    // A character with something in every stored member.
    C& MakeBusy()
    {
        // The relations name "Other" before the character is made, so that UpdateRelation has
        // entries to set when it meets a character of that name.
        auto characterTemplate = MakeTemplate("Busy Bee", 0, 60, {kRifle, kRifleAmmo, kShirt, kMedikit});
        characterTemplate->relations[1] = "Other";
        characterTemplate->relations[4] = "Other";
        C& character = world.Make(std::move(characterTemplate));
        const C& other = world.Make(MakeTemplate("Other", 0));
        character.UpdateRelation(other, 2);
        character.Wound(C::ATTRIBUTE_AGILITY);
        // A quarter is exact in binary, so the value comes back without rounding.
        character.SetPoints(C::POINTS_HEALTH, 33.25f);
        character.SetFireMode(2);
        character.GetExperience().AddExperience(1400);
        character.GetStatistics().Add(7, 12);
        character.GetInventory().AddStackToBackpack(kDrink, 4, 0, 0);
        character.SetFlags(character.GetFlags() | C::FLAG_BLEEDING);
        return character;
    }
    // Faction, values and items all differ from the busy character, so a member the load skipped
    // would show in the comparison.
    C& MakeEmpty() { return world.Make(MakeTemplate("Blank", 2, 10)); }

    // The offset of the fire mode: the last four bytes.
    static std::vector<uint8_t> AsVersion1(std::vector<uint8_t> bytes)
    {
        // Version 1 had no fire mode, and as it is the last field, cutting four bytes gives a
        // complete version 1 body.
        bytes.resize(bytes.size() - 4);
        // Byte 4 is the low byte of the version, right after the four tag bytes; the high byte is
        // 0 already.
        bytes[4] = 1;
        return bytes;
    }

    CCharacterWorld world;
};

}  // namespace

TEST_F(CharacterChunkTest, ACharacterRoundTrips)
{
    const C& character = MakeBusy();
    const std::vector<uint8_t> bytes = Chunk(character);
    // Header: the tag 'char' little-endian, version 2.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
              std::vector<uint8_t>({'r', 'a', 'h', 'c', 2, 0}));

    C& loaded = MakeEmpty();
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_TRUE(in.IsEnd());
    // Saving the loaded character again must give the same bytes, which also covers attributes,
    // flags and inventory places not looked at singly.
    EXPECT_EQ(Chunk(loaded), bytes);
    EXPECT_EQ(loaded.GetName(), "Busy Bee");
    EXPECT_FLOAT_EQ(loaded.GetPoints(C::POINTS_HEALTH), 33.25f);
    // A wound takes three tenths of the attribute: 0.3 x 60 = 18.
    EXPECT_EQ(loaded.GetWound(C::ATTRIBUTE_AGILITY), 18);
    EXPECT_EQ(loaded.GetRelationState(C::RELATION_LIKES, 0), 2);
    EXPECT_EQ(loaded.GetFaction(), 0);
    // The statistics hold a faction of their own. It must follow the loaded 0 and not stay at the
    // 2 the blank character was made with.
    EXPECT_EQ(loaded.GetStatistics().GetFaction(), 0);
    EXPECT_EQ(loaded.GetFireMode(), 2);
    EXPECT_EQ(loaded.GetExperience().GetLevel(), 3);
    EXPECT_EQ(loaded.GetStatistics().GetCounter(7), 12);
    EXPECT_EQ(loaded.GetInventory().CountItems(kDrink), 4);
    // Companions are not stored.
    EXPECT_TRUE(loaded.GetCompanions(0).empty());
}

TEST_F(CharacterChunkTest, AVersion1ChunkEndsBeforeTheFireMode)
{
    const std::vector<uint8_t> bytes = AsVersion1(Chunk(MakeBusy()));
    C& loaded = MakeEmpty();
    // Set to something other than 0 beforehand, so the check below shows that an old chunk resets
    // the fire mode and does not merely leave it alone.
    loaded.SetFireMode(1);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(loaded.GetFireMode(), 0);
    EXPECT_EQ(loaded.GetName(), "Busy Bee");
    // Saved again it is a version-2 chunk with fire mode 0.
    std::vector<uint8_t> expected = Chunk(MakeBusy());
    // The fire mode 2 is stored little-endian in the last four bytes, so clearing the lowest one
    // makes it 0.
    expected[expected.size() - 4] = 0;
    EXPECT_EQ(Chunk(loaded), expected);
}

// Loading a character with the dying flag sets its countdown afresh, 60 for faction 0 and 30 for
// faction 1. The reader starts in faction 2, so the faction from the chunk has to decide.
TEST_F(CharacterChunkTest, ADyingCharacterGetsItsCountdownAgain)
{
    for (const int32_t faction : {0, 1}) {
        C& dying = world.Make(MakeTemplate("Down", faction));
        dying.SetFlags(dying.GetFlags() | C::FLAG_DYING);
        const std::vector<uint8_t> bytes = Chunk(dying);
        C& loaded = MakeEmpty();
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
        EXPECT_FLOAT_EQ(loaded.GetTimer(C::TIMER_DYING), faction == 0 ? 60.0f : 30.0f);
        EXPECT_EQ(loaded.GetStatistics().GetFaction(), faction);
    }
}

TEST_F(CharacterChunkTest, BadChunksLeaveTheCharacterAsItWas)
{
    const std::vector<uint8_t> good = Chunk(MakeBusy());
    // Offsets into the body (after the 6 header bytes): name length 4 and 8
    // bytes, points 8, attributes 20, skills 20, reductions 8, wounds 20,
    // bleeding 4, faction at 92, flags 4, relation states from 100, the
    // inventory chunk from 124.
    const uint32_t body = 6;
    // Adds up to 98, which is the body offset 92 plus the six header bytes.
    const uint32_t faction = body + 4 + 8 + 8 + 20 + 20 + 8 + 20 + 4;
    const uint32_t states = faction + 8;
    // Six relation states of four bytes each lie in between.
    const uint32_t inventory = states + 24;
    // Copies bytes because the offsets, such as 98, are not multiples of four.
    const auto put32 = [](std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
    };
    // A NaN compares false with every limit, so a check that only asks whether health is below or
    // above its range would let it pass.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits = 0;
    std::memcpy(&nanBits, &nan, 4);
    struct SCase {
        const char* rule;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The last two cases reach into the inner chunks. Past the six header bytes and 228 body bytes
    // of the inventory and the next header comes the level, at 130 + 6 + 228 + 6 = 370. The
    // counter count follows after 92 bytes and another header, at 468.
    const SCase cases[] = {
        {"a short body", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"a name longer than the chunk", [&](std::vector<uint8_t>& b) { put32(b, body, 0x7FFFFFFF); }},
        {"a faction outside 0-5", [&](std::vector<uint8_t>& b) { put32(b, faction, 6); }},
        {"a negative faction", [&](std::vector<uint8_t>& b) { put32(b, faction, 0xFFFFFFFF); }},
        {"a relation state outside 0-3", [&](std::vector<uint8_t>& b) { put32(b, states + 8, 4); }},
        {"health that is no number", [&](std::vector<uint8_t>& b) { put32(b, body + 12, nanBits); }},
        {"a foreign inner tag", [&](std::vector<uint8_t>& b) { b[inventory] = 'x'; }},
        {"a fire mode outside 0-2", [&](std::vector<uint8_t>& b) { put32(b, uint32_t(b.size() - 4), 3); }},
        {"a level beyond the table",
         [&](std::vector<uint8_t>& b) { put32(b, inventory + 6 + 28 * 8 + 4 + 6, 11); }},
        {"43 statistics counters",
         [&](std::vector<uint8_t>& b) { put32(b, inventory + 6 + 28 * 8 + 4 + 6 + 23 * 4 + 6, 43); }},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        C& target = MakeEmpty();
        // Some damage sits in the very last field, so the reader may change nothing until the
        // whole chunk has been checked.
        const std::vector<uint8_t> before = Chunk(target);
        CBaseMemoryStreamIn in(bad.data(), uint32_t(bad.size()), false, false);
        EXPECT_FALSE(CFileObject::ReadChunk(in, target)) << c.rule;
        EXPECT_EQ(Chunk(target), before) << c.rule;
    }
    // The offsets above are those of the good chunk.
    std::vector<uint8_t> copy = good;
    // 0 is a valid faction and the one already stored, so the chunk must load. The refusals above
    // thus come from the damage and not from the chunk itself.
    put32(copy, faction, 0);
    C& target = MakeEmpty();
    CBaseMemoryStreamIn in(copy.data(), uint32_t(copy.size()), false, false);
    EXPECT_TRUE(CFileObject::ReadChunk(in, target));
}
