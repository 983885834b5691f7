// User pictures of the community service: a cache from user id to picture,
// trimmed and restarted every frame. The local service never fills it.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"
#include "network/NetReference.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class CDspTexture;

namespace Network {

class CCommunityPicture : public CBaseReferenceable {
public:
    static constexpr int32_t kTextureSize = 32;
    // States the upkeep tends: 1 and 2 are active, 0 and 5 want a restart.
    enum EState : int32_t { kStateIdle = 0, kStateActive1 = 1, kStateActive2 = 2, kStateFailed = 5 };

    CCommunityPicture();
    ~CCommunityPicture() override;

    // Back to state 0 without data, the texture's pixels cleared.
    void Reset();

    int32_t GetState() const { return state; }
    void SetState(int32_t next) { state = next; }
    const uint8_t* GetData() const { return data.get(); }
    void SetData(std::unique_ptr<uint8_t[]> next) { data = std::move(next); }
    CDspTexture* GetTexture() const { return texture.get(); }

private:
    uint64_t userId = 0;
    CCountedRef<CBaseReferenceable> request;
    CCountedRef<CBaseReferenceable> owner;
    int32_t state = kStateIdle;
    std::unique_ptr<uint8_t[]> data;
    std::unique_ptr<CDspTexture> texture;
};

class CCommunityManager {
public:
    static constexpr size_t kMaxPictures = 32;
    static constexpr int32_t kMaxActive = 4;
    static constexpr int32_t kDefaultPictureCount = 4;

    struct SEntry {
        CCountedRef<CCommunityPicture> picture;
        CCountedRef<CBaseReferenceable> first;
        CCountedRef<CBaseReferenceable> second;
    };

    CCommunityManager();
    virtual ~CCommunityManager() = default;

    virtual uint32_t Operation0(uint32_t argument) = 0;
    virtual uint32_t Operation1(uint32_t first, uint32_t second) = 0;
    virtual uint32_t Operation2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) = 0;
    virtual uint32_t Operation3(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual bool Operation4(uint32_t argument) = 0;
    virtual uint32_t Operation5(uint32_t first, uint32_t second) = 0;
    virtual uint32_t Operation6(uint32_t first, uint32_t second) = 0;
    virtual uint32_t Operation8(uint32_t a, uint32_t b, uint32_t c) = 0;

    // Per frame: trims an overfull cache, then restarts up to four pictures,
    // those held outside the cache first.
    void Update();
    // Erases every entry whose picture only the cache holds.
    void Trim();

    std::map<uint64_t, SEntry>& GetPictures() { return pictures; }
    CCommunityPicture* GetDefaultPicture(int32_t index) const { return defaultPictures[index].Get(); }
    void SetSuspended(bool on) { suspended = on ? 1 : 0; }
    CListenerList& GetListeners() { return listeners; }

private:
    CListenerList listeners;
    CCountedRef<CCommunityPicture> defaultPictures[kDefaultPictureCount];
    std::map<uint64_t, SEntry> pictures;
    uint8_t suspended = 0;
};

class CCommunityManagerWin32 : public CCommunityManager {
public:
    uint32_t Operation0(uint32_t) override { return 0; }
    uint32_t Operation1(uint32_t, uint32_t) override { return 0; }
    uint32_t Operation2(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t Operation3(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    bool Operation4(uint32_t) override { return false; }
    uint32_t Operation5(uint32_t, uint32_t) override { return 2; }
    uint32_t Operation6(uint32_t, uint32_t) override { return 0; }
    uint32_t Operation8(uint32_t, uint32_t, uint32_t) override { return 0; }
};

}  // namespace Network
