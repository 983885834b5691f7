// The textures materials reach by number rather than through their own
// data: twelve numbered slots, each with a texture, an optional render
// target view and a texture matrix, and textures registered by id (light
// maps). Slot 3 carries the water reflection, whose camera is the main
// camera mirrored at the water plane.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "math/MatMatrix.h"

class CDspTexture;
class CDspView;

struct SScnEnvironmentSlot {
    bool external = false;  // somebody else's texture: never deleted here
    CDspTexture* texture = nullptr;
    CDspView* view = nullptr;  // owned
    // Elements (0, 0) and (1, 1) of the last reflection's projection.
    float projectionScale[2] = {0.0f, 0.0f};
    CMatMatrix44 textureMatrix;
};

class CScnRenderEnvironment {
public:
    static constexpr uint32_t kSlots = 12;
    static constexpr uint32_t kCubeSlot = 4;

    // Slot 0 holds a black 16 x 16 texture of its own.
    CScnRenderEnvironment();
    CScnRenderEnvironment(const CScnRenderEnvironment&) = delete;
    CScnRenderEnvironment& operator=(const CScnRenderEnvironment&) = delete;
    ~CScnRenderEnvironment();

    // An id never registered gives slot 1's texture.
    CDspTexture* GetTexture(uint32_t id) const;
    void SetTexture(uint32_t id, CDspTexture* texture);
    void ClearTextures();
    // A texture of its own from the file: a cube texture for slot 4.
    void SetSlotTexture(uint32_t slot, const std::string& fileName, const CMatMatrix44& matrix);
    void SetExternalTexture(uint32_t slot, CDspTexture* texture, const CMatMatrix44& matrix);
    // Slots 2 and 3 only get a target; with a view, the target shares its
    // depth, otherwise it has a depth buffer of its own.
    void CreateRenderTarget(uint32_t slot, uint32_t width, uint32_t height, CDspView* view,
                            const CMatMatrix44& matrix);
    // The slot's view looks from the camera mirrored at y = waterHeight and
    // clips what lies below clipHeight.
    void SetReflection(uint32_t slot, const CMatMatrix43& camera, const CMatMatrix44& projection, float waterHeight,
                       float clipHeight);

    const SScnEnvironmentSlot& Slot(uint32_t slot) const { return slots_[slot]; }

private:
    // Deletes the slot's own texture and releases its view.
    void Empty(SScnEnvironmentSlot& slot);

    SScnEnvironmentSlot slots_[kSlots];
    std::unordered_map<uint32_t, CDspTexture*> textures_;
};
