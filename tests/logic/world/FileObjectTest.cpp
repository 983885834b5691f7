#include "base/BaseMemoryStream.h"
#include "logic/world/FileObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Logic::Kv::CFileObject;
using Logic::Kv::MakeFileObjectTag;

namespace {

// A persistent object whose body is one u32; Load fails when asked to.
class CValueObject : public CFileObject {
public:
    CValueObject(uint32_t tag, uint16_t version) : CFileObject(tag, version) {}

    bool Load(CBaseStreamIn& stream, uint16_t storedVersion) override
    {
        loadedVersion = storedVersion;
        if (!BaseReadChecked(stream, value))
            return false;
        return !failLoad;
    }
    bool Save(CBaseStreamOut& stream) const override
    {
        stream.WriteScalar(value);
        return true;
    }

    uint32_t value = 0;
    uint16_t loadedVersion = 0;
    bool failLoad = false;
};

// A parent that holds one child chunk and a u32 after it, loading the way
// every parent in the rules does: a failed child fails the parent.
class CParentObject : public CFileObject {
public:
    CParentObject() : CFileObject(MakeFileObjectTag("prnt"), 1), child(MakeFileObjectTag("chld"), 1) {}

    bool Load(CBaseStreamIn& stream, uint16_t) override
    {
        return ReadChunk(stream, child) && BaseReadChecked(stream, after);
    }
    bool Save(CBaseStreamOut& stream) const override
    {
        WriteChunk(stream, child);
        stream.WriteScalar(after);
        return true;
    }

    CValueObject child;
    uint32_t after = 0;
};

std::vector<uint8_t> Content(const CBaseMemoryStreamOut& stream)
{
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.Tell());
}

}  // namespace

TEST(FileObjectTest, TagIsTheMultiCharacterConstant)
{
    EXPECT_EQ(MakeFileObjectTag("wrld"), 0x77726C64u);
    EXPECT_EQ(MakeFileObjectTag("cont"), 0x636F6E74u);
}

TEST(FileObjectTest, WorldHeaderIsStoredLittleEndian)
{
    CValueObject world(MakeFileObjectTag("wrld"), 1);
    world.value = 0x11223344;
    CBaseMemoryStreamOut out;
    EXPECT_TRUE(CFileObject::WriteChunk(out, world));
    EXPECT_EQ(Content(out), (std::vector<uint8_t>{0x64, 0x6C, 0x72, 0x77, 0x01, 0x00, 0x44, 0x33, 0x22, 0x11}));
}

TEST(FileObjectTest, SwappedStreamStoresTheTagBigEndianAndReadsItBack)
{
    CValueObject world(MakeFileObjectTag("wrld"), 1);
    world.value = 7;
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(true);
    CFileObject::WriteChunk(out, world);
    const std::vector<uint8_t> bytes = Content(out);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
              (std::vector<uint8_t>{0x77, 0x72, 0x6C, 0x64, 0x00, 0x01}));

    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, true);
    CValueObject loaded(MakeFileObjectTag("wrld"), 1);
    EXPECT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_EQ(loaded.value, 7u);
}

TEST(FileObjectTest, MatchingTagLoadsWithTheStoredVersion)
{
    CValueObject saved(MakeFileObjectTag("wrld"), 3);
    saved.value = 42;
    CBaseMemoryStreamOut out;
    CFileObject::WriteChunk(out, saved);

    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    CValueObject loaded(MakeFileObjectTag("wrld"), 1);
    EXPECT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_EQ(loaded.value, 42u);
    EXPECT_EQ(loaded.loadedVersion, 3);
    // The object's own version is its class's, whatever was stored.
    EXPECT_EQ(loaded.GetVersion(), 1);
}

TEST(FileObjectTest, ForeignTagFailsAndLeavesTheObjectEmpty)
{
    CValueObject world(MakeFileObjectTag("wrld"), 1);
    world.value = 42;
    CBaseMemoryStreamOut out;
    CFileObject::WriteChunk(out, world);

    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    CValueObject levelInfo(MakeFileObjectTag("linf"), 1);
    EXPECT_FALSE(CFileObject::ReadChunk(in, levelInfo));
    EXPECT_EQ(levelInfo.value, 0u);
    EXPECT_EQ(levelInfo.loadedVersion, 0);
}

TEST(FileObjectTest, ShortHeaderOrBodyFails)
{
    const uint8_t header[] = {0x64, 0x6C, 0x72, 0x77, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00};
    for (uint32_t size = 0; size < sizeof(header); ++size) {
        CBaseMemoryStreamIn in(header, size, false, false);
        CValueObject world(MakeFileObjectTag("wrld"), 1);
        EXPECT_FALSE(CFileObject::ReadChunk(in, world)) << "size " << size;
    }
    CBaseMemoryStreamIn in(header, sizeof(header), false, false);
    CValueObject world(MakeFileObjectTag("wrld"), 1);
    EXPECT_TRUE(CFileObject::ReadChunk(in, world));
    EXPECT_EQ(world.value, 42u);
}

TEST(FileObjectTest, FailuresOfAChildReachTheParentsCaller)
{
    CParentObject parent;
    parent.child.value = 5;
    parent.after = 6;
    CBaseMemoryStreamOut out;
    CFileObject::WriteChunk(out, parent);
    std::vector<uint8_t> bytes = Content(out);

    {
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CParentObject loaded;
        EXPECT_TRUE(CFileObject::ReadChunk(in, loaded));
        EXPECT_EQ(loaded.child.value, 5u);
        EXPECT_EQ(loaded.after, 6u);
    }
    {
        // The child's failing Load.
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CParentObject loaded;
        loaded.child.failLoad = true;
        EXPECT_FALSE(CFileObject::ReadChunk(in, loaded));
    }
    {
        // The child's tag damaged: its header follows the parent's header.
        std::vector<uint8_t> damaged = bytes;
        damaged[6] ^= 0xFF;
        CBaseMemoryStreamIn in(damaged.data(), uint32_t(damaged.size()), false, false);
        CParentObject loaded;
        EXPECT_FALSE(CFileObject::ReadChunk(in, loaded));
    }
}
