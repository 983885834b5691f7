#include "network/NetCommunity.h"

#include "display/DspTexture.h"

#include <cstring>

namespace Network {

namespace {

bool IsActive(int32_t state)
{
    return state == CCommunityPicture::kStateActive1 || state == CCommunityPicture::kStateActive2;
}

bool WantsRestart(int32_t state)
{
    return state == CCommunityPicture::kStateIdle || state == CCommunityPicture::kStateFailed;
}

}  // namespace

CCommunityPicture::CCommunityPicture()
    : texture(std::make_unique<CDspTexture>(0, kTextureSize, kTextureSize, 0, 0, 1))
{
    Reset();
}

CCommunityPicture::~CCommunityPicture() = default;

void CCommunityPicture::Reset()
{
    state = kStateIdle;
    data.reset();
    SDspTextureLock lock;
    if (texture && texture->Lock(lock)) {
        if (lock.bits != nullptr && lock.pitch > 0 && lock.height > 0)
            std::memset(lock.bits, 0, static_cast<size_t>(lock.pitch) * static_cast<size_t>(lock.height));
        texture->Unlock();
    }
}

CCommunityManager::CCommunityManager()
{
    for (CCountedRef<CCommunityPicture>& picture : defaultPictures)
        picture = CCountedRef<CCommunityPicture>(new CCommunityPicture);
}

void CCommunityManager::Trim()
{
    for (auto entry = pictures.begin(); entry != pictures.end();) {
        const CCommunityPicture* picture = entry->second.picture.Get();
        if (picture == nullptr || picture->GetReferenceCount() <= 1)
            entry = pictures.erase(entry);
        else
            ++entry;
    }
}

void CCommunityManager::Update()
{
    if (pictures.size() > kMaxPictures)
        Trim();
    if (suspended != 0)
        return;

    int32_t active = 0;
    for (const auto& [id, entry] : pictures) {
        if (entry.picture && IsActive(entry.picture->GetState()))
            ++active;
    }
    // Pictures someone is waiting for go first.
    for (auto& [id, entry] : pictures) {
        CCommunityPicture* picture = entry.picture.Get();
        if (picture == nullptr || !WantsRestart(picture->GetState()))
            continue;
        if (picture->GetReferenceCount() > 1 && active < kMaxActive) {
            picture->Reset();
            ++active;
        }
    }
    for (auto& [id, entry] : pictures) {
        CCommunityPicture* picture = entry.picture.Get();
        if (picture == nullptr || !WantsRestart(picture->GetState()))
            continue;
        if (active < kMaxActive) {
            picture->Reset();
            ++active;
        }
    }
}

}  // namespace Network
