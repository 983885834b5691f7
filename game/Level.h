// The game side of one loaded tactical level: reads the game level's section
// of the level stream (the visual level's part, the placed entities, their
// saved states and the logic level's part), then owns the level's entity,
// ground, water and move-effect managers and updates them once a frame.
//
// Section layout after the version byte: the visual level's part; u32
// entity count; per entity the description id, position (3 f32), rotation
// (9 f32, row by row), key, value, time-of-day mask (bit 0 day, bit 1
// night) and, from version 2 on, one byte for the visual entity's display
// options; u32 state block size and the block (per placed visual a u16
// length and that many bytes); the logic level's part unless the version is
// 0. A count, size or length beyond the bytes left ends the load through the
// level stream's refusal (the file system's fatal path naming the file).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/MatVector.h"

class CBaseMemoryStreamIn;
class CBaseProgress;
class CBaseStreamIn;

namespace Logic {
class CLevel;
}

namespace Visual {
class CLevel;
class CStaticEntity;
}  // namespace Visual

namespace Game {

class CEntity;
class CEntityDescriptionSet;
class CEntityManager;
class CMoveEffectDefinitions;
class CMoveEffectManager;
class CWaterEffectDefinitions;
class CWaterManager;

namespace Ground {
class CManager;
namespace DynamicDecal {
class CDefinitions;
}
}  // namespace Ground

class CLevel {
public:
    // An entity record: id, 12 floats, key, value, mask.
    static constexpr uint32_t kEntityRecordSize = 64;
    // From this version on every entity record carries its display byte.
    static constexpr uint8_t kEntityByteVersion = 2;
    // Stage weights of the constructor.
    static constexpr float kVisualLevelWeight = 0.6f;
    static constexpr float kGameLevelWeight = 0.4f;
    static constexpr float kLogicLevelWeight = 0.6f;

    // Reads the section from the stream, which stands on its version byte.
    // Neither the definitions nor the levels are owned; all outlive this
    // level. Night picks the visual level's variant 1 and keeps the entities
    // whose mask has bit 1.
    CLevel(const CEntityDescriptionSet& descriptions, const CMoveEffectDefinitions& moveEffects,
           const CWaterEffectDefinitions& waterEffects, const Ground::DynamicDecal::CDefinitions* dynamicDecals,
           Visual::CLevel& visualLevel, Logic::CLevel& logicLevel, CBaseStreamIn& stream, const CMatVector3& origin,
           float lightMapRadius, bool night, CBaseProgress& progress);
    // The entity manager, the state stream, the two arrays, then the
    // move-effect, water and ground managers.
    ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // The entity, move-effect, ground and water managers, in that order.
    void Update(float gameDt);
    // Hands every placed visual its saved state, then removes the entities
    // of the other time of day. Once; later calls change nothing.
    void RestoreLogicLevel();
    // The entity with the key, from either list of the entity manager.
    CEntity* FindEntity(uint32_t key) const;

    // False when the section was refused (should the fatal path return):
    // what was read before stays, no state is handed out and the logic
    // level was not read.
    bool IsComplete() const { return complete_; }
    uint8_t GetVersion() const { return version_; }

    CEntityManager& GetEntityManager() const { return *entityManager_; }
    Ground::CManager& GetGroundManager() const { return *groundManager_; }
    CWaterManager& GetWaterManager() const { return *waterManager_; }
    CMoveEffectManager& GetMoveEffectManager() const { return *moveEffectManager_; }
    // Until RestoreLogicLevel: the visuals awaiting their states, in stream
    // order, and the entities of the other time of day.
    const std::vector<Visual::CStaticEntity*>& GetPlacedVisuals() const { return placedVisuals_; }
    const std::vector<CEntity*>& GetSwitchedOff() const { return switchedOff_; }
    // Null once the states were handed out.
    const CBaseMemoryStreamIn* GetStateStream() const { return stateStream_.get(); }

private:
    // False at the first refusal; the stream has then been told.
    bool ReadEntities(CBaseStreamIn& stream, bool night);
    bool ReadStates(CBaseStreamIn& stream);

    const CEntityDescriptionSet* descriptions_;
    std::unique_ptr<CEntityManager> entityManager_;
    std::unique_ptr<Ground::CManager> groundManager_;
    std::unique_ptr<CWaterManager> waterManager_;
    std::unique_ptr<CMoveEffectManager> moveEffectManager_;
    std::vector<Visual::CStaticEntity*> placedVisuals_;
    std::vector<CEntity*> switchedOff_;
    std::unique_ptr<CBaseMemoryStreamIn> stateStream_;
    uint8_t version_ = 0;
    bool complete_ = false;
};

}  // namespace Game
