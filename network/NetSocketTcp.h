// A transport for the peer-to-peer sockets over TCP on IPv4. Socket port p
// is the manager's base port + p on each machine's address. Of two machines
// the one with the lower address accepts on its listening socket for the
// port; the other connects from its own address, so the acceptor knows a
// connection by its source address and port, and closes one nobody waits
// for. Every packet travels as a frame: a 16-bit little-endian length, then
// its bytes. No threads: the manager's Update polls everything.
#pragma once

#include "network/NetSocket.h"
#include "platform/win32/Win32Socket.h"

#include <cstdint>
#include <vector>

namespace Network {

class CEndpointIp;

// Cuts a byte stream into frames, whatever pieces the bytes come in.
class CTcpFrameReader {
public:
    static constexpr uint32_t kHeaderSize = 2;

    // Calls onFrame(data, size) for every frame these bytes complete.
    template <class OnFrame>
    void Push(const uint8_t* data, size_t size, OnFrame&& onFrame)
    {
        while (size > 0) {
            if (headerBytes < kHeaderSize) {
                header[headerBytes++] = *data++;
                --size;
                if (headerBytes == kHeaderSize) {
                    frameSize = uint32_t(header[0]) | uint32_t(header[1]) << 8;
                    frame.clear();
                    if (frameSize == 0) {
                        headerBytes = 0;
                        onFrame(frame.data(), 0u);
                    }
                }
                continue;
            }
            const size_t wanted = frameSize - frame.size();
            const size_t take = size < wanted ? size : wanted;
            if (frame.empty() && take == frameSize) {
                // Whole in this piece: no copy.
                headerBytes = 0;
                data += take;
                size -= take;
                onFrame(data - take, frameSize);
                continue;
            }
            frame.insert(frame.end(), data, data + take);
            data += take;
            size -= take;
            if (frame.size() == frameSize) {
                headerBytes = 0;
                onFrame(frame.data(), frameSize);
            }
        }
    }

    // Drops a frame in progress.
    void Reset()
    {
        headerBytes = 0;
        frameSize = 0;
        frame.clear();
    }
    bool IsInFrame() const { return headerBytes != 0; }

private:
    uint8_t header[kHeaderSize] = {};
    uint32_t headerBytes = 0;
    uint32_t frameSize = 0;
    std::vector<uint8_t> frame;
};

class CSocketManagerTcp;

class CP2PSocketTcp : public CP2PSocket {
public:
    static constexpr uint32_t kMaxFrameSize = 0xFFFF;
    // Bytes waiting to go out beyond which a send is refused.
    static constexpr size_t kMaxOutgoing = 16u << 20;

    CP2PSocketTcp(CSocketManagerTcp& manager, uint8_t flags);
    ~CP2PSocketTcp() override;

    // Ends the link: nobody will read from it any more.
    void OnOrphaned() override;
    int32_t Connect(const CEndpoint& endpoint, uint16_t port) override;
    void Close() override;
    // Refused beyond 65,535 bytes or unless connected.
    int32_t Send(const void* data, uint32_t size, uint8_t sendFlags) override;
    void Update(float seconds) override;

    uint16_t GetPort() const { return port; }
    uint32_t GetRemoteAddress() const { return remoteAddress; }

private:
    friend class CSocketManagerTcp;

    bool IsWaitingForAccept() const;
    // Takes a connection accepted for it; false when it waits for none.
    bool Adopt(SOCKET accepted);
    void StartAttempt();
    void FinishAttempt();
    void Flush();
    void Receive();
    // Closes the link; the socket is closed (state 0).
    void Drop();
    void Detach();

    CSocketManagerTcp* manager;
    bool hasTarget = false;
    uint32_t remoteAddress = 0;  // first dotted byte highest
    uint16_t port = 0;
    SOCKET link = INVALID_SOCKET;
    bool attemptPending = false;  // a connect under way on link
    float retryDelay = 0.0f;
    CTcpFrameReader reader;
    std::vector<uint8_t> outgoing;
    size_t outgoingSent = 0;
};

class CSocketManagerTcp : public CSocketManager {
public:
    static constexpr float kRetrySeconds = 0.25f;

    // Listens and connects on the local address; socket port p is
    // basePort + p.
    CSocketManagerTcp(const CEndpointIp& localAddress, uint16_t basePort);
    ~CSocketManagerTcp() override;
    CSocketManagerTcp(const CSocketManagerTcp&) = delete;
    CSocketManagerTcp& operator=(const CSocketManagerTcp&) = delete;

    CP2PSocket* CreateSocket(uint8_t flags) override;
    // Lets go of sockets without handles, keeps a listening socket for every
    // port an accepting socket waits on, accepts, then updates the sockets.
    void Update(float seconds) override;

    bool IsStarted() const { return started; }
    uint32_t GetLocalAddress() const { return localAddress; }
    uint16_t GetBasePort() const { return basePort; }
    size_t GetSocketCount() const { return sockets.size(); }
    size_t GetListenerCount() const { return listeners.size(); }
    // The connections closed because no socket waited for them.
    uint32_t GetRefusedCount() const { return refused; }

    // The address as a Winsock address of the given transport port.
    static sockaddr_in MakeAddress(uint32_t address, uint16_t port);

private:
    struct SListener {
        uint16_t port;
        SOCKET socket;
    };

    void UpdateListeners();
    void Accept(const SListener& listener);

    uint32_t localAddress;
    uint16_t basePort;
    bool started = false;
    std::vector<CP2PSocketTcp*> sockets;  // each with a plain reference
    std::vector<SListener> listeners;
    uint32_t refused = 0;
};

}  // namespace Network
