// The presentation side of a tactical level: it turns what the rules report
// about combat items, shots, removed characters and the start and end of
// fighting into models, effects, ground decals, camera cuts, music and the
// combat HUD's notifications. It owns the presentations of the level's
// characters, vehicles and combat items, updates and culls them every frame
// and hands them to the world view.
#pragma once

#include "game/GroundDecal.h"
#include "game/WorldViewItem.h"
#include "logic/tactical/CombatListener.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMatFrustum;

namespace Logic::Kv {
class CCombatItem;
class CPlayer;
struct CPlayerSquad;
class CSystem;
}  // namespace Logic::Kv

namespace Visual {
class CEffect;
class CEffectTemplate;
class CResource;
class CResourceTemplate;
class CTemplateManager;
struct SGroup;
}  // namespace Visual

namespace Game {
class CLevel;
namespace Ground {
class IManager;
namespace DynamicDecal {
class CDefinitions;
class CTemplate;
}  // namespace DynamicDecal
}  // namespace Ground
}  // namespace Game

namespace Game::Kv {

class CAudioManager;
class CCameraCutController;
class CDynamics;
class CPlayer;
class CVehicle;

// The combat items' models and effects, kept loaded for the whole run, and
// the ground decals the combat lays.
class CCombatResources {
public:
    static constexpr int32_t kKindCount = 12;
    // Template ids by rules kind; a kind without either has no presentation.
    static const std::array<int32_t, kKindCount> kModelIds;
    static const std::array<int32_t, kKindCount> kEffectIds;
    // The named decals, in the order GetNamedDecal numbers them.
    enum : int32_t { DECAL_GRENADE_EXPLOSION = 0, DECAL_BLOOD_DEATH = 1, DECAL_BLOOD_PRE_DEATH = 2, DECAL_COUNT = 3 };
    static const char* const kDecalNames[DECAL_COUNT];
    // The part each item state shows; state 5 means the item is gone.
    static const char* const kStateNames[6];

    // Either may be null: no prototypes, or no decals.
    CCombatResources(const Visual::CTemplateManager* templates,
                     const Ground::DynamicDecal::CDefinitions* decalDefinitions);
    ~CCombatResources();
    CCombatResources(const CCombatResources&) = delete;
    CCombatResources& operator=(const CCombatResources&) = delete;

    // Every prototype on "default", the effects with every state's entry
    // added, so that no state change loads anything during play.
    void Load();

    // Null for a kind outside 0 to 11 or one without a template.
    Visual::CResourceTemplate* GetModelTemplate(int32_t kind) const;
    Visual::CEffectTemplate* GetEffectTemplate(int32_t kind) const;
    Visual::CResource* GetModelPrototype(int32_t kind) const;
    Visual::CEffect* GetEffectPrototype(int32_t kind) const;
    bool HasPresentation(int32_t kind) const;
    // Null (the definitions' id 0) for n outside 0 to 2 or a name the
    // definitions do not know.
    const Ground::DynamicDecal::CTemplate* GetNamedDecal(int32_t n) const;

private:
    std::array<Visual::CResourceTemplate*, kKindCount> modelTemplates_{};
    std::array<std::unique_ptr<Visual::CResource>, kKindCount> modelPrototypes_;
    std::array<Visual::CEffectTemplate*, kKindCount> effectTemplates_{};
    std::array<std::unique_ptr<Visual::CEffect>, kKindCount> effectPrototypes_;
    std::array<const Ground::DynamicDecal::CTemplate*, DECAL_COUNT> decals_{};
};

// One combat item of the rules shown with its kind's model and effect,
// switched between named parts by the item's state.
class CCombatItem final : public Game::CWorldViewItem {
public:
    static constexpr uint32_t kEffectNodeFlag = 0x100;
    enum : uint8_t { kInView = 0x1 };

    // Either template may be null; the item must outlive the presentation.
    CCombatItem(Visual::CResourceTemplate* modelTemplate, const Logic::Kv::CCombatItem& item,
                Visual::CEffectTemplate* effectTemplate);
    ~CCombatItem();

