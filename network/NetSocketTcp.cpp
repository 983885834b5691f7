#include "network/NetSocketTcp.h"

#include "network/NetEndpoint.h"

#include <algorithm>
#include <cstring>

namespace Network {

namespace {

bool MakeNonBlocking(SOCKET s)
{
    ULONG on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

void SetOption(SOCKET s, int level, int name)
{
    const int on = 1;
    setsockopt(s, level, name, reinterpret_cast<const char*>(&on), sizeof(on));
}

}  // namespace

CP2PSocketTcp::CP2PSocketTcp(CSocketManagerTcp& manager, uint8_t flags) : CP2PSocket(flags), manager(&manager) {}

CP2PSocketTcp::~CP2PSocketTcp()
{
    Drop();
}

void CP2PSocketTcp::OnOrphaned()
{
    Drop();
    hasTarget = false;
}

int32_t CP2PSocketTcp::Connect(const CEndpoint& endpoint, uint16_t socketPort)
{
    if (manager == nullptr || !manager->IsStarted() || endpoint.GetKind() != CEndpoint::kKindIp)
        return 1;
    const uint32_t address = static_cast<const CEndpointIp&>(endpoint).GetAddressValue();
    // One machine per address: a link to this address would meet itself.
    if (address == manager->GetLocalAddress() || uint32_t(manager->GetBasePort()) + socketPort > 0xFFFF)
        return 1;
    if (link != INVALID_SOCKET)
        return 1;
    hasTarget = true;
    remoteAddress = address;
    port = socketPort;
    retryDelay = 0.0f;
    reader.Reset();
    outgoing.clear();
    outgoingSent = 0;
    return 0;
}

void CP2PSocketTcp::Close()
{
    Drop();
    hasTarget = false;
}

int32_t CP2PSocketTcp::Send(const void* data, uint32_t size, uint8_t)
{
    if (GetState() != kStateConnected || link == INVALID_SOCKET || size > kMaxFrameSize ||
        (data == nullptr && size != 0))
        return 1;
    if (outgoing.size() - outgoingSent + CTcpFrameReader::kHeaderSize + size > kMaxOutgoing)
        return 1;
    outgoing.push_back(uint8_t(size));
    outgoing.push_back(uint8_t(size >> 8));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    outgoing.insert(outgoing.end(), bytes, bytes + size);
    return 0;
}

bool CP2PSocketTcp::IsWaitingForAccept() const
{
    return manager != nullptr && hasTarget && GetState() == kStateConnecting && link == INVALID_SOCKET &&
           manager->GetLocalAddress() < remoteAddress;
}

bool CP2PSocketTcp::Adopt(SOCKET accepted)
{
    if (!IsWaitingForAccept())
        return false;
    link = accepted;
    attemptPending = false;
    SetOption(link, IPPROTO_TCP, TCP_NODELAY);
    SetState(kStateConnected);
    return true;
}

void CP2PSocketTcp::Update(float seconds)
{
    switch (GetState()) {
    case kStateClosing:
        Drop();
        hasTarget = false;
        return;
    case kStateConnecting:
        if (manager == nullptr || !hasTarget || manager->GetLocalAddress() < remoteAddress)
            return;  // accepting: the manager hands the connection over
        if (link == INVALID_SOCKET) {
            retryDelay -= seconds;
            if (retryDelay <= 0.0f)
                StartAttempt();
        } else if (attemptPending) {
            FinishAttempt();
        }
        return;
    case kStateConnected:
        Flush();
        Receive();
        return;
    default:
        return;
    }
}

void CP2PSocketTcp::StartAttempt()
{
    link = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (link == INVALID_SOCKET) {
        retryDelay = CSocketManagerTcp::kRetrySeconds;
        return;
    }
    // From this machine's own address: the acceptor knows us by it.
    const sockaddr_in local = CSocketManagerTcp::MakeAddress(manager->GetLocalAddress(), 0);
    const sockaddr_in remote = CSocketManagerTcp::MakeAddress(remoteAddress, uint16_t(manager->GetBasePort() + port));
    if (!MakeNonBlocking(link) || bind(link, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        Drop();
        SetState(kStateConnecting);
        retryDelay = CSocketManagerTcp::kRetrySeconds;
        return;
    }
    SetOption(link, IPPROTO_TCP, TCP_NODELAY);
    if (connect(link, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == 0) {
        SetState(kStateConnected);
        return;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK) {
        attemptPending = true;
        return;
    }
    closesocket(link);
    link = INVALID_SOCKET;
    retryDelay = CSocketManagerTcp::kRetrySeconds;
}

void CP2PSocketTcp::FinishAttempt()
{
    WSAPOLLFD entry = {link, POLLOUT, 0};
    if (WSAPoll(&entry, 1, 0) <= 0)
        return;
    if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        // Refused, or nobody there yet: try again a little later.
        closesocket(link);
        link = INVALID_SOCKET;
        attemptPending = false;
        retryDelay = CSocketManagerTcp::kRetrySeconds;
        return;
    }
    if ((entry.revents & POLLOUT) != 0) {
        attemptPending = false;
        SetState(kStateConnected);
    }
}

void CP2PSocketTcp::Flush()
{
    while (link != INVALID_SOCKET && outgoingSent < outgoing.size()) {
        const size_t left = outgoing.size() - outgoingSent;
        const int chunk = int(std::min<size_t>(left, 1u << 20));
        const int sent = send(link, reinterpret_cast<const char*>(outgoing.data() + outgoingSent), chunk, 0);
        if (sent > 0) {
            outgoingSent += size_t(sent);
            continue;
        }
        if (sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        Drop();
        return;
    }
    outgoing.clear();
    outgoingSent = 0;
}

void CP2PSocketTcp::Receive()
{
    uint8_t buffer[16384];
    // Bounded per update, so that one busy link cannot hold the frame.
    for (int round = 0; round < 64 && link != INVALID_SOCKET; ++round) {
        const int received = recv(link, reinterpret_cast<char*>(buffer), int(sizeof(buffer)), 0);
        if (received > 0) {
            // A listener may close this socket while it hears a frame.
            AddReference();
            reader.Push(buffer, size_t(received), [this](const uint8_t* data, uint32_t size) {
                if (GetState() == kStateConnected)
                    NotifyReceived(data, size);
            });
            const bool gone = ReleaseReference() <= 0;
            if (gone)
                return;
            continue;
        }
        if (received < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        // The other side ended the link, or it failed: a frame in progress
        // is dropped with it.
        Drop();
        return;
    }
}

void CP2PSocketTcp::Drop()
{
    if (link != INVALID_SOCKET)
        closesocket(link);
    link = INVALID_SOCKET;
    attemptPending = false;
    reader.Reset();
    outgoing.clear();
    outgoingSent = 0;
    SetState(kStateClosed);
}

void CP2PSocketTcp::Detach()
{
    Drop();
    hasTarget = false;
    manager = nullptr;
}

CSocketManagerTcp::CSocketManagerTcp(const CEndpointIp& localEndpoint, uint16_t basePort)
    : localAddress(localEndpoint.GetAddressValue()), basePort(basePort)
{
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CSocketManagerTcp::~CSocketManagerTcp()
{
    for (CP2PSocketTcp* socket : sockets) {
        socket->Detach();
        socket->ReleaseReference();
    }
    for (const SListener& listener : listeners)
        closesocket(listener.socket);
    if (started)
        WSACleanup();
}

sockaddr_in CSocketManagerTcp::MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in in;
    std::memset(&in, 0, sizeof(in));
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.S_un.S_addr = htonl(address);
    return in;
}

CP2PSocket* CSocketManagerTcp::CreateSocket(uint8_t flags)
{
    CP2PSocketTcp* socket = new CP2PSocketTcp(*this, flags);
    socket->AddReference();
    sockets.push_back(socket);
    return socket;
}

void CSocketManagerTcp::Update(float seconds)
{
    for (size_t i = 0; i < sockets.size();) {
        CP2PSocketTcp* socket = sockets[i];
        if (socket->IsOrphaned()) {
            sockets.erase(sockets.begin() + ptrdiff_t(i));
            socket->ReleaseReference();
            continue;
        }
        ++i;
    }
    if (!started)
        return;
    UpdateListeners();
    for (const SListener& listener : listeners)
        Accept(listener);
    // By index: a received listener may make sockets.
    for (size_t i = 0; i < sockets.size(); ++i)
        sockets[i]->Update(seconds);
}

void CSocketManagerTcp::UpdateListeners()
{
    std::vector<uint16_t> wanted;
    for (CP2PSocketTcp* socket : sockets) {
        if (socket->IsWaitingForAccept() && std::find(wanted.begin(), wanted.end(), socket->GetPort()) == wanted.end())
            wanted.push_back(socket->GetPort());
    }
    for (size_t i = 0; i < listeners.size();) {
        if (std::find(wanted.begin(), wanted.end(), listeners[i].port) == wanted.end()) {
            closesocket(listeners[i].socket);
            listeners.erase(listeners.begin() + ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    for (uint16_t port : wanted) {
        const bool open = std::any_of(listeners.begin(), listeners.end(),
                                      [port](const SListener& listener) { return listener.port == port; });
        if (open)
            continue;
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            continue;
        SetOption(s, SOL_SOCKET, SO_REUSEADDR);
        const sockaddr_in address = MakeAddress(localAddress, uint16_t(basePort + port));
        // A port that cannot be had now is tried again next update.
        if (!MakeNonBlocking(s) || bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(s, SOMAXCONN) != 0) {
            closesocket(s);
            continue;
        }
        listeners.push_back({port, s});
    }
}

void CSocketManagerTcp::Accept(const SListener& listener)
{
    for (;;) {
        sockaddr_in from;
        int length = sizeof(from);
        SOCKET accepted = accept(listener.socket, reinterpret_cast<sockaddr*>(&from), &length);
        if (accepted == INVALID_SOCKET)
            return;
        const uint32_t source = ntohl(from.sin_addr.S_un.S_addr);
        bool taken = false;
        for (CP2PSocketTcp* socket : sockets) {
            if (socket->GetPort() == listener.port && socket->GetRemoteAddress() == source && socket->Adopt(accepted)) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            closesocket(accepted);
            ++refused;
        }
    }
}

}  // namespace Network
