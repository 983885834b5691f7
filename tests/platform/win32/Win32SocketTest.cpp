/*
 * Exercises a Winsock-style socket interface with real TCP connections on the loopback network,
 * checking return values and the code that WSAGetLastError gives after a failure. The startup test
 * makes its first calls before any WSAStartup and pairs its own startup and cleanup, while the
 * fixture wraps each of its tests in such a pair. Connection tests draw a random SPlace and turn
 * it into addresses with Address, so a listener and its client agree on one place and separate
 * runs seldom collide. Waits go through WSAPoll with a two second limit.
 */
#include "platform/win32/Win32Socket.h"

#include <gtest/gtest.h>

#include <random>

namespace {

sockaddr_in Address(BYTE a, BYTE b, BYTE c, BYTE d, USHORT port)
{
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    // The port comes in host order and is swapped here; the address bytes are stored in the order
    // they are written and need no swap.
    in.sin_port = htons(port);
    in.sin_addr.S_un.S_un_b = {a, b, c, d};
    return in;
}

const sockaddr* AsName(const sockaddr_in& in)
{
    return reinterpret_cast<const sockaddr*>(&in);
}

// A loopback address and port of the test's own.
struct SPlace {
    SPlace()
    {
        std::random_device random;
        // b is 1 to 254, so 127.b.c.x never falls in 127.0.x.x, where local services usually
        // listen. The port is 15000 to 30999, which fits a USHORT and stays below 32768, where
        // Linux by default starts handing out ports itself.
        b = BYTE(1 + random() % 254);
        c = BYTE(random() % 256);
        port = USHORT(15000u + random() % 16000u);
    }
    BYTE b, c;
    USHORT port;
};

class Win32Socket : public ::testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body, so no socket call runs
    // without a startup.
    void SetUp() override { ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data)); }
    void TearDown() override { WSACleanup(); }
    WSADATA data;
};

TEST(Win32SocketStartup, CallsBeforeStartupFailAsNotInitialised)
{
    EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
    // A cleanup without a startup is an error, so this holds only while earlier tests have paired
    // theirs.
    EXPECT_EQ(SOCKET_ERROR, WSACleanup());
    WSADATA data;
    EXPECT_EQ(WSAVERNOTSUPPORTED, WSAStartup(MAKEWORD(1, 0), &data));
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    EXPECT_EQ(MAKEWORD(2, 2), data.wVersion);
    EXPECT_EQ(0, WSACleanup());
}

TEST(Win32SocketOrder, ByteOrderHelpersSwap)
{
    // These values assume a little-endian host, where network order is the reverse of memory
    // order.
    EXPECT_EQ(0x3412, htons(0x1234));
    EXPECT_EQ(0x78563412u, htonl(0x12345678u));
    EXPECT_EQ(0x1234, ntohs(htons(0x1234)));
    // The first dotted byte is the first in memory.
    const sockaddr_in in = Address(127, 1, 2, 3, 0);
    // The bytes 7F 01 02 03 in memory read as 0x0302017F on a little-endian host, and ntohl turns
    // that into 0x7F010203.
    EXPECT_EQ(0x7F010203u, ntohl(in.sin_addr.S_un.S_addr));
}

TEST_F(Win32Socket, RefusedNonBlockingConnectReportsWouldBlockThenAnError)
{
    const SPlace place;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(INVALID_SOCKET, s);
    ULONG on = 1;
    ASSERT_EQ(0, ioctlsocket(s, FIONBIO, &on));
    const sockaddr_in nobody = Address(127, place.b, place.c, 1, place.port);
    const int result = connect(s, AsName(nobody), sizeof(nobody));
    // Nothing listens at this place, but the refusal may arrive during connect or after it. A
    // pending connect reports it through the poll as POLLERR or POLLHUP, an immediate one through
    // the error code, and both are accepted.
    if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        WSAPOLLFD entry = {s, POLLOUT, 0};
        ASSERT_EQ(1, WSAPoll(&entry, 1, 2000));
        EXPECT_NE(0, entry.revents & (POLLERR | POLLHUP));
    } else {
        EXPECT_EQ(SOCKET_ERROR, result);
        EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
    }
    EXPECT_EQ(0, closesocket(s));
}