    // Culls the sphere at the item's position against both frustums; only
    // an item in one of them moves and plays.
    void Update(float dt, const CMatFrustum& mainFrustum, const CMatFrustum& reflectionFrustum);
    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;
    // Only the part of the state on both; nothing for a state outside 0-5.
    void ShowState(int32_t state);

    const Logic::Kv::CCombatItem& GetLogicItem() const { return *item_; }
    Visual::CResource* GetModel() const { return model_.get(); }
    Visual::CEffect* GetEffect() const { return effect_.get(); }
    uint8_t GetFlags() const { return flags_; }
    // Around the instances' bounds at the item's placement when made.
    const CMatSphere& GetCullingSphere() const { return sphere_; }

private:
    const Logic::Kv::CCombatItem* item_;
    std::unique_ptr<Visual::CResource> model_;
    std::unique_ptr<Visual::CEffect> effect_;
    uint8_t flags_ = 0;
    CMatSphere sphere_;
};

class CCombat final : public Logic::Kv::CCombatListener {
public:
    using CharacterMap = std::map<int32_t, CPlayer*>;
    using VehicleMap = std::map<int32_t, CVehicle*>;
    using ItemMap = std::map<int32_t, CCombatItem*>;
    // The marker a non-player character shows over its head.
    using MarkerStateQuery = int32_t (*)(Logic::Kv::CSystem& rules, Logic::Kv::CPlayer& character);

    // HUD notifications.
    static constexpr int32_t kNoticeCombatStarted = 18;
    static constexpr int32_t kNoticeCombatEnded = 19;
    // Music tracks above the set base.
    static constexpr int32_t kCombatTrack = 2;
    static constexpr int32_t kNeutralTrack = 5;
    // Surface code of an impact that shows nothing.
    static constexpr int32_t kSilentSurface = 62;
    struct SSurfaceEffect {
        int32_t surface;
        int32_t effect;
    };
    static const std::array<SSurfaceEffect, 50> kSurfaceEffects;
    // Shot cuts: the clear rays start this far along the line of fire (the
    // cut's cooldown is the camera cuts' own).
    static constexpr float kShotRayDepth = 15.0f;
    // Decals reach this far around the height they are laid at.
    static constexpr float kDecalHeightRange = 20.0f;
    static constexpr float kDeathDecalAbove = 5.0f;
    // The ground record a door hands the ground manager.
    static constexpr float kGroundRecordMaximum = 0.97f;
    // Actors of linked level entities join this collision group.
    static constexpr uint16_t kLinkedCollisionGroup = 6;
    // Effect kinds of the dynamics.
    enum : int32_t {
        EFFECT_BLAST = 40,
        EFFECT_BLAST_NEAR = 41,
        EFFECT_BLAST_MIDDLE = 42,
        EFFECT_BLAST_FAR = 43,
        EFFECT_GRENADE = 44,
        EFFECT_SMOKE_PLUME = 45,
        EFFECT_EMISSION_FIRST = 46,
        EFFECT_SMOKE_PLUME_OTHER = 49,
        EFFECT_GAS_FIRST = 50,
        EFFECT_MINE = 52,
        EFFECT_EXPLOSIVES = 53,
    };

    // Everything is the caller's and outlives the combat; the level, the
    // dynamics, the camera cuts and the audio manager may be null (the steps
    // that need them are skipped).
    CCombat(const CCombatResources& resources, Game::CLevel* level, CDynamics* dynamics,
            CCameraCutController* cameraCuts, CAudioManager* audio);
    ~CCombat() override;
    CCombat(const CCombat&) = delete;
    CCombat& operator=(const CCombat&) = delete;

