// The scene node that draws a character: one bind pose on the body kind's
// reference skeleton, the character's skin material and the meshes of the
// body parts and clothing it wears, each part with its own materials. Parts
// change with the outfit; under a hidden level group (a roof or an upper
// floor the view hides) the parts draw through material modifiers; while
// highlighted every part draws with an override or an extra-pass material.
// The weapon and attachment nodes are drawn with the display.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/AniPose.h"
#include "base/BaseSmallObject.h"
#include "display/DspContext.h"
#include "game/PlayerResources.h"
#include "logic/world/CharacterDatabase.h"
#include "scene/ScnNode.h"

class CDspMaterial;
class CDspMesh;
class CDspMeshMaterials;
class CMtlMaterialModifier;
class CMtlSkinLayered;
class CMtlTangentNormalLayered;
class CScnResource;

namespace Game::Kv {

class CWeapon;
class CWeaponAttachment;

// The character record the display reads at construction is the rules'
// character template: its gender code is the body kind.
inline int32_t BodyKindOf(const Logic::Kv::SCharacterTemplate& character) { return character.gender; }
// The default item of a body-part slot: the template's values 22 to 28 for
// slots 0 to 6 (-1 none); slot 7 takes the template's attachment list.
int32_t DefaultPartItem(const Logic::Kv::SCharacterTemplate& character, int32_t slot);

class CPlayerDisplay final : public CScnNode {
public:
    // One body part or clothing item: its mesh skinned on the display's
    // pose with the materials its material groups chose.
    class CPart : public CBaseSmallObject<> {
    public:
        // What a draw of one sub-mesh needs: its mesh and skin.
        struct SSubMesh {
            CDspMesh* mesh = nullptr;
            SDspSkin skin;
        };

        CPart() = default;
        CPart(const CPart&) = delete;
        CPart& operator=(const CPart&) = delete;
        virtual ~CPart();

        // Deletes the materials, binding lists and modifiers and forgets
        // the mesh.
        void Release();

        CScnResource* mesh = nullptr;  // the resources'
        std::unique_ptr<CDspMeshMaterials> baseBindings;
        std::unique_ptr<CMtlTangentNormalLayered> clothingMaterial;
        std::unique_ptr<CMtlSkinLayered> headSkinMaterial;
        std::vector<SSubMesh> subMeshes;
        // The base bindings, or modifiers of them under a hidden group.
        std::unique_ptr<CDspMeshMaterials> effectiveBindings;
        std::vector<std::unique_ptr<CMtlMaterialModifier>> modifiers;
        // The item shown: an attachment already shown is not added again.
        int32_t item = -1;
    };

    // Both are the caller's and must outlive the display.
    CPlayerDisplay(const CPlayerResources& resources, const Logic::Kv::SCharacterTemplate& character);
    ~CPlayerDisplay() override;

    void* GetResource() override;
    void* GetPose() override { return &pose_; }
    void UpdateLocalBounds() override;
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override;

    // Slots 0 to 6 are replaced (item -1 leaves the slot empty); slot 7
    // adds an item it does not show yet. A slot outside 0 to 7 is ignored.
    void SetPart(int32_t slot, int32_t item);
    // Null clears; the same parameters again change nothing. Not owned.
    void SetRoofLook(const SMtlModifierParameters* parameters);
    // The part's effective bindings from its base bindings, modified by the
    // parameters when given.
    static void ApplyRoofLook(const SMtlModifierParameters* parameters, CPart& part);

    // Neither is owned; either may be null.
    void SetHighlight(CDspMaterial* overrideMaterial, CDspMaterial* extraPassMaterial);
    void SetWeaponNodes(CWeapon* weapon, CWeaponAttachment* attachment);

    CAniPose& Pose() { return pose_; }
    CMtlSkinLayered* SkinMaterial() const { return skinMaterial_.get(); }
    const std::vector<CPart*>& Parts(int32_t slot) const { return parts_[slot]; }
    const SMtlModifierParameters* RoofLook() const { return roofLook_; }
    CDspMaterial* OverrideMaterial() const { return overrideMaterial_; }
    CDspMaterial* ExtraPassMaterial() const { return extraPassMaterial_; }
    CWeapon* Weapon() const { return weapon_; }
    CWeaponAttachment* Attachment() const { return attachment_; }

private:
    void DeleteParts(int32_t slot);
    // Null when the item has no visual record for the body kind.
    CPart* BuildPart(int32_t slot, int32_t item);
    // The draws of every part: with the material when given, else with
    // each sub-mesh's effective binding.
    void AddPartDraws(CScnList& list, SScnRenderItem* item, CDspMaterial* material);
    void AddWeaponDraws(CScnList& list, CDspContext* lightContext, SScnRenderItem* item, bool extraPass);

    const CPlayerResources* resources_;
    const Logic::Kv::SCharacterTemplate* character_;
    CDspMaterial* overrideMaterial_ = nullptr;
    CDspMaterial* extraPassMaterial_ = nullptr;
    CWeapon* weapon_ = nullptr;
    CWeaponAttachment* attachment_ = nullptr;
    const SMtlModifierParameters* roofLook_ = nullptr;
    CAniPose pose_;
    std::unique_ptr<CMtlSkinLayered> skinMaterial_;
    std::vector<CPart*> parts_[kBodyPartSlotCount];
};

}  // namespace Game::Kv
