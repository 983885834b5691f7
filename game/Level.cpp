/*
 * Loads a tactical level from a stream, then keeps its managers running. The constructor reads the
 * parts strictly in stream order, and the first refusal skips the parts after it, yet the managers
 * are built either way so that Update and the getters have something to work on. ReadEntities
 * fills placedVisuals_ in the order of the records that ReadStates checks, and RestoreLogicLevel
 * later walks both side by side, so neither order may change alone.
 */
#include "game/Level.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseStream.h"
#include "game/EntityDescriptions.h"
#include "game/EntityManager.h"
#include "game/GroundManager.h"
#include "game/MoveEffects.h"
#include "game/WaterEffects.h"
#include "logic/level/LogicLevel.h"
#include "math/MatMatrix.h"
#include "terrain/TerrainMain.h"
#include "visual/VisEntity.h"
#include "visual/world/VisLevel.h"

namespace Game {

namespace {

// Stops at the first component that cannot be read, which may leave the vector partly filled.
bool ReadVector(CBaseStreamIn& stream, CMatVector3& v)
{
    return BaseReadChecked(stream, v.x) && BaseReadChecked(stream, v.y) && BaseReadChecked(stream, v.z);
}

}  // namespace

CLevel::CLevel(const CEntityDescriptionSet& descriptions, const CMoveEffectDefinitions& moveEffects,
               const CWaterEffectDefinitions& waterEffects, const Ground::DynamicDecal::CDefinitions* dynamicDecals,
               Visual::CLevel& visualLevel, Logic::CLevel& logicLevel, CBaseStreamIn& stream,
               const CMatVector3& origin, float lightMapRadius, bool night, CBaseProgress& progress)
    : descriptions_(&descriptions)
{
    bool ok = BaseReadChecked(stream, version_);
    // Created before anything is read, because ReadEntities places its entities here and Update
    // uses the manager even after a refused load.
    entityManager_ = std::make_unique<CEntityManager>(descriptions, visualLevel.GetStaticEntityScene());

    if (ok) {
        progress.BeginStage(kVisualLevelWeight, "Visual Level");
        visualLevel.Load(stream, origin, lightMapRadius, night ? 1 : 0, progress);
        progress.EndStage();

        progress.BeginStage(kGameLevelWeight, "Game Level");
        ok = ReadEntities(stream, night);
        progress.EndStage();
    }
    ok = ok && ReadStates(stream);

    if (ok && version_ != 0) {
        progress.BeginStage(kLogicLevelWeight, "Logic Level");
        if (logicLevel.Load(stream, progress)) {
            // The bounds come from the visual level, which therefore has to be loaded first.
            logicLevel.SetBounds(visualLevel.GetBounds());
        } else {
            // A logic part the logic level refused is a damaged file too.
            stream.RefuseRead(0);
            ok = false;
        }
        progress.EndStage();
    }

    if (!ok) {
        // Nothing of a refused section is handed out; the switched-off
        // entities still go when the states would have been restored.
        placedVisuals_.clear();
        stateStream_.reset();
    }
    complete_ = ok;

    PatchGround::CWorld* world = visualLevel.GetTerrain().GetWorld();
    // The move-effect manager is given a plain pointer to this one, so the ground manager must be
    // built before it and destroyed after it.
    groundManager_ = std::make_unique<Ground::CManager>(world, dynamicDecals);
    waterManager_ = std::make_unique<CWaterManager>(visualLevel.GetWaterScene(), waterEffects);
    moveEffectManager_ =
        std::make_unique<CMoveEffectManager>(visualLevel.GetWaterScene(), moveEffects, groundManager_.get());
}

bool CLevel::ReadEntities(CBaseStreamIn& stream, bool night)
{
    // A record is 4 + 12 + 36 + 4 + 4 + 4 = 64 bytes, or 65 with the byte, so ten entities of a
    // version 2 level need 650 bytes.
    const bool withByte = version_ >= kEntityByteVersion;
    uint32_t count = 0;
    // The whole run of records must be there before anything is reserved.
    if (!BaseReadCheckedCount(stream, count, kEntityRecordSize + (withByte ? 1u : 0u)))
        return false;
    placedVisuals_.reserve(count);
    // Day gives 1 and night gives 2. An entity with mask 3 stays at both times, one with mask 1 is
    // switched off at night, and one with mask 0 is switched off at both.
    const uint32_t dayOrNight = 1u << (night ? 1 : 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t descriptionId = 0;
        CMatVector3 position;
        CMatMatrix33 rotation;
        uint32_t key = 0;
        uint32_t value = 0;
        uint32_t mask = 0;
        uint8_t entityByte = 0;
        if (!BaseReadChecked(stream, descriptionId) || !ReadVector(stream, position) ||
            !ReadVector(stream, rotation.row0) || !ReadVector(stream, rotation.row1) ||
            !ReadVector(stream, rotation.row2) || !BaseReadChecked(stream, key) || !BaseReadChecked(stream, value) ||
            !BaseReadChecked(stream, mask) || (withByte && !BaseReadChecked(stream, entityByte)))
            return false;

        CStaticEntity* entity =
            entityManager_->CreateStaticEntity(descriptionId, CMatMatrix43(rotation, position), key, value, 1);
        // An unknown description leaves nothing: no state, nothing to switch off.
        if (entity == nullptr)
            continue;
        // A switched-off entity is still created and its visual still listed, because the state
        // block holds a record for it too. Leaving it out here would shift every later state onto
        // the wrong visual.
        if ((mask & dayOrNight) == 0)
            switchedOff_.push_back(entity);
        if (Visual::CStaticEntity* visual = entity->GetVisual()) {
            visual->SetDisplayOptions(entityByte);
            placedVisuals_.push_back(visual);
        }
    }
    return true;
}

bool CLevel::ReadStates(CBaseStreamIn& stream)
{
    uint32_t size = 0;
    // The count check already refuses a block longer than the stream.
    if (!BaseReadCheckedCount(stream, size, 1))
        return false;
    std::vector<uint8_t> block(size);
    if (size != 0)
        stream.Read(block.data(), size);
    // Passing on the level stream's swapping lets the u16 lengths inside the block be read in the
    // same byte order as the file.
    stateStream_ = std::make_unique<CBaseMemoryStreamIn>(block.data(), size, true, stream.IsSwapping());

    // Every placed visual's record must lie inside the block, checked while
    // the level file is still there to name.
    for (size_t i = 0; i < placedVisuals_.size(); ++i) {
        uint16_t length = 0;
        if (stateStream_->Available() < sizeof(length)) {
            stream.RefuseRead(sizeof(length));
            return false;
        }
        stateStream_->ReadScalar(length);
        if (stateStream_->Available() < length) {
            stream.RefuseRead(length);
            return false;
        }
        stateStream_->Skip(length);
    }
    // Back to the start, since RestoreLogicLevel reads the same records again from the first one.
    stateStream_->Seek(0);
    return true;
}

// The order is spelled out because the members' own reverse order would destroy the entity manager
// last instead of first. The move-effect manager also has to go before the ground manager it
// points to.
CLevel::~CLevel()
{
    entityManager_.reset();
    stateStream_.reset();
    placedVisuals_.clear();
    placedVisuals_.shrink_to_fit();
    switchedOff_.clear();
    switchedOff_.shrink_to_fit();
    moveEffectManager_.reset();
    waterManager_.reset();
    groundManager_.reset();
}

void CLevel::Update(float gameDt)
{
    entityManager_->Update(gameDt);
    moveEffectManager_->Update(gameDt);
    groundManager_->Update(gameDt);
    waterManager_->Update(gameDt);
}

void CLevel::RestoreLogicLevel()
{
    // There is no stream after a refused load or an earlier call; the states are then skipped, but
    // the entities below are still removed.
    if (stateStream_) {
        for (Visual::CStaticEntity* visual : placedVisuals_) {
            uint16_t length = 0;
            // Checked when the block was read; a shorter block stops here.
            if (!BaseReadChecked(*stateStream_, length) || stateStream_->Available() < length)
                break;
            // The sub-stream covers this record alone, so a visual's reading is confined to its
            // own state.
            std::unique_ptr<CBaseStreamInSeekable> state(stateStream_->CreateSubStream(stateStream_->Tell(), length));
            visual->ReadMaterialParameters(*state);
            stateStream_->Skip(length);
        }
        stateStream_.reset();
    }
    // The visuals are forgotten before any entity is removed, as some belong to the switched-off
    // entities and their pointers would otherwise be left behind in the list.
    placedVisuals_.clear();
    for (CEntity* entity : switchedOff_)
        entityManager_->Remove(entity);
    // With both lists empty and the stream gone, a second call finds nothing to do.
    switchedOff_.clear();
}

CEntity* CLevel::FindEntity(uint32_t key) const
{
    return entityManager_->FindByKey(key, true, true);
}

}  // namespace Game