    // The listener.
    void OnCombatItemActivated(Logic::Kv::CCombatItem& item) override;
    void OnCombatItemRemoved(Logic::Kv::CCombatItem& item) override;
    void OnCombatItemEffects(Logic::Kv::CCombatItem& item) override;
    void OnCombatItemStateChanged(Logic::Kv::CCombatItem& item, int32_t oldState, int32_t newState) override;
    void OnDestructibleStateChanged(Logic::Kv::CCombatItem& item, int32_t oldState, int32_t newState) override;
    void OnCombatItemCreated(Logic::Kv::CCombatItem& item) override;
    void OnShot(Logic::Kv::CPlayer* shooter, Logic::Kv::CPlayer* target, const Logic::Kv::SShotData& shot) override;
    void OnPlayerRemoved(int32_t characterId) override;
    void OnCombatStarted() override;
    void OnCombatEnded() override;

    // Items, then characters (their marker and squad number first), then
    // vehicles. The current squad is the one the mouse control shows (its
    // members show no number); the hidden groups those it hides this frame.
    void Update(Logic::Kv::CSystem* rules, const Logic::Kv::CPlayerSquad* currentSquad,
                const std::vector<Visual::SGroup*>& hiddenGroups, float dt, float realStep,
                const CMatFrustum& mainFrustum, const CMatFrustum& reflectionFrustum, uint32_t frame);
    // Shown characters, vehicles, items, each in id order.
    void CollectWorldViewItems(std::vector<Game::CWorldViewItem*>& list) const;
    void PlaceVehicles();
    void DestroyCharactersAndVehicles(bool rulesPlayersAlive = true);

    // The presentation takes ownership; an id already present keeps the old
    // one and deletes the new one. A character gets the death decal
    // callback.
    void AddCharacter(int32_t characterId, CPlayer* character);
    void AddVehicle(int32_t vehicleId, CVehicle* vehicle);
    // The death decal under a presentation whose body came to rest.
    void OnCharacterDeathShown(CPlayer& character, bool deadAtStart);

    CPlayer* FindCharacter(int32_t characterId) const;
    CCombatItem* FindItem(int32_t itemId) const;
    const CharacterMap& GetCharacters() const { return characters_; }
    const VehicleMap& GetVehicles() const { return vehicles_; }
    const ItemMap& GetItems() const { return items_; }
    // The combat HUD reads and empties it every frame.
    std::vector<int32_t>& GetNotifications() { return notifications_; }
    // Null (the default) gives every character marker 0.
    void SetMarkerStateQuery(MarkerStateQuery query) { markerState_ = query; }

    // The dynamics' effect of a bullet impact's surface, or -1 for none.
    static int32_t ImpactEffect(int32_t surface);
    // The impact's spawn transform: looking along the normal (straight up
    // tilted a little, the look-at's roll undefined there), the first two
    // rows exchanged.
    static CMatMatrix43 ImpactTransform(const CMatVector3& point, const CMatVector3& normal);
    // The blast piece a free reach shows, or -1 for none.
    static int32_t BlastPiece(float reach);

private:
    void SpawnAt(int32_t kind, const Logic::Kv::CCombatItem& item);
    void SpawnExplosion(const Logic::Kv::CCombatItem& item);
    void AddDecal(int32_t n, const Ground::DynamicDecal::SDecalRequest& request);
    // Under the character's bounds at its heading, from kDecalHeightRange
    // below its feet to above over them.
    static Ground::DynamicDecal::SDecalRequest DecalUnder(const CPlayer& character, float above);
    Ground::IManager* GetGroundManager() const;
    bool IsShotCutClear(const CMatVector3& shooter, const CMatVector3& target) const;
    static void DeathShown(void* self, CPlayer& character, bool deadAtStart);

    const CCombatResources* resources_;
    Game::CLevel* level_;
    CCameraCutController* cameraCuts_;
    CAudioManager* audio_;
    CDynamics* dynamics_;
    CharacterMap characters_;
    VehicleMap vehicles_;
    ItemMap items_;
    std::vector<int32_t> notifications_;
    MarkerStateQuery markerState_ = nullptr;
};

}  // namespace Game::Kv
