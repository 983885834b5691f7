// The scene nodes of the weapon a character holds and of the attachment
// mounted on it. Each carries a model instance of its description's model
// template and five instances of its shot effect, so that rapid shots
// overlap without making an effect while firing. The weapon is placed every
// frame between the character's finger bones; the attachment follows the
// weapon's muzzle point. The character display draws the models through
// AddRenderItems; the character adds the effects (and the weapon's shadow
// model) to the scene itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplateInstance.h"

class CAniPose;
class CDspMaterial;

namespace Visual {
class CEffectTemplate;
class CResourceTemplate;
}  // namespace Visual

namespace Game::Kv {

class CWeaponDescription;
class CWeaponAttachmentDescription;

// Effect-node flag every shot effect carries.
inline constexpr uint32_t kShotEffectNodeFlag = 0x100;
// Model-node flags set by Init.
inline constexpr uint32_t kWeaponModelFlag = 0x20;
inline constexpr uint32_t kWeaponShadowFlag = 0x10;
inline constexpr uint32_t kWeaponShotEffects = 5;

// What the weapon and the attachment share: a model, the shot effects, the
// render record and the highlight materials.
class CWeaponModelNode : public CScnNode {
public:
    using ShotEffects = std::array<std::unique_ptr<Visual::CEffect>, kWeaponShotEffects>;

    ~CWeaponModelNode() override;

    // Does nothing: the owner moves the models and effects.
    void Update(float dt, float unused) override;
    void UpdateLocalBounds() override {}
    // With a model: the record takes the item's values, and every visible,
    // enabled node of the model adds its draws with the record at its own
    // placement.
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override;

    // Advances every shot effect.
    void UpdateEffects(float dt);
    // Every shot effect into the list (never the reflection).
    void AddEffectsToScene(CScnList& list);

    // Set by the character's highlighting; not owned, null for none.
    void SetHighlightMaterials(CDspMaterial* extraPass, CDspMaterial* override)
    {
        extraPassMaterial_ = extraPass;
        overrideMaterial_ = override;
    }
    CDspMaterial* GetExtraPassMaterial() const { return extraPassMaterial_; }
    CDspMaterial* GetOverrideMaterial() const { return overrideMaterial_; }

    Visual::CResource* GetModel() const { return model_.get(); }
    const ShotEffects& GetShotEffects() const { return effects_; }
    const SScnRenderItem& GetRenderRecord() const { return record_; }

protected:
    CWeaponModelNode(Visual::CResourceTemplate* modelTemplate, Visual::CEffectTemplate* shotEffectTemplate);

    // The model shows "default" with flag 32; every effect shows "default"
    // with its "burst" element built but off.
    void InitModelAndEffects();
    // The first idle shot effect, its element chosen by the fire mode (1
    // and 2 burst), moved to `at` when given and started once; null when
    // there is none idle.
    Visual::CEffect* StartShot(int32_t fireMode, const CMatMatrix43* at);

    std::unique_ptr<Visual::CResource> model_;
    ShotEffects effects_;

private:
    SScnRenderItem record_;
    CDspMaterial* extraPassMaterial_ = nullptr;
    CDspMaterial* overrideMaterial_ = nullptr;
};

class CWeapon : public CWeaponModelNode {
public:
    // The description must outlive the node.
    explicit CWeapon(const CWeaponDescription& description);
    ~CWeapon() override;

    // The model in "default" with flag 32, the shadow model in "shadow"
    // with flags 32 and 16 and without 1, every shot effect in "default"
    // with its "burst" element off.
    void Init();
    // "upgradable" when there is an attachment and the model has that
    // state, otherwise "default".
    void SelectVariant(bool hasAttachment);
    // Between the pose's finger bones, then by the character's transform;
    // a pose without both finger bones leaves everything where it was.
    void PlaceInHands(const CAniPose& pose, const CMatMatrix43& characterTransform);
    void Fire(int32_t fireMode);

    void SetTwoHanded(bool twoHanded) { twoHanded_ = twoHanded; }
    bool IsTwoHanded() const { return twoHanded_; }
    const CWeaponDescription& GetDescription() const { return *description_; }
    Visual::CResource* GetShadowModel() const { return shadowModel_.get(); }
    // Rotation of the placement, its position the muzzle point.
    const CMatMatrix43& GetHandTransform() const { return handTransform_; }
    // The placement itself.
    const CMatMatrix43& GetEffectTransform() const { return effectTransform_; }

private:
    // The rules' weapon class of the item is 0.
    bool IsLauncher() const;

    const CWeaponDescription* description_;
    bool twoHanded_ = false;
    CMatMatrix43 handTransform_;
    std::unique_ptr<Visual::CResource> shadowModel_;
    CMatMatrix43 effectTransform_;
};

class CWeaponAttachment : public CWeaponModelNode {
public:
    // The description must outlive the node.
    explicit CWeaponAttachment(const CWeaponAttachmentDescription& description);
    ~CWeaponAttachment() override;

    // The model in "default" with flag 32, every shot effect in "default"
    // with its "burst" element off.
    void Init();
    // The model and every shot effect take the weapon's hand transform.
    void FollowWeapon(const CMatMatrix43& weaponHandTransform);
    void Fire(int32_t fireMode);

    const CWeaponAttachmentDescription& GetDescription() const { return *description_; }

private:
    const CWeaponAttachmentDescription* description_;
};

}  // namespace Game::Kv
