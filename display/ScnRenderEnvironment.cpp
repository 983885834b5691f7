#include "display/ScnRenderEnvironment.h"

#include <cstring>

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/DspViewCamera.h"

namespace {

constexpr uint32_t kBlackSize = 16;
constexpr uint32_t kFormatX8R8G8B8 = 1;
// The reflection target; the display's format table has no other code
// that a colour target of this kind could use.
constexpr uint32_t kFormatA8R8G8B8 = 0;
constexpr uint32_t kLoadCode = 26;
constexpr uint32_t kViewSharesDepth = 0x2;
// Bit 0 gives the view a depth surface of its own: without one, the
// reflection's clear of depth and stencil is refused and it draws unclipped
// by depth.
constexpr uint32_t kOwnDepthViewFlags = 64 | CDspView::OwnDepth;

}  // namespace

CScnRenderEnvironment::CScnRenderEnvironment()
{
    auto* black = new CDspStdTexture(kBlackSize, kBlackSize, kFormatX8R8G8B8, 0);
    SDspTextureLock lock;
    if (black->Lock(lock)) {
        for (int32_t y = 0; y < lock.height; ++y) {
            std::memset(static_cast<uint8_t*>(lock.bits) + size_t(y) * size_t(lock.pitch), 0, size_t(lock.pitch));
        }
        black->Unlock();
    }
    slots_[0].texture = black;
}

CScnRenderEnvironment::~CScnRenderEnvironment()
{
    for (SScnEnvironmentSlot& slot : slots_) {
        Empty(slot);
    }
    textures_.clear();
}

void CScnRenderEnvironment::Empty(SScnEnvironmentSlot& slot)
{
    if (!slot.external) {
        delete slot.texture;
    }
    slot.texture = nullptr;
    slot.external = false;
    if (slot.view) {
        slot.view->Release();
        slot.view = nullptr;
    }
}

CDspTexture* CScnRenderEnvironment::GetTexture(uint32_t id) const
{
    const auto found = textures_.find(id);
    return found != textures_.end() ? found->second : slots_[1].texture;
}

void CScnRenderEnvironment::SetTexture(uint32_t id, CDspTexture* texture)
{
    textures_[id] = texture;
}

void CScnRenderEnvironment::ClearTextures()
{
    textures_.clear();
}

void CScnRenderEnvironment::SetSlotTexture(uint32_t slot, const std::string& fileName, const CMatMatrix44& matrix)
{
    if (slot >= kSlots) {
        return;
    }
    SScnEnvironmentSlot& s = slots_[slot];
    Empty(s);
    s.textureMatrix = matrix;
    if (slot == kCubeSlot) {
        s.texture = new CDspStdCubeTexture(fileName, 0);
    } else {
        s.texture = new CDspStdTexture(fileName, 0, 0, kLoadCode);
    }
}

void CScnRenderEnvironment::SetExternalTexture(uint32_t slot, CDspTexture* texture, const CMatMatrix44& matrix)
{
    if (slot >= kSlots) {
        return;
    }
    SScnEnvironmentSlot& s = slots_[slot];
    Empty(s);
    s.textureMatrix = matrix;
    s.texture = texture;
    s.external = true;
}

void CScnRenderEnvironment::CreateRenderTarget(uint32_t slot, uint32_t width, uint32_t height, CDspView* view,
                                               const CMatMatrix44& matrix)
{
    if (slot >= kSlots) {
        return;
    }
    SScnEnvironmentSlot& s = slots_[slot];
    Empty(s);
    s.textureMatrix = matrix;
    if (slot != 2 && slot != 3) {
        return;
    }
    auto* target = new CDspRendertargetTexture(width, height, kFormatA8R8G8B8, false, false);
    s.texture = target;
    CDspMain* display = DspEngine().display;
    if (!display) {
        return;
    }
    if (view) {
        s.view = display->CreateTextureView(target, view, view->flags & kViewSharesDepth, 1);
    } else {
        s.view = display->CreateTextureViewWithDepth(target, kOwnDepthViewFlags, nullptr, 1);
    }
}

void CScnRenderEnvironment::SetReflection(uint32_t slot, const CMatMatrix43& camera, const CMatMatrix44& projection,
                                          float waterHeight, float clipHeight)
{
    if (slot >= kSlots) {
        return;
    }
    SScnEnvironmentSlot& s = slots_[slot];
    const CMatMatrix44 mirror(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 2.0f * waterHeight, 0, 1);
    CMatMatrix44 camera44;
    MatMatrix43ToMatrix44(camera, camera44);
    CMatMatrix44 reflected44;
    DspMultiplyMatrix44(reflected44, camera44, mirror);
    const CMatMatrix43 reflected(CMatVector3(reflected44.m[0][0], reflected44.m[0][1], reflected44.m[0][2]),
                                 CMatVector3(reflected44.m[1][0], reflected44.m[1][1], reflected44.m[1][2]),
                                 CMatVector3(reflected44.m[2][0], reflected44.m[2][1], reflected44.m[2][2]),
                                 CMatVector3(reflected44.m[3][0], reflected44.m[3][1], reflected44.m[3][2]));
    // Drawn upside down, so that the target reads the right way up.
    CMatMatrix44 flipped = projection;
    for (auto& row : flipped.m) {
        row[1] = -row[1];
    }
    if (s.view) {
        s.view->SetProjection(reflected, flipped);
        s.view->SetClipPlane(CMatVector3(0.0f, clipHeight, 0.0f), CMatVector3(0.0f, 1.0f, 0.0f));
    }
    s.projectionScale[0] = projection.m[0][0];
    s.projectionScale[1] = projection.m[1][1];
}
