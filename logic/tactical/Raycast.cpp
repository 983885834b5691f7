#include "logic/tactical/Raycast.h"

#include "physics/PskMain.h"

namespace Logic::Kv {
namespace {

struct SRayType {
    uint32_t groupMask;
    uint32_t surfaceFlag;
};

constexpr SRayType kRayTypes[CRaycast::TYPE_COUNT] = {
    {0x351, 8}, {0x371, 2}, {0x379, 8}, {0x379, 10}, {0x359, 8}, {0x359, 0}, {0x371, 4},
};

// Characters (and vehicles) are in this group; their bodies carry the
// logic id in the low 24 bits of the owner id.
constexpr uint16_t kCharacterGroup = PSK_GROUP_CHARACTER;

// Rejects the caster's own body.
class CFilter : public CPskRayFilter {
public:
    explicit CFilter(int32_t senderId) : senderId(senderId) {}
    bool IsHitAccepted(uint16_t group, uint32_t ownerId) override
    {
        return !(group == kCharacterGroup && int32_t(ownerId & 0xFFFFFFu) == senderId);
    }

private:
    int32_t senderId;
};

const SRayType& RayType(int32_t type)
{
    if (type < 0 || type >= CRaycast::TYPE_COUNT)
        return kRayTypes[CRaycast::TYPE_MUZZLE];
    return kRayTypes[type];
}

}  // namespace

uint32_t CRaycast::GetGroupMask(int32_t type)
{
    return RayType(type).groupMask;
}

uint32_t CRaycast::GetSurfaceFlag(int32_t type)
{
    return RayType(type).surfaceFlag;
}

CPskRaycastHit CRaycast::TypedRaycast(int32_t type, const CSender& sender, const CMatVector3& origin,
                                      const CMatVector3& direction, float length)
{
    CPskMain* main = CPskMain::GetInstance();
    if (main == nullptr)
        return CPskRaycastHit();
    const SRayType& ray = RayType(type);
    const bool hasSender = sender.kind == SENDER_CHARACTER;
    if (ray.surfaceFlag == 0 && !hasSender)
        return main->RaycastClosest(origin, direction, ray.groupMask, length, false);
    CFilter filter(sender.id);
    return main->RaycastAll(origin, direction, ray.groupMask, length, false, ray.surfaceFlag, ray.surfaceFlag,
                            ray.surfaceFlag == 0, hasSender ? &filter : nullptr);
}

bool CRaycast::RaycastPoint(const CMatVector3& from, const CMatVector3& to, int32_t type, int32_t senderId,
                            int32_t senderKind, CMatVector3& point)
{
    CMatVector3 delta;
    to.Subtract(from, delta);
    const float distance = delta.Length();
    if (distance < 1e-9f)
        return false;
    const CMatVector3 direction(delta.x / distance, delta.y / distance, delta.z / distance);
    const CPskRaycastHit hit = TypedRaycast(type, CSender{senderId, senderKind}, from, direction, distance);
    point = hit.hit ? hit.position : to;
    return hit.hit;
}

}  // namespace Logic::Kv
