// The POSIX side of the Winsock layer, in plain types, for Win32Socket.cpp
// only: the Winsock names and the system's socket names cannot share a unit.
#pragma once

#include <cstdint>

namespace Win32SocketPosix {

// Winsock values in, Winsock values out; errors go to the layer's last error.
struct SPollEntry {
    intptr_t fd;
    int16_t events;
    int16_t revents;
};

bool IsStarted();
int Startup();
int Cleanup();
int GetLastError();
void SetLastError(int error);

intptr_t Socket(int af, int type, int protocol);
// Addresses and ports in network byte order.
int Bind(intptr_t fd, uint32_t address, uint16_t port);
int Listen(intptr_t fd, int backlog);
intptr_t Accept(intptr_t fd, uint32_t& address, uint16_t& port);
int Connect(intptr_t fd, uint32_t address, uint16_t port);
int Send(intptr_t fd, const void* buffer, int length, int flags);
int Recv(intptr_t fd, void* buffer, int length, int flags);
int Close(intptr_t fd);
int SetNonBlocking(intptr_t fd, bool nonBlocking);
int Poll(SPollEntry* entries, uint32_t count, int timeout);
int SetOption(intptr_t fd, int level, int name, const void* value, int length);

}  // namespace Win32SocketPosix
