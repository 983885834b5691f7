// What the effect library's fuzz targets share: a host that makes no
// resources, one manager over it for the whole run, a responder that hands
// out the input as the file, and the saved state of an effect.
#pragma once

#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/include/FdxResponders.h"
#include "fendrix/include/FdxSystemLayer.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Every create answers -1.
class CFdxNullHost : public FdxSystemLayer {
public:
    int32_t CreateVertexBuffer(uint32_t, const SFdxVertexElement*, uint32_t, bool) override { return -1; }
    void ReleaseVertexBuffer(int32_t) override {}
    void FillVertexBuffer(int32_t, const void*, uint32_t) override {}
    int32_t CreateIndexBuffer(uint32_t, bool) override { return -1; }
    void ReleaseIndexBuffer(int32_t) override {}
    void FillIndexBuffer(int32_t, const uint16_t*, uint32_t) override {}
    int32_t CreateVertexShader(uint16_t, const char*, uint32_t) override { return -1; }
    void ReleaseVertexShader(int32_t) override {}
    int32_t CreatePixelShader(uint16_t, const char*, uint32_t) override { return -1; }
    void ReleasePixelShader(int32_t) override {}
    int32_t LoadTexture(const char*, uint32_t) override { return -1; }
    void ReleaseTexture(int32_t) override {}
};

inline CFdxManager& FdxFuzzManager()
{
    static CFdxNullHost host;
    static CFdxManager* manager = new CFdxManager(host, FdxFlagCompactVertices, 1.0f);
    return *manager;
}

// Hands out the given bytes as every file, cut to the buffer, and counts
// the element templates it hears of.
class CFdxFuzzFileResponder : public FdxEffectTemplateResponder {
public:
    CFdxFuzzFileResponder(const uint8_t* data, size_t size) : data(data), size(size) {}

    int32_t OnLightElementTemplate(FdxEffectLightElementTemplate*) override { return notices++; }
    int32_t OnSoundElementTemplate(FdxEffectSoundElementTemplate*) override { return notices++; }
    int32_t OnRenderElementTemplate(FdxEffectRenderElementTemplate*) override { return notices++; }
    uint32_t LoadFile(const char*, void* buffer, uint32_t capacity) override
    {
        const uint32_t count = uint32_t(std::min<size_t>(size, capacity));
        if (count != 0)
            std::memcpy(buffer, data, count);
        return count;
    }

    int32_t notices = 0;

private:
    const uint8_t* data;
    size_t size;
};

// The effect's saved state; the size asked first is the size written.
inline std::vector<uint8_t> FdxFuzzSaveState(CFdxEffect& effect)
{
    uint32_t size = 0;
    FuzzCheck(!effect.SaveState(nullptr, 0, &size));
    std::vector<uint8_t> bytes(size);
    FuzzCheck(effect.SaveState(bytes.data(), size, &size) && size == bytes.size());
    return bytes;
}
