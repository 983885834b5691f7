// Peer-to-peer sockets: one link to one port of a remote machine, made by a
// socket manager, held by handles. A socket's state moves 0 (closed) -> 1
// (connecting, set by its peer) -> 2 (connected, set by the transport) -> 3
// (closing, set by its peer) and back to 0.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"

#include <cstdint>
#include <vector>

namespace Network {

class CEndpoint;

// What a socket's received listeners get as their argument.
struct SSocketData {
    const uint8_t* data;
    uint32_t size;
};

class CP2PSocket : public CBaseOrphanable<CBaseInstanceLevelLockable> {
public:
    enum EState : uint32_t { kStateClosed = 0, kStateConnecting = 1, kStateConnected = 2, kStateClosing = 3 };
    // The socket flags a channel may ask for.
    static constexpr uint8_t kFlagMask = 7;

    explicit CP2PSocket(uint8_t flags) : flags(flags) {}

    // 0 when the link to the port of the endpoint is under way.
    virtual int32_t Connect(const CEndpoint& endpoint, uint16_t port) = 0;
    virtual void Close() = 0;
    // 0 when the bytes were taken for sending.
    virtual int32_t Send(const void* data, uint32_t size, uint8_t sendFlags) = 0;
    virtual void Update(float seconds) = 0;

    uint8_t GetFlags() const { return flags; }
    uint32_t GetState() const { return state; }
    void SetState(uint32_t next) { state = next; }
    // Called with the socket and an SSocketData.
    CListenerList& GetReceivedListeners() { return receivedListeners; }

protected:
    void NotifyReceived(const uint8_t* data, uint32_t size)
    {
        SSocketData received = {data, size};
        receivedListeners.Notify(this, reinterpret_cast<uintptr_t>(&received));
    }

private:
    uint8_t flags;
    CListenerList receivedListeners;
    uint32_t state = kStateClosed;
};

class CSocketManager {
public:
    virtual ~CSocketManager() = default;
    // A new socket without owners: the caller takes it into a handle. The
    // manager lets go of a socket once its handles are all released.
    virtual CP2PSocket* CreateSocket(uint8_t flags) = 0;
    virtual void Update(float seconds) = 0;
};

class CSocketManagerWin32;

// The local socket: connects nothing and sends nothing.
class CP2PSocketWin32 : public CP2PSocket {
public:
    CP2PSocketWin32(CSocketManagerWin32& manager, uint8_t flags) : CP2PSocket(flags), manager(&manager) {}

    void OnOrphaned() override {}
    int32_t Connect(const CEndpoint&, uint16_t) override { return 1; }
    void Close() override {}
    int32_t Send(const void*, uint32_t, uint8_t) override { return 1; }
    void Update(float) override {}

    CSocketManagerWin32* GetManager() const { return manager; }

private:
    CSocketManagerWin32* manager;
};

class CSocketManagerWin32 : public CSocketManager {
public:
    CSocketManagerWin32() = default;
    ~CSocketManagerWin32() override;
    CSocketManagerWin32(const CSocketManagerWin32&) = delete;
    CSocketManagerWin32& operator=(const CSocketManagerWin32&) = delete;

    CP2PSocket* CreateSocket(uint8_t flags) override;
    // Lets go of the sockets without handles, updates the others.
    void Update(float seconds) override;

    size_t GetSocketCount() const { return sockets.size(); }

private:
    std::vector<CP2PSocketWin32*> sockets;  // each with a plain reference
};

}  // namespace Network