TEST_F(Win32Socket, AcceptedSocketInheritsNonBlockingAndCarriesBytes)
{
    const SPlace place;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const int on = 1;
    // Lets bind succeed although connections of an earlier run on the same place may still linger
    // in the system.
    ASSERT_EQ(0, setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on)));
    const sockaddr_in here = Address(127, place.b, place.c, 1, place.port);
    ASSERT_EQ(0, bind(listener, AsName(here), sizeof(here)));
    ASSERT_EQ(0, listen(listener, SOMAXCONN));
    ULONG nonBlocking = 1;
    ASSERT_EQ(0, ioctlsocket(listener, FIONBIO, &nonBlocking));
    // Nobody has connected yet, so a listener left blocking would hang here.
    EXPECT_EQ(INVALID_SOCKET, accept(listener, nullptr, nullptr));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());

    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The client binds to last byte 2, with port 0 so that the system picks one. The listener has
    // last byte 1, so the source address that accept reports can be told apart from the listener's
    // own.
    const sockaddr_in from = Address(127, place.b, place.c, 2, 0);
    ASSERT_EQ(0, bind(client, AsName(from), sizeof(from)));
    ASSERT_EQ(0, connect(client, AsName(here), sizeof(here)));

    WSAPOLLFD entry = {listener, POLLIN, 0};
    ASSERT_EQ(1, WSAPoll(&entry, 1, 2000));
    EXPECT_NE(0, entry.revents & POLLRDNORM);
    sockaddr_in source = {};
    // Goes in as the room available and comes back as the size written.
    int length = sizeof(source);
    SOCKET accepted = accept(listener, reinterpret_cast<sockaddr*>(&source), &length);
    ASSERT_NE(INVALID_SOCKET, accepted);
    EXPECT_EQ(int(sizeof(sockaddr_in)), length);
    EXPECT_EQ(AF_INET, source.sin_family);
    EXPECT_EQ(2, source.sin_addr.S_un.S_un_b.s_b4);

    char byte = 0;
    // Only the listener was made non-blocking. Had the accepted socket not taken that over, this
    // call would wait for bytes that the client has not sent yet.
    EXPECT_EQ(SOCKET_ERROR, recv(accepted, &byte, 1, 0));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    EXPECT_EQ(3, send(client, "abc", 3, 0));
    entry = {accepted, POLLIN, 0};
    ASSERT_EQ(1, WSAPoll(&entry, 1, 2000));
    // The fourth byte stays zero and ends the string for the comparison below.
    char got[4] = {};
    EXPECT_EQ(3, recv(accepted, got, 3, 0));
    EXPECT_STREQ("abc", got);

    EXPECT_EQ(0, closesocket(client));
    // The entry still names the accepted socket. The client's close wakes the poll, and recv then
    // returns 0 for an orderly end.
    ASSERT_EQ(1, WSAPoll(&entry, 1, 2000));
    EXPECT_EQ(0, recv(accepted, got, 3, 0));
    // A send to a link that is gone is an error, never a signal that ends
    // the program.
    for (int i = 0; i < 4 && send(accepted, "x", 1, 0) != SOCKET_ERROR; ++i) {
    }
    // The first sends may still succeed, because the refusal from the closed end comes back only
    // after data has gone out. The loop allows four tries and stops at the first error; from then
    // on sending must keep failing.
    EXPECT_EQ(SOCKET_ERROR, send(accepted, "x", 1, 0));
    closesocket(accepted);
    closesocket(listener);
}

TEST_F(Win32Socket, BadArgumentsFailWithTheirCodes)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ULONG value = 1;
    EXPECT_EQ(SOCKET_ERROR, ioctlsocket(s, 0x4004667F, &value));
    // The code is read straight after each failing call, since a later call may replace it.
    EXPECT_EQ(WSAEINVAL, WSAGetLastError());
    const int on = 1;
    EXPECT_EQ(SOCKET_ERROR, setsockopt(s, SOL_SOCKET, 0x1234, reinterpret_cast<const char*>(&on), sizeof(on)));
    EXPECT_EQ(WSAENOPROTOOPT, WSAGetLastError());
    sockaddr_in other = Address(127, 0, 0, 1, 1);
    other.sin_family = 23;
    EXPECT_EQ(SOCKET_ERROR, bind(s, AsName(other), sizeof(other)));
    EXPECT_EQ(WSAEAFNOSUPPORT, WSAGetLastError());
    // The family is still the wrong one, yet the answer changes to WSAEFAULT, so the length is
    // judged before the family.
    EXPECT_EQ(SOCKET_ERROR, bind(s, AsName(other), 4));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, 2, 0));
    EXPECT_EQ(0, closesocket(s));
    EXPECT_EQ(SOCKET_ERROR, closesocket(INVALID_SOCKET));
    EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
}

}  // namespace
