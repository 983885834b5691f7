// Winsock 2: the subset the network transport calls, over POSIX sockets.
// A SOCKET is the descriptor's number. Calls fail with SOCKET_ERROR (or
// INVALID_SOCKET) and leave their reason for WSAGetLastError, as Winsock
// does; a non-blocking connect that is under way fails with WSAEWOULDBLOCK.
// The address structures live in a namespace of their own so that they can
// never be mistaken for the system's structures of the same name.
#pragma once

#include "platform/win32/Win32Types.h"

using SOCKET = UINT_PTR;
// Winsock's u_short and u_long are spelt USHORT and ULONG here: the C
// library's own u_long is 64 bits wide.

constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int TCP_NODELAY = 0x0001;
constexpr int SOMAXCONN = 0x7FFFFFFF;
constexpr LONG FIONBIO = LONG(0x8004667Eu);
constexpr ULONG INADDR_ANY = 0;

constexpr SHORT POLLERR = 0x0001;
constexpr SHORT POLLHUP = 0x0002;
constexpr SHORT POLLNVAL = 0x0004;
constexpr SHORT POLLWRNORM = 0x0010;
constexpr SHORT POLLWRBAND = 0x0020;
constexpr SHORT POLLRDNORM = 0x0100;
constexpr SHORT POLLRDBAND = 0x0200;
constexpr SHORT POLLPRI = 0x0400;
constexpr SHORT POLLIN = POLLRDNORM | POLLRDBAND;
constexpr SHORT POLLOUT = POLLWRNORM;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

constexpr WORD MAKEWORD(BYTE low, BYTE high)
{
    return WORD(low | (WORD(high) << 8));
}

namespace Win32Net {

struct SInAddr {
    union {
        struct {
            BYTE s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        ULONG S_addr;  // network byte order
    } S_un;
};

struct SSockAddr {
    USHORT sa_family;
    char sa_data[14];
};

struct SSockAddrIn {
    SHORT sin_family;
    USHORT sin_port;  // network byte order
    SInAddr sin_addr;
    char sin_zero[8];
};

struct SWsaData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

struct SWsaPollFd {
    SOCKET fd;
    SHORT events;
    SHORT revents;
};

}  // namespace Win32Net

using in_addr = Win32Net::SInAddr;
using IN_ADDR = Win32Net::SInAddr;
using sockaddr = Win32Net::SSockAddr;
using SOCKADDR = Win32Net::SSockAddr;
using sockaddr_in = Win32Net::SSockAddrIn;
using SOCKADDR_IN = Win32Net::SSockAddrIn;
using WSADATA = Win32Net::SWsaData;
using LPWSADATA = WSADATA*;
using WSAPOLLFD = Win32Net::SWsaPollFd;

constexpr USHORT htons(USHORT value)
{
    return USHORT((value >> 8) | (value << 8));
}
constexpr USHORT ntohs(USHORT value)
{
    return htons(value);
}
constexpr ULONG htonl(ULONG value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
constexpr ULONG ntohl(ULONG value)
{
    return htonl(value);
}

// Versions up to 2.2; every successful call needs its WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
// The new socket is non-blocking when the listening one is.
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, LONG command, ULONG* argument);
int WSAPoll(WSAPOLLFD* fds, ULONG count, INT timeout);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
