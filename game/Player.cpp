#include "game/Player.h"

#include "visual/VisTemplateInstance.h"

namespace Game::Kv {

CPlayer::CPlayer(const CPlayerResources& resources, const SCharacterLook& look) : display_(resources, look) {}

CPlayer::~CPlayer()
{
    // The display keeps pointers to the nodes.
    display_.SetWeaponNodes(nullptr, nullptr);
    weapon_.reset();
    attachment_.reset();
}

void CPlayer::SetWeaponNodes(std::unique_ptr<CWeapon> weapon, std::unique_ptr<CWeaponAttachment> attachment)
{
    display_.SetWeaponNodes(weapon.get(), attachment.get());
    weapon_ = std::move(weapon);
    attachment_ = std::move(attachment);
}

void CPlayer::SetHighlight(CDspMaterial* overrideMaterial, CDspMaterial* extraPassMaterial)
{
    display_.SetHighlight(overrideMaterial, extraPassMaterial);
    CWeaponModelNode* nodes[2] = {weapon_.get(), attachment_.get()};
    for (CWeaponModelNode* node : nodes) {
        if (!node) {
            continue;
        }
        node->SetHighlightMaterials(extraPassMaterial, overrideMaterial);
        if (Visual::CResource* model = node->GetModel()) {
            model->SetOverrideMaterial(overrideMaterial);
        }
    }
}

}  // namespace Game::Kv
