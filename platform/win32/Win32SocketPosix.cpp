/*
 * Carries Winsock-style socket calls out on POSIX descriptors, translating constants, addresses
 * and error numbers between the two. Arguments are checked or converted, then handed to the system
 * call; a failure passes through Fail, which stores a Winsock code for the calling thread and
 * returns -1. A successful socket call leaves the stored code as it was, so it is worth reading
 * only right after a failure. The startup count is shared between threads, and IsStarted merely
 * reports it: the socket calls here do not check it.
 */
#include "platform/win32/Win32SocketPosix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace Win32SocketPosix {

namespace {

// The Winsock values this side speaks.
constexpr int kError = -1;
constexpr int kAfInet = 2;
constexpr int kSockStream = 1;
constexpr int kIpProtoTcp = 6;
constexpr int kSolSocket = 0xFFFF;
constexpr int kSoReuseAddr = 0x0004;
constexpr int kTcpNoDelay = 0x0001;
constexpr int16_t kPollErr = 0x0001;
constexpr int16_t kPollHup = 0x0002;
constexpr int16_t kPollNval = 0x0004;
constexpr int16_t kPollWrNorm = 0x0010;
constexpr int16_t kPollRdNorm = 0x0100;
constexpr int16_t kPollRdBand = 0x0200;

// Startup calls not yet matched by a Cleanup.
std::atomic<int> startups{0};
// Per thread, like errno, so a failure on one thread cannot overwrite the code another is about to
// read.
thread_local int lastError = 0;

// Several POSIX errors share one Winsock code, so the mapping cannot be reversed. An error not
// listed becomes 10022 (WSAEINVAL).
int ErrorOf(int error)
{
    switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10038;  // not a socket, for Winsock
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN:
    case EINPROGRESS: return 10035;  // a non-blocking call that would wait
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EMSGSIZE: return 10040;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    default: return 10022;
    }
}

// Reads errno, so nothing that could change errno may run between the failed system call and this.
int Fail()
{
    lastError = ErrorOf(errno);
    return kError;
}

int Fail(int winsockError)
{
    lastError = winsockError;
    return kError;
}

// Address and port are stored unswapped because they arrive in network byte order.
sockaddr_in Address(uint32_t address, uint16_t port)
{
    sockaddr_in in;
    std::memset(&in, 0, sizeof(in));
    in.sin_family = AF_INET;
    in.sin_port = port;
    in.sin_addr.s_addr = address;
    return in;
}

}  // namespace

bool IsStarted()
{
    return startups.load() > 0;
}

int Startup()
{
    ++startups;
    return 0;
}

