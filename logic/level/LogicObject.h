// A logic object that the level editor placed: a named box or sphere with a
// category and a kind (doors, containers, areas, spawn places), read from the
// level's logic section.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"
#include "navigation/NavMesh.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamIn;

namespace Logic {

// A box-shaped object marks the polygons under its floor rectangle on the
// navigation mesh (doors, explosives spots, blocked vehicle places).
class CObject : public CBaseSmallObject<>, public CNavAreaObject {
public:
    enum EVolume : uint32_t { kVolumeBox = 0, kVolumeSphere = 1 };
    static constexpr int kIdListCount = 6;
    // Records older than this are the version byte alone.
    static constexpr uint8_t kFullRecordVersion = 7;

    CObject() = default;
    ~CObject() override = default;

    // Reads one object record; false on a short or bad record (the object
    // then holds what was read so far).
    bool Read(CBaseStreamIn& stream);

    // Sphere: nearer than the radius (extents x). Box: inside the span from
    // the position (a corner) along the rotated axes to twice the extents,
    // faces included. Any other volume: false.
    bool Contains(const CMatVector3& point) const;
    float GetYaw() const;
    // Whether the level can place the object: its position, turn and size
    // are numbers, and so is every point the level makes from them (the
    // position plus the turned extents, up to twice over, and the squared
    // lengths). An object read with values beyond that makes nothing.
    bool IsPlaced() const;
    // The position, GetYaw and the extents, the box Contains tests turned
    // about the vertical only; false for a sphere or another volume.
    bool GetNavAreaBox(CMatVector3& outPosition, float& outYaw, CMatVector3& outExtents) const override;

    uint32_t id = 0;
    uint16_t category = 0;
    uint16_t kind = 0;
    uint16_t value = 0;
    uint32_t volume = kVolumeBox;
    CMatVector3 position;
    CMatMatrix33 rotation;
    CMatVector3 extents;
    std::string name;
    std::string label;
    // The first holds the presentation objects tied to the object; the
    // sixth the template ids of the combat items it refers to.
    std::vector<uint32_t> idLists[kIdListCount];
};

}  // namespace Logic
