/*
 * Works out the spread angle of a shot and bends a direction by a given offset. ComputeShotSpread
 * starts from the weapon's range and scales the angle by attachment, shot number, stance and
 * skill. CShotDeflector prepares one rotation for an aim in its constructor, and each Deflect call
 * lays an offset across that aim with it; DeflectShot does both for a single shot. The two halves
 * share no state, and the deflector takes its radius from the caller.
 */
#include "logic/tactical/ShotSpread.h"

#include "logic/tactical/Player.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatMatrix.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {
namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23
constexpr float kMostSpread = 1.0471976f;  // pi/3
// The trait that steadies a standing shooter.
constexpr int32_t kTraitSteadyStanding = 31;

}  // namespace

float ComputeShotSpread(const CWorldCharacter& character, int32_t stance, int32_t shotNumber)
{
    const CWorldCharacterInventory& inventory = character.GetInventory();
    const SItemWeaponData* weapon = inventory.GetWeaponData();
    const float range = character.GetDerivedValue(8, 0.0f);
    if (weapon == nullptr || range < kTiny)
        return -1.0f;
    // The angle under which 0.35 units appear at full range. Traced: range 35 gives about 0.01, an
    // attachment accuracy of 20 makes it 0.008, and with stance factor 1 and skill 50 the first
    // shot strays 0.016 and the third 0.048.
    float s = std::atan(0.35f / range);
    const SItemDefinition* attachment =
        inventory.GetSlotItemDescription(CWorldCharacterInventory::SLOT_ATTACHMENT, 0);
    if (attachment != nullptr && attachment->kind == ITEM_KIND_ATTACHMENT)
        s = std::max(0.0f, s - s * float(attachment->data.attachment.accuracy) / 100.0f);
    // A stance past the table steadies nothing.
    float stanceFactor = stance >= 0 && stance < CPlayer::STANCE_COUNT ? weapon->stanceFactors[stance] : 1.0f;
    // The factor ends up in the divisor, so raising it narrows the spread.
    if (stance == CPlayer::STANCE_STANDING && character.HasTrait(kTraitSteadyStanding))
        stanceFactor *= 1.5f;
    const uint32_t marksmanship =
        uint32_t(std::max(0, character.GetSkill(CWorldCharacter::SKILL_MARKSMANSHIP)));
    const uint32_t dexterity =
        uint32_t(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY));
    // Whole-number average, rounded down: 61 and 40 give 50. Morale then adjusts it in place.
    int32_t skill = int32_t((marksmanship + dexterity) / 2u);
    character.ApplyMoraleModifier(skill);
    // A weapon that does not stray at all stays true for any shooter.
    if (s <= 0.0f)
        return 0.0f;
    // No skill at all strays as far as a shot can.
    return std::min(s * float(shotNumber) / (stanceFactor * float(skill) / 100.0f), kMostSpread);
}

CShotDeflector::CShotDeflector(const CMatVector3& d) : d(d), rotation(CMatMatrix33::Identity)
{
    CMatVector3 axis = d.Cross(CMatVector3(1.0f, 0.0f, 0.0f));
    // For a unit d this is the squared sine of its angle to the x axis, so the second axis takes
    // over within about 1e-6 radians of it.
    if (axis.Dot(axis) < 1e-12f)
        axis = d.Cross(CMatVector3(0.0f, 0.0f, 1.0f));
    // Rounding can push d.x slightly past 1, where acos gives no number; hence the clamp. A zero d
    // has no axis and keeps the identity rotation.
    if (axis.Length() > 0.0f)
        MatMatrix33RotationAboutAxis(rotation, std::acos(std::clamp(d.x, -1.0f, 1.0f)), axis.GetNormalized());
}

CMatVector3 CShotDeflector::Deflect(float azimuth, float radius) const
{
    return Deflect(std::sin(azimuth), std::cos(azimuth), radius);
}

CMatVector3 CShotDeflector::Deflect(float sine, float cosine, float radius) const
{
    // The offset has no x part, so once turned it lies at right angles to d and the shot leans by
    // atan(radius).
    const CMatVector3 turned = rotation.TransformVector(CMatVector3(0.0f, radius * sine, radius * cosine));
    const CMatVector3 sum(d.x + turned.x, d.y + turned.y, d.z + turned.z);
    const float length = sum.Length();
    // Written as a negated comparison so that a length that is not a number also falls back to the
    // straight shot.
    if (!(length > 0.0f) || !std::isfinite(length))
        return d;
    return CMatVector3(sum.x / length, sum.y / length, sum.z / length);
}

CMatVector3 DeflectShot(const CMatVector3& d, float azimuth, float radius)
{
    return CShotDeflector(d).Deflect(azimuth, radius);
}

}  // namespace Logic::Kv
