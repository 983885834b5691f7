/*
 * Spreads smoke from a point through a small lattice, once, while the item is being constructed,
 * and then turns the reached cells into emissions on a timer. Spread writes a path length and a
 * ring into the cells array, and Update counts the ring timer down and has ReleaseRing emit the
 * cells that are due. That array is the only link between the two phases: a negative distance
 * stands both for a cell never reached and for one already emitted.
 */
#include "logic/tactical/CombatItemSmokePlume.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemEmission.h"
#include "physics/PskMain.h"

namespace Logic::Kv {
namespace {

// What a step to a neighbour adds to the path: a face, an edge or a corner
// neighbour (one, two or three offsets differ).
constexpr float kStepLength[4] = {0.0f, 1.0f, 1.4142f, 1.7321f};
// The spread takes the last frontier cell nearer than this.
constexpr float kUnbounded = 10000000.0f;

}  // namespace

CCombatItemSmokePlume::CCombatItemSmokePlume(CCombat& combat, int32_t smokeKind, int32_t value, int32_t owner,
                                             const CMatVector3& position)
    : CCombatItem(combat, COMBAT_ITEM_SMOKE_PLUME, value, owner, position,
                  GetCombatItemKind(COMBAT_ITEM_SMOKE_PLUME).lifetime, nullptr,
                  GetCombatItemKind(COMBAT_ITEM_SMOKE_PLUME).concealment),
      smokeKind(smokeKind),
      origin(position)
{
    // Spread reads origin and cells, which are ready here because members are initialised before
    // the constructor body runs.
    SetItemKind(smokeKind);
    Spread();
}

CCombatItemSmokePlume* CCombatItemSmokePlume::Create(CCombat& combat, int32_t smokeKind, int32_t value,
                                                     int32_t owner, const CMatVector3& position)
{
    // The constructor has finished the whole spread, raycasts included, before the combat or a
    // listener sees the item.
    auto* plume = new CCombatItemSmokePlume(combat, smokeKind, value, owner, position);
    combat.InsertCombatItem(plume);
    combat.NotifyCombatItemCreated(*plume);
    return plume;
}

CMatVector3 CCombatItemSmokePlume::GetCellCentre(const SSmokePlumeCell& cell) const
{
    return CMatVector3(origin.x + float(cell.x) * kCellSize, origin.y + float(cell.y) * kCellSize,
                       origin.z + float(cell.z) * kCellSize);
}

// Relaxes path lengths until none gets shorter. The frontier works as a stack, and a cell enters
// it again whenever a shorter path to it turns up, so its neighbours are recomputed from the
// better value.
void CCombatItemSmokePlume::Spread()
{
    CPskMain* main = CPskMain::GetInstance();
    SSmokePlumeCell& centre = cells[size_t(CellIndex(0, 0, 0))];
    centre = SSmokePlumeCell{0, 0, 0, 0.0f, 0};
    frontier.clear();
    frontier.push_back(CellIndex(0, 0, 0));
    while (!frontier.empty()) {
        size_t pick = frontier.size();
        while (pick > 0 && !(cells[size_t(frontier[pick - 1])].distance < kUnbounded))
            --pick;
        if (pick == 0)
            break;
        const SSmokePlumeCell from = cells[size_t(frontier[pick - 1])];
        frontier.erase(frontier.begin() + std::ptrdiff_t(pick - 1));
        const CMatVector3 start = GetCellCentre(from);
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dz = -1; dz <= 1; ++dz) {
                    const int32_t differing = (dx != 0) + (dy != 0) + (dz != 0);
                    const int32_t x = from.x + dx;
                    const int32_t y = from.y + dy;
                    const int32_t z = from.z + dz;
                    if (differing == 0 || x < -kReach || x > kReach || y < -kReach || y > kReach || z < -kReach ||
                        z > kReach)
                        continue;
                    const float distance = from.distance + kStepLength[differing];
                    // The limit is on path length, not on steps: three face steps give 3 * 8 = 24
                    // and pass, while an edge step plus a corner step gives 3.1463 * 8 = 25.2 and
                    // is dropped.
                    if (kSpreadDistance < distance * kCellSize)
                        continue;
                    SSmokePlumeCell& to = cells[size_t(CellIndex(x, y, z))];
                    // Only an unreached cell or a strictly shorter path goes on. Letting equal
                    // paths through would push cells back and forth without end.
                    if (!(to.distance < 0.0f) && !(to.distance > distance))
                        continue;
                    // Smoke does not pass through walls.
                    if (main != nullptr) {
                        const SSmokePlumeCell probe{x, y, z, 0.0f, 0};
                        const CMatVector3 end = GetCellCentre(probe);
                        const CMatVector3 offset(end.x - start.x, end.y - start.y, end.z - start.z);
                        // At least one offset differs, so the length is never zero and the
                        // division below holds.
                        const float length = offset.Length();
                        const CMatVector3 direction(offset.x / length, offset.y / length, offset.z / length);
                        if (main->RaycastClosest(start, direction, kSpreadGroupMask, length, false).hit)
                            continue;
                    }
                    to = SSmokePlumeCell{x, y, z, distance, from.ring + 1};
                    frontier.push_back(CellIndex(x, y, z));
                }
            }
        }
    }
    frontier.clear();
}

bool CCombatItemSmokePlume::Update(float dt)
{
    CCombatItem::Update(dt);
    ringTimer -= dt;
    // At most one ring goes out per update, however large dt is, because the timer is set anew
    // rather than topped up.
    if (ringTimer < 0.0f)
        ReleaseRing();
    if (!(GetLifetime() > 0.0f))
        return false;
    SetLifetime(GetLifetime() - dt);
    return true;
}

void CCombatItemSmokePlume::ReleaseRing()
{
    for (SSmokePlumeCell& cell : cells) {
        if (cell.distance >= 0.0f && cell.ring <= ringCounter) {
            CCombatItemEmission::Create(GetCombat(), smokeKind, GetValue(), GetOwner(), GetCellCentre(cell),
                                        kCellSize);
            // The ring test is "at most the counter", so without this mark the cell would emit
            // again with every later ring.
            cell.distance = -1.0f;
        }
    }
    ++ringCounter;
    ringTimer = kRingInterval;
}

}  // namespace Logic::Kv
