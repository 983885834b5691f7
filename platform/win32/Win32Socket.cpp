#include "platform/win32/Win32Socket.h"

#include "platform/win32/Win32SocketPosix.h"

#include <cstring>
#include <vector>

namespace {

intptr_t Fd(SOCKET s)
{
    return s == INVALID_SOCKET || s > SOCKET(INT32_MAX) ? -1 : intptr_t(s);
}

// The IPv4 address and port of a Winsock address, or false with the error
// set.
bool ReadAddress(const sockaddr* name, int nameLength, uint32_t& address, uint16_t& port)
{
    if (name == nullptr || nameLength < int(sizeof(sockaddr_in))) {
        Win32SocketPosix::SetLastError(WSAEFAULT);
        return false;
    }
    sockaddr_in in;
    std::memcpy(&in, name, sizeof(in));
    if (in.sin_family != AF_INET) {
        Win32SocketPosix::SetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    address = in.sin_addr.S_un.S_addr;
    port = in.sin_port;
    return true;
}

bool Started()
{
    if (Win32SocketPosix::IsStarted())
        return true;
    Win32SocketPosix::SetLastError(WSANOTINITIALISED);
    return false;
}

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data)
{
    if (data == nullptr)
        return WSAEFAULT;
    const BYTE major = BYTE(versionRequested & 0xFF);
    const BYTE minor = BYTE(versionRequested >> 8);
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof(*data));
    data->wVersion = major >= 2 ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    return Win32SocketPosix::Startup();
}

int WSACleanup()
{
    return Win32SocketPosix::Cleanup();
}

int WSAGetLastError()
{
    return Win32SocketPosix::GetLastError();
}

void WSASetLastError(int error)
{
    Win32SocketPosix::SetLastError(error);
}

SOCKET socket(int af, int type, int protocol)
{
    if (!Started())
        return INVALID_SOCKET;
    const intptr_t fd = Win32SocketPosix::Socket(af, type, protocol);
    return fd < 0 ? INVALID_SOCKET : SOCKET(fd);
}

int bind(SOCKET s, const sockaddr* name, int nameLength)
{
    uint32_t address = 0;
    uint16_t port = 0;
    if (!Started() || !ReadAddress(name, nameLength, address, port))
        return SOCKET_ERROR;
    return Win32SocketPosix::Bind(Fd(s), address, port);
}

int listen(SOCKET s, int backlog)
{
    return Started() ? Win32SocketPosix::Listen(Fd(s), backlog) : SOCKET_ERROR;
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength)
{
    if (!Started())
        return INVALID_SOCKET;
    if (address != nullptr && (addressLength == nullptr || *addressLength < int(sizeof(sockaddr_in)))) {
        Win32SocketPosix::SetLastError(WSAEFAULT);
        return INVALID_SOCKET;
    }
    uint32_t from = 0;
    uint16_t port = 0;
    const intptr_t fd = Win32SocketPosix::Accept(Fd(s), from, port);
    if (fd < 0)
        return INVALID_SOCKET;
    if (address != nullptr) {
        sockaddr_in in;
        std::memset(&in, 0, sizeof(in));
        in.sin_family = AF_INET;
        in.sin_port = port;
        in.sin_addr.S_un.S_addr = from;
        std::memcpy(address, &in, sizeof(in));
        *addressLength = int(sizeof(in));
    }
    return SOCKET(fd);
}

int connect(SOCKET s, const sockaddr* name, int nameLength)
{
    uint32_t address = 0;
    uint16_t port = 0;
    if (!Started() || !ReadAddress(name, nameLength, address, port))
        return SOCKET_ERROR;
    return Win32SocketPosix::Connect(Fd(s), address, port);
}

int send(SOCKET s, const char* buffer, int length, int flags)
{
    return Started() ? Win32SocketPosix::Send(Fd(s), buffer, length, flags) : SOCKET_ERROR;
}

int recv(SOCKET s, char* buffer, int length, int flags)
{
    return Started() ? Win32SocketPosix::Recv(Fd(s), buffer, length, flags) : SOCKET_ERROR;
}

int closesocket(SOCKET s)
{
    return Started() ? Win32SocketPosix::Close(Fd(s)) : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, LONG command, ULONG* argument)
{
    if (!Started())
        return SOCKET_ERROR;
    if (command != FIONBIO) {
        Win32SocketPosix::SetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    if (argument == nullptr) {
        Win32SocketPosix::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    return Win32SocketPosix::SetNonBlocking(Fd(s), *argument != 0);
}

int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout)
{
    if (!Started())
        return SOCKET_ERROR;
    if (fds == nullptr && count != 0) {
        Win32SocketPosix::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::vector<Win32SocketPosix::SPollEntry> entries(count);
    for (ULONG i = 0; i < count; ++i)
        entries[i] = {Fd(fds[i].fd), fds[i].events, 0};
    const int ready = Win32SocketPosix::Poll(entries.data(), count, timeout);
    if (ready == SOCKET_ERROR)
        return SOCKET_ERROR;
    for (ULONG i = 0; i < count; ++i)
        fds[i].revents = entries[i].revents;
    return ready;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length)
{
    return Started() ? Win32SocketPosix::SetOption(Fd(s), level, name, value, length) : SOCKET_ERROR;
}
