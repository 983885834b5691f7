#include "display/DspTexture.h"

CDspTexture::CDspTexture(int32_t, int32_t width, int32_t height, int32_t, int32_t, int32_t)
    : width(width), height(height)
{
    // No texture manager yet: creation fails and the texture stays unusable.
}

CDspTexture::~CDspTexture() = default;

bool CDspTexture::Lock(SDspTextureLock&)
{
    return IsUsable();
}

void CDspTexture::Unlock() {}
