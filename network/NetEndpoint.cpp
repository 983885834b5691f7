#include "network/NetEndpoint.h"

#include <cstdio>
#include <cstring>

namespace Network {

std::string& CEndpointIp::ToString(std::string& out) const
{
    char text[256];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned(address[0]), unsigned(address[1]), unsigned(address[2]),
                  unsigned(address[3]));
    out = text;
    return out;
}

CEndpoint* CEndpointIp::Clone() const
{
    return new CEndpointIp(address);
}

bool CEndpointIp::Equals(const CEndpoint& other) const
{
    if (other.GetKind() != kKindIp)
        return false;
    return std::memcmp(static_cast<const CEndpointIp&>(other).address, address, sizeof(address)) == 0;
}

}  // namespace Network
