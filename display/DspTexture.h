// A texture of the display layer, as far as the online layer's pictures need
// one: an empty texture asked of the texture manager, and its lock.
// Stand-in until the renderer's texture manager exists: every texture is
// made without data (id -1, unusable) and its lock fails.
#pragma once

#include <cstdint>

// What a lock reports: the row pitch in bytes, the rows and the pixels.
struct SDspTextureLock {
    int32_t pitch = 0;
    int32_t height = 0;
    void* bits = nullptr;
};

class CDspTexture {
public:
    // An empty texture of the given size (the created-texture form; the
    // arguments besides width and height are kind, format, usage and levels).
    CDspTexture(int32_t kind, int32_t width, int32_t height, int32_t format, int32_t usage, int32_t levels);
    virtual ~CDspTexture();
    CDspTexture(const CDspTexture&) = delete;
    CDspTexture& operator=(const CDspTexture&) = delete;

    int32_t GetId() const { return id; }
    bool IsUsable() const { return id >= 0; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }

    // Locks the pixels through the texture manager; false when the texture
    // has none (the lock record is left as it is).
    bool Lock(SDspTextureLock& out);
    void Unlock();

private:
    int32_t id = -1;
    int32_t width;
    int32_t height;
};