int Cleanup()
{
    int count = startups.load();
    // The compare-exchange loop keeps the count from dropping below zero when threads race. A
    // failed exchange reloads count; a successful one leaves the old value in it, so an old value
    // of 1 returns 0, while 0 means there was no Startup to undo.
    while (count > 0 && !startups.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? 0 : Fail(10093);
}

int GetLastError()
{
    return lastError;
}

void SetLastError(int error)
{
    lastError = error;
}

intptr_t Socket(int af, int type, int protocol)
{
    if (af != kAfInet)
        return Fail(10047);
    if (type != kSockStream)
        return Fail(10044);
    if (protocol != 0 && protocol != kIpProtoTcp)
        return Fail(10043);
    // Close-on-exec keeps the socket out of programs this process starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? Fail() : fd;
}

int Bind(intptr_t fd, uint32_t address, uint16_t port)
{
    const sockaddr_in in = Address(address, port);
    return ::bind(int(fd), reinterpret_cast<const sockaddr*>(&in), sizeof(in)) == 0 ? 0 : Fail();
}

int Listen(intptr_t fd, int backlog)
{
    // Winsock's SOMAXCONN, 0x7FFFFFFF, is cut to the system's own constant; smaller backlogs pass
    // unchanged.
    return ::listen(int(fd), backlog > SOMAXCONN ? SOMAXCONN : backlog) == 0 ? 0 : Fail();
}

intptr_t Accept(intptr_t fd, uint32_t& address, uint16_t& port)
{
    // Linux does not pass O_NONBLOCK on to an accepted socket, so the listener's flag is read here
    // and asked for explicitly.
    const int flags = ::fcntl(int(fd), F_GETFL);
    if (flags < 0)
        return Fail();
    sockaddr_in in;
    socklen_t length = sizeof(in);
    const int accepted = ::accept4(int(fd), reinterpret_cast<sockaddr*>(&in), &length,
                                   SOCK_CLOEXEC | ((flags & O_NONBLOCK) != 0 ? SOCK_NONBLOCK : 0));
    if (accepted < 0)
        return Fail();
    address = in.sin_addr.s_addr;
    port = in.sin_port;
    return accepted;
}

int Connect(intptr_t fd, uint32_t address, uint16_t port)
{
    const sockaddr_in in = Address(address, port);
    // On a non-blocking socket a connection still under way gives EINPROGRESS, which Fail stores
    // as 10035; Poll later shows the outcome.
    return ::connect(int(fd), reinterpret_cast<const sockaddr*>(&in), sizeof(in)) == 0 ? 0 : Fail();
}

int Send(intptr_t fd, const void* buffer, int length, int flags)
{
    if (length < 0 || flags != 0)
        return Fail(10022);
    // A peer gone must come back as an error, not as a signal.
    const ssize_t sent = ::send(int(fd), buffer, size_t(length), MSG_NOSIGNAL);
    return sent < 0 ? Fail() : int(sent);
}

int Recv(intptr_t fd, void* buffer, int length, int flags)
{
    if (length < 0 || flags != 0)
        return Fail(10022);
    const ssize_t received = ::recv(int(fd), buffer, size_t(length), 0);
    // 0 is not an error: the peer has finished sending, or length was 0.
    return received < 0 ? Fail() : int(received);
}

int Close(intptr_t fd)
{
    if (fd < 0)
        return Fail(10038);
    return ::close(int(fd)) == 0 ? 0 : Fail();
}

int SetNonBlocking(intptr_t fd, bool nonBlocking)
{
    const int flags = ::fcntl(int(fd), F_GETFL);
    if (flags < 0)
        return Fail();
    // Starting from the current flags changes O_NONBLOCK alone and keeps the other status flags.
    const int next = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(int(fd), F_SETFL, next) == 0 ? 0 : Fail();
}

int Poll(SPollEntry* entries, uint32_t count, int timeout)
{
    std::vector<pollfd> fds(count);
    for (uint32_t i = 0; i < count; ++i) {
        // poll skips a negative descriptor, so such an entry comes back with revents 0.
        fds[i].fd = entries[i].fd < 0 ? -1 : int(entries[i].fd);
        // Either read bit asks for POLLIN, so 0x0300 and 0x0100 request the same. Errors and
        // hang-ups need no request, as poll reports them regardless.
        fds[i].events = short(((entries[i].events & (kPollRdNorm | kPollRdBand)) != 0 ? POLLIN : 0) |
                              ((entries[i].events & kPollWrNorm) != 0 ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    const int ready = ::poll(fds.data(), count, timeout);
    // On failure the entries keep their old revents.
    if (ready < 0)
        return Fail();
    for (uint32_t i = 0; i < count; ++i) {
        const short got = fds[i].revents;
        entries[i].revents = int16_t(((got & POLLIN) != 0 ? kPollRdNorm : 0) | ((got & POLLOUT) != 0 ? kPollWrNorm : 0) |
                                     ((got & POLLERR) != 0 ? kPollErr : 0) | ((got & POLLHUP) != 0 ? kPollHup : 0) |
                                     ((got & POLLNVAL) != 0 ? kPollNval : 0));
    }
    return ready;
}

int SetOption(intptr_t fd, int level, int name, const void* value, int length)
{
    if (value == nullptr || length < int(sizeof(int)))
        return Fail(10014);
    int option = 0;
    // Copied because value may not be aligned for an int. Bytes beyond the first four are ignored.
    std::memcpy(&option, value, sizeof(option));
    if (level == kSolSocket && name == kSoReuseAddr)
        return ::setsockopt(int(fd), SOL_SOCKET, SO_REUSEADDR, &option, sizeof(option)) == 0 ? 0 : Fail();
    if (level == kIpProtoTcp && name == kTcpNoDelay)
        return ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &option, sizeof(option)) == 0 ? 0 : Fail();
    return Fail(10042);
}

}  // namespace Win32SocketPosix
