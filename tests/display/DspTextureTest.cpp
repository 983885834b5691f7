// Textures made while no texture manager exists.
#include "display/DspTexture.h"

#include <gtest/gtest.h>

namespace {

TEST(DspTexture, WithoutATextureManagerATextureIsUnusableAndItsLockFails)
{
    CDspTexture texture(0, 32, 32, 0, 0, 1);
    EXPECT_EQ(-1, texture.GetId());
    EXPECT_FALSE(texture.IsUsable());
    EXPECT_EQ(32, texture.GetWidth());
    SDspTextureLock lock{7, 9, &lock};
    EXPECT_FALSE(texture.Lock(lock));
    EXPECT_EQ(7, lock.pitch) << "a failed lock leaves the record as it was";
    EXPECT_EQ(&lock, lock.bits);
    texture.Unlock();
}

}  // namespace
