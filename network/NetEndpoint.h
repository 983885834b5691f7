// The network address of a peer. The one kind is an IPv4 address; endpoints
// come from the small-object allocator, since meshes copy them per peer.
#pragma once

#include "base/BaseSmallObject.h"

#include <cstdint>
#include <string>

namespace Network {

class CEndpoint : public CBaseSmallObject<CBaseClassLevelLockable, 16384, 256, 4, CBaseDefaultLifetime> {
public:
    static constexpr uint32_t kKindIp = 0;

    // Assigns the text form to out and returns it.
    virtual std::string& ToString(std::string& out) const = 0;
    virtual uint32_t GetKind() const = 0;
    // A new endpoint of the same kind and address; null when none can be made.
    virtual CEndpoint* Clone() const = 0;
    virtual bool Equals(const CEndpoint& other) const = 0;
};

class CEndpointIp : public CEndpoint {
public:
    // The address in dotted order: 127.0.0.1 is {127, 0, 0, 1}.
    CEndpointIp(uint8_t a, uint8_t b, uint8_t c, uint8_t d) : address{a, b, c, d} {}
    explicit CEndpointIp(const uint8_t (&bytes)[4]) : CEndpointIp(bytes[0], bytes[1], bytes[2], bytes[3]) {}

    std::string& ToString(std::string& out) const override;
    uint32_t GetKind() const override { return kKindIp; }
    CEndpoint* Clone() const override;
    bool Equals(const CEndpoint& other) const override;

    const uint8_t (&GetAddress() const)[4] { return address; }
    // The address as one number, first byte highest: orders addresses as
    // their dotted texts read.
    uint32_t GetAddressValue() const
    {
        return uint32_t(address[0]) << 24 | uint32_t(address[1]) << 16 | uint32_t(address[2]) << 8 | address[3];
    }

private:
    uint8_t address[4];
};

}  // namespace Network
