#include "network/NetSocket.h"

namespace Network {

CSocketManagerWin32::~CSocketManagerWin32()
{
    for (CP2PSocketWin32* socket : sockets)
        socket->ReleaseReference();
}

CP2PSocket* CSocketManagerWin32::CreateSocket(uint8_t flags)
{
    CP2PSocketWin32* socket = new CP2PSocketWin32(*this, flags);
    socket->AddReference();
    sockets.push_back(socket);
    return socket;
}

void CSocketManagerWin32::Update(float seconds)
{
    for (size_t i = 0; i < sockets.size();) {
        CP2PSocketWin32* socket = sockets[i];
        if (socket->IsOrphaned()) {
            sockets.erase(sockets.begin() + ptrdiff_t(i));
            socket->ReleaseReference();
            continue;
        }
        socket->Update(seconds);
        ++i;
    }
}

}  // namespace Network
