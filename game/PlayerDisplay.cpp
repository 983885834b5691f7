/*
 * Assembles a character from separately built parts and adds their draws, and those of its weapon
 * nodes, to a scene list. Construction poses the reference skeleton once, makes the shared skin
 * material and then builds the default parts, in that order, because each part keeps raw pointers
 * to the pose's palette and may bind the skin material. Every part holds base bindings and
 * effective bindings; a roof look rewrites only the effective ones, and drawing reads those unless
 * a highlight material takes their place.
 */
#include "game/PlayerDisplay.h"

#include <algorithm>
#include <string>

#include "display/DspMesh.h"
#include "display/DspMeshMaterials.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "game/PlayerResources.h"
#include "game/WeaponNodes.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlLayered.h"
#include "materials/MtlMaterialModifier.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "visual/VisTemplateInstance.h"

namespace Game::Kv {

namespace {

// A fixed box, 30 by 40 by 30 around the node's origin, so the bounds do not depend on which parts
// are worn.
const CMatBox kDisplayBounds{CMatVector3(-15.0f, -20.0f, -15.0f), CMatVector3(15.0f, 20.0f, 15.0f)};

}  // namespace

CPlayerDisplay::CPart::~CPart()
{
    Release();
}

void CPlayerDisplay::CPart::Release()
{
    // The modifiers wrap the base materials: they go first.
    modifiers.clear();
    // Both binding lists hold raw pointers to the materials below, so they are dropped before the
    // materials. DeleteParts calls this and the destructor calls it again; the second run finds
    // everything already empty.
    effectiveBindings.reset();
    baseBindings.reset();
    clothingMaterial.reset();
    headSkinMaterial.reset();
    subMeshes.clear();
    mesh = nullptr;
}

// Slot 3, for example, reads values[25]. Any slot outside 0 to 6, the attachment slot included,
// answers -1, the same as an empty slot.
int32_t DefaultPartItem(const Logic::Kv::SCharacterTemplate& character, int32_t slot)
{
    constexpr int32_t kFirstPartValue = 22;
    if (slot < 0 || slot >= kSlotAttachment)
        return -1;
    return character.values[kFirstPartValue + slot];
}

CPlayerDisplay::CPlayerDisplay(const CPlayerResources& resources, const Logic::Kv::SCharacterTemplate& character)
    : resources_(&resources), character_(&character)
{
    const int32_t kind = BodyKindOf(character);
    if (const CScnResource* reference = resources.GetReferenceMesh(kind)) {
        pose_.Init(reference->GetSkeleton());
    }
    // Evaluated once: the bind pose every part is skinned on.
    pose_.Evaluate();
    pose_.Skin();

    SetLocalBounds(kDisplayBounds);
    flags |= kScnNodeDrawn | kScnNodeAfterShadows;

    CDspTexture* colour = resources.GetSkinColourTexture(kind, character.skinColor);
    CDspTexture* normal = resources.GetSkinNormalTexture(kind);
    CDspTexture* x = resources.GetSkinXTexture(kind);
    // A naked torso carries the skin the body shows.
    const int32_t torsoItem = DefaultPartItem(character, kSlotTorso);
    // The default torso's record is looked up before any part exists, because its textures decide
    // the skin material that the parts then share.
    if (const SBodyPartVisual* torso =
            torsoItem != -1 ? FindBodyPartVisual(kSlotTorso, torsoItem, resources, kind) : nullptr) {
        if (torso->mesh && torso->mesh->GetName().find("torso_naked") != std::string::npos) {
            colour = torso->textures[0].get();
            normal = torso->textures[1].get();
            x = torso->textures[2].get();
        }
    }
    // Must exist before the first SetPart: BuildPart copies this raw pointer into the bindings of
    // the "m_skin_sh" groups. The material takes its textures as colour, "x", normal, while the
    // torso record stores them as colour, normal, "x".
    skinMaterial_ = std::make_unique<CMtlSkinLayered>(colour, x, normal);

    for (int32_t slot = 0; slot < kSlotAttachment; ++slot) {
        if (DefaultPartItem(character, slot) != -1) {
            SetPart(slot, DefaultPartItem(character, slot));
        }
    }
    for (int32_t attachment : character.attachments) {
        SetPart(kSlotAttachment, attachment);
    }
    RefreshBounds();
}

CPlayerDisplay::~CPlayerDisplay()
{
    // Parts go before the skin material and the pose, since their bindings and skins point into
    // both.
    for (int32_t slot = 0; slot < kBodyPartSlotCount; ++slot) {
        DeleteParts(slot);
    }
    skinMaterial_.reset();
    pose_.ReleaseSamplers();
}

void* CPlayerDisplay::GetResource()
{
    return resources_->GetReferenceMesh(BodyKindOf(*character_));
}

void CPlayerDisplay::UpdateLocalBounds()
{
    SetLocalBounds(kDisplayBounds);
}

void CPlayerDisplay::DeleteParts(int32_t slot)
{
    for (CPart* part : parts_[slot]) {
        part->Release();
        delete part;
    }
    parts_[slot].clear();
}

// For slots 0 to 6 the old part is deleted before the new one is built, so an item without a
// usable mesh leaves the slot empty. Pointers taken earlier from Parts() for that slot are then
// dangling. For slot 7 an item of -1 neither adds nor removes anything.
void CPlayerDisplay::SetPart(int32_t slot, int32_t item)
{
    if (slot < 0 || slot >= kBodyPartSlotCount) {
        return;
    }
    if (slot != kSlotAttachment) {
        DeleteParts(slot);
    } else {
        // Each outfit change sets the attachments again: one already shown
        // would be drawn twice over.
        for (const CPart* part : parts_[slot]) {
            if (part->item == item) {
                return;
            }
        }
    }
    if (item == -1) {
        return;
    }
    if (CPart* part = BuildPart(slot, item)) {
        // A part put on while a roof look is active needs its modifiers at once, because
        // SetRoofLook returns early when the same parameters come again.
        ApplyRoofLook(roofLook_, *part);
        parts_[slot].push_back(part);
    }
}

// Makes one part from the item's visual record: skins for each sub-mesh first, then a material for
// each material group. The caller owns the returned part. Null means there is no record, no mesh
// or no mesh file.
CPlayerDisplay::CPart* CPlayerDisplay::BuildPart(int32_t slot, int32_t item)
{
    const SBodyPartVisual* record = FindBodyPartVisual(slot, item, *resources_, BodyKindOf(*character_));
    if (!record || !record->mesh || !record->mesh->GetMeshFile()) {
        return nullptr;
    }
    CScnResource& mesh = *record->mesh;
    const CDspMeshFile& file = *mesh.GetMeshFile();
    const uint32_t subMeshCount = uint32_t(file.subMeshes.size());

    auto* part = new CPart;
    part->item = item;
    part->mesh = &mesh;
    part->baseBindings = std::make_unique<CDspMeshMaterials>(file);
    part->effectiveBindings = std::make_unique<CDspMeshMaterials>(file);
    const SScnJointMap* joints = mesh.GetJointMap();
    const CMatVector4* palette = reinterpret_cast<const CMatVector4*>(pose_.GetPalette());
    part->subMeshes.resize(subMeshCount);
    for (uint32_t c = 0; c < subMeshCount; ++c) {
        CPart::SSubMesh& sub = part->subMeshes[c];
        sub.mesh = file.subMeshes[c].mesh;
        // The joint map may be absent or hold fewer lists than there are sub-meshes; those left
        // over keep the skin's default bone list.
        if (joints && c < joints->lists.size()) {
            sub.skin.boneIndices = joints->lists[c].data();
            sub.skin.boneCount = uint32_t(joints->lists[c].size());
        }
        sub.skin.boneMatrices = palette;
        sub.skin.rigid = sub.mesh && ScnHasRigidStream(*sub.mesh);
    }

    for (const SDspMaterialSlot& group : file.slots) {
        CDspMaterial* material = nullptr;
        if (slot == kSlotHead) {
            if (group.name == "m_eyes_sh") {
                continue;  // the mesh's own
            }
            // Made at the first group that needs it and shared by the rest, so a head has at most
            // one skin material of its own.
            if (!part->headSkinMaterial) {
                // Colour, "x", normal in the material's order.
                part->headSkinMaterial = std::make_unique<CMtlSkinLayered>(
                    record->textures[0].get(), record->textures[2].get(), record->textures[1].get());
                if (record->textures[3].get()) {
                    part->headSkinMaterial->SetTexture(CMtlSkinLayered::kOverlayA, record->textures[3].get());
                }
            }
            material = part->headSkinMaterial.get();
        } else if (group.name == "m_skin_sh") {
            // Owned by the display, not by the part, so every naked area shows the same skin.
            material = skinMaterial_.get();
        } else {
            if (!part->clothingMaterial) {
                part->clothingMaterial = std::make_unique<CMtlTangentNormalLayered>(
                    record->textures[0].get(), record->textures[1].get(), record->textures[2].get());
            }
            material = part->clothingMaterial.get();
        }
        // The file's range is not checked against the sub-meshes.
        const uint32_t end = std::min<uint32_t>(uint32_t(group.firstGroup) + group.groupCount, subMeshCount);
        // With 4 sub-meshes, a group starting at 2 with a count of 5 ends at 4 and binds only 2
        // and 3. A sub-mesh in no group keeps the binding its list was constructed with.
        for (uint32_t c = group.firstGroup; c < end; ++c) {
            part->baseBindings->Set(c, material);
            part->effectiveBindings->Set(c, material);
        }
    }
    return part;
}

void CPlayerDisplay::SetRoofLook(const SMtlModifierParameters* parameters)
{
    // Only the pointers are compared: new values behind the same pointer do not rebuild the
    // modifiers.
    if (parameters == roofLook_) {
        return;
    }
    roofLook_ = parameters;
    for (std::vector<CPart*>& slot : parts_) {
        for (CPart* part : slot) {
            ApplyRoofLook(parameters, *part);
        }
    }
}

void CPlayerDisplay::ApplyRoofLook(const SMtlModifierParameters* parameters, CPart& part)
{
    // The effective bindings may still point at the modifiers destroyed here. The loop below
    // rebinds every sub-mesh, so it must not skip one.
    part.modifiers.clear();
    if (!part.baseBindings || !part.effectiveBindings) {
        return;
    }
    const uint32_t count = part.baseBindings->Count();
    for (uint32_t c = 0; c < count; ++c) {
        CDspMaterial* base = part.baseBindings->Get(c);
        // A sub-mesh of a material type nobody knows has nothing to wrap.
        if (parameters && base) {
            part.modifiers.push_back(std::make_unique<CMtlMaterialModifier>(base, *parameters));
            part.effectiveBindings->Set(c, part.modifiers.back().get());
        } else {
            part.effectiveBindings->Set(c, base);
        }
    }
}

void CPlayerDisplay::SetHighlight(CDspMaterial* overrideMaterial, CDspMaterial* extraPassMaterial)
{
    overrideMaterial_ = overrideMaterial;
    extraPassMaterial_ = extraPassMaterial;
}

void CPlayerDisplay::SetWeaponNodes(CWeapon* weapon, CWeaponAttachment* attachment)
{
    weapon_ = weapon;
    attachment_ = attachment;
}

void CPlayerDisplay::AddPartDraws(CScnList& list, SScnRenderItem* item, CDspMaterial* material)
{
    for (const std::vector<CPart*>& slot : parts_) {
        for (const CPart* part : slot) {
            const uint32_t count = uint32_t(part->subMeshes.size());
            for (uint32_t c = 0; c < count; ++c) {
                const CPart::SSubMesh& sub = part->subMeshes[c];
                // A given material replaces the roof modifiers too, and it also draws sub-meshes
                // that have no binding of their own.
                CDspMaterial* drawn = material ? material : part->effectiveBindings->Get(c);
                if (!drawn || !sub.mesh) {
                    continue;  // a material type nobody knows is not drawn
                }
                SScnDrawParams params;
                params.skin = &sub.skin;
                list.AddMaterialItem(*drawn, item, *sub.mesh, nullptr, &params);
            }
        }
    }
}

void CPlayerDisplay::AddWeaponDraws(CScnList& list, CDspContext* lightContext, SScnRenderItem* item, bool extraPass)
{
    // In the extra pass each model draws with its node's extra-pass material,
    // then takes back its node's override (null: its own materials).
    CWeaponModelNode* const nodes[] = {weapon_, attachment_};
    for (CWeaponModelNode* node : nodes) {
        if (!node) {
            continue;
        }
        Visual::CResource* model = node->GetModel();
        // A node without a model adds nothing in the extra pass, as there is no model to carry the
        // override. In the normal pass the node itself handles that case.
        if (extraPass && model) {
            model->SetOverrideMaterial(node->GetExtraPassMaterial());
            node->AddRenderItems(list, lightContext, item);
            model->SetOverrideMaterial(node->GetOverrideMaterial());
        } else if (!extraPass) {
            node->AddRenderItems(list, lightContext, item);
        }
    }
}

void CPlayerDisplay::AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item)
{
    // The extra pass comes on top of the normal one: a character with an extra-pass material has
    // its parts added to the list twice, the extra draws first.
    if (extraPassMaterial_) {
        AddPartDraws(list, item, extraPassMaterial_);
        AddWeaponDraws(list, lightContext, item, true);
    }
    AddPartDraws(list, item, overrideMaterial_);
    AddWeaponDraws(list, lightContext, item, false);
}

}  // namespace Game::Kv
