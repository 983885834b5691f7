// Texture handles made while no texture manager exists, and the name key.
#include "display/DspTexture.h"

#include <gtest/gtest.h>

namespace {

TEST(DspTexture, WithoutATextureManagerATextureIsMissingAndItsLockFails)
{
    CDspTexture texture(0, 32, 32, 0, 0, 1);
    EXPECT_EQ(-1, texture.GetId());
    EXPECT_FALSE(texture.IsUsable());
    EXPECT_TRUE(texture.IsMissing());
    EXPECT_EQ(32u, texture.GetWidth());
    SDspTextureLock lock;
    lock.pitch = 7;
    lock.bits = &lock;
    EXPECT_FALSE(texture.Lock(lock));
    EXPECT_EQ(7, lock.pitch) << "a failed lock leaves the record as it was";
    EXPECT_EQ(&lock, lock.bits);
    texture.Unlock();
}

TEST(DspTexture, KeyIsTheLowerCasedBaseName)
{
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"textures\\Rock.DDS", "rock"}, {"a/b/Stone.tga", "stone"}, {"rock", "rock"},
        {"C:\\x\\Wall.Final.jpg", "wall.final"}, {"dir\\", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key, DspTextureKey(c.path)) << c.path;
}

}  // namespace
